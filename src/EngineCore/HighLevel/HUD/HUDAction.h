// A named action of a user's HUD: the four call arguments its commands read (kRuntimeValueCallArgument0 to
// 3) and whether the HUD runs it.
//
// Memory contract: owned by its HUDTree, which allocates it with Memory::Alloc(sizeof(HUDAction),
// kMemoryTagHUD) and placement new and destroys it with the tree. Each argument value is a Buffer that keeps
// its storage from one call to the next. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class HUDTree;

class HUDAction {
public:
    static constexpr uint32_t kMaxCallArguments = 4;
    // Type byte of a call argument.
    enum CallArgumentType : uint8_t {
        kCallArgumentNone = 0,
        kCallArgumentBoolean = 1,
        kCallArgumentNumber = 2,
        kCallArgumentString = 3,
    };

    HUDAction(HUDTree* tree, const String& name);
    HUDAction(const HUDAction&) = delete;
    HUDAction& operator=(const HUDAction&) = delete;

    const String& GetName() const { return m_name; }
    HUDTree* GetTree() const { return m_tree; }
    // True while the action is in its tree's list of running actions.
    bool IsRunning() const;

    // --- Call arguments ---
    // Every slot in use becomes none and none is in use.
    void ClearCallArguments();
    // Fill the next slot (false when all four are in use): a boolean is one byte 0 or 1, a number a 4-byte
    // float, a string its text and zero.
    bool AddBooleanCallArgument(bool value);
    bool AddNumberCallArgument(float value);
    bool AddStringCallArgument(const String& value);
    uint8_t GetCallArgumentCount() const { return m_callArgumentCount; }
    // Slots past the count are none.
    uint8_t GetCallArgumentType(uint32_t index) const {
        return index < kMaxCallArguments ? m_callArgumentTypes[index] : uint8_t(kCallArgumentNone);
    }
    const Buffer& GetCallArgumentValue(uint32_t index) const { return m_callArgumentValues[index]; }

private:
    bool AddCallArgument(uint8_t type, uint32_t size, const void* bytes);

    HUDTree* m_tree;
    String m_name;
    uint8_t m_callArgumentTypes[kMaxCallArguments];
    Buffer m_callArgumentValues[kMaxCallArguments];
    uint8_t m_callArgumentCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
