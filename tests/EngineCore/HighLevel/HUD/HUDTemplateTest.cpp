// HUD template files: records hand-laid field by field for several versions (the defaults of the fields a version
// lacks), renamed duplicates, a version 12 file that the writer reproduces byte for byte, parents cleared on save,
// missing resources, counts that lie about their section, counts the writer cannot store, and the cursor kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDCursor.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "HUDTemplateFixtures.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTemplateFixtures;
using ResourceTestSupport::LogRecorder;

// Feeds template files built by hand through the resource loader, then compares the resulting
// descriptions, the log and the bytes saved again. SetUp points the kernel's home path at a
// temporary folder, so a template named T is read from Resources/HUD/T.hud there. LoadBytes writes
// that file and loads a new resource from it, while SaveBytes writes a template to out.hud and
// returns the content. The tests release what they obtain before TearDown shuts the kernel down.
// The last test turns to the cursor resource, which uses the same folder and kernel but no
// template bytes.
class HUDTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kernel has to be up before its home path is set, and the folders have to exist
        // before LoadBytes writes into them. A failure here ends the set-up, as nothing below
        // could work.
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/HUD"));
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    void TearDown() override {
        // The path is cleared while the kernel is still running. The folder is a member, so it
        // outlives this method and is destroyed with the test object.
        Kernel::GetInstance()->SetHomePath(String());
        Kernel::GetInstance()->Shutdown();
    }
    // The template T loaded from the bytes (null when Load fails).
    HUDTemplate* LoadBytes(const std::string& bytes) {
        EXPECT_TRUE(folder.Write("Resources/HUD/T.hud", bytes));
        Resource* resource = GetResourceFactory()->NewResource(kResourceTypeHUD);
        EXPECT_NE(resource, nullptr);
        // The name is what leads Load to the file: T stands for Resources/HUD/T.hud under the home
        // path.
        resource->SetName(String("T"));
        if (!resource->Load()) {
            // On failure the reference is given back here and the caller has nothing to release;
            // on success the caller owns the template and must release it.
            resource->Release();
            return nullptr;
        }
        return static_cast<HUDTemplate*>(resource);
    }
    std::string SaveBytes(HUDTemplate* hudTemplate) {
        EXPECT_TRUE(hudTemplate->Save(String(folder.Path("out.hud").c_str())));
        return folder.Read("out.hud");
    }
    TestFixtures::TempFolder folder;
};

// The fixture's values differ from the defaults wherever a later version added a checked field,
// for instance corner radius 0.1 against 0.05 and origin 5 against 0. A reader that took a field
// the file lacks would therefore show a wrong value there, and would be out of step for the fields
// that follow.
TEST_F(HUDTemplateTest, Version1FileGivesTheDefaultsOfTheLaterFields) {
    LogRecorder log;
    HUDTemplate* t = LoadBytes(TemplateFile(1, "Start",
                                    {Element(1, "b", kComponentTypeButton), Element(1, "l", kComponentTypeLabel, "",
                                                                                    "Nope")},
                                    {}, {}));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetInitialAction().GetBuffer(), "Start");
    for (const char* name : {"b", "l"}) {
        const HUDTemplate::ElementDesc* e = t->FindElement(String(name));
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->origin, 0);
        EXPECT_EQ(e->blendMode, 0);
        EXPECT_FLOAT_EQ(e->cornerRadius, 0.05f);
        EXPECT_FLOAT_EQ(e->uvOffset.x, 0.0f);
        EXPECT_FLOAT_EQ(e->uvScale.x, 1.0f);
        EXPECT_FLOAT_EQ(e->uvScale.y, 1.0f);
        EXPECT_EQ(e->addressingModeU, 1);
        EXPECT_EQ(e->addressingModeV, 1);
        EXPECT_FLOAT_EQ(e->lineSpacing, 0.05f);
        EXPECT_TRUE(e->onGainFocus.IsEmpty() && e->onMouseLeave.IsEmpty());
        // The fields every version has.
        EXPECT_EQ(e->opacity, 200);
        EXPECT_EQ(e->backgroundColor, 0x11223344u);
        EXPECT_STREQ(e->text.GetBuffer(), "Hi");
        // The vertical alignment ends the text block, so a right value here shows that the
        // optional fields before it were skipped without losing the place.
        EXPECT_EQ(e->alignmentV, 1);
    }
    const HUDTemplate::ElementDesc* button = t->FindElement(String("b"));
    // The click action came with version 3 and the clicked action with version 1, so this file
    // holds just the second.
    EXPECT_TRUE(button->onClick.IsEmpty());
    EXPECT_STREQ(button->onClicked.GetBuffer(), "clicked");
    // A missing font: its warning names it as stored, and the reference stays empty.
    EXPECT_EQ(t->FindElement(String("l"))->font, nullptr);
    bool warned = false;
    for (const LogRecorder::Line& line : log.Get()) {
        // The text is compared whole, so the quoted name must be the one in the file and not a
        // path made from it.
        warned = warned || (line.level == 'W' && line.category == 3 && line.text == "Could not load font : 'Nope'");
    }
    EXPECT_TRUE(warned);
    t->Release();
}

// Names that climb out with ".." or start at the root are refused one by one. The template itself
// still loads: each such reference stays null and leaves its own warning, which repeats the name
// as stored.
TEST_F(HUDTemplateTest, ResourceNamesThatLeaveTheDataFoldersAreRefused) {
    ASSERT_TRUE(folder.Write("secret.tga", "not for templates"));
    LogRecorder log;
    HUDTemplate* t = LoadBytes(TemplateFile(12, "", {Element(12, "l", kComponentTypeLabel, "", "../../Evil", "/etc/passwd"),
                                                     Element(12, "m", kComponentTypeLabel, "", "", "../../../secret")},
                                            {}, {}));
    ASSERT_NE(t, nullptr);
    for (const char* name : {"l", "m"}) {
        EXPECT_EQ(t->FindElement(String(name))->font, nullptr) << name;
        EXPECT_EQ(t->FindElement(String(name))->backgroundImage, nullptr) << name;
    }
    // Other lines may be logged too, so each expected warning is searched for instead of comparing
    // the whole list.
    const std::vector<std::string> warnings = log.Warnings();
    for (const char* line : {"Could not load font : '../../Evil'", "Could not load texture : '/etc/passwd'",
                             "Could not load texture : '../../../secret'"}) {
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), line), warnings.end()) << line;
    }
    t->Release();
}

TEST_F(HUDTemplateTest, ListTailsOfOlderVersionsGetTheirDefaults) {
    // The image is made under its name beforehand and no file is written for it, so the template's
    // references must resolve to this very object.
    Resource* image = GetResourceFactory()->CreateResource(kResourceTypeTexture, String("Img"));
    ASSERT_NE(image, nullptr);
    struct Case {
        uint8_t version;
        bool hasImages;
        uint32_t oddColor;
        float scrollBarWidth;
    };
    // Before 6 no images and the default colours; before 10 the default widths; 13 reads as 12 (after the
    // header's warning).
    const Case cases[] = {{5, false, 0x444444CCu, 0.05f}, {9, true, 0x01020304u, 0.05f}, {13, true, 0x01020304u, 0.3f}};
    for (const Case& c : cases) {
        // Each record names the image, but the fixture writes the list's own images from version 6
        // on. The record for 5 therefore has no bytes for them, and its list image must stay null.
        HUDTemplate* t = LoadBytes(TemplateFile(c.version, "", {Element(c.version, "list", kComponentTypeList, "", "", "Img")},
                                        {}, {}));
        ASSERT_NE(t, nullptr) << int(c.version);
        const HUDTemplate::ElementDesc* e = t->FindElement(String("list"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->listItemsColorOdd, c.oddColor) << int(c.version);
        EXPECT_FLOAT_EQ(e->listScrollBarWidth, c.scrollBarWidth) << int(c.version);
        // The width and the arrow height share one expected value, because both are 0.05 by
        // default and 0.3 in the fixture.
        EXPECT_FLOAT_EQ(e->listScrollBarArrowHeight, c.scrollBarWidth) << int(c.version);
        EXPECT_EQ(static_cast<const void*>(e->listImages[HUDElement::kListForeground3]) == image, c.hasImages) << int(c.version);
        if (c.version < 6) {
            const uint32_t expected[7] = {0x444444CCu, 0x444444CCu, 0x444444FFu, 0xFFFF00FFu,
                                          0x000000FFu, 0x666666FFu, 0x555555FFu};
            const uint32_t actual[7] = {e->listItemsColorOdd,           e->listItemsColorEven,
                                        e->listItemsColorSelected,      e->listItemsForegroundSelected,
                                        e->listScrollBarBackgroundColor, e->listScrollBarForegroundColor,
                                        e->listScrollBarArrowColor};
            for (int i = 0; i < 7; ++i) EXPECT_EQ(actual[i], expected[i]) << i;
        }
        // The list tail was read to its end: the next record's fields are where they should be.
        EXPECT_FLOAT_EQ(e->listItemsHeight, 0.125f) << int(c.version);
        t->Release();
    }
    // Released after the loop, since every round looks the image up again and compares against its
    // address.
    image->Release();
}

// A taken or empty element name gets zeros appended until it is free: the second "a" becomes "a0",
// the first empty name "0" and the next one "00". Actions and timers are treated differently: a
// repeated name is dropped, and so is the action without a name.
TEST_F(HUDTemplateTest, DuplicateAndEmptyNamesTakeZerosAndRecordsLaterAreKept) {
    HUDTemplate* t = LoadBytes(TemplateFile(12, "",
                                    {Element(12, "a", kComponentTypeLabel), Element(12, "a", kComponentTypePicture),
                                     Element(12, "", kComponentTypeContainer), Element(12, "", kComponentTypeProgress),
                                     Element(12, "z", kComponentTypeSlider)},
                                    {Action(12, "go", {"<13><1,1>1", "", "<4>"}), Action(12, "go", {"<2>"}),
                                     Action(12, "", {"<2>"})},
                                    {TimerRecord("t", 1500, "go"), TimerRecord("t", 1, "x")}));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetElements().GetCount(), 5u);
    const char* names[5] = {"0", "a", "z", "00", "a0"};  // the table's order: shorter names first
    for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(t->GetElements().GetKeyAt(i).GetBuffer(), names[i]);
    EXPECT_EQ(t->FindElement(String("a"))->kind, kComponentTypeLabel);
    EXPECT_EQ(t->FindElement(String("a0"))->kind, kComponentTypePicture);
    EXPECT_EQ(t->FindElement(String("00"))->kind, kComponentTypeProgress);
    // The last record is read in full after the renamed ones. Its value of 150 lies above the 100
    // stored as its maximum and is kept as written, so loading does not limit it.
    EXPECT_EQ(t->FindElement(String("z"))->sliderValue, 150);
    // The first action and timer of a name are kept, later ones dropped; empty commands are not kept.
    ASSERT_EQ(t->GetActions().GetCount(), 1u);
    const HUDTemplate::ActionDesc* go = t->FindAction(String("go"));
    // Three commands are stored, the middle one empty, so "<4>" moves up from index 2 to 1.
    ASSERT_EQ(go->commands.GetCount(), 2u);
    EXPECT_STREQ(go->commands[1].GetBuffer(), "<4>");
    EXPECT_STREQ(go->extra.GetBuffer(), "note");
    ASSERT_EQ(t->GetTimers().GetCount(), 1u);
    EXPECT_EQ(t->FindTimer(String("t"))->tickTime, 1500u);
    t->Release();
}

// Comparing whole files covers every field of every kind at once, including those no other test
// looks at. It works only because the input already has the writer's form: version 12, names
// sorted by length and then by letter, existing parents, and zero for the reserved float.
TEST_F(HUDTemplateTest, Version12FileIsWhatTheWriterWritesAndSurvivesARoundTrip) {
    Resource* image = GetResourceFactory()->CreateResource(kResourceTypeTexture, String("Img"));
    Resource* font = GetResourceFactory()->CreateResource(kResourceTypeFont, String("Fnt"));
    ASSERT_TRUE(image != nullptr && font != nullptr);
    // One element of every kind with a tail, in the table's order (shorter names first); the reserved float
    // written as 0, as the writer writes it.
    const std::string bytes =
        TemplateFile(12, "intro",
             {Element(12, "bar", kComponentTypeProgress), Element(12, "box", kComponentTypeContainer),
              Element(12, "edit", kComponentTypeEdit, "box", "Fnt"),
              Element(12, "list", kComponentTypeList, "", "Fnt", "Img"),
              Element(12, "check", kComponentTypeCheck, "", "", "Img"),
              Element(12, "label", kComponentTypeLabel, "", "Fnt", "Img"), Element(12, "movie", kComponentTypeMovie),
              Element(12, "button", kComponentTypeButton, "box", "Fnt", "Img"),
              Element(12, "pixels", kComponentTypePixelMap), Element(12, "render", kComponentTypeRenderMap),
              Element(12, "slider", kComponentTypeSlider, "", "", "Img")},
             {Action(12, "a", {"<4><4,5>label<3,1>1"}), Action(12, "intro", {"<13><1,3>0.5", "<2><6,1>a"})},
             {TimerRecord("t2", 0, ""), TimerRecord("tick", 1500, "a")}, 0.0f);
    HUDTemplate* t = LoadBytes(bytes);
    ASSERT_NE(t, nullptr);
    // The references must be resolved before the byte comparison means much, since the writer has
    // to get the names back from them.
    EXPECT_EQ(static_cast<const void*>(t->FindElement(String("label"))->font), font);
    EXPECT_EQ(static_cast<const void*>(t->FindElement(String("check"))->checkedIcon), image);
    const std::string saved = SaveBytes(t);
    EXPECT_EQ(saved, bytes);
    t->Release();
    // Loaded again from what was saved, it saves the same bytes once more.
    HUDTemplate* again = LoadBytes(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SaveBytes(again), saved);
    again->Release();
    image->Release();
    font->Release();
}

// Loading accepts a parent that does not exist; saving is what clears it. "ghost" names no element
// and goes, while "b" keeps its parent "a". The 7 read from the reserved float is not carried
// over.
TEST_F(HUDTemplateTest, SavingClearsParentsThatNameNoElementAndWritesTheReservedFloatAsZero) {
    HUDTemplate* t = LoadBytes(TemplateFile(12, "", {Element(12, "a", kComponentTypeLabel, "ghost"),
                                             Element(12, "b", kComponentTypeLabel, "a")},
                                    {}, {}, 7.0f));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->FindElement(String("a"))->parentName.GetBuffer(), "ghost");
    // Must come before the checks below, because Save changes the descriptions in memory as well
    // as writing the file.
    const std::string saved = SaveBytes(t);
    EXPECT_TRUE(t->FindElement(String("a"))->parentName.IsEmpty()) << "cleared in the description too";
    EXPECT_STREQ(t->FindElement(String("b"))->parentName.GetBuffer(), "a");
    EXPECT_EQ(saved, TemplateFile(12, "", {Element(12, "a", kComponentTypeLabel), Element(12, "b", kComponentTypeLabel, "a")},
                          {}, {}, 0.0f));
    t->Release();
}

// The section sizes are true and just the counts inside are too large. That is what lets the
// reader leave a bad section and find the start of the next one.
TEST_F(HUDTemplateTest, CountsThatLieAboutTheirSectionEndItWithoutReserving) {
    // 0xFFFFFFFF elements in a 100-byte section, then actions and timers that claim more than they hold: each
    // section ends at once, and the file's later sections are still read.
    Bytes elements;
    elements.U32(0xFFFFFFFFu).Append(std::string(96, '\x01'));  // the first name claims 16 MiB
    Bytes actions;
    // Claims 65535 actions but holds one, which claims 65535 commands and then ends. The
    // unfinished action is dropped, so none remain.
    actions.U16(0xFFFF).Append(Str("x").data).U16(0xFFFF);
    Bytes timers;
    // The second timer has its name and tick time but no action text, so it is cut short and
    // dropped; the complete first one stays.
    timers.U16(2).Append(TimerRecord("t", 5, "a").data).Append(Str("cut").data).U32(9);
    const std::string bytes = Header(12) + Bytes().Section(Str("i")).Section(elements).Section(actions).Section(timers).data;
    // The peak is restarted right before the load and measured against the amount in use at that
    // moment, so memory taken earlier does not count. Room reserved for 0xFFFFFFFF records, or for
    // the 16 MiB name, would go far past 256 KiB.
    Memory::ResetPeakAllocatedBytes();
    const uint32_t before = Memory::GetAllocatedBytes();
    HUDTemplate* t = LoadBytes(bytes);
    const uint32_t peak = Memory::GetPeakAllocatedBytes();
    ASSERT_NE(t, nullptr);
    EXPECT_LT(peak - before, 256u * 1024u) << "nothing sized by the counts";
    EXPECT_EQ(t->GetElements().GetCount(), 0u);
    EXPECT_EQ(t->GetActions().GetCount(), 0u);
    ASSERT_EQ(t->GetTimers().GetCount(), 1u) << "the record cut by its section is dropped";
    EXPECT_STREQ(t->GetInitialAction().GetBuffer(), "i");
    t->Release();
}

// Tests both sides of the limit: one command too many makes Save fail before it creates a file,
// and exactly the limit is saved.
TEST_F(HUDTemplateTest, CountsPast16BitsAreRefusedOnSave) {
    Resource* resource = GetResourceFactory()->CreateResource(kResourceTypeHUD, String("Big"));
    ASSERT_NE(resource, nullptr);
    HUDTemplate* t = static_cast<HUDTemplate*>(resource);
    HUDTemplate::ActionDesc* action = t->AddAction(String("many"));
    ASSERT_NE(action, nullptr);
    // The loop runs to the limit inclusive and so adds one command more than may be stored.
    for (uint32_t i = 0; i <= HUDTemplate::kMaxStoredCount; ++i) action->commands.Add(String("<2>"));
    LogRecorder log;
    EXPECT_FALSE(t->Save(String(folder.Path("big.hud").c_str())));
    EXPECT_EQ(folder.Read("big.hud"), "<missing>") << "nothing written";
    bool warned = false;
    for (const LogRecorder::Line& line : log.Get()) warned = warned || (line.level == 'W' && line.category == 3);
    EXPECT_TRUE(warned);
    // Taking one away brings the count to the limit itself, so the same call with the same path
    // now succeeds.
    action->commands.RemoveAt(0);
    EXPECT_TRUE(t->Save(String(folder.Path("big.hud").c_str())));
    t->Release();
}

// Removing "root" has to reach "leaf" through "child", two levels down. "p" and "q" name each
// other as parent, so a removal that followed children without noting what is already gone would
// never end.
TEST_F(HUDTemplateTest, RemovingAnElementTakesItsChildrenAndEndsOnParentCycles) {
    Resource* resource = GetResourceFactory()->CreateResource(kResourceTypeHUD, String("Edit"));
    HUDTemplate* t = static_cast<HUDTemplate*>(resource);
    t->AddElement(String("root"), kComponentTypeContainer);
    t->AddElement(String("child"), kComponentTypeContainer)->parentName = "root";
    t->AddElement(String("leaf"), kComponentTypeLabel)->parentName = "child";
    // The parent is named before it exists: it is a plain string here, and adding an element does
    // not look it up.
    t->AddElement(String("p"), kComponentTypeContainer)->parentName = "q";
    t->AddElement(String("q"), kComponentTypeContainer)->parentName = "p";
    t->AddElement(String("other"), kComponentTypeLabel);
    // Unlike loading, which renames a duplicate, adding one by hand is refused with null and the
    // first element stays.
    EXPECT_EQ(t->AddElement(String("other"), kComponentTypeLabel), nullptr);
    EXPECT_EQ(t->AddElement(String(""), kComponentTypeLabel), nullptr);
    t->RemoveElement(String("root"));
    t->RemoveElement(String("p"));
    ASSERT_EQ(t->GetElements().GetCount(), 1u);
    EXPECT_STREQ(t->GetElements().GetKeyAt(0).GetBuffer(), "other");
    t->Release();
}

// A cursor that counts the OnLoaded calls it receives.
class CountingCursor : public HUDCursor {
public:
    // Passes this as the derived type, with the same tag the object is allocated under below, so
    // that allocation and release agree.
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagHUD); }
    bool OnLoaded() override {
        ++loadedCalls;
        return true;
    }
    int loadedCalls = 0;
};

// The file is present, yet loading reports failure and OnLoaded is not called, so the failure does
// not come from a missing file. Saving creates or empties the target and succeeds without writing
// any bytes.
TEST_F(HUDTemplateTest, CursorsNeverLoadAndSaveAnEmptyFile) {
    ASSERT_TRUE(folder.MakeFolder("Resources/Cursors"));
    CountingCursor* cursor = Memory::New<CountingCursor>(kMemoryTagHUD);
    cursor->SetName(String("Arrow"));
    ASSERT_TRUE(folder.Write("Resources/Cursors/Arrow.cur", "bytes"));
    EXPECT_FALSE(cursor->LoadAndNotify());
    EXPECT_EQ(cursor->loadedCalls, 0);
    EXPECT_TRUE(cursor->Save(String("")));
    // The file held "bytes" before, so an empty read shows that the old content was replaced.
    EXPECT_EQ(folder.Read("Resources/Cursors/Arrow.cur"), "");
    EXPECT_TRUE(cursor->Save(String(folder.Path("Other.cur").c_str())));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("Other.cur")));
    LogRecorder log;
    // The folder does not exist, so the file cannot be created. Save then returns false and logs
    // the path it was given.
    EXPECT_FALSE(cursor->Save(String(folder.Path("missing/folder/x.cur").c_str())));
    ASSERT_FALSE(log.Warnings().empty());
    // The message is compared letter for letter, so a change to its wording in the cursor's code
    // has to be made here too.
    EXPECT_EQ(log.Warnings().back(), "Counld not save HUDCursor '" + folder.Path("missing/folder/x.cur") + "'");
    cursor->Release();
    // The factory makes cursors of kind 15 and templates of kind 19.
    Resource* made = GetResourceFactory()->NewResource(kResourceTypeCursor);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), uint32_t(kResourceTypeCursor));
    made->Release();
}

}  // namespace
