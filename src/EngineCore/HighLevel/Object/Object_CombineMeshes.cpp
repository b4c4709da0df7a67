// Group mesh combination: the shape meshes of a group's children merged into one mesh on a target object, subsets
// shared wherever vertex format, indexing, material and vertex colours agree.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Tested against the target's ID only when a runtime combination is asked for, where the bit must
// be set. Otherwise the mesh name is what has to be given.
constexpr uint32_t kRuntimeObjectBit = 0x80000000u;
// At most 65534 vertices may share a combined subset, so the highest index is 65533 and still fits
// in 16 bits. The limit is tested only when joining an existing subset: a larger source subset
// opens one of its own.
constexpr uint32_t kMaxCombinedVertices = 0xFFFE;
// The combination carries over meshes, sensors and collision only, so a child whose purpose lies
// in one of these types would lose it.
constexpr uint32_t kRefusedChildTypes = kTypeCamera | kTypeGroup | kTypeLight | kTypeSfx | kTypeReflector |
                                        kTypeProjector;
// A child with a controller is driven on its own, which is impossible once its vertices are part
// of a shared mesh.
constexpr uint32_t kControllerBits = kObjectHasAIController | kObjectHasAnimController | kObjectHasNAVController |
                                     kObjectHasDYNController | kObjectHasSoundController;
// Serves both as the bound under which an override factor counts as zero and as the tolerance
// around 1 for UV scales and the placement's determinant.
constexpr float kOverrideEpsilon = 1e-6f;

// A subset override that changes nothing but the effect-map-0 offset and scale. A rotation is refused: the copy
// does not apply it, so the coordinates would come out wrong.
bool IsMergeableOverride(const GFXMeshInstance::SubsetOverride& record) {
    using Override = GFXMeshInstance::SubsetOverride;
    const uint16_t kept = Override::kEffectMap0UVOffset | Override::kEffectMap0UVScale;
    // Clear flags alone are not enough: the stored factors must also be zero within the tolerance,
    // and the rotation exactly zero.
    return (record.flags & ~kept) == 0 && record.opacityFactor <= kOverrideEpsilon &&
           record.opacityThresholdFactor <= kOverrideEpsilon && record.effectIntensityFactor <= kOverrideEpsilon &&
           record.fresnelFactor <= kOverrideEpsilon && record.shininessFactor == 0 &&
           record.effectMap0UVRotation == Vector3(0.0f, 0.0f, 0.0f);
}

// Decides from the child's state alone and changes nothing, so the caller can test every child
// before it touches the target. MergeSubset relies on what is refused here, such as skinned meshes
// and lightmaps, and does not look for it again.
bool IsMergeableChild(const Object* child) {
    if (child == nullptr || !child->HasType(kTypeShape) || child->HasType(kRefusedChildTypes)) return false;
    if ((child->GetFlags() & kControllerBits) != 0) return false;
    const ObjectShapeAttributes* shape = child->GetShapeAttributes();
    if (shape == nullptr || shape->GetCurveCount() != 0) return false;
    const GFXMeshInstance* instance = shape->GetMeshInstance();
    // A shape without a mesh does not block the combination. It adds no vertices, but its sensors
    // are still copied and its collider type still counts.
    if (instance == nullptr || instance->GetMesh() == nullptr) return true;
    if (instance->GetMesh()->IsSkinned()) return false;
    if (instance->GetLightmap() != nullptr) return false;
    if ((instance->GetOptions() & GFXMeshInstance::kOptionSubsetOverrides) != 0) {
        const uint32_t subsets = instance->GetMesh()->GetSubsetCount();
        // Both counts bound the loop, as there may be fewer override records than subsets; a
        // subset past the last record has nothing to check.
        for (uint32_t s = 0; s < subsets && s < instance->GetSubsetOverrideCount(); ++s) {
            if (!IsMergeableOverride(*instance->GetSubsetOverrideRecord(s))) return false;
        }
    }
    return true;
}

// The determinant of the 3x3 part, with the columns at 0-2, 4-6 and 8-10. Its sign tells mirroring
// and its size the change of volume: a scale of (2, 3, 4) gives 24, a scale of (-1, 1, 1) gives
// -1.
float UpperDeterminant(const Matrix44& m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// The address of vertex i's component in a buffer's processor copy.
uint8_t* ComponentAt(GFXVertexBuffer* buffer, uint32_t i, GFXVertexComponent component) {
    // The pointer goes straight into the buffer's data, so take it after the buffer has been grown
    // and do not keep it across a Resize. With a stride of 32 and a component offset of 24, vertex
    // 2 is at byte 88.
    return const_cast<uint8_t*>(buffer->GetData()) + static_cast<size_t>(i) * buffer->GetStride() +
           buffer->GetComponentOffset(component);
}

// The buffer grown by count, or, without one, a new processor-only one of the format (returned through
// `created` with one reference); false when that fails.
bool GrowVertexBuffer(GFXVertexBuffer* buffer, uint8_t format, uint32_t count, GFXVertexBuffer** created) {
    *created = nullptr;
    // Growing in place leaves `created` null, which tells the caller that there is nothing to
    // attach or release.
    if (buffer != nullptr) return buffer->Resize(buffer->GetVertexCount() + count);
    return GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, count, created);
}

// Copies one subset of a child into the combined mesh; false when a buffer cannot be made or filled.
bool MergeSubset(GFXMesh* mesh, GFXMeshInstance* target, const GFXMeshInstance* source, uint32_t s,
                 const Matrix44& placement) {
    const GFXMeshSubset* from = source->GetMesh()->GetSubset(s);
    GFXVertexBuffer* vertices = from->GetVertexBuffer();
    // A subset without vertices counts as merged, and no combined subset is opened for it.
    if (vertices == nullptr) return true;
    GFXIndexBuffer* indices = from->GetIndexBuffer();
    const uint8_t format = vertices->GetFormat();
    const uint32_t nv = vertices->GetVertexCount();
    const uint32_t ni = indices != nullptr ? indices->GetIndexCount() : 0;
    // The material comes from the instance, not the mesh, so two children sharing a mesh but
    // showing different materials end up in different subsets.
    GFXMaterial* material = source->GetSubsetMaterial(s);
    GFXVertexBuffer* colors = (source->GetOptions() & GFXMeshInstance::kOptionVertexColors) != 0
                                  ? source->GetSubsetVertexColorBuffer(s)
                                  : nullptr;
    const uint32_t nc = colors != nullptr ? colors->GetVertexCount() : 0;

    // 1. The first subset that agrees and has room, else a new one.
    uint32_t index = 0;
    GFXMeshSubset* into = nullptr;
    // The search takes the first match, so the result depends on the order of the children. A full
    // subset is passed over, not split: with 40000 vertices in it and 30000 to add, 70000 exceeds
    // the limit and the search goes on.
    for (; index < mesh->GetSubsetCount(); ++index) {
        GFXMeshSubset* candidate = mesh->GetSubset(index);
        GFXVertexBuffer* vb = candidate->GetVertexBuffer();
        if (vb == nullptr || vb->GetFormat() != format) continue;
        // Indexed and unindexed triangles cannot share a subset, because once it has an index
        // buffer, vertices added without indices would never be drawn.
        if ((candidate->GetIndexBuffer() != nullptr) != (indices != nullptr)) continue;
        if (target->GetSubsetMaterial(index) != material) continue;
        // Colours lie in a buffer parallel to the vertices, so a subset has them for all its
        // sources or for none.
        if ((target->GetSubsetVertexColorBuffer(index) != nullptr) != (colors != nullptr)) continue;
        if (vb->GetVertexCount() + nv > kMaxCombinedVertices) continue;
        into = candidate;
        break;
    }
    if (into == nullptr) {
        into = mesh->AddSubset();
        if (into == nullptr) return false;
        // The new subset is the last one, and the same index addresses its material and colours on
        // the target instance.
        index = mesh->GetSubsetCount() - 1;
    }
    // 2. Its material.
    if (!target->SetSubsetMaterial(index, material)) return false;

    // 3. Room for the copies. A buffer that cannot be made or grown fails the whole combination.
    const uint32_t firstVertex = into->GetVertexBuffer() != nullptr ? into->GetVertexBuffer()->GetVertexCount() : 0;
    GFXVertexBuffer* created = nullptr;
    // An empty source does not create an empty buffer, but one already there goes through the same
    // path with a growth of zero.
    if (nv > 0 || into->GetVertexBuffer() != nullptr) {
        if (!GrowVertexBuffer(into->GetVertexBuffer(), format, nv, &created)) return false;
        if (created != nullptr) {
            into->SetVertexBuffer(created);
            // Drops the reference that came with the creation; the subset's own keeps the buffer
            // alive.
            created->Release();
        }
    }
    GFXVertexBuffer* intoColors = target->GetSubsetVertexColorBuffer(index);
    // Read before the buffer grows: this is where the new colours start, and the same count read
    // afterwards would point past them.
    const uint32_t firstColor = intoColors != nullptr ? intoColors->GetVertexCount() : 0;
    if (colors != nullptr) {
        if (!GrowVertexBuffer(intoColors, colors->GetFormat(), nc, &created)) return false;
        if (created != nullptr) {
            const bool set = target->SetSubsetVertexColorBuffer(index, created);
            created->Release();
            if (!set) return false;
            // Still valid after the Release above, since the target instance holds the buffer once
            // setting it has succeeded.
            intoColors = created;
        }
    }
    GFXIndexBuffer* intoIndices = into->GetIndexBuffer();
    // The old index count, taken before the Resize, is where this source's indices begin. Steps 6
    // and 7 both work from it.
    const uint32_t firstIndex = intoIndices != nullptr ? intoIndices->GetIndexCount() : 0;
    if (indices != nullptr) {
        if (intoIndices != nullptr) {
            if (!intoIndices->Resize(firstIndex + ni)) return false;
        } else {
            GFXIndexBuffer* newIndices = nullptr;
            // The first source to reach a subset sets its index size for all that join later.
            if (!GFXIndexBuffer::Create(indices->GetIndexSize(), kGFXBufferUsageCPUOnly, 0, ni, &newIndices)) {
                return false;
            }
            into->SetIndexBuffer(newIndices);
            newIndices->Release();
            intoIndices = newIndices;
        }
    }
    // Fetched again, because step 3 may have attached a buffer that did not exist when the subset
    // was chosen.
    GFXVertexBuffer* intoVertices = into->GetVertexBuffer();

    // 4. The vertices, placed in the group's frame.
    if (nv > 0 && !intoVertices->CopyVertices(vertices, 0, firstVertex, nv, &placement)) return false;

    // 5. The effect-map-0 offset and scale written into the first coordinate set.
    if ((source->GetOptions() & GFXMeshInstance::kOptionSubsetOverrides) != 0 &&
        intoVertices != nullptr && intoVertices->HasComponent(kGFXVertexTexCoord0)) {
        const GFXMeshInstance::SubsetOverride* record = source->GetSubsetOverrideRecord(s);
        const GFXMeshInstance::SubsetOverride neutral;
        if (record == nullptr) record = &neutral;
        const bool identity = record->effectMap0UVOffset == Vector2(0.0f, 0.0f) &&
                              fabsf(record->effectMap0UVScale.x - 1.0f) <= kOverrideEpsilon &&
                              fabsf(record->effectMap0UVScale.y - 1.0f) <= kOverrideEpsilon;
        if (!identity) {
            // An override applies to a whole subset, while the combined one can hold several
            // children with different offsets, so the values have to go into the vertices. Only
            // the range just copied is touched; starting at 0 would scale earlier children's
            // coordinates a second time.
            for (uint32_t i = 0; i < nv; ++i) {
                float uv[2];
                uint8_t* at = ComponentAt(intoVertices, firstVertex + i, kGFXVertexTexCoord0);
                memcpy(uv, at, sizeof(uv));
                // With an offset of 0.5 and a scale of 2, a coordinate of 0.25 becomes 1.0.
                uv[0] = record->effectMap0UVOffset.x + record->effectMap0UVScale.x * uv[0];
                uv[1] = record->effectMap0UVOffset.y + record->effectMap0UVScale.y * uv[1];
                memcpy(at, uv, sizeof(uv));
            }
        }
    }

    // 6. The colours as they are, the indices moved behind the earlier vertices.
    if (nc > 0 && !intoColors->CopyVertices(colors, 0, firstColor, nc, nullptr)) return false;
    // With 100 vertices already in the subset, a triangle 0, 1, 2 is stored as 100, 101, 102.
    if (ni > 0 && !GFXIndexBuffer::CopyIndices(intoIndices, indices, 0, firstIndex, ni, &firstVertex)) return false;

    // 7. A mirroring placement turns the triangles over: swap the first and third corner of each.
    const float det = UpperDeterminant(placement);
    if (det < 0.0f) {
        if (indices != nullptr) {
            // Only this source's range is locked, so offset 0 of the lock pointer is its first
            // index and earlier triangles keep their winding.
            if (!intoIndices->Lock(kLockModeReadWrite, firstIndex, ni, 0)) return false;
            uint8_t* data = intoIndices->GetLockPointer();
            const uint32_t size = intoIndices->GetIndexSize();
            // Indices 4, 5, 6 become 6, 5, 4. The bound leaves an incomplete last triangle alone:
            // with 7 indices the loop handles those at 0 and 3 and stops.
            for (uint32_t t = 0; t + 3 <= ni; t += 3) {
                uint8_t first[4];
                memcpy(first, data + t * size, size);
                memcpy(data + t * size, data + (t + 2) * size, size);
                memcpy(data + (t + 2) * size, first, size);
            }
            intoIndices->Unlock();
        } else {
            // Without indices the vertices themselves change places, and the colours must follow,
            // or each would end up on the wrong corner.
            for (uint32_t t = 0; t + 3 <= nv; t += 3) {
                intoVertices->SwapVertices(firstVertex + t, firstVertex + t + 2);
                if (intoColors != nullptr && t + 3 <= nc) {
                    intoColors->SwapVertices(firstColor + t, firstColor + t + 2);
                }
            }
        }
    }

    // 8. A scaling placement leaves the normals unit again.
    if (fabsf(det - 1.0f) >= kOverrideEpsilon && intoVertices != nullptr &&
        intoVertices->HasComponent(kGFXVertexNormal)) {
        // A pure mirror comes here as well, since its determinant of -1 is 2 away from 1.
        for (uint32_t i = 0; i < nv; ++i) {
            uint8_t* at = ComponentAt(intoVertices, firstVertex + i, kGFXVertexNormal);
            Vector3 normal;
            memcpy(&normal, at, sizeof(normal));
            const float squared = normal.GetSquaredLength();
            // A normal of length 1e-5 or less is set to zero instead of being divided by almost
            // nothing. Otherwise (0, 0, 2) has a squared length of 4 and is multiplied by 0.5,
            // giving (0, 0, 1).
            normal = squared <= 1e-10f ? Vector3(0.0f, 0.0f, 0.0f) : normal * (1.0f / sqrtf(squared));
            memcpy(at, &normal, sizeof(normal));
        }
    }
    return true;
}

}  // namespace

// Run on the group, which keeps its children; the result goes to the target. All children are
// checked before anything is created, then their subsets are merged through processor-only buffers
// that reach the device at the end. A runtime combination makes a temporary mesh and ignores the
// name, any other needs a name.
bool Object::CombineGroupMeshes(Object& target, const String& meshName, bool runtime) {
    // 1. Preconditions; nothing changes when one fails.
    if (runtime ? (target.GetID() & kRuntimeObjectBit) == 0 : meshName.IsEmpty()) return false;
    // An exact comparison: a group that has any further type is refused too.
    if (m_typeFlags != kTypeGroup) return false;
    const ObjectGroupAttributes* group = GetGroupAttributes();
    if (group == nullptr || group->GetChildCount() == 0) return false;
    uint32_t colliders = 0;
    bool sensors = false;
    for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
        const Object* child = group->GetChildAt(i);
        if (!IsMergeableChild(child)) return false;
        if (child->HasType(kTypeCollider)) ++colliders;
        if (child->HasType(kTypeSensor)) sensors = true;
    }
    // The target collides as a whole or not at all, so a mixture cannot be represented. Of three
    // children, none or all three may be colliders, but not two.
    if (colliders != 0 && colliders != group->GetChildCount()) return false;

    // 2. Every child's global matrix current.
    UpdateHierarchyTransforms(true);

    // 3. The mesh.
    ResourceFactory* factory = GetResourceFactory();
    Resource* resource = runtime ? factory->CreateTemporaryResource(kResourceTypeMesh)
                                 : factory->CreateResource(kResourceTypeMesh, meshName);
    // From here on this method owns one reference to the mesh and has to release it on each way
    // out.
    if (resource == nullptr) return false;
    GFXMesh* mesh = static_cast<GFXMesh*>(resource);

    // 4. The target shows it.
    target.AddTypeFlags(kTypeShape, true);
    if (sensors) target.AddTypeFlags(kTypeSensor, true);
    // Fetched after the type flags are added, because adding a type is what gives the object its
    // attributes.
    ObjectShapeAttributes* shape = target.GetShapeAttributes();
    if (shape == nullptr || !shape->SetMesh(mesh) || shape->GetMeshInstance() == nullptr) {
        mesh->Release();
        return false;
    }
    GFXMeshInstance* instance = shape->GetMeshInstance();
    ObjectSensorAttributes* targetSensors = target.GetSensorAttributes();

    // 5. Each child in the group's order, placed in the group's frame.
    const Matrix44& groupInverse = GetTransform().GetInverseGlobalMatrix();
    bool ok = true;
    for (uint32_t i = 0; ok && i < group->GetChildCount(); ++i) {
        const Object* child = group->GetChildAt(i);
        // Takes the child from global space into the group's. With the group at x = 10 and the
        // child at x = 12, neither rotated nor scaled, the placement moves by 2. It needs the
        // global matrices brought up to date in step 2.
        const Matrix44 placement = Matrix44::Multiply(groupInverse, child->GetTransform().globalMatrix);
        const ObjectSensorAttributes* childSensors = child->GetSensorAttributes();
        // Comes before the mesh test below, so that a child without a mesh still hands over its
        // sensors.
        if (childSensors != nullptr && targetSensors != nullptr) {
            for (uint32_t j = 0; j < childSensors->GetSensorCount(); ++j) {
                uint32_t added = 0;
                targetSensors->AddSensorCopy(added, *child, j, &placement);
            }
        }
        // The shape attributes need no null test, since IsMergeableChild has refused every child
        // without them.
        const GFXMeshInstance* source = child->GetShapeAttributes()->GetMeshInstance();
        if (source == nullptr || source->GetMesh() == nullptr) continue;
        for (uint32_t s = 0; ok && s < source->GetMesh()->GetSubsetCount(); ++s) {
            ok = MergeSubset(mesh, instance, source, s, placement);
        }
    }
    if (!ok) {
        // Without every buffer the combined mesh would be partial: give it up entirely.
        shape->DestroyMeshInstance();
        mesh->Release();
        return false;
    }

    // 6. The buffers go to the graphic device once.
    for (uint32_t s = 0; s < mesh->GetSubsetCount(); ++s) {
        // This waits until all children are merged, because each later one may resize a buffer and
        // read or write its processor copy.
        GFXMeshSubset* subset = mesh->GetSubset(s);
        if (subset->GetVertexBuffer() != nullptr) subset->GetVertexBuffer()->SetUsage(kGFXBufferUsageStatic);
        if (subset->GetIndexBuffer() != nullptr) subset->GetIndexBuffer()->SetUsage(kGFXBufferUsageStatic);
        GFXVertexBuffer* colors = instance->GetSubsetVertexColorBuffer(s);
        if (colors != nullptr) colors->SetUsage(kGFXBufferUsageStatic);
    }

    // 7. Collision with every child's.
    if (colliders != 0) target.AddTypeFlags(kTypeCollider, true);

    // 8. Bounds.
    mesh->UpdateBoundingVolumes();

    // 9. The target where the group is.
    Transform& placed = target.GetTransform();
    // The vertices are relative to the group, so the target takes over the group's parent-space
    // transform. Both coincide in the scene when they have the same parent or none.
    placed.SetTranslation(GetTransform().GetTranslation(kParentSpace), kParentSpace);
    placed.SetRotation(GetTransform().GetRotation(kParentSpace), kParentSpace);
    placed.scale = GetTransform().scale;
    // The scale is written directly into the field, so its flag and the invalidation have to be
    // set by hand here.
    placed.flags |= kTransformFlagScale;
    placed.Invalidate();
    // Must follow the update of the mesh's bounding volumes: it also recomputes the target's box,
    // which is merged from the boxes its attributes answer.
    target.UpdateHierarchyTransforms(true);

    // 10. The target's shape holds its own reference.
    mesh->Release();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
