// Reads arbitrary bytes as a .tga texture file through the texture's TGA reader, on the NULL driver with the block
// formats forced on.
#include <cstddef>
#include <cstdint>

#include "TextureFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TextureFuzzSupport::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TextureFuzzSupport::kMaxInputSize) return 0;
    TextureFuzzSupport::Load("Fuzz.tga", data, size);
    return 0;
}
