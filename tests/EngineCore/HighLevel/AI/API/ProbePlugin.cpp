// The probe plug-in: a native plug-in whose engine function table records every SetFunction call and files
// each function in the slot its identifier selects (through the public identifier table, as any plug-in
// does), so that tests can call any slot of the table the engine filled. It exports "GetPlugin", C entries
// for the tests in the process, and one AI package "probe" for scripts:
//   probe.getSetFunctionCount ( ): the number of SetFunction calls its table received;
//   probe.call ( nSlot, ... ): the native of the slot called with the other arguments; its results;
//   probe.storeChangedCopy ( sFrom, sTo, nSize ): reads the cache file sFrom into a block of the plug-in's own
//     memory of nSize bytes (cache.readFileIntoMemory), turns its lower-case letters upper-case and stores the
//     bytes read as the cache file sTo (cache.writeFileFromMemory); the two natives' results.
#include <cstdint>
#include <cstring>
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

// The slots of cache.getFileProperty, readFileIntoMemory and writeFileFromMemory, and kPropertySize.
constexpr uint32_t kGetFilePropertySlot = 131;
constexpr uint32_t kReadFileIntoMemorySlot = 133;
constexpr uint32_t kWriteFileFromMemorySlot = 134;
constexpr float kPropertySize = 6.0f;

int StoreChangedCopy(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    const Q3VX::AINativeFunction property = g_table.GetSlot(kGetFilePropertySlot);
    const Q3VX::AINativeFunction read = g_table.GetSlot(kReadFileIntoMemorySlot);
    const Q3VX::AINativeFunction write = g_table.GetSlot(kWriteFileFromMemorySlot);
    if (argumentCount < 3 || property == nullptr || read == nullptr || write == nullptr) return 0;
    const float size = arguments[2].GetType() == Q3VX::AIVariable::kTypeNumber ? arguments[2].GetNumberValue() : 0.0f;
    std::vector<char> block(size >= 1.0f && size <= 65536.0f ? static_cast<size_t>(size) : 1, '\0');
    Q3VX::AIVariable in[3] = {arguments[0], Q3VX::AIVariable(), Q3VX::AIVariable::Number(static_cast<float>(block.size()))};
    in[1].SetAddressValue(block.data());
    Q3VX::AIVariable room[kResultRoom];
    if (read(3, in, room) != 1) return 0;
    results[0] = room[0];
    // The bytes read: the file's size, which the block held whole when the read answered true.
    Q3VX::AIVariable query[2] = {arguments[0], Q3VX::AIVariable::Number(kPropertySize)};
    const bool isRead = room[0].GetBooleanValue() && property(2, query, room) == 1 &&
                        room[0].GetType() == Q3VX::AIVariable::kTypeNumber;
    const float count = isRead ? room[0].GetNumberValue() : 0.0f;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] >= 'a' && block[i] <= 'z') block[i] = static_cast<char>(block[i] - 'a' + 'A');
    }
    Q3VX::AIVariable out[3] = {arguments[1], Q3VX::AIVariable(), Q3VX::AIVariable::Number(count)};
    out[1].SetAddressValue(block.data());
    if (write(3, out, room) != 1) return 1;
    results[1] = room[0];
    return 2;
}

const Q3VX::AIFunction kFunctions[] = {
    {"getSetFunctionCount", GetSetFunctionCount},
    {"call", Call},
    {"storeChangedCopy", StoreChangedCopy},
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
