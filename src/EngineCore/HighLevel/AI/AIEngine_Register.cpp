// What enters the Lua state: script packages and the functions and constants AI models use, AI models with
// their tables, generated glue and chunks, and the native plug-ins' packages with their wrappers.
//
// Names from files (models, folders, variables, states) and from plug-ins (packages, functions) become
// parts of generated Lua text and global names: each must be a Lua identifier, and a model's names must not
// be a name the engine's own globals use. Tables are read and written raw, with their types checked.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/Q3VX/NativePlugin.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Stack slots the registration steps use at most.
constexpr int kRegisterStackSlack = 8;

// The seven accessors every model table receives, after the model's path.
const char* const kModelGlue[] = {
    ".getObject=function()return ai.getLinkedObject()end\n",
    ".getUser=function()return ai.getLinkedUser()end\n",
    ".sendEvent=function(...)return ai.sendEvent(unpack(arg))end\n",
    ".postEvent=function(...)return ai.postEvent(unpack(arg))end\n",
    ".postStateChange=function(...)return ai.postStateChange(unpack(arg))end\n",
    ".sendStateChange=function(...)return ai.sendStateChange(unpack(arg))end\n",
    ".setBaseVariable=function(_a_,_b_)return ai.setBaseVariable(_a_,_b_)end\n",
};

const char* const kLuaKeywords[] = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",    "in",
    "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while",
};

// The globals the engine's state holds besides models and packages (the base library, the names it took
// out, and `this`), which a model's table must not replace.
const char* const kEngineGlobals[] = {
    "_G",      "_VERSION",     "arg",    "assert",   "collectgarbage", "coroutine",  "dofile", "error",    "gcinfo",
    "getfenv", "getmetatable", "ipairs", "load",     "loadfile",       "loadstring", "module", "newproxy", "next",
    "package", "pairs",        "pcall",  "print",    "rawequal",       "rawget",     "rawset", "require",  "select",
    "setfenv", "setmetatable", "this",   "tonumber", "tostring",       "type",       "unpack", "xpcall",
};

bool IsOneOf(const char* const* list, size_t count, const char* text, uint32_t length) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strlen(list[i]) == length && std::memcmp(list[i], text, length) == 0) return true;
    }
    return false;
}

// A Lua name: ASCII letters, digits and '_', not starting with a digit, and no keyword.
bool IsLuaIdentifier(const char* text, uint32_t length) {
    if (text == nullptr || length == 0) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        const bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool isDigit = c >= '0' && c <= '9';
        if (!isLetter && !(isDigit && i > 0)) return false;
    }
    return !IsOneOf(kLuaKeywords, sizeof(kLuaKeywords) / sizeof(kLuaKeywords[0]), text, length);
}

bool IsLuaIdentifier(const String& name) { return IsLuaIdentifier(name.GetBuffer(), name.GetLength()); }

bool IsLuaIdentifier(const char* text) { return text != nullptr && IsLuaIdentifier(text, std::strlen(text)); }

// A name a model or its folder may take: an identifier that none of the engine's globals uses.
bool IsRegistrableName(const String& name) {
    if (!IsLuaIdentifier(name)) return false;
    const uint32_t length = name.GetLength();
    if (IsOneOf(kEngineGlobals, sizeof(kEngineGlobals) / sizeof(kEngineGlobals[0]), name.GetBuffer(), length)) {
        return false;
    }
    return !AIScriptAPI::IsPackageName(name.GetBuffer(), length);
}

void PushString(lua_State* state, const String& text) {
    lua_pushlstring(state, text.GetBuffer() != nullptr ? text.GetBuffer() : "", text.GetLength());
}

}  // namespace

// --- Script packages ---

bool AIEngine::RegisterScriptAPI(ScriptAPI* api) {
    m_scriptAPI = api;
    if (api == nullptr || api->GetPackageCount() == 0) return true;
    m_registeredPackages.Reserve(64);
    m_registeredFunctions.Reserve(512);
    m_registeredConstants.Reserve(256);
    RegisterPackage(api->GetPackageAt(0));
    // The string package too is installed whole, so that format, lower, upper and reverse are always its own
    // never-failing ones, whatever a model's dependency tables list.
    for (uint32_t i = 1; i < api->GetPackageCount(); ++i) {
        ScriptAPIPackage* package = api->GetPackageAt(i);
        if (std::strcmp(package->GetName(), "string") == 0) RegisterPackage(package);
    }
    return true;
}

void AIEngine::PushPackageTable(const char* name) {
    lua_pushstring(m_lua, name);
    lua_rawget(m_lua, LUA_GLOBALSINDEX);
    if (lua_istable(m_lua, -1)) return;
    lua_pop(m_lua, 1);
    lua_newtable(m_lua);
    lua_pushstring(m_lua, name);
    lua_pushvalue(m_lua, -2);
    lua_rawset(m_lua, LUA_GLOBALSINDEX);
}

void AIEngine::SetConstantField(const char* name, const Q3VX::AIVariable& value) {
    lua_pushstring(m_lua, name);
    switch (value.GetType()) {
        case Q3VX::AIVariable::kTypeNumber:
            lua_pushnumber(m_lua, value.GetNumberValue());
            break;
        case Q3VX::AIVariable::kTypeString:
            lua_pushstring(m_lua, value.GetStringValue());
            break;
        default:
            lua_pushnil(m_lua);
            break;
    }
    lua_rawset(m_lua, -3);
}

bool AIEngine::RegisterPackage(ScriptAPIPackage* package) {
    if (package == nullptr || m_lua == nullptr || !lua_checkstack(m_lua, kRegisterStackSlack)) return false;
    PushPackageTable(package->GetName());
    for (uint32_t i = 0; i < package->GetFunctionCount(); ++i) {
        const ScriptAPIFunction* function = package->GetFunctionAt(i);
        if (function->name == nullptr || function->function == nullptr) continue;
        lua_pushstring(m_lua, function->name);
        lua_pushcclosure(m_lua, function->function, 0);
        lua_rawset(m_lua, -3);
        m_registeredFunctions.Add(function, function);
    }
    for (uint32_t i = 0; i < package->GetConstantCount(); ++i) {
        const ScriptAPIConstant* constant = package->GetConstantAt(i);
        if (constant->name == nullptr) continue;
        SetConstantField(constant->name, constant->value);
        m_registeredConstants.Add(constant, constant);
    }
    lua_pop(m_lua, 1);
    CollectGarbage(true);
    m_registeredPackages.Add(package, package);
    return true;
}

bool AIEngine::RegisterModelAPIDependencies(AIModel* model) {
    if (model == nullptr || m_scriptAPI == nullptr || m_lua == nullptr) return false;
    if (!model->BuildAPIDependencies(m_scriptAPI)) return false;
    if (!lua_checkstack(m_lua, kRegisterStackSlack)) return false;
    uint32_t index;
    for (const AIModel::APIFunctionsDependency& dependency : model->GetAPIFunctions().GetValues()) {
        const ScriptAPIFunction* function = dependency.function;
        if (function->name == nullptr || function->function == nullptr) continue;
        if (m_registeredFunctions.Find(function, index)) continue;
        PushPackageTable(dependency.package->GetName());
        m_registeredPackages.Add(dependency.package, dependency.package);
        lua_pushstring(m_lua, function->name);
        lua_pushcclosure(m_lua, function->function, 0);
        lua_rawset(m_lua, -3);
        lua_pop(m_lua, 1);
        m_registeredFunctions.Add(function, function);
    }
    for (const AIModel::APIConstantsDependency& dependency : model->GetAPIConstants().GetValues()) {
        const ScriptAPIConstant* constant = dependency.constant;
        if (constant->name == nullptr || m_registeredConstants.Find(constant, index)) continue;
        PushPackageTable(dependency.package->GetName());
        m_registeredPackages.Add(dependency.package, dependency.package);
        SetConstantField(constant->name, constant->value);
        lua_pop(m_lua, 1);
        m_registeredConstants.Add(constant, constant);
    }
    CollectGarbage(true);
    return true;
}

// --- AI models ---

bool AIEngine::FindRegisteredModelAgain(const AIModel* model, uint32_t& index) const {
    if (!m_registeredModels.Find(model, index)) return false;
    m_lastModelIndex = index;
    return true;
}

void AIEngine::MakeModelTables(const String& first, const String* second) {
    PushString(m_lua, first);
    lua_rawget(m_lua, LUA_GLOBALSINDEX);
    uint32_t index;
    // A name already taken by an earlier model keeps its table, unless a script replaced it with another value.
    const bool isKnown = m_topLevelNames.Find(first, index) && lua_istable(m_lua, -1);
    if (!isKnown) {
        lua_pop(m_lua, 1);
        lua_newtable(m_lua);
    }
    if (second != nullptr) {
        PushString(m_lua, *second);
        lua_newtable(m_lua);
        lua_rawset(m_lua, -3);
    }
    if (!isKnown) {
        PushString(m_lua, first);
        lua_pushvalue(m_lua, -2);
        lua_rawset(m_lua, LUA_GLOBALSINDEX);
        m_topLevelNames.Add(first, first);
    }
    lua_pop(m_lua, 1);
}

bool AIEngine::FormatGlueLine(char (&line)[kGlueLineSize], const char* owner, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (length > 0 && static_cast<uint32_t>(length) < kGlueLineSize) return true;
    Log::WarningF(kLogCategoryScripting, "The Lua line generated for '%s' is longer than %u characters: left out",
                  owner, kGlueLineSize - 1);
    return false;
}

void AIEngine::RunGlueLine(const char* line) {
    const int base = lua_gettop(m_lua);
    if (luaL_loadbuffer(m_lua, line, std::strlen(line), line) != 0) {
        Log::Warning(kLogCategoryScripting, PrintableText(lua_tostring(m_lua, -1)).GetBuffer());
    } else {
        // An error while the line runs is of no consequence to the registration.
        lua_pcall(m_lua, 0, 0, 0);
    }
    lua_settop(m_lua, base);
}

bool AIEngine::RegisterAIModel(AIModel* model) {
    if (model == nullptr || m_lua == nullptr) return false;
    if (model->GetShortName().IsEmpty()) model->UpdateNameParts();
    const String& shortName = model->GetShortName();
    const Array<String, kMemoryTagAI>& folders = model->GetFolders();
    // The names become Lua globals, table keys and generated text: a model whose names cannot is left out,
    // silently, as one whose name begins with a digit.
    if (!IsRegistrableName(shortName)) return false;
    for (const String& folder : folders) {
        if (!IsRegistrableName(folder)) return false;
    }
    String path;
    for (const String& folder : folders) {
        path += folder;
        path += '.';
    }
    path += shortName;
    const char* pathText = path.GetBuffer();
    if (IsModelRegistered(model)) {
        Log::WarningF(kLogCategoryScripting, "Failed registering AIModel '%s'", pathText);
        return false;
    }
    // The names are checked first: an instance of a refused model asks again at every call, which must stay
    // cheap.
    if (!RegisterModelAPIDependencies(model) || !lua_checkstack(m_lua, kRegisterStackSlack)) return false;

    // The model's table: a fresh one in its folder's table, or its own global (kept when it exists).
    if (folders.IsEmpty()) {
        MakeModelTables(shortName, nullptr);
    } else {
        MakeModelTables(folders[0], &shortName);
    }

    // Accessors of the variables, then the model's seven accessors.
    char line[kGlueLineSize];
    const AIVariableTemplateTable& variables = model->GetVariables();
    for (uint32_t i = 0; i < variables.GetCount(); ++i) {
        const char* name = variables.GetKeyAt(i).GetBuffer();
        if (!IsLuaIdentifier(variables.GetKeyAt(i))) {
            Log::WarningF(kLogCategoryScripting, "AIModel '%s': variable '%s' is not a Lua name and gets no accessor",
                          pathText, PrintableText(variables.GetKeyAt(i)).GetBuffer());
            continue;
        }
        if (FormatGlueLine(line, pathText, "%s.%s=function(...)return ai.setget(\"%s\",unpack(arg))end\n", pathText,
                           name, name)) {
            RunGlueLine(line);
        }
    }
    for (const char* glue : kModelGlue) {
        if (FormatGlueLine(line, pathText, "%s%s", pathText, glue)) RunGlueLine(line);
    }

    // The chunks: functions, each state's callbacks and its state function, handlers.
    for (const AIFunction& function : model->GetFunctions().GetValues()) {
        if (function.script.Get() != nullptr) LoadBuffer(function.script.Get(), model);
    }
    const AIStateTable& states = model->GetStates();
    for (uint32_t i = 0; i < states.GetCount(); ++i) {
        const AIState& state = states.GetValueAt(i);
        for (const ScriptReference* callback : {&state.onEnter, &state.onLoop, &state.onLeave}) {
            if (callback->Get() != nullptr) LoadBuffer(callback->Get(), model);
        }
        const char* name = states.GetKeyAt(i).GetBuffer();
        if (!IsLuaIdentifier(states.GetKeyAt(i))) {
            Log::WarningF(kLogCategoryScripting,
                          "AIModel '%s': state '%s' is not a Lua name and gets no state function", pathText,
                          PrintableText(states.GetKeyAt(i)).GetBuffer());
            continue;
        }
        if (FormatGlueLine(line, pathText, "%s.%s=function(...)return ai.sendStateChange(\"%s\",unpack(arg))end\n",
                           pathText, name, name)) {
            RunGlueLine(line);
        }
    }
    for (const AIHandler& handler : model->GetHandlers().GetValues()) {
        if (handler.script.Get() != nullptr) LoadBuffer(handler.script.Get(), model);
    }
    CollectGarbage(true);

    RegisteredModel entry;
    entry.model = model;
    entry.shortName = shortName;
    if (!folders.IsEmpty()) entry.folder = folders[0];
    if (!m_registeredModels.Add(model, entry)) {
        Log::WarningF(kLogCategoryScripting, "Failed registering AIModel '%s'", pathText);
        return false;
    }
    // The names a call looks the model up by, interned once.
    uint32_t index = 0;
    if (m_registeredModels.Find(model, index)) {
        RegisteredModel& registered = m_registeredModels.GetValueAt(index);
        PushString(m_lua, shortName);
        registered.nameReference = luaL_ref(m_lua, LUA_REGISTRYINDEX);
        if (!folders.IsEmpty()) {
            PushString(m_lua, folders[0]);
            registered.folderReference = luaL_ref(m_lua, LUA_REGISTRYINDEX);
        }
    }
    model->AddRef();
    // The chunks live in the Lua state now; their sources stay for a later state.
    model->ReleaseScriptData();
    Log::MessageF(kLogCategoryDebug, "Registered AIModel '%s'", pathText);
    return true;
}

void AIEngine::UnregisterAIModel(AIModel* model) {
    uint32_t index;
    if (model == nullptr || !m_registeredModels.Find(model, index)) return;
    RemoveRegisteredModelAt(index);
    Log::MessageF(kLogCategoryDebug, "Unregistered AIModel '%s'", PrintableText(model->GetName()).GetBuffer());
    model->Release();
}

// --- Native plug-ins ---

bool AIEngine::AddNativePlugin(NativePlugin* plugin) {
    if (plugin == nullptr) return false;
    for (const NativePlugin* listed : m_nativePlugins) {
        if (listed == plugin) return false;
    }
    if (m_nativePlugins.Add(plugin) == Array<NativePlugin*>::kInvalidIndex) return false;
    if (!GenerateNativePluginWrappers(plugin)) return false;
    Q3VX::AIEngineAPI* api = plugin->GetAIEngineAPI();
    return api != nullptr ? AINativeAPI::RegisterFunctions(api) : true;
}

bool AIEngine::GenerateNativePluginWrappers(NativePlugin* plugin) {
    if (plugin == nullptr || m_lua == nullptr || !lua_checkstack(m_lua, kRegisterStackSlack)) return true;
    char line[kGlueLineSize];
    char owner[kGlueLineSize];
    const uint32_t packageCount = plugin->GetAIPackageCount();
    for (uint32_t i = 0; i < packageCount; ++i) {
        const NativePluginPackage* package = plugin->GetAIPackageAt(i);
        if (package == nullptr) {
            CollectGarbage(true);
            continue;
        }
        const char* packageName = package->GetName();
        if (packageName == nullptr || packageName[0] == '\0') continue;
        if (!IsLuaIdentifier(packageName)) {
            Log::WarningF(kLogCategoryScripting, "Native plugin package '%s' is not a Lua name: left out", packageName);
            continue;
        }
        // A fresh table replaces any global of the package's name.
        lua_newtable(m_lua);
        lua_pushstring(m_lua, packageName);
        lua_pushvalue(m_lua, -2);
        lua_rawset(m_lua, LUA_GLOBALSINDEX);

        for (uint32_t f = 0; f < package->GetFunctionCount(); ++f) {
            const Q3VX::AIFunction* function = package->GetFunctionAt(f);
            if (function == nullptr) continue;
            if (!IsLuaIdentifier(function->name)) {
                Log::WarningF(kLogCategoryScripting, "Native plugin function '%s.%s' is not a Lua name: no wrapper",
                              packageName, function->name != nullptr ? function->name : "");
                continue;
            }
            const uint32_t number = m_nativeFunctions.Add(function);
            if (number == Array<const Q3VX::AIFunction*>::kInvalidIndex) continue;
            std::snprintf(owner, sizeof(owner), "%s.%s", packageName, function->name);
            if (FormatGlueLine(line, owner,
                               "%s.%s=function(...)return ai.callNativePluginFunction(%u,unpack(arg))end\n",
                               packageName, function->name, number)) {
                RunGlueLine(line);
            }
        }
        for (uint32_t c = 0; c < package->GetConstantCount(); ++c) {
            const NativePluginConstant* constant = package->GetConstantAt(c);
            if (constant == nullptr) continue;
            if (m_nativeConstants.Add(constant) == Array<const NativePluginConstant*>::kInvalidIndex) continue;
            if (constant->name != nullptr) SetConstantField(constant->name, constant->value);
        }
        lua_pop(m_lua, 1);
        CollectGarbage(true);
    }
    return true;
}

bool AIEngine::GenerateAllNativePluginWrappers() {
    bool isGenerated = true;
    for (NativePlugin* plugin : m_nativePlugins) isGenerated = GenerateNativePluginWrappers(plugin) && isGenerated;
    return isGenerated;
}

void AIEngine::ClearNativePluginEntries() {
    m_nativeFunctions.RemoveAll(false);
    m_nativeConstants.RemoveAll(false);
}

void AIEngine::ClearNativePluginFunctions() {
    m_nativePlugins.RemoveAll(false);
    ClearNativePluginEntries();
}

const Q3VX::AIFunction* AIEngine::GetNativeFunctionAt(uint32_t number) const {
    return number < m_nativeFunctions.GetCount() ? m_nativeFunctions[number] : nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
