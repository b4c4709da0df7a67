// Native plug-ins of a game, with the test plug-in (TestPlugin.cpp) built as a module: signed at run time by
// an authority the tests trust through the certificate test seam, packed by the pack writer and extracted by
// the pack reader like a downloaded plug-in, then registered, handed what its SDK version takes, sent the
// engine events and unloaded. Whether the library is loaded is asked of the loader by its soname.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"
#include "EngineCore/LowLevel/Core/Crypto/CertificateTestSupport.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "GameTestSupport.h"
#include "PackWriter/PackWriter.h"
#include "Support/SignedPluginPack.h"

using namespace GameTestSupport;
using namespace CertificateTestSupport;

namespace {

// The same string names the entry in the pack, the file on the disk and the library Hold asks the
// loader for, and kLinuxPlatform spells it out once more. A change to one of them has to reach all
// of them.
const char* const kSoname = "libQ3VTestPlugin.so";
// The name inside the manifest, which shows up in the registration log lines. References, loading
// and IsNativePluginRegistered go by the folder name instead, such as "Test".
const char* const kPluginName = "TestPlugin";
const char* const kLinuxPlatform =
    "<platform type=\"Linux\"><arch type=\"x86_64\">libQ3VTestPlugin.so</arch></platform>";

std::string Manifest(const std::string& platforms, const std::string& certificate) {
    return SignedPluginPack::Manifest(kPluginName, platforms, certificate);
}

// Whether the test plug-in is loaded; Hold keeps it loaded until Release (one reference each).
void* Hold() { return dlopen(kSoname, RTLD_LAZY | RTLD_NOLOAD); }
// RTLD_NOLOAD loads nothing, but when the library is there it still adds a reference. Without the
// dlclose the question itself would keep the library loaded, and every later check would answer
// true.
bool IsLoaded() {
    void* handle = Hold();
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// The plug-in's record "calls|engine function count", emptied after reading.
std::string TakeCalls() {
    // The answers "not loaded" and "no control" hold no '|', so callers that cut the text at
    // find('|') get npos and compare the whole text. The failure message then shows the reason.
    void* handle = Hold();
    if (handle == nullptr) return "not loaded";
    typedef const char* (*Control)(int);
    Control control = reinterpret_cast<Control>(dlsym(handle, "Q3VTestPlugin_Control"));
    // Copied into a std::string before the dlclose, since the returned pointer may lie in memory
    // that goes away with the library.
    std::string calls = control != nullptr ? control(1) : "no control";
    dlclose(handle);
    return calls;
}

// Eight hex digits, padded with zeros and in lower case: 0x12 becomes "event=00000012". That is 14
// characters and the terminator, well inside the buffer.
std::string EventWord(uint32_t code) {
    char word[24];
    std::snprintf(word, sizeof(word), "event=%08x", code);
    return word;
}

// The signing authority and the library's bytes are made once for the suite, while the game, the
// trust anchors and the environment variable are set anew for each test. A test puts plug-ins in
// place with InstallSignedPack or WriteLocalFolder, both of which also point the game at the
// folder they filled.
class GamePlugins : public GameFixture {
protected:
    static void SetUpTestSuite() {
        s_authority = new PluginSigningAuthority();
        // Points into the authority's own string, so it is good for as long as s_authority lives.
        // Each test takes its trust anchors back before the suite deletes the authority.
        s_rootText = s_authority->rootPEM.c_str();
        s_library = SignedPluginPack::ReadWhole(Q3V_TEST_PLUGIN_PATH);
    }
    static void TearDownTestSuite() {
        delete s_authority;
        s_authority = nullptr;
    }

    void SetUp() override {
        GameFixture::SetUp();
        // Empty when the built plug-in could not be read. The assertion leaves SetUp before a game
        // exists, which is why TearDown tests the pointer.
        ASSERT_FALSE(s_library.empty());
        // Takes the address of a pointer to the text and a count, hence a static that outlasts
        // this call.
        SetTestTrustAnchors(&s_rootText, 1);
        // Tests choose the plug-in's behaviour through this variable, with values such as "throw"
        // or "sdk=0x01090008". It has to be set before the plug-in is registered.
        setenv("Q3V_TEST_PLUGIN", "", 1);
        game = NewGame();
        ASSERT_TRUE(folder.MakeFolder("local"));
        // The closing '/' matters: ManifestPath and LibraryPath append the folder name straight to
        // the plug-ins folder.
        localFolder = folder.Path("local") + "/";
    }
    void TearDown() override {
        if (game != nullptr) game->Stop();
        // Games are released by the fixture; the plug-ins must be gone before the next test.
        unsetenv("Q3V_TEST_PLUGIN");
        // Anchors are shared by the whole process, so they are taken back here, or later tests
        // would go on trusting this authority.
        SetTestTrustAnchors(nullptr, 0);
        // A process-wide switch that one test turns on. Resetting it here also covers a test that
        // ended early on a failed assertion.
        PakFile::SetLenientPluginChecks(false);
        GameFixture::TearDown();
        // Asked after the base tear-down, which releases the games. A library still loaded at this
        // point would spoil the IsLoaded checks of the next test.
        EXPECT_FALSE(IsLoaded());
    }

    static std::string Certificate(const std::string& pem) { return SignedPluginPack::CertificateElement(pem); }

    // A pack holding the signed plug-in under each folder name, opened as a downloaded pack: its plug-ins are
    // extracted, and the game's plug-ins folder becomes the one they went to.
    void InstallSignedPack(const std::vector<std::string>& folderNames) {
        Nalvora::Tools::PackWriter writer(6, Nalvora::Tools::PackCompression::kZLIB);
        // The manifest name and the library file name are the same in each folder, so with {"Bad",
        // "Good"} the folder name is what tells the two plug-ins apart.
        for (const std::string& name : folderNames) {
            // ASSERT macros return from the function they stand in, so the helpers that use them
            // have to return void.
            ASSERT_TRUE(SignedPluginPack::AddSignedPlugin(writer, *s_authority, kPluginName, kSoname, s_library, name));
        }
        const std::string packPath = folder.Path("plugins.vxk");
        ASSERT_TRUE(writer.WriteFile(packPath)) << writer.GetError();
        String extraction;
        // The way through the pack reader is essential to a signed plug-in: the same library
        // written straight to the disk is refused under the strict checks, even beside a valid
        // certificate, because nothing has verified it.
        ASSERT_TRUE(SignedPluginPack::ExtractPlugins(packPath, folder.Path("extracted") + "/", extraction));
        ASSERT_STREQ(extraction.GetBuffer(), (folder.Path("extracted") + "/Plugins/").c_str());
        // ManifestPath and LibraryPath build on this setting, so they give the paths of this pack
        // from here on.
        game->SetPluginsFolder(extraction);
    }

    // A plug-in folder written straight to the disk below the local plug-ins folder.
    void WriteLocalFolder(const std::string& name, const std::string& manifest, const std::string& library) {
        ASSERT_TRUE(folder.MakeFolder("local/" + name));
        ASSERT_TRUE(folder.MakeFolder("local/" + name + "/Contents"));
        ASSERT_TRUE(folder.MakeFolder("local/" + name + "/Contents/Linux"));
        ASSERT_TRUE(folder.Write("local/" + name + "/Manifest.xml", manifest));
        ASSERT_TRUE(folder.Write("local/" + name + "/Contents/Linux/" + kSoname, library));
        game->SetPluginsFolder(String(localFolder.c_str()));
    }

    // Follows the plug-ins folder of the moment, so call it after the folder was installed or
    // written. After WriteLocalFolder("Case0", ...) it answers ".../local/Case0/Manifest.xml".
    std::string ManifestPath(const std::string& name) const {
        return std::string(game->GetPluginsFolder().GetBuffer()) + name + "/Manifest.xml";
    }
    std::string LibraryPath(const std::string& name) const {
        return std::string(game->GetPluginsFolder().GetBuffer()) + name + "/Contents/Linux/" + kSoname;
    }

    static PluginSigningAuthority* s_authority;
    static const char* s_rootText;
    static std::string s_library;

    // Released by the base fixture, not here; null until SetUp has come far enough to make it.
    Game* game = nullptr;
    std::string localFolder;
};

PluginSigningAuthority* GamePlugins::s_authority = nullptr;
const char* GamePlugins::s_rootText = nullptr;
std::string GamePlugins::s_library;

TEST_F(GamePlugins, ASignedPackedPluginRegistersAtStartAndUnloadsAtStop) {
    InstallSignedPack({"Test"});
    // Adding a reference loads nothing yet; the plug-in is looked up in the plug-ins folder when
    // the game starts.
    game->AddNativePluginReference(String("Test"));
    LogRecorder log;
    ASSERT_TRUE(game->Start());
    EXPECT_EQ(CountLines(log, "Valid certificate found in native plugin manifest file : " + ManifestPath("Test")), 1u);
    EXPECT_EQ(CountLines(log, "Registered native plugin : TestPlugin"), 1u);
    // The streamed part is evaluated when the check fails, and then there is at least one warning,
    // so the index is in range.
    EXPECT_TRUE(log.Warnings().empty()) << log.Warnings()[0];
    ASSERT_TRUE(IsLoaded());
    EXPECT_TRUE(game->IsNativePluginRegistered(String("Test")));
    // The contents folder without its '/', everything an SDK of 0x01090200 takes, its backend selected, the
    // engine functions in its table, the start event.
    const std::string contents = std::string(game->GetPluginsFolder().GetBuffer()) + "Test/Contents";
    // Read once and cut twice, because reading empties the record: the calls stand before the '|',
    // the function count after it.
    const std::string calls = TakeCalls();
    EXPECT_EQ(calls.substr(0, calls.find('|')),
              "contents=" + contents + " pointer1 graphics sound pointer2 backends backend-init backends " +
                  EventWord(kPluginEventGameStarted));
    EXPECT_EQ(calls.substr(calls.find('|') + 1), std::to_string(AINativeAPI::GetRegisteredFunctionCount()));
    EXPECT_STREQ(kernel->GetSoundDevice()->GetPluginBackendName(0), "TestBackend");

    log.Clear();
    // Start registered the plug-in, so Stop unregisters it and takes its sound backend out of the
    // device's list. Plug-ins registered ahead of the start behave differently and stay.
    game->Stop();
    EXPECT_EQ(CountLines(log, "Unregistered native plugin file : TestPlugin"), 1u);
    EXPECT_FALSE(IsLoaded());
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 0u);
    EXPECT_EQ(kernel->GetSoundDevice()->GetPluginBackendCount(), 0u);
}

// Each row must log its line exactly once, add no entry and leave no library behind. The load is
// asked for directly, without starting the game, so the refusal can be read from the return value.
TEST_F(GamePlugins, RefusedFoldersLeaveNoEntryAndNoLibrary) {
    struct Case {
        const char* what;
        const char* folderName;
        int source;  // 0 written to the disk with `manifest`, 1 the signed pack, 2 the signed pack then changed
        std::string manifest;
        const char* environment;
        std::string line;  // {manifest} and {library} stand for the paths
    };
    const std::string junk = "  <certificate>TUlJQnNvbWV0aGluZw==</certificate>\n";
    const std::vector<Case> cases = {
        {"no certificate", "Test", 0, Manifest(kLinuxPlatform, ""), "",
         "No certificate found in native plugin manifest file : {manifest}"},
        {"empty certificate", "Test", 0, Manifest(kLinuxPlatform, "<certificate></certificate>"), "",
         "Empty certificate found in native plugin manifest file : {manifest}"},
        {"self-signed", "Test", 0, Manifest(kLinuxPlatform, Certificate(s_authority->selfSignedPEM)), "",
         "Invalid certificate found in native plugin manifest file : {manifest}"},
        {"invalid", "Test", 0, Manifest(kLinuxPlatform, junk), "",
         "Invalid certificate found in native plugin manifest file : {manifest}"},
        {"valid certificate, library never verified", "Test", 0,
         Manifest(kLinuxPlatform, Certificate(s_authority->signerPEM)), "",
         "Native plugin file is not the one its signature covers : {library}"},
        {"library changed after extraction", "Test", 2, "", "",
         "Native plugin file is not the one its signature covers : {library}"},
        {"escaping folder", "../x", 0, "", "", "Game: native plugin: refused the path '../x' ('..' component)"},
        {"escaping library name", "Test", 0,
         Manifest("<platform type=\"Linux\"><arch type=\"x86_64\">../../libQ3VTestPlugin.so</arch></platform>",
                  Certificate(s_authority->signerPEM)),
         "", "Game: native plugin: refused the path '../../libQ3VTestPlugin.so' ('..' component)"},
        {"null GetPlugin", "Test", 1, "", "null",
         "Could not find valid entry point in native plugin file : {library}"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& test = cases[i];
        SCOPED_TRACE(test.what);
        // Set again for each row, so that "null" reaches the last one alone.
        setenv("Q3V_TEST_PLUGIN", test.environment, 1);
        std::string name = test.folderName;
        // The row with "../x" has no manifest and falls through both branches: nothing is written,
        // and the path is refused by its text alone. Other rows of source 0 get a folder of their
        // own, such as "Case2" for the third, so no row meets the files of another.
        if (test.source == 0 && !test.manifest.empty()) {
            name = "Case" + std::to_string(i);
            WriteLocalFolder(name, test.manifest, s_library);
        } else if (test.source > 0) {
            // Extracting again also restores the library. The "null GetPlugin" row follows the one
            // that changed it, and with the changed file it would fail on the signature before its
            // entry point was tried.
            InstallSignedPack({"Test"});
            if (test.source == 2) {
                // Write takes a path relative to the temporary folder, so the root and the '/'
                // after it are cut off. One added byte is enough to break the match with the
                // signature.
                ASSERT_TRUE(folder.Write(LibraryPath("Test").substr(folder.Root().size() + 1), s_library + "!"));
            }
        }
        std::string line = test.line;
        const size_t manifestAt = line.find("{manifest}");
        // 10 is the length of "{manifest}", as 9 below is that of "{library}". The paths are
        // filled in this late because they depend on the folder chosen above.
        if (manifestAt != std::string::npos) line.replace(manifestAt, 10, ManifestPath(name));
        const size_t libraryAt = line.find("{library}");
        if (libraryAt != std::string::npos) line.replace(libraryAt, 9, LibraryPath(name));

        LogRecorder log;
        EXPECT_FALSE(game->LoadNativePluginFolder(String(name.c_str())));
        EXPECT_EQ(CountLines(log, line), 1u) << (log.Get().empty() ? "" : log.Get().back().text);
        EXPECT_EQ(game->GetNativePlugins().GetCount(), 0u);
        // Holds for the "null GetPlugin" row as well, where the library had to be opened to find
        // out that it offers no plug-in.
        EXPECT_FALSE(IsLoaded());
    }
}

// Calls the manifest reader by itself with a full path, so no library file is needed and the
// game's plug-ins folder plays no part.
TEST_F(GamePlugins, ManifestsChooseThePlainLinuxPlatformAndTheX8664Architecture) {
    struct Case {
        const char* what;
        std::string files;
        // Doubles as the expected return value: a name means the manifest is accepted.
        const char* library;  // null: refused with `line`
        const char* line;
    };
    const std::vector<Case> cases = {
        {"a toolset platform is skipped for a later plain one",
         "<platform type=\"Linux\" toolset=\"gcc\"><arch type=\"x86_64\">libA.so</arch></platform>"
         "<platform type=\"Linux\"><arch type=\"x86_32\">lib32.so</arch>"
         "<arch type=\"x86_64\">libB.so</arch></platform>",
         "libB.so", nullptr},
        {"the first plain platform without x86_64 refuses the folder",
         "<platform type=\"Linux\"><arch type=\"x86_32\">lib32.so</arch></platform>"
         "<platform type=\"Linux\"><arch type=\"x86_64\">libB.so</arch></platform>",
         nullptr, "No native library file found for this architecture in native plugin manifest file : "},
        {"types compare exactly", "<platform type=\"linux\"><arch type=\"x86_64\">libB.so</arch></platform>", nullptr,
         "No native library file found for this platform in native plugin manifest file : "},
        {"an empty library name",
         "<platform type=\"Linux\"><arch type=\"x86_64\"></arch></platform>", nullptr,
         "Empty library file name for this platform/architecture in native plugin manifest file : "},
    };
    ASSERT_TRUE(folder.MakeFolder("local/Test"));
    const std::string path = localFolder + "Test/Manifest.xml";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(folder.Write("local/Test/Manifest.xml", Manifest(test.files, Certificate(s_authority->signerPEM))));
        LogRecorder log;
        String name;
        String library;
        EXPECT_EQ(game->ReadNativePluginManifest(String(path.c_str()), name, library), test.library != nullptr);
        if (test.library != nullptr) {
            EXPECT_STREQ(library.GetBuffer(), test.library);
            EXPECT_STREQ(name.GetBuffer(), kPluginName);
            EXPECT_EQ(CountLines(log, "Valid certificate found in native plugin manifest file : " + path), 1u);
        } else {
            // Compares the whole list, so a refused manifest gives this one warning and no other.
            // The text in the row ends in ": ", ready for the path.
            EXPECT_EQ(log.Warnings(), std::vector<std::string>{test.line + path});
        }
    }
    // Not a manifest at all, and one without its "files".
    ASSERT_TRUE(folder.Write("local/Test/Manifest.xml", "<manifest><plugin name=\"x\"/></manifest>"));
    {
        LogRecorder log;
        String name;
        String library;
        EXPECT_FALSE(game->ReadNativePluginManifest(String(path.c_str()), name, library));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Malformed native plugin manifest file : " + path});
    }
    ASSERT_TRUE(folder.Write("local/Test/Manifest.xml", "\x01\x02 not xml"));
    {
        LogRecorder log;
        String name;
        String library;
        EXPECT_FALSE(game->ReadNativePluginManifest(String(path.c_str()), name, library));
        EXPECT_EQ(CountLines(log, "Could not open or parse native plugin manifest file : " + path), 1u);
    }
}

// Climbing through the rows, each version keeps what the one before it was handed. 0x01090008 gets
// pointer1 and no events, 0x01090009 adds graphics, sound and the events, 0x010901FF adds
// pointer2, and 0x01090200 adds the backends.
TEST_F(GamePlugins, SDKVersionsGateTheHandOversAndTheEvents) {
    struct Case {
        const char* sdk;
        const char* handOvers;  // after the contents folder
        bool hasEvents;
        bool hasBackend;
        // The more-recent-version line stays away at 0x01090200 and appears at 0x01090201. It is
        // no refusal: the newer plug-in is still registered and handed the same things.
        bool isNewer;
    };
    const std::vector<Case> cases = {
        {"sdk=0x01090008", " pointer1", false, false, false},
        {"sdk=0x01090009", " pointer1 graphics sound", true, false, false},
        {"sdk=0x010901FF", " pointer1 graphics sound pointer2", true, false, false},
        // The backend count is asked again after each backend.
        {"sdk=0x01090200", " pointer1 graphics sound pointer2 backends backend-init backends", true, true, false},
        {"sdk=0x01090201", " pointer1 graphics sound pointer2 backends backend-init backends", true, true, true},
    };
    // Installed once for all rows. Each Stop unloads the plug-in and each Start registers it
    // again, which is how the version set for the row takes effect.
    InstallSignedPack({"Test"});
    game->AddNativePluginReference(String("Test"));
    const std::string contents = "contents=" + std::string(game->GetPluginsFolder().GetBuffer()) + "Test/Contents";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sdk);
        setenv("Q3V_TEST_PLUGIN", test.sdk, 1);
        LogRecorder log;
        ASSERT_TRUE(game->Start());
        EXPECT_EQ(CountLines(log, "Native plugin file has been compiled with a more recent SDK version : " +
                                      LibraryPath("Test")),
                  test.isNewer ? 1u : 0u);
        // One frame, so that exactly one begin and one end event stand between the start and stop
        // events.
        game->Run();
        void* held = Hold();  // kept loaded past the stop, to read what it was sent
        game->Stop();
        std::string calls = TakeCalls();
        // Gives back the last reference, so the library closes and the next row starts with a
        // fresh load and an empty record.
        dlclose(held);
        calls = calls.substr(0, calls.find('|'));
        std::string expected = contents + test.handOvers;
        if (test.hasEvents) {
            expected += " " + EventWord(kPluginEventGameStarted) + " " + EventWord(kPluginEventFrameBegin) + " " +
                        EventWord(kPluginEventFrameEnd) + " " + EventWord(kPluginEventGameStopped);
        }
        // Unloading shuts the selected backend down first.
        if (test.hasBackend) expected += " backend-shutdown";
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(GamePlugins, PauseResumeAndRenderEventsFollowTheGameAndTheFrame) {
    InstallSignedPack({"Test"});
    game->AddNativePluginReference(String("Test"));
    ASSERT_TRUE(game->Start());
    // Throws away what the registration and the start recorded, so the next reading holds the
    // pause and resume alone.
    TakeCalls();
    // Before the first frame: no pause event, and no resume event after it.
    game->Pause();
    // Resuming succeeds even though the plug-in hears nothing of it.
    EXPECT_TRUE(game->Resume());
    std::string calls = TakeCalls();
    EXPECT_EQ(calls.substr(0, calls.find('|')), "");
    game->Run();
    game->Pause();
    game->Resume();
    calls = TakeCalls();
    EXPECT_EQ(calls.substr(0, calls.find('|')),
              EventWord(kPluginEventFrameBegin) + " " + EventWord(kPluginEventFrameEnd) + " " +
                  EventWord(kPluginEventGamePaused) + " " + EventWord(kPluginEventGameResumed));

    // Render events around the users' views only: none with rendering disabled or an overlay movie.
    kernel->SetCurrentGame(game);
    // Render is called by itself rather than through a frame, so no frame events mix with the
    // render events.
    kernel->Render(true);
    calls = TakeCalls();
    EXPECT_EQ(calls.substr(0, calls.find('|')),
              EventWord(kPluginEventRenderBegin) + " " + EventWord(kPluginEventRenderEnd));
    // The record is not read again until the end of the test, so that one empty reading covers
    // three things: the render with rendering disabled, the render under an overlay movie, and the
    // unknown event code.
    game->SetOption(kOptionRenderingEnabled, 0, false);
    kernel->Render(true);
    game->SetOption(kOptionRenderingEnabled, 1, false);
    // A host that accepts each request makes the game count as playing a movie, so "intro.ogg"
    // need not exist.
    game->SetPlayOverlayMovieCallback([](Game*, const String&, void*) { return true; }, nullptr);
    ASSERT_TRUE(game->PlayOverlayExternalMovie(String("intro.ogg")));
    kernel->Render(true);
    game->StopOverlayMovie();
    kernel->SetCurrentGame(nullptr);
    // A code outside the engine's events reaches nobody.
    game->SendPluginEvent(0x12345678u);
    calls = TakeCalls();
    EXPECT_EQ(calls.substr(0, calls.find('|')), "");
}

TEST_F(GamePlugins, RegisteredAheadOfTheStartThePluginsOutliveStopsAndStarts) {
    InstallSignedPack({"Test"});
    game->AddNativePluginReference(String("Test"));
    game->AddNativePluginReference(String("Test"));
    // Naming the same folder twice keeps a single reference.
    EXPECT_EQ(game->GetReferencedNativePlugins().GetCount(), 1u);
    {
        // Nothing statically linked: 0 at every start.
        LogRecorder log;
        // The local folder holds no "Test" here, so the referenced plug-in is not found. The game
        // starts all the same.
        game->SetPluginsFolder(String(localFolder.c_str()));
        ASSERT_TRUE(game->Start());
        game->Stop();
        ASSERT_TRUE(game->Start());
        game->Stop();
        EXPECT_EQ(CountLines(log, "Found 0 statically linked native plugin"), 2u);
    }
    // Points the game back at a folder that does hold the plug-in.
    InstallSignedPack({"Test"});
    // Registers the referenced plug-ins without a start. From then on starts and stops leave them
    // alone, until the matching call with false.
    EXPECT_TRUE(game->SetNativePluginsRegistered(true));
    EXPECT_TRUE(IsLoaded());
    {
        LogRecorder log;
        ASSERT_TRUE(game->Start());
        EXPECT_TRUE(game->LoadNativePluginFolder(String("Test")));  // at once, nothing logged
        game->Stop();
        EXPECT_EQ(CountLines(log, "Registered native plugin : TestPlugin"), 0u);
        EXPECT_EQ(CountLines(log, "Unregistered native plugin file : TestPlugin"), 0u);
        EXPECT_TRUE(IsLoaded());
        EXPECT_EQ(game->GetNativePlugins().GetCount(), 1u);
    }
    LogRecorder log;
    // False is the answer even though the plug-ins do go, so the log line and the loader are what
    // prove it.
    EXPECT_FALSE(game->SetNativePluginsRegistered(false));
    EXPECT_EQ(CountLines(log, "Unregistered native plugin file : TestPlugin"), 1u);
    EXPECT_FALSE(IsLoaded());
}

TEST_F(GamePlugins, APluginRefusedAfterTheAIEngineTookItIsNeverCalledAfterItsLibraryCloses) {
    InstallSignedPack({"Bad", "Good"});
    // Good alone is referenced, so the next call registers it and leaves Bad for the explicit load
    // below. The variable is changed between the two, so that Good registers normally and Bad
    // throws.
    game->AddNativePluginReference(String("Good"));
    ASSERT_TRUE(game->SetNativePluginsRegistered(true));
    // The AI engine takes Bad's object, then the plug-in throws: refused, its library kept open.
    setenv("Q3V_TEST_PLUGIN", "throw", 1);
    LogRecorder log;
    EXPECT_FALSE(game->LoadNativePluginFolder(String("Bad")));
    EXPECT_EQ(CountLines(log, "Could not register native plugin : TestPlugin"), 1u);
    EXPECT_FALSE(game->IsNativePluginRegistered(String("Bad")));
    // The one entry is Good's. Both plug-ins carry the name TestPlugin, so the log line by itself
    // would not tell which was refused.
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 1u);
    // The start's reset keeps the plug-ins, and the AI engine rebuilds the packages of every plug-in it
    // holds, Bad's included: its code is still there to answer.
    ASSERT_TRUE(game->Start());
    game->Run();
    EXPECT_FALSE(game->SetNativePluginsRegistered(false));  // the game runs: kept
    // Shows that a library of this soname is loaded, but not which of the two, as Good and Bad
    // share it.
    EXPECT_TRUE(IsLoaded());
    game->Stop();
    // The request made during the run takes effect at the stop, which would otherwise have kept
    // plug-ins registered ahead of the start. That the libraries are gone as well is checked in
    // TearDown, once the game is released.
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 0u);
}

// The folder matches the "no certificate" row of the refused cases. With the lenient checks the
// same log line is a mere warning, and the library loads although no pack reader verified it.
TEST_F(GamePlugins, LenientChecksLoadAnUnsignedFolderFromTheDisk) {
    PakFile::SetLenientPluginChecks(true);
    WriteLocalFolder("Test", Manifest(kLinuxPlatform, ""), s_library);
    LogRecorder log;
    EXPECT_TRUE(game->LoadNativePluginFolder(String("Test")));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"No certificate found in native plugin manifest file : " +
                                                       ManifestPath("Test")});
    EXPECT_EQ(CountLines(log, "Registered native plugin : TestPlugin"), 1u);
    // The game was never started, so no stop would do this; the plug-in is unregistered directly.
    game->UnregisterNativePlugins();
    EXPECT_FALSE(IsLoaded());
}

}  // namespace
