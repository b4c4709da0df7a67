// The parts of the graphic device test helpers that reach the Kernel (GFXDeviceTestSupport.h), compiled once.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"

#include "EngineCore/Kernel/Kernel.h"

namespace GFXDeviceTestSupport {

// Lends a test's own objects to the Kernel and takes them back: the home path, a graphic device
// and, if missing, a resource factory and an image decoder pool. The device is registered before
// it is opened; at the end the renderer goes first, then the device is shut down, then the
// Kernel's pointer to it is cleared. Ownership marks what has to be removed, so a factory or pool
// that was already present stays in place.
ScopedHomePath::ScopedHomePath(const std::string& path) : m_saved(Kernel::GetInstance()->GetHomePath()) {
    Kernel::GetInstance()->SetHomePath(String(path.c_str()));
}

ScopedHomePath::~ScopedHomePath() { Kernel::GetInstance()->SetHomePath(m_saved); }

KernelGLDevice::KernelGLDevice() {
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetResourceFactory() == nullptr) {
        ownFactory = std::make_unique<ResourceFactory>();
        kernel->SetResourceFactoryForTests(ownFactory.get());
    }
    if (ImageUtils::DecoderPool::GetInstalled() == nullptr) {
        ownPool = std::make_unique<ImageUtils::DecoderPool>();
        ImageUtils::DecoderPool::Install(ownPool.get());
    }
    kernel->SetGraphicDeviceForTests(device.get());
    opened = Open();
    // What opening recorded is dropped, so a test's counts hold its own calls alone.
    gl.ClearCalls();
}

KernelGLDevice::~KernelGLDevice() {
    // A renderer the Kernel made on first need holds this device: it goes with it.
    Kernel::GetInstance()->SetRendererForTests(nullptr);
    device->Shutdown();
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    // The owned objects are freed after this body, with the members, so the shared pointers to
    // them are cleared first.
    if (ownFactory) Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    if (ownPool) ImageUtils::DecoderPool::Install(nullptr);
}

// kernelDevice is declared before gl, so the current device is saved before the KernelGLDevice
// constructor replaces it.
KernelGLDeviceStandIn::KernelGLDeviceStandIn()
    : kernelDevice(Kernel::GetInstance()->GetGraphicDevice()), gl(std::make_unique<KernelGLDevice>()) {}

KernelGLDeviceStandIn::~KernelGLDeviceStandIn() {
    // The inner destructor sets the Kernel's device to null, so the saved one can be put back only
    // afterwards.
    gl.reset();
    Kernel::GetInstance()->SetGraphicDeviceForTests(kernelDevice);
}

void XvfbGLDeviceTest::SetUp() {
    ASSERT_TRUE(m_display.Start());
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetResourceFactory() == nullptr) {
        m_factory = std::make_unique<ResourceFactory>();
        kernel->SetResourceFactoryForTests(m_factory.get());
    }
    kernel->SetGraphicDeviceForTests(m_device.get());
    ASSERT_TRUE(OpenGLDevice(*m_device));
}

void XvfbGLDeviceTest::TearDown() {
    Kernel::GetInstance()->SetRendererForTests(nullptr);
    m_device->Shutdown();
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    if (m_factory) Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
}

}  // namespace GFXDeviceTestSupport
