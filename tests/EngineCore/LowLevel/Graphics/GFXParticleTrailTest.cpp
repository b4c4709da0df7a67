// Particle systems, emitters, polygon trails and their instances: what a new system or trail holds, how an
// instance takes its system or trail (stopped when it does not start automatically), opacity clamping and the
// particle and point storage.
#include <gtest/gtest.h>

#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace GFXParticleTrailTestFile {

namespace {

using namespace Nalvora::EngineCore;


// Checks default values, reference counts and storage limits of particle systems, polygon trails
// and the instances that play them. Memory::New hands out an object with one reference, and an
// instance adds its own when it is given a system or trail. Systems and trails are given back with
// Release, instances with Memory::Delete under the tag they were made with. The instance goes
// first, so that the count of 1 read afterwards proves its reference was dropped.
TEST(GFXParticleSystem, NewSystemsHoldTheDrawDefaultsAndClampTheirSettings) {
    GFXParticleSystem* system = Memory::New<GFXParticleSystem>(kMemoryTagParticles);
    EXPECT_EQ(system->GetType(), static_cast<uint32_t>(kResourceTypeParticle));
    EXPECT_EQ(system->GetSystemFlags(), GFXParticleSystem::kFlagStartAutomatically);
    EXPECT_EQ(system->GetAtlasColumns(), 1);
    EXPECT_EQ(system->GetAtlasRows(), 1);
    EXPECT_FLOAT_EQ(system->GetAxis().y, 1.0f);
    EXPECT_FLOAT_EQ(system->GetSoftDistance(), 0.5f);
    EXPECT_FLOAT_EQ(system->GetMaxStretch(), 8.0f);
    // The axis is stored at unit length, so (0, 0, 2) reads back with z 1.
    system->SetAxis(Vector3(0.0f, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(system->GetAxis().z, 1.0f);
    // A zero vector has no direction to normalise; it has to stay zero instead of becoming NaN
    // through a division by its length.
    system->SetAxis(Vector3());
    EXPECT_FLOAT_EQ(system->GetAxis().GetLength(), 0.0f);
    system->SetSoftDistance(40.0f);
    EXPECT_FLOAT_EQ(system->GetSoftDistance(), 32.0f);
    system->SetAspectRatio(0.0f);
    EXPECT_FLOAT_EQ(system->GetAspectRatio(), 0.01f);
    system->Release();
}

TEST(GFXParticleSystemInstance, TakesItsSystemAndHoldsTwoArraysOfParticles) {
    GFXParticleSystem* manual = Memory::New<GFXParticleSystem>(kMemoryTagParticles);
    // Cleared before the instance takes the system, because the state flags expected below depend
    // on it.
    manual->SetSystemFlag(GFXParticleSystem::kFlagStartAutomatically, false);
    GFXParticleSystemInstance* instance = Memory::New<GFXParticleSystemInstance>(kMemoryTagParticles);
    EXPECT_FLOAT_EQ(instance->GetOpacity(), 1.0f);
    instance->SetParticleSystem(manual);
    EXPECT_EQ(manual->GetReferenceCount(), 2u);
    EXPECT_EQ(instance->GetStateFlags() & 0x7, 0x7);  // stopped, paused, reset requested

    instance->SetOpacity(1.5f);
    EXPECT_FLOAT_EQ(instance->GetOpacity(), 1.0f);
    instance->SetOpacity(-0.5f);
    EXPECT_FLOAT_EQ(instance->GetOpacity(), 0.0f);

    ASSERT_TRUE(instance->AllocateParticles(100));
    EXPECT_EQ(instance->GetCapacity(), 100);
    // A live count above the capacity is held at it: 150 with room for 100 reads back as 100.
    instance->SetLiveCountForTests(150);
    EXPECT_EQ(instance->GetLiveCount(), 100);
    // Asking for no particles reports failure but still drops the earlier 100, so the pointer and
    // the live count are reset too.
    EXPECT_FALSE(instance->AllocateParticles(0));
    EXPECT_EQ(instance->GetParticles(), nullptr);
    EXPECT_EQ(instance->GetLiveCount(), 0);
    ASSERT_TRUE(instance->AllocateParticles(10));
    Memory::Delete(kMemoryTagParticles, instance);  // frees the particles and releases the system
    EXPECT_EQ(manual->GetReferenceCount(), 1u);
    manual->Release();
}

TEST(GFXPolygonTrailInstance, TakesItsTrailAndARingOfItsMaximumPoints) {
    GFXPolygonTrail* trail = Memory::New<GFXPolygonTrail>(kMemoryTagTrails);
    EXPECT_EQ(trail->GetColor(1), 0x80808040u);
    EXPECT_FLOAT_EQ(trail->GetWidthFactor(), 0.0f);
    EXPECT_EQ(trail->GetMaxPoints(), 32);
    GFXPolygonTrailInstance* instance = Memory::New<GFXPolygonTrailInstance>(kMemoryTagTrails);
    EXPECT_FALSE(instance->AllocatePoints());  // no trail yet
    instance->SetPolygonTrail(trail);
    // Compared whole, without a mask, so any further state bit set by taking the trail would fail
    // here.
    EXPECT_EQ(instance->GetStateFlags(), GFXPolygonTrailInstance::kStatePaused |
                                             GFXPolygonTrailInstance::kStateResetRequested);
    ASSERT_TRUE(instance->AllocatePoints());
    EXPECT_EQ(instance->GetCapacity(), 32);
    // The first index 40 lies outside 0..31 and becomes 0, not the 8 a wrap round the ring would
    // give; the count 40 is held at 32.
    instance->SetLiveRangeForTests(40, 40);
    EXPECT_EQ(instance->GetFirstIndex(), 0);
    EXPECT_EQ(instance->GetCount(), 32);
    Memory::Delete(kMemoryTagTrails, instance);
    EXPECT_EQ(trail->GetReferenceCount(), 1u);
    trail->Release();
}

}  // namespace

}  // namespace GFXParticleTrailTestFile
