// HUD action byte code: what the encoders write, what the readers take from any bytes (never past the end),
// runtime values, value slots, and handles that name only live objects of their kind.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace {

using namespace Nalvora::EngineCore;

// Checks HUD action code at the level of single bytes, in both directions. Some tests write
// commands with BeginCommand, the Push methods and EndCommand and compare the result of Code;
// others hand raw bytes to Load and take them apart with the Read methods, each of which moves the
// action's one read position forward. Peeking leaves that position alone, so the order of reads in
// a test has to follow the order of the arguments. Log messages are collected in `g_messages` only
// while CaptureMessage is installed as the callback.
std::vector<std::string> g_messages;

// Joins category and text into one string, so that a single comparison covers both, as in "5:HUD :
// ...".
void CaptureMessage(int category, const char* text) {
    g_messages.push_back(std::to_string(category) + ":" + text);
}

class HUDActionTest : public ::testing::Test {
protected:
    // The kernel comes first, since the tree and its objects are made under it. The tree gets no
    // owner, which the runtime value test relies on.
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        action = tree->NewAction("a");
        ASSERT_NE(action, nullptr);
    }
    // The reverse of SetUp: the tree has to go while the kernel is still up.
    void TearDown() override {
        tree->Release();
        Kernel::GetInstance()->Shutdown();
    }
    // Returns a copy, so the bytes stay valid after Load has replaced the action's code.
    std::vector<uint8_t> Code() const {
        const CommandBuffer& code = action->GetByteCode();
        return std::vector<uint8_t>(code.GetData(), code.GetData() + code.GetSize());
    }
    // Replaces the whole code and starts reading at its first byte. A failed ASSERT here leaves
    // only this function, not the test that called it.
    void Load(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(action->SetByteCode(bytes.data(), uint32_t(bytes.size()))); }

    HUDTree* tree = nullptr;
    HUDAction* action = nullptr;
};

TEST_F(HUDActionTest, EncodersWriteTheDocumentedBytes) {
    ASSERT_TRUE(action->BeginCommand(13));
    action->EndCommand();
    EXPECT_EQ(Code(), (std::vector<uint8_t>{13, 0xFF})) << "a command without arguments";

    // Empties the code, so that the next comparison sees one command alone.
    ASSERT_TRUE(action->SetByteCode(nullptr, 0));
    action->BeginCommand(29);
    EXPECT_TRUE(action->PushStringArgument("abc"));
    EXPECT_TRUE(action->PushStringArgument(nullptr));
    EXPECT_TRUE(action->PushBooleanArgument(true));
    EXPECT_TRUE(action->PushNumberArgument(1.0f));
    EXPECT_TRUE(action->PushHandleArgument(0x01020304u));
    EXPECT_TRUE(action->PushRuntimeArgument(kRuntimeValueRegister0));
    action->EndCommand();
    // A text is type 9, a four-byte count with the lowest byte first, and the bytes including the
    // closing zero: "abc" counts 4. A null text has count 0 and no bytes. The boolean is stored as
    // type 1 with the value 1, and 1.0f is 0x3F800000, so it ends in 0x80, 0x3F.
    EXPECT_EQ(Code(), (std::vector<uint8_t>{29, 9, 4, 0, 0, 0, 'a', 'b', 'c', 0, 9, 0, 0, 0, 0, 1, 1, 8, 0, 0, 0x80,
                                            0x3F, 10, 4, 3, 2, 1, 11, 14, 0xFF}));
}

TEST_F(HUDActionTest, APushWithNoCommandOpenIsRefused) {
    g_messages.clear();
    Log::SetMessageCallback(CaptureMessage);
    // Refused because no command was ever opened; the push further down is refused because its
    // command has been closed. Neither may leave bytes in the code.
    EXPECT_FALSE(action->PushNumberArgument(1.0f));
    action->BeginCommand(4);
    action->EndCommand();
    EXPECT_FALSE(action->PushRuntimeArgument(kRuntimeValueCurrentUser));
    // The callback is taken out before the checks, so that a failing ASSERT cannot leave it
    // installed for later tests.
    Log::SetMessageCallback(nullptr);
    EXPECT_EQ(Code(), (std::vector<uint8_t>{4, 0xFF}));
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0], "5:HUD : Trying to push an argument into a locked action...");
}

TEST_F(HUDActionTest, ReadersConvertEachArgumentType) {
    // Int8 -3, UInt16 500, Float -1, Float 0.5, UInt8 0, Int16 -2, nil, type 12 (no payload), UInt32 7.
    Load({2, 0xFD, 5, 0xF4, 0x01, 8, 0, 0, 0x80, 0xBF, 8, 0, 0, 0, 0x3F, 3, 0, 4, 0xFE, 0xFF, 0, 12, 7, 7, 0, 0, 0});
    EXPECT_EQ(action->ReadNumberArgument(), -3.0f);
    EXPECT_TRUE(action->ReadBooleanArgument()) << "UInt16 500";
    // For a float the sign matters as well: -1 reads as false although it is not 0, while 0.5 is
    // true and not cut to 0 first.
    EXPECT_FALSE(action->ReadBooleanArgument()) << "Float -1";
    EXPECT_TRUE(action->ReadBooleanArgument()) << "Float 0.5";
    EXPECT_EQ(action->PeekArgumentKind(), kValueKindNumber);
    EXPECT_FALSE(action->ReadBooleanArgument()) << "UInt8 0";
    EXPECT_FALSE(action->ReadBooleanArgument()) << "Int16 is never true";
    EXPECT_EQ(action->PeekArgumentKind(), kValueKindNone);
    EXPECT_EQ(action->ReadNumberArgument(), 0.0f);
    EXPECT_EQ(action->PeekArgumentKind(), 12);
    // The unknown type takes only its own byte, so the following 7 is read as the type of the last
    // argument.
    EXPECT_EQ(action->ReadStringArgument(), nullptr);
    EXPECT_EQ(action->ReadNumberArgument(), 7.0f);
    EXPECT_TRUE(action->IsAtEnd());
    EXPECT_EQ(action->PeekArgumentKind(), kHUDCommandEnd);
}

TEST_F(HUDActionTest, AReadThatDoesNotFitGivesNothingAndEndsAtTheEnd) {
    const struct {
        std::vector<uint8_t> code;
        const char* what;
    } cases[] = {
        {{8, 0, 0}, "a float cut short"},
        {{9, 200, 0, 0, 0, 'x', 0}, "a string count beyond the end"},
        {{9, 0xFF, 0xFF, 0xFF, 0xFF}, "a string count that would wrap"},
        {{9, 2, 0}, "a string count cut short"},
        {{10, 1}, "a handle cut short"},
        {{11}, "a runtime value without its byte"},
    };
    for (const auto& c : cases) {
        // Each reader gets the code afresh, because the read before has left the position at the
        // end.
        for (int reader = 0; reader < 4; ++reader) {
            Load(c.code);
            switch (reader) {
                case 0: EXPECT_EQ(action->ReadNumberArgument(), 0.0f) << c.what; break;
                case 1: EXPECT_EQ(action->ReadPointerArgument(), 0u) << c.what; break;
                case 2: EXPECT_FALSE(action->ReadBooleanArgument()) << c.what; break;
                default: EXPECT_EQ(action->ReadStringArgument(), nullptr) << c.what; break;
            }
            // A broken argument uses up the rest of the code, so later reads cannot take its
            // remains for new arguments.
            EXPECT_EQ(action->GetReadPosition(), c.code.size()) << c.what << " reader " << reader;
            EXPECT_EQ(action->ReadNumberArgument(), 0.0f) << "no wrap to the start";
        }
    }
    Load({9, 0, 0, 0, 0, 9, 2, 0, 0, 0, 'x', 'y', 10, 5, 0, 0, 0});
    // Three arguments follow: a text with count 0, the text "xy" whose count of 2 leaves no room
    // for a closing zero, and the handle 5. The second is refused but passed over whole, so the
    // third read meets the handle.
    ASSERT_NE(action->ReadStringArgument(), nullptr);
    EXPECT_STREQ(action->ReadStringArgument() == nullptr ? "none" : "text", "none") << "unterminated text";
    EXPECT_EQ(action->ReadStringArgument(), nullptr) << "a handle is no text";
}

TEST_F(HUDActionTest, TheEmptyStringCountGivesTheEmptyText) {
    // Count 0 is also what a pushed null text is stored as, so a null comes back as an empty text
    // and not as null.
    Load({9, 0, 0, 0, 0});
    const char* text = action->ReadStringArgument();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
}

TEST_F(HUDActionTest, RuntimeValuesReadTheTreeAndTheSlots) {
    tree->SetPressPosition(0, Vector2(0.25f, -0.5f));
    tree->SetCursorPosition(Vector2(0.25f, 0.75f));
    action->ClearCallArguments();
    EXPECT_TRUE(action->AddStringCallArgument(String("hi")));
    EXPECT_TRUE(action->AddNumberCallArgument(3.0f));
    EXPECT_TRUE(action->AddBooleanCallArgument(true));
    EXPECT_TRUE(action->AddNumberCallArgument(4.0f));
    EXPECT_FALSE(action->AddNumberCallArgument(5.0f)) << "a fifth argument is dropped";
    // Register 0 lies in slot 4, behind the four call arguments. Register 4 does not exist, so the
    // text written to it must leave that slot a number.
    action->SetRegisterNumber(0, 9.0f);
    action->SetRegisterString(4, "ignored");
    EXPECT_EQ(action->GetSlotKind(4), kValueKindNumber);

    Load({11, 3, 11, 4, 11, 11, 11, 7, 11, 7, 11, 8, 11, 8, 11, 9, 11, 14, 11, 13, 11, 99});
    // Press positions are scaled by 1000: 0.25 gives 250 and -0.5 gives -500.
    EXPECT_EQ(action->ReadNumberArgument(), 250.0f);
    EXPECT_EQ(action->ReadNumberArgument(), -500.0f);
    EXPECT_EQ(action->ReadNumberArgument(), 0.25f) << "the cursor is not scaled";
    // A read of the wrong kind still uses up its two bytes, which is why the codes 7 and 8 each
    // stand twice in the loaded bytes: once for the failed read and once for the fitting one.
    EXPECT_EQ(action->ReadNumberArgument(), 0.0f) << "a string argument is no number";
    EXPECT_STREQ(action->ReadStringArgument(), "hi");
    EXPECT_FALSE(action->ReadBooleanArgument()) << "a number argument is no boolean";
    // Peeking looks through the runtime value to the kind of what it names. For the unknown code
    // 99 below there is nothing to look through to, and the runtime type itself comes back.
    EXPECT_EQ(action->PeekArgumentKind(), kValueKindNumber);
    EXPECT_EQ(action->ReadNumberArgument(), 3.0f);
    EXPECT_TRUE(action->ReadBooleanArgument());
    EXPECT_EQ(action->ReadNumberArgument(), 9.0f);
    EXPECT_EQ(action->ReadPointerArgument(), 0u) << "no owner";
    EXPECT_EQ(action->PeekArgumentKind(), kArgumentTypeRuntimeValue);

    // Rewinds the reading only; call arguments and registers stay as they were.
    ASSERT_TRUE(action->Reset());
    EXPECT_EQ(action->GetReadPosition(), 0u);
    EXPECT_EQ(action->GetCallArgumentCount(), 4u) << "kept across Reset";
    EXPECT_EQ(action->GetSlotKind(4), kValueKindNumber);
}

TEST_F(HUDActionTest, AComponentHandleNamesItOnlyWhileItLives) {
    HUDElement* component = tree->NewComponent(kComponentTypeLabel, "c");
    const uint32_t handle = component->GetHandle();
    ASSERT_NE(handle, 0u);
    action->BeginCommand(4);
    action->PushHandleArgument(handle);
    action->PushStringArgument("c");
    action->EndCommand();
    const std::vector<uint8_t> code = Code();
    Load(std::vector<uint8_t>(code.begin() + 1, code.end()));  // the arguments, past the command byte
    EXPECT_EQ(tree->GetComponentByHandle(action->ReadPointerArgument()), component);
    EXPECT_EQ(action->ReadPointerArgument(), 0u) << "a text is no reference";

    tree->DestroyComponent(component);
    HUDAction* taker = tree->NewAction(nullptr);  // takes the freed registry slot
    // The low 20 bits of a handle are the registry slot. Equal slots make the checks below
    // meaningful: only the remaining bits can tell the old handle from the new one.
    ASSERT_EQ(taker->GetHandle() & 0xFFFFFu, handle & 0xFFFFFu);
    ASSERT_TRUE(action->Reset());
    EXPECT_EQ(tree->GetComponentByHandle(action->ReadPointerArgument()), nullptr);
    // The slot now holds an action, so a lookup by slot alone would wrongly return `taker` for the
    // dead component's handle.
    EXPECT_EQ(tree->GetActionByHandle(handle), nullptr);
    EXPECT_EQ(tree->GetActionByHandle(taker->GetHandle()), taker);
}

TEST_F(HUDActionTest, AnActionRunsOnlyWithCommandsAndRunToEndEnds) {
    // An action without code can be neither reset nor called; one command is enough to change
    // that.
    EXPECT_FALSE(action->Reset());
    EXPECT_FALSE(tree->CallAction(action));
    action->BeginCommand(13);
    action->EndCommand();
    ASSERT_TRUE(tree->CallAction(action));
    EXPECT_TRUE(action->IsRunning());
    // A second call is refused while the action is still in the running list.
    EXPECT_FALSE(tree->CallAction(action));
    action->SetPaused(true);
    // Works on a paused action too, and takes the pause away.
    action->RunToEnd();
    EXPECT_FALSE(action->IsPaused());
    // Destroying an action must also take it off the running list, or the tree would keep a
    // pointer to a dead object.
    tree->DestroyAction(action);
    EXPECT_EQ(tree->GetRunningActionCount(), 0u);
}

}  // namespace
