// Reads arbitrary bytes as a resource file: the header (magic length, magic, version; a newer version than
// the reader knows is warned about and still read) and then a payload of words, as a resource kind does.
#include <cstddef>
#include <cstdint>
#include <new>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

// A resource whose file is always "Resources/Fuzz.res" and whose payload is a count and that many words.
class ProbeResource : public Resource {
public:
    ProbeResource() : Resource(0) {}
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagResources); }
    String GetFilePath(const char*, bool) const override { return String("Resources/Fuzz.res"); }
    bool Load() override {
        File file;
        uint8_t version = 0;
        if (!OpenForLoad(file, version, 3)) {
            file.Close();
            return false;
        }
        uint32_t count = 0;
        file.ReadUInt32(count);
        for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
            uint32_t word = 0;
            file.ReadUInt32(word);
        }
        file.Close();
        return true;
    }
    bool LoadAndNotify() override { return Load() && OnLoaded(); }
    bool Save(const String&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("Resources/Fuzz.res", data, size);
    ProbeResource* resource = Memory::New<ProbeResource>(kMemoryTagResources);
    if (resource == nullptr) return 0;
    resource->SetName(String("Fuzz"));
    resource->Load();
    resource->Release();
    return 0;
}
