// Localization table: text look-ups with fallback to the key, language matching, additions with escape
// rewriting, and the merge of localization XML files.
#include "EngineCore/Engine/LocalizationTable.h"

#include <cstring>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/System/System.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char kShortDescriptionPrefix[] = "Short_Language_Description_";
const char kLongDescriptionPrefix[] = "Long_Language_Description_";
// Only fills GetText's group parameter: the descriptions are base texts, and index 0 ignores the
// group.
const char kDescriptionGroup[] = "_Localization";

// The language code of each System::GetLanguage value; values past the table are "Unknown" (Brazilian
// Portuguese and British English included).
const char* const kLanguageCodes[] = {
    "Unknown", "ALB", "ARA", "BAH", "BUL", "CAT", "CHI", "CZE", "DAN", "DUT", "US",  "FIN",
    "FR",      "GER", "GRE", "HEB", "HUN", "ICE", "ITA", "JAP", "KOR", "NOR", "POL", "POR",
    "RHA",     "ROM", "RUS", "SER", "SLO", "SPA", "SWE", "THA", "TUR", "URD", "CHI",
};
// Taken from the array, so the bound in GetSystemLanguageIndex follows an added code. The position
// is the meaning: inserting a code in the middle would shift the languages after it.
constexpr uint32_t kLanguageCodeCount = sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]);

// Hashes group names as well as text keys. Stores and look-ups both come through here, so they
// cannot disagree on the hash.
uint32_t KeyOf(const String& text) { return CRC32::ComputeText(text.GetBuffer(), 0); }

bool HasBackslash(const String& text) { return std::memchr(text.GetBuffer(), '\\', text.GetLength()) != nullptr; }

// "\t" becomes a tab, then "\n" a line feed; no other sequence is special.
void RewriteEscapes(String& text) {
    // The backslash itself has no escape: two backslashes and an "n" become one backslash and a
    // line feed.
    text.Replace(String::Wrap("\\t"), String::Wrap("\t"));
    text.Replace(String::Wrap("\\n"), String::Wrap("\n"));
}

// Replaces the text of a present key (true); false when the key is absent.
bool ReplaceText(LocalizationTable::TextTable& table, uint32_t key, const String& text) {
    uint32_t index;
    if (!table.Find(key, index)) return false;
    table.GetValueAt(index) = text;
    return true;
}

// The text stored under the key, or null.
const String* FindText(const LocalizationTable::TextTable& table, uint32_t key) {
    uint32_t index;
    // Points at the table's own String, which lets GetText return a reference without copying.
    return table.Find(key, index) ? &table.GetValueAt(index) : nullptr;
}

// Language additions: a new key takes any text; a present key is replaced only by a non-empty text.
void StoreLanguageText(LocalizationTable::TextTable& table, uint32_t key, const String& text) {
    uint32_t index;
    if (!table.Find(key, index)) {
        table.Add(key, text);
    } else if (!text.IsEmpty()) {
        table.GetValueAt(index) = text;
    }
}

// File merges: replaced when present, added otherwise.
void StoreFileText(LocalizationTable::TextTable& table, uint32_t key, const String& text) {
    // Unlike StoreLanguageText, this lets the later file win in every case, since LoadLanguage
    // passes the key in place of an empty value.
    if (!ReplaceText(table, key, text)) table.Add(key, text);
}

bool HasOneCharacterName(const XMLNode& node, char name) {
    const String& nodeName = node.GetName();
    // The length is tested before the character is read, so an empty name is never indexed. The
    // match is exact: "s" and "SS" both fail for 'S'.
    return node.GetType() == kXMLNodeElement && nodeName.GetLength() == 1 && nodeName.GetBuffer()[0] == name;
}

// An attribute's value; an absent attribute is the empty text.
String AttributeText(const XMLNode& node, const char* name) { return String(node.GetAttributeValue(name)); }

}  // namespace

LocalizationTable::LocalizationTable() {}

LocalizationTable::~LocalizationTable() {
    m_languages.Clear();
    m_baseTexts.Clear();
    m_sourcePath.Empty();
}

// --- Languages ---

uint32_t LocalizationTable::FindLanguage(const char* descriptionPrefix, const String& text) const {
    const uint32_t count = GetLanguageCount();
    for (uint32_t language = 1; language <= count; ++language) {
        String key(descriptionPrefix);
        key += String(static_cast<int32_t>(language));
        // When the description is missing, this reference is to the local key itself, so key has
        // to live as long as description is used.
        const String& description = GetText(0, String::Wrap(kDescriptionGroup), key);
        // Equal lengths come first, so memcmp stays inside both texts. The comparison is by bytes:
        // "us" does not match "US".
        if (description.GetLength() == text.GetLength() &&
            std::memcmp(description.GetBuffer(), text.GetBuffer(), text.GetLength()) == 0) {
            return language;
        }
    }
    // Callers cannot tell this 1 from a real match on the first language.
    return m_languages.IsEmpty() ? 0 : 1;
}

uint32_t LocalizationTable::FindLanguageByCode(const String& code) const {
    return FindLanguage(kShortDescriptionPrefix, code);
}

uint32_t LocalizationTable::FindLanguageByName(const String& name) const {
    return FindLanguage(kLongDescriptionPrefix, name);
}

uint32_t LocalizationTable::GetSystemLanguageIndex() const {
    // A language takes two base texts, short and long. With three, the system is asked, but 3 / 2
    // leaves only language 1 to compare.
    if (m_baseTexts.GetCount() <= 2) return 1;
    const uint32_t language = System::GetLanguage();
    const char* code = language < kLanguageCodeCount ? kLanguageCodes[language] : kLanguageCodes[0];
    return FindLanguageByCode(String::Wrap(code));
}

// --- Texts ---

LocalizationTable::GroupTable* LocalizationTable::GetLanguageTable(uint32_t language) {
    // The test against 0 must come before the subtraction, which would wrap to the largest
    // unsigned value.
    return language >= 1 && language <= m_languages.GetCount() ? &m_languages[language - 1] : nullptr;
}

const LocalizationTable::GroupTable* LocalizationTable::GetLanguageTable(uint32_t language) const {
    return language >= 1 && language <= m_languages.GetCount() ? &m_languages[language - 1] : nullptr;
}

LocalizationTable::TextTable* LocalizationTable::FindOrAddGroup(GroupTable& languageTable, uint32_t groupKey) {
    uint32_t index;
    if (!languageTable.Find(groupKey, index)) {
        // Keys are kept sorted, so the new group's position is known only after a second search.
        if (!languageTable.AddEmpty(groupKey) || !languageTable.Find(groupKey, index)) return nullptr;
    }
    // Points into the language's group table, which adding another group can rearrange. Callers
    // therefore finish with one group before asking for the next.
    return &languageTable.GetValueAt(index);
}

// Every miss returns the caller's own key object. If the key was a temporary, the result must be
// copied before the full expression ends.
const String& LocalizationTable::GetText(uint32_t language, const String& group, const String& key) const {
    if (language == 0) {
        const String* text = FindText(m_baseTexts, KeyOf(key));
        return text != nullptr ? *text : key;
    }
    const GroupTable* languageTable = GetLanguageTable(language);
    if (languageTable == nullptr) return key;
    uint32_t index;
    if (!languageTable->Find(KeyOf(group), index)) return key;
    const String* text = FindText(languageTable->GetValueAt(index), KeyOf(key));
    return text != nullptr ? *text : key;
}

const String& LocalizationTable::GetTextInSystemLanguage(const String& group, const String& key) const {
    // The system language is worked out again on each call, possibly scanning the descriptions.
    // For many texts, keep the index and call GetText.
    return GetText(GetSystemLanguageIndex(), group, key);
}

uint32_t LocalizationTable::GetTextCount(uint32_t language) const {
    if (language == 0) return m_baseTexts.GetCount();
    const GroupTable* languageTable = GetLanguageTable(language);
    if (languageTable == nullptr) return 0;
    uint32_t count = 0;
    // A text that AddText or LoadLanguage stored under both its raw and its rewritten key counts
    // twice.
    for (uint32_t i = 0; i < languageTable->GetCount(); ++i) count += languageTable->GetValueAt(i).GetCount();
    return count;
}

void LocalizationTable::SetBaseText(const String& key, const String& text) {
    const uint32_t crc = KeyOf(key);
    if (ReplaceText(m_baseTexts, crc, text)) return;
    if (!m_baseTexts.Add(crc, text)) return;
    // Every second new base text raises the count: the 2nd gives one language, the 3rd still one,
    // the 4th two. At most one table is added per call, so after ClearLanguages they return one by
    // one.
    if (GetLanguageCount() > m_languages.GetCount()) m_languages.AddEmpty(1);
}

void LocalizationTable::AddText(uint32_t language, const String& group, String& key, String& text) {
    if (language == 0) {
        SetBaseText(key, text);
        return;
    }
    // Load can create tables for languages without descriptions. Those can be read through GetText
    // but are refused here.
    if (language > GetLanguageCount()) return;
    GroupTable* languageTable = GetLanguageTable(language);
    if (languageTable == nullptr) return;
    TextTable* texts = FindOrAddGroup(*languageTable, KeyOf(group));
    if (texts == nullptr) return;
    StoreLanguageText(*texts, KeyOf(key), text);
    // If the key changes, two entries result, and the raw one keeps the unrewritten text. If only
    // the text has a backslash, the key hashes the same and the second store replaces the first.
    if (HasBackslash(key) || HasBackslash(text)) {
        RewriteEscapes(key);
        RewriteEscapes(text);
        StoreLanguageText(*texts, KeyOf(key), text);
    }
}

void LocalizationTable::RemoveGroup(const String& group) {
    const uint32_t groupKey = KeyOf(group);
    for (GroupTable& languageTable : m_languages) languageTable.Remove(groupKey);
}

// Until Load or a new base text brings tables back, GetText returns the key for every index above
// 0 and AddText stores only base texts.
void LocalizationTable::ClearLanguages() { m_languages.RemoveAll(false, true); }

// --- Files ---

void LocalizationTable::Load(const String& path) {
    // Set before the test, so an empty path also clears the remembered one.
    m_sourcePath = path;
    if (path.IsEmpty()) return;
    XMLObject document;
    document.Load(path.GetBuffer());
    const XMLNode* root = document.GetRootElement();
    if (root == nullptr) return;

    // Counts the "L" elements of this file alone, so the first one in a second file merges into
    // language 1 again.
    uint32_t languagesSeen = 0;
    for (uint32_t i = 0; i < root->GetChildCount(); ++i) {
        const XMLNode& child = *root->GetChild(i);
        if (HasOneCharacterName(child, 'S')) {
            // Base texts are stored as they stand: escapes are not rewritten, and an empty value
            // stays empty.
            SetBaseText(AttributeText(child, "Ref"), child.GetValue());
        } else if (HasOneCharacterName(child, 'L')) {
            const uint32_t language = languagesSeen + 1;
            // Base texts read earlier may have created the table already. After four of them two
            // tables exist, and the first "L" appends nothing.
            if (m_languages.GetCount() == language - 1) m_languages.AddEmpty(1);
            LoadLanguage(language, child);
            languagesSeen = language;
        }
    }
}

void LocalizationTable::LoadLanguage(uint32_t language, const XMLNode& element) {
    GroupTable* languageTable = GetLanguageTable(language);
    if (languageTable == nullptr) return;
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
        const XMLNode& category = *element.GetChild(i);
        if (!HasOneCharacterName(category, 'C')) continue;
        TextTable* texts = FindOrAddGroup(*languageTable, KeyOf(AttributeText(category, "Cat")));
        if (texts == nullptr) continue;
        for (uint32_t j = 0; j < category.GetChildCount(); ++j) {
            const XMLNode& entry = *category.GetChild(j);
            if (!HasOneCharacterName(entry, 'S')) continue;
            String key = AttributeText(entry, "Ref");
            // A copy, because RewriteEscapes changes it in place and the node is const.
            String value(entry.GetValue());
            // An element without text stands for its key.
            StoreFileText(*texts, KeyOf(key), value.IsEmpty() ? key : value);
            if (HasBackslash(key) || HasBackslash(value)) {
                RewriteEscapes(key);
                RewriteEscapes(value);
                // An empty value is still empty here, so the rewritten key becomes the text, with
                // real tabs and line feeds.
                StoreFileText(*texts, KeyOf(key), value.IsEmpty() ? key : value);
            }
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
