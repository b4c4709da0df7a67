// Reads arbitrary bytes as a .etc texture file through the texture's ETC reader, on the NULL driver with the block
// formats forced on.
#include <cstddef>
#include <cstdint>

#include "TextureFuzzSupport.h"

Q3V_TEXTURE_FILE_FUZZER("Fuzz.etc")
