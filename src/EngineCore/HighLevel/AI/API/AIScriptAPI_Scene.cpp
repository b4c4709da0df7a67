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
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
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

// The settings functions live in files by concern (AIScriptAPI_SceneSettings.h).
using namespace ScenePackage;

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
    // Background, sky box, ambient colours and fog (AIScriptAPI_SceneLooks.cpp).
    {"setBackgroundColor", Guarded<SetBackgroundColor>, "", "hScene, r, g, b", "", 0},
    {"getBackgroundColor", Guarded<GetBackgroundColor>, "r, g, b", "hScene", "", 0},
    {"setBackgroundOpacity", Guarded<SetBackgroundOpacity>, "", "hScene, nOpacity", "", 0},
    {"getBackgroundOpacity", Guarded<GetBackgroundOpacity>, "nOpacity", "hScene", "", 0},
    {"setBackgroundTexture", Guarded<SetBackgroundTexture>, "", "hScene, sTexture", "", 0},
    {"setBackgroundTextureUVOffset", Guarded<SetBackgroundTextureUVOffset>, "", "hScene, nOffsetU, nOffsetV", "", 0},
    {"setBackgroundTextureUVScale", Guarded<SetBackgroundTextureUVScale>, "", "hScene, nScaleU, nScaleV", "", 0},
    {"setBackgroundTextureAddressingMode", Guarded<SetBackgroundTextureAddressingMode>, "",
     "hScene, kAddressingModeU, kAddressingModeV", "", 0},
    {"setBackgroundTextureFilteringMode", Guarded<SetBackgroundTextureFilteringMode>, "",
     "hScene, kFilteringMode", "", 0},
    {"setBackgroundPixelMap", Guarded<SetBackgroundPixelMap>, "", "hScene, sPixelMap", "", 0},
    {"setSkyBoxColor", Guarded<SetSkyBoxColor>, "", "hScene, r, g, b", "", 0},
    {"getSkyBoxColor", Guarded<GetSkyBoxColor>, "r, g, b", "hScene", "", 0},
    {"setSkyBoxFaceMap", Guarded<SetSkyBoxFaceMap>, "", "hScene, kFace, sMapName", "", 0},
    {"setAmbientColor", Guarded<SetAmbientColor>, "", "hScene, r, g, b", "", 0},
    {"getAmbientColor", Guarded<GetAmbientColor>, "r, g, b", "hScene", "", 0},
    {"setShadowAmbientColor", Guarded<SetShadowAmbientColor>, "", "hScene, r, g, b", "", 0},
    {"getShadowAmbientColor", Guarded<GetShadowAmbientColor>, "r, g, b", "hScene", "", 0},
    {"setFogDensity", Guarded<SetFogDensity>, "", "hScene, nDensity", "", 0},
    {"getFogDensity", Guarded<GetFogDensity>, "nDensity", "hScene", "", 0},
    {"setFogColor", Guarded<SetFogColor>, "", "hScene, r, g, b", "", 0},
    {"getFogColor", Guarded<GetFogColor>, "r, g, b", "hScene", "", 0},
    {"setDistanceFogStart", Guarded<SetDistanceFogStart>, "", "hScene, nStart", "", 0},
    {"getDistanceFogStart", Guarded<GetDistanceFogStart>, "nStart", "hScene", "", 0},
    {"setHeightFogLevel", Guarded<SetHeightFogLevel>, "", "hScene, nLevel", "", 0},
    {"getHeightFogLevel", Guarded<GetHeightFogLevel>, "nLevel", "hScene", "", 0},
    {"setHeightFogDensityFactor", Guarded<SetHeightFogDensityFactor>, "", "hScene, nFactor", "", 0},
    {"getHeightFogDensityFactor", Guarded<GetHeightFogDensityFactor>, "nFactor", "hScene", "", 0},
    // Ocean (AIScriptAPI_SceneOcean.cpp).
    {"createOcean", Guarded<CreateOcean>, "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling", "", 0},
    {"destroyOcean", Guarded<DestroyOcean>, "", "hScene", "", 0},
    {"setOceanWavesAmplitude", Guarded<SetOceanWavesAmplitude>, "", "hScene, nAmplitude", "", 0},
    {"getOceanWavesAmplitude", Guarded<GetOceanWavesAmplitude>, "nAmplitude", "hScene", "", 0},
    {"setOceanWavesMeanHeight", Guarded<SetOceanWavesMeanHeight>, "", "hScene, nHeight", "", 0},
    {"getOceanWavesMeanHeight", Guarded<GetOceanWavesMeanHeight>, "nHeight", "hScene", "", 0},
    {"setOceanWavesFrequency", Guarded<SetOceanWavesFrequency>, "", "hScene, nFrequency", "", 0},
    {"getOceanWavesFrequency", Guarded<GetOceanWavesFrequency>, "nFrequency", "hScene", "", 0},
    {"setOceanUnderwaterFogDensity", Guarded<SetOceanUnderwaterFogDensity>, "", "hScene, nDensity", "", 0},
    {"getOceanUnderwaterFogDensity", Guarded<GetOceanUnderwaterFogDensity>, "nDensity", "hScene", "", 0},
    {"setOceanUnderwaterFogColor", Guarded<SetOceanUnderwaterFogColor>, "", "hScene, r, g, b", "", 0},
    {"getOceanUnderwaterFogColor", Guarded<GetOceanUnderwaterFogColor>, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColor", Guarded<SetOceanSurfaceColor>, "", "hScene, r, g, b", "", 0},
    {"getOceanSurfaceColor", Guarded<GetOceanSurfaceColor>, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColorFactor", Guarded<SetOceanSurfaceColorFactor>, "", "hScene, nFactor", "", 0},
    {"getOceanSurfaceColorFactor", Guarded<GetOceanSurfaceColorFactor>, "nFactor", "hScene", "", 0},
    {"setOceanSurfaceColorMaxDistance", Guarded<SetOceanSurfaceColorMaxDistance>, "", "hScene, nDistance", "", 0},
    {"getOceanSurfaceColorMaxDistance", Guarded<GetOceanSurfaceColorMaxDistance>, "nDistance", "hScene", "", 0},
    {"getOceanHeight", Guarded<GetOceanHeight>, "nHeight", "hScene, x, z", "", 0},
    {"getOceanNormal", Guarded<GetOceanNormal>, "i, j, k", "hScene, x, z", "", 0},
    {"setOceanFoamMap", Guarded<SetOceanFoamMap>, "", "hScene, sMapName", "", 0},
    {"setOceanFoamMapTiling", Guarded<SetOceanFoamMapTiling>, "", "hScene, nValue", "", 0},
    {"getOceanFoamMapTiling", Guarded<GetOceanFoamMapTiling>, "nValue", "hScene", "", 0},
    {"setOceanNormalMapTiling", Guarded<SetOceanNormalMapTiling>, "", "hScene, nValue", "", 0},
    {"getOceanNormalMapTiling", Guarded<GetOceanNormalMapTiling>, "nValue", "hScene", "", 0},
    {"setOceanReflectionNoiseScale", Guarded<SetOceanReflectionNoiseScale>, "", "hScene, nScale", "", 0},
    {"getOceanReflectionNoiseScale", Guarded<GetOceanReflectionNoiseScale>, "nScale", "hScene", "", 0},
    {"setOceanRefractionNoiseScale", Guarded<SetOceanRefractionNoiseScale>, "", "hScene, nScale", "", 0},
    {"getOceanRefractionNoiseScale", Guarded<GetOceanRefractionNoiseScale>, "nScale", "hScene", "", 0},
    {"setOceanFresnelPower", Guarded<SetOceanFresnelPower>, "", "hScene, nPower", "", 0},
    {"getOceanFresnelPower", Guarded<GetOceanFresnelPower>, "nPower", "hScene", "", 0},
    {"setOceanFresnelBias", Guarded<SetOceanFresnelBias>, "", "hScene, nBias", "", 0},
    {"getOceanFresnelBias", Guarded<GetOceanFresnelBias>, "nBias", "hScene", "", 0},
    {"setOceanReflectorBias", Guarded<SetOceanReflectorBias>, "", "hScene, nBias", "", 0},
    {"getOceanReflectorBias", Guarded<GetOceanReflectorBias>, "nBias", "hScene", "", 0},
    {"setOceanDepthAttenuationFactor", Guarded<SetOceanDepthAttenuationFactor>, "", "hScene, nFactor", "", 0},
    {"getOceanDepthAttenuationFactor", Guarded<GetOceanDepthAttenuationFactor>, "nFactor", "hScene", "", 0},
    {"setOceanReflectedObjectsMaxSurfaceDistance", Guarded<SetOceanReflectedObjectsMaxSurfaceDistance>, "",
     "hScene, nDistance", "", 0},
    {"getOceanReflectedObjectsMaxSurfaceDistance", Guarded<GetOceanReflectedObjectsMaxSurfaceDistance>, "nDistance",
     "hScene", "", 0},
    {"setOceanFoamMapScrollingSpeed", Guarded<SetOceanFoamMapScrollingSpeed>, "", "hScene, x, z", "", 0},
    {"getOceanFoamMapScrollingSpeed", Guarded<GetOceanFoamMapScrollingSpeed>, "x, z", "hScene", "", 0},
    {"setOceanNormalMapScrollingSpeed", Guarded<SetOceanNormalMapScrollingSpeed>, "", "hScene, x, z", "", 0},
    {"getOceanNormalMapScrollingSpeed", Guarded<GetOceanNormalMapScrollingSpeed>, "x, z", "hScene", "", 0},
    {"setOceanUseFramebufferAsRefractionMap", Guarded<SetOceanUseFramebufferAsRefractionMap>, "",
     "hScene, bUse", "", 0},
    {"getOceanUseFramebufferAsRefractionMap", Guarded<GetOceanUseFramebufferAsRefractionMap>, "bUse", "hScene", "", 0},
    // Colour and post-processing (AIScriptAPI_ScenePostProcess.cpp).
    {"setColorLevels", Guarded<SetColorLevels>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorLevels", Guarded<GetColorLevels>, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorSaturation", Guarded<SetColorSaturation>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorSaturation", Guarded<GetColorSaturation>, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorContrast", Guarded<SetColorContrast>, "", "hScene, nContrast", "", 0},
    {"getColorContrast", Guarded<GetColorContrast>, "nContrast", "hScene", "", 0},
    {"setMonochromeFilter", Guarded<SetMonochromeFilter>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getMonochromeFilter", Guarded<GetMonochromeFilter>, "r, g, b, nFactor", "hScene", "", 0},
    {"setGammaCorrection", Guarded<SetGammaCorrection>, "", "hScene, nGamma", "", 0},
    {"getGammaCorrection", Guarded<GetGammaCorrection>, "nGamma", "hScene", "", 0},
    {"setBloomIntensity", Guarded<SetBloomIntensity>, "", "hScene, nIntensity", "", 0},
    {"getBloomIntensity", Guarded<GetBloomIntensity>, "nIntensity", "hScene", "", 0},
    {"setBloomThreshold", Guarded<SetBloomThreshold>, "", "hScene, nThreshold", "", 0},
    {"getBloomThreshold", Guarded<GetBloomThreshold>, "nThreshold", "hScene", "", 0},
    {"setBloomColoring", Guarded<SetBloomColoring>, "", "hScene, nColoring", "", 0},
    {"getBloomColoring", Guarded<GetBloomColoring>, "nColoring", "hScene", "", 0},
    {"setBloomMotionBlurFactor", Guarded<SetBloomMotionBlurFactor>, "", "hScene, nFactor", "", 0},
    {"getBloomMotionBlurFactor", Guarded<GetBloomMotionBlurFactor>, "nFactor", "hScene", "", 0},
    {"setAmbientOcclusionIntensity", Guarded<SetAmbientOcclusionIntensity>, "", "hScene, nIntensity", "", 0},
    {"getAmbientOcclusionIntensity", Guarded<GetAmbientOcclusionIntensity>, "nIntensity", "hScene", "", 0},
    {"setAmbientOcclusionDistance", Guarded<SetAmbientOcclusionDistance>, "", "hScene, nDistance", "", 0},
    {"getAmbientOcclusionDistance", Guarded<GetAmbientOcclusionDistance>, "nDistance", "hScene", "", 0},
    {"setAmbientOcclusionSampleCount", Guarded<SetAmbientOcclusionSampleCount>, "", "hScene, nSampleCount", "", 0},
    {"getAmbientOcclusionSampleCount", Guarded<GetAmbientOcclusionSampleCount>, "nSampleCount", "hScene", "", 0},
    {"setAmbientOcclusionDepthBias", Guarded<SetAmbientOcclusionDepthBias>, "", "hScene, nDepthBias", "", 0},
    {"getAmbientOcclusionDepthBias", Guarded<GetAmbientOcclusionDepthBias>, "nDepthBias", "hScene", "", 0},
    {"setAmbientOcclusionColor", Guarded<SetAmbientOcclusionColor>, "", "hScene, r, g, b", "", 0},
    {"getAmbientOcclusionColor", Guarded<GetAmbientOcclusionColor>, "r, g, b", "hScene", "", 0},
    {"setColorGradingIntensity", Guarded<SetColorGradingIntensity>, "", "hScene, nIntensity", "", 0},
    {"getColorGradingIntensity", Guarded<GetColorGradingIntensity>, "nIntensity", "hScene", "", 0},
    {"setColorGradingFilteringMode", Guarded<SetColorGradingFilteringMode>, "", "hScene, kFilteringMode", "", 0},
    {"getColorGradingFilteringMode", Guarded<GetColorGradingFilteringMode>, "kFilteringMode", "hScene", "", 0},
    {"setColorGradingTexture", Guarded<SetColorGradingTexture>, "", "hScene, sTexture", "", 0},
    {"setColorGradingFadeTime", Guarded<SetColorGradingFadeTime>, "", "hScene, nFadeTime", "", 0},
    {"getColorGradingFadeTime", Guarded<GetColorGradingFadeTime>, "nFadeTime", "hScene", "", 0},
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
    // Terrain, physics, time, pause, thresholds and reverb (AIScriptAPI_SceneWorld.cpp); zones and sectors
    // (AIScriptAPI_SceneZones.cpp).
    {"getTerrainHeight", Guarded<GetTerrainHeight>, "nHeight", "hScene, x, z", "", 0},
    {"getTerrainNormal", Guarded<GetTerrainNormal>, "i, j, k", "hScene, x, z", "", 0},
    {"getTerrainStatus", Guarded<GetTerrainStatus>, "nStatus", "hScene", "", 0},
    {"setTerrainTextureFilteringMode", Guarded<SetTerrainTextureFilteringMode>, "", "hScene, kFilteringMode", "", 0},
    {"setTerrainLODSwitchThreshold", Guarded<SetTerrainLODSwitchThreshold>, "", "hScene, nThreshold", "", 0},
    {"setTerrainVegetationLayerMaxVisibleInstances", Guarded<SetTerrainVegetationLayerMaxVisibleInstances>, "",
     "hScene, nLayer, nCount", "", 0},
    {"setTerrainVegetationLayerVisible", Guarded<SetTerrainVegetationLayerVisible>, "",
     "hScene, nLayer, bVisible", "", 0},
    {"setTerrainVegetationLayerTextureFilteringMode", Guarded<SetTerrainVegetationLayerTextureFilteringMode>, "",
     "hScene, nLayer, kFilteringMode", "", 0},
    {"getTerrainVegetationLayerCount", Guarded<GetTerrainVegetationLayerCount>, "nCount", "hScene", "", 0},
    {"setDynamicsTimeStep", Guarded<SetDynamicsTimeStep>, "", "hScene, nTimeStep", "", 0},
    {"getDynamicsTimeStep", Guarded<GetDynamicsTimeStep>, "nTimeStep", "hScene", "", 0},
    {"setDynamicsIterationsPerStep", Guarded<SetDynamicsIterationsPerStep>, "", "hScene, nIterations", "", 0},
    {"getDynamicsIterationsPerStep", Guarded<GetDynamicsIterationsPerStep>, "nIterations", "hScene", "", 0},
    {"setDynamicsGravity", Guarded<SetDynamicsGravity>, "", "hScene, x, y, z", "", 0},
    {"getDynamicsGravity", Guarded<GetDynamicsGravity>, "x, y, z", "hScene", "", 0},
    {"setDynamicsFrameTimeFactor", Guarded<SetDynamicsFrameTimeFactor>, "", "hScene, nFactor", "", 0},
    {"getDynamicsFrameTimeFactor", Guarded<GetDynamicsFrameTimeFactor>, "nFactor", "hScene", "", 0},
    {"setAnimationsFrameTimeFactor", Guarded<SetAnimationsFrameTimeFactor>, "", "hScene, nFactor", "", 0},
    {"getAnimationsFrameTimeFactor", Guarded<GetAnimationsFrameTimeFactor>, "nFactor", "hScene", "", 0},
    {"setParticlesFrameTimeFactor", Guarded<SetParticlesFrameTimeFactor>, "", "hScene, nFactor", "", 0},
    {"getParticlesFrameTimeFactor", Guarded<GetParticlesFrameTimeFactor>, "nFactor", "hScene", "", 0},
    {"setTrailsFrameTimeFactor", Guarded<SetTrailsFrameTimeFactor>, "", "hScene, nFactor", "", 0},
    {"getTrailsFrameTimeFactor", Guarded<GetTrailsFrameTimeFactor>, "nFactor", "hScene", "", 0},
    {"setPaused", Guarded<SetPaused>, "", "hScene, bPaused", "", 0},
    {"isPaused", Guarded<IsPaused>, "bPaused", "hScene", "", 0},
    {"setPerPixelLightingMinScreenSize", Guarded<SetPerPixelLightingMinScreenSize>, "", "hScene, nSize", "", 0},
    {"getPerPixelLightingMinScreenSize", Guarded<GetPerPixelLightingMinScreenSize>, "nSize", "hScene", "", 0},
    {"setNormalMappingMinScreenSize", Guarded<SetNormalMappingMinScreenSize>, "", "hScene, nSize", "", 0},
    {"getNormalMappingMinScreenSize", Guarded<GetNormalMappingMinScreenSize>, "nSize", "hScene", "", 0},
    {"setNormalMappingFadeScreenSize", Guarded<SetNormalMappingFadeScreenSize>, "", "hScene, nSize", "", 0},
    {"getNormalMappingFadeScreenSize", Guarded<GetNormalMappingFadeScreenSize>, "nSize", "hScene", "", 0},
    {"setSpecularLightingMinScreenSize", Guarded<SetSpecularLightingMinScreenSize>, "", "hScene, nSize", "", 0},
    {"getSpecularLightingMinScreenSize", Guarded<GetSpecularLightingMinScreenSize>, "nSize", "hScene", "", 0},
    {"setSpecularLightingFadeScreenSize", Guarded<SetSpecularLightingFadeScreenSize>, "", "hScene, nSize", "", 0},
    {"getSpecularLightingFadeScreenSize", Guarded<GetSpecularLightingFadeScreenSize>, "nSize", "hScene", "", 0},
    {"setDynamicShadowsFadeDistance", Guarded<SetDynamicShadowsFadeDistance>, "", "hScene, nDistance", "", 0},
    {"getDynamicShadowsFadeDistance", Guarded<GetDynamicShadowsFadeDistance>, "nDistance", "hScene", "", 0},
    {"setDynamicShadowsMaxDistance", Guarded<SetDynamicShadowsMaxDistance>, "", "hScene, nDistance", "", 0},
    {"getDynamicShadowsMaxDistance", Guarded<GetDynamicShadowsMaxDistance>, "nDistance", "hScene", "", 0},
    {"setPotentiallyOccludedObjectMaxSize", Guarded<SetPotentiallyOccludedObjectMaxSize>, "", "hScene, nSize", "", 0},
    {"getPotentiallyOccludedObjectMaxSize", Guarded<GetPotentiallyOccludedObjectMaxSize>, "nSize", "hScene, ", "", 0},
    {"setSoundReverbPreset", Guarded<SetSoundReverbPreset>, "bOK", "hScene, kReverbPreset", "", 0},
    {"setSoundReverbLevel", Guarded<SetSoundReverbLevel>, "", "hScene, nLevel", "", 0},
    {"createActivationZone", Guarded<CreateActivationZone>, "bOK",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"setActivationZoneExtents", Guarded<SetActivationZoneExtents>, "",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"enableActivationZone", Guarded<EnableActivationZone>, "", "hScene, sName, bEnable", "", 0},
    {"isActivationZoneEnabled", Guarded<IsActivationZoneEnabled>, "bEnabled", "hScene, sName", "", 0},
    {"destroyActivationZone", Guarded<DestroyActivationZone>, "", "hScene, sName", "", 0},
    {"destroyAllActivationZones", Guarded<DestroyAllActivationZones>, "", "hScene", "", 0},
    {"getActivationZoneCount", Guarded<GetActivationZoneCount>, "nCount", "hScene", "", 0},
    {"getActivationZoneNameAt", Guarded<GetActivationZoneNameAt>, "sName", "hScene, nIndex", "", 0},
    {"sectorize", Guarded<Sectorize>, "", "hScene", "", 0},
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
