// The engine's own message digests and encodings: MD5 (RFC 1321), the "$1$" MD5-based password hash, SHA-1
// (FIPS 180-1, RFC 3174), HMAC-SHA1 (RFC 2104), base64 (RFC 4648, standard alphabet) and lower-case hex text.
//
// Memory contract: contexts and work blocks live on the caller's or the operation's stack; the only heap
// blocks are the Strings returned (and, for a base64 text above Crypto::kBase64StackChars characters, one
// scratch block under kMemoryTagStrings that is freed before the call returns). Nothing is logged and no
// TLS library is called.
//
// Threads: every operation but MD5Crypt keeps its state in the caller's context or on its own stack and may
// run on any thread. MD5Crypt writes one process-wide buffer: not reentrant, and its result stays valid
// only until the next call.
//
// Message bytes of a String are its characters (size - 1 bytes); the empty String is the empty message and
// the terminating zero is never hashed. Digest texts are lower-case hexadecimal with leading zeros kept.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
namespace Crypto {

// Characters of the digest texts, without the terminating zero.
constexpr uint32_t kMD5HexLength = 32;
constexpr uint32_t kSHA1HexLength = 40;
constexpr uint32_t kMD5DigestSize = 16;
constexpr uint32_t kSHA1DigestSize = 20;
// Size of the password hash buffer; the longest result ("$1$", 8 salt characters, "$", 22 characters and a
// zero) takes 35 of its bytes.
constexpr uint32_t kMD5CryptBufferSize = 120;
// Longest base64 text built on the stack; longer texts use one scratch heap block.
constexpr uint32_t kBase64StackChars = 1024;

// RFC 1321 context. Usable from MD5Init until MD5Final, which leaves every byte zero.
struct MD5Context {
    uint32_t state[4];     // A, B, C, D
    uint32_t bitCount[2];  // bits absorbed modulo 2^64, low word first
    uint8_t buffer[64];    // (bitCount / 8) mod 64 bytes not yet transformed
};

// RFC 3174 context: absorbing after SHA1Reset, computed after SHA1Result, corrupted for good (until the
// next reset) when fed after its result or when its 64-bit bit length overflows.
struct SHA1Context {
    uint32_t messageDigest[5];  // H0 to H4
    uint32_t lengthLow;         // message length in bits, low and high words
    uint32_t lengthHigh;
    uint8_t messageBlock[64];
    int32_t messageBlockIndex;  // bytes in use in messageBlock (0 to 63 between calls)
    int32_t computed;
    int32_t corrupted;
};

// --- Hexadecimal text ---
// Writes 2 x length digits (high nibble first) and a terminating zero; out needs 2 x length + 1 bytes. A
// length of 0 or below writes the zero alone; a null out writes nothing.
void BytesToHex(char* out, const void* bytes, int32_t length);

// --- MD5 ---
void MD5Init(MD5Context& context);
// Absorbs length bytes (null bytes absorb nothing).
void MD5Update(MD5Context& context, const void* bytes, uint32_t length);
// Pads, writes the 16 digest bytes (A, B, C, D, each least significant byte first), then zeroes the whole
// context: call MD5Init before using it again.
void MD5Final(uint8_t digest[16], MD5Context& context);
// Compresses one 64-byte block into the state.
void MD5Transform(MD5Context& context, const uint8_t block[64]);
// MD5 of the String's characters as 32 hexadecimal digits.
String MD5Hex(const String& text);
// The "$1$" password hash of crypt(3). A leading "$1$" of the salt is skipped; the salt ends at its first
// "$" or zero and is cut to 8 characters. Null texts count as empty. Returns the process-wide buffer, which
// the next call overwrites.
const char* MD5Crypt(const char* password, const char* salt);

// --- SHA-1 ---
void SHA1Reset(SHA1Context& context);
// Length 0 changes nothing. After the result (or once corrupted) it marks the context corrupted and absorbs
// nothing. Null bytes with a non-zero length absorb nothing.
void SHA1Input(SHA1Context& context, const void* bytes, uint32_t length);
// The padding step of SHA1Result: 0x80, zeros, the 64-bit bit length most significant byte first.
void SHA1PadMessage(SHA1Context& context);
// Compresses messageBlock into H0 to H4 and sets the block index to 0.
void SHA1ProcessBlock(SHA1Context& context);
// True when H0 to H4 hold the finished digest (a second call keeps it); false for a corrupted context.
bool SHA1Result(SHA1Context& context);
// SHA-1 of the String's characters as 40 hexadecimal digits; the empty String if the digest fails.
String SHA1Hex(const String& text);
// SHA-1 of length bytes as 40 hexadecimal digits (the words H0 to H4, each "%08x"). A negative length or
// null bytes are the empty message.
String SHA1HexOfData(int32_t length, const void* bytes);

// --- HMAC-SHA1 ---
// HMAC-SHA1 (block 64, digest 20) of the message's characters under the key's characters, as 40
// hexadecimal digits. A key above 64 bytes is replaced by its SHA-1 digest. Messages of any length are
// streamed through the inner hash, so the work block stays 64 bytes.
String HMACSHA1Hex(const String& message, const String& key);

// --- Base64 ---
// 4 x ceil(length / 3) characters of the standard alphabet with "=" padding and no line breaks. A length of
// 0 or below, or null bytes, give the empty String.
String EncodeBase64(int32_t length, const void* bytes);

}  // namespace Crypto
}  // namespace EngineCore
}  // namespace Nalvora
