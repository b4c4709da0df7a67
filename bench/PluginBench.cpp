// The plug-in step of opening a pack whose manifest carries an oversized certificate body (100 KB, 400 KB
// and 1.6 MB, packed by zlib into a few hundred bytes to a few KiB), beside OpenSSL reading the same body as
// a PEM certificate: the time's growth per 4x of size (about 4 when the step is linear) and the ratio to
// OpenSSL at 400 KB.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "PackWriter/PackWriter.h"
#include "PairedBench.h"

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

void StepOnce(const Buffer& image) {
    PakFile pack;
    String folder("/nonexistent-plugin-folder/");
    if (!pack.OpenFromMemory(image, false, nullptr, String("gam"), 0, &folder)) std::abort();
    benchmark::DoNotOptimize(folder.GetBuffer());
}

// The step on a `bodySize` body beside the step on a body 4x smaller.
void AddGrowth(size_t bodySize, const char* label, const char* smaller) {
    PairedBench::Comparison comparison("plug-in step (growth per 4x)", label, smaller);
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 2.0;
    PairedBench::Add(comparison, [bodySize] {
        auto large = std::make_shared<Buffer>(MakePack(bodySize));
        auto small = std::make_shared<Buffer>(MakePack(bodySize / 4));
        return PairedBench::MakeSides([large] { StepOnce(*large); }, [small] { StepOnce(*small); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    Log::Mute();
    AddGrowth(400000, "400 KB certificate body", "100 KB body");
    AddGrowth(1600000, "1.6 MB certificate body", "400 KB body");
    PairedBench::Comparison comparison("plug-in step", "400 KB certificate body", "OpenSSL PEM read");
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 2.0;
    PairedBench::Add(comparison, [] {
        auto image = std::make_shared<Buffer>(MakePack(400000));
        auto pem = std::make_shared<std::string>("-----BEGIN CERTIFICATE-----\n" + std::string(400000, 'A') +
                                                 "-----END CERTIFICATE-----");
        return PairedBench::MakeSides([image] { StepOnce(*image); },
                                      [pem] {
                                          BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
                                          X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
                                          benchmark::DoNotOptimize(certificate);
                                          X509_free(certificate);
                                          BIO_free(bio);
                                      });
    });
    const int status = PairedBench::PairedMain(argc, argv);
    Log::Unmute();
    return status;
}
