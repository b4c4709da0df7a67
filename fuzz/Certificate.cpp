// Checks arbitrary text as a PEM certificate (chain to the built-in authorities, with and without the
// tolerated errors, and its readable dump) and checks a signature over data under it. The input is split
// at its first two zero bytes into the certificate, the signature and the signed data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (256u << 10)) return 0;
    const uint8_t* end = data + size;
    const uint8_t* first = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const uint8_t* second = first != nullptr ? static_cast<const uint8_t*>(std::memchr(first + 1, 0, end - first - 1))
                                             : nullptr;
    String certificate;
    certificate.AppendBytes(static_cast<uint32_t>((first != nullptr ? first : end) - data), data);
    VerifyCertificate(certificate, false, false);
    VerifyCertificate(certificate, true, true);
    GetCertificateText(certificate);
    if (first != nullptr && second != nullptr) {
        Buffer signature;
        signature.AddData(static_cast<uint32_t>(second - first - 1), first + 1);
        Buffer signedData;
        signedData.AddData(static_cast<uint32_t>(end - second - 1), second + 1);
        VerifyFileSignature(certificate, signature, signedData);
    }
    return 0;
}
