// Tests of XML objects (filling from strings, files, paths and templates; text output) and of the XML
// template resource (creation by the factory, bare-text files, saves).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "XMLTestTree.h"

using namespace Nalvora::EngineCore;
using XMLTestTree::Dump;
using XMLTestTree::Text;

namespace {

// A small document and its document text, written by hand from the writer's layout: CR LF between nodes,
// a tab per level, a blank after every attribute, escaped values, no line break at either end.
const char kSample[] = "<?xml version=\"1.0\"?>\n<menu id=\"m\">\n  <item>A &amp; B</item>\n  <sep/>\n</menu>\n";
const char kSampleText[] =
    "<?xml version=\"1.0\" ?>\r\n"
    "<menu id=\"m\" >\r\n"
    "\t<item>A &amp; B</item>\r\n"
    "\t<sep/>\r\n"
    "</menu>";
const char kSampleDump[] = "?xml[version=1.0];menu[id=m](item='A & B';sep)";

std::vector<std::string> g_events;
void OnChange() { g_events.push_back("change"); }
void OnChangeWithData(void* data) {
    const XMLObject* object = static_cast<const XMLObject*>(data);
    g_events.push_back("data " + std::to_string(object->GetCurrent()) + "/" + std::to_string(object->GetTotal()));
}

std::string BufferText(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// A document whose last parse failed.
void MakeFailed(XMLObject& object) {
    ASSERT_FALSE(object.CreateFromString("<a><b></a>"));
    ASSERT_TRUE(object.HasError());
}

}  // namespace

TEST(XMLObject, CreateFromStringParsesReplacesOrRefuses) {
    XMLObject object;
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetReceiveStatus(), 0);
    EXPECT_EQ(object.GetTemplate(), nullptr);

    ASSERT_TRUE(object.CreateFromString(kSample));
    EXPECT_EQ(Dump(&object), kSampleDump);
    // A second fill replaces the content.
    ASSERT_TRUE(object.CreateFromString("<b/>"));
    EXPECT_EQ(Dump(&object), "b");

    // Refused arguments keep the content.
    EXPECT_FALSE(object.CreateFromString(""));
    EXPECT_FALSE(object.CreateFromString(nullptr));
    EXPECT_EQ(Dump(&object), "b");

    // A failed parse leaves the document empty, also of the instruction attached before the top element,
    // with the error recorded.
    EXPECT_FALSE(object.CreateFromString("<?pi?><a></b>"));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetParseState().errorCode, kXMLErrorMissing);
    EXPECT_EQ(Text(object.GetParseState().errorMessage), "a is not closed.");

    // The next successful parse resets the record.
    ASSERT_TRUE(object.CreateFromString("<c/>"));
    EXPECT_FALSE(object.HasError());
}

TEST(XMLObject, ProgressTotalIsTheTextLengthAndCallbacksRunInOrder) {
    XMLObject object;
    object.SetChangeCallback(OnChange);
    object.SetChangeCallbackWithData(OnChangeWithData, &object);
    g_events.clear();
    ASSERT_TRUE(object.CreateFromString("<a><b/></a>"));
    // Before the parse, then at a and b, then at the end.
    const std::vector<std::string> expected = {"change", "data 0/11", "change", "data 0/11", "change",
                                               "data 3/11", "change", "data 11/11"};
    EXPECT_EQ(g_events, expected);
}

TEST(XMLObject, CreateFromFileReadsTheContentUpToItsFirstZero) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    struct Case {
        const char* name;
        std::string bytes;
        bool result;
        const char* dump;  // after the call, starting from a document holding "keep"
    };
    const Case cases[] = {
        {"empty content clears", "", true, ""},
        {"leading zero refused", std::string("\0<a/>", 5), false, "keep"},
        {"text ends at a zero", std::string("<a/>\0<b/>", 9), true, "a"},
        // No terminating zero in the content, and the parse needs to look past the last byte: it stops at the
        // end of the copy (the sanitizer would catch a read past the content).
        {"unterminated value", "<a x='1", false, ""},
        {"whole sample", kSample, true, kSampleDump},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(folder.Write("in.xml", c.bytes));
        File file;
        ASSERT_TRUE(file.OpenForLoad(folder.Path("in.xml").c_str(), false));
        XMLObject object;
        ASSERT_TRUE(object.CreateFromString("<keep/>"));
        EXPECT_EQ(object.CreateFromFile(file), c.result);
        EXPECT_EQ(Dump(&object), c.dump);
    }
}

TEST(XMLObject, LoadOpensParsesOrFails) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.Write("good.xml", kSample));
    ASSERT_TRUE(folder.Write("empty.xml", ""));
    ASSERT_TRUE(folder.Write("bad.xml", "<a>"));

    XMLObject object;
    EXPECT_FALSE(object.Load(nullptr));
    ASSERT_TRUE(object.Load(folder.Path("good.xml").c_str()));
    EXPECT_EQ(Dump(&object), kSampleDump);

    // Every failure after the path test leaves the document empty.
    for (const char* name : {"missing.xml", "empty.xml", "bad.xml"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(object.CreateFromString("<keep/>"));
        EXPECT_FALSE(object.Load(folder.Path(name).c_str()));
        EXPECT_TRUE(object.IsEmpty());
    }
}

TEST(XMLObject, OutputsAreTheDocumentTextOrNothingAfterAFailedParse) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString(kSample));

    String text;
    ASSERT_TRUE(object.ToString(text));
    EXPECT_EQ(Text(text), kSampleText);
    Buffer buffer;
    ASSERT_TRUE(buffer.AddData(3, "abc"));
    ASSERT_TRUE(object.WriteToBuffer(buffer));
    EXPECT_EQ(BufferText(buffer), std::string("abc") + kSampleText);  // appended, no terminating zero
    ASSERT_TRUE(object.Save(folder.Path("out.xml").c_str()));
    EXPECT_EQ(folder.Read("out.xml"), kSampleText);
    // The node writer stays reachable beside the document output.
    EXPECT_EQ(Text(object.GetRootElement()->GetFirstChild()->ToString(nullptr)), "<item>A & B</item>");

    // After a failed parse nothing is produced, and the target of a save is not touched.
    MakeFailed(object);
    String untouched("before");
    EXPECT_FALSE(object.ToString(untouched));
    EXPECT_EQ(Text(untouched), "before");
    Buffer other;
    EXPECT_FALSE(object.WriteToBuffer(other));
    EXPECT_EQ(other.GetSize(), 0u);
    File file;
    ASSERT_TRUE(file.OpenForSave(folder.Path("file.xml").c_str(), false, 64));
    EXPECT_FALSE(object.WriteToFile(file));
    EXPECT_EQ(file.GetBuffer().GetSize(), 0u);
    file.Close();
    EXPECT_FALSE(object.Save(folder.Path("out.xml").c_str()));
    EXPECT_EQ(folder.Read("out.xml"), kSampleText);
    EXPECT_FALSE(object.Save(folder.Path("never.xml").c_str()));
    EXPECT_EQ(folder.Read("never.xml"), "<missing>");
}

TEST(XMLObject, SaveReportsATargetThatCannotBeWritten) {
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString("<a/>"));
    EXPECT_FALSE(object.Save("/nonexistent-folder/q3v/out.xml"));
    EXPECT_FALSE(object.Save(nullptr));
}

// --- Templates ---

namespace {

// A Kernel with a factory (the engine's kinds only) and a data root holding Resources/XML/.
class XMLTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/XML"));
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetResourceFactoryForTests(&factory);
        kernel->SetHomePath(String(folder.Root().c_str()));
        Log::SetWarningCallback(&OnWarning);
        Warnings().clear();
    }
    void TearDown() override {
        Log::SetWarningCallback(nullptr);
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetResourceFactoryForTests(nullptr);
        kernel->SetHomePath(String());
    }

    XMLTemplate* Get(const char* name) {
        return static_cast<XMLTemplate*>(factory.GetResource(kResourceTypeXML, String(name), String(), true));
    }

    static std::vector<std::string>& Warnings() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void OnWarning(int, const char* text) { Warnings().push_back(text); }

    TestFixtures::TempFolder folder;
    ResourceFactory factory;
};

}  // namespace

TEST_F(XMLTemplateTest, TheFactoryCreatesSaveableTemplatesOfKindXML) {
    Resource* resource = factory.NewResource(kResourceTypeXML);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetType(), static_cast<uint32_t>(kResourceTypeXML));
    EXPECT_TRUE(resource->HasFlag(kResourceFlagSaveable));
    EXPECT_TRUE(static_cast<XMLTemplate*>(resource)->GetText().IsEmpty());
    EXPECT_EQ(resource->Release(), 0u);
}

TEST_F(XMLTemplateTest, LoadTakesTheWholeFileAsTextAndFailsWithoutIt) {
    // Bytes as stored: no resource header, blanks and line ends kept.
    const std::string bytes = " <menu>\r\n\t<item/>\r\n</menu> \n";
    ASSERT_TRUE(folder.Write("Resources/XML/Menu.xml", bytes));
    XMLTemplate* menu = Get("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Text(menu->GetText()), bytes);

    // A missing file fails the load, so the factory keeps nothing; an unsafe name never reaches the disk.
    EXPECT_EQ(Get("Missing"), nullptr);
    EXPECT_EQ(factory.GetPersistentResourceCount(), 1u);
    Resource* loose = factory.NewResource(kResourceTypeXML);
    ASSERT_NE(loose, nullptr);
    loose->SetName(String("../Resources/XML/Menu"));
    EXPECT_FALSE(loose->Load());
    EXPECT_TRUE(static_cast<XMLTemplate*>(loose)->GetText().IsEmpty());
    // LoadAndNotify drops the old text first.
    static_cast<XMLTemplate*>(loose)->SetText(String("<old/>"));
    loose->SetName(String("Missing"));
    EXPECT_FALSE(loose->LoadAndNotify());
    EXPECT_TRUE(static_cast<XMLTemplate*>(loose)->GetText().IsEmpty());
    loose->SetName(String("Menu"));
    EXPECT_TRUE(loose->LoadAndNotify());
    EXPECT_EQ(Text(static_cast<XMLTemplate*>(loose)->GetText()), bytes);
    loose->Release();
    menu->Release();
}

TEST_F(XMLTemplateTest, SaveWritesTheBareTextOrWarns) {
    Resource* resource = factory.CreateResource(kResourceTypeXML, String("Sub/Config"));
    ASSERT_NE(resource, nullptr);
    XMLTemplate* config = static_cast<XMLTemplate*>(resource);
    ASSERT_TRUE(folder.MakeFolder("Resources/XML/Sub"));
    ASSERT_TRUE(config->SetText(String("<config a=\"1\"/>")));
    ASSERT_TRUE(config->Save(String()));
    EXPECT_EQ(folder.Read("Resources/XML/Sub/Config.xml"), "<config a=\"1\"/>");
    ASSERT_TRUE(config->Save(String(folder.Path("copy.xml").c_str())));
    EXPECT_EQ(folder.Read("copy.xml"), "<config a=\"1\"/>");
    EXPECT_TRUE(Warnings().empty());

    // A target that cannot be written.
    EXPECT_FALSE(config->Save(String("/nonexistent-folder/q3v/x.xml")));
    config->Release();

    // Unnamed: the open refuses it with its own warning, then the template's.
    Resource* unnamed = factory.NewResource(kResourceTypeXML);
    ASSERT_NE(unnamed, nullptr);
    Warnings().clear();
    EXPECT_FALSE(unnamed->Save(String()));
    const std::vector<std::string> expected = {"Trying to save a resource with no file name",
                                               "Could not save XMLTemplate ''"};
    EXPECT_EQ(Warnings(), expected);
    unnamed->Release();
}

TEST_F(XMLTemplateTest, ObjectsParseTemplatesAndHoldOneReference) {
    ASSERT_TRUE(folder.Write("Resources/XML/Menu.xml", kSample));
    XMLTemplate* menu = Get("Menu");
    ASSERT_NE(menu, nullptr);
    {
        XMLObject object;
        ASSERT_TRUE(object.CreateFromTemplate(menu));
        EXPECT_EQ(Dump(&object), kSampleDump);
        EXPECT_EQ(object.GetTemplate(), menu);
        EXPECT_EQ(menu->GetReferenceCount(), 2u);
        // The same template again: still one reference held by the object.
        ASSERT_TRUE(object.CreateFromTemplate(menu));
        EXPECT_EQ(menu->GetReferenceCount(), 2u);

        // No resource: refused with the document cleared and the template kept.
        EXPECT_FALSE(object.CreateFromTemplate(nullptr));
        EXPECT_TRUE(object.IsEmpty());
        EXPECT_EQ(object.GetTemplate(), menu);

        // An empty template: false, and it replaces the old one.
        Resource* empty = factory.CreateTemporaryResource(kResourceTypeXML);
        ASSERT_NE(empty, nullptr);
        EXPECT_FALSE(object.CreateFromTemplate(empty));
        EXPECT_EQ(object.GetTemplate(), empty);
        EXPECT_EQ(menu->GetReferenceCount(), 1u);
        EXPECT_EQ(empty->GetReferenceCount(), 2u);
        // Clear keeps the template.
        object.Clear();
        EXPECT_EQ(object.GetTemplate(), empty);
        EXPECT_EQ(empty->Release(), 1u);
    }
    // The object's destructor gave its reference back.
    EXPECT_EQ(factory.GetTemporaryResourceCount(), 0u);
    EXPECT_EQ(menu->Release(), 0u);
}

TEST_F(XMLTemplateTest, ObjectsRefuseResourcesOfOtherKinds) {
    // A resource of another kind, made here as its own class would be.
    class OtherKind : public Resource {
    public:
        OtherKind() : Resource(kResourceTypeMesh) {}
        uint32_t Release() override { return --m_referenceCount; }
        bool Load() override { return false; }
        bool LoadAndNotify() override { return false; }
        bool Save(const String&) override { return false; }
    };
    OtherKind other;
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString("<a/>"));
    EXPECT_FALSE(object.CreateFromTemplate(&other));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetTemplate(), nullptr);
    EXPECT_EQ(other.GetReferenceCount(), 1u);
}
