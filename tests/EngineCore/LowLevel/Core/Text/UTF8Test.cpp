// UTF-8 encoding, decoding and counting, and the escaping of text from outside before it is printed.
#include "EngineCore/LowLevel/Core/Text/UTF8.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/StringManager.h"

using namespace Nalvora::EngineCore;

TEST(UTF8, EncodeAndDecodeRoundTrip) {
    struct Case {
        uint32_t codePoint;
        const char* bytes;
    };
    const Case cases[] = {
        {0x41, "A"},           {0x7F, "\x7F"},             {0x80, "\xC2\x80"},        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},   {0x800, "\xE0\xA0\x80"},     {0x20AC, "\xE2\x82\xAC"},  {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        char output[4] = {};
        const uint32_t count = UTF8::Encode(c.codePoint, output);
        EXPECT_EQ(std::string(output, count), c.bytes);
        uint32_t value = 1;
        EXPECT_EQ(UTF8::Decode(c.bytes, value), count);
        EXPECT_EQ(value, c.codePoint);
        EXPECT_EQ(UTF8::DecodeChar(c.bytes), c.codePoint);
        if (c.codePoint <= 0xFFFF) {
            char narrow[3] = {};
            const uint32_t narrowCount = UTF8::EncodeUCS2(static_cast<uint16_t>(c.codePoint), narrow);
            EXPECT_EQ(std::string(narrow, narrowCount), c.bytes);
        }
    }
    // Past the Unicode range nothing is written.
    for (uint32_t codePoint : {0x110000u, 0x1FFFFFu, 0xFFFFFFFFu}) {
        char output[4] = {'k', 'k', 'k', 'k'};
        EXPECT_EQ(UTF8::Encode(codePoint, output), 0u);
        EXPECT_EQ(std::string(output, 4), "kkkk");
    }
}

TEST(UTF8, DecodeRefusesBrokenSequences) {
    struct Case {
        const char* bytes;
        uint8_t count;
        uint32_t value;
    };
    const Case cases[] = {
        {"\xC3" "A", 0, 0},                      // missing continuation
        {"\xC3", 0, 0},                          // the terminating zero is no continuation
        {"\xC0\x80", 2, 0},                      // overlong zero, accepted as such
        {"\x80", 0, 0},                          // a continuation cannot lead
        {"\xFE\x80", 0, 0},                      // nor can 0xFE and 0xFF
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},   // five-byte form
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"\xE2\x82", 0, 0},
        {"", 1, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 99;
        EXPECT_EQ(UTF8::Decode(c.bytes, value), c.count) << c.bytes;
        EXPECT_EQ(value, c.value);
    }
    uint32_t value = 99;
    EXPECT_EQ(UTF8::Decode(nullptr, value), 0u);
    EXPECT_EQ(value, 0u);
}

TEST(UTF8, GetLengthCountsLeadBytes) {
    EXPECT_EQ(UTF8::GetLength("a\xC3\xA9" "b"), 3u);
    EXPECT_EQ(UTF8::GetLength("\xE2\x82\xAC\xF0\x90\x80\x80"), 2u);
    EXPECT_EQ(UTF8::GetLength(""), 0u);
    EXPECT_EQ(UTF8::GetLength(nullptr), 0u);
}

// What could act on a terminal or end a line is spelled out; printable ASCII and well-formed UTF-8 stay.
TEST(PrintableText, EscapesControlAndStrayBytesAndKeepsUTF8) {
    const struct {
        const char* text;
        const char* printed;
    } cases[] = {
        // A status line that would retitle and clear the terminal.
        {"404 \x1b]0;TITLE\x07\x1b[2JNot Found", "404 \\x1b]0;TITLE\\x07\\x1b[2JNot Found"},
        {"a\nb\r\tc\x7f", "a\\x0ab\\x0d\\x09c\\x7f"},
        {"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9D\x84\x9E \xC2\xA0", "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9D\x84\x9E \xC2\xA0"},
        // The second set of control codes, as UTF-8 and as a bare byte.
        {"\xC2\x9B" "2J \x9B" "2J", "\\xc2\\x9b2J \\x9b2J"},
        // Overlong, surrogate, past U+10FFFF, cut short.
        {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
         "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xe2\\x82"},
        // The controls of text direction and the line and paragraph separators, which turn a line around or
        // break it on a terminal; their neighbours (a narrow no-break space, a joiner, an unassigned point) stay.
        {"Not Found \xE2\x80\xAEtxt.exe", "Not Found \\xe2\\x80\\xaetxt.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        {"a\xE2\x80\x8E" "b\xE2\x80\x8F" "c\xD8\x9C" "d", "a\\xe2\\x80\\x8eb\\xe2\\x80\\x8fc\\xd8\\x9cd"},
        {"line\xE2\x80\xA8para\xE2\x80\xA9", "line\\xe2\\x80\\xa8para\\xe2\\x80\\xa9"},
        {"\xE2\x80\xAF \xE2\x80\x8D \xE2\x81\xA5 \xD8\x9B", "\xE2\x80\xAF \xE2\x80\x8D \xE2\x81\xA5 \xD8\x9B"},
        {"plain/path.vxk", "plain/path.vxk"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const String printed = PrintableText(c.text);
        EXPECT_STREQ(printed.GetBuffer(), c.printed);
        // Escaping twice changes nothing more.
        EXPECT_STREQ(PrintableText(printed).GetBuffer(), c.printed);
    }
    EXPECT_STREQ(PrintableText(static_cast<const char*>(nullptr)).GetBuffer(), "");
}

TEST(PrintableText, ALongTextIsWrittenOnceIntoOneBuffer) {
    // Control bytes, each spelled out in four: one buffer of the result's size is all that is ever taken (with a
    // new buffer at each append, 32 KiB took seconds and 256 KiB minutes).
    constexpr size_t kLength = 16u << 10;
    std::string text(kLength, '\x01');
    text[kLength / 2] = 'k';
    const uint32_t bytes = Memory::GetAllocatedBytes();
    Memory::ResetPeakAllocatedBytes();
    const String printed = PrintableText(text.c_str());
    EXPECT_EQ(printed.GetLength(), 4 * kLength - 3);
    EXPECT_EQ(std::string(printed.GetBuffer(), 8), "\\x01\\x01");
    EXPECT_EQ(std::string(printed.GetBuffer() + 4 * (kLength / 2) - 4, 9), "\\x01k\\x01");
    EXPECT_EQ(Memory::GetPeakAllocatedBytes() - bytes, printed.GetSize() + StringManager::kLargeBufferHeaderSize);
}
