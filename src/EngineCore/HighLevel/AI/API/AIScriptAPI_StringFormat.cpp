// string.format: the package's own printf-style formatter, one body for scripts and plug-ins, which reads any
// format text it is handed, warns about what it cannot convert, and never raises a script error nor writes past
// a buffer: only complete directives of the conversions "eEfgGdicouxXs" with at most two width and two
// precision digits reach the C library.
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
namespace StringPackage {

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

// The "C" locale on this thread while it lives, taken at the first conversion that needs it.
class CLocaleScope {
public:
    CLocaleScope() = default;
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
    ~CLocaleScope() {
        if (m_previous != static_cast<locale_t>(0)) uselocale(m_previous);
    }
    void Enter() {
        if (m_isEntered) return;
        m_isEntered = true;
        const locale_t locale = CLocale();
        if (locale != static_cast<locale_t>(0)) m_previous = uselocale(locale);
    }

private:
    bool m_isEntered = false;
    locale_t m_previous = static_cast<locale_t>(0);
};

// snprintf of one value; the text written (cut to the buffer).
template <typename Value>
size_t FormatValue(char (&output)[kConversionSize], const char* directive, Value value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::snprintf(output, sizeof(output), directive, value);
#pragma GCC diagnostic pop
    if (written <= 0) return 0;
    // The text up to its first zero: "%c" of 0 writes one.
    return std::strlen(output);
}

// A format warning, within the frame's budget of script log lines.
template <class Call>
void Warn(const Call& call, const char* text) {
    AIEngine* engine = call.GetEngine();
    if (engine != nullptr && !engine->AdmitScriptLogLine()) return;
    Log::Warning(kLogCategoryScripting, text);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to two digits into the number; a third one warns and stays to be read as the conversion character.
template <class Call>
const char* ReadTwoDigits(const Call& call, const char* p, int& number) {
    number = 0;
    for (int i = 0; i < 2 && IsDigit(*p); ++i) number = number * 10 + (*p++ - '0');
    if (IsDigit(*p)) Warn(call, "invalid format (width or precision too long)");
    return p;
}

// What a directive asks of its conversion, besides the text that snprintf reads.
struct Directive {
    bool isLeft = false;       // '-'
    bool hasSign = false;      // '+'
    bool hasBlank = false;     // ' '
    bool isAlternate = false;  // '#'
    bool hasZeros = false;     // '0'
    int width = 0;
    int precision = -1;        // none
};

// The output of an integer conversion (d, i, o, u, x, X) of the magnitude and sign, by the C library's rules, in
// this formatter's own code: it is the common case, and the library's call costs more than the digits.
size_t FormatInteger(char (&output)[kConversionSize], const Directive& directive, char conversion,
                     uint32_t magnitude, bool isNegative) {
    const uint32_t base = conversion == 'o' ? 8u : conversion == 'x' || conversion == 'X' ? 16u : 10u;
    const char* alphabet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[12];
    int count = 0;
    for (uint32_t value = magnitude; value != 0; value /= base) digits[count++] = alphabet[value % base];
    const int precision = directive.precision < 0 ? 1 : directive.precision;
    int zeros = precision > count ? precision - count : 0;
    // An alternate octal begins with a 0.
    if (conversion == 'o' && directive.isAlternate && zeros == 0 && (count == 0 || digits[count - 1] != '0')) {
        zeros = 1;
    }
    char prefix[2] = {0, 0};
    int prefixLength = 0;
    if (conversion == 'd' || conversion == 'i') {
        if (isNegative) {
            prefix[prefixLength++] = '-';
        } else if (directive.hasSign) {
            prefix[prefixLength++] = '+';
        } else if (directive.hasBlank) {
            prefix[prefixLength++] = ' ';
        }
    } else if (base == 16 && directive.isAlternate && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }
    const int length = prefixLength + zeros + count;
    int padding = directive.width > length ? directive.width - length : 0;
    if (directive.hasZeros && !directive.isLeft && directive.precision < 0) {
        zeros += padding;
        padding = 0;
    }
    char* p = output;
    if (!directive.isLeft) p = static_cast<char*>(std::memset(p, ' ', static_cast<size_t>(padding))) + padding;
    for (int i = 0; i < prefixLength; ++i) *p++ = prefix[i];
    p = static_cast<char*>(std::memset(p, '0', static_cast<size_t>(zeros))) + zeros;
    while (count > 0) *p++ = digits[--count];
    if (directive.isLeft) p = static_cast<char*>(std::memset(p, ' ', static_cast<size_t>(padding))) + padding;
    return static_cast<size_t>(p - output);
}

// The number a numeric conversion takes: the value's as a number argument reads it; 0 past the last value
// (position 0).
template <class Call>
float NumberValue(const Call& call, int position) {
    return position > 0 ? call.Number(position) : 0.0f;
}

// The text "%s" takes: a string's text up to its first zero, a number's "%g" text (written into the caller's
// bytes); null for anything else and past the last value (position 0).
template <class Call>
const char* StringValue(const Call& call, int position, char (&number)[kNumberTextSize]) {
    if (position <= 0) return nullptr;
    switch (call.Type(position)) {
        case kScriptArgumentString: {
            size_t length = 0;
            return call.TextBytes(position, length);
        }
        case kScriptArgumentNumber:
            FormatNumberText(number, call.Number(position));
            return number;
        default:
            return nullptr;
    }
}

// Appends one conversion of the value at the position (0 past the last value, which reads as nil).
template <class Call, class Result>
void AppendConversion(const Call& call, Result& result, CLocaleScope& locale, const char* text,
                      const Directive& directive, char conversion, int position) {
    char output[kConversionSize];
    size_t length = 0;
    switch (conversion) {
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            locale.Enter();
            length = FormatValue(output, text, static_cast<double>(NumberValue(call, position)));
            break;
        case 'c':
            length = FormatValue(output, text, TruncateToInt32(NumberValue(call, position)));
            break;
        case 'd':
        case 'i': {
            const int32_t value = TruncateToInt32(NumberValue(call, position));
            const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            length = FormatInteger(output, directive, conversion, magnitude, value < 0);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            length = FormatInteger(output, directive, conversion, TruncateToLow32(NumberValue(call, position)), false);
            break;
        case 's': {
            char number[kNumberTextSize];
            const char* value = StringValue(call, position, number);
            if (value == nullptr) return;
            size_t valueLength = std::strlen(value);
            if (valueLength >= kWholeStringLength && directive.precision < 0) {
                result.Append(value, valueLength);
                return;
            }
            // The C library's rules: the precision cuts the text, the width pads it with blanks (never zeros).
            if (directive.precision >= 0 && valueLength > static_cast<size_t>(directive.precision)) {
                valueLength = static_cast<size_t>(directive.precision);
            }
            const size_t width = static_cast<size_t>(directive.width);
            const size_t padding = width > valueLength ? width - valueLength : 0;
            if (!directive.isLeft) std::memset(output, ' ', padding);
            std::memcpy(output + (directive.isLeft ? 0 : padding), value, valueLength);
            if (directive.isLeft) std::memset(output + valueLength, ' ', padding);
            length = valueLength + padding;
            break;
        }
        default:
            return;
    }
    result.Append(output, length);
}

bool IsConversion(char c) { return c != '\0' && std::strchr("eEfgGdicouxXs", c) != nullptr; }

}  // namespace

size_t FormatNumberText(char (&text)[kNumberTextSize], float number) {
    CLocaleScope locale;
    locale.Enter();
    const int written = std::snprintf(text, sizeof(text), "%g", static_cast<double>(number));
    return written > 0 ? std::strlen(text) : 0;
}

template <class Call>
int Format(Call& call) {
    // The format is read before the result takes the free bytes of a plug-in's string pool, and the count of
    // values before a script's result puts its pieces on the stack above them.
    const char* format = call.FormattedText(1);
    const int last = static_cast<int>(call.GetArgumentCount());
    typename Call::TextResult result(call);
    CLocaleScope locale;
    int value = 2;
    for (const char* p = format != nullptr ? format : ""; *p != '\0';) {
        if (*p != '%') {
            // The run of plain bytes up to the next '%' in one piece.
            const char* end = std::strchr(p, '%');
            const size_t count = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
            result.Append(p, count);
            p += count;
            continue;
        }
        if (p[1] == '%') {
            result.Append('%');
            p += 2;
            continue;
        }
        const char* start = p++;
        Directive directive;
        for (;; ++p) {
            if (*p == '-') {
                directive.isLeft = true;
            } else if (*p == '+') {
                directive.hasSign = true;
            } else if (*p == ' ') {
                directive.hasBlank = true;
            } else if (*p == '#') {
                directive.isAlternate = true;
            } else if (*p == '0') {
                directive.hasZeros = true;
            } else {
                break;
            }
        }
        p = ReadTwoDigits(call, p, directive.width);
        if (*p == '.') p = ReadTwoDigits(call, p + 1, directive.precision);
        const char conversion = *p;
        const int position = value <= last ? value : 0;
        ++value;
        if (!IsConversion(conversion)) {
            Warn(call, "invalid option to `format'");
        } else if (static_cast<size_t>(p - start - 1) > kMaxDirectiveLength) {
            Warn(call, "invalid format (too long)");
        } else {
            char text[kMaxDirectiveLength + 3];
            const size_t length = static_cast<size_t>(p - start + 1);
            std::memcpy(text, start, length);
            text[length] = '\0';
            AppendConversion(call, result, locale, text, directive, conversion, position);
        }
        if (conversion != '\0') ++p;
    }
    return result.Return();
}

template int Format(ScriptCall& call);
template int Format(NativeCall& call);

}  // namespace StringPackage
}  // namespace EngineCore
}  // namespace Nalvora
