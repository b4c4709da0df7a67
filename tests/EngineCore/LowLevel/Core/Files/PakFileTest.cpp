// The pack reader against packs laid out by hand and packs from the project's writer: byte-exact agreement,
// round trips of every version and compression behind and without a cache header, damaged headers, tables
// and entries, path look-ups, windows of entries, the unique-content flag and the pack check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/System/TestCoreHost.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "PakTestSupport.h"
#include "Support/EventWait.h"

namespace PakFileTestFile {

using namespace Nalvora::EngineCore;
using namespace PakTestSupport;
using Nalvora::Tools::PackCompression;
using Nalvora::Tools::PackEntryStorage;
using TestFixtures::TempFolder;
using TestFixtures::TestCoreHost;
using TestFixtures::WarningCatcher;

namespace {

std::string Read(PakFile& pack, const char* path, uint32_t offset = 0, uint32_t length = 0, uint32_t* outSize = nullptr) {
    Buffer out;
    uint32_t size = 0;
    if (!pack.OpenFile(String(path), &out, &size, offset, length)) return "<failed>";
    if (outSize != nullptr) *outSize = size;
    return ToString(out);
}

std::string CRCWarning(uint32_t computed, uint32_t stored) {
    char text[128];
    std::snprintf(text, sizeof(text), "PakFile::OpenFile : Open file CRC Check failed (%#08x != %#08x)", computed, stored);
    return text;
}

// A hand-made UCL NRV2B (8-bit) stream: four literals "UCL!" and the end marker. Control bytes carry the
// bits most significant first: 1111 (literals), 0 (a match), then the match offset 0x1000002 as 24 bits each
// followed by its continue bit (0) or stop bit (1), then the offset's low byte 0xFF, which ends the stream.
const Bytes kUCLStream = {0xF0, 0x55, 0x43, 0x4C, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0xFF};

class PakFileTest : public ::testing::Test {
protected:
    std::string Save(const Bytes& pack, const std::string& name = "pack.vxk", size_t prefix = 0) {
        const std::string path = m_folder.Path(name);
        EXPECT_TRUE(WriteBytes(path, pack, prefix));
        return path;
    }

    TempFolder m_folder;
};

}  // namespace

// The pack laid out by hand from the byte layout and the writer's pack of the same entries are the same
// bytes, and the reader returns every entry.
TEST_F(PakFileTest, HandWrittenPackMatchesTheWriterAndReadsBack) {
    const Bytes big = MakeContent(10 * 1024, 1, false);
    const Bytes small = MakeContent(100, 2, false);
    const Bytes text = MakeContent(5000, 3, true);
    const Bytes packed = Zlib(text);
    const Bytes hand = BuildHandPack(0x06, {RawRecord("Resources/big.bin", big), RawRecord("Resources/small.bin", small),
                                            HandRecord{"Scripts/main.lua", packed, 5000, ZlibCRC(packed), 0x04, 0}});
    const Bytes written = WritePack(6, PackCompression::kZLIB,
                                    {{"Scripts/main.lua", text}, {"Resources/small.bin", small},
                                     {"Resources/big.bin", big, PackEntryStorage::kRaw}});
    ASSERT_EQ(hand.size(), written.size());
    EXPECT_TRUE(hand == written);
    EXPECT_EQ(hand[0], 0x06);
    EXPECT_EQ(GetU32(hand, 1), 8u);
    EXPECT_EQ(GetU32(hand, 17), 3u);

    PakFile* pack = OpenPack(Save(hand));
    ASSERT_NE(pack, nullptr);
    uint32_t size = 0;
    EXPECT_EQ(Read(*pack, "Resources/big.bin", 0, 0, &size), ToString(big));
    EXPECT_EQ(size, big.size());
    EXPECT_EQ(Read(*pack, "Resources/small.bin"), ToString(small));
    EXPECT_EQ(Read(*pack, "Scripts/main.lua", 0, 0, &size), ToString(text));
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(pack->GetEntries().GetCount(), 3u);
    DeletePakFile(pack);
}

// Version 2 entries are UCL streams; versions 0 and 1 skip the table check; the secondary addend is accepted
// and any other key field refused.
TEST_F(PakFileTest, OldVersionsAndKeyFieldsFollowTheLayout) {
    const HandRecord game{"Games/Old.gam", kUCLStream, 4, ZlibCRC(kUCLStream), 0, 0};
    struct Case {
        uint8_t firstByte;
        uint32_t addend;
        bool opens;
        bool alternate;
    } cases[] = {{0x02, 0, true, false},
                 {0x02, Format::kCheckAddendSecondary, true, true},
                 {0x02, 1, false, false},
                 {0x01, 0x1234567, true, false},
                 {0x00, 99, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.firstByte));
        const std::string path = Save(BuildHandPack(c.firstByte, {game}, c.addend));
        PakFile pack;
        String gameName("Games/");
        ASSERT_EQ(pack.Open(String(path.c_str()), false, &gameName, String("gam"), 0, nullptr, false), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(pack.IsAlternateCheck(), c.alternate);
        EXPECT_STREQ(gameName.GetBuffer(), "Old");
        pack.SetEnabled(true);
        EXPECT_EQ(Read(pack, "Games/Old.gam"), "UCL!");
    }
}

// Every version and compression round-trips through the reader, from a file with and without a 64-byte
// cache header in front, from memory, and through File::OpenForLoad once mounted.
TEST_F(PakFileTest, WrittenPacksReadBackByteIdentical) {
    const std::vector<WriterEntry> entries = {
        {"Scripts/main.lua", MakeContent(20000, 4, true)},
        {"Textures/big.raw", MakeContent(10 * 1024, 5, false), PackEntryStorage::kRaw},
        {"Textures/small.raw", MakeContent(100, 6, false), PackEntryStorage::kRaw},
        {"Textures/tiny.txt", MakeContent(100, 7, true)},
        {"Empty.txt", Bytes()},
    };
    struct Case {
        uint8_t version;
        PackCompression compression;
    } cases[] = {{6, PackCompression::kZLIB}, {6, PackCompression::kLZMA}, {5, PackCompression::kZLIB},
                 {4, PackCompression::kLZMA}, {3, PackCompression::kZLIB}, {2, PackCompression::kUCL}};
    for (const Case& c : cases) {
        std::vector<WriterEntry> packEntries = entries;
        if (c.version < 4) {
            for (WriterEntry& entry : packEntries) entry.storage = PackEntryStorage::kAuto;
        }
        const Bytes bytes = WritePack(c.version, c.compression, packEntries);
        for (const uint32_t prefix : {0u, 64u}) {
            SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(static_cast<int>(c.compression)) + "/" +
                         std::to_string(prefix));
            const std::string path = Save(bytes, "round.vxk", prefix);
            PakFile* pack = OpenPack(path, prefix);
            ASSERT_NE(pack, nullptr);
            Bytes image(prefix, 0xEE);
            image.insert(image.end(), bytes.begin(), bytes.end());
            Buffer imageBuffer;
            imageBuffer.AddData(static_cast<uint32_t>(image.size()), image.data());
            PakFile inMemory;
            ASSERT_TRUE(inMemory.OpenFromMemory(imageBuffer, false, nullptr, String("gam"), prefix, nullptr));
            inMemory.SetEnabled(true);
            for (const WriterEntry& entry : packEntries) {
                uint32_t size = 1;
                EXPECT_EQ(Read(*pack, entry.path.c_str(), 0, 0, &size), ToString(entry.content)) << entry.path;
                EXPECT_EQ(size, entry.content.size());
                EXPECT_EQ(Read(inMemory, entry.path.c_str()), ToString(entry.content)) << entry.path;
            }

            InstalledFileManager manager;
            manager->MountPack(pack);
            for (const WriterEntry& entry : packEntries) {
                File file;
                ASSERT_TRUE(file.OpenForLoad(entry.path.c_str(), true)) << entry.path;
                EXPECT_EQ(ToString(file.GetBuffer()), ToString(entry.content)) << entry.path;
                // The look-up answers with the entry's CRC, which is 0 for empty stored bytes.
                EXPECT_EQ(File::ExistsInPack(String(entry.path.c_str())), !entry.content.empty() || c.version < 4);
            }
            // The FileManager destroys the packs still mounted.
        }
    }
}

// A damaged entry fails with the CRC warning and leaves the pack usable; damaged headers and tables fail
// the open; sizes from the table that pass the file or the cap are refused before anything is allocated.
TEST_F(PakFileTest, DamagedPacksFailCleanly) {
    const Bytes small = MakeContent(100, 8, false);
    const Bytes text = MakeContent(3000, 9, true);
    const Bytes good = WritePack(6, PackCompression::kZLIB, {{"a.bin", small, PackEntryStorage::kRaw}, {"b.txt", text}});
    const uint32_t dataStart = GetU32(good, 21);

    {
        Bytes flipped = good;
        flipped[dataStart + 10] ^= 0x01;
        const std::string path = Save(flipped);
        PakFile* pack = OpenPack(path);
        ASSERT_NE(pack, nullptr);
        WarningCatcher warnings;
        static std::vector<std::string> notices;
        notices.clear();
        SetLogNoticeCallback([](int, const char* notice) { notices.push_back(notice); });
        // Every read of the entry logs its warning; the user is told of the damaged entry once.
        EXPECT_EQ(Read(*pack, "a.bin"), "<failed>");
        EXPECT_EQ(Read(*pack, "a.bin"), "<failed>");
        SetLogNoticeCallback(nullptr);
        Bytes damaged = small;
        damaged[10] ^= 0x01;
        const std::string notice = "The pack " + path + " is damaged: a.bin failed its check";
        const std::string warning = CRCWarning(ZlibCRC(damaged), ZlibCRC(small));
        EXPECT_EQ(warnings.Get(), (std::vector<std::string>{warning, notice, warning}));
        EXPECT_EQ(notices, std::vector<std::string>{notice});
        EXPECT_EQ(Read(*pack, "b.txt"), ToString(text));
        DeletePakFile(pack);
    }

    // Each broken pack fails to open with the reason the reader gives its user.
    struct Broken {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    std::vector<Broken> broken;
    Bytes table = good;
    table[30] ^= 0x40;
    broken.push_back({"table byte", table, "damaged: its entry table fails its check"});
    Bytes magic = good;
    magic[1] = 9;
    broken.push_back({"magic", magic, "not a pack (no pack signature)"});
    broken.push_back({"short file", Bytes(good.begin(), good.begin() + 24), "not a pack (shorter than a pack header)"});
    broken.push_back({"empty file", Bytes(), "not a pack (the file is empty)"});
    Bytes offsetBeyond = good;
    offsetBeyond[21] = 0xFF, offsetBeyond[22] = 0xFF, offsetBeyond[23] = 0xFF;
    broken.push_back({"data offset beyond the file", offsetBeyond, "damaged: its entry table runs past the end of the file"});
    Bytes offsetInHeader = good;
    offsetInHeader[21] = 10, offsetInHeader[22] = 0, offsetInHeader[23] = 0, offsetInHeader[24] = 0;
    broken.push_back({"data offset inside the header", offsetInHeader,
                      "damaged: its header places its entry table inside the header"});
    Bytes count = good;
    count[17] = 0xFF, count[18] = 0xFF;
    broken.push_back({"entry count", count, "damaged: its entry table holds less than its header counts"});
    broken.push_back({"entry beyond the file", ResealPack(good, [](std::vector<HandRecord>& records) {
                          records[1].dataOffset = 0xFFFFFF00u;
                          records[1].omitData = true;
                      }), "damaged: an entry's data runs past the end of the file"});
    broken.push_back({"stored bytes past the end", Bytes(good.begin(), good.end() - 5),
                      "damaged: an entry's data runs past the end of the file"});
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        PakFile* pack = NewPakFile();
        EXPECT_FALSE(pack->Open(String(Save(b.bytes, "broken.vxk").c_str()), false, nullptr, String("gam"), 0, nullptr,
                                false));
        EXPECT_STREQ(pack->GetOpenFailure(), b.reason);
        DeletePakFile(pack);
    }
    // A path that names nothing, and a folder.
    for (const auto& place : {std::make_pair(m_folder.Path("missing.vxk"), "not found"),
                              std::make_pair(m_folder.Path(""), "a folder")}) {
        PakFile* pack = NewPakFile();
        EXPECT_FALSE(pack->Open(String(place.first.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
        EXPECT_STREQ(pack->GetOpenFailure(), place.second) << place.first;
        DeletePakFile(pack);
    }
    // A pack that opens has no failure to tell.
    PakFile* opened = OpenPack(Save(good, "good.vxk"));
    ASSERT_NE(opened, nullptr);
    EXPECT_STREQ(opened->GetOpenFailure(), "");
    DeletePakFile(opened);

    // Announced sizes that do not match the stream: the cap refuses a huge one before it sizes a block, and
    // a stream that produces another size than announced is corrupt.
    for (const uint32_t announced : {0x7FFFFFF0u, static_cast<uint32_t>(text.size() + 1)}) {
        const Bytes lying = ResealPack(good, [announced](std::vector<HandRecord>& records) {
            records[1].unpackedSize = announced;
        });
        PakFile* pack = OpenPack(Save(lying, "lying.vxk"));
        ASSERT_NE(pack, nullptr);
        WarningCatcher warnings;
        EXPECT_EQ(Read(*pack, "b.txt"), "<failed>");
        ASSERT_EQ(warnings.Get().size(), 1u);
        EXPECT_EQ(warnings.Get()[0], "PakFile::OpenFile : decompression failed, file has been corrupted");
        DeletePakFile(pack);
    }
}

// Backslashes, a trailing '/' and the data-root prefix find the entry; the first of two records with one
// path is kept; a disabled pack answers nothing.
TEST_F(PakFileTest, LookUpsForgiveSeparatorsAndTheDataRoot) {
    const Bytes pack = BuildHandPack(0x06, {RawRecord("Scripts/main.lua", ToBytes("first")),
                                            RawRecord("Scripts/main.lua", ToBytes("second"))});
    PakFile* reader = OpenPack(Save(pack));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetEntries().GetCount(), 1u);
    {
        TestCoreHost host;
        host.SetHomePath("/data/root");
        for (const char* path : {"Scripts/main.lua", "Scripts\\main.lua", "Scripts/main.lua/",
                                 "/data/root/Scripts/main.lua", "/data/root/Scripts\\main.lua"}) {
            EXPECT_EQ(Read(*reader, path), "first") << path;
        }
    }
    EXPECT_EQ(Read(*reader, "Scripts/other.lua"), "<failed>");

    reader->SetEnabled(false);
    uint32_t stored = 0;
    uint32_t unpacked = 0;
    EXPECT_EQ(Read(*reader, "Scripts/main.lua"), "<failed>");
    EXPECT_FALSE(reader->GetFileSize(String("Scripts/main.lua"), stored, unpacked));
    EXPECT_EQ(reader->GetFileCRC(String("Scripts/main.lua")), 0u);
    DeletePakFile(reader);
}

// Windows of a raw entry come descrambled at their own key position, also when they start inside the
// scrambled prefix; windows of a compressed entry or of a version 4 pack are cut from the content.
TEST_F(PakFileTest, WindowsNeverHoldStoredBytes) {
    const Bytes raw = MakeContent(10 * 1024, 10, false);
    const Bytes text = MakeContent(9000, 11, true);
    for (const uint8_t version : {6, 4}) {
        SCOPED_TRACE(static_cast<int>(version));
        PakFile* pack = OpenPack(Save(WritePack(version, PackCompression::kZLIB,
                                                {{"raw.bin", raw, PackEntryStorage::kRaw}, {"text.txt", text}})));
        ASSERT_NE(pack, nullptr);
        const std::string content = ToString(raw);
        struct Window {
            uint32_t offset;
            uint32_t length;
        } windows[] = {{0, 100}, {50, 100}, {4090, 20}, {4097, 3}, {10000, 5000}, {0, 20000}};
        for (const Window& w : windows) {
            uint32_t total = 0;
            EXPECT_EQ(Read(*pack, "raw.bin", w.offset, w.length, &total), content.substr(w.offset, w.length))
                << w.offset << "+" << w.length;
            EXPECT_EQ(total, raw.size());
        }
        EXPECT_EQ(Read(*pack, "raw.bin", 10240, 10), "<failed>");
        EXPECT_EQ(Read(*pack, "raw.bin", 5, 0), "<failed>");
        EXPECT_EQ(Read(*pack, "text.txt", 100, 50), ToString(text).substr(100, 50));

        // A stream's reads: the first window replaces the buffer, the later ones append.
        Buffer stream;
        stream.AddData(3, "old");
        uint32_t total = 0;
        for (uint32_t offset = 0; offset < raw.size(); offset += 3000) {
            ASSERT_TRUE(pack->OpenFile(String("raw.bin"), &stream, &total, offset, 3000));
        }
        EXPECT_EQ(ToString(stream), content);
        DeletePakFile(pack);
    }
}

// Up to version 5 the reader marks an entry whose content (CRC) an earlier entry holds at another offset;
// from version 6 the writer's flag is taken. Only unique entries answer GetFileCRC.
TEST_F(PakFileTest, UniqueContentFlag) {
    const Bytes same = ToBytes("same content");
    for (const uint8_t version : {5, 6}) {
        PakFile* pack = OpenPack(Save(WritePack(version, PackCompression::kZLIB,
                                                {{"a.txt", same}, {"b.txt", same}, {"c.txt", ToBytes("other")}})));
        ASSERT_NE(pack, nullptr);
        EXPECT_NE(pack->GetFileCRC(String("a.txt")), 0u);
        EXPECT_EQ(pack->GetFileCRC(String("b.txt")), 0u);
        EXPECT_NE(pack->GetFileCRC(String("c.txt")), 0u);
        EXPECT_EQ(Read(*pack, "b.txt"), "same content");
        DeletePakFile(pack);
    }
    // An entry pointing at the same bytes as an earlier one stays unique.
    const Bytes shared = BuildHandPack(0x05, [] {
        HandRecord first = RawRecord("a.txt", ToBytes("shared"));
        HandRecord second = first;
        second.path = "b.txt";
        second.keepOffset = true;
        return std::vector<HandRecord>{first, second};
    }());
    PakFile* pack = OpenPack(Save(shared));
    ASSERT_NE(pack, nullptr);
    EXPECT_NE(pack->GetFileCRC(String("b.txt")), 0u);
    DeletePakFile(pack);
}

// A table large enough for the reader's bulk sorts: a path listed again (with other bytes) keeps its first
// record, paths with and without zeros are keyed by their bytes up to the first zero, the entries come in
// key order, the first entry with the game extension names the game, whatever its place, and (up to version
// 5) only the first of the entries sharing their bytes at other offsets keeps the unique-content flag.
TEST_F(PakFileTest, LargeTablesKeepTheFirstRecordOfEachKey) {
    for (const uint8_t firstByte : {0x05, 0x06}) {
        SCOPED_TRACE(static_cast<int>(firstByte));
        std::vector<HandRecord> records;
        std::vector<std::string> expected;  // content of each distinct key, by path
        for (uint32_t i = 0; i < 1500; ++i) {
            const std::string path = "Resources/Models/model_" + std::to_string(i) + ".msh";
            records.push_back(RawRecord(path, ToBytes(i % 100 == 5 ? "shared" : "first " + std::to_string(i))));
            if (i % 7 == 0) records.push_back(RawRecord(path, ToBytes("again " + std::to_string(i))));
            if (i == 900) records.push_back(RawRecord("Games/Big.gam", ToBytes("game")));
            if (i == 950) records.push_back(RawRecord("Games/Later.gam", ToBytes("other game")));
        }
        // Cut at its zero byte, this path is the key of the one before it: the earlier record wins.
        records.push_back(RawRecord(std::string("Resources/Models/model_3.msh\0tail", 33), ToBytes("hidden")));
        PakFile* pack = NewPakFile();
        String gameName("Games/");
        ASSERT_TRUE(pack->Open(String(Save(BuildHandPack(firstByte, records)).c_str()), false, &gameName,
                               String("gam"), 0, nullptr, false));
        pack->SetEnabled(true);
        EXPECT_TRUE(gameName.EqualsText("Big"));
        const PakFile::EntryTable& entries = pack->GetEntries();
        EXPECT_EQ(entries.GetCount(), 1502u);
        for (uint32_t i = 1; i < entries.GetCount(); ++i) ASSERT_LT(entries.GetKeyAt(i - 1), entries.GetKeyAt(i));
        for (uint32_t i = 0; i < 1500; i += 7) {
            if (i % 100 == 5) continue;
            const std::string path = "Resources/Models/model_" + std::to_string(i) + ".msh";
            EXPECT_EQ(Read(*pack, path.c_str()), "first " + std::to_string(i));
        }
        for (uint32_t i = 5; i < 1500; i += 100) {
            const std::string path = "Resources/Models/model_" + std::to_string(i) + ".msh";
            EXPECT_EQ(Read(*pack, path.c_str()), "shared");
            const bool isUnique = firstByte == 0x06 || i == 5;
            EXPECT_EQ(pack->GetFileCRC(String(path.c_str())) != 0, isUnique) << i;
        }
        EXPECT_EQ(Read(*pack, "Games/Later.gam"), "other game");
        DeletePakFile(pack);
    }
}

// Small entries read forward, backward, scattered and in windows, raw and compressed, among entries too
// large for the read-ahead, all give their own bytes.
TEST_F(PakFileTest, SmallReadsInEveryOrderGiveTheirEntries) {
    std::vector<WriterEntry> entries;
    for (uint32_t i = 0; i < 300; ++i) {
        const size_t size = i % 50 == 0 ? 40000 + i : 200 + (i * 37) % 3000;
        entries.push_back(WriterEntry{"e" + std::to_string(1000 + i), MakeContent(size, i, i % 3 != 0),
                                      i % 2 == 0 ? PackEntryStorage::kRaw : PackEntryStorage::kCompressed});
    }
    PakFile* pack = OpenPack(Save(WritePack(6, PackCompression::kZLIB, entries)));
    ASSERT_NE(pack, nullptr);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < 300; ++i) order.push_back(i);
    for (uint32_t i = 300; i-- > 0;) order.push_back(i);
    for (uint32_t i = 0; i < 300; ++i) order.push_back((i * 97) % 300);
    for (const uint32_t i : order) {
        const WriterEntry& entry = entries[i];
        ASSERT_EQ(Read(*pack, entry.path.c_str()), ToString(entry.content)) << entry.path;
        if (i % 5 == 0) {
            const uint32_t offset = static_cast<uint32_t>(entry.content.size() / 3);
            EXPECT_EQ(Read(*pack, entry.path.c_str(), offset, 100), ToString(entry.content).substr(offset, 100));
        }
    }
    DeletePakFile(pack);
}

// The pack check: mode 0 tests the header and the table, mode 1 also every entry.
TEST_F(PakFileTest, ValidateFileChecksHeaderTableAndEntries) {
    const Bytes good = WritePack(6, PackCompression::kZLIB, {{"a.txt", MakeContent(5000, 12, true)}});
    Bytes entry = good;
    entry[entry.size() - 3] ^= 0x10;
    Bytes table = good;
    table[27] ^= 0x10;
    const String goodPath(Save(good, "good.vxk", 64).c_str());
    const String entryPath(Save(entry, "entry.vxk", 64).c_str());
    const String tablePath(Save(table, "table.vxk", 64).c_str());
    WarningCatcher warnings;
    EXPECT_TRUE(PakFile::ValidateFile(goodPath, 0, 64, 1));
    EXPECT_FALSE(PakFile::ValidateFile(goodPath, 0, 0, 0));
    EXPECT_TRUE(PakFile::ValidateFile(entryPath, 0, 64, 0));
    EXPECT_FALSE(PakFile::ValidateFile(entryPath, 0, 64, 1));
    EXPECT_FALSE(PakFile::ValidateFile(tablePath, 0, 64, 0));
    EXPECT_FALSE(PakFile::ValidateFile(String(m_folder.Path("none.vxk").c_str()), 0, 0, 1));

    // A path relative to the data root.
    EXPECT_FALSE(PakFile::ValidateFile(String("good.vxk"), 0, 64, 1));
    TestCoreHost host;
    host.SetHomePath(m_folder.Root());
    EXPECT_TRUE(PakFile::ValidateFile(String("good.vxk"), 0, 64, 1));
}

// An announced size reserves nothing that the stored bytes cannot produce: a 54-byte pack whose LZMA entry
// stores nothing and announces 0x1FFFFFFF bytes (and its zlib and UCL twins) fails its read with the heap's
// peak barely moving, while entries that really expand 100 times (zlib, UCL) and 1000 times (LZMA) still
// read byte-exact.
TEST_F(PakFileTest, AnnouncedSizesReserveOnlyWhatTheStreamCanProduce) {
    for (const uint8_t firstByte : {uint8_t(0x06 | Format::kCompressionLZMA), uint8_t(0x06), uint8_t(0x02)}) {
        SCOPED_TRACE(static_cast<int>(firstByte));
        HandRecord empty{"big.bin", Bytes(), 0x1FFFFFFFu, 0, 0, 0};
        const Bytes tiny = BuildHandPack(firstByte, {empty});
        ASSERT_EQ(tiny.size(), 54u);
        PakFile* pack = OpenPack(Save(tiny, "tiny.vxk"));
        ASSERT_NE(pack, nullptr);
        WarningCatcher warnings;
        const uint32_t start = Memory::GetAllocatedBytes();
        Memory::ResetPeakAllocatedBytes();
        EXPECT_EQ(Read(*pack, "big.bin"), "<failed>");
        EXPECT_LT(Memory::GetPeakAllocatedBytes() - start, 1u << 20);
        ASSERT_EQ(warnings.Get().size(), 1u);
        EXPECT_EQ(warnings.Get()[0], "PakFile::OpenFile : decompression failed, file has been corrupted");
        DeletePakFile(pack);
    }

    // Mostly one byte, with a varied byte every few KiB so that the streams are not trivial.
    Bytes sparse(4 << 20, 'a');
    for (size_t i = 0; i < sparse.size(); i += 4099) sparse[i] = static_cast<uint8_t>('b' + i % 7);
    struct Case {
        uint8_t version;
        PackCompression compression;
        uint32_t ratio;
    };
    for (const Case& c : {Case{6, PackCompression::kZLIB, 100}, Case{6, PackCompression::kLZMA, 1000},
                          Case{2, PackCompression::kUCL, 100}}) {
        SCOPED_TRACE(static_cast<int>(c.compression));
        PakFile* expanding = OpenPack(Save(WritePack(c.version, c.compression, {{"sparse.bin", sparse}}), "ratio.vxk"));
        ASSERT_NE(expanding, nullptr);
        uint32_t stored = 0;
        uint32_t unpacked = 0;
        ASSERT_TRUE(expanding->GetFileSize(String("sparse.bin"), stored, unpacked));
        EXPECT_GE(unpacked / stored, c.ratio);
        EXPECT_TRUE(Read(*expanding, "sparse.bin") == ToString(sparse));
        DeletePakFile(expanding);
    }
}

// An open pack's file is closed on exec: a program started by System::OpenURL (a stand-in that lists its
// own descriptors through /proc) does not hold it.
TEST_F(PakFileTest, TheURLOpenerInheritsNoOpenPack) {
    TempFolder& folder = m_folder;
    const std::string packPath = Save(WritePack(6, PackCompression::kZLIB, {{"a.txt", ToBytes("a")}}), "open.vxk");
    PakFile* pack = OpenPack(packPath);
    ASSERT_NE(pack, nullptr);

    const std::string listing = folder.Path("descriptors");
    ASSERT_TRUE(folder.Write("opener", "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > '" + listing +
                                           ".part'\nmv '" + listing + ".part' '" + listing + "'\n"));
    const std::string opener = folder.Path("opener");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    System::SetURLOpenerProgram(opener.c_str());
    EXPECT_TRUE(System::OpenURL(String("https://example.com/")));
    System::SetURLOpenerProgram(nullptr);
    TestFixtures::WaitUntil([&] { return access(listing.c_str(), F_OK) == 0; });
    const std::string descriptors = folder.Read("descriptors");
    ASSERT_NE(descriptors, "<missing>");
    EXPECT_EQ(descriptors.find(packPath), std::string::npos) << descriptors;
    DeletePakFile(pack);
}

}  // namespace PakFileTestFile
