// The byte layout of a pack file and the constants its writer and its reader must agree on: header and
// record sizes, version thresholds, compression methods, entry flags, the scrambling key and the check
// addends. The project's pack writer and PakFile both take them from here and nowhere else.
//
// Layout (little-endian, offsets from the pack's first byte):
//   0   1  low nibble version, high nibble pack flags ((byte & 0x30): compression method from version 3)
//   1   4  kHeaderMagic
//   5   8  unused (written as zeros)
//   13  4  key field: input of the scrambling key and check value of the entry table
//   17  4  entry count
//   21  4  data offset: where the data section starts; the entry table fills bytes 25 up to it
// Each table record: u32 n, n path bytes, u32 data offset (from the data section), u32 stored size,
// u32 unpacked size, u32 CRC-32 of the descrambled stored bytes, u16 flags.
//
// Scrambling is a XOR with a 4-byte key built from the key field at run time; applying it twice with the
// same key position restores the bytes. Ranges: the whole table from key position 0; for versions 0-3 the
// stored bytes of each entry at the key position (data offset field + entry offset - 25) mod 4, so that
// table and data form one stream; from version 4 the whole stored bytes of a compressed entry and the first
// kRawScrambledPrefix bytes of a raw one, each from key position 0. From version 4 an entry is raw exactly
// when its stored size equals its unpacked size: a writer never stores a compressed entry that is not
// smaller than its content.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {
namespace PakFileFormat {

constexpr uint32_t kHeaderSize = 25;
constexpr uint32_t kHeaderMagic = 8;
constexpr uint32_t kHeaderMagicOffset = 1;
constexpr uint32_t kHeaderKeyFieldOffset = 13;
constexpr uint32_t kHeaderEntryCountOffset = 17;
constexpr uint32_t kHeaderDataOffsetOffset = 21;

// A record is its 4-byte path length, the path, then these many bytes of fields.
constexpr uint32_t kRecordLengthSize = 4;
constexpr uint32_t kRecordFieldsSize = 18;
constexpr uint32_t kRecordMinimumSize = kRecordLengthSize + kRecordFieldsSize;

// --- Versions ---
constexpr uint8_t kVersionMask = 0x0F;
constexpr uint8_t kPackFlagsMask = 0xF0;
constexpr uint8_t kLatestVersion = 6;
constexpr uint8_t kFirstCheckedTableVersion = 2;      // the key field checks the table from here on
constexpr uint8_t kLastUCLVersion = 2;                // entries of versions 0-2 are UCL NRV2B streams
constexpr uint8_t kFirstCompressionMethodVersion = 3; // the header chooses zlib or LZMA
constexpr uint8_t kFirstRawEntryVersion = 4;          // raw entries, scrambling from key position 0
constexpr uint8_t kFirstWindowVersion = 5;            // raw entries read in windows
constexpr uint8_t kFirstStoredFlagsVersion = 6;       // the unique-content flag is taken as stored

// --- Compression methods (pack flags & kCompressionMask) ---
constexpr uint8_t kCompressionMask = 0x30;
constexpr uint8_t kCompressionZLIB = 0x00;
constexpr uint8_t kCompressionLZMA = 0x10;

// --- Entry flags ---
constexpr uint16_t kEntryFlagUniqueContent = 0x04;  // no earlier entry has the same CRC at another offset
constexpr uint16_t kEntryFlagInMemory = 0x10;       // the stored bytes lie in the pack's image

// Bytes of a raw entry that are scrambled (from version 4).
constexpr uint32_t kRawScrambledPrefix = 4096;

// Largest unpacked size a compressed entry may announce: a bound on the block a read allocates, far above
// any file the engine reads whole.
constexpr uint32_t kMaxUnpackedSize = 0x20000000u;

// Added to the table CRC in alternate mode before it is compared with the key field.
constexpr uint32_t kCheckAddendAlternateMode = 0x7D2A91C4u;
// A key field equal to the table CRC plus this also accepts the table (and marks the alternate check).
constexpr uint32_t kCheckAddendSecondary = 0x46E3B05Fu;

// --- Native plug-in manifests ---
constexpr uint32_t kSignatureBlockTypeFileList = 4;
constexpr uint32_t kPlainSignatureSize = 128;

// --- Scrambling keys ---
namespace Detail {
constexpr uint32_t kScrambleMask = 0x5C3A17E9u;
constexpr uint32_t kSignatureMask = 0x2B96D04Fu;
inline void StoreKey(uint32_t value, uint8_t key[4]) {
    key[0] = static_cast<uint8_t>(value);
    key[1] = static_cast<uint8_t>(value >> 8);
    key[2] = static_cast<uint8_t>(value >> 16);
    key[3] = static_cast<uint8_t>(value >> 24);
}
}  // namespace Detail

// The key that scrambles a pack's table and entries, from its key field.
inline void MakeScrambleKey(uint32_t keyField, uint8_t key[4]) {
    const uint32_t mixed = keyField ^ Detail::kScrambleMask;
    Detail::StoreKey((mixed << 11) | (mixed >> 21), key);
}

// The key that scrambles a plug-in signature, from the CRC-32 of the manifest's SHA-1 text.
inline void MakeSignatureKey(uint32_t manifestHashCRC, uint8_t key[4]) {
    Detail::StoreKey(manifestHashCRC ^ Detail::kSignatureMask, key);
}

// XORs count bytes with the key repeated from keyPosition (the same step as Buffer::XorWithKey); its own
// inverse.
inline void Scramble(uint8_t* bytes, uint32_t count, const uint8_t key[4], uint32_t keyPosition) {
    uint32_t k = keyPosition & 3;
    for (uint32_t i = 0; i < count; ++i) {
        bytes[i] ^= key[k];
        k = (k + 1) & 3;
    }
}

// Key position of an entry's first stored byte in versions 0-3 (table and data as one stream).
inline uint32_t StreamKeyPosition(uint32_t dataOffsetField, uint32_t entryDataOffset) {
    return (dataOffsetField + entryDataOffset - kHeaderSize) & 3;
}

}  // namespace PakFileFormat
}  // namespace EngineCore
}  // namespace Nalvora
