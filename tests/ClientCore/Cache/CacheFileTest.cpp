// Tests of cache files: the KXC2 reader against hand-laid headers (content counts, the 254-byte limit, a
// missing Content-Length, truncated and lying headers), the writer's bytes, the KEC2 reader, the day-stamp
// age and the keep rule, and the comparison of response headers with an entry's validators.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CacheTestSupport.h"
#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using namespace CacheTest;
using Nalvora::ClientCore::CacheEntry;
using Nalvora::ClientCore::CacheManager;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::String;
using TestFixtures::TempFolder;
using TestFixtures::Text;

using TestFixtures::S;

// Feeds hand-built bytes to the KXC2 reader through one file and one entry. The entry is kept
// between calls within a test, so what a refused header leaves in it can be seen too.
class CacheFile : public ::testing::Test {
protected:
    // Writes the bytes and reads them back as a KXC2 file.
    bool Accepts(const std::string& bytes) {
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns bool. Each call overwrites the same file.
        EXPECT_TRUE(m_folder.Write("item", bytes));
        return m_entry.ReadCacheHeader(S(m_folder.Path("item")));
    }

    TempFolder m_folder;
    CacheEntry m_entry;
};

// The file must be exactly as long as header plus Content-Length: 24 + 10 = 34 bytes pass, while
// 35, 33 and the bare 24 are refused. This is how a cut or overlong download is told from a whole
// one.
TEST_F(CacheFile, AHeaderIsAcceptedOnlyWithExactlyTheAnnouncedContent) {
    const std::string header = Kxc2(7, "a.vxk", " x", "", "10");
    ASSERT_EQ(header.size(), 24u);
    EXPECT_TRUE(Accepts(header + std::string(10, 'c')));
    EXPECT_EQ(m_entry.GetHeaderSize(), 24u);
    // The validators keep the blank that follows the colon in a response header, so " x" must come
    // back with it.
    EXPECT_EQ(Text(m_entry.GetLastModified()), " x");
    EXPECT_EQ(Text(m_entry.GetETag()), "");
    EXPECT_EQ(Text(m_entry.GetContentLength()), "10");
    EXPECT_EQ(m_entry.GetDayStamp(), 7u);

    EXPECT_FALSE(Accepts(header + std::string(11, 'c')));
    EXPECT_FALSE(Accepts(header + std::string(9, 'c')));
    EXPECT_FALSE(Accepts(header));
}

TEST_F(CacheFile, HeadersUpTo254BytesAreAccepted) {
    // 15 + 235 + 2 + 0 + 2 = 254, its line feed at offset 253.
    const std::string largest = Kxc2(1, std::string(235, 'n'), " x", "", "10");
    ASSERT_EQ(largest.size(), 254u);
    ASSERT_EQ(largest[253], '\n');
    EXPECT_TRUE(Accepts(largest + std::string(10, 'c')));

    // One more letter in the name moves the line feed to offset 254 and the size to 255, one past
    // the limit. The content length is still right, so only the header's size can cause the
    // refusal.
    const std::string tooLarge = Kxc2(1, std::string(236, 'n'), " x", "", "10");
    ASSERT_EQ(tooLarge.size(), 255u);
    EXPECT_FALSE(Accepts(tooLarge + std::string(10, 'c')));
    // The size is stored before it is judged, so a refused header leaves its 255 in the entry;
    // callers have to go by the return value.
    EXPECT_EQ(m_entry.GetHeaderSize(), 255u);
}

// Each case breaks one rule of the layout: 4 magic bytes, a 4-byte stamp, the 2-byte header size
// H, four texts with a length byte each, and a line feed at H - 1.
TEST_F(CacheFile, MalformedHeadersAreRefusedWithoutReadingPastTheirBytes) {
    // The sound header the cases are cut from: 24 bytes, the name's length byte at offset 10, its
    // letters from 11 to 15 and the line feed at 23. Cut to 13 bytes, it announces five letters
    // but holds two.
    const std::string good = Kxc2(1, "a.vxk", " x", "", "10");
    struct Case {
        const char* what;
        // The whole file, content included where a case has some. Ten content bytes follow where
        // the length would otherwise fit, so that the refusal is due to the damaged part. The name
        // length 0xC8 claims 200 bytes inside a header of 24, and a Content-Length of 5 starting
        // at offset 21 would run over the line feed.
        std::string bytes;
    } cases[] = {
        // A download cut before its size was known carries no Content-Length.
        {"no Content-Length", Kxc2(1, "a.vxk", " x", "", "")},
        {"three bytes", "KXC"},
        {"magic only", "KXC2"},
        {"cut inside the name", good.substr(0, 13)},
        {"cut before the line feed", good.substr(0, 23)},
        {"other magic", "KXC3" + good.substr(4) + std::string(10, 'c')},
        {"line feed elsewhere", good.substr(0, 23) + "x" + std::string(10, 'c')},
        {"name longer than H", "KXC2" + U32(1) + U16(24) + std::string(1, '\xC8') + good.substr(11) +
                                   std::string(10, 'c')},
        {"Content-Length past the line feed", "KXC2" + U32(1) + U16(24) + Field("a.vxk") + Field(" x") +
                                                  Field("") + std::string(1, '\x05') + "10\n" +
                                                  std::string(10, 'c')},
        {"H below the fixed part", "KXC2" + U32(1) + U16(3) + std::string(20, '\n')},
        {"Content-Length not a number", Kxc2(1, "a.vxk", " x", "", "ab") + std::string(10, 'c')},
    };
    for (const Case& c : cases) EXPECT_FALSE(Accepts(c.bytes)) << c.what;
    // A file that cannot be opened is refused like a damaged one.
    EXPECT_FALSE(m_entry.ReadCacheHeader(S(m_folder.Path("missing"))));
}

// Kxc2 lays the bytes out on its own, so writer and reader are held to the same layout and not
// merely to each other.
TEST_F(CacheFile, TheWriterLaysOutTheHeaderByteForByte) {
    m_entry.SetName(S("a.vxk"));
    m_entry.SetLastModified(S(" x"));
    m_entry.SetContentLength(S("10"));
    Buffer header;
    // No ETag was set; it is still written, as a text of length 0.
    ASSERT_TRUE(m_entry.BuildCacheHeader(7, header));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.GetData()), header.GetSize()),
              Kxc2(7, "a.vxk", " x", "", "10"));
}

// A length not known yet keeps blanks: 19, or fewer where the header would pass 254 bytes. The count written over
// them is read back; one longer than the blanks leaves them, and such a file is not taken.
TEST_F(CacheFile, BlanksKeptForALengthTakeTheCountRightAligned) {
    const std::string longName(226, 'n');  // 15 + 226 + 2 = 243: 11 bytes of room
    const struct {
        std::string name, length;
        // Always the full width kept: "10" becomes 17 blanks and two digits in a field of 19, and
        // 9 blanks and two digits where only 11 bytes are left.
        std::string field;  // the Content-Length text written
        bool isTaken;       // with as many content bytes as the length says
    } cases[] = {
        {"a.vxk", "", std::string(19, ' '), false},
        {"a.vxk", "10", std::string(17, ' ') + "10", true},
        {"a.vxk", "5000000000", std::string(9, ' ') + "5000000000", true},
        {longName, "10", std::string(9, ' ') + "10", true},
        {longName, "123456789012", std::string(11, ' '), false},
    };
    // A new entry for each case, so that no name or length is carried over from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CacheEntry entry;
        entry.SetName(S(c.name));
        entry.SetLastModified(S(" x"));
        entry.SetContentLength(S(c.length));
        Buffer header;
        // The last argument asks for the blanks; without it the length is written just as it is,
        // as in the test above.
        ASSERT_TRUE(entry.BuildCacheHeader(7, header, true));
        const std::string bytes(reinterpret_cast<const char*>(header.GetData()), header.GetSize());
        // Twelve digits do not fit the 11 bytes left beside the long name. The field stays blank
        // then, since a shortened number would announce a wrong size.
        EXPECT_EQ(bytes, Kxc2(7, c.name, " x", "", c.field));
        EXPECT_LE(bytes.size(), 254u);
        // The ten-digit length is not read back: accepting it would take a file with 5000000000
        // content bytes.
        if (c.length.size() <= 2 || !c.isTaken) {
            // The taken cases both say "10" and get ten content bytes. A field of blanks alone is
            // no number, so those headers are refused even with no content behind them.
            EXPECT_EQ(Accepts(bytes + std::string(c.isTaken ? 10 : 0, 'c')), c.isTaken);
        }
    }
}

// The short form has no stamp, name or length, so its content starts at offset 4 and nothing but
// the magic can be checked.
TEST_F(CacheFile, AShortHeaderIsTheFourMagicBytes) {
    ASSERT_TRUE(m_folder.Write("empty", "KEC2"));
    ASSERT_TRUE(m_folder.Write("other", "KXC2"));
    EXPECT_TRUE(m_entry.ReadShortCacheHeader(S(m_folder.Path("empty"))));
    EXPECT_EQ(m_entry.GetHeaderSize(), 4u);
    EXPECT_FALSE(m_entry.ReadShortCacheHeader(S(m_folder.Path("other"))));
    EXPECT_FALSE(m_entry.ReadShortCacheHeader(S(m_folder.Path("missing"))));
    // The two refused files leave the size of the last accepted header in place.
    EXPECT_EQ(m_entry.GetHeaderSize(), 4u);
}

// For these entries the calls succeed without touching the disk: the path names no file, and the
// header size stays 0.
TEST_F(CacheFile, ExternalAndMemoryEntriesReadNothing) {
    m_entry.SetFlags(CacheEntry::kFlagExternal);
    EXPECT_TRUE(m_entry.ReadCacheHeader(S(m_folder.Path("missing"))));
    EXPECT_TRUE(m_entry.ReadShortCacheHeader(S(m_folder.Path("missing"))));
    EXPECT_EQ(m_entry.GetHeaderSize(), 0u);
    // Cleared first, so that the memory kind alone has to bring about the same result.
    m_entry.ClearFlags(CacheEntry::kFlagExternal);
    m_entry.SetKind(CacheEntry::kKindMemory);
    EXPECT_TRUE(m_entry.ReadCacheHeader(S(m_folder.Path("missing"))));
    // Succeeds although the entry was given neither a name nor a path.
    EXPECT_TRUE(m_entry.WriteCacheHeader(1));
}

// A stamp is a day of the year from 0 to 365. One later than today is taken to be from the year
// before: 360 seen on day 5 gives 365 - 360 + 5 = 10 days.
TEST(CacheAge, StampsAgeAcrossTheYearsEnd) {
    struct Case {
        int32_t stamp, today, age;
        // The limit lies between the cases of 30 and 31 days: an entry of 30 days is still kept,
        // one of 31 is expired.
        bool expired;
    } cases[] = {{360, 5, 10, false}, {4, 35, 31, true}, {7, 7, 0, false}, {5, 35, 30, false}, {0, 365, 365, true},
                 {365, 0, 0, false},
                 // Stamps that name no day of the year, as a damaged file holds them (the lowest one overflowed).
                 {366, 5, CacheEntry::kNoDayAge, true}, {-1, 0, CacheEntry::kNoDayAge, true},
                 {INT32_MIN, 75, CacheEntry::kNoDayAge, true}, {INT32_MAX, 365, CacheEntry::kNoDayAge, true}};
    CacheManager manager;
    for (const Case& c : cases) {
        // The extreme stamps would overflow a plain 32-bit subtraction, so they have to be sorted
        // out before the age is worked out.
        EXPECT_EQ(CacheEntry::GetAgeInDays(c.stamp, c.today), c.age) << c.stamp << " on " << c.today;
        // Sets the manager's idea of today, so that the result does not depend on the date of the
        // test run.
        manager.SetDayForTests(c.today);
        EXPECT_EQ(manager.IsExpired(c.stamp), c.expired) << c.stamp << " on " << c.today;
    }
}

// Deciding whether a file may stay in the folder is looser than accepting its content: the header
// must be whole and young enough, but the content is not counted.
TEST(CacheKeepRule, CurrentFullHeadersAndEveryShortFileAreKept) {
    TempFolder folder;
    CacheManager manager;
    // Day 35 makes stamp 30 five days old and stamp 4 thirty-one, just past the limit.
    manager.SetDayForTests(35);
    // 24 bytes; the cases below cut it at 20, before its end, or replace the line feed at offset
    // 23.
    const std::string header = Kxc2(30, "a.vxk", " x", "", "10");
    struct Case {
        const char* what;
        // Short files carry no stamp, so they cannot expire and pass by their four magic bytes
        // alone. A KXC2 stamp of 0x80000000 becomes a negative day number, which counts as
        // expired.
        std::string bytes;
        bool kept;
    } cases[] = {
        {"current", header + "0123456789", true},
        // Size and Content-Length are not the keep rule's business.
        {"short content", header + "01", true},
        {"expired", Kxc2(4, "a.vxk", " x", "", "10") + "0123456789", false},
        {"stamp of no day", Kxc2(0x80000000u, "a.vxk", " x", "", "10") + "0123456789", false},
        {"H of 255", Kxc2(1, std::string(236, 'n'), " x", "", "10"), false},
        {"no line feed at H - 1", header.substr(0, 23) + "x0123456789", false},
        {"H past the bytes", header.substr(0, 20), false},
        {"stamp cut", "KXC2" + U16(35), false},
        {"a 0-byte item's short file", "KEC2", true},
        {"short file", "KEC2content", true},
        {"no magic", "KXC3" + header.substr(4) + "0123456789", false},
        {"three bytes", "KEC", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        // One file is rewritten for all the cases, so each judgement rests on the bytes of its own
        // case.
        ASSERT_TRUE(folder.Write("file", c.bytes));
        EXPECT_EQ(manager.IsValidCacheFile(S(folder.Path("file"))), c.kept) << c.what;
    }
    EXPECT_FALSE(manager.IsValidCacheFile(S(folder.Path("missing"))));
}

// The scan applies the keep rule to the files in the folder and deletes what it refuses; with true
// it deletes the kept ones as well.
TEST(CacheKeepRule, TheFolderCleaningDeletesWhatTheRuleRefuses) {
    TempFolder folder;
    ASSERT_TRUE(folder.MakeFolder("cache"));
    ASSERT_TRUE(folder.Write("cache/current", Kxc2(30, "a.vxk", " x", "", "2") + "ab"));
    ASSERT_TRUE(folder.Write("cache/expired", Kxc2(4, "b.vxk", " x", "", "2") + "ab"));
    ASSERT_TRUE(folder.Write("cache/stored", "KEC2"));
    ASSERT_TRUE(folder.Write("cache/stray", "not a cache file"));
    CacheManager manager;
    // Day and folder have to be set before the scan, which judges the files by both. On day 35 the
    // stamps 30 and 4 fall on either side of the limit.
    manager.SetDayForTests(35);
    manager.SetCacheFolder(S(folder.Path("cache")));
    manager.ScanCacheFolder(false);
    // The folder helper gives the text "<missing>" for a file that is not there, so any other
    // answer shows that the file survived.
    EXPECT_NE(folder.Read("cache/current"), "<missing>");
    EXPECT_NE(folder.Read("cache/stored"), "<missing>");
    EXPECT_EQ(folder.Read("cache/expired"), "<missing>");
    EXPECT_EQ(folder.Read("cache/stray"), "<missing>");
    // The same two files have just passed the rule, so their loss is due to the argument alone.
    manager.ScanCacheFolder(true);
    EXPECT_EQ(folder.Read("cache/current"), "<missing>");
    EXPECT_EQ(folder.Read("cache/stored"), "<missing>");
}

// A key is 17 characters long, and its first two groups of 8 come from different halves of the
// text. Changing just the second half of the text leaves the first group as it was.
TEST(CacheFileNames, KeysOfBothHalvesAndApplicationFolders) {
    using Nalvora::ClientCore::MakeStringKey;
    const std::string first = Text(MakeStringKey(S("abcdXXXX")));
    const std::string second = Text(MakeStringKey(S("abcdYYYY")));
    ASSERT_EQ(first.size(), 17u);
    EXPECT_NE(first.substr(8, 8), second.substr(8, 8));
    EXPECT_EQ(first.substr(0, 8), second.substr(0, 8));
    // The key's own last character is the 1 checked below; the 0 is added here, which gives the
    // folder name its ending of "10".
    const std::string folder = Text(MakeStringKey(S("MyApplication"))) + "0";
    EXPECT_EQ(folder.substr(folder.size() - 2), "10");
}

// --- Response headers against the entry's validators ---

struct HeaderCase {
    const char* what;
    // Set on the entry directly, not read from the file, so a case can store a validator that
    // disagrees with the header on disk.
    std::string lastModified, etag, contentLength;  // stored before the check
    std::string response;
    // Counted as file size less header size, and compared with the announced length: 10 bytes
    // against "11" fails even though stored and received lengths agree.
    uint32_t contentBytes;  // in the cache file after its 24-byte header
    bool result;
    // What the entry holds after the check. A received Etag or Content-Length replaces the stored
    // one even when the check fails, so the entry then describes the new response.
    std::string etagAfter, contentLengthAfter;
    // Mismatches of Last-Modified, Etag and the file's size are logged with both values. A
    // Content-Length that is missing or differs from the stored one fails without a line.
    std::string logLine;  // expected in the log; empty: no CheckCacheHeader line
};

// Last-Modified and Etag fail the check only when both sides have a value and the two differ,
// while a full response also needs a Content-Length equal to the stored one and to the bytes in
// the file. A 206 answer skips the length, since it announces only the remaining part.
TEST(CacheCheckHeader, ResponsesAreComparedWithTheStoredValidators) {
    // The status line for a full response. An empty response has none, names no field that could
    // differ, and passes.
    const std::string ok = "HTTP/1.0 200 OK\r\n";
    // Stored values start with a blank because the text after the colon is kept as sent:
    // "Content-Length: 10" is compared as " 10".
    const HeaderCase cases[] = {
        {"Content-Length alone", "", "", " 10", ok + "Content-Length: 10\r\n\r\n", 10, true, "", " 10", ""},
        {"empty stored Content-Length", "", "", "", ok + "Content-Length: 10\r\n\r\n", 10, false, "", " 10", ""},
        {"line feeds only", "", "", " 10", "HTTP/1.0 200 OK\nContent-Length: 10\n\n", 10, true, "", " 10", ""},
        {"ETag is not Etag", " x", " \"a\"", " 10",
         ok + "Last-Modified: x\r\nETag: \"b\"\r\nContent-Length: 10\r\n", 10, true, " \"a\"", " 10", ""},
        {"Etag recorded", "", "", " 10", ok + "Etag: \"b\"\r\nContent-Length: 10\r\n", 10, true, " \"b\"", " 10",
         ""},
        {"Etag mismatch", "", " \"a\"", " 10", ok + "Etag: \"b\"\r\nContent-Length: 10\r\n", 10, false, " \"b\"",
         " 10", "CheckCacheHeader failed due to ETag field :  \"a\" -  \"b\""},
        // A value that would retitle and clear the terminal reaches the log spelled out; the entry keeps it as sent.
        {"hostile Etag", "", " \"a\"", " 10", ok + "Etag: \x1b]0;x\x07\x1b[2J\r\nContent-Length: 10\r\n", 10, false,
         " \x1b]0;x\x07\x1b[2J", " 10", "CheckCacheHeader failed due to ETag field :  \"a\" -  \\x1b]0;x\\x07\\x1b[2J"},
        {"hostile Last-Modified", " x", "", " 10", ok + "Last-Modified: \x1b[2J\r\nContent-Length: 10\r\n", 10, false,
         "", " 10", "CheckCacheHeader failed due to LastModified field :  x -  \\x1b[2J"},
        // Field names in any case, as the HTTP client reads them.
        {"content-length in lower case", "", "", " 10", ok + "content-length: 10\r\n", 10, true, "", " 10", ""},
        {"LAST-MODIFIED in upper case", " x", "", " 10", ok + "LAST-MODIFIED: y\r\nContent-length: 10\r\n", 10, false,
         "", " 10", "CheckCacheHeader failed due to LastModified field :  x -  y"},
        {"a field's name in another's value", "", "", " 10",
         ok + "Vary: Content-Length\r\nContent-Length: 10\r\n", 10, true, "", " 10", ""},
        {"resumed transfer skips the length", " x", "", " 99", "HTTP/1.0 206 Partial Content\r\nLast-Modified: x\r\n",
         10, true, "", " 99", ""},
        {"no Content-Length", " x", "", " 10", ok + "Last-Modified: x\r\n", 10, false, "", " 10", ""},
        {"Last-Modified mismatch", " x", "", " 10", ok + "Last-Modified: y\r\nContent-Length: 10\r\n", 10, false,
         "", " 10", "CheckCacheHeader failed due to LastModified field :  x -  y"},
        {"file shorter than announced", "", "", " 11", ok + "Content-Length: 11\r\n", 10, false, "", " 11",
         "CheckCacheHeader failed due to ContentLength field : 11 - 10"},
        {"Content-Length changed", "", "", " 10", ok + "Content-Length: 12\r\n", 10, false, "", " 12", ""},
        {"no line end", " x", "", " 10", ok + "Content-Length: 10", 10, false, "", " 10", ""},
        {"empty response", " x", "", " 10", "", 10, true, "", " 10", ""},
    };
    TempFolder folder;
    for (const HeaderCase& c : cases) {
        // The header on disk is the same 24 bytes each time; only the number of content bytes
        // behind it changes.
        ASSERT_TRUE(folder.Write("item", Kxc2(1, "a.vxk", " x", "", "10") + std::string(c.contentBytes, 'c')));
        // Made before the check, so that it is recording when the line is written.
        LogRecorder log;
        CacheEntry entry;
        entry.SetPath(S(folder.Path("item")));
        // The check subtracts this from the file's size, so it has to match the header written
        // above.
        entry.SetHeaderSize(24);
        entry.SetLastModified(S(c.lastModified));
        entry.SetETag(S(c.etag));
        entry.SetContentLength(S(c.contentLength));
        EXPECT_EQ(entry.CheckCacheHeader(S(c.response)), c.result) << c.what;
        // Set whatever the outcome, so the flag says that a response was looked at, not that it
        // matched.
        EXPECT_TRUE(entry.HasFlags(CacheEntry::kFlagHeadersChecked)) << c.what;
        EXPECT_EQ(Text(entry.GetETag()), c.etagAfter) << c.what;
        EXPECT_EQ(Text(entry.GetContentLength()), c.contentLengthAfter) << c.what;
        if (c.logLine.empty()) {
            // Looks for the common beginning of the messages, so a mismatch logged for any field
            // fails a case that expects silence.
            EXPECT_FALSE(log.Has("CheckCacheHeader failed")) << c.what << "\n" << LogRecorder::Text();
        } else {
            // The expected line holds the stored value first and then the received one, with
            // control characters spelled out as in \x1b, while the entry keeps the raw bytes.
            EXPECT_TRUE(log.Has(c.logLine)) << c.what << "\n" << LogRecorder::Text();
        }
    }
}

}  // namespace
