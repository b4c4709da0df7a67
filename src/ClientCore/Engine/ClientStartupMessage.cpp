// Building the start-up description with its values escaped.
#include "ClientCore/Engine/ClientStartupMessage.h"

#include <cstring>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

void AppendEscaped(String& out, const String& value) {
    String escaped;
    GetXMLEntityTable()->Encode(value, escaped);
    out += escaped;
    // The parser's escape character takes the character after it along, so a value ending in an odd run of
    // them would swallow the '<' of its end tag.
    const char escape = GetDefaultXMLParseState().escapeChar;
    const char* text = escaped.GetBuffer();
    uint32_t run = 0;
    for (uint32_t i = escaped.GetLength(); escape != '\0' && i > 0 && text[i - 1] == escape; --i) ++run;
    if (run % 2 == 1) out += '\t';
}

}  // namespace

String MakeClientURI(const char* uri) {
    if (uri != nullptr && std::strstr(uri, "://") != nullptr) return String(uri);
    return FileUtils::MakeFileURI(String(uri));
}

bool BuildStartupMessage(const char* packURI, const char* configURI, String& out) {
    const bool noConfig = configURI == nullptr || configURI[0] == '\0' || std::strcmp(configURI, "none") == 0;
    String message("<Q3VStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"Q3VStartUpOptions.PackURI\">");
    AppendEscaped(message, MakeClientURI(packURI));
    message += "</V><V t=\"2\" n=\"Q3VStartUpOptions.ConfigURI\">";
    AppendEscaped(message, noConfig ? String("none") : MakeClientURI(configURI));
    message += "</V></VE></Q3VStartUp>";
    if (message.GetLength() > kMaxStartupMessageLength) return false;
    out = message;
    return true;
}

}  // namespace ClientCore
}  // namespace Nalvora
