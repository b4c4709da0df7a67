// Reading a 50 MiB pack of zlib entries whole through PakFile::OpenFile (file read, descrambling, CRC test,
// decompression) beside zlib's uncompress of the same compressed payloads held in memory; prints the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "PackWriter/PackWriter.h"
#include "RatioReporter.h"

using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::PakFile;
using Nalvora::EngineCore::String;

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr size_t kEntryCount = 50;
constexpr size_t kEntrySize = 1u << 20;
constexpr size_t kTotalSize = kEntryCount * kEntrySize;

// Text-like contents: words from a small vocabulary with a random byte now and then.
Bytes MakeContent(uint32_t seed) {
    static const char* const kWords[] = {"vertex ", "normal ", "texture ", "scene ", "object ", "0.125 ", "\n"};
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(kEntrySize);
    while (bytes.size() < kEntrySize) {
        if (random() % 8 == 0) {
            bytes.push_back(static_cast<uint8_t>(random()));
        } else {
            for (const char* c = kWords[random() % 7]; *c != '\0' && bytes.size() < kEntrySize; ++c) bytes.push_back(*c);
        }
    }
    return bytes;
}

struct Fixture {
    std::string packPath;
    std::vector<std::string> names;
    std::vector<Bytes> payloads;  // the zlib streams the pack stores
    PakFile pack;

    Fixture() {
        char pattern[] = "/tmp/q3v-pack-bench-XXXXXX";
        const int descriptor = mkstemp(pattern);
        if (descriptor >= 0) close(descriptor);
        packPath = pattern;
        Nalvora::Tools::PackWriter writer(6, Nalvora::Tools::PackCompression::kZLIB);
        for (size_t i = 0; i < kEntryCount; ++i) {
            const Bytes content = MakeContent(static_cast<uint32_t>(i + 1));
            names.push_back("Resources/entry" + std::to_string(i) + ".txt");
            writer.AddEntry(names.back(), content.data(), content.size(), Nalvora::Tools::PackEntryStorage::kCompressed);
            uLongf size = compressBound(kEntrySize);
            Bytes payload(size);
            compress2(payload.data(), &size, content.data(), kEntrySize, 9);
            payload.resize(size);
            payloads.push_back(payload);
        }
        if (!writer.WriteFile(packPath)) std::fprintf(stderr, "PackBench: %s\n", writer.GetError().c_str());
        pack.Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false);
        pack.SetEnabled(true);
    }
    ~Fixture() { std::remove(packPath.c_str()); }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotalSize));
}

void BM_PakFileOpenFile(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    Buffer out;
    for (auto _ : state) {
        for (const std::string& name : fixture.names) {
            uint32_t size = 0;
            if (!fixture.pack.OpenFile(String(name.c_str()), &out, &size)) state.SkipWithError("OpenFile failed");
            benchmark::DoNotOptimize(out.GetData());
        }
    }
    SetBytes(state);
}
BENCHMARK(BM_PakFileOpenFile)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    Bytes out(kEntrySize + 1);
    for (auto _ : state) {
        for (const Bytes& payload : fixture.payloads) {
            uLongf size = out.size();
            if (uncompress(out.data(), &size, payload.data(), payload.size()) != Z_OK) {
                state.SkipWithError("uncompress failed");
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    SetBytes(state);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    reporter.PrintRatio("PakFile::OpenFile / zlib uncompress time ratio on a 50 MiB pack of zlib entries",
                        "BM_PakFileOpenFile", "BM_ZlibUncompress");
    return 0;
}
