// Writes the demo pack's game file with the engine's own writer (Game::Save): the game "Demo" with its one
// scene and its options, at the path given on the command line (the pack rule packs it as Games/Demo.gam).
#include <cstdio>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

using namespace Nalvora::EngineCore;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: DemoGameWriter OUTPUT.gam\n", stderr);
        return 2;
    }
    // The Kernel's start-up and shut-down lines say nothing about the file written.
    Log::Enable(false);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    Game* game = kernel->GetGameFactory()->CreateGame();
    bool saved = false;
    if (game != nullptr) {
        game->SetName(String("Demo"));
        game->SetGameID(0x44656D6Fu, String("Demo"), 0);
        game->LoadScene(String("Main"), 0);
        game->SetOption(kOptionTexturesQuality, 2, false);
        game->SetOption(kOptionDynamicShadowsBufferCount, 2, false);
        // One picture per screen refresh: an idle game sleeps between frames instead of spinning a core.
        game->SetOption(kOptionSwapInterval, 1, false);
        saved = game->Save(String(argv[1]));
        game->Release();
    }
    kernel->Shutdown();
    Log::Enable(true);
    if (!saved) {
        std::fprintf(stderr, "DemoGameWriter: could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("DemoGameWriter: %s written\n", argv[1]);
    return 0;
}
