// The one pair of calls that every script function and its native run their shared body through: ScriptCall reads
// a script's arguments from the Lua stack and pushes its results; NativeCall reads a plug-in's argument array
// (NativeArguments: nil past the count) and writes its result slots (NativeResults). Both answer the same readers
// by position, from 1, and the same results, each Return answering the number of results given so far, so that a
// body written once as a template over the call serves both faces (ScriptEntry, NativeEntry). The readers cover
// every argument shape the packages take (numbers at either width, bytes, colours, spaces, texts and their bytes,
// handles of each kind) and the results every shape they give; what only one package means by its arguments is a
// function over the call beside that package.
//
// Memory contract: a call lives on the stack of one script function or native and allocates nothing; a handle
// result takes a slot of the handle table, a text result a copy in the interpreter or in the string pool. Main
// thread only, inside AI calls.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

class GFXMesh;
class GFXPixelMap;
class GamePlayer;
class LuaEventArguments;
class Object;
class Scene;

namespace ApplicationUser {
// The user when it is local; null for a remote user and for null.
GamePlayer* LocalOnly(GamePlayer* user);
// The bytes of a string argument (embedded zeros kept); empty when the argument is no string.
String StringArgument(lua_State* state, int index);
}  // namespace ApplicationUser

// --- Conversions both calls make ---

// A space number truncated toward zero (NaN gives 0). The transform tells only 0, 1 and 2 apart, so every other
// value passes on as one value that is none of them.
constexpr TransformSpace kOtherSpace = static_cast<TransformSpace>(3);
inline TransformSpace SpaceFromNumber(float number) {
    if (number != number) return kGlobalSpace;
    return number > -1.0f && number < 3.0f ? static_cast<TransformSpace>(static_cast<int>(number)) : kOtherSpace;
}
// The space of an object's attributes (effects and sensors are held in the object's local space): 0 global, 1 the
// parent's, anything else the object's local space.
enum AttributeSpace { kAttributeGlobalSpace = 0, kAttributeParentSpace = 1, kAttributeLocalSpace = 2 };
inline AttributeSpace AttributeSpaceOf(TransformSpace space) {
    return space == kGlobalSpace ? kAttributeGlobalSpace
                                 : space == kParentSpace ? kAttributeParentSpace : kAttributeLocalSpace;
}
// The low 8 bits of a number truncated toward zero: 256 gives 0, -1 gives 255.
inline uint8_t ByteOf(int32_t number) { return static_cast<uint8_t>(static_cast<uint32_t>(number) & 0xFFu); }
// A coordinate or size: a number above 0 truncated toward zero, its low 16 bits (70000 gives 4464); 0 for 0, a
// negative number, an infinity and what is not a number.
inline uint16_t CoordinateOf(float value) {
    if (!(value > 0.0f) || !std::isfinite(value)) return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(std::fmod(std::trunc(value), 65536.0f)));
}
// A user id from a number as the caller keeps it (a script's double, a plug-in's float): exact inside the 32-bit
// unsigned range; outside it truncated toward zero and taken unsigned.
inline uint32_t UserIDOf(double value) {
    return value >= 0.0 && value < 4294967296.0 ? static_cast<uint32_t>(value)
                                                 : static_cast<uint32_t>(TruncateToInteger(static_cast<float>(value)));
}

// --- A script's call ---

class ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : m_state(state) {}

    // The number of arguments the script passed.
    uint32_t GetArgumentCount() const { return static_cast<uint32_t>(lua_gettop(m_state)); }
    // The script type of an argument; nil past the last one, as a plug-in's array reads.
    ScriptArgumentType Type(int index) const {
        return lua_isnone(m_state, index) ? kScriptArgumentNil : GetScriptArgumentType(m_state, index);
    }

    // --- Numbers ---
    float Number(int index) const { return ReadScriptNumber(m_state, index); }
    // The number at the width the script keeps it (a double), so that a 32-bit index or id keeps all its bits.
    double Wide(int index) const { return lua_tonumber(m_state, index); }
    int32_t Integer(int index) const { return ReadScriptInteger(m_state, index); }
    // True, with the index, when the truncated number is below the count, compared unsigned.
    bool Index(int index, uint32_t count, uint32_t& value) const { return ReadScriptIndex(m_state, index, count, value); }
    // The low 8 bits of the truncated number (ByteOf).
    uint8_t Byte(int index) const { return ByteOf(Integer(index)); }
    // Four byte arguments from the position on, packed red << 24 | green << 16 | blue << 8 | alpha (no clamping:
    // 300 gives 44).
    uint32_t ColorBytes(int first) const {
        return static_cast<uint32_t>(Byte(first)) << 24 | static_cast<uint32_t>(Byte(first + 1)) << 16 |
               static_cast<uint32_t>(Byte(first + 2)) << 8 | Byte(first + 3);
    }
    uint16_t Coordinate(int index) const { return CoordinateOf(Number(index)); }
    uint32_t UserID(int index) const { return UserIDOf(Wide(index)); }
    bool Boolean(int index) const { return ReadScriptBoolean(m_state, index); }
    TransformSpace Space(int index) const { return SpaceFromNumber(Number(index)); }
    AttributeSpace LocalSpace(int index) const { return AttributeSpaceOf(Space(index)); }
    Vector3 Vector(int index) const { return Vector3(Number(index), Number(index + 1), Number(index + 2)); }

    // --- Texts ---
    // A string's text, a number's text (the interpreter turns the argument into that text); null for anything else.
    const char* Text(int index) const { return ReadScriptString(m_state, index); }
    // A string's text; a number's "%g" text of its 32-bit float, as a plug-in reads a number as text (written into
    // the argument's place, as the interpreter does with a number it reads as text, so that it lives as long as the
    // call); null for anything else.
    const char* FormattedText(int index) const;
    // A string's bytes and their count (embedded zeros included); null for anything else.
    const char* TextBytes(int index, size_t& length) const {
        length = 0;
        return lua_type(m_state, index) == LUA_TSTRING ? lua_tolstring(m_state, index, &length) : nullptr;
    }
    // A string's or a number's bytes and their count (zeros inside included); null for anything else.
    const char* Bytes(int index, size_t& length) const {
        length = 0;
        return lua_isstring(m_state, index) ? lua_tolstring(m_state, index, &length) : nullptr;
    }
    // The bytes of a string argument (embedded zeros kept); empty for anything else.
    String StringArgument(int index) const { return ApplicationUser::StringArgument(m_state, index); }
    // The CRC-32 of a name argument's bytes, all of them (a name holding a zero byte is no shorter); 0 (the
    // checksum of no bytes) for a value that is no string or number.
    uint32_t NameKey(int index) const;

    // --- Handles ---
    // The object of a handle argument of that kind; null for anything else.
    template <typename T>
    T* HandleObject(int index, AIHandleKind kind) const {
        return GetScriptHandleObject<T>(m_state, index, kind);
    }
    Object* GetObject(int index) const { return HandleObject<Object>(index, kAIHandleKindObject); }
    Scene* GetScene(int index) const { return HandleObject<Scene>(index, kAIHandleKindScene); }
    // The scene of the first argument.
    Scene* GetScene() const { return GetScene(1); }
    // A user handle names a GamePlayer; LocalUser reads a remote user as a bad handle.
    GamePlayer* User(int index) const { return HandleObject<GamePlayer>(index, kAIHandleKindUser); }
    GamePlayer* LocalUser(int index) const { return ApplicationUser::LocalOnly(User(index)); }
    AIVariableArray* Table(int index) const { return HandleObject<AIVariableArray>(index, kAIHandleKindTable); }
    GFXPixelMap* PixelMap(int index) const { return HandleObject<GFXPixelMap>(index, kAIHandleKindPixelMap); }
    GFXMesh* GetMesh(int index) const { return HandleObject<GFXMesh>(index, kAIHandleKindMesh); }
    // The key a server or session handle holds; 0 for an argument that is no live handle of that kind.
    uint32_t Key(int index, AIHandleKind kind) const;

    // --- The call as a whole ---
    // All the arguments, for the routines that read them by position (events, values stored into variables).
    LuaEventArguments Arguments() const;
    // The AI engine whose Lua state runs the call (null for a state no engine made).
    AIEngine* GetEngine() const { return AIEngine::FromLuaState(m_state); }
    // An argument as a plug-in value for a host function: nil, a number, a boolean, a handle and a string as they
    // are (a string by its text); left as it is for anything else.
    void ReadHostValue(int index, Q3VX::AIVariable& value) const;
    // Whether count more results fit on the Lua stack.
    bool HasRoomForResults(uint32_t count) const {
        return count <= static_cast<uint32_t>(INT32_MAX) && lua_checkstack(m_state, static_cast<int>(count)) != 0;
    }
    // The count of a range of results: the number truncated toward zero and taken unsigned (-1 is the largest
    // count), the stack growing on demand.
    uint32_t RangeCount(int index) const { return static_cast<uint32_t>(Integer(index)); }
    // Where a text result may be written before ReturnBytes: a script's is copied by the interpreter anyway.
    char* GetResultArea(uint32_t& size) const {
        size = 0;
        return nullptr;
    }

    // --- Results ---
    int ReturnNothing() const { return 0; }
    int ReturnNil() const {
        lua_pushnil(m_state);
        return 1;
    }
    // That many nils; answers the count.
    int ReturnNils(int count) const {
        for (int i = 0; i < count; ++i) lua_pushnil(m_state);
        return count;
    }
    int ReturnBoolean(bool value) const { return PushScriptBoolean(m_state, value); }
    int ReturnNumber(float value) const {
        lua_pushnumber(m_state, value);
        return 1;
    }
    // A number at the width the script keeps it: a 32-bit word or id reaches it exactly.
    int ReturnWide(double value) const {
        lua_pushnumber(m_state, value);
        return 1;
    }
    // An unsigned integer (a count, a key, a key frame) exactly.
    int ReturnUnsigned(uint32_t value) const { return ReturnWide(value); }
    int ReturnNumbers(float x, float y) const {
        lua_pushnumber(m_state, x);
        lua_pushnumber(m_state, y);
        return 2;
    }
    int ReturnNumbers(float x, float y, float z) const { return PushScriptNumbers(m_state, x, y, z); }
    int ReturnNumbers(float x, float y, float z, float w) const { return PushScriptNumbers(m_state, x, y, z, w); }
    int ReturnVector(const Vector3& v) const { return PushScriptNumbers(m_state, v.x, v.y, v.z); }
    // Two vectors, six numbers (a box's corners); answers 6.
    int ReturnVectors(const Vector3& a, const Vector3& b) const { return ReturnVector(a) + ReturnVector(b); }
    int ReturnString(const char* text) const {
        lua_pushstring(m_state, text);
        return 1;
    }
    int ReturnString(const String& text) const {
        PushScriptString(m_state, text);
        return 1;
    }
    // The bytes as a string.
    int ReturnBytes(const char* bytes, uint32_t length) const {
        lua_pushlstring(m_state, bytes, length);
        return 1;
    }
    // A text and a number (a map's name and kind).
    int ReturnStringAndNumber(const String& text, float number) const {
        PushScriptString(m_state, text);
        lua_pushnumber(m_state, number);
        return 2;
    }
    // A colour's four components and a number (a Fresnel colour and its factor).
    int ReturnColorAndNumber(float red, float green, float blue, float alpha, float number) const {
        PushScriptNumbers(m_state, red, green, blue, alpha);
        lua_pushnumber(m_state, number);
        return 5;
    }
    // A new handle on the object; nil for none.
    int ReturnHandle(AIHandleKind kind, void* object) const {
        PushScriptHandle(m_state, kind, object);
        return 1;
    }
    // The same: a script sees nil for an absent scene too.
    int ReturnHandleEvenOfNone(AIHandleKind kind, void* object) const { return ReturnHandle(kind, object); }
    // A handle the handle table already holds (one that newInstance made).
    int ReturnNewHandle(uint32_t handle) const {
        lua_pushlightuserdata(m_state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        return 1;
    }
    // A new mesh handle holding a reference to the mesh; nil when none can be made.
    int ReturnMesh(GFXMesh* mesh) const;
    // An AI variable's value (PushScriptVariable).
    int ReturnVariable(const AIVariable& value) const;
    // A host function's result pushed back: false, pushing nothing, for a tag that is none of nil, number,
    // string, boolean and handle.
    bool PushHostValue(const Q3VX::AIVariable& value) const;

    // A text result appended piece by piece in the interpreter's buffer, then returned.
    class TextResult {
    public:
        explicit TextResult(ScriptCall& call) : m_state(call.m_state) { luaL_buffinit(m_state, &m_buffer); }
        void Append(const char* bytes, size_t count) { luaL_addlstring(&m_buffer, bytes, count); }
        void Append(char byte) { luaL_addchar(&m_buffer, byte); }
        int Return() {
            luaL_pushresult(&m_buffer);
            return 1;
        }

    private:
        lua_State* m_state;
        luaL_Buffer m_buffer;
    };

private:
    lua_State* m_state;
};

// --- A plug-in's call ---

class NativeCall {
public:
    NativeCall(int count, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results)
        : m_arguments(count, arguments), m_results(results) {}

    uint32_t GetArgumentCount() const { return m_arguments.GetCount(); }
    // The argument at the position; a nil value past the count.
    const Q3VX::AIVariable& Get(int position) const { return m_arguments.Get(Position(position)); }
    ScriptArgumentType Type(int position) const { return m_arguments.GetType(Position(position)); }
    // Whether the argument is a handle at all, whatever it names.
    bool IsHandle(int position) const { return Get(position).GetType() == Q3VX::AIVariable::kTypeHandle; }

    // --- Numbers ---
    float Number(int position) const { return m_arguments.ReadNumber(Position(position)); }
    // A plug-in keeps its numbers as floats.
    double Wide(int position) const { return Number(position); }
    int32_t Integer(int position) const { return m_arguments.ReadInteger(Position(position)); }
    bool Index(int position, uint32_t count, uint32_t& value) const {
        return m_arguments.ReadIndex(Position(position), count, value);
    }
    uint8_t Byte(int position) const { return ByteOf(Integer(position)); }
    uint32_t ColorBytes(int first) const {
        return static_cast<uint32_t>(Byte(first)) << 24 | static_cast<uint32_t>(Byte(first + 1)) << 16 |
               static_cast<uint32_t>(Byte(first + 2)) << 8 | Byte(first + 3);
    }
    uint16_t Coordinate(int position) const { return CoordinateOf(Number(position)); }
    uint32_t UserID(int position) const { return UserIDOf(Number(position)); }
    bool Boolean(int position) const { return m_arguments.ReadBoolean(Position(position)); }
    TransformSpace Space(int position) const { return SpaceFromNumber(Number(position)); }
    AttributeSpace LocalSpace(int position) const { return AttributeSpaceOf(Space(position)); }
    Vector3 Vector(int position) const { return Vector3(Number(position), Number(position + 1), Number(position + 2)); }

    // --- Texts ---
    // A string's text ("" for a null one), a number's "%g" text in the string pool; null for anything else.
    const char* Text(int position) const { return m_arguments.ReadString(Position(position)); }
    const char* FormattedText(int position) const { return Text(position); }
    // A string's text ("" for a null one) and its length; null for anything else.
    const char* TextBytes(int position, size_t& length) const {
        const Q3VX::AIVariable& argument = Get(position);
        const char* text = argument.GetType() == Q3VX::AIVariable::kTypeString ? argument.GetStringValue() : nullptr;
        length = text != nullptr ? std::strlen(text) : 0;
        return text;
    }
    // A plug-in's text ends at its first zero.
    const char* Bytes(int position, size_t& length) const {
        const char* text = Text(position);
        length = text != nullptr ? std::strlen(text) : 0;
        return text;
    }
    // A string's text or a number's "%g" text; empty for anything else.
    String StringArgument(int position) const { return String(Text(position)); }
    // The CRC-32 of a name argument's text; 0 for a value that is no string or number.
    uint32_t NameKey(int position) const;

    // --- Handles ---
    template <typename T>
    T* HandleObject(int position, AIHandleKind kind) const {
        return m_arguments.ReadHandleObject<T>(Position(position), kind);
    }
    Object* GetObject(int position) const { return HandleObject<Object>(position, kAIHandleKindObject); }
    Scene* GetScene(int position) const { return HandleObject<Scene>(position, kAIHandleKindScene); }
    Scene* GetScene() const { return GetScene(1); }
    GamePlayer* User(int position) const { return HandleObject<GamePlayer>(position, kAIHandleKindUser); }
    GamePlayer* LocalUser(int position) const { return ApplicationUser::LocalOnly(User(position)); }
    AIVariableArray* Table(int position) const { return HandleObject<AIVariableArray>(position, kAIHandleKindTable); }
    GFXPixelMap* PixelMap(int position) const { return HandleObject<GFXPixelMap>(position, kAIHandleKindPixelMap); }
    GFXMesh* GetMesh(int position) const { return HandleObject<GFXMesh>(position, kAIHandleKindMesh); }
    uint32_t Key(int position, AIHandleKind kind) const;
    // The plug-in memory an argument hands over (NativeArguments::ReadMemory); null when it gives none.
    void* PluginMemory(int position) const { return m_arguments.ReadMemory(Position(position)); }

    // --- The call as a whole ---
    const NativeArguments& Arguments() const { return m_arguments; }
    NativeResults& GetResults() { return m_results; }
    // The current game's AI engine, in which the plug-in's handles live (null without one).
    AIEngine* GetEngine() const { return AIEngine::GetCurrent(); }
    void ReadHostValue(int position, Q3VX::AIVariable& value) const {
        const Q3VX::AIVariable& argument = Get(position);
        switch (argument.GetType()) {
            case Q3VX::AIVariable::kTypeNil:
            case Q3VX::AIVariable::kTypeNumber:
            case Q3VX::AIVariable::kTypeBoolean:
            case Q3VX::AIVariable::kTypeHandle:
                value = argument;
                break;
            case Q3VX::AIVariable::kTypeString:
                value.SetStringValue(argument.GetStringValue());
                break;
            default:
                break;
        }
    }
    // The caller's result array holds as many results as it asks for, and no more.
    bool HasRoomForResults(uint32_t) const { return true; }
    // A range's count of 0 or less is no result at all (taken unsigned it would be a count the array cannot hold).
    uint32_t RangeCount(int position) const {
        const int32_t count = Integer(position);
        return count > 0 ? static_cast<uint32_t>(count) : 0;
    }
    // The string pool's free bytes, where a text result may be written before ReturnBytes so that it is not
    // copied again.
    char* GetResultArea(uint32_t& size) const { return Q3VX::AIVariable::StringPool::GetFreeBytes(size); }

    // --- Results ---
    int ReturnNothing() const { return 0; }
    int ReturnNil() {
        m_results.WriteNil();
        return m_results.GetCount();
    }
    int ReturnNils(int count) {
        for (int i = 0; i < count; ++i) m_results.WriteNil();
        return m_results.GetCount();
    }
    int ReturnBoolean(bool value) {
        m_results.WriteBoolean(value);
        return m_results.GetCount();
    }
    int ReturnNumber(float value) {
        m_results.WriteNumber(value);
        return m_results.GetCount();
    }
    // A plug-in's number is a float.
    int ReturnWide(double value) { return ReturnNumber(static_cast<float>(value)); }
    int ReturnUnsigned(uint32_t value) { return ReturnNumber(static_cast<float>(value)); }
    int ReturnNumbers(float x, float y) {
        m_results.WriteNumber(x);
        return ReturnNumber(y);
    }
    int ReturnNumbers(float x, float y, float z) {
        m_results.WriteNumber(x);
        return ReturnNumbers(y, z);
    }
    int ReturnNumbers(float x, float y, float z, float w) {
        m_results.WriteNumber(x);
        return ReturnNumbers(y, z, w);
    }
    int ReturnVector(const Vector3& v) { return ReturnNumbers(v.x, v.y, v.z); }
    int ReturnVectors(const Vector3& a, const Vector3& b) {
        ReturnVector(a);
        return ReturnVector(b);
    }
    // A pool copy of the text; null stands for "".
    int ReturnString(const char* text) {
        m_results.WriteString(text);
        return m_results.GetCount();
    }
    int ReturnString(const String& text) {
        m_results.WriteString(text);
        return m_results.GetCount();
    }
    // A pool copy of the bytes with a terminating zero; tag 2 with a null text when the pool cannot hold it. The
    // bytes may lie in the result area, which the copy then overlaps.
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
    int ReturnStringAndNumber(const String& text, float number) {
        ReturnString(text);
        return ReturnNumber(number);
    }
    int ReturnColorAndNumber(float red, float green, float blue, float alpha, float number) {
        ReturnNumbers(red, green, blue, alpha);
        return ReturnNumber(number);
    }
    // A value as it is (a plug-in reference, a handle made elsewhere).
    int ReturnValue(const Q3VX::AIVariable& value) {
        m_results.WriteValue(value);
        return m_results.GetCount();
    }
    // An address the plug-in reads or writes through, under the handle tag.
    int ReturnAddress(const void* address) {
        m_results.WriteAddress(address);
        return m_results.GetCount();
    }
    // A new handle on the object (not owned); nil for none.
    int ReturnHandle(AIHandleKind kind, void* object) {
        m_results.WriteHandle(kind, object);
        return m_results.GetCount();
    }
    // A handle even for no object (its entry holds none, which every native reads as a bad handle); nil without a
    // current AI engine.
    int ReturnHandleEvenOfNone(AIHandleKind kind, void* object);
    int ReturnNewHandle(uint32_t handle) {
        Q3VX::AIVariable value;
        value.SetHandleValue(handle);
        return ReturnValue(value);
    }
    int ReturnMesh(GFXMesh* mesh);
    // An AI variable's value as a plug-in value (Q3VX::AIVariable::SetEngineValue): a number, string or boolean by
    // value; a table, hash table or document as a handle to the variable's own one; an object as a handle when it
    // resolves; nil otherwise and without a current AI engine. Numbers, strings and booleans are written here, the
    // rest out of line.
    int ReturnVariable(const AIVariable& value) {
        if (AIEngine::GetCurrent() != nullptr) {
            switch (value.GetType()) {
                case kAIVariableTypeNumber:
                    return ReturnNumber(value.GetNumberValue());
                case kAIVariableTypeString:
                    return ReturnString(value.GetStringValue());
                case kAIVariableTypeBoolean:
                    return ReturnBoolean(value.GetBooleanValue());
                default:
                    break;
            }
        }
        return ReturnOtherVariable(value);
    }
    // ReturnVariable for the other types, and for any without a current AI engine.
    int ReturnOtherVariable(const AIVariable& value);
    // A string result is copied into the string pool: the host's text need not outlive the call.
    bool PushHostValue(const Q3VX::AIVariable& value) {
        switch (value.GetType()) {
            case Q3VX::AIVariable::kTypeNil:
            case Q3VX::AIVariable::kTypeNumber:
            case Q3VX::AIVariable::kTypeBoolean:
            case Q3VX::AIVariable::kTypeHandle:
                ReturnValue(value);
                return true;
            case Q3VX::AIVariable::kTypeString:
                ReturnString(value.GetStringValue());
                return true;
            default:
                return false;
        }
    }

    // A text result written into the string pool's free bytes, which become the result without a copy. Nothing may
    // take bytes of the pool while it is built: the text arguments are read before it is made. A text that does not
    // fit is a string result with a null text, after the pool's overflow error.
    class TextResult {
    public:
        explicit TextResult(NativeCall& call) : m_call(call) {
            m_area = Q3VX::AIVariable::StringPool::GetFreeBytes(m_room);
        }
        void Append(const char* bytes, size_t count) {
            // One byte stays free for the terminator.
            if (!m_isTooLong && count < m_room - m_length) {
                std::memcpy(m_area + m_length, bytes, count);
            } else {
                m_isTooLong = true;
            }
            m_length += count;
        }
        void Append(char byte) { Append(&byte, 1); }
        int Return() {
            if (m_isTooLong) {
                // Asks for what the text needs, more than is left, so that the pool reports its overflow.
                Q3VX::AIVariable::StringPool::Allocate(m_length < UINT32_MAX ? static_cast<uint32_t>(m_length + 1)
                                                                             : UINT32_MAX);
                Q3VX::AIVariable nullText;
                nullText.SetStringValue(nullptr);
                return m_call.ReturnValue(nullText);
            }
            return m_call.ReturnBytes(m_area, static_cast<uint32_t>(m_length));
        }

    private:
        NativeCall& m_call;
        char* m_area = nullptr;
        uint32_t m_room = 0;
        size_t m_length = 0;
        bool m_isTooLong = false;
    };

protected:
    // Positions count from 1; position 0 and negative ones wrap past the count and read nil.
    static uint32_t Position(int position) { return static_cast<uint32_t>(position); }

    NativeArguments m_arguments;
    NativeResults m_results;
};

}  // namespace EngineCore
}  // namespace Nalvora
