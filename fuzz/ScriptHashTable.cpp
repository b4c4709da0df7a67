// Takes arbitrary bytes as a script's calls of the hashtable package in a running game: each call picks a
// function, up to three tables (made by newInstance, nested in them, or light userdata that name no table),
// a key and a value (a number, the key's text, a boolean, nil, a Lua table or one of the tables), so that
// tables are stored into themselves, replaced by what they hold and copied onto their own entries. A run ends
// once the tables hold more than kMostEntries entries: a table stored into itself doubles, and a hundred calls each
// copying and releasing tables near the engine's copy limit take longer than the fuzzer allows an input (that
// limit is tested apart). The bytes are also read as a number, tested as numeric and qualified as a resource name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "FuzzGame.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace ScriptHashTableHarness {

Game* game = nullptr;
AIModel* model = nullptr;

const char* const kFunctions[] = {"isEmpty", "getSize", "get",    "getAt",    "getIndex",    "getKeyAt", "set",
                                  "empty",   "add",     "remove", "contains", "newInstance", "copy"};
constexpr uint32_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);
constexpr uint8_t kCopy = 12;
// Lua globals t0 .. t3 hold the tables a run has reached.
constexpr uint32_t kSlots = 4;
constexpr uint32_t kMostEntries = 4096;

void Release() {
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    game->Release();
    model->Release();
    Kernel::GetInstance()->Shutdown();
}

// Pushes the slot's table, a light userdata that names none, or nil.
void PushTable(lua_State* lua, uint8_t byte) {
    if (byte < 0xF0) {
        lua_getglobal(lua, ("t" + std::to_string(byte % kSlots)).c_str());
    } else {
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(byte)));
    }
}

// The entries of the hash tables the slots name, nested ones included, counted until past kMostEntries.
uint32_t CountSlotEntries(lua_State* lua, const AIEngine& engine) {
    std::vector<const AIVariableArray*> pending;
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        lua_getglobal(lua, ("t" + std::to_string(slot)).c_str());
        uint32_t kind = 0;
        void* object = nullptr;
        const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(lua, -1)));
        if (engine.GetHandle(handle, kind, object) && (kind & 0xFF) == kAIHandleKindHashTable && object != nullptr) {
            pending.push_back(&static_cast<const AIVariableHashTable*>(object)->GetValues());
        }
        lua_pop(lua, 1);
    }
    uint32_t count = 0;
    while (!pending.empty() && count <= kMostEntries) {
        const AIVariableArray& values = *pending.back();
        pending.pop_back();
        count += values.GetCount();
        for (const AIVariable& value : values) {
            if (const AIVariableArray* table = value.GetTableValue()) pending.push_back(table);
            if (const AIVariableHashTable* pairs = value.GetHashTableValue()) pending.push_back(&pairs->GetValues());
        }
    }
    return count;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    game = FuzzSupport::StartGame();
    Kernel* kernel = Kernel::GetInstance();
    game->GetAIEngine()->RegisterPackage(&AIScriptAPI_HashTable::GetInstance());
    model = static_cast<AIModel*>(
        kernel->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("Menus/Main/MenuAI")));
    if (model == nullptr) std::abort();
    std::atexit(Release);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Q3VX::AIVariable value;
    value.SetStringValue(text.c_str());
    value.GetNumberValue();
    value.IsNumeric();
    QualifyResourceName(String(text.c_str()), model);

    AIEngine* engine = game->GetAIEngine();
    lua_State* lua = engine->GetLuaState();
    lua_settop(lua, 0);
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        lua_getglobal(lua, "hashtable");
        lua_getfield(lua, -1, "newInstance");
        lua_call(lua, 0, 1);
        lua_setglobal(lua, ("t" + std::to_string(slot)).c_str());
        lua_pop(lua, 1);
    }
    FuzzSupport::ByteReader reader{data, size};
    while (!reader.IsDone()) {
        const uint8_t function = reader.Next() % kFunctionCount;
        const uint8_t target = reader.Next();
        const uint8_t keyByte = reader.Next();
        const uint8_t valueKind = reader.Next();
        const uint8_t valueByte = reader.Next();
        lua_getglobal(lua, "hashtable");
        lua_getfield(lua, -1, kFunctions[function]);
        PushTable(lua, target);
        // Keys: a few short texts, so that calls meet each other's keys; numbers for the index functions; the
        // table to copy for copy.
        if (function == kCopy) {
            PushTable(lua, keyByte);
        } else if (keyByte & 0x80) {
            lua_pushnumber(lua, static_cast<lua_Number>(static_cast<int8_t>(keyByte << 1)) / 4.0);
        } else {
            lua_pushlstring(lua, "abcdefgh", keyByte % 4);
        }
        switch (valueKind % 6) {
            case 0:
                lua_pushnumber(lua, valueByte);
                break;
            case 1:
                lua_pushlstring(lua, "xyz", valueByte % 4);
                break;
            case 2:
                lua_pushboolean(lua, valueByte & 1);
                break;
            case 3:
                lua_pushnil(lua);
                break;
            case 4:
                lua_newtable(lua);
                break;
            default:
                PushTable(lua, valueByte);
                break;
        }
        lua_call(lua, 3, LUA_MULTRET);
        // A handle a getter gives (a nested table) takes a slot.
        if (lua_type(lua, -1) == LUA_TLIGHTUSERDATA) {
            lua_pushvalue(lua, -1);
            lua_setglobal(lua, ("t" + std::to_string(valueByte % kSlots)).c_str());
        }
        lua_settop(lua, 0);
        if (CountSlotEntries(lua, *engine) > kMostEntries) break;
    }
    engine->EndCall();
    return 0;
}

}  // namespace ScriptHashTableHarness
