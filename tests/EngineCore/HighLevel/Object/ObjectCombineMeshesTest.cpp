// Group mesh combination: the refusals, shared and split subsets, mirrored and scaled placements, the texture
// coordinate override, colliders and sensors carried over, and failures of every allocation leaving nothing.
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "ObjectAttributesTestSupport.h"

namespace ObjectCombineMeshesTestFile {

namespace {

using namespace ObjectAttributesTestSupport;

// Targets get this ID so that a combination with the runtime argument true is accepted. The case
// "runtime mesh for a saved target" leaves it out and expects a refusal.
constexpr uint32_t kRuntimeID = 0x80000001u;

// Reads three floats of vertex i straight from the buffer's data, at i strides plus the
// component's offset. Nothing checks i or the component, so the caller must name a vertex that
// exists and a component that is three floats wide. The copy by memcpy needs no alignment of the
// address.
Vector3 ReadVector(const GFXVertexBuffer* buffer, uint32_t i, GFXVertexComponent component) {
    Vector3 v;
    std::memcpy(&v, buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(component), sizeof(v));
    return v;
}
// The same read for the first texture coordinates, which are two floats.
Vector2 ReadUV(const GFXVertexBuffer* buffer, uint32_t i) {
    Vector2 v;
    std::memcpy(&v, buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(kGFXVertexTexCoord0),
                sizeof(v));
    return v;
}

// Builds groups from small generated meshes whose vertices are known in advance, so a test can
// work out each combined vertex by hand. The fixture keeps the reference that each mesh was
// created with, while the objects are held by the base fixture.
class CombineTest : public AttributesFixture {
protected:
    // The meshes' own references go first, then the base fixture releases the objects that show
    // them.
    void TearDown() override {
        for (GFXMesh* mesh : meshes) mesh->Release();
        AttributesFixture::TearDown();
    }

    // A one-subset mesh of vertexCount vertices (position (i, 1, 0), normal (0, 0, 2), coordinates (0.25, 0.5)),
    // with indices 0, 1, 2 when indexed.
    GFXMesh* ChildMesh(uint32_t vertexCount, bool indexed) {
        GFXMesh* mesh = GFXMesh::Create();
        // Recorded at once, so TearDown releases the mesh even when a later expectation in this
        // method fails.
        meshes.push_back(mesh);
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0,
                                            vertexCount, &vertices));
        EXPECT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
        for (uint32_t i = 0; i < vertexCount; ++i) {
            uint8_t* at = vertices->GetLockPointer() + i * vertices->GetStride();
            // The normal has length 2 on purpose: a combined normal of length 2 was copied as it
            // was, and one of length 1 was normalised on the way.
            const Vector3 position(static_cast<float>(i), 1.0f, 0.0f), normal(0.0f, 0.0f, 2.0f);
            const Vector2 uv(0.25f, 0.5f);
            std::memcpy(at + vertices->GetComponentOffset(kGFXVertexPosition), &position, sizeof(position));
            std::memcpy(at + vertices->GetComponentOffset(kGFXVertexNormal), &normal, sizeof(normal));
            std::memcpy(at + vertices->GetComponentOffset(kGFXVertexTexCoord0), &uv, sizeof(uv));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        // Drops only the reference from Create; the mesh must still have its vertices after this,
        // so the subset has to be given the buffer first.
        vertices->Release();
        if (indexed) {
            GFXIndexBuffer* indices = nullptr;
            // Two bytes per index, matching the uint16_t array below, and three indices whatever
            // the vertex count. An indexed mesh therefore needs a vertexCount of at least 3.
            EXPECT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, 3, &indices));
            EXPECT_TRUE(indices->Lock(kLockModeWrite, 0, 0, 0));
            const uint16_t triangle[3] = {0, 1, 2};
            std::memcpy(indices->GetLockPointer(), triangle, sizeof(triangle));
            indices->Unlock();
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
        // Comes after the vertices are written, because the bounds are taken from them.
        mesh->UpdateBoundingVolumes();
        return mesh;
    }

    // A shape child of the group showing the mesh, placed at x with the scale.
    Object* AddChild(Object* group, GFXMesh* mesh, const Vector3& scale = Vector3(1.0f, 1.0f, 1.0f),
                     uint32_t extraTypes = 0) {
        Object* child = Make(kTypeShape | extraTypes);
        EXPECT_TRUE(child->GetShapeAttributes()->SetMesh(mesh));
        // The scale is written as a plain field, so the flag and the Invalidate call must follow
        // for the transform to take notice of it. No translation is set: children of one group
        // differ in placement by their scale alone.
        child->GetTransform().scale = scale;
        child->GetTransform().flags |= kTransformFlagScale;
        child->GetTransform().Invalidate();
        EXPECT_TRUE(group->GetGroupAttributes()->AddChild(child));
        return child;
    }
    // A dummy has no type flags, so a target whose flags are still 0 after a refusal was given no
    // shape, collider or sensor.
    Object* Target() {
        Object* target = Make(kTypeDummy);
        target->SetID(kRuntimeID);
        return target;
    }
    // Combining turns the dummy target into a shape, and the mesh is reached through its instance.
    // The caller gets a borrowed pointer and must not release it.
    GFXMesh* CombinedMesh(Object* target) {
        EXPECT_TRUE(target->HasType(kTypeShape));
        return target->GetShapeAttributes()->GetMeshInstance()->GetMesh();
    }

    std::vector<GFXMesh*> meshes;
};

TEST_F(CombineTest, RefusedGroupsAndChildrenCreateNothing) {
    ResourceFactory* resources = GetResourceFactory();
    // Each case spoils one condition of a group that could otherwise be combined, so the refusal
    // can be put down to that condition. The last two leave the group alone and vary the target's
    // ID or the runtime argument instead.
    struct Case {
        const char* what;
        void (*spoil)(Object* group, Object* child);
        bool runtimeTarget;
        bool runtime;
    };
    const Case cases[] = {
        {"group with a light", [](Object* group, Object*) { group->AddTypeFlags(kTypeLight, false); }, true, true},
        {"child with a UV rotation",
         [](Object*, Object* child) {
             child->GetShapeAttributes()->GetMeshInstance()->SetSubsetEffectMap0UVRotation(
                 0, Vector3(0.0f, 0.0f, 0.5f));
         },
         true, true},
        {"child with an opacity override",
         [](Object*, Object* child) {
             child->GetShapeAttributes()->GetMeshInstance()->OverrideSubsetOpacity(0, 0.5f, 0.5f);
         },
         true, true},
        {"child with a controller", [](Object*, Object* child) { child->CreateNAVController(); }, true, true},
        {"child that is also a light", [](Object*, Object* child) { child->AddTypeFlags(kTypeLight, false); }, true,
         true},
        {"runtime mesh for a saved target", [](Object*, Object*) {}, false, true},
        {"named mesh without a name", [](Object*, Object*) {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* group = Make(kTypeGroup);
        Object* child = AddChild(group, ChildMesh(3, true));
        // Runs after the child has its mesh, since some cases reach through the mesh instance to
        // subset 0.
        c.spoil(group, child);
        Object* target = Make(kTypeDummy);
        if (c.runtimeTarget) target->SetID(kRuntimeID);
        // Counted once the group, child and target exist, so that a difference afterwards can only
        // come from the combination.
        const uint32_t temporaries = resources->GetTemporaryResourceCount();
        const uint32_t persistent = resources->GetPersistentResourceCount();
        // The name is empty in every case, which matters only for the last one, where a mesh that
        // is not a runtime mesh needs a name.
        EXPECT_FALSE(group->CombineGroupMeshes(*target, String(), c.runtime));
        EXPECT_EQ(target->GetTypeFlags(), 0u);
        EXPECT_EQ(resources->GetTemporaryResourceCount(), temporaries);
        EXPECT_EQ(resources->GetPersistentResourceCount(), persistent);
    }
}

TEST_F(CombineTest, SubsetsAreSharedUpToTheVertexLimit) {
    Resource* material = GetResourceFactory()->CreateTemporaryResource(kResourceTypeMaterial);
    ASSERT_NE(material, nullptr);
    resources.push_back(material);
    Object* group = Make(kTypeGroup);
    for (int i = 0; i < 2; ++i) {
        Object* child = AddChild(group, ChildMesh(40000, false));
        // Both children have the same material and vertex format, so only the vertex count, 80,000
        // together, can keep them in separate subsets.
        child->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, static_cast<GFXMaterial*>(material));
    }
    // Two small children with the same material share one subset, a third without material takes its own.
    Object* small = Make(kTypeGroup);
    for (int i = 0; i < 2; ++i) {
        Object* child = AddChild(small, ChildMesh(30, false));
        child->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, static_cast<GFXMaterial*>(material));
    }
    AddChild(small, ChildMesh(30, false));

    Object* target = Target();
    ASSERT_TRUE(group->CombineGroupMeshes(*target, String(), true));
    GFXMesh* mesh = CombinedMesh(target);
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    for (uint32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(mesh->GetSubset(s)->GetVertexBuffer()->GetVertexCount(), 40000u);
        // The source buffers were made for the CPU only; the combined ones must be static.
        EXPECT_EQ(mesh->GetSubset(s)->GetVertexBuffer()->GetUsage(), kGFXBufferUsageStatic);
        EXPECT_EQ(target->GetShapeAttributes()->GetMeshInstance()->GetSubsetMaterial(s), material);
    }
    Object* smallTarget = Target();
    ASSERT_TRUE(small->CombineGroupMeshes(*smallTarget, String("Combined"), false));
    mesh = CombinedMesh(smallTarget);
    EXPECT_STREQ(mesh->GetName().GetBuffer(), "Combined");
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    // The two children with the material give 30 + 30 = 60 vertices in the first subset, and the
    // one without a material follows in the second.
    EXPECT_EQ(mesh->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 60u);
    EXPECT_EQ(mesh->GetSubset(1)->GetVertexBuffer()->GetVertexCount(), 30u);
    EXPECT_EQ(smallTarget->GetShapeAttributes()->GetMeshInstance()->GetSubsetMaterial(1), nullptr);
}

TEST_F(CombineTest, MirroredChildrenTurnTheirTrianglesAndScaledOnesKeepUnitNormals) {
    Object* group = Make(kTypeGroup);
    AddChild(group, ChildMesh(3, true));                                   // as it is
    AddChild(group, ChildMesh(3, true), Vector3(-1.0f, 1.0f, 1.0f));      // mirrored
    AddChild(group, ChildMesh(3, false), Vector3(2.0f, 2.0f, 2.0f));      // scaled, unindexed
    AddChild(group, ChildMesh(3, false), Vector3(1.0f, -1.0f, 1.0f));     // mirrored, unindexed
    Object* target = Target();
    ASSERT_TRUE(group->CombineGroupMeshes(*target, String(), true));
    GFXMesh* mesh = CombinedMesh(target);
    // No child has a material, so the split here comes from indexing: the two indexed children
    // share subset 0 and the two unindexed ones share subset 1.
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);

    const GFXMeshSubset* indexed = mesh->GetSubset(0);
    ASSERT_NE(indexed->GetIndexBuffer(), nullptr);
    ASSERT_EQ(indexed->GetIndexBuffer()->GetIndexCount(), 6u);
    // The mirrored child's indices 0, 1, 2 move up by the 3 vertices before them to 3, 4, 5 and
    // are then reversed. Mirroring flips the winding, and without the reversal the triangle would
    // face the other way.
    const uint32_t expectedIndices[6] = {0, 1, 2, 5, 4, 3};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(indexed->GetIndexBuffer()->ReadIndex(i), expectedIndices[i]) << i;
    const GFXVertexBuffer* vertices = indexed->GetVertexBuffer();
    // Vertex 4 is the mirrored child's vertex 1: (1, 1, 0) times (-1, 1, 1). With indices present
    // only their order changes, and the vertices stay in place.
    EXPECT_EQ(ReadVector(vertices, 4, kGFXVertexPosition), Vector3(-1.0f, 1.0f, 0.0f));
    // Unit scale: the normals stay as copied, even at length 2.
    EXPECT_EQ(ReadVector(vertices, 0, kGFXVertexNormal), Vector3(0.0f, 0.0f, 2.0f));
    EXPECT_NEAR(ReadVector(vertices, 4, kGFXVertexNormal).GetLength(), 1.0f, 1e-5f);

    const GFXMeshSubset* plain = mesh->GetSubset(1);
    EXPECT_EQ(plain->GetIndexBuffer(), nullptr);
    vertices = plain->GetVertexBuffer();
    ASSERT_EQ(vertices->GetVertexCount(), 6u);
    // The scaled child's vertex 1, (1, 1, 0), doubled.
    EXPECT_EQ(ReadVector(vertices, 1, kGFXVertexPosition), Vector3(2.0f, 2.0f, 0.0f));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(ReadVector(vertices, i, kGFXVertexNormal).GetLength(), 1.0f, 1e-5f) << i;
    }
    // The mirrored unindexed triangle has its first and third corner exchanged.
    EXPECT_EQ(ReadVector(vertices, 3, kGFXVertexPosition), Vector3(2.0f, -1.0f, 0.0f));
    // Source vertex 0, (0, 1, 0), becomes (0, -1, 0) and lands in the last slot. Without indices,
    // the turn has to be made by moving the vertices themselves.
    EXPECT_EQ(ReadVector(vertices, 5, kGFXVertexPosition), Vector3(0.0f, -1.0f, 0.0f));
}

TEST_F(CombineTest, TargetTakesCollidersSensorsTheOverrideAndTheGroupsPlace) {
    Object* group = Make(kTypeGroup);
    group->GetTransform().SetTranslation(Vector3(5.0f, 0.0f, 0.0f), kParentSpace);
    group->GetTransform().scale = Vector3(3.0f, 3.0f, 3.0f);
    group->GetTransform().flags |= kTransformFlagScale;
    group->GetTransform().Invalidate();
    Object* first = AddChild(group, ChildMesh(3, false), Vector3(1.0f, 1.0f, 1.0f), kTypeCollider | kTypeSensor);
    AddChild(group, ChildMesh(3, false), Vector3(1.0f, 1.0f, 1.0f), kTypeCollider);
    AddChild(group, ChildMesh(3, false), Vector3(1.0f, 1.0f, 1.0f), kTypeCollider);
    uint32_t sensor = 0;
    ASSERT_TRUE(first->GetSensorAttributes()->AddSensor(sensor));
    // Unlike the UV rotation in the refusal test, a UV scale can be combined: it is worked into
    // the copied coordinates.
    first->GetShapeAttributes()->GetMeshInstance()->SetSubsetEffectMap0UVScale(0, Vector2(2.0f, 2.0f));

    Object* target = Target();
    ASSERT_TRUE(group->CombineGroupMeshes(*target, String(), true));
    EXPECT_TRUE(target->HasType(kTypeCollider));
    ASSERT_TRUE(target->HasType(kTypeSensor));
    EXPECT_EQ(target->GetSensorAttributes()->GetSensorCount(), 1u);
    EXPECT_EQ(target->GetTransform().GetTranslation(kParentSpace), Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(target->GetTransform().scale, Vector3(3.0f, 3.0f, 3.0f));
    const GFXVertexBuffer* vertices = CombinedMesh(target)->GetSubset(0)->GetVertexBuffer();
    // All three children share one subset of 3 x 3 vertices, although only the first has a UV
    // scale.
    ASSERT_EQ(vertices->GetVertexCount(), 9u);
    // Vertex 0 is from the first child: (0.25, 0.5) times its scale of 2 gives (0.5, 1). Vertex 3
    // opens the second child, which has no override and keeps its coordinates.
    EXPECT_EQ(ReadUV(vertices, 0), Vector2(0.5f, 1.0f));
    EXPECT_EQ(ReadUV(vertices, 3), Vector2(0.25f, 0.5f));

    // Two colliders of three: refused.
    Object* mixed = Make(kTypeGroup);
    AddChild(mixed, ChildMesh(3, false), Vector3(1.0f, 1.0f, 1.0f), kTypeCollider);
    AddChild(mixed, ChildMesh(3, false), Vector3(1.0f, 1.0f, 1.0f), kTypeCollider);
    // The only child without a collider; the group above, where all three had one, was accepted.
    AddChild(mixed, ChildMesh(3, false));
    Object* other = Target();
    EXPECT_FALSE(mixed->CombineGroupMeshes(*other, String(), true));
    EXPECT_EQ(other->GetTypeFlags(), 0u);
}

TEST_F(CombineTest, FailedAllocationsLeaveNoMeshBehind) {
    Object* group = Make(kTypeGroup);
    AddChild(group, ChildMesh(3, true));
    AddChild(group, ChildMesh(6, false), Vector3(-1.0f, 1.0f, 1.0f));
    // One combination first, so that the factory's lists have their room before the bytes are counted.
    Object* first = factory->CreateObject(kTypeDummy, 0);
    first->SetID(kRuntimeID);
    ASSERT_TRUE(group->CombineGroupMeshes(*first, String(), true));
    first->Release();
    // Every allocation of the combination in turn fails; a failed combination leaves no bytes behind once the
    // caller has destroyed its target.
    uint32_t failures = 0;
    for (uint32_t skip = 0; skip < 80; ++skip) {
        SCOPED_TRACE(skip);
        // Taken before the target is created, so the later comparison covers the target and
        // whatever the combination attached to it.
        const uint32_t bytes = Memory::GetAllocatedBytes();
        const uint32_t temporaries = GetResourceFactory()->GetTemporaryResourceCount();
        // Created through the factory and not through Make, which would hold the object until
        // TearDown and keep its bytes from coming back within the round.
        Object* target = factory->CreateObject(kTypeDummy, 0);
        ASSERT_NE(target, nullptr);
        target->SetID(kRuntimeID);
        // Armed only after the target exists: the first skip allocations succeed and the next one
        // fails.
        Memory::FailNextAllocations(1, skip);
        const bool combined = group->CombineGroupMeshes(*target, String(), true);
        // Disarms a failure that was not reached. Left armed, it would strike an allocation
        // outside the combination, such as the next round's target.
        Memory::FailNextAllocations(0);
        target->Release();
        if (!combined) {
            ++failures;
            EXPECT_EQ(GetResourceFactory()->GetTemporaryResourceCount(), temporaries);
            EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
        }
    }
    // Shows that the failures really struck. If every combination had succeeded, the checks in the
    // loop would never have run.
    EXPECT_GT(failures, 3u);
}

}  // namespace

}  // namespace ObjectCombineMeshesTestFile
