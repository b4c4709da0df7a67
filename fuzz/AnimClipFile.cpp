// Reads arbitrary bytes as an anim clip file: the resource header, the channel entries of every layout since
// version 0 with their channel and curve sections, the key range, the old-file clean-up and the bake; the clip
// is then renamed, measured and saved (into a file that is dropped).
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    AnimClip* clip = FuzzSupport::NewServedResource<AnimClip>(kResourceTypeAnimClip,
                                                              "Resources/AnimClips/Fuzz.ani", data, size);
    if (clip == nullptr) return 0;
    clip->LoadAndNotify();
    clip->GetMemorySize();
    if (clip->GetChannelCount() != 0) clip->RenameChannel(0, String("Root"));
    clip->UpdateKeyFrameRange();
    clip->Save(String((FuzzSupport::TemporaryFolder() + "Saved.ani").c_str()));
    clip->Release();
    return 0;
}
