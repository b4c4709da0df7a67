// CRC-32 against zlib's crc32: random lengths in one call and chained, initial values and texts.
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

using namespace Nalvora::EngineCore;

namespace {

// The expected value for every comparison with random bytes. zlib's crc32 takes the previous
// result as its first argument, so 0 starts a new checksum and any other value continues one. The
// caller keeps from + count within the vector.
uint32_t Zlib(uint32_t crc, const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return static_cast<uint32_t>(crc32(crc, bytes.data() + from, static_cast<uInt>(count)));
}

TEST(CRC32, MatchesZlibOnRandomLengthsInOneCallAndChained) {
    CRC32::BuildTable();
    // A fixed seed repeats the same bytes in each run, so a failing length can be reproduced.
    std::mt19937 random(20240704u);
    std::vector<uint8_t> bytes(4097);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // Every length around the eight-byte body and the ends, then random lengths up to 4097.
    std::vector<uint32_t> lengths = {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 4095, 4096, 4097};
    std::uniform_int_distribution<uint32_t> anyLength(0, 4097);
    for (int i = 0; i < 300; ++i) lengths.push_back(anyLength(random));

    for (uint32_t length : lengths) {
        SCOPED_TRACE(length);
        // The upper bound keeps start + length inside the buffer: length 4097 leaves only start 0,
        // while length 0 may start one past the last byte, where nothing is read.
        std::uniform_int_distribution<size_t> anyStart(0, bytes.size() - length);
        const size_t start = anyStart(random);  // unaligned starts too
        const uint32_t expected = Zlib(0, bytes, start, length);
        ASSERT_EQ(CRC32::Compute(length, bytes.data() + start, 0), expected);

        // The same range in up to four pieces, each continuing from the previous result.
        std::uniform_int_distribution<uint32_t> anyCut(0, length);
        // Both ends are always among the cuts, so after sorting the pieces cover the range without
        // a gap. Cuts 0, 3, 3, 6, 8 give pieces of 3, 0, 3 and 2 bytes; the empty one must leave
        // the checksum as it was.
        std::vector<uint32_t> cuts = {0, length};
        for (int c = 0; c < 3; ++c) cuts.push_back(anyCut(random));
        std::sort(cuts.begin(), cuts.end());
        uint32_t chained = 0;
        for (size_t c = 1; c < cuts.size(); ++c) {
            chained = CRC32::Compute(cuts[c] - cuts[c - 1], bytes.data() + start + cuts[c - 1], chained);
        }
        ASSERT_EQ(chained, expected);

        // An arbitrary start value, not one that an earlier call produced.
        const uint32_t initial = static_cast<uint32_t>(random());
        ASSERT_EQ(CRC32::Compute(length, bytes.data() + start, initial), Zlib(initial, bytes, start, length));
    }
}

TEST(CRC32, TextsAndEdgeValues) {
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits, so this holds
    // independently of zlib.
    EXPECT_EQ(CRC32::Compute(9, "123456789", 0), 0xCBF43926u);
    EXPECT_EQ(CRC32::ComputeText("123456789", 0), 0xCBF43926u);
    EXPECT_EQ(CRC32::ComputeText(nullptr, 0), 0u);
    EXPECT_EQ(CRC32::ComputeText("", 0), 0u);
    EXPECT_EQ(CRC32::ComputeText("", 0x1234u), 0x1234u);
    EXPECT_EQ(CRC32::Compute(0, "abc", 0xCAFEF00Du), 0xCAFEF00Du);
    // A null pointer gives the initial value back even with a length of 5, as an empty range does.
    EXPECT_EQ(CRC32::Compute(5, nullptr, 7u), 7u);

    const char* names[] = {"Scene", "scene", "Models/Hero", "a"};
    for (const char* name : names) {
        const uint32_t n = static_cast<uint32_t>(strlen(name));
        EXPECT_EQ(CRC32::ComputeText(name, 0), CRC32::Compute(n, name, 0)) << name;
        EXPECT_EQ(CRC32::ComputeText(name, 0), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), n)));
    }
    EXPECT_NE(CRC32::ComputeText("Scene", 0), CRC32::ComputeText("scene", 0));
    // Bytes above 0x7F are unsigned.
    EXPECT_EQ(CRC32::ComputeText("\xC3\xA9t\xE9", 0), CRC32::Compute(4, "\xC3\xA9t\xE9", 0));
}

}  // namespace
