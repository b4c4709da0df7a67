// The benchmarks' graphic device on the NULL driver (NullBenchDevice.h): its start and stop, compiled once.
#include "NullBenchDevice.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

void NullBenchDevice::Start() {
    using namespace Nalvora::EngineCore;
    Log::Enable(false);
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetResourceFactoryForTests(&factory);
    kernel->SetGraphicDeviceForTests(&device);
    device.Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
}

NullBenchDevice::~NullBenchDevice() {
    using namespace Nalvora::EngineCore;
    device.Shutdown();
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    Log::Enable(true);
}
