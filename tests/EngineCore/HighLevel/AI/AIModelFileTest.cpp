// Tests of the AI model file: the current layout laid out by hand and written back byte for byte, the older
// layouts, chunk names and where they may lead, hostile counts, the reload, and mutated files.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelFixture.h"
#include "EngineCore/HighLevel/AI/ReaderProbeOperations.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace {

using namespace AIModelTestSupport;
using TestFixtures::WarningCatcher;

struct Named {
    std::string name;
    uint8_t flags;
};

// One variable record of versions 5 and later: name, type, first text, the value's bytes, then from
// version 7 on the first byte, the edit flags and the second text.
std::string Variable(uint8_t version, const std::string& name, uint32_t type, const std::string& value,
                     const std::string& firstText = "", uint8_t firstByte = 0, uint8_t editFlags = 0,
                     const std::string& secondText = "") {
    FileBytes record;
    record.Begin().Str(name).U32(type).Str(firstText).Raw(value);
    if (version >= 7) record.U8(firstByte).U8(editFlags).Str(secondText);
    return record.End().Get();
}

// A file of version 5 or later: the model flags, then the variable, function, state and handler blocks
// (states store their flags from version 9 on).
std::string CurrentFile(uint8_t version, uint32_t flags, const std::vector<std::string>& variables,
                        const std::vector<std::string>& functions, const std::vector<Named>& states,
                        const std::string& initialState, const std::vector<Named>& handlers) {
    FileBytes bytes = Header(version);
    bytes.U32(flags).U32(static_cast<uint32_t>(variables.size()));
    for (const std::string& record : variables) bytes.Raw(record);
    bytes.U32(static_cast<uint32_t>(functions.size()));
    for (const std::string& name : functions) bytes.Begin().Str(name).End();
    bytes.U32(static_cast<uint32_t>(states.size()));
    for (const Named& state : states) {
        bytes.Begin().Str(state.name);
        if (version >= 9) bytes.U8(state.flags);
        bytes.End();
    }
    bytes.Str(initialState).U32(static_cast<uint32_t>(handlers.size()));
    for (const Named& handler : handlers) bytes.Begin().Str(handler.name).U8(handler.flags).End();
    return bytes.Get();
}

// A file of versions 1 to 4: base variables, base functions, base states with the initial state, meta
// variables, meta functions and meta handlers. Version 1 carries dropped strings, handler flags are stored
// from version 3 on (handlerFlags) and the model flags from version 4 on.
std::string OldFile(uint8_t version, uint32_t flags, uint8_t handlerFlags) {
    FileBytes bytes = Header(version);
    if (version >= 4) bytes.U32(flags);
    // Base variables: a number (with its dropped byte before the value) and a table, which stores nothing.
    bytes.U32(2);
    bytes.Begin().Str("speed").U32(1).Str("km/h").U8(9).F32(3.5f).End();
    bytes.Begin().Str("list").U32(4).Str("").U8(0).End();
    // Base functions: each with a dropped byte, and in version 1 a dropped string.
    bytes.U32(2);
    for (const char* name : {"go", "both"}) {
        bytes.Begin().Str(name).U8(1);
        if (version == 1) bytes.Str("dropped");
        bytes.End();
    }
    // Base states, then the initial state outside any section.
    bytes.U32(1).Begin().Str("Idle");
    if (version == 1) bytes.Str("a").Str("b").Str("c").Str("d");
    bytes.End().Str("Idle");
    // Meta variables: a string and a boolean; "speed" again loses to the base record.
    bytes.U32(3);
    bytes.Begin().Str("name").U32(2).Str("").U8(0).Str("Bob").End();
    bytes.Begin().Str("alive").U32(3).Str("").U8(0).U8(1).End();
    bytes.Begin().Str("speed").U32(1).Str("").U8(0).F32(9.0f).End();
    // Meta functions: "both" clashes with the base record.
    bytes.U32(2);
    for (const char* name : {"both", "meta"}) {
        bytes.Begin().Str(name);
        if (version == 1) bytes.Str("dropped");
        bytes.End();
    }
    // Meta handlers.
    bytes.U32(2);
    for (const char* name : {"onInit", "onHit"}) {
        bytes.Begin().Str(name);
        if (version == 1) bytes.Str("dropped");
        if (version >= 3) bytes.U8(handlerFlags);
        bytes.End();
    }
    return bytes.Get();
}

template <typename Table>
const typename std::remove_reference<decltype(std::declval<const Table&>().GetValueAt(0))>::type* Record(
    const Table& table, const char* name) {
    uint32_t index;
    return table.Find(String(name), index) ? &table.GetValueAt(index) : nullptr;
}

std::vector<std::string> KeysOf(const HashTable<String, AIState, kMemoryTagAI>& table) {
    std::vector<std::string> keys;
    for (const String& key : table.GetKeys()) keys.push_back(Text(key));
    return keys;
}

bool Warned(const WarningCatcher& warnings, const std::string& text) {
    for (const std::string& line : warnings.Get()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

using AIModelFile = AIModelFixture;

TEST_F(AIModelFile, TheSmallestFileBothWays) {
    const std::string minimal = CurrentFile(10, 0, {}, {}, {}, "", {});
    ASSERT_EQ(minimal, std::string("\x03\x00\x00\x00NcX\x0A", 8) + std::string(24, '\0'));
    WriteModel("Empty", minimal);
    AIModel* model = GetModel("Empty");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetVariables().GetCount() + model->GetFunctions().GetCount() + model->GetStates().GetCount() +
                  model->GetHandlers().GetCount(),
              0u);
    EXPECT_TRUE(model->GetInitialState().IsEmpty());
    EXPECT_EQ(model->GetModelFlags(), 0u);
    // Written back to its default path: the same 32 bytes.
    WriteModel("Empty", "stale");
    ASSERT_TRUE(model->Save(String()));
    EXPECT_EQ(ReadModel("Empty"), minimal);
    // A save that runs out of memory says so and leaves the old file whole.
    WriteModel("Empty", "old content");
    Log::Mute();
    Memory::FailNextAllocations(100000);
    const bool isSaved = model->Save(String());
    Memory::FailNextAllocations(0);
    Log::Unmute();
    EXPECT_FALSE(isSaved);
    EXPECT_EQ(ReadModel("Empty"), "old content");
}

TEST_F(AIModelFile, RecordsComeBackSortedAndValuesByType) {
    ASSERT_TRUE(folder.Write("Resources/XML/Doc.xml", "<t v=\"2\"/>"));
    const FileBytes list = FileBytes().U32(2).Begin().U8(1).F32(2.5f).End().Begin().U8(2).Str("x").End();
    // Out of order, with a boolean stored as 2, a hashtable word, an object and an unknown type.
    const std::vector<std::string> variables = {
        Variable(10, "number", 1, FileBytes().F32(1.5f).Get(), "one", 7, 1, "two"),
        Variable(10, "s", 2, FileBytes().Str("text").Get()),
        Variable(10, "flag", 3, FileBytes().U8(2).Get()),
        Variable(10, "list", 4, list.Get()),
        Variable(10, "obj", 5, ""),
        Variable(10, "map", 6, FileBytes().U32(7).Get()),
        Variable(10, "doc", 7, FileBytes().Str("Doc").Get()),
        Variable(10, "nothing", 0, ""),
        Variable(10, "bad", 9, ""),
    };
    const std::string source = CurrentFile(10, 0x12345678u, variables, {"zeta", "go"}, {{"Walk", 1}, {"Run", 6}},
                                           "Walk", {{"onInit", 0}, {"onHit", 2}});
    WriteModel("Src", source);
    AIModel* model = GetModel("Src");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->Save(String(folder.Path("Resources/AIModels/Out.aim").c_str())));

    // Sorted by length, then bytes; the boolean written as 1, the hashtable word as 0, the unknown type as nil.
    const std::vector<std::string> sorted = {
        Variable(10, "s", 2, FileBytes().Str("text").Get()),
        Variable(10, "bad", 0, ""),
        Variable(10, "doc", 7, FileBytes().Str("Doc").Get()),
        Variable(10, "map", 6, FileBytes().U32(0).Get()),
        Variable(10, "obj", 5, ""),
        Variable(10, "flag", 3, FileBytes().U8(1).Get()),
        Variable(10, "list", 4, list.Get()),
        Variable(10, "number", 1, FileBytes().F32(1.5f).Get(), "one", 7, 1, "two"),
        Variable(10, "nothing", 0, ""),
    };
    EXPECT_EQ(ReadModel("Out"),
              CurrentFile(10, 0x12345678u, sorted, {"go", "zeta"}, {{"Run", 6}, {"Walk", 1}}, "Walk", {{"onHit", 2}, {"onInit", 0}}));

    AIModel* copy = GetModel("Out");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetModelFlags(), 0x12345678u);
    EXPECT_EQ(Text(copy->GetInitialState()), "Walk");
    EXPECT_EQ(Record(copy->GetStates(), "Run")->flags, 6);
    EXPECT_EQ(Record(copy->GetHandlers(), "onHit")->flags, 2);
    const AIVariableTemplate* number = Record(copy->GetVariables(), "number");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->value.GetNumberValue(), 1.5f);
    EXPECT_EQ(Text(number->firstText), "one");
    EXPECT_EQ(number->firstByte, 7);
    EXPECT_EQ(number->editFlags, 1);
    EXPECT_EQ(Text(number->secondText), "two");
    EXPECT_EQ(Text(Record(copy->GetVariables(), "s")->value.GetStringValue()), "text");
    EXPECT_TRUE(Record(copy->GetVariables(), "flag")->value.GetBooleanValue());
    const AIVariableArray* elements = Record(copy->GetVariables(), "list")->value.GetTableValue();
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->GetCount(), 2u);
    EXPECT_EQ((*elements)[0].GetNumberValue(), 2.5f);
    EXPECT_EQ(Text((*elements)[1].GetStringValue()), "x");
    const AIVariable& object = Record(copy->GetVariables(), "obj")->value;
    EXPECT_EQ(object.GetType(), kAIVariableTypeObject);
    EXPECT_EQ(object.GetObjectID(), 0u);
    ASSERT_NE(Record(copy->GetVariables(), "map")->value.GetHashTableValue(), nullptr);
    EXPECT_EQ(Record(copy->GetVariables(), "map")->value.GetHashTableValue()->GetCount(), 0u);
    const XMLObject* document = Record(copy->GetVariables(), "doc")->value.GetXMLValue();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetTemplate(), nullptr);
    EXPECT_EQ(Text(document->GetTemplate()->GetName()), "Doc");
    EXPECT_EQ(Record(copy->GetVariables(), "bad")->value.GetType(), kAIVariableTypeNil);

    // A document made from text is written as its text, and parsed again.
    AIModel* text = NewModel("Text");
    uint32_t index = 0;
    ASSERT_TRUE(text->GetVariables().InsertEmpty(String("doc"), index));
    text->SetVariableType(index, kAIVariableTypeXML);
    ASSERT_TRUE(text->GetVariables().GetValueAt(index).value.GetXMLValue()->CreateFromString("<a b=\"1\"/>"));
    ASSERT_TRUE(text->Save(String()));
    AIModel* parsed = GetModel("Text");
    ASSERT_EQ(parsed, text);
    ASSERT_TRUE(parsed->Reload());
    const XMLObject* again = Record(parsed->GetVariables(), "doc")->value.GetXMLValue();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetRootElement(), nullptr);
    EXPECT_STREQ(again->GetRootElement()->GetAttributeValue("b"), "1");
}

// A document variable whose text cannot be made while memory is short fails the save: the old file stays, never a
// file with the document emptied.
TEST_F(AIModelFile, ADocumentThatCannotBeWrittenWholeKeepsTheOldFile) {
    AIModel* model = NewModel("Doc");
    uint32_t index = 0;
    ASSERT_TRUE(model->GetVariables().InsertEmpty(String("doc"), index));
    model->SetVariableType(index, kAIVariableTypeXML);
    std::string document = "<a>";
    for (int i = 0; i < 40; ++i) document += "<b x=\"" + std::to_string(i) + "\"/>";
    XMLObject* xml = model->GetVariables().GetValueAt(index).value.GetXMLValue();
    ASSERT_TRUE(xml->CreateFromString((document + "</a>").c_str()));
    ASSERT_TRUE(model->Save(String()));
    const std::string whole = ReadModel("Doc");
    Log::Mute();
    uint32_t refused = 0;
    bool isSaved = false;
    // Each allocation of the save fails in turn (the save makes far fewer than the last skip).
    for (uint32_t skip = 0; skip < 400; ++skip) {
        SCOPED_TRACE(skip);
        WriteModel("Doc", "old content");
        Memory::FailNextAllocations(1, skip);
        isSaved = model->Save(String());
        Memory::FailNextAllocations(0);
        const std::string bytes = ReadModel("Doc");
        const char* const kept = bytes == whole ? "whole" : bytes == "old content" ? "old" : "other";
        EXPECT_STREQ(kept, isSaved ? "whole" : "old");
        refused += isSaved ? 0 : 1;
    }
    Log::Unmute();
    EXPECT_TRUE(isSaved);
    EXPECT_GT(refused, 0u);
}

TEST_F(AIModelFile, NewerVersionsTrailingBytesAndTheInitialState) {
    FileBytes padded = Header(10);
    padded.U32(0).U32(0).U32(0);
    padded.U32(1).Begin().Str("Idle").U8(2).Str("a later field").End().Str("Idle");
    padded.U32(1).Begin().Str("onHit").U8(2).U32(99).End();
    for (const char* name : {"Ten", "Eleven"}) WriteModel(name, padded.Get());
    std::string eleven = padded.Get();
    eleven[7] = 11;
    WriteModel("Eleven", eleven);
    {
        WarningCatcher warnings;
        AIModel* newer = GetModel("Eleven");
        ASSERT_NE(newer, nullptr);
        EXPECT_TRUE(Warned(warnings, "Trying to load resource file 'Eleven' which has been saved in a more recent format"));
        AIModel* ten = GetModel("Ten");
        ASSERT_NE(ten, nullptr);
        for (const AIModel* model : {ten, newer}) {
            EXPECT_EQ(KeysOf(model->GetStates()), std::vector<std::string>{"Idle"});
            EXPECT_EQ(Record(model->GetStates(), "Idle")->flags, 2);
            EXPECT_EQ(Text(model->GetInitialState()), "Idle");
            ASSERT_NE(Record(model->GetHandlers(), "onHit"), nullptr);
            EXPECT_EQ(Record(model->GetHandlers(), "onHit")->flags, 2);
        }
    }
    // An initial state that names no state is emptied, with states and without; the blocks after it load.
    WriteModel("Lost", CurrentFile(10, 0, {}, {}, {{"Idle", 0}}, "Run", {{"onHit", 2}}));
    WriteModel("None", CurrentFile(10, 0, {}, {}, {}, "Run", {{"onHit", 2}}));
    for (const char* name : {"Lost", "None"}) {
        AIModel* model = GetModel(name);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->GetInitialState().IsEmpty()) << name;
        EXPECT_TRUE(model->HasHandler(String("onHit"))) << name;
    }
}

TEST_F(AIModelFile, OlderLayoutsBindTheirChunksUnderTheirOldNames) {
    for (const char* chunk : {"V1_BaseFunction_go", "V1_BaseFunction_both", "V1_MetaFunction_both",
                              "V1_MetaFunction_meta", "V1_BaseState_Idle_onLoop", "V1_MetaHandler_onHit"}) {
        WriteScript(chunk, std::string("x = \"") + chunk + "\"");
    }
    // Held by the test: its count shows whether the losing meta record kept a reference.
    Script* losing = GetScript("V1_MetaFunction_both");
    ASSERT_NE(losing, nullptr);
    WriteModel("V1", OldFile(1, 0, 0));
    AIModel* model = GetModel("V1");
    ASSERT_NE(model, nullptr);

    const AIFunctionTable& functions = model->GetFunctions();
    ASSERT_EQ(functions.GetCount(), 3u);
    EXPECT_EQ(Text(Record(functions, "go")->script.Get()->GetName()), "V1_BaseFunction_go");
    EXPECT_EQ(Text(Record(functions, "both")->script.Get()->GetName()), "V1_BaseFunction_both");
    EXPECT_EQ(Text(Record(functions, "meta")->script.Get()->GetName()), "V1_MetaFunction_meta");
    EXPECT_EQ(losing->GetReferenceCount(), 1u);
    EXPECT_EQ(Record(functions, "both")->script.Get()->GetReferenceCount(), 1u);
    const AIState* idle = Record(model->GetStates(), "Idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->onEnter.Get(), nullptr);
    ASSERT_NE(idle->onLoop.Get(), nullptr);
    EXPECT_EQ(Text(idle->onLoop.Get()->GetName()), "V1_BaseState_Idle_onLoop");
    EXPECT_EQ(idle->flags, 0);
    EXPECT_EQ(Text(model->GetInitialState()), "Idle");
    EXPECT_EQ(Text(Record(model->GetHandlers(), "onHit")->script.Get()->GetName()), "V1_MetaHandler_onHit");
    // Both variable blocks fill the one table; the base "speed" wins.
    EXPECT_EQ(Record(model->GetVariables(), "speed")->value.GetNumberValue(), 3.5f);
    EXPECT_EQ(Text(Record(model->GetVariables(), "speed")->firstText), "km/h");
    EXPECT_EQ(Text(Record(model->GetVariables(), "name")->value.GetStringValue()), "Bob");
    EXPECT_TRUE(Record(model->GetVariables(), "alive")->value.GetBooleanValue());
    ASSERT_NE(Record(model->GetVariables(), "list")->value.GetTableValue(), nullptr);
    EXPECT_EQ(Record(model->GetVariables(), "list")->value.GetTableValue()->GetCount(), 0u);
    EXPECT_EQ(model->GetModelFlags(), 0u);
}

TEST_F(AIModelFile, HandlerFlagsAndModelFlagsOfTheOlderVersions) {
    const struct {
        uint8_t version;
        uint8_t storedFlags;
        uint8_t onInit;
        uint8_t onHit;
        uint32_t modelFlags;
    } cases[] = {
        // Derived from the name up to version 2, stored from version 3; model flags from version 4.
        {1, 4, 0, kAIHandlerFlagUser, 0},
        {2, 4, 0, kAIHandlerFlagUser, 0},
        {3, 4, 4, 4, 0},
        {4, 0, 0, 0, 0x55},
    };
    for (const auto& c : cases) {
        const std::string name = "Old" + std::to_string(c.version);
        WriteModel(name, OldFile(c.version, 0x55, c.storedFlags));
        AIModel* model = GetModel(name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(Record(model->GetHandlers(), "onInit")->flags, c.onInit) << name;
        EXPECT_EQ(Record(model->GetHandlers(), "onHit")->flags, c.onHit) << name;
        EXPECT_EQ(model->GetModelFlags(), c.modelFlags) << name;
        EXPECT_EQ(model->GetFunctions().GetCount(), 3u) << name;
        EXPECT_EQ(Text(model->GetInitialState()), "Idle") << name;
    }

    // A reload from a version 3 file keeps the flags the model held; the tables are read again.
    WriteModel("Again", CurrentFile(10, 0x77, {}, {"only"}, {}, "", {}));
    AIModel* model = GetModel("Again");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetModelFlags(), 0x77u);
    WriteModel("Again", OldFile(3, 0, 4));
    ASSERT_TRUE(model->Reload());
    EXPECT_EQ(model->GetModelFlags(), 0x77u);
    EXPECT_EQ(Record(model->GetFunctions(), "only"), nullptr);
    EXPECT_EQ(model->GetFunctions().GetCount(), 3u);
    // A reload whose file is gone leaves the model empty.
    ASSERT_EQ(std::remove(folder.Path("Resources/AIModels/Again.aim").c_str()), 0);
    EXPECT_FALSE(model->Reload());
    EXPECT_EQ(model->GetFunctions().GetCount() + model->GetVariables().GetCount(), 0u);
}

TEST_F(AIModelFile, FieldsEachVersionAdds) {
    ASSERT_TRUE(folder.Write("Resources/XML/Doc.xml", "<t v=\"2\"/>"));
    // Version 5: a table variable stores nothing and loads empty; a hashtable word is skipped.
    WriteModel("V5", CurrentFile(5, 1, {Variable(5, "t", 4, ""), Variable(5, "h", 6, FileBytes().U32(3).Get()),
                                        Variable(5, "n", 1, FileBytes().F32(2.0f).Get())},
                                 {}, {}, "", {}));
    // Version 8: no state flags yet; xml values are text.
    WriteModel("V8", CurrentFile(8, 0, {Variable(8, "x", 7, FileBytes().Str("<a/>").Get(), "", 3)}, {}, {{"S", 0}},
                                 "S", {{"onHit", 2}}));
    // Version 9: state flags; an xml value without '<' is still text, which does not parse.
    WriteModel("V9", CurrentFile(9, 0, {Variable(9, "x", 7, FileBytes().Str("Doc").Get())}, {}, {{"S", 5}}, "S", {}));
    // Version 10: the same value names the template.
    WriteModel("V10", CurrentFile(10, 0, {Variable(10, "x", 7, FileBytes().Str("Doc").Get())}, {}, {}, "", {}));

    AIModel* v5 = GetModel("V5");
    ASSERT_NE(v5, nullptr);
    ASSERT_NE(Record(v5->GetVariables(), "t")->value.GetTableValue(), nullptr);
    EXPECT_EQ(Record(v5->GetVariables(), "t")->value.GetTableValue()->GetCount(), 0u);
    EXPECT_EQ(Record(v5->GetVariables(), "h")->value.GetType(), kAIVariableTypeHashTable);
    EXPECT_EQ(Record(v5->GetVariables(), "n")->value.GetNumberValue(), 2.0f);
    EXPECT_EQ(v5->GetModelFlags(), 1u);

    AIModel* v8 = GetModel("V8");
    ASSERT_NE(v8, nullptr);
    EXPECT_EQ(Record(v8->GetStates(), "S")->flags, 0);
    EXPECT_EQ(Text(v8->GetInitialState()), "S");
    EXPECT_TRUE(v8->HasHandler(String("onHit")));
    EXPECT_EQ(Record(v8->GetVariables(), "x")->firstByte, 3);
    ASSERT_NE(Record(v8->GetVariables(), "x")->value.GetXMLValue()->GetRootElement(), nullptr);

    AIModel* v9 = GetModel("V9");
    ASSERT_NE(v9, nullptr);
    EXPECT_EQ(Record(v9->GetStates(), "S")->flags, 5);
    const XMLObject* text = Record(v9->GetVariables(), "x")->value.GetXMLValue();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsEmpty());
    EXPECT_EQ(text->GetTemplate(), nullptr);

    AIModel* v10 = GetModel("V10");
    ASSERT_NE(v10, nullptr);
    const XMLObject* named = Record(v10->GetVariables(), "x")->value.GetXMLValue();
    ASSERT_NE(named, nullptr);
    ASSERT_NE(named->GetTemplate(), nullptr);
    EXPECT_FALSE(named->IsEmpty());
}

TEST_F(AIModelFile, ChunkNamesStayInsideTheDataFolders) {
    // A model in a folder finds its chunks with that folder in front.
    ASSERT_TRUE(folder.MakeFolder("Sub"));
    ASSERT_TRUE(folder.MakeFolder("Sub/Resources"));
    ASSERT_TRUE(folder.MakeFolder("Sub/Resources/AIModels"));
    ASSERT_TRUE(folder.MakeFolder("Sub/Resources/Scripts"));
    ASSERT_TRUE(folder.Write("Sub/Resources/Scripts/Hero_Function_go.lub", "x = 1"));
    // What a name with ".." would reach if it were joined as it is.
    ASSERT_TRUE(folder.Write("Resources/Scripts/x.lub", "x = 2"));
    const std::string tooLong(2048, 'n');
    const std::string fits(AIModel::kMaxChunkNameLength - std::string("Sub/Hero_Function_").size(), 'f');
    ASSERT_TRUE(folder.Write("Sub/Resources/AIModels/Hero.aim",
                             CurrentFile(10, 0, {}, {"go", "../../../Resources/Scripts/x", "a\\b", tooLong, fits}, {}, "", {})));
    WarningCatcher warnings;
    AIModel* model = GetModel("Sub/Hero");
    ASSERT_NE(model, nullptr);
    const AIFunctionTable& functions = model->GetFunctions();
    ASSERT_EQ(functions.GetCount(), 5u);
    ASSERT_NE(Record(functions, "go")->script.Get(), nullptr);
    EXPECT_EQ(Text(Record(functions, "go")->script.Get()->GetName()), "Sub/Hero_Function_go");
    for (const std::string& name : {std::string("../../../Resources/Scripts/x"), std::string("a\\b"), tooLong, fits}) {
        EXPECT_EQ(Record(functions, name.c_str())->script.Get(), nullptr) << name.size();
    }
    EXPECT_TRUE(Warned(warnings, "a chunk name of 2066 characters is too long"));
    // The name that fits was looked up (and not found).
    EXPECT_TRUE(Warned(warnings, "Could not load resource 'Sub/Hero_Function_fff"));
}

TEST_F(AIModelFile, HostileCountsEndAtOnce) {
    FileBytes bytes = Header(10);
    bytes.U32(0).U32(0xFFFFFFFFu).Raw(std::string(20, '\0'));
    WriteModel("Huge", bytes.Get());
    // A table value claiming more elements than its record holds, followed by a sound record.
    const std::string table = Variable(10, "t", 4, FileBytes().U32(0xFFFFFFFFu).Begin().U8(1).F32(1.0f).End().Get());
    WriteModel("Wide", CurrentFile(10, 0, {table, Variable(10, "n", 1, FileBytes().F32(4.0f).Get())}, {}, {}, "", {}));
    WarningCatcher warnings;
    AIModel* huge = GetModel("Huge");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->GetVariables().GetCount(), 0u);
    EXPECT_EQ(huge->GetVariables().GetKeys().GetCapacity(), 0u);
    EXPECT_TRUE(Warned(warnings, "AIModel 'Huge': 4294967295 variable records claimed with 20 bytes left; none read"));
    AIModel* wide = GetModel("Wide");
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(Record(wide->GetVariables(), "t"), nullptr);
    EXPECT_LE(Record(wide->GetVariables(), "t")->value.GetTableValue()->GetCount(), 3u);
    EXPECT_EQ(Record(wide->GetVariables(), "n")->value.GetNumberValue(), 4.0f);
}

TEST_F(AIModelFile, MutatedFilesLoadOrFailCleanly) {
    const std::vector<std::string> seeds = {
        CurrentFile(10, 3,
                    {Variable(10, "n", 1, FileBytes().F32(1.0f).Get(), "a", 1, 1, "b"),
                     Variable(10, "t", 4, FileBytes().U32(1).Begin().U8(2).Str("s").End().Get()),
                     Variable(10, "x", 7, FileBytes().Str("<a/>").Get())},
                    {"f"}, {{"S", 1}}, "S", {{"onInit", 4}, {"onHit", 2}}),
        OldFile(1, 0, 0),
        OldFile(3, 0, 4),
    };
    TestFixtures::ServedFile served;
    served.ServeFor(".lub", "function M.f ( )\n  object.getTranslation ( this )\nend");
    const String savePath(folder.Path("Resources/AIModels/Saved.aim").c_str());
    std::mt19937 random(2110);
    Log::Mute();
    for (int round = 0; round < 1000; ++round) {
        served.Serve(TestFixtures::Mutate(seeds[round % seeds.size()], random, std::string("\xFF\x00<\x0A\x0B", 5)));
        Resource* resource = nullptr;
        ASSERT_TRUE(AIModel::Create(&resource));
        AIModel* model = static_cast<AIModel*>(resource);
        model->SetName(String("M"));
        if (model->Load()) {
            TestFixtures::RunEveryModelOperation(*model);
            if (round % 10 == 0) {
                EXPECT_TRUE(model->Save(savePath));
            }
        }
        model->Release();
    }
    Log::Unmute();
}

}  // namespace
