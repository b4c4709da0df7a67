// Reads arbitrary bytes as a HUD template file (the header, the four sections with their counts and records of
// every kind and version), then, when it loads, instantiates it twice in a tree (its command strings compiled to
// byte code, its initial action started), runs a few frames of the tree, collects its dependencies and saves it
// (into a file that is dropped).
#include <cstddef>
#include <cstdint>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;
    HUDTemplate* hudTemplate =
        FuzzSupport::NewServedResource<HUDTemplate>(kResourceTypeHUD, "Resources/HUD/Fuzz.hud", data, size);
    if (hudTemplate == nullptr) return 0;
    if (hudTemplate->LoadAndNotify()) {
        HUDTree* tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        tree->NewTemplateInstance(hudTemplate, "A");
        tree->NewTemplateInstance(hudTemplate, "A");
        tree->NewTemplateInstance(hudTemplate, "B");
        for (int frame = 0; frame < 4; ++frame) tree->Update(0.25f);
        tree->DestroyTemplateInstance("A");
        tree->Release();
        ResourceRefArray list;
        hudTemplate->CollectDependencies(kResourceTypeAll, list, false, false);
        hudTemplate->Save(String((FuzzSupport::TemporaryFolder() + "Saved.hud").c_str()));
    }
    hudTemplate->Release();
    return 0;
}
