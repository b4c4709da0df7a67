// The script package "math": scalar functions with angles in degrees, rounding, the engine's random generators,
// cubic curve values, 3-component vectors passed as separate numbers and segment tests against a plane, a sphere
// and an axis-aligned box. Every argument is a number (anything else reads 0) and every result a 32-bit float.
// Each function is one body for the script function and the native of its slot.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"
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

// The vector of the three numbers from the position on.
template <class Call>
Vector3 VectorArg(const Call& call, int index) {
    return Vector3(call.Number(index), call.Number(index + 1), call.Number(index + 2));
}

// 1 / |v| for a vector longer than the null threshold, else 0 (which turns the vector into the null vector).
float InverseLength(const Vector3& v) {
    const float s = Dot(v, v);
    return s > kNullSquaredLength ? 1.0f / sqrtf(s) : 0.0f;
}

// --- Scalars ---

template <class Call>
int ClampNumber(Call& c) {
    return c.ReturnNumber(fminf(fmaxf(c.Number(1), c.Number(2)), c.Number(3)));
}
template <class Call>
int Interpolate(Call& c) {
    const float source = c.Number(1);
    return c.ReturnNumber(source + ClampScriptUnit(c.Number(3)) * (c.Number(2) - source));
}
template <class Call>
int Sin(Call& c) { return c.ReturnNumber(sinf(c.Number(1) * kDegreesToRadians)); }
template <class Call>
int Cos(Call& c) { return c.ReturnNumber(cosf(c.Number(1) * kDegreesToRadians)); }
template <class Call>
int Tan(Call& c) { return c.ReturnNumber(tanf(c.Number(1) * kDegreesToRadians)); }
template <class Call>
int Asin(Call& c) { return c.ReturnNumber(asinf(c.Number(1)) * kRadiansToDegrees); }
template <class Call>
int Acos(Call& c) { return c.ReturnNumber(acosf(c.Number(1)) * kRadiansToDegrees); }
template <class Call>
int Atan(Call& c) { return c.ReturnNumber(atanf(c.Number(1)) * kRadiansToDegrees); }
template <class Call>
int Atan2(Call& c) { return c.ReturnNumber(atan2f(c.Number(1), c.Number(2)) * kRadiansToDegrees); }
template <class Call>
int Min(Call& c) { return c.ReturnNumber(fminf(c.Number(1), c.Number(2))); }
template <class Call>
int Max(Call& c) { return c.ReturnNumber(fmaxf(c.Number(1), c.Number(2))); }
template <class Call>
int Sqrt(Call& c) { return c.ReturnNumber(sqrtf(c.Number(1))); }
template <class Call>
int Pow(Call& c) { return c.ReturnNumber(powf(c.Number(1), c.Number(2))); }
template <class Call>
int Floor(Call& c) { return c.ReturnNumber(floorf(c.Number(1))); }
template <class Call>
int Ceil(Call& c) { return c.ReturnNumber(ceilf(c.Number(1))); }
template <class Call>
int Abs(Call& c) { return c.ReturnNumber(fabsf(c.Number(1))); }
template <class Call>
int Mod(Call& c) {
    const float divisor = c.Number(2);
    return c.ReturnNumber(fabsf(divisor) < kSmallDivisor ? 0.0f : fmodf(c.Number(1), divisor));
}
// A negative value is taken as 0, so it gives minus infinity rather than NaN.
template <class Call>
int Logarithm(Call& c) {
    const float value = c.Number(1);
    return c.ReturnNumber(logf(value < 0.0f ? 0.0f : value));
}
template <class Call>
int Logarithm10(Call& c) {
    const float value = c.Number(1);
    return c.ReturnNumber(log10f(value < 0.0f ? 0.0f : value));
}

// --- Rounding ---

// Toward zero to n decimals, n the second number truncated toward zero; a negative count counts as 0 (taken
// unsigned it would make the power of ten infinite and the result NaN).
float TruncateToDecimals(float value, float decimalCount) {
    const int32_t decimals = TruncateToInteger(decimalCount);
    if (decimals <= 0) return value >= 0.0f ? floorf(value) : ceilf(value);
    const float scale = powf(10.0f, static_cast<float>(decimals));
    return (value >= 0.0f ? floorf(value * scale) : ceilf(value * scale)) / scale;
}
template <class Call>
int Trunc(Call& c) { return c.ReturnNumber(TruncateToDecimals(c.Number(1), c.Number(2))); }
// Halves round down: 2.5 gives 2, -2.5 gives -3.
template <class Call>
int RoundToNearestInteger(Call& c) { return c.ReturnNumber(RoundToNearest(c.Number(1))); }
// Of the value truncated toward zero: a negative value (and NaN) gives what 0 gives, 2; values from 2^31 on
// give 2^31.
float RoundNumberToNearestPowerOfTwo(float value) {
    const uint32_t truncated = static_cast<uint32_t>(SaturatingTruncate(value, 0, 4294967295LL));
    return static_cast<float>(RoundToNearestPowerOfTwo(truncated));
}
template <class Call>
int RoundToNearestPowerOfTwoNumber(Call& c) { return c.ReturnNumber(RoundNumberToNearestPowerOfTwo(c.Number(1))); }

// --- Random numbers ---

// The seed of the generator shared by the whole engine (particles, navigation and table shuffles draw from it
// too): the value truncated toward zero; values outside the signed 32-bit range, and NaN, give -2147483648.
template <class Call>
int ResetRandomSeed(Call& c) {
    SetRandomSeed(TruncateToInt32(c.Number(1)));
    return c.ReturnNothing();
}
// Between nMin and nMax, either of which may be the larger; nMax itself can come out. A span nearer to 0 than
// the small-divisor threshold gives nMin without drawing.
template <class Call>
int Random(Call& c) {
    const float minimum = c.Number(1);
    const float span = c.Number(2) - minimum;
    if (fabsf(span) < kSmallDivisor) return c.ReturnNumber(minimum);
    return c.ReturnNumber(minimum + RandomFloat() * span);
}
template <class Call>
int GaussianRandomNumber(Call& c) { return c.ReturnNumber(GaussianRandom(c.Number(1), c.Number(2))); }

// --- Cubic curves: four values and a factor clamped to 0..1 ---

struct CurveArguments {
    float p0, p1, p2, p3, t;
};
template <class Call>
CurveArguments ReadCurve(const Call& c) {
    return {c.Number(1), c.Number(2), c.Number(3), c.Number(4), ClampScriptUnit(c.Number(5))};
}
template <class Call>
int EvaluateBSpline(Call& call) {
    const CurveArguments c = ReadCurve(call);
    const float cubic = (3.0f * c.p1 - c.p0 - 3.0f * c.p2 + c.p3) * kOneSixth;
    const float quadratic = (3.0f * c.p0 - 6.0f * c.p1 + 3.0f * c.p2) * kOneSixth;
    const float linear = (3.0f * c.p2 - 3.0f * c.p0) * kOneSixth;
    return call.ReturnNumber((c.p0 + 4.0f * c.p1 + c.p2) * kOneSixth +
                             c.t * (linear + c.t * (quadratic + c.t * cubic)));
}
template <class Call>
int EvaluateBezier(Call& call) {
    const CurveArguments c = ReadCurve(call);
    const float t2 = c.t * c.t;
    return call.ReturnNumber(c.p0 + c.t * (3.0f * c.p1 - 3.0f * c.p0) +
                             t2 * (3.0f * c.p0 - 6.0f * c.p1 + 3.0f * c.p2) +
                             t2 * c.t * (c.p3 + 3.0f * c.p1 - c.p0 - 3.0f * c.p2));
}
// Passes through p1 at t = 0 and p2 at t = 1.
template <class Call>
int EvaluateCatmullRom(Call& call) {
    const CurveArguments c = ReadCurve(call);
    const float cubic = c.p3 + 3.0f * c.p1 - c.p0 - 3.0f * c.p2;
    const float quadratic = 2.0f * c.p0 - 5.0f * c.p1 + 4.0f * c.p2 - c.p3;
    return call.ReturnNumber(0.5f * (2.0f * c.p1 + c.t * (c.p2 - c.p0 + c.t * (quadratic + c.t * cubic))));
}

// --- Segment tests ---

// The segment from the start (arguments 1-3) along the direction (4-6, not normalised) times the length (7).
template <class Call>
Ray SegmentArgument(const Call& c) {
    const Vector3 start = VectorArg(c, 1);
    return Ray(start, start + VectorArg(c, 4) * c.Number(7));
}
// The first point where the segment meets the shape, squaredDistance from its start; three nils on a miss.
template <class Call>
int ReturnSegmentHit(Call& c, const Ray& segment, bool isHit, float squaredDistance) {
    if (!isHit) {
        c.ReturnNil();
        c.ReturnNil();
        c.ReturnNil();
        return 3;
    }
    const Vector3 direction = segment.GetDirection();
    return c.ReturnVector(segment.start + direction * (InverseLength(direction) * sqrtf(squaredDistance)));
}
// The plane (arguments 8-11: normal and distance term) is normalised first; a null normal is never met.
template <class Call>
int ComputeRayPlaneIntersection(Call& c) {
    const Ray segment = SegmentArgument(c);
    const Plane plane(VectorArg(c, 8), c.Number(11));
    float squaredDistance = 0.0f;
    const bool isHit = segment.IntersectPlane(plane, &squaredDistance, false);
    return ReturnSegmentHit(c, segment, isHit, squaredDistance);
}
// A start inside the sphere (centre 8-10, radius 11) is its own hit.
template <class Call>
int ComputeRaySphereIntersection(Call& c) {
    const Ray segment = SegmentArgument(c);
    const Sphere sphere(VectorArg(c, 8), c.Number(11));
    float squaredDistance = 0.0f;
    const bool isHit = segment.IntersectSphere(sphere, &squaredDistance);
    return ReturnSegmentHit(c, segment, isHit, squaredDistance);
}
// The box's two corners (8-10, 11-13) may come in either order on each axis.
template <class Call>
int ComputeRayAABoxIntersection(Call& c) {
    const Ray segment = SegmentArgument(c);
    const Box box(VectorArg(c, 8), VectorArg(c, 11));
    float squaredDistance = 0.0f;
    const bool isHit = segment.IntersectBox(box, &squaredDistance);
    return ReturnSegmentHit(c, segment, isHit, squaredDistance);
}

// --- Vectors ---

template <class Call>
int VectorAdd(Call& c) { return c.ReturnVector(VectorArg(c, 1) + VectorArg(c, 4)); }
template <class Call>
int VectorSubtract(Call& c) { return c.ReturnVector(VectorArg(c, 1) - VectorArg(c, 4)); }
template <class Call>
int VectorDotProduct(Call& c) { return c.ReturnNumber(Dot(VectorArg(c, 1), VectorArg(c, 4))); }
template <class Call>
int VectorCrossProduct(Call& c) {
    const Vector3 a = VectorArg(c, 1);
    const Vector3 b = VectorArg(c, 4);
    return c.ReturnVector(Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}
// A null vector stays null.
template <class Call>
int VectorNormalize(Call& c) {
    const Vector3 v = VectorArg(c, 1);
    return c.ReturnVector(v * InverseLength(v));
}
template <class Call>
int VectorLength(Call& c) {
    const Vector3 v = VectorArg(c, 1);
    return c.ReturnNumber(sqrtf(Dot(v, v)));
}
template <class Call>
int VectorScale(Call& c) { return c.ReturnVector(VectorArg(c, 1) * c.Number(4)); }
// The factor is not clamped: 2 gives 2 V2 - V1.
template <class Call>
int VectorInterpolate(Call& c) {
    const Vector3 a = VectorArg(c, 1);
    return c.ReturnVector(a + (VectorArg(c, 4) - a) * c.Number(7));
}
// About the second vector as it is (not normalised first).
template <class Call>
int VectorReflect(Call& c) {
    const Vector3 v = VectorArg(c, 1);
    const Vector3 n = VectorArg(c, 4);
    return c.ReturnVector(v - n * (2.0f * Dot(v, n)));
}
template <class Call>
int VectorSetLength(Call& c) {
    const Vector3 v = VectorArg(c, 1);
    return c.ReturnVector(v * (InverseLength(v) * c.Number(4)));
}

// A script function and a native of one body.
constexpr const char* kTwoVectors = "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z";
constexpr const char* kCurve = "nValue1, nValue2, nValue3, nValue4, nFactor";
constexpr const char* kPoint = "x, y, z";

const ScriptAPIFunction kMathFunctions[] = {
    {"clamp", Shared<ClampNumber<ScriptCall>>, "nResult", "nNumber, nMin, nMax", "", 0},
    {"interpolate", Shared<Interpolate<ScriptCall>>, "nResult", "nSrc, nDst, nFactor", "", 0},
    {"sin", Shared<Sin<ScriptCall>>, "nResult", "nAngle", "", 0},
    {"cos", Shared<Cos<ScriptCall>>, "nResult", "nAngle", "", 0},
    {"tan", Shared<Tan<ScriptCall>>, "nResult", "nAngle", "", 0},
    {"asin", Shared<Asin<ScriptCall>>, "nResult", "nValue", "", 0},
    {"acos", Shared<Acos<ScriptCall>>, "nResult", "nValue", "", 0},
    {"atan", Shared<Atan<ScriptCall>>, "nResult", "nValue", "", 0},
    {"atan2", Shared<Atan2<ScriptCall>>, "nResult", "nValue1, nValue2", "", 0},
    {"min", Shared<Min<ScriptCall>>, "nResult", "nValue1, nValue2", "", 0},
    {"max", Shared<Max<ScriptCall>>, "nResult", "nValue1, nValue2", "", 0},
    {"sqrt", Shared<Sqrt<ScriptCall>>, "nResult", "nValue", "", 0},
    {"resetRandomSeed", Shared<ResetRandomSeed<ScriptCall>>, "", "nValue", "", 0},
    {"random", Shared<Random<ScriptCall>>, "nValue", "nMin, nMax", "", 0},
    {"gaussianRandom", Shared<GaussianRandomNumber<ScriptCall>>, "nValue", "nCenter, nRadius", "", 0},
    {"pow", Shared<Pow<ScriptCall>>, "nResult", "nValue, nPower", "", 0},
    {"floor", Shared<Floor<ScriptCall>>, "nResult", "nValue", "", 0},
    {"trunc", Shared<Trunc<ScriptCall>>, "nResult", "nValue, nDecimals", "", 0},
    {"roundToNearestInteger", Shared<RoundToNearestInteger<ScriptCall>>, "nResult", "nValue", "", 0},
    {"roundToNearestPowerOfTwo", Shared<RoundToNearestPowerOfTwoNumber<ScriptCall>>, "nResult", "nValue", "", 0},
    {"ceil", Shared<Ceil<ScriptCall>>, "nResult", "nValue", "", 0},
    {"abs", Shared<Abs<ScriptCall>>, "nResult", "nValue", "", 0},
    {"mod", Shared<Mod<ScriptCall>>, "nResult", "nValue1, nValue2", "", 0},
    {"log", Shared<Logarithm<ScriptCall>>, "nResult", "nValue", "", 0},
    {"log10", Shared<Logarithm10<ScriptCall>>, "nResult", "nValue", "", 0},
    {"evaluateBSpline", Shared<EvaluateBSpline<ScriptCall>>, "nResult", kCurve, "", 0},
    {"evaluateBezier", Shared<EvaluateBezier<ScriptCall>>, "nResult", kCurve, "", 0},
    {"evaluateCatmullRom", Shared<EvaluateCatmullRom<ScriptCall>>, "nResult", kCurve, "", 0},
    {"computeRayPlaneIntersection", Shared<ComputeRayPlaneIntersection<ScriptCall>>, kPoint,
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nPlaneA, nPlaneB, nPlaneC, nPlaneD", "",
     0},
    {"computeRaySphereIntersection", Shared<ComputeRaySphereIntersection<ScriptCall>>, kPoint,
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSphereX, nSphereY, nSphereZ, nSphereR",
     "", 0},
    {"computeRayAABoxIntersection", Shared<ComputeRayAABoxIntersection<ScriptCall>>, kPoint,
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, "
     "nBoxMaxY, nBoxMaxZ",
     "", 0},
    {"vectorAdd", Shared<VectorAdd<ScriptCall>>, kPoint, kTwoVectors, "", 0},
    {"vectorSubtract", Shared<VectorSubtract<ScriptCall>>, kPoint, kTwoVectors, "", 0},
    {"vectorDotProduct", Shared<VectorDotProduct<ScriptCall>>, "nResult", kTwoVectors, "", 0},
    {"vectorCrossProduct", Shared<VectorCrossProduct<ScriptCall>>, kPoint, kTwoVectors, "", 0},
    {"vectorNormalize", Shared<VectorNormalize<ScriptCall>>, kPoint, "nV1x, nV1y, nV1z", "", 0},
    {"vectorLength", Shared<VectorLength<ScriptCall>>, "nResult", "nV1x, nV1y, nV1z", "", 0},
    {"vectorScale", Shared<VectorScale<ScriptCall>>, kPoint, "nV1x, nV1y, nV1z, nScale", "", 0},
    {"vectorInterpolate", Shared<VectorInterpolate<ScriptCall>>, kPoint, "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor", "", 0},
    {"vectorReflect", Shared<VectorReflect<ScriptCall>>, kPoint, kTwoVectors, "", 0},
    {"vectorSetLength", Shared<VectorSetLength<ScriptCall>>, kPoint, "nV1x, nV1y, nV1z, nLength", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPINative kMathNatives[] = {
    {AISlot::kMathClamp, Native<ClampNumber<NativeCall>>},
    {AISlot::kMathInterpolate, Native<Interpolate<NativeCall>>},
    {AISlot::kMathSin, Native<Sin<NativeCall>>},
    {AISlot::kMathCos, Native<Cos<NativeCall>>},
    {AISlot::kMathTan, Native<Tan<NativeCall>>},
    {AISlot::kMathAsin, Native<Asin<NativeCall>>},
    {AISlot::kMathAcos, Native<Acos<NativeCall>>},
    {AISlot::kMathAtan, Native<Atan<NativeCall>>},
    {AISlot::kMathAtan2, Native<Atan2<NativeCall>>},
    {AISlot::kMathMin, Native<Min<NativeCall>>},
    {AISlot::kMathMax, Native<Max<NativeCall>>},
    {AISlot::kMathSqrt, Native<Sqrt<NativeCall>>},
    {AISlot::kMathResetRandomSeed, Native<ResetRandomSeed<NativeCall>>},
    {AISlot::kMathRandom, Native<Random<NativeCall>>},
    {AISlot::kMathGaussianRandom, Native<GaussianRandomNumber<NativeCall>>},
    {AISlot::kMathPow, Native<Pow<NativeCall>>},
    {AISlot::kMathFloor, Native<Floor<NativeCall>>},
    {AISlot::kMathTrunc, Native<Trunc<NativeCall>>},
    {AISlot::kMathRoundToNearestInteger, Native<RoundToNearestInteger<NativeCall>>},
    {AISlot::kMathRoundToNearestPowerOfTwo, Native<RoundToNearestPowerOfTwoNumber<NativeCall>>},
    {AISlot::kMathCeil, Native<Ceil<NativeCall>>},
    {AISlot::kMathAbs, Native<Abs<NativeCall>>},
    {AISlot::kMathMod, Native<Mod<NativeCall>>},
    {AISlot::kMathLog, Native<Logarithm<NativeCall>>},
    {AISlot::kMathLog10, Native<Logarithm10<NativeCall>>},
    {AISlot::kMathEvaluateBSpline, Native<EvaluateBSpline<NativeCall>>},
    {AISlot::kMathEvaluateBezier, Native<EvaluateBezier<NativeCall>>},
    {AISlot::kMathEvaluateCatmullRom, Native<EvaluateCatmullRom<NativeCall>>},
    {AISlot::kMathComputeRayPlaneIntersection, Native<ComputeRayPlaneIntersection<NativeCall>>},
    {AISlot::kMathComputeRaySphereIntersection, Native<ComputeRaySphereIntersection<NativeCall>>},
    {AISlot::kMathComputeRayAABoxIntersection, Native<ComputeRayAABoxIntersection<NativeCall>>},
    {AISlot::kMathVectorAdd, Native<VectorAdd<NativeCall>>},
    {AISlot::kMathVectorSubtract, Native<VectorSubtract<NativeCall>>},
    {AISlot::kMathVectorDotProduct, Native<VectorDotProduct<NativeCall>>},
    {AISlot::kMathVectorCrossProduct, Native<VectorCrossProduct<NativeCall>>},
    {AISlot::kMathVectorNormalize, Native<VectorNormalize<NativeCall>>},
    {AISlot::kMathVectorLength, Native<VectorLength<NativeCall>>},
    {AISlot::kMathVectorScale, Native<VectorScale<NativeCall>>},
    {AISlot::kMathVectorInterpolate, Native<VectorInterpolate<NativeCall>>},
    {AISlot::kMathVectorReflect, Native<VectorReflect<NativeCall>>},
    {AISlot::kMathVectorSetLength, Native<VectorSetLength<NativeCall>>},
    kScriptAPINativeEnd,
};

const ScriptAPIConstant kMathConstants[] = {
    // The largest finite float, not the IEEE infinity.
    {"kInfinity", Q3VX::AIVariable::Number(FLT_MAX), 0},
    {"kEpsilon", Q3VX::AIVariable::Number(0.000001f), 0},
    {"kPi", Q3VX::AIVariable::Number(3.1415927f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Math::AIScriptAPI_Math() : StaticScriptAPIPackage("math", kMathFunctions, kMathConstants, kMathNatives) {}

AIScriptAPI_Math& AIScriptAPI_Math::GetInstance() {
    static AIScriptAPI_Math instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
