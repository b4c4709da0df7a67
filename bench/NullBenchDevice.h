// The benchmarks' graphic device on the NULL driver, made the Kernel's together with a resource factory of its
// own, its capabilities adjusted by the benchmark; the log is off while it lives.
#pragma once

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"

struct NullBenchDevice {
    template <typename AdjustCaps>
    explicit NullBenchDevice(AdjustCaps adjust) {
        Start();
        Nalvora::EngineCore::GFXDeviceCaps caps = device.GetCaps();
        adjust(caps);
        device.SetCapsForTests(caps);
    }
    ~NullBenchDevice();
    NullBenchDevice(const NullBenchDevice&) = delete;
    NullBenchDevice& operator=(const NullBenchDevice&) = delete;

    Nalvora::EngineCore::ResourceFactory factory;
    Nalvora::EngineCore::GFXDevice device;

private:
    // The log off, the factory and the device made the Kernel's, the device started on the NULL driver
    // (NullBenchDevice.cpp).
    void Start();
};
