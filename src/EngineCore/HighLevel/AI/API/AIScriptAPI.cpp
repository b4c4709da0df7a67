// The engine's list of script packages and the handle arguments of script functions.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Every script package's name, in the order of the list.
const char* const kPackageNames[] = {
    "ai",         "animation", "application", "camera",   "collider",  "cache", "debug",  "dynamics",   "group",
    "hashtable",  "hud",       "input",       "light",    "log",       "math",  "mesh",   "microphone", "music",
    "navigation", "network",   "object",      "pixelmap", "projector", "scene", "sensor", "server",     "session",
    "sfx",        "shape",     "sound",       "string",   "system",    "table", "user",   "video",      "xml",
};

}  // namespace

// The packages built so far, in the list's order: ai first.
AIScriptAPI::AIScriptAPI() {
    AddPackage(&AIScriptAPI_AI::GetInstance());
    AddPackage(&AIScriptAPI_Application::GetInstance());
    AddPackage(&AIScriptAPI_Log::GetInstance());
}

bool AIScriptAPI::IsPackageName(const char* name, uint32_t length) {
    if (name == nullptr) return false;
    for (const char* package : kPackageNames) {
        if (std::strlen(package) == length && std::memcmp(package, name, length) == 0) return true;
    }
    return false;
}

bool GetScriptHandleArgument(lua_State* state, int index, uint32_t& kind, void*& object) {
    kind = 0;
    object = nullptr;
    if (lua_type(state, index) != LUA_TLIGHTUSERDATA) return false;
    const uintptr_t handle = reinterpret_cast<uintptr_t>(lua_touserdata(state, index));
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    const AIEngine* engine = game != nullptr ? game->GetAIEngine() : nullptr;
    if (engine == nullptr || handle == 0 || handle > engine->GetHandleCount()) return false;
    kind = engine->GetHandleKind(static_cast<uint32_t>(handle)) & 0xFF;
    object = engine->GetHandleObject(static_cast<uint32_t>(handle));
    return object != nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
