// Lit subset draws on Mesa (llvmpipe under the benchmark's own Xvfb): frames of 500 draws of a textured quad lit by
// one directional light through DrawLightPasses with generated programs, beside a bare OpenGL loop that binds the
// same two programs (compiled by the engine's first draw), the same texture and the same buffers for the same 500
// glDrawElements. CPU time per frame; each frame is finished.
#include <cstring>
#include <memory>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kProgram = "LitDrawBench";
// Both sides loop over this same count, so a frame holds the same number of glDrawElements calls
// or DrawLightPasses calls on either side.
constexpr int kDrawsPerFrame = 500;

// The draw's resources: a small quad (position, normal, texture coordinates) with six 16-bit indices in GPU
// buffers, an 8 x 8 texture, its material and one directional light.
struct Scene {
    // The four pointers start as null and Make fills them in turn, so the destructor can release
    // whatever exists after a Make that stopped part way.
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    GFXTexture* texture = nullptr;
    GFXMaterial* material = nullptr;
    // The vector has unit length: 0.8 squared plus 0.6 squared is 0.64 + 0.36 = 1.
    GFXDevice::LightRecord light = {2, 0, {0.0f, -0.8f, -0.6f}, 0.0f, 0xFFFFFFFFu};

    // Returns false at the first step that fails and leaves the cleanup to the destructor. The
    // steps of the first condition short-circuit, so the vertex buffer is locked only once both
    // buffers exist.
    bool Make() {
        if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 4, &vertices) ||
            !GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, 6, &indices) ||
            !vertices->Lock(kLockModeWrite, 0, 0, 0)) {
            return false;
        }
        // Each row is one vertex of eight floats, 32 bytes: position at byte 0, normal at 12,
        // texture coordinates at 24. The bare GL loop passes the same stride and offsets by hand,
        // so a change of format here has to be made there too.
        const float corners[4][8] = {{-0.1f, -0.1f, 0, 0, 0, 1, 0, 0},
                                     {0.1f, -0.1f, 0, 0, 0, 1, 1, 0},
                                     {0.1f, 0.1f, 0, 0, 0, 1, 1, 1},
                                     {-0.1f, 0.1f, 0, 0, 0, 1, 0, 1}};
        std::memcpy(vertices->GetLockPointer(), corners, sizeof(corners));
        vertices->Unlock();
        if (!indices->Lock(kLockModeWrite, 0, 0, 0)) return false;
        // Two triangles share the diagonal from corner 0 to corner 2, and both run
        // counter-clockwise seen from +Z, the side the normals point to.
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indices->GetLockPointer(), order, sizeof(order));
        indices->Unlock();
        // Both Create calls below hand back a Resource pointer through this one variable, so each
        // result is stored in its own member before the next call overwrites it.
        Resource* resource = nullptr;
        if (!GFXTexture::Create(&resource)) return false;
        texture = static_cast<GFXTexture*>(resource);
        uint8_t texels[8 * 8 * 3];
        // All 192 bytes are equal, so every texel has the same grey and the sampled colour does
        // not depend on the texture coordinates.
        std::memset(texels, 0x90, sizeof(texels));
        if (!texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels, kGFXTextureFormatRGB8, 1)) return false;
        if (!GFXMaterial::Create(&resource)) return false;
        material = static_cast<GFXMaterial*>(resource);
        material->SetEffectMap0Texture(texture);
        material->SetEffectMapBlendMode(1);
        material->SetDiffuseColor(0x808080FFu);
        // The reference side binds these three objects by their GL names, so a scene without all
        // of them on the GPU counts as failed.
        return vertices->GetGPUBuffer() != 0 && indices->GetGPUBuffer() != 0 && texture->GetGPUName() != 0;
    }
    // The material goes before the texture it was given.
    ~Scene() {
        if (material) material->Release();
        if (texture) texture->Release();
        if (vertices) vertices->Release();
        if (indices) indices->Release();
    }
};

// The device loaded with the scene's draw (programs on), or unloaded.
void Load(GFXDevice* device, Scene& scene) {
    // Everything a draw needs is set here once, outside the timed frames; the draws themselves
    // then change nothing on the device from this side.
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);
    device->SetupViewport(1.0f, nullptr);
    device->SetCurrentVertexBuffer(scene.vertices);
    device->SetCurrentIndexBuffer(scene.indices);
    device->SetCurrentMaterial(scene.material);
    device->SetPrimitiveType(0);
    device->SetWorldMatrix(Matrix44(), nullptr);
    device->AddLight(&scene.light);
}
// Takes back the buffers, the material and the light. Clearing the light lists matters because
// Load adds the light again on each run. The program switches, viewport, primitive type and world
// matrix stay as Load set them.
void Unload(GFXDevice* device) {
    device->SetCurrentVertexBuffer(nullptr);
    device->SetCurrentIndexBuffer(nullptr);
    device->SetCurrentMaterial(nullptr);
    device->ClearLightLists();
}

// The GL name of the only program in a generic cache (0 when there is not exactly one).
template <typename Cache>
uint32_t OnlyProgram(Cache& cache) {
    // Zero works as the failure value because glGenProgramsARB does not hand out that name.
    return cache.GetCount() == 1 ? cache.GetValueAt(0).id : 0;
}

void AddLitDraws() {
    PairedBench::Comparison comparison("lit subset draws", "500 per frame", "bare GL program loop");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        // Returning empty sides is how this setup reports that it cannot run; the same is done
        // below for a failed scene, draw or program lookup.
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        GFXDeviceContext* context = world->context;
        auto scene = std::make_shared<Scene>();
        if (!scene->Make()) return PairedBench::Sides();
        // One draw compiles the two programs that both sides bind.
        Load(device, *scene);
        const bool drawn = device->DrawLightPasses(context, 0.0f, 0, false);
        Unload(device);
        // The lookup relies on the caches holding nothing but this draw's programs. If another
        // program were already there, the count would be 2, OnlyProgram would give 0 and the pair
        // would return empty sides.
        const uint32_t vertexProgram = OnlyProgram(device->GetVertexPrograms(kGFXProgramsGeneric));
        const uint32_t fragmentProgram = OnlyProgram(device->GetFragmentPrograms(kGFXProgramsGeneric));
        if (!drawn || vertexProgram == 0 || fragmentProgram == 0) return PairedBench::Sides();

        PairedBench::Sides sides;
        // The shared pointer keeps the scene alive as long as either side exists. The device
        // belongs to the world and is held as a plain pointer, so the sides must not run after
        // GLBenchWorld::Stop.
        sides.engine = [device, context, scene](uint64_t frames) {
            Load(device, *scene);
            // Load and Unload stay outside the callback, which holds only the draws of one frame.
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] {
                for (int i = 0; i < kDrawsPerFrame; ++i) device->DrawLightPasses(context, 0.0f, 0, false);
            });
            Unload(device);
            return seconds;
        };
        sides.reference = [scene, vertexProgram, fragmentProgram](uint64_t frames) {
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] {
                for (int i = 0; i < kDrawsPerFrame; ++i) {
                    // The whole state is set again for each draw although nothing changes between
                    // draws, so the loop measures a full bind and draw, not just the six indices.
                    g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
                    g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
                    g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
                    g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
                    g_gl.glActiveTextureARB(GL_TEXTURE0);
                    g_gl.glEnable(GL_TEXTURE_2D);
                    g_gl.glBindTexture(GL_TEXTURE_2D, scene->texture->GetGPUName());
                    // The pointer calls below record whichever array buffer is bound at that
                    // moment, so this bind has to come first; their last arguments are then byte
                    // offsets into the buffer, not addresses.
                    g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, scene->vertices->GetGPUBuffer());
                    g_gl.glVertexPointer(3, GL_FLOAT, 32, nullptr);
                    g_gl.glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
                    // glTexCoordPointer and the texture coordinate array switch act on the client
                    // unit selected here, which is separate from the unit set by
                    // glActiveTextureARB.
                    g_gl.glClientActiveTextureARB(GL_TEXTURE0);
                    g_gl.glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<const void*>(24));
                    g_gl.glEnableClientState(GL_VERTEX_ARRAY);
                    g_gl.glEnableClientState(GL_NORMAL_ARRAY);
                    g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    // With an index buffer bound, the null pointer in glDrawElements means byte 0
                    // of that buffer.
                    g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, scene->indices->GetGPUBuffer());
                    g_gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
                }
            });
            // The loop changed GL state directly, not through the device, so the reset runs before
            // the engine side can draw again.
            GLBenchWorld::ResetDirectDrawState();
            return seconds;
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddLitDraws();
    const int status = PairedBench::PairedMain(argc, argv);
    // The world is stopped only after the last measurement, and the status is kept aside so that
    // it can still be returned.
    GLBenchWorld::Stop();
    return status;
}
