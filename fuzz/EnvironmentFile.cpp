// Takes arbitrary bytes as a user's .sts environment file: the header, the zlib stream bounded by the claimed
// raw length, then the record set (version 2) or the environment XML (version 1). A file that decodes is
// written again as a record set and must decode to the same number of variables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ClientCore/Engine/ClientSession.h"
#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "FuzzSupport.h"

using namespace Nalvora::ClientCore;
using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    StringHashTable<AIVariable> variables;
    if (!ClientSession::DecodeEnvironmentFile(data, static_cast<uint32_t>(size), variables)) {
        if (variables.GetCount() != 0) std::abort();
        return 0;
    }
    Buffer records;
    if (!ClientSession::WriteEnvironmentRecords(variables, nullptr, records)) return 0;
    Buffer file;
    uint32_t packed = records.GetSize() + records.GetSize() / 1000 + 32;
    if (!file.Reserve(packed + ClientSession::kEnvironmentFileHeaderSize)) return 0;
    if (!Compression::CompressZLIB(records.GetData(), records.GetSize(),
                                   file.GetData() + ClientSession::kEnvironmentFileHeaderSize, packed)) {
        std::abort();
    }
    const uint32_t rawLength = records.GetSize();
    file.GetData()[0] = ClientSession::kEnvironmentFileVersion;
    std::memcpy(file.GetData() + 1, &rawLength, 4);
    file.SetDataSize(packed + ClientSession::kEnvironmentFileHeaderSize);
    StringHashTable<AIVariable> again;
    if (!ClientSession::DecodeEnvironmentFile(file.GetData(), file.GetSize(), again) ||
        again.GetCount() != variables.GetCount()) {
        std::abort();
    }
    return 0;
}
