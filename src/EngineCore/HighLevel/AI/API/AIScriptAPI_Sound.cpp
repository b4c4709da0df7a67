// The script package "sound": its functions and tables. Every function acts only on an object with a sound
// controller; a sound number truncates toward zero and is taken unsigned, so a negative one names no sound,
// and the controller acts only on numbers below its bank's sound count.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Distances at or below this put the object at the listener.
constexpr float kSameSpotDistance = 1e-6f;

Object* ObjectArgument(lua_State* state) { return GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject); }

SoundController* ControllerArgument(lua_State* state, Object** owner = nullptr) {
    Object* object = ObjectArgument(state);
    if (object == nullptr) return nullptr;
    if (owner != nullptr) *owner = object;
    return object->GetSoundController();
}

uint32_t SoundArgument(lua_State* state) { return static_cast<uint32_t>(ReadScriptInteger(state, 2)); }

int Play(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->PlaySound(SoundArgument(state), ReadScriptNumber(state, 3), ReadScriptBoolean(state, 4),
                              ReadScriptNumber(state, 5));
    return 0;
}

int Pause(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state)) controller->Pause(SoundArgument(state));
    return 0;
}

int Resume(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state)) controller->Resume(SoundArgument(state));
    return 0;
}

int Stop(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state)) controller->Stop(SoundArgument(state));
    return 0;
}

int SetVolume(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->SetVolume(SoundArgument(state), ReadScriptNumber(state, 3));
    return 0;
}

int SetPitch(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->SetPitch(SoundArgument(state), ReadScriptNumber(state, 3));
    return 0;
}

int IsPlaying(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    return PushScriptBoolean(state, controller != nullptr && controller->IsPlaying(SoundArgument(state)));
}

int IsPaused(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    return PushScriptBoolean(state, controller != nullptr && controller->IsPaused(SoundArgument(state)));
}

int GetPlaybackProgress(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    lua_pushnumber(state, controller != nullptr ? controller->GetPlaybackProgress(SoundArgument(state)) : 0.0f);
    return 1;
}

int SetPlaybackProgress(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->SetPlaybackProgress(SoundArgument(state), ReadScriptNumber(state, 3));
    return 0;
}

int GetName(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    const SoundBank* bank = controller != nullptr ? controller->GetSoundBank() : nullptr;
    const SNDSound* sound = bank != nullptr ? bank->GetSound(SoundArgument(state)) : nullptr;
    PushScriptString(state, sound != nullptr ? sound->GetName() : String());
    return 1;
}

int EnableSpatialization(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->EnableSpatialization(ReadScriptBoolean(state, 2));
    return 0;
}

int IsSpatializationEnabled(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    return PushScriptBoolean(state, controller != nullptr && controller->IsSpatialized());
}

int SetSpatializationRolloffFactor(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->SetSpatializationRolloffFactor(ReadScriptNumber(state, 2));
    return 0;
}

int GetSpatializationRolloffFactor(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    lua_pushnumber(state, controller != nullptr ? controller->GetSpatializationRolloffFactor() : 0.0f);
    return 1;
}

int SetSpatializationReferenceDistance(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->SetSpatializationReferenceDistance(ReadScriptNumber(state, 2));
    return 0;
}

int GetSpatializationReferenceDistance(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    lua_pushnumber(state, controller != nullptr ? controller->GetSpatializationReferenceDistance() : 0.0f);
    return 1;
}

// The object that hears: the game's audio listener, else the local player's active camera, else its main one.
const Object* Listener(const Game& game) {
    if (const Object* listener = game.GetAudioListenerObject()) return listener;
    const GamePlayer* player = game.GetLocalPlayer();
    if (player == nullptr) return nullptr;
    return player->GetActiveCamera() != nullptr ? player->GetActiveCamera() : player->GetMainCamera();
}

float SpatializationGain(lua_State* state) {
    Object* object = nullptr;
    const SoundController* controller = ControllerArgument(state, &object);
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    if (controller == nullptr || !controller->IsSpatialized() || game == nullptr) return 1.0f;
    const Object* listener = Listener(*game);
    if (listener == nullptr) return 1.0f;
    const float distance = (listener->GetTransform().GetTranslation(kGlobalSpace) -
                            object->GetTransform().GetTranslation(kGlobalSpace))
                               .GetLength();
    if (distance <= kSameSpotDistance) return 1.0f;
    return SNDDevice::ComputeSpatializationGain(distance, controller->GetSpatializationRolloffFactor(),
                                                controller->GetSpatializationReferenceDistance());
}

int GetSpatializationGain(lua_State* state) {
    lua_pushnumber(state, SpatializationGain(state));
    return 1;
}

int EnableDopplerEffect(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->EnableDopplerEffect(ReadScriptBoolean(state, 2));
    return 0;
}

int IsDopplerEffectEnabled(lua_State* state) {
    const SoundController* controller = ControllerArgument(state);
    return PushScriptBoolean(state, controller != nullptr && controller->IsDopplerEffectEnabled());
}

int PlaySound(lua_State* state) {
    if (SoundController* controller = ControllerArgument(state))
        controller->PlaySound(SoundArgument(state), 1.0f, false, 1.0f);
    return 0;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"play", Guarded<Play>, "", "hObject, nSoundIndex, nVolume, bLoop, nPriority", "", 0},
    {"pause", Guarded<Pause>, "", "hObject, nSoundIndex", "", 0},
    {"resume", Guarded<Resume>, "", "hObject, nSoundIndex", "", 0},
    {"stop", Guarded<Stop>, "", "hObject, nSoundIndex", "", 0},
    {"setVolume", Guarded<SetVolume>, "", "hObject, nSoundIndex, nVolume", "", 0},
    {"setPitch", Guarded<SetPitch>, "", "hObject, nSoundIndex, nPitch", "", 0},
    {"isPlaying", Guarded<IsPlaying>, "bPlaying", "hObject, nSoundIndex", "", 0},
    {"isPaused", Guarded<IsPaused>, "bPaused", "hObject, nSoundIndex", "", 0},
    {"getPlaybackProgress", Guarded<GetPlaybackProgress>, "nValue", "hObject, nSoundIndex", "", 0},
    {"setPlaybackProgress", Guarded<SetPlaybackProgress>, "", "hObject, nSoundIndex, nValue", "", 0},
    {"getName", Guarded<GetName>, "sName", "hObject, nSoundIndex", "", 0},
    {"enableSpatialization", Guarded<EnableSpatialization>, "", "hObject, bEnable", "", 0},
    {"isSpatializationEnabled", Guarded<IsSpatializationEnabled>, "bYes", "hObject", "", 0},
    {"setSpatializationRolloffFactor", Guarded<SetSpatializationRolloffFactor>, "", "hObject, nFactor", "", 0},
    {"getSpatializationRolloffFactor", Guarded<GetSpatializationRolloffFactor>, "nFactor", "hObject", "", 0},
    {"setSpatializationReferenceDistance", Guarded<SetSpatializationReferenceDistance>, "", "hObject, nDistance",
     "", 0},
    {"getSpatializationReferenceDistance", Guarded<GetSpatializationReferenceDistance>, "nDistance", "hObject", "",
     0},
    {"getSpatializationGain", Guarded<GetSpatializationGain>, "nGain", "hObject", "", 0},
    {"enableDopplerEffect", Guarded<EnableDopplerEffect>, "", "hObject, bEnable", "", 0},
    {"isDopplerEffectEnabled", Guarded<IsDopplerEffectEnabled>, "bYes", "hObject", "", 0},
    {"playSound", Guarded<PlaySound>, "", "hObject, nSoundIndex", "Deprecated", 1},
    kScriptAPIFunctionEnd,
};

#define Q3V_REVERB_PRESET(name, value) {name, Q3VX::AIVariable::Number(value), 0}

const ScriptAPIConstant kConstants[] = {
    Q3V_REVERB_PRESET("kReverbPresetNone", 0),
    Q3V_REVERB_PRESET("kReverbPresetGeneric", 1),
    Q3V_REVERB_PRESET("kReverbPresetPaddedCell", 2),
    Q3V_REVERB_PRESET("kReverbPresetRoom", 3),
    Q3V_REVERB_PRESET("kReverbPresetBathRoom", 4),
    Q3V_REVERB_PRESET("kReverbPresetLivingRoom", 5),
    Q3V_REVERB_PRESET("kReverbPresetStoneRoom", 6),
    Q3V_REVERB_PRESET("kReverbPresetAuditorium", 7),
    Q3V_REVERB_PRESET("kReverbPresetConcertHall", 8),
    Q3V_REVERB_PRESET("kReverbPresetCave", 9),
    Q3V_REVERB_PRESET("kReverbPresetArena", 10),
    Q3V_REVERB_PRESET("kReverbPresetHangar", 11),
    Q3V_REVERB_PRESET("kReverbPresetCarpetedHallway", 12),
    Q3V_REVERB_PRESET("kReverbPresetHallway", 13),
    Q3V_REVERB_PRESET("kReverbPresetStoneCorridor", 14),
    Q3V_REVERB_PRESET("kReverbPresetAlley", 15),
    Q3V_REVERB_PRESET("kReverbPresetForest", 16),
    Q3V_REVERB_PRESET("kReverbPresetCity", 17),
    Q3V_REVERB_PRESET("kReverbPresetMountains", 18),
    Q3V_REVERB_PRESET("kReverbPresetQuarry", 19),
    Q3V_REVERB_PRESET("kReverbPresetPlain", 20),
    Q3V_REVERB_PRESET("kReverbPresetParkingLot", 21),
    Q3V_REVERB_PRESET("kReverbPresetSewerPipe", 22),
    Q3V_REVERB_PRESET("kReverbPresetUnderwater", 23),
    Q3V_REVERB_PRESET("kReverbPresetDrugged", 24),
    Q3V_REVERB_PRESET("kReverbPresetDizzy", 25),
    Q3V_REVERB_PRESET("kReverbPresetPsychotic", 26),
    Q3V_REVERB_PRESET("kReverbPresetSmallRoom", 27),
    Q3V_REVERB_PRESET("kReverbPresetMediumRoom", 28),
    Q3V_REVERB_PRESET("kReverbPresetLargeRoom", 29),
    Q3V_REVERB_PRESET("kReverbPresetMediumHall", 30),
    Q3V_REVERB_PRESET("kReverbPresetLargeHall", 31),
    Q3V_REVERB_PRESET("kReverbPresetPlate", 32),
    Q3V_REVERB_PRESET("kReverbPresetMediumChamber", 33),
    Q3V_REVERB_PRESET("kReverbPresetLargeChamber", 34),
    Q3V_REVERB_PRESET("kReverbPresetCathedral", 35),
    Q3V_REVERB_PRESET("kReverbPresetLargeRoom2", 36),
    Q3V_REVERB_PRESET("kReverbPresetMediumHall2", 37),
    Q3V_REVERB_PRESET("kReverbPresetMediumHall3", 38),
    Q3V_REVERB_PRESET("kReverbPresetLargeHall2", 39),
    kScriptAPIConstantEnd,
};

#undef Q3V_REVERB_PRESET

}  // namespace

AIScriptAPI_Sound::AIScriptAPI_Sound() : StaticScriptAPIPackage("sound", kFunctions, kConstants) {}

AIScriptAPI_Sound& AIScriptAPI_Sound::GetInstance() {
    static AIScriptAPI_Sound instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
