// Digests and encodings: the RFC test vectors, block-boundary lengths against OpenSSL, the incremental
// context contracts, HMAC keys and long messages, base64, and the password hash against the system crypt().
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

namespace {

// Compares the engine's digests and encodings with published values and with a second
// implementation, OpenSSL or the system crypt(), computed on the same bytes. The helpers turn both
// sides into std::string, with lower-case hex for digests, so that a mismatch prints readable
// text. Inputs that pass through an engine String avoid zero bytes, while calls that take a
// pointer and a length can be given any byte. The context tests depend on call order: reset or
// init, then input, then the result, after which a context must be started again before it takes
// more data.
std::string Str(const String& text) { return std::string(text.GetBuffer(), text.GetLength()); }

// A String holding exactly these bytes (none of them zero).
String Bytes(const std::string& bytes) {
    String text;
    text.AppendBytes(static_cast<uint32_t>(bytes.size()), bytes.data());
    return text;
}

// Written out here rather than calling Crypto::BytesToHex, so the expected text does not depend on
// code under test. The high four bits come first: 0x5A gives "5a".
std::string Hex(const unsigned char* bytes, size_t length) {
    std::string out(length * 2, '\0');
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

std::string ReferenceDigest(const EVP_MD* md, const std::string& bytes) {
    // Sized for the largest digest OpenSSL makes; the length it reports, 16 for MD5 and 20 for
    // SHA-1, decides how much is turned to hex.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr);
    return Hex(out, length);
}

// Takes the message before the key, as HMACSHA1Hex does, although OpenSSL's own call takes the key
// first. Both are strings, so swapping them would still compile.
std::string ReferenceHMAC(const std::string& message, const std::string& key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length);
    return Hex(out, length);
}

// Bytes 1..251 repeating: no zero byte, so Strings can hold them, and no period that aligns with a block.
std::string Pattern(size_t length) {
    std::string bytes(length, '\0');
    // Index 250 gives 251 and index 251 starts again at 1. As 251 is prime, neighbouring 64-byte
    // blocks start at different values (1, 65, 129), and a block that is skipped or hashed twice
    // changes the digest.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(1 + i % 251);
    return bytes;
}

}  // namespace

TEST(CryptoTest, MD5MatchesTheRFC1321Suite) {
    const struct {
        const char* text;
        const char* digest;
    } kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-character text needs a second block: with the 0x80 byte and the 8 length bytes it
    // comes to 71, more than 64. The 80-digit text passes the block size by itself.
    for (const auto& c : kCases) EXPECT_EQ(Str(Crypto::MD5Hex(String(c.text))), c.digest) << c.text;
    EXPECT_EQ(Str(Crypto::MD5Hex(String())), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(CryptoTest, SHA1MatchesTheFIPSAndRFC3174Vectors) {
    EXPECT_EQ(Str(Crypto::SHA1Hex(String())), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // With length 0 the data pointer must not matter: the "x" behind it has to stay out of the
    // digest.
    EXPECT_EQ(Str(Crypto::SHA1HexOfData(0, "x")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Str(Crypto::SHA1Hex(String("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 characters, the shortest length whose padding spills over: 56 + 1 + 8 is 65, one more
    // than a block.
    EXPECT_EQ(Str(Crypto::SHA1Hex(String("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    std::string repeated;
    // 640 bytes are exactly ten blocks, so the padding has a block to itself.
    for (int i = 0; i < 10; ++i) repeated += "0123456701234567012345670123456701234567012345670123456701234567";
    EXPECT_EQ(Str(Crypto::SHA1Hex(String(repeated.c_str()))), "dea356a2cddd90c7a7ecedc5ebb563934f460452");

    const std::string million(1000000, 'a');
    EXPECT_EQ(Str(Crypto::SHA1HexOfData(static_cast<int32_t>(million.size()), million.data())),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Fed in uneven chunks through a context.
    Crypto::SHA1Context context;
    Crypto::SHA1Reset(context);
    size_t offset = 0;
    // Chunks run 1, 8, 57, 400, 807 and so on, between 1 and 997, so they start and end at
    // changing places within a block. The added 1 keeps a chunk from being zero, which would stop
    // the loop from advancing.
    for (uint32_t chunk = 1; offset < million.size(); chunk = chunk * 7 % 997 + 1) {
        // Trims the last chunk to what is left, so the read stays inside the string.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(chunk, million.size() - offset));
        Crypto::SHA1Input(context, million.data() + offset, n);
        offset += n;
    }
    // Finishes the hash, so it has to come before the digest words are read.
    ASSERT_TRUE(Crypto::SHA1Result(context));
    // The words hold the digest in reading order: word 0 is the first eight hex digits of the
    // one-shot result above, word 4 the last eight.
    EXPECT_EQ(context.messageDigest[0], 0x34aa973cu);
    EXPECT_EQ(context.messageDigest[4], 0x6534016fu);
}

// Every length across the padding boundaries (55, 56, 63, 64, 119, 120 ...), one-shot and split in two.
TEST(CryptoTest, DigestsMatchOpenSSLAcrossBlockBoundaries) {
    const std::string data = Pattern(300);
    for (size_t length = 0; length <= data.size(); ++length) {
        const std::string bytes = data.substr(0, length);
        const std::string md5 = ReferenceDigest(EVP_md5(), bytes);
        const std::string sha1 = ReferenceDigest(EVP_sha1(), bytes);
        EXPECT_EQ(Str(Crypto::MD5Hex(Bytes(bytes))), md5) << length;
        EXPECT_EQ(Str(Crypto::SHA1HexOfData(static_cast<int32_t>(length), bytes.data())), sha1) << length;

        // Length 89 splits into 63 and 26, so the second update must complete a block that lacks
        // one byte. Length 1 splits into 0 and 1, which makes the first update empty.
        const size_t split = length * 5 / 7;
        Crypto::MD5Context md5Context;
        Crypto::MD5Init(md5Context);
        Crypto::MD5Update(md5Context, bytes.data(), static_cast<uint32_t>(split));
        Crypto::MD5Update(md5Context, bytes.data() + split, static_cast<uint32_t>(length - split));
        unsigned char digest[16];
        Crypto::MD5Final(digest, md5Context);
        EXPECT_EQ(Hex(digest, 16), md5) << length;
    }
}

TEST(CryptoTest, MD5FinalWipesTheContext) {
    Crypto::MD5Context context;
    Crypto::MD5Init(context);
    // After this the context holds the running state and the buffered text, so zeros found later
    // can only come from MD5Final.
    Crypto::MD5Update(context, "secret text", 11);
    uint8_t digest[16];
    Crypto::MD5Final(digest, context);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&context);
    // Goes over the whole object byte by byte rather than field by field, so a field added later
    // is covered too.
    for (size_t i = 0; i < sizeof(context); ++i) ASSERT_EQ(raw[i], 0) << i;
}

TEST(CryptoTest, SHA1ContextStates) {
    Crypto::SHA1Context context;
    Crypto::SHA1Reset(context);
    Crypto::SHA1Input(context, "abc", 3);
    ASSERT_TRUE(Crypto::SHA1Result(context));
    const uint32_t first = context.messageDigest[0];
    // Padding the message a second time would change the digest, so the finished state has to be
    // remembered.
    ASSERT_TRUE(Crypto::SHA1Result(context));  // a second result keeps the digest
    EXPECT_EQ(context.messageDigest[0], first);
    EXPECT_EQ(first, 0xa9993e36u);

    Crypto::SHA1Input(context, "", 0);  // length 0 changes nothing, even after the result
    EXPECT_EQ(context.corrupted, 0);
    EXPECT_TRUE(Crypto::SHA1Result(context));
    Crypto::SHA1Input(context, "d", 1);  // feeding a finished context corrupts it
    // The error shows up here and not at the input call, so a caller who ignores this answer would
    // miss it.
    EXPECT_FALSE(Crypto::SHA1Result(context));
    // A reset clears the corrupted state too; the context then gives a result for the empty
    // message.
    Crypto::SHA1Reset(context);
    EXPECT_TRUE(Crypto::SHA1Result(context));

    // Three bytes before the 64-bit bit length wraps: the wrapping byte is absorbed, the rest is not.
    Crypto::SHA1Reset(context);
    context.lengthHigh = 0xFFFFFFFFu;
    // 0xFFFFFFE8 is 24 bits short of wrapping. The bytes take it to 0xFFFFFFF0, 0xFFFFFFF8 and 0,
    // and the carry wraps the high word as well.
    context.lengthLow = 0xFFFFFFE8u;
    Crypto::SHA1Input(context, "12345", 5);
    EXPECT_EQ(context.corrupted, 1);
    // Three of the five bytes were stored. Had the last two been taken, the index would be 5 and
    // the low length 16.
    EXPECT_EQ(context.messageBlockIndex, 3);
    EXPECT_EQ(context.lengthHigh, 0u);
    EXPECT_EQ(context.lengthLow, 0u);
    EXPECT_FALSE(Crypto::SHA1Result(context));
}

TEST(CryptoTest, HMACSHA1MatchesRFC2202) {
    const struct {
        std::string key;
        std::string message;
        const char* digest;
    } kCases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {Pattern(25), std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : kCases) {
        // The table lists the key first but the call takes the message first. The 80-byte keys are
        // longer than a block, so HMAC uses their 20-byte SHA-1 digest instead.
        EXPECT_EQ(Str(Crypto::HMACSHA1Hex(Bytes(c.message), Bytes(c.key))), c.digest) << c.message;
    }
}

// Key lengths around the block size, the empty key and message, and messages past any fixed work block.
TEST(CryptoTest, HMACSHA1KeysAndLongMessagesMatchOpenSSL) {
    const struct {
        size_t keyLength;
        size_t messageLength;
    } kCases[] = {{0, 0}, {0, 10}, {64, 10}, {65, 10}, {200, 0}, {16, 4032}, {16, 4033}, {16, 100000}};
    for (const auto& c : kCases) {
        const std::string key(c.keyLength, 'k');
        const std::string message = Pattern(c.messageLength);
        EXPECT_EQ(Str(Crypto::HMACSHA1Hex(Bytes(message), Bytes(key))), ReferenceHMAC(message, key))
            << c.keyLength << " " << c.messageLength;
    }
    // An empty key acts as 64 zero bytes.
    EXPECT_EQ(Str(Crypto::HMACSHA1Hex(String("m"), String())), ReferenceHMAC("m", std::string(64, '\0')));
}

TEST(CryptoTest, Base64MatchesRFC4648) {
    const struct {
        const char* bytes;
        const char* text;
    } kCases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : kCases) {
        // The lengths 0 to 6 cover each remainder modulo 3: one byte left over gives two padding
        // signs, two give one, none gives no padding.
        EXPECT_EQ(Str(Crypto::EncodeBase64(static_cast<int32_t>(std::strlen(c.bytes)), c.bytes)), c.text);
    }
    const unsigned char high[] = {0xFB, 0xFF, 0x00};
    // The bits split into 62, 63, 60 and 0, giving "+", "/", "8" and "A". This reaches the last
    // two symbols of the alphabet, and the zero byte must be encoded, not taken as an end.
    EXPECT_EQ(Str(Crypto::EncodeBase64(3, high)), "+/8A");
    // A negative length gives an empty text; it must not turn into a huge unsigned count.
    EXPECT_EQ(Str(Crypto::EncodeBase64(-1, "x")), "");
}

// Long inputs: no line breaks, the stack and heap scratch paths agree with OpenSSL, and every block the
// encoder allocated is returned with the size it was allocated with.
TEST(CryptoTest, Base64OfLongInputs) {
    // 767, 768 and 769 bytes end in one, no and two padding signs, and give 1024, 1024 and 1028
    // characters.
    for (size_t length : {size_t(100), size_t(767), size_t(768), size_t(769), size_t(5000)}) {
        const std::string bytes = Pattern(length);
        // The extra byte is for the terminating zero that OpenSSL writes, which also lets the
        // result be compared as a C string below.
        std::vector<unsigned char> expected(4 * ((length + 2) / 3) + 1);
        EVP_EncodeBlock(expected.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(length));
        // Read before the inner scope opens. The result is destroyed where that scope closes, so
        // its own storage is not mistaken for a block the encoder kept.
        const uint32_t allocatedBefore = Memory::GetAllocatedBytes();
        {
            const String text = Crypto::EncodeBase64(static_cast<int32_t>(length), bytes.data());
            EXPECT_EQ(text.GetLength(), 4 * ((length + 2) / 3)) << length;
            EXPECT_EQ(Str(text), reinterpret_cast<const char*>(expected.data())) << length;
            EXPECT_EQ(Str(text).find('\n'), std::string::npos);
        }
        if (length > 256) {
            EXPECT_EQ(Memory::GetAllocatedBytes(), allocatedBefore) << length;
        }
    }
}

TEST(CryptoTest, MD5CryptMatchesTheSystemCrypt) {
    const struct {
        std::string password;
        const char* salt;
    } kCases[] = {
        {"password", "$1$saltsalt$"},
        {"", "$1$abcdefgh"},
        {"x", "$1$a"},
        {std::string(15, 'p'), "$1$./09AZaz$"},
        {std::string(16, 'p'), "$1$12345678"},
        {std::string(17, 'p'), "$1$salt$ignored"},
        {"a password of more than thirty-two characters", "$1$longersaltthan8$"},
        {Pattern(200), "$1$k"},
    };
    for (const auto& c : kCases) {
        const char* expected = crypt(c.password.c_str(), c.salt);
        // Must come before the prefix check, which would read through a null pointer.
        ASSERT_NE(expected, nullptr);
        // Confirms that the system used the MD5 method, so a crypt() without it fails here and not
        // as a puzzling mismatch below.
        ASSERT_EQ(std::strncmp(expected, "$1$", 3), 0) << c.salt;
        EXPECT_STREQ(Crypto::MD5Crypt(c.password.c_str(), c.salt), expected) << c.salt;
    }
}

TEST(CryptoTest, MD5CryptSaltForms) {
    // Kept as a std::string copy, because the calls that follow reuse the memory behind the
    // returned pointer.
    const std::string withMagic = Crypto::MD5Crypt("secret", "$1$saltsalt");
    EXPECT_EQ(withMagic, Crypto::MD5Crypt("secret", "saltsalt"));
    EXPECT_EQ(withMagic, Crypto::MD5Crypt("secret", "saltsalt$rest"));
    EXPECT_EQ(withMagic, Crypto::MD5Crypt("secret", "saltsaltANDMORE"));
    // Three characters of prefix, eight of salt and the closing "$" make 12.
    EXPECT_EQ(withMagic.substr(0, 12), "$1$saltsalt$");
    // The remaining 22 characters carry the 128-bit digest at six bits each.
    EXPECT_EQ(withMagic.size(), 34u);

    // The result lives in one buffer that the next call overwrites.
    const char* first = Crypto::MD5Crypt("one", "ab");
    // The copy has to be made before the second call; afterwards both pointers show the second
    // result, and the last check would compare a text with itself.
    const std::string firstText = first;
    const char* second = Crypto::MD5Crypt("two", "ab");
    EXPECT_EQ(first, second);
    EXPECT_NE(firstText, std::string(second));
}

TEST(CryptoTest, BytesToHex) {
    // Filled with "x" so that a missing terminator shows up as extra letters in the comparison.
    char out[8] = "xxxxxxx";
    const unsigned char bytes[] = {0x00, 0xFF, 0x5A};
    Crypto::BytesToHex(out, bytes, 2);
    EXPECT_STREQ(out, "00ff");
    // No bytes still means a terminator at the start, which must cut off the "00ff" of the
    // previous call.
    Crypto::BytesToHex(out, bytes, 0);
    EXPECT_STREQ(out, "");
    // Six digits and the terminator take 7 of the 8 bytes; the caller must provide twice the byte
    // count plus one.
    Crypto::BytesToHex(out, bytes, 3);
    EXPECT_STREQ(out, "00ff5a");
}
