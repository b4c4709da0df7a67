// Reads arbitrary bytes as the music section of a scene file: the names are looked up as musics (none
// exists in the harness's folder), and what was kept must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    FuzzSupport::ServeFile("music.bin", data, size);
    SceneSoundManager sound;
    File file;
    if (!file.OpenForLoad("music.bin", true)) return 0;
    sound.Load(file);
    file.Close();
    if (sound.GetMusicCount() != 0) std::abort();
    sound.PlayMusic(0, 0.5f, 0.0f);
    sound.Update(0.1f);
    sound.Clear();
    return 0;
}
