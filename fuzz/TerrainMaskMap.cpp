// Reads arbitrary bytes as a terrain mask map record, samples it inside and outside [0, 1], and checks that
// what it writes reads back to the same resolution and bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// One input passes through three masks: the first is loaded from the served bytes, the second is
// copied from it and written out, and the third is loaded from that output and compared with the
// second. The result of the first load is not looked at, so sampling and writing also run on
// whatever a short or malformed record leaves behind.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 17)) return 0;
    FuzzSupport::ServeFile("mask.bin", data, size);
    TerrainMaskMap mask;
    {
        File file;
        if (!file.OpenForLoad("mask.bin", true)) return 0;
        mask.Load(file);
        file.Close();
    }
    const float positions[] = {-0.5f, 0.0f, 0.3f, 1.0f, 4.0f};
    for (float u : positions) {
        for (float v : positions) {
            const float weight = mask.Sample(u, v);
            // The range test is negated so that a NaN weight, which fails both comparisons, aborts
            // too; the 0.0001 above 1 allows for float rounding.
            if (!(weight >= 0.0f && weight <= 1.0001f)) std::abort();
        }
    }
    TerrainMaskMap copy;
    copy.CopyFrom(mask);
    const std::string bytes = FuzzSupport::SavedBytes("mask-written.bin", [&](File& file) { copy.Save(file); });
    FuzzSupport::ServeFile("mask-written.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    File file;
    if (!file.OpenForLoad("mask-written.bin", true)) std::abort();
    TerrainMaskMap back;
    back.Load(file);
    file.Close();
    // The counts are compared before memcmp, which reads the copy's count from both arrays. Empty
    // masks skip it, since memcmp needs valid pointers even for zero bytes.
    if (back.GetResolution() != copy.GetResolution() || back.GetData().GetCount() != copy.GetData().GetCount() ||
        (copy.GetData().GetCount() != 0 &&
         std::memcmp(back.GetData().GetItems(), copy.GetData().GetItems(), copy.GetData().GetCount()) != 0)) {
        std::abort();
    }
    return 0;
}
