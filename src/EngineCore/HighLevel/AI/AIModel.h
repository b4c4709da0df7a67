// An AI model resource (kind 8, "AIModels/*.aim"): the shared description of one behaviour that objects and
// users run. It declares the variables every running copy receives, the states of its state machine, its
// script functions and its event handlers; each function, state callback and handler is a Script resource
// (its chunk) that the model holds a counted reference to. The model also keeps the parts of its name, the
// flags computed from its scripts and the script API functions and constants its chunks use.
//
// Memory contract: made by the factory's creator with Memory::New<AIModel>(kMemoryTagAI); the last
// Release gives it back with Memory::Delete. Its six tables grow by the Array rule under
// kMemoryTagAI (a file's block reserves all of its records at once) and are freed when they are cleared and
// by the destructor. Each non-null script reference of a record counts once on its Script: setting one
// releases the old script, copying a record takes references of its own, removing or clearing releases.
// Main thread only, as every resource.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class ScriptAPI;
class ScriptAPIPackage;
class XMLObject;
struct ScriptAPIConstant;
struct ScriptAPIFunction;

// A counted reference to a Script, or null. Set takes a reference on the new script before it releases the
// old one; a copy holds a reference of its own; destruction releases. Relocated bitwise by the tables.
class ScriptReference {
public:
    ScriptReference() : m_script(nullptr) {}
    ScriptReference(const ScriptReference& other) : m_script(nullptr) { Set(other.m_script); }
    ScriptReference& operator=(const ScriptReference& other) {
        Set(other.m_script);
        return *this;
    }
    ~ScriptReference() { Set(nullptr); }

    void Set(Script* script) {
        if (script != nullptr) script->AddRef();
        if (m_script != nullptr) m_script->Release();
        m_script = script;
    }
    Script* Get() const { return m_script; }

private:
    Script* m_script;
};

// One declared variable: its type and initial value (copied into every instance) and three fields that only
// the model file and the authoring operations read. A new template holds the number 0.
struct AIVariableTemplate {
    AIVariableTemplate() : firstByte(0), editFlags(0) { value.SetNumberValue(0.0f); }

    AIVariable value;
    String firstText;
    uint8_t firstByte;
    uint8_t editFlags;
    String secondText;
};

// One script function.
struct AIFunction {
    ScriptReference script;
};

// Bits of AIState::flags: the callback is empty and is not run.
enum : uint8_t {
    kAIStateFlagEmptyOnEnter = 0x1,
    kAIStateFlagEmptyOnLoop = 0x2,
    kAIStateFlagEmptyOnLeave = 0x4,
};

// One state with its three callbacks.
struct AIState {
    AIState() : flags(0) {}

    ScriptReference onEnter;
    ScriptReference onLoop;
    ScriptReference onLeave;
    uint8_t flags;
};

// Values of AIHandler::flags: a handler of an event of the application's own, and a handler whose body is
// empty. The built-in events are dispatched only to a handler with neither.
enum : uint8_t {
    kAIHandlerFlagUser = 0x2,
    kAIHandlerFlagEmpty = 0x4,
};

// One event handler.
struct AIHandler {
    AIHandler() : flags(0) {}

    ScriptReference script;
    uint8_t flags;
};

typedef StringHashTable<AIVariableTemplate, kMemoryTagAI> AIVariableTemplateTable;
typedef StringHashTable<AIFunction, kMemoryTagAI> AIFunctionTable;
typedef StringHashTable<AIState, kMemoryTagAI> AIStateTable;
typedef StringHashTable<AIHandler, kMemoryTagAI> AIHandlerTable;
// Scripts listed without references.
typedef Array<Script*, kMemoryTagNone> ScriptPointerArray;

class AIModel : public Resource {
public:
    // The newest file version this reader knows and the one Save writes; newer files load as this one after
    // a warning.
    static constexpr uint8_t kFileVersion = 10;
    // The longest chunk name: a record whose chunk name would be longer binds no chunk.
    static constexpr uint32_t kMaxChunkNameLength = 2047;
    // Bit of the runtime flags: the compiled code of the model's scripts has been released.
    static constexpr uint32_t kRuntimeFlagScriptDataReleased = 0x1;

    // A script API function or constant that the model's chunks use; both point into the packages' static
    // tables and own nothing.
    struct APIFunctionsDependency {
        ScriptAPIPackage* package;
        const ScriptAPIFunction* function;
    };
    struct APIConstantsDependency {
        ScriptAPIPackage* package;
        const ScriptAPIConstant* constant;
    };
    typedef StringHashTable<APIFunctionsDependency, kMemoryTagAI> APIFunctionsTable;
    typedef StringHashTable<APIConstantsDependency, kMemoryTagAI> APIConstantsTable;

    // An empty, saveable model.
    AIModel();
    // Empties the four element tables (releasing every script reference), then drops the rest.
    ~AIModel() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagAI); }

    // The factory's creator of kind 8; false, with "Not enough memory to allocate AIModel", when the
    // allocation fails.
    static bool Create(Resource** out);

    // --- Resource operations ---
    // The resource's own modified flag, else whether a script is modified or a variable was made from an
    // XML template (such a model always reports itself modified).
    bool IsModified() const override;
    // Adds ResourceRef (5, name) for every script of the states (enter, loop, leave), functions and handlers
    // in table order (with modifiedOnly, only modified ones), when the filter is 5 or all; then (6, name) for
    // the XML template of every xml variable made from one, when the filter is 6 or all. True when
    // something was added.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Sets the name, then the name parts.
    void SetName(const String& name) override;
    // Moves the model's file to the new name, then its scripts' files (each keeping what follows the model's
    // name), and binds the moved scripts to the model of the new name. False when the model's file cannot be
    // moved (always on this platform, whose System::MoveFile moves nothing: then nothing changes) or the
    // model of the new name cannot be had.
    bool RenameFiles(const String& newName) override;

    // --- The model file (AIModel_File.cpp) ---
    // Reads the file at GetFilePath, versions 1 to kFileVersion (newer as the newest). False, with the tables
    // as they were, when the header cannot be read; once it is read the load runs to its end and answers
    // true, binding each function, state callback and handler to its chunk by name.
    bool Load() override;
    // The reload: takes the model out of the game's AI engine, empties the variable, function, state and
    // handler tables and loads again (the model flags and the initial state are not reset first); OnLoaded
    // when that worked.
    bool LoadAndNotify() override;
    bool Reload() { return LoadAndNotify(); }
    // Writes the model as version kFileVersion to the target (empty: the default path), records in key
    // order. The old file stays when the save fails; the scripts are saved on their own.
    bool Save(const String& targetPath) override;

    // --- Names ---
    const String& GetShortName() const { return m_shortName; }
    // Empty, or the one folder part of the name.
    const Array<String, kMemoryTagAI>& GetFolders() const { return m_folders; }
    // shortName: the name after its last '/', else the whole name; folders: the text before that '/'.
    void UpdateNameParts();
    // Changes each time UpdateNameParts runs (the only writer of the short name and the folders), so that a
    // caller can tell the names it checked are still the model's.
    uint32_t GetNameVersion() const { return m_nameVersion; }
    // Whether a handler of that name is not one of the 31 built-in events (exact comparison); true for "".
    static bool IsUserHandlerName(const String& name);

    // --- Tables (readers use Find and read the records; the element operations below edit them) ---
    AIVariableTemplateTable& GetVariables() { return m_variables; }
    const AIVariableTemplateTable& GetVariables() const { return m_variables; }
    AIFunctionTable& GetFunctions() { return m_functions; }
    const AIFunctionTable& GetFunctions() const { return m_functions; }
    AIStateTable& GetStates() { return m_states; }
    const AIStateTable& GetStates() const { return m_states; }
    AIHandlerTable& GetHandlers() { return m_handlers; }
    const AIHandlerTable& GetHandlers() const { return m_handlers; }
    const APIFunctionsTable& GetAPIFunctions() const { return m_apiFunctions; }
    const APIConstantsTable& GetAPIConstants() const { return m_apiConstants; }
    bool HasHandler(const String& name) const {
        uint32_t index;
        return m_handlers.Find(name, index);
    }
    const String& GetInitialState() const { return m_initialState; }
    uint32_t GetModelFlags() const { return m_modelFlags; }
    uint32_t GetRuntimeFlags() const { return m_runtimeFlags; }

    // --- Element operations (each marks the model modified) ---
    // Empty a table, releasing every script reference and freeing its storage.
    void ClearVariables();
    void ClearFunctions();
    void ClearStates();
    void ClearHandlers();
    // Remove the record of a name (an absent name changes nothing) or at an index (at or past the count:
    // nothing).
    void RemoveVariable(const String& name);
    void RemoveFunction(const String& name);
    void RemoveState(const String& name);
    void RemoveHandler(const String& name);
    void RemoveFunctionAt(uint32_t index);
    void RemoveStateAt(uint32_t index);
    void RemoveHandlerAt(uint32_t index);
    // The operations below take an index below the table's count (the caller's duty).
    void SetInitialStateAt(uint32_t index);
    // The value becomes the empty value of the type.
    void SetVariableType(uint32_t index, uint8_t type);
    void SetVariableNumber(uint32_t index, float number);
    void SetVariableBoolean(uint32_t index, bool boolean);
    void SetVariableString(uint32_t index, const String& text);
    void SetVariableXML(uint32_t index, const XMLObject* document);
    void SetVariableTable(uint32_t index, const AIVariableArray& table);
    void SetVariableHashTable(uint32_t index, const AIVariableHashTable* table);
    void SetVariableFirstText(uint32_t index, const String& text);
    void SetVariableSecondText(uint32_t index, const String& text);
    void SetVariableFirstByte(uint32_t index, uint8_t byte);
    // Bit 0 of editFlags becomes the opposite of the argument.
    void SetVariableEditFlag(uint32_t index, bool editable);

    // --- Authoring (AIModel_Authoring.cpp) ---
    // Add the element together with its scripts, named "<model>_State_<name>_onEnter" (_onLoop, _onLeave),
    // "<model>_Function_<name>" and "<model>_Handler_<name>". A script the factory already holds is used as
    // it is; a missing one is created with a commented Lua skeleton around the body (the declaration
    // "function <model>.<name> ( )", a handler's with its parameters) and saved as source to its default
    // path. False, adding nothing, for an empty name, a chunk name that is no safe path, a script that cannot
    // be created, or a name already present. The element's flags start at 0 (a handler's user flag aside).
    bool AddStateWithScripts(const String& name, const String& author, const String& enterBody, const String& loopBody,
                             const String& leaveBody);
    bool AddFunctionWithScript(const String& name, const String& author, const String& body);
    bool AddHandlerWithScript(const String& name, const String& parameters, bool isUserHandler, const String& author,
                              const String& body);
    // False for the names of the ai package's functions other than "setget" (exact comparison).
    static bool IsAllowedMemberName(const String& name);

    // --- Flags, scripts and the script API they use ---
    // Recomputes the empty bits of every state callback and of every handler from its script (null: empty;
    // a script with source text: by its body; one without: not empty), then clears bit 0 of the model flags.
    void UpdateEmptyCallbackFlags();
    // Lists, without references and with repetitions, the states' callbacks that are not flagged empty,
    // the functions' scripts, then the handlers' that are not flagged empty; true when the list is not empty.
    bool CollectScripts(ScriptPointerArray& scripts) const;
    // Fills the API tables with the package functions and constants whose package and own names are words
    // (3 to 64 characters) of the compiled code of the model's scripts (compiled again from their sources
    // once their code was released, so that a later Lua state gets them too), keyed "package.name"; both
    // stay empty without an API or without scripts. True.
    bool BuildAPIDependencies(const ScriptAPI* api);
    // Frees the compiled code of every script of the model once, keeping the sources.
    void ReleaseScriptData();

private:
    // --- Shared by IsModified and CollectDependencies ---
    bool CollectReferences(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly) const;

    // --- Authoring (AIModel_Authoring.cpp) ---
    // The function or handler path of the adds; index receives the new element's.
    template <typename Table>
    bool AddElementWithScript(Table& table, const String& name, const char* infix, const char* kind,
                              const char* declarationEnd, const String& author, const String& body, uint32_t& index);
    // Binds a moved script, by the function it declares, to this model's (the renamed model's) function,
    // handler or state callback of that name when the original model has it too.
    void BindRenamedScript(const AIModel& original, const String& function, Script* script);

    // --- The model file (AIModel_File.cpp) ---
    // The block readers, called in the order of the file with its version byte. LoadVariables reads both
    // layouts (versions 1 to 4 hold a base and a meta block of variables); the other kinds have one reader
    // per layout and block.
    bool LoadVariables(File& file, uint8_t version);
    bool LoadFunctions(File& file, uint8_t version);
    bool LoadStates(File& file, uint8_t version);
    bool LoadHandlers(File& file, uint8_t version);
    bool LoadBaseFunctions(File& file, uint8_t version);
    bool LoadBaseStates(File& file, uint8_t version);
    bool LoadMetaFunctions(File& file, uint8_t version);
    bool LoadMetaHandlers(File& file, uint8_t version);
    // The block writers of the current version.
    bool SaveVariables(File& file) const;
    bool SaveFunctions(File& file) const;
    bool SaveStates(File& file) const;
    bool SaveHandlers(File& file) const;
    // Shared steps of the readers: a block's record count, 0 (with a warning) when the bytes left cannot
    // hold that many records; the initial state's name, emptied when it names no state.
    uint32_t ReadRecordCount(File& file, const char* block);
    void ReadInitialState(File& file);
    // Points the reference at the chunk named model name + infix + element + suffix (null when there is
    // none, or when the name would pass kMaxChunkNameLength).
    void BindChunk(ScriptReference& reference, const char* infix, const String& element, const char* suffix) const;
    // The AI engine's side of a load and a reload: hands the model to the current game's engine when it
    // does not hold it yet, takes it out of the first game's.
    void RegisterWithGameEngine();
    void UnregisterFromGameEngine();

    // The model file's flags word; UpdateEmptyCallbackFlags clears bit 0, nothing else reads it.
    uint32_t m_modelFlags;
    uint32_t m_runtimeFlags;
    String m_shortName;
    Array<String, kMemoryTagAI> m_folders;
    uint32_t m_nameVersion = 0;
    AIVariableTemplateTable m_variables;
    AIFunctionTable m_functions;
    AIStateTable m_states;
    AIHandlerTable m_handlers;
    // The state an instance enters on its first run; empty for none.
    String m_initialState;
    APIFunctionsTable m_apiFunctions;
    APIConstantsTable m_apiConstants;
};

}  // namespace EngineCore
}  // namespace Nalvora
