// Small shared operations on the engine's value types: joining a String and a text, and zeroing the
// three-word records that the network code keeps in arrays.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// A record of three 32-bit words (network tables of 12-byte entries).
struct Record12 {
    uint32_t words[3];
};
static_assert(sizeof(Record12) == 12, "Record12 is three 32-bit words");

// A new String: a copy of the String with the text appended (a null or empty text appends nothing); the
// String itself is unchanged.
String JoinStringAndText(const String& string, const char* text);

// Sets all three words to 0 and returns the record: the constructor of each new element of such arrays.
Record12* ClearRecord12(Record12* record);

}  // namespace EngineCore
}  // namespace Nalvora
