// The shadow renderer's fit of a directional light's four cascades (caster filtering, shadow range, splits, slice
// corners, light view, 16-point rectangle and depth, orthographic projection, texture matrix and light frustum per
// cascade), beside the same fit written with glm::lookAt and glm::ortho over the same 16 points per cascade.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Times the engine's four-cascade fit of a directional light against a glm version of the same
// steps on one small scene. Host builds that scene once and fills the shadow renderer's lists and
// light record by hand, so that a timed pass runs only the fit. Reference then copies the camera
// planes, boxes and light out of a finished Host and works from that snapshot, so it has to be
// constructed second. Both sides overwrite their own results on each pass, and a check before
// timing reports when the engine does not produce four cascades.
const float kSplitWeights[4] = {0.05f, 0.25f, 0.55f, 1.0f};

// The Kernel on the NULL driver, a camera at (0, 2, 10) looking down -Z, a 4-unit caster box over a ground box and
// a sun looking down and to the side; the shadow renderer set for four cascades.
struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        GFXDevice* device = kernel->GetGraphicDevice();
        device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        scene = Memory::New<Scene>(kMemoryTagNone);
        camera = scene->CreateObject(kTypeCamera);
        camera->GetCameraAttributes()->SetDistances(0.1f, 200.0f);
        Place(camera, Vector3(0.0f, 2.0f, 10.0f));
        scene->SetActiveCamera(camera);
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 8, &vertices);
        vertices->Lock(kLockModeWrite, 0, 0, 0);
        // The bits of i pick the corner: i = 5 sets bits 0 and 2 and gives (2, -2, 2). Only the
        // position is written, at the start of each stride.
        for (uint32_t i = 0; i < 8; ++i) {
            const Vector3 p((i & 1) ? 2.0f : -2.0f, (i & 2) ? 2.0f : -2.0f, (i & 4) ? 2.0f : -2.0f);
            std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &p, sizeof(p));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        subset->ComputeBoundingBox();
        mesh->UpdateBoundingVolumes();
        Resource* resource = nullptr;
        GFXMaterial::Create(&resource);
        material = static_cast<GFXMaterial*>(resource);
        caster = Shape(Vector3(1.0f, 0.0f, -5.0f));
        ground = Shape(Vector3(0.0f, -6.0f, -20.0f));
        light = scene->CreateObject(kTypeLight);
        light->GetLightAttributes()->SetKind(kLightKindDirectional);
        light->GetLightAttributes()->SetFlags(kLightDynamic | kLightDynamicOption | kLightActive);
        // Looking along (0.3, -1, -0.2): its Z axis is the negated direction.
        const Vector3 z = Normalized(Vector3(-0.3f, 1.0f, 0.2f));
        // Crossing world X with z gives an axis at right angles to z, here along (0, -0.2, 1).
        // Cross(z, x) then completes a right-handed basis. A light direction parallel to world X
        // would make the first cross product zero and leave nothing to normalise.
        const Vector3 x = Normalized(Cross(Vector3(1.0f, 0.0f, 0.0f), z));
        Quaternion rotation;
        rotation.SetFromAxes(x, Cross(z, x), z);
        light->GetTransform().SetRotation(rotation, kGlobalSpace);
        Place(light, Vector3(0.0f, 20.0f, 0.0f));

        renderer = std::make_unique<Renderer>();
        renderer->Render(scene, true);
        renderer->SetupCamera(camera, nullptr, nullptr);
        shadows = renderer->GetShadowRenderer();
        // Four cascades are an OpenGL capability: the driver kind is read while the settings are reconciled only.
        device->SetDriverKindForTests(kGFXDriverOpenGL);
        shadows->SetBufferCount(4);
        shadows->UpdateSettings();
        device->SetDriverKindForTests(kGFXDriverNULL);
        // From here the per-frame state is filled by hand. Casters, receivers, light and camera go
        // in before the Compute calls that work on them.
        shadows->ClearFrameLists();
        shadows->AddCasterEntry(caster, 1, 0);
        shadows->AddCasterEntry(ground, 1, 0);
        shadows->GetReceivers().Add(ground);
        shadows->GetReceivers().Add(caster);
        shadows->GetShadowLights().Add(light);
        shadows->SetCamera(camera);
        shadows->ComputeReceiverBounds();
        shadows->ComputeCasterSizeFactors();
        // The single record at index 0 is the one that both Fit and Reference read. Its direction
        // is the negated Z axis of the light, matching the rotation set above.
        shadows->GetLightRecords().AddEmpty(1);
        ShadowRenderer::LightRecord& record = shadows->GetLightRecords()[0];
        record.light = light;
        record.kind = ShadowRenderer::kRecordDirectional;
        record.rotation = light->GetTransform().GetGlobalRotation();
        record.direction = Normalized(-light->GetTransform().GetGlobalZAxis());
    }
    // The renderer goes first, while the objects put in its shadow lists still exist, and the
    // kernel shuts down last, after the scene, material and mesh are released.
    ~Host() {
        renderer.reset();
        scene->Release();
        material->Release();
        mesh->Release();
        kernel->Shutdown();
    }
    // The transform is updated before the bounding box, so that the box follows the new position.
    // Reference later copies the shapes' boxes, so a stale one would give the two sides different
    // input.
    static void Place(Object* object, const Vector3& position) {
        object->SetFlags(object->GetFlags() | kObjectVisible);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->GetTransform().Update();
        object->UpdateBoundingBox();
    }
    Object* Shape(const Vector3& position) {
        Object* object = scene->CreateObject(kTypeShape);
        object->GetShapeAttributes()->SetMesh(mesh);
        object->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
        Place(object, position);
        return object;
    }
    // Refits record 0 from the state the constructor left. Reading a matrix of the last cascade
    // keeps the result observable to the compiler.
    bool Fit() {
        const bool fitted = shadows->FitDirectionalLight(0);
        benchmark::DoNotOptimize(shadows->GetLightRecord(0).textureMatrices[3].m[0]);
        return fitted;
    }

    Kernel* kernel;
    Scene* scene;
    Object* camera;
    Object* caster;
    Object* ground;
    Object* light;
    // One 4-unit box mesh and one material serve both caster and ground.
    GFXMesh* mesh;
    GFXMaterial* material;
    std::unique_ptr<Renderer> renderer;
    // Obtained from the renderer and not released here, so it must not be used after the renderer
    // is reset.
    ShadowRenderer* shadows;
};

// The same fit with glm: the camera's planes, the casters' and receivers' boxes and the light taken once.
struct Reference {
    explicit Reference(Host& host) {
        const ShadowRenderer& shadows = *host.shadows;
        for (int i = 0; i < 6; ++i) {
            const Plane& p = shadows.GetCameraFrustum().planes[i];
            // The normal goes in xyz and d in w, so dot(normal, point) + w is the signed distance,
            // zero or more on the inner side.
            planes[i] = glm::vec4(p.normal.x, p.normal.y, p.normal.z, p.d);
        }
        eye = ToGlm(shadows.GetCameraPosition());
        forward = ToGlm(shadows.GetCameraDirection());
        const ShadowRenderer::LightRecord& record = shadows.GetLightRecord(0);
        direction = ToGlm(record.direction);
        float axes[9];
        Matrix44::GetRotation(record.rotation, axes);
        up = glm::vec3(axes[3], axes[4], axes[5]);
        casters[0] = ToBox(host.caster->GetShapeAttributes()->GetCachedBox());
        casters[1] = ToBox(host.ground->GetShapeAttributes()->GetCachedBox());
        receivers = ToBox(shadows.GetReceiverBounds());
        // These repeat the distances Host gives its camera; change both together or the two fits
        // cover different ranges.
        nearClip = 0.1f;
        farClip = 200.0f;
        maxDistance = shadows.GetMaxDistance();
        // Maps clip coordinates from -1..1 to 0..1: -1 becomes 0 and 1 becomes 1. glm takes the
        // values column by column, so the last four are the translation.
        bias = glm::mat4(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f);
    }
    struct GlmBox {
        glm::vec3 low, high;
    };
    static glm::vec3 ToGlm(const Vector3& v) { return glm::vec3(v.x, v.y, v.z); }
    static GlmBox ToBox(const Box& b) { return GlmBox{ToGlm(b.min), ToGlm(b.max)}; }
    static glm::vec3 Corner(const GlmBox& b, int c) {
        return glm::vec3((c & 1) ? b.high.x : b.low.x, (c & 2) ? b.high.y : b.low.y, (c & 4) ? b.high.z : b.low.z);
    }
    // Plane across the view direction at the given depth. Sign 1 makes the far side positive, -1
    // the near side. With the eye at the origin looking down -Z, depth 5 and sign 1, the point (0,
    // 0, -7) gives 7 - 5 = 2.
    glm::vec4 DepthPlane(float depth, float sign) const {
        const glm::vec3 n = forward * sign;
        return glm::vec4(n, -glm::dot(n, eye + forward * depth));
    }
    // Solves for the common point of three planes by Cramer's rule. The planes x = 1, y = 2 and z
    // = 3 give det 1 and the point (1, 2, 3). The normals must be linearly independent, or det is
    // zero.
    static glm::vec3 Meet(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c) {
        const glm::vec3 na(a), nb(b), nc(c);
        const float det = glm::dot(na, glm::cross(nb, nc));
        return -(a.w * glm::cross(nb, nc) + b.w * glm::cross(nc, na) + c.w * glm::cross(na, nb)) / det;
    }
    void Fit() {
        // The casters whose centre is in view, and their box.
        GlmBox bounds{glm::vec3(999999.0f), glm::vec3(-999999.0f)};
        for (const GlmBox& box : casters) {
            const glm::vec3 centre = (box.low + box.high) * 0.5f;
            bool inside = true;
            // Only the centre is tested: a box partly in view with its centre outside is left out.
            for (const glm::vec4& p : planes) inside = inside && glm::dot(glm::vec3(p), centre) + p.w >= 0.0f;
            if (!inside) continue;
            bounds.low = glm::min(bounds.low, box.low);
            bounds.high = glm::max(bounds.high, box.high);
        }
        // Range from the receivers, four splits.
        float lowest = 1e30f, highest = -1e30f;
        for (int c = 0; c < 8; ++c) {
            // Plane 5 serves as the near plane, so these are depths beyond nearClip. Receivers
            // spanning z from -22 to -3, seen from z = 10, give 12.9 and 31.9, hence a start of 13
            // and an end of 32 unless maxDistance is smaller.
            const float d = glm::dot(glm::vec3(planes[5]), Corner(receivers, c)) + planes[5].w;
            lowest = std::min(lowest, d);
            highest = std::max(highest, d);
        }
        const float start = nearClip + std::max(lowest, 0.0f);
        const float end = nearClip + std::min(std::min(std::max(highest, 0.0f), maxDistance), farClip);
        float splits[4];
        for (int c = 0; c < 4; ++c) {
            // Averages an even split with a weighted one. For 13 to 32 the splits are 15.85,
            // 20.125, 25.35 and 32. The floor of c + 1 keeps short ranges from collapsing: a range
            // of 2 gives start + 1, 2, 3 and 4.
            splits[c] = start + std::max(static_cast<float>(c + 1),
                                         0.5f * (end - start) * (c + 1) / 4.0f + 0.5f * (end - start) * kSplitWeights[c]);
        }
        for (int c = 0; c < 4; ++c) {
            // Each slice begins where the previous one ended, so the cascades leave no gap.
            const glm::vec4 nearPlane = DepthPlane(c == 0 ? start : splits[c - 1], 1.0f);
            const glm::vec4 farPlane = DepthPlane(splits[c], -1.0f);
            // Each corner joins a depth plane with two adjacent side planes. Their order is free,
            // since only minima and maxima are taken from them.
            glm::vec3 corners[8] = {
                Meet(nearPlane, planes[2], planes[1]), Meet(nearPlane, planes[2], planes[0]),
                Meet(nearPlane, planes[3], planes[0]), Meet(nearPlane, planes[3], planes[1]),
                Meet(farPlane, planes[1], planes[2]),  Meet(farPlane, planes[0], planes[2]),
                Meet(farPlane, planes[0], planes[3]),  Meet(farPlane, planes[1], planes[3]),
            };
            glm::vec3 low(999999.0f), high(-999999.0f);
            for (const glm::vec3& p : corners) {
                low = glm::min(low, p);
                high = glm::max(high, p);
            }
            const glm::vec3 centre = (low + high) * 0.5f;
            // Steps back 32 half-diagonals against the light. A slice with a diagonal of 10 gets
            // an eye 160 away, and its corners lie 155 to 165 in front of it.
            const glm::vec3 from = centre - direction * (glm::length(high - low) * 0.5f * 32.0f);
            const glm::mat4 view = glm::lookAt(from, from + direction, up);
            glm::vec2 casterLow(1e30f), casterHigh(-1e30f), sliceLow(1e30f), sliceHigh(-1e30f);
            float zNear = 1e30f, zFar = -1e30f;
            for (int k = 0; k < 8; ++k) {
                // k numbers the corners of both the caster box and the slice, 16 points in all;
                // the pairs have no relation to each other.
                const glm::vec4 a = view * glm::vec4(Corner(bounds, k), 1.0f);
                const glm::vec4 b = view * glm::vec4(corners[k], 1.0f);
                casterLow = glm::min(casterLow, glm::vec2(a));
                casterHigh = glm::max(casterHigh, glm::vec2(a));
                sliceLow = glm::min(sliceLow, glm::vec2(b));
                sliceHigh = glm::max(sliceHigh, glm::vec2(b));
                // The view looks down -Z, so the negated z is the depth. Casters and slice both
                // widen the range, which keeps a caster between the light and the slice inside it.
                zNear = std::min(zNear, std::min(-a.z, -b.z));
                zFar = std::max(zFar, std::max(-a.z, -b.z));
            }
            // Sideways only the overlap counts: casters from -3 to 5 and a slice from -10 to 2
            // leave -3 to 2.
            const glm::vec2 rectLow = glm::max(casterLow, sliceLow);
            const glm::vec2 rectHigh = glm::min(casterHigh, sliceHigh);
            // The minimum of 1 keeps the margins above zero for a flat range. Depths 150 to 170
            // give 20, and the projection runs from 148 to 172.
            const float depth = std::max(1.0f, zFar - zNear);
            const glm::mat4 projection =
                glm::ortho(rectLow.x, rectHigh.x, rectLow.y, rectHigh.y, zNear - 0.1f * depth, zFar + 0.1f * depth);
            const glm::mat4 clip = projection * view;
            texture[c] = bias * clip;
            // The six planes of the clip matrix, normalised.
            const glm::mat4 rows = glm::transpose(clip);
            // A point is inside when -w <= x, y, z <= w, so each plane is the w row plus or minus
            // another row, positive inside. The order is right, left, bottom, top, far, near.
            const glm::vec4 sides[6] = {rows[3] - rows[0], rows[3] + rows[0], rows[3] + rows[1],
                                        rows[3] - rows[1], rows[3] - rows[2], rows[3] + rows[2]};
            // Dividing by the normal's length turns plane results into true distances.
            for (int p = 0; p < 6; ++p) frustums[c][p] = sides[p] / glm::length(glm::vec3(sides[p]));
        }
        benchmark::DoNotOptimize(texture[3][0][0]);
        benchmark::DoNotOptimize(frustums[3][5].w);
    }

    glm::vec4 planes[6];
    glm::vec3 eye, forward, direction, up;
    GlmBox casters[2];
    GlmBox receivers;
    float nearClip, farClip, maxDistance;
    glm::mat4 bias;
    glm::mat4 texture[4];
    glm::vec4 frustums[4][6];
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("shadow cascade fit", "4 cascades, 16 points each", "glm lookAt and ortho", 1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         auto reference = std::make_shared<Reference>(*host);
                         // This untimed fit only reports a wrong cascade count; the benchmark
                         // still runs.
                         if (!host->Fit() || host->shadows->GetLightRecord(0).cascadeCount != 4) {
                             std::fprintf(stderr, "ShadowFitBench: the engine fitted %u cascades\n",
                                          host->shadows->GetLightRecord(0).cascadeCount);
                         }
                         // The lambdas share ownership, which keeps both sides alive for as long
                         // as the benchmark holds them.
                         return PairedBench::MakeSides([host] { host->Fit(); }, [reference] { reference->Fit(); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
