// Tests of the player's command line, usage text and configuration reader.
#include "Player/Linux/PlayerSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace PlayerSettingsTestFile {

namespace {

using namespace Nalvora::Player;
using TestFixtures::ReadBack;
using TestFixtures::TempFolder;

// Parses the words as the arguments after the program path; the warnings printed go to *warnings when given.
CommandLineResult Parse(const std::vector<std::string>& words, PlayerSettings& settings,
                        std::vector<std::string>& storage, std::string* warnings = nullptr) {
    storage = words;
    std::vector<char*> arguments;
    for (std::string& word : storage) arguments.push_back(&word[0]);
    InitPlayerSettings(settings, 1920, 1080);
    FILE* stream = std::tmpfile();
    const CommandLineResult result =
        ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), settings, stream);
    const std::string printed = ReadBack(stream);
    if (warnings != nullptr) *warnings = printed;
    return result;
}

std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

std::string UsageText() {
    FILE* stream = std::tmpfile();
    PrintUsage(stream);
    return ReadBack(stream);
}

struct CommandLineCase {
    std::vector<std::string> words;
    std::string pack;
    int32_t mode;
    std::string config;
    int32_t windowWidth;
    bool fullscreen;
    std::string warnings;  // on standard error
};

TEST(PlayerCommandLine, Table) {
    const std::string skipped = ", skipped with its value\n";
    const CommandLineCase cases[] = {
        {{"-w", "800", "-h", "600", "game.vxk"}, "game.vxk", 0, "<null>", 800, true, ""},
        {{"-w=800", "x.vxk"}, "x.vxk", 0, "<null>", 800, true, ""},
        {{"-w=800", "-h=600", "-f=0", "Demo-1.0.vxk"}, "Demo-1.0.vxk", 0, "<null>", 800, false, ""},
        {{"--config=http://localhost/Demo-2.0/config.xml", "--width=800", "--height=600", "--fullscreen=0",
          "Demo-2.0.vxk"},
         "Demo-2.0.vxk", 0, "http://localhost/Demo-2.0/config.xml", 800, false, ""},
        // "game.vxk" is taken as an unknown option whose value is "-o": as if there were no argument.
        {{"game.vxk", "-o"}, "<null>", 0, "<null>", 960, true, "unknown option game.vxk" + skipped},
        {{"-c", "none", "g.vxk"}, "g.vxk", 0, "none", 960, true, ""},
        {{"-unknown", "value", "p.vxk"}, "p.vxk", 0, "<null>", 960, true, "unknown option -unknown" + skipped},
        {{"-x=1", "p.vxk"}, "p.vxk", 0, "<null>", 960, true, "unknown option -x" + skipped},
        // An unknown option swallows the value that follows it: said once it is known that a pack is left.
        {{"--bogus", "Demo.vxk", "p.vxk"}, "p.vxk", 0, "<null>", 960, true, "unknown option --bogus" + skipped},
        // A configuration's value names a file without being taken for the pack.
        {{"-c", "http://localhost/a.vxk"}, "<null>", 0, "http://localhost/a.vxk", 960, true, ""},
        {{"--bogus=1", "--alike", "2", "p.vxk"}, "p.vxk", 0, "<null>", 960, true,
         "unknown option --bogus" + skipped + "unknown option --alike" + skipped},
        // "--" is no end of the options to the player, which says so rather than call it unknown.
        {{"--", "1", "p.vxk"}, "p.vxk", 0, "<null>", 960, true,
         "-- does not end the options here (only the last argument names the pack): skipped with its value\n"},
        {{"--bogus"}, "--bogus", 0, "<null>", 960, true, "unknown option --bogus, taken as the pack\n"},
        // Control bytes of an argument are spelled out on the terminal.
        {{"-\x1b]0;T\x07=1", "p.vxk"}, "p.vxk", 0, "<null>", 960, true, "unknown option -\\x1b]0;T\\x07" + skipped},
        {{"--\xE2\x80\xAEkcap"}, "--\xE2\x80\xAEkcap", 0, "<null>", 960, true,
         "unknown option --\\xe2\\x80\\xaekcap, taken as the pack\n"},
        // A pack given twice: the first, read as an option, is called a file rather than an unknown option.
        {{Q3V_DEMO_PACK_PATH, Q3V_DEMO_PACK_PATH, "p.vxk"}, "p.vxk", 0, "<null>", 960, true,
         std::string(Q3V_DEMO_PACK_PATH) + " is a file, not an option (only the last argument names the pack)" +
             skipped},
        {{"-o"}, "<null>", 1, "<null>", 960, true, ""},
        {{"--options"}, "<null>", 1, "<null>", 960, true, ""},
        {{"--about"}, "<null>", 2, "<null>", 960, true, ""},
        {{"-w", "800"}, "<null>", 0, "<null>", 800, true, ""},
        {{}, "<null>", 0, "<null>", 960, true, ""},
    };
    for (const CommandLineCase& c : cases) {
        PlayerSettings settings;
        std::vector<std::string> storage;
        std::string joined;
        for (const std::string& word : c.words) joined += word + " ";
        std::string warnings;
        ASSERT_EQ(Parse(c.words, settings, storage, &warnings), CommandLineResult::kRun) << joined;
        EXPECT_EQ(Text(settings.packPath), c.pack) << joined;
        EXPECT_EQ(settings.mode, c.mode) << joined;
        EXPECT_EQ(Text(settings.configURI), c.config) << joined;
        EXPECT_EQ(settings.windowWidth, c.windowWidth) << joined;
        EXPECT_EQ(settings.fullscreen, c.fullscreen) << joined;
        EXPECT_EQ(warnings, c.warnings) << joined;
    }
    // The help options print no warning, wherever they stand.
    PlayerSettings settings;
    std::vector<std::string> storage;
    std::string warnings;
    EXPECT_EQ(Parse({"--bogus", "1", "--help"}, settings, storage, &warnings), CommandLineResult::kHelp);
    EXPECT_EQ(warnings, "");
}

// Where no argument is left to name the pack and one was meant as the pack, the line says why and nothing runs.
TEST(PlayerCommandLine, APackTakenAsAnOptionOrItsValueIsRefusedWithOneLine) {
    const std::string demo = Q3V_DEMO_PACK_PATH;
    const struct {
        std::vector<std::string> words;
        std::string line;
    } cases[] = {
        {{"-f", "game.vxk"},
         "option -f took game.vxk as its value, so no pack is named: write -f=VALUE before the pack\n"},
        {{"-r", "0", "-s", "GAME.VXK"},
         "option -s took GAME.VXK as its value, so no pack is named: write -s=VALUE before the pack\n"},
        {{"--shadows", demo},
         "option --shadows took " + demo +
             " as its value, so no pack is named: write --shadows=VALUE before the pack\n"},
        {{"--", "https://example.com/game"},
         "-- does not end the options here (only the last argument names the pack): it took "
         "https://example.com/game as its value, so no pack is named: leave -- out\n"},
        // Two packs: the first read as an option that takes the second, nothing is left to run.
        {{demo, demo},
         demo + " is a file, not an option, and took " + demo +
             " as its value: nothing runs, since only the last argument names the pack (name one pack, last)\n"},
        {{"-h"}, "option -h needs its value (-h=VALUE), the pack coming last: --help lists the options\n"},
        {{"-w=800", "--config"},
         "option --config needs its value (--config=VALUE), the pack coming last: --help lists the options\n"},
    };
    for (const auto& c : cases) {
        PlayerSettings settings;
        std::vector<std::string> storage;
        std::string warnings;
        EXPECT_EQ(Parse(c.words, settings, storage, &warnings), CommandLineResult::kRefused) << c.words[0];
        EXPECT_EQ(warnings, c.line);
    }
}

TEST(PlayerCommandLine, LevelsFoldersAndHelp) {
    PlayerSettings settings;
    std::vector<std::string> storage;
    ASSERT_EQ(Parse({"-F", "1", "--appaalevel=2", "-s", "1", "--post-render-effects", "1", "-r=1", "-fw", "640",
                     "--fullheight=480", "pack.vxk"},
                    settings, storage),
              CommandLineResult::kRun);
    EXPECT_EQ(settings.failSafeLevel, 1);
    EXPECT_EQ(settings.antialiasLevel, 2);
    EXPECT_EQ(settings.shadowLevel, 1);
    EXPECT_EQ(settings.postRenderLevel, 1);
    EXPECT_EQ(settings.reflectionLevel, 1);
    EXPECT_EQ(settings.fullWidth, 640);
    EXPECT_EQ(settings.fullHeight, 480);

    ASSERT_EQ(Parse({"-wd", "/tmp/work", "p.vxk"}, settings, storage), CommandLineResult::kRun);
    EXPECT_STREQ(settings.workingDirectory, "/tmp/work");
    setenv("HOME", "/home/tester", 1);
    ASSERT_EQ(Parse({"-uwd=/games", "p.vxk"}, settings, storage), CommandLineResult::kRun);
    EXPECT_STREQ(settings.workingDirectory, "/home/tester/games");
    const std::string overlong(600, 'w');
    ASSERT_EQ(Parse({"-wd", overlong, "p.vxk"}, settings, storage), CommandLineResult::kRun);
    EXPECT_STREQ(settings.workingDirectory, "");

    EXPECT_EQ(Parse({"--help"}, settings, storage), CommandLineResult::kHelp);
    EXPECT_EQ(Parse({"-w", "800", "-?", "p.vxk"}, settings, storage), CommandLineResult::kHelp);
    EXPECT_EQ(Parse({"-c", "--help"}, settings, storage), CommandLineResult::kHelp);
}

TEST(PlayerCommandLine, UsageTextAndItsOwnExample) {
    const std::string usage = UsageText();
    EXPECT_EQ(usage.rfind("\n", 0), 0u);
    EXPECT_NE(usage.find("1.9.0.0"), std::string::npos);
    EXPECT_NE(usage.find("\n\nUsage : Q3VEngine [OPTIONS] [VXKfile]\n\n\n-c=PATH/URL, --server=PATH/URL\n"
                         "  set the path or the url to retrieve the start environnement xml.\n\n"),
              std::string::npos);
    EXPECT_NE(usage.find("-a=0-3, --appaalevel=0-3\n  set antialias level\n"
                         "  \t- set 0 to use user settings for antialias (default)\n"),
              std::string::npos);
    EXPECT_NE(usage.find("  \t- set 1 not to use reflections\n\nNote: if VXKfile is not specified, Tavrin3D Engine "
                         "will launch the first .vxk file found different from Q3VStartup.vxk .\n\n"),
              std::string::npos);
    const std::string marker = "Example: Q3VEngine ";
    const size_t first = usage.find(marker);
    ASSERT_NE(first, std::string::npos);
    const size_t second = usage.find(marker, first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(usage.back(), '\n');

    // Both examples parse to the pack they name.
    const std::pair<size_t, const char*> examples[] = {{first, "Demo-1.0.vxk"}, {second, "Demo-2.0.vxk"}};
    for (const auto& example : examples) {
        const size_t start = example.first + marker.size();
        std::istringstream line(usage.substr(start, usage.find('\n', start) - start));
        std::vector<std::string> words;
        std::string word;
        while (line >> word) words.push_back(word);
        PlayerSettings settings;
        std::vector<std::string> storage;
        ASSERT_EQ(Parse(words, settings, storage), CommandLineResult::kRun);
        EXPECT_EQ(Text(settings.packPath), example.second);
        EXPECT_EQ(settings.windowWidth, 800);
        EXPECT_EQ(settings.windowHeight, 600);
        EXPECT_FALSE(settings.fullscreen);
    }
}

// Reads the bytes as a configuration file into default settings.
PlayerSettings ReadConfig(const std::string& bytes) {
    PlayerSettings settings;
    InitPlayerSettings(settings, 1920, 1080);
    FILE* stream = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    ReadPlayerConfigFile(stream, settings);
    std::fclose(stream);
    return settings;
}

TEST(PlayerConfigFile, Cases) {
    setenv("HOME", "/home/tester", 1);
    PlayerSettings s = ReadConfig("Fullscreen=0\r\nWorkingDirectory=/w\r\nNoAudio=1\r\n");
    EXPECT_FALSE(s.fullscreen);
    EXPECT_STREQ(s.workingDirectory, "/w");  // carriage returns trimmed
    EXPECT_TRUE(s.noAudio);

    s = ReadConfig("Fullscreen=1\r\n");
    EXPECT_TRUE(s.fullscreen);

    s = ReadConfig("\n\nWindowResWidth=640\n\nWindowResHeight=480\nResWidth=0\nResHeight=-5\nNoAudio=1");
    EXPECT_EQ(s.windowWidth, 640);  // blank lines keep the next key
    EXPECT_EQ(s.windowHeight, 480);
    EXPECT_EQ(s.fullWidth, 1920);  // values not above 0 are ignored
    EXPECT_EQ(s.fullHeight, 1080);
    EXPECT_TRUE(s.noAudio);  // a last line without line feed is read

    s = ReadConfig("[Player]\nno equals\nfullscreen=0\n Fullscreen=0\nUserWorkingDirectory=/games\n");
    EXPECT_TRUE(s.fullscreen);  // keys are exact: case and blanks matter
    EXPECT_STREQ(s.workingDirectory, "/home/tester/games");

    s = ReadConfig("WorkingDirectory=" + std::string(2000, 'x') + "\nResWidth=800\n");
    EXPECT_STREQ(s.workingDirectory, "");  // an over-long line is refused whole
    EXPECT_EQ(s.fullWidth, 800);
}

TEST(PlayerConfigFile, ReadsTheCurrentFolderThenTheWorkingDirectory) {
    TempFolder folder;
    ASSERT_TRUE(folder.MakeFolder("home"));
    ASSERT_TRUE(folder.MakeFolder("home/.Quelbrook"));
    ASSERT_TRUE(folder.MakeFolder("home/.Quelbrook/Player"));
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    ASSERT_TRUE(folder.MakeFolder("work"));
    ASSERT_TRUE(folder.Write("home/.Quelbrook/Player/Q3VClient.cfg",
                             "WindowResWidth=100\nWorkingDirectory=" + folder.Path("work") + "\n"));
    ASSERT_TRUE(folder.Write("work/Q3VClient.cfg", "WindowResHeight=200\n"));
    ASSERT_TRUE(folder.Write("cwd/Q3VClient.cfg", "WindowResWidth=300\n"));
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    setenv("HOME", folder.Path("home").c_str(), 1);

    // Without "./Q3VClient.cfg" the per-user file is read, then the working directory's over it.
    ASSERT_EQ(chdir(folder.Root().c_str()), 0);
    PlayerSettings settings;
    InitPlayerSettings(settings, 1000, 1000);
    ReadPlayerConfiguration(settings);
    EXPECT_EQ(settings.windowWidth, 100);
    EXPECT_EQ(settings.windowHeight, 200);

    // "./Q3VClient.cfg" replaces the per-user file; without a working directory nothing else is read.
    ASSERT_EQ(chdir(folder.Path("cwd").c_str()), 0);
    InitPlayerSettings(settings, 1000, 1000);
    ReadPlayerConfiguration(settings);
    EXPECT_EQ(settings.windowWidth, 300);
    EXPECT_EQ(settings.windowHeight, 500);
    ASSERT_EQ(chdir(saved), 0);
}

}  // namespace

}  // namespace PlayerSettingsTestFile
