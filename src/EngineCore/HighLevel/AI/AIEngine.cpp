// The script host's lifecycle and Lua state, its handle table, the running instance, collection and the
// native API and string pool settings.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include <lua.hpp>

#include "EngineCore/External/ScriptAllocator.h"
#include "EngineCore/External/ScriptErrorPosition.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLWalkStack.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The budgets every engine takes (process-wide settings of the client).
uint32_t g_logLinesPerFrame = AIEngine::kDefaultLogLinesPerFrame;

// An error outside any protected call: the state cannot go on, and the interpreter would call exit(), whose
// static destructors would tear engine state down under the running frame. Leave at once instead.
int OnLuaPanic(lua_State* state) {
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : nullptr;
    Log::ErrorF(kLogCategoryScripting, "Panic in Lua! %s", PrintableText(message).GetBuffer());
    std::fflush(stdout);
    _exit(1);
}

// The outcome of the protected part of SetLuaThis.
struct LuaThisRequest {
    const AIModel* model;
};

// Sets the global `this` to the model's table: a field of its folder's global table, or the global of its
// name; nil when the lookups find no table.
int SetLuaThisProtected(lua_State* state) {
    const AIModel* model = static_cast<LuaThisRequest*>(lua_touserdata(state, 1))->model;
    const Array<String, kMemoryTagAI>& folders = model->GetFolders();
    const String& first = folders.IsEmpty() ? model->GetShortName() : folders[0];
    lua_pushlstring(state, first.GetBuffer() != nullptr ? first.GetBuffer() : "", first.GetLength());
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (!folders.IsEmpty()) {
        if (lua_istable(state, -1)) {
            const String& name = model->GetShortName();
            lua_pushlstring(state, name.GetBuffer() != nullptr ? name.GetBuffer() : "", name.GetLength());
            lua_rawget(state, -2);
            lua_remove(state, -2);
        } else {
            lua_pop(state, 1);
            lua_pushnil(state);
        }
    }
    lua_pushliteral(state, "this");
    lua_insert(state, -2);
    lua_rawset(state, LUA_GLOBALSINDEX);
    return 0;
}

// --- The base library as scripts see it ---

// The state of `load`'s reader: whether a piece has come yet and whether the first one was precompiled.
struct LoadReaderState {
    bool isFirstPiece;
    bool isRefused;
};

// The reader of `load`: pieces from the function at index 1, kept alive at index 3. A first piece that
// begins with the bytecode signature ends the input and marks the load refused.
const char* ReadLoadPiece(lua_State* state, void* data, size_t* size) {
    LoadReaderState* reader = static_cast<LoadReaderState*>(data);
    *size = 0;
    if (reader->isRefused) return nullptr;
    luaL_checkstack(state, 2, "too many nested functions");
    lua_pushvalue(state, 1);
    lua_call(state, 0, 1);
    if (lua_isnil(state, -1)) {
        lua_pop(state, 1);
        return nullptr;
    }
    if (!lua_isstring(state, -1)) luaL_error(state, "reader function must return a string");
    lua_replace(state, 3);
    const char* piece = lua_tolstring(state, 3, size);
    if (reader->isFirstPiece && *size > 0) {
        reader->isFirstPiece = false;
        if (static_cast<unsigned char>(piece[0]) == LUA_SIGNATURE[0]) {
            reader->isRefused = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

// The answers of a load: the function, or nil and the reason.
int AnswerLoad(lua_State* state, int status) {
    if (status == 0) return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int RefuseLoad(lua_State* state) {
    lua_pushnil(state);
    lua_pushliteral(state, "precompiled chunks are refused");
    return 2;
}

// load ( reader [, chunkname] ): the base library's, refusing precompiled chunks.
int LoadRefusingBytecode(lua_State* state) {
    const char* chunkName = luaL_optstring(state, 2, "=(load)");
    luaL_checktype(state, 1, LUA_TFUNCTION);
    lua_settop(state, 3);
    LoadReaderState reader = {true, false};
    const int status = lua_load(state, ReadLoadPiece, &reader, chunkName);
    if (reader.isRefused) {
        // What loaded is the empty chunk the reader's early end left, or the error it raised.
        lua_pop(state, 1);
        return RefuseLoad(state);
    }
    return AnswerLoad(state, status);
}

// loadstring ( text [, chunkname] ): the base library's, refusing precompiled chunks.
int LoadStringRefusingBytecode(lua_State* state) {
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const char* chunkName = luaL_optstring(state, 2, text);
    if (length > 0 && static_cast<unsigned char>(text[0]) == LUA_SIGNATURE[0]) return RefuseLoad(state);
    return AnswerLoad(state, luaL_loadbuffer(state, text, length, chunkName));
}

// Opens the base library (with coroutines) in protected mode, then takes out what reaches files or makes
// precompiled code loadable. The interpreter's string library enters only as the string package's entries: its
// functions are taken and the library itself leaves no trace.
int OpenBaseLibrary(lua_State* state) {
    lua_pushcfunction(state, luaopen_base);
    lua_call(state, 0, 0);
    static const char* const kRemoved[] = {"dofile", "loadfile", "newproxy"};
    for (const char* name : kRemoved) {
        lua_pushnil(state);
        lua_setfield(state, LUA_GLOBALSINDEX, name);
    }
    lua_pushcfunction(state, LoadRefusingBytecode);
    lua_setfield(state, LUA_GLOBALSINDEX, "load");
    lua_pushcfunction(state, LoadStringRefusingBytecode);
    lua_setfield(state, LUA_GLOBALSINDEX, "loadstring");
    AIScriptAPI_String::TakeInterpreterFunctions(state);
    return 0;
}

}  // namespace

// --- Lifecycle ---

AIEngine* AIEngine::s_current = nullptr;

AIEngine::AIEngine() {
    m_handles.Grow(kInitialHandleCapacity);
    m_handlesByObject.Reserve(kInitialHandleCapacity);
    m_registeredModels.Reserve(kInitialModelCapacity);
    m_topLevelNames.Reserve(kInitialModelCapacity);
    Reset();
}

AIEngine::~AIEngine() {
    ReleaseAllRetainedObjects();
    UnregisterAllAIModels();
    m_registeredPackages.Clear();
    m_registeredFunctions.Clear();
    m_registeredConstants.Clear();
    ClearNativePluginFunctions();
    if (m_lua != nullptr) lua_close(m_lua);
    m_lua = nullptr;
    m_currentInstance = nullptr;
    ClearHandles();
}

void AIEngine::RemoveRegisteredModelAt(uint32_t index) {
    const RegisteredModel& entry = m_registeredModels.GetValueAt(index);
    if (m_lua != nullptr) {
        luaL_unref(m_lua, LUA_REGISTRYINDEX, entry.nameReference);
        luaL_unref(m_lua, LUA_REGISTRYINDEX, entry.folderReference);
        for (uint32_t i = 0; i < entry.functionNames.GetCount(); ++i) {
            luaL_unref(m_lua, LUA_REGISTRYINDEX, entry.functionNames.GetValueAt(i));
        }
    }
    m_registeredModels.RemoveAt(index);
}

void AIEngine::UnregisterAllAIModels() {
    while (m_registeredModels.GetCount() > 0) {
        AIModel* model = m_registeredModels.GetValueAt(0).model;
        RemoveRegisteredModelAt(0);
        Log::MessageF(kLogCategoryDebug, "Unregistered AIModel '%s'", PrintableText(model->GetName()).GetBuffer());
        model->Release();
    }
    m_topLevelNames.Clear(false);
    Log::Message(kLogCategoryDebug, "Unregistered all AIModels");
}

bool AIEngine::Reset() {
    UnregisterAllAIModels();
    m_registeredPackages.Clear(false);
    m_registeredFunctions.Clear(false);
    m_registeredConstants.Clear(false);
    ClearNativePluginEntries();
    if (!CreateLuaState()) return false;
    if (m_scriptAPI != nullptr) RegisterScriptAPI(m_scriptAPI);
    if (m_nativeAPI != nullptr && m_nativeAPI != AINativeAPI::GetCurrent() &&
        AINativeAPI::RegisterFunctions(m_nativeAPI)) {
        AINativeAPI::SetCurrent(m_nativeAPI);
    }
    Log::Message(kLogCategoryDebug, "Registered scripting packages");
    GenerateAllNativePluginWrappers();
    ResetStringPool();
    CollectGarbage(true);
    return true;
}

bool AIEngine::CreateLuaState() {
    if (m_lua != nullptr) {
        lua_gc(m_lua, LUA_GCCOLLECT, 0);
        lua_close(m_lua);
        m_lua = nullptr;
        // Handles and the current instance belong to calls into the state that is gone.
        m_currentInstance = nullptr;
    }
    ForgetInternedArguments();
    m_memory = ScriptMemoryBudget();
    m_memory.owner = this;
    lua_State* state = OpenScriptState(&m_memory);
    if (state == nullptr) return false;
    lua_atpanic(state, OnLuaPanic);
    if (lua_cpcall(state, OpenBaseLibrary, nullptr) != 0 || !lua_checkstack(state, 2)) {
        lua_close(state);
        return false;
    }
    lua_pushcfunction(state, ScriptErrorHandler);
    m_errorHandlerReference = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushcfunction(state, &AIEngine::RunScriptCall);
    m_callReference = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushcfunction(state, &AIEngine::RunInternArguments);
    m_internReference = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushcfunction(state, SetLuaThisProtected);
    m_thisReference = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushliteral(state, "this");
    m_thisKeyReference = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_sethook(state, &AIEngine::OnCountHook, LUA_MASKCOUNT, kHookInstructionCount);
    m_lua = state;
    Log::Message(kLogCategoryDebug, "Reinitialized Lua");
    return true;
}

void AIEngine::CollectGarbage(bool forced) {
    if (m_lua == nullptr) return;
    const size_t limit = static_cast<size_t>(s_memoryBudgetMB) << 20;
    if (!forced && (limit == 0 || m_memory.used <= limit / 4 * 3)) {
        lua_gc(m_lua, LUA_GCSTEP, kFrameCollectStepKB);
        return;
    }
    lua_gc(m_lua, LUA_GCCOLLECT, 0);
    m_gcThreshold = 2 * GetLuaMemoryUsed();
}

void AIEngine::EndFrame() {
    CollectGarbage(false);
    if (m_droppedLogLines != 0) {
        Log::WarningF(kLogCategoryScripting, "%u messages dropped", m_droppedLogLines);
    }
    m_logLines = 0;
    m_droppedLogLines = 0;
    m_reportedOverruns = 0;
}

// --- Budgets ---

void AIEngine::SetLogLinesPerFrame(uint32_t lines) { g_logLinesPerFrame = lines; }

bool AIEngine::AdmitScriptLogLine() {
    if (g_logLinesPerFrame == 0 || m_logLines < g_logLinesPerFrame) {
        ++m_logLines;
        return true;
    }
    ++m_droppedLogLines;
    return false;
}

AIEngine* AIEngine::FromLuaState(lua_State* state) {
    const ScriptMemoryBudget* budget = GetScriptMemoryBudget(state);
    return budget != nullptr ? static_cast<AIEngine*>(budget->owner) : nullptr;
}

uint32_t AIEngine::GetLuaMemoryUsed() const {
    return m_lua != nullptr ? static_cast<uint32_t>(lua_gc(m_lua, LUA_GCCOUNT, 0)) : 0;
}

// --- The native API and the string pool ---

bool AIEngine::SetNativeAPI(AINativeAPI* api) {
    if (api == AINativeAPI::GetCurrent()) return false;
    if (!AINativeAPI::RegisterFunctions(api)) return false;
    m_nativeAPI = api;
    AINativeAPI::SetCurrent(api);
    return true;
}

bool AIEngine::ResetStringPool() { return Q3VX::AIVariable::StringPool::Reset(m_nativeStringPoolSize); }

// --- The running instance ---

void AIEngine::EndCall() {
    if (m_lua != nullptr) lua_settop(m_lua, 0);
    m_currentInstance = nullptr;
    ClearHandles();
}

void AIEngine::SetLuaThis(AIModelInstance* instance) {
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    if (model == nullptr || m_lua == nullptr) return;
    // The lookups make strings: a failed allocation is caught here, leaving `this` as it was. The function
    // is kept in the registry, so that the call itself allocates nothing.
    if (!lua_checkstack(m_lua, 2)) return;
    LuaThisRequest request = {model};
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_thisReference);
    lua_pushlightuserdata(m_lua, &request);
    if (lua_pcall(m_lua, 1, 0, 0) != 0) lua_pop(m_lua, 1);
}

// --- Handles ---

namespace {

// Appends to a list that one call may fill with millions of entries (the handles): a full list doubles, so that n
// entries cost time linear in n, where the standard step (1,024 more past 1,024) copies the whole list every 1,024
// entries. kInvalidIndex, the list unchanged, when it cannot. The value is no element of the list (growing moves
// them).
template <typename T, MemoryTag Tag, typename Value>
uint32_t AddDoubling(Array<T, Tag>& list, const Value& value) {
    if (list.GetCount() == list.GetCapacity() && list.GetCapacity() > 0 && !list.Grow(list.GetCapacity())) {
        return Array<T, Tag>::kInvalidIndex;
    }
    return list.Add(value);
}

}  // namespace

int32_t AIEngine::CreateHandle(uint32_t kind, void* object, bool owned) {
    const uint32_t word = (kind & 0xFF) | (owned ? kAIHandleOwned : 0);
    if (AddDoubling(m_handles, HandleEntry{word, 0, object}) == Array<HandleEntry>::kInvalidIndex) return -1;
    if (owned) m_flags |= kFlagOwnsHandles;
    const uint32_t base = kind & 0xFF;
    if (!owned && (base == kAIHandleKindTable || base == kAIHandleKindHashTable || base == kAIHandleKindXMLObject ||
                   base == kAIHandleKindMesh)) {
        m_flags |= kFlagBorrowsValues;
    }
    if (base == kAIHandleKindXMLElement || base == kAIHandleKindXMLAttribute) m_flags |= kFlagHoldsXMLParts;
    return static_cast<int32_t>(m_handles.GetCount());
}

int32_t AIEngine::CreateMeshHandle(GFXMesh* mesh) {
    if (mesh == nullptr) return -1;
    const int32_t handle = CreateHandle(kAIHandleKindMesh, mesh, false);
    if (handle < 0) return handle;
    static_cast<RefCounter*>(mesh)->AddRef();
    m_handles[static_cast<uint32_t>(handle) - 1].kind |= kAIHandleReferenced;
    m_flags |= kFlagOwnsHandles;
    return handle;
}

void AIEngine::ForgetHandleObject(const void* object) {
    if ((m_flags & (kFlagBorrowsValues | kFlagHoldsXMLParts)) == 0 || object == nullptr) return;
    if (!IndexHandles()) {
        for (HandleEntry& entry : m_handles) {
            const bool isHeld = (entry.kind & (kAIHandleOwned | kAIHandleReferenced)) != 0;
            if (entry.object == object && !isHeld) entry.object = nullptr;
        }
        return;
    }
    uint32_t* last = m_handlesByObject.Find(object);
    if (last == nullptr) return;
    // An entry of the chain that holds null already was forgotten another way (ForgetHandleObjectsIf,
    // ForgetXMLHandles).
    for (uint32_t handle = *last; handle != 0; handle = m_handles[handle - 1].next) {
        HandleEntry& entry = m_handles[handle - 1];
        if (entry.object == object && (entry.kind & (kAIHandleOwned | kAIHandleReferenced)) == 0) {
            entry.object = nullptr;
        }
    }
    // Nothing on the chain can be forgotten again: an object made later at the same address starts a new one.
    *last = 0;
}

bool AIEngine::IndexHandles() {
    if ((m_flags & kFlagIndexFailed) != 0) return false;
    for (; m_indexedHandleCount < m_handles.GetCount(); ++m_indexedHandleCount) {
        HandleEntry& entry = m_handles[m_indexedHandleCount];
        entry.next = 0;
        if (entry.object == nullptr || (entry.kind & (kAIHandleOwned | kAIHandleReferenced)) != 0) continue;
        const uint32_t handle = m_indexedHandleCount + 1;
        if (uint32_t* last = m_handlesByObject.Find(entry.object)) {
            entry.next = *last;
            *last = handle;
            continue;
        }
        if (!m_handlesByObject.Add(entry.object, handle)) {
            m_flags |= kFlagIndexFailed;
            return false;
        }
    }
    return true;
}

void AIEngine::ForgetHandleObjectsIf(uint32_t kinds, bool (*isGone)(uint32_t kind, const void* object)) {
    for (HandleEntry& entry : m_handles) {
        const uint32_t kind = entry.kind & 0xFF;
        if (entry.object == nullptr || kind >= 32 || (kinds & (1u << kind)) == 0) continue;
        if (isGone(kind, entry.object)) entry.object = nullptr;
    }
}

void AIEngine::ForgetXMLHandles(const XMLNode* root, bool isRootKept) {
    if ((m_flags & kFlagHoldsXMLParts) == 0 || root == nullptr) return;
    // Nodes know their parents: a node handle goes when its chain of parents reaches the root.
    bool holdsAttributes = false;
    for (HandleEntry& entry : m_handles) {
        const uint32_t kind = entry.kind & 0xFF;
        if (entry.object == nullptr) continue;
        if (kind == kAIHandleKindXMLAttribute) holdsAttributes = true;
        if (kind != kAIHandleKindXMLElement || (isRootKept && entry.object == root)) continue;
        for (const XMLNode* node = static_cast<const XMLNode*>(entry.object); node != nullptr;
             node = node->GetParent()) {
            if (node != root) continue;
            entry.object = nullptr;
            break;
        }
    }
    if (!holdsAttributes) return;
    // Attributes do not know their node: the subtree's attributes are looked for among the handles.
    XMLWalkStack<const XMLNode*> stack;
    bool isWalked = stack.Push(root);
    while (isWalked && !stack.IsEmpty()) {
        const XMLNode* node = stack.Top();
        stack.Pop();
        for (uint32_t i = 0; i < node->GetAttributeCount(); ++i) ForgetHandleObject(node->GetAttribute(i));
        for (uint32_t i = 0; i < node->GetChildCount() && isWalked; ++i) isWalked = stack.Push(node->GetChild(i));
    }
    if (isWalked) return;
    // Out of memory for the walk: every attribute handle goes rather than one that would outlive its attribute.
    for (HandleEntry& entry : m_handles) {
        if ((entry.kind & 0xFF) == kAIHandleKindXMLAttribute) entry.object = nullptr;
    }
}

uint32_t AIEngine::GetHandleKind(uint32_t handle) const {
    return handle >= 1 && handle <= m_handles.GetCount() ? m_handles[handle - 1].kind : 0;
}

void* AIEngine::GetHandleObject(uint32_t handle) const {
    return handle >= 1 && handle <= m_handles.GetCount() ? m_handles[handle - 1].object : nullptr;
}

void AIEngine::ReleaseHandles() {
    if ((m_flags & kFlagOwnsHandles) != 0) {
        // Every handle goes with the table: what the owned objects free need not be forgotten handle by handle
        // (and the nodes some handles name may be freed already with an earlier object).
        m_flags &= ~(kFlagBorrowsValues | kFlagHoldsXMLParts);
        // Owned objects were made for the script by Memory::New<T>(kMemoryTagAI).
        for (const HandleEntry& entry : m_handles) {
            if ((entry.kind & kAIHandleReferenced) != 0) {
                static_cast<RefCounter*>(static_cast<GFXMesh*>(entry.object))->Release();
                continue;
            }
            if ((entry.kind & kAIHandleOwned) == 0) continue;
            switch (entry.kind & 0xFF) {
                case kAIHandleKindTable:
                    Memory::Delete(kMemoryTagAI, static_cast<AIVariableArray*>(entry.object));
                    break;
                case kAIHandleKindHashTable:
                    Memory::Delete(kMemoryTagAI, static_cast<AIVariableHashTable*>(entry.object));
                    break;
                case kAIHandleKindXMLObject:
                    Memory::Delete(kMemoryTagAI, static_cast<XMLObject*>(entry.object));
                    break;
                default:
                    break;
            }
        }
        m_flags &= ~kFlagOwnsHandles;
    }
    m_handles.RemoveAll(false);
    m_flags &= ~(kFlagBorrowsValues | kFlagHoldsXMLParts | kFlagIndexFailed);
    m_handlesByObject.Clear(false);
    m_indexedHandleCount = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
