// The script package "animation": the clip, speed, level, key-frame range, modes, cursor and skeleton scale of
// each of an object's eight blend layers, the controller's playback switches and object channel, and the clips
// of its bank, and the natives that plug-ins call by slot, each sharing its script function's body. Every
// function takes an object handle first; a bad handle, an object without an animation controller or a layer
// above 7 changes nothing and gives the default.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

namespace {

typedef AnimController::BlendLayer BlendLayer;

// Track types of the object channel and their "not used" flags.
constexpr uint8_t kTrackTypeTranslation = 1;
constexpr uint8_t kTrackTypeScale = 3;
constexpr uint8_t kIgnoreNotAnimatedChannels = AnimController::kBlendLayerIgnoreNotAnimatedChannels;
constexpr uint8_t kIgnoreIfCursorOutOfRange = AnimController::kBlendLayerIgnoreIfCursorOutOfRange;

// Every function is a template over the call, so that a script function and its native share one body: the
// call reads the script's or the plug-in's arguments by position from 1 and gives the results its way.

// The animation controller of the object of argument 1, or null.
template <class Call>
AnimController* ControllerArgument(const Call& call) {
    Object* object = call.GetObject(1);
    return object != nullptr && (object->GetFlags() & kObjectHasAnimController) != 0 ? object->GetAnimController()
                                                                                      : nullptr;
}

// A number used as a layer, clip key, track type or mode: truncated toward zero (held in the 32-bit range, NaN
// giving 0) and reduced to its low 8 bits, so that -1 is 255 and 256 is 0.
template <class Call>
uint8_t ByteArgument(const Call& call, int index) {
    return static_cast<uint8_t>(call.Integer(index));
}

// The layer of argument 2 of the object of argument 1, or null (no controller, a layer above 7).
template <class Call>
const BlendLayer* LayerArgument(const Call& call) {
    const AnimController* controller = ControllerArgument(call);
    return controller != nullptr ? controller->GetLayer(ByteArgument(call, 2)) : nullptr;
}

// The clip of the key of argument 2 in the bank of the object of argument 1, or null. Only the key's low 8 bits
// count here, whereas changeClip hands the whole index to the controller.
template <class Call>
const AnimClip* ClipArgument(const Call& call) {
    const AnimController* controller = ControllerArgument(call);
    const AnimBank* bank = controller != nullptr ? controller->GetAnimBank() : nullptr;
    return bank != nullptr ? bank->FindClip(ByteArgument(call, 2)) : nullptr;
}

// The channel of the clip of argument 2 at the index of argument 3, or null (an index outside the clip's
// channels included).
template <class Call>
const AnimChannel* ClipChannelArgument(const Call& call) {
    const AnimClip* clip = ClipArgument(call);
    uint32_t index = 0;
    if (clip == nullptr || !call.Index(3, clip->GetChannelCount(), index)) return nullptr;
    return clip->GetChannels().GetValueAt(index);
}

// --- Blend layers ---

// animation.changeClip ( hObject, nBlendLayer, nClipIndex ), also setCurrentClip: the whole clip index.
template <class Call>
int ChangeClip(Call& call) {
    AnimController* controller = ControllerArgument(call);
    if (controller != nullptr) controller->ChangeClip(ByteArgument(call, 2), static_cast<uint32_t>(call.Integer(3)));
    return call.ReturnNothing();
}

// A layer setter whose value is the float of argument 3.
template <void (AnimController::*Set)(uint8_t, float)>
struct SetLayerFloat {
    template <class Call>
    static int Run(Call& call) {
        AnimController* controller = ControllerArgument(call);
        if (controller != nullptr) (controller->*Set)(ByteArgument(call, 2), call.Number(3));
        return call.ReturnNothing();
    }
};

// A layer setter whose value is a key frame: argument 3 truncated, taken modulo 2^32 (-1 is the last frame).
template <void (AnimController::*Set)(uint8_t, uint32_t)>
struct SetLayerKeyFrame {
    template <class Call>
    static int Run(Call& call) {
        AnimController* controller = ControllerArgument(call);
        if (controller != nullptr) {
            (controller->*Set)(ByteArgument(call, 2), static_cast<uint32_t>(call.Integer(3)));
        }
        return call.ReturnNothing();
    }
};

// A layer setter whose value is a mode: the low 8 bits of argument 3.
template <void (AnimController::*Set)(uint8_t, uint32_t)>
struct SetLayerMode {
    template <class Call>
    static int Run(Call& call) {
        AnimController* controller = ControllerArgument(call);
        if (controller != nullptr) (controller->*Set)(ByteArgument(call, 2), ByteArgument(call, 3));
        return call.ReturnNothing();
    }
};

template <void (AnimController::*Set)(uint8_t, bool)>
struct SetLayerSwitch {
    template <class Call>
    static int Run(Call& call) {
        AnimController* controller = ControllerArgument(call);
        if (controller != nullptr) (controller->*Set)(ByteArgument(call, 2), call.Boolean(3));
        return call.ReturnNothing();
    }
};

// A layer field as a number; 0 without the layer.
template <float BlendLayer::*Field>
struct GetLayerValue {
    template <class Call>
    static int Run(Call& call) {
        const BlendLayer* layer = LayerArgument(call);
        return call.ReturnNumber(layer != nullptr ? layer->*Field : 0.0f);
    }
};

// An unsigned layer field (clip index, key frame, mode) as a number; 0 without the layer.
template <uint32_t BlendLayer::*Field>
struct GetLayerUnsigned {
    template <class Call>
    static int Run(Call& call) {
        const BlendLayer* layer = LayerArgument(call);
        return call.ReturnUnsigned(layer != nullptr ? layer->*Field : 0u);
    }
};

template <uint8_t Flag>
struct GetLayerFlag {
    template <class Call>
    static int Run(Call& call) {
        const BlendLayer* layer = LayerArgument(call);
        return call.ReturnBoolean(layer != nullptr && (layer->flags & Flag) != 0);
    }
};

// animation.getSkeletonScale ( hObject, nBlendLayer ): 1 without the layer.
template <class Call>
int GetSkeletonScale(Call& call) {
    const BlendLayer* layer = LayerArgument(call);
    return call.ReturnNumber(layer != nullptr ? layer->skeletonScale : 1.0f);
}

// animation.setPlaybackLevel ( hObject, nBlendLayer, nLevel, nFadeTime ): without a fourth argument the level is
// set at once (whatever lies past the arguments passed).
template <class Call>
int SetPlaybackLevel(Call& call) {
    AnimController* controller = ControllerArgument(call);
    if (controller == nullptr) return call.ReturnNothing();
    const float fadeTime = call.Arguments().GetCount() > 3 ? call.Number(4) : 0.0f;
    controller->SetPlaybackLevel(ByteArgument(call, 2), call.Number(3), fadeTime);
    return call.ReturnNothing();
}

// animation.matchPlaybackCursor ( hObject, nBlendLayer, nOtherBlendLayer ): the layer takes the other's cursor;
// an other layer above 7 changes nothing.
template <class Call>
int MatchPlaybackCursor(Call& call) {
    AnimController* controller = ControllerArgument(call);
    const BlendLayer* other = controller != nullptr ? controller->GetLayer(ByteArgument(call, 3)) : nullptr;
    if (other != nullptr) controller->SetPlaybackCursor(ByteArgument(call, 2), other->cursor);
    return call.ReturnNothing();
}

// --- Controller switches and the object channel ---

void SetControllerFlag(AnimController& controller, uint32_t flag, bool set) {
    controller.SetFlags(set ? controller.GetFlags() | flag : controller.GetFlags() & ~flag);
}

template <uint32_t Flag>
struct SetControllerSwitch {
    template <class Call>
    static int Run(Call& call) {
        AnimController* controller = ControllerArgument(call);
        if (controller != nullptr) SetControllerFlag(*controller, Flag, call.Boolean(2));
        return call.ReturnNothing();
    }
};

template <uint32_t Flag>
struct GetControllerSwitch {
    template <class Call>
    static int Run(Call& call) {
        const AnimController* controller = ControllerArgument(call);
        return call.ReturnBoolean(controller != nullptr && (controller->GetFlags() & Flag) != 0);
    }
};

// animation.setObjectChannel ( hObject, sChannel ): the channel that moves the object itself; nil stores the
// empty name.
template <class Call>
int SetObjectChannel(Call& call) {
    AnimController* controller = ControllerArgument(call);
    if (controller == nullptr) return call.ReturnNothing();
    const char* name = call.Text(2);
    controller->SetObjectChannel(name != nullptr ? String(name) : String());
    return call.ReturnNothing();
}

// The object channel's "not used" flag of a track type (1 translation, 2 rotation, 3 scale), 0 for others.
uint32_t SkipTrackFlag(uint8_t trackType) {
    if (trackType < kTrackTypeTranslation || trackType > kTrackTypeScale) return 0;
    return kAnimControllerObjectChannelSkipTranslation << (trackType - kTrackTypeTranslation);
}

// animation.setObjectChannelUseTrack ( hObject, kTrackType, bUse ).
template <class Call>
int SetObjectChannelUseTrack(Call& call) {
    AnimController* controller = ControllerArgument(call);
    const uint32_t flag = SkipTrackFlag(ByteArgument(call, 2));
    if (controller != nullptr && flag != 0) SetControllerFlag(*controller, flag, !call.Boolean(3));
    return call.ReturnNothing();
}

template <class Call>
int GetObjectChannelUseTrack(Call& call) {
    const AnimController* controller = ControllerArgument(call);
    const uint32_t flag = SkipTrackFlag(ByteArgument(call, 2));
    return call.ReturnBoolean(controller != nullptr && flag != 0 && (controller->GetFlags() & flag) == 0);
}

// A translation track option of the object channel: only track type 1 has one.
template <uint32_t Flag>
struct SetTranslationOption {
    template <class Call>
    static int Run(Call& call) {
        AnimController* controller = ControllerArgument(call);
        if (controller != nullptr && ByteArgument(call, 2) == kTrackTypeTranslation) {
            SetControllerFlag(*controller, Flag, call.Boolean(3));
        }
        return call.ReturnNothing();
    }
};

template <uint32_t Flag>
struct GetTranslationOption {
    template <class Call>
    static int Run(Call& call) {
        const AnimController* controller = ControllerArgument(call);
        return call.ReturnBoolean(controller != nullptr && ByteArgument(call, 2) == kTrackTypeTranslation &&
                                  (controller->GetFlags() & Flag) != 0);
    }
};

// --- Clips of the bank ---

template <class Call>
int GetClipKeyFrameRangeMin(Call& call) {
    const AnimClip* clip = ClipArgument(call);
    return call.ReturnUnsigned(clip != nullptr ? clip->GetFirstKeyFrame() : 0u);
}

template <class Call>
int GetClipKeyFrameRangeMax(Call& call) {
    const AnimClip* clip = ClipArgument(call);
    return call.ReturnUnsigned(clip != nullptr ? clip->GetLastKeyFrame() : 0u);
}

template <class Call>
int GetClipChannelCount(Call& call) {
    const AnimClip* clip = ClipArgument(call);
    return call.ReturnUnsigned(clip != nullptr ? clip->GetChannelCount() : 0u);
}

template <class Call>
int GetClipChannelName(Call& call) {
    const AnimChannel* channel = ClipChannelArgument(call);
    return call.ReturnString(channel != nullptr ? channel->GetName() : String());
}

// animation.getClipChannelHasTrack ( hObject, nClipIndex, nChannelIndex, kTrackType ): bit kTrackType (modulo
// 32) of the channel's track mask.
template <class Call>
int GetClipChannelHasTrack(Call& call) {
    const AnimChannel* channel = ClipChannelArgument(call);
    const uint32_t bit = ByteArgument(call, 4) % 32u;
    return call.ReturnBoolean(channel != nullptr && ((channel->GetTrackMask() >> bit) & 1u) != 0);
}

template <class Call>
int GetClipName(Call& call) {
    const AnimClip* clip = ClipArgument(call);
    return call.ReturnString(clip != nullptr ? clip->GetName() : String());
}

using Speed = GetLayerValue<&BlendLayer::speed>;
using Level = GetLayerValue<&BlendLayer::level>;
using Cursor = GetLayerValue<&BlendLayer::cursor>;
using ClipIndex = GetLayerUnsigned<&BlendLayer::clipIndex>;
using KeyFrameBegin = GetLayerUnsigned<&BlendLayer::keyFrameBegin>;
using KeyFrameEnd = GetLayerUnsigned<&BlendLayer::keyFrameEnd>;
using Mode = GetLayerUnsigned<&BlendLayer::playbackMode>;
using BlendMode = GetLayerUnsigned<&BlendLayer::blendMode>;
using SetSpeed = SetLayerFloat<&AnimController::SetPlaybackSpeed>;
using SetCursor = SetLayerFloat<&AnimController::SetPlaybackCursor>;
using SetScale = SetLayerFloat<&AnimController::SetSkeletonScale>;
using SetBegin = SetLayerKeyFrame<&AnimController::SetPlaybackKeyFrameBegin>;
using SetEnd = SetLayerKeyFrame<&AnimController::SetPlaybackKeyFrameEnd>;
using SetMode = SetLayerMode<&AnimController::SetPlaybackMode>;
using SetBlendMode = SetLayerMode<&AnimController::SetPlaybackBlendMode>;
using SetIgnoreNotAnimated = SetLayerSwitch<&AnimController::SetPlaybackIgnoreNotAnimatedChannels>;
using SetIgnoreOutOfRange = SetLayerSwitch<&AnimController::SetPlaybackIgnoreIfCursorOutOfRange>;
using IgnoreNotAnimated = GetLayerFlag<kIgnoreNotAnimatedChannels>;
using IgnoreOutOfRange = GetLayerFlag<kIgnoreIfCursorOutOfRange>;
using SetIgnoreScaleTracks = SetControllerSwitch<kAnimControllerIgnoreJointsScaleTracks>;
using IgnoreScaleTracks = GetControllerSwitch<kAnimControllerIgnoreJointsScaleTracks>;
using EnablePlayback = SetControllerSwitch<kAnimControllerPlaybackEnabled>;
using SetIncremental = SetTranslationOption<kAnimControllerIncrementalTranslation>;
using Incremental = GetTranslationOption<kAnimControllerIncrementalTranslation>;
using SetFullLevels = SetTranslationOption<kAnimControllerFullLevelTranslation>;
using FullLevels = GetTranslationOption<kAnimControllerFullLevelTranslation>;

const ScriptAPIFunction kAnimationFunctions[] = {
    {"changeClip", Shared<ChangeClip<ScriptCall>>, "", "hObject, nBlendLayer, nClipIndex", "", 1},
    {"setCurrentClip", Shared<ChangeClip<ScriptCall>>, "", "hObject, nBlendLayer, nClipIndex", "", 0},
    {"getCurrentClip", Shared<ClipIndex::Run<ScriptCall>>, "nClipIndex", "hObject, nBlendLayer", "", 0},
    {"setPlaybackSpeed", Shared<SetSpeed::Run<ScriptCall>>, "", "hObject, nBlendLayer, nSpeed", "", 0},
    {"getPlaybackSpeed", Shared<Speed::Run<ScriptCall>>, "nSpeed", "hObject, nBlendLayer", "", 0},
    {"setPlaybackLevel", Shared<SetPlaybackLevel<ScriptCall>>, "", "hObject, nBlendLayer, nLevel, nFadeTime", "", 0},
    {"getPlaybackLevel", Shared<Level::Run<ScriptCall>>, "nLevel", "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameBegin", Shared<SetBegin::Run<ScriptCall>>, "", "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameBegin", Shared<KeyFrameBegin::Run<ScriptCall>>, "nKeyFrame", "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameEnd", Shared<SetEnd::Run<ScriptCall>>, "", "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameEnd", Shared<KeyFrameEnd::Run<ScriptCall>>, "nKeyFrame", "hObject, nBlendLayer", "", 0},
    {"setPlaybackMode", Shared<SetMode::Run<ScriptCall>>, "", "hObject, nBlendLayer, kMode", "", 0},
    {"getPlaybackMode", Shared<Mode::Run<ScriptCall>>, "kMode", "hObject, nBlendLayer", "", 0},
    {"setPlaybackBlendMode", Shared<SetBlendMode::Run<ScriptCall>>, "", "hObject, nBlendLayer, kBlendMode", "", 0},
    {"getPlaybackBlendMode", Shared<BlendMode::Run<ScriptCall>>, "kBlendMode", "hObject, nBlendLayer", "", 0},
    {"setPlaybackCursor", Shared<SetCursor::Run<ScriptCall>>, "", "hObject, nBlendLayer, nCursor", "", 0},
    {"getPlaybackCursor", Shared<Cursor::Run<ScriptCall>>, "nValue", "hObject, nBlendLayer", "", 0},
    {"matchPlaybackCursor", Shared<MatchPlaybackCursor<ScriptCall>>, "", "hObject, nBlendLayer, nOtherBlendLayer", "",
     0},
    {"setSkeletonScale", Shared<SetScale::Run<ScriptCall>>, "", "hObject, nBlendLayer, nScale", "", 0},
    {"getSkeletonScale", Shared<GetSkeletonScale<ScriptCall>>, "nScale", "hObject, nBlendLayer", "", 0},
    {"setObjectChannel", Shared<SetObjectChannel<ScriptCall>>, "", "hObject, sChannel", "", 0},
    {"setObjectChannelUseTrack", Shared<SetObjectChannelUseTrack<ScriptCall>>, "", "hObject, kTrackType, bUse", "",
     0},
    {"getObjectChannelUseTrack", Shared<GetObjectChannelUseTrack<ScriptCall>>, "bUse", "hObject, kTrackType", "", 0},
    {"setObjectChannelUseTrackIncrementalUpdates", Shared<SetIncremental::Run<ScriptCall>>, "", "hObject, kTrackType, bUse", "",
     0},
    {"getObjectChannelUseTrackIncrementalUpdates", Shared<Incremental::Run<ScriptCall>>, "bUse", "hObject, kTrackType", "", 0},
    {"setObjectChannelUseTrackFullPlaybackLevels", Shared<SetFullLevels::Run<ScriptCall>>, "", "hObject, kTrackType, bUse", "", 0},
    {"getObjectChannelUseTrackFullPlaybackLevels", Shared<FullLevels::Run<ScriptCall>>, "bUse", "hObject, kTrackType", "", 0},
    {"getClipKeyFrameRangeMin", Shared<GetClipKeyFrameRangeMin<ScriptCall>>, "nKeyFrame", "hObject, nClipIndex", "",
     0},
    {"getClipKeyFrameRangeMax", Shared<GetClipKeyFrameRangeMax<ScriptCall>>, "nKeyFrame", "hObject, nClipIndex", "",
     0},
    {"getClipChannelCount", Shared<GetClipChannelCount<ScriptCall>>, "nClipCount", "hObject, nClipIndex", "", 0},
    {"getClipChannelName", Shared<GetClipChannelName<ScriptCall>>, "sName", "hObject, nClipIndex, nChannelIndex", "",
     0},
    {"getClipChannelHasTrack", Shared<GetClipChannelHasTrack<ScriptCall>>, "bYes",
     "hObject, nClipIndex, nChannelIndex, kTrackType", "", 0},
    {"getClipName", Shared<GetClipName<ScriptCall>>, "sName", "hObject, nClipIndex", "", 0},
    {"setPlaybackIgnoreNotAnimatedChannels", Shared<SetIgnoreNotAnimated::Run<ScriptCall>>, "", "hObject, nBlendLayer, bIgnore",
     "", 0},
    {"getPlaybackIgnoreNotAnimatedChannels", Shared<IgnoreNotAnimated::Run<ScriptCall>>, "bIgnore", "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreIfCursorOutOfRange", Shared<SetIgnoreOutOfRange::Run<ScriptCall>>, "", "hObject, nBlendLayer, bIgnore", "",
     0},
    {"getPlaybackIgnoreIfCursorOutOfRange", Shared<IgnoreOutOfRange::Run<ScriptCall>>, "bIgnore", "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreJointsScaleTracks", Shared<SetIgnoreScaleTracks::Run<ScriptCall>>, "", "hObject, bIgnore", "", 0},
    {"getPlaybackIgnoreJointsScaleTracks", Shared<IgnoreScaleTracks::Run<ScriptCall>>, "bIgnore", "hObject", "", 0},
    {"enablePlayback", Shared<EnablePlayback::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    kScriptAPIFunctionEnd,
};

// The natives by slot, each running the body of its script function. The slot of setCurrentClip is the one that
// scripts reach as changeClip too.
const ScriptAPINative kAnimationNatives[] = {
    {AISlot::kAnimationSetCurrentClip, Native<ChangeClip<NativeCall>>},
    {AISlot::kAnimationGetCurrentClip, Native<ClipIndex::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackSpeed, Native<SetSpeed::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackSpeed, Native<Speed::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackLevel, Native<SetPlaybackLevel<NativeCall>>},
    {AISlot::kAnimationGetPlaybackLevel, Native<Level::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackKeyFrameBegin, Native<SetBegin::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackKeyFrameBegin, Native<KeyFrameBegin::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackKeyFrameEnd, Native<SetEnd::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackKeyFrameEnd, Native<KeyFrameEnd::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackMode, Native<SetMode::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackMode, Native<Mode::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackCursor, Native<SetCursor::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackCursor, Native<Cursor::Run<NativeCall>>},
    {AISlot::kAnimationMatchPlaybackCursor, Native<MatchPlaybackCursor<NativeCall>>},
    {AISlot::kAnimationSetSkeletonScale, Native<SetScale::Run<NativeCall>>},
    {AISlot::kAnimationGetSkeletonScale, Native<GetSkeletonScale<NativeCall>>},
    {AISlot::kAnimationSetObjectChannel, Native<SetObjectChannel<NativeCall>>},
    {AISlot::kAnimationGetClipKeyFrameRangeMin, Native<GetClipKeyFrameRangeMin<NativeCall>>},
    {AISlot::kAnimationGetClipKeyFrameRangeMax, Native<GetClipKeyFrameRangeMax<NativeCall>>},
    {AISlot::kAnimationGetClipName, Native<GetClipName<NativeCall>>},
    {AISlot::kAnimationSetPlaybackIgnoreNotAnimatedChannels, Native<SetIgnoreNotAnimated::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackIgnoreNotAnimatedChannels, Native<IgnoreNotAnimated::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackIgnoreIfCursorOutOfRange, Native<SetIgnoreOutOfRange::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackIgnoreIfCursorOutOfRange, Native<IgnoreOutOfRange::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackIgnoreJointsScaleTracks, Native<SetIgnoreScaleTracks::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackIgnoreJointsScaleTracks, Native<IgnoreScaleTracks::Run<NativeCall>>},
    {AISlot::kAnimationSetPlaybackBlendMode, Native<SetBlendMode::Run<NativeCall>>},
    {AISlot::kAnimationGetPlaybackBlendMode, Native<BlendMode::Run<NativeCall>>},
    {AISlot::kAnimationEnablePlayback, Native<EnablePlayback::Run<NativeCall>>},
    {AISlot::kAnimationSetObjectChannelUseTrack, Native<SetObjectChannelUseTrack<NativeCall>>},
    {AISlot::kAnimationGetObjectChannelUseTrack, Native<GetObjectChannelUseTrack<NativeCall>>},
    {AISlot::kAnimationSetObjectChannelUseTrackIncrementalUpdates, Native<SetIncremental::Run<NativeCall>>},
    {AISlot::kAnimationGetObjectChannelUseTrackIncrementalUpdates, Native<Incremental::Run<NativeCall>>},
    {AISlot::kAnimationSetObjectChannelUseTrackFullPlaybackLevels, Native<SetFullLevels::Run<NativeCall>>},
    {AISlot::kAnimationGetObjectChannelUseTrackFullPlaybackLevels, Native<FullLevels::Run<NativeCall>>},
    {AISlot::kAnimationGetClipChannelCount, Native<GetClipChannelCount<NativeCall>>},
    {AISlot::kAnimationGetClipChannelName, Native<GetClipChannelName<NativeCall>>},
    {AISlot::kAnimationGetClipChannelHasTrack, Native<GetClipChannelHasTrack<NativeCall>>},
    kScriptAPINativeEnd,
};

const ScriptAPIConstant kAnimationConstants[] = {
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

AIScriptAPI_Animation::AIScriptAPI_Animation()
    : StaticScriptAPIPackage("animation", kAnimationFunctions, kAnimationConstants, kAnimationNatives) {}

AIScriptAPI_Animation& AIScriptAPI_Animation::GetInstance() {
    static AIScriptAPI_Animation instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
