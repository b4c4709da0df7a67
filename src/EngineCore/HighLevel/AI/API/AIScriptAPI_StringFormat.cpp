// string.format: the package's own printf-style formatter, which reads any format text a script hands it, warns
// about what it cannot convert, and never raises a script error.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_StringFunctions.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A conversion's output: widths and precisions have at most two digits, so every conversion fits.
constexpr size_t kConversionSize = 512;
// The longest directive between "%" and the conversion character.
constexpr size_t kMaxDirectiveLength = 18;
// A string this long or longer, in a conversion without a precision, is appended whole.
constexpr size_t kWholeStringLength = 100;

// The "C" locale, so that numbers print with a '.' whatever the process locale (glibc's "C" object is static:
// asking for it allocates nothing).
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// snprintf of one value under the "C" locale; the text written (cut to the buffer).
template <typename Value>
size_t FormatValue(char (&output)[kConversionSize], const char* directive, Value value) {
    const locale_t locale = CLocale();
    const locale_t previous = locale != static_cast<locale_t>(0) ? uselocale(locale) : static_cast<locale_t>(0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::snprintf(output, sizeof(output), directive, value);
#pragma GCC diagnostic pop
    if (previous != static_cast<locale_t>(0)) uselocale(previous);
    if (written <= 0) return 0;
    // The text up to its first zero: "%c" of 0 writes one.
    return std::strlen(output);
}

// A format warning, within the frame's budget of script log lines.
void Warn(lua_State* state, const char* text) {
    AIEngine* engine = AIEngine::FromLuaState(state);
    if (engine != nullptr && !engine->AdmitScriptLogLine()) return;
    Log::Warning(kLogCategoryScripting, text);
}

// A number truncated toward zero to 32 bits; -2147483648 outside that range and for NaN.
int32_t TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The low 32 bits of the number truncated toward zero to 64 bits; 0 (the low bits of the smallest 64-bit
// value) outside that range and for NaN.
uint32_t TruncateToLow32(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

// A number value as the engine reads it (a 32-bit float; 0 for what is no number, and for no value).
float NumberValue(lua_State* state, int index) { return index > 0 ? ReadScriptNumber(state, index) : 0.0f; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to two digits; a third one warns and stays to be read as the conversion character.
const char* SkipTwoDigits(lua_State* state, const char* p) {
    for (int i = 0; i < 2 && IsDigit(*p); ++i) ++p;
    if (IsDigit(*p)) Warn(state, "invalid format (width or precision too long)");
    return p;
}

// A string value as format reads it: a string up to its first zero, a number as "%g" of the engine's float;
// null for anything else.
const char* StringValue(lua_State* state, int index, char (&number)[kConversionSize]) {
    switch (lua_type(state, index)) {
        case LUA_TSTRING:
            return lua_tostring(state, index);
        case LUA_TNUMBER:
            FormatValue(number, "%g", static_cast<double>(ReadScriptNumber(state, index)));
            return number;
        default:
            return nullptr;
    }
}

// Appends one conversion of the value at the index (0 for no value: the values have run out).
void AppendConversion(lua_State* state, luaL_Buffer& buffer, const char* directive, char conversion,
                      bool hasPrecision, int index) {
    char output[kConversionSize];
    size_t length = 0;
    switch (conversion) {
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            length = FormatValue(output, directive, static_cast<double>(NumberValue(state, index)));
            break;
        case 'd':
        case 'i':
        case 'c':
            length = FormatValue(output, directive, TruncateToInt32(NumberValue(state, index)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            length = FormatValue(output, directive, TruncateToLow32(NumberValue(state, index)));
            break;
        case 's': {
            char number[kConversionSize];
            const char* text = index > 0 ? StringValue(state, index, number) : nullptr;
            if (text == nullptr) return;
            const size_t textLength = std::strlen(text);
            if (textLength >= kWholeStringLength && !hasPrecision) {
                luaL_addlstring(&buffer, text, textLength);
                return;
            }
            length = FormatValue(output, directive, text);
            break;
        }
        default:
            return;
    }
    luaL_addlstring(&buffer, output, length);
}

bool IsConversion(char c) { return c != '\0' && std::strchr("eEfgGdicouxXs", c) != nullptr; }

}  // namespace

int StringFormat(lua_State* state) {
    const char* format = ReadScriptString(state, 1);
    // Values are read by position while the buffer holds its pieces above them on the stack.
    const int top = lua_gettop(state);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    int value = 2;
    for (const char* p = format != nullptr ? format : ""; *p != '\0';) {
        if (*p != '%') {
            luaL_addchar(&buffer, *p++);
            continue;
        }
        if (p[1] == '%') {
            luaL_addchar(&buffer, '%');
            p += 2;
            continue;
        }
        const char* start = p++;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
        p = SkipTwoDigits(state, p);
        bool hasPrecision = false;
        if (*p == '.') {
            hasPrecision = true;
            p = SkipTwoDigits(state, p + 1);
        }
        const char conversion = *p;
        const int index = value++;
        if (!IsConversion(conversion)) {
            Warn(state, "invalid option to `format'");
        } else if (static_cast<size_t>(p - start - 1) > kMaxDirectiveLength) {
            Warn(state, "invalid format (too long)");
        } else {
            char directive[kMaxDirectiveLength + 3];
            const size_t length = static_cast<size_t>(p - start + 1);
            std::memcpy(directive, start, length);
            directive[length] = '\0';
            AppendConversion(state, buffer, directive, conversion, hasPrecision, index <= top ? index : 0);
        }
        if (conversion != '\0') ++p;
    }
    luaL_pushresult(&buffer);
    return 1;
}

}  // namespace EngineCore
}  // namespace Nalvora
