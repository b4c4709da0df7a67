// The engine's translated texts: base texts found by key (language index 0, which also describe the
// languages), and per language a table of groups whose texts are found by key; lookups fall back to the key
// itself. Filled by AddText and merged from localization XML files.
//
// Keys are CRC32::ComputeText of the exact text (initial value 0); the key texts are not stored, so two
// texts with the same CRC-32 address one entry. Every table keeps its keys sorted and finds them by
// bisection.
//
// Localization files: a root element of any name; base "S" elements (attribute "Ref": the key, value: the
// text); then one "L" element per language, in language order, holding "C" elements (attribute "Cat": the
// group) that hold "S" elements. Languages are described by base texts under "Short_Language_Description_N"
// (the code, such as "US") and "Long_Language_Description_N" (the display name), N = 1, 2, ...
//
// Memory contract: every table and text under the general tag. The language tables are one Array of group
// tables (grown by the Array rule, one table at a time as languages appear; ClearLanguages keeps the
// storage); group tables and text tables grow by the table rule. References returned by the look-ups stay
// valid until the table next changes. Nothing is logged.
//
// Threads: main thread only; no lock.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class XMLNode;

class LocalizationTable {
public:
    // Texts of one group (or the base texts) by key CRC; groups of one language by group CRC.
    typedef IntegerHashTable<String> TextTable;
    typedef IntegerHashTable<TextTable> GroupTable;

    // Empty source path, no base text, no language table.
    LocalizationTable();
    ~LocalizationTable();
    LocalizationTable(const LocalizationTable&) = delete;
    LocalizationTable& operator=(const LocalizationTable&) = delete;

    // --- Languages ---
    // Base texts / 2 (integer division): every base entry counts, whatever its key.
    uint32_t GetLanguageCount() const { return m_baseTexts.GetCount() / 2; }
    // Language tables held (language n is table n - 1); at least the language count, except after
    // ClearLanguages.
    uint32_t GetLanguageTableCount() const { return m_languages.GetCount(); }
    // The first language n (1 up to the language count) whose short description equals the code (a missing
    // description compares as its own key text); no match: 1 when a language table exists, else 0.
    uint32_t FindLanguageByCode(const String& code) const;
    // The same with the long descriptions.
    uint32_t FindLanguageByName(const String& name) const;
    // 1 while at most one language is described (two base texts or fewer), without asking the system;
    // otherwise the language whose code is the system language's.
    uint32_t GetSystemLanguageIndex() const;

    // --- Texts ---
    // Index 0: the base text of the key (the group is not used). Index n: the text of the group and key in
    // language n. The key argument itself when there is none, also for an index beyond the language tables.
    const String& GetText(uint32_t language, const String& group, const String& key) const;
    const String& GetTextInSystemLanguage(const String& group, const String& key) const;
    // Index 0: the number of base texts. Index n: the number of texts over every group of language n; 0
    // beyond the language tables.
    uint32_t GetTextCount(uint32_t language) const;
    // Index 0: adds or replaces the base text (an empty text included); a new entry appends a language
    // table when the language count then exceeds their number. Index n (1 up to the language count, with
    // language table n - 1 present; otherwise nothing happens): adds the group when absent, adds the text,
    // or replaces it only with a non-empty text. Then, when the key or the text holds a backslash, both are
    // rewritten in place ("\t" becomes a tab, then "\n" a line feed, in the key and then in the text) and
    // stored again under the rewritten key by the same rule; the raw key's entry stays.
    void AddText(uint32_t language, const String& group, String& key, String& text);
    // Removes the group with its texts from every language table; the base texts stay.
    void RemoveGroup(const String& group);
    // Destroys every language table (storage kept); base texts and source path stay.
    void ClearLanguages();

    // --- Files ---
    // Remembers the path and merges the localization file there into the tables (nothing is cleared). An
    // empty path, a file that cannot be read or parsed, or one without a root element changes nothing else.
    void Load(const String& path);
    const String& GetSourcePath() const { return m_sourcePath; }

private:
    // Base text: replaced when present, else added, appending a language table when one is now missing.
    void SetBaseText(const String& key, const String& text);
    // Language table n - 1 for language n (1 and above), or null when it does not exist.
    GroupTable* GetLanguageTable(uint32_t language);
    const GroupTable* GetLanguageTable(uint32_t language) const;
    // The group's text table in the language table, added empty when absent; null when it cannot be.
    static TextTable* FindOrAddGroup(GroupTable& languageTable, uint32_t groupKey);
    // Merges one "L" element into language n.
    void LoadLanguage(uint32_t language, const XMLNode& element);
    uint32_t FindLanguage(const char* descriptionPrefix, const String& text) const;

    String m_sourcePath;
    TextTable m_baseTexts;
    Array<GroupTable> m_languages;
};

}  // namespace EngineCore
}  // namespace Nalvora
