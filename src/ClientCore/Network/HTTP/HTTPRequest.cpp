// The request object: factories, delivery to the data callback, suspension and resumption, time-outs and the
// handling of received bytes.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include <cstring>
#include <new>

#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Log;

namespace {

using EngineCore::kLogCategoryTransfer;

// The status line after its version ("404 Not Found"), as the server sent it but for its control bytes, which
// would reach the user's terminal through the player's line, and at most 200 bytes.
String StatusText(const String& header) {
    const char* line = header.GetBuffer();
    const char* status = std::strchr(line, ' ');
    status = status != nullptr ? status + 1 : line;
    const size_t length = std::strcspn(status, "\r\n");
    String sent;
    sent.AppendBytes(static_cast<uint32_t>(length < 200 ? length : 200), status);
    return PrintableText(sent);
}

}  // namespace

HTTPRequest::HTTPRequest(NetworkManager* network)
    : m_kind(kHTTPRequestNone),
      m_contentLength(0),
      m_noContentLength(false),
      m_complete(false),
      m_suspended(false),
      m_statusAccepted(true),
      m_gotData(false),
      m_redirectChecked(false),
      m_transferred(0),
      m_delivered(0),
      m_lastResult(0),
      m_channel(-1),
      m_serverId(0),
      m_sendPending(false),
      m_network(network),
      m_port(80),
      m_platform(1),
      m_secure(false),
      m_socket(-1),
      m_socketError(false),
      m_finished(false),
      m_failed(false),
      m_ownSockets(false),
      m_ssl(nullptr),
      m_sslContext(nullptr),
      m_redirectCount(0),
      m_resumeOffset(0),
      m_skipRemaining(0),
      m_truncated(false),
      m_lengthBase(0),
      m_sendOffset(0) {}

HTTPRequest::~HTTPRequest() { Close(); }

HTTPRequest* HTTPRequest::Allocate(NetworkManager* network) {
    return EngineCore::Memory::New<HTTPRequest>(EngineCore::kMemoryTagNetwork, network);
}

void HTTPRequest::Destroy(HTTPRequest* request) {
    EngineCore::Memory::Delete(EngineCore::kMemoryTagNetwork, request);
}

void HTTPRequest::SetURL(HTTPRequestKind kind, const String& url) {
    m_kind = kind;
    m_url = url;
    bool secure = false;
    int32_t port = 0;
    ParseURL(url, m_host, port, secure);
    SetTarget(m_host, port, secure);
}

HTTPRequest* HTTPRequest::CreateGet(const String& url, const String& cookie, NetworkManager* network,
                                    bool hostLineEnds, bool ownSockets) {
    if (network == nullptr) return nullptr;
    HTTPRequest* request = Allocate(network);
    if (request == nullptr) return nullptr;
    request->SetURL(kHTTPRequestGet, url);
    request->m_ownSockets = ownSockets;
    HTTPBuildGetHeaders(cookie, network->GetReferer(), hostLineEnds, request->m_headerLines);
    request->WriteRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreatePost(const String& url, const String& cookie, const Buffer& body,
                                     NetworkManager* network, bool hostLineEnds, bool ownSockets) {
    if (network == nullptr) return nullptr;
    HTTPRequest* request = Allocate(network);
    if (request == nullptr) return nullptr;
    request->SetURL(kHTTPRequestPost, url);
    request->m_ownSockets = ownSockets;
    HTTPBuildPostHeaders(cookie, network->GetReferer(), body, hostLineEnds, request->m_headerLines, request->m_body);
    request->WriteRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreateUpload(const String& url, const String& cookie, const Buffer& fileData,
                                       const String& fileName, NetworkManager* network, bool hostLineEnds) {
    HTTPRequest* request = Allocate(network);
    if (request == nullptr) return nullptr;
    request->SetURL(kHTTPRequestUpload, url);
    const String referer = network != nullptr ? network->GetReferer() : String();
    HTTPBuildUploadHeaders(cookie, referer, fileData, fileName, hostLineEnds, request->m_headerLines,
                           request->m_body);
    request->m_uploadFileName = fileName;
    request->WriteRequestText();
    return request;
}

void HTTPRequest::SetTarget(const String& host, int32_t port, bool secure) {
    m_connectHost = host;
    m_port = port;
    m_secure = secure;
    m_failed = false;
}

bool HTTPRequest::WriteRequestText() {
    m_raw.Clear(false);
    m_sendOffset = 0;
    String lines = m_headerLines;
    lines += m_resumeLine;
    const bool isWritten = m_kind == kHTTPRequestGet ? HTTPWriteGetRequest(m_url, m_host, lines, &m_raw)
                                                     : HTTPWritePostRequest(m_url, m_host, lines, m_body, &m_raw);
    m_sendPending = isWritten;
    return isWritten;
}

bool HTTPRequest::IsCancelRequested() const {
    return m_callbacks.cancelQuery != nullptr &&
           m_callbacks.cancelQuery(m_callbacks.cancelContext1, m_callbacks.cancelContext2);
}

uint64_t HTTPRequest::GetReportedLength() const {
    return m_noContentLength ? 0 : m_contentLength + m_lengthBase;
}

void HTTPRequest::CopyFrom(HTTPRequest& other) {
    if (&other == this) return;
    Close();
    m_kind = other.m_kind;
    m_url = other.m_url;
    m_host = other.m_host;
    m_headerLines = other.m_headerLines;
    m_resumeLine = other.m_resumeLine;
    m_body = other.m_body;
    m_uploadFileName = other.m_uploadFileName;
    m_callbacks = other.m_callbacks;
    m_responseHeader = other.m_responseHeader;
    m_responseBody = other.m_responseBody;
    m_contentLength = other.m_contentLength;
    m_cookies = other.m_cookies;
    m_noContentLength = other.m_noContentLength;
    m_complete = other.m_complete;
    m_suspended = other.m_suspended;
    m_statusAccepted = other.m_statusAccepted;
    m_gotData = other.m_gotData;
    m_transferred = other.m_transferred;
    m_delivered = other.m_delivered;
    m_lastResult = other.m_lastResult;
    m_serverId = other.m_serverId;
    m_sendPending = other.m_sendPending;
    m_raw = other.m_raw;
    // Reads fill the raw buffer's free space: it keeps its reserve whatever the other held.
    m_raw.Reserve(kRawCapacity);
    m_network = other.m_network;
    m_connectHost = other.m_connectHost;
    m_port = other.m_port;
    m_platform = other.m_platform;
    m_secure = other.m_secure;
    m_socketError = other.m_socketError;
    m_finished = other.m_finished;
    m_failed = other.m_failed;
    m_ownSockets = other.m_ownSockets;
    m_redirectCount = other.m_redirectCount;
    m_resumeOffset = other.m_resumeOffset;
    m_skipRemaining = other.m_skipRemaining;
    m_truncated = other.m_truncated;
    m_lengthBase = other.m_lengthBase;
    m_resumeValidator = other.m_resumeValidator;
    m_resumeTotal = other.m_resumeTotal;
    m_resumeFailure = other.m_resumeFailure;
    m_isRestarted = other.m_isRestarted;
    m_sendOffset = other.m_sendOffset;
    // A connection still being made (name look-up, connect, proxy) stays with the other and goes with it: this
    // request connects again. One made moves, with its TLS session and the handshake's progress.
    m_socket = other.m_socket;
    m_ssl = other.m_ssl;
    m_sslContext = other.m_sslContext;
    m_isHandshaking = other.m_isHandshaking;
    m_tlsEvents = other.m_tlsEvents;
    other.m_socket = -1;
    other.m_ssl = nullptr;
    other.m_sslContext = nullptr;
    other.m_isHandshaking = false;
    other.m_tlsEvents = 0;
    RestartTimer();
}

bool HTTPRequest::Deliver() {
    if (m_callbacks.data == nullptr) {
        m_lastResult = 0;
        if (m_responseHeader.IsEmpty()) return false;
        m_responseBody.Clear(false);
        HTTPParseHeaderField(m_responseHeader, kHTTPFieldSetCookie, &m_cookies);
        return true;
    }
    const uint32_t size = m_responseBody.GetSize();
    const int32_t length = m_statusAccepted ? static_cast<int32_t>(size) : kHTTPDataRefused;
    const int32_t previous = m_lastResult;
    m_lastResult = m_callbacks.data(size > 0 ? m_responseBody.GetData() : nullptr, length,
                                    static_cast<int64_t>(GetReportedLength()), m_complete,
                                    m_responseHeader.GetBuffer(), m_callbacks.dataContext1,
                                    m_callbacks.dataContext2);
    switch (m_lastResult) {
        case kHTTPDataFinished:
            m_delivered += size;
            m_complete = true;
            HTTPParseHeaderField(m_responseHeader, kHTTPFieldSetCookie, &m_cookies);
            m_responseBody.Clear(false);
            return true;
        case kHTTPDataSuspend: Suspend(true); return false;
        case kHTTPDataIncomplete:
            if (!m_noContentLength && !m_responseHeader.IsEmpty()) RestartTimer();
            return false;
        case kHTTPDataRefused:
            Log::WarningF(kLogCategoryTransfer, "%s cannot be processed.", PrintableText(m_url).GetBuffer());
            m_delivered += size;
            m_responseBody.Clear(false);
            return true;
        case kHTTPDataKeep:
            if (previous != kHTTPDataKeep) RestartTimer();
            return false;
        default:
            m_delivered += size;
            m_responseBody.Clear(false);
            if (m_lastResult != previous) RestartTimer();
            return false;
    }
}

void HTTPRequest::Suspend(bool on) {
    if (m_suspended == on) return;
    m_suspended = on;
    Close();
    RestartTimer();
    m_finished = false;
    if (!on) return;
    // The answer whose bytes were delivered says which version they belong to (an answer still awaited leaves
    // what the one before it said).
    const uint32_t status = HTTPReadStatusCode(m_responseHeader);
    if (status == 200 || status == 206) {
        HTTPReadResumeValidator(m_responseHeader, m_resumeValidator);
        m_resumeTotal = GetReportedLength();
    }
    // What was received but not consumed comes again from the byte the resume line names.
    m_responseHeader.Empty();
    m_responseBody.Clear(true);
    m_complete = false;
    m_statusAccepted = true;
    m_noContentLength = false;
    m_contentLength = 0;
    m_transferred = 0;
    m_redirectChecked = false;
    m_socketError = false;
    m_truncated = false;
    m_skipRemaining = 0;
    // Without a validator no answer could show that its bytes continue those delivered: the whole body is asked
    // for again, and the transfer starts over.
    m_resumeOffset = m_resumeValidator.IsEmpty() ? 0 : m_delivered;
    m_resumeLine.Empty();
    if (m_resumeOffset > 0) HTTPMakeResumeLine(m_resumeOffset, m_resumeValidator, m_resumeLine);
    WriteRequestText();
}

bool HTTPRequest::CheckResume() {
    if (m_callbacks.suspendQuery != nullptr) {
        const bool b = m_callbacks.suspendQuery(m_callbacks.suspendContext1, m_callbacks.suspendContext2);
        if (b == m_suspended) return !b;
        if (b) {
            Suspend(true);
            return false;
        }
        m_suspended = false;
        Close();
        RestartTimer();
        m_finished = false;
        return true;
    }
    if (!m_suspended) return true;
    m_suspended = false;
    Close();
    RestartTimer();
    m_finished = false;
    return true;
}

bool HTTPRequest::TimedOut() {
    m_timer.Update();
    const float limit = m_network != nullptr ? static_cast<float>(m_network->GetSocketTimeout())
                                             : static_cast<float>(NetworkManager::kDefaultSocketTimeout);
    return m_timer.GetElapsed() > (m_responseHeader.IsEmpty() ? 2.0f * limit : limit);
}

String HTTPRequest::DescribeFailure(const char* otherwise) {
    if (!m_resumeFailure.IsEmpty()) return m_resumeFailure;
    String text;
    String location;
    const bool isRedirect = HTTPIsRedirectStatus(HTTPReadStatusCode(m_responseHeader));
    if (isRedirect) HTTPReadLocation(m_responseHeader, location);
    const bool isRefused = !m_responseHeader.IsEmpty() && !HTTPIsStatusAccepted(m_responseHeader);
    if (isRefused || (isRedirect && location.IsEmpty())) {
        text = "the server answered ";
        text += StatusText(m_responseHeader);
        // A redirect that names no place to go leads nowhere: its body is not the file asked for.
        if (!isRefused) text += " without a Location";
        return text;
    }
    if (m_truncated && m_responseHeader.IsEmpty()) return String("the connection closed before the server answered");
    if (m_truncated && !m_noContentLength) {
        // Counted over the whole body: a resumed transfer's earlier bytes included.
        text.Format("the connection closed after %llu of %llu bytes",
                    static_cast<unsigned long long>(m_lengthBase + m_transferred),
                    static_cast<unsigned long long>(GetReportedLength()));
        return text;
    }
    if (m_tlsFailure != nullptr) return String(m_tlsFailure);
    switch (m_connectFailure) {
        case SocketConnector::kFailureNameNotFound:
            text.Format("the name %s was not found", PrintableText(m_connectHost).GetBuffer());
            return text;
        case SocketConnector::kFailureLookupFailed:
            text.Format("the name %s could not be looked up", PrintableText(m_connectHost).GetBuffer());
            return text;
        case SocketConnector::kFailureRefused: {
            m_retryTimer.Update();
            const int seconds = static_cast<int>(m_retryTimer.GetElapsed() + 0.5f);
            if (seconds < 1) return String("the connection was refused");
            text.Format("the connection was refused (after retrying %d s)", seconds);
            return text;
        }
        case SocketConnector::kFailureTimedOut: return String("the connection timed out");
        case SocketConnector::kFailureOther:
            if (m_connectFailureError == 0) return String("the connection could not be made");
            text.Format("the connection could not be made (%s)", std::strerror(m_connectFailureError));
            return text;
        default: return String(otherwise != nullptr ? otherwise : "the transfer failed");
    }
}

bool HTTPRequest::IsPastResponseLimit(uint32_t seconds) {
    // While the request itself is being sent, the pace is this side's: the inactivity rule governs that.
    if (seconds == 0 || !m_responseHeader.IsEmpty() || (IsConnected() && m_sendPending)) return false;
    m_waitTimer.Update();
    return m_waitTimer.GetElapsed() > static_cast<float>(seconds);
}

bool HTTPRequest::OnWritable() {
    if (!IsConnected() && !Connect()) return false;
    // A large body goes out in pieces until the socket would block.
    while (m_sendPending) {
        const uint32_t remaining = m_raw.GetSize() - m_sendOffset;
        const int32_t sent = SendBytes(m_raw.GetData() + m_sendOffset, remaining < kSendChunk ? remaining : kSendChunk);
        if (sent < 0) {
            m_socketError = true;
            m_failed = true;
            return false;
        }
        if (sent == 0) break;
        m_transferred += static_cast<uint32_t>(sent);
        m_sendOffset += static_cast<uint32_t>(sent);
        if (m_sendOffset >= m_raw.GetSize()) {
            m_sendPending = false;
            m_raw.Clear(false);
            m_sendOffset = 0;
            // From here the response is the server's to give.
            StartResponseClock();
        }
    }
    RestartTimer();
    return true;
}

void HTTPRequest::OnHeader() {
    m_statusAccepted = HTTPIsStatusAccepted(m_responseHeader);
    int64_t length = 0;
    m_noContentLength = !HTTPParseHeaderField(m_responseHeader, kHTTPFieldContentLength, &length);
    m_contentLength = m_noContentLength || length < 0 ? 0 : static_cast<uint64_t>(length);
    if (length < 0) m_noContentLength = true;
    m_transferred = 0;
    m_lengthBase = 0;
    if (!m_statusAccepted) {
        // A refused answer ends the transfer at once; its body is not read.
        m_complete = true;
        return;
    }
    // One allocation for the body that will be pending at most at once (its pages are touched only as far as
    // one frame's bytes reach).
    if (!m_noContentLength) {
        m_responseBody.Reserve(m_contentLength < kMaxPendingBody ? static_cast<uint32_t>(m_contentLength)
                                                                 : kMaxPendingBody);
    }
    if (m_delivered > 0) JudgeResumedAnswer();
}

void HTTPRequest::JudgeResumedAnswer() {
    const uint32_t status = HTTPReadStatusCode(m_responseHeader);
    // A redirect is followed by a request that asks for the same bytes: its answer is judged.
    if (HTTPIsRedirectStatus(status)) return;
    String validator;
    HTTPReadResumeValidator(m_responseHeader, validator);
    const bool isSameVersion = !m_resumeValidator.IsEmpty() && validator.Compare(m_resumeValidator) == 0;
    uint64_t first = 0;
    uint64_t rangeTotal = 0;
    const bool hasRange = status == 206 && HTTPReadContentRange(m_responseHeader, first, rangeTotal);
    // The whole body's length known for the version of the bytes delivered (the same validator vouches for the same
    // bytes, so for their length too), else the one a 206 names in its Content-Range; 0 when neither is known.
    const uint64_t known = m_resumeTotal != 0 ? m_resumeTotal : rangeTotal;
    // Body bytes before this answer's first.
    const uint64_t base = status == 206 ? m_resumeOffset : 0;
    // The whole body's length as this answer gives it: by its Content-Length, else by its Content-Range total; one
    // that differs from the known length is shown.
    uint64_t total = m_noContentLength ? known : base + m_contentLength;
    if (total == known && rangeTotal != 0) total = rangeTotal;
    const bool isSameLength = known == 0 || total == known;
    if (status == 200) {
        if (m_resumeOffset == 0 || !isSameVersion || !isSameLength) {
            // A whole version the delivered bytes do not belong to, or may not: it replaces them.
            m_delivered = 0;
            m_resumeOffset = 0;
            m_isRestarted = true;
            return;
        }
        // The same version, whole: its first bytes are those already delivered.
        m_skipRemaining = m_resumeOffset;
    } else {
        const unsigned long long asked = m_resumeOffset;
        bool isRefused = true;
        if (status != 206 || m_resumeOffset == 0) {
            m_resumeFailure = "the server answered a resume with ";
            m_resumeFailure += StatusText(m_responseHeader);
        } else if (!hasRange) {
            m_resumeFailure.Format("the server answered a resume from byte %llu without a Content-Range", asked);
        } else if (first != m_resumeOffset) {
            m_resumeFailure.Format("the server answered a resume from byte %llu instead of %llu",
                                   static_cast<unsigned long long>(first), asked);
        } else if (!isSameVersion) {
            const String shown = validator.IsEmpty() ? String("no ETag or Last-Modified") : PrintableText(validator);
            m_resumeFailure.Format("the server answered a resume from byte %llu with another version of the file "
                                   "(%s instead of %s)",
                                   asked, shown.GetBuffer(), PrintableText(m_resumeValidator).GetBuffer());
        } else if (!isSameLength) {
            m_resumeFailure.Format("the server answered a resume from byte %llu with a file of %llu bytes instead "
                                   "of %llu",
                                   asked, static_cast<unsigned long long>(total),
                                   static_cast<unsigned long long>(known));
        } else {
            // The same version from the byte asked for: joined.
            m_lengthBase = m_resumeOffset;
            isRefused = false;
        }
        if (isRefused) {
            m_failed = true;
            return;
        }
    }
    // A joined answer without Content-Length is held to the length known for its version: one that ends short of
    // it fails as one with its length does, and the callback is told the whole body's length.
    if (m_noContentLength && known > base) {
        m_contentLength = known - base;
        m_noContentLength = false;
    }
}

void HTTPRequest::CarryResume(const HTTPRequest& redirected) {
    if (redirected.m_delivered == 0) return;
    m_delivered = redirected.m_delivered;
    m_resumeOffset = redirected.m_resumeOffset;
    m_resumeValidator = redirected.m_resumeValidator;
    m_resumeTotal = redirected.m_resumeTotal;
    m_resumeLine = redirected.m_resumeLine;
    WriteRequestText();
}

void HTTPRequest::AppendBody(const uint8_t* bytes, uint32_t size) {
    if (!m_noContentLength) {
        // Bytes past the announced length are not part of the body.
        const uint64_t room = m_contentLength > m_transferred ? m_contentLength - m_transferred : 0;
        if (size > room) size = static_cast<uint32_t>(room);
    }
    m_transferred += size;
    if (m_skipRemaining > 0) {
        const uint32_t skipped = size < m_skipRemaining ? size : static_cast<uint32_t>(m_skipRemaining);
        m_skipRemaining -= skipped;
        bytes += skipped;
        size -= skipped;
    }
    if (size == 0) return;
    // The body grows by doubling: it collects many reads between two deliveries.
    const uint64_t needed = static_cast<uint64_t>(m_responseBody.GetSize()) + size;
    if (needed > m_responseBody.GetCapacity()) {
        const uint64_t doubled = 2ull * m_responseBody.GetCapacity();
        const uint64_t capacity = doubled > needed ? doubled : needed;
        if (capacity > 0xFFFFFFFFull || !m_responseBody.Reserve(static_cast<uint32_t>(capacity))) {
            m_failed = true;
            return;
        }
    }
    if (!m_responseBody.AddData(size, bytes)) m_failed = true;
}

bool HTTPRequest::IsBodyFull() const { return m_responseBody.GetSize() >= kMaxPendingBody; }

bool HTTPRequest::OnReadable() {
    if (!IsConnected() && !Connect()) return false;
    bool isActive = false;
    // Everything available, up to a bound that lets the main thread in between, and never more unconsumed
    // body than kMaxPendingBody: past it the socket is left unread and the server waits.
    for (uint32_t total = 0; total < 2 * kRawCapacity && !m_complete && !m_failed && !IsBodyFull();) {
        uint8_t* target = nullptr;
        uint32_t room = 0;
        const bool isDirect = !m_responseHeader.IsEmpty() && m_skipRemaining == 0;
        if (isDirect) {
            // Body bytes go straight into the body.
            uint32_t limit = kMaxPendingBody - m_responseBody.GetSize();
            if (!m_noContentLength && m_contentLength - m_transferred < limit) {
                limit = static_cast<uint32_t>(m_contentLength - m_transferred);
            }
            if (m_responseBody.GetCapacity() == m_responseBody.GetSize()) {
                const uint32_t size = m_responseBody.GetSize();
                uint32_t capacity = size + (size > kRawCapacity / 4 ? size : kRawCapacity / 4);
                if (capacity > kMaxPendingBody) capacity = kMaxPendingBody;
                if (!m_responseBody.Reserve(capacity)) {
                    m_failed = true;
                    break;
                }
            }
            target = m_responseBody.GetData() + m_responseBody.GetSize();
            room = m_responseBody.GetCapacity() - m_responseBody.GetSize();
            if (room > limit) room = limit;
            // One read fills at most what the raw buffer would: the socket holds less than that anyway.
            if (room > kRawCapacity) room = kRawCapacity;
        } else {
            if (m_raw.GetSize() == m_raw.GetCapacity() && !m_raw.Reserve(m_raw.GetCapacity() * 2)) {
                m_failed = true;
                break;
            }
            target = m_raw.GetData() + m_raw.GetSize();
            room = m_raw.GetCapacity() - m_raw.GetSize();
        }
        const int32_t got = ReceiveBytes(target, room);
        if (got == -2) break;
        if (got < 0) {
            m_socketError = true;
            m_failed = true;
            break;
        }
        if (got == 0) {
            // The end of the connection: complete only for a body without length read to the end.
            Close();
            if (!m_responseHeader.IsEmpty() && m_noContentLength && m_skipRemaining > 0) {
                // A whole answer of the delivered bytes' version that ends before their end gives no byte past
                // them, and shows they are not the whole body: the transfer fails rather than ending with them.
                m_resumeFailure.Format("the connection closed after %llu bytes, short of the %llu already received",
                                       static_cast<unsigned long long>(m_transferred),
                                       static_cast<unsigned long long>(m_resumeOffset));
                m_truncated = true;
                m_failed = true;
            } else if (!m_responseHeader.IsEmpty() && m_noContentLength) {
                m_complete = true;
            } else if (!m_complete) {
                m_truncated = true;
                m_failed = true;
            }
            isActive = true;
            break;
        }
        isActive = true;
        total += static_cast<uint32_t>(got);
        if (isDirect) {
            m_responseBody.SetDataSize(m_responseBody.GetSize() + static_cast<uint32_t>(got));
            m_transferred += static_cast<uint32_t>(got);
        } else {
            m_raw.SetDataSize(m_raw.GetSize() + static_cast<uint32_t>(got));
            if (!m_responseHeader.IsEmpty()) {
                AppendBody(m_raw.GetData(), m_raw.GetSize());
                m_raw.Clear(false);
            } else {
                Buffer rest;
                if (HTTPSplitResponse(m_raw, m_responseHeader, rest)) {
                    m_raw.Clear(false);
                    OnHeader();
                    if (!rest.IsEmpty() && !m_complete && !m_failed) AppendBody(rest.GetData(), rest.GetSize());
                } else if (m_raw.GetSize() > kMaxHeaderSize) {
                    m_failed = true;
                }
            }
        }
        if (!m_responseHeader.IsEmpty() && !m_noContentLength && m_transferred >= m_contentLength) m_complete = true;
    }
    if (isActive) RestartTimer();
    return m_complete;
}

}  // namespace ClientCore
}  // namespace Nalvora
