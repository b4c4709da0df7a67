// A network manager with its HTTP client as the tests drive it: frames pumped until a condition holds, a data
// callback that records what it is offered, and a thread-safe record of the log lines.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace HTTPTestSupport {

// Every warning line with its category, recorded from any thread.
class WarningRecorder {
public:
    WarningRecorder() {
        Clear();
        Nalvora::EngineCore::Log::SetWarningCallback(&OnWarning);
    }
    ~WarningRecorder() { Nalvora::EngineCore::Log::SetWarningCallback(nullptr); }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }
    // The lines holding the text, in order.
    static std::vector<std::string> Matching(const std::string& text) {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> found;
        for (const auto& line : Lines()) {
            if (line.second.find(text) != std::string::npos) found.push_back(line.second);
        }
        return found;
    }
    // Lines holding the text, counted only in the category when one is given.
    static int Count(const std::string& text, int category = -1) {
        std::lock_guard<std::mutex> lock(Mutex());
        int count = 0;
        for (const auto& line : Lines()) {
            if (line.second.find(text) != std::string::npos && (category < 0 || line.first == category)) ++count;
        }
        return count;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::pair<int, std::string>>& Lines() {
        static std::vector<std::pair<int, std::string>> lines;
        return lines;
    }
    static void OnWarning(int category, const char* text) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(category, text);
    }
};

// What a request's data callback was offered; it consumes every byte, finishes when complete and can
// suspend the transfer once after a number of bytes.
struct Recording {
    std::string body;
    int calls = 0;
    bool isEnded = false;
    bool isRefused = false;
    int64_t contentLength = 0;
    size_t suspendAfter = SIZE_MAX;
    bool hasSuspended = false;

    static int32_t OnData(const void* data, int32_t length, int64_t contentLength, bool complete, const char*,
                          void* context, void*) {
        Recording& self = *static_cast<Recording*>(context);
        ++self.calls;
        self.contentLength = contentLength;
        if (length == Nalvora::ClientCore::kHTTPDataRefused) {
            self.isRefused = true;
            self.isEnded = true;
            return Nalvora::ClientCore::kHTTPDataRefused;
        }
        if (!self.hasSuspended && self.body.size() >= self.suspendAfter) {
            self.hasSuspended = true;
            return Nalvora::ClientCore::kHTTPDataSuspend;
        }
        if (length > 0) self.body.append(static_cast<const char*>(data), static_cast<size_t>(length));
        if (complete) {
            self.isEnded = true;
            return Nalvora::ClientCore::kHTTPDataFinished;
        }
        return length > 0 ? static_cast<int32_t>(self.body.size()) : Nalvora::ClientCore::kHTTPDataKeep;
    }
};

class HTTPFixture : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        network.reset(new Nalvora::ClientCore::NetworkManager());
        ASSERT_TRUE(network->Initialize(nullptr, nullptr));
        http = network->GetHTTPConnectionManager();
        ASSERT_NE(http, nullptr);
    }
    void TearDown() override {
        network.reset();
        Nalvora::ClientCore::HTTPRequest::SetTestTrustAnchors(nullptr, 0);
    }

    // Runs frames (1 ms apart) until the condition holds or the event limit passes; answers the condition.
    template <typename Condition>
    bool Pump(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            network->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::string URL(uint16_t port, const char* path, const char* host = "127.0.0.1", bool secure = false) {
        return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
    }

    bool Get(const std::string& url, Recording& recording) {
        return http->Get(Nalvora::EngineCore::String(url.c_str()), Nalvora::EngineCore::String(),
                         &Recording::OnData, &recording, nullptr);
    }

    std::unique_ptr<Nalvora::ClientCore::NetworkManager> network;
    Nalvora::ClientCore::HTTPConnectionManager* http = nullptr;
};

}  // namespace HTTPTestSupport
