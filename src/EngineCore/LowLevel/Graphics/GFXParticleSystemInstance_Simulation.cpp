// A particle emitter's physics: new particles by burst and rate from the emitter's shape, and the step that ages,
// moves, colours, sizes, turns, pushes and collides the particles of the work array.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSpreadEpsilon = 1e-6f;
// The angle units of a turn, as a float and as the integer the wrap works in.
constexpr float kTurn = GFXParticleSystemInstance::kAngleUnitsPerTurn;
constexpr uint32_t kTurnUnits = static_cast<uint32_t>(kTurn);

float Fraction(uint8_t value) { return static_cast<float>(value) * (1.0f / 255.0f); }

// 1 - r x spread, the draw skipped for a spread below 1e-6.
float Spread(float spread) { return spread < kSpreadEpsilon ? 1.0f : 1.0f - RandomFloat() * spread; }

// An angle in [-pi, pi] from one draw.
float RandomAngle() { return 2.0f * kPi * RandomFloat() - kPi; }

// c0 x + c1 y + c2 z for the three columns.
Vector3 Apply(const Vector3* columns, const Vector3& v) { return columns[0] * v.x + columns[1] * v.y + columns[2] * v.z; }

// The transpose of the columns applied: the inverse of a rotation.
Vector3 ApplyTransposed(const Vector3* columns, const Vector3& v) {
    return Vector3(Dot(columns[0], v), Dot(columns[1], v), Dot(columns[2], v));
}

bool IsFiniteVector(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Each byte of a packed colour times the matching byte of the tint, as fractions of 255.
uint32_t Tint(uint32_t color, uint32_t tint) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (color >> shift) & 0xFFu;
        const uint32_t t = (tint >> shift) & 0xFFu;
        result |= ((c * t) / 255u) << shift;
    }
    return result;
}

// The bytes of a colour key (lowest first) and their distances to the next key's, unpacked once per step.
struct ColorSegment {
    alignas(16) int32_t from[4];
    alignas(16) float delta[4];
};

ColorSegment MakeColorSegment(uint32_t from, uint32_t to) {
    ColorSegment segment;
    for (int k = 0; k < 4; ++k) {
        segment.from[k] = static_cast<int32_t>((from >> (8 * k)) & 0xFFu);
        segment.delta[k] = static_cast<float>(static_cast<int32_t>((to >> (8 * k)) & 0xFFu) - segment.from[k]);
    }
    return segment;
}

// Moves each byte of the segment's first key towards the next by q / 255 of the way (q in 0..255), in integers
// truncating towards zero. The four bytes go at once in floats, with the same result: q x delta is a whole
// number below 2^24, so exact, and its correctly rounded quotient by 255 is either exact or farther than 1/255
// from a whole number, so it truncates as the integer division does.
uint32_t MixColor(const ColorSegment& segment, int32_t q) {
#if defined(__SSE2__)
    const __m128 product = _mm_mul_ps(_mm_set1_ps(static_cast<float>(q)), _mm_load_ps(segment.delta));
    const __m128i share = _mm_cvttps_epi32(_mm_div_ps(product, _mm_set1_ps(255.0f)));
    const __m128i bytes = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(segment.from)), share);
    const __m128i words = _mm_packs_epi32(bytes, bytes);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k) {
        const int32_t delta = static_cast<int32_t>(segment.delta[k]);
        result |= static_cast<uint32_t>(segment.from[k] + (q * delta) / 255) << (8 * k);
    }
    return result;
#endif
}

// The values that stay the same over every particle of one step.
struct StepValues {
    float dt;
    float drag;
    float ageing;
    uint16_t rotationRate;
    float rotationUnits;  // rotation rate / 127 x dt
    float sizeScale;
    float keyTime1;
    float keyTime2;
    uint32_t colors[4];
    ColorSegment colorSegments[3];  // key k to key k + 1
    float sizes[4];
    bool killBox;
    Vector3 killMin;
    Vector3 killMax;
    bool customForce;
    Vector3 force;
};

enum class Fate { kLives, kDies };

// Steps a, b and d to i of one particle; kDies when it must be removed (before it moves).
inline Fate StepParticle(GFXParticleSystemInstance::Particle& p, const StepValues& v) {
    p.age += v.ageing;
    const float life = static_cast<float>(p.lifeTime);
    if (p.age > life) return Fate::kDies;
    if (v.killBox && (p.position.x < v.killMin.x || p.position.y < v.killMin.y || p.position.z < v.killMin.z ||
                      p.position.x > v.killMax.x || p.position.y > v.killMax.y || p.position.z > v.killMax.z)) {
        return Fate::kDies;
    }
    return Fate::kLives;
}

inline void MoveParticle(GFXParticleSystemInstance::Particle& p, const StepValues& v) {
    p.position += p.velocity * v.dt;
    if (p.gravity != 0) p.velocity.y -= static_cast<float>(p.gravity) * v.dt * (1.0f / 32.0f);
    const float life = static_cast<float>(p.lifeTime);
    if (std::fabs(v.drag) > 1e-6f && life > 0.0f) p.velocity -= p.velocity * (p.age / life * v.drag);

    // Colour and size along the four keys.
    const float a = p.age;
    const float k1 = v.keyTime1 * life;
    const float k2 = v.keyTime2 * life;
    int first;
    float f;
    if (a < k1) {
        first = 0;
        f = a / k1;
    } else if (a >= k2) {
        first = 2;
        f = (a - k2) / (life - k2 + 1e-6f);
    } else {
        first = 1;
        f = (a - k1) / (k2 - k1 + 1e-6f);
    }
    uint32_t color = v.colors[first];
    if (f >= 1e-6f) {
        color = f > 0.999999f ? v.colors[first + 1]
                              : MixColor(v.colorSegments[first], static_cast<int32_t>(f * 255.0f));
    }
    p.color = color;
    const float raw = v.sizes[first] + (v.sizes[first + 1] - v.sizes[first]) * f;
    p.size = Fraction(p.sizeFactor) * v.sizeScale * raw;

    if (v.rotationRate != 0) {
        const float turn = std::fabs(static_cast<float>(p.rotationSpeed)) * v.rotationUnits + 0.5f;
        // At least one unit, and never more than a turn (a huge step would not fit the integer).
        const uint32_t step = turn < 1.0f ? 1u : (turn < kTurn ? static_cast<uint32_t>(turn) : kTurnUnits);
        const uint32_t x = p.rotationSpeed > 0 ? p.angle + step : p.angle + kTurnUnits - step;
        p.angle = static_cast<uint16_t>(x + x / kTurnUnits);
    }
    if (v.customForce) p.velocity += v.force * (Fraction(p.customForceFactor) * v.dt);
}

}  // namespace

void GFXParticleSystemInstance::EmitParticle() {
    const GFXParticleSystem& system = *m_particleSystem;
    const StepInputs& inputs = m_stepInputs;
    Particle& p = m_workParticles[m_workCount];
    const Vector3& origin = inputs.position;
    const float p0 = system.GetShapeParameter(0);
    const float p1 = system.GetShapeParameter(1);

    Vector3 position = origin;
    Vector3 direction;
    switch (system.GetEmitterShape()) {
        case 1: {  // cone
            const float alpha = RandomFloat() * p0;
            const float theta = RandomAngle();
            const float sinAlpha = FastSin(alpha);
            direction = Vector3(FastSin(theta) * sinAlpha, FastCos(theta) * sinAlpha, -FastCos(alpha));
            break;
        }
        case 2:    // disc
        case 3: {  // ring
            const float radius = system.GetEmitterShape() == 2 ? RandomFloat() * p1 : p1;
            const float theta = RandomAngle();
            const float c = FastCos(theta);
            const float s = FastSin(theta);
            position = origin + Vector3(radius * c, radius * s, 0.0f);
            const float sinP0 = FastSin(p0);
            direction = Vector3(c * sinP0, s * sinP0, -FastCos(p0));
            break;
        }
        case 4: {  // sphere
            const float theta = RandomAngle();
            const float phi = RandomAngle();
            const float cosPhi = FastCos(phi);
            position = origin + Vector3(FastCos(theta) * cosPhi, FastSin(theta) * cosPhi, FastSin(phi)) * p1;
            direction = position * p0;
            break;
        }
        case 5: {  // line
            const float length = 2.0f * p1;
            const float offset = length < kSpreadEpsilon ? -p1 : -p1 + length * RandomFloat();
            position = origin + Vector3(offset, 0.0f, 0.0f);
            direction = Vector3(0.0f, FastSin(p0), -FastCos(p0));
            break;
        }
        default: {  // point, and shapes this build does not know
            const float x = 2.0f * RandomFloat() - 1.0f;
            const float y = 2.0f * RandomFloat() - 1.0f;
            const float z = 2.0f * RandomFloat() - 1.0f;
            direction = Vector3(x, y, z);
            break;
        }
    }

    p.age = 0.0f;
    p.lifeTime = static_cast<uint8_t>(Spread(Fraction(system.GetLifeTimeVariance())) * system.GetLifeTime());
    p.gravity = static_cast<int8_t>(Spread(Fraction(system.GetGravityVariance())) * system.GetGravity());
    const float speed = m_initialSpeedFactor * system.GetInitialSpeedFactor() * Fraction(system.GetInitialSpeed()) *
                        Spread(Fraction(system.GetInitialSpeedVariance()));
    const float squared = direction.GetSquaredLength();
    p.velocity = squared > 1e-10f ? direction * (speed / std::sqrt(squared)) : Vector3();
    p.sizeFactor = static_cast<uint8_t>(Spread(Fraction(system.GetSizeVariance())) * 255.0f);
    p.size = Fraction(p.sizeFactor) * system.GetSizeKey(0);
    p.color = system.GetColorKey(0);
    p.angle = system.HasSystemFlag(GFXParticleSystem::kFlagRandomInitialAngle)
                  ? static_cast<uint16_t>(RandomFloat() * kTurn)
                  : 0;
    p.rotationSpeed = 0;
    if (Fraction(system.GetRotationSpeed()) > kSpreadEpsilon) {
        const float spread = Fraction(system.GetRotationSpeedVariance());
        const float v = spread < kSpreadEpsilon ? 0.0f : RandomFloat() * spread;
        const float s = 2.0f * RandomFloat() - 1.0f;
        const float sign = s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f);
        p.rotationSpeed = static_cast<int8_t>((1.0f - v) * 127.0f * sign);
    }
    p.customForceFactor = (m_optionFlags & kOptionCustomForce) != 0
                              ? static_cast<uint8_t>(Spread(Fraction(system.GetCustomForceVariance())) * 255.0f)
                              : 0;

    const Quaternion& q = inputs.orientation;
    if (!(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && (q.w == 1.0f || q.w == -1.0f))) {
        position = origin + q.RotateVector(position - origin);
        p.velocity = q.RotateVector(p.velocity);
    }
    if (inputs.hasTransform && !system.HasSystemFlag(GFXParticleSystem::kFlagLocalSpace)) {
        position = inputs.origin + Apply(inputs.linear, position);
        p.velocity = Apply(inputs.rotation, p.velocity);
    }
    p.position = position;
    ++m_workCount;
}

void GFXParticleSystemInstance::Emit(float dt) {
    const GFXParticleSystem& system = *m_particleSystem;
    const uint16_t capacity = m_capacity;
    if ((GetStateFlags() & kStateBurstEmitted) == 0) {
        float share = Fraction(system.GetInitialBurst()) * m_initialCountFactor;
        if (!(share > 0.0f)) share = 0.0f;
        if (share > 1.0f) share = 1.0f;
        uint32_t count = static_cast<uint16_t>(static_cast<float>(capacity) * share);
        if (count > static_cast<uint32_t>(capacity - m_workCount)) count = capacity - m_workCount;
        for (uint32_t i = 0; i < count; ++i) EmitParticle();
        SetStateBits(kStateBurstEmitted);
    }
    const float rate = Fraction(system.GetEmissionRate()) * m_generationRateFactor;
    if (m_workCount < capacity && rate > 1e-6f) {
        const float interval = 1.0f / (static_cast<float>(capacity) * rate);
        if (m_emissionAccumulator > interval) {
            // The time of a step is credited after its emissions, so emission trails by one step.
            do {
                EmitParticle();
                m_emissionAccumulator -= interval;
            } while (m_emissionAccumulator > interval && m_workCount < capacity);
        }
    }
    m_emissionAccumulator += dt;
}

void GFXParticleSystemInstance::Simulate(float dt, bool synchronous, Scene* scene) {
    const GFXParticleSystem& system = *m_particleSystem;
    const StepInputs& inputs = m_stepInputs;

    // 1. Emission (a paused emitter still emits in the synchronous pre-warm steps).
    const bool paused = (GetStateFlags() & kStatePaused) != 0;
    if (!(paused && !synchronous)) {
        const float elapsed = inputs.elapsedTime;
        if (elapsed > m_startDelay &&
            (!system.HasSystemFlag(GFXParticleSystem::kFlagLimitedEmission) ||
             elapsed < m_startDelay + system.GetEmissionDuration())) {
            Emit(dt);
        }
    } else {
        m_emissionAccumulator = 0.0f;
    }

    // 2. The values of the step.
    const GFXParticleSceneQueries* queries = scene != nullptr ? GetSceneQueries() : nullptr;
    const bool terrainCollision = system.HasSystemFlag(GFXParticleSystem::kFlagTerrainCollision) &&
                                  queries != nullptr && queries->hasTerrain != nullptr &&
                                  queries->getTerrainHeightAndNormal != nullptr && queries->hasTerrain(scene);
    Mutex* colliders = nullptr;
    if (system.HasSystemFlag(GFXParticleSystem::kFlagColliderCollision) && queries != nullptr &&
        queries->getColliderMutex != nullptr && queries->rayCastStaticColliders != nullptr) {
        colliders = queries->getColliderMutex(scene);
    }
    if (terrainCollision || colliders != nullptr || !m_activeFields.IsEmpty()) {
        SimulateFull(dt, scene, terrainCollision, colliders);
    } else {
        SimulatePlain(dt);
    }
    // The last write of the step: it releases the work array to the thread that sees the bit.
    SetStateBits(kStateStepFinished);
}

namespace {

StepValues MakeStepValues(const GFXParticleSystem& system, float dt, float sizeFactor, float lifeTimeFactor,
                          bool tint, uint32_t ambient) {
    StepValues v;
    v.dt = dt;
    float drag = static_cast<float>(system.GetDrag()) * (1.0f / 127.0f) * dt * 16.0f;
    v.drag = drag < -1.0f ? -1.0f : (drag > 1.0f ? 1.0f : drag);
    v.ageing = dt * 8.0f / lifeTimeFactor;
    v.rotationRate = GFXParticleSystem::IsRotationEnabled()
                         ? static_cast<uint16_t>(Fraction(system.GetRotationSpeed()) * kTurn)
                         : 0;
    v.rotationUnits = static_cast<float>(v.rotationRate) / 127.0f * dt;
    v.sizeScale = sizeFactor * system.GetSizeScale();
    v.keyTime1 = Fraction(system.GetKeyTime1());
    v.keyTime2 = Fraction(system.GetKeyTime2());
    for (uint32_t k = 0; k < 4; ++k) {
        v.colors[k] = tint ? Tint(system.GetColorKey(k), ambient) : system.GetColorKey(k);
        v.sizes[k] = system.GetSizeKey(k);
    }
    for (uint32_t k = 0; k < 3; ++k) v.colorSegments[k] = MakeColorSegment(v.colors[k], v.colors[k + 1]);
    return v;
}

}  // namespace

void GFXParticleSystemInstance::SimulatePlain(float dt) {
    StepValues v = MakeStepValues(*m_particleSystem, dt, m_sizeFactor, m_lifeTimeFactor,
                                  m_particleSystem->HasSystemFlag(GFXParticleSystem::kFlagAmbientTint),
                                  m_stepInputs.ambientColor);
    v.killBox = (m_optionFlags & kOptionKillBox) != 0;
    v.killMin = m_killBox[0];
    v.killMax = m_killBox[1];
    v.customForce = (m_optionFlags & kOptionCustomForce) != 0;
    v.force = m_customForce;
    // The array and its count in locals: the particles' stores could otherwise alias the count.
    Particle* const particles = m_workParticles;
    uint32_t count = m_workCount;
    uint32_t i = 0;
    while (i < count) {
        Particle& p = particles[i];
        if (StepParticle(p, v) == Fate::kDies) {
            p = particles[--count];  // the last one takes the slot and is stepped next
            continue;
        }
        MoveParticle(p, v);
        ++i;
    }
    m_workCount = static_cast<uint16_t>(count);
}

void GFXParticleSystemInstance::SimulateFull(float dt, Scene* scene, bool terrainCollision, Mutex* colliders) {
    const GFXParticleSystem& system = *m_particleSystem;
    const StepInputs& inputs = m_stepInputs;
    const GFXParticleSceneQueries* queries = GetSceneQueries();
    StepValues v = MakeStepValues(system, dt, m_sizeFactor, m_lifeTimeFactor,
                                  system.HasSystemFlag(GFXParticleSystem::kFlagAmbientTint), inputs.ambientColor);
    v.killBox = (m_optionFlags & kOptionKillBox) != 0;
    v.killMin = m_killBox[0];
    v.killMax = m_killBox[1];
    v.customForce = (m_optionFlags & kOptionCustomForce) != 0;
    v.force = m_customForce;
    const bool local = system.HasSystemFlag(GFXParticleSystem::kFlagLocalSpace) && inputs.hasTransform;
    const bool dies = system.HasSystemFlag(GFXParticleSystem::kFlagDieOnCollision);

    // One snapshot of each field's published values for the whole step.
    m_fieldSnapshots.RemoveAll(false);
    for (GFXParticleField* field : m_activeFields) {
        FieldSnapshot snapshot;
        snapshot.kind = field->GetKind();
        switch (snapshot.kind) {
            case GFXParticleField::kKindAttractor:
                snapshot.attractor = static_cast<GFXParticleAttractorField*>(field)->Snapshot();
                break;
            case GFXParticleField::kKindVortex:
                snapshot.vortex = static_cast<GFXParticleVortexField*>(field)->Snapshot();
                break;
            default:
                snapshot.turbulence = static_cast<GFXParticleTurbulenceField*>(field)->Snapshot();
                break;
        }
        if (m_fieldSnapshots.Add(snapshot) == m_fieldSnapshots.kInvalidIndex) break;
    }

    // Local particles convert to the world and back: the inverse of the object's linear map.
    Vector3 inverse[3];
    bool invertible = false;
    if (local) {
        const Vector3* m = inputs.linear;
        const Vector3 r0 = Cross(m[1], m[2]);
        const float determinant = Dot(m[0], r0);
        if (std::fabs(determinant) > 1e-12f && std::isfinite(determinant)) {
            const Vector3 r1 = Cross(m[2], m[0]);
            const Vector3 r2 = Cross(m[0], m[1]);
            const float k = 1.0f / determinant;
            // r0, r1 and r2 are the rows of the inverse times the determinant; these are its columns.
            inverse[0] = Vector3(r0.x, r1.x, r2.x) * k;
            inverse[1] = Vector3(r0.y, r1.y, r2.y) * k;
            inverse[2] = Vector3(r0.z, r1.z, r2.z) * k;
            invertible = true;
        }
    }

    if (colliders != nullptr) colliders->Lock();
    uint32_t i = 0;
    while (i < m_workCount) {
        Particle& p = m_workParticles[i];
        bool removed = StepParticle(p, v) == Fate::kDies;
        if (!removed && colliders != nullptr) {
            Vector3 move = p.velocity * dt;
            Vector3 start = p.position;
            if (local) {
                start = inputs.origin + Apply(inputs.linear, start);
                move = Apply(inputs.rotation, move);
            }
            const float length = move.GetLength();
            // A zero or non-finite move is never cast (the physics library stops on invalid input).
            Vector3 normal;
            if (length > 1e-6f && std::isfinite(length) && IsFiniteVector(start) &&
                queries->rayCastStaticColliders(scene, start, move * (1.0f / length), length, normal)) {
                if (dies) {
                    removed = true;
                } else {
                    if (local) normal = ApplyTransposed(inputs.rotation, normal);
                    p.velocity -= normal * Dot(normal, p.velocity);
                }
            }
        }
        if (removed) {
            p = m_workParticles[--m_workCount];
            continue;
        }
        MoveParticle(p, v);
        for (const FieldSnapshot& field : m_fieldSnapshots) {
            switch (field.kind) {
                case GFXParticleField::kKindAttractor:
                    GFXParticleAttractorField::Apply(field.attractor, local, dt, p.position, p.velocity);
                    break;
                case GFXParticleField::kKindVortex:
                    GFXParticleVortexField::Apply(field.vortex, local, dt, p.position, p.velocity);
                    break;
                default:
                    GFXParticleTurbulenceField::Apply(field.turbulence, local, dt, p.position, p.velocity);
                    break;
            }
        }
        if (terrainCollision) {
            // Compared and clamped in world space; local particles convert back.
            const Vector3 world = local ? inputs.origin + Apply(inputs.linear, p.position) : p.position;
            float height = 0.0f;
            Vector3 normal;
            if ((!local || invertible) && queries->getTerrainHeightAndNormal(scene, world.x, world.z, height, normal) &&
                world.y < height) {
                if (dies) {
                    p = m_workParticles[--m_workCount];
                    continue;
                }
                if (local) {
                    p.position = Apply(inverse, Vector3(world.x, height, world.z) - inputs.origin);
                    normal = ApplyTransposed(inputs.rotation, normal);
                } else {
                    p.position.y = height;
                }
                p.velocity -= normal * Dot(normal, p.velocity);
            }
        }
        ++i;
    }
    if (colliders != nullptr) colliders->Unlock();
}

}  // namespace EngineCore
}  // namespace Nalvora
