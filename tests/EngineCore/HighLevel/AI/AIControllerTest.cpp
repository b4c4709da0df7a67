// Tests of the AI controller: its instances, copies and dependencies, and its saved record (byte-exact from
// the record's layout, round trips, older versions, counts a byte cannot hold).
#include "EngineCore/HighLevel/AI/AIController.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/AIModelFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Compares the controller's behaviour and its saved record with expected values, going through
// real files in the fixture's folder. SaveBytes turns a controller into the exact bytes on disk,
// and LoadBytes feeds such bytes, saved or built by hand, to a controller, so a test can chain the
// two for a round trip. The tests make their models first, because a record holds model names and
// not the models themselves. Save and load use separate file names, so loading a record does not
// overwrite the last saved one.
class AIControllerTest : public AIModelFixture {
protected:
    // The controller's record as Save writes it, read back from the disk.
    std::string SaveBytes(const AIController& controller, bool expectSaved = true) {
        const std::string path = folder.Path("controller.bin");
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true, 256));
        EXPECT_EQ(controller.Save(file), expectSaved);
        // The file is closed before it is read back, so that the comparison sees the finished
        // record. This holds for a refused save too, which must still close without error.
        EXPECT_TRUE(file.Close());
        return folder.Read("controller.bin");
    }
    // Loads a record into the controller; false when Load answers false.
    bool LoadBytes(AIController& controller, const std::string& bytes) {
        EXPECT_TRUE(folder.Write("record.bin", bytes));
        File file;
        EXPECT_TRUE(file.OpenForLoad(folder.Path("record.bin").c_str(), true));
        return controller.Load(file);
    }
};

TEST_F(AIControllerTest, InstancesAreOnePerModelInOrder) {
    AIModel* models[3] = {NewModel("A"), NewModel("Folder/B"), NewModel("C")};
    AIController controller;
    for (AIModel* model : models) ASSERT_NE(controller.AddModel(model), nullptr);
    // A model already present and a null model both answer null and add nothing, which is why the
    // count below is 3 after five calls.
    EXPECT_EQ(controller.AddModel(models[1]), nullptr);
    EXPECT_EQ(controller.AddModel(nullptr), nullptr);
    ASSERT_EQ(controller.GetInstanceCount(), 3u);
    // The lookup goes by the short name: "Folder/B" is found as "B", and its full name finds
    // nothing.
    EXPECT_EQ(controller.FindInstance(String("B")), controller.GetInstanceAt(1));
    EXPECT_EQ(controller.FindInstance(String("Folder/B")), nullptr);

    controller.RemoveInstanceAt(1);
    // After the first removal the valid indices are 0 and 1; an index past the end is ignored, so
    // the count stays 2.
    controller.RemoveInstanceAt(7);
    ASSERT_EQ(controller.GetInstanceCount(), 2u);
    EXPECT_EQ(controller.GetInstanceAt(0)->GetModel(), models[0]);
    EXPECT_EQ(controller.GetInstanceAt(1)->GetModel(), models[2]);
    controller.RemoveModel(models[0]);
    ASSERT_EQ(controller.GetInstanceCount(), 1u);
    EXPECT_EQ(controller.GetInstanceAt(0)->GetModel(), models[2]);

    // Copies start fresh with the other's models; a null source leaves none.
    AIController copy;
    // The copy starts with a model that the source no longer has, to show that CopyFrom replaces
    // the instances and does not append to them.
    copy.AddModel(models[0]);
    EXPECT_TRUE(copy.CopyFrom(&controller));
    ASSERT_EQ(copy.GetInstanceCount(), 1u);
    EXPECT_EQ(copy.GetInstanceAt(0)->GetModel(), models[2]);
    // The model is shared between the two controllers, but the instance is the copy's own.
    EXPECT_NE(copy.GetInstanceAt(0), controller.GetInstanceAt(0));
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    EXPECT_EQ(copy.GetInstanceCount(), 0u);
}

TEST_F(AIControllerTest, OneHeroInstanceSavesNineteenBytes) {
    AIController controller;
    controller.AddModel(NewModel("Hero"));
    // Section size 15; version 3; one instance; "Hero"; its values' section of 1 byte: no values.
    const std::string expected("\x0F\x00\x00\x00\x03\x01\x04\x00\x00\x00Hero\x01\x00\x00\x00\x00", 19);
    // The section size leaves out its own 4 bytes: version 1 + count 1 + name length 4 + "Hero" 4
    // + values' size 4 + value count 1 = 15, and 15 + 4 = 19. The length is given explicitly
    // because the literal contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(SaveBytes(controller), expected);

    // An empty controller saves the version and a count of 0, and loads back empty.
    AIController empty;
    const std::string emptyBytes = SaveBytes(empty);
    EXPECT_EQ(emptyBytes, std::string("\x02\x00\x00\x00\x03\x00", 6));
    AIController loaded;
    EXPECT_TRUE(LoadBytes(loaded, emptyBytes));
    EXPECT_EQ(loaded.GetInstanceCount(), 0u);
}

TEST_F(AIControllerTest, RecordsLoadInEveryVersion) {
    AIModel* hero = NewModel("Hero");
    // The model's own value, 1, differs from the 4 in the record, so the check further down can
    // tell which of them the instance took.
    Add(hero->GetVariables(), "speed").value.SetNumberValue(1.0f);
    AIModel* guard = NewModel("Guard");
    Add(guard->GetVariables(), "alert").value.SetBooleanValue(false);

    // Version 3: each entry's values in its own section; the second model is named twice, a missing model
    // is skipped with its values.
    const std::string version3 = FileBytes()
                                     .Begin()
                                     .U8(3)
                                     .U8(4)
                                     .Str("Hero")
                                     .Begin().U8(1).Str("speed").U8(kAIVariableTypeNumber).F32(4.0f).End()
                                     .Str("Missing")
                                     .Begin().U8(1).Str("speed").U8(kAIVariableTypeNumber).F32(8.0f).End()
                                     .Str("Guard")
                                     .Begin().U8(1).Str("alert").U8(kAIVariableTypeBoolean).U8(1).End()
                                     .Str("Guard")
                                     .Begin().U8(1).Str("alert").U8(kAIVariableTypeBoolean).U8(0).End()
                                     .End()
                                     .Get();
    AIController controller;
    EXPECT_TRUE(LoadBytes(controller, version3));
    // Four entries give two instances: "Missing" has no model, and the second "Guard" repeats one
    // already added. Hero and Guard still read correctly only if the skipped values are stepped
    // over exactly.
    ASSERT_EQ(controller.GetInstanceCount(), 2u);
    EXPECT_EQ(controller.GetInstanceAt(0)->GetModel(), hero);
    EXPECT_EQ(controller.GetInstanceAt(1)->GetModel(), guard);
    EXPECT_EQ(controller.GetInstanceAt(0)->GetCurrentState(), -1);
    // The record's values are checked after a reset, which starts the variables from the
    // instance's initial values.
    controller.ResetAll();
    EXPECT_FLOAT_EQ(controller.GetInstanceAt(0)->FindVariable(String("speed"))->GetNumberValue(), 4.0f);
    // The first "Guard" entry wins: it holds 1, and the 0 of the repeated entry is dropped.
    EXPECT_TRUE(controller.GetInstanceAt(1)->FindVariable(String("alert"))->GetBooleanValue());

    // What it saves loads back the same.
    const std::string saved = SaveBytes(controller);
    AIController again;
    EXPECT_TRUE(LoadBytes(again, saved));
    ASSERT_EQ(again.GetInstanceCount(), 2u);
    // The second save is compared with the first and not with version3, whose skipped entries are
    // not written again.
    EXPECT_EQ(SaveBytes(again), saved);

    // Version 2: two groups of values in the entry's section; version 1: names only.
    const std::string version2 = FileBytes()
                                     .Begin()
                                     .U8(2)
                                     .U8(1)
                                     .Str("Hero")
                                     .Begin().U8(0).U8(1).Str("speed").U8(kAIVariableTypeNumber).F32(6.0f).End()
                                     .End()
                                     .Get();
    AIController older;
    EXPECT_TRUE(LoadBytes(older, version2));
    ASSERT_EQ(older.GetInstanceCount(), 1u);
    // The first group is empty and the second holds "speed", so 0 + 1 values arrive.
    EXPECT_EQ(older.GetInstanceAt(0)->GetInitialValues().GetCount(), 1u);
    const std::string version1 = FileBytes().Begin().U8(1).U8(2).Str("Hero").Str("Guard").End().Get();
    AIController oldest;
    EXPECT_TRUE(LoadBytes(oldest, version1));
    ASSERT_EQ(oldest.GetInstanceCount(), 2u);
    EXPECT_EQ(oldest.GetInstanceAt(1)->GetModel(), guard);
    // With names only, the instance has no initial values, although its model declares "speed".
    EXPECT_EQ(oldest.GetInstanceAt(0)->GetInitialValues().GetCount(), 0u);
}

TEST_F(AIControllerTest, ModelsAreLoadedFromTheCurrentLoadFolder) {
    // A model's folder comes before the resources' folders.
    for (const char* name : {"Pack", "Pack/Resources", "Pack/Resources/AIModels"}) ASSERT_TRUE(folder.MakeFolder(name));
    const std::string model = Header(10).U32(0).U32(0).U32(0).U32(0).Str("").U32(0).Get();
    ASSERT_TRUE(folder.Write("Pack/Resources/AIModels/Hero.aim", model));
    Kernel::GetInstance()->PushLoadFolder(String("Pack/"));
    AIController controller;
    EXPECT_TRUE(LoadBytes(controller, FileBytes().Begin().U8(3).U8(1).Str("Hero").Begin().U8(0).End().End().Get()));
    // Popped before the first ASSERT, which would leave the test on failure and keep the folder
    // pushed for later tests.
    Kernel::GetInstance()->PopLoadFolder();
    ASSERT_EQ(controller.GetInstanceCount(), 1u);
    // The record says just "Hero"; the name found shows that the load folder was put in front.
    EXPECT_EQ(Text(controller.GetInstanceAt(0)->GetModel()->GetName()), "Pack/Hero");

    // The models are dependencies, each once, and bring their own.
    AIController second;
    second.AddModel(controller.GetInstanceAt(0)->GetModel());
    ResourceRefArray list;
    EXPECT_TRUE(controller.CollectDependencies(kResourceTypeAIModel, list, false));
    // False here means that nothing was added: the model is already in the list from the first
    // controller.
    EXPECT_FALSE(second.CollectDependencies(kResourceTypeAIModel, list, false));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(Text(list[0].name), "Pack/Hero");
    ResourceRefArray modified;
    EXPECT_FALSE(controller.CollectDependencies(kResourceTypeAIModel, modified, true));
}

TEST_F(AIControllerTest, CountsAByteCannotHoldAreRefusedOnSave) {
    AIController controller;
    // The names M0 to M255 are distinct, so all 256 are accepted: the limit applies to saving, not
    // to adding.
    for (int i = 0; i < 256; ++i) ASSERT_NE(controller.AddModel(NewModel("M" + std::to_string(i))), nullptr);
    LogRecorder log;
    // Not even a section size reaches the file. Cut to a byte, 256 would become 0, and the record
    // would load as an empty controller.
    EXPECT_EQ(SaveBytes(controller, false), "");
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0], "AIController: 256 AI model instances cannot be saved (at most 255)");
}

}  // namespace
