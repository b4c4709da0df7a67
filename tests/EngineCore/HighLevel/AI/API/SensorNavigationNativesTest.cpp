// The sensor and navigation natives seen from a plug-in: called by slot through the probe plug-in's table on
// objects of a real game, each compared with its script function of the same name on a twin (twin objects for
// the sensors, twin scenes with the same navigation mesh of nine nodes in two regions for the navigation), with
// the index, byte, bit and space rules and the node checks they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "TwinNativesFixture.h"

namespace SensorNavigationNativesTestFile {

namespace {

using namespace NativeCallTestSupport;

const Q3VX::AIVariable kNil;

// Slots of the natives the tests call by name.
enum Slot : uint32_t {
    kSetTargetNode = 802, kSetSpeedLimit = 805, kGetSpeedLimit = 806, kGetNode = 809, kGetTargetNode = 810,
    kSetRandomTargetNode = 814, kSetNearestTargetNode = 815, kSetNearestNode = 816, kGetPathMaxLength = 818,
    kEnableNodesInBox = 821, kIsNodeEnabled = 825, kIsNodeInUse = 826, kGetNodeTranslation = 823,
    kGetSensorCount = 1154, kIsActiveAt = 1156, kRemoveAt = 1159, kAdd = 1160, kGetIDAt = 1161, kSetIDAt = 1162,
    kGetShapeTypeAt = 1163, kSetBoxCenterAt = 1168, kSetBoxSizeAt = 1169, kGetBoxCenterAt = 1170,
    kGetBoxSizeAt = 1171, kSetCategoryBitAt = 1172, kGetCategoryBitAt = 1173,
};

class SensorNavigationNatives : public TwinNativesFixture {
protected:
    void TearDown() override {
        EndCall();
        ReleaseObjects();
        for (Scene* made : m_scenes) made->Release();
        NativeCallFixture::TearDown();
    }

    // A new scene, released after the test; with the nine-node mesh when asked: six nodes on a 3 x 2 grid of
    // spacing 1 at (0..2, 0, 0..1), three on a row at (6..8, 0, 0), a region of their own. The build orders the
    // nodes by x, then z: node 4 stands at (2, 0, 0), nodes 6 to 8 on the row.
    Scene* NewScene(const char* name, bool withMesh) {
        Scene* made = Kernel::GetInstance()->GetSceneFactory()->CreateScene(String(name), String());
        EXPECT_NE(made, nullptr);
        if (made == nullptr) return nullptr;
        m_scenes.push_back(made);
        SceneNavigationManager* mesh = made->GetNavigationManager();
        EXPECT_NE(mesh, nullptr);
        if (!withMesh || mesh == nullptr) return made;
        for (int z = 0; z < 2; ++z) {
            for (int x = 0; x < 3; ++x) mesh->AddNode(Vector3(float(x), 0.0f, float(z)));
        }
        for (int x = 6; x < 9; ++x) mesh->AddNode(Vector3(float(x), 0.0f, 0.0f));
        EXPECT_TRUE(mesh->Build());
        EXPECT_EQ(mesh->GetNodeCount(), 9u);
        EXPECT_EQ(mesh->GetRegionCount(), 2u);
        return made;
    }
    // A new object in the scene at the global position, released after the test.
    Object* MakeIn(Scene* in, const Vector3& position, uint32_t type = kTypeDummy) {
        Object* made = Make(type, false);
        made->GetTransform().SetTranslation(position, kGlobalSpace);
        made->UpdateHierarchyTransforms(true);
        EXPECT_TRUE(in->AddObject(made));
        return made;
    }

    // Each slot of the package called on the first twin, its script function on the second, with the same
    // numbers after the twin's handle; then on a handle of another kind, nil and the plain object.
    void CompareTwins(const ScriptAPIPackage& package, const Q3VX::AIVariable twins[2],
                      const std::vector<Q3VX::AIVariable>& others, const std::vector<float>& numbers,
                      const std::vector<uint32_t>& skippedSlots = {}) {
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            const uint32_t slot = package.GetNativeAt(i)->slot;
            if (std::find(skippedSlots.begin(), skippedSlots.end(), slot) != skippedSlots.end()) continue;
            Arguments arguments[2] = {{twins[0]}, {twins[1]}};
            for (Arguments& list : arguments) {
                for (float number : numbers) list.push_back(N(number));
            }
            EXPECT_EQ(Call(slot, arguments[0]), Script(package, FunctionOf(slot), arguments[1])) << FunctionOf(slot);
            for (const Q3VX::AIVariable& other : others) {
                arguments[0][0] = other;
                EXPECT_EQ(Call(slot, arguments[0]), Script(package, FunctionOf(slot), arguments[0])) << FunctionOf(slot);
            }
        }
    }

    static std::string SensorState(Object* target) {
        const ObjectSensorAttributes* sensors = target->HasType(kTypeSensor) ? target->GetSensorAttributes() : nullptr;
        if (sensors == nullptr) return "none";
        std::string text;
        for (uint32_t i = 0; i < sensors->GetSensorCount(); ++i) {
            const ObjectSensorAttributes::Sensor& s = sensors->GetSensorAt(i);
            char line[128];
            std::snprintf(line, sizeof(line), "%u: active %d id %u shape %u bits %x %x radius %g ", i,
                          sensors->IsSensorActive(i) ? 1 : 0, s.id, s.shapeType, s.categoryBits, s.maskBits, s.radius);
            const Box box = sensors->GetBoxAt(i);
            text += line + VectorText(box.min) + " / " + VectorText(box.max) + "\n";
        }
        return text;
    }
    static std::string NavigationState(Object* walker) {
        const NAVController* c = walker->GetNAVController();
        if (c == nullptr) return "none";
        char text[160];
        std::snprintf(text, sizeof(text), "node %d target %d region %d accel %g limit %g height %g wait %g max %g",
                      c->GetCurrentNode(), c->GetTargetNode(), c->GetRegion(), c->GetAcceleration(),
                      c->GetSpeedLimit(), c->GetHeightOffset(), c->GetWaitTimeout(), c->GetPathMaxLength());
        return text + VectorText(walker->GetTransform().GetTranslation(kGlobalSpace));
    }
    static std::string MeshState(Scene* in) {
        const SceneNavigationManager* mesh = in->GetNavigationManager();
        std::string text;
        for (uint32_t i = 0; i < mesh->GetNodeCount(); ++i) text += std::to_string(mesh->GetNode(int32_t(i)).flags) + " ";
        return text;
    }

private:
    std::vector<Scene*> m_scenes;
};

TEST_F(SensorNavigationNatives, EverySensorNativeActsAsItsScriptFunction) {
    Object* twins[2] = {Make(kTypeDummy), Make(kTypeDummy)};
    for (Object* twin : twins) twin->GetTransform().SetTranslation(Vector3(2, -1, 4), kGlobalSpace);
    Object* plain = Make(kTypeDummy);
    const ScriptAPIPackage& package = AIScriptAPI_Sensor::GetInstance();
    for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
        EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[package.GetNativeAt(i)->slot - 1].package, "sensor");
    }
    const Q3VX::AIVariable handles[2] = {O(twins[0]), O(twins[1])};
    // Sensors first, so that the sets below find some; removeAll and removeAt in the last sets take them away.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Call(kAdd, {handles[0], N(float(i))}), Script(package, "add", {handles[1], N(float(i))}));
    }
    const std::vector<std::vector<float>> numberSets = {
        {0, 1.5f, 2, 3, 0.5f, 0},
        {1, 300, -1, 3, 0.25f, 1},
        {2.9f, 33, 1, 0, -4, 2},
        {-1, 20, 0, 7, 0, 5},
        {1, 2, 5, 6, 7, 0},
    };
    for (const std::vector<float>& numbers : numberSets) {
        CompareTwins(package, handles, {S(scene), kNil, O(plain)}, numbers);
        EXPECT_EQ(SensorState(twins[0]), SensorState(twins[1]));
    }
}

TEST_F(SensorNavigationNatives, SensorsKeepTheirByteBitAndSpaceRules) {
    Object* target = Make(kTypeDummy);
    target->GetTransform().SetTranslation(Vector3(0, 5, 0), kGlobalSpace);
    target->UpdateHierarchyTransforms(true);
    const Q3VX::AIVariable h = O(target);
    EXPECT_EQ(Call(kAdd, {h, N(7)}), "true");
    EXPECT_EQ(Call(kGetSensorCount, {h}) + " " + Call(kGetShapeTypeAt, {h, N(0)}), "1 7");
    struct Case {
        const char* what;
        uint32_t setter;
        Arguments set;
        uint32_t getter;
        Arguments get;
        std::string expected;
    };
    const Case cases[] = {
        {"an ID keeps its low byte", kSetIDAt, {h, N(0), N(300)}, kGetIDAt, {h, N(0)}, "44"},
        {"-1 is 255", kSetIDAt, {h, N(0), N(-1)}, kGetIDAt, {h, N(0)}, "255"},
        {"an ID past the count", kSetIDAt, {h, N(1), N(9)}, kGetIDAt, {h, N(1)}, "nil"},
        {"a negative index", kSetIDAt, {h, N(-1), N(9)}, kGetIDAt, {h, N(-1)}, "nil"},
        {"bit 33 is bit 1", kSetCategoryBitAt, {h, N(0), N(33), B(true)}, kGetCategoryBitAt, {h, N(0), N(1)}, "true"},
        {"bit 20 names none", kSetCategoryBitAt, {h, N(0), N(20), B(true)}, kGetCategoryBitAt, {h, N(0), N(20)},
         "false"},
        {"a local centre", kSetBoxCenterAt, {h, N(0), N(1), N(2), N(3), N(2)}, kGetBoxCenterAt, {h, N(0), N(2)},
         "1, 2, 3"},
        {"the size keeps the centre", kSetBoxSizeAt, {h, N(0), N(4), N(2), N(6)}, kGetBoxCenterAt, {h, N(0), N(2)},
         "1, 2, 3"},
        {"the size set", kSetBoxSizeAt, {h, N(0), N(4), N(2), N(6)}, kGetBoxSizeAt, {h, N(0)}, "4, 2, 6"},
        {"a global centre", kSetBoxCenterAt, {h, N(0), N(1), N(6), N(3), N(0)}, kGetBoxCenterAt, {h, N(0), N(2)},
         "1, 1, 3"},
        {"a centre read in global space", kSetBoxSizeAt, {h, N(0), N(4), N(2), N(6)}, kGetBoxCenterAt,
         {h, N(0), N(0)}, "1, 6, 3"},
    };
    for (const Case& c : cases) {
        Call(c.setter, c.set);
        EXPECT_EQ(Call(c.getter, c.get), c.expected) << c.what;
    }
    EXPECT_EQ(target->GetSensorAttributes()->GetSensorAt(0).categoryBits, 0x3u);
    // The only sensor removed takes the sensor attributes with it.
    Call(kRemoveAt, {h, N(1)});
    EXPECT_TRUE(target->HasType(kTypeSensor));
    Call(kRemoveAt, {h, N(0)});
    EXPECT_FALSE(target->HasType(kTypeSensor));
    EXPECT_EQ(Call(kGetSensorCount, {h}) + " " + Call(kIsActiveAt, {h, N(0)}) + " " + Call(kGetIDAt, {h, N(0)}),
              "0 false nil");
    EXPECT_EQ(Call(kAdd, {S(scene), N(1)}) + " " + Call(kAdd, {kNil, N(1)}), "false false");
}

// A box's size is the distance between its corners on each axis, whichever corner is the larger; a sphere reads its
// centre and maximum corner alike, and an index out of range gives three nils.
TEST_F(SensorNavigationNatives, BoxSizesAreTheCornersDistancesInEitherOrder) {
    Object* target = Make(kTypeDummy);
    const Q3VX::AIVariable h = O(target);
    ASSERT_EQ(Call(kAdd, {h, N(2)}), "true");
    ASSERT_EQ(Call(kAdd, {h, N(1)}), "true");
    ObjectSensorAttributes* sensors = target->GetSensorAttributes();
    const struct {
        uint32_t index;
        Vector3 first;
        Vector3 second;
        float read;
        const char* expected;
    } cases[] = {
        {0, Vector3(-1, -2, -3), Vector3(1, 2, 3), 0, "2, 4, 6"},
        {0, Vector3(1, 2, 3), Vector3(-1, -2, -3), 0, "2, 4, 6"},
        {1, Vector3(5, 5, 5), Vector3(4, 7, 5), 1, "1, 2, 0"},
        {0, Vector3(), Vector3(), 2, "nil, nil, nil"},
        {0, Vector3(), Vector3(), -1, "nil, nil, nil"},
    };
    for (const auto& c : cases) {
        sensors->SetBoxAt(c.index, Box(c.first, c.second));
        EXPECT_EQ(Call(kGetBoxSizeAt, {h, N(c.read)}), c.expected) << c.read;
    }
    EXPECT_EQ(Call(kGetBoxSizeAt, {O(Make(kTypeDummy)), N(0)}), "nil, nil, nil");
}

TEST_F(SensorNavigationNatives, EveryNavigationNativeActsAsItsScriptFunction) {
    Scene* scenes[2] = {NewScene("NativeTwin", true), NewScene("ScriptTwin", true)};
    ASSERT_TRUE(scenes[0] != nullptr && scenes[1] != nullptr);
    Object* walkers[2] = {MakeIn(scenes[0], Vector3(0.2f, 0, 0.1f)), MakeIn(scenes[1], Vector3(0.2f, 0, 0.1f))};
    Object* goals[2] = {MakeIn(scenes[0], Vector3(2, 0, 1)), MakeIn(scenes[1], Vector3(2, 0, 1))};
    Object* plain = Make(kTypeDummy);
    const ScriptAPIPackage& package = AIScriptAPI_Navigation::GetInstance();
    for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
        EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[package.GetNativeAt(i)->slot - 1].package, "navigation");
    }
    EXPECT_EQ(Call(kSetNearestNode, {O(walkers[0]), O(goals[0])}),
              Script(package, "setNearestNode", {O(walkers[1]), O(goals[1])}));
    EXPECT_EQ(Call(kSetNearestNode, {O(walkers[0]), O(walkers[0])}),
              Script(package, "setNearestNode", {O(walkers[1]), O(walkers[1])}));
    const std::vector<std::vector<float>> numberSets = {
        {1, 2.5f, 0.5f, -1, 3, 0.25f, 1, 1},
        {-5, 0, 0, 0, 2, 1, 1, 0},
        {4.9f, 9, 40, 0, 0, 0, 0, 0},
        {8, 1e30f, -1e30f, 3, 0, 0, 0, 1},
    };
    for (const std::vector<float>& numbers : numberSets) {
        // The object natives on the twin walkers, which stay on the mesh (a number is no other object); the
        // random target is checked by its rules below.
        const std::vector<uint32_t> skipped = {kSetRandomTargetNode, kSetNearestNode};
        const Q3VX::AIVariable objects[2] = {O(walkers[0]), O(walkers[1])};
        CompareTwins(package, objects, {S(scenes[0]), kNil, O(plain)}, numbers, skipped);
        const Q3VX::AIVariable meshes[2] = {S(scenes[0]), S(scenes[1])};
        CompareTwins(package, meshes, {O(walkers[0]), kNil}, numbers, skipped);
        EXPECT_EQ(NavigationState(walkers[0]), NavigationState(walkers[1]));
        EXPECT_EQ(MeshState(scenes[0]), MeshState(scenes[1]));
    }
}

TEST_F(SensorNavigationNatives, NavigationKeepsToTheMeshAndTheObjectsRegion) {
    Scene* level = NewScene("Regions", true);
    Scene* bare = NewScene("Bare", false);
    ASSERT_TRUE(level != nullptr && bare != nullptr);
    Object* walker = MakeIn(level, Vector3(0, 0, 0));
    Object* beside = MakeIn(level, Vector3(5.9f, 0, 0));
    Object* plain = MakeIn(level, Vector3(1, 0, 0));
    const Q3VX::AIVariable h = O(walker);

    // Without a controller, and on a bad handle, the getters read 0 and the path length the largest float.
    char largest[32];
    std::snprintf(largest, sizeof(largest), "%g", double(FLT_MAX));
    for (const Q3VX::AIVariable& none : {O(plain), S(level), kNil}) {
        EXPECT_EQ(Call(kGetSpeedLimit, {none}) + " " + Call(kGetNode, {none}) + " " + Call(kGetPathMaxLength, {none}),
                  "0 nil " + std::string(largest));
    }
    EXPECT_EQ(Call(kSetNearestNode, {h, O(walker)}), "true");
    EXPECT_EQ(Call(kGetNode, {h}), "0");
    Call(kSetSpeedLimit, {h, N(-5)});
    EXPECT_EQ(Call(kGetSpeedLimit, {h}), "0");
    for (float node : {9.0f, 4294967040.0f, -1e9f}) EXPECT_EQ(Call(kSetTargetNode, {h, N(node)}), "false") << node;
    EXPECT_EQ(Call(kGetTargetNode, {h}), "nil");

    // The other object stands nearest to node 6 of the other region: the target is the nearest of the walker's.
    EXPECT_EQ(Call(kSetNearestTargetNode, {h, O(beside)}), "true");
    EXPECT_EQ(Call(kGetTargetNode, {h}), "4");
    EXPECT_EQ(Call(kSetNearestTargetNode, {O(plain), O(beside)}), "false");
    EXPECT_EQ(plain->GetNAVController(), nullptr);
    EXPECT_EQ(Call(kSetRandomTargetNode, {h}), "true");

    // Node queries stop at the node count.
    EXPECT_EQ(Call(kGetNodeTranslation, {S(level), N(6)}), "6, 0, 0");
    EXPECT_EQ(Call(kGetNodeTranslation, {S(level), N(9)}) + " " + Call(kIsNodeEnabled, {S(level), N(9)}),
              "nil, nil, nil false");
    EXPECT_EQ(Call(kIsNodeInUse, {S(level), N(0)}) + " " + Call(kIsNodeInUse, {S(level), N(1)}), "false true");

    // Corners in either order give the sorted box, faces included: the four nodes in x 1..2, z 0..1.
    std::string outsideBox;
    for (int node = 0; node < 9; ++node) {
        const Vector3& at = level->GetNavigationManager()->GetNode(node).position;
        outsideBox += at.x >= 1 && at.x <= 2 && at.z <= 1 ? "false " : "true ";
    }
    EXPECT_EQ(outsideBox, "true true false false false false true true true ");
    for (const Arguments& box : {Arguments{S(level), N(1), N(-1), N(0), N(2), N(1), N(1), B(false)},
                                 Arguments{S(level), N(2), N(1), N(1), N(1), N(-1), N(0), B(false)}}) {
        std::string enabled;
        Call(kEnableNodesInBox, box);
        for (int node = 0; node < 9; ++node) enabled += Call(kIsNodeEnabled, {S(level), N(float(node))}) + " ";
        EXPECT_EQ(enabled, outsideBox);
        Arguments enable = box;
        enable.back() = B(true);
        Call(kEnableNodesInBox, enable);
    }

    // With nil the object leaves the mesh; an empty mesh gives no target.
    EXPECT_EQ(Call(kSetNearestNode, {h, kNil}), "true");
    EXPECT_EQ(Call(kGetNode, {h}), "nil");
    EXPECT_EQ(Call(kIsNodeInUse, {S(level), N(0)}), "true");
    Object* lost = MakeIn(bare, Vector3(0, 0, 0));
    EXPECT_EQ(Call(kSetNearestNode, {O(lost), O(lost)}), "false");
    ASSERT_NE(lost->GetNAVController(), nullptr);
    EXPECT_EQ(Call(kSetRandomTargetNode, {O(lost)}), "false");
}

}  // namespace

}  // namespace SensorNavigationNativesTestFile
