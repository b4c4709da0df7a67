// Opens arbitrary bytes as a pack image, with the plug-in step under strict and under lenient checks, lists
// the entries and reads every one whole, in windows and as the FileManager's worker does. Each input is
// tried twice: as it is, and "sealed": its table and entries taken as plain bytes, each record's CRC set
// to its stored bytes' and the key field to the table's CRC, then scrambled as the layout says, so that
// mutations get past the checks and reach the parser, the decoders and the plug-in step.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;
namespace Format = PakFileFormat;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace PakFileHarness {

// Reads of all entries stop past this many content bytes, so that entries sharing one stored stream do not
// make a single input slow.
constexpr uint64_t kReadBudget = 64u << 20;

uint32_t GetU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void PutU32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The sealed form of the input; empty when its header cannot hold a table.
std::vector<uint8_t> Seal(const uint8_t* data, size_t size) {
    if (size < Format::kHeaderSize || size > 0xFFFFFFFFu) return {};
    std::vector<uint8_t> pack(data, data + size);
    const uint8_t version = pack[0] & Format::kVersionMask;
    const uint32_t count = GetU32(&pack[Format::kHeaderEntryCountOffset]);
    const uint32_t dataOffset = GetU32(&pack[Format::kHeaderDataOffsetOffset]);
    if (dataOffset < Format::kHeaderSize || dataOffset > size) return {};
    struct Stored {
        uint32_t offset, size;
        bool isRaw;
    };
    std::vector<Stored> entries;
    uint64_t at = Format::kHeaderSize;
    for (uint32_t i = 0; i < count && at + Format::kRecordMinimumSize <= dataOffset; ++i) {
        const uint64_t fields = at + 4 + GetU32(&pack[at]);
        if (fields + Format::kRecordFieldsSize > dataOffset) break;
        const uint32_t offset = GetU32(&pack[fields]);
        const uint32_t storedSize = GetU32(&pack[fields + 4]);
        const uint32_t unpackedSize = GetU32(&pack[fields + 8]);
        if (static_cast<uint64_t>(dataOffset) + offset + storedSize <= size) {
            const uint32_t crc = CRC32::Compute(storedSize, &pack[dataOffset + offset], 0);
            PutU32(&pack[fields + 12], crc);
            entries.push_back(Stored{offset, storedSize, storedSize == unpackedSize});
        }
        at = fields + Format::kRecordFieldsSize;
    }
    const uint32_t keyField = CRC32::Compute(dataOffset - Format::kHeaderSize, &pack[Format::kHeaderSize], 0);
    PutU32(&pack[Format::kHeaderKeyFieldOffset], keyField);
    uint8_t key[4];
    Format::MakeScrambleKey(keyField, key);
    Format::Scramble(&pack[Format::kHeaderSize], dataOffset - Format::kHeaderSize, key, 0);
    for (const Stored& entry : entries) {
        uint8_t* stored = &pack[dataOffset + entry.offset];
        if (version < Format::kFirstRawEntryVersion) {
            Format::Scramble(stored, entry.size, key, Format::StreamKeyPosition(dataOffset, entry.offset));
        } else {
            const uint32_t count = entry.isRaw && entry.size > Format::kRawScrambledPrefix ? Format::kRawScrambledPrefix
                                                                                          : entry.size;
            Format::Scramble(stored, count, key, 0);
        }
    }
    return pack;
}

void ReadEverything(PakFile& pack) {
    pack.SetEnabled(true);
    std::vector<String> paths;
    for (uint32_t i = 0; i < pack.GetEntries().GetCount(); ++i) paths.push_back(pack.GetEntries().GetValueAt(i).path);
    uint64_t budget = kReadBudget;
    Buffer out;
    Buffer stored;
    for (const String& path : paths) {
        uint32_t storedSize = 0;
        uint32_t unpackedSize = 0;
        if (!pack.GetFileSize(path, storedSize, unpackedSize)) continue;
        pack.GetFileCRC(path);
        const uint64_t cost = 2 * (static_cast<uint64_t>(unpackedSize) + storedSize);
        if (cost > budget) break;
        budget -= cost;
        uint32_t size = 0;
        pack.OpenFile(path, &out, &size, 0, 0);
        pack.OpenFile(path, &out, &size, 0, 100);
        pack.OpenFile(path, &out, &size, 4000, 200);
        pack.ReadEntryForWorker(path, stored, out, 0, 0);
    }
}

void OpenAndRead(const Buffer& image) {
    const String pluginFolder((FuzzSupport::TemporaryFolder() + "plugins/").c_str());
    for (const bool isLenient : {false, true}) {
        // Under lenient checks nothing is written (unsigned plug-ins would be): files are only announced.
        PakFile::SetLenientPluginChecks(isLenient);
        PakFile::SetExtractPlugins(!isLenient);
        String gameName("Games/");
        String folder(pluginFolder);
        PakFile pack;
        if (!pack.OpenFromMemory(image, false, &gameName, String("gam"), 0, &folder)) return;
        if (!isLenient) ReadEverything(pack);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    FuzzSupport::TemporaryFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (16u << 20)) return 0;
    Buffer image;
    image.AddData(static_cast<uint32_t>(size), data);
    OpenAndRead(image);
    const std::vector<uint8_t> sealed = Seal(data, size);
    if (!sealed.empty()) {
        Buffer sealedImage;
        sealedImage.AddData(static_cast<uint32_t>(sealed.size()), sealed.data());
        OpenAndRead(sealedImage);
    }
    return 0;
}

}  // namespace PakFileHarness
