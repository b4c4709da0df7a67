// Tests of the ai functions for linked-in plug-ins, called from a native function that a running instance's
// handler calls: names and delays, event arguments, native calls by number and variable access; and the
// same functions outside any running instance.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/PluginAI.h"
#include "EngineCore/HighLevel/AI/NativePluginFixture.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"

namespace PluginAITestFile {

namespace {

using namespace AIModelTestSupport;
using Q3VX::AIVariable;
using ResourceTestSupport::LogRecorder;

// Makes a string argument. Digits such as "2" stay a string here, so a test chooses between text
// and a number by calling Value or Number.
AIVariable Value(const char* text) {
    AIVariable value;
    value.SetStringValue(text);
    return value;
}

AIVariable Number(float number) { return AIVariable::Number(number); }

// What the native function "probe" runs, inside the handler that calls it.
std::function<void()> g_probe;
// Log of the calls RecordOne receives, one entry per call in the form "one:2,a,2;". It is a
// global, so TearDown empties it to keep one test's entries out of the next.
std::string g_calls;

// Runs once: a probe that reaches the probe again does nothing.
int Probe(int, const AIVariable*, AIVariable*) {
    // The action is taken out of the global before it runs, so a nested call of the probe finds
    // nothing to run. The explicit null is needed because a moved-from std::function has an
    // unspecified state.
    std::function<void()> action = std::move(g_probe);
    g_probe = nullptr;
    if (action) action();
    return 0;
}

// Logs the argument count, then each argument as text, so the number 2.0 shows up as "2". It
// returns 0, which tells the caller there are no results.
int RecordOne(int count, const AIVariable* arguments, AIVariable*) {
    g_calls += "one:" + std::to_string(count);
    for (int i = 0; i < count; ++i) g_calls += std::string(",") + arguments[i].GetStringValue();
    g_calls += ";";
    return 0;
}

// A nil result, a number, a string, then a result of a tag no one knows.
int Results(int, const AIVariable*, AIVariable* results) {
    // Entry 0 is left as the caller handed it in, and the test expects it to arrive as nil.
    results[1].SetNumberValue(7.0f);
    results[2].SetStringValue("made");
    // Overwrites the first byte of the variable, its type tag. The return value still counts this
    // entry, so it is the copying code that has to notice the tag and stop at three.
    reinterpret_cast<uint8_t*>(&results[3])[0] = 0x44;
    return 4;
}

// Gives a player an instance of model "M" whose onProbe handler calls the native p.probe. A test
// passes a lambda to Inside, which runs it within that handler, so the ai functions find a running
// instance; the last test calls them directly instead.
class PluginAI : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->AddNativePlugin(&plugin));
        model = NewModel("M");
        ASSERT_NE(model, nullptr);
        AddVariable(model, "speed", 1.0f);
        Add(model->GetVariables(), "label").value.SetStringValue(String("a"));
        AddHandler(model, "onProbe", "p.probe ( )");
        // Adds the first event argument to the trace: select passes on all arguments and tostring
        // uses just the first, so an event with 0.5 and "x" leaves "event;0.5;".
        AddHandler(model, "onEvent", Trace("event") + " trace = trace .. tostring ( select ( 1, ... ) ) .. ';'");
        user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        instance = user->GetAIController()->AddModel(model);
        ASSERT_NE(instance, nullptr);
    }
    // The globals outlive the fixture, and a probe that never ran would still hold references to a
    // finished test's locals. The plug-in's functions are cleared while the engine still exists;
    // the null check covers a SetUp that stopped early.
    void TearDown() override {
        g_probe = nullptr;
        g_calls.clear();
        if (engine != nullptr) engine->ClearNativePluginFunctions();
        AIHostFixture::TearDown();
    }
    // Runs the action inside the running instance's handler.
    void Inside(std::function<void()> action) {
        // The handler runs before CallHandler returns, so lambdas may capture the test's locals by
        // reference. A failed assertion here leaves only Inside; the calling test goes on.
        g_probe = std::move(action);
        ASSERT_TRUE(instance->CallHandler("onProbe", 0, nullptr));
    }

    // The order of the entries sets the numbers used by PluginAICallPluginFunction: probe is 0,
    // one is 1, results is 2. The package is declared before the plug-in, which takes its address.
    TestNativePackage package{"p", {{"probe", Probe}, {"one", RecordOne}, {"results", Results}}, {}};
    TestNativePlugin plugin{{&package}, nullptr};
    AIModel* model = nullptr;
    GamePlayer* user = nullptr;
    AIModelInstance* instance = nullptr;
};

TEST_F(PluginAI, DelaysAreNumbersOrWholeNumberStrings) {
    AIMessageManager* manager = game->GetMessageManager();
    Inside([] {
        PluginAIPostStateChange(Number(2.0f), Value("idle"));
        PluginAIPostStateChange(Value("2"), Value("idle"));
        PluginAIPostStateChange(Value("2x"), Value("idle"));
        PluginAIPostEvent(Value("2 \t"), Value("onEvent"));
    });
    // All four are held as delayed at first, even the one whose delay counts as none; it moves to
    // the queue at the next update.
    EXPECT_EQ(manager->GetDelayedMessageCount(), 4u);
    // "2x" counts as no delay; "2" and "2 \t" as 2.0.
    ASSERT_TRUE(manager->UpdateDelayedMessages(1.0f));
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
    // The two updates add up to 2.5, past the delay of 2.0, so the remaining three join the one
    // already queued.
    ASSERT_TRUE(manager->UpdateDelayedMessages(1.5f));
    EXPECT_EQ(manager->GetQueuedMessageCount(), 4u);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 0u);
}

TEST_F(PluginAI, EventArgumentsGoByTheirTag) {
    int dummy = 0;
    // The handle itself is valid, so the refusal comes from its kind, a scene, and not from a bad
    // number.
    const int32_t scene = engine->CreateHandle(kAIHandleKindScene, &dummy, false);
    ASSERT_GT(scene, 0);
    LogRecorder log;
    Inside([scene] {
        AIVariable handle;
        handle.SetHandleValue(static_cast<uint32_t>(scene));
        PluginAISendEvent(Value("onEvent"), handle);
        PluginAISendEvent(Value("onEvent"), Number(0.5f), Value("x"));
        // A number as the name is printed: no handler of that name, nothing delivered.
        PluginAISendEvent(Number(3.0f));
    });
    bool isLogged = false;
    for (const LogRecorder::Line& line : log.Get()) {
        isLogged |= line.level == 'E' && line.category == kLogCategoryScripting &&
                    line.text == "Unsupported handle argument type : only use object handles";
    }
    EXPECT_TRUE(isLogged);
    // The refused handle does not stop its event, and the event named "3" is queued as well, since
    // a missing handler shows only at delivery.
    EXPECT_EQ(game->GetMessageManager()->GetQueuedMessageCount(), 3u);
    ASSERT_TRUE(game->GetMessageManager()->Flush());
    // The refused handle arrives as nil, and the third event leaves no trace.
    EXPECT_EQ(TakeTrace(), "event;nil;event;0.5;");
}

TEST_F(PluginAI, NativeFunctionsAreCalledByNumberAndTheirResultsCopied) {
    int count = -1;
    AIVariable results[8];
    Inside([&] {
        // 1.9 truncates to entry 1. The number itself is not passed on, so RecordOne gets two
        // arguments, "a" and 2.
        const AIVariable call[] = {Number(1.9f), Value("a"), Number(2.0f)};
        count = PluginAICallPluginFunction(3, call, results);
        const AIVariable wrong[] = {Number(-0.5f), Value("b")};
        PluginAICallPluginFunction(2, wrong, results);
        // Text with a trailing blank still counts as the number 1.
        const AIVariable byText[] = {Value("1 "), Value("c")};
        PluginAICallPluginFunction(2, byText, results);
        // The entries are 0 to 2, so 3 is the first number past the end.
        const AIVariable past[] = {Number(3.0f)};
        EXPECT_EQ(PluginAICallPluginFunction(1, past, results), 0);
    });
    // The starting value of -1 shows that the call was made and returned RecordOne's 0.
    EXPECT_EQ(count, 0);
    // -0.5 truncates to entry 0, the probe itself, which runs nothing now.
    EXPECT_EQ(g_calls, "one:2,a,2;one:1,c;");
    Inside([&] {
        const AIVariable call[] = {Number(2.0f)};
        count = PluginAICallPluginFunction(1, call, results);
    });
    // The unknown tag stops the copy; the string lives in the pool.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(results[0].GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(results[1].GetNumberValue(), 7.0f);
    EXPECT_STREQ(results[2].GetStringValue(), "made");
}

TEST_F(PluginAI, VariablesAreReadAndSetFromMatchingValues) {
    AIVariable read, fromText, fromBadText, fromNumber, unknown;
    AIVariable arrayResult;
    int written = 0;
    Inside([&] {
        read = PluginAIAccessVariable(Value("speed"));
        // The order matters: the bad text comes while speed is still 1.0, and 4.5 is then the
        // value that the nil at the end must leave alone.
        fromBadText = PluginAIAccessVariable(Value("speed"), Value("abc"));
        fromText = PluginAIAccessVariable(Value("speed"), Value("4.5"));
        // The number is turned into text because label is a string; the variable keeps its type.
        fromNumber = PluginAIAccessVariable(Value("label"), Number(3.0f));
        unknown = PluginAIAccessVariable(Value("nope"), Number(1.0f));
        const AIVariable set[] = {Value("speed"), AIVariable()};
        written = PluginAIAccessVariable(2, set, &arrayResult);
    });
    EXPECT_EQ(read.GetNumberValue(), 1.0f);
    // "abc" is no number: the variable keeps its value, which comes back.
    EXPECT_EQ(fromBadText.GetType(), AIVariable::kTypeNumber);
    EXPECT_EQ(fromBadText.GetNumberValue(), 1.0f);
    EXPECT_EQ(fromText.GetNumberValue(), 4.5f);
    EXPECT_EQ(fromNumber.GetType(), AIVariable::kTypeString);
    // Read from the instance itself, which shows that the variable changed and not just the
    // returned copy.
    EXPECT_EQ(Text(instance->FindVariable(String("label"))->GetStringValue()), "3");
    EXPECT_EQ(unknown.GetType(), AIVariable::kTypeNil);
    // Nil does not set a number.
    EXPECT_EQ(written, 1);
    EXPECT_EQ(arrayResult.GetNumberValue(), 4.5f);
}

TEST_F(PluginAI, TheLinkedUserIsAHandle) {
    AIVariable object, user;
    uint32_t kind = 0;
    void* target = nullptr;
    Inside([&] {
        object = PluginAIGetLinkedObject();
        user = PluginAIGetLinkedUser();
        // Handles last as long as the call.
        kind = engine->GetHandleKind(user.GetHandleValue()) & ~kAIHandleOwned;
        target = engine->GetHandleObject(user.GetHandleValue());
    });
    // The instance belongs to the player's own AI controller, so there is no object to link to.
    EXPECT_EQ(object.GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(user.GetType(), AIVariable::kTypeHandle);
    EXPECT_EQ(kind, kAIHandleKindUser);
    // The local variable user hides the fixture's member, hence this->.
    EXPECT_EQ(target, static_cast<void*>(this->user));
}

TEST_F(PluginAI, WithoutARunningInstanceNothingHappens) {
    AIVariable results[8];
    // A value that must be overwritten: the checks below pass only if nil is really written to the
    // results.
    results[0].SetNumberValue(5.0f);
    const AIVariable name[] = {Value("speed")};
    EXPECT_EQ(PluginAIGetLinkedObject().GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(PluginAIGetLinkedUser().GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(PluginAIGetLinkedUser(0, nullptr, results), 1);
    EXPECT_EQ(results[0].GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(PluginAIAccessVariable(Value("speed"), Number(2.0f)).GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(PluginAIAccessVariable(1, name, results), 1);
    EXPECT_EQ(results[0].GetType(), AIVariable::kTypeNil);
    const AIVariable call[] = {Number(1.0f), Value("a")};
    // Unlike the getters, which answer one nil, this gives no results, and the empty log shows
    // that RecordOne was not reached.
    EXPECT_EQ(PluginAICallPluginFunction(2, call, results), 0);
    EXPECT_EQ(g_calls, "");
    PluginAISendEvent(Value("onEvent"), Number(1.0f));
    PluginAIPostEvent(Number(1.0f), Value("onEvent"));
    PluginAISendStateChange(Value("idle"));
    PluginAIPostStateChange(Number(1.0f), Value("idle"));
    EXPECT_EQ(game->GetMessageManager()->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(game->GetMessageManager()->GetDelayedMessageCount(), 0u);
    // The attempt to set 2.0 above left the variable at its first value.
    EXPECT_EQ(instance->FindVariable(String("speed"))->GetNumberValue(), 1.0f);
}

}  // namespace

}  // namespace PluginAITestFile
