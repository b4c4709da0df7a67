// Reads arbitrary bytes as a skeleton file (the resource header, the joint count and the joint sections of every
// version), then binds skinning data to what was read and poses it, so that parent links from outside (loops
// included) also reach the evaluation.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    GFXSkeleton* skeleton = FuzzSupport::NewServedResource<GFXSkeleton>(kResourceTypeSkeleton,
                                                                        "Resources/Skeletons/Fuzz.ske", data, size);
    if (skeleton == nullptr) return 0;
    if (skeleton->LoadAndNotify()) {
        GFXSkinningData* pose = GFXSkinningData::Create();
        if (pose != nullptr) {
            pose->SetSkeleton(skeleton);
            pose->SetControlMode(GFXSkinningData::kControlWrite);
            for (uint32_t i = 0; i < pose->GetJointCount(); ++i) {
                pose->SetJointLocalRotation(static_cast<uint8_t>(i), Quaternion(0.0f, 0.6f, 0.0f, 0.8f));
                pose->SetJointInheritsParentUniformScale(static_cast<uint8_t>(i), true);
            }
            pose->UpdateJointMatrices();
            pose->Release();
        }
        if (skeleton->GetJointCount() > 0) skeleton->RenameJoint(0, String("Renamed"));
    }
    skeleton->Release();
    return 0;
}
