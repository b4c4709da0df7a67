// The engine's own table of native functions, filled like a plug-in's through SetFunction: one slot per
// native function, selected by the function's fixed 32-bit identifier.
//
// Memory contract: the Kernel creates it at start-up (tag 11); a slot holds a function once registration
// has written it. Main thread only.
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
    ~AINativeAPI() override {}

    // Stores the function in the slot of the identifier; identifiers outside the table are ignored (no
    // native function has an identifier in this build yet).
    void SetFunction(uint32_t identifier, Q3VX::AINativeFunction function) override;
    // The function of a slot (0-based), or null when the slot is outside the table.
    Q3VX::AINativeFunction GetFunctionAt(uint32_t slot) const { return slot < kFunctionCount ? m_functions[slot] : nullptr; }

private:
    Q3VX::AINativeFunction m_functions[kFunctionCount];
};

}  // namespace EngineCore
}  // namespace Nalvora
