// Name look-ups of the socket connector against a resolver the test holds: helpers capped process-wide, a name
// under way shared, names past the cap waiting their turn within the stage's time limit, cancels that never wait.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/SocketConnector.h"
#include "Support/EventWait.h"

namespace SocketConnectorTestFile {

namespace {

using Nalvora::ClientCore::NetworkManager;
using Nalvora::ClientCore::SocketConnector;
using Nalvora::EngineCore::String;
using TestFixtures::WaitUntil;

// A resolver that holds every look-up until the test opens it, counting the calls per name and the most
// helpers inside it at once; it answers 127.0.0.1.
struct HeldResolver {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, int> calls;
    int inside = 0;
    int mostInside = 0;
    bool isOpen = false;
};
HeldResolver* g_held = nullptr;

bool Resolve(const char* name, uint32_t& address) {
    std::unique_lock<std::mutex> lock(g_held->mutex);
    ++g_held->calls[name];
    ++g_held->inside;
    if (g_held->inside > g_held->mostInside) g_held->mostInside = g_held->inside;
    g_held->changed.notify_all();
    g_held->changed.wait(lock, [] { return g_held->isOpen; });
    --g_held->inside;
    address = htonl(INADDR_LOOPBACK);
    return true;
}

// Threads of this process named as the look-up helpers.
int CountHelperThreads() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "NameLookup") ++count;
    }
    closedir(tasks);
    return count;
}

bool NoHelperLeft() { return SocketConnector::GetLookupHelperCount() == 0 && CountHelperThreads() == 0; }

class SocketConnectorLookups : public ::testing::Test {
protected:
    void SetUp() override {
        // Helpers of look-ups made before (other tests of this program) end on their own.
        ASSERT_TRUE(WaitUntil(&NoHelperLeft));
        g_held = &held;
        SocketConnector::SetResolverForTests(&Resolve);
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(listener, 64), 0);
        socklen_t size = sizeof(address);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
        patient.SetSocketTimeout(600);
    }
    void TearDown() override {
        Open();
        // The helpers end once nothing waits; the next test starts without them.
        EXPECT_TRUE(WaitUntil(&NoHelperLeft));
        SocketConnector::SetResolverForTests(nullptr);
        g_held = nullptr;
        close(listener);
    }
    void Open() {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.isOpen = true;
        held.changed.notify_all();
    }
    bool WaitForInside(int count) {
        return WaitUntil([&] {
            std::lock_guard<std::mutex> lock(held.mutex);
            return held.inside == count;
        });
    }
    int Calls(const std::string& name) {
        std::lock_guard<std::mutex> lock(held.mutex);
        return held.calls.count(name) != 0 ? held.calls[name] : 0;
    }
    static std::string Name(const char* stem, int i) { return stem + std::to_string(i) + ".test"; }
    SocketConnector::Result Begin(SocketConnector& connector, const std::string& name, NetworkManager* network) {
        return connector.Begin(String(name.c_str()), port, network, false);
    }

    HeldResolver held;
    NetworkManager patient;
    int listener = -1;
    uint16_t port = 0;
};

TEST_F(SocketConnectorLookups, FiveHundredCancelledLookUpsNeverRunMoreHelpersThanTheCap) {
    const int cap = int(SocketConnector::kMaxLookupHelpers);
    // Every helper busy with a name its connector keeps waiting for.
    std::vector<std::unique_ptr<SocketConnector>> kept;
    for (int i = 0; i < cap; ++i) {
        kept.emplace_back(new SocketConnector());
        ASSERT_EQ(Begin(*kept.back(), Name("held-", i), &patient), SocketConnector::kConnectorPending);
    }
    ASSERT_TRUE(WaitForInside(cap));

    // 500 look-ups cancelled at once: new names and names under way alike.
    for (int i = 0; i < 500; ++i) {
        SocketConnector connector;
        const std::string name = i % 2 == 0 ? Name("slow-", i) : Name("held-", i % cap);
        ASSERT_EQ(Begin(connector, name, &patient), SocketConnector::kConnectorPending);
        connector.Reset();
        ASSERT_LE(SocketConnector::GetLookupHelperCount(), uint32_t(cap));
        if (i % 50 == 0) {
            ASSERT_LE(CountHelperThreads(), cap);
        }
    }
    EXPECT_EQ(CountHelperThreads(), cap);

    // Past the cap: one name waits its turn, another waits past its time limit and fails; a kept name is
    // shared.
    SocketConnector waiting;
    SocketConnector sharing;
    SocketConnector expiring;
    NetworkManager hasty;
    hasty.SetSocketTimeout(1);
    ASSERT_EQ(Begin(waiting, "late.test", &patient), SocketConnector::kConnectorPending);
    ASSERT_EQ(Begin(sharing, Name("held-", 0), &patient), SocketConnector::kConnectorPending);
    ASSERT_EQ(Begin(expiring, "expired.test", &hasty), SocketConnector::kConnectorPending);
    EXPECT_TRUE(WaitUntil([&] { return expiring.Step() == SocketConnector::kConnectorFailed; }));
    EXPECT_EQ(waiting.Step(), SocketConnector::kConnectorPending);
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        EXPECT_EQ(held.mostInside, cap);
    }
    EXPECT_LE(SocketConnector::GetLookupHelperCount(), uint32_t(cap));

    Open();
    for (SocketConnector* connector : {&waiting, &sharing, kept[0].get(), kept[cap - 1].get()}) {
        EXPECT_TRUE(WaitUntil([&] { return connector->Step() != SocketConnector::kConnectorPending; }));
        EXPECT_EQ(connector->GetResult(), SocketConnector::kConnectorConnected);
        const int socket = connector->TakeSocket();
        if (socket >= 0) close(socket);
    }
    // Each name was resolved once, whoever asked; cancelled and expired names waiting for a helper never were.
    for (int i = 0; i < cap; ++i) EXPECT_EQ(Calls(Name("held-", i)), 1);
    EXPECT_EQ(Calls("late.test"), 1);
    EXPECT_EQ(Calls("expired.test"), 0);
    EXPECT_EQ(Calls(Name("slow-", 0)), 0);
    EXPECT_EQ(Calls(Name("slow-", 498)), 0);
}

TEST_F(SocketConnectorLookups, CancellingALookUpUnderWayNeverWaitsForTheResolver) {
    // The resolver stays shut throughout: cancels and destruction return while its helper is held.
    {
        SocketConnector connector;
        ASSERT_EQ(Begin(connector, "never.test", &patient), SocketConnector::kConnectorPending);
        ASSERT_TRUE(WaitForInside(1));
        connector.Reset();
        EXPECT_EQ(connector.GetResult(), SocketConnector::kConnectorIdle);
        ASSERT_EQ(Begin(connector, "never.test", &patient), SocketConnector::kConnectorPending);
    }
    EXPECT_EQ(SocketConnector::GetLookupHelperCount(), 1u);
    EXPECT_EQ(Calls("never.test"), 1);
}

}  // namespace

}  // namespace SocketConnectorTestFile
