// Compression: zlib round trips and refusals of bad streams, LZMA streams written by the SDK's encoder, and
// the two refused compressions with their warnings.
#include "EngineCore/LowLevel/Core/Crypto/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <lzma/LzmaEnc.h>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

namespace {

// Builds repeatable input and packed streams with the helpers, hands them to the engine's calls
// and checks the answer, the bytes and the size. That size is both input and output: the caller
// puts the capacity in, and a successful call replaces it with the bytes produced, so it is set
// afresh before each decompression. Valid streams are made first and then cut or altered, which
// ties each refusal to one known change. The warning test catches log text through a global list,
// because the callback is a plain function pointer with nowhere else to keep state.
typedef std::vector<uint8_t> Block;

// Text-like data that compresses but is not trivial: runs of words from a small vocabulary, random bytes
// between them.
Block MakeData(size_t size, uint32_t seed) {
    // Words supply the repetition that makes the result compress; a random byte takes the place of
    // a word in about one round of eight.
    static const char* const kWords[] = {"vertex ", "normal ", "texture ", "scene ", "object ", "0.125 ", "\n"};
    // The standard fixes the output sequence of this generator, so a seed gives the same bytes on
    // every run and a failure can be reproduced.
    std::mt19937 random(seed);
    Block data;
    data.reserve(size);
    while (data.size() < size) {
        if (random() % 8 == 0) {
            data.push_back(static_cast<uint8_t>(random()));
        } else {
            // The size test inside the loop cuts the last word short, so the result has exactly
            // the requested length rather than up to a word more.
            for (const char* c = kWords[random() % 7]; *c != '\0' && data.size() < size; ++c) data.push_back(*c);
        }
    }
    return data;
}

// Gives the packer zlib's worst-case bound as its capacity, so lack of room cannot be the cause of
// a failure, then trims the block to the size reported back.
Block Zlib(const Block& data) {
    Block packed(compressBound(static_cast<uLong>(data.size())));
    uint32_t size = static_cast<uint32_t>(packed.size());
    EXPECT_TRUE(Compression::CompressZLIB(data.data(), static_cast<uint32_t>(data.size()), packed.data(), size));
    packed.resize(size);
    return packed;
}

// The encoder takes its memory straight from malloc, so its work stays out of the engine's
// allocation counts that the decoding test compares.
void* EncoderAlloc(void*, size_t size) { return std::malloc(size); }
void EncoderFree(void*, void* address) { std::free(address); }
ISzAlloc g_encoderAllocator = {EncoderAlloc, EncoderFree};

// 5 property bytes and the raw stream, as the SDK's one-call encoder writes them.
Block Lzma(const Block& data, bool endMark) {
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 5;
    // A 1 MiB dictionary, larger than the longest input encoded here (300000 bytes), so matches
    // can reach back over the whole input.
    properties.dictSize = 1u << 20;
    // Half as much again plus 1024 leaves room for input that grows and for the empty input:
    // 300000 bytes get 451029, none get 1029.
    Block packed(Compression::kLZMAPropertySize + data.size() + data.size() / 2 + 1024);
    // The stream is written after the properties, so its capacity must leave those bytes out;
    // otherwise the encoder could run past the end of the block.
    SizeT streamSize = packed.size() - Compression::kLZMAPropertySize;
    SizeT propertySize = Compression::kLZMAPropertySize;
    const SRes result = LzmaEncode(packed.data() + Compression::kLZMAPropertySize, &streamSize, data.data(),
                                   data.size(), &properties, packed.data(), &propertySize, endMark ? 1 : 0, nullptr,
                                   &g_encoderAllocator, &g_encoderAllocator);
    EXPECT_EQ(result, SZ_OK);
    EXPECT_EQ(propertySize, Compression::kLZMAPropertySize);
    packed.resize(Compression::kLZMAPropertySize + streamSize);
    return packed;
}

}  // namespace

TEST(Compression, ZlibRoundTripsOneMiB) {
    const Block data = MakeData(1u << 20, 7);
    // Read before packing, so the comparison at the end covers both compression and decompression.
    const uint32_t blocks = Memory::GetAllocationCount();
    const Block packed = Zlib(data);
    ASSERT_LT(packed.size(), data.size() / 2);
    EXPECT_EQ(packed[0] & 0x0F, 8);  // RFC 1950 header: deflate
    // The first two bytes, read as one big-endian number, must divide by 31. For example, 0x78
    // 0x9C gives 30876, which is 31 * 996.
    EXPECT_EQ(((packed[0] << 8) | packed[1]) % 31, 0);

    Block unpacked(data.size());
    uint32_t size = static_cast<uint32_t>(unpacked.size());
    ASSERT_TRUE(
        Compression::DecompressZLIB(packed.data(), static_cast<uint32_t>(packed.size()), unpacked.data(), size));
    EXPECT_EQ(size, data.size());
    EXPECT_TRUE(unpacked == data);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);  // zlib's working memory is not the engine's
}

TEST(Compression, ZlibFailuresAnswerFalse) {
    const Block data = MakeData(4096, 11);
    const Block packed = Zlib(data);

    // 4096 bytes of this data cannot fit in 16, so the packer has to report the lack of room.
    Block small(16);
    uint32_t smallSize = static_cast<uint32_t>(small.size());
    EXPECT_FALSE(Compression::CompressZLIB(data.data(), static_cast<uint32_t>(data.size()), small.data(), smallSize));

    Block garbled = packed;
    // A flipped byte either breaks the deflate codes or yields other data, which the checksum at
    // the end of the stream then exposes.
    garbled[garbled.size() / 2] ^= 0x55;
    Block wrongHeader = packed;
    // The low four bits become 7, where a deflate stream has 8.
    wrongHeader[0] = 0x07;
    struct Case {
        const char* name;
        Block input;
        // What the call is told it may write. The real buffer holds the full data size in each
        // case, so the first case is refused for the stated limit of 4095 alone.
        uint32_t capacity;
    };
    // Cutting 5 bytes removes the 4-byte checksum and the last byte of the deflate data, so the
    // stream is incomplete in both parts.
    const Case cases[] = {
        {"capacity one byte short", packed, static_cast<uint32_t>(data.size() - 1)},
        {"truncated stream", Block(packed.begin(), packed.end() - 5), static_cast<uint32_t>(data.size())},
        {"changed byte", garbled, static_cast<uint32_t>(data.size())},
        {"not a zlib header", wrongHeader, static_cast<uint32_t>(data.size())},
        {"empty input", Block(), static_cast<uint32_t>(data.size())},
    };
    for (const Case& c : cases) {
        Block output(data.size());
        uint32_t size = c.capacity;
        EXPECT_FALSE(Compression::DecompressZLIB(c.input.data(), static_cast<uint32_t>(c.input.size()), output.data(),
                                                 size))
            << c.name;
    }
}

TEST(Compression, LzmaStreamsFromTheEncoderDecodeByteIdentical) {
    const Block data = MakeData(300000, 3);
    for (bool endMark : {false, true}) {
        SCOPED_TRACE(endMark ? "with end mark" : "without end mark");
        const Block packed = Lzma(data, endMark);
        const uint32_t blocks = Memory::GetAllocationCount();
        // With an end mark the decoder may be given more room than the data needs and stops at the mark.
        Block unpacked(data.size() + (endMark ? 100 : 0), 0xEE);
        // Without an end mark the capacity is exactly the 300000 bytes expected; with one it is
        // 300100, and the size must still come back as 300000.
        uint32_t size = static_cast<uint32_t>(unpacked.size());
        ASSERT_TRUE(
            Compression::DecompressLZMA(packed.data(), static_cast<uint32_t>(packed.size()), unpacked.data(), size));
        EXPECT_EQ(size, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), unpacked.begin()));
        // The last of the 100 spare bytes must keep its 0xEE filling, which shows that the decoder
        // did not fill the room it was given.
        EXPECT_EQ(unpacked.back(), endMark ? 0xEE : data.back());
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    }
}

TEST(Compression, LzmaFailuresAnswerFalse) {
    const Block data = MakeData(20000, 5);
    const Block packed = Lzma(data, false);
    Block badProperties = packed;
    // The largest valid value is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first one out of range.
    badProperties[0] = 9 * 5 * 5;  // lc/lp/pb byte beyond its range
    Block garbled = packed;
    // Starts well past the 5 property bytes, so the properties stay valid and the damage lies in
    // the coded stream.
    for (size_t i = 40; i < 60; ++i) garbled[i] ^= 0xA5;

    // The stream of nothing decodes without error but gives no bytes: refused, with the size produced (0).
    const Block nothing = Lzma(Block(), true);
    Block output(data.size());
    uint32_t size = static_cast<uint32_t>(output.size());
    EXPECT_FALSE(
        Compression::DecompressLZMA(nothing.data(), static_cast<uint32_t>(nothing.size()), output.data(), size));
    EXPECT_EQ(size, 0u);

    // Decoder errors leave the output size as it was.
    struct Case {
        const char* name;
        Block input;
    };
    const Case cases[] = {
        {"truncated stream", Block(packed.begin(), packed.begin() + packed.size() / 2)},
        {"properties out of range", badProperties},
        {"garbled stream", garbled},
        {"shorter than the properties", Block(packed.begin(), packed.begin() + 4)},
        {"empty input", Block()},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a size changed by one failure cannot hide or cause another.
        uint32_t capacity = static_cast<uint32_t>(data.size());
        EXPECT_FALSE(
            Compression::DecompressLZMA(c.input.data(), static_cast<uint32_t>(c.input.size()), output.data(), capacity))
            << c.name;
        EXPECT_EQ(capacity, data.size()) << c.name;
    }
}

namespace {

std::vector<std::string> g_warnings;
void RecordWarning(int category, const char* text) {
    EXPECT_EQ(category, kLogCategoryNone);
    g_warnings.push_back(text);
}

}  // namespace

TEST(Compression, LzmaAndUclCompressionAreRefusedWithAWarning) {
    const Block data = MakeData(1000, 9);
    Block output(2000);
    // The list is global, so it is emptied before the callback is installed; the count of two
    // below then belongs to this test.
    g_warnings.clear();
    Log::SetWarningCallback(&RecordWarning);
    uint32_t size = static_cast<uint32_t>(output.size());
    EXPECT_FALSE(Compression::CompressLZMA(data.data(), static_cast<uint32_t>(data.size()), output.data(), size));
    EXPECT_FALSE(Compression::CompressUCL(data.data(), static_cast<uint32_t>(data.size()), output.data(), size));
    // Removed before the ASSERT, which leaves the test when it fails and would otherwise keep the
    // callback installed for later tests.
    Log::SetWarningCallback(nullptr);
    // Both calls were given the same variable, so one check shows that neither refusal changed it.
    // The room was twice the input, so the refusals are not about space.
    EXPECT_EQ(size, output.size());
    ASSERT_EQ(g_warnings.size(), 2u);
    EXPECT_EQ(g_warnings[0], "LZMA compression not supported in this version...");
    EXPECT_EQ(g_warnings[1], "UCL compression not supported anymore, use ZLIB instead...");
}
