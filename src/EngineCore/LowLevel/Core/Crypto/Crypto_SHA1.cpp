// SHA-1 in the structure of RFC 3174 (reset, input, pad, process, result) and HMAC-SHA1 over it.
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {
namespace Crypto {

namespace {

// This is SHA-1's block size, so each padded key fills exactly one block of the hash.
constexpr uint32_t kHMACBlockSize = 64;

// bits must be 1 to 31 to keep both shifts defined; this code uses 1, 5 and 30.
inline uint32_t CircularShift(int bits, uint32_t word) { return (word << bits) | (word >> (32 - bits)); }

// The 20 digest bytes: H0 to H4, each most significant byte first.
void DigestBytes(const SHA1Context& context, uint8_t out[kSHA1DigestSize]) {
    // The byte order is the reverse of MD5's EncodeWords: 0x67452301 becomes 67 45 23 01.
    for (uint32_t i = 0; i < 5; ++i) {
        out[i * 4] = static_cast<uint8_t>(context.messageDigest[i] >> 24);
        out[i * 4 + 1] = static_cast<uint8_t>(context.messageDigest[i] >> 16);
        out[i * 4 + 2] = static_cast<uint8_t>(context.messageDigest[i] >> 8);
        out[i * 4 + 3] = static_cast<uint8_t>(context.messageDigest[i]);
    }
}

// The finished digest as 40 digits, or the empty String when the context ends corrupted.
String HexOfResult(SHA1Context& context) {
    if (!SHA1Result(context)) return String();
    uint8_t digest[kSHA1DigestSize];
    char hex[kSHA1HexLength + 1];
    DigestBytes(context, digest);
    BytesToHex(hex, digest, kSHA1DigestSize);
    return String(hex);
}

// SHA-1 of the bytes as 40 digits, or the empty String when the context ends corrupted.
String HexOfBytes(const void* bytes, uint32_t length) {
    SHA1Context context;
    SHA1Reset(context);
    SHA1Input(context, bytes, length);
    return HexOfResult(context);
}

}  // namespace

// Besides starting a message, this is the way out of the computed and corrupted states, both of
// which make SHA1Input refuse further bytes.
void SHA1Reset(SHA1Context& context) {
    context.lengthLow = 0;
    context.lengthHigh = 0;
    context.messageBlockIndex = 0;
    context.messageDigest[0] = 0x67452301u;
    context.messageDigest[1] = 0xEFCDAB89u;
    context.messageDigest[2] = 0x98BADCFEu;
    context.messageDigest[3] = 0x10325476u;
    context.messageDigest[4] = 0xC3D2E1F0u;
    context.computed = 0;
    context.corrupted = 0;
    std::memset(context.messageBlock, 0, sizeof(context.messageBlock));
}

void SHA1Input(SHA1Context& context, const void* bytes, uint32_t length) {
    if (length == 0) return;
    // Once padded, the block and digest can no longer be extended, so late input spoils the
    // context instead of giving a wrong digest. The length test comes first so that an empty input
    // does no harm.
    if (context.computed || context.corrupted) {
        context.corrupted = 1;
        return;
    }
    if (bytes == nullptr) return;

    // The 64-bit bit length wraps after 2^61 bytes in all: the byte that makes it wrap is still absorbed,
    // and the context is corrupted from then on.
    const uint64_t absorbedBytes = ((static_cast<uint64_t>(context.lengthHigh) << 32) | context.lengthLow) >> 3;
    // 2^61 bytes are 2^64 bits. The cast below loses nothing, because it is reached when
    // bytesUntilWrap is no larger than the 32-bit length.
    const uint64_t bytesUntilWrap = (uint64_t(1) << 61) - absorbedBytes;
    uint32_t count = length;
    if (count >= bytesUntilWrap) {
        count = static_cast<uint32_t>(bytesUntilWrap);
        context.corrupted = 1;
    }
    const uint64_t bits = (absorbedBytes + count) << 3;
    context.lengthLow = static_cast<uint32_t>(bits);
    context.lengthHigh = static_cast<uint32_t>(bits >> 32);

    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    // Each pass fills the block as far as the input allows. With 60 bytes in use and 100 arriving,
    // the chunks are 4, 64 and 32.
    while (count > 0) {
        uint32_t chunk = 64 - static_cast<uint32_t>(context.messageBlockIndex);
        if (chunk > count) chunk = count;
        MemoryCopy(&context.messageBlock[context.messageBlockIndex], input, chunk);
        context.messageBlockIndex += static_cast<int32_t>(chunk);
        input += chunk;
        count -= chunk;
        // SHA1ProcessBlock sets the index back to 0. Without that, the next chunk size would be 0
        // and the loop would not end.
        if (context.messageBlockIndex == 64) SHA1ProcessBlock(context);
    }
}

void SHA1ProcessBlock(SHA1Context& context) {
    static const uint32_t kConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = (static_cast<uint32_t>(context.messageBlock[t * 4]) << 24) |
               (static_cast<uint32_t>(context.messageBlock[t * 4 + 1]) << 16) |
               (static_cast<uint32_t>(context.messageBlock[t * 4 + 2]) << 8) |
               static_cast<uint32_t>(context.messageBlock[t * 4 + 3]);
    }
    // Each further word mixes four earlier ones, reaching back 16 places, so the words must be
    // computed in ascending order.
    for (int t = 16; t < 80; ++t) w[t] = CircularShift(1, w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]);

    uint32_t a = context.messageDigest[0], b = context.messageDigest[1], c = context.messageDigest[2];
    uint32_t d = context.messageDigest[3], e = context.messageDigest[4];
    // The mixing function changes every 20 steps: a bitwise choice between c and d by b, then
    // parity, then the majority of the three, then parity again. t / 20 picks the matching
    // constant, index 0 to 3.
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) {
            f = (b & c) | (~b & d);
        } else if (t < 40) {
            f = b ^ c ^ d;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
        } else {
            f = b ^ c ^ d;
        }
        const uint32_t temp = CircularShift(5, a) + f + e + w[t] + kConstants[t / 20];
        // The order matters: each register takes its neighbour's old value before that neighbour
        // is overwritten, and temp was computed from all the old values.
        e = d;
        d = c;
        c = CircularShift(30, b);
        b = a;
        a = temp;
    }
    context.messageDigest[0] += a;
    context.messageDigest[1] += b;
    context.messageDigest[2] += c;
    context.messageDigest[3] += d;
    context.messageDigest[4] += e;
    context.messageBlockIndex = 0;
}

void SHA1PadMessage(SHA1Context& context) {
    // The index is below 64 between calls; clamp anyway so that a caller-damaged context cannot write past
    // the block.
    if (context.messageBlockIndex < 0 || context.messageBlockIndex > 63) context.messageBlockIndex = 0;
    // The 0x80 byte and the 8 length bytes must fit behind the data. Index 55 just fits, with 0x80
    // at 55 and the length at 56 to 63; from 56 on, a second block is needed.
    if (context.messageBlockIndex > 55) {
        context.messageBlock[context.messageBlockIndex++] = 0x80;
        while (context.messageBlockIndex < 64) context.messageBlock[context.messageBlockIndex++] = 0;
        // This sets the index to 0, so the loop below fills bytes 0 to 55 of the second block with
        // zeros.
        SHA1ProcessBlock(context);
        while (context.messageBlockIndex < 56) context.messageBlock[context.messageBlockIndex++] = 0;
    } else {
        context.messageBlock[context.messageBlockIndex++] = 0x80;
        while (context.messageBlockIndex < 56) context.messageBlock[context.messageBlockIndex++] = 0;
    }
    // The length counts message bits alone: padding is written straight into the block, not
    // through SHA1Input, so lengthHigh and lengthLow stay unchanged.
    context.messageBlock[56] = static_cast<uint8_t>(context.lengthHigh >> 24);
    context.messageBlock[57] = static_cast<uint8_t>(context.lengthHigh >> 16);
    context.messageBlock[58] = static_cast<uint8_t>(context.lengthHigh >> 8);
    context.messageBlock[59] = static_cast<uint8_t>(context.lengthHigh);
    context.messageBlock[60] = static_cast<uint8_t>(context.lengthLow >> 24);
    context.messageBlock[61] = static_cast<uint8_t>(context.lengthLow >> 16);
    context.messageBlock[62] = static_cast<uint8_t>(context.lengthLow >> 8);
    context.messageBlock[63] = static_cast<uint8_t>(context.lengthLow);
    SHA1ProcessBlock(context);
}

// The computed flag keeps a repeated call from padding and compressing again, which would alter
// the finished digest.
bool SHA1Result(SHA1Context& context) {
    if (context.corrupted) return false;
    if (!context.computed) {
        SHA1PadMessage(context);
        context.computed = 1;
    }
    return true;
}

String SHA1Hex(const String& text) { return HexOfBytes(text.GetBuffer(), text.GetLength()); }

String SHA1HexOfData(int32_t length, const void* bytes) {
    // With the length at 0, SHA1Input returns before it looks at the pointer, so a null one is not
    // read.
    if (length < 0 || bytes == nullptr) length = 0;
    return HexOfBytes(bytes, static_cast<uint32_t>(length));
}

// Computes SHA1((key ^ 0x5C...) + SHA1((key ^ 0x36...) + message)), where + joins bytes and the
// key is first brought to 64 bytes.
String HMACSHA1Hex(const String& message, const String& key) {
    // The zero fill is the key padding HMAC requires: a 20-byte key or key digest is followed by
    // 44 zeros. A key of exactly 64 bytes is used as it is.
    uint8_t keyBlock[kHMACBlockSize] = {};
    const uint32_t keyLength = key.GetLength();
    if (keyLength > kHMACBlockSize) {
        SHA1Context keyContext;
        SHA1Reset(keyContext);
        SHA1Input(keyContext, key.GetBuffer(), keyLength);
        if (!SHA1Result(keyContext)) return String();
        DigestBytes(keyContext, keyBlock);
    } else {
        MemoryCopy(keyBlock, key.GetBuffer(), keyLength);
    }

    // The message is streamed after the padded key, so its length is not limited by any work block.
    uint8_t pad[kHMACBlockSize];
    for (uint32_t i = 0; i < kHMACBlockSize; ++i) pad[i] = keyBlock[i] ^ 0x36;
    SHA1Context inner;
    SHA1Reset(inner);
    SHA1Input(inner, pad, kHMACBlockSize);
    SHA1Input(inner, message.GetBuffer(), message.GetLength());
    if (!SHA1Result(inner)) return String();
    uint8_t innerDigest[kSHA1DigestSize];
    DigestBytes(inner, innerDigest);

    // pad can be reused because the inner hash has finished with it. It is rebuilt from keyBlock,
    // which must therefore stay unmodified until here.
    for (uint32_t i = 0; i < kHMACBlockSize; ++i) pad[i] = keyBlock[i] ^ 0x5C;
    SHA1Context outer;
    SHA1Reset(outer);
    SHA1Input(outer, pad, kHMACBlockSize);
    // The outer hash takes the 20 raw digest bytes, not their hexadecimal text; hashing the text
    // would give a different result.
    SHA1Input(outer, innerDigest, kSHA1DigestSize);
    return HexOfResult(outer);
}

}  // namespace Crypto
}  // namespace EngineCore
}  // namespace Nalvora
