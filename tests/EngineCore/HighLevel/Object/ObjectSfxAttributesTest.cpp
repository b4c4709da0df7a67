// The sfx attributes: force fields attached to the emitters of their time, removal by kind, the setters' limits,
// world values following the owner, the frame step with the scene's factors, the box, copies, the record across
// versions, and a bounded stress of simulation reads against the main thread's updates.
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math/Noise.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "ObjectAttributesTestSupport.h"

namespace ObjectSfxAttributesTestFile {

namespace {

using namespace ObjectAttributesTestSupport;

// Each component may differ by 1e-4, because the expected vectors passed here are rounded to four
// decimals, such as 0.4762.
void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Every test starts with a particle system named "Fire" and a polygon trail named "Ribbon"
// registered in the resource factory. Records name their resources instead of holding them, so a
// loaded emitter or trail is resolved through these two registrations.
class SfxTest : public AttributesFixture {
protected:
    void SetUp() override {
        // The base goes first, since Registered works with the inherited kernel and resource list.
        AttributesFixture::SetUp();
        system = Registered<GFXParticleSystem>("Fire", kMemoryTagParticles);
        trail = Registered<GFXPolygonTrail>("Ribbon", kMemoryTagTrails);
    }
    void TearDown() override {
        // The objects go first, while the resources their emitters and trails refer to are still
        // registered. The list is then emptied so that the base's teardown finds no pointer whose
        // reference was already given up.
        for (Object* object : held) object->Release();
        held.clear();
        // Unregistering needs the kernel, so it comes before the base's teardown. The pointers are
        // still in the inherited resource list at this point.
        kernel->GetResourceFactory()->UnregisterResource(system);
        kernel->GetResourceFactory()->UnregisterResource(trail);
        AttributesFixture::TearDown();
    }
    // A resource of the kind registered under the name, so that records find it; held by the fixture.
    template <typename T>
    T* Registered(const char* name, MemoryTag tag) {
        T* resource = Memory::New<T>(tag);
        // The name is set before registering, because the registration is what later lookups by
        // that name depend on.
        resource->SetName(String(name));
        kernel->GetResourceFactory()->RegisterResource(resource);
        resources.push_back(resource);
        return resource;
    }
    // Shorthand for the attributes of an object. The pointer belongs to the object, so it is good
    // for as long as the fixture holds that object.
    ObjectSfxAttributes* Sfx(Object* object) { return object->GetSfxAttributes(); }

    GFXParticleSystem* system = nullptr;
    GFXPolygonTrail* trail = nullptr;
};

TEST_F(SfxTest, FieldsAttachToTheEmittersOfTheirTimeOnly) {
    Object* owner = Make(kTypeSfx);
    ObjectSfxAttributes* sfx = Sfx(owner);
    GFXParticleSystemInstance* first = sfx->AddParticleSystem(system);
    GFXParticleSystemInstance* second = sfx->AddParticleSystem(system);
    ASSERT_NE(second, nullptr);
    // The field is added after both emitters exist, and this order is the point: adding a field
    // attaches it to the emitters present at that moment, not to later ones.
    const uint32_t index = sfx->AddVortexField();
    ASSERT_EQ(index, 0u);
    GFXParticleVortexField* field = sfx->GetVortexFieldAt(0);
    EXPECT_EQ(first->GetFieldCount(), 1u);
    ASSERT_EQ(second->GetFieldCount(), 1u);
    EXPECT_EQ(second->GetField(0), field);
    // Three references: one from the list of the attributes and one from each of the two emitters.
    EXPECT_EQ(field->GetReferenceCount(), 3u);

    // An emitter loaded afterwards has none.
    Object* source = Make(kTypeSfx);
    Sfx(source)->AddParticleSystem(system);
    // Loading adds to what is there instead of replacing it: two emitters plus the one in the
    // record make three, and the loaded one is at index 2.
    ASSERT_TRUE(LoadBytes(*sfx, SaveBytes(*Sfx(source)), 52));
    ASSERT_EQ(sfx->GetParticleSystemCount(), 3u);
    EXPECT_EQ(sfx->GetParticleSystemAt(2)->GetParticleSystem(), system);
    EXPECT_EQ(sfx->GetParticleSystemAt(2)->GetFieldCount(), 0u);

    // A removed field leaves every emitter; an emitter that goes drops its reference.
    sfx->RemoveParticleSystemAt(0);
    EXPECT_EQ(field->GetReferenceCount(), 2u);
    // Both remaining references go here, so the test does not read through field any more and
    // checks the counts of the emitter and the list instead.
    sfx->RemoveParticleVortexField(0);
    EXPECT_EQ(second->GetFieldCount(), 0u);
    EXPECT_EQ(sfx->GetVortexFieldCount(), 0u);
}

TEST_F(SfxTest, RemovingOneFieldKeepsTheOtherKindsIndices) {
    ObjectSfxAttributes* sfx = Sfx(Make(kTypeSfx));
    GFXParticleSystemInstance* emitter = sfx->AddParticleSystem(system);
    // Indices run separately for each kind. The three attractors get 0, 1 and 2 whatever argument
    // they are made with, while the vortex and the turbulence field both start at 0 again.
    EXPECT_EQ(sfx->AddAttractorField(0), 0u);
    EXPECT_EQ(sfx->AddAttractorField(1), 1u);
    EXPECT_EQ(sfx->AddAttractorField(0), 2u);
    EXPECT_EQ(sfx->AddVortexField(), 0u);
    EXPECT_EQ(sfx->AddTurbulenceField(), 0u);
    // The pointers are kept so that the checks after the removal compare identity, not just
    // counts.
    GFXParticleAttractorField* later = sfx->GetAttractorFieldAt(2);
    GFXParticleVortexField* vortex = sfx->GetVortexFieldAt(0);
    // The emitter has one list for the kinds together: 3 attractors + 1 vortex + 1 turbulence = 5.
    EXPECT_EQ(emitter->GetFieldCount(), 5u);

    // Removing the middle attractor moves the one behind it down, from index 2 to 1. Callers that
    // keep an index across a removal must allow for this shift; indices of the other kinds stay.
    sfx->RemoveParticleAttractorField(1);
    sfx->RemoveParticleAttractorField(7);  // past the list: nothing
    ASSERT_EQ(sfx->GetAttractorFieldCount(), 2u);
    EXPECT_EQ(sfx->GetAttractorFieldAt(1), later);
    EXPECT_EQ(sfx->GetVortexFieldAt(0), vortex);
    EXPECT_EQ(sfx->GetTurbulenceFieldCount(), 1u);
    EXPECT_EQ(emitter->GetFieldCount(), 4u);

    // The emitter loses the two attractors left, 4 - 2 = 2, and keeps the vortex and the
    // turbulence field.
    sfx->RemoveAllParticleAttractorFields();
    EXPECT_EQ(sfx->GetAttractorFieldCount(), 0u);
    EXPECT_EQ(emitter->GetFieldCount(), 2u);
}

TEST_F(SfxTest, SettersStoreTheirLimits) {
    ObjectSfxAttributes* sfx = Sfx(Make(kTypeSfx));
    sfx->AddVortexField();
    sfx->AddTurbulenceField();
    // A frequency of zero is raised to the lower limit of 1e-6, so the stored value stays above
    // zero; 3.5 is stored as given.
    sfx->SetParticleTurbulenceFieldFrequency(0, 0.0f);
    EXPECT_FLOAT_EQ(sfx->GetTurbulenceFieldAt(0)->Get().frequency, 1e-6f);
    sfx->SetParticleTurbulenceFieldFrequency(0, 3.5f);
    EXPECT_FLOAT_EQ(sfx->GetTurbulenceFieldAt(0)->Get().frequency, 3.5f);
    // The dampings are held to the range 0 to 1: 2.0 becomes 1, -1.0 becomes 0, and 0.25 passes
    // unchanged. One value above, one below and one inside cover the three cases.
    sfx->SetParticleVortexFieldOrbitalSpeedDamping(0, 2.0f);
    sfx->SetParticleVortexFieldRadialPullDamping(0, -1.0f);
    sfx->SetParticleVortexFieldAxialDropDamping(0, 0.25f);
    // The axis is stored with the length it is given, here 2. No normalising takes place in the
    // setter.
    sfx->SetParticleVortexFieldAxis(0, Vector3(0.0f, 2.0f, 0.0f));
    sfx->SetParticleVortexFieldStrength(5, 9.0f);  // past the list: nothing
    const GFXParticleVortexValues& values = sfx->GetVortexFieldAt(0)->Get();
    EXPECT_EQ(values.orbitalSpeedDamping, 1.0f);
    EXPECT_EQ(values.radialPullDamping, 0.0f);
    EXPECT_EQ(values.axialDropDamping, 0.25f);
    EXPECT_EQ(values.localAxis, Vector3(0.0f, 2.0f, 0.0f));
    // The strength still has its starting value of 1, which shows that the call with index 5 did
    // not land on field 0.
    EXPECT_EQ(values.strength, 1.0f);
}

TEST_F(SfxTest, WorldValuesFollowTheOwnerAndReachTheSimulation) {
    Object* owner = Make(kTypeSfx);
    ObjectSfxAttributes* sfx = Sfx(owner);
    sfx->AddAttractorField(0);
    sfx->AddVortexField();
    sfx->AddTurbulenceField();
    sfx->SetParticleAttractorFieldPointPosition(0, Vector3(0.0f, 0.0f, 1.0f));
    sfx->SetParticleVortexFieldPosition(0, Vector3(1.0f, 0.0f, 0.0f));
    Transform& transform = owner->GetTransform();
    // A scale of 2 together with a translation tells points from directions: a point is scaled and
    // then moved, a direction is scaled without being moved.
    transform.SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    transform.scale = Vector3(2.0f, 2.0f, 2.0f);
    // The scale is assigned as a plain member, so the flag and the invalidation are done by hand
    // before the hierarchy is updated.
    transform.flags |= kTransformFlagScale;
    transform.Invalidate();
    owner->UpdateHierarchyTransforms(true);

    // The world values are worked out in Update from the owner's world transform, so the hierarchy
    // update has to come before it. Setters alone do not bring the new positions into the
    // snapshot.
    sfx->Update(0.1f, nullptr);
    // The local point (0, 0, 1) is doubled to (0, 0, 2) and moved by (1, 2, 3), which gives (1, 2,
    // 5).
    EXPECT_EQ(sfx->GetAttractorFieldAt(0)->Snapshot().worldPoints[0], Vector3(1.0f, 2.0f, 5.0f));
    const GFXParticleVortexValues vortex = sfx->GetVortexFieldAt(0)->Snapshot();
    // The local centre (1, 0, 0) becomes (2, 0, 0) by the scale and (3, 2, 3) by the translation.
    EXPECT_EQ(vortex.worldCentre, Vector3(3.0f, 2.0f, 3.0f));
    EXPECT_EQ(vortex.worldAxis, Vector3(0.0f, 2.0f, 0.0f));  // scaled, not moved, not normalised
    EXPECT_EQ(sfx->GetTurbulenceFieldAt(0)->Snapshot().worldPosition, Vector3(1.0f, 2.0f, 3.0f));

    // A new vortex of an identity owner at the origin, as the simulation applies it.
    Object* still = Make(kTypeSfx);
    Sfx(still)->AddVortexField();
    Sfx(still)->Update(0.1f, nullptr);
    Vector3 position(1.0f, 0.0f, 0.0f), velocity(0.0f, 0.0f, 0.0f);
    ApplyParticleField(*Sfx(still)->GetVortexFieldAt(0), false, 1.0f, &position, &velocity, 1);
    // The particle sits one unit from the centre on x. The velocity it gains has a part back
    // towards the centre (-x), a part along the axis (y) and a part across both (z).
    ExpectNear(velocity, Vector3(-0.4535f, 0.4762f, 0.4762f));
}

TEST_F(SfxTest, FrameStepsFollowTheScenesFactors) {
    Scene* scene = kernel->GetSceneFactory()->CreateScene(String("World"), String());
    ASSERT_NE(scene, nullptr);
    Object* owner = Make(kTypeSfx);
    ObjectSfxAttributes* sfx = Sfx(owner);
    GFXParticleSystemInstance* emitter = sfx->AddParticleSystem(system);
    emitter->SetObjectTransform(&owner->GetTransform());
    ASSERT_TRUE(scene->AddObject(owner));
    // The time an emitter advances is the frame time multiplied by the scene's factor. A factor of
    // 0 stops it; a factor of 2 turns 0.5 into 1.0. These numbers are exact in binary, so the
    // comparisons need no tolerance.
    scene->GetSettings().particlesFrameTimeFactor = 0.0f;
    sfx->Update(0.5f, nullptr);
    EXPECT_EQ(emitter->GetElapsedTime(), 0.0f);
    scene->GetSettings().particlesFrameTimeFactor = 2.0f;
    sfx->Update(0.5f, nullptr);
    EXPECT_EQ(emitter->GetElapsedTime(), 1.0f);
    scene->RemoveObject(owner, false);
    sfx->Update(0.25f, nullptr);  // no scene: the frame time itself
    // Without a scene no factor applies: 1.0 + 0.25 = 1.25. A leftover factor of 2 would have
    // given 1.5.
    EXPECT_EQ(emitter->GetElapsedTime(), 1.25f);
    scene->Release();

    // An instance with something to show sets the updated flag; a scene reset clears it.
    GFXPolygonTrailInstance* ribbon = sfx->AddPolygonTrail(trail);
    ASSERT_NE(ribbon, nullptr);
    // This first Update comes before the capacity is checked, and the live range is set only once
    // there is more than one place for it.
    sfx->Update(0.1f, nullptr);
    ASSERT_GT(ribbon->GetCapacity(), 1u);
    // The range is set directly, so the test needs no movement of the owner to give the ribbon
    // something to show.
    ribbon->SetLiveRangeForTests(0, 1);
    sfx->Update(0.1f, nullptr);
    EXPECT_TRUE(sfx->IsUpdated());
    sfx->OnSceneReset();
    EXPECT_FALSE(sfx->IsUpdated());
    EXPECT_EQ(ribbon->GetCount(), 0u);
}

TEST_F(SfxTest, BoxCoversEmittersAndTrailAnchors) {
    Object* owner = Make(kTypeSfx);
    ObjectSfxAttributes* sfx = Sfx(owner);
    Box box;
    // With neither emitters nor trails there is nothing to enclose, and the result is false.
    EXPECT_FALSE(sfx->GetBoundingBox(box));
    owner->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kParentSpace);
    owner->UpdateHierarchyTransforms(true);
    sfx->AddParticleSystem(system)->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    GFXPolygonTrailInstance* ribbon = sfx->AddPolygonTrail(trail);
    ribbon->SetAnchor(0, Vector3(0.0f, 0.0f, 2.0f));
    ribbon->SetAnchor(1, Vector3(-1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(sfx->GetBoundingBox(box));
    // The owner's shift of 10 on x puts the emitter at (10, 1, 0) and the anchors at (10, 0, 2)
    // and (9, 0, 0). The smallest and largest of these on each axis are the two corners.
    EXPECT_EQ(box.min, Vector3(9.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.max, Vector3(10.0f, 1.0f, 2.0f));
}

TEST_F(SfxTest, RecordsRoundTripAndVersion24HoldsEmittersOnly) {
    Object* source = Make(kTypeSfx);
    ObjectSfxAttributes* sfx = Sfx(source);
    sfx->AddParticleSystem(system)->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    sfx->AddParticleSystem(nullptr);  // nothing to name: left out of the record
    sfx->AddPolygonTrail(trail)->SetAnchor(1, Vector3(0.0f, 4.0f, 0.0f));
    const std::string bytes = SaveBytes(*sfx);

    ObjectSfxAttributes* loaded = Sfx(Make(kTypeSfx));
    ASSERT_TRUE(LoadBytes(*loaded, bytes, 52));
    // The source has two emitters, but the one without a system is not written, so a single one
    // comes back.
    ASSERT_EQ(loaded->GetParticleSystemCount(), 1u);
    EXPECT_EQ(loaded->GetParticleSystemAt(0)->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(loaded->GetPolygonTrailCount(), 1u);
    EXPECT_EQ(loaded->GetPolygonTrailAt(0)->GetPolygonTrail(), trail);
    EXPECT_EQ(loaded->GetPolygonTrailAt(0)->GetAnchor(1), Vector3(0.0f, 4.0f, 0.0f));

    // Version 24, written by hand: the count, then one emitter section (version, name, position, orientation).
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto f32 = [](float v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The seven floats are the position (0, 5, 0) and the orientation (0, 0, 0, 1). With the
    // version byte, the name's length and the name, the section is 1 + 4 + 4 + 28 = 37 bytes.
    const std::string emitter = std::string(1, '\x01') + u32(4) + "Fire" + f32(0) + f32(5) + f32(0) + f32(0) +
                                f32(0) + f32(0) + f32(1);
    // One byte of count, four of length and the 37 of the section make 42 bytes, and that number
    // is written in front of the payload when it is loaded.
    const std::string payload = std::string(1, '\x01') + u32(static_cast<uint32_t>(emitter.size())) + emitter;
    ObjectSfxAttributes* old = Sfx(Make(kTypeSfx));
    ASSERT_TRUE(LoadBytes(*old, u32(static_cast<uint32_t>(payload.size())) + payload, 24));
    ASSERT_EQ(old->GetParticleSystemCount(), 1u);
    EXPECT_EQ(old->GetParticleSystemAt(0)->GetParticleSystem(), system);
    EXPECT_EQ(old->GetParticleSystemAt(0)->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(old->GetPolygonTrailCount(), 0u);

    // An emitter whose system is not found is dropped; the next one still loads.
    const std::string missing = std::string(1, '\x01') + u32(4) + "Gone" + std::string(28, '\0');
    // The zero byte at the end, which the version 24 payload does not have, is an empty list of
    // trails.
    const std::string two = std::string(1, '\x02') + u32(static_cast<uint32_t>(missing.size())) + missing +
                            u32(static_cast<uint32_t>(emitter.size())) + emitter + std::string(1, '\0');
    ObjectSfxAttributes* partial = Sfx(Make(kTypeSfx));
    ASSERT_TRUE(LoadBytes(*partial, u32(static_cast<uint32_t>(two.size())) + two, 52));
    EXPECT_EQ(partial->GetParticleSystemCount(), 1u);

    // Copies take the instances and their placements, not the fields.
    sfx->AddVortexField();
    ObjectSfxAttributes* copy = Sfx(Make(kTypeSfx));
    ASSERT_TRUE(copy->CopyFrom(*source));
    // A copy does not go through names, so the emitter without a system is copied too: two here
    // against one from the record.
    EXPECT_EQ(copy->GetParticleSystemCount(), 2u);
    EXPECT_EQ(copy->GetParticleSystemAt(0)->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(copy->GetParticleSystemAt(0)->GetFieldCount(), 0u);
    EXPECT_EQ(copy->GetVortexFieldCount(), 0u);
    EXPECT_EQ(copy->GetPolygonTrailAt(0)->GetAnchor(1), Vector3(0.0f, 4.0f, 0.0f));
}

// The simulation's reads of the fields (on another thread, as the particle updater does) against the main
// thread's updates and setters: a fixed number of rounds on each side.
TEST_F(SfxTest, SimulationReadsRaceNothingWithSfxUpdates) {
    // The noise tables are set up before the second thread starts, so neither side builds them
    // while the other reads.
    ASSERT_TRUE(InitNoiseTables());
    Object* owner = Make(kTypeSfx);
    ObjectSfxAttributes* sfx = Sfx(owner);
    sfx->AddParticleSystem(system);
    sfx->AddAttractorField(0);
    sfx->AddVortexField();
    sfx->AddTurbulenceField();
    GFXParticleSystemInstance* emitter = sfx->GetParticleSystemAt(0);
    ASSERT_EQ(emitter->GetFieldCount(), 3u);
    // The pointers are collected before the thread starts, and no field or emitter is added or
    // removed while it runs. What the two threads share is the values inside the fields, not the
    // lists.
    GFXParticleField* fields[3] = {emitter->GetField(0), emitter->GetField(1), emitter->GetField(2)};

    constexpr int kRounds = 2000;
    std::atomic<bool> sawNaN{false};
    // The lambda refers to locals of this test, so they must outlive the thread. No ASSERT may
    // stand between here and the join: it would return early and destroy a joinable std::thread,
    // which ends the program.
    std::thread updater([&] {
        // Both loops stop after 2000 rounds or 20 seconds, whichever comes first, so a slow
        // machine cannot hang the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Vector3 positions[16], velocities[16];
        for (int i = 0; i < 16; ++i) positions[i] = Vector3(0.1f * i, 1.0f, -0.2f * i);
        for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
            for (GFXParticleField* field : fields) ApplyParticleField(*field, false, 0.01f, positions, velocities, 16);
            // NaN is the one value that is not equal to itself. The flag is atomic because this
            // thread writes it and the main thread reads it.
            if (velocities[3].x != velocities[3].x) sawNaN = true;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        owner->GetTransform().SetTranslation(Vector3(0.001f * round, 0.0f, 1.0f), kParentSpace);
        owner->UpdateHierarchyTransforms(true);
        // The values move a little every round, the strength from 1.0 to 2.999 and the frequency
        // from 0.5 to about 0.7, so the updater keeps meeting fresh values in their ordinary
        // range.
        sfx->SetParticleVortexFieldStrength(0, 1.0f + 0.001f * round);
        sfx->SetParticleTurbulenceFieldFrequency(0, 0.5f + 0.0001f * round);
        sfx->Update(0.016f, nullptr);
    }
    // The join comes before the flag is read and before the fixture releases the owner whose
    // fields the thread is using.
    updater.join();
    EXPECT_FALSE(sawNaN);
}

}  // namespace

}  // namespace ObjectSfxAttributesTestFile
