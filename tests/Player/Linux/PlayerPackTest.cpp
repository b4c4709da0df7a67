// Tests of the player's pack choice in temporary folders: the pack finder, the root, the start-up, data and
// options packs, the configuration URI and the window title.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/PlayerSettings.h"

namespace PlayerPackTestFile {

namespace {

using namespace Nalvora::Player;
using TestFixtures::ReadBack;
using TestFixtures::TempFolder;

// Runs the choice from inside an empty current folder with HOME in the fixture, capturing the printout.
class PlayerPackTest : public ::testing::Test {
protected:
    // Each test gets a fresh m_folder; the old working directory is saved before chdir because
    // TearDown needs it to go back.
    void SetUp() override {
        ASSERT_TRUE(m_folder.MakeFolder("cwd"));
        ASSERT_TRUE(m_folder.MakeFolder("home"));
        ASSERT_TRUE(m_folder.MakeFolder("app"));
        ASSERT_NE(getcwd(m_saved, sizeof(m_saved)), nullptr);
        ASSERT_EQ(chdir(m_folder.Path("cwd").c_str()), 0);
        setenv("HOME", m_folder.Path("home").c_str(), 1);
    }
    // The working directory belongs to the whole process, so it is put back here, before m_folder
    // goes away with the fixture and before another test starts from it.
    void TearDown() override {
        FreePackChoice(m_choice);
        ASSERT_EQ(chdir(m_saved), 0);
    }

    // Settings are filled anew on each call, so a mode that ChoosePack wrote back earlier does not
    // carry over. m_choice is not reset: a test that chooses again calls FreePackChoice first.
    bool Choose(const char* packPath, int32_t mode = kPlayerModeApplication, const char* configURI = nullptr) {
        InitPlayerSettings(m_settings, 1920, 1080);
        m_settings.packPath = packPath;
        m_settings.mode = mode;
        m_settings.configURI = configURI;
        // Only the path matters: no test creates this file, but its folder app/ is where packs
        // beside the program are looked for.
        m_program = m_folder.Path("app/Q3VEngine");
        FILE* out = std::tmpfile();
        FILE* errors = std::tmpfile();
        const bool chosen = ChoosePack(m_program.c_str(), m_settings, m_choice, out, errors);
        m_printed = ReadBack(out);
        m_errors = ReadBack(errors);
        return chosen;
    }

    TempFolder m_folder;
    char m_saved[4096];
    std::string m_program;
    PlayerSettings m_settings;
    // Zeroed from the start, since FreePackChoice may run before any choice was made, in TearDown
    // or in the first pass of a loop.
    PackChoice m_choice = {};
    std::string m_printed;
    std::string m_errors;
};

TEST_F(PlayerPackTest, FinderSkipsTheStartupAndOptionsPacks) {
    // Only a.VXK and b.vxk qualify: the extension matches in either case, must come last
    // (c.vxk.bak fails) and needs a name before it (.vxk fails).
    const char* names[] = {"Q3VStartup.vxk", "Q3VOptions.vxk", "a.VXK", "b.vxk", "c.vxk.bak", ".vxk", "readme"};
    for (const char* name : names) ASSERT_TRUE(m_folder.Write(std::string("app/") + name, "x"));
    // The first candidate in directory order wins.
    std::string expected;
    // readdir gives entries in the file system's own order, not sorted, so the test reads the
    // folder itself to learn which of the two comes first. Files added or removed between this and
    // the finder's call could change that order.
    DIR* directory = opendir(m_folder.Path("app").c_str());
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "a.VXK" || name == "b.vxk") {
            expected = name;
            break;
        }
    }
    closedir(directory);
    // The finder returns the bare file name, without its folder, in memory that the caller
    // releases with free.
    char* found = FindFirstPackFile(m_folder.Path("app").c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), expected);
    std::free(found);
    // An empty folder and one that does not exist both give null.
    EXPECT_EQ(FindFirstPackFile(m_folder.Path("cwd").c_str()), nullptr);
    EXPECT_EQ(FindFirstPackFile(m_folder.Path("missing").c_str()), nullptr);

    // Without an argument the pack found beside the program runs, with the start-up pack.
    ASSERT_TRUE(Choose(nullptr));
    EXPECT_EQ(std::string(m_choice.foundPackName), expected);
    EXPECT_EQ(m_settings.mode, kPlayerModeApplication);
    EXPECT_EQ(std::string(m_choice.root), m_folder.Path("app/"));
    EXPECT_EQ(std::string(m_choice.startupPackURI), "file://" + m_folder.Path("app/Q3VStartup.vxk"));
    EXPECT_EQ(std::string(m_choice.dataPackURI), "file://" + m_folder.Path("app/" + expected));
}

TEST_F(PlayerPackTest, ConfigurationBesideThePackOrFromTheCommandLine) {
    ASSERT_TRUE(m_folder.MakeFolder("games"));
    ASSERT_TRUE(m_folder.Write("games/game.vxk", "pack"));
    ASSERT_TRUE(m_folder.Write("games/game.xml", "<Env/>"));
    const std::string pack = m_folder.Path("games/game.vxk");
    ASSERT_TRUE(Choose(pack.c_str()));
    EXPECT_EQ(std::string(m_choice.root), m_folder.Path("games/"));
    // Neither games/ nor app/ holds a Q3VStartup.vxk in this test, and the URI is then an empty
    // string, not null.
    EXPECT_EQ(std::string(m_choice.startupPackURI), "");
    EXPECT_EQ(std::string(m_choice.dataPackURI), "file://" + pack);
    // The configuration takes the pack's path with its extension swapped: games/game.vxk gives
    // games/game.xml.
    EXPECT_EQ(std::string(m_choice.configURI), "file://" + m_folder.Path("games/game.xml"));
    EXPECT_STREQ(m_choice.windowTitle, "game");
    EXPECT_EQ(m_printed, "root : " + m_folder.Path("games/") + "\nLoading Pack : \nData Pack : file://" + pack + "\n");

    FreePackChoice(m_choice);
    ASSERT_TRUE(Choose(pack.c_str(), kPlayerModeApplication, "none"));
    EXPECT_EQ(std::string(m_choice.configURI), "none");
}

TEST_F(PlayerPackTest, BareNameInTheProgramFolderAndURLs) {
    ASSERT_TRUE(m_folder.Write("app/Demo-1.0.vxk", "pack"));
    // The current folder is empty, so the bare name can only be found in app/.
    ASSERT_TRUE(Choose("Demo-1.0.vxk"));
    EXPECT_EQ(std::string(m_choice.root), m_folder.Path("app/"));
    EXPECT_EQ(std::string(m_choice.dataPackURI), "file://" + m_folder.Path("app/Demo-1.0.vxk"));
    // Only the last extension is cut: Demo-1.0.vxk gives Demo-1.0, its inner dot kept.
    EXPECT_STREQ(m_choice.windowTitle, "Demo-1.0");

    FreePackChoice(m_choice);
    ASSERT_TRUE(Choose("http://example.org/packs/Remote.vxk"));
    // A URL has no local folder, so the root falls back to the program's, the URI stays as given
    // and no configuration is set.
    EXPECT_EQ(std::string(m_choice.root), m_folder.Path("app/"));
    EXPECT_EQ(std::string(m_choice.dataPackURI), "http://example.org/packs/Remote.vxk");
    EXPECT_EQ(std::string(m_choice.configURI), "");
    EXPECT_STREQ(m_choice.windowTitle, "Remote");
}

// A pack named relative to the current folder becomes an absolute file URI, as does the configuration beside it.
TEST_F(PlayerPackTest, ARelativePackPathBecomesAnAbsoluteURI) {
    ASSERT_TRUE(m_folder.MakeFolder("cwd/games"));
    ASSERT_TRUE(m_folder.Write("cwd/games/game.vxk", "pack"));
    ASSERT_TRUE(m_folder.Write("cwd/games/game.xml", "<Env/>"));
    char current[4096];
    // The expected path is read back from the system, which resolves symbolic links, so it may
    // differ in spelling from m_folder.Path("cwd").
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    const std::string pack = std::string(current) + "/games/game.vxk";
    // Both spellings must give the same URI, so the leading ./ may not survive in it.
    for (const char* given : {"games/game.vxk", "./games/game.vxk"}) {
        SCOPED_TRACE(given);
        FreePackChoice(m_choice);
        ASSERT_TRUE(Choose(given));
        EXPECT_EQ(std::string(m_choice.dataPackURI), "file://" + pack);
        EXPECT_EQ(std::string(m_choice.configURI), "file://" + std::string(current) + "/games/game.xml");
        EXPECT_NE(m_printed.find("Data Pack : file://" + pack + "\n"), std::string::npos) << m_printed;
        EXPECT_STREQ(m_choice.windowTitle, "game");
    }
}

TEST_F(PlayerPackTest, PanelsRunTheOptionsPack) {
    ASSERT_TRUE(m_folder.Write("app/Q3VOptions.vxk", "options"));
    // --about without any pack runs the options panel.
    ASSERT_TRUE(Choose(nullptr, kPlayerModeAboutPanel));
    // The choice writes the mode back into the settings: with no application pack, the about panel
    // turns into the options panel, and the printed line tells of that switch.
    EXPECT_EQ(m_settings.mode, kPlayerModeOptionsPanel);
    EXPECT_EQ(m_printed.rfind("Option Panel mode\n", 0), 0u) << m_printed;
    EXPECT_EQ(std::string(m_choice.dataPackURI), "file://" + m_folder.Path("app/Q3VOptions.vxk"));
    EXPECT_STREQ(m_choice.windowTitle, "Q3VOptions");

    // -o with a pack beside the program: the options panel with that folder as root.
    FreePackChoice(m_choice);
    ASSERT_TRUE(m_folder.Write("app/game.vxk", "pack"));
    ASSERT_TRUE(Choose(nullptr, kPlayerModeOptionsPanel));
    EXPECT_EQ(m_settings.mode, kPlayerModeOptionsPanel);
    // The options panel was asked for here, so no switch is announced. game.vxk only sets the
    // root; the data pack is still Q3VOptions.vxk.
    EXPECT_EQ(m_printed.find("Option Panel mode"), std::string::npos);
    EXPECT_EQ(std::string(m_choice.root), m_folder.Path("app/"));
    EXPECT_EQ(std::string(m_choice.dataPackURI), "file://" + m_folder.Path("app/Q3VOptions.vxk"));

    // The per-user folder is searched last.
    FreePackChoice(m_choice);
    // With the copy in app/ gone, only the one under HOME can be found. game.vxk stays in app/,
    // which is why the about mode is kept this time.
    ASSERT_EQ(remove(m_folder.Path("app/Q3VOptions.vxk").c_str()), 0);
    ASSERT_TRUE(m_folder.MakeFolder("home/.Quelbrook"));
    ASSERT_TRUE(m_folder.MakeFolder("home/.Quelbrook/Player"));
    ASSERT_TRUE(m_folder.Write("home/.Quelbrook/Player/Q3VOptions.vxk", "options"));
    ASSERT_TRUE(Choose(nullptr, kPlayerModeAboutPanel));
    EXPECT_EQ(m_settings.mode, kPlayerModeAboutPanel);
    EXPECT_EQ(std::string(m_choice.dataPackURI), "file://" + m_folder.Path("home/.Quelbrook/Player/Q3VOptions.vxk"));
}

// What cannot run says why on the error stream; the choice's own lines stay on the output.
TEST_F(PlayerPackTest, NothingToRun) {
    EXPECT_FALSE(Choose(nullptr));
    // The mode has already been switched when the search for the options pack fails, so it stays
    // changed although Choose returns false.
    EXPECT_EQ(m_settings.mode, kPlayerModeOptionsPanel);
    EXPECT_EQ(m_printed, "Option Panel mode\n");
    EXPECT_EQ(m_errors, "No pack to run: no application pack and no Q3VOptions.vxk found\n");
    FreePackChoice(m_choice);
    EXPECT_FALSE(Choose(nullptr, kPlayerModeAboutPanel));
    EXPECT_EQ(m_errors, "No pack to run: no application pack and no Q3VOptions.vxk found\n");
    // 709 bytes in all: the slash, 700 letters, the four bytes of a terminal's clear-screen
    // sequence and the extension.
    const std::string overlong = "/" + std::string(700, 'p') + "\x1b[2J.vxk";
    FreePackChoice(m_choice);
    // A pack path longer than the buffers is refused, never cut into another path; its control bytes are spelled
    // out.
    EXPECT_FALSE(Choose(overlong.c_str()));
    // The refusal comes before any of the choice's own lines is printed.
    EXPECT_EQ(m_printed, "");
    // The escape byte becomes the four characters \x1b; the printable [2J after it stays as it is.
    EXPECT_EQ(m_errors, "Pack path too long: /" + std::string(700, 'p') + "\\x1b[2J.vxk\n");
}

}  // namespace

}  // namespace PlayerPackTestFile
