// The benchmarks' graphic device on the NULL driver, made the Kernel's together with a resource factory of its
// own, its capabilities adjusted by the benchmark; the log is off while it lives.
#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"

struct NullBenchDevice {
    template <typename AdjustCaps>
    explicit NullBenchDevice(AdjustCaps adjust) {
        using namespace Nalvora::EngineCore;
        Log::Enable(false);
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetResourceFactoryForTests(&factory);
        kernel->SetGraphicDeviceForTests(&device);
        device.Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        GFXDeviceCaps caps = device.GetCaps();
        adjust(caps);
        device.SetCapsForTests(caps);
    }
    ~NullBenchDevice() {
        using namespace Nalvora::EngineCore;
        device.Shutdown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Log::Enable(true);
    }
    NullBenchDevice(const NullBenchDevice&) = delete;
    NullBenchDevice& operator=(const NullBenchDevice&) = delete;

    Nalvora::EngineCore::ResourceFactory factory;
    Nalvora::EngineCore::GFXDevice device;
};
