// The client's key=value configuration file (Q3VClient.cfg), read whole on construction and rewritten whole
// by Save; the per-user folders the client keeps its files in; and the 17-character key of a text.
//
// File form, as read: lines end with '\n'; a line starting with '[' and a line without '=' are skipped; the
// key is the text before the first '=', the value all the text after it, both trimmed of blanks, tabs, '\r'
// and '\n'. A blank line is merged into the next line as a leading newline (so a '[' line right after a
// blank line is read like any other line). A last line without '\n' is read too, so that a rewrite keeps
// it. As written: one "key=value\n" line per entry, in entry order; sections and comments are not kept.
//
// Memory contract: the object is a short-lived local of one operation. The table is fixed at kMaxEntries
// pairs of Strings (no growth); the file's bytes stay in a Buffer only during the constructor and Save.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::String;

class ClientConfigFile {
public:
    // Entries the table holds; further entry lines of a file are ignored, further new keys refused.
    static constexpr uint32_t kMaxEntries = 64;

    struct Entry {
        String key;
        String value;
    };

    // An empty path stands for GetDefaultConfigFilePath. With load set and a path, the file is read now; a
    // missing or unreadable file gives no entries.
    ClientConfigFile(bool load, const String& path);
    ~ClientConfigFile();
    ClientConfigFile(const ClientConfigFile&) = delete;
    ClientConfigFile& operator=(const ClientConfigFile&) = delete;

    // --- Lookups (first entry whose key equals, case-sensitive) ---
    // False, out unchanged, when the key is absent or its value is not wholly a signed 32-bit decimal number (an
    // optional sign, then digits and nothing else: "", "abc", "12abc", "0x10" and "99999999999" are refused).
    bool GetInt(const String& key, int32_t& out) const;
    bool GetString(const String& key, String& out) const;

    // --- Changes ---
    // Replaces the first matching entry's value, or appends a new entry; false, nothing changed, when the key
    // is new and the table is full.
    bool SetString(const String& key, const String& value);
    // The same with the value written "%i".
    bool SetInt(const String& key, int32_t value);

    // Writes every entry to the path, creating its missing folders, through File's save: the file is replaced
    // whole, so that a failed write leaves it as it was; a link stays a link (the file it leads to is written),
    // and the file keeps its mode. False for an empty path or when the file could not be written; the first
    // failure of a run is told (a notice: "Cannot write the settings file PATH (REASON): the settings are not
    // kept").
    bool Save();

    // --- Access ---
    const String& GetPath() const { return m_path; }
    uint32_t GetCount() const { return m_count; }
    // Indexes below GetCount.
    const Entry& GetEntryAt(uint32_t index) const { return m_entries[index]; }

private:
    void Parse(const char* bytes, uint32_t size);
    // A collected line; leadingNewline when a blank line was merged in front of it.
    void ProcessLine(const char* line, uint32_t length, bool leadingNewline);
    // Index of the first entry with the key, or kMaxEntries.
    uint32_t Find(const String& key) const;

    String m_path;
    uint32_t m_count;
    Entry m_entries[kMaxEntries];
};

// --- Per-user folders ---
// HOME followed by "/.Quelbrook/" ("/.Quelbrook/" when HOME is unset).
String GetUserDataFolder();
// HOME followed by "/.Quelbrook/Player/": the configuration file and the log file.
String GetPlayerDataFolder();
// The Kernel's home path followed by "Q3VClient.cfg"; empty while the home path is empty.
String GetDefaultConfigFilePath();

// Names per-application folders and cache files: "%.8x%.8x1" of the CRC-32 of the text's first half
// (floor(n/2) bytes) and of its second half; a one-byte text gives the CRC of that byte and 0.
String MakeStringKey(const String& text);

}  // namespace ClientCore
}  // namespace Nalvora
