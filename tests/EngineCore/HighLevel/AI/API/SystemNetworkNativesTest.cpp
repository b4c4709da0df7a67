// The system, network, server, session, video, debug, log switch, collider and group natives seen from a plug-in:
// called by slot through the probe plug-in's table in a real game, and compared with their script twins on the
// same arguments (both read back as text). The machine's answers come through System's release text, clock and
// hardware address seams; the network state is written as the client's network manager writes it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "DataNativesFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/LocationManager.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "Support/ScopedTimeZone.h"

namespace SystemNetworkNativesTestFile {

namespace {

using namespace DataNativeTestSupport;
using ResourceTestSupport::LogRecorder;

// Slots of the natives.
enum Slot : uint32_t {
    // Status and name exist for more than one package, so those constants carry Network, Server or
    // Session in front. Slots that are needed once are written as plain numbers in the tests, for
    // example 1404 or 1532.
    kColliderCreate = 185, kColliderDestroy = 186, kSetAlwaysDisabled = 187, kIsAlwaysDisabled = 188,
    kSetDisabledWhenObjectInactive = 189, kIsDisabledWhenObjectInactive = 190,
    kGetTotalMemoryUsed = 192, kGetLastFrameTotalDrawCalls = 193, kGetLastFrameTotalTriangles = 194,
    kGetLastFrameTotalVertices = 195, kGetFailedToCompileShaderList = 196, kGetLastFrameTotalCompiledShaders = 197,
    kGetLastFrameTotalLinkedShaders = 198, kGetLastFrameTotalShaderCompileTime = 199,
    kGetLastFrameTotalShaderLinkTime = 200, kGetCompiledShaderList = 201, kSetDisplayFilter = 206,
    kGetSubObjectCount = 310, kGetSubObjectAt = 311, kLogEnable = 695, kLogIsEnabled = 696,
    kDisconnect = 830, kNetworkGetStatus = 831, kGetServerCount = 832, kGetServerNameAt = 833,
    kGetCurrentServer = 835, kCreateServer = 836, kSearchForServers = 837,
    kServerGetStatus = 1176, kServerGetName = 1177, kGetCurrentPingDelay = 1178, kGetAveragePingDelay = 1179,
    kGetSessionCount = 1180, kGetSessionNameAt = 1181, kGetSessionUserCountAt = 1182, kGetCurrentSession = 1184,
    kSessionGetStatus = 1186, kSessionGetName = 1187,
    kGetOSVersion = 1405, kGetGPUModelDescription = 1408, kGetDeviceUniqueIdentifier = 1411, kGetClientType = 1417,
    kGetYear = 1421, kGetMonth = 1422, kGetTimeOfDay = 1425, kEnableLocationUpdates = 1428,
    kGetLastKnownLocation = 1429, kGetLastKnownHeading = 1433,
    kGetCaptureWidth = 1537, kGetCaptureHeight = 1538, kGetCaptureHorizontalFlip = 1539,
    kSetCaptureHorizontalFlip = 1543,
};

// A native and its script twin: the slot, the package and the script function's name.
struct Twin {
    // The number used for the native call; the other two fields are used for the script call
    // alone.
    uint32_t slot;
    // Held by reference, so a Twin must not outlive its package. The tests fill it from the
    // packages' GetInstance.
    const ScriptAPIPackage& package;
    const char* function;
};

Q3VX::AIVariable B(bool flag) {
    Q3VX::AIVariable value;
    value.SetBooleanValue(flag);
    return value;
}

// The moment is chosen so that the fields can be told apart: the day is 5, the weekday 2 and the
// month 0, as months count from zero. The time of day is 13 * 3600 + 5 * 60 + 30 = 47130 seconds.
int64_t January2010() { return 1262696730; }  // 2010-01-05 13:05:30 UTC, a Tuesday

// Gives the same six bytes on any machine, so the device identifier does not depend on the
// hardware the test runs on. The true result tells System that an address was found.
bool FixedAddress(uint8_t address[6]) {
    const uint8_t bytes[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::memcpy(address, bytes, 6);
    return true;
}

// Adds a clean network state and recorded host requests to the shared fixture. The tests write the
// Kernel's network state directly, and the natives then read it as if a client had filled it.
class SystemNetworkNatives : public DataNatives {
protected:
    void SetUp() override {
        DataNatives::SetUp();
        // A fatal failure in the base SetUp leaves that function but not this one. Without the
        // check State() would go on to use a Kernel that may not have started.
        if (HasFatalFailure()) return;
        // The server list and the single status and id values are cleared by separate calls, and
        // the tests rely on both starting empty.
        State().ClearServers();
        State().ResetWords();
    }
    // The network state is reached through the Kernel, so it is cleaned before the base fixture
    // takes its part down.
    void TearDown() override {
        State().ClearServers();
        State().ResetWords();
        // The callbacks hold a pointer to this fixture's request list, so they must be gone before
        // the fixture is destroyed.
        InstallServerCallbacks(false);
        DataNatives::TearDown();
    }

    // The native's results, after checking that its script twin gives the same on the same arguments.
    std::string Both(const Twin& twin, const Arguments& arguments = {}) {
        // The native runs before its script twin on the same arguments, so a call that changes
        // state changes it twice. Tests of such calls use Native and Script directly.
        const std::string native = Native(twin.slot, arguments);
        EXPECT_EQ(native, Script(twin.package, twin.function, arguments)) << twin.function;
        return native;
    }

    // Fetched anew at each use and not checked for null, so it may be called only while the Kernel
    // is up.
    Kernel::NetworkState& State() { return *Kernel::GetInstance()->GetNetworkState(); }
    // A known server with its sessions (name, users), as the client's network manager lists them.
    uint32_t AddServer(const char* name, const std::vector<std::pair<const char*, uint32_t>>& sessions) {
        // The key is the checksum of the name. It is returned because a test makes this server
        // current by storing the same key as serverId.
        const uint32_t key = CRC32::ComputeText(name, 0);
        uint32_t at = 0;
        // The insert makes an empty entry and gives its position in at; the fields are filled in
        // afterwards through that position.
        EXPECT_TRUE(State().servers.InsertEmpty(key, at));
        Kernel::ServerInfos& server = State().servers.GetValueAt(at);
        server.name = name;
        for (const auto& session : sessions) {
            uint32_t place = 0;
            // A session is keyed by the checksum of its name too, which is how the tests later
            // pick the current session.
            EXPECT_TRUE(server.sessions.InsertEmpty(CRC32::ComputeText(session.first, 0), place));
            // The position is used right after its insert, before the next session is added.
            server.sessions.GetValueAt(place).name = session.first;
            server.sessions.GetValueAt(place).userCount = session.second;
        }
        return key;
    }
    // Handles of servers and sessions carry the key itself in place of an object's address. The
    // key is widened to pointer size first, so that the conversion to a pointer loses nothing.
    Q3VX::AIVariable KeyHandle(AIHandleKind kind, uint32_t key) {
        return H(kind, reinterpret_cast<void*>(static_cast<uintptr_t>(key)));
    }

    // Records the ports the client was asked for.
    static void OnCreateServer(uint16_t port, void* userData) {
        // The callback is a plain function without access to the fixture, so the request list
        // comes in through userData.
        static_cast<std::vector<std::string>*>(userData)->push_back("create " + std::to_string(port));
    }
    static void OnSearch(uint16_t port, void* userData) {
        static_cast<std::vector<std::string>*>(userData)->push_back("search " + std::to_string(port));
    }
    void InstallServerCallbacks(bool install) {
        // Removing the callbacks works by setting null functions; the list pointer is passed along
        // in both cases.
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetCreateServerCallback(install ? &OnCreateServer : nullptr, &requests);
        kernel->SetSearchForServersCallback(install ? &OnSearch : nullptr, &requests);
    }

    // Holds the requests in the order the client received them, each as its kind and port.
    std::vector<std::string> requests;
};

TEST_F(SystemNetworkNatives, SystemNativesAnswerAsTheirScriptTwinsThroughTheSeams) {
    // The calendar answers depend on the time zone; UTC makes the fixed clock read 13:05:30
    // everywhere.
    const TestFixtures::ScopedTimeZone zone("UTC");
    // Texts cached earlier in the process are dropped first, so that the version and the
    // identifier are made from the values set below.
    System::ResetCachedTexts();
    // A release text with a suffix: the version native must take the three leading numbers and
    // leave out "-18-amd64".
    System::SetOSVersionText("6.1.0-18-amd64");
    System::SetClockSource(January2010);
    System::SetHardwareAddressSource(FixedAddress);
    const ScriptAPIPackage& system = AIScriptAPI_System::GetInstance();

    // A case with an expected text pins the answer itself. A case with null depends on the
    // machine, so the native and its script twin are just required to agree.
    struct Case {
        uint32_t slot;
        const char* function;
        Arguments arguments;
        const char* expected;  // null: the twin's answer, whatever it is
    };
    // The order matters for the updates: location and heading are enabled first and asked about
    // after, so the false answers show that the request to enable them had no effect.
    const Case cases[] = {
        {1404, "getOSType", {}, "4"},
        {kGetOSVersion, "getOSVersion", {}, "6, 1, 0"},
        {1406, "getOSVersionString", {}, nullptr},
        {1407, "getOSLanguage", {}, nullptr},
        {1409, "getGPUDriverDescription", {}, nullptr},
        {kGetDeviceUniqueIdentifier, "getDeviceUniqueIdentifier", {}, nullptr},
        {1412, "getDeviceModel", {}, "''"},
        {1413, "getDeviceName", {}, nullptr},
        {1414, "getSupportedScreenResolutionCount", {}, nullptr},
        {1416, "getCurrentScreenResolution", {}, nullptr},
        {1418, "setWakeLock", {N(0)}, ""},
        {1419, "getClipboardText", {}, "''"},
        {kGetYear, "getYear", {}, "2010"},
        {kGetMonth, "getMonth", {}, "0"},
        {1423, "getDayOfMonth", {}, "5"},
        {1424, "getDayOfWeek", {}, "2"},
        {kGetTimeOfDay, "getTimeOfDay", {}, "47130"},
        {1426, "areLocationUpdatesSupported", {}, "false"},
        {kEnableLocationUpdates, "enableLocationUpdates", {B(true)}, "false"},
        {1427, "areLocationUpdatesEnabled", {}, "false"},
        {kGetLastKnownLocation, "getLastKnownLocation", {}, "0, 0, 0"},
        {1430, "areHeadingUpdatesSupported", {}, "false"},
        {1432, "enableHeadingUpdates", {N(1)}, "false"},
        {1431, "areHeadingUpdatesEnabled", {}, "false"},
        {kGetLastKnownHeading, "getLastKnownHeading", {}, "-1"},
        {1434, "getLastKnownTrueHeading", {}, "-1"},
        {1435, "hasPersistentStorageManager", {}, "false"},
        {1436, "openPersistentStorageManager", {N(1), N(2), B(true)}, "false"},
        {1438, "getHomeDirectory", {}, nullptr},
        {1439, "getDocumentsDirectory", {}, "''"},
        {1440, "getPicturesDirectory", {}, "''"},
        {1447, "getUnixTimestampString", {}, "'1262696730'"},
        {1450, "getCurrentScreenPixelAspectRatio", {}, "1"},
        {1452, "getCurrentScreenPixelDensity", {}, nullptr},
    };
    // Location and heading as a host would have set them: hidden while their updates are off.
    LocationManager* location = Kernel::GetInstance()->GetLocationManager();
    // Ends the test here if there is no manager, as the next lines use the pointer.
    ASSERT_NE(location, nullptr);
    // Values other than the defaults are stored on purpose. The expected "0, 0, 0" and -1 can then
    // come only from hiding them, not from an empty manager.
    location->SetLocation(1, 2, 3);
    location->SetHeading(90, 92);
    for (const Case& test : cases) {
        // The twin is built in place from the row, and the comparison of both sides happens inside
        // Both, also for rows without an expected text.
        const std::string native = Both({test.slot, system, test.function}, test.arguments);
        if (test.expected != nullptr) {
            EXPECT_EQ(native, test.expected) << test.function;
        }
    }
    // The identifier is System's, made from the built-in salt and the hardware address.
    EXPECT_EQ(Native(kGetDeviceUniqueIdentifier, {}), std::string("'") + System::GetDeviceUniqueIdentifier() + "'");
    // The identifier has 32 characters, and the two quotes added when the result is turned into
    // text make 34.
    EXPECT_EQ(Native(kGetDeviceUniqueIdentifier, {}).size(), 34u);

    // The seams are static, so they are taken away again for the tests that follow.
    System::SetHardwareAddressSource(nullptr);
    System::SetClockSource(nullptr);
    // Dropped once more after the sources are removed; otherwise an identifier made from the fixed
    // address could stay in the cache.
    System::ResetCachedTexts();
}

TEST_F(SystemNetworkNatives, TheClientTypeAndTheGPUTextsFollowTheKernelAndTheDevice) {
    const ScriptAPIPackage& system = AIScriptAPI_System::GetInstance();
    // In these rows the embedded flag makes a difference for run kind 1 alone: it turns the answer
    // from 0 to 1. Run kind 0 gives 2 with and without the flag, and run kind 2 gives 0 even with
    // it.
    const struct {
        int32_t runKind;
        int32_t embedded;
        const char* expected;
    } kinds[] = {{0, 0, "2"}, {0, 1, "2"}, {1, 1, "1"}, {1, 0, "0"}, {2, 1, "0"}};
    for (const auto& kind : kinds) {
        kernel->SetClientKind(kind.runKind);
        kernel->SetEmbeddedHostFlag(kind.embedded);
        EXPECT_EQ(Both({kGetClientType, system, "getClientType"}), kind.expected) << kind.runKind << kind.embedded;
    }
    // The loop ends with kind 2 and the flag set, so the kernel is brought back to a state in
    // which the client type is 0.
    kernel->SetClientKind(1);
    kernel->SetEmbeddedHostFlag(0);

    // The started device's renderer text; the device before it starts is told in the script package's tests.
    GFXDeviceCaps caps = device->GetCaps();
    // Copied into a fixed array inside the caps, so the text and its terminator must fit there.
    // The change is made on a copy and takes effect when the copy is handed back to the device.
    std::strcpy(caps.rendererName, "Test Renderer");
    device->SetCapsForTests(caps);
    EXPECT_EQ(Both({kGetGPUModelDescription, system, "getGPUModelDescription"}), "'Test Renderer'");
}

TEST_F(SystemNetworkNatives, ServersAndSessionsAreReadThroughTheCurrentServersHandleOnly) {
    const ScriptAPIPackage& network = AIScriptAPI_Network::GetInstance();
    const ScriptAPIPackage& server = AIScriptAPI_Server::GetInstance();
    const ScriptAPIPackage& session = AIScriptAPI_Session::GetInstance();
    // Both servers have a session of their own, so an answer taken from the wrong server would
    // show as another name or user count.
    const uint32_t current = AddServer("DemoPeer", {{"Default", 3}});
    const uint32_t other = AddServer("Other", {{"Arena", 7}});
    EXPECT_EQ(Both({kGetServerCount, network, "getServerCount"}), "2");
    // The two indices lie just outside the valid range 0..1.
    for (const float index : {-1.0f, 2.0f}) {
        EXPECT_EQ(Both({kGetServerNameAt, network, "getServerNameAt"}, {N(index)}), "''") << index;
    }
    // The index is truncated, so 0.9 reads as 0. It is compared with the answer for 0 and not with
    // a name, since the list is ordered by key and not by the order of adding.
    EXPECT_EQ(Both({kGetServerNameAt, network, "getServerNameAt"}, {N(0.9f)}), Native(kGetServerNameAt, {N(0)}));
    // Servers can be known without one being current: the server id is still 0 here.
    EXPECT_EQ(Both({kGetCurrentServer, network, "getCurrentServer"}), "nil");

    // No current server: a bad handle reads as key 0, the current one's then, and gives the stored status.
    State().serverStatus = 1;
    // The three values fail in different ways: no handle at all, a handle that is not valid, and a
    // valid handle of the wrong kind.
    for (const Q3VX::AIVariable& bad : {kNil, BadHandle(), H(kAIHandleKindObject, object)}) {
        EXPECT_EQ(Both({kServerGetStatus, server, "getStatus"}, {bad}), "1");
        EXPECT_EQ(Both({kGetCurrentSession, server, "getCurrentSession"}, {bad}), "nil");
        EXPECT_EQ(Both({kSessionGetStatus, session, "getStatus"}, {bad}), "0");
    }

    // Connected to DemoPeer, without a session yet.
    State().status = 2;
    // Storing the key is what makes DemoPeer the current server; the entry in the list was there
    // before.
    State().serverId = current;
    State().serverStatus = 2;
    // Quarters and halves are exact in a float, so the text comparison needs no tolerance.
    State().pingDelay = 0.25f;
    State().averagePingDelay = 0.5f;
    Q3VX::AIVariable results[2][8];
    ASSERT_EQ(CallSlot(kGetCurrentServer, {}, results[0]), 1);
    // Asked twice to see whether the handle is reused. The two handle values must differ, while
    // both must resolve to the same server.
    ASSERT_EQ(CallSlot(kGetCurrentServer, {}, results[1]), 1);
    // Later steps pass this value on as the server's handle, so the test stops if it is not one.
    ASSERT_EQ(results[0][0].GetType(), Q3VX::AIVariable::kTypeHandle);
    EXPECT_NE(results[0][0].GetHandleValue(), results[1][0].GetHandleValue());
    EXPECT_EQ(engine->GetHandleObject(results[0][0].GetHandleValue()),
              engine->GetHandleObject(results[1][0].GetHandleValue()));
    const Q3VX::AIVariable mine = results[0][0];
    // A valid handle of the right kind for a server that is in the list but not current. Its
    // session Arena with 7 users must not show in any of the answers below.
    const Q3VX::AIVariable another = KeyHandle(kAIHandleKindServer, other);
    // Each row is read through three handles: the current server's, the other server's and a bad
    // one. The last two share a column, because a bad handle reads as key 0 and a current server
    // with another key does not match it.
    const struct {
        uint32_t slot;
        const char* function;
        Arguments after;  // arguments after the server handle
        const char* current;
        const char* another;  // also a bad handle's
    } reads[] = {
        {kServerGetStatus, "getStatus", {}, "2", "0"},
        {kServerGetName, "getName", {}, "'DemoPeer'", "''"},
        {kGetCurrentPingDelay, "getCurrentPingDelay", {}, "0.25", "0"},
        {kGetAveragePingDelay, "getAveragePingDelay", {}, "0.5", "0"},
        {kGetSessionCount, "getSessionCount", {}, "1", "0"},
        {kGetSessionNameAt, "getSessionNameAt", {N(0.5f)}, "'Default'", "''"},
        {kGetSessionNameAt, "getSessionNameAt", {N(1)}, "''", "''"},
        {kGetSessionNameAt, "getSessionNameAt", {N(-1)}, "''", "''"},
        {kGetSessionUserCountAt, "getSessionUserCountAt", {N(0)}, "3", "0"},
        {kGetSessionUserCountAt, "getSessionUserCountAt", {N(1)}, "0", "0"},
        {kGetCurrentSession, "getCurrentSession", {}, "nil", "nil"},
    };
    for (const auto& read : reads) {
        for (const Q3VX::AIVariable& handle : {mine, another, BadHandle()}) {
            // The server handle comes first and the row's own arguments follow, as the natives
            // expect them.
            Arguments arguments = {handle};
            arguments.insert(arguments.end(), read.after.begin(), read.after.end());
            // The expected column is chosen by the handle's value, since the loop variable is a
            // copy and cannot be told apart by its address.
            const bool isMine = handle.GetHandleValue() == mine.GetHandleValue();
            EXPECT_EQ(Both({read.slot, server, read.function}, arguments), isMine ? read.current : read.another)
                << read.function << (isMine ? " of the current server" : " of another");
        }
    }

    // In the session Default: its handle reads it, another session's does not.
    State().sessionId = CRC32::ComputeText("Default", 0);
    // The session id and its status are stored together; the server's values stay as they were, so
    // the current server's handle remains valid.
    State().sessionStatus = 2;
    Q3VX::AIVariable sessionResult[8];
    // The same call gave nil in the table above, when no session id was set.
    ASSERT_EQ(CallSlot(kGetCurrentSession, {mine}, sessionResult), 1);
    ASSERT_EQ(sessionResult[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    // Arena exists as a session of the other server, so this handle is well formed and fails just
    // because its key is not the current one.
    const Q3VX::AIVariable arena = KeyHandle(kAIHandleKindSession, CRC32::ComputeText("Arena", 0));
    EXPECT_EQ(Both({kSessionGetStatus, session, "getStatus"}, {sessionResult[0]}), "2");
    EXPECT_EQ(Both({kSessionGetName, session, "getName"}, {sessionResult[0]}), "'Default'");
    // The last of the three is a server handle given where a session is expected; it must be
    // turned down by its kind.
    for (const Q3VX::AIVariable& handle : {arena, BadHandle(), mine}) {
        // The bad handle gives 0 here although it gives the stored status further down: its key 0
        // does not match while a session is current.
        EXPECT_EQ(Both({kSessionGetStatus, session, "getStatus"}, {handle}), "0");
        EXPECT_EQ(Both({kSessionGetName, session, "getName"}, {handle}), "''");
    }

    // Leaving the session, the server still current: a bad handle reads as the current session's key 0 and gives
    // the session's status.
    State().sessionId = 0;
    // A status other than 0 is needed, as 0 is also the answer for a handle that does not match.
    State().sessionStatus = 1;
    for (const Q3VX::AIVariable& bad : {kNil, BadHandle()}) {
        EXPECT_EQ(Both({kSessionGetStatus, session, "getStatus"}, {bad}), "1");
        // The status is a single stored value, but the name has to be looked up in the session
        // list, and no session there was added under key 0.
        EXPECT_EQ(Both({kSessionGetName, session, "getName"}, {bad}), "''");
    }

    // The connection ends: every server native gives its default again, for the old handle too.
    State().ResetWords();
    // The handle still leads to DemoPeer's key, but the current server id is 0 again, so the two
    // no longer match.
    EXPECT_EQ(Both({kServerGetName, server, "getName"}, {mine}), "''");
    EXPECT_EQ(Both({kGetSessionCount, server, "getSessionCount"}, {mine}), "0");
}

TEST_F(SystemNetworkNatives, ServerRequestsRefuseAPortOutsideItsRangeAndNeedTheClient) {
    // Both values start away from 0, so that a reset by one of the requests can be seen.
    State().status = 3;
    State().serverStatus = 2;
    {
        // Without the client's callbacks: the Kernel's warning; only createServer's reset of the server status.
        LogRecorder log;
        // Both requests get a valid port, so the warnings come from the lack of a client and not
        // from the port.
        for (const uint32_t slot : {kCreateServer, kSearchForServers}) Native(slot, {N(5354)});
        Native(kDisconnect, {});
        // One warning each for creating, searching and disconnecting.
        EXPECT_EQ(log.Warnings(), std::vector<std::string>(3, "Networking system not available..."));
        // Disconnecting without a client leaves the stored status alone.
        EXPECT_EQ(State().status, 3);
        EXPECT_EQ(State().serverStatus, 0u);
    }
    InstallServerCallbacks(true);
    {
        // Truncated, a port in -1..65535 goes to the client as its low 16 bits (0 and 65535 close the local server,
        // 0 ends a search); outside it the port is refused by name before the client is asked.
        const struct {
            // The range is checked on the truncated value: -1.9 becomes -1 and passes, while -2
            // does not. The low 16 bits of -1 are 65535. Without the range check 70000 would be
            // sent as 70000 - 65536 = 4464, and 65536 as 0.
            float port;
            // Held as text, because it is compared with the recorded request.
            const char* sent;  // null: refused
        } ports[] = {{0, "0"}, {0.5f, "0"}, {-1, "65535"}, {-1.9f, "65535"}, {70000, nullptr}, {65536, nullptr},
                     {-2, nullptr}};
        for (const auto& entry : ports) {
            // The list and the server status are set anew for each port, so no row depends on the
            // one before.
            requests.clear();
            State().serverStatus = 2;
            // A recorder for this row alone, so the warnings of earlier ports are not counted
            // again.
            LogRecorder log;
            Native(kCreateServer, {N(entry.port)});
            Native(kSearchForServers, {N(entry.port)});
            if (entry.sent != nullptr) {
                // Creating is called before searching, and the recorded order must be the same.
                EXPECT_EQ(requests, (std::vector<std::string>{std::string("create ") + entry.sent,
                                                              std::string("search ") + entry.sent}))
                    << entry.port;
                EXPECT_TRUE(log.Warnings().empty()) << entry.port;
                // The status was 2 before the calls, so 0 shows the reset that comes with an
                // accepted createServer.
                EXPECT_EQ(State().serverStatus, 0u) << entry.port;
            } else {
                // The message names the port after truncation and before it is cut to 16 bits, so
                // 70000 appears as 70000.
                const std::string refused =
                    "Port " + std::to_string(static_cast<int>(entry.port)) + " refused: a port lies in -1..65535";
                EXPECT_TRUE(requests.empty()) << entry.port;
                // The same text twice, once from creating and once from searching.
                EXPECT_EQ(log.Warnings(), std::vector<std::string>(2, refused));
                // The refusal comes before the reset: a bad port must leave the state of the
                // current server untouched.
                EXPECT_EQ(State().serverStatus, 2u) << entry.port;
            }
        }
    }
    // Taken by the client: the current server's status is reset first, the port truncated.
    requests.clear();
    State().serverStatus = 2;
    // A float near 65535 still has steps of 1/256, so 65535.9 stays below 65536 and truncates to
    // the highest port allowed.
    Native(kSearchForServers, {N(65535.9f)});
    Native(kCreateServer, {N(5354.7f)});
    // Searching comes first this time, so the recorded order follows the calls and not a fixed
    // sequence.
    EXPECT_EQ(requests, (std::vector<std::string>{"search 65535", "create 5354"}));
    EXPECT_EQ(State().serverStatus, 0u);
    EXPECT_EQ(Native(kNetworkGetStatus, {}), "1");
}

TEST_F(SystemNetworkNatives, TheCaptureIsClosedAndItsFlipFollowsTheBooleanRule) {
    const ScriptAPIPackage& video = AIScriptAPI_Video::GetInstance();
    // With no capture device and no open capture the counts and sizes are 0, and stopping gives no
    // result.
    EXPECT_EQ(Both({1532, video, "getCaptureDeviceCount"}), "0");
    EXPECT_EQ(Both({kGetCaptureWidth, video, "getCaptureWidth"}), "0");
    EXPECT_EQ(Both({kGetCaptureHeight, video, "getCaptureHeight"}), "0");
    EXPECT_EQ(Both({1536, video, "stopCapture"}), "");
    // Only nil and false switch the flip off in these rows. The number 0 and an empty text both
    // count as true, as they do in a Lua condition.
    const struct {
        Q3VX::AIVariable flip;
        const char* expected;
    } flips[] = {{B(true), "true"}, {kNil, "false"}, {N(0), "true"}, {B(false), "false"}, {S(""), "true"}};
    for (const auto& flip : flips) {
        // The native sets the flag and both sides read it back, so both must look at the same
        // stored value.
        Native(kSetCaptureHorizontalFlip, {flip.flip});
        EXPECT_EQ(Both({kGetCaptureHorizontalFlip, video, "getCaptureHorizontalFlip"}), flip.expected);
        // The script setter gets the same value and must come to the same reading of it as the
        // native did.
        Script(video, "setCaptureHorizontalFlip", {flip.flip});
        EXPECT_EQ(Native(kGetCaptureHorizontalFlip, {}), flip.expected);
    }
    // Leaves the flip off, as the last row switched it on.
    Native(kSetCaptureHorizontalFlip, {B(false)});
}

TEST_F(SystemNetworkNatives, DebugStatisticsAreTheLastFramesAndTheFilterShowsOcclusionVolumesOnly) {
    const ScriptAPIPackage& debug = AIScriptAPI_Debug::GetInstance();
    // A frame presented without compiling any program.
    ASSERT_TRUE(device->Present());
    // The figures are those of the frame presented just above, so they do not change while the
    // rows are read.
    const Twin statistics[] = {
        {kGetLastFrameTotalDrawCalls, debug, "getLastFrameTotalDrawCalls"},
        {kGetLastFrameTotalTriangles, debug, "getLastFrameTotalTriangles"},
        {kGetLastFrameTotalVertices, debug, "getLastFrameTotalVertices"},
        {kGetLastFrameTotalCompiledShaders, debug, "getLastFrameTotalCompiledShaders"},
        {kGetLastFrameTotalLinkedShaders, debug, "getLastFrameTotalLinkedShaders"},
        {kGetLastFrameTotalShaderCompileTime, debug, "getLastFrameTotalShaderCompileTime"},
        {kGetLastFrameTotalShaderLinkTime, debug, "getLastFrameTotalShaderLinkTime"},
        {kGetFailedToCompileShaderList, debug, "getFailedToCompileShaderList"},
        {kGetCompiledShaderList, debug, "getCompiledShaderList"},
    };
    // The native is read again next to the compared pair; reading a statistic must not reset it.
    for (const Twin& twin : statistics) EXPECT_EQ(Both(twin), Native(twin.slot, {})) << twin.function;
    // Ties the native to the device's own counter, which the comparison with the twin alone would
    // not prove.
    EXPECT_EQ(Native(kGetLastFrameTotalDrawCalls, {}), NumberText(device->GetLastFrameDrawCalls()));
    // The presented frame compiled nothing, so the time, the count and the list of compiled
    // programs must all be empty or zero.
    EXPECT_EQ(Native(kGetLastFrameTotalShaderCompileTime, {}), "0");
    EXPECT_EQ(Native(kGetLastFrameTotalCompiledShaders, {}), "0");
    EXPECT_EQ(Native(kGetCompiledShaderList, {}), "''");
    Q3VX::AIVariable memory[8];
    // The amount in use can change from one call to the next, so it is neither compared with the
    // script twin nor given an exact value.
    ASSERT_EQ(CallSlot(kGetTotalMemoryUsed, {}, memory), 1);
    EXPECT_GT(memory[0].GetNumberValue(), 0.0f);
    // These two slots are checked for returning no value; what they write out is not looked at.
    for (const uint32_t dump : {204u, 205u}) EXPECT_EQ(Native(dump, {}), "") << dump;

    Renderer* renderer = kernel->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    OcclusionQueryManager* occlusion = renderer->GetOcclusionQueryManager();
    ASSERT_NE(occlusion, nullptr);
    // The rows build on each other, as the display keeps its state between them. The first two
    // leave the volumes hidden, 1.7 is truncated to 1 and shows them, and 2 with false leaves them
    // shown. Filter 1 with nil then hides them, and with 0, which counts as true, shows them
    // again.
    const struct {
        Arguments arguments;
        bool shown;
    } filters[] = {
        {{N(2), B(true)}, false}, {{N(0), B(true)}, false}, {{N(1.7f), B(true)}, true},
        {{N(2), B(false)}, true}, {{N(1), kNil}, false},    {{N(1), N(0)}, true},
    };
    for (const auto& filter : filters) {
        EXPECT_EQ(Native(kSetDisplayFilter, filter.arguments), "");
        // Read from the occlusion manager itself, since the native gives no result that would tell
        // what it did.
        EXPECT_EQ(occlusion->GetShowVolumes(), filter.shown);
    }
    // The last row leaves the volumes shown, so they are hidden again for later tests.
    occlusion->SetShowVolumes(false);
}

TEST_F(SystemNetworkNatives, TheLogSwitchMutesEveryLevelUntilSwitchedBackOn) {
    const ScriptAPIPackage& log = AIScriptAPI_Log::GetInstance();
    // Listens from before the switch is touched, so that muted lines and the line written after
    // switching back on meet the same recorder.
    LogRecorder recorder;
    EXPECT_EQ(Both({kLogIsEnabled, log, "isEnabled"}), "true");
    EXPECT_EQ(Native(kLogEnable, {B(false)}), "");
    EXPECT_EQ(Both({kLogIsEnabled, log, "isEnabled"}), "false");
    // One line at each level, to show that the switch does not spare warnings or errors.
    Log::Message(kLogCategoryScripting, "a message");
    Log::Warning(kLogCategoryScripting, "a warning");
    Log::Error(kLogCategoryScripting, "an error");
    // Checked before the log is switched on again, so an empty list means that the three lines
    // above were muted.
    EXPECT_TRUE(recorder.Get().empty());
    // Any value but nil and false switches it on, nil off.
    Native(kLogEnable, {N(0)});
    EXPECT_EQ(Native(kLogIsEnabled, {}), "true");
    Native(kLogEnable, {kNil});
    EXPECT_EQ(Native(kLogIsEnabled, {}), "false");
    // The log must be on again for the last check, and a switch left off would mute what follows
    // this test.
    Native(kLogEnable, {B(true)});
    EXPECT_EQ(Both({kLogIsEnabled, log, "isEnabled"}), "true");
    Log::Warning(kLogCategoryScripting, "back");
    // Just the line written after switching on arrives: the muted lines were dropped and not kept
    // for later.
    EXPECT_EQ(recorder.Warnings(), std::vector<std::string>{"back"});
}

TEST_F(SystemNetworkNatives, AColliderIsMadeOnceAndAGroupsChildrenAreNamedByIndex) {
    // Two objects made alike; one gets a collider, while the other stays without, to show what the
    // natives do then.
    Object* plain = Make();
    Object* collider = Make();
    const Q3VX::AIVariable hPlain = H(kAIHandleKindObject, plain);
    const Q3VX::AIVariable hCollider = H(kAIHandleKindObject, collider);
    EXPECT_EQ(Native(kColliderCreate, {hCollider}), "true");
    Native(kSetAlwaysDisabled, {hCollider, B(true)});
    // The number 0 counts as true here, as the read below confirms.
    Native(kSetDisabledWhenObjectInactive, {hCollider, N(0)});
    // Made once: the second create keeps the switches.
    EXPECT_EQ(Native(kColliderCreate, {hCollider}), "false");
    // Both switches were turned on before the second create. If that call had made a new collider,
    // they would have fallen back to its starting values.
    EXPECT_EQ(Native(kIsAlwaysDisabled, {hCollider}), "true");
    EXPECT_EQ(Native(kIsDisabledWhenObjectInactive, {hCollider}), "true");
    // A nil switches off just as false does.
    Native(kSetAlwaysDisabled, {hCollider, kNil});
    EXPECT_EQ(Native(kIsAlwaysDisabled, {hCollider}), "false");
    // The switches of an object without collider change nothing and give false.
    Native(kSetAlwaysDisabled, {hPlain, B(true)});
    Native(kSetDisabledWhenObjectInactive, {hPlain, B(true)});
    // Setting a switch must not quietly add a collider to an object that has none.
    EXPECT_FALSE(plain->HasType(kTypeCollider));
    EXPECT_EQ(Native(kIsAlwaysDisabled, {hPlain}), "false");
    // Destroying is also tried where there is nothing to destroy, and this must pass without harm
    // to the object.
    Native(kColliderDestroy, {hPlain});
    Native(kColliderDestroy, {hCollider});
    // The type flag goes away with the collider, so the object counts as one without a collider
    // again.
    EXPECT_FALSE(collider->HasType(kTypeCollider));
    EXPECT_EQ(Native(kColliderCreate, {BadHandle()}), "false");

    Object* group = Make(kTypeGroup);
    Object* children[2] = {Make(), Make()};
    // The children are added in array order, which is the order the indices below rely on.
    for (Object* child : children) ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child));
    const Q3VX::AIVariable hGroup = H(kAIHandleKindObject, group);
    EXPECT_EQ(Native(kGetSubObjectCount, {hGroup}), "2");
    // An object that is not a group has no children to count, so the answer is 0 and not an error.
    EXPECT_EQ(Native(kGetSubObjectCount, {hPlain}), "0");
    // The last value is the largest float below 2^32. It still fits an unsigned 32-bit index but
    // lies far past the two children, so the bounds check has to hold for large numbers too.
    for (const float index : {-1.0f, 2.0f, 4294967040.0f}) {
        EXPECT_EQ(Native(kGetSubObjectAt, {hGroup, N(index)}), "nil") << index;
    }
    // The index is truncated, so 0.9 names the first child.
    EXPECT_EQ(NativeHandle(kGetSubObjectAt, {hGroup, N(0.9f)}), children[0]);
    EXPECT_EQ(NativeHandle(kGetSubObjectAt, {hGroup, N(1)}), children[1]);
    Q3VX::AIVariable first[8];
    Q3VX::AIVariable second[8];
    ASSERT_EQ(CallSlot(kGetSubObjectAt, {hGroup, N(0)}, first), 1);
    ASSERT_EQ(CallSlot(kGetSubObjectAt, {hGroup, N(0)}, second), 1);
    // The same child was asked for twice, and each call made a handle of its own. Code that
    // compares children must compare the objects behind the handles.
    EXPECT_NE(first[0].GetHandleValue(), second[0].GetHandleValue());

    // Each native does what its script twin does, on twin objects.
    const ScriptAPIPackage& colliders = AIScriptAPI_Collider::GetInstance();
    const ScriptAPIPackage& groups = AIScriptAPI_Group::GetInstance();
    // One object for the native and one for the script. Creating and destroying change the object,
    // so the second side would find a different state if they shared it.
    Object* twins[2] = {Make(), Make()};
    // The rows run in order on the same two objects. The first create succeeds and the one after
    // the switches finds the collider already there; the read after destroy then sees an object
    // without one. The two group rows use an object that is not a group, so both sides have to
    // agree on the defaults.
    const struct {
        uint32_t slot;
        const ScriptAPIPackage& package;
        const char* function;
        Arguments after;
    } cases[] = {
        {kColliderCreate, colliders, "create", {}},
        {kSetDisabledWhenObjectInactive, colliders, "setDisabledWhenObjectInactive", {S("yes")}},
        {kIsDisabledWhenObjectInactive, colliders, "isDisabledWhenObjectInactive", {}},
        {kSetAlwaysDisabled, colliders, "setAlwaysDisabled", {B(true)}},
        {kIsAlwaysDisabled, colliders, "isAlwaysDisabled", {}},
        {kColliderCreate, colliders, "create", {}},
        {kColliderDestroy, colliders, "destroy", {}},
        {kIsAlwaysDisabled, colliders, "isAlwaysDisabled", {}},
        {kGetSubObjectCount, groups, "getSubObjectCount", {}},
        {kGetSubObjectAt, groups, "getSubObjectAt", {N(0)}},
    };
    for (const auto& test : cases) {
        // The argument lists differ in the object handle alone; the row's arguments are appended
        // to both.
        Arguments native = {H(kAIHandleKindObject, twins[0])};
        Arguments script = {H(kAIHandleKindObject, twins[1])};
        native.insert(native.end(), test.after.begin(), test.after.end());
        script.insert(script.end(), test.after.begin(), test.after.end());
        EXPECT_EQ(Native(test.slot, native), Script(test.package, test.function, script)) << test.function;
        // The results alone would not show a collider left behind, so the type flags of both
        // objects are compared after every step.
        EXPECT_EQ(twins[0]->GetTypeFlags(), twins[1]->GetTypeFlags()) << test.function;
    }
}

}  // namespace

}  // namespace SystemNetworkNativesTestFile
