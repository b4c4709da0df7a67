// The scene's sectors: which sector holds each object's bounding box.
//
// This version has no sectors yet: every object is filed outside them (-1). Memory contract: owned by its
// scene, allocates nothing. Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

class SceneSectorManager {
public:
    // Files the object by its bounding box, writing its sector (-1 outside every sector).
    void FindObjectSector(Object* object) const { object->SetSector(-1); }
};

}  // namespace EngineCore
}  // namespace Nalvora
