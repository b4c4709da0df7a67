// Tests of the shape package's curves called from Lua: curves added to objects that were not shapes, types kept
// in a byte, opaque white new colours, colour and opacity bytes, points read and moved only inside the point
// count, evaluation by length with the colour between the ends, lengths, removal, and every curve function with
// bad arguments.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

namespace ShapeCurvesTestFile {

namespace {

using namespace AIModelTestSupport;

// Checks shape curves from two sides: Lua snippets call the shape package, and the outcome is
// compared as text or read straight from the GFXCurve through Curve, which shows the packed colour
// and the stored kind. Googletest builds a new fixture for each test, so hDummy starts without
// curves and a test's own addCurve calls fix the indices it uses. Within a test the steps share
// hDummy, so later cases depend on what earlier ones left behind.
class ShapeCurves : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Shape::GetInstance());
        SetUpScene();
        dummy = NewObject("hDummy", kTypeDummy);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use dummy
        // without checking it.
        ASSERT_NE(dummy, nullptr);
        // The camera is a live object that is not a shape, which the bad handle cases need.
        ASSERT_NE(NewObject("hCamera", kTypeCamera), nullptr);
    }
    // Call this only after a script has added a curve, since the dummy is not a shape before that.
    GFXCurve* Curve(uint32_t index) { return dummy->GetShapeAttributes()->GetCurveAt(index); }

    Object* dummy = nullptr;
};

TEST_F(ShapeCurves, AddingMakesAShapeAndNewCurvesAreOpaqueWhite) {
    // Order counts: the count of 0 has to be read before addCurve turns the dummy into a shape. A
    // curve without points still evaluates, to the origin followed by its colour and opacity,
    // hence three zeros and four ones.
    RunCases(R"(
        return {
            { "not a shape yet", function ( ) return shape.getCurveCount ( hDummy ) end, "0" },
            { "added", function ( ) return shape.addCurve ( hDummy, shape.kCurveTypeBezier ), shape.getCurveCount ( hDummy ) end,
              "true, 1" },
            { "white start", function ( ) return shape.getCurveStartColor ( hDummy, 0 ) end, "1, 1, 1" },
            { "white evaluated", function ( ) return shape.evaluateCurve ( hDummy, 0, 0.5 ) end, "0, 0, 0, 1, 1, 1, 1" },
            { "types in a byte", function ( ) return shape.addCurve ( hDummy, 7 ), shape.addCurve ( hDummy, 258 ) end,
              "true, true" },
            { "no handle", function ( ) return shape.addCurve ( nil, 0 ), shape.addCurve ( hUser, 0 ) end, "false, false" },
        }
    )");
    EXPECT_TRUE(dummy->HasType(kTypeShape));
    EXPECT_NE(dummy->GetShapeAttributes()->GetFlags() & ObjectShapeAttributes::kFlagHasCurves, 0u);
    EXPECT_EQ(Curve(0)->GetKind(), 2u);
    EXPECT_EQ(Curve(1)->GetKind(), 7u);
    // Only the low byte of the type is kept: 258 is 256 + 2, so the third curve has kind 2, while
    // 7 fits and stays as given.
    EXPECT_EQ(Curve(2)->GetKind(), 2u);
    EXPECT_EQ(Curve(0)->GetStartColor(), 0xFFFFFFFFu);
}

TEST_F(ShapeCurves, ColoursAndOpacitiesAreBytesAndEvaluationRunsBetweenTheEnds) {
    Run("shape.addCurve ( hDummy, shape.kCurveTypePolyLine )");
    Run("shape.setCurveStartColor ( hDummy, 0, 1, 0, 0 ) shape.setCurveStartOpacity ( hDummy, 0, 0.5 )");
    // Red sits in the top byte, then green, blue and opacity. Half opacity is 0.5 * 255 = 127.5,
    // cut down to 127 or 0x7F.
    EXPECT_EQ(Curve(0)->GetStartColor(), 0xFF00007Fu);
    // Components are clamped to the range 0 to 1: 2 packs as 0xFF, -1 as 0x00 and 0.5 as 0x7F.
    Run("shape.setCurveStartColor ( hDummy, 0, 2, -1, 0.5 )");
    EXPECT_EQ(Curve(0)->GetStartColor(), 0xFF007F7Fu);  // opacity kept
    Run("shape.setCurveEndColor ( hDummy, 0, 0 / 0, 1e30, -1e30 ) shape.setCurveEndOpacity ( hDummy, 0, 1000 )");
    // NaN packs as 0x00, and the huge values end at the nearest limit: 1e30 and the opacity of
    // 1000 give 0xFF, -1e30 gives 0x00.
    EXPECT_EQ(Curve(0)->GetEndColor(), 0x00FF00FFu);
    // Opaque red runs to fully transparent blue, so every blended part is easy to predict: at 0.25
    // red and opacity have fallen to 0.75 and blue has risen to 0.25.
    Curve(0)->SetStartColor(0xFF0000FFu);
    Curve(0)->SetEndColor(0x0000FF00u);
    RunCases(R"(
        return {
            { "end colour read", function ( ) return shape.getCurveEndColor ( hDummy, 0 ) end, "0, 0, 1" },
            { "a quarter of the way", function ( ) return shape.evaluateCurve ( hDummy, 0, 0.25 ) end,
              { 0, 0, 0, 0.75, 0, 0.25, 0.75 } },
            { "factor 3 is the end", function ( ) return shape.evaluateCurve ( hDummy, 0, 3 ) end, "0, 0, 0, 0, 0, 1, 0" },
            { "factor -1 is the start", function ( ) return shape.evaluateCurve ( hDummy, 0, -1 ) end, "0, 0, 0, 1, 0, 0, 1" },
            { "NaN is the start", function ( ) return shape.evaluateCurve ( hDummy, 0, 0 / 0 ) end, "0, 0, 0, 1, 0, 0, 1" },
        }
    )");
}

TEST_F(ShapeCurves, PointsLengthsAndEvaluationByLength) {
    // The curve is added once, then the cases build on each other. The single point is moved to
    // the origin and joined by x = 1 and x = 4, giving a length of 1 + 3 = 4. Factor 0.5 means 2
    // units along, so x = 2; going by point number would give the middle point, x = 1. Index 3
    // equals the count and is therefore already outside.
    RunCases(R"(
        shape.addCurve ( hDummy, shape.kCurveTypePolyLine )
        return {
            { "no point: no length", function ( ) return shape.getCurveLength ( hDummy, 0 ) end, "0" },
            { "one point everywhere", function ( ) shape.addCurvePoint ( hDummy, 0, 1, 2, 3 )
              local x, y, z = shape.evaluateCurve ( hDummy, 0, 0.1 )
              local u, v, w = shape.evaluateCurve ( hDummy, 0, 0.9 )
              return x, y, z, u, v, w, shape.getCurveLength ( hDummy, 0 ) end, "1, 2, 3, 1, 2, 3, 0" },
            { "three points", function ( ) shape.setCurvePoint ( hDummy, 0, 0, 0, 0, 0 )
              shape.addCurvePoint ( hDummy, 0, 1, 0, 0 ) shape.addCurvePoint ( hDummy, 0, 4, 0, 0 )
              return shape.getCurvePointCount ( hDummy, 0 ), shape.getCurveLength ( hDummy, 0 ) end, "3, 4" },
            { "by length", function ( ) local x, y, z = shape.evaluateCurve ( hDummy, 0, 0.5 ) return x, y, z end, "2, 0, 0" },
            { "point past the count", function ( ) return shape.getCurvePoint ( hDummy, 0, 5 ) end, "0, 0, 0" },
            { "points outside the count", function ( )
              shape.setCurvePoint ( hDummy, 0, 3, 9, 9, 9 ) shape.setCurvePoint ( hDummy, 0, -1, 9, 9, 9 )
              shape.setCurvePoint ( hDummy, 0, 2 ^ 31, 9, 9, 9 ) shape.removeCurvePoint ( hDummy, 0, 3 )
              shape.removeCurvePoint ( hDummy, 0, -1 ) shape.removeCurvePoint ( hDummy, 0, 2 ^ 31 )
              return shape.getCurvePointCount ( hDummy, 0 ), shape.getCurvePoint ( hDummy, 0, -1 ) end, "3, 0, 0, 0" },
            { "moved", function ( ) shape.setCurvePoint ( hDummy, 0, 2, 1, 5, 0 ) return shape.getCurvePoint ( hDummy, 0, 2 ) end,
              "1, 5, 0" },
            { "removed", function ( ) shape.removeCurvePoint ( hDummy, 0, 0 )
              local x, y, z = shape.getCurvePoint ( hDummy, 0, 0 )
              return shape.getCurvePointCount ( hDummy, 0 ), x, y, z end, "2, 1, 0, 0" },
            { "curve past the count", function ( ) shape.addCurvePoint ( hDummy, 1, 1, 1, 1 )
              return shape.getCurvePointCount ( hDummy, 1 ), shape.getCurveLength ( hDummy, 1 ) end, "0, 0" },
        }
    )");
}

TEST_F(ShapeCurves, RemovingACurveShiftsTheLaterOnesDown) {
    // The loop variable doubles as the type, so each curve can be recognised by its kind after the
    // indices shift.
    Run("for i = 1, 3 do shape.addCurve ( hDummy, i ) end");
    Run("shape.removeCurve ( hDummy, 3 ) shape.removeCurve ( hDummy, -1 ) shape.removeCurve ( hDummy, 2 ^ 31 )");
    EXPECT_EQ(Call("getCurveCount", "hDummy"), "3");
    // Taken before the removal, so the check below can tell that the same curve object moved down
    // and was not rebuilt.
    GFXCurve* second = Curve(1);
    Run("shape.removeCurve ( hDummy, 0 )");
    EXPECT_EQ(Call("getCurveCount", "hDummy"), "2");
    EXPECT_EQ(Curve(0), second);
    EXPECT_EQ(Curve(0)->GetKind(), 2u);
}

TEST_F(ShapeCurves, EveryCurveFunctionGivesItsDefaultForBadArguments) {
    // The point at (1, 1, 1) and the white colour differ from the zero defaults, so a bad index
    // mistaken for curve 0 would show in what evaluateCurve returns.
    Run("shape.addCurve ( hDummy, 0 ) shape.addCurvePoint ( hDummy, 0, 1, 1, 1 )");
    const std::map<std::string, std::string> defaults = {
        {"addCurve", "false"},          {"removeCurve", ""},
        {"getCurveCount", "0"},         {"addCurvePoint", ""},
        {"removeCurvePoint", ""},       {"getCurvePointCount", "0"},
        {"getCurvePoint", "0, 0, 0"},   {"setCurvePoint", ""},
        {"setCurveStartColor", ""},     {"setCurveEndColor", ""},
        {"setCurveStartOpacity", ""},   {"setCurveEndOpacity", ""},
        {"getCurveStartColor", "0, 0, 0"}, {"getCurveEndColor", "0, 0, 0"},
        {"evaluateCurve", "0, 0, 0, 0, 0, 0, 0"}, {"getCurveLength", "0"},
    };
    for (const auto& entry : defaults) {
        for (const char* bad : {"nil", "hUser", "hCamera", "-1", "'hDummy'"}) {
            // The map is walked in name order, so addCurve comes first. Letting it give the camera
            // a curve 0 would turn the later hCamera calls into valid ones.
            if (entry.first == "addCurve" && std::string(bad) == "hCamera") continue;  // it becomes a shape
            EXPECT_EQ(ScriptCaseTable::Call(Lua(), "shape", entry.first, std::string(bad) + ", 0, 0, 0, 0, 0, 0"),
                      entry.second)
                << entry.first << " with " << bad;
        }
        // A curve index outside the curves.
        if (entry.first != "addCurve" && entry.first != "getCurveCount") {
            // One curve exists, so index 1 is the first one outside. The two skipped functions
            // take no curve index.
            for (const char* index : {"1", "-1", "2 ^ 31", "-1e9"}) {
                EXPECT_EQ(ScriptCaseTable::Call(Lua(), "shape", entry.first,
                                                std::string("hDummy, ") + index + ", 0, 0, 0, 0"),
                          entry.second)
                    << entry.first << " with curve " << index;
            }
        }
    }
    // Setters give the same result whether or not they act, so the curve itself is checked: still
    // one point, still opaque white.
    EXPECT_EQ(Curve(0)->GetPointCount(), 1u);
    EXPECT_EQ(Curve(0)->GetStartColor(), 0xFFFFFFFFu);
}

}  // namespace

}  // namespace ShapeCurvesTestFile
