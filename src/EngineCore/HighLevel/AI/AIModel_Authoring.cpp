// Authoring of AI models: adding states, functions and handlers together with their scripts, each new script
// holding a commented Lua skeleton saved as source; checking member names against the ai package; moving a
// model's files to a new name.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include <cstring>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/System/System.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char kDashLine[] = "--------------------------------------------------------------------------------\n";
const char kStateKind[] = "--  State............ : ";
const char kFunctionKind[] = "--  Function......... : ";
const char kHandlerKind[] = "--  Handler.......... : ";

// The ai package's function names a member may not take (setget is one of them but stays allowed).
const char* const kReservedMemberNames[] = {
    "setBaseVariable", "getLinkedObject",  "getLinkedUser",  "changeState",              "sendStateChange",
    "postStateChange", "sendEvent",        "postEvent",      "callNativePluginFunction",
};

// The three callbacks of a state, in their order.
const char* const kStateSuffixes[] = {"_onEnter", "_onLoop", "_onLeave"};

// The skeleton of a new script: a comment header, then the declaration line (declaration already holds
// the name and what follows it, line feed included) around the body.
String GeneratedSource(const char* kind, const String& element, const String& author, const String& declaration,
                       const String& body) {
    String text;
    text += kDashLine;
    text += kind;
    text += element;
    text += "\n";
    text += "--  Author........... : ";
    text += author;
    text += "\n";
    text += "--  Description...... : \n";
    text += kDashLine;
    text += "\n";
    text += kDashLine;
    text += "function ";
    text += declaration;
    text += kDashLine;
    text += "\t\n";
    text += body;
    text += "\t\n";
    text += kDashLine;
    text += "end\n";
    text += kDashLine;
    return text;
}

// The factory's script of the chunk name, or a new one holding the generated source and saved to its
// default path; null when a name is unsafe or the script cannot be created. The caller releases it.
Script* GetOrCreateScript(ResourceFactory& factory, const String& chunkName, const char* kind, const String& element,
                          const String& author, const String& declaration, const String& body) {
    // Both names become parts of a file path: the element's alone must not climb out of a folder either
    // (the chunk name "M_State_../x" would pass as a folder "M_State_..").
    if (!ResourceFactory::IsSafeResourceName(element) || !ResourceFactory::IsSafeResourceName(chunkName))
        return nullptr;
    Resource* existing = factory.GetResource(kResourceTypeScript, chunkName, String(), true);
    if (existing != nullptr) return static_cast<Script*>(existing);
    Script* script = static_cast<Script*>(factory.CreateResource(kResourceTypeScript, chunkName));
    if (script == nullptr) return nullptr;
    script->SetSourceText(GeneratedSource(kind, element, author, declaration, body));
    script->Save(String());
    return script;
}

void ReleaseScript(Script* script) {
    if (script != nullptr) script->Release();
}

}  // namespace

template <typename Table>
bool AIModel::AddElementWithScript(Table& table, const String& name, const char* infix, const char* kind,
                                   const char* declarationEnd, const String& author, const String& body,
                                   uint32_t& index) {
    ResourceFactory* factory = GetResourceFactory();
    if (name.IsEmpty() || factory == nullptr) return false;
    String chunkName = GetName();
    chunkName += infix;
    chunkName += name;
    String declaration = GetName();
    declaration += ".";
    declaration += name;
    declaration += declarationEnd;
    Script* script = GetOrCreateScript(*factory, chunkName, kind, name, author, declaration, body);
    if (script == nullptr) return false;
    if (!table.InsertEmpty(name, index)) {
        script->Release();
        return false;
    }
    table.GetValueAt(index).script.Set(script);
    script->Release();
    SetModified(true);
    return true;
}

bool AIModel::AddFunctionWithScript(const String& name, const String& author, const String& body) {
    uint32_t index = 0;
    return AddElementWithScript(m_functions, name, "_Function_", kFunctionKind, " ( )\n", author, body, index);
}

bool AIModel::AddHandlerWithScript(const String& name, const String& parameters, bool isUserHandler,
                                   const String& author, const String& body) {
    String declarationEnd(" ( ");
    declarationEnd += parameters;
    declarationEnd += " )\n";
    uint32_t index = 0;
    if (!AddElementWithScript(m_handlers, name, "_Handler_", kHandlerKind, declarationEnd.GetBuffer(), author, body,
                              index))
        return false;
    m_handlers.GetValueAt(index).flags = isUserHandler ? kAIHandlerFlagUser : 0;
    return true;
}

bool AIModel::AddStateWithScripts(const String& name, const String& author, const String& enterBody,
                                  const String& loopBody, const String& leaveBody) {
    ResourceFactory* factory = GetResourceFactory();
    if (name.IsEmpty() || factory == nullptr) return false;
    const String* bodies[] = {&enterBody, &loopBody, &leaveBody};
    Script* scripts[3] = {};
    bool isComplete = true;
    for (int i = 0; i < 3; ++i) {
        String chunkName = GetName();
        chunkName += "_State_";
        chunkName += name;
        chunkName += kStateSuffixes[i];
        String declaration = GetName();
        declaration += ".";
        declaration += name;
        declaration += kStateSuffixes[i];
        declaration += " ( )\n";
        scripts[i] = GetOrCreateScript(*factory, chunkName, kStateKind, name, author, declaration, *bodies[i]);
        if (scripts[i] == nullptr) {
            isComplete = false;
            break;
        }
    }
    uint32_t index = 0;
    if (!isComplete || !m_states.InsertEmpty(name, index)) {
        for (Script* script : scripts) ReleaseScript(script);
        return false;
    }
    AIState& state = m_states.GetValueAt(index);
    state.onEnter.Set(scripts[0]);
    state.onLoop.Set(scripts[1]);
    state.onLeave.Set(scripts[2]);
    for (Script* script : scripts) script->Release();
    SetModified(true);
    return true;
}

bool AIModel::IsAllowedMemberName(const String& name) {
    const char* text = name.GetBuffer() != nullptr ? name.GetBuffer() : "";
    for (const char* reserved : kReservedMemberNames) {
        if (std::strcmp(text, reserved) == 0) return false;
    }
    return true;
}

bool AIModel::RenameFiles(const String& newName) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr || !ResourceFactory::IsSafeResourceName(newName)) return false;
    const String oldName = GetName();
    if (!System::MoveFile(GetDefaultFilePath(), factory->GetDefaultFilePath(kResourceTypeAIModel, newName), false))
        return false;

    // The scripts follow: each chunk name keeps what follows the model's name.
    ResourceRefArray scripts;
    CollectDependencies(kResourceTypeScript, scripts, false, false);
    Array<String, kMemoryTagAI> newScriptNames;
    for (uint32_t i = 0; i < scripts.GetCount(); ++i) {
        const String& scriptName0 = scripts[i].name;
        if (scriptName0.GetLength() < oldName.GetLength()) continue;
        String scriptName = newName;
        scriptName += scriptName0.Mid(oldName.GetLength(), scriptName0.GetLength() - oldName.GetLength());
        newScriptNames.Add(scriptName);
        ReleaseScript(static_cast<Script*>(factory->RenameResource(kResourceTypeScript, scriptName0, scriptName)));
    }

    AIModel* renamed = static_cast<AIModel*>(factory->GetResource(kResourceTypeAIModel, newName, String(), false));
    if (renamed == nullptr) return false;
    for (uint32_t i = 0; i < newScriptNames.GetCount(); ++i) {
        Script* script =
            static_cast<Script*>(factory->GetResource(kResourceTypeScript, newScriptNames[i], String(), false));
        if (script == nullptr) continue;
        script->SetTableName(newName);
        script->Save(String());
        String function;
        if (script->GetFunctionName(function)) renamed->BindRenamedScript(*this, function, script);
        script->Release();
    }
    renamed->Release();
    return true;
}

void AIModel::BindRenamedScript(const AIModel& original, const String& function, Script* script) {
    uint32_t index = 0;
    uint32_t originalIndex = 0;
    if (original.m_functions.Find(function, originalIndex) && m_functions.Find(function, index)) {
        m_functions.GetValueAt(index).script.Set(script);
        return;
    }
    if (original.m_handlers.Find(function, originalIndex) && m_handlers.Find(function, index)) {
        m_handlers.GetValueAt(index).script.Set(script);
        return;
    }
    // A state callback: exactly one suffix comes off the name.
    const uint32_t length = function.GetLength();
    for (int i = 0; i < 3; ++i) {
        const uint32_t suffixLength = static_cast<uint32_t>(std::strlen(kStateSuffixes[i]));
        if (length < suffixLength || std::strcmp(function.GetBuffer() + length - suffixLength, kStateSuffixes[i]) != 0)
            continue;
        const String state = function.Left(length - suffixLength);
        if (original.m_states.Find(state, originalIndex) && m_states.Find(state, index)) {
            AIState& target = m_states.GetValueAt(index);
            ScriptReference* callbacks[] = {&target.onEnter, &target.onLoop, &target.onLeave};
            callbacks[i]->Set(script);
        }
        return;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
