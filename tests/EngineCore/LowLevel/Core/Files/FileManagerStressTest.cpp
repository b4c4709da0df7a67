// A bounded stress of the FileManager's worker against the main thread: a fixed number of random preloads,
// cancels, unloads, evictions, opens, streamed opens and closes, writes and Updates, over disk files and a
// mounted pack, under a small memory budget and a time cap (which ends the steps only once one content was served,
// as the check needs, however slowly a loaded machine runs them). Run under ThreadSanitizer with
// `scripts/test --tsan -R FileManagerStress`; every content served must equal its source.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/TestCoreHost.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "PakTestSupport.h"

namespace FileManagerStressTestFile {

using namespace Nalvora::EngineCore;
using namespace PakTestSupport;
using Nalvora::Tools::PackCompression;
using Nalvora::Tools::PackEntryStorage;

TEST(FileManagerStress, BoundedPreloadCancelUnloadUpdate) {
    TestFixtures::TempFolder folder;
    TestFixtures::TestCoreHost host;
    host.SetHomePath(folder.Root());
    InstalledFileManager manager;
    manager->SetLimitsForTests(96 * 1024, 64 * 1024, 16 * 1024);

    std::map<std::string, std::string> sources;
    std::vector<WriterEntry> packed;
    folder.MakeFolder("Disk");
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Disk/file" + std::to_string(i);
        sources[name] = ToString(MakeContent(1024 + 9000 * i, 50 + i, i % 2 == 0));
        ASSERT_TRUE(folder.Write(name, sources[name]));
        const std::string entry = "Pack/entry" + std::to_string(i);
        sources[entry] = ToString(MakeContent(700 + 8000 * i, 60 + i, i % 2 == 1));
        packed.push_back({entry, ToBytes(sources[entry]), i % 3 == 0 ? PackEntryStorage::kRaw : PackEntryStorage::kAuto});
    }
    ASSERT_TRUE(WriteBytes(folder.Path("stress.vxk"), WritePack(6, PackCompression::kZLIB, packed)));
    PakFile* pack = OpenPack(folder.Path("stress.vxk"));
    ASSERT_NE(pack, nullptr);
    manager->MountPack(pack);

    std::vector<std::string> names;
    for (const auto& source : sources) names.push_back(source.first);
    names.push_back("Disk/absent");
    names.push_back("Pack/absent");

    std::mt19937 random(7);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t served = 0;
    File* stream = nullptr;
    Log::Mute();
    for (int step = 0; step < 4000 && (served == 0 || std::chrono::steady_clock::now() < deadline); ++step) {
        const std::string& name = names[random() % names.size()];
        const String path(name.c_str());
        switch (random() % 9) {
            case 0:
            case 1:
                manager->PreloadFile(path);
                break;
            case 2:
                manager->CancelPreload(path);
                break;
            case 3:
                manager->UnloadFile(random() % 2 ? path : String());
                break;
            case 4: {
                File file;
                if (file.OpenForLoad(name.c_str(), true)) {
                    ++served;
                    ASSERT_EQ(ToString(file.GetBuffer()), sources[name]) << name;
                }
                break;
            }
            case 5: {
                // A streamed file opened, read a little, and closed while the worker feeds it.
                if (stream == nullptr && name.find("absent") == std::string::npos) {
                    stream = new File();
                    if (!stream->OpenForLoad(name.c_str(), true, " ", true, true)) {
                        delete stream;
                        stream = nullptr;
                    }
                } else if (stream != nullptr) {
                    stream->Lock(true);
                    stream->GetBuffer().RemoveLeadingData(random() % 8192);
                    stream->Lock(false);
                    if (random() % 3 == 0) {
                        delete stream;
                        stream = nullptr;
                    }
                }
                break;
            }
            case 6: {
                Buffer bytes;
                bytes.AddData(static_cast<uint32_t>(name.size()), name.data());
                manager->QueueWriteData(String(folder.Path("written" + std::to_string(random() % 4)).c_str()), bytes);
                break;
            }
            default:
                manager->Update();
                // Give the worker turns between the main thread's steps, as frames do.
                usleep(random() % 400);
                break;
        }
        if (step % 500 == 499) manager->ClearAll();
    }
    delete stream;

    // From a clean state every name ends loaded or missing, and a loaded copy equals its source.
    manager->ClearAll();
    for (const std::string& name : names) {
        const String path(name.c_str());
        ASSERT_TRUE(manager->PreloadFile(path));
        ASSERT_TRUE(manager.PumpUntil([&] { return !manager->IsFileQueued(path); })) << name;
        File file;
        if (manager->OpenLoadedFile(path, file, 0, 0)) {
            EXPECT_EQ(ToString(file.GetBuffer()), sources[name]) << name;
            manager->UnloadFile(path);
        } else {
            EXPECT_NE(name.find("absent"), std::string::npos) << name;
        }
    }
    Log::Unmute();
    EXPECT_TRUE(manager->IsFileMissing(String("Disk/absent")));
    EXPECT_GT(served, 0u);
}

}  // namespace FileManagerStressTestFile
