// Pending HTTP form posts and uploads.
#include "ClientCore/Network/HTTPConnectionManager.h"

namespace Nalvora {
namespace ClientCore {

namespace {
// Collects form fields one at a time, then turns them into queued requests that wait in
// m_requests. The two add methods fill m_pendingFields, and Post copies that list into a request
// and empties it, so a form's fields must be added before its Post. Uploads join the same queue
// without touching the pending form. Nothing here sends bytes or calls a handler.
constexpr uint32_t kNoIndex = EngineCore::Array<HTTPConnectionManager::FormField>::kInvalidIndex;
}  // namespace

bool HTTPConnectionManager::AddPostValue(const String& name, const String& value, uint32_t reserve) {
    FormField field;
    field.name = name;
    // An empty value skips AddData but still makes a field, which BuildFormBody writes as "name=".
    if (value.GetLength() > 0 && !field.value.AddData(value.GetLength(), value.GetBuffer())) return false;
    if (m_pendingFields.Add(field) == kNoIndex) return false;
    // Counted only once the field is stored, so a failed add leaves the reserve unchanged.
    m_pendingReserve += reserve;
    return true;
}

bool HTTPConnectionManager::AddPostData(const String& name, const Buffer& value) {
    FormField field;
    field.name = name;
    if (!value.IsEmpty() && !field.value.AddData(value.GetSize(), value.GetData())) return false;
    return m_pendingFields.Add(field) != kNoIndex;
}

bool HTTPConnectionManager::Post(const String& address, const String& session, HTTPDataCallback handler,
                                 void* userData) {
    Request request;
    request.kind = kRequestPost;
    request.address = address;
    request.session = session;
    request.fields = m_pendingFields;
    request.reservedBodySize = m_pendingReserve;
    request.handler = handler;
    request.userData = userData;
    // The form is emptied before the address is checked, so a refused Post cannot leak its fields
    // into the next one.
    m_pendingFields.RemoveAll(false);
    m_pendingReserve = 0;
    if (address.IsEmpty()) return false;
    return m_requests.Add(request) != kNoIndex;
}

bool HTTPConnectionManager::UploadFile(const String& address, const String& session, const Buffer& data,
                                       const String& fileName, HTTPDataCallback handler, void* userData) {
    if (address.IsEmpty()) return false;
    Request request;
    request.kind = kRequestUpload;
    request.address = address;
    request.session = session;
    request.fileName = fileName;
    request.data = data;
    request.handler = handler;
    request.userData = userData;
    return m_requests.Add(request) != kNoIndex;
}

void HTTPConnectionManager::CancelAll(bool notifyHost) {
    (void)notifyHost;
    // The handlers of dropped requests are not called, whatever notifyHost says.
    m_requests.RemoveAll(true);
    m_pendingFields.RemoveAll(true);
    m_pendingReserve = 0;
}

void HTTPConnectionManager::BuildFormBody(const Request& request, Buffer& body) {
    for (const FormField& field : request.fields) {
        if (field.name.IsEmpty()) continue;
        // The separator depends on the body, not the field's index: fields a=1, a nameless one and
        // an empty b give "a=1&b=".
        if (!body.IsEmpty()) body.AddData(1, "&");
        body.AddData(field.name.GetLength(), field.name.GetBuffer());
        body.AddData(1, "=");
        if (!field.value.IsEmpty()) body.AddData(field.value.GetSize(), field.value.GetData());
    }
}

int32_t HTTPConnectionManager::OpenURL(const String& url, const String& target) {
    // Only the latest page is kept; a second call replaces the first.
    m_openedURL = url;
    m_openedTarget = target;
    return 0;
}

}  // namespace ClientCore
}  // namespace Nalvora
