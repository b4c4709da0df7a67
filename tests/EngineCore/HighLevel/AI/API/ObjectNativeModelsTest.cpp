// The object natives that turn objects toward targets, read their axes and reach their AI models, variables
// and events, called by slot through the probe plug-in's table on objects of a real game's scene: the carrier
// runs the AI model "AI/Enemies/Walker", which holds a variable of each type and a state; the runner (the
// game's runtime object) runs
// "Enemies/Walker" (a model one folder deep, which the engine can run), whose handlers record what they
// receive.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "NativeCallFixture.h"
#include "ScriptedModels.h"

namespace ObjectNativeModelsTestFile {

namespace {

using namespace NativeCallTestSupport;
using ScriptedModelsSupport::ScriptedModels;
using ScriptedModelsSupport::TraceBody;
using Results = std::vector<Q3VX::AIVariable>;

Q3VX::AIVariable Number(float number) { return Q3VX::AIVariable::Number(number); }
Q3VX::AIVariable Boolean(bool flag) {
    Q3VX::AIVariable value;
    value.SetBooleanValue(flag);
    return value;
}
Q3VX::AIVariable Text(const char* text) {
    Q3VX::AIVariable value;
    value.SetStringValue(text);
    return value;
}
const Q3VX::AIVariable kNil;

enum Slot : uint32_t {
    kSendEvent = 853, kPostEvent = 854, kGetDirection = 860, kGetXAxis = 861, kGetYAxis = 862, kGetZAxis = 863,
    kMatchTranslation = 865, kSetParent = 844, kGetTranslation = 857, kSetTranslation = 866, kMatchRotation = 870,
    kSetRotation = 871, kRotateTo = 877, kRotateToAxisAngle = 879, kAddAIModel = 893, kRemoveAIModel = 894,
    kHasAIModel = 897, kHasAIEventHandler = 898, kGetAIVariable = 899, kSetAIVariable = 900, kGetAIState = 901,
    kSendEventImmediate = 917, kGetRotationQuaternion = 921, kRotateToQuaternion = 923, kEnableAIModel = 926,
};

class ObjectNativeModels : public NativeCallFixture {
protected:
    void SetUp() override {
        NativeCallFixture::SetUp();
        if (HasFatalFailure()) return;
        // The walker: a variable of each type and a state.
        walker = models.NewWithVariables("AI/Enemies/Walker");
        ASSERT_NE(walker, nullptr);
        models.AddHandler(walker, "onPatrol", "");
        // The runner's model: handlers that append what they receive to `trace`.
        AIModel* running = models.New("Enemies/Walker");
        ASSERT_NE(running, nullptr);
        models.AddHandler(running, "onE", TraceBody("onE"));
        models.AddHandler(running, "onCount", "trace = ( trace or '' ) .. 'count ' .. arg.n .. ';'");
        carrier = Make();
        ASSERT_TRUE(carrier->CreateAIController());
        instance = carrier->GetAIController()->AddModel(walker);
        ASSERT_NE(instance, nullptr);
        // The game's runtime object (the test scene is not loaded, so its objects receive no queued message).
        runner = object;
        ASSERT_TRUE(runner->CreateAIController());
        runnerInstance = runner->GetAIController()->AddModel(running);
        ASSERT_NE(runnerInstance, nullptr);
        // Inactive, it receives queued events only so.
        runner->SetFlags(runner->GetFlags() | kObjectReceivesEventsWhenInactive);
        manager = game->GetMessageManager();
        ASSERT_NE(manager, nullptr);
        BeginCall();
    }
    void TearDown() override {
        EndCall();
        for (Object* made : m_objects) {
            if (made->GetScene() != nullptr) made->GetScene()->RemoveObject(made, false);
            made->Release();
        }
        m_objects.clear();
        models.Release();
        NativeCallFixture::TearDown();
    }

    // What the handlers left in `trace` (emptied).
    std::string TakeTrace() { return ScriptedModelsSupport::TakeTrace(engine->GetLuaState()); }

    Object* Make() {
        Object* made = kernel->GetObjectFactory()->CreateObject(kTypeDummy, 0);
        EXPECT_NE(made, nullptr);
        if (made == nullptr) return nullptr;
        m_objects.push_back(made);
        EXPECT_TRUE(scene->AddObject(made));
        return made;
    }
    Q3VX::AIVariable H(void* target, AIHandleKind kind = kAIHandleKindObject) {
        return HandleValue(Handle(kind, target));
    }
    Results Call(uint32_t slot, const std::vector<Q3VX::AIVariable>& arguments) {
        Q3VX::AIVariable results[8];
        const int count = CallSlot(slot, arguments, results);
        EXPECT_GE(count, 0) << "slot " << slot;
        return Results(results, results + (count > 0 ? count : 0));
    }
    std::vector<float> Numbers(uint32_t slot, const std::vector<Q3VX::AIVariable>& arguments) {
        std::vector<float> numbers;
        for (const Q3VX::AIVariable& result : Call(slot, arguments)) numbers.push_back(result.GetNumberValue());
        return numbers;
    }
    bool Flag(uint32_t slot, const std::vector<Q3VX::AIVariable>& arguments) {
        const Results results = Call(slot, arguments);
        EXPECT_EQ(results.size(), 1u) << "slot " << slot;
        return results.size() == 1 && results[0].GetType() == Q3VX::AIVariable::kTypeBoolean &&
               results[0].GetBooleanValue();
    }
    // The one result of getAIVariable for the carrier's walker.
    Q3VX::AIVariable Variable(const char* name) {
        const Results results = Call(kGetAIVariable, {H(carrier), Text("Walker"), Text(name)});
        EXPECT_EQ(results.size(), 1u) << name;
        return results.empty() ? Q3VX::AIVariable() : results[0];
    }

    AIModel* walker = nullptr;
    Object* carrier = nullptr;
    AIModelInstance* instance = nullptr;
    Object* runner = nullptr;
    AIModelInstance* runnerInstance = nullptr;
    AIMessageManager* manager = nullptr;
    ScriptedModels models;

private:
    std::vector<Object*> m_objects;
};

void ExpectNumbers(const std::vector<float>& actual, const std::vector<float>& expected, const char* label,
                   float tolerance = 1e-5f) {
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << label << " " << i;
}

TEST_F(ObjectNativeModels, EveryIdentifierReachesItsNative) {
    const struct {
        uint32_t identifier;
        Q3VX::AINativeFunction function;
    } natives[] = {
        {0x60981d3b, Native_object_sendEvent},         {0xcd0ac2a3, Native_object_postEvent},
        {0xe7850b96, Native_object_sendEventImmediate}, {0xc6cbbd4b, Native_object_getDirection},
        {0x53db4cee, Native_object_getXAxis},          {0x6ebb655e, Native_object_getYAxis},
        {0x291b1f8e, Native_object_getZAxis},          {0x9531da22, Native_object_matchTranslation},
        {0x4e5374bc, Native_object_matchRotation},     {0xc223da59, Native_object_rotateTo},
        {0x2ff663c1, Native_object_rotateToAxisAngle}, {0xece6bc5b, Native_object_rotateToQuaternion},
        {0x8fc8f3ec, Native_object_addAIModel},        {0x42d9bbb7, Native_object_removeAIModel},
        {0x4f34a55b, Native_object_hasAIModel},        {0xb28114a1, Native_object_hasAIEventHandler},
        {0x4c197394, Native_object_getAIVariable},     {0x38a7bfd8, Native_object_setAIVariable},
        {0x9d1006e1, Native_object_getAIState},        {0x3c356ea3, Native_object_enableAIModel},
    };
    for (const auto& native : natives) {
        const uint32_t slot = AINativeAPI::FindSlot(native.identifier);
        ASSERT_NE(slot, 0u) << std::hex << native.identifier;
        EXPECT_EQ(GetSlot(slot), native.function) << std::hex << native.identifier;
    }
    for (uint32_t slot = 1; slot <= AINativeAPI::kFunctionCount; ++slot) {
        ASSERT_NE(GetSlot(slot), Native_object_interpolateTranslation) << slot;
        ASSERT_NE(GetSlot(slot), Native_object_interpolateRotation) << slot;
    }
}

TEST_F(ObjectNativeModels, TurnsTowardTargetsAndAxes) {
    // rotateToAxisAngle (0, 1, 0, 90) in parent space from no rotation: the Z axis turns by the factor held
    // inside [0, 1] times 90 degrees, about Y.
    const struct {
        float factor;
        float degrees;
    } turns[] = {{0.5f, 45}, {1, 90}, {2, 90}, {-1, 0}};
    for (const auto& turn : turns) {
        Object* turned = Make();
        Call(kRotateToAxisAngle,
             {H(turned), Number(0), Number(1), Number(0), Number(90), Number(1), Number(turn.factor)});
        const std::vector<float> z = Numbers(kGetZAxis, {H(turned), Number(1)});
        ASSERT_EQ(z.size(), 3u);
        const float radians = turn.degrees * 0.017453292f;
        EXPECT_NEAR(std::fabs(z[0]), std::sin(radians), 1e-5f) << turn.factor;
        EXPECT_NEAR(z[1], 0.0f, 1e-6f) << turn.factor;
        EXPECT_NEAR(z[2], std::cos(radians), 1e-5f) << turn.factor;
    }

    // A quaternion target is normalised: (0, 0, 0, 2) and (0, 0, 0, 1) end at the same rotation half-way.
    std::vector<float> ends[2];
    int i = 0;
    for (float w : {2.0f, 1.0f}) {
        Object* turned = Make();
        Call(kSetRotation, {H(turned), Number(60), Number(10), Number(0), Number(1)});
        Call(kRotateToQuaternion, {H(turned), Number(0), Number(0), Number(0), Number(w), Number(1), Number(0.5f)});
        ends[i++] = Numbers(kGetRotationQuaternion, {H(turned), Number(1)});
    }
    ExpectNumbers(ends[0], ends[1], "normalised target", 1e-6f);

    // The facing direction in local space is exactly (-0, -0, -1).
    const std::vector<float> direction = Numbers(kGetDirection, {H(carrier), Number(2)});
    ASSERT_EQ(direction.size(), 3u);
    const float expected[3] = {-0.0f, -0.0f, -1.0f};
    EXPECT_EQ(std::memcmp(direction.data(), expected, sizeof(expected)), 0);
    ExpectNumbers(Numbers(kGetXAxis, {kNil, Number(0)}), {0, 0, 0}, "no object");

    // Spaces truncate toward zero: 1.9 is the parent space, -0.5 the global one.
    Object* parent = Make();
    Object* child = Make();
    Call(kSetParent, {H(child), H(parent), Boolean(false)});
    Call(kSetRotation, {H(parent), Number(0), Number(90), Number(0), Number(0)});
    Call(kSetRotation, {H(child), Number(30), Number(0), Number(0), Number(1)});
    for (uint32_t slot : {kGetXAxis, kGetYAxis, kGetZAxis}) {
        const std::vector<float> global = Numbers(slot, {H(child), Number(0)});
        ExpectNumbers(Numbers(slot, {H(child), Number(-0.5f)}), global, "-0.5");
        ExpectNumbers(Numbers(slot, {H(child), Number(1.9f)}), Numbers(slot, {H(child), Number(1)}), "1.9");
    }
    EXPECT_GT(std::fabs(Numbers(kGetZAxis, {H(child), Number(0)})[0] - Numbers(kGetZAxis, {H(child), Number(1)})[0]),
              0.5f);

    // matchRotation in local space keeps the rotation but marks the object, its parent and its group
    // members two levels down.
    Object* grandchild = Make();
    Object* leaf = Make();
    Call(kSetParent, {H(grandchild), H(child), Boolean(false)});
    Call(kSetParent, {H(leaf), H(grandchild), Boolean(false)});
    for (Object* marked : {parent, child, grandchild, leaf, carrier}) {
        marked->SetState(marked->GetState() & ~kObjectStateBoundsChanged);
    }
    const std::vector<float> before = Numbers(kGetRotationQuaternion, {H(child), Number(1)});
    Call(kMatchRotation, {H(child), H(carrier), Number(2)});
    ExpectNumbers(Numbers(kGetRotationQuaternion, {H(child), Number(1)}), before, "local match", 0.0f);
    for (Object* marked : {parent, child, grandchild, leaf}) {
        EXPECT_NE(marked->GetState() & kObjectStateBoundsChanged, 0u);
    }
    EXPECT_EQ(carrier->GetState() & kObjectStateBoundsChanged, 0u);
    // A missing other object changes nothing; a translation is matched in the space given.
    Call(kSetTranslation, {H(carrier), Number(3), Number(4), Number(5), Number(0)});
    Call(kMatchTranslation, {H(child), kNil, Number(0)});
    Call(kMatchTranslation, {H(child), H(carrier), Number(0)});
    ExpectNumbers(Numbers(kGetTranslation, {H(child), Number(0)}), {3, 4, 5}, "matched translation", 1e-4f);

    // The unregistered interpolation natives, called directly: the factor is clamped, the fifth argument unused.
    Object* moved = Make();
    const std::vector<Q3VX::AIVariable> path = {H(moved), Number(0), Number(0), Number(0), Number(99),
                                                Number(10), Number(20), Number(30), Number(1), Number(0.5f)};
    Q3VX::AIVariable none[1];
    EXPECT_EQ(Native_object_interpolateTranslation(static_cast<int>(path.size()), path.data(), none), 0);
    ExpectNumbers(Numbers(kGetTranslation, {H(moved), Number(1)}), {5, 10, 15}, "interpolated");
    const std::vector<Q3VX::AIVariable> angles = {H(moved), Number(0), Number(0), Number(0), Number(99),
                                                  Number(0), Number(90), Number(0), Number(1), Number(3)};
    EXPECT_EQ(Native_object_interpolateRotation(static_cast<int>(angles.size()), angles.data(), none), 0);
    Object* reference = Make();
    Call(kSetRotation, {H(reference), Number(0), Number(90), Number(0), Number(1)});
    ExpectNumbers(Numbers(kGetZAxis, {H(moved), Number(1)}), Numbers(kGetZAxis, {H(reference), Number(1)}),
                  "interpolated rotation");
}

TEST_F(ObjectNativeModels, ModelsAreFoundByShortOrFullName) {
    const struct {
        uint32_t slot;
        const char* name;
        bool found;
    } lookups[] = {
        {kHasAIModel, "Walker", true},
        {kHasAIModel, "AI/Enemies/Walker", false},
        {kHasAIModel, "walker", false},
    };
    for (const auto& lookup : lookups) {
        EXPECT_EQ(Flag(lookup.slot, {H(carrier), Text(lookup.name)}), lookup.found) << lookup.name;
    }
    EXPECT_TRUE(Flag(kHasAIEventHandler, {H(carrier), Text("Walker"), Text("onPatrol")}));
    EXPECT_FALSE(Flag(kHasAIEventHandler, {H(carrier), Text("Walker"), Text("onX")}));
    EXPECT_FALSE(Flag(kHasAIModel, {kNil, Text("Walker")}));

    // enableAIModel and removeAIModel go by the full name only.
    Call(kEnableAIModel, {H(carrier), Text("Walker"), Boolean(false)});
    EXPECT_TRUE(instance->IsEnabled());
    Call(kEnableAIModel, {H(carrier), Text("AI/Enemies/Walker"), Boolean(false)});
    EXPECT_FALSE(instance->IsEnabled());
    Call(kEnableAIModel, {H(carrier), Text("AI/Enemies/Walker"), Boolean(true)});
    EXPECT_TRUE(instance->IsEnabled());

    // Added twice: one instance; an unknown model: false, the controller made for it stays.
    EXPECT_TRUE(Flag(kAddAIModel, {H(carrier), Text("AI/Enemies/Walker")}));
    EXPECT_EQ(carrier->GetAIController()->GetInstanceCount(), 1u);
    Object* bare = Make();
    EXPECT_FALSE(Flag(kAddAIModel, {H(bare), Text("AI/Nobody")}));
    EXPECT_NE(bare->GetAIController(), nullptr);

    // A running instance is never removed, by its own handler included.
    ASSERT_TRUE(AIModelInstance::PushRunning(instance));
    Call(kRemoveAIModel, {H(carrier), Text("AI/Enemies/Walker")});
    AIModelInstance::PopRunning();
    EXPECT_TRUE(Flag(kHasAIModel, {H(carrier), Text("Walker")}));
    Call(kRemoveAIModel, {H(carrier), Text("Walker")});
    EXPECT_TRUE(Flag(kHasAIModel, {H(carrier), Text("Walker")}));
    // The last instance takes the controller with it.
    Call(kRemoveAIModel, {H(carrier), Text("AI/Enemies/Walker")});
    EXPECT_EQ(carrier->GetAIController(), nullptr);
    EXPECT_EQ(carrier->GetFlags() & kObjectHasAIController, 0u);
    EXPECT_FALSE(Flag(kHasAIModel, {H(carrier), Text("Walker")}));
    instance = nullptr;
}

TEST_F(ObjectNativeModels, VariablesTakeOnlyValuesThatFitTheirType) {
    // The game's runtime object: an object reference to it resolves.
    Object* target = object;
    const struct {
        const char* variable;
        Q3VX::AIVariable value;
        bool stored;
        const char* readBack;  // the variable's value read back as text, for numbers, strings and booleans
    } cases[] = {
        {"n", Text("3.5 "), true, "3.5"},
        {"n", Text("3.5x"), false, "3.5"},
        {"n", Boolean(true), false, "3.5"},
        {"s", Number(2), true, "2"},
        {"s", Boolean(true), false, "2"},
        {"b", Number(1), false, "false"},
        {"b", Boolean(true), true, "true"},
        {"o", H(target), true, nullptr},
        {"o", H(scene, kAIHandleKindScene), false, nullptr},
        {"o", kNil, true, nullptr},
        {"t", Number(1), false, nullptr},
        {"missing", Number(1), false, nullptr},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Flag(kSetAIVariable, {H(carrier), Text("Walker"), Text(test.variable), test.value}), test.stored)
            << test.variable << " " << test.readBack;
        if (test.readBack == nullptr) continue;
        const Q3VX::AIVariable value = Variable(test.variable);
        std::string text;
        if (value.GetType() == Q3VX::AIVariable::kTypeNumber) {
            char number[32];
            std::snprintf(number, sizeof(number), "%g", static_cast<double>(value.GetNumberValue()));
            text = number;
        } else if (value.GetType() == Q3VX::AIVariable::kTypeString) {
            text = value.GetStringValue();
        } else if (value.GetType() == Q3VX::AIVariable::kTypeBoolean) {
            text = value.GetBooleanValue() ? "true" : "false";
        }
        EXPECT_EQ(text, test.readBack) << test.variable;
    }
    // The object variable was cleared by nil: it reads as nil; set again, as a handle of the object.
    EXPECT_EQ(Variable("o").GetType(), Q3VX::AIVariable::kTypeNil);
    Call(kSetAIVariable, {H(carrier), Text("Walker"), Text("o"), H(target)});
    const Q3VX::AIVariable object = Variable("o");
    ASSERT_EQ(object.GetType(), Q3VX::AIVariable::kTypeHandle);
    EXPECT_EQ(engine->GetHandleObject(object.GetHandleValue()), target);

    // A table variable reads as a handle of its own table: what is added through it is the variable's.
    AIVariable* table = instance->FindVariable(String("t"));
    ASSERT_NE(table, nullptr);
    const Q3VX::AIVariable handle = Variable("t");
    ASSERT_EQ(handle.GetType(), Q3VX::AIVariable::kTypeHandle);
    EXPECT_EQ(engine->GetHandleKind(handle.GetHandleValue()) & 0xFFu, static_cast<uint32_t>(kAIHandleKindTable));
    AIVariableArray* own = static_cast<AIVariableArray*>(engine->GetHandleObject(handle.GetHandleValue()));
    ASSERT_EQ(own, table->GetTableValue());
    AIVariable element;
    element.SetNumberValue(7.0f);
    own->Add(element);
    EXPECT_EQ(table->GetTableValue()->GetCount(), 1u);
    // Given its own table, the variable keeps it; given another table, it takes a copy.
    EXPECT_TRUE(Flag(kSetAIVariable, {H(carrier), Text("Walker"), Text("t"), handle}));
    EXPECT_EQ(table->GetTableValue()->GetCount(), 1u);
    AIVariableArray other;
    other.Add(element);
    other.Add(element);
    EXPECT_TRUE(Flag(kSetAIVariable, {H(carrier), Text("Walker"), Text("t"), H(&other, kAIHandleKindTable)}));
    EXPECT_EQ(table->GetTableValue()->GetCount(), 2u);
    EXPECT_NE(table->GetTableValue(), &other);
    EXPECT_EQ(Variable("h").GetType(), Q3VX::AIVariable::kTypeHandle);

    // States: "" (a string, not nil) without a current state, then the state's name.
    const Results noState = Call(kGetAIState, {H(carrier), Text("Walker")});
    ASSERT_EQ(noState.size(), 1u);
    EXPECT_EQ(noState[0].GetType(), Q3VX::AIVariable::kTypeString);
    EXPECT_STREQ(noState[0].GetStringValue(), "");
    instance->SetCurrentState(0);
    EXPECT_STREQ(Call(kGetAIState, {H(carrier), Text("Walker")})[0].GetStringValue(), "Patrol");
    EXPECT_STREQ(Call(kGetAIState, {kNil, Text("Walker")})[0].GetStringValue(), "");
    EXPECT_EQ(Call(kGetAIVariable, {kNil, Text("Walker"), Text("n")})[0].GetType(), Q3VX::AIVariable::kTypeNil);
    EXPECT_FALSE(Flag(kSetAIVariable, {kNil, Text("Walker"), Text("n"), Number(1)}));
}

TEST_F(ObjectNativeModels, EventsAreQueuedOrRunAtOnce) {
    LogRecorder log;
    int table = 0;
    // A table handle among the arguments: one error, and the others move up one place.
    manager->Clear();
    Call(kSendEvent, {H(runner), Text("Walker"), Text("onE"), Number(1), H(&table, kAIHandleKindTable), Text("s"),
                      Boolean(true), kNil});
    EXPECT_EQ(CountLines(log, "object.sendEvent: Unsupported handle argument type : only use object handles"), 1u);
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
    EXPECT_TRUE(manager->Flush());
    EXPECT_EQ(TakeTrace(), "onE 1 s true nil;");

    // postEvent with no delay still waits among the delayed messages.
    manager->Clear();
    Call(kPostEvent, {H(runner), Number(0), Text("Walker"), Text("onE"), Number(2)});
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 1u);

    // A model name without text sends nothing and leaves nothing pending for the next message.
    manager->Clear();
    Call(kSendEvent, {H(runner), kNil, Text("onE"), Number(5)});
    Call(kPostEvent, {H(runner), Number(1), Boolean(true), Text("onE"), Number(6)});
    EXPECT_EQ(manager->GetQueuedMessageCount() + manager->GetDelayedMessageCount(), 0u);
    Call(kSendEvent, {H(runner), Text("AI/Enemies/Walker"), Text("onE"), Number(7)});
    EXPECT_TRUE(manager->Flush());
    EXPECT_EQ(TakeTrace(), "onE 7;");

    // At once, by the text after the last '/'; nothing for a disabled instance; 64 arguments at most.
    Call(kSendEventImmediate, {H(runner), Text("Enemies/Walker"), Text("onE"), Number(3), Text("t")});
    EXPECT_EQ(TakeTrace(), "onE 3 t;");
    runnerInstance->SetEnabled(false);
    Call(kSendEventImmediate, {H(runner), Text("Walker"), Text("onE"), Number(3)});
    EXPECT_EQ(TakeTrace(), "");
    runnerInstance->SetEnabled(true);
    std::vector<Q3VX::AIVariable> seventy = {H(runner), Text("Walker"), Text("onCount")};
    for (int i = 0; i < 70; ++i) seventy.push_back(i % 2 == 0 ? Number(static_cast<float>(i)) : Text("many"));
    Call(kSendEventImmediate, seventy);
    EXPECT_EQ(TakeTrace(), "count 64;");
    // No object: nothing is queued or run.
    manager->Clear();
    Call(kSendEvent, {kNil, Text("Walker"), Text("onE")});
    Call(kSendEventImmediate, {kNil, Text("Walker"), Text("onE")});
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(TakeTrace(), "");

    // The arguments are converted before the instance is looked for: an unsupported one is reported for an
    // object that runs no such model, or no model at all, and never for a bad object handle.
    const char* const unsupported =
        "object.sendEventImmediate: Unsupported handle argument type : only use object handles";
    const size_t before = CountLines(log, unsupported);
    Call(kSendEventImmediate, {H(runner), Text("Nobody"), Text("onE"), H(&table, kAIHandleKindTable)});
    Call(kSendEventImmediate, {H(Make()), Text("Walker"), Text("onE"), H(&table, kAIHandleKindTable)});
    Call(kSendEventImmediate, {kNil, Text("Walker"), Text("onE"), H(&table, kAIHandleKindTable)});
    EXPECT_EQ(CountLines(log, unsupported), before + 2);
    EXPECT_EQ(TakeTrace(), "");
}

}  // namespace

}  // namespace ObjectNativeModelsTestFile
