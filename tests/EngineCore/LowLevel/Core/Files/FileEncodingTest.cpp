// File encodings: every binary layout against hand-written bytes and back, reads that run out of content,
// and the text forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"
#include "FileTestSupport.h"

namespace FileEncodingTestFile {

using namespace Nalvora::EngineCore;
using FileTestSupport::Bytes;

namespace {

// "FE FF 61" -> the three bytes.
std::string Hex(const char* text) {
    // Zero bytes are kept, since the result is a counted std::string: "00 01" gives two bytes, not
    // an empty text. Blanks only separate and may be left out.
    std::string bytes;
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // Takes two characters at a time, so digits must come in pairs. With a lone last digit, p
        // would step over the terminating null and the loop would not stop there.
        bytes.push_back(static_cast<char>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// File sees vectors, quaternions and DateTime only as runs of consecutive fields and never needs their
// definitions; the tests hand it those fields directly.
template <typename Record, typename Field, int N>
struct Fields {
    // The cast gives File a reference of the type its methods expect, while the test goes on
    // reading and setting the same memory through values.
    Record& Get() { return *reinterpret_cast<Record*>(values); }
    alignas(8) Field values[N];
};
typedef Fields<Vector2, float, 2> Vector2Fields;
typedef Fields<Vector3, float, 3> Vector3Fields;
typedef Fields<Vector4, float, 4> Vector4Fields;
typedef Fields<Quaternion, float, 4> QuaternionFields;
typedef Fields<DateTime, uint16_t, 8> DateTimeFields;

// The open hook serves the content of every test file from memory (an empty content included, which no
// disk file can give).
std::string g_content;
// Stands in for the disk: it fills the File's own buffer, reports the same count as the total size
// and returns true to say the open succeeded. The path is ignored, so the name passed to
// OpenForLoad is only a label.
bool ServeContent(String&, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
    file.GetBuffer().AddData(static_cast<uint32_t>(g_content.size()), g_content.data());
    totalSize = static_cast<uint32_t>(g_content.size());
    return true;
}

// Loads and saves take different routes here. OpenOver goes through the hook and reads g_content,
// while OpenForWriting aims at a path in the temporary folder. A test can therefore take the bytes
// of one File and hand them to another without a file on disk in between.
class FileEncodingTest : public ::testing::Test {
protected:
    void SetUp() override { File::SetOpenFileCallback(ServeContent, nullptr); }
    // The hook is set on the File class, not on one object, so it must be cleared or later tests
    // in the same process would be served g_content too.
    void TearDown() override { File::SetOpenFileCallback(nullptr, nullptr); }

    // The ASSERT macros leave only the function they stand in. If the open fails, this helper
    // returns early but the calling test goes on, with the failure already recorded.
    static void OpenOver(File& file, const std::string& bytes, bool binary, const char* separators = " ",
                         bool skipLeadingSeparators = true) {
        g_content = bytes;
        ASSERT_TRUE(file.OpenForLoad("memory", binary, separators, skipLeadingSeparators));
        // Checks the loaded content before any read, so a later mismatch points at the decoding
        // and not at the loading.
        ASSERT_EQ(Bytes(file.GetConstBuffer()), bytes);
    }
    void OpenForWriting(File& file, bool binary) {
        ASSERT_TRUE(file.OpenForSave(m_folder.Path("written").c_str(), binary, 0));
    }

    FileTestSupport::TemporaryFolder m_folder;
};

// An outer section holding 01, an inner section (02 03) and 09; then 7F after it. The outer payload is 01,
// the inner section (4 + 2 bytes) and 09.
const char* const kNestedSections = "08 00 00 00 01 02 00 00 00 02 03 09 7F";
// Calls must nest: each EndWriteSection closes the section opened last. The size stands in front
// of a payload whose length is known only at the end call, here 2 for the inner section and 1 + 4
// + 2 + 1 = 8 for the outer one.
void WriteNestedSections(File& f) {
    f.BeginWriteSection();
    f.WriteUInt8(1);
    f.BeginWriteSection();
    // The low byte goes first, so 0x0302 appears as 02 03.
    f.WriteUInt16(0x0302);
    f.EndWriteSection();
    f.WriteUInt8(9);
    f.EndWriteSection();
    f.WriteUInt8(0x7F);
}

// A stored (uncompressed) zlib stream of "abc": header 78 01, one final stored block of 3 bytes, Adler-32.
const char* const kStoredABC = "78 01 01 03 00 FC FF 61 62 63 02 4D 01 27";

// Reads a compressed block into two bytes that hold 'x' and expects the failed read to have zeroed both.
void ExpectCompressedReadZeroes(File& file, uint32_t elementSize, uint32_t count) {
    // The array fixes the block at two bytes, so elementSize * count must be 2. The callers pass 1
    // * 2 and 2 * 1, which also shows that the split between size and count does not matter.
    char bytes[2] = {'x', 'x'};
    file.ReadCompressed(bytes, elementSize, count);
    EXPECT_EQ(std::string(bytes, 2), std::string(2, '\0'));
}
// Each row is checked in both directions. The writer's output is compared with the hand-written
// bytes, then the reader runs over both. Comparing with fixed bytes matters because a writer and a
// reader that share the same mistake would still pass a plain round trip.
TEST_F(FileEncodingTest, EveryBinaryEncodingHasItsExactBytesAndRoundTrips) {
    const struct {
        const char* name;
        std::string bytes;
        std::function<void(File&)> write;
        std::function<void(File&)> readAndCheck;
        bool isWrittenExactly;  // false: the writer's bytes may differ (zlib), only its round trip counts
    } cases[] = {
        {"signed 8-bit", Hex("FE"), [](File& f) { f.WriteInt8(-2); },
         [](File& f) { int8_t v = 0; f.ReadInt8(v); EXPECT_EQ(v, -2); }, true},
        {"unsigned 8-bit", Hex("AB"), [](File& f) { f.WriteUInt8(0xAB); },
         [](File& f) { uint8_t v = 0; f.ReadUInt8(v); EXPECT_EQ(v, 0xAB); EXPECT_EQ(f.GetLastCharacter(), 0xAB); }, true},
        {"signed 16-bit", Hex("FE FF"), [](File& f) { f.WriteInt16(-2); },
         [](File& f) { int16_t v = 0; f.ReadInt16(v); EXPECT_EQ(v, -2); }, true},
        {"unsigned 16-bit", Hex("34 12"), [](File& f) { f.WriteUInt16(0x1234); },
         [](File& f) { uint16_t v = 0; f.ReadUInt16(v); EXPECT_EQ(v, 0x1234); }, true},
        {"signed 32-bit", Hex("FE FF FF FF"), [](File& f) { f.WriteInt32(-2); },
         [](File& f) { int32_t v = 0; f.ReadInt32(v); EXPECT_EQ(v, -2); }, true},
        {"unsigned 32-bit", Hex("78 56 34 12"), [](File& f) { f.WriteUInt32(0x12345678); },
         [](File& f) { uint32_t v = 0; f.ReadUInt32(v); EXPECT_EQ(v, 0x12345678u); }, true},
        {"float", Hex("00 00 20 C0"), [](File& f) { f.WriteFloat(-2.5f); },
         [](File& f) { float v = 0; f.ReadFloat(v); EXPECT_EQ(v, -2.5f); }, true},
        {"Vector2", Hex("00 00 40 40 00 00 80 3E"),
         [](File& f) { Vector2Fields v{{3.0f, 0.25f}}; f.WriteVector2(v.Get()); },
         [](File& f) {
             // Starts from values that differ from the expected ones, so a read that stores
             // nothing fails the checks.
             Vector2Fields v{{0, 0}};
             f.ReadVector2(v.Get());
             EXPECT_EQ(v.values[0], 3.0f);
             EXPECT_EQ(v.values[1], 0.25f);
         }, true},
        {"Vector3", Hex("00 00 80 3F 00 00 00 C0 00 00 00 3F"),
         [](File& f) { Vector3Fields v{{1.0f, -2.0f, 0.5f}}; f.WriteVector3(v.Get()); },
         [](File& f) {
             Vector3Fields v{{0, 0, 0}};
             f.ReadVector3(v.Get());
             EXPECT_EQ(v.values[0], 1.0f);
             EXPECT_EQ(v.values[1], -2.0f);
             EXPECT_EQ(v.values[2], 0.5f);
         }, true},
        {"Vector4", Hex("00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40"),
         [](File& f) { Vector4Fields v{{1, 2, 3, 4}}; f.WriteVector4(v.Get()); },
         [](File& f) {
             Vector4Fields v{{0, 0, 0, 0}};
             f.ReadVector4(v.Get());
             for (int i = 0; i < 4; ++i) EXPECT_EQ(v.values[i], float(i + 1));
         }, true},
        {"Quaternion x, y, z, w", Hex("00 00 00 00 00 00 00 00 00 00 00 40 00 00 80 3F"),
         [](File& f) { QuaternionFields q{{0, 0, 2, 1}}; f.WriteQuaternion(q.Get()); },
         [](File& f) {
             // Two of the expected components are 0, so the fields start at 9; starting from 0
             // would hide a read that left them alone.
             QuaternionFields q{{9, 9, 9, 9}};
             f.ReadQuaternion(q.Get());
             EXPECT_EQ(q.values[0], 0.0f);
             EXPECT_EQ(q.values[1], 0.0f);
             EXPECT_EQ(q.values[2], 2.0f);
             EXPECT_EQ(q.values[3], 1.0f);
         }, true},
        {"colour as its bytes in memory order", Hex("44 33 22 11"), [](File& f) { f.WriteColor(0x11223344u); },
         [](File& f) { uint32_t v = 0; f.ReadColor(v); EXPECT_EQ(v, 0x11223344u); EXPECT_EQ(f.GetLastCharacter(), 0x11); }, true},
        {"Waveform: type, two unused fields, four floats",
         Hex("03 00 00 00 00 00 80 3F 00 00 00 40 00 00 00 3F 00 00 80 40"),
         [](File& f) { Waveform w{3, 1.0f, 2.0f, 0.5f, 4.0f}; f.WriteWaveform(w); },
         [](File& f) {
             // The type and the two unused fields take the first 4 bytes together, so base starts
             // at offset 4 and the whole record is 4 + 4 * 4 = 20 bytes. The reader has to step
             // over the unused part to find the floats.
             Waveform w{0, 0, 0, 0, 0};
             f.ReadWaveform(w);
             EXPECT_EQ(w.type, 3);
             EXPECT_EQ(w.base, 1.0f);
             EXPECT_EQ(w.amplitude, 2.0f);
             EXPECT_EQ(w.phase, 0.5f);
             EXPECT_EQ(w.frequency, 4.0f);
         }, true},
        {"DateTime: eight 16-bit fields", Hex("DD 07 0B 00 02 00 1F 00 17 00 3B 00 3C 00 E7 03"),
         [](File& f) { DateTimeFields d{{2013, 11, 2, 31, 23, 59, 60, 999}}; f.WriteDateTime(d.Get()); },
         [](File& f) {
             DateTimeFields d{{0, 0, 0, 0, 0, 0, 0, 0}};
             f.ReadDateTime(d.Get());
             // 2013 is 0x07DD and is stored as DD 07; 999 is 0x03E7 and is stored as E7 03. One
             // memcmp covers all eight fields, including their order.
             const uint16_t expected[8] = {2013, 11, 2, 31, 23, 59, 60, 999};
             EXPECT_EQ(std::memcmp(d.values, expected, sizeof(expected)), 0);
         }, true},
        {"String", Hex("03 00 00 00 61 62 63"), [](File& f) { f.WriteString(String("abc")); },
         [](File& f) { String s; f.ReadString(s); EXPECT_STREQ(s.GetBuffer(), "abc"); }, true},
        {"empty String", Hex("00 00 00 00"), [](File& f) { f.WriteString(String()); },
         [](File& f) { String s("old"); f.ReadString(s); EXPECT_TRUE(s.IsEmpty()); }, true},
        {"limited String within its maximum", Hex("03 00 00 00 61 62 63"), [](File& f) { f.WriteString(String("abc")); },
         [](File& f) { String s; f.ReadLimitedString(s, 3); EXPECT_STREQ(s.GetBuffer(), "abc"); }, true},
        {"raw bytes", Hex("01 02 03 04 05 06"), [](File& f) { f.Write("\x01\x02\x03\x04\x05\x06", 2, 3); },
         [](File& f) {
             // Written as 2 * 3 and read back as 3 * 2: only the product, six bytes, decides what
             // is transferred.
             char bytes[6] = {};
             f.Read(bytes, 3, 2);
             EXPECT_EQ(std::string(bytes, 6), Hex("01 02 03 04 05 06"));
         }, true},
        {"compressed block: size, then a zlib stream", std::string(Hex("0E 00 00 00")) + Hex(kStoredABC),
         [](File& f) { f.WriteCompressed("abc", 1, 3); },
         [](File& f) { char bytes[3] = {}; f.ReadCompressed(bytes, 3, 1); EXPECT_EQ(std::string(bytes, 3), "abc"); },
         false},
        {"empty section", Hex("00 00 00 00"), [](File& f) { f.BeginWriteSection(); f.EndWriteSection(); },
         [](File& f) {
             // A size of 0 is a valid section: both calls still return true, and the position ends
             // just behind the 4-byte size.
             EXPECT_TRUE(f.BeginReadSection());
             EXPECT_EQ(f.GetCurrentSectionSize(), 0u);
             EXPECT_TRUE(f.EndReadSection());
         }, true},
        {"nested sections, the reader skipping the inner one and the rest", Hex(kNestedSections),
         WriteNestedSections,
         [](File& f) {
             uint8_t v = 0;
             // The outer payload starts at offset 4 and is 8 bytes long. After the 01 the position
             // is 5, and EndReadSection moves it to 4 + 8 = 12, where the 7F stands. This lets a
             // reader ignore data at the end of a section that it does not know.
             f.BeginReadSection();
             EXPECT_EQ(f.GetCurrentSectionSize(), 8u);
             f.ReadUInt8(v);
             EXPECT_EQ(v, 1);
             f.EndReadSection();
             f.ReadUInt8(v);
             EXPECT_EQ(v, 0x7F);
         }, true},
        {"nested sections, the reader entering the inner one and leaving it unread", Hex(kNestedSections),
         WriteNestedSections,
         [](File& f) {
             uint8_t v = 0;
             f.BeginReadSection();
             f.ReadUInt8(v);
             // The inner size is at offset 5 and its payload at 9, so leaving it unread moves the
             // position to 9 + 2 = 11, where the 09 stands. The outer section must be current
             // again afterwards for the second EndReadSection to work.
             f.BeginReadSection();
             EXPECT_EQ(f.GetCurrentSectionSize(), 2u);
             f.EndReadSection();
             f.ReadUInt8(v);
             EXPECT_EQ(v, 9);
             f.EndReadSection();
             // With both sections closed none is current, and the size is reported as 0.
             EXPECT_EQ(f.GetCurrentSectionSize(), 0u);
             f.ReadUInt8(v);
             EXPECT_EQ(v, 0x7F);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string written;
        {
            // The inner scope ends this File's life before the reading Files are opened; only the
            // copied bytes outlive it.
            File file;
            OpenForWriting(file, true);
            c.write(file);
            // Taken from the buffer while the File is still open, so the check does not depend on
            // what Close does.
            written = Bytes(file.GetConstBuffer());
            EXPECT_EQ(file.GetPosition(), written.size());
        }
        // zlib streams for the same input can differ with the settings or the library, so for the
        // compressed block only the size field can be checked exactly.
        if (c.isWrittenExactly) {
            EXPECT_EQ(written, c.bytes);
        } else {
            // The size field counts exactly the stream that follows it.
            ASSERT_GE(written.size(), 4u);
            uint32_t size;
            std::memcpy(&size, written.data(), 4);
            EXPECT_EQ(size, written.size() - 4);
        }
        // For the compressed block the two passes really differ: one decodes the hand-made stored
        // stream, the other whatever the writer produced. For the remaining rows the bytes are the
        // same when the comparison above held.
        for (const std::string& bytes : {c.bytes, written}) {
            File file;
            OpenOver(file, bytes, true);
            c.readAndCheck(file);
            // The reader must consume the encoding to its last byte; stopping short or running
            // over would shift every value that follows in a real file.
            EXPECT_EQ(file.GetPosition(), bytes.size());
            EXPECT_FALSE(file.HasReadFailed());
        }
    }
}

// Two rules decide the expected positions. Fixed-size values and raw bytes move the position by
// their full size even past the end: 4 bytes asked of 2 give position 4. Payloads with a stored
// size, such as strings, compressed blocks and sections, stop at the end of the content: a string
// claiming 9 with 2 present ends at 4 + 2 = 6.
TEST_F(FileEncodingTest, ReadsThatRunOutOfContentGiveZerosAndFailWithoutWrapping) {
    const struct {
        const char* name;
        std::string bytes;
        std::function<void(File&)> readAndCheck;
        uint32_t position;
        // True only where the content ran out. Data that is all there but gets rejected, such as a
        // string over its maximum or a corrupt block, leaves the failure flag unset and the
        // following value readable.
        bool hasFailed;
    } cases[] = {
        {"a value that runs past the end", Hex("01 02"),
         [](File& f) { uint32_t v = 0xFFFFFFFF; f.ReadUInt32(v); EXPECT_EQ(v, 0u); }, 4, true},
        {"a value at the end does not come from the start", Hex("78 56 34 12"),
         [](File& f) {
             // The second read starts exactly at the end. It must give 0 and not 0x12345678 again,
             // and the position still moves on from 4 to 8.
             uint32_t v = 0;
             f.ReadUInt32(v);
             EXPECT_EQ(v, 0x12345678u);
             EXPECT_FALSE(f.HasReadFailed());
             f.ReadUInt32(v);
             EXPECT_EQ(v, 0u);
         }, 8, true},
        {"every read of empty content", "",
         [](File& f) {
             // The targets start at 5 to prove that failed reads overwrite them with zeros. The
             // position becomes 4 + 1 + 4 = 9 although there is no content at all.
             float x = 5;
             uint8_t b = 5;
             uint32_t colour = 5;
             f.ReadFloat(x).ReadUInt8(b).ReadColor(colour);
             EXPECT_EQ(x, 0.0f);
             EXPECT_EQ(b, 0);
             EXPECT_EQ(colour, 0u);
             EXPECT_EQ(f.GetLastCharacter(), 0);
         }, 9, true},
        {"a string longer than the content", Hex("09 00 00 00 61 62"),
         [](File& f) { String s("old"); f.ReadString(s); EXPECT_TRUE(s.IsEmpty()); }, 6, true},
        {"a limited string over its maximum is skipped whole", Hex("0B 00 00 00") + "hello world" + Hex("2A"),
         [](File& f) {
             // The stored length 0x0B is 11, one over the maximum of 10. The reader empties the
             // target and skips to 4 + 11 = 15, so the next value is read from its proper place.
             String s("old");
             uint8_t next = 0;
             f.ReadLimitedString(s, 10).ReadUInt8(next);
             EXPECT_TRUE(s.IsEmpty());
             EXPECT_EQ(next, 0x2A);
         }, 16, false},
        {"a limited string of length 0", Hex("00 00 00 00 2A"),
         [](File& f) {
             // Length 0 must clear the old text and consume only the 4-byte size, leaving the 2A
             // at offset 4 for the next read.
             String s("old");
             uint8_t next = 0;
             f.ReadLimitedString(s, 10).ReadUInt8(next);
             EXPECT_TRUE(s.IsEmpty());
             EXPECT_EQ(next, 0x2A);
         }, 5, false},
        {"a string bound to end by an offset: within it, then past it", Hex("02 00 00 00 61 62 03 00 00 00 63 64 65 2A"),
         [](File& f) {
             String s("old");
             uint8_t next = 0;
             // The second argument is an offset in the content, not a length. The first string
             // ends at 4 + 2 = 6, which is still allowed. The second has its characters from 10 to
             // 13, past the bound of 12, so it is skipped and read as empty, and the 2A at offset
             // 13 follows.
             f.ReadStringWithin(s, 6);
             EXPECT_STREQ(s.GetBuffer(), "ab");
             f.ReadStringWithin(s, 12).ReadUInt8(next);
             EXPECT_TRUE(s.IsEmpty());
             EXPECT_EQ(next, 0x2A);
         }, 14, false},
        {"an over-long limited string that runs past the end", Hex("FF 00 00 00 61"),
         [](File& f) { String s; f.ReadLimitedString(s, 10); EXPECT_TRUE(s.IsEmpty()); }, 5, true},
        {"raw bytes past the end: what remains, then zeros", Hex("01 02 03"),
         [](File& f) {
             char bytes[5];
             // The fill with 0xAA makes the two bytes behind the content visible: they must be
             // zeroed, not left as they were.
             std::memset(bytes, 0xAA, sizeof(bytes));
             f.Read(bytes, 1, 5);
             EXPECT_EQ(std::string(bytes, 5), Hex("01 02 03 00 00"));
         }, 5, true},
        {"a corrupt compressed block leaves zeros", Hex("04 00 00 00 DE AD BE EF 2A"),
         [](File& f) {
             // The position follows the stored size, not the outcome of the decompression: 4 + 4 =
             // 8 is where the 2A stands. The whole destination is zeroed, so the caller never sees
             // a partly filled block.
             char bytes[8];
             std::memset(bytes, 0xAA, sizeof(bytes));
             uint8_t next = 0;
             f.ReadCompressed(bytes, 1, 8).ReadUInt8(next);
             EXPECT_EQ(std::string(bytes, 8), std::string(8, '\0'));
             EXPECT_EQ(next, 0x2A);
         }, 9, false},
        {"a compressed block larger than its destination leaves zeros", Hex("0E 00 00 00") + Hex(kStoredABC),
         [](File& f) { ExpectCompressedReadZeroes(f, 1, 2); }, 18, false},
        {"a failed compression (size 0) reads as zeros", Hex("00 00 00 00"),
         [](File& f) { ExpectCompressedReadZeroes(f, 2, 1); }, 4, false},
        {"a compressed block longer than the content", Hex("10 00 00 00 78 01"),
         [](File& f) { ExpectCompressedReadZeroes(f, 1, 2); }, 6, true},
        {"a section that claims more than the content", Hex("20 00 00 00 01"),
         [](File& f) {
             uint8_t v = 0;
             f.BeginReadSection();
             f.ReadUInt8(v);
             // The section claims 32 bytes and has one. Entering it and reading that byte is no
             // failure yet; the flag is set only when EndReadSection tries to move to 4 + 32 and
             // has to stop at 5. That call still returns true, so its result alone does not reveal
             // the short content.
             EXPECT_FALSE(f.HasReadFailed());
             EXPECT_TRUE(f.EndReadSection());
         }, 5, true},
        {"a section size that would wrap the position", Hex("FF FF FF FF 01"),
         [](File& f) {
             // In 32 bits 4 + 0xFFFFFFFF wraps to 3, which would send the reader back into the
             // size field and give 0xFF next. Stopping at the end, offset 5, makes the next read
             // fail with 0 and leaves the position at 6.
             f.BeginReadSection();
             f.EndReadSection();
             uint8_t v = 9;
             f.ReadUInt8(v);
             EXPECT_EQ(v, 0);
         }, 6, true},
        {"section ends without an open section", Hex("01"),
         [](File& f) {
             // Unmatched end calls report false and change nothing else: the row also expects
             // position 0 and no read failure.
             EXPECT_FALSE(f.EndReadSection());
             EXPECT_FALSE(f.EndWriteSection());
             EXPECT_EQ(f.GetCurrentSectionSize(), 0u);
         }, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File file;
        OpenOver(file, c.bytes, true);
        c.readAndCheck(file);
        EXPECT_EQ(file.GetPosition(), c.position);
        EXPECT_EQ(file.HasReadFailed(), c.hasFailed);
    }
}

// Apart from the blanks inside a Vector3, the writer puts no separators between values. -5
// followed by 65535 becomes "-565535", so a caller that wants to read such values back must write
// a separator itself.
TEST_F(FileEncodingTest, TextWritesUseDecimalTextAndBareCharacters) {
    const struct {
        const char* name;
        std::function<void(File&)> write;
        // A std::string and not a plain C string, because some expected texts contain a null
        // character that would cut a C string short.
        std::string text;
    } cases[] = {
        {"Vector3 (1, 2, 3): one blank between components, none after",
         [](File& f) { Vector3Fields v{{1, 2, 3}}; f.WriteVector3(v.Get()); }, "1.000 2.000 3.000"},
        {"an 8-bit 0 is one character 0", [](File& f) { f.WriteUInt8(0); }, std::string(1, '\0')},
        {"integers in decimal, nothing between",
         [](File& f) { f.WriteInt16(-5).WriteUInt16(65535).WriteInt32(-7).WriteUInt32(12); }, "-565535-712"},
        {"floats with three decimals", [](File& f) { f.WriteFloat(2.5f).WriteFloat(1234.5678f); }, "2.5001234.568"},
        {"a colour as four characters", [](File& f) { f.WriteColor(0x64636261u); }, "abcd"},
        {"strings as their characters alone",
         [](File& f) { f.WriteString(String("abc")).WriteString(String()).WriteString(String("de")); }, "abcde"},
        {"a Waveform field by field",
         [](File& f) { Waveform w{3, 1.0f, 2.0f, 0.5f, 4.0f}; f.WriteWaveform(w); },
         std::string("\x03\x00", 2) + "01.0002.0000.5004.000"},
        {"a DateTime field by field",
         [](File& f) { DateTimeFields d{{2013, 11, 2, 31, 23, 59, 60, 999}}; f.WriteDateTime(d.Get()); },
         "201311231235960999"},
        {"sections write nothing",
         [](File& f) { EXPECT_TRUE(f.BeginWriteSection()); f.WriteUInt8('x'); EXPECT_TRUE(f.EndWriteSection()); }, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File file;
        OpenForWriting(file, false);
        c.write(file);
        EXPECT_EQ(Bytes(file.GetConstBuffer()), c.text);
    }
}

// Unlike binary reads, text reads do not move past the end and do not set the failure flag, as the
// checks after each row show. A caller notices the end by the last character 0xFF or, for numbers,
// by a value that did not change.
TEST_F(FileEncodingTest, TextReadsParseWithinTheContent) {
    const struct {
        const char* name;
        std::string text;
        const char* separators;
        bool skip;
        std::function<void(File&)> readAndCheck;
        uint32_t position;
    } cases[] = {
        {"a string after skipped blanks stops on the next word", "  abc def", " ", true,
         [](File& f) { String s; f.ReadString(s); EXPECT_STREQ(s.GetBuffer(), "abc"); }, 6},
        {"two strings in a row", "  abc def", " ", true,
         [](File& f) {
             String a, b;
             // The first read consumes the blank after "abc" and stops at 6, so the second starts
             // right on "def". It ends at the content's end instead of at a separator, which the
             // last character 0xFF reports.
             f.ReadString(a).ReadString(b);
             EXPECT_STREQ(a.GetBuffer(), "abc");
             EXPECT_STREQ(b.GetBuffer(), "def");
             EXPECT_EQ(f.GetLastCharacter(), 0xFF);
         }, 9},
        {"no separators: the whole rest", "  abc def", "", true,
         [](File& f) { String s; f.ReadString(s); EXPECT_STREQ(s.GetBuffer(), "  abc def"); }, 9},
        {"without skipping, a leading separator ends an empty string", " abc", " ", false,
         [](File& f) { String s("old"); f.ReadString(s); EXPECT_TRUE(s.IsEmpty()); }, 1},
        {"any separator of the set ends a string", "a,;b", ",;", true,
         [](File& f) {
             String a, b;
             // The comma ends "a" and is consumed, leaving the position on the semicolon. Only
             // because leading separators are skipped does the second read give "b" and not an
             // empty string.
             f.ReadString(a).ReadString(b);
             EXPECT_STREQ(a.GetBuffer(), "a");
             EXPECT_STREQ(b.GetBuffer(), "b");
         }, 4},
        {"a 0xFF byte ends a string and is consumed", "ab\xFF" "cd", " ", true,
         [](File& f) { String s; f.ReadString(s); EXPECT_STREQ(s.GetBuffer(), "ab"); EXPECT_EQ(f.GetLastCharacter(), 0xFF); }, 3},
        {"only separators: an empty string", "   ", " ", true,
         [](File& f) { String s("old"); f.ReadString(s); EXPECT_TRUE(s.IsEmpty()); EXPECT_EQ(f.GetLastCharacter(), 0xFF); }, 3},
        {"limited strings read as strings", "abcdef", " ", true,
         [](File& f) { String s; f.ReadLimitedString(s, 2); EXPECT_STREQ(s.GetBuffer(), "abcdef"); }, 6},
        {"a character, then 0xFF at the end with the position kept", "z", " ", true,
         [](File& f) {
             uint8_t a = 0, b = 0;
             // The second read finds no content, returns 0xFF and leaves the position at 1. In
             // binary mode the same situation gives 0 and moves the position on.
             f.ReadUInt8(a).ReadUInt8(b);
             EXPECT_EQ(a, 'z');
             EXPECT_EQ(b, 0xFF);
             EXPECT_EQ(f.GetLastCharacter(), 0xFF);
         }, 1},
        {"integers after blanks", "  -12 34", " ", true,
         [](File& f) {
             int32_t a = 0;
             uint16_t b = 0;
             // Numbers skip the blanks before them but do not consume what follows: "-12" ends at
             // 5, the blank there is skipped by the next read, and "34" ends at 8.
             f.ReadInt32(a).ReadUInt16(b);
             EXPECT_EQ(a, -12);
             EXPECT_EQ(b, 34);
         }, 8},
        {"a 16-bit value takes the low 16 bits", "70000", " ", true,
         [](File& f) { int16_t v = 0; f.ReadInt16(v); EXPECT_EQ(v, 70000 - 65536); }, 5},
        {"no number: value and position stay", "x5", " ", true,
         [](File& f) { int32_t v = 77; float x = 7; f.ReadInt32(v).ReadFloat(x); EXPECT_EQ(v, 77); EXPECT_EQ(x, 7.0f); }, 0},
        {"a number at the end is not read again from the start", "5", " ", true,
         [](File& f) {
             int32_t a = 0, b = 77;
             // The second read must leave b at 77. Neither a 0 nor the first 5 again would be
             // right, as there is no number left to parse.
             f.ReadInt32(a).ReadInt32(b);
             EXPECT_EQ(a, 5);
             EXPECT_EQ(b, 77);
         }, 1},
        {"floats", " 2.5 -1e2", " ", true,
         [](File& f) {
             float a = 0, b = 0;
             // Exponents are accepted, so "-1e2" is read as -100.
             f.ReadFloat(a).ReadFloat(b);
             EXPECT_EQ(a, 2.5f);
             EXPECT_EQ(b, -100.0f);
         }, 9},
        {"a Vector3 as written", "1.000 2.000 3.000", " ", true,
         [](File& f) {
             Vector3Fields v{{0, 0, 0}};
             // This is the text the Vector3 writer produces, so the two modes of that type fit
             // together: three numbers of 5 characters and two blanks make 17.
             f.ReadVector3(v.Get());
             EXPECT_EQ(v.values[0], 1.0f);
             EXPECT_EQ(v.values[1], 2.0f);
             EXPECT_EQ(v.values[2], 3.0f);
         }, 17},
        {"a colour as four characters", "abcd", " ", true,
         [](File& f) { uint32_t v = 0; f.ReadColor(v); EXPECT_EQ(v, 0x64636261u); }, 4},
        {"sections read nothing", "x", " ", true,
         [](File& f) {
             // In text mode the section calls succeed without touching the content, so the same
             // reading code can run in both modes. It must not rely on the section size there,
             // which is 0.
             EXPECT_TRUE(f.BeginReadSection());
             EXPECT_EQ(f.GetCurrentSectionSize(), 0u);
             EXPECT_TRUE(f.EndReadSection());
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File file;
        OpenOver(file, c.text, false, c.separators, c.skip);
        c.readAndCheck(file);
        EXPECT_EQ(file.GetPosition(), c.position);
        EXPECT_FALSE(file.HasReadFailed());
    }
}

TEST_F(FileEncodingTest, CompressedBlocksRoundTripInBothModes) {
    std::string source;
    // A repeating pattern of seven letters, 3000 bytes long, gives the compressor something to
    // shrink and makes misplaced bytes show up in the comparison.
    for (int i = 0; i < 3000; ++i) source += static_cast<char>('a' + i % 7);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        std::string written;
        {
            File file;
            OpenForWriting(file, binary);
            // The '!' behind the block shows whether the reader stops exactly at the end of the
            // stream. The block is written as 3 * 1000 and read as 1000 * 3.
            file.WriteCompressed(source.data(), 3, 1000).WriteUInt8('!');
            written = Bytes(file.GetConstBuffer());
        }
        if (!binary) {
            // The size in decimal, then the stream (a zlib header starts with 0x78) and the next value.
            const size_t digits = written.find('\x78');
            ASSERT_NE(digits, std::string::npos);
            // The size covers the stream alone, so the digits in front and the one '!' behind are
            // taken off. No separator stands between the digits and the stream; the 0x78 is no
            // digit and so ends the number.
            EXPECT_EQ(std::to_string(written.size() - digits - 1), written.substr(0, digits));
        }
        File file;
        OpenOver(file, written, binary);
        // The destination must already have the full uncompressed size, because the block stores
        // only the compressed one.
        std::string read(source.size(), '\0');
        uint8_t next = 0;
        file.ReadCompressed(&read[0], 1000, 3).ReadUInt8(next);
        EXPECT_EQ(read, source);
        EXPECT_EQ(next, '!');
    }
}

TEST_F(FileEncodingTest, AFailedCompressionWritesASizeOfZeroAndFailsTheSave) {
    File file;
    OpenForWriting(file, true);
    // Set only after the file is open, so that the single failing allocation falls into
    // WriteCompressed and not into the open.
    Memory::FailNextAllocations(1);  // the scratch area
    file.WriteCompressed("abc", 1, 3);
    // The size field is written even on failure, which keeps the layout readable: a reader takes
    // size 0 as a block of zeros and goes on with the next value.
    EXPECT_EQ(Bytes(file.GetConstBuffer()), Hex("00 00 00 00"));
    // The block's bytes are lost: the save must not replace a file with them missing.
    EXPECT_FALSE(file.Close());
    // The failed Close must leave nothing behind, neither the target file nor some partly written
    // one.
    EXPECT_TRUE(m_folder.List().empty());
}

}  // namespace

}  // namespace FileEncodingTestFile
