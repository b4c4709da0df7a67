// Calls from the engine into Lua: a model's function with its arguments, a model's chunk, a text; and the
// budgets every call runs under.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Stack slots a call needs beyond its arguments: the error handler, the lookups, the function.
constexpr int kCallStackSlack = 8;

void PushString(lua_State* state, const String& text) {
    lua_pushlstring(state, text.GetBuffer() != nullptr ? text.GetBuffer() : "", text.GetLength());
}

// Replaces the table on top of the stack with its field of that name (raw); false, popping the table, when
// the top is not a table.
bool DescendRaw(lua_State* state, const String& name) {
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return false;
    }
    PushString(state, name);
    lua_rawget(state, -2);
    lua_remove(state, -2);
    return true;
}

// Pushes the table of a model (its folders from the globals down, then its name); false, leaving the stack
// as it was, when one of them is not a table.
bool PushModelTable(lua_State* state, const Array<String, kMemoryTagAI>& folders, const String& modelName) {
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    for (const String& folder : folders) {
        if (!DescendRaw(state, folder)) return false;
    }
    if (!DescendRaw(state, modelName)) return false;
    if (lua_istable(state, -1)) return true;
    lua_pop(state, 1);
    return false;
}

// Pushes one argument as the function receives it: nil for what Lua cannot hold, a handle for a live object.
void PushArgument(lua_State* state, AIEngine& engine, const AIVariable& argument) {
    switch (argument.GetType()) {
        case kAIVariableTypeNumber:
            lua_pushnumber(state, argument.GetNumberValue());
            break;
        case kAIVariableTypeString:
            PushString(state, argument.GetStringValue());
            break;
        case kAIVariableTypeBoolean:
            lua_pushboolean(state, argument.GetBooleanValue() ? 1 : 0);
            break;
        case kAIVariableTypeObject: {
            Object* object = argument.GetObjectValue();
            const int32_t handle = object != nullptr ? engine.CreateHandle(kAIHandleKindObject, object, false) : -1;
            if (handle > 0) {
                lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
            } else {
                lua_pushnil(state);
            }
            break;
        }
        default:
            lua_pushnil(state);
            break;
    }
}

// Stop requests so far (raised from signal handlers).
std::atomic<uint32_t> g_stopRequests{0};

// The clock of the call budgets: its resolution (the scheduler's tick) is far below any budget, and it is
// read without entering the kernel.
uint64_t MonotonicNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

// A script call as RunScriptCall receives it.
struct ScriptCallRequest {
    AIEngine* engine;
    const Array<String, kMemoryTagAI>* folders;
    const String* modelName;
    const char* functionName;
    uint32_t argumentCount;
    const AIVariable* arguments;
    // The registry references of the model's short name and first folder as Lua strings (LUA_NOREF: pushed
    // from the Strings), and of the string "this" when the call points `this` at the model's table first
    // (LUA_NOREF: it does not).
    int nameReference;
    int folderReference;
    int thisKeyReference;
    // The registry reference of the function name as a Lua string (LUA_NOREF: pushed from functionName).
    int functionReference;
    // Out: whether the function was found (and called).
    bool isFound;
};

namespace {

void PushName(lua_State* state, int reference, const String& text) {
    if (reference >= 0) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, reference);
    } else {
        PushString(state, text);
    }
}

// Pushes what `this` is for the request's model: the model's field of its first folder's global table (nil
// when that is not a table), or the global of its name.
void PushThisValue(lua_State* state, const ScriptCallRequest& request) {
    const bool hasFolder = !request.folders->IsEmpty();
    if (hasFolder) {
        PushName(state, request.folderReference, (*request.folders)[0]);
    } else {
        PushName(state, request.nameReference, *request.modelName);
    }
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (!hasFolder) return;
    if (lua_istable(state, -1)) {
        PushName(state, request.nameReference, *request.modelName);
        lua_rawget(state, -2);
        lua_remove(state, -2);
    } else {
        lua_pop(state, 1);
        lua_pushnil(state);
    }
}

// Whether n bytes of two texts are equal, read in words that never pass the n bytes (the names compared here are
// short: a library call would cost more than the compare).
[[gnu::always_inline]] inline bool IsSameBytes(const char* a, const char* b, uint32_t n) {
    if (n >= 8) {
        uint64_t x, y;
        for (uint32_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        // The last eight bytes, overlapping those compared.
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return x == y;
    }
    if (n >= 4) {
        uint32_t x, y, z, w;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&z, a + n - 4, 4);
        std::memcpy(&w, b + n - 4, 4);
        return x == y && z == w;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool IsSameText(const String& left, const String& right) {
    const uint32_t length = left.GetLength();
    return length == right.GetLength() && IsSameBytes(left.GetBuffer(), right.GetBuffer(), length);
}

// A byte loop: the text's length is not known, and it must not be read past its zero.
bool IsSameText(const String& left, const char* right) {
    const uint32_t length = left.GetLength();
    const char* a = left.GetBuffer();
    for (uint32_t i = 0; i < length; ++i) {
        if (a[i] != right[i] || right[i] == '\0') return false;
    }
    return right[length] == '\0';
}

// Eight bytes from `at`, of which only the first `count` (up to 8) are the text's: read without passing them.
uint64_t ReadUpTo8(const char* at, uint32_t count) {
    uint64_t value = 0;
    if (count >= 8) {
        std::memcpy(&value, at, 8);
    } else if (count >= 4) {
        uint32_t low, high;
        std::memcpy(&low, at, 4);
        std::memcpy(&high, at + count - 4, 4);
        value = low | (static_cast<uint64_t>(high) << 32);
    } else {
        for (uint32_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(at[i])) << (8 * i);
    }
    return value;
}

// The slot hash of an interned argument's text (at most kInternedArgumentBytes bytes): its first, middle and
// last eight bytes and its length, mixed.
uint32_t HashText(const char* text, uint32_t length) {
    const uint64_t head = ReadUpTo8(text, length);
    const uint64_t middle = length > 16 ? ReadUpTo8(text + 8, 8) : 0;
    const uint64_t tail = length > 8 ? ReadUpTo8(text + length - 8, 8) : 0;
    uint64_t hash = head * 0x9E3779B97F4A7C15ull ^ (tail + middle * 0xC2B2AE3D27D4EB4Full) ^ length;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

// --- Interned string arguments ---

int AIEngine::FindInternedArgument(const String& text) {
    const uint32_t length = text.GetLength();
    if (length > kInternedArgumentBytes) return LUA_NOREF;
    const uint32_t hash = HashText(text.GetBuffer(), length);
    InternedArgument& slot = m_internedArguments[hash % kInternedArgumentSlots];
    if (slot.reference < 0 || slot.hash != hash || slot.length != length) return LUA_NOREF;
    if (!IsSameBytes(slot.text, text.GetBuffer(), length)) return LUA_NOREF;
    slot.isUsed = true;
    return slot.reference;
}

namespace {

// The string arguments RunInternArguments interns.
struct InternRequest {
    AIEngine* engine;
    uint32_t argumentCount;
    const AIVariable* arguments;
    // Bit i: argument i takes its slot.
    uint32_t taking;
};

}  // namespace

int AIEngine::RunInternArguments(lua_State* state) {
    const InternRequest* request = static_cast<const InternRequest*>(lua_touserdata(state, 1));
    AIEngine& engine = *request->engine;
    for (uint32_t i = 0; i < request->argumentCount; ++i) {
        if ((request->taking & (1u << i)) == 0) continue;
        const String& text = request->arguments[i].GetStringValue();
        const uint32_t length = text.GetLength();
        const uint32_t hash = HashText(text.GetBuffer(), length);
        InternedArgument& slot = engine.m_internedArguments[hash % kInternedArgumentSlots];
        PushString(state, text);
        // A failed reference raises here, leaving the slot as it was.
        const int reference = luaL_ref(state, LUA_REGISTRYINDEX);
        if (slot.reference >= 0) luaL_unref(state, LUA_REGISTRYINDEX, slot.reference);
        slot.hash = hash;
        slot.length = length;
        slot.reference = reference;
        slot.isUsed = false;
        std::memcpy(slot.text, text.GetBuffer(), length);
    }
    return 0;
}

bool AIEngine::InternArguments(uint32_t argumentCount, const AIVariable* arguments) {
    if (argumentCount > 32) return false;
    // The strings already interned are marked as passed first, so that none of them gives its slot to
    // another argument of the same call.
    uint32_t missing = 0;
    for (uint32_t i = 0; i < argumentCount; ++i) {
        if (arguments[i].GetType() != kAIVariableTypeString) continue;
        const String& text = arguments[i].GetStringValue();
        if (text.GetLength() <= kInternedArgumentBytes && FindInternedArgument(text) < 0) missing |= 1u << i;
    }
    // A missing string takes its slot when it is empty or its string was not passed since it came; a slot
    // two of them want goes to the first.
    uint32_t taking = 0;
    uint32_t slots[32];
    for (uint32_t i = 0; i < argumentCount; ++i) {
        if ((missing & (1u << i)) == 0) continue;
        const String& text = arguments[i].GetStringValue();
        slots[i] = HashText(text.GetBuffer(), text.GetLength()) % kInternedArgumentSlots;
        InternedArgument& slot = m_internedArguments[slots[i]];
        if (slot.reference >= 0 && slot.isUsed) {
            slot.isUsed = false;
            continue;
        }
        bool isWanted = false;
        for (uint32_t j = 0; j < i && !isWanted; ++j) isWanted = (taking & (1u << j)) != 0 && slots[j] == slots[i];
        if (!isWanted) taking |= 1u << i;
    }
    if (taking == 0 || !lua_checkstack(m_lua, 2)) return false;
    InternRequest request = {this, argumentCount, arguments, taking};
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_internReference);
    lua_pushlightuserdata(m_lua, &request);
    if (lua_pcall(m_lua, 1, 0, 0) != 0) {
        lua_pop(m_lua, 1);
        return false;
    }
    return true;
}

void AIEngine::ForgetInternedArguments() {
    for (InternedArgument& slot : m_internedArguments) slot = InternedArgument();
}

void AIEngine::PushErrorHandler() { lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_errorHandlerReference); }

// --- Budgets ---

void AIEngine::RequestScriptStop() { g_stopRequests.fetch_add(1, std::memory_order_relaxed); }

[[gnu::always_inline]] inline int AIEngine::RunProtected(int argumentCount, int resultCount, int handlerIndex) {
    if (m_runDepth == 0) {
        const uint32_t stopMark = g_stopRequests.load(std::memory_order_relaxed);
        uint64_t budgetMs = GetCallTimeBudget();
        // A call made once a stop was asked for (the shutdown's own calls) gets a short leash.
        if (stopMark != 0 && (budgetMs == 0 || budgetMs > kStoppingCallTimeBudgetMs)) budgetMs = kStoppingCallTimeBudgetMs;
        m_runStartNs = MonotonicNanoseconds();
        m_runBudgetNs = budgetMs * 1000000ull;
        m_runStopMark = stopMark;
        m_overrun = kOverrunNone;
        m_memory.limit = static_cast<size_t>(GetMemoryBudget()) << 20;
        m_memory.isEnforced = true;
        m_memory.wasExceeded = false;
    }
    ++m_runDepth;
    int status;
    try {
        status = lua_pcall(m_lua, argumentCount, resultCount, handlerIndex);
    } catch (...) {
        // None should come: every C function given to Lua catches its own.
        status = LUA_ERRRUN;
    }
    if (--m_runDepth == 0) {
        // The overrun stays readable until the next outermost run begins.
        m_memory.isEnforced = false;
        // A stopped call left the hook on every instruction.
        if (m_overrun != kOverrunNone) lua_sethook(m_lua, &AIEngine::OnCountHook, LUA_MASKCOUNT, kHookInstructionCount);
    }
    return status;
}

void AIEngine::OnCountHook(lua_State* state, lua_Debug* /*record*/) {
    if (IsCallOverrun(state)) StopCall(state, nullptr);
}

bool AIEngine::IsCallOverrun(lua_State* state) {
    AIEngine* engine = FromLuaState(state);
    if (engine == nullptr || engine->m_runDepth == 0) return false;
    if (engine->m_overrun == kOverrunNone) {
        if (g_stopRequests.load(std::memory_order_relaxed) != engine->m_runStopMark) {
            engine->m_overrun = kOverrunStop;
        } else if (engine->m_runBudgetNs != 0 && MonotonicNanoseconds() - engine->m_runStartNs > engine->m_runBudgetNs) {
            engine->m_overrun = kOverrunTime;
        } else {
            return false;
        }
    }
    return true;
}

int AIEngine::StopCall(lua_State* state, const char* reason) {
    AIEngine* engine = FromLuaState(state);
    if (engine == nullptr || engine->m_runDepth == 0) return luaL_error(state, "%s", reason != nullptr ? reason : "");
    if (engine->m_overrun == kOverrunNone) {
        engine->m_overrun = kOverrunLimit;
        std::snprintf(engine->m_limitReason, sizeof(engine->m_limitReason), "%s", reason != nullptr ? reason : "");
    }
    // From now on every instruction fails, so that a script's own pcall cannot keep the call going.
    lua_sethook(state, &AIEngine::OnCountHook, LUA_MASKCOUNT, 1);
    switch (engine->m_overrun) {
        case kOverrunStop: return luaL_error(state, "script call stopped: the player is stopping");
        case kOverrunTime: return luaL_error(state, "script call stopped: it ran past its time budget");
        default: return luaL_error(state, "script call stopped: %s", engine->m_limitReason);
    }
}

void AIEngine::ReportOverrun(uint32_t overrun, const String& modelName, const char* functionName) {
    if ((m_reportedOverruns & overrun) != 0) return;
    m_reportedOverruns |= overrun;
    // The names come from the pack: spelled out for the log.
    const String shownModel = PrintableText(modelName);
    const String shownFunction = PrintableText(functionName);
    const char* model = shownModel.GetBuffer();
    const char* separator = modelName.IsEmpty() ? "" : ".";
    functionName = shownFunction.GetBuffer();
    switch (overrun) {
        case kOverrunTime:
            Log::WarningF(kLogCategoryScripting, "Script call '%s%s%s' stopped: it ran past its time budget (%u ms)",
                          model, separator, functionName, static_cast<uint32_t>(m_runBudgetNs / 1000000ull));
            break;
        case kOverrunStop:
            Log::WarningF(kLogCategoryScripting, "Script call '%s%s%s' stopped: the player is stopping", model,
                          separator, functionName);
            break;
        case kOverrunLimit:
            Log::WarningF(kLogCategoryScripting, "Script call '%s%s%s' stopped: %s", model, separator, functionName,
                          m_limitReason);
            break;
        default:
            Log::WarningF(kLogCategoryScripting,
                          "Script call '%s%s%s' stopped: it ran out of script memory (budget %u MB)", model, separator,
                          functionName, GetMemoryBudget());
            break;
    }
}

int AIEngine::RunScriptCall(lua_State* state) {
    ScriptCallRequest* request = static_cast<ScriptCallRequest*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    if (!lua_checkstack(state, static_cast<int>(request->argumentCount) + kCallStackSlack)) return 0;
    const bool hasModel = !request->modelName->IsEmpty();
    // Within one folder, `this` and the table the function is read from are the same value.
    const bool isOneLookup = hasModel && request->folders->GetCount() <= 1;
    const bool setsThis = request->thisKeyReference >= 0;
    if (setsThis || isOneLookup) {
        PushThisValue(state, *request);
        if (setsThis) {
            // Written only when it changes.
            lua_rawgeti(state, LUA_REGISTRYINDEX, request->thisKeyReference);
            lua_rawget(state, LUA_GLOBALSINDEX);
            const bool isSame = lua_rawequal(state, -1, -2) != 0;
            lua_pop(state, 1);
            if (!isSame) {
                lua_rawgeti(state, LUA_REGISTRYINDEX, request->thisKeyReference);
                lua_pushvalue(state, -2);
                lua_rawset(state, LUA_GLOBALSINDEX);
            }
        }
        if (!isOneLookup) lua_pop(state, 1);
    }
    if (hasModel) {
        if (isOneLookup ? !lua_istable(state, -1)
                        : !PushModelTable(state, *request->folders, *request->modelName)) {
            return 0;
        }
        // Read raw: a metatable on the model's table supplies no function.
        if (request->functionReference >= 0) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, request->functionReference);
        } else {
            lua_pushstring(state, request->functionName);
        }
        lua_rawget(state, -2);
        lua_remove(state, -2);
    } else {
        lua_pushstring(state, request->functionName);
        lua_rawget(state, LUA_GLOBALSINDEX);
    }
    if (!lua_isfunction(state, -1)) return 0;
    request->isFound = true;
    for (uint32_t i = 0; i < request->argumentCount; ++i) PushArgument(state, *request->engine, request->arguments[i]);
    // An error goes to the protected call around this function, through its message handler.
    lua_call(state, static_cast<int>(request->argumentCount), 0);
    return 0;
}

bool AIEngine::RunScriptCallRequest(ScriptCallRequest& request) {
    if (!lua_checkstack(m_lua, 3)) return false;
    const int base = lua_gettop(m_lua);
    // The lookups, the arguments and the call all run protected: none of their allocations can fail
    // outside a protected call.
    PushErrorHandler();
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_callReference);
    lua_pushlightuserdata(m_lua, &request);
    const int status = RunProtected(1, 0, base + 1);
    // The handler goes; a failed call's message stays on top until EndCall.
    lua_remove(m_lua, base + 1);
    return status == 0 ? request.isFound : FinishFailedCall(status, *request.modelName, request.functionName);
}

bool AIEngine::FinishFailedCall(int status, const String& modelName, const char* functionName) {
    const uint32_t overrun = m_overrun != kOverrunNone ? m_overrun
                             : status == LUA_ERRMEM ? static_cast<uint32_t>(kOverrunMemory)
                                                    : static_cast<uint32_t>(kOverrunNone);
    if (overrun != kOverrunNone) ReportOverrun(overrun, modelName, functionName);
    return false;
}

bool AIEngine::CallScriptFunction(const Array<String, kMemoryTagAI>& folders, const String& modelName,
                                  const char* functionName, uint32_t argumentCount, const AIVariable* arguments) {
    if (m_lua == nullptr || functionName == nullptr || argumentCount > 255) return false;
    ScriptCallRequest request = {this,      &folders,  &modelName, functionName, argumentCount, arguments,
                                 LUA_NOREF, LUA_NOREF, LUA_NOREF,  LUA_NOREF,    false};
    return RunScriptCallRequest(request);
}

namespace {

// A function name to intern and keep in the registry.
struct FunctionNameRequest {
    const char* name;
    int reference;
};

int ReferenceFunctionName(lua_State* state) {
    FunctionNameRequest* request = static_cast<FunctionNameRequest*>(lua_touserdata(state, 1));
    lua_pushstring(state, request->name);
    request->reference = luaL_ref(state, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

int AIEngine::GetFunctionNameReference(RegisteredModel& entry, const char* functionName) {
    StringHashTable<int, kMemoryTagAI>& names = entry.functionNames;
    // A model's instances mostly call the same name again.
    uint32_t index = entry.lastFunctionName;
    if (index < names.GetCount() && IsSameText(names.GetKeyAt(index), functionName)) return names.GetValueAt(index);
    if (names.Find(String::Wrap(functionName), index)) {
        entry.lastFunctionName = index;
        return names.GetValueAt(index);
    }
    if (names.GetCount() >= kMaxFunctionNameReferences) return LUA_NOREF;
    // Interning allocates: protected, so that a failure leaves the name without a reference.
    FunctionNameRequest request = {functionName, LUA_NOREF};
    if (lua_cpcall(m_lua, ReferenceFunctionName, &request) != 0) {
        lua_pop(m_lua, 1);
        return LUA_NOREF;
    }
    if (!names.Add(String(functionName), request.reference)) {
        luaL_unref(m_lua, LUA_REGISTRYINDEX, request.reference);
        return LUA_NOREF;
    }
    if (names.Find(String::Wrap(functionName), index)) entry.lastFunctionName = index;
    return request.reference;
}

bool AIEngine::CallModelFunctionProtected(const RegisteredModel& entry, const AIModel& model, bool isNamed,
                                          int functionReference, const char* functionName, uint32_t argumentCount,
                                          const AIVariable* arguments) {
    ScriptCallRequest request = {this,
                                 &model.GetFolders(),
                                 &model.GetShortName(),
                                 functionName,
                                 argumentCount,
                                 arguments,
                                 isNamed ? entry.nameReference : LUA_NOREF,
                                 isNamed ? entry.folderReference : LUA_NOREF,
                                 m_thisKeyReference,
                                 functionReference,
                                 false};
    return RunScriptCallRequest(request);
}

bool AIEngine::CallModelFunction(AIModelInstance* instance, const char* functionName, uint32_t argumentCount,
                                 const AIVariable* arguments, const String* functionKey) {
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    if (model == nullptr || m_lua == nullptr) return false;
    uint32_t index;
    if (functionName == nullptr || argumentCount > 255 || !FindRegisteredModel(model, index)) {
        // It runs nothing, not even what another table holds under its name.
        SetLuaThis(instance);
        return false;
    }
    RegisteredModel& entry = m_registeredModels.GetValueAt(index);
    const Array<String, kMemoryTagAI>& folders = model->GetFolders();
    const String& modelName = model->GetShortName();
    // The interned names serve while the model keeps the names it entered the state with (compared again
    // only once the model's names have changed).
    bool isNamed = entry.isNameChecked && entry.checkedNameVersion == model->GetNameVersion();
    if (!isNamed) {
        isNamed = IsSameText(entry.shortName, modelName) &&
                  (folders.IsEmpty() ? entry.folder.IsEmpty() : IsSameText(entry.folder, folders[0]));
        entry.isNameChecked = isNamed;
        entry.checkedNameVersion = model->GetNameVersion();
    }
    // The name called last is tried before the table of names.
    const StringHashTable<int, kMemoryTagAI>& names = entry.functionNames;
    const uint32_t last = entry.lastFunctionName;
    const bool isLast = last < names.GetCount() && (functionKey != nullptr
                                                        ? IsSameText(names.GetKeyAt(last), *functionKey)
                                                        : IsSameText(names.GetKeyAt(last), functionName));
    const int functionReference = isLast ? names.GetValueAt(last) : GetFunctionNameReference(entry, functionName);
    // The slots needed fit in what Lua keeps free for a C caller, so that making room allocates nothing: an
    // empty stack has them already (Lua keeps LUA_MINSTACK slots above the base of every frame).
    lua_State* const lua = m_lua;
    const bool hasFolder = !folders.IsEmpty();
    const int base = lua_gettop(lua);
    if (functionReference < 0 || !isNamed || entry.nameReference < 0 || (hasFolder && entry.folderReference < 0) ||
        folders.GetCount() > 1 || static_cast<int>(argumentCount) + kCallStackSlack > LUA_MINSTACK ||
        (base != 0 && !lua_checkstack(lua, static_cast<int>(argumentCount) + kCallStackSlack)))
        return CallModelFunctionProtected(entry, *model, isNamed, functionReference, functionName, argumentCount,
                                          arguments);
    // A string argument goes as its interned copy; one that cannot be interned takes the protected set-up.
    int strings[LUA_MINSTACK];
    const auto findStrings = [&] {
        for (uint32_t i = 0; i < argumentCount; ++i) {
            if (arguments[i].GetType() != kAIVariableTypeString) continue;
            strings[i] = FindInternedArgument(arguments[i].GetStringValue());
            if (strings[i] < 0) return false;
        }
        return true;
    };
    if (!findStrings() && (!InternArguments(argumentCount, arguments) || !findStrings()))
        return CallModelFunctionProtected(entry, *model, isNamed, functionReference, functionName, argumentCount,
                                          arguments);

    // Every name and string is interned, every other argument unboxed and the stack has room: the look-ups,
    // `this` and the arguments need no allocation, so they run before the protected call, which then enters
    // the function itself. `this` is replaced in place only: a new key in the globals would allocate.
    // Stack from base: the error handler, the model's table, `this` as it was, the function, the arguments.
    const int table = base + 2;
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_errorHandlerReference);
    // The model's table: its field of the first folder's global table (nil when that is not a table), or the
    // global of its name.
    if (hasFolder) {
        const int nameReference = entry.nameReference;
        lua_rawgeti(lua, LUA_REGISTRYINDEX, entry.folderReference);
        lua_rawget(lua, LUA_GLOBALSINDEX);
        if (lua_istable(lua, table)) {
            lua_rawgeti(lua, LUA_REGISTRYINDEX, nameReference);
            lua_rawget(lua, table);
            lua_replace(lua, table);
        } else {
            lua_pushnil(lua);
            lua_replace(lua, table);
        }
    } else {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, entry.nameReference);
        lua_rawget(lua, LUA_GLOBALSINDEX);
    }
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_thisKeyReference);
    lua_rawget(lua, LUA_GLOBALSINDEX);
    if (!lua_rawequal(lua, table, table + 1)) {
        if (lua_isnil(lua, table + 1)) {
            lua_settop(lua, base);
            return CallModelFunctionProtected(entry, *model, isNamed, functionReference, functionName, argumentCount,
                                              arguments);
        }
        lua_rawgeti(lua, LUA_REGISTRYINDEX, m_thisKeyReference);
        lua_pushvalue(lua, table);
        lua_rawset(lua, LUA_GLOBALSINDEX);
    }
    // Read raw: a metatable on the model's table supplies no function.
    if (lua_istable(lua, table)) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, functionReference);
        lua_rawget(lua, table);
    }
    if (!lua_isfunction(lua, table + 2)) {
        lua_settop(lua, base);
        return false;
    }
    for (uint32_t i = 0; i < argumentCount; ++i) {
        if (arguments[i].GetType() == kAIVariableTypeString) {
            lua_rawgeti(lua, LUA_REGISTRYINDEX, strings[i]);
        } else {
            PushArgument(lua, *this, arguments[i]);
        }
    }
    const int status = RunProtected(static_cast<int>(argumentCount), 0, base + 1);
    if (status == 0) {
        lua_settop(lua, base);
        return true;
    }
    // A failed call's message stays on top until EndCall.
    lua_replace(lua, base + 1);
    lua_settop(lua, base + 1);
    return FinishFailedCall(status, modelName, functionName);
}

bool AIEngine::LoadBuffer(Script* script, AIModel* model) {
    if (m_lua == nullptr || script == nullptr || model == nullptr) return false;
    if (!lua_checkstack(m_lua, kCallStackSlack)) return false;
    const int base = lua_gettop(m_lua);
    PushErrorHandler();
    const int handlerIndex = base + 1;

    String chunkName("=");
    chunkName += script->GetName();
    const Buffer& code = script->GetCompiledCode();
    int status;
    if (code.GetSize() > 0) {
        // Compiled in this process from the script's source (or admitted by the client's configuration).
        status = luaL_loadbuffer(m_lua, reinterpret_cast<const char*>(code.GetData()), code.GetSize(),
                                 chunkName.GetBuffer());
    } else if (script->GetSourceText().GetLength() > 0) {
        const String source = script->GetCompactSource(false, false);
        const char* text = source.GetBuffer() != nullptr ? source.GetBuffer() : "";
        // A source never passes for precompiled code.
        status = static_cast<unsigned char>(text[0]) == LUA_SIGNATURE[0]
                     ? LUA_ERRSYNTAX
                     : luaL_loadbuffer(m_lua, text, source.GetLength(), chunkName.GetBuffer());
    } else {
        // Nothing to load, and nothing may run in its place.
        lua_settop(m_lua, base);
        return false;
    }
    if (status != 0) {
        Log::Warning(kLogCategoryScripting, "LUA Error ! Unable to load buffer");
        Kernel::GetInstance()->SetLastFailedScript(script);
        lua_settop(m_lua, base);
        return false;
    }

    // A model in a folder runs its chunk inside the folder's table.
    const Array<String, kMemoryTagAI>& folders = model->GetFolders();
    if (!folders.IsEmpty()) {
        lua_pushvalue(m_lua, LUA_GLOBALSINDEX);
        bool isFound = true;
        for (const String& folder : folders) {
            if (!DescendRaw(m_lua, folder)) {
                isFound = false;
                break;
            }
        }
        if (isFound && lua_istable(m_lua, -1)) {
            lua_setfenv(m_lua, -2);
        } else if (isFound) {
            lua_pop(m_lua, 1);
        }
    }

    const bool isRun = RunProtected(0, 0, handlerIndex) == 0;
    if (!isRun) Kernel::GetInstance()->SetLastFailedScript(script);

    // The functions the chunk defined in the model's table run with the global environment.
    if (!folders.IsEmpty() && PushModelTable(m_lua, folders, model->GetShortName())) {
        const int table = lua_gettop(m_lua);
        lua_pushnil(m_lua);
        while (lua_next(m_lua, table) != 0) {
            if (lua_isfunction(m_lua, -1) && !lua_iscfunction(m_lua, -1)) {
                lua_pushvalue(m_lua, LUA_GLOBALSINDEX);
                lua_setfenv(m_lua, -2);
            }
            lua_pop(m_lua, 1);
        }
    }
    lua_settop(m_lua, base);
    return isRun;
}

bool AIEngine::RunString(const char* text) {
    if (text == nullptr || text[0] == '\0') return true;
    if (m_lua == nullptr) return false;
    const int base = lua_gettop(m_lua);
    if (static_cast<unsigned char>(text[0]) == LUA_SIGNATURE[0]) {
        Log::Warning(kLogCategoryScripting, "Precompiled chunks are refused");
        return false;
    }
    if (luaL_loadbuffer(m_lua, text, std::strlen(text), text) != 0) {
        Log::Warning(kLogCategoryScripting, PrintableText(lua_tostring(m_lua, -1)).GetBuffer());
        lua_settop(m_lua, base);
        return false;
    }
    const bool isRun = RunProtected(0, 0, 0) == 0;
    lua_settop(m_lua, base);
    return isRun;
}

}  // namespace EngineCore
}  // namespace Nalvora
