// The probe plug-in: a native plug-in whose engine function table records every SetFunction call and files
// each function in the slot its identifier selects (through the public identifier table, as any plug-in
// does), so that tests can call any slot of the table the engine filled. It exports "GetPlugin", C entries
// for the tests in the process, and one AI package "probe" for scripts:
//   probe.getSetFunctionCount ( ): the number of SetFunction calls its table received;
//   probe.call ( nSlot, ... ): the native of the slot called with the other arguments; its results;
//   probe.storeChangedCopy ( sFrom, sTo, nSize ): reads the cache file sFrom into a block of the plug-in's own
//     memory of nSize bytes (cache.readFileIntoMemory), turns its lower-case letters upper-case and stores the
//     bytes read as the cache file sTo (cache.writeFileFromMemory); the two natives' results;
//   probe.callWithBlock ( nSlot, nPosition, nSize, nLength, nByte1, ..., nByteLength, ... ): the native of the slot
//     called with the arguments after the bytes and the address of a block of the plug-in's own memory inserted as
//     its argument nPosition (from 1): nSize bytes (1 to 1 MiB) filled with the nLength bytes given (1 to 16, each
//     0 to 255), repeated; its results. A native that reads the plug-in's memory (colours, pixels, file bytes) is
//     called as a plug-in would call it.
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

// The function of the slot a number names; null for anything else.
Q3VX::AINativeFunction SlotOf(const Q3VX::AIVariable& slot) {
    const float number = slot.GetType() == Q3VX::AIVariable::kTypeNumber ? slot.GetNumberValue() : 0.0f;
    return number >= 1.0f && number <= static_cast<float>(Q3VX::kAIFunctionSlotCount)
               ? g_table.GetSlot(static_cast<uint32_t>(number))
               : nullptr;
}

// Calls the function with the arguments, its results copied into the caller's room.
int Forward(Q3VX::AINativeFunction function, int argumentCount, const Q3VX::AIVariable* arguments,
            Q3VX::AIVariable* results) {
    Q3VX::AIVariable room[kResultRoom];
    const int count = function(argumentCount, arguments, room);
    for (int i = 0; i < count && i < kResultRoom; ++i) results[i] = room[i];
    return count < 0 ? 0 : count > kResultRoom ? kResultRoom : count;
}

// The slot number is the first argument; a slot without a function answers nothing.
int Call(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    const Q3VX::AINativeFunction function = argumentCount >= 1 ? SlotOf(arguments[0]) : nullptr;
    return function != nullptr ? Forward(function, argumentCount - 1, arguments + 1, results) : 0;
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

// The most arguments callWithBlock passes on, the block's address included; the longest pattern and largest block.
constexpr int kArgumentRoom = 32;
constexpr float kLongestPattern = 16.0f;
constexpr float kLargestBlock = 1048576.0f;

// Nothing is called for a slot without a function, a position outside the arguments, a size or pattern outside
// its range, or a byte that is not a number from 0 to 255.
int CallWithBlock(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    if (argumentCount < 4) return 0;
    const Q3VX::AINativeFunction function = SlotOf(arguments[0]);
    const float position = arguments[1].GetNumberValue();
    const float size = arguments[2].GetNumberValue();
    const float length = arguments[3].GetNumberValue();
    if (function == nullptr || !(size >= 1.0f && size <= kLargestBlock) || !(length >= 1.0f && length <= kLongestPattern))
        return 0;
    const int first = 4 + static_cast<int>(length);  // the natives' own first argument
    const int passed = argumentCount - first + 1;     // their arguments and the address
    if (first > argumentCount || passed > kArgumentRoom || !(position >= 1.0f && position <= static_cast<float>(passed)))
        return 0;
    uint8_t pattern[16];
    for (int i = 4; i < first; ++i) {
        const float byte = arguments[i].GetType() == Q3VX::AIVariable::kTypeNumber ? arguments[i].GetNumberValue() : -1.0f;
        if (!(byte >= 0.0f && byte <= 255.0f)) return 0;
        pattern[i - 4] = static_cast<uint8_t>(byte);
    }
    std::vector<uint8_t> block(static_cast<size_t>(size));
    for (size_t i = 0; i < block.size(); ++i) block[i] = pattern[i % static_cast<size_t>(length)];
    Q3VX::AIVariable in[kArgumentRoom];
    const int at = static_cast<int>(position) - 1;
    for (int i = 0, from = first; i < passed; ++i) {
        if (i == at) {
            in[i].SetAddressValue(block.data());
        } else {
            in[i] = arguments[from++];
        }
    }
    return Forward(function, passed, in, results);
}

const Q3VX::AIFunction kFunctions[] = {
    {"getSetFunctionCount", GetSetFunctionCount},
    {"call", Call},
    {"storeChangedCopy", StoreChangedCopy},
    {"callWithBlock", CallWithBlock},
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
