// The sensor attributes (editing, world placement, copies, records of every version) and the collider
// attributes (flags, the enabled state of their static geometry in a scene, records).
#include <cmath>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshTestSupport.h"
#include "ObjectAttributesTestSupport.h"

namespace ObjectSensorColliderAttributesTestFile {

namespace {

using namespace ObjectAttributesTestSupport;

constexpr float kHalfPi = 1.57079633f;

// The bytes are copied in the order of the host, so the records match the format only where the
// lowest byte comes first. The float version below works the same way.
std::string U32(uint32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}
std::string F32(float value) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}
std::string V3(float x, float y, float z) { return F32(x) + F32(y) + F32(z); }
// The text follows a four-byte length and has no terminator.
std::string Str(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }
// The size in front counts the payload alone and not its own four bytes. Attribute records in this
// file are wrapped this way before loading.
std::string Section(const std::string& payload) { return U32(static_cast<uint32_t>(payload.size())) + payload; }

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// The scale is written straight into the field, which bypasses the setters. Invalidating and
// updating afterwards makes the derived values fresh before a test reads world positions.
void SetScale(Object* object, const Vector3& scale) {
    object->GetTransform().scale = scale;
    object->GetTransform().Invalidate();
    object->GetTransform().Update();
}

using SensorTest = AttributesFixture;

TEST_F(SensorTest, NewSensorsAndTheActiveFlag) {
    ObjectSensorAttributes* sensors = Make(kTypeSensor)->GetSensorAttributes();
    EXPECT_EQ(sensors->GetFlags(), 0u);
    // Both indices start at 9, a value AddSensor cannot return here, so the check on the second
    // one proves that it was written.
    uint32_t a = 9, b = 9;
    ASSERT_TRUE(sensors->AddSensor(a));
    ASSERT_TRUE(sensors->AddSensor(b));
    EXPECT_EQ(b, 1u);
    const ObjectSensorAttributes::Sensor& s = sensors->GetSensorAt(a);
    EXPECT_EQ(s.state, ObjectSensorAttributes::kSensorActive);
    EXPECT_EQ(s.sensorClass, 2);
    EXPECT_EQ(s.shapeType, kShapeTypeSphere);
    EXPECT_EQ(s.categoryBits, 1);
    EXPECT_EQ(s.maskBits, 1);
    EXPECT_FLOAT_EQ(s.radius, 1.0f);

    sensors->SetSensorActive(a, false);
    // One sensor is still active, so the shared flag stays. It goes away with the last active
    // sensor and comes back as soon as one is switched on again.
    EXPECT_EQ(sensors->GetFlags() & ObjectSensorAttributes::kFlagHasActiveSensor, 1u);
    sensors->SetSensorActive(b, false);
    EXPECT_EQ(sensors->GetFlags() & ObjectSensorAttributes::kFlagHasActiveSensor, 0u);
    sensors->SetSensorActive(b, true);
    EXPECT_EQ(sensors->GetFlags() & ObjectSensorAttributes::kFlagHasActiveSensor, 1u);

    Object* owner = sensors->GetOwner();
    // The bounds are brought up to date first, so that the changed mark found below can be put
    // down to the removal call.
    owner->UpdateBoundingBox();
    sensors->RemoveAt(7);  // beyond the list: nothing removed, the bounds still marked
    EXPECT_EQ(sensors->GetSensorCount(), 2u);
    EXPECT_NE(owner->GetState() & kObjectStateBoundsChanged, 0u);
}

TEST_F(SensorTest, RecordsOfEachVersion) {
    // Two box sensors, so that a misread name or bit field shows in the second one.
    struct Row {
        uint8_t version;
        int names;
        bool hasBits;
    };
    // The layout changes at two points: the names shrink from two in version 12 to one in 13 and
    // none in 16, and the category and mask bits appear in 50. The rows sit on both sides of the
    // later steps.
    const Row rows[] = {{12, 2, false}, {13, 1, false}, {15, 1, false}, {16, 0, false}, {49, 0, false},
                        {50, 0, true},  {52, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        std::string payload = U32(2);
        for (uint8_t id : {7, 8}) {
            // The four leading bytes are the state, the id, the class 3 and the shape 2, which is
            // a box. The state is 0, yet the sensor must load as active.
            payload += std::string(1, '\0') + std::string(1, static_cast<char>(id)) + '\x03' + '\x02';
            payload += V3(-1, -2, -3) + V3(1, 2, 3) + F32(4.0f);
            for (int n = 0; n < row.names; ++n) payload += Str("name");
            // The values 4 and 8 differ from the default of 1, so bits that were skipped or
            // swapped show up at once.
            if (row.hasBits) payload += U16(4) + U16(8);
        }
        Object* owner = Make(kTypeSensor);
        ObjectSensorAttributes* sensors = owner->GetSensorAttributes();
        ASSERT_TRUE(LoadBytes(*sensors, Section(payload), row.version));
        ASSERT_EQ(sensors->GetSensorCount(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            const ObjectSensorAttributes::Sensor& s = sensors->GetSensorAt(i);
            // The ids 7 and 8 come back in order only if the first sensor used up exactly its own
            // bytes. One name too many or too few would shift everything in the second.
            EXPECT_EQ(s.id, 7 + i);
            EXPECT_EQ(s.state, ObjectSensorAttributes::kSensorActive);
            EXPECT_EQ(s.sensorClass, 3);
            EXPECT_EQ(s.shapeType, kShapeTypeBox);
            ExpectNear(s.max, Vector3(1, 2, 3));
            EXPECT_FLOAT_EQ(s.radius, 4.0f);
            EXPECT_EQ(s.categoryBits, row.hasBits ? 4 : 1);
            EXPECT_EQ(s.maskBits, row.hasBits ? 8 : 1);
        }
        // The whole flag word is compared, so loading may set nothing besides the active flag.
        EXPECT_EQ(sensors->GetFlags(), ObjectSensorAttributes::kFlagHasActiveSensor);
    }
}

TEST_F(SensorTest, SavedSensorsReloadActiveWithTheirFields) {
    ObjectSensorAttributes* sensors = Make(kTypeSensor)->GetSensorAttributes();
    uint32_t index = 0;
    ASSERT_TRUE(sensors->AddSensor(index));
    sensors->SetIDAt(index, 3);
    sensors->SetCategoryBitsAt(index, 0x10);
    sensors->SetMaskBitsAt(index, 0x20);
    sensors->SetSphereAt(index, Sphere(Vector3(1, 2, 3), 0.5f));
    sensors->SetSensorActive(index, false);
    const std::string bytes = SaveBytes(*sensors);
    // Offset 8 is the first byte after the section size and the sensor count, four bytes each. It
    // is 0 although the sensor was switched off, so the inactive state is not kept and the
    // reloaded sensor is active.
    EXPECT_EQ(bytes[8], '\0');  // the state byte is written as 0

    ObjectSensorAttributes* loaded = Make(kTypeSensor)->GetSensorAttributes();
    ASSERT_TRUE(LoadBytes(*loaded, bytes, Object::kRecordVersion));
    ASSERT_EQ(loaded->GetSensorCount(), 1u);
    EXPECT_TRUE(loaded->IsSensorActive(0));
    EXPECT_EQ(loaded->GetSensorAt(0).id, 3);
    EXPECT_EQ(loaded->GetSensorAt(0).categoryBits, 0x10);
    EXPECT_EQ(loaded->GetSensorAt(0).maskBits, 0x20);
    ExpectNear(loaded->GetSphereAt(0).center, Vector3(1, 2, 3));

    // A count the bytes cannot hold reads what is there.
    ObjectSensorAttributes* huge = Make(kTypeSensor)->GetSensorAttributes();
    // Dropping the first 8 bytes removes the old size and count, and the one real sensor is then
    // put behind a huge count. Loading must stop at the end of the section, keep that sensor and
    // still report success.
    EXPECT_TRUE(LoadBytes(*huge, Section(U32(0xFFFFFFFFu) + bytes.substr(8)), Object::kRecordVersion));
    EXPECT_EQ(huge->GetSensorCount(), 1u);
}

TEST_F(SensorTest, WorldSphereAndBox) {
    Object* owner = Make(kTypeSensor);
    ObjectSensorAttributes* sensors = owner->GetSensorAttributes();
    uint32_t sphere = 0, box = 0;
    ASSERT_TRUE(sensors->AddSensor(sphere));
    SetScale(owner, Vector3(1, 2, 3));
    // A radius of 1 under the scale 1, 2, 3 becomes 2, the mean of the three. The largest axis
    // would give 3.
    EXPECT_FLOAT_EQ(sensors->GetScaledSphereAt(sphere).radius, 2.0f);
    sensors->SetShapeTypeAt(sphere, 0);  // other shapes take part in nothing
    Box result;
    // The only sensor now has a shape that is neither sphere nor box, so there is nothing to
    // surround and the call reports false.
    EXPECT_FALSE(sensors->GetBoundingBox(result));

    // The scale goes back to 1 so that the box below is affected by the turn and the move alone.
    // The first sensor stays in the list but adds nothing to the bounds.
    SetScale(owner, Vector3(1, 1, 1));
    ASSERT_TRUE(sensors->AddSensor(box));
    sensors->SetShapeTypeAt(box, kShapeTypeBox);
    sensors->SetBoxAt(box, Box(Vector3(0, 0, 0), Vector3(1, 2, 4)));
    owner->GetTransform().SetRotation(Quaternion().SetAxisAngle(Vector3(0, 1, 0), kHalfPi), kParentSpace);
    owner->GetTransform().SetTranslation(Vector3(10, 0, 0), kParentSpace);
    owner->GetTransform().Update();
    ASSERT_TRUE(sensors->GetBoundingBox(result));
    const Vector3 extent = result.max - result.min;
    // A quarter turn about Y swaps the X and Z extents, so 1, 2, 4 becomes 4, 2, 1.
    ExpectNear(extent, Vector3(4, 2, 1));
    Vector3 center(0.5f, 1.0f, 2.0f);
    // The local centre is converted in place and then compared with the middle of the world box.
    // This checks the position without assuming which way the turn goes.
    owner->GetTransform().LocalToGlobal(center, true, true, true, true);
    ExpectNear((result.min + result.max) * 0.5f, center);
}

TEST_F(SensorTest, CopiesPlacedByAMatrixStayWellFormed) {
    Object* other = Make(kTypeSensor);
    ObjectSensorAttributes* source = other->GetSensorAttributes();
    uint32_t box = 0, sphere = 0;
    ASSERT_TRUE(source->AddSensor(box));
    source->SetShapeTypeAt(box, kShapeTypeBox);
    source->SetBoxAt(box, Box(Vector3(1, 0, 0), Vector3(2, 1, 3)));
    ASSERT_TRUE(source->AddSensor(sphere));
    source->SetSphereAt(sphere, Sphere(Vector3(1, 0, 0), 0.5f));
    source->SetSensorActive(sphere, false);

    Matrix44 matrix;
    matrix.SetTranslationRotation(Vector3(0, 5, 0), Quaternion().SetAxisAngle(Vector3(0, 1, 0), kHalfPi));
    ObjectSensorAttributes* sensors = Make(kTypeSensor)->GetSensorAttributes();
    uint32_t index = 0;
    // The source has two sensors, so index 2 is the first one out of range. The next call uses an
    // object without sensors. Both must fail and add nothing that would shift the later indices.
    EXPECT_FALSE(sensors->AddSensorCopy(index, *other, 2, &matrix));
    EXPECT_FALSE(sensors->AddSensorCopy(index, *Make(0), 0, &matrix));
    ASSERT_TRUE(sensors->AddSensorCopy(index, *other, box, &matrix));
    // The copy surrounds the moved corners: a valid box of the turned extents.
    const Box copied = sensors->GetBoxAt(index);
    // A quarter turn can put the moved minimum above the moved maximum on an axis. The two points
    // are therefore only tested for lying within the copy, and the X and Z checks fail if its
    // limits are reversed.
    Vector3 corners[2] = {matrix.TransformPoint(Vector3(1, 0, 0)), matrix.TransformPoint(Vector3(2, 1, 3))};
    const Vector3 extent = copied.max - copied.min;
    // The source box measures 1, 1, 3, and the turn about Y makes that 3, 1, 1. The move by 5 does
    // not affect the extents.
    ExpectNear(extent, Vector3(3, 1, 1));
    for (const Vector3& corner : corners) {
        EXPECT_GE(corner.x, copied.min.x - 1e-4f);
        EXPECT_LE(corner.x, copied.max.x + 1e-4f);
        EXPECT_GE(corner.z, copied.min.z - 1e-4f);
        EXPECT_LE(corner.z, copied.max.z + 1e-4f);
    }
    ASSERT_TRUE(sensors->AddSensorCopy(index, *other, sphere, &matrix));
    ExpectNear(sensors->GetSphereAt(index).center, matrix.TransformPoint(Vector3(1, 0, 0)));
    EXPECT_FLOAT_EQ(sensors->GetSphereAt(index).radius, 0.5f);
    EXPECT_FALSE(sensors->IsSensorActive(index));  // the state byte is copied

    ObjectSensorAttributes* whole = Make(kTypeSensor)->GetSensorAttributes();
    ASSERT_TRUE(whole->CopyFrom(*other));
    EXPECT_EQ(whole->GetSensorCount(), 2u);
    // The box sensor is active and the sphere is not, and one active sensor is enough for the flag
    // on the copied list.
    EXPECT_EQ(whole->GetFlags(), ObjectSensorAttributes::kFlagHasActiveSensor);
}

// --- Collider ---

class ColliderTest : public AttributesFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the kernel, which provides the scene factory, is
        // used right after it.
        AttributesFixture::SetUp();
        scene = kernel->GetSceneFactory()->CreateScene(String("World"), String());
        ASSERT_NE(scene, nullptr);
        // The manager belongs to the scene and is only borrowed here, so the tear-down does not
        // release it.
        manager = scene->GetDynamicsManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        // The scene and the mesh are released before the base tear-down ends the fixture they were
        // created in. The null checks matter because a failed assertion in the set-up still leads
        // here, and many tests never create a mesh.
        if (scene) scene->Release();
        if (mesh) mesh->Release();
        AttributesFixture::TearDown();
    }
    // Gives the shape a one-subset box mesh (one collision geometry).
    Object* WithMesh(Object* object) {
        // The mesh is made on first use and shared by every shape in the test, which is why a
        // single release at the end is enough.
        if (mesh == nullptr) {
            mesh = GFXMesh::Create();
            GFXMeshTestSupport::AddMeshSubset(mesh, GFXMeshTestSupport::BoxCorners(Vector3(1, 1, 1)));
        }
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        return object;
    }
    // A shape with a collider in the scene; its geometry built.
    Object* InScene() {
        Object* object = WithMesh(Make(kTypeShape | kTypeCollider));
        // The mesh is attached before the object enters the scene, since geometry is built on
        // entry. The checks are non-fatal because a fatal one cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(scene->AddObject(object));
        EXPECT_EQ(object->GetColliderAttributes()->GetGeomCount(), 1u);
        return object;
    }
    bool GeomEnabled(const Object* object) {
        // The answer comes from the scene's manager and not from the collider's flags, so the
        // tests see what was really applied. The object must already have geometry, as index 0 is
        // read without a check.
        return manager->IsStaticGeomEnabled(object->GetColliderAttributes()->GetGeomAt(0));
    }

    Scene* scene = nullptr;
    GFXMesh* mesh = nullptr;
    SceneDynamicsManager* manager = nullptr;
};

TEST_F(ColliderTest, SettersApplyTheWantedStateOnlyOnChange) {
    Object* object = InScene();
    ObjectColliderAttributes* collider = object->GetColliderAttributes();
    EXPECT_EQ(manager->GetStaticGeomCount(), 1u);
    EXPECT_TRUE(GeomEnabled(object));
    collider->SetAlwaysDisabled(true);
    EXPECT_FALSE(GeomEnabled(object));
    EXPECT_EQ(collider->GetEnabledState(), 0u);

    // The same value again does nothing, even with the geometry out of step.
    manager->SetStaticGeomEnabled(collider->GetGeomAt(0), true);
    collider->SetAlwaysDisabled(true);
    EXPECT_TRUE(GeomEnabled(object));
    // The geometry is put back in step with the collider, so the forced state does not leak into
    // the next part.
    manager->SetStaticGeomEnabled(collider->GetGeomAt(0), false);

    // Disabled when inactive, on an inactive owner: clearing always-disabled leaves it disabled.
    collider->SetDisabledWhenObjectInactive(true);
    object->SetState(object->GetState() & ~kObjectStateActive);
    // This is a real change of value, so the wanted state is worked out again. The owner is
    // inactive and the other flag is set, so the answer is still disabled.
    collider->SetAlwaysDisabled(false);
    EXPECT_FALSE(GeomEnabled(object));

    // Activity changes follow the disabled-when-inactive bit only.
    struct Row {
        bool whenInactive;
        bool always;
        bool activate;
        bool startEnabled;
        bool expected;
    };
    // With the inactive flag set, activation enables the geometry unless always-disabled holds it
    // back, and deactivation disables it. In the last two rows that flag is clear, and the
    // geometry stays as it started whichever event arrives.
    const Row rows[] = {
        {true, false, true, false, true},  {true, true, true, false, false}, {true, false, false, true, false},
        {false, false, false, true, true}, {false, false, true, false, false},
    };
    for (const Row& row : rows) {
        // The difference of the two pointers is the index of the row, which names the failing case
        // in the output.
        SCOPED_TRACE(&row - rows);
        collider->SetAlwaysDisabled(row.always);
        collider->SetDisabledWhenObjectInactive(row.whenInactive);
        // The start state is forced after the two setters, because they can switch the geometry
        // themselves when a value changes.
        collider->SetGeomsEnabled(row.startEnabled);
        ASSERT_EQ(GeomEnabled(object), row.startEnabled);
        if (row.activate) {
            object->OnActivate();
        } else {
            object->OnDeactivate();
        }
        EXPECT_EQ(GeomEnabled(object), row.expected);
    }

    // Without a scene only the flags change.
    Object* alone = Make(kTypeShape | kTypeCollider);
    ObjectColliderAttributes* loose = alone->GetColliderAttributes();
    EXPECT_EQ(loose->GetGeomCount(), 0u);
    loose->SetAlwaysDisabled(true);
    EXPECT_EQ(loose->GetFlags(), ObjectColliderAttributes::kFlagAlwaysDisabled);
    // The flag is stored, but with no geometry to act on the state is never applied and stays at
    // 1. It can therefore disagree with the flags until geometry exists.
    EXPECT_EQ(loose->GetEnabledState(), 1u);
}

TEST_F(ColliderTest, GeometryFollowsTheSceneAndTheTransform) {
    Object* object = InScene();
    ObjectColliderAttributes* collider = object->GetColliderAttributes();
    object->GetTransform().SetTranslation(Vector3(3, 0, 0), kParentSpace);
    object->UpdateHierarchyTransforms(false);
    // The position is read from the physics geometry itself, at index 0 for X. Its number type
    // depends on how the physics library is built, so it is cast to float before the comparison.
    EXPECT_FLOAT_EQ(static_cast<float>(dGeomGetPosition(collider->GetGeomAt(0)->geom)[0]), 3.0f);
    collider->RebuildGeoms();
    EXPECT_EQ(collider->GetGeomCount(), 1u);
    // A rebuild must replace the geometry and not add to it. If the old one stayed registered, the
    // manager would count 2.
    EXPECT_EQ(manager->GetStaticGeomCount(), 1u);
    // Removing the object makes the scene give up its reference. The extra one keeps the object
    // and its collider valid for the checks that follow, and is returned afterwards.
    object->AddRef();
    scene->RemoveObject(object, false);
    EXPECT_EQ(collider->GetGeomCount(), 0u);
    EXPECT_EQ(manager->GetStaticGeomCount(), 0u);
    object->Release();
    // Only objects with a shape get geometry; destroying the collider removes it.
    Object* bare = Make(kTypeCollider);
    ASSERT_TRUE(scene->AddObject(bare));
    EXPECT_EQ(bare->GetColliderAttributes()->GetGeomCount(), 0u);
    bare->AddTypeFlags(kTypeShape, true);
    WithMesh(bare);
    // The object was already in the scene when it gained its shape and mesh, so the geometry is
    // asked for explicitly here.
    bare->GetColliderAttributes()->RebuildGeoms();
    EXPECT_EQ(manager->GetStaticGeomCount(), 1u);
    bare->RemoveTypeFlags(kTypeCollider, true);
    // The count is taken from the manager because the collider attributes went away together with
    // the type flag.
    EXPECT_EQ(manager->GetStaticGeomCount(), 0u);
}

TEST_F(ColliderTest, RecordsAndLoadedFlags) {
    ObjectColliderAttributes* collider = Make(kTypeCollider)->GetColliderAttributes();
    EXPECT_TRUE(LoadBytes(*collider, Section(U32(3)), 42));
    // Version 42 accepts the record but ignores the flag word, so the flags stay 0. Loading the
    // same bytes as version 43 right after gives 3, which places the change between the two.
    EXPECT_EQ(collider->GetFlags(), 0u);
    EXPECT_TRUE(LoadBytes(*collider, Section(U32(3)), 43));
    EXPECT_EQ(collider->GetFlags(), 3u);
    EXPECT_EQ(SaveBytes(*collider), Section(U32(3)));

    // An always-disabled collider saved with its object is disabled once its geometry is built.
    Object* saved = Make(kTypeShape | kTypeCollider);
    saved->GetColliderAttributes()->SetAlwaysDisabled(true);
    File out;
    ASSERT_TRUE(out.OpenForSave(folder.Path("object").c_str(), true, 256));
    ASSERT_TRUE(saved->Save(out));
    // The file is closed before it is opened again for loading, so that everything written is
    // there to be read.
    out.Close();
    File in;
    ASSERT_TRUE(in.OpenForLoad(folder.Path("object").c_str(), true));
    // The object starts without any type. Its shape and collider attributes come from the saved
    // header, and the checks below rely on them being there.
    Object* loaded = Make(0);
    ASSERT_TRUE(loaded->ReadHeader(in));
    in.Close();
    // The saved object had no mesh, so one is attached before the object joins the scene. Without
    // it no geometry would be built and there would be nothing to find disabled.
    WithMesh(loaded);
    ASSERT_TRUE(scene->AddObject(loaded));
    ASSERT_EQ(loaded->GetColliderAttributes()->GetGeomCount(), 1u);
    EXPECT_FALSE(GeomEnabled(loaded));
    EXPECT_EQ(loaded->GetColliderAttributes()->GetEnabledState(), 0u);

    Object* copy = WithMesh(Make(kTypeShape | kTypeCollider));
    ASSERT_TRUE(scene->AddObject(copy));
    // The copy already has its geometry in the scene at this point, so copying must also apply the
    // new flags to it and not just store them.
    ASSERT_TRUE(copy->GetColliderAttributes()->CopyFrom(*loaded));
    EXPECT_TRUE(copy->GetColliderAttributes()->IsAlwaysDisabled());
    EXPECT_FALSE(GeomEnabled(copy));
}

TEST_F(SensorTest, MutatedSensorAndColliderRecordsLoadOrFailCleanly) {
    ObjectSensorAttributes* sensors = Make(kTypeSensor)->GetSensorAttributes();
    uint32_t index = 0;
    sensors->AddSensor(index);
    sensors->AddSensor(index);
    // The index was overwritten by the second addition, so only the second sensor becomes a box.
    // The record then holds one sphere and one box.
    sensors->SetShapeTypeAt(index, kShapeTypeBox);
    LoadMutations(kTypeSensor, kObjectAttributesSensor, SaveBytes(*sensors));
    // A collider record is just a size and one flag word, so it is written by hand.
    LoadMutations(kTypeCollider, kObjectAttributesCollider, Section(U32(2)));
}

}  // namespace

}  // namespace ObjectSensorColliderAttributesTestFile
