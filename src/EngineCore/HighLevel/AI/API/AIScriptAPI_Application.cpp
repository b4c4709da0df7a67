// The application package: the game's frame time, its options, its quit request, its native plug-in folders and the
// calling user's scene.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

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

// application.setOption ( kOption, nValue ): stores the option word in the current game and applies it. A
// boolean value counts as 1 or 0 and anything but a number or a boolean as 0; the float options (texture mipmap
// bias, stereoscopic separation and convergence, shadow depth bias, stereoscopic distortion) keep the float's
// bits, every other option takes the value truncated toward zero (a negative one as its two's complement). An
// id outside the table is refused by the game with its warning.
int SetOption(lua_State* state) {
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    if (game == nullptr) return 0;
    float value = 0.0f;
    if (lua_type(state, 2) == LUA_TBOOLEAN) {
        value = lua_toboolean(state, 2) ? 1.0f : 0.0f;
    } else if (lua_type(state, 2) == LUA_TNUMBER) {
        value = static_cast<float>(lua_tonumber(state, 2));
    }
    const double number = lua_type(state, 1) == LUA_TNUMBER ? lua_tonumber(state, 1) : -1.0;
    const uint32_t id = number >= 0.0 && number < 4294967296.0 ? static_cast<uint32_t>(number) : UINT32_MAX;
    const bool isFloat = id == 24 || id == 31 || id == 32 || id == 36 || (id >= 63 && id <= 70);
    uint32_t word;
    if (isFloat) {
        std::memcpy(&word, &value, sizeof(word));
    } else {
        word = static_cast<uint32_t>(SaturatingTruncate(value, INT32_MIN, UINT32_MAX));
    }
    game->SetOption(id, word, true);
    return 0;
}

// The text of a string argument; empty when the argument is no string (a number is taken as its text).
String StringArgument(lua_State* state, int index) {
    size_t length = 0;
    const char* text = lua_type(state, index) == LUA_TSTRING ? lua_tolstring(state, index, &length) : nullptr;
    String name;
    if (text != nullptr) name.AppendBytes(static_cast<uint32_t>(length), text);
    return name;
}

// The folder name argument.
String FolderNameArgument(lua_State* state) { return StringArgument(state, 1); }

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

// The user whose AI model instance runs the calling script, or null.
GamePlayer* CallingUser(const Game* game) {
    const AIEngine* engine = game != nullptr ? game->GetAIEngine() : nullptr;
    const AIModelInstance* instance = engine != nullptr ? engine->GetCurrentInstance() : nullptr;
    return instance != nullptr ? instance->GetOwnerUser() : nullptr;
}

// application.setCurrentUserScene ( sName, sStreamingURL = "" ): loads the game's scene of that name and puts
// the calling user in it; false, leaving the user without a scene, when the game has no such scene or it
// cannot be loaded. A name with a folder is first made known to the game. Given exactly two arguments, the
// second becomes the data folder of the scene's terrain (where its chunk files stream from).
int SetCurrentUserScene(lua_State* state) {
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    GamePlayer* user = CallingUser(game);
    const String name = FolderNameArgument(state);
    if (user == nullptr || name.IsEmpty()) {
        lua_pushboolean(state, 0);
        return 1;
    }
    if (name.Find("/") != String::kNotFound) game->LoadScene(name, 3);
    Scene* scene = game->FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene != nullptr && scene == user->GetScene()) {
        lua_pushboolean(state, 1);
        return 1;
    }
    Log::MessageF(kLogCategoryScripting, "Changing current user scene to : '%s'", name.GetBuffer());
    if (user->GetScene() != nullptr) game->AddRunningScene(user->GetScene()->GetID());
    const bool isLoaded = scene != nullptr && scene->Load(false);
    user->SetScene(isLoaded ? scene : nullptr);
    if (isLoaded && lua_gettop(state) == 2 && scene->GetTerrain() != nullptr) {
        scene->GetTerrain()->SetDataFolder(StringArgument(state, 2));
    }
    lua_pushboolean(state, isLoaded ? 1 : 0);
    return 1;
}

const ScriptAPIFunction kFunctions[] = {
    {"setCurrentUserScene", GuardedScriptFunction<SetCurrentUserScene>, "bOK", "sName, sStreamingURL", "", 0},
    {"getTotalFrameTime", GuardedScriptFunction<GetTotalFrameTime>, "nTime", "", "", 0},
    {"setOption", GuardedScriptFunction<SetOption>, "", "kOption, nValue", "", 0},
    {"quit", GuardedScriptFunction<Quit>, "", "", "", 0},
    {"registerNativePlugin", GuardedScriptFunction<RegisterNativePlugin>, "bOK", "sFolder", "", 0},
    {"isPluginRegistered", GuardedScriptFunction<IsPluginRegistered>, "bRegistered", "sFolder", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_Application::AIScriptAPI_Application()
    : StaticScriptAPIPackage("application", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Application& AIScriptAPI_Application::GetInstance() {
    static AIScriptAPI_Application instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
