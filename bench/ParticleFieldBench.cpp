// The three particle force fields (attractor, vortex, turbulence) applied to 100,000 particles, beside the same
// formulas written with glm vectors. Both sides sample the engine's fractal noise for the turbulence.
#include <glm/glm.hpp>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/Noise.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kParticleCount = 100000;
constexpr float kStep = 1.0f / 60.0f;

// Data for one repetition, shared by both sides. The fields and the starting points are common,
// while each side adds to velocities of its own, so neither disturbs the other's results.
// Velocities are never reset between calls and keep growing through a run. The field pointers are
// raw and released in the destructor, so a World must not be copied: the copy would release the
// same fields again.
struct World {
    std::vector<Vector3> positions;
    std::vector<Vector3> velocities;
    std::vector<glm::vec3> glmPositions;
    std::vector<glm::vec3> glmVelocities;
    GFXParticleAttractorField* attractor = GFXParticleAttractorField::Create(0);
    GFXParticleVortexField* vortex = GFXParticleVortexField::Create();
    GFXParticleTurbulenceField* turbulence = GFXParticleTurbulenceField::Create();

    World()
        : positions(kParticleCount), velocities(kParticleCount), glmPositions(kParticleCount),
          glmVelocities(kParticleCount) {
        InitNoiseTables();
        // The fixed seed gives every repetition the same points.
        std::mt19937 random(42);
        std::uniform_real_distribution<float> uniform(-5.0f, 5.0f);
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            positions[i] = Vector3(uniform(random), uniform(random), uniform(random));
            velocities[i] = Vector3(0.0f, 0.0f, 0.0f);
            // Copied from the engine's point instead of drawn again, since another draw would
            // advance the generator and give the glm side different particles.
            glmPositions[i] = glm::vec3(positions[i].x, positions[i].y, positions[i].z);
            glmVelocities[i] = glm::vec3(0.0f);
        }
        attractor->Edit().worldPoints[0] = Vector3(1.0f, 2.0f, 0.5f);
        attractor->Publish();
        vortex->Edit().worldAxis = Vector3(0.0f, 1.0f, 0.0f);
        vortex->Publish();
        turbulence->Edit().frequency = 0.8f;
        turbulence->Publish();
    }
    ~World() {
        attractor->Release();
        vortex->Release();
        turbulence->Release();
    }
};

glm::vec3 ToGlm(const Vector3& v) { return glm::vec3(v.x, v.y, v.z); }

void ApplyWithGlm(World& world) {
    // The values are copied once per call, so the loops below read locals. The passes run in the
    // same order as the engine side's field array.
    const GFXParticleAttractorValues a = world.attractor->Snapshot();
    const GFXParticleVortexValues w = world.vortex->Snapshot();
    const GFXParticleTurbulenceValues t = world.turbulence->Snapshot();
    const glm::vec3 point = ToGlm(a.worldPoints[0]);
    const glm::vec3 centre = ToGlm(w.worldCentre), axis = ToGlm(w.worldAxis), origin = ToGlm(t.worldPosition);
    glm::vec3* velocities = world.glmVelocities.data();
    const glm::vec3* positions = world.glmPositions.data();
    for (uint32_t i = 0; i < kParticleCount; ++i) {
        const glm::vec3 toPoint = point - positions[i];
        // The 1 in the divisor keeps the pull finite at the point itself. At distance 1 the factor
        // toPoint / (1 + d²) has length 1/2, at distance 3 it has 3/10.
        velocities[i] += toPoint * (kStep * a.strength / (1.0f + glm::dot(toPoint, toPoint)));
    }
    for (uint32_t i = 0; i < kParticleCount; ++i) {
        const glm::vec3 d = positions[i] - centre;
        // Vector from the particle to the nearest point of the axis, provided the axis has unit
        // length. With axis (0, 1, 0) and d = (3, 4, 0) it is (0, 4, 0) - (3, 4, 0) = (-3, 0, 0),
        // so r2 is 9.
        const glm::vec3 r = axis * glm::dot(d, axis) - d;
        const float r2 = glm::dot(r, r);
        // Within 1e-5 of the axis there is no usable direction. Zero is taken instead, as 0/0
        // would put a NaN into a velocity that every later call adds to.
        const glm::vec3 rHat = r2 <= 1e-10f ? glm::vec3(0.0f) : r / std::sqrt(r2);
        const float d2 = glm::dot(d, d);
        // Orbit and radial pull are both scaled by orbitalSpeed, so a zero there stops both and
        // leaves the axial term. Damping here goes by d2, the squared distance from the centre (25
        // in the example above), whereas the final falloff goes by r2, the squared distance from
        // the axis.
        const glm::vec3 push = (glm::cross(axis, rHat) + r * (w.radialPull / (1.0f + w.radialPullDamping * d2))) *
                                   (w.orbitalSpeed / (1.0f + w.orbitalSpeedDamping * d2)) +
                               axis * (w.axialDrop / (1.0f + w.axialDropDamping * d2));
        velocities[i] += push * (kStep * w.strength / (1.0f + r2));
    }
    for (uint32_t i = 0; i < kParticleCount; ++i) {
        const glm::vec3 d = positions[i] - origin;
        // Each component samples the plane of the other two coordinates, so the push along x does
        // not change as a particle moves along x.
        velocities[i] += glm::vec3(FractalNoise2D(d.y, d.z, t.frequency), FractalNoise2D(d.x, d.z, t.frequency),
                                   FractalNoise2D(d.x, d.y, t.frequency)) *
                         (kStep * t.strength);
    }
}

void AddFieldPairs() {
    // A limit of 0 registers the pair without a goal, so its verdict prints as "-".
    PairedBench::Add(PairedBench::AtMost("particle fields, three kinds", "100k particles", "glm", 0),
                     [] {
                         // Both lambdas hold the World, which therefore lives until the
                         // repetition's Sides are destroyed.
                         auto world = std::make_shared<World>();
                         return PairedBench::MakeSides(
                             [world] {
                                 const GFXParticleField* fields[3] = {world->attractor, world->vortex,
                                                                      world->turbulence};
                                 for (const GFXParticleField* field : fields) {
                                     ApplyParticleField(*field, false, kStep, world->positions.data(),
                                                        world->velocities.data(), kParticleCount);
                                 }
                                 // Nothing reads the velocities afterwards, so without these two
                                 // calls the compiler could drop the stores being timed.
                                 benchmark::DoNotOptimize(world->velocities.data());
                                 benchmark::ClobberMemory();
                             },
                             [world] {
                                 ApplyWithGlm(*world);
                                 benchmark::DoNotOptimize(world->glmVelocities.data());
                                 benchmark::ClobberMemory();
                             });
                     });
}

}  // namespace

int main(int argc, char** argv) {
    // Pairs must be registered before PairedMain, which runs what is registered by then.
    AddFieldPairs();
    return PairedBench::PairedMain(argc, argv);
}
