// The script package "music": its functions and table. Every function works on the sound manager of the scene
// behind its first argument; the fades themselves run in the scene's frame.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace Nalvora {
namespace EngineCore {

namespace {

SceneSoundManager* ManagerArgument(lua_State* state) {
    const Scene* scene = GetScriptHandleObject<Scene>(state, 1, kAIHandleKindScene);
    return scene != nullptr ? scene->GetSoundManager() : nullptr;
}

// The initial progress counts only in a call of exactly four arguments.
int Play(lua_State* state) {
    SceneSoundManager* manager = ManagerArgument(state);
    if (manager == nullptr) return 0;
    const float progress = lua_gettop(state) == 4 ? ReadScriptNumber(state, 4) : 0.0f;
    manager->PlayMusic(ReadScriptInteger(state, 2), ReadScriptNumber(state, 3), progress);
    return 0;
}

// The fade time is read and has no effect: the channel pauses and resumes at once.
int Pause(lua_State* state) {
    if (SceneSoundManager* manager = ManagerArgument(state)) manager->SetMusicPaused(true);
    return 0;
}

int Resume(lua_State* state) {
    if (SceneSoundManager* manager = ManagerArgument(state)) manager->SetMusicPaused(false);
    return 0;
}

int Stop(lua_State* state) {
    if (SceneSoundManager* manager = ManagerArgument(state)) manager->PlayMusic(-1, ReadScriptNumber(state, 2), 0.0f);
    return 0;
}

int SetVolume(lua_State* state) {
    if (SceneSoundManager* manager = ManagerArgument(state))
        manager->SetMusicVolume(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3));
    return 0;
}

int GetPlaybackProgress(lua_State* state) {
    const SceneSoundManager* manager = ManagerArgument(state);
    lua_pushnumber(state, manager != nullptr ? manager->GetMusicPlaybackProgress() : 0.0f);
    return 1;
}

// A music resource by its name as given (no model folder is put before it); an empty name fades the music out.
int PlayAdditional(lua_State* state) {
    SceneSoundManager* manager = ManagerArgument(state);
    const char* name = ReadScriptString(state, 2);
    const float fadeTime = ReadScriptNumber(state, 3);
    bool played = false;
    if (manager != nullptr && (name == nullptr || name[0] == '\0')) {
        manager->PlayMusic(-1, fadeTime, 0.0f);
        played = true;
    } else if (manager != nullptr) {
        ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
        Resource* resource = factory != nullptr ? factory->GetResource(kResourceTypeMusic, String(name)) : nullptr;
        if (resource != nullptr) {
            manager->PlayAdditionalMusic(static_cast<SNDMusic*>(resource), fadeTime, 0.0f);
            resource->Release();
            played = true;
        }
    }
    lua_pushboolean(state, played ? 1 : 0);
    return 1;
}

int EnableSpectrumAnalyzer(lua_State* state) {
    if (SceneSoundManager* manager = ManagerArgument(state)) manager->EnableSpectrumAnalyzer(ReadScriptBoolean(state, 2));
    return 0;
}

int GetSpectrumLevel(lua_State* state) {
    const SceneSoundManager* manager = ManagerArgument(state);
    lua_pushnumber(state, manager != nullptr ? manager->GetSpectrumLevel(ReadScriptNumber(state, 2)) : 0.0f);
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"play", Guarded<Play>, "", "hScene, nMusicIndex, nFadeTime, nInitialProgress = 0", "", 0},
    {"pause", Guarded<Pause>, "", "hScene, nFadeTime", "", 0},
    {"resume", Guarded<Resume>, "", "hScene, nFadeTime", "", 0},
    {"stop", Guarded<Stop>, "", "hScene, nFadeTime", "", 0},
    {"setVolume", Guarded<SetVolume>, "", "hScene, nVolume, nFadeTime", "", 0},
    {"getPlaybackProgress", Guarded<GetPlaybackProgress>, "nValue", "hScene", "", 0},
    {"playAdditional", Guarded<PlayAdditional>, "bOK", "hScene, nMusicName, nFadeTime", "", 0},
    {"enableSpectrumAnalyzer", Guarded<EnableSpectrumAnalyzer>, "", "hScene, bEnable", "", 1},
    {"getSpectrumLevel", Guarded<GetSpectrumLevel>, "nValue", "hScene, nFrequency", "", 1},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_Music::AIScriptAPI_Music() : StaticScriptAPIPackage("music", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Music& AIScriptAPI_Music::GetInstance() {
    static AIScriptAPI_Music instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
