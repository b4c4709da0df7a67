// The renderer tests' fixture (RenderingTestSupport.h): its set-up and tear-down, which reach the Kernel.
#include "EngineCore/HighLevel/Rendering/RenderingTestSupport.h"

#include "EngineCore/Kernel/Kernel.h"

namespace RenderingTestSupport {

void RendererFixture::SetUp() {
    kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    // Remembered before the recording device is opened, so that TearDown can give it back.
    kernelDevice = kernel->GetGraphicDevice();
    gl = std::make_unique<GFXDeviceTestSupport::KernelGLDevice>();
    ASSERT_TRUE(gl->opened);
    device = gl->device.get();
    ASSERT_NE(device->GetRenderTarget(), nullptr);
    scene = Memory::New<Scene>(kMemoryTagNone);
    camera = NewCamera(Vector3(0.0f, 0.0f, 10.0f));
    scene->SetActiveCamera(camera);
    renderer = std::make_unique<Renderer>();
}

// The renderer, textures, maps and scene go while the GL device still exists; the Kernel then gets
// its own device back before shutting down. The scene may be null, since googletest calls this
// even after a failed assertion in SetUp.
void RendererFixture::TearDown() {
    renderer.reset();
    for (GFXTexture* texture : textures) texture->Release();
    for (GFXRenderMap* map : maps) map->Release();
    if (scene != nullptr) scene->Release();
    gl.reset();
    kernel->SetGraphicDeviceForTests(kernelDevice);
    kernel->Shutdown();
}

}  // namespace RenderingTestSupport
