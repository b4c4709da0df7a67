// The occluder attributes of an object: occluder triangles in the object's local space and their local box,
// which gives the object its bounds.
//
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); the triangle
// list grows by the Array rule under kMemoryTagObjects and is freed with the attribute (a copy empties it
// first). Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectOccluderAttributes : public ObjectAttributes {
public:
    // Three corners in local space.
    struct Triangle {
        Vector3 corners[3];
    };
    // Bytes of a stored triangle (nine floats).
    static constexpr uint32_t kStoredTriangleSize = 36;

    // --- Record, copy, box ---
    // Appends the record's triangles (no more than the section's bytes hold) and recomputes the local box.
    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    bool CopyFrom(const Object& source) override;
    // The world box around the local box's corners; false (zero box) when the local box is all zero.
    bool GetBoundingBox(Box& box) override;

    // --- Triangles ---
    // Appends a triangle; the local box is left as it is.
    bool AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    // The box around every corner; all zero for no triangles.
    void UpdateLocalBox();
    uint32_t GetTriangleCount() const { return m_triangles.GetCount(); }
    const Triangle& GetTriangleAt(uint32_t index) const { return m_triangles[index]; }
    const Box& GetLocalBox() const { return m_localBox; }

private:
    Array<Triangle, kMemoryTagObjects> m_triangles;
    Box m_localBox;
};

}  // namespace EngineCore
}  // namespace Nalvora
