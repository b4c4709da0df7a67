// The cache, network, server and video capture natives seen from a plug-in: called by slot through the probe
// plug-in's table in a real game whose cache is the client's cache manager over its HTTP client, against a
// loopback HTTP server; each compared with its script twin on the same arguments where the two share a state.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "DataNativesFixture.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/TextureFileFixtures.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace CacheCaptureNativesTestFile {

namespace {

using namespace DataNativeTestSupport;
using HTTPTestSupport::HTTPTestServer;
using HTTPTestSupport::Reply;
using Nalvora::ClientCore::CacheManager;
using Nalvora::ClientCore::NetworkManager;
using ResourceTestSupport::LogRecorder;

// Slots of the natives.
enum Slot : uint32_t {
    // Slots are counted from 1, as the first test shows by looking each one up at slot - 1 in the
    // identifier table. They are grouped by package rather than sorted, and only those the tests
    // call are listed.
    kAddFile = 122, kAddStreamFile = 123, kGetFileStatus = 124, kPauseFileReceiving = 125,
    kResumeFileReceiving = 126, kCancelFileReceiving = 127, kSendFile = 128, kGetFileSendStatus = 129,
    kRemoveFile = 130, kGetFileProperty = 131, kGetFileContentAsString = 132, kReadFileIntoMemory = 133,
    kWriteFileFromMemory = 134,
    kGetSpectrumLevels = 783, kStartRecordingAsMusic = 785,
    kCreateBrushFromTexture = 937, kCreateBrushFromRectangle = 938, kDestroyBrush = 939, kGetBrushOrigin = 941,
    kSetBrushOrigin = 942, kGetBrushWidth = 943, kGetBrushHeight = 944, kSetPenBrush = 946, kSetFillBrush = 949,
    kSaveToTexture = 955,
    kAuthenticate = 829, kSetCurrentServer = 834, kSetCurrentSession = 1183, kSendEvent = 1185,
    kGetCaptureDeviceNameAt = 1533, kSetActiveCaptureDevice = 1534, kStartCaptureToPixelMap = 1535,
    kSetCaptureWidth = 1540, kSetCaptureHeight = 1541, kSetCaptureRate = 1542,
};

// A plug-in argument holding the address of a block of memory.
Q3VX::AIVariable Block(const void* address) {
    // Only the address travels; the size of the block is a separate argument of the natives that
    // read or write it. The const here is no promise, since readFileIntoMemory writes through the
    // address, so a block passed to it has to be writable.
    Q3VX::AIVariable value;
    value.SetAddressValue(address);
    return value;
}

// Every line the recorder holds, one after the other.
std::string AllLines(const LogRecorder& log) {
    // Takes lines of every kind, not just warnings, because the authentication test has to prove
    // that a text appears nowhere in the log.
    std::string text;
    for (const LogRecorder::Line& line : log.Get()) text += line.text + "\n";
    return text;
}

class CacheCaptureNatives : public DataNatives {
protected:
    void SetUp() override {
        // Writing to a socket that the other end has closed raises this signal, which ends the
        // process by default. Ignored, the write fails with an ordinary error instead. The setting
        // holds for the whole process and is not undone in TearDown.
        signal(SIGPIPE, SIG_IGN);
        DataNatives::SetUp();
        if (HasFatalFailure()) return;
        // The network manager comes first because the cache is given its raw pointer when it
        // registers its callbacks. From then on the natives reach the cache through the kernel, as
        // they would in a running client.
        network = std::make_unique<NetworkManager>();
        ASSERT_TRUE(network->Initialize(kernel, nullptr));
        cache = std::make_unique<CacheManager>();
        cache->RegisterKernelCallbacks(network.get(), kernel);
        // The cache writes into the test's own folder, so downloads can't mix with files of
        // another run.
        cache->SetCacheFolder(String(folder.Path("cache").c_str()));
        cache->SetCurrentEntry(String());
        // The servers, the ids and the status words live in the kernel's network state and not in
        // this fixture. They are cleared here and again in TearDown so that a test neither meets
        // nor leaves old entries.
        State().ClearServers();
        State().ResetWords();
    }
    void TearDown() override {
        // The reverse of the order of creation: the cache was handed the network manager's pointer
        // and must not outlive it. If SetUp stopped early the pointers are still empty, and
        // resetting them does nothing.
        cache.reset();
        network.reset();
        State().ClearServers();
        State().ResetWords();
        DataNatives::TearDown();
    }

    Kernel::NetworkState& State() { return *kernel->GetNetworkState(); }

    // Runs client frames (1 ms apart) until the slot's answer for the file is the text or the event limit passes.
    std::string PumpUntil(uint32_t slot, const char* name, const std::string& wanted) {
        // A steady clock keeps the limit right even if the system time is changed while the test
        // waits.
        const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        // Read once before the loop, so a file that is already in the wanted state returns without
        // running a frame.
        std::string value = Native(slot, {S(name)});
        while (value != wanted && std::chrono::steady_clock::now() < end) {
            // Transfers move on only as these two updates are called from this thread, so a test
            // that merely slept would wait in vain. The short sleep gives the loopback server's
            // side time to answer.
            network->Update();
            kernel->GetFileManager()->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            value = Native(slot, {S(name)});
        }
        // On a timeout this is the last answer seen, so the caller's failed comparison prints the
        // state the file was stuck in.
        return value;
    }
    static std::string URL(const HTTPTestServer& server, const char* path) {
        // The server's port is known only at run time, so no address can be written down in a
        // test. The path has to start with a slash, because none is added here.
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    // Declared before the cache so that, even without the resets in TearDown, the cache would be
    // destroyed first.
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<CacheManager> cache;
};

TEST_F(CacheCaptureNatives, EverySlotReachesItsNativeThroughThePluginsTable) {
    // The first and last identifier of each group, and every slot between them that has a native.
    const struct {
        uint32_t slot;
        uint32_t identifier;
    } ends[] = {{122, 0xAC10CECAu}, {134, 0x8561FEF1u}, {783, 0x5D7ACD4Fu}, {785, 0x7C3D73DCu},
                {937, 0x09B99A08u}, {955, 0x64D2909Bu}, {829, 0x25A464A7u}, {1185, 0xE132789Au},
                {1533, 0x7E8A3677u}, {1542, 0x45B5601Bu}};
    // The table starts at index 0 and slots start at 1: slot 122 is entry 121. Checking both ends
    // of a group shows up a shift of the numbering, which would otherwise make the tests call
    // neighbouring natives.
    for (const auto& end : ends) EXPECT_EQ(Q3VX::kAIFunctionIdentifiers[end.slot - 1].identifier, end.identifier);
    std::vector<uint32_t> slots = {783, 785, 829, 834, 1183, 1185, 1533, 1534, 1535, 1540, 1541, 1542};
    // These loops and the list above add up to 12 + 13 + 10 = 35 slots, one for each name in the
    // Slot enum. A slot added to the enum should be added here too.
    for (uint32_t slot = 122; slot <= 134; ++slot) slots.push_back(slot);
    for (const uint32_t slot : {937, 938, 939, 941, 942, 943, 944, 946, 949, 955}) slots.push_back(slot);
    for (const uint32_t slot : slots) {
        EXPECT_NE(GetSlot(slot), nullptr) << slot;
        // An entry may be filled and still hold the shared native that returns nothing, so being
        // non-null is not enough to show that the slot has a native of its own.
        EXPECT_NE(GetSlot(slot), &Native_NoResult) << slot;
    }
}

TEST_F(CacheCaptureNatives, DownloadsFollowTheirStatusAndReadBackThroughTheCache) {
    // A picture of 12 by 8 pixels with three bytes each. The sides differ so that a swapped width
    // and height would be noticed in the property rows below.
    const std::string jpg = TextureFileFixtures::JPGFile(12, 8, std::vector<uint8_t>(12 * 8 * 3, 90));
    // The handler holds jpg by reference. The picture is declared before the server and so is
    // destroyed after it, which keeps the reference good while requests can still arrive.
    HTTPTestServer server([&](const std::string& request) {
        return Reply::Ok(request.find("/photo.jpg") != std::string::npos ? jpg : std::string("hello cache"));
    });
    const std::string text = URL(server, "/a.txt");
    // Two arguments, "" and nil as the header: one request, three times.
    Native(kAddFile, {S("a.txt"), S(text.c_str())});
    // Three different cache names share one address, so each causes a request of its own and the
    // requests can be compared.
    Native(kAddFile, {S("b.txt"), S(text.c_str()), S("")});
    Native(kAddFile, {S("c.txt"), S(text.c_str()), kNil});
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(PumpUntil(kGetFileStatus, name, "1"), "1") << name;
    const std::vector<std::string> requests = server.Requests();
    // Asserted rather than expected, because the next lines index the list.
    ASSERT_EQ(requests.size(), 3u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the request line.
    EXPECT_EQ(requests[0].rfind("GET /a.txt", 0), 0u) << requests[0];
    // The complete request texts are compared: an empty or nil header argument must not leave even
    // a blank header line behind.
    EXPECT_EQ(requests[1], requests[0]);
    EXPECT_EQ(requests[2], requests[0]);

    const std::string photo = URL(server, "/photo.jpg");
    Native(kAddFile, {S("photo.jpg"), S(photo.c_str())});
    EXPECT_EQ(PumpUntil(kGetFileStatus, "photo.jpg", "1"), "1");

    const ScriptAPIPackage& package = AIScriptAPI_Cache::GetInstance();
    const struct {
        // In the rows below, a null expected text means that the native is only compared with its
        // script twin and no fixed answer is claimed. For the property rows, 1 and 2 give the
        // picture's 12 and 8, while 6 gives the size in bytes, 11 for "hello cache". The text file
        // has no value for 3 to 5.
        uint32_t slot;
        const char* function;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kGetFileProperty, "getFileProperty", {S("photo.jpg"), N(1)}, "12"},
        {kGetFileProperty, "getFileProperty", {S("photo.jpg"), N(2)}, "8"},
        {kGetFileProperty, "getFileProperty", {S("a.txt"), N(6)}, "11"},
        {kGetFileProperty, "getFileProperty", {S("a.txt"), N(3)}, "nil"},
        {kGetFileProperty, "getFileProperty", {S("a.txt"), N(4)}, "nil"},
        {kGetFileProperty, "getFileProperty", {S("a.txt"), N(5)}, "nil"},
        {kGetFileContentAsString, "getFileContentAsString", {S("a.txt")}, "'hello cache'"},
        {kGetFileContentAsString, "getFileContentAsString", {S("missing.txt")}, "''"},
        {kGetFileContentAsString, "getFileContentAsString", {S("/etc/hostname")}, "''"},
        {kGetFileContentAsString, "getFileContentAsString", {S("../../x")}, "''"},
        {kGetFileContentAsString, "getFileContentAsString", {kNil}, "''"},
        {kGetFileStatus, "getFileStatus", {S("missing.txt")}, nullptr},
        {kGetFileSendStatus, "getFileSendStatus", {S("a.txt")}, nullptr},
    };
    for (const auto& test : cases) {
        // The natives in this table only read, so the script call after it finds the cache in the
        // same state and its answer can be compared directly.
        const std::string native = Native(test.slot, test.arguments);
        EXPECT_EQ(native, Script(package, test.function, test.arguments)) << test.function;
        if (test.expected != nullptr) {
            EXPECT_EQ(native, test.expected) << test.function;
        }
    }

    // Cancelling a complete file keeps it; removing it does not.
    Native(kCancelFileReceiving, {S("a.txt")});
    EXPECT_EQ(Native(kGetFileStatus, {S("a.txt")}), "1");
    // The content is checked as well as the status, since a status of 1 alone would not show that
    // the stored bytes survived the cancel.
    EXPECT_EQ(Native(kGetFileContentAsString, {S("a.txt")}), "'hello cache'");
    Native(kRemoveFile, {S("a.txt")});
    EXPECT_EQ(Native(kGetFileContentAsString, {S("a.txt")}), "''");
    // What status a removed file has is left to the script function; the two merely have to agree.
    EXPECT_EQ(Native(kGetFileStatus, {S("a.txt")}), Script(package, "getFileStatus", {S("a.txt")}));
}

TEST_F(CacheCaptureNatives, PausedFilesWaitAndSentFilesReachTheServer) {
    // The body is short and distinctive, so it can be found again inside the upload request
    // further down.
    HTTPTestServer server([](const std::string&) { return Reply::Ok("payload"); });
    const std::string url = URL(server, "/p.txt");
    Native(kAddFile, {S("p.txt"), S(url.c_str())});
    // The file has to be complete before the rest makes sense: its content is what sendFile
    // uploads.
    EXPECT_EQ(PumpUntil(kGetFileStatus, "p.txt", "1"), "1");
    // Pausing and resuming a complete file changes nothing of it.
    Native(kPauseFileReceiving, {S("p.txt")});
    Native(kResumeFileReceiving, {S("p.txt")});
    EXPECT_EQ(Native(kGetFileStatus, {S("p.txt")}), "1");

    const std::string target = URL(server, "/upload");
    // True means no more than that the upload was accepted. It is carried out in later frames, so
    // the next line runs them until the send status is 1.
    EXPECT_EQ(Native(kSendFile, {S("p.txt"), S(target.c_str())}), "true");
    EXPECT_EQ(PumpUntil(kGetFileSendStatus, "p.txt", "1"), "1");
    // One request for the download and one for the upload. A third would mean that pausing or
    // resuming had fetched the complete file again.
    ASSERT_EQ(server.RequestCount(), 2u);
    const std::string upload = server.Requests()[1];
    EXPECT_NE(upload.find("/upload"), std::string::npos) << upload;
    // The blank line ends the headers of the form part, the file's bytes follow unchanged, and the
    // line starting with two dashes is the boundary that closes the part.
    EXPECT_NE(upload.find("\r\n\r\npayload\r\n--"), std::string::npos) << upload;
    // A name the cache cannot map is refused.
    EXPECT_EQ(Native(kSendFile, {S("../p.txt"), S(target.c_str())}), "false");
    EXPECT_EQ(Native(kSendFile, {kNil, S(target.c_str())}), "false");
}

TEST_F(CacheCaptureNatives, TheCurrentServerAndSessionAreChosenByName) {
    // This local hides the fixture's network manager of the same name for the whole test, so
    // frames can't be run through network here.
    const ScriptAPIPackage& network = AIScriptAPI_Network::GetInstance();
    // "" and nil: key 0 current, no entry, the flag set.
    for (const Q3VX::AIVariable& name : {S(""), kNil}) {
        // Both words are set to values the call must change; otherwise an untouched state could
        // pass for a correct one on the second round.
        State().serverId = 7;
        State().serverStatus = 0;
        Native(kSetCurrentServer, {name});
        EXPECT_EQ(State().serverId, 0u);
        EXPECT_EQ(State().serverStatus, 1u);
        EXPECT_EQ(State().servers.GetCount(), 0u);
    }
    // The same name twice adds one entry; the script twin finds it.
    Native(kSetCurrentServer, {S("Arena")});
    Native(kSetCurrentServer, {S("Arena")});
    // The third request for the same name, now from the script side. One entry afterwards means
    // that native and script derive the same key from the name.
    Script(network, "setCurrentServer", {S("Arena")});
    // A server's key is the CRC32 of its name, so the expected id can be computed here without
    // asking the game.
    const uint32_t arena = CRC32::ComputeText("Arena", 0);
    EXPECT_EQ(State().serverId, arena);
    ASSERT_EQ(State().servers.GetCount(), 1u);
    EXPECT_STREQ(State().servers.GetValueAt(0).name.GetBuffer(), "Arena");

    // A session on another server: the warning, nothing changes.
    const Q3VX::AIVariable other = H(kAIHandleKindServer, reinterpret_cast<void*>(uintptr_t{CRC32::ComputeText("X", 0)}));
    // A server handle carries the key itself in the place of a pointer. The cast only changes the
    // type; nothing is stored at that address.
    const Q3VX::AIVariable current = H(kAIHandleKindServer, reinterpret_cast<void*>(uintptr_t{arena}));
    {
        // The recorder lives just for this block, so the warnings compared below come from these
        // two calls alone.
        LogRecorder log;
        Native(kSetCurrentSession, {other, S("Lobby")});
        Native(kSetCurrentSession, {BadHandle(), S("Lobby")});
        // Two equal entries, one for the server that isn't current and one for the handle that
        // names nothing: both are refused for the same stated reason.
        EXPECT_EQ(log.Warnings(), std::vector<std::string>(
                                      2, "You must connect to a server in order to create or connect to a session"));
        EXPECT_EQ(State().sessionId, 0u);
        EXPECT_EQ(State().sessionStatus, 0u);
    }
    // On the current one: the session becomes current and joins the list once; "" adds none.
    Native(kSetCurrentSession, {current, S("Lobby")});
    Script(AIScriptAPI_Server::GetInstance(), "setCurrentSession", {current, S("Lobby")});
    EXPECT_EQ(State().sessionId, CRC32::ComputeText("Lobby", 0));
    EXPECT_EQ(State().sessionStatus, 1u);
    // The native and the script function each chose "Lobby", yet it is listed once, so a session
    // is looked up by its key before it is added.
    EXPECT_EQ(State().servers.GetValueAt(0).sessions.GetCount(), 1u);
    Native(kSetCurrentSession, {current, kNil});
    // Choosing no session clears the current id but leaves the list alone: "Lobby" stays known to
    // the server.
    EXPECT_EQ(State().sessionId, 0u);
    EXPECT_EQ(State().servers.GetValueAt(0).sessions.GetCount(), 1u);
}

TEST_F(CacheCaptureNatives, ServerEventsAreReadAndNeverSent) {
    AIMessageManager* messages = game->GetMessageManager();
    ASSERT_NE(messages, nullptr);
    // Taken before any event is sent. The comparison at the very end covers all the calls in
    // between, the script's included.
    const uint32_t before = messages->GetQueuedMessageCount();
    const Q3VX::AIVariable obj = H(kAIHandleKindObject, object);
    // A server key, and a key that is a local user's id: neither receives anything.
    const GamePlayer* second = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
    ASSERT_NE(second, nullptr);
    // The second key is a real local user's id, 7. If the key were mistaken for a user id, the
    // event would land in this game's own queue and the final count would rise.
    for (const uint32_t key : {CRC32::ComputeText("Arena", 0), second->GetUserID()}) {
        const Q3VX::AIVariable server = H(kAIHandleKindServer, reinterpret_cast<void*>(uintptr_t{key}));
        // A new recorder for each key, so each round has to produce exactly its own warning.
        LogRecorder log;
        // Number, string, boolean, object handle and nil are all acceptable event arguments and
        // cause no warning.
        EXPECT_EQ(Native(kSendEvent, {server, S("DemoAI"), S("onHit"), N(1), S("a"), B(true), obj, kNil}), "");
        // The table handle is the one argument of the wrong kind, and it accounts for the single
        // warning expected next. The event still returns nothing, so a caller can't see the
        // difference.
        EXPECT_EQ(Native(kSendEvent, {server, S("DemoAI"), S("onHit"), H(kAIHandleKindTable, object)}), "");
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Unsupported handle argument type : only use object handles"});
        EXPECT_EQ(Script(AIScriptAPI_Server::GetInstance(), "sendEvent", {server, S("DemoAI"), S("onHit")}), "");
    }
    // Without a server handle whose key is not 0 the event's arguments are not even read: no warning.
    LogRecorder log;
    // Four ways of having no server: nil, a handle that names nothing, a server handle with key 0
    // and a live handle of another kind. Each call carries the table handle that caused a warning
    // above, so silence proves that the native stopped before reading it.
    for (const Q3VX::AIVariable& none : {kNil, BadHandle(), H(kAIHandleKindServer, nullptr), obj}) {
        EXPECT_EQ(Native(kSendEvent, {none, S("DemoAI"), S("onHit"), H(kAIHandleKindTable, object)}), "");
    }
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{});
    EXPECT_EQ(messages->GetQueuedMessageCount(), before);
}

TEST_F(CacheCaptureNatives, AuthenticationHandsThePasswordToTheClientOnly) {
    // The texts are copied into strings of the test's own, because the callback's arguments need
    // not live on after it returns.
    struct Seen {
        std::string url, login, password;
    } seen;
    // The lambda captures nothing and so can be passed as a plain function pointer. The place to
    // write to comes back to it through the user data argument.
    kernel->SetAuthenticateCallback(
        [](const String& url, const String& login, const String& password, void* userData) {
            Seen& out = *static_cast<Seen*>(userData);
            out = {url.GetBuffer(), login.GetBuffer(), password.GetBuffer()};
        },
        &seen);
    // In place before the first call, and kept for the second, so both halves of the test are
    // searched for a password.
    LogRecorder log;
    Native(kAuthenticate, {S("https://login.example/auth"), S("ann"), S("s3cr3t-Pw")});
    // The callback was given the address of a local variable and must not outlive the test.
    // Removing it here also sets up the case without a client.
    kernel->SetAuthenticateCallback(nullptr, nullptr);
    EXPECT_EQ(seen.url, "https://login.example/auth");
    EXPECT_EQ(seen.login, "ann");
    EXPECT_EQ(seen.password, "s3cr3t-Pw");
    // The state turns to pending once the request is handed over; the callback itself reported no
    // outcome.
    EXPECT_EQ(State().status, Kernel::kNetworkStatusPending);
    // Only the beginning of the password is searched for, so a shortened copy in the log would be
    // found as well.
    EXPECT_EQ(AllLines(log).find("s3cr3t"), std::string::npos);
    // Without the client's callback: the Kernel's warning, which names no password either.
    Native(kAuthenticate, {S("u"), kNil, S("other-secret")});
    EXPECT_EQ(AllLines(log).find("other-secret"), std::string::npos);
}

TEST_F(CacheCaptureNatives, CaptureSettingsAreClampedAndDeviceNamesStayInTheList) {
    VIDDevice* video = kernel->GetVideoDevice();
    ASSERT_NE(video, nullptr);
    const ScriptAPIPackage& package = AIScriptAPI_Video::GetInstance();
    // The rate is held between 1 and 60 and the width at no more than 1024. Fractions are cut off,
    // so 29.9 gives 29. A numeric string counts as its number, while other text counts as 0, which
    // the width accepts but a rate would raise to 1.
    const struct {
        uint32_t slot;
        const char* function;
        Q3VX::AIVariable value;
        uint32_t expected;
    } settings[] = {
        {kSetCaptureRate, "setCaptureRate", N(120), 60},      {kSetCaptureRate, "setCaptureRate", N(-4), 1},
        {kSetCaptureRate, "setCaptureRate", N(29.9f), 29},    {kSetCaptureWidth, "setCaptureWidth", N(2000), 1024},
        {kSetCaptureWidth, "setCaptureWidth", S("640"), 640}, {kSetCaptureWidth, "setCaptureWidth", S("abc"), 0},
        {kSetCaptureHeight, "setCaptureHeight", N(-1), 0},    {kSetCaptureHeight, "setCaptureHeight", N(480.7f), 480},
    };
    // Picks the getter that belongs to the slot, so that one loop can check all three settings.
    const auto read = [&](uint32_t slot) -> uint32_t {
        return slot == kSetCaptureRate ? video->GetCaptureRate()
               : slot == kSetCaptureWidth ? video->GetCaptureWidth()
                                          : video->GetCaptureHeight();
    };
    for (const auto& setting : settings) {
        EXPECT_EQ(Native(setting.slot, {setting.value}), "");
        EXPECT_EQ(read(setting.slot), setting.expected) << setting.function;
        // Moves the setting away from the expected value between the two calls. Without this the
        // script function could do nothing and still pass on what the native had left.
        Native(setting.slot, {N(7)});
        Script(package, setting.function, {setting.value});
        EXPECT_EQ(read(setting.slot), setting.expected) << setting.function << " (script)";
    }

    // Two made-up devices replace what the machine has, so the names and the valid indices, 0 and
    // 1, are the same everywhere.
    video->SetDeviceCount(2);
    video->SetDeviceName(0, "front");
    video->SetDeviceName(1, "back");
    const struct {
        Q3VX::AIVariable index;
        const char* expected;
    } names[] = {{kNil, "'front'"}, {N(256), "'front'"}, {N(1.9f), "'back'"}, {S("1"), "'back'"},
                 {N(2), "''"},      {N(-1), "''"},       {N(255), "''"}};
    // The index is reduced to one byte before it is looked up: 256 becomes 0 and finds the first
    // name. 255 still fits in a byte but is past the two devices, and gives an empty string. Nil
    // counts as 0, and 1.9 is cut to 1.
    for (const auto& name : names) {
        EXPECT_EQ(Native(kGetCaptureDeviceNameAt, {name.index}), name.expected);
        EXPECT_EQ(Script(package, "getCaptureDeviceNameAt", {name.index}), name.expected);
    }
    // The same reduction as for the names: 257 - 256 = 1. A text that is no number selects device
    // 0.
    Native(kSetActiveCaptureDevice, {N(257)});
    EXPECT_EQ(video->GetActiveCaptureDevice(), 1u);
    Native(kSetActiveCaptureDevice, {S("x")});
    EXPECT_EQ(video->GetActiveCaptureDevice(), 0u);
    // No pixel map of that name: no capture.
    EXPECT_EQ(Native(kStartCaptureToPixelMap, {S("NoSuchMap")}), "false");
    EXPECT_EQ(Native(kStartCaptureToPixelMap, {kNil}), "false");
    // The two refused starts must not have switched the camera on before the missing pixel map was
    // noticed.
    EXPECT_FALSE(video->IsCapturing());
    // The made-up entries went into the kernel's own video device, which isn't rebuilt by this
    // test, so its list is enumerated again before leaving.
    video->EnumerateDevices();
}

TEST_F(CacheCaptureNatives, FilesCrossToAndFromThePluginsMemoryWithinTheirBlock) {
    HTTPTestServer server([](const std::string& request) {
        return Reply::Ok(request.find("/empty") != std::string::npos ? std::string() : std::string("hello cache"));
    });
    const std::string text = URL(server, "/a.txt");
    const std::string empty = URL(server, "/empty");
    Native(kAddFile, {S("a.txt"), S(text.c_str())});
    Native(kAddFile, {S("empty.txt"), S(empty.c_str())});
    // Asserted, because a download that never finished would make the refusals below pass for the
    // wrong reason.
    ASSERT_EQ(PumpUntil(kGetFileStatus, "a.txt", "1"), "1");
    ASSERT_EQ(PumpUntil(kGetFileStatus, "empty.txt", "1"), "1");

    // The whole file, or nothing: a size below the file's, an empty file, a path outside the game's files, wrong
    // tags and an address no plug-in holds all leave the block as it was.
    const std::string untouched(16, '#');
    // The block has 16 bytes and the file 11, so the last five show whether anything was written
    // past the file's end.
    std::string block = untouched;
    // Each row has one thing wrong with it. 10 is one byte less than the file needs, and the text
    // "16" would be large enough but has the string tag, which is not converted here. Rows without
    // a size are refused for their name, their content or their address.
    const struct {
        Arguments arguments;
    } refused[] = {
        {{S("a.txt"), Block(&block[0]), N(10)}},  {{S("a.txt"), Block(&block[0]), N(-1)}},
        {{S("a.txt"), Block(&block[0]), S("16")}}, {{S("empty.txt"), Block(&block[0])}},
        {{S("missing.txt"), Block(&block[0])}},   {{S("/etc/hostname"), Block(&block[0])}},
        {{S("../../x"), Block(&block[0])}},       {{N(1), Block(&block[0])}},
        {{S("a.txt"), kNil}},                      {{S("a.txt"), H(kAIHandleKindObject, object)}},
        {{S("a.txt"), Block(nullptr)}},
    };
    for (const auto& test : refused) {
        EXPECT_EQ(Native(kReadFileIntoMemory, test.arguments), "false");
        // Checked after each row, so a partial copy is caught at the row that made it.
        EXPECT_EQ(block, untouched);
    }
    // A size equal to the file's is enough: the 11 bytes fit exactly, and no terminating zero is
    // added, since the sixth byte from the end would be the last one changed.
    EXPECT_EQ(Native(kReadFileIntoMemory, {S("a.txt"), Block(&block[0]), N(11)}), "true");
    EXPECT_EQ(block, "hello cache#####");
    // Wiped first, so the text found below must come from the calls without a size.
    block = untouched;
    // When reading, a nil or absent size means that the plug-in states no limit, and the whole
    // file is copied. The block must then be known to be large enough by the caller.
    EXPECT_EQ(Native(kReadFileIntoMemory, {S("a.txt"), Block(&block[0]), kNil}), "true");
    EXPECT_EQ(Native(kReadFileIntoMemory, {S("a.txt"), Block(&block[0])}), "true");
    EXPECT_EQ(block, "hello cache#####");

    // Storing: a size of a number tag, at least 1, truncated.
    const std::string source = "0123456789abcdef";
    // Storing is stricter than reading: the size can't be left out, since nothing else tells how
    // long the block is. 0.5 is cut to 0 and so falls below the minimum of 1, and "10" has the
    // wrong tag.
    for (const Q3VX::AIVariable& size : {N(0), N(-3), S("10"), N(0.5f), kNil}) {
        EXPECT_EQ(Native(kWriteFileFromMemory, {S("w.txt"), Block(source.data()), size}), "false");
    }
    EXPECT_EQ(Native(kWriteFileFromMemory, {S("w.txt"), kNil, N(4)}), "false");
    EXPECT_EQ(Native(kWriteFileFromMemory, {N(5), Block(source.data()), N(4)}), "false");
    EXPECT_EQ(Native(kWriteFileFromMemory, {S("../w.txt"), Block(source.data()), N(4)}), "false");
    // None of the refused calls may have created the file, not even an empty one.
    EXPECT_EQ(Native(kGetFileContentAsString, {S("w.txt")}), "''");
    // 10.7 is cut to 10, so the first ten of the source's sixteen bytes are stored and the size
    // property below reads 10.
    EXPECT_EQ(Native(kWriteFileFromMemory, {S("w.txt"), Block(source.data()), N(10.7f)}), "true");
    EXPECT_EQ(Native(kGetFileContentAsString, {S("w.txt")}), "'0123456789'");
    EXPECT_EQ(Native(kGetFileProperty, {S("w.txt"), N(6)}), "10");
    // A stored file counts as complete right away, without a download or a frame being run.
    EXPECT_EQ(Native(kGetFileStatus, {S("w.txt")}), "1");
}

// The spectrum and brush natives against the sound device with its test backend and pixel maps on a recorded
// OpenGL device; what saveToTexture writes is recorded instead of cached.
class SpectrumBrushNatives : public DataNatives {
protected:
    void SetUp() override {
        DataNatives::SetUp();
        if (HasFatalFailure()) return;
        // The recorded graphics device has to be in place before the pixel maps are made and
        // sized. No real OpenGL context is needed.
        recorded = std::make_unique<GFXDeviceTestSupport::KernelGLDeviceStandIn>();
        ASSERT_TRUE(recorded->gl->opened);
        // The callback receives this fixture as its user data, so TearDown has to remove it before
        // the fixture goes away.
        kernel->SetCacheWriteFileCallback(&RecordWrite, this);
        ResourceFactory* factory = kernel->GetResourceFactory();
        const char* names[2] = {"Canvas", "Twin"};
        // Two maps of the same size: one is changed by the natives and the other by the script
        // functions, so neither sees the other's brushes.
        for (int i = 0; i < 2; ++i) {
            maps[i] = static_cast<GFXPixelMap*>(factory->CreateResource(kResourceTypePixelMap, String(names[i])));
            ASSERT_NE(maps[i], nullptr);
            ASSERT_TRUE(maps[i]->SetSize(16, 16));
        }
        sound = kernel->GetSoundDevice();
        sound->Initialize();
        ASSERT_TRUE(sound->IsInitialized());
    }
    void TearDown() override {
        // SetUp can stop before the sound device or a map exists, and TearDown runs all the same,
        // hence the null checks. The analyser is switched off because the sound device belongs to
        // the kernel.
        if (sound != nullptr) sound->EnableSpectrumAnalyzer(false);
        kernel->SetCacheWriteFileCallback(nullptr, nullptr);
        for (GFXPixelMap* map : maps) {
            if (map != nullptr) map->Release();
        }
        // The maps are released before the recorded device goes, since they were created while it
        // was the kernel's device.
        recorded.reset();
        DataNatives::TearDown();
    }
    static bool RecordWrite(const String& cacheName, const Buffer&, void* self) {
        // A static function has no object of its own, so the fixture is recovered from the user
        // data. Just the name is kept; answering true lets saveToTexture report success.
        static_cast<SpectrumBrushNatives*>(self)->written.push_back(cacheName.GetBuffer());
        return true;
    }

    std::unique_ptr<GFXDeviceTestSupport::KernelGLDeviceStandIn> recorded;
    // Null from the start, so TearDown can tell which maps were really made.
    GFXPixelMap* maps[2] = {};
    SNDDevice* sound = nullptr;
    std::vector<std::string> written;
};

TEST_F(SpectrumBrushNatives, SpectrumLevelsAreAppendedOnlyWhileTheAnalyserRuns) {
    // The handle below points at this local array, so it is valid only inside this test.
    AIVariableArray table;
    const Q3VX::AIVariable hTable = H(kAIHandleKindTable, &table);
    const ScriptAPIPackage& microphone = AIScriptAPI_Microphone::GetInstance();
    // A stopped analyser makes the call fail without touching the table, so false and an empty
    // table go together.
    EXPECT_EQ(Native(kGetSpectrumLevels, {hTable}), "false");
    EXPECT_EQ(table.GetCount(), 0u);
    ASSERT_TRUE(sound->EnableSpectrumAnalyzer(true));
    sound->SetSpectrumWidth(16);
    EXPECT_EQ(Native(kGetSpectrumLevels, {hTable}), "true");
    EXPECT_EQ(Native(kGetSpectrumLevels, {hTable}), "true");
    // Two calls at a width of 16 append 32 numbers; the second doesn't overwrite the first.
    ASSERT_EQ(table.GetCount(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(table[i].GetType(), kAIVariableTypeNumber) << i;
        // The second half repeats the levels of the first: entry 20 holds level 20 - 16 = 4.
        EXPECT_EQ(table[i].GetNumberValue(), sound->GetSpectrumLevel(i % 16)) << i;
    }
    EXPECT_EQ(Script(microphone, "getSpectrumLevels", {hTable}), "true");
    // The script function appends to the same table: 32 + 16 = 48. The bad handles tried next must
    // leave this count unchanged.
    EXPECT_EQ(table.GetCount(), 48u);
    for (const Q3VX::AIVariable& bad : {kNil, BadHandle(), H(kAIHandleKindObject, object)}) {
        EXPECT_EQ(Native(kGetSpectrumLevels, {bad}), Script(microphone, "getSpectrumLevels", {bad}));
    }
    EXPECT_EQ(table.GetCount(), 48u);
    // A recording of a name the cache would refuse is refused by both.
    for (const Q3VX::AIVariable& name : {S("../take"), kNil}) {
        EXPECT_EQ(Native(kStartRecordingAsMusic, {name}), "false");
        EXPECT_EQ(Script(microphone, "startRecordingAsMusic", {name}), "false");
    }
}

TEST_F(SpectrumBrushNatives, BrushesAreCutNamedAndMovedAsByTheirScriptTwins) {
    const Q3VX::AIVariable canvas = H(kAIHandleKindPixelMap, maps[0]);
    const Q3VX::AIVariable twin = H(kAIHandleKindPixelMap, maps[1]);
    const ScriptAPIPackage& pixelmap = AIScriptAPI_PixelMap::GetInstance();
    // Each step on the canvas by the native and on its twin by the script function: the same results.
    const struct {
        uint32_t slot;
        const char* function;
        Arguments after;
        const char* expected;
    } steps[] = {
        {kCreateBrushFromRectangle, "createBrushFromRectangle", {S("Cut"), N(-1), N(3.9f), N(5), N(12)}, "true"},
        {kGetBrushWidth, "getBrushWidth", {S("Cut")}, "6"},
        {kGetBrushHeight, "getBrushHeight", {S("Cut")}, "10"},
        {kGetBrushOrigin, "getBrushOrigin", {S("Cut")}, "0, 0"},
        {kSetBrushOrigin, "setBrushOrigin", {S("Cut"), N(-2), N(5.5f)}, ""},
        {kGetBrushOrigin, "getBrushOrigin", {S("Cut")}, "0, 5"},
        {kGetBrushOrigin, "getBrushOrigin", {S("Missing")}, "nil, nil"},
        {kGetBrushWidth, "getBrushWidth", {S("Missing")}, "nil"},
        {kGetBrushHeight, "getBrushHeight", {kNil}, "nil"},
        {kSetBrushOrigin, "setBrushOrigin", {S("Missing"), N(1), N(1)}, ""},
        {kCreateBrushFromTexture, "createBrushFromTexture", {S("T"), S("")}, "false"},
        {kCreateBrushFromTexture, "createBrushFromTexture", {S("T"), kNil}, "false"},
        {kCreateBrushFromTexture, "createBrushFromTexture", {S("T"), S("NoSuchTexture")}, "false"},
        {kDestroyBrush, "destroyBrush", {S("Missing")}, ""},
        {kDestroyBrush, "destroyBrush", {S("Cut")}, ""},
        {kGetBrushWidth, "getBrushWidth", {S("Cut")}, "nil"},
    };
    for (const auto& step : steps) {
        // The rows leave out the map's handle, which comes first in each call, so that one row can
        // serve both maps.
        Arguments native = {canvas};
        Arguments script = {twin};
        native.insert(native.end(), step.after.begin(), step.after.end());
        script.insert(script.end(), step.after.begin(), step.after.end());
        EXPECT_EQ(Native(step.slot, native), step.expected) << step.function;
        // Both sides are held to the same fixed text and not just to each other, so a mistake they
        // share would still be found.
        EXPECT_EQ(Script(pixelmap, step.function, script), step.expected) << step.function;
    }
    // A bad handle: the defaults, two nils for the origin.
    EXPECT_EQ(Native(kGetBrushOrigin, {BadHandle(), S("Cut")}), "nil, nil");
    EXPECT_EQ(Native(kCreateBrushFromRectangle, {BadHandle(), S("Cut"), N(0), N(0), N(1), N(1)}), "false");

    // The pen draws with the brush its name finds when it draws; a name that finds none draws nothing.
    GFXPixelMap& map = *maps[0];
    // Pixels are read and written directly below, which needs the map locked. The natives called
    // in between change only its brushes and its settings.
    ASSERT_TRUE(map.Lock());
    // Replacing, not blending, makes a drawn pixel equal to the brush's pixel, so exact colours
    // can be compared.
    map.SetBlendMode(GFXPixelMap::kBlendModeReplace);
    map.SetPixel(0, 0, 0xFF0000FFu);
    // Corners are inclusive, so 0, 0 to 0, 0 is a brush of one pixel: the coloured one just set.
    EXPECT_EQ(Native(kCreateBrushFromRectangle, {canvas, S("Dot"), N(0), N(0), N(0), N(0)}), "true");
    map.SetPenMode(GFXPixelMap::kPenModeBrush);
    // Choosing a name that no brush has is accepted without a result; the effect shows when the
    // point is drawn and its pixel stays 0.
    Native(kSetPenBrush, {canvas, S("Nothing")});
    map.DrawPoint(6, 6);
    EXPECT_EQ(map.GetPixel(6, 6), 0u);
    Native(kSetPenBrush, {canvas, S("Dot")});
    map.DrawPoint(5, 5);
    EXPECT_EQ(map.GetPixel(5, 5), 0xFF0000FFu);
    // The fill paints with its brush alike.
    map.SetPenMode(GFXPixelMap::kPenModeNone);
    // The pen was switched off just before, so a coloured pixel can come only from the fill.
    map.SetFillMode(GFXPixelMap::kFillModeBrush);
    Native(kSetFillBrush, {canvas, S("Dot")});
    map.DrawRectangle(8, 8, 9, 9);
    // The far corner is part of the rectangle, and a brush of one pixel reaches it, so the fill
    // repeats its brush across the area.
    EXPECT_EQ(map.GetPixel(9, 9), 0xFF0000FFu);
    // The lock has to end before the map is saved below.
    map.Unlock(true);

    // Saved only under a name inside the textures' folder.
    for (const Q3VX::AIVariable& name : {S("../x"), S("../x.jpg"), S("/tmp/x.jpg"), S(""), kNil}) {
        EXPECT_EQ(Native(kSaveToTexture, {canvas, name}), "false");
    }
    // A refused name must not reach the cache at all; returning false after writing would be
    // caught here.
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(Native(kSaveToTexture, {canvas, S("shot.jpg")}), "true");
    // The plug-in gives just the file name and the native puts the textures' folder in front. The
    // single entry also shows that one save makes one write.
    EXPECT_EQ(written, std::vector<std::string>{"Resources/Textures/shot.jpg"});
    EXPECT_EQ(Native(kSaveToTexture, {BadHandle(), S("shot.jpg")}), "false");
}

}  // namespace

}  // namespace CacheCaptureNativesTestFile
