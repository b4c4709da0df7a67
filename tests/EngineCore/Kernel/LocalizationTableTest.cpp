// Tests of the localization table: base texts and language tables, language look-ups and the system
// language (in this process through System::SetLanguage, and from LANG in one child process per value),
// escapes, group removal and the merge of localization files.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Engine/LocalizationTable.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

extern char** environ;

using namespace Nalvora::EngineCore;

namespace {

using TestFixtures::Text;

void Add(LocalizationTable& table, uint32_t language, const char* group, const char* key, const char* text) {
    String keyText(key);
    String textText(text);
    table.AddText(language, String(group), keyText, textText);
}

std::string Get(const LocalizationTable& table, uint32_t language, const char* group, const char* key) {
    return Text(table.GetText(language, String(group), String(key)));
}

// Base texts describing the languages by code and display name, in order.
void Describe(LocalizationTable& table, const std::vector<std::pair<const char*, const char*>>& languages) {
    for (size_t i = 0; i < languages.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        Add(table, 0, "_Localization", ("Short_Language_Description_" + n).c_str(), languages[i].first);
        Add(table, 0, "_Localization", ("Long_Language_Description_" + n).c_str(), languages[i].second);
    }
}

// Restores the process's language when a test has set one.
struct LanguageGuard {
    ~LanguageGuard() { System::SetLanguage(kLanguageUnknown); }
};

}  // namespace

TEST(LocalizationTable, AnEmptyTableAnswersTheKeyAndAddsNothingToLanguages) {
    LocalizationTable table;
    const String group("G");
    const String key("K");
    EXPECT_EQ(table.GetLanguageCount(), 0u);
    EXPECT_EQ(table.GetSystemLanguageIndex(), 1u);
    EXPECT_EQ(&table.GetTextInSystemLanguage(group, key), &key);
    EXPECT_EQ(table.FindLanguageByCode(String("US")), 0u);
    Add(table, 1, "G", "K", "text");
    EXPECT_EQ(table.GetLanguageTableCount(), 0u);
    EXPECT_EQ(&table.GetText(1, group, key), &key);
}

TEST(LocalizationTable, BaseTextsCountLanguagesAndAppendLanguageTables) {
    LocalizationTable table;
    struct Step {
        const char* key;
        const char* text;
        uint32_t languages;
        uint32_t tables;
    };
    const Step steps[] = {
        {"a", "1", 0, 0}, {"b", "2", 1, 1}, {"c", "3", 1, 1},
        {"c", "", 1, 1},  // a replacement, by an empty text too, adds no entry
        {"d", "4", 2, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        Add(table, 0, "ignored", step.key, step.text);
        EXPECT_EQ(table.GetLanguageCount(), step.languages);
        EXPECT_EQ(table.GetLanguageTableCount(), step.tables);
    }
    // The group plays no part at index 0, and base additions rewrite no escapes.
    EXPECT_EQ(Get(table, 0, "other", "c"), "");
    Add(table, 0, "", "e\\n", "x\\ty");
    EXPECT_EQ(Get(table, 0, "", "e\\n"), "x\\ty");
}

TEST(LocalizationTable, LanguageTextsAreAddedOnceAndReplacedOnlyByNonEmptyTexts) {
    LocalizationTable table;
    Describe(table, {{"FR", "Francais"}, {"US", "English"}});
    Add(table, 1, "Menu", "Quit", "Quitter");
    Add(table, 1, "Menu", "Quit", "");
    Add(table, 1, "Menu", "Empty", "");
    Add(table, 2, "Menu", "Quit", "Quit");
    Add(table, 2, "Menu", "Quit", "Exit");
    Add(table, 3, "Menu", "Quit", "beyond the language count");

    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
    EXPECT_EQ(Get(table, 1, "Menu", "Empty"), "");
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Exit");
    EXPECT_EQ(Get(table, 3, "Menu", "Quit"), "Quit");  // the key: there is no third table
    EXPECT_EQ(Get(table, 1, "Other", "Quit"), "Quit");
    EXPECT_EQ(Get(table, 1, "Menu", "Missing"), "Missing");
    EXPECT_EQ(Get(table, 0, "Menu", "Short_Language_Description_2"), "US");
    // Keys are CRC-32 of the exact bytes: case matters.
    EXPECT_EQ(Get(table, 1, "menu", "Quit"), "Quit");

    // Removing a group empties it in every language; other groups stay.
    Add(table, 2, "Keep", "k", "kept");
    table.RemoveGroup(String("Menu"));
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quit");
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Quit");
    EXPECT_EQ(Get(table, 2, "Keep", "k"), "kept");

    // Without language tables any index answers the key, and additions have no effect until base texts
    // bring tables back.
    table.ClearLanguages();
    EXPECT_EQ(table.GetLanguageTableCount(), 0u);
    EXPECT_EQ(table.GetLanguageCount(), 2u);
    EXPECT_EQ(Get(table, 2, "Keep", "k"), "k");
    Add(table, 1, "Menu", "Quit", "Quitter");
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quit");
    Add(table, 0, "", "x", "1");  // a new base entry appends one table
    EXPECT_EQ(table.GetLanguageTableCount(), 1u);
    Add(table, 2, "Menu", "Quit", "needs table 2");
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Quit");
    Add(table, 1, "Menu", "Quit", "Quitter");
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
}

TEST(LocalizationTable, EscapesAreRewrittenInPlaceAndStoredUnderBothKeys) {
    LocalizationTable table;
    Describe(table, {{"US", "English"}});
    String key("Line\\nBreak");
    String text("A\\tB");
    table.AddText(1, String("G"), key, text);
    EXPECT_EQ(Text(key), "Line\nBreak");
    EXPECT_EQ(Text(text), "A\tB");
    EXPECT_EQ(Get(table, 1, "G", "Line\\nBreak"), "A\\tB");
    EXPECT_EQ(Get(table, 1, "G", "Line\nBreak"), "A\tB");

    // A backslash before another letter, or doubled, is not special: a Windows path stays as it is.
    String path("C:\\dir\\\\x");
    String value("D:\\data");
    table.AddText(1, String("G"), path, value);
    EXPECT_EQ(Text(path), "C:\\dir\\\\x");
    EXPECT_EQ(Get(table, 1, "G", "C:\\dir\\\\x"), "D:\\data");
    // A doubled backslash is not an escape of its own: in a, backslash, backslash, n, b the second backslash
    // and the n become a line feed.
    String tricky("a\\\\nb");
    String empty;
    table.AddText(1, String("G"), tricky, empty);
    EXPECT_EQ(Text(tricky), "a\\\nb");
}

TEST(LocalizationTable, LanguagesAreFoundByDescription) {
    LocalizationTable table;
    Describe(table, {{"FR", "Francais"}, {"US", "English"}});
    EXPECT_EQ(table.FindLanguageByCode(String("US")), 2u);
    EXPECT_EQ(table.FindLanguageByCode(String("FR")), 1u);
    EXPECT_EQ(table.FindLanguageByCode(String("us")), 1u);  // no match: 1, since tables exist
    EXPECT_EQ(table.FindLanguageByCode(String("USA")), 1u);
    EXPECT_EQ(table.FindLanguageByName(String("English")), 2u);
    EXPECT_EQ(table.FindLanguageByName(String("US")), 1u);

    // A missing description compares as its own key text.
    LocalizationTable partial;
    Add(partial, 0, "_Localization", "Short_Language_Description_1", "FR");
    Add(partial, 0, "_Localization", "Long_Language_Description_1", "Francais");
    Add(partial, 0, "_Localization", "Long_Language_Description_2", "English");
    Add(partial, 0, "_Localization", "Other", "x");
    EXPECT_EQ(partial.FindLanguageByCode(String("Short_Language_Description_2")), 2u);
}

TEST(LocalizationTable, SystemLanguageMapsToADescribedCode) {
    LanguageGuard guard;
    LocalizationTable table;
    Describe(table, {{"FR", "Francais"}, {"US", "English"}});
    struct Case {
        Language language;
        uint32_t index;
    };
    const Case cases[] = {
        {kLanguageEnglish, 2},        {kLanguageFrench, 1},         {kLanguageGerman, 1},
        {kLanguageBritishEnglish, 1}, {kLanguageTraditionalChinese, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        System::SetLanguage(c.language);
        EXPECT_EQ(table.GetSystemLanguageIndex(), c.index);
    }
    // Codes of every value: a table describing "CHI" and "Unknown".
    LocalizationTable chinese;
    Describe(chinese, {{"Unknown", "Other"}, {"CHI", "Chinese"}, {"BAH", "x"}});
    const Case chineseCases[] = {
        {kLanguageSimplifiedChinese, 2}, {kLanguageTraditionalChinese, 2}, {kLanguageBrazilianPortuguese, 1},
        {static_cast<Language>(3), 3},   {static_cast<Language>(200), 1},
    };
    for (const Case& c : chineseCases) {
        SCOPED_TRACE(c.language);
        System::SetLanguage(c.language);
        EXPECT_EQ(chinese.GetSystemLanguageIndex(), c.index);
    }
    // With at most one described language the system is not asked.
    LocalizationTable single;
    Describe(single, {{"FR", "Francais"}});
    System::SetLanguage(kLanguageEnglish);
    EXPECT_EQ(single.GetSystemLanguageIndex(), 1u);
}

TEST(LocalizationTable, SystemLanguageComesFromLangOncePerProcess) {
    char executable[4096];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    ASSERT_GT(length, 0);
    executable[length] = '\0';
    const std::string probe = std::string(executable, std::strrchr(executable, '/') + 1) + "LocalizationLanguageProbe";
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "missing helper program " << probe;

    struct Case {
        const char* lang;  // null: LANG unset
        const char* output;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", "1 Bonjour\n"}, {"en_US.UTF-8", "2 Hello\n"}, {"EN_us", "2 Hello\n"},
        {"en_GB.UTF-8", "3 Hi\n"},      {"pt_BR.UTF-8", "3 Hi\n"},    {"de_DE.UTF-8", "1 Bonjour\n"},
        {"C", "3 Hi\n"},                {nullptr, "3 Hi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang != nullptr ? c.lang : "(unset)");
        // This process's environment without LANG, plus the case's value.
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "LANG=", 5) != 0) variables.push_back(*entry);
        }
        if (c.lang != nullptr) variables.push_back(std::string("LANG=") + c.lang);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(&variable[0]);
        envp.push_back(nullptr);

        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::string program = probe;
        char* argv[] = {&program[0], nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, probe.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string output;
        char chunk[256];
        ssize_t got;
        while ((got = read(pipeEnds[0], chunk, sizeof(chunk))) > 0) output.append(chunk, static_cast<size_t>(got));
        close(pipeEnds[0]);
        ASSERT_EQ(spawned, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(output, c.output);
    }
}

// --- Localization files ---

namespace {

const char kLocalizationFile[] =
    "<Localization>\n"
    "  <S Ref=\"Short_Language_Description_1\">FR</S>\n"
    "  <S Ref=\"Long_Language_Description_1\">Francais</S>\n"
    "  <S Ref=\"Short_Language_Description_2\">US</S>\n"
    "  <S Ref=\"Long_Language_Description_2\">English</S>\n"
    "  <S Ref=\"Empty\"></S>\n"
    "  <L>\n"
    "    <C Cat=\"Menu\">\n"
    "      <S Ref=\"Quit\">Quitter</S>\n"
    "      <S Ref=\"Same\"/>\n"
    "      <S Ref=\"Two\\nLines\">Un\\tDeux</S>\n"
    "      <s Ref=\"lower\">skipped</s>\n"
    "      <SS Ref=\"long\">skipped</SS>\n"
    "    </C>\n"
    "    <S Ref=\"Direct\">skipped</S>\n"
    "  </L>\n"
    "  <L>\n"
    "    <C Cat=\"Menu\"><S Ref=\"Quit\">Quit</S></C>\n"
    "    <C><S Ref=\"NoCat\">in the unnamed group</S></C>\n"
    "  </L>\n"
    "  <!-- comments are skipped -->\n"
    "  <X Ref=\"Other\">skipped</X>\n"
    "</Localization>\n";

}  // namespace

TEST(LocalizationTable, LoadMergesAFileIntoTheTables) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.Write("texts.xml", kLocalizationFile));
    LocalizationTable table;
    Add(table, 0, "", "Empty", "before");  // merged, not cleared: replaced by the empty text
    table.Load(String(folder.Path("texts.xml").c_str()));
    EXPECT_EQ(Text(table.GetSourcePath()), folder.Path("texts.xml"));

    EXPECT_EQ(table.GetLanguageCount(), 2u);
    EXPECT_EQ(table.GetLanguageTableCount(), 2u);
    EXPECT_EQ(table.FindLanguageByCode(String("US")), 2u);
    EXPECT_EQ(Get(table, 0, "", "Empty"), "");
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Quit");
    EXPECT_EQ(Get(table, 1, "Menu", "Same"), "Same");  // an empty value stands for the key
    EXPECT_EQ(Get(table, 1, "Menu", "Two\\nLines"), "Un\\tDeux");
    EXPECT_EQ(Get(table, 1, "Menu", "Two\nLines"), "Un\tDeux");
    EXPECT_EQ(Get(table, 2, "", "NoCat"), "in the unnamed group");
    for (const char* key : {"lower", "long", "Direct", "Other"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Get(table, 1, "Menu", key), key);
        EXPECT_EQ(Get(table, 1, "", key), key);
        EXPECT_EQ(Get(table, 0, "", key), key);
    }

    // Loading again merges the same texts; a path that cannot be read changes nothing but the source path,
    // and an empty path empties it.
    table.Load(String(folder.Path("texts.xml").c_str()));
    EXPECT_EQ(table.GetLanguageTableCount(), 2u);
    table.Load(String(folder.Path("missing.xml").c_str()));
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
    table.Load(String());
    EXPECT_TRUE(table.GetSourcePath().IsEmpty());
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
}

TEST(LocalizationTable, LanguageElementsMakeTablesWithoutDescriptions) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.Write("two.xml",
                             "<T><L><C Cat=\"G\"><S Ref=\"k\">one</S></C></L>"
                             "<L><C Cat=\"G\"><S Ref=\"k\">two</S></C></L></T>"));
    ASSERT_TRUE(folder.Write("broken.xml", "<T><L><C Cat=\"G\"><S Ref=\"k\">three</S></C></L>"));
    LocalizationTable table;
    table.Load(String(folder.Path("two.xml").c_str()));
    EXPECT_EQ(table.GetLanguageCount(), 0u);
    EXPECT_EQ(table.GetLanguageTableCount(), 2u);
    EXPECT_EQ(Get(table, 1, "G", "k"), "one");
    EXPECT_EQ(Get(table, 2, "G", "k"), "two");
    // The index is above the language count: no effect.
    Add(table, 1, "G", "k", "changed");
    EXPECT_EQ(Get(table, 1, "G", "k"), "one");
    // A file that does not parse merges nothing.
    table.Load(String(folder.Path("broken.xml").c_str()));
    EXPECT_EQ(Get(table, 1, "G", "k"), "one");
}

TEST(LocalizationTable, KeysAreTheCRCOfTheExactText) {
    // Two key texts with one CRC-32 address one entry: the table keeps no key text to tell them apart.
    LocalizationTable table;
    Add(table, 0, "", "plumless", "first");
    ASSERT_EQ(CRC32::ComputeText("plumless"), CRC32::ComputeText("buckeroo"));
    EXPECT_EQ(Get(table, 0, "", "buckeroo"), "first");
}
