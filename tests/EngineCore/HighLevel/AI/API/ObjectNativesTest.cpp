// The object natives seen from a plug-in: called by slot through the probe plug-in's table on objects of a
// real scene, compared with their script functions on twin objects, and the references that keep an object
// across AI calls.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "NativeCallFixture.h"

namespace ObjectNativesTestFile {

namespace {

using namespace NativeCallTestSupport;
using Results = std::vector<Q3VX::AIVariable>;

Q3VX::AIVariable Number(float number) { return Q3VX::AIVariable::Number(number); }
Q3VX::AIVariable Boolean(bool flag) {
    Q3VX::AIVariable value;
    value.SetBooleanValue(flag);
    return value;
}
// Relies on a default-constructed AIVariable being nil. The tests pass it both where a handle is
// expected and where a plain value is.
const Q3VX::AIVariable kNil;

// Slots of the object natives.
enum Slot : uint32_t {
    // Each number is a position in the plug-in's table, so it has to move with the native it
    // names: a stale number still compiles and calls whatever native sits in that slot.
    kGetHashCode = 838, kIsEqualTo = 839, kIsKindOf = 840, kHasController = 841, kGetScene = 842, kGetParent = 843,
    kSetParent = 844, kSetCanBeReflected = 849, kCanBeReflected = 851, kSetTransformOption = 855,
    kGetTranslation = 857, kGetScale = 859, kSetTranslation = 866, kTranslateTo = 868, kResetRotation = 869,
    kSetRotation = 871, kSetRotationYPR = 872, kSetRotationAxisAngle = 873, kRotate = 874, kRotateYPR = 875,
    kRotateAxisAngle = 876, kRotateToYPR = 878, kRotateAround = 880, kLookAt = 881, kLookAtWithUp = 882,
    kSetUniformScale = 883, kSetScale = 884, kSetVisible = 886, kIsVisible = 887, kGetBoundingSphereRadius = 889,
    kGetAIModelNameAt = 896, kTransformVector = 904, kTransformPoint = 905, kGetChildCount = 906, kGetChildAt = 907,
    kAcquireReference = 913, kGetHandleFromReference = 914, kReleaseReference = 915, kSetCanBeOccluded = 918,
    kCanBeOccluded = 919, kSetRotationQuaternion = 920, kGetRotationQuaternion = 921, kRotateQuaternion = 922,
};

// A test starts with an AI call already open, so it can call natives at once; one that needs a
// call boundary uses EndCall and then BeginCall itself.
class ObjectNatives : public InCallNativeFixture {
protected:

    Q3VX::AIVariable H(Object* target) { return HandleValue(Handle(kAIHandleKindObject, target)); }

    // The slot called through the plug-in's table: the results it wrote.
    Results Call(uint32_t slot, const std::vector<Q3VX::AIVariable>& arguments) {
        // Eight leaves room to spare: the longest result read in these tests is a quaternion's
        // four numbers.
        Q3VX::AIVariable results[8];
        const int count = CallSlot(slot, arguments, results);
        EXPECT_GE(count, 0) << "slot " << slot;
        // A negative count has already been recorded as a failure, but the test goes on, so it is
        // taken as 0 here; otherwise the range would end before it begins.
        return Results(results, results + (count > 0 ? count : 0));
    }
    // Result types are not checked here; the size of the vector tells the caller how many results
    // were written.
    std::vector<float> Numbers(uint32_t slot, const std::vector<Q3VX::AIVariable>& arguments) {
        std::vector<float> numbers;
        for (const Q3VX::AIVariable& result : Call(slot, arguments)) numbers.push_back(result.GetNumberValue());
        return numbers;
    }
    // A result of another type reads as false, so a test expecting true checks the type along with
    // the value.
    bool Flag(uint32_t slot, const std::vector<Q3VX::AIVariable>& arguments) {
        const Results results = Call(slot, arguments);
        EXPECT_EQ(results.size(), 1u) << "slot " << slot;
        return !results.empty() && results[0].GetType() == Q3VX::AIVariable::kTypeBoolean && results[0].GetBooleanValue();
    }
    // The object a handle result names; null for nil.
    Object* HandleResult(const Results& results) {
        // Null also comes back for no result, for several results and for a handle whose entry
        // holds nothing. The cast fits handles of the object kind only; scene handles are resolved
        // in the tests without it.
        if (results.size() != 1 || results[0].GetType() != Q3VX::AIVariable::kTypeHandle) return nullptr;
        return static_cast<Object*>(engine->GetHandleObject(results[0].GetHandleValue()));
    }

};

void ExpectNumbers(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-5f) {
    // Stops this helper before a shorter result is indexed past its end; the calling test
    // continues.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

TEST_F(ObjectNatives, IdentityTypesAndSettings) {
    Object* group = Make(kTypeGroup);
    Object* shape = Make(kTypeShape);
    Object* dummy = Make();
    // The identifier comes back as lower-case hexadecimal text padded to eight digits: 0x1A2B
    // gives 00001a2b.
    group->SetID(0x1A2B);
    const Results hash = Call(kGetHashCode, {H(group)});
    ASSERT_EQ(hash.size(), 1u);
    EXPECT_STREQ(hash[0].GetStringValue(), "00001a2b");
    EXPECT_STREQ(Call(kGetHashCode, {kNil})[0].GetStringValue(), "00000000");

    EXPECT_TRUE(Flag(kIsEqualTo, {kNil, kNil}));
    EXPECT_FALSE(Flag(kIsEqualTo, {H(group), kNil}));
    EXPECT_TRUE(Flag(kIsEqualTo, {H(group), H(group)}));
    // Kind 18 holds for both the group and the shape but not for the dummy, while kind 0 holds for
    // the dummy as well.
    EXPECT_TRUE(Flag(kIsKindOf, {H(group), Number(18)}));
    EXPECT_TRUE(Flag(kIsKindOf, {H(shape), Number(18)}));
    EXPECT_FALSE(Flag(kIsKindOf, {H(dummy), Number(18)}));
    EXPECT_TRUE(Flag(kIsKindOf, {H(dummy), Number(0)}));

    // The bits are set by hand and no controller is attached, so a true answer below can only come
    // from the flags. Kind 6 stays false even with all five set.
    dummy->SetFlags(dummy->GetFlags() | kObjectHasAIController | kObjectHasAnimController | kObjectHasNAVController |
                    kObjectHasDYNController | kObjectHasSoundController);
    EXPECT_TRUE(Flag(kHasController, {H(dummy), Number(0)}));
    EXPECT_FALSE(Flag(kHasController, {H(dummy), Number(6)}));
    // Cleared again before the dummy is used further, since the flags claim controllers it was
    // never given.
    dummy->SetFlags(dummy->GetFlags() & ~(kObjectHasAIController | kObjectHasAnimController | kObjectHasNAVController |
                                          kObjectHasDYNController | kObjectHasSoundController));
    EXPECT_STREQ(Call(kGetAIModelNameAt, {H(dummy), Number(-1)})[0].GetStringValue(), "");
}

TEST_F(ObjectNatives, ReflectionFollowsAncestorsButOcclusionIsTheObjectsOwn) {
    Object* parent = Make();
    Object* child = Make();
    Call(kSetParent, {H(child), H(parent), Boolean(true)});
    ASSERT_EQ(child->GetParent(), parent);
    // The starting state: with nothing switched off, the child can be reflected, so the false
    // further down comes from the parent's setting alone.
    EXPECT_TRUE(Flag(kCanBeReflected, {H(child)}));
    // Both settings are switched off on the parent only, and the child is then asked about each.
    // The setters write no result, hence the check for an empty list.
    EXPECT_TRUE(Call(kSetCanBeReflected, {H(parent), Boolean(false)}).empty());
    EXPECT_TRUE(Call(kSetCanBeOccluded, {H(parent), Boolean(false)}).empty());
    EXPECT_FALSE(Flag(kCanBeReflected, {H(child)}));
    EXPECT_TRUE(Flag(kCanBeOccluded, {H(child)}));
    EXPECT_FALSE(Flag(kCanBeOccluded, {H(parent)}));

    // The scale is the object's own, not its parent's.
    Call(kSetUniformScale, {H(parent), Number(3)});
    Call(kSetScale, {H(child), Number(1), Number(2), Number(4)});
    // Were the parent's 3 multiplied in, this would read 3, 6, 12. Without an object the getter
    // answers with unit scale.
    ExpectNumbers(Numbers(kGetScale, {H(child)}), {1, 2, 4});
    ExpectNumbers(Numbers(kGetScale, {kNil}), {1, 1, 1});
}

TEST_F(ObjectNatives, TransformOptionsTranslationAndParent) {
    Object* moved = Make();
    Transform& transform = moved->GetTransform();
    struct OptionCase {
        const char* name;
        // Holds just the three inheritance bits, as does flagsAfter; the transform's other flags
        // are masked out of the comparison.
        uint32_t flagsBefore;
        float option;
        bool enable;
        // The boolean the native returns: whether it took the change.
        bool accepted;
        uint32_t flagsAfter;
    };
    constexpr uint32_t kT = kTransformFlagInheritsTranslation, kR = kTransformFlagInheritsRotation,
                       kS = kTransformFlagInheritsScale;
    // Option 0 is translation and 1 is rotation. Rotation can't be switched on while translation
    // is off, yet the second row ends with rotation alone, because translation may be switched off
    // under it as long as scale is off. In the third row scale is on, so the same request is
    // refused and the bits stay.
    const OptionCase cases[] = {
        {"rotation needs translation", 0, 1, true, false, 0},
        {"translation off with rotation on and scale off", kT | kR, 0, false, true, kR},
        {"translation stays while rotation and scale are on", kT | kR | kS, 0, false, false, kT | kR | kS},
        {"unknown option", kT, 7, true, false, kT},
    };
    for (const OptionCase& test : cases) {
        // Replaces the three inheritance bits and keeps the rest, so each row starts from its own
        // state and not from what the row before left.
        transform.flags = (transform.flags & ~(kT | kR | kS)) | test.flagsBefore;
        // Cleared first so that the check at the end of the loop sees a bit set by this call.
        // Refused and unknown options are expected to set it too.
        moved->SetState(moved->GetState() & ~kObjectStateBoundsChanged);
        EXPECT_EQ(Flag(kSetTransformOption, {H(moved), Number(test.option), Boolean(test.enable)}), test.accepted)
            << test.name;
        EXPECT_EQ(transform.flags & (kT | kR | kS), test.flagsAfter) << test.name;
        EXPECT_NE(moved->GetState() & kObjectStateBoundsChanged, 0u) << test.name << ": marked changed";
    }
    EXPECT_EQ(Flag(kSetTransformOption, {kNil, Number(0), Boolean(true)}), false);

    // translateTo holds its factor inside [0, 1].
    struct TranslateCase {
        float factor;
        std::vector<float> expected;
    };
    // The target is (4, 8, -4) from the origin. Factor 2 is held to 1 and reaches it, -1 is held
    // to 0 and stays put, and 0.25 goes a quarter of the way, to (1, 2, -1).
    for (const TranslateCase& test : {TranslateCase{2, {4, 8, -4}}, TranslateCase{-1, {0, 0, 0}},
                                      TranslateCase{0.25f, {1, 2, -1}}}) {
        // Back to the origin for each case; without this the case with factor -1 would stay where
        // the first one ended, at (4, 8, -4).
        Call(kSetTranslation, {H(moved), Number(0), Number(0), Number(0), Number(0)});
        Call(kTranslateTo, {H(moved), Number(4), Number(8), Number(-4), Number(0), Number(test.factor)});
        ExpectNumbers(Numbers(kGetTranslation, {H(moved), Number(0)}), test.expected);
    }

    // setScale 1, 1, 1 still sets the has-scale bit.
    transform.flags &= ~kTransformFlagScale;
    Call(kSetScale, {H(moved), Number(1), Number(1), Number(1)});
    EXPECT_TRUE(transform.HasFlag(kTransformFlagScale));
}

TEST_F(ObjectNatives, SetParentKeepsGlobalPlacementAndRefusesLoops) {
    Object* parent = Make();
    Object* child = Make();
    Object* grandchild = Make();
    Call(kSetTranslation, {H(parent), Number(10), Number(0), Number(0), Number(0)});
    Call(kSetTranslation, {H(child), Number(1), Number(2), Number(3), Number(0)});
    // With true the child keeps its global place, so its translation under the parent becomes 1 -
    // 10 = -9 in x while y and z stay 2 and 3. The space table below tells the two spaces apart by
    // that x.
    Call(kSetParent, {H(child), H(parent), Boolean(true)});
    Call(kSetParent, {H(grandchild), H(child), Boolean(false)});
    ASSERT_EQ(HandleResult(Call(kGetParent, {H(child)})), parent);
    EXPECT_EQ(Numbers(kGetChildCount, {H(parent)}), std::vector<float>{1});

    // The translation in the space each value names, global and parent apart under a parent: a number
    // truncated, any other value read as a number (nil, false, true, no text, a handle: 0; the text "1": 1),
    // whatever bits it stores.
    Q3VX::AIVariable noText;
    // A value of the string type with no text behind it: the native has to cope with the null
    // pointer and read it as 0.
    noText.SetStringValue(nullptr);
    Q3VX::AIVariable textOne;
    textOne.SetStringValue("1");
    Q3VX::AIVariable handleOfOnesBits;
    // These are the bits of the float 1. A native that read the stored bits without looking at the
    // type would take this for space 1 and answer -9 in x.
    handleOfOnesBits.SetHandleValue(0x3F800000u);
    struct SpaceCase {
        const char* name;
        Q3VX::AIVariable space;
        std::vector<float> expected;
    };
    for (const SpaceCase& test :
         {SpaceCase{"0", Number(0), {1, 2, 3}}, SpaceCase{"-0", Number(-0.0f), {1, 2, 3}},
          SpaceCase{"0.5", Number(0.5f), {1, 2, 3}}, SpaceCase{"NaN", Number(std::nanf("")), {1, 2, 3}},
          SpaceCase{"1", Number(1), {-9, 2, 3}}, SpaceCase{"1.5", Number(1.5f), {-9, 2, 3}},
          SpaceCase{"nil", kNil, {1, 2, 3}}, SpaceCase{"false", Boolean(false), {1, 2, 3}},
          SpaceCase{"true", Boolean(true), {1, 2, 3}}, SpaceCase{"no text", noText, {1, 2, 3}},
          SpaceCase{"text 1", textOne, {-9, 2, 3}}, SpaceCase{"handle", handleOfOnesBits, {1, 2, 3}}}) {
        SCOPED_TRACE(test.name);
        ExpectNumbers(Numbers(kGetTranslation, {H(child), test.space}), test.expected);
    }
    // Leaving the space out altogether gives the global translation, as 0 does.
    ExpectNumbers(Numbers(kGetTranslation, {H(child)}), {1, 2, 3});
    // An object without a parent has the same translation in both spaces.
    ExpectNumbers(Numbers(kGetTranslation, {H(parent), Number(1)}), {10, 0, 0});
    // No handle in the first place, or no current AI engine: no object, the origin.
    ExpectNumbers(Numbers(kGetTranslation, {kNil, Number(0)}), {0, 0, 0});
    // Made while the engine is still current, so that the current engine is the one thing the next
    // call lacks.
    const Q3VX::AIVariable parentHandle = H(parent);
    AIEngine* const current = AIEngine::GetCurrent();
    AIEngine::SetCurrent(nullptr);
    ExpectNumbers(Numbers(kGetTranslation, {parentHandle, Number(0)}), {0, 0, 0});
    // Put back at once: the calls that follow need a current engine to find their objects.
    AIEngine::SetCurrent(current);

    // Onto its own descendant: nothing changes.
    Call(kSetParent, {H(parent), H(grandchild), Boolean(true)});
    // All three objects are checked: the parent gained no parent, the child kept its own, and the
    // grandchild was not turned into a group for a child it never got.
    EXPECT_EQ(parent->GetFlags() & kObjectHasParent, 0u);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(grandchild->GetGroupAttributes(), nullptr);

    // Itself or nil: detached at the same global placement; the old parent, left without children, loses
    // its group.
    for (const Q3VX::AIVariable& none : {H(child), kNil}) {
        // Attached anew in each round, because the round before ended with the child detached.
        Call(kSetParent, {H(child), H(parent), Boolean(true)});
        Call(kSetParent, {H(child), none, Boolean(false)});
        EXPECT_EQ(HandleResult(Call(kGetParent, {H(child)})), nullptr);
        ExpectNumbers(Numbers(kGetTranslation, {H(child), Number(0)}), {1, 2, 3});
        // The parent was made as a plain object and became a group only by getting this child, so
        // losing its one child takes the group type away again.
        EXPECT_FALSE(parent->HasType(kTypeGroup));
        EXPECT_EQ(Numbers(kGetChildCount, {H(parent)}), std::vector<float>{0});
    }
    // The child still has its own child after being detached, so index 0 is the one valid index;
    // -1 and 1 lie just outside on either side.
    EXPECT_EQ(HandleResult(Call(kGetChildAt, {H(child), Number(-1)})), nullptr);
    EXPECT_EQ(HandleResult(Call(kGetChildAt, {H(child), Number(1)})), nullptr);
    EXPECT_EQ(HandleResult(Call(kGetChildAt, {H(child), Number(0)})), grandchild);
}

TEST_F(ObjectNatives, QuaternionsReadBackInTheirUnitForm) {
    Object* turned = Make();
    // Only the direction of the four numbers counts: 2 in w alone reads back as 1. The next one
    // has length sqrt(1 + 4 + 4 + 16) = 5, so 1, 2, 2, 4 reads back as 0.2, 0.4, 0.4, 0.8.
    Call(kSetRotationQuaternion, {H(turned), Number(0), Number(0), Number(0), Number(2), Number(1)});
    ExpectNumbers(Numbers(kGetRotationQuaternion, {H(turned), Number(1)}), {0, 0, 0, 1});
    Call(kSetRotationQuaternion, {H(turned), Number(1), Number(2), Number(2), Number(4), Number(1)});
    ExpectNumbers(Numbers(kGetRotationQuaternion, {H(turned), Number(1)}), {0.2f, 0.4f, 0.4f, 0.8f});
    // A quaternion of length zero can't be scaled to unit length; it is kept as zeros and not
    // divided into NaN. Read in space 2 it gives w = -1, which is no turn at all, as q and -q are
    // the same rotation.
    Call(kSetRotationQuaternion, {H(turned), Number(0), Number(0), Number(0), Number(0), Number(1)});
    ExpectNumbers(Numbers(kGetRotationQuaternion, {H(turned), Number(1)}), {0, 0, 0, 0});
    ExpectNumbers(Numbers(kGetRotationQuaternion, {H(turned), Number(2)}), {0, 0, 0, -1});
    ExpectNumbers(Numbers(kGetRotationQuaternion, {kNil, Number(1)}), {0, 0, 0, 1});

    // Half-way on the shorter arc: from 0 to 90 degrees of yaw lands at 45.
    Call(kResetRotation, {H(turned), Number(1)});
    Call(kRotateToYPR, {H(turned), Number(90), Number(0), Number(0), Number(1), Number(0.5f)});
    Quaternion expected;
    // The native takes degrees, SetYawPitchRoll radians; the factor is pi / 180.
    expected.SetYawPitchRoll(45.0f * 0.017453292f, 0.0f, 0.0f);
    const std::vector<float> q = Numbers(kGetRotationQuaternion, {H(turned), Number(1)});
    ASSERT_EQ(q.size(), 4u);
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The w product is subtracted because the native's quaternion turns the opposite way round
    // from the engine's, as a conjugate does. A match gives 1 or -1, hence fabs; with a plus sign
    // the same 45-degree turn would give about 0.71.
    const float dot = (q[0] * expected.x + q[1] * expected.y + q[2] * expected.z - q[3] * expected.w) / length;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

// Each rotation native and its script function, on twin objects under a turned, scaled parent, give the same
// global matrix.
TEST_F(ObjectNatives, RotationNativesTurnLikeTheirScriptFunctions) {
    struct TwinCase {
        uint32_t slot;
        const char* function;
        std::vector<float> arguments;  // after the handle
    };
    // The rows spread the space argument over 0, 1 and 2. Both quaternion rows are off unit
    // length, the first with a squared length of 0.95, so how each side scales them is compared
    // too.
    const TwinCase cases[] = {
        {kResetRotation, "resetRotation", {0}},
        {kSetRotation, "setRotation", {10, 20, 30, 0}},
        {kSetRotationYPR, "setRotationYPR", {10, 20, 30, 1}},
        {kSetRotationAxisAngle, "setRotationAxisAngle", {1, 2, 3, 40, 2}},
        {kRotate, "rotate", {15, -25, 35, 2}},
        {kRotateYPR, "rotateYPR", {15, -25, 35, 0}},
        {kRotateAxisAngle, "rotateAxisAngle", {0, 1, 1, 70, 1}},
        {kRotateToYPR, "rotateToYPR", {80, 10, -20, 0, 0.3f}},
        {kRotateAround, "rotateAround", {1, 2, 3, 30, 40, 50, 0}},
        {kLookAt, "lookAt", {5, 1, -7, 0, 0.6f}},
        {kLookAtWithUp, "lookAtWithUp", {5, 1, -7, 0, 0, 1, 1, 1}},
        {kSetRotationQuaternion, "setRotationQuaternion", {0.1f, 0.2f, 0.3f, 0.9f, 0}},
        {kRotateQuaternion, "rotateQuaternion", {0.3f, -0.2f, 0.1f, 2, 2}},
    };
    // The turn and the scale make the parent's space differ from the global one; under an
    // untouched parent, a native that mixed up the two would still pass.
    Object* parent = Make();
    Call(kSetRotation, {H(parent), Number(5), Number(50), Number(-20), Number(0)});
    Call(kSetUniformScale, {H(parent), Number(2)});
    lua_State* lua = engine->GetLuaState();
    const ScriptAPIPackage& package = AIScriptAPI_Object::GetInstance();
    for (const TwinCase& test : cases) {
        // A fresh pair for each row, so no turn carries over from the row before.
        Object* twins[2] = {Make(), Make()};
        lua_CFunction function = nullptr;
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            // Takes the C function straight from the package's list by name, so the package
            // needn't be installed in the Lua state.
            if (std::strcmp(package.GetFunctionAt(i)->name, test.function) == 0) function = package.GetFunctionAt(i)->function;
        }
        ASSERT_NE(function, nullptr) << test.function;
        std::vector<Q3VX::AIVariable> arguments;
        // Both twins get the same pose, and one that is already turned, so that a relative
        // rotation differs from an absolute one.
        for (Object* twin : twins) {
            Call(kSetParent, {H(twin), H(parent), Boolean(false)});
            Call(kSetTranslation, {H(twin), Number(1), Number(-1), Number(2), Number(1)});
            Call(kSetRotation, {H(twin), Number(-30), Number(12), Number(7), Number(1)});
        }
        arguments.push_back(H(twins[0]));
        for (float number : test.arguments) arguments.push_back(Number(number));
        Call(test.slot, arguments);
        lua_pushcfunction(lua, function);
        // A script sees a handle as light userdata whose pointer value is the handle number
        // itself; it is widened through uintptr_t and points at nothing.
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(Handle(kAIHandleKindObject, twins[1]))));
        for (float number : test.arguments) lua_pushnumber(lua, number);
        // The extra argument is the handle. Asking for no results leaves the stack as it was for
        // the next row.
        ASSERT_EQ(lua_pcall(lua, static_cast<int>(test.arguments.size()) + 1, 0, 0), 0) << test.function;
        // globalMatrix is read as a plain field below, so both transforms are brought up to date
        // first.
        twins[0]->GetTransform().Update();
        twins[1]->GetTransform().Update();
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(twins[0]->GetTransform().globalMatrix.m[i], twins[1]->GetTransform().globalMatrix.m[i], 1e-6f)
                << test.function << " element " << i;
        }
    }
}

TEST_F(ObjectNatives, BoundsVisibilityAndConversions) {
    Object* top = Make();
    Object* middle = Make();
    Object* leaf = Make();
    Call(kSetParent, {H(middle), H(top), Boolean(false)});
    Call(kSetParent, {H(leaf), H(middle), Boolean(false)});
    // All three are shown explicitly, so that hiding the top is the one reason for the leaf to
    // become invisible.
    for (Object* shown : {top, middle, leaf}) Call(kSetVisible, {H(shown), Boolean(true)});
    EXPECT_TRUE(Flag(kIsVisible, {H(leaf)}));
    Call(kSetVisible, {H(top), Boolean(false)});
    EXPECT_FALSE(Flag(kIsVisible, {H(leaf)}));
    EXPECT_FALSE(Flag(kIsVisible, {kNil}));

    // A setter marks the bounds; the next getter refreshes them, the second reads them as stored.
    Call(kSetTranslation, {H(top), Number(3), Number(0), Number(0), Number(0)});
    // Moving the top marks the whole chain, down to the leaf two levels below.
    EXPECT_NE(top->GetState() & kObjectStateBoundsChanged, 0u);
    EXPECT_NE(leaf->GetState() & kObjectStateBoundsChanged, 0u);
    // Called for its side effect: one getter on the top clears the mark on the leaf as well.
    Call(kGetBoundingSphereRadius, {H(top)});
    EXPECT_EQ(top->GetState() & kObjectStateBoundsChanged, 0u);
    EXPECT_EQ(leaf->GetState() & kObjectStateBoundsChanged, 0u);
    const float stored = Numbers(kGetBoundingSphereRadius, {H(top)}).at(0);
    // Compared exactly, as nothing should be recalculated between the two reads.
    EXPECT_EQ(stored, top->GetBoundingSphere().radius);
    EXPECT_EQ(Numbers(kGetBoundingSphereRadius, {kNil}), std::vector<float>{0});

    // Directions skip scale; an unknown space leaves the point as given.
    Call(kSetUniformScale, {H(leaf), Number(2)});
    Call(kSetRotation, {H(leaf), Number(20), Number(30), Number(40), Number(1)});
    const std::vector<float> v =
        Numbers(kTransformVector, {H(leaf), Number(0), Number(0), Number(1), Number(2), Number(0)});
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f, 1e-5f);
    ExpectNumbers(Numbers(kTransformPoint, {H(leaf), Number(7), Number(8), Number(9), Number(3), Number(0)}), {7, 8, 9});
    ExpectNumbers(Numbers(kTransformPoint, {kNil, Number(7), Number(8), Number(9), Number(2), Number(0)}), {7, 8, 9});
    // From space 2 to space 0 and back again, this time with scale and translation in play. The
    // tolerance is wider because the rounding of both conversions adds up.
    const std::vector<float> p =
        Numbers(kTransformPoint, {H(leaf), Number(0), Number(0), Number(1), Number(2), Number(0)});
    const std::vector<float> back = Numbers(kTransformPoint, {H(leaf), Number(p[0]), Number(p[1]), Number(p[2]),
                                                              Number(0), Number(2)});
    ExpectNumbers(back, {0, 0, 1}, 1e-4f);
}

TEST_F(ObjectNatives, SceneAndParentHandles) {
    // Made by the factory directly, since the objects from Make are already in the scene. The test
    // therefore owns the reference and releases it itself.
    Object* loose = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeDummy, 0);
    ASSERT_NE(loose, nullptr);
    // An object in no scene still gets a handle, whose entry holds no scene.
    const Results noScene = Call(kGetScene, {H(loose)});
    ASSERT_EQ(noScene.size(), 1u);
    EXPECT_EQ(noScene[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    EXPECT_EQ(engine->GetHandleObject(noScene[0].GetHandleValue()), nullptr);
    loose->Release();
    Object* placed = Make();
    const Results inScene = Call(kGetScene, {H(placed)});
    ASSERT_EQ(inScene.size(), 1u);
    EXPECT_EQ(engine->GetHandleObject(inScene[0].GetHandleValue()), scene);
    // Nil comes back for a missing object and for a missing parent, in contrast to the missing
    // scene above, which gives a handle.
    EXPECT_EQ(Call(kGetScene, {kNil})[0].GetType(), Q3VX::AIVariable::kTypeNil);
    EXPECT_EQ(Call(kGetParent, {H(placed)})[0].GetType(), Q3VX::AIVariable::kTypeNil);
}

TEST_F(ObjectNatives, AReferenceKeepsItsObjectAcrossCallsUntilReleased) {
    // Made by the factory directly, so that this test decides when the creating reference is
    // dropped.
    Object* kept = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeDummy, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(scene->AddObject(kept));
    kept->Release();  // the scene's reference is the only one
    kept->GetTransform().SetTranslation(Vector3(4, 5, 6), kGlobalSpace);
    // Taken while the object surely exists. The later checks ask the handle table and compare
    // addresses, so they needn't touch an object that may be gone.
    const uint32_t registryHandle = kept->GetHandle();

    const Results acquired = Call(kAcquireReference, {H(kept)});
    ASSERT_EQ(acquired.size(), 1u);
    EXPECT_EQ(acquired[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    const Q3VX::AIVariable reference = acquired[0];
    // No result at all for a bad handle.
    EXPECT_TRUE(Call(kAcquireReference, {kNil}).empty());
    EXPECT_TRUE(Call(kAcquireReference, {Number(3)}).empty());
    // Ends the call with the reference still held, so that what follows depends on it alone.
    EndCall();

    // Takes away the scene's reference, which leaves the acquired one as the last.
    ASSERT_TRUE(scene->RemoveObject(kept, false));
    ASSERT_EQ(ObjectHandleTable::Resolve(registryHandle), kept) << "the reference keeps the object alive";

    BeginCall();
    Object* resolved = HandleResult(Call(kGetHandleFromReference, {reference}));
    ASSERT_EQ(resolved, kept);
    // Asked a second time: turning a reference into a handle doesn't use it up. The position set
    // at the start shows that the object is intact.
    const Results handle = Call(kGetHandleFromReference, {reference});
    ExpectNumbers(Numbers(kGetTranslation, {handle[0], Number(0)}), {4, 5, 6});

    // Made-up values give nil and release nothing.
    Q3VX::AIVariable forged;
    // One bit away from the real value, so a lookup that ignores part of the number would be
    // caught. The list below also has a number close to or equal to the reference, which must fail
    // for its type.
    forged.SetHandleValue(reference.GetHandleValue() ^ 0x00100000u);
    for (const Q3VX::AIVariable& bad : {forged, kNil, Number(static_cast<float>(reference.GetHandleValue())),
                                        HandleValue(0)}) {
        EXPECT_EQ(Call(kGetHandleFromReference, {bad})[0].GetType(), Q3VX::AIVariable::kTypeNil);
        EXPECT_TRUE(Call(kReleaseReference, {bad}).empty());
    }
    EXPECT_EQ(ObjectHandleTable::Resolve(registryHandle), kept);

    // Released: the object goes; the value then names nothing, and a second release is harmless.
    EXPECT_TRUE(Call(kReleaseReference, {reference}).empty());
    // That was the last reference, so kept dangles from here on and must not be used.
    EXPECT_EQ(ObjectHandleTable::Resolve(registryHandle), nullptr);
    EXPECT_EQ(Call(kGetHandleFromReference, {reference})[0].GetType(), Q3VX::AIVariable::kTypeNil);
    Call(kReleaseReference, {reference});
    // The second release has not disturbed the count.
    EXPECT_EQ(engine->GetRetainedObjectCount(), 0u);
}

TEST_F(ObjectNatives, ReferencesStillHeldAreReleasedWithTheEngine) {
    Object* kept = Make();
    ASSERT_EQ(Call(kAcquireReference, {H(kept)}).size(), 1u);
    ASSERT_EQ(Call(kAcquireReference, {H(kept)}).size(), 1u);
    // Counts objects, not acquisitions: the two references to the same object make one entry.
    EXPECT_EQ(engine->GetRetainedObjectCount(), 1u);
    // Game::Stop (in the fixture's tear-down) gives both counts back; AddressSanitizer reports a leak otherwise.
}

}  // namespace

}  // namespace ObjectNativesTestFile
