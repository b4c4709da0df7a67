// Lit draws in several light passes on Mesa (llvmpipe under the benchmark's own Xvfb): frames of 20 draws of a
// 1,000-triangle mesh under 8 point lights through DrawLitPrimitives with generated programs (three additive passes
// per draw), beside a bare OpenGL loop that issues the same three passes per draw: the programs the engine compiled,
// additive blending after the first pass, the same buffers and glDrawElements. CPU time per frame; each frame is
// finished.
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

// Compares the engine's lit drawing in several passes with the same passes issued straight to
// OpenGL. Scene owns the geometry, material and lights that both sides share; Load and Unload put
// them on the device and take them off again. AddLightPasses first draws once through the engine,
// so that the program caches are filled, then collects the program names for the bare loop to
// bind. Both sides time their frames with GLBenchWorld::TimeFrames and do their state changes for
// set-up and clean-up outside it.
constexpr const char* kProgram = "LightPassBench";
constexpr int kDrawsPerFrame = 20;
constexpr uint32_t kQuads = 500;  // 1,000 triangles
constexpr uint32_t kLights = 8;

// A strip of 500 quads across the view (position, normal, texture coordinates) as 3,000 16-bit indices in GPU
// buffers, a material and 8 point lights.
struct Scene {
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    GFXMaterial* material = nullptr;
    GFXDevice::LightRecord lights[kLights];

    // Fills the scene and returns false at the first step that fails. Whatever was created by then
    // stays in the members for the destructor to release.
    bool Make() {
        // Each of the 501 columns has a lower and an upper vertex, 1,002 in all, so the highest
        // index, 1001, fits 16 bits.
        const uint32_t vertexCount = 2 * (kQuads + 1);
        if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, vertexCount,
                                     &vertices) ||
            !GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, kQuads * 6, &indices) ||
            !vertices->Lock(kLockModeWrite, 0, 0, 0)) {
            return false;
        }
        std::vector<float> data;
        for (uint32_t i = 0; i <= kQuads; ++i) {
            const float x = -0.9f + 1.8f * float(i) / float(kQuads);
            // Eight floats, 32 bytes, per vertex: position, normal, texture coordinates. The bare
            // loop's stride of 32 and normal offset of 12 depend on this layout. Column i yields
            // vertex 2i at the bottom and 2i + 1 at the top.
            for (float y : {-0.5f, 0.5f}) data.insert(data.end(), {x, y, 0.0f, 0.0f, 0.0f, 1.0f, x, y});
        }
        std::memcpy(vertices->GetLockPointer(), data.data(), data.size() * sizeof(float));
        vertices->Unlock();
        if (!indices->Lock(kLockModeWrite, 0, 0, 0)) return false;
        std::vector<uint16_t> order;
        for (uint32_t i = 0; i < kQuads; ++i) {
            // Quad 0 becomes triangles 0, 2, 1 and 1, 2, 3; quad 499 starts at 998 and ends at
            // 1001. Both triangles wind counter-clockwise.
            const uint16_t a = uint16_t(2 * i);
            order.insert(order.end(), {a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 2),
                                       uint16_t(a + 3)});
        }
        std::memcpy(indices->GetLockPointer(), order.data(), order.size() * sizeof(uint16_t));
        indices->Unlock();
        Resource* resource = nullptr;
        if (!GFXMaterial::Create(&resource)) return false;
        material = static_cast<GFXMaterial*>(resource);
        material->SetDiffuseColor(0x808080FFu);
        for (uint32_t i = 0; i < kLights; ++i) {
            // The lights stand in a row along the strip, x from -0.8 to 0.6 in steps of 0.2, at z
            // = 0.5 while the strip lies at z = 0.
            lights[i] = {1, 0, {-0.8f + 0.2f * float(i), 0.0f, 0.5f}, 2.0f, 0x303030FFu};
        }
        // Both buffers must have GL names, because the bare loop passes byte offsets where GL
        // would otherwise expect client memory addresses.
        return vertices->GetGPUBuffer() != 0 && indices->GetGPUBuffer() != 0;
    }
    // The null checks allow for a Make that stopped halfway. A copied Scene would release the same
    // resources twice, so it is held through a shared_ptr.
    ~Scene() {
        if (material) material->Release();
        if (vertices) vertices->Release();
        if (indices) indices->Release();
    }
};

// The device loaded with the scene's draw (programs on), or unloaded.
void Load(GFXDevice* device, Scene& scene) {
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);
    device->SetCurrentVertexBuffer(scene.vertices);
    device->SetCurrentIndexBuffer(scene.indices);
    device->SetCurrentMaterial(scene.material);
    device->SetPrimitiveType(0);
    device->SetWorldMatrix(Matrix44(), nullptr);
    for (GFXDevice::LightRecord& light : scene.lights) device->AddLight(&light);
}
// Undoes Load's bindings and empties the light lists, so that the next Load starts again with 8
// lights instead of adding to the old ones. The program switches, primitive type and world matrix
// stay as Load set them.
void Unload(GFXDevice* device) {
    device->SetCurrentVertexBuffer(nullptr);
    device->SetCurrentIndexBuffer(nullptr);
    device->SetCurrentMaterial(nullptr);
    device->ClearLightLists();
}

// The GL names of the programs a generic cache holds.
template <typename Cache>
std::vector<uint32_t> Programs(Cache& cache) {
    // The names come in the cache's index order, and the bare loop picks from them by pass number.
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < cache.GetCount(); ++i) names.push_back(cache.GetValueAt(i).id);
    return names;
}

// Registers the one comparison. Its set-up returns empty Sides when the GL world, the scene or the
// programs are not to be had.
void AddLightPasses() {
    PairedBench::Comparison comparison("lit draws in 3 light passes", "20 draws of 1,000 triangles per frame",
                                       "bare GL passes");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        auto scene = std::make_shared<Scene>();
        if (!scene->Make()) return PairedBench::Sides();
        // One draw compiles the programs of the passes, which the bare loop binds in turn.
        Load(device, *scene);
        // The arguments match those of the timed draws, so the programs compiled here are the ones
        // those draws need.
        device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f);
        Unload(device);
        const std::vector<uint32_t> vertexPrograms = Programs(device->GetVertexPrograms(kGFXProgramsGeneric));
        const std::vector<uint32_t> fragmentPrograms = Programs(device->GetFragmentPrograms(kGFXProgramsGeneric));
        // An empty list would also make the modulo in the bare loop divide by zero.
        if (vertexPrograms.empty() || fragmentPrograms.empty()) return PairedBench::Sides();

        PairedBench::Sides sides;
        sides.engine = [device, scene](uint64_t frames) {
            // Loading happens once per batch and before the clock starts, so the result holds only
            // the draws and what TimeFrames does around them.
            Load(device, *scene);
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] {
                for (int i = 0; i < kDrawsPerFrame; ++i) device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f);
            });
            Unload(device);
            return seconds;
        };
        sides.reference = [scene, vertexPrograms, fragmentPrograms](uint64_t frames) {
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] {
                for (int i = 0; i < kDrawsPerFrame; ++i) {
                    for (uint32_t pass = 0; pass < 3; ++pass) {
                        // Pass 0 overwrites with blending off. Blending is switched on at pass 1
                        // and stays on for pass 2, so both add to the first; it goes off after the
                        // last pass, ready for the next draw.
                        if (pass == 1) {
                            g_gl.glEnable(GL_BLEND);
                            g_gl.glBlendFunc(GL_ONE, GL_ONE);
                        }
                        g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
                        // The modulo allows for fewer programs than passes: with two names, passes
                        // 0, 1 and 2 bind names 0, 1 and 0.
                        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexPrograms[pass % vertexPrograms.size()]);
                        g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
                        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB,
                                              fragmentPrograms[pass % fragmentPrograms.size()]);
                        // The buffer must be bound before the pointer calls, since each of them
                        // records the buffer bound at that moment. The null pointer then means
                        // offset 0, and the 12 skips the three position floats.
                        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, scene->vertices->GetGPUBuffer());
                        g_gl.glVertexPointer(3, GL_FLOAT, 32, nullptr);
                        g_gl.glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
                        g_gl.glEnableClientState(GL_VERTEX_ARRAY);
                        g_gl.glEnableClientState(GL_NORMAL_ARRAY);
                        g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, scene->indices->GetGPUBuffer());
                        // The null pointer is an offset into the bound index buffer: 3,000 indices
                        // from its start.
                        g_gl.glDrawElements(GL_TRIANGLES, kQuads * 6, GL_UNSIGNED_SHORT, nullptr);
                    }
                    g_gl.glDisable(GL_BLEND);
                }
            });
            // The loop leaves programs, buffers and client arrays set in GL without the device
            // having taken part. The reset comes after the time is taken, so it does not count.
            GLBenchWorld::ResetDirectDrawState();
            return seconds;
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddLightPasses();
    const int status = PairedBench::PairedMain(argc, argv);
    // The sides draw with this world's device, so it is stopped only after PairedMain has
    // returned.
    GLBenchWorld::Stop();
    return status;
}
