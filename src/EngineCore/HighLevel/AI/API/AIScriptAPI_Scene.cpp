// The script package "scene": its singleton, its tables in the package's order, and its functions for the
// users present, tagged objects, the object list, runtime objects and events to every user or AI object.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneRays.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace {

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

Scene* SceneArgument(lua_State* state) { return GetScriptHandleObject<Scene>(state, 1, kAIHandleKindScene); }
Object* ObjectArgument(lua_State* state, int index) {
    return GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
}
Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// A text argument that is a string (a number is no model name); null otherwise.
const char* ModelNameArgument(lua_State* state, int index) {
    return lua_type(state, index) == LUA_TSTRING ? lua_tostring(state, index) : nullptr;
}

// scene.getName ( hScene ).
int GetName(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    if (scene != nullptr) {
        PushScriptString(state, scene->GetName());
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// --- Users present ---

int GetUserCount(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? scene->GetUserCount() : 0);
    return 1;
}

int GetUserAt(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    const Game* game = CurrentGame();
    uint32_t index = 0;
    GamePlayer* user = nullptr;
    if (scene != nullptr && game != nullptr && ReadScriptIndex(state, 2, scene->GetUserCount(), index)) {
        user = game->GetPlayer(scene->GetUserAt(index));
    }
    PushScriptHandle(state, kAIHandleKindUser, user);
    return 1;
}

// --- Events ---

// scene.sendEventToAllUsers ( hScene, sAIModel, sEvent, ... ): one scene message, which only a session relays
// to the users of other machines, then one user message per local user present.
int SendEventToAllUsers(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    const Game* game = CurrentGame();
    const char* model = ModelNameArgument(state, 2);
    if (scene == nullptr || game == nullptr || model == nullptr) return 0;
    QueueScriptEvent(state, scene, 2, 3, AIMessageManager::kMessageSceneHandler, kQueuedEventWarningRules);
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
        const GamePlayer* user = game->GetLocalPlayerAt(i);
        if (user == nullptr || !scene->HasUser(user->GetUserID())) continue;
        QueueScriptEvent(state, user, 2, 3, AIMessageManager::kMessageUserHandler, kQueuedEventWarningRules);
    }
    return 0;
}

// Whether the instance is chosen: with "*", when its model has a handler of the event; otherwise when its
// model's full name is the name.
bool IsChosen(const AIModel& model, const String& name, const String& event, bool everyModel) {
    if (!everyModel) return model.GetName().GetSize() == name.GetSize() && model.GetName().Compare(name) == 0;
    uint32_t index = 0;
    return model.GetHandlers().Find(event, index) && model.GetHandlers().GetValueAt(index).script.Get() != nullptr;
}

// scene.sendEventToAllObjects ( hScene, sAIModel, sEvent, ... ): one message per chosen instance of every AI
// object of the scene, active or not, addressed by the instance's own model name.
int SendEventToAllObjects(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    const char* model = ModelNameArgument(state, 2);
    if (scene == nullptr || model == nullptr) return 0;
    const WrappedString name(model);
    const WrappedString event(ReadScriptString(state, 3));
    const bool everyModel = name.Get().EqualsText("*");
    const Scene::KindSet& objects = scene->GetKindSet(Scene::kKindSetAIController);
    for (uint32_t i = 0; i < objects.GetCount(); ++i) {
        const Object* object = objects.GetValueAt(i);
        const AIController* controller = object != nullptr ? object->GetAIController() : nullptr;
        const uint32_t count = controller != nullptr ? controller->GetInstanceCount() : 0;
        for (uint32_t k = 0; k < count; ++k) {
            const AIModel* instanceModel = controller->GetInstanceAt(k)->GetModel();
            if (instanceModel == nullptr || !IsChosen(*instanceModel, name, event, everyModel)) continue;
            QueueScriptEvent(state, object, instanceModel->GetName(), 3, AIMessageManager::kMessageObjectHandler,
                             kQueuedEventWarningRules);
        }
    }
    return 0;
}

// --- Tags ---

int GetTaggedObjectCount(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? scene->GetTagCount() : 0);
    return 1;
}

int GetTaggedObjectAt(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    uint32_t index = 0;
    const bool found = scene != nullptr && ReadScriptIndex(state, 2, scene->GetTagCount(), index);
    PushScriptHandle(state, kAIHandleKindObject, found ? scene->GetTaggedObjectAt(index) : nullptr);
    return 1;
}

int GetTaggedObjectTagAt(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    uint32_t index = 0;
    if (scene != nullptr && ReadScriptIndex(state, 2, scene->GetTagCount(), index)) {
        PushScriptString(state, scene->GetTagAt(index));
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

int GetTaggedObject(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    PushScriptHandle(state, kAIHandleKindObject,
                     scene != nullptr ? scene->GetTaggedObject(WrappedString(ReadScriptString(state, 2))) : nullptr);
    return 1;
}

int GetObjectTag(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    const Object* object = ObjectArgument(state, 2);
    const String* tag = scene != nullptr && object != nullptr && object->GetScene() == scene
                            ? scene->GetObjectTag(object)
                            : nullptr;
    if (tag != nullptr) {
        PushScriptString(state, *tag);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// scene.setObjectTag and scene.setRuntimeObjectTag ( hScene, hObject, sTag ): "" removes the object's tag.
int SetObjectTag(lua_State* state) {
    Scene* scene = SceneArgument(state);
    const Object* object = ObjectArgument(state, 2);
    if (scene == nullptr || object == nullptr || object->GetScene() != scene) {
        lua_pushboolean(state, false);
        return 1;
    }
    const WrappedString tag(ReadScriptString(state, 3));
    if (tag.Get().IsEmpty()) {
        // A copy: removing the tag frees the scene's own.
        const String* current = scene->GetObjectTag(object);
        if (current != nullptr) scene->RemoveObjectTag(String(*current));
        lua_pushboolean(state, true);
        return 1;
    }
    lua_pushboolean(state, scene->SetObjectTag(tag, object->GetID()));
    return 1;
}

// --- Runtime objects ---

// scene.createRuntimeObject ( hScene, sModel ): an empty visible object for no name; otherwise an object of
// the model, the name qualified by the running model's folders. Nothing is left behind on failure.
int CreateRuntimeObject(lua_State* state) {
    Scene* scene = SceneArgument(state);
    Game* game = CurrentGame();
    if (scene == nullptr || game == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const WrappedString name(ReadScriptString(state, 2));
    Object* object = nullptr;
    if (name.Get().IsEmpty()) {
        object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
        if (object != nullptr) object->SetFlags(object->GetFlags() | kObjectVisible);
    } else {
        const AIModelInstance* running = AIModelInstance::GetCurrent();
        const String qualified = QualifyResourceName(name, running != nullptr ? running->GetModel() : nullptr);
        ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
        ObjectModel* model = factory != nullptr ? factory->LoadModel(qualified, String()) : nullptr;
        if (model != nullptr) {
            object = game->CreateRuntimeObject(model, Game::kRuntimeObjectFlag);
            model->Release();
        }
    }
    if (object != nullptr && !scene->AddObject(object)) {
        game->DestroyRuntimeObject(object->GetID(), false, true);
        object = nullptr;
    }
    PushScriptHandle(state, kAIHandleKindObject, object);
    return 1;
}

// scene.destroyRuntimeObject ( hScene, hObject ): only objects with a runtime identifier; they go at the end
// of the frame, and a group that loses its last child stops being a group.
int DestroyRuntimeObject(lua_State* state) {
    Scene* scene = SceneArgument(state);
    Object* object = ObjectArgument(state, 2);
    Game* game = CurrentGame();
    if (scene == nullptr || object == nullptr || game == nullptr) return 0;
    if ((object->GetID() & Game::kRuntimeObjectFlag) == 0) return 0;
    const String* tag = scene->GetObjectTag(object);
    if (tag != nullptr) scene->RemoveObjectTag(String(*tag));
    Object* parent = (object->GetFlags() & kObjectHasParent) != 0 ? object->GetParent() : nullptr;
    if (parent != nullptr) {
        parent->AddRef();
        ObjectGroupAttributes* group = parent->GetGroupAttributes();
        if (group != nullptr) {
            group->RemoveChild(object);
            if (group->GetChildCount() == 0) parent->RemoveTypeFlags(kTypeGroup, true);
        }
        parent->Release();
    }
    game->DestroyRuntimeObject(object->GetID(), true, true);
    return 0;
}

// scene.combineRuntimeObjectsGroup ( hScene, hGroupObject ): a new runtime object holding the group children's
// meshes merged; nil, with the new object destroyed, when nothing could be merged.
int CombineRuntimeObjectsGroup(lua_State* state) {
    Scene* scene = SceneArgument(state);
    Object* group = ObjectArgument(state, 2);
    Game* game = CurrentGame();
    Object* object = scene != nullptr && group != nullptr && game != nullptr
                         ? game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag)
                         : nullptr;
    if (object != nullptr && !(group->CombineGroupMeshes(*object, String(), true) && scene->AddObject(object))) {
        game->DestroyRuntimeObject(object->GetID(), false, true);
        object = nullptr;
    }
    PushScriptHandle(state, kAIHandleKindObject, object);
    return 1;
}

// --- The object list (ascending unsigned identifiers: runtime objects after the loaded ones) ---

int GetObjectCount(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? scene->GetObjectCount() : 0);
    return 1;
}

int GetObjectAt(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    uint32_t index = 0;
    const bool found = scene != nullptr && ReadScriptIndex(state, 2, scene->GetObjectCount(), index);
    PushScriptHandle(state, kAIHandleKindObject, found ? scene->GetObjects().GetValueAt(index) : nullptr);
    return 1;
}

const ScriptAPIFunction kFunctions[] = {
    {"getName", Guarded<GetName>, "sName", "hScene", "", 0},
    {"getUserCount", Guarded<GetUserCount>, "nCount", "hScene", "", 0},
    {"getUserAt", Guarded<GetUserAt>, "hUser", "hScene, nIndex", "", 0},
    {"sendEventToAllUsers", Guarded<SendEventToAllUsers>, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"sendEventToAllObjects", Guarded<SendEventToAllObjects>, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"getTaggedObjectCount", Guarded<GetTaggedObjectCount>, "nCount", "hScene", "", 0},
    {"getTaggedObjectAt", Guarded<GetTaggedObjectAt>, "hObject", "hScene, nIndex", "", 0},
    {"getTaggedObjectTagAt", Guarded<GetTaggedObjectTagAt>, "sTag", "hScene, nIndex", "", 0},
    {"getTaggedObject", Guarded<GetTaggedObject>, "hObject", "hScene, sTag", "", 0},
    {"getObjectTag", Guarded<GetObjectTag>, "sTag", "hScene, hObject", "", 0},
    {"setObjectTag", Guarded<SetObjectTag>, "bOK", "hScene, hObject, sTag", "", 0},
    {"setRuntimeObjectTag", Guarded<SetObjectTag>, "bOK", "hScene, hObject, sTag", "", 1},
    {"createRuntimeObject", Guarded<CreateRuntimeObject>, "hObject", "hScene, sModel", "", 0},
    {"destroyRuntimeObject", Guarded<DestroyRuntimeObject>, "", "hScene, hObject", "", 0},
    {"combineRuntimeObjectsGroup", Guarded<CombineRuntimeObjectsGroup>, "hObject", "hScene, hGroupObject", "", 0},
    // The entries 15 to 121 (queries, settings, ocean, terrain, zones) join here as the package grows.
    {"getObjectCount", Guarded<GetObjectCount>, "nCount", "hScene", "", 0},
    {"getObjectAt", Guarded<GetObjectAt>, "hObject", "hScene, nIndex", "", 0},
    {"getFirstHitCollider", Guarded<SceneRays::GetFirstHitCollider>,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderEx", Guarded<SceneRays::GetFirstHitColliderEx>,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderWithID", Guarded<SceneRays::GetFirstHitColliderWithID>,
     "hHitColliderObject, nHitColliderDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitColliderWithIDEx", Guarded<SceneRays::GetFirstHitColliderWithIDEx>,
     "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitSensor", Guarded<SceneRays::GetFirstHitSensor>, "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitSensorWithID", Guarded<SceneRays::GetFirstHitSensorWithID>, "hHitSensorObject, nHitSensorDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID", "", 0},
    {"getFirstHitSensorWithIDInRange", Guarded<SceneRays::GetFirstHitSensorWithIDInRange>,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, nMaxSensorID", "", 0},
    {"getFirstHitTerrainChunk", Guarded<SceneRays::GetFirstHitTerrainChunk>, "nHitChunk, nHitChunkDist, nHitChunkSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    // The entries 132 to 183 (settings, ocean, terrain, zones) join here as the package grows.
    {"launchRay", Guarded<SceneRays::LaunchRay>, "bHit, x, y, z, i, j, k, d",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 1},
    kScriptAPIFunctionEnd,
};

constexpr ScriptAPIConstant Constant(const char* name, float value) {
    return {name, Q3VX::AIVariable::Number(value), 0};
}

const ScriptAPIConstant kConstants[] = {
    Constant("kAddressingModeClamp", 1),   Constant("kAddressingModeRepeat", 0), Constant("kFilteringModeNearest", 0),
    Constant("kFilteringModeBilinear", 1), Constant("kFilteringModeTrilinear", 2), Constant("kSkyBoxFaceFront", 0),
    Constant("kSkyBoxFaceRight", 1),       Constant("kSkyBoxFaceBack", 2),       Constant("kSkyBoxFaceLeft", 3),
    Constant("kSkyBoxFaceTop", 4),         Constant("kSkyBoxFaceBottom", 5),     kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Scene::AIScriptAPI_Scene() : StaticScriptAPIPackage("scene", kFunctions, kConstants) {}

AIScriptAPI_Scene& AIScriptAPI_Scene::GetInstance() {
    static AIScriptAPI_Scene instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
