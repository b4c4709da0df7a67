// The native function table, its registration list and the process-wide current table.
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"

#include <array>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using Q3VX::kAIFunctionIdentifiers;
using Q3VX::kAIFunctionSlotCount;

// Slots that receive no function, and the slot whose identifier is handed out twice.
constexpr uint32_t kEmptySlots[] = {AISlot::kDynamicsEmpty1, AISlot::kDynamicsEmpty2, AISlot::kHUDEmpty};
constexpr uint32_t kTwiceRegisteredSlot = AISlot::kSystemGetInstallationStatus;

constexpr bool IsEmptySlot(uint32_t slot) {
    for (const uint32_t empty : kEmptySlots) {
        if (slot == empty) return true;
    }
    return false;
}

// An identifier with its slot, in the table sorted by identifier.
struct IdentifierSlot {
    uint32_t identifier;
    uint32_t slot;
};
using SortedIdentifiers = std::array<IdentifierSlot, kAIFunctionSlotCount>;

// Moves the entry at `root` down the max-heap of the first `count` entries.
constexpr void SiftDown(SortedIdentifiers& heap, uint32_t root, uint32_t count) {
    while (2 * root + 1 < count) {
        uint32_t child = 2 * root + 1;
        if (child + 1 < count && heap[child].identifier < heap[child + 1].identifier) ++child;
        if (!(heap[root].identifier < heap[child].identifier)) return;
        const IdentifierSlot moved = heap[root];
        heap[root] = heap[child];
        heap[child] = moved;
        root = child;
    }
}

// The identifier table sorted by identifier (a heap sort, cheap enough to run at compile time).
constexpr SortedIdentifiers SortIdentifiers() {
    SortedIdentifiers sorted{};
    for (uint32_t i = 0; i < kAIFunctionSlotCount; ++i) {
        sorted[i] = IdentifierSlot{kAIFunctionIdentifiers[i].identifier, kAIFunctionIdentifiers[i].slot};
    }
    for (uint32_t root = kAIFunctionSlotCount / 2; root-- > 0;) SiftDown(sorted, root, kAIFunctionSlotCount);
    for (uint32_t end = kAIFunctionSlotCount - 1; end > 0; --end) {
        const IdentifierSlot largest = sorted[0];
        sorted[0] = sorted[end];
        sorted[end] = largest;
        SiftDown(sorted, 0, end);
    }
    return sorted;
}
constexpr SortedIdentifiers kSortedIdentifiers = SortIdentifiers();

constexpr bool AreRowsInSlotOrder() {
    for (uint32_t i = 0; i < kAIFunctionSlotCount; ++i) {
        if (kAIFunctionIdentifiers[i].slot != i + 1) return false;
    }
    return true;
}
constexpr bool AreIdentifiersDistinct() {
    for (uint32_t i = 1; i < kAIFunctionSlotCount; ++i) {
        if (kSortedIdentifiers[i - 1].identifier == kSortedIdentifiers[i].identifier) return false;
    }
    return true;
}
static_assert(AreRowsInSlotOrder(), "row s - 1 of the identifier table is slot s");
static_assert(AreIdentifiersDistinct(), "each identifier selects one slot");

// One entry of the registration list.
struct RegistrationEntry {
    uint32_t identifier;
    Q3VX::AINativeFunction function;
};

// The registration list: every slot in order with its package's native (Native_NoResult where there is
// none), the empty slots left out and getInstallationStatus's slot twice. Made once from the packages' native tables; a native
// naming a slot outside the table or an empty slot is left out.
struct RegistrationList {
    RegistrationEntry entries[AINativeAPI::kRegistrationCount];
    uint32_t count = 0;

    RegistrationList() {
        Q3VX::AINativeFunction functions[kAIFunctionSlotCount];
        for (Q3VX::AINativeFunction& function : functions) function = Native_NoResult;
        ScriptAPIPackage* const* packages = AIScriptAPI::GetPackages();
        for (uint32_t p = 0; p < kScriptPackageCount; ++p) {
            for (uint32_t n = 0; n < packages[p]->GetNativeCount(); ++n) {
                const ScriptAPINative* native = packages[p]->GetNativeAt(n);
                if (native->slot < 1 || native->slot > kAIFunctionSlotCount || IsEmptySlot(native->slot) ||
                    native->function == nullptr) {
                    continue;
                }
                functions[native->slot - 1] = native->function;
            }
        }
        for (uint32_t slot = 1; slot <= kAIFunctionSlotCount; ++slot) {
            if (IsEmptySlot(slot)) continue;
            const RegistrationEntry entry = {kAIFunctionIdentifiers[slot - 1].identifier, functions[slot - 1]};
            entries[count++] = entry;
            if (slot == kTwiceRegisteredSlot) entries[count++] = entry;
        }
    }
};

const RegistrationList& GetRegistrationList() {
    static const RegistrationList list;
    return list;
}

AINativeAPI* g_current = nullptr;

}  // namespace

AINativeAPI::AINativeAPI() {
    for (Q3VX::AINativeFunction& function : m_functions) function = Native_NoResult;
}

AINativeAPI::~AINativeAPI() {
    if (g_current == this) g_current = nullptr;
}

bool AINativeAPI::RegisterFunctions(Q3VX::AIEngineAPI* api) {
    if (api == nullptr) return false;
    const RegistrationList& list = GetRegistrationList();
    for (uint32_t i = 0; i < list.count; ++i) api->SetFunction(list.entries[i].identifier, list.entries[i].function);
    Log::MessageF(kLogCategoryDebug, "Registered %d native API functions", static_cast<int>(list.count));
    return true;
}

uint32_t AINativeAPI::FindSlot(uint32_t identifier) {
    uint32_t low = 0;
    uint32_t high = kAIFunctionSlotCount;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (kSortedIdentifiers[middle].identifier < identifier) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < kAIFunctionSlotCount && kSortedIdentifiers[low].identifier == identifier ? kSortedIdentifiers[low].slot
                                                                                         : 0;
}

AINativeAPI* AINativeAPI::GetCurrent() { return g_current; }

void AINativeAPI::SetCurrent(AINativeAPI* api) { g_current = api; }

void AINativeAPI::SetFunction(uint32_t identifier, Q3VX::AINativeFunction function) {
    const uint32_t slot = FindSlot(identifier);
    if (slot != 0) m_functions[slot - 1] = function;
}

}  // namespace EngineCore
}  // namespace Nalvora
