// A thousand mutated packs through the reader under the sanitizers: random byte flips and truncations of
// whole packs, and table edits re-sealed so that they pass the table check and reach the parser and the
// entry reads. Every open and read must fail or succeed cleanly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "PakTestSupport.h"

namespace PakFileFuzzTestFile {

using namespace Nalvora::EngineCore;
using namespace PakTestSupport;
using Nalvora::Tools::PackCompression;
using Nalvora::Tools::PackEntryStorage;

namespace {

std::vector<WriterEntry> SampleEntries() {
    return {{"Games/Demo.gam", MakeContent(300, 40, true)},
            {"Scripts/main.lua", MakeContent(6000, 41, true)},
            {"Textures/raw.bin", MakeContent(5000, 42, false), PackEntryStorage::kRaw},
            {"Textures/small.bin", MakeContent(64, 43, false), PackEntryStorage::kRaw},
            {"Plugins/P/Manifest.xml", ToBytes("<manifest></manifest>\n")}};
}

// Reads everything a pack claims to hold, whole and in windows.
void ReadEverything(PakFile& pack) {
    pack.SetEnabled(true);
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < pack.GetEntries().GetCount(); ++i) {
        paths.push_back(pack.GetEntries().GetValueAt(i).path.GetBuffer());
    }
    for (const std::string& path : paths) {
        Buffer out;
        uint32_t size = 0;
        uint32_t stored = 0;
        uint32_t unpacked = 0;
        const String name(path.c_str());
        pack.OpenFile(name, &out, &size, 0, 0);
        pack.OpenFile(name, &out, &size, 0, 100);
        pack.OpenFile(name, &out, &size, 4000, 200);
        pack.GetFileSize(name, stored, unpacked);
        pack.GetFileCRC(name);
    }
}

}  // namespace

TEST(PakFileFuzz, ThousandMutatedPacksFailOrReadCleanly) {
    TestFixtures::TempFolder folder;
    const std::vector<Bytes> bases = {WritePack(6, PackCompression::kZLIB, SampleEntries()),
                                      WritePack(6, PackCompression::kLZMA, SampleEntries()),
                                      WritePack(5, PackCompression::kZLIB, SampleEntries()),
                                      WritePack(2, PackCompression::kUCL, [] {
                                          std::vector<WriterEntry> entries = SampleEntries();
                                          for (WriterEntry& entry : entries) entry.storage = PackEntryStorage::kAuto;
                                          return entries;
                                      }())};
    std::mt19937 random(20240601);
    const std::string path = folder.Path("fuzz.vxk");
    uint32_t opened = 0;
    Log::Mute();
    for (int i = 0; i < 1000; ++i) {
        const Bytes& base = bases[i % bases.size()];
        Bytes mutated = base;
        const int kind = static_cast<int>(random() % 4);
        if (kind == 0 || (kind == 1 && base[0] < 4)) {
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f) mutated[random() % mutated.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        } else if (kind == 1) {
            mutated = ResealPack(base, [&random](std::vector<HandRecord>& records) {
                HandRecord& record = records[random() % records.size()];
                switch (random() % 6) {
                    case 0:
                        // Past the cap, or close to the truth (a size between would only cost time here).
                        record.unpackedSize = random() % 2 ? static_cast<uint32_t>(random()) | 0x80000000u
                                                           : record.unpackedSize + static_cast<uint32_t>(random() % 64) - 32;
                        break;
                    case 1:
                        record.dataOffset = static_cast<uint32_t>(random());
                        record.omitData = true;
                        break;
                    case 2:
                        record.crc ^= 1u << (random() % 32);
                        break;
                    case 3:
                        record.flags = static_cast<uint16_t>(random());
                        break;
                    case 4:
                        record.path = random() % 2 ? std::string("Plugins/P/../../x\\y") : std::string(1, '\0');
                        break;
                    default:
                        if (!record.stored.empty()) record.stored[random() % record.stored.size()] ^= 0x5A;
                        break;
                }
            });
        } else if (kind == 2) {
            mutated.resize(random() % mutated.size());
        } else {
            // Only the data section changes: the table stays valid and the entry checks must catch it.
            const uint32_t dataStart = GetU32(base, 21);
            for (int f = 0; f < 4; ++f) {
                mutated[dataStart + random() % (mutated.size() - dataStart)] ^= static_cast<uint8_t>(1 + random() % 255);
            }
        }

        ASSERT_TRUE(WriteBytes(path, mutated));
        PakFile pack;
        String gameName("Games/");
        // Every other pack also runs the plug-in step, every fourth with lenient checks; whatever it writes
        // stays below the temporary folder.
        String pluginFolder((folder.Path("plugins") + "/").c_str());
        PakFile::SetLenientPluginChecks(i % 4 == 1);
        if (pack.Open(String(path.c_str()), false, &gameName, String("gam"), 0, i % 2 ? &pluginFolder : nullptr,
                      false)) {
            ++opened;
            ReadEverything(pack);
        }
        if (i % 4 == 0 && !mutated.empty()) {
            Buffer image;
            image.AddData(static_cast<uint32_t>(mutated.size()), mutated.data());
            PakFile inMemory;
            if (inMemory.OpenFromMemory(image, false, nullptr, String("gam"), 0, nullptr)) ReadEverything(inMemory);
        }
        PakFile::ValidateFile(String(path.c_str()), 0, 0, 1);
    }
    Log::Unmute();
    PakFile::SetLenientPluginChecks(false);
    // Enough mutations reach the parser and the entry reads to mean something.
    EXPECT_GT(opened, 300u);
}

}  // namespace PakFileFuzzTestFile
