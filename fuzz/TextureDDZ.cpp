// Reads arbitrary bytes as a .ddz texture file through the texture's DDZ reader, on the NULL driver with the block
// formats forced on.
#include <cstddef>
#include <cstdint>

#include "TextureFuzzSupport.h"

Q3V_TEXTURE_FILE_FUZZER("Fuzz.ddz")
