// The bytes of the HTTP/1.0 client: request texts (GET, form or SOAP POST, multipart upload) in the standard
// (CR LF) or host (LF) line-end mode, the resume line, the split of a response into header and body, the
// header fields the client reads, redirect locations, cookie strings and per-host cookie jars, and the SOCKS 4
// handshake of a proxied connection. Builders and readers over String and Buffer; no state of their own.
//
// Memory contract: nothing beyond the Strings and Buffers the caller passes, which grow as they are filled.
// Any thread (the worker splits responses and writes handshakes; the main thread builds requests).
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::String;

enum HTTPRequestKind : uint8_t {
    kHTTPRequestNone = 0,
    kHTTPRequestGet = 1,
    kHTTPRequestPost = 2,
    kHTTPRequestUpload = 3,
};

// Selectors of HTTPParseHeaderField and the type of their out value.
enum HTTPHeaderField : uint32_t {
    kHTTPFieldStatus = 1,          // bool: the status line holds an accepted status
    kHTTPFieldSetCookie = 2,       // String: the first name=value of every Set-Cookie, each followed by "; "
    kHTTPFieldContentLength = 4,   // int64_t (a body may pass 4 GiB)
    kHTTPFieldLastModified = 16,   // String
    kHTTPFieldETag = 32,           // String
    kHTTPFieldTransferCoding = 64, // bool: the value is "chunked"
};

// The agent every request names.
constexpr const char* kHTTPUserAgent = "Olvik3D WebPlayer";
// Boundary word and form field of uploads.
constexpr const char* kHTTPUploadBoundary = "QuelFile";

// --- Requests ---
// Appends "GET path HTTP/1.0", the Host and User-Agent lines, the header lines and the blank line. The path
// is the URL from its first '/' at or after index 8 (the whole URL when there is none, or the URL itself
// when it starts with '/'), without its fragment, its blanks, control bytes and bytes past ASCII written as %XX
// (a '%' and the reserved characters stay as they are); the host is written without port. False, nothing
// written, for a null out.
bool HTTPWriteGetRequest(const String& url, const String& host, const String& headerLines, Buffer* out);
// The same with "POST", followed by every byte of the body.
bool HTTPWritePostRequest(const String& url, const String& host, const String& headerLines, const Buffer& body,
                          Buffer* out);
// Header lines of a GET: the form content type, "Connection: close", then Cookie and Referer when they hold
// characters.
void HTTPBuildGetHeaders(const String& cookie, const String& referer, bool hostLineEnds, String& headerLines);
// Header lines of a POST and the body bytes that go on the wire (appended to sentBody). A body that starts
// with a block of header lines ended by a blank line sends that block among the header lines, but only when
// every line is "Name: value" with a token name and no CR, and none names Host, Content-Length,
// Transfer-Encoding, Connection or Cookie; otherwise every byte is body.
void HTTPBuildPostHeaders(const String& cookie, const String& referer, const Buffer& body, bool hostLineEnds,
                          String& headerLines, Buffer& sentBody);
// Header lines and multipart body (boundary QuelFile, field KXFile) of a file upload. Quotes and line ends of
// the file name become '_', so that the name stays inside its parameter.
void HTTPBuildUploadHeaders(const String& cookie, const String& referer, const Buffer& fileData,
                            const String& fileName, bool hostLineEnds, String& headerLines, Buffer& sentBody);
// "Range: bytes=N-\r\n" for a transfer restarting after N delivered bytes, followed by "If-Range: V\r\n" when a
// validator is given, so that a server whose file changed sends the whole new version (a bare LF is refused by
// strict servers, whatever the line-end mode).
void HTTPMakeResumeLine(uint64_t delivered, const String& validator, String& line);
// Appends name=value to a form body ('&' first when it holds bytes); a name without characters adds nothing.
// A size hint other than 0 first raises the capacity to the hint plus the current size. False when memory
// runs out.
bool HTTPAddPostPair(Buffer& form, const String& name, const void* value, uint32_t valueSize, uint32_t sizeHint);

// --- Responses ---
// Splits the received bytes at the first CR LF CR LF (else LF LF): the header through the blank line, the
// body after it. False while neither is present. A header that already holds exactly that many bytes is not
// copied again.
bool HTTPSplitResponse(const Buffer& received, String& header, Buffer& body);
// Reads one field (see HTTPHeaderField for the out types). A field is a header line after the status line
// whose name matches in any case and is followed by ':'; its value runs to the end of the line (a cookie's
// and a transfer coding's to the first ';'), trimmed of spaces, quotes and ';'. False for an empty header, a
// null out, an unknown selector or a field that is absent (out unchanged); the status read always answers
// true.
bool HTTPParseHeaderField(const String& header, HTTPHeaderField field, void* out);
// The status code of the status line ("HTTP/1.1 302 Moved Temporarily" gives 302): the three digits after
// the version, whatever the reason phrase and its case; 0 when the first line holds no such code.
uint32_t HTTPReadStatusCode(const String& header);
// Whether the status is one the client takes: 200, 204, 206, or a redirect it follows.
bool HTTPIsStatusAccepted(const String& header);
// Whether the status is a redirect the client follows: 301, 302, 303, 307 or 308.
bool HTTPIsRedirectStatus(uint32_t code);
// The Location field of a redirect, read as HTTPParseHeaderField reads a field, to the end of its line (a ';'
// belongs to the path or query); empty when absent.
void HTTPReadLocation(const String& header, String& location);
// The first byte and the whole body's length of a "Content-Range: bytes FIRST-LAST/TOTAL" field (total 0 when the
// field gives "*" or no number for it); false when absent or unreadable, or when its total does not pass FIRST
// (such a range cannot be joined to anything).
bool HTTPReadContentRange(const String& header, uint64_t& first, uint64_t& total);
// The validator a resume sends back in If-Range and compares with the resumed answer's: the response's strong ETag
// exactly as the server sent it (quotes kept), else its Last-Modified date; empty when it has neither (a weak "W/"
// tag does not count), or when the value holds a control byte.
void HTTPReadResumeValidator(const String& header, String& validator);
// Merges the name=value pairs of a response cookie String into a jar: each pair replaces the jar's pair of
// the same name and is appended with its ';'.
void HTTPMergeCookies(const String& responseCookies, String& jar);

// --- SOCKS 4 ---
enum HTTPSocksReply : int32_t {
    kHTTPSocksIncomplete = 0,
    kHTTPSocksGranted = 1,
    kHTTPSocksDenied = -1,
};
// Bytes of a SOCKS 4 request reply.
constexpr uint32_t kHTTPSocksReplySize = 8;
// Appends the CONNECT request: 4, 1, the port high byte first, the IPv4 address in network order (0xFFFFFFFF
// when unknown), then an empty user id (one zero byte).
void HTTPWriteSocks4Request(uint16_t port, uint32_t networkOrderAddress, Buffer& out);
// Incomplete below 3 bytes; granted when the second byte is 0x5A (90); else denied.
HTTPSocksReply HTTPReadSocks4Reply(const uint8_t* bytes, uint32_t size);

}  // namespace ClientCore
}  // namespace Nalvora
