// The animation controller of an object: one anim bank and eight blend layers, each playing one clip of the
// bank (by clip index) over a key-frame range with its own mode, speed, level and blend mode; its settings and
// its section of the object record.
//
// Each frame Update decides, from the owner's size on the screen, whether the pose is due; when it is, the
// layers are evaluated into the owner's own transform (the object channel) and into the joints of its skinned
// mesh (AnimController_Pose.cpp); then every layer's level and cursor move on by the elapsed time
// (AnimController_Playback.cpp). Reset answers true.
// Memory contract: the owning object makes it under kMemoryTagAnimations and destroys it; the controller holds
// one reference to its bank and owns its object-channel name. An update allocates nothing: the blend lists live
// on the stack, one entry per layer. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class AnimBank;
class AnimClip;
class AnimCurve;
class File;
class Object;
class ResourceRefArray;

enum AnimControllerFlag : uint32_t {
    kAnimControllerAlwaysUpdateSkeleton          = 0x01,
    kAnimControllerIgnoreJointsScaleTracks       = 0x02,
    kAnimControllerPlaybackEnabled               = 0x04,
    kAnimControllerObjectChannelSkipTranslation  = 0x08,
    kAnimControllerObjectChannelSkipRotation     = 0x10,
    kAnimControllerObjectChannelSkipScale        = 0x20,
    kAnimControllerIncrementalTranslation        = 0x40,
    kAnimControllerFullLevelTranslation          = 0x80,
};

class AnimController {
public:
    static constexpr uint32_t kLayerCount = 8;
    // Bit of the state word: the next update evaluates the pose whatever its throttle says.
    static constexpr uint32_t kStatePoseDirty = 0x01;

    enum BlendLayerFlag : uint8_t {
        kBlendLayerMirrorForward             = 0x01,
        kBlendLayerStopped                   = 0x02,
        kBlendLayerIgnoreNotAnimatedChannels = 0x04,
        kBlendLayerIgnoreIfCursorOutOfRange  = 0x08,
    };
    enum PlaybackMode : uint32_t {
        kPlaybackModeOnce = 0,
        kPlaybackModeOnceReversed = 1,
        kPlaybackModeLoop = 2,
        kPlaybackModeLoopReversed = 3,
        kPlaybackModeLoopMirrored = 4,
    };
    enum PlaybackBlendMode : uint32_t {
        kPlaybackBlendModeDefault = 0,
        kPlaybackBlendModeAdditive = 1,
    };

    struct BlendLayer {
        uint8_t flags = kBlendLayerMirrorForward | kBlendLayerIgnoreNotAnimatedChannels |
                        kBlendLayerIgnoreIfCursorOutOfRange;
        uint32_t playbackMode = kPlaybackModeLoop;
        uint32_t blendMode = kPlaybackBlendModeDefault;
        uint32_t clipIndex = 0;
        float cursor = 1.0f;
        float speed = 60.0f;
        float level = 0.0f;
        float targetLevel = 0.0f;
        float levelRate = 0.0f;
        uint32_t keyFrameBegin = 0;
        uint32_t keyFrameEnd = 1;
        float skeletonScale = 1.0f;
        Vector3 lastRootTranslation = Vector3(0.0f, 0.0f, 0.0f);
        Vector3 rootTranslationCarry = Vector3(0.0f, 0.0f, 0.0f);
    };

    AnimController();
    ~AnimController();
    AnimController(const AnimController&) = delete;
    AnimController& operator=(const AnimController&) = delete;

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    // --- Playback (AnimController_Playback.cpp) ---
    // The frame's step, seen from the camera object (may be null): evaluates the pose when forced, when a clip
    // changed, or when the throttle finds it due, then advances every layer by the frame time times the scene's
    // animations frame time factor. Nothing happens with playback disabled, without a bank or without an owner;
    // a step that is not a finite number moves nothing. Always true.
    bool Update(float frameTime, Object* camera, bool force);
    // Moves the eight layers' levels and cursors by dt (no factor and no test of the playback switch).
    void AdvanceLayers(float dt);
    bool Reset() { return true; }

    // --- Pose evaluation (AnimController_Pose.cpp) ---
    // Blends the object channel of the taking-part layers into the owner's translation, rotation and scale;
    // false, nothing changed, when no layer's clip has that channel with a track.
    bool ApplyObjectChannel(float step);
    // Blends the layers into the joints of the owner's skinned mesh and evaluates its skinning; false when no
    // joint was written (no skinned mesh, or one not drawn for more than a second unless forced).
    bool ApplySkeleton(float step, bool forced);
    float GetTimeSinceEvaluation() const { return m_timeSinceEvaluation; }

    // --- Bank and settings ---
    AnimBank* GetAnimBank() const { return m_bank; }
    // Retains the bank (may be null) and releases the former one; the bank's first clip gives layer 0 its
    // key-frame range and cursor.
    void SetAnimBank(AnimBank* bank);
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetState() const { return m_state; }
    const String& GetObjectChannel() const { return m_objectChannel; }
    uint32_t GetObjectChannelHash() const { return m_objectChannelHash; }
    // The channel animating the owner itself (its hash is the CRC-32 of the name, 0 for none).
    void SetObjectChannel(const String& name);
    float GetNearInterval() const { return m_nearInterval; }
    float GetFarInterval() const { return m_farInterval; }
    float GetNearThreshold() const { return m_nearThreshold; }
    float GetFarThreshold() const { return m_farThreshold; }
    // The evaluation intervals (seconds) for owners large and small on the screen, and the projected sizes at
    // which each applies.
    void SetEvaluationIntervals(float nearInterval, float farInterval, float nearThreshold, float farThreshold) {
        m_nearInterval = nearInterval;
        m_farInterval = farInterval;
        m_nearThreshold = nearThreshold;
        m_farThreshold = farThreshold;
    }

    // --- Layers (an index above 7 changes nothing) ---
    // Null for an index above 7.
    const BlendLayer* GetLayer(uint8_t layer) const { return layer < kLayerCount ? &m_layers[layer] : nullptr; }
    // Plays the bank's clip of that index from its key range; the current index changes nothing.
    void ChangeClip(uint8_t layer, uint32_t clipIndex);
    void SetPlaybackSpeed(uint8_t layer, float speed);
    // Clamped to [0, 1]; a fade time of 0.000001 or more fades towards it at a rate instead.
    void SetPlaybackLevel(uint8_t layer, float level, float fadeTime);
    void SetPlaybackKeyFrameBegin(uint8_t layer, uint32_t keyFrame);
    void SetPlaybackKeyFrameEnd(uint8_t layer, uint32_t keyFrame);
    void SetPlaybackMode(uint8_t layer, uint32_t mode);
    void SetPlaybackBlendMode(uint8_t layer, uint32_t mode);
    void SetPlaybackCursor(uint8_t layer, float cursor);
    void SetPlaybackIgnoreNotAnimatedChannels(uint8_t layer, bool ignore);
    void SetPlaybackIgnoreIfCursorOutOfRange(uint8_t layer, bool ignore);
    void SetSkeletonScale(uint8_t layer, float scale);
    // The object channel's translation at the layer's cursor into its last root translation.
    void SampleRootTranslation(uint8_t layer);
    void ClearRootTranslationCarry(uint8_t layer);
    // Adds (or stores) the object channel's translation from one cursor to another in the layer's carry.
    void AddRootTranslationBetween(uint8_t layer, float from, float to, bool add);

    // --- Resources, copies and the record ---
    // Appends the bank (kind 10 or all) and its clips (kind 9 or all); true when something was appended.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified) const;
    // Takes the other's bank and settings (not its layers); false for a null controller.
    bool CopyFrom(const AnimController* other);
    // The object-record section: bank name, object channel, flags and the four evaluation distances.
    bool Save(File& file) const;
    // Reads the section of an object record of that version; the bank name goes through the resource factory.
    // False, with the bank released, when the section cannot be begun.
    bool Load(File& file, uint8_t version);

private:
    // The object channel's translation track in the layer's clip, or null.
    const AnimCurve* FindRootTranslationCurve(uint8_t layer) const;
    // Whether the throttle lets this update evaluate (AnimController_Playback.cpp).
    bool IsEvaluationDue(float step, Object* camera);
    // One layer's level fade and cursor movement.
    void AdvanceLayer(BlendLayer& layer, float step);
    // After a loop's wrap with incremental translation: the object channel's displacement from the old cursor
    // to the end left by, plus from the end entered by to the new cursor, becomes the layer's carry.
    void CarryRootTranslation(uint8_t layer, float old, float leftAt, float enteredAt);
    // The clip a layer plays when it takes part in an evaluation (not stopped, level at least 0.000001, a
    // clip with channels), else null (AnimController_Pose.cpp).
    const AnimClip* GetTakingPartClip(const BlendLayer& layer) const;

    Object* m_owner;
    AnimBank* m_bank;
    uint32_t m_flags;
    uint32_t m_state;
    BlendLayer m_layers[kLayerCount];
    uint32_t m_objectChannelHash;
    String m_objectChannel;
    float m_timeSinceEvaluation;
    float m_nearInterval;
    float m_farInterval;
    float m_nearThreshold;
    float m_farThreshold;
};

}  // namespace EngineCore
}  // namespace Nalvora
