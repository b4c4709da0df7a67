// The string package: its table, its tests, searches, edits, splitting, number parsing, digests and encodings,
// and the interpreter's own functions taken from its string library (format is in AIScriptAPI_StringFormat.cpp).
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
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The text of a string argument: "" for no string (nil, a missing argument, a boolean, a table).
const char* TextArgument(lua_State* state, int index) {
    const char* text = ReadScriptString(state, index);
    return text != nullptr ? text : "";
}

uint32_t TextLength(const char* text) { return static_cast<uint32_t>(std::strlen(text)); }

int PushNumber(lua_State* state, lua_Number number) {
    lua_pushnumber(state, number);
    return 1;
}

int PushText(lua_State* state, const char* text, uint32_t length) {
    lua_pushlstring(state, text, length);
    return 1;
}

int PushString(lua_State* state, const String& text) {
    PushScriptString(state, text);
    return 1;
}

// string.isEmpty ( sString )
int IsEmpty(lua_State* state) { return PushScriptBoolean(state, TextArgument(state, 1)[0] == '\0'); }

// string.getLength ( sString ): bytes, not characters.
int GetLength(lua_State* state) { return PushNumber(state, TextLength(TextArgument(state, 1))); }

// string.getByte ( sString, nIndex ): the byte as signed 8-bit; -1 outside the text.
int GetByte(lua_State* state) {
    const char* text = TextArgument(state, 1);
    uint32_t index;
    if (!ReadScriptIndex(state, 2, TextLength(text), index)) return PushNumber(state, -1);
    return PushNumber(state, static_cast<int8_t>(text[index]));
}

// string.replace ( sString, sPattern0, sPattern1 ): every occurrence, left to right, without overlap; no
// sPattern1 deletes them.
int Replace(lua_State* state) {
    String text(TextArgument(state, 1));
    text.Replace(String::Wrap(TextArgument(state, 2)), String::Wrap(TextArgument(state, 3)));
    return PushString(state, text);
}

// string.contains ( sString, sPattern ): true for an empty pattern, even in no string.
int Contains(lua_State* state) {
    const char* pattern = TextArgument(state, 2);
    if (pattern[0] == '\0') return PushScriptBoolean(state, true);
    const char* text = TextArgument(state, 1);
    const size_t textLength = std::strlen(text);
    const size_t patternLength = std::strlen(pattern);
    if (textLength < patternLength) return PushScriptBoolean(state, false);
    if (textLength == patternLength) return PushScriptBoolean(state, std::memcmp(text, pattern, textLength) == 0);
    return PushScriptBoolean(state, std::strstr(text, pattern) != nullptr);
}

// string.findFirst ( sString, sPattern, nStartIndex ): -1 for an empty text or pattern, or a start outside
// the text.
int FindFirst(lua_State* state) {
    const char* text = TextArgument(state, 1);
    const char* pattern = TextArgument(state, 2);
    uint32_t start;
    if (pattern[0] == '\0' || !ReadScriptIndex(state, 3, TextLength(text), start)) return PushNumber(state, -1);
    const uint32_t found = String::Wrap(text).Get().Find(pattern, start);
    return PushNumber(state, found != String::kNotFound ? static_cast<lua_Number>(found) : -1);
}

// string.findFirstMatching ( sString, sPattern, nStartIndex ): the first match's position and length; -1 and
// 0 when nothing matches (a malformed pattern warns).
int FindFirstMatching(lua_State* state) {
    const char* text = TextArgument(state, 1);
    const uint32_t start = static_cast<uint32_t>(ReadScriptInteger(state, 3));
    uint32_t matchStart = 0;
    uint32_t matchEnd = 0;
    if (!String::Wrap(text).Get().FindPattern(TextArgument(state, 2), matchStart, matchEnd, start)) {
        lua_pushnumber(state, -1);
        lua_pushnumber(state, 0);
        return 2;
    }
    lua_pushnumber(state, matchStart);
    lua_pushnumber(state, matchEnd - matchStart);
    return 2;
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
int Explode(lua_State* state) {
    AIVariableArray* table = GetScriptHandleObject<AIVariableArray>(state, 2, kAIHandleKindTable);
    const char* text = TextArgument(state, 1);
    const char* delimiter = TextArgument(state, 3);
    if (table == nullptr || text[0] == '\0' || delimiter[0] == '\0') return PushScriptBoolean(state, false);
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
    if (pieces == 0) return PushScriptBoolean(state, false);
    if (position < length) ++pieces;
    const uint32_t room = table->GetCapacity() - table->GetCount();
    if (pieces > room && !table->Grow(pieces - room)) return PushScriptBoolean(state, false);
    position = 0;
    for (uint32_t found = next(0); found != String::kNotFound; found = next(position)) {
        AppendPiece(*table, text + position, found - position);
        position = found + delimiterLength;
    }
    if (position < length) AppendPiece(*table, text + position, length - position);
    return PushScriptBoolean(state, true);
}

// The text with each byte mapped, built in the interpreter's buffer.
template <char (*Map)(char)>
int PushMapped(lua_State* state, const char* text) {
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (; *text != '\0'; ++text) luaL_addchar(&buffer, Map(*text));
    luaL_pushresult(&buffer);
    return 1;
}

// The "C" locale's case mappings: only the ASCII letters change.
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// string.lower ( sString ), string.upper ( sString )
int Lower(lua_State* state) { return PushMapped<ToLower>(state, TextArgument(state, 1)); }
int Upper(lua_State* state) { return PushMapped<ToUpper>(state, TextArgument(state, 1)); }

// string.toNumber ( sString ): "0x" and hexadecimal digits (saturating at 4294967295), else a decimal number
// of the characters "+-.0123456789eE" only; nil for any other text.
int ToNumber(lua_State* state) {
    const char* text = TextArgument(state, 1);
    if (text[0] == '0' && text[1] == 'x') {
        unsigned long long value = std::strtoull(text, nullptr, 16);
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
        return PushNumber(state, static_cast<float>(value));
    }
    float number = 0.0f;
    if (!String::Wrap(text).Get().ToFloat(&number)) {
        lua_pushnil(state);
        return 1;
    }
    return PushNumber(state, number);
}

// string.getSubString ( sString, nStart, nLength ): a negative start counts from the end (held at 0); the
// count is cut at the end.
int GetSubString(lua_State* state) {
    const char* text = TextArgument(state, 1);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    int64_t start = ReadScriptInteger(state, 2);
    const int64_t count = ReadScriptInteger(state, 3);
    if (length == 0 || count <= 0 || start >= length) return PushText(state, "", 0);
    if (start < 0) start = start + length > 0 ? start + length : 0;
    const int64_t taken = count < length - start ? count : length - start;
    return PushText(state, text + start, static_cast<uint32_t>(taken));
}

// string.crc32 ( sString ): eight lower-case hexadecimal digits.
int CRC32Text(lua_State* state) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08x", CRC32::ComputeText(TextArgument(state, 1), 0));
    return PushText(state, digits, 8);
}

// string.md5 ( sString ), string.sha1 ( sString ), string.hmacsha1 ( sString, sKey ): lower-case hexadecimal.
int MD5(lua_State* state) { return PushString(state, Crypto::MD5Hex(String::Wrap(TextArgument(state, 1)))); }
int SHA1(lua_State* state) { return PushString(state, Crypto::SHA1Hex(String::Wrap(TextArgument(state, 1)))); }
int HMACSHA1(lua_State* state) {
    return PushString(state,
                      Crypto::HMACSHA1Hex(String::Wrap(TextArgument(state, 1)), String::Wrap(TextArgument(state, 2))));
}

// string.reverse ( sString ): the bytes from last to first, of any length.
int Reverse(lua_State* state) {
    const char* text = TextArgument(state, 1);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (size_t i = std::strlen(text); i > 0; --i) luaL_addchar(&buffer, text[i - 1]);
    luaL_pushresult(&buffer);
    return 1;
}

// string.compare ( sString, sOtherString ): strcmp's answer, by unsigned byte order.
int Compare(lua_State* state) { return PushNumber(state, std::strcmp(TextArgument(state, 1), TextArgument(state, 2))); }

// A copy of the text argument changed in place by one of String's conversions.
template <void (String::*Convert)()>
int PushConverted(lua_State* state) {
    String text(TextArgument(state, 1));
    (text.*Convert)();
    return PushString(state, text);
}

// string.encodeBase64 ( sString, bHexadecimal ): base64 of the bytes, or of the bytes that the hexadecimal
// text spells two characters each (each pair read as scanf's "%x" reads it; a pair it reads nothing from
// gives 0); "" for an odd or empty hexadecimal text.
int EncodeBase64(lua_State* state) {
    const char* text = TextArgument(state, 1);
    const uint32_t length = TextLength(text);
    if (!ReadScriptBoolean(state, 2)) {
        return PushString(state, Crypto::EncodeBase64(static_cast<int32_t>(length), text));
    }
    if (length == 0 || length % 2 != 0) return PushText(state, "", 0);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (uint32_t i = 0; i < length; i += 2) {
        const char pair[3] = {text[i], text[i + 1], '\0'};
        unsigned int byte = 0;
        if (std::sscanf(pair, "%x", &byte) != 1) byte = 0;
        luaL_addchar(&buffer, static_cast<char>(byte & 0xFFu));
    }
    luaL_pushresult(&buffer);
    size_t byteCount = 0;
    const char* bytes = lua_tolstring(state, -1, &byteCount);
    return PushString(state, Crypto::EncodeBase64(static_cast<int32_t>(byteCount), bytes));
}

// string.encodeUTF8 ( sString, sFormat ): each code point written in the pattern's notation becomes its UTF-8
// bytes; a pattern that is not one integer conversion amid literal text warns and copies the text.
int EncodeUTF8(lua_State* state) {
    return PushString(state, String::Wrap(TextArgument(state, 1)).Get().EncodeUTF8(TextArgument(state, 2)));
}

// --- The interpreter's own functions ---

// Their order in the table (entries 25 to 33) and in kInterpreterNames.
enum InterpreterFunction { kLen, kSub, kChar, kRep, kByte, kDump, kFind, kGFind, kGSub, kInterpreterFunctionCount };
const char* const kInterpreterNames[kInterpreterFunctionCount] = {"len",  "sub",  "char",  "rep", "byte",
                                                                    "dump", "find", "gfind", "gsub"};
// The string library's functions: the same in every state of the process, kept by the first state opened.
lua_CFunction g_interpreterFunctions[kInterpreterFunctionCount] = {};

// Calls the library's function as if it were installed itself: its arguments and errors are its own.
template <InterpreterFunction Which>
int CallInterpreterFunction(lua_State* state) {
    const lua_CFunction function = g_interpreterFunctions[Which];
    if (function == nullptr) return luaL_error(state, "string.%s is not available", kInterpreterNames[Which]);
    return function(state);
}

const ScriptAPIFunction kFunctions[] = {
    {"isEmpty", GuardedScriptFunction<IsEmpty>, "bEmpty", "sString", "", 0},
    {"getLength", GuardedScriptFunction<GetLength>, "nLength", "sString", "", 0},
    {"getByte", GuardedScriptFunction<GetByte>, "nByte", "sString, nIndex", "", 0},
    {"format", GuardedScriptFunction<StringFormat>, "sString", "sFormat, ...", "", 0},
    {"replace", GuardedScriptFunction<Replace>, "sString", "sString, sPattern0, sPattern1", "", 0},
    {"contains", GuardedScriptFunction<Contains>, "bYes", "sString, sPattern", "", 0},
    {"findFirst", GuardedScriptFunction<FindFirst>, "nIndex", "sString, sPattern, nStartIndex", "", 0},
    {"findFirstMatching", GuardedScriptFunction<FindFirstMatching>, "nIndex, nLength", "sString, sPattern, nStartIndex",
     "", 0},
    {"explode", GuardedScriptFunction<Explode>, "bOK", "sString, tResult, sDelimiter", "", 0},
    {"lower", GuardedScriptFunction<Lower>, "sString", "sString", "", 0},
    {"upper", GuardedScriptFunction<Upper>, "sString", "sString", "", 0},
    {"toNumber", GuardedScriptFunction<ToNumber>, "nNumber", "sString", "", 0},
    {"getSubString", GuardedScriptFunction<GetSubString>, "sString", "sString, nStart, nLength", "", 0},
    {"crc32", GuardedScriptFunction<CRC32Text>, "sString", "sString", "", 0},
    {"md5", GuardedScriptFunction<MD5>, "sString", "sString", "", 0},
    {"sha1", GuardedScriptFunction<SHA1>, "sString", "sString", "", 0},
    {"hmacsha1", GuardedScriptFunction<HMACSHA1>, "sString", "sString, sKey", "", 0},
    {"reverse", GuardedScriptFunction<Reverse>, "sString", "sString", "", 0},
    {"compare", GuardedScriptFunction<Compare>, "nResult", "sString, sOtherString", "", 0},
    {"encodeHTML", GuardedScriptFunction<PushConverted<&String::EncodeHTML>>, "sString", "sString", "", 0},
    {"decodeHTML", GuardedScriptFunction<PushConverted<&String::DecodeHTML>>, "sString", "sString", "", 0},
    {"encodeURL", GuardedScriptFunction<PushConverted<&String::EncodeURL>>, "sString", "sString", "", 0},
    {"decodeURL", GuardedScriptFunction<PushConverted<&String::DecodeURL>>, "sString", "sString", "", 0},
    {"encodeBase64", GuardedScriptFunction<EncodeBase64>, "sString", "sString, bHexadecimal", "", 0},
    {"encodeUTF8", GuardedScriptFunction<EncodeUTF8>, "sString", "sString, sFormat", "", 0},
    {"len", CallInterpreterFunction<kLen>, "", "", "", 1},
    {"sub", CallInterpreterFunction<kSub>, "", "", "", 1},
    {"char", CallInterpreterFunction<kChar>, "", "", "", 1},
    {"rep", CallInterpreterFunction<kRep>, "", "", "", 1},
    {"byte", CallInterpreterFunction<kByte>, "", "", "", 1},
    {"dump", CallInterpreterFunction<kDump>, "", "", "", 1},
    {"find", CallInterpreterFunction<kFind>, "", "", "", 1},
    {"gfind", CallInterpreterFunction<kGFind>, "", "", "", 1},
    {"gsub", CallInterpreterFunction<kGSub>, "", "", "", 1},
    kScriptAPIFunctionEnd,
};

}  // namespace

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

AIScriptAPI_String::AIScriptAPI_String() : StaticScriptAPIPackage("string", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_String& AIScriptAPI_String::GetInstance() {
    static AIScriptAPI_String instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
