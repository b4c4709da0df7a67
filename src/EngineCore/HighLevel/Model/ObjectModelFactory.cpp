// The object model factory's life and dump.
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kRule = "============================================================";

}  // namespace

ObjectModelFactory::ObjectModelFactory() : m_folder("Models/") {}

ObjectModelFactory::~ObjectModelFactory() { m_folder.Empty(); }

void ObjectModelFactory::Dump() const {
    Log::Message(kLogCategoryNone, kRule);
    Log::Message(kLogCategoryNone, "Dumping Object Model Factory :");
    Log::Message(kLogCategoryNone, kRule);
    Log::Message(kLogCategoryNone, kRule);
}

}  // namespace EngineCore
}  // namespace Nalvora
