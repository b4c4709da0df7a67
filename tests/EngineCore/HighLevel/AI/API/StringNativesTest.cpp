// The string natives seen from a plug-in: called by slot through the probe plug-in's table, each gives what its
// script twin gives on the same arguments (measures, searches, splitting, numbers, format and its warnings, case,
// digests and encodings); the digests and encodings agree with OpenSSL's and zlib's on random texts, and a result
// that does not fit the string pool is a string without text.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "DataNativesFixture.h"

namespace StringNativesTestFile {

namespace {

using namespace DataNativeTestSupport;

// The slots run without a gap from 1379 to 1403, which makes 1403 - 1379 + 1 = 25, the native
// count that the first test demands.
enum StringSlot : uint32_t {
    kIsEmpty = 1379, kGetLength = 1380, kGetByte = 1381, kFormat = 1382, kReplace = 1383, kContains = 1384,
    kFindFirst = 1385, kFindFirstMatching = 1386, kExplode = 1387, kLower = 1388, kUpper = 1389, kToNumber = 1390,
    kGetSubString = 1391, kCRC32 = 1392, kMD5 = 1393, kSHA1 = 1394, kReverse = 1395, kCompare = 1396,
    kEncodeHTML = 1397, kDecodeHTML = 1398, kEncodeURL = 1399, kDecodeURL = 1400, kEncodeBase64 = 1401,
    kHMACSHA1 = 1402, kEncodeUTF8 = 1403,
};

// The warnings are compared as whole texts, so these must match the log to the character,
// including the uneven quotes around format.
const char* const kWidthTooLong = "invalid format (width or precision too long)";
const char* const kInvalidOption = "invalid option to `format'";
const char* const kTooLong = "invalid format (too long)";

// Runs a string function in two ways, by its slot in the plug-in's table and from Lua, and
// compares the results as text. The fixture's log serves both ways.
class StringNatives : public DataNatives {
protected:
    // The slot's results as text, which its script twin must give too.
    std::string Both(uint32_t slot, const char* function, const Arguments& arguments) {
        // The caller compares the returned text with its expected value; together with the
        // equality here, that also pins the script's result. A mismatch is recorded without
        // stopping the test.
        const std::string native = Native(slot, arguments);
        EXPECT_EQ(native, Script(AIScriptAPI_String::GetInstance(), function, arguments)) << function;
        return native;
    }
    // The warnings the slot (or its script twin) wrote.
    std::vector<std::string> Warnings(uint32_t slot, const char* function, const Arguments& arguments,
                                      bool isNative) {
        // Emptying the log first leaves just the warnings of the one run below, even when the same
        // case has already been run through Both.
        startLog->Clear();
        if (isNative) {
            Native(slot, arguments);
        } else {
            Script(AIScriptAPI_String::GetInstance(), function, arguments);
        }
        return startLog->Warnings();
    }
    // A new outermost call, whose start empties the string pool.
    void Renew() {
        // The running call must end before a new one can be the outermost. Texts that Native has
        // already returned are std::string copies and outlive the pool's emptying.
        EndCall();
        BeginCall();
    }
};

// Checks three links for each function: the identifier leads to the slot, the package lists a
// native for that slot, and the plug-in's table holds that same function pointer.
TEST_F(StringNatives, EveryIdentifierReachesThePackagesNativeOfItsSlot) {
    const struct {
        uint32_t identifier;
        uint32_t slot;
    } identifiers[] = {
        {0x15025591, kIsEmpty}, {0x0b56f67d, kGetLength}, {0xef7286d4, kGetByte}, {0xbd71835c, kFormat},
        {0x784f3d2e, kReplace}, {0x54ee00b7, kContains}, {0x39c875d4, kFindFirst},
        {0x48eb519b, kFindFirstMatching}, {0x20a135e6, kExplode}, {0xc307213e, kLower}, {0xa3c28581, kUpper},
        {0xca2cad07, kToNumber}, {0x6405f622, kGetSubString}, {0x62368943, kCRC32}, {0x6b475f85, kMD5},
        {0x796e9edf, kSHA1}, {0xdea5887c, kReverse}, {0xc91b1136, kCompare}, {0x193f2749, kEncodeHTML},
        {0x74a8d2aa, kDecodeHTML}, {0x69d8efcf, kEncodeURL}, {0x23c9e7da, kDecodeURL},
        {0x82f2c94a, kEncodeBase64}, {0x59153ddf, kHMACSHA1}, {0x0fd0c4e5, kEncodeUTF8},
    };
    const ScriptAPIPackage& package = AIScriptAPI_String::GetInstance();
    ASSERT_EQ(package.GetNativeCount(), 25u);
    for (const auto& entry : identifiers) {
        EXPECT_EQ(AINativeAPI::FindSlot(entry.identifier), entry.slot) << std::hex << entry.identifier;
        Q3VX::AINativeFunction function = nullptr;
        // The package's natives are searched by slot, so their order in the package does not
        // matter. Without a match the pointer stays null and the assertion after the loop stops
        // the test.
        for (uint32_t n = 0; n < package.GetNativeCount(); ++n) {
            if (package.GetNativeAt(n)->slot == entry.slot) function = package.GetNativeAt(n)->function;
        }
        ASSERT_NE(function, nullptr) << entry.slot;
        EXPECT_EQ(GetSlot(entry.slot), function) << entry.slot;
    }
}

// The cases of the package through the table, each equal to its script twin.
TEST_F(StringNatives, NativesGiveWhatTheirScriptTwinsGive) {
    // Much longer than the precision and width used with it: "%.5s" cuts it to five letters, while
    // "%5s" returns it whole, since a width is only a minimum.
    const std::string text150 = std::string(100, 'a') + std::string(50, 'b');
    // Some results need working out. getSubString with -3 counts from the end: 5 - 3 = 2, and two
    // bytes from there are "ll". The byte 0xC3 is 195 and reads as signed, 195 - 256 = -61.
    // 123456789 prints as "1.23457e+08", which reversed is "80+e75432.1". replace does not overlap
    // its matches, so "aaa" gives "b" and a remaining "a". contains tells nil from an empty text:
    // nil does not contain "", but "" does.
    const struct Case {
        uint32_t slot;
        const char* function;
        Arguments arguments;
        std::string expected;
    } cases[] = {
        {kFormat, "format", {S("%5.2f|%-4d|%x|%s"), N(3.14159f), N(7), N(255), S("ab")}, "' 3.14|7   |ff|ab'"},
        {kFormat, "format", {S("100%%")}, "'100%'"},
        {kFormat, "format", {S("%f"), S("abc")}, "'0.000000'"},
        {kFormat, "format", {S("%.5s"), S(text150.c_str())}, "'aaaaa'"},
        {kFormat, "format", {S("%5s"), S(text150.c_str())}, "'" + text150 + "'"},
        {kFormat, "format", {S("%d %d"), N(1)}, "'1 0'"},
        {kFormat, "format", {S("%s|%s|%s"), kNil, N(2.5f), B(true)}, "'|2.5|'"},
        {kFormat, "format", {S("%x|%u|%c%c"), N(-1), S(" 12 "), N(72), N(105)}, "'ffffffff|12|Hi'"},
        {kFormat, "format", {S("")}, "''"},
        {kFormat, "format", {kNil}, "''"},
        {kIsEmpty, "isEmpty", {kNil}, "true"},
        {kIsEmpty, "isEmpty", {N(0)}, "false"},
        {kGetLength, "getLength", {N(0.5f)}, "3"},
        // A number read as text is "%g" of its float, for the script too.
        {kGetLength, "getLength", {N(1.0f / 3.0f)}, "8"},
        {kReverse, "reverse", {N(123456789.0f)}, "'80+e75432.1'"},
        {kGetLength, "getLength", {S("h\xc3\xa9llo")}, "6"},
        {kGetByte, "getByte", {S("\xc3\xa9"), N(0)}, "-61"},
        {kGetByte, "getByte", {S("\xc3\xa9"), N(2)}, "-1"},
        {kGetByte, "getByte", {S("AB"), N(-1)}, "-1"},
        {kReplace, "replace", {S("aaa"), S("aa"), S("b")}, "'ba'"},
        {kReplace, "replace", {S("a-b"), S("-"), kNil}, "'ab'"},
        {kContains, "contains", {S("abc"), S("")}, "true"},
        {kContains, "contains", {S(""), S("")}, "true"},
        {kContains, "contains", {kNil, S("")}, "false"},
        {kContains, "contains", {S("abc"), kNil}, "true"},
        {kContains, "contains", {S("abc"), S("bd")}, "false"},
        {kFindFirst, "findFirst", {S("abcabc"), S("bc"), N(2)}, "4"},
        {kFindFirst, "findFirst", {S("abcabc"), S("bc"), N(6)}, "-1"},
        {kFindFirst, "findFirst", {S("abcabc"), S("bc"), N(-1)}, "-1"},
        {kFindFirstMatching, "findFirstMatching", {S("ab 123"), S("%d+"), N(0)}, "3, 3"},
        {kFindFirstMatching, "findFirstMatching", {S("abc"), S("%d"), N(0)}, "-1, 0"},
        {kLower, "lower", {S("\xc3\x80" "B")}, "'\xc3\x80" "b'"},
        {kUpper, "upper", {S("a\xc3\xa9z")}, "'A\xc3\xa9Z'"},
        {kToNumber, "toNumber", {S("0x1F")}, "31"},
        {kToNumber, "toNumber", {S("0X1F")}, "nil"},
        {kToNumber, "toNumber", {S("1e3")}, "1000"},
        {kToNumber, "toNumber", {S("12 ")}, "nil"},
        {kToNumber, "toNumber", {S("abc")}, "nil"},
        {kGetSubString, "getSubString", {S("hello"), N(-3), N(2)}, "'ll'"},
        {kGetSubString, "getSubString", {S("hello"), N(3), N(10)}, "'lo'"},
        {kGetSubString, "getSubString", {S("hello"), N(5), N(1)}, "''"},
        {kCRC32, "crc32", {S("")}, "'00000000'"},
        {kCRC32, "crc32", {S("abc")}, "'352441c2'"},
        {kMD5, "md5", {S("abc")}, "'900150983cd24fb0d6963f7d28e17f72'"},
        {kSHA1, "sha1", {S("abc")}, "'a9993e364706816aba3e25717850c26c9cd0d89d'"},
        {kHMACSHA1, "hmacsha1", {S("The quick brown fox jumps over the lazy dog"), S("key")},
         "'de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9'"},
        {kReverse, "reverse", {S("abc")}, "'cba'"},
        {kReverse, "reverse", {N(1.5f)}, "'5.1'"},
        {kReverse, "reverse", {kNil}, "''"},
        {kCompare, "compare", {S("x"), S("x")}, "0"},
        {kCompare, "compare", {kNil, S("")}, "0"},
        {kEncodeHTML, "encodeHTML", {S("a<b")}, "'a&#60;b'"},
        {kDecodeHTML, "decodeHTML", {S("&lt;&#65;")}, "'<A'"},
        {kEncodeURL, "encodeURL", {S("a b&c")}, "'a+b%26c'"},
        {kDecodeURL, "decodeURL", {S("a+b")}, "'a b'"},
        {kDecodeURL, "decodeURL", {S("%41")}, "'A'"},
        {kDecodeURL, "decodeURL", {S("a+b%26c")}, "'a b&c'"},
        {kEncodeBase64, "encodeBase64", {S("4a4b"), B(true)}, "'Sks='"},
        {kEncodeBase64, "encodeBase64", {S("JK"), B(false)}, "'Sks='"},
        {kEncodeBase64, "encodeBase64", {S("4a4"), B(true)}, "''"},
        {kEncodeUTF8, "encodeUTF8", {S("&#233;"), S("&#%d;")}, "'\xc3\xa9'"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Both(test.slot, test.function, test.arguments), test.expected)
            << test.function << " " << (test.arguments.empty() ? "" : ResultsText(&test.arguments[0], 1));
    }
    // strcmp's sign, whatever its size.
    EXPECT_LT(std::stof(Both(kCompare, "compare", {kNil, S("a")})), 0.0f);
    // Bytes compare as unsigned, so 0xC8 = 200 comes after 'a' = 97 even where char is signed.
    EXPECT_GT(std::stof(Both(kCompare, "compare", {S("\xc8"), S("a")})), 0.0f);
    // The one native that parts from its twin: decodeURL leaves a text shorter than 3 bytes as it is, where the
    // script function decodes it.
    const struct {
        const char* text;
        const char* native;
        const char* script;
    } shortTexts[] = {{"+", "'+'", "' '"}, {"a+", "'a+'", "'a '"}, {"%4", "'%4'", "'%4'"}};
    // Both cannot be used here, as it demands equal results; each side is called by itself. "%4"
    // comes out alike because an incomplete escape is copied unchanged by the script as well.
    for (const auto& test : shortTexts) {
        EXPECT_EQ(Native(kDecodeURL, {S(test.text)}), test.native) << test.text;
        EXPECT_EQ(Script(AIScriptAPI_String::GetInstance(), "decodeURL", {S(test.text)}), test.script) << test.text;
    }
}

// format warns once for each fault and goes on; what a faulty directive appends is nothing.
TEST_F(StringNatives, FormatWarnsAndAppendsNothingForABadDirective) {
    using Lines = std::vector<std::string>;
    // In "%123d" two width digits are read and the third draws the first warning. That 3 is then
    // taken as the conversion, which draws the second, and the "d" left over is copied as plain
    // text. A refused directive still uses up its argument: after the overlong one, "%d" prints 2,
    // and after "%n", "%s" prints "ok". One dash fewer than in the overlong case is still
    // accepted. A lone "%" at the end counts as an invalid option.
    const struct Case {
        Arguments arguments;
        std::string expected;
        Lines warnings;
    } cases[] = {
        {{S("%123d"), N(1)}, "'d'", {kWidthTooLong, kInvalidOption}},
        {{S("%.123f"), N(1)}, "'f'", {kWidthTooLong, kInvalidOption}},
        {{S("%-------------------d|%d"), N(1), N(2)}, "'|2'", {kTooLong}},
        {{S("%------------------d|"), N(1)}, "'1|'", {}},
        {{S("%n%s"), N(1), S("ok")}, "'ok'", {kInvalidOption}},
        {{S("%ld%q%F"), N(1)}, "'d'", {kInvalidOption, kInvalidOption, kInvalidOption}},
        {{S("50%")}, "'50'", {kInvalidOption}},
    };
    for (const Case& test : cases) {
        const std::string format = test.arguments[0].GetStringValue();
        EXPECT_EQ(Both(kFormat, "format", test.arguments), test.expected) << format;
        // The warnings are checked for each side separately, because Both compares results and not
        // the log.
        EXPECT_EQ(Warnings(kFormat, "format", test.arguments, true), test.warnings) << format;
        EXPECT_EQ(Warnings(kFormat, "format", test.arguments, false), test.warnings) << format;
    }
}

// Integer and text conversions under every flag, width and precision give what the C library gives.
TEST_F(StringNatives, IntegerAndTextConversionsFollowTheCLibrary) {
    // Five flags give 2^5 = 32 subsets. With 4 widths and 5 precisions that is 640 formats for
    // each conversion; six integer conversions with 8 numbers and one text conversion with 3 texts
    // make 640 * 51 = 32640 calls.
    const char flags[] = "-+ #0";
    const char* const widths[] = {"", "1", "7", "99"};
    const char* const precisions[] = {"", ".", ".0", ".3", ".12"};
    // The large values are the edges that a float can hold: -2^31 exactly, 2^31 - 128 as the last
    // float below 2^31, and 2^32 - 256 as the last below 2^32.
    const float numbers[] = {0.0f, 1.0f, -1.0f, 8.0f, 255.0f, -2147483648.0f, 2147483520.0f, 4294967040.0f};
    const char* const texts[] = {"", "ab", "0123456789abcdefghijklmnopqrstuvwxyz"};
    uint32_t calls = 0;
    for (uint32_t set = 0; set < 32; ++set) {
        std::string flagText;
        for (uint32_t f = 0; f < 5; ++f) {
            // Bit f of set picks flag f. For set = 5, bits 0 and 2 are on, which gives "-" and a
            // blank.
            if ((set >> f & 1u) != 0) flagText += flags[f];
        }
        for (const char* width : widths) {
            for (const char* precision : precisions) {
                for (const char conversion : std::string("diouxXs")) {
                    const std::string format = "%" + flagText + width + precision + conversion;
                    // Large enough for every combination: the greatest width is 99 and the longest
                    // text has 36 characters.
                    char expected[512];
                    const auto check = [&](const Q3VX::AIVariable& value) {
                        // The results pile up in the string pool during one outermost call, so the
                        // pool is emptied after every thousand of these calls.
                        if (++calls % 1000 == 0) Renew();
                        EXPECT_EQ(Native(kFormat, {S(format.c_str()), value}), "'" + std::string(expected) + "'")
                            << format << " " << ResultsText(&value, 1);
                    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                    // The expected text comes from snprintf with the very format that the native
                    // receives. The argument's C type has to suit the conversion, so texts, signed
                    // and unsigned integers each have their own call.
                    if (conversion == 's') {
                        for (const char* text : texts) {
                            std::snprintf(expected, sizeof(expected), format.c_str(), text);
                            check(S(text));
                        }
                        continue;
                    }
                    for (const float number : numbers) {
                        // Going through 64 bits keeps the conversion defined for all eight
                        // numbers; 4294967040 would not fit a 32-bit signed integer directly.
                        const int64_t integer = static_cast<int64_t>(number);
                        if (conversion == 'd' || conversion == 'i') {
                            // A number outside the signed range is expected as INT32_MIN. Of the
                            // values used, only 4294967040 takes this path; -2147483648 just fits.
                            std::snprintf(expected, sizeof(expected), format.c_str(),
                                          integer < INT32_MIN || integer > INT32_MAX ? INT32_MIN
                                                                                     : static_cast<int32_t>(integer));
                        } else {
                            // The unsigned conversions take the low 32 bits: -1 becomes
                            // 4294967295, or ffffffff in hexadecimal, and 4294967040 stays as it
                            // is.
                            std::snprintf(expected, sizeof(expected), format.c_str(),
                                          static_cast<uint32_t>(static_cast<uint64_t>(integer)));
                        }
                        check(N(number));
                    }
#pragma GCC diagnostic pop
                }
            }
        }
    }
}

// The faults the package mends: long texts reversed whole, no text compared as "", patterns that are not one
// integer conversion refused, and hexadecimal pairs without a leading digit read as 0.
TEST_F(StringNatives, LongReversalsRefusedPatternsAndOddHexadecimalPairs) {
    std::string text5000;
    // The characters run from '!' (33) to 'z' (33 + 89 = 122) and start again, so the text has no
    // zero byte and a misplaced stretch would show.
    for (int i = 0; i < 5000; ++i) text5000 += static_cast<char>('!' + i % 90);
    const std::string reversed(text5000.rbegin(), text5000.rend());
    EXPECT_EQ(Both(kReverse, "reverse", {S(text5000.c_str())}), "'" + reversed + "'");

    // A text conversion, two "%n", two integers and no conversion at all: each is refused with a
    // single warning, and the text comes back unchanged, its "&#233;" included.
    for (const char* pattern : {"%s", "%n%n", "&#%d;%d", ""}) {
        EXPECT_EQ(Both(kEncodeUTF8, "encodeUTF8", {S("a&#233;b"), S(pattern)}), "'a&#233;b'") << pattern;
        EXPECT_EQ(Warnings(kEncodeUTF8, "encodeUTF8", {S("a&#233;b"), S(pattern)}, true).size(), 1u) << pattern;
    }
    // A match that reads its integer and fails later in the pattern copies the byte.
    EXPECT_EQ(Both(kEncodeUTF8, "encodeUTF8", {S("&#233x&#65;"), S("&#%d;")}), "'&#233xA'");

    // A blank or a sign in front does not count as a digit, so " 1", "-1" and "+f" give the byte
    // 0, "AA==". In "1g" the valid leading digit is kept, which gives the byte 1, "AQ==". Both
    // letter cases are read: "fF" is 255, "/w==". No input gives no output.
    const struct {
        const char* hexadecimal;
        const char* expected;
    } pairs[] = {{"zz", "'AA=='"}, {" 1", "'AA=='"}, {"-1", "'AA=='"}, {"+f", "'AA=='"},
                 {"1g", "'AQ=='"}, {"fF", "'/w=='"}, {"0x", "'AA=='"}, {"", "''"}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(Both(kEncodeBase64, "encodeBase64", {S(pair.hexadecimal), B(true)}), pair.expected) << pair.hexadecimal;
    }
}

TEST_F(StringNatives, ExplodeAppendsThePiecesAfterWhatTheTableHeld) {
    // An empty piece is kept at the start and in the middle, but not after a final delimiter:
    // ",a," gives '' and 'a'. If the delimiter is empty or does not occur, the answer is false and
    // the table is left alone, so "abc" is not added as a single piece.
    const struct Case {
        const char* text;
        const char* delimiter;
        std::string expected;
    } cases[] = {
        {",a,", ",", "true => z, '', 'a'"},
        {"a,,b", ",", "true => z, 'a', '', 'b'"},
        {"abc", ",", "false => z"},
        {"a::b:c", "::", "true => z, 'a', 'b:c'"},
        {"", ",", "false => z"},
        {"a,b", "", "false => z"},
    };
    // Each side gets a new table for each case, since the function appends and a shared table
    // would still hold the pieces of the run before.
    for (bool isNative : {true, false}) {
        for (const Case& test : cases) {
            AIVariable holder;
            holder.SetType(kAIVariableTypeTable);
            AIVariableArray* table = holder.GetTableValue();
            (*table)[table->AddEmpty(1)].SetStringValue(String("z"));
            const Arguments arguments = {S(test.text), H(kAIHandleKindTable, table), S(test.delimiter)};
            std::string text = isNative ? Native(kExplode, arguments)
                                        : Script(AIScriptAPI_String::GetInstance(), "explode", arguments);
            text += " => z";
            // Entry 0 is the "z" put in beforehand; the pieces must follow it from index 1.
            for (uint32_t i = 1; i < table->GetCount(); ++i) {
                text += std::string(", '") + (*table)[i].GetStringValue().GetBuffer() + "'";
            }
            EXPECT_EQ(text, test.expected) << test.text << (isNative ? " native" : " script");
        }
    }
    // No table: false.
    EXPECT_EQ(Both(kExplode, "explode", {S("a,b"), H(kAIHandleKindObject, object), S(",")}), "false");
}

// Hexadecimal text of the bytes.
std::string Hexadecimal(const unsigned char* bytes, size_t count) {
    std::string text;
    // Two digits and the terminating zero.
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        // The width of two keeps a leading zero, so the byte 10 is "0a". The bytes are unsigned,
        // so 255 prints as "ff" and is not widened with its sign.
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

TEST_F(StringNatives, DigestsAndBase64AgreeWithOpenSSLAndZlibOnRandomTexts) {
    // A fixed seed gives the same texts on each run, so a round number in a failure message can be
    // reproduced.
    std::mt19937 random(154);
    // Zero is left out because the texts are passed as C strings, and a zero byte would cut them
    // short of what the libraries are given.
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> length(0, 4096);
    // One key is shorter and one longer than SHA-1's block of 64 bytes. HMAC pads the first with
    // zeros but hashes the second before use, so both ways are covered.
    std::string key10;
    std::string key100;
    for (int i = 0; i < 10; ++i) key10 += static_cast<char>(byte(random));
    for (int i = 0; i < 100; ++i) key100 += static_cast<char>(byte(random));
    for (int round = 0; round < 1000; ++round) {
        // A round leaves several results in the pool, the longest of them Base64 texts of up to
        // 5464 characters, so each round starts with an empty one.
        Renew();
        std::string text(static_cast<size_t>(length(random)), '\0');
        for (char& c : text) c = static_cast<char>(byte(random));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        ASSERT_EQ(EVP_Digest(bytes, text.size(), digest, &size, EVP_md5(), nullptr), 1);
        EXPECT_EQ(Native(kMD5, {S(text.c_str())}), "'" + Hexadecimal(digest, size) + "'") << round;
        ASSERT_EQ(EVP_Digest(bytes, text.size(), digest, &size, EVP_sha1(), nullptr), 1);
        EXPECT_EQ(Native(kSHA1, {S(text.c_str())}), "'" + Hexadecimal(digest, size) + "'") << round;
        for (const std::string* key : {&key10, &key100}) {
            ASSERT_NE(HMAC(EVP_sha1(), key->data(), static_cast<int>(key->size()), bytes, text.size(), digest, &size),
                      nullptr);
            EXPECT_EQ(Native(kHMACSHA1, {S(text.c_str()), S(key->c_str())}), "'" + Hexadecimal(digest, size) + "'")
                << round;
        }
        char crc[9];
        // Eight digits with leading zeros, the form the native gives; the l in the format suits
        // the unsigned long that crc32 returns.
        std::snprintf(crc, sizeof(crc), "%08lx", crc32(0, bytes, static_cast<uInt>(text.size())));
        EXPECT_EQ(Native(kCRC32, {S(text.c_str())}), "'" + std::string(crc) + "'") << round;
        // Base64 writes 4 characters for each 3 bytes or part of them, and EVP_EncodeBlock adds a
        // terminating zero. For 4 bytes that is 4 * (6 / 3) + 1 = 9.
        std::string base64(4 * ((text.size() + 2) / 3) + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]), bytes,
                                            static_cast<int>(text.size()));
        // The returned length does not count the terminating zero, so this drops it along with any
        // spare room.
        base64.resize(static_cast<size_t>(written));
        EXPECT_EQ(Native(kEncodeBase64, {S(text.c_str()), B(false)}), "'" + base64 + "'") << round;
        // The same bytes spelled out in hexadecimal, with the flag true, must give the same Base64
        // as the raw text did.
        const std::string hexadecimal = Hexadecimal(bytes, text.size());
        EXPECT_EQ(Native(kEncodeBase64, {S(hexadecimal.c_str()), B(true)}), "'" + base64 + "'") << round;
    }
}

// A text result that does not fit what the string pool has left is a string without text, after the pool's
// error; the bytes it would have taken stay free.
TEST_F(StringNatives, AResultTooLongForThePoolIsAStringWithoutText) {
    // Three natives that build their result in different ways; each starts with an emptied pool,
    // since the test fills it on purpose.
    for (uint32_t slot : {kReverse, kFormat, kLower}) {
        Renew();
        uint32_t free = 0;
        Q3VX::AIVariable::StringPool::GetFreeBytes(free);
        ASSERT_GT(free, 8u);
        // Leaves 8 bytes. The twelve letters below need 13 with their terminating zero and do not
        // fit, while "abc" needs 4 and does.
        ASSERT_NE(Q3VX::AIVariable::StringPool::Allocate(free - 8), nullptr);
        const uint32_t used = Q3VX::AIVariable::StringPool::GetUsedSize();
        startLog->Clear();
        Q3VX::AIVariable results[2];
        // The call still reports one result, so a plug-in has to look at the result itself to
        // notice that the text is missing.
        ASSERT_EQ(CallSlot(slot, {S("abcdefghijkl")}, results), 1) << slot;
        EXPECT_EQ(results[0].GetType(), Q3VX::AIVariable::kTypeString) << slot;
        const char* text = "not read";
        // The text pointer is copied straight out of the variable's bytes, one pointer's size from
        // its start, so that null is not confused with an empty text. This ties the check to the
        // variable's layout. The starting value "not read" shows that the null really came from
        // the copy.
        std::memcpy(&text, reinterpret_cast<const unsigned char*>(&results[0]) + sizeof(void*), sizeof(text));
        EXPECT_EQ(text, nullptr) << slot;
        // Exactly one entry, at error level: the native must add no warning of its own to the
        // pool's message.
        ASSERT_EQ(startLog->Get().size(), 1u) << slot;
        EXPECT_EQ(startLog->Get()[0].level, 'E') << slot;
        EXPECT_EQ(Q3VX::AIVariable::StringPool::GetUsedSize(), used) << slot;
        // What fits still comes back.
        EXPECT_EQ(Native(slot, {S("abc")}), slot == kReverse ? "'cba'" : "'abc'") << slot;
    }
}

}  // namespace

}  // namespace StringNativesTestFile
