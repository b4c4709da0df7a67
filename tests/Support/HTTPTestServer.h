// Loopback peers of the HTTP client tests and benchmarks: a scriptable HTTP/1.0 server on 127.0.0.1 (plain or
// TLS with a certificate made at run time) that records what it receives and answers each request with a
// scripted reply (split writes, stalls, early close, ranges with or without regard to If-Range), a fake SOCKS 4
// proxy that records the handshake, answers with a chosen code and relays a granted connection, a peer that drips
// its answer a byte at a time for ever, and a port whose connects get no answer. Every connection is served by
// its own thread; Stop (or the destructor) ends and joins them all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Crypto/CertificateTestSupport.h"
#include "Support/EventWait.h"

namespace HTTPTestSupport {

// One scripted answer.
struct Reply {
    // Status line and fields, blank line included.
    std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    std::string body;
    // The body is sent this many times (large transfers without a large string).
    uint32_t repeat = 1;
    // Bytes of the head written first, then a pause, then the rest (0: all at once).
    size_t splitHeadAt = 0;
    // Body bytes after which the server closes the connection, or stalls until stopped.
    uint64_t closeAfter = UINT64_MAX;
    uint64_t stallAfter = UINT64_MAX;
    // The body goes out in pieces of this many bytes, so that a transfer spans many frames (0: as fast as the
    // client reads): 5 ms apart, or, with `paceGrant`, each once the test has raised the grant, which the server
    // lowers once the piece is written (or could not be: the client has gone).
    uint32_t paceBytes = 0;
    std::shared_ptr<std::atomic<bool>> paceGrant;

    static Reply Ok(const std::string& body, const std::string& extraFields = std::string()) {
        Reply reply;
        reply.head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraFields + "\r\n";
        reply.body = body;
        return reply;
    }
    // The answer of a server that serves ranges: a request's "Range: bytes=N-" gets 206 and the bytes from N (from
    // `from` instead when given: a server that sends another range than asked), unless its If-Range names neither
    // the ETag nor the Last-Modified of the fields, when the whole body comes with 200, as a conforming server sends
    // a version that changed; with `ignoresIfRange` the range is sent whatever the If-Range. Without a Range, 200.
    static Reply Ranged(const std::string& request, const std::string& body, const std::string& fields = std::string(),
                        bool ignoresIfRange = false, size_t from = std::string::npos) {
        const size_t range = request.find("\r\nRange: bytes=");
        if (range == std::string::npos) return Ok(body, fields);
        const size_t condition = request.find("\r\nIf-Range: ");
        if (condition != std::string::npos && !ignoresIfRange) {
            const size_t start = condition + 12;
            const std::string validator = request.substr(start, request.find("\r\n", start) - start);
            if (fields.find("ETag: " + validator + "\r\n") == std::string::npos &&
                fields.find("Last-Modified: " + validator + "\r\n") == std::string::npos) {
                return Ok(body, fields);
            }
        }
        const size_t first = from != std::string::npos ? from : std::stoul(request.substr(range + 15));
        Reply reply;
        reply.head = "HTTP/1.0 206 Partial Content\r\nContent-Length: " + std::to_string(body.size() - first) +
                     "\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(body.size() - 1) + "/" +
                     std::to_string(body.size()) + "\r\n" + fields + "\r\n";
        reply.body = body.substr(first);
        return reply;
    }
};

// A server certificate for a host name, issued by an authority made at run time (or self-signed). Authorities
// of one name are told apart by their keys only: an authority nobody trusts needs a name of its own.
struct ServerIdentity {
    ServerIdentity(const char* hostName, bool selfSigned, const char* authorityName = "HTTP Test Authority")
        : authorityKey(EVP_RSA_gen(2048)), key(EVP_RSA_gen(2048)) {
        using namespace CertificateTestSupport;
        authority = MakeCertificate(authorityName, nullptr, authorityKey, authorityKey, -kDay, 30 * kDay, true);
        certificate = selfSigned ? MakeCertificate(hostName, nullptr, key, key, -kDay, 30 * kDay, false)
                                 : MakeCertificate(hostName, authority, key, authorityKey, -kDay, 30 * kDay, false);
        authorityPEM = ToPEM(X509_dup(authority));
    }
    ~ServerIdentity() {
        X509_free(certificate);
        X509_free(authority);
        EVP_PKEY_free(key);
        EVP_PKEY_free(authorityKey);
    }
    ServerIdentity(const ServerIdentity&) = delete;
    ServerIdentity& operator=(const ServerIdentity&) = delete;

    EVP_PKEY* authorityKey;
    EVP_PKEY* key;
    X509* authority;
    X509* certificate;
    std::string authorityPEM;
};

// A listening socket on 127.0.0.1 with a free port; -1 on failure.
inline int ListenOnLoopback(uint16_t& port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(s, 64) != 0) {
        close(s);
        return -1;
    }
    socklen_t size = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return s;
}

// A loopback port the kernel just gave a listening socket, free again (nothing serves it at the moment).
inline uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    const int s = ListenOnLoopback(port);
    if (s >= 0) close(s);
    return port;
}

// A port on which nothing listens, held while this lives: its socket is bound on every local address but never
// listens, so connections to it are refused, and no server of a test running beside this one can be given the
// port in the meantime (as it could once a probing socket was closed).
class RefusingPort {
public:
    RefusingPort() : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof(address);
        if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() {
        if (m_socket >= 0) close(m_socket);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_socket;
    uint16_t m_port = 0;
};

// A port of 127.0.0.1 whose connects get no answer while this lives: its listener's queue is kept full by
// connections it never accepts, so the system drops every further connection request (no refusal, no reply)
// and a connect stays under way until its own time-out.
class SilentPort {
public:
    SilentPort() {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_listener, 0) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        // Fillers until one is left waiting: from then on the queue is full.
        for (int i = 0; i < 8 && !m_isSilent; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            m_fillers.push_back(filler);
            pollfd entry = {filler, POLLOUT, 0};
            m_isSilent = poll(&entry, 1, 1000) == 0;
        }
    }
    ~SilentPort() {
        for (int filler : m_fillers) close(filler);
        if (m_listener >= 0) close(m_listener);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    // 0 when the port could not be made silent.
    uint16_t Port() const { return m_isSilent ? m_port : 0; }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    bool m_isSilent = false;
    std::vector<int> m_fillers;
};

// Accepts connections until stopped and serves each on its own thread.
class Acceptor {
public:
    virtual ~Acceptor() { StopAccepting(); }
    uint16_t Port() const { return m_port; }

    void StopAccepting() {
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_connections);
        }
        for (std::thread& thread : threads) thread.join();
        if (m_listener >= 0) close(m_listener);
        m_listener = -1;
    }

protected:
    void StartAccepting() {
        m_listener = ListenOnLoopback(m_port);
        m_thread = std::thread([this] {
            while (!m_stopping) {
                pollfd entry = {m_listener, POLLIN, 0};
                if (poll(&entry, 1, 20) <= 0) continue;
                const int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (s < 0) continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_connections.emplace_back([this, s] {
                    Serve(s);
                    close(s);
                });
            }
        });
    }
    virtual void Serve(int s) = 0;
    // Waits up to the milliseconds, returning early when stopping; false when stopping.
    bool Pause(int milliseconds) {
        for (int waited = 0; waited < milliseconds && !m_stopping; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !m_stopping;
    }

    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::vector<std::thread> m_connections;
};

class HTTPTestServer : public Acceptor {
public:
    typedef std::function<Reply(const std::string& request)> Handler;

    // A plain server, or a TLS one presenting the identity's certificate.
    explicit HTTPTestServer(Handler handler, const ServerIdentity* identity = nullptr) : m_handler(std::move(handler)) {
        if (identity != nullptr) {
            m_context = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(m_context, identity->certificate);
            SSL_CTX_use_PrivateKey(m_context, identity->key);
        }
        StartAccepting();
    }
    ~HTTPTestServer() override {
        StopAccepting();
        if (m_context != nullptr) SSL_CTX_free(m_context);
    }

    // Every request received so far (header and body), in arrival order.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t RequestCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }
    // Connections whose TLS handshake failed.
    int FailedHandshakes() const { return m_failedHandshakes; }
    // Whether a connection is being served (its request read, or its answer sent).
    bool IsServing() const { return m_serving > 0; }

private:
    struct Connection {
        int s;
        SSL* ssl;
        const std::atomic<bool>& stopping;
        int Read(char* bytes, int size) { return ssl ? SSL_read(ssl, bytes, size) : static_cast<int>(recv(s, bytes, size, 0)); }
        // False when the client has gone, or when the server stops while the client reads nothing.
        bool Write(const char* bytes, size_t size) {
            while (size > 0) {
                pollfd entry = {s, POLLOUT, 0};
                if (poll(&entry, 1, 20) == 0) {
                    if (stopping) return false;
                    continue;
                }
                const int chunk = static_cast<int>(size < 65536 ? size : 65536);
                // A plain write takes what fits now; a TLS one, its whole record.
                const int sent = ssl ? SSL_write(ssl, bytes, chunk)
                                     : static_cast<int>(send(s, bytes, chunk, MSG_NOSIGNAL | MSG_DONTWAIT));
                if (sent < 0 && ssl == nullptr && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (sent <= 0) return false;
                bytes += sent;
                size -= static_cast<size_t>(sent);
            }
            return true;
        }
    };

    // The request's header ends at an empty line, with or without CR; a Content-Length names the body.
    static bool IsRequestComplete(const std::string& text) {
        size_t start = 0;
        while (true) {
            const size_t end = text.find('\n', start);
            if (end == std::string::npos) return false;
            const bool isBlank = end == start || (end == start + 1 && text[start] == '\r');
            if (isBlank) {
                const size_t field = text.find("Content-Length: ");
                const size_t bodyStart = end + 1;
                if (field == std::string::npos || field > start) return true;
                const size_t length = std::stoul(text.substr(field + 16));
                return text.size() >= bodyStart + length;
            }
            start = end + 1;
        }
    }

    void Serve(int s) override {
        ++m_serving;
        ServeConnection(s);
        --m_serving;
    }
    void ServeConnection(int s) {
        Connection connection{s, nullptr, m_stopping};
        if (m_context != nullptr) {
            connection.ssl = SSL_new(m_context);
            SSL_set_fd(connection.ssl, s);
            // A busy client (a player drawing its first frames under the sanitizers) may be slow to speak: only a
            // client that hangs meets the event limit.
            timeval timeout{static_cast<time_t>(TestFixtures::kEventLimit.count()), 0};
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            if (SSL_accept(connection.ssl) != 1) {
                ++m_failedHandshakes;
                SSL_free(connection.ssl);
                ERR_clear_error();
                return;
            }
        }
        std::string request;
        char bytes[65536];
        while (!IsRequestComplete(request)) {
            pollfd entry = {s, POLLIN, 0};
            if (connection.ssl == nullptr || SSL_pending(connection.ssl) == 0) {
                if (poll(&entry, 1, 20) == 0) {
                    if (m_stopping) break;
                    continue;
                }
            }
            const int got = connection.Read(bytes, sizeof(bytes));
            if (got <= 0) break;
            request.append(bytes, static_cast<size_t>(got));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        const Reply reply = m_handler(request);
        Send(connection, reply);
        if (connection.ssl != nullptr) {
            SSL_shutdown(connection.ssl);
            SSL_free(connection.ssl);
        }
        ERR_clear_error();
    }

    void Send(Connection& connection, const Reply& reply) {
        const size_t split = reply.splitHeadAt < reply.head.size() ? reply.splitHeadAt : 0;
        if (split > 0) {
            if (!connection.Write(reply.head.data(), split) || !Pause(100)) return;
        }
        if (!connection.Write(reply.head.data() + split, reply.head.size() - split)) return;
        uint64_t sent = 0;
        for (uint32_t round = 0; round < reply.repeat; ++round) {
            size_t offset = 0;
            while (offset < reply.body.size()) {
                uint64_t size = reply.body.size() - offset;
                const uint64_t limit = reply.closeAfter < reply.stallAfter ? reply.closeAfter : reply.stallAfter;
                if (sent + size > limit) size = limit - sent;
                if (reply.paceBytes != 0 && size > reply.paceBytes) size = reply.paceBytes;
                const bool isGranted = reply.paceBytes != 0 && reply.paceGrant != nullptr;
                while (isGranted && !reply.paceGrant->load()) {
                    if (!Pause(5)) return;
                }
                const bool isWritten =
                    size == 0 || connection.Write(reply.body.data() + offset, static_cast<size_t>(size));
                if (isGranted) reply.paceGrant->store(false);
                if (!isWritten) return;
                offset += static_cast<size_t>(size);
                sent += size;
                if (sent == reply.closeAfter) return;
                if (reply.paceBytes != 0 && !isGranted && !Pause(5)) return;
                if (sent == reply.stallAfter) {
                    while (Pause(50)) {
                    }
                    return;
                }
            }
        }
    }

    Handler m_handler;
    SSL_CTX* m_context = nullptr;
    std::vector<std::string> m_requests;
    std::atomic<int> m_failedHandshakes{0};
    std::atomic<int> m_serving{0};
};

// A peer that accepts every connection and answers it with the prefix, then one byte every 50 ms: with a TLS
// record header announcing a long handshake record, a TLS handshake that does not end; with an HTTP status line,
// a header that does not end. Each connection drips for the milliseconds given, then closes: a client still
// waiting on it then was held that long.
class DrippingPeer : public Acceptor {
public:
    // A TLS handshake record of 16 KiB (content type 22, version 3.3), of which only the header is complete.
    static std::string TLSRecordHeader() { return std::string("\x16\x03\x03\x40\x00", 5); }

    // It drips for the tests' longest wait, so that only a wait for the peer itself sees its end.
    explicit DrippingPeer(std::string prefix,
                          int dripMilliseconds = static_cast<int>(
                              std::chrono::milliseconds(TestFixtures::kLongEventLimit).count()))
        : m_prefix(std::move(prefix)), m_dripMilliseconds(dripMilliseconds) {
        StartAccepting();
    }
    ~DrippingPeer() override { StopAccepting(); }
    // Connections accepted, bytes dripped on all of them, and whether a connection has dripped to its end.
    int Accepted() const { return m_accepted; }
    int Dripped() const { return m_dripped; }
    bool HasDrippedToTheEnd() const { return m_hasEnded; }

private:
    void Serve(int s) override {
        ++m_accepted;
        if (send(s, m_prefix.data(), m_prefix.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(m_prefix.size())) return;
        char bytes[4096];
        for (int waited = 0; Pause(50); waited += 50) {
            if (waited >= m_dripMilliseconds) {
                m_hasEnded = true;
                return;
            }
            // What the client sends is read and dropped; a client that has gone ends the connection.
            while (recv(s, bytes, sizeof(bytes), MSG_DONTWAIT) > 0) {
            }
            if (send(s, "a", 1, MSG_NOSIGNAL) != 1) return;
            ++m_dripped;
        }
    }

    std::string m_prefix;
    int m_dripMilliseconds;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_dripped{0};
    std::atomic<bool> m_hasEnded{false};
};

// A SOCKS 4 proxy: records each handshake (the bytes through the user id's zero), answers with the reply
// code, and for a granted connection relays to the relay port on 127.0.0.1 (0: the address asked for).
class Socks4TestProxy : public Acceptor {
public:
    explicit Socks4TestProxy(uint8_t replyCode, uint16_t relayPort = 0) : m_replyCode(replyCode), m_relayPort(relayPort) {
        StartAccepting();
    }
    ~Socks4TestProxy() override { StopAccepting(); }

    std::vector<std::string> Handshakes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handshakes;
    }

private:
    void Serve(int s) override {
        std::string handshake;
        char byte = 0;
        while (handshake.size() < 8 || handshake.back() != 0) {
            pollfd entry = {s, POLLIN, 0};
            if (poll(&entry, 1, 20) == 0) {
                if (m_stopping) return;
                continue;
            }
            if (recv(s, &byte, 1, 0) != 1) return;
            handshake.push_back(byte);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_handshakes.push_back(handshake);
        }
        const char reply[8] = {0, static_cast<char>(m_replyCode), 0, 0, 0, 0, 0, 0};
        send(s, reply, sizeof(reply), MSG_NOSIGNAL);
        if (m_replyCode != 0x5A) return;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        std::memcpy(&target.sin_port, handshake.data() + 2, 2);
        std::memcpy(&target.sin_addr, handshake.data() + 4, 4);
        if (m_relayPort != 0) {
            target.sin_port = htons(m_relayPort);
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(peer, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
            close(peer);
            return;
        }
        char bytes[65536];
        pollfd entries[2] = {{s, POLLIN, 0}, {peer, POLLIN, 0}};
        while (!m_stopping) {
            if (poll(entries, 2, 20) <= 0) continue;
            bool isOpen = true;
            for (int i = 0; i < 2 && isOpen; ++i) {
                if (entries[i].revents == 0) continue;
                const ssize_t got = recv(entries[i].fd, bytes, sizeof(bytes), 0);
                isOpen = got > 0 && send(entries[1 - i].fd, bytes, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
            }
            if (!isOpen) break;
        }
        close(peer);
    }

    uint8_t m_replyCode;
    uint16_t m_relayPort;
    std::vector<std::string> m_handshakes;
};

}  // namespace HTTPTestSupport
