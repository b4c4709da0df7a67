// Tests of the plug-in value: its byte layout, the string pool's bounds and overflow line, the readings of
// a value as each type, the conversion of engine script values, and the constants table.
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace {

using Q3VX::AIVariable;
using Pool = Q3VX::AIVariable::StringPool;
namespace Engine = Nalvora::EngineCore;

// Records the error lines logged while it exists.
class ErrorRecorder {
public:
    // The lines live in a static list that outlasts the recorder, so a new one clears what an
    // earlier one left. Only one may exist at a time: a second would empty the first's list, and
    // its destructor would remove the callback for both.
    ErrorRecorder() {
        Lines().clear();
        Engine::Log::SetErrorCallback(&Record);
    }
    ~ErrorRecorder() { Engine::Log::SetErrorCallback(nullptr); }
    const std::vector<std::string>& Get() const { return Lines(); }

private:
    // Static because the callback is a plain function without an object to point at; being local
    // to the function, the list is built on first use.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    // Copies the text into a std::string, so a recorded line does not depend on how long the
    // logger keeps its buffer.
    static void Record(int, const char* text) { Lines().push_back(text); }
};

// Gives the exact bit pattern of a float, for comparisons stricter than ==, which takes 0.0 and
// -0.0 as equal. The copy avoids reading the float through a pointer of another type.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST(Q3VXAIVariable, TagByteThenPointerSizedValue) {
    AIVariable value;
    value.SetNumberValue(1.5f);
    unsigned char bytes[sizeof(AIVariable)];
    std::memcpy(bytes, &value, sizeof(bytes));
    EXPECT_EQ(bytes[0], AIVariable::kTypeNumber);
    float number = 0.0f;
    // The value starts one pointer size after the tag, at byte 8 where pointers have 8 bytes,
    // whatever the size of the type stored.
    std::memcpy(&number, bytes + sizeof(void*), sizeof(number));
    EXPECT_EQ(number, 1.5f);
    value.SetBooleanValue(true);
    std::memcpy(bytes, &value, sizeof(bytes));
    EXPECT_EQ(bytes[sizeof(void*)], 1);
    // The number set before must leave nothing behind. 1.5f is 0x3FC00000, whose non-zero bytes
    // lie at offsets 2 and 3 of the value on a little-endian machine, so a setter writing just the
    // boolean's byte would fail here.
    for (size_t i = sizeof(void*) + 1; i < sizeof(bytes); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(Q3VXAIVariable, StringPoolBoundsAndOverflow) {
    ErrorRecorder errors;
    ASSERT_TRUE(Pool::Reset(64));
    // A request for exactly the capacity fits; the next single byte finds 0 of 64 left, the two
    // figures of the line expected below.
    ASSERT_NE(Pool::Allocate(64), nullptr);
    EXPECT_EQ(Pool::Allocate(1), nullptr);
    ASSERT_EQ(errors.Get().size(), 1u);
    EXPECT_EQ(errors.Get()[0], "Q3VX::AIVariable::StringPool overflow: 1 bytes requested, only 0 on 64 available");

    // What is left is compared, so a huge request cannot wrap around the used count.
    ASSERT_TRUE(Pool::Reset(64));
    ASSERT_NE(Pool::Allocate(1), nullptr);
    // In 32 bits 1 + 0xFFFFFFFF is 0, which a test of the sum against the capacity would let
    // through. The refused request also leaves the used count at 1.
    EXPECT_EQ(Pool::Allocate(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(Pool::GetUsedSize(), 1u);

    // A smaller reset keeps the storage; strings come back to back from its start.
    ASSERT_TRUE(Pool::Reset(16));
    EXPECT_EQ(Pool::GetCapacity(), 64u);
    char* first = Pool::CopyString("ab");
    // The byte count includes the terminator: one byte has room for the closing zero alone, so the
    // "x" is lost and the copy is empty.
    char* second = Pool::CopyBytes(1, "x");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "ab");
    // "ab" takes 3 bytes with its zero, and the next copy follows without padding.
    EXPECT_EQ(second, first + 3);
    EXPECT_STREQ(second, "");
    EXPECT_EQ(Pool::CopyBytes(0, "x"), nullptr);
    EXPECT_EQ(Pool::CopyBytes(4, nullptr), nullptr);
    EXPECT_EQ(Pool::CopyString(nullptr), nullptr);
    // 3 bytes for "ab" and 1 for the empty copy; the three calls that returned null took none.
    EXPECT_EQ(Pool::GetUsedSize(), 4u);
    const std::string long64(64, 'z');
    // 64 characters need 65 bytes with the terminator, while 64 - 4 = 60 are free.
    EXPECT_EQ(Pool::CopyString(long64.c_str()), nullptr);
    EXPECT_EQ(errors.Get().back(), "Q3VX::AIVariable::StringPool overflow: 65 bytes requested, only 60 on 64 available");

    // A larger reset replaces the storage; the old block goes back with the size it was allocated with.
    const uint32_t before = Engine::Memory::GetAllocatedBytes();
    ASSERT_TRUE(Pool::Reset(1000));
    EXPECT_EQ(Engine::Memory::GetAllocatedBytes() - before, 1000u - 64u);
    EXPECT_EQ(Pool::GetCapacity(), 1000u);
    // Without memory the pool holds nothing and says so.
    Engine::Memory::FailNextAllocations(1);
    EXPECT_FALSE(Pool::Reset(2000));
    // The failed reset does not fall back on the 1000-byte block, so a caller must check the
    // result before relying on any storage.
    EXPECT_EQ(Pool::GetCapacity(), 0u);
    EXPECT_EQ(Pool::Allocate(1), nullptr);
    // The pool is shared by the whole process; this reset shows that it recovers after a failure
    // and leaves it with storage.
    ASSERT_TRUE(Pool::Reset(64));
}

TEST(Q3VXAIVariable, ReadingsAsEachType) {
    ASSERT_TRUE(Pool::Reset(64));
    struct Case {
        const char* label;
        AIVariable value;
        float number;
        const char* string;  // null: none
        bool boolean;
        uint32_t handle;
    };
    AIVariable nil;
    AIVariable number;
    number.SetNumberValue(0.5f);
    AIVariable numeric;
    numeric.SetStringValue("1.5 \t\n");
    AIVariable trailing;
    trailing.SetStringValue("1.5x");
    AIVariable nullString;
    // A null pointer still makes a string value: it reads as "" and as true, unlike nil, which has
    // no string and reads as false.
    nullString.SetStringValue(nullptr);
    AIVariable no;
    no.SetBooleanValue(false);
    AIVariable handle;
    handle.SetHandleValue(3);
    // Blanks after a number are accepted, but a letter makes the whole reading 0 instead of 1.5.
    // Strings read as true whatever their text, even when empty, and a handle index comes from
    // handle values alone.
    const Case cases[] = {
        {"nil", nil, 0.0f, nullptr, false, 0},
        {"number", number, 0.5f, "0.5", true, 0},
        {"number with blanks", numeric, 1.5f, "1.5 \t\n", true, 0},
        {"number and a letter", trailing, 0.0f, "1.5x", true, 0},
        {"null string", nullString, 0.0f, "", true, 0},
        {"boolean", no, 0.0f, nullptr, false, 0},
        {"handle", handle, 0.0f, nullptr, true, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetNumberValue(), c.number) << c.label;
        // Read once per case, because reading a number as a string prints it into the pool and
        // uses up space.
        const char* text = c.value.GetStringValue();
        if (c.string == nullptr) {
            EXPECT_EQ(text, nullptr) << c.label;
        } else {
            EXPECT_STREQ(text, c.string) << c.label;
        }
        EXPECT_EQ(c.value.GetBooleanValue(), c.boolean) << c.label;
        EXPECT_EQ(c.value.GetHandleValue(), c.handle) << c.label;
    }
    // A number printed into a full pool reads as the empty string.
    ASSERT_NE(Pool::Allocate(Pool::GetCapacity() - Pool::GetUsedSize()), nullptr);
    ErrorRecorder errors;
    EXPECT_STREQ(number.GetStringValue(), "");
    EXPECT_EQ(errors.Get().size(), 1u);
}

TEST(Q3VXAIVariable, EngineValuesBecomePluginValues) {
    ASSERT_TRUE(Pool::Reset(64));
    Engine::AIEngine engine;
    Engine::AIVariable source;
    // Reused for each conversion, so every one must also replace the type and value left by the
    // one before.
    AIVariable value;

    source.SetNumberValue(2.5f);
    value.SetEngineValue(source, engine);
    EXPECT_EQ(value.GetType(), AIVariable::kTypeNumber);
    EXPECT_EQ(value.GetNumberValue(), 2.5f);
    source.SetStringValue(Engine::String("abc"));
    value.SetEngineValue(source, engine);
    EXPECT_EQ(value.GetType(), AIVariable::kTypeString);
    EXPECT_STREQ(value.GetStringValue(), "abc");
    source.SetStringValue(Engine::String(""));
    const uint32_t used = Pool::GetUsedSize();
    value.SetEngineValue(source, engine);
    EXPECT_STREQ(value.GetStringValue(), "");
    // An empty string still gets a copy of its own in the pool, one byte for the terminator.
    EXPECT_EQ(Pool::GetUsedSize(), used + 1);
    source.SetBooleanValue(true);
    value.SetEngineValue(source, engine);
    EXPECT_EQ(value.GetType(), AIVariable::kTypeBoolean);
    EXPECT_TRUE(value.GetBooleanValue());

    // Owned objects become handles on the variable's own object, of their kinds, not owned.
    struct HandleCase {
        uint8_t type;
        uint32_t kind;
    };
    const HandleCase handles[] = {
        {Engine::kAIVariableTypeTable, Engine::kAIHandleKindTable},
        {Engine::kAIVariableTypeHashTable, Engine::kAIHandleKindHashTable},
        {Engine::kAIVariableTypeXML, Engine::kAIHandleKindXMLObject},
    };
    for (const HandleCase& c : handles) {
        source.SetType(c.type);
        value.SetEngineValue(source, engine);
        ASSERT_EQ(value.GetType(), AIVariable::kTypeHandle);
        const uint32_t index = value.GetHandleValue();
        // Handle indices count from 1: the newest handle's index equals the count after it was
        // added. That leaves 0 free to mean no handle, as the other types read.
        EXPECT_EQ(index, engine.GetHandleCount());
        EXPECT_EQ(engine.GetHandleKind(index), c.kind);
        void* object = c.type == Engine::kAIVariableTypeTable       ? static_cast<void*>(source.GetTableValue())
                       : c.type == Engine::kAIVariableTypeHashTable ? static_cast<void*>(source.GetHashTableValue())
                                                                    : static_cast<void*>(source.GetXMLValue());
        EXPECT_EQ(engine.GetHandleObject(index), object);
    }
    // An object reference that resolves to nothing, nil and types without a value give nil.
    const uint32_t count = engine.GetHandleCount();
    source.SetObjectReference(1, 2);
    value.SetEngineValue(source, engine);
    EXPECT_EQ(value.GetType(), AIVariable::kTypeNil);
    source.SetType(Engine::kAIVariableTypeNil);
    value.SetEngineValue(source, engine);
    EXPECT_EQ(value.GetType(), AIVariable::kTypeNil);
    source.SetType(9);
    value.SetEngineValue(source, engine);
    EXPECT_EQ(value.GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(engine.GetHandleCount(), count);
}

TEST(Q3VXAIVariable, ConstantsTable) {
    uint32_t count = 0;
    const Q3VX::AIConstant* constants = Q3VX::GetAIConstants(count);
    // Asks for at least one constant besides the closing nil entry, and keeps count - 1 below from
    // wrapping around on an empty table.
    ASSERT_GT(count, 1u);
    // Packages in alphabetical order, then one nil value.
    for (uint32_t i = 1; i + 1 < count; ++i) {
        EXPECT_LE(std::strcmp(constants[i - 1].package, constants[i].package), 0) << i;
        EXPECT_EQ(constants[i].value.GetType(), AIVariable::kTypeNumber) << i;
    }
    EXPECT_EQ(constants[count - 1].name, nullptr);
    EXPECT_EQ(constants[count - 1].value.GetType(), AIVariable::kTypeNil);

    // Stops before the last entry, whose name is null and must not reach strcmp. The result points
    // into the table itself, or is null when no entry matches both names.
    auto find = [&](const char* package, const char* name) -> const AIVariable* {
        for (uint32_t i = 0; i + 1 < count; ++i) {
            if (std::strcmp(constants[i].package, package) == 0 && std::strcmp(constants[i].name, name) == 0) {
                return &constants[i].value;
            }
        }
        return nullptr;
    };
    struct Row {
        const char* package;
        const char* name;
        uint32_t bits;
    };
    // Expected values are given as bits to demand the exact float: kInfinity is the largest finite
    // float, not the IEEE infinity, and kEpsilon is the float nearest to 0.000001.
    const Row rows[] = {
        {"math", "kInfinity", 0x7F7FFFFFu},  {"math", "kEpsilon", 0x358637BDu},
        {"math", "kPi", 0x40490FDBu},        {"network", "kDefaultServerPort", Bits(5354.0f)},
        {"network", "kBluetoothServerPort", Bits(0.0f)}, {"object", "kTypeCamera", Bits(1.0f)},
        {"object", "kTypeProjector", Bits(512.0f)},
        {"dynamics", "kTypeCapsule", Bits(3.0f)}, {"dynamics", "kAxisZ", Bits(2.0f)},
    };
    for (const Row& row : rows) {
        const AIVariable* value = find(row.package, row.name);
        ASSERT_NE(value, nullptr) << row.name;
        EXPECT_EQ(Bits(value->GetNumberValue()), row.bits) << row.name;
    }
    // The object types are the ten bits 1 to 512.
    float expected = 1.0f;
    // The order of the names matters, as the expected value doubles at each step: kTypeSensor, the
    // sixth, must be 32. Powers of two are exact in a float, so plain equality holds.
    for (const char* type : {"kTypeCamera", "kTypeGroup", "kTypeLight", "kTypeSfx", "kTypeShape", "kTypeSensor",
                             "kTypeOccluder", "kTypeCollider", "kTypeReflector", "kTypeProjector"}) {
        ASSERT_NE(find("object", type), nullptr) << type;
        EXPECT_EQ(find("object", type)->GetNumberValue(), expected) << type;
        expected *= 2.0f;
    }
}

}  // namespace
