// The system natives of capabilities, resolutions, the clipboard, URLs, listings, packs, free space and client
// functions, and the application natives of resources, models, overlay movies, screenshots, restart and plug-ins,
// seen from a plug-in: each slot reached through the probe plug-in's table by its identifier, called beside its
// script twin on the same arguments (both read back as text) in a real game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DataNativesFixture.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"

namespace SystemApplicationResourceNativesTestFile {

namespace {

using namespace DataNativeTestSupport;
using ResourceTestSupport::LogRecorder;

// The numbers are positions in the plug-in's native table. The system natives used here lie in
// 1410 to 1451 and the application natives in 53 to 117. The identifier test below repeats the
// same numbers as literals, so a slot that moves must be changed in both places.
enum Slot : uint32_t {
    kGetGPUCapability = 1410, kGetSupportedScreenResolutionAt = 1415, kSetClipboardText = 1420, kOpenURL = 1437,
    kFindFiles = 1441, kFindDirectories = 1442, kInstall = 1443, kIsInstalled = 1444, kGetInstallationStatus = 1445,
    kLaunch = 1446, kGetDirectoryFreeSpace = 1448, kGetClientConfigString = 1449, kCallClientFunction = 1451,
    kPlayOverlayExternalMovie = 53, kPlayOverlayMovie = 54, kForceModelToStayLoaded = 59,
    kForceResourceToStayLoaded = 60, kIsModelLoaded = 61, kIsResourceLoaded = 62,
    kSaveCurrentUserViewportToTexture = 70, kRestart = 103, kIsModelReferenced = 108, kIsResourceReferenced = 109,
    kGetResourceProperty = 110, kIsPluginRegistered = 117,
};

// Adds the twin comparison to the shared fixture. The tests go through System or Application when
// both sides can take the same arguments, and call Native or Script directly when the sides need
// different tables or when a step depends on what the call before it stored.
class SystemApplicationNatives : public DataNatives {
protected:
    // The native's results, after checking that its script twin gives the same on the same arguments.
    std::string Both(uint32_t slot, const ScriptAPIPackage& package, const char* function,
                     const Arguments& arguments = {}) {
        // The native runs first and the script twin second, so any side effect happens twice. This
        // is why the tests below expect doubled warnings and doubled host requests.
        const std::string native = Native(slot, arguments);
        // A mismatch is reported without ending the test, and the native's text is still returned,
        // so the caller can compare it with a literal as well. A fault shared by both twins is
        // caught only by that second comparison.
        EXPECT_EQ(native, Script(package, function, arguments)) << function;
        return native;
    }
    std::string System(uint32_t slot, const char* function, const Arguments& arguments = {}) {
        return Both(slot, AIScriptAPI_System::GetInstance(), function, arguments);
    }
    std::string Application(uint32_t slot, const char* function, const Arguments& arguments = {}) {
        return Both(slot, AIScriptAPI_Application::GetInstance(), function, arguments);
    }
};

// Every identifier selects its slot, whose native in the plug-in's table is the package's own.
TEST_F(SystemApplicationNatives, EveryIdentifierReachesItsNative) {
    // Each row ties a slot to its identifier; the name serves the failure message alone. The rows
    // from 1546 to 1581 cover natives that are not called in this file, so here they are checked
    // for their place in the table and nothing more.
    const struct {
        uint32_t slot;
        uint32_t identifier;
        const char* name;
    } natives[] = {
        {1410, 0xf7ab0529u, "getGPUCapability"}, {1415, 0x4b5c2bd4u, "getSupportedScreenResolutionAt"},
        {1420, 0x3c424530u, "setClipboardText"}, {1437, 0x5cfc8557u, "openURL"}, {1441, 0xac9b728eu, "findFiles"},
        {1442, 0x2b9e917eu, "findDirectories"}, {1443, 0x8f3d70a6u, "install"}, {1444, 0x0b52c391u, "isInstalled"},
        {1445, 0x94bb1235u, "getInstallationStatus"}, {1446, 0x8498f015u, "launch"},
        {1448, 0xad5a4502u, "getDirectoryFreeSpace"}, {1449, 0x64306cb7u, "getClientConfigString"},
        {1451, 0x47f3f4bdu, "callClientFunction"}, {1546, 0x02e77b6au, "setElementName"},
        {1548, 0x592fb142u, "setElementValue"}, {1553, 0xbc1804d7u, "getElementAttributeWithName"},
        {1557, 0xcfefa36bu, "getElementFirstChildWithName"}, {1558, 0x9c9e7823u, "getElementNextSiblingWithName"},
        {1559, 0xe532d37fu, "appendElementChild"}, {1560, 0xbdab8eaeu, "insertElementChildAt"},
        {1565, 0xd7fe4c99u, "appendElementAttribute"}, {1569, 0x75e44caeu, "setAttributeName"},
        {1571, 0xc551b4dcu, "setAttributeValue"}, {1574, 0xdd46f9e5u, "createFromString"}, {1575, 0x14eb8309u, "send"},
        {1576, 0x32060199u, "receive"}, {1581, 0x01532fffu, "createFromResource"},
        {53, 0xbb4a7585u, "playOverlayExternalMovie"}, {54, 0xc48499edu, "playOverlayMovie"},
        {59, 0x807ca3ddu, "forceModelToStayLoaded"}, {60, 0xeb1e6a4bu, "forceResourceToStayLoaded"},
        {61, 0x2a746424u, "isModelLoaded"}, {62, 0x13182860u, "isResourceLoaded"},
        {70, 0x96fbd1efu, "saveCurrentUserViewportToTexture"}, {103, 0x8e7a08d6u, "restart"},
        {108, 0x31571cbcu, "isModelReferenced"}, {109, 0xcaec0bd1u, "isResourceReferenced"},
        {110, 0x1107fb0bu, "getResourceProperty"}, {117, 0xcb81ed53u, "isPluginRegistered"},
    };
    for (const auto& native : natives) {
        // The lookup must lead from the identifier to the expected slot number. The two checks
        // after it then look at what that slot holds.
        EXPECT_EQ(AINativeAPI::FindSlot(native.identifier), native.slot) << native.name;
        EXPECT_NE(GetSlot(native.slot), nullptr) << native.name;
        // A non-null slot is not proof enough, since a slot holding the shared Native_NoResult
        // would pass the check above.
        EXPECT_NE(GetSlot(native.slot), &Native_NoResult) << native.name;
    }
}

// Rows 0 to 20 of three sets of device flags on the NULL driver; 21 and -1 are false, a text that is no number
// reads as row 0 and 2.7 as row 2.
TEST_F(SystemApplicationNatives, GPUCapabilitiesCombineTheDevicesFlags) {
    // Taken as a copy, because the flags are replaced several times below and must be put back at
    // the end.
    const GFXDeviceCaps saved = device->GetCaps();
    // Builds one character per row, so the character at position i is the answer of row i. Every
    // row goes through System, so the script twin is compared for all 21 rows under each set of
    // flags.
    const auto rows = [&] {
        std::string text;
        for (int row = 0; row <= 20; ++row) {
            // Any answer but "true" becomes a 0, a nil or an empty result included.
            text += System(kGetGPUCapability, "getGPUCapability", {N(static_cast<float>(row))}) == "true" ? "1" : "0";
        }
        return text;
    };
    // Zero initialisation turns all flags off, and no row may be true then.
    GFXDeviceCaps caps = {};
    device->SetCapsForTests(caps);
    //                0123456789...
    EXPECT_EQ(rows(), "000000000000000000000");
    // Three flags make ten rows true: 2, 3, 4, 6, 8, 10, 12, 15, 17 and 19. The flags add up from
    // here on, as the same caps object is changed and handed to the device again.
    caps.hasFramebufferObjects = caps.hasFragmentPrograms = caps.hasRectangleTextures = 1;
    device->SetCapsForTests(caps);
    EXPECT_EQ(rows(), "001110101010100101010");
    caps.hardwareRendering = caps.hasVertexPrograms = caps.hasOcclusionQueries = caps.hasAnisotropicFiltering = 1;
    caps.hasShadowCompare = caps.hasDepthTextures = caps.hasDrawBuffers = caps.hasVolumeTextures = 1;
    device->SetCapsForTests(caps);
    // Row 14 needs the OpenGL driver.
    EXPECT_EQ(rows(), "111111111111110111111");
    // Asked while rows 0 and 20 are both true, so an index clamped to either end would answer true
    // and fail here.
    for (const Q3VX::AIVariable& outside : {N(21), N(-1)}) {
        EXPECT_EQ(System(kGetGPUCapability, "getGPUCapability", {outside}), "false");
    }
    // Clearing this single flag turns the answer for "abc" to false. Setting it again while
    // clearing the fragment programs gives true, which shows that the text was read as row 0 and
    // not as row 2.
    caps.hardwareRendering = 0;
    device->SetCapsForTests(caps);
    EXPECT_EQ(System(kGetGPUCapability, "getGPUCapability", {S("abc")}), "false");
    caps.hardwareRendering = 1;
    // Without fragment programs row 2 is false while row 1 stays true. That separates truncation
    // from rounding: 1.7 must give row 1 and true, where rounding up would give row 2 and false.
    caps.hasFragmentPrograms = 0;
    device->SetCapsForTests(caps);
    EXPECT_EQ(System(kGetGPUCapability, "getGPUCapability", {S("abc")}), "true");
    EXPECT_EQ(System(kGetGPUCapability, "getGPUCapability", {N(2.7f)}), "false");
    EXPECT_EQ(System(kGetGPUCapability, "getGPUCapability", {N(1.7f)}), "true");
    // Puts the saved flags back on the device before the resolution checks.
    device->SetCapsForTests(saved);

    // Past the display mode list: two nils.
    const std::string count = Native(1414, {});
    // The count read from slot 1414 is itself the first index past the end, as the last valid one
    // is count - 1. Together with -1 it tests both edges whatever number of modes the machine
    // reports.
    for (const Q3VX::AIVariable& index : {N(-1), N(std::stof(count))}) {
        EXPECT_EQ(System(kGetSupportedScreenResolutionAt, "getSupportedScreenResolutionAt", {index}), "nil, nil");
    }
}

// The listings append to the table in the per-user folder, in descending order and again on a second call;
// a folder outside the per-user and the game's folders answers false with a warning and appends nothing.
TEST_F(SystemApplicationNatives, ListingsStayInsideTheUserAndGameFolders) {
    TestFixtures::TempFolder home;
    ASSERT_TRUE(home.IsValid());
    // Parents are listed before their children. The folder .Quelbrook under HOME is the per-user
    // folder that the listings accept.
    for (const char* name : {".Quelbrook", ".Quelbrook/levels", ".Quelbrook/levels/x", ".Quelbrook/levels/y"}) {
        ASSERT_TRUE(home.MakeFolder(name));
    }
    ASSERT_TRUE(home.Write(".Quelbrook/levels/a.xml", "a"));
    ASSERT_TRUE(home.Write(".Quelbrook/levels/b.xml", "b"));
    const char* previous = std::getenv("HOME");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv below.
    const std::string saved = previous != nullptr ? previous : "";
    // Moves the per-user folder into the temporary folder, so the listing sees just the files made
    // above.
    setenv("HOME", home.Root().c_str(), 1);
    const std::string levels = home.Root() + "/.Quelbrook/levels";
    // One table for each side, since the listings append and a shared table would mix the names of
    // both. The handles point at the arrays inside holders, which must therefore live as long as
    // the handles are used.
    AIVariable holders[2];
    Q3VX::AIVariable tables[2];
    for (int side = 0; side < 2; ++side) {
        holders[side].SetType(kAIVariableTypeTable);
        tables[side] = H(kAIHandleKindTable, holders[side].GetTableValue());
    }
    // Joins the names in table order, each followed by a space, so that order and duplicates both
    // show in the comparison.
    const auto names = [&](int side) {
        std::string text;
        const AIVariableArray& table = *holders[side].GetTableValue();
        for (uint32_t i = 0; i < table.GetCount(); ++i) text += std::string(table[i].GetStringValue().GetBuffer()) + " ";
        return text;
    };
    // Takes the place of the fixture's Both, which would hand the same table to both sides. The
    // arguments are passed by value because the lambda puts the table handle in front of them.
    const auto both = [&](uint32_t slot, const char* function, Arguments arguments) {
        arguments.insert(arguments.begin(), tables[0]);
        const std::string native = Native(slot, arguments);
        // Swaps in the second table before the script call; everything after the first argument
        // stays the same.
        arguments[0] = tables[1];
        EXPECT_EQ(Script(AIScriptAPI_System::GetInstance(), function, arguments), native) << function;
        // Compares the tables after every call, so a refused listing that still appended a name on
        // one side would be caught.
        EXPECT_EQ(names(0), names(1));
        return native;
    };
    EXPECT_EQ(both(kFindFiles, "findFiles", {S(levels.c_str()), S("*.xml")}), "true");
    EXPECT_EQ(both(kFindFiles, "findFiles", {S(("file://" + levels + "/").c_str()), S("*.xml")}), "true");
    EXPECT_EQ(names(0), "b.xml a.xml b.xml a.xml ");
    // The folders go behind the files already in the table. The descending order holds within one
    // listing, not across the whole table.
    EXPECT_EQ(both(kFindDirectories, "findDirectories", {S(levels.c_str())}), "true");
    EXPECT_EQ(names(0), "b.xml a.xml b.xml a.xml y x ");
    // Created after the accepted listings, so that the count below concerns the refused ones.
    LogRecorder log;
    EXPECT_EQ(both(kFindFiles, "findFiles", {S("/etc"), S("*")}), "false");
    EXPECT_EQ(both(kFindDirectories, "findDirectories", {S("/etc")}), "false");
    // The path starts inside the per-user folder but climbs out of it: the first step up gives
    // .Quelbrook, the second the home folder and the third its parent. The check must therefore
    // look at where the path ends, not at how it begins.
    EXPECT_EQ(both(kFindFiles, "findFiles", {S((levels + "/../../..").c_str()), S("*")}), "false");
    EXPECT_EQ(names(0), "b.xml a.xml b.xml a.xml y x ");
    int warnings = 0;
    for (const LogRecorder::Line& line : log.Get()) {
        // Two functions refused /etc, each as native and as script, which makes the four warnings
        // expected below. The climbing path is not counted, because its warning cannot carry this
        // exact text.
        if (line.text == "Folder '/etc' may not be listed" && line.category == 5) ++warnings;
    }
    EXPECT_EQ(warnings, 4);
    // Without a table the answer still tells whether names were listed.
    EXPECT_EQ(Native(kFindFiles, {N(1), S(levels.c_str()), S("*")}), "true");
    // The folder may be listed, but neither a.xml nor b.xml matches the pattern. False therefore
    // also stands for an allowed listing that found nothing.
    EXPECT_EQ(Native(kFindFiles, {N(1), S(levels.c_str()), S("*.png")}), "false");
    setenv("HOME", saved.c_str(), 1);
}

// Host functions: the arguments after the name reach it (at most 32), its results come back (at most 32); an
// unknown name logs its warning and gives nothing.
int g_hostArgumentCount = -1;
// The count and the text belong to the most recent call. After a call through System that is the
// script twin's.
std::string g_hostArguments;
// The first result is nil on purpose: it must be counted and passed on as a value and not be taken
// for the end of the results.
int AnswerNilAndFive(int count, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    g_hostArgumentCount = count;
    g_hostArguments = ResultsText(arguments, count);
    results[0].SetNil();
    results[1].SetNumberValue(5);
    return 2;
}
// Claims 40 results but writes just 32, so it stays within the room the callers allow while still
// testing that the count is cut.
int AnswerForty(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    for (int i = 0; i < 32; ++i) results[i].SetNumberValue(static_cast<float>(i));
    return 40;
}
int AnswerText(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    // Static, so the characters outlive the return from this function.
    static char text[] = "from the host";
    results[0].SetStringValue(text);
    results[1].SetBooleanValue(true);
    return 2;
}

// The limit is tested in both directions: 40 arguments must arrive as 32, and a count of 40
// results must come back as 32.
TEST_F(SystemApplicationNatives, ClientFunctionsTakeAndGiveAtMost32Values) {
    // The kernel is given pointers to these descriptors, so they are static and are unregistered
    // at the end of the test.
    static const Q3VX::AIFunction nilAndFive = {"NativeNilAndFive", AnswerNilAndFive};
    static const Q3VX::AIFunction forty = {"NativeForty", AnswerForty};
    static const Q3VX::AIFunction text = {"NativeText", AnswerText};
    for (const Q3VX::AIFunction* function : {&nilAndFive, &forty, &text}) {
        ASSERT_TRUE(kernel->RegisterClientFunction(String(function->name), function));
    }
    EXPECT_EQ(System(kCallClientFunction, "callClientFunction",
                     {S("NativeNilAndFive"), N(1.5f), S("a"), B(true), kNil, H(kAIHandleKindObject, object)}),
              "nil, 5");
    // The function's name is not counted among the arguments, but the nil in the middle is:
    // number, text, boolean, nil and handle make five.
    EXPECT_EQ(g_hostArgumentCount, 5);
    EXPECT_EQ(g_hostArguments, "1.5, 'a', true, nil, h");
    Arguments many = {S("NativeNilAndFive")};
    // With the name in front the call carries 41 values, and the first 32 after the name may reach
    // the host function.
    for (int i = 1; i <= 40; ++i) many.push_back(N(static_cast<float>(i)));
    Native(kCallClientFunction, many);
    EXPECT_EQ(g_hostArgumentCount, 32);
    // Has room for more than the 32 values expected, as the host function claims 40.
    Q3VX::AIVariable results[40];
    EXPECT_EQ(CallSlot(kCallClientFunction, {S("NativeForty")}, results), 32);
    // The last value kept is the one written at index 31, so the results are cut at the end and
    // not shifted.
    EXPECT_EQ(results[31].GetNumberValue(), 31.0f);
    EXPECT_EQ(System(kCallClientFunction, "callClientFunction", {S("NativeText")}), "'from the host', true");
    LogRecorder log;
    EXPECT_EQ(System(kCallClientFunction, "callClientFunction", {S("NativeMissing"), N(1)}), "");
    const std::vector<std::string> warnings = log.Warnings();
    // One warning comes from the native and one from the script twin.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Could not find client function 'NativeMissing'"), 2);
    for (const Q3VX::AIFunction* function : {&nilAndFive, &forty, &text}) {
        kernel->UnregisterClientFunction(String(function->name));
    }
}

// Shared by the two recorders below, so the order between opened URLs and launched packs is kept
// as well.
std::vector<std::string> g_hostRequests;
void RecordURL(const String& url, const String& target, void*) {
    g_hostRequests.push_back(std::string("open ") + url.GetBuffer() + " " + target.GetBuffer());
}
// Returns 1, which the launch native reports to its caller as true.
int32_t RecordLaunch(const String& pack, const String& configuration, void*) {
    g_hostRequests.push_back(std::string("launch ") + pack.GetBuffer() + " " + configuration.GetBuffer());
    return 1;
}

// Without the host's cache the pack natives log "Pack install system not available..." and give their defaults;
// options are read as the configuration set them; web URLs alone reach the host's opener.
TEST_F(SystemApplicationNatives, PacksURLsOptionsAndFreeSpace) {
    // The pack natives run before the callbacks are installed, so launch finds no host here and
    // answers false.
    LogRecorder log;
    EXPECT_EQ(System(kInstall, "install", {S("http://127.0.0.1/pack.vxk")}), "");
    EXPECT_EQ(System(kIsInstalled, "isInstalled", {S("http://127.0.0.1/pack.vxk")}), "false");
    EXPECT_EQ(System(kGetInstallationStatus, "getInstallationStatus", {S("http://127.0.0.1/pack.vxk")}), "0");
    EXPECT_EQ(System(kLaunch, "launch", {S("http://127.0.0.1/pack.vxk"), S("none")}), "false");
    const std::vector<std::string> warnings = log.Warnings();
    // Four natives, each called beside its script twin, make eight warnings.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Pack install system not available..."), 8);

    // The list is global, so entries from an earlier test or repetition are dropped first.
    g_hostRequests.clear();
    kernel->SetOpenURLCallback(RecordURL, nullptr);
    kernel->SetLaunchPackCallback(RecordLaunch, nullptr);
    EXPECT_EQ(System(kOpenURL, "openURL", {S("https://127.0.0.1/a"), S("_blank")}), "");
    // A file URL gives the same empty answer as a web URL. That it was refused shows only in the
    // request list below, where no entry for it appears.
    EXPECT_EQ(System(kOpenURL, "openURL", {S("file:///etc/passwd"), S("")}), "");
    // Called as a native alone, so it leaves a single entry. The nil configuration reaches the
    // host as empty text, hence the space at the end of the expected entry.
    EXPECT_EQ(Native(kLaunch, {S("http://127.0.0.1/pack.vxk"), kNil}), "true");
    kernel->SetOpenURLCallback(nullptr, nullptr);
    kernel->SetLaunchPackCallback(nullptr, nullptr);
    // The https address appears twice, once for each twin.
    const std::vector<std::string> requests = {"open https://127.0.0.1/a _blank", "open https://127.0.0.1/a _blank",
                                               "launch http://127.0.0.1/pack.vxk "};
    EXPECT_EQ(g_hostRequests, requests);

    // An option set to empty text must be told apart from one that was never set: the first reads
    // as '' and the second as nil.
    kernel->SetClientOption(String("NativeEmptyOption"), String(""));
    kernel->SetClientOption(String("NativeOption"), String("on"));
    EXPECT_EQ(System(kGetClientConfigString, "getClientConfigString", {S("NativeOption")}), "'on'");
    EXPECT_EQ(System(kGetClientConfigString, "getClientConfigString", {S("NativeEmptyOption")}), "''");
    EXPECT_EQ(System(kGetClientConfigString, "getClientConfigString", {S("NativeUnset")}), "nil");
    // The folder exists, and the answer is still nil.
    EXPECT_EQ(System(kGetDirectoryFreeSpace, "getDirectoryFreeSpace", {S(folder.Root().c_str())}), "nil");
    EXPECT_EQ(System(kSetClipboardText, "setClipboardText", {S("text")}), "");
}

// isModelReferenced finds a model file of a mounted pack under the data root, the name's folder and the model
// folder; isResourceReferenced searches types 1 to 24 only; getResourceProperty answers nil.
TEST_F(SystemApplicationNatives, ReferencedModelsAndResourcesAreFoundInMountedPacks) {
    const std::string packPath = folder.Path("Referenced.vxk");
    // The entries are laid out so that each case below has one file it can find. "a/b" leads to
    // a/Models/b.mdo and "c" to Models/c.mdo, while plain "b" would need Models/b.mdo, which the
    // pack does not hold.
    ASSERT_TRUE(PakTestSupport::WriteBytes(
        packPath, PakTestSupport::WritePack(6, Nalvora::Tools::PackCompression::kZLIB,
                                            {{"a/Models/b.mdo", PakTestSupport::ToBytes("model b")},
                                             {"Models/c.mdo", PakTestSupport::ToBytes("model c")},
                                             {"Resources/Textures/Grass.dds", PakTestSupport::ToBytes("t")}})));
    PakFile* pack = PakTestSupport::OpenPack(packPath);
    ASSERT_NE(pack, nullptr);
    // The natives look through the packs mounted here, so this must come before the cases run.
    kernel->GetFileManager()->MountPack(pack);
    // Types 0 and 25 lie just outside the searched range, and type 2 lies inside it but does not
    // match a file in the Textures folder. Being referenced is also kept apart from being loaded:
    // "a/b" and "Grass" are found in the pack and yet are not loaded.
    const struct {
        uint32_t slot;
        const char* function;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kIsModelReferenced, "isModelReferenced", {S("a/b")}, "true"},
        {kIsModelReferenced, "isModelReferenced", {S("c")}, "true"},
        {kIsModelReferenced, "isModelReferenced", {S("b")}, "false"},
        {kIsModelReferenced, "isModelReferenced", {S("x/b")}, "false"},
        {kIsResourceReferenced, "isResourceReferenced", {S("Grass"), N(1)}, "true"},
        {kIsResourceReferenced, "isResourceReferenced", {S("Grass"), N(0)}, "false"},
        {kIsResourceReferenced, "isResourceReferenced", {S("Grass"), N(25)}, "false"},
        {kIsResourceReferenced, "isResourceReferenced", {S("Grass"), N(2)}, "false"},
        {kIsModelLoaded, "isModelLoaded", {S("a/b")}, "false"},
        {kIsResourceLoaded, "isResourceLoaded", {S("Grass"), N(1)}, "false"},
        {kGetResourceProperty, "getResourceProperty", {S("Grass"), N(1), N(1)}, "nil"},
        {kGetResourceProperty, "getResourceProperty", {S("Grass"), N(2), N(1)}, "nil"},
        {kForceModelToStayLoaded, "forceModelToStayLoaded", {S("a/b"), B(true)}, ""},
        {kForceResourceToStayLoaded, "forceResourceToStayLoaded", {S("Grass"), N(1), B(false)}, ""},
        {kPlayOverlayMovie, "playOverlayMovie", {S("Missing")}, "false"},
        {kPlayOverlayExternalMovie, "playOverlayExternalMovie", {S("/nowhere/missing.ogv")}, "false"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Application(test.slot, test.function, test.arguments), test.expected)
            << test.function << " " << test.arguments[0].GetStringValue();
    }
    // The pack has no file with this name, so the true answer below can come only from the
    // reference held by the game.
    ASSERT_TRUE(game->AddResourceReference(1, String("Referenced")));
    EXPECT_EQ(Application(kIsResourceReferenced, "isResourceReferenced", {S("Referenced"), N(1)}), "true");
    // Deleted last, since the cases above read from it.
    PakTestSupport::DeletePakFile(pack);
}

// restart without an argument keeps the stored argument, with nil stores ""; the probe plug-in is registered.
TEST_F(SystemApplicationNatives, RestartArgumentsAndRegisteredPlugins) {
    // The steps build on the stored argument, so they call one side at a time; a twin running in
    // between would overwrite or repeat the state being checked.
    EXPECT_EQ(Native(kRestart, {S("Low")}), "");
    EXPECT_TRUE(game->IsRestartRequested());
    EXPECT_EQ(Native(kRestart, {}), "");
    // The call without an argument came after "Low" was stored and must not have cleared it.
    EXPECT_STREQ(game->GetRestartArgument().GetBuffer(), "Low");
    EXPECT_EQ(Native(kRestart, {kNil}), "");
    EXPECT_STREQ(game->GetRestartArgument().GetBuffer(), "");
    // The script twin writes to the same place in the game, so its argument is read back through
    // the same getter.
    EXPECT_EQ(Script(AIScriptAPI_Application::GetInstance(), "restart", {S("High")}), "");
    EXPECT_STREQ(game->GetRestartArgument().GetBuffer(), "High");

    // "Probe" is the name under which the plug-in whose table these tests use is registered.
    EXPECT_EQ(Application(kIsPluginRegistered, "isPluginRegistered", {S("Probe")}), "true");
    EXPECT_EQ(Application(kIsPluginRegistered, "isPluginRegistered", {S("Missing")}), "false");
    // Without a frame to read the NULL driver saves nothing.
    EXPECT_EQ(Application(kSaveCurrentUserViewportToTexture, "saveCurrentUserViewportToTexture",
                          {S("Shot"), N(256), N(128)}),
              "false");
}

}  // namespace

}  // namespace SystemApplicationResourceNativesTestFile
