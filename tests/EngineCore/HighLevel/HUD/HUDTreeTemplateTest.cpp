// Template instances in a tree: independent instances under two prefixes, a second instance under one prefix, the
// conversions made on the way (rotation, slider value, timer period), the properties and actions bound by kind, and
// the compiler of command strings: well-formed ones byte for byte, and malformed ones that must neither overrun
// nor stall.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using HUDTestSupport::TreeFixture;

// Each test describes elements, actions and timers in one template, has the tree build an instance
// of it under a prefix, then looks the results up by tag, which is the prefix, a dot and the
// template name. Descriptions have to be complete before NewTemplateInstance runs, since names are
// resolved and command strings compiled there. Compile wraps that whole path for a single command
// string, and Code and Handle put compiled and expected bytes into the same form for comparison.
class HUDTreeTemplateTest : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        hudTemplate = static_cast<HUDTemplate*>(GetResourceFactory()->NewResource(kResourceTypeHUD));
        ASSERT_NE(hudTemplate, nullptr);
    }
    // The template reference taken in SetUp is given back while the base fixture is still up.
    void TearDown() override {
        hudTemplate->Release();
        TreeFixture::TearDown();
    }
    // Returns the description still held by the template, so a test can set the fields of its kind
    // before making an instance.
    HUDTemplate::ElementDesc* AddElement(const char* name, uint8_t kind, const char* parent = "") {
        HUDTemplate::ElementDesc* desc = hudTemplate->AddElement(String(name), kind);
        desc->parentName = parent;
        desc->flags = HUDTemplate::kFlagVisible | HUDTemplate::kFlagActive;
        desc->size = Vector2(0.5f, 0.5f);
        desc->opacity = 255;
        return desc;
    }
    void AddAction(const char* name, std::initializer_list<std::string> commands) {
        HUDTemplate::ActionDesc* desc = hudTemplate->AddAction(String(name));
        for (const std::string& command : commands) {
            String text;
            // Appending by length keeps zero bytes inside a command, which one of the compile
            // cases depends on.
            text.AppendBytes(static_cast<uint32_t>(command.size()), command.data());
            desc->commands.Add(text);
        }
    }
    // Built from pointer and size, because byte code holds zero bytes that would end a C string
    // early.
    static std::string Code(const HUDAction* action) {
        const CommandBuffer& code = action->GetByteCode();
        return std::string(reinterpret_cast<const char*>(code.GetData()), code.GetSize());
    }
    // An element argument as it appears in byte code: the tag byte 0x0A, then the four handle
    // bytes in memory order. Handle 0 gives 0A 00 00 00 00.
    static std::string Handle(uint32_t handle) {
        std::string bytes(1, '\x0A');
        bytes.append(reinterpret_cast<const char*>(&handle), 4);
        return bytes;
    }
    // The byte code one command string compiles to, in an instance of its own.
    std::string Compile(const std::string& command) {
        // Leaves "a" as the template's only action, so commands of earlier calls are not compiled
        // again with it.
        hudTemplate->RemoveAllActions();
        AddAction("a", {command});
        // The prefix has to be new on each call: under a used one the tree keeps the action it
        // already has, and the code of the earlier command would come back.
        const std::string prefix = "C" + std::to_string(++compiled);
        EXPECT_TRUE(tree->NewTemplateInstance(hudTemplate, prefix.c_str()));
        const HUDAction* action = tree->GetAction((prefix + ".a").c_str());
        // A readable text instead of a null access, so a missing action shows up as an ordinary
        // mismatch in the caller's comparison.
        return action != nullptr ? Code(action) : std::string("no action");
    }

    HUDTemplate* hudTemplate = nullptr;
    int compiled = 0;
};

TEST_F(HUDTreeTemplateTest, TwoPrefixesGiveTwoInstancesAndASecondInstanceUnderOnePrefixMakesNothing) {
    AddElement("panel", kComponentTypeContainer);
    AddElement("a", kComponentTypeLabel, "panel");
    // Command 4 with two arguments, each written as <type,length> and then its payload: the
    // element named "a", and the value 1.
    AddAction("show", {"<4><4,1>a<3,1>1"});
    hudTemplate->SetInitialAction(String("show"));

    ASSERT_TRUE(tree->NewTemplateInstance(hudTemplate, "P"));
    ASSERT_TRUE(tree->NewTemplateInstance(hudTemplate, "Q"));
    HUDElement* pa = tree->GetComponent("P.a");
    HUDElement* qa = tree->GetComponent("Q.a");
    ASSERT_TRUE(pa != nullptr && qa != nullptr && pa != qa);
    EXPECT_EQ(pa->GetParent(), tree->GetComponent("P.panel"));
    EXPECT_EQ(qa->GetParent(), tree->GetComponent("Q.panel"));
    // Just the two panels are roots; each label hangs under the panel of its own instance.
    EXPECT_EQ(tree->GetRootComponentCount(), 2u);
    for (const char* prefix : {"P", "Q"}) {
        const HUDAction* action = tree->GetAction((std::string(prefix) + ".show").c_str());
        ASSERT_NE(action, nullptr);
        const HUDElement* own = tree->GetComponent((std::string(prefix) + ".a").c_str());
        // The bare name "a" compiles to the handle of the element in the same instance, so the two
        // actions differ in these four bytes. The value 1 becomes 01 01, and FF ends the command.
        EXPECT_EQ(Code(action), "\x04" + Handle(own->GetHandle()) + std::string("\x01\x01\xFF", 3)) << prefix;
        EXPECT_TRUE(tree->IsActionRunning(action)) << "the initial action starts";
    }

    const uint32_t components = tree->GetComponentCount();
    const std::string before = Code(tree->GetAction("P.show"));
    // Emptied so that the check below can only match a warning raised by the repeated call.
    HUDTestSupport::Warnings().clear();
    // A repeated prefix still returns true; the tags in use are reported as warnings, and the
    // existing elements and actions stay as they were.
    EXPECT_TRUE(tree->NewTemplateInstance(hudTemplate, "P"));
    EXPECT_EQ(tree->GetComponentCount(), components);
    EXPECT_EQ(tree->GetActionCount(), 2u);
    EXPECT_TRUE(Warned("0:Could not create component : tag 'P.a' already in use"));
    EXPECT_EQ(Code(tree->GetAction("P.show")), before) << "compiled code is not compiled again";
    EXPECT_EQ(tree->GetComponent("P.a")->GetParent(), tree->GetComponent("P.panel"));

    EXPECT_FALSE(tree->NewTemplateInstance(nullptr, "R"));
    EXPECT_FALSE(tree->NewTemplateInstance(hudTemplate, nullptr));
    EXPECT_EQ(tree->GetComponentCount(), components);
}

TEST_F(HUDTreeTemplateTest, RotationSliderValueAndTimerPeriodAreConverted) {
    // Whole turns are taken off and the sign is kept: 7 - 6.2832 = 0.7168, and -7 gives -0.7168.
    // 6.0 is less than a full turn and stays.
    const float rotations[3][2] = {{7.0f, 0.7168f}, {-7.0f, -0.7168f}, {6.0f, 6.0f}};
    for (int i = 0; i < 3; ++i) AddElement(("r" + std::to_string(i)).c_str(), kComponentTypePicture)->rotation = rotations[i][0];
    // 150 is cut to the maximum of 100. In the second row the range is inverted, and the minimum
    // wins: 30 becomes 50, not 10.
    const int16_t sliders[2][4] = {{0, 100, 150, 100}, {50, 10, 30, 50}};  // min, max, value, expected
    for (int i = 0; i < 2; ++i) {
        HUDTemplate::ElementDesc* desc = AddElement(("s" + std::to_string(i)).c_str(), kComponentTypeSlider);
        desc->sliderMin = sliders[i][0];
        desc->sliderMax = sliders[i][1];
        desc->sliderValue = sliders[i][2];
    }
    HUDTemplate::TimerDesc* timer = hudTemplate->AddTimer(String("t"));
    // The description counts in milliseconds while the timer is updated in seconds. 1.4 s stays
    // below 1.5 s, and the further 0.2 s brings the sum to 1.6 s, which ticks.
    timer->tickTime = 1500;
    // Names an action that is added to the template only afterwards; the name is resolved when the
    // instance is made, so the order of the descriptions is free.
    timer->onTickAction = "tick";
    AddAction("tick", {"<13><1,1>0"});

    ASSERT_TRUE(tree->NewTemplateInstance(hudTemplate, "X"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tree->GetComponent(("X.r" + std::to_string(i)).c_str())->rotation, rotations[i][1], 1e-4f) << i;
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tree->GetComponent(("X.s" + std::to_string(i)).c_str())->sliderValue, sliders[i][3]) << i;
    }
    HUDTimer* made = tree->GetTimer("X.t");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->onTickAction, tree->GetAction("X.tick"));
    made->flags |= HUDTimer::kRunning;
    EXPECT_FALSE(made->Update(1.4f));
    EXPECT_TRUE(made->Update(0.2f)) << "ticks every 1.5 s";
}

TEST_F(HUDTreeTemplateTest, KindMembersAndActionsAreBoundByTag) {
    HUDTemplate::ElementDesc* button = AddElement("button", kComponentTypeButton);
    button->text = "Go";
    button->onClick = "click";
    // No action has this name. The instance is still made, and the slot stays null.
    button->onClicked = "missing";
    button->onMouseEnter = "click";
    button->backgroundColor = 0x2050A0FFu;
    button->zOrder = 5;
    HUDTemplate::ElementDesc* edit = AddElement("edit", kComponentTypeEdit);
    edit->editFlags = HUDTemplate::kEditSecure;
    edit->text = "secret";
    edit->onChanged = "click";
    HUDTemplate::ElementDesc* list = AddElement("list", kComponentTypeList);
    list->listFlags = HUDTemplate::kListSingleSelection | HUDTemplate::kListSelectionDisabled;
    list->onSelectionChanged = "click";
    list->listItemsColorOdd = 0x01020304u;
    // A parent that is neither a container nor a list leaves its child where it is.
    AddElement("inner", kComponentTypeLabel, "button");
    AddAction("click", {"<13><1,1>0"});
    AddAction("empty", {});
    hudTemplate->SetInitialAction(String("empty"));

    ASSERT_TRUE(tree->NewTemplateInstance(hudTemplate, ""));
    HUDElement* b = tree->GetComponent(".button");
    HUDAction* click = tree->GetAction(".click");
    ASSERT_TRUE(b != nullptr && click != nullptr);
    EXPECT_STREQ(b->text.GetBuffer(), "Go");
    EXPECT_EQ(b->backgroundColor, 0x2050A0FFu);
    EXPECT_EQ(b->zOrder, 5);
    // Which slot an event fills depends on the kind: a button's onClick and a list's
    // onSelectionChanged go to the primary action, a button's onClicked and an edit's onChanged to
    // the secondary one.
    EXPECT_EQ(b->primaryAction, click);
    EXPECT_EQ(b->secondaryAction, nullptr);
    EXPECT_EQ(b->eventActions[kEventActionMouseEnter], click);
    HUDElement* e = tree->GetComponent(".edit");
    // The meaning of this shared flag bit depends on the element's kind; for an edit it carries
    // kEditSecure. The stored text itself remains unmasked.
    EXPECT_TRUE((e->kindFlags & kHUDKindFlagSecondary) != 0) << "secure";
    EXPECT_STREQ(e->text.GetBuffer(), "secret");
    EXPECT_EQ(e->secondaryAction, click);
    HUDElement* l = tree->GetComponent(".list");
    EXPECT_TRUE((l->kindFlags & kHUDListSingleSelection) != 0);
    EXPECT_TRUE((l->kindFlags & kHUDListSelectionDisabled) != 0);
    EXPECT_EQ(l->listItemsBackgroundColorOdd, 0x01020304u);
    EXPECT_EQ(l->primaryAction, click);
    EXPECT_EQ(tree->GetComponent(".inner")->GetParent(), nullptr);
    EXPECT_FALSE(tree->IsActionRunning(tree->GetAction(".empty"))) << "an action without code cannot start";
}

TEST_F(HUDTreeTemplateTest, CommandStringsCompileToTheirByteCode) {
    // A number argument is the tag 08 and a 32-bit float, low byte first: 0.5 is 0x3F000000, so 00
    // 00 00 3F. The explicit length of 5 is needed because the literals contain zero bytes.
    const std::string f05("\x08\x00\x00\x00\x3F", 5);
    const std::string f0("\x08\x00\x00\x00\x00", 5);
    const std::string f255("\x08\x00\x00\x7F\x43", 5);
    const std::string f15("\x08\x00\x00\xC0\x3F", 5);
    // Both members are std::string, as commands and code alike may hold zero bytes.
    struct Case {
        std::string command;
        std::string code;
    };
    // Types 1 and 7 give a float, 3 a tagged byte, 2 a string whose count includes its terminator:
    // "hello" counts 6. Text stops at a zero byte, so "a\0b" counts 2. Names that match nothing
    // become handle 0, and types 0 and 9 add no bytes. A command number keeps its low byte: 300 -
    // 256 = 44, or 0x2C. Splitting the literal before "a" stops the compiler from reading \x00a as
    // one escape.
    const Case cases[] = {
        {"<13><1,3>0.5", "\x0D" + f05 + "\xFF"},
        {"<25><1,1>0<1,3>255", "\x19" + f0 + f255 + "\xFF"},
        {"<8><3,1>1<3,1>0<7,3>1.5", std::string("\x08\x01\x01\x01\x00", 5) + f15 + "\xFF"},
        {"<2><8,2>13", "\x02\x0B\x0D\xFF"},
        {"<29><2,5>hello", std::string("\x1D\x09\x06\x00\x00\x00hello\x00\xFF", 13)},
        {std::string("<29><2,3>a\0b", 12), std::string("\x1D\x09\x02\x00\x00\x00" "a\x00\xFF", 9)},
        {"<4><4,4>none<5,1>t<6,1>x", "\x04" + Handle(0) + Handle(0) + Handle(0) + "\xFF"},
        {"<2><0,2>xx<9,1>y", "\x02\xFF"},
        {"plain", std::string("\x00\xFF", 2)},
        // Malformed: each ends its command where it breaks.
        {"<7", "\x07\xFF"},
        {"<7><1,3", "\x07\xFF"},
        {"<7><1,9>1", "\x07\xFF"},
        {"<7><13>1", "\x07\xFF"},
        {"<7><1,3>1.5junk<1,1>2", "\x07" + f15 + "\xFF"},
        {"<7><1,99999999999999999999>1", "\x07\xFF"},
        {"<300>", "\x2C\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Compile(c.command), c.code) << c.command;

    // A string payload keeps 1,023 bytes.
    const std::string code = Compile("<29><2,2000>" + std::string(2000, 'x'));
    // Command byte, string tag, four count bytes, 1,023 characters with their terminator, and the
    // end byte: 1,031 in all. Asserted, because the copy below reads inside this string.
    ASSERT_EQ(code.size(), 1u + 1u + 4u + 1024u + 1u);
    uint32_t count = 0;
    // The count starts at offset 2, after the command and tag bytes; memcpy avoids an unaligned
    // read.
    std::memcpy(&count, code.data() + 2, 4);
    EXPECT_EQ(count, 1024u);
}

TEST_F(HUDTreeTemplateTest, LongPrefixesAndMalformedCommandsAreHandledSafely) {
    AddElement("a", kComponentTypeLabel);
    AddAction("go", {"<4><4,1>a"});
    const std::string prefix(2000, 'p');
    ASSERT_TRUE(tree->NewTemplateInstance(hudTemplate, prefix.c_str()));
    const HUDElement* a = tree->GetComponent((prefix + ".a").c_str());
    ASSERT_NE(a, nullptr);
    // The name inside the command has to be found under the full 2,000-character prefix, or the
    // handle would not match.
    EXPECT_EQ(Code(tree->GetAction((prefix + ".go").c_str())), "\x04" + Handle(a->GetHandle()) + "\xFF");

    // 1,000 strings of header characters, digits and junk, each compiled into one action.
    hudTemplate->RemoveAllActions();
    HUDTemplate::ActionDesc* desc = hudTemplate->AddAction(String("noise"));
    // The written \0 is one of the choices: the array has 16 bytes with its implicit terminator,
    // and taking one off leaves indices 0 to 14, the last being that zero.
    const char alphabet[] = "<>,0123456789a\0";
    // A fixed seed makes the same strings on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the upper bits are used because the low bits of such a
    // generator repeat quickly.
    uint32_t seed = 12345;
    for (int i = 0; i < 1000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t length = (seed >> 16) % 48;
        String command;
        for (uint32_t j = 0; j < length; ++j) {
            seed = seed * 1103515245u + 12345u;
            command += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
        }
        // Every seventh string, from the first on, is replaced by one that claims a payload of
        // 2^32 - 1 bytes but carries three, a length that would wrap if added to a 32-bit
        // position.
        if (i % 7 == 0) command = "<3><2,4294967295>abc";
        if (!command.IsEmpty()) desc->commands.Add(command);
    }
    // Empty strings were left out above, so the count comes from the list and not from the loop.
    const uint32_t strings = desc->commands.GetCount();
    ASSERT_TRUE(tree->NewTemplateInstance(hudTemplate, "N"));
    const HUDAction* noise = tree->GetAction("N.noise");
    ASSERT_NE(noise, nullptr);
    // The shortest result is a command byte and its end byte, as "plain" gives 00 FF, hence two
    // bytes per string.
    EXPECT_GE(noise->GetByteCode().GetSize(), 2u * strings) << "every string gives a command";
    // The cast matters where char is signed: the byte would otherwise compare as -1 and not as
    // 0xFF.
    EXPECT_EQ(static_cast<uint8_t>(Code(noise).back()), 0xFF);
}

}  // namespace
