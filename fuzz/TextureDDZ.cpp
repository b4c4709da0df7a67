// Reads arbitrary bytes as a .ddz texture file through the texture's DDZ reader, on the NULL driver with the block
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
    TextureFuzzSupport::Load("Fuzz.ddz", data, size);
    return 0;
}
