// String construction, editing, comparison, searching, trimming, paths, formatting and number parsing.
#include "EngineCore/LowLevel/Core/Text/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/StringManager.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;

namespace {

using TestFixtures::Text;

// Exercises String through its public calls and, where storage matters, through the counters of
// StringManager and Memory. Text reads the content back, while GetSize and GetBuffer show how a
// string is stored; a size includes the terminating zero. The storage tests open the pools they
// need, then take counts, act and compare, so that a new pool is not mistaken for a string's own
// allocation. Many of the other tests run a table of cases, with a trace that names the failing
// one.
constexpr uint32_t kNone = String::kNotFound;

}  // namespace

// Text that is empty or null gives size 0, not 1, while "abc" gives 4 with its terminator. A
// default string still returns a readable "" from GetBuffer.
TEST(String, ConstructionGivesExactSizes) {
    EXPECT_EQ(String().GetSize(), 0u);
    EXPECT_EQ(String("").GetSize(), 0u);
    EXPECT_EQ(String(static_cast<const char*>(nullptr)).GetSize(), 0u);
    EXPECT_STREQ(String().GetBuffer(), "");
    EXPECT_EQ(String("abc").GetSize(), 4u);
    EXPECT_EQ(String::Wrap(nullptr).Get().GetSize(), 0u);

    struct IntCase {
        int32_t value;
        const char* text;
    };
    // INT_MIN is in the list because its magnitude, 2147483648, does not fit an int32_t: code that
    // negated the value before writing its digits would overflow.
    for (const IntCase& c : {IntCase{0, "0"}, IntCase{7, "7"}, IntCase{-45, "-45"}, IntCase{INT_MAX, "2147483647"},
                             IntCase{INT_MIN, "-2147483648"}}) {
        EXPECT_EQ(Text(String(c.value)), c.text);
        // strlen leaves out the terminator, hence the + 1: "-45" has length 3 and size 4.
        EXPECT_EQ(String(c.value).GetSize(), std::strlen(c.text) + 1);
    }
    EXPECT_EQ(Text(String(255u, 16)), "ff");
    EXPECT_EQ(Text(String(0u, 10)), "0");
    EXPECT_EQ(Text(String(4294967295u, 10)), "4294967295");
    EXPECT_EQ(Text(String(4294967295u, 2)), std::string(32, '1'));  // wider than ten digits
    // A base of 1 is answered with an empty string of size 0.
    EXPECT_EQ(String(5u, 1).GetSize(), 0u);
    EXPECT_EQ(Text(String(1.5f)), "1.500000");
    // The lowest float prints as a sign, 39 digits, a point and six decimals: 1 + 39 + 1 + 6 = 47
    // characters.
    EXPECT_EQ(Text(String(-3.4028235e38f)).size(), 47u);
}

// Wrap lends the caller's array to a String: the address is the same, and the size is 7 for six
// letters and the zero. A copy made from the wrapper must have storage of its own, since the array
// may be gone before the copy is.
TEST(String, WrapReadsCallerTextWithoutOwningIt) {
    char text[] = "caller";
    const String warmUp("warm");  // opens the pool of short strings first
    // Taken once the pool is open: the copy's 7 bytes then come from a slot and not from a new
    // block, so the count can be equal at the end.
    const uint32_t blocks = Memory::GetAllocationCount();
    {
        const WrappedString wrapped = String::Wrap(text);
        const String& s = wrapped;
        EXPECT_EQ(s.GetBuffer(), text);
        EXPECT_EQ(s.GetSize(), 7u);
        String copy(s);
        EXPECT_NE(copy.GetBuffer(), text);
        EXPECT_TRUE(copy.EqualsText("caller"));
    }
    // Both strings are destroyed by now. The array must be intact, as a wrapper that released its
    // buffer would be freeing stack memory.
    EXPECT_STREQ(text, "caller");
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(String, AssignmentReusesTheBufferOfEqualSize) {
    String s("abcd");
    // Comparing addresses shows the reuse: "abcd", "wxyz" and "pqrs" all have size 5, so neither
    // assignment has to move the text.
    const char* buffer = s.GetBuffer();
    const String other("wxyz");
    s = other;
    EXPECT_EQ(s.GetBuffer(), buffer);
    s = "pqrs";
    EXPECT_EQ(s.GetBuffer(), buffer);
    EXPECT_EQ(Text(s), "pqrs");
    // Source and target are one string, so clearing the target before reading the source would
    // lose the text.
    s = s;
    EXPECT_EQ(Text(s), "pqrs");
    // The source starts two bytes into the target and the length drops from 4 to 2, so the bytes
    // must be read before the old buffer is given up.
    s = s.GetBuffer() + 2;  // text inside its own buffer
    EXPECT_EQ(Text(s), "rs");
    s = nullptr;
    EXPECT_EQ(s.GetSize(), 0u);

    // Bytes with their count: the same length overwrites the buffer, its own bytes included; zeros inside are
    // bytes like any other; a count of 0 empties it.
    String bytes("abcd");
    buffer = bytes.GetBuffer();
    bytes.AssignBytes("wxyz", 4);
    EXPECT_EQ(bytes.GetBuffer(), buffer);
    EXPECT_EQ(Text(bytes), "wxyz");
    bytes.AssignBytes(bytes.GetBuffer(), 4);
    EXPECT_EQ(Text(bytes), "wxyz");
    // Source and target overlap: bytes 1 and 2 of "wxyz" move to the front and give "xy".
    bytes.AssignBytes(bytes.GetBuffer() + 1, 2);
    EXPECT_EQ(Text(bytes), "xy");
    bytes.AssignBytes("q\0r", 3);
    EXPECT_EQ(Text(bytes), std::string("q\0r", 3));
    EXPECT_EQ(bytes.GetSize(), 4u);
    bytes.AssignBytes("q", 0);
    EXPECT_EQ(bytes.GetSize(), 0u);
}

// Slots used in the size class of `size`, over all its pools.
uint32_t UsedSlotsOfClass(uint32_t size) {
    StringManager& manager = StringManager::GetInstance();
    const uint32_t classIndex = StringManager::GetSizeClassIndex(size);
    uint32_t used = 0;
    // A class can have several pools, and a slot may come from any of them, so one pool's count
    // would not be enough.
    for (uint32_t i = 0; i < manager.GetPoolCount(classIndex); ++i) used += manager.GetPoolUsedCount(classIndex, i);
    return used;
}

TEST(String, AChangeOfSizeWithinASlotsClassKeepsTheSlot) {
    String s("ab");  // 3 bytes: a 16-byte slot
    const char* slot = s.GetBuffer();
    // s already holds a slot of this class, so used16 includes it. That is why used16 - 1 is
    // expected once s has left the class.
    const uint32_t used16 = UsedSlotsOfClass(16);
    const uint32_t blocks = Memory::GetAllocationCount();
    s += "cd";
    s += 'e';
    s.AppendBytes(2, "fg");
    // The length is 7 here, so lastTwo is 5 and the source is the "fg" inside s. The append
    // overwrites the terminator that ends this source, so the source's length has to be known
    // before the first byte is written.
    const uint32_t lastTwo = s.GetLength() - 2;
    s += s.GetBuffer() + lastTwo;  // bytes of its own buffer
    EXPECT_EQ(Text(s), "abcdefgfg");
    // Nine characters and six more make 15, and the terminator brings the size to 16.
    s += "hijklm";  // size 16: the last size of the class
    EXPECT_EQ(s.GetBuffer(), slot);
    EXPECT_EQ(s.GetSize(), 16u);
    s = "xyz";  // shorter, same class
    EXPECT_EQ(s.GetBuffer(), slot);
    s.TrimRight("z");
    EXPECT_EQ(s.GetBuffer(), slot);
    EXPECT_EQ(Text(s), "xy");
    EXPECT_EQ(UsedSlotsOfClass(16), used16);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    // Size 17 leaves the class: a 32-byte slot, and the 16-byte one goes back.
    const uint32_t used32 = UsedSlotsOfClass(32);
    // Two characters and fifteen more make length 17 and size 18, too much for 16 bytes but well
    // within 32.
    s += "0123456789abcde";
    EXPECT_NE(s.GetBuffer(), slot);
    EXPECT_EQ(Text(s), "xy0123456789abcde");
    EXPECT_EQ(UsedSlotsOfClass(16), used16 - 1);
    EXPECT_EQ(UsedSlotsOfClass(32), used32 + 1);
    // Shrinking into a smaller class moves too, so that the size it is freed with names its class.
    s = "short";
    EXPECT_EQ(UsedSlotsOfClass(16), used16);
    EXPECT_EQ(UsedSlotsOfClass(32), used32);
    // Empty gives the slot back at once, not only when s is destroyed.
    s.Empty();
    EXPECT_EQ(UsedSlotsOfClass(16), used16 - 1);
}

TEST(String, AHeapBufferIsNeverWrittenPastItsSize) {
    String("warm").Empty();  // the 16-byte class has its pool before the counts are taken
    // Made on a worker thread: an exact-size heap buffer, which the main thread must replace to grow.
    String s;
    // The join has to come before s is read: it makes sure that the worker's write is finished and
    // visible to this thread.
    std::thread([&s] { s = "worker"; }).join();
    const char* heap = s.GetBuffer();
    // Capacity and size are both 7, so there is no spare byte and even a single appended character
    // needs another buffer.
    EXPECT_EQ(StringManager::GetBufferCapacity(s.GetSize(), heap), s.GetSize());
    const uint32_t blocks = Memory::GetAllocationCount();
    s += "!";
    EXPECT_NE(s.GetBuffer(), heap);
    EXPECT_EQ(Text(s), "worker!");
    EXPECT_EQ(Memory::GetAllocationCount(), blocks - 1);  // the heap buffer went back, a slot came
    EXPECT_GE(StringManager::GetBufferCapacity(s.GetSize(), s.GetBuffer()), 16u);

    // Strings over 256 bytes are heap buffers on every thread.
    String large(std::string(300, 'l').c_str());
    const char* before = large.GetBuffer();
    // 300 letters make size 301, and the buffer made for them has no room for another byte, so one
    // append moves the text.
    large += "m";
    EXPECT_NE(large.GetBuffer(), before);
    EXPECT_EQ(large.GetSize(), 302u);
}

TEST(String, AppendingByteByByteMovesTheTextLogarithmicallyOften) {
    // Each move copies the whole text: with a move on every append past the pooled sizes, building a text byte
    // by byte was quadratic (64 KiB took 64,000 moves).
    constexpr uint32_t kLength = 64u << 10;
    std::string expected;
    // The letters cycle through the alphabet, so a part copied to a wrong offset would show in the
    // final comparison.
    for (uint32_t i = 0; i < kLength; ++i) expected += static_cast<char>('a' + i % 26);
    // Every size class has its pool before the counts are taken.
    for (uint32_t size = 16; size <= StringManager::kLargestPooledSize; size *= 2) {
        // size - 1 characters and the terminator fill a slot of the class exactly. Empty then
        // frees the slot.
        String(expected.substr(0, size - 1).c_str()).Empty();
    }
    const uint32_t bytes = Memory::GetAllocatedBytes();
    const uint32_t blocks = Memory::GetAllocationCount();

    String s;
    uint32_t moves = 0;
    const char* buffer = s.GetBuffer();
    for (uint32_t i = 0; i < kLength; ++i) {
        s += expected[i];
        // The step from the buffer of the empty string to the first slot counts as a move too.
        if (s.GetBuffer() != buffer) ++moves;
        buffer = s.GetBuffer();
    }
    EXPECT_EQ(Text(s), expected);
    // The five slot classes, then heap buffers each half as large again as the one before: log1.5(64 KiB / 256)
    // is 14.
    EXPECT_LE(moves, 5u + 16u);
    // Just one block more than before: of the heap buffers used on the way, only the last is still
    // held.
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    // Growth by half bounds the spare room: at size 65537 at most 65537 + 32768 bytes plus the
    // header may be in use.
    EXPECT_LE(Memory::GetAllocatedBytes() - bytes,
              s.GetSize() + s.GetSize() / 2 + StringManager::kLargeBufferHeaderSize);

    // The spare room serves a shorter assignment and the appends after it in place.
    s.AssignBytes(expected.data(), kLength - 100);
    // The pieces of 65436 and 100 bytes add up to the full text again, so the address must still
    // be the one that the last append of the loop left.
    s.AppendBytes(100, expected.data() + kLength - 100);
    EXPECT_EQ(s.GetBuffer(), buffer);
    EXPECT_EQ(Text(s), expected);
    // The buffer goes back with the size it was allocated with, whatever the text's size then.
    s.Empty();
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(String, AppendAndInsert) {
    String s;
    s += 'x';
    EXPECT_EQ(s.GetSize(), 2u);
    s = "ab";
    const char* buffer = s.GetBuffer();
    // None of these three adds a byte, so the buffer must stay where it is. Null counts as empty
    // text.
    s += "";
    s += String();
    s.Append(nullptr);
    EXPECT_EQ(s.GetBuffer(), buffer);
    s += s;
    EXPECT_EQ(Text(s), "abab");
    // A zero appended as a character is content: "abab" goes from size 5 to 6, and byte 4 is the
    // new zero.
    s += '\0';
    EXPECT_EQ(s.GetSize(), 6u);
    EXPECT_EQ(s.GetBuffer()[4], '\0');

    String bytes("a");
    // A block that begins with a zero byte adds nothing, although its count is 3. If the zero
    // comes later, as in the next append, all three bytes go in and the size is 1 + 3 + 1 = 5.
    bytes.AppendBytes(3, "\0bc");
    EXPECT_EQ(Text(bytes), "a");
    bytes.AppendBytes(3, "b\0c");
    EXPECT_EQ(bytes.GetSize(), 5u);
    EXPECT_EQ(Text(bytes), std::string("ab\0c", 4));

    String text("held");
    text.Insert(String("--"), 2);
    EXPECT_EQ(Text(text), "he--ld");
    text.Insert(String("!"), 100);  // past the end: appended
    EXPECT_EQ(Text(text), "he--ld!");
    String empty;
    empty.Insert(String("new"), 0);
    EXPECT_EQ(Text(empty), "new");
    // The inserted text is the target itself: "n" + "new" + "ew" gives "nnewew", so the source
    // must stay readable until the result is put together.
    empty.Insert(empty, 1);
    EXPECT_EQ(Text(empty), "nnewew");
    EXPECT_EQ(Text(String("ab") + String("cd")), "abcd");
}

TEST(String, EraseLeftAndMidStayInsideTheText) {
    String s("abc");
    // Erasing the whole text leaves the terminator and thus size 1, while a default string has
    // size 0. Empty text therefore has two forms that IsEmpty and Compare must treat alike, and a
    // size of 0 is no test for emptiness.
    s.Erase(0, 3);
    EXPECT_EQ(s.GetSize(), 1u);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Compare(String(), true), 0);
    EXPECT_EQ(s.Compare(String(), false), 0);

    String t("abcdef");
    // A count that runs past the end is cut to the text: from position 4 only "ef" goes. A start
    // past the end, as in the next Erase, changes nothing.
    t.Erase(4, 100);
    EXPECT_EQ(Text(t), "abcd");
    t.Erase(10, 1);
    EXPECT_EQ(Text(t), "abcd");
    EXPECT_EQ(Text(t.Left(2)), "ab");
    EXPECT_EQ(Text(t.Left(50)), "abcd");
    EXPECT_EQ(Text(t.Mid(1, 2)), "bc");
    EXPECT_EQ(Text(t.Mid(3, 50)), "d");
    // A start past the end and a count of 0 both give size 0.
    EXPECT_EQ(t.Mid(9, 1).GetSize(), 0u);
    EXPECT_EQ(t.Left(0).GetSize(), 0u);
}

TEST(String, Compare) {
    struct Case {
        const char* a;
        const char* b;
        bool caseSensitive;
        int sign;
    };
    // The rows with 0xE9 show that the two modes order high bytes differently: with case it sorts
    // after "a", as the unsigned 233 against 97, and without case before it, as the signed -23
    // would.
    const Case cases[] = {
        {"abc", "ABC", false, 0}, {"abc", "ABC", true, 1},   {"abc", "abcd", false, -1}, {"abcd", "abc", false, 1},
        {"\xE9", "a", false, -1}, {"\xE9", "a", true, 1},    {"", "", true, 0},          {"", "a", false, -1},
        {"b", "a", true, 1},      {"a", "b", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = String(c.a).Compare(String(c.b), c.caseSensitive);
        // Only the sign of the result is fixed, so it is reduced first: 5 gives 1 - 0 = 1 and -5
        // gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(String, BeginsEndsAndContains) {
    struct Case {
        const char* text;
        const char* other;
        bool begins;
        bool ends;
        bool contains;
    };
    // Empty text is a prefix, a suffix and a part of any string here, itself included. Find
    // differs: it reports an empty search text as not found.
    const Case cases[] = {
        {"", "", true, true, true},           {"ab", "a", true, false, true},   {"ab", "abc", false, false, false},
        {"ab", "b", false, true, true},       {"ab", "ab", true, true, true},   {"abc", "bc", false, true, true},
        {"abc", "", true, true, true},        {"abc", "x", false, false, false}, {"", "a", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.other);
        EXPECT_EQ(String(c.text).BeginsWith(String(c.other)), c.begins);
        EXPECT_EQ(String(c.text).EndsWith(String(c.other)), c.ends);
        EXPECT_EQ(String(c.text).Contains(String(c.other)), c.contains);
    }
    // Erasing leaves an empty string of size 1. Used as a prefix it must count as empty, so its
    // terminator may not be compared as a character.
    String erased("q");
    erased.Erase(0, 1);
    EXPECT_TRUE(String("ab").BeginsWith(erased));
    EXPECT_TRUE(erased.EqualsText(nullptr));
    EXPECT_TRUE(String().EqualsText(""));
    EXPECT_FALSE(String("a").EqualsText(nullptr));
    EXPECT_TRUE(String("abc").EqualsText("abc"));
    EXPECT_FALSE(String("abc").EqualsText("abcd"));
}

TEST(String, Find) {
    struct Case {
        const char* text;
        const char* find;
        uint32_t start;
        uint32_t end;
        bool caseSensitive;
        bool wholeWord;
        uint32_t first;
        uint32_t last;
    };
    // first is what Find returns and last what FindLast returns. A whole word needs a non-word
    // byte or the text's edge on both sides: in "cat catx" the match at 4 is followed by "x", so
    // both searches give 0.
    const Case cases[] = {
        {"concatenate", "cat", 0, kNone, true, true, kNone, kNone},
        {"concatenate", "cat", 0, kNone, true, false, 3, 3},
        {"a cat.", "cat", 0, kNone, true, true, 2, 2},
        {"cat cat", "cat", 0, kNone, true, true, 0, 4},
        {"cat catx", "cat", 0, kNone, true, true, 0, 0},
        {"xCAT cAt", "cat", 0, kNone, false, true, 5, 5},
        {"xcat", "cat", 1, kNone, true, true, kNone, kNone},  // the byte before start still counts
        {"catx", "cat", 0, 3, true, true, 0, 0},              // the byte at end does not
        {"abcABC", "abc", 0, kNone, false, false, 0, 3},
        {"abcABC", "ABC", 0, kNone, true, false, 3, 3},
        {"abcabc", "abc", 1, kNone, true, false, 3, 3},
        {"abcabc", "abc", 0, 5, true, false, 0, 0},
        {"abc", "abc", 0, 4, true, false, kNone, 0},  // an end past the length: Find fails, FindLast clamps
        {"abc", "", 0, kNone, true, false, kNone, kNone},
        {"abc", "c", 3, kNone, true, false, kNone, kNone},
        {"abc", "c", 4, kNone, true, false, kNone, kNone},
        {"abc", "abcd", 0, kNone, true, false, kNone, kNone},
        {"", "a", 0, kNone, true, false, kNone, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.find);
        const String s(c.text);
        EXPECT_EQ(s.Find(c.find, c.start, c.end, c.caseSensitive, c.wholeWord), c.first);
        EXPECT_EQ(s.FindLast(c.find, c.start, c.end, c.caseSensitive, c.wholeWord), c.last);
    }
    EXPECT_EQ(String("abc").Find(nullptr), kNone);
}

TEST(String, FindFirstAndLastOf) {
    const String path("a/b/c");
    // The range includes its start and excludes its end. The slashes are at 1 and 3, so an end of
    // 2 leaves 1 as the last one, and a search from 2 to 3 finds none. Empty or reversed ranges
    // find nothing either.
    EXPECT_EQ(path.FindLastOf("/", 0, kNone), 3u);
    EXPECT_EQ(path.FindLastOf("/", 0, 2), 1u);
    EXPECT_EQ(path.FindLastOf("/", 2, 2), kNone);
    EXPECT_EQ(path.FindLastOf("/", 3, 1), kNone);
    EXPECT_EQ(path.FindFirstOf("/", 0, kNone), 1u);
    EXPECT_EQ(path.FindFirstOf("/", 2, kNone), 3u);
    EXPECT_EQ(path.FindFirstOf("/", 2, 3), kNone);
    EXPECT_EQ(path.FindFirstOf("xyz"), kNone);
    EXPECT_EQ(path.FindFirstOf("B", 0, kNone, false), 2u);
    EXPECT_EQ(path.FindFirstOf("B", 0, kNone, true), kNone);
    EXPECT_EQ(path.FindFirstOf(""), kNone);
    EXPECT_EQ(String().FindLastOf("/"), kNone);
    EXPECT_EQ(path.FindFirstOf("/", 9), kNone);
}

TEST(String, Trim) {
    struct Case {
        const char* text;
        const char* set;
        const char* left;
        const char* right;
    };
    // The second string is a set of characters, not a prefix or suffix: " \t\n" strips both the
    // tab and the space from "\t a\n". An empty set strips nothing.
    const Case cases[] = {
        {"path///", "/", "path///", "path"}, {"   ", " ", "", ""},        {"  a b  ", " ", "a b  ", "  a b"},
        {"xyx", "", "xyx", "xyx"},           {"abc", "x", "abc", "abc"}, {"\t a\n", " \t\n", "a\n", "\t a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String left(c.text);
        left.TrimLeft(c.set);
        EXPECT_EQ(Text(left), c.left);
        String right(c.text);
        right.TrimRight(c.set);
        EXPECT_EQ(Text(right), c.right);
    }
    String blanks("   ");
    blanks.TrimLeft(" ");
    // Trimming everything away leaves size 0, unlike Erase, which leaves 1.
    EXPECT_EQ(blanks.GetSize(), 0u);
}

TEST(String, Paths) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* fileNameOrEmpty;
        const char* directory;
        const char* directoryWithoutSlash;
        const char* directoryOrEmpty;
    };
    // Without a slash there is nothing to split: both calls return the whole path, or an empty
    // string if the "or empty" flag is set. A backslash does not separate here. In "/c" the
    // directory is the slash alone, so dropping it leaves "".
    const Case cases[] = {
        {"a/b/c.txt", "c.txt", "c.txt", "a/b/", "a/b", "a/b/"},
        {"c.txt", "c.txt", "", "c.txt", "c.txt", ""},
        {"/c", "c", "c", "/", "", "/"},
        {"dir/", "", "", "dir/", "dir", "dir/"},
        {"a\\b", "a\\b", "", "a\\b", "a\\b", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const String path(c.path);
        EXPECT_EQ(Text(path.GetFileName(false)), c.fileName);
        EXPECT_EQ(Text(path.GetFileName(true)), c.fileNameOrEmpty);
        EXPECT_EQ(Text(path.GetDirectory(false, false)), c.directory);
        EXPECT_EQ(Text(path.GetDirectory(true, false)), c.directoryWithoutSlash);
        EXPECT_EQ(Text(path.GetDirectory(false, true)), c.directoryOrEmpty);
    }

    String directory("keep");
    String file("keep");
    // Without a slash SplitPath returns false and leaves the outputs as they were.
    EXPECT_FALSE(String("none").SplitPath(directory, file));
    EXPECT_EQ(Text(directory), "keep");
    EXPECT_TRUE(String("x/y/z").SplitPath(directory, file, true));
    EXPECT_EQ(Text(directory), "x/y");
    EXPECT_EQ(Text(file), "z");
    String self("p/q");
    // The string being split is also an output, so the file name must be taken from it before the
    // directory replaces it.
    EXPECT_TRUE(self.SplitPath(self, file));
    EXPECT_EQ(Text(self), "p/");
    EXPECT_EQ(Text(file), "q");

    struct Normal {
        const char* path;
        const char* normalized;
    };
    // Backslashes become slashes first, then one trailing slash is dropped: "a\b\" turns into
    // "a/b/" and then "a/b". Only one goes, so "a//" keeps a slash, and "/" becomes empty.
    for (const Normal& n : {Normal{"a\\b\\", "a/b"}, Normal{"/", ""}, Normal{"a//", "a/"}, Normal{"\\x", "/x"},
                            Normal{"ab", "ab"}}) {
        String s(n.path);
        s.NormalizePath();
        EXPECT_EQ(Text(s), n.normalized) << n.path;
    }
}

TEST(String, FormatIsBoundedAndMayReadItself) {
    String s;
    s.Format("%d-%s", 12, "ab");
    EXPECT_EQ(Text(s), "12-ab");
    // The arguments point into the buffer that is about to be replaced, so the result has to be
    // built elsewhere before it is stored.
    s.Format("%s%s", s.GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Text(s), "12-ab12-ab");
    s.Format("%s", "");
    EXPECT_EQ(s.GetSize(), 0u);
    const std::string longText(5000, 'z');
    s.Format("<%s>", longText.c_str());
    // The full result would have 5002 characters. It is cut to the area less its terminator, so
    // the last byte is a "z" and the closing ">" is lost.
    EXPECT_EQ(s.GetLength(), String::kFormatAreaSize - 1);
    EXPECT_EQ(s.GetBuffer()[0], '<');
    EXPECT_EQ(s.GetBuffer()[s.GetLength() - 1], 'z');
}

TEST(String, ToBoolean) {
    bool value = true;
    EXPECT_TRUE(String("false").ToBoolean(&value));
    EXPECT_FALSE(value);
    EXPECT_TRUE(String("true").ToBoolean(&value));
    EXPECT_TRUE(value);
    // Only the exact lower-case words are accepted; other case, digits and trailing letters all
    // fail.
    for (const char* text : {"TRUE", "True", "", "1", "truex"}) {
        value = false;
        EXPECT_FALSE(String(text).ToBoolean(&value)) << text;
        EXPECT_FALSE(value);
    }
}

TEST(String, ToUIntAndToInt) {
    struct Case {
        const char* text;
        bool isUInt;
        uint32_t uintValue;
        bool isInt;
        int32_t intValue;
    };
    // ToInt goes through 32 unsigned bits: "4294967295" is accepted and read as -1. For
    // "-2147483648" the magnitude still fits and is negated to INT_MIN. A minus is valid for ToInt
    // only and not before a hex prefix, and a plus is refused by both.
    const Case cases[] = {
        {"0x1F", true, 31, true, 31},
        {"0x", false, 0, false, 0},
        {"12a", false, 0, false, 0},
        {"-12", false, 0, true, -12},
        {"0xD", true, 13, true, 13},
        {"4294967295", true, 4294967295u, true, -1},
        {"99999999999", true, 4294967295u, true, -1},   // saturates at 32 bits
        {"0xFFFFFFFFFF", true, 4294967295u, true, -1},
        {"-2147483648", false, 0, true, INT_MIN},
        {"-99999999999", false, 0, true, -1},           // a saturated magnitude is not negated
        {"-0x5", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"+5", false, 0, false, 0},
        {"007", true, 7, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 77 is a marker: a failed conversion must leave the caller's value alone.
        uint32_t u = 77;
        EXPECT_EQ(String(c.text).ToUInt(&u), c.isUInt);
        EXPECT_EQ(u, c.isUInt ? c.uintValue : 77u);
        int32_t i = 77;
        EXPECT_EQ(String(c.text).ToInt(&i), c.isInt);
        EXPECT_EQ(i, c.isInt ? c.intValue : 77);
        EXPECT_EQ(String(c.text).ToInt(nullptr), c.isInt);
    }
}

TEST(String, ParseFloatAndToFloat) {
    struct Case {
        const char* text;
        uint32_t length;
        bool strict;
        bool result;
        float value;
    };
    // Without strict, leading blanks are skipped and parsing stops at a foreign letter, yet a sign
    // straight after digits, as in "5-3", fails. A second point starts again at the tenths:
    // "1.2.3" is 1 + 0.2 + 0.3 = 1.5. Two minus signs do not cancel out, and an "e" without digits
    // counts as no exponent.
    const Case cases[] = {
        {"  -1.5e2xyz", 16, false, true, -150.0f},
        {"5-3", 16, false, false, 0.0f},
        {"1.2.3", 16, false, true, 1.5f},
        {"   ", 16, false, true, 0.0f},
        {"", 16, false, true, 0.0f},
        {"12", 0, false, false, 0.0f},
        {"123456", 3, false, true, 123.0f},
        {"+2.5", 4, true, true, 2.5f},
        {"2.5x", 4, true, false, 0.0f},
        {" 2", 2, true, false, 0.0f},
        {"--4", 3, true, true, -4.0f},
        {"1e-2", 4, true, true, 0.01f},
        {"4e", 2, true, true, 4.0f},
        {"0e99999999999999", 16, true, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float value = 99.0f;
        EXPECT_EQ(ParseFloat(c.text, c.length, c.strict, &value), c.result);
        // Unlike ToUInt and ToInt, a failed parse writes 0 over the caller's value, which is why
        // 99 is not expected back.
        EXPECT_FLOAT_EQ(value, c.result ? c.value : 0.0f);
    }
    float value = 0.0f;
    EXPECT_FALSE(ParseFloat(nullptr, 16, false, &value));
    // A huge exponent still counts as a number and yields infinity; with a zero mantissa, as in
    // the table, the result must stay 0.
    EXPECT_TRUE(ParseFloat("1e99999999999999", 16, true, &value));
    EXPECT_TRUE(std::isinf(value));

    EXPECT_TRUE(String("-0.25").ToFloat(&value));
    EXPECT_FLOAT_EQ(value, -0.25f);
    // ToFloat refuses a leading blank and an empty string, both of which the non-strict parse
    // accepts.
    EXPECT_FALSE(String(" 1").ToFloat(&value));
    EXPECT_FALSE(String("").ToFloat(&value));
    EXPECT_TRUE(String("1e+5").ToFloat(nullptr));
    EXPECT_TRUE(String("..--").ToFloat(nullptr));
    EXPECT_FALSE(String("1f").ToFloat(nullptr));
}
