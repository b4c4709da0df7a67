// The script package "animation": the clip, speed, level, key-frame range, modes, cursor and skeleton scale of
// each of an object's eight blend layers, the controller's playback switches and object channel, and the clips
// of its bank. Every function takes an object handle first; a bad handle, an object without an animation
// controller or a layer above 7 changes nothing and gives the default.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

typedef AnimController::BlendLayer BlendLayer;

// Track types of the object channel and their "not used" flags.
constexpr uint8_t kTrackTypeTranslation = 1;
constexpr uint8_t kTrackTypeScale = 3;
constexpr uint8_t kIgnoreNotAnimatedChannels = AnimController::kBlendLayerIgnoreNotAnimatedChannels;
constexpr uint8_t kIgnoreIfCursorOutOfRange = AnimController::kBlendLayerIgnoreIfCursorOutOfRange;

// The animation controller of the object of argument 1, or null.
AnimController* ControllerArgument(lua_State* state) {
    Object* object = GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject);
    return object != nullptr && (object->GetFlags() & kObjectHasAnimController) != 0 ? object->GetAnimController()
                                                                                      : nullptr;
}

// A number used as a layer, clip key, track type or mode: truncated toward zero (held in the 32-bit range, NaN
// giving 0) and reduced to its low 8 bits, so that -1 is 255.
uint8_t ByteArgument(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

// The layer of argument 2 of the object of argument 1, or null (no controller, a layer above 7).
const BlendLayer* LayerArgument(lua_State* state) {
    const AnimController* controller = ControllerArgument(state);
    return controller != nullptr ? controller->GetLayer(ByteArgument(state, 2)) : nullptr;
}

// The clip of the key of argument 2 in the bank of the object of argument 1, or null.
const AnimClip* ClipArgument(lua_State* state) {
    const AnimController* controller = ControllerArgument(state);
    const AnimBank* bank = controller != nullptr ? controller->GetAnimBank() : nullptr;
    return bank != nullptr ? bank->FindClip(ByteArgument(state, 2)) : nullptr;
}

// The channel of the clip of argument 2 at the index of argument 3, or null.
const AnimChannel* ClipChannelArgument(lua_State* state) {
    const AnimClip* clip = ClipArgument(state);
    uint32_t index = 0;
    if (clip == nullptr || !ReadScriptIndex(state, 3, clip->GetChannelCount(), index)) return nullptr;
    return clip->GetChannels().GetValueAt(index);
}

// --- Blend layers ---

// animation.changeClip ( hObject, nBlendLayer, nClipIndex ), also setCurrentClip.
int ChangeClip(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller != nullptr) {
        controller->ChangeClip(ByteArgument(state, 2), static_cast<uint32_t>(ReadScriptInteger(state, 3)));
    }
    return 0;
}

// A layer setter whose value is the float of argument 3.
template <void (AnimController::*Set)(uint8_t, float)>
int SetLayerFloat(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller != nullptr) (controller->*Set)(ByteArgument(state, 2), ReadScriptNumber(state, 3));
    return 0;
}

// A layer setter whose value is a key frame: argument 3 truncated and held in the unsigned 32-bit range.
template <void (AnimController::*Set)(uint8_t, uint32_t)>
int SetLayerKeyFrame(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller != nullptr) {
        (controller->*Set)(ByteArgument(state, 2),
                           static_cast<uint32_t>(SaturatingTruncate(ReadScriptNumber(state, 3), 0, UINT32_MAX)));
    }
    return 0;
}

// A layer setter whose value is a mode: the low 8 bits of argument 3.
template <void (AnimController::*Set)(uint8_t, uint32_t)>
int SetLayerMode(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller != nullptr) (controller->*Set)(ByteArgument(state, 2), ByteArgument(state, 3));
    return 0;
}

template <void (AnimController::*Set)(uint8_t, bool)>
int SetLayerSwitch(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller != nullptr) (controller->*Set)(ByteArgument(state, 2), ReadScriptBoolean(state, 3));
    return 0;
}

// A layer field as a number; 0 (or the fallback) without the layer.
template <typename T, T BlendLayer::*Field>
int GetLayerValue(lua_State* state) {
    const BlendLayer* layer = LayerArgument(state);
    lua_pushnumber(state, layer != nullptr ? layer->*Field : T(0));
    return 1;
}

template <uint8_t Flag>
int GetLayerFlag(lua_State* state) {
    const BlendLayer* layer = LayerArgument(state);
    lua_pushboolean(state, layer != nullptr && (layer->flags & Flag) != 0 ? 1 : 0);
    return 1;
}

// animation.getSkeletonScale ( hObject, nBlendLayer ): 1 without the layer.
int GetSkeletonScale(lua_State* state) {
    const BlendLayer* layer = LayerArgument(state);
    lua_pushnumber(state, layer != nullptr ? layer->skeletonScale : 1.0f);
    return 1;
}

// animation.setPlaybackLevel ( hObject, nBlendLayer, nLevel, nFadeTime ): without a fourth argument the level is
// set at once.
int SetPlaybackLevel(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller == nullptr) return 0;
    const float fadeTime = lua_gettop(state) > 3 ? ReadScriptNumber(state, 4) : 0.0f;
    controller->SetPlaybackLevel(ByteArgument(state, 2), ReadScriptNumber(state, 3), fadeTime);
    return 0;
}

// animation.matchPlaybackCursor ( hObject, nBlendLayer, nOtherBlendLayer ): the layer takes the other's cursor.
int MatchPlaybackCursor(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    const BlendLayer* other = controller != nullptr ? controller->GetLayer(ByteArgument(state, 3)) : nullptr;
    if (other != nullptr) controller->SetPlaybackCursor(ByteArgument(state, 2), other->cursor);
    return 0;
}

// --- Controller switches and the object channel ---

void SetControllerFlag(AnimController& controller, uint32_t flag, bool set) {
    controller.SetFlags(set ? controller.GetFlags() | flag : controller.GetFlags() & ~flag);
}

template <uint32_t Flag>
int SetControllerSwitch(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller != nullptr) SetControllerFlag(*controller, Flag, ReadScriptBoolean(state, 2));
    return 0;
}

template <uint32_t Flag>
int GetControllerSwitch(lua_State* state) {
    const AnimController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && (controller->GetFlags() & Flag) != 0 ? 1 : 0);
    return 1;
}

// animation.setObjectChannel ( hObject, sChannel ): the channel that moves the object itself; nil stores the
// empty name.
int SetObjectChannel(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller == nullptr) return 0;
    const char* name = ReadScriptString(state, 2);
    controller->SetObjectChannel(name != nullptr ? String(name) : String());
    return 0;
}

// The object channel's "not used" flag of a track type (1 translation, 2 rotation, 3 scale), 0 for others.
uint32_t SkipTrackFlag(uint8_t trackType) {
    if (trackType < kTrackTypeTranslation || trackType > kTrackTypeScale) return 0;
    return kAnimControllerObjectChannelSkipTranslation << (trackType - kTrackTypeTranslation);
}

// animation.setObjectChannelUseTrack ( hObject, kTrackType, bUse ).
int SetObjectChannelUseTrack(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    const uint32_t flag = SkipTrackFlag(ByteArgument(state, 2));
    if (controller != nullptr && flag != 0) SetControllerFlag(*controller, flag, !ReadScriptBoolean(state, 3));
    return 0;
}

int GetObjectChannelUseTrack(lua_State* state) {
    const AnimController* controller = ControllerArgument(state);
    const uint32_t flag = SkipTrackFlag(ByteArgument(state, 2));
    lua_pushboolean(state, controller != nullptr && flag != 0 && (controller->GetFlags() & flag) == 0 ? 1 : 0);
    return 1;
}

// A translation track option of the object channel: only track type 1 has one.
template <uint32_t Flag>
int SetTranslationOption(lua_State* state) {
    AnimController* controller = ControllerArgument(state);
    if (controller != nullptr && ByteArgument(state, 2) == kTrackTypeTranslation) {
        SetControllerFlag(*controller, Flag, ReadScriptBoolean(state, 3));
    }
    return 0;
}

template <uint32_t Flag>
int GetTranslationOption(lua_State* state) {
    const AnimController* controller = ControllerArgument(state);
    const bool isSet = controller != nullptr && ByteArgument(state, 2) == kTrackTypeTranslation &&
                       (controller->GetFlags() & Flag) != 0;
    lua_pushboolean(state, isSet ? 1 : 0);
    return 1;
}

// --- Clips of the bank ---

int GetClipKeyFrameRangeMin(lua_State* state) {
    const AnimClip* clip = ClipArgument(state);
    lua_pushnumber(state, clip != nullptr ? clip->GetFirstKeyFrame() : 0);
    return 1;
}

int GetClipKeyFrameRangeMax(lua_State* state) {
    const AnimClip* clip = ClipArgument(state);
    lua_pushnumber(state, clip != nullptr ? clip->GetLastKeyFrame() : 0);
    return 1;
}

int GetClipChannelCount(lua_State* state) {
    const AnimClip* clip = ClipArgument(state);
    lua_pushnumber(state, clip != nullptr ? clip->GetChannelCount() : 0);
    return 1;
}

int GetClipChannelName(lua_State* state) {
    const AnimChannel* channel = ClipChannelArgument(state);
    PushScriptString(state, channel != nullptr ? channel->GetName() : String());
    return 1;
}

// animation.getClipChannelHasTrack ( hObject, nClipIndex, nChannelIndex, kTrackType ): bit kTrackType (modulo
// 32) of the channel's track mask.
int GetClipChannelHasTrack(lua_State* state) {
    const AnimChannel* channel = ClipChannelArgument(state);
    const uint32_t bit = ByteArgument(state, 4) % 32u;
    lua_pushboolean(state, channel != nullptr && ((channel->GetTrackMask() >> bit) & 1u) != 0 ? 1 : 0);
    return 1;
}

int GetClipName(lua_State* state) {
    const AnimClip* clip = ClipArgument(state);
    PushScriptString(state, clip != nullptr ? clip->GetName() : String());
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"changeClip", Guarded<ChangeClip>, "", "hObject, nBlendLayer, nClipIndex", "", 1},
    {"setCurrentClip", Guarded<ChangeClip>, "", "hObject, nBlendLayer, nClipIndex", "", 0},
    {"getCurrentClip", Guarded<GetLayerValue<uint32_t, &BlendLayer::clipIndex>>, "nClipIndex",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackSpeed", Guarded<SetLayerFloat<&AnimController::SetPlaybackSpeed>>, "",
     "hObject, nBlendLayer, nSpeed", "", 0},
    {"getPlaybackSpeed", Guarded<GetLayerValue<float, &BlendLayer::speed>>, "nSpeed", "hObject, nBlendLayer", "", 0},
    {"setPlaybackLevel", Guarded<SetPlaybackLevel>, "", "hObject, nBlendLayer, nLevel, nFadeTime", "", 0},
    {"getPlaybackLevel", Guarded<GetLayerValue<float, &BlendLayer::level>>, "nLevel", "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameBegin", Guarded<SetLayerKeyFrame<&AnimController::SetPlaybackKeyFrameBegin>>, "",
     "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameBegin", Guarded<GetLayerValue<uint32_t, &BlendLayer::keyFrameBegin>>, "nKeyFrame",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameEnd", Guarded<SetLayerKeyFrame<&AnimController::SetPlaybackKeyFrameEnd>>, "",
     "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameEnd", Guarded<GetLayerValue<uint32_t, &BlendLayer::keyFrameEnd>>, "nKeyFrame",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackMode", Guarded<SetLayerMode<&AnimController::SetPlaybackMode>>, "", "hObject, nBlendLayer, kMode",
     "", 0},
    {"getPlaybackMode", Guarded<GetLayerValue<uint32_t, &BlendLayer::playbackMode>>, "kMode", "hObject, nBlendLayer",
     "", 0},
    {"setPlaybackBlendMode", Guarded<SetLayerMode<&AnimController::SetPlaybackBlendMode>>, "",
     "hObject, nBlendLayer, kBlendMode", "", 0},
    {"getPlaybackBlendMode", Guarded<GetLayerValue<uint32_t, &BlendLayer::blendMode>>, "kBlendMode",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackCursor", Guarded<SetLayerFloat<&AnimController::SetPlaybackCursor>>, "",
     "hObject, nBlendLayer, nCursor", "", 0},
    {"getPlaybackCursor", Guarded<GetLayerValue<float, &BlendLayer::cursor>>, "nValue", "hObject, nBlendLayer", "",
     0},
    {"matchPlaybackCursor", Guarded<MatchPlaybackCursor>, "", "hObject, nBlendLayer, nOtherBlendLayer", "", 0},
    {"setSkeletonScale", Guarded<SetLayerFloat<&AnimController::SetSkeletonScale>>, "",
     "hObject, nBlendLayer, nScale", "", 0},
    {"getSkeletonScale", Guarded<GetSkeletonScale>, "nScale", "hObject, nBlendLayer", "", 0},
    {"setObjectChannel", Guarded<SetObjectChannel>, "", "hObject, sChannel", "", 0},
    {"setObjectChannelUseTrack", Guarded<SetObjectChannelUseTrack>, "", "hObject, kTrackType, bUse", "", 0},
    {"getObjectChannelUseTrack", Guarded<GetObjectChannelUseTrack>, "bUse", "hObject, kTrackType", "", 0},
    {"setObjectChannelUseTrackIncrementalUpdates",
     Guarded<SetTranslationOption<kAnimControllerIncrementalTranslation>>, "", "hObject, kTrackType, bUse", "", 0},
    {"getObjectChannelUseTrackIncrementalUpdates",
     Guarded<GetTranslationOption<kAnimControllerIncrementalTranslation>>, "bUse", "hObject, kTrackType", "", 0},
    {"setObjectChannelUseTrackFullPlaybackLevels",
     Guarded<SetTranslationOption<kAnimControllerFullLevelTranslation>>, "", "hObject, kTrackType, bUse", "", 0},
    {"getObjectChannelUseTrackFullPlaybackLevels",
     Guarded<GetTranslationOption<kAnimControllerFullLevelTranslation>>, "bUse", "hObject, kTrackType", "", 0},
    {"getClipKeyFrameRangeMin", Guarded<GetClipKeyFrameRangeMin>, "nKeyFrame", "hObject, nClipIndex", "", 0},
    {"getClipKeyFrameRangeMax", Guarded<GetClipKeyFrameRangeMax>, "nKeyFrame", "hObject, nClipIndex", "", 0},
    {"getClipChannelCount", Guarded<GetClipChannelCount>, "nClipCount", "hObject, nClipIndex", "", 0},
    {"getClipChannelName", Guarded<GetClipChannelName>, "sName", "hObject, nClipIndex, nChannelIndex", "", 0},
    {"getClipChannelHasTrack", Guarded<GetClipChannelHasTrack>, "bYes",
     "hObject, nClipIndex, nChannelIndex, kTrackType", "", 0},
    {"getClipName", Guarded<GetClipName>, "sName", "hObject, nClipIndex", "", 0},
    {"setPlaybackIgnoreNotAnimatedChannels",
     Guarded<SetLayerSwitch<&AnimController::SetPlaybackIgnoreNotAnimatedChannels>>, "",
     "hObject, nBlendLayer, bIgnore", "", 0},
    {"getPlaybackIgnoreNotAnimatedChannels", Guarded<GetLayerFlag<kIgnoreNotAnimatedChannels>>, "bIgnore",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreIfCursorOutOfRange",
     Guarded<SetLayerSwitch<&AnimController::SetPlaybackIgnoreIfCursorOutOfRange>>, "",
     "hObject, nBlendLayer, bIgnore", "", 0},
    {"getPlaybackIgnoreIfCursorOutOfRange", Guarded<GetLayerFlag<kIgnoreIfCursorOutOfRange>>, "bIgnore",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreJointsScaleTracks", Guarded<SetControllerSwitch<kAnimControllerIgnoreJointsScaleTracks>>, "",
     "hObject, bIgnore", "", 0},
    {"getPlaybackIgnoreJointsScaleTracks", Guarded<GetControllerSwitch<kAnimControllerIgnoreJointsScaleTracks>>,
     "bIgnore", "hObject", "", 0},
    {"enablePlayback", Guarded<SetControllerSwitch<kAnimControllerPlaybackEnabled>>, "", "hObject, bEnable", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kPlaybackModeOnce", Q3VX::AIVariable::Number(0.0f), 0},
    {"kPlaybackModeOnceReversed", Q3VX::AIVariable::Number(1.0f), 0},
    {"kPlaybackModeLoop", Q3VX::AIVariable::Number(2.0f), 0},
    {"kPlaybackModeLoopReversed", Q3VX::AIVariable::Number(3.0f), 0},
    {"kPlaybackModeLoopMirrored", Q3VX::AIVariable::Number(4.0f), 0},
    {"kPlaybackBlendModeDefault", Q3VX::AIVariable::Number(0.0f), 0},
    {"kPlaybackBlendModeAdditive", Q3VX::AIVariable::Number(1.0f), 0},
    {"kTrackTypeTranslation", Q3VX::AIVariable::Number(1.0f), 0},
    {"kTrackTypeRotation", Q3VX::AIVariable::Number(2.0f), 0},
    {"kTrackTypeScale", Q3VX::AIVariable::Number(3.0f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Animation::AIScriptAPI_Animation() : StaticScriptAPIPackage("animation", kFunctions, kConstants) {}

AIScriptAPI_Animation& AIScriptAPI_Animation::GetInstance() {
    static AIScriptAPI_Animation instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
