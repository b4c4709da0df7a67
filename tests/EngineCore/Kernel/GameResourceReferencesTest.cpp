// Tests of a game's resource references: the name list (byte-exact fixtures, appending loads, the 255-name
// limit, truncated lists) and the implicit references rebuilt from object model files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EngineCore/Engine/GameResourceReferences.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::Str;
using TestFixtures::U32;

namespace {

// Copies the names out as plain strings, so that a test compares the whole list, order and repeats
// included, in one expectation.
std::vector<std::string> Names(const GameResourceReferences& record) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < record.GetNameCount(); ++i) names.push_back(record.GetName(i).GetBuffer());
    return names;
}

// Saves the record into a file of the folder and answers the file's bytes.
std::string SaveToBytes(const GameResourceReferences& record, const TestFixtures::TempFolder& folder,
                        bool* result = nullptr) {
    File file;
    EXPECT_TRUE(file.OpenForSave(folder.Path("names.bin").c_str(), true, 64));
    const bool saved = record.Save(file);
    // The outcome is handed out instead of being expected here, because one test saves a list that
    // must be refused.
    if (result != nullptr) *result = saved;
    // The bytes are read back through the path, so the file has to be closed first; whatever it
    // still held could be missing otherwise.
    file.Close();
    return folder.Read("names.bin");
}

// Answers Load's own result without expecting success, since cut lists are meant to fail. The
// record is not cleared first, so repeated calls on one record show that loads append.
bool LoadFromBytes(GameResourceReferences& record, const TestFixtures::TempFolder& folder, const std::string& bytes) {
    EXPECT_TRUE(folder.Write("in.bin", bytes));
    File file;
    EXPECT_TRUE(file.OpenForLoad(folder.Path("in.bin").c_str(), true));
    return record.Load(file);
}

}  // namespace

TEST(GameResourceReferences, NameListEditsKeepOrder) {
    GameResourceReferences record;
    EXPECT_EQ(record.GetGame(), nullptr);
    EXPECT_TRUE(record.AddName(String("b")));
    EXPECT_TRUE(record.AddName(String("b")));  // no duplicate check
    EXPECT_TRUE(record.InsertNameAt(0, String("a")));
    EXPECT_TRUE(record.InsertNameAt(3, String("c")));  // the count appends
    EXPECT_EQ(Names(record), (std::vector<std::string>{"a", "b", "b", "c"}));
    // With four names the valid indexes are 0 to 3, so 4 and 100 remove nothing. The removal at 1
    // then takes the first "b" and leaves a, b, c.
    record.RemoveNameAt(4);
    record.RemoveNameAt(100);
    record.RemoveNameAt(1);
    EXPECT_EQ(Names(record), (std::vector<std::string>{"a", "b", "c"}));
    record.ClearNames();
    EXPECT_EQ(record.GetNameCount(), 0u);
}

TEST(GameResourceReferences, NameListBytesAndAppendingLoads) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    GameResourceReferences record;
    for (const char* name : {"Hero", "", "Levels/One"}) record.AddName(String(name));
    // The version byte 1 and the count byte 3, then the names in list order. The empty name is
    // written like the others and keeps its place.
    const std::string expected = std::string("\x01\x03", 2) + Str("Hero") + Str("") + Str("Levels/One");
    EXPECT_EQ(SaveToBytes(record, folder), expected);

    // Loading a hand-written list appends after the names present, whatever the version byte.
    GameResourceReferences other;
    other.AddName(String("x"));
    other.AddName(String("y"));
    ASSERT_TRUE(LoadFromBytes(other, folder, expected));
    EXPECT_EQ(Names(other), (std::vector<std::string>{"x", "y", "Hero", "", "Levels/One"}));
    // Version byte 7 is accepted like 1. The count of 1 ends the list after "z", and the bytes
    // behind it do not make the load fail.
    ASSERT_TRUE(LoadFromBytes(other, folder, std::string("\x07\x01", 2) + Str("z") + "trailing"));
    // Five names were present and one was added, so the new one sits at index 5.
    EXPECT_EQ(other.GetNameCount(), 6u);
    EXPECT_EQ(std::string(other.GetName(5).GetBuffer()), "z");
    // The explicit length keeps the zero count byte in the string. Built from a plain literal, the
    // string would end before it and hold the version byte alone, which is the failing case
    // further down.
    ASSERT_TRUE(LoadFromBytes(other, folder, std::string("\x01\x00", 2)));
    EXPECT_EQ(other.GetNameCount(), 6u);

    // A list cut short keeps the names read whole and fails.
    GameResourceReferences cut;
    // The count promises three names, but the data ends five bytes into the second one.
    EXPECT_FALSE(LoadFromBytes(cut, folder, std::string("\x01\x03", 2) + Str("one") + Str("two").substr(0, 5)));
    EXPECT_EQ(Names(cut), (std::vector<std::string>{"one"}));
    EXPECT_FALSE(LoadFromBytes(cut, folder, std::string("\x01", 1)));
}

TEST(GameResourceReferences, MoreNamesThanTheCountByteHoldsAreRefused) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    GameResourceReferences record;
    // Repeating one name is enough to reach the limit, since the list takes duplicates.
    for (uint32_t i = 0; i < GameResourceReferences::kMaxSavedNames; ++i) record.AddName(String("n"));
    bool saved = false;
    const std::string bytes = SaveToBytes(record, folder, &saved);
    EXPECT_TRUE(saved);
    // Two bytes of head and five bytes for each one-letter name: 2 + 255 * 5 = 1277.
    ASSERT_EQ(bytes.size(), 2u + 255u * 5u);
    // Without the cast, a platform with signed char would read this byte as -1.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 255u);

    // The list itself takes the 256th name; it is the save that refuses. A count of 256 does not
    // fit the single count byte and would wrap to 0. The refusal comes before any byte is written,
    // so the file stays empty.
    record.AddName(String("one too many"));
    EXPECT_EQ(SaveToBytes(record, folder, &saved), "");
    EXPECT_FALSE(saved);
}

// --- Implicit references ---

namespace {

// An object model file's head: magic, a word, the version, a byte, a half-word; then, from version 6, the
// section of (type, name) pairs with its count.
std::string ModelFile(const char* magic, uint8_t version, const std::vector<std::pair<uint8_t, std::string>>& refs,
                      uint32_t count) {
    std::string bytes = Str(magic) + U32(0x12345678) + std::string(1, static_cast<char>(version)) +
                        std::string("\x00\x02\x00", 3);
    // The count is the caller's and need not match the pairs, while the section size below is
    // computed from the real payload. That lets a test write a count that lies inside a section of
    // correct size.
    std::string payload = U32(count);
    for (const auto& ref : refs) payload += std::string(1, static_cast<char>(ref.first)) + Str(ref.second);
    return bytes + U32(static_cast<uint32_t>(payload.size())) + payload + "rest of the model";
}
// The usual well-formed case: the "NcX" magic and a count that matches the pairs.
std::string ModelFile(uint8_t version, const std::vector<std::pair<uint8_t, std::string>>& refs) {
    return ModelFile("NcX", version, refs, static_cast<uint32_t>(refs.size()));
}

// Global because the model name source is a plain function pointer without user data. ModelNamesOf
// ignores the game it is given and answers this list.
Array<String> g_modelNames;
const Array<String>* ModelNamesOf(const Game*) { return &g_modelNames; }

std::vector<std::string> g_messages;
// Keeps the game category alone, so that lines logged in other categories while broken models are
// read do not disturb the exact comparisons.
void OnMessage(int category, const char* text) {
    if (category == kLogCategoryGame) g_messages.push_back(text);
}

// Points the Kernel's home path at a temporary folder and feeds model names through the source
// callback. These settings and the globals outlive a test, so TearDown takes them back.
class ImplicitReferences : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Models"));
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
        GameResourceReferences::SetModelNameSource(&ModelNamesOf);
        g_modelNames.Clear();
        g_messages.clear();
        Log::SetMessageCallback(&OnMessage);
    }
    void TearDown() override {
        Log::SetMessageCallback(nullptr);
        GameResourceReferences::SetModelNameSource(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
        g_modelNames.Clear();
    }
    // Writes the model file and lists its name. A failed write returns from this helper before the
    // name is listed, but does not end the calling test.
    void AddModel(const char* name, const std::string& bytes) {
        ASSERT_TRUE(folder.Write(std::string("Models/") + name + ".mdo", bytes));
        g_modelNames.Add(String(name));
    }

    TestFixtures::TempFolder folder;
    // The record only passes its game to the model name source: any address stands for one.
    Game* const game = reinterpret_cast<Game*>(&g_modelNames);
};

}  // namespace

TEST_F(ImplicitReferences, ModelsContributeEachResourceOnceByTypeAndName) {
    // A brings two pairs. B adds (1, Hero) and repeats (1, Stone) twice, and C adds a pair of type
    // 0 under the second accepted magic.
    AddModel("A", ModelFile(6, {{2, "Hero"}, {1, "Stone"}}));
    AddModel("B", ModelFile(7, {{1, "Stone"}, {1, "Hero"}, {1, "Stone"}}));
    AddModel("C", ModelFile("NcP", 6, {{0, "Zero"}}, 1));
    // None of these contributes, and the rebuild goes on past them.
    g_modelNames.Add(String("Missing"));
    // The file does carry a section, but version 5 is below the 6 from which it is read.
    AddModel("Old", ModelFile(5, {{3, "Old"}}));
    AddModel("Bad", ModelFile("ABC", 6, {{3, "Bad"}}, 1));
    AddModel("Empty", ModelFile(6, {}));
    // The count is far beyond the one pair present. The model is dropped whole: not even that pair
    // reaches the table.
    AddModel("Huge", ModelFile("NcX", 6, {{3, "Huge"}}, 0xFFFFFFFFu));
    AddModel("Cut", ModelFile(6, {{3, "Cut"}}).substr(0, 20));
    g_modelNames.Add(String("../Models/A"));
    // A good model at the end: its key in the table proves that the rebuild got past the ones
    // before it.
    AddModel("Z", ModelFile(6, {{2, "Last"}}));

    GameResourceReferences record;
    record.SetGame(game);
    EXPECT_FALSE(record.IsImplicitlyReferenced(2, String("Hero")));  // nothing before the first rebuild
    record.RebuildImplicitReferences();

    const StringHashTable<ResourceRef>& table = record.GetImplicitReferences();
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < table.GetCount(); ++i) keys.push_back(table.GetKeyAt(i).GetBuffer());
    // Sorted by length, then bytes; type 0 has no "0x".
    const std::vector<std::string> expected = {"00000000##Zero", "0x00000001##Hero", "0x00000002##Hero",
                                               "0x00000002##Last", "0x00000001##Stone"};
    // Zero's key has 14 characters, the Hero and Last keys 16 and Stone's 17. This is why type 1
    // Stone comes after the type 2 entries.
    EXPECT_EQ(keys, expected);
    // The number counts table entries, not pairs read: the four good models hold 2 + 3 + 1 + 1 = 7
    // pairs, which make 5 entries.
    EXPECT_EQ(g_messages, (std::vector<std::string>{"Rebuilt implicit resources references (5)"}));

    EXPECT_TRUE(record.IsImplicitlyReferenced(2, String("Hero")));
    EXPECT_TRUE(record.IsImplicitlyReferenced(1, String("Hero")));
    // The type is part of the key, so a known name under another type is not found; the next line
    // shows that case counts too.
    EXPECT_FALSE(record.IsImplicitlyReferenced(3, String("Hero")));
    EXPECT_FALSE(record.IsImplicitlyReferenced(2, String("hero")));
    EXPECT_TRUE(record.IsImplicitlyReferenced(0, String("Zero")));
    EXPECT_FALSE(record.IsImplicitlyReferenced(3, String("Old")));
    uint32_t index = 0;
    ASSERT_TRUE(table.Find(String("0x00000002##Hero"), index));
    EXPECT_EQ(table.GetValueAt(index).type, 2);
    EXPECT_EQ(std::string(table.GetValueAt(index).name.GetBuffer()), "Hero");

    // The reference names play no part.
    record.AddName(String("Stone"));
    EXPECT_FALSE(record.IsImplicitlyReferenced(0, String("Stone")));
}

TEST_F(ImplicitReferences, WithoutAGameTheTableEmptiesSilently) {
    AddModel("A", ModelFile(6, {{2, "Hero"}}));
    GameResourceReferences record;
    record.SetGame(game);
    record.RebuildImplicitReferences();
    // Makes sure the table holds something, or its being empty later would prove nothing.
    ASSERT_TRUE(record.IsImplicitlyReferenced(2, String("Hero")));
    // Drops the first rebuild's line, so that the check below sees the second rebuild alone.
    g_messages.clear();

    record.SetGame(nullptr);
    record.RebuildImplicitReferences();
    EXPECT_FALSE(record.IsImplicitlyReferenced(2, String("Hero")));
    EXPECT_TRUE(g_messages.empty());

    // A game without models logs a count of 0.
    g_modelNames.Clear();
    // The table is empty in both cases; having a game is what makes the rebuild log its line.
    record.SetGame(game);
    record.RebuildImplicitReferences();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"Rebuilt implicit resources references (0)"}));
}
