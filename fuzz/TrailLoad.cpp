// Reads arbitrary bytes as a polygon trail file (the resource header, its fields and the texture name, which the
// resource factory resolves to nothing here), then runs an instance of it for a few steps, so that settings from
// outside (point counts, intervals, lifetimes) also reach the recording, ageing and bounds.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 12)) return 0;
    GFXPolygonTrail* trail =
        FuzzSupport::NewServedResource<GFXPolygonTrail>(kResourceTypeTrail, "Resources/Trails/Fuzz.tra", data, size);
    if (trail == nullptr) return 0;
    if (trail->LoadAndNotify()) {
        GFXPolygonTrailInstance instance;
        instance.SetPolygonTrail(trail);
        instance.Start();
        for (int step = 0; step < 8; ++step) {
            instance.SetAnchor(0, Vector3(static_cast<float>(step), 0.0f, 0.0f));
            instance.Update(0.05f);
            if (step == 4) instance.Pause();
            if (step == 5) instance.Start();
        }
    }
    trail->Release();
    return 0;
}
