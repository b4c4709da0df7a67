// Reads arbitrary bytes as an anim clip file: the resource header, the channel entries of every layout since
// version 0 with their channel and curve sections, the key range, the old-file clean-up and the bake; the clip
// is then played by an object's animation controller in every playback mode, through its object channel and the
// joints of a skinned mesh whose skeleton has the clip's channel keys (tracks whose keys are of another kind
// included), and renamed, measured and saved (into a file that is dropped).
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

namespace {

// A shape object of a skinned mesh whose skeleton has a joint under each of the clip's first channel keys,
// playing the clip on two layers (the second additive) with the first channel as its object channel; each mode
// is played for a few frames with incremental translation on and off. Nothing when the clip has no channel.
void PlayClip(AnimClip* clip) {
    if (clip->GetChannelCount() == 0) return;
    Resource* resource = nullptr;
    if (!AnimBank::Create(&resource)) return;
    AnimBank* bank = static_cast<AnimBank*>(resource);
    bank->SetClip(0, clip);
    GFXSkeleton* skeleton = GFXSkeleton::Create(&resource) ? static_cast<GFXSkeleton*>(resource) : nullptr;
    GFXMesh* mesh = GFXMesh::Create();
    Object* object = KernelServices::GetObjectFactory()->CreateObject(kTypeShape, 0);
    if (skeleton != nullptr && mesh != nullptr && object != nullptr && object->CreateAnimController()) {
        for (uint32_t i = 0; i < clip->GetChannelCount() && i < 16; ++i) {
            skeleton->AddJoint(clip->GetChannels().GetKeyAt(i));
        }
        mesh->SetSkeleton(skeleton);
        object->GetShapeAttributes()->SetMesh(mesh);
        AnimController& controller = *object->GetAnimController();
        controller.SetAnimBank(bank);
        controller.SetObjectChannel(clip->GetChannels().GetValueAt(0)->GetName());
        controller.ChangeClip(1, 0);
        controller.SetPlaybackLevel(1, 0.5f, 0.0f);
        controller.SetPlaybackBlendMode(1, AnimController::kPlaybackBlendModeAdditive);
        controller.SetPlaybackIgnoreNotAnimatedChannels(1, false);
        for (uint32_t mode = 0; mode <= 5; ++mode) {
            const uint32_t incremental = mode % 2 != 0 ? uint32_t(kAnimControllerIncrementalTranslation) : 0u;
            controller.SetFlags(kAnimControllerPlaybackEnabled | incremental);
            controller.SetPlaybackMode(0, mode);
            controller.SetPlaybackSpeed(0, mode * 40.0f);
            for (int frame = 0; frame < 4; ++frame) controller.Update(0.02f * frame, nullptr, frame == 0);
        }
    }
    if (object != nullptr) object->Release();
    if (mesh != nullptr) mesh->Release();
    if (skeleton != nullptr) skeleton->Release();
    bank->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    AnimClip* clip = FuzzSupport::NewServedResource<AnimClip>(kResourceTypeAnimClip,
                                                              "Resources/AnimClips/Fuzz.ani", data, size);
    if (clip == nullptr) return 0;
    clip->LoadAndNotify();
    clip->GetMemorySize();
    PlayClip(clip);
    if (clip->GetChannelCount() != 0) clip->RenameChannel(0, String("Root"));
    clip->UpdateKeyFrameRange();
    clip->Save(String((FuzzSupport::TemporaryFolder() + "Saved.ani").c_str()));
    clip->Release();
    return 0;
}
