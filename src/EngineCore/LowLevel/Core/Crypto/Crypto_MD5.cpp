// MD5 in the structure of the RFC 1321 reference (init, update, final, transform) and the "$1$" password hash.
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {
namespace Crypto {

namespace {

// The shift must stay within 1 to 31, because a shift of 0 would shift a 32-bit value right by 32,
// which is undefined. The steps below pass 4 to 23.
inline uint32_t RotateLeft(uint32_t value, int shift) { return (value << shift) | (value >> (32 - shift)); }

// F and G are bitwise selectors. F takes y where x has a 1 bit and z elsewhere; G takes x where z
// has a 1 bit and y elsewhere.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One MD5 step: a = b + rotl(a + f(b, c, d) + x + ac, s), modulo 2^32. The argument a is expanded
// several times, so pass plain variables without side effects. The do/while wrapper makes each use
// a single statement.
#define Q3V_MD5_STEP(f, a, b, c, d, x, s, ac) \
    do {                                      \
        (a) += f((b), (c), (d)) + (x) + (ac); \
        (a) = RotateLeft((a), (s));           \
        (a) += (b);                           \
    } while (0)

// Little-endian words from bytes and back.
void DecodeWords(uint32_t* out, const uint8_t* in, uint32_t byteCount) {
    // byteCount must be a multiple of 4. Assembling each word by shifts makes the result
    // independent of the host's byte order and of the alignment of in: bytes 01 02 03 04 give
    // 0x04030201.
    for (uint32_t i = 0, j = 0; j < byteCount; ++i, j += 4) {
        out[i] = static_cast<uint32_t>(in[j]) | (static_cast<uint32_t>(in[j + 1]) << 8) |
                 (static_cast<uint32_t>(in[j + 2]) << 16) | (static_cast<uint32_t>(in[j + 3]) << 24);
    }
}

void EncodeWords(uint8_t* out, const uint32_t* in, uint32_t byteCount) {
    for (uint32_t i = 0, j = 0; j < byteCount; ++i, j += 4) {
        out[j] = static_cast<uint8_t>(in[i]);
        out[j + 1] = static_cast<uint8_t>(in[i] >> 8);
        out[j + 2] = static_cast<uint8_t>(in[i] >> 16);
        out[j + 3] = static_cast<uint8_t>(in[i] >> 24);
    }
}

// Password bytes may exceed 32 bits of length in theory; feed them in chunks MD5Update accepts.
void UpdateLong(MD5Context& context, const char* bytes, size_t length) {
    // Splitting the input does not change the digest, because MD5Update keeps a partial block in
    // the context between calls. Each chunk is at most 2^30 bytes, so the cast to 32 bits loses
    // nothing.
    while (length > 0) {
        const uint32_t chunk = length > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(length);
        MD5Update(context, bytes, chunk);
        bytes += chunk;
        length -= chunk;
    }
}

// This order differs from base64: 0 is ".", 1 is "/", 2 to 11 are digits, 12 to 37 upper case and
// 38 to 63 lower case. Changing it would change every password hash.
const char kCryptAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char kCryptMagic[] = "$1$";
constexpr uint32_t kCryptMagicLength = 3;
constexpr uint32_t kCryptSaltMax = 8;

// Writes `count` characters of value, least significant 6 bits first.
char* AppendCryptChars(char* out, uint32_t value, int count) {
    // Four characters carry 24 bits and two carry 12. With value 65 and count 2, the low six bits
    // give 1, which is "/", and the remaining 1 gives "/" again.
    while (count-- > 0) {
        *out++ = kCryptAlphabet[value & 0x3F];
        value >>= 6;
    }
    // The position after the last character lets calls be chained. No terminating zero is written
    // here, so the caller adds it.
    return out;
}

char g_cryptBuffer[kMD5CryptBufferSize];

}  // namespace

// The four state words are the starting values fixed by RFC 1321. A context must pass through here
// before its first MD5Update, and again after MD5Final, which leaves the state all zero.
void MD5Init(MD5Context& context) {
    context.bitCount[0] = 0;
    context.bitCount[1] = 0;
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
    std::memset(context.buffer, 0, sizeof(context.buffer));
}

// Fills the partly used buffer first, then compresses whole blocks straight from the input and
// keeps the tail for later. With 60 bytes buffered and 100 arriving, 4 complete the buffer, 64 are
// compressed in place and 32 are left in the buffer.
void MD5Update(MD5Context& context, const void* bytes, uint32_t length) {
    if (bytes == nullptr || length == 0) return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    uint32_t index = (context.bitCount[0] >> 3) & 0x3F;

    // The bit count wraps modulo 2^64 (low word first, carry into the high word).
    const uint32_t addLow = length << 3;
    // length << 3 loses the top three bits of length, which the last of these lines adds to the
    // high word. A sum smaller than its addend means that the low word wrapped, hence the carry.
    context.bitCount[0] += addLow;
    if (context.bitCount[0] < addLow) context.bitCount[1]++;
    context.bitCount[1] += length >> 29;

    // partLength is 1 to 64, since index is at most 63. A shorter input skips the block below, so
    // i stays 0 and the bytes are appended at index.
    const uint32_t partLength = 64 - index;
    uint32_t i = 0;
    if (length >= partLength) {
        MemoryCopy(&context.buffer[index], input, partLength);
        MD5Transform(context, context.buffer);
        for (i = partLength; i + 63 < length; i += 64) MD5Transform(context, &input[i]);
        index = 0;
    }
    // Fewer than 64 bytes remain here, and they fit behind index. If a block was completed, index
    // is 0 and the tail starts a new one.
    MemoryCopy(&context.buffer[index], &input[i], length - i);
}

void MD5Final(uint8_t digest[16], MD5Context& context) {
    static const uint8_t kPadding[64] = {0x80};
    uint8_t bits[8];
    // The length must be saved before padding, because the MD5Update calls below also advance
    // bitCount.
    EncodeWords(bits, context.bitCount, 8);

    const uint32_t index = (context.bitCount[0] >> 3) & 0x3F;
    // Padding brings the total to 56 modulo 64, leaving 8 bytes for the length. At least one byte
    // is needed for the 0x80: index 55 gives 1, while index 56 gives 64, the full size of
    // kPadding.
    const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLength);
    MD5Update(context, bits, 8);

    EncodeWords(digest, context.state, 16);
    // Volatile stores so that the wipe of a dead context is not optimised away.
    volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&context);
    for (size_t k = 0; k < sizeof(context); ++k) wipe[k] = 0;
}

// The block is decoded into x before the state changes, so it may be the context's own buffer, as
// in MD5Update.
void MD5Transform(MD5Context& context, const uint8_t block[64]) {
    uint32_t a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3];
    uint32_t x[16];
    DecodeWords(x, block, 64);

    // Round 1
    Q3V_MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478u);
    // The registers change roles from step to step instead of being moved, so each is updated once
    // in every four steps. Round 1 takes the words in order, and every step depends on the one
    // before it.
    Q3V_MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756u);
    Q3V_MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070dbu);
    Q3V_MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceeeu);
    Q3V_MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0fafu);
    Q3V_MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62au);
    Q3V_MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613u);
    Q3V_MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501u);
    Q3V_MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8u);
    Q3V_MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7afu);
    Q3V_MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1u);
    Q3V_MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7beu);
    Q3V_MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122u);
    Q3V_MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193u);
    Q3V_MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438eu);
    Q3V_MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821u);

    // Round 2
    Q3V_MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562u);
    // Round 2 takes word (1 + 5i) mod 16 at step i: 1, 6, 11, 0 and so on.
    Q3V_MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340u);
    Q3V_MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51u);
    Q3V_MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aau);
    Q3V_MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105du);
    Q3V_MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453u);
    Q3V_MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681u);
    Q3V_MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8u);
    Q3V_MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6u);
    Q3V_MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6u);
    Q3V_MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87u);
    Q3V_MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14edu);
    Q3V_MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905u);
    Q3V_MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8u);
    Q3V_MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9u);
    Q3V_MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8au);

    // Round 3
    Q3V_MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942u);
    // Round 3 takes word (5 + 3i) mod 16: 5, 8, 11, 14, 1 and so on.
    Q3V_MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681u);
    Q3V_MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122u);
    Q3V_MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380cu);
    Q3V_MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44u);
    Q3V_MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9u);
    Q3V_MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60u);
    Q3V_MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70u);
    Q3V_MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6u);
    Q3V_MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fau);
    Q3V_MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085u);
    Q3V_MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05u);
    Q3V_MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039u);
    Q3V_MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5u);
    Q3V_MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8u);
    Q3V_MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665u);

    // Round 4
    Q3V_MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244u);
    // Round 4 takes word 7i mod 16: 0, 7, 14, 5 and so on.
    Q3V_MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97u);
    Q3V_MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7u);
    Q3V_MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039u);
    Q3V_MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3u);
    Q3V_MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92u);
    Q3V_MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47du);
    Q3V_MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1u);
    Q3V_MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4fu);
    Q3V_MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0u);
    Q3V_MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314u);
    Q3V_MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1u);
    Q3V_MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82u);
    Q3V_MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235u);
    Q3V_MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bbu);
    Q3V_MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391u);

    // Adding to the old state, rather than replacing it, chains this block to all the blocks
    // before it.
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
}

#undef Q3V_MD5_STEP

String MD5Hex(const String& text) {
    MD5Context context;
    uint8_t digest[kMD5DigestSize];
    char hex[kMD5HexLength + 1];
    MD5Init(context);
    MD5Update(context, text.GetBuffer(), text.GetLength());
    MD5Final(digest, context);
    BytesToHex(hex, digest, kMD5DigestSize);
    return String(hex);
}

const char* MD5Crypt(const char* password, const char* salt) {
    if (password == nullptr) password = "";
    if (salt == nullptr) salt = "";
    const size_t passwordLength = std::strlen(password);

    // Skipping the prefix here and stopping at the next "$" below lets a complete earlier hash
    // serve as the salt: "$1$abcdefgh$..." yields "abcdefgh".
    if (std::strncmp(salt, kCryptMagic, kCryptMagicLength) == 0) salt += kCryptMagicLength;
    uint32_t saltLength = 0;
    while (saltLength < kCryptSaltMax && salt[saltLength] != '\0' && salt[saltLength] != '$') ++saltLength;

    // This context absorbs password, magic and salt, then stays open while the alternate digest is
    // computed, since bytes of that digest go into it next.
    MD5Context context;
    MD5Init(context);
    UpdateLong(context, password, passwordLength);
    MD5Update(context, kCryptMagic, kCryptMagicLength);
    MD5Update(context, salt, saltLength);

    uint8_t final[kMD5DigestSize];
    MD5Context alternate;
    MD5Init(alternate);
    UpdateLong(alternate, password, passwordLength);
    MD5Update(alternate, salt, saltLength);
    UpdateLong(alternate, password, passwordLength);
    MD5Final(final, alternate);

    // Absorbs as many bytes of the alternate digest as the password has, repeating the digest when
    // needed: a 20-character password takes 16 bytes, then 4.
    for (size_t remaining = passwordLength; remaining > 0;) {
        const uint32_t chunk = remaining > kMD5DigestSize ? kMD5DigestSize : static_cast<uint32_t>(remaining);
        MD5Update(context, final, chunk);
        remaining -= chunk;
    }

    // The historical quirk of the scheme: a zero byte for each set bit of the length, else the first
    // password byte.
    std::memset(final, 0, sizeof(final));
    // The bits are read from the lowest up. Length 5 (binary 101) adds a zero byte, the first
    // password byte and a zero byte. The zero comes from final, so the memset must precede this
    // loop. An empty password adds nothing.
    for (size_t i = passwordLength; i != 0; i >>= 1) {
        if (i & 1) {
            MD5Update(context, final, 1);
        } else {
            MD5Update(context, password, 1);
        }
    }
    MD5Final(final, context);

    // Each round hashes the previous digest with password and salt in an order set by the round
    // number. Round 0 absorbs digest, password; round 1 password, salt, password, digest; round 2
    // digest, salt, password, password. The count and the 2, 3 and 7 tests are part of the scheme,
    // so changing one makes existing hashes stop matching.
    for (uint32_t round = 0; round < 1000; ++round) {
        MD5Context step;
        MD5Init(step);
        if (round & 1) {
            UpdateLong(step, password, passwordLength);
        } else {
            MD5Update(step, final, kMD5DigestSize);
        }
        if (round % 3 != 0) MD5Update(step, salt, saltLength);
        if (round % 7 != 0) UpdateLong(step, password, passwordLength);
        if (round & 1) {
            MD5Update(step, final, kMD5DigestSize);
        } else {
            UpdateLong(step, password, passwordLength);
        }
        // final can be both input and output, because step has already absorbed it when the new
        // digest is written.
        MD5Final(final, step);
    }

    char* out = g_cryptBuffer;
    MemoryCopy(out, kCryptMagic, kCryptMagicLength);
    out += kCryptMagicLength;
    MemoryCopy(out, salt, saltLength);
    out += saltLength;
    *out++ = '$';
    // The scheme fixes this byte order. Five groups of three bytes give 20 characters; byte 11 is
    // in no group and gives the last two, 22 in all.
    static const uint8_t kGroups[5][3] = {{0, 6, 12}, {1, 7, 13}, {2, 8, 14}, {3, 9, 15}, {4, 10, 5}};
    for (const auto& group : kGroups) {
        const uint32_t value = (static_cast<uint32_t>(final[group[0]]) << 16) |
                               (static_cast<uint32_t>(final[group[1]]) << 8) | final[group[2]];
        out = AppendCryptChars(out, value, 4);
    }
    out = AppendCryptChars(out, final[11], 2);
    *out = '\0';

    // The digest is cleared through volatile stores, as in MD5Final, which has already cleared the
    // contexts.
    volatile uint8_t* wipe = final;
    for (size_t k = 0; k < sizeof(final); ++k) wipe[k] = 0;
    return g_cryptBuffer;
}

}  // namespace Crypto
}  // namespace EngineCore
}  // namespace Nalvora
