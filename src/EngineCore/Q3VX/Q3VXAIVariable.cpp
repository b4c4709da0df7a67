// The plug-in value: its setters, its readings as each type, the conversion of engine script values, and
// the string pool.
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Q3VX {

using Nalvora::EngineCore::Log;
using Nalvora::EngineCore::Memory;

namespace {

// Bytes a number printed as a string takes from the pool.
constexpr uint32_t kNumberTextSize = 32;

// The pool: storage points past the header of the block.
struct PoolState {
    char* storage = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
};

// One instance for the whole process. Allocate moves used forward, nothing moves it back but
// Reset, and used stays at or below capacity, on which the subtractions below rely.
PoolState g_pool;

}  // namespace

// --- Values ---

const char* AIVariable::GetStringValue() const {
    if (m_type == kTypeString) return m_value.string != nullptr ? m_value.string : "";
    if (m_type != kTypeNumber) return nullptr;
    // Each call on a number takes a fresh 32 bytes, even for the same value, and they come back
    // only at the next Reset. Reading one number in a long loop can therefore fill the pool.
    char* text = StringPool::Allocate(kNumberTextSize);
    if (text == nullptr) return "";
    // "%g" keeps six significant digits, so 1234567 becomes "1.23457e+06" and does not read back
    // as the same number.
    std::snprintf(text, kNumberTextSize, "%g", static_cast<double>(m_value.number));
    return text;
}

void AIVariable::SetEngineValue(const Nalvora::EngineCore::AIVariable& value, Nalvora::EngineCore::AIEngine& engine) {
    using namespace Nalvora::EngineCore;
    void* object = nullptr;
    uint32_t kind = 0;
    switch (value.GetType()) {
        case kAIVariableTypeNumber:
            SetNumberValue(value.GetNumberValue());
            return;
        case kAIVariableTypeString: {
            // The bytes with their terminator; the empty string is its terminator alone.
            const String& text = value.GetStringValue();
            // "abc" asks for 4 bytes. When the pool is full the copy is null and the value stays a
            // string with a null text, which GetStringValue reads as "".
            SetStringValue(StringPool::CopyBytes(text.GetLength() + 1, text.GetBuffer()));
            return;
        }
        case kAIVariableTypeBoolean:
            SetBooleanValue(value.GetBooleanValue());
            return;
        case kAIVariableTypeTable:
            object = value.GetTableValue();
            kind = kAIHandleKindTable;
            break;
        case kAIVariableTypeObject:
            object = value.GetObjectValue();
            kind = kAIHandleKindObject;
            break;
        case kAIVariableTypeHashTable:
            object = value.GetHashTableValue();
            kind = kAIHandleKindHashTable;
            break;
        case kAIVariableTypeXML:
            object = value.GetXMLValue();
            kind = kAIHandleKindXMLObject;
            break;
        default:
            break;
    }
    // A null object never reaches the engine; -1 takes it down the same path as a failed handle.
    const int32_t handle = object != nullptr ? engine.CreateHandle(kind, object, false) : -1;
    // Handle 0 counts as a failure too, since GetHandleValue returns 0 for values that are no
    // handle.
    if (handle > 0) {
        SetHandleValue(static_cast<uint32_t>(handle));
    } else {
        SetNil();
    }
}

// --- String pool ---

bool AIVariable::StringPool::Reset(uint32_t capacity) {
    // With 4096 bytes held, a request for 1024 keeps the block and one for 8192 replaces it. The
    // null test makes a first Reset(0) allocate as well.
    if (g_pool.capacity < capacity || g_pool.storage == nullptr) {
        if (g_pool.storage != nullptr) {
            // The block begins 8 bytes before storage, and its size is worked out from the old
            // capacity, so this must run before the capacity is cleared.
            Memory::Free(g_pool.storage - kHeaderSize, g_pool.capacity + kHeaderSize,
                         Nalvora::EngineCore::kMemoryTagStrings);
            g_pool.storage = nullptr;
            g_pool.capacity = 0;
        }
        // Cleared ahead of the failure returns: with capacity 0 and an old used of 100, the bytes
        // left would wrap to 4294967196.
        g_pool.used = 0;
        // Without this test a capacity of 0xFFFFFFFC plus 8 would wrap to a 4-byte block.
        if (capacity > 0xFFFFFFFFu - kHeaderSize) return false;
        char* block = static_cast<char*>(Memory::Alloc(capacity + kHeaderSize, Nalvora::EngineCore::kMemoryTagStrings,
                                                        "src/EngineCore/Q3VX/Q3VXAIVariable", __LINE__));
        if (block == nullptr) return false;
        std::memcpy(block, &capacity, sizeof(capacity));
        g_pool.storage = block + kHeaderSize;
        g_pool.capacity = capacity;
    }
    g_pool.used = 0;
    return true;
}

char* AIVariable::StringPool::Allocate(uint32_t size) {
    // Compared as what is left, so that used + size cannot wrap.
    const uint32_t left = g_pool.capacity - g_pool.used;
    // A request for exactly what is left succeeds: with 90 of 100 bytes used, 10 fits and 11 is
    // refused.
    if (size > left || g_pool.storage == nullptr) {
        Log::ErrorF(Nalvora::EngineCore::kLogCategoryDebug,
                    "Q3VX::AIVariable::StringPool overflow: %u bytes requested, only %u on %u available", size, left,
                    g_pool.capacity);
        return nullptr;
    }
    char* bytes = g_pool.storage + g_pool.used;
    g_pool.used += size;
    return bytes;
}

char* AIVariable::StringPool::GetFreeBytes(uint32_t& size) {
    // Nothing is reserved here, so two calls in a row give the same bytes until Allocate claims
    // them.
    size = g_pool.storage != nullptr ? g_pool.capacity - g_pool.used : 0;
    return g_pool.storage != nullptr ? g_pool.storage + g_pool.used : nullptr;
}

char* AIVariable::StringPool::CopyBytes(uint32_t length, const void* bytes) {
    if (bytes == nullptr || length == 0) return nullptr;
    char* copy = Allocate(length);
    if (copy == nullptr) return nullptr;
    // The last source byte is not copied but replaced by 0: a length of 4 on "abcd" gives "abc".
    Nalvora::EngineCore::MoveTextBytes(copy, static_cast<const char*>(bytes), length - 1);
    copy[length - 1] = '\0';
    return copy;
}

char* AIVariable::StringPool::CopyString(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text) + 1;
    // The size is tested before the cast, which would turn 4294967301 bytes into a request for 5.
    char* copy = length <= 0xFFFFFFFFu ? Allocate(static_cast<uint32_t>(length)) : nullptr;
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    return copy;
}

uint32_t AIVariable::StringPool::GetCapacity() { return g_pool.capacity; }
uint32_t AIVariable::StringPool::GetUsedSize() { return g_pool.used; }

}  // namespace Q3VX
