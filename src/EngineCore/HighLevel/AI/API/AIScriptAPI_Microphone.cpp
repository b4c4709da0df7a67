// The script package "microphone": its functions and table. The sound device refuses what it cannot do (disabled,
// suspended, already recording) with false and no log line; the diffusion list functions act on the current
// game's local user and do nothing without one.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

SNDDevice* Device() { return KernelServices::GetSoundDevice(); }

GamePlayer* LocalUser() {
    const Game* game = KernelServices::GetCurrentGame();
    return game != nullptr ? game->GetLocalPlayer() : nullptr;
}

// A user id argument covers the whole 32-bit range (ids of local users start at 2^31): the call's UserID reads it
// from the caller's number as it is.

// The number truncated toward zero and taken unsigned, so that -1 is the largest value.
template <class Call>
uint32_t UnsignedOf(const Call& call, int index) {
    return static_cast<uint32_t>(call.Integer(index));
}

// One body for a script function and its native.

template <class Call>
int SetRate(Call& call) {
    if (SNDDevice* device = Device()) device->SetMicrophoneRate(UnsignedOf(call, 1));
    return call.ReturnNothing();
}

template <class Call>
int Enable(Call& call) {
    SNDDevice* device = Device();
    return call.ReturnBoolean(device != nullptr && device->EnableMicrophone(call.Boolean(1)));
}

template <class Call>
int GetActivityLevel(Call& call) {
    const SNDDevice* device = Device();
    return call.ReturnNumber(device != nullptr ? device->GetMicrophoneActivityLevel() : 0.0f);
}

template <class Call>
int EnableSpectrumAnalyzer(Call& call) {
    SNDDevice* device = Device();
    return call.ReturnBoolean(device != nullptr && device->EnableSpectrumAnalyzer(call.Boolean(1)));
}

// The power of two nearest the width (0 gives 2), as the math package's roundToNearestPowerOfTwo; past 2^31, a
// negative width included, the search stops at 2^31, which the device holds at its 256 bands.
template <class Call>
int SetSpectrumWidth(Call& call) {
    if (SNDDevice* device = Device()) device->SetSpectrumWidth(RoundToNearestPowerOfTwo(UnsignedOf(call, 1)));
    return call.ReturnNothing();
}

template <class Call>
int GetSpectrumWidth(Call& call) {
    const SNDDevice* device = Device();
    return call.ReturnUnsigned(device != nullptr ? device->GetSpectrumWidth() : 0u);
}

// Appends one number per band after what the table holds; false, writing nothing, while the analyser is off or
// when the table handle does not resolve or the table cannot grow. Plug-ins call the same body.
template <class Call>
int GetSpectrumLevels(Call& call) {
    const SNDDevice* device = Device();
    if (device == nullptr || !device->IsSpectrumAnalyzerEnabled()) return call.ReturnBoolean(false);
    AIVariableArray* table = call.template HandleObject<AIVariableArray>(1, kAIHandleKindTable);
    if (table == nullptr) return call.ReturnBoolean(false);
    const uint32_t count = device->GetSpectrumWidth();
    const uint32_t first = table->GetCount();
    if (table->GetCapacity() - first < count && !table->Grow(count - (table->GetCapacity() - first)))
        return call.ReturnBoolean(false);
    if (table->AddEmpty(count) == AIVariableArray::kInvalidIndex) return call.ReturnBoolean(false);
    for (uint32_t band = 0; band < count; ++band) (*table)[first + band].SetNumberValue(device->GetSpectrumLevel(band));
    return call.ReturnBoolean(true);
}

template <class Call>
int SetRecordingQuality(Call& call) {
    if (SNDDevice* device = Device()) device->SetRecordingQuality(call.Number(1));
    return call.ReturnNothing();
}

template <class Call>
int StartRecordingAsMusic(Call& call) {
    SNDDevice* device = Device();
    const WrappedString name(call.Text(1));
    return call.ReturnBoolean(device != nullptr && device->StartRecordingAsMusic(name));
}

// stopRecording and stopDiffusion: two entries, one operation that ends whichever runs.
template <class Call>
int StopRecording(Call& call) {
    if (SNDDevice* device = Device()) device->StopRecording();
    return call.ReturnNothing();
}

template <class Call>
int StartDiffusion(Call& call) {
    SNDDevice* device = Device();
    return call.ReturnBoolean(device != nullptr && device->StartDiffusion());
}

// True when the id is listed afterwards, also when it was listed before.
template <class Call>
int AddUserToDiffusionList(Call& call) {
    GamePlayer* user = LocalUser();
    return call.ReturnBoolean(user != nullptr && user->AddUserToDiffusionList(call.UserID(1)));
}

template <class Call>
int RemoveUserFromDiffusionList(Call& call) {
    if (GamePlayer* user = LocalUser()) user->RemoveUserFromDiffusionList(call.UserID(1));
    return call.ReturnNothing();
}

template <class Call>
int IsUserInDiffusionList(Call& call) {
    const GamePlayer* user = LocalUser();
    const uint32_t id = call.UserID(1);
    bool isListed = false;
    for (uint32_t i = 0; user != nullptr && !isListed && i < user->GetDiffusionListCount(); ++i)
        isListed = user->GetDiffusionListUserAt(i) == id;
    return call.ReturnBoolean(isListed);
}

template <class Call>
int EmptyDiffusionList(Call& call) {
    if (GamePlayer* user = LocalUser()) user->EmptyDiffusionList();
    return call.ReturnNothing();
}

template <class Call>
int GetDiffusionListUserCount(Call& call) {
    const GamePlayer* user = LocalUser();
    return call.ReturnUnsigned(user != nullptr ? user->GetDiffusionListCount() : 0u);
}

// nil for an index not below the count (-1 included) and without a local user.
template <class Call>
int GetDiffusionListUserIDAt(Call& call) {
    const GamePlayer* user = LocalUser();
    uint32_t index = 0;
    if (user == nullptr || !call.Index(1, user->GetDiffusionListCount(), index)) return call.ReturnNil();
    return call.ReturnUnsigned(user->GetDiffusionListUserAt(index));
}

const ScriptAPIFunction kMicrophoneFunctions[] = {
    {"setRate", Shared<SetRate<ScriptCall>>, "", "nRate", "", 0},
    {"enable", Shared<Enable<ScriptCall>>, "bOK", "bEnable", "", 0},
    {"getActivityLevel", Shared<GetActivityLevel<ScriptCall>>, "nLevel", "", "", 0},
    {"enableSpectrumAnalyzer", Shared<EnableSpectrumAnalyzer<ScriptCall>>, "bOK", "bEnable", "", 0},
    {"setSpectrumWidth", Shared<SetSpectrumWidth<ScriptCall>>, "", "nWidth", "", 0},
    {"getSpectrumWidth", Shared<GetSpectrumWidth<ScriptCall>>, "nWidth", "", "", 0},
    {"getSpectrumLevels", Shared<GetSpectrumLevels<ScriptCall>>, "bOK", "tSpectrum", "", 0},
    {"setRecordingQuality", Shared<SetRecordingQuality<ScriptCall>>, "", "nQuality", "", 0},
    {"startRecordingAsMusic", Shared<StartRecordingAsMusic<ScriptCall>>, "bOK", "sMusicName", "", 0},
    {"stopRecording", Shared<StopRecording<ScriptCall>>, "", "", "", 0},
    {"startDiffusion", Shared<StartDiffusion<ScriptCall>>, "bOK", "", "", 0},
    {"stopDiffusion", Shared<StopRecording<ScriptCall>>, "", "", "", 0},
    {"addUserToDiffusionList", Shared<AddUserToDiffusionList<ScriptCall>>, "bOK", "nUserID", "", 0},
    {"removeUserFromDiffusionList", Shared<RemoveUserFromDiffusionList<ScriptCall>>, "", "nUserID", "", 0},
    {"isUserInDiffusionList", Shared<IsUserInDiffusionList<ScriptCall>>, "bYes", "nUserID", "", 0},
    {"emptyDiffusionList", Shared<EmptyDiffusionList<ScriptCall>>, "", "", "", 0},
    {"getDiffusionListUserCount", Shared<GetDiffusionListUserCount<ScriptCall>>, "nCount", "", "", 0},
    {"getDiffusionListUserIDAt", Shared<GetDiffusionListUserIDAt<ScriptCall>>, "nUserID", "nIndex", "", 0},
    kScriptAPIFunctionEnd,
};

// The natives by slot: the device's switches, rate, spectrum and recording, and the diffusion list.
const ScriptAPINative kMicrophoneNatives[] = {
    {AISlot::kMicrophoneSetRate, Native<SetRate<NativeCall>>},
    {AISlot::kMicrophoneEnable, Native<Enable<NativeCall>>},
    {AISlot::kMicrophoneGetActivityLevel, Native<GetActivityLevel<NativeCall>>},
    {AISlot::kMicrophoneEnableSpectrumAnalyzer, Native<EnableSpectrumAnalyzer<NativeCall>>},
    {AISlot::kMicrophoneSetSpectrumWidth, Native<SetSpectrumWidth<NativeCall>>},
    {AISlot::kMicrophoneGetSpectrumWidth, Native<GetSpectrumWidth<NativeCall>>},
    {AISlot::kMicrophoneGetSpectrumLevels, Native<GetSpectrumLevels<NativeCall>>},
    {AISlot::kMicrophoneSetRecordingQuality, Native<SetRecordingQuality<NativeCall>>},
    {AISlot::kMicrophoneStartRecordingAsMusic, Native<StartRecordingAsMusic<NativeCall>>},
    {AISlot::kMicrophoneStopRecording, Native<StopRecording<NativeCall>>},
    {AISlot::kMicrophoneStartDiffusion, Native<StartDiffusion<NativeCall>>},
    {AISlot::kMicrophoneStopDiffusion, Native<StopRecording<NativeCall>>},
    {AISlot::kMicrophoneAddUserToDiffusionList, Native<AddUserToDiffusionList<NativeCall>>},
    {AISlot::kMicrophoneRemoveUserFromDiffusionList, Native<RemoveUserFromDiffusionList<NativeCall>>},
    {AISlot::kMicrophoneIsUserInDiffusionList, Native<IsUserInDiffusionList<NativeCall>>},
    {AISlot::kMicrophoneEmptyDiffusionList, Native<EmptyDiffusionList<NativeCall>>},
    {AISlot::kMicrophoneGetDiffusionListUserCount, Native<GetDiffusionListUserCount<NativeCall>>},
    {AISlot::kMicrophoneGetDiffusionListUserIDAt, Native<GetDiffusionListUserIDAt<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Microphone::AIScriptAPI_Microphone()
    : StaticScriptAPIPackage("microphone", kMicrophoneFunctions, kScriptAPINoConstants, kMicrophoneNatives) {}

AIScriptAPI_Microphone& AIScriptAPI_Microphone::GetInstance() {
    static AIScriptAPI_Microphone instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
