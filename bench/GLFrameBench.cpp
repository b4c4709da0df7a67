// An empty frame of the graphic device on Mesa (llvmpipe under the benchmark's own Xvfb): a cleared BeginScene,
// EndScene and Present with swap interval 0, beside the bare GLX loop that clears the same window the same way and
// swaps it (the limit). Each batch ends with glFinish.
#include <GL/glx.h>

#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

int main(int argc, char** argv) {
    PairedBench::Comparison comparison;
    comparison.path = "empty frame (cleared scene, present)";
    comparison.size = "64 x 48 window";
    comparison.reference = "bare GLX clear and swap";
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get("GLFrameBench");
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        device->SetSwapInterval(0);
        const GFXDeviceContext::WindowBinding& window = world->context->GetWindowBinding();
        Display* display = static_cast<Display*>(window.display);
        const GLXDrawable drawable = window.drawable;
        const GLsizei width = window.width;
        const GLsizei height = window.height;
        PairedBench::Sides sides;
        sides.engine = GLBenchWorld::Finished([device] {
            device->BeginScene(1, 1, 1);
            device->EndScene();
            device->Present();
        });
        sides.reference = GLBenchWorld::Finished([display, drawable, width, height] {
            glViewport(0, 0, width, height);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClearDepth(1.0);
            glClearStencil(0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glXSwapBuffers(display, drawable);
        });
        return sides;
    });
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
