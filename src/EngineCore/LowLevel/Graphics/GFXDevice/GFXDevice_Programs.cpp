// GPU program keys: the packing of a program description into its 64-bit cache key, and the reset of the
// program binding on the current context.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Bytes that do not enter a key.
constexpr uint8_t kNotInKey = 0xFF;

// First key bit of each vertex description byte, in record order. The description's 20th byte and the texture
// generation and matrix bytes of stages 4 to 7 stay out of the key.
constexpr uint8_t kVertexKeyBits[sizeof(GFXDevice::VertexProgramDesc)] = {
    0, 3, 5, 32, 34, 36,               // skin influences, light counts, front counts
    7, 23, 8, 21, 22, 24, 25, 30,      // vertex colour emissive .. fog combine min
    26, 28, 29, 27, 31, kNotInKey,     // second coordinates .. clip position output, reserved
    9, 12, 15, 18,                     // texture generation, stages 0..3
    kNotInKey, kNotInKey, kNotInKey, kNotInKey,
    11, 14, 17, 20,                    // texture matrix, stages 0..3
    kNotInKey, kNotInKey, kNotInKey, kNotInKey,
};

// First key bit of each of the fragment description's 32 bytes, in record order.
constexpr uint8_t kFragmentKeyBits[32] = {
    32, 35, 39, 43, 47,                // light counts, front counts
    0, 8, 6, 9, 30,                    // blend mode, vertex colour, vertex alpha, fog, alpha test
    14, 15, 22, 21, 16, 17, 18, 19,    // specular mapping .. specular map on base coordinates
    23, 24, 25, 26, 27, 28, 29,        // alpha mode masked .. normal map intensity blend
    20, 31, 7, 10, 13, 11, 12,         // effect map 0 projective .. depth output
};

// The OR of every byte shifted to its first bit; bytes are not masked, so one larger than its field spills
// into the next.
uint64_t PackKey(const uint8_t* bytes, const uint8_t* bits, uint32_t count) {
    uint64_t key = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (bits[i] != kNotInKey) key |= static_cast<uint64_t>(bytes[i]) << bits[i];
    }
    return key;
}

}  // namespace

GFXDevice::VertexProgramKey GFXDevice::MakeVertexProgramKey(const VertexProgramDesc& desc) const {
    if (!m_caps.hasVertexPrograms) return 0;
    return PackKey(reinterpret_cast<const uint8_t*>(&desc), kVertexKeyBits, sizeof(kVertexKeyBits));
}

GFXDevice::FragmentProgramKey GFXDevice::MakeFragmentProgramKey(const FragmentProgramDesc& desc) const {
    if (!m_caps.hasFragmentPrograms) return 0;
    return PackKey(reinterpret_cast<const uint8_t*>(&desc), kFragmentKeyBits, sizeof(kFragmentKeyBits));
}

void GFXDevice::ResetPrograms() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    ProgramBindingState& state = m_drawFlags.programState;
    if (m_frame.useVertexPrograms) {
        if (context) context->SetVertexProgram(0, nullptr, 0);
        std::memset(state.vertexWords, 0, sizeof(state.vertexWords));
    }
    if (m_frame.useFragmentPrograms) {
        if (context) context->SetFragmentProgram(0, nullptr);
        std::memset(state.fragmentWords, 0, sizeof(state.fragmentWords));
    }
    if (context) context->SetState(kGFXStateColorMaterialEnable, 0);
    std::memset(state.bytes, 0, sizeof(state.bytes));
    state.word = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
