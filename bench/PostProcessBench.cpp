// A post-processing pass on Mesa (llvmpipe under the benchmark's own Xvfb): the horizontal seven-tap blur of a
// 512 x 512 texture into a 512 x 512 frame buffer through BeginPostProcess, DrawBlurHorizontal and EndPostProcess,
// beside a bare OpenGL loop that draws the same quad buffer as a fan with the same programs (compiled by the
// engine's first pass), parameters, texture and matrices. CPU time per pass; each pass is finished.
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

// One paired comparison is registered here, and its two sides draw the same picture into the same
// bound frame buffer. The set-up creates a Frame, opens a scene on it and runs the engine's pass
// once, so that the programs exist and their names can be read from the device's caches. The
// engine side then repeats that pass, while the reference side issues the GL calls itself. Both
// closures share ownership of the Frame, so its scene and binding last until the closures are
// gone. A failed step in the set-up returns empty Sides instead of a half-built pair.
constexpr const char* kProgram = "PostProcessBench";
constexpr uint16_t kSize = 512;
// The blur's vertex program and its fragment program (2D texture).
constexpr uint32_t kBlurVertexProgram = 1;
// These are keys into the device's caches of special programs, not GL names; ProgramName turns
// them into names after the first pass.
constexpr uint32_t kBlurFragmentProgram = 3;

// The texture comes back without storage, which Frame::Make adds with a second Create call. The
// caller owns the reference and must release it; null means that creation failed.
GFXTexture* NewTexture() {
    Resource* resource = nullptr;
    return GFXTexture::Create(&resource) ? static_cast<GFXTexture*>(resource) : nullptr;
}

// The source texture and the frame buffer the pass draws into, bound in a scene of the device's; the scene and
// the binding end with the frame, so that the next repetition's set-up can begin its own.
struct Frame {
    GFXDevice* device = nullptr;
    GFXTexture* source = nullptr;
    GFXTexture* color = nullptr;
    GFXTexture* depth = nullptr;
    uint32_t fbo = 0;
    bool inScene = false;
    bool bound = false;

    bool Make(GFXDevice* owner) {
        device = owner;
        std::vector<uint8_t> texels(size_t(kSize) * kSize * 4);
        // A row is 512 * 4 = 2048 bytes, so i >> 11 is the row number. Without it the rows would
        // be identical, since 2048 * 31 is a multiple of 256: byte 0 gives 0 and byte 2048 gives
        // 63488 + 1, stored as 1.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
        source = NewTexture();
        color = NewTexture();
        depth = NewTexture();
        // The chain stops at the first failure, and the frame buffer comes last because it needs
        // both attachments. Whatever was created before a failure stays in the members for the
        // destructor to release.
        return source != nullptr && color != nullptr && depth != nullptr &&
               source->Create(kSize, kSize, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGBA8,
                              1) &&
               color->Create(kSize, kSize, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1) &&
               depth->CreateDepth24(kSize, kSize, 1, kGFXTextureUsageRenderBuffer, 0, 0) &&
               device->CreateFBO(color, depth, nullptr, &fbo);
    }
    // The two flags record how far this got, so that the destructor undoes just the steps that
    // succeeded.
    bool Begin() {
        inScene = device->BeginScene(1, 1, 1);
        bound = inScene && device->BindFBO(fbo);
        return bound;
    }
    // Tear-down runs in the reverse order of set-up: the frame buffer is unbound before the scene
    // ends, and destroyed before the textures attached to it are released. It also copes with a
    // partly made Frame, since unset members are null, 0 or false.
    ~Frame() {
        if (bound) device->UnbindFBO();
        if (inScene) device->EndScene();
        if (fbo != 0) device->DestroyFBO(&fbo);
        for (GFXTexture* texture : {source, color, depth}) {
            if (texture) texture->Release();
        }
    }
};

// EndPostProcess is paired with a successful BeginPostProcess; when that returns false, nothing is
// drawn.
void Pass(GFXDevice* device, GFXTexture* source) {
    if (device->BeginPostProcess()) {
        device->DrawBlurHorizontal(source, 0, 1.0f, 1.0f);
        device->EndPostProcess();
    }
}

// This looks a program up and never compiles one, so a pass that uses the program must have run
// before. A key that is not in the cache gives 0.
uint32_t ProgramName(GFXDevice* device, bool fragment, uint32_t key) {
    uint32_t index;
    if (fragment) {
        IntegerHashTable64<GFXDevice::FragmentProgram>& cache = device->GetFragmentPrograms(kGFXProgramsSpecial);
        return cache.Find(key, index) ? cache.GetValueAt(index).id : 0;
    }
    IntegerHashTable64<GFXDevice::VertexProgram>& cache = device->GetVertexPrograms(kGFXProgramsSpecial);
    return cache.Find(key, index) ? cache.GetValueAt(index).id : 0;
}

void AddBlurPass() {
    PairedBench::Comparison comparison("post-processing blur pass", "512 x 512", "bare GL quad with the same programs");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        auto frame = std::make_shared<Frame>();
        if (!frame->Make(device) || !frame->Begin()) {
            return PairedBench::Sides();
        }
        // One pass compiles the programs both sides bind.
        Pass(device, frame->source);
        const uint32_t vertexProgram = ProgramName(device, false, kBlurVertexProgram);
        const uint32_t fragmentProgram = ProgramName(device, true, kBlurFragmentProgram);
        GFXVertexBuffer* quad = device->GetQuadVertexBuffer(0.0f, 0.0f, 1.0f, 1.0f);
        // The reference side passes byte offsets as vertex pointers, which GL reads as offsets
        // only while a buffer is bound. With buffer name 0 they would be taken for client memory
        // addresses.
        if (!GFXDevice::IsUsableProgramName(vertexProgram) || !GFXDevice::IsUsableProgramName(fragmentProgram) ||
            quad == nullptr || quad->GetGPUBuffer() == 0) {
            return PairedBench::Sides();
        }

        PairedBench::Sides sides;
        sides.engine = GLBenchWorld::Finished([device, frame] {
            Pass(device, frame->source);
            g_gl.glFinish();
        });
        sides.reference = [frame, quad, vertexProgram, fragmentProgram](uint64_t passes) {
            // One texel is 1 / 512 = 0.001953125 in texture coordinates, so the first offset is
            // about 0.001465.
            const float texel = 1.0f / kSize;
            const float offsets[4] = {0.75f * texel, 1.75f * texel, 2.75f * texel, 0.0f};
            const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            const float weights[4] = {0.3f, 0.2f, 0.1f, 0.05f};
            const float alpha[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            // Stored by columns, this scales x and y by 2 and moves them by -1, so (0, 0) goes to
            // (-1, -1) and (1, 1) to (1, 1). With the identity projection the unit quad fills the
            // viewport, and z becomes 0.
            const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
            const GLsizei stride = static_cast<GLsizei>(quad->GetStride());
            const uintptr_t position = quad->GetComponentOffset(kGFXVertexPosition);
            const uintptr_t texCoord = quad->GetComponentOffset(kGFXVertexTexCoord0);
            // The state is set inside the timed function, so the reference pays for it in each
            // pass.
            const double seconds = GLBenchWorld::TimeFrames(passes, [&] {
                g_gl.glViewport(0, 0, kSize, kSize);
                g_gl.glDisable(GL_DEPTH_TEST);
                g_gl.glDisable(GL_BLEND);
                g_gl.glDisable(GL_CULL_FACE);
                g_gl.glMatrixMode(GL_PROJECTION);
                g_gl.glLoadIdentity();
                g_gl.glMatrixMode(GL_MODELVIEW);
                g_gl.glLoadMatrixf(world);
                g_gl.glActiveTextureARB(GL_TEXTURE0);
                g_gl.glBindTexture(GL_TEXTURE_2D, frame->source->GetGPUName());
                // An offset such as 0.75 of a texel falls between texel centres, so linear
                // filtering is what makes a tap blend two neighbours.
                g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
                g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
                g_gl.glProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, offsets);
                g_gl.glProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 1, scale);
                g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
                g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
                g_gl.glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 0, weights);
                g_gl.glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 1, alpha);
                // The buffer must be bound before the two pointer calls, because they record the
                // binding current at that moment.
                g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, quad->GetGPUBuffer());
                g_gl.glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(position));
                g_gl.glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(texCoord));
                g_gl.glEnableClientState(GL_VERTEX_ARRAY);
                g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                g_gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
            });
            // The clean-up comes after the time has been taken, so it does not count towards the
            // reference.
            GLBenchWorld::ResetDirectDrawState();
            g_gl.glBindTexture(GL_TEXTURE_2D, 0);
            return seconds;
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddBlurPass();
    // The status is kept so that the shared world can be stopped after the benchmarks have run and
    // before the program exits.
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
