// The five XML entity texts: look-ups, decoding of parsed text and escaping of written values.
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"

#include <cstring>

#include "EngineCore/HighLevel/XML/XMLTextSink.h"

namespace Nalvora {
namespace EngineCore {

namespace {
const XMLEntityTable g_entityTable;
}  // namespace

const XMLEntityTable* GetXMLEntityTable() { return &g_entityTable; }

const XMLEntity* XMLEntityTable::GetEntry(uint32_t index) const {
    return index < m_count ? &m_entries[index] : nullptr;
}

const XMLEntity* XMLEntityTable::FindByChar(char character) const {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].character == character) return &m_entries[i];
    }
    return nullptr;
}

const XMLEntity* XMLEntityTable::FindByName(const char* text) const {
    if (text == nullptr || *text != '&') return nullptr;
    for (uint32_t i = 0; i < m_count; ++i) {
        // strncmp stops at the text's terminating zero, so a short text never reads past its end.
        if (std::strncmp(text, m_entries[i].text, m_entries[i].length) == 0) return &m_entries[i];
    }
    return nullptr;
}

uint32_t XMLEntityTable::CountEscapable(const char* text) const {
    if (text == nullptr) return 0;
    uint32_t count = 0;
    for (; *text != '\0'; ++text) {
        if (FindByChar(*text) != nullptr) ++count;
    }
    return count;
}

void XMLEntityTable::Decode(const String& source, String& destination) const {
    const char* text = source.GetBuffer();
    const uint32_t length = source.GetLength();
    const char* amp = static_cast<const char*>(std::memchr(text, '&', length));
    if (amp == nullptr) {
        if (&destination != &source) destination = source;
        return;
    }
    XMLTextSink sink;
    const char* run = text;
    const char* end = text + length;
    while (amp != nullptr) {
        const XMLEntity* entity = FindByName(amp);
        if (entity != nullptr) {
            sink.Append(run, static_cast<uint32_t>(amp - run));
            sink.Append(entity->character);
            run = amp + entity->length;
        }
        const char* next = entity != nullptr ? run : amp + 1;
        amp = static_cast<const char*>(std::memchr(next, '&', static_cast<size_t>(end - next)));
    }
    sink.Append(run, static_cast<uint32_t>(end - run));
    // Out of memory: the text stays as it was rather than cut short.
    if (sink.HasFailed()) {
        if (&destination != &source) destination = source;
        return;
    }
    destination = sink.ToString();
}

void XMLEntityTable::Encode(const String& source, String& destination) const {
    const char* text = source.GetBuffer();
    if (CountEscapable(text) == 0) {
        if (&destination != &source) destination = source;
        return;
    }
    XMLTextSink sink;
    const char* run = text;
    for (const char* p = text; *p != '\0'; ++p) {
        const XMLEntity* entity = FindByChar(*p);
        if (entity == nullptr) continue;
        sink.Append(run, static_cast<uint32_t>(p - run));
        sink.Append(entity->text, entity->length);
        run = p + 1;
    }
    sink.Append(run);
    // Out of memory: the destination is left as it was rather than given a text cut short.
    if (!sink.HasFailed()) destination = sink.ToString();
}

}  // namespace EngineCore
}  // namespace Nalvora
