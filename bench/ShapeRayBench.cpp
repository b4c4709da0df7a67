// Ray picking on a shape: 10,000 downward rays cast at a 10,000-triangle mesh through the shape attributes
// (world to local, the mesh's segment test, distances back in world space, nearest hit) beside a brute-force
// glm::intersectRayTriangle loop over the same triangles in world space, keeping the nearest hit.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/intersect.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Comparison;
using PairedBench::MakeSides;

namespace {

// Times one picking job done two ways over a shared World. Its constructor builds a triangle mesh
// in local space, puts it on a moved and scaled shape, and keeps a second copy of the corners
// already mapped to world space, along with a fixed set of rays. ShapeRays sends those rays
// through the shape, while BruteForceRays tests every triangle of the world-space copy and so has
// no transform to pay for. Both sides get the same instance from SharedWorld and only read it.
constexpr uint32_t kColumns = 100;
constexpr uint32_t kRows = 50;  // 100 x 50 quads, two triangles each: 10,000 triangles
constexpr uint32_t kRays = 10000;

// A gently rolling height field facing +z, on a shape moved and scaled in the world.
struct World {
    World() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        object = kernel->GetObjectFactory()->CreateObject(kTypeShape, 0);
        object->GetTransform().SetTranslation(Vector3(5.0f, -3.0f, 1.0f), kParentSpace);
        // The scale is assigned straight to its field, so Invalidate and Update come after it;
        // LocalToGlobal below needs the finished transform. A local point p ends at 2p + (5, -3,
        // 1), for example (100, 50, 0) at (205, 97, 1).
        object->GetTransform().scale = Vector3(2.0f, 2.0f, 2.0f);
        object->GetTransform().Invalidate();
        object->GetTransform().Update();

        std::vector<Vector3> corners;
        // Heights stay within 0.3 of zero, so in the world the surface lies between z = 0.4 and z
        // = 1.6. Quads that share a corner compute the same height there, which leaves no cracks
        // for a ray to slip through.
        auto height = [](float x, float y) { return 0.3f * std::sin(x * 0.2f) * std::cos(y * 0.3f); };
        for (uint32_t row = 0; row < kRows; ++row) {
            for (uint32_t column = 0; column < kColumns; ++column) {
                const float x0 = float(column), x1 = float(column + 1), y0 = float(row), y1 = float(row + 1);
                const Vector3 a(x0, y0, height(x0, y0)), b(x1, y0, height(x1, y0));
                const Vector3 c(x1, y1, height(x1, y1)), d(x0, y1, height(x0, y1));
                // Two triangles sharing the diagonal a-c, both counterclockwise seen from +z, the
                // side the rays come from. The corners are repeated for each triangle, with no
                // indices: 100 x 50 x 6 = 30,000 vertices.
                for (const Vector3& p : {a, b, c, a, c, d}) corners.push_back(p);
            }
        }
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0,
                                static_cast<uint32_t>(corners.size()), &vertices);
        vertices->Lock(kLockModeWrite, 0, 0, 0);
        for (size_t i = 0; i < corners.size(); ++i) {
            // Steps by the buffer's stride and not by sizeof(Vector3), because each vertex has
            // room for a colour after its position.
            std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &corners[i], sizeof(Vector3));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        subset->SetPrimitiveType(kGFXPrimitiveTriangleList);
        // Has to follow the fill and SetVertexBuffer, since the bounds depend on the subset's
        // positions.
        mesh->UpdateBoundingVolumes();
        object->GetShapeAttributes()->SetMesh(mesh);

        // The reference's corners go through the object's own transform, so both sides see the
        // same surface. Their order is kept, as BruteForceRays takes each three in a row as one
        // triangle.
        for (const Vector3& p : corners) {
            Vector3 world = p;
            object->GetTransform().LocalToGlobal(world, true, true, true, true);
            worldCorners.push_back(glm::vec3(world.x, world.y, world.z));
        }
        // The fixed seed repeats the same rays on every run. The ranges are the mesh's footprint
        // in the world, x from 5 to 205 and y from -3 to 97, so they have to change along with the
        // translation and scale above.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(5.0f, 5.0f + 2.0f * kColumns);
        std::uniform_real_distribution<float> along(-3.0f, -3.0f + 2.0f * kRows);
        for (uint32_t i = 0; i < kRays; ++i) {
            const float x = across(random), y = along(random);
            rays.push_back(Ray(Vector3(x, y, 20.0f), Vector3(x, y, -20.0f)));
        }
    }
    // The kernel goes last, after the object that came from its factory and the mesh are released.
    ~World() {
        object->Release();
        mesh->Release();
        kernel->Shutdown();
    }

    Kernel* kernel;
    Object* object = nullptr;
    GFXMesh* mesh = nullptr;
    std::vector<glm::vec3> worldCorners;
    std::vector<Ray> rays;
};

std::shared_ptr<World> SharedWorld() {
    // Only a weak pointer is kept, so the World lives as long as a side's closure holds it and the
    // kernel is shut down when the last one goes. A later call then builds a new World.
    static std::weak_ptr<World> shared;
    std::shared_ptr<World> world = shared.lock();
    if (!world) {
        world = std::make_shared<World>();
        shared = world;
    }
    return world;
}

void ShapeRays(const World& world) {
    const ObjectShapeAttributes* shape = world.object->GetShapeAttributes();
    for (const Ray& ray : world.rays) {
        uint32_t subset = 0;
        float distance = 0.0f;
        benchmark::DoNotOptimize(shape->IntersectRay(ray, subset, &distance, nullptr));
        benchmark::DoNotOptimize(distance);
    }
}

void BruteForceRays(const World& world) {
    for (const Ray& ray : world.rays) {
        const glm::vec3 origin(ray.start.x, ray.start.y, ray.start.z);
        // With a unit direction the distance comes out in world units: a hit at z = 1 from the
        // start at z = 20 gives 19, not the fraction 0.475 of the 40-unit segment.
        const glm::vec3 direction = glm::normalize(glm::vec3(ray.end.x, ray.end.y, ray.end.z) - origin);
        // Larger than any distance on this mesh, so the first hit replaces it. The loop can't stop
        // at that hit, because the triangles are in grid order and a later one may be nearer.
        float nearest = 1e30f;
        for (size_t t = 0; t + 2 < world.worldCorners.size(); t += 3) {
            glm::vec2 barycentric;
            float distance = 0.0f;
            if (glm::intersectRayTriangle(origin, direction, world.worldCorners[t], world.worldCorners[t + 1],
                                          world.worldCorners[t + 2], barycentric, distance) &&
                distance < nearest) {
                nearest = distance;
            }
        }
        benchmark::DoNotOptimize(nearest);
    }
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(Comparison("shape ray test", "10,000 rays at 10,000 triangles", "glm::intersectRayTriangle brute force"),
                     [] {
                         auto world = SharedWorld();
                         return MakeSides([world] { ShapeRays(*world); }, [world] { BruteForceRays(*world); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
