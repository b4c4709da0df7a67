// The animation natives seen from a plug-in: called by slot through the probe plug-in's table on objects of a
// real scene, their defaults, the layer number's low 8 bits and the layers past 7 that change and read nothing,
// the level fade, key-frame ranges and cursors, the clip queries, and each native beside its script function on
// a twin object.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ControllerNativesFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/HighLevel/Animation/AnimTrack.h"

namespace AnimationNativesTestFile {

namespace {

using namespace ControllerNativesTestSupport;

// Slots of the animation natives.
enum Slot : uint32_t {
    kSetCurrentClip = 1, kGetCurrentClip = 2, kSetPlaybackSpeed = 3, kGetPlaybackSpeed = 4, kSetPlaybackLevel = 5,
    kGetPlaybackLevel = 6, kSetKeyFrameBegin = 7, kGetKeyFrameBegin = 8, kSetKeyFrameEnd = 9, kGetKeyFrameEnd = 10,
    kSetPlaybackMode = 11, kGetPlaybackMode = 12, kSetPlaybackCursor = 13, kGetPlaybackCursor = 14,
    kMatchPlaybackCursor = 15, kSetSkeletonScale = 16, kGetSkeletonScale = 17, kSetObjectChannel = 18,
    kGetClipKeyFrameRangeMin = 19,
    kGetClipKeyFrameRangeMax = 20, kGetClipName = 21, kSetIgnoreNotAnimated = 22, kGetIgnoreNotAnimated = 23,
    kSetIgnoreOutOfRange = 24, kGetIgnoreOutOfRange = 25, kSetIgnoreJointsScale = 26, kGetIgnoreJointsScale = 27,
    kSetBlendMode = 28, kGetBlendMode = 29, kEnablePlayback = 30, kSetUseTrack = 31, kGetUseTrack = 32,
    kSetIncremental = 33, kGetIncremental = 34, kSetFullLevels = 35, kGetFullLevels = 36, kGetClipChannelCount = 37,
    kGetClipChannelName = 38, kGetClipChannelHasTrack = 39,
};

class AnimationNatives : public ControllerNativesFixture {
protected:
    // A new object with an animation controller.
    Object* MakeAnimated() {
        Object* made = Make();
        EXPECT_TRUE(made != nullptr && made->CreateAnimController());
        return made;
    }
    static AnimController& Controller(Object* object) { return *object->GetAnimController(); }

    // Gives the controller a bank holding, under the key 1, the clip "Clips/Walk" of key frames 5 to 20: channel
    // "Hips" with a translation track, channel "Head" with a rotation track (the channels in the order of their
    // name keys: "Head" first). Layer 0 takes the clip's range, its cursor at 5.
    static void GiveBank(AnimController& controller) {
        Resource* resource = nullptr;
        ASSERT_TRUE(AnimBank::Create(&resource));
        AnimBank* bank = static_cast<AnimBank*>(resource);
        ASSERT_TRUE(AnimClip::Create(&resource));
        AnimClip* clip = static_cast<AnimClip*>(resource);
        clip->SetName(String("Clips/Walk"));
        for (const char* name : {"Hips", "Head"}) {
            ASSERT_TRUE(clip->AddChannel(String(name)));
            AnimChannel* channel = clip->FindChannel(AnimClip::GetChannelKey(String(name)));
            const bool isHips = std::string(name) == "Hips";
            ASSERT_TRUE(channel != nullptr && channel->AddTrack(isHips ? kAnimTrackTranslation : kAnimTrackRotation));
            if (isHips) {
                AnimCurve& curve = channel->FindTrack(kAnimTrackTranslation)->GetCurve();
                curve.SetKind(kAnimCurveVector3);
                ASSERT_TRUE(curve.AddKey(5, Vector3(0.0f, 0.0f, 0.0f)));
                ASSERT_TRUE(curve.AddKey(20, Vector3(1.0f, 0.0f, 0.0f)));
            }
        }
        clip->UpdateKeyFrameRange();
        ASSERT_TRUE(bank->SetClip(1, clip));
        clip->Release();
        controller.SetAnimBank(bank);
        bank->Release();
    }

    // Every field of the eight layers and the controller's flags, to tell whether a call changed anything.
    static std::vector<float> Snapshot(const AnimController& controller) {
        std::vector<float> fields = {static_cast<float>(controller.GetFlags())};
        for (uint8_t i = 0; i < AnimController::kLayerCount; ++i) {
            const AnimController::BlendLayer& layer = *controller.GetLayer(i);
            const float values[] = {float(layer.flags),        float(layer.playbackMode), float(layer.blendMode),
                                    float(layer.clipIndex),    layer.cursor,              layer.speed,
                                    layer.level,               layer.targetLevel,         layer.levelRate,
                                    float(layer.keyFrameBegin), float(layer.keyFrameEnd), layer.skeletonScale};
            fields.insert(fields.end(), std::begin(values), std::end(values));
        }
        return fields;
    }
};

TEST_F(AnimationNatives, DefaultsOfANewControllerAndOfObjectsWithoutOne) {
    Object* plain = Make();
    Object* animated = MakeAnimated();
    struct Case {
        const char* name;
        uint32_t slot;
        Object* target;  // null: a bad handle
        float layer;
        float expected;
    };
    const Case cases[] = {
        {"skeleton scale without a controller", kGetSkeletonScale, plain, 0, 1},
        {"skeleton scale of a bad handle", kGetSkeletonScale, nullptr, 0, 1},
        {"speed without a controller", kGetPlaybackSpeed, plain, 0, 0},
        {"speed of layer 3", kGetPlaybackSpeed, animated, 3, 60},
        {"level of layer 0", kGetPlaybackLevel, animated, 0, 1},
        {"level of layer 1", kGetPlaybackLevel, animated, 1, 0},
        {"mode", kGetPlaybackMode, animated, 5, 2},
        {"key-frame end", kGetKeyFrameEnd, animated, 7, 1},
        {"cursor", kGetPlaybackCursor, animated, 2, 1},
        {"layer 8 reads the default", kGetPlaybackSpeed, animated, 8, 0},
        {"layer 255 (-1) reads the default", kGetPlaybackLevel, animated, -1, 0},
        {"layer 264 reads the skeleton scale default", kGetSkeletonScale, animated, 264, 1},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Number1(test.slot, {H(test.target), Number(test.layer)}), test.expected) << test.name;
    }
    EXPECT_FALSE(Flag(kGetIgnoreNotAnimated, {H(animated), Number(8)}));
    EXPECT_TRUE(Flag(kGetIgnoreNotAnimated, {H(animated), Number(7)}));
    // A setter without a controller writes no result.
    EXPECT_TRUE(Call(kSetPlaybackSpeed, {H(plain), Number(0), Number(5)}).empty());
    EXPECT_EQ(plain->GetAnimController(), nullptr);
}

TEST_F(AnimationNatives, OnlyTheLayersLow8BitsCountAndLayersPast7ChangeNothing) {
    Object* animated = MakeAnimated();
    AnimController& controller = Controller(animated);
    Call(kSetCurrentClip, {H(animated), Number(0), Number(5)});
    EXPECT_EQ(Number1(kGetCurrentClip, {H(animated), Number(256)}), 5.0f);

    // Every layer setter with layer 8 or 264 leaves every layer and the controller as they were.
    struct Setter {
        uint32_t slot;
        Q3VX::AIVariable value;
    };
    const Setter setters[] = {
        {kSetCurrentClip, Number(3)},        {kSetPlaybackSpeed, Number(7)},   {kSetPlaybackLevel, Number(0.5f)},
        {kSetKeyFrameBegin, Number(9)},      {kSetKeyFrameEnd, Number(0)},     {kSetPlaybackMode, Number(1)},
        {kSetPlaybackCursor, Number(4)},     {kSetSkeletonScale, Number(3)},   {kSetIgnoreNotAnimated, Boolean(false)},
        {kSetIgnoreOutOfRange, Boolean(false)}, {kSetBlendMode, Number(1)},
    };
    const std::vector<float> before = Snapshot(controller);
    for (const float layer : {8.0f, 264.0f, 255.0f}) {
        for (const Setter& setter : setters) {
            EXPECT_TRUE(Call(setter.slot, {H(animated), Number(layer), setter.value}).empty()) << setter.slot;
            EXPECT_EQ(Snapshot(controller), before) << "slot " << setter.slot << ", layer " << layer;
        }
        // Nor does matching a cursor from or to such a layer.
        Call(kMatchPlaybackCursor, {H(animated), Number(0), Number(layer)});
        Call(kMatchPlaybackCursor, {H(animated), Number(layer), Number(0)});
        EXPECT_EQ(Snapshot(controller), before) << "match with layer " << layer;
    }
    // Layer 256 is layer 0.
    Call(kSetPlaybackSpeed, {H(animated), Number(256), Number(12)});
    EXPECT_EQ(controller.GetLayer(0)->speed, 12.0f);
}

TEST_F(AnimationNatives, ObjectChannelTracksAndControllerSwitches) {
    Object* animated = MakeAnimated();
    AnimController& controller = Controller(animated);
    const uint32_t kSkipRotation = kAnimControllerPlaybackEnabled | kAnimControllerObjectChannelSkipRotation;
    EXPECT_FALSE(Flag(kGetUseTrack, {H(animated), Number(4)}));
    EXPECT_TRUE(Flag(kGetUseTrack, {H(animated), Number(2)}));
    EXPECT_TRUE(Flag(kGetUseTrack, {H(animated), Number(258)}));  // the low 8 bits: 2
    Call(kSetUseTrack, {H(animated), Number(2), Boolean(false)});
    EXPECT_EQ(controller.GetFlags(), kSkipRotation);
    EXPECT_FALSE(Flag(kGetUseTrack, {H(animated), Number(2)}));
    Call(kSetUseTrack, {H(animated), Number(4), Boolean(false)});
    EXPECT_EQ(controller.GetFlags(), kSkipRotation);

    // The translation options exist for track type 1 only.
    Call(kSetIncremental, {H(animated), Number(2), Boolean(true)});
    EXPECT_EQ(controller.GetFlags() & kAnimControllerIncrementalTranslation, 0u);
    Call(kSetIncremental, {H(animated), Number(1), Boolean(true)});
    Call(kSetFullLevels, {H(animated), Number(1), Boolean(true)});
    EXPECT_TRUE(Flag(kGetIncremental, {H(animated), Number(1)}));
    EXPECT_FALSE(Flag(kGetIncremental, {H(animated), Number(2)}));
    EXPECT_TRUE(Flag(kGetFullLevels, {H(animated), Number(1)}));

    // enablePlayback false clears only the playback flag.
    Call(kSetIgnoreJointsScale, {H(animated), Boolean(true)});
    Call(kEnablePlayback, {H(animated), Boolean(false)});
    EXPECT_EQ(controller.GetFlags() & kAnimControllerPlaybackEnabled, 0u);
    EXPECT_TRUE(Flag(kGetIgnoreJointsScale, {H(animated)}));
}

// The object channel takes the argument's text (a number's "%g" text) and its CRC-32 as key; no text names none.
TEST_F(AnimationNatives, TheObjectChannelIsTheTextOfItsArgumentWithItsKey) {
    Object* animated = MakeAnimated();
    const AnimController& controller = Controller(animated);
    Q3VX::AIVariable text;
    text.SetStringValue("Hips");
    const struct {
        Q3VX::AIVariable channel;
        const char* name;
    } cases[] = {{Number(5), "5"}, {text, "Hips"}, {Number(0.25f), "0.25"}, {Q3VX::AIVariable(), ""}};
    for (const auto& c : cases) {
        Call(kSetObjectChannel, {H(animated), c.channel});
        EXPECT_STREQ(controller.GetObjectChannel().GetBuffer(), c.name);
        EXPECT_EQ(controller.GetObjectChannelHash(), CRC32::ComputeText(c.name, 0)) << c.name;
    }
    EXPECT_EQ(CRC32::ComputeText("", 0), 0u);
    // Without a controller nothing happens.
    Call(kSetObjectChannel, {H(Make()), Number(5)});
    Call(kSetObjectChannel, {H(nullptr), Number(5)});
}

TEST_F(AnimationNatives, LevelsFadeKeyFrameRangesHoldTheCursorAndCursorsMatch) {
    Object* animated = MakeAnimated();
    AnimController& controller = Controller(animated);
    // Without a fade time the level is set at once, held inside 0..1.
    Call(kSetPlaybackLevel, {H(animated), Number(1), Number(1.5f)});
    EXPECT_EQ(controller.GetLayer(1)->level, 1.0f);
    EXPECT_EQ(controller.GetLayer(1)->targetLevel, 1.0f);
    EXPECT_EQ(controller.GetLayer(1)->levelRate, 0.0f);
    // A fade of 2 s from 0 moves at 0.5 a second and leaves the level where it is.
    Call(kSetPlaybackLevel, {H(animated), Number(2), Number(1), Number(2)});
    EXPECT_EQ(controller.GetLayer(2)->level, 0.0f);
    EXPECT_EQ(controller.GetLayer(2)->levelRate, 0.5f);
    EXPECT_EQ(Number1(kGetPlaybackLevel, {H(animated), Number(2)}), 0.0f);
    // Told of three arguments, the native leaves a fourth in the array unread.
    Call(kSetPlaybackLevel, {H(animated), Number(3), Number(1), Number(2)}, 3);
    EXPECT_EQ(controller.GetLayer(3)->level, 1.0f);
    EXPECT_EQ(controller.GetLayer(3)->levelRate, 0.0f);

    // The range moves the cursor inside it.
    Call(kSetKeyFrameEnd, {H(animated), Number(4), Number(30)});
    Call(kSetPlaybackCursor, {H(animated), Number(4), Number(4)});
    Call(kSetKeyFrameBegin, {H(animated), Number(4), Number(10)});
    EXPECT_EQ(Number1(kGetPlaybackCursor, {H(animated), Number(4)}), 10.0f);
    Call(kSetKeyFrameEnd, {H(animated), Number(4), Number(3)});
    EXPECT_EQ(Number1(kGetPlaybackCursor, {H(animated), Number(4)}), 3.0f);
    // Key frames are taken modulo 2^32: -1 is the last one, 2^32 + 1024 is 1024; the range stays open.
    Call(kSetKeyFrameEnd, {H(animated), Number(4), Number(-1)});
    EXPECT_EQ(controller.GetLayer(4)->keyFrameEnd, 4294967295u);
    EXPECT_EQ(controller.GetLayer(4)->keyFrameBegin, 10u);
    Call(kSetKeyFrameBegin, {H(animated), Number(4), Number(4294968320.0f)});
    EXPECT_EQ(controller.GetLayer(4)->keyFrameBegin, 1024u);

    // Layer 0 played once to its end stops (flag 0x02); matching layer 2's cursor moves it and clears the flag.
    GiveBank(controller);
    Call(kSetPlaybackMode, {H(animated), Number(0), Number(0)});
    Call(kSetPlaybackCursor, {H(animated), Number(0), Number(20)});
    controller.Update(1.0f / 60.0f, nullptr, true);
    ASSERT_NE(controller.GetLayer(0)->flags & AnimController::kBlendLayerStopped, 0u);
    Call(kSetPlaybackCursor, {H(animated), Number(2), Number(0.75f)});
    Call(kMatchPlaybackCursor, {H(animated), Number(0), Number(2)});
    EXPECT_EQ(controller.GetLayer(0)->cursor, 0.75f);
    EXPECT_EQ(controller.GetLayer(0)->flags & AnimController::kBlendLayerStopped, 0u);
}

TEST_F(AnimationNatives, ClipQueriesReadTheBankByTheKeysLow8Bits) {
    Object* animated = MakeAnimated();
    const Q3VX::AIVariable h = H(animated);
    // Without a bank every query gives its default.
    EXPECT_EQ(Number1(kGetClipChannelCount, {h, Number(1)}), 0.0f);
    EXPECT_EQ(Call(kGetClipName, {h, Number(1)}), Values({TextValue("")}));
    GiveBank(Controller(animated));

    struct Case {
        const char* name;
        uint32_t slot;
        Arguments arguments;  // after the handle
        Value expected;
    };
    const auto number = NumberValue;
    const auto flag = FlagValue;
    const auto text = TextValue;
    const Case cases[] = {
        {"channel of clip 257 (key 1)", kGetClipChannelName, {Number(257), Number(0)}, text("Head")},
        {"second channel", kGetClipChannelName, {Number(1), Number(1.9f)}, text("Hips")},
        {"channel past the count", kGetClipChannelName, {Number(1), Number(2)}, text("")},
        {"channel -1", kGetClipChannelName, {Number(1), Number(-1)}, text("")},
        {"clip key absent", kGetClipChannelName, {Number(2), Number(0)}, text("")},
        {"clip name", kGetClipName, {Number(1)}, text("Clips/Walk")},
        {"channel count", kGetClipChannelCount, {Number(257)}, number(2)},
        {"first key frame", kGetClipKeyFrameRangeMin, {Number(1)}, number(5)},
        {"last key frame", kGetClipKeyFrameRangeMax, {Number(1)}, number(20)},
        {"last key frame of an absent key", kGetClipKeyFrameRangeMax, {Number(3)}, number(0)},
        {"translation track", kGetClipChannelHasTrack, {Number(1), Number(1), Number(1)}, flag(true)},
        {"no rotation track", kGetClipChannelHasTrack, {Number(1), Number(1), Number(2)}, flag(false)},
        {"rotation track", kGetClipChannelHasTrack, {Number(1), Number(0), Number(2)}, flag(true)},
        {"track type 33 is bit 1", kGetClipChannelHasTrack, {Number(1), Number(1), Number(33)}, flag(true)},
        {"track of a channel past the count", kGetClipChannelHasTrack, {Number(1), Number(5), Number(1)}, flag(false)},
    };
    for (const Case& test : cases) {
        Arguments arguments = {h};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        EXPECT_EQ(Call(test.slot, arguments), Values({test.expected})) << test.name;
    }
    // The clip key of setCurrentClip is whole: 257 is played, not 1.
    Call(kSetCurrentClip, {h, Number(0), Number(257)});
    EXPECT_EQ(Number1(kGetCurrentClip, {h, Number(0)}), 257.0f);
}

// Each native gives what its script function gives, and leaves the controller as the script function leaves its
// twin.
TEST_F(AnimationNatives, EachNativeDoesWhatItsScriptFunctionDoes) {
    struct TwinCase {
        uint32_t slot;
        const char* function;
        Arguments arguments;  // after the handle
    };
    const TwinCase cases[] = {
        {kSetCurrentClip, "setCurrentClip", {Number(2), Number(1)}},
        {kGetCurrentClip, "getCurrentClip", {Number(2)}},
        {kSetPlaybackSpeed, "setPlaybackSpeed", {Number(1), Number(-30)}},
        {kSetPlaybackLevel, "setPlaybackLevel", {Number(1), Number(0.25f), Number(0.5f)}},
        {kSetKeyFrameBegin, "setPlaybackKeyFrameBegin", {Number(3), Number(-1)}},
        {kSetKeyFrameEnd, "setPlaybackKeyFrameEnd", {Number(3), Number(4294967296.0f)}},
        {kGetKeyFrameEnd, "getPlaybackKeyFrameEnd", {Number(3)}},
        {kSetPlaybackMode, "setPlaybackMode", {Number(5), Number(259)}},
        {kSetBlendMode, "setPlaybackBlendMode", {Number(5), Number(1)}},
        {kGetBlendMode, "getPlaybackBlendMode", {Number(5)}},
        {kSetPlaybackCursor, "setPlaybackCursor", {Number(6), Number(7.5f)}},
        {kMatchPlaybackCursor, "matchPlaybackCursor", {Number(7), Number(6)}},
        {kSetSkeletonScale, "setSkeletonScale", {Number(-1), Number(2)}},
        {kGetSkeletonScale, "getSkeletonScale", {Number(7)}},
        {kSetIgnoreNotAnimated, "setPlaybackIgnoreNotAnimatedChannels", {Number(1), Boolean(false)}},
        {kSetIgnoreOutOfRange, "setPlaybackIgnoreIfCursorOutOfRange", {Number(1), Number(0)}},
        {kGetIgnoreOutOfRange, "getPlaybackIgnoreIfCursorOutOfRange", {Number(1)}},
        {kSetUseTrack, "setObjectChannelUseTrack", {Number(3), Boolean(false)}},
        {kGetUseTrack, "getObjectChannelUseTrack", {Number(3)}},
        {kSetFullLevels, "setObjectChannelUseTrackFullPlaybackLevels", {Number(1), Boolean(true)}},
        {kGetClipChannelName, "getClipChannelName", {Number(1), Number(1)}},
        {kGetClipChannelHasTrack, "getClipChannelHasTrack", {Number(1), Number(1), Number(2)}},
        {kGetClipKeyFrameRangeMin, "getClipKeyFrameRangeMin", {Number(257)}},
        {kGetClipName, "getClipName", {Number(1)}},
        {kSetIgnoreJointsScale, "setPlaybackIgnoreJointsScaleTracks", {Boolean(true)}},
        {kEnablePlayback, "enablePlayback", {Boolean(false)}},
    };
    const ScriptAPIPackage& package = AIScriptAPI_Animation::GetInstance();
    Object* twins[2] = {MakeAnimated(), MakeAnimated()};
    for (Object* twin : twins) GiveBank(Controller(twin));
    for (const TwinCase& test : cases) {
        Arguments native = {H(twins[0])};
        Arguments script = {H(twins[1])};
        native.insert(native.end(), test.arguments.begin(), test.arguments.end());
        script.insert(script.end(), test.arguments.begin(), test.arguments.end());
        EXPECT_EQ(Call(test.slot, native), Script(package, test.function, script)) << test.function;
        EXPECT_EQ(Snapshot(Controller(twins[0])), Snapshot(Controller(twins[1]))) << test.function;
    }
}

}  // namespace

}  // namespace AnimationNativesTestFile
