// The log: line format with a fixed clock, callbacks, muting, enabling, categories, formatted texts, the rotation of a
// file past its size limit under the file's lock, and a write to the file that fails.
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogFileLimit.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "EngineCore/LowLevel/Core/Base/FileSizeLimit.h"

using namespace Nalvora::EngineCore;

namespace {

// 4 July, 09:05:03.
void FixedClock(struct tm* out) {
    std::memset(out, 0, sizeof(*out));
    out->tm_mon = 6;
    out->tm_mday = 4;
    out->tm_hour = 9;
    out->tm_min = 5;
    out->tm_sec = 3;
}

struct Seen {
    int category;
    std::string text;
    long fileBytesAtCall;
};
std::vector<Seen> g_seen;
FILE* g_file = nullptr;

void Record(int category, const char* text) {
    g_seen.push_back({category, text, g_file ? std::ftell(g_file) : -1});
}

// Each test gets a fresh log file, the fixed clock and the recording callbacks; everything is restored.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_file = std::tmpfile();
        ASSERT_NE(g_file, nullptr);
        Log::SetFile(g_file);
        Log::SetTimeSource(&FixedClock);
        Log::SetMessageCallback(&Record);
        Log::SetWarningCallback(&Record);
        Log::SetErrorCallback(&Record);
    }
    void TearDown() override {
        Log::SetFile(nullptr);
        Log::SetTimeSource(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Log::Enable(true);
        std::fclose(g_file);
        g_file = nullptr;
    }
    static std::string FileText() {
        std::fflush(g_file);
        std::string text;
        std::rewind(g_file);
        char chunk[512];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), g_file)) > 0) text.append(chunk, n);
        std::fseek(g_file, 0, SEEK_END);
        return text;
    }
};

TEST_F(LogTest, WritesExactStampedLinePerLevel) {
    const struct {
        void (*log)(int, const char*);
        const char* line;
    } cases[] = {
        {&Log::Message, "[07/04 09:05:03] ... disk 100% full\n"},
        {&Log::Warning, "[07/04 09:05:03] !!! disk 100% full\n"},
        {&Log::Error, "[07/04 09:05:03] XXX disk 100% full\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        c.log(kLogCategorySound, "disk 100% full");
        expected += c.line;
        EXPECT_EQ(FileText(), expected);
    }
    ASSERT_EQ(g_seen.size(), 3u);
    for (const Seen& seen : g_seen) {
        EXPECT_EQ(seen.category, kLogCategorySound);
        EXPECT_EQ(seen.text, "disk 100% full");
    }
}

TEST_F(LogTest, CallbackRunsOnceBeforeTheLine) {
    Log::WarningF(kLogCategoryGame, "%d objects", 3);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].fileBytesAtCall, 0);
    EXPECT_EQ(g_seen[0].text, "3 objects");
    EXPECT_EQ(FileText(), "[07/04 09:05:03] !!! 3 objects\n");
}

TEST_F(LogTest, WithoutFileWritesMarkerAndTextToStandardOutput) {
    Log::SetFile(nullptr);
    testing::internal::CaptureStdout();
    Log::Message(kLogCategoryNone, "50% done");
    Log::ErrorF(kLogCategoryNone, "%s", "failed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "... 50% done\nXXX failed\n");
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(LogTest, DropsEmptyDisabledAndMutedCalls) {
    Log::Message(kLogCategoryNone, "");
    Log::Message(kLogCategoryNone, nullptr);
    Log::MessageF(kLogCategoryNone, "%s", "");
    Log::WarningF(kLogCategoryNone, nullptr);

    Log::Enable(false);
    EXPECT_FALSE(Log::IsEnabled());
    Log::Error(kLogCategoryNone, "disabled");
    Log::Enable(true);

    Log::Mute();
    Log::Mute();
    Log::Unmute();
    Log::Message(kLogCategoryNone, "muted");
    Log::WarningF(kLogCategoryNone, "%s", "muted");
    Log::Error(kLogCategoryNone, "muted");
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(FileText(), "");

    Log::Unmute();
    Log::Error(kLogCategoryNone, "heard");
    EXPECT_EQ(FileText(), "[07/04 09:05:03] XXX heard\n");
}

// A notice reaches the notice callback once, even muted, and is logged as a warning; without the callback it is
// only logged.
TEST_F(LogTest, ANoticeReachesItsCallbackAndIsLoggedAsAWarning) {
    static std::vector<std::string> notices;
    notices.clear();
    SetLogNoticeCallback([](int category, const char* text) {
        notices.push_back(std::to_string(category) + " " + text);
    });
    LogNoticeF(kLogCategorySound, "%s runs without sound", "the game");
    Log::Mute();
    LogNotice(kLogCategoryNone, "muted");
    Log::Unmute();
    SetLogNoticeCallback(nullptr);
    LogNotice(kLogCategoryNone, "logged only");
    LogNotice(kLogCategoryNone, "");
    EXPECT_EQ(notices, (std::vector<std::string>{"7 the game runs without sound", "0 muted"}));
    EXPECT_EQ(FileText(), "[07/04 09:05:03] !!! the game runs without sound\n[07/04 09:05:03] !!! logged only\n");
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].text, "the game runs without sound");
}

TEST_F(LogTest, FormattedTextIsCutToTheBuffer) {
    const std::string longText(Log::kFormatBufferSize + 100, 'x');
    Log::MessageF(kLogCategoryNone, "%s", longText.c_str());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].text.size(), size_t(Log::kFormatBufferSize - 1));
}

// The whole file; empty when it cannot be read.
std::string ReadWhole(const std::string& file) {
    std::string text;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char chunk[512];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), in)) > 0) text.append(chunk, n);
        std::fclose(in);
    }
    return text;
}

// The log's file in a folder of its own, opened as the client opens it and given to the log with the fixed clock and
// the size limit (0: none); Close gives it up, and the object removes the folder.
class LogFileInFolder {
public:
    explicit LogFileInFolder(unsigned long limit) {
        char folder[] = "/tmp/q3vlog.XXXXXX";
        if (mkdtemp(folder) != nullptr) m_folder = folder;
        path = m_folder + "/Q3VLog.txt";
        int error = 0;
        file = OpenLockedLogFile(path.c_str(), error);
        Log::SetTimeSource(&FixedClock);
        Log::SetFile(file);
        SetLogFileLimit(path.c_str(), limit);
    }
    ~LogFileInFolder() {
        Close();
        std::remove(path.c_str());
        std::remove((path + ".1").c_str());
        rmdir(m_folder.c_str());
    }
    void Close() {
        Log::CloseFile();
        SetLogFileLimit(nullptr, 0);
        Log::SetFile(nullptr);
        Log::SetTimeSource(nullptr);
    }

    std::string path;
    FILE* file = nullptr;

private:
    std::string m_folder;
};

// Rotated under its lock: while the log writes its file, a second writer (another player) is refused it and cuts
// nothing of it.
TEST(LogRotation, AFilePastItsLimitMovesAsideOnceAndStartsAgain) {
    constexpr unsigned long kLimit = 1000;
    LogFileInFolder log(kLimit);
    ASSERT_NE(log.file, nullptr);
    // 40 lines of about 80 bytes: three files' worth, of which the last two remain.
    const std::string text(50, 'x');
    for (int i = 0; i < 40; ++i) Log::MessageF(kLogCategoryScripting, "%02d %s", i, text.c_str());
    const std::string written = ReadWhole(log.path);
    int error = 0;
    EXPECT_EQ(OpenLockedLogFile(log.path.c_str(), error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_EQ(ReadWhole(log.path), written);
    log.Close();
    const std::string current = ReadWhole(log.path);
    const std::string rotated = ReadWhole(log.path + ".1");
    EXPECT_LE(current.size(), kLimit);
    EXPECT_LE(rotated.size(), kLimit);
    EXPECT_GT(rotated.size(), kLimit - 100);
    // The newest line ends the file; the rotated one ends where the file starts again.
    EXPECT_NE(current.find("39 " + text + "\n"), std::string::npos) << current;
    const size_t first = current.find("] ... ");
    ASSERT_NE(first, std::string::npos);
    const int firstNumber = std::stoi(current.substr(first + 6, 2));
    char previous[16];
    std::snprintf(previous, sizeof(previous), "%02d ", firstNumber - 1);
    EXPECT_NE(rotated.find(previous + text + "\n"), std::string::npos) << rotated;
}

// A write to the file that fails (here past a file-size limit, as on a full disk) is told once, the file cut back
// to its last whole line and closed: the lines after it are dropped.
TEST(LogFileFailure, AFailedWriteIsToldOnceAndTheFileEndsOnItsLastWholeLine) {
    LogFileInFolder log(0);
    ASSERT_NE(log.file, nullptr);
    static std::vector<std::string> notices;
    notices.clear();
    SetLogNoticeCallback([](int, const char* notice) { notices.push_back(notice); });
    {
        const TestFixtures::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.IsSet());
        // Lines of 75 bytes: 13 fit, the 14th is cut by the limit.
        const std::string text(50, 'x');
        for (int i = 0; i < 40; ++i) Log::MessageF(kLogCategoryScripting, "%02d %s", i, text.c_str());
    }
    log.Close();
    SetLogNoticeCallback(nullptr);
    const std::string written = ReadWhole(log.path);
    EXPECT_EQ(written.size(), 13u * 75u);
    EXPECT_NE(written.find("12 " + std::string(50, 'x') + "\n"), std::string::npos) << written;
    EXPECT_EQ(notices, std::vector<std::string>{"Cannot write the log file " + log.path +
                                                " (File too large): the log stops there"});
}

TEST(LogCategories, RegistersOnceAndClears) {
    Log::InitCategories();
    EXPECT_STREQ(Log::GetCategoryName(kLogCategoryNone), "None");
    Log::RegisterCategory(kLogCategoryLoadSave, "Load/Save");
    Log::RegisterCategory(kLogCategoryLoadSave, "Other");
    EXPECT_STREQ(Log::GetCategoryName(kLogCategoryLoadSave), "Load/Save");
    EXPECT_FALSE(Log::IsCategoryRegistered(102));
    EXPECT_EQ(Log::GetCategoryName(256), nullptr);
    Log::UnregisterCategory(kLogCategoryLoadSave);
    EXPECT_FALSE(Log::IsCategoryRegistered(kLogCategoryLoadSave));
    Log::RegisterCategory(kLogCategoryNetwork, "Network");
    Log::ClearCategories();
    EXPECT_FALSE(Log::IsCategoryRegistered(kLogCategoryNetwork));
    EXPECT_FALSE(Log::IsCategoryRegistered(kLogCategoryNone));
}

}  // namespace
