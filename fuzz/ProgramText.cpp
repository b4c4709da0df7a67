// Writes the generic vertex and fragment program texts of a key that the input chooses (as a script's shader list
// can), for the input's texture units and parameter budget, into a buffer of the input's size: the writer must
// stay inside it and, given the whole program text buffer, always fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramText.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Key (8 bytes), texture units (1), vertex program parameters (2), buffer size (2).
    if (size < 13) return 0;
    uint64_t key;
    std::memcpy(&key, data, sizeof(key));
    const uint32_t units = data[8];
    const uint32_t parameters = data[9] | data[10] << 8;
    const uint32_t capacity = data[11] | data[12] << 8;

    // Exactly the capacity, so that a write past it reaches the sanitizer's red zone.
    std::vector<char> small(capacity);
    GFXProgramText::Writer smallVertex(small.data(), capacity);
    GFXProgramText::WriteGenericVertexProgram(smallVertex, key, units, parameters);
    GFXProgramText::Writer smallFragment(small.data(), capacity);
    GFXProgramText::WriteGenericFragmentProgram(smallFragment, key);

    std::vector<char> whole(GFXDevice::kProgramTextSize);
    GFXProgramText::Writer vertex(whole.data(), GFXDevice::kProgramTextSize);
    GFXProgramText::WriteGenericVertexProgram(vertex, key, units, parameters);
    GFXProgramText::Writer fragment(whole.data(), GFXDevice::kProgramTextSize);
    GFXProgramText::WriteGenericFragmentProgram(fragment, key);
    if (vertex.HasFailed() || fragment.HasFailed()) std::abort();
    return 0;
}
