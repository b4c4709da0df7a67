// The dynamics controller's section of the object record, against sections laid by hand: the writer's bytes,
// composite geometries, older versions, the infinite mass, dirty bits after Load, CopyFrom and Reset, the
// object's own save and load, and hostile sections.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "DYNControllerTestSupport.h"

namespace {

using namespace DYNControllerTestSupport;

class DYNControllerRecordTest : public DynamicsFixture {};

// A composite of a sphere and a capsule whose reserved words are not 0.
LaidSection TwoGeometries() {
    LaidSection s;
    s.shape = 4;
    s.geometries = {{1, 0x1234, Vector3(0.5f, 0, 0), Vector3(1, 2, 3)},
                    {3, 0xBEEF, Vector3(0.25f, 2.0f, 1.0f), Vector3(-1, 0, 0)}};
    return s;
}

TEST_F(DYNControllerRecordTest, TheWriterLaysTheSectionFieldByField) {
    DYNController* c = NewController();
    ASSERT_TRUE(c->CreateBoxBody(Vector3(1, 2, 3)));
    c->SetOffset(Vector3(0, 0.5f, 0));
    c->EnableDynamics(true);
    c->SetMass(12.0f);
    c->SetFriction(0.25f);
    c->SetBounce(0.5f);
    c->SetLinearDamping(0.1f, 0.2f, 0.3f);
    c->SetLinearSpeedLimit(40.0f);
    c->SetAngularSpeedLimit(3.0f);  // not part of the record
    c->SetAutoIdleTime(2.0f);
    c->SetGuardBox(Vector3(1, 1, 1), Vector3(-1, -1, -1));
    c->SetCollisionCategoryBit(2, true);
    c->SetCollisionMaskBit(0, false);
    LaidSection s;
    s.shape = 2;
    s.shapeSize = Vector3(1, 2, 3);
    s.offset = Vector3(0, 0.5f, 0);
    s.options = 0x002A;
    s.mass = 12.0f;
    s.friction = 0.25f;
    s.bounce = 0.5f;
    s.linearDamping = Vector3(0.1f, 0.2f, 0.3f);
    s.linearSpeedLimit = 40.0f;
    s.autoIdleTime = 2.0f;
    s.guardMin = Vector3(1, 1, 1);
    s.guardMax = Vector3(-1, -1, -1);
    s.category = 0x5;
    s.mask = 0;
    const std::string saved = Saved(*c);
    EXPECT_EQ(saved, LaySection(s));
    ASSERT_EQ(saved.size(), 4 + DYNController::kRecordBodySize);
    uint32_t size = 0;
    std::memcpy(&size, saved.data(), 4);
    EXPECT_EQ(size, DYNController::kRecordBodySize);

    // A composite of two geometries reads back in order with its reserved words, and writes the same bytes.
    DYNController* composite = NewController(8);
    const std::string laid = LaySection(TwoGeometries());
    EXPECT_EQ(laid.size(), 4 + DYNController::kRecordBodySize + 2 + 2 * DYNController::kRecordGeometrySize);
    ASSERT_TRUE(LoadBytes(*composite, laid, 52));
    ASSERT_EQ(composite->GetGeometries().GetCount(), 2u);
    EXPECT_EQ(composite->GetGeometries()[0].reserved, 0x1234);
    EXPECT_EQ(composite->GetGeometries()[0].position.z, 3.0f);
    EXPECT_EQ(composite->GetGeometries()[1].kind, DYNController::kGeometryCapsule);
    EXPECT_EQ(composite->GetGeometries()[1].reserved, 0xBEEF);
    EXPECT_EQ(Saved(*composite), laid);
}

TEST_F(DYNControllerRecordTest, OlderVersionsAndTheInfiniteMass) {
    // Version 49 has no collision words: they stay 1 while the rest is read.
    LaidSection old;
    old.hasCollisionWords = false;
    old.friction = 0.5f;
    DYNController* c49 = NewController(1);
    ASSERT_TRUE(LoadBytes(*c49, LaySection(old), 49));
    EXPECT_EQ(c49->GetCollisionCategoryBits(), 1);
    EXPECT_EQ(c49->GetCollisionMaskBits(), 1);
    EXPECT_EQ(c49->GetFriction(), 0.5f);
    EXPECT_EQ(c49->GetShape(), DYNController::kShapeSphere);
    EXPECT_EQ(c49->GetDirtyFlags(), 0xFFFFFFFFu);

    // Version 30 keeps nothing: the defaults stay and no body is asked for.
    LaidSection any;
    any.mass = 5.0f;
    DYNController c30;
    ASSERT_TRUE(LoadBytes(c30, LaySection(any), 30));
    EXPECT_EQ(c30.GetShape(), DYNController::kShapeNone);
    EXPECT_EQ(c30.GetMass(), 75.0f);
    EXPECT_EQ(c30.GetDirtyFlags(), DYNController::kAllSettingsDirty);
    EXPECT_FALSE(Build(&c30));
    EXPECT_EQ(c30.GetBody(), nullptr);

    // The largest float as the mass makes the body kinematic although the options lack the bit.
    LaidSection infinite;
    infinite.mass = FLT_MAX;
    DYNController* ck = NewController(3);
    ASSERT_TRUE(LoadBytes(*ck, LaySection(infinite), 52));
    EXPECT_TRUE(ck->HasOption(kDYNOptionKinematic));
    EXPECT_EQ(ck->GetMass(), FLT_MAX);
}

TEST_F(DYNControllerRecordTest, LoadCopyAndResetRaiseEveryBit) {
    DYNController* source = NewController(1);
    ASSERT_TRUE(LoadBytes(*source, LaySection(TwoGeometries()), 52));
    ASSERT_TRUE(Build(source));
    source->SetLinearVelocity(Vector3(1, 0, 0));
    source->InterpolatePose(0.0f);

    DYNController* copy = NewController(2);
    copy->InterpolatePose(0.0f);
    EXPECT_FALSE(copy->CopyFrom(nullptr));
    EXPECT_EQ(copy->GetDirtyFlags(), 0u);
    ASSERT_TRUE(copy->CopyFrom(source));
    EXPECT_EQ(copy->GetDirtyFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(Saved(*copy), Saved(*source));
    EXPECT_EQ(copy->GetCenterOfMass().x, source->GetCenterOfMass().x);
    EXPECT_EQ(copy->GetLinearVelocity().x, 0.0f);  // velocities are not copied
    EXPECT_EQ(copy->GetBody(), nullptr);

    ASSERT_TRUE(source->Reset());
    EXPECT_EQ(source->GetDirtyFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(source->GetBody(), nullptr);
    EXPECT_EQ(source->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(source->GetGeometries().GetCount(), 2u);  // geometries and settings stay
    EXPECT_TRUE(Build(source));
}

TEST_F(DYNControllerRecordTest, AnObjectSavedAndLoadedKeepsItsControllerButNotItsAngularSpeedLimit) {
    DYNController* c = NewController(9);
    ASSERT_TRUE(c->CreateCapsuleBody(0.5f, 2.0f, DYNController::kAxisX));
    c->SetAngularSpeedLimit(5.0f);
    c->SetFriction(0.75f);
    File out;
    ASSERT_TRUE(out.OpenForSave(folder.Path("Object.bin").c_str(), true, 0));
    ASSERT_TRUE(c->GetOwner()->Save(out));
    ASSERT_TRUE(out.Close());

    Object* loaded = Make(0);
    File in;
    ASSERT_TRUE(in.OpenForLoad(folder.Path("Object.bin").c_str(), true));
    ASSERT_TRUE(loaded->ReadHeader(in));
    EXPECT_FALSE(in.HasReadFailed());
    in.Close();
    ASSERT_NE(loaded->GetDYNController(), nullptr);
    const DYNController& back = *loaded->GetDYNController();
    EXPECT_EQ(back.GetOwner(), loaded);
    EXPECT_EQ(back.GetShape(), DYNController::kShapeCapsule);
    EXPECT_EQ(back.GetShapeSize().y, 2.0f);
    EXPECT_EQ(back.GetFriction(), 0.75f);
    EXPECT_EQ(back.GetAngularSpeedLimit(), 999.0f);
    EXPECT_EQ(back.GetDirtyFlags(), 0xFFFFFFFFu);
    loaded->Release();
}

// What the setters store is read back as it was written: an infinity stays, NaN (which no setter stores) leaves
// the field as it was.
TEST_F(DYNControllerRecordTest, InfiniteSettingsReadBackAsWritten) {
    const float infinity = std::numeric_limits<float>::infinity();
    DYNController* c = NewController(5);
    ASSERT_TRUE(c->CreateSphereBody(1.0f));
    c->SetMass(infinity);
    c->SetFriction(infinity);
    c->SetBounce(std::numeric_limits<float>::quiet_NaN());
    c->SetLinearDamping(infinity, 0, 2);
    c->SetLinearSpeedLimit(infinity);
    DYNController* back = NewController(6);
    ASSERT_TRUE(LoadBytes(*back, Saved(*c), 52));
    EXPECT_EQ(back->GetMass(), infinity);
    EXPECT_EQ(back->GetFriction(), infinity);
    EXPECT_EQ(back->GetBounce(), 0.0f);
    EXPECT_EQ(back->GetLinearDamping().x, infinity);
    EXPECT_EQ(back->GetLinearDamping().z, 2.0f);
    EXPECT_EQ(back->GetLinearSpeedLimit(), infinity);
    EXPECT_FALSE(back->HasOption(kDYNOptionKinematic));
    EXPECT_TRUE(Build(back));
    for (int i = 0; i < 10; ++i) manager->Update(1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(back->GetLinearVelocity().y));
}

TEST_F(DYNControllerRecordTest, HostileSectionsAreReadSafely) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values that are not finite keep the field's value; a geometry that is not finite is dropped, one of an
    // unknown kind kept.
    LaidSection s = TwoGeometries();
    s.geometries[0].size.y = nan;
    s.geometries[1].kind = 9;
    s.mass = nan;
    s.shapeSize = Vector3(nan, 1, 1);
    s.offset = Vector3(0, std::numeric_limits<float>::infinity(), 0);
    s.friction = -3.0f;
    DYNController* c = NewController(1);
    ASSERT_TRUE(LoadBytes(*c, LaySection(s), 52));
    ASSERT_EQ(c->GetGeometries().GetCount(), 1u);
    EXPECT_EQ(c->GetGeometries()[0].kind, 9);
    EXPECT_EQ(c->GetMass(), 75.0f);
    EXPECT_EQ(c->GetShapeSize().x, 1.0f);
    EXPECT_EQ(c->GetOffset().y, 0.0f);
    EXPECT_EQ(c->GetFriction(), -3.0f);  // stored as read; the contact code reads it as it is

    // A count far beyond the bytes left reserves and reads no more than the section can hold.
    LaidSection many = TwoGeometries();
    many.count = 60000;
    DYNController* counted = NewController(4);
    LoadBytes(*counted, LaySection(many), 52);
    EXPECT_GE(counted->GetGeometries().GetCount(), 2u);
    EXPECT_LE(counted->GetGeometries().GetCapacity(), (4 + DYNController::kRecordBodySize) / 31 + 2);

    // An empty section, as written before the controller kept anything, leaves the defaults.
    DYNController* empty = NewController(2);
    ASSERT_TRUE(LoadBytes(*empty, TestFixtures::U32(0), 52));
    EXPECT_EQ(empty->GetShape(), DYNController::kShapeNone);
    EXPECT_EQ(empty->GetMass(), 75.0f);

    // A truncated section reads zeros past the end and fails the file, never more.
    DYNController* cut = NewController(3);
    const std::string whole = LaySection(LaidSection());
    EXPECT_FALSE(LoadBytes(*cut, whole.substr(0, 20), 52));
}

}  // namespace
