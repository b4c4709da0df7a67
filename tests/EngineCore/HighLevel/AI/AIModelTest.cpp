// Tests of the AI model: name parts, built-in event names, the empty-callback flags, the scripts of a model,
// the script API its chunks use, the release of compiled code, dependencies and the modified state, and the
// counted script references of its records.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModelFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

namespace {

using namespace AIModelTestSupport;

// The flags of a state or handler (0xFF when absent).
template <typename Table>
uint8_t FlagsOf(const Table& table, const char* name) {
    uint32_t index;
    // A name the table lacks gives 0xFF rather than 0, so a record that was never added cannot
    // pass for one with no flag set.
    return table.Find(String(name), index) ? table.GetValueAt(index).flags : 0xFF;
}

// The keys come back in the table's own order, and the tests compare the whole vector, so a change
// of that order fails them as much as a missing key does.
std::vector<std::string> Keys(const AIModel::APIFunctionsTable& table) {
    std::vector<std::string> keys;
    for (const String& key : table.GetKeys()) keys.push_back(Text(key));
    return keys;
}

// The function pointers may be null because these tests look at names and entry addresses and call
// nothing. getTranslation has to stay first: a test compares an API record with &kFunctions[0].
const ScriptAPIFunction kFunctions[] = {
    {"getTranslation", nullptr, "", "", "", 0},
    {"setTranslation", nullptr, "", "", "", 0},
    kScriptAPIFunctionEnd,
};
// kGlobalSpace has to stay first, as its address is compared too. kLocalSpace occurs in no chunk
// of these tests and shows that a constant nobody names is left out.
const ScriptAPIConstant kConstants[] = {
    {"kGlobalSpace", Q3VX::AIVariable(), 0},
    {"kLocalSpace", Q3VX::AIVariable(), 0},
    kScriptAPIConstantEnd,
};
const ScriptAPIFunction kHudFunctions[] = {
    {"callAction", nullptr, "", "", "", 0},
    kScriptAPIFunctionEnd,
};

using AIModelTest = AIModelFixture;

TEST(AIModel, NamePartsAndBuiltInEvents) {
    // The name is cut at its last slash and what stands before it is one folder entry: "a/b/c"
    // gives the single folder "a/b", not "a" and "b". A leading slash still makes an entry, an
    // empty one, while a name without a slash has none.
    const struct {
        const char* name;
        std::vector<std::string> folders;
        const char* shortName;
    } cases[] = {
        {"c", {}, "c"},
        {"a/b/c", {"a/b"}, "c"},
        {"a/", {"a"}, ""},
        {"/c", {""}, "c"},
        {"", {}, ""},
    };
    Resource* resource = nullptr;
    ASSERT_TRUE(AIModel::Create(&resource));
    AIModel* model = static_cast<AIModel*>(resource);
    EXPECT_EQ(model->GetType(), uint32_t(kResourceTypeAIModel));
    EXPECT_TRUE(model->HasFlag(kResourceFlagSaveable));
    for (const auto& c : cases) {
        // One model is renamed for every case, so the parts have to be worked out afresh each
        // time. The empty name follows "/c", and a folder left over from that would show up here.
        model->SetName(String(c.name));
        std::vector<std::string> folders;
        for (const String& folder : model->GetFolders()) folders.push_back(Text(folder));
        EXPECT_EQ(folders, c.folders) << c.name;
        EXPECT_EQ(Text(model->GetShortName()), c.shortName) << c.name;
    }
    model->Release();

    for (const char* name : {"onInit", "onEnterFrame", "onJoypadButtonPressureChange", "onApplicationHasResumed"}) {
        EXPECT_FALSE(AIModel::IsUserHandlerName(String(name))) << name;
    }
    // The built-in names are matched exactly: another case or a trailing space already makes a
    // user name, and so does the empty string.
    for (const char* name : {"oninit", "onInit ", "onHit", ""}) EXPECT_TRUE(AIModel::IsUserHandlerName(String(name))) << name;
}

TEST_F(AIModelTest, EmptyCallbackFlagsFollowTheScripts) {
    AIModel* model = NewModel("M");
    Script* empty = NewScript("M_State_s_onLoop", "function M.s_onLoop ( ) end");
    Script* busy = NewScript("M_State_t_onLoop", "function M.t_onLoop ( )\n  x = 1\nend");
    Script* commented = NewScript("M_Handler_onHit", "function M.onHit ( )\n  -- nothing yet\n\t\nend");
    // Compiled code without source text cannot be judged: it counts as not empty.
    Script* unjudged = NewScript("M_State_u_onLoop", "function M.u_onLoop ( ) end");
    unjudged->SetSourceText(String());

    // This state has no loop script at all. A callback without a script counts as empty, so the
    // loop bit is expected while the two busy callbacks leave theirs clear.
    AIState& nullLoop = Add(model->GetStates(), "n");
    nullLoop.onEnter.Set(busy);
    nullLoop.onLeave.Set(busy);
    AIState& emptyLoop = Add(model->GetStates(), "s");
    emptyLoop.onLoop.Set(empty);
    AIState& busyLoop = Add(model->GetStates(), "t");
    busyLoop.onLoop.Set(busy);
    // The bit is set wrongly beforehand. The update has to clear it for a body with code, so
    // merely adding bits to the old flags would fail.
    busyLoop.flags = kAIStateFlagEmptyOnLoop;
    AIState& unjudgedLoop = Add(model->GetStates(), "u");
    unjudgedLoop.onLoop.Set(unjudged);
    unjudgedLoop.flags = kAIStateFlagEmptyOnLoop;
    AIHandler& user = Add(model->GetHandlers(), "onHit");
    user.script.Set(commented);
    user.flags = kAIHandlerFlagUser;
    Add(model->GetHandlers(), "onInit");

    model->UpdateEmptyCallbackFlags();
    EXPECT_EQ(FlagsOf(model->GetStates(), "n"), kAIStateFlagEmptyOnLoop);
    EXPECT_EQ(FlagsOf(model->GetStates(), "s"), kAIStateFlagEmptyOnEnter | kAIStateFlagEmptyOnLoop | kAIStateFlagEmptyOnLeave);
    EXPECT_EQ(FlagsOf(model->GetStates(), "t"), kAIStateFlagEmptyOnEnter | kAIStateFlagEmptyOnLeave);
    EXPECT_EQ(FlagsOf(model->GetStates(), "u"), kAIStateFlagEmptyOnEnter | kAIStateFlagEmptyOnLeave);
    // The handler's user bit stays; the empty bit follows its body.
    EXPECT_EQ(FlagsOf(model->GetHandlers(), "onHit"), kAIHandlerFlagUser | kAIHandlerFlagEmpty);
    EXPECT_EQ(FlagsOf(model->GetHandlers(), "onInit"), kAIHandlerFlagEmpty);
}

TEST_F(AIModelTest, ScriptsAreListedPerElementAndUsedAPINamesSelected) {
    AIModel* model = NewModel("M");
    ScriptPointerArray scripts;
    // The result tells whether anything was listed, so a model without scripts gives false.
    // Building the dependencies still succeeds for it, even without an API.
    EXPECT_FALSE(model->CollectScripts(scripts));
    EXPECT_TRUE(model->BuildAPIDependencies(nullptr));

    // Only a handler, flagged empty: nothing to list.
    Script* uses = NewScript("M_Function_f", "function M.f ( )\n  local x, y, z = object.getTranslation ( this, object.kGlobalSpace )\n  "
                                             "w.callAction ( )\n  local getTranslation = setTranslation\nend");
    AIHandler& handler = Add(model->GetHandlers(), "onInit");
    handler.script.Set(uses);
    handler.flags = kAIHandlerFlagEmpty;
    EXPECT_FALSE(model->CollectScripts(scripts));

    // One script serving a function and a state's enter callback is listed twice.
    Add(model->GetFunctions(), "f").script.Set(uses);
    AIState& state = Add(model->GetStates(), "s");
    state.onEnter.Set(uses);
    Script* leave = NewScript("M_State_s_onLeave", "function M.s_onLeave ( ) end");
    state.onLeave.Set(leave);
    // The leave callback has a script, but its empty bit keeps it off the list, which is why two
    // entries are expected below and not three.
    state.flags = kAIStateFlagEmptyOnLeave;
    ASSERT_TRUE(model->CollectScripts(scripts));
    // Both entries are the same pointer, so this checks how often the script is listed but not
    // whether functions or states come first.
    EXPECT_EQ(std::vector<Script*>(scripts.begin(), scripts.end()), (std::vector<Script*>{uses, uses}));

    // "object" and "getTranslation" are words of the chunk; "hud" is not, so hud.callAction is not used, and
    // setTranslation, a word too, is used as well since its package is named.
    StaticScriptAPIPackage object("object", kFunctions, kConstants);
    StaticScriptAPIPackage hud("hud", kHudFunctions, kScriptAPINoConstants);
    ScriptAPI api;
    ASSERT_TRUE(api.AddPackage(&object));
    ASSERT_TRUE(api.AddPackage(&hud));
    EXPECT_TRUE(model->BuildAPIDependencies(&api));
    EXPECT_EQ(Keys(model->GetAPIFunctions()), (std::vector<std::string>{"object.getTranslation", "object.setTranslation"}));
    uint32_t index;
    ASSERT_TRUE(model->GetAPIFunctions().Find(String("object.getTranslation"), index));
    EXPECT_EQ(model->GetAPIFunctions().GetValueAt(index).package, &object);
    // The record points at the entry of the static array itself, so the array has to outlive any
    // use of the model's API tables.
    EXPECT_EQ(model->GetAPIFunctions().GetValueAt(index).function, &kFunctions[0]);
    ASSERT_EQ(model->GetAPIConstants().GetCount(), 1u);
    EXPECT_EQ(Text(model->GetAPIConstants().GetKeyAt(0)), "object.kGlobalSpace");
    EXPECT_EQ(model->GetAPIConstants().GetValueAt(0).constant, &kConstants[0]);

    // The model whose only script calls object.getTranslation gets that one key.
    AIModel* single = NewModel("Single");
    // This chunk names the package and one function but no constant, hence one function key and an
    // empty constant table.
    Add(single->GetHandlers(), "onInit").script.Set(NewScript("Single_Handler_onInit", "object.getTranslation ( this )"));
    EXPECT_TRUE(single->BuildAPIDependencies(&api));
    EXPECT_EQ(Keys(single->GetAPIFunctions()), (std::vector<std::string>{"object.getTranslation"}));
    EXPECT_EQ(single->GetAPIConstants().GetCount(), 0u);
    // Without an API both tables are emptied.
    EXPECT_TRUE(single->BuildAPIDependencies(nullptr));
    EXPECT_EQ(single->GetAPIFunctions().GetCount(), 0u);
}

TEST_F(AIModelTest, ScriptDataIsReleasedOnceAndSourcesKept) {
    AIModel* model = NewModel("M");
    Script* first = NewScript("M_Function_f", "function M.f ( ) return 1 end");
    Script* second = NewScript("M_State_s_onLoop", "function M.s_onLoop ( ) x = 2 end");
    Add(model->GetFunctions(), "f").script.Set(first);
    AIState& state = Add(model->GetStates(), "s");
    state.onLoop.Set(second);
    // The first script now serves a function and a state, so the release meets it twice and has to
    // cope with code that is already gone.
    state.onEnter.Set(first);
    // Without this check the zero sizes below would also hold for a script that never had compiled
    // code.
    ASSERT_GT(first->GetCompiledCode().GetSize(), 0u);

    model->ReleaseScriptData();
    for (const Script* script : {first, second}) {
        EXPECT_EQ(script->GetCompiledCode().GetSize(), 0u);
        // Size alone would be 0 for a buffer that was emptied but kept; capacity and data pointer
        // show that its memory was given back.
        EXPECT_EQ(script->GetCompiledCode().GetCapacity(), 0u);
        EXPECT_EQ(script->GetCompiledCode().GetData(), nullptr);
    }
    EXPECT_EQ(Text(first->GetSourceText()), "function M.f ( ) return 1 end");
    EXPECT_EQ(model->GetRuntimeFlags(), AIModel::kRuntimeFlagScriptDataReleased);

    // Once only: code compiled afterwards stays.
    first->SetSourceText(String("function M.f ( ) return 3 end"));
    model->ReleaseScriptData();
    EXPECT_GT(first->GetCompiledCode().GetSize(), 0u);
}

TEST_F(AIModelTest, DependenciesAndTheModifiedState) {
    AIModel* model = NewModel("M");
    Script* script = NewScript("M_Function_f", "function M.f ( ) end");
    Add(model->GetFunctions(), "f").script.Set(script);
    AIState& state = Add(model->GetStates(), "s");
    state.onEnter.Set(script);
    state.flags = kAIStateFlagEmptyOnEnter;
    Add(model->GetVariables(), "text");
    EXPECT_FALSE(model->IsModified());

    ResourceRefArray list;
    EXPECT_FALSE(model->CollectDependencies(kResourceTypeXML, list, false, false));
    EXPECT_EQ(list.GetCount(), 0u);
    // The empty bits play no part; one script is one entry.
    EXPECT_TRUE(model->CollectDependencies(kResourceTypeScript, list, false, false));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0], ResourceRef(kResourceTypeScript, String("M_Function_f")));
    // The list still holds the script from the call before. False means that nothing was added,
    // not that the model has no such dependency.
    EXPECT_FALSE(model->CollectDependencies(kResourceTypeScript, list, false, false));
    EXPECT_FALSE(model->CollectDependencies(kResourceTypeScript, list, true, false));

    // A variable made from an XML template: always a dependency, so the model reports itself modified.
    Resource* xmlTemplate = GetResourceFactory()->CreateResource(kResourceTypeXML, String("Doc"));
    ASSERT_NE(xmlTemplate, nullptr);
    // The fixture's held list takes over the reference from CreateResource, so the test does not
    // release the template itself.
    held.push_back(xmlTemplate);
    ASSERT_TRUE(static_cast<XMLTemplate*>(xmlTemplate)->SetText(String("<t/>")));
    XMLObject document;
    ASSERT_TRUE(document.CreateFromTemplate(xmlTemplate));
    // Index 0 is "text", the model's one variable. The XML type by itself does not make the model
    // modified; that takes a document tied to a template, set two lines on.
    model->SetVariableType(0, kAIVariableTypeXML);
    EXPECT_FALSE(model->IsModified());
    model->SetVariableXML(0, &document);
    EXPECT_TRUE(model->IsModified());
    // The list is carried over from above, so the count of 2 is the script already there plus the
    // template appended at index 1.
    EXPECT_TRUE(model->CollectDependencies(kResourceTypeAll, list, true, false));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[1], ResourceRef(kResourceTypeXML, String("Doc")));
}

TEST_F(AIModelTest, RecordsCountTheirScriptReferences) {
    Script* script = NewScript("M_Handler_onInit", "function M.onInit ( ) end");
    AIModel* model = NewModel("M");
    {
        Add(model->GetHandlers(), "onInit").script.Set(script);
        Add(model->GetHandlers(), "onHit").script.Set(script);
        AIState& state = Add(model->GetStates(), "a");
        state.onEnter.Set(script);
        state.onLoop.Set(script);
        Add(model->GetStates(), "b").onLeave.Set(script);
        Add(model->GetFunctions(), "f").script.Set(script);
        // One reference belongs to the test and six to the records: two handlers, enter and loop
        // of "a", leave of "b", and the function.
        EXPECT_EQ(script->GetReferenceCount(), 7u);

        // Index operations past the end change nothing.
        model->RemoveStateAt(model->GetStates().GetCount());
        model->RemoveFunctionAt(1);
        EXPECT_EQ(model->GetStates().GetCount(), 2u);
        model->SetInitialStateAt(1);
        EXPECT_EQ(Text(model->GetInitialState()), "b");
        // Index 0 is "a", which holds the script twice, so the count falls from 7 to 5.
        model->RemoveStateAt(0);
        EXPECT_EQ(script->GetReferenceCount(), 5u);
        model->RemoveHandler(String("onHit"));
        // Removing an unknown name changes nothing; the drop from 5 to 4 comes from "onHit" alone.
        model->RemoveHandler(String("absent"));
        EXPECT_EQ(script->GetReferenceCount(), 4u);
        // Copying a record takes references of its own.
        AIHandlerTable copy;
        // One handler is left to copy, which takes the count from 4 to 5. Clearing the copy and
        // then the functions gives back one each, leaving 3.
        ASSERT_TRUE(copy.Copy(model->GetHandlers()));
        EXPECT_EQ(script->GetReferenceCount(), 5u);
        copy.Clear();
        model->ClearFunctions();
        EXPECT_EQ(script->GetReferenceCount(), 3u);

        uint32_t index = 0;
        ASSERT_TRUE(model->GetVariables().InsertEmpty(String("v"), index));
        EXPECT_EQ(model->GetVariables().GetValueAt(index).value.GetType(), kAIVariableTypeNumber);
        // The stored bit is the inverse of the argument: false sets editFlags to 1 and true clears
        // it to 0.
        model->SetVariableEditFlag(index, false);
        EXPECT_EQ(model->GetVariables().GetValueAt(index).editFlags, 1);
        model->SetVariableEditFlag(index, true);
        EXPECT_EQ(model->GetVariables().GetValueAt(index).editFlags, 0);
    }
    // The model's last release: its destructor releases the rest.
    held.erase(std::find(held.begin(), held.end(), model));
    EXPECT_EQ(model->Release(), 0u);
    // The destructor drops the references of "onInit" and of the leave callback of "b", so 3
    // becomes 1, the test's own.
    EXPECT_EQ(script->GetReferenceCount(), 1u);
}

}  // namespace
