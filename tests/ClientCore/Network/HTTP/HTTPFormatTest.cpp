// Request bytes against hand-written fixtures, and the response, cookie, location and SOCKS readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ClientCore/Network/HTTP/HTTPFormat.h"

namespace HTTPFormatTestFile {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::String;

namespace {

// Takes the length from the buffer rather than from a terminator, so zero bytes survive; the SOCKS
// request below holds four of them.
std::string Text(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Adds the characters without the string's closing zero, so the body lengths expected below count
// the written text alone.
Buffer Bytes(const std::string& text) {
    Buffer buffer;
    buffer.AddData(static_cast<uint32_t>(text.size()), text.data());
    return buffer;
}

}  // namespace

// The mode changes only the lines that HTTPBuildGetHeaders makes. The request line, Host and
// User-Agent, which HTTPWriteGetRequest adds, end in CRLF in both modes, and so does the closing
// blank line.
TEST(HTTPFormat, GetRequestInBothLineEndModes) {
    struct Case {
        bool hostLineEnds;
        const char* cookie;
        const char* expected;
    };
    const Case cases[] = {
        {false, "",
         "GET /packs/a.vxk HTTP/1.0\r\nHost: h\r\nUser-Agent: Olvik3D WebPlayer\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: http://r/\r\n\r\n"},
        {true, "id=42;",
         "GET /packs/a.vxk HTTP/1.0\r\nHost: h\r\nUser-Agent: Olvik3D WebPlayer\r\n"
         "Content-Type: application/x-www-form-urlencoded\nConnection: close\nCookie: id=42;\nReferer: http://r/\n"
         "\r\n"},
    };
    for (const Case& c : cases) {
        String lines;
        // An empty cookie makes no Cookie line at all, and a cookie that is given goes before the
        // Referer.
        HTTPBuildGetHeaders(String(c.cookie), String("http://r/"), c.hostLineEnds, lines);
        Buffer out;
        // The path is cut from the URL but the Host line is the second argument as passed: the
        // URL's ":8080" does not show up in "Host: h".
        ASSERT_TRUE(HTTPWriteGetRequest(String("http://h:8080/packs/a.vxk"), String("h"), lines, &out));
        EXPECT_EQ(Text(out), c.expected);
    }
    // Without a buffer to write to, the writer answers false instead of failing on the null
    // pointer.
    EXPECT_FALSE(HTTPWriteGetRequest(String("http://h/"), String("h"), String(), nullptr));
}

// The data may open with header lines of its own, ended by an empty line. Either the whole block
// is taken, or none of it is and the data goes out unchanged as the body.
TEST(HTTPFormat, PostHeaderBlockIsTakenOnlyWhenEveryLineIsASafeField) {
    struct Case {
        const char* data;
        const char* expectedLines;
        // What is left to send once a block was taken. Content-Length counts this and not the data
        // passed in: 3 for "q=1" after an accepted block, but 22 when the refused "Content-Length:
        // 1", two line ends and "q=1" all stay in the body.
        const char* expectedBody;
    };
    const Case cases[] = {
        // The block's lines join the header lines (LF line ends); the caller's Referer replaces the default.
        {"Referer: r\nX-Y: 1\n\nq=1",
         "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: r\nX-Y: 1\n"
         "Content-Length: 3\r\n",
         "q=1"},
        // A line without a field name: every byte is body.
        {"a=1\nb: 2\n\nc",
         "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: http://r/\r\n"
         "Content-Length: 11\r\n",
         "a=1\nb: 2\n\nc"},
        // Fields that would change how the request is framed or whose it is are never taken from the data.
        {"Content-Length: 1\n\nq=1",
         "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: http://r/\r\n"
         "Content-Length: 22\r\n",
         "Content-Length: 1\n\nq=1"},
        {"Cookie: stolen=1\n\nq",
         "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: http://r/\r\n"
         "Content-Length: 19\r\n",
         "Cookie: stolen=1\n\nq"},
        {"X-A: 1\r\n\nq",
         "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: http://r/\r\n"
         "Content-Length: 10\r\n",
         "X-A: 1\r\n\nq"},
        // The SOAP marker anywhere selects the XML content type.
        {"a=<soap:x>",
         "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nReferer: http://r/\r\nContent-Length: 10\r\n",
         "a=<soap:x>"},
    };
    for (const Case& c : cases) {
        String lines;
        Buffer sent;
        // The builder fills both outputs: the header lines and the body that belongs to them. They
        // must be sent as a pair, since the lines already carry the length of that body.
        HTTPBuildPostHeaders(String(), String("http://r/"), Bytes(c.data), false, lines, sent);
        EXPECT_EQ(std::string(lines.GetBuffer()), c.expectedLines) << c.data;
        EXPECT_EQ(Text(sent), c.expectedBody) << c.data;
    }

    String lines;
    Buffer sent;
    // The same path with LF line ends, a cookie and no referer: the Referer line is left out, and
    // the cookie follows Content-Length.
    HTTPBuildPostHeaders(String("id=1;"), String(), Bytes("q=1"), true, lines, sent);
    Buffer out;
    ASSERT_TRUE(HTTPWritePostRequest(String("https://h/login"), String("h"), lines, sent, &out));
    // The body starts right after the CRLF blank line and gets no line end of its own, which keeps
    // it at the 3 bytes announced.
    EXPECT_EQ(Text(out),
              "POST /login HTTP/1.0\r\nHost: h\r\nUser-Agent: Olvik3D WebPlayer\r\n"
              "Content-Type: application/x-www-form-urlencoded\nConnection: close\nContent-Length: 3\nCookie: id=1;\n"
              "\r\nq=1");
}

TEST(HTTPFormat, UploadBodyAndResumeLine) {
    String lines;
    Buffer sent;
    // The quote in the file name would end the quoted filename parameter early, so it is sent as
    // an underscore. The data ends in a CRLF on purpose, to be told apart from the one that
    // belongs to the boundary.
    HTTPBuildUploadHeaders(String(), String(), Bytes("AB\r\n"), String("u\".bin"), false, lines, sent);
    // After "AB" come two CRLFs: the first is data, the second opens the closing boundary. A
    // receiver strips only the second, so the file arrives with its own line end.
    EXPECT_EQ(Text(sent),
              "--QuelFile\r\nContent-Disposition: form-data; name=\"KXFile\"; filename=\"u_.bin\"\r\n"
              "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n"
              "AB\r\n\r\n--QuelFile--\r\n");
    // The length covers the whole multipart body with its part headers and both boundaries, not
    // the 4 bytes of the file, so it is taken from the built buffer.
    EXPECT_EQ(std::string(lines.GetBuffer()),
              "Content-Type: multipart/form-data; boundary=QuelFile\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(sent.GetSize()) + "\r\n");

    String resume;
    // An offset of 1000 asks for everything from byte 1000 on, with the end left open. An empty
    // validator gives no If-Range line.
    HTTPMakeResumeLine(1000, String(), resume);
    EXPECT_STREQ(resume.GetBuffer(), "Range: bytes=1000-\r\n");
    // A transfer resumed past 4 GiB names its offset whole.
    HTTPMakeResumeLine(5000000000ull, String("\"v1\""), resume);
    // The second call replaces the text of the first. Cut to 32 bits, the offset would read
    // 705032704 and the server would send the wrong part.
    EXPECT_STREQ(resume.GetBuffer(), "Range: bytes=5000000000-\r\nIf-Range: \"v1\"\r\n");
}

// The validator a resume sends back: a strong entity tag as the server wrote it, else the date of the last change.
TEST(HTTPFormat, TheResumeValidatorIsAStrongTagAsSentElseTheDate) {
    // Unlike the plain ETag field, the tag keeps its quotes here because If-Range needs them.
    // Blanks around the value are dropped. A weak tag does not promise identical bytes, so it is
    // passed over for the date, and with no date the validator is empty.
    const struct {
        const char* fields;
        const char* validator;
    } cases[] = {
        {"ETag: \"a;1\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n", "\"a;1\""},
        {"etag:  \"x\" \t\r\n", "\"x\""},
        {"ETag: W/\"weak\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n", "Mon, 01 Jan 2024 00:00:00 GMT"},
        {"ETag: W/\"weak\"\r\n", ""},
        // A value that would break the request line it goes back in is no validator.
        {"ETag: \"a\x7F\"\r\nLast-Modified: Tue\r\n", "Tue"},
        {"ETag: \"a\x01\"\r\n", ""},
        {"Content-Length: 5\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // Starts out filled, so that the cases expecting an empty validator also prove that the
        // reader clears its output.
        String validator("left over");
        HTTPReadResumeValidator(String((std::string("HTTP/1.1 200 OK\r\n") + c.fields + "\r\n").c_str()), validator);
        EXPECT_STREQ(validator.GetBuffer(), c.validator);
    }
}

// The separator is written before a pair only when the form already holds something, so the result
// neither starts nor ends with '&'.
TEST(HTTPFormat, FormPairs) {
    Buffer form;
    EXPECT_TRUE(HTTPAddPostPair(form, String("a"), "1", 1, 0));
    // A pair without a name adds no text, and its "x" is missing from the result, yet the call
    // succeeds and the last argument still makes room for 64 bytes.
    EXPECT_TRUE(HTTPAddPostPair(form, String(), "x", 1, 64));
    EXPECT_GE(form.GetCapacity(), 64u);
    // A null value of length 0 is an empty value, not an error: the name and its '=' are still
    // written.
    EXPECT_TRUE(HTTPAddPostPair(form, String("b"), nullptr, 0, 0));
    EXPECT_EQ(Text(form), "a=1&b=");
}

// The split falls after the first empty line, whether lines end in LF or CRLF, and the empty line
// stays with the header. Until that line has arrived there is no split.
TEST(HTTPFormat, ResponseSplitStatusAndFields) {
    struct Case {
        const char* received;
        bool isSplit;
        const char* header;
        const char* body;
        bool isAccepted;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\nContent-Length: 2\n\nab", true, "HTTP/1.0 200 OK\nContent-Length: 2\n\n", "ab", true},
        {"HTTP/1.1 404 Not Found\r\n\r\nno", true, "HTTP/1.1 404 Not Found\r\n\r\n", "no", false},
        {"HTTP/1.1 200 OK\r\n\r\n", true, "HTTP/1.1 200 OK\r\n\r\n", "", true},
        {"HTTP/1.1 500 Oops\r\nX-Note: 200 OK\r\n\r\n", true, "HTTP/1.1 500 Oops\r\nX-Note: 200 OK\r\n\r\n", "", false},
        {"HTTP/1.1 200 OK\r\nContent-Le", false, "", "", false},
    };
    for (const Case& c : cases) {
        String header;
        Buffer body;
        ASSERT_EQ(HTTPSplitResponse(Bytes(c.received), header, body), c.isSplit) << c.received;
        if (!c.isSplit) continue;
        EXPECT_STREQ(header.GetBuffer(), c.header);
        EXPECT_EQ(Text(body), c.body);
        bool isAccepted = false;
        // The call answers whether the status could be read, and the verdict goes into the bool: a
        // 404 returns true and stores false. The output is an untyped address, so its type must
        // fit the field asked for.
        EXPECT_TRUE(HTTPParseHeaderField(header, kHTTPFieldStatus, &isAccepted));
        EXPECT_EQ(isAccepted, c.isAccepted) << c.received;
    }

    const String header(
        "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nSet-Cookie: id=42; Path=/\r\nSet-Cookie: lang=en\r\n"
        "ETag: \"v1\"\r\nLocation: \"http://n/x\"\r\n\r\n");
    int64_t length = -1;
    EXPECT_TRUE(HTTPParseHeaderField(header, kHTTPFieldContentLength, &length));
    EXPECT_EQ(length, 1234);
    // A length past 32 bits is read whole, not wrapped.
    EXPECT_TRUE(HTTPParseHeaderField(String("HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\n"),
                                     kHTTPFieldContentLength, &length));
    EXPECT_EQ(length, 5000000000ll);
    String cookies;
    EXPECT_TRUE(HTTPParseHeaderField(header, kHTTPFieldSetCookie, &cookies));
    // Each Set-Cookie line gives its text up to the first ';', then "; ". So "id=42; Path=/"
    // leaves "id=42; " and the attribute is gone.
    EXPECT_STREQ(cookies.GetBuffer(), "id=42; lang=en; ");
    String tag;
    EXPECT_TRUE(HTTPParseHeaderField(header, kHTTPFieldETag, &tag));
    // Read as a field, the tag loses its quotes; HTTPReadResumeValidator keeps them.
    EXPECT_STREQ(tag.GetBuffer(), "v1");
    String location;
    HTTPReadLocation(header, location);
    EXPECT_STREQ(location.GetBuffer(), "http://n/x");
    // The string still holds the address read above, so finding it empty shows that a header
    // without a Location clears it.
    HTTPReadLocation(String("HTTP/1.0 302 Found\r\n\r\n"), location);
    EXPECT_TRUE(location.IsEmpty());

    // A field that is missing leaves the caller's value alone, so a default set beforehand stays
    // in force.
    length = 7;
    EXPECT_FALSE(HTTPParseHeaderField(String("HTTP/1.0 200 OK\r\n\r\n"), kHTTPFieldContentLength, &length));
    EXPECT_EQ(length, 7);
    EXPECT_FALSE(HTTPParseHeaderField(String(), kHTTPFieldStatus, &length));

    // The first byte and the total of a range (0: not given); false when a range could not be joined to anything.
    const struct {
        // The total must lie past the last byte: 5000-9999 needs at least 10000, so 5000 is
        // refused. A '*' or a missing total reads as 0, but a written 0 is refused, as is a total
        // too large for 64 bits.
        const char* range;
        bool isRead;
        uint64_t first;
        uint64_t total;
    } ranges[] = {
        {"Content-Range: bytes 5000-9999/10000\r\n", true, 5000, 10000},
        {"Content-Range: bytes 5000000000-5000000009/5000000010\r\n", true, 5000000000ull, 5000000010ull},
        {"Content-Range: bytes 5000-9999/*\r\n", true, 5000, 0},
        {"Content-Range: bytes 5000-\r\n", true, 5000, 0},
        {"Content-Range: bytes 5000-9999/5000\r\n", false, 0, 0},
        {"Content-Range: bytes 5000-9999/0\r\n", false, 0, 0},
        {"Content-Range: bytes 5000-9999/99999999999999999999\r\n", false, 0, 0},
        {"Content-Range: items 5000-9999/10000\r\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.range);
        uint64_t first = 0;
        uint64_t total = 0;
        EXPECT_EQ(HTTPReadContentRange(String("HTTP/1.0 206 Partial Content\r\n") + c.range + "\r\n", first, total),
                  c.isRead);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(total, c.total);
    }
}

TEST(HTTPFormat, FieldsAreWholeLinesNamedInAnyCase) {
    // Each header is read for its length (-1: absent), its location and its cookies.
    struct Case {
        const char* fields;
        int64_t length;
        const char* location;
        const char* cookies;
    };
    const Case cases[] = {
        {"content-length: 12\r\nlocation: /x\r\nset-cookie: a=1\r\n", 12, "/x", "a=1; "},
        {"Access-Control-Expose-Headers: Content-Length, Location, Set-Cookie\r\nAge: 0\r\n"
         "Content-Length: 3000000\r\n",
         3000000, "", ""},
        {"X-Content-Length: 5\r\nContent-Location: /elsewhere\r\nX-Set-Cookie: z=9\r\n", -1, "", ""},
        {"Location: /files/a;b.bin?v=1;2\r\nContent-Length: 7;\r\n", 7, "/files/a;b.bin?v=1;2", ""},
        {"SET-COOKIE: a=1; Path=/\nSet-Cookie:b=2\nContent-Length:4\n", 4, "", "a=1; b=2; "},
        // A field's name is followed by its ':' at once; a line without its end is no field.
        {"Content-Length : 9\r\nLocation : /x\r\nSet-Cookie: c=3", -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // No blank line is added here, unlike in the tests above, so the last case can end in a
        // Set-Cookie line that was cut off before its line end.
        const String header((std::string("HTTP/1.1 302 Found\r\n") + c.fields).c_str());
        int64_t length = -1;
        // Where no length is expected the call must fail and leave the -1 in place, so the
        // comparison after it holds for both outcomes.
        EXPECT_EQ(HTTPParseHeaderField(header, kHTTPFieldContentLength, &length), c.length >= 0);
        EXPECT_EQ(length, c.length);
        String location;
        HTTPReadLocation(header, location);
        EXPECT_STREQ(location.GetBuffer(), c.location);
        String cookies;
        // The result is not checked because several cases have no cookie; the string then stays
        // empty, which the next line compares.
        HTTPParseHeaderField(header, kHTTPFieldSetCookie, &cookies);
        EXPECT_STREQ(cookies.GetBuffer(), c.cookies);
    }
    // An entity tag may hold a ';'.
    String tag;
    EXPECT_TRUE(HTTPParseHeaderField(String("HTTP/1.1 200 OK\r\netag: \"v;1\"\r\n\r\n"), kHTTPFieldETag, &tag));
    EXPECT_STREQ(tag.GetBuffer(), "v;1");
}

// The code is exactly three digits after the version on the first line, and anything else reads as
// 0. The phrase plays no part: "404 OK" is refused and a bare "200" is accepted.
TEST(HTTPFormat, StatusIsReadByItsCodeWhateverItsReasonPhrase) {
    struct Case {
        const char* header;
        uint32_t code;
        bool isAccepted;
    };
    const Case cases[] = {
        {"HTTP/1.0 302 Moved Temporarily\r\nLocation: /b\r\n\r\n", 302, true},
        {"HTTP/1.1 200 ok\r\n\r\n", 200, true},
        {"HTTP/1.1 200\r\n\r\n", 200, true},
        {"HTTP/1.1 206 partial content\n\n", 206, true},
        {"HTTP/1.0 204 No Content\r\n\r\n", 204, true},
        {"HTTP/1.1 301 Moved Permanently\r\n\r\n", 301, true},
        {"HTTP/1.1 303 See Other\r\n\r\n", 303, true},
        {"HTTP/1.1 307 Temporary Redirect\r\n\r\n", 307, true},
        {"HTTP/1.1 308 Permanent Redirect\r\n\r\n", 308, true},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", 304, false},
        {"HTTP/1.1 404 OK\r\n\r\n", 404, false},
        {"HTTP/1.1 500 Oops\r\nX-Note: 200 OK\r\n\r\n", 500, false},
        {"HTTP/1.1 2000 OK\r\n\r\n", 0, false},
        {"HTTP/1.1 20 OK\r\n\r\n", 0, false},
        {"HTTP/1.1 2x0 OK\r\n\r\n", 0, false},
        {"200 OK\r\n\r\n", 0, false},
        {"HTTP/1.1\r\n200 OK\r\n\r\n", 0, false},
    };
    for (const Case& c : cases) {
        const String header(c.header);
        EXPECT_EQ(HTTPReadStatusCode(header), c.code) << c.header;
        EXPECT_EQ(HTTPIsStatusAccepted(header), c.isAccepted) << c.header;
    }
    for (uint32_t code : {301u, 302u, 303u, 307u, 308u}) EXPECT_TRUE(HTTPIsRedirectStatus(code)) << code;
    // Being in the 300s is not enough: 304 carries no new address to follow, and 0 is what an
    // unreadable status line gives.
    for (uint32_t code : {0u, 200u, 300u, 304u, 305u, 306u, 309u}) EXPECT_FALSE(HTTPIsRedirectStatus(code)) << code;
}

TEST(HTTPFormat, CookieMerge) {
    String jar;
    HTTPMergeCookies(String("id=42; lang=en; "), jar);
    EXPECT_STREQ(jar.GetBuffer(), "id=42; lang=en;");
    // The old "id=42;" is cut out, leaving " lang=en;" with its leading blank, and "id=43;" is
    // added at the end. A renewed cookie so moves to the back and is never there twice.
    HTTPMergeCookies(String("id=43; "), jar);
    EXPECT_STREQ(jar.GetBuffer(), " lang=en;id=43;");
    // Text with neither a '=' nor a ';' is no cookie and leaves the jar as it was.
    HTTPMergeCookies(String("no-separator"), jar);
    EXPECT_STREQ(jar.GetBuffer(), " lang=en;id=43;");
}

TEST(HTTPFormat, SocksRequestAndReply) {
    Buffer request;
    const uint8_t address[4] = {127, 0, 0, 2};
    uint32_t value;
    // Copying the bytes keeps them in network order on any machine, which is how the request takes
    // the address; the port is passed as a plain number.
    std::memcpy(&value, address, 4);
    HTTPWriteSocks4Request(0x1F90, value, request);
    // The length is given because the literal holds zero bytes that would end it early. Port
    // 0x1F90 goes out high byte first, and the last zero closes an empty user name.
    EXPECT_EQ(Text(request), std::string("\x04\x01\x1F\x90\x7F\x00\x00\x02\x00", 9));

    const uint8_t granted[8] = {0, 0x5A, 0, 0, 0, 0, 0, 0};
    const uint8_t denied[8] = {0, 0x5B, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(HTTPReadSocks4Reply(granted, 8), kHTTPSocksGranted);
    EXPECT_EQ(HTTPReadSocks4Reply(denied, 8), kHTTPSocksDenied);
    // Two bytes already hold the result code, yet the reply counts as incomplete until all 8 are
    // there; otherwise the rest would be taken for the start of the HTTP response.
    EXPECT_EQ(HTTPReadSocks4Reply(granted, 2), kHTTPSocksIncomplete);
}

}  // namespace HTTPFormatTestFile
