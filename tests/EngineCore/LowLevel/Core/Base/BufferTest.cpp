// Byte buffers: growth exact and ahead, edits, searches, file loads and saves, cursor reads and text utilities.
#include "EngineCore/LowLevel/Core/Base/Buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Core/Base/Log.h"

using namespace Nalvora::EngineCore;

namespace {

// Checks byte buffers, their cursor-reading variant, stream helpers and text utilities against
// exact sizes, capacities and bytes. Many tests load a buffer through Fill, run an operation and
// compare the contents through Bytes, often driven by a table of cases. Allocation failures are
// scripted with Memory::FailNextAllocations, and the warnings they cause arrive in the shared
// g_warning. Tests that read g_warning therefore install CatchWarning, clear the string before the
// step they check and remove the callback at their end. The file tests each work in a temporary
// folder of their own.
std::string Bytes(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Drops the old block first, so the capacity afterwards equals the number of bytes; the capacity
// checks of the tests rely on that. A failed ASSERT_TRUE leaves only this helper, not the test
// that called it.
void Fill(Buffer& buffer, const std::string& bytes) {
    buffer.Clear(true);
    ASSERT_TRUE(buffer.AddData(static_cast<uint32_t>(bytes.size()), bytes.data()));
}

std::string g_warning;
// The callback gets no context argument, so the text goes into a global. A later warning
// overwrites an earlier one.
void CatchWarning(int, const char* text) { g_warning = text; }

TEST(Buffer, GrowsToExactlyWhatIsNeededAndAccountsForItsBlock) {
    // Measured as a baseline, because other code in the process may hold memory already; the
    // checks below look only at the difference.
    const uint32_t startBytes = Memory::GetAllocatedBytes();
    {
        Buffer buffer;
        EXPECT_EQ(buffer.GetData(), nullptr);
        ASSERT_TRUE(buffer.AddData(10, "0123456789"));
        EXPECT_EQ(buffer.GetCapacity(), 10u);
        ASSERT_TRUE(buffer.AddData(5, "abcde"));
        EXPECT_EQ(buffer.GetCapacity(), 15u);
        EXPECT_EQ(Bytes(buffer), "0123456789abcde");
        // One block is alive, a header plus 15 bytes: the 10-byte block of the first append was
        // given back when the second one grew the buffer.
        EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes + kContainerHeaderSize + 15);

        // Changing the size never allocates: 16 does not fit the capacity of 15, so it fails until
        // Reserve has made room.
        EXPECT_FALSE(buffer.SetDataSize(16));
        EXPECT_TRUE(buffer.Reserve(40));
        EXPECT_EQ(buffer.GetCapacity(), 40u);
        EXPECT_TRUE(buffer.SetDataSize(20));
        // Back to 15 used bytes of 40, which gives Compact 25 spare bytes to release.
        buffer.SetDataSize(15);
        buffer.Compact();
        EXPECT_EQ(buffer.GetCapacity(), 15u);
        // A capacity below the size cuts the contents: of 15 bytes the first 4 stay.
        EXPECT_TRUE(buffer.SetCapacity(4));
        EXPECT_EQ(Bytes(buffer), "0123");
        // A plain Clear keeps the block for reuse; Clear(true) also frees it, which brings the
        // byte count back to the baseline.
        buffer.Clear();
        EXPECT_EQ(buffer.GetCapacity(), 4u);
        buffer.Clear(true);
        EXPECT_EQ(buffer.GetData(), nullptr);
        EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes);
        ASSERT_TRUE(buffer.AddData(3, nullptr));  // reserves only
        EXPECT_EQ(buffer.GetSize(), 3u);
    }
    EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes);
}

TEST(Buffer, FailedGrowthWarnsAndLeavesTheBufferUnchanged) {
    Log::SetWarningCallback(&CatchWarning);
    Buffer buffer;
    Fill(buffer, "0123456789");
    g_warning.clear();
    // The one failure hits the growth from 10 to 15 bytes. The old block may be released only once
    // the new one exists, or the ten bytes would be lost here.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(buffer.AddData(5, "abcde"));
    EXPECT_EQ(g_warning, "Not enough memory to allocate buffer (15 bytes requested)");
    EXPECT_EQ(Bytes(buffer), "0123456789");
    EXPECT_EQ(buffer.GetCapacity(), 10u);

    // Sizes that cannot be described to the allocator fail the same way.
    EXPECT_FALSE(buffer.WriteData(8, "abcdefgh", 0xFFFFFFFCu));
    // In 32 bits 10 + 0xFFFFFFFF wraps to 9, which would seem to fit the capacity of 10. The write
    // above wraps too: 0xFFFFFFFC + 8 gives 4.
    EXPECT_FALSE(buffer.AddData(0xFFFFFFFFu, nullptr));
    EXPECT_EQ(Bytes(buffer), "0123456789");
    Log::SetWarningCallback(nullptr);
}

TEST(Buffer, GrowsAheadForAppendersAndExactlyWhenShortOfMemory) {
    Log::SetWarningCallback(&CatchWarning);
    Buffer buffer;
    Fill(buffer, std::string(100, 'x'));
    g_warning.clear();
    // Each step: the room asked for, the allocations that fail first, the result and the capacity after it.
    const struct {
        uint32_t room;
        uint32_t failures;
        bool result;
        uint32_t capacity;
    } steps[] = {
        {100, 0, true, 100},  // room enough: nothing moves
        {101, 0, true, 150},  // half the capacity again
        {140, 0, true, 150},
        {400, 0, true, 400},  // more than half again: exactly what is asked
        {401, 1, true, 401},  // 600 cannot be had, 401 can
        {402, 2, false, 401},
    };
    // The steps share one buffer, so each starts from the capacity the step before left: 100 grows
    // to 150, then 400 is above 150 + 75 and is taken exactly. At 400 the first try is 600; with
    // one failure the fallback to 401 succeeds, with two both tries fail and the capacity stays.
    for (const auto& step : steps) {
        Memory::FailNextAllocations(step.failures);
        EXPECT_EQ(buffer.ReserveAhead(step.room), step.result) << step.room;
        EXPECT_EQ(buffer.GetCapacity(), step.capacity) << step.room;
        EXPECT_EQ(Bytes(buffer), std::string(100, 'x')) << step.room;
    }
    // Disarms the scripted failures so that none reaches a later test.
    Memory::FailNextAllocations(0);
    // Only the growth that failed whole is reported.
    EXPECT_EQ(g_warning, "Not enough memory to allocate buffer (402 bytes requested)");
    Log::SetWarningCallback(nullptr);
}

// One edit on a buffer holding `before`; the result, the bytes after it.
struct EditCase {
    const char* name;
    // Loaded through Fill, so there is no spare capacity and an edit that lengthens the contents
    // has to reallocate.
    std::string before;
    // May chain two calls with &&, the second one filling a gap the first one opened, so that the
    // bytes compared are all known.
    std::function<bool(Buffer&)> edit;
    bool result;
    std::string after;
};

TEST(Buffer, EditsInPlace) {
    // Rows that feed a buffer from itself pass a pointer into the block that is being shifted or
    // replaced. The source must count as it stood before the edit: inserting "cd" from offset 2 of
    // "abcd" at offset 1 gives "a" + "cd" + "bcd". MoveData also sets the size to the end of the
    // moved tail: moving from 4 to 0 in "abcdefgh" leaves 4 bytes, moving from 4 to 6 in "abcdef"
    // makes 8.
    const EditCase cases[] = {
        {"write at the end appends", "abc", [](Buffer& b) { return b.WriteData(2, "de", 3); }, true, "abcde"},
        {"write inside replaces", "0123456789", [](Buffer& b) { return b.WriteData(3, "xyz", 2); }, true,
         "01xyz56789"},
        {"write across the end grows", "abc", [](Buffer& b) { return b.WriteData(3, "xyz", 2); }, true, "abxyz"},
        {"write past the end zeroes the gap", "ab", [](Buffer& b) { return b.WriteData(1, "z", 4); }, true,
         std::string("ab\0\0z", 5)},
        {"write of null bytes", "abc", [](Buffer& b) { return b.WriteData(2, nullptr, 0); }, false, "abc"},
        {"insert inside", "abc", [](Buffer& b) { return b.InsertData(2, "XY", 1); }, true, "aXYbc"},
        {"insert at the end", "abc", [](Buffer& b) { return b.InsertData(2, "XY", 3); }, true, "abcXY"},
        {"insert past the end", "abc", [](Buffer& b) { return b.InsertData(2, "XY", 4); }, false, "abc"},
        {"insert of a piece of itself", "abcd", [](Buffer& b) { return b.InsertData(2, b.GetData() + 2, 1); },
         true, "acdbcd"},
        {"insert gap", "abc", [](Buffer& b) { return b.InsertEmptyData(2, 1) && b.WriteData(2, "--", 1); }, true,
         "a--bc"},
        {"insert gap past the end", "abc", [](Buffer& b) { return b.InsertEmptyData(2, 5); }, false, "abc"},
        {"insert gap into empty ignores offset", "", [](Buffer& b) { return b.InsertEmptyData(2, 9); }, true,
         std::string(2, '\0')},  // checked by size only below
        {"remove leading", "abcdef", [](Buffer& b) { return b.RemoveLeadingData(2), true; }, true, "cdef"},
        {"remove more than held", "0123456789", [](Buffer& b) { return b.RemoveLeadingData(100), true; }, true, ""},
        {"move down", "abcdefgh", [](Buffer& b) { return b.MoveData(0, 4); }, true, "efgh"},
        {"move up grows", "abcdef", [](Buffer& b) { return b.MoveData(6, 4) && b.WriteData(2, "--", 4); }, true,
         "abcd--ef"},
        {"move from past the end", "abc", [](Buffer& b) { return b.MoveData(0, 4); }, false, "abc"},
        {"append itself", "ab", [](Buffer& b) { return b.AppendBuffer(b); }, true, "abab"},
        {"add a piece of itself while growing", "abc", [](Buffer& b) { return b.AddData(2, b.GetData() + 1); }, true,
         "abcbc"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer;
        Fill(buffer, c.before);
        EXPECT_EQ(c.edit(buffer), c.result);
        // The row is picked by its name, so rewording that name would make its gap bytes be
        // compared. Only the size is checked, since the contents of an inserted gap are not part
        // of what is tested.
        if (std::string(c.name).find("into empty") != std::string::npos) {
            EXPECT_EQ(buffer.GetSize(), c.after.size());
        } else {
            EXPECT_EQ(Bytes(buffer), c.after);
        }
    }
}

TEST(Buffer, FindsCopiesAssignsAndXors) {
    Buffer buffer;
    Fill(buffer, "abcdcd");
    const struct {
        const char* bytes;
        uint32_t start;
        uint32_t expected;
    } finds[] = {{"cd", 0, 2}, {"cd", 3, 4}, {"cd", 5, Buffer::kNotFound}, {"cd", 6, Buffer::kNotFound},
                 {"dc", 0, 3}, {"zz", 0, Buffer::kNotFound}, {nullptr, 0, Buffer::kNotFound}};
    // In "abcdcd" a search from 3 skips the match at 2 and finds the one at 4. From 5 a single
    // byte is left, too few for a two-byte pattern.
    for (const auto& f : finds) {
        EXPECT_EQ(buffer.FindData(2, f.bytes, f.start), f.expected) << (f.bytes ? f.bytes : "null") << " " << f.start;
    }
    // The pattern is longer than the buffer; an unsigned 6 - 7 for the last possible start would
    // wrap to a huge value.
    EXPECT_EQ(buffer.FindData(7, "abcdcdx", 0), Buffer::kNotFound);

    Buffer range;
    // The end is exclusive: 1 to 4 copies three bytes.
    EXPECT_TRUE(buffer.CopyRange(1, 4, range));
    EXPECT_EQ(Bytes(range), "bcd");
    // A reversed range and one that ends past the 6 bytes both fail, and the output keeps its
    // earlier "bcd".
    EXPECT_FALSE(buffer.CopyRange(4, 1, range));
    EXPECT_FALSE(buffer.CopyRange(2, 7, range));
    EXPECT_EQ(Bytes(range), "bcd");
    // Source and output are the same object here, so the range has to survive the replacement of
    // its own contents.
    EXPECT_TRUE(buffer.CopyRange(2, 4, buffer));
    EXPECT_EQ(Bytes(buffer), "cd");

    Buffer target;
    Fill(target, "a much longer content");
    target = range;
    EXPECT_EQ(Bytes(target), "bcd");
    // Self-assignment must not free the bytes before copying them.
    target = target;
    EXPECT_EQ(Bytes(target), "bcd");
    Buffer empty;
    target = empty;
    EXPECT_EQ(target.GetSize(), 0u);
    Buffer copy(range);
    EXPECT_EQ(Bytes(copy), "bcd");

    Buffer data;
    Fill(data, "The quick brown fox");
    const uint8_t key[] = {0x13, 0x57, 0x9B};
    data.XorWithKey(3, key, 4, 100, 7);  // the count passes the end: stops at the size
    EXPECT_NE(Bytes(data), "The quick brown fox");
    EXPECT_EQ(Bytes(data).substr(0, 4), "The ");
    // The last argument is the key position of the first changed byte: 7 % 3 = 1, so the byte at
    // offset 4 is combined with 0x57. Bytes 0 to 3 lie before the start and stay.
    EXPECT_EQ(data.GetData()[4], 'q' ^ key[7 % 3]);
    // XOR with the same key and positions undoes itself.
    data.XorWithKey(3, key, 4, 100, 7);
    EXPECT_EQ(Bytes(data), "The quick brown fox");
    // An empty key must return early, since taking a position modulo 0 is undefined. The call
    // after it starts at 19, the size, and finds nothing to change.
    data.XorWithKey(0, key, 0, 5, 0);
    data.XorWithKey(3, key, 19, 5, 0);
    EXPECT_EQ(Bytes(data), "The quick brown fox");
}

// --- CommandBuffer ---

TEST(CommandBuffer, ReadsFieldsInOrderAndNeverPastTheEnd) {
    CommandBuffer records;
    const uint8_t kind = 17;
    const uint16_t length = 0x1234;
    const int32_t target = -5;
    const float scale = 2.5f;
    // Fields are packed without padding at offsets 0, 1, 3, 7 and 11, 14 bytes in all; the cursor
    // values below follow from this.
    records.AddData(1, &kind);
    records.AddData(2, &length);
    records.AddData(4, &target);
    records.AddData(4, &scale);
    records.AddData(3, "xyz");
    // Little-endian on the wire: the two-byte field is 34 12.
    EXPECT_EQ(records.GetData()[1], 0x34);

    uint8_t k = 0;
    uint16_t l = 0;
    int32_t t = 0;
    float s = 0;
    char text[3];
    ASSERT_TRUE(records.ReadUInt8(k));
    ASSERT_TRUE(records.ReadUInt16(l));
    ASSERT_TRUE(records.ReadInt32(t));
    ASSERT_TRUE(records.ReadFloat(s));
    EXPECT_EQ(k, kind);
    EXPECT_EQ(l, length);
    EXPECT_EQ(t, target);
    EXPECT_EQ(s, scale);
    EXPECT_EQ(records.GetRemainingSize(), 3u);

    // A field that would pass the end fails and leaves the cursor; nothing wraps to the start.
    uint32_t word = 0xDEADBEEF;
    // Four bytes are wanted and three remain. The marker value in word shows that a failed read
    // leaves its output alone as well.
    EXPECT_FALSE(records.ReadUInt32(word));
    EXPECT_EQ(word, 0xDEADBEEFu);
    EXPECT_EQ(records.GetCursor(), 11u);
    ASSERT_TRUE(records.ReadData(3, text));
    EXPECT_EQ(std::string(text, 3), "xyz");
    EXPECT_FALSE(records.ReadUInt8(k));
    EXPECT_EQ(records.GetCursor(), records.GetSize());

    // The cursor is stored as given, even past the end. Reads then fail, and the remaining size is
    // 0 instead of 14 - 1000 wrapped around.
    records.SetCursor(1000);
    EXPECT_FALSE(records.ReadUInt8(k));
    EXPECT_FALSE(records.Skip(1));
    EXPECT_EQ(records.GetRemainingSize(), 0u);
    records.SetCursor(0xFFFFFFFFu);
    EXPECT_FALSE(records.ReadData(2, text));  // the end offset would overflow 32 bits
    EXPECT_EQ(records.GetCursor(), 0xFFFFFFFFu);

    records.SetCursor(0);
    // Passes the fields of 1, 2 and 4 bytes to land on the float.
    EXPECT_TRUE(records.Skip(7));
    ASSERT_TRUE(records.ReadFloat(s));
    EXPECT_EQ(s, scale);
    // From 11 a skip of 4 would reach 15, one past the size, so the cursor stays.
    EXPECT_FALSE(records.Skip(4));
    EXPECT_EQ(records.GetCursor(), 11u);

    // A copy takes over the read position along with the bytes.
    CommandBuffer copy(records);
    EXPECT_EQ(copy.GetCursor(), 11u);
    EXPECT_EQ(Bytes(copy), Bytes(records));
}

// --- Files ---

class BufferFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/q3v-buffer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so a file a test creates under a new name must be
        // added to this list. Names that were not created just make unlink fail without harm.
        for (const char* name : {"sixty", "empty", "saved"}) unlink(Path(name).c_str());
        rmdir(m_folder.c_str());
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    // A file of `size` bytes whose byte i is i * 7 modulo 251.
    std::string Write(const std::string& name, uint32_t size) {
        std::string bytes;
        // 7 and 251 share no factor, so the first 251 bytes all differ and a range read from the
        // wrong offset cannot match by chance.
        for (uint32_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
        FILE* file = std::fopen(Path(name).c_str(), "wb");
        if (size > 0) std::fwrite(bytes.data(), 1, size, file);
        std::fclose(file);
        return bytes;
    }

    std::string m_folder;
};

TEST_F(BufferFileTest, LoadsWholeFilesAndRanges) {
    const std::string sixty = Write("sixty", 60);
    Write("empty", 0);
    const struct {
        const char* name;
        std::string file;
        uint32_t offset, size;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"whole file", "sixty", 0, 0, true, sixty},
        {"from an offset to the end", "sixty", 10, 0, true, sixty.substr(10)},
        {"a range", "sixty", 10, 20, true, sixty.substr(10, 20)},
        {"a range past the end keeps what exists", "sixty", 10, 100, true, sixty.substr(10)},
        {"offset at the length", "sixty", 60, 0, false, ""},
        {"offset at the length with a size", "sixty", 60, 100, false, ""},
        {"offset past the length", "sixty", 61, 0, false, ""},
        {"empty file", "empty", 0, 0, true, ""},
        {"empty file with a size", "empty", 0, 10, true, ""},
        {"empty file from an offset", "empty", 5, 0, false, ""},
        {"missing file", "missing", 0, 0, false, ""},
    };
    // A size of 0 stands for everything up to the end. An offset at or past the length fails,
    // except offset 0 in an empty file, which loads as no bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer;
        // Old bytes show that a load replaces the contents, also when it fails because of its
        // offset.
        Fill(buffer, "old content");
        EXPECT_EQ(buffer.LoadFromFile(Path(c.file).c_str(), c.offset, c.size), c.ok);
        // What the buffer holds after a file could not be opened is left unchecked.
        if (c.file != "missing") {
            EXPECT_EQ(Bytes(buffer), c.bytes);
        }
        if (c.ok) {
            // The length is known in advance, so the storage fits exactly; for an empty file that
            // means the old block is gone too.
            EXPECT_EQ(buffer.GetCapacity(), buffer.GetSize());
        }
    }
    Buffer buffer;
    EXPECT_FALSE(buffer.LoadFromFile(nullptr));
    EXPECT_FALSE(buffer.LoadFromStream(nullptr));
    // A stream that cannot be read is no empty file.
    FILE* writeOnly = std::fopen(Path("empty").c_str(), "wb");
    ASSERT_NE(writeOnly, nullptr);
    // A read error and an empty file both deliver no bytes, so the load has to tell them apart by
    // the stream's state.
    EXPECT_FALSE(buffer.LoadFromStream(writeOnly));
    std::fclose(writeOnly);
}

TEST_F(BufferFileTest, RefusesALoadItCannotGrowFor) {
    Write("sixty", 60);
    Log::SetWarningCallback(&CatchWarning);
    g_warning.clear();
    Buffer buffer;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(buffer.LoadFromFile(Path("sixty").c_str()));
    // 60 bytes in the text show that the file's length was requested at once, not in growing
    // steps.
    EXPECT_EQ(g_warning, "Not enough memory to allocate buffer (60 bytes requested)");
    EXPECT_EQ(buffer.GetSize(), 0u);
    Log::SetWarningCallback(nullptr);
}

TEST_F(BufferFileTest, StreamOfUnknownLengthIsReadToItsEnd) {
    // A pipe reports no length; more than one growth chunk goes through it.
    const uint32_t total = Buffer::kFileChunkSize + 75000;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A pipe holds only a limited amount, so writing everything before reading would block; the
    // writer needs its own thread. write may also take just a part, hence the loop.
    std::thread writer([&] {
        std::string bytes(total, '\0');
        for (uint32_t i = 0; i < total; ++i) bytes[i] = static_cast<char>(i % 253);
        size_t done = 0;
        while (done < total) {
            const ssize_t n = write(fds[1], bytes.data() + done, total - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // Closing the write end is what lets the reader see the end of the stream; otherwise
        // LoadFromStream would wait for more.
        close(fds[1]);
    });
    FILE* stream = fdopen(fds[0], "rb");
    ASSERT_NE(stream, nullptr);
    // The size of a pipe is reported as 0, the same as for an empty file, so a load must not take
    // 0 to mean that nothing is there.
    EXPECT_EQ(GetStreamSize(stream), 0u);
    Buffer buffer;
    EXPECT_TRUE(buffer.LoadFromStream(stream));
    writer.join();
    std::fclose(stream);
    ASSERT_EQ(buffer.GetSize(), total);
    // Without a known length the storage grows in chunks, so here the capacity need not equal the
    // size.
    EXPECT_GE(buffer.GetCapacity(), 2 * Buffer::kFileChunkSize);
    bool same = true;
    // Gathered into one flag, so that a mismatch gives one failure and not one for each byte.
    for (uint32_t i = 0; i < total; ++i) same = same && buffer.GetData()[i] == static_cast<uint8_t>(i % 253);
    EXPECT_TRUE(same);

    // An empty pipe is read to its end: no bytes, and no storage kept.
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    stream = fdopen(fds[0], "rb");
    // The buffer still holds the bytes of the first pipe, so the capacity of 0 below proves that
    // the old block was released.
    EXPECT_TRUE(buffer.LoadFromStream(stream));
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    std::fclose(stream);
}

TEST_F(BufferFileTest, SavesAppendsAndReadsAtOffsets) {
    Buffer buffer;
    Fill(buffer, "hello ");
    const std::string saved = Path("saved");
    ASSERT_TRUE(buffer.SaveToFile(saved.c_str()));
    Fill(buffer, "world");
    ASSERT_TRUE(buffer.AppendToFile(saved.c_str()));
    EXPECT_FALSE(buffer.SaveToFile(nullptr));
    // Opening a file for writing does not create the folders above it.
    EXPECT_FALSE(buffer.SaveToFile(Path("no/such/folder").c_str()));

    FILE* file = std::fopen(saved.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Moved off the start so that a size query which forgot to restore the position would show.
    // The 11 bytes are "hello " and the appended "world".
    std::fseek(file, 3, SEEK_SET);
    EXPECT_EQ(GetStreamSize(file), 11u);
    EXPECT_EQ(std::ftell(file), 3);  // position restored
    char middle[5] = {};
    EXPECT_EQ(ReadFileAt(middle, 1, 5, file, 6), 5u);
    EXPECT_EQ(std::string(middle, 5), "world");
    // From offset 9 of 11 only two elements are left, and the return value counts those read.
    EXPECT_EQ(ReadFileAt(middle, 1, 5, file, 9), 2u);
    std::fclose(file);
    EXPECT_EQ(GetStreamSize(nullptr), 0u);

    Buffer loaded;
    ASSERT_TRUE(loaded.LoadFromFile(saved.c_str()));
    EXPECT_EQ(Bytes(loaded), "hello world");
}

// --- Utilities ---

TEST(BufferUtilities, WritesIntegersInAnyRadix) {
    const struct {
        int32_t value;
        uint32_t radix;
        const char* text;
    } cases[] = {
        {-255, 10, "-255"},
        {-255, 16, "ff"},
        {255, 2, "11111111"},
        {0, 10, "0"},
        {0, 2, "0"},
        {12345, 1, ""},
        {12345, 17, ""},
        {INT_MAX, 10, "2147483647"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 2, "10000000000000000000000000000000"},
        {-1, 8, "1"},
        {48879, 16, "beef"},
    };
    // A minus sign appears only in radix 10; other radices write the magnitude, so -255 gives "ff"
    // and -1 gives "1". The magnitude of INT_MIN, 2147483648, does not fit an int32_t and has to
    // be formed unsigned. The radices 0, 1 and 17 tried here give an empty text.
    for (const auto& c : cases) {
        // 32 binary digits and the terminator are the longest result.
        char text[33];
        // With the array filled, a missing terminator shows up as trailing # characters.
        std::memset(text, '#', sizeof(text));
        // Compares pointers: the function returns the array it was given, which allows its use
        // inside an expression.
        EXPECT_EQ(IntToText(c.value, text, c.radix), text);
        EXPECT_STREQ(text, c.text) << c.value << " radix " << c.radix;
    }
    char text[33];
    EXPECT_STREQ(UIntToText(2147483647u, text, 16), "7fffffff");
    EXPECT_STREQ(UIntToText(0xFFFFFFFFu, text, 2), "11111111111111111111111111111111");
    EXPECT_STREQ(UIntToText(7, text, 0), "");
}

TEST(BufferUtilities, ReversesBytesInclusive) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {{"abcdef", "fedcba"}, {"abcde", "edcba"}, {"a", "a"}};
    for (const auto& c : cases) {
        std::string bytes = c.before;
        uint8_t* first = reinterpret_cast<uint8_t*>(&bytes[0]);
        // The second pointer is the last byte itself, not one past it: for "abcdef" it is first +
        // 5. An empty range cannot be expressed this way, so the shortest case has one byte.
        ReverseBytes(first, first + bytes.size() - 1);
        EXPECT_EQ(bytes, c.after);
    }
}

}  // namespace
