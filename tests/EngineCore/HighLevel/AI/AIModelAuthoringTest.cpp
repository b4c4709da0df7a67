// Tests of AI model authoring: elements added with their scripts and the generated source, the member names
// the ai package reserves, and moving a model's files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "EngineCore/HighLevel/AI/AIModelFixture.h"

namespace {

using namespace AIModelTestSupport;

// Adds views of the script folder on disk to the model fixture, so a test can compare the script a
// model holds in memory with the file an add left behind, or show that a refused add left none.
class AIModelAuthoring : public AIModelFixture {
protected:
    // The name is a chunk name without its extension and may hold a folder, as in
    // "Folder/M_Handler_onHit".
    std::string ReadScript(const std::string& name) const { return folder.Read("Resources/Scripts/" + name + ".lua"); }
    bool HasScriptFile(const std::string& name) const { return Exists("Resources/Scripts/" + name + ".lua"); }
    // The path is relative to the test folder's root. F_OK asks only whether the entry exists, so
    // a folder or an unreadable file counts too.
    bool Exists(const std::string& relative) const {
        return access((folder.Root() + "/" + relative).c_str(), F_OK) == 0;
    }
};

// The file a function named update of the model M with the body "x = 1" gets, written out by hand.
const char kUpdateScript[] =
    "--------------------------------------------------------------------------------\n"
    "--  Function......... : update\n"
    "--  Author........... : A\n"
    "--  Description...... : \n"
    "--------------------------------------------------------------------------------\n"
    "\n"
    "--------------------------------------------------------------------------------\n"
    "function M.update ( )\n"
    "--------------------------------------------------------------------------------\n"
    "\t\n"
    "x = 1\t\n"
    "--------------------------------------------------------------------------------\n"
    "end\n"
    "--------------------------------------------------------------------------------\n";

TEST_F(AIModelAuthoring, AFunctionGetsItsGeneratedScriptOnce) {
    AIModel* model = NewModel("M");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->AddFunctionWithScript(String("update"), String("A"), String("x = 1")));
    EXPECT_EQ(ReadScript("M_Function_update"), kUpdateScript);
    uint32_t index = 0;
    ASSERT_TRUE(model->GetFunctions().Find(String("update"), index));
    // Kept as a raw pointer so that the refused second add can be checked for identity: the record
    // must still hold this very script, not an equal one made anew.
    Script* script = model->GetFunctions().GetValueAt(index).script.Get();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Text(script->GetSourceText()), kUpdateScript);
    // The second add is refused and keeps the one function with its script.
    EXPECT_FALSE(model->AddFunctionWithScript(String("update"), String("B"), String("y = 2")));
    EXPECT_EQ(model->GetFunctions().GetCount(), 1u);
    EXPECT_EQ(model->GetFunctions().GetValueAt(0).script.Get(), script);
    // The second add passed author "B" and body "y = 2", so a file rewritten before the refusal
    // would differ here.
    EXPECT_EQ(ReadScript("M_Function_update"), kUpdateScript);
    EXPECT_FALSE(model->AddFunctionWithScript(String(), String("A"), String("x = 1")));
}

TEST_F(AIModelAuthoring, AHandlerDeclaresItsParametersAndKeepsTheUserFlag) {
    AIModel* model = NewModel("Folder/M");
    ASSERT_NE(model, nullptr);
    // The model's name carries a folder, and so does the chunk name built from it: the handler's
    // file lands in Resources/Scripts/Folder.
    ASSERT_TRUE(folder.MakeFolder("Resources/Scripts/Folder"));
    ASSERT_TRUE(model->AddHandlerWithScript(String("onHit"), String("nX, nY"), true, String("A"), String("")));
    const std::string text = ReadScript("Folder/M_Handler_onHit");
    EXPECT_NE(text.find("--  Handler.......... : onHit\n"), std::string::npos) << text;
    EXPECT_NE(text.find("function Folder/M.onHit ( nX, nY )\n"), std::string::npos) << text;
    // The template puts a tab and a newline before the body and again after it. With an empty body
    // the two meet, which gives this doubled sequence.
    EXPECT_NE(text.find("\t\n\t\n"), std::string::npos) << text;
    EXPECT_EQ(model->GetHandlers().GetValueAt(0).flags, kAIHandlerFlagUser);
    ASSERT_TRUE(model->AddHandlerWithScript(String("onInit"), String(""), false, String("A"), String("")));
    uint32_t index = 0;
    // Looked up by name because the table is ordered by key, not by time of adding: "onHit" is
    // shorter than "onInit" and sorts first.
    ASSERT_TRUE(model->GetHandlers().Find(String("onInit"), index));
    EXPECT_EQ(model->GetHandlers().GetValueAt(index).flags, 0u);
}

// A state has three scripts, and each is found or created on its own: one that exists already must
// not stop the other two from being generated.
TEST_F(AIModelAuthoring, AStateReusesAnExistingScriptAndCreatesTheOthers) {
    AIModel* model = NewModel("M");
    ASSERT_NE(model, nullptr);
    const std::string enter = "function M.idle_onEnter ( )\nend\n";
    WriteScript("M_State_idle_onEnter", enter);
    ASSERT_TRUE(model->AddStateWithScripts(String("idle"), String("A"), String("a = 1"), String("b = 2"),
                                           String("c = 3")));
    const AIState& state = model->GetStates().GetValueAt(0);
    ASSERT_NE(state.onEnter.Get(), nullptr);
    // The text written beforehand wins, and the "a = 1" passed for onEnter is dropped.
    EXPECT_EQ(Text(state.onEnter.Get()->GetSourceText()), enter);
    // No source file is generated for a script that was reused.
    EXPECT_FALSE(HasScriptFile("M_State_idle_onEnter"));
    EXPECT_EQ(state.flags, 0u);
    // Only the two scripts that had to be created. Each body ends in the tab and newline that the
    // template adds after it.
    const struct {
        const char* chunk;
        const char* declaration;
        const char* body;
    } created[] = {
        {"M_State_idle_onLoop", "function M.idle_onLoop ( )\n", "b = 2\t\n"},
        {"M_State_idle_onLeave", "function M.idle_onLeave ( )\n", "c = 3\t\n"},
    };
    for (const auto& script : created) {
        const std::string text = ReadScript(script.chunk);
        EXPECT_NE(text.find("--  State............ : idle\n"), std::string::npos) << script.chunk;
        EXPECT_NE(text.find(script.declaration), std::string::npos) << script.chunk;
        EXPECT_NE(text.find(script.body), std::string::npos) << script.chunk;
    }
    // The script bound to the state and its file must hold the same text, so the source is usable
    // without loading the model again.
    EXPECT_EQ(Text(state.onLoop.Get()->GetSourceText()), ReadScript("M_State_idle_onLoop"));
    EXPECT_FALSE(model->AddStateWithScripts(String("idle"), String("A"), String(), String(), String()));
    EXPECT_EQ(model->GetStates().GetCount(), 1u);
}

// Functions, states and handlers each build a chunk name from the element's name, so each way of
// adding has to refuse parent folder parts by itself.
TEST_F(AIModelAuthoring, ANameThatIsNoSafePathCreatesNothing) {
    AIModel* model = NewModel("M");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(folder.MakeFolder("Resources/Scripts/M_Function_"));
    ASSERT_TRUE(folder.MakeFolder("Resources/Scripts/M_State_"));
    ASSERT_TRUE(folder.MakeFolder("Resources/Scripts/M_Handler_"));
    EXPECT_FALSE(model->AddFunctionWithScript(String("../../evil"), String("A"), String("x = 1")));
    EXPECT_FALSE(model->AddStateWithScripts(String("../x"), String("A"), String(), String(), String()));
    EXPECT_FALSE(model->AddHandlerWithScript(String("../x"), String(), true, String("A"), String()));
    // The counts are unsigned, so one sum of zero shows that no table gained a record.
    EXPECT_EQ(model->GetFunctions().GetCount() + model->GetStates().GetCount() + model->GetHandlers().GetCount(), 0u);
    EXPECT_FALSE(Exists("Resources/evil.lua"));
    EXPECT_FALSE(Exists("Resources/Scripts/M_State_../x_onEnter.lua"));
    EXPECT_FALSE(Exists("Resources/Scripts/M_Handler_../x.lua"));
    // The refusal must also leave no script resource registered under the refused name, where a
    // later lookup would find it.
    EXPECT_EQ(GetResourceFactory()->FindResource(kResourceTypeScript, String("M_Function_../../evil")), nullptr);
}

TEST_F(AIModelAuthoring, MemberNamesOfTheAIPackageAreReserved) {
    // The match is on the whole name and minds case: "changeStat" is only a prefix of a reserved
    // name and "ChangeState" differs in one letter, so both pass. The empty name passes too,
    // although AddFunctionWithScript refuses it, so this check alone does not make a name usable.
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"changeState", false}, {"callNativePluginFunction", false}, {"setBaseVariable", false},
        {"ChangeState", true},  {"setget", true},                    {"", true},
        {"changeStat", true},
    };
    for (const auto& c : cases) EXPECT_EQ(AIModel::IsAllowedMemberName(String(c.name)), c.allowed) << c.name;
}

TEST_F(AIModelAuthoring, RenamingMovesNothingOnThisPlatform) {
    AIModel* model = NewModel("M");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->AddFunctionWithScript(String("update"), String("A"), String("x = 1")));
    // Puts the model's own file on disk, so the renames below have both a model file and a script
    // file they could move.
    ASSERT_TRUE(model->Save(String()));
    const std::string file = ReadModel("M");
    // The model reports the failure as false, while the factory's renames report it as a null
    // resource.
    EXPECT_FALSE(model->RenameFiles(String("N")));
    EXPECT_EQ(GetResourceFactory()->RenameResource(kResourceTypeAIModel, String("M"), String("N")), nullptr);
    EXPECT_EQ(GetResourceFactory()->RenameResource(kResourceTypeScript, String("M_Function_update"),
                                                   String("N_Function_update")),
              nullptr);
    // Compared with the bytes read before the renames, so a file that was moved, emptied or
    // rewritten would show.
    EXPECT_EQ(ReadModel("M"), file);
    EXPECT_FALSE(Exists("Resources/AIModels/N.aim"));
    EXPECT_EQ(ReadScript("M_Function_update"), kUpdateScript);
    EXPECT_FALSE(HasScriptFile("N_Function_update"));
    // The model in memory keeps its old name as well, so it still matches the files that stayed in
    // place.
    EXPECT_EQ(Text(model->GetName()), "M");
    EXPECT_EQ(model->GetFunctions().GetCount(), 1u);
}

}  // namespace
