// Key=value settings files: parsing, look-ups, changes and the line-preserving write-back.
#include "EngineCore/LowLevel/Core/System/SettingsFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "EngineCore/LowLevel/Core/System/CoreHost.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Byte ranges of a definition inside its line.
struct Definition {
    // Offsets count from the line's first byte and the ends are exclusive: "a = 5" gives key 0 to
    // 1 and value 4 to 5.
    uint32_t keyStart;
    uint32_t keyEnd;
    uint32_t valueStart;
    uint32_t valueEnd;
};

bool IsTrimmed(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }

// The end moves first, so a range of blanks collapses onto its original start. For "k=  " the
// empty value sits at 2, right after the '=', and Save inserts a new value there, before the
// blanks.
void Trim(const uint8_t* bytes, uint32_t& start, uint32_t& end) {
    while (end > start && IsTrimmed(bytes[end - 1])) --end;
    while (start < end && IsTrimmed(bytes[start])) ++start;
}

// False for a section header and for a line without '='. The value ends at the line's end or at a zero
// byte.
bool ParseDefinition(const uint8_t* line, uint32_t length, Definition& out) {
    // Only the very first byte marks a header; a '[' after a blank does not.
    if (length == 0 || line[0] == '[') return false;
    uint32_t equals = 0;
    while (equals < length && line[equals] != '=') ++equals;
    if (equals == length) return false;
    out.keyStart = 0;
    out.keyEnd = equals;
    Trim(line, out.keyStart, out.keyEnd);
    out.valueStart = equals + 1;
    out.valueEnd = out.valueStart;
    while (out.valueEnd < length && line[out.valueEnd] != '\0') ++out.valueEnd;
    Trim(line, out.valueStart, out.valueEnd);
    return true;
}

String TextOf(const uint8_t* line, uint32_t start, uint32_t end) {
    String text;
    if (end > start) text.AppendBytes(end - start, line + start);
    return text;
}

// Compares bytes, length first, so that Save can tell an untouched value from a changed one.
bool ValueEquals(const String& value, const uint8_t* line, const Definition& definition) {
    const uint32_t length = definition.valueEnd - definition.valueStart;
    if (value.GetLength() != length) return false;
    const char* text = value.GetBuffer();
    for (uint32_t i = 0; i < length; ++i) {
        if (static_cast<uint8_t>(text[i]) != line[definition.valueStart + i]) return false;
    }
    return true;
}

}  // namespace

SettingsFile::SettingsFile() : m_endsWithLineFeed(true), m_loaded(false) {}

SettingsFile::~SettingsFile() { Close(); }

bool SettingsFile::Open(const String& path) {
    Close();
    // Stored before the file is looked for, so the path is set even when Open fails.
    m_path = path;
    if (!FileUtils::FileExists(m_path)) {
        // The two texts are joined as they stand; no separator is put between them.
        m_path = CoreHost::Get().GetHomePath() + path;
        if (!FileUtils::FileExists(m_path)) return false;
    }
    if (!Load(m_path)) {
        Close();
        return false;
    }
    m_loaded = true;
    return true;
}

bool SettingsFile::Load(const String& path) {
    FILE* file = OpenFileForReading(path.GetBuffer());
    if (file == nullptr) return false;
    // An empty file loads with no bytes; one that cannot be read fails.
    const bool readable = m_contents.LoadFromStream(file, 0, 0);
    std::fclose(file);
    if (!readable) return false;

    const uint8_t* bytes = m_contents.GetData();
    const uint32_t size = m_contents.GetSize();
    uint32_t lineStart = 0;
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') continue;
        AddLine(lineStart, i - lineStart);
        lineStart = i + 1;
    }
    // True when the last byte is a line feed or the file is empty. "a=1" leaves lineStart at 0
    // against a size of 3, so its tail still has to be added.
    m_endsWithLineFeed = lineStart == size;
    // A last line without a line feed is a line like the others.
    if (!m_endsWithLineFeed) AddLine(lineStart, size - lineStart);
    return true;
}

void SettingsFile::AddLine(uint32_t offset, uint32_t length) {
    // The record holds an offset into m_contents, so those bytes must stay unchanged for as long
    // as m_lines is in use.
    Line line = {offset, length, false};
    const uint8_t* bytes = m_contents.GetData() + offset;
    Definition definition;
    if (ParseDefinition(bytes, length, definition)) {
        // A key that is already in the table leaves definesKey false, and Save then copies the
        // duplicate line as it was.
        line.definesKey = m_entries.Add(TextOf(bytes, definition.keyStart, definition.keyEnd),
                                        TextOf(bytes, definition.valueStart, definition.valueEnd));
    }
    m_lines.Add(line);
}

bool SettingsFile::Save() {
    if (!m_loaded) return false;
    Buffer output;
    // The whole text is built in memory before the file is touched, so a failed append returns
    // with the old file intact.
    if (!output.Reserve(m_contents.GetSize())) return false;
    const uint8_t* bytes = m_contents.GetData();
    for (uint32_t i = 0; i < m_lines.GetCount(); ++i) {
        const Line& line = m_lines[i];
        const uint8_t* text = bytes + line.offset;
        Definition definition;
        uint32_t index;
        bool written = false;
        // The line is parsed again because its record keeps no key or value positions.
        if (line.definesKey && ParseDefinition(text, line.length, definition) &&
            m_entries.Find(TextOf(text, definition.keyStart, definition.keyEnd), index)) {
            const String& value = m_entries.GetValueAt(index);
            // With "a = 5 " and the new value 12, this appends the 4 bytes "a = ", then "12", then
            // the 6 - 5 = 1 trailing blank.
            if (!ValueEquals(value, text, definition)) {
                // The changed value takes the place of the old one; the blanks around it stay.
                written = output.AddData(definition.valueStart, text) &&
                          output.AddData(value.GetLength(), value.GetBuffer()) &&
                          output.AddData(line.length - definition.valueEnd, text + definition.valueEnd);
                // Part of the line may already be in the output, so falling through to the plain
                // copy below would duplicate it.
                if (!written) return false;
            }
        }
        if (!written && !output.AddData(line.length, text)) return false;
        const bool lastLine = i + 1 == m_lines.GetCount();
        // Line records exclude their line feed, so it is put back here, except after a last line
        // that had none.
        if ((!lastLine || m_endsWithLineFeed) && !output.AddData(1, "\n")) return false;
    }
    return output.SaveToFile(m_path.GetBuffer());
}

void SettingsFile::Close() {
    m_entries.Clear();
    m_lines.Clear();
    m_contents.Clear(true);
    m_endsWithLineFeed = true;
    m_loaded = false;
}

bool SettingsFile::GetValue(const String& key, String& out) const {
    uint32_t index;
    if (!m_entries.Find(key, index)) return false;
    out = m_entries.GetValueAt(index);
    return true;
}

bool SettingsFile::GetIntValue(const String& key, int32_t& out) const {
    uint32_t index;
    if (!m_entries.Find(key, index)) return false;
    const long value = std::strtol(m_entries.GetValueAt(index).GetBuffer(), nullptr, 10);
    // strtol itself saturates to the range of long, so "99999999999" ends as 2147483647 whether
    // long has 32 or 64 bits.
    out = value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
    return true;
}

bool SettingsFile::SetValue(const String& key, const String& value) {
    uint32_t index;
    if (!m_entries.Find(key, index)) return false;
    // Only the table changes. m_contents keeps the bytes as loaded, even after a Save, so each
    // Save compares against the loaded text, and setting the old value back restores the original
    // line.
    m_entries.GetValueAt(index) = value;
    return true;
}

void SettingsFile::SetIntValue(const String& key, int32_t value) {
    // Base 10 needs at most 12 bytes: the 11 characters of "-2147483648" and the terminating zero.
    char text[33];
    SetValue(key, String(IntToText(value, text, 10)));
}

}  // namespace EngineCore
}  // namespace Nalvora
