// The animation controller: its bank, the settings of its blend layers, copies, resource searches and its
// section of the object record.
#include "EngineCore/HighLevel/Animation/AnimController.h"

#include <cmath>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController_Sampling.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps what a controller plays and how: the bank it retains, the object channel's name and hash,
// the throttle settings and eight blend layers. The layer setters only write into the layer array;
// the frame step reads it later, so most take effect at the next update. Ranges are copied from a
// clip when the bank or clip is set, and the root translation helpers look the object channel up
// again at each call. Save and Load share one field order, with version tests in Load for older
// records, and neither touches the layers' own settings beyond what setting a bank does.
constexpr float kLeastFadeTime = 0.000001f;
// Flags the object channel's track settings use; records before version 51 stored none of them.
constexpr uint32_t kObjectChannelFlags = 0xF8;

}  // namespace

// The evaluation clock starts high so that a first throttled update is due under ordinary
// intervals. With both thresholds at 0, a projected size of 0 already counts as near, so the near
// interval of 0 applies and the pose is evaluated at each update until SetEvaluationIntervals says
// otherwise.
AnimController::AnimController()
    : m_owner(nullptr),
      m_bank(nullptr),
      m_flags(kAnimControllerPlaybackEnabled),
      m_state(0),
      m_objectChannelHash(0),
      m_timeSinceEvaluation(9999.0f),
      m_nearInterval(0.0f),
      m_farInterval(0.1f),
      m_nearThreshold(0.0f),
      m_farThreshold(0.0f) {
    // Layer 0 is heard from the start; the other layers keep level 0 and stay out of the pose
    // until SetPlaybackLevel raises them.
    m_layers[0].level = 1.0f;
    m_layers[0].targetLevel = 1.0f;
}

AnimController::~AnimController() { SetAnimBank(nullptr); }

// --- Bank and settings ---

void AnimController::SetAnimBank(AnimBank* bank) {
    // Setting the held bank again must stop here: going on would release it before the AddRef,
    // perhaps its last reference, and would rewind layer 0.
    if (bank == m_bank) return;
    if (m_bank != nullptr) m_bank->Release();
    m_bank = bank;
    if (bank == nullptr) return;
    bank->AddRef();
    const AnimClip* first = bank->GetFirstClip();
    // A bank with no clips is still retained; layer 0 then keeps its former range and cursor.
    if (first == nullptr) return;
    BlendLayer& layer = m_layers[0];
    layer.keyFrameBegin = first->GetFirstKeyFrame();
    layer.keyFrameEnd = first->GetLastKeyFrame();
    layer.cursor = static_cast<float>(layer.keyFrameBegin);
}

void AnimController::SetObjectChannel(const String& name) {
    m_objectChannel = name;
    m_objectChannelHash = name.IsEmpty() ? 0 : AnimClip::GetChannelKey(name);
}

// --- Layers ---

void AnimController::ChangeClip(uint8_t index, uint32_t clipIndex) {
    // Asking for the index already set does not restart the clip; SetPlaybackCursor rewinds it.
    if (index >= kLayerCount || m_layers[index].clipIndex == clipIndex) return;
    BlendLayer& layer = m_layers[index];
    layer.clipIndex = clipIndex;
    // A layer that ran out in a once mode would otherwise stay stopped with its new clip, and a
    // mirrored loop could start out backwards.
    layer.flags = static_cast<uint8_t>((layer.flags & ~kBlendLayerStopped) | kBlendLayerMirrorForward);
    // The index is already stored, so one the bank does not know still changes the layer, but
    // range and cursor stay as they were.
    const AnimClip* clip = m_bank != nullptr ? m_bank->FindClip(clipIndex) : nullptr;
    if (clip != nullptr) {
        layer.keyFrameBegin = clip->GetFirstKeyFrame();
        layer.keyFrameEnd = clip->GetLastKeyFrame();
        layer.cursor = static_cast<float>(layer.keyFrameBegin);
        if (m_flags & kAnimControllerIncrementalTranslation) {
            // The sample reads the layer's clip index and cursor, so both must be set before this
            // call. The carry left by the former clip's loop is dropped with it.
            SampleRootTranslation(index);
            layer.rootTranslationCarry = Vector3(0.0f, 0.0f, 0.0f);
        }
    }
    m_state |= kStatePoseDirty;
}

void AnimController::SetPlaybackSpeed(uint8_t layer, float speed) {
    if (layer < kLayerCount) m_layers[layer].speed = speed;
}

// A fade starts from the present level, so it can be redirected midway: at 0.4, a new target of 0
// over 0.2 seconds gives a rate of -2 per second, which AdvanceLayer applies until the target is
// reached.
void AnimController::SetPlaybackLevel(uint8_t index, float level, float fadeTime) {
    if (index >= kLayerCount) return;
    BlendLayer& layer = m_layers[index];
    // A level that is not a number stands for 0.
    const float target = level >= 1.0f ? 1.0f : (level > 0.0f ? level : 0.0f);
    if (fadeTime < kLeastFadeTime) {
        layer.level = target;
        layer.targetLevel = target;
        layer.levelRate = 0.0f;
        return;
    }
    layer.targetLevel = target;
    layer.levelRate = (target - layer.level) * (1.0f / fadeTime);
}

void AnimController::SetPlaybackKeyFrameBegin(uint8_t index, uint32_t keyFrame) {
    if (index >= kLayerCount) return;
    BlendLayer& layer = m_layers[index];
    layer.keyFrameBegin = keyFrame;
    // Pulls the cursor up into the range: with the cursor at 5, a begin of 10 moves it to 10, a
    // begin of 3 leaves it. Begin is not compared with end here, and the loop modes count on begin
    // lying below end.
    layer.cursor = std::fmax(layer.cursor, static_cast<float>(keyFrame));
}

void AnimController::SetPlaybackKeyFrameEnd(uint8_t index, uint32_t keyFrame) {
    if (index >= kLayerCount) return;
    BlendLayer& layer = m_layers[index];
    layer.keyFrameEnd = keyFrame;
    layer.cursor = std::fmin(layer.cursor, static_cast<float>(keyFrame));
}

void AnimController::SetPlaybackMode(uint8_t index, uint32_t mode) {
    if (index >= kLayerCount) return;
    // Lets a finished layer take part again, but the cursor is not rewound. A mode outside the
    // enumeration is stored as given, and AdvanceLayer then holds the cursor still.
    m_layers[index].flags = static_cast<uint8_t>(m_layers[index].flags & ~kBlendLayerStopped);
    m_layers[index].playbackMode = mode;
}

void AnimController::SetPlaybackBlendMode(uint8_t layer, uint32_t mode) {
    if (layer < kLayerCount) m_layers[layer].blendMode = mode;
}

void AnimController::SetPlaybackCursor(uint8_t index, float cursor) {
    if (index >= kLayerCount) return;
    BlendLayer& layer = m_layers[index];
    layer.flags = static_cast<uint8_t>(layer.flags & ~kBlendLayerStopped);
    // The cursor is taken as given, with no clamp to the key-frame range.
    layer.cursor = cursor;
    // Moves the last root translation along with the cursor, so that it is no sample from before
    // the jump. Unlike ChangeClip, this leaves the carry alone.
    if ((m_flags & kAnimControllerIncrementalTranslation) && m_objectChannelHash != 0) SampleRootTranslation(index);
}

void AnimController::SetPlaybackIgnoreNotAnimatedChannels(uint8_t index, bool ignore) {
    if (index >= kLayerCount) return;
    uint8_t& flags = m_layers[index].flags;
    flags = static_cast<uint8_t>(ignore ? flags | kBlendLayerIgnoreNotAnimatedChannels
                                        : flags & ~kBlendLayerIgnoreNotAnimatedChannels);
}

void AnimController::SetPlaybackIgnoreIfCursorOutOfRange(uint8_t index, bool ignore) {
    if (index >= kLayerCount) return;
    uint8_t& flags = m_layers[index].flags;
    flags = static_cast<uint8_t>(ignore ? flags | kBlendLayerIgnoreIfCursorOutOfRange
                                        : flags & ~kBlendLayerIgnoreIfCursorOutOfRange);
}

void AnimController::SetSkeletonScale(uint8_t layer, float scale) {
    if (layer < kLayerCount) m_layers[layer].skeletonScale = scale;
}

// Does not test the index, so callers must pass one below kLayerCount. The curve belongs to the
// clip's track; use it at once and do not keep the pointer across a reload or channel edit.
const AnimCurve* AnimController::FindRootTranslationCurve(uint8_t index) const {
    if (m_objectChannelHash == 0 || m_bank == nullptr) return nullptr;
    const AnimClip* clip = m_bank->FindClip(m_layers[index].clipIndex);
    const AnimChannel* channel = clip != nullptr ? clip->FindChannel(m_objectChannelHash) : nullptr;
    if (channel == nullptr || !(channel->GetTrackMask() & (1u << kAnimTrackTranslation))) return nullptr;
    const AnimTrack* track = channel->GetTranslationTrack();
    return track != nullptr ? &track->GetCurve() : nullptr;
}

void AnimController::SampleRootTranslation(uint8_t index) {
    if (index >= kLayerCount) return;
    const AnimCurve* curve = FindRootTranslationCurve(index);
    BlendLayer& layer = m_layers[index];
    if (curve != nullptr) AnimControllerSampling::Read(*curve, layer.cursor, layer.lastRootTranslation);
}

void AnimController::ClearRootTranslationCarry(uint8_t layer) {
    if (layer < kLayerCount) m_layers[layer].rootTranslationCarry = Vector3(0.0f, 0.0f, 0.0f);
}

// For example, with x at 2 for the first cursor and 7 for the second, the difference is 5: a carry
// of 1 becomes 6 when adding and 5 when storing.
void AnimController::AddRootTranslationBetween(uint8_t index, float from, float to, bool add) {
    if (index >= kLayerCount) return;
    const AnimCurve* curve = FindRootTranslationCurve(index);
    if (curve == nullptr) return;
    Vector3 start(0.0f, 0.0f, 0.0f);
    Vector3 end(0.0f, 0.0f, 0.0f);
    AnimControllerSampling::Read(*curve, from, start);
    AnimControllerSampling::Read(*curve, to, end);
    const Vector3 difference(end.x - start.x, end.y - start.y, end.z - start.z);
    Vector3& carry = m_layers[index].rootTranslationCarry;
    carry = add ? Vector3(carry.x + difference.x, carry.y + difference.y, carry.z + difference.z) : difference;
}

// --- Resources, copies and the record ---

bool AnimController::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified) const {
    if (m_bank == nullptr) return false;
    bool added = false;
    if ((kind == kResourceTypeAnimBank || kind == kResourceTypeAll) && (!onlyModified || m_bank->IsModified())) {
        added = list.AddUnique(ResourceRef(kResourceTypeAnimBank, m_bank->GetName()));
    }
    // The call stands before the test of added on purpose: the other way round, a bank just
    // appended would short-circuit it and its clips would not be collected.
    return m_bank->CollectDependencies(kind, list, onlyModified, false) || added;
}

// Goes through SetAnimBank so that this controller takes its own reference; that also sets layer
// 0's range when the bank differs. Name and hash are copied as a pair and must stay matched.
bool AnimController::CopyFrom(const AnimController* other) {
    if (other == nullptr) return false;
    SetAnimBank(other->m_bank);
    m_objectChannelHash = other->m_objectChannelHash;
    m_objectChannel = other->m_objectChannel;
    m_flags = other->m_flags;
    m_nearInterval = other->m_nearInterval;
    m_farInterval = other->m_farInterval;
    m_nearThreshold = other->m_nearThreshold;
    m_farThreshold = other->m_farThreshold;
    return true;
}

// The order of the writes is the record's format, and Load reads it back in the same order. The
// channel's hash is not written, since Load computes it again from the name.
bool AnimController::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteString(m_bank != nullptr ? m_bank->GetName() : String());
    file.WriteString(m_objectChannel);
    file.WriteUInt32(m_flags);
    file.WriteFloat(m_nearInterval).WriteFloat(m_farInterval);
    file.WriteFloat(m_nearThreshold).WriteFloat(m_farThreshold);
    file.EndWriteSection();
    return true;
}

bool AnimController::Load(File& file, uint8_t version) {
    SetAnimBank(nullptr);
    if (!file.BeginReadSection()) return false;
    // Both string reads are bounded by this end, so a damaged length is held to the section.
    const uint32_t sectionEnd = file.GetPosition() + file.GetCurrentSectionSize();
    String bankName;
    file.ReadStringWithin(bankName, sectionEnd);
    ResourceFactory* factory = GetResourceFactory();
    if (!bankName.IsEmpty() && !file.HasReadFailed() && factory != nullptr) {
        String path = Kernel::GetInstance()->GetCurrentLoadFolder();
        path += bankName;
        // The factory refuses a name that would leave the data root, with its own log line.
        Resource* bank = factory->GetResource(kResourceTypeAnimBank, path);
        if (bank != nullptr) {
            SetAnimBank(static_cast<AnimBank*>(bank));
            // SetAnimBank has taken its own reference by now, so the one from the factory is given
            // back. Releasing first could destroy the bank before it is retained.
            bank->Release();
        }
    }
    // Fields a record is too old to hold are not read, and the controller keeps the values it had.
    if (version >= 30) {
        String channel;
        file.ReadStringWithin(channel, sectionEnd);
        SetObjectChannel(channel);
    }
    if (version >= 37) {
        file.ReadUInt32(m_flags);
        file.ReadFloat(m_nearInterval).ReadFloat(m_farInterval);
        file.ReadFloat(m_nearThreshold).ReadFloat(m_farThreshold);
    }
    // Older records get the flags they could not state: stored flags of 0 become 0x06 in version
    // 38 and 0x04 in version 45, while from version 49 on the playback bit is taken as stored.
    if (version < 41) {
        m_flags |= kAnimControllerIgnoreJointsScaleTracks | kAnimControllerPlaybackEnabled;
    } else if (version <= 48) {
        m_flags |= kAnimControllerPlaybackEnabled;
    }
    // Clears bits 3 to 7, so a stored 0xFC in version 50 ends as 0x04.
    if (version <= 50) m_flags &= ~kObjectChannelFlags;
    file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
