// The destructor of the reference-counted base: the anchor of its virtual table.
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"

namespace Nalvora {
namespace EngineCore {

// No work of its own: each subclass destructor has released what the subclass holds before this runs.
RefCounter::~RefCounter() {}

}  // namespace EngineCore
}  // namespace Nalvora
