// Joining a String and a text; zeroing three-word records.
#include "EngineCore/LowLevel/Core/Text/ValueHelpers.h"

namespace Nalvora {
namespace EngineCore {

String JoinStringAndText(const String& string, const char* text) {
    String joined(string);
    joined += text;
    return joined;
}

Record12* ClearRecord12(Record12* record) {
    if (record == nullptr) return nullptr;
    record->words[0] = 0;
    record->words[1] = 0;
    record->words[2] = 0;
    return record;
}

}  // namespace EngineCore
}  // namespace Nalvora
