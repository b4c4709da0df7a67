// The limit every skinned mesh follows: how many joints may move one vertex (1 to 4).
//
// A process-wide value written by the main thread (the game's options) and read where meshes are skinned.
#pragma once

#include <atomic>
#include <cstdint>

namespace Nalvora {
namespace EngineCore {

namespace GFXSkinningDetail {
inline std::atomic<uint8_t> g_maxJointsPerVertex{4};
}  // namespace GFXSkinningDetail

// Clamped to 1..4.
inline void SetMeshSkinningMaxJointsPerVertex(uint32_t count) {
    const uint8_t clamped = static_cast<uint8_t>(count < 1 ? 1 : (count > 4 ? 4 : count));
    GFXSkinningDetail::g_maxJointsPerVertex.store(clamped, std::memory_order_relaxed);
}
inline uint8_t GetMeshSkinningMaxJointsPerVertex() {
    return GFXSkinningDetail::g_maxJointsPerVertex.load(std::memory_order_relaxed);
}

}  // namespace EngineCore
}  // namespace Nalvora
