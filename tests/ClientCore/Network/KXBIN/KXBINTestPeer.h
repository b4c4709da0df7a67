// A KXBIN peer for the connection tests: a listening socket on a loopback address (port 0: the kernel picks
// one) that accepts every connection, records the bytes of each, answers pings with pongs when asked, and
// can send bytes to the connections; plus a parser of the frames it received. One thread serves everything;
// the destructor stops and joins it. And a crowd of clients that connect to a local server at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KXBINTestSupport {

struct Frame {
    std::string magic;
    char letter = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    std::string payload;
};

inline uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The whole frames at the start of the bytes, in order.
inline std::vector<Frame> ParseFrames(const std::string& bytes) {
    std::vector<Frame> frames;
    size_t at = 0;
    while (bytes.size() - at >= 17) {
        const uint32_t length = U32At(bytes, at + 5);
        if (bytes.size() - at - 17 < length) break;
        Frame frame;
        frame.magic = bytes.substr(at, 4);
        frame.letter = bytes[at + 4];
        frame.a = U32At(bytes, at + 9);
        frame.b = U32At(bytes, at + 13);
        frame.payload = bytes.substr(at + 17, length);
        frames.push_back(frame);
        at += 17 + length;
    }
    return frames;
}

class TestPeer {
public:
    explicit TestPeer(const char* address = "127.0.0.1", uint16_t port = 0, bool answerPings = false)
        : m_answerPings(answerPings) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_port = htons(port);
        inet_pton(AF_INET, address, &bound.sin_addr);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0 || listen(m_listener, 64) != 0) {
            close(m_listener);
            m_listener = -1;
            return;
        }
        socklen_t size = sizeof(bound);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &size);
        m_port = ntohs(bound.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TestPeer() {
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        for (Connection& connection : m_connections) {
            if (connection.socket >= 0) close(connection.socket);
        }
        if (m_listener >= 0) close(m_listener);
    }
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    bool IsListening() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }
    size_t ConnectionCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections.size();
    }
    std::string Received(size_t connection) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return connection < m_connections.size() ? m_connections[connection].received : std::string();
    }
    std::vector<Frame> Frames(size_t connection) { return ParseFrames(Received(connection)); }
    // Sends the bytes on every connection accepted so far.
    void SendToAll(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Connection& connection : m_connections) {
            if (connection.socket >= 0) send(connection.socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }

private:
    struct Connection {
        int socket;
        std::string received;
        size_t parsed = 0;
    };

    void Serve() {
        while (!m_stopping) {
            std::vector<pollfd> entries;
            entries.push_back({m_listener, POLLIN, 0});
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const Connection& connection : m_connections) entries.push_back({connection.socket, POLLIN, 0});
            }
            if (poll(entries.data(), entries.size(), 10) <= 0) continue;
            if ((entries[0].revents & POLLIN) != 0) {
                const int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (s >= 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_connections.push_back({s, std::string()});
                }
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = 1; i < entries.size(); ++i) {
                if ((entries[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                Connection& connection = m_connections[i - 1];
                char bytes[4096];
                const ssize_t got = recv(connection.socket, bytes, sizeof(bytes), MSG_DONTWAIT);
                if (got == 0) {
                    // Closed by the other side: poll passes over negative descriptors.
                    close(connection.socket);
                    connection.socket = -1;
                }
                if (got <= 0) continue;
                connection.received.append(bytes, size_t(got));
                if (m_answerPings) AnswerPings(connection);
            }
        }
    }
    void AnswerPings(Connection& connection) {
        const std::vector<Frame> frames = ParseFrames(connection.received);
        for (size_t i = connection.parsed; i < frames.size(); ++i) {
            if (frames[i].b != 256) continue;
            std::string pong("KMS3S", 5);
            const uint32_t fields[3] = {0, frames[i].a, 512};
            pong.append(reinterpret_cast<const char*>(fields), sizeof(fields));
            send(connection.socket, pong.data(), pong.size(), MSG_NOSIGNAL);
        }
        connection.parsed = frames.size();
    }

    bool m_answerPings;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<Connection> m_connections;
    std::thread m_thread;
};

// A crowd of clients of one loopback port for a local server under pressure: every peer connects at once
// without waiting and stays open until Close. A peer counts as ended once the server has closed its end (an end
// of stream, or a reset), and as answered once the server has sent it a byte. Owner's thread only.
class PeerCrowd {
public:
    PeerCrowd(uint16_t port, size_t count) : m_port(port) {
        for (size_t i = 0; i < count; ++i) {
            m_peers.push_back(Peer{Open(), false, false});
            if (m_peers.back().socket < 0) {
                m_peers.pop_back();
                break;
            }
        }
    }
    ~PeerCrowd() { Close(); }
    PeerCrowd(const PeerCrowd&) = delete;
    PeerCrowd& operator=(const PeerCrowd&) = delete;

    size_t Size() const { return m_peers.size(); }
    // Peers whose connection the server has ended, and peers it has answered, so far.
    size_t CountEnded() {
        Look();
        size_t count = 0;
        for (const Peer& peer : m_peers) count += peer.isEnded ? 1 : 0;
        return count;
    }
    size_t CountAnswered() {
        Look();
        size_t count = 0;
        for (const Peer& peer : m_peers) count += peer.isAnswered ? 1 : 0;
        return count;
    }
    // Every ended peer connects again.
    void ReplaceEnded() {
        Look();
        for (Peer& peer : m_peers) {
            if (!peer.isEnded) continue;
            close(peer.socket);
            peer = Peer{Open(), false, false};
        }
    }
    // The bytes to every peer neither ended nor answered yet (a peer still connecting drops them).
    void SendToUnanswered(const std::string& bytes) {
        for (const Peer& peer : m_peers) {
            if (!peer.isEnded && !peer.isAnswered) send(peer.socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    // Every peer leaves.
    void Close() {
        for (const Peer& peer : m_peers) close(peer.socket);
        m_peers.clear();
    }

private:
    struct Peer {
        int socket;
        bool isEnded;
        bool isAnswered;
    };

    int Open() const {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Under way (EINPROGRESS) until the server's backlog takes it; the kernel retries a dropped SYN.
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        return s;
    }
    void Look() {
        for (Peer& peer : m_peers) {
            if (peer.isEnded) continue;
            pollfd entry = {peer.socket, POLLIN, 0};
            if (poll(&entry, 1, 0) <= 0) continue;
            char bytes[256];
            const ssize_t got = recv(peer.socket, bytes, sizeof(bytes), MSG_DONTWAIT);
            peer.isEnded = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            peer.isAnswered = peer.isAnswered || got > 0;
        }
    }

    uint16_t m_port;
    std::vector<Peer> m_peers;
};

// A frame as a server sends it ("KMS3"): the letter, the payload's length, the two words and the payload, the
// numbers little-endian.
inline std::string ServerFrame(char letter, uint32_t a, uint32_t b, const std::string& payload) {
    std::string frame = "KMS3";
    frame += letter;
    for (const uint32_t word : {static_cast<uint32_t>(payload.size()), a, b}) {
        for (int i = 0; i < 4; ++i) frame += static_cast<char>((word >> (8 * i)) & 0xFFu);
    }
    return frame + payload;
}

// A client's user id request ("KMN3", control letter 'T', code 4096) for the old id, naming the application by
// its game id (the demo's is 0x44656D6F): a local server of that application answers it with a new id.
inline std::string UserIDRequestFrame(uint32_t oldID, uint32_t gameID) {
    std::string frame("KMN3T", 5);
    for (const uint32_t word : {5u, oldID, 0x1000u}) {
        for (int i = 0; i < 4; ++i) frame += static_cast<char>((word >> (8 * i)) & 0xFFu);
    }
    frame += '\x02';
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((gameID >> (8 * i)) & 0xFFu);
    return frame;
}

// Whether the peer's first connection has announced its user: a user id request (code 4096, whose first word,
// the user's id until the server gives another, goes to `oldID`) and a hello (code 4).
inline bool HasAnnouncedItsUser(TestPeer& peer, uint32_t& oldID) {
    bool userID = false;
    bool hello = false;
    for (const Frame& frame : peer.Frames(0)) {
        if (frame.b == 0x1000) {
            userID = true;
            oldID = frame.a;
        }
        hello = hello || frame.b == 4;
    }
    return userID && hello;
}

}  // namespace KXBINTestSupport
