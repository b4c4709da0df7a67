// Shared set-up of the texture reader harnesses: the Kernel with its device opened on the NULL driver, the block
// formats forced on (so the PVR, ETC and ATC readers parse instead of refusing at once) and the processor copy
// kept (so every byte handed to the driver is read), and one load of the served file through a fresh texture.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"

namespace TextureFuzzSupport {

using namespace Nalvora::EngineCore;

// Inputs above this size are skipped: the readers' cost grows with the data, not with new paths.
constexpr size_t kMaxInputSize = 1u << 20;

void Start();

// Start, with the device's texture size limit lowered: every size is reached, none costs much.
void StartWithTextureLimit(uint32_t limit);

// Serves the bytes as `name` and reads them with the reader of its extension into a new texture; a JPEG decode
// is waited for and completed before the texture goes.
void Load(const char* name, const uint8_t* data, size_t size);

}  // namespace TextureFuzzSupport

// The two entry points of a harness that reads its input as a texture file named `name` (its extension chooses
// the reader).
#define Q3V_TEXTURE_FILE_FUZZER(name)                                                              \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                           \
        TextureFuzzSupport::Start();                                                               \
        return 0;                                                                                  \
    }                                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                      \
        if (size <= TextureFuzzSupport::kMaxInputSize) TextureFuzzSupport::Load(name, data, size); \
        return 0;                                                                                  \
    }
