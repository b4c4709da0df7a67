// Reads arbitrary bytes as a .dds texture file through the texture's DDS reader, on the NULL driver with the block
// formats forced on.
#include <cstddef>
#include <cstdint>

#include "TextureFuzzSupport.h"

Q3V_TEXTURE_FILE_FUZZER("Fuzz.dds")
