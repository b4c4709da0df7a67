// One kind of vegetation spread over a terrain: sprites from one texture (grass, flowers) or copies of one
// object model (bushes, trees), with its drawing parameters, the chunks it covers with a mask each, and the
// instances chosen for drawing in the current frame. The instances themselves live in the chunks, under the
// layer's index. Its record in the terrain section of the scene file, and copies.
//
// Memory contract: the chunk list, the masks and the visible instances allocate under kMemoryTagTerrain; the
// layer holds one reference on its texture and one on its model, released by the destructor. A layer does not
// move once made (the terrain keeps pointers to its layers). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class ObjectModel;
class Resource;

class TerrainVegetationLayer {
public:
    // Kinds: sprites drawn from Texture, or copies of Model's default object. Other kinds draw nothing.
    static constexpr uint8_t kKindSprites = 0;
    static constexpr uint8_t kKindModels = 1;
    // Bits of Flags: hidden (the renderer skips the layer); drawn into a reflector's reflection map and into
    // its second map. Other bits are stored unchanged.
    static constexpr uint8_t kFlagHidden = 0x02;
    static constexpr uint8_t kFlagInReflection = 0x04;
    static constexpr uint8_t kFlagInSecondReflection = 0x08;

    // One instance chosen for the current frame: its axes scaled by its size factor and the layer's Size, its
    // world position, and its colour with the fade alpha in the alpha byte.
    struct VisibleInstance {
        Matrix44 Transform;
        uint32_t Color;
    };

    TerrainVegetationLayer();
    // Releases the texture and the model.
    ~TerrainVegetationLayer();
    TerrainVegetationLayer(const TerrainVegetationLayer&) = delete;
    TerrainVegetationLayer& operator=(const TerrainVegetationLayer&) = delete;

    // Reads one record of a terrain section of the given version into a freshly made layer; fields the version
    // does not hold keep their defaults. A kind-0 layer gets its texture and a kind-1 layer its model from
    // the stored name after the Kernel's current load folder: a missing file, and a name that could leave the
    // data folders (refused with one log line), leave the reference empty and the rest of the layer loads.
    // The chunk count is bounded by the bytes left. True; the caller checks File::HasReadFailed.
    bool Load(File& file, uint8_t version);
    // Writes the record in the current form. A mask of full weight is reset to no mask first. True.
    bool Save(File& file);
    // Takes the other's stored fields, its chunks and masks, and shares its texture (kind 0) or model
    // (kind 1). The filtering mode, the instance limit and the visible instances stay. True.
    bool CopyFrom(const TerrainVegetationLayer& other);

    // Hold one reference on the texture (a texture resource) or the model; null drops the held one.
    void SetTexture(Resource* texture);
    void SetModel(ObjectModel* model);
    Resource* GetTexture() const { return m_texture; }
    ObjectModel* GetModel() const { return m_model; }

    uint8_t Kind;
    uint8_t Flags;
    // The sprite texture's filtering, 0 to 4; not stored.
    uint8_t TextureFilteringMode;
    // 0xRRGGBBAA; stored and copied only.
    uint32_t Color;
    // Width (x, scaling the instances' X and Z axes) and height (y, scaling their Y axis).
    Vector2 Size;
    float ParameterA;
    // Distance up to which instances are drawn, fading out over its outer part.
    float VisibleDistance;
    // Alpha-test reference of the sprites.
    float AlphaReference;
    float ParameterB;
    float RangeB[4];
    float ParameterC;
    // Sway of the sprite vertices: amplitude (0 or less: none) and speed on the device clock.
    float SwayAmplitude;
    float SwaySpeed;
    Array<uint32_t, kMemoryTagTerrain> ChunkIndices;
    TerrainMaskMapTable MaskMaps;
    float ParameterD;
    float ParameterE;
    float RangeA[4];
    // At most this many instances (the nearest) are drawn per frame; not stored.
    uint32_t MaxVisibleInstances;
    // Filled each frame, farthest first.
    Array<VisibleInstance, kMemoryTagTerrain> VisibleInstances;
    String Name;

private:
    Resource* m_texture;
    ObjectModel* m_model;
};

}  // namespace EngineCore
}  // namespace Nalvora
