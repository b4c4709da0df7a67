// The object record: how one object is stored in scene and model files.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

bool Object::Save(File& /*file*/) { return false; }

bool Object::Load(File& /*file*/) { return false; }

}  // namespace EngineCore
}  // namespace Nalvora
