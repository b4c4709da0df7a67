// Tests of the script values' stream: hand-laid bytes, a round trip of every kind, tables appended to what
// a variable holds, documents written as their template's name, counts and nesting from hostile files,
// tables nested deeper than the call stack could follow, and values written while memory is short.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ReaderProbes.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using namespace Nalvora::EngineCore;
using TestFixtures::TempFolder;

using TestFixtures::Text;

std::string U32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}
std::string Str(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }
std::string Section(const std::string& body) { return U32(static_cast<uint32_t>(body.size())) + body; }

// Writes the variable to a file opened for about reserveSize bytes (the file's storage grows ahead of the writes
// beyond it) and answers its bytes.
std::string Written(const TempFolder& folder, const AIVariable& variable, uint32_t reserveSize = 256) {
    const std::string path = folder.Path("value.bin");
    File file;
    EXPECT_TRUE(file.OpenForSave(path.c_str(), true, reserveSize));
    variable.Write(file);
    EXPECT_TRUE(file.Close());
    return folder.Read("value.bin");
}

// Reads bytes into the variable.
void ReadInto(const TempFolder& folder, const std::string& bytes, AIVariable& variable) {
    ASSERT_TRUE(folder.Write("value.bin", bytes));
    File file;
    ASSERT_TRUE(file.OpenForLoad(folder.Path("value.bin").c_str(), true));
    variable.Read(file);
    file.Close();
}

// The Kernel with its resource factory, for XML templates found by name.
class AIVariableStream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    void TearDown() override { Kernel::GetInstance()->Shutdown(); }

    TempFolder folder;
};

TEST_F(AIVariableStream, HandLaidTableBytes) {
    // A table of a number, a string, a boolean, a nested table of nil, an object reference and a hash table.
    const std::string bytes = std::string(1, '\x04') + U32(6) +
                              Section(std::string(1, '\x01') + std::string("\x00\x00\xC0\x3F", 4)) +
                              Section(std::string(1, '\x02') + Str("ab")) +
                              Section(std::string("\x03\x01", 2)) +
                              Section(std::string(1, '\x04') + U32(1) + Section(std::string(1, '\x00'))) +
                              Section(std::string(1, '\x05')) + Section(std::string(1, '\x06'));
    AIVariable table;
    ReadInto(folder, bytes, table);
    AIVariableArray* elements = table.GetTableValue();
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->GetCount(), 6u);
    EXPECT_FLOAT_EQ((*elements)[0].GetNumberValue(), 1.5f);
    EXPECT_EQ(Text((*elements)[1].GetStringValue()), "ab");
    EXPECT_TRUE((*elements)[2].GetBooleanValue());
    ASSERT_NE((*elements)[3].GetTableValue(), nullptr);
    EXPECT_EQ((*elements)[3].GetTableValue()->GetCount(), 1u);
    EXPECT_EQ((*elements)[4].GetType(), kAIVariableTypeObject);
    EXPECT_EQ((*elements)[4].GetObjectID(), 0u);
    ASSERT_NE((*elements)[5].GetHashTableValue(), nullptr);
    // Written back, the same bytes.
    EXPECT_EQ(Written(folder, table), bytes);
}

TEST_F(AIVariableStream, RoundTripsAndAppendsToATable) {
    AIVariable source;
    source.SetType(kAIVariableTypeTable);
    AIVariable element;
    element.SetStringValue(String("x"));
    source.GetTableValue()->Add(element);
    element.SetBooleanValue(false);
    source.GetTableValue()->Add(element);
    element.SetObjectReference(3, 4);
    source.GetTableValue()->Add(element);

    // Reading into a variable that already is a table keeps its elements in front.
    AIVariable target;
    target.SetType(kAIVariableTypeTable);
    element.SetNumberValue(7.0f);
    target.GetTableValue()->Add(element);
    target.GetTableValue()->Add(element);
    ReadInto(folder, Written(folder, source), target);
    ASSERT_EQ(target.GetTableValue()->GetCount(), 5u);
    EXPECT_FLOAT_EQ((*target.GetTableValue())[1].GetNumberValue(), 7.0f);
    EXPECT_EQ(Text((*target.GetTableValue())[2].GetStringValue()), "x");
    EXPECT_EQ((*target.GetTableValue())[3].GetType(), kAIVariableTypeBoolean);
    EXPECT_FALSE((*target.GetTableValue())[3].GetBooleanValue());
    // The object reference comes back as the empty one.
    EXPECT_EQ((*target.GetTableValue())[4].GetObjectSceneID(), 0u);

    // Any other type replaces the value; a boolean byte other than 0 is true.
    AIVariable flag;
    ReadInto(folder, std::string("\x03\x07", 2), flag);
    EXPECT_TRUE(flag.GetBooleanValue());
    EXPECT_EQ(Written(folder, flag), std::string("\x03\x01", 2));
    AIVariable empty;
    empty.SetStringValue(String(""));
    EXPECT_EQ(Written(folder, empty), std::string(1, '\x02') + U32(0));
}

TEST_F(AIVariableStream, DocumentsAsTextOrAsTheirTemplatesName) {
    AIVariable text;
    text.SetType(kAIVariableTypeXML);
    ASSERT_TRUE(text.GetXMLValue()->CreateFromString("<a x=\"1\"/>"));
    AIVariable parsed;
    ReadInto(folder, Written(folder, text), parsed);
    ASSERT_NE(parsed.GetXMLValue(), nullptr);
    ASSERT_NE(parsed.GetXMLValue()->GetRootElement(), nullptr);
    EXPECT_STREQ(parsed.GetXMLValue()->GetRootElement()->GetAttributeValue("x"), "1");

    Resource* resource = GetResourceFactory()->CreateResource(kResourceTypeXML, String("Doc"));
    ASSERT_NE(resource, nullptr);
    static_cast<XMLTemplate*>(resource)->SetText(String("<t v=\"2\"/>"));
    AIVariable fromTemplate;
    fromTemplate.SetType(kAIVariableTypeXML);
    ASSERT_TRUE(fromTemplate.GetXMLValue()->CreateFromTemplate(resource));
    const std::string bytes = Written(folder, fromTemplate);
    EXPECT_EQ(bytes, std::string(1, '\x07') + Str("Doc"));
    AIVariable again;
    ReadInto(folder, bytes, again);
    ASSERT_NE(again.GetXMLValue(), nullptr);
    EXPECT_EQ(again.GetXMLValue()->GetTemplate(), resource);
    again.SetType(kAIVariableTypeNil);
    fromTemplate.SetType(kAIVariableTypeNil);
    resource->Release();
}

TEST_F(AIVariableStream, HostileCountsAndNestingAreBounded) {
    // A count far beyond the bytes left sizes nothing.
    AIVariable table;
    ReadInto(folder, std::string(1, '\x04') + U32(0xFFFFFFF0u) + Section(std::string(1, '\x00')), table);
    ASSERT_NE(table.GetTableValue(), nullptr);
    EXPECT_EQ(table.GetTableValue()->GetCount(), 1u);
    EXPECT_LE(table.GetTableValue()->GetCapacity(), 1u);

    // Tables nested deeper than the limit end as empty tables instead of taking the stack.
    std::string nested(1, '\x00');
    for (uint32_t i = 0; i < AIVariable::kMaxStreamDepth + 10; ++i) nested = std::string(1, '\x04') + U32(1) + Section(nested);
    AIVariable deep;
    ReadInto(folder, nested, deep);
    uint32_t depth = 0;
    for (const AIVariable* level = &deep; level->GetTableValue() && level->GetTableValue()->GetCount() > 0;
         level = &(*level->GetTableValue())[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, AIVariable::kMaxStreamDepth);
}

// A chain of tables far deeper than the call stack could follow is written level after level in the bytes a
// shallow one has, whole or as a table's body; read back, it stops at the nesting limit.
TEST_F(AIVariableStream, DeepTablesAreWrittenWithoutRecursion) {
    constexpr uint32_t kDepth = 100000;
    AIVariable deep;
    AIVariable* level = &deep;
    for (uint32_t i = 0; i < kDepth; ++i) {
        level->SetType(kAIVariableTypeTable);
        level->GetTableValue()->AddEmpty(1);
        level = &(*level->GetTableValue())[0];
    }
    level->SetNumberValue(1.5f);
    // Each level: the type, a count of 1 and the size of its element's section, which holds the levels below.
    std::string expected;
    expected.reserve(kDepth * 9 + 5);
    for (uint32_t i = 0; i < kDepth; ++i) expected += '\x04' + U32(1) + U32(5 + 9 * (kDepth - 1 - i));
    expected += std::string(1, '\x01') + std::string("\x00\x00\xC0\x3F", 4);
    const std::string written = Written(folder, deep, static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);

    File body;
    ASSERT_TRUE(body.OpenForSave(folder.Path("body.bin").c_str(), true, static_cast<uint32_t>(expected.size())));
    EXPECT_TRUE(deep.WriteTableElements(body));
    ASSERT_TRUE(body.Close());
    EXPECT_TRUE(folder.Read("body.bin") == expected.substr(1));

    AIVariable read;
    ReadInto(folder, written, read);
    uint32_t depth = 0;
    for (const AIVariable* at = &read; at->GetTableValue() && at->GetTableValue()->GetCount() > 0;
         at = &(*at->GetTableValue())[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, AIVariable::kMaxStreamDepth);
}

// Elements in a value and every table nested in it.
uint32_t CountElements(const AIVariable& variable) {
    const AIVariableArray* table = variable.GetTableValue();
    if (table == nullptr) return 0;
    uint32_t count = table->GetCount();
    for (const AIVariable& element : *table) count += CountElements(element);
    return count;
}

TEST_F(AIVariableStream, SectionsThatClaimTooLittleAreNotReadAgain) {
    // A chain of sections of 5 bytes, each holding only the head of a table of two elements (the last two
    // of none): read beyond its section, each table would take the next two sections as its elements,
    // which do the same, and its siblings would read those sections again: millions of tables from 275
    // bytes.
    std::string bytes = std::string(1, '\x04') + U32(2);
    for (int chunk = 0; chunk < 30; ++chunk) bytes += U32(5) + std::string(1, '\x04') + U32(chunk < 28 ? 2 : 0);
    // A string that claims the rest of the file from inside a short section reads as empty.
    const std::string claimingString = std::string(1, '\x04') + U32(1) + U32(5) + '\x02' + U32(12) + "abcdefghijkl";
    AIVariable hostile;
    ReadInto(folder, bytes, hostile);
    EXPECT_LT(CountElements(hostile), 64u);
    AIVariable cut;
    ReadInto(folder, claimingString, cut);
    ASSERT_EQ(CountElements(cut), 1u);
    EXPECT_EQ((*cut.GetTableValue())[0].GetType(), kAIVariableTypeString);
    EXPECT_TRUE((*cut.GetTableValue())[0].GetStringValue().IsEmpty());
}

TEST_F(AIVariableStream, ATableReadBackIsEqualToTheOriginal) {
    // {1.5, "abc", true, {2}}
    AIVariable source;
    source.SetType(kAIVariableTypeTable);
    AIVariable element;
    element.SetNumberValue(1.5f);
    source.GetTableValue()->Add(element);
    element.SetStringValue(String("abc"));
    source.GetTableValue()->Add(element);
    element.SetBooleanValue(true);
    source.GetTableValue()->Add(element);
    AIVariable two;
    two.SetNumberValue(2.0f);
    element.SetType(kAIVariableTypeTable);
    element.GetTableValue()->Add(two);
    source.GetTableValue()->Add(element);

    AIVariable read;
    ReadInto(folder, Written(folder, source), read);
    EXPECT_TRUE(AIVariable::IsEqual(read, source));
    (*(*read.GetTableValue())[3].GetTableValue())[0].SetNumberValue(3.0f);
    EXPECT_FALSE(AIVariable::IsEqual(read, source));
}

// Whether the failure armed by FailNextAllocations(1, skip) is still to come: it comes within skip + 1 more
// allocations. Disarmed either way.
bool IsFailureToCome(uint32_t skip) {
    bool isToCome = false;
    for (uint32_t i = 0; i <= skip && !isToCome; ++i) {
        void* block = Memory::Alloc(1, kMemoryTagNone, __FILE__, __LINE__);
        isToCome = block == nullptr;
        Memory::Free(block, 1, kMemoryTagNone);
    }
    Memory::FailNextAllocations(0);
    return isToCome;
}

// Whichever allocation of a write fails, the save is refused and the old file stays (a table that could not wait for
// its elements was written empty and the save said it succeeded), or the value is written whole: only a growth of
// the file's storage is tried again, at the size the write needs.
TEST_F(AIVariableStream, AValueThatCannotBeWrittenWholeKeepsTheOldFile) {
    // {10,000 numbers, a string, a document longer than a text built without allocating, tables 20 deep}.
    AIVariable value;
    value.SetType(kAIVariableTypeTable);
    AIVariableArray& elements = *value.GetTableValue();
    elements.AddEmpty(4);
    elements[0].SetType(kAIVariableTypeTable);
    AIVariableArray& numbers = *elements[0].GetTableValue();
    numbers.AddEmpty(10000);
    for (uint32_t i = 0; i < numbers.GetCount(); ++i) numbers[i].SetNumberValue(static_cast<float>(i));
    elements[1].SetStringValue(String("text"));
    std::string document = "<a>";
    for (int i = 0; i < 40; ++i) document += "<b x=\"" + std::to_string(i) + "\"/>";
    elements[2].SetType(kAIVariableTypeXML);
    ASSERT_TRUE(elements[2].GetXMLValue()->CreateFromString((document + "</a>").c_str()));
    AIVariable* level = &elements[3];
    for (int i = 0; i < 20; ++i) {
        level->SetType(kAIVariableTypeTable);
        level->GetTableValue()->AddEmpty(1);
        level = &(*level->GetTableValue())[0];
    }
    const std::string whole = Written(folder, value);

    const struct {
        const char* name;
        uint32_t reserveSize;
    } cases[] = {
        {"storage reserved: every allocation is needed", static_cast<uint32_t>(whole.size())},
        {"storage grown by the writes", 0},
    };
    const std::string path = folder.Path("value.bin");
    Log::Mute();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t refused = 0;
        // Once the write makes fewer allocations than skip, each of them has failed in turn.
        bool isFailureUnused = false;
        for (uint32_t skip = 0; skip < 1000 && !isFailureUnused; ++skip) {
            SCOPED_TRACE(skip);
            ASSERT_TRUE(folder.Write("value.bin", "old bytes"));
            File file;
            ASSERT_TRUE(file.OpenForSave(path.c_str(), true, c.reserveSize));
            Memory::FailNextAllocations(1, skip);
            value.Write(file);
            isFailureUnused = IsFailureToCome(skip);
            const bool isSaved = file.Close();
            const std::string bytes = folder.Read("value.bin");
            if (isSaved) {
                EXPECT_TRUE(isFailureUnused || c.reserveSize == 0);
                EXPECT_TRUE(bytes == whole);
            } else {
                EXPECT_FALSE(isFailureUnused);
                EXPECT_EQ(bytes, "old bytes");
                ++refused;
            }
        }
        EXPECT_TRUE(isFailureUnused);
        EXPECT_GT(refused, 0u);
    }
    Log::Unmute();
}

TEST_F(AIVariableStream, MutatedStreamsLoadOrFailCleanly) {
    // A stream of every kind, nested, with a document from text and one named after a template.
    AIVariable source;
    source.SetType(kAIVariableTypeTable);
    AIVariable element;
    element.SetNumberValue(1.5f);
    source.GetTableValue()->Add(element);
    element.SetStringValue(String("text"));
    source.GetTableValue()->Add(element);
    element.SetBooleanValue(true);
    source.GetTableValue()->Add(element);
    element.SetType(kAIVariableTypeXML);
    element.GetXMLValue()->CreateFromString("<a b=\"1\"><c/></a>");
    source.GetTableValue()->Add(element);
    element.SetType(kAIVariableTypeHashTable);
    source.GetTableValue()->Add(element);
    element.CopyFrom(source);
    source.GetTableValue()->Add(element);
    const std::string seed = Written(folder, source);
    ASSERT_GT(seed.size(), 40u);

    TestFixtures::ServedFile served;
    std::mt19937 random(19);
    for (int round = 0; round < 1000; ++round) {
        served.Serve(TestFixtures::Mutate(seed, random, std::string("\x00\x04\x07\xff", 4)));
        File file;
        ASSERT_TRUE(file.OpenForLoad("mutated.bin", true));
        AIVariable read;
        EXPECT_TRUE(read.Read(file));
        // Whatever came back is a sound value: it compares, copies and writes.
        AIVariable copy(read);
        AIVariable::IsEqual(read, copy);
    }
}

}  // namespace
