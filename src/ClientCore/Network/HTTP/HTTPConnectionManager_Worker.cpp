// The HTTP client's worker thread: connects the channels' requests and serves their sockets with poll; the
// connections and TLS handshakes move on by non-blocking steps when their sockets are ready.
#include <poll.h>
#include <unistd.h>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

namespace Nalvora {
namespace ClientCore {

namespace {
// Longest wait for socket activity; also how soon a request started meanwhile is connected.
constexpr int kPollMilliseconds = 10;
constexpr uint32_t kYieldMicroseconds = 20;
}  // namespace

int HTTPConnectionManager::Run() {
    if (m_platform != 1) return 0;
    // The sockets, then the wake event.
    pollfd entries[kChannelCount + 1];
    HTTPRequest* owners[kChannelCount];
    while (!IsStopRequested()) {
        // The main thread's frame step goes first.
        while (m_isMainWaiting.load(std::memory_order_relaxed) && !IsStopRequested()) usleep(kYieldMicroseconds);
        uint32_t count = 0;
        bool isWaiting = false;
        bool hasDecrypted = false;
        m_mutex.Lock();
        for (HTTPRequest* request : m_channels) {
            if (request == nullptr || request->IsDone() || request->m_complete || request->m_suspended) continue;
            if (!request->m_ownSockets && HasHostStart()) continue;
            if (!request->IsConnected() && !request->Connect()) {
                // A connection under way waits for its socket (or, while its name is looked up, for the next
                // turn); one that failed and may be tried again gets no socket until a later scan.
                if (request->IsDone() || !request->IsConnecting()) continue;
                const int32_t socket = request->GetPollSocket();
                const short events = request->GetConnectEvents();
                if (socket < 0 || events == 0) {
                    isWaiting = true;
                    continue;
                }
                entries[count] = {socket, events, 0};
                owners[count] = request;
                ++count;
                continue;
            }
            // A full body is not read until the main thread has taken it.
            const short events = static_cast<short>((request->IsBodyFull() ? 0 : POLLIN) |
                                                    (request->m_sendPending ? POLLOUT : 0));
            if (events == 0) {
                isWaiting = true;
                continue;
            }
            if ((events & POLLIN) != 0 && request->HasDecryptedBytes()) hasDecrypted = true;
            entries[count].fd = request->m_socket;
            entries[count].events = events;
            entries[count].revents = 0;
            owners[count] = request;
            ++count;
        }
        if (count == 0 && !isWaiting) {
            // Nothing to serve: the next start runs the thread again.
            m_isWorkerLeaving = true;
            m_mutex.Unlock();
            break;
        }
        m_mutex.Unlock();

        // Sockets are polled without the lock; a socket closed meanwhile is recognised below and skipped.
        // Bytes TLS has decrypted already are taken without waiting for the socket.
        uint32_t polled = count;
        if (m_wakeEvent >= 0) entries[polled++] = {m_wakeEvent, POLLIN, 0};
        const int ready = poll(entries, polled, hasDecrypted ? 0 : kPollMilliseconds);
        if (polled > count && (entries[count].revents & POLLIN) != 0) {
            uint64_t signals = 0;
            const ssize_t got = read(m_wakeEvent, &signals, sizeof(signals));
            (void)got;
        }
        if (ready <= 0 && !hasDecrypted) continue;
        while (m_isMainWaiting.load(std::memory_order_relaxed) && !IsStopRequested()) usleep(kYieldMicroseconds);
        m_mutex.Lock();
        for (uint32_t i = 0; i < count; ++i) {
            HTTPRequest* request = owners[i];
            if (entries[i].revents == 0 && !hasDecrypted) continue;
            bool isPresent = false;
            for (const HTTPRequest* channel : m_channels) isPresent = isPresent || channel == request;
            if (!isPresent || request->GetPollSocket() != entries[i].fd || request->IsDone() || request->m_suspended) continue;
            if (!request->IsConnected()) {
                request->Connect();
                continue;
            }
            if ((entries[i].revents & POLLOUT) != 0 && request->m_sendPending) request->OnWritable();
            const bool isReadable =
                (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 || request->HasDecryptedBytes();
            if (isReadable && request->m_socket >= 0 &&
                !request->m_complete && !request->m_failed && !request->IsBodyFull()) {
                request->OnReadable();
            }
        }
        m_mutex.Unlock();
    }
    return 0;
}

}  // namespace ClientCore
}  // namespace Nalvora
