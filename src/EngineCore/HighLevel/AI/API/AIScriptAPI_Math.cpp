// The script package "math": scalar functions with angles in degrees, rounding, the engine's random generators,
// cubic curve values, 3-component vectors passed as separate numbers and segment tests against a plane, a sphere
// and an axis-aligned box. Every argument is a number (anything else reads 0) and every result a 32-bit float.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Divisors and spans nearer to 0 than this count as 0.
constexpr float kSmallDivisor = 0.000001f;
// Squared lengths at or below this count as a null vector.
constexpr float kNullSquaredLength = 1e-10f;
constexpr float kOneSixth = 0.16666667f;

float Arg(lua_State* state, int index) { return ReadScriptNumber(state, index); }
Vector3 VectorArg(lua_State* state, int index) {
    return Vector3(Arg(state, index), Arg(state, index + 1), Arg(state, index + 2));
}

int PushNumber(lua_State* state, float value) {
    lua_pushnumber(state, value);
    return 1;
}
int PushVector(lua_State* state, const Vector3& v) { return PushScriptNumbers(state, v.x, v.y, v.z); }

// 1 / |v| for a vector longer than the null threshold, else 0 (which turns the vector into the null vector).
float InverseLength(const Vector3& v) {
    const float s = Dot(v, v);
    return s > kNullSquaredLength ? 1.0f / sqrtf(s) : 0.0f;
}

// The number truncated toward zero as an unsigned 32-bit integer: a negative value wraps (-1 gives 2^32 - 1),
// NaN gives 0, and values beyond the 32-bit range saturate before the wrap instead of being undefined.
uint32_t TruncateToUnsigned(float value) {
    return static_cast<uint32_t>(SaturatingTruncate(value, -4294967296LL, 4294967295LL));
}

// --- Scalars ---

int ClampNumber(lua_State* s) { return PushNumber(s, fminf(fmaxf(Arg(s, 1), Arg(s, 2)), Arg(s, 3))); }
int Interpolate(lua_State* s) {
    const float source = Arg(s, 1);
    return PushNumber(s, source + ClampScriptUnit(Arg(s, 3)) * (Arg(s, 2) - source));
}
int Sin(lua_State* s) { return PushNumber(s, sinf(Arg(s, 1) * kDegreesToRadians)); }
int Cos(lua_State* s) { return PushNumber(s, cosf(Arg(s, 1) * kDegreesToRadians)); }
int Tan(lua_State* s) { return PushNumber(s, tanf(Arg(s, 1) * kDegreesToRadians)); }
int Asin(lua_State* s) { return PushNumber(s, asinf(Arg(s, 1)) * kRadiansToDegrees); }
int Acos(lua_State* s) { return PushNumber(s, acosf(Arg(s, 1)) * kRadiansToDegrees); }
int Atan(lua_State* s) { return PushNumber(s, atanf(Arg(s, 1)) * kRadiansToDegrees); }
int Atan2(lua_State* s) { return PushNumber(s, atan2f(Arg(s, 1), Arg(s, 2)) * kRadiansToDegrees); }
int Min(lua_State* s) { return PushNumber(s, fminf(Arg(s, 1), Arg(s, 2))); }
int Max(lua_State* s) { return PushNumber(s, fmaxf(Arg(s, 1), Arg(s, 2))); }
int Sqrt(lua_State* s) { return PushNumber(s, sqrtf(Arg(s, 1))); }
int Pow(lua_State* s) { return PushNumber(s, powf(Arg(s, 1), Arg(s, 2))); }
int Floor(lua_State* s) { return PushNumber(s, floorf(Arg(s, 1))); }
int Ceil(lua_State* s) { return PushNumber(s, ceilf(Arg(s, 1))); }
int Abs(lua_State* s) { return PushNumber(s, fabsf(Arg(s, 1))); }
int Mod(lua_State* s) {
    const float divisor = Arg(s, 2);
    return PushNumber(s, fabsf(divisor) < kSmallDivisor ? 0.0f : fmodf(Arg(s, 1), divisor));
}
// A negative value is taken as 0, so it gives minus infinity rather than NaN.
int Logarithm(lua_State* s) {
    const float value = Arg(s, 1);
    return PushNumber(s, logf(value < 0.0f ? 0.0f : value));
}
int Logarithm10(lua_State* s) {
    const float value = Arg(s, 1);
    return PushNumber(s, log10f(value < 0.0f ? 0.0f : value));
}

// --- Rounding ---

// Toward zero to n decimals, n the second number truncated and taken unsigned: a negative count wraps to a huge
// one, whose power of ten is infinite, and the result is NaN.
int Trunc(lua_State* s) {
    const float value = Arg(s, 1);
    const uint32_t decimals = TruncateToUnsigned(Arg(s, 2));
    if (decimals == 0) return PushNumber(s, value >= 0.0f ? floorf(value) : ceilf(value));
    const float scale = powf(10.0f, static_cast<float>(decimals));
    return PushNumber(s, (value >= 0.0f ? floorf(value * scale) : ceilf(value * scale)) / scale);
}
// Halves round down: 2.5 gives 2, -2.5 gives -3.
int RoundToNearestInteger(lua_State* s) { return PushNumber(s, RoundToNearest(Arg(s, 1))); }
// Of the value truncated and taken unsigned, so negative values give 2^31 like every value above it.
int RoundToNearestPowerOfTwoNumber(lua_State* s) {
    return PushNumber(s, static_cast<float>(RoundToNearestPowerOfTwo(TruncateToUnsigned(Arg(s, 1)))));
}

// --- Random numbers ---

// The seed of the generator shared by the whole engine (particles, navigation and table shuffles draw from it
// too): the value truncated toward zero; values outside the signed 32-bit range, and NaN, give -2147483648.
int ResetRandomSeed(lua_State* s) {
    const float value = Arg(s, 1);
    const bool isInRange = value >= -2147483648.0f && value < 2147483648.0f;
    SetRandomSeed(isInRange ? static_cast<int32_t>(value) : INT32_MIN);
    return 0;
}
// Between nMin and nMax, either of which may be the larger; nMax itself can come out. A span nearer to 0 than
// the small-divisor threshold gives nMin without drawing.
int Random(lua_State* s) {
    const float minimum = Arg(s, 1);
    const float span = Arg(s, 2) - minimum;
    if (fabsf(span) < kSmallDivisor) return PushNumber(s, minimum);
    return PushNumber(s, minimum + RandomFloat() * span);
}
int GaussianRandomNumber(lua_State* s) { return PushNumber(s, GaussianRandom(Arg(s, 1), Arg(s, 2))); }

// --- Cubic curves: four values and a factor clamped to 0..1 ---

struct CurveArguments {
    float p0, p1, p2, p3, t;
};
CurveArguments ReadCurve(lua_State* s) {
    return {Arg(s, 1), Arg(s, 2), Arg(s, 3), Arg(s, 4), ClampScriptUnit(Arg(s, 5))};
}
int EvaluateBSpline(lua_State* s) {
    const CurveArguments c = ReadCurve(s);
    const float cubic = (3.0f * c.p1 - c.p0 - 3.0f * c.p2 + c.p3) * kOneSixth;
    const float quadratic = (3.0f * c.p0 - 6.0f * c.p1 + 3.0f * c.p2) * kOneSixth;
    const float linear = (3.0f * c.p2 - 3.0f * c.p0) * kOneSixth;
    return PushNumber(s, (c.p0 + 4.0f * c.p1 + c.p2) * kOneSixth + c.t * (linear + c.t * (quadratic + c.t * cubic)));
}
int EvaluateBezier(lua_State* s) {
    const CurveArguments c = ReadCurve(s);
    const float t2 = c.t * c.t;
    return PushNumber(s, c.p0 + c.t * (3.0f * c.p1 - 3.0f * c.p0) + t2 * (3.0f * c.p0 - 6.0f * c.p1 + 3.0f * c.p2) +
                             t2 * c.t * (c.p3 + 3.0f * c.p1 - c.p0 - 3.0f * c.p2));
}
// Passes through p1 at t = 0 and p2 at t = 1.
int EvaluateCatmullRom(lua_State* s) {
    const CurveArguments c = ReadCurve(s);
    const float cubic = c.p3 + 3.0f * c.p1 - c.p0 - 3.0f * c.p2;
    const float quadratic = 2.0f * c.p0 - 5.0f * c.p1 + 4.0f * c.p2 - c.p3;
    return PushNumber(s, 0.5f * (2.0f * c.p1 + c.t * (c.p2 - c.p0 + c.t * (quadratic + c.t * cubic))));
}

// --- Segment tests ---

// The segment from the start (arguments 1-3) along the direction (4-6, not normalised) times the length (7).
Ray SegmentArgument(lua_State* s) {
    const Vector3 start = VectorArg(s, 1);
    return Ray(start, start + VectorArg(s, 4) * Arg(s, 7));
}
// The first point where the segment meets the shape, squaredDistance from its start; three nils on a miss.
int PushSegmentHit(lua_State* s, const Ray& segment, bool isHit, float squaredDistance) {
    if (!isHit) {
        lua_pushnil(s);
        lua_pushnil(s);
        lua_pushnil(s);
        return 3;
    }
    const Vector3 direction = segment.GetDirection();
    return PushVector(s, segment.start + direction * (InverseLength(direction) * sqrtf(squaredDistance)));
}
// The plane (arguments 8-11: normal and distance term) is normalised first; a null normal is never met.
int ComputeRayPlaneIntersection(lua_State* s) {
    const Ray segment = SegmentArgument(s);
    const Plane plane(VectorArg(s, 8), Arg(s, 11));
    float squaredDistance = 0.0f;
    const bool isHit = segment.IntersectPlane(plane, &squaredDistance, false);
    return PushSegmentHit(s, segment, isHit, squaredDistance);
}
// A start inside the sphere (centre 8-10, radius 11) is its own hit.
int ComputeRaySphereIntersection(lua_State* s) {
    const Ray segment = SegmentArgument(s);
    const Sphere sphere(VectorArg(s, 8), Arg(s, 11));
    float squaredDistance = 0.0f;
    const bool isHit = segment.IntersectSphere(sphere, &squaredDistance);
    return PushSegmentHit(s, segment, isHit, squaredDistance);
}
// The box's two corners (8-10, 11-13) may come in either order on each axis.
int ComputeRayAABoxIntersection(lua_State* s) {
    const Ray segment = SegmentArgument(s);
    const Box box(VectorArg(s, 8), VectorArg(s, 11));
    float squaredDistance = 0.0f;
    const bool isHit = segment.IntersectBox(box, &squaredDistance);
    return PushSegmentHit(s, segment, isHit, squaredDistance);
}

// --- Vectors ---

int VectorAdd(lua_State* s) { return PushVector(s, VectorArg(s, 1) + VectorArg(s, 4)); }
int VectorSubtract(lua_State* s) { return PushVector(s, VectorArg(s, 1) - VectorArg(s, 4)); }
int VectorDotProduct(lua_State* s) { return PushNumber(s, Dot(VectorArg(s, 1), VectorArg(s, 4))); }
int VectorCrossProduct(lua_State* s) {
    const Vector3 a = VectorArg(s, 1);
    const Vector3 b = VectorArg(s, 4);
    return PushVector(s, Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}
// A null vector stays null.
int VectorNormalize(lua_State* s) {
    const Vector3 v = VectorArg(s, 1);
    return PushVector(s, v * InverseLength(v));
}
int VectorLength(lua_State* s) {
    const Vector3 v = VectorArg(s, 1);
    return PushNumber(s, sqrtf(Dot(v, v)));
}
int VectorScale(lua_State* s) { return PushVector(s, VectorArg(s, 1) * Arg(s, 4)); }
// The factor is not clamped: 2 gives 2 V2 - V1.
int VectorInterpolate(lua_State* s) {
    const Vector3 a = VectorArg(s, 1);
    return PushVector(s, a + (VectorArg(s, 4) - a) * Arg(s, 7));
}
// About the second vector as it is (not normalised first).
int VectorReflect(lua_State* s) {
    const Vector3 v = VectorArg(s, 1);
    const Vector3 n = VectorArg(s, 4);
    return PushVector(s, v - n * (2.0f * Dot(v, n)));
}
int VectorSetLength(lua_State* s) {
    const Vector3 v = VectorArg(s, 1);
    return PushVector(s, v * (InverseLength(v) * Arg(s, 4)));
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

constexpr const char* kTwoVectors = "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z";
constexpr const char* kCurve = "nValue1, nValue2, nValue3, nValue4, nFactor";
constexpr const char* kPoint = "x, y, z";

const ScriptAPIFunction kFunctions[] = {
    {"clamp", Guarded<ClampNumber>, "nResult", "nNumber, nMin, nMax", "", 0},
    {"interpolate", Guarded<Interpolate>, "nResult", "nSrc, nDst, nFactor", "", 0},
    {"sin", Guarded<Sin>, "nResult", "nAngle", "", 0},
    {"cos", Guarded<Cos>, "nResult", "nAngle", "", 0},
    {"tan", Guarded<Tan>, "nResult", "nAngle", "", 0},
    {"asin", Guarded<Asin>, "nResult", "nValue", "", 0},
    {"acos", Guarded<Acos>, "nResult", "nValue", "", 0},
    {"atan", Guarded<Atan>, "nResult", "nValue", "", 0},
    {"atan2", Guarded<Atan2>, "nResult", "nValue1, nValue2", "", 0},
    {"min", Guarded<Min>, "nResult", "nValue1, nValue2", "", 0},
    {"max", Guarded<Max>, "nResult", "nValue1, nValue2", "", 0},
    {"sqrt", Guarded<Sqrt>, "nResult", "nValue", "", 0},
    {"resetRandomSeed", Guarded<ResetRandomSeed>, "", "nValue", "", 0},
    {"random", Guarded<Random>, "nValue", "nMin, nMax", "", 0},
    {"gaussianRandom", Guarded<GaussianRandomNumber>, "nValue", "nCenter, nRadius", "", 0},
    {"pow", Guarded<Pow>, "nResult", "nValue, nPower", "", 0},
    {"floor", Guarded<Floor>, "nResult", "nValue", "", 0},
    {"trunc", Guarded<Trunc>, "nResult", "nValue, nDecimals", "", 0},
    {"roundToNearestInteger", Guarded<RoundToNearestInteger>, "nResult", "nValue", "", 0},
    {"roundToNearestPowerOfTwo", Guarded<RoundToNearestPowerOfTwoNumber>, "nResult", "nValue", "", 0},
    {"ceil", Guarded<Ceil>, "nResult", "nValue", "", 0},
    {"abs", Guarded<Abs>, "nResult", "nValue", "", 0},
    {"mod", Guarded<Mod>, "nResult", "nValue1, nValue2", "", 0},
    {"log", Guarded<Logarithm>, "nResult", "nValue", "", 0},
    {"log10", Guarded<Logarithm10>, "nResult", "nValue", "", 0},
    {"evaluateBSpline", Guarded<EvaluateBSpline>, "nResult", kCurve, "", 0},
    {"evaluateBezier", Guarded<EvaluateBezier>, "nResult", kCurve, "", 0},
    {"evaluateCatmullRom", Guarded<EvaluateCatmullRom>, "nResult", kCurve, "", 0},
    {"computeRayPlaneIntersection", Guarded<ComputeRayPlaneIntersection>, kPoint,
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nPlaneA, nPlaneB, nPlaneC, nPlaneD", "",
     0},
    {"computeRaySphereIntersection", Guarded<ComputeRaySphereIntersection>, kPoint,
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSphereX, nSphereY, nSphereZ, nSphereR",
     "", 0},
    {"computeRayAABoxIntersection", Guarded<ComputeRayAABoxIntersection>, kPoint,
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, "
     "nBoxMaxY, nBoxMaxZ",
     "", 0},
    {"vectorAdd", Guarded<VectorAdd>, kPoint, kTwoVectors, "", 0},
    {"vectorSubtract", Guarded<VectorSubtract>, kPoint, kTwoVectors, "", 0},
    {"vectorDotProduct", Guarded<VectorDotProduct>, "nResult", kTwoVectors, "", 0},
    {"vectorCrossProduct", Guarded<VectorCrossProduct>, kPoint, kTwoVectors, "", 0},
    {"vectorNormalize", Guarded<VectorNormalize>, kPoint, "nV1x, nV1y, nV1z", "", 0},
    {"vectorLength", Guarded<VectorLength>, "nResult", "nV1x, nV1y, nV1z", "", 0},
    {"vectorScale", Guarded<VectorScale>, kPoint, "nV1x, nV1y, nV1z, nScale", "", 0},
    {"vectorInterpolate", Guarded<VectorInterpolate>, kPoint, "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor", "", 0},
    {"vectorReflect", Guarded<VectorReflect>, kPoint, kTwoVectors, "", 0},
    {"vectorSetLength", Guarded<VectorSetLength>, kPoint, "nV1x, nV1y, nV1z, nLength", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    // The largest finite float, not the IEEE infinity.
    {"kInfinity", Q3VX::AIVariable::Number(FLT_MAX), 0},
    {"kEpsilon", Q3VX::AIVariable::Number(0.000001f), 0},
    {"kPi", Q3VX::AIVariable::Number(3.1415927f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Math::AIScriptAPI_Math() : StaticScriptAPIPackage("math", kFunctions, kConstants) {}

AIScriptAPI_Math& AIScriptAPI_Math::GetInstance() {
    static AIScriptAPI_Math instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
