// The five XML entity texts and their characters: decoding of parsed text and escaping of written values.
//
// Memory contract: the table itself is constant and allocates nothing; Decode and Encode build their result
// in the destination String (StringManager buffers). Any thread; the global table is never written.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// One entry: the character, its entity text zero-padded to 11 bytes, the text's length.
struct XMLEntity {
    char character;
    char text[11];
    uint32_t length;
};
static_assert(sizeof(XMLEntity) == 16, "XMLEntity is a 16-byte record");

class XMLEntityTable {
public:
    // Points at the global entries ("&amp;", "&quot;", "&apos;", "&lt;", "&gt;" in that order, count 5).
    constexpr XMLEntityTable();

    // --- Look-ups (the first matching entry wins) ---
    uint32_t GetCount() const { return m_count; }
    // Null when the index is not below the count.
    const XMLEntity* GetEntry(uint32_t index) const;
    const XMLEntity* FindByChar(char character) const;
    // Whether a scan for characters to escape stops at the character: FindByChar finds an entry for it, or
    // it is the terminating zero. One look-up, for scans of long texts.
    bool StopsEscapeScan(char character) const { return m_stops[static_cast<unsigned char>(character)] != 0; }
    // The entry whose whole entity text, ';' included, starts the text at its '&'; null otherwise.
    const XMLEntity* FindByName(const char* text) const;
    // Number of characters of the zero-terminated text that have an entry (0 for null).
    uint32_t CountEscapable(const char* text) const;

    // --- Conversions (source and destination may be the same String) ---
    // Every entity text becomes its character, left to right, each '&' decoded at most once ("&amp;amp;"
    // gives "&amp;"). Unknown and numeric references stay as written.
    void Decode(const String& source, String& destination) const;
    // Every character with an entry becomes its entity text; an '&' is always replaced, also when it
    // already starts an entity text.
    void Encode(const String& source, String& destination) const;

private:
    const XMLEntity* m_entries;
    uint32_t m_count;
    uint8_t m_stops[256];  // 1 for the characters that have an entry and for the zero
};

// The entries shared by every table. Order matters: look-ups take the first entry that matches.
inline constexpr XMLEntity kXMLEntities[5] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

constexpr XMLEntityTable::XMLEntityTable() : m_entries(kXMLEntities), m_count(5), m_stops{1} {
    for (const XMLEntity& entity : kXMLEntities) m_stops[static_cast<unsigned char>(entity.character)] = 1;
}

// The process-wide table that the default parse state and the default format point at.
const XMLEntityTable* GetXMLEntityTable();

}  // namespace EngineCore
}  // namespace Nalvora
