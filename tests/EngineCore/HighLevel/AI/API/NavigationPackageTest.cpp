// Tests of the navigation package called from Lua on a scene joined by the local user, whose navigation mesh is
// a 5 x 5 grid of spacing 1 built by the mesh's own build (node c x 5 + r stands at (c, 0, r)): the settings of a
// new controller and the defaults without one, placing an object on the nearest node and raising it by its
// height offset, node flags by scene handle, boxes given corner first or corner last, and the target and path.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cfloat>
#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace NavigationPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Fixture of the tests below: it registers the package, builds the mesh and makes three objects
// that the Lua snippets reach by global names. Googletest constructs a new fixture for each test,
// so a controller or a disabled node left by one test is not meant to be relied on by the next.
class NavigationPackage : public ObjectPackageFixture {
protected:
    // The order matters: the scene must exist before its handle is published as hScene and before
    // its navigation manager is asked for.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Navigation::GetInstance());
        SetUpScene();
        SetHandle("hScene", kAIHandleKindScene, scene);
        SceneNavigationManager* mesh = scene->GetNavigationManager();
        ASSERT_NE(mesh, nullptr);
        // The column loop is the outer one, which gives the numbering the tests have written in as
        // literals: (2, 0, 3) is added as node 2 x 5 + 3 = 13. Swapping the loops would make it
        // node 17 and break those numbers.
        for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 5; ++r) mesh->AddNode(Vector3(float(c), 0.0f, float(r)));
        }
        // Building comes after the last node is added. The count checked next shows that the build
        // kept all 25, so 24 is the last valid index and 25 the first one outside.
        ASSERT_TRUE(mesh->Build());
        ASSERT_EQ(mesh->GetNodeCount(), 25u);
        walker = NewObject("hWalker", kTypeDummy);
        goal = NewObject("hGoal", kTypeDummy);
        // Deliberately off the grid, yet clearly nearest to node 13 at (2, 0, 3): the squared
        // distance is 0.04 + 0.16 + 0.01 = 0.21, against 0.81 to the next candidate at (3, 0, 3).
        // Tests that expect 13 depend on this position.
        goal->GetTransform().SetTranslation(Vector3(2.2f, 0.4f, 3.1f), kGlobalSpace);
        ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
    }

    // Kept for the tests that compare the engine's own state with what the scripts report. SetUp
    // fills both pointers anew for each test.
    Object* walker = nullptr;
    Object* goal = nullptr;
};

// The cases share one Lua state and run in order: hPlain is read first without a controller, then
// setNearestNode gives hWalker the controller that the later cases read and change. Moving that
// case down would make the settings cases read the defaults instead.
TEST_F(NavigationPackage, ANewControllerHasItsSettingsAndNoControllerGivesTheDefaults) {
    // A row holds a name, a function and its expected results, either as text joined by commas or
    // as numbers with a tolerance. The first row has nine calls but eleven values, since
    // getVelocity returns three. The two cases with -5 differ on purpose: the speed limit is held
    // at 0 or above, while the acceleration is stored as given.
    RunCases(R"(
        return {
            { "no controller", function ( ) return navigation.getAcceleration ( hPlain ), navigation.getSpeedLimit ( hPlain ),
                navigation.getHeightOffset ( hPlain ), navigation.getWaitTimeout ( hPlain ), navigation.getNode ( hPlain ),
                navigation.getTargetNode ( hPlain ), navigation.getPathNodeCount ( hPlain ), navigation.getPathNodeAt ( hPlain, 0 ),
                navigation.getVelocity ( hPlain ) end, "0, 0, 0, 0, nil, nil, 0, nil, 0, 0, 0" },
            { "path maximum without a controller", function ( ) return navigation.getPathMaxLength ( hPlain ),
                navigation.getPathMaxLength ( hUser ) end, { 3.4028235e38, 3.4028235e38, tolerance = 1e31 } },
            { "setters without a controller make none", function ( ) navigation.setSpeedLimit ( hPlain, 4 )
                return navigation.getSpeedLimit ( hPlain ), navigation.setTargetNode ( hPlain, 3 ) end, "0, false" },
            { "nearest node makes a controller", function ( ) return navigation.setNearestNode ( hWalker, hGoal ),
                navigation.getNode ( hWalker ) end, "true, 13" },
            { "new settings", function ( ) return navigation.getAcceleration ( hWalker ), navigation.getSpeedLimit ( hWalker ),
                navigation.getHeightOffset ( hWalker ), navigation.getWaitTimeout ( hWalker ) end, "1, 10, 0, 1" },
            { "new path maximum", function ( ) return navigation.getPathMaxLength ( hWalker ) end,
                { 3.4028235e38, tolerance = 1e31 } },
            { "speed limit -5 stores 0", function ( ) navigation.setSpeedLimit ( hWalker, -5 )
                return navigation.getSpeedLimit ( hWalker ) end, "0" },
            { "acceleration -5 stays", function ( ) navigation.setAcceleration ( hWalker, -5 )
                return navigation.getAcceleration ( hWalker ) end, "-5" },
            { "wait timeout", function ( ) navigation.setWaitTimeout ( hWalker, 2.5 )
                return navigation.getWaitTimeout ( hWalker ) end, "2.5" },
        }
    )");
    // The cases above compare within 1e31; this one is exact. Lua's text for the number has fewer
    // digits than the value, but parsing it as a float rounds back to FLT_MAX.
    EXPECT_EQ(std::stof(Eval("navigation.getPathMaxLength ( hWalker )")), FLT_MAX);
}

// The walker starts far off the mesh at (-3, 7, -3), where node 0 would be its own nearest node.
// Landing on (2, 0, 3) proves that the search starts from the second object's position and not
// from the walker's.
TEST_F(NavigationPackage, AnObjectStandsOnTheNearestNodeRaisedByItsHeightOffsetOnce) {
    walker->GetTransform().SetTranslation(Vector3(-3.0f, 7.0f, -3.0f), kGlobalSpace);
    EXPECT_EQ(Call("setNearestNode", "hWalker, hGoal"), "true");
    // Returns the whole translation, read afresh at each call, so the checks after setHeightOffset
    // see the moved object without any controller update in between.
    const auto Y = [this] { return walker->GetTransform().GetTranslation(kGlobalSpace); };
    EXPECT_EQ(Y().x, 2.0f);
    EXPECT_EQ(Y().y, 0.0f);
    EXPECT_EQ(Y().z, 3.0f);
    Run("navigation.setHeightOffset ( hWalker, 2 )");
    EXPECT_FLOAT_EQ(Y().y, 2.0f);
    // The offset is measured from the node and not added to the current height: setting 2 twice
    // leaves y at 2, where an accumulating version would reach 4.
    Run("navigation.setHeightOffset ( hWalker, 2 )");
    EXPECT_FLOAT_EQ(Y().y, 2.0f);
    EXPECT_EQ(Call("getHeightOffset", "hWalker"), "2");

    // The node it stands on is in use, which the script reads as false; a free one reads true.
    RunCases(R"(
        return {
            { "in use", function ( ) return navigation.isNodeInUse ( hScene, 13 ), navigation.isNodeInUse ( hScene, 0 ) end,
                "false, true" },
            { "outside the mesh", function ( ) return navigation.isNodeInUse ( hScene, 25 ), navigation.isNodeInUse ( hScene, -1 ),
                navigation.isNodeEnabled ( hScene, 2 ^ 31 ), navigation.isNodeOnBorder ( hScene, -5 ),
                navigation.getNodeTranslation ( hScene, 25 ) end, "false, false, false, false, nil, nil, nil" },
            { "another kind of handle", function ( ) return navigation.isNodeInUse ( hWalker, 0 ),
                navigation.getNodeTranslation ( hUser, 0 ) end, "false, nil, nil, nil" },
            { "border", function ( ) return navigation.isNodeOnBorder ( hScene, 0 ), navigation.isNodeOnBorder ( hScene, 12 ) end,
                "true, false" },
            { "translation", function ( ) return navigation.getNodeTranslation ( hScene, 13 ) end, "2, 0, 3" },
        }
    )");

    // Without a second object the walker leaves the mesh and its node is free again.
    EXPECT_EQ(Call("setNearestNode", "hWalker, nil"), "true");
    EXPECT_EQ(Call("getNode", "hWalker"), "nil");
    EXPECT_EQ(Call("isNodeInUse", "hScene, 13"), "true");
    // A user handle as the second argument counts as no object, just like nil, so the call still
    // succeeds. As the first argument, in the next line, it fails, because there is then no object
    // to act on.
    EXPECT_EQ(Call("setNearestNode", "hPlain, hUser"), "true");
    EXPECT_EQ(Call("setNearestNode", "hUser, hGoal"), "false");
}

// Checks box selection through the flags the scripts read, then single nodes by index, where 25
// and -1 must change nothing.
TEST_F(NavigationPackage, BoxCornersInEitherOrderEnableTheSameNodesFacesIncluded) {
    // Nodes 0, 1, 5 and 6 stand in the box from (0, -1, 0) to (1, 1, 1), two of them on its faces.
    const char* const boxes[] = {"0, -1, 0, 1, 1, 1", "1, 1, 1, 0, -1, 0", "1, -1, 0, 0, 1, 1"};
    // The third box swaps only x between its corners, so neither corner is the smallest on all
    // axes. Ordering the corners as a pair would pass the first two boxes and fail here; the
    // bounds have to be sorted axis by axis.
    for (const char* box : boxes) {
        SCOPED_TRACE(box);
        Run(std::string("navigation.enableNodesInBox ( hScene, ") + box + ", false )");
        std::string enabled;
        // The first four nodes lie in the box, node 6 at (1, 0, 1) touching its x = 1 and z = 1
        // faces. Nodes 2, 7 and 10 are one step outside and must keep their flag.
        for (int node : {0, 1, 5, 6, 2, 7, 10}) enabled += Call("isNodeEnabled", "hScene, " + std::to_string(node)) + " ";
        EXPECT_EQ(enabled, "false false false false true true true ");
        // Also restores the mesh for the next box. Without it the nodes would still be disabled
        // from the previous pass, and a box that selected nothing would go unnoticed.
        Run(std::string("navigation.enableNodesInBox ( hScene, ") + box + ", true )");
        EXPECT_EQ(Call("isNodeEnabled", "hScene, 6"), "true");
    }
    Run("navigation.enableNode ( hScene, 7, false ) navigation.enableNode ( hScene, 25, false ) "
        "navigation.enableNode ( hScene, -1, false )");
    EXPECT_EQ(Call("isNodeEnabled", "hScene, 7"), "false");
    EXPECT_NE(scene->GetNavigationManager()->GetNode(7).flags & kNavigationNodeDisabled, 0);
    // The last valid node is untouched, so index 25 was ignored and not clamped to 24.
    EXPECT_EQ(Call("isNodeEnabled", "hScene, 24"), "true");
    Run("navigation.enableNode ( hScene, 7, true )");
    EXPECT_EQ(Call("isNodeEnabled", "hScene, 7"), "true");
}

// The walker is put on the mesh first because setTargetNode answers false for an object without a
// controller, which would hide the range checks.
TEST_F(NavigationPackage, TargetsStayInsideTheMeshAndThePathStartsAtTheTarget) {
    ASSERT_EQ(Call("setNearestNode", "hWalker, hGoal"), "true");
    // Refused targets leave the target as it was, here nil. -1 is accepted as "no target", while
    // -2 is refused. Fractions truncate, so 24.9 is node 24 and still inside.
    RunCases(R"(
        return {
            { "the node count is outside", function ( ) return navigation.setTargetNode ( hWalker, 25 ),
                navigation.getTargetNode ( hWalker ) end, "false, nil" },
            { "negative and huge", function ( ) return navigation.setTargetNode ( hWalker, -2 ),
                navigation.setTargetNode ( hWalker, 2 ^ 31 ), navigation.getTargetNode ( hWalker ) end, "false, false, nil" },
            { "no target and -1", function ( ) return navigation.setTargetNode ( hWalker, -1 ) end, "true" },
            { "NaN reads as node 0", function ( ) return navigation.setTargetNode ( hWalker, 0 / 0 ),
                navigation.getTargetNode ( hWalker ) end, "true, 0" },
            { "the last node", function ( ) return navigation.setTargetNode ( hWalker, 24.9 ),
                navigation.getTargetNode ( hWalker ) end, "true, 24" },
        }
    )");
    // One step of the controller toward node 24, the target left by the last case, comes before
    // the path and speed are read.
    walker->GetNAVController()->Update(0.01f);
    RunCases(R"(
        return {
            { "path", function ( ) return navigation.getPathNodeCount ( hWalker ) > 0, navigation.getPathNodeAt ( hWalker, 0 ),
                navigation.getPathNodeAt ( hWalker, -1 ), navigation.getPathNodeAt ( hWalker, 100 ) end, "true, 24, nil, nil" },
            { "moving", function ( ) return navigation.getSpeed ( hWalker ) > 0, navigation.getTargetNodeDistance ( hWalker ) >= 0 end,
                "true, true" },
            { "a random target", function ( ) return navigation.setRandomTargetNode ( hWalker ), navigation.setRandomTargetNode ( hPlain ) end,
                "true, false" },
            { "the nearest target", function ( ) return navigation.setNearestTargetNode ( hWalker, hGoal ),
                navigation.getTargetNode ( hWalker ), navigation.setNearestTargetNode ( hWalker, nil ) end, "true, 13, false" },
        }
    )");
    // A short maximum cuts the path at its far end: the target moves nearer.
    Run("navigation.setTargetNode ( hWalker, 4 )");
    // The earlier cases left node 13 as the target, so the controller is stepped again before the
    // path to node 4 is counted.
    walker->GetNAVController()->Update(0.01f);
    const std::string before = Call("getPathNodeCount", "hWalker");
    // Node 4 stands at (0, 0, 4), about 2.24 from the walker near (2, 0, 3) even in a straight
    // line, so a maximum of 0.5 has to cut the path. No update follows: the cut must happen within
    // the setter itself.
    Run("navigation.setPathMaxLength ( hWalker, 0.5 )");
    EXPECT_EQ(Call("getPathMaxLength", "hWalker"), "0.5");
    EXPECT_LT(std::stoi(Call("getPathNodeCount", "hWalker")), std::stoi(before));
    EXPECT_NE(Call("getTargetNode", "hWalker"), "4");
}

// An empty text in the table stands for a function that returns nothing. The getPathMaxLength
// entry is FLT_MAX as Lua prints it.
TEST_F(NavigationPackage, EveryFunctionAnswersItsDefaultForBadHandles) {
    ASSERT_EQ(Call("setNearestNode", "hWalker, hGoal"), "true");
    const std::map<std::string, std::string> defaults = {
        {"setTargetNode", "false"}, {"setAcceleration", ""}, {"getAcceleration", "0"}, {"setSpeedLimit", ""},
        {"getSpeedLimit", "0"}, {"setHeightOffset", ""}, {"getHeightOffset", "0"}, {"setWaitTimeout", ""},
        {"getWaitTimeout", "0"}, {"getNode", "nil"}, {"getTargetNode", "nil"}, {"getTargetNodeDistance", "0"},
        {"getSpeed", "0"}, {"getVelocity", "0, 0, 0"}, {"setRandomTargetNode", "false"},
        {"setNearestTargetNode", "false"}, {"setNearestNode", "false"}, {"setPathMaxLength", ""},
        {"getPathMaxLength", "3.4028234663853e+38"}, {"getPathNodeCount", "0"}, {"getPathNodeAt", "nil"},
        {"enableNodesInBox", ""}, {"enableNode", ""}, {"getNodeTranslation", "nil, nil, nil"},
        {"isNodeOnBorder", "false"}, {"isNodeEnabled", "false"}, {"isNodeInUse", "false"},
    };
    // The user handle names neither an object nor a scene.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Navigation::GetInstance(), "hWalker", {"nil", "hUser", "0"},
                                        defaults);
    // A second drive with the scene as the good handle, since functions such as enableNode and
    // getNodeTranslation take a scene where the others take an object.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Navigation::GetInstance(), "hScene", {"nil", "hUser"},
                                        defaults);
}

}  // namespace

}  // namespace NavigationPackageTestFile
