// Natives seen from a plug-in: the probe plug-in's table as a real game filled it, the slots called through
// it inside an outermost AI call, and the rules every native follows to read its arguments, resolve handles
// and write its results (a wrong or stale value gives a default, never a read or write outside the arrays).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "NativeCallFixture.h"

namespace NativeCallTestFile {

namespace {

using namespace NativeCallTestSupport;

Q3VX::AIVariable Number(float number) { return Q3VX::AIVariable::Number(number); }
Q3VX::AIVariable Text(const char* text) { return PluginText(text); }
Q3VX::AIVariable Boolean(bool flag) { return PluginBoolean(flag); }

// A tag no value has, marking result slots a native must not write.
void Guard(Q3VX::AIVariable* results, int count) {
    for (int i = 0; i < count; ++i) std::memset(static_cast<void*>(&results[i]), 0x5A, sizeof(results[i]));
}
bool IsGuarded(const Q3VX::AIVariable& result) {
    unsigned char bytes[sizeof(result)];
    std::memcpy(bytes, &result, sizeof(result));
    for (unsigned char byte : bytes) {
        if (byte != 0x5A) return false;
    }
    return true;
}

size_t CountLinesStartingWith(const LogRecorder& log, const std::string& start) {
    size_t count = 0;
    for (const LogRecorder::Line& line : log.Get()) count += line.text.compare(0, start.size(), start) == 0 ? 1 : 0;
    return count;
}

class NativeCalls : public NativeCallFixture {};

TEST_F(NativeCalls, TheSignedPluginsTableReceivesEveryFunctionByIdentifier) {
    // Once for the engine's own table (the first game), once for the plug-in's.
    EXPECT_EQ(CountLines(*startLog, "Registered 1579 native API functions"), 2u);
    for (const LogRecorder::Line& line : startLog->Get()) {
        if (line.text == "Registered 1579 native API functions") {
            EXPECT_EQ(line.category, 1);
        }
    }
    const auto calls = SetFunctionCalls();
    ASSERT_EQ(calls.size(), 1579u);
    size_t twice = 0;
    Q3VX::AINativeFunction twiceFunction = nullptr;
    for (const auto& call : calls) {
        EXPECT_NE(call.first, 0x15584248u);
        EXPECT_NE(call.first, 0x2E7EC658u);
        EXPECT_NE(call.first, 0x73B8BF5Du);
        if (call.first == 0x94BB1235u) {
            if (twice++ == 0) twiceFunction = call.second;
            EXPECT_EQ(call.second, twiceFunction);
        }
    }
    EXPECT_EQ(twice, 2u);
    // Every slot but the three empty ones holds the engine's function, the same as the engine's own table.
    const AINativeAPI* own = kernel->GetNativeAPI();
    ASSERT_NE(own, nullptr);
    for (uint32_t slot = 1; slot <= 1581; ++slot) {
        if (slot == 297 || slot == 298 || slot == 646) {
            EXPECT_EQ(GetSlot(slot), nullptr) << slot;
        } else {
            ASSERT_EQ(GetSlot(slot), own->GetFunctionAt(slot - 1)) << slot;
        }
    }
    EXPECT_EQ(GetSlot(191), &Native_debug_drawLine);

    // A second game finds the engine's table current: nothing registered, nothing logged.
    LogRecorder log;
    Game* second = NewGame("Second");
    EXPECT_FALSE(second->GetAIEngine()->SetNativeAPI(kernel->GetNativeAPI()));
    EXPECT_EQ(CountLines(log, "Registered 1579 native API functions"), 0u);
}

TEST_F(NativeCalls, NoNativeWritesPastItsCount) {
    BeginCall();
    int owner = 0;
    const uint32_t objectHandle = Handle(kAIHandleKindObject, object);
    const uint32_t sceneHandle = Handle(kAIHandleKindScene, scene);
    const uint32_t userHandle = Handle(kAIHandleKindUser, user);
    const uint32_t nullHandle = Handle(kAIHandleKindObject, nullptr);
    const uint32_t foreignHandle = Handle(kAIHandleKindHUDTimer, &owner);
    const std::vector<std::vector<Q3VX::AIVariable>> argumentSets = {
        {},
        {HandleValue(objectHandle), Number(1.0f), Number(2.0f), Number(3.0f), Text("a"), Boolean(true)},
        {HandleValue(sceneHandle), Text("12 "), Number(-0.5f)},
        {HandleValue(userHandle), Q3VX::AIVariable(), Text(nullptr)},
        {HandleValue(nullHandle), HandleValue(foreignHandle), HandleValue(0), HandleValue(engine->GetHandleCount() + 1)},
    };
    for (uint32_t slot = 1; slot <= 1581; ++slot) {
        if (GetSlot(slot) == nullptr) continue;
        for (const auto& arguments : argumentSets) {
            Q3VX::AIVariable results[10];
            Guard(results, 10);
            const int count = CallSlot(slot, arguments, results);
            ASSERT_GE(count, 0) << slot;
            ASSERT_LE(count, 9) << slot;
            for (int i = count; i < 10; ++i) ASSERT_TRUE(IsGuarded(results[i])) << "slot " << slot << " result " << i;
        }
    }
    // The slots without their package's native, and drawLine, answer nothing.
    for (uint32_t slot : {105u, 191u}) {
        Q3VX::AIVariable results[1];
        EXPECT_EQ(CallSlot(slot, {Number(1.0f)}, results), 0) << slot;
    }
    EndCall();
}

TEST_F(NativeCalls, ArgumentsReadByTheSharedRules) {
    BeginCall();
    int timer = 0;
    const uint32_t objectHandle = Handle(kAIHandleKindObject, object);
    const uint32_t nullHandle = Handle(kAIHandleKindObject, nullptr);
    const uint32_t timerHandle = Handle(kAIHandleKindHUDTimer, &timer);
    const uint32_t count = engine->GetHandleCount();
    const struct {
        const char* what;
        Q3VX::AIVariable value;
        float number;
        int32_t integer;
        bool boolean;
        bool isObject;  // read as an object handle
    } cases[] = {
        {"number 12", Number(12.0f), 12.0f, 12, true, false},
        {"\"12 \"", Text("12 "), 12.0f, 12, true, false},
        {"\"12a\"", Text("12a"), 0.0f, 0, true, false},
        {"null text", Text(nullptr), 0.0f, 0, true, false},
        {"\"false\"", Text("false"), 0.0f, 0, true, false},
        {"number 0", Number(0.0f), 0.0f, 0, true, false},
        {"nil", Q3VX::AIVariable(), 0.0f, 0, false, false},
        {"false", Boolean(false), 0.0f, 0, false, false},
        {"true", Boolean(true), 0.0f, 0, true, false},
        {"2.9", Number(2.9f), 2.9f, 2, true, false},
        {"-0.5", Number(-0.5f), -0.5f, 0, true, false},
        {"-1", Number(-1.0f), -1.0f, -1, true, false},
        {"NaN", Number(NAN), NAN, 0, true, false},
        // Integers keep the low 32 bits of a 64-bit truncation; past the 64-bit range they are 0.
        {"3e9", Number(3e9f), 3e9f, static_cast<int32_t>(3000000000u), true, false},
        {"2^32 + 1024", Number(4294968320.0f), 4294968320.0f, 1024, true, false},
        {"-2^32 - 1024", Number(-4294968320.0f), -4294968320.0f, -1024, true, false},
        {"1e20", Number(1e20f), 1e20f, 0, true, false},
        {"object handle", HandleValue(objectHandle), 0.0f, 0, true, true},
        {"handle 0", HandleValue(0), 0.0f, 0, true, false},
        {"count + 1", HandleValue(count + 1), 0.0f, 0, true, false},
        {"null entry", HandleValue(nullHandle), 0.0f, 0, true, false},
        {"another kind", HandleValue(timerHandle), 0.0f, 0, true, false},
        {"a number for a handle", Number(static_cast<float>(objectHandle)), static_cast<float>(objectHandle),
         static_cast<int32_t>(objectHandle), true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const NativeArguments arguments(1, &test.value);
        if (std::isnan(test.number)) {
            EXPECT_TRUE(std::isnan(arguments.ReadNumber(1)));
        } else {
            EXPECT_EQ(arguments.ReadNumber(1), test.number);
        }
        EXPECT_EQ(arguments.ReadInteger(1), test.integer);
        EXPECT_EQ(arguments.ReadBoolean(1), test.boolean);
        EXPECT_EQ(arguments.ReadHandleObject<Object>(1, kAIHandleKindObject), test.isObject ? object : nullptr);
        // Past the count, and at position 0, every reading is nil's.
        for (uint32_t position : {2u, 0u}) {
            EXPECT_EQ(arguments.GetType(position), kScriptArgumentNil);
            EXPECT_EQ(arguments.ReadNumber(position), 0.0f);
            EXPECT_FALSE(arguments.ReadBoolean(position));
            EXPECT_EQ(arguments.ReadString(position), nullptr);
            EXPECT_EQ(arguments.ReadHandleObject<Object>(position, kAIHandleKindObject), nullptr);
        }
        // A getter gives its full count of defaults, a setter nothing.
        Q3VX::AIVariable results[4];
        Guard(results, 4);
        EXPECT_EQ(Native_dynamics_getCenterOfGravityOffset(1, &test.value, results), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i].GetType(), Q3VX::AIVariable::kTypeNumber);
        EXPECT_EQ(results[0].GetNumberValue(), 0.0f);
        EXPECT_TRUE(IsGuarded(results[3]));
        EXPECT_EQ(Native_dynamics_setCenterOfGravityOffset(1, &test.value, results), 0);
        EXPECT_EQ(Native_hud_setDefaultOnKeyUpAction(1, &test.value, results), 0);
        EXPECT_EQ(Native_hud_setComponentPositionUnits(1, &test.value, results), 0);
        EXPECT_EQ(Native_hud_setComponentSizeUnits(1, &test.value, results), 0);
    }
    // Indices truncate toward zero and compare unsigned with the count.
    const Q3VX::AIVariable indices[] = {Number(2.9f), Number(-0.5f), Number(-1.0f), Number(3.0f)};
    const NativeArguments arguments(4, indices);
    uint32_t index = 0;
    EXPECT_TRUE(arguments.ReadIndex(1, 3, index));
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(arguments.ReadIndex(2, 3, index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(arguments.ReadIndex(3, 3, index));
    EXPECT_FALSE(arguments.ReadIndex(4, 3, index));
    // A handle of any accepted kind resolves before its kind is read.
    uint32_t kind = 0;
    void* target = nullptr;
    const Q3VX::AIVariable timerValue = HandleValue(timerHandle);
    EXPECT_TRUE(NativeArguments(1, &timerValue).ReadHandle(1, kAnyScriptHandleKind, kind, target));
    EXPECT_EQ(kind, static_cast<uint32_t>(kAIHandleKindHUDTimer));
    EXPECT_EQ(target, &timer);
    // Strings: a number's text in the pool, a null text as "", a boolean as no text; a negative count reads
    // nothing.
    const Q3VX::AIVariable texts[] = {Number(2.5f), Text(nullptr), Boolean(true)};
    const NativeArguments textArguments(3, texts);
    EXPECT_STREQ(textArguments.ReadString(1), "2.5");
    EXPECT_STREQ(textArguments.ReadString(2), "");
    EXPECT_EQ(textArguments.ReadString(3), nullptr);
    EXPECT_EQ(NativeArguments(-1, texts).GetCount(), 0u);
    EndCall();
}

TEST_F(NativeCalls, ResultsWrittenByTheSharedRules) {
    LogRecorder log;
    game->SetOption(kOptionNativeStringPoolSize, 64, true);
    BeginCall();
    Q3VX::AIVariable results[8];
    NativeResults out(results);
    out.WriteNumber(1.5f);
    out.WriteBoolean(true);
    out.WriteString("text");
    out.WriteString(static_cast<const char*>(nullptr));
    out.WriteString(String("engine"));
    out.WriteHandle(kAIHandleKindObject, object);
    out.WriteHandle(kAIHandleKindObject, nullptr);
    out.WriteNil();
    ASSERT_EQ(out.GetCount(), 8);
    EXPECT_EQ(results[0].GetNumberValue(), 1.5f);
    EXPECT_EQ(results[1].GetType(), Q3VX::AIVariable::kTypeBoolean);
    EXPECT_TRUE(results[1].GetBooleanValue());
    EXPECT_STREQ(results[2].GetStringValue(), "text");
    EXPECT_STREQ(results[3].GetStringValue(), "");
    EXPECT_STREQ(results[4].GetStringValue(), "engine");
    EXPECT_EQ(results[5].GetType(), Q3VX::AIVariable::kTypeHandle);
    EXPECT_EQ(engine->GetHandleObject(results[5].GetHandleValue()), object);
    EXPECT_EQ(results[6].GetType(), Q3VX::AIVariable::kTypeNil);
    EXPECT_EQ(results[7].GetType(), Q3VX::AIVariable::kTypeNil);

    // The pool full: each copy that does not fit is a string with a null text and one overflow line.
    EXPECT_GE(Q3VX::AIVariable::StringPool::GetCapacity(), 64u);
    ASSERT_NE(Q3VX::AIVariable::StringPool::Allocate(Q3VX::AIVariable::StringPool::GetCapacity() -
                                                     Q3VX::AIVariable::StringPool::GetUsedSize()),
              nullptr);
    log.Clear();
    NativeResults full(results);
    full.WriteString("does not fit");
    full.WriteString(String("nor this"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].GetType(), Q3VX::AIVariable::kTypeString);
        EXPECT_STREQ(results[i].GetStringValue(), "");  // the null text reads as ""
    }
    EXPECT_EQ(CountLinesStartingWith(log, "Q3VX::AIVariable::StringPool overflow: "), 2u);
    EXPECT_EQ(log.Get().size(), 2u);
    // A number read as a string from a full pool is "".
    const Q3VX::AIVariable number = Number(3.0f);
    EXPECT_STREQ(NativeArguments(1, &number).ReadString(1), "");

    // An owned object made during the call dies at its end; the next outermost call starts with an empty
    // pool and an empty handle table.
    AIVariableArray* table = Memory::New<AIVariableArray>(kMemoryTagAI);
    ASSERT_NE(table, nullptr);
    NativeResults owned(results);
    owned.WriteHandle(kAIHandleKindTable, table, true);
    EXPECT_EQ(results[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    EndCall();
    EXPECT_EQ(engine->GetHandleCount(), 0u);
    BeginCall();
    EXPECT_EQ(Q3VX::AIVariable::StringPool::GetUsedSize(), 0u);
    EXPECT_EQ(engine->GetHandleCount(), 0u);
    EndCall();
}

// Whole blocks of plug-in memory cross as an address under the handle tag: only such a value hands memory over,
// and a null address or a handle number in its place is none.
TEST(NativeMemory, AnAddressCrossesOnlyUnderTheHandleTag) {
    uint32_t bytes[4] = {};
    Q3VX::AIVariable address;
    address.SetAddressValue(bytes);
    Q3VX::AIVariable null;
    null.SetAddressValue(nullptr);
    Q3VX::AIVariable handle;
    handle.SetHandleValue(7);
    Q3VX::AIVariable text = PluginText("0x1000000");
    const Q3VX::AIVariable values[] = {address, null, handle, text, Q3VX::AIVariable::Number(1e9f), PluginBoolean(true)};
    const NativeArguments arguments(6, values);
    EXPECT_EQ(arguments.ReadMemory(1), bytes);
    for (uint32_t position = 2; position <= 7; ++position) EXPECT_EQ(arguments.ReadMemory(position), nullptr) << position;
    EXPECT_EQ(address.GetType(), Q3VX::AIVariable::kTypeHandle);

    // An address given back reads as the same address, whole.
    Q3VX::AIVariable results[1];
    NativeResults out(results);
    out.WriteAddress(bytes + 1);
    EXPECT_EQ(results[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    EXPECT_EQ(results[0].GetAddressValue(), bytes + 1);
}

}  // namespace

}  // namespace NativeCallTestFile
