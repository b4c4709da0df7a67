// Scanning routines of the XML parser over zero-terminated text: blanks, characters, sets, case-insensitive
// markers and text ranges, each honouring an escape character where it takes one.
//
// None of them allocates except XMLSetTextFromRange (the output String). None reads past the terminating
// zero; a result pointing at the terminating zero means "not found". An escape character of 0 means none.
// Any thread.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// First character that is neither a blank nor a code 9 to 13; null for null.
const char* XMLSkipBlanks(const char* text);

// First occurrence of the character; an escape character is passed over together with the character after
// it. Null for null.
const char* XMLFindChar(const char* text, char character, char escape);

// First character that is in the set. An escape character not directly preceded by another escape is never
// taken itself; the character after it is tested normally. Null for null.
const char* XMLFindFirstOf(const char* text, const char* set, char escape);

// Start of the first place where the first `length` characters of the pattern occur, letters compared
// case-insensitively. Escape characters are not candidate starts and are ignored inside a candidate (two in
// a row stand for one literal escape character).
const char* XMLFindText(const char* text, const char* pattern, uint32_t length, char escape);
// XMLFindText with the length of the zero-terminated pattern.
const char* XMLFindTextZ(const char* text, const char* pattern, char escape);

// 0 when the text starts with the first `length` characters of the prefix (letters case-insensitive, escape
// characters in the text skipped as in XMLFindText); otherwise -1 or 1 by the first differing byte, 1 when
// the prefix's byte is the smaller.
int32_t XMLCompareNoCase(const char* text, const char* prefix, uint32_t length, char escape);

// The output becomes the range [begin, end): tabs, CR and LF trimmed at the right end, then at the left end;
// a rest made only of blanks gives the empty text; with trimBlanks, blanks are then trimmed at the left end
// and at the right end. Escape characters stay. An end not after begin gives the empty text.
void XMLSetTextFromRange(const char* begin, const char* end, String& out, bool trimBlanks);

// The trimming of XMLSetTextFromRange applied to the range in place; an empty result has begin == end.
void XMLTrimRange(const char*& begin, const char*& end, bool trimBlanks);

// Characters of [begin, end) once escape characters are dropped: an escape character is dropped and the
// character after it kept as it is, so a doubled escape character counts once. A null end means up to the
// terminating zero.
uint32_t XMLEscapedLength(char escape, const char* begin, const char* end);
// Copies [begin, end) to the destination with the same rule, terminates the copy and returns its end. The
// destination holds at least XMLEscapedLength + 1 bytes.
char* XMLCopyUnescaped(char* destination, char escape, const char* begin, const char* end);

// --- Forms that also give the end of the match (used by the parser) ---
// As XMLFindText; on success *matchEnd is the character after the matched text (escapes included).
const char* XMLFindTextSpan(const char* text, const char* pattern, uint32_t length, char escape,
                            const char** matchEnd);
// As XMLCompareNoCase == 0; the character after the matched prefix, or null when it does not match.
const char* XMLMatchPrefix(const char* text, const char* prefix, uint32_t length, char escape);

}  // namespace EngineCore
}  // namespace Nalvora
