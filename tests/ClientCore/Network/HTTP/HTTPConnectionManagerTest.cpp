// Transfers against loopback servers: queueing, redirects, failures and time-outs, resumption, cancelling,
// high descriptors, TLS verification, the SOCKS 4 fall-back, and peers that drip, stay silent or never resolve.
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "EngineCore/LowLevel/Core/System/System.h"
#include "HTTPTestSupport.h"

namespace HTTPConnectionManagerTestFile {

using namespace HTTPTestSupport;
using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::String;

namespace {

// Makes bytes that depend on their position, so a lost, doubled or shifted piece of a body shows
// up in a comparison. The values at 0, 1 and 2 are 0, 131 and 6 (262 & 0xFF). Without the i / 251
// term the text would repeat after 256 bytes, and a shift by 256 would go unnoticed.
std::string Pattern(size_t size) {
    std::string text(size, 0);
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return text;
}

// Takes the text before the first carriage return. With none, find gives npos and the whole
// request comes back.
std::string RequestLine(const std::string& request) { return request.substr(0, request.find('\r')); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Adds nothing to HTTPFixture; it gives these tests their own suite name, while http, network, Get
// and Pump come from the base.
class HTTPConnectionManagerTest : public HTTPFixture {};

TEST_F(HTTPConnectionManagerTest, OneActiveChannelRunsRequestsOneAfterAnother) {
    HTTPTestServer server([](const std::string& request) { return Reply::Ok(RequestLine(request)); });
    Recording recordings[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Get(URL(server.Port(), ("/" + std::to_string(i)).c_str()), recordings[i]));
    }
    // Get only queues: until Pump runs, the three requests are still waiting.
    EXPECT_EQ(http->GetQueuedRequestCount(), 3u);
    uint32_t mostActive = 0;
    ASSERT_TRUE(Pump([&] {
        // The stop condition doubles as a probe, sampling the number of active channels each time
        // Pump evaluates it.
        mostActive = std::max(mostActive, http->GetActiveChannelCount());
        return recordings[2].isEnded;
    }));
    // The test leaves the channel limit alone, so this also fixes the fixture's starting limit at
    // one.
    EXPECT_EQ(mostActive, 1u);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The server must see the requests in the order they were queued, and each recording must
        // hold the echo of its own request line.
        EXPECT_EQ(RequestLine(requests[i]), "GET /" + std::to_string(i) + " HTTP/1.0");
        EXPECT_EQ(recordings[i].body, "GET /" + std::to_string(i) + " HTTP/1.0");
        EXPECT_FALSE(recordings[i].isRefused);
    }
    // The Host field carries the name without the port, although the URL asked for has one.
    EXPECT_TRUE(Contains(requests[0], "\r\nHost: 127.0.0.1\r\nUser-Agent: Olvik3D WebPlayer\r\n"));
}

TEST_F(HTTPConnectionManagerTest, ResponsesSplitAcrossWritesAndWithoutLength) {
    HTTPTestServer server([](const std::string& request) {
        Reply reply;
        if (Contains(request, "/split")) {
            reply = Reply::Ok("body");
            // Cuts the head inside its status line. In a line of the form HTTP/1.x 200 OK, the
            // first 12 characters end right behind the status code, so the parser has to wait for
            // the rest.
            reply.splitHeadAt = 12;
        } else {
            // The lines end in bare line feeds and no length is given, so the close of the
            // connection is what marks the end of the 70000 bytes.
            reply.head = "HTTP/1.0 200 OK\n\n";
            reply.body = Pattern(70000);
        }
        return reply;
    });
    Recording split;
    Recording unsized;
    ASSERT_TRUE(Get(URL(server.Port(), "/split"), split));
    ASSERT_TRUE(Get(URL(server.Port(), "/unsized"), unsized));
    ASSERT_TRUE(Pump([&] { return split.isEnded && unsized.isEnded; }));
    EXPECT_EQ(split.body, "body");
    EXPECT_EQ(unsized.body, Pattern(70000));
    EXPECT_FALSE(unsized.isRefused);
}

TEST_F(HTTPConnectionManagerTest, LaterResponsesCarryNoByteOfALargerOneBeforeThem) {
    // Each request starts with the body storage the one before it left behind: only its own bytes may come.
    HTTPTestServer server([](const std::string& request) {
        Reply reply;
        if (Contains(request, "/large")) {
            // 3u << 20 is 3,145,728 bytes, far more than the answers after it, so leftovers in the
            // storage would have plenty of room to show.
            reply = Reply::Ok(Pattern(3u << 20));
        } else if (Contains(request, "/short")) {
            reply = Reply::Ok("short");
        } else if (Contains(request, "/empty")) {
            reply = Reply::Ok("");
        } else {
            // Without a length the client cannot cut the body to size by the header; it has to
            // know how many bytes really arrived.
            reply.head = "HTTP/1.0 200 OK\r\n\r\n";
            reply.body = "unsized";
        }
        return reply;
    });
    Recording recordings[4];
    const char* const paths[] = {"/large", "/short", "/empty", "/unsized"};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Get(URL(server.Port(), paths[i]), recordings[i]));
    // Waiting for the last request is enough, because with one active channel the earlier ones
    // have ended before it starts.
    ASSERT_TRUE(Pump([&] { return recordings[3].isEnded; }));
    EXPECT_EQ(recordings[0].body, Pattern(3u << 20));
    EXPECT_EQ(recordings[1].body, "short");
    EXPECT_EQ(recordings[2].body, "");
    EXPECT_EQ(recordings[3].body, "unsized");
    for (const Recording& recording : recordings) EXPECT_FALSE(recording.isRefused);
}

TEST_F(HTTPConnectionManagerTest, PathOnlyRedirectKeepsTheTargetAndOnlyTheLastAnswerIsDelivered) {
    ServerIdentity identity("localhost", false);
    const char* anchor = identity.authorityPEM.c_str();
    // Makes the test's own authority a trust anchor; without it the https round would end in a
    // refused certificate.
    HTTPRequest::SetTestTrustAnchors(&anchor, 1);
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        HTTPTestServer server(
            [](const std::string& request) {
                // The blank after /a makes this match the whole target, so the follow-up request
                // for /b gets the final answer.
                if (Contains(request, "GET /a ")) {
                    Reply reply;
                    // The redirect has a body of its own, so the check for final below also shows
                    // that the 5 bytes of moved were not passed on.
                    reply.head = "HTTP/1.0 302 Found\r\nLocation: /b\r\nContent-Length: 5\r\n\r\n";
                    reply.body = "moved";
                    return reply;
                }
                return Reply::Ok("final");
            },
            secure ? &identity : nullptr);
        Recording recording;
        // The name has to be localhost, since that is the name the identity was made for.
        ASSERT_TRUE(Get(URL(server.Port(), "/a", "localhost", secure), recording));
        ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
        EXPECT_EQ(recording.body, "final");
        EXPECT_FALSE(recording.isRefused);
        const std::vector<std::string> requests = server.Requests();
        // Both requests reached the same server, so the path-only Location kept scheme, host and
        // port; in the secure round the second one went over TLS too.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(RequestLine(requests[1]), "GET /b HTTP/1.0");
        EXPECT_TRUE(Contains(requests[1], "\r\nHost: localhost\r\n"));
    }
}

TEST_F(HTTPConnectionManagerTest, CrossHostRedirectCarriesOnlyTheNewHostsCookieAndNoBody) {
    HTTPTestServer next([](const std::string&) { return Reply::Ok("next"); });
    const std::string location = URL(next.Port(), "/next", "localhost");
    HTTPTestServer first([&](const std::string&) {
        Reply reply;
        // The redirect also sets a cookie, which belongs to the host that sent it and not to the
        // target.
        reply.head = "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nSet-Cookie: moved=1\r\n\r\n";
        return reply;
    });
    // The jars are looked up by host name without a port. Each starts with a different cookie, so
    // a mix-up can be read from the request text.
    ClientServerList& servers = network->GetClientServerList();
    servers.AddHost(String("127.0.0.1"), String("a=1;"));
    servers.AddHost(String("localhost"), String("b=2;"));

    Recording recording;
    // The value added here becomes part of the form the next Post sends.
    http->AddPostValue(String("PWD"), String("secret"));
    ASSERT_TRUE(http->Post(String(URL(first.Port(), "/login").c_str()), String(), &Recording::OnData, &recording,
                           nullptr));
    ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
    EXPECT_EQ(recording.body, "next");
    ASSERT_EQ(first.RequestCount(), 1u);
    EXPECT_TRUE(Contains(first.Requests()[0], "Cookie: a=1;\r\n"));
    ASSERT_EQ(next.RequestCount(), 1u);
    const std::string redirected = next.Requests()[0];
    // A POST answered with 302 goes on as a GET, so the form with the password stays behind.
    EXPECT_EQ(RequestLine(redirected), "GET /next HTTP/1.0");
    EXPECT_TRUE(Contains(redirected, "Cookie: b=2;\r\n"));
    // The three checks cover the old host's stored cookie, the cookie it set with the redirect,
    // and the posted value.
    EXPECT_FALSE(Contains(redirected, "a=1"));
    EXPECT_FALSE(Contains(redirected, "moved"));
    EXPECT_FALSE(Contains(redirected, "secret"));
    // The redirecting host's cookie went to its own jar only.
    EXPECT_STREQ(servers.FindHost(String("127.0.0.1"))->cookie.GetBuffer(), "a=1;moved=1;");
    EXPECT_STREQ(servers.FindHost(String("localhost"))->cookie.GetBuffer(), "b=2;");
}

TEST_F(HTTPConnectionManagerTest, AnswersLeadToTheFileTheirFieldsAndLocationsName) {
    HTTPTestServer other([](const std::string&) { return Reply::Ok("other host"); });
    // The files the server holds (wrong neighbours among them) and the answers that lead to them.
    const std::map<std::string, std::string> files = {
        {"/files/a;b.bin", Pattern(2000)}, {"/files/a", Pattern(1500)},       {"/files/page?v=2", "second version"},
        {"/files/1k.bin", Pattern(1024)},  {"/files/up/d.bin", "dot segments"},
        {"/files/a%20b%09c%C3%A9.bin", Pattern(700)}, {"/files/already%20encoded%20x", "kept encoded"},
    };
    // The argument may hold several header lines joined by CRLF, as /lower does; the lambda adds
    // the end of the last line and the blank line.
    const auto redirect = [](const std::string& field) { return "HTTP/1.1 302 Found\r\n" + field + "\r\n\r\n"; };
    // Relative targets resolve against the path of the request without its query. From
    // /files/q?next=/a/b, 1k.bin gives /files/1k.bin, and from /files/deep/page, ./../up/./d.bin
    // gives /files/up/d.bin. A Location of ?v=2 keeps the path and replaces the query. In
    // /exposed, Content-Length first appears as the value of another field, which must not be read
    // as the length.
    const std::map<std::string, std::string> heads = {
        {"/lower", redirect("location: /files/a;b.bin\r\ncontent-length: 0")},
        {"/semicolon", redirect("Location: /files/a;b.bin")},
        {"/exposed", "HTTP/1.1 200 OK\r\nAccess-Control-Expose-Headers: Content-Length\r\nAge: 0\r\n"
                     "Content-Length: 30000\r\n\r\n"},
        {"/files/page", redirect("Location: ?v=2")},
        {"/files/elsewhere", redirect("Location: //localhost:" + std::to_string(other.Port()) + "/other/x.bin")},
        {"/files/q?next=/a/b", redirect("Location: 1k.bin")},
        {"/files/deep/page", redirect("Location: ./../up/./d.bin")},
        {"/files/anchor", redirect("Location: 1k.bin#part2")},
        {"/spaced", redirect("Location: /files/a b\tc\xC3\xA9.bin")},
        {"/half-encoded", redirect("Location: /files/already%20encoded x")},
    };
    HTTPTestServer server([&](const std::string& request) {
        const std::string line = RequestLine(request);
        // Cuts the target out of the request line: GET and its blank take 4 characters, and the
        // last blank stands before the version. For GET /lower HTTP/1.0 that blank is at 10, so 6
        // characters are taken, /lower.
        const std::string target = line.substr(4, line.rfind(' ') - 4);
        Reply reply;
        // As a strict server does, a request line of other than three parts of printable ASCII is refused.
        const bool isPrintable = std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c < 127; });
        // A proper line has exactly two blanks. One left unescaped in the target would make three
        // and earn the 400.
        if (std::count(line.begin(), line.end(), ' ') != 2 || !isPrintable) {
            reply.head = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            return reply;
        }
        // This answer stands unless a table below knows the target, so a wrongly resolved Location
        // ends in a refused transfer rather than in a plausible body.
        reply.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        const auto head = heads.find(target);
        const auto file = files.find(target);
        // The redirects and special heads are looked up before the files.
        if (head != heads.end()) {
            reply.head = head->second;
            // Among the entries of heads this one is no redirect, so it needs the body its length
            // announces.
            if (target == "/exposed") reply.body = Pattern(30000);
        } else if (file != files.end()) {
            reply = Reply::Ok(file->second);
        }
        return reply;
    });
    struct Case {
        const char* path;
        std::string body;
    };
    // The wrong neighbours tell misreadings apart: cutting /files/a;b.bin at the semicolon would
    // deliver the 1500 bytes of /files/a instead of 2000.
    const Case cases[] = {
        {"/lower", files.at("/files/a;b.bin")},
        {"/semicolon", files.at("/files/a;b.bin")},
        {"/exposed", Pattern(30000)},
        {"/files/page", "second version"},
        {"/files/elsewhere", "other host"},
        {"/files/q?next=/a/b", Pattern(1024)},
        {"/files/deep/page", "dot segments"},
        {"/files/anchor", Pattern(1024)},
        // Blanks, tabs and UTF-8 go out as %XX, whether a Location or the URL asked for holds them; a '%' stays.
        {"/spaced", Pattern(700)},
        {"/files/a b\tc\xC3\xA9.bin", Pattern(700)},
        {"/half-encoded", "kept encoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Recording recording;
        ASSERT_TRUE(Get(URL(server.Port(), c.path), recording));
        ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
        EXPECT_FALSE(recording.isRefused);
        // The size is compared on its own so that a mismatch prints two numbers; the comparison
        // after it would print no bytes of a binary body.
        EXPECT_EQ(recording.body.size(), c.body.size());
        EXPECT_TRUE(recording.body == c.body);
    }
    // Only the /files/elsewhere case leads here. Its Location starts with two slashes, so it names
    // a host and port and takes the scheme from the request.
    ASSERT_EQ(other.RequestCount(), 1u);
    EXPECT_EQ(RequestLine(other.Requests()[0]), "GET /other/x.bin HTTP/1.0");
    EXPECT_TRUE(Contains(other.Requests()[0], "\r\nHost: localhost\r\n"));
    // The fragment stays with the client.
    for (const std::string& request : server.Requests()) EXPECT_FALSE(Contains(RequestLine(request), "#"));
}

TEST_F(HTTPConnectionManagerTest, StatusLinesOfCommonServersAreTakenOrFollowed) {
    // Each path answers with one status line; "/final" names the request that reached it.
    HTTPTestServer server([](const std::string& request) {
        struct Answer {
            const char* path;
            const char* statusLine;
        };
        static const Answer answers[] = {
            {"/moved-temporarily ", "HTTP/1.0 302 Moved Temporarily"}, {"/see-other ", "HTTP/1.1 303 See Other"},
            {"/permanent ", "HTTP/1.1 308 Permanent Redirect"},       {"/moved ", "HTTP/1.1 301 moved permanently"},
            {"/temporary ", "HTTP/1.1 307 TEMPORARY REDIRECT"},
        };
        for (const Answer& answer : answers) {
            // The blank that ends each table path keeps /moved from also matching
            // /moved-temporarily.
            if (!Contains(RequestLine(request), answer.path)) continue;
            Reply reply;
            reply.head = std::string(answer.statusLine) + "\r\nLocation: /final\r\nContent-Length: 5\r\n\r\n";
            reply.body = "moved";
            return reply;
        }
        Reply reply;
        if (Contains(request, " /lower-case ")) {
            // The reason phrase is in lower case, and the body must still be taken: the code
            // decides, not the words.
            reply.head = "HTTP/1.1 200 ok\r\nContent-Length: 4\r\n\r\n";
            reply.body = "body";
        } else if (Contains(request, " /teapot ")) {
            reply.head = "HTTP/1.1 418 I'm a teapot\r\nContent-Length: 3\r\n\r\n";
            reply.body = "tea";
        } else {
            const size_t body = request.find("\r\n\r\n");
            // Echoes the request line, a blank and whatever follows the header. A GET has no body,
            // so its echo ends in the blank, as in the expected texts below; a form sent again
            // would appear there as A=1.
            reply = Reply::Ok(RequestLine(request) + (body == std::string::npos ? "" : " " + request.substr(body + 4)));
        }
        return reply;
    });
    struct Case {
        const char* path;
        bool isPost;
        const char* body;  // what the owner receives; empty when the transfer is refused
    };
    const Case cases[] = {
        {"/moved-temporarily", false, "GET /final HTTP/1.0 "},
        {"/lower-case", false, "body"},
        {"/see-other", false, "GET /final HTTP/1.0 "},
        {"/see-other", true, "GET /final HTTP/1.0 "},  // 303: the page is fetched, the form is not sent again
        {"/permanent", false, "GET /final HTTP/1.0 "},
        {"/permanent", true, "POST /final HTTP/1.0 A=1"},  // 308 keeps the method and the body
        {"/moved", false, "GET /final HTTP/1.0 "},
        {"/temporary", true, "POST /final HTTP/1.0 A=1"},
        {"/teapot", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.isPost ? "POST " : "GET ") + c.path);
        Recording recording;
        const String url(URL(server.Port(), c.path).c_str());
        if (c.isPost) {
            // The name and value added before the Post make up its body, A=1.
            http->AddPostValue(String("A"), String("1"));
            ASSERT_TRUE(http->Post(url, String(), &Recording::OnData, &recording, nullptr));
        } else {
            ASSERT_TRUE(Get(URL(server.Port(), c.path), recording));
        }
        ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
        // An empty expected body stands for a refusal. The 418 answer does have 3 bytes, tea, and
        // none of them may arrive.
        EXPECT_EQ(recording.isRefused, c.body[0] == 0);
        EXPECT_EQ(recording.body, c.body);
    }
}

TEST_F(HTTPConnectionManagerTest, RefusedRedirectsFail) {
    ServerIdentity identity("localhost", false);
    const char* anchor = identity.authorityPEM.c_str();
    HTTPRequest::SetTestTrustAnchors(&anchor, 1);
    HTTPTestServer plain([](const std::string&) { return Reply::Ok("plain"); });
    // The address is plain http, so the secure server's redirect to it would leave TLS.
    const std::string downgrade = URL(plain.Port(), "/", "localhost");
    HTTPTestServer secure(
        [&](const std::string& request) {
            Reply reply;
            // A request for /loop is sent to /loop again, on the same secure server, until the
            // client gives up.
            reply.head = "HTTP/1.0 302 Found\r\nLocation: " +
                         (Contains(request, "/down") ? downgrade : std::string("/loop")) + "\r\n\r\n";
            return reply;
        },
        &identity);
    WarningRecorder warnings;
    Recording down;
    Recording loop;
    ASSERT_TRUE(Get(URL(secure.Port(), "/down", "localhost", true), down));
    ASSERT_TRUE(Get(URL(secure.Port(), "/loop", "localhost", true), loop));
    ASSERT_TRUE(Pump([&] { return down.isEnded && loop.isEnded; }));
    EXPECT_TRUE(down.isRefused);
    EXPECT_TRUE(loop.isRefused);
    // The refused target must not even be contacted.
    EXPECT_EQ(plain.RequestCount(), 0u);
    // The request for /down is sent once. The one for /loop is sent once and then again for each
    // redirect allowed, which makes 2 + kMaxRedirects together.
    EXPECT_EQ(secure.RequestCount(), 2u + HTTPConnectionManager::kMaxRedirects);
    EXPECT_EQ(WarningRecorder::Count("redirect refused (https to http)"), 1);
    EXPECT_EQ(WarningRecorder::Count("too many redirects"), 1);
}

TEST_F(HTTPConnectionManagerTest, ALocationOfControlBytesEndsTheRequestPromptlyAndEscaped) {
    // 60,000 bytes of 0x01 after the slash: the lines that end the request name its address, without a raw control
    // byte. With an escape that built a new buffer for every byte, the update that ended it held the thread for
    // minutes.
    HTTPTestServer server([](const std::string& request) {
        Reply reply;
        reply.head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        // The first request gets the long Location, and anything else a 404, so the transfer ends
        // in a refusal whether or not the new address is requested.
        if (Contains(request, "GET /moved ")) {
            reply.head = "HTTP/1.0 302 Found\r\nLocation: /" + std::string(60000, '\x01') + "\r\n\r\n";
        }
        return reply;
    });
    WarningRecorder warnings;
    Recording recording;
    ASSERT_TRUE(Get(URL(server.Port(), "/moved"), recording));
    // Counts the processor time of this thread, so waiting for the server or for a busy machine
    // does not add to the 10 seconds allowed.
    const double start = TestFixtures::ThreadProcessorSeconds();
    ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
    EXPECT_LT(TestFixtures::ThreadProcessorSeconds() - start, 10.0);
    EXPECT_TRUE(recording.isRefused);
    EXPECT_GE(WarningRecorder::Count(URL(server.Port(), "/")), 1);
    EXPECT_EQ(WarningRecorder::Count("\x01"), 0);
}

TEST_F(HTTPConnectionManagerTest, StalledOrTruncatedTransfersFail) {
    HTTPTestServer server([](const std::string& request) {
        // The head announces 1000 bytes, but both paths stop after 600: one connection then stays
        // open and silent, the other closes.
        Reply reply = Reply::Ok(Pattern(1000));
        if (Contains(request, "/stall")) reply.stallAfter = 600;
        if (Contains(request, "/close")) reply.closeAfter = 600;
        return reply;
    });
    http->SetMaxActive(2);
    // The stalled transfer meets a time-out of a second; the one that closes early, a time-out that only a hang
    // meets, however late a loaded machine runs the server's close.
    struct Case {
        const char* path;
        const char* line;
        uint32_t timeoutSeconds;
    };
    // The limit is a duration from the test support; its count is handed on as a number of
    // seconds.
    const uint32_t hangSeconds = static_cast<uint32_t>(TestFixtures::kEventLimit.count());
    for (const Case& c : {Case{"/stall", " timeout", 1}, Case{"/close", " failed", hangSeconds}}) {
        SCOPED_TRACE(c.path);
        // Set before the request is made, since the two cases need different time-outs.
        network->SetSocketTimeout(c.timeoutSeconds);
        WarningRecorder warnings;
        // Starts from pending, so that finding none at the end shows that the failed transfer
        // reset the status.
        network->GetClientServerList().networkStatus = kNetworkStatusPending;
        Recording recording;
        const std::string url = URL(server.Port(), c.path);
        ASSERT_TRUE(Get(url, recording));
        ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
        EXPECT_TRUE(recording.isRefused);
        // Bytes that came before the failure may already have been delivered, so the test sets an
        // upper bound and not an exact size.
        EXPECT_LE(recording.body.size(), 600u);
        // The wording tells the two ends apart: a silent peer gives the address with timeout, an
        // early close the address with failed.
        EXPECT_EQ(WarningRecorder::Count(url + c.line, 102), 1);
        EXPECT_EQ(network->GetClientServerList().networkStatus, kNetworkStatusNone);
    }
}

TEST_F(HTTPConnectionManagerTest, RefusedStatusAndRefusedConnectionFail) {
    HTTPTestServer server([](const std::string&) {
        Reply reply;
        reply.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n";
        reply.body = "gone";
        return reply;
    });
    // The callback answers false, so the refused connection is given up and not tried again.
    network->SetConnectionFailureCallback([](void*) { return false; }, nullptr);
    Recording missing;
    Recording refused;
    ASSERT_TRUE(Get(URL(server.Port(), "/missing"), missing));
    const RefusingPort closed;
    // Port 0 would mean that no closed port was found, and the request below would prove nothing.
    ASSERT_NE(closed.Port(), 0);
    ASSERT_TRUE(Get(URL(closed.Port(), "/"), refused));
    // Raised after both requests are queued but before the first Pump, so the two may run side by
    // side.
    http->SetMaxActive(2);
    ASSERT_TRUE(Pump([&] { return missing.isEnded && refused.isEnded; }));
    EXPECT_TRUE(missing.isRefused);
    EXPECT_TRUE(refused.isRefused);
    // The 404 comes with 4 bytes of body, which must not be handed over as if they were the file.
    EXPECT_TRUE(missing.body.empty());
}

namespace {

// Knows no name.
bool NoAddress(const char*, uint32_t&) { return false; }

}  // namespace

// A failed transfer tells its owner why, in words a user reads, once and before its refusal is delivered: the
// server's refusing status, the refused connection (not retried here), the refused certificate, the name without an
// address.
TEST_F(HTTPConnectionManagerTest, AFailedTransferTellsItsOwnerWhy) {
    HTTPTestServer missing([](const std::string&) {
        Reply reply;
        reply.head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return reply;
    });
    // A redirect that names no place to go: its body is not the file asked for, so nothing is delivered.
    HTTPTestServer nowhere([](const std::string&) {
        Reply reply;
        reply.head = "HTTP/1.0 301 Moved Permanently\r\nContent-Length: 5\r\n\r\n";
        reply.body = "moved";
        return reply;
    });
    const RefusingPort closed;
    ASSERT_NE(closed.Port(), 0);
    // The second argument makes the certificate self-signed, and no trust anchor is set for it in
    // this test.
    ServerIdentity selfSigned("localhost", true);
    HTTPTestServer secure([](const std::string&) { return Reply::Ok("secret"); }, &selfSigned);
    // With this resolver in place no name it is asked for has an address. The localhost case still
    // gets as far as its certificate, as its expected reason shows, so that name does not depend
    // on the resolver.
    SocketConnector::SetResolverForTests(&NoAddress);
    network->SetConnectionFailureCallback([](void*) { return false; }, nullptr);
    // Puts a Recording and the reasons given under one context, so that the order of the two
    // callbacks can be observed.
    struct Told {
        Recording recording;
        std::vector<std::string> reasons;
        bool isToldFirst = false;
        static void OnFailure(const char* reason, void* context, void*) {
            Told& self = *static_cast<Told*>(context);
            self.reasons.push_back(reason);
            // True when the refusal has not been recorded yet at the moment the reason arrives,
            // which is the order the owner relies on.
            self.isToldFirst = !self.recording.isRefused;
        }
        static int32_t OnData(const void* data, int32_t length, int64_t contentLength, bool complete,
                              const char* header, void* context, void* other) {
            // The context is the Told object, so the call is passed on with the address of the
            // Recording inside it.
            return Recording::OnData(data, length, contentLength, complete, header,
                                     &static_cast<Told*>(context)->recording, other);
        }
    };
    const struct {
        std::string url;
        std::string reason;
    } cases[] = {
        {URL(missing.Port(), "/x.vxk"), "the server answered 404 Not Found"},
        {URL(nowhere.Port(), "/x.vxk"), "the server answered 301 Moved Permanently without a Location"},
        {URL(closed.Port(), "/x.vxk"), "the connection was refused"},
        {URL(secure.Port(), "/x.vxk", "localhost", true), "the server's certificate was refused"},
        {"http://nowhere.test/x.vxk", "the name nowhere.test was not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Told told;
        HTTPRequestCallbacks callbacks;
        callbacks.data = &Told::OnData;
        // The same pointer reaches both callbacks as their context argument.
        callbacks.dataContext1 = &told;
        callbacks.failure = &Told::OnFailure;
        ASSERT_TRUE(http->Get(String(c.url.c_str()), String(), callbacks));
        ASSERT_TRUE(Pump([&] { return told.recording.isEnded; }));
        EXPECT_TRUE(told.recording.isRefused);
        EXPECT_EQ(told.recording.body, "");
        // Comparing with a list of one checks the wording and also that the reason was given
        // exactly once.
        EXPECT_EQ(told.reasons, std::vector<std::string>{c.reason});
        EXPECT_TRUE(told.isToldFirst);
    }
    // The resolver is set through a static function and would otherwise stay in force for the
    // tests after this one.
    SocketConnector::SetResolverForTests(nullptr);
}

TEST_F(HTTPConnectionManagerTest, SuspendedTransferResumesWithARangeWhateverTheServerAnswers) {
    const std::string file = Pattern(20000);
    for (const bool honoursRange : {true, false}) {
        SCOPED_TRACE(honoursRange ? "206" : "200");
        // A strict server: a line of the request ended by a bare LF gets 400.
        HTTPTestServer server([&](const std::string& request) {
            // Goes through the line feeds of the request one by one and looks at the byte before
            // each.
            for (size_t at = request.find('\n'); at != std::string::npos; at = request.find('\n', at + 1)) {
                // The test for position 0 comes first, so that request[at - 1] is not read before
                // the start of the text.
                if (at == 0 || request[at - 1] != '\r') {
                    Reply refusal;
                    refusal.head = "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
                    return refusal;
                }
            }
            // The same version every time: a whole answer's first bytes are those already delivered.
            const std::string tag = "ETag: \"v1\"\r\n";
            const size_t range = request.find("Range: bytes=");
            // Without a Range this is the first request. It gets the whole file's head but only
            // 5000 bytes, the same count at which the recording suspends, so the resumed request
            // has to start at 5000.
            if (range == std::string::npos) {
                Reply reply = Reply::Ok(file, tag);
                reply.stallAfter = 5000;
                return reply;
            }
            // The searched text is 13 characters long, so the number starts right behind it; stoul
            // stops at the dash and reads 5000 from 5000-.
            const size_t first = std::stoul(request.substr(range + 13));
            // A server may ignore the range and send the file from its start. The client then has
            // to skip the 5000 bytes its owner already has.
            if (!honoursRange) return Reply::Ok(file, tag);
            Reply reply;
            // For a first byte of 5000 this gives bytes 5000-19999/20000 and a length of 15000.
            reply.head = "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                         std::to_string(file.size() - 1) + "/" + std::to_string(file.size()) +
                         "\r\nContent-Length: " + std::to_string(file.size() - first) + "\r\n" + tag + "\r\n";
            reply.body = file.substr(first);
            return reply;
        });
        Recording recording;
        recording.suspendAfter = 5000;
        ASSERT_TRUE(Get(URL(server.Port(), "/file"), recording));
        ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
        EXPECT_FALSE(recording.isRefused);
        EXPECT_TRUE(recording.hasSuspended);
        EXPECT_EQ(recording.body.size(), file.size());
        EXPECT_TRUE(recording.body == file);
        // The length told to the owner is that of the whole file, 20000, even when the last answer
        // announced only the remaining 15000.
        EXPECT_EQ(recording.contentLength, static_cast<int32_t>(file.size()));
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_FALSE(Contains(requests[0], "Range:"));
        // If-Range repeats the tag of the first answer, which asks for the rest only if the file
        // is still that version. Both lines must end in CRLF to get past the strict server.
        EXPECT_TRUE(Contains(requests[1], "\r\nRange: bytes=5000-\r\nIf-Range: \"v1\"\r\n\r\n"));
    }
}

TEST_F(HTTPConnectionManagerTest, CancelAllLeavesFreeChannelsAndAStoppedWorker) {
    HTTPTestServer server([](const std::string&) {
        Reply reply = Reply::Ok(Pattern(1000));
        // Each answer stops after 10 of its 1000 bytes, so no transfer ends by itself before the
        // cancel.
        reply.stallAfter = 10;
        return reply;
    });
    // Ten requests meet eight channels, so the cancel has to deal with running and with waiting
    // ones.
    http->SetMaxActive(8);
    Recording recordings[10];
    for (Recording& recording : recordings) ASSERT_TRUE(Get(URL(server.Port(), "/"), recording));
    // Waits until some requests have reached the server; cancelling earlier might only empty the
    // queue.
    ASSERT_TRUE(Pump([&] { return server.RequestCount() >= 3; }));
    EXPECT_TRUE(http->IsRunning());
    http->CancelAll(false);
    // Nothing is pumped between the cancel and these checks: channels, queue and worker must be
    // done when CancelAll returns.
    EXPECT_EQ(http->GetActiveChannelCount(), 0u);
    EXPECT_EQ(http->GetQueuedRequestCount(), 0u);
    EXPECT_FALSE(http->IsRunning());
    // The worker comes back with the next request.
    HTTPTestServer again([](const std::string&) { return Reply::Ok("again"); });
    Recording recording;
    ASSERT_TRUE(Get(URL(again.Port(), "/"), recording));
    ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
    EXPECT_EQ(recording.body, "again");
    // Checked at the very end, after the pumping for the new request, so a late callback for a
    // cancelled one would have shown by now.
    for (const Recording& cancelled : recordings) EXPECT_FALSE(cancelled.isEnded);
}

TEST_F(HTTPConnectionManagerTest, CancelByContextCallsNoCallback) {
    HTTPTestServer server([](const std::string&) {
        Reply reply = Reply::Ok("x");
        // Holds the body back from its first byte, which keeps the first request on the single
        // channel and the second in the queue.
        reply.stallAfter = 0;
        return reply;
    });
    Recording running;
    Recording queued;
    ASSERT_TRUE(Get(URL(server.Port(), "/"), running));
    ASSERT_TRUE(Get(URL(server.Port(), "/"), queued));
    ASSERT_TRUE(Pump([&] { return server.RequestCount() == 1; }));
    // The running request may have had calls before the cancel, so its count is noted here and
    // must not grow.
    const int calls = running.calls;
    // A request is found by its callback context, here the address of the recording that Get was
    // given.
    http->Cancel(&running);
    http->Cancel(&queued);
    // The channel is given back during later updates and not at once, so the test pumps until it
    // is free. The waiting request, for its part, must not be started in its place.
    ASSERT_TRUE(Pump([&] { return http->GetActiveChannelCount() == 0; }));
    EXPECT_EQ(http->GetQueuedRequestCount(), 0u);
    EXPECT_EQ(running.calls, calls);
    EXPECT_EQ(queued.calls, 0);
}

TEST_F(HTTPConnectionManagerTest, SocketsAboveTheSelectLimitWork) {
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The 1100 descriptors below need room, and so do the sockets of the server and the client.
    if (limit.rlim_max < 1300) GTEST_SKIP() << "descriptor limit too low";
    // Kept to restore the soft limit at the end.
    const rlimit saved = limit;
    // The soft limit goes up to 4096 or to the hard limit if that is lower, since going past the
    // hard limit takes privileges.
    limit.rlim_cur = limit.rlim_max < 4096 ? limit.rlim_max : 4096;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> descriptors;
    // open hands out the lowest free number, so once these are held, the sockets made afterwards
    // get numbers above them. An fd_set holds the numbers 0 to 1023, so waiting with select would
    // not work for such sockets.
    for (int i = 0; i < 1100; ++i) descriptors.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // This also catches a failed open at the end of the list, which would have stored -1.
    ASSERT_GE(descriptors.back(), 1024);

    HTTPTestServer server([](const std::string&) { return Reply::Ok(Pattern(100000)); });
    Recording recording;
    ASSERT_TRUE(Get(URL(server.Port(), "/"), recording));
    ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
    EXPECT_TRUE(recording.body == Pattern(100000));
    // The numbers are given back before the limit goes down again, so later tests find the process
    // as it was.
    for (int descriptor : descriptors) close(descriptor);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(HTTPConnectionManagerTest, VerifiedTLSDeliversLargeBodiesExactly) {
    ServerIdentity identity("localhost", false);
    const char* anchor = identity.authorityPEM.c_str();
    HTTPRequest::SetTestTrustAnchors(&anchor, 1);
    // 4u << 20 is 4,194,304 bytes. A TLS record carries at most 16,384, so the body spans at least
    // 256 records and the client has to join them without a gap.
    const std::string file = Pattern(4u << 20);
    HTTPTestServer server([&](const std::string&) { return Reply::Ok(file); }, &identity);
    Recording recording;
    ASSERT_TRUE(Get(URL(server.Port(), "/big", "localhost", true), recording));
    ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
    EXPECT_FALSE(recording.isRefused);
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of binary text.
    EXPECT_TRUE(recording.body == file);
}

TEST_F(HTTPConnectionManagerTest, UnverifiableServersReceiveNothing) {
    ServerIdentity trusted("localhost", false);
    ServerIdentity otherName("elsewhere.test", false);
    ServerIdentity selfSigned("localhost", true);
    ServerIdentity unknownAuthority("localhost", false, "Unknown Test Authority");
    // The authority behind elsewhere.test is trusted on purpose: its chain holds, and the wrong
    // host name is left as the sole reason for refusal. The authority of the third case is not in
    // the list.
    const char* anchors[] = {trusted.authorityPEM.c_str(), otherName.authorityPEM.c_str()};
    HTTPRequest::SetTestTrustAnchors(anchors, 2);
    // The verifier's reason follows the code.
    const std::pair<const ServerIdentity*, const char*> cases[] = {
        {&otherName, "SSL connection : hostname mismatch (server localhost)."},
        {&selfSigned, "SSL connection : self-signed certificate (server localhost)."},
        {&unknownAuthority, "SSL connection : unable to get local issuer certificate (server localhost)."},
    };
    for (const auto& c : cases) {
        const ServerIdentity* identity = c.first;
        SCOPED_TRACE(c.second);
        WarningRecorder warnings;
        HTTPTestServer server([](const std::string&) { return Reply::Ok("secret"); }, identity);
        Recording recording;
        ASSERT_TRUE(Get(URL(server.Port(), "/", "localhost", true), recording));
        ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
        EXPECT_TRUE(recording.isRefused);
        EXPECT_TRUE(recording.body.empty());
        // The refusal must come before the request is sent, so the server has seen no request at
        // all.
        EXPECT_EQ(server.RequestCount(), 0u);
        EXPECT_EQ(WarningRecorder::Count("SSL connection : Certificate can't be verified (error code : ", 116), 1);
        EXPECT_EQ(WarningRecorder::Count(c.second, 116), 1);
        const std::vector<std::string> lines = WarningRecorder::Matching("SSL connection : ");
        // Two lines start this way: the general one with the error code and then the reason. A
        // third would mean that the failure was reported twice.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.second);
    }
}

TEST_F(HTTPConnectionManagerTest, PlainConnectionsFallBackOnTheSocksProxy) {
    HTTPTestServer server([](const std::string&) { return Reply::Ok("proxied"); });
    // Nothing listens on 127.0.0.2 at the server's port: the direct connection is refused.
    Socks4TestProxy proxy(0x5A, server.Port());
    // The proxy is set before the request is made, and it is tried once the direct connection has
    // failed.
    network->SetSocksProxy(String("127.0.0.1"), proxy.Port());
    Recording recording;
    ASSERT_TRUE(Get(URL(server.Port(), "/p", "127.0.0.2"), recording));
    ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
    EXPECT_EQ(recording.body, "proxied");
    // One handshake means that the proxy was asked once for this request.
    ASSERT_EQ(proxy.Handshakes().size(), 1u);
    // The bytes a SOCKS 4 connect sends: version and command, the port with its high byte first,
    // the four bytes of the address, and a zero that ends an empty user name. Port 8080 would give
    // 31 and 144. The casts are needed because braces do not accept a narrowing conversion to
    // char.
    const std::string expected = {4, 1, static_cast<char>(server.Port() >> 8), static_cast<char>(server.Port() & 0xFF),
                                  127, 0, 0, 2, 0};
    EXPECT_EQ(proxy.Handshakes()[0], expected);
}

TEST_F(HTTPConnectionManagerTest, ProxyRefusalIsLoggedOnceAndHTTPSNeverUsesTheProxy) {
    // This proxy answers with another code than the one in the test above, and the client must
    // report it as a denial.
    Socks4TestProxy proxy(0x5B);
    network->SetSocksProxy(String("127.0.0.1"), proxy.Port());
    // Without a retry both requests end after one round of attempts, which keeps the counts below
    // exact.
    network->SetConnectionFailureCallback([](void*) { return false; }, nullptr);
    WarningRecorder warnings;
    Recording plain;
    Recording secure;
    const RefusingPort closed;
    const uint16_t port = closed.Port();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(Get(URL(port, "/", "127.0.0.2"), plain));
    // The same address and port as the plain request, so the scheme is all that differs between
    // the two.
    ASSERT_TRUE(Get(URL(port, "/", "127.0.0.2", true), secure));
    http->SetMaxActive(2);
    ASSERT_TRUE(Pump([&] { return plain.isEnded && secure.isEnded; }));
    // One more update after both have ended, so that a second copy of the denial would be counted
    // below.
    network->Update();
    EXPECT_TRUE(plain.isRefused);
    EXPECT_TRUE(secure.isRefused);
    // Two connections were refused but the proxy saw one handshake: the https request failed
    // without going to it.
    EXPECT_EQ(proxy.Handshakes().size(), 1u);
    EXPECT_EQ(WarningRecorder::Count("Proxy NetworkRequest Denied", 116), 1);
}

// --- Peers that never finish: a TLS handshake dripped a byte at a time, a connect that gets no answer, a name
// that never resolves. Nothing the main thread calls (a cancel, a frame, the shutdown) waits for them. ---

TEST_F(HTTPConnectionManagerTest, NeitherCancelNorShutdownWaitsForADrippedHandshakeOrAnUnansweredConnect) {
    // Each peer holds a connection for the tests' longest wait, past the frames' event limit, and so does the socket
    // time-out: a wait for either peer would fail the frames' wait.
    DrippingPeer drip(DrippingPeer::TLSRecordHeader());
    SilentPort silent;
    // Without a port the unanswered half of the test would not run as meant, so the test stops
    // here.
    ASSERT_NE(silent.Port(), 0);
    network->SetSocketTimeout(static_cast<uint32_t>(TestFixtures::kLongEventLimit.count()));
    // Both peers need a channel at the same time, or the second request would wait in the queue
    // behind the first.
    http->SetMaxActive(2);
    Recording dripped;
    Recording unanswered;
    ASSERT_TRUE(Get(URL(drip.Port(), "/", "localhost", true), dripped));
    ASSERT_TRUE(Get(URL(silent.Port(), "/"), unanswered));
    // The worker is inside the handshake once the peer has dripped into it.
    ASSERT_TRUE(Pump([&] { return drip.Dripped() >= 3; }));
    // Frames go on meanwhile, and a cancel ends both requests without a callback.
    const int calls = dripped.calls + unanswered.calls;
    // Two cancels, because each recording is the context of a request of its own.
    http->Cancel(&dripped);
    http->Cancel(&unanswered);
    // The channels must come free within the frames' event limit although neither peer has
    // finished or closed.
    EXPECT_TRUE(Pump([&] { return http->GetActiveChannelCount() == 0; }));
    EXPECT_EQ(dripped.calls + unanswered.calls, calls);
    // Again, then the shutdown: the worker and the network manager go while both peers still hold on.
    Recording again[2];
    ASSERT_TRUE(Get(URL(drip.Port(), "/", "localhost", true), again[0]));
    ASSERT_TRUE(Get(URL(silent.Port(), "/"), again[1]));
    // The first connection to the dripping peer came from the cancelled request, so the second
    // shows that the new handshake has reached it.
    ASSERT_TRUE(Pump([&] { return drip.Accepted() >= 2; }));
    // Destroys the network manager while both connections are open, and returns only when that is
    // done.
    network.reset();
    // The peer still has bytes to drip, so the shutdown cannot have waited for its end.
    EXPECT_FALSE(drip.HasDrippedToTheEnd());
}

namespace {

// A name look-up that does not return until the test lets it: the resolver the helpers call.
std::mutex g_lookupMutex;
// Signalled when a look-up enters, when the test releases them and when one leaves; the two counts
// and the flag after it are read and written under g_lookupMutex.
std::condition_variable g_lookupChanged;
int g_lookupsEntered = 0;
int g_lookupsLeft = 0;
bool g_lookupsReleased = false;

// Counts the caller in, blocks until g_lookupsReleased is set, counts it out again and then
// answers with the loopback address. The two counts let the test see a look-up that is under way
// and one that has come back.
bool BlockingResolver(const char*, uint32_t& address) {
    std::unique_lock<std::mutex> lock(g_lookupMutex);
    ++g_lookupsEntered;
    g_lookupChanged.notify_all();
    // Waiting gives up the mutex, so the second look-up can enter and the test can read the
    // counts. The condition guards against waking without a release.
    g_lookupChanged.wait(lock, [] { return g_lookupsReleased; });
    ++g_lookupsLeft;
    g_lookupChanged.notify_all();
    // The address is handed back in network byte order, hence htonl.
    address = htonl(INADDR_LOOPBACK);
    return true;
}

}  // namespace

TEST_F(HTTPConnectionManagerTest, ANameThatNeverResolvesHoldsNeitherTheFramesNorTheShutdown) {
    {
        // From the start again on each repetition of the test.
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        g_lookupsEntered = 0;
        g_lookupsLeft = 0;
        g_lookupsReleased = false;
    }
    SocketConnector::SetResolverForTests(&BlockingResolver);
    Recording recording;
    ASSERT_TRUE(Get("http://never.test/", recording));
    // The condition takes the mutex afresh each time it is evaluated and drops it again, so it
    // does not hold up the resolver between frames.
    ASSERT_TRUE(Pump([] {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        return g_lookupsEntered == 1;
    }));
    const int calls = recording.calls;
    // The helper is still inside the resolver at this point and cannot be stopped, so the cancel
    // has to let go of it.
    http->Cancel(&recording);
    EXPECT_TRUE(Pump([&] { return http->GetActiveChannelCount() == 0; }));
    EXPECT_EQ(recording.calls, calls);
    // Another name: the same one would share the look-up still under way.
    ASSERT_TRUE(Get("http://never-again.test/", recording));
    ASSERT_TRUE(Pump([] {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        // Both look-ups are now blocked at once: the first has not returned although its request
        // was cancelled.
        return g_lookupsEntered == 2;
    }));
    network.reset();
    std::unique_lock<std::mutex> lock(g_lookupMutex);
    // The shutdown has returned and no look-up has come back, so it waited for neither of them.
    EXPECT_EQ(g_lookupsLeft, 0);
    // The helpers end alone once their look-ups return.
    g_lookupsReleased = true;
    g_lookupChanged.notify_all();
    // wait_for gives up the mutex, which the helpers need to wake and count themselves out. Both
    // must do so, one for each name.
    EXPECT_TRUE(g_lookupChanged.wait_for(lock, TestFixtures::kEventLimit, [] { return g_lookupsLeft == 2; }));
    lock.unlock();
    // Taken out only after both look-ups have been counted out of BlockingResolver.
    SocketConnector::SetResolverForTests(nullptr);
}

TEST_F(HTTPConnectionManagerTest, APeerThatDripsItsHandshakeOrItsHeaderIsDroppedPastTheResponseLimit) {
    // Only the response limit ends the transfer within the frames' event limit.
    network->SetSocketTimeout(static_cast<uint32_t>(TestFixtures::kLongEventLimit.count()));
    // One second, far below the socket time-out set above, which a peer that keeps sending a
    // little would not meet anyway.
    HTTPConnectionManager::SetResponseTimeLimit(1);
    // The first prefix keeps a TLS handshake unfinished; the second starts a plain answer whose
    // last header field goes on without end.
    for (const std::string& prefix : {DrippingPeer::TLSRecordHeader(), std::string("HTTP/1.0 200 OK\r\nX-Drip: ")}) {
        // The HTTP prefix starts with H and the TLS record does not, so the first character
        // decides which scheme is used.
        const bool secure = prefix[0] != 'H';
        SCOPED_TRACE(secure ? "handshake" : "header");
        WarningRecorder warnings;
        DrippingPeer drip(prefix);
        Recording recording;
        ASSERT_TRUE(Get(URL(drip.Port(), "/", "localhost", secure), recording));
        ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
        EXPECT_TRUE(recording.isRefused);
        // The peer was still dripping when the transfer ended, so the client's limit ended it and
        // not the peer.
        EXPECT_FALSE(drip.HasDrippedToTheEnd());
        EXPECT_EQ(WarningRecorder::Count("/: no answer within 1 s (1 request(s) dropped)", 102), 1);
    }
    // The limit is static and outlives this test, so the default has to be put back.
    HTTPConnectionManager::SetResponseTimeLimit(HTTPConnectionManager::kDefaultResponseTimeLimit);
}

// A first answer that names no version (no ETag, no Last-Modified) cannot show that a later one continues it: the
// resumed transfer asks for the whole body and starts over, so a file changed meanwhile arrives whole and alone,
// never its new tail behind the old head.
TEST_F(HTTPConnectionManagerTest, ASuspendedTransferWithoutAValidatorStartsOver) {
    const std::string first = Pattern(20000);
    std::string changed = first;
    // XOR with a value other than zero changes the byte whatever it was, so the two versions
    // differ at each position and a single old byte left in the result would be noticed.
    for (char& byte : changed) byte = static_cast<char>(byte ^ 0x5A);
    // Atomic, so that counting holds up when the answers are made on another thread than the
    // test's.
    std::atomic<int> answers{0};
    HTTPTestServer server([&](const std::string& request) {
        // The count is 0 for the first request, which falls through to the old file; later ones
        // get the changed file, cut to a range if the request asks for one.
        if (answers++ > 0) return Reply::Ranged(request, changed);
        Reply reply = Reply::Ok(first);
        // The answer stops at the byte count at which the recording suspends, as in the test with
        // a tag.
        reply.stallAfter = 5000;
        return reply;
    });
    Recording recording;
    recording.suspendAfter = 5000;
    HTTPRequestCallbacks callbacks;
    callbacks.data = &Recording::OnData;
    callbacks.dataContext1 = &recording;
    // Called when the transfer begins again. The owner throws away the 5000 bytes it has and
    // agrees with true; kept, they would stand in front of the new file.
    callbacks.restart = [](void* context, void*) {
        static_cast<Recording*>(context)->body.clear();
        return true;
    };
    ASSERT_TRUE(http->Get(String(URL(server.Port(), "/file").c_str()), String(), callbacks));
    ASSERT_TRUE(Pump([&] { return recording.isEnded; }));
    EXPECT_FALSE(recording.isRefused);
    EXPECT_TRUE(recording.hasSuspended);
    EXPECT_EQ(recording.body.size(), changed.size());
    EXPECT_TRUE(recording.body == changed);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // A range here would fetch the tail of a file that may have changed, so the second request
    // must not contain one.
    EXPECT_FALSE(Contains(requests[1], "Range:")) << requests[1];
}

TEST_F(HTTPConnectionManagerTest, OpenURLOpensOnlyWebPages) {
    // The program ends with success and opens nothing, so the test needs no browser.
    Nalvora::EngineCore::System::SetURLOpenerProgram("/bin/true");
    WarningRecorder warnings;
    // A refused address gives 0 and one warning; an opened one gives 1.
    EXPECT_EQ(http->OpenURL(String("file:///etc/passwd"), String()), 0);
    EXPECT_EQ(WarningRecorder::Count("only http:// and https:// URLs are opened"), 1);
    EXPECT_EQ(http->OpenURL(String("https://example.test/"), String()), 1);
    // Takes the test's program out again, as the setting is static and not tied to the fixture.
    Nalvora::EngineCore::System::SetURLOpenerProgram(nullptr);

    // A host that opens pages itself receives them, with "_self" for a missing target.
    static std::string opened;
    // The lambda captures nothing and can use opened because that is static. Its 7 differs from
    // the 0 and 1 seen above, so the check below shows that the host's own answer is handed back.
    http->SetHostOpenURLCallback([](const char* url, const char* target) {
        opened = std::string(url) + " " + target;
        return 7;
    });
    EXPECT_EQ(http->OpenURL(String("http://a.test/"), String()), 7);
    EXPECT_EQ(opened, "http://a.test/ _self");
}

}  // namespace HTTPConnectionManagerTestFile
