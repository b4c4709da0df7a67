// The string package: its table and its natives' slots, its tests, searches, edits, splitting, number parsing,
// digests and encodings (each one body for the script function and the native), and the interpreter's functions
// taken from its string library (format is in AIScriptAPI_StringFormat.cpp, find, gfind, gsub and rep in
// AIScriptAPI_StringPatterns.cpp).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_StringFunctions.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The text of a text argument: "" for no text (nil, a missing argument, a boolean, a handle).
template <class Call>
const char* TextArgument(const Call& call, int index) {
    const char* text = call.FormattedText(index);
    return text != nullptr ? text : "";
}

uint32_t TextLength(const char* text) { return static_cast<uint32_t>(std::strlen(text)); }

// The byte count of a text argument as an engine String counts it: 0 for no text, the length and the
// terminating zero otherwise (so the empty text counts 1).
template <class Call>
size_t TextByteCount(const Call& call, int index, const char*& text) {
    text = call.FormattedText(index);
    return text != nullptr ? std::strlen(text) + 1 : 0;
}

// string.isEmpty ( sString ): true for no text and the empty text; a number's text is never empty.
template <class Call>
int IsEmpty(Call& call) {
    return call.ReturnBoolean(TextArgument(call, 1)[0] == '\0');
}

// string.getLength ( sString ): bytes, not characters.
template <class Call>
int GetLength(Call& call) {
    return call.ReturnNumber(static_cast<float>(TextLength(TextArgument(call, 1))));
}

// string.getByte ( sString, nIndex ): the byte as signed 8-bit; -1 outside the text.
template <class Call>
int GetByte(Call& call) {
    const char* text = TextArgument(call, 1);
    uint32_t index;
    if (!call.Index(2, TextLength(text), index)) return call.ReturnNumber(-1.0f);
    return call.ReturnNumber(static_cast<float>(static_cast<int8_t>(text[index])));
}

// string.replace ( sString, sPattern0, sPattern1 ): every occurrence, left to right, without overlap; no
// sPattern1 deletes them.
template <class Call>
int Replace(Call& call) {
    String text(TextArgument(call, 1));
    text.Replace(String::Wrap(TextArgument(call, 2)), String::Wrap(TextArgument(call, 3)));
    return call.ReturnString(text);
}

// string.contains ( sString, sPattern ), by the byte counts of the two texts (no text counts 0, the empty text
// 1): true for no pattern; equal counts compare the bytes; a longer text is searched; a shorter one (no text
// among them, against any pattern that has a text) is false.
template <class Call>
int Contains(Call& call) {
    const char* text;
    const char* pattern;
    const size_t textCount = TextByteCount(call, 1, text);
    const size_t patternCount = TextByteCount(call, 2, pattern);
    if (patternCount == 0) return call.ReturnBoolean(true);
    if (textCount < patternCount) return call.ReturnBoolean(false);
    if (textCount == patternCount) return call.ReturnBoolean(std::memcmp(text, pattern, textCount) == 0);
    return call.ReturnBoolean(std::strstr(text, pattern) != nullptr);
}

// string.findFirst ( sString, sPattern, nStartIndex ): -1 for an empty text or pattern, or a start outside
// the text.
template <class Call>
int FindFirst(Call& call) {
    const char* text = TextArgument(call, 1);
    const char* pattern = TextArgument(call, 2);
    uint32_t start;
    if (pattern[0] == '\0' || !call.Index(3, TextLength(text), start)) return call.ReturnNumber(-1.0f);
    const uint32_t found = String::Wrap(text).Get().Find(pattern, start);
    return call.ReturnNumber(found != String::kNotFound ? static_cast<float>(found) : -1.0f);
}

// string.findFirstMatching ( sString, sPattern, nStartIndex ): the first match's position and length; -1 and
// 0 when nothing matches (a malformed pattern warns).
template <class Call>
int FindFirstMatching(Call& call) {
    const char* text = TextArgument(call, 1);
    const char* pattern = TextArgument(call, 2);
    const uint32_t start = static_cast<uint32_t>(call.Integer(3));
    uint32_t matchStart = 0;
    uint32_t matchEnd = 0;
    if (!String::Wrap(text).Get().FindPattern(pattern, matchStart, matchEnd, start)) {
        return call.ReturnNumbers(-1.0f, 0.0f);
    }
    return call.ReturnNumbers(static_cast<float>(matchStart), static_cast<float>(matchEnd - matchStart));
}

// Appends bytes as a string element into room the table already has.
void AppendPiece(AIVariableArray& table, const char* bytes, uint32_t length) {
    const uint32_t index = table.AddEmpty(1);
    String piece;
    piece.AppendBytes(length, bytes);
    table[index].SetStringValue(piece);
}

// string.explode ( sString, hTable, sDelimiter ): the pieces between the delimiters appended to the table
// (adjacent delimiters give an empty piece, a trailing one none); false, the table untouched, for a bad handle,
// an empty text or delimiter, a delimiter that does not occur, or a table that cannot grow. The pieces are
// counted first so that the table grows once, however many there are.
template <class Call>
int Explode(Call& call) {
    AIVariableArray* table = call.template HandleObject<AIVariableArray>(2, kAIHandleKindTable);
    const char* text = TextArgument(call, 1);
    const char* delimiter = TextArgument(call, 3);
    if (table == nullptr || text[0] == '\0' || delimiter[0] == '\0') return call.ReturnBoolean(false);
    const WrappedString wrapped(text);
    const String& subject = wrapped.Get();
    const uint32_t length = subject.GetLength();
    const uint32_t delimiterLength = TextLength(delimiter);
    // The position after each delimiter, in turn; the last one ends the text or starts its last piece.
    const auto next = [&](uint32_t position) {
        return position < length ? subject.Find(delimiter, position) : String::kNotFound;
    };
    uint32_t pieces = 0;
    uint32_t position = 0;
    for (uint32_t found = next(0); found != String::kNotFound; found = next(position)) {
        ++pieces;
        position = found + delimiterLength;
    }
    if (pieces == 0) return call.ReturnBoolean(false);
    if (position < length) ++pieces;
    const uint32_t room = table->GetCapacity() - table->GetCount();
    if (pieces > room && !table->Grow(pieces - room)) return call.ReturnBoolean(false);
    position = 0;
    for (uint32_t found = next(0); found != String::kNotFound; found = next(position)) {
        AppendPiece(*table, text + position, found - position);
        position = found + delimiterLength;
    }
    if (position < length) AppendPiece(*table, text + position, length - position);
    return call.ReturnBoolean(true);
}

// The "C" locale's case mappings: only the ASCII letters change.
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// string.lower ( sString ), string.upper ( sString ): the text with each byte mapped.
template <char (*Map)(char), class Call>
int Mapped(Call& call) {
    const char* text = TextArgument(call, 1);
    typename Call::TextResult result(call);
    for (; *text != '\0'; ++text) result.Append(Map(*text));
    return result.Return();
}

// string.toNumber ( sString ): "0x" and hexadecimal digits (saturating at 4294967295), else a decimal number
// of the characters "+-.0123456789eE" only; nil for any other text.
template <class Call>
int ToNumber(Call& call) {
    const char* text = TextArgument(call, 1);
    if (text[0] == '0' && text[1] == 'x') {
        unsigned long long value = std::strtoull(text, nullptr, 16);
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
        return call.ReturnNumber(static_cast<float>(value));
    }
    float number = 0.0f;
    if (!String::Wrap(text).Get().ToFloat(&number)) return call.ReturnNil();
    return call.ReturnNumber(number);
}

// string.getSubString ( sString, nStart, nLength ): a negative start counts from the end (held at 0); the
// count is cut at the end. Both numbers are signed 32-bit integers: outside that range they are -2147483648.
template <class Call>
int GetSubString(Call& call) {
    const char* text = TextArgument(call, 1);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    int64_t start = TruncateToInt32(call.Number(2));
    const int64_t count = TruncateToInt32(call.Number(3));
    if (length == 0 || count <= 0 || start >= length) return call.ReturnBytes("", 0);
    if (start < 0) start = start + length > 0 ? start + length : 0;
    const int64_t taken = count < length - start ? count : length - start;
    return call.ReturnBytes(text + start, static_cast<uint32_t>(taken));
}

// string.crc32 ( sString ): eight lower-case hexadecimal digits.
template <class Call>
int CRC32Text(Call& call) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08x", CRC32::ComputeText(TextArgument(call, 1), 0));
    return call.ReturnBytes(digits, 8);
}

// string.md5 ( sString ), string.sha1 ( sString ), string.hmacsha1 ( sString, sKey ): lower-case hexadecimal.
template <class Call>
int MD5(Call& call) {
    return call.ReturnString(Crypto::MD5Hex(String::Wrap(TextArgument(call, 1))));
}
template <class Call>
int SHA1(Call& call) {
    return call.ReturnString(Crypto::SHA1Hex(String::Wrap(TextArgument(call, 1))));
}
template <class Call>
int HMACSHA1(Call& call) {
    return call.ReturnString(
        Crypto::HMACSHA1Hex(String::Wrap(TextArgument(call, 1)), String::Wrap(TextArgument(call, 2))));
}

// string.reverse ( sString ): the bytes from last to first, of any length.
template <class Call>
int Reverse(Call& call) {
    const char* text = TextArgument(call, 1);
    typename Call::TextResult result(call);
    for (size_t i = std::strlen(text); i > 0; --i) result.Append(text[i - 1]);
    return result.Return();
}

// string.compare ( sString, sOtherString ): strcmp's answer, by unsigned byte order; no text compares as "".
template <class Call>
int Compare(Call& call) {
    return call.ReturnNumber(static_cast<float>(std::strcmp(TextArgument(call, 1), TextArgument(call, 2))));
}

// A copy of the text argument changed in place by one of String's conversions; a text shorter than
// MinimumLength bytes comes back as it is.
template <void (String::*Convert)(), class Call, uint32_t MinimumLength = 0>
int Converted(Call& call) {
    String text(TextArgument(call, 1));
    if (text.GetLength() >= MinimumLength) (text.*Convert)();
    return call.ReturnString(text);
}

// The value of a hexadecimal digit; -1 for any other byte.
int HexadecimalDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// string.encodeBase64 ( sString, bHexadecimal ): base64 of the bytes, or of the bytes that the hexadecimal
// text spells two characters each: a pair of digits gives its byte, a digit followed by anything else the
// digit's value, and a pair that does not begin with a digit 0. "" for an odd or empty hexadecimal text.
template <class Call>
int EncodeBase64(Call& call) {
    const char* text = TextArgument(call, 1);
    const uint32_t length = TextLength(text);
    if (!call.Boolean(2)) return call.ReturnString(Crypto::EncodeBase64(static_cast<int32_t>(length), text));
    if (length == 0 || length % 2 != 0) return call.ReturnBytes("", 0);
    Buffer bytes;
    if (!bytes.Reserve(length / 2) || !bytes.SetDataSize(length / 2)) return call.ReturnBytes("", 0);
    uint8_t* byte = bytes.GetData();
    for (uint32_t i = 0; i < length; i += 2, ++byte) {
        const int high = HexadecimalDigit(text[i]);
        const int low = HexadecimalDigit(text[i + 1]);
        *byte = static_cast<uint8_t>(high < 0 ? 0 : low < 0 ? high : high * 16 + low);
    }
    return call.ReturnString(Crypto::EncodeBase64(static_cast<int32_t>(bytes.GetSize()), bytes.GetData()));
}

// string.encodeUTF8 ( sString, sFormat ): each code point written in the pattern's notation becomes its UTF-8
// bytes; a pattern that is not one integer conversion amid literal text warns and copies the text.
template <class Call>
int EncodeUTF8(Call& call) {
    return call.ReturnString(String::Wrap(TextArgument(call, 1)).Get().EncodeUTF8(TextArgument(call, 2)));
}

// --- The interpreter's own functions ---

// The ones the package carries as they are, in kInterpreterNames' order.
enum InterpreterFunction { kLen, kSub, kChar, kByte, kDump, kInterpreterFunctionCount };
const char* const kInterpreterNames[kInterpreterFunctionCount] = {"len", "sub", "char", "byte", "dump"};
// The string library's functions: the same in every state of the process, kept by the first state opened.
lua_CFunction g_interpreterFunctions[kInterpreterFunctionCount] = {};

// Calls the library's function as if it were installed itself: its arguments and errors are its own.
template <InterpreterFunction Which>
int CallInterpreterFunction(lua_State* state) {
    const lua_CFunction function = g_interpreterFunctions[Which];
    if (function == nullptr) return luaL_error(state, "string.%s is not available", kInterpreterNames[Which]);
    return function(state);
}

const ScriptAPIFunction kStringFunctions[] = {
    {"isEmpty", Shared<IsEmpty<ScriptCall>>, "bEmpty", "sString", "", 0},
    {"getLength", Shared<GetLength<ScriptCall>>, "nLength", "sString", "", 0},
    {"getByte", Shared<GetByte<ScriptCall>>, "nByte", "sString, nIndex", "", 0},
    {"format", Shared<StringPackage::Format<ScriptCall>>, "sString", "sFormat, ...", "", 0},
    {"replace", Shared<Replace<ScriptCall>>, "sString", "sString, sPattern0, sPattern1", "", 0},
    {"contains", Shared<Contains<ScriptCall>>, "bYes", "sString, sPattern", "", 0},
    {"findFirst", Shared<FindFirst<ScriptCall>>, "nIndex", "sString, sPattern, nStartIndex", "", 0},
    {"findFirstMatching", Shared<FindFirstMatching<ScriptCall>>, "nIndex, nLength", "sString, sPattern, nStartIndex",
     "", 0},
    {"explode", Shared<Explode<ScriptCall>>, "bOK", "sString, tResult, sDelimiter", "", 0},
    {"lower", Shared<Mapped<ToLower, ScriptCall>>, "sString", "sString", "", 0},
    {"upper", Shared<Mapped<ToUpper, ScriptCall>>, "sString", "sString", "", 0},
    {"toNumber", Shared<ToNumber<ScriptCall>>, "nNumber", "sString", "", 0},
    {"getSubString", Shared<GetSubString<ScriptCall>>, "sString", "sString, nStart, nLength", "", 0},
    {"crc32", Shared<CRC32Text<ScriptCall>>, "sString", "sString", "", 0},
    {"md5", Shared<MD5<ScriptCall>>, "sString", "sString", "", 0},
    {"sha1", Shared<SHA1<ScriptCall>>, "sString", "sString", "", 0},
    {"hmacsha1", Shared<HMACSHA1<ScriptCall>>, "sString", "sString, sKey", "", 0},
    {"reverse", Shared<Reverse<ScriptCall>>, "sString", "sString", "", 0},
    {"compare", Shared<Compare<ScriptCall>>, "nResult", "sString, sOtherString", "", 0},
    {"encodeHTML", Shared<Converted<&String::EncodeHTML, ScriptCall>>, "sString", "sString", "", 0},
    {"decodeHTML", Shared<Converted<&String::DecodeHTML, ScriptCall>>, "sString", "sString", "", 0},
    {"encodeURL", Shared<Converted<&String::EncodeURL, ScriptCall>>, "sString", "sString", "", 0},
    {"decodeURL", Shared<Converted<&String::DecodeURL, ScriptCall>>, "sString", "sString", "", 0},
    {"encodeBase64", Shared<EncodeBase64<ScriptCall>>, "sString", "sString, bHexadecimal", "", 0},
    {"encodeUTF8", Shared<EncodeUTF8<ScriptCall>>, "sString", "sString, sFormat", "", 0},
    {"len", CallInterpreterFunction<kLen>, "", "", "", 1},
    {"sub", CallInterpreterFunction<kSub>, "", "", "", 1},
    {"char", CallInterpreterFunction<kChar>, "", "", "", 1},
    {"rep", StringPackage::Repeat, "", "", "", 1},
    {"byte", CallInterpreterFunction<kByte>, "", "", "", 1},
    {"dump", CallInterpreterFunction<kDump>, "", "", "", 1},
    {"find", StringPackage::Find, "", "", "", 1},
    {"gfind", StringPackage::GFind, "", "", "", 1},
    {"gsub", StringPackage::GSub, "", "", "", 1},
    kScriptAPIFunctionEnd,
};

// The natives, by slot: each runs its script function's body.
const ScriptAPINative kStringNatives[] = {
    {AISlot::kStringIsEmpty, Native<IsEmpty<NativeCall>>},
    {AISlot::kStringGetLength, Native<GetLength<NativeCall>>},
    {AISlot::kStringGetByte, Native<GetByte<NativeCall>>},
    {AISlot::kStringFormat, Native<StringPackage::Format<NativeCall>>},
    {AISlot::kStringReplace, Native<Replace<NativeCall>>},
    {AISlot::kStringContains, Native<Contains<NativeCall>>},
    {AISlot::kStringFindFirst, Native<FindFirst<NativeCall>>},
    {AISlot::kStringFindFirstMatching, Native<FindFirstMatching<NativeCall>>},
    {AISlot::kStringExplode, Native<Explode<NativeCall>>},
    {AISlot::kStringLower, Native<Mapped<ToLower, NativeCall>>},
    {AISlot::kStringUpper, Native<Mapped<ToUpper, NativeCall>>},
    {AISlot::kStringToNumber, Native<ToNumber<NativeCall>>},
    {AISlot::kStringGetSubString, Native<GetSubString<NativeCall>>},
    {AISlot::kStringCrc32, Native<CRC32Text<NativeCall>>},
    {AISlot::kStringMd5, Native<MD5<NativeCall>>},
    {AISlot::kStringSha1, Native<SHA1<NativeCall>>},
    {AISlot::kStringReverse, Native<Reverse<NativeCall>>},
    {AISlot::kStringCompare, Native<Compare<NativeCall>>},
    {AISlot::kStringEncodeHTML, Native<Converted<&String::EncodeHTML, NativeCall>>},
    {AISlot::kStringDecodeHTML, Native<Converted<&String::DecodeHTML, NativeCall>>},
    {AISlot::kStringEncodeURL, Native<Converted<&String::EncodeURL, NativeCall>>},
    // The native decodes texts of 3 bytes or more only: a lone "+" stays "+".
    {AISlot::kStringDecodeURL, Native<Converted<&String::DecodeURL, NativeCall, 3>>},
    {AISlot::kStringEncodeBase64, Native<EncodeBase64<NativeCall>>},
    {AISlot::kStringHmacsha1, Native<HMACSHA1<NativeCall>>},
    {AISlot::kStringEncodeUTF8, Native<EncodeUTF8<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

const char* ScriptCall::FormattedText(int index) const {
    if (lua_type(m_state, index) != LUA_TNUMBER) return ReadScriptString(m_state, index);
    char text[StringPackage::kNumberTextSize];
    const size_t length = StringPackage::FormatNumberText(text, ReadScriptNumber(m_state, index));
    lua_pushlstring(m_state, text, length);
    lua_replace(m_state, index);
    return lua_tostring(m_state, index);
}

void AIScriptAPI_String::TakeInterpreterFunctions(lua_State* state) {
    lua_pushcfunction(state, luaopen_string);
    lua_call(state, 0, 1);
    for (int i = 0; i < kInterpreterFunctionCount; ++i) {
        lua_getfield(state, -1, kInterpreterNames[i]);
        if (lua_iscfunction(state, -1)) g_interpreterFunctions[i] = lua_tocfunction(state, -1);
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    lua_pushnil(state);
    lua_setfield(state, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(state, -1)) {
        lua_pushnil(state);
        lua_setfield(state, -2, LUA_STRLIBNAME);
    }
    lua_pop(state, 1);
    lua_pushliteral(state, "");
    lua_pushnil(state);
    lua_setmetatable(state, -2);
    lua_pop(state, 1);
}

AIScriptAPI_String::AIScriptAPI_String()
    : StaticScriptAPIPackage("string", kStringFunctions, kScriptAPINoConstants, kStringNatives) {}

AIScriptAPI_String& AIScriptAPI_String::GetInstance() {
    static AIScriptAPI_String instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
