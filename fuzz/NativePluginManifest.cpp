// Reads arbitrary bytes as the manifest of the plug-in folder "Fuzz" of a game, through the whole folder
// load: the manifest's elements, the platform and architecture choice, the certificate check, and the
// library step (no verified library exists, so nothing is ever opened).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

Game* g_game = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    g_game = KernelServices::GetGameFactory()->CreateGame();
    if (g_game == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("Plugins/Fuzz/Manifest.xml", data, size);
    g_game->LoadNativePluginFolder(String("Fuzz"));
    g_game->UnregisterNativePlugins();
    return 0;
}
