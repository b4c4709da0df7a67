// The object native getTranslation in global space called through the engine function table (the table a
// plug-in receives) on 10,000 objects of a scene, beside the same script function, object.getTranslation,
// called through lua_pcall on the same objects. The figure is native time over script time.
#include <lua.hpp>

#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kObjectCount = 10000;
constexpr uint32_t kGetTranslationSlot = 857;

// A game whose AI engine holds the object package and a scene of 10,000 objects, each at (i, 2, 3) behind a
// handle, passed to the native in a plug-in value and to the script function as a Lua light userdata.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Object::GetInstance());
        native = GetNativeAPI()->GetFunctionAt(kGetTranslationSlot - 1);
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        for (uint32_t i = 0; i < kObjectCount; ++i) {
            Object* object = scene != nullptr ? scene->CreateObject(kTypeDummy) : nullptr;
            if (object != nullptr) object->GetTransform().SetTranslation(Vector3(float(i), 2, 3), kGlobalSpace);
            const uint32_t handle = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, object, false));
            handles.push_back(handle);
        }
        lua_getglobal(lua, "object");
        lua_getfield(lua, -1, "getTranslation");
        scriptFunction = luaL_ref(lua, LUA_REGISTRYINDEX);
        lua_pop(lua, 1);
    }
    ~Host() {
        engine->EndCall();
        if (scene != nullptr) scene->Release();
    }

    // The seconds of `calls` native calls over the objects in turn; negative when a result is wrong. Like a
    // plug-in, the loop keeps one argument array and writes each object's handle into it (the script side
    // pushes both arguments, as a script call must); both read the handles from the same array.
    double RunNative(uint64_t calls) {
        Q3VX::AIVariable arguments[2], results[3];
        arguments[1].SetNumberValue(0);
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0, i = 0; n < calls; ++n, i = i + 1 < kObjectCount ? i + 1 : 0) {
            arguments[0].SetHandleValue(handles[i]);
            isRight = native(2, arguments, results) == 3 && results[2].GetNumberValue() == 3.0f && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    // The same calls of the script function through lua_pcall.
    double RunScript(uint64_t calls) {
        double sum = 0;
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0, i = 0; n < calls; ++n, i = i + 1 < kObjectCount ? i + 1 : 0) {
            lua_rawgeti(lua, LUA_REGISTRYINDEX, scriptFunction);
            lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(handles[i])));
            lua_pushnumber(lua, 0);
            isRight = lua_pcall(lua, 2, 3, 0) == 0 && isRight;
            sum += lua_tonumber(lua, -1);
            lua_pop(lua, 3);
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight && sum == 3.0 * static_cast<double>(calls) ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    Scene* scene = nullptr;
    Q3VX::AINativeFunction native = nullptr;
    int scriptFunction = LUA_NOREF;
    std::vector<uint32_t> handles;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("object getTranslation native, global space", "10,000 objects",
                                         "object.getTranslation through lua_pcall", 0.1),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->RunNative(calls); };
                         sides.reference = [host](uint64_t calls) { return host->RunScript(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
