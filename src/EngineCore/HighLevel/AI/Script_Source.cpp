// Text operations on Lua function sources: the compaction pass, function table and function names,
// parameters, locals, return counts and empty bodies, as free functions and as Script methods.
#include "EngineCore/HighLevel/AI/Script.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Names read from a source keep at most this many characters.
constexpr uint32_t kMaxNameLength = 63;

const char kFunctionMark[] = "function ";
constexpr uint32_t kFunctionMarkLength = sizeof(kFunctionMark) - 1;

bool IsIdentifierChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Characters between which a blank must stay a blank. '-' is one, so that "- -" never becomes "--".
bool IsWordChar(char c) { return IsIdentifierChar(c) || c == '-'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The level of a long bracket "[", "=" x level, "[" opening at i; -1 when none opens there.
int32_t OpeningLevel(const char* text, uint32_t length, uint32_t i) {
    if (i >= length || text[i] != '[') return -1;
    uint32_t j = i + 1;
    while (j < length && text[j] == '=') ++j;
    return j < length && text[j] == '[' ? static_cast<int32_t>(j - i - 1) : -1;
}

// Whether "]", "=" x level, "]" closes a long bracket at i.
bool ClosesAt(const char* text, uint32_t length, uint32_t i, uint32_t level) {
    if (text[i] != ']' || i + level + 1 >= length) return false;
    for (uint32_t k = 1; k <= level; ++k) {
        if (text[i + k] != '=') return false;
    }
    return text[i + level + 1] == ']';
}

// The compaction's output, which is never longer than its input: the storage is reserved once (a write
// past it, which the pass never makes, is dropped).
class CompactWriter {
public:
    explicit CompactWriter(uint32_t capacity) : m_isReady(m_buffer.Reserve(capacity > 0 ? capacity : 1)) {}
    bool IsReady() const { return m_isReady; }
    void Put(char c) {
        if (m_size >= m_buffer.GetCapacity()) return;
        m_buffer.GetData()[m_size++] = static_cast<uint8_t>(c);
        m_last = c;
    }
    void PutBracket(char edge, uint32_t level) {
        Put(edge);
        for (uint32_t k = 0; k < level; ++k) Put('=');
        Put(edge);
    }
    char GetLast() const { return m_last; }
    String ToString() const {
        String result;
        if (m_size > 0) result.AppendBytes(m_size, m_buffer.GetData());
        return result;
    }

private:
    Buffer m_buffer;
    bool m_isReady;
    uint32_t m_size = 0;
    char m_last = '\0';
};

// The "function " mark, the "." after it and the "(" after that; kNotFound where absent.
struct FunctionMarks {
    uint32_t function;
    uint32_t dot;
    uint32_t paren;
};

FunctionMarks FindFunctionMarks(const String& source) {
    FunctionMarks marks = {source.Find(kFunctionMark), String::kNotFound, String::kNotFound};
    if (marks.function == String::kNotFound) return marks;
    marks.dot = source.Find(".", marks.function + kFunctionMarkLength);
    if (marks.dot != String::kNotFound) marks.paren = source.Find("(", marks.dot + 1);
    return marks;
}

// The end of the function name that starts after the dot: the first blank or "(" after it.
uint32_t FunctionNameEnd(const String& source, const FunctionMarks& marks) {
    const uint32_t space = source.Find(" ", marks.dot + 1);
    return space != String::kNotFound && space < marks.paren ? space : marks.paren;
}

// Reads an identifier at i (advancing past all of it) and keeps its first kMaxNameLength characters.
String ReadName(const char* text, uint32_t length, uint32_t& i) {
    const uint32_t start = i;
    while (i < length && IsIdentifierChar(text[i])) ++i;
    const uint32_t kept = i - start < kMaxNameLength ? i - start : kMaxNameLength;
    String name;
    if (kept > 0) name.AppendBytes(kept, text + start);
    return name;
}

void AddUnique(ScriptNameArray& names, const String& name) {
    for (const String& present : names) {
        if (present.GetLength() == name.GetLength() &&
            std::memcmp(present.GetBuffer(), name.GetBuffer(), name.GetLength()) == 0) {
            return;
        }
    }
    names.Add(name);
}

// Whether a keyword found at i stands alone: after the start or a blank or ")", and before the end or a
// blank.
bool IsStatementKeyword(const char* text, uint32_t length, uint32_t i, uint32_t keywordLength) {
    const bool before = i == 0 || IsBlank(text[i - 1]) || text[i - 1] == ')';
    const uint32_t after = i + keywordLength;
    return before && (after == length || IsBlank(text[after]));
}

// Reads the comma-separated names declared after "local" or "for" at i into the list; the position after
// them. The name of a local function is read past its "function" keyword.
uint32_t ReadDeclaredNames(const char* text, uint32_t length, uint32_t i, ScriptNameArray& names) {
    auto skipSpaces = [&]() {
        while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    for (;;) {
        skipSpaces();
        String name = ReadName(text, length, i);
        if (name.EqualsText("function")) {
            skipSpaces();
            name = ReadName(text, length, i);
        }
        if (!name.IsEmpty()) AddUnique(names, name);
        skipSpaces();
        if (i >= length || text[i] != ',') return i;
        ++i;
    }
}

}  // namespace

String CompactLuaSource(const String& source, bool dropStringContents, bool joinLines) {
    const char* text = source.GetBuffer();
    const uint32_t length = source.GetLength();
    CompactWriter out(length);
    if (!out.IsReady()) return String();

    enum State { kCode, kLineComment, kLongComment, kQuoted, kLongString };
    State state = kCode;
    char quote = '\0';
    uint32_t level = 0;
    uint32_t i = 0;
    while (i < length) {
        const char c = text[i];
        const bool isLineEnd = c == '\n' || c == '\r';
        // A carriage return and a line feed together are one line end.
        const uint32_t lineEndLength = c == '\r' && i + 1 < length && text[i + 1] == '\n' ? 2 : 1;
        switch (state) {
            case kLineComment:
            case kLongComment:
                if (isLineEnd) {
                    if (!joinLines) out.Put('\n');
                    if (state == kLineComment) state = kCode;
                    i += lineEndLength;
                } else if (state == kLongComment && ClosesAt(text, length, i, level)) {
                    state = kCode;
                    i += level + 2;
                } else {
                    ++i;
                }
                break;
            case kQuoted:
                if (c == quote) {
                    out.Put(c);
                    state = kCode;
                    ++i;
                } else if (dropStringContents) {
                    // Line ends inside a string (escaped ones) still count for the line numbers.
                    if (isLineEnd && !joinLines) out.Put('\n');
                    i += isLineEnd ? lineEndLength : (c == '\\' && i + 1 < length ? 2 : 1);
                } else {
                    // An escape takes the next character with it, an escaped quote or backslash included.
                    out.Put(c);
                    if (c == '\\' && i + 1 < length) out.Put(text[++i]);
                    ++i;
                }
                break;
            case kLongString:
                if (ClosesAt(text, length, i, level)) {
                    out.PutBracket(']', level);
                    state = kCode;
                    i += level + 2;
                } else if (!dropStringContents) {
                    out.Put(c);
                    ++i;
                } else {
                    if (isLineEnd && !joinLines) out.Put('\n');
                    i += isLineEnd ? lineEndLength : 1;
                }
                break;
            case kCode: {
                if (c == '"' || c == '\'') {
                    out.Put(c);
                    quote = c;
                    state = kQuoted;
                    ++i;
                    break;
                }
                if (c == '-' && i + 1 < length && text[i + 1] == '-') {
                    const int32_t opening = OpeningLevel(text, length, i + 2);
                    if (opening >= 0) {
                        level = static_cast<uint32_t>(opening);
                        state = kLongComment;
                        i += 2 + level + 2;
                    } else {
                        state = kLineComment;
                        i += 2;
                    }
                    break;
                }
                const int32_t opening = OpeningLevel(text, length, i);
                if (opening >= 0) {
                    level = static_cast<uint32_t>(opening);
                    out.PutBracket('[', level);
                    state = kLongString;
                    i += level + 2;
                    break;
                }
                const bool isBlank = c == ' ' || c == '\t' || (c == '\r' && lineEndLength == 2) || (joinLines && isLineEnd);
                if (isBlank) {
                    const char next = i + 1 < length ? text[i + 1] : '\0';
                    if (IsWordChar(out.GetLast()) && IsWordChar(next)) out.Put(' ');
                } else {
                    out.Put(c);
                }
                ++i;
                break;
            }
        }
    }
    return out.ToString();
}

bool GetLuaFunctionTableName(const String& source, String& name) {
    name.Empty();
    const FunctionMarks marks = FindFunctionMarks(source);
    if (marks.dot == String::kNotFound) return false;
    const uint32_t start = marks.function + kFunctionMarkLength;
    name = source.Mid(start, marks.dot - start);
    return !name.IsEmpty();
}

bool GetLuaFunctionName(const String& source, String& name) {
    name.Empty();
    const FunctionMarks marks = FindFunctionMarks(source);
    if (marks.paren == String::kNotFound) return false;
    const uint32_t end = FunctionNameEnd(source, marks);
    name = source.Mid(marks.dot + 1, end - marks.dot - 1);
    return !name.IsEmpty();
}

bool GetLuaFunctionParameterNames(const String& source, ScriptNameArray& names) {
    names.RemoveAll();
    const uint32_t function = source.Find(kFunctionMark);
    const uint32_t paren = function != String::kNotFound ? source.Find("(", function + kFunctionMarkLength) : String::kNotFound;
    if (paren == String::kNotFound) return false;
    const char* text = source.GetBuffer();
    const uint32_t length = source.GetLength();
    uint32_t i = paren;
    while (i < length && text[i] != ')') {
        const char c = text[i];
        if (IsBlank(c) || c == '(' || c == ',') {
            ++i;
        } else if (IsIdentifierChar(c)) {
            names.Add(ReadName(text, length, i));
        } else {
            ++i;
        }
    }
    return names.GetCount() > 0;
}

bool GetLuaLocalNames(const String& source, ScriptNameArray& names) {
    names.RemoveAll();
    const char* text = source.GetBuffer();
    const uint32_t length = source.GetLength();
    static const char* const kKeywords[] = {"local", "for"};
    for (const char* keyword : kKeywords) {
        const uint32_t keywordLength = static_cast<uint32_t>(std::strlen(keyword));
        uint32_t at = source.Find(keyword);
        while (at != String::kNotFound) {
            uint32_t next = at + keywordLength;
            if (IsStatementKeyword(text, length, at, keywordLength)) next = ReadDeclaredNames(text, length, next, names);
            at = next < length ? source.Find(keyword, next) : String::kNotFound;
        }
    }
    return names.GetCount() > 0;
}

bool GetLuaReturnValueCount(const String& source, int32_t& count) {
    count = 0;
    const String compact = CompactLuaSource(source, true, false);
    const char* text = compact.GetBuffer();
    const uint32_t length = compact.GetLength();
    uint32_t at = compact.Find("return");
    while (at != String::kNotFound) {
        const uint32_t after = at + 6;
        // A return statement stands after the start or a character that cannot continue a name, and is
        // followed by values unless a line end, ";" or the end of the text comes first.
        const bool standsAlone = (at == 0 || !IsIdentifierChar(text[at - 1])) && (after == length || !IsIdentifierChar(text[after]));
        if (standsAlone && after < length && text[after] != '\n' && text[after] != '\r' && text[after] != ';') {
            int32_t values = 0;
            uint32_t depth = 0;
            bool hasValue = false;
            for (uint32_t k = after; k < length; ++k) {
                const char c = text[k];
                if (c == '\n' || c == '\r' || c == ';') break;
                // The block's "end" closes the statement.
                if (c == 'e' && k + 3 <= length && std::memcmp(text + k, "end", 3) == 0 && !IsIdentifierChar(text[k - 1]) &&
                    (k + 3 == length || !IsIdentifierChar(text[k + 3]))) {
                    break;
                }
                if (c == '(' || c == '{' || c == '[') ++depth;
                if ((c == ')' || c == '}' || c == ']') && depth > 0) --depth;
                if (c == ',' && depth == 0) ++values;
                if (c != ' ' && c != '\t') hasValue = true;
            }
            values += hasValue ? 1 : 0;
            if (values > count) count = values;
        }
        at = compact.Find("return", after);
    }
    return count != 0;
}

bool IsLuaFunctionBodyEmpty(const String& source, bool& isEmpty) {
    isEmpty = false;
    const String compact = CompactLuaSource(source, true, true);
    const uint32_t close = compact.Find(")");
    const uint32_t end = compact.FindLast("end");
    if (close == String::kNotFound || end == String::kNotFound || close > end) return false;
    const char* text = compact.GetBuffer();
    for (uint32_t k = close + 1; k < end; ++k) {
        if (!IsBlank(text[k])) return true;
    }
    isEmpty = true;
    return true;
}

// --- The same operations on a script's source text ---

bool Script::GetTableName(String& name) const { return GetLuaFunctionTableName(m_sourceText, name); }

bool Script::SetTableName(const String& name) {
    const FunctionMarks marks = FindFunctionMarks(m_sourceText);
    if (marks.dot == String::kNotFound) return false;
    const uint32_t start = marks.function + kFunctionMarkLength;
    if (marks.dot == start) return false;
    SetSourceText(m_sourceText.Left(start) + name + m_sourceText.Mid(marks.dot, String::kEnd));
    return true;
}

bool Script::GetFunctionName(String& name) const { return GetLuaFunctionName(m_sourceText, name); }

bool Script::SetFunctionName(const String& name) {
    const FunctionMarks marks = FindFunctionMarks(m_sourceText);
    if (marks.paren == String::kNotFound) return false;
    const uint32_t end = FunctionNameEnd(m_sourceText, marks);
    SetSourceText(m_sourceText.Left(marks.dot + 1) + name + m_sourceText.Mid(end, String::kEnd));
    return true;
}

bool Script::GetParameterNames(ScriptNameArray& names) const { return GetLuaFunctionParameterNames(m_sourceText, names); }
bool Script::GetLocalNames(ScriptNameArray& names) const { return GetLuaLocalNames(m_sourceText, names); }
bool Script::GetReturnValueCount(int32_t& count) const { return GetLuaReturnValueCount(m_sourceText, count); }
bool Script::IsFunctionBodyEmpty(bool& isEmpty) const { return IsLuaFunctionBodyEmpty(m_sourceText, isEmpty); }

}  // namespace EngineCore
}  // namespace Nalvora
