// The HTTP client's manager: making requests, the per-frame step (delivery, redirects, failures, time-outs,
// starts), cancelling, the pending form and pages opened for the user.
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Log;

std::atomic<uint32_t> HTTPConnectionManager::s_responseTimeLimit{kDefaultResponseTimeLimit};

namespace {

using EngineCore::kLogCategoryNetwork;
using EngineCore::kLogCategoryTransfer;
constexpr uint32_t kStopPollMicroseconds = 10000;
// Update tries for the mutex this many times, 50 microseconds apart, before it leaves the step to the next
// frame: a worker between two reads lets it in at once, one inside a slow connect does not hold the frame.
constexpr int kLockAttempts = 8;
constexpr uint32_t kLockRetryMicroseconds = 50;
// The longest scheme a refused redirect's reason names; a longer one is "an unknown scheme".
constexpr uint32_t kMaxShownScheme = 32;

// The callbacks of a request that only hands its data over.
HTTPRequestCallbacks DataCallbacks(HTTPDataCallback callback, void* context1, void* context2) {
    HTTPRequestCallbacks callbacks;
    callbacks.data = callback;
    callbacks.dataContext1 = context1;
    callbacks.dataContext2 = context2;
    return callbacks;
}

}  // namespace

HTTPConnectionManager::HTTPConnectionManager()
    : m_network(nullptr),
      m_hostStartGet(nullptr),
      m_hostStartPost(nullptr),
      m_hostPoll(nullptr),
      m_hostCancel(nullptr),
      m_hostOpenURL(nullptr),
      m_hostStartGetWithData(nullptr),
      m_hostStartPostWithData(nullptr),
      m_hostPollWithData(nullptr),
      m_hostCancelWithData(nullptr),
      m_hostOpenURLWithData(nullptr),
      m_hostStartGetData(nullptr),
      m_hostStartPostData(nullptr),
      m_hostPollData(nullptr),
      m_hostCancelData(nullptr),
      m_hostOpenURLData(nullptr),
      m_hostLineEnds(false),
      m_platform(1),
      m_maxActive(1),
      m_nextSlot(0),
      m_useHostTransfers(true),
      m_isUpdating(false),
      m_isCancelAllPending(false),
      m_cancelAllNotifies(false),
      m_isWorkerLeaving(false),
      m_isMainWaiting(false),
      m_wakeEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    for (HTTPRequest*& channel : m_channels) channel = nullptr;
    SetName("HTTPConnectionManager");
}

HTTPConnectionManager::~HTTPConnectionManager() {
    StopWorker();
    DestroyAll(false);
    if (m_wakeEvent >= 0) close(m_wakeEvent);
}

void HTTPConnectionManager::WakeWorker() {
    if (m_wakeEvent < 0) return;
    const uint64_t one = 1;
    const ssize_t written = write(m_wakeEvent, &one, sizeof(one));
    (void)written;
}

// --- Settings ---

void HTTPConnectionManager::SetMaxActive(int32_t value) {
    int32_t magnitude = value < 0 ? -value : value;
    if (magnitude < 1) magnitude = 1;
    if (magnitude > kMaxActiveLimit) magnitude = kMaxActiveLimit;
    m_maxActive = magnitude;
}

uint32_t HTTPConnectionManager::GetActiveChannelCount() const {
    uint32_t count = 0;
    for (const HTTPRequest* channel : m_channels) count += channel != nullptr ? 1 : 0;
    return count;
}

void HTTPConnectionManager::SetHostTransferCallbacks(HostStartGet startGet, HostStartPost startPost, HostPoll poll,
                                                     HostCancel cancel) {
    m_hostStartGet = startGet;
    m_hostStartPost = startPost;
    m_hostPoll = poll;
    m_hostCancel = cancel;
    m_hostLineEnds = HasHostStart();
}

void HTTPConnectionManager::SetHostStartGetCallback(HostStartGetWithData callback, void* data) {
    m_hostStartGetWithData = callback;
    m_hostStartGetData = data;
    m_hostLineEnds = HasHostStart();
}

void HTTPConnectionManager::SetHostStartPostCallback(HostStartPostWithData callback, void* data) {
    m_hostStartPostWithData = callback;
    m_hostStartPostData = data;
    m_hostLineEnds = HasHostStart();
}

bool HTTPConnectionManager::HasHostStart() const {
    return (m_hostStartGet != nullptr && m_hostStartPost != nullptr) ||
           (m_hostStartGetWithData != nullptr && m_hostStartPostWithData != nullptr);
}

// --- The pending form ---

bool HTTPConnectionManager::AddPostValue(const String& name, const String& value, uint32_t sizeHint) {
    return HTTPAddPostPair(m_pendingForm, name, value.GetBuffer(), value.GetLength(), sizeHint);
}

bool HTTPConnectionManager::AddPostData(const String& name, const Buffer& value, uint32_t sizeHint) {
    return HTTPAddPostPair(m_pendingForm, name, value.GetData(), value.GetSize(), sizeHint);
}

void HTTPConnectionManager::AppendPostText(const String& text) {
    if (!text.IsEmpty()) m_pendingForm.AddData(text.GetLength(), text.GetBuffer());
}

// --- Making requests ---

uint32_t HTTPConnectionManager::ResolveCookie(const String& host, const String& given, String& cookie) {
    cookie.Empty();
    if (m_network == nullptr || !m_network->AreCookiesEnabled()) return 0;
    cookie = given;
    ClientServerList& servers = m_network->GetClientServerList();
    ServerInfos* record = servers.FindHost(host);
    if (record == nullptr) record = servers.AddHost(host, String());
    if (record == nullptr) return 0;
    if (cookie.IsEmpty()) cookie = record->cookie;
    return record->id;
}

bool HTTPConnectionManager::MakeRequest(HTTPRequestKind kind, const String& url, const String& cookie,
                                        const Buffer* data, const String* fileName,
                                        const HTTPRequestCallbacks& callbacks) {
    String target = url;
    String host;
    int32_t port = 0;
    bool secure = false;
    if (ParseURL(target, host, port, secure)) target += "/";
    String jar;
    const uint32_t serverId = ResolveCookie(host, cookie, jar);
    HTTPRequest* request = nullptr;
    const bool isSOAP = data != nullptr && data->FindData(5, "<soap", 0) != Buffer::kNotFound;
    switch (kind) {
        case kHTTPRequestGet:
            request = HTTPRequest::CreateGet(target, jar, m_network, m_hostLineEnds, !m_useHostTransfers);
            break;
        case kHTTPRequestPost: {
            const bool isPlain = target.Find("https://") == String::kNotFound;
            request = HTTPRequest::CreatePost(target, jar, *data, m_network, m_hostLineEnds,
                                              !m_useHostTransfers && isSOAP && isPlain);
            break;
        }
        default:
            request = HTTPRequest::CreateUpload(target, jar, *data, *fileName, m_network, m_hostLineEnds);
            break;
    }
    if (request == nullptr) {
        static const char* const kFailures[] = {"Failed to create HTTP Get Request.",
                                                "Failed to create HTTP Post Request.",
                                                "Failed to create HTTP File Post Request."};
        Log::Warning(kLogCategoryNetwork, kFailures[kind - 1]);
        return false;
    }
    request->m_serverId = serverId;
    request->SetCallbacks(callbacks);
    request->m_platform = m_platform;
    if (m_queue.Add(request) == EngineCore::Array<HTTPRequest*>::kInvalidIndex) {
        HTTPRequest::Destroy(request);
        return false;
    }
    request->SetTarget(host, port, secure);
    return true;
}

bool HTTPConnectionManager::Get(const String& url, const String& cookie, const HTTPRequestCallbacks& callbacks) {
    return MakeRequest(kHTTPRequestGet, url, cookie, nullptr, nullptr, callbacks);
}

bool HTTPConnectionManager::Get(const String& url, const String& cookie, HTTPDataCallback callback, void* context1,
                                void* context2) {
    return Get(url, cookie, DataCallbacks(callback, context1, context2));
}

bool HTTPConnectionManager::Post(const String& url, const String& cookie, const HTTPRequestCallbacks& callbacks) {
    const bool isMade = MakeRequest(kHTTPRequestPost, url, cookie, &m_pendingForm, nullptr, callbacks);
    m_pendingForm.SetDataSize(0);
    return isMade;
}

bool HTTPConnectionManager::Post(const String& url, const String& cookie, HTTPDataCallback callback, void* context1,
                                 void* context2) {
    return Post(url, cookie, DataCallbacks(callback, context1, context2));
}

bool HTTPConnectionManager::UploadFile(const String& url, const String& cookie, const Buffer& data,
                                       const String& fileName, const HTTPRequestCallbacks& callbacks) {
    return MakeRequest(kHTTPRequestUpload, url, cookie, &data, &fileName, callbacks);
}

bool HTTPConnectionManager::UploadFile(const String& url, const String& cookie, const Buffer& data,
                                       const String& fileName, HTTPDataCallback callback, void* context1,
                                       void* context2) {
    return UploadFile(url, cookie, data, fileName, DataCallbacks(callback, context1, context2));
}

// --- Ending requests ---

void HTTPConnectionManager::CloseChannel(uint32_t channel) {
    HTTPRequest* request = m_channels[channel];
    if (request != nullptr && request->m_finished) return;
    if (request != nullptr) {
        // Cookies go to the jar of the host that set them, and to no other.
        if (m_network != nullptr && m_network->AreCookiesEnabled() && !request->m_cookies.IsEmpty() &&
            request->m_serverId != 0) {
            if (ServerInfos* record = m_network->GetClientServerList().FindHostById(request->m_serverId)) {
                HTTPMergeCookies(request->m_cookies, record->cookie);
            }
        }
        request->m_finished = true;
        request->Close();
        if (request->m_ownSockets || !HasHostStart()) return;
    }
    if (m_hostCancelWithData != nullptr) {
        m_hostCancelWithData(static_cast<int32_t>(channel), m_hostCancelData);
    } else if (m_hostCancel != nullptr) {
        m_hostCancel(static_cast<int32_t>(channel));
    }
}

void HTTPConnectionManager::Cancel(void* context1) {
    // Never waits for the worker: while it holds the channels, a request is only marked, and the next update
    // ends it without a callback (only updates call back, and only the main thread reads the callbacks).
    const bool isLocked = m_isUpdating || m_mutex.TryLock();
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        HTTPRequest* request = m_channels[i];
        if (request == nullptr || request->m_finished || request->m_callbacks.dataContext1 != context1) continue;
        if (isLocked) {
            CloseChannel(i);
        } else {
            request->m_cancelled = true;
        }
    }
    if (isLocked && !m_isUpdating) m_mutex.Unlock();
    for (uint32_t i = m_queue.GetCount(); i-- > 0;) {
        if (m_queue[i]->m_callbacks.dataContext1 != context1) continue;
        HTTPRequest::Destroy(m_queue[i]);
        m_queue.RemoveAt(i);
    }
}

void HTTPConnectionManager::StopWorker() {
    // The worker sees the stop at once instead of at the end of its poll.
    Stop();
    WakeWorker();
    StopAndWaitUntilIdle(kStopPollMicroseconds);
    m_isWorkerLeaving = false;
}

void HTTPConnectionManager::DestroyAll(bool notifyHost) {
    for (HTTPRequest* request : m_queue) HTTPRequest::Destroy(request);
    m_queue.RemoveAll(false);
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        HTTPRequest* request = m_channels[i];
        if (request == nullptr) continue;
        if (notifyHost && !request->m_ownSockets && HasHostStart()) {
            if (m_hostCancelWithData != nullptr) {
                m_hostCancelWithData(static_cast<int32_t>(i), m_hostCancelData);
            } else if (m_hostCancel != nullptr) {
                m_hostCancel(static_cast<int32_t>(i));
            }
        }
        HTTPRequest::Destroy(request);
        m_channels[i] = nullptr;
    }
}

void HTTPConnectionManager::CancelAll(bool notifyHost) {
    if (m_isUpdating) {
        // Called from a callback: the worker may be waiting for the lock this update holds.
        m_isCancelAllPending = true;
        m_cancelAllNotifies = m_cancelAllNotifies || notifyHost;
        return;
    }
    StopWorker();
    m_mutex.Lock();
    DestroyAll(notifyHost);
    m_mutex.Unlock();
}

void HTTPConnectionManager::RecycleRequest(HTTPRequest* request) {
    Buffer& body = request->m_responseBody;
    if (body.GetCapacity() > m_spareBody.GetCapacity() && body.GetCapacity() <= HTTPRequest::kMaxPendingBody) {
        m_spareBody.Swap(body);
        m_spareBody.Clear(false);
    }
    HTTPRequest::Destroy(request);
}

void HTTPConnectionManager::DropPendingStatus() {
    if (m_network == nullptr) return;
    ClientServerList& servers = m_network->GetClientServerList();
    if (servers.networkStatus == kNetworkStatusPending) servers.networkStatus = kNetworkStatusNone;
}

void HTTPConnectionManager::FailChannel(uint32_t channel, HTTPRequest* request, const char* format,
                                       const char* otherwise) {
    // The URL came from a pack, a script or a server's redirect: its control bytes are spelled out.
    const String url = format != nullptr ? PrintableText(request->m_url) : String();
    if (format != nullptr) Log::WarningF(kLogCategoryTransfer, format, url.GetBuffer());
    // Why, in words a user reads: the owner may pass them on. Requests dropped past the response limit without a
    // line of their own are logged together by Update, once a frame.
    const String reason = request->DescribeFailure(otherwise);
    if (format != nullptr) Log::MessageF(kLogCategoryTransfer, "%s: %s", url.GetBuffer(), reason.GetBuffer());
    const HTTPRequestCallbacks& callbacks = request->m_callbacks;
    if (callbacks.failure != nullptr) {
        callbacks.failure(reason.GetBuffer(), callbacks.dataContext1, callbacks.dataContext2);
    }
    request->m_statusAccepted = false;
    request->Deliver();
    DropPendingStatus();
    CloseChannel(channel);
}

// --- The per-frame step ---

void HTTPConnectionManager::Update() {
    ++m_updateCount;
    if (m_queue.IsEmpty() && GetActiveChannelCount() == 0) return;
    m_isMainWaiting.store(true, std::memory_order_relaxed);
    bool isLocked = m_mutex.TryLock();
    for (int attempt = 0; !isLocked && attempt < kLockAttempts; ++attempt) {
        usleep(kLockRetryMicroseconds);
        isLocked = m_mutex.TryLock();
    }
    m_isMainWaiting.store(false, std::memory_order_relaxed);
    if (!isLocked) return;
    m_isUpdating = true;
    bool isChanged = false;
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        HTTPRequest* request = m_channels[i];
        if (request == nullptr || !request->m_finished) continue;
        RecycleRequest(request);
        m_channels[i] = nullptr;
        isChanged = true;
    }
    bool isWakeNeeded = false;
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        HTTPRequest* request = m_channels[i];
        if (request == nullptr || request->m_finished) continue;
        // A full body is about to be taken: the worker reads again.
        if (request->IsBodyFull()) isWakeNeeded = true;
        if (UpdateChannel(i, request)) isChanged = true;
    }
    if (!isChanged && StartQueued()) isWakeNeeded = true;
    m_isUpdating = false;
    m_mutex.Unlock();
    if (isWakeNeeded) WakeWorker();
    if (m_droppedThisUpdate > 0) {
        Log::WarningF(kLogCategoryTransfer, "%s: no answer within %u s (%u request(s) dropped)",
                      PrintableText(m_firstDropped).GetBuffer(), GetResponseTimeLimit(), m_droppedThisUpdate);
        m_droppedThisUpdate = 0;
        m_firstDropped.Empty();
    }
    if (m_isCancelAllPending) {
        m_isCancelAllPending = false;
        const bool notify = m_cancelAllNotifies;
        m_cancelAllNotifies = false;
        CancelAll(notify);
    }
}

bool HTTPConnectionManager::UpdateChannel(uint32_t channel, HTTPRequest* request) {
    // A cancelled request's owner may be gone: not even its cancel query is asked.
    if (request->m_cancelled) {
        CloseChannel(channel);
        return true;
    }
    if (request->IsCancelRequested()) {
        request->m_failed = true;
        request->m_statusAccepted = false;
        CloseChannel(channel);
        return true;
    }
    const uint64_t transferredBefore = request->m_transferred;
    if (!request->m_ownSockets && (m_hostPoll != nullptr || m_hostPollWithData != nullptr)) PollHost(channel, request);
    request->m_gotData = request->m_transferred != 0;

    if (!request->m_responseHeader.IsEmpty() && !request->m_redirectChecked) {
        request->m_redirectChecked = true;
        if (HTTPIsRedirectStatus(HTTPReadStatusCode(request->m_responseHeader))) {
            FollowRedirect(channel, request);
            return true;
        }
    }
    if (request->m_failed) {
        FailChannel(channel, request, "%s failed");
        return true;
    }
    if (request->m_isRestarted) {
        // Before any byte of the new version reaches the owner, what it kept of the old one goes.
        request->m_isRestarted = false;
        const HTTPRequestCallbacks& callbacks = request->m_callbacks;
        if (callbacks.restart == nullptr || !callbacks.restart(callbacks.dataContext1, callbacks.dataContext2)) {
            request->m_resumeFailure =
                "the server answered a resume with the whole file, and the bytes already handed on cannot be replaced";
            FailChannel(channel, request, "%s failed");
            return true;
        }
    }
    if (request->m_complete) {
        if (!request->m_statusAccepted) {
            FailChannel(channel, request, "%s failed");
            return true;
        }
        if (request->Deliver()) {
            CloseChannel(channel);
            return true;
        }
        if (request->m_suspended) {
            m_channels[channel] = nullptr;
            request->m_channel = -1;
            if (m_queue.Add(request) == EngineCore::Array<HTTPRequest*>::kInvalidIndex) HTTPRequest::Destroy(request);
            return true;
        }
        if (!request->TimedOut()) return false;
        // An owner that never takes the whole body ends with a failure, not with a part of it.
        FailChannel(channel, request, "%s timeout", "the transfer timed out");
        return true;
    }
    const bool isEnded = request->Deliver();
    if (isEnded && !request->m_responseHeader.IsEmpty()) {
        if (request->m_callbacks.data != nullptr || request->m_noContentLength) {
            CloseChannel(channel);
            return true;
        }
    } else if (request->m_suspended) {
        m_channels[channel] = nullptr;
        request->m_channel = -1;
        if (m_queue.Add(request) == EngineCore::Array<HTTPRequest*>::kInvalidIndex) HTTPRequest::Destroy(request);
        return true;
    }
    request->m_timer.Update();
    if (HasHostStart() && !request->m_ownSockets && request->m_transferred != transferredBefore) {
        request->RestartTimer();
    }
    if ((request->m_ownSockets || !HasHostStart()) && request->IsPastResponseLimit(GetResponseTimeLimit())) {
        // A peer that drips its handshake or header byte by byte never lets the inactivity rule end it.
        if (m_droppedThisUpdate++ == 0) m_firstDropped = request->m_url;
        FailChannel(channel, request, nullptr, "the server did not answer in time");
        return true;
    }
    if ((m_network != nullptr && !m_network->IsActive()) || request->TimedOut()) {
        // A transfer cut short is never passed off as complete.
        FailChannel(channel, request, "%s timeout", "the transfer timed out");
        return true;
    }
    return false;
}

void HTTPConnectionManager::FollowRedirect(uint32_t channel, HTTPRequest* request) {
    String location;
    HTTPReadLocation(request->m_responseHeader, location);
    if (location.IsEmpty()) {
        // The body of a redirect is not the file asked for: without a place to go, the transfer fails.
        FailChannel(channel, request, "%s: redirect without a Location");
        return;
    }
    HTTPParseHeaderField(request->m_responseHeader, kHTTPFieldSetCookie, &request->m_cookies);

    // The location is read against the URL that was asked for; one given without its scheme was asked for on
    // the scheme it was connected with.
    const String& asked = request->m_url;
    const String base = EngineCore::System::IsWebURL(asked.GetBuffer())
                            ? asked
                            : String(request->m_secure ? "https://" : "http://") + asked;
    String url = ResolveURL(location, base);
    String host;
    int32_t port = 0;
    bool secure = false;
    const char* refusal = nullptr;
    // Why, for the user (FailChannel passes it on).
    String reason;
    if (!EngineCore::System::IsWebURL(url.GetBuffer())) {
        refusal = "%s: redirect refused (not an http or https location)";
        // A location without a scheme of its own took the base's: one other than http and https is the server's.
        String scheme = GetURLScheme(url);
        if (scheme.GetLength() > kMaxShownScheme) scheme.Empty();
        reason.Format("a redirect to %s%s was refused (only http and https are followed)",
                      scheme.IsEmpty() ? "an unknown scheme" : scheme.GetBuffer(), scheme.IsEmpty() ? "" : ":");
    } else {
        // A resolved URL with a host always has a path: nothing is appended.
        ParseURL(url, host, port, secure);
    }
    if (refusal == nullptr && request->m_secure && !secure) {
        refusal = "%s: redirect refused (https to http)";
        reason = "a redirect from https to http was refused";
    }
    if (refusal == nullptr && request->m_redirectCount >= kMaxRedirects) {
        refusal = "%s: too many redirects";
        reason.Format("too many redirects (more than %u)", kMaxRedirects);
    }
    if (refusal != nullptr) {
        FailChannel(channel, request, refusal, reason.GetBuffer());
        return;
    }
    // The old request's cookies reach its own jar before the new request reads the new host's.
    CloseChannel(channel);

    const bool isSameOrigin = secure == request->m_secure && port == request->m_port &&
                              host.Compare(request->m_connectHost, false) == 0;
    String jar;
    const uint32_t serverId = ResolveCookie(host, String(), jar);
    HTTPRequest* next = nullptr;
    // "303 See Other" names a page to GET whatever the request was.
    const bool isSeeOther = HTTPReadStatusCode(request->m_responseHeader) == 303;
    if (request->m_kind == kHTTPRequestGet || !isSameOrigin || isSeeOther) {
        // A body (a form, a password) follows only to the origin it was sent to.
        next = HTTPRequest::CreateGet(url, jar, m_network, m_hostLineEnds, request->m_ownSockets);
    } else {
        next = HTTPRequest::Allocate(m_network);
        if (next != nullptr) {
            next->SetURL(request->m_kind, url);
            next->m_ownSockets = request->m_ownSockets;
            next->m_headerLines = request->m_headerLines;
            next->m_body = request->m_body;
            next->m_uploadFileName = request->m_uploadFileName;
            next->WriteRequestText();
        }
    }
    if (next == nullptr) {
        Log::Warning(kLogCategoryNetwork, "Failed to create HTTP Get Request.");
        return;
    }
    next->m_serverId = serverId;
    next->SetCallbacks(request->m_callbacks);
    next->m_platform = request->m_platform;
    next->m_redirectCount = request->m_redirectCount + 1;
    next->SetTarget(host, port, secure);
    next->CarryResume(*request);
    if (m_queue.Add(next) == EngineCore::Array<HTTPRequest*>::kInvalidIndex) HTTPRequest::Destroy(next);
}

void HTTPConnectionManager::PollHost(uint32_t channel, HTTPRequest* request) {
    uint32_t word = 0;
    const void* data = nullptr;
    const char* headerText = nullptr;
    // The host's poll counts in 32 bits: a host transfer's counts are its own, taken as it gives them.
    uint32_t transferred = static_cast<uint32_t>(request->m_transferred);
    uint32_t contentLength =
        request->m_contentLength > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(request->m_contentLength);
    const bool isRunning =
        m_hostPoll != nullptr
            ? m_hostPoll(static_cast<int32_t>(channel), &transferred, &contentLength, &word, &data, &headerText)
            : m_hostPollWithData(static_cast<int32_t>(channel), &transferred, &contentLength, &word, &data,
                                 &headerText, m_hostPollData);
    request->m_transferred = transferred;
    request->m_contentLength = contentLength;
    request->m_complete = !isRunning;
    if (request->m_responseHeader.IsEmpty() && headerText != nullptr && headerText[0] != 0) {
        request->m_responseHeader = headerText;
        request->m_statusAccepted = HTTPIsStatusAccepted(request->m_responseHeader);
        int64_t length = 0;
        request->m_noContentLength =
            !HTTPParseHeaderField(request->m_responseHeader, kHTTPFieldContentLength, &length);
    }
    if (request->m_transferred != 0 && data != nullptr) {
        request->m_responseBody.AddData(transferred, data);
    }
}

void HTTPConnectionManager::StartHostTransfer(uint32_t channel, HTTPRequest* request) {
    String lines = request->m_headerLines;
    lines += request->m_resumeLine;
    const int32_t number = static_cast<int32_t>(channel);
    if (request->m_body.IsEmpty()) {
        if (m_hostStartGetWithData != nullptr) {
            m_hostStartGetWithData(number, request->m_url.GetBuffer(), lines.GetBuffer(), m_hostStartGetData);
        } else {
            m_hostStartGet(number, request->m_url.GetBuffer(), lines.GetBuffer());
        }
    } else {
        const bool isUpload = !request->m_uploadFileName.IsEmpty();
        if (m_hostStartPostWithData != nullptr) {
            m_hostStartPostWithData(number, request->m_url.GetBuffer(), request->m_body.GetData(),
                                    request->m_body.GetSize(), isUpload, lines.GetBuffer(), m_hostStartPostData);
        } else {
            m_hostStartPost(number, request->m_url.GetBuffer(), request->m_body.GetData(), request->m_body.GetSize(),
                            isUpload, lines.GetBuffer());
        }
    }
    request->m_sendPending = false;
}

bool HTTPConnectionManager::StartQueued() {
    if (m_queue.IsEmpty()) return false;
    if (GetActiveChannelCount() >= static_cast<uint32_t>(m_maxActive)) return false;
    uint32_t slot = kChannelCount;
    for (uint32_t probe = 0; probe < kChannelCount; ++probe) {
        const uint32_t candidate = (m_nextSlot + probe) % kChannelCount;
        if (m_channels[candidate] == nullptr) {
            slot = candidate;
            break;
        }
    }
    if (slot == kChannelCount) return false;
    HTTPRequest* request = nullptr;
    for (uint32_t i = 0; i < m_queue.GetCount(); ++i) {
        HTTPRequest* candidate = m_queue[i];
        if (candidate->IsCancelRequested()) {
            m_queue.RemoveAt(i);
            HTTPRequest::Destroy(candidate);
            return false;
        }
        if (candidate->m_suspended && !candidate->CheckResume()) continue;
        m_queue.RemoveAt(i);
        request = candidate;
        break;
    }
    if (request == nullptr) return false;
    if (request->m_responseBody.GetCapacity() < m_spareBody.GetCapacity()) {
        // The spare's earlier bytes lie past the size and are never delivered.
        request->m_responseBody.Swap(m_spareBody);
        request->m_responseBody.Clear(false);
        m_spareBody.Clear(false);
    }
    m_channels[slot] = request;
    request->m_channel = static_cast<int32_t>(slot);
    request->StartResponseClock();
    if (HasHostStart() && !request->m_ownSockets) {
        StartHostTransfer(slot, request);
    } else {
        if (m_isWorkerLeaving) {
            // The worker decided to end before this request came: let it go, then start it again.
            while (IsRunning()) usleep(100);
            m_isWorkerLeaving = false;
        }
        EnsureStarted();
    }
    request->RestartTimer();
    m_nextSlot = (m_nextSlot + 1) % kChannelCount;
    return true;
}

// --- Pages ---

int32_t HTTPConnectionManager::OpenURL(const String& url, const String& target) {
    if (url.IsEmpty()) return 0;
    const bool isStandalone = m_network != nullptr && m_network->AreCookiesEnabled();
    const bool isFile = EngineCore::FileUtils::IsFileURI(url);
    if (!(isFile && isStandalone)) {
        const String window = target.IsEmpty() ? String("_self") : target;
        if (m_hostOpenURL != nullptr) return m_hostOpenURL(url.GetBuffer(), window.GetBuffer());
        if (m_hostOpenURLWithData != nullptr) {
            return m_hostOpenURLWithData(url.GetBuffer(), window.GetBuffer(), m_hostOpenURLData);
        }
    }
    if (!isStandalone) return 0;
    // Only web pages are opened; System::OpenURL logs and refuses any other scheme.
    return EngineCore::System::OpenURL(url) ? 1 : 0;
}

}  // namespace ClientCore
}  // namespace Nalvora
