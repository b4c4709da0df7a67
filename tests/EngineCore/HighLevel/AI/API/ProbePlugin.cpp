// The probe plug-in: a native plug-in whose engine function table records every SetFunction call and files
// each function in the slot its identifier selects (through the public identifier table, as any plug-in
// does), so that tests can call any slot of the table the engine filled. It exports "GetPlugin", C entries
// for the tests in the process, and one AI package "probe" for scripts:
//   probe.getSetFunctionCount ( ): the number of SetFunction calls its table received;
//   probe.call ( nSlot, ... ): the native of the slot called with the other arguments; its results.
#include <cstdint>
#include <vector>

#include "EngineCore/Q3VX/NativePlugin.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"

using Nalvora::EngineCore::NativePlugin;
using Nalvora::EngineCore::NativePluginConstant;
using Nalvora::EngineCore::NativePluginPackage;
using Nalvora::EngineCore::SNDDevice;

namespace {

// The most results any native writes, and the room a call gives them.
constexpr int kResultRoom = 16;

struct SetFunctionCall {
    uint32_t identifier;
    Q3VX::AINativeFunction function;
};

class ProbeTable : public Q3VX::AIEngineAPI {
public:
    void SetFunction(uint32_t identifier, Q3VX::AINativeFunction function) override {
        calls.push_back({identifier, function});
        for (const Q3VX::AIFunctionIdentifier& row : Q3VX::kAIFunctionIdentifiers) {
            if (row.identifier == identifier) slots[row.slot - 1] = function;
        }
    }
    // Slot numbers from 1; null for a slot never filled or outside the table.
    Q3VX::AINativeFunction GetSlot(uint32_t slot) const {
        return slot >= 1 && slot <= Q3VX::kAIFunctionSlotCount ? slots[slot - 1] : nullptr;
    }

    std::vector<SetFunctionCall> calls;
    Q3VX::AINativeFunction slots[Q3VX::kAIFunctionSlotCount] = {};
};

ProbeTable g_table;

int GetSetFunctionCount(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    results[0].SetNumberValue(static_cast<float>(g_table.calls.size()));
    return 1;
}

// The slot number is the first argument; a slot without a function answers nothing.
int Call(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    if (argumentCount < 1) return 0;
    const float number = arguments[0].GetType() == Q3VX::AIVariable::kTypeNumber ? arguments[0].GetNumberValue() : 0.0f;
    const Q3VX::AINativeFunction function =
        number >= 1.0f && number <= static_cast<float>(Q3VX::kAIFunctionSlotCount) ? g_table.GetSlot(static_cast<uint32_t>(number))
                                                                                    : nullptr;
    if (function == nullptr) return 0;
    Q3VX::AIVariable room[kResultRoom];
    const int count = function(argumentCount - 1, arguments + 1, room);
    for (int i = 0; i < count && i < kResultRoom; ++i) results[i] = room[i];
    return count < 0 ? 0 : count > kResultRoom ? kResultRoom : count;
}

const Q3VX::AIFunction kFunctions[] = {
    {"getSetFunctionCount", GetSetFunctionCount},
    {"call", Call},
};

class ProbePackage : public NativePluginPackage {
public:
    const char* GetName() const override { return "probe"; }
    uint32_t GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    uint32_t GetConstantCount() const override { return 0; }
    const Q3VX::AIFunction* GetFunctionAt(uint32_t index) const override { return &kFunctions[index]; }
    const NativePluginConstant* GetConstantAt(uint32_t) const override { return nullptr; }
};

class ProbePlugin : public NativePlugin {
public:
    uint32_t GetSDKVersion() const override { return 0x01090200u; }
    void SetContentsDirectory(const char*) override {}
    Q3VX::AIEngineAPI* GetAIEngineAPI() override { return &g_table; }
    uint32_t GetAIPackageCount() const override { return 1; }
    NativePluginPackage* GetAIPackageAt(uint32_t index) override { return index == 0 ? &m_package : nullptr; }
    void SetPlatformPointer1(void*) override {}
    void SetGraphicDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    void OnEngineEvent(uint32_t, uint32_t, uint32_t) override {}
    void SetPlatformPointer2(void*) override {}
    uint32_t GetAudioBackendCount() override { return 0; }
    SNDDevice::PluginBackend* GetAudioBackendAt(uint32_t) override { return nullptr; }

private:
    ProbePackage m_package;
};

ProbePlugin g_plugin;

}  // namespace

extern "C" __attribute__((visibility("default"))) NativePlugin* GetPlugin() { return &g_plugin; }

// The SetFunction calls recorded so far, in order: their number, and the identifier and function of one.
extern "C" __attribute__((visibility("default"))) uint32_t Q3VProbePlugin_GetCallCount() {
    return static_cast<uint32_t>(g_table.calls.size());
}
extern "C" __attribute__((visibility("default"))) void Q3VProbePlugin_GetCallAt(uint32_t index, uint32_t* identifier,
                                                                                 Q3VX::AINativeFunction* function) {
    *identifier = index < g_table.calls.size() ? g_table.calls[index].identifier : 0;
    *function = index < g_table.calls.size() ? g_table.calls[index].function : nullptr;
}
// Forgets the recorded calls and empties the table.
extern "C" __attribute__((visibility("default"))) void Q3VProbePlugin_Clear() {
    g_table.calls.clear();
    for (Q3VX::AINativeFunction& slot : g_table.slots) slot = nullptr;
}
// The function of a slot (from 1) of the filled table; null when none.
extern "C" __attribute__((visibility("default"))) Q3VX::AINativeFunction Q3VProbePlugin_GetSlot(uint32_t slot) {
    return g_table.GetSlot(slot);
}
// Calls the native of a slot (from 1) of the filled table with the caller's arrays; -1 when the slot has none.
extern "C" __attribute__((visibility("default"))) int Q3VProbePlugin_Call(uint32_t slot, int argumentCount,
                                                                           const Q3VX::AIVariable* arguments,
                                                                           Q3VX::AIVariable* results) {
    const Q3VX::AINativeFunction function = g_table.GetSlot(slot);
    return function != nullptr ? function(argumentCount, arguments, results) : -1;
}
