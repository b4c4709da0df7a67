// Tests of the animation package called from Lua: its tables, the blend layers' settings and the layers that do
// not exist, the level fade, the controller's switches and object channel, the clips of the bank, and every
// function with bad arguments.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/HighLevel/Animation/AnimTrack.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace AnimationPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Drives the animation functions from Lua text and checks the outcome on both sides: what the
// matching getter returns to Lua and what the C++ controller then holds. Each test starts with two
// script globals, hObject with an animation controller and hPlain without one, so a call can be
// aimed at a working target or at one that must yield defaults. The controller has no clip bank
// until GiveBank supplies one, which only the clip and bad-argument tests do. Several tables are
// ordered scripts rather than independent cases, because each row acts on the layer values or flag
// bits left by the rows before it.
class AnimationPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        // The package is registered before the objects are made. A fatal assertion in SetUp makes
        // GoogleTest skip the test body, so the tests can use controller without checking it for
        // null.
        SetUpPackage(AIScriptAPI_Animation::GetInstance());
        Object* object = NewObject("hObject", kTypeDummy);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->CreateAnimController());
        controller = object->GetAnimController();
        ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
    }
    // A bank holding, under the key 3, the clip "Clips/Walk": channel "Hips" with a translation track keyed at
    // frames 5 and 20, channel "Head" with a rotation track.
    void GiveBank() {
        // One Resource pointer serves both Create calls, so the bank is cast and kept in its own
        // variable before the second call overwrites it. The assertions here leave only this
        // helper: after a failure the calling test carries on with an incomplete bank or none.
        Resource* resource = nullptr;
        ASSERT_TRUE(AnimBank::Create(&resource));
        AnimBank* bank = static_cast<AnimBank*>(resource);
        ASSERT_TRUE(AnimClip::Create(&resource));
        AnimClip* clip = static_cast<AnimClip*>(resource);
        clip->SetName(String("Clips/Walk"));
        const struct {
            const char* channel;
            uint32_t track;
        } tracks[] = {{"Hips", kAnimTrackTranslation}, {"Head", kAnimTrackRotation}};
        for (const auto& t : tracks) {
            ASSERT_TRUE(clip->AddChannel(String(t.channel)));
            // Channels are looked up by a key computed from the name, not by the name itself, so
            // the lookup has to go through the same GetChannelKey.
            AnimChannel* channel = clip->FindChannel(AnimClip::GetChannelKey(String(t.channel)));
            ASSERT_TRUE(channel != nullptr && channel->AddTrack(t.track));
            // Only the translation track gets keys. Head's rotation track stays empty, so the
            // clip's frame range of 5 to 20 comes from Hips alone.
            if (t.track == kAnimTrackTranslation) {
                AnimCurve& curve = channel->FindTrack(t.track)->GetCurve();
                curve.SetKind(kAnimCurveVector3);
                ASSERT_TRUE(curve.AddKey(5, Vector3(0.0f, 0.0f, 0.0f)));
                ASSERT_TRUE(curve.AddKey(20, Vector3(1.0f, 0.0f, 0.0f)));
            }
        }
        // The range is computed after the keys are in place; the clip test reads it back as a
        // minimum of 5 and a maximum of 20.
        clip->UpdateKeyFrameRange();
        ASSERT_TRUE(bank->SetClip(3, clip));
        // The clip is released once the bank has it, and the bank once the controller has it. From
        // then on the tests reach both only through the controller, so nothing here may use these
        // pointers after their release.
        clip->Release();
        controller->SetAnimBank(bank);
        bank->Release();
    }

    // Borrowed from hObject: neither the fixture nor a test releases it.
    AnimController* controller = nullptr;
};

// Checks the exact counts, then samples functions by index. An entry inserted or moved in the
// middle therefore shows up as a wrong name further down, even if the count is corrected.
TEST_F(AnimationPackage, TablesHoldEveryFunctionAndConstantInOrder) {
    const ScriptAPIPackage& package = AIScriptAPI_Animation::GetInstance();
    ASSERT_EQ(package.GetFunctionCount(), 40u);
    ASSERT_EQ(package.GetConstantCount(), 10u);
    const struct {
        uint32_t index;
        const char* name;
        const char* arguments;
    } functions[] = {
        {0, "changeClip", "hObject, nBlendLayer, nClipIndex"},
        {5, "setPlaybackLevel", "hObject, nBlendLayer, nLevel, nFadeTime"},
        {17, "matchPlaybackCursor", "hObject, nBlendLayer, nOtherBlendLayer"},
        {20, "setObjectChannel", "hObject, sChannel"},
        {26, "getObjectChannelUseTrackFullPlaybackLevels", "hObject, kTrackType"},
        {31, "getClipChannelHasTrack", "hObject, nClipIndex, nChannelIndex, kTrackType"},
        {36, "getPlaybackIgnoreIfCursorOutOfRange", "hObject, nBlendLayer"},
        {39, "enablePlayback", "hObject, bEnable"},
    };
    for (const auto& f : functions) {
        EXPECT_STREQ(package.GetFunctionAt(f.index)->name, f.name) << f.index;
        EXPECT_STREQ(package.GetFunctionAt(f.index)->arguments, f.arguments) << f.name;
    }
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        // Only entry 0, changeClip, carries flag 1; entry 1 shares its C++ function but has flag
        // 0, so the flag belongs to the table entry and not to the function.
        EXPECT_EQ(package.GetFunctionAt(i)->flag, i == 0 ? 1u : 0u) << package.GetFunctionAt(i)->name;
    }
    EXPECT_EQ(package.GetFunctionAt(1)->function, package.GetFunctionAt(0)->function);
    const char* const constants[] = {
        "kPlaybackModeOnce",          "kPlaybackModeOnceReversed", "kPlaybackModeLoop",  "kPlaybackModeLoopReversed",
        "kPlaybackModeLoopMirrored",  "kPlaybackBlendModeDefault", "kPlaybackBlendModeAdditive",
        "kTrackTypeTranslation",      "kTrackTypeRotation",        "kTrackTypeScale"};
    // Parallel to the names above: five playback modes 0 to 4, two blend modes 0 and 1, three
    // track types 1 to 3. Track types start at 1, so 0 names none of them.
    const float values[] = {0, 1, 2, 3, 4, 0, 1, 1, 2, 3};
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->name, constants[i]);
        EXPECT_EQ(package.GetConstantAt(i)->value.GetNumberValue(), values[i]) << constants[i];
    }
}

TEST_F(AnimationPackage, LayerSettingsReachTheLayerAndLayersOutsideZeroToSevenAreIgnored) {
    const struct {
        const char* set;
        const char* get;
        const char* read;
    } cases[] = {
        {"setPlaybackSpeed ( hObject, 2, 30 )", "getPlaybackSpeed ( hObject, 2 )", "30"},
        {"setPlaybackKeyFrameBegin ( hObject, 2, 4.9 )", "getPlaybackKeyFrameBegin ( hObject, 2 )", "4"},
        {"setPlaybackKeyFrameEnd ( hObject, 2, -1 )", "getPlaybackKeyFrameEnd ( hObject, 2 )", "4294967295"},
        {"setPlaybackKeyFrameEnd ( hObject, 6, 4294968320 )", "getPlaybackKeyFrameEnd ( hObject, 6 )", "1024"},
        {"setPlaybackKeyFrameBegin ( hObject, 1, -3 )", "getPlaybackKeyFrameBegin ( hObject, 1 )", "4294967293"},
        {"setPlaybackMode ( hObject, 7, 259 )", "getPlaybackMode ( hObject, 7 )", "3"},
        {"setPlaybackBlendMode ( hObject, 0, animation.kPlaybackBlendModeAdditive )",
         "getPlaybackBlendMode ( hObject, 0 )", "1"},
        {"setPlaybackCursor ( hObject, 3, 0.25 )", "getPlaybackCursor ( hObject, 3 )", "0.25"},
        {"matchPlaybackCursor ( hObject, 4, 3 )", "getPlaybackCursor ( hObject, 4 )", "0.25"},
        {"setSkeletonScale ( hObject, 5, 2 )", "getSkeletonScale ( hObject, 5 )", "2"},
        {"changeClip ( hObject, 6, 9 )", "getCurrentClip ( hObject, 6 )", "9"},
        {"setCurrentClip ( hObject, 6, 4 )", "getCurrentClip ( hObject, 6 )", "4"},
        {"setPlaybackIgnoreNotAnimatedChannels ( hObject, 1, false )",
         "getPlaybackIgnoreNotAnimatedChannels ( hObject, 1 )", "false"},
        {"setPlaybackIgnoreIfCursorOutOfRange ( hObject, 1, false )",
         "getPlaybackIgnoreIfCursorOutOfRange ( hObject, 1 )", "false"},
        {"setPlaybackIgnoreIfCursorOutOfRange ( hObject, 1, true )",
         "getPlaybackIgnoreIfCursorOutOfRange ( hObject, 1 )", "true"},
    };
    // Row order matters: matchPlaybackCursor copies to layer 4 the 0.25 that the row before it put
    // in layer 3, and the two clip rows write layer 6 in turn, 9 and then 4.
    for (const auto& c : cases) {
        Run(std::string("animation.") + c.set);
        EXPECT_EQ(Eval(std::string("animation.") + c.get), c.read) << c.set;
    }

    // Layers 8 and -1 (255) exist nowhere: setters leave all eight layers as they were, getters give defaults.
    AnimController::BlendLayer before[AnimController::kLayerCount];
    // Copied by value after the rows above have run, so the layers hold distinctive settings such
    // as layer 3's cursor of 0.25. A stray write of a default would then show as a difference.
    for (uint8_t i = 0; i < AnimController::kLayerCount; ++i) before[i] = *controller->GetLayer(i);
    // The layer is taken by its low byte before the range test: -1 becomes 255 and 264 becomes 8,
    // both still outside 0 to 7. A value such as 256 would be no use here, since it wraps to the
    // existing layer 0.
    for (const char* layer : {"8", "-1", "255", "264"}) {
        for (const char* set :
             {"setPlaybackSpeed ( hObject, #, 99 )", "setPlaybackLevel ( hObject, #, 1 )",
              "setPlaybackKeyFrameBegin ( hObject, #, 7 )", "setPlaybackMode ( hObject, #, 1 )",
              "setPlaybackCursor ( hObject, #, 0.5 )", "setSkeletonScale ( hObject, #, 3 )",
              "changeClip ( hObject, #, 1 )", "matchPlaybackCursor ( hObject, #, 3 )",
              "matchPlaybackCursor ( hObject, 3, # )", "setPlaybackIgnoreIfCursorOutOfRange ( hObject, #, false )"}) {
            // Each template has exactly one '#', and find gives its position. matchPlaybackCursor
            // appears twice so that a bad layer is tried both as the target and as the source.
            std::string call = set;
            call.replace(call.find('#'), 1, layer);
            Run("animation." + call);
        }
        // The scale's default is 1, the neutral factor, while the other numeric getters fall back
        // to 0.
        EXPECT_EQ(Call("getSkeletonScale", std::string("hObject, ") + layer), "1") << layer;
        EXPECT_EQ(Call("getPlaybackSpeed", std::string("hObject, ") + layer), "0") << layer;
        EXPECT_EQ(Call("getPlaybackIgnoreNotAnimatedChannels", std::string("hObject, ") + layer), "false") << layer;
    }
    for (uint8_t i = 0; i < AnimController::kLayerCount; ++i) {
        const AnimController::BlendLayer& now = *controller->GetLayer(i);
        EXPECT_EQ(now.speed, before[i].speed) << int(i);
        EXPECT_EQ(now.cursor, before[i].cursor) << int(i);
        EXPECT_EQ(now.clipIndex, before[i].clipIndex) << int(i);
        EXPECT_EQ(now.flags, before[i].flags) << int(i);
        EXPECT_EQ(now.skeletonScale, before[i].skeletonScale) << int(i);
        EXPECT_EQ(now.targetLevel, before[i].targetLevel) << int(i);
    }
    // Without a controller: the same defaults.
    EXPECT_EQ(Call("getSkeletonScale", "hPlain, 0"), "1");
    EXPECT_EQ(Call("getPlaybackSpeed", "hPlain, 0"), "0");
}

// The fade time is the optional last argument. Left out, level takes the new value in the call
// itself; given, only targetLevel changes and AdvanceLayers moves level towards it.
TEST_F(AnimationPackage, ALevelWithoutAFadeTimeAppliesAtOnce) {
    Run("animation.setPlaybackLevel ( hObject, 2, 0.5 )");
    EXPECT_EQ(controller->GetLayer(2)->level, 0.5f);
    EXPECT_EQ(Call("getPlaybackLevel", "hObject, 2"), "0.5");
    // A fade time of a second moves the level over time, not now.
    Run("animation.setPlaybackLevel ( hObject, 3, 1, 1 )");
    EXPECT_EQ(controller->GetLayer(3)->level, 0.0f);
    EXPECT_EQ(controller->GetLayer(3)->targetLevel, 1.0f);
    // Half of the one-second fade has passed, so the level has gone half the way from 0 to 1. The
    // comparison allows a small error because the step is computed in floating point.
    controller->AdvanceLayers(0.5f);
    EXPECT_NEAR(controller->GetLayer(3)->level, 0.5f, 1e-5f);
}

TEST_F(AnimationPackage, ControllerSwitchesAndTheObjectChannel) {
    // Starting from 0 makes each expected word below exact. It also shows that the track switches
    // are stored inverted: with no bit set, all three track types are in use.
    controller->SetFlags(0);
    for (const char* type : {"1", "2", "3"}) {
        EXPECT_EQ(Call("getObjectChannelUseTrack", std::string("hObject, ") + type), "true") << type;
    }
    // 4 is past the last track type, so the answer is false although no bit forbids it.
    EXPECT_EQ(Call("getObjectChannelUseTrack", "hObject, 4"), "false");
    const struct {
        const char* call;
        uint32_t flags;
    } cases[] = {
        {"setObjectChannelUseTrack ( hObject, animation.kTrackTypeRotation, false )", 0x10},
        {"setObjectChannelUseTrack ( hObject, 4, false )", 0x10},
        {"setObjectChannelUseTrack ( hObject, 259, false )", 0x30},
        {"setObjectChannelUseTrack ( hObject, 2, true )", 0x20},
        {"setObjectChannelUseTrackIncrementalUpdates ( hObject, 2, true )", 0x20},
        {"setObjectChannelUseTrackIncrementalUpdates ( hObject, 1, true )", 0x60},
        {"setObjectChannelUseTrackFullPlaybackLevels ( hObject, 1, true )", 0xE0},
        {"setPlaybackIgnoreJointsScaleTracks ( hObject, true )", 0xE2},
        {"enablePlayback ( hObject, true )", 0xE6},
        {"enablePlayback ( hObject, false )", 0xE2},
        {"setObjectChannelUseTrackFullPlaybackLevels ( hObject, 1, false )", 0x62},
    };
    // The flags build up from row to row. Rotation off sets 0x10, type 4 changes nothing, 259
    // wraps to 3 and sets 0x20, and rotation on clears 0x10 again. Incremental updates add 0x40
    // for type 1 but nothing for type 2; full levels add 0x80, ignoring joint scale 0x02 and
    // playback 0x04. Moving a row changes the expected values of those after it.
    for (const auto& c : cases) {
        Run(std::string("animation.") + c.call);
        EXPECT_EQ(controller->GetFlags(), c.flags) << c.call;
    }
    // Reads the state the table ends in, 0x62: scale track off (0x20), incremental updates on
    // (0x40), joint scale tracks ignored (0x02).
    EXPECT_EQ(Call("getObjectChannelUseTrack", "hObject, 3"), "false");
    EXPECT_EQ(Call("getObjectChannelUseTrackIncrementalUpdates", "hObject, 1"), "true");
    EXPECT_EQ(Call("getObjectChannelUseTrackIncrementalUpdates", "hObject, 2"), "false");
    EXPECT_EQ(Call("getObjectChannelUseTrackFullPlaybackLevels", "hObject, 1"), "false");
    EXPECT_EQ(Call("getPlaybackIgnoreJointsScaleTracks", "hObject"), "true");

    Run("animation.setObjectChannel ( hObject, 'Hips' )");
    EXPECT_STREQ(controller->GetObjectChannel().GetBuffer(), "Hips");
    // The name and its hash must change together. The first argument is the length of "Hips";
    // setting nil below clears the name and puts the hash back to 0.
    EXPECT_EQ(controller->GetObjectChannelHash(), CRC32::Compute(4, "Hips", 0));
    Run("animation.setObjectChannel ( hObject, nil )");
    EXPECT_TRUE(controller->GetObjectChannel().IsEmpty());
    EXPECT_EQ(controller->GetObjectChannelHash(), 0u);
}

TEST_F(AnimationPackage, ClipsAreFoundByTheLowByteOfTheirKey) {
    // Asked before GiveBank, this covers a controller with no bank at all, which answers like a
    // bank lacking the key.
    EXPECT_EQ(Call("getClipName", "hObject, 3"), "");
    GiveBank();
    const struct {
        const char* function;
        const char* arguments;
        const char* result;
    } cases[] = {
        {"getClipName", "hObject, 3", "Clips/Walk"},
        {"getClipName", "hObject, 259", "Clips/Walk"},
        {"getClipName", "hObject, 4", ""},
        {"getClipKeyFrameRangeMin", "hObject, 3", "5"},
        {"getClipKeyFrameRangeMax", "hObject, 3", "20"},
        {"getClipKeyFrameRangeMax", "hObject, 2", "0"},
        {"getClipChannelCount", "hObject, 3", "2"},
        {"getClipChannelName", "hObject, 3, -1", ""},
        {"getClipChannelName", "hObject, 3, 2", ""},
        {"getClipChannelHasTrack", "hObject, 3, -1, 1", "false"},
        {"getClipChannelHasTrack", "hObject, 3, 5, 1", "false"},
    };
    // 259 finds the clip because its low byte is 3. Channel indexes are not wrapped into range:
    // with two channels, -1, 2 and 5 all miss and give an empty name or false.
    for (const auto& c : cases) EXPECT_EQ(Call(c.function, c.arguments), c.result) << c.function << c.arguments;
    // Channels by index in the clip's table: each answers its own tracks, kTrackType 1 testing mask bit value 2.
    for (uint32_t i = 0; i < 2; ++i) {
        // The test does not assume which channel comes first in the clip: it reads the name at
        // each index and derives the expected tracks from it.
        const std::string index = std::to_string(i);
        const std::string name = Call("getClipChannelName", "hObject, 3, " + index);
        const bool isHips = name == "Hips";
        EXPECT_TRUE(isHips || name == "Head") << name;
        EXPECT_EQ(Call("getClipChannelHasTrack", "hObject, 3, " + index + ", 1"), isHips ? "true" : "false");
        EXPECT_EQ(Call("getClipChannelHasTrack", "hObject, 3, " + index + ", 2"), isHips ? "false" : "true");
        // 33 answers as type 1 does, as a mask bit chosen by the low five bits would: 33 - 32 = 1.
        // Type 3 is false for both channels because neither was given a scale track.
        EXPECT_EQ(Call("getClipChannelHasTrack", "hObject, 3, " + index + ", 33"), isHips ? "true" : "false");
        EXPECT_EQ(Call("getClipChannelHasTrack", "hObject, 3, " + index + ", 3"), "false");
    }
}

TEST_F(AnimationPackage, EveryFunctionGivesItsDefaultForBadArguments) {
    GiveBank();
    std::map<std::string, std::string> defaults;
    const ScriptAPIPackage& package = AIScriptAPI_Animation::GetInstance();
    // Defaults are derived from the package's own result strings, so a newly added function is
    // covered without editing a list, provided it falls back to the usual value for its result
    // type.
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const std::string name = package.GetFunctionAt(i)->name;
        const std::string results = package.GetFunctionAt(i)->results;
        // Setters give nothing; getters 0, false or "" by the type letter of their result, the scale 1.
        std::string value = results.empty() ? "" : results[0] == 'b' ? "false" : results[0] == 's' ? "" : "0";
        // The one exception to the rule by type letter: its result is a number, which would
        // otherwise be expected as 0.
        if (name == "getSkeletonScale") value = "1";
        defaults[name] = value;
    }
    // The bad targets differ in kind: nil, an object handle's place taken by hUser, an object
    // without a controller, a number, and a string that merely spells the name of a valid global.
    ScriptCaseTable::DriveEveryFunction(Lua(), package, "hObject", {"nil", "hUser", "hPlain", "0", "'hObject'"},
                                        defaults);
}

}  // namespace

}  // namespace AnimationPackageTestFile
