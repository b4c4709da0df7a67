// The table of statically linked native plug-ins.
#include "EngineCore/Q3VX/StaticNativePlugins.h"

namespace Nalvora {
namespace EngineCore {

namespace {

uint32_t g_count = 0;
NativePlugin* g_plugins[kMaxStaticNativePlugins] = {};
const char* g_identifiers[kMaxStaticNativePlugins] = {};

}  // namespace

bool RegisterStaticNativePlugin(NativePlugin* plugin, const char* identifier) {
    if (g_count >= kMaxStaticNativePlugins) return false;
    g_plugins[g_count] = plugin;
    g_identifiers[g_count] = identifier;
    ++g_count;
    return true;
}

uint32_t GetStaticNativePluginCount() { return g_count; }

NativePlugin* GetStaticNativePluginAt(uint32_t index) { return index < g_count ? g_plugins[index] : nullptr; }

const char* GetStaticNativePluginNameAt(uint32_t index) { return index < g_count ? g_identifiers[index] : nullptr; }

}  // namespace EngineCore
}  // namespace Nalvora
