// The xml package's transfers: a document's text sent to a URI, a URI's answer received into a document, both
// through the host's cache under the document's temporary name, and polled by scripts in later frames.
#include <cstdio>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XMLFunctions.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {
namespace XMLPackage {

namespace {

// Receive statuses kept in the document (a signed byte): nothing received yet, received and parsed, received
// but not parsed.
constexpr int8_t kReceivePending = 0;
constexpr int8_t kReceiveParsed = 1;
constexpr int8_t kReceiveParseFailed = -3;

// The status of a handle that names no document.
constexpr float kStatusNoDocument = -1.0f;

// The temporary cache name of the document: "Nalvora@@Cache@@Temp/", its serial in eight hexadecimal digits and
// ".xml". Sending and receiving one document share it; no two living documents have the same, and a new one
// never meets what a freed one left in the cache under an address it reused.
String TemporaryName(const XMLObject& document) {
    char name[64];
    std::snprintf(name, sizeof(name), "Nalvora@@Cache@@Temp/%08X.xml", document.GetSerial());
    return String(name);
}

int8_t ReceiveStatus(const XMLObject& document) { return static_cast<int8_t>(document.GetReceiveStatus()); }

void SetReceiveStatus(XMLObject& document, int8_t status) {
    document.SetReceiveStatus(static_cast<uint8_t>(status));
}

// The parser's error text with its control bytes spelled out: it quotes names from the received bytes, which
// must neither break the log line nor forge another.
String PrintableParseError(const XMLObject& document) {
    return PrintableText(document.HasError() ? document.GetParseState().errorMessage.GetBuffer() : "unknown error");
}

}  // namespace

// Whether a transfer may go to the URI: http:// and https:// only (a file:// URI would hand a local file to the
// cache, or write a download over one). Others are refused with a warning.
bool IsTransferURI(const char* uri, const char* function) {
    if (System::IsWebURL(uri)) return true;
    Log::WarningF(kLogCategoryScripting, "xml.%s: refused '%s': only http:// and https:// URIs are used", function,
                  PrintableText(uri).GetBuffer());
    return false;
}

// xml.send ( hXML, sURI ): writes the document's text to its temporary file and hands the file to the cache to
// upload; false when the handle names no document, when its last parse failed (a server would get an empty
// body reported as sent), when the URI is no http:// or https:// one, when the file cannot be written, or when
// the cache refuses it.
template <class Call>
int Send(Call& call) {
    const XMLObject* document = DocumentArgument(call, 1);
    if (document == nullptr || document->HasError()) return call.ReturnBoolean(false);
    const char* uri = call.Text(2);
    if (!IsTransferURI(uri, "send")) return call.ReturnBoolean(false);
    const String name = TemporaryName(*document);
    Buffer text;
    Kernel* kernel = Kernel::GetInstance();
    return call.ReturnBoolean(document->WriteToBuffer(text) && kernel->CacheWriteFile(name, text) &&
                              kernel->CacheSendFile(name, String(uri)));
}

// xml.receive ( hXML, sURI, sOptionalHeader ): starts the download of the URI into the document's temporary file
// (a POST of the third argument when it is a non-empty string, else a GET); the document itself changes only
// when getReceiveStatus completes it. True once the empty file is stored, whatever the cache then does with
// the request; false when the handle names no document, the URI is no http:// or https:// one, or the file
// cannot be stored.
template <class Call>
int Receive(Call& call) {
    XMLObject* document = DocumentArgument(call, 1);
    if (document == nullptr) return call.ReturnBoolean(false);
    const char* uri = call.Text(2);
    if (!IsTransferURI(uri, "receive")) return call.ReturnBoolean(false);
    size_t length = 0;
    const String postText(call.GetArgumentCount() > 2 ? call.TextBytes(3, length) : nullptr);
    const String name = TemporaryName(*document);
    Kernel* kernel = Kernel::GetInstance();
    kernel->CacheRemoveFile(name);
    SetReceiveStatus(*document, kReceivePending);
    if (!kernel->CacheWriteFile(name, Buffer())) return call.ReturnBoolean(false);
    kernel->CacheAddFile(name, String(uri), postText, false);
    return call.ReturnBoolean(true);
}

// xml.getSendStatus ( hXML ): the cache's upload progress of the document's temporary file, as it gives it.
template <class Call>
int GetSendStatus(Call& call) {
    const XMLObject* document = DocumentArgument(call, 1);
    return call.ReturnNumber(document != nullptr
                                 ? Kernel::GetInstance()->CacheGetFileSendStatus(TemporaryName(*document))
                                 : kStatusNoDocument);
}

// xml.getReceiveStatus ( hXML ): 1 once the download is parsed into the document, -3 once it failed to parse
// (both kept until the next receive, without asking the cache again); otherwise the cache's progress (below 1,
// negative for a failed transfer), and the download is parsed into the document on the call that finds it
// whole. The temporary file is removed after the parse.
template <class Call>
int GetReceiveStatus(Call& call) {
    XMLObject* document = DocumentArgument(call, 1);
    if (document == nullptr) return call.ReturnNumber(kStatusNoDocument);
    const int8_t status = ReceiveStatus(*document);
    if (status != kReceivePending) return call.ReturnNumber(status);
    Kernel* kernel = Kernel::GetInstance();
    const String name = TemporaryName(*document);
    const float progress = kernel->CacheGetFileStatus(name);
    if (progress != 1.0f) return call.ReturnNumber(progress);
    // The old tree goes: the handles on its nodes and attributes first.
    AIEngine* engine = CurrentGameAIEngine();
    if (engine != nullptr) engine->ForgetXMLHandles(document, true);
    if (document->Load(name.GetBuffer())) {
        SetReceiveStatus(*document, kReceiveParsed);
    } else {
        Log::WarningF(kLogCategoryTransfer, "Parse XML failed : %s", PrintableParseError(*document).GetBuffer());
        SetReceiveStatus(*document, kReceiveParseFailed);
    }
    kernel->CacheRemoveFile(name);
    return call.ReturnNumber(ReceiveStatus(*document));
}

template int Send<ScriptCall>(ScriptCall&);
template int Send<NativeCall>(NativeCall&);
template int Receive<ScriptCall>(ScriptCall&);
template int Receive<NativeCall>(NativeCall&);
template int GetSendStatus<ScriptCall>(ScriptCall&);
template int GetSendStatus<NativeCall>(NativeCall&);
template int GetReceiveStatus<ScriptCall>(ScriptCall&);
template int GetReceiveStatus<NativeCall>(NativeCall&);

}  // namespace XMLPackage
}  // namespace EngineCore
}  // namespace Nalvora
