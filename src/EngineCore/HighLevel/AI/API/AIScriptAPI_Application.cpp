// The application package: the game's frame time, its quit request and its native plug-in folders.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// application.getTotalFrameTime ( ): the seconds the game has run (the sum of its frame time steps); 0
// without a game.
int GetTotalFrameTime(lua_State* state) {
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    lua_pushnumber(state, game != nullptr ? game->GetTotalFrameTime() : 0.0f);
    return 1;
}

// application.quit ( ): the game stops and quits at the start of its next frame.
int Quit(lua_State* /*state*/) {
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    if (game != nullptr) game->RequestQuit();
    return 0;
}

// The folder name argument; empty when the argument is no string (a number is taken as its text).
String FolderNameArgument(lua_State* state) {
    size_t length = 0;
    const char* text = lua_type(state, 1) == LUA_TSTRING ? lua_tolstring(state, 1, &length) : nullptr;
    String name;
    if (text != nullptr) name.AppendBytes(static_cast<uint32_t>(length), text);
    return name;
}

// application.registerNativePlugin ( sFolder ): loads and registers the current game's plug-in folder; true
// when it is registered afterwards.
int RegisterNativePlugin(lua_State* state) {
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    const String name = FolderNameArgument(state);
    lua_pushboolean(state, game != nullptr && !name.IsEmpty() && game->LoadNativePluginFolder(name));
    return 1;
}

// application.isPluginRegistered ( sFolder ): whether the current game has a plug-in under that name.
int IsPluginRegistered(lua_State* state) {
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    lua_pushboolean(state, game != nullptr && game->IsNativePluginRegistered(FolderNameArgument(state)));
    return 1;
}

const ScriptAPIFunction kFunctions[] = {
    {"getTotalFrameTime", GuardedScriptFunction<GetTotalFrameTime>, "nTime", "", "", 0},
    {"quit", GuardedScriptFunction<Quit>, "", "", "", 0},
    {"registerNativePlugin", GuardedScriptFunction<RegisterNativePlugin>, "bOK", "sFolder", "", 0},
    {"isPluginRegistered", GuardedScriptFunction<IsPluginRegistered>, "bRegistered", "sFolder", "", 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 1},
};
constexpr uint32_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]) - 1;
// No constants: the end entry alone.
const ScriptAPIConstant kConstants[] = {
    {nullptr, Q3VX::AIVariable(), 1},
};

}  // namespace

AIScriptAPI_Application::AIScriptAPI_Application()
    : StaticScriptAPIPackage("application", kFunctions, kFunctionCount, kConstants, 0) {}

AIScriptAPI_Application& AIScriptAPI_Application::GetInstance() {
    static AIScriptAPI_Application instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
