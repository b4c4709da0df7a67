// The AI model resource: creation and destruction, name parts, the element operations, the flags computed
// from its scripts, its dependencies and the script API its chunks use.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include <initializer_list>
#include <new>

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The events the engine raises itself; a handler of any other name is a user handler.
const char* const kBuiltInEventNames[] = {
    "onInit",
    "onEnterFrame",
    "onMouseMove",
    "onMouseWheel",
    "onMouseButtonDown",
    "onMouseButtonUp",
    "onKeyboardKeyDown",
    "onKeyboardKeyUp",
    "onJoypadStickMove",
    "onJoypadButtonDown",
    "onJoypadButtonPressureChange",
    "onJoypadButtonUp",
    "onJoypadMove",
    "onJoypadIRMove",
    "onJoypadIRPointerMove",
    "onSensorCollision",
    "onSensorCollisionBegin",
    "onSensorCollisionEnd",
    "onActivate",
    "onDeactivate",
    "onUserEnterSession",
    "onUserLeaveSession",
    "onUserEnterScene",
    "onUserLeaveScene",
    "onUserIDChange",
    "onTouchSequenceBegin",
    "onTouchSequenceChange",
    "onTouchSequenceEnd",
    "onApplicationWillQuit",
    "onApplicationWillPause",
    "onApplicationHasResumed",
};

// Words of compiled code that can name a package, a function or a constant.
constexpr uint32_t kMinAPIWordLength = 3;
constexpr uint32_t kMaxAPIWordLength = 64;

// The bit when the callback is empty: no script; a script whose source shows an empty body. A script that
// cannot be judged (no source text) counts as not empty.
uint8_t EmptyBit(const Script* script, uint8_t bit) {
    if (script == nullptr) return bit;
    bool isEmpty = false;
    // The return value only says whether the body could be judged, and isEmpty carries the
    // verdict. Both must be looked at: a script that cannot be judged yields 0 and so stays among
    // the callbacks that run.
    if (script->IsFunctionBodyEmpty(isEmpty)) return isEmpty ? bit : 0;
    return 0;
}

// Writes the bit into the flags; true when that changed them.
bool StoreBit(uint8_t& flags, uint8_t bit, uint8_t value) {
    // Clears the bit, then sets it from value, so value has to be either 0 or the bit itself; any
    // other bits in it would leak into the flags. With flags 0x5, bit 0x2 and value 0x2 the result
    // is 0x7; with flags 0x5, bit 0x4 and value 0 it is 0x1.
    const uint8_t updated = static_cast<uint8_t>((flags & ~bit) | value);
    if (updated == flags) return false;
    flags = updated;
    return true;
}

// "package.name".
String APIKey(const char* package, const char* name) {
    // The package prefix keeps functions of the same name in two packages as separate entries:
    // "a.get" and "b.get" do not collide in the table.
    String key(package);
    key += '.';
    key += name;
    return key;
}

// The reference is made from the script's name, not its pointer, so the list holds no count on the
// script. False means that nothing was added, whether for a null script, an unmodified one under
// modifiedOnly, or a refusal by AddUnique.
bool AddScriptRef(const Script* script, bool modifiedOnly, ResourceRefArray& list) {
    if (script == nullptr || (modifiedOnly && !script->IsModified())) return false;
    return list.AddUnique(ResourceRef(kResourceTypeScript, script->GetName()));
}

}  // namespace

// --- Lifecycle ---

AIModel::AIModel() : Resource(kResourceTypeAIModel), m_modelFlags(0), m_runtimeFlags(0) {
    SetFlag(kResourceFlagSaveable, true);
}

AIModel::~AIModel() {
    // The records go first, under the lock, releasing their scripts; the remaining members follow in
    // reverse order of declaration.
    SetLocked(true);
    // Destroying a record runs the ScriptReference destructor, whose Set(nullptr) releases the
    // script, so the last release of a script can happen inside these calls.
    m_variables.Clear(true);
    m_functions.Clear(true);
    m_states.Clear(true);
    m_handlers.Clear(true);
    SetLocked(false);
}

bool AIModel::Create(Resource** out) {
    return CreateResourceOf<AIModel>(out, kMemoryTagAI, "Not enough memory to allocate AIModel");
}

// --- Names ---

void AIModel::SetName(const String& name) {
    // The base class has to store the name first, because UpdateNameParts reads it back through
    // GetName; in the other order the parts would describe the previous name.
    Resource::SetName(name);
    UpdateNameParts();
}

void AIModel::UpdateNameParts() {
    // Counts runs, not differences: setting the same name again also moves the version, which
    // costs a caller no more than a repeated check.
    ++m_nameVersion;
    // Emptied before the split so that a name without a '/' ends with no folder, and a renamed
    // model does not keep the folder of its old name beside the new one.
    m_folders.RemoveAll(false);
    String folder;
    String shortName;
    if (GetName().SplitPath(folder, shortName, true)) {
        // The folder part is stored whole, not split at each '/': "Enemies/Boss/Guard" gives the
        // single folder "Enemies/Boss" and the short name "Guard".
        m_folders.Add(folder);
        m_shortName = shortName;
    } else {
        m_shortName = GetName();
    }
}

bool AIModel::IsUserHandlerName(const String& name) {
    for (const char* event : kBuiltInEventNames) {
        // The comparison is exact, so "OnInit" matches no entry and counts as a user handler,
        // while "onInit" does not.
        if (name.EqualsText(event)) return false;
    }
    return true;
}

// --- Element operations ---

void AIModel::ClearVariables() {
    m_variables.Clear(true);
    SetModified(true);
}

void AIModel::ClearFunctions() {
    m_functions.Clear(true);
    SetModified(true);
}

void AIModel::ClearStates() {
    m_states.Clear(true);
    SetModified(true);
}

void AIModel::ClearHandlers() {
    m_handlers.Clear(true);
    SetModified(true);
}

void AIModel::RemoveVariable(const String& name) {
    // The outcome of the removal is not looked at: the model is marked modified even when no
    // variable has this name. The other removals work the same way.
    m_variables.Remove(name);
    SetModified(true);
}

void AIModel::RemoveFunction(const String& name) {
    m_functions.Remove(name);
    SetModified(true);
}

void AIModel::RemoveState(const String& name) {
    m_states.Remove(name);
    SetModified(true);
}

void AIModel::RemoveHandler(const String& name) {
    m_handlers.Remove(name);
    SetModified(true);
}

void AIModel::RemoveFunctionAt(uint32_t index) {
    m_functions.RemoveAt(index);
    SetModified(true);
}

void AIModel::RemoveStateAt(uint32_t index) {
    m_states.RemoveAt(index);
    SetModified(true);
}

void AIModel::RemoveHandlerAt(uint32_t index) {
    m_handlers.RemoveAt(index);
    SetModified(true);
}

void AIModel::SetInitialStateAt(uint32_t index) {
    // Stores the state's name, not its index, so later additions or removals that move the indexes
    // do not change which state is meant.
    m_initialState = m_states.GetKeyAt(index);
    SetModified(true);
}

void AIModel::SetVariableType(uint32_t index, uint8_t type) {
    m_variables.GetValueAt(index).value.SetType(type);
    SetModified(true);
}

void AIModel::SetVariableNumber(uint32_t index, float number) {
    m_variables.GetValueAt(index).value.SetNumberValue(number);
    SetModified(true);
}

void AIModel::SetVariableBoolean(uint32_t index, bool boolean) {
    m_variables.GetValueAt(index).value.SetBooleanValue(boolean);
    SetModified(true);
}

void AIModel::SetVariableString(uint32_t index, const String& text) {
    m_variables.GetValueAt(index).value.SetStringValue(text);
    SetModified(true);
}

void AIModel::SetVariableXML(uint32_t index, const XMLObject* document) {
    // A stored document that was made from an XML template is found by CollectReferences on each
    // IsModified call, so the model goes on reporting itself modified even after its own flag is
    // cleared.
    m_variables.GetValueAt(index).value.SetXMLValue(document);
    SetModified(true);
}

void AIModel::SetVariableTable(uint32_t index, const AIVariableArray& table) {
    m_variables.GetValueAt(index).value.CopyTable(table);
    SetModified(true);
}

void AIModel::SetVariableHashTable(uint32_t index, const AIVariableHashTable* table) {
    m_variables.GetValueAt(index).value.SetHashTableValue(table);
    SetModified(true);
}

void AIModel::SetVariableFirstText(uint32_t index, const String& text) {
    m_variables.GetValueAt(index).firstText = text;
    SetModified(true);
}

void AIModel::SetVariableSecondText(uint32_t index, const String& text) {
    m_variables.GetValueAt(index).secondText = text;
    SetModified(true);
}

void AIModel::SetVariableFirstByte(uint32_t index, uint8_t byte) {
    m_variables.GetValueAt(index).firstByte = byte;
    SetModified(true);
}

void AIModel::SetVariableEditFlag(uint32_t index, bool editable) {
    uint8_t& flags = m_variables.GetValueAt(index).editFlags;
    // Bit 0 means "not editable", hence the inversion; the other bits are kept. Flags 0x3 with
    // true become 0x2, and flags 0x2 with false become 0x3.
    flags = static_cast<uint8_t>(editable ? (flags & ~1u) : (flags | 1u));
    SetModified(true);
}

// --- Flags, scripts and the script API ---

void AIModel::UpdateEmptyCallbackFlags() {
    for (uint32_t i = 0; i < m_states.GetCount(); ++i) {
        AIState& state = m_states.GetValueAt(i);
        const uint8_t enter = EmptyBit(state.onEnter.Get(), kAIStateFlagEmptyOnEnter);
        const uint8_t loop = EmptyBit(state.onLoop.Get(), kAIStateFlagEmptyOnLoop);
        const uint8_t leave = EmptyBit(state.onLeave.Get(), kAIStateFlagEmptyOnLeave);
        // Marked only on a real change, so recomputing flags that already agree with the scripts
        // does not turn an untouched model into a modified one.
        if (StoreBit(state.flags, kAIStateFlagEmptyOnEnter, enter)) SetModified(true);
        if (StoreBit(state.flags, kAIStateFlagEmptyOnLoop, loop)) SetModified(true);
        if (StoreBit(state.flags, kAIStateFlagEmptyOnLeave, leave)) SetModified(true);
    }
    for (uint32_t i = 0; i < m_handlers.GetCount(); ++i) {
        AIHandler& handler = m_handlers.GetValueAt(i);
        const uint8_t empty = EmptyBit(handler.script.Get(), kAIHandlerFlagEmpty);
        // Only the empty bit is replaced and the user bit survives: a user handler (0x2) without a
        // script becomes 0x6.
        if (StoreBit(handler.flags, kAIHandlerFlagEmpty, empty)) SetModified(true);
    }
    // Clearing this bit does not mark the model modified; only a changed callback or handler bit
    // above does.
    m_modelFlags &= ~1u;
}

bool AIModel::CollectScripts(ScriptPointerArray& scripts) const {
    // Emptied first because the result is read from the list itself; entries left by the caller
    // would make it true for a model without scripts.
    scripts.RemoveAll(false);
    for (const AIState& state : m_states.GetValues()) {
        // The null test is needed beside the flag: a new state starts with flags 0, so until
        // UpdateEmptyCallbackFlags has run a missing callback is not flagged. The listed pointers
        // are borrowed and hold only while the records keep their scripts.
        if (state.onEnter.Get() != nullptr && (state.flags & kAIStateFlagEmptyOnEnter) == 0) scripts.Add(state.onEnter.Get());
        if (state.onLoop.Get() != nullptr && (state.flags & kAIStateFlagEmptyOnLoop) == 0) scripts.Add(state.onLoop.Get());
        if (state.onLeave.Get() != nullptr && (state.flags & kAIStateFlagEmptyOnLeave) == 0) scripts.Add(state.onLeave.Get());
    }
    for (const AIFunction& function : m_functions.GetValues()) {
        if (function.script.Get() != nullptr) scripts.Add(function.script.Get());
    }
    for (const AIHandler& handler : m_handlers.GetValues()) {
        if (handler.script.Get() != nullptr && (handler.flags & kAIHandlerFlagEmpty) == 0) scripts.Add(handler.script.Get());
    }
    return !scripts.IsEmpty();
}

bool AIModel::BuildAPIDependencies(const ScriptAPI* api) {
    // Both tables are emptied before the early return below, so a call without an API or without
    // scripts leaves no entries from an earlier build.
    m_apiFunctions.Clear(false);
    m_apiConstants.Clear(false);
    ScriptPointerArray scripts;
    if (api == nullptr || !CollectScripts(scripts)) return true;

    // The words of every chunk: the names of the globals and fields it uses are among them.
    ScriptWordTable words;
    for (const Script* script : scripts) {
        // All scripts share one word table, so a match does not prove a call: if one chunk
        // contains a package's name and another the name of one of its functions, that function is
        // listed. The result may name more than the scripts use.
        script->CollectWords(kMinAPIWordLength, kMaxAPIWordLength, words);
    }
    uint32_t index;
    for (uint32_t p = 0; p < api->GetPackageCount(); ++p) {
        ScriptAPIPackage* package = api->GetPackageAt(p);
        const char* packageName = package->GetName();
        // A package whose name no chunk mentions is skipped with all its functions and constants.
        // The index is only there because Find asks for it; the answer alone matters.
        if (!words.Find(String::Wrap(packageName), index)) continue;
        for (uint32_t f = 0; f < package->GetFunctionCount(); ++f) {
            const ScriptAPIFunction* function = package->GetFunctionAt(f);
            if (!words.Find(String::Wrap(function->name), index)) continue;
            m_apiFunctions.Add(APIKey(packageName, function->name), APIFunctionsDependency{package, function});
        }
        for (uint32_t c = 0; c < package->GetConstantCount(); ++c) {
            const ScriptAPIConstant* constant = package->GetConstantAt(c);
            if (!words.Find(String::Wrap(constant->name), index)) continue;
            m_apiConstants.Add(APIKey(packageName, constant->name), APIConstantsDependency{package, constant});
        }
    }
    return true;
}

void AIModel::ReleaseScriptData() {
    if ((m_runtimeFlags & kRuntimeFlagScriptDataReleased) != 0) return;
    for (const AIState& state : m_states.GetValues()) {
        // The list holds addresses because copying a ScriptReference would take and release a
        // count on each script. The empty flags are not consulted, unlike in CollectScripts, so
        // callbacks flagged empty give up their compiled code too.
        for (const ScriptReference* callback : {&state.onEnter, &state.onLoop, &state.onLeave}) {
            if (callback->Get() != nullptr) callback->Get()->ReleaseCompiledCode();
        }
    }
    for (const AIFunction& function : m_functions.GetValues()) {
        if (function.script.Get() != nullptr) function.script.Get()->ReleaseCompiledCode();
    }
    for (const AIHandler& handler : m_handlers.GetValues()) {
        if (handler.script.Get() != nullptr) handler.script.Get()->ReleaseCompiledCode();
    }
    // Never cleared: a reloaded model keeps the compiled code of its new scripts.
    m_runtimeFlags |= kRuntimeFlagScriptDataReleased;
}

// --- Dependencies ---

bool AIModel::CollectReferences(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly) const {
    bool isAdded = false;
    if (typeFilter == kResourceTypeScript || typeFilter == kResourceTypeAll) {
        for (const AIState& state : m_states.GetValues()) {
            // The |= evaluates its right side each time, so every script gets its turn; a
            // short-circuiting || with isAdded on the left would stop listing after the first
            // addition.
            isAdded |= AddScriptRef(state.onEnter.Get(), modifiedOnly, list);
            isAdded |= AddScriptRef(state.onLoop.Get(), modifiedOnly, list);
            isAdded |= AddScriptRef(state.onLeave.Get(), modifiedOnly, list);
        }
        for (const AIFunction& function : m_functions.GetValues()) {
            isAdded |= AddScriptRef(function.script.Get(), modifiedOnly, list);
        }
        for (const AIHandler& handler : m_handlers.GetValues()) {
            isAdded |= AddScriptRef(handler.script.Get(), modifiedOnly, list);
        }
    }
    if (typeFilter == kResourceTypeXML || typeFilter == kResourceTypeAll) {
        // A document made from a template always counts, modified or not.
        for (const AIVariableTemplate& variable : m_variables.GetValues()) {
            const XMLObject* document = variable.value.GetXMLValue();
            const XMLTemplate* xmlTemplate = document != nullptr ? document->GetTemplate() : nullptr;
            // The reference names the template, not the document, so variables whose documents
            // come from one template ask for the same entry.
            if (xmlTemplate != nullptr) isAdded |= list.AddUnique(ResourceRef(kResourceTypeXML, xmlTemplate->GetName()));
        }
    }
    return isAdded;
}

bool AIModel::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool /*passOn*/) {
    // The work sits in a const helper because IsModified is const and could not call this
    // non-const override.
    return CollectReferences(typeFilter, list, modifiedOnly);
}

bool AIModel::IsModified() const {
    if (Resource::IsModified()) return true;
    ResourceRefArray list;
    // The list is thrown away and only the answer counts. It has to start empty, since the answer
    // reports additions and an entry already present might not count as one.
    return CollectReferences(kResourceTypeAll, list, true);
}

}  // namespace EngineCore
}  // namespace Nalvora
