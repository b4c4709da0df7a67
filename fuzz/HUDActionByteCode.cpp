// Runs every HUD action argument reader, PeekArgumentKind and Reset over arbitrary byte code, with value slots of
// each kind for the runtime values to read; then interprets the code at several time steps, runs it to its end
// and steps its tree, which holds a second action, a timer and a component for handles to name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace HUDActionByteCodeHarness {

HUDTree* MakeTree() {
    HUDTree* tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
    HUDAction* other = tree->NewAction("other");
    other->BeginCommand(kCommandTypeSleep);
    other->PushNumberArgument(50.0f);
    other->EndCommand();
    HUDTimer* timer = tree->NewTimer("timer");
    timer->onTickAction = other;
    timer->flags = HUDTimer::kRunning;
    timer->tickTime = 0.1f;
    tree->NewComponent(kComponentTypeContainer, "box");
    return tree;
}

HUDAction* MakeAction(HUDTree* tree) {
    tree->SetPressPosition(0, Vector2(0.25f, -0.5f));
    tree->SetCursorPosition(Vector2(0.5f, 0.5f));
    HUDAction* action = tree->NewAction("fuzz");
    action->AddStringCallArgument(String("text"));
    action->AddNumberCallArgument(2.0f);
    action->AddBooleanCallArgument(true);
    action->AddObjectCallArgument(7);
    action->SetRegisterNumber(0, 1.0f);
    action->SetRegisterString(1, "register");
    action->SetRegisterBoolean(2, false);
    return action;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFF) return 0;
    static HUDTree* tree = MakeTree();
    static HUDAction* action = MakeAction(tree);
    tree->StopAllActions(false);
    if (!action->SetByteCode(data, static_cast<uint32_t>(size))) return 0;
    action->Reset();
    volatile uint32_t sink = 0;
    const uint32_t limit = static_cast<uint32_t>(size) * 2 + 16;
    for (uint32_t step = 0; step < limit && !action->IsAtEnd(); ++step) {
        switch (step % 6) {
            case 0: {
                // Its bits: a number read may be negative or past 32 bits, which has no unsigned value.
                const float number = action->ReadNumberArgument();
                uint32_t bits = 0;
                std::memcpy(&bits, &number, sizeof(bits));
                sink = sink + bits;
                break;
            }
            case 1: sink = sink + action->ReadPointerArgument(); break;
            case 2: sink = sink + (action->ReadBooleanArgument() ? 1u : 0u); break;
            case 3: {
                const char* text = action->ReadStringArgument();
                // The text must be whole and terminated inside the code or a slot.
                while (text != nullptr && *text != 0) sink = sink + static_cast<uint8_t>(*text++);
                break;
            }
            case 4: sink = sink + action->PeekArgumentKind(); break;
            default:
                if (step == 5) action->Reset();
                break;
        }
    }

    // The interpreter ends every call within the code's length and RunToEnd within its step bound.
    action->Reset();
    static const float kSteps[] = {0.0f, 0.016f, 0.25f, 10000.0f};
    for (float dt : kSteps) {
        bool done = false;
        action->Execute(dt, done);
    }
    action->RunToEnd();
    tree->CallAction(action);
    for (float dt : kSteps) tree->Update(dt);
    tree->FinishAllActions(true);
    tree->Update(0.0f);
    return 0;
}

}  // namespace HUDActionByteCodeHarness
