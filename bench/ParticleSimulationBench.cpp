// The particle step without collisions or fields over an emitter of 8,192 particles (ageing, moving, gravity,
// drag, colour and size keys, rotation) beside the same step written with glm::vec3; and the parabolic sine the
// emitter shapes use beside std::sin.
#include <glm/glm.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using Particle = GFXParticleSystemInstance::Particle;

namespace {

// Both halves of the benchmark use this size: the particle arrays of the two sides and the table
// of angles for the sines.
constexpr uint32_t kParticles = 8192;
// Short steps: the particles (lifetime 255 eighths) outlive every run.
constexpr float kStep = 1e-5f;

// Ages start at 0 to 199 against a lifetime of 255, and a step adds 8e-5, so the oldest particle
// needs about 700,000 steps to expire.
std::vector<Particle> MakeParticles() {
    std::vector<Particle> particles(kParticles);
    // Reseeding on entry makes repeated calls return the same particles, which is how EngineSide
    // and GlmSide start from equal data.
    srand(11);
    for (Particle& p : particles) {
        p = Particle{};
        p.position = Vector3(float(rand() % 2000) * 0.01f, float(rand() % 2000) * 0.01f, float(rand() % 2000) * 0.01f);
        p.velocity = Vector3(float(rand() % 200) * 0.01f - 1.0f, float(rand() % 200) * 0.01f, 0.5f);
        p.age = float(rand() % 200);
        p.lifeTime = 255;
        // The range 0 to 63 includes zero, so the branch that skips gravity is taken for some
        // particles.
        p.gravity = static_cast<int8_t>(rand() % 64);
        p.angle = uint16_t(rand() % 65535);
        p.rotationSpeed = static_cast<int8_t>(rand() % 200 - 100);
        p.sizeFactor = static_cast<uint8_t>(128 + rand() % 128);
    }
    return particles;
}

// An emitter of the engine holding the particles in its work array; each run is one step of the plain pass.
struct EngineSide {
    // The order matters: the emitter must know its capacity before the first Update allocates, and
    // the particles can only be copied in once that storage exists.
    EngineSide() {
        GFXParticleSystem::SetMaxParticlesPerEmitter(kParticles);
        system = Memory::New<GFXParticleSystem>(kMemoryTagParticles);
        system->SetMaxParticleCount(kParticles);
        system->SetStartDelay(1e9f);  // no emission
        system->SetDrag(0.2f);
        system->SetRotationSpeed(0.5f);
        system->SetSystemFlag(GFXParticleSystem::kFlagMainThreadOnly, true);
        instance.SetParticleSystem(system);
        instance.Update(0.0f, true, nullptr);  // allocates
        const std::vector<Particle> particles = MakeParticles();
        std::copy(particles.begin(), particles.end(), instance.GetParticlesForTests());
        instance.SetLiveCountForTests(kParticles);
        instance.Update(0.0f, true, nullptr);  // the work array takes the particles
        // A wrong count would have the two sides timing different amounts of work, so the run
        // stops here.
        if (instance.GetLiveCount() != kParticles) std::abort();
    }
    // The instance gives up its particles and its link to the system before the reference taken at
    // creation is released.
    ~EngineSide() {
        instance.ReleaseParticles();
        instance.SetParticleSystem(nullptr);
        system->Release();
    }
    // The clobber makes the compiler treat the particle writes as observed, so the step cannot be
    // dropped.
    void Run() {
        instance.Simulate(kStep, true, nullptr);
        benchmark::ClobberMemory();
    }

    GFXParticleSystem* system;
    GFXParticleSystemInstance instance;
};

// The same step with glm vectors.
struct GlmSide {
    // The constructor fills this aggregate by position, so the order of the fields must match the
    // braces in push_back.
    struct Item {
        float age;
        glm::vec3 position;
        float size;
        uint32_t color;
        glm::vec3 velocity;
        uint8_t lifeTime;
        int8_t gravity;
        uint16_t angle;
        int8_t rotationSpeed;
        uint8_t sizeFactor;
    };
    GlmSide() {
        for (const Particle& p : MakeParticles()) {
            items.push_back({p.age, glm::vec3(p.position.x, p.position.y, p.position.z), p.size, p.color,
                             glm::vec3(p.velocity.x, p.velocity.y, p.velocity.z), p.lifeTime, p.gravity, p.angle,
                             p.rotationSpeed, p.sizeFactor});
        }
    }
    // Blends the four bytes one by one with q from 0 to 255. The arithmetic is signed because a
    // channel may fall: from 255 to 34 with q = 127 gives 255 + (127 * -221) / 255 = 255 - 110 =
    // 145.
    static uint32_t Mix(uint32_t from, uint32_t to, int32_t q) {
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t c = static_cast<int32_t>((from >> shift) & 0xFFu);
            const int32_t e = static_cast<int32_t>((to >> shift) & 0xFFu);
            result |= static_cast<uint32_t>(c + (q * (e - c)) / 255) << shift;
        }
        return result;
    }
    void Run() {
        const float dt = kStep;
        // 25/127 is about 0.197, next to the 0.2 set on the engine side. With this step the
        // product is about 3.1e-5, above the 1e-6 threshold below, so the drag branch does run.
        const float drag = glm::clamp(25.0f / 127.0f * dt * 16.0f, -1.0f, 1.0f);
        // Age counts in eighths of a second, so a lifetime of 255 is 31.875 seconds.
        const float ageing = dt * 8.0f;
        const float units = 32639.0f / 127.0f * dt;  // rotation byte 127 of 255, times 65535
        // For a lifetime of 255 the inner keys fall at ages 85 and 170, which splits the life into
        // three spans between four keys.
        const float t1 = 85.0f / 255.0f, t2 = 170.0f / 255.0f;
        const uint32_t colors[4] = {0xFFFF22FFu, 0xFF2222FFu, 0x222222FFu, 0x00000000u};
        const float sizes[4] = {0.1f, 1.0f, 0.5f, 0.0f};
        size_t i = 0;
        while (i < items.size()) {
            Item& p = items[i];
            p.age += ageing;
            const float life = float(p.lifeTime);
            if (p.age > life) {
                // The last item fills the gap and i stays put, so the moved item is still stepped
                // in this pass. Order is not kept.
                p = items.back();
                items.pop_back();
                continue;
            }
            // Position moves with the velocity from before this step's gravity and drag;
            // reordering these lines would change the result.
            p.position += p.velocity * dt;
            if (p.gravity != 0) p.velocity.y -= float(p.gravity) * dt / 32.0f;
            if (std::fabs(drag) > 1e-6f) p.velocity -= p.velocity * (p.age / life * drag);
            const float k1 = t1 * life, k2 = t2 * life;
            int first;
            float f;
            // Picks the span and the fraction f within it. Age 102 of 255 lies in the middle span
            // with f = 17 / 85 = 0.2, so the size key is 1.0 - 0.5 * 0.2 = 0.9 before the
            // particle's own factor.
            if (p.age < k1) {
                first = 0;
                f = p.age / k1;
            } else if (p.age >= k2) {
                first = 2;
                // The small addend keeps the divisor above zero when the span has no length, as
                // with a lifetime of zero.
                f = (p.age - k2) / (life - k2 + 1e-6f);
            } else {
                first = 1;
                f = (p.age - k1) / (k2 - k1 + 1e-6f);
            }
            // Close to either end the key colour is taken as it is, which avoids the four-channel
            // blend.
            p.color = f < 1e-6f ? colors[first]
                                : (f > 0.999999f ? colors[first + 1]
                                                 : Mix(colors[first], colors[first + 1], int32_t(f * 255.0f)));
            p.size = float(p.sizeFactor) / 255.0f * (sizes[first] + (sizes[first + 1] - sizes[first]) * f);
            const float turn = std::fabs(float(p.rotationSpeed)) * units + 0.5f;
            // Turns by at least one unit. Speeds here reach 100 at most, giving 100 * 0.00257 +
            // 0.5 = 0.757, so this benchmark always lands on the minimum of 1.
            const uint32_t step = turn < 1.0f ? 1u : (turn < 65535.0f ? uint32_t(turn) : 65535u);
            // Turning back adds 65535 - step instead of subtracting, which keeps the unsigned sum
            // from wrapping below zero.
            const uint32_t x = p.rotationSpeed > 0 ? p.angle + step : p.angle + 65535u - step;
            // Reduces the sum modulo 65535 without a branch. Angle 10 turned back by 1 gives x =
            // 65544, then 65544 + 1 = 65545, whose low 16 bits are 9.
            p.angle = uint16_t(x + x / 65535u);
            ++i;
        }
        benchmark::DoNotOptimize(items.data());
        benchmark::ClobberMemory();
    }

    std::vector<Item> items;
};

// Angles over [-pi, pi] for the sines.
struct Angles {
    // The step is 2 pi / 8192, so the last angle stays one step short of pi.
    Angles() : values(kParticles) {
        for (uint32_t i = 0; i < kParticles; ++i) values[i] = -3.1415927f + 6.2831853f * float(i) / float(kParticles);
    }
    std::vector<float> values;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("particle step, plain pass", "8192 particles", "glm::vec3 step", 1.0), [] {
        // The closures share ownership of their side, which keeps the data alive after this set-up
        // function returns.
        auto engine = std::make_shared<EngineSide>();
        auto reference = std::make_shared<GlmSide>();
        return PairedBench::MakeSides([engine] { engine->Run(); }, [reference] { reference->Run(); });
    });
    PairedBench::Add(PairedBench::AtMost("parabolic sine", "8192 angles", "std::sin", 1.0 / 3.0), [] {
        auto angles = std::make_shared<Angles>();
        return PairedBench::MakeSides(
            [angles] {
                // Adding up the results and handing over the sum keeps the calls from being
                // optimised away; the loop in the other closure is the same except for the sine.
                float sum = 0.0f;
                for (float x : angles->values) sum += FastSin(x);
                benchmark::DoNotOptimize(sum);
            },
            [angles] {
                float sum = 0.0f;
                for (float x : angles->values) sum += std::sin(x);
                benchmark::DoNotOptimize(sum);
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
