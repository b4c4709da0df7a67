// The cube texture resource: its creator and its header-only file.
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

// Provides a resource whose file carries a header and no content of its own, so loading only
// checks that the header opens and saving only writes it. Both use the same version constant, and
// a successful load also clears the modified mark.
bool GFXTextureCube::Create(Resource** out) {
    return CreateResourceOf<GFXTextureCube>(out, kMemoryTagTextures, "Not enough memory to allocate texture cube.");
}

GFXTextureCube::GFXTextureCube() : Resource(kResourceTypeTextureCube) { SetFlag(kResourceFlagSaveable, true); }

GFXTextureCube::~GFXTextureCube() {
    SetLocked(true);
    SetLocked(false);
}

bool GFXTextureCube::CollectDependencies(uint32_t /*typeFilter*/, ResourceRefArray& /*list*/, bool /*modifiedOnly*/,
                                         bool /*passOn*/) {
    return false;
}

bool GFXTextureCube::Load() {
    SetLocked(true);
    File file;
    uint8_t version = 0;
    // The result is kept so that the file is closed and the lock released on failure too; the
    // modified mark then stays as it was.
    const bool opened = OpenForLoad(file, version, kFileVersion);
    file.Close();
    SetLocked(false);
    if (!opened) return false;
    SetModified(false);
    return true;
}

bool GFXTextureCube::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
