// The table of native plug-ins linked into the program itself: up to 64 plug-in objects, each with the
// identifier under which the game registers it. A program that carries such plug-ins registers them before
// any game starts; the player carries none, so its table stays empty. Main thread only.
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

}  // namespace EngineCore
}  // namespace Nalvora
