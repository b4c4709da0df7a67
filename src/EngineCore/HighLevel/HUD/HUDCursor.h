// The HUD cursor resource kind: a named resource that carries no data. Loading it always fails and saving it
// writes an empty file; the HUD's pointer is drawn from the tree's cursor state, not from this resource.
//
// Memory contract: made with Memory::New<HUDCursor> under kMemoryTagHUD (Create); the
// last Release destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class HUDCursor : public Resource {
public:
    // Saves go through a text-mode file with this reserve.
    static constexpr uint32_t kSaveBufferSize = 0x100000;

    // The resource factory's creator for kind 15: "Not enough memory to allocate HUDCursor" when the heap refuses.
    static bool Create(Resource** out);

    HUDCursor() : Resource(kResourceTypeCursor) {}

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagHUD); }

    // Always false: a cursor has nothing to read, so it is never marked loaded.
    bool Load() override;
    // Load, and OnLoaded only when that succeeded (it never does).
    bool LoadAndNotify() override;
    // An empty file at the path (the default path when it is empty); false after "Counld not save HUDCursor '%s'"
    // when the file cannot be opened.
    bool Save(const String& targetPath) override;
};

}  // namespace EngineCore
}  // namespace Nalvora
