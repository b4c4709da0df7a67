// The string package's calls and its functions that live outside its table's file (AIScriptAPI_StringFormat.cpp).
// Each function is one body for the script function and the native of its slot: a template over the call, which
// reads a text argument and builds a text result the same way on both sides. Main thread only (inside AI calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"

namespace Nalvora {
namespace EngineCore {
namespace StringPackage {

// Bytes of a number's text, its terminator included: "%g" of a float fits with room to spare.
constexpr size_t kNumberTextSize = 32;
// A number as text, by the one rule of the package for scripts and plug-ins: "%g" of its 32-bit float, under the
// "C" locale whatever the process locale. Answers the text's length.
size_t FormatNumberText(char (&text)[kNumberTextSize], float number);

// A script's call: the data packages' script call, with the package's own reading of a text argument and a text
// result built in the interpreter's buffer.
class ScriptCall : public DataPackage::ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : DataPackage::ScriptCall(state), m_state(state) {}
    // A string's text; a number's "%g" text (written into the argument's place, as the interpreter does with a
    // number it reads as text, so that the text lives as long as the call); null for anything else.
    const char* Text(int index) const;

    // A text result appended piece by piece, then returned.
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

// A plug-in's call: the data packages' native call (a number read as text is its "%g" text in the string pool),
// with a text result written straight into the string pool's free bytes.
class NativeCall : public DataPackage::NativeCall {
public:
    using DataPackage::NativeCall::NativeCall;

    // A text result written into the pool's free bytes, which become the result without a copy. Nothing may
    // take bytes of the pool while it is built: the text arguments are read before it is made. A text that
    // does not fit is a string result with a null text, after the pool's overflow error.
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
                return m_call.ReturnValue(NullText());
            }
            return m_call.ReturnBytes(m_area, static_cast<uint32_t>(m_length));
        }

    private:
        static Q3VX::AIVariable NullText() {
            Q3VX::AIVariable value;
            value.SetStringValue(nullptr);
            return value;
        }

        NativeCall& m_call;
        char* m_area = nullptr;
        uint32_t m_room = 0;
        size_t m_length = 0;
        bool m_isTooLong = false;
    };
};

// The interpreter's string.find, string.gfind, string.gsub and string.rep, with its arguments, results and errors,
// the searches on the engine's bounded pattern matcher and rep under its size limit (AIScriptAPI_StringPatterns.cpp).
// Script functions only: they raise the interpreter's errors.
int Find(lua_State* state);
int GFind(lua_State* state);
int GSub(lua_State* state);
int Repeat(lua_State* state);

// string.format ( sFormat, ... ): printf-style conversions of the values in order, each conversion taking the
// next value (nil past the last); a bad directive warns (category 5, within the frame's budget of script
// log lines) and appends nothing, and the text goes on.
template <class Call>
int Format(Call& call);
extern template int Format(ScriptCall& call);
extern template int Format(NativeCall& call);

}  // namespace StringPackage
}  // namespace EngineCore
}  // namespace Nalvora
