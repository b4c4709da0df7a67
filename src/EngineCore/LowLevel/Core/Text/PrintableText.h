// Text from outside (a server's status line, a URL, a pack's entry names) made safe to print on a terminal or
// in a log line: the bytes that could move the cursor, retitle or clear a terminal, turn a line around or end it
// are spelled out instead of sent.
#pragma once

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// The text with each byte below 0x20, each 0x7F, each byte of the UTF-8 forms of U+0080 to U+009F (the second
// set of control codes), of the controls of text direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) and of the line and paragraph separators (U+2028, U+2029), and each byte that begins no well-formed
// UTF-8 character written as "\x" and two lower-case hex digits; printable ASCII and other well-formed UTF-8
// (names in any script) stay as they are. Null gives the empty String. A text that holds none of those bytes comes
// back unchanged, so escaping twice changes nothing. Linear in the text's length: the result is written once into
// one buffer of its size. Any thread.
String PrintableText(const char* text);
String PrintableText(const String& text);

}  // namespace EngineCore
}  // namespace Nalvora
