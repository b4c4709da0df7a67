// The table of native plug-ins linked into the program itself: up to 64 plug-in objects, each with the
// identifier under which the game registers it. A program that carries such plug-ins registers them before
// any game starts; the player carries none, so its table stays empty. Beside it, a registry of up to 1024
// plug-in entries (a pointer and four values each) that linked-in plug-ins may fill; nothing in the player
// reads it. Both tables hold full pointers. Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class NativePlugin;

constexpr uint32_t kMaxStaticNativePlugins = 64;

// Appends the pair (the identifier text is kept, not copied); false when the table is full.
bool RegisterStaticNativePlugin(NativePlugin* plugin, const char* identifier);
uint32_t GetStaticNativePluginCount();
// The plug-in object and its identifier; null at or past the count.
NativePlugin* GetStaticNativePluginAt(uint32_t index);
const char* GetStaticNativePluginNameAt(uint32_t index);

constexpr uint32_t kMaxPluginEntries = 1024;
constexpr uint32_t kPluginEntryValueCount = 4;

// Appends an entry; false when the registry is full.
bool RegisterPluginEntry(void* pointer, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4);
uint32_t GetPluginEntryCount();
// The entry's pointer, and its value of column 1 to 4; null or 0 at or past the count or for another column.
void* GetPluginEntryAt(uint32_t index);
uint32_t GetPluginEntryValue(uint32_t column, uint32_t index);

}  // namespace EngineCore
}  // namespace Nalvora
