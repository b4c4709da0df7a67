// String patterns, replacement and the URL, HTML and code-point conversions.
#include "EngineCore/LowLevel/Core/Text/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PatternMatcher.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;

namespace {

using TestFixtures::Text;

// Checks String's wildcard and pattern searches, its replacement calls, and its URL, HTML and
// UTF-8 conversions, largely by tables of input and expected output. Subjects that may hold zero
// bytes are built one character at a time, because construction from a C string ends at the first
// zero. The fixture routes warnings into a shared list, so that a test can tell a pattern that was
// refused or given up from one that simply did not match. Tests that expect several warnings clear
// the list before each new search.
String Bytes(const std::string& bytes) {
    String s;
    for (char c : bytes) s += c;
    return s;
}

// Global because the callback is a plain function that carries no pointer to the fixture.
std::vector<std::string> g_warnings;

// The text is copied into a std::string, so the entry does not depend on how long the logger keeps
// its buffer.
void RecordWarning(int, const char* text) { g_warnings.push_back(text); }

// Collects the warnings logged during a test.
class StringText : public ::testing::Test {
protected:
    void SetUp() override {
        g_warnings.clear();
        Log::SetWarningCallback(RecordWarning);
    }
    // Removes the callback so that later tests no longer write to the list.
    void TearDown() override { Log::SetWarningCallback(nullptr); }
};

}  // namespace

TEST_F(StringText, MatchesWildcard) {
    struct Case {
        const char* text;
        const char* pattern;
        uint32_t start;
        bool caseSensitive;
        bool matches;
    };
    // A star stands for any run of bytes, the empty one included, while "?" is an ordinary
    // character. In "abcbd" the star of "a*bd" first tries the "b" at 1, fails on "c", and must go
    // on to the "b" at 3. A start equal to the length still lets "**" match, one beyond it does
    // not, and an empty text matches not even "*".
    const Case cases[] = {
        {"readme.txt", "*.txt", 0, true, true},      {"readme.txt", "*.TXT", 0, true, false},
        {"readme.txt", "*.TXT", 0, false, true},     {"readme.txt", "read*", 0, true, true},
        {"readme.txt", "*me*", 0, true, true},       {"readme.txt", "r*x", 0, true, false},
        {"readme.txt", "*", 0, true, true},          {"readme.txt", "readme.txt", 0, true, true},
        {"readme.txt", "readme", 0, true, false},    {"readme.txt", "?eadme.txt", 0, true, false},
        {"readme.txt", "**.t*t", 0, true, true},     {"readme.txt", "", 0, true, false},
        {"readme.txt", "me*", 4, true, true},        {"readme.txt", "**", 10, true, true},
        {"readme.txt", "a", 10, true, false},        {"readme.txt", "*", 11, true, false},
        {"", "*", 0, true, false},                   {"aXbXc", "a*X*c", 0, true, true},
        {"abcbd", "a*bd", 0, true, true},            {"abcbe", "a*bd", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(String(c.text).MatchesWildcard(c.pattern, c.start, c.caseSensitive), c.matches);
    }
    // Many stars over a long text that fails at its last byte: answered without trying every split.
    const String longText(std::string(5000, 'a').c_str());
    EXPECT_FALSE(longText.MatchesWildcard("*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST_F(StringText, FindPattern) {
    struct Case {
        std::string text;
        const char* pattern;
        uint32_t start;
        uint32_t end;
        bool found;
        uint32_t matchStart;
        uint32_t matchEnd;
    };
    const uint32_t kEnd = String::kEnd;
    // Positions count from the start of the whole text, and matchEnd is one past the last byte. An
    // end bound acts as the end of the text, so "%d$" with end 2 matches at 1 to 2. "%f(...)"
    // requires its group just before the match but leaves it out: in "a1x a2y" the group takes
    // "a2" at 4 and the match is the "y" at 6 to 7. For "%f[...]" both edges of the text count as
    // a byte outside the letters.
    const Case cases[] = {
        {"abc 123", "(%d+)", 0, kEnd, true, 4, 7},
        {"abc 123", "^%d", 0, kEnd, false, 0, 0},
        {"123 abc", "^%d+", 0, kEnd, true, 0, 3},
        {"abc", "%d*$", 0, kEnd, true, 3, 3},
        {"..word", "%f[%w]%w+", 0, kEnd, true, 2, 6},
        {"a x1x2y3y b", "%bxy", 0, kEnd, true, 2, 9},
        {"a]b", "[]]", 0, kEnd, true, 1, 2},
        {"ab1", "[^%a]", 0, kEnd, true, 2, 3},
        {"xxbcaz", "[a-c]+", 0, kEnd, true, 2, 5},
        {"key = v", "%a+%s*=", 0, kEnd, true, 0, 5},
        {"xaab", "(a)%1", 0, kEnd, true, 1, 3},
        {"ab x", "()x", 0, kEnd, true, 3, 4},
        {"aaab", "a-b", 0, kEnd, true, 0, 4},
        {"cb", "a?b", 0, kEnd, true, 1, 2},
        {"a.b", "%.", 0, kEnd, true, 1, 2},
        {"a$x", "$x", 0, kEnd, true, 1, 3},
        {"a\\b", "\\", 0, kEnd, true, 1, 2},
        {"1a2b3c", "%d", 3, kEnd, true, 4, 5},
        {"12345", "%d+", 0, 2, true, 0, 2},
        {"12345", "%d$", 0, 2, true, 1, 2},
        {"ab", "%f[%a]", 0, kEnd, true, 0, 0},
        {"ab", "%f[%A]", 0, kEnd, true, 2, 2},
        {std::string("a\0b", 3), "%z", 0, kEnd, true, 1, 2},
        {"a1x a2y", "%f(a%d)y", 0, kEnd, true, 6, 7},
        {"xabc", "%f(ab)c", 0, kEnd, true, 3, 4},
        {"xabd", "%f(ab)c", 0, kEnd, false, 0, 0},
        {"ab", "%f()b", 0, kEnd, true, 1, 2},
        {"a(x", "%f(%()x", 0, kEnd, true, 2, 3},
        {"abc", "%f((a)b)c", 0, kEnd, true, 2, 3},
        {"abab", "()%1", 0, kEnd, false, 0, 0},
        {"abc", "x", 0, kEnd, false, 0, 0},
        {"abc", "c", 3, kEnd, false, 0, 0},
        {"abc", "$", 3, kEnd, true, 3, 3},
        {"abc", "a", 4, kEnd, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " ~ " + c.pattern);
        const String s = Bytes(c.text);
        uint32_t matchStart = 99;
        uint32_t matchEnd = 99;
        EXPECT_EQ(s.FindPattern(c.pattern, matchStart, matchEnd, c.start, c.end), c.found);
        // Without a match the outputs keep their old values, here the marker 99.
        EXPECT_EQ(matchStart, c.found ? c.matchStart : 99u);
        EXPECT_EQ(matchEnd, c.found ? c.matchEnd : 99u);
    }
    // Not finding a match is a normal result and must not be logged, even for "()%1", whose
    // capture holds a position and no text.
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(StringText, MalformedPatternsWarnOnceAndFindNothing) {
    struct Case {
        const char* pattern;
        const char* warning;
    };
    const std::string tooMany = std::string(33, '(') + "a" + std::string(33, ')');
    std::string tooDeep;
    // The subject has no "x", so each "x*" matches nothing and the matcher goes one level deeper
    // until it reaches its limit.
    for (int i = 0; i < PatternMatcher::kMaxDepth; ++i) tooDeep += "x*";
    // The table keeps pointers into tooMany and tooDeep, so both must be complete before this
    // point and stay unchanged after it.
    const Case cases[] = {
        {"abc%", "malformed pattern (ends with `%')"},
        {"[a", "malformed pattern (missing `]')"},
        {"[%", "malformed pattern (missing `]')"},
        {"%b", "unbalanced pattern"},
        {"%bx", "unbalanced pattern"},
        {"%fx", "missing `[' or `(' after `%f' in pattern"},
        {"%f", "missing `[' or `(' after `%f' in pattern"},
        {"%f(ab", "malformed pattern (missing `)')"},
        {"%1", "invalid capture index"},
        {"(a%1)", "invalid capture index"},
        {"a)", "invalid capture index"},
        {tooMany.c_str(), "too many captures"},
        {tooDeep.c_str(), "pattern too complex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        g_warnings.clear();
        uint32_t matchStart = 99;
        uint32_t matchEnd = 99;
        // The subject starts with "abc" so that the matcher gets as far as the faulty end of
        // "abc%". It also offers several start positions, and still the fault may be reported only
        // once.
        EXPECT_FALSE(String("abc abc").FindPattern(c.pattern, matchStart, matchEnd));
        EXPECT_EQ(matchStart, 99u);
        // An ASSERT, because the next line reads element 0.
        ASSERT_EQ(g_warnings.size(), 1u);
        EXPECT_EQ(g_warnings[0], c.warning);
    }
}

// Nested repetitions that cannot match backtrack through a number of tries that grows as a power of the
// subject's length: the search gives up as too complex, once, instead of running for hours; a long search that
// needs few tries still finds its match.
TEST_F(StringText, RunawayBacktrackingGivesUp) {
    const String as(std::string(40, 'a').c_str());
    uint32_t matchStart = 99;
    uint32_t matchEnd = 99;
    // Nine stars can share up to 40 letters in C(49, 9), about two thousand million, ways from the
    // first position alone, and no split is followed by a "b".
    EXPECT_FALSE(as.FindPattern("a*a*a*a*a*a*a*a*a*b", matchStart, matchEnd));
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], "pattern too complex");
    g_warnings.clear();
    EXPECT_FALSE(as.FindPattern("a-a-a-a-a-a-a-a-b", matchStart, matchEnd));
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], "pattern too complex");

    g_warnings.clear();
    const String longText(std::string(65536, 'x').append("yz").c_str());
    // The lazy group grows by one byte per step and reaches "yz" after 65536 steps. That is long
    // but linear, so it must not be taken for a runaway search.
    EXPECT_TRUE(longText.FindPattern("(.-)yz$", matchStart, matchEnd));
    EXPECT_EQ(matchStart, 0u);
    EXPECT_EQ(matchEnd, 65538u);
    EXPECT_TRUE(longText.FindPattern("x*yz", matchStart, matchEnd));
    EXPECT_TRUE(g_warnings.empty());

    // Work inside one try counts too: a long run of single bytes compared at every position, and a large set
    // tested at every position, give up as well.
    const std::string longRun = std::string(100000, 'a') + ".b";
    // The set holds nothing but "b", so each "a" of the subject is checked against 50,000 entries
    // before it is rejected.
    const std::string largeSet = "[" + std::string(50000, 'b') + "]*c";
    // longRun fits at about 100,000 start positions and compares 100,000 bytes at each before it
    // fails, some ten thousand million steps in all.
    const String manyAs(std::string(200000, 'a').c_str());
    for (const std::string& pattern : {longRun, largeSet}) {
        g_warnings.clear();
        EXPECT_FALSE(manyAs.FindPattern(pattern.c_str(), matchStart, matchEnd));
        EXPECT_EQ(g_warnings, std::vector<std::string>{"pattern too complex"});
    }
}

TEST_F(StringText, Replace) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    // After a failed try the search moves on by one byte: "aab" is found at 1 in "aaab". After a
    // match it goes on behind it, so "aaaa" holds two "aa" and not three. An empty search text
    // changes nothing.
    const Case cases[] = {
        {"aaab", "aab", "X", "aX"}, {"aaaa", "aa", "b", "bb"},         {"foo", "o", "", "f"},
        {"", "a", "b", ""},         {"abc", "", "x", "abc"},            {"a.b.c", ".", "::", "a::b::c"},
        {"abc", "abc", "", ""},     {"xyz", "q", "r", "xyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String s(c.text);
        s.Replace(String(c.find), String(c.replacement));
        EXPECT_EQ(Text(s), c.result);
    }
    const String letters("abcdefghijklmnopqrstuvwxyz");
    String words("cat concat cat.");
    // The last argument lists the characters that make up words. The "cat" in "concat" follows an
    // "n" from the list and is left alone, while the one before the "." is replaced. With an empty
    // list, as below, no neighbour prevents a match.
    words.Replace(String("cat"), String("dog"), true, letters);
    EXPECT_EQ(Text(words), "dog concat dog.");
    String any("concat");
    any.Replace(String("cat"), String("dog"), true, String());
    EXPECT_EQ(Text(any), "condog");
    String self("same");
    // The search text is the string being changed, so it must stay readable until the replacement
    // is done.
    self.Replace(self, String("x"));
    EXPECT_EQ(Text(self), "x");

    String chars("a/b/c");
    chars.ReplaceChar('/', '\\');
    EXPECT_EQ(Text(chars), "a\\b\\c");
    chars.Reverse();
    EXPECT_EQ(Text(chars), "c\\b\\a");
    String longText(std::string(3000, 'a').append("b").c_str());
    longText.Reverse();
    EXPECT_EQ(longText.GetLength(), 3001u);
    EXPECT_EQ(longText.GetBuffer()[0], 'b');
}

TEST_F(StringText, URLEncoding) {
    struct Case {
        const char* decoded;
        const char* encoded;
    };
    // Only letters and digits pass unchanged. A space becomes "+", and all else in these cases,
    // even "_" and ".", becomes "%" with two upper-case hex digits.
    for (const Case& c : {Case{"a b-c", "a+b%2Dc"}, Case{"\xE9_.", "%E9%5F%2E"}, Case{"Az09", "Az09"}}) {
        String s(c.decoded);
        s.EncodeURL();
        EXPECT_EQ(Text(s), c.encoded);
        s.DecodeURL();
        EXPECT_EQ(Text(s), c.decoded);
    }
    // Decoding is more tolerant: lower-case digits work, an incomplete or invalid escape stays as
    // text, and "%00" is dropped. It makes a single pass, so "%2541" gives "%41" and not "A".
    for (const Case& c : {Case{"a ", "a+"}, Case{"%4", "%4"}, Case{"%G1", "%G1"}, Case{"xy", "x%00y"},
                          Case{"AB", "%41%42"}, Case{"%41", "%2541"}, Case{"%", "%"}, Case{"j", "%6a"}}) {
        String s(c.encoded);
        s.DecodeURL();
        EXPECT_EQ(Text(s), c.decoded) << c.encoded;
    }
    std::string every;
    // Starts at 1 because the C string made from these bytes would end at a zero.
    for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
    String all(every.c_str());
    all.EncodeURL();
    all.DecodeURL();
    EXPECT_EQ(Text(all), every);
}

TEST_F(StringText, HTMLEncoding) {
    struct Case {
        const char* text;
        const char* result;
    };
    // A space that follows a plain space becomes "&#160;", and the one after that is plain again,
    // so three spaces give " &#160; ". A UTF-8 sequence is written as one code point, while a lone
    // 0xE9 that begins no valid sequence is written by its byte value, 233.
    const Case encodes[] = {
        {"a  b", "a &#160;b"}, {"\xC3\xA9", "&#233;"},       {"<", "&#60;"},      {"   ", " &#160; "},
        {"\xE9", "&#233;"},    {"\xE2\x82\xAC", "&#8364;"},   {"a\tb", "a\tb"},    {"x&y", "x&#38;y"},
    };
    for (const Case& c : encodes) {
        String s(c.text);
        s.EncodeHTML();
        EXPECT_EQ(Text(s), c.result) << c.text;
    }
    // Numbers decode to UTF-8, names to a single byte: "&#8364;" gives three bytes and "&euro;"
    // just 0x80. 160 becomes a plain space, and a number that reads as 0 disappears, "&#x41;"
    // included. A name is recognised even if other text comes before the ";", as in "&ltx;", but
    // without any ";" it stays. Decoded text is not decoded again.
    const Case decodes[] = {
        {"&lt;b&gt;", "<b>"},
        {"&#65;", "A"},
        {"&#8364;", "\xE2\x82\xAC"},
        {"&euro;", "\x80"},
        {"&#x41;", ""},
        {"&unknown;", "&unknown;"},
        {"&amp;lt;", "&lt;"},
        {"&Icirc;x", "\xCEx"},
        {"&ltx;", "<x;"},
        {"&#160;", " "},
        {"&#1600;", "\xD9\x80"},
        {"a & b", "a & b"},
        {"&lt", "&lt"},
        {"&#0;", ""},
        {"&#99999;", "\xF0\x98\x9A\x9F"},
        {"&#99999999;", "&#99999999;"},  // no ";" among the seven bytes after the "&"
        {"&nbsp;", " "},
        {"&Aacute;", "\xC1"},
        {"&mdash;&quot;", "\x96\""},
        {"&&lt;", "&<"},
    };
    for (const Case& c : decodes) {
        String s(c.text);
        s.DecodeHTML();
        EXPECT_EQ(Text(s), c.result) << c.text;
    }
    const char* roundTrip = "Tom & Jerry <3 \"quotes\"  spaced \xE2\x82\xAC!";
    // The double space survives because its second half is encoded as 160 and comes back as a
    // plain space.
    String s(roundTrip);
    s.EncodeHTML();
    EXPECT_EQ(s.Find("<"), String::kNotFound);
    EXPECT_NE(s.Find("&#8364;"), String::kNotFound);
    s.DecodeHTML();
    EXPECT_EQ(Text(s), roundTrip);
}

TEST_F(StringText, EncodeUTF8) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* result;
    };
    // The pattern reads like a scanf format with one number, and each match becomes that code
    // point in UTF-8. Values outside the range, such as 0, -5 and 1114112, one above 0x10FFFF,
    // remove the match, but "&#12" lacks the literal ";" and stays. The split literal in the first
    // row keeps the "B" from being read as another hex digit.
    const Case cases[] = {
        {"A&#233;B", "&#%d;", "A\xC3\xA9" "B"},
        {"x\\u00e9y", "\\u%4x", "x\xC3\xA9y"},
        {"&#0;", "&#%d;", ""},
        {"&#1114112;", "&#%d;", ""},
        {"&#12", "&#%d;", "&#12"},
        {"&#-5;", "&#%d;", ""},
        {"100% 65", "100%% %d", "A"},
        {"U+20AC", "U+%X", "\xE2\x82\xAC"},
        {"", "&#%d;", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(String(c.text).EncodeUTF8(c.pattern)), c.result) << c.text;
    }
    EXPECT_TRUE(g_warnings.empty());

    // Patterns with anything but literal text around one integer conversion are refused.
    for (const char* pattern : {"%s", "%d%d", "abc", "%n", "%*d", "%ld", "%", "%5s", "%hhd", "%0d", "%c"}) {
        SCOPED_TRACE(pattern);
        g_warnings.clear();
        const String s("&#65;");
        // A refused pattern leaves the text as it was, with a single warning.
        EXPECT_EQ(Text(s.EncodeUTF8(pattern)), "&#65;");
        EXPECT_EQ(g_warnings.size(), 1u);
    }
}
