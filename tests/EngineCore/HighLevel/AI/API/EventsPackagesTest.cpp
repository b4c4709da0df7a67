// Tests of the events, AI models and variables of the object and user packages and of the scene package's users,
// tags, object list and runtime objects, called from Lua on a scene with an AI object joined by the local user;
// queued events are read back from the game's message queue.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"
#include "MessageQueueText.h"

namespace EventsPackagesTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Drives the Lua AI packages against a small live scene. SetUp builds a shape, box, and gives it
// and the local user the same model, Folder/M, whose handlers write what they receive into the Lua
// global trace. Tests run script text and then check one of two outlets: immediate events show up
// in trace, while queued and posted ones stay in the message manager, where Queued and Delayed
// turn them into text. The scripts run while a separate driver object's model instance is pushed
// as running, and TearDown pops it again.
class EventsPackages : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpHost("object");
        // The casts give the three singletons one pointer type; without them the braced list has
        // no common element type and the loop does not compile.
        for (ScriptAPIPackage* package : {static_cast<ScriptAPIPackage*>(&AIScriptAPI_Object::GetInstance()),
                                          static_cast<ScriptAPIPackage*>(&AIScriptAPI_Scene::GetInstance()),
                                          static_cast<ScriptAPIPackage*>(&AIScriptAPI_User::GetInstance())}) {
            ASSERT_TRUE(engine->RegisterPackage(package));
        }
        SetUpScene();
        SetHandle("hScene", kAIHandleKindScene, scene);
        box = NewObject("hBox", kTypeShape);
        ASSERT_NE(box, nullptr);
        model = NewModel("Folder/M");
        ASSERT_NE(model, nullptr);
        AddVariable(model, "n", 1.0f);
        // The null object value makes o an object variable that is still empty. Later cases store
        // hBox in it, see hScene refused and set it back to nil.
        Add(model->GetVariables(), "o").value.SetObjectValue(nullptr);
        // The handler records its extra arguments (after the owner's `this`) by type.
        AddHandler(model, "onE", R"(
            local s = "onE"
            for i = 1, arg.n do
                local v = arg[ i ]
                if type ( v ) == "userdata" then v = "handle" else v = tostring ( v ) end
                s = s .. " " .. v
            end
            trace = ( trace or "" ) .. s .. ";")");
        // arg.n counts nil arguments too and leaves out the owner's this, so an event sent without
        // arguments records "count 0;".
        AddHandler(model, "onCount", "trace = ( trace or '' ) .. 'count ' .. arg.n .. ';'");
        // Both owners share this one model, so the handler cannot tell from its own text whom it
        // runs for. The test sets the global sOwner before sending the event to choose the branch.
        AddHandler(model, "onRemoveSelf", "if sOwner == 'user' then user.removeAIModel ( hUser, 'Folder/M' ) "
                                           "else object.removeAIModel ( hBox, 'Folder/M' ) end");
        ASSERT_TRUE(box->CreateAIController());
        ASSERT_NE(box->GetAIController()->AddModel(model), nullptr);
        // The controller is only checked here, not created as for box: the local user must already
        // have one from the scene set-up.
        ASSERT_NE(user->GetAIController(), nullptr);
        ASSERT_NE(user->GetAIController()->AddModel(model), nullptr);
        manager = game->GetMessageManager();
        ASSERT_NE(manager, nullptr);
        // The calls run inside an AI call of a model of its own, as scripts do: handles live until it ends.
        AIModel* driverModel = NewModel("Driver");
        Object* driver = NewObject("hDriver", kTypeDummy);
        ASSERT_TRUE(driver->CreateAIController());
        AIModelInstance* instance = driver->GetAIController()->AddModel(driverModel);
        ASSERT_TRUE(AIModelInstance::PushRunning(instance));
        // Set only once the push has succeeded, so that TearDown pops exactly what was pushed.
        running = true;
    }
    // GoogleTest calls this even when an assertion has ended SetUp early, hence the check of
    // running. The pop comes before the base class takes down what the running instance belongs
    // to.
    void TearDown() override {
        if (running) AIModelInstance::PopRunning();
        ObjectPackageFixture::TearDown();
    }

    // The messages of a queue (MessageQueueText.h), objects as "none", "box" or "object".
    std::string Read(const CommandBuffer& queue, bool delayed) const {
        // The leading number of each message does not identify the target: it is 1 for hBox and
        // for hOther alike. Only object arguments go through this callback.
        return MessageQueueText::Read(queue, delayed, [this](uint32_t handle) -> std::string {
            // Handle 0 is how a nil argument reads back from the queue, so nil sent from Lua
            // appears as "none" in the expected texts.
            return handle == 0 ? "none" : handle == box->GetHandle() ? "box" : "object";
        });
    }
    std::string Queued() const { return Read(manager->GetQueue(), false); }
    // The text does not show the delay: events posted with 0.5 and with 2 are expected in the same
    // form as sent ones.
    std::string Delayed() const { return Read(manager->GetDelayedQueue(), true); }

    Object* box = nullptr;
    AIModel* model = nullptr;
    AIMessageManager* manager = nullptr;
    bool running = false;
};

// Sends one argument list through five functions and compares both queues and the log each time,
// so an event that lands in the wrong queue fails as well as one with wrong arguments.
TEST_F(EventsPackages, QueuedEventsCarryTheirArgumentsAndLogWhatTheyLeaveOut) {
    // The first two values name the model and the event. Of the seven arguments after them, the
    // first five can be queued; hScene and the table cannot, and each accounts for one log line.
    const std::string extra = R"("Folder/M", "onE", 1, "s", true, nil, hBox, hScene, { })";
    const std::string handleText = "Unsupported handle argument type : only use object handles";
    const std::string argumentText = "Unsupported argument : please contact support (because it should be)";
    // Folder/M is queued under its short name M. The nil keeps its place as "none", while the two
    // unsupported values at the end leave nothing behind.
    const std::string sent = "M: onE 1 s true none box;";
    const struct {
        const char* label;
        std::string call;
        // One call can queue several messages: sendEventToAllUsers expects a 34 message followed
        // by a 17 message, both with the full arguments.
        std::string queued;
        std::string delayed;
        // The level differs by package: the object functions log these lines as 'E', the scene and
        // user functions as 'W'. Only object.sendEvent puts its own name in front.
        char level;
        std::string prefix;
    } cases[] = {
        {"object.sendEvent", "object.sendEvent ( hBox, " + extra + " )", "1 " + sent, "", 'E', "object.sendEvent: "},
        {"object.postEvent", "object.postEvent ( hBox, 0.5, " + extra + " )", "", "1 " + sent, 'E', ""},
        {"scene.sendEventToAllUsers", "scene.sendEventToAllUsers ( hScene, " + extra + " )",
         "34 " + sent + "17 " + sent, "", 'W', ""},
        {"user.sendEvent", "user.sendEvent ( hUser, " + extra + " )", "17 " + sent, "", 'W', ""},
        {"user.postEvent", "user.postEvent ( hUser, 2, " + extra + " )", "", "17 " + sent, 'W', ""},
    };
    for (const auto& test : cases) {
        // Nothing in the test delivers the messages, so without this the next case would also read
        // those of the case before.
        manager->Clear();
        LogRecorder log;
        Run(test.call);
        EXPECT_EQ(Queued(), test.queued) << test.label;
        EXPECT_EQ(Delayed(), test.delayed) << test.label;
        std::string lines;
        // Level, category and text are joined into one string, so the comparison also fixes the
        // order: the handle line comes first because hScene stands before the table in the
        // arguments.
        for (const auto& line : log.Get()) lines += std::string(1, line.level) + std::to_string(line.category) + " " + line.text + "|";
        // Each call logs its two lines once, however many messages carry the arguments.
        const std::string expected = std::string(1, test.level) + "5 " + test.prefix + handleText + "|" + std::string(1, test.level) + "5 " + test.prefix + argumentText + "|";
        EXPECT_EQ(lines, expected) << test.label;
    }
    // No model name: nothing is sent; a bad target: nothing is queued or logged.
    manager->Clear();
    // The first two calls lack a usable model name (a number and nil); the last two pass a handle
    // of the wrong kind, a scene for an object and an object for a user.
    Run("scene.sendEventToAllUsers ( hScene, 5, 'onE' ) scene.sendEventToAllObjects ( hScene, nil, 'onE' )"
        "object.sendEvent ( hScene, 'M', 'onE', { } ) user.sendEvent ( hBox, 'M', 'onE' )");
    EXPECT_EQ(Queued(), "");
    // A model name without text sends nothing, and its arguments do not join the next message.
    Run("object.sendEvent ( hBox, nil, 'onE', 1 ) object.postEvent ( hBox, 1, true, 'onE', 2 )"
        "user.sendEvent ( hUser, nil, 'onE', 3 ) object.sendEvent ( hBox, 'M', 'onE', 4 )");
    // If the refused calls left their arguments behind, the message would read something like "onE
    // 1 3 4"; only the 4 of the valid call may appear.
    EXPECT_EQ(Queued(), "1 M: onE 4;");
    EXPECT_EQ(Delayed(), "");
}

// With '*' as the model name, every model that handles the event gets a message under its short
// name. Here that is M on hBox and Second on hOther.
TEST_F(EventsPackages, EventsToAllObjectsReachTheModelsByTheirOwnNames) {
    Object* other = NewObject("hOther", kTypeDummy);
    AIModel* second = NewModel("Second");
    // An empty body is enough, since having the handler is what counts and the queue is only read,
    // never run. Silent gets no handler and must be passed over.
    AddHandler(second, "onE", "");
    AIModel* silent = NewModel("Silent");
    ASSERT_TRUE(other->CreateAIController());
    ASSERT_NE(other->GetAIController()->AddModel(second), nullptr);
    ASSERT_NE(other->GetAIController()->AddModel(silent), nullptr);
    manager->Clear();
    Run("scene.sendEventToAllObjects ( hScene, '*', 'onE', 7 )");
    const std::string all = Queued();
    // The two messages are searched for separately, so the test does not depend on the order in
    // which the scene's objects are visited.
    EXPECT_NE(all.find("1 M: onE 7;"), std::string::npos) << all;
    EXPECT_NE(all.find("1 Second: onE 7;"), std::string::npos) << all;
    EXPECT_EQ(all.find("Silent"), std::string::npos) << all;
    // The exact count also catches messages the searches do not look for, such as one to the
    // driver's model, which has no onE either.
    EXPECT_EQ(manager->GetQueuedMessageCount(), 2u);
    manager->Clear();
    Run("scene.sendEventToAllObjects ( hScene, 'Second', 'onE' ) scene.sendEventToAllObjects ( hScene, 'M', 'onE' )");
    // A name other than '*' is matched against the full name: Second has no folder and is found,
    // but 'M' queues nothing although hBox carries Folder/M.
    EXPECT_EQ(Queued(), "1 Second: onE;");
}

// Immediate events run the handler inside the sending call, so results are read from trace instead
// of the queue.
TEST_F(EventsPackages, ImmediateEventsRunNestedAndKeepToSixtyFourArguments) {
    LogRecorder log;
    // The object takes its place (it reads as nil here: the test scene is not among the game's loaded scenes).
    Run("object.sendEventImmediate ( hBox, 'Other/M', 'onE', 1, 's', true, nil, hBox, 2 ) trace = trace .. 'after;'");
    // "after" following the handler's text shows that the handler finished before the next
    // statement ran. Other/M still reached Folder/M, so the folder part is not compared. The two
    // nils are the sent nil and hBox; had hBox been dropped, only one would stand before the 2.
    EXPECT_EQ(TakeTrace(), "onE 1 s true nil nil 2;after;");
    // Nothing is returned, and an unknown model reads no argument and logs nothing.
    EXPECT_EQ(Call("sendEventImmediate", "hBox, 'M', 'onCount'"), "");
    EXPECT_EQ(TakeTrace(), "count 0;");
    // Drops whatever the calls above logged, so that the checks below count only lines from here
    // on.
    log.Clear();
    Run("object.sendEventImmediate ( hBox, 'Nobody', 'onE', { } ) user.sendEventImmediate ( hUser, 'Nobody', 'onE', { } )");
    EXPECT_TRUE(log.Get().empty());
    std::string seventy;
    // Builds ", 0, 1" and so on up to 69; the leading comma lets the text be appended straight
    // after the event name.
    for (int i = 0; i < 70; ++i) seventy += ", " + std::to_string(i);
    Run("object.sendEventImmediate ( hBox, 'M', 'onCount'" + seventy + " )");
    Run("user.sendEventImmediate ( hUser, 'M', 'onCount'" + seventy + " )");
    // Of 70 arguments the handler gets 64, and the last six are cut off. The cut is silent, as the
    // exact count of three log lines further down leaves no room for it.
    EXPECT_EQ(TakeTrace(), "count 64;count 64;");
    Run("user.sendEventImmediate ( hUser, 'M', 'onE', { }, hScene, 2 ) object.sendEventImmediate ( hBox, 'M', 'onE', { } )");
    // Unsupported values are left out without a gap, so the 2 sent third arrives first. An object
    // handle that cannot be resolved behaves differently and arrives as nil.
    EXPECT_EQ(TakeTrace(), "onE 2;onE;");
    ASSERT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(log.Get()[0].text, "user.sendEventImmediate ( ) : Unsupported argument : please contact support (because it should be)");
    EXPECT_EQ(log.Get()[1].text, "user.sendEventImmediate ( ) : Unsupported handle argument type : only use object handles");
    EXPECT_EQ(log.Get()[2].text, "object.sendEventImmediate: Unsupported argument : please contact support (because it should be)");
    for (const auto& line : log.Get()) EXPECT_EQ(line.level, 'E');
}

// Runs the same cases for both packages and pins down which name form each function takes.
// Querying, events and variables use M; hasAIModel even refuses Folder/M. Adding, enabling and
// removing need the full name. The enable case shows it: disabling "M" does nothing, so the first
// event is counted; disabling "Folder/M" stops the second; enabling it lets the third through,
// giving "count 0;count 0;".
TEST_F(EventsPackages, ModelsAndVariablesOfObjectsAndUsers) {
    GamePlayer* remote = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
    ASSERT_NE(remote, nullptr);
    // A user that is not local has no models here: queries return defaults such as 0, false or
    // nil, and adding a model or setting a variable is refused.
    remote->SetLocal(false);
    SetHandle("hRemote", kAIHandleKindUser, remote);
    // The script returns a list of label, function and expected text, with several results joined
    // by ", "; "Folder/M, , " is thus a name and two empty strings. Cases build on each other and
    // need their order: 3.5 stored from text must survive the refused boolean, and adding the
    // model twice still counts 1. A model that removes itself from its own handler stays, which
    // the removals after the list rely on.
    RunCases(R"(
        local tCases, nCases = { }, 0
        local function Add ( sLabel, f, sWant ) nCases = nCases + 1 tCases[ nCases ] = { sLabel, f, sWant } end
        for _, t in ipairs ( { { object, hBox, "object" }, { user, hUser, "user" } } ) do
            local p, h, s = t[ 1 ], t[ 2 ], t[ 3 ]
            Add ( s .. " short name", function ( ) return p.hasAIModel ( h, "M" ), p.hasAIModel ( h, "Folder/M" ) end, "true, false" )
            Add ( s .. " handler", function ( ) return p.hasAIEventHandler ( h, "M", "onE" ), p.hasAIEventHandler ( h, "M", "onX" ) end, "true, false" )
            Add ( s .. " full names", function ( ) return p.getAIModelNameAt ( h, 0 ), p.getAIModelNameAt ( h, -1 ),
                p.getAIModelNameAt ( h, p.getAIModelCount ( h ) ) end, "Folder/M, , " )
            Add ( s .. " enable by full name only", function ( ) p.enableAIModel ( h, "M", false ) p.sendEventImmediate ( h, "M", "onCount" )
                p.enableAIModel ( h, "Folder/M", false ) p.sendEventImmediate ( h, "M", "onCount" )
                p.enableAIModel ( h, "Folder/M", true ) p.sendEventImmediate ( h, "M", "onCount" )
                local r = trace trace = nil return r end, "count 0;count 0;" )
            Add ( s .. " number from text", function ( ) return p.setAIVariable ( h, "M", "n", "3.5" ), p.getAIVariable ( h, "M", "n" ) end, "true, 3.5" )
            Add ( s .. " number from a boolean", function ( ) return p.setAIVariable ( h, "M", "n", true ), p.getAIVariable ( h, "M", "n" ) end, "false, 3.5" )
            Add ( s .. " object", function ( ) return p.setAIVariable ( h, "M", "o", hBox ), p.setAIVariable ( h, "M", "o", hScene ) end, "true, false" )
            Add ( s .. " object to nil", function ( ) return p.setAIVariable ( h, "M", "o", nil ), p.getAIVariable ( h, "M", "o" ) end, "true, nil" )
            Add ( s .. " missing variable", function ( ) return p.setAIVariable ( h, "M", "x", 1 ), p.getAIVariable ( h, "M", "x" ) end, "false, nil" )
            Add ( s .. " no state", function ( ) return p.getAIState ( h, "M" ) end, "" )
            Add ( s .. " added twice", function ( ) return p.addAIModel ( h, "Folder/M" ), p.addAIModel ( h, "Folder/M" ), p.getAIModelCount ( h ) end, "true, true, 1" )
            Add ( s .. " unknown model", function ( ) return p.addAIModel ( h, "Nowhere" ), p.addAIModel ( h, "" ) end, "false, false" )
            Add ( s .. " a model removing itself stays", function ( ) sOwner = s p.sendEventImmediate ( h, "M", "onRemoveSelf" ) return p.getAIModelCount ( h ) end, "1" )
        end
        Add ( "remote user defaults", function ( ) return user.isLocal ( hRemote ), user.getID ( hRemote ), user.getAIModelCount ( hRemote ),
            user.hasAIModel ( hRemote, "M" ), user.getAIVariable ( hRemote, "M", "n" ), user.setAIVariable ( hRemote, "M", "n", 1 ),
            user.addAIModel ( hRemote, "Folder/M" ), user.getMainObject ( hRemote ) end, "false, 7, 0, false, nil, false, false, nil" )
        Add ( "local user", function ( ) return user.isLocal ( hUser ), user.getID ( hUser ), user.getMainCamera ( hUser ) end, "true, 0, nil" )
        Add ( "inactive flag", function ( ) object.setReceivesCustomAIEventsWhenInactive ( hBox, true )
            local b = object.getReceivesCustomAIEventsWhenInactive ( hBox )
            object.setReceivesCustomAIEventsWhenInactive ( hBox, false )
            return b, object.getReceivesCustomAIEventsWhenInactive ( hBox ) end, "true, false" )
        return tCases
    )");
    // The object's last model takes its AI controller; the user keeps its controller.
    Run("object.removeAIModel ( hBox, 'M' ) user.removeAIModel ( hUser, 'M' )");
    // The short name M does not match for removal, so the model is still there.
    EXPECT_EQ(box->GetAIController()->GetInstanceCount(), 1u);
    // The same full-name removal that had no effect from within the model's own handler works
    // here, because the model running now is the driver's.
    Run("object.removeAIModel ( hBox, 'Folder/M' ) user.removeAIModel ( hUser, 'Folder/M' )");
    EXPECT_EQ(box->GetAIController(), nullptr);
    EXPECT_FALSE(box->GetFlags() & kObjectHasAIController);
    // An object without a controller reports zero models instead of failing.
    EXPECT_EQ(Eval("object.getAIModelCount ( hBox )"), "0");
    ASSERT_NE(user->GetAIController(), nullptr);
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), 0u);
}

TEST_F(EventsPackages, SceneTagsObjectsAndRuntimeObjects) {
    Object* second = NewObject("hSecond", kTypeDummy);
    ASSERT_NE(second, nullptr);
    // A second scene supplies an object that is valid but foreign to hScene, to check that tagging
    // refuses it and that its tag reads as empty.
    Scene* elsewhere = KernelServices::GetSceneFactory()->CreateScene(String("Elsewhere"), String());
    ASSERT_NE(elsewhere, nullptr);
    Object* stranger = KernelServices::GetObjectFactory()->CreateObject(kTypeDummy, 0);
    ASSERT_TRUE(elsewhere->AddObject(stranger));
    SetHandle("hStranger", kAIHandleKindObject, stranger);
    // Taken before the runtime object is created, so it serves both as the base for the new count
    // and as the zero-based index where that object must appear.
    const uint32_t loaded = scene->GetObjectCount();
    LogRecorder log;
    // The cases share the tags they set, so their order matters. hBox gets "aa" before hSecond
    // gets "b", yet index 0 gives "b": the index does not follow the order of tagging. A tag held
    // by another object is refused, setting an object's own tag again succeeds, and an empty tag
    // removes it, also when there is none.
    RunCases(R"(
        return {
            { "name, users", function ( ) return scene.getName ( hScene ), scene.getUserCount ( hScene ),
                scene.getUserAt ( hScene, 0 ), scene.getUserAt ( hScene, 1 ), scene.getUserAt ( hScene, -1 ) end,
                "Cases, 1, handle, nil, nil" },
            { "tags", function ( ) return scene.setObjectTag ( hScene, hBox, "aa" ), scene.setRuntimeObjectTag ( hScene, hSecond, "b" ),
                scene.getTaggedObjectCount ( hScene ), scene.getTaggedObjectTagAt ( hScene, 0 ), scene.getTaggedObjectTagAt ( hScene, 1 ),
                scene.getTaggedObjectTagAt ( hScene, 2 ), scene.getTaggedObjectAt ( hScene, -1 ) end, "true, true, 2, b, aa, , nil" },
            { "a tag in use", function ( ) return scene.setObjectTag ( hScene, hSecond, "aa" ), scene.getObjectTag ( hScene, hBox ),
                scene.setObjectTag ( hScene, hBox, "aa" ) end, "false, aa, true" },
            { "untag", function ( ) return scene.setObjectTag ( hScene, hBox, "" ), scene.getObjectTag ( hScene, hBox ),
                scene.getTaggedObject ( hScene, "aa" ), scene.setObjectTag ( hScene, hBox, "" ) end, "true, , nil, true" },
            { "another scene's object", function ( ) return scene.setObjectTag ( hScene, hStranger, "c" ),
                scene.getObjectTag ( hScene, hStranger ) end, "false, " },
            { "object list ends", function ( ) return scene.getObjectAt ( hScene, -1 ), scene.getObjectAt ( hScene, scene.getObjectCount ( hScene ) ) end, "nil, nil" },
        }
    )");
    bool inUse = false;
    // Searches the recorded lines for the message instead of comparing the whole log, so other
    // lines from these cases do not matter.
    for (const auto& line : log.Get()) inUse = inUse || line.text == "Tag 'aa' already in use";
    EXPECT_TRUE(inUse);
    // An empty runtime object: visible, with a runtime identifier, listed after the loaded objects.
    Run("hRuntime = scene.createRuntimeObject ( hScene, '' )");
    ASSERT_EQ(Eval("type ( hRuntime )"), "userdata");
    // The userdata's pointer value is itself the handle number, not an address to read from. The
    // comma expression pushes hRuntime before lua_touserdata is entered, so index -1 refers to it.
    Object* runtime = static_cast<Object*>(engine->GetHandleObject(static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(lua_touserdata(Lua(), (lua_getglobal(Lua(), "hRuntime"), -1))))));
    // Balances the push hidden inside the expression above.
    lua_pop(Lua(), 1);
    ASSERT_NE(runtime, nullptr);
    EXPECT_GE(runtime->GetID(), 0x80000008u);
    EXPECT_TRUE(runtime->GetFlags() & kObjectVisible);
    EXPECT_EQ(runtime->GetScene(), scene);
    EXPECT_EQ(scene->GetObjectCount(), loaded + 1);
    EXPECT_EQ(Eval("object.isEqualTo ( scene.getObjectAt ( hScene, " + std::to_string(loaded) + " ), hRuntime )"), "true");
    // Only an empty name asks for an empty object; a name that matches no model creates nothing.
    EXPECT_EQ(Eval("scene.createRuntimeObject ( hScene, 'NoSuchModel' )"), "nil");
    // A loaded object is never destroyed here; a group's last runtime child takes the group type with it.
    Run("scene.destroyRuntimeObject ( hScene, hBox )");
    EXPECT_EQ(box->GetScene(), scene);
    // The group type has to come first, because the attributes that take the child are used right
    // after it.
    ASSERT_TRUE(second->AddTypeFlags(kTypeGroup, true));
    ASSERT_TRUE(second->GetGroupAttributes()->AddChild(runtime));
    // The tag is set just before destroying so that the lookup below can show that it goes away
    // with the object.
    Run("scene.setObjectTag ( hScene, hRuntime, 'r' ) scene.destroyRuntimeObject ( hScene, hRuntime )");
    EXPECT_FALSE(second->HasType(kTypeGroup));
    EXPECT_EQ(Eval("scene.getTaggedObject ( hScene, 'r' )"), "nil");
    // The test created this scene and the stranger directly through the factories, so it gives up
    // both references itself.
    elsewhere->Release();
    stranger->Release();
}

// Checks each constant of the scene and user packages against the table returned by
// Q3VX::GetAIConstants, so adding or changing a constant on one side only makes this fail.
TEST_F(EventsPackages, TheSceneAndUserConstantsReachPlugIns) {
    uint32_t count = 0;
    const Q3VX::AIConstant* constants = Q3VX::GetAIConstants(count);
    for (const ScriptAPIPackage* package : {static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Scene::GetInstance()),
                                            static_cast<const ScriptAPIPackage*>(&AIScriptAPI_User::GetInstance())}) {
        for (uint32_t i = 0; i < package->GetConstantCount(); ++i) {
            const ScriptAPIConstant* constant = package->GetConstantAt(i);
            bool found = false;
            // Leaves the table's last entry out of the search. Written as k + 1 < count, the test
            // also holds for a count of 0, where count - 1 would wrap around.
            for (uint32_t k = 0; k + 1 < count && !found; ++k) {
                // The package must match as well as the name, since one table holds the constants
                // of several packages; the value is compared as a number.
                found = std::strcmp(constants[k].package, package->GetName()) == 0 &&
                        std::strcmp(constants[k].name, constant->name) == 0 &&
                        constants[k].value.GetNumberValue() == constant->value.GetNumberValue();
            }
            EXPECT_TRUE(found) << package->GetName() << "." << constant->name;
        }
    }
    // The last two checks read constants through Lua itself, the other way they are reached.
    EXPECT_EQ(Eval("user.kResultErrorNotEnoughIndexNodes"), "-9");
    EXPECT_EQ(Eval("scene.kSkyBoxFaceBottom"), "5");
}

}  // namespace

}  // namespace EventsPackagesTestFile
