// The fixture of the animation and dynamics natives tests: NativeCallFixture's game with the probe plug-in, inside
// one outermost AI call, with objects made in its scene (released after each test), slots called through the
// plug-in's table, and the script function of the same name called from Lua on a twin object, both results read
// back as comparable values.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "NativeCallFixture.h"

namespace ControllerNativesTestSupport {

using namespace NativeCallTestSupport;
using Arguments = std::vector<Q3VX::AIVariable>;

inline Q3VX::AIVariable Number(float number) { return Q3VX::AIVariable::Number(number); }
inline Q3VX::AIVariable Boolean(bool flag) {
    Q3VX::AIVariable value;
    value.SetBooleanValue(flag);
    return value;
}

// A result as a test compares it: its kind, and its number, flag, text or the object its handle names.
struct Value {
    // Only the field that belongs to the kind is filled and the rest keep their defaults. Equality
    // compares all fields and depends on this; a stray number left in a nil value would make two
    // nils differ.
    enum Kind { kNil, kNumber, kBoolean, kString, kHandle, kOther } kind = kNil;
    float number = 0.0f;
    bool flag = false;
    std::string text;
    void* object = nullptr;

    // Numbers are compared exactly, with no tolerance, and a NaN never equals itself. Where
    // rounding is possible, ExpectNumbers is the comparison to use. Two values of kind kOther
    // always match, since nothing about them is recorded.
    bool operator==(const Value& other) const {
        return kind == other.kind && number == other.number && flag == other.flag && text == other.text &&
               object == other.object;
    }
    bool IsNil() const { return kind == kNil; }
};
using Values = std::vector<Value>;

inline Value NumberValue(float number) {
    Value value;
    value.kind = Value::kNumber;
    value.number = number;
    return value;
}
inline Value FlagValue(bool flag) {
    Value value;
    value.kind = Value::kBoolean;
    value.flag = flag;
    return value;
}
inline Value TextValue(const char* text) {
    Value value;
    value.kind = Value::kString;
    value.text = text;
    return value;
}

// GoogleTest prints values in failure messages through this operator. It finds it by argument
// lookup, so it has to stay in the same namespace as Value.
inline std::ostream& operator<<(std::ostream& out, const Value& value) {
    switch (value.kind) {
        case Value::kNil: return out << "nil";
        case Value::kNumber: return out << value.number;
        case Value::kBoolean: return out << (value.flag ? "true" : "false");
        case Value::kString: return out << '"' << value.text << '"';
        case Value::kHandle: return out << "handle on " << value.object;
        default: return out << "?";
    }
}

class ControllerNativesFixture : public InCallNativeFixture {
protected:

    // A new handle on the object; a bad handle (past the table) for null.
    Q3VX::AIVariable H(Object* target) {
        // The bad number is taken from the table's present size, for example 25 when it holds 20
        // handles. Make it shortly before use, since a table that has grown in the meantime may
        // reach that number.
        return HandleValue(target != nullptr ? Handle(kAIHandleKindObject, target) : engine->GetHandleCount() + 5);
    }

    // The slot called through the plug-in's table with the arguments, of which the native is told `count`
    // (all of them by default): the results it wrote.
    Values Call(uint32_t slot, const Arguments& arguments, int count = -1) {
        // There is room for ten results; a native that writes more would run past the array.
        Q3VX::AIVariable results[10];
        const Q3VX::AINativeFunction native = GetSlot(slot);
        EXPECT_NE(native, nullptr) << "slot " << slot;
        // The failure is recorded by the line above and the method returns an empty list, because
        // the fatal ASSERT macros only work in functions that return void.
        if (native == nullptr) return {};
        // Any negative count stands for all arguments, while 0 is passed on as 0. A count below
        // the vector's size tests missing arguments; one above it would let the native read past
        // the vector's end.
        const int written = native(count < 0 ? static_cast<int>(arguments.size()) : count, arguments.data(), results);
        EXPECT_GE(written, 0) << "slot " << slot;
        Values values;
        for (int i = 0; i < written; ++i) values.push_back(Read(results[i]));
        return values;
    }
    std::vector<float> Numbers(uint32_t slot, const Arguments& arguments) {
        std::vector<float> numbers;
        for (const Value& value : Call(slot, arguments)) {
            EXPECT_EQ(value.kind, Value::kNumber) << "slot " << slot;
            // A result of another kind is reported but still added, as its default 0, so later
            // numbers keep their positions.
            numbers.push_back(value.number);
        }
        return numbers;
    }
    float Number1(uint32_t slot, const Arguments& arguments) {
        const std::vector<float> numbers = Numbers(slot, arguments);
        EXPECT_EQ(numbers.size(), 1u) << "slot " << slot;
        // With no result a conspicuous number is returned, so that the caller's own comparison is
        // likely to fail too instead of matching a plausible 0. With several results the first is
        // used after the failure is recorded.
        return numbers.empty() ? -12345.0f : numbers[0];
    }
    bool Flag(uint32_t slot, const Arguments& arguments) {
        const Values values = Call(slot, arguments);
        EXPECT_EQ(values.size(), 1u) << "slot " << slot;
        // A lone result that is not a boolean also reads as false, with no failure recorded here.
        // Where the kind matters, compare Call's result with FlagValue.
        return values.size() == 1 && values[0].kind == Value::kBoolean && values[0].flag;
    }

    // The package's script function of that name called from Lua with the arguments (handles as light userdata),
    // with its results.
    Values Script(const ScriptAPIPackage& package, const char* name, const Arguments& arguments) {
        lua_CFunction function = nullptr;
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            if (std::strcmp(package.GetFunctionAt(i)->name, name) == 0) function = package.GetFunctionAt(i)->function;
        }
        EXPECT_NE(function, nullptr) << name;
        if (function == nullptr) return {};
        lua_State* lua = engine->GetLuaState();
        // The stack height before the call marks where the results begin: pcall removes the
        // function and its arguments, so everything above top afterwards is a result.
        const int top = lua_gettop(lua);
        lua_pushcfunction(lua, function);
        for (const Q3VX::AIVariable& argument : arguments) {
            switch (argument.GetType()) {
                case Q3VX::AIVariable::kTypeNumber: lua_pushnumber(lua, argument.GetNumberValue()); break;
                case Q3VX::AIVariable::kTypeBoolean: lua_pushboolean(lua, argument.GetBooleanValue() ? 1 : 0); break;
                case Q3VX::AIVariable::kTypeString: lua_pushstring(lua, argument.GetStringValue()); break;
                case Q3VX::AIVariable::kTypeHandle:
                    // The handle's number itself travels as the pointer value and is never
                    // dereferenced; the result branch below turns it back into a number the same
                    // way.
                    lua_pushlightuserdata(lua,
                                          reinterpret_cast<void*>(static_cast<uintptr_t>(argument.GetHandleValue())));
                    break;
                default: lua_pushnil(lua); break;
            }
        }
        // After an error Lua leaves one value, usually the message, in place of the results. The
        // failure is recorded and that value is still read into the list, so it appears in later
        // comparisons.
        EXPECT_EQ(lua_pcall(lua, static_cast<int>(arguments.size()), LUA_MULTRET, 0), 0) << name;
        Values values;
        for (int i = top + 1; i <= lua_gettop(lua); ++i) {
            Value value;
            switch (lua_type(lua, i)) {
                case LUA_TNIL: break;
                case LUA_TNUMBER:
                    value.kind = Value::kNumber;
                    // Narrowed to float so that it can equal the native's result exactly: a double
                    // 0.1 from Lua becomes the same 0.1f that an AIVariable carries.
                    value.number = static_cast<float>(lua_tonumber(lua, i));
                    break;
                case LUA_TBOOLEAN:
                    value.kind = Value::kBoolean;
                    value.flag = lua_toboolean(lua, i) != 0;
                    break;
                case LUA_TSTRING:
                    value.kind = Value::kString;
                    // The text is copied here because Lua's pointer is only sure to be valid while
                    // the string is on the stack, which is cut back below.
                    value.text = lua_tostring(lua, i);
                    break;
                case LUA_TLIGHTUSERDATA:
                    value.kind = Value::kHandle;
                    value.object = engine->GetHandleObject(
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(lua, i))));
                    break;
                default: value.kind = Value::kOther; break;
            }
            values.push_back(value);
        }
        // Puts the stack back to its height before the call, after success and error alike, so
        // repeated calls do not fill it up.
        lua_settop(lua, top);
        return values;
    }

    Value Read(const Q3VX::AIVariable& result) const {
        Value value;
        switch (result.GetType()) {
            case Q3VX::AIVariable::kTypeNil: break;
            case Q3VX::AIVariable::kTypeNumber:
                value.kind = Value::kNumber;
                value.number = result.GetNumberValue();
                break;
            case Q3VX::AIVariable::kTypeBoolean:
                value.kind = Value::kBoolean;
                value.flag = result.GetBooleanValue();
                break;
            case Q3VX::AIVariable::kTypeString:
                value.kind = Value::kString;
                // A null text becomes a visible "(null)", since building a std::string from a null
                // pointer is undefined.
                value.text = result.GetStringValue() != nullptr ? result.GetStringValue() : "(null)";
                break;
            case Q3VX::AIVariable::kTypeHandle:
                value.kind = Value::kHandle;
                // The handle is resolved to its object, so a native and its script twin match when
                // they name the same object, even if their handle numbers differ.
                value.object = engine->GetHandleObject(result.GetHandleValue());
                break;
            default: value.kind = Value::kOther; break;
        }
        return value;
    }

};

inline void ExpectNumbers(const std::vector<float>& actual, const std::vector<float>& expected, const char* what,
                          float tolerance = 1e-5f) {
    // A fatal failure here leaves only this helper; the calling test goes on. It also keeps the
    // loop from reading past a shorter actual list.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Infinities need an exact comparison: the difference of two equal infinities is NaN,
        // which no tolerance accepts.
        if (std::isinf(expected[i])) {
            EXPECT_EQ(actual[i], expected[i]) << what << " [" << i << "]";
        } else {
            // The tolerance is absolute. Near 1000 neighbouring floats are already about 6e-5
            // apart, so the default 1e-5 demands an exact match there; pass a larger one for large
            // values.
            EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
        }
    }
}

}  // namespace ControllerNativesTestSupport
