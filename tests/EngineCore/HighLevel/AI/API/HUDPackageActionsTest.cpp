// Tests of the hud package's actions, timers, templates, cursor, focus, sounds, movies, outputs and defaults
// called from Lua: call arguments and the warnings of calls by tag, the bytes the command functions append, timer
// periods in seconds, template instances under a prefix, sound volumes, the cursor in percent, movie clips and
// colour keys, offscreen outputs and the defaults a bad action leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/HUDPackageFixture.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace HUDPackageActionsTestFile {

namespace {

using namespace AIModelTestSupport;
using Logged = std::vector<std::string>;

// Drives the hud functions from Lua and checks both what the script gets back and what changes in
// the local user's HUD tree. A test builds its objects in a chunk given to Run, which leaves their
// handles in Lua globals; Global turns such a handle into the C++ object, and Call gives a
// function's results as text. TakeLines empties the shared log as it reads it, so its place among
// the calls decides which lines a check sees. The user hRemote has a HUD tree too but is not
// local, and serves for the refused calls.
class HUDPackageActions : public HUDPackageFixture {
protected:
    // An action tagged "t" that sleeps a second, so that it keeps running once called.
    HUDAction* NewSleepingAction() {
        // The commands of an action can be written only between begin and end, so the argument is
        // pushed inside that pair. The handle stays in the Lua global t, from which Global reads
        // the pointer to return.
        Run("t = hud.newAction ( hLocal, 't' ) hud.beginActionCommand ( t, hud.kCommandTypeSleep ) "
            "hud.pushActionCommandArgument ( t, 1000 ) hud.endActionCommand ( t )");
        // Drops what was logged while building, so that the caller's first TakeLines sees the
        // lines of its own calls.
        TakeLines();
        return Global<HUDAction>("t");
    }
    // Copies the buffer into a vector, so that one EXPECT_EQ compares length and content and
    // prints both sides when they differ.
    static std::vector<uint8_t> Bytes(const Buffer& buffer) {
        return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
    }
};

TEST_F(HUDPackageActions, CallActionStoresBooleansNumbersAndStringsAsCallArguments) {
    HUDAction* action = NewSleepingAction();
    // The nil user stands for the local one here. Of the three values after the tag, the nil is
    // skipped with a warning and leaves no gap: 1 goes to index 0 and 's' to index 1, and the call
    // still succeeds.
    EXPECT_EQ(Call("callAction", "nil, 't', 1, nil, 's'"), "true");
    EXPECT_EQ(TakeLines(), Logged{"Unsupported argument type"});
    ASSERT_EQ(action->GetCallArgumentCount(), 2u);
    EXPECT_EQ(action->GetCallArgumentType(0), kValueKindNumber);
    float number = 0.0f;
    // The value is kept as the four raw bytes of a float; copying them out makes no demand on the
    // alignment of the buffer.
    std::memcpy(&number, action->GetCallArgumentValue(0).GetData(), 4);
    EXPECT_EQ(number, 1.0f);
    EXPECT_EQ(action->GetCallArgumentType(1), kValueKindString);
    // EXPECT_STREQ reads up to a zero byte, so the stored value has to include the string's
    // terminator.
    EXPECT_STREQ(reinterpret_cast<const char*>(action->GetCallArgumentValue(1).GetData()), "s");
    EXPECT_TRUE(Tree()->IsActionRunning(action));

    // Running: refused, its arguments untouched.
    EXPECT_EQ(Call("callAction", "hLocal, 't', true"), "false");
    EXPECT_EQ(TakeLines(), Logged{"hud.callAction : action 't' already running"});
    EXPECT_EQ(action->GetCallArgumentCount(), 2u);

    // Four slots: a fifth storable argument is dropped with the same warning.
    Run("hud.stopAction ( hLocal, 't' )");
    // The action was stopped first because a running one refuses the call. The values 1, 2, true
    // and 'x' fill indices 0 to 3 and the 5 is dropped, yet the result is true.
    EXPECT_EQ(Call("callAction", "hLocal, 't', 1, 2, true, 'x', 5"), "true");
    EXPECT_EQ(TakeLines(), Logged{"Unsupported argument type"});
    EXPECT_EQ(action->GetCallArgumentCount(), 4u);
    // A boolean at index 2 shows that the new arguments replaced the old ones: appended after the
    // earlier 1 and 's', index 2 would hold the number 1.
    EXPECT_EQ(action->GetCallArgumentType(2), kValueKindBoolean);

    // Unknown and missing tags, a remote user, an action without commands.
    EXPECT_EQ(Call("callAction", "hLocal, 'zz'"), "false");
    EXPECT_EQ(Call("callAction", "hLocal, nil"), "false");
    EXPECT_EQ(Call("callAction", "hRemote, 't'"), "false");
    Run("hud.newAction ( hLocal, 'empty' )");
    EXPECT_EQ(Call("callAction", "hLocal, 'empty'"), "false");
    // Five refusals would be too many lines here: the remote user and the action without commands
    // are refused silently, so just the two tags that were not found are logged, the nil one as an
    // empty tag.
    EXPECT_EQ(TakeLines(), (Logged{"hud.callAction : action 'zz' not found", "hud.callAction : action '' not found"}));
}

// Walks one action through its states by tag. The tree is not updated in this test, so the sleep
// does not run out and each change of state comes from a script call.
TEST_F(HUDPackageActions, ActionsArePausedResumedFinishedAndStoppedByTag) {
    HUDAction* action = NewSleepingAction();
    // Not running: the commands leave it alone.
    Run("hud.pauseAction ( hLocal, 't' )");
    EXPECT_FALSE(action->IsPaused());
    EXPECT_EQ(Call("isActionRunning", "hLocal, 't'"), "false");

    EXPECT_EQ(Call("callAction", "hLocal, 't'"), "true");
    // Pausing through nil and reading back through hLocal shows that both name the same user's
    // action.
    Run("hud.pauseAction ( nil, 't' )");
    EXPECT_EQ(Call("isActionPaused", "hLocal, 't'"), "true");
    Run("hud.resumeAction ( hLocal, 't' )");
    EXPECT_EQ(Call("isActionPaused", "hLocal, 't'"), "false");
    EXPECT_EQ(Call("isActionRunning", "hLocal, 't'"), "true");
    Run("hud.finishAction ( hLocal, 't' )");
    // Finishing takes effect within the call, with no update of the tree in between, and the
    // action can be called again right after.
    EXPECT_FALSE(Tree()->IsActionRunning(action));
    EXPECT_EQ(Call("callAction", "hLocal, 't'"), "true");
    Run("hud.stopAction ( hLocal, 't' )");
    EXPECT_FALSE(Tree()->IsActionRunning(action));
    EXPECT_EQ(Call("callAction", "hLocal, 't'"), "true");
    Run("hud.pauseAllActions ( hLocal )");
    EXPECT_TRUE(action->IsPaused());
    // Stopping the actions of the remote user must not reach the local tree, so the action is
    // still running after this chunk.
    Run("hud.resumeAllActions ( hLocal ) hud.stopAllActions ( hRemote )");
    EXPECT_TRUE(Tree()->IsActionRunning(action));
    Run("hud.stopAllActions ( hLocal )");
    EXPECT_FALSE(Tree()->IsActionRunning(action));
    EXPECT_TRUE(TakeLines().empty());

    // Tags that no action has, each function with its own name; no result at all without a local user.
    const char* functions[] = {"stopAction", "pauseAction", "resumeAction", "finishAction", "isActionRunning",
                               "isActionPaused"};
    // The six functions share the wording of the warning but put their own name in it; the
    // function name added to the check tells which one failed.
    for (const char* function : functions) {
        Call(function, "hLocal, 'zz'");
        EXPECT_EQ(TakeLines(), Logged{std::string("hud.") + function + " : action 'zz' not found"}) << function;
    }
    Call("stopAction", "hLocal");
    EXPECT_EQ(TakeLines(), Logged{"hud.stopAction : action '' not found"});
    EXPECT_EQ(Call("isActionRunning", "hLocal, 'zz'"), "false");
    // Takes away the warning of the call above, so that the last check for an empty log covers
    // just the calls made without a local user.
    TakeLines();
    // An empty text means that the function returned no value, which a script can tell from the
    // false given for an unknown tag.
    EXPECT_EQ(Call("isActionRunning", "hRemote, 't'"), "");
    // Once this player is not local any more, nil has no user to stand for, and the function gives
    // no result for it either.
    local->SetLocal(false);
    EXPECT_EQ(Call("isActionRunning", "nil, 't'"), "");
    EXPECT_TRUE(TakeLines().empty());
}

// Pins the layout of an action's byte code: the command number, then for each argument a type byte
// followed by its value, and 0xFF as the end. A change to any of these bytes shows up as a
// difference in the vectors below.
TEST_F(HUDPackageActions, CommandFunctionsAppendTheirBytes) {
    Run("a = hud.newAction ( hLocal ) label = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) "
        "gone = hud.newComponent ( hLocal, 1 ) hud.destroyComponent ( gone )");
    HUDAction* action = Global<HUDAction>("a");
    const uint32_t label = Global<HUDElement>("label")->GetHandle();
    // A nil argument is written with four zero bytes, so with a zero handle the label's entry
    // could not be told from it.
    ASSERT_NE(label, 0u);

    // No command is open yet, so both push functions log the same line and append nothing; the
    // size check below confirms that the code is still empty.
    Run("hud.pushActionCommandArgument ( a, 'ab' ) hud.pushActionCommandRuntimeArgument ( a, 7 )");
    EXPECT_EQ(TakeLines(), (Logged{"HUD : Trying to push an argument into a locked action...",
                                  "HUD : Trying to push an argument into a locked action..."}));
    EXPECT_EQ(action->GetByteCode().GetSize(), 0u);

    // The arguments are pushed in the order of the expected bytes. The handle in gone still has a
    // value in Lua although its component is destroyed, and it is written like nil.
    Run("hud.beginActionCommand ( a, hud.kCommandTypeSetLabelText ) hud.pushActionCommandArgument ( a, 'ab' ) "
        "hud.pushActionCommandArgument ( a, nil ) hud.pushActionCommandArgument ( a, true ) "
        "hud.pushActionCommandArgument ( a, 1.5 ) hud.pushActionCommandArgument ( a, label ) "
        "hud.pushActionCommandArgument ( a, gone ) hud.pushActionCommandArgument ( a, {} ) "
        "hud.pushActionCommandRuntimeArgument ( a, hud.kRuntimeValueCallArgument0 ) hud.endActionCommand ( a )");
    // Numbers are stored with the lowest byte first. The string's length counts its terminator, so
    // "ab" has length 3, and 1.5, which is 0x3FC00000 as a float, becomes 00 00 C0 3F. A boolean
    // takes one byte after its type, and so does a runtime value. Together this makes 39 bytes.
    const std::vector<uint8_t> expected = {
        29,                                            // the command
        9,  3,  0, 0, 0, 'a', 'b', 0,                  // "ab"
        10, 0,  0, 0, 0,                               // nil
        1,  1,                                         // true
        8,  0,  0, 0xC0, 0x3F,                         // 1.5
        10, uint8_t(label), uint8_t(label >> 8), uint8_t(label >> 16), uint8_t(label >> 24),
        10, 0,  0, 0, 0,                               // a destroyed component
        10, 0,  0, 0, 0,                               // a table
        11, 7,                                         // runtime value
        0xFF,
    };
    EXPECT_EQ(Bytes(action->GetByteCode()), expected);
    EXPECT_TRUE(TakeLines().empty());
    // After the end the command is closed again.
    Run("hud.pushActionCommandArgument ( a, 1 )");
    // The late push must leave the 39 bytes as they are, since anything after the 0xFF would lie
    // outside the command.
    EXPECT_EQ(action->GetByteCode().GetSize(), expected.size());
}

TEST_F(HUDPackageActions, TimersTickInSecondsAndRestartFromZero) {
    Run("tk = hud.newTimer ( hLocal, 'tk' ) a = hud.newAction ( hLocal, 'a', 3 )");
    HUDTimer* timer = Global<HUDTimer>("tk");
    EXPECT_EQ(Call("getActionTag", "a"), "nil") << "a third argument: no tag";
    EXPECT_EQ(Call("getTimerTag", "hud.getTimer ( nil, 'tk' )"), "tk");
    EXPECT_EQ(Call("getTimerCount", "hLocal"), "1");
    // Indices count from zero: with one action and one timer, index 0 gives a handle and index 1
    // is past the end and gives nil.
    EXPECT_EQ(Call("getActionAt", "hLocal, 0"), "handle");
    EXPECT_EQ(Call("getTimerAt", "hLocal, 1"), "nil");

    // The tick time is stored as given, in the unit that Update adds to elapsed. After an update
    // of 2 the timer stands at 2 of 500, far from a tick, so its action does not come into play.
    Run("hud.setTimerTickTime ( tk, 500 ) hud.setTimerOnTickAction ( tk, a ) hud.startTimer ( tk )");
    EXPECT_EQ(timer->tickTime, 500.0f);
    EXPECT_EQ(timer->onTickAction, Global<HUDAction>("a"));
    Tree()->Update(2.0f);
    EXPECT_EQ(timer->elapsed, 2.0f);
    Run("hud.stopTimer ( tk )");
    EXPECT_EQ(timer->flags, 0u);
    // Stopping clears the flags but keeps the elapsed time; it is the next start that sets it to
    // zero.
    EXPECT_EQ(timer->elapsed, 2.0f);
    Run("hud.startTimer ( tk )");
    EXPECT_EQ(timer->flags, HUDTimer::kRunning);
    EXPECT_EQ(timer->elapsed, 0.0f);
    // A paused timer resumes with its time.
    timer->elapsed = 3.0f;
    // The paused state is written straight into the fields. Starting from it clears the paused bit
    // and keeps the 3 seconds, unlike a start from the stopped state.
    timer->flags = HUDTimer::kRunning | HUDTimer::kPaused;
    Run("hud.startTimer ( tk ) hud.setTimerOnTickAction ( tk, nil )");
    EXPECT_EQ(timer->elapsed, 3.0f);
    EXPECT_EQ(timer->flags, HUDTimer::kRunning);
    EXPECT_EQ(timer->onTickAction, Global<HUDAction>("a")) << "a bad action leaves the timer's action";
    // No action has the tag 'missing', so the second call has nothing to destroy, and the count of
    // actions stays at 1.
    Run("hud.destroyTimer ( tk ) hud.destroyAction ( hud.getAction ( nil, 'missing' ) )");
    EXPECT_EQ(Tree()->GetTimerCount(), 0u);
    EXPECT_EQ(Tree()->GetActionCount(), 1u);
}

TEST_F(HUDPackageActions, TemplateInstancesAreMadeAndDestroyedUnderAPrefix) {
    // The test owns the reference it gets from the factory and gives it back with Release at the
    // end; in between, scripts find the template by its name.
    HUDTemplate* menu =
        static_cast<HUDTemplate*>(GetResourceFactory()->CreateResource(kResourceTypeHUD, String("Menu")));
    ASSERT_NE(menu, nullptr);
    menu->AddElement(String("title"), kComponentTypeLabel);
    menu->AddAction(String("greet"))->commands.Add(String("<13><1,1>0"));
    menu->AddTimer(String("clock"));
    menu->SetInitialAction(String("greet"));

    // An instance's tags are the prefix, a dot and the template's own tag, so 'P' and "title" make
    // "P.title". The initial action is running as soon as the instance is made.
    EXPECT_EQ(Call("newTemplateInstance", "hLocal, 'Menu', 'P'"), "true");
    EXPECT_EQ(Call("getComponentTag", "hud.getComponent ( hLocal, 'P.title' )"), "P.title");
    EXPECT_TRUE(Tree()->IsActionRunning(Tree()->GetAction("P.greet")));
    EXPECT_NE(Tree()->GetTimer("P.clock"), nullptr);
    // Here a nil user is refused instead of standing for the local one. The other cases are a
    // remote user, an unknown, empty or nil template name and a missing prefix.
    const char* refused[] = {
        "hRemote, 'Menu', 'X'", "nil, 'Menu', 'X'", "hLocal, 'Nothing', 'X'", "hLocal, '', 'X'",
        "hLocal, nil, 'X'",     "hLocal, 'Menu'",
    };
    for (const char* arguments : refused) EXPECT_EQ(Call("newTemplateInstance", arguments), "false") << arguments;
    EXPECT_EQ(remote->GetHUDTree()->GetComponentCount(), 0u);

    // The prefix exists in the local tree only, so asking for the remote user must leave the one
    // component in place.
    Run("hud.destroyTemplateInstance ( hRemote, 'P' )");
    EXPECT_EQ(Tree()->GetComponentCount(), 1u);
    // No prefix, nil or empty, is the empty one: the tags that begin with "." go.
    for (const char* none : {"nil", "''"}) {
        Run("hud.newComponent ( hLocal, hud.kComponentTypeLabel, '.dot' )");
        Run(std::string("hud.destroyTemplateInstance ( hLocal, ") + none + " )");
        EXPECT_EQ(Tree()->GetComponent(".dot"), nullptr) << none;
        // The prefix has to match at the start of the tag: "P.title" contains a dot but does not
        // begin with one, so it stays.
        EXPECT_NE(Tree()->GetComponent("P.title"), nullptr) << none;
    }
    Run("hud.destroyTemplateInstance ( hLocal, 'P' )");
    // The counts cannot be negative, so a sum of zero means that the component, the action and the
    // timer are all gone.
    EXPECT_EQ(Tree()->GetComponentCount() + Tree()->GetActionCount() + Tree()->GetTimerCount(), 0u);
    menu->Release();
}

TEST_F(HUDPackageActions, SoundsPlayAtVolumesClampedToOne) {
    ResourceFactory* factory = GetResourceFactory();
    SoundBank* bank = static_cast<SoundBank*>(factory->CreateResource(kResourceTypeSoundBank, String("Sounds")));
    ASSERT_NE(bank, nullptr);
    // Puts "Beep" in slot 0 and "Buzz" in slot 1. The test drops its own references once the bank
    // has the sounds, and their names are read through the bank later.
    for (uint32_t i = 0; i < 2; ++i) {
        Resource* sound = factory->CreateResource(kResourceTypeSound, String(i == 0 ? "Beep" : "Buzz"));
        ASSERT_NE(sound, nullptr);
        bank->SetSound(i, static_cast<SNDSound*>(sound));
        sound->Release();
    }
    EXPECT_EQ(Call("setSoundBank", "nil, 'Sounds'"), "true");
    EXPECT_EQ(Tree()->GetSoundBank(), bank);
    // An unknown name fails and keeps the current bank, whereas the empty name further down
    // succeeds and removes it.
    EXPECT_EQ(Call("setSoundBank", "hLocal, 'Nothing'"), "false");
    EXPECT_EQ(Tree()->GetSoundBank(), bank);
    EXPECT_EQ(Call("setSoundBank", "hRemote, 'Sounds'"), "false");
    EXPECT_EQ(Call("getSoundBankName", "nil"), "Sounds");
    EXPECT_EQ(Call("getSoundName", "hLocal, 1"), "Buzz");
    EXPECT_EQ(Call("getSoundName", "hLocal, -1"), "");

    // The volume 510 is stored as 1.0 and -10 as 0.0. The third call is for the remote user and
    // opens no channel in the local tree, hence the count of 2.
    Run("hud.playSound ( hLocal, 0, 510, false ) hud.playSound ( hLocal, 1, -10, true, 500 ) "
        "hud.playSound ( hRemote, 0, 1, false )");
    ASSERT_EQ(Tree()->GetSoundChannelCount(), 2u);
    EXPECT_EQ(Tree()->GetSoundChannel(0).volume, 1.0f);
    EXPECT_EQ(Tree()->GetSoundChannel(1).volume, 0.0f);
    EXPECT_EQ(Call("isSoundPlaying", "hRemote, 0"), "false");

    EXPECT_EQ(Call("setSoundBank", "hLocal, ''"), "true");
    EXPECT_EQ(Tree()->GetSoundBank(), nullptr);
    bank->Release();
}

TEST_F(HUDPackageActions, CursorFocusAndModalMode) {
    EXPECT_EQ(Call("getCursorPosition", "hRemote"), "50, 50");
    Run("hud.setCursorPosition ( hLocal, 75, 25 ) hud.setCursorVisible ( hLocal, false ) "
        "hud.forceCursorShape ( hLocal, hud.kCursorShapeDefault )");
    // Scripts give the cursor in percent from 0 to 100, the tree keeps it from -1 to 1: 75 / 50 -
    // 1 = 0.5 and 25 / 50 - 1 = -0.5. Neither axis is flipped.
    EXPECT_EQ(Tree()->GetCursorPosition().x, 0.5f);
    EXPECT_EQ(Tree()->GetCursorPosition().y, -0.5f);
    EXPECT_EQ(Call("getCursorPosition", "hLocal"), "75, 25");
    EXPECT_FALSE(Tree()->IsCursorVisible());
    EXPECT_EQ(Tree()->GetForcedCursorShape(), HUDTree::kCursorShapeDefault);
    Run("hud.forceCursorShape ( hLocal, hud.kCursorShapeNone ) hud.setCursorPosition ( hRemote, 0, 0 )");
    EXPECT_EQ(Tree()->GetForcedCursorShape(), HUDTree::kCursorShapeNone);
    EXPECT_EQ(Call("getCursorPosition", "hLocal"), "75, 25");

    // The button is 20 percent wide and high and gets no position, yet it is found at 50, 50
    // below, so a new component lies over the centre.
    Run("b = hud.newComponent ( hLocal, hud.kComponentTypeButton, 'b' ) "
        "l = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) hud.setComponentSize ( b, 20, 20 ) "
        "hud.setComponentPosition ( l, 10, 10 )");
    // A label cannot take the focus, a button can.
    EXPECT_EQ(Call("setFocus", "l"), "false");
    EXPECT_EQ(Call("setFocus", "b"), "true");
    EXPECT_EQ(Call("getComponentTag", "hud.getFocusedComponent ( hLocal )"), "b");
    EXPECT_EQ(Call("killFocus", "hLocal"), "true");
    EXPECT_EQ(Call("getFocusedComponent", "hLocal"), "nil");
    EXPECT_EQ(Call("killFocus", "hRemote"), "false");
    EXPECT_EQ(Call("getComponentTag", "hud.getComponentAtPoint ( hLocal, 50, 50 )"), "b");
    EXPECT_EQ(Call("getComponentAtPoint", "hLocal, 5, 5"), "nil");
    EXPECT_EQ(Call("enterModalMode", "b"), "true");
    // A component that is already modal is refused instead of being stacked twice, so one
    // leaveModalMode is enough to empty the stack.
    EXPECT_EQ(Call("enterModalMode", "b"), "false");
    Run("hud.leaveModalMode ( b )");
    EXPECT_EQ(Tree()->GetModalStackCount(), 0u);
}

TEST_F(HUDPackageActions, MoviesMapsAndOutputs) {
    Run("m = hud.newComponent ( hLocal, hud.kComponentTypeMovie ) box = hud.newComponent ( hLocal, 1 ) "
        "child = hud.newComponent ( hLocal, 4 ) hud.setComponentContainer ( child, box )");
    HUDElement* m = Global<HUDElement>("m");
    MOVMovie* movie = static_cast<MOVMovie*>(GetResourceFactory()->CreateResource(kResourceTypeMovie, String("Clip")));
    ASSERT_NE(movie, nullptr);
    m->SetMovie(movie);
    // From here on the component keeps the movie alive. The pointer is good only until
    // setMovieClip with an empty name takes the movie out, and it is not used after that.
    movie->Release();

    Run("hud.setMovieTransparentColor ( m, 1, 2, 3, 0 )");
    EXPECT_EQ(movie->GetTransparentColor(), 0x01020300u);
    EXPECT_NE(movie->GetFlags() & MOVMovie::kColorKey, 0u);
    Run("hud.setMovieTransparentColor ( m, 1, 2, 3, 65535 )");
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kColorKey, 0u) << "-1 as a 16-bit integer clears the key";
    // The colour takes the low byte of each part: 300 is 0x12C, which leaves 0x2C. The child has
    // no movie, so its call must pass without touching this one.
    Run("hud.setMovieTransparentColor ( m, 9, 9, 9, 300 ) hud.setMovieTransparentColor ( child, 1, 1, 1, -1 )");
    EXPECT_EQ(movie->GetTransparentColor(), 0x0909092Cu);
    Run("hud.playMovie ( m )");
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kPaused, 0u);
    Run("hud.pauseMovie ( m )");
    EXPECT_NE(movie->GetFlags() & MOVMovie::kPaused, 0u);
    EXPECT_EQ(Call("getMoviePlaybackProgress", "child"), "0");

    // An empty name removes the movie; a name that finds none leaves the component without one.
    EXPECT_EQ(Call("setMovieClip", "m, ''"), "true");
    EXPECT_EQ(m->GetMovie(), nullptr);
    EXPECT_EQ(Call("setMovieClip", "m, 'Nothing'"), "false");
    // The external variant answers false for an empty name, where setMovieClip answers true.
    EXPECT_EQ(Call("setMovieExternalClip", "m, ''"), "false");
    EXPECT_EQ(Call("setMovieExternalClip", "m, '../outside.ogg'"), "false");
    EXPECT_EQ(m->GetMovie(), nullptr);

    // These setters push no result even when the name finds nothing, so the text is empty and not
    // "false".
    EXPECT_EQ(Call("setRenderMap", "m, 'Nothing'"), "");
    EXPECT_EQ(Call("setPixelMap", "m, ''"), "");
    EXPECT_EQ(Call("getRenderMapName", "m"), "");
    EXPECT_EQ(Call("getPixelMap", "m"), "nil");
    EXPECT_EQ(Call("setComponentOffscreenOutput", "child, 'Map'"), "false");
    EXPECT_EQ(Call("enableOffscreenOutput", "hLocal, 'Map', true"), "false");
}

TEST_F(HUDPackageActions, DefaultsOfTheUsersHUD) {
    // Only the low byte of the alpha is kept: 260 - 256 = 4. The write for the remote user is
    // ignored, and that tree's colour stays 0.
    Run("hud.setDefaultTextShadowColor ( nil, 1, 2, 3, 260 ) hud.setDefaultTextShadowColor ( hRemote, 9, 9, 9, 9 )");
    EXPECT_EQ(Tree()->GetDefaultTextShadowColor(), 0x01020304u);
    EXPECT_EQ(remote->GetHUDTree()->GetDefaultTextShadowColor(), 0u);
    EXPECT_EQ(Call("getDefaultTextShadowColor", "hLocal"), "1, 2, 3, 4");

    Run("a = hud.newAction ( hLocal ) hud.setDefaultOnClickAction ( nil, a ) hud.setDefaultOnClickedAction ( hLocal, a )");
    HUDAction* action = Global<HUDAction>("a");
    EXPECT_EQ(Tree()->GetDefaultOnClickAction(), action);
    // Neither nil nor a handle of another kind, here a user's, clears a default action; the one
    // set before stays.
    Run("hud.setDefaultOnClickAction ( hLocal, nil ) hud.setDefaultOnClickedAction ( hLocal, hLocal )");
    EXPECT_EQ(Tree()->GetDefaultOnClickAction(), action);
    EXPECT_EQ(Tree()->GetDefaultOnClickedAction(), action);

    EXPECT_EQ(Call("setDefaultFont", "hLocal, 'Nothing'"), "false");
    // The empty name counts as success and leaves no default font, while an unknown name is a
    // failure.
    EXPECT_EQ(Call("setDefaultFont", "nil, ''"), "true");
    EXPECT_EQ(Call("getDefaultFontName", "hLocal"), "");
    EXPECT_EQ(Call("setDefaultFont", "hRemote, ''"), "false");
}

}  // namespace

}  // namespace HUDPackageActionsTestFile
