// Reads arbitrary bytes as a .jpg texture file through the texture's JPEG reader: the header on the calling thread,
// the decode on the decoder's thread, waited for and completed.
#include <cstddef>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "TextureFuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TextureFuzzSupport::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TextureFuzzSupport::kMaxInputSize) return 0;
    // The decoder's full-size scratch image follows the header's size alone: huge headers measure the heap, not
    // the reader.
    uint32_t width = 0;
    uint32_t height = 0;
    ImageUtils::GetJPGInfo(data, static_cast<uint32_t>(size), width, height);
    if (static_cast<uint64_t>(width) * height * 3 > (64u << 20)) return 0;
    TextureFuzzSupport::Load("Fuzz.jpg", data, size);
    return 0;
}
