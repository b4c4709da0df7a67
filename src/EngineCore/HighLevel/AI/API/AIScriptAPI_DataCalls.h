// The calls of the table, hashtable, xml, math and log packages, whose script functions and natives share one
// body (a template over the call, as the object package's): the object package's calls with, on the script side,
// the reader of any handle kind that NativeCallBase gives natives, and on both sides the result of a handle
// made by newInstance and of a text written in place. Main thread only (inside AI calls).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {
namespace DataPackage {

class ScriptCall : public ObjectPackage::ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : ObjectPackage::ScriptCall(state), m_state(state) {}
    // The object of a handle argument of that kind; null for anything else.
    template <typename T>
    T* HandleObject(int index, AIHandleKind kind) const {
        return GetScriptHandleObject<T>(m_state, index, kind);
    }
    // The script type of an argument; nil past the last one, as a plug-in's array reads.
    ScriptArgumentType Type(int index) const {
        return lua_isnone(m_state, index) ? kScriptArgumentNil : GetScriptArgumentType(m_state, index);
    }
    // A string's bytes and their count (embedded zeros included); null for anything else.
    const char* TextBytes(int index, size_t& length) const {
        length = 0;
        return lua_type(m_state, index) == LUA_TSTRING ? lua_tolstring(m_state, index, &length) : nullptr;
    }
    // The AI engine whose Lua state runs the call (null for a state no engine made).
    AIEngine* GetEngine() const { return AIEngine::FromLuaState(m_state); }
    // Whether count more results fit on the Lua stack.
    bool HasRoomForResults(uint32_t count) const {
        return count <= static_cast<uint32_t>(INT32_MAX) && lua_checkstack(m_state, static_cast<int>(count)) != 0;
    }
    // The count of a range of results: the number truncated toward zero and taken unsigned (-1 is the largest
    // count), the stack growing on demand.
    uint32_t RangeCount(int index) const { return static_cast<uint32_t>(Integer(index)); }
    // A handle the handle table already holds (one that newInstance made).
    int ReturnNewHandle(uint32_t handle) const {
        lua_pushlightuserdata(m_state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        return 1;
    }
    // The bytes as a string.
    int ReturnBytes(const char* bytes, uint32_t length) const {
        lua_pushlstring(m_state, bytes, length);
        return 1;
    }
    // Where a text result may be written before ReturnBytes: a script's is copied by the interpreter anyway.
    char* GetResultArea(uint32_t& size) const {
        size = 0;
        return nullptr;
    }

private:
    lua_State* m_state;
};

class NativeCall : public ObjectPackage::NativeCall {
public:
    using ObjectPackage::NativeCall::NativeCall;
    // The current game's AI engine, in which the plug-in's handles live (null without one).
    AIEngine* GetEngine() const { return AIEngine::GetCurrent(); }
    // A string's text ("" for a null one) and its length; null for anything else.
    const char* TextBytes(uint32_t position, size_t& length) const {
        const Q3VX::AIVariable& argument = Get(position);
        const char* text = argument.GetType() == Q3VX::AIVariable::kTypeString ? argument.GetStringValue() : nullptr;
        length = text != nullptr ? std::strlen(text) : 0;
        return text;
    }
    // The caller's result array holds as many results as it asks for, and no more: a range's count of 0 or less
    // is no result at all (taken unsigned it would be a count the array cannot hold).
    bool HasRoomForResults(uint32_t) const { return true; }
    uint32_t RangeCount(uint32_t position) const {
        const int32_t count = Integer(position);
        return count > 0 ? static_cast<uint32_t>(count) : 0;
    }
    int ReturnNewHandle(uint32_t handle) {
        Q3VX::AIVariable value;
        value.SetHandleValue(handle);
        return ReturnValue(value);
    }
    // A pool copy of the bytes with a terminating zero; tag 2 with a null text when the pool cannot hold it.
    // The bytes may lie in the result area, which the copy then overlaps.
    int ReturnBytes(const char* bytes, uint32_t length) {
        char* copy = Q3VX::AIVariable::StringPool::Allocate(length + 1);
        if (copy != nullptr) {
            if (copy != bytes) std::memmove(copy, bytes, length);
            copy[length] = '\0';
        }
        Q3VX::AIVariable value;
        value.SetStringValue(copy);
        return ReturnValue(value);
    }
    // The string pool's free bytes, where a text result may be written before ReturnBytes so that it is not
    // copied again.
    char* GetResultArea(uint32_t& size) const { return Q3VX::AIVariable::StringPool::GetFreeBytes(size); }
};

// newInstance of a package: a new T in one Memory::Alloc block (tag 11), prepared, behind a new handle of the
// kind that owns it (the handle table frees it when the outermost AI call ends); nil when there is no AI
// engine, no memory or no room in the handle table.
template <typename T, class Call>
int ReturnNewInstance(Call& call, AIHandleKind kind, void (*prepare)(T&) = nullptr) {
    AIEngine* engine = CurrentGameAIEngine();
    void* block = engine != nullptr ? Memory::Alloc(sizeof(T), kMemoryTagAI, __FILE__, __LINE__) : nullptr;
    if (block == nullptr) return call.ReturnNil();
    T* instance = new (block) T();
    if (prepare != nullptr) prepare(*instance);
    const int32_t handle = engine->CreateHandle(kind, instance, true);
    if (handle <= 0) {
        instance->~T();
        Memory::Free(block, sizeof(T));
        return call.ReturnNil();
    }
    return call.ReturnNewHandle(static_cast<uint32_t>(handle));
}

}  // namespace DataPackage
}  // namespace EngineCore
}  // namespace Nalvora
