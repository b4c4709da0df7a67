// Particle emitters on the main thread with a seeded generator: stopping, pre-warm, unseen suspension and
// thinning, capacity changes, and the simulation's ageing, keys, burst, ring shape, terrain collision and
// rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace GFXParticleEmitterTestFile {

namespace {

using namespace Nalvora::EngineCore;
using Particle = GFXParticleSystemInstance::Particle;

// The fraction that a byte setter stores as exactly `value`.
float Byte(uint8_t value) { return (static_cast<float>(value) + 0.5f) / 255.0f; }

// A flat terrain at height 0 whose normal is straight up, everywhere.
bool FlatTerrain(const Scene*, float, float, float& height, Vector3& normal) {
    // Height and normal are outputs, and true reports that there is ground at the point, whatever
    // its x and z.
    height = 0.0f;
    normal = Vector3(0.0f, 1.0f, 0.0f);
    return true;
}
bool HasTerrain(const Scene*) { return true; }
uint32_t White(const Scene*) { return 0xFFFFFFFFu; }
Mutex* NoColliders(Scene*) { return nullptr; }
bool NoHit(Scene*, const Vector3&, const Vector3&, float, Vector3&) { return false; }
// The initialisers go by position and must keep the order of the struct's members. With no
// colliders and no hits, the terrain alone can stop a particle.
const GFXParticleSceneQueries kFlatScene = {&White, &HasTerrain, &FlatTerrain, &NoColliders, &NoHit};

// Gives each test one system and one instance that plays it. A test sets up the system, lets a
// first Update allocate the buffer, which returns false, and then steps time by hand through
// Update. Particles can also be written straight into the array with Inject, for tests that need
// exact positions, speeds or ages.
class Emitters : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the random parts of emission the same on every run.
        SetRandomSeed(1234);
        // The engine time is read through this pointer, so a test moves it by writing
        // clock.elapsed. It is separate from the step given to Update.
        GFXRenderable::SetEngineTimeForTests(&clock.elapsed);
        clock.elapsed = 0.0f;
        system = Memory::New<GFXParticleSystem>(kMemoryTagParticles);
        // The tests read the particles straight after Update without waiting for anything, so the
        // simulation must run on the calling thread.
        system->SetSystemFlag(GFXParticleSystem::kFlagMainThreadOnly, true);
        instance = Memory::New<GFXParticleSystemInstance>(kMemoryTagParticles);
        instance->SetParticleSystem(system);
    }
    void TearDown() override {
        // The instance goes first, because it refers to the system.
        Memory::Delete(kMemoryTagParticles, instance);
        system->Release();
        // This and the calls after it undo static settings, which would otherwise carry over into
        // the next test; the time pointer would even outlive the clock it points to.
        GFXRenderable::SetEngineTimeForTests(nullptr);
        GFXParticleSystem::SetMaxParticlesPerEmitter(GFXParticleSystem::kMaxParticlesPerEmitter);
        GFXParticleSystem::SetRotationEnabled(true);
        GFXParticleSystem::SetFrameCounter(0);
        GFXParticleSystemInstance::SetSceneQueries(nullptr);
    }
    // One particle at a time, born by the burst, living lifeTime eighths of a second, never emitted again.
    void OneParticleAtATime(uint8_t lifeTime) {
        // A burst of 1.0 fills the capacity of one, and the rate of 0 keeps a dead particle from
        // being replaced. Without variance the life is exact: a lifeTime of 8 is 8 / 8 = 1 s.
        system->SetMaxParticleCount(1);
        system->SetInitialBurst(1.0f);
        system->SetEmissionRate(0.0f);
        system->SetLifeTime(Byte(lifeTime));
        system->SetLifeTimeVariance(0.0f);
        system->SetSizeVariance(0.0f);
    }
    // Allocates the buffer (the first update only allocates and resets).
    void Allocate() { EXPECT_FALSE(instance->Update(0.0f, false, nullptr)); }
    // Places particles into the drawn array; the system emits nothing for 100 s.
    void Inject(std::initializer_list<Particle> particles) {
        // The long delay keeps the emitter from adding particles of its own, so the live count is
        // that of the injected ones.
        system->SetStartDelay(100.0f);
        instance->Update(0.0f, true, nullptr);  // allocates the buffer the first time
        // Reset starts the emitter over, so it has to come before the particles are written and
        // counted.
        instance->Reset();
        Particle* array = instance->GetParticlesForTests();
        uint16_t count = 0;
        // The list must fit the buffer, which holds 128 particles unless the test has set another
        // maximum.
        for (const Particle& p : particles) array[count++] = p;
        instance->SetLiveCountForTests(count);
    }
    static Particle Make(const Vector3& position, const Vector3& velocity) {
        // The braces zero every field not set below, among them the age, the angle and the
        // rotation speed.
        Particle p{};
        p.position = position;
        p.velocity = velocity;
        // 255 eighths are 31.875 s, far more than the short steps used on injected particles, so
        // none of them dies of age.
        p.lifeTime = 255;
        p.sizeFactor = 255;
        return p;
    }

    Timer clock;
    GFXParticleSystem* system = nullptr;
    GFXParticleSystemInstance* instance = nullptr;
    char sceneStandIn = 0;
    Scene* scene = reinterpret_cast<Scene*>(&sceneStandIn);
};

TEST_F(Emitters, AStoppedOrSystemlessEmitterDoesNothing) {
    Allocate();
    // Shows that the emitter runs before it is stopped, so the false below comes from Stop.
    ASSERT_TRUE(instance->Update(1.0f, false, nullptr));
    instance->Stop();
    EXPECT_FALSE(instance->Update(1.0f, false, nullptr));
    EXPECT_EQ(instance->GetLiveCount(), 0);

    // Without a system an update changes nothing (no buffer, no time).
    GFXParticleSystemInstance bare;
    EXPECT_FALSE(bare.Update(1.0f, false, nullptr));
    EXPECT_EQ(bare.GetCapacity(), 0);
    EXPECT_FLOAT_EQ(bare.GetElapsedTime(), 0.0f);
}

TEST_F(Emitters, ANegativeStartDelayPrewarmsInSteps) {
    const struct {
        float delay;
        float prewarmed;  // seconds run before the first normal step
    } cases[] = {{-1.0f, 1.0f}, {-0.05f, 0.05f}, {-1e9f, 60.0f}};  // at most 600 steps of 0.1 s
    // Stop and Start make the emitter begin anew for each delay. The update of 0 s takes up the
    // reset, and the next one runs the pre-warm and then its own 0.02 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        system->SetStartDelay(c.delay);
        instance->Stop();
        instance->Start();
        instance->Update(0.0f, false, nullptr);  // the reset
        EXPECT_TRUE(instance->Update(0.02f, false, nullptr));
        // For -0.05 the expected time is 0.07 s. Rounding the pre-warm up to a whole step of 0.1 s
        // would give 0.12 s, which the margin of 0.01 rejects.
        EXPECT_NEAR(instance->GetElapsedTime(), c.prewarmed + 0.02f, 0.01f);
    }
}

TEST_F(Emitters, UnseenEmittersAreSuspendedOrThinned) {
    Allocate();
    // Suspended: past the timeout with the flag, true without simulating.
    system->SetSystemFlag(GFXParticleSystem::kFlagSuspendWhenUnseen, true);
    system->SetUnseenTimeout(2.0f);
    // 3 s without being seen is past the timeout of 2 s. The next update marks the emitter unseen,
    // and the one after it must leave the elapsed time alone.
    clock.elapsed = 3.0f;
    instance->Update(0.1f, false, nullptr);
    EXPECT_TRUE(instance->GetStateFlags() & GFXParticleSystemInstance::kStateUnseen);
    const float elapsed = instance->GetElapsedTime();
    EXPECT_TRUE(instance->Update(0.1f, false, nullptr));
    EXPECT_FLOAT_EQ(instance->GetElapsedTime(), elapsed);
    // Counts as being seen again at 3 s, so the next update clears the unseen state.
    instance->ResetTime();
    instance->Update(0.1f, false, nullptr);
    EXPECT_FALSE(instance->GetStateFlags() & GFXParticleSystemInstance::kStateUnseen);

    // Thinned after 0.5 s unseen: one frame in four, on the emitter's phase, with the time gathered.
    system->SetSystemFlag(GFXParticleSystem::kFlagSuspendWhenUnseen, false);
    // One second after the ResetTime above, so past the 0.5 s at which thinning begins.
    clock.elapsed = 4.0f;
    // Eight frames hold each of the four phases twice, so the test works for whichever phase the
    // instance was given. With phase 2, frames 3, 4 and 5 only gather time, and frame 6 uses it up
    // and leaves 0 pending.
    for (uint32_t frame = 0; frame < 8; ++frame) {
        GFXParticleSystem::SetFrameCounter(frame);
        instance->Update(0.1f, false, nullptr);
        const bool onPhase = (frame & 3u) == instance->GetUpdatePhase();
        if (onPhase) {
            EXPECT_FLOAT_EQ(instance->GetPendingTime(), 0.0f) << frame;
        } else {
            EXPECT_GT(instance->GetPendingTime(), 0.0f) << frame;
        }
    }
}

TEST_F(Emitters, ALowerGameLimitStartsTheEmitterOver) {
    // A full burst makes the live count equal to the capacity, so the counts below show which
    // capacity was in use.
    system->SetInitialBurst(1.0f);
    Allocate();
    ASSERT_TRUE(instance->Update(0.1f, false, nullptr));
    EXPECT_EQ(instance->GetCapacity(), 128);
    EXPECT_EQ(instance->GetLiveCount(), 128);
    GFXParticleSystem::SetMaxParticlesPerEmitter(64);
    // The buffer of 128 is over the new limit of 64, so this update allocates again and returns
    // false like a first one; the burst follows on the next update.
    EXPECT_FALSE(instance->Update(0.1f, false, nullptr));
    EXPECT_EQ(instance->GetCapacity(), 64);
    EXPECT_EQ(instance->GetLiveCount(), 0);
    EXPECT_FLOAT_EQ(instance->GetElapsedTime(), 0.0f);
    EXPECT_TRUE(instance->Update(0.1f, false, nullptr));
    EXPECT_EQ(instance->GetLiveCount(), 64);
}

TEST_F(Emitters, ParticlesLiveTheirLifetimeScaledByTheFactor) {
    OneParticleAtATime(8);
    const struct {
        float factor;
        float lastAlive;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 2.0f}};
    // With factor 1 the particle is alive after four steps of 0.25 s, at exactly 1 s, and gone at
    // 1.25 s. With factor 2 it lasts eight steps and is gone at 2.25 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        instance->SetLifeTimeFactor(c.factor);
        instance->Stop();
        instance->Start();
        instance->Update(0.0f, true, nullptr);  // the reset
        float time = 0.0f;
        // The small margin keeps rounding in the summed time from adding a step.
        while (time < c.lastAlive - 1e-4f) {
            instance->Update(0.25f, true, nullptr);
            time += 0.25f;
            ASSERT_EQ(instance->GetLiveCount(), 1) << time;
        }
        instance->Update(0.25f, true, nullptr);
        EXPECT_EQ(instance->GetLiveCount(), 0);
        // The burst comes once per reset.
        instance->Update(0.25f, true, nullptr);
        EXPECT_EQ(instance->GetLiveCount(), 0);
    }
}

TEST_F(Emitters, KeysAreReachedAtTheirShareOfTheLife) {
    // A life of 255 eighths makes the key bytes read directly as eighths: key 1 at 85 is 10.625 s
    // and key 2 at 170 is 21.25 s.
    OneParticleAtATime(255);
    system->SetKeyTime1(Byte(85));
    system->SetKeyTime2(Byte(170));
    instance->Update(0.0f, true, nullptr);
    // 10.625 s is 85 eighths: a third of 255.
    instance->Update(10.625f, true, nullptr);
    ASSERT_EQ(instance->GetLiveCount(), 1);
    EXPECT_EQ(instance->GetParticles()[0].color, system->GetColorKey(1));
    EXPECT_NEAR(instance->GetParticles()[0].size, system->GetSizeKey(1), 1e-5f);
    // Half way from key 1 (0xFF2222FF) to key 2 (0x222222FF): red moves by 127 / 255 of its way, in integers.
    instance->Update(5.3125f, true, nullptr);
    const uint32_t color = instance->GetParticles()[0].color;
    // Red goes from 255 towards 34: 127 * (34 - 255) / 255 truncates to -110, which leaves 145, or
    // 0x91. The other bytes are equal in both keys and stay.
    EXPECT_EQ(color, 0x912222FFu);
    EXPECT_NEAR(instance->GetParticles()[0].size, 0.75f, 1e-4f);
}

TEST_F(Emitters, ColoursMoveEachByteByWholeSharesOfItsWay) {
    // Bytes that rise and fall by the most, by one, and not at all, between keys 0 and 1.
    system->SetColorKey(0, 0x00FF7F01u);
    // From the high byte down, the bytes go from 0 to 255, 255 to 0, 127 to 128 and 1 to 11.
    system->SetColorKey(1, 0xFF00800Bu);
    system->SetKeyTime1(Byte(200));
    // Must be set before the first update, which allocates the buffer that the loop below fills
    // with 512 particles.
    system->SetMaxParticleCount(512);
    system->SetStartDelay(100.0f);
    instance->Update(0.0f, true, nullptr);
    instance->Reset();
    Particle* array = instance->GetParticlesForTests();
    const uint16_t count = 512;
    for (uint16_t i = 0; i < count; ++i) {
        array[i] = Make(Vector3(), Vector3());
        // Ages count in eighths of a second like the key times. Neighbours lie 200 / 512 = 0.39
        // apart while one 255th of the way is 0.78, so no share is skipped.
        array[i].age = 200.0f * static_cast<float>(i) / count;  // every share of the way to key 1
    }
    instance->SetLiveCountForTests(count);
    // Just long enough to have the colours computed. It also ages the particles a little, so the
    // check reads the age back instead of using the one written.
    instance->Update(0.001f, true, nullptr);
    ASSERT_EQ(instance->GetLiveCount(), count);

    // Each byte c moves by q (e - c) / 255 in integers truncating towards zero, q the share in 255ths.
    const float k1 = (200.0f * (1.0f / 255.0f)) * 255.0f;
    const uint32_t from = system->GetColorKey(0), to = system->GetColorKey(1);
    for (uint16_t i = 0; i < count; ++i) {
        const Particle& p = instance->GetParticles()[i];
        const float f = p.age / k1;
        // Leaves out particles at the very ends of the way, where a rounding difference could
        // decide which keys apply.
        if (f < 1e-6f || f > 0.999999f) continue;
        const int32_t q = static_cast<int32_t>(f * 255.0f);
        uint32_t expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t c = static_cast<int32_t>((from >> shift) & 0xFFu);
            const int32_t e = static_cast<int32_t>((to >> shift) & 0xFFu);
            // Signed arithmetic is needed because e - c is negative for a falling byte. At q = 127
            // the bytes become 127, 128, 127 and 5: the step from 127 to 128 truncates to 0 for
            // every q below 255, and 127 * 10 / 255 gives 4.
            expected |= static_cast<uint32_t>(c + q * (e - c) / 255) << shift;
        }
        ASSERT_EQ(p.color, expected) << "q " << q;
    }
}

TEST_F(Emitters, ABurstFillsTheCapacityOncePerReset) {
    system->SetMaxParticleCount(16);
    system->SetInitialBurst(Byte(128));
    system->SetEmissionRate(0.0f);
    system->SetLifeTime(Byte(8));
    system->SetLifeTimeVariance(0.0f);
    // The burst alone would be 128 / 255 of 16, about 8 particles; the factor of 2 brings it to
    // the full 16.
    instance->SetInitialCountFactor(2.0f);
    instance->Update(0.0f, true, nullptr);
    for (int round = 0; round < 2; ++round) {
        instance->Update(0.25f, true, nullptr);
        EXPECT_EQ(instance->GetLiveCount(), 16);
        // These 2 s are twice the life of 1 s, so the burst has died, and with a rate of 0 a count
        // above 0 would mean a second burst.
        for (int step = 0; step < 8; ++step) instance->Update(0.25f, true, nullptr);
        EXPECT_EQ(instance->GetLiveCount(), 0);
        // The buffer stays allocated, so the first update of the next round bursts at once,
        // without an allocating update before it.
        instance->Reset();
    }
}

TEST_F(Emitters, ARingEmitsOutwardsInItsPlane) {
    system->SetEmitterShape(3);
    // The value is a quarter turn in radians. The checks below expect directions that lie in the
    // ring's plane, with almost no z.
    system->SetShapeParameter(0, 1.5707964f);
    system->SetShapeParameter(1, 2.0f);
    system->SetInitialSpeed(1.0f);
    system->SetInitialSpeedVariance(0.0f);
    system->SetInitialBurst(Byte(32));
    instance->Update(0.0f, true, nullptr);
    // At a speed of 1 the particles move only about 0.001 in this step, so they are still on the
    // ring of radius 2 when checked.
    instance->Update(0.001f, true, nullptr);
    ASSERT_GT(instance->GetLiveCount(), 8);
    for (uint16_t i = 0; i < instance->GetLiveCount(); ++i) {
        const Particle& p = instance->GetParticles()[i];
        EXPECT_NEAR(std::hypot(p.position.x, p.position.y), 2.0f, 0.05f);
        // The cosine of the angle between position and velocity in the plane: 1 is straight
        // outwards, and 0.999 allows about 2.6 degrees.
        const float radial = (p.position.x * p.velocity.x + p.position.y * p.velocity.y) /
                             (std::hypot(p.position.x, p.position.y) * std::hypot(p.velocity.x, p.velocity.y));
        EXPECT_GT(radial, 0.999f);
        EXPECT_LT(std::fabs(p.velocity.z), 0.01f * p.velocity.GetLength());
    }
}

TEST_F(Emitters, TerrainHitsKeepTheTangentialVelocityInWorldSpace) {
    GFXParticleSystemInstance::SetSceneQueries(&kFlatScene);
    system->SetSystemFlag(GFXParticleSystem::kFlagTerrainCollision, true);
    Inject({Make(Vector3(0.0f, 0.1f, 0.0f), Vector3(3.0f, -5.0f, 1.0f))});
    // The step takes y from 0.1 to 0.1 - 5 * 0.1 = -0.4, under the ground. The particle is put
    // back at height 0 and loses the part of its velocity along the normal, so (3, -5, 1) becomes
    // (3, 0, 1).
    instance->Update(0.1f, true, scene);
    ASSERT_EQ(instance->GetLiveCount(), 1);
    const Particle& hit = instance->GetParticles()[0];
    EXPECT_FLOAT_EQ(hit.position.y, 0.0f);
    EXPECT_FLOAT_EQ(hit.velocity.x, 3.0f);
    EXPECT_FLOAT_EQ(hit.velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(hit.velocity.z, 1.0f);

    // Local particles of an object 10 units up meet the ground at their own y of -10.
    Transform object;
    object.SetTranslation(Vector3(0.0f, 10.0f, 0.0f), kParentSpace);
    instance->SetObjectTransform(&object);
    system->SetSystemFlag(GFXParticleSystem::kFlagLocalSpace, true);
    // The first particle starts at world height 0.1 and ends its step under the ground, so it is
    // held at a local -10. The second only falls from 5 to 4.5 in the world and must move freely;
    // comparing local heights with the ground would stop it too.
    Inject({Make(Vector3(0.0f, -9.9f, 0.0f), Vector3(0.0f, -5.0f, 0.0f)),
            Make(Vector3(0.0f, -5.0f, 0.0f), Vector3(0.0f, -5.0f, 0.0f))});
    instance->Update(0.1f, true, scene);
    ASSERT_EQ(instance->GetLiveCount(), 2);
    EXPECT_NEAR(instance->GetParticles()[0].position.y, -10.0f, 1e-4f);
    EXPECT_NEAR(instance->GetParticles()[1].position.y, -5.5f, 1e-4f);

    // With the die flag the particle under the ground goes.
    system->SetSystemFlag(GFXParticleSystem::kFlagDieOnCollision, true);
    Inject({Make(Vector3(0.0f, -9.9f, 0.0f), Vector3(0.0f, -5.0f, 0.0f))});
    instance->Update(0.1f, true, scene);
    EXPECT_EQ(instance->GetLiveCount(), 0);
    // The transform is a local of this test while the instance lives on until TearDown, so the
    // pointer is taken back here.
    instance->SetObjectTransform(nullptr);
}

TEST_F(Emitters, AnglesTurnOnlyWhileRotationIsOn) {
    system->SetRotationSpeed(1.0f);
    const struct {
        bool enabled;
        int8_t speed;
        bool turns;
    } cases[] = {{false, 100, false}, {false, -100, false}, {true, 100, true}, {true, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.speed));
        GFXParticleSystem::SetRotationEnabled(c.enabled);
        Particle p = Make(Vector3(), Vector3());
        p.angle = 1000;
        p.rotationSpeed = c.speed;
        Inject({p});
        instance->Update(0.01f, true, nullptr);
        ASSERT_EQ(instance->GetLiveCount(), 1);
        // Here it only matters whether the angle changed, not by how much or which way.
        EXPECT_EQ(instance->GetParticles()[0].angle != 1000, c.turns);
        if (c.turns && c.speed == 0) {
            EXPECT_EQ(instance->GetParticles()[0].angle, 999);  // one unit backwards
        }
    }
}

}  // namespace

}  // namespace GFXParticleEmitterTestFile
