// The value that crosses between the engine and native plug-ins: a tag byte and a pointer-sized value (a
// number, a string the value does not own, a boolean or a handle), with the process-wide pool that holds
// the strings the engine hands to plug-ins, the readings of a value as each type, and the conversion of an
// engine script value.
//
// Layout shared with plug-ins built for this architecture: the tag byte, padding up to the value's alignment,
// then one pointer-sized value (16 bytes on x86_64). A float, a boolean byte and a 32-bit handle number sit in
// the value's low bytes, the rest of it zero; a string is a full pointer.
//
// Memory contract: a value owns nothing. The pool's storage is one Memory::Alloc block (kMemoryTagStrings)
// of its capacity plus an 8-byte header holding that capacity; it is taken by the first Reset, replaced by a
// larger one when a Reset asks for more, never shrinks, and lives until the process ends. Strings are handed
// out back to back and all given back at once by the next Reset, so a pool string is valid until then (the
// AI engine resets the pool at the start of each outermost AI call). Main thread only: the pool takes no lock.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace Nalvora {
namespace EngineCore {
class AIEngine;
class AIVariable;
}  // namespace EngineCore
}  // namespace Nalvora

namespace Q3VX {

class AIVariable {
public:
    enum Type : uint8_t {
        kTypeNil = 0x00,
        kTypeNumber = 0x01,
        kTypeString = 0x02,
        kTypeBoolean = 0x03,
        kTypeHandle = 0x80,
    };

    // --- Making values ---
    constexpr AIVariable() : m_type(kTypeNil), m_value() {}
    static constexpr AIVariable Number(float number) { return AIVariable(number); }
    // The setters and the readings but GetStringValue are inline, so that plug-ins use them as they are.
    // Each setter fills a whole value in a register and stores it at once (two stores with the tag, where
    // zeroing and then writing the low bytes would take three).
    void SetNil() {
        m_type = kTypeNil;
        m_value.raw = 0;
    }
    void SetNumberValue(float number) {
        Value value;
        value.number = number;
        Set(kTypeNumber, value);
    }
    // The text is not copied: it must outlive the value (a pool string, a constant).
    void SetStringValue(const char* text) {
        Value value;
        value.string = text;
        Set(kTypeString, value);
    }
    void SetBooleanValue(bool flag) {
        Value value;
        value.boolean = flag ? 1 : 0;
        Set(kTypeBoolean, value);
    }
    void SetHandleValue(uint32_t handle) {
        Value value;
        value.handle = handle;
        Set(kTypeHandle, value);
    }
    // A memory address under the handle tag, the whole pointer-sized value: how whole blocks of bytes cross
    // (pixelmap.setPixels and getPixels, cache.readFileIntoMemory and writeFileFromMemory). The bytes stay the
    // giver's: the engine reads or writes them only during the call that takes the address. The address that
    // pixelmap.getPixels hands out is the map's own pixel buffer (width x height pixels of the bytes R, G, B,
    // A, row after row), valid until the map is unlocked, resized or destroyed.
    void SetAddressValue(const void* address) {
        Value value;
        value.raw = reinterpret_cast<uintptr_t>(address);
        Set(kTypeHandle, value);
    }

    // --- Reading as a type (any tag may be read as any type) ---
    uint8_t GetType() const { return m_type; }
    // A number; a string that is a number as a whole (trailing blanks allowed), else 0; 0 for the others.
    float GetNumberValue() const {
        float number = 0.0f;
        return ReadNumber(number) ? number : 0.0f;
    }
    // The number of a number, or of a string that is a number as a whole (trailing blanks allowed); false,
    // number untouched, for anything else.
    bool ReadNumber(float& number) const {
        if (m_type == kTypeNumber) {
            number = m_value.number;
            return true;
        }
        if (m_type != kTypeString || m_value.string == nullptr) return false;
        // The interpreter's own reading of a number, which must take the whole string but trailing blanks.
        const char* text = m_value.string;
        char* end = nullptr;
        const float parsed = std::strtof(text, &end);
        if (end == text) return false;
        while (*end == ' ' || (*end >= 9 && *end <= 13)) ++end;
        if (*end != '\0') return false;
        number = parsed;
        return true;
    }
    // Whether the value is a number, or a string that is a number as a whole (leading and trailing blanks
    // allowed: "  7" is, "7 8" is not).
    bool IsNumeric() const {
        float number;
        return ReadNumber(number);
    }
    // A string ("" for a null one); a number printed with "%g" into 32 bytes of the pool ("" when the pool
    // is full); null for the others.
    const char* GetStringValue() const;
    // A string's own pointer (null for a null text); null for the other tags, no number being printed.
    const char* GetStringPointer() const { return m_type == kTypeString ? m_value.string : nullptr; }
    // A boolean's byte; true for a number, a string and a handle; false for nil.
    bool GetBooleanValue() const { return m_type == kTypeBoolean ? m_value.boolean != 0 : m_type != kTypeNil; }
    // A handle's index, else 0.
    uint32_t GetHandleValue() const { return m_type == kTypeHandle ? m_value.handle : 0; }
    // The address of a value with the handle tag (its whole pointer-sized value), else null.
    void* GetAddressValue() const { return m_type == kTypeHandle ? reinterpret_cast<void*>(m_value.raw) : nullptr; }
    // The whole pointer-sized value as stored, whatever the tag. All zero reads as the number 0 under every tag
    // (nil, 0, a null text, false, handle 0).
    uintptr_t GetValueBits() const { return m_value.raw; }

    // --- From an engine script value ---
    // Numbers, strings (copied into the pool; "" costs one byte) and booleans as they are; a table, hash
    // table or XML document as a handle of the engine on the variable's own object; an object reference as a
    // handle on the object it resolves to. Nil for nil, for a value without an object, for an engine that
    // cannot make the handle and for other types. The handles are not owned.
    void SetEngineValue(const Nalvora::EngineCore::AIVariable& value, Nalvora::EngineCore::AIEngine& engine);

    // The process-wide pool of strings handed to plug-ins.
    class StringPool {
    public:
        // Bytes in front of the storage holding its capacity.
        static constexpr uint32_t kHeaderSize = 8;

        // Empties the pool and makes it hold at least capacity bytes (a larger request replaces the storage,
        // a smaller one keeps it). False, the pool then holding nothing, when the storage cannot be had.
        static bool Reset(uint32_t capacity);
        // The next size bytes, or null with the error "Q3VX::AIVariable::StringPool overflow: ..." when
        // fewer are left.
        static char* Allocate(uint32_t size);
        // The bytes that the next Allocate would hand out, and their count (null and 0 without storage):
        // a writer may fill them before it allocates what it wrote.
        static char* GetFreeBytes(uint32_t& size);
        // A pool copy of length bytes whose last byte becomes 0 (length counts the terminator); null for no
        // bytes, a length of 0 or a full pool.
        static char* CopyBytes(uint32_t length, const void* bytes);
        // A pool copy of the text with its terminator; null for a null text or a full pool.
        static char* CopyString(const char* text);

        static uint32_t GetCapacity();
        static uint32_t GetUsedSize();
    };

private:
    constexpr explicit AIVariable(float number) : m_type(kTypeNumber), m_value(number) {}

    uint8_t m_type;
    union Value {
        constexpr Value() : raw(0) {}
        constexpr explicit Value(float value) : number(value) {}
        uintptr_t raw;
        float number;
        const char* string;
        uint8_t boolean;
        uint32_t handle;
    } m_value;

    // The tag and a value whose unused bytes the value's constructor zeroed.
    void Set(Type type, const Value& value) {
        m_type = type;
        m_value = value;
    }
};

static_assert(sizeof(AIVariable) == 16, "a plug-in value is a tag byte and a pointer-sized value");

}  // namespace Q3VX
