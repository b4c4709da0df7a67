// zlib and LZMA decompression through Compression beside direct calls of zlib's uncompress and the LZMA
// SDK's LzmaDecode on the same 1 MiB; prints the time ratio of each pair.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "RatioReporter.h"

using Nalvora::EngineCore::Compression;

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr size_t kDataSize = 1u << 20;

// The first parameter is the allocator itself, which malloc has no use for.
void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc g_sdkAllocator = {SdkAlloc, SdkFree};

// Text-like bytes: words from a small vocabulary with a random byte now and then.
const Bytes& Data() {
    static const Bytes data = [] {
        static const char* const kWords[] = {"vertex ", "normal ", "texture ", "scene ", "object ", "0.125 ", "\n"};
        // The fixed seed gives the same bytes in every run, so ratios from different runs can be
        // compared.
        std::mt19937 random(1);
        Bytes bytes;
        while (bytes.size() < kDataSize) {
            if (random() % 8 == 0) {
                bytes.push_back(static_cast<uint8_t>(random()));
            } else {
                // The size test inside the word cuts the last word short, so the data is exactly
                // 1,048,576 bytes.
                for (const char* c = kWords[random() % 7]; *c != '\0' && bytes.size() < kDataSize; ++c) {
                    bytes.push_back(*c);
                }
            }
        }
        return bytes;
    }();
    return data;
}

const Bytes& ZlibData() {
    static const Bytes packed = [] {
        // compressBound gives the worst-case packed size, so the output fits even if the data does
        // not shrink. size goes in as the capacity and comes back as the bytes written.
        Bytes out(compressBound(kDataSize));
        uLongf size = out.size();
        compress2(out.data(), &size, Data().data(), kDataSize, 9);
        out.resize(size);
        return out;
    }();
    return packed;
}

// 5 property bytes, then the raw stream.
const Bytes& LzmaData() {
    static const Bytes packed = [] {
        CLzmaEncProps properties;
        LzmaEncProps_Init(&properties);
        // Half as much again as the input leaves room for the property bytes and for data that
        // packs badly.
        Bytes out(kDataSize + kDataSize / 2);
        SizeT streamSize = out.size() - LZMA_PROPS_SIZE;
        SizeT propertySize = LZMA_PROPS_SIZE;
        // The encoder writes the properties to the front of the buffer and the stream behind them,
        // so one block holds all that a decoder needs. streamSize enters as the room available and
        // returns as the length used.
        LzmaEncode(out.data() + LZMA_PROPS_SIZE, &streamSize, Data().data(), kDataSize, &properties, out.data(),
                   &propertySize, 0, nullptr, &g_sdkAllocator, &g_sdkAllocator);
        out.resize(LZMA_PROPS_SIZE + streamSize);
        return out;
    }();
    return packed;
}

void SetBytes(benchmark::State& state) {
    // Throughput is counted in unpacked bytes, so the engine and the direct calls are measured on
    // the same scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
}

void BM_EngineZlib(benchmark::State& state) {
    // Fetched before the loop: the first call does the packing, which must stay out of the
    // measured time.
    const Bytes& packed = ZlibData();
    Bytes out(kDataSize);
    for (auto _ : state) {
        uint32_t size = kDataSize;
        if (!Compression::DecompressZLIB(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), size)) {
            state.SkipWithError("DecompressZLIB failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_EngineZlib);

void BM_DirectZlib(benchmark::State& state) {
    const Bytes& packed = ZlibData();
    Bytes out(kDataSize);
    for (auto _ : state) {
        // uncompress overwrites size with the length it produced, so the capacity is set again for
        // each iteration.
        uLongf size = kDataSize;
        if (uncompress(out.data(), &size, packed.data(), packed.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_DirectZlib);

void BM_EngineLzma(benchmark::State& state) {
    // The engine gets the whole block, with the property bytes in front of the stream.
    const Bytes& packed = LzmaData();
    Bytes out(kDataSize);
    for (auto _ : state) {
        uint32_t size = kDataSize;
        if (!Compression::DecompressLZMA(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), size)) {
            state.SkipWithError("DecompressLZMA failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_EngineLzma);

void BM_DirectLzma(benchmark::State& state) {
    const Bytes& packed = LzmaData();
    Bytes out(kDataSize);
    for (auto _ : state) {
        // Both sizes are in and out values: room in the output and bytes written, then bytes
        // available and bytes consumed. They have to be set again for every call.
        SizeT size = kDataSize;
        SizeT streamSize = packed.size() - LZMA_PROPS_SIZE;
        ELzmaStatus status;
        // The properties and the stream are passed apart, both from the one block. LZMA_FINISH_ANY
        // lets decoding stop once the output is full, without asking for an end mark.
        if (LzmaDecode(out.data(), &size, packed.data() + LZMA_PROPS_SIZE, &streamSize, packed.data(), LZMA_PROPS_SIZE,
                       LZMA_FINISH_ANY, &status, &g_sdkAllocator) != SZ_OK) {
            state.SkipWithError("LzmaDecode failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_DirectLzma);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    // The benchmarks have to run first, since the ratios below are made from the times the
    // reporter has collected.
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    char label[128];
    std::snprintf(label, sizeof(label), "Compression::DecompressZLIB / zlib uncompress time ratio on %zu KiB",
                  kDataSize / 1024);
    // The two names must match the functions registered with BENCHMARK; renaming one of those
    // means changing it here too.
    reporter.PrintRatio(label, "BM_EngineZlib", "BM_DirectZlib");
    std::snprintf(label, sizeof(label), "Compression::DecompressLZMA / LzmaDecode time ratio on %zu KiB",
                  kDataSize / 1024);
    reporter.PrintRatio(label, "BM_EngineLzma", "BM_DirectLzma");
    return 0;
}
