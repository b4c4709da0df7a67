// Tests of the client's configuration file: parsing rules, lookups, rewrites, a save that fails, saves that keep the
// file as the user keeps it and saves at the same time, the table limit, the per-user folders and string keys.
#include "ClientCore/Engine/ClientConfigFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/Base/OwnerProcess.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Support/EventWait.h"

namespace {

using Nalvora::ClientCore::ClientConfigFile;
using Nalvora::EngineCore::String;
using TestFixtures::TempFolder;
using TestFixtures::Text;

// The tests write a settings file as exact bytes, load it into a ClientConfigFile, and compare its
// table, its lookups or the bytes that Save leaves on disk. Entries copies the table into pairs,
// so order and duplicates count in a comparison. Tests that need the file's contents pass true as
// the constructor's first argument; those that only write pass false. The save tests add a
// file-size limit, links, folder modes and competing processes. Some tests change state of the
// whole process, such as HOME, the notice callback or the Kernel's home path, and reset it before
// they end.
std::vector<std::pair<std::string, std::string>> Entries(const ClientConfigFile& file) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (uint32_t i = 0; i < file.GetCount(); ++i) {
        entries.emplace_back(Text(file.GetEntryAt(i).key), Text(file.GetEntryAt(i).value));
    }
    return entries;
}

typedef std::vector<std::pair<std::string, std::string>> EntryList;

// The bytes are the whole file, so carriage returns and a missing last line feed are spelled out
// in each row.
struct ParseCase {
    const char* name;
    const char* bytes;
    EntryList expected;
};

TEST(ClientConfigFile, ParsesLinesByTheFileRules) {
    const ParseCase cases[] = {
        {"trimmed around key, '=' and value, CR removed", "  Key \t=  some value \r\n", {{"Key", "some value"}}},
        {"value keeps its own '='", "url=http://h/?a=b\n", {{"url", "http://h/?a=b"}}},
        {"section and lines without '=' skipped", "[Section]\nno equals here\nA=1\n", {{"A", "1"}}},
        {"'[' line holding '=' skipped", "[x=1\nB=2\n", {{"B", "2"}}},
        {"'[' line after a blank line is read as an entry", "A=1\n\n[x=1\n", {{"A", "1"}, {"[x", "1"}}},
        {"'[' line after two blank lines is skipped", "A=1\n\n\n[x=1\n", {{"A", "1"}}},
        {"blank lines keep the next key", "A=1\n\n\nB=2\n\nC=3\n", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"last line without line feed is read", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
        {"empty key", "=value\n", {{"", "value"}}},
        {"duplicates all stored", "K=1\nK=2\n", {{"K", "1"}, {"K", "2"}}},
        {"CR-only line is blank", "A=1\n\r\nB=2\n", {{"A", "1"}, {"B", "2"}}},
    };
    for (const ParseCase& c : cases) {
        TempFolder folder;
        ASSERT_TRUE(folder.Write("c.cfg", c.bytes));
        ClientConfigFile file(true, String(folder.Path("c.cfg").c_str()));
        EXPECT_EQ(Entries(file), c.expected) << c.name;
    }
}

TEST(ClientConfigFile, GetIntReadsOnlyWholeNumbers) {
    TempFolder folder;
    // The limits lie on both sides of the int32_t range: 2147483647 is read and 2147483648, one
    // more, is refused. The key first stands twice, and the lookup takes the earlier line.
    ASSERT_TRUE(folder.Write("c.cfg", "digits=42abc\nletters=abc\nempty=\nnegative= -17\nplus=+5\nfirst=1\nfirst=2\n"
                                      "high=2147483647\nlow=-2147483648\npast=2147483648\nfar=99999999999\n"
                                      "sign=-\ninner=1 2\nhex=0x10\n"));
    ClientConfigFile file(true, String(folder.Path("c.cfg").c_str()));
    const struct {
        const char* key;
        bool read;
        int32_t value;
    } cases[] = {
        {"negative", true, -17}, {"plus", true, 5},     {"first", true, 1},     {"high", true, INT32_MAX},
        {"low", true, INT32_MIN}, {"digits", false, 99}, {"letters", false, 99}, {"empty", false, 99},
        {"past", false, 99},     {"far", false, 99},    {"sign", false, 99},    {"inner", false, 99},
        {"hex", false, 99},      {"absent", false, 99}, {"Digits", false, 99},
    };
    for (const auto& c : cases) {
        // 99 is a marker that no successful row expects: a refused read must answer false and also
        // leave the caller's variable alone.
        int32_t value = 99;
        EXPECT_EQ(file.GetInt(String(c.key), value), c.read) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    // GetString keeps the same rule: a key that is absent leaves the output text as it was.
    String text("unchanged");
    EXPECT_FALSE(file.GetString(String("absent"), text));
    EXPECT_EQ(Text(text), "unchanged");
}

TEST(ClientConfigFile, RewriteKeepsEntriesInOrderAndTheUnterminatedLastLine) {
    TempFolder folder;
    ASSERT_TRUE(folder.Write("c.cfg", "[Head]\nA = 1\nK=old\nK=second\nLast=kept"));
    {
        ClientConfigFile file(true, String(folder.Path("c.cfg").c_str()));
        // K stands twice in the file; setting it changes the first entry, the one a lookup finds,
        // and leaves K=second in place.
        EXPECT_TRUE(file.SetString(String("K"), String("new")));
        EXPECT_TRUE(file.SetInt(String("N"), -5));
        EXPECT_TRUE(file.Save());
    }
    // Save writes the table and not the old text, so the section line and the spaces around '='
    // are gone, Last gains a line feed, and the new key N comes at the end.
    EXPECT_EQ(folder.Read("c.cfg"), "A=1\nK=new\nK=second\nLast=kept\nN=-5\n");
    ClientConfigFile reread(true, String(folder.Path("c.cfg").c_str()));
    EXPECT_EQ(Entries(reread), (EntryList{{"A", "1"}, {"K", "new"}, {"K", "second"}, {"Last", "kept"}, {"N", "-5"}}));
}

TEST(ClientConfigFile, SaveCreatesFoldersAndKeepsLongValuesWhole) {
    TempFolder folder;
    const std::string path = folder.Path("a/b/Q3VClient.cfg");
    const std::string longValue(5000, 'v');
    {
        ClientConfigFile file(true, String(path.c_str()));
        // A file that does not exist yet loads as an empty table; its folders a and b are made by
        // Save.
        EXPECT_EQ(file.GetCount(), 0u);
        file.SetString(String("Long"), String(longValue.c_str()));
        EXPECT_TRUE(file.Save());
    }
    // Comparing all 5,000 characters catches a save that cuts a long value short.
    EXPECT_EQ(folder.Read("a/b/Q3VClient.cfg"), "Long=" + longValue + "\n");
}

// A save that fails part way (here a file-size limit, as a full disk fails it) leaves the file as it was and no
// partial file beside it, and says why, once a run.
TEST(ClientConfigFile, ASaveThatFailsPartWayKeepsTheFileAndSaysWhyOnce) {
    TempFolder folder;
    ASSERT_TRUE(folder.Write("Q3VClient.cfg", "A=1\n"));
    const String path(folder.Path("Q3VClient.cfg").c_str());
    // Static, because the callback below is a lambda without captures, passed as a plain function,
    // and so cannot reach a local variable.
    static std::vector<std::string> notices;
    notices.clear();
    Nalvora::EngineCore::SetLogNoticeCallback([](int, const char* text) { notices.push_back(text); });
    bool results[2];
    {
        // The new content is 5,010 bytes (A=1 and Long= with its 5,000 letters), so the write can
        // start but cannot finish within 4,096. The scope lifts the limit before the results are
        // checked.
        const TestFixtures::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        // Each save uses a new object, so the single notice expected below cannot depend on state
        // held in one object.
        for (bool& result : results) {
            ClientConfigFile file(true, path);
            file.SetString(String("Long"), String(std::string(5000, 'v').c_str()));
            result = file.Save();
        }
    }
    Nalvora::EngineCore::SetLogNoticeCallback(nullptr);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(folder.Read("Q3VClient.cfg"), "A=1\n");
    // Listing the whole folder also catches a temporary file of any name.
    EXPECT_EQ(folder.List(""), std::vector<std::string>{"Q3VClient.cfg"});
    EXPECT_EQ(notices, std::vector<std::string>{"Cannot write the settings file " + folder.Path("Q3VClient.cfg") +
                                                " (File too large): the settings are not kept"});
}

// The file stays as the user keeps it: a link into a dotfiles folder stays a link and the file it leads to gets the
// settings; a file of mode 0600 keeps it; a file that may be written in a folder that takes no new file (0555) is
// written in place (the save then runs in a child process that the folder's mode binds, as it binds its owner).
TEST(ClientConfigFile, SaveKeepsTheFileAsTheUserKeepsIt) {
    const struct {
        const char* name;
        bool isLinked;    // home/Q3VClient.cfg -> ../dotfiles/Q3VClient.cfg
        mode_t mode;      // of the file with the settings
        mode_t homeMode;  // of the folder home
    } cases[] = {
        {"through a link", true, 0644, 0755},
        {"a file of mode 0600", false, 0600, 0755},
        {"in a folder that takes no new file", false, 0644, 0555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_TRUE(folder.MakeFolder("home"));
        ASSERT_TRUE(folder.MakeFolder("dotfiles"));
        // This is the path of the real file; in the linked case home/Q3VClient.cfg is only the
        // link to it.
        const std::string kept = c.isLinked ? "dotfiles/Q3VClient.cfg" : "home/Q3VClient.cfg";
        ASSERT_TRUE(folder.Write(kept, "A=1\nB=2\n"));
        ASSERT_EQ(chmod(folder.Path(kept).c_str(), c.mode), 0);
        if (c.isLinked) {
            ASSERT_TRUE(folder.Link("../dotfiles/Q3VClient.cfg", "home/Q3VClient.cfg"));
        }
        // The folder's mode is set last, because the file or the link first has to be created in
        // it.
        ASSERT_EQ(chmod(folder.Path("home").c_str(), c.homeMode), 0);
        const String path(folder.Path("home/Q3VClient.cfg").c_str());
        // The result is 0 or 1 so that it can serve as a process's exit code: the same lambda runs
        // here or in the child.
        const auto save = [&] {
            ClientConfigFile file(true, path);
            file.SetInt(String("B"), 3);
            return file.Save() ? 0 : 1;
        };
        const int answer = c.homeMode == 0555 ? TestFixtures::RunAsOwner(save) : save();
        // Made writable again before any check or continue can leave this round, so that the
        // temporary folder can be cleared.
        chmod(folder.Path("home").c_str(), 0755);
        if (answer == TestFixtures::kOwnerProcessUnavailable) {
            std::printf("[ NOTE     ] no user namespace for root here, where a folder's mode binds: left out\n");
            continue;
        }
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(folder.Read(kept), "A=1\nB=3\n");
        struct stat info;
        // lstat describes the link itself, so a save that replaced the link with a plain file is
        // noticed; the stat below follows it to the settings.
        ASSERT_EQ(lstat(folder.Path("home/Q3VClient.cfg").c_str(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), c.isLinked);
        ASSERT_EQ(stat(folder.Path(kept).c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permission bits, which is all that the
        // chmod above set.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(folder.List("home"), std::vector<std::string>{"Q3VClient.cfg"});
        EXPECT_EQ(folder.List("dotfiles"), c.isLinked ? std::vector<std::string>{"Q3VClient.cfg"}
                                                      : std::vector<std::string>{});
    }
}

// Two players saving their settings at once, 200 times each, while a third process reads the file: every read finds
// one saver's file whole, every save answers true (its bytes landed whole, even when the other's replaced them), and
// no temporary file is left.
TEST(ClientConfigFile, TwoPlayersSavingAtOnceEachLeaveTheirFileWhole) {
    TempFolder folder;
    const String path(folder.Path("Q3VClient.cfg").c_str());
    // Each saver's settings: 16 keys, whose values of 1,000 letters of its own make a file of about 16 KB.
    std::string contents[2];
    for (int saver = 0; saver < 2; ++saver) {
        for (int key = 0; key < 16; ++key) {
            contents[saver] += "Key" + std::to_string(key) + "=" + std::string(1000, char('a' + saver)) + "\n";
        }
    }
    // The file starts as saver a's content, so a read before the first save already finds one of
    // the two allowed texts.
    ASSERT_TRUE(folder.Write("Q3VClient.cfg", contents[0]));
    pid_t savers[2];
    for (int saver = 0; saver < 2; ++saver) {
        savers[saver] = fork();
        ASSERT_GE(savers[saver], 0);
        if (savers[saver] == 0) {
            bool isEverySaveWritten = true;
            for (int round = 0; round < 200; ++round) {
                ClientConfigFile file(false, path);
                // All 16 keys are set again in the order used for contents, because the reader
                // accepts only those exact bytes.
                for (int key = 0; key < 16; ++key) {
                    file.SetString(String(("Key" + std::to_string(key)).c_str()),
                                   String(std::string(1000, char('a' + saver)).c_str()));
                }
                // Save stands to the left of && so that it still runs after an earlier round has
                // failed.
                isEverySaveWritten = file.Save() && isEverySaveWritten;
            }
            // _exit ends the child at once: it must not return into gtest, run the destructor that
            // clears the shared folder, or flush output buffers copied from the parent.
            _exit(isEverySaveWritten ? 0 : 1);
        }
    }
    // -1 marks a saver that has not been waited for yet.
    int statuses[2] = {-1, -1};
    int running = 2;
    uint32_t reads = 0;
    uint32_t brokenReads = 0;
    std::string firstBroken;
    // Read until both savers have ended (a hang bound only).
    const bool ended = TestFixtures::WaitUntil(
        [&] {
            for (int saver = 0; saver < 2; ++saver) {
                int status = 0;
                // With WNOHANG, waitpid gives 0 while the child still runs. The test for -1 comes
                // first because a child can be waited for only once.
                if (statuses[saver] == -1 && waitpid(savers[saver], &status, WNOHANG) == savers[saver]) {
                    // 128 stands for a saver that did not exit normally, distinct from its own
                    // answers 0 and 1.
                    statuses[saver] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                    --running;
                }
            }
            return running == 0;
        },
        [&] {
            const std::string read = folder.Read("Q3VClient.cfg");
            ++reads;
            // The increment runs only for a read that matches neither content, so it counts every
            // broken read, while its old value of 0 lets only the first one be described.
            if (read != contents[0] && read != contents[1] && brokenReads++ == 0) {
                // A whole file holds 16,000 of one letter and none of the other, as the keys
                // contain neither; other counts show whether the file was cut or mixed.
                firstBroken = std::to_string(read.size()) + " bytes, " +
                              std::to_string(std::count(read.begin(), read.end(), 'a')) + " of saver a, " +
                              std::to_string(std::count(read.begin(), read.end(), 'b')) + " of saver b";
            }
        },
        std::chrono::milliseconds(0), std::chrono::minutes(5));
    // Savers still running are killed and waited for before the assertion leaves the test, so none
    // writes into the folder while it is being removed.
    if (!ended) {
        for (int saver = 0; saver < 2; ++saver) {
            if (statuses[saver] != -1) continue;
            kill(savers[saver], SIGKILL);
            waitpid(savers[saver], nullptr, 0);
        }
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], 0);
    // Without this, a run that never read the file would pass the check for broken reads.
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(brokenReads, 0u) << "of " << reads << " reads; the first: " << firstBroken;
    EXPECT_EQ(folder.List(""), std::vector<std::string>{"Q3VClient.cfg"});
}

TEST(ClientConfigFile, SaveAnswersFalseWhenTheFileCannotBeWritten) {
    TempFolder folder;
    ASSERT_TRUE(folder.MakeFolder("locked"));
    // Mode 0500 lets the owner list and enter the folder but not create a file in it.
    ASSERT_EQ(chmod(folder.Path("locked").c_str(), 0500), 0);
    ClientConfigFile file(false, String(folder.Path("locked/Q3VClient.cfg").c_str()));
    file.SetString(String("A"), String("1"));
    // Root ignores the folder's mode; the answer must then be the write's real result.
    const bool written = file.Save();
    struct stat info;
    // Save's answer is compared with whether the file exists, which holds for root and for other
    // users alike.
    EXPECT_EQ(written, stat(folder.Path("locked/Q3VClient.cfg").c_str(), &info) == 0);
    if (getuid() != 0) {
        EXPECT_FALSE(written);
    }
    chmod(folder.Path("locked").c_str(), 0755);

    // With neither a path of its own nor a home path in the Kernel, the object has nowhere to
    // write, and Save answers false.
    ClientConfigFile noPath(false, String());
    Nalvora::EngineCore::Kernel::GetInstance()->SetHomePath(String());
    EXPECT_FALSE(noPath.Save());
}

TEST(ClientConfigFile, TableHoldsAtMostSixtyFourEntries) {
    TempFolder folder;
    std::string bytes;
    // Keys k0 to k69 are written; k0 to k63 fill the table's 64 places and the last six are left
    // out without failing the load.
    for (int i = 0; i < 70; ++i) bytes += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    ASSERT_TRUE(folder.Write("c.cfg", bytes));
    ClientConfigFile file(true, String(folder.Path("c.cfg").c_str()));
    EXPECT_EQ(file.GetCount(), ClientConfigFile::kMaxEntries);
    int32_t value = -1;
    EXPECT_TRUE(file.GetInt(String("k63"), value));
    EXPECT_EQ(value, 63);
    EXPECT_FALSE(file.GetInt(String("k64"), value));
    // A full table refuses a new key but still lets an existing one change, since that takes no
    // new place.
    EXPECT_FALSE(file.SetString(String("new"), String("x")));
    EXPECT_TRUE(file.SetString(String("k0"), String("changed")));
    EXPECT_EQ(file.GetCount(), ClientConfigFile::kMaxEntries);
}

TEST(ClientConfigFile, FoldersAndDefaultPathFollowHomeAndTheKernel) {
    const char* saved = std::getenv("HOME");
    // Copied, because the text that getenv points to may change or go away once setenv is called.
    const std::string savedHome = saved != nullptr ? saved : "";
    setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(Text(Nalvora::ClientCore::GetUserDataFolder()), "/home/tester/.Quelbrook/");
    EXPECT_EQ(Text(Nalvora::ClientCore::GetPlayerDataFolder()), "/home/tester/.Quelbrook/Player/");
    unsetenv("HOME");
    // Without HOME the prefix is empty, so the folder is named from the root of the file system.
    EXPECT_EQ(Text(Nalvora::ClientCore::GetUserDataFolder()), "/.Quelbrook/");
    // If HOME was not set at the start, the unsetenv above has already restored that state.
    if (saved != nullptr) setenv("HOME", savedHome.c_str(), 1);

    Nalvora::EngineCore::Kernel* kernel = Nalvora::EngineCore::Kernel::GetInstance();
    kernel->SetHomePath(String());
    // An empty home path gives an empty file path, not a bare file name.
    EXPECT_EQ(Text(Nalvora::ClientCore::GetDefaultConfigFilePath()), "");
    kernel->SetHomePath(String("/data/app"));
    EXPECT_EQ(Text(Nalvora::ClientCore::GetDefaultConfigFilePath()), "/data/app/Q3VClient.cfg");
    kernel->SetHomePath(String());
}

TEST(ClientConfigFile, StringKeysFromTheHalvesCRC) {
    // A key has 17 characters: two groups of eight hexadecimal digits and a closing 1 in all three
    // cases. For "a" the first group is that letter's CRC-32, e8b7be43, and the second is zero;
    // "abc" shares the first group and fills the second.
    const std::pair<const char*, const char*> cases[] = {
        {"", "00000000000000001"},
        {"a", "e8b7be43000000001"},
        {"abc", "e8b7be43c2a92b381"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(Nalvora::ClientCore::MakeStringKey(String(c.first))), c.second) << c.first;
    }
}

}  // namespace
