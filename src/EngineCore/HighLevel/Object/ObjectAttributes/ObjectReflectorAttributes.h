// The reflector attributes of an object: a planar mirror and window. The renderer draws the mirrored view into
// the reflection map and the view through the plane into the refraction map, with the far distance, background
// and fog kept here for each view; the attribute gives the mirror's world plane and the object's box.
//
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); holds one
// reference on each of its two render maps. Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class GFXRenderMap;
class Resource;

// Reflector flag bits; 0x4 and 0x8 are kept, saved and copied without further effect.
enum : uint32_t {
    kReflectorReflectionHeightFog = 0x1,
    kReflectorRefractionHeightFog = 0x2,
    kReflectorCopiedFlags         = 0xF,
};

class ObjectReflectorAttributes : public ObjectAttributes {
public:
    // The settings of one of the two views.
    struct View {
        float farDistance = 1000.0f;
        uint32_t backgroundColor = 0x000000FFu;
        uint32_t fogColor = 0x000000FFu;
        float fogDensity = 0.0f;
        float fogHeight = 0.0f;
    };

    ObjectReflectorAttributes();
    // Releases both maps.
    ~ObjectReflectorAttributes() override;

    // --- Record, copy, search, box ---
    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    bool CopyFrom(const Object& source) override;
    // Lists the two render maps (render map kind or every kind).
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                   bool skipModel) override;
    // The box of the owner's mirror rectangle (its local scale gives the size); true.
    bool GetBoundingBox(Box& box) override;

    // --- Maps ---
    void SetReflectionRenderMap(GFXRenderMap* map);
    // The refraction map.
    void SetRenderMap(GFXRenderMap* map);
    GFXRenderMap* GetReflectionRenderMap() const;
    GFXRenderMap* GetRefractionRenderMap() const;

    // The mirror plane in world space: through the owner's position, facing along its negative Z axis.
    Plane GetWorldPlane() const;

    // --- Settings ---
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    View& GetReflectionView() { return m_reflection; }
    const View& GetReflectionView() const { return m_reflection; }
    View& GetRefractionView() { return m_refraction; }
    const View& GetRefractionView() const { return m_refraction; }
    // Subtracted from the mirror's clipping plane distance in the reflection view. Not saved.
    float GetReflectionPlaneBias() const { return m_reflectionPlaneBias; }
    void SetReflectionPlaneBias(float bias) { m_reflectionPlaneBias = bias; }

private:
    // Reads a render map name and stores its map in the slot; a missing map is logged and leaves the slot.
    void LoadRenderMap(File& file, Resource*& slot);

    uint32_t m_flags;
    Resource* m_reflectionMap;
    Resource* m_refractionMap;
    float m_reflectionPlaneBias;
    View m_reflection;
    View m_refraction;
};

}  // namespace EngineCore
}  // namespace Nalvora
