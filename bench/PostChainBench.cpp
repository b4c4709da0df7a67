// The window render target's post-processing chain on Mesa (llvmpipe under the benchmark's own Xvfb): bloom (one
// blur round), colour contrast and gamma correction over a 1280 x 720 back buffer by ApplyPostProcessing, beside the
// same frame copies, frame buffer binds and device passes issued directly. CPU time per chain; each is finished.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GLBenchWorld.h"
#include "PairedBench.h"
#include "Support/GLTestSupport.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint16_t kWidth = 1280;
constexpr uint16_t kHeight = 720;

// Members are destroyed in reverse order, so the device goes before the factory and the display it
// was started on.
struct Window {
    GLTestSupport::XvfbDisplay display;
    ResourceFactory factory;
    std::unique_ptr<GFXDevice> device;

    // Returns false at the first step that fails. The factory and the device are registered with
    // the Kernel before Initialize runs, and the destructor copes with a start that stopped
    // halfway, including one with no device yet.
    bool Start() {
        if (!display.Start()) return false;
        Log::Enable(false);
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        device = std::make_unique<GFXDevice>();
        Kernel::GetInstance()->SetGraphicDeviceForTests(device.get());
        if (!device->Initialize(0, 0, kWidth, kHeight, 0, 1, 0, 0, 0, 0, 0, 0, 0)) return false;
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        return device->BeginScene(1, 1, 1);
    }
    ~Window() {
        // Shutdown comes first, while the device is still registered and the display is up. The
        // Kernel's pointers are then cleared before the objects they refer to are destroyed.
        if (device) device->Shutdown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }
};

// Holds the one window where both the set-up and main can reach it, so that main decides when it
// is torn down.
std::unique_ptr<Window>& TheWindow() {
    static std::unique_ptr<Window> window;
    return window;
}

template <typename Draw>
void Pass(GFXDevice& device, Draw draw) {
    // A skipped pass would make the reference cheaper than the chain it stands beside, so a
    // failure ends the program.
    if (!device.BeginPostProcess()) std::abort();
    draw();
    device.EndPostProcess();
}

template <typename Draw>
void PassInto(GFXDevice& device, uint32_t fbo, Draw draw) {
    // The target is bound around the whole pass and unbound after it, so the next pass without a
    // target of its own draws to the window again.
    if (!device.BindFBO(fbo)) std::abort();
    Pass(device, draw);
    device.UnbindFBO();
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison("post-processing chain: bloom, contrast, gamma", "1280 x 720",
                                       "the same copies, binds and passes issued directly",
                                       PairedBench::Goal::kAtMost, 1.1);
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        std::unique_ptr<Window>& window = TheWindow();
        // The assignment destroys any earlier window before Start opens the new one.
        window = std::make_unique<Window>();
        if (!window->Start()) {
            std::fprintf(stderr, "PostChainBench: no OpenGL window of 1280 x 720\n");
            return PairedBench::Sides();
        }
        GFXRenderTarget* target = window->device->GetWindowRenderTarget();
        if (target == nullptr || !target->RecreateOffscreenBuffers(true)) return PairedBench::Sides();
        // Pairs of parameter index and value; the indices are small enough to be exact as floats.
        // The reference repeats values such as 0.3, 0.2 and 1.2 as literals, so both places must
        // change together.
        const float parameters[][2] = {{0, 1.0f}, {1, 0.5f}, {2, 1.0f}, {4, 0.5f}, {5, 0.3f}, {49, 0.2f}, {67, 1.2f}};
        for (const auto& p : parameters) target->SetPostEffectParameter(static_cast<uint32_t>(p[0]), p[1]);
        for (uint32_t slot : {0u, 9u, 14u}) target->SetPostEffectEnabled(slot, 1);
        // The first chain makes the buffers.
        target->ApplyPostProcessing();
        // Waits for the first chain, so that its one-time work does not run into the timed part.
        g_gl.glFinish();
        GFXTexture* frame = target->GetColorBuffer(0);
        GFXTexture* quarter = target->GetQuarterSizeTexture();
        // Checked only after the first chain, because the reference draws with these buffers and
        // cannot do so until they exist.
        if (frame == nullptr || quarter == nullptr || target->GetBlurFBO(5) == 0) return PairedBench::Sides();

        PairedBench::Sides sides;
        sides.engine = GLBenchWorld::Finished([target] {
            target->ApplyPostProcessing();
            // Waiting inside the timed closure charges the drawing to the chain that issued it,
            // not to the next one.
            g_gl.glFinish();
        });
        // The captured pointers are not owned here; they stay valid because main keeps the window
        // until the benchmarks have ended.
        sides.reference = GLBenchWorld::Finished([target, frame, quarter] {
            GFXDevice& d = *TheWindow()->device;
            GFXTexture* const b[6] = {target->GetBlurTexture(0), target->GetBlurTexture(1), target->GetBlurTexture(2),
                                      target->GetBlurTexture(3), target->GetBlurTexture(4), target->GetBlurTexture(5)};
            target->CopyFrameToTexture(frame);
            PassInto(d, target->GetBlurFBO(0), [&] { d.DrawDownsample(frame); });
            // Reads the quarter-size texture before this chain redraws it further down, so it
            // still holds the previous chain's result.
            PassInto(d, target->GetBlurFBO(2),
                     [&] { d.DrawBloomBrightPassTrail(b[0], quarter, 0.3f, 0.5f, 0.5f); });
            // Has to run before the blur writes back to buffer 2, since the smaller level starts
            // from the unblurred bright pass.
            PassInto(d, target->GetBlurFBO(4), [&] { d.DrawDownsample(b[2]); });
            // Each blur takes two passes through a spare buffer: 2 to 3 and back to 2 here, then 4
            // to 5 and back to 4. No pass reads the buffer it draws into.
            PassInto(d, target->GetBlurFBO(3), [&] { d.DrawBlurHorizontal(b[2], 0, 1.0f, 2.0f); });
            PassInto(d, target->GetBlurFBO(2), [&] { d.DrawBlurVertical(b[3], 0, 1.0f, 2.0f); });
            PassInto(d, target->GetBlurFBO(5), [&] { d.DrawBlurHorizontal(b[4], 0, 1.0f, 2.0f); });
            PassInto(d, target->GetBlurFBO(4), [&] { d.DrawBlurVertical(b[5], 0, 1.0f, 2.0f); });
            // Joins the two blurred levels in the quarter-size texture, with 0.5 for the larger
            // and 0.25 for the smaller.
            PassInto(d, target->GetQuarterSizeFBO(), [&] {
                d.DrawTexture(b[2], 0, 0.5f);
                d.DrawTexture(b[4], 4, 0.25f);
            });
            Pass(d, [&] { d.DrawBloomCombine(frame, 0, 1.0f, quarter, 1.0f); });
            // The next effect samples the frame texture, so the window is copied again after each
            // effect; without this, contrast would work on the picture from before bloom.
            target->CopyFrameToTexture(frame);
            Pass(d, [&] { d.DrawContrast(frame, 0, 0.2f); });
            target->CopyFrameToTexture(frame);
            Pass(d, [&] { d.DrawGammaCorrection(frame, 1.2f); });
            g_gl.glFinish();
        });
        return sides;
    });
    const int status = PairedBench::PairedMain(argc, argv);
    // Tears the window down while main is still running, instead of leaving it to the destruction
    // of statics, whose order against other objects is harder to control.
    TheWindow().reset();
    return status;
}
