// The client's HTTP client: GET, form or SOAP POST and file-upload requests wait in a queue, take one of 32
// channels (at most maxActive at once) and are connected, sent and received by a worker thread; each frame
// Update hands their bytes to the owners' data callbacks, follows redirects, parks suspended transfers and
// ends failed and timed-out ones. A host application embedding the engine may carry the transfers itself
// through host callbacks; the stand-alone player installs none.
//
// Memory contract: made by NetworkManager::Initialize (Memory::New, kMemoryTagNetwork) and destroyed with
// the network manager. Requests are allocated under kMemoryTagNetwork when made and destroyed by the update
// after the one that ended them (queued ones by Cancel, CancelAll or destruction). The queue and the
// pending form grow on demand and keep their storage. The largest body storage of a request ended by Update
// (up to HTTPRequest::kMaxPendingBody bytes) is kept and handed to the next request started, until
// destruction; it holds no bytes when handed over.
// Threads: every operation runs on the main thread, except Run (the worker "HTTPConnectionManager"). The
// mutex guards the channels and the requests in them: the worker holds it while it moves connections on,
// sends and receives, none of which waits on the network; Update and Cancel take it only with TryLock (a busy
// worker defers the step to a later frame), CancelAll and the destructor wait for the worker to stop. Every
// callback runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace ClientCore {

class NetworkManager;

class HTTPConnectionManager : public EngineCore::Thread {
public:
    static constexpr uint32_t kChannelCount = 32;
    // Redirects a transfer follows before it fails.
    static constexpr uint32_t kMaxRedirects = 10;
    static constexpr int32_t kMaxActiveLimit = 8;
    // Seconds a request may wait on its peer for a connection or for a response header, unless
    // "HTTPResponseTimeLimit" says otherwise.
    static constexpr uint32_t kDefaultResponseTimeLimit = 60;

    // --- Host transfers (the variants "WithData" receive their own user data last) ---
    typedef void (*HostStartGet)(int32_t channel, const char* url, const char* headerLines);
    typedef void (*HostStartPost)(int32_t channel, const char* url, const void* body, uint32_t size, bool isUpload,
                                  const char* headerLines);
    // False once the transfer has ended. transferred and contentLength are updated in place; data and
    // headerText, when set, give the bytes received since the last poll and the response header.
    typedef bool (*HostPoll)(int32_t channel, uint32_t* transferred, uint32_t* contentLength, uint32_t* word,
                             const void** data, const char** headerText);
    typedef void (*HostCancel)(int32_t channel);
    typedef int32_t (*HostOpenURL)(const char* url, const char* target);
    typedef void (*HostStartGetWithData)(int32_t channel, const char* url, const char* headerLines, void* data);
    typedef void (*HostStartPostWithData)(int32_t channel, const char* url, const void* body, uint32_t size,
                                          bool isUpload, const char* headerLines, void* data);
    typedef bool (*HostPollWithData)(int32_t channel, uint32_t* transferred, uint32_t* contentLength,
                                     uint32_t* word, const void** bytes, const char** headerText, void* data);
    typedef void (*HostCancelWithData)(int32_t channel, void* data);
    typedef int32_t (*HostOpenURLWithData)(const char* url, const char* target, void* data);

    HTTPConnectionManager();
    ~HTTPConnectionManager() override;
    HTTPConnectionManager(const HTTPConnectionManager&) = delete;
    HTTPConnectionManager& operator=(const HTTPConnectionManager&) = delete;

    void SetNetworkManager(NetworkManager* network) { m_network = network; }

    // --- Requests (false, with a warning, when the request cannot be made; no callback is then called) ---
    // The cookie given is sent as it is; an empty one takes the host's jar (when cookies are enabled).
    bool Get(const String& url, const String& cookie, const HTTPRequestCallbacks& callbacks);
    bool Get(const String& url, const String& cookie, HTTPDataCallback callback, void* context1, void* context2);
    // A POST of the pending form, which is empty afterwards (also when no request is made).
    bool Post(const String& url, const String& cookie, const HTTPRequestCallbacks& callbacks);
    bool Post(const String& url, const String& cookie, HTTPDataCallback callback, void* context1, void* context2);
    bool UploadFile(const String& url, const String& cookie, const Buffer& data, const String& fileName,
                    const HTTPRequestCallbacks& callbacks);
    bool UploadFile(const String& url, const String& cookie, const Buffer& data, const String& fileName,
                    HTTPDataCallback callback, void* context1, void* context2);
    // Ends every request whose first data context is the given one, without calling its callbacks. Never waits
    // for the worker: a request it is serving is ended by the next Update (still without callbacks).
    void Cancel(void* context1);
    // Stops the worker and drops every request; the host is told of its transfers when asked.
    void CancelAll(bool notifyHost);
    // The main-thread step, once per frame.
    void Update();
    // Updates run so far: a frame number for what the data callbacks log once a frame.
    uint32_t GetUpdateCount() const { return m_updateCount; }

    // --- The pending form ---
    // Appends name=value ('&' between pairs; names and values as given, ready for the wire). A size hint
    // first makes room for that many more bytes. False when memory runs out.
    bool AddPostValue(const String& name, const String& value, uint32_t sizeHint = 0);
    bool AddPostData(const String& name, const Buffer& value, uint32_t sizeHint = 0);
    // Appends the text with no separator.
    void AppendPostText(const String& text);
    void ClearPostBody() { m_pendingForm.SetDataSize(0); }
    const Buffer& GetPendingForm() const { return m_pendingForm; }

    // --- Pages ---
    // Opens a page for the user: through the host's open callback when one is installed, else (stand-alone
    // client) an http:// or https:// URL in the desktop's browser; any other scheme is logged and refused.
    int32_t OpenURL(const String& url, const String& target);

    // --- Settings and state ---
    // Transfers running at once: the value's magnitude clamped to 1..8 (0 gives 1).
    void SetMaxActive(int32_t value);
    int32_t GetMaxActive() const { return m_maxActive; }
    void SetUseHostTransfers(bool on) { m_useHostTransfers = on; }
    // The longest wait on a peer, process-wide ("HTTPResponseTimeLimit", seconds; 0 lifts it): a request
    // whose connection (look-up, connect, proxy, TLS handshake) or response header (from the moment the
    // request is sent) takes longer fails, one log line a frame however many do.
    static void SetResponseTimeLimit(uint32_t seconds) { s_responseTimeLimit.store(seconds); }
    static uint32_t GetResponseTimeLimit() { return s_responseTimeLimit.load(); }
    const String& GetSourcePage() const { return m_sourcePage; }
    void SetSourcePage(const String& page) { m_sourcePage = page; }
    // Channels holding a request (finished ones included), and requests waiting.
    uint32_t GetActiveChannelCount() const;
    uint32_t GetQueuedRequestCount() const { return m_queue.GetCount(); }

    // --- Host callbacks (each start pair also switches header lines to LF line ends) ---
    void SetHostTransferCallbacks(HostStartGet startGet, HostStartPost startPost, HostPoll poll, HostCancel cancel);
    // The variants with user data, one function at a time.
    void SetHostStartGetCallback(HostStartGetWithData callback, void* data);
    void SetHostStartPostCallback(HostStartPostWithData callback, void* data);
    void SetHostPollCallback(HostPollWithData callback, void* data) {
        m_hostPollWithData = callback;
        m_hostPollData = data;
    }
    void SetHostCancelCallback(HostCancelWithData callback, void* data) {
        m_hostCancelWithData = callback;
        m_hostCancelData = data;
    }
    void SetHostOpenURLCallback(HostOpenURL callback) { m_hostOpenURL = callback; }
    void SetHostOpenURLCallbackWithData(HostOpenURLWithData callback, void* data) {
        m_hostOpenURLWithData = callback;
        m_hostOpenURLData = data;
    }

protected:
    // The worker: connects, sends and receives for the channels' requests; ends when none holds a socket.
    int Run() override;

private:
    bool MakeRequest(HTTPRequestKind kind, const String& url, const String& cookie, const Buffer* data,
                     const String* fileName, const HTTPRequestCallbacks& callbacks);
    // The host's record id and jar for a request to the URL's host (0 and the given cookie without cookies).
    uint32_t ResolveCookie(const String& host, const String& given, String& cookie);
    // Marks a channel's request finished (merging its cookies into its host's jar) and closes its socket.
    void CloseChannel(uint32_t channel);
    // Steps of Update for one running request (a transfer that starts over asks its owner to drop what it kept
    // first); true when something changed.
    bool UpdateChannel(uint32_t channel, HTTPRequest* request);
    // A redirect answer, followed (a resumed transfer's next request asks for the same bytes) or refused (without a
    // Location, too many, to another scheme than http or https, from https to http): the channel is closed either
    // way.
    void FollowRedirect(uint32_t channel, HTTPRequest* request);
    void FailChannel(uint32_t channel, HTTPRequest* request, const char* format, const char* otherwise = nullptr);
    void PollHost(uint32_t channel, HTTPRequest* request);
    // Starts the first queued request that may start; true when one did.
    bool StartQueued();
    void StartHostTransfer(uint32_t channel, HTTPRequest* request);
    bool HasHostStart() const;
    void StopWorker();
    void WakeWorker();
    void DestroyAll(bool notifyHost);
    void DropPendingStatus();
    // Destroys a request, keeping its body's storage as the spare when it is the larger one.
    void RecycleRequest(HTTPRequest* request);

    HTTPRequest* m_channels[kChannelCount];
    EngineCore::Array<HTTPRequest*> m_queue;
    NetworkManager* m_network;
    HostStartGet m_hostStartGet;
    HostStartPost m_hostStartPost;
    HostPoll m_hostPoll;
    HostCancel m_hostCancel;
    HostOpenURL m_hostOpenURL;
    HostStartGetWithData m_hostStartGetWithData;
    HostStartPostWithData m_hostStartPostWithData;
    HostPollWithData m_hostPollWithData;
    HostCancelWithData m_hostCancelWithData;
    HostOpenURLWithData m_hostOpenURLWithData;
    void* m_hostStartGetData;
    void* m_hostStartPostData;
    void* m_hostPollData;
    void* m_hostCancelData;
    void* m_hostOpenURLData;
    bool m_hostLineEnds;
    String m_sourcePage;
    int32_t m_platform;
    Buffer m_pendingForm;
    int32_t m_maxActive;
    uint32_t m_nextSlot;
    bool m_useHostTransfers;
    EngineCore::Mutex m_mutex;
    // Set while Update holds the mutex, so that a callback's Cancel does not take it again.
    bool m_isUpdating;
    // A CancelAll asked from inside a callback, done when the update ends.
    bool m_isCancelAllPending;
    bool m_cancelAllNotifies;
    // Set by the worker, under the mutex, when it leaves for lack of sockets.
    bool m_isWorkerLeaving;
    // Set while Update tries for the mutex: the worker stays out of it meanwhile.
    std::atomic<bool> m_isMainWaiting;
    // An event descriptor the worker polls beside its sockets: Update signals it when it has emptied a full
    // body or started a request, so that the worker does not sleep out its poll.
    int32_t m_wakeEvent;
    // Storage of an ended request's body (empty, at most kMaxPendingBody bytes), given to the next request
    // started, so that a download does not first fill freshly mapped memory.
    Buffer m_spareBody;
    uint32_t m_updateCount = 0;
    // Requests the response limit ended during this update, and the first one's URL.
    uint32_t m_droppedThisUpdate = 0;
    String m_firstDropped;
    static std::atomic<uint32_t> s_responseTimeLimit;
};

}  // namespace ClientCore
}  // namespace Nalvora
