// Probes DDZ files made of arbitrary bytes. The probe reads files, so each input is written to one file in a
// temporary folder of its own, removed at exit.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Nalvora::EngineCore;

namespace {

std::string g_folder;
std::string g_path;

void RemoveFolder()
{
    std::remove(g_path.c_str());
    rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/q3v-fuzz-ddz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_folder = pattern;
    g_path = g_folder + "/image.ddz";
    std::atexit(RemoveFolder);
    Log::Mute();  // refused files log a warning each
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_path.empty() || size > (1u << 20)) return 0;
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    uint32_t width, height;
    if (written) ImageUtils::GetDDZFileInfo(g_path.c_str(), width, height);
    return 0;
}
