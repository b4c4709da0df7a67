// The math natives seen from a plug-in: each case called by slot through the probe plug-in's table gives the
// expected numbers, and the script function of the same name gives the same on the same arguments.
#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "DataNativesFixture.h"

namespace MathNativesTestFile {

namespace {

using namespace DataNativeTestSupport;

using MathNatives = DataNatives;

// One row drives both calls: the slot picks the native, the name picks the script function, and
// one argument list and one expected text serve both. A new case therefore needs only a new row,
// provided that slot and name belong to the same function.
struct MathCase {
    uint32_t slot;
    // Also the trace text, so a failing row is reported by its function name.
    const char* function;
    // Numbers or texts. Some rows pass numeric text, even with a trailing space, to pin the
    // conversion: "30" to sin gives 0.5, and "4 " counts as 4 in vectorLength.
    Arguments arguments;
    // The results as text, joined by ", ": an empty string when the call returns nothing, "nil"
    // for each missing value. Long numbers are shortened, so 2147483648 reads 2.14748e+09.
    const char* expected;
};

// The rows pin edge rules that a rewrite could easily change. Angles are in degrees. Halves round
// down: 0.5 gives 0 and -2.5 gives -3. A tie between powers of two takes the lower, so 6 gives 4,
// while 0 and -5 give 2. clamp with reversed limits (5, 10, 1) ends at the upper argument, 1.
// interpolate holds its factor within 0 to 1, so 1.5 gives 10, but vectorInterpolate runs on past
// the end: 1.5 times (2, 4, 6) is (3, 6, 9).
TEST_F(MathNatives, EachNativeGivesItsResultAndEqualsItsScriptTwin) {
    // In the ray rows the length is a true distance, whatever the direction's scale: from x = -5
    // along (2, 0, 0), the unit sphere is met at -1, 4 away and within length 5. A ray starting
    // inside the sphere gives its own start. The box face at x = 0 lies 5 away, so length 10 hits
    // and length 4 gives nils.
    const MathCase cases[] = {
        {699, "sin", {N(90)}, "1"},
        {699, "sin", {S("30")}, "0.5"},
        {700, "cos", {N(180)}, "-1"},
        {701, "tan", {N(45)}, "1"},
        {702, "asin", {N(1)}, "90"},
        {703, "acos", {N(-1)}, "180"},
        {704, "atan", {N(1)}, "45"},
        {705, "atan2", {N(1), N(0)}, "90"},
        {712, "pow", {N(2), N(10)}, "1024"},
        {713, "floor", {N(-1.5f)}, "-2"},
        {717, "ceil", {N(-1.5f)}, "-1"},
        {714, "trunc", {N(7.9f), N(0)}, "7"},
        {714, "trunc", {N(-7.9f), N(0)}, "-7"},
        {714, "trunc", {N(2.789f), N(2)}, "2.78"},
        {714, "trunc", {N(-2.789f), N(2)}, "-2.78"},
        {714, "trunc", {N(-7.9f), N(-3)}, "-7"},
        {715, "roundToNearestInteger", {N(0.5f)}, "0"},
        {715, "roundToNearestInteger", {N(0.5001f)}, "1"},
        {715, "roundToNearestInteger", {N(-2.5f)}, "-3"},
        {716, "roundToNearestPowerOfTwo", {N(0)}, "2"},
        {716, "roundToNearestPowerOfTwo", {N(1)}, "1"},
        {716, "roundToNearestPowerOfTwo", {N(3)}, "2"},
        {716, "roundToNearestPowerOfTwo", {N(5)}, "4"},
        {716, "roundToNearestPowerOfTwo", {N(6)}, "4"},
        {716, "roundToNearestPowerOfTwo", {N(7)}, "8"},
        {716, "roundToNearestPowerOfTwo", {N(1000)}, "1024"},
        {716, "roundToNearestPowerOfTwo", {N(-5)}, "2"},
        {716, "roundToNearestPowerOfTwo", {N(3e9f)}, "2.14748e+09"},
        {719, "mod", {N(5), N(0)}, "0"},
        {719, "mod", {N(-5), N(3)}, "-2"},
        {720, "log", {N(-1)}, "-inf"},
        {721, "log10", {N(1000)}, "3"},
        {728, "vectorAdd", {N(1), N(2), N(3), N(4), N(5), N(6)}, "5, 7, 9"},
        {729, "vectorSubtract", {N(1), N(2), N(3), N(4), N(5), N(6)}, "-3, -3, -3"},
        {730, "vectorDotProduct", {N(1), N(2), N(3), N(4), N(5), N(6)}, "32"},
        {731, "vectorCrossProduct", {N(1), N(0), N(0), N(0), N(1), N(0)}, "0, 0, 1"},
        {734, "vectorScale", {N(1), N(-2), N(3), N(2)}, "2, -4, 6"},
        {735, "vectorInterpolate", {N(0), N(0), N(0), N(2), N(4), N(6), N(1.5f)}, "3, 6, 9"},
        {736, "vectorReflect", {N(1), N(-1), N(0), N(0), N(1), N(0)}, "1, 1, 0"},
        // Plane y = 0 given unnormalised; the segment reaches it with length 10, not with length 4.
        {725, "computeRayPlaneIntersection",
         {N(0), N(5), N(0), N(0), N(-1), N(0), N(10), N(0), N(2), N(0), N(0)}, "0, 0, 0"},
        {725, "computeRayPlaneIntersection",
         {N(0), N(5), N(0), N(0), N(-1), N(0), N(4), N(0), N(2), N(0), N(0)}, "nil, nil, nil"},
        {725, "computeRayPlaneIntersection",
         {N(0), N(5), N(0), N(1), N(0), N(0), N(10), N(0), N(0), N(0), N(0)}, "nil, nil, nil"},
        {726, "computeRaySphereIntersection",
         {N(0.5f), N(0), N(0), N(1), N(0), N(0), N(5), N(0), N(0), N(0), N(2)}, "0.5, 0, 0"},
        {726, "computeRaySphereIntersection",
         {N(-5), N(0), N(0), N(2), N(0), N(0), N(5), N(0), N(0), N(0), N(1)}, "-1, 0, 0"},
        {727, "computeRayAABoxIntersection",
         {N(-5), N(0.5f), N(0.5f), N(1), N(0), N(0), N(10), N(0), N(0), N(0), N(1), N(1), N(1)}, "0, 0.5, 0.5"},
        {727, "computeRayAABoxIntersection",
         {N(-5), N(0.5f), N(0.5f), N(1), N(0), N(0), N(4), N(0), N(0), N(0), N(1), N(1), N(1)}, "nil, nil, nil"},
        {709, "resetRandomSeed", {N(2.9f)}, ""},
        {697, "clamp", {N(5), N(10), N(1)}, "1"},
        {698, "interpolate", {N(0), N(10), N(1.5f)}, "10"},
        {698, "interpolate", {N(0), N(10), N(-1)}, "0"},
        {706, "min", {N(2), S("1 ")}, "1"},
        {707, "max", {S("2 "), S("x")}, "2"},
        {708, "sqrt", {N(16)}, "4"},
        {718, "abs", {S("-2 ")}, "2"},
        {710, "random", {N(3), N(3)}, "3"},
        {722, "evaluateBSpline", {N(6), N(0), N(0), N(3), N(0)}, "1"},
        {723, "evaluateBezier", {N(1), N(5), N(6), N(2), N(0)}, "1"},
        {723, "evaluateBezier", {N(1), N(5), N(6), N(2), N(4)}, "2"},
        {724, "evaluateCatmullRom", {N(5), N(1), N(2), N(7), N(0)}, "1"},
        {724, "evaluateCatmullRom", {N(5), N(1), N(2), N(7), N(1)}, "2"},
        {732, "vectorNormalize", {N(3), N(0), N(4)}, "0.6, 0, 0.8"},
        {732, "vectorNormalize", {N(1e-6f), N(0), N(0)}, "0, 0, 0"},
        {733, "vectorLength", {N(3), N(0), S("4 ")}, "5"},
        {737, "vectorSetLength", {N(3), N(0), N(4), N(10)}, "6, 0, 8"},
        {737, "vectorSetLength", {N(0), N(0), N(0), N(10)}, "0, 0, 0"},
    };
    const ScriptAPIPackage& package = AIScriptAPI_Math::GetInstance();
    for (const MathCase& test : cases) {
        SCOPED_TRACE(test.function);
        // Both faces are compared with the literal rather than with each other, so an error they
        // share still fails. EXPECT lets the remaining rows run.
        EXPECT_EQ(Native(test.slot, test.arguments), test.expected);
        EXPECT_EQ(Script(package, test.function, test.arguments), test.expected);
    }
}

// The seed is truncated, 0 stands for 1, and a reseeded generator repeats its numbers through both faces.
TEST_F(MathNatives, ResetRandomSeedSeedsTheSharedGenerator) {
    const uint32_t kResetRandomSeed = 709;
    const uint32_t kRandom = 710;
    Native(kResetRandomSeed, {N(2.9f)});
    // Read from the generator itself, as the native returns nothing: 2.9 becomes 2.
    EXPECT_EQ(GetRandomSeed(), 2);
    Native(kResetRandomSeed, {N(0)});
    // Two draws are kept, so the match below covers how the sequence goes on and not just its
    // first number.
    const std::string first = Native(kRandom, {N(0), N(100)}) + " " + Native(kRandom, {N(0), N(100)});
    Native(kResetRandomSeed, {N(1)});
    EXPECT_EQ(Native(kRandom, {N(0), N(100)}) + " " + Native(kRandom, {N(0), N(100)}), first);
    Native(kResetRandomSeed, {N(7)});
    const std::string native = Native(kRandom, {N(-3), N(3)});
    // Seeding again is needed because the native draw above moved the shared generator on; without
    // it the script would get the following number.
    Native(kResetRandomSeed, {N(7)});
    EXPECT_EQ(Script(AIScriptAPI_Math::GetInstance(), "random", {N(-3), N(3)}), native);
    // An empty span gives its end without drawing: the next draw is the one that would have come.
    Native(kResetRandomSeed, {N(5)});
    EXPECT_EQ(Native(kRandom, {N(3), N(3)}), "3");
    const std::string next = Native(kRandom, {N(0), N(100)});
    Native(kResetRandomSeed, {N(5)});
    // Had the empty span used up a number, `next` would be the second draw after seed 5 and would
    // differ from this first one.
    EXPECT_EQ(Native(kRandom, {N(0), N(100)}), next);
    // A reversed span stays between its ends.
    for (int i = 0; i < 50; ++i) {
        Q3VX::AIVariable result[1];
        // The lower argument is 1 and the upper 0. The count must be 1 before result[0] is read,
        // hence ASSERT.
        ASSERT_EQ(CallSlot(kRandom, {N(1), N(0)}, result), 1);
        // Compared as raw floats, since a range cannot be checked on the text that Native gives.
        EXPECT_GE(result[0].GetNumberValue(), 0.0f);
        EXPECT_LE(result[0].GetNumberValue(), 1.0f);
    }
}

}  // namespace

}  // namespace MathNativesTestFile
