// Loads arbitrary bytes as the game file "Games/Fuzz.gam" through the Kernel's game factory (the names it
// refers to find no files) and releases the game.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("Games/Fuzz.gam", data, size);
    Game* game = KernelServices::GetGameFactory()->LoadGame(String("Fuzz"));
    if (game != nullptr) game->Release();
    return 0;
}
