// The hud native setComponentPosition called through the engine function table (the table a plug-in receives) on
// a component of the local user's HUD (the handle kind-checked in the game's handle table, the component found
// live in a user's HUD, two percents converted and stored), beside a bare native of the same signature that reads
// the same three plug-in values and stores two floats into a plain record. Both loops keep one argument array,
// as a plug-in does.
#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kSetComponentPositionSlot = 371;

struct Place {
    float x = 0.0f;
    float y = 0.0f;
};
Place g_place;

// The bare native: the record is its own.
int StorePlace(int, const Q3VX::AIVariable* arguments, Q3VX::AIVariable*) {
    if (arguments[0].GetType() == Q3VX::AIVariable::kTypeHandle && arguments[0].GetHandleValue() != 0) {
        g_place.x = arguments[1].GetNumberValue() * 0.02f - 1.0f;
        g_place.y = arguments[2].GetNumberValue() * 0.02f - 1.0f;
    }
    return 0;
}

// A game with the local user's HUD holding a few components, the one moved behind a handle.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        native = GetNativeAPI()->GetFunctionAt(kSetComponentPositionSlot - 1);
        GamePlayer* user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
        HUDTree* tree = user->GetHUDTree();
        for (int i = 0; i < 8; ++i) tree->NewComponent(kComponentTypeLabel, nullptr);
        component = tree->NewComponent(kComponentTypeContainer, "Panel");
        handle = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindHUDComponent, component, false));
    }
    ~Host() { engine->EndCall(); }

    // The seconds of `calls` calls of the native; negative when the last place did not arrive.
    double Run(Q3VX::AINativeFunction function, uint64_t calls) {
        // Read through a volatile, as a plug-in reads its table: the reference is not inlined into the loop.
        Q3VX::AINativeFunction volatile called = function;
        Q3VX::AIVariable arguments[3], results[1];
        arguments[0].SetHandleValue(handle);
        arguments[2].SetNumberValue(50.0f);
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            arguments[1].SetNumberValue(static_cast<float>(n % 100));
            called(3, arguments, results);
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return component->position.y == 0.0f || g_place.y == 0.0f ? seconds : -1.0;
    }

    AIEngine* engine;
    HUDElement* component = nullptr;
    uint32_t handle = 0;
    Q3VX::AINativeFunction native = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("hud setComponentPosition native", "one component of nine",
                                         "bare native storing two floats", 2.0),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run(host->native, calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run(StorePlace, calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
