// The request object driven on its own, as the manager's worker drives it, against loopback peers: a copy of a
// request that is sent over the connection it took, reconnection, and the listening socket.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "HTTPTestSupport.h"
#include "Support/EventWait.h"

namespace HTTPRequestTestFile {

using namespace HTTPTestSupport;
using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Log;
using Nalvora::EngineCore::String;

namespace {

std::string RequestLine(const std::string& request) { return request.substr(0, request.find('\r')); }

std::string Bytes(const Nalvora::EngineCore::Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Every message line (not warnings) while one lives.
class MessageRecorder {
public:
    MessageRecorder() {
        Lines().clear();
        Log::SetMessageCallback(&Record);
    }
    ~MessageRecorder() { Log::SetMessageCallback(nullptr); }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Record(int, const char* text) { Lines().push_back(text); }
};

class HTTPRequestTest : public HTTPFixture {
protected:
    void TearDown() override {
        for (HTTPRequest* request : requests) HTTPRequest::Destroy(request);
        HTTPFixture::TearDown();
    }
    HTTPRequest* NewGet(const std::string& url) {
        HTTPRequest* request =
            HTTPRequest::CreateGet(String(url.c_str()), String(), network.get(), false, true);
        if (request != nullptr) requests.push_back(request);
        return request;
    }
    void Forget(HTTPRequest* request) {
        requests.erase(std::find(requests.begin(), requests.end(), request));
        HTTPRequest::Destroy(request);
    }
    // Drives Connect, which never waits, until it answers: true once connected, false when it failed.
    static bool ConnectNow(HTTPRequest& request) {
        const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        while (!request.Connect()) {
            if (!request.IsConnecting() || std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Sends the request text, then reads until the response is complete, as the worker would.
    static bool Exchange(HTTPRequest& request) {
        const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        while (request.HasSendPending()) {
            if (!request.OnWritable() || std::chrono::steady_clock::now() > end) return false;
        }
        while (!request.OnReadable()) {
            if (request.IsFailed() || std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<HTTPRequest*> requests;
};

TEST_F(HTTPRequestTest, ACopyIsSentOverTheConnectionItTookAndDeliversToTheCopiedCallback) {
    HTTPTestServer server([](const std::string& request) { return Reply::Ok(RequestLine(request)); });
    HTTPRequest* original = NewGet(URL(server.Port(), "/copied"));
    HTTPRequest* copy = NewGet(URL(server.Port(), "/other"));
    ASSERT_TRUE(original != nullptr && copy != nullptr);
    Recording recording;
    HTTPRequestCallbacks callbacks;
    callbacks.data = &Recording::OnData;
    callbacks.dataContext1 = &recording;
    original->SetCallbacks(callbacks);
    ASSERT_TRUE(ConnectNow(*original));
    const int32_t socket = original->GetSocket();

    copy->CopyFrom(*original);
    EXPECT_EQ(copy->GetSocket(), socket);
    EXPECT_EQ(original->GetSocket(), -1);
    EXPECT_EQ(std::string(copy->GetURL().GetBuffer()), URL(server.Port(), "/copied"));
    EXPECT_EQ(Bytes(copy->GetRaw()), Bytes(original->GetRaw()));
    EXPECT_TRUE(copy->HasSendPending());
    // The original no longer owns the connection: destroying it leaves the copy's socket open.
    Forget(original);

    ASSERT_TRUE(Exchange(*copy));
    EXPECT_TRUE(copy->Deliver());
    EXPECT_EQ(recording.body, "GET /copied HTTP/1.0");
    const std::vector<std::string> received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(RequestLine(received[0]), "GET /copied HTTP/1.0");
}

TEST_F(HTTPRequestTest, ReconnectingClosesTheConnectionAndOpensAnother) {
    HTTPTestServer server([](const std::string& request) { return Reply::Ok(RequestLine(request)); });
    HTTPRequest* request = NewGet(URL(server.Port(), "/again"));
    ASSERT_TRUE(ConnectNow(*request));
    ASSERT_TRUE(request->Reconnect() || ConnectNow(*request));
    ASSERT_GE(request->GetSocket(), 0);
    ASSERT_TRUE(Exchange(*request));
    // The first connection closed without a request; the request went over the second.
    ASSERT_TRUE(Pump([&] { return server.RequestCount() == 2; }));
    std::vector<std::string> received = server.Requests();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received[0], "");
    EXPECT_EQ(RequestLine(received[1]), "GET /again HTTP/1.0");

    // Nothing listening: no socket is left.
    RefusingPort refusing;
    HTTPRequest* refused = NewGet(URL(refusing.Port(), "/"));
    EXPECT_FALSE(refused->Reconnect() || ConnectNow(*refused));
    EXPECT_EQ(refused->GetSocket(), -1);
}

TEST_F(HTTPRequestTest, AListenerAcceptsConnectionsOnItsPortAndRefusesPortZeroAndABusyPort) {
    WarningRecorder warnings;
    MessageRecorder messages;
    HTTPRequest* request = NewGet("http://127.0.0.1/");
    EXPECT_FALSE(request->Listen(0));
    EXPECT_EQ(WarningRecorder::Count("Cannot create listener  : invalid port.", 116), 1);
    EXPECT_EQ(request->GetSocket(), -1);

    // A port another socket listens on cannot be bound.
    uint16_t busyPort = 0;
    const int busy = ListenOnLoopback(busyPort);
    ASSERT_GE(busy, 0);
    EXPECT_FALSE(request->Listen(busyPort));
    close(busy);
    const std::string bindWarning = "Cannot bind listener (error code : " + std::to_string(EADDRINUSE) + ").";
    EXPECT_EQ(WarningRecorder::Count(bindWarning, 116), 1);

    // A free port (taken from the system, then given up; tried again should another test take it meanwhile).
    uint16_t port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const int probe = ListenOnLoopback(port);
        close(probe);
        if (!request->Listen(port)) port = 0;
    }
    ASSERT_NE(port, 0);
    EXPECT_EQ(MessageRecorder::Lines().back(), "Server created on port " + std::to_string(port) + ".");
    EXPECT_EQ(std::string(request->GetConnectHost().GetBuffer()), std::string(GetLocalHostName().GetBuffer()));
    EXPECT_EQ(request->GetPort(), port);

    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const int accepted = accept4(request->GetSocket(), nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(send(client, "hi", 2, MSG_NOSIGNAL), 2);
    char bytes[2] = {};
    EXPECT_EQ(recv(accepted, bytes, sizeof(bytes), MSG_WAITALL), 2);
    EXPECT_EQ(std::string(bytes, 2), "hi");
    close(accepted);
    close(client);
}

}  // namespace

}  // namespace HTTPRequestTestFile
