// Pack reads and opens. An entry read through PakFile::OpenFile (file read, descrambling, CRC test,
// decompression) beside the decoder alone on the same stored stream held in memory: zlib's uncompress for
// zlib packs at 1 KiB to 1 MiB, the LZMA SDK's LzmaDecode for LZMA packs. PakFile::Open of packs of 100 to
// 100k entries beside the open of a pack ten times smaller, which a linear open makes 10x.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <lzma/LzmaDec.h>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "PackWriter/PackWriter.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using Nalvora::Tools::PackCompression;
using Nalvora::Tools::PackEntryStorage;
using Nalvora::Tools::PackWriter;
using PairedBench::Comparison;

namespace {

// Builds temporary packs with PackWriter and times the engine's reading of them against a
// baseline. AddRead and AddOpen each register a comparison with a setup lambda that writes its
// packs and returns two closures, one per side. The closures share ownership of what the setup
// made through shared_ptr, so a pack file stays on disk until the last closure holding it goes.
// For reads, ReadFixture also takes the written file apart by its header, so that the baseline
// decodes the same stored bytes the engine reads.
typedef std::vector<uint8_t> Bytes;

// Text-like contents: words from a small vocabulary with a random byte now and then.
Bytes MakeContent(size_t size, uint32_t seed) {
    // The generator is seeded by the caller and its sequence is fixed by the standard, so a given
    // size and seed give the same bytes on every run. The modulus 7 below is the length of this
    // table and has to change with it.
    static const char* const kWords[] = {"vertex ", "normal ", "texture ", "scene ", "object ", "0.125 ", "\n"};
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        if (random() % 8 == 0) {
            bytes.push_back(static_cast<uint8_t>(random()));
        } else {
            // The size test inside the loop cuts the last word short, so the result has exactly
            // `size` bytes.
            for (const char* c = kWords[random() % 7]; *c != '\0' && bytes.size() < size; ++c) bytes.push_back(*c);
        }
    }
    return bytes;
}

std::string TemporaryPath() {
    // mkstemp writes the chosen name over the X's, so this must be a writable array. It also
    // creates the file, which reserves the name; the descriptor is closed because the pack is
    // later written and opened by path.
    char pattern[] = "/tmp/q3v-pack-bench-XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor >= 0) close(descriptor);
    return pattern;
}

uint32_t ReadU32(const uint8_t* bytes) {
    // Little-endian whatever the host: bytes 10 02 00 00 (hex) give 0x210, or 528. Widening before
    // the shift keeps a high top byte out of a signed int's sign bit.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A pack file of `count` compressed entries of `size` bytes, opened, with each entry's stored stream
// (descrambled, exactly what the decoder receives) kept in memory for the reference side.
struct ReadFixture {
    std::string path;
    PakFile pack;
    std::vector<String> names;
    // Runs parallel to unpackedSizes, and to names only if every entry was found, which IsReady
    // checks.
    std::vector<Bytes> streams;
    std::vector<uint32_t> unpackedSizes;

    ReadFixture(PackCompression compression, size_t size, size_t count) : path(TemporaryPath()) {
        PackWriter writer(6, compression);
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i) {
            const Bytes content = MakeContent(size, static_cast<uint32_t>(i + 1));
            paths.push_back("Resources/Entries/entry" + std::to_string(i) + ".txt");
            writer.AddEntry(paths.back(), content.data(), content.size(), PackEntryStorage::kCompressed);
        }
        // A failure here or in the open below is only printed and construction goes on; the caller
        // learns of missing streams from IsReady.
        if (!writer.WriteFile(path)) std::fprintf(stderr, "PackBench: %s\n", writer.GetError().c_str());
        if (!pack.Open(String(path.c_str()), false, nullptr, String("gam"), 0, nullptr, false)) {
            std::fprintf(stderr, "PackBench: cannot open %s\n", path.c_str());
        }
        pack.SetEnabled(true);

        std::ifstream file(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const Bytes image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Returning here leaves streams empty, so IsReady is false, and the header reads below
        // stay within the image.
        if (image.size() < PakFileFormat::kHeaderSize) return;
        uint8_t key[4];
        PakFileFormat::MakeScrambleKey(ReadU32(&image[PakFileFormat::kHeaderKeyFieldOffset]), key);
        const uint32_t dataStart = ReadU32(&image[PakFileFormat::kHeaderDataOffsetOffset]);
        for (const std::string& name : paths) {
            names.push_back(String(name.c_str()));
            // Entries are looked up by the CRC-32 of the path exactly as it was given to the
            // writer. A miss adds a name but no stream, which makes the two counts differ.
            const PakFile::PakFileEntry* entry = pack.GetEntry(CRC32Of(name));
            if (entry == nullptr) continue;
            // Entry offsets count from the start of the data area, not of the file: with dataStart
            // 64, dataOffset 100 and storedSize 40, the stream is bytes 164 to 203.
            Bytes stream(image.begin() + dataStart + entry->dataOffset,
                         image.begin() + dataStart + entry->dataOffset + entry->storedSize);
            PakFileFormat::Scramble(stream.data(), static_cast<uint32_t>(stream.size()), key, 0);
            streams.push_back(stream);
            unpackedSizes.push_back(entry->unpackedSize);
        }
    }
    // This body runs before the pack member is destroyed; on POSIX, removing the name leaves an
    // already open descriptor usable.
    ~ReadFixture() { std::remove(path.c_str()); }

    static uint32_t CRC32Of(const std::string& text) {
        return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    }
    bool IsReady() const { return !streams.empty() && streams.size() == names.size(); }
};

// The same allocator as the engine's decoder: the C library's.
void* SdkAlloc(void*, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc g_sdkAllocator = {SdkAlloc, SdkFree};

// Each call reads the next entry of the pack; the reference decodes the next stream.
void AddRead(PackCompression compression, size_t size, const char* label, size_t count, double limit) {
    const bool isLZMA = compression == PackCompression::kLZMA;
    const Comparison comparison = PairedBench::AtMost(isLZMA ? "pack entry read, LZMA" : "pack entry read, zlib", label,
                                          isLZMA ? "LzmaDecode" : "zlib uncompress", limit);
    PairedBench::Add(comparison, [compression, size, count, isLZMA]() -> PairedBench::Sides {
        auto fixture = std::make_shared<ReadFixture>(compression, size, count);
        if (!fixture->IsReady()) return PairedBench::Sides();
        auto engineOut = std::make_shared<Buffer>();
        auto referenceOut = std::make_shared<Bytes>(size + 1);
        // Each side has its own counter, so both walk the entries in the same order however their
        // calls are interleaved. With 512 entries, the call after entry 511 wraps to entry 0.
        auto engineNext = std::make_shared<size_t>(0);
        auto referenceNext = std::make_shared<size_t>(0);
        return PairedBench::MakeSides(
            [fixture, engineOut, engineNext] {
                const size_t i = (*engineNext)++ % fixture->names.size();
                uint32_t produced = 0;
                if (!fixture->pack.OpenFile(fixture->names[i], engineOut.get(), &produced)) std::abort();
                benchmark::DoNotOptimize(engineOut->GetData());
            },
            [fixture, referenceOut, referenceNext, isLZMA] {
                const size_t i = (*referenceNext)++ % fixture->streams.size();
                const Bytes& stream = fixture->streams[i];
                if (isLZMA) {
                    // In and out: the capacity going in, the bytes written coming back, so it is
                    // set afresh for each call. The extra byte fits because referenceOut holds
                    // size + 1.
                    SizeT produced = fixture->unpackedSizes[i] + 1;
                    // The stored stream opens with the LZMA properties, which LzmaDecode takes as
                    // a separate argument; a stream of 1005 bytes has 1000 of coded data after the
                    // 5 of properties.
                    SizeT streamSize = stream.size() - LZMA_PROPS_SIZE;
                    ELzmaStatus status;
                    if (LzmaDecode(referenceOut->data(), &produced, stream.data() + LZMA_PROPS_SIZE, &streamSize,
                                   stream.data(), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status,
                                   &g_sdkAllocator) != SZ_OK) {
                        std::abort();
                    }
                } else {
                    uLongf produced = fixture->unpackedSizes[i] + 1;
                    if (uncompress(referenceOut->data(), &produced, stream.data(), stream.size()) != Z_OK) std::abort();
                }
                benchmark::DoNotOptimize(referenceOut->data());
            });
    });
}

// A pack of `count` small raw entries with resource-like paths.
std::shared_ptr<std::string> WriteOpenPack(size_t count) {
    PackWriter writer(6, PackCompression::kZLIB);
    char name[96];
    for (size_t i = 0; i < count; ++i) {
        // Entry 100 becomes Resources/Models/group_003/model_000100.msh, since 100 % 97 is 3. The
        // index in the file name keeps the paths distinct.
        std::snprintf(name, sizeof(name), "Resources/Models/group_%03zu/model_%06zu.msh", i % 97, i);
        const std::string content = "content of " + std::to_string(i);
        writer.AddEntry(name, content, PackEntryStorage::kRaw);
    }
    // The deleter removes the file along with the string, so the pack lasts as long as the
    // closures that open it.
    auto path = std::shared_ptr<std::string>(new std::string(TemporaryPath()), [](std::string* p) {
        std::remove(p->c_str());
        delete p;
    });
    if (!writer.WriteFile(*path)) std::fprintf(stderr, "PackBench: %s\n", writer.GetError().c_str());
    return path;
}

void OpenOnce(const std::string& path) {
    // A new PakFile for each call, so its construction and destruction are timed with the open.
    PakFile pack;
    String gameName("Games/");
    if (!pack.Open(String(path.c_str()), false, &gameName, String("gam"), 0, nullptr, false)) std::abort();
    benchmark::DoNotOptimize(pack.GetEntries().GetCount());
}

// Open of `count` entries beside the open of count / 10.
void AddOpen(size_t count, const char* label, const char* smaller, double limit) {
    Comparison comparison = PairedBench::AtMost("pack open (growth per 10x)", label, smaller, limit);
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 3.0;
    PairedBench::Add(comparison, [count] {
        auto large = WriteOpenPack(count);
        // For 100000 entries the smaller pack has 10000, so linear growth gives a ratio near 10
        // and the limit of 12 in main leaves a fifth above it.
        auto small = WriteOpenPack(count / 10);
        return PairedBench::MakeSides([large] { OpenOnce(*large); }, [small] { OpenOnce(*small); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    Log::Enable(false);
    // Entry counts fall as sizes grow, which bounds the data held in memory: 512 entries of 1 KiB
    // make 512 KiB, 8 of 1 MiB make 8 MiB.
    AddRead(PackCompression::kZLIB, 1u << 10, "1 KiB entries", 512, 1.3);
    AddRead(PackCompression::kZLIB, 10u << 10, "10 KiB entries", 256, 1.15);
    AddRead(PackCompression::kZLIB, 100u << 10, "100 KiB entries", 64, 0);
    AddRead(PackCompression::kZLIB, 1u << 20, "1 MiB entries", 8, 1.1);
    AddRead(PackCompression::kLZMA, 1u << 10, "1 KiB entries", 512, 0);
    AddRead(PackCompression::kLZMA, 10u << 10, "10 KiB entries", 256, 1.1);
    AddRead(PackCompression::kLZMA, 1u << 20, "1 MiB entries", 4, 0);
    AddOpen(1000, "1k entries", "100 entries", 0);
    AddOpen(10000, "10k entries", "1k entries", 0);
    AddOpen(100000, "100k entries", "10k entries", 12);
    return PairedBench::PairedMain(argc, argv);
}
