// The script package "scene": its singleton, its tables in the package's order, and its functions for the
// users present, tagged objects, the object list, runtime objects and events to every user or AI object.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"

#include <lua.hpp>

#include <type_traits>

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

Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// scene.getName ( hScene ).
template <class Call>
int GetName(Call& call) {
    const Scene* scene = call.GetScene();
    return scene != nullptr ? call.ReturnString(scene->GetName()) : call.ReturnString("");
}

// --- Users present ---

template <class Call>
int GetUserCount(Call& call) {
    const Scene* scene = call.GetScene();
    return call.ReturnNumber(scene != nullptr ? static_cast<float>(scene->GetUserCount()) : 0.0f);
}

template <class Call>
int GetUserAt(Call& call) {
    const Scene* scene = call.GetScene();
    const Game* game = CurrentGame();
    uint32_t index = 0;
    GamePlayer* user = nullptr;
    if (scene != nullptr && game != nullptr && call.Index(2, scene->GetUserCount(), index)) {
        user = game->GetPlayer(scene->GetUserAt(index));
    }
    return call.ReturnHandle(kAIHandleKindUser, user);
}

// --- Events ---

// The AI model name of an event to many: a string argument's text; null for anything else, a number included,
// so that such a call sends nothing and leaves nothing pending.
template <class Arguments>
const char* ModelName(const Arguments& arguments) {
    return arguments.GetType(2) == kScriptArgumentString ? arguments.ReadString(2) : nullptr;
}

// scene.sendEventToAllUsers ( hScene, sAIModel, sEvent, ... ): one scene message, which only a session relays
// to the users of other machines, then one user message per local user present. Each message is closed before
// the next is built.
template <class Call>
int SendEventToAllUsers(Call& call) {
    const Scene* scene = call.GetScene();
    const Game* game = CurrentGame();
    const auto& arguments = call.Arguments();
    const char* model = ModelName(arguments);
    if (scene == nullptr || game == nullptr || model == nullptr) return call.ReturnNothing();
    const WrappedString name(model);
    QueuedEventSeries<typename std::decay<decltype(arguments)>::type> series(arguments, 3, kQueuedEventWarningRules);
    series.Send(scene, name, AIMessageManager::kMessageSceneHandler);
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
        const GamePlayer* user = game->GetLocalPlayerAt(i);
        if (user != nullptr && scene->HasUser(user->GetUserID())) {
            series.Send(user, name, AIMessageManager::kMessageUserHandler);
        }
    }
    return call.ReturnNothing();
}

// Whether the instance is chosen: with "*", when its model has a handler of the event; otherwise when its
// model's full name is the name.
bool IsChosenModel(const AIModel& model, const String& name, const String& event, bool everyModel) {
    if (!everyModel) return model.GetName().GetSize() == name.GetSize() && model.GetName().Compare(name) == 0;
    uint32_t index = 0;
    return model.GetHandlers().Find(event, index) && model.GetHandlers().GetValueAt(index).script.Get() != nullptr;
}

// IsChosenModel for the instances of one call, remembered for the first models met: a scene runs few models,
// each on many objects.
class ModelChoices {
public:
    bool IsChosen(const AIModel& model, const String& name, const String& event, bool everyModel) {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_models[i] == &model) return m_chosen[i];
        }
        const bool chosen = IsChosenModel(model, name, event, everyModel);
        if (m_count < kSize) {
            m_models[m_count] = &model;
            m_chosen[m_count++] = chosen;
        }
        return chosen;
    }

private:
    static constexpr uint32_t kSize = 8;
    const AIModel* m_models[kSize];
    bool m_chosen[kSize];
    uint32_t m_count = 0;
};

// scene.sendEventToAllObjects ( hScene, sAIModel, sEvent, ... ): one message per chosen instance of every AI
// object of the scene, active or not, addressed by the instance's own model name.
template <class Call>
int SendEventToAllObjects(Call& call) {
    const Scene* scene = call.GetScene();
    const auto& arguments = call.Arguments();
    const char* model = ModelName(arguments);
    if (scene == nullptr || model == nullptr) return call.ReturnNothing();
    const WrappedString name(model);
    const WrappedString event(call.Text(3));
    const bool everyModel = name.Get().EqualsText("*");
    QueuedEventSeries<typename std::decay<decltype(arguments)>::type> series(arguments, 3, kQueuedEventWarningRules);
    ModelChoices choices;
    const Scene::KindSet& objects = scene->GetKindSet(Scene::kKindSetAIController);
    for (uint32_t i = 0; i < objects.GetCount(); ++i) {
        const Object* object = objects.GetValueAt(i);
        const AIController* controller = object != nullptr ? object->GetAIController() : nullptr;
        const uint32_t count = controller != nullptr ? controller->GetInstanceCount() : 0;
        for (uint32_t k = 0; k < count; ++k) {
            const AIModel* instanceModel = controller->GetInstanceAt(k)->GetModel();
            if (instanceModel == nullptr || !choices.IsChosen(*instanceModel, name, event, everyModel)) continue;
            series.Send(object, instanceModel->GetName(), AIMessageManager::kMessageObjectHandler);
        }
    }
    return call.ReturnNothing();
}

// --- Tags ---

template <class Call>
int GetTaggedObjectCount(Call& call) {
    const Scene* scene = call.GetScene();
    return call.ReturnNumber(scene != nullptr ? static_cast<float>(scene->GetTagCount()) : 0.0f);
}

template <class Call>
int GetTaggedObjectAt(Call& call) {
    const Scene* scene = call.GetScene();
    uint32_t index = 0;
    const bool found = scene != nullptr && call.Index(2, scene->GetTagCount(), index);
    return call.ReturnHandle(kAIHandleKindObject, found ? scene->GetTaggedObjectAt(index) : nullptr);
}

template <class Call>
int GetTaggedObjectTagAt(Call& call) {
    const Scene* scene = call.GetScene();
    uint32_t index = 0;
    if (scene != nullptr && call.Index(2, scene->GetTagCount(), index))
        return call.ReturnString(scene->GetTagAt(index));
    return call.ReturnString("");
}

template <class Call>
int GetTaggedObject(Call& call) {
    const Scene* scene = call.GetScene();
    return call.ReturnHandle(kAIHandleKindObject,
                             scene != nullptr ? scene->GetTaggedObject(WrappedString(call.Text(2))) : nullptr);
}

template <class Call>
int GetObjectTag(Call& call) {
    const Scene* scene = call.GetScene();
    const Object* object = call.GetObject(2);
    const String* tag = scene != nullptr && object != nullptr && object->GetScene() == scene
                            ? scene->GetObjectTag(object)
                            : nullptr;
    return tag != nullptr ? call.ReturnString(*tag) : call.ReturnString("");
}

// scene.setObjectTag and scene.setRuntimeObjectTag ( hScene, hObject, sTag ): "" removes the object's tag.
template <class Call>
int SetObjectTag(Call& call) {
    Scene* scene = call.GetScene();
    const Object* object = call.GetObject(2);
    if (scene == nullptr || object == nullptr || object->GetScene() != scene) return call.ReturnBoolean(false);
    const WrappedString tag(call.Text(3));
    if (tag.Get().IsEmpty()) {
        // A copy: removing the tag frees the scene's own.
        const String* current = scene->GetObjectTag(object);
        if (current != nullptr) scene->RemoveObjectTag(String(*current));
        return call.ReturnBoolean(true);
    }
    return call.ReturnBoolean(scene->SetObjectTag(tag, object->GetID()));
}

// --- Runtime objects ---

// scene.createRuntimeObject ( hScene, sModel ): an empty visible object for no name; otherwise an object of
// the model, the name qualified by the running model's folders. Nothing is left behind on failure.
template <class Call>
int CreateRuntimeObject(Call& call) {
    Scene* scene = call.GetScene();
    Game* game = CurrentGame();
    if (scene == nullptr || game == nullptr) return call.ReturnNil();
    const WrappedString name(call.Text(2));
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
    return call.ReturnHandle(kAIHandleKindObject, object);
}

// scene.destroyRuntimeObject ( hScene, hObject ): only objects with a runtime identifier; they go at the end
// of the frame, and a group that loses its last child stops being a group.
template <class Call>
int DestroyRuntimeObject(Call& call) {
    Scene* scene = call.GetScene();
    Object* object = call.GetObject(2);
    Game* game = CurrentGame();
    if (scene == nullptr || object == nullptr || game == nullptr) return call.ReturnNothing();
    if ((object->GetID() & Game::kRuntimeObjectFlag) == 0) return call.ReturnNothing();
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
    return call.ReturnNothing();
}

// scene.combineRuntimeObjectsGroup ( hScene, hGroupObject ): a new runtime object holding the group children's
// meshes merged; nil, with the new object destroyed, when nothing could be merged.
template <class Call>
int CombineRuntimeObjectsGroup(Call& call) {
    Scene* scene = call.GetScene();
    Object* group = call.GetObject(2);
    Game* game = CurrentGame();
    Object* object = scene != nullptr && group != nullptr && game != nullptr
                         ? game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag)
                         : nullptr;
    if (object != nullptr && !(group->CombineGroupMeshes(*object, String(), true) && scene->AddObject(object))) {
        game->DestroyRuntimeObject(object->GetID(), false, true);
        object = nullptr;
    }
    return call.ReturnHandle(kAIHandleKindObject, object);
}

// --- The object list (ascending unsigned identifiers: runtime objects after the loaded ones) ---

template <class Call>
int GetObjectCount(Call& call) {
    const Scene* scene = call.GetScene();
    return call.ReturnNumber(scene != nullptr ? static_cast<float>(scene->GetObjectCount()) : 0.0f);
}

template <class Call>
int GetObjectAt(Call& call) {
    const Scene* scene = call.GetScene();
    uint32_t index = 0;
    const bool found = scene != nullptr && call.Index(2, scene->GetObjectCount(), index);
    return call.ReturnHandle(kAIHandleKindObject, found ? scene->GetObjects().GetValueAt(index) : nullptr);
}

// The settings functions live in files by concern (AIScriptAPI_SceneSettings.h).
using namespace ScenePackage;

// A body shared by a script function and its native.
const ScriptAPIFunction kFunctions[] = {
    {"getName", Shared<GetName<ScriptCall>>, "sName", "hScene", "", 0},
    {"getUserCount", Shared<GetUserCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getUserAt", Shared<GetUserAt<ScriptCall>>, "hUser", "hScene, nIndex", "", 0},
    {"sendEventToAllUsers", Shared<SendEventToAllUsers<ScriptCall>>, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"sendEventToAllObjects", Shared<SendEventToAllObjects<ScriptCall>>, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"getTaggedObjectCount", Shared<GetTaggedObjectCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getTaggedObjectAt", Shared<GetTaggedObjectAt<ScriptCall>>, "hObject", "hScene, nIndex", "", 0},
    {"getTaggedObjectTagAt", Shared<GetTaggedObjectTagAt<ScriptCall>>, "sTag", "hScene, nIndex", "", 0},
    {"getTaggedObject", Shared<GetTaggedObject<ScriptCall>>, "hObject", "hScene, sTag", "", 0},
    {"getObjectTag", Shared<GetObjectTag<ScriptCall>>, "sTag", "hScene, hObject", "", 0},
    {"setObjectTag", Shared<SetObjectTag<ScriptCall>>, "bOK", "hScene, hObject, sTag", "", 0},
    {"setRuntimeObjectTag", Shared<SetObjectTag<ScriptCall>>, "bOK", "hScene, hObject, sTag", "", 1},
    {"createRuntimeObject", Shared<CreateRuntimeObject<ScriptCall>>, "hObject", "hScene, sModel", "", 0},
    {"destroyRuntimeObject", Shared<DestroyRuntimeObject<ScriptCall>>, "", "hScene, hObject", "", 0},
    {"combineRuntimeObjectsGroup", Shared<CombineRuntimeObjectsGroup<ScriptCall>>, "hObject", "hScene, hGroupObject",
     "", 0},
    // Background, sky box, ambient colours and fog (AIScriptAPI_SceneLooks.cpp).
    {"setBackgroundColor", Shared<SetBackgroundColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getBackgroundColor", Shared<GetBackgroundColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setBackgroundOpacity", Shared<SetBackgroundOpacity<ScriptCall>>, "", "hScene, nOpacity", "", 0},
    {"getBackgroundOpacity", Shared<GetBackgroundOpacity<ScriptCall>>, "nOpacity", "hScene", "", 0},
    {"setBackgroundTexture", Shared<SetBackgroundTexture<ScriptCall>>, "", "hScene, sTexture", "", 0},
    {"setBackgroundTextureUVOffset", Shared<SetBackgroundTextureUVOffset<ScriptCall>>, "", "hScene, nOffsetU, nOffsetV",
     "", 0},
    {"setBackgroundTextureUVScale", Shared<SetBackgroundTextureUVScale<ScriptCall>>, "", "hScene, nScaleU, nScaleV", "",
     0},
    {"setBackgroundTextureAddressingMode", Shared<SetBackgroundTextureAddressingMode<ScriptCall>>, "",
     "hScene, kAddressingModeU, kAddressingModeV", "", 0},
    {"setBackgroundTextureFilteringMode", Shared<SetBackgroundTextureFilteringMode<ScriptCall>>, "",
     "hScene, kFilteringMode", "", 0},
    {"setBackgroundPixelMap", Shared<SetBackgroundPixelMap<ScriptCall>>, "", "hScene, sPixelMap", "", 0},
    {"setSkyBoxColor", Shared<SetSkyBoxColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getSkyBoxColor", Shared<GetSkyBoxColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setSkyBoxFaceMap", Shared<SetSkyBoxFaceMap<ScriptCall>>, "", "hScene, kFace, sMapName", "", 0},
    {"setAmbientColor", Shared<SetAmbientColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getAmbientColor", Shared<GetAmbientColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setShadowAmbientColor", Shared<SetShadowAmbientColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getShadowAmbientColor", Shared<GetShadowAmbientColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setFogDensity", Shared<SetFogDensity<ScriptCall>>, "", "hScene, nDensity", "", 0},
    {"getFogDensity", Shared<GetFogDensity<ScriptCall>>, "nDensity", "hScene", "", 0},
    {"setFogColor", Shared<SetFogColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getFogColor", Shared<GetFogColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setDistanceFogStart", Shared<SetDistanceFogStart<ScriptCall>>, "", "hScene, nStart", "", 0},
    {"getDistanceFogStart", Shared<GetDistanceFogStart<ScriptCall>>, "nStart", "hScene", "", 0},
    {"setHeightFogLevel", Shared<SetHeightFogLevel<ScriptCall>>, "", "hScene, nLevel", "", 0},
    {"getHeightFogLevel", Shared<GetHeightFogLevel<ScriptCall>>, "nLevel", "hScene", "", 0},
    {"setHeightFogDensityFactor", Shared<SetHeightFogDensityFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getHeightFogDensityFactor", Shared<GetHeightFogDensityFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    // Ocean (AIScriptAPI_SceneOcean.cpp).
    {"createOcean", Shared<CreateOcean<ScriptCall>>, "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling", "", 0},
    {"destroyOcean", Shared<DestroyOcean<ScriptCall>>, "", "hScene", "", 0},
    {"setOceanWavesAmplitude", Shared<SetOceanWavesAmplitude<ScriptCall>>, "", "hScene, nAmplitude", "", 0},
    {"getOceanWavesAmplitude", Shared<GetOceanWavesAmplitude<ScriptCall>>, "nAmplitude", "hScene", "", 0},
    {"setOceanWavesMeanHeight", Shared<SetOceanWavesMeanHeight<ScriptCall>>, "", "hScene, nHeight", "", 0},
    {"getOceanWavesMeanHeight", Shared<GetOceanWavesMeanHeight<ScriptCall>>, "nHeight", "hScene", "", 0},
    {"setOceanWavesFrequency", Shared<SetOceanWavesFrequency<ScriptCall>>, "", "hScene, nFrequency", "", 0},
    {"getOceanWavesFrequency", Shared<GetOceanWavesFrequency<ScriptCall>>, "nFrequency", "hScene", "", 0},
    {"setOceanUnderwaterFogDensity", Shared<SetOceanUnderwaterFogDensity<ScriptCall>>, "", "hScene, nDensity", "", 0},
    {"getOceanUnderwaterFogDensity", Shared<GetOceanUnderwaterFogDensity<ScriptCall>>, "nDensity", "hScene", "", 0},
    {"setOceanUnderwaterFogColor", Shared<SetOceanUnderwaterFogColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getOceanUnderwaterFogColor", Shared<GetOceanUnderwaterFogColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColor", Shared<SetOceanSurfaceColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getOceanSurfaceColor", Shared<GetOceanSurfaceColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColorFactor", Shared<SetOceanSurfaceColorFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getOceanSurfaceColorFactor", Shared<GetOceanSurfaceColorFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setOceanSurfaceColorMaxDistance", Shared<SetOceanSurfaceColorMaxDistance<ScriptCall>>, "", "hScene, nDistance",
     "", 0},
    {"getOceanSurfaceColorMaxDistance", Shared<GetOceanSurfaceColorMaxDistance<ScriptCall>>, "nDistance", "hScene", "",
     0},
    {"getOceanHeight", Shared<GetOceanHeight<ScriptCall>>, "nHeight", "hScene, x, z", "", 0},
    {"getOceanNormal", Shared<GetOceanNormal<ScriptCall>>, "i, j, k", "hScene, x, z", "", 0},
    {"setOceanFoamMap", Shared<SetOceanFoamMap<ScriptCall>>, "", "hScene, sMapName", "", 0},
    {"setOceanFoamMapTiling", Shared<SetOceanFoamMapTiling<ScriptCall>>, "", "hScene, nValue", "", 0},
    {"getOceanFoamMapTiling", Shared<GetOceanFoamMapTiling<ScriptCall>>, "nValue", "hScene", "", 0},
    {"setOceanNormalMapTiling", Shared<SetOceanNormalMapTiling<ScriptCall>>, "", "hScene, nValue", "", 0},
    {"getOceanNormalMapTiling", Shared<GetOceanNormalMapTiling<ScriptCall>>, "nValue", "hScene", "", 0},
    {"setOceanReflectionNoiseScale", Shared<SetOceanReflectionNoiseScale<ScriptCall>>, "", "hScene, nScale", "", 0},
    {"getOceanReflectionNoiseScale", Shared<GetOceanReflectionNoiseScale<ScriptCall>>, "nScale", "hScene", "", 0},
    {"setOceanRefractionNoiseScale", Shared<SetOceanRefractionNoiseScale<ScriptCall>>, "", "hScene, nScale", "", 0},
    {"getOceanRefractionNoiseScale", Shared<GetOceanRefractionNoiseScale<ScriptCall>>, "nScale", "hScene", "", 0},
    {"setOceanFresnelPower", Shared<SetOceanFresnelPower<ScriptCall>>, "", "hScene, nPower", "", 0},
    {"getOceanFresnelPower", Shared<GetOceanFresnelPower<ScriptCall>>, "nPower", "hScene", "", 0},
    {"setOceanFresnelBias", Shared<SetOceanFresnelBias<ScriptCall>>, "", "hScene, nBias", "", 0},
    {"getOceanFresnelBias", Shared<GetOceanFresnelBias<ScriptCall>>, "nBias", "hScene", "", 0},
    {"setOceanReflectorBias", Shared<SetOceanReflectorBias<ScriptCall>>, "", "hScene, nBias", "", 0},
    {"getOceanReflectorBias", Shared<GetOceanReflectorBias<ScriptCall>>, "nBias", "hScene", "", 0},
    {"setOceanDepthAttenuationFactor", Shared<SetOceanDepthAttenuationFactor<ScriptCall>>, "", "hScene, nFactor", "",
     0},
    {"getOceanDepthAttenuationFactor", Shared<GetOceanDepthAttenuationFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setOceanReflectedObjectsMaxSurfaceDistance", Shared<SetOceanReflectedObjectsMaxSurfaceDistance<ScriptCall>>, "",
     "hScene, nDistance", "", 0},
    {"getOceanReflectedObjectsMaxSurfaceDistance", Shared<GetOceanReflectedObjectsMaxSurfaceDistance<ScriptCall>>,
     "nDistance", "hScene", "", 0},
    {"setOceanFoamMapScrollingSpeed", Shared<SetOceanFoamMapScrollingSpeed<ScriptCall>>, "", "hScene, x, z", "", 0},
    {"getOceanFoamMapScrollingSpeed", Shared<GetOceanFoamMapScrollingSpeed<ScriptCall>>, "x, z", "hScene", "", 0},
    {"setOceanNormalMapScrollingSpeed", Shared<SetOceanNormalMapScrollingSpeed<ScriptCall>>, "", "hScene, x, z", "", 0},
    {"getOceanNormalMapScrollingSpeed", Shared<GetOceanNormalMapScrollingSpeed<ScriptCall>>, "x, z", "hScene", "", 0},
    {"setOceanUseFramebufferAsRefractionMap", Shared<SetOceanUseFramebufferAsRefractionMap<ScriptCall>>, "",
     "hScene, bUse", "", 0},
    {"getOceanUseFramebufferAsRefractionMap", Shared<GetOceanUseFramebufferAsRefractionMap<ScriptCall>>, "bUse",
     "hScene", "", 0},
    // Colour and post-processing (AIScriptAPI_ScenePostProcess.cpp).
    {"setColorLevels", Shared<SetColorLevels<ScriptCall>>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorLevels", Shared<GetColorLevels<ScriptCall>>, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorSaturation", Shared<SetColorSaturation<ScriptCall>>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorSaturation", Shared<GetColorSaturation<ScriptCall>>, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorContrast", Shared<SetColorContrast<ScriptCall>>, "", "hScene, nContrast", "", 0},
    {"getColorContrast", Shared<GetColorContrast<ScriptCall>>, "nContrast", "hScene", "", 0},
    {"setMonochromeFilter", Shared<SetMonochromeFilter<ScriptCall>>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getMonochromeFilter", Shared<GetMonochromeFilter<ScriptCall>>, "r, g, b, nFactor", "hScene", "", 0},
    {"setGammaCorrection", Shared<SetGammaCorrection<ScriptCall>>, "", "hScene, nGamma", "", 0},
    {"getGammaCorrection", Shared<GetGammaCorrection<ScriptCall>>, "nGamma", "hScene", "", 0},
    {"setBloomIntensity", Shared<SetBloomIntensity<ScriptCall>>, "", "hScene, nIntensity", "", 0},
    {"getBloomIntensity", Shared<GetBloomIntensity<ScriptCall>>, "nIntensity", "hScene", "", 0},
    {"setBloomThreshold", Shared<SetBloomThreshold<ScriptCall>>, "", "hScene, nThreshold", "", 0},
    {"getBloomThreshold", Shared<GetBloomThreshold<ScriptCall>>, "nThreshold", "hScene", "", 0},
    {"setBloomColoring", Shared<SetBloomColoring<ScriptCall>>, "", "hScene, nColoring", "", 0},
    {"getBloomColoring", Shared<GetBloomColoring<ScriptCall>>, "nColoring", "hScene", "", 0},
    {"setBloomMotionBlurFactor", Shared<SetBloomMotionBlurFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getBloomMotionBlurFactor", Shared<GetBloomMotionBlurFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setAmbientOcclusionIntensity", Shared<SetAmbientOcclusionIntensity<ScriptCall>>, "", "hScene, nIntensity", "", 0},
    {"getAmbientOcclusionIntensity", Shared<GetAmbientOcclusionIntensity<ScriptCall>>, "nIntensity", "hScene", "", 0},
    {"setAmbientOcclusionDistance", Shared<SetAmbientOcclusionDistance<ScriptCall>>, "", "hScene, nDistance", "", 0},
    {"getAmbientOcclusionDistance", Shared<GetAmbientOcclusionDistance<ScriptCall>>, "nDistance", "hScene", "", 0},
    {"setAmbientOcclusionSampleCount", Shared<SetAmbientOcclusionSampleCount<ScriptCall>>, "", "hScene, nSampleCount",
     "", 0},
    {"getAmbientOcclusionSampleCount", Shared<GetAmbientOcclusionSampleCount<ScriptCall>>, "nSampleCount", "hScene", "",
     0},
    {"setAmbientOcclusionDepthBias", Shared<SetAmbientOcclusionDepthBias<ScriptCall>>, "", "hScene, nDepthBias", "", 0},
    {"getAmbientOcclusionDepthBias", Shared<GetAmbientOcclusionDepthBias<ScriptCall>>, "nDepthBias", "hScene", "", 0},
    {"setAmbientOcclusionColor", Shared<SetAmbientOcclusionColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getAmbientOcclusionColor", Shared<GetAmbientOcclusionColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setColorGradingIntensity", Shared<SetColorGradingIntensity<ScriptCall>>, "", "hScene, nIntensity", "", 0},
    {"getColorGradingIntensity", Shared<GetColorGradingIntensity<ScriptCall>>, "nIntensity", "hScene", "", 0},
    {"setColorGradingFilteringMode", Shared<SetColorGradingFilteringMode<ScriptCall>>, "", "hScene, kFilteringMode", "",
     0},
    {"getColorGradingFilteringMode", Shared<GetColorGradingFilteringMode<ScriptCall>>, "kFilteringMode", "hScene", "",
     0},
    {"setColorGradingTexture", Shared<SetColorGradingTexture<ScriptCall>>, "", "hScene, sTexture", "", 0},
    {"setColorGradingFadeTime", Shared<SetColorGradingFadeTime<ScriptCall>>, "", "hScene, nFadeTime", "", 0},
    {"getColorGradingFadeTime", Shared<GetColorGradingFadeTime<ScriptCall>>, "nFadeTime", "hScene", "", 0},
    {"getObjectCount", Shared<GetObjectCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getObjectAt", Shared<GetObjectAt<ScriptCall>>, "hObject", "hScene, nIndex", "", 0},
    {"getFirstHitCollider", Shared<SceneRays::GetFirstHitCollider<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderEx", Shared<SceneRays::GetFirstHitColliderEx<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderWithID", Shared<SceneRays::GetFirstHitColliderWithID<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitColliderWithIDEx", Shared<SceneRays::GetFirstHitColliderWithIDEx<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitSensor", Shared<SceneRays::GetFirstHitSensor<ScriptCall>>,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitSensorWithID", Shared<SceneRays::GetFirstHitSensorWithID<ScriptCall>>,
     "hHitSensorObject, nHitSensorDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID", "", 0},
    {"getFirstHitSensorWithIDInRange", Shared<SceneRays::GetFirstHitSensorWithIDInRange<ScriptCall>>,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, nMaxSensorID", "",
     0},
    {"getFirstHitTerrainChunk", Shared<SceneRays::GetFirstHitTerrainChunk<ScriptCall>>,
     "nHitChunk, nHitChunkDist, nHitChunkSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    // Terrain, physics, time, pause, thresholds and reverb (AIScriptAPI_SceneWorld.cpp); zones and sectors
    // (AIScriptAPI_SceneZones.cpp).
    {"getTerrainHeight", Shared<GetTerrainHeight<ScriptCall>>, "nHeight", "hScene, x, z", "", 0},
    {"getTerrainNormal", Shared<GetTerrainNormal<ScriptCall>>, "i, j, k", "hScene, x, z", "", 0},
    {"getTerrainStatus", Shared<GetTerrainStatus<ScriptCall>>, "nStatus", "hScene", "", 0},
    {"setTerrainTextureFilteringMode", Shared<SetTerrainTextureFilteringMode<ScriptCall>>, "", "hScene, kFilteringMode",
     "", 0},
    {"setTerrainLODSwitchThreshold", Shared<SetTerrainLODSwitchThreshold<ScriptCall>>, "", "hScene, nThreshold", "", 0},
    {"setTerrainVegetationLayerMaxVisibleInstances", Shared<SetTerrainVegetationLayerMaxVisibleInstances<ScriptCall>>,
     "", "hScene, nLayer, nCount", "", 0},
    {"setTerrainVegetationLayerVisible", Shared<SetTerrainVegetationLayerVisible<ScriptCall>>, "",
     "hScene, nLayer, bVisible", "", 0},
    {"setTerrainVegetationLayerTextureFilteringMode", Shared<SetTerrainVegetationLayerTextureFilteringMode<ScriptCall>>,
     "", "hScene, nLayer, kFilteringMode", "", 0},
    {"getTerrainVegetationLayerCount", Shared<GetTerrainVegetationLayerCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"setDynamicsTimeStep", Shared<SetDynamicsTimeStep<ScriptCall>>, "", "hScene, nTimeStep", "", 0},
    {"getDynamicsTimeStep", Shared<GetDynamicsTimeStep<ScriptCall>>, "nTimeStep", "hScene", "", 0},
    {"setDynamicsIterationsPerStep", Shared<SetDynamicsIterationsPerStep<ScriptCall>>, "", "hScene, nIterations", "",
     0},
    {"getDynamicsIterationsPerStep", Shared<GetDynamicsIterationsPerStep<ScriptCall>>, "nIterations", "hScene", "", 0},
    {"setDynamicsGravity", Shared<SetDynamicsGravity<ScriptCall>>, "", "hScene, x, y, z", "", 0},
    {"getDynamicsGravity", Shared<GetDynamicsGravity<ScriptCall>>, "x, y, z", "hScene", "", 0},
    {"setDynamicsFrameTimeFactor", Shared<SetDynamicsFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getDynamicsFrameTimeFactor", Shared<GetDynamicsFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setAnimationsFrameTimeFactor", Shared<SetAnimationsFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getAnimationsFrameTimeFactor", Shared<GetAnimationsFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setParticlesFrameTimeFactor", Shared<SetParticlesFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getParticlesFrameTimeFactor", Shared<GetParticlesFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setTrailsFrameTimeFactor", Shared<SetTrailsFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getTrailsFrameTimeFactor", Shared<GetTrailsFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setPaused", Shared<SetPaused<ScriptCall>>, "", "hScene, bPaused", "", 0},
    {"isPaused", Shared<IsPaused<ScriptCall>>, "bPaused", "hScene", "", 0},
    {"setPerPixelLightingMinScreenSize", Shared<SetPerPixelLightingMinScreenSize<ScriptCall>>, "", "hScene, nSize", "",
     0},
    {"getPerPixelLightingMinScreenSize", Shared<GetPerPixelLightingMinScreenSize<ScriptCall>>, "nSize", "hScene", "",
     0},
    {"setNormalMappingMinScreenSize", Shared<SetNormalMappingMinScreenSize<ScriptCall>>, "", "hScene, nSize", "", 0},
    {"getNormalMappingMinScreenSize", Shared<GetNormalMappingMinScreenSize<ScriptCall>>, "nSize", "hScene", "", 0},
    {"setNormalMappingFadeScreenSize", Shared<SetNormalMappingFadeScreenSize<ScriptCall>>, "", "hScene, nSize", "", 0},
    {"getNormalMappingFadeScreenSize", Shared<GetNormalMappingFadeScreenSize<ScriptCall>>, "nSize", "hScene", "", 0},
    {"setSpecularLightingMinScreenSize", Shared<SetSpecularLightingMinScreenSize<ScriptCall>>, "", "hScene, nSize", "",
     0},
    {"getSpecularLightingMinScreenSize", Shared<GetSpecularLightingMinScreenSize<ScriptCall>>, "nSize", "hScene", "",
     0},
    {"setSpecularLightingFadeScreenSize", Shared<SetSpecularLightingFadeScreenSize<ScriptCall>>, "", "hScene, nSize",
     "", 0},
    {"getSpecularLightingFadeScreenSize", Shared<GetSpecularLightingFadeScreenSize<ScriptCall>>, "nSize", "hScene", "",
     0},
    {"setDynamicShadowsFadeDistance", Shared<SetDynamicShadowsFadeDistance<ScriptCall>>, "", "hScene, nDistance", "",
     0},
    {"getDynamicShadowsFadeDistance", Shared<GetDynamicShadowsFadeDistance<ScriptCall>>, "nDistance", "hScene", "", 0},
    {"setDynamicShadowsMaxDistance", Shared<SetDynamicShadowsMaxDistance<ScriptCall>>, "", "hScene, nDistance", "", 0},
    {"getDynamicShadowsMaxDistance", Shared<GetDynamicShadowsMaxDistance<ScriptCall>>, "nDistance", "hScene", "", 0},
    {"setPotentiallyOccludedObjectMaxSize", Shared<SetPotentiallyOccludedObjectMaxSize<ScriptCall>>, "",
     "hScene, nSize", "", 0},
    {"getPotentiallyOccludedObjectMaxSize", Shared<GetPotentiallyOccludedObjectMaxSize<ScriptCall>>, "nSize",
     "hScene, ", "", 0},
    {"setSoundReverbPreset", Guarded<SetSoundReverbPreset>, "bOK", "hScene, kReverbPreset", "", 0},
    {"setSoundReverbLevel", Guarded<SetSoundReverbLevel>, "", "hScene, nLevel", "", 0},
    {"createActivationZone", Shared<CreateActivationZone<ScriptCall>>, "bOK",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"setActivationZoneExtents", Shared<SetActivationZoneExtents<ScriptCall>>, "",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"enableActivationZone", Shared<EnableActivationZone<ScriptCall>>, "", "hScene, sName, bEnable", "", 0},
    {"isActivationZoneEnabled", Shared<IsActivationZoneEnabled<ScriptCall>>, "bEnabled", "hScene, sName", "", 0},
    {"destroyActivationZone", Shared<DestroyActivationZone<ScriptCall>>, "", "hScene, sName", "", 0},
    {"destroyAllActivationZones", Shared<DestroyAllActivationZones<ScriptCall>>, "", "hScene", "", 0},
    {"getActivationZoneCount", Shared<GetActivationZoneCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getActivationZoneNameAt", Shared<GetActivationZoneNameAt<ScriptCall>>, "sName", "hScene, nIndex", "", 0},
    {"sectorize", Shared<Sectorize<ScriptCall>>, "", "hScene", "", 0},
    {"launchRay", Shared<SceneRays::LaunchRay<ScriptCall>>, "bHit, x, y, z, i, j, k, d",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 1},
    kScriptAPIFunctionEnd,
};

// The natives by slot: each runs the body of its script function of the same name; setObjectTag fills its own
// slot and that of setRuntimeObjectTag. launchRay has no slot.
const ScriptAPINative kNatives[] = {
    {972, Native<GetName<NativeCall>>},
    {973, Native<GetUserCount<NativeCall>>},
    {974, Native<GetUserAt<NativeCall>>},
    {975, Native<SendEventToAllUsers<NativeCall>>},
    {976, Native<SendEventToAllObjects<NativeCall>>},
    {977, Native<GetTaggedObjectCount<NativeCall>>},
    {978, Native<GetTaggedObjectAt<NativeCall>>},
    {979, Native<GetTaggedObjectTagAt<NativeCall>>},
    {980, Native<GetTaggedObject<NativeCall>>},
    {981, Native<GetObjectTag<NativeCall>>},
    {982, Native<SetObjectTag<NativeCall>>},
    {983, Native<CreateRuntimeObject<NativeCall>>},
    {984, Native<DestroyRuntimeObject<NativeCall>>},
    {985, Native<CombineRuntimeObjectsGroup<NativeCall>>},
    {986, Native<SetBackgroundColor<NativeCall>>},
    {987, Native<GetBackgroundColor<NativeCall>>},
    {988, Native<SetBackgroundOpacity<NativeCall>>},
    {989, Native<GetBackgroundOpacity<NativeCall>>},
    {990, Native<SetBackgroundTexture<NativeCall>>},
    {991, Native<SetBackgroundTextureUVOffset<NativeCall>>},
    {992, Native<SetBackgroundTextureUVScale<NativeCall>>},
    {993, Native<SetBackgroundTextureAddressingMode<NativeCall>>},
    {994, Native<SetBackgroundTextureFilteringMode<NativeCall>>},
    {995, Native<SetSkyBoxColor<NativeCall>>},
    {996, Native<GetSkyBoxColor<NativeCall>>},
    {997, Native<SetSkyBoxFaceMap<NativeCall>>},
    {998, Native<SetAmbientColor<NativeCall>>},
    {999, Native<GetAmbientColor<NativeCall>>},
    {1000, Native<SetShadowAmbientColor<NativeCall>>},
    {1001, Native<GetShadowAmbientColor<NativeCall>>},
    {1002, Native<SetFogDensity<NativeCall>>},
    {1003, Native<GetFogDensity<NativeCall>>},
    {1004, Native<SetFogColor<NativeCall>>},
    {1005, Native<GetFogColor<NativeCall>>},
    {1006, Native<CreateOcean<NativeCall>>},
    {1007, Native<DestroyOcean<NativeCall>>},
    {1008, Native<SetOceanWavesAmplitude<NativeCall>>},
    {1009, Native<GetOceanWavesAmplitude<NativeCall>>},
    {1010, Native<SetOceanWavesMeanHeight<NativeCall>>},
    {1011, Native<GetOceanWavesMeanHeight<NativeCall>>},
    {1012, Native<SetOceanWavesFrequency<NativeCall>>},
    {1013, Native<GetOceanWavesFrequency<NativeCall>>},
    {1014, Native<SetOceanUnderwaterFogDensity<NativeCall>>},
    {1015, Native<GetOceanUnderwaterFogDensity<NativeCall>>},
    {1016, Native<SetOceanUnderwaterFogColor<NativeCall>>},
    {1017, Native<GetOceanUnderwaterFogColor<NativeCall>>},
    {1018, Native<SetOceanSurfaceColor<NativeCall>>},
    {1019, Native<GetOceanSurfaceColor<NativeCall>>},
    {1020, Native<SetOceanSurfaceColorFactor<NativeCall>>},
    {1021, Native<GetOceanSurfaceColorFactor<NativeCall>>},
    {1022, Native<SetOceanSurfaceColorMaxDistance<NativeCall>>},
    {1023, Native<GetOceanSurfaceColorMaxDistance<NativeCall>>},
    {1024, Native<GetOceanHeight<NativeCall>>},
    {1025, Native<GetOceanNormal<NativeCall>>},
    {1026, Native<SetOceanFoamMap<NativeCall>>},
    {1027, Native<SetOceanFoamMapTiling<NativeCall>>},
    {1028, Native<GetOceanFoamMapTiling<NativeCall>>},
    {1029, Native<SetOceanNormalMapTiling<NativeCall>>},
    {1030, Native<GetOceanNormalMapTiling<NativeCall>>},
    {1031, Native<SetOceanReflectionNoiseScale<NativeCall>>},
    {1032, Native<GetOceanReflectionNoiseScale<NativeCall>>},
    {1033, Native<SetOceanRefractionNoiseScale<NativeCall>>},
    {1034, Native<GetOceanRefractionNoiseScale<NativeCall>>},
    {1035, Native<SetOceanFresnelPower<NativeCall>>},
    {1036, Native<GetOceanFresnelPower<NativeCall>>},
    {1037, Native<SetOceanFresnelBias<NativeCall>>},
    {1038, Native<GetOceanFresnelBias<NativeCall>>},
    {1039, Native<SetOceanReflectorBias<NativeCall>>},
    {1040, Native<GetOceanReflectorBias<NativeCall>>},
    {1041, Native<SetColorLevels<NativeCall>>},
    {1042, Native<GetColorLevels<NativeCall>>},
    {1043, Native<SetColorSaturation<NativeCall>>},
    {1044, Native<GetColorSaturation<NativeCall>>},
    {1045, Native<SetColorContrast<NativeCall>>},
    {1046, Native<GetColorContrast<NativeCall>>},
    {1047, Native<SetMonochromeFilter<NativeCall>>},
    {1048, Native<GetMonochromeFilter<NativeCall>>},
    {1049, Native<SetBloomIntensity<NativeCall>>},
    {1050, Native<GetBloomIntensity<NativeCall>>},
    {1051, Native<SetBloomThreshold<NativeCall>>},
    {1052, Native<GetBloomThreshold<NativeCall>>},
    {1053, Native<SetBloomColoring<NativeCall>>},
    {1054, Native<GetBloomColoring<NativeCall>>},
    {1055, Native<SetBloomMotionBlurFactor<NativeCall>>},
    {1056, Native<GetBloomMotionBlurFactor<NativeCall>>},
    {1057, Native<GetObjectCount<NativeCall>>},
    {1058, Native<GetObjectAt<NativeCall>>},
    {1059, Native<SceneRays::GetFirstHitCollider<NativeCall>>},
    {1060, Native<SceneRays::GetFirstHitColliderEx<NativeCall>>},
    {1061, Native<SceneRays::GetFirstHitColliderWithID<NativeCall>>},
    {1062, Native<SceneRays::GetFirstHitColliderWithIDEx<NativeCall>>},
    {1063, Native<SceneRays::GetFirstHitSensor<NativeCall>>},
    {1064, Native<SceneRays::GetFirstHitSensorWithID<NativeCall>>},
    {1065, Native<SceneRays::GetFirstHitSensorWithIDInRange<NativeCall>>},
    {1066, Native<SceneRays::GetFirstHitTerrainChunk<NativeCall>>},
    {1067, Native<GetTerrainHeight<NativeCall>>},
    {1068, Native<GetTerrainNormal<NativeCall>>},
    {1069, Native<GetTerrainStatus<NativeCall>>},
    {1070, Native<SetTerrainTextureFilteringMode<NativeCall>>},
    {1071, Native<SetTerrainLODSwitchThreshold<NativeCall>>},
    {1072, Native<SetTerrainVegetationLayerMaxVisibleInstances<NativeCall>>},
    {1073, Native<SetTerrainVegetationLayerVisible<NativeCall>>},
    {1074, Native<SetTerrainVegetationLayerTextureFilteringMode<NativeCall>>},
    {1075, Native<GetTerrainVegetationLayerCount<NativeCall>>},
    {1076, Native<SetDynamicsTimeStep<NativeCall>>},
    {1077, Native<GetDynamicsTimeStep<NativeCall>>},
    {1078, Native<SetDynamicsIterationsPerStep<NativeCall>>},
    {1079, Native<GetDynamicsIterationsPerStep<NativeCall>>},
    {1080, Native<SetPaused<NativeCall>>},
    {1081, Native<SetPerPixelLightingMinScreenSize<NativeCall>>},
    {1082, Native<GetPerPixelLightingMinScreenSize<NativeCall>>},
    {1083, Native<SetNormalMappingMinScreenSize<NativeCall>>},
    {1084, Native<GetNormalMappingMinScreenSize<NativeCall>>},
    {1085, Native<SetNormalMappingFadeScreenSize<NativeCall>>},
    {1086, Native<GetNormalMappingFadeScreenSize<NativeCall>>},
    {1087, Native<SetSpecularLightingMinScreenSize<NativeCall>>},
    {1088, Native<GetSpecularLightingMinScreenSize<NativeCall>>},
    {1089, Native<SetSpecularLightingFadeScreenSize<NativeCall>>},
    {1090, Native<GetSpecularLightingFadeScreenSize<NativeCall>>},
    {1091, Native<SetDynamicShadowsFadeDistance<NativeCall>>},
    {1092, Native<GetDynamicShadowsFadeDistance<NativeCall>>},
    {1093, Native<SetDynamicShadowsMaxDistance<NativeCall>>},
    {1094, Native<GetDynamicShadowsMaxDistance<NativeCall>>},
    {1095, Native<SetDynamicsGravity<NativeCall>>},
    {1096, Native<GetDynamicsGravity<NativeCall>>},
    {1097, Native<SetDistanceFogStart<NativeCall>>},
    {1098, Native<GetDistanceFogStart<NativeCall>>},
    {1099, Native<SetHeightFogLevel<NativeCall>>},
    {1100, Native<GetHeightFogLevel<NativeCall>>},
    {1101, Native<SetHeightFogDensityFactor<NativeCall>>},
    {1102, Native<GetHeightFogDensityFactor<NativeCall>>},
    {1103, Native<SetOceanDepthAttenuationFactor<NativeCall>>},
    {1104, Native<GetOceanDepthAttenuationFactor<NativeCall>>},
    {1105, Native<SetOceanReflectedObjectsMaxSurfaceDistance<NativeCall>>},
    {1106, Native<GetOceanReflectedObjectsMaxSurfaceDistance<NativeCall>>},
    {1107, Native<SetOceanFoamMapScrollingSpeed<NativeCall>>},
    {1108, Native<GetOceanFoamMapScrollingSpeed<NativeCall>>},
    {1109, Native<SetOceanNormalMapScrollingSpeed<NativeCall>>},
    {1110, Native<GetOceanNormalMapScrollingSpeed<NativeCall>>},
    {1111, Native<SetOceanUseFramebufferAsRefractionMap<NativeCall>>},
    {1112, Native<GetOceanUseFramebufferAsRefractionMap<NativeCall>>},
    {1113, Native<SetPotentiallyOccludedObjectMaxSize<NativeCall>>},
    {1114, Native<GetPotentiallyOccludedObjectMaxSize<NativeCall>>},
    {1115, Native<SetObjectTag<NativeCall>>},
    {1116, Native<SetBackgroundPixelMap<NativeCall>>},
    {1117, Native<IsPaused<NativeCall>>},
    {1118, Native<SetGammaCorrection<NativeCall>>},
    {1119, Native<GetGammaCorrection<NativeCall>>},
    {1120, Native<SetColorGradingIntensity<NativeCall>>},
    {1121, Native<GetColorGradingIntensity<NativeCall>>},
    {1122, Native<SetColorGradingFilteringMode<NativeCall>>},
    {1123, Native<GetColorGradingFilteringMode<NativeCall>>},
    {1124, Native<SetColorGradingTexture<NativeCall>>},
    {1125, Native<SetColorGradingFadeTime<NativeCall>>},
    {1126, Native<GetColorGradingFadeTime<NativeCall>>},
    {1127, Native<SetAmbientOcclusionIntensity<NativeCall>>},
    {1128, Native<GetAmbientOcclusionIntensity<NativeCall>>},
    {1129, Native<SetAmbientOcclusionDistance<NativeCall>>},
    {1130, Native<GetAmbientOcclusionDistance<NativeCall>>},
    {1131, Native<SetAmbientOcclusionSampleCount<NativeCall>>},
    {1132, Native<GetAmbientOcclusionSampleCount<NativeCall>>},
    {1133, Native<SetAmbientOcclusionDepthBias<NativeCall>>},
    {1134, Native<GetAmbientOcclusionDepthBias<NativeCall>>},
    {1135, Native<SetAmbientOcclusionColor<NativeCall>>},
    {1136, Native<GetAmbientOcclusionColor<NativeCall>>},
    {1137, Native<Sectorize<NativeCall>>},
    {1138, Native<SetDynamicsFrameTimeFactor<NativeCall>>},
    {1139, Native<GetDynamicsFrameTimeFactor<NativeCall>>},
    {1140, Native<SetAnimationsFrameTimeFactor<NativeCall>>},
    {1141, Native<GetAnimationsFrameTimeFactor<NativeCall>>},
    {1142, Native<SetParticlesFrameTimeFactor<NativeCall>>},
    {1143, Native<GetParticlesFrameTimeFactor<NativeCall>>},
    {1144, Native<SetTrailsFrameTimeFactor<NativeCall>>},
    {1145, Native<GetTrailsFrameTimeFactor<NativeCall>>},
    {1146, Native<CreateActivationZone<NativeCall>>},
    {1147, Native<SetActivationZoneExtents<NativeCall>>},
    {1148, Native<EnableActivationZone<NativeCall>>},
    {1149, Native<IsActivationZoneEnabled<NativeCall>>},
    {1150, Native<DestroyActivationZone<NativeCall>>},
    {1151, Native<DestroyAllActivationZones<NativeCall>>},
    {1152, Native<GetActivationZoneCount<NativeCall>>},
    {1153, Native<GetActivationZoneNameAt<NativeCall>>},
    kScriptAPINativeEnd,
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

AIScriptAPI_Scene::AIScriptAPI_Scene() : StaticScriptAPIPackage("scene", kFunctions, kConstants, kNatives) {}

AIScriptAPI_Scene& AIScriptAPI_Scene::GetInstance() {
    static AIScriptAPI_Scene instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
