// Editor of existing key=value settings files: loads the lines into a sorted table, reads values, changes
// the values of keys the file already holds (it never adds one) and writes the file back.
//
// File form: lines end with a line feed (a carriage return is an ordinary byte); a line starting with '['
// is a section header; a line without '=' is ignored; otherwise the key is the text before the first '='
// and the value the text after it, both trimmed of blanks, tabs and line feeds. The first definition of a
// key wins. Saving rewrites the file as it was read, line for line (headers, blank lines, comments, later
// duplicates and a last line without a line feed included), with only the changed values replaced.
//
// Memory contract: the file's bytes stay in a Buffer (kMemoryTagBuffers) with one record per line, and the
// entries in a StringHashTable (tag 0), from Open until Close or destruction. One thread at a time.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class SettingsFile {
public:
    SettingsFile();
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // --- Files ---
    // Loads the file at the path or, when there is none, the one under the host's home path (which then
    // becomes the stored path). False, not loaded, when neither exists or the file cannot be read (so that
    // a later Save cannot replace it with an empty table). An empty file loads with no entries.
    bool Open(const String& path);
    // Writes the file back to the stored path; false at once when not loaded, else the write's result.
    bool Save();
    // Forgets the entries and the lines when loaded; the path stays.
    void Close();
    bool IsLoaded() const { return m_loaded; }
    const String& GetPath() const { return m_path; }

    // --- Entries, in table order (keys by length, then bytes; indexes below GetEntryCount) ---
    uint32_t GetEntryCount() const { return m_entries.GetCount(); }
    String GetKeyAt(uint32_t index) const { return m_entries.GetKeyAt(index); }
    String GetValueAt(uint32_t index) const { return m_entries.GetValueAt(index); }
    // True and out set when the key is present (case-sensitive); false and out unchanged otherwise.
    bool GetValue(const String& key, String& out) const;
    // The value read as strtol reads base 10 (blanks and a sign first, stopping at another byte, 0 without
    // digits), saturated to the 32-bit range.
    bool GetIntValue(const String& key, int32_t& out) const;
    // Replaces the value of a present key; false, adding nothing, when the key is absent.
    bool SetValue(const String& key, const String& value);
    // The same with the decimal text of the value.
    void SetIntValue(const String& key, int32_t value);

private:
    // Where one line lies in the file's bytes, and whether it holds the winning definition of its key.
    struct Line {
        uint32_t offset;
        uint32_t length;
        bool definesKey;
    };

    bool Load(const String& path);
    void AddLine(uint32_t offset, uint32_t length);

    String m_path;
    StringHashTable<String> m_entries;
    Buffer m_contents;
    Array<Line> m_lines;
    bool m_endsWithLineFeed;
    bool m_loaded;
};

}  // namespace EngineCore
}  // namespace Nalvora
