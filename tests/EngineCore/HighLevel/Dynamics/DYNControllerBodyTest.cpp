// The dynamics controller's bodies in a real physics world: the mass record and geoms of each shape, the
// composite's centre of mass, the infinite mass, the mass and kinematic pushes, and hostile values (from
// setters, records and whole scene files) that build or refuse without the library aborting.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "DYNControllerTestSupport.h"
#include "EngineCore/HighLevel/Scene/SceneFileTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace {

using namespace DYNControllerTestSupport;
using SceneTestSupport::g_warnings;

// Builds dynamics controllers into a live physics world and compares the masses, geoms, joints and
// kinematic state the library then holds with values worked out by the library's own functions. A
// shape comes from a setter or from a laid-out record, and the body itself appears only when Build
// runs. Later mass changes reach it through ApplyDirtySettings, and InterpolatePose is called in
// between so that the next change starts from clean dirty flags. The last test takes the same
// records through a whole scene file and steps the scene.
const dReal kQuarterTurn = static_cast<dReal>(1.5707964f);

class DYNControllerBodyTest : public DynamicsFixture {
protected:
    static dMass MassOf(dBodyID body) {
        dMass mass;
        dBodyGetMass(body, &mass);
        return mass;
    }
    static void ExpectSameMass(const dMass& actual, const dMass& expected) {
        // The tolerance for the mass is relative, 7.5e-8 for a mass of 75, while that for the
        // inertia is absolute.
        EXPECT_NEAR(actual.mass, expected.mass, 1e-9 * expected.mass);
        // The matrix is stored as three rows of four, and the skipped indices 3, 7 and 11 are
        // padding.
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(actual.I[i], expected.I[i], 1e-9) << i;
    }
    // The number of times a warning containing the text was logged.
    static int CountWarnings(const std::string& text) {
        int count = 0;
        for (const std::string& line : g_warnings) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(DYNControllerBodyTest, EachShapeGetsItsMassRecordAndTurnedGeom) {
    // The expected masses use the total of 75 that a controller has when none is set. The
    // library's capsule lies along its own z axis, so the z row needs no turn, y is reached by
    // turning about x, and x by turning about y. The radius of -2 is expected to act as 2.
    const struct {
        const char* what;
        std::function<void(DYNController*)> shape;
        std::function<void(dMass*)> mass;
        int geomClass;
        int turnAxis;  // -1: no offset rotation; 0 about x; 1 about y
    } rows[] = {
        {"box", [](DYNController* c) { c->CreateBoxBody(Vector3(1, 2, 3)); },
         [](dMass* m) { dMassSetBoxTotal(m, 75, 1, 2, 3); }, dBoxClass, -1},
        {"sphere", [](DYNController* c) { c->CreateSphereBody(-2); },
         [](dMass* m) { dMassSetSphereTotal(m, 75, 2); }, dSphereClass, -1},
        {"capsule along y", [](DYNController* c) { c->CreateCapsuleBody(0.5f, 2, DYNController::kAxisY); },
         [](dMass* m) { dMassSetCapsuleTotal(m, 75, 2, 0.5, 2); }, dCapsuleClass, 0},
        {"capsule along z", [](DYNController* c) { c->CreateCapsuleBody(0.5f, 2, DYNController::kAxisZ); },
         [](dMass* m) { dMassSetCapsuleTotal(m, 75, 3, 0.5, 2); }, dCapsuleClass, -1},
        {"capsule along x", [](DYNController* c) { c->CreateCapsuleBody(0.5f, 2, DYNController::kAxisX); },
         [](dMass* m) { dMassSetCapsuleTotal(m, 75, 1, 0.5, 2); }, dCapsuleClass, 1},
    };
    uint32_t id = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DYNController* c = NewController(id++);
        row.shape(c);
        // Bit 0 of the category is already set, so adding bit 3 gives 1 + 8 = 0x9. In the mask bit
        // 0 is cleared and bit 5 set, which leaves 0x20.
        c->SetCollisionCategoryBit(3, true);
        c->SetCollisionMaskBit(0, false);
        c->SetCollisionMaskBit(5, true);
        ASSERT_TRUE(Build(c));
        dMass expected;
        row.mass(&expected);
        ExpectSameMass(MassOf(c->GetBody()), expected);
        dGeomID geom = dBodyGetFirstGeom(c->GetBody());
        ASSERT_NE(geom, nullptr);
        EXPECT_EQ(dBodyGetNextGeom(geom), nullptr);
        EXPECT_EQ(dGeomGetClass(geom), row.geomClass);
        // The geom carries the owning object, not the controller, as its user data.
        EXPECT_EQ(dGeomGetData(geom), c->GetOwner());
        EXPECT_EQ(dGeomGetCategoryBits(geom), 0x9ul);
        EXPECT_EQ(dGeomGetCollideBits(geom), 0x20ul);
        if (row.turnAxis < 0) {
            EXPECT_FALSE(dGeomIsOffset(geom));
        } else {
            dMatrix3 turn;
            // The angle is a float widened to dReal and lies about 4e-8 off the exact quarter
            // turn. With the tolerance of 1e-12 below, it has to be rounded the same way as the
            // controller's.
            dRFromAxisAndAngle(turn, row.turnAxis == 0 ? 1 : 0, row.turnAxis == 1 ? 1 : 0, 0, kQuarterTurn);
            const dReal* offset = dGeomGetOffsetRotation(geom);
            for (int i = 0; i < 12; ++i) EXPECT_NEAR(offset[i], turn[i], 1e-12) << i;
        }
        // A body that exists only has its bit cleared by another build.
        EXPECT_FALSE(Build(c));
    }
}

TEST_F(DYNControllerBodyTest, ACompositeIsCentredOnItsCentreOfMass) {
    DYNController* c = NewController();
    c->CreateCompositeBody();
    // Two equal spheres at x 0 and 2 have their centre of mass at 1. The body sits there, so the
    // geoms end up at offsets -1 and +1.
    ASSERT_TRUE(c->AddCompositeBodySphereGeometry(Vector3(0, 0, 0), 1));
    ASSERT_TRUE(c->AddCompositeBodySphereGeometry(Vector3(2, 0, 0), 1));
    ASSERT_TRUE(c->FinalizeCompositeBody());
    ASSERT_TRUE(Build(c));
    EXPECT_FLOAT_EQ(c->GetCenterOfMass().x, 1.0f);
    EXPECT_FLOAT_EQ(c->GetCenterOfMass().y, 0.0f);
    dBodyID body = c->GetBody();
    EXPECT_NEAR(MassOf(body).mass, 75.0, 1e-9);
    // The library's order of geoms is no part of the check, so the offsets are collected as a
    // sorted set that keeps duplicates.
    std::multiset<double> offsets;
    int geoms = 0;
    for (dGeomID geom = dBodyGetFirstGeom(body); geom != nullptr; geom = dBodyGetNextGeom(geom), ++geoms) {
        const dReal* at = dGeomGetOffsetPosition(geom);
        offsets.insert(at[0]);
        EXPECT_NEAR(at[1], 0.0, 1e-12);
        EXPECT_EQ(dGeomGetData(geom), c->GetOwner());
    }
    EXPECT_EQ(offsets, (std::multiset<double>{-1.0, 1.0}));

    // Making it composite again keeps everything; a geometry added later is not built while the body lives.
    c->CreateCompositeBody();
    EXPECT_EQ(c->GetBody(), body);
    ASSERT_TRUE(c->AddCompositeBodyBoxGeometry(Vector3(0, 3, 0), Vector3(1, 1, 1)));
    ASSERT_TRUE(c->FinalizeCompositeBody());
    EXPECT_FALSE(Build(c));
    EXPECT_EQ(c->GetBody(), body);
    // Build returned false but still used up the request, so the new box is not waiting for a
    // later build.
    EXPECT_EQ(c->GetDirtyFlags() & kDYNDirtyBody, 0u);
    // Two geoms and then null: the box is stored in the controller but did not reach the body.
    EXPECT_EQ(dBodyGetNextGeom(dBodyGetNextGeom(dBodyGetFirstGeom(body))), nullptr);

    // Another shape destroys body and geometries.
    ASSERT_TRUE(c->CreateSphereBody(-2));
    EXPECT_EQ(c->GetBody(), nullptr);
    EXPECT_TRUE(c->GetGeometries().IsEmpty());
    // The centre of mass belongs to the composite and returns to 0 with it. The new radius is
    // stored as its magnitude, 2.
    EXPECT_EQ(c->GetCenterOfMass().x, 0.0f);
    EXPECT_EQ(c->GetShapeSize().x, 2.0f);
}

TEST_F(DYNControllerBodyTest, AShapeAskedAgainKeepsItsBodyOnlyWhenTheStoredSizesAreAskedAgain) {
    // The sizes are stored as magnitudes: a negative one asked again differs from what is stored.
    const struct {
        const char* what;
        std::function<void(DYNController*)> shape;
        bool kept;
    } rows[] = {
        {"sphere 2", [](DYNController* c) { c->CreateSphereBody(2); }, true},
        {"sphere -2", [](DYNController* c) { c->CreateSphereBody(-2); }, false},
        {"box 1 2 3", [](DYNController* c) { c->CreateBoxBody(Vector3(1, 2, 3)); }, true},
        {"box 1 -2 3", [](DYNController* c) { c->CreateBoxBody(Vector3(1, -2, 3)); }, false},
        {"capsule 0.5 2", [](DYNController* c) { c->CreateCapsuleBody(0.5f, 2, DYNController::kAxisY); }, true},
        {"capsule -0.5 2", [](DYNController* c) { c->CreateCapsuleBody(-0.5f, 2, DYNController::kAxisY); }, false},
        {"capsule 0.5 -2", [](DYNController* c) { c->CreateCapsuleBody(0.5f, -2, DYNController::kAxisY); }, false},
    };
    // A second body for the hinge to hold on to. It has to be built before the joints are.
    DYNController* other = NewController(1);
    ASSERT_TRUE(other->CreateSphereBody(1));
    ASSERT_TRUE(Build(other));
    uint32_t id = 2;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DYNController* c = NewController(id++);
        row.shape(c);
        ASSERT_TRUE(Build(c));
        // The joint makes a rebuild visible: it survives when the body is kept and goes when the
        // body is destroyed.
        ASSERT_TRUE(c->CreateHingeJoint(CRC32::ComputeText("Hinge"), other->GetOwner()));
        c->BuildJoints(manager->GetWorld());
        dBodyID body = c->GetBody();
        ASSERT_EQ(dBodyGetNumJoints(body), 1);
        c->InterpolatePose(0.0f);
        // Without clean flags here, the check for 0 after the second call could not tell an old
        // request from a new one.
        ASSERT_EQ(c->GetDirtyFlags(), 0u);

        // The same call again. For "sphere -2" the stored size is 2 and -2 is asked, so they
        // differ and the body goes, although the resulting sphere would be the same. For "sphere
        // 2" nothing differs and nothing is touched.
        row.shape(c);
        if (row.kept) {
            EXPECT_EQ(c->GetBody(), body);
            EXPECT_EQ(dBodyGetNumJoints(body), 1);
            EXPECT_EQ(c->GetDirtyFlags(), 0u);
        } else {
            EXPECT_EQ(c->GetBody(), nullptr);
            EXPECT_EQ(c->GetJointCount(), 0u);
            EXPECT_NE(c->GetDirtyFlags() & kDYNDirtyBody, 0u);
        }
    }
}

TEST_F(DYNControllerBodyTest, MassAndKinematicChangesReachTheBody) {
    // The largest float read from a record builds a kinematic body weighing 1.
    LaidSection s;
    // FLT_MAX stands for an infinite mass. The library needs a finite one, so the body gets a mass
    // of 1 and is made kinematic instead.
    s.mass = FLT_MAX;
    DYNController* c = NewController();
    ASSERT_TRUE(LoadBytes(*c, LaySection(s), 52));
    ASSERT_TRUE(Build(c));
    EXPECT_TRUE(dBodyIsKinematic(c->GetBody()));
    EXPECT_DOUBLE_EQ(c->GetBodyMass()->mass, 1.0);

    // A finite mass ends the kinematic state at the next push; the record keeps the sphere's proportions.
    c->SetMass(10.0f);
    c->EnableDynamics(true);
    c->ApplyDirtySettings(0.0f);
    EXPECT_FALSE(dBodyIsKinematic(c->GetBody()));
    dMass expected;
    // The record's sphere has radius 1, so a mass of 10 must give the inertia of such a sphere,
    // not just a new total.
    dMassSetSphereTotal(&expected, 10, 1);
    ExpectSameMass(MassOf(c->GetBody()), expected);
    c->InterpolatePose(0.0f);
    c->SetMass(FLT_MAX);
    c->ApplyDirtySettings(0.0f);
    EXPECT_TRUE(dBodyIsKinematic(c->GetBody()));
    c->InterpolatePose(0.0f);

    // A mass of 0 reaches the library as the least mass.
    c->SetMass(-5.0f);
    // The setter stores a negative mass as 0. The library accepts only positive masses, so the
    // push raises it to kLeastMass, while the controller goes on reporting 0.
    EXPECT_EQ(c->GetMass(), 0.0f);
    c->ApplyDirtySettings(0.0f);
    EXPECT_FALSE(dBodyIsKinematic(c->GetBody()));
    EXPECT_NEAR(MassOf(c->GetBody()).mass, DYNController::kLeastMass, 1e-9);
}

TEST_F(DYNControllerBodyTest, HostileShapesBuildOrRefuseWithoutAborting) {
    // Records carry raw values that no setter has clamped, so here the build itself has to cope
    // with sizes of 0, negative sizes and masses, and unknown shape bytes.
    LaidSection zeroSphere;
    zeroSphere.shapeSize = Vector3(0, 0, 0);
    zeroSphere.mass = -5.0f;
    LaidSection flatBox;
    flatBox.shape = 2;
    flatBox.shapeSize = Vector3(0, -2, 0);
    LaidSection oddCapsule;
    oddCapsule.shape = 3;
    oddCapsule.shapeSize = Vector3(0, 0, 9.5f);  // an axis out of range counts as z
    LaidSection unknownShape;
    unknownShape.shape = 9;
    LaidSection emptyComposite;
    emptyComposite.shape = 4;
    LaidSection unknownKinds = emptyComposite;
    // Neither kind 0 nor kind 7 is known, so the composite has two entries and still no geometry.
    unknownKinds.geometries = {{0, 0, Vector3(1, 1, 1), Vector3()}, {7, 0, Vector3(1, 1, 1), Vector3()}};
    LaidSection farApart = emptyComposite;
    // Distances enter the inertia squared: 1e30 becomes 1e60, which is beyond the range of a float
    // but within that of a double.
    farApart.geometries = {{1, 0, Vector3(0, 0, 0), Vector3(1e6f, 0, 0)},
                           {2, 0, Vector3(1e9f, 1e9f, 1e9f), Vector3(-1e9f, 0, 0)},
                           {3, 0, Vector3(0.5f, 0, -4.0f), Vector3(0, 1e30f, 0)}};
    const struct {
        const char* what;
        LaidSection section;
        bool builds;
    } rows[] = {
        {"zero sphere, negative mass", zeroSphere, true},    {"flat box", flatBox, true},
        {"capsule of odd axis", oddCapsule, true},           {"shape byte 9", unknownShape, false},
        {"composite without geometry", emptyComposite, false}, {"only unknown kinds", unknownKinds, false},
        {"sizes and places far apart", farApart, true},
    };
    uint32_t id = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Emptied for each row so that the count below belongs to this controller alone.
        g_warnings.clear();
        DYNController* c = NewController(id++);
        ASSERT_TRUE(LoadBytes(*c, LaySection(row.section), 52));
        c->EnableDynamics(true);
        c->EnableCollisions(true);
        EXPECT_EQ(Build(c), row.builds);
        if (row.builds) {
            dMass mass = MassOf(c->GetBody());
            // The library's own test for a positive mass and a positive definite inertia, which is
            // what it demands of a body's mass record.
            EXPECT_TRUE(dMassCheck(&mass));
        } else {
            EXPECT_EQ(c->GetBody(), nullptr);
        }
        // Only a composite that ends up without geometry is reported, and once. The shape byte 9
        // also builds nothing, but without this warning.
        EXPECT_EQ(CountWarnings("has no geometry: no body built"), row.section.shape == 4 && !row.builds ? 1 : 0);
    }
    // Every one of them steps with the others.
    for (int frame = 0; frame < 30; ++frame) manager->Update(1.0f / 30.0f);
}

class DYNControllerSceneTest : public SceneFileTestSupport::SceneFileFixture {};

TEST_F(DYNControllerSceneTest, ASceneOfBodiesLoadsAndRunsTenSecondsOfPhysics) {
    const auto moving = [](uint8_t shape, const Vector3& size) {
        LaidSection s;
        s.shape = shape;
        s.shapeSize = size;
        s.options = 0x002E;  // dynamics, collisions, rotations, gravity
        return s;
    };
    LaidSection composite = moving(4, Vector3());
    composite.geometries = {{1, 0, Vector3(0.5f, 0, 0), Vector3()}, {2, 3, Vector3(1, 1, 1), Vector3(0, 1, 0)}};
    // The spoiled records stand among ordinary ones, so that a bad value spreading through the
    // shared world would show up in the positions of the others.
    LaidSection negativeMass = moving(1, Vector3(1, 1, 1));
    negativeMass.mass = -5.0f;
    LaidSection nanSizes = moving(2, Vector3(kNaN, kNaN, 1));
    const LaidSection sections[] = {moving(1, Vector3(0.5f, 0, 0)), moving(2, Vector3(1, 2, 1)),
                                    moving(3, Vector3(0.5f, 1, 1)), composite, negativeMass,
                                    moving(1, Vector3(0, 0, 0)), nanSizes, moving(9, Vector3(1, 1, 1)),
                                    moving(4, Vector3())};
    SceneFileTestSupport::SceneLayout layout;
    for (const LaidSection& section : sections) layout.dynamicsSections.push_back(LayContent(section));
    ASSERT_TRUE(folder.Write("Scenes/World.scn", SceneFileTestSupport::Lay(52, layout)));
    ASSERT_TRUE(scene->Load(false));
    // The layout brings three objects of its own, and each of the nine sections adds one, so
    // twelve are expected. Records that build no body still keep their object.
    ASSERT_EQ(scene->GetObjectCount(), 3u + layout.dynamicsSections.size());

    // Objects made for the sections are numbered from 100 in the order of the array, so this is
    // the sphere of radius 0.5.
    Object* sphere = scene->FindObject(100);
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(sphere->GetDYNController(), nullptr);
    EXPECT_EQ(sphere->GetDYNController()->GetShapeSize().x, 0.5f);
    const float startY = sphere->GetTransform().GetTranslation(kGlobalSpace).y;
    // 600 steps of a sixtieth of a second make the ten seconds.
    for (int frame = 0; frame < 600; ++frame) scene->Update(1.0f / 60.0f, -1);
    int warnings = 0;
    for (const std::string& line : g_warnings) warnings += line.find("has no geometry") != std::string::npos;
    // The one warning comes from the empty composite at the end of the array. It must not be
    // repeated by later updates, and the shape byte 9 does not add one.
    EXPECT_EQ(warnings, 1);
    for (uint32_t id = 100; id < 100 + layout.dynamicsSections.size(); ++id) {
        const Object* object = scene->FindObject(id);
        ASSERT_NE(object, nullptr);
        const Vector3 at = object->GetTransform().GetTranslation(kGlobalSpace);
        // This covers the objects without a body too, and above all the box with NaN sizes, whose
        // position would turn NaN if a size got through to the physics.
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << id;
    }
    // The bound is loose: at 9.8 units per second squared, ten seconds of free fall cover about
    // 490 units.
    EXPECT_LT(sphere->GetTransform().GetTranslation(kGlobalSpace).y, startY - 10.0f);  // it fell
}

}  // namespace
