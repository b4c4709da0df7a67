// The script package "music": its functions and table. Every function works on the sound manager of the scene
// behind its first argument; the fades themselves run in the scene's frame.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AttributeCalls.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The sound manager of the scene of argument 1; null for a bad handle.
template <class Call>
SceneSoundManager* ManagerOf(const Call& call) {
    const Scene* scene = call.GetScene(1);
    return scene != nullptr ? scene->GetSoundManager() : nullptr;
}

// One body for a script function and its native.

// The initial progress counts only in a call of exactly four arguments.
template <class Call>
int Play(Call& call) {
    if (SceneSoundManager* manager = ManagerOf(call)) {
        const float progress = call.GetArgumentCount() == 4 ? call.Number(4) : 0.0f;
        manager->PlayMusic(call.Integer(2), call.Number(3), progress);
    }
    return call.ReturnNothing();
}

// The fade time is read and has no effect: the channel pauses and resumes at once.
template <class Call>
int Pause(Call& call) {
    if (SceneSoundManager* manager = ManagerOf(call)) manager->SetMusicPaused(true);
    return call.ReturnNothing();
}

template <class Call>
int Resume(Call& call) {
    if (SceneSoundManager* manager = ManagerOf(call)) manager->SetMusicPaused(false);
    return call.ReturnNothing();
}

template <class Call>
int Stop(Call& call) {
    if (SceneSoundManager* manager = ManagerOf(call)) manager->PlayMusic(-1, call.Number(2), 0.0f);
    return call.ReturnNothing();
}

template <class Call>
int SetVolume(Call& call) {
    if (SceneSoundManager* manager = ManagerOf(call)) manager->SetMusicVolume(call.Number(2), call.Number(3));
    return call.ReturnNothing();
}

template <class Call>
int GetPlaybackProgress(Call& call) {
    const SceneSoundManager* manager = ManagerOf(call);
    return call.ReturnNumber(manager != nullptr ? manager->GetMusicPlaybackProgress() : 0.0f);
}

// music.playAdditional ( hScene, nMusicName, nFadeTime ): a music resource by its name as given (no model folder
// is put before it) over the scene's music; no name (or an empty one) fades the music out. True when done.
template <class Call>
int PlayAdditional(Call& call) {
    SceneSoundManager* manager = ManagerOf(call);
    if (manager == nullptr) return call.ReturnBoolean(false);
    const char* name = call.Text(2);
    const float fadeTime = call.Number(3);
    if (name == nullptr || name[0] == '\0') {
        manager->PlayMusic(-1, fadeTime, 0.0f);
        return call.ReturnBoolean(true);
    }
    ResourceFactory* factory = GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->GetResource(kResourceTypeMusic, String(name)) : nullptr;
    if (resource == nullptr) return call.ReturnBoolean(false);
    manager->PlayAdditionalMusic(static_cast<SNDMusic*>(resource), fadeTime, 0.0f);
    resource->Release();
    return call.ReturnBoolean(true);
}

template <class Call>
int EnableMusicSpectrumAnalyzer(Call& call) {
    if (SceneSoundManager* manager = ManagerOf(call)) manager->EnableSpectrumAnalyzer(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int GetSpectrumLevel(Call& call) {
    const SceneSoundManager* manager = ManagerOf(call);
    return call.ReturnNumber(manager != nullptr ? manager->GetSpectrumLevel(call.Number(2)) : 0.0f);
}


const ScriptAPIFunction kMusicFunctions[] = {
    {"play", Shared<Play<ScriptCall>>, "", "hScene, nMusicIndex, nFadeTime, nInitialProgress = 0", "", 0},
    {"pause", Shared<Pause<ScriptCall>>, "", "hScene, nFadeTime", "", 0},
    {"resume", Shared<Resume<ScriptCall>>, "", "hScene, nFadeTime", "", 0},
    {"stop", Shared<Stop<ScriptCall>>, "", "hScene, nFadeTime", "", 0},
    {"setVolume", Shared<SetVolume<ScriptCall>>, "", "hScene, nVolume, nFadeTime", "", 0},
    {"getPlaybackProgress", Shared<GetPlaybackProgress<ScriptCall>>, "nValue", "hScene", "", 0},
    {"playAdditional", Shared<PlayAdditional<ScriptCall>>, "bOK", "hScene, nMusicName, nFadeTime", "", 0},
    {"enableSpectrumAnalyzer", Shared<EnableMusicSpectrumAnalyzer<ScriptCall>>, "", "hScene, bEnable", "", 1},
    {"getSpectrumLevel", Shared<GetSpectrumLevel<ScriptCall>>, "nValue", "hScene, nFrequency", "", 1},
    kScriptAPIFunctionEnd,
};

// The natives by slot; enableSpectrumAnalyzer and getSpectrumLevel have none.
const ScriptAPINative kMusicNatives[] = {
    {AISlot::kMusicPlay, Native<Play<NativeCall>>},
    {AISlot::kMusicStop, Native<Stop<NativeCall>>},
    {AISlot::kMusicSetVolume, Native<SetVolume<NativeCall>>},
    {AISlot::kMusicGetPlaybackProgress, Native<GetPlaybackProgress<NativeCall>>},
    {AISlot::kMusicPlayAdditional, Native<PlayAdditional<NativeCall>>},
    {AISlot::kMusicPause, Native<Pause<NativeCall>>},
    {AISlot::kMusicResume, Native<Resume<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Music::AIScriptAPI_Music()
    : StaticScriptAPIPackage("music", kMusicFunctions, kScriptAPINoConstants, kMusicNatives) {}

AIScriptAPI_Music& AIScriptAPI_Music::GetInstance() {
    static AIScriptAPI_Music instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
