// Tests of the log and math packages called from Lua in a game's AI engine: the log's three levels joining their
// arguments (handles of a real scene's objects among them) and its switch, which silences the engine's own lines
// too; math's scalar, rounding, random, curve, vector and segment functions as case tables, and the result count
// of every math entry whatever its arguments.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace LogMathPackagesTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Runs Lua chunks and compares what they log or return with fixed expectations. For the log
// package, Written records the lines a chunk causes and turns each into one text, while SetUp
// supplies a scene and a box whose handles can be logged. The log's switch is shared by the whole
// process, so TearDown has to turn it on again. For the math package, most tests pass RunCases a
// Lua table of named functions with their expected results; the last one works on the Lua stack
// directly to count results.
class LogPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Log::GetInstance());
        SetUpScene();
        // A scene is logged by its name, and the joining test expects that name to be "Cases".
        SetHandle("hScene", kAIHandleKindScene, scene);
        box = NewObject("hBox", kTypeShape);
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override {
        // A failed check must not leave the whole process's log off.
        Log::Enable(true);
        ObjectPackageFixture::TearDown();
    }
    // Every line the chunk makes the log write, as "<level> <category> <text>".
    std::vector<std::string> Written(const std::string& chunk) {
        // The recorder has to exist before the chunk runs, and being local it lasts for this one
        // call.
        LogRecorder log;
        Run(chunk);
        std::vector<std::string> lines;
        for (const LogRecorder::Line& line : log.Get()) {
            lines.push_back(std::string(1, line.level) + " " + std::to_string(line.category) + " " + line.text);
        }
        return lines;
    }

    Object* box = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(LogPackage, WarningAndErrorJoinAsMessageDoesAtTheirLevels) {
    // The flag # adds 0x and .8 pads to eight digits, so an ID of 255 gives 0x000000ff: ten
    // characters and the terminator fit in 16. An ID of 0 would print without the 0x.
    char boxText[16];
    std::snprintf(boxText, sizeof(boxText), "%#.8x", box->GetID());
    const std::string long600(600, 'x');
    Run("string_600 = '" + long600 + "'");
    // All lines carry category 5 and differ only in their level letter. Tables and functions add
    // nothing to a line. A lone string is written whole, all 600 characters, but within a join
    // each string gives at most 512: five of them would make 2,560, which is cut at 2,047. When
    // the joined text is empty no line is written.
    const struct {
        std::string chunk;
        Lines lines;
    } cases[] = {
        {"log.warning ( 'a', 1, true, nil )", {"W 5 a1truenil"}},
        {"log.error ( 'a', 1, true, nil )", {"E 5 a1truenil"}},
        {"log.message ( 'a', 1, true, nil )", {"M 5 a1truenil"}},
        {"log.warning ( 2.5 )", {"W 5 2.5"}},
        {"log.error ( 'x', { }, print, 0.1 )", {"E 5 x0.1"}},
        {"log.error ( string_600 )", {"E 5 " + long600}},
        {"log.warning ( string_600, '!' )", {"W 5 " + std::string(512, 'x') + "!"}},
        {"log.error ( string_600, string_600, string_600, string_600, string_600 )", {"E 5 " + std::string(2047, 'x')}},
        {"log.warning ( 'in ', hScene, ': ', hBox )", {"W 5 in Cases: " + std::string(boxText)}},
        {"log.warning ( )", {}},
        {"log.error ( '' )", {}},
    };
    for (const auto& test : cases) EXPECT_EQ(Written(test.chunk), test.lines) << test.chunk;
}

TEST_F(LogPackage, EnableFalseSilencesEveryCategoryAndLevelUntilEnabledAgain) {
    // The chunk ends by storing the switch's state in a global, so the test can read it after Run,
    // which returns nothing. Being the last statement, it also shows that the silenced calls
    // before it did not stop the chunk.
    const std::string writeAll =
        "log.message ( 'm' ) log.warning ( 'w', 1 ) log.error ( 'e', true ) isOn = log.isEnabled ( )";
    // Three lines written from C++, each in another category and at another level, to show that
    // the switch reaches past the script package.
    const auto writeEngineLines = [] {
        Log::Message(kLogCategoryRendering, "engine message");
        Log::WarningF(kLogCategoryGame, "engine warning %d", 1);
        Log::Error(kLogCategoryScripting, "engine error");
    };
    Run("log.enable ( false )");
    EXPECT_FALSE(Log::IsEnabled());
    {
        // The block ends this recorder before the next one is made.
        LogRecorder log;
        Run(writeAll);
        writeEngineLines();
        EXPECT_TRUE(log.Get().empty());
    }
    EXPECT_EQ(Eval("isOn"), "false");
    // Any true value switches it back on.
    Run("log.enable ( 0 )");
    EXPECT_EQ(Eval("log.isEnabled ( )"), "true");
    LogRecorder log;
    Run(writeAll);
    writeEngineLines();
    // Three lines from the chunk and three from the engine.
    EXPECT_EQ(log.Get().size(), 6u);
    EXPECT_EQ(Eval("isOn"), "true");
    // No argument is false.
    Run("log.enable ( )");
    // The test ends with the log off and relies on TearDown to turn it on again.
    EXPECT_EQ(Eval("log.isEnabled ( )"), "false");
}

// These functions work on plain values, so no scene or object is set up.
class MathPackage : public ObjectPackageFixture {
protected:
    void SetUp() override { SetUpPackage(AIScriptAPI_Math::GetInstance()); }
};

// Each case is a name, a function and the expected results. Results are given either as a table of
// numbers, with a tolerance where floats cannot be exact, or as one text of all results joined by
// commas, which also suits booleans and nil. Comparisons such as v ~= v are made in Lua because
// NaN differs from itself.
TEST_F(MathPackage, ScalarsRoundingAndCurves) {
    // Some results worked out: clamp ( 5, 10, 0 ) raises 5 to 10, then lowers it to 0. Rounding
    // acts like ceil ( v - 0.5 ), so 2.5 gives 2 and -2.5 gives -3. For powers of two, 2.9 counts
    // as 2, 6 lies midway and goes down to 4, and 0 gives 2. trunc cuts its digit count 1.9 to 1,
    // so 2.77 gives 2.7. The B-spline starts at ( 0 + 4 * 6 + 12 ) / 6 = 6, which equals its
    // second point only because the points are evenly spaced. kInfinity is a finite number, below
    // 1 / 0.
    RunCases(R"(
        local function IsNaN ( v ) return v ~= v end
        return {
            { "clamp applies the maximum last", function ( ) return math.clamp ( 5, 10, 0 ), math.clamp ( 5, 0, 10 ),
                math.clamp ( -1, 0, 10 ) end, { 0, 5, 0 } },
            { "interpolate clamps its factor", function ( ) return math.interpolate ( 2, 4, 0.5 ),
                math.interpolate ( 2, 4, 2 ), math.interpolate ( 2, 4, -1 ) end, { 3, 4, 2 } },
            { "angles in degrees", function ( ) return math.sin ( 90 ), math.cos ( 180 ), math.tan ( 45 ), math.asin ( 1 ),
                math.atan ( 1 ), math.atan2 ( 1, 0 ), math.acos ( -1 ) end, { 1, -1, 1, 90, 45, 90, 180, tolerance = 1e-4 } },
            { "atan2 takes y first", function ( ) return math.atan2 ( 0, -1 ), math.atan2 ( -1, 0 ) end,
                { 180, -90, tolerance = 1e-4 } },
            { "min, max, sqrt, pow, floor, ceil, abs", function ( ) return math.min ( 2, 1 ), math.max ( 2, 1 ),
                math.sqrt ( 16 ), math.pow ( 2, 3 ), math.floor ( -1.5 ), math.ceil ( -1.5 ), math.abs ( -2 ) end,
                { 1, 2, 4, 8, -2, -1, 2 } },
            { "mod keeps the dividend's sign; a tiny divisor gives 0", function ( ) return math.mod ( -7, 3 ),
                math.mod ( 7, -3 ), math.mod ( 7, 1e-7 ), math.mod ( 7, 0 ) end, { -1, 1, 0, 0 } },
            { "logarithms", function ( ) return math.log ( 1 ), math.log10 ( 1000 ), math.log ( 2.718281828 ) end,
                { 0, 3, 1 } },
            { "a negative logarithm is minus infinity", function ( ) return math.log ( -1 ) == -1 / 0,
                math.log10 ( -5 ) == -1 / 0, math.log ( 0 ) == -1 / 0 end, "true, true, true" },
            { "domain errors give NaN", function ( ) return IsNaN ( math.sqrt ( -1 ) ), IsNaN ( math.asin ( 2 ) ),
                IsNaN ( math.acos ( -1.5 ) ), IsNaN ( math.pow ( -8, 1 / 3 ) ) end, "true, true, true, true" },
            { "roundToNearestInteger rounds halves down", function ( ) local f = math.roundToNearestInteger
                return f ( 2.5 ), f ( -2.5 ), f ( 0.51 ), f ( 0.5 ), f ( -0.51 ) end, "2, -3, 1, 0, -1" },
            { "roundToNearestPowerOfTwo", function ( ) local f = math.roundToNearestPowerOfTwo
                return f ( 0 ), f ( 1 ), f ( 2.9 ), f ( 6 ), f ( 1000 ), f ( 2 ^ 31 + 5 ) end,
                "2, 1, 2, 4, 1024, 2147483648" },
            { "roundToNearestPowerOfTwo past 2^31 stops there, negatives act as 0", function ( )
                local f = math.roundToNearestPowerOfTwo
                return f ( 3e9 ), f ( -1 ), f ( -1000 ), f ( 1e20 ), f ( 0 / 0 ) end,
                "2147483648, 2, 2, 2147483648, 2" },
            { "trunc toward zero", function ( ) return math.trunc ( -1.2345, 2 ), math.trunc ( 1.2345, 2 ),
                math.trunc ( 3.99, 0 ), math.trunc ( -3.99, 0 ), math.trunc ( 2.77, 1.9 ), math.trunc ( 5, 3 ) end,
                { -1.23, 1.23, 3, -3, 2.7, 5, tolerance = 1e-6 } },
            { "trunc with a negative count acts as 0", function ( ) return math.trunc ( 1.5, -1 ),
                math.trunc ( -1.5, -2 ) end, "1, -1" },
            { "curves pass their ends", function ( ) return math.evaluateCatmullRom ( 0, 1, 2, 3, 0 ),
                math.evaluateCatmullRom ( 0, 1, 2, 3, 1 ), math.evaluateBezier ( 1, 5, 7, 2, 0 ),
                math.evaluateBezier ( 1, 5, 7, 2, 1 ), math.evaluateBSpline ( 0, 6, 12, 18, 0 ),
                math.evaluateBSpline ( 0, 6, 12, 18, 1 ) end, { 1, 2, 1, 2, 6, 12 } },
            { "curves between their ends", function ( ) return math.evaluateCatmullRom ( 0, 1, 2, 3, 0.5 ),
                math.evaluateBezier ( 0, 1, 1, 0, 0.5 ), math.evaluateBSpline ( 0, 0, 6, 0, 0.5 ),
                math.evaluateCatmullRom ( 0, 0, 1, 0, 0.5 ) end, { 1.5, 0.75, 2.875, 0.5625 } },
            { "curve factors are clamped", function ( ) return math.evaluateBezier ( 1, 5, 7, 2, 3 ),
                math.evaluateCatmullRom ( 0, 1, 2, 3, -1 ) end, { 2, 1 } },
            { "missing and odd arguments read 0", function ( ) return math.sin ( ), math.sqrt ( "16" ),
                math.abs ( "x" ), math.max ( { }, -1 ) end, "0, 4, 0, 0" },
            { "constants", function ( ) return math.kPi, math.kEpsilon, math.kInfinity < 1 / 0,
                math.kInfinity > 3.4028234e38 end, "3.1415927410126, 9.9999999747524e-07, true, true" },
        }
    )");
}

TEST_F(MathPackage, RandomNumbersFollowTheEngineGenerator) {
    // After a seed, random ( 0, 1 ) is the minimal standard generator's next state times 2^-31 (the float that
    // the engine's draw makes of it). The seeds are floats of scripts: 2^31 - 1 would arrive as 2^31.
    std::string chunk = "return {\n";
    // The cast drops the fraction, so 3.9 seeds as 3. The standard generator replaces a seed of 0
    // by 1, so the first two seeds expect the same draw: 16807 / 2^31, about 0.0000078. The last
    // seed, 2^31 - 128, is the largest float below 2^31.
    for (const double seed : {0.0, 1.0, 3.9, 12345.0, 1e9, 2147483520.0}) {
        std::minstd_rand0 reference(static_cast<uint32_t>(seed));
        // The state is rounded to a float first; scaling by a power of two then adds no further
        // error, which is why the cases can ask for a tolerance of 0.
        const float expected = static_cast<float>(reference()) * (1.0f / 2147483648.0f);
        char line[200];
        // Seventeen significant digits carry the expected value into the Lua source without loss.
        std::snprintf(line, sizeof(line),
                      "{ 'seed %.1f', function ( ) math.resetRandomSeed ( %.1f ) return math.random ( 0, 1 ) end, "
                      "{ %.17g, tolerance = 0 } },\n",
                      seed, seed, static_cast<double>(expected));
        chunk += line;
    }
    // In the first case, b is the first draw after seed 7 although an empty span was asked for
    // before it; it matches the first draw after reseeding only if neither empty span advanced the
    // generator. Near 4 floats are more than 1e-7 apart, so 4 + 1e-7 is an empty span as well. The
    // two loops return the first value out of range instead of "within", so a failure shows the
    // number.
    chunk += R"(
        { "an empty span gives nMin and draws nothing", function ( )
            math.resetRandomSeed ( 7 ) local a = math.random ( 4, 4 ) local b = math.random ( 0, 1 )
            math.resetRandomSeed ( 7 ) return a, math.random ( 4, 4 + 1e-7 ), b == math.random ( 0, 1 ) end, "4, 4, true" },
        { "the same seed gives the same sequence", function ( )
            math.resetRandomSeed ( 42 ) local a, b = math.random ( -5, 5 ), math.random ( 100, 200 )
            math.resetRandomSeed ( 42 ) return a == math.random ( -5, 5 ), b == math.random ( 100, 200 ) end, "true, true" },
        { "seeds out of the 32-bit range are one seed", function ( )
            math.resetRandomSeed ( 1e10 ) local a = math.random ( 0, 1 )
            math.resetRandomSeed ( -1e10 ) local b = math.random ( 0, 1 )
            math.resetRandomSeed ( -2147483648 ) return a == b, b == math.random ( 0, 1 ) end, "true, true" },
        { "reversed bounds draw between them", function ( ) math.resetRandomSeed ( 99 )
            for i = 1, 100 do local v = math.random ( 10, 5 ) if v < 5 or v > 10 then return v end end
            return "within" end, "within" },
        { "gaussianRandom stays within its spread", function ( )
            for i = 1, 100 do local v = math.gaussianRandom ( 10, 2 ) if v < 8 or v > 12 then return v end end
            return "within" end, "within" },
    }
    )";
    RunCases(chunk);
}

// Where one case checks two vectors, the first is kept in locals: Lua cuts a call to a single
// result unless it stands last in the list.
TEST_F(MathPackage, VectorsAndSegmentTests) {
    // Reflection computes v - 2 ( v . n ) n without normalizing n: for v = ( 1, -1, 0 ) and n = (
    // 0, 2, 0 ) the dot product is -2, so y becomes -1 + 8 = 7. In the segment tests the reach is
    // the direction times the number after it: direction 4 with 0.5 reaches y = 2 and meets the
    // plane y = 1, while direction 1 with 0.5 stops short. The plane is a normal and an offset, so
    // ( 0, 2, 0, -2 ) means 2y - 2 = 0. A start inside a sphere or box is itself the hit, and a
    // miss gives three nils.
    RunCases(R"(
        local m = math
        return {
            { "add, subtract, dot", function ( ) local x, y, z = m.vectorAdd ( 1, 2, 3, 4, 5, 6 )
                local a, b, c = m.vectorSubtract ( 1, 2, 3, 4, 5, 6 )
                return x, y, z, a, b, c, m.vectorDotProduct ( 1, 2, 3, 4, 5, 6 ) end, { 5, 7, 9, -3, -3, -3, 32 } },
            { "cross", function ( ) return m.vectorCrossProduct ( 1, 0, 0, 0, 1, 0 ) end, { 0, 0, 1 } },
            { "cross, other order", function ( ) return m.vectorCrossProduct ( 2, 3, 4, 5, 6, 7 ) end, { -3, 6, -3 } },
            { "normalize", function ( ) return m.vectorNormalize ( 3, 0, 4 ) end, { 0.6, 0, 0.8 } },
            { "normalize a null vector", function ( ) return m.vectorNormalize ( 0, 0, 1e-6 ) end, { 0, 0, 0 } },
            { "length and scale", function ( ) return m.vectorLength ( 2, 3, 6 ), m.vectorScale ( 1, -2, 3, 2 ) end,
                { 7, 2, -4, 6 } },
            { "interpolate is not clamped", function ( ) return m.vectorInterpolate ( 1, 1, 1, 2, 3, 4, 2 ) end,
                { 3, 5, 7 } },
            { "reflect about the second vector as it is", function ( ) local x, y, z = m.vectorReflect ( 1, -1, 0, 0, 1, 0 )
                return x, y, z, m.vectorReflect ( 1, -1, 0, 0, 2, 0 ) end, { 1, 1, 0, 1, 7, 0 } },
            { "set length", function ( ) local x, y, z = m.vectorSetLength ( 0, 3, 4, 10 )
                return x, y, z, m.vectorSetLength ( 0, 0, 0, 10 ) end, { 0, 6, 8, 0, 0, 0 } },

            { "plane met within the segment", function ( )
                return m.computeRayPlaneIntersection ( 0, 0, 0, 0, 1, 0, 5, 0, 2, 0, -2 ) end, { 0, 1, 0 } },
            { "plane beyond the segment's end", function ( )
                return m.computeRayPlaneIntersection ( 0, 0, 0, 0, 1, 0, 0.5, 0, 2, 0, -2 ) end, "nil, nil, nil" },
            { "plane: the direction's length counts", function ( )
                return m.computeRayPlaneIntersection ( 0, 0, 0, 0, 4, 0, 0.5, 0, 1, 0, -1 ) end, { 0, 1, 0 } },
            { "plane met from its back", function ( )
                return m.computeRayPlaneIntersection ( 2, 3, 0, 0, -1, 0, 5, 0, 1, 0, -1 ) end, { 2, 1, 0 } },
            { "plane behind the start", function ( )
                return m.computeRayPlaneIntersection ( 0, 3, 0, 0, 1, 0, 5, 0, 1, 0, -1 ) end, "nil, nil, nil" },
            { "plane along the segment", function ( )
                return m.computeRayPlaneIntersection ( 0, 1, 0, 1, 0, 0, 5, 0, 1, 0, -1 ) end, "nil, nil, nil" },
            { "plane with a null normal", function ( )
                return m.computeRayPlaneIntersection ( 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, -1 ) end, "nil, nil, nil" },
            { "sphere from outside", function ( )
                return m.computeRaySphereIntersection ( 0, 0, -10, 0, 0, 1, 20, 0, 0, 0, 2 ) end, { 0, 0, -2 } },
            { "sphere from inside", function ( )
                return m.computeRaySphereIntersection ( 0.5, 0, 0, 0, 0, 1, 20, 0, 0, 0, 2 ) end, { 0.5, 0, 0 } },
            { "sphere from inside, no extent", function ( )
                return m.computeRaySphereIntersection ( 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 ) end, { 0.5, 0, 0 } },
            { "sphere behind the start", function ( )
                return m.computeRaySphereIntersection ( 0, 0, 10, 0, 0, 1, 20, 0, 0, 0, 2 ) end, "nil, nil, nil" },
            { "sphere beyond the end", function ( )
                return m.computeRaySphereIntersection ( 0, 0, -10, 0, 0, 1, 5, 0, 0, 0, 2 ) end, "nil, nil, nil" },
            { "box", function ( )
                return m.computeRayAABoxIntersection ( -5, 0.5, 0.5, 1, 0, 0, 10, 0, 0, 0, 1, 1, 1 ) end, { 0, 0.5, 0.5 } },
            { "box, corners swapped", function ( )
                return m.computeRayAABoxIntersection ( -5, 0.5, 0.5, 1, 0, 0, 10, 1, 1, 1, 0, 0, 0 ) end, { 0, 0.5, 0.5 } },
            { "box, corners mixed", function ( )
                return m.computeRayAABoxIntersection ( -5, 0.5, 0.5, 1, 0, 0, 10, 1, 0, 1, 0, 1, 0 ) end, { 0, 0.5, 0.5 } },
            { "box from the far side", function ( )
                return m.computeRayAABoxIntersection ( 5, 0.5, 0.5, -2, 0, 0, 10, 0, 0, 0, 1, 1, 1 ) end, { 1, 0.5, 0.5 } },
            { "box from inside", function ( )
                return m.computeRayAABoxIntersection ( 0.5, 0.5, 0.5, 0, 1, 0, 10, 0, 0, 0, 1, 1, 1 ) end, { 0.5, 0.5, 0.5 } },
            { "box beside the segment", function ( )
                return m.computeRayAABoxIntersection ( -5, 2, 0.5, 1, 0, 0, 10, 0, 0, 0, 1, 1, 1 ) end, "nil, nil, nil" },
            { "box beyond the end", function ( )
                return m.computeRayAABoxIntersection ( -5, 0.5, 0.5, 1, 0, 0, 4, 0, 0, 0, 1, 1, 1 ) end, "nil, nil, nil" },
            { "no arguments", function ( ) return m.computeRayPlaneIntersection ( ) end, "nil, nil, nil" },
        }
    )");
}

// Guards the contract that a script assigning several results gets that many values, even on
// nonsense input, and that no entry raises a Lua error.
TEST_F(MathPackage, EveryEntryReturnsItsResultCountWhateverItsArguments) {
    const AIScriptAPI_Math& package = AIScriptAPI_Math::GetInstance();
    lua_State* lua = Lua();
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const ScriptAPIFunction* entry = package.GetFunctionAt(i);
        // The count is read from the entry's own description: an empty text means none, otherwise
        // one more than its commas, so "r, g, b" gives 1 + 2 = 3.
        int expected = entry->results[0] == '\0' ? 0 : 1;
        for (const char* c = entry->results; *c != '\0'; ++c) expected += *c == ',' ? 1 : 0;
        // Covers no arguments, NaN, infinity, a huge negative number, one value just past each end
        // of the 32-bit integers, and two wrong types.
        for (const char* argument : {"", "0 / 0", "1 / 0", "-1e38", "4294967296", "-2147483649", "'x'", "{ }"}) {
            std::string arguments;
            if (argument[0] != '\0') {
                // Thirteen copies fill the longest argument list used above, that of the box
                // intersection: start, direction, length and two corners make 3 + 3 + 1 + 3 + 3.
                for (int k = 0; k < 13; ++k) arguments += std::string(k == 0 ? "" : ", ") + argument;
            }
            const std::string chunk = std::string("return math.") + entry->name + " ( " + arguments + " )";
            // The height before the call is the base for counting: the call removes the loaded
            // chunk and, with LUA_MULTRET, leaves every result above that height. Resetting to it
            // afterwards keeps the stack from growing over the many rounds.
            const int top = lua_gettop(lua);
            ASSERT_EQ(luaL_loadstring(lua, chunk.c_str()), 0) << chunk;
            ASSERT_EQ(lua_pcall(lua, 0, LUA_MULTRET, 0), 0) << chunk << ": " << lua_tostring(lua, -1);
            EXPECT_EQ(lua_gettop(lua) - top, expected) << chunk;
            lua_settop(lua, top);
        }
    }
}

}  // namespace

}  // namespace LogMathPackagesTestFile
