// The hud natives that build a HUD's content from a plug-in: template instances, components, actions and timers
// found by tag, fonts and texts, pictures and movies, list items and images, and actions called with values,
// called by slot through the probe plug-in's table and compared with their script functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "HUDNativesFixture.h"

namespace HUDContentNativesTestFile {

namespace {

using namespace HUDNativeTestSupport;
using Logged = std::vector<std::string>;

// TextsAndListItems loads this file from disk and asserts that the load succeeds, so on a machine
// without the font that test fails instead of being skipped.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Positions in the native table, passed to Call and CallSlot as plain numbers.
// EveryIdentifierReachesItsNative looks its slots up by identifier and does not use this enum, so
// a wrong position here shows up in the other tests, as a call that reaches some other native.
enum Slot : uint32_t {
    kNewTemplateInstance = 326, kDestroyTemplateInstance = 327, kNewComponent = 328, kNewAction = 329,
    kNewTimer = 330, kSetDefaultFont = 341, kGetComponent = 345, kGetAction = 346, kSetSoundBank = 348,
    kSetComponentOffscreenOutput = 370, kSetComponentBackgroundImage = 381,
    kSetComponentShapeRoundRectangleCornerRadius = 395, kSetLabelText = 422, kSetLabelFont = 438,
    kSetEditText = 443, kSetEditFont = 461, kSetCheckText = 469, kSetCheckIcons = 485, kSetCheckFont = 486,
    kSetButtonText = 495, kSetButtonFont = 511, kSetMovieClip = 518, kSetMovieExternalClip = 519,
    kSetRenderMap = 527, kSetPixelMap = 529, kAddListItem = 537, kSetListItemTextAt = 543,
    kSetListItemIconAt = 544, kSetListItemsBackgroundImage = 547, kSetListItemsBackgroundImageSelected = 554,
    kSetListTextFont = 570, kSetListScrollBarBackgroundImages = 599, kSetListScrollBarForegroundImages = 600,
    kSetListScrollBarArrowImages = 601, kSetSliderThumbImage = 609, kPushActionCommandArgument = 612,
    kCallAction = 617, kStopAction = 618, kPauseAction = 619, kResumeAction = 620, kIsActionRunning = 624,
    kIsActionPaused = 625, kFinishAction = 659, kEnableOffscreenOutput = 667, kGetTimer = 668,
};

// Makes a string argument for the case tables, next to the short value makers that come with the
// fixture header.
inline Q3VX::AIVariable S(const char* text) {
    Q3VX::AIVariable value;
    value.SetStringValue(text);
    return value;
}

// Adds to the base fixture what content natives need: resources to name, a model whose folder
// names are looked up in, captured log lines, and a way to run the script function beside the
// native.
class HUDContentNatives : public HUDNatives {
protected:
    // The order matters. The running model is popped first, then the base fixture takes its
    // objects down, and the references in m_made go last, so a resource that a HUD or a model
    // instance still points to during the base teardown keeps the reference taken here.
    void TearDown() override {
        if (m_modelRunning) AIModelInstance::PopRunning();
        HUDNatives::TearDown();
        for (Resource* resource : m_made) resource->Release();
    }

    // A resource of the factory under that name, released after the test.
    template <typename T>
    T* Make(uint32_t type, const char* name) {
        // The reference that comes with the new resource is kept in m_made and given back in
        // TearDown, so a test must not release the returned pointer itself.
        Resource* resource = kernel->GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(resource, nullptr) << name;
        if (resource != nullptr) m_made.push_back(resource);
        // The cast is unchecked: the type constant and T have to name the same class. A failed
        // creation is reported above and then returned as null.
        return static_cast<T*>(resource);
    }
    // Runs the rest of the test inside a handler of a model of that name, on the game's runtime object.
    void RunModel(const char* name) {
        AIModel* model = Make<AIModel>(kResourceTypeAIModel, name);
        // ASSERT_TRUE returns from this helper, which is why it is void. It does not end the
        // calling test, which goes on with no model running.
        ASSERT_TRUE(object->CreateAIController());
        AIModelInstance* instance = object->GetAIController()->AddModel(model);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(AIModelInstance::PushRunning(instance));
        // Set only after the push has succeeded, so TearDown pops exactly what was pushed here.
        m_modelRunning = true;
    }
    // An action of that tag that sleeps a second, so that it keeps running once called.
    HUDAction* NewSleepingAction(const char* tag) {
        HUDAction* action = tree->NewAction(tag);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_NE(action, nullptr);
        // Arguments are taken only while a command is open, so the push has to lie between
        // BeginCommand and EndCommand. The argument is in milliseconds: 1000 is the one second of
        // sleep.
        action->BeginCommand(kCommandTypeSleep);
        action->PushNumberArgument(1000.0f);
        action->EndCommand();
        return action;
    }
    // The object of a handle result.
    void* ObjectOf(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[8];
        // Anything but exactly one handle gives null: no result, a nil, or several results. A null
        // from here therefore means that the native made or found nothing, and callers check for
        // it before using the object.
        if (CallSlot(slot, arguments, results) != 1 || results[0].GetType() != Q3VX::AIVariable::kTypeHandle) {
            return nullptr;
        }
        return engine->GetHandleObject(results[0].GetHandleValue());
    }
    // The warnings and messages logged since the last call.
    Logged TakeLines() {
        Logged lines;
        for (const auto& line : startLog->Get()) {
            // Lines of other levels are passed over, so the tests can compare the whole list
            // without depending on unrelated logging.
            if (line.level == 'W' || line.level == 'M') lines.push_back(line.text);
        }
        // Clearing makes each line count once. In a loop over cases the lines returned then belong
        // to the call just made and not to an earlier row.
        startLog->Clear();
        return lines;
    }
    // The results of the hud script function called with the same values, as Call writes a native's.
    std::string Script(const char* function, const Arguments& arguments) {
        const ScriptAPIPackage& package = AIScriptAPI_HUD::GetInstance();
        lua_CFunction body = nullptr;
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            // The script package is searched by function name, since its order need not match the
            // native slots. The body is then called directly, without going through a script.
            if (std::strcmp(package.GetFunctionAt(i)->name, function) == 0) body = package.GetFunctionAt(i)->function;
        }
        EXPECT_NE(body, nullptr) << function;
        // No expected text in these tests is a question mark, so a function that was not found
        // also fails the comparison in the caller.
        if (body == nullptr) return "?";
        lua_State* lua = engine->GetLuaState();
        // Remembers the stack height before the call. Everything above it afterwards is a result,
        // which gives both the number of results and the height to restore.
        const int base = lua_gettop(lua);
        lua_pushcfunction(lua, body);
        for (const Q3VX::AIVariable& value : arguments) {
            switch (value.GetType()) {
                case Q3VX::AIVariable::kTypeNumber: lua_pushnumber(lua, value.GetNumberValue()); break;
                case Q3VX::AIVariable::kTypeString: lua_pushstring(lua, value.GetStringValue()); break;
                case Q3VX::AIVariable::kTypeBoolean: lua_pushboolean(lua, value.GetBooleanValue() ? 1 : 0); break;
                case Q3VX::AIVariable::kTypeHandle:
                    // Handles travel through Lua as light userdata whose pointer value is the
                    // handle number itself. Handle 999 becomes the pointer value 999, which is not
                    // to be dereferenced.
                    lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(value.GetHandleValue())));
                    break;
                default: lua_pushnil(lua); break;
            }
        }
        // LUA_MULTRET keeps every result, so a function that returns nothing can be told from one
        // that returns nil. After an error the message is left as the single result and is written
        // as a quoted string.
        EXPECT_EQ(lua_pcall(lua, static_cast<int>(arguments.size()), LUA_MULTRET, 0), 0) << function;
        std::string text;
        for (int i = base + 1; i <= lua_gettop(lua); ++i) {
            // Results are joined by a comma and a space: true followed by the number 3 gives
            // "true, 3", and no results give an empty text.
            if (i > base + 1) text += ", ";
            switch (lua_type(lua, i)) {
                case LUA_TNUMBER: {
                    char number[32];
                    // %g drops trailing zeros, so a result of 1.0 is written as 1 and 3.5 stays
                    // 3.5.
                    std::snprintf(number, sizeof(number), "%g", static_cast<double>(lua_tonumber(lua, i)));
                    text += number;
                    break;
                }
                case LUA_TBOOLEAN: text += lua_toboolean(lua, i) ? "true" : "false"; break;
                case LUA_TSTRING: text += "'" + std::string(lua_tostring(lua, i)) + "'"; break;
                // The handle's number is left out because it depends on what was registered
                // before. A test that cares about the object uses ObjectOf or the tree instead.
                case LUA_TLIGHTUSERDATA: text += "h"; break;
                default: text += "nil"; break;
            }
        }
        // Takes the results off again, so repeated calls from a loop do not fill the shared Lua
        // stack.
        lua_settop(lua, base);
        return text;
    }

private:
    // One reference for each resource made through Make, given back at the end of TearDown.
    std::vector<Resource*> m_made;
    // True between a successful PushRunning in RunModel and the matching PopRunning in TearDown.
    bool m_modelRunning = false;
};

// The native the table holds for a body.
template <int (*Body)(HUDNative::Call&)>
constexpr Q3VX::AINativeFunction Entry = NativeEntry<Body>;

// Checks the two halves of the lookup together: the identifier leads to a slot, and that slot
// holds the entry built from the expected body. SetText stands under three identifiers and SetFont
// under five, because several component kinds share one body.
TEST_F(HUDContentNatives, EveryIdentifierReachesItsNative) {
    using namespace HUDNative;
    const struct {
        uint32_t identifier;
        Q3VX::AINativeFunction native;
    } natives[] = {
        {0xf405a5d2, Entry<NewTemplateInstance>}, {0x88910a5f, Entry<DestroyTemplateInstance>},
        {0x11603c8c, Entry<NewComponent>}, {0x7619a140, Entry<NewAction>}, {0xd173e3b4, Entry<NewTimer>},
        {0x67febd1e, Entry<GetComponent>}, {0xeb520d86, Entry<GetAction>},
        {0x61f82d87, Entry<SetComponentOffscreenOutput>},
        {0x9535f9ea, Entry<SetComponentShapeRoundRectangleCornerRadius>}, {0xe1b80048, Entry<EnableOffscreenOutput>},
        {0x48a88a31, Entry<GetTimer>}, {0x590ef84f, Entry<SetDefaultFont>}, {0xbef81c10, Entry<SetSoundBank>},
        {0xc32e827d, Entry<SetText>}, {0x28312d68, Entry<SetFont>}, {0xb1baa90c, Entry<SetEditText>},
        {0x5aa50619, Entry<SetFont>}, {0xa2065704, Entry<SetText>}, {0x4919f811, Entry<SetFont>},
        {0xa25cc7d1, Entry<SetText>}, {0x494368c4, Entry<SetFont>}, {0x2824dd24, Entry<SetFont>},
        {0x9d47346c, Entry<SetComponentBackgroundImage>}, {0x089e4e84, Entry<SetCheckIcons>},
        {0xbe372d7b, Entry<SetMovieClip>}, {0xcf2f17ff, Entry<SetMovieExternalClip>},
        {0x0de0447f, Entry<SetRenderMap>}, {0xee903298, Entry<SetPixelMap>}, {0x84408136, Entry<SetSliderThumbImage>},
        {0xfc672486, Entry<AddListItem>}, {0xfb96ac8a, Entry<SetListItemTextAt>},
        {0x17e101ef, Entry<SetListItemIconAt>}, {0xbdcf31f4, Entry<SetListItemsBackgroundImage>},
        {0x1c030942, Entry<SetListItemsBackgroundImageSelected>},
        {0xcd43d18a, Entry<SetListScrollBarBackgroundImages>}, {0xf55a54d2, Entry<SetListScrollBarForegroundImages>},
        {0x2e1393c6, Entry<SetListScrollBarArrowImages>}, {0xdf2046b2, Entry<PushActionCommandArgument>},
        {0x0e4a7960, Entry<CallAction>}, {0xe1420eef, Entry<StopAction>}, {0xbbebcd05, Entry<PauseAction>},
        {0xe5697364, Entry<ResumeAction>}, {0x9403e47a, Entry<IsActionRunning>}, {0x6f9b582e, Entry<IsActionPaused>},
        {0x702fcec4, Entry<FinishAction>},
    };
    for (const auto& native : natives) {
        const uint32_t slot = AINativeAPI::FindSlot(native.identifier);
        // Slot 0 is the answer for an unknown identifier. The assertion stops here, as reading the
        // table at 0 would compare an entry that has nothing to do with this row.
        ASSERT_NE(slot, 0u) << std::hex << native.identifier;
        EXPECT_EQ(GetSlot(slot), native.native) << std::hex << native.identifier;
    }
}

TEST_F(HUDContentNatives, ObjectsAreMadeUntaggedUnlessATagIsPassedWhereTheScriptTakesOne) {
    const Q3VX::AIVariable hUser = U(user);
    const Q3VX::AIVariable bad = HandleValue(999);
    // newAction and newTimer read a tag only from exactly two arguments, newComponent from more than two.
    HUDAction* untaggedAction = static_cast<HUDAction*>(ObjectOf(kNewAction, {hUser, S("a"), kNil}));
    ASSERT_NE(untaggedAction, nullptr);
    EXPECT_EQ(tree->GetActionTag(untaggedAction), nullptr);
    // Two arguments are one too few for newComponent to look for a tag, so the component is made
    // but cannot be found by name. It is kept for the corner radius checks at the end.
    HUDElement* untagged = ComponentOf(kNewComponent, {hUser, N(kComponentTypeLabel)});
    ASSERT_NE(untagged, nullptr);
    EXPECT_EQ(tree->GetComponentTag(untagged), nullptr);
    EXPECT_EQ(untagged->type, kComponentTypeLabel);

    // Drops what the calls above may have logged, so that the single line expected after the loop
    // comes from the cases.
    startLog->Clear();
    // The rows run in order on one tree and build on each other. The first takes the component tag
    // "ok", so the second is refused although its type differs, while an action may still use
    // "ok". The timer made with the number 12 is later found both by 12 and by the string "12".
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kNewComponent, {hUser, N(kComponentTypeButton), S("ok")}, "h"},
        {kNewComponent, {hUser, N(kComponentTypeLabel), S("ok")}, "nil"},
        {kNewAction, {hUser, S("ok")}, "h"},
        {kNewAction, {hUser, S("act")}, "h"},
        {kNewTimer, {hUser, N(12)}, "h"},
        // A bad user handle falls back to the local user; a remote user makes nothing.
        {kNewComponent, {bad, N(kComponentTypeLabel), S("fallback")}, "h"},
        {kNewComponent, {U(remote), N(kComponentTypeLabel), S("remote")}, "nil"},
        {kNewAction, {U(remote), S("remote")}, "nil"},
        // The three tables are apart; a number is looked up as its text.
        {kGetComponent, {hUser, S("ok")}, "h"},
        {kGetAction, {hUser, S("ok")}, "h"},
        {kGetTimer, {hUser, S("ok")}, "nil"},
        {kGetComponent, {hUser, S("act")}, "nil"},
        {kGetAction, {bad, S("act")}, "h"},
        {kGetTimer, {bad, N(12)}, "h"},
        {kGetTimer, {hUser, S("12")}, "h"},
        {kGetComponent, {hUser, S("OK")}, "nil"},
        {kGetComponent, {hUser, S("")}, "nil"},
        {kGetComponent, {hUser, kNil}, "nil"},
        {kGetComponent, {hUser, S("fallback")}, "h"},
        {kGetComponent, {U(remote), S("ok")}, "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
    // One line for the whole table: only the duplicate component tag is reported. Lookups that
    // find nothing and calls for a remote user answer nil silently.
    EXPECT_EQ(TakeLines(), Logged{"Could not create component : tag 'ok' already in use"});
    // The handle alone would not show whose HUD received the component. This proves that the
    // fallback for a bad user handle went to the local user's tree.
    EXPECT_EQ(tree->GetComponent("fallback")->GetTree(), tree);
    EXPECT_EQ(remote->GetHUDTree()->GetComponentCount(), 0u);
    // Call writes any handle as h, so the identity of the object found has to be checked
    // separately.
    EXPECT_EQ(ComponentOf(kGetComponent, {hUser, S("ok")}), tree->GetComponent("ok"));

    // The corner radius in hundredths of a byte, held to 0.5.
    const struct {
        // The number is cut to a whole byte first, then divided by 100, then limited. 49.9 becomes
        // 49 and gives 0.49; 256 wraps to 0 and gives 0; -1 wraps to 255, which would be 2.55 and
        // is held to 0.5, just as 80 is.
        float radius;
        float expected;
    } radii[] = {{25, 0.25f}, {80, 0.5f}, {-1, 0.5f}, {256, 0.0f}, {49.9f, 0.49f}};
    for (const auto& radius : radii) {
        Call(kSetComponentShapeRoundRectangleCornerRadius, {C(untagged), N(radius.radius)});
        EXPECT_FLOAT_EQ(untagged->shapeCornerRadius, radius.expected) << radius.radius;
    }
    // A handle with no component behind it has nothing to compare afterwards; the call merely has
    // to return.
    Call(kSetComponentShapeRoundRectangleCornerRadius, {bad, N(10)});
}

// While a handler of "Menus/Main" runs, the name "Options" means "Menus/Options". A name that
// already carries the folder is found as well, as the row with prefix Q shows.
TEST_F(HUDContentNatives, NamesLieInTheRunningModelsFolder) {
    HUDTemplate* options = Make<HUDTemplate>(kResourceTypeHUD, "Menus/Options");
    ASSERT_NE(options, nullptr);
    options->AddElement(String("title"), kComponentTypeLabel);
    options->AddTimer(String("clock"));
    // A decoy with the bare name. If the folder were not put in front, "P.wrong" would exist and
    // "P.title" would not.
    Make<HUDTemplate>(kResourceTypeHUD, "Options")->AddElement(String("wrong"), kComponentTypeLabel);
    Make<Resource>(kResourceTypeRenderMap, "Menus/Screen");
    // From here on the natives see a running model and resolve names against the folder "Menus".
    // TearDown ends this.
    RunModel("Menus/Main");
    const Q3VX::AIVariable hUser = U(user);
    // The rows share one tree. Instances P and Q come from the same template but are separate:
    // destroying P with a bad user handle leaves it in place, destroying it with the real user
    // removes "P.title", and "Q.title" is still found afterwards.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kNewTemplateInstance, {hUser, S("Options"), S("P")}, "true"},
        {kGetComponent, {hUser, S("P.title")}, "h"},
        {kGetComponent, {hUser, S("P.wrong")}, "nil"},
        {kGetTimer, {hUser, S("P.clock")}, "h"},
        {kNewTemplateInstance, {hUser, S("Menus/Options"), S("Q")}, "true"},
        // No user fallback, no remote user, no template, no prefix.
        {kNewTemplateInstance, {HandleValue(999), S("Options"), S("R")}, "false"},
        {kNewTemplateInstance, {U(remote), S("Options"), S("R")}, "false"},
        {kNewTemplateInstance, {hUser, S("Nothing"), S("R")}, "false"},
        {kNewTemplateInstance, {hUser, S(""), S("R")}, "false"},
        {kNewTemplateInstance, {hUser, S("Options")}, "false"},
        {kDestroyTemplateInstance, {HandleValue(999), S("P")}, ""},
        {kGetComponent, {hUser, S("P.title")}, "h"},
        {kDestroyTemplateInstance, {hUser, S("P")}, ""},
        {kGetComponent, {hUser, S("P.title")}, "nil"},
        {kGetComponent, {hUser, S("Q.title")}, "h"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;

    // An output's name is qualified when a component goes into it, and looked up as given.
    HUDElement* panel = New(kComponentTypeContainer);
    // Placed inside the panel so that the table below can ask for an output on a component that
    // lies in a container, which is answered with false.
    HUDElement* inner = New(kComponentTypeLabel);
    ASSERT_TRUE(HUDScript::SetContainer(inner, panel));
    // The state moves from row to row. "Screen" is stored for the panel as "Menus/Screen", so
    // enabling needs the full name and the short one fails. The empty name takes the output off
    // again and answers true, after which enabling the same full name fails; nil is not an empty
    // name and answers false.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } outputs[] = {
        {kSetComponentOffscreenOutput, {C(panel), S("Screen")}, "true"},
        {kEnableOffscreenOutput, {hUser, S("Screen"), B(true)}, "false"},
        {kEnableOffscreenOutput, {HandleValue(999), S("Menus/Screen"), B(true)}, "false"},
        {kEnableOffscreenOutput, {U(remote), S("Menus/Screen"), B(true)}, "false"},
        {kEnableOffscreenOutput, {hUser, S("Menus/Screen"), B(true)}, "true"},
        {kSetComponentOffscreenOutput, {C(inner), S("Screen")}, "false"},
        {kSetComponentOffscreenOutput, {HandleValue(999), S("Screen")}, "false"},
        {kSetComponentOffscreenOutput, {C(panel), S("")}, "true"},
        {kSetComponentOffscreenOutput, {C(panel), kNil}, "false"},
        {kEnableOffscreenOutput, {hUser, S("Menus/Screen"), B(true)}, "false"},
    };
    for (const auto& c : outputs) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
}

// A call stores its values in the action before starting it. The test follows both the result and
// the stored values through calling, pausing, stopping and finishing.
TEST_F(HUDContentNatives, CalledActionsTakeUpToFourValuesInOrder) {
    // It has to be still running when the next row is checked. An action that ended at once would
    // make the refused second call succeed.
    HUDAction* action = NewSleepingAction("t");
    const Q3VX::AIVariable hUser = U(user);
    // Writes the type of every slot followed by the count. As the first call shows, 2 is a number,
    // 3 a string, 1 a boolean and 0 an unused slot, so (1.5, "abc", true) reads "2310/3".
    auto kinds = [action]() {
        std::string text;
        // Runs over all slots and not just up to the count, so a value left behind by an earlier
        // call would be visible.
        for (uint32_t i = 0; i < HUDAction::kMaxCallArguments; ++i) {
            text += std::to_string(action->GetCallArgumentType(i));
        }
        return text + "/" + std::to_string(action->GetCallArgumentCount());
    };
    startLog->Clear();
    EXPECT_EQ(Call(kCallAction, {hUser, S("t"), N(1.5f), S("abc"), B(true)}), "true");
    EXPECT_EQ(kinds(), "2310/3");
    float number = 0.0f;
    // The slot holds the raw bytes of the number. Copying them avoids reading a float through a
    // byte pointer that may not be aligned for it.
    std::memcpy(&number, action->GetCallArgumentValue(0).GetData(), sizeof(number));
    EXPECT_EQ(number, 1.5f);
    EXPECT_STREQ(reinterpret_cast<const char*>(action->GetCallArgumentValue(1).GetData()), "abc");
    // Three letters and the closing zero, which is stored too, so the bytes can be read as a C
    // string.
    EXPECT_EQ(action->GetCallArgumentValue(1).GetSize(), 4u);
    EXPECT_EQ(TakeLines(), Logged{});

    // Every row starts from the state the previous one left, so rows cannot be moved or removed
    // alone. The kinds column shows that stopping, pausing and failed lookups leave the stored
    // values as they were; a call that is let through replaces them all.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
        const char* kinds;
        Logged lines;
    } cases[] = {
        // A running action is refused and keeps its values.
        {kCallAction, {hUser, S("t"), N(2)}, "false", "2310/3", {"hud.callAction : action 't' already running"}},
        {kIsActionRunning, {HandleValue(999), S("t")}, "true", "2310/3", {}},
        {kPauseAction, {hUser, S("t")}, "", "2310/3", {}},
        {kIsActionPaused, {hUser, S("t")}, "true", "2310/3", {}},
        {kResumeAction, {hUser, S("t")}, "", "2310/3", {}},
        {kIsActionPaused, {hUser, S("t")}, "false", "2310/3", {}},
        {kStopAction, {hUser, S("t")}, "", "2310/3", {}},
        {kIsActionRunning, {hUser, S("t")}, "false", "2310/3", {}},
        // A nil and a handle take no slot; the values after them move down.
        {kCallAction, {hUser, S("t"), kNil, S("x"), U(user), N(3)}, "true", "3200/2",
         {"Unsupported argument type", "Unsupported argument type"}},
        {kFinishAction, {hUser, S("t")}, "", "3200/2", {}},
        // A later call with one value leaves no stale ones.
        {kCallAction, {hUser, S("t"), B(false)}, "true", "1000/1", {}},
        {kStopAction, {hUser, S("t")}, "", "1000/1", {}},
        // Four slots: the fifth and sixth values are dropped, each with a line.
        {kCallAction, {hUser, S("t"), N(1), N(2), N(3), N(4), N(5), N(6)}, "true", "2222/4",
         {"Unsupported argument type", "Unsupported argument type"}},
        {kStopAction, {hUser, S("t")}, "", "2222/4", {}},
        // A paused byte left on a stopped action is not read.
        {kPauseAction, {hUser, S("t")}, "", "2222/4", {}},
        {kIsActionPaused, {hUser, S("t")}, "false", "2222/4", {}},
        // Unknown tags, a remote user.
        {kCallAction, {hUser, S("zz")}, "false", "2222/4", {"hud.callAction : action 'zz' not found"}},
        {kCallAction, {hUser, kNil}, "false", "2222/4", {"hud.callAction : action '' not found"}},
        {kIsActionRunning, {hUser, S("zz")}, "false", "2222/4", {"hud.isActionRunning : action 'zz' not found"}},
        {kIsActionPaused, {hUser, N(7)}, "false", "2222/4", {"hud.isActionPaused : action '7' not found"}},
        {kStopAction, {hUser, S("zz")}, "", "2222/4", {"hud.stopAction : action 'zz' not found"}},
        {kPauseAction, {hUser, S("zz")}, "", "2222/4", {"hud.pauseAction : action 'zz' not found"}},
        {kResumeAction, {hUser, S("zz")}, "", "2222/4", {"hud.resumeAction : action 'zz' not found"}},
        {kFinishAction, {hUser, S("zz")}, "", "2222/4", {"hud.finishAction : action 'zz' not found"}},
        {kCallAction, {U(remote), S("t"), N(1)}, "false", "2222/4", {}},
        {kIsActionRunning, {U(remote), S("t")}, "", "2222/4", {}},
        {kIsActionPaused, {U(remote), S("t")}, "", "2222/4", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
        EXPECT_EQ(kinds(), c.kinds) << c.slot;
        // Taking the lines also empties the log, so each row is compared with its own lines and a
        // row expecting none would catch a stray message.
        EXPECT_EQ(TakeLines(), c.lines) << c.slot;
    }

    // With no local user at all the by-tag natives find no HUD: no result, no line.
    user->SetLocal(false);
    // The two natives differ when there is no HUD: isActionRunning returns no result at all, while
    // callAction still returns false.
    EXPECT_EQ(Call(kIsActionRunning, {HandleValue(999), S("t")}), "");
    EXPECT_EQ(Call(kCallAction, {HandleValue(999), S("t")}), "false");
    // Restored before the next part, which needs the user's HUD to be found again.
    user->SetLocal(true);
    EXPECT_EQ(TakeLines(), Logged{});

    // An action with no commands is refused by the tree; its values stay.
    tree->NewAction("empty");
    EXPECT_EQ(Call(kCallAction, {hUser, S("empty"), N(1)}), "false");
    // The values are stored before the tree decides whether to start the action, so the count is 1
    // although the call returned false. A running action is different: it is refused before its
    // values are touched.
    EXPECT_EQ(tree->GetAction("empty")->GetCallArgumentCount(), 1u);
}

// Checks the locked case first, then that native and script function encode every kind of value
// alike, judged by the bytes in the two actions.
TEST_F(HUDContentNatives, PushedCommandArgumentsNeedAnOpenCommand) {
    HUDAction* action = tree->NewAction("a");
    HUDElement* label = New(kComponentTypeLabel);
    startLog->Clear();
    // No command has been begun on this new action, so it is locked: the value is dropped and a
    // line is logged.
    Call(kPushActionCommandArgument, {A(action), N(2)});
    EXPECT_EQ(TakeLines(), Logged{"HUD : Trying to push an argument into a locked action..."});
    Call(kPushActionCommandArgument, {HandleValue(999), N(2)});
    // With no action behind the handle the native stops before it reaches the locked check, so not
    // even that line appears.
    EXPECT_EQ(TakeLines(), Logged{});

    // The same values pushed by the script function write the same bytes.
    HUDAction* twin = tree->NewAction("b");
    // One value of each kind, and two that need care: a handle with no object behind it and a nil.
    // What matters is not which bytes they give but that both routes give the same ones.
    const Arguments values[] = {{N(2)}, {S("text")}, {B(true)}, {C(label)}, {HandleValue(999)}, {kNil}};
    // Both actions open the same command, so a difference in the byte code can come only from the
    // pushed arguments.
    action->BeginCommand(kCommandTypeSleep);
    twin->BeginCommand(kCommandTypeSleep);
    for (const Arguments& value : values) {
        Arguments arguments = {A(action)};
        arguments.insert(arguments.end(), value.begin(), value.end());
        Call(kPushActionCommandArgument, arguments);
        // Only the target changes; the value is the same object for both calls.
        arguments[0] = A(twin);
        Script("pushActionCommandArgument", arguments);
    }
    action->EndCommand();
    twin->EndCommand();
    const Buffer& pushed = action->GetByteCode();
    const Buffer& scripted = twin->GetByteCode();
    // Must hold before the bytes are compared, since memcmp uses the size of the first buffer and
    // would read past the end of a shorter second one.
    ASSERT_EQ(pushed.GetSize(), scripted.GetSize());
    EXPECT_EQ(std::memcmp(pushed.GetData(), scripted.GetData(), pushed.GetSize()), 0);
    EXPECT_EQ(TakeLines(), Logged{});
}

// Each native and its script function, given the same values one after the other, answer alike and leave the
// component as either alone would.
TEST_F(HUDContentNatives, ResourceSettersAnswerAsTheirScriptFunctions) {
    GFXFont* sans = Make<GFXFont>(kResourceTypeFont, "Sans");
    GFXTexture* tick = Make<GFXTexture>(kResourceTypeTexture, "Tick");
    GFXTexture* box = Make<GFXTexture>(kResourceTypeTexture, "Box");
    Make<Resource>(kResourceTypeSoundBank, "Bank");
    GFXPixelMap* pixels = Make<GFXPixelMap>(kResourceTypePixelMap, "Pixels");
    MOVMovie* clip = Make<MOVMovie>(kResourceTypeMovie, "Clip");
    HUDElement* label = New(kComponentTypeLabel);
    HUDElement* button = New(kComponentTypeButton);
    HUDElement* check = New(kComponentTypeCheck);
    HUDElement* slider = New(kComponentTypeSlider);
    HUDElement* movie = New(kComponentTypeMovie);
    HUDElement* list = New(kComponentTypeList);
    // Item 0 has to exist for the icon cases below. 0xFFFFFFFF is the index AddListItem gives when
    // it adds nothing.
    ASSERT_NE(list->AddListItem(String("row"), nullptr), 0xFFFFFFFFu);
    const Q3VX::AIVariable hUser = U(user);
    const Q3VX::AIVariable bad = HandleValue(999);
    // Textures are looked for as they are streamed in: a name the factory refuses stands for a missing one.
    const struct {
        // One expected text serves both routes, so a row is fit for this table only if native and
        // script function agree on it. Cases where they differ, such as the default font of a
        // remote user, are checked after the table.
        uint32_t slot;
        const char* function;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kSetDefaultFont, "setDefaultFont", {hUser, S("Sans")}, "true"},
        {kSetDefaultFont, "setDefaultFont", {bad, S("Nothing")}, "false"},
        {kSetSoundBank, "setSoundBank", {bad, S("Bank")}, "true"},
        {kSetSoundBank, "setSoundBank", {U(remote), S("Bank")}, "false"},
        {kSetSoundBank, "setSoundBank", {U(remote), S("")}, "false"},
        {kSetButtonFont, "setButtonFont", {C(label), S("Sans")}, "true"},
        {kSetLabelFont, "setLabelFont", {C(button), S("Nothing")}, "false"},
        {kSetListTextFont, "setListTextFont", {bad, S("Sans")}, "false"},
        {kSetComponentBackgroundImage, "setComponentBackgroundImage", {C(button), S("Box")}, "true"},
        {kSetSliderThumbImage, "setSliderThumbImage", {C(button), S("Tick")}, "false"},
        {kSetSliderThumbImage, "setSliderThumbImage", {C(slider), S("Tick")}, "true"},
        {kSetCheckIcons, "setCheckIcons", {C(check), S("../Nothing"), S("Tick")}, "true"},
        {kSetCheckIcons, "setCheckIcons", {C(check), S("Box"), S("../Nothing")}, "true"},
        {kSetCheckIcons, "setCheckIcons", {C(label), S(""), S("../Nothing")}, "false"},
        {kSetCheckIcons, "setCheckIcons", {C(label), S(""), S("")}, "false"},
        {kSetCheckIcons, "setCheckIcons", {bad, S("Box"), S("Tick")}, "false"},
        {kSetMovieClip, "setMovieClip", {C(movie), S("Nothing")}, "false"},
        {kSetMovieExternalClip, "setMovieExternalClip", {C(movie), S("/nowhere/none.ogv")}, "false"},
        {kSetPixelMap, "setPixelMap", {C(label), S("Pixels")}, ""},
        {kSetPixelMap, "setPixelMap", {C(label), S("Nothing")}, ""},
        {kSetRenderMap, "setRenderMap", {C(label), S("")}, ""},
        {kSetListItemIconAt, "setListItemIconAt", {C(list), N(0), N(2), S("Tick")}, "true"},
        {kSetListItemIconAt, "setListItemIconAt", {C(list), N(0), N(1), S("")}, "false"},
        {kSetListItemIconAt, "setListItemIconAt", {C(list), N(1), N(0), S("Tick")}, "false"},
        {kSetListItemIconAt, "setListItemIconAt", {C(list), N(0), N(-1), S("Tick")}, "false"},
        {kSetListItemsBackgroundImage, "setListItemsBackgroundImage", {C(list), S("Box")}, ""},
        {kSetListItemsBackgroundImageSelected, "setListItemsBackgroundImageSelected", {C(list), S("../Nothing")}, ""},
        {kSetListScrollBarArrowImages, "setListScrollBarArrowImages", {C(list), S("../Nothing"), S("")}, "true"},
        {kSetListScrollBarArrowImages, "setListScrollBarArrowImages", {C(list), S("../Nothing"), S("../Nothing")},
         "false"},
        {kSetListScrollBarBackgroundImages, "setListScrollBarBackgroundImages",
         {C(list), S("Tick"), S("../Nothing"), S("../Nothing")}, "true"},
        {kSetListScrollBarForegroundImages, "setListScrollBarForegroundImages", {bad, S(""), S(""), S("")}, "false"},
    };
    // The native runs first and the script function then repeats the call on the same component,
    // so the second has to give the same answer on state already set. The checks after the loop
    // see the outcome of all rows together.
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.function;
        EXPECT_EQ(Script(c.function, c.arguments), c.expected) << c.function;
    }
    // The second row asked for a missing font through a bad user handle, which falls back to this
    // user. It answered false and left the font of the first row in place.
    EXPECT_EQ(tree->GetDefaultFont(), sans);
    EXPECT_NE(tree->GetSoundBank(), nullptr);
    EXPECT_EQ(remote->GetHUDTree()->GetSoundBank(), nullptr);
    EXPECT_EQ(label->GetFont(), sans) << "the button form sets a label's font";
    EXPECT_EQ(button->GetFont(), nullptr);
    EXPECT_EQ(button->GetBackgroundImage(), box);
    // The thumb image was refused for a button, so nothing was stored on it; on the slider the
    // thumb is kept as the icon.
    EXPECT_EQ(button->GetIcon(), nullptr);
    EXPECT_EQ(slider->GetIcon(), tick);
    // Each side is set on its own. The first row finds only "Tick" and sets the unchecked icon,
    // the second finds only "Box" and sets the checked one without clearing the other. One image
    // found is enough for true.
    EXPECT_EQ(check->GetIcon(), box);
    EXPECT_EQ(check->GetUncheckedIcon(), tick);
    EXPECT_EQ(label->GetIcon(), nullptr);
    EXPECT_EQ(label->GetPixelMap(), pixels) << "a missing pixel map keeps the one set";
    // Setting the icon in column 2 grew the item's icons to three, columns 0 to 2. The rows with
    // an empty name, item 1 or column -1 answered false and added nothing.
    EXPECT_EQ(list->GetListItemAt(0).icons.GetCount(), 3u);
    EXPECT_EQ(list->GetListItemAt(0).icons[2], tick);
    EXPECT_EQ(list->GetListImage(HUDElement::kListItemsBackground), box);
    // Of the three names only the first was found. It was stored and the call answered true, while
    // the place of the second stays empty.
    EXPECT_EQ(list->GetListImage(HUDElement::kListBackground1), tick);
    EXPECT_EQ(list->GetListImage(HUDElement::kListBackground2), nullptr);

    // The default font of a remote user's HUD is set by a plug-in, not by a script; an empty name clears it.
    EXPECT_EQ(Call(kSetDefaultFont, {U(remote), S("Sans")}), "true");
    EXPECT_EQ(remote->GetHUDTree()->GetDefaultFont(), sans);
    // A missing font is not the same as an empty name: it answers false and keeps the font,
    // whereas the empty name below answers true and clears it.
    EXPECT_EQ(Call(kSetDefaultFont, {hUser, S("Nothing")}), "false");
    EXPECT_EQ(tree->GetDefaultFont(), sans);
    EXPECT_EQ(Call(kSetDefaultFont, {hUser, S("")}), "true");
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
    Call(kSetDefaultFont, {U(remote), kNil});

    // Both movie natives remove the movie first; only the pack's movie answers true for no name.
    movie->SetMovie(clip);
    EXPECT_EQ(Call(kSetMovieClip, {C(movie), S("")}), "true");
    EXPECT_EQ(movie->GetMovie(), nullptr);
    // The call before took the movie off, so it is set again to show that the external form
    // removes it too, even when it answers false.
    movie->SetMovie(clip);
    EXPECT_EQ(Call(kSetMovieExternalClip, {C(movie), S("")}), "false");
    EXPECT_EQ(movie->GetMovie(), nullptr);
}

// The number of glyph pages in a dynamic font serves as the probe for whether setting a text
// prepared its glyphs.
TEST_F(HUDContentNatives, TextsAndListItems) {
    HUDElement* label = New(kComponentTypeLabel);
    HUDElement* edit = New(kComponentTypeEdit);
    HUDElement* list = New(kComponentTypeList);
    GFXFont* font = Make<GFXFont>(kResourceTypeFont, "Dynamic");
    // The kind is chosen before the file is loaded, so the font builds its pages as texts ask for
    // glyphs.
    font->SetKind(GFXFont::kKindDynamic);
    ASSERT_TRUE(font->LoadFontFile(String(kDejaVuSans)));
    EXPECT_EQ(Call(kSetLabelFont, {C(label), S("Dynamic")}), "true");
    EXPECT_EQ(Call(kSetLabelText, {C(label), S("Hello")}), "");
    // The page comes from the glyphs of "Hello". The checks below rely on this starting point, so
    // the test stops if it is missing.
    ASSERT_EQ(font->GetPageCount(), 1u);
    // Reloading the file empties its pages: the same text again prepares nothing, a new one prepares its glyphs.
    ASSERT_TRUE(font->LoadFontFile(String(kDejaVuSans)));
    Call(kSetCheckText, {C(label), S("Hello")});
    // The check form works on a label because the text natives share one body. The label already
    // holds "Hello", so nothing is prepared and the emptied font stays without pages.
    EXPECT_EQ(font->GetPageCount(), 0u);
    Call(kSetButtonText, {C(label), N(3.5f)});
    // The number is turned into the text "3.5", which differs from "Hello", so its glyphs are
    // prepared and a page appears again.
    EXPECT_EQ(font->GetPageCount(), 1u);
    EXPECT_STREQ(label->text.GetBuffer(), "3.5");
    Call(kSetLabelText, {C(label), kNil});
    // A nil counts as an empty text here and replaces what was there, rather than leaving it.
    EXPECT_EQ(label->text.GetLength(), 0u);
    Call(kSetLabelFont, {C(label), S("")});

    // The limit is applied when the text is set: of the seven letters the first four are kept.
    edit->editMaxLength = 4;
    Call(kSetEditText, {C(edit), S("abcdefg")});
    EXPECT_STREQ(edit->text.GetBuffer(), "abcd");

    // Items count from 0; a text's column grows the item's texts, up to the column limit.
    EXPECT_EQ(Call(kAddListItem, {C(list), S("first")}), "0");
    // A nil text still adds an item, which takes the next index.
    EXPECT_EQ(Call(kAddListItem, {C(list), kNil}), "1");
    EXPECT_EQ(Call(kAddListItem, {HandleValue(999), S("x")}), "nil");
    // Item 0 starts with one text. Columns -1, 256 and 4294967296 are outside 0 to 255 and change
    // nothing, nor do items 2 and -1, as only 0 and 1 exist. Column 3 then grows the texts to 4,
    // and column 255, the last one allowed, to 256.
    const struct {
        float item;
        float column;
        uint32_t texts;
    } cells[] = {{0, -1, 1}, {0, 256, 1}, {0, 4294967296.0f, 1}, {2, 0, 1}, {-1, 0, 1}, {0, 3, 4}, {0, 255, 256}};
    for (const auto& cell : cells) {
        Call(kSetListItemTextAt, {C(list), N(cell.item), N(cell.column), S("cell")});
        // Item 0 is looked at even for rows that name another item, to show that a bad item index
        // does not land on it.
        EXPECT_EQ(list->GetListItemAt(0).texts.GetCount(), cell.texts) << cell.item << ", " << cell.column;
    }
    // The columns skipped while growing are filled with empty texts; the written one sits at its
    // own index.
    EXPECT_STREQ(list->GetListItemAt(0).texts[1].GetBuffer(), "");
    EXPECT_STREQ(list->GetListItemAt(0).texts[3].GetBuffer(), "cell");
    // Neither the growth of item 0 nor the refused indices reached the other item, and writing to
    // item 2 did not create it.
    EXPECT_EQ(list->GetListItemAt(1).texts.GetCount(), 1u);
    EXPECT_EQ(list->GetListItemCount(), 2u);
}

}  // namespace

}  // namespace HUDContentNativesTestFile
