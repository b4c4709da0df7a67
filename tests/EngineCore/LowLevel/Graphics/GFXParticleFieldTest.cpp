// Particle force fields: the three forces as the simulation applies them, the enable bit, the attractor's shape
// type, local against world values, and the owner's copy against the published one.
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Math/Noise.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace GFXParticleFieldTestFile {

namespace {

using namespace Nalvora::EngineCore;

// Compares component by component, so a failure names the axis that is off. The default tolerance
// of 1e-4 fits expectations rounded to four decimals, such as 0.4762 for 1 / 2.1 = 0.47619.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(GFXParticleField, NewVortexPullsInSpinsAndDropsAlongItsAxis) {
    GFXParticleVortexField* field = GFXParticleVortexField::Create();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetKind(), GFXParticleField::kKindVortex);
    Vector3 velocity(0.0f, 0.0f, 0.0f);
    // At distance 1 the push along the axis (y) and the spin around it (z) both come to 1 / 2.1 =
    // 0.4762. The pull towards the axis is smaller by another factor of 1.05, 0.4762 / 1.05 =
    // 0.4535, and negative because the particle sits at +x.
    GFXParticleVortexField::Apply(field->Snapshot(), false, 1.0f, Vector3(1.0f, 0.0f, 0.0f), velocity);
    ExpectNear(velocity, Vector3(-0.4535f, 0.4762f, 0.4762f));

    // Without orbital speed only the axial push remains; the axis is used as stored (length 2 doubles it).
    GFXParticleVortexValues values = field->Snapshot();
    // Zero orbital speed takes away the pull in x together with the spin in z, so both depend on
    // this one value.
    values.orbitalSpeed = 0.0f;
    values.worldAxis = Vector3(0.0f, 2.0f, 0.0f);
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    GFXParticleVortexField::Apply(values, false, 1.0f, Vector3(1.0f, 0.0f, 0.0f), velocity);
    ExpectNear(velocity, Vector3(0.0f, 2.0f / 1.05f / 2.0f, 0.0f));

    // A particle on the axis gets no direction towards it, only the drop.
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    // At distance 0 nothing weakens the drop: it is the full 1.0, against 0.4762 at distance 1.
    GFXParticleVortexField::Apply(field->Snapshot(), false, 1.0f, Vector3(0.0f, 0.0f, 0.0f), velocity);
    ExpectNear(velocity, Vector3(0.0f, 1.0f, 0.0f));
    field->Release();
}

TEST(GFXParticleField, AttractorPullsTowardsItsPointOnlyForThePointShape) {
    GFXParticleAttractorField* field = GFXParticleAttractorField::Create(0);
    ASSERT_NE(field, nullptr);
    GFXParticleAttractorValues values = field->Snapshot();
    EXPECT_EQ(values.pointCount, 1);
    values.worldPoints[0] = Vector3(2.0f, 0.0f, 0.0f);
    values.localPoints[0] = Vector3(0.0f, 0.0f, 3.0f);
    values.strength = 2.0f;
    Vector3 velocity(1.0f, 0.0f, 0.0f);
    // With false the force uses worldPoints. The gain is time step * strength * offset / (1 +
    // distance squared), here 0.5 * 2 * 2 / 5 = 0.4, added to the 1.0 already there.
    GFXParticleAttractorField::Apply(values, false, 0.5f, Vector3(0.0f, 0.0f, 0.0f), velocity);
    ExpectNear(velocity, Vector3(1.0f + 0.5f * 2.0f * 2.0f / 5.0f, 0.0f, 0.0f));
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    // With true the same values pull towards localPoints instead, along z: 2 * 3 / (1 + 9) = 0.6.
    GFXParticleAttractorField::Apply(values, true, 1.0f, Vector3(0.0f, 0.0f, 0.0f), velocity);
    ExpectNear(velocity, Vector3(0.0f, 0.0f, 2.0f * 3.0f / 10.0f));
    field->Release();

    // Shape type 1 can be created like type 0 but exerts no force, so the velocity must come back
    // exactly as it went in, hence the comparison without tolerance.
    GFXParticleAttractorField* line = GFXParticleAttractorField::Create(1);
    ASSERT_NE(line, nullptr);
    velocity = Vector3(0.5f, 0.5f, 0.5f);
    GFXParticleAttractorField::Apply(line->Snapshot(), false, 1.0f, Vector3(4.0f, 0.0f, 0.0f), velocity);
    EXPECT_EQ(velocity, Vector3(0.5f, 0.5f, 0.5f));
    line->Release();
}

TEST(GFXParticleField, TurbulenceSamplesTheNoiseOnTheTwoOtherAxes) {
    // The noise tables must be filled before the force is applied and before the expected values
    // are computed, since both rest on them.
    ASSERT_TRUE(InitNoiseTables());
    GFXParticleTurbulenceField* field = GFXParticleTurbulenceField::Create();
    ASSERT_NE(field, nullptr);
    GFXParticleTurbulenceValues values = field->Snapshot();
    values.worldPosition = Vector3(1.0f, 1.0f, 1.0f);
    values.strength = 3.0f;
    values.frequency = 0.7f;
    const Vector3 x(1.3f, 2.6f, -0.45f);
    Vector3 velocity(0.0f, 0.0f, 0.0f);
    GFXParticleTurbulenceField::Apply(values, false, 0.5f, x, velocity);
    // The noise is sampled at the offset from the field's position, here (0.3, 1.6, -1.45). Each
    // velocity component leaves out its own axis: x, for example, reads the noise at (1.6, -1.45).
    const Vector3 d = x - values.worldPosition;
    const Vector3 expected(FractalNoise2D(d.y, d.z, 0.7f), FractalNoise2D(d.x, d.z, 0.7f),
                           FractalNoise2D(d.x, d.y, 0.7f));
    // The factor is strength * time step, 3 * 0.5 = 1.5. Both sides use the same noise function,
    // so the tolerance can be much tighter than the default.
    ExpectNear(velocity, expected * 1.5f, 1e-6f);
    // Noise that was zero everywhere would satisfy the comparison above, so the result must also
    // differ from zero.
    EXPECT_NE(velocity, Vector3(0.0f, 0.0f, 0.0f));
    field->Release();
}

TEST(GFXParticleField, ClearedEnableBitLeavesEveryKindAlone) {
    ASSERT_TRUE(InitNoiseTables());
    GFXParticleAttractorValues attractor;
    GFXParticleVortexValues vortex;
    GFXParticleTurbulenceValues turbulence;
    // Bit 0 is clear in all three masks, while 0x2 and 0xFFFE have other bits set: those other
    // bits must not switch a field on.
    attractor.enableBits = 0x2;
    vortex.enableBits = 0;
    turbulence.enableBits = 0xFFFE;
    const Vector3 x(0.7f, -1.2f, 2.5f);
    Vector3 velocity(1.0f, 2.0f, 3.0f);
    GFXParticleAttractorField::Apply(attractor, false, 1.0f, x, velocity);
    GFXParticleVortexField::Apply(vortex, false, 1.0f, x, velocity);
    GFXParticleTurbulenceField::Apply(turbulence, false, 1.0f, x, velocity);
    EXPECT_EQ(velocity, Vector3(1.0f, 2.0f, 3.0f));
}

TEST(GFXParticleField, SimulationSeesOnlyPublishedValues) {
    GFXParticleVortexField* field = GFXParticleVortexField::Create();
    ASSERT_NE(field, nullptr);
    // Edit() changes the owner's copy only. The first step below must therefore still give the
    // numbers of a freshly created vortex at (1, 0, 0), and the zero strength takes effect after
    // Publish().
    field->Edit().strength = 0.0f;
    Vector3 position(1.0f, 0.0f, 0.0f);
    Vector3 velocity(0.0f, 0.0f, 0.0f);
    ApplyParticleField(*field, false, 1.0f, &position, &velocity, 1);
    ExpectNear(velocity, Vector3(-0.4535f, 0.4762f, 0.4762f));
    field->Publish();
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    ApplyParticleField(*field, false, 1.0f, &position, &velocity, 1);
    EXPECT_EQ(velocity, Vector3(0.0f, 0.0f, 0.0f));
    field->Release();
}

}  // namespace

}  // namespace GFXParticleFieldTestFile
