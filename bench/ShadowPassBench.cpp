// Shadow receiver draws on Mesa (llvmpipe under the benchmark's own Xvfb): a pass of 1,000 draws of a 100-triangle
// subset over four packed-depth cascades with the filtered receiver program, beside a bare OpenGL loop that sets the
// same four units with their texture generation planes, the same program parameters and programs (compiled by the
// engine's first draw) and the same buffers for the same 1,000 glDrawElements. CPU time per pass; each pass is
// finished.
//
// One shadowed frame: the shadow renderer's whole pass (set-up, fit, caster and receiver lists, three depth passes
// into its buffers and the receiver pass, state put back) for a sun over 200 casting boxes on 50 receiving tiles,
// beside the same depth and receiver draws issued by direct GL calls. CPU time per frame; each frame is finished.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/HighLevel/Rendering/ScenePlacement.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kProgram = "ShadowPassBench";
// The engine pass and the bare loop both run this count, so their times per pass cover equal
// numbers of draws.
constexpr int kDrawsPerPass = 1000;
constexpr uint32_t kColumns = 10;  // 10 x 5 quads: 100 triangles
constexpr uint32_t kRows = 5;
// Two triangles of three indices per quad: 10 * 5 * 6 = 300. The highest vertex number is 11 * 6 -
// 1 = 65, well inside the 16-bit indices.
constexpr uint32_t kIndexCount = kColumns * kRows * 6;

// A grid of 100 triangles (position, normal, texture coordinates) in GPU buffers and four 64 x 64 packed-depth maps.
struct Scene {
    // The pointers stay null until Make fills them, and the destructor releases the ones that were
    // filled, so a Scene whose Make failed half way can simply be dropped.
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    GFXTexture* maps[4] = {};
    // One matrix per cascade. The engine takes it whole through SetShadowCascadePlanes, while the
    // bare loop takes its rows apart into texture generation planes.
    Matrix44 planes[4];

    // Stops at the first step that fails and returns false, leaving what was already made to the
    // destructor.
    bool Make() {
        const uint32_t vertexCount = (kColumns + 1) * (kRows + 1);
        // The conditions run from left to right, so the vertex buffer is locked only when both
        // buffers exist.
        if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, vertexCount,
                                     &vertices) ||
            !GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, kIndexCount, &indices) ||
            !vertices->Lock(kLockModeWrite, 0, 0, 0)) {
            return false;
        }
        uint8_t* v = vertices->GetLockPointer();
        for (uint32_t y = 0; y <= kRows; ++y) {
            for (uint32_t x = 0; x <= kColumns; ++x) {
                const float u = static_cast<float>(x) / kColumns;
                const float w = static_cast<float>(y) / kRows;
                // Eight floats make 32 bytes: position at 0, normal at 12, texture coordinates at
                // 24. The bare loop's stride of 32 and normal offset of 12 depend on this layout.
                // Positions span -0.9 to 0.9: x = 5 gives u = 0.5 and 0.5 * 1.8 - 0.9 = 0.
                const float vertex[8] = {u * 1.8f - 0.9f, w * 1.8f - 0.9f, 0, 0, 0, 1, u, w};
                std::memcpy(v, vertex, sizeof(vertex));
                v += sizeof(vertex);
            }
        }
        vertices->Unlock();
        if (!indices->Lock(kLockModeWrite, 0, 0, 0)) return false;
        uint8_t* i = indices->GetLockPointer();
        for (uint32_t y = 0; y < kRows; ++y) {
            for (uint32_t x = 0; x < kColumns; ++x) {
                // a is the quad's first corner and b the one a row further on, 11 vertices later.
                // For x = 0, y = 1: a = 11, b = 22, and the triangles are 11, 12, 23 and 11, 23,
                // 22.
                const uint16_t a = static_cast<uint16_t>(y * (kColumns + 1) + x);
                const uint16_t b = static_cast<uint16_t>(a + kColumns + 1);
                const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1),
                                          a, static_cast<uint16_t>(b + 1), b};
                std::memcpy(i, quad, sizeof(quad));
                i += sizeof(quad);
            }
        }
        indices->Unlock();
        // The same bytes fill all four maps, so the cascades differ only by their planes.
        std::vector<uint8_t> texels(64 * 64 * 4, 0x80);
        for (uint32_t c = 0; c < 4; ++c) {
            Resource* resource = nullptr;
            if (!GFXTexture::Create(&resource)) return false;
            // Stored before the texture gets its contents, so that the destructor releases it if
            // the second Create fails.
            maps[c] = static_cast<GFXTexture*>(resource);
            if (!maps[c]->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGBA8, 1)) {
                return false;
            }
            // Entries 0 and 5 scale and entries 12 and 13 shift, which turns positions into map
            // coordinates: -0.9 * 0.5 + 0.5 = 0.05 and 0.9 * 0.5 + 0.5 = 0.95. The extra 0.01 per
            // cascade makes each matrix different; the last one shifts x by 0.53.
            planes[c][0] = 0.5f;
            planes[c][5] = 0.5f;
            planes[c][12] = 0.5f + 0.01f * c;
            planes[c][13] = 0.5f;
        }
        // The bare loop binds these names itself. With name 0 bound, OpenGL would read its offsets
        // as client memory addresses, so a buffer without a GPU name fails the set-up.
        return vertices->GetGPUBuffer() != 0 && indices->GetGPUBuffer() != 0;
    }
    // Both timing closures share the Scene, so this runs once the last of them is gone, or
    // straight away when the set-up gives up.
    ~Scene() {
        for (GFXTexture* map : maps) {
            if (map) map->Release();
        }
        if (vertices) vertices->Release();
        if (indices) indices->Release();
    }
};

// Puts everything the receiver draws read into the device. The engine side calls it before each
// timed run, outside the timing, because other work on the same context may have changed the state
// in between.
void Load(GFXDevice* device, Scene& scene) {
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);
    device->SetCurrentVertexBuffer(scene.vertices);
    device->SetCurrentIndexBuffer(scene.indices);
    device->SetPrimitiveType(0);
    device->SetWorldMatrix(Matrix44(), nullptr);
    // The splits, the fade range and the filter radius reappear as numbers in the bare loop's
    // parameter table. A change here has to be made there too, or the two sides no longer draw
    // with the same constants.
    const float splits[4] = {10.0f, 20.0f, 40.0f, 80.0f};
    device->SetShadowCascadeSplits(splits);
    device->SetShadowFade(700.0f, 1000.0f);
    device->SetShadowFilterRadius(0.5f);
    device->SetShadowPCFSampleCount(8);
    device->SetShadowPassNeedsNormals(false);
    for (uint32_t c = 0; c < 4; ++c) {
        device->SetShadowPackedDepthTexture(c, scene.maps[c]);
        device->SetShadowCascadePlanes(c, scene.planes[c]);
    }
}
// Takes the scene's buffers and maps out of the device again, so that none of them stays current
// after the run.
void Unload(GFXDevice* device) {
    device->SetCurrentVertexBuffer(nullptr);
    device->SetCurrentIndexBuffer(nullptr);
    for (uint32_t c = 0; c < 4; ++c) device->SetShadowPackedDepthTexture(c, nullptr);
}

const Vector3 kDirection(0.0f, -1.0f, 0.0f);

// The draws must lie between the begin and end calls. The colour mask and depth test are set after
// the begin call, so these are the values the draws run with.
void Pass(GFXDevice* device) {
    device->BeginShadowReceiverPass(false, nullptr);
    device->SetColorWriteMask(1, 1, 1, 1);
    device->SetDepthTest(1, 0);
    for (int i = 0; i < kDrawsPerPass; ++i) device->DrawShadowReceiver(false, &kDirection, nullptr, -1.0f, 0.0f, false);
    device->EndShadowReceiverPass();
}

// Returns the id only when the cache holds exactly one program; with none or several it cannot
// tell which is meant and returns 0, which the caller treats as a failed set-up. It therefore has
// to be asked while the receiver pass's program is the only one in that cache.
template <typename Cache>
uint32_t OnlyProgram(Cache& cache) {
    return cache.GetCount() == 1 ? cache.GetValueAt(0).id : 0;
}

void AddShadowPasses() {
    PairedBench::Comparison comparison("shadow receiver draws", "1000 x 100 triangles, 4 cascades",
                                       "bare GL receiver loop");
    // The lambda does the whole set-up and hands back the two timed sides. Wherever a step fails
    // it returns an empty Sides instead.
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        // Shared because both closures below keep using the buffers and maps after this lambda has
        // returned.
        auto scene = std::make_shared<Scene>();
        if (!scene->Make()) return PairedBench::Sides();
        // One pass compiles the programs both sides bind.
        Load(device, *scene);
        Pass(device);
        Unload(device);
        // Read only after the pass above, since the caches get their programs from the draws.
        const uint32_t vertexProgram = OnlyProgram(device->GetVertexPrograms(kGFXProgramsGeneric));
        uint32_t index;
        IntegerHashTable64<GFXDevice::FragmentProgram>& special = device->GetFragmentPrograms(kGFXProgramsSpecial);
        // The order of the tests matters: index has a value only once Find has succeeded, and only
        // then may the entry's name be looked at.
        if (vertexProgram == 0 || !special.Find(23, index) ||
            !GFXDevice::IsUsableProgramName(special.GetValueAt(index).id)) {
            return PairedBench::Sides();
        }
        const uint32_t fragmentProgram = special.GetValueAt(index).id;

        PairedBench::Sides sides;
        // Only the passes are timed; loading and unloading the device state stays outside the
        // measurement.
        sides.engine = [device, scene](uint64_t passes) {
            Load(device, *scene);
            const double seconds = GLBenchWorld::TimeFrames(passes, [&] {
                Pass(device);
            });
            Unload(device);
            return seconds;
        };
        sides.reference = [scene, vertexProgram, fragmentProgram](uint64_t passes) {
            static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
            // These rows are the constants that Load's settings lead to. The second holds the
            // splits; the third holds the fade start and 1 / (1000 - 700) = 1 / 300; the fourth
            // starts with the filter radius over the map width, 0.5 / 64, and ends with the size
            // of one texel, 1 / 64.
            const float parameters[8][4] = {{0.53f, 0.53f, 0.53f, 1}, {10, 20, 40, 80}, {700, 1 / 300.0f, 0, 0},
                                            {0.5f / 64, 2, -1, 1 / 64.0f}, {1, 1, 0, 0}, {-1, 1, 0, 0},
                                            {2, 0, 0, 0}, {0, 2, 0, 0}};
            const double seconds = GLBenchWorld::TimeFrames(passes, [&] {
                // This blend multiplies what is in the window by the fragment's colour: white
                // leaves a pixel as it is, and 0.53 over 0.8 gives 0.424. Depth writes are off
                // because the receivers only tint surfaces.
                g_gl.glEnable(GL_BLEND);
                g_gl.glBlendFunc(GL_ZERO, GL_SRC_COLOR);
                g_gl.glDepthMask(GL_FALSE);
                for (int i = 0; i < kDrawsPerPass; ++i) {
                    // The units, programs, parameters and buffers are set again for every draw
                    // although nothing changes between draws. Moving any of it out of the loop
                    // would make the baseline cheaper and change what the ratio means.
                    for (uint32_t c = 0; c < 4; ++c) {
                        g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
                        g_gl.glEnable(GL_TEXTURE_2D);
                        g_gl.glBindTexture(GL_TEXTURE_2D, scene->maps[c]->GetGPUName());
                        for (uint32_t r = 0; r < 4; ++r) {
                            const Matrix44& m = scene->planes[c];
                            // The matrix is stored by columns, so row r is made of entries r, r +
                            // 4, r + 8 and r + 12. For the last cascade's S plane the final value
                            // is entry 12, 0.53.
                            const float plane[4] = {m[r], m[r + 4], m[r + 8], m[r + 12]};
                            g_gl.glTexGeni(kCoordinates[r], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                            g_gl.glTexGenfv(kCoordinates[r], GL_EYE_PLANE, plane);
                        }
                    }
                    g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
                    g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
                    g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
                    g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
                    for (uint32_t p = 0; p < 8; ++p) {
                        g_gl.glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, p, parameters[p]);
                    }
                    // Must come before the pointer calls: each of them records the buffer bound at
                    // that moment and reads its last argument as an offset into it.
                    g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, scene->vertices->GetGPUBuffer());
                    g_gl.glVertexPointer(3, GL_FLOAT, 32, nullptr);
                    g_gl.glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
                    g_gl.glEnableClientState(GL_VERTEX_ARRAY);
                    g_gl.glEnableClientState(GL_NORMAL_ARRAY);
                    g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, scene->indices->GetGPUBuffer());
                    g_gl.glDrawElements(GL_TRIANGLES, kIndexCount, GL_UNSIGNED_SHORT, nullptr);
                }
            });
            // Undoes the loop's changes after the clock has stopped, so that the engine's next run
            // does not inherit bound maps, blending or a disabled depth mask. Unit 0 is made
            // active last, after the loop has walked through the others.
            GLBenchWorld::ResetDirectDrawState();
            for (uint32_t c = 0; c < 4; ++c) {
                g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
                g_gl.glBindTexture(GL_TEXTURE_2D, 0);
                g_gl.glDisable(GL_TEXTURE_2D);
            }
            g_gl.glActiveTextureARB(GL_TEXTURE0);
            g_gl.glDisable(GL_BLEND);
            g_gl.glDepthMask(GL_TRUE);
            return seconds;
        };
        return sides;
    });
}

// --- One shadowed frame ---

// The engine's scene (the receiver pair above has a Scene of its own).
using EngineScene = Nalvora::EngineCore::Scene;

constexpr int kCasters = 200;
constexpr int kReceivers = 50;
// Sizes the arrays of the direct frame and the renderer's buffer count alike; DirectFrame::Make
// refuses a light record with another number of cascades.
constexpr uint32_t kCascades = 3;

using ScenePlacement::LookingAlong;
using GLBenchWorld::NewNames;
using GLBenchWorld::ProgramNames;

// A field of 200 casting boxes (20 x 10, 1.5 units) standing on 50 receiving ground tiles (10 x 5, 8 units), a
// sun looking down and to the side, and a camera above looking down onto the field; the shadow renderer set for
// three cascades of 1024 with hard shadows (the depth and receiver passes alone), and the renderer made the
// scene's. Each frame's lists are filled as the visible-object collection fills them.
struct ShadowFrameScene {
    // Owned here together with the scene, the two meshes and the two materials.
    std::unique_ptr<Renderer> renderer;
    EngineScene* scene = nullptr;
    // The camera, the light and the casting and receiving objects are created by the scene and are
    // not released one by one.
    Object* camera = nullptr;
    Object* light = nullptr;
    GFXMesh* box = nullptr;
    GFXMesh* tile = nullptr;
    GFXMaterial* casting = nullptr;
    GFXMaterial* receiving = nullptr;
    std::vector<Object*> casters;
    std::vector<Object*> receivers;

    // The subset's box is computed before the mesh's volumes are updated. The bounds matter beyond
    // drawing, because casters are kept or dropped per cascade by their sphere and box.
    static GFXMesh* BoxMesh(const Vector3& size) {
        GFXMesh* mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
        if (subset == nullptr || !GFXMeshGenerator::GetInstance()->BuildBox(subset, size, Vector3())) return mesh;
        subset->ComputeBoundingBox();
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    // One flag sets both properties to opposite values, so a box only casts and a tile only
    // receives, and no object lands in both lists.
    static GFXMaterial* Material(bool casts) {
        Resource* resource = nullptr;
        if (!GFXMaterial::Create(&resource)) return nullptr;
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        material->SetCastsShadows(casts);
        material->SetReceivesShadows(!casts);
        material->SetOpacity(255);
        return material;
    }
    static void Place(Object* object, const Vector3& position, const Quaternion& rotation) {
        ScenePlacement::Place(object, position, rotation);
    }
    // Returns null when the object cannot be made or refuses the mesh. The mesh goes in first
    // because the material is set on the mesh instance that belongs to it.
    Object* Shape(GFXMesh* mesh, GFXMaterial* material, const Vector3& position) {
        Object* object = scene->CreateObject(kTypeShape);
        if (object == nullptr || !object->GetShapeAttributes()->SetMesh(mesh)) return nullptr;
        object->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
        Place(object, position, Quaternion());
        return object;
    }

    // The order counts: the scene and camera come first, then one render that makes the scene
    // current, and only then the shapes, the light and the shadow settings.
    bool Make() {
        scene = Memory::New<EngineScene>(kMemoryTagNone);
        camera = scene->CreateObject(kTypeCamera);
        camera->GetCameraAttributes()->SetDistances(1.0f, 300.0f);
        // One length of the view direction leads from (0, 30, 30) to (0, 0, -20), close to the
        // middle of the tiles, whose centres run from z = -38 to -6.
        Place(camera, Vector3(0.0f, 30.0f, 30.0f), LookingAlong(Vector3(0.0f, -30.0f, -50.0f)));
        scene->SetActiveCamera(camera);
        // The renderer takes the scene (still empty) as its current one.
        renderer = std::make_unique<Renderer>();
        if (!renderer->Render(scene, true)) return false;

        box = BoxMesh(Vector3(1.5f, 1.5f, 1.5f));
        tile = BoxMesh(Vector3(8.0f, 0.2f, 8.0f));
        casting = Material(true);
        receiving = Material(false);
        if (box == nullptr || tile == nullptr || casting == nullptr || receiving == nullptr) return false;
        for (int i = 0; i < kCasters; ++i) {
            // Twenty boxes to a row, 4 units apart. Box 45 is column 5, row 2: x = -38 + 20 = -18,
            // z = -40 + 8 = -32. The last one stands at x = 38, z = -4.
            casters.push_back(Shape(box, casting, Vector3(-38.0f + 4.0f * (i % 20), 1.0f, -40.0f + 4.0f * (i / 20))));
        }
        for (int i = 0; i < kReceivers; ++i) {
            // Ten tiles to a row, 8 units apart. Tile 23 is column 3, row 2: x = -36 + 24 = -12, z
            // = -38 + 16 = -22.
            receivers.push_back(Shape(tile, receiving, Vector3(-36.0f + 8.0f * (i % 10), -0.1f, -38.0f + 8.0f * (i / 10))));
        }
        // Shape's nulls are stored as they come and caught here, before Frame and the direct
        // set-up follow these pointers.
        for (Object* object : casters) {
            if (object == nullptr) return false;
        }
        for (Object* object : receivers) {
            if (object == nullptr) return false;
        }
        light = scene->CreateObject(kTypeLight);
        light->GetLightAttributes()->SetKind(kLightKindDirectional);
        light->GetLightAttributes()->SetFlags(kLightDynamic | kLightDynamicOption | kLightActive);
        Place(light, Vector3(0.0f, 50.0f, 0.0f), LookingAlong(Vector3(0.3f, -1.0f, -0.4f)));

        ShadowRenderer* shadows = renderer->GetShadowRenderer();
        shadows->SetBufferCount(kCascades);
        shadows->SetBufferSize(1024);
        shadows->EnableScreenSpaceBlur(false);
        return renderer->SetupCamera(camera, nullptr, nullptr);
    }
    // The lists the visible-object collection leaves, then the shadow pass.
    bool Frame() {
        ShadowRenderer* shadows = renderer->GetShadowRenderer();
        // Without this, each call would add 200 more casters and 50 more receivers to those of the
        // frame before, and the frames would grow slower as the run goes on.
        shadows->ClearFrameLists();
        const EngineScene::Settings& settings = scene->GetSettings();
        shadows->SetSceneValues(settings.dynamicShadowsMaxDistance, settings.dynamicShadowsFadeDistance, 0.05f);
        for (Object* caster : casters) {
            shadows->AddCasterEntry(caster, caster->GetShapeAttributes()->GetMeshInstance()->GetLightMask(), 0);
        }
        for (Object* receiver : receivers) shadows->GetReceivers().Add(receiver);
        shadows->GetShadowLights().Add(light);
        shadows->SetSceneShadowFlag(false);
        // The result travels up to the engine side, which reports the whole run as failed if one
        // frame fails.
        return shadows->Render(camera);
    }
    ~ShadowFrameScene() {
        // The renderer goes first because it still holds the scene as its current one. The scene
        // follows with its shapes, and the meshes and materials those shapes use are let go last.
        renderer.reset();
        if (scene != nullptr) scene->Release();
        for (GFXMesh* mesh : {box, tile}) {
            if (mesh != nullptr) mesh->Release();
        }
        for (GFXMaterial* material : {casting, receiving}) {
            if (material != nullptr) material->Release();
        }
    }
};

// The same frame by direct GL calls: per cascade the engine's shadow buffer bound, cleared and the casters its
// light frustum keeps drawn with the depth pass's programs under the cascade's light matrices; then the receivers
// drawn over the window with the three depth maps, their texture generation planes and the receiver programs.
// Programs, buffers and arrays are bound per draw as the engine binds them; what stays the same over a pass is set
// once per pass.
struct DirectFrame {
    struct Mesh {
        uint32_t vertices;
        uint32_t indices;
        uint32_t indexCount;
        // The highest vertex number, count minus one, as the range draw's end is inclusive: 24
        // vertices give 23.
        uint32_t lastIndex;
    };
    struct Draw {
        // Points into the object's own transform rather than copying it, so the ShadowFrameScene
        // has to outlive every Draw.
        const Matrix44* world;
        Mesh mesh;
    };
    uint32_t casterVertexProgram = 0;
    uint32_t casterFragmentProgram = 0;
    uint32_t receiverVertexProgram = 0;
    uint32_t receiverFragmentProgram = 0;
    // The framebuffers and depth textures belong to the engine's shadow renderer; they are only
    // borrowed and never deleted here.
    uint32_t fbos[kCascades] = {};
    uint32_t maps[kCascades] = {};
    uint32_t bufferSize = 0;
    // Copies of the light record's matrices, taken once in Make. They stay right for later frames
    // because neither the camera, the sun nor the boxes move.
    Matrix44 lightViews[kCascades];
    Matrix44 lightProjections[kCascades];
    Matrix44 textureMatrices[kCascades];
    Matrix44 view;
    Matrix44 projection;
    std::vector<Draw> casterDraws[kCascades];
    std::vector<Draw> receiverDraws;
    float receiverParameters[4][4] = {};
    int windowWidth = 0;
    int windowHeight = 0;

    // Looks at subset 0 alone and fails when either buffer has no GPU name. DrawMesh goes on to
    // read the buffers as 32-byte vertices and 16-bit indices, so the meshes must have that
    // layout.
    static bool MeshOf(const Object* object, Mesh& mesh) {
        const GFXMeshSubset* subset = object->GetShapeAttributes()->GetMeshInstance()->GetMesh()->GetSubset(0);
        const GFXIndexBuffer* indices = subset->GetIndexBuffer();
        const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        if (indices == nullptr || vertices == nullptr || indices->GetGPUBuffer() == 0 || vertices->GetGPUBuffer() == 0) {
            return false;
        }
        mesh = Mesh{vertices->GetGPUBuffer(), indices->GetGPUBuffer(), indices->GetIndexCount(),
                    vertices->GetVertexCount() - 1};
        return true;
    }

    // Needs a frame already rendered by the scene, since the light record, its caster list, the
    // render infos and the shadow buffers read below are what that frame leaves behind.
    bool Make(ShadowFrameScene& scene, uint32_t casterVertex, uint32_t casterFragment, uint32_t receiverVertex,
              uint32_t receiverFragment) {
        casterVertexProgram = casterVertex;
        casterFragmentProgram = casterFragment;
        receiverVertexProgram = receiverVertex;
        receiverFragmentProgram = receiverFragment;
        const ShadowRenderer& shadows = *scene.renderer->GetShadowRenderer();
        // With the sun as the only light there must be exactly one record, so record 0 is the
        // right one.
        if (shadows.GetLightRecordCount() != 1) return false;
        const ShadowRenderer::LightRecord& record = shadows.GetLightRecord(0);
        if (record.cascadeCount != kCascades) return false;
        bufferSize = shadows.GetActiveBufferSize();
        for (uint32_t c = 0; c < kCascades; ++c) {
            // The record says which shadow buffer serves each cascade, so the buffer number need
            // not equal c.
            const ShadowRenderer::ShadowBuffer& buffer = shadows.GetShadowBuffers()[record.bufferIndices[c]];
            if (buffer.depthTexture == nullptr || buffer.fbo == 0) return false;
            fbos[c] = buffer.fbo;
            maps[c] = buffer.depthTexture->GetGPUName();
            lightViews[c] = record.viewMatrices[c];
            lightProjections[c] = record.projectionMatrices[c];
            textureMatrices[c] = record.textureMatrices[c];
            // The casters the cascade's light frustum keeps.
            for (Object* caster : record.casters) {
                const ObjectShapeAttributes* shape = caster->GetShapeAttributes();
                const Sphere& sphere = shape->GetCachedSphere();
                bool inside = true;
                // A sphere is dropped once it lies wholly behind one plane. With radius 1.3, a
                // centre 1 behind still passes (-1 > -1.3), while one 2 behind does not. Casters
                // that pass are then tested by their box, which can reject more.
                for (const Plane& plane : record.lightFrustums[c].planes) {
                    inside = inside && plane.GetDistance(sphere.center) > -sphere.radius;
                }
                if (!inside || record.lightFrustums[c].IntersectsBox(shape->GetCachedBox()) == kFrustumOutside) continue;
                Draw draw{&caster->GetTransform().globalMatrix, Mesh()};
                if (!MeshOf(caster, draw.mesh)) return false;
                casterDraws[c].push_back(draw);
            }
        }
        // The keys lead to the receivers the engine kept for this light, so the direct frame draws
        // those rather than all 50 tiles unseen.
        for (uint32_t key : record.renderInfoKeys) {
            uint32_t found;
            if (!shadows.GetRenderInfos().Find(key, found)) return false;
            const Object* receiver = shadows.GetRenderInfos().GetValueAt(found).object;
            Draw draw{&receiver->GetTransform().globalMatrix, Mesh()};
            if (!MeshOf(receiver, draw.mesh)) return false;
            receiverDraws.push_back(draw);
        }
        GFXDevice* device = scene.renderer->GetGraphicDevice();
        view = device->GetViewMatrix();
        projection = device->GetProjectionMatrix();
        windowWidth = static_cast<int>(device->GetWindowRenderTarget()->GetWidth());
        windowHeight = static_cast<int>(device->GetWindowRenderTarget()->GetHeight());
        // The receiver program's shadow colour, cascade splits, fade and filter constants.
        const uint32_t colour = scene.scene->GetSettings().shadowAmbientColor;
        const float fadeStart = shadows.GetFadeDistance();
        const float fadeSpan = shadows.GetMaxDistance() - fadeStart;
        // The fade is passed as its start and the inverse of its span. The span is held to at
        // least 0.001, so equal start and maximum distances give 1000 instead of a division by
        // zero.
        const float values[4][4] = {
            {((colour >> 24) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, 1.0f},
            {record.splitDistances[0], record.splitDistances[1], record.splitDistances[2], record.splitDistances[3]},
            {fadeStart, 1.0f / (fadeSpan > 0.001f ? fadeSpan : 0.001f), 0.0f, shadows.GetDepthBias()},
            {1.0f, 0.0f, 0.1f, -0.5f}};
        std::memcpy(receiverParameters, values, sizeof(values));
        // An empty receiver list or an empty first cascade would leave the direct frame with too
        // little work to compare, so the set-up fails.
        return !receiverDraws.empty() && !casterDraws[0].empty();
    }

    // Shared by both passes: casters ask for no texture coordinates, receivers for one set on each
    // of the three units. parameters must point to 16 floats in a row, which go up as four vectors
    // in one call.
    static void DrawMesh(const Mesh& mesh, uint32_t vertexProgram, uint32_t fragmentProgram, const float* parameters,
                         uint32_t texCoordUnits) {
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.vertices);
        g_gl.glVertexPointer(3, GL_FLOAT, 32, nullptr);
        g_gl.glEnableClientState(GL_VERTEX_ARRAY);
        g_gl.glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
        g_gl.glEnableClientState(GL_NORMAL_ARRAY);
        // The coordinate array belongs to the client-active unit, which is a separate choice from
        // the active texture unit. The last unit stays selected until Reset goes back to unit 0.
        for (uint32_t u = 0; u < texCoordUnits; ++u) {
            g_gl.glClientActiveTextureARB(GL_TEXTURE0 + u);
            g_gl.glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<const void*>(24));
            g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
        g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
        g_gl.glProgramLocalParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, 0, 4, parameters);
        g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh.indices);
        g_gl.glDrawRangeElementsEXT(GL_TRIANGLES, 0, mesh.lastIndex, static_cast<GLsizei>(mesh.indexCount),
                                    GL_UNSIGNED_SHORT, nullptr);
    }

    void Frame() const {
        static const float kCasterParameters[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        // Nothing is clipped (the engine leaves its scissor test on).
        g_gl.glDisable(GL_SCISSOR_TEST);
        const GLsizei size = static_cast<GLsizei>(bufferSize);
        g_gl.glEnable(GL_DEPTH_TEST);
        g_gl.glEnable(GL_CULL_FACE);
        g_gl.glEnable(GL_POLYGON_OFFSET_FILL);
        for (uint32_t c = 0; c < kCascades; ++c) {
            g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbos[c]);
            // Only depth is wanted from this pass, so no colour buffer is drawn to or read from.
            g_gl.glDrawBuffer(GL_NONE);
            g_gl.glReadBuffer(GL_NONE);
            g_gl.glViewport(0, 0, size, size);
            g_gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            // glClear obeys the depth mask, and the receiver pass of the previous frame left it
            // off. Without this line the clear would do nothing and old depths would stay in the
            // map.
            g_gl.glDepthMask(GL_TRUE);
            g_gl.glClear(GL_DEPTH_BUFFER_BIT);
            // Pushes the stored depths slightly away from the light, which keeps surfaces from
            // shadowing themselves. It is set for each cascade because the receiver pass ends with
            // another offset.
            g_gl.glPolygonOffset(2.0f, 2.0f);
            g_gl.glMatrixMode(GL_PROJECTION);
            g_gl.glLoadMatrixf(lightProjections[c].m);
            g_gl.glMatrixMode(GL_MODELVIEW);
            for (const Draw& draw : casterDraws[c]) {
                // The world matrix is applied first, then the cascade's light view.
                g_gl.glLoadMatrixf(Matrix44::Multiply(lightViews[c], *draw.world).m);
                DrawMesh(draw.mesh, casterVertexProgram, casterFragmentProgram, kCasterParameters[0], 0);
            }
        }
        g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        g_gl.glDrawBuffer(GL_BACK);
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glViewport(0, 0, windowWidth, windowHeight);
        g_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g_gl.glDepthMask(GL_FALSE);
        // Receivers redraw surfaces at the depth they already have, so equal depths must pass, and
        // the negative offset draws them a little nearer against rounding differences.
        g_gl.glDepthFunc(GL_LEQUAL);
        g_gl.glPolygonOffset(-1.0f, -1.0f);
        g_gl.glEnable(GL_BLEND);
        g_gl.glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        g_gl.glMatrixMode(GL_PROJECTION);
        g_gl.glLoadMatrixf(projection.m);
        g_gl.glMatrixMode(GL_MODELVIEW);
        static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
        static const GLenum kGenerations[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
        // Maps and generation modes are the same for all receivers and are set once per pass; the
        // planes depend on each object's world matrix and follow per draw.
        for (uint32_t c = 0; c < kCascades; ++c) {
            g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
            g_gl.glBindTexture(GL_TEXTURE_2D, maps[c]);
            g_gl.glEnable(GL_TEXTURE_2D);
            for (uint32_t r = 0; r < 4; ++r) {
                g_gl.glTexGeni(kCoordinates[r], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                g_gl.glEnable(kGenerations[r]);
            }
        }
        for (const Draw& draw : receiverDraws) {
            // Must be loaded before the planes are set: OpenGL multiplies an eye plane by the
            // inverse of the modelview matrix current at that call. With view * world in place,
            // planes built from texture matrix * world act on the mesh's own vertices and yield
            // their shadow map coordinates.
            g_gl.glLoadMatrixf(Matrix44::Multiply(view, *draw.world).m);
            for (uint32_t c = 0; c < kCascades; ++c) {
                const Matrix44 planes = Matrix44::Multiply(textureMatrices[c], *draw.world);
                g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
                for (uint32_t r = 0; r < 4; ++r) {
                    const float plane[4] = {planes[r], planes[r + 4], planes[r + 8], planes[r + 12]};
                    g_gl.glTexGenfv(kCoordinates[r], GL_EYE_PLANE, plane);
                }
            }
            DrawMesh(draw.mesh, receiverVertexProgram, receiverFragmentProgram, receiverParameters[0], kCascades);
        }
    }

    // The state the engine's context expects back.
    void Reset() const {
        GLBenchWorld::ResetDirectDrawState();
        for (uint32_t c = 0; c < kCascades; ++c) {
            // Both selectors are moved together, because the coordinate array is switched off on
            // the client-active unit and the texture and generation modes on the active one.
            g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
            g_gl.glClientActiveTextureARB(GL_TEXTURE0 + c);
            g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            for (GLenum generation : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) {
                g_gl.glDisable(generation);
            }
            g_gl.glBindTexture(GL_TEXTURE_2D, 0);
            g_gl.glDisable(GL_TEXTURE_2D);
        }
        g_gl.glActiveTextureARB(GL_TEXTURE0);
        g_gl.glClientActiveTextureARB(GL_TEXTURE0);
        g_gl.glDisable(GL_BLEND);
        g_gl.glDisable(GL_POLYGON_OFFSET_FILL);
        g_gl.glDepthMask(GL_TRUE);
        // Frame switched the scissor test off for its clears and draws, and the engine leaves it
        // on.
        g_gl.glEnable(GL_SCISSOR_TEST);
    }
};

// The programs the direct frame binds: the depth pass's pair, then the receivers' generic vertex program and
// special fragment program, made by the first frame of the first set-up (program names grow in creation order).
// The device keeps its programs for the whole run and a later set-up's first frame makes none, so they are found
// once; a later set-up's first frame still makes its own shadow buffers.
struct FramePrograms {
    uint32_t casterVertex = 0;
    uint32_t casterFragment = 0;
    uint32_t receiverVertex = 0;
    uint32_t receiverFragment = 0;
};

// Compares the program names in three caches before and after one frame; what is new was made by
// that frame. Returns null when the frame fails or the new programs are not the expected ones.
const FramePrograms* FindFramePrograms(GFXDevice* device, ShadowFrameScene& scene) {
    static std::unique_ptr<FramePrograms> found;
    // The frame is rendered even when the programs are known, as DirectFrame::Make reads the light
    // record and shadow buffers it leaves.
    if (found) return scene.Frame() ? found.get() : nullptr;
    const std::vector<uint32_t> vertexBefore = ProgramNames(device->GetVertexPrograms(kGFXProgramsGeneric));
    const std::vector<uint32_t> fragmentBefore = ProgramNames(device->GetFragmentPrograms(kGFXProgramsGeneric));
    const std::vector<uint32_t> specialBefore = ProgramNames(device->GetFragmentPrograms(kGFXProgramsSpecial));
    if (!scene.Frame()) return nullptr;
    const std::vector<uint32_t> vertex =
        NewNames(vertexBefore, ProgramNames(device->GetVertexPrograms(kGFXProgramsGeneric)));
    const std::vector<uint32_t> fragment =
        NewNames(fragmentBefore, ProgramNames(device->GetFragmentPrograms(kGFXProgramsGeneric)));
    const std::vector<uint32_t> special =
        NewNames(specialBefore, ProgramNames(device->GetFragmentPrograms(kGFXProgramsSpecial)));
    // Any other count leaves it unclear which program does what. Of the two vertex programs the
    // lower name is the casters', since the depth passes run before the receiver pass: new names 7
    // and 9 would give 7 to the casters and 9 to the receivers.
    if (vertex.size() != 2 || fragment.size() != 1 || special.size() != 1) return nullptr;
    found = std::make_unique<FramePrograms>(FramePrograms{vertex[0], fragment[0], vertex[1], special[0]});
    return found.get();
}

void AddShadowFrame() {
    PairedBench::Comparison comparison = PairedBench::AtMost(
        "shadowed frame", "3 cascades, 200 casters, 50 receivers", "bare GL depth and receiver draws", 1.3);
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        Kernel* kernel = Kernel::GetInstance();
        if (!kernel->IsInitialized() && !kernel->Init(1)) return PairedBench::Sides();
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        // The Renderer is constructed without arguments, so the kernel is given the device and the
        // window target before the scene set-up creates one.
        kernel->SetGraphicDeviceForTests(device);
        kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
        auto scene = std::make_shared<ShadowFrameScene>();
        if (!scene->Make()) return PairedBench::Sides();
        // Has to stand between the two Make calls: it needs the finished scene, and the frame it
        // renders supplies what the direct frame copies.
        const FramePrograms* programs = FindFramePrograms(device, *scene);
        if (programs == nullptr) return PairedBench::Sides();
        auto direct = std::make_shared<DirectFrame>();
        if (!direct->Make(*scene, programs->casterVertex, programs->casterFragment, programs->receiverVertex,
                          programs->receiverFragment)) {
            return PairedBench::Sides();
        }

        PairedBench::Sides sides;
        sides.engine = [scene](uint64_t frames) {
            bool drawn = true;
            // Frame comes first in the condition so that it still runs after an earlier failure;
            // the other way round, the remaining frames would be skipped and the time would be too
            // short. A failed run returns -1 in place of a time.
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] { drawn = scene->Frame() && drawn; });
            return drawn ? seconds : -1.0;
        };
        // scene is not used in the body, but capturing it keeps alive the transforms, framebuffers
        // and depth maps that direct only refers to.
        sides.reference = [scene, direct](uint64_t frames) {
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] { direct->Frame(); });
            direct->Reset();
            return seconds;
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddShadowPasses();
    AddShadowFrame();
    // Both comparisons must be registered by now. The benchmark's world is stopped only after the
    // runs are over, and the status is kept so that it can still be returned.
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
