// Tests of the edition data store: entries and the modified flag, typed values, the edition file against
// hand-written bytes, round trips of every kind, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/EditionLevel/Object/EditionData.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

// Under AddressSanitizer, any allocation above 64 MiB in this program aborts it: the damaged-file cases must
// be refused before their counts size anything. (The largest allocation of these tests is a save's 1 MiB.)
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=64"; }

using namespace Nalvora::EngineCore;
using TestFixtures::Str;
using TestFixtures::U32;

namespace {

// Takes ints, because a braced list of char would reject values such as 0xFF as narrowing.
// Appending one by one keeps zero bytes, which a C string would end at.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}
// A file header with version 1, and an entry section around its payload.
std::string Header(const char* magic) { return Str(magic) + Bytes({1}); }
// The size in front counts the payload only, not its own 4 bytes. For the name "a" with kind 0 the
// payload is 4 + 1 + 1 = 6 bytes, and the section takes 10 in the file.
std::string Section(const std::string& payload) { return U32(static_cast<uint32_t>(payload.size())) + payload; }

// The element type has to be named by the caller: from a list like {1, 2, 3} alone, T would be
// deduced as int and not as uint8_t.
template <typename T>
Array<T> MakeArray(std::initializer_list<T> values) {
    Array<T> out;
    for (const T& v : values) out.Add(v);
    return out;
}
// Turns an Array into a standard vector, which gtest can compare with == and print when a check
// fails.
template <typename T>
std::vector<T> ToVector(const Array<T>& values) {
    return std::vector<T>(values.begin(), values.end());
}
// Chosen over the template for Array<String>. Each text is copied with its length, so a zero byte
// inside it would not cut it short.
std::vector<std::string> ToVector(const Array<String>& values) {
    std::vector<std::string> out;
    for (const String& v : values) out.push_back(std::string(v.GetBuffer(), v.GetLength()));
    return out;
}

// Filled by the callback, which is a plain function and can't reach the fixture; hence a global,
// emptied in SetUp so that a test sees only its own warnings.
std::vector<std::string> g_warnings;
// Pushing the pointer builds a std::string, so the text is copied and need not outlive the call.
void OnWarning(int, const char* text) { g_warnings.push_back(text); }

// Gives each test a folder of its own and collects the warnings. SaveBytes and LoadBytes go
// through real files there, so a test can state a file as a string of bytes and compare it
// directly.
class EditionDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        g_warnings.clear();
        Log::SetWarningCallback(&OnWarning);
    }
    // The callback and the default flavour are process-wide. Detaching the one and putting the
    // other back to 3 keeps a test that changed the flavour from affecting those after it, among
    // them the one that expects a new store to have flavour 3.
    void TearDown() override {
        Log::SetWarningCallback(nullptr);
        Kernel::GetInstance()->SetDefaultResourceFileFlavour(3);
    }
    String PathOf(const char* name) const { return String(folder.Path(name).c_str()); }
    // A real save with its side effects: the modified flag is cleared by it. It uses EXPECT
    // because an ASSERT can't be used in a function that returns a value; after a failed save the
    // caller's byte comparison works on whatever the folder holds.
    std::string SaveBytes(EditionData& data) {
        EXPECT_TRUE(data.Save(PathOf("out.edt")));
        return folder.Read("out.edt");
    }
    // Hands back the result of Load unchecked, since many callers expect a refusal. Only writing
    // the input file has to succeed.
    bool LoadBytes(EditionData& data, const std::string& bytes) {
        EXPECT_TRUE(folder.Write("in.edt", bytes));
        return data.Load(PathOf("in.edt"));
    }

    TestFixtures::TempFolder folder;
};

}  // namespace

// Walks through what sets the modified flag and what doesn't. The flag is reset by hand between
// the steps, so that each check sees the effect of one call.
TEST_F(EditionDataTest, EntriesAndTheModifiedFlag) {
    EditionData data;
    EXPECT_FALSE(data.IsModified());
    EXPECT_EQ(data.GetFlavour(), 3);

    // Setters and getters of an absent name fail and change nothing.
    int32_t value = 7;
    // Setters don't create entries: AddEntry has to come first, and a setter on a missing name
    // returns false.
    EXPECT_FALSE(data.SetInt32(String("x"), 1));
    EXPECT_FALSE(data.GetInt32(String("x"), value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(data.IsModified());
    data.Clear();  // nothing to clear: the flag stays
    EXPECT_FALSE(data.IsModified());

    // Removing marks the store even when the name is absent.
    data.RemoveEntry(String("x"));
    EXPECT_TRUE(data.IsModified());
    data.SetModified(false);

    ASSERT_TRUE(data.AddEntry(String("x")));
    EXPECT_TRUE(data.IsModified());
    data.SetModified(false);
    // Adding a name twice is refused, keeps the entry as it is and doesn't count as a
    // modification.
    EXPECT_FALSE(data.AddEntry(String("x")));
    EXPECT_FALSE(data.IsModified());
    ASSERT_NE(data.FindEntry(String("x")), nullptr);
    // A new entry has no kind yet; the first setter gives it one.
    EXPECT_EQ(data.FindEntry(String("x"))->GetType(), kEditionEntryNone);

    ASSERT_TRUE(data.SetInt32(String("x"), -5));
    EXPECT_TRUE(data.IsModified());
    data.SetModified(false);
    ASSERT_TRUE(data.GetInt32(String("x"), value));
    EXPECT_EQ(value, -5);
    EXPECT_FALSE(data.IsModified());  // getters never mark

    // With an entry to drop, Clear marks the store, unlike the call on the empty store above.
    data.Clear();
    EXPECT_TRUE(data.IsModified());
    EXPECT_EQ(data.GetEntryCount(), 0u);
}

// A getter answers only for the exact kind stored, with no conversion between widths or signs. On
// refusal it returns false and leaves the caller's variable alone.
TEST_F(EditionDataTest, GettersRefuseAValueOfAnotherKind) {
    EditionData data;
    ASSERT_TRUE(data.AddEntry(String("n")));
    ASSERT_TRUE(data.AddEntry(String("none")));
    // 258 is 0x0102, so its lowest byte is 2. A getter that cut the value down to 8 bits would
    // return 2, which neither the kept 9 nor the default 0 below can be mistaken for.
    ASSERT_TRUE(data.SetUInt32(String("n"), 258));

    uint8_t byte = 9;
    EXPECT_FALSE(data.GetUInt8(String("n"), byte));
    EXPECT_EQ(byte, 9);
    int32_t signedValue = 9;
    EXPECT_FALSE(data.GetInt32(String("n"), signedValue));
    String text("untouched");
    EXPECT_FALSE(data.GetString(String("n"), text));
    EXPECT_EQ(std::string(text.GetBuffer()), "untouched");
    Array<uint32_t> list = MakeArray<uint32_t>({1});
    EXPECT_FALSE(data.GetUInt32Array(String("n"), list));
    // The refused call didn't even empty the list. A successful one replaces what the array held
    // before.
    EXPECT_EQ(list.GetCount(), 1u);
    // An entry without a value holds no kind at all.
    EXPECT_FALSE(data.GetString(String("none"), text));
    Array<uint8_t> bytes;
    EXPECT_FALSE(data.GetUInt8Array(String("none"), bytes));
    // The entry's own typed access answers a default for another kind.
    const EditionData::Entry* entry = data.FindEntry(String("n"));
    ASSERT_NE(entry, nullptr);
    // Reading through the entry has no way to report a wrong kind, so it yields 0, an empty text
    // or an empty array. Callers who must tell a stored 0 from a mismatch need the store's getters
    // or GetType.
    EXPECT_EQ(entry->GetUInt32(), 258u);
    EXPECT_EQ(entry->GetUInt8(), 0);
    EXPECT_TRUE(entry->GetString().IsEmpty());
    EXPECT_EQ(entry->GetFloatArray().GetCount(), 0u);

    uint32_t wide = 0;
    ASSERT_TRUE(data.GetUInt32(String("n"), wide));
    EXPECT_EQ(wide, 258u);
}

TEST_F(EditionDataTest, ChangingAKindFreesTheOldValue) {
    EditionData data;
    ASSERT_TRUE(data.AddEntry(String("v")));
    // Texts above the string pools' largest slot come from the heap, so that the count sees them.
    const std::string longText(300, 'x');
    const String text(longText.c_str());
    // Taken after the text exists, so its block is part of the baseline. The arrays passed in
    // below are temporaries, gone at the end of their statements, and don't show in the later
    // count.
    const uint32_t before = Memory::GetAllocationCount();
    ASSERT_TRUE(data.SetStringArray(String("v"), MakeArray<String>({text, text})));
    ASSERT_TRUE(data.SetUInt8Array(String("v"), MakeArray<uint8_t>({1, 2, 3})));
    // Left: the byte array's block only, every String of the old array gone.
    EXPECT_EQ(Memory::GetAllocationCount(), before + 1);
    Array<uint8_t> bytes;
    ASSERT_TRUE(data.GetUInt8Array(String("v"), bytes));
    EXPECT_EQ(ToVector(bytes), (std::vector<uint8_t>{1, 2, 3}));

    // The same kind again reuses the storage; handing an entry its own array back changes nothing.
    EditionData::Entry entry;
    entry.SetFloatArray(MakeArray<float>({1.f, 2.f, 3.f, 4.f}));
    // The address of the elements is kept to recognise the block. Going from four elements to one
    // must stay within it, so the pointer is the same after the next call.
    const float* storage = entry.GetFloatArray().GetItems();
    entry.SetFloatArray(MakeArray<float>({5.f}));
    EXPECT_EQ(entry.GetFloatArray().GetItems(), storage);
    // The argument is the entry's own array. A setter that emptied its storage before copying
    // would lose the 5 here.
    entry.SetFloatArray(entry.GetFloatArray());
    EXPECT_EQ(ToVector(entry.GetFloatArray()), (std::vector<float>{5.f}));
    // Copies own their storage.
    EditionData::Entry copy(entry);
    // Dropping the kind releases the original's array. A copy that shared the block would now read
    // freed memory instead of 5.
    entry.SetType(kEditionEntryNone);
    EXPECT_EQ(ToVector(copy.GetFloatArray()), (std::vector<float>{5.f}));
}

// Compares saved files with bytes spelled out by hand, so a change that alters writing and reading
// alike, which a round trip would not notice, fails here.
TEST_F(EditionDataTest, FilesHaveTheExactBytesOfTheLayout) {
    EditionData data;
    // The empty file has 12 bytes: the magic as a 4-byte length of 3 with its letters, the version
    // byte 1, and a 4-byte entry count of 0.
    EXPECT_EQ(SaveBytes(data), Bytes({0x03, 0, 0, 0, 0x4E, 0x63, 0x58, 0x01, 0, 0, 0, 0}));
    EXPECT_FALSE(data.IsModified());

    ASSERT_TRUE(data.AddEntry(String("ab")));
    ASSERT_TRUE(data.SetUInt16(String("ab"), 0x1234));
    // The section size 9 is made up of 4 for the name's length, 2 for "ab", 1 for the kind and 2
    // for the value. Numbers are stored low byte first, so 0x1234 appears as 0x34, 0x12.
    EXPECT_EQ(SaveBytes(data),
              Header("NcX") + U32(1) + Bytes({0x09, 0, 0, 0, 0x02, 0, 0, 0, 0x61, 0x62, 0x03, 0x34, 0x12}));

    // Names in table order (length, then bytes) whatever the order of addition; kind 0 has no value; an
    // empty String is its count alone; arrays are a count and the elements.
    EditionData mixed;
    // Added in a mixed order on purpose. Saved, they come out as a, b, f, i, s, aa: "aa" is last
    // because a shorter name goes before a longer one, whatever its letters.
    for (const char* name : {"b", "aa", "a", "f", "s", "i"}) ASSERT_TRUE(mixed.AddEntry(String(name)));
    ASSERT_TRUE(mixed.SetString(String("b"), String()));
    ASSERT_TRUE(mixed.SetFloat(String("f"), 1.0f));
    ASSERT_TRUE(mixed.SetStringArray(String("s"), MakeArray<String>({String("a"), String()})));
    ASSERT_TRUE(mixed.SetInt16Array(String("i"), MakeArray<int16_t>({-2})));
    ASSERT_TRUE(mixed.SetInt8(String("aa"), -1));
    // Some values traced: 1.0f has the bits 0x3F800000 and is written 00 00 80 3F; -2 in 16 bits
    // is 0xFFFE and is written FE FF; -1 in 8 bits is FF. The entry "a" was added and never set,
    // so its section ends after the kind 0.
    const std::string expected = Header("NcX") + U32(6) +
                                 Section(Str("a") + Bytes({0})) +
                                 Section(Str("b") + Bytes({1}) + U32(0)) +
                                 Section(Str("f") + Bytes({8, 0x00, 0x00, 0x80, 0x3F})) +
                                 Section(Str("i") + Bytes({21}) + U32(1) + Bytes({0xFE, 0xFF})) +
                                 Section(Str("s") + Bytes({16}) + U32(2) + Str("a") + Str("")) +
                                 Section(Str("aa") + Bytes({5, 0xFF}));
    EXPECT_EQ(SaveBytes(mixed), expected);

    // The same bytes, written by hand, load back to the same store.
    EditionData loaded;
    ASSERT_TRUE(LoadBytes(loaded, expected));
    EXPECT_FALSE(loaded.IsModified());
    EXPECT_EQ(SaveBytes(loaded), expected);
    // Starts as "x", so that an empty result proves the getter wrote the stored empty text.
    String empty("x");
    ASSERT_TRUE(loaded.GetString(String("b"), empty));
    EXPECT_TRUE(empty.IsEmpty());
}

// Each store carries its own flavour, taken from the Kernel's default at first and from the file's
// magic after a load. The magic starts at offset 4 of a file, behind its length.
TEST_F(EditionDataTest, TheFlavourChoosesTheMagicAndFollowsALoad) {
    // Set before the store is constructed. Flavour 0 writes "NcX", as does the usual default 3 in
    // the layout test.
    Kernel::GetInstance()->SetDefaultResourceFileFlavour(0);
    EditionData zero;
    EXPECT_EQ(SaveBytes(zero).substr(4, 3), "NcX");
    Kernel::GetInstance()->SetDefaultResourceFileFlavour(2);
    EditionData two;
    EXPECT_EQ(SaveBytes(two).substr(4, 3), "NcI");

    // The file's "NcP" stands for flavour 1. The save that follows writes "NcP" again although the
    // Kernel's default is still 2, so a loaded file keeps its magic.
    ASSERT_TRUE(LoadBytes(two, Header("NcP") + U32(0)));
    EXPECT_EQ(two.GetFlavour(), 1);
    EXPECT_EQ(SaveBytes(two).substr(4, 3), "NcP");
    // An unknown magic fails and keeps the flavour.
    EXPECT_FALSE(LoadBytes(two, Header("ABC") + U32(0)));
    EXPECT_EQ(two.GetFlavour(), 1);
}

TEST_F(EditionDataTest, LoadTakesTheFirstSectionOfANameAndSkipsUnknownKinds) {
    // Four sections, three names. The second "k" is of another kind with the value 99, and must
    // change neither the value 7 nor the kind of the first. The size in front of a section lets
    // the reader step over the unknown kind 12 and over the bytes left behind "text".
    const std::string bytes = Header("NcX") + U32(4) +
                              Section(Str("k") + Bytes({2, 7})) +
                              Section(Str("k") + Bytes({4}) + U32(99)) +
                              Section(Str("odd") + Bytes({12}) + "whatever the kind holds") +
                              Section(Str("t") + Bytes({1}) + Str("text") + "ignored tail");
    EditionData data;
    // Present before the load and gone after it: loading replaces the contents and doesn't merge
    // them.
    ASSERT_TRUE(data.AddEntry(String("old")));
    ASSERT_TRUE(LoadBytes(data, bytes));
    EXPECT_EQ(data.GetEntryCount(), 3u);
    EXPECT_EQ(data.FindEntry(String("old")), nullptr);
    uint8_t k = 0;
    ASSERT_TRUE(data.GetUInt8(String("k"), k));
    EXPECT_EQ(k, 7);
    ASSERT_NE(data.FindEntry(String("odd")), nullptr);
    // An unknown kind costs the value but not the entry, which stays under its name without a
    // kind.
    EXPECT_EQ(data.FindEntry(String("odd"))->GetType(), kEditionEntryNone);
    String t;
    ASSERT_TRUE(data.GetString(String("t"), t));
    EXPECT_EQ(std::string(t.GetBuffer()), "text");
}

// Saves one entry of each kind and loads them into a second store, checking first the kinds and
// then the values. Most integers are at or near the ends of their range, where a wrong width or
// sign shows.
TEST_F(EditionDataTest, EverySixteenKindsRoundTrip) {
    EditionData data;
    // The order must match the kinds array further down, since the loop there pairs the two by
    // index.
    const char* names[] = {"String",    "UInt8",      "UInt16",      "UInt32",      "Int8",       "Int16",
                           "Int32",     "Float",      "StringArray", "UInt8Array",  "UInt16Array", "UInt32Array",
                           "Int8Array", "Int16Array", "Int32Array",  "FloatArray"};
    for (const char* name : names) ASSERT_TRUE(data.AddEntry(String(name)));
    ASSERT_TRUE(data.SetString(String("String"), String("text")));
    ASSERT_TRUE(data.SetUInt8(String("UInt8"), 0xFF));
    ASSERT_TRUE(data.SetUInt16(String("UInt16"), 0xFFFE));
    ASSERT_TRUE(data.SetUInt32(String("UInt32"), 0xFFFFFFFDu));
    ASSERT_TRUE(data.SetInt8(String("Int8"), -128));
    ASSERT_TRUE(data.SetInt16(String("Int16"), -32768));
    ASSERT_TRUE(data.SetInt32(String("Int32"), INT32_MIN));
    ASSERT_TRUE(data.SetFloat(String("Float"), -1.5e-3f));
    ASSERT_TRUE(data.SetStringArray(String("StringArray"), MakeArray<String>({String(), String("b"), String("cc")})));
    ASSERT_TRUE(data.SetUInt8Array(String("UInt8Array"), MakeArray<uint8_t>({0, 0xFF})));
    ASSERT_TRUE(data.SetUInt16Array(String("UInt16Array"), MakeArray<uint16_t>({1, 0xFFFF})));
    ASSERT_TRUE(data.SetUInt32Array(String("UInt32Array"), MakeArray<uint32_t>({2, 0xFFFFFFFFu})));
    ASSERT_TRUE(data.SetInt8Array(String("Int8Array"), MakeArray<int8_t>({-1, 127})));
    ASSERT_TRUE(data.SetInt16Array(String("Int16Array"), MakeArray<int16_t>({-2, 32767})));
    ASSERT_TRUE(data.SetInt32Array(String("Int32Array"), MakeArray<int32_t>({-3, INT32_MAX})));
    ASSERT_TRUE(data.SetFloatArray(String("FloatArray"), MakeArray<float>({0.25f, -1e30f})));
    ASSERT_TRUE(data.Save(PathOf("all.edt")));
    EXPECT_FALSE(data.IsModified());

    EditionData loaded;
    ASSERT_TRUE(loaded.Load(PathOf("all.edt")));
    EXPECT_FALSE(loaded.IsModified());
    ASSERT_EQ(loaded.GetEntryCount(), 16u);
    // Scalars are 1 to 8 and the matching arrays are 15 higher: UInt16 is 3 and its array 18,
    // Float is 8 and its array 23. These numbers are written into the files, so renumbering them
    // would make existing files unreadable.
    const uint8_t kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20, 21, 22, 23};
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(names[i]);
        const EditionData::Entry* entry = loaded.FindEntry(String(names[i]));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetType(), kinds[i]);
    }
    String s;
    ASSERT_TRUE(loaded.GetString(String("String"), s));
    EXPECT_EQ(std::string(s.GetBuffer()), "text");
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    int8_t i8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    float f = 0;
    ASSERT_TRUE(loaded.GetUInt8(String("UInt8"), u8));
    ASSERT_TRUE(loaded.GetUInt16(String("UInt16"), u16));
    ASSERT_TRUE(loaded.GetUInt32(String("UInt32"), u32));
    ASSERT_TRUE(loaded.GetInt8(String("Int8"), i8));
    ASSERT_TRUE(loaded.GetInt16(String("Int16"), i16));
    ASSERT_TRUE(loaded.GetInt32(String("Int32"), i32));
    ASSERT_TRUE(loaded.GetFloat(String("Float"), f));
    EXPECT_EQ(u8, 0xFF);
    EXPECT_EQ(u16, 0xFFFE);
    EXPECT_EQ(u32, 0xFFFFFFFDu);
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(i16, -32768);
    EXPECT_EQ(i32, INT32_MIN);
    // Compared exactly, since the four bytes of the float are stored as they are and nothing is
    // rounded.
    EXPECT_EQ(f, -1.5e-3f);

    Array<String> strings;
    Array<uint8_t> a8;
    Array<uint16_t> a16;
    Array<uint32_t> a32;
    Array<int8_t> s8;
    Array<int16_t> s16;
    Array<int32_t> s32;
    Array<float> af = MakeArray<float>({9.f, 9.f, 9.f});  // emptied first
    ASSERT_TRUE(loaded.GetStringArray(String("StringArray"), strings));
    ASSERT_TRUE(loaded.GetUInt8Array(String("UInt8Array"), a8));
    ASSERT_TRUE(loaded.GetUInt16Array(String("UInt16Array"), a16));
    ASSERT_TRUE(loaded.GetUInt32Array(String("UInt32Array"), a32));
    ASSERT_TRUE(loaded.GetInt8Array(String("Int8Array"), s8));
    ASSERT_TRUE(loaded.GetInt16Array(String("Int16Array"), s16));
    ASSERT_TRUE(loaded.GetInt32Array(String("Int32Array"), s32));
    ASSERT_TRUE(loaded.GetFloatArray(String("FloatArray"), af));
    EXPECT_EQ(ToVector(strings), (std::vector<std::string>{"", "b", "cc"}));
    EXPECT_EQ(ToVector(a8), (std::vector<uint8_t>{0, 0xFF}));
    EXPECT_EQ(ToVector(a16), (std::vector<uint16_t>{1, 0xFFFF}));
    EXPECT_EQ(ToVector(a32), (std::vector<uint32_t>{2, 0xFFFFFFFFu}));
    EXPECT_EQ(ToVector(s8), (std::vector<int8_t>{-1, 127}));
    EXPECT_EQ(ToVector(s16), (std::vector<int16_t>{-2, 32767}));
    EXPECT_EQ(ToVector(s32), (std::vector<int32_t>{-3, INT32_MAX}));
    EXPECT_EQ(ToVector(af), (std::vector<float>{0.25f, -1e30f}));
}

// Each damaged file has to be refused with false and leave an empty store. Counts in a file must
// be checked against the bytes that remain before anything is sized by them.
TEST_F(EditionDataTest, DamagedFilesFailWithoutHugeAllocations) {
    const std::string head = Header("NcX");
    // Undamaged file of 45 bytes, cut short by two of the cases and loaded whole at the end. Its
    // first section starts at byte 12 and ends at 23, so the cut at 12 + 10 = 22 loses just the
    // value of "a".
    const std::string good = head + U32(2) + Section(Str("a") + Bytes({2, 1})) +
                             Section(Str("b") + Bytes({19}) + U32(2) + U32(5) + U32(6));
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the files contain zero bytes.
        std::string bytes;
    };
    // The counts are chosen for their arithmetic. 2^31 turns negative in a signed 32-bit number.
    // The name length 0xFFFFFFF0 begins at byte 20 of the file, and 20 more wraps to 4 in 32 bits,
    // so an end computed that way would look valid. The text that claims 6 bytes has 2 in its
    // section, but a further section follows: the limit has to be the section and not the end of
    // the file.
    const Case cases[] = {
        {"empty file", ""},
        {"magic only", Str("NcX")},
        {"no count", head},
        {"entry count 0xFFFFFFFF", head + U32(0xFFFFFFFFu) + Section(Str("a") + Bytes({0}))},
        {"truncated in a section", good.substr(0, good.size() - 3)},
        {"truncated in the first section", good.substr(0, 12 + 10)},
        {"section larger than the file", head + U32(1) + U32(1000) + Str("a") + Bytes({0})},
        {"array count 0xFFFFFFFF", head + U32(1) + Section(Str("a") + Bytes({17}) + U32(0xFFFFFFFFu) + "xyz")},
        {"byte array count 2^31", head + U32(1) + Section(Str("a") + Bytes({17}) + U32(0x80000000u) + "xyz")},
        {"string array count 2^28 - 1",
         head + U32(1) + Section(Str("a") + Bytes({16}) + U32(0x0FFFFFFFu) + Str("x"))},
        {"string longer than its section", head + U32(2) + Section(Str("a") + Bytes({1}) + U32(6) + "ab") +
                                               Section(Str("b") + Bytes({0}))},
        {"name longer than the file", head + U32(1) + Section(U32(0xFFFFFFF0u) + "a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditionData data;
        // Put in first so that the count of 0 below shows both that the old contents went and that
        // nothing read before the damage stayed. In the case cut within the second section, "a"
        // was still complete.
        ASSERT_TRUE(data.AddEntry(String("kept?")));
        EXPECT_FALSE(LoadBytes(data, c.bytes));
        EXPECT_EQ(data.GetEntryCount(), 0u);
    }
    EditionData data;
    // The counterpart: the same bytes without damage load, so the refusals above come from the
    // damage and not from a mistake in the hand-written layout.
    ASSERT_TRUE(LoadBytes(data, good));
    EXPECT_EQ(data.GetEntryCount(), 2u);
}

// Failures that have nothing to do with file contents. A failed save keeps the modified flag, so
// the unsaved state is not forgotten; a failed load has already emptied the store.
TEST_F(EditionDataTest, PathsAndWriteFailures) {
    EditionData data;
    ASSERT_TRUE(data.AddEntry(String("a")));
    EXPECT_FALSE(data.Save(String()));
    EXPECT_TRUE(data.IsModified());
    // The folder doesn't exist, so the file can't be created, and the flag must survive this
    // failure as well.
    EXPECT_FALSE(data.Save(String("/nonexistent-folder/q3v/x.edt")));
    EXPECT_TRUE(data.IsModified());
    EXPECT_FALSE(data.Load(String()));
    EXPECT_EQ(data.GetEntryCount(), 0u);  // the store was cleared first
    EXPECT_FALSE(data.Load(PathOf("missing.edt")));
    // SetUp emptied the list and the save without a name is the first call here that warns, so its
    // text is at index 0. The load's warning is searched for instead, which leaves open how many
    // come in between.
    EXPECT_EQ(g_warnings[0], "Trying to save an edition file with no file name");
    EXPECT_NE(std::find(g_warnings.begin(), g_warnings.end(), "Trying to load a edition file with an empty name"),
              g_warnings.end());
}
