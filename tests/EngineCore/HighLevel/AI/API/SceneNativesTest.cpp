// The scene natives seen from a plug-in: called by slot through the probe plug-in's table on scenes of a real
// game, each compared with its script function of the same name (twin scenes given the same calls must read
// back alike), with the object lists, tags, rays, settings, ocean and terrain rules they share.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/TextureFileFixtures.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "MessageQueueText.h"
#include "NativeCallFixture.h"

namespace SceneNativesTestFile {

namespace {

using namespace NativeCallTestSupport;
using GFXMeshTestSupport::AddMeshSubset;
using GFXMeshTestSupport::BoxCorners;
using Arguments = std::vector<Q3VX::AIVariable>;

Q3VX::AIVariable N(float number) { return Q3VX::AIVariable::Number(number); }
Q3VX::AIVariable T(const char* text) { return PluginText(text); }
Q3VX::AIVariable B(bool flag) { return PluginBoolean(flag); }
const Q3VX::AIVariable kNil;

// Slots of the scene natives the tests call by name.
enum Slot : uint32_t {
    kGetName = 972, kGetUserCount = 973, kGetUserAt = 974, kGetTaggedObjectCount = 977, kGetTaggedObjectAt = 978,
    kGetTaggedObjectTagAt = 979, kGetObjectTag = 981, kDestroyRuntimeObject = 984, kCombineRuntimeObjectsGroup = 985,
    kSetBackgroundColor = 986, kGetBackgroundColor = 987, kSetBackgroundOpacity = 988, kGetBackgroundOpacity = 989,
    kSetFogDensity = 1002, kGetFogDensity = 1003, kSetFogColor = 1004, kGetFogColor = 1005, kCreateOcean = 1006,
    kDestroyOcean = 1007, kSetOceanSurfaceColor = 1018, kGetOceanSurfaceColor = 1019,
    kGetOceanSurfaceColorFactor = 1021, kGetOceanHeight = 1024, kGetOceanNormal = 1025, kSetColorLevels = 1041,
    kGetColorLevels = 1042, kSetColorContrast = 1045, kGetColorContrast = 1046, kGetObjectCount = 1057,
    kGetObjectAt = 1058, kGetFirstHitCollider = 1059, kGetFirstHitColliderEx = 1060,
    kGetFirstHitColliderWithID = 1061, kGetFirstHitColliderWithIDEx = 1062, kGetFirstHitSensor = 1063,
    kGetFirstHitSensorWithID = 1064, kGetFirstHitSensorWithIDInRange = 1065, kGetFirstHitTerrainChunk = 1066,
    kGetTerrainHeight = 1067, kGetTerrainNormal = 1068, kGetTerrainStatus = 1069,
    kSetTerrainVegetationLayerMaxVisibleInstances = 1072, kGetDynamicsTimeStep = 1077,
    kSetDynamicsIterationsPerStep = 1078, kGetDynamicsIterationsPerStep = 1079, kSetPaused = 1080,
    kGetDynamicShadowsFadeDistance = 1092, kSetOceanDepthAttenuationFactor = 1103,
    kGetOceanDepthAttenuationFactor = 1104, kGetOceanReflectedObjectsMaxSurfaceDistance = 1106, kIsPaused = 1117,
    kSetGammaCorrection = 1118, kGetGammaCorrection = 1119, kSetColorGradingFilteringMode = 1122,
    kGetColorGradingFilteringMode = 1123, kSetAmbientOcclusionSampleCount = 1131,
    kGetAmbientOcclusionSampleCount = 1132, kGetActivationZoneCount = 1152, kGetActivationZoneNameAt = 1153,
    kSendEventToAllUsers = 975, kSendEventToAllObjects = 976, kGetTaggedObject = 980, kSetObjectTag = 982,
    kCreateRuntimeObject = 983, kSetBackgroundTexture = 990, kSetSkyBoxFaceMap = 997,
    kSetOceanSurfaceColorFactor = 1020, kSetOceanFoamMap = 1026, kSetRuntimeObjectTag = 1115,
    kSetBackgroundPixelMap = 1116, kSetColorGradingTexture = 1124, kCreateActivationZone = 1146,
    kSetActivationZoneExtents = 1147, kEnableActivationZone = 1148, kIsActivationZoneEnabled = 1149,
    kDestroyActivationZone = 1150,
};

// The water at a point: twin oceans have waves of their own, so these are compared on one scene.
bool IsWaterQuery(uint32_t slot) { return slot == kGetOceanHeight || slot == kGetOceanNormal; }

// The script function name of a slot.
const char* FunctionOf(uint32_t slot) { return Q3VX::kAIFunctionIdentifiers[slot - 1].function; }

class SceneNatives : public InCallNativeFixture {
protected:
    void TearDown() override {
        EndCall();
        ReleaseObjects();
        for (GFXMesh* mesh : m_meshes) mesh->Release();
        for (GFXMaterial* material : m_materials) material->Release();
        for (Scene* made : m_scenes) made->Release();
        NativeCallFixture::TearDown();
    }

    Q3VX::AIVariable H(AIHandleKind kind, void* target) { return HandleValue(Handle(kind, target)); }
    Q3VX::AIVariable S(Scene* target) { return H(kAIHandleKindScene, target); }
    Q3VX::AIVariable O(Object* target) { return H(kAIHandleKindObject, target); }

    // A new scene of the name, released after the test.
    Scene* NewScene(const char* name) {
        Scene* made = Kernel::GetInstance()->GetSceneFactory()->CreateScene(String(name), String());
        EXPECT_NE(made, nullptr);
        if (made != nullptr) m_scenes.push_back(made);
        return made;
    }
    // A new object of the types at the position, released after the test; in the scene when one is given.
    Object* Make(uint32_t type, Scene* in = nullptr, const Vector3& position = Vector3()) {
        Object* made = InCallNativeFixture::Make(type, false);
        if (made == nullptr) return nullptr;
        made->GetTransform().SetTranslation(position, kGlobalSpace);
        made->UpdateHierarchyTransforms(true);
        if (in != nullptr) {
            EXPECT_TRUE(in->AddObject(made));
        }
        return made;
    }
    // A collider box of half size 1 in the scene whose subset's material has the surface ID.
    Object* Collider(Scene* in, const Vector3& position, uint8_t surfaceID) {
        Object* made = Make(kTypeShape | kTypeCollider, nullptr, position);
        GFXMesh* mesh = GFXMesh::Create();
        m_meshes.push_back(mesh);
        AddMeshSubset(mesh, BoxCorners(Vector3(1, 1, 1)));
        ObjectShapeAttributes* shape = made->GetShapeAttributes();
        EXPECT_TRUE(shape->SetMesh(mesh));
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXMaterial::Create(&resource));
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        m_materials.push_back(material);
        material->SetSurfaceID(surfaceID);
        EXPECT_TRUE(shape->GetMeshInstance()->SetSubsetMaterial(0, material));
        EXPECT_TRUE(in->AddObject(made));
        return made;
    }
    // A sensor object with one sensor of the ID: a box of half size 0.5, or a sphere of radius 1.
    Object* Sensor(Scene* in, const Vector3& position, uint8_t id, bool sphere) {
        Object* made = Make(kTypeSensor, nullptr, position);
        ObjectSensorAttributes* sensors = made->GetSensorAttributes();
        uint32_t index = 0;
        EXPECT_TRUE(sensors->AddSensor(index));
        if (sphere) {
            sensors->SetShapeTypeAt(index, kShapeTypeSphere);
            sensors->SetSphereAt(index, Sphere(Vector3(), 1.0f));
        } else {
            sensors->SetShapeTypeAt(index, kShapeTypeBox);
            sensors->SetBoxAt(index, Box(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
        }
        sensors->SetIDAt(index, id);
        sensors->SetSensorActive(index, true);
        EXPECT_TRUE(in->AddObject(made));
        made->SetState(made->GetState() | kObjectStateActive);
        made->UpdateBoundingBox();
        return made;
    }

    // A result as text: numbers "%g", 'strings', booleans, nil, and handles as "#" and their object's address.
    static std::string Text(const Q3VX::AIVariable& value, AIEngine* engine) {
        char text[48];
        switch (value.GetType()) {
            case Q3VX::AIVariable::kTypeNumber:
                // -0 reads as 0: the sign of a zero normal component is the collision library's own.
                std::snprintf(text, sizeof(text), "%g", static_cast<double>(value.GetNumberValue()) + 0.0);
                return text;
            case Q3VX::AIVariable::kTypeBoolean: return value.GetBooleanValue() ? "true" : "false";
            case Q3VX::AIVariable::kTypeString: return "'" + std::string(value.GetStringValue()) + "'";
            case Q3VX::AIVariable::kTypeHandle: return Ref(engine->GetHandleObject(value.GetHandleValue()));
            default: return "nil";
        }
    }
    static std::string Ref(const void* target) {
        char text[32];
        std::snprintf(text, sizeof(text), "#%p", target);
        return text;
    }

    // The slot's results through the plug-in's table, as text separated by ", ".
    std::string Call(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[12];
        const int count = CallSlot(slot, arguments, results);
        EXPECT_GE(count, 0) << "slot " << slot;
        std::string text;
        for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + Text(results[i], engine);
        return text;
    }
    // The script function of the slot's name with the same arguments, its results as the same text.
    std::string Script(uint32_t slot, const Arguments& arguments) {
        const ScriptAPIPackage& package = AIScriptAPI_Scene::GetInstance();
        lua_CFunction function = nullptr;
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            if (std::strcmp(package.GetFunctionAt(i)->name, FunctionOf(slot)) == 0) {
                function = package.GetFunctionAt(i)->function;
            }
        }
        EXPECT_NE(function, nullptr) << FunctionOf(slot);
        if (function == nullptr) return "";
        lua_State* lua = engine->GetLuaState();
        const int base = lua_gettop(lua);
        lua_pushcfunction(lua, function);
        for (const Q3VX::AIVariable& argument : arguments) {
            switch (argument.GetType()) {
                case Q3VX::AIVariable::kTypeNumber: lua_pushnumber(lua, argument.GetNumberValue()); break;
                case Q3VX::AIVariable::kTypeBoolean: lua_pushboolean(lua, argument.GetBooleanValue() ? 1 : 0); break;
                case Q3VX::AIVariable::kTypeString: lua_pushstring(lua, argument.GetStringValue()); break;
                case Q3VX::AIVariable::kTypeHandle:
                    lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(argument.GetHandleValue())));
                    break;
                default: lua_pushnil(lua); break;
            }
        }
        EXPECT_EQ(lua_pcall(lua, static_cast<int>(arguments.size()), LUA_MULTRET, 0), 0) << FunctionOf(slot);
        std::string text;
        for (int i = base + 1; i <= lua_gettop(lua); ++i) {
            if (i > base + 1) text += ", ";
            switch (lua_type(lua, i)) {
                case LUA_TNUMBER: text += Text(N(static_cast<float>(lua_tonumber(lua, i))), engine); break;
                case LUA_TBOOLEAN: text += lua_toboolean(lua, i) ? "true" : "false"; break;
                case LUA_TSTRING: text += "'" + std::string(lua_tostring(lua, i)) + "'"; break;
                case LUA_TLIGHTUSERDATA:
                    text += Ref(engine->GetHandleObject(
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(lua, i)))));
                    break;
                default: text += "nil"; break;
            }
        }
        lua_settop(lua, base);
        return text;
    }
    // The native's results, checked equal to its script twin's on the same arguments.
    std::string Twin(uint32_t slot, const Arguments& arguments) {
        const std::string native = Call(slot, arguments);
        EXPECT_EQ(native, Script(slot, arguments)) << FunctionOf(slot);
        return native;
    }
    // What every getter of the scene reads (positions 0, 0 where one is asked).
    std::string Readings(Scene* target) {
        std::string text;
        const ScriptAPIPackage& package = AIScriptAPI_Scene::GetInstance();
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            const uint32_t slot = package.GetNativeAt(i)->slot;
            const char* name = FunctionOf(slot);
            if (slot == kGetName || IsWaterQuery(slot) ||
                (std::strncmp(name, "get", 3) != 0 && std::strncmp(name, "is", 2) != 0)) {
                continue;
            }
            text += std::string(name) + ": " + Call(slot, {S(target), N(0), N(0)}) + "\n";
        }
        return text;
    }

private:
    std::vector<GFXMesh*> m_meshes;
    std::vector<GFXMaterial*> m_materials;
    std::vector<Scene*> m_scenes;
};

// Every native of the table, given the same arguments as its script function on a twin scene, answers the same
// and leaves the twin scenes reading alike: the rules of each live in one body.
TEST_F(SceneNatives, EveryNativeActsAsItsScriptFunction) {
    Scene* scenes[2] = {NewScene("NativeTwin"), NewScene("ScriptTwin")};
    ASSERT_TRUE(scenes[0] != nullptr && scenes[1] != nullptr);
    const std::vector<std::vector<float>> numberSets = {
        {2.5f, 0.5f, -1, 3, 0.25f, 1, 7, 1, 0},
        {-3, 250, 1.2f, -0.3f, 40, 11.9f, 0, 0, 0},
        {16, 1, 8, 0.2f, 0.9f, -5, 258, 27, 2},
        {1e30f, -1e30f, 0, 0, 0, 0, 0, 0, -1},
    };
    const ScriptAPIPackage& package = AIScriptAPI_Scene::GetInstance();
    // Each native sits in a slot of the scene package, under a name its script functions have.
    for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
        EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[package.GetNativeAt(i)->slot - 1].package, "scene");
    }
    std::vector<bool> oceans;
    for (const std::vector<float>& numbers : numberSets) {
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            const uint32_t slot = package.GetNativeAt(i)->slot;
            // The name differs between the twins; destroying the ocean would undo what the sets create.
            if (slot == kGetName || slot == kDestroyOcean) continue;
            Arguments arguments[2] = {{S(scenes[0])}, {S(scenes[1])}};
            for (Arguments& list : arguments) {
                for (float number : numbers) list.push_back(N(number));
            }
            EXPECT_EQ(Call(slot, arguments[0]), Script(slot, arguments[IsWaterQuery(slot) ? 0 : 1])) << FunctionOf(slot);
            // A handle of another kind and nil are no scene.
            arguments[0][0] = O(object);
            EXPECT_EQ(Call(slot, arguments[0]), Script(slot, arguments[0])) << FunctionOf(slot);
            arguments[0][0] = kNil;
            EXPECT_EQ(Call(slot, arguments[0]), Script(slot, arguments[0])) << FunctionOf(slot);
        }
        EXPECT_EQ(Readings(scenes[0]), Readings(scenes[1]));
        oceans.push_back(scenes[0]->HasOcean());
        EXPECT_EQ(scenes[1]->HasOcean(), oceans.back());
    }
    // Only the third set makes an ocean (grid 16, unit 1, tiling 8); the others' refusals leave none: a tiling of
    // -1, a grid of -3 (65533 in the low 16 bits), a grid of 1e30.
    EXPECT_EQ(oceans, std::vector<bool>({false, false, true, false}));
}

TEST_F(SceneNatives, ObjectsTagsUsersAndZones) {
    Scene* level = NewScene("Natives");
    Scene* other = NewScene("Elsewhere");
    ASSERT_TRUE(level != nullptr && other != nullptr);
    Object* seven = Make(kTypeDummy);
    Object* three = Make(kTypeDummy);
    seven->SetID(7);
    three->SetID(3);
    ASSERT_TRUE(level->AddObjectKeepID(seven));
    ASSERT_TRUE(level->AddObjectKeepID(three));
    Object* runtime = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    ASSERT_NE(runtime, nullptr);
    ASSERT_TRUE(level->AddObject(runtime));
    EXPECT_EQ(Twin(kGetObjectCount, {S(level)}), "3");
    EXPECT_EQ(Twin(kGetObjectAt, {S(level), N(0)}) + " " + Twin(kGetObjectAt, {S(level), N(1)}) + " " +
                  Twin(kGetObjectAt, {S(level), N(2.9f)}),
              Ref(three) + " " + Ref(seven) + " " + Ref(runtime));
    EXPECT_EQ(Twin(kGetObjectAt, {S(level), N(3)}), "nil");
    EXPECT_EQ(Twin(kGetObjectAt, {S(level), N(-1)}), "nil");
    // An index keeps the low 32 bits of its 64-bit truncation.
    EXPECT_EQ(Twin(kGetObjectAt, {S(level), N(4294967296.0f)}), Ref(three));
    EXPECT_EQ(Twin(kGetObjectAt, {S(level), N(4294967808.0f)}), "nil");
    EXPECT_EQ(Twin(kGetName, {S(level)}), "'Natives'");
    EXPECT_EQ(Twin(kGetName, {O(seven)}), "''");

    ASSERT_TRUE(level->SetObjectTag(String("aa"), 7));
    ASSERT_TRUE(level->SetObjectTag(String("a"), 3));
    ASSERT_TRUE(level->SetObjectTag(String("b"), runtime->GetID()));
    EXPECT_EQ(Twin(kGetTaggedObjectCount, {S(level)}), "3");
    std::string tags;
    for (int i = 0; i < 4; ++i) tags += Twin(kGetTaggedObjectTagAt, {S(level), N(static_cast<float>(i))}) + " ";
    EXPECT_EQ(tags, "'a' 'b' 'aa' '' ");
    EXPECT_EQ(Twin(kGetTaggedObjectAt, {S(level), N(0)}), Ref(three));
    EXPECT_EQ(Twin(kGetTaggedObjectAt, {S(level), N(3)}), "nil");
    EXPECT_EQ(Twin(kGetObjectTag, {S(level), O(seven)}), "'aa'");
    Object* stranger = Make(kTypeDummy, other);
    ASSERT_TRUE(other->SetObjectTag(String("c"), stranger->GetID()));
    EXPECT_EQ(Twin(kGetObjectTag, {S(level), O(stranger)}), "''");
    EXPECT_EQ(Twin(kGetObjectTag, {S(other), O(stranger)}), "'c'");

    EXPECT_EQ(Twin(kGetUserCount, {S(scene)}), "1");
    EXPECT_EQ(Twin(kGetUserAt, {S(scene), N(0)}), Ref(user));
    EXPECT_EQ(Twin(kGetUserAt, {S(scene), N(1)}), "nil");

    ASSERT_TRUE(level->CreateActivationZone(String("yard"), Vector3(), Vector3(1, 1, 1)));
    ASSERT_TRUE(level->CreateActivationZone(String("ab"), Vector3(), Vector3(1, 1, 1)));
    EXPECT_EQ(Twin(kGetActivationZoneCount, {S(level)}), "2");
    EXPECT_EQ(Twin(kGetActivationZoneNameAt, {S(level), N(0)}), "'ab'");
    EXPECT_EQ(Twin(kGetActivationZoneNameAt, {S(level), N(2)}), "nil");

    // The number 0 is true: it pauses; nil resumes.
    EXPECT_EQ(Call(kSetPaused, {S(level), N(0)}), "");
    EXPECT_EQ(Twin(kIsPaused, {S(level)}), "true");
    Call(kSetPaused, {S(level), kNil});
    EXPECT_EQ(Twin(kIsPaused, {S(level)}), "false");

    // A loaded object stays; a group's last runtime child takes the group type and its tag with it.
    Call(kDestroyRuntimeObject, {S(level), O(three)});
    EXPECT_EQ(three->GetScene(), level);
    Object* group = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    Object* child = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    ASSERT_TRUE(group != nullptr && child != nullptr);
    ASSERT_TRUE(level->AddObject(group));
    ASSERT_TRUE(level->AddObject(child));
    ASSERT_TRUE(group->AddTypeFlags(kTypeGroup, true));
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child));
    ASSERT_TRUE(level->SetObjectTag(String("kid"), child->GetID()));
    Call(kDestroyRuntimeObject, {S(level), O(child)});
    EXPECT_FALSE(group->HasType(kTypeGroup));
    EXPECT_EQ(level->GetTaggedObject(String("kid")), nullptr);

    // Nothing to merge: nil, and no new object is left behind.
    ASSERT_TRUE(group->AddTypeFlags(kTypeGroup, true));
    Object* empty = Make(kTypeDummy);
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(empty));
    const uint32_t runtimeObjects = game->GetRuntimeObjectCount();
    const uint32_t sceneObjects = level->GetObjectCount();
    EXPECT_EQ(Twin(kCombineRuntimeObjectsGroup, {S(level), O(group)}), "nil");
    EXPECT_EQ(game->GetRuntimeObjectCount(), runtimeObjects);
    EXPECT_EQ(level->GetObjectCount(), sceneObjects);
}

class SceneNativeRays : public SceneNatives {
protected:
    void SetUp() override {
        SceneNatives::SetUp();
        if (HasFatalFailure()) return;
        rays = NewScene("Rays");
        ASSERT_NE(rays, nullptr);
        box = Collider(rays, Vector3(10, 0, 0), 5);
        far = Collider(rays, Vector3(20, 0, 0), 2);
        sensor = Sensor(rays, Vector3(30, 5, 0), 4, false);
        sphere = Sensor(rays, Vector3(0, 0, 50), 6, true);
    }
    // The ray from the start along the direction over the length, and what follows it.
    Arguments Ray(const Vector3& start, const Vector3& direction, float length, std::vector<float> more = {}) {
        Arguments arguments = {S(rays), N(start.x), N(start.y), N(start.z), N(direction.x), N(direction.y),
                               N(direction.z), N(length)};
        for (float number : more) arguments.push_back(N(number));
        return arguments;
    }

    Scene* rays = nullptr;
    Object* box = nullptr;
    Object* far = nullptr;
    Object* sensor = nullptr;
    Object* sphere = nullptr;
};

TEST_F(SceneNativeRays, CastsGiveTheirScriptTwinsHits) {
    const Vector3 x(1, 0, 0);
    const std::string missEx = "nil, 0, 0, 0, 0, 0, 0, 0, 0";
    EXPECT_EQ(Twin(kGetFirstHitColliderEx, Ray(Vector3(), x, 20)), Ref(box) + ", 9, 5, 9, 0, 0, -1, 0, 0");
    EXPECT_EQ(Twin(kGetFirstHitCollider, Ray(Vector3(), Vector3(7, 0, 0), 20)), Ref(box) + ", 9, 5");
    EXPECT_EQ(Twin(kGetFirstHitColliderEx, Ray(Vector3(), x, 5)), missEx);
    EXPECT_EQ(Twin(kGetFirstHitColliderEx, Ray(Vector3(), Vector3(), 20)), missEx);
    EXPECT_EQ(Twin(kGetFirstHitCollider, Ray(Vector3(), x, 0)), "nil, 0, 0");
    // A negative length casts backwards.
    EXPECT_EQ(Twin(kGetFirstHitCollider, Ray(Vector3(15, 0, 0), x, -20)), Ref(box) + ", 4, 5");
    // Surface IDs: 2.9 selects 2, 257 acts as 1 (low 8 bits), 261 as 5.
    EXPECT_EQ(Twin(kGetFirstHitColliderWithID, Ray(Vector3(), x, 30, {2.9f})), Ref(far) + ", 19");
    EXPECT_EQ(Twin(kGetFirstHitColliderWithID, Ray(Vector3(), x, 30, {257})), "nil, 0");
    EXPECT_EQ(Twin(kGetFirstHitColliderWithIDEx, Ray(Vector3(), x, 30, {261})), Ref(box) + ", 9, 9, 0, 0, -1, 0, 0");
    // Sensors: a hit exactly at the length counts; a negative length misses; a start inside a sphere is at 0.
    const Vector3 toSensor(20, 5, 0);
    EXPECT_EQ(Twin(kGetFirstHitSensor, Ray(toSensor, x, 9.5f)), Ref(sensor) + ", 9.5, 4");
    EXPECT_EQ(Twin(kGetFirstHitSensor, Ray(toSensor, x, 9.4f)), "nil, 0, 0");
    EXPECT_EQ(Twin(kGetFirstHitSensor, Ray(Vector3(40, 5, 0), x, -20)), "nil, 0, 0");
    EXPECT_EQ(Twin(kGetFirstHitSensorWithID, Ray(toSensor, x, 20, {4.7f})), Ref(sensor) + ", 9.5");
    EXPECT_EQ(Twin(kGetFirstHitSensorWithID, Ray(toSensor, x, 20, {3})), "nil, 0");
    EXPECT_EQ(Twin(kGetFirstHitSensorWithIDInRange, Ray(toSensor, x, 20, {4, 4})), Ref(sensor) + ", 9.5, 4");
    EXPECT_EQ(Twin(kGetFirstHitSensorWithIDInRange, Ray(toSensor, x, 20, {5, 9})), "nil, 0, 0");
    EXPECT_EQ(Twin(kGetFirstHitSensor, Ray(Vector3(0, 0, 50), x, 3)), Ref(sphere) + ", 0, 6");
    EXPECT_EQ(Twin(kGetFirstHitTerrainChunk, Ray(Vector3(0, 10, 0), Vector3(0, -1, 0), 20)), "nil, 0, 0");
    // An object handle in the scene's place is no scene: the miss results.
    Arguments asObject = Ray(Vector3(), x, 20);
    asObject[0] = O(box);
    EXPECT_EQ(Twin(kGetFirstHitColliderEx, asObject), missEx);
    EXPECT_EQ(Twin(kGetFirstHitSensor, asObject), "nil, 0, 0");
}

// The settings, each set through the plug-in's table and through the script function on a scene prepared alike,
// read back the same stored value.
TEST_F(SceneNatives, SettingsStoreTheirPackedClampedValues) {
    struct Case {
        uint32_t setter;
        std::vector<float> numbers;
        uint32_t getter;
        const char* expected;
    };
    const Case cases[] = {
        {kSetBackgroundColor, {1, 0.5f, 0}, kGetBackgroundColor, "1, 0.498039, 0"},
        {kSetBackgroundColor, {1, 0.5f, 0}, kGetBackgroundOpacity, "0.501961"},
        {kSetBackgroundOpacity, {2}, kGetBackgroundOpacity, "1"},
        {kSetBackgroundOpacity, {-1}, kGetBackgroundOpacity, "0"},
        {kSetFogColor, {0.5f, 1.2f, -0.3f}, kGetFogColor, "0.498039, 1, 0"},
        {kSetFogDensity, {-2}, kGetFogDensity, "-2"},
        {kSetColorLevels, {3, 1.5f, -1, 2}, kGetColorLevels, "2, 1.5, 0, 1"},
        {kSetColorContrast, {-5}, kGetColorContrast, "-1"},
        {kSetGammaCorrection, {250}, kGetGammaCorrection, "100"},
        {kSetColorGradingFilteringMode, {258}, kGetColorGradingFilteringMode, "2"},
        {kSetAmbientOcclusionSampleCount, {11.9f}, kGetAmbientOcclusionSampleCount, "8"},
        {kSetAmbientOcclusionSampleCount, {12}, kGetAmbientOcclusionSampleCount, "16"},
        {kSetAmbientOcclusionSampleCount, {27}, kGetAmbientOcclusionSampleCount, "24"},
        {kSetAmbientOcclusionSampleCount, {100}, kGetAmbientOcclusionSampleCount, "32"},
        {kSetAmbientOcclusionSampleCount, {-1}, kGetAmbientOcclusionSampleCount, "32"},
        {kSetDynamicsIterationsPerStep, {0}, kGetDynamicsIterationsPerStep, "1"},
        {kSetDynamicsIterationsPerStep, {250}, kGetDynamicsIterationsPerStep, "100"},
        {kSetDynamicsIterationsPerStep, {-3}, kGetDynamicsIterationsPerStep, "100"},
        {kSetDynamicsIterationsPerStep, {4294967296.0f}, kGetDynamicsIterationsPerStep, "1"},
        {kSetOceanDepthAttenuationFactor, {40}, kGetOceanDepthAttenuationFactor, "32"},
        {kSetOceanDepthAttenuationFactor, {-1}, kGetOceanDepthAttenuationFactor, "0"},
        {kSetOceanDepthAttenuationFactor, {12.5f}, kGetOceanDepthAttenuationFactor, "12.5"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(FunctionOf(test.setter) + std::string(" ") + std::to_string(test.numbers[0]));
        Arguments arguments = {S(scene)};
        for (float number : test.numbers) arguments.push_back(N(number));
        for (bool native : {true, false}) {
            // The background's opacity byte is 128 and its colour bytes 0x10 before each set.
            scene->GetSettings().backgroundColor = 0x10101080u;
            EXPECT_EQ(native ? Call(test.setter, arguments) : Script(test.setter, arguments), "");
            EXPECT_EQ(Call(test.getter, {S(scene)}), test.expected) << (native ? "native" : "script");
        }
    }
    Call(kSetBackgroundColor, {S(scene), N(1), N(0.5f), N(0)});
    EXPECT_EQ(scene->GetSettings().backgroundColor, 0xFF7F0080u);
    Call(kSetFogColor, {S(scene), N(0.5f), N(1.2f), N(-0.3f)});
    EXPECT_EQ(scene->GetSettings().fogColor, 0x7FFF00FFu);

    // What a bad handle reads, whatever the scenes hold.
    Call(kSetDynamicsIterationsPerStep, {S(scene), N(50)});
    const struct {
        uint32_t getter;
        const char* expected;
    } defaults[] = {
        {kGetDynamicsTimeStep, "0.00833333"},  {kGetDynamicsIterationsPerStep, "10"},
        {kGetDynamicShadowsFadeDistance, "9999"}, {kGetOceanReflectedObjectsMaxSurfaceDistance, "9999"},
        {kGetBackgroundOpacity, "1"},           {kGetBackgroundColor, "0, 0, 0"},
        {kGetTerrainStatus, "-1"},              {kGetOceanNormal, "0, 1, 0"},
    };
    for (const auto& test : defaults) {
        EXPECT_EQ(Twin(test.getter, {O(object)}), test.expected) << FunctionOf(test.getter);
        EXPECT_EQ(Twin(test.getter, {kNil}), test.expected) << FunctionOf(test.getter);
    }
}

TEST_F(SceneNatives, OceanAndTerrainQueries) {
    // Without an ocean: up, at height 0, and the surface colour needs the ocean.
    EXPECT_EQ(Twin(kGetOceanNormal, {S(scene), N(1), N(2)}), "0, 1, 0");
    EXPECT_EQ(Twin(kGetOceanHeight, {S(scene), N(1), N(2)}), "0");
    Call(kSetOceanSurfaceColor, {S(scene), N(1), N(1), N(1)});
    EXPECT_EQ(Twin(kGetOceanSurfaceColor, {S(scene)}), "0, 0, 0");

    EXPECT_EQ(Call(kCreateOcean, {S(scene), N(2.7f), N(1), N(4)}), "true");
    EXPECT_EQ(scene->GetOceanSettings().gridSize, 2);
    EXPECT_EQ(Twin(kCreateOcean, {S(scene), N(16), N(1), N(4)}), "true");
    // A surface colour set to white keeps the factor byte (51 is 0.2).
    scene->SetOceanSurfaceColor(0x00000033u);
    Call(kSetOceanSurfaceColor, {S(scene), N(1), N(1), N(1)});
    EXPECT_EQ(scene->GetOceanSettings().surfaceColor, 0xFFFFFF33u);
    EXPECT_EQ(Twin(kGetOceanSurfaceColorFactor, {S(scene)}), "0.2");
    // A refused grid size answers false and leaves no ocean, through either twin.
    for (bool native : {true, false}) {
        ASSERT_EQ(Call(kCreateOcean, {S(scene), N(16), N(1), N(4)}), "true");
        const Arguments refused = {S(scene), N(48), N(1), N(4)};
        EXPECT_EQ(native ? Call(kCreateOcean, refused) : Script(kCreateOcean, refused), "false");
        EXPECT_FALSE(scene->HasOcean());
    }
    ASSERT_EQ(Call(kCreateOcean, {S(scene), N(16), N(1), N(4)}), "true");
    Call(kDestroyOcean, {S(scene)});
    EXPECT_FALSE(scene->HasOcean());

    // Terrain: the border belongs to it, a point just outside has no height and an upward normal.
    EXPECT_EQ(Twin(kGetTerrainStatus, {S(scene)}), "-1");
    ASSERT_TRUE(scene->CreateTerrain());
    ASSERT_NE(TerrainTestChunks::AddChunk(*scene->GetTerrain(), Box(Vector3(-5, 0, -5), Vector3(5, 1, 5)), 3),
              nullptr);
    scene->GetTerrain()->RebuildTree();
    EXPECT_NE(Twin(kGetTerrainHeight, {S(scene), N(5), N(5)}), "nil");
    EXPECT_EQ(Twin(kGetTerrainHeight, {S(scene), N(5.01f), N(0)}), "nil");
    EXPECT_EQ(Twin(kGetTerrainNormal, {S(scene), N(5.01f), N(0)}), "0, 1, 0");
    Twin(kGetTerrainNormal, {S(scene), N(0), N(0)});
    Twin(kGetTerrainStatus, {S(scene)});

    // A vegetation layer's count keeps the low 32 bits of its 64-bit truncation, and so does the layer number.
    uint32_t layer = 9;
    ASSERT_TRUE(scene->GetTerrain()->AddVegetationLayer(layer));
    ASSERT_EQ(layer, 0u);
    Call(kSetTerrainVegetationLayerMaxVisibleInstances, {S(scene), N(4294967296.0f), N(4294968320.0f)});
    EXPECT_EQ(scene->GetTerrain()->GetVegetationLayer(0)->MaxVisibleInstances, 1024u);
    Call(kSetTerrainVegetationLayerMaxVisibleInstances, {S(scene), N(0), N(5e9f)});
    EXPECT_EQ(scene->GetTerrain()->GetVegetationLayer(0)->MaxVisibleInstances, 705032704u);
}

// The identifiers of the event, tag, runtime object, map and zone natives reach the scene package's natives of
// those slots; setRuntimeObjectTag is setObjectTag under a second identifier.
TEST_F(SceneNatives, EveryIdentifierReachesItsNative) {
    const struct {
        uint32_t identifier;
        const char* function;
    } natives[] = {
        {0x23d81920, "sendEventToAllUsers"},   {0x6af56808, "sendEventToAllObjects"},
        {0xc8d8d8e3, "getTaggedObject"},       {0x2e1e9923, "setObjectTag"},
        {0x61011526, "createRuntimeObject"},   {0xdf433351, "setBackgroundTexture"},
        {0xee2a38da, "setSkyBoxFaceMap"},      {0xc40fb1e2, "setOceanSurfaceColorFactor"},
        {0x8f59b934, "setOceanFoamMap"},       {0x0c251f55, "setRuntimeObjectTag"},
        {0xe69419e0, "setBackgroundPixelMap"}, {0xea809c6b, "setColorGradingTexture"},
        {0xc4465867, "createActivationZone"},  {0x58f99992, "setActivationZoneExtents"},
        {0x7ee8c38c, "enableActivationZone"},  {0xecf36802, "isActivationZoneEnabled"},
        {0x17711488, "destroyActivationZone"},
    };
    const ScriptAPIPackage& package = AIScriptAPI_Scene::GetInstance();
    for (const auto& native : natives) {
        const uint32_t slot = AINativeAPI::FindSlot(native.identifier);
        ASSERT_NE(slot, 0u) << native.function;
        EXPECT_STREQ(FunctionOf(slot), native.function);
        Q3VX::AINativeFunction given = nullptr;
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            if (package.GetNativeAt(i)->slot == slot) given = package.GetNativeAt(i)->function;
        }
        EXPECT_NE(given, nullptr) << native.function;
        EXPECT_EQ(GetSlot(slot), given) << native.function;
    }
    EXPECT_EQ(GetSlot(kSetObjectTag), GetSlot(kSetRuntimeObjectTag));
}

// Scenes whose AI objects run models, with a second local user present beside the fixture's: the messages the
// event natives queue are read back from the game's queue.
class SceneNativeEvents : public SceneNatives {
protected:
    void SetUp() override {
        SceneNatives::SetUp();
        if (HasFatalFailure()) return;
        manager = game->GetMessageManager();
        ASSERT_NE(manager, nullptr);
        GamePlayer* second = game->CreatePlayer(0xFFFFFFFFu, 0x80000000u, 0x80000000u);
        ASSERT_NE(second, nullptr);
        game->RebuildPlayerLists();
        second->SetScene(scene);
        ASSERT_EQ(scene->GetUserCount(), 2u);
        AIModel* walker = NewModel("AI/Walker");
        AddHandler(walker, "onHit");
        walking = Runner(walker);
        quiet = Runner(NewModel("Silent"));
    }
    void TearDown() override {
        SceneNatives::TearDown();
        for (Resource* resource : m_resources) resource->Release();
    }

    AIModel* NewModel(const char* name) {
        Resource* model = kernel->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String(name));
        EXPECT_NE(model, nullptr) << name;
        if (model != nullptr) m_resources.push_back(model);
        return static_cast<AIModel*>(model);
    }
    // A handler of the name with a script (never run here).
    void AddHandler(AIModel* model, const char* name) {
        Resource* resource = nullptr;
        ASSERT_TRUE(Nalvora::EngineCore::Script::Create(&resource));
        m_resources.push_back(resource);
        uint32_t index = 0;
        ASSERT_TRUE(model->GetHandlers().InsertEmpty(String(name), index));
        model->GetHandlers().GetValueAt(index).script.Set(static_cast<Nalvora::EngineCore::Script*>(resource));
    }
    // An object of the fixture's scene running the model.
    Object* Runner(AIModel* model) {
        Object* made = InCallNativeFixture::Make(kTypeDummy, false);
        EXPECT_TRUE(made->CreateAIController());
        EXPECT_NE(made->GetAIController()->AddModel(model), nullptr);
        EXPECT_TRUE(scene->AddObject(made));
        return made;
    }
    // The queued messages (MessageQueueText.h); objects as "none", "walking" or "object".
    std::string Queued() const {
        return MessageQueueText::Read(manager->GetQueue(), false, [this](uint32_t handle) -> std::string {
            return handle == 0 ? "none" : handle == walking->GetHandle() ? "walking" : "object";
        });
    }
    // The slot run through the plug-in's table, then as its script function, each on an empty queue: what
    // each queued.
    std::string QueuedBy(uint32_t slot, const Arguments& arguments) {
        manager->Clear();
        Call(slot, arguments);
        const std::string native = Queued();
        manager->Clear();
        Script(slot, arguments);
        EXPECT_EQ(Queued(), native) << FunctionOf(slot);
        return native;
    }
    size_t Logged(const char* text) const {
        size_t count = 0;
        for (const auto& line : startLog->Get()) count += line.text == text ? 1 : 0;
        return count;
    }

    AIMessageManager* manager = nullptr;
    Object* walking = nullptr;
    Object* quiet = nullptr;

private:
    std::vector<Resource*> m_resources;
};

TEST_F(SceneNativeEvents, EventsToAllUsersReachTheSceneAndEachUserPresentWithTheSameArguments) {
    const char* userHandle = "Unsupported handle argument type : only use object handles";
    startLog->Clear();
    // A user handle among the arguments is left out with its warning, once per call; the messages still go.
    const std::string sent = "UserAI: onHit 1 s true none walking;";
    EXPECT_EQ(QueuedBy(kSendEventToAllUsers, {S(scene), T("UserAI"), T("onHit"), N(1), T("s"), B(true), kNil,
                                              O(walking), H(kAIHandleKindUser, user)}),
              "34 " + sent + "17 " + sent + "17 " + sent);
    EXPECT_EQ(Logged(userHandle), 2u);
    // Nobody present: the scene's message alone.
    Scene* empty = NewScene("Empty");
    EXPECT_EQ(QueuedBy(kSendEventToAllUsers, {S(empty), T("UserAI"), T("onHit"), N(2)}), "34 UserAI: onHit 2;");
    // A model name without text, or a number, sends nothing and leaves nothing pending for the next message.
    manager->Clear();
    for (uint32_t slot : {kSendEventToAllUsers, kSendEventToAllObjects}) {
        for (const Q3VX::AIVariable& model : {kNil, N(5), S(scene)}) {
            EXPECT_EQ(QueuedBy(slot, {S(scene), model, T("onHit"), N(9), T("left")}), "") << FunctionOf(slot);
        }
    }
    Call(kSendEventToAllUsers, {S(empty), T("UserAI"), T("onHit")});
    EXPECT_EQ(Queued(), "34 UserAI: onHit;");
    // No scene: nothing.
    EXPECT_EQ(QueuedBy(kSendEventToAllUsers, {O(walking), T("UserAI"), T("onHit")}), "");
}

TEST_F(SceneNativeEvents, EventsToAllObjectsReachInstancesByHandlerOrByFullModelName) {
    const struct {
        const char* model;
        const char* event;
        const char* queued;
    } cases[] = {
        {"*", "onHit", "1 Walker: onHit 7 walking;"},
        {"*", "onMiss", ""},
        {"AI/Walker", "onHit", "1 Walker: onHit 7 walking;"},
        {"Walker", "onHit", ""},
        {"ai/walker", "onHit", ""},
        // No handler needed when the model is named.
        {"Silent", "onHit", "1 Silent: onHit 7 walking;"},
        {"**", "onHit", ""},
        {"", "onHit", ""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(QueuedBy(kSendEventToAllObjects, {S(scene), T(test.model), T(test.event), N(7), O(walking)}),
                  test.queued)
            << test.model << " " << test.event;
    }
    // The arguments go once per message, each closed before the next is built.
    Object* second = Runner(static_cast<AIModel*>(walking->GetAIController()->GetInstanceAt(0)->GetModel()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(QueuedBy(kSendEventToAllObjects, {S(scene), T("*"), T("onHit"), T("x")}),
              "1 Walker: onHit x;1 Walker: onHit x;");
    EXPECT_EQ(manager->GetQueuedMessageCount(), 2u);
}

TEST_F(SceneNatives, TagsNameOneObjectOfTheSceneEach) {
    Object* first = Make(kTypeDummy, scene);
    Object* second = Make(kTypeDummy, scene);
    Scene* other = NewScene("Elsewhere");
    Object* stranger = Make(kTypeDummy, other);
    for (uint32_t slot : {kSetObjectTag, kSetRuntimeObjectTag}) {
        SCOPED_TRACE(FunctionOf(slot));
        startLog->Clear();
        // The same tag again is accepted; another object's tag is refused with the scene's warning.
        EXPECT_EQ(Twin(slot, {S(scene), O(first), T("boss")}), "true");
        EXPECT_EQ(Twin(kGetTaggedObject, {S(scene), T("boss")}), Ref(first));
        EXPECT_EQ(Twin(slot, {S(scene), O(second), T("boss")}), "false");
        size_t inUse = 0;
        for (const auto& line : startLog->Get()) inUse += line.text == "Tag 'boss' already in use" ? 1 : 0;
        EXPECT_EQ(inUse, 2u);
        // An object of another scene, or no object, is refused.
        EXPECT_EQ(Twin(slot, {S(scene), O(stranger), T("x")}), "false");
        EXPECT_EQ(Twin(slot, {S(other), O(first), T("x")}), "false");
        EXPECT_EQ(Twin(slot, {S(scene), S(scene), T("x")}), "false");
        // An empty tag, or none, removes the object's tag (true even when it has none).
        EXPECT_EQ(Call(slot, {S(scene), O(first), T("")}), "true");
        EXPECT_EQ(Twin(kGetTaggedObject, {S(scene), T("boss")}), "nil");
        EXPECT_EQ(Twin(slot, {S(scene), O(first), kNil}), "true");
        EXPECT_EQ(scene->GetObjectTag(first), nullptr);
    }
    EXPECT_EQ(Twin(kGetTaggedObject, {O(first), T("boss")}), "nil");
}

TEST_F(SceneNatives, RuntimeObjectsAreNewEachCallAndModelsLieInTheRunningModelsFolder) {
    auto created = [this](const Arguments& arguments) -> Object* {
        Q3VX::AIVariable results[2];
        if (CallSlot(kCreateRuntimeObject, arguments, results) != 1 ||
            results[0].GetType() != Q3VX::AIVariable::kTypeHandle) {
            return nullptr;
        }
        return static_cast<Object*>(engine->GetHandleObject(results[0].GetHandleValue()));
    };
    const uint32_t count = scene->GetObjectCount();
    Object* first = created({S(scene), T("")});
    Object* second = created({S(scene), kNil});
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetID(), second->GetID());
    for (Object* made : {first, second}) {
        EXPECT_NE(made->GetID() & Game::kRuntimeObjectFlag, 0u);
        EXPECT_TRUE(made->IsVisible());
        EXPECT_EQ(made->GetScene(), scene);
    }
    EXPECT_EQ(scene->GetObjectCount(), count + 2);
    EXPECT_EQ(created({O(first), T("")}), nullptr);

    // Inside a handler of a model of the folder "AI", a name without '/' names a model of that folder; a name
    // that could leave the data root loads nothing.
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateModel(kTypeDummy);
    ASSERT_NE(model, nullptr);
    model->SetName(String("AI/Walker"));
    Resource* driverModel = kernel->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("AI/Driver"));
    ASSERT_NE(driverModel, nullptr);
    Object* driver = Make(kTypeDummy, scene);
    ASSERT_TRUE(driver->CreateAIController());
    ASSERT_TRUE(AIModelInstance::PushRunning(driver->GetAIController()->AddModel(static_cast<AIModel*>(driverModel))));
    Object* walker = created({S(scene), T("Walker")});
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->GetModel(), model);
    EXPECT_EQ(walker->GetScene(), scene);
    EXPECT_EQ(created({S(scene), T("AI/Walker")})->GetModel(), model);
    EXPECT_EQ(created({S(scene), T("../AI/Walker")}), nullptr);
    AIModelInstance::PopRunning();
    // Outside it, the name is taken as it is.
    startLog->Clear();
    EXPECT_EQ(created({S(scene), T("Walker")}), nullptr);
    EXPECT_EQ(Texts(*startLog), std::vector<std::string>{"Cannot load object model 'Walker'"});
    model->Release();
    driverModel->Release();
}

TEST_F(SceneNatives, ZonesAreCreatedOnceByNameAndNilIsNotTheEmptyName) {
    const Arguments box = {N(0), N(0), N(0), N(1), N(2), N(3)};
    auto zone = [&](const Q3VX::AIVariable& name, const Arguments& corners) {
        Arguments arguments = {S(scene), name};
        arguments.insert(arguments.end(), corners.begin(), corners.end());
        return arguments;
    };
    EXPECT_EQ(Call(kCreateActivationZone, zone(T("yard"), box)), "true");
    EXPECT_EQ(Call(kCreateActivationZone, zone(T("yard"), {N(5), N(5), N(5), N(6), N(6), N(6)})), "false");
    EXPECT_EQ(Twin(kIsActivationZoneEnabled, {S(scene), T("yard")}), "true");
    const Scene::ActivationZone* yard = scene->FindActivationZone(String("yard"));
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(yard->max.z, 3.0f);
    // Extents are stored as given, minimum above maximum included.
    Call(kSetActivationZoneExtents, zone(T("yard"), {N(4), N(4), N(4), N(-1), N(-1), N(-1)}));
    EXPECT_EQ(yard->min.x, 4.0f);
    EXPECT_EQ(yard->max.x, -1.0f);
    Call(kEnableActivationZone, {S(scene), T("yard"), B(false)});
    EXPECT_EQ(Twin(kIsActivationZoneEnabled, {S(scene), T("yard")}), "false");
    Call(kEnableActivationZone, {S(scene), T("yard"), N(0)});
    EXPECT_EQ(Twin(kIsActivationZoneEnabled, {S(scene), T("yard")}), "true");
    // "" and a name without text are two zones.
    EXPECT_EQ(Call(kCreateActivationZone, zone(T(""), box)), "true");
    EXPECT_EQ(Twin(kIsActivationZoneEnabled, {S(scene), kNil}), "false");
    EXPECT_EQ(Call(kCreateActivationZone, zone(kNil, box)), "true");
    Call(kEnableActivationZone, {S(scene), kNil, B(false)});
    EXPECT_EQ(Twin(kIsActivationZoneEnabled, {S(scene), T("")}), "true");
    EXPECT_EQ(Twin(kGetActivationZoneCount, {S(scene)}), "3");
    // A destroyed zone can be made again; no scene answers false.
    Call(kDestroyActivationZone, {S(scene), T("yard")});
    EXPECT_EQ(Twin(kIsActivationZoneEnabled, {S(scene), T("yard")}), "false");
    EXPECT_EQ(Call(kCreateActivationZone, zone(T("yard"), box)), "true");
    Arguments noScene = zone(T("lane"), box);
    noScene[0] = O(object);
    EXPECT_EQ(Twin(kCreateActivationZone, noScene), "false");
    EXPECT_EQ(Twin(kIsActivationZoneEnabled, {kNil, T("yard")}), "false");
}

TEST_F(SceneNatives, SurfaceColorFactorSetsTheLowByteOnlyWhileThereIsAnOcean) {
    scene->GetOceanSettings().surfaceColor = 0x11223344u;
    Call(kSetOceanSurfaceColorFactor, {S(scene), N(0.5f)});
    EXPECT_EQ(scene->GetOceanSettings().surfaceColor, 0x11223344u);
    ASSERT_EQ(Call(kCreateOcean, {S(scene), N(16), N(1), N(4)}), "true");
    const struct {
        float factor;
        uint32_t color;
    } cases[] = {{0.5f, 0x1122337Fu}, {1, 0x112233FFu}, {2, 0x112233FFu}, {-3, 0x11223300u}, {NAN, 0x11223300u}};
    for (const auto& test : cases) {
        for (bool native : {true, false}) {
            scene->SetOceanSurfaceColor(0x11223344u);
            const Arguments arguments = {S(scene), N(test.factor)};
            EXPECT_EQ(native ? Call(kSetOceanSurfaceColorFactor, arguments)
                             : Script(kSetOceanSurfaceColorFactor, arguments),
                      "");
            EXPECT_EQ(scene->GetOceanSettings().surfaceColor, test.color) << test.factor << (native ? " native" : "");
        }
    }
    Call(kDestroyOcean, {S(scene)});
}

// The map natives with textures read by name from DDS files under the data root, made on an OpenGL device under
// the test's own Xvfb standing in for the Kernel's, inside a handler of a model of the folder "AI"; the maps are
// set on a scene of the test's own, cleared before the device goes.
class SceneNativeMaps : public SceneNatives {
protected:
    void SetUp() override {
        SceneNatives::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(display.Start());
        kernelDevice = kernel->GetGraphicDevice();
        kernel->SetGraphicDeviceForTests(device.get());
        ASSERT_TRUE(GFXDeviceTestSupport::OpenGLDevice(*device));
        deviceOpened = true;
        looks = NewScene("Looks");
        ASSERT_NE(looks, nullptr);
        Resource* model = Keep(kernel->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("AI/Driver")));
        Object* driver = Make(kTypeDummy, scene);
        ASSERT_TRUE(driver->CreateAIController());
        ASSERT_TRUE(AIModelInstance::PushRunning(driver->GetAIController()->AddModel(static_cast<AIModel*>(model))));
        running = true;
    }
    void TearDown() override {
        if (running) AIModelInstance::PopRunning();
        if (looks != nullptr) looks->Clear();
        for (Resource* resource : m_resources) resource->Release();
        if (deviceOpened) device->Shutdown();
        kernel->SetGraphicDeviceForTests(kernelDevice);
        SceneNatives::TearDown();
    }

    Resource* Keep(Resource* resource) {
        EXPECT_NE(resource, nullptr);
        if (resource != nullptr) m_resources.push_back(resource);
        return resource;
    }
    // The texture file of the name (folders, then the file name) under the data root: 8 x 8 pixels of
    // uncompressed 24-bit colour, with that many slices (a volume from 2 on).
    void WriteTexture(const std::string& folders, const std::string& name, uint32_t depth, const uint8_t rgb[3]) {
        const uint32_t side = 8;
        TextureFileFixtures::DDSHeader header;
        header.width = header.height = side;
        header.flags = 0x1007u | 0x8u | (depth > 1 ? 0x800000u : 0u);
        header.pitch = side * 3;
        header.mipCount = 1;
        header.pixelFlags = 0x40;
        header.bitCount = 24;
        header.depth = depth;
        header.caps2 = depth > 1 ? 0x200000u : 0u;
        std::vector<uint8_t> pixels;
        for (uint32_t i = 0; i < side * side * depth; ++i) pixels.insert(pixels.end(), {rgb[2], rgb[1], rgb[0]});
        const std::string relative = folders + "/Resources/Textures/";
        std::error_code error;
        std::filesystem::create_directories(folder.Path(relative), error);
        ASSERT_TRUE(folder.Write(relative + name + ".dds", TextureFileFixtures::DDSFile(header, pixels)));
    }

    GLTestSupport::XvfbDisplay display;
    std::unique_ptr<GFXDevice> device = std::make_unique<GFXDevice>();
    GFXDevice* kernelDevice = nullptr;
    bool deviceOpened = false;
    bool running = false;
    Scene* looks = nullptr;

private:
    std::vector<Resource*> m_resources;
};

TEST_F(SceneNativeMaps, MapsByNameKeepOrClearAsEachSetterSaysAndGradingTakesOnlyVolumes) {
    const uint8_t red[3] = {255, 0, 0};
    WriteTexture("AI", "Sky", 1, red);
    WriteTexture("AI", "Grading", 2, red);
    Resource* picture = Keep(kernel->GetResourceFactory()->CreateResource(kResourceTypePixelMap, String("AI/Picture")));
    const char* refused = "Volume texture required for color grading LUT, ignoring this one: AI/Sky";
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "script");
        auto run = [&](uint32_t slot, const Arguments& arguments) {
            EXPECT_EQ(native ? Call(slot, arguments) : Script(slot, arguments), "") << FunctionOf(slot);
        };
        // Every map set by a name without '/': the running model's folder; kFace 256 is the front face.
        auto setAll = [&](const Q3VX::AIVariable& texture, const Q3VX::AIVariable& pixelMap) {
            run(kSetBackgroundTexture, {S(looks), texture});
            run(kSetBackgroundPixelMap, {S(looks), pixelMap});
            run(kSetOceanFoamMap, {S(looks), texture});
            run(kSetSkyBoxFaceMap, {S(looks), N(256), texture});
        };
        setAll(T("Sky"), T("Picture"));
        run(kSetColorGradingTexture, {S(looks), T("Grading")});
        GFXTexture* sky = looks->GetBackgroundTexture();
        ASSERT_NE(sky, nullptr);
        EXPECT_STREQ(sky->GetName().GetBuffer(), "AI/Sky");
        EXPECT_EQ(looks->GetOceanFoamMap(), sky);
        EXPECT_EQ(looks->GetSkyBoxFrontMap(), sky);
        EXPECT_EQ(looks->GetBackgroundPixelMap(), picture);
        GFXTexture* grading = looks->GetColorGradingTexture();
        ASSERT_NE(grading, nullptr);
        EXPECT_EQ(grading->GetDepth(), 2u);
        EXPECT_NE(grading->GetGPUName(), 0u);

        // Faces 6 and -1 set nothing; the texture is still looked up and given back.
        const uint32_t references = sky->GetReferenceCount();
        run(kSetSkyBoxFaceMap, {S(looks), N(6), T("Sky")});
        run(kSetSkyBoxFaceMap, {S(looks), N(-1), T("Sky")});
        uint32_t faces = 0;
        for (uint32_t face = 0; face < Scene::kSkyBoxFaceCount; ++face) {
            faces += looks->GetSkyBoxMap(face) == sky ? 1u : 0u;
        }
        EXPECT_EQ(faces, 1u);
        EXPECT_EQ(sky->GetReferenceCount(), references);

        // A flat texture is refused for colour grading, with the scene's warning.
        startLog->Clear();
        run(kSetColorGradingTexture, {S(looks), T("Sky")});
        EXPECT_EQ(looks->GetColorGradingTexture(), grading);
        EXPECT_EQ(startLog->Warnings(), std::vector<std::string>{refused});

        // A name that gives nothing (missing, or refused by the path check) keeps the background texture, pixel
        // map and colour grading, and clears the foam map and the face.
        for (const char* name : {"Missing", "../AI/Sky", "/AI/Sky"}) {
            SCOPED_TRACE(name);
            setAll(T(name), T(name));
            run(kSetColorGradingTexture, {S(looks), T(name)});
            EXPECT_EQ(looks->GetBackgroundTexture(), sky);
            EXPECT_EQ(looks->GetBackgroundPixelMap(), picture);
            EXPECT_EQ(looks->GetColorGradingTexture(), grading);
            EXPECT_EQ(looks->GetOceanFoamMap(), nullptr);
            EXPECT_EQ(looks->GetSkyBoxFrontMap(), nullptr);
            setAll(T("Sky"), T("Picture"));
        }
        // "" and nil clear every map; the colour grading fades out from the volume.
        for (const Q3VX::AIVariable& none : {T(""), kNil}) {
            setAll(T("Sky"), T("Picture"));
            setAll(none, none);
            EXPECT_EQ(looks->GetBackgroundTexture(), nullptr);
            EXPECT_EQ(looks->GetBackgroundPixelMap(), nullptr);
            EXPECT_EQ(looks->GetOceanFoamMap(), nullptr);
            EXPECT_EQ(looks->GetSkyBoxFrontMap(), nullptr);
        }
        run(kSetColorGradingTexture, {S(looks), kNil});
        EXPECT_EQ(looks->GetColorGradingTexture(), nullptr);
        EXPECT_EQ(looks->GetPreviousColorGradingTexture(), grading);
        looks->Clear();
    }
}

}  // namespace

}  // namespace SceneNativesTestFile
