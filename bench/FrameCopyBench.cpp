// The window render target's forced frame copy on Mesa (llvmpipe under the benchmark's own Xvfb): a 1280 x 720
// window's frame copied into its colour buffer 0 by GetFrameCopyTexture(true), beside a bare glCopyTexSubImage2D
// of the same 1280 x 720 frame into a texture made the same way. CPU time per copy; each copy is finished.
#include <cstdio>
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

// A device on a 1280 x 720 window of the benchmark's own Xvfb, the Kernel's device, with a resource factory for
// the target's textures.
struct Window {
    GLTestSupport::XvfbDisplay display;
    ResourceFactory factory;
    std::unique_ptr<GFXDevice> device;
    GFXTexture* reference = nullptr;

    bool Start() {
        if (!display.Start()) return false;
        Log::Enable(false);
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        device = std::make_unique<GFXDevice>();
        Kernel::GetInstance()->SetGraphicDeviceForTests(device.get());
        if (!device->Initialize(0, 0, kWidth, kHeight, 0, 1, 0, 0, 0, 0, 0, 0, 0)) return false;
        Resource* resource = nullptr;
        if (!GFXTexture::Create(&resource)) return false;
        reference = static_cast<GFXTexture*>(resource);
        return reference->Create(kWidth, kHeight, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1) &&
               device->BeginScene(1, 1, 1);
    }
    ~Window() {
        if (reference != nullptr) reference->Release();
        if (device) device->Shutdown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }
};

std::unique_ptr<Window>& TheWindow() {
    static std::unique_ptr<Window> window;
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison("window frame copy, forced", "1280 x 720", "bare glCopyTexSubImage2D",
                                       PairedBench::Goal::kAtMost, 1.1);
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        std::unique_ptr<Window>& window = TheWindow();
        window = std::make_unique<Window>();
        if (!window->Start()) {
            std::fprintf(stderr, "FrameCopyBench: no OpenGL window of 1280 x 720\n");
            return PairedBench::Sides();
        }
        GFXRenderTarget* target = window->device->GetWindowRenderTarget();
        // The first copy makes colour buffer 0.
        if (target == nullptr || target->GetFrameCopyTexture(true) == nullptr) return PairedBench::Sides();
        const GLenum textureTarget =
            (window->reference->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) != 0 ? GL_TEXTURE_RECTANGLE_ARB
                                                                                      : GL_TEXTURE_2D;
        const GLuint name = window->reference->GetGPUName();

        PairedBench::Sides sides;
        sides.engine = GLBenchWorld::Finished([target] {
            if (target->GetFrameCopyTexture(true) == nullptr) std::abort();
            g_gl.glFinish();
        });
        sides.reference = GLBenchWorld::Finished([textureTarget, name] {
            g_gl.glActiveTextureARB(GL_TEXTURE0_ARB);
            g_gl.glBindTexture(textureTarget, name);
            g_gl.glCopyTexSubImage2D(textureTarget, 0, 0, 0, 0, 0, kWidth, kHeight);
            g_gl.glFinish();
        });
        return sides;
    });
    const int status = PairedBench::PairedMain(argc, argv);
    TheWindow().reset();
    return status;
}
