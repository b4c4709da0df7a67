// The script package "microphone": its functions and table. The sound device refuses what it cannot do (disabled,
// suspended, already recording) with false and no log line; the diffusion list functions act on the current
// game's local user and do nothing without one.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

SNDDevice* Device() { return Kernel::GetInstance()->GetSoundDevice(); }

GamePlayer* LocalUser() {
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetLocalPlayer() : nullptr;
}

// The number truncated toward zero and taken unsigned, so that -1 is the largest value.
uint32_t ReadUnsigned(lua_State* state, int index) { return static_cast<uint32_t>(ReadScriptInteger(state, index)); }

// A user id: the whole 32-bit range (ids of local users start at 2^31), read from the script's double; what lies
// outside it truncated and taken unsigned.
uint32_t ReadUserID(lua_State* state, int index) {
    const double value = lua_tonumber(state, index);
    return value >= 0.0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : ReadUnsigned(state, index);
}

int SetRate(lua_State* state) {
    if (SNDDevice* device = Device()) device->SetMicrophoneRate(ReadUnsigned(state, 1));
    return 0;
}

int Enable(lua_State* state) {
    SNDDevice* device = Device();
    return PushScriptBoolean(state, device != nullptr && device->EnableMicrophone(ReadScriptBoolean(state, 1)));
}

int GetActivityLevel(lua_State* state) {
    const SNDDevice* device = Device();
    lua_pushnumber(state, device != nullptr ? device->GetMicrophoneActivityLevel() : 0.0f);
    return 1;
}

int EnableSpectrumAnalyzer(lua_State* state) {
    SNDDevice* device = Device();
    return PushScriptBoolean(state, device != nullptr && device->EnableSpectrumAnalyzer(ReadScriptBoolean(state, 1)));
}

// The power of two nearest the width (0 gives 2); past 2^31, a negative width included, the search stops at 2^31,
// which the device holds at its 256 bands.
int SetSpectrumWidth(lua_State* state) {
    if (SNDDevice* device = Device()) device->SetSpectrumWidth(RoundToNearestPowerOfTwo(ReadUnsigned(state, 1)));
    return 0;
}

int GetSpectrumWidth(lua_State* state) {
    const SNDDevice* device = Device();
    lua_pushnumber(state, device != nullptr ? device->GetSpectrumWidth() : 0);
    return 1;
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

int SetRecordingQuality(lua_State* state) {
    if (SNDDevice* device = Device()) device->SetRecordingQuality(ReadScriptNumber(state, 1));
    return 0;
}

template <class Call>
int StartRecordingAsMusic(Call& call) {
    SNDDevice* device = Device();
    const WrappedString name(call.Text(1));
    return call.ReturnBoolean(device != nullptr && device->StartRecordingAsMusic(name));
}

// stopRecording and stopDiffusion: two entries, one operation that ends whichever runs.
int StopRecording(lua_State*) {
    if (SNDDevice* device = Device()) device->StopRecording();
    return 0;
}

int StartDiffusion(lua_State* state) {
    SNDDevice* device = Device();
    return PushScriptBoolean(state, device != nullptr && device->StartDiffusion());
}

int StopDiffusion(lua_State* state) { return StopRecording(state); }

// True when the id is listed afterwards, also when it was listed before.
int AddUserToDiffusionList(lua_State* state) {
    GamePlayer* user = LocalUser();
    return PushScriptBoolean(state, user != nullptr && user->AddUserToDiffusionList(ReadUserID(state, 1)));
}

int RemoveUserFromDiffusionList(lua_State* state) {
    if (GamePlayer* user = LocalUser()) user->RemoveUserFromDiffusionList(ReadUserID(state, 1));
    return 0;
}

int IsUserInDiffusionList(lua_State* state) {
    const GamePlayer* user = LocalUser();
    const uint32_t id = ReadUserID(state, 1);
    bool isListed = false;
    for (uint32_t i = 0; user != nullptr && !isListed && i < user->GetDiffusionListCount(); ++i)
        isListed = user->GetDiffusionListUserAt(i) == id;
    return PushScriptBoolean(state, isListed);
}

int EmptyDiffusionList(lua_State*) {
    if (GamePlayer* user = LocalUser()) user->EmptyDiffusionList();
    return 0;
}

int GetDiffusionListUserCount(lua_State* state) {
    const GamePlayer* user = LocalUser();
    lua_pushnumber(state, user != nullptr ? user->GetDiffusionListCount() : 0);
    return 1;
}

// nil for an index not below the count (-1 included) and without a local user.
int GetDiffusionListUserIDAt(lua_State* state) {
    const GamePlayer* user = LocalUser();
    uint32_t index = 0;
    if (user == nullptr || !ReadScriptIndex(state, 1, user->GetDiffusionListCount(), index)) {
        lua_pushnil(state);
        return 1;
    }
    lua_pushnumber(state, static_cast<double>(user->GetDiffusionListUserAt(index)));
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"setRate", Guarded<SetRate>, "", "nRate", "", 0},
    {"enable", Guarded<Enable>, "bOK", "bEnable", "", 0},
    {"getActivityLevel", Guarded<GetActivityLevel>, "nLevel", "", "", 0},
    {"enableSpectrumAnalyzer", Guarded<EnableSpectrumAnalyzer>, "bOK", "bEnable", "", 0},
    {"setSpectrumWidth", Guarded<SetSpectrumWidth>, "", "nWidth", "", 0},
    {"getSpectrumWidth", Guarded<GetSpectrumWidth>, "nWidth", "", "", 0},
    {"getSpectrumLevels", Shared<GetSpectrumLevels<DataPackage::ScriptCall>>, "bOK", "tSpectrum", "", 0},
    {"setRecordingQuality", Guarded<SetRecordingQuality>, "", "nQuality", "", 0},
    {"startRecordingAsMusic", Shared<StartRecordingAsMusic<DataPackage::ScriptCall>>, "bOK", "sMusicName", "", 0},
    {"stopRecording", Guarded<StopRecording>, "", "", "", 0},
    {"startDiffusion", Guarded<StartDiffusion>, "bOK", "", "", 0},
    {"stopDiffusion", Guarded<StopDiffusion>, "", "", "", 0},
    {"addUserToDiffusionList", Guarded<AddUserToDiffusionList>, "bOK", "nUserID", "", 0},
    {"removeUserFromDiffusionList", Guarded<RemoveUserFromDiffusionList>, "", "nUserID", "", 0},
    {"isUserInDiffusionList", Guarded<IsUserInDiffusionList>, "bYes", "nUserID", "", 0},
    {"emptyDiffusionList", Guarded<EmptyDiffusionList>, "", "", "", 0},
    {"getDiffusionListUserCount", Guarded<GetDiffusionListUserCount>, "nCount", "", "", 0},
    {"getDiffusionListUserIDAt", Guarded<GetDiffusionListUserIDAt>, "nUserID", "nIndex", "", 0},
    kScriptAPIFunctionEnd,
};

// The spectrum and recording natives by slot.
const ScriptAPINative kNatives[] = {
    {783, Native<GetSpectrumLevels<DataPackage::NativeCall>>},
    {785, Native<StartRecordingAsMusic<DataPackage::NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Microphone::AIScriptAPI_Microphone()
    : StaticScriptAPIPackage("microphone", kFunctions, kScriptAPINoConstants, kNatives) {}

AIScriptAPI_Microphone& AIScriptAPI_Microphone::GetInstance() {
    static AIScriptAPI_Microphone instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
