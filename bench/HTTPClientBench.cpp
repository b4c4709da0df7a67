// 256 MiB from a loopback server through the HTTP client, its bytes handed over by Update in 60-Hz frames,
// beside libcurl's easy interface fetching the same body, over plain HTTP and verified TLS (wall clock); and
// the main thread's time per frame while a transfer runs, against a 2 ms budget.
#include <curl/curl.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PairedBench.h"
#include "Support/HTTPTestServer.h"

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::String;

namespace {

constexpr uint32_t kChunk = 1u << 20;
constexpr uint32_t kChunks = 256;
constexpr uint64_t kBodySize = static_cast<uint64_t>(kChunk) * kChunks;
constexpr auto kFrame = std::chrono::microseconds(16667);

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Received {
    uint64_t bytes = 0;
    bool isEnded = false;
    bool isFailed = false;

    static int32_t OnData(const void*, int32_t length, int64_t, bool complete, const char*, void* context, void*) {
        Received& self = *static_cast<Received*>(context);
        if (length == kHTTPDataRefused) {
            self.isFailed = true;
            self.isEnded = true;
            return kHTTPDataRefused;
        }
        if (length > 0) self.bytes += static_cast<uint64_t>(length);
        if (complete) {
            self.isEnded = true;
            return kHTTPDataFinished;
        }
        // A count that changes while bytes arrive keeps the transfer alive.
        return length > 0 ? static_cast<int32_t>(1 + self.bytes % 1000000007u) : kHTTPDataKeep;
    }
};

size_t CountBytes(char*, size_t size, size_t count, void* context) {
    *static_cast<uint64_t*>(context) += size * count;
    return size * count;
}

// A loopback server (plain or TLS) of the body, the engine's client trusting its authority, and curl.
struct World {
    explicit World(bool secure) : identity("localhost", false), isSecure(secure) {
        signal(SIGPIPE, SIG_IGN);
        Nalvora::EngineCore::Log::Mute();
        std::string chunk(kChunk, 0);
        for (uint32_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<char>(i * 131);
        server.reset(new HTTPTestSupport::HTTPTestServer(
            [chunk](const std::string&) {
                HTTPTestSupport::Reply reply;
                reply.head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n";
                reply.body = chunk;
                reply.repeat = kChunks;
                return reply;
            },
            secure ? &identity : nullptr));
        const char* anchor = identity.authorityPEM.c_str();
        HTTPRequest::SetTestTrustAnchors(&anchor, 1);
        url = std::string(secure ? "https" : "http") + "://localhost:" + std::to_string(server->Port()) + "/big";
        network.reset(new NetworkManager());
        network->Initialize(nullptr, nullptr);
        network->SetSocketTimeout(30);
        curl = curl_easy_init();
    }
    ~World() {
        curl_easy_cleanup(curl);
        network.reset();
        server.reset();
        HTTPRequest::SetTestTrustAnchors(nullptr, 0);
    }

    // Wall seconds of one whole transfer through Update at 60-Hz frames; the main thread's CPU time is added
    // to frameSeconds and the frames counted. Negative when the body did not arrive whole.
    double ThroughEngine() {
        Received received;
        const double start = WallSeconds();
        if (!network->GetHTTPConnectionManager()->Get(String(url.c_str()), String(), &Received::OnData, &received,
                                                     nullptr)) {
            return -1.0;
        }
        auto next = std::chrono::steady_clock::now();
        while (!received.isEnded) {
            const double cpu = PairedBench::ThreadSeconds();
            network->Update();
            frameSeconds += PairedBench::ThreadSeconds() - cpu;
            ++frames;
            next += kFrame;
            std::this_thread::sleep_until(next);
        }
        const double seconds = WallSeconds() - start;
        return received.isFailed || received.bytes != kBodySize ? -1.0 : seconds;
    }

    double ThroughCurl() {
        uint64_t bytes = 0;
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        curl_blob authority;
        authority.data = const_cast<char*>(identity.authorityPEM.data());
        authority.len = identity.authorityPEM.size();
        authority.flags = CURL_BLOB_COPY;
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &authority);
        const double start = WallSeconds();
        const CURLcode result = curl_easy_perform(curl);
        const double seconds = WallSeconds() - start;
        return result != CURLE_OK || bytes != kBodySize ? -1.0 : seconds;
    }

    HTTPTestSupport::ServerIdentity identity;
    bool isSecure;
    std::unique_ptr<HTTPTestSupport::HTTPTestServer> server;
    std::string url;
    std::unique_ptr<NetworkManager> network;
    CURL* curl = nullptr;
    double frameSeconds = 0.0;
    uint64_t frames = 0;
};

PairedBench::Comparison Transfer(bool secure) {
    PairedBench::Comparison comparison = PairedBench::AtMost(secure ? "HTTPS transfer" : "HTTP transfer", "256 MiB",
                                                             "libcurl easy", 1.4);
    // A transfer takes 0.2 to 0.6 s of wall time, a batch being one transfer. Three rounds for each of the five
    // repetitions (the rounds are shared out among them), so that one transfer slowed by the machine's load
    // does not make a repetition's figure on its own.
    comparison.batchSeconds = 0.05;
    comparison.budgetSeconds = 8.0;
    comparison.minRounds = 15;
    comparison.maxRounds = 15;
    return comparison;
}

PairedBench::Sides TransferSides(bool secure) {
    auto world = std::make_shared<World>(secure);
    PairedBench::Sides sides;
    sides.engine = [world](uint64_t calls) {
        double total = 0.0;
        for (uint64_t i = 0; i < calls; ++i) {
            const double seconds = world->ThroughEngine();
            if (seconds < 0.0) return -1.0;
            total += seconds;
        }
        return total;
    };
    sides.reference = [world](uint64_t calls) {
        double total = 0.0;
        for (uint64_t i = 0; i < calls; ++i) {
            const double seconds = world->ThroughCurl();
            if (seconds < 0.0) return -1.0;
            total += seconds;
        }
        return total;
    };
    return sides;
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    PairedBench::Add(Transfer(false), [] { return TransferSides(false); });
    PairedBench::Add(Transfer(true), [] { return TransferSides(true); });
    // The main thread's share: its CPU time per frame during plain transfers, against a fixed 2 ms.
    PairedBench::Comparison frame = PairedBench::AtMost("main thread per frame", "256 MiB transfer", "2 ms", 1.0);
    frame.batchSeconds = 0.05;
    frame.budgetSeconds = 4.0;
    frame.minRounds = 3;
    frame.maxRounds = 5;
    PairedBench::Add(frame, [] {
        auto world = std::make_shared<World>(false);
        PairedBench::Sides sides;
        sides.engine = [world](uint64_t calls) {
            world->frameSeconds = 0.0;
            world->frames = 0;
            if (world->ThroughEngine() < 0.0) return -1.0;
            return static_cast<double>(calls) * world->frameSeconds / static_cast<double>(world->frames);
        };
        sides.reference = [](uint64_t calls) { return static_cast<double>(calls) * 0.002; };
        return sides;
    });
    const int result = PairedBench::PairedMain(argc, argv);
    curl_global_cleanup();
    return result;
}
