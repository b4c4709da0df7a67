// The engine's list of script packages, the making of the package singletons, and the argument readers,
// handle resolver, pushers and conversions that every script function shares.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/Game/Game.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The package singletons in the list's order.
ScriptAPIPackage* const* ListedPackages() {
// Only the class token is used here: pasted onto AIScriptAPI_ it names the package's class, and
// the trailing comma separates the array's elements.
#define Q3V_LISTED_PACKAGE(Class, name) &AIScriptAPI_##Class::GetInstance(),
    // Filled once, on the first call. Its GetInstance calls would make missing singletons in the
    // list's order, so InitScriptAPIPackages has to come first for the alphabetical order to hold.
    static ScriptAPIPackage* const packages[] = {Q3V_SCRIPT_PACKAGES(Q3V_LISTED_PACKAGE)};
#undef Q3V_LISTED_PACKAGE
    return packages;
}

// Whether one name comes before another in byte order.
constexpr bool IsNameBefore(const char* a, const char* b) {
    // Stops at the first difference or where both names end. If b ends first, its zero byte
    // differs from a's character, so neither name is read past its end.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // Compared as unsigned because the sign of plain char depends on the platform. Equal names
    // give false, and a name that is the start of another comes first.
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

// The list's positions in alphabetical order of the names.
struct AlphabeticalOrder {
    uint32_t positions[kScriptPackageCount] = {};
    // An insertion sort that can run at compile time. For cache (position 5) the order so far is 0
    // 1 2 3 4; collider and camera each move up one place, application stays, and the result is 0
    // 1 2 5 3 4.
    constexpr AlphabeticalOrder() {
        for (uint32_t i = 0; i < kScriptPackageCount; ++i) {
            uint32_t j = i;
            // The test of j comes first: at 0, the unsigned j - 1 would wrap and index far outside
            // the array.
            for (; j > 0 && IsNameBefore(kScriptPackageNames[i], kScriptPackageNames[positions[j - 1]]); --j) {
                positions[j] = positions[j - 1];
            }
            positions[j] = i;
        }
    }
};

// Makes one package's singleton.
template <class Package>
void MakePackage() {
    // The returned instance is not needed; the call alone makes the singleton.
    Package::GetInstance();
}

// The singletons exist before the program's entry point, whoever asks for them first.
[[maybe_unused]] const bool g_arePackagesMade = (InitScriptAPIPackages(), true);

}  // namespace

void InitScriptAPIPackages() {
#define Q3V_PACKAGE_MAKER(Class, name) &MakePackage<AIScriptAPI_##Class>,
    // One maker per package, indexed by list position. The template gives every class the same
    // plain function type, so a position from kOrder selects its maker directly.
    static constexpr void (*kMakers[kScriptPackageCount])() = {Q3V_SCRIPT_PACKAGES(Q3V_PACKAGE_MAKER)};
#undef Q3V_PACKAGE_MAKER
    // Alphabetical order of the names: destroyed in the reverse order at exit.
    static constexpr AlphabeticalOrder kOrder;
    for (const uint32_t position : kOrder.positions) kMakers[position]();
}

AIScriptAPI::AIScriptAPI() {
    ScriptAPIPackage* const* packages = ListedPackages();
    // The array and the count both expand from Q3V_SCRIPT_PACKAGES, so a package added there is
    // picked up here without another edit.
    for (uint32_t i = 0; i < kScriptPackageCount; ++i) AddPackage(packages[i]);
}

bool AIScriptAPI::IsPackageName(const char* name, uint32_t length) {
    if (name == nullptr) return false;
    for (const char* package : kScriptPackageNames) {
        // The lengths are compared first, so memcmp stays inside both texts and the name needs no
        // terminator: the first 5 characters of "sound.play" match "sound", the first 6 do not.
        if (std::strlen(package) == length && std::memcmp(package, name, length) == 0) return true;
    }
    return false;
}

ScriptAPIPackage* const* AIScriptAPI::GetPackages() { return ListedPackages(); }

// --- Arguments ---

ScriptArgumentType GetScriptArgumentType(lua_State* state, int index) {
    switch (lua_type(state, index)) {
        case LUA_TNIL:
            return kScriptArgumentNil;
        case LUA_TBOOLEAN:
            return kScriptArgumentBoolean;
        case LUA_TNUMBER:
            return kScriptArgumentNumber;
        case LUA_TSTRING:
            return kScriptArgumentString;
        case LUA_TLIGHTUSERDATA:
            return kScriptArgumentHandle;
        // A missing argument (LUA_TNONE) also ends here, so scripts' natives see it as
        // unsupported, while NativeArguments::GetType reports a missing argument as nil.
        default:
            return kScriptArgumentUnsupported;
    }
}

// --- Handles ---

bool GetScriptHandleArgument(lua_State* state, int index, uint32_t acceptedKinds, uint32_t& kind, void*& object) {
    kind = 0;
    object = nullptr;
    // lua_touserdata also answers an address for full userdata, which must not be taken as a
    // handle number.
    if (lua_type(state, index) != LUA_TLIGHTUSERDATA) return false;
    // The pointer's value is the handle number itself; it is never followed as an address.
    return ResolveHandle(reinterpret_cast<uintptr_t>(lua_touserdata(state, index)), acceptedKinds, kind, object);
}

bool ResolveHandle(uintptr_t handle, uint32_t acceptedKinds, uint32_t& kind, void*& object) {
    return ResolveHandle(AIEngine::GetCurrent(), handle, acceptedKinds, kind, object);
}

bool ResolveHandle(const AIEngine* engine, uintptr_t handle, uint32_t acceptedKinds, uint32_t& kind, void*& object) {
    kind = 0;
    object = nullptr;
    // The width is checked before the value is narrowed: 0x100000001 would otherwise become 1 and
    // name an unrelated entry.
    if (engine == nullptr || handle > 0xFFFFFFFFu) return false;
    uint32_t word = 0;
    void* found = nullptr;
    // Looked up into locals, so a refused handle leaves the caller's kind and object at 0 and
    // null.
    if (!engine->GetHandle(static_cast<uint32_t>(handle), word, found)) return false;
    word &= 0xFF;
    // The range test must come before the shift, since shifting a 32-bit value by 32 or more is
    // undefined. Kinds of 32 and above are therefore refused even with kAnyScriptHandleKind.
    if (word >= 32 || (acceptedKinds & (1u << word)) == 0 || found == nullptr) return false;
    kind = word;
    object = found;
    return true;
}

// --- Results ---

void PushScriptHandle(lua_State* state, AIHandleKind kind, void* object) {
    AIEngine* engine = AIEngine::GetCurrent();
    // No object and no engine take the same value, -1, as a failed creation, so one test below
    // covers them all and exactly one value is pushed either way.
    const int32_t handle = object != nullptr && engine != nullptr ? engine->CreateHandle(kind, object, false) : -1;
    if (handle > 0) {
        lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
    } else {
        lua_pushnil(state);
    }
}

void PushScriptString(lua_State* state, const String& text) {
    // Pushed by length, so zero bytes inside the text are kept; Lua makes its own copy.
    lua_pushlstring(state, text.GetBuffer(), text.GetLength());
}

void PushScriptVariable(lua_State* state, const AIVariable& variable) {
    // Each case pushes exactly one value, so a caller can count on one result whatever the type.
    switch (variable.GetType()) {
        case kAIVariableTypeNumber:
            lua_pushnumber(state, variable.GetNumberValue());
            break;
        case kAIVariableTypeString:
            PushScriptString(state, variable.GetStringValue());
            break;
        case kAIVariableTypeBoolean:
            lua_pushboolean(state, variable.GetBooleanValue() ? 1 : 0);
            break;
        case kAIVariableTypeTable:
            // A null pointer here, as in the other handle cases, becomes nil inside
            // PushScriptHandle.
            PushScriptHandle(state, kAIHandleKindTable, variable.GetTableValue());
            break;
        case kAIVariableTypeHashTable:
            PushScriptHandle(state, kAIHandleKindHashTable, variable.GetHashTableValue());
            break;
        case kAIVariableTypeXML:
            PushScriptHandle(state, kAIHandleKindXMLObject, variable.GetXMLValue());
            break;
        case kAIVariableTypeObject:
            PushScriptHandle(state, kAIHandleKindObject, variable.GetObjectValue());
            break;
        default:
            lua_pushnil(state);
            break;
    }
}

// --- Native functions ---

float NativeArguments::ReadOtherNumber(const Q3VX::AIVariable& argument) { return argument.GetNumberValue(); }

bool NativeArguments::ReadHandle(uint32_t position, uint32_t acceptedKinds, uint32_t& kind, void*& object) const {
    kind = 0;
    object = nullptr;
    const Q3VX::AIVariable& argument = Get(position);
    // The tag decides, not the value: the plain number 5 is not handle 5. A position past the
    // count reads as nil and is refused here too.
    if (argument.GetType() != Q3VX::AIVariable::kTypeHandle) return false;
    // Uses the engine kept when the arguments were made, where the script reader asks for the
    // current one at each call.
    return ResolveHandle(m_engine, argument.GetHandleValue(), acceptedKinds, kind, object);
}

void NativeResults::WriteString(const char* text) {
    // The slot is taken and the count advanced in one step, so results stand in the order of the
    // calls and GetCount matches them.
    m_results[m_count++].SetStringValue(Q3VX::AIVariable::StringPool::CopyString(text != nullptr ? text : ""));
}

void NativeResults::WriteString(const String& text) {
    // The extra byte is the terminator: "abc" copies 4 bytes.
    m_results[m_count++].SetStringValue(Q3VX::AIVariable::StringPool::CopyBytes(text.GetLength() + 1, text.GetBuffer()));
}

void NativeResults::WriteHandle(AIHandleKind kind, void* object, bool owned) {
    AIEngine* engine = AIEngine::GetCurrent();
    if (object == nullptr || engine == nullptr) {
        WriteNil();
        return;
    }
    // A failed creation is stored as 4294967295 under the handle tag, where PushScriptHandle would
    // give a script nil.
    m_results[m_count++].SetHandleValue(static_cast<uint32_t>(engine->CreateHandle(kind, object, owned)));
}

// Touches neither array, so a table slot can hold it in place of null and be called with any
// arguments.
int Native_NoResult(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

String QualifyResourceName(const String& name, const AIModel* model) {
    // Any '/' counts, a leading one included, so such a name never gets the model's folders.
    if (name.Find("/") != String::kNotFound) return name;
    String qualified;
    if (model != nullptr) {
        // The model's folders: its name up to its last '/', that slash included.
        const String& modelName = model->GetName();
        const uint32_t slash = modelName.FindLast("/");
        // For Menus/Main/MenuAI the last slash is at 10, and the first 11 characters give
        // "Menus/Main/". A model name without a slash leaves the prefix empty, and the name comes
        // back as it was.
        if (slash != String::kNotFound) qualified = modelName.Left(slash + 1);
    }
    qualified += name;
    return qualified;
}

}  // namespace EngineCore
}  // namespace Nalvora
