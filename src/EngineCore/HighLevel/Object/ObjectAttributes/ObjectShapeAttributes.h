// The shape attributes of an object: the mesh instance it shows and its drawable curves, the ray test against
// the mesh's triangles in world space, the box (kept with its sphere for the renderer) and the record.
//
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). The mesh
// instance is owned (one Memory::Alloc under kMemoryTagMeshes); each curve is owned (one Memory::Alloc under
// kMemoryTagObjects, so a curve keeps its address while others are added) and listed in an Array grown by the
// Array rule under kMemoryTagObjects. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class GFXCurve;
class GFXMesh;
class GFXMeshInstance;

class ObjectShapeAttributes : public ObjectAttributes {
public:
    // Flag bits (saved).
    static constexpr uint8_t kFlagHasMeshInstance = 0x02;
    static constexpr uint8_t kFlagHasCurves = 0x04;

    // Destroys the mesh instance and the curves.
    ~ObjectShapeAttributes() override;

    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    // Copies the source's mesh instance (curves are not copied). False when no own instance can be made.
    bool CopyFrom(const Object& source) override;
    // The mesh and, when skinned, its skeleton.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified, bool skipModel) override;
    // The world box of the mesh's box and the curves' bounds; false (all zero) without either. The result is
    // also kept, with its sphere, for the renderer.
    bool GetBoundingBox(Box& box) override;
    // Puts a skinned mesh instance's joints back into the bind pose.
    void OnSceneReset() override;

    // Replaces the mesh instance by a new one showing the mesh (null allowed); false when it cannot be made.
    bool SetMesh(GFXMesh* mesh);
    void DestroyMeshInstance();
    // Empties the instance (mesh, materials, vertex colours) and keeps it.
    void ClearMeshInstance();
    // Copies the instance into an own one (made when missing); true for null.
    bool CopyMeshInstanceFrom(const GFXMeshInstance* instance);
    GFXMeshInstance* GetMeshInstance() const { return m_meshInstance; }

    // A new curve (no points, poly-line, white), or null when it cannot be made.
    GFXCurve* AddCurve();
    // Destroys the curve at the index; nothing beyond the list.
    void RemoveCurve(uint32_t index);
    uint32_t GetCurveCount() const { return m_curves.GetCount(); }
    GFXCurve* GetCurveAt(uint32_t index) const { return m_curves[index]; }

    // The nearest front-facing hit of the world segment with the mesh's triangles: its subset, its squared world
    // distance from the segment's start and its triangle within the subset (both optional); the first of equal
    // hits wins. False without a mesh or a hit.
    bool IntersectRay(const Ray& ray, uint32_t& subset, float* squaredDistance, uint32_t* triangle) const;
    // Every hit, appended to the caller's arrays (distances as squared world distances); true on any hit.
    bool IntersectRayAllHits(const Ray& ray, Array<uint32_t>& subsets, Array<float>* squaredDistances,
                             Array<uint32_t>* triangles) const;

    uint8_t GetFlags() const { return m_flags; }
    const Box& GetCachedBox() const { return m_boundingBox; }
    const Sphere& GetCachedSphere() const { return m_boundingSphere; }

private:
    mutable uint8_t m_flags = 0;  // saving brings bits 0x02 and 0x04 up to date
    GFXMeshInstance* m_meshInstance = nullptr;
    Array<GFXCurve*, kMemoryTagObjects> m_curves;
    Box m_boundingBox;
    Sphere m_boundingSphere;
};

}  // namespace EngineCore
}  // namespace Nalvora
