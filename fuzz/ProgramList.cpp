// A program list as a script hands it to the device (compileShaderList, getEstimatedShaderVariations): the parse,
// the creation of every entry on a device without a driver, and the estimate of the list; then the built-in
// fragment text of a key and text buffer size the input chooses, which must fit or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"

using namespace Nalvora::EngineCore;

namespace {

GFXDevice* g_device = nullptr;

// The names the estimate would write for the generic entries of the list, bounded so that an input stays quick.
uint64_t EstimatedNames(const std::string& list) {
    static const uint32_t kFields[2][5][2] = {{{3, 2}, {5, 2}, {32, 2}, {34, 2}, {36, 2}},
                                              {{32, 3}, {35, 4}, {39, 4}, {43, 4}, {47, 4}}};
    uint64_t total = 0;
    for (size_t at = list.find('G'); at != std::string::npos; at = list.find('G', at + 1)) {
        char letter;
        unsigned int high = 0;
        unsigned int low = 0;
        if (std::sscanf(list.c_str() + at, "%c%08x%08x", &letter, &high, &low) != 3) continue;
        const uint64_t key = static_cast<uint64_t>(high) << 32 | low;
        for (const auto& fields : kFields) {
            uint64_t names = 1;
            for (const auto& field : fields) names *= ((key >> field[0]) & ((1u << field[1]) - 1u)) + 1;
            total += names;
        }
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_device = new GFXDevice();
    GFXDeviceCaps caps = {};
    caps.hasRectangleTextures = 1;
    caps.hasVolumeTextures = 1;
    caps.maxFragmentProgramAluInstructions = 1024;
    caps.maxFragmentProgramTexInstructions = 64;
    caps.glVersion = 21;
    g_device->SetCapsForTests(caps);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_device == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string list(reinterpret_cast<const char*>(data), size);
    const String text(list.c_str());
    g_device->CompileShaderList(text);
    if (EstimatedNames(list) <= 20000) g_device->GetEstimatedShaderVariations(text);
    if (size >= 6) {
        uint32_t keyLow;
        std::memcpy(&keyLow, data, sizeof(keyLow));
        g_device->SetProgramTextCapacityForTests(data[4] | data[5] << 8);
        const char* program = g_device->GetSpecialFragmentProgramText(keyLow, 0);
        if (program != nullptr && program[0] != '\0' && std::strncmp(program, "!!ARBfp1.0", 10) != 0 &&
            std::strcmp(program, "END") != 0) {
            std::abort();
        }
        g_device->SetProgramTextCapacityForTests(0);
    }
    return 0;
}
