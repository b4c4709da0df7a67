// A 64-joint skeleton posed from 8 playing layers by the animation controller (channel lookups in each clip,
// curve sampling, the blend and the skinning evaluation), then the layers moved on by a frame; beside a reference
// that finds each joint's channels in a std::unordered_map per clip, samples the same curves, blends them with
// glm::mix and glm::slerp, and writes and evaluates the same skinning data.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kJoints = 64;
constexpr uint32_t kLayers = AnimController::kLayerCount;
// The last key frame of each clip, 8 * 15 in the key loop below; the reference wraps its cursors
// here, so the two must change together.
constexpr uint32_t kLastFrame = 120;
constexpr float kStep = 1.0f / 60.0f;

Quaternion Turn(float radians) {
    Quaternion q;
    q.SetAxisAngle(Vector3(0.3f, 1.0f, 0.2f), radians);
    return q;
}

// The Kernel up; two skinned shape objects on one skeleton, the first posed by its controller from a bank of 8
// clips, the second by the reference from the same clips.
struct World {
    Kernel* kernel = Kernel::GetInstance();
    Object* posed = nullptr;
    Object* referencePosed = nullptr;
    // The controller and the skinning data are borrowed from the two objects; only the objects and
    // the bank are released by the destructor.
    AnimController* controller = nullptr;
    GFXSkinningData* referenceSkinning = nullptr;
    AnimBank* bank = nullptr;

    // The reference's channel tables (joint key to channel), levels and cursors, one per layer.
    std::unordered_map<uint32_t, const AnimChannel*> channels[kLayers];
    float levels[kLayers];
    float cursors[kLayers];
    // These arrays run parallel, indexed by the joint's place in the skeleton.
    std::vector<uint32_t> jointKeys;
    std::vector<glm::vec3> bindTranslations, bindScales;
    std::vector<glm::quat> bindRotations;

    World() {
        // The Kernel comes up first because the object factory used below is reached through it.
        kernel->Init(1);
        Resource* resource = nullptr;
        GFXSkeleton::Create(&resource);
        GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
        std::vector<std::string> names;
        // The same names make the joints and the clip channels. The reference finds a channel by
        // joint key, so a name that differed would leave that joint without animation.
        for (uint32_t j = 0; j < kJoints; ++j) names.push_back("J" + std::to_string(j));
        for (const std::string& name : names) skeleton->AddJoint(String(name.c_str()));
        for (uint32_t j = 0; j < kJoints; ++j) {
            GFXSkeleton::Joint& joint = skeleton->GetJoint(j);
            joint.bindTranslation = Vector3(0.1f * (j % 3), 0.5f, 0.0f);
            // The joints form a binary tree with each parent before its children: joint 5 hangs
            // from joint 2, and joint 63 is six levels below the root. The root is handled apart
            // because j - 1 would wrap around for an unsigned zero.
            joint.parentKey = j == 0 ? 0 : skeleton->GetJointKey((j - 1) / 2);
        }
        // Needs the translations and parent keys of all joints, so it follows the loop.
        skeleton->ComputeModelSpaceBindPose();
        GFXMesh* mesh = GFXMesh::Create();
        mesh->SetSkeleton(skeleton);
        skeleton->Release();
        posed = kernel->GetObjectFactory()->CreateObject(kTypeShape, 0);
        referencePosed = kernel->GetObjectFactory()->CreateObject(kTypeShape, 0);
        posed->GetShapeAttributes()->SetMesh(mesh);
        referencePosed->GetShapeAttributes()->SetMesh(mesh);
        mesh->Release();
        referenceSkinning = referencePosed->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();

        AnimBank::Create(&resource);
        bank = static_cast<AnimBank*>(resource);
        // The index c serves as clip number and, further down, as layer number: layer l plays clip
        // l.
        for (uint32_t c = 0; c < kLayers; ++c) {
            AnimClip::Create(&resource);
            AnimClip* clip = static_cast<AnimClip*>(resource);
            for (const std::string& name : names) {
                const String channelName(name.c_str());
                clip->AddChannel(channelName);
                AnimChannel* channel = clip->FindChannel(AnimClip::GetChannelKey(channelName));
                channel->AddTrack(kAnimTrackTranslation);
                channel->AddTrack(kAnimTrackRotation);
                channel->AddTrack(kAnimTrackScale);
                // The curve references are taken after all three tracks have been added to the
                // channel.
                AnimCurve& translation = channel->GetTranslationTrack()->GetCurve();
                AnimCurve& rotation = channel->GetRotationTrack()->GetCurve();
                AnimCurve& scale = channel->GetScaleTrack()->GetCurve();
                translation.SetKind(kAnimCurveVector3);
                rotation.SetKind(kAnimCurveQuaternion);
                scale.SetKind(kAnimCurveVector3);
                for (uint32_t k = 0; k <= 8; ++k) {
                    // Adding c shifts the values so that no two clips hold the same motion. Clip 2
                    // at k = 3 has f = 5: frame 45, translation (0.5, 0.55, 0.1), a turn of 0.5
                    // and an x scale of 1.05.
                    const float f = static_cast<float>(k + c);
                    translation.AddKey(k * 15, Vector3(0.1f * f, 0.5f + 0.01f * f, 0.02f * f));
                    rotation.AddKey(k * 15, Turn(0.1f * f));
                    scale.AddKey(k * 15, Vector3(1.0f + 0.01f * f, 1.0f, 1.0f));
                }
            }
            // Called once all channels have their keys, since the range depends on them.
            clip->UpdateKeyFrameRange();
            bank->SetClip(c, clip);
            clip->Release();
        }

        posed->CreateAnimController();
        controller = posed->GetAnimController();
        controller->SetAnimBank(bank);
        for (uint8_t l = 0; l < kLayers; ++l) {
            controller->ChangeClip(l, l);
            // Levels climb from 0.2 in steps of 0.1 and cursors start 7 frames apart, so the
            // layers sample different places. Both sides get the same figures.
            levels[l] = 0.2f + 0.1f * l;
            controller->SetPlaybackLevel(l, levels[l], 0.0f);
            controller->SetPlaybackCursor(l, static_cast<float>(l * 7));
            cursors[l] = static_cast<float>(l * 7);
            const AnimClip* clip = bank->FindClip(l);
            for (uint32_t i = 0; i < clip->GetChannelCount(); ++i) {
                // The map stores bare pointers to the clips' channels, so they hold only while the
                // bank keeps the clips and no channel is added or removed.
                channels[l].emplace(clip->GetChannels().GetKeyAt(i), clip->GetChannels().GetValueAt(i));
            }
        }
        // Read from the skeleton behind the reference's own skinning data, so that index j here is
        // the joint index PoseReference writes to.
        const GFXSkeleton& bound = *referenceSkinning->GetSkeleton();
        for (uint32_t j = 0; j < bound.GetJointCount(); ++j) {
            const GFXSkeleton::Joint& joint = bound.GetJoint(j);
            jointKeys.push_back(bound.GetJointKey(j));
            const Vector3& t = joint.bindTranslation;
            bindTranslations.push_back(glm::vec3(t.x, t.y, t.z));
            bindRotations.push_back(glm::quat(joint.bindRotation.w, joint.bindRotation.x, joint.bindRotation.y,
                                              joint.bindRotation.z));
            bindScales.push_back(glm::vec3(joint.bindScale.x, joint.bindScale.y, joint.bindScale.z));
        }
    }
    ~World() {
        // The objects and the bank go before the Kernel shuts down, as they were made while it was
        // running.
        posed->Release();
        referencePosed->Release();
        bank->Release();
        kernel->Shutdown();
    }

    void PoseEngine() {
        // The pose is taken at the current cursors and only then are the layers moved on, the same
        // order as in PoseReference.
        controller->ApplySkeleton(kStep, true);
        controller->AdvanceLayers(kStep);
    }

    void PoseReference() {
        referenceSkinning->SetControlMode(GFXSkinningData::kControlWrite);
        for (uint32_t j = 0; j < jointKeys.size(); ++j) {
            // Each joint starts from its bind pose, which remains the result if no layer has a
            // channel for it.
            glm::vec3 translation = bindTranslations[j];
            glm::quat rotation = bindRotations[j];
            glm::vec3 scale = bindScales[j];
            float total = 0.0f;
            for (uint32_t l = 0; l < kLayers; ++l) {
                const auto found = channels[l].find(jointKeys[j]);
                // A layer without this joint leaves the total alone, so the other layers still
                // share the full weight.
                if (found == channels[l].end()) continue;
                const AnimChannel& channel = *found->second;
                Vector3 t, s;
                Quaternion r;
                channel.GetTranslationTrack()->GetCurve().SampleVector3(cursors[l], t);
                channel.GetRotationTrack()->GetCurve().SampleQuaternion(cursors[l], r);
                channel.GetScaleTrack()->GetCurve().SampleVector3(cursors[l], s);
                total += levels[l];
                // Dividing by the running total makes the mixes a weighted average. The first
                // layer's share is 0.2 / 0.2 = 1, replacing the bind pose; the second's is 0.3 /
                // 0.5 = 0.6, leaving 0.4 for the first. Levels must be above zero, or the first
                // division would be by zero. The slerp chain depends on layer order.
                const float share = levels[l] / total;
                translation = glm::mix(translation, glm::vec3(t.x, t.y, t.z), share);
                rotation = glm::slerp(rotation, glm::quat(r.w, r.x, r.y, r.z), share);
                scale = glm::mix(scale, glm::vec3(s.x, s.y, s.z), share);
            }
            // The setters are given an 8-bit index, which the 64 joints fit; more than 256 would
            // wrap.
            const uint8_t index = static_cast<uint8_t>(j);
            referenceSkinning->SetJointLocalTranslation(index, Vector3(translation.x, translation.y, translation.z));
            // The engine's constructor takes w last, where glm takes it first.
            referenceSkinning->SetJointLocalRotation(index, Quaternion(rotation.x, rotation.y, rotation.z, rotation.w));
            referenceSkinning->SetJointLocalScale(index, Vector3(scale.x, scale.y, scale.z));
        }
        // Runs once after all local transforms are written, since a joint's matrix depends on its
        // parents.
        referenceSkinning->UpdateJointMatrices();
        for (float& cursor : cursors) {
            cursor += kStep * 60.0f;
            // Subtracting keeps any fraction past the end, and once is enough because a step is
            // about one frame: 119 + 1 wraps to 0.
            if (cursor >= static_cast<float>(kLastFrame)) cursor -= static_cast<float>(kLastFrame);
        }
    }
};

void AddPosePair() {
    PairedBench::Add(PairedBench::AtMost("anim controller pose", "64 joints, 8 layers",
                                         "std::unordered_map, glm::mix, glm::slerp", 1.3),
                     [] {
                         // One World serves both sides, but each poses its own object and moves
                         // its own cursors, so calls to one side do not disturb the other.
                         auto world = std::make_shared<World>();
                         return PairedBench::MakeSides(
                             [world] {
                                 world->PoseEngine();
                                 // The results lie in engine memory rather than in a local, so the
                                 // compiler is told that memory is observed.
                                 benchmark::ClobberMemory();
                             },
                             [world] {
                                 world->PoseReference();
                                 benchmark::ClobberMemory();
                             });
                     });
}

}  // namespace

int main(int argc, char** argv) {
    AddPosePair();
    return PairedBench::PairedMain(argc, argv);
}
