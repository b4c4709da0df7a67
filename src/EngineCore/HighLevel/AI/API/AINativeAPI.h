// The engine's own table of native functions, filled like a plug-in's through SetFunction: one slot per
// native function, selected by the function's fixed 32-bit identifier; and the registration that hands the
// engine's functions to any such table (the engine's own or a plug-in's).
//
// Memory contract: the Kernel creates it at start-up (tag 11); a slot holds a function once registration
// has written it. One table at a time is the process-wide current one (the first game's AI engine makes it
// so); destroying it leaves none current. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"

namespace Nalvora {
namespace EngineCore {

class AINativeAPI : public Q3VX::AIEngineAPI {
public:
    // Slots of the table.
    static constexpr uint32_t kFunctionCount = 1581;

    // Every slot empty until registration writes it.
    AINativeAPI();
    // No longer the current table when it was.
    ~AINativeAPI() override;

    // Calls the table's SetFunction once per engine native function with its identifier, logs "Registered
    // %d native API functions" (category 1) and answers true; false for a null table. The native functions
    // join the list as the script packages are built; until then the list is empty.
    static bool RegisterFunctions(Q3VX::AIEngineAPI* api);
    // The number of engine native functions RegisterFunctions hands out.
    static uint32_t GetRegisteredFunctionCount();

    // The process-wide current table (null when none): shared by every game's AI engine.
    static AINativeAPI* GetCurrent();
    static void SetCurrent(AINativeAPI* api);

    // Stores the function in the slot of the identifier; identifiers outside the table are ignored.
    void SetFunction(uint32_t identifier, Q3VX::AINativeFunction function) override;
    // The function of a slot (0-based), or null when the slot is outside the table.
    Q3VX::AINativeFunction GetFunctionAt(uint32_t slot) const { return slot < kFunctionCount ? m_functions[slot] : nullptr; }

private:
    Q3VX::AINativeFunction m_functions[kFunctionCount];
};

}  // namespace EngineCore
}  // namespace Nalvora
