// The script package "sound": its functions and tables. Every function acts only on an object with a sound
// controller; a sound number truncates toward zero and is taken unsigned, so a negative one names no sound,
// and the controller acts only on numbers below its bank's sound count.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Distances at or below this put the object at the listener.
constexpr float kSameSpotDistance = 1e-6f;

// The controller of the object of argument 1 (and the object, when asked for); null for a bad handle or an object
// without a sound controller.
template <class Call>
SoundController* ControllerOf(const Call& call, Object** owner = nullptr) {
    // Argument 1 is the object's handle in every function here, as each one starts from this
    // lookup.
    Object* object = call.GetObject(1);
    if (object == nullptr) return nullptr;
    // The object is stored before its controller is looked up, so an object without a controller
    // still reaches the caller. A bad handle leaves the caller's pointer untouched, so the caller
    // has to initialize it. A non-null result therefore means that the object was stored too.
    if (owner != nullptr) *owner = object;
    return object->GetSoundController();
}

// For functions that take a sound number only. The spatialization and Doppler functions have their
// flag or factor as argument 2 and must not call this.
template <class Call>
uint32_t SoundOf(const Call& call) {
    // The cast turns negative integers into very large numbers: -1 becomes 4294967295, far above a
    // bank's sound count. 2.9 becomes 2, and -0.5 truncates to 0 first, so it names sound 0.
    return static_cast<uint32_t>(call.Integer(2));
}

// One body for a script function and its native.

template <class Call>
int Play(Call& call) {
    // Arguments 3 to 5 are volume, loop flag and priority, handed on as given, with no clamping
    // here. Without a controller the call does nothing, and the script gets no sign of it.
    if (SoundController* controller = ControllerOf(call))
        controller->PlaySound(SoundOf(call), call.Number(3), call.Boolean(4), call.Number(5));
    return call.ReturnNothing();
}

// The shared body of the functions that take just an object and a sound number. The operation must
// be a non-const member of SoundController that takes the number and returns nothing; queries such
// as IsPlaying return a value and so have bodies of their own.
template <class Call>
int ForSound(Call& call, void (SoundController::*operation)(uint32_t)) {
    // The lookup comes first, because calling through the member pointer needs a real controller.
    if (SoundController* controller = ControllerOf(call)) (controller->*operation)(SoundOf(call));
    return call.ReturnNothing();
}

// Pause, Resume and Stop differ only in the member they hand to ForSound, so a change to argument
// handling there reaches all three, in scripts and natives alike.
template <class Call>
int Pause(Call& call) {
    return ForSound(call, &SoundController::Pause);
}

template <class Call>
int Resume(Call& call) {
    return ForSound(call, &SoundController::Resume);
}

template <class Call>
int Stop(Call& call) {
    return ForSound(call, &SoundController::Stop);
}

// Written out because ForSound cannot carry a third argument. The volume is passed on unclamped,
// so any limit on it is the controller's to apply.
template <class Call>
int SetVolume(Call& call) {
    if (SoundController* controller = ControllerOf(call)) controller->SetVolume(SoundOf(call), call.Number(3));
    return call.ReturnNothing();
}

// Has the shape of SetVolume, with the pitch as argument 3, also passed on as given.
template <class Call>
int SetPitch(Call& call) {
    if (SoundController* controller = ControllerOf(call)) controller->SetPitch(SoundOf(call), call.Number(3));
    return call.ReturnNothing();
}

template <class Call>
int IsPlaying(Call& call) {
    const SoundController* controller = ControllerOf(call);
    // The null test must stay on the left: && stops there, so the controller is not touched when
    // it is missing. False therefore means either "not playing" or "no controller", and a script
    // cannot tell which.
    return call.ReturnBoolean(controller != nullptr && controller->IsPlaying(SoundOf(call)));
}

template <class Call>
int IsPaused(Call& call) {
    const SoundController* controller = ControllerOf(call);
    // As in IsPlaying, a missing controller answers false, so false from both queries does not
    // prove that the object can play sounds.
    return call.ReturnBoolean(controller != nullptr && controller->IsPaused(SoundOf(call)));
}

template <class Call>
int GetPlaybackProgress(Call& call) {
    const SoundController* controller = ControllerOf(call);
    // 0 stands in for a missing controller, so a script cannot read it as proof that a sound
    // exists and is at its start.
    return call.ReturnNumber(controller != nullptr ? controller->GetPlaybackProgress(SoundOf(call)) : 0.0f);
}

// The counterpart of GetPlaybackProgress: argument 3 goes to the controller unchecked, in whatever
// range the controller uses.
template <class Call>
int SetPlaybackProgress(Call& call) {
    if (SoundController* controller = ControllerOf(call))
        controller->SetPlaybackProgress(SoundOf(call), call.Number(3));
    return call.ReturnNothing();
}

template <class Call>
int GetSoundName(Call& call) {
    const SoundController* controller = ControllerOf(call);
    // Each of these steps passes null on to the next, so a missing controller, bank or sound ends
    // in the same place without a dereference.
    const SoundBank* bank = controller != nullptr ? controller->GetSoundBank() : nullptr;
    const SNDSound* sound = bank != nullptr ? bank->GetSound(SoundOf(call)) : nullptr;
    // No sound gives an empty name, not nil. The empty String is a temporary that lives only until
    // this return expression ends.
    return call.ReturnString(sound != nullptr ? sound->GetName() : String());
}

// Acts on the controller as a whole, not on one sound, so there is no sound number and the flag is
// argument 2.
template <class Call>
int EnableSpatialization(Call& call) {
    if (SoundController* controller = ControllerOf(call)) controller->EnableSpatialization(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int IsSpatializationEnabled(Call& call) {
    const SoundController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->IsSpatialized());
}

// Also set for the whole controller. GetSpatializationGain reads this factor back, so a new value
// changes the gain that it reports.
template <class Call>
int SetSpatializationRolloffFactor(Call& call) {
    if (SoundController* controller = ControllerOf(call)) controller->SetSpatializationRolloffFactor(call.Number(2));
    return call.ReturnNothing();
}

template <class Call>
int GetSpatializationRolloffFactor(Call& call) {
    const SoundController* controller = ControllerOf(call);
    // 0 for a missing controller. GetSpatializationGain answers 1 in that case, so the two
    // fallbacks should not be confused.
    return call.ReturnNumber(controller != nullptr ? controller->GetSpatializationRolloffFactor() : 0.0f);
}

// The other input of GetSpatializationGain besides the rolloff factor and the distance; taken from
// argument 2 without a range check here.
template <class Call>
int SetSpatializationReferenceDistance(Call& call) {
    if (SoundController* controller = ControllerOf(call))
        controller->SetSpatializationReferenceDistance(call.Number(2));
    return call.ReturnNothing();
}

template <class Call>
int GetSpatializationReferenceDistance(Call& call) {
    const SoundController* controller = ControllerOf(call);
    return call.ReturnNumber(controller != nullptr ? controller->GetSpatializationReferenceDistance() : 0.0f);
}

// The object that hears: the game's audio listener, else the local player's active camera, else its main one.
const Object* Listener(const Game& game) {
    // A listener object set on the game wins over both cameras, even when a local player exists.
    if (const Object* listener = game.GetAudioListenerObject()) return listener;
    const GamePlayer* player = game.GetLocalPlayer();
    if (player == nullptr) return nullptr;
    // The result is still null when the player has neither camera, so callers must test it.
    return player->GetActiveCamera() != nullptr ? player->GetActiveCamera() : player->GetMainCamera();
}

// 1 for a bad handle, no controller, a controller that does not spatialize, no listener, and an object at the
// listener's place.
template <class Call>
int GetSpatializationGain(Call& call) {
    // Starts null because ControllerOf leaves it alone for a bad handle.
    Object* object = nullptr;
    const SoundController* controller = ControllerOf(call, &object);
    const Game* game = KernelServices::GetCurrentGame();
    const Object* listener = game != nullptr ? Listener(*game) : nullptr;
    // The controller test must come before IsSpatialized. It also covers the object, which is
    // never null when a controller was found, so the code below uses it without a test of its own.
    if (controller == nullptr || !controller->IsSpatialized() || listener == nullptr) return call.ReturnNumber(1.0f);
    // Both positions are taken in global space so that they can be subtracted. Only the length
    // counts, so the order of the two does not matter.
    const float distance = (listener->GetTransform().GetTranslation(kGlobalSpace) -
                            object->GetTransform().GetTranslation(kGlobalSpace))
                               .GetLength();
    // Keeps zero and near-zero distances out of the gain computation: at 0.0000005 the answer is 1
    // straight away, while 0.5 goes on to the device's formula.
    if (distance <= kSameSpotDistance) return call.ReturnNumber(1.0f);
    // The gain is computed on demand from the controller's current settings; nothing is stored or
    // applied to a sound. The rolloff factor goes before the reference distance, and a swap would
    // be easy to miss, as both are plain numbers.
    return call.ReturnNumber(SNDDevice::ComputeSpatializationGain(
        distance, controller->GetSpatializationRolloffFactor(), controller->GetSpatializationReferenceDistance()));
}

// Controller-wide like EnableSpatialization, and independent of it here: neither function looks at
// the other's setting.
template <class Call>
int EnableDopplerEffect(Call& call) {
    if (SoundController* controller = ControllerOf(call)) controller->EnableDopplerEffect(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int IsDopplerEffectEnabled(Call& call) {
    const SoundController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->IsDopplerEffectEnabled());
}

// The short form of play: playSound(hObject, 3) does what play(hObject, 3, 1, false, 1) does, at
// volume 1, without looping and at priority 1.
template <class Call>
int PlaySound(Call& call) {
    if (SoundController* controller = ControllerOf(call)) controller->PlaySound(SoundOf(call), 1.0f, false, 1.0f);
    return call.ReturnNothing();
}

// Each row ties a script name to its body, with the results and parameters as text. The parameter
// text must follow the argument numbers that the body reads: hObject is 1, nSoundIndex 2. Script
// names can differ from C++ ones, as getName runs GetSoundName. New rows go before the end marker.
const ScriptAPIFunction kSoundFunctions[] = {
    {"play", Shared<Play<ScriptCall>>, "", "hObject, nSoundIndex, nVolume, bLoop, nPriority", "", 0},
    {"pause", Shared<Pause<ScriptCall>>, "", "hObject, nSoundIndex", "", 0},
    {"resume", Shared<Resume<ScriptCall>>, "", "hObject, nSoundIndex", "", 0},
    {"stop", Shared<Stop<ScriptCall>>, "", "hObject, nSoundIndex", "", 0},
    {"setVolume", Shared<SetVolume<ScriptCall>>, "", "hObject, nSoundIndex, nVolume", "", 0},
    {"setPitch", Shared<SetPitch<ScriptCall>>, "", "hObject, nSoundIndex, nPitch", "", 0},
    {"isPlaying", Shared<IsPlaying<ScriptCall>>, "bPlaying", "hObject, nSoundIndex", "", 0},
    {"isPaused", Shared<IsPaused<ScriptCall>>, "bPaused", "hObject, nSoundIndex", "", 0},
    {"getPlaybackProgress", Shared<GetPlaybackProgress<ScriptCall>>, "nValue", "hObject, nSoundIndex", "", 0},
    {"setPlaybackProgress", Shared<SetPlaybackProgress<ScriptCall>>, "", "hObject, nSoundIndex, nValue", "", 0},
    {"getName", Shared<GetSoundName<ScriptCall>>, "sName", "hObject, nSoundIndex", "", 0},
    {"enableSpatialization", Shared<EnableSpatialization<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"isSpatializationEnabled", Shared<IsSpatializationEnabled<ScriptCall>>, "bYes", "hObject", "", 0},
    {"setSpatializationRolloffFactor", Shared<SetSpatializationRolloffFactor<ScriptCall>>, "", "hObject, nFactor", "", 0},
    {"getSpatializationRolloffFactor", Shared<GetSpatializationRolloffFactor<ScriptCall>>, "nFactor", "hObject", "", 0},
    {"setSpatializationReferenceDistance", Shared<SetSpatializationReferenceDistance<ScriptCall>>, "", "hObject, nDistance",
     "", 0},
    {"getSpatializationReferenceDistance", Shared<GetSpatializationReferenceDistance<ScriptCall>>, "nDistance", "hObject", "",
     0},
    {"getSpatializationGain", Shared<GetSpatializationGain<ScriptCall>>, "nGain", "hObject", "", 0},
    {"enableDopplerEffect", Shared<EnableDopplerEffect<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"isDopplerEffectEnabled", Shared<IsDopplerEffectEnabled<ScriptCall>>, "bYes", "hObject", "", 0},
    {"playSound", Shared<PlaySound<ScriptCall>>, "", "hObject, nSoundIndex", "Deprecated...", 1},
    kScriptAPIFunctionEnd,
};

// Spares each row the wrapping of its value as a number variable and the trailing 0; undefined
// again right after the table.
#define Q3V_REVERB_PRESET(name, value) {name, Q3VX::AIVariable::Number(value), 0}

// The values run from 0 to 39 without a gap, and scripts see them as plain numbers, so renumbering
// a row changes what existing scripts select. Similar names are not neighbours: LargeRoom is 29,
// LargeRoom2 is 36.
const ScriptAPIConstant kSoundConstants[] = {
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

// The natives by slot; enableDopplerEffect, isDopplerEffectEnabled and playSound have none.
const ScriptAPINative kSoundNatives[] = {
    {AISlot::kSoundPlay, Native<Play<NativeCall>>},
    {AISlot::kSoundPause, Native<Pause<NativeCall>>},
    {AISlot::kSoundResume, Native<Resume<NativeCall>>},
    {AISlot::kSoundStop, Native<Stop<NativeCall>>},
    {AISlot::kSoundSetVolume, Native<SetVolume<NativeCall>>},
    {AISlot::kSoundSetPitch, Native<SetPitch<NativeCall>>},
    {AISlot::kSoundIsPlaying, Native<IsPlaying<NativeCall>>},
    {AISlot::kSoundIsPaused, Native<IsPaused<NativeCall>>},
    {AISlot::kSoundGetPlaybackProgress, Native<GetPlaybackProgress<NativeCall>>},
    {AISlot::kSoundSetPlaybackProgress, Native<SetPlaybackProgress<NativeCall>>},
    {AISlot::kSoundGetName, Native<GetSoundName<NativeCall>>},
    {AISlot::kSoundEnableSpatialization, Native<EnableSpatialization<NativeCall>>},
    {AISlot::kSoundIsSpatializationEnabled, Native<IsSpatializationEnabled<NativeCall>>},
    {AISlot::kSoundSetSpatializationRolloffFactor, Native<SetSpatializationRolloffFactor<NativeCall>>},
    {AISlot::kSoundGetSpatializationRolloffFactor, Native<GetSpatializationRolloffFactor<NativeCall>>},
    {AISlot::kSoundSetSpatializationReferenceDistance, Native<SetSpatializationReferenceDistance<NativeCall>>},
    {AISlot::kSoundGetSpatializationReferenceDistance, Native<GetSpatializationReferenceDistance<NativeCall>>},
    {AISlot::kSoundGetSpatializationGain, Native<GetSpatializationGain<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

// The base class gets the three tables in the order functions, constants, natives. They have
// static storage, so they need no owner.
AIScriptAPI_Sound::AIScriptAPI_Sound()
    : StaticScriptAPIPackage("sound", kSoundFunctions, kSoundConstants, kSoundNatives) {}

// The private constructor makes this the way to reach the package; each call returns the same
// object.
AIScriptAPI_Sound& AIScriptAPI_Sound::GetInstance() {
    // Built on the first call, not at program start.
    static AIScriptAPI_Sound instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
