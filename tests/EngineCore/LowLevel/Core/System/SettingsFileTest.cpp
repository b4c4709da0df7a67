// Key=value settings files: line parsing, table order, changes, the byte-exact write-back, the host's
// home path and files that cannot be read.
#include "EngineCore/LowLevel/Core/System/SettingsFile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/TestCoreHost.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::TempFolder;
using TestFixtures::Text;

namespace {

typedef std::vector<std::pair<std::string, std::string>> Entries;

Entries EntriesOf(const SettingsFile& file) {
    Entries entries;
    for (uint32_t i = 0; i < file.GetEntryCount(); ++i) {
        entries.emplace_back(Text(file.GetKeyAt(i)), Text(file.GetValueAt(i)));
    }
    return entries;
}

using TestFixtures::S;

// Sections, an empty line, a comment, a duplicate key, blanks, tabs and no final line feed.
const char kSample[] =
    "[Main]\n"
    "name = Demo\n"
    "\n"
    "# comment without an equals sign\n"
    "[Video]\n"
    "width=800\n"
    "\tfullscreen\t=\t0 \n"
    "name=Other\n"
    "height=600";

}  // namespace

TEST(SettingsFile, LinesBecomeSortedEntries) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    struct Case {
        const char* file;
        Entries entries;
    };
    const Case cases[] = {
        {"a=b=c\n", {{"a", "b=c"}}},
        {" \tkey \t=  value\t \n", {{"key", "value"}}},
        {"cr=value\r\n", {{"cr", "value\r"}}},  // carriage returns are ordinary bytes
        {"empty=\n=novalue\n", {{"", "novalue"}, {"empty", ""}}},
        {"x=1\nx=2\n", {{"x", "1"}}},
        {"x=1\ny=2", {{"x", "1"}, {"y", "2"}}},  // the last line needs no line feed
        {"[a=b]\nno equals\n\n\n", {}},
        {"", {}},
        {"long_key=1\nk=2\nmid=3\nab=4\naa=5\n",
         {{"k", "2"}, {"aa", "5"}, {"ab", "4"}, {"mid", "3"}, {"long_key", "1"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(temp.Write("case.cfg", c.file));
        SettingsFile file;
        ASSERT_TRUE(file.Open(S(temp.Path("case.cfg")))) << c.file;
        EXPECT_EQ(EntriesOf(file), c.entries) << c.file;
    }
}

TEST(SettingsFile, SavesBackWithNothingLost) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.Write("game.cfg", kSample));
    SettingsFile file;
    ASSERT_TRUE(file.Open(S(temp.Path("game.cfg"))));
    EXPECT_EQ(EntriesOf(file), (Entries{{"name", "Demo"}, {"width", "800"}, {"height", "600"}, {"fullscreen", "0"}}));

    // Unchanged: byte for byte the file that was read.
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(temp.Read("game.cfg"), kSample);

    // Changed values take the place of the old ones; everything around them stays.
    EXPECT_TRUE(file.SetValue(String("name"), String("Second Demo")));
    file.SetIntValue(String("fullscreen"), -1);
    EXPECT_TRUE(file.SetValue(String("height"), String("720")));
    EXPECT_FALSE(file.SetValue(String("depth"), String("32")));  // never adds a key
    file.SetIntValue(String("depth"), 32);
    EXPECT_TRUE(file.Save());
    const char kChanged[] =
        "[Main]\n"
        "name = Second Demo\n"
        "\n"
        "# comment without an equals sign\n"
        "[Video]\n"
        "width=800\n"
        "\tfullscreen\t=\t-1 \n"
        "name=Other\n"
        "height=720";
    EXPECT_EQ(temp.Read("game.cfg"), kChanged);

    SettingsFile again;
    ASSERT_TRUE(again.Open(S(temp.Path("game.cfg"))));
    EXPECT_EQ(EntriesOf(again),
              (Entries{{"name", "Second Demo"}, {"width", "800"}, {"height", "720"}, {"fullscreen", "-1"}}));
}

TEST(SettingsFile, ValuesAndNumbers) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.Write("n.cfg", "a= 42x\nb=-7\nc=none\nd=99999999999\ne=-99999999999\nCase=1\n"));
    SettingsFile file;
    ASSERT_TRUE(file.Open(S(temp.Path("n.cfg"))));
    int32_t number = 5;
    const std::pair<const char*, int32_t> cases[] = {
        {"a", 42}, {"b", -7}, {"c", 0}, {"d", INT32_MAX}, {"e", INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(file.GetIntValue(String(c.first), number)) << c.first;
        EXPECT_EQ(number, c.second) << c.first;
    }
    number = 5;
    EXPECT_FALSE(file.GetIntValue(String("missing"), number));
    EXPECT_EQ(number, 5);
    String value("kept");
    EXPECT_FALSE(file.GetValue(String("case"), value));  // keys are case-sensitive
    EXPECT_EQ(Text(value), "kept");
    EXPECT_TRUE(file.GetValue(String("Case"), value));
    EXPECT_EQ(Text(value), "1");
}

TEST(SettingsFile, NameFoundOnlyUnderTheHomePathOpensAndSavesThere) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.MakeFolder("data"));
    ASSERT_TRUE(temp.Write("data/q3v-home-only.cfg", "volume=3\n"));
    {
        // Stand-alone, with no host: only the path as it stands.
        SettingsFile alone;
        EXPECT_FALSE(alone.Open(String("q3v-home-only.cfg")));
        EXPECT_EQ(Text(alone.GetPath()), "q3v-home-only.cfg");
    }
    TestFixtures::TestCoreHost host;
    host.SetHomePath(temp.Path("data"));

    SettingsFile file;
    ASSERT_TRUE(file.Open(String("q3v-home-only.cfg")));
    EXPECT_EQ(Text(file.GetPath()), temp.Path("data/q3v-home-only.cfg"));
    file.SetIntValue(String("volume"), 8);
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(temp.Read("data/q3v-home-only.cfg"), "volume=8\n");
    EXPECT_FALSE(FileUtils::FileExists(String("q3v-home-only.cfg")));

    SettingsFile missing;
    EXPECT_FALSE(missing.Open(String("q3v-nowhere.cfg")));
    EXPECT_EQ(Text(missing.GetPath()), temp.Path("data/q3v-nowhere.cfg"));
    EXPECT_FALSE(missing.Save());
    EXPECT_FALSE(FileUtils::FileExists(missing.GetPath()));
}

TEST(SettingsFile, UnreadableFileIsNotWipedByASave) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.Write("good.cfg", "a=1\n"));
    SettingsFile file;
    ASSERT_TRUE(file.Open(S(temp.Path("good.cfg"))));
    EXPECT_TRUE(file.IsLoaded());

    // A folder exists under the name but reads as nothing: refused, and the previous table is gone.
    ASSERT_TRUE(temp.MakeFolder("folder.cfg"));
    EXPECT_FALSE(file.Open(S(temp.Path("folder.cfg"))));
    EXPECT_FALSE(file.IsLoaded());
    EXPECT_EQ(file.GetEntryCount(), 0u);
    EXPECT_FALSE(file.Save());
    EXPECT_TRUE(FileUtils::DirectoryExists(S(temp.Path("folder.cfg"))));

    // Close keeps the path but nothing else; a closed file does not save.
    ASSERT_TRUE(file.Open(S(temp.Path("good.cfg"))));
    file.Close();
    EXPECT_EQ(Text(file.GetPath()), temp.Path("good.cfg"));
    EXPECT_EQ(file.GetEntryCount(), 0u);
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(temp.Read("good.cfg"), "a=1\n");

    // An empty file is readable: it loads with no entries and saves as empty.
    ASSERT_TRUE(temp.Write("empty.cfg", ""));
    ASSERT_TRUE(file.Open(S(temp.Path("empty.cfg"))));
    EXPECT_EQ(file.GetEntryCount(), 0u);
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(temp.Read("empty.cfg"), "");
}
