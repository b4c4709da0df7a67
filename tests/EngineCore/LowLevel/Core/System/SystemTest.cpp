// Platform queries: languages from locale texts, release numbers, the build stamp, the device identifier
// through its address seam, environment folders and their bounds, fonts, and the location record.
#include "EngineCore/LowLevel/Core/System/System.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/System/LocationManager.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"


using namespace Nalvora::EngineCore;
using TestFixtures::TempFolder;
using TestFixtures::Text;
using TestFixtures::WarningCatcher;

namespace {

// Every test starts from a system that has read nothing yet.
class SystemTest : public ::testing::Test {
protected:
    // The system keeps its answers between calls, so a language, release or folder read by an
    // earlier test would otherwise still be there.
    void SetUp() override { System::ResetCachedTexts(); }
    void TearDown() override {
        // A null source puts the system's own address reading back, and the reset after it drops
        // texts built from the fake address.
        System::SetHardwareAddressSource(nullptr);
        System::ResetCachedTexts();
    }
};

// Counts the calls of both fake sources, which tells a cached identifier from one computed again.
// It keeps its value between tests, so a test that checks it sets it to zero first.
int g_addressReads = 0;

// Gives six bytes that read "0a1b2c3d4e5f" as lower-case hex, the text inside the expected
// digests.
bool FixedAddress(uint8_t address[6]) {
    ++g_addressReads;
    const uint8_t bytes[6] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    for (int i = 0; i < 6; ++i) address[i] = bytes[i];
    return true;
}

// Fails after writing one byte. The expected digest is that of twelve zeros, so a leaked 0x77
// would change it.
bool NoAddress(uint8_t address[6]) {
    ++g_addressReads;
    address[0] = 0x77;  // whatever a failing source leaves behind is not used
    return false;
}

// An empty text passes, so the caller checks the length as well. The casts are needed because
// isxdigit and isupper are undefined for negative char values.
bool IsLowerHex(const std::string& text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

// The region decides only where the language has variants here: "pt_BR" differs from "pt_PT",
// while "fr_CA" is plain French. Letter case does not matter ("EN_us"), and a text without a known
// language, an empty one and null all give unknown.
TEST_F(SystemTest, LanguageCodesFromLocaleTexts) {
    struct Case {
        const char* text;
        Language language;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", kLanguageGerman},
        {"en_GB.UTF-8", kLanguageBritishEnglish},
        {"pt_BR", kLanguageBrazilianPortuguese},
        {"zh_TW", kLanguageTraditionalChinese},
        {"zh_Hant_HK", kLanguageTraditionalChinese},
        {"zh_CN.GB2312", kLanguageSimplifiedChinese},
        {"pt_PT", kLanguagePortuguese},
        {"EN_us", kLanguageEnglish},
        {"english", kLanguageEnglish},
        {"en_US.UTF-8", kLanguageEnglish},
        {"fr_CA", kLanguageFrench},
        {"nl_BE", kLanguageDutch},
        {"no_NO", kLanguageNorwegian},
        {"sh_RS", kLanguageSerboCroatian},
        {"al_AL", kLanguageAlbanian},
        {"ur_PK", kLanguageUrdu},
        {"C", kLanguageUnknown},
        {"POSIX", kLanguageUnknown},
        {"C.UTF-8", kLanguageUnknown},
        {"xx_XX", kLanguageUnknown},
        {"", kLanguageUnknown},
        {nullptr, kLanguageUnknown},
    };
    unsetenv("LANG");  // an unknown answer looks LANG up again: keep that lookup empty
    for (const Case& c : cases) {
        System::SetLanguage(kLanguageJapanese);  // a previous answer never survives
        System::SetLanguageFromCode(c.text);
        EXPECT_EQ(System::GetLanguage(), c.language) << (c.text ? c.text : "(null)");
    }
    // A very long text is read through a bounded copy.
    const std::string longText = "de_" + std::string(5000, 'x') + "gb";
    // The "gb" lies more than 5000 characters in, so neither the length nor the far end may
    // disturb the answer taken from the leading "de".
    System::SetLanguageFromCode(longText.c_str());
    EXPECT_EQ(System::GetLanguage(), kLanguageGerman);
}

// Unknown is not kept as an answer, so a LANG that is set later still counts. The first known
// language is kept, and later changes of LANG have no effect on it.
TEST_F(SystemTest, UnknownLanguageIsLookedUpAgainAtEveryCall) {
    unsetenv("LANG");
    EXPECT_EQ(System::GetLanguage(), kLanguageUnknown);
    setenv("LANG", "it_IT.UTF-8", 1);
    EXPECT_EQ(System::GetLanguage(), kLanguageItalian);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(System::GetLanguage(), kLanguageItalian);  // known now: cached
    // An explicit choice replaces the cached language without going through LANG.
    System::SetLanguage(kLanguageSpanish);
    EXPECT_EQ(System::GetLanguage(), kLanguageSpanish);
}

TEST_F(SystemTest, ReleaseNumbers) {
    struct Case {
        const char* release;
        uint32_t major, minor, patch;
    };
    // Parts that are missing become 0, and a part ends at the first character that is no digit:
    // "5.15.0-91-generic" gives 5, 15, 0 and the 91 is not read. A text without numbers still
    // succeeds, with three zeros.
    const Case cases[] = {
        {"3.2", 3, 2, 0},
        {"5.15.0-91-generic", 5, 15, 0},
        {"2.6.32-21-generic", 2, 6, 32},
        {"6.1", 6, 1, 0},
        {"4", 4, 0, 0},
        {"abc", 0, 0, 0},
    };
    for (const Case& c : cases) {
        System::SetOSVersionText(c.release);
        // 99 is in none of the cases, so an output left unwritten shows up as a mismatch.
        uint32_t major = 99, minor = 99, patch = 99;
        EXPECT_TRUE(System::GetOSVersion(major, minor, patch)) << c.release;
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
        EXPECT_EQ(patch, c.patch) << c.release;
    }
    // An empty release is read from the system again.
    System::SetOSVersionText("");
    // The release now comes from the running kernel, so only a lower bound for the major number
    // can be checked.
    uint32_t major = 0, minor = 0, patch = 0;
    EXPECT_TRUE(System::GetOSVersion(major, minor, patch));
    EXPECT_GE(major, 2u);

    // The same uname call serves as the reference. The version string is compared with the
    // system's name, not with its release number.
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_STREQ(System::GetOSVersionString(), names.sysname);
    EXPECT_STREQ(System::GetDeviceName(), names.nodename);
    EXPECT_EQ(System::GetOSType(), 4);
    // Host texts are cut to their buffer.
    const std::string longName(1000, 'n');
    // One byte of the buffer goes to the terminating zero, so kHostTextSize - 1 of the 1000
    // characters remain.
    System::SetDeviceName(longName.c_str());
    EXPECT_EQ(std::string(System::GetDeviceName()), longName.substr(0, System::kHostTextSize - 1));
}

// The stamp has eight date digits, a dot at index 8 and six more digits, 8 + 1 + 6 = 15
// characters. Year, month and day are cut from offsets 0, 4 and 6.
TEST_F(SystemTest, BuildStampLayout) {
    const std::string stamp = System::GetEngineBuildString();
    ASSERT_EQ(stamp.size(), 15u);
    for (size_t i = 0; i < stamp.size(); ++i) {
        if (i == 8) {
            EXPECT_EQ(stamp[i], '.');
        } else {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        }
    }
    const int month = std::stoi(stamp.substr(4, 2));
    const int day = std::stoi(stamp.substr(6, 2));
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    // There is a lower bound only, so the check holds for builds of any later year.
    EXPECT_GE(std::stoi(stamp.substr(0, 4)), 2023);
}

// The identifier is computed once and kept until a source changes. The read count stays at 1 over
// two calls and goes to 2 after another address source is set. A host's own text takes the place
// of the address in what is hashed.
TEST_F(SystemTest, DeviceIdentifierHashesTheAddressOnce) {
    g_addressReads = 0;
    System::SetHardwareAddressSource(&FixedAddress);
    // The answers are copied into strings, so they can still be compared after later calls have
    // computed other identifiers.
    const std::string first = System::GetDeviceUniqueIdentifier();
    const std::string second = System::GetDeviceUniqueIdentifier();
    EXPECT_EQ(g_addressReads, 1);
    EXPECT_EQ(first, second);

    System::SetHardwareAddressSource(&NoAddress);
    const std::string missing = System::GetDeviceUniqueIdentifier();
    EXPECT_EQ(g_addressReads, 2);

    System::SetDeviceUniqueIdentifierSource(String());  // ignored
    EXPECT_EQ(std::string(System::GetDeviceUniqueIdentifier()), missing);
    System::SetDeviceUniqueIdentifierSource(String("player-42"));
    const std::string hosted = System::GetDeviceUniqueIdentifier();

    // The system's own source, whatever cards this machine has, gives a defined answer.
    System::SetHardwareAddressSource(nullptr);
    // This value differs from machine to machine, so only its form is checked below: 32 lower-case
    // hex digits, the 16 bytes of an MD5.
    const std::string own = System::GetDeviceUniqueIdentifier();
    // MD5 of "^Lw4~0a1b2c3d4e5f\n", of "^Lw4~000000000000\n" and of "^Lw4~player-42" (coreutils md5sum).
    EXPECT_EQ(first, "e4be0b327b0b2e31a1d2c3ea0a657266");
    EXPECT_EQ(missing, "52e5cfcadbcc1af5e4f79b559e285f2d");
    EXPECT_EQ(hosted, "ef6c9e2be99cd1f22d21fd5d0f2b54bf");
    EXPECT_EQ(own.size(), 32u);
    EXPECT_TRUE(IsLowerHex(own));
}

// The salt stands in front of the address text in what is hashed. Changing it makes the next call
// compute a new identifier, and an empty salt brings the built-in one back together with its old
// digest.
TEST_F(SystemTest, IdentifierSaltSetting) {
    System::SetHardwareAddressSource(&FixedAddress);
    const std::string builtIn = System::GetDeviceUniqueIdentifier();
    System::SetIdentifierSalt("other");
    EXPECT_STREQ(System::GetIdentifierSalt(), "other");
    const std::string salted = System::GetDeviceUniqueIdentifier();
    System::SetIdentifierSalt("");
    EXPECT_STREQ(System::GetIdentifierSalt(), System::kIdentifierSalt);
    // MD5 of "^Lw4~0a1b2c3d4e5f\n" and of "other0a1b2c3d4e5f\n".
    EXPECT_EQ(builtIn, "e4be0b327b0b2e31a1d2c3ea0a657266");
    // This expectation uses the library's own MD5, so the fixed digest above is what ties the
    // result to an independent value.
    EXPECT_EQ(salted, Crypto::MD5Hex(String("other0a1b2c3d4e5f\n")).GetBuffer());
    EXPECT_NE(salted, builtIn);
    EXPECT_EQ(std::string(System::GetDeviceUniqueIdentifier()), builtIn);
    System::SetHardwareAddressSource(nullptr);
}

TEST_F(SystemTest, EnvironmentFoldersAreBounded) {
    const char* savedHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate the text getenv returned. Afterwards
    // savedHome is only compared with null.
    const std::string home = savedHome != nullptr ? savedHome : "";

    setenv("HOME", "/home/player", 1);
    String out("before");
    EXPECT_TRUE(System::GetHomeDirectory(out));
    EXPECT_EQ(Text(out), "/home/player");
    setenv("HOME", "/elsewhere", 1);
    EXPECT_TRUE(System::GetHomeDirectory(out));
    EXPECT_EQ(Text(out), "/home/player");  // read once
    EXPECT_TRUE(System::GetUserFontsDirectory(out));
    EXPECT_EQ(Text(out), "/elsewhere/.fonts");  // read at each call

    // A folder too long for its buffer is refused, not cut into another folder's name.
    System::ResetCachedTexts();
    // One character more than the whole buffer, before the terminating zero is counted.
    const std::string longPath = "/" + std::string(System::kFolderTextSize, 'h');
    setenv("HOME", longPath.c_str(), 1);
    {
        WarningCatcher warnings;
        // A refused folder must leave the caller's text as it was, which this known value makes
        // visible.
        out = "before";
        EXPECT_FALSE(System::GetHomeDirectory(out));
        EXPECT_EQ(Text(out), "before");
        EXPECT_EQ(warnings.Get().size(), 1u);
    }
    // The longest path that fits: 1 + (kFolderTextSize - 2) characters and the terminating zero
    // fill the buffer exactly.
    const std::string fits = "/" + std::string(System::kFolderTextSize - 2, 't');
    setenv("TEMP", fits.c_str(), 1);
    EXPECT_TRUE(System::GetTempDirectory(out));
    EXPECT_EQ(Text(out), fits);

    // The temporary folder was read just above and would be answered from the cache, so the
    // missing variables need a reset to be noticed.
    System::ResetCachedTexts();
    unsetenv("TEMP");
    unsetenv("HOME");
    out = "before";
    EXPECT_FALSE(System::GetTempDirectory(out));
    EXPECT_FALSE(System::GetHomeDirectory(out));
    EXPECT_FALSE(System::GetUserFontsDirectory(out));
    EXPECT_FALSE(System::GetDocumentsDirectory(out));
    EXPECT_EQ(Text(out), "before");
    // The environment belongs to the whole process, so HOME is put back for the tests that follow,
    // unless it was not set to begin with.
    if (savedHome != nullptr) setenv("HOME", home.c_str(), 1);
}

// The search goes down more than one level, as Arial.ttf lies two folders deep. Letter case is
// ignored in the font's name but not in the extension, which is why Mono.TTF is not found.
TEST_F(SystemTest, FontFilesAreFoundThroughTheFontsFolderAndItsSubfolders) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.MakeFolder("truetype"));
    ASSERT_TRUE(temp.MakeFolder("truetype/msttcore"));
    ASSERT_TRUE(temp.MakeFolder("opentype"));
    ASSERT_TRUE(temp.Write("truetype/msttcore/Arial.ttf", "ttf"));
    ASSERT_TRUE(temp.Write("opentype/Arial.ttc", "ttc"));
    ASSERT_TRUE(temp.Write("opentype/Gothic.ttc", "ttc"));
    ASSERT_TRUE(temp.Write("Mono.TTF", "upper-case extension"));

    String folder;
    EXPECT_TRUE(System::GetSystemFontsDirectory(folder));
    EXPECT_EQ(Text(folder), System::kDefaultFontsDirectory);
    ASSERT_TRUE(System::SetSystemFontsDirectory(String(temp.Root().c_str())));
    // An empty folder is refused and the one set before stays in use.
    EXPECT_FALSE(System::SetSystemFontsDirectory(String()));
    EXPECT_TRUE(System::GetSystemFontsDirectory(folder));
    EXPECT_EQ(Text(folder), temp.Root());

    String path;
    EXPECT_TRUE(System::FindFontFile(String("arial"), path));  // ".ttf" is preferred to ".ttc"
    EXPECT_EQ(Text(path), temp.Path("truetype/msttcore/Arial.ttf"));
    EXPECT_TRUE(System::FindFontFile(String("GOTHIC"), path));
    EXPECT_EQ(Text(path), temp.Path("opentype/Gothic.ttc"));
    // Both failing searches below must leave this text alone.
    path = "unchanged";
    EXPECT_FALSE(System::FindFontFile(String("Mono"), path));  // the search mask is case-sensitive
    EXPECT_FALSE(System::FindFontFile(String("Missing"), path));
    EXPECT_EQ(Text(path), "unchanged");
}

// Years count from 1900, so 123 is 2023 and 300 is 2200. Months count from 0, which makes 11
// December.
TEST_F(SystemTest, LocalTimeCountsYearsFrom1900) {
    DateTime now = {};
    ASSERT_TRUE(System::GetLocalTime(now));
    EXPECT_GE(now.year, 123);
    EXPECT_LE(now.year, 300);
    EXPECT_LE(now.month, 11);
    EXPECT_EQ(now.milliseconds, 0);
    EXPECT_GE(System::GetUnixTime(), 1672531200);  // 2023-01-01
}

namespace {

// Reaches the callback through its user pointer, so it has to live as long as the manager may call
// it.
struct CallbackRecord {
    int calls = 0;
    bool lastEnable = false;
    bool answer = true;
};

// Returns true only for a request to enable that the record agrees to. The manager takes this
// answer as its new state, so a request to disable ends in false.
bool RecordCall(bool enable, void* userData) {
    CallbackRecord* record = static_cast<CallbackRecord*>(userData);
    ++record->calls;
    record->lastEnable = enable;
    return record->answer && enable;
}

}  // namespace

TEST(LocationManager, ReportsNothingUntilAHostEnablesUpdates) {
    LocationManager manager;
    EXPECT_FALSE(manager.IsStarted());
    // Asking for support is enough to start the manager, as the next line shows.
    EXPECT_FALSE(manager.AreLocationUpdatesSupported());
    EXPECT_TRUE(manager.IsStarted());
    // These values are accepted but not reported while updates are off: the position reads as
    // zeros and both headings as -1.
    manager.SetLocation(1.0f, 2.0f, 3.0f);
    manager.SetHeading(90.0f, 92.0f);
    EXPECT_FALSE(manager.EnableLocationUpdates(true));  // no support, no callback
    float x, y, z, heading, trueHeading;
    manager.GetLastKnownLocation(x, y, z);
    EXPECT_EQ(x + y + z, 0.0f);
    manager.GetLastKnownHeading(heading, trueHeading);
    EXPECT_EQ(heading, -1.0f);
    EXPECT_EQ(trueHeading, -1.0f);

    // Supported but without a callback the flag stays as it was; with one, its answer becomes the flag.
    CallbackRecord record;
    manager.SetLocationUpdatesSupported(true);
    EXPECT_FALSE(manager.EnableLocationUpdates(true));
    manager.SetLocationCallback(&RecordCall, &record);
    EXPECT_TRUE(manager.EnableLocationUpdates(true));
    EXPECT_EQ(record.calls, 1);
    EXPECT_TRUE(record.lastEnable);
    // The position was set before updates were enabled and not again since, so it was kept and
    // merely held back.
    manager.GetLastKnownLocation(x, y, z);
    EXPECT_EQ(y, 2.0f);
    EXPECT_FALSE(manager.EnableLocationUpdates(false));
    EXPECT_FALSE(record.lastEnable);

    // Headings have a support flag and a callback of their own. Enabling positions above did not
    // enable them.
    manager.SetHeadingUpdatesSupported(true);
    manager.SetHeadingCallback(&RecordCall, &record);
    EXPECT_TRUE(manager.EnableHeadingUpdates(true));
    manager.GetLastKnownHeading(heading, trueHeading);
    EXPECT_EQ(trueHeading, 92.0f);
    manager.Stop();
    EXPECT_FALSE(manager.IsStarted());
}
