// The table of statically linked native plug-ins and the registry of plug-in entries.
#include "EngineCore/Q3VX/StaticNativePlugins.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Two fixed, append-only tables, each filled from index 0 behind its own count, which the readers
// check before they touch a slot. Nothing is removed or compared, so an index stays valid once
// given and a plug-in registered twice takes two slots.
uint32_t g_count = 0;
NativePlugin* g_plugins[kMaxStaticNativePlugins] = {};
const char* g_identifiers[kMaxStaticNativePlugins] = {};

uint32_t g_entryCount = 0;
void* g_entryPointers[kMaxPluginEntries] = {};
// Stored column first: value 3 of entry 7 is at [2][7].
uint32_t g_entryValues[kPluginEntryValueCount][kMaxPluginEntries] = {};

}  // namespace

bool RegisterStaticNativePlugin(NativePlugin* plugin, const char* identifier) {
    if (g_count >= kMaxStaticNativePlugins) return false;
    g_plugins[g_count] = plugin;
    // Written at the same index as the object, so both getters describe one plug-in for one index.
    g_identifiers[g_count] = identifier;
    ++g_count;
    return true;
}

uint32_t GetStaticNativePluginCount() { return g_count; }

NativePlugin* GetStaticNativePluginAt(uint32_t index) { return index < g_count ? g_plugins[index] : nullptr; }

const char* GetStaticNativePluginNameAt(uint32_t index) { return index < g_count ? g_identifiers[index] : nullptr; }

bool RegisterPluginEntry(void* pointer, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4) {
    if (g_entryCount >= kMaxPluginEntries) return false;
    g_entryPointers[g_entryCount] = pointer;
    g_entryValues[0][g_entryCount] = value1;
    g_entryValues[1][g_entryCount] = value2;
    g_entryValues[2][g_entryCount] = value3;
    g_entryValues[3][g_entryCount] = value4;
    ++g_entryCount;
    return true;
}

uint32_t GetPluginEntryCount() { return g_entryCount; }

void* GetPluginEntryAt(uint32_t index) { return index < g_entryCount ? g_entryPointers[index] : nullptr; }

uint32_t GetPluginEntryValue(uint32_t column, uint32_t index) {
    // Columns count from 1, so 0 must be refused before the subtraction below, where it would
    // wrap.
    if (column < 1 || column > kPluginEntryValueCount || index >= g_entryCount) return 0;
    return g_entryValues[column - 1][index];
}

}  // namespace EngineCore
}  // namespace Nalvora
