// The occluder attributes: triangles, their record and the boxes they give.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

// Collects occluder triangles in local space and derives world bounds from one cached local box.
// Load appends through AddTriangle and refreshes the box once at the end; a caller that adds
// triangles itself has to run UpdateLocalBox afterwards, or GetBoundingBox goes on using the
// earlier box. CopyFrom takes the source's cached box along with its triangles instead of
// computing it again.
bool ObjectOccluderAttributes::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    Triangle triangle;
    triangle.corners[0] = a;
    triangle.corners[1] = b;
    triangle.corners[2] = c;
    return m_triangles.Add(triangle) != Array<Triangle, kMemoryTagObjects>::kInvalidIndex;
}

void ObjectOccluderAttributes::UpdateLocalBox() {
    m_localBox = Box();
    for (uint32_t i = 0; i < m_triangles.GetCount(); ++i) {
        const Box box = BoxOfPoints(m_triangles[i].corners, 3);
        if (i == 0) {
            // The first box replaces the zero box outright; merging with it would pull the local
            // origin into the bounds.
            m_localBox = box;
            continue;
        }
        const Vector3 points[4] = {m_localBox.min, m_localBox.max, box.min, box.max};
        m_localBox = BoxOfPoints(points, 4);
    }
}

bool ObjectOccluderAttributes::Load(File& file, uint8_t /*version*/) {
    // Taken before the section opens, because the section's end is worked out from this position.
    const uint32_t sectionStart = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // A count beyond what the section's bytes hold marks a damaged record: read what is there.
    const uint64_t end = uint64_t(sectionStart) + 4 + file.GetCurrentSectionSize();
    // The difference is unsigned, so it is formed only when the end lies ahead; otherwise it would
    // wrap to a huge value.
    const uint64_t left = end > file.GetPosition() ? end - file.GetPosition() : 0;
    // With 80 bytes left, 80 / 36 gives 2 whole triangles, so a stored count of 5 is cut to 2.
    if (count > left / kStoredTriangleSize) count = static_cast<uint32_t>(left / kStoredTriangleSize);
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        Vector3 a, b, c;
        file.ReadVector3(a).ReadVector3(b).ReadVector3(c);
        // A triangle that was only partly read is dropped; those added before it stay and still
        // count towards the box.
        if (file.HasReadFailed() || !AddTriangle(a, b, c)) break;
    }
    file.EndReadSection();
    UpdateLocalBox();
    return true;
}

bool ObjectOccluderAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt32(m_triangles.GetCount());
    for (const Triangle& triangle : m_triangles) {
        file.WriteVector3(triangle.corners[0]).WriteVector3(triangle.corners[1]).WriteVector3(triangle.corners[2]);
    }
    file.EndWriteSection();
    return true;
}

bool ObjectOccluderAttributes::CopyFrom(const Object& source) {
    const ObjectOccluderAttributes* other = source.GetOccluderAttributes();
    // Must come before the Clear, which would otherwise empty the list being copied from.
    if (other == this) return true;
    m_triangles.Clear();
    if (other == nullptr) return true;
    for (const Triangle& triangle : other->m_triangles) m_triangles.Add(triangle);
    m_localBox = other->m_localBox;
    return true;
}

bool ObjectOccluderAttributes::GetBoundingBox(Box& box) {
    const Object* owner = GetOwner();
    if (IsZeroBox(m_localBox) || owner == nullptr) {
        box = Box();
        return false;
    }
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks min or max on one axis: i = 5 (binary 101) gives max x, min y, max
        // z. All eight corners are needed, since a rotation can make any of them the outermost.
        corners[i] = Vector3((i & 1) ? m_localBox.max.x : m_localBox.min.x,
                             (i & 2) ? m_localBox.max.y : m_localBox.min.y,
                             (i & 4) ? m_localBox.max.z : m_localBox.min.z);
        owner->GetTransform().LocalToGlobal(corners[i], true, true, true, true);
    }
    box = BoxOfPoints(corners, 8);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
