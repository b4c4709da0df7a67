// Takes arbitrary bytes as a script's string.format calls in a running game: a format text from the input (any
// bytes, zeros included: flags, widths and precisions of any length, unknown conversions, a "%" at the end) and up
// to 40 values of every Lua type: nil, booleans, hostile numbers (NaN, infinities, +-1e30, values past 32 and 64
// bits), small numbers, short texts from the input, a 150-byte text, a text of 64 KiB, tables and light userdata.
// No call may raise a Lua error, and a format text without "%" must come back as it is (up to its first zero).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "FuzzGame.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace ScriptFormatHarness {

constexpr uint32_t kMaxValues = 40;

Game* game = nullptr;
std::string text150;
std::string text64k;

void Release() {
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    game->Release();
}

void PushValue(lua_State* lua, FuzzSupport::ByteReader& reader) {
    const uint8_t kind = reader.Next();
    const uint8_t byte = reader.Next();
    static const double kNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e30, -1e30, -1, 2.9, -0.5, 4294967296.0, 0, 1, 2147483648.0, -2147483649.0,
                                      1e10, 3.14159, 42.9, 1e300, 1e-40, 65, 255};
    switch (kind % 9) {
        case 0:
            lua_pushnil(lua);
            break;
        case 1:
            lua_pushboolean(lua, byte & 1);
            break;
        case 2:
            lua_pushnumber(lua, kNumbers[byte % (sizeof(kNumbers) / sizeof(kNumbers[0]))]);
            break;
        case 3:
            lua_pushnumber(lua, static_cast<double>(static_cast<int8_t>(byte)) / 4.0);
            break;
        case 4: {
            // A short text of the input's own bytes, zeros included.
            const uint8_t length = byte % 16;
            std::string text;
            for (uint8_t i = 0; i < length; ++i) text += static_cast<char>(reader.Next());
            lua_pushlstring(lua, text.data(), text.size());
            break;
        }
        case 5:
            lua_pushlstring(lua, text150.data(), text150.size());
            break;
        case 6:
            lua_pushlstring(lua, text64k.data(), text64k.size());
            break;
        case 7:
            lua_newtable(lua);
            break;
        default:
            lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(byte)));
            break;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    game = FuzzSupport::StartGame();
    if (!game->GetAIEngine()->RegisterPackage(&AIScriptAPI_String::GetInstance())) std::abort();
    text150.assign(150, 'y');
    text64k.assign(65536, 'z');
    std::atexit(Release);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF) return 0;
    lua_State* lua = game->GetAIEngine()->GetLuaState();
    lua_settop(lua, 0);
    FuzzSupport::ByteReader reader{data, size};
    // The format text: its length in two bytes, then its bytes.
    size_t length = reader.Next() | static_cast<size_t>(reader.Next()) << 8;
    if (length > size - reader.at) length = size - reader.at;
    const std::string format(reinterpret_cast<const char*>(data + reader.at), length);
    reader.at += length;
    lua_getglobal(lua, "string");
    lua_getfield(lua, -1, "format");
    lua_pushlstring(lua, format.data(), format.size());
    uint32_t count = 0;
    while (!reader.IsDone() && count < kMaxValues) {
        PushValue(lua, reader);
        ++count;
    }
    if (lua_pcall(lua, static_cast<int>(count + 1), 1, 0) != 0 || lua_type(lua, -1) != LUA_TSTRING) std::abort();
    const std::string text = format.substr(0, std::strlen(format.c_str()));
    if (text.find('%') == std::string::npos && text != lua_tostring(lua, -1)) std::abort();
    lua_settop(lua, 0);
    return 0;
}

}  // namespace ScriptFormatHarness
