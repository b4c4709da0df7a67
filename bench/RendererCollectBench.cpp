// The renderer's visible-object collection and subset render lists over 10,000 shapes (each a one-subset mesh
// instance) scattered around a camera, beside the same tests in the same order written with std::vector, glm
// and std::sort.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "BenchScatter.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Host builds the scene and owns everything both sides read; Reference copies the frustum planes,
// the camera position, the projection factor and the object pointers from it once. Each pass then
// goes from objects to visible objects to a list of subset items, which the reference sorts.
// Reference must be built after Host has set up the camera, and must not run once the Host is
// gone, because it keeps raw pointers into its scene. Both passes run once before the timing, and
// their item counts are compared.
constexpr int kObjects = 10000;

// The Kernel up on the NULL driver with a scene of 10,000 shapes sharing one cube mesh and one material.
struct Host {
    // The steps depend on each other: the kernel provides the graphics device, the mesh and
    // material must exist before the shapes take them, and the camera is set up last so that the
    // renderer's frustum is ready for Reference to copy.
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        kernel->GetGraphicDevice()->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        scene = Memory::New<Scene>(kMemoryTagNone);
        camera = scene->CreateObject(kTypeCamera);
        camera->GetCameraAttributes()->SetDistances(0.1f, 150.0f);
        scene->SetActiveCamera(camera);
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 8, &vertices);
        vertices->Lock(kLockModeWrite, 0, 0, 0);
        for (uint32_t i = 0; i < 8; ++i) {
            // The three low bits of i choose the sign of each axis, which gives the corners of a
            // unit cube around the origin. For example, i = 5 has bits 0 and 2 set and gives (0.5,
            // -0.5, 0.5).
            const Vector3 p((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
            // Just the position is written, at the start of each vertex; stepping by the stride
            // leaves room for the other components of the format.
            std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &p, sizeof(p));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        // This gives up the reference from Create; from here on the buffer is reached through the
        // subset.
        vertices->Release();
        // The bounds are computed after the corners are written and before any shape takes the
        // mesh.
        subset->ComputeBoundingBox();
        mesh->UpdateBoundingVolumes();
        Resource* resource = nullptr;
        GFXMaterial::Create(&resource);
        material = static_cast<GFXMaterial*>(resource);
        uint32_t seed = 7;
        for (int i = 0; i < kObjects; ++i) {
            Object* object = scene->CreateObject(kTypeShape);
            // Visibility is added to the flags the object already has; without it
            // Reference::Visible would reject the shape.
            object->SetFlags(object->GetFlags() | kObjectVisible);
            object->GetShapeAttributes()->SetMesh(mesh);
            // The material is set on the mesh instance, so the mesh has to be given to the shape
            // first.
            object->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
            object->GetTransform().SetTranslation(Scatter(seed), kGlobalSpace);
            // The global matrix is brought up to date before the bounding box, which is tested in
            // world space and so depends on the new position.
            object->GetTransform().Update();
            object->UpdateBoundingBox();
        }
        renderer = std::make_unique<Renderer>();
        renderer->Render(scene, true);  // makes the scene the renderer's current one
        renderer->SetupCamera(camera, nullptr, nullptr);
    }
    // The renderer goes first, while the scene it was given still exists, and the kernel is shut
    // down after the scene, material and mesh have been released.
    ~Host() {
        renderer.reset();
        scene->Release();
        material->Release();
        mesh->Release();
        kernel->Shutdown();
    }
    void Pass() {
        renderer->CollectVisibleObjects(camera, false);
        benchmark::DoNotOptimize(renderer->GetOpaqueList().GetCount());
    }

    Kernel* kernel;
    Scene* scene;
    Object* camera;
    GFXMesh* mesh;
    GFXMaterial* material;
    std::unique_ptr<Renderer> renderer;
};

// The same work with std::vector, glm and std::sort: the flag, fade and frustum tests per shape, then one item
// per subset with its distance, size factor, subset frustum test and material checks, sorted by key, distance,
// object and subset.
struct Reference {
    // The sort reads key, distance, object and subset; the other fields are carried along and add
    // to the cost of moving an item.
    struct Item {
        uint8_t flags;
        uint8_t format;
        uint16_t key;
        const Object* object;
        const GFXMaterial* material;
        const GFXMeshInstance* instance;
        uint32_t subset;
        float distance;
        float size;
        float fade;
    };

    explicit Reference(const Host& host) {
        for (const Plane& plane : host.renderer->GetViewFrustum().planes) {
            // With the plane's d in w, dot(xyz, p) + w is the signed distance of a point, positive
            // on the inner side of the frustum.
            planes.push_back(glm::vec4(plane.normal.x, plane.normal.y, plane.normal.z, plane.d));
        }
        const Scene::KindSet& shapes = host.scene->GetKindSet(4);
        for (uint32_t i = 0; i < shapes.GetCount(); ++i) objects.push_back(shapes.GetValueAt(i));
        const Vector3 eye = host.camera->GetTransform().GetGlobalTranslation();
        camera = glm::vec3(eye.x, eye.y, eye.z);
        projection = Renderer::GetProjectionFactor(host.camera);
    }
    // A box is outside when its eight corners lie on or behind one and the same plane. A box near
    // a frustum corner can be out of view with no single plane behind which it lies whole, and it
    // then counts as not outside. The bits of corner choose between low and high: 6 is (low.x,
    // high.y, high.z).
    bool BoxOutside(const glm::vec3& low, const glm::vec3& high) const {
        for (const glm::vec4& plane : planes) {
            int behind = 0;
            for (int corner = 0; corner < 8; ++corner) {
                const glm::vec3 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                                  (corner & 4) ? high.z : low.z);
                if (glm::dot(glm::vec3(plane), p) + plane.w <= 0.0f) ++behind;
            }
            if (behind == 8) return true;
        }
        return false;
    }
    // The tests run from cheap to costly. Objects with a parent are rejected, and the fade factor
    // matters only when distance clipping is switched on for the object.
    bool Visible(const Object* object) const {
        if ((object->GetFlags() & kObjectVisible) == 0 || object->GetParent() != nullptr) return false;
        if ((object->GetFlags() & kObjectDistanceClipping) != 0 && object->GetClippingFadeFactor() < 1e-6f) return false;
        const Sphere& s = object->GetBoundingSphere();
        const glm::vec3 centre(s.center.x, s.center.y, s.center.z);
        for (const glm::vec4& plane : planes) {
            // The sphere is rejected when it lies wholly behind a plane. With radius 1, a centre
            // 1.5 behind fails at once, while one 0.5 behind goes on to the box test.
            if (glm::dot(glm::vec3(plane), centre) + plane.w <= -s.radius) return false;
        }
        const Box& box = object->GetBoundingBox();
        return !BoxOutside(glm::vec3(box.min.x, box.min.y, box.min.z), glm::vec3(box.max.x, box.max.y, box.max.z));
    }
    // The box is in the mesh's own space, so it is taken through the world matrix here. If its
    // centre lies inside the six planes, the subset is accepted without transforming the corners.
    // Otherwise the transformed corners are enclosed in a new axis-aligned box, which can be
    // larger than the rotated original, so the test leans towards visible.
    bool SubsetVisible(const Box& box, const glm::mat4& world) const {
        const glm::vec4 centre = world * glm::vec4((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                                                   (box.min.z + box.max.z) * 0.5f, 1.0f);
        bool inside = true;
        for (const glm::vec4& plane : planes) inside = inside && glm::dot(glm::vec3(plane), glm::vec3(centre)) + plane.w >= 0.0f;
        if (inside) return true;
        // The extreme starting values make the first corner replace both bounds.
        glm::vec3 low(1e30f), high(-1e30f);
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec4 p = world * glm::vec4((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                                                  (corner & 4) ? box.max.z : box.min.z, 1.0f);
            low = glm::min(low, glm::vec3(p));
            high = glm::max(high, glm::vec3(p));
        }
        return !BoxOutside(low, high);
    }
    void Pass() {
        // Clearing keeps the capacity, so runs after the first one reuse the same storage.
        visible.clear();
        items.clear();
        for (const Object* object : objects) {
            if (Visible(object)) visible.push_back(object);
        }
        for (const Object* object : visible) {
            const GFXMeshInstance* instance = object->GetShapeAttributes()->GetMeshInstance();
            const GFXMesh* mesh = instance->GetMesh();
            const Sphere& sphere = object->GetBoundingSphere();
            const glm::vec3 centre(sphere.center.x, sphere.center.y, sphere.center.z);
            const Box& box = object->GetBoundingBox();
            const glm::vec3 low(box.min.x, box.min.y, box.min.z), high(box.max.x, box.max.y, box.max.z);
            const float distanceToBox = glm::length((low + high) * 0.5f - camera);
            // The size factor is the box diagonal over the distance, times the projection factor,
            // held between 0 and 1. A unit cube has a diagonal of about 1.732, so at distance
            // 17.32 with a factor of 1 it gives 0.1. A camera at the centre of the box gives 1 and
            // avoids a division by zero.
            const float size = distanceToBox < 1e-6f ? 1.0f
                                                     : std::min(1.0f, std::max(0.0f, glm::length(high - low) / distanceToBox * projection));
            glm::mat4 world;
            // The sixteen floats are copied unchanged, which relies on the engine storing its
            // matrix by columns as glm does.
            std::memcpy(&world[0][0], object->GetTransform().globalMatrix.m, sizeof(float) * 16);
            // The squared distance is enough for sorting, since it keeps the order and saves a
            // square root.
            const glm::vec3 delta = centre - camera;
            for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
                const GFXMeshSubset* subset = mesh->GetSubset(i);
                const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
                if (vertices == nullptr || vertices->GetVertexCount() == 0) continue;
                if (!SubsetVisible(subset->GetBoundingBox(), world)) continue;
                // The material is used without a null check, so each subset with vertices needs
                // one; Host sets it for subset 0, the one subset of its mesh.
                const GFXMaterial* material = instance->GetSubsetMaterial(i);
                const bool batchable = vertices->GetVertexCount() <= 32 && (material->GetFlags() & 0x101004u) == 0;
                const bool transparent = instance->GetOpacity() < 255 || material->GetOpacity() != 255;
                // Transparent subsets are left out because the result is compared with the
                // renderer's opaque list.
                if (transparent) continue;
                items.push_back(Item{static_cast<uint8_t>(batchable ? 2 : 0), vertices->GetFormat(),
                                     material->GetSortPriority(), object, material, instance, i, glm::dot(delta, delta),
                                     size, 1.0f});
            }
        }
        // Higher keys come first, then nearer items. The shapes share one material and therefore
        // one key, so distance decides here. Object address and subset index break the remaining
        // ties, which std::sort would otherwise leave in no fixed order.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.key != b.key) return a.key > b.key;
            if (a.distance != b.distance) return a.distance < b.distance;
            if (a.object != b.object) return a.object < b.object;
            return a.subset < b.subset;
        });
        benchmark::DoNotOptimize(items.size());
    }

    std::vector<glm::vec4> planes;
    std::vector<const Object*> objects;
    std::vector<const Object*> visible;
    std::vector<Item> items;
    glm::vec3 camera;
    float projection;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("renderer collection and subset lists", "10,000 shapes",
                                         "std::vector, glm and std::sort", 1.2),
                     [] {
                         auto host = std::make_shared<Host>();
                         auto reference = std::make_shared<Reference>(*host);
                         // Both sides list the same items.
                         host->Pass();
                         reference->Pass();
                         // The counts are compared, not the items themselves. A difference is
                         // printed and the benchmark still runs.
                         if (host->renderer->GetOpaqueList().GetCount() != reference->items.size()) {
                             std::fprintf(stderr, "RendererCollectBench: %u items against %zu\n",
                                          host->renderer->GetOpaqueList().GetCount(), reference->items.size());
                         }
                         return PairedBench::MakeSides([host] { host->Pass(); }, [reference] { reference->Pass(); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
