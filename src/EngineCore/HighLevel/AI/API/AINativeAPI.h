// The engine's own table of native functions, filled like a plug-in's through SetFunction: one slot per
// native function, selected by the function's fixed 32-bit identifier (Q3VXAIFunctionIdentifiers.h); and the
// registration that hands the engine's functions to any such table (the engine's own or a plug-in's).
//
// Memory contract: the Kernel creates it at start-up (tag 11); every slot holds Native_NoResult from
// construction until registration writes it, so no slot is ever undefined. The registration list is built
// once, on the first registration, in static storage. One table at a time is the process-wide current one
// (the first game's AI engine makes it so); destroying it leaves none current. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"

namespace Nalvora {
namespace EngineCore {

class AINativeAPI : public Q3VX::AIEngineAPI {
public:
    // Slots of the table.
    static constexpr uint32_t kFunctionCount = Q3VX::kAIFunctionSlotCount;
    // Calls of SetFunction one registration makes: every slot but the three that receive no function, and
    // getInstallationStatus's slot twice.
    static constexpr uint32_t kRegistrationCount = kFunctionCount - 3 + 1;

    // Every slot holds Native_NoResult.
    AINativeAPI();
    // No longer the current table when it was.
    ~AINativeAPI() override;

    // Calls the table's SetFunction once per entry of the registration list, in slot order: each slot's
    // identifier with its package's native, or Native_NoResult where the package has none yet; no call for
    // the three empty slots (AISlot::kDynamicsEmpty1, kDynamicsEmpty2, kHUDEmpty); the slot of
    // system.getInstallationStatus twice with the same function. Then logs "Registered %d native API
    // functions" (category 1) with the number of calls made and answers true; false for a null table.
    static bool RegisterFunctions(Q3VX::AIEngineAPI* api);
    // The number of SetFunction calls RegisterFunctions makes.
    static uint32_t GetRegisteredFunctionCount() { return kRegistrationCount; }

    // The slot (1 to kFunctionCount) that the identifier selects; 0 for an unknown identifier.
    static uint32_t FindSlot(uint32_t identifier);

    // The process-wide current table (null when none): shared by every game's AI engine.
    static AINativeAPI* GetCurrent();
    static void SetCurrent(AINativeAPI* api);

    // Stores the function in the slot of the identifier, found by bisection of the sorted identifiers;
    // unknown identifiers are ignored.
    void SetFunction(uint32_t identifier, Q3VX::AINativeFunction function) override;
    // The function of a slot (0-based), or null when the slot is outside the table.
    Q3VX::AINativeFunction GetFunctionAt(uint32_t slot) const { return slot < kFunctionCount ? m_functions[slot] : nullptr; }

private:
    Q3VX::AINativeFunction m_functions[kFunctionCount];
};

}  // namespace EngineCore
}  // namespace Nalvora
