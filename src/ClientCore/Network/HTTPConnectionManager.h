// The client's HTTP requests to its web servers: form posts built field by field and file uploads, each kept
// as a pending request with its address, session text (cookie), fields in order and completion handler
// until the transfer side takes it.
//
// Memory contract: made by NetworkManager::Initialize (Memory::Alloc, kMemoryTagNetwork) and destroyed with
// the network manager. The pending form and the request list grow under tag 0 and keep their storage until
// ClearRequests or destruction. Main thread only.
#pragma once

#include <cstdint>

#include "ClientCore/Network/NetworkDocuments.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::String;

class HTTPConnectionManager {
public:
    // One field of a form: its name and its value's bytes.
    struct FormField {
        String name;
        Buffer value;
    };
    enum RequestKind : uint8_t { kRequestPost = 1, kRequestUpload = 2 };
    // A request handed over and not yet sent.
    struct Request {
        RequestKind kind = kRequestPost;
        String address;
        String session;
        EngineCore::Array<FormField> fields;
        // Room the caller asked for in the request body, beyond the fields.
        uint32_t reservedBodySize = 0;
        // Upload: the file's name and bytes.
        String fileName;
        Buffer data;
        HTTPDataCallback handler = nullptr;
        void* userData = nullptr;
    };

    HTTPConnectionManager() : m_pendingReserve(0) {}
    HTTPConnectionManager(const HTTPConnectionManager&) = delete;
    HTTPConnectionManager& operator=(const HTTPConnectionManager&) = delete;

    // --- The pending form (sent by the next Post) ---
    // Appends a text field; `reserve` adds room to the request body for the fields to come. False when
    // memory runs out (the field is not added).
    bool AddPostValue(const String& name, const String& value, uint32_t reserve = 0);
    // Appends a field holding the buffer's bytes.
    bool AddPostData(const String& name, const Buffer& value);
    uint32_t GetPendingFieldCount() const { return m_pendingFields.GetCount(); }

    // --- Requests ---
    // Hands the pending form over as a POST to the address with the session text; the handler (or null)
    // receives the answer with userData. The pending form is empty afterwards. False for an empty address
    // or when memory runs out (the form is dropped).
    bool Post(const String& address, const String& session, HTTPDataCallback handler, void* userData);
    // Hands the bytes over as a multipart upload of a file of that name. False for an empty address.
    bool UploadFile(const String& address, const String& session, const Buffer& data, const String& fileName,
                    HTTPDataCallback handler, void* userData);

    uint32_t GetRequestCount() const { return m_requests.GetCount(); }
    const Request& GetRequestAt(uint32_t index) const { return m_requests[index]; }
    // Drops every request not yet sent.
    void ClearRequests() { m_requests.RemoveAll(true); }
    // Drops every request and the pending form (a host performing transfers would be told when asked).
    void CancelAll(bool notifyHost);
    // The form body of a request: name=value pairs joined by '&', names without characters skipped, values
    // as given (callers pass them ready for the wire).
    static void BuildFormBody(const Request& request, Buffer& body);

    // A page to show the user, with its target window; kept for the transfer side, which opens it. Answers 0.
    int32_t OpenURL(const String& url, const String& target);
    const String& GetOpenedURL() const { return m_openedURL; }
    const String& GetOpenedTarget() const { return m_openedTarget; }

    // The folder URL of the first page (empty until the network manager sets it).
    const String& GetSourcePage() const { return m_sourcePage; }
    void SetSourcePage(const String& page) { m_sourcePage = page; }

private:
    EngineCore::Array<FormField> m_pendingFields;
    uint32_t m_pendingReserve;
    EngineCore::Array<Request> m_requests;
    String m_sourcePage;
    String m_openedURL;
    String m_openedTarget;
};

}  // namespace ClientCore
}  // namespace Nalvora
