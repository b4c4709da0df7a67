// The pose evaluation that ends a write access (UpdateJointMatrices) on skeletons of 64 and 255 joints, beside the
// same products per joint written with glm: quaternion products, the rotation of the translation, glm::mat4_cast
// of the bind-relative rotation, the scaled columns and the bind offset, over joints stored parent first.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Evaluates one pose in two ways, by the engine's skinning data and by plain glm code, on the same
// joint tree. World's constructor fills the skeleton, has it work out the model-space bind pose
// and then copies the joints into the reference's own array, so both sides start from the same
// numbers. Each timed call flips the shared turn, writes it as a local rotation and evaluates the
// pose again; the glm side also rebuilds the box around the joint positions. The conversions here
// carry values from the engine's types to glm's, whose quaternion constructor takes w first.
glm::quat ToGlm(const Quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }
glm::vec3 ToGlm(const Vector3& v) { return glm::vec3(v.x, v.y, v.z); }

// A binary tree of joints named J0..Jn-1 (J0 the root), so that the table's key order is not the hierarchy's.
struct World {
    ResourceFactory factory;
    GFXSkeleton* skeleton = nullptr;
    GFXSkinningData* pose = nullptr;
    // A turn of 45 degrees about y: the components are the sine and cosine of 22.5 degrees.
    Quaternion turn = Quaternion(0.0f, 0.38268343f, 0.0f, 0.9238795f);

    // The reference's joints, parents before children.
    struct Joint {
        int parent;
        glm::vec3 localTranslation, localScale, customScale, bindTranslation;
        glm::quat localRotation, orientation, bindRotation;
        glm::vec3 customTranslation = glm::vec3(0.0f);
        float translationOverride = 0.0f;
        float rotationOverride = 0.0f;
        glm::vec3 translation, scale, bindRelativeTranslation;
        glm::quat rotation, bindRelativeRotation;
        glm::mat4 matrix;
    };
    std::vector<Joint> joints;
    glm::vec3 boxMin, boxMax;

    explicit World(uint32_t count) {
        // The kernel is handed the address of a member, so the World has to stay where it was
        // built until the destructor takes the pointer back.
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        skeleton = static_cast<GFXSkeleton*>(factory.NewResource(kResourceTypeSkeleton));
        // All joints are added before any is looked up, since an insert into a table in key order
        // can move the joints already there.
        for (uint32_t i = 0; i < count; ++i) skeleton->AddJoint(String(("J" + std::to_string(i)).c_str()));
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            skeleton->FindJoint(Key(i), at);
            GFXSkeleton::Joint& joint = skeleton->GetJoint(at);
            joint.bindTranslation = Vector3(0.1f * (i % 3), 0.5f, 0.05f * (i % 5));
            joint.bindRotation = Quaternion(0.0f, 0.0998334f, 0.0f, 0.9950042f);
            joint.orientation = Quaternion(0.0499792f, 0.0f, 0.0f, 0.9987503f);
            // The tree is linked by key, with 0 for the root's missing parent. Joints 5 and 6 both
            // get J2, as (5 - 1) / 2 and (6 - 1) / 2 are both 2.
            joint.parentKey = i == 0 ? 0 : Key((i - 1) / 2);
        }
        // Needs every joint's bind values and parent key in place, and has to run before the copy
        // below reads the model-space bind values.
        skeleton->ComputeModelSpaceBindPose();
        pose = GFXSkinningData::Create();
        pose->SetSkeleton(skeleton);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            skeleton->FindJoint(Key(i), at);
            const GFXSkeleton::Joint& s = skeleton->GetJoint(at);
            Joint joint;
            // The reference links by index instead of key. A parent's index is always below its
            // child's, so one forward pass over the array meets parents first.
            joint.parent = i == 0 ? -1 : static_cast<int>((i - 1) / 2);
            joint.localTranslation = ToGlm(s.bindTranslation);
            joint.localRotation = ToGlm(s.bindRotation);
            joint.orientation = ToGlm(s.orientation);
            joint.localScale = joint.customScale = glm::vec3(1.0f);
            joint.bindTranslation = ToGlm(s.modelBindTranslation);
            joint.bindRotation = ToGlm(s.modelBindRotation);
            joints.push_back(joint);
        }
    }
    ~World() {
        // The pose refers to the skeleton and goes first; the factory is a member, so the kernel
        // must let go of it before it is destroyed.
        pose->Release();
        skeleton->Release();
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }
    static uint32_t Key(uint32_t i) {
        const std::string name = "J" + std::to_string(i);
        return CRC32::Compute(static_cast<uint32_t>(name.size()), name.data());
    }

    // One write of the root's rotation, ended: the whole pose is evaluated.
    void EvaluateEngine() {
        // Negating y turns the rotation into its inverse and keeps its length at 1. Both sides
        // flip the same member, so each call works with the opposite turn of the call before it.
        turn.y = -turn.y;
        pose->SetControlMode(GFXSkinningData::kControlWrite);
        pose->SetJointLocalRotation(0, turn);
        pose->UpdateJointMatrices();
    }

    void EvaluateGlm() {
        turn.y = -turn.y;
        joints[0].localRotation = ToGlm(turn);
        for (Joint& joint : joints) {
            joint.translation = joint.localTranslation;
            // These rotations are kept as the conjugates of what glm applies to a vector. That is
            // why the parent's is multiplied on the right, and why vectors are turned by the
            // conjugate.
            joint.rotation = joint.localRotation * joint.orientation;
            joint.scale = joint.localScale * joint.customScale;
            if (joint.parent >= 0) {
                const Joint& parent = joints[joint.parent];
                joint.rotation = joint.rotation * parent.rotation;
                // The parent's scale stretches only the child's offset; it is not passed on into
                // the child's own scale. The parent's values are already those of this evaluation.
                joint.translation = parent.translation + glm::conjugate(parent.rotation) * (parent.scale * joint.translation);
                if (joint.customTranslation != glm::vec3(0.0f)) {
                    joint.translation += glm::conjugate(joint.rotation) * joint.customTranslation;
                }
            }
            if (joint.translationOverride > 1e-6f || joint.rotationOverride > 1e-6f) continue;  // none here
            // The minus sign leaves the rotation as it is, since q and -q turn alike and each
            // matrix entry is built from products of two components. A joint whose rotation equals
            // its bind rotation gets an identity matrix below.
            const glm::quat relative = -(glm::conjugate(joint.bindRotation) * joint.rotation);
            joint.bindRelativeTranslation = joint.translation - joint.bindTranslation;
            joint.bindRelativeRotation = relative;
            glm::mat4 m = glm::mat4_cast(glm::conjugate(relative));
            // Scaling the columns applies the scale before the rotation. It has to come before the
            // offset in m[3], which uses the scaled columns.
            m[0] *= joint.scale.x;
            m[1] *= joint.scale.y;
            m[2] *= joint.scale.z;
            // Makes the matrix carry the joint's bind position exactly to its present translation.
            // Without turn or scale, a bind position of (0, 0.5, 0) and a translation of (0, 0.7,
            // 0) give an offset of (0, 0.2, 0). The w of 0 keeps the matrix's own last column out
            // of the product.
            m[3] = glm::vec4(joint.translation + glm::vec3(m * glm::vec4(-joint.bindTranslation, 0.0f)), 1.0f);
            joint.matrix = m;
        }
        // Starting from the first joint avoids a made-up initial box, but needs at least one
        // joint.
        boxMin = boxMax = joints[0].translation;
        for (const Joint& joint : joints) {
            boxMin = glm::min(boxMin, joint.translation);
            boxMax = glm::max(boxMax, joint.translation);
        }
    }
};

void AddPosePairs() {
    // 255 joints fill eight levels of the binary tree exactly; 64 reach a seventh level with a
    // single joint, J63.
    for (uint32_t count : {64u, 255u}) {
        PairedBench::Add(PairedBench::AtMost("skinning pose after a write", std::to_string(count) + " joints",
                                             "glm::quat, glm::mat4_cast", 1.2),
                         [count] {
                             auto world = std::make_shared<World>(count);
                             return PairedBench::MakeSides(
                                 [world] {
                                     world->EvaluateEngine();
                                     // Passing the address out and then clobbering memory makes
                                     // the compiler treat the stored matrices as read, so it can't
                                     // drop the work that wrote them.
                                     benchmark::DoNotOptimize(&world->pose->GetSkinningMatrix(0));
                                     benchmark::ClobberMemory();
                                 },
                                 [world] {
                                     world->EvaluateGlm();
                                     benchmark::DoNotOptimize(world->joints.data());
                                     benchmark::DoNotOptimize(&world->boxMax);
                                     benchmark::ClobberMemory();
                                 });
                         });
    }
}

}  // namespace

int main(int argc, char** argv) {
    AddPosePairs();
    return PairedBench::PairedMain(argc, argv);
}
