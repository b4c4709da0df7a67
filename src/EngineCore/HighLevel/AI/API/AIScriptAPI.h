// The engine's script API: the list of the script packages that every AI engine offers its AI models, in
// the packages' fixed order (ai first), and the one way every script function reads its arguments, resolves
// handles and pushes its results, so that a wrong argument from a script gives the function's default and
// never an error.
//
// Memory contract: the list as ScriptAPI; the Kernel creates the API at start-up (tag 11) and destroys it at
// shut-down. The package singletons are made once by InitScriptAPIPackages, before the program's entry
// point, and live to process exit. The readers and pushers allocate nothing (a pushed handle takes a slot of
// the handle table, which keeps its storage between calls). Main thread only, inside AI calls.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"

namespace Nalvora {
namespace EngineCore {

class AIModel;
class AIVariable;
class String;

// The one list of script packages, in the list's order (ai first: the AI engine registers the first package whole):
// each package's class (AIScriptAPI_<Class>) and name. The API's list, IsPackageName, the native registration (which
// walks GetPackages), the package count and the order in which the singletons are made all come from it; a test
// holds the README's list of packages to it.
#define Q3V_SCRIPT_PACKAGES(PACKAGE) \
    PACKAGE(AI, "ai")                   \
    PACKAGE(Animation, "animation")     \
    PACKAGE(Application, "application") \
    PACKAGE(Camera, "camera")           \
    PACKAGE(Collider, "collider")       \
    PACKAGE(Cache, "cache")             \
    PACKAGE(Debug, "debug")             \
    PACKAGE(Dynamics, "dynamics")       \
    PACKAGE(Group, "group")             \
    PACKAGE(HashTable, "hashtable")     \
    PACKAGE(HUD, "hud")                 \
    PACKAGE(Input, "input")             \
    PACKAGE(Light, "light")             \
    PACKAGE(Log, "log")                 \
    PACKAGE(Math, "math")               \
    PACKAGE(Mesh, "mesh")               \
    PACKAGE(Microphone, "microphone")   \
    PACKAGE(Music, "music")             \
    PACKAGE(Navigation, "navigation")   \
    PACKAGE(Network, "network")         \
    PACKAGE(Object, "object")           \
    PACKAGE(PixelMap, "pixelmap")       \
    PACKAGE(Projector, "projector")     \
    PACKAGE(Scene, "scene")             \
    PACKAGE(Sensor, "sensor")           \
    PACKAGE(Server, "server")           \
    PACKAGE(Session, "session")         \
    PACKAGE(Sfx, "sfx")                 \
    PACKAGE(Shape, "shape")             \
    PACKAGE(Sound, "sound")             \
    PACKAGE(String, "string")           \
    PACKAGE(System, "system")           \
    PACKAGE(Table, "table")             \
    PACKAGE(User, "user")               \
    PACKAGE(Video, "video")             \
    PACKAGE(XML, "xml")

// The number of script packages.
#define Q3V_COUNT_SCRIPT_PACKAGE(Class, name) +1
constexpr uint32_t kScriptPackageCount = 0 Q3V_SCRIPT_PACKAGES(Q3V_COUNT_SCRIPT_PACKAGE);
#undef Q3V_COUNT_SCRIPT_PACKAGE
// The packages' names in the list's order.
#define Q3V_SCRIPT_PACKAGE_NAME(Class, name) name,
inline constexpr const char* kScriptPackageNames[kScriptPackageCount] = {Q3V_SCRIPT_PACKAGES(Q3V_SCRIPT_PACKAGE_NAME)};
#undef Q3V_SCRIPT_PACKAGE_NAME

class AIScriptAPI : public ScriptAPI {
public:
    // Lists the package singletons in the packages' order.
    AIScriptAPI();
    ~AIScriptAPI() override {}

    // Whether the text of that length is the name of one of the script packages.
    static bool IsPackageName(const char* name, uint32_t length);
    // The package singletons in the packages' order (kScriptPackageCount of them).
    static ScriptAPIPackage* const* GetPackages();
};

// Makes the package singletons, in alphabetical order of their names, so that they are destroyed in the
// reverse order at process exit. Runs during static initialisation; later calls change nothing.
void InitScriptAPIPackages();

// --- Reading arguments (positions from 1) ---

// The script type of an argument: a position past the last argument, and tables, functions, full userdata
// and threads, are unsupported.
enum ScriptArgumentType : int32_t {
    kScriptArgumentUnsupported = -1,
    kScriptArgumentNil = 0,
    kScriptArgumentBoolean = 1,
    kScriptArgumentNumber = 2,
    kScriptArgumentString = 3,
    kScriptArgumentHandle = 4,
};
ScriptArgumentType GetScriptArgumentType(lua_State* state, int index);

// A number as the engine keeps it, a 32-bit float (4294967295 reads 4294967296); 0 for what is neither a
// number nor a numeric string.
inline float ReadScriptNumber(lua_State* state, int index) { return static_cast<float>(lua_tonumber(state, index)); }
// The number truncated toward zero to a 64-bit integer, of which the low 32 bits are kept: 4294967296 gives 0,
// 5e9 gives 705032704, -1 gives 4294967295. NaN and numbers outside the 64-bit range give 0, the low bits of the
// value the conversion yields there (a plain cast is undefined outside the range). Inline, as the other readers
// of arguments: every script function and native that takes an index, a count or a constant reads one.
inline uint32_t TruncateToLow32(double number) {
    if (!(number > -9223372036854775808.0 && number < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(number)));
}
// The number truncated toward zero to a signed 32-bit integer, for the few arguments converted that way (a
// text's start and count, a printed %d, a random seed): -2147483648 outside that range and for NaN, the value
// the conversion yields there.
inline int32_t TruncateToInt32(double number) {
    if (!(number > -2147483649.0 && number < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(number);
}
// TruncateToLow32 read as a signed integer (4294967295 gives -1).
inline int32_t TruncateToInteger(float number) { return static_cast<int32_t>(TruncateToLow32(number)); }
inline int32_t ReadScriptInteger(lua_State* state, int index) { return TruncateToInteger(ReadScriptNumber(state, index)); }
// True, with the index, when the number truncated toward zero is below the count, compared unsigned (so -1
// is past the end, not the last element).
inline bool ReadScriptIndex(lua_State* state, int index, uint32_t count, uint32_t& value) {
    value = static_cast<uint32_t>(ReadScriptInteger(state, index));
    return value < count;
}
// A string as it is, a number as its text (the interpreter turns the argument into that text); null for
// anything else.
inline const char* ReadScriptString(lua_State* state, int index) { return lua_tostring(state, index); }
// False for nil, false and a missing argument; true for anything else, 0 included.
inline bool ReadScriptBoolean(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }

// --- Handles ---

// A set of handle kinds: one bit per AIHandleKind.
constexpr uint32_t ScriptHandleKinds(AIHandleKind kind) { return 1u << kind; }
template <typename... Kinds>
constexpr uint32_t ScriptHandleKinds(AIHandleKind kind, Kinds... others) {
    return (1u << kind) | ScriptHandleKinds(others...);
}
// Every kind: for functions that take any handle (and tell the kinds apart themselves).
constexpr uint32_t kAnyScriptHandleKind = 0xFFFFFFFFu;

// The handle argument at the position: true with its kind (the low byte of its entry's kind word) and its
// object when it is a light userdata whose value, compared at full width, names an entry of the current
// game's handle table (1 to the count) whose object is not null and whose kind is one of the accepted kinds.
// False otherwise (not a handle, 0, past the count, no game, no AI engine, another kind): an entry taken as
// another kind than its own would be read as the wrong object.
bool GetScriptHandleArgument(lua_State* state, int index, uint32_t acceptedKinds, uint32_t& kind, void*& object);
// The object of a handle argument of that one kind, or null: GetScriptHandleArgument's rule with one accepted
// kind, inline because nearly every script function reads its first argument through it.
template <typename T>
T* GetScriptHandleObject(lua_State* state, int index, AIHandleKind kind) {
    if (lua_type(state, index) != LUA_TLIGHTUSERDATA) return nullptr;
    const uintptr_t handle = reinterpret_cast<uintptr_t>(lua_touserdata(state, index));
    const AIEngine* engine = AIEngine::GetCurrent();
    uint32_t word = 0;
    void* object = nullptr;
    if (engine == nullptr || handle > 0xFFFFFFFFu || !engine->GetHandle(static_cast<uint32_t>(handle), word, object))
        return nullptr;
    return (word & 0xFFu) == static_cast<uint32_t>(kind) ? static_cast<T*>(object) : nullptr;
}

// --- Pushing results ---

// A new handle of the kind on the object (not owned); nil for no object, no current AI engine, or a handle
// table that cannot grow.
void PushScriptHandle(lua_State* state, AIHandleKind kind, void* object);
// The bytes of an engine String ("" for an empty one).
void PushScriptString(lua_State* state, const String& text);
// A script value: a number, string or boolean as it is; a table, hash table or document as a new handle to
// the value's own one (changes through it change the value); an object reference as a handle to the live
// object it names; nil for nil, for a reference that names no live object and for other types.
void PushScriptVariable(lua_State* state, const AIVariable& value);

// Three numbers (a vector, a point, a colour without alpha); answers 3, the count a function returns.
inline int PushScriptNumbers(lua_State* state, float x, float y, float z) {
    lua_pushnumber(state, x);
    lua_pushnumber(state, y);
    lua_pushnumber(state, z);
    return 3;
}
// Four numbers (a quaternion, a colour with alpha); answers 4.
inline int PushScriptNumbers(lua_State* state, float x, float y, float z, float w) {
    PushScriptNumbers(state, x, y, z);
    lua_pushnumber(state, w);
    return 4;
}

// A boolean; answers 1.
inline int PushScriptBoolean(lua_State* state, bool value) {
    lua_pushboolean(state, value ? 1 : 0);
    return 1;
}

// A script's 0..1 value held inside 0..1 (NaN gives 0).
inline float ClampScriptUnit(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

// A script's 0..1 colour value as a byte: x 255 truncated toward zero, held inside 0..255 whatever the value (NaN
// gives 0).
inline uint32_t PackColorComponent(float value) { return static_cast<uint32_t>(ClampScriptUnit(value) * 255.0f); }
// Red, green and blue 0..1 packed 0xRRGGBBAA over the alpha byte, each component held inside 0..255 whatever the
// value (2 and 200 give 255): the colour of lights and projectors.
inline uint32_t PackClampedColor(float red, float green, float blue, uint32_t alpha) {
    return PackColorComponent(red) << 24 | PackColorComponent(green) << 16 | PackColorComponent(blue) << 8 |
           (alpha & 0xFFu);
}

// The bit of a 16-bit clip mask that a bit number names: the number truncated toward zero, taken modulo 32; 0 for
// bits 16 to 31, which the mask does not have (so setting or clearing one changes nothing and reading it is false).
inline uint16_t ClipMaskBit(int32_t number) {
    const uint32_t bit = static_cast<uint32_t>(number) & 31u;
    return bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
}
inline uint16_t WithClipMaskBit(uint16_t mask, int32_t number, bool isSet) {
    return isSet ? static_cast<uint16_t>(mask | ClipMaskBit(number)) : static_cast<uint16_t>(mask & ~ClipMaskBit(number));
}

// A colour byte back in 0..1: the byte at the shift of a packed 0xRRGGBBAA colour (24 red, 16 green, 8 blue,
// 0 alpha) times the float nearest to 1/255, so 255 gives 1 and 128 gives 0.50196.
constexpr float kScriptColorByteToUnit = 0.003921569f;
inline float UnpackColorComponent(uint32_t color, uint32_t shift) {
    return static_cast<float>((color >> shift) & 0xFFu) * kScriptColorByteToUnit;
}

// --- Shared conversions ---

// The script type of the plug-in argument at the 1-based position of the array: tag 0 nil, 3 boolean,
// 1 number, 2 string, 0x80 handle; unsupported (-1) for any other tag. The position is not checked.
inline ScriptArgumentType GetNativeArgumentType(const Q3VX::AIVariable* arguments, uint32_t position) {
    const uint32_t tag = arguments[position - 1].GetType();
    // Tags 0 to 3 by a byte each: nil, number, string, boolean.
    constexpr uint32_t kScalarTypes = kScriptArgumentNil | kScriptArgumentNumber << 8 | kScriptArgumentString << 16 |
                                      static_cast<uint32_t>(kScriptArgumentBoolean) << 24;
    if (tag <= Q3VX::AIVariable::kTypeBoolean) return static_cast<ScriptArgumentType>(kScalarTypes >> (tag * 8) & 0xFFu);
    return tag == Q3VX::AIVariable::kTypeHandle ? kScriptArgumentHandle : kScriptArgumentUnsupported;
}

// The kind and object of a handle number in the current game's handle table: true when the number names an
// entry (1 to the count) whose object is not null and whose kind is one of the accepted kinds. The one
// resolution behind script and native handle arguments.
bool ResolveHandle(uintptr_t handle, uint32_t acceptedKinds, uint32_t& kind, void*& object);
// The same in the handle table of that engine (none: false).
bool ResolveHandle(const AIEngine* engine, uintptr_t handle, uint32_t acceptedKinds, uint32_t& kind, void*& object);

// --- Native functions ---
//
// Every native takes (argument count, arguments, result slots) and returns the number of results it wrote.
// It reads the arguments of its script twin by the same positions, from 1, through NativeArguments, and
// writes its results through NativeResults; both read and write nothing outside their arrays.

// The nil that NativeArguments reads past the count.
inline const Q3VX::AIVariable kNativeNilArgument;
// Addresses below this one are never mapped (the system's lowest mappable address).
constexpr uintptr_t kLowestPluginAddress = 0x10000;

// The arguments a plug-in passed: a position at or past the count reads as nil, so a native never reads
// beyond the caller's array. The current game's AI engine is read once, when the arguments are made, and
// every handle argument of the call is resolved in its table: a native is a single call inside which the
// current game does not change.
class NativeArguments {
public:
    NativeArguments(int count, const Q3VX::AIVariable* arguments)
        : m_arguments(arguments),
          m_count(arguments != nullptr && count > 0 ? static_cast<uint32_t>(count) : 0),
          m_engine(AIEngine::GetCurrent()) {}

    uint32_t GetCount() const { return m_count; }
    // The argument at the position (from 1); a nil value past the count (position 0 wraps past it).
    const Q3VX::AIVariable& Get(uint32_t position) const {
        return position - 1u < m_count ? m_arguments[position - 1u] : kNativeNilArgument;
    }
    // The script type of the argument; nil past the count.
    ScriptArgumentType GetType(uint32_t position) const {
        return position - 1u < m_count ? GetNativeArgumentType(m_arguments, position) : kScriptArgumentNil;
    }
    // A number, or a string that is a number as a whole (trailing blanks allowed); 0 for anything else.
    float ReadNumber(uint32_t position) const {
        const Q3VX::AIVariable& argument = Get(position);
        return argument.GetType() == Q3VX::AIVariable::kTypeNumber ? argument.GetNumberValue()
                                                                    : ReadOtherNumber(argument);
    }
    // The low 32 bits of the number truncated toward zero (TruncateToInteger).
    int32_t ReadInteger(uint32_t position) const { return TruncateToInteger(ReadNumber(position)); }
    // True, with the index, when the number truncated toward zero is below the count, compared unsigned.
    bool ReadIndex(uint32_t position, uint32_t count, uint32_t& value) const {
        value = static_cast<uint32_t>(ReadInteger(position));
        return value < count;
    }
    // A string's text ("" for a null one), a number's "%g" text in the string pool ("" when it is full);
    // null for anything else.
    const char* ReadString(uint32_t position) const {
        const Q3VX::AIVariable& argument = Get(position);
        if (argument.GetType() != Q3VX::AIVariable::kTypeString) return argument.GetStringValue();
        const char* text = argument.GetStringPointer();
        return text != nullptr ? text : "";
    }
    // False for nil and a false boolean; true for anything else, the number 0 included.
    bool ReadBoolean(uint32_t position) const { return Get(position).GetBooleanValue(); }
    // The plug-in memory at an argument: the address under its handle tag (Q3VX::AIVariable::SetAddressValue).
    // Null for any other tag, a null address, and an address in the lowest 64 KiB, which the system never maps
    // (a handle number given where an address belongs lands there).
    void* ReadMemory(uint32_t position) const {
        void* address = Get(position).GetAddressValue();
        return reinterpret_cast<uintptr_t>(address) >= kLowestPluginAddress ? address : nullptr;
    }
    // As GetScriptHandleArgument: a handle tag whose number names a live entry of one of the accepted kinds.
    // A handle of another kind is a bad handle.
    bool ReadHandle(uint32_t position, uint32_t acceptedKinds, uint32_t& kind, void*& object) const;
    // The object of a handle argument of that one kind, or null: ReadHandle's rule with one accepted kind,
    // inline because nearly every native reads its first argument through it.
    template <typename T>
    T* ReadHandleObject(uint32_t position, AIHandleKind kind) const {
        const Q3VX::AIVariable& argument = Get(position);
        uint32_t word = 0;
        void* object = nullptr;
        if (argument.GetType() != Q3VX::AIVariable::kTypeHandle || m_engine == nullptr ||
            !m_engine->GetHandle(argument.GetHandleValue(), word, object))
            return nullptr;
        return (word & 0xFFu) == static_cast<uint32_t>(kind) ? static_cast<T*>(object) : nullptr;
    }

private:
    // GetNumberValue of a value that is no number (a string is parsed), out of line.
    static float ReadOtherNumber(const Q3VX::AIVariable& argument);

    const Q3VX::AIVariable* m_arguments;
    uint32_t m_count;
    const AIEngine* m_engine;
};

// The results of a native, written one after the other from the first slot; GetCount is what the native
// returns.
class NativeResults {
public:
    explicit NativeResults(Q3VX::AIVariable* results) : m_results(results) {}

    void WriteNil() { m_results[m_count++].SetNil(); }
    void WriteNumber(float number) { m_results[m_count++].SetNumberValue(number); }
    void WriteBoolean(bool value) { m_results[m_count++].SetBooleanValue(value); }
    // A value as it is (a plug-in reference, a handle made elsewhere).
    void WriteValue(const Q3VX::AIVariable& value) { m_results[m_count++] = value; }
    // A pool copy of the text (null stands for ""); tag 2 with a null text, after the pool's overflow
    // error, when the pool cannot hold it.
    void WriteString(const char* text);
    // The same for an engine String.
    void WriteString(const String& text);
    // A new handle of the kind on the object (owned only for what newInstance makes); the number the handle
    // table gives is written as it is (-1 when it cannot grow). Nil for no object or no current AI engine.
    void WriteHandle(AIHandleKind kind, void* object, bool owned = false);
    // An address under the handle tag, for the plug-in to read or write through.
    void WriteAddress(const void* address) { m_results[m_count++].SetAddressValue(address); }
    int GetCount() const { return static_cast<int>(m_count); }

private:
    Q3VX::AIVariable* m_results;
    uint32_t m_count = 0;
};

// The call a body takes: `int Body(Call&)`.
template <typename>
struct BodyCall;
template <typename Call>
struct BodyCall<int (*)(Call&)> {
    using Type = Call;
};

// The script function and the native of one body: the call (ScriptCall or NativeCall, AIScriptAPI_Call.h) is made
// from the Lua state or from the plug-in's arguments and results, and handed to the body, a template over its
// call. Where the body is not in sight (the native table's file), the entry calls it; entries made in the body's
// own file have it inlined.
template <auto Body>
int ScriptEntry(lua_State* state) {
    typename BodyCall<decltype(Body)>::Type call(state);
    return Body(call);
}
template <auto Body>
int NativeEntry(int count, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    typename BodyCall<decltype(Body)>::Type call(count, arguments, results);
    return Body(call);
}

// A package table's script function of a body its native shares (guarded), and that native.
template <auto Body>
constexpr lua_CFunction Shared = GuardedScriptFunction<ScriptEntry<Body>>;
template <auto Body>
constexpr Q3VX::AINativeFunction Native = NativeEntry<Body>;

// The native of every slot whose package has not given it its own: reads nothing and writes no result.
int Native_NoResult(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

// The name unchanged when it holds a '/', else the model's folders (each followed by '/') and the name:
// "Button" of the model Menus/Main/MenuAI gives "Menus/Main/Button". Without a model the name unchanged.
String QualifyResourceName(const String& name, const AIModel* model);

}  // namespace EngineCore
}  // namespace Nalvora
