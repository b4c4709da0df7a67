// The controller's frame step: the evaluation throttle driven by the owner's size on the screen, and the
// layers' level fades and cursor movement by playback mode, with the object channel's displacement kept across
// a loop's wrap.
#include <cmath>

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimController_Sampling.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Moves the controller through one frame. Update scales the frame time, evaluates the pose if it
// is forced or the throttle finds it due, and then advances the layers whether or not a pose was
// made. The throttle compares the time gathered since the last evaluation with an interval chosen
// from the owner's projected size. AdvanceLayer first fades the level, then moves the cursor by
// mode; wrapping loops hand the object channel's movement to the carry, so the root does not jump
// back with the cursor.
constexpr float kEpsilon = 0.000001f;

}  // namespace

bool AnimController::Update(float frameTime, Object* camera, bool force) {
    if (!(m_flags & kAnimControllerPlaybackEnabled) || m_bank == nullptr || m_owner == nullptr) return true;
    float step = frameTime;
    if (const Scene* scene = m_owner->GetScene()) step *= scene->GetSettings().animationsFrameTimeFactor;
    // A script's factor may give infinity or NaN: such a step moves nothing and keeps the throttle's clock.
    if (!std::isfinite(step)) step = 0.0f;

    const bool forced = force || (m_state & kStatePoseDirty) != 0;
    // A forced update skips the throttle altogether. A changed clip counts as forced for
    // ApplySkeleton too, not just for this test.
    if (forced || IsEvaluationDue(step, camera)) {
        // The pose is made before the layers advance, so a clip just changed is first seen at its
        // starting key frame.
        ApplyObjectChannel(step);
        ApplySkeleton(step, forced);
        m_state &= ~kStatePoseDirty;
        // The clock restarts at 0 and any overshoot is dropped: with an interval of 0.1 and steps
        // of 0.04, the pose is due at 0.12 and counting begins afresh.
        m_timeSinceEvaluation = 0.0f;
    }
    // Runs even when no pose was due, so a rarely evaluated owner still plays at the right pace.
    AdvanceLayers(step);
    return true;
}

bool AnimController::IsEvaluationDue(float step, Object* camera) {
    // Throttling needs a far interval truly longer than the near one. The negated test also makes
    // an interval that is not a number evaluate each time.
    if (camera == nullptr || !(m_farInterval > m_nearInterval + kEpsilon)) return true;
    const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    if (attributes == nullptr) return true;
    m_timeSinceEvaluation += step;

    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    const Box& box = m_owner->GetBoundingBox();
    const Vector3 center = (box.min + box.max) * 0.5f;
    const float size = (box.min - box.max).GetLength();
    const float distance = (center - eye).GetLength();
    // The box's diagonal over its distance, scaled by the camera: a diagonal of 2 at distance 10
    // with a factor of 1 gives 0.2. The next line turns a result that is not a number into 0.
    float ratio = size * (distance < kEpsilon ? 0.0f : 1.0f / distance) * attributes->GetInverseViewHeightFactor();
    ratio = ratio > 1.0f ? 1.0f : (ratio > 0.0f ? ratio : 0.0f);

    float interval;
    // Tested first, so the near interval wins when both thresholds are equal.
    if (ratio >= m_nearThreshold) {
        interval = m_nearInterval;
    } else if (ratio <= m_farThreshold) {
        interval = m_farInterval;
    } else {
        const float span = m_nearThreshold - m_farThreshold;
        const float t = std::fabs(span) < kEpsilon ? 0.0f : (ratio - m_farThreshold) / span;
        // With thresholds 0.5 and 0.1 and intervals 0 and 0.1, a ratio of 0.2 gives t = 0.25 and
        // an interval of 0.075.
        interval = m_nearInterval + (1.0f - t) * (m_farInterval - m_nearInterval);
    }
    return !(m_timeSinceEvaluation < interval);
}

void AnimController::AdvanceLayers(float dt) {
    for (BlendLayer& layer : m_layers) AdvanceLayer(layer, dt);
}

void AnimController::AdvanceLayer(BlendLayer& layer, float step) {
    if (layer.levelRate != 0.0f) {
        const float delta = layer.levelRate * step;
        // Lands on the target instead of passing it: at 0.9 towards 1, a delta of 0.2 exceeds the
        // 0.1 left. Absolute values let the same test serve fades downwards.
        if (std::fabs(delta) >= std::fabs(layer.targetLevel - layer.level)) {
            layer.level = layer.targetLevel;
            layer.levelRate = 0.0f;
        } else {
            layer.level += delta;
        }
    }

    const float begin = static_cast<float>(layer.keyFrameBegin);
    const float end = static_cast<float>(layer.keyFrameEnd);
    const float distance = step * layer.speed;
    const float old = layer.cursor;
    // Works only for an element of m_layers; a copy of a layer would give a meaningless index.
    const uint8_t index = static_cast<uint8_t>(&layer - m_layers);
    switch (layer.playbackMode) {
        case kPlaybackModeOnce:
        case kPlaybackModeOnceReversed: {
            const bool forward = layer.playbackMode == kPlaybackModeOnce;
            const float last = forward ? end : begin;
            // The clamps below land exactly on the last key frame, so equality is enough. The stop
            // comes one step after arrival, which leaves an update in which that last frame can be
            // shown. Without the flag, the layer goes on holding it.
            if (layer.cursor == last) {
                const bool stop = (layer.flags & kBlendLayerIgnoreIfCursorOutOfRange) != 0;
                layer.flags = static_cast<uint8_t>(stop ? layer.flags | kBlendLayerStopped
                                                        : layer.flags & ~kBlendLayerStopped);
            } else if (forward) {
                layer.cursor = std::fmin(layer.cursor + distance, end);
            } else {
                layer.cursor = std::fmax(layer.cursor - distance, begin);
            }
            break;
        }
        case kPlaybackModeLoop:
            layer.cursor += distance;
            if (layer.cursor >= end) {
                // The overshoot is kept so the loop's pace stays even: in a range of 10 to 40, a
                // cursor at 39 moved by 3 reaches 42 and wraps to 12.
                layer.cursor = begin + (layer.cursor - end);
                CarryRootTranslation(index, old, end, begin);
            }
            break;
        case kPlaybackModeLoopReversed:
            layer.cursor -= distance;
            if (layer.cursor <= begin) {
                // Likewise backwards: in a range of 10 to 40, 11 less 3 is 8, which wraps to 38.
                layer.cursor = end - (begin - layer.cursor);
                CarryRootTranslation(index, old, begin, end);
            }
            break;
        case kPlaybackModeLoopMirrored: {
            bool turned = false;
            if (layer.flags & kBlendLayerMirrorForward) {
                layer.cursor += distance;
                if (layer.cursor >= end) {
                    layer.flags = static_cast<uint8_t>(layer.flags & ~kBlendLayerMirrorForward);
                    // Reflects the overshoot: with an end of 40, 42 becomes 38 and the cursor runs
                    // backwards from there.
                    layer.cursor = end - (layer.cursor - end);
                    turned = true;
                }
            } else {
                layer.cursor -= distance;
                if (layer.cursor <= begin) {
                    layer.flags = static_cast<uint8_t>(layer.flags | kBlendLayerMirrorForward);
                    layer.cursor = begin + (begin - layer.cursor);
                    turned = true;
                }
            }
            // A turn stays at the same end of the curve, so no carry is needed; only the last
            // sample is read again.
            if (turned && (m_flags & kAnimControllerIncrementalTranslation)) SampleRootTranslation(index);
            break;
        }
        default:
            break;
    }
}

// Expects the wrapped cursor to be stored already. If x grows by 1 per key frame, going from 39 to
// 12 in a range of 10 to 40 carries 1 up to the end and 2 from the begin, 3 in all.
void AnimController::CarryRootTranslation(uint8_t index, float old, float leftAt, float enteredAt) {
    if (!(m_flags & kAnimControllerIncrementalTranslation)) return;
    const AnimCurve* curve = FindRootTranslationCurve(index);
    if (curve == nullptr) return;
    BlendLayer& layer = m_layers[index];
    // The way to the end the cursor left by, then from the end it came in by to where it is now.
    Vector3 a, b;
    if (AnimControllerSampling::Read(*curve, leftAt, a) && AnimControllerSampling::Read(*curve, old, b)) {
        // Assigned, not added, so an earlier carry is replaced; the second part below is then
        // added to it.
        layer.rootTranslationCarry = a - b;
    }
    if (AnimControllerSampling::Read(*curve, layer.cursor, a) && AnimControllerSampling::Read(*curve, enteredAt, b)) {
        layer.rootTranslationCarry += a - b;
    }
    // Later differences must start from the cursor's new place, not from the sample before the
    // wrap.
    AnimControllerSampling::Read(*curve, layer.cursor, layer.lastRootTranslation);
}

}  // namespace EngineCore
}  // namespace Nalvora
