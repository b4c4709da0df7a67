// The controller's pose evaluation: the taking-part layers sampled and blended into the owner's own transform
// (the object channel) and into the joints of its skinned mesh. The blend lists live on the stack, one entry
// per layer at most: an evaluation allocates nothing.
#include <cmath>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimController_Sampling.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Turns the cursors and levels of the controller's layers into a pose, in two passes that do not
// depend on each other. Both let GetTakingPartClip pick the layers, read tracks through ReadTrack
// at the layer's cursor, gather the values in blend lists and reduce each list to one value.
// ApplyObjectChannel writes the owner's transform and, for incremental translation, also updates
// the root translation state of the layers, so a second run at the same cursors adds no movement.
// ApplySkeleton only reads the layers: it writes local joint values first and the joint matrices
// once at the end.
constexpr float kLeastLevel = 0.000001f;
// A layer that moves more than this many key frames in a frame (of at least 1/60 s) reads the baked tracks.
constexpr float kFastDistance = 0.99f;
// Steps shorter than this count as this long, so below it speed alone decides: a layer is fast
// above about 59.4 key frames a second (0.99 / 0.016666668). At a step of 0.05 s, 20 a second are
// enough, as 0.05 * 20 = 1.0.
constexpr float kLeastFrame = 0.016666668f;
// Seconds a skinned mesh may go undrawn and still be posed.
constexpr float kUnseenPoseAge = 1.0f;

// Weighted values, one per layer at most.
template <typename T>
struct BlendList {
    float weights[AnimController::kLayerCount];
    T values[AnimController::kLayerCount];
    uint32_t count = 0;

    // A caller adds at most once per layer to a list, which keeps count within the arrays.
    void Add(float weight, const T& value) {
        weights[count] = weight;
        values[count] = value;
        ++count;
    }
    // Positive for any list with entries, since GetTakingPartClip lets no level below kLeastLevel
    // through; the blends divide by it.
    float GetTotalWeight() const {
        float total = 0.0f;
        for (uint32_t i = 0; i < count; ++i) total += weights[i];
        return total;
    }
};

// The weighted average; a single entry is its value whatever its weight.
Vector3 Blend(const BlendList<Vector3>& list) {
    // One layer at level 0.3 gives its full value, not 30% of it: levels matter only against each
    // other. Weights 0.5 and 1.5 on x = 2 and x = 6 give 0.25 * 2 + 0.75 * 6 = 5.
    if (list.count == 1) return list.values[0];
    const float total = list.GetTotalWeight();
    Vector3 result(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < list.count; ++i) result += list.values[i] * (list.weights[i] / total);
    return result;
}

// A running slerp from the first entry towards each next one by its share of the total weight, along the
// shorter arc; not renormalised.
Quaternion Blend(const BlendList<Quaternion>& list) {
    // Entry 0 is read before the count is looked at, so callers pass only lists with at least one
    // entry.
    Quaternion result = list.values[0];
    if (list.count == 1) return result;
    const float total = list.GetTotalWeight();
    for (uint32_t i = 1; i < list.count; ++i) {
        // The share is of the whole list, not of the entries blended so far. Three equal weights
        // give t = 1/3 twice, which mixes nearly equal rotations as 4/9, 2/9 and 3/9, so the order
        // of the layers matters from three entries on.
        const float t = list.weights[i] / total;
        Quaternion q = list.values[i];
        float d = result.x * q.x + result.y * q.y + result.z * q.z + result.w * q.w;
        // q and -q are the same rotation; flipping the sign picks the nearer one and keeps theta
        // at or below a quarter turn.
        if (d < 0.0f) {
            q = Quaternion(-q.x, -q.y, -q.z, -q.w);
            d = -d;
        }
        float a = 1.0f - t;
        float b = t;
        // Near d = 1 the sine goes to zero and the division would blow up, so the linear weights
        // stay. A d rounded to slightly above 1 also ends here and never reaches acos.
        if (1.0f - d > 0.000001f) {
            const float theta = std::acos(d);
            const float inverseSine = 1.0f / std::sin(theta);
            a = std::sin((1.0f - t) * theta) * inverseSine;
            b = std::sin(t * theta) * inverseSine;
        }
        result = Quaternion(result.x * a + q.x * b, result.y * a + q.y * b, result.z * a + q.z * b,
                            result.w * a + q.w * b);
    }
    return result;
}

// The levels play no part here: each value counts in full.
Vector3 Sum(const BlendList<Vector3>& list) {
    Vector3 result(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < list.count; ++i) result += list.values[i];
    return result;
}

// Not divided by the total, so each level is an absolute amount: levels 0.5 and 0.5 on x = 2 and x
// = 4 give 3, and one of them alone gives its half. An empty list gives zero.
Vector3 WeightedSum(const BlendList<Vector3>& list) {
    Vector3 result(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < list.count; ++i) result += list.values[i] * list.weights[i];
    return result;
}

// The track of the kind a layer reads: the baked one for a fast layer when the channel has it, else the
// ordinary one, else none.
const AnimTrack* ChooseTrack(const AnimChannel& channel, uint32_t kind, bool fast) {
    const uint16_t bit = static_cast<uint16_t>(1u << kind);
    // A fast layer whose channel lacks the baked track of this kind falls through to the ordinary
    // one, so the choice is made per kind, not per channel.
    if (fast && (channel.GetBakedTrackMask() & bit)) {
        return kind == kAnimTrackTranslation ? channel.GetBakedTranslationTrack()
               : kind == kAnimTrackRotation  ? channel.GetBakedRotationTrack()
                                             : channel.GetBakedScaleTrack();
    }
    if (!(channel.GetTrackMask() & bit)) return nullptr;
    return kind == kAnimTrackTranslation ? channel.GetTranslationTrack()
           : kind == kAnimTrackRotation  ? channel.GetRotationTrack()
                                         : channel.GetScaleTrack();
}

// On false, out keeps what the caller put there; ApplySkeleton relies on this to fall back to the
// bind pose.
template <typename T>
bool ReadTrack(const AnimChannel& channel, uint32_t kind, bool fast, float cursor, T& out) {
    const AnimTrack* track = ChooseTrack(channel, kind, fast);
    return track != nullptr && AnimControllerSampling::Read(track->GetCurve(), cursor, out);
}

}  // namespace

const AnimClip* AnimController::GetTakingPartClip(const BlendLayer& layer) const {
    // The level test is negated so that a NaN level also leaves the layer out.
    if (m_bank == nullptr || (layer.flags & kBlendLayerStopped) || !(layer.level >= kLeastLevel)) return nullptr;
    const AnimClip* clip = m_bank->FindClip(layer.clipIndex);
    return clip != nullptr && clip->GetChannelCount() != 0 ? clip : nullptr;
}

// True means that a taking-part layer has the object channel with tracks in it. It is returned
// even when the skip flags kept everything from being written.
bool AnimController::ApplyObjectChannel(float step) {
    if (m_objectChannel.IsEmpty() || m_owner == nullptr) return false;
    const bool incremental = (m_flags & kAnimControllerIncrementalTranslation) != 0;
    BlendList<Vector3> translations;
    BlendList<Quaternion> rotations;
    BlendList<Vector3> scales;
    bool found = false;
    const float frame = step > kLeastFrame ? step : kLeastFrame;
    for (BlendLayer& layer : m_layers) {
        const AnimClip* clip = GetTakingPartClip(layer);
        const AnimChannel* channel = clip != nullptr ? clip->FindChannel(m_objectChannelHash) : nullptr;
        if (channel == nullptr || channel->GetTracks().GetCount() == 0) continue;
        found = true;
        const bool fast = frame * layer.speed > kFastDistance;
        Vector3 translation;
        // The skip flag is tested before the read, so a skipped translation also leaves the
        // layer's lastRootTranslation and carry as they were.
        if (!(m_flags & kAnimControllerObjectChannelSkipTranslation) &&
            ReadTrack(*channel, kAnimTrackTranslation, fast, layer.cursor, translation)) {
            if (incremental) {
                // The movement since the last evaluation, plus a carry that is used once and then
                // cleared. A last x of 9, a new x of 1 and a carry of 10 give a step of 2. The
                // difference must be taken before the next line overwrites the last value.
                translations.Add(layer.level, translation - layer.lastRootTranslation + layer.rootTranslationCarry);
                layer.lastRootTranslation = translation;
                layer.rootTranslationCarry = Vector3(0.0f, 0.0f, 0.0f);
            } else {
                translations.Add(layer.level, translation);
            }
        }
        Quaternion rotation;
        if (!(m_flags & kAnimControllerObjectChannelSkipRotation) &&
            ReadTrack(*channel, kAnimTrackRotation, fast, layer.cursor, rotation)) {
            rotations.Add(layer.level, rotation);
        }
        Vector3 scale;
        if (!(m_flags & kAnimControllerObjectChannelSkipScale) &&
            ReadTrack(*channel, kAnimTrackScale, fast, layer.cursor, scale)) {
            scales.Add(layer.level, scale);
        }
    }
    if (!found) return false;

    Transform& transform = m_owner->GetTransform();
    if (translations.count != 0) {
        // Steps of 4 and 6 at equal levels give 10 when summed and 5 when blended.
        const bool summed = (m_flags & kAnimControllerFullLevelTranslation) && translations.count > 1;
        const Vector3 result = summed ? Sum(translations) : Blend(translations);
        if (incremental) {
            // Along the owner's own axes, as its transform turns its local frame into its parent's.
            const Quaternion& r = transform.rotation;
            // Negating w gives the conjugate up to sign, hence the inverse rotation for a unit
            // quaternion. r refers to the live transform, so this must run before SetRotation
            // below: the step is turned by the rotation the owner had before this evaluation.
            transform.Translate(Quaternion(r.x, r.y, r.z, -r.w).RotateVector(result), kParentSpace);
        } else {
            transform.SetTranslation(result, kParentSpace);
        }
    }
    if (rotations.count != 0) transform.SetRotation(Blend(rotations), kParentSpace);
    if (scales.count != 0) {
        // The scale is assigned to the field directly, so its flag and the invalidation have to
        // follow by hand.
        transform.scale = Blend(scales);
        transform.flags |= kTransformFlagScale;
        transform.Invalidate();
    }
    return true;
}

// True only when at least one joint was written. A false result may still have set the control
// mode and updated the matrices.
bool AnimController::ApplySkeleton(float step, bool forced) {
    if (m_owner == nullptr || !m_owner->HasType(kTypeShape)) return false;
    const ObjectShapeAttributes* shape = m_owner->GetShapeAttributes();
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    if (instance == nullptr) return false;
    // A forced call or the always-update flag poses the mesh however long it has gone undrawn.
    if (!forced && !(m_flags & kAnimControllerAlwaysUpdateSkeleton) && instance->GetAge() > kUnseenPoseAge) {
        return false;
    }
    GFXSkinningData* skinning = instance->GetSkinningData();
    if (instance->GetMesh() == nullptr || !instance->IsSkinned() || skinning == nullptr ||
        skinning->GetSkeleton() == nullptr) {
        return false;
    }
    skinning->SetControlMode(GFXSkinningData::kControlWrite);

    // Both the skeleton's joints and a clip's channels ascend by key: each layer walks its clip's channels along
    // with the joints instead of searching them.
    struct TakingPart {
        // Points into m_layers, as channels points into the clip: entries are good for this call
        // only.
        const BlendLayer* layer;
        const AnimClip::ChannelTable* channels;
        // Place in the channel table; it only moves forward while the joints are walked.
        uint32_t next;
        bool fast;
    };
    TakingPart layers[kLayerCount];
    uint32_t layerCount = 0;
    const float frame = step > kLeastFrame ? step : kLeastFrame;
    for (const BlendLayer& layer : m_layers) {
        if (const AnimClip* clip = GetTakingPartClip(layer)) {
            layers[layerCount++] = {&layer, &clip->GetChannels(), 0, frame * layer.speed > kFastDistance};
        }
    }
    const GFXSkeleton& skeleton = *skinning->GetSkeleton();
    const uint32_t skeletonJoints = skeleton.GetJointCount();
    // The two counts may differ; the smaller one keeps j valid in both the skeleton and the
    // skinning data.
    const uint32_t jointCount = skinning->GetJointCount() < skeletonJoints ? skinning->GetJointCount() : skeletonJoints;
    if (jointCount == 0) {
        skinning->UpdateJointMatrices();
        return false;
    }

    const bool withScale = !(m_flags & kAnimControllerIgnoreJointsScaleTracks);
    bool written = false;
    for (uint32_t j = 0; j < jointCount; ++j) {
        const uint32_t key = skeleton.GetJointKey(j);
        const GFXSkeleton::Joint& bind = skeleton.GetJoint(j);
        BlendList<Vector3> translations, addedTranslations, scales, addedScales;
        BlendList<Quaternion> rotations;
        bool given = false;
        for (uint32_t l = 0; l < layerCount; ++l) {
            TakingPart& part = layers[l];
            const BlendLayer& layer = *part.layer;
            const uint32_t channelCount = part.channels->GetCount();
            while (part.next < channelCount && part.channels->GetKeyAt(part.next) < key) ++part.next;
            // With channel keys 3, 5, 12 and joint keys 5, 9, 12, joint 5 skips 3 and matches,
            // joint 9 stops at 12 without a match, and 12 is still there for the last joint.
            const AnimChannel* channel = part.next < channelCount && part.channels->GetKeyAt(part.next) == key
                                             ? part.channels->GetValueAt(part.next)
                                             : nullptr;
            // Starts from the bind pose, so a kind of track the channel lacks leaves the joint's
            // bind value in the blend.
            Vector3 t = bind.bindTranslation;
            Quaternion r = bind.bindRotation;
            Vector3 s = bind.bindScale;
            if (channel == nullptr) {
                // Without this flag, a layer that does not animate the joint still pulls it
                // towards the bind pose: at equal levels, a bind x of 2 and another layer's x of 4
                // give 3. With it, the result is 4.
                if (layer.flags & kBlendLayerIgnoreNotAnimatedChannels) continue;
            } else {
                // Only a translation read from a track is scaled; the bind translation is used as
                // it is.
                if (ReadTrack(*channel, kAnimTrackTranslation, part.fast, layer.cursor, t) &&
                    layer.skeletonScale != 1.0f) {
                    t = t * layer.skeletonScale;
                }
                ReadTrack(*channel, kAnimTrackRotation, part.fast, layer.cursor, r);
                if (withScale) ReadTrack(*channel, kAnimTrackScale, part.fast, layer.cursor, s);
            }
            given = true;
            if (layer.blendMode == kPlaybackBlendModeAdditive) {
                // Additive layers give offsets from the bind pose, outside the weighted average: a
                // bind x of 2, a read x of 5 and level 0.5 add 1.5 whatever the other levels are.
                addedTranslations.Add(layer.level, t - bind.bindTranslation);
                if (withScale) addedScales.Add(layer.level, s - bind.bindScale);
            } else {
                translations.Add(layer.level, t);
                rotations.Add(layer.level, r);
                if (withScale) scales.Add(layer.level, s);
            }
        }
        // A joint no layer spoke for keeps its present local values; it is not reset to the bind
        // pose.
        if (!given) continue;
        const uint8_t index = static_cast<uint8_t>(j);
        const Vector3 translation = translations.count != 0 ? Blend(translations) : bind.bindTranslation;
        // When scale tracks are ignored both scale lists are empty, so the joint gets its bind
        // scale back.
        const Vector3 scale = scales.count != 0 ? Blend(scales) : bind.bindScale;
        skinning->SetJointLocalTranslation(index, translation + WeightedSum(addedTranslations));
        skinning->SetJointLocalRotation(index, rotations.count != 0 ? Blend(rotations) : bind.bindRotation);
        skinning->SetJointLocalScale(index, scale + WeightedSum(addedScales));
        written = true;
    }
    // Runs after the last local value is set, and also when no joint was written.
    skinning->UpdateJointMatrices();
    if (!written) return false;
    m_owner->MarkTransformChanged(true, false);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
