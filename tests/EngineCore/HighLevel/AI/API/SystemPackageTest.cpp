// Tests of the system package called from Lua: the platform answers with the release text, hardware address and
// clock replaced, the language from LANG in child processes, the graphics capabilities over sets of device
// capabilities, host functions and options, URL opening through a recording opener, and folder listings in a
// temporary per-user folder.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/System/LocationManager.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "Support/ScopedTimeZone.h"

namespace SystemPackageTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Base fixture for the tests here. A test may replace the release text, hardware address or clock
// through static functions of System; these replacements outlive the fixture object, so clearing
// them belongs in TearDown and not in the single tests.
class SystemPackage : public ObjectPackageFixture {
protected:
    void SetUp() override { SetUpPackage(AIScriptAPI_System::GetInstance()); }
    void TearDown() override {
        System::SetOSVersionText(nullptr);
        System::SetHardwareAddressSource(nullptr);
        System::SetClockSource(nullptr);
        // Texts already derived from a replaced source may be cached, so the cache is dropped
        // after the sources are cleared. Otherwise a later test could read an answer made from
        // this test's values.
        System::ResetCachedTexts();
        ObjectPackageFixture::TearDown();
    }
};

// Fills in all six bytes and reports success. The leading 0x00 matters: the expected text
// "001a2b3c4d5e" shows that a byte below 0x10 keeps both of its hex digits.
bool FixedAddress(uint8_t address[6]) {
    const uint8_t bytes[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::memcpy(address, bytes, 6);
    return true;
}

TEST_F(SystemPackage, PlatformAnswers) {
    System::SetHardwareAddressSource(FixedAddress);
    // The expected identifier is built independently of the script call: the salt, then the
    // address in lower-case hex without separators, then a newline, all hashed with MD5. The
    // newline is part of the hashed text, so leaving it out would change the whole result. An MD5
    // digest in hex has 32 characters, which is the length the case checks.
    const std::string identifier =
        Crypto::MD5Hex(String(System::kIdentifierSalt) + String("001a2b3c4d5e\n")).GetBuffer();
    // Handed over as a Lua global so that the case can compare inside the script. Hex digits need
    // no escaping within the quotes.
    Run("sIdentifier = '" + identifier + "'");
    // Each case holds a name, a function and its results joined by a comma and a space. Two empty
    // texts therefore read ", ", one empty text reads "", and a nil result reads "nil", which
    // keeps an unset option distinct from an empty one.
    RunCases(R"(
        return {
            { "os type", function ( ) return system.getOSType ( ), system.kOSTypeLinux end, "4, 4" },
            { "identifier", function ( ) local s = system.getDeviceUniqueIdentifier ( )
                return #s, s == sIdentifier, s == system.getDeviceUniqueIdentifier ( ) end,
              "32, true, true" },
            { "no model", function ( ) return system.getDeviceModel ( ) end, "" },
            { "unset option", function ( ) return system.getClientConfigString ( "NoSuchOption" ) end, "nil" },
            { "storage manager", function ( ) return system.hasPersistentStorageManager ( ),
                system.openPersistentStorageManager ( ), system.openPersistentStorageManager ( 1, 2, true ) end,
              "false, false, false" },
            { "stand-alone client", function ( ) return system.getClientType ( ) end, "0" },
            { "no device: no gpu texts", function ( ) return system.getGPUModelDescription ( ),
                system.getGPUDriverDescription ( ) end, ", " },
            { "same language function", function ( ) return system.getOSLanguage ( ) == system.getLanguage ( ) end,
              "true" },
        }
    )");
}

// The natives of the GPU texts, called directly: before the device starts they give "" as their script twins do.
TEST_F(SystemPackage, NativeGPUTextsAreEmptyBeforeTheDeviceStarts) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    // Precondition of the test: once a device is initialized, the texts need not be empty and the
    // checks below would say nothing.
    ASSERT_TRUE(device == nullptr || !device->IsInitialized());
    const ScriptAPIPackage& package = AIScriptAPI_System::GetInstance();
    for (const uint32_t slot : {1408u, 1409u}) {
        Q3VX::AINativeFunction native = nullptr;
        // The natives are looked up by slot number, so their position in the package does not
        // matter. A slot that is not present leaves the pointer null and stops the test before the
        // call.
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            if (package.GetNativeAt(i)->slot == slot) native = package.GetNativeAt(i)->function;
        }
        ASSERT_NE(native, nullptr) << slot;
        Q3VX::AIVariable result;
        // The native takes no arguments, so a count of 0 goes with a null array. Its return value
        // is the number of results written, here one. The type is asserted before the text is
        // read, since the record must hold a string for that.
        ASSERT_EQ(native(0, nullptr, &result), 1) << slot;
        ASSERT_EQ(result.GetType(), Q3VX::AIVariable::kTypeString) << slot;
        EXPECT_STREQ(result.GetStringValue(), "") << slot;
    }
}

// The release seam, reachable from the cases.
int SetReleaseFromScript(lua_State* state) {
    // Static, so that the pointer given to SetOSVersionText stays valid after this function
    // returns; the Lua string itself may be collected once it is off the stack. The script must
    // pass a string or a number, because lua_tostring gives null for other values.
    static std::string release;
    release = lua_tostring(state, 1);
    System::SetOSVersionText(release.c_str());
    return 0;
}

class SystemPackageRelease : public SystemPackage {
protected:
    void SetUp() override {
        SystemPackage::SetUp();
        // Made a Lua global so that a case can set the release and read the version within one
        // function.
        lua_register(Lua(), "SetRelease", SetReleaseFromScript);
    }
};

// Both releases must give the same three numbers: in "3.2.0-23-generic" the part after the third
// number is dropped, and in "3.2" the absent third number reads as 0.
TEST_F(SystemPackageRelease, ReleasesParse) {
    RunCases(R"(
        return {
            { "long release", function ( ) SetRelease ( "3.2.0-23-generic" ) return system.getOSVersion ( ) end,
              "3, 2, 0" },
            { "three-character release", function ( ) SetRelease ( "3.2" ) return system.getOSVersion ( ) end,
              "3, 2, 0" },
        }
    )");
}

// The language LANG gives, read by a child process so that the parent's environment and caches stay as they are.
TEST_F(SystemPackage, LanguageFromLANG) {
    // The expected numbers travel through a child's exit status, which keeps only eight bits, so
    // they must stay below 255, the value used for a failed call. The rows show that the territory
    // counts: en_GB gives 36 but en_US 10, and zh_TW gives 34 but zh_CN 6. "C" and an unset
    // variable both give 0.
    const struct {
        const char* lang;
        int language;
    } cases[] = {{"en_GB.UTF-8", 36}, {"en_US.UTF-8", 10}, {"pt_BR", 35}, {"zh_TW", 34},
                 {"zh_CN", 6},        {"C", 0},            {nullptr, 0},  {"de_DE.UTF-8", 13}};
    for (const auto& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child works on its own copy of the Lua state and the environment. It uses no gtest
        // assertions, since a failing one would return from the test body and let the child carry
        // on as a second test run.
        if (child == 0) {
            if (c.lang != nullptr) {
                setenv("LANG", c.lang, 1);
            } else {
                unsetenv("LANG");
            }
            // Must follow the change of LANG: a language cached in the parent before the fork is
            // copied into the child and would hide the new value.
            System::ResetCachedTexts();
            lua_State* state = Lua();
            lua_getglobal(state, "system");
            lua_getfield(state, -1, "getOSLanguage");
            const int called = lua_pcall(state, 0, 1, 0);
            // _exit ends the child without running exit handlers or flushing stdio buffers
            // inherited from the parent, which could otherwise print the parent's pending output
            // twice.
            _exit(called == 0 ? static_cast<int>(lua_tonumber(state, -1)) : 255);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit status has a meaning only if the child ended normally, so a child killed by a
        // signal fails here and not with a misleading language number.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.language) << (c.lang != nullptr ? c.lang : "(no LANG)");
    }
}

// Capabilities 0 to 20 as a text of 0 and 1, over sets of device capabilities.
TEST_F(SystemPackage, GPUCapabilities) {
    GFXDevice device;
    // The kernel is about to point at a device on this test's stack, so the earlier pointer is
    // kept and put back at the end. The checks in between are EXPECTs, so a mismatch does not skip
    // that last step.
    GFXDevice* previous = Kernel::GetInstance()->GetGraphicDevice();
    Kernel::GetInstance()->SetGraphicDeviceForTests(&device);
    const auto capabilities = [&]() {
        // Character i of the text is capability i, counted from 0 at the left. The out-of-range
        // indices 21 and -1 are appended with tostring, not as digits, so that a nil answer would
        // show up as different from false.
        Run("sCaps = '' for i = 0, 20 do sCaps = sCaps .. ( system.getGPUCapability ( i ) and '1' or '0' ) end "
            "sCaps = sCaps .. tostring ( system.getGPUCapability ( 21 ) ) .. tostring ( system.getGPUCapability ( -1 ) )");
        return Eval("sCaps");
    };
    GFXDeviceCaps caps = {};
    device.SetCapsForTests(caps);
    // With every capability field zero, a driver kind of OpenGL alone turns nothing on.
    device.SetDriverKindForTests(kGFXDriverOpenGL);
    EXPECT_EQ(capabilities(), "000000000000000000000falsefalse");
    // The screen filters' three needs alone.
    caps.hasFramebufferObjects = caps.hasFragmentPrograms = caps.hasRectangleTextures = 1;
    device.SetCapsForTests(caps);
    //                        0123456789...
    EXPECT_EQ(capabilities(), "001110101010101101010falsefalse");
    // Only the driver kind changes, and only character 14 goes from 1 to 0, so that capability
    // depends on the driver as well as on the device's fields.
    device.SetDriverKindForTests(kGFXDriverNULL);
    EXPECT_EQ(capabilities(), "001110101010100101010falsefalse");
    device.SetDriverKindForTests(kGFXDriverOpenGL);
    // Everything but texture rectangles: only the plain features and the shadows stay.
    caps.hardwareRendering = caps.hasVertexPrograms = caps.hasOcclusionQueries = caps.hasAnisotropicFiltering = 1;
    caps.hasShadowCompare = caps.hasDepthTextures = caps.hasDrawBuffers = caps.hasVolumeTextures = 1;
    // Compared with the first OpenGL set, of its eleven capabilities only number 2 survives; the
    // other ten need texture rectangles. Numbers 0, 1, 5, 9 and 16 come on through the fields just
    // added.
    caps.hasRectangleTextures = 0;
    device.SetCapsForTests(caps);
    EXPECT_EQ(capabilities(), "111001000100000010000falsefalse");
    // Numbers 7, 11, 13, 18 and 20 were off in both partial sets and come on only now, so they
    // need rectangles together with at least one of the added fields.
    caps.hasRectangleTextures = 1;
    device.SetCapsForTests(caps);
    EXPECT_EQ(capabilities(), "111111111111111111111falsefalse");
    // The local device is destroyed when the test returns, so the kernel must stop pointing at it
    // before then.
    Kernel::GetInstance()->SetGraphicDeviceForTests(previous);
}

// --- Host functions ---

struct HostCall {
    // The value -1 means that no call has been recorded yet, which differs from a call with 0
    // arguments.
    int argumentCount = -1;
    std::vector<std::string> arguments;
};
// Host functions receive no user pointer, so the record is a global. Each call overwrites the one
// before.
HostCall g_hostCall;

std::string Describe(const Q3VX::AIVariable& value) {
    switch (value.GetType()) {
        case Q3VX::AIVariable::kTypeNil: return "nil";
        // The cast cuts toward zero, so 1.5 is described as "1". Strings are put in quotes below,
        // which keeps the text 'nil' apart from a nil value.
        case Q3VX::AIVariable::kTypeNumber: return std::to_string(static_cast<int>(value.GetNumberValue()));
        case Q3VX::AIVariable::kTypeString: return std::string("'") + value.GetStringValue() + "'";
        case Q3VX::AIVariable::kTypeBoolean: return value.GetBooleanValue() ? "true" : "false";
        case Q3VX::AIVariable::kTypeHandle: return "h" + std::to_string(value.GetHandleValue());
        default: return "?";
    }
}

// Records its arguments and answers nil, 5.
int RecordAndAnswer(int count, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    g_hostCall.argumentCount = count;
    g_hostCall.arguments.clear();
    // Arguments are turned into text during the call, so the record keeps no pointers into the
    // caller's array.
    for (int i = 0; i < count; ++i) g_hostCall.arguments.push_back(Describe(arguments[i]));
    results[0].SetNil();
    results[1].SetNumberValue(5);
    // The count includes the leading nil, so the script must receive two values and not drop the
    // first.
    return 2;
}

// Fills the 32 records and claims 40.
int AnswerTooMany(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    // Each record holds its own index, so the last one that can reach the script, the 32nd, is 31.
    // Writing stops at the 32 records provided, although the returned count goes beyond them.
    for (int i = 0; i < 32; ++i) results[i].SetNumberValue(static_cast<float>(i));
    return 40;
}

// A string, a boolean, a handle, then a record of an unknown tag that ends the results.
int AnswerMixed(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    results[0].SetStringValue("text");
    // A null string reaches the script as an empty text and does not end the results; the expected
    // "text, , true, handle" shows it as the empty second value.
    results[1].SetStringValue(nullptr);
    results[2].SetBooleanValue(true);
    results[3].SetHandleValue(7);
    // Overwrites just the first byte of the record. The number stored after it must not reach the
    // script, so the case sees four values although six are claimed. The cast to void* tells the
    // compiler that writing raw bytes over a class object is intended.
    std::memset(static_cast<void*>(&results[4]), 0x55, 1);
    results[5].SetNumberValue(1);
    return 6;
}

TEST_F(SystemPackage, HostFunctions) {
    // Registration takes the addresses of these records, so they are static and stay valid for as
    // long as they are registered.
    static const Q3VX::AIFunction record = {"SysRecord", RecordAndAnswer};
    static const Q3VX::AIFunction tooMany = {"SysTooMany", AnswerTooMany};
    static const Q3VX::AIFunction mixed = {"SysMixed", AnswerMixed};
    static const Q3VX::AIFunction none = {"SysNull", nullptr};
    Kernel* kernel = Kernel::GetInstance();
    for (const Q3VX::AIFunction* function : {&record, &tooMany, &mixed, &none}) {
        ASSERT_TRUE(kernel->RegisterClientFunction(String(function->name), function));
    }
    kernel->SetClientOption(String("SysCasesOption"), String("on"));
    // Created before the cases run, so that the warnings they cause are captured.
    LogRecorder log;
    // The order of the cases matters: "forty arguments" must be the last one to call SysRecord,
    // because the checks after the cases look at the last recorded call. select ( "#", ... )
    // counts results including nils, so 0 means that no value at all came back, not a single nil.
    RunCases(R"(
        local t40 = { }
        for i = 1, 40 do t40[ i ] = i end
        return {
            { "nil and 5", function ( ) return system.callClientFunction ( "SysRecord", 1.5, "a", true, nil, { }, hUser ) end,
              "nil, 5" },
            { "forty arguments", function ( ) system.callClientFunction ( "SysRecord", unpack ( t40 ) ) return 0 end, "0" },
            { "forty results", function ( ) return select ( "#", system.callClientFunction ( "SysTooMany" ) ) end, "32" },
            { "last of them", function ( ) return select ( 32, system.callClientFunction ( "SysTooMany" ) ) end, "31" },
            { "mixed results", function ( ) return system.callClientFunction ( "SysMixed" ) end, "text, , true, handle" },
            { "unknown name", function ( ) return select ( "#", system.callClientFunction ( "SysMissing" ) ) end, "0" },
            { "null function", function ( ) return select ( "#", system.callClientFunction ( "SysNull" ) ) end, "0" },
            { "option", function ( ) return system.getClientConfigString ( "SysCasesOption" ) end, "on" },
        }
    )");
    // Done before the assertions below, so that a failing ASSERT cannot leave the functions
    // registered for later tests.
    for (const Q3VX::AIFunction* function : {&record, &tooMany, &mixed, &none}) {
        kernel->UnregisterClientFunction(String(function->name));
    }
    // The last recorded call is the one with 40 arguments: 32 of them arrive.
    ASSERT_EQ(g_hostCall.argumentCount, 32);
    EXPECT_EQ(g_hostCall.arguments.front(), "1");
    EXPECT_EQ(g_hostCall.arguments.back(), "32");
    const std::vector<std::string> warnings = log.Warnings();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Could not find client function 'SysMissing'"),
              warnings.end());
    // A name registered with a null function is reported just like a name that was never
    // registered.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Could not find client function 'SysNull'"), warnings.end());
}

TEST_F(SystemPackage, HostFunctionArgumentsByType) {
    static const Q3VX::AIFunction record = {"SysRecordTypes", RecordAndAnswer};
    ASSERT_TRUE(Kernel::GetInstance()->RegisterClientFunction(String(record.name), &record));
    Run("system.callClientFunction ( 'SysRecordTypes', 1.5, 'a', true, nil, { }, print )");
    Kernel::GetInstance()->UnregisterClientFunction(String(record.name));
    // The table and the function arrive as nil, and the nils at the end are still counted, so all
    // six positions are present. The first entry is "1" because Describe cuts off the fraction,
    // not because the call does.
    const std::vector<std::string> expected = {"1", "'a'", "true", "nil", "nil", "nil"};
    EXPECT_EQ(g_hostCall.arguments, expected);
}

// URLs reach a host's opener only when they are web URLs.
std::vector<std::string> g_openedURLs;
// Keeps only the URL; the target text and the user pointer are ignored.
void RecordURL(const String& url, const String&, void*) { g_openedURLs.push_back(url.GetBuffer()); }

TEST_F(SystemPackage, OpenURLLaunchesWebURLsOnly) {
    g_openedURLs.clear();
    Kernel::GetInstance()->SetOpenURLCallback(RecordURL, nullptr);
    // Five calls, two of which reach the opener. The scheme is matched whatever its case and the
    // URL is passed on unchanged, so "HTTPS" stays in capitals. A call without arguments opens
    // nothing, while one without a target still opens its URL.
    Run("system.openURL ( 'javascript:alert(1)', '' ) system.openURL ( 'file:///etc/passwd', '_blank' ) "
        "system.openURL ( 'HTTPS://example.org/a', '' ) system.openURL ( ) system.openURL ( 'http://x/' )");
    Kernel::GetInstance()->SetOpenURLCallback(nullptr, nullptr);
    const std::vector<std::string> expected = {"HTTPS://example.org/a", "http://x/"};
    EXPECT_EQ(g_openedURLs, expected);
}

// --- Time ---

int64_t FixedClock() { return 1736946309; }  // 2025-01-15 13:05:09 UTC, a Wednesday

TEST_F(SystemPackage, DateAndTimeFromTheClock) {
    // The expected values are those of the fixed moment in UTC, so the zone is pinned and does not
    // depend on the machine.
    const TestFixtures::ScopedTimeZone zone("UTC");
    System::SetClockSource(FixedClock);
    // Months count from 0, so January is 0, while days of the month count from 1. Wednesday is 3,
    // which puts Sunday at 0. The time of day is in seconds: 13 * 3600 + 5 * 60 + 9 = 47109. Lua
    // evaluates a return list from left to right, so the location query comes after the attempt to
    // enable updates and shows that it had no effect.
    RunCases(R"(
        return {
            { "date", function ( ) return system.getYear ( ), system.getMonth ( ), system.getDayOfMonth ( ),
                system.getDayOfWeek ( ) end, "2025, 0, 15, 3" },
            { "time of day", function ( ) return system.getTimeOfDay ( ) end, "47109" },
            { "timestamp", function ( ) return system.getUnixTimestampString ( ) end, "1736946309" },
            { "location off", function ( ) return system.areLocationUpdatesSupported ( ),
                system.enableLocationUpdates ( true ), system.areLocationUpdatesEnabled ( ),
                system.getLastKnownLocation ( ) end, "false, false, false, 0, 0, 0" },
            { "heading off", function ( ) return system.enableHeadingUpdates ( true ), system.getLastKnownHeading ( ),
                system.getLastKnownTrueHeading ( ) end, "false, -1, -1" },
        }
    )");
}

TEST_F(SystemPackage, HeadingHiddenWhileUpdatesAreOff) {
    LocationManager* location = Kernel::GetInstance()->GetLocationManager();
    ASSERT_NE(location, nullptr);
    // Values are stored although updates are off; the script must still get -1 for the heading and
    // zeros for the location.
    location->SetHeading(90.0f, 92.0f);
    location->SetLocation(1.0f, 2.0f, 3.0f);
    RunCases(R"( return { { "received but off", function ( ) return system.getLastKnownHeading ( ),
        system.getLastKnownLocation ( ) end, "-1, 0, 0, 0" } } )");
    // The location manager belongs to the kernel and outlives this test, so the values are set
    // back to the ones the script reports when nothing is known.
    location->SetHeading(-1.0f, -1.0f);
    location->SetLocation(0.0f, 0.0f, 0.0f);
}

// --- Folders ---

class SystemPackageFolders : public SystemPackage {
protected:
    void SetUp() override {
        SystemPackage::SetUp();
        // A writable array and not a string literal, since mkdtemp replaces the X characters in
        // place.
        char pattern[] = "/tmp/q3v-system-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        const char* home = std::getenv("HOME");
        m_hadHome = home != nullptr;
        // Copied before setenv, because the pointer from getenv may become invalid once the
        // variable changes. The flag separates an unset HOME from an empty one, so that TearDown
        // can restore either.
        if (m_hadHome) m_previousHome = home;
        setenv("HOME", m_home.c_str(), 1);
        // A home folder cached earlier would keep the package working in the real user's folder,
        // so the cache is dropped once HOME has changed.
        System::ResetCachedTexts();
        m_user = m_home + "/.Quelbrook";
        // mkdir creates one level at a time, so parents come before children; the empty first
        // entry creates the per-user folder itself.
        for (const char* folder : {"", "/levels", "/dirs", "/dirs/x", "/dirs/y", "/empty"}) {
            ASSERT_EQ(mkdir((m_user + folder).c_str(), 0700), 0) << folder;
        }
        // The names probe the matching rules: an extension in capitals, one that merely begins
        // with "xml", and two names starting with a dot, of which one has a second dot.
        for (const char* file : {"b.xml", "a.xml", "c.XML", "d.xmlx", ".profile", ".cfg.bak"}) {
            std::ofstream(m_user + "/levels/" + file) << "x";
        }
        // A plain file beside the two folders, which findDirectories must leave out.
        std::ofstream(m_user + "/dirs/file.txt") << "x";
        // Both links lie inside the per-user folder but lead out of it, one to a system folder and
        // one to the folder's own parent. They appear as names in a listing, but listing through
        // them must fail.
        ASSERT_EQ(symlink("/etc", (m_user + "/outside").c_str()), 0);
        ASSERT_EQ(symlink(m_home.c_str(), (m_user + "/up").c_str()), 0);
        m_table.Clear();
        // One entry is present beforehand, so a call that cleared the table instead of appending
        // to it would be noticed.
        m_table.AddEmpty(1);
        m_table[0].SetStringValue(String("first"));
        // The handle refers to m_table itself, so ResetTable may change its contents but the
        // object must stay in place while scripts use hList.
        SetHandle("hList", kAIHandleKindTable, &m_table);
        Run("sUser = '" + m_user + "'");
    }
    void TearDown() override {
        // HOME is restored before the base TearDown, which drops the cached texts; anything read
        // afterwards then comes from the restored value.
        if (m_hadHome) {
            setenv("HOME", m_previousHome.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        m_table.Clear();
        SystemPackage::TearDown();
        // rm removes symbolic links themselves and does not follow them, so the targets of the two
        // links are left alone.
        const std::string remove = "rm -rf '" + m_home + "'";
        EXPECT_EQ(std::system(remove.c_str()), 0);
    }
    std::string Names() const {
        std::string names;
        for (uint32_t i = 0; i < m_table.GetCount(); ++i) {
            if (i > 0) names += " ";
            names += m_table[i].GetStringValue().GetBuffer();
        }
        return names;
    }
    void ResetTable() {
        m_table.Clear();
        m_table.AddEmpty(1);
        m_table[0].SetStringValue(String("first"));
    }

    std::string m_home;
    std::string m_user;
    std::string m_previousHome;
    bool m_hadHome = false;
    AIVariableArray m_table;
};

TEST_F(SystemPackageFolders, FindFilesAppendsMatchingNames) {
    // Only the pattern's extension counts, and its case matters: 'level1.xml' finds b.xml and
    // a.xml, '*.XML' only c.XML. With '*', folders and links are listed too, .cfg.bak is kept and
    // .profile is not. Names come in descending order. The result tells whether anything was
    // found, even when the first argument is no table and nothing can be appended. Folders outside
    // the per-user one give false, whether reached by absolute path, by '..' or through a link.
    const struct {
        const char* call;
        const char* result;
        const char* names;
    } cases[] = {
        {"system.findFiles ( hList, sUser .. '/levels', '*.xml' )", "true", "first b.xml a.xml"},
        {"system.findFiles ( hList, sUser .. '/levels', 'level1.xml' )", "true", "first b.xml a.xml"},
        {"system.findFiles ( hList, sUser .. '/levels/', '*' )", "true", "first d.xmlx c.XML b.xml a.xml .cfg.bak"},
        {"system.findFiles ( hList, 'file://' .. sUser .. '/levels', '*.XML' )", "true", "first c.XML"},
        {"system.findFiles ( hList, sUser .. '/levels', '*.png' )", "false", "first"},
        {"system.findFiles ( hList, sUser, '*' )", "true", "first up outside levels empty dirs"},
        {"system.findFiles ( hList, sUser .. '/missing', '*' )", "false", "first"},
        {"system.findFiles ( hList, '/etc', '*' )", "false", "first"},
        {"system.findFiles ( hList, '../..', '*' )", "false", "first"},
        {"system.findFiles ( hList, sUser .. '/outside', '*' )", "false", "first"},
        {"system.findFiles ( hList, sUser .. '/up', '*' )", "false", "first"},
        {"system.findFiles ( hList, sUser .. '/../..', '*' )", "false", "first"},
        {"system.findFiles ( hUser, sUser .. '/levels', '*' )", "true", "first"},  // listed, appended nowhere
        {"system.findFiles ( nil, sUser .. '/levels', '*' )", "true", "first"},
        {"system.findFiles ( nil, sUser .. '/levels', '*.png' )", "false", "first"},
        {"system.findDirectories ( hList, sUser .. '/dirs' )", "true", "first y x"},
        {"system.findDirectories ( hList, sUser .. '/empty' )", "false", "first"},
        {"system.findDirectories ( hList, '/etc' )", "false", "first"},
        {"system.findDirectories ( hList, sUser .. '/outside' )", "false", "first"},
        {"system.findDirectories ( hList, '' )", "false", "first"},
        {"system.findDirectories ( hUser, sUser .. '/dirs' )", "true", "first"},
        {"system.findDirectories ( hUser, sUser .. '/empty' )", "false", "first"},
    };
    for (const auto& c : cases) {
        ResetTable();
        // The result goes into a global because Run executes statements and Eval reads the value
        // back afterwards; tostring keeps nil and false apart.
        Run(std::string("vResult = ") + c.call);
        EXPECT_EQ(Eval("tostring ( vResult )"), c.result) << c.call;
        EXPECT_EQ(Names(), c.names) << c.call;
    }
    // A second call appends the names again.
    ResetTable();
    // Names already in the table are not filtered out, so a script that wants a fresh listing has
    // to empty the table itself.
    Run("system.findFiles ( hList, sUser .. '/levels', '*.xml' ) system.findFiles ( hList, sUser .. '/levels', '*.xml' )");
    EXPECT_EQ(Names(), "first b.xml a.xml b.xml a.xml");
}

TEST_F(SystemPackageFolders, UserFolders) {
    // The home folder must be the temporary one from SetUp, which shows that the changed HOME is
    // in use. The missing folders answer with empty texts, but the unknown free space is nil and
    // not 0, so a script can tell it from a full disk.
    RunCases(R"(
        return {
            { "home", function ( ) return system.getHomeDirectory ( ) .. "/.Quelbrook" == sUser end, "true" },
            { "no documents or pictures", function ( ) return system.getDocumentsDirectory ( ),
                system.getPicturesDirectory ( ) end, ", " },
            { "free space unknown", function ( ) return system.getDirectoryFreeSpace ( sUser ) end, "nil" },
        }
    )");
}

}  // namespace

}  // namespace SystemPackageTestFile
