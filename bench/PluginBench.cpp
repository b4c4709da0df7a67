// The plug-in step of opening a pack whose manifest carries an oversized certificate body (100 KB, 400 KB
// and 1.6 MB, packed by zlib into a few hundred bytes to a few KiB), beside OpenSSL reading the same body as
// a PEM certificate; prints the time's growth per 4x of size (about 4 when the step is linear) and the
// ratio to OpenSSL at 400 KB.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "PackWriter/PackWriter.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

const char* const kLibrary = "Plugins/Big/Contents/Linux/big.so";

void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A pack of one plug-in: its manifest's certificate body is `bodySize` bytes of base64 text, and its one
// signature block lists the library with a signature of filler bytes.
Buffer MakePack(size_t bodySize) {
    std::string manifest = "<manifest>\n  <certificate>" + std::string(bodySize, 'A') + "</certificate>\n</manifest>\n";
    PutU32(manifest, 1);
    PutU32(manifest, PakFileFormat::kSignatureBlockTypeFileList);
    PutU32(manifest, 1);
    PutU32(manifest, CRC32::ComputeText(kLibrary, 0));
    manifest.append(PakFileFormat::kPlainSignatureSize, 'Z');
    Nalvora::Tools::PackWriter writer(6, Nalvora::Tools::PackCompression::kZLIB);
    writer.AddEntry("Plugins/Big/Manifest.xml", manifest);
    writer.AddEntry(kLibrary, std::string("\x7f" "ELF"));
    std::vector<uint8_t> bytes;
    Buffer pack;
    if (writer.Build(bytes)) pack.AddData(static_cast<uint32_t>(bytes.size()), bytes.data());
    return pack;
}

void BM_PluginStep(benchmark::State& state) {
    const Buffer image = MakePack(static_cast<size_t>(state.range(0)));
    Log::Mute();
    for (auto _ : state) {
        PakFile pack;
        String folder("/nonexistent-plugin-folder/");
        if (!pack.OpenFromMemory(image, false, nullptr, String("gam"), 0, &folder)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(folder.GetBuffer());
    }
    Log::Unmute();
    state.counters["pack bytes"] = image.GetSize();
}
BENCHMARK(BM_PluginStep)->Arg(100000)->Arg(400000)->Arg(1600000)->Unit(benchmark::kMillisecond);

void BM_OpenSSLReadPEM(benchmark::State& state) {
    const std::string pem = "-----BEGIN CERTIFICATE-----\n" + std::string(static_cast<size_t>(state.range(0)), 'A') +
                            "-----END CERTIFICATE-----";
    for (auto _ : state) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(certificate);
        X509_free(certificate);
        BIO_free(bio);
    }
}
BENCHMARK(BM_OpenSSLReadPEM)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    const double t100 = reporter.GetTime("BM_PluginStep/100000");
    const double t400 = reporter.GetTime("BM_PluginStep/400000");
    const double t1600 = reporter.GetTime("BM_PluginStep/1600000");
    if (t100 > 0.0 && t400 > 0.0 && t1600 > 0.0) {
        std::printf("Plug-in step time growth per 4x of certificate body: 100 KB -> 400 KB %.2f, 400 KB -> 1.6 MB %.2f\n",
                    t400 / t100, t1600 / t400);
    }
    reporter.PrintRatio("Plug-in step / OpenSSL PEM read time ratio at a 400 KB certificate body",
                        "BM_PluginStep/400000", "BM_OpenSSLReadPEM/400000");
    return 0;
}
