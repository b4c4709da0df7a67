// A game's script host: the Lua state in which the game's AI models run, the per-call handle table through
// which scripts and plug-ins name engine objects, the AI model instance running now (the global `this`),
// and the bookkeeping of what has entered the state: script packages, their functions and constants, AI
// models with their generated glue, and the native plug-ins' packages with their wrapper functions.
//
// Memory contract: the game allocates the engine under kMemoryTagAI and destroys it last. The handle table reserves
// kInitialHandleCapacity entries at construction, doubles when full (one call may make millions of handles: the Array
// rule's steps of 1,024 past 1,024 would copy it over and over) and keeps its storage when it is cleared, so handles
// normally cost no allocation; so does its index by object (a HashedTable reserved for as many objects at construction,
// doubled when full, and emptied, not freed, with the handles).
// Every other table grows by the Array rule under kMemoryTagAI. The Lua state allocates through the script allocator;
// it is replaced by every Reset and closed by the destructor. The engine holds one reference on each registered AI
// model. Main thread only.
//
// Budgets: every script call runs under an instruction-count hook that stops it, with a Lua error its
// protected call catches and logs, once it has run past its time budget or a stop has been requested (C functions
// that work long check the same between their steps, and stop the call at their own limits); and
// under a memory ceiling past which the state's allocations fail while scripts run, so that Lua raises a
// memory error. Each kind of overrun is logged once per frame with the name of the handler it stopped.
//
// Lua boundary: the state opens the base library (with coroutines) and nothing that reaches files or loads
// precompiled code: dofile, loadfile and newproxy are removed, and load and loadstring refuse a chunk that
// begins with the bytecode signature. The interpreter's string library is opened only to take its functions
// for the string package, leaving no `string` global and no string metatable. The engine's own lookups and
// stores in Lua tables are raw and check the types they meet, so nothing a script puts into its globals can
// raise an error outside a protected call. Names from files enter generated Lua text only when they are Lua
// identifiers.
//
// Sources: AIEngine.cpp (lifecycle, the Lua state, handles, the current instance, collection, settings),
// AIEngine_Call.cpp (calls into Lua and chunk loading), AIEngine_Register.cpp (packages, AI models and their
// glue, native plug-ins).
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/HashedTable.h"
#include "EngineCore/External/ScriptAllocator.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

struct lua_State;
struct lua_Debug;

namespace Q3VX {
class AIVariable;
struct AIFunction;
}  // namespace Q3VX

namespace Nalvora {
namespace EngineCore {

class AIModel;
class AIModelInstance;
class AINativeAPI;
class ScriptAPI;
class AIVariable;
class NativePlugin;
struct ScriptCallRequest;
class Script;
class GFXMesh;
class Object;
class ScriptAPIPackage;
class XMLNode;
struct NativePluginConstant;
struct ScriptAPIConstant;
struct ScriptAPIFunction;

// The kinds of engine objects behind handles (the low byte of a handle's kind word).
enum AIHandleKind : uint32_t {
    kAIHandleKindObject = 2,
    kAIHandleKindUser = 3,
    kAIHandleKindScene = 4,
    kAIHandleKindHUDComponent = 5,
    kAIHandleKindHUDAction = 6,
    kAIHandleKindHUDTimer = 7,
    kAIHandleKindTable = 8,
    kAIHandleKindServer = 9,
    kAIHandleKindSession = 10,
    kAIHandleKindHashTable = 11,
    kAIHandleKindXMLObject = 12,
    kAIHandleKindXMLElement = 13,
    kAIHandleKindXMLAttribute = 14,
    kAIHandleKindPixelMap = 15,
    kAIHandleKindMesh = 16,
};
// Bit of a kind word: the handle table owns the object and frees it when it is cleared.
constexpr uint32_t kAIHandleOwned = 0x100;
// Bit of a kind word: the entry holds one reference on its mesh (kind 16), released when the table is cleared,
// so that the handle names a live mesh for the whole call whatever replaces the mesh on its object.
constexpr uint32_t kAIHandleReferenced = 0x200;

class AIEngine {
public:
    // Default capacity of the plug-in string pool, in bytes.
    static constexpr uint32_t kDefaultNativeStringPoolSize = 0x100000;
    // Entries the handle table holds without growing.
    static constexpr uint32_t kInitialHandleCapacity = 64;
    // Registered models and top-level table names reserved at construction.
    static constexpr uint32_t kInitialModelCapacity = 64;
    // Bytes of a generated glue line, terminator included; a longer line is left out with a warning.
    static constexpr uint32_t kGlueLineSize = 255;
    // Default budgets (the client configuration's "ScriptMemoryBudget" in megabytes, "ScriptCallTimeBudget"
    // in milliseconds, "ScriptLogLinesPerFrame").
    static constexpr uint32_t kDefaultMemoryBudgetMB = 256;
    static constexpr uint32_t kDefaultCallTimeBudgetMs = 5000;
    static constexpr uint32_t kDefaultLogLinesPerFrame = 1000;
    // The longest a call started after a stop request may run.
    static constexpr uint32_t kStoppingCallTimeBudgetMs = 500;
    // Instructions between two looks at the clock and the stop requests.
    static constexpr int kHookInstructionCount = 10000;
    // Kilobytes of the per-frame incremental collection step.
    static constexpr int kFrameCollectStepKB = 64;
    // Bytes of a string argument the engine keeps interned between calls, without the zero.
    static constexpr uint32_t kInternedArgumentBytes = 24;

    // Empty tables, then Reset (a Lua state with the base library).
    AIEngine();
    // Unregisters every AI model, forgets the plug-ins, closes the Lua state (without a last collection) and
    // frees the objects of owned handles and every table.
    ~AIEngine();
    AIEngine(const AIEngine&) = delete;
    AIEngine& operator=(const AIEngine&) = delete;

    // --- Lifecycle (AIEngine.cpp) ---
    // Unregisters every AI model ("Unregistered AIModel '%s'" each, then "Unregistered all AIModels"),
    // forgets what entered the old state, opens a new one, registers the script API's first package and the
    // native API again, logs "Registered scripting packages", regenerates the plug-ins' wrappers, resets the
    // plug-in string pool and collects. False, leaving no state, when the state cannot be opened.
    bool Reset();
    lua_State* GetLuaState() const { return m_lua; }
    // The engine whose state (or one of its coroutines) this is; null for another state.
    static AIEngine* FromLuaState(lua_State* state);
    // The AI engine of the Kernel's current game, null without one. Kernel::SetCurrentGame keeps it (the only
    // caller of SetCurrent), so that script functions and natives resolve their handle arguments with one load
    // instead of a walk through the Kernel and the game. Main thread only.
    static AIEngine* GetCurrent() { return s_current; }
    static void SetCurrent(AIEngine* engine) { s_current = engine; }
    // Runs a full collection when forced; otherwise one incremental step, or a full collection when the
    // state holds more than three quarters of its memory budget.
    void CollectGarbage(bool forced);
    // The end of a game frame: the collection step, the count of script log lines dropped this frame (one
    // "%u messages dropped" line) and the per-frame budgets and overrun reports start again.
    void EndFrame();
    // The threshold the engine keeps (twice the kilobytes in use after its last full collection) and the
    // kilobytes the state uses now.
    uint32_t GetLuaGCThreshold() const { return m_gcThreshold; }
    uint32_t GetLuaMemoryUsed() const;

    // --- Budgets (process-wide settings; main thread, except RequestScriptStop) ---
    // 0 lifts the ceiling. Taken by every outermost call.
    static void SetMemoryBudget(uint32_t megabytes) { s_memoryBudgetMB = megabytes; }
    static uint32_t GetMemoryBudget() { return s_memoryBudgetMB; }
    // 0 lifts the limit.
    static void SetCallTimeBudget(uint32_t milliseconds) { s_callTimeBudgetMs = milliseconds; }
    static uint32_t GetCallTimeBudget() { return s_callTimeBudgetMs; }
    // Script log lines a frame admits (0: no limit).
    static void SetLogLinesPerFrame(uint32_t lines);
    // Asks the running script call, if any, to stop; calls made afterwards get at most
    // kStoppingCallTimeBudgetMs. Async-signal-safe.
    static void RequestScriptStop();
    // For a C function that works long inside a script call (the string package's pattern functions), between
    // its steps: whether the running call must stop, its time budget spent or a stop requested (recorded as the
    // instruction hook records it). False outside a call. Cheap: a coarse clock and an atomic load.
    static bool IsCallOverrun(lua_State* state);
    // Stops the running call from a C function with an error that no pcall of the script can hold: for the
    // overrun IsCallOverrun recorded, or else for a limit the function met (the reason, such as "string.rep
    // asked for ... past its limit", reported once per frame as "Script call '%s' stopped: <reason>"). Outside a
    // call it raises the reason as a plain error. Does not return; nothing with a destructor may be live.
    static int StopCall(lua_State* state, const char* reason);
    // Counts a script log line against this frame's budget: false (the line is dropped) past it.
    bool AdmitScriptLogLine();
    uint32_t GetDroppedLogLineCount() const { return m_droppedLogLines; }

    // --- The script API and the native API (not owned) ---
    // Stores the API (the Kernel's AIScriptAPI, whose first package is ai) and registers its first package
    // whole, and the package named "string" whole too; true (also for a null or empty API).
    bool RegisterScriptAPI(ScriptAPI* api);
    ScriptAPI* GetScriptAPI() const { return m_scriptAPI; }
    // Refuses (false) the process-wide current native API and one whose functions cannot be registered;
    // otherwise keeps it and makes it the current one.
    bool SetNativeAPI(AINativeAPI* api);
    AINativeAPI* GetNativeAPI() const { return m_nativeAPI; }

    // --- Registration (AIEngine_Register.cpp) ---
    // Puts every function and constant of the package into its Lua table; false for null.
    bool RegisterPackage(ScriptAPIPackage* package);
    // Puts the script API functions and constants the model's chunks use into Lua; false without a model,
    // without a script API or when the model cannot list them.
    bool RegisterModelAPIDependencies(AIModel* model);
    // Puts the model into Lua: its API dependencies, its table (in its folder's table), its glue, its chunks.
    // False, silently, for a model whose short name or folder is not a Lua identifier or is reserved (a
    // keyword, a base library name, "this", a script package name); false with "Failed registering AIModel
    // '%s'" for a model already registered. Logs "Registered AIModel '%s'" and takes a reference.
    bool RegisterAIModel(AIModel* model);
    bool IsModelRegistered(const AIModel* model) const {
        uint32_t index;
        return model != nullptr && FindRegisteredModel(model, index);
    }
    uint32_t GetRegisteredModelCount() const { return m_registeredModels.GetCount(); }
    // Takes a registered model out ("Unregistered AIModel '%s'") and releases it; its Lua tables stay.
    void UnregisterAIModel(AIModel* model);

    // --- Native plug-ins (AIEngine_Register.cpp) ---
    // Appends the plug-in, generates its packages' wrappers and fills its engine function table when it
    // has one; false for null, for a plug-in already listed, and when that table cannot be filled.
    bool AddNativePlugin(NativePlugin* plugin);
    // One Lua table per named package of the plug-in, holding a wrapper per function (its wrapper number is
    // its place in the native function list) and the package's constants. True.
    bool GenerateNativePluginWrappers(NativePlugin* plugin);
    // The wrappers of every listed plug-in, in order; true when each was generated.
    bool GenerateAllNativePluginWrappers();
    // Empties the native function and constant lists; ClearNativePluginFunctions also forgets the plug-ins.
    void ClearNativePluginEntries();
    void ClearNativePluginFunctions();
    uint32_t GetNativePluginCount() const { return m_nativePlugins.GetCount(); }
    // The function of a wrapper number, or null past the list.
    const Q3VX::AIFunction* GetNativeFunctionAt(uint32_t number) const;
    uint32_t GetNativeFunctionCount() const { return m_nativeFunctions.GetCount(); }
    uint32_t GetNativeConstantCount() const { return m_nativeConstants.GetCount(); }

    // --- Calls into Lua (AIEngine_Call.cpp) ---
    // Calls the function of the model (looked up raw: globals, folder, model, function; the global of that
    // name without a model name) with the arguments (numbers, strings, booleans; live objects as new object
    // handles; anything else as nil), through ScriptErrorHandler; the lookups run inside the protected call
    // too. True when it ran without error. A script error is not logged: its message stays on the Lua stack
    // until EndCall. A call stopped by a budget (time, stop request, memory) is logged with the handler's
    // name, once per kind and frame. False, running nothing, when the model's table or the function is
    // missing.
    bool CallScriptFunction(const Array<String, kMemoryTagAI>& folders, const String& modelName,
                            const char* functionName, uint32_t argumentCount, const AIVariable* arguments);
    // The call an instance makes: points `this` at its model's table (as SetLuaThis) and calls the model's
    // function as CallScriptFunction does, both in one protected call, with the model's names pushed from the
    // registry. An instance whose model is not registered runs nothing (false) but still gets `this`. A caller
    // holding the name as a String (a handler's key) passes it as functionKey too: it is compared as a String.
    bool CallModelFunction(AIModelInstance* instance, const char* functionName, uint32_t argumentCount,
                           const AIVariable* arguments, const String* functionKey = nullptr);
    // Loads one chunk of the model and runs it (in its folder's table when it has one): the compiled code the
    // Script made in this process, else its compacted source, under the chunk name "=" + the script's name.
    // A chunk that does not load logs "LUA Error ! Unable to load buffer"; a chunk that does not load or run
    // becomes the Kernel's last failed script. False then, and for a chunk with neither code nor source.
    bool LoadBuffer(Script* script, AIModel* model);
    // Compiles and runs a text; true for an empty one. A compile error is logged (category 5).
    bool RunString(const char* text);
    // Ends the outermost AI call: empties the Lua stack, forgets the current instance, clears the handles.
    void EndCall();

    // --- The running instance (`this` in Lua) ---
    // Also points `this` at the instance's model table, unless the call about to run does it.
    void SetCurrentInstance(AIModelInstance* instance, bool setsLuaThis = true) {
        m_currentInstance = instance;
        if (setsLuaThis) SetLuaThis(instance);
    }
    AIModelInstance* GetCurrentInstance() const { return m_currentInstance; }
    // Points the global `this` at the instance's model table (inside a protected call); nothing for null.
    void SetLuaThis(AIModelInstance* instance);

    // --- References plug-ins keep across AI calls (AIEngine_References.cpp) ---
    // A reference is the object's registry handle, recorded with a count; each count holds one object
    // reference. Values that are no live recorded reference resolve to nothing and release nothing, so a
    // forged or doubled release is harmless. References still held are released with the engine.
    // Takes one object reference and one count; 0 (nothing taken) for null, an object without registry
    // handle or when the table cannot grow.
    uint32_t RetainObject(Object* object);
    // The object of a recorded reference; null for any other value.
    Object* GetRetainedObject(uint32_t reference) const;
    // Gives back one count and its object reference; nothing for a value that is no recorded reference.
    void ReleaseRetainedObject(uint32_t reference);
    uint32_t GetRetainedObjectCount() const { return m_retainedObjects.GetCount(); }
    void ReleaseAllRetainedObjects();

    // --- Handles (1-based indices into the table; valid until ClearHandles) ---
    // Appends {kind, object} and answers its handle; -1 when the table cannot grow. Only tables, hash tables
    // and XML objects (kinds 8, 11, 12) may be owned.
    int32_t CreateHandle(uint32_t kind, void* object, bool owned);
    // A handle of kind 16 on the mesh that takes a reference on it (kAIHandleReferenced); -1, nothing taken,
    // when the table cannot grow.
    int32_t CreateMeshHandle(GFXMesh* mesh);
    uint32_t GetHandleCount() const { return m_handles.GetCount(); }
    // The kind word (with kAIHandleOwned) and the object of a handle; 0 and null for 0 or one past the count.
    uint32_t GetHandleKind(uint32_t handle) const;
    void* GetHandleObject(uint32_t handle) const;
    // Both in one look-up, inline for the script functions' resolver: false, with 0 and null, for 0 and past the
    // count.
    bool GetHandle(uint32_t handle, uint32_t& kind, void*& object) const {
        if (handle - 1u >= m_handles.GetCount()) {  // 0 wraps past the count
            kind = 0;
            object = nullptr;
            return false;
        }
        kind = m_handles[handle - 1].kind;
        object = m_handles[handle - 1].object;
        return true;
    }
    // Frees the object of every owned handle, releases the mesh of every referenced one and empties the table
    // (its storage stays).
    void ClearHandles() {
        // Most calls make no handle.
        if (!m_handles.IsEmpty()) ReleaseHandles();
    }
    // Makes every handle on the object invalid (its entry stays, with no object): a table, hash table or
    // document that a variable owns calls it when it is freed, the xml package for an attribute it removes, the
    // camera package for a distortion mesh it frees. Does nothing unless the table holds handles on such objects
    // (or meshes) that it neither owns nor references, or on XML attributes; owned and referenced entries stay.
    // Its cost does not grow with the handles held: they are found through an index by object, into which the
    // entries made since the last forget are taken first (every entry is looked at only when the index could not
    // grow).
    void ForgetHandleObject(const void* object);
    // Makes every handle on a node or attribute of the subtree under root invalid, before the subtree is
    // freed: root itself too unless it is kept (a document that is cleared keeps its document node, not
    // the node's attributes). Only scans when the table holds handles on XML nodes or attributes.
    void ForgetXMLHandles(const XMLNode* root, bool isRootKept);
    // Makes every handle of one of the kinds (one bit per AIHandleKind) whose object the test finds gone
    // invalid (its entry stays, with no object): the hud package calls it once it has destroyed components,
    // actions or timers, so that their handles read as bad for the rest of the AI call.
    void ForgetHandleObjectsIf(uint32_t kinds, bool (*isGone)(uint32_t kind, const void* object));

    // --- The plug-in string pool ---
    void SetNativeStringPoolSize(uint32_t bytes) { m_nativeStringPoolSize = bytes; }
    uint32_t GetNativeStringPoolSize() const { return m_nativeStringPoolSize; }
    // Empties the pool at the configured capacity; false when it cannot get its storage.
    bool ResetStringPool();

private:
    static AIEngine* s_current;
    // The budgets every engine takes (process-wide settings of the client).
    static inline uint32_t s_memoryBudgetMB = kDefaultMemoryBudgetMB;
    static inline uint32_t s_callTimeBudgetMs = kDefaultCallTimeBudgetMs;
    // next: in the index by object, the 1-based handle of the entry made before this one on the same object (0
    // ends the chain); set when the entry enters the index.
    struct HandleEntry {
        uint32_t kind;
        uint32_t next;
        void* object;
    };
    static_assert(sizeof(void*) != 8 || sizeof(HandleEntry) == 16, "a handle entry stays two words");
    // A registered model with the registry references of its short name and first folder as Lua strings
    // (LUA_NOREF when it has none), made when it entered the state, and the names they hold: a model renamed
    // since has its names pushed from its Strings. And the references of the function names its instances
    // have called, made at the first call of each (at most kMaxFunctionNameReferences).
    struct RegisteredModel {
        AIModel* model = nullptr;
        String shortName;
        String folder;
        int nameReference = -2;
        int folderReference = -2;
        StringHashTable<int, kMemoryTagAI> functionNames;
        // The index in functionNames of the name called last.
        uint32_t lastFunctionName = 0xFFFFFFFFu;
        // The model's name version (AIModel::GetNameVersion) when its names were last found to be shortName
        // and folder, valid when isNameChecked.
        uint32_t checkedNameVersion = 0;
        bool isNameChecked = false;
    };
    static constexpr uint32_t kMaxFunctionNameReferences = 1024;

    // A short string argument kept in the registry as a Lua string, so that a call pushes it without
    // interning it (which may allocate, and so runs inside a protected call). Slots are chosen by the text's
    // hash; a string met in a taken slot replaces the one there unless that one was passed since it came
    // (it then loses the mark, and the next one replaces it). LUA_NOREF: an empty slot.
    struct InternedArgument {
        uint32_t hash = 0;
        uint32_t length = 0;
        int reference = -2;
        bool isUsed = false;
        char text[kInternedArgumentBytes] = {};
    };
    static constexpr uint32_t kInternedArgumentSlots = 64;

    // Bits of m_flags: the handle table holds at least one owned or referenced handle; at least one handle on a
    // table, hash table, document or mesh that it does not own; at least one handle on an XML node or attribute;
    // the index by object could not grow during this call (ForgetHandleObject walks every entry until the
    // handles are cleared).
    static constexpr uint32_t kFlagOwnsHandles = 0x1;
    static constexpr uint32_t kFlagBorrowsValues = 0x2;
    static constexpr uint32_t kFlagHoldsXMLParts = 0x4;
    static constexpr uint32_t kFlagIndexFailed = 0x8;

    // Why the running call is being stopped (also the bit of its report in m_reportedOverruns).
    enum Overrun : uint32_t {
        kOverrunNone = 0,
        kOverrunTime = 0x1,
        kOverrunStop = 0x2,
        kOverrunMemory = 0x4,
        // A C function met one of its limits (StopCall).
        kOverrunLimit = 0x8,
    };

    // --- Budgets (AIEngine_Call.cpp) ---
    // lua_pcall under the budgets: the outermost run takes the clock, the stop mark and the memory ceiling,
    // and lifts them when it ends. A C++ exception that reached it counts as a failed call. Inline in the calls
    // of AIEngine_Call.cpp, its only user.
    inline int RunProtected(int argumentCount, int resultCount, int handlerIndex);
    // The function a script call runs in (kept in the registry): looks the model's function up and calls it
    // with the arguments of the ScriptCallRequest at index 1; its errors go to the protected call around it.
    static int RunScriptCall(lua_State* state);
    // Runs the request's call in a protected call under the budgets and reports its overrun; the result of
    // CallScriptFunction.
    bool RunScriptCallRequest(ScriptCallRequest& request);
    // CallModelFunction with every look-up inside the protected call (the model's names pushed from the
    // entry's references when isNamed, else from the model's Strings).
    bool CallModelFunctionProtected(const RegisteredModel& entry, const AIModel& model, bool isNamed,
                                    int functionReference, const char* functionName, uint32_t argumentCount,
                                    const AIVariable* arguments);
    // The registry reference of the function name as a Lua string for the model's entry, made at its first
    // call; LUA_NOREF when it cannot be made.
    int GetFunctionNameReference(RegisteredModel& entry, const char* functionName);
    // The index of the model in the registered table (the last one found is tried first); false when it is
    // not registered.
    bool FindRegisteredModel(const AIModel* model, uint32_t& index) const {
        if (m_lastModelIndex < m_registeredModels.GetCount() && m_registeredModels.GetKeyAt(m_lastModelIndex) == model) {
            index = m_lastModelIndex;
            return true;
        }
        return FindRegisteredModelAgain(model, index);
    }
    // FindRegisteredModel past the model found last.
    bool FindRegisteredModelAgain(const AIModel* model, uint32_t& index) const;
    // ClearHandles of a table that holds handles.
    void ReleaseHandles();
    // Takes the entries made since the last call into the index by object, each at the head of its object's chain
    // (owned and referenced entries, and entries with no object, stay out: nothing forgets them); false, setting
    // kFlagIndexFailed, when the index cannot grow.
    bool IndexHandles();
    // The registry reference of the interned string argument of that text (marked as passed); LUA_NOREF when
    // it has none.
    int FindInternedArgument(const String& text);
    // Interns the short string arguments that have no slot yet and may take one, in a protected call of
    // their own: a failure (a memory error) leaves them to the protected set-up and changes nothing else.
    // False when none was interned.
    bool InternArguments(uint32_t argumentCount, const AIVariable* arguments);
    // The function InternArguments runs in (kept in the registry).
    static int RunInternArguments(lua_State* state);
    // Forgets every interned argument (their references belong to the state being closed).
    void ForgetInternedArguments();
    // The instruction-count hook: raises the error that stops the call once it overruns (IsCallOverrun, StopCall).
    static void OnCountHook(lua_State* state, lua_Debug* record);
    // After a call that failed with the status: reports its overrun, if any; false.
    bool FinishFailedCall(int status, const String& modelName, const char* functionName);
    // Logs the overrun that stopped the call of the function, once per kind and frame.
    void ReportOverrun(uint32_t overrun, const String& modelName, const char* functionName);

    // --- Lifecycle steps (AIEngine.cpp) ---
    // Closes the old state after a full collection and opens a new one with the base library ("Reinitialized
    // Lua"); false when it cannot be opened.
    bool CreateLuaState();
    // Takes every model out, releasing it, then logs "Unregistered all AIModels".
    void UnregisterAllAIModels();
    // Takes the model at the index out of the registered table, dropping its name references.
    void RemoveRegisteredModelAt(uint32_t index);
    // Pushes the message handler of the engine's protected calls (kept in the registry: pushing it costs no
    // allocation).
    void PushErrorHandler();

    // --- Registration steps (AIEngine_Register.cpp) ---
    // Pushes the global table of the name, making (and storing) a new one when there is none.
    void PushPackageTable(const char* name);
    // Stores a constant's value in the table on top of the stack under its name.
    void SetConstantField(const char* name, const Q3VX::AIVariable& value);
    // Makes the global table `first` (kept when an earlier model made it) and, when `second` is given, a
    // fresh table in it under that name.
    void MakeModelTables(const String& first, const String* second);
    // Compiles and runs one generated line: a compile error is logged, a run error ignored.
    void RunGlueLine(const char* line);
    // Formats a glue line into the buffer; false, with a warning about the owner, when it does not fit.
    bool FormatGlueLine(char (&line)[kGlueLineSize], const char* owner, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    uint32_t m_flags = 0;
    AIModelInstance* m_currentInstance = nullptr;
    ScriptAPI* m_scriptAPI = nullptr;
    AINativeAPI* m_nativeAPI = nullptr;
    uint32_t m_nativeStringPoolSize = kDefaultNativeStringPoolSize;
    Array<HandleEntry, kMemoryTagAI> m_handles;
    // The index by object: each object of an indexed entry with the 1-based handle of the last indexed entry on it
    // (0 once they are forgotten), and the count of entries taken in from the start of the table.
    HashedTable<const void*, uint32_t, kMemoryTagAI> m_handlesByObject;
    uint32_t m_indexedHandleCount = 0;
    struct RetainedObject {
        uint32_t reference;
        uint32_t count;
    };
    Array<RetainedObject, kMemoryTagAI> m_retainedObjects;
    PointerHashTable<RegisteredModel, kMemoryTagAI> m_registeredModels;
    StringHashTable<String, kMemoryTagAI> m_topLevelNames;
    Array<NativePlugin*, kMemoryTagAI> m_nativePlugins;
    Array<const Q3VX::AIFunction*, kMemoryTagAI> m_nativeFunctions;
    Array<const NativePluginConstant*, kMemoryTagAI> m_nativeConstants;
    PointerHashTable<const ScriptAPIPackage*, kMemoryTagAI> m_registeredPackages;
    PointerHashTable<const ScriptAPIFunction*, kMemoryTagAI> m_registeredFunctions;
    PointerHashTable<const ScriptAPIConstant*, kMemoryTagAI> m_registeredConstants;
    lua_State* m_lua = nullptr;
    // The registry references of ScriptErrorHandler, of the function that runs a script call and of the
    // one that sets `this`.
    int m_errorHandlerReference = 0;
    int m_callReference = 0;
    // The registry reference of RunInternArguments.
    int m_internReference = 0;
    int m_thisReference = 0;
    // The registry reference of the string "this".
    int m_thisKeyReference = 0;
    // The short string arguments interned in the state, and the registered model found last.
    InternedArgument m_internedArguments[kInternedArgumentSlots];
    mutable uint32_t m_lastModelIndex = 0;
    uint32_t m_gcThreshold = 0;
    // What the state's allocator counts; its owner is this engine, for the hook.
    ScriptMemoryBudget m_memory;
    // The runs under way (nested calls included), when the outermost began, its time budget, the stop
    // requests it began after, and the overrun stopping it.
    uint32_t m_runDepth = 0;
    uint64_t m_runStartNs = 0;
    uint64_t m_runBudgetNs = 0;
    uint32_t m_runStopMark = 0;
    uint32_t m_overrun = kOverrunNone;
    // What the limit overrun met (StopCall).
    char m_limitReason[128] = {};
    // This frame's reported overruns (Overrun bits), admitted and dropped script log lines.
    uint32_t m_reportedOverruns = 0;
    uint32_t m_logLines = 0;
    uint32_t m_droppedLogLines = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
