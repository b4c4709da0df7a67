// A scene's terrain: its chunks of height samples, its vegetation layers and their object models.
//
// This version holds its scene link, a flags word and its bounding box; chunks, heights and vegetation come
// with the terrain's own code. Memory contract: its scene allocates it with Memory::Alloc(sizeof(Terrain))
// under kMemoryTagTerrain, constructs it, gives it the scene, destructs and frees it; it allocates nothing.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectModel;
class Scene;

class Terrain {
public:
    // Bit of the flags word: chunks get collision meshes.
    static constexpr uint32_t kFlagChunkCollision = 0x20;

    Terrain() : m_scene(nullptr), m_flags(0) {}
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // The scene the terrain belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Takes the source's settings and content (its scene link stays). True.
    bool CopyFrom(const Terrain& source);
    // Appends, unless present, the object model of each vegetation layer (the mask is not used); true when
    // something was appended.
    bool SearchReferencedModels(uint32_t typeMask, Array<ObjectModel*>& list) const;

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const Box& GetBoundingBox() const { return m_boundingBox; }

private:
    Scene* m_scene;
    uint32_t m_flags;
    Box m_boundingBox;
};

}  // namespace EngineCore
}  // namespace Nalvora
