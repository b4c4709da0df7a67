// A material resource: how a surface is shaded (colours, maps, flags), read by the graphic device's draws.
//
// This version is the resource object itself, so that the device can hold and release its default and
// projector materials; the material's fields, its file format and its maps come with the material's own issue.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXMaterial)) and placement new; the last Release destroys
// it. Main thread only.
#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class GFXMaterial : public Resource {
public:
    GFXMaterial() : Resource(kResourceTypeMaterial) {}
    ~GFXMaterial() override {}

    uint32_t Release() override { return ReleaseObject(this); }

    // Files are read by the material loader; this version has none and answers false.
    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }
};

}  // namespace EngineCore
}  // namespace Nalvora
