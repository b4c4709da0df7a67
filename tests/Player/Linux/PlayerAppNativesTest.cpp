// The real player on the application native pack under its own X server, with lenient plug-in checks: the pack's
// AI model sets two environment variables of its user and saves the environment through the probe plug-in's
// engine function table, which writes the environment file into the game's saves folder holding both; a second
// later the model quits the game through the table, and the player exits with status 0 by itself.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "Player/Linux/PlayerProcess.h"

namespace PlayerAppNativesTestFile {

namespace {

// The environment files (.sts) anywhere under the folder.
std::vector<std::filesystem::path> FindEnvironmentFiles(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".sts") files.push_back(it->path());
    }
    return files;
}

// The record set of an environment file: a version byte and the set's size, then the set compressed with zlib.
// Empty when the file does not read so.
std::string ReadRecordSet(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (file.size() < 5) return std::string();
    uint32_t size = 0;
    std::memcpy(&size, file.data() + 1, 4);
    if (size == 0 || size > (1u << 20)) return std::string();
    std::string records(size, '\0');
    uint32_t written = size;
    if (!Nalvora::EngineCore::Compression::DecompressZLIB(file.data() + 5, static_cast<uint32_t>(file.size() - 5),
                                                          &records[0], written) ||
        written != size) {
        return std::string();
    }
    return records;
}

TEST(PlayerAppNatives, APluginSavesTheUsersEnvironmentAndQuitsTheGameThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoAppNative")));

    // Nobody stops the player: the model's quit through the table ends it.
    const int status = run.Wait();
    const std::string log = run.Log();
    EXPECT_EQ(status, 0) << run.Output() << log;
    const size_t saved = log.find("AppNative: saved true");
    const size_t quitting = log.find("AppNative: quitting through the table");
    EXPECT_NE(saved, std::string::npos) << log;
    ASSERT_NE(quitting, std::string::npos) << log;
    EXPECT_LT(saved, quitting);
    EXPECT_EQ(log.find("AppNative: quitting", quitting + 1), std::string::npos) << log;
    run.ExpectNoSanitizerReport();

    // The environment "Default" of the saves folder holds both variables.
    const std::vector<std::filesystem::path> files = FindEnvironmentFiles(run.folder.Path("home"));
    ASSERT_EQ(files.size(), 1u) << log;
    EXPECT_EQ(files[0].filename(), "Default.sts");
    const std::string records = ReadRecordSet(files[0]);
    ASSERT_FALSE(records.empty()) << files[0];
    EXPECT_NE(records.find("NativeScore"), std::string::npos);
    EXPECT_NE(records.find("NativeHero"), std::string::npos);
    EXPECT_NE(records.find("Ada"), std::string::npos);
}

}  // namespace

}  // namespace PlayerAppNativesTestFile
