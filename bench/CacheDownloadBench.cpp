// 256 MiB from a loopback server into a cache file: the cache manager's request through the HTTP client, its
// data callbacks and the Kernel's FileManager, driven by 60-Hz frames, beside libcurl's easy interface writing
// the same body into a file (wall clock, the file whole on disk). Each transfer's file is deleted when it ends,
// so the disk holds at most one body at a time.
#include <curl/curl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "PairedBench.h"
#include "Support/HTTPTestServer.h"

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Kernel;
using Nalvora::EngineCore::String;

namespace {

constexpr uint32_t kChunk = 1u << 20;
constexpr uint32_t kChunks = 256;
constexpr uint64_t kBodySize = static_cast<uint64_t>(kChunk) * kChunks;
constexpr auto kFrame = std::chrono::microseconds(16667);
// A transfer still running after this long counts as failed.
constexpr auto kTransferLimit = std::chrono::seconds(300);
const char kName[] = "big.vxk";

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The size of the file, or -1 when it is missing.
int64_t FileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// A loopback server of the body, the Kernel with its FileManager, the network and cache managers over a
// temporary folder, and curl.
struct World {
    World() {
        signal(SIGPIPE, SIG_IGN);
        Nalvora::EngineCore::Log::Mute();
        std::string pattern = (std::filesystem::temp_directory_path() / "q3v-cache-bench-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) return;
        folder = pattern;
        std::string chunk(kChunk, 0);
        for (uint32_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<char>(i * 131);
        server.reset(new HTTPTestSupport::HTTPTestServer([chunk](const std::string&) {
            HTTPTestSupport::Reply reply;
            reply.head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n";
            reply.body = chunk;
            reply.repeat = kChunks;
            return reply;
        }));
        url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/big.vxk";
        Kernel* started = Kernel::GetInstance();
        if (!started->Init(1)) return;
        kernel = started;
        kernel->SetHomePath(String((folder + "/").c_str()));
        network.reset(new NetworkManager());
        network->Initialize(kernel, nullptr);
        network->SetSocketTimeout(30);
        cache.reset(new CacheManager());
        cache->RegisterKernelCallbacks(network.get(), kernel);
        cache->SetCacheFolder(String((folder + "/cache").c_str()));
        cache->SetCurrentEntry(String());
        curl = curl_easy_init();
        isReady = curl != nullptr;
    }
    ~World() {
        if (curl != nullptr) curl_easy_cleanup(curl);
        cache.reset();
        network.reset();
        if (kernel != nullptr) kernel->Shutdown();
        server.reset();
        std::error_code error;
        if (!folder.empty()) std::filesystem::remove_all(folder, error);
    }

    // Wall seconds from the request to the whole cache file (its header and the body) on disk, the frames
    // 1/60 s apart; negative when it did not arrive whole. The file is deleted afterwards.
    double ThroughCache() {
        const double start = WallSeconds();
        const auto limit = std::chrono::steady_clock::now() + kTransferLimit;
        cache->Request(String(kName), String(url.c_str()));
        std::string path;
        bool isWhole = false;
        auto next = std::chrono::steady_clock::now();
        while (!isWhole && std::chrono::steady_clock::now() < limit) {
            network->Update();
            kernel->GetFileManager()->Update();
            const float progress = cache->GetProgress(String(kName), false);
            if (progress < 0.0f && progress != CacheManager::kProgressMissing) break;
            if (progress >= 1.0f) {
                if (path.empty()) path = cache->GetCacheFilePath(String(kName)).GetBuffer();
                const uint64_t expected = kBodySize + cache->GetCacheHeaderSize(String(kName));
                isWhole = FileSize(path) == static_cast<int64_t>(expected);
            }
            if (isWhole) break;
            next += kFrame;
            std::this_thread::sleep_until(next);
        }
        const double seconds = WallSeconds() - start;
        cache->RemoveEntry(String(kName));
        return isWhole ? seconds : -1.0;
    }

    double ThroughCurl() {
        const std::string path = folder + "/curl.bin";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return -1.0;
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        const double start = WallSeconds();
        const CURLcode result = curl_easy_perform(curl);
        const bool isClosed = std::fclose(file) == 0;
        const double seconds = WallSeconds() - start;
        const bool isWhole = FileSize(path) == static_cast<int64_t>(kBodySize);
        std::remove(path.c_str());
        return result != CURLE_OK || !isClosed || !isWhole ? -1.0 : seconds;
    }

    std::string folder;
    std::unique_ptr<HTTPTestSupport::HTTPTestServer> server;
    std::string url;
    Kernel* kernel = nullptr;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<CacheManager> cache;
    CURL* curl = nullptr;
    bool isReady = false;
};

template <typename Transfer>
PairedBench::Batch Batch(std::shared_ptr<World> world, Transfer transfer) {
    return [world, transfer](uint64_t calls) {
        double total = 0.0;
        for (uint64_t i = 0; i < calls; ++i) {
            const double seconds = transfer(*world);
            if (seconds < 0.0) return -1.0;
            total += seconds;
        }
        return total;
    };
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    PairedBench::Comparison download =
        PairedBench::AtMost("cache download", "256 MiB", "libcurl easy into a file", 1.4);
    // A download takes 0.5 to 1 s of wall time, a batch being one download: three rounds for each of the five
    // repetitions, so that one download slowed by the machine's load does not make a repetition's figure.
    download.batchSeconds = 0.05;
    download.budgetSeconds = 8.0;
    download.minRounds = 15;
    download.maxRounds = 15;
    PairedBench::Add(download, [] {
        auto world = std::make_shared<World>();
        PairedBench::Sides sides;
        if (!world->isReady) return sides;
        sides.engine = Batch(world, [](World& w) { return w.ThroughCache(); });
        sides.reference = Batch(world, [](World& w) { return w.ThroughCurl(); });
        return sides;
    });
    const int result = PairedBench::PairedMain(argc, argv);
    curl_global_cleanup();
    return result;
}
