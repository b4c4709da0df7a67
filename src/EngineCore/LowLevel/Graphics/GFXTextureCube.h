// A cube texture resource: its file is the resource header alone, loading and saving read and write nothing else,
// and it owns no GPU object.
//
// Memory contract: made with Memory::New<GFXTextureCube> under kMemoryTagTextures
// (Create); the last Release destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class GFXTextureCube : public Resource {
public:
    // The cube file's version.
    static constexpr uint8_t kFileVersion = 1;

    // The resource factory's creator for kind 21: "Not enough memory to allocate texture cube." when the heap
    // refuses.
    static bool Create(Resource** out);

    // A saveable cube.
    GFXTextureCube();
    ~GFXTextureCube() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTextures); }

    // Names nothing: false for every filter.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Reads the header (version 1); bytes after it are ignored. False when the file cannot be opened.
    bool Load() override;
    bool LoadAndNotify() override { return Load() && OnLoaded(); }
    // Writes the header alone.
    bool Save(const String& targetPath) override;
};

}  // namespace EngineCore
}  // namespace Nalvora
