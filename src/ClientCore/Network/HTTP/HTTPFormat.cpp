// Request texts, response reading, cookies and the SOCKS 4 handshake bytes of the HTTP client.
#include "ClientCore/Network/HTTP/HTTPFormat.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Nalvora {
namespace ClientCore {

namespace {

constexpr const char* kTrimSet = " \";";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr const char* kSOAPContentType = "text/xml; charset=utf-8";

const char* LineEnd(bool hostLineEnds) { return hostLineEnds ? "\n" : "\r\n"; }

void AppendText(Buffer& out, const char* text) { out.AddData(static_cast<uint32_t>(std::strlen(text)), text); }

void AppendString(Buffer& out, const String& text) {
    if (!text.IsEmpty()) out.AddData(text.GetLength(), text.GetBuffer());
}

// Whether the byte may stand as it is in a request line's target: printable ASCII but the blank.
bool IsPlainTargetByte(uint8_t c) { return c > 0x20 && c < 0x7F; }

// Appends the request line's target: the URL from its first '/' at or after index 8, so that the scheme's
// slashes are skipped, up to the fragment, which stays with the client. A request line holds no blank, control
// byte or byte past ASCII (servers answer 400 to one that does): each of these, from a URL as given or a
// server's Location, goes out as %XX. A '%' stays as it is, so that a target already encoded is sent unchanged,
// and so do the reserved characters.
void AppendRequestTarget(Buffer& out, const String& url) {
    const char* text = url.GetBuffer();
    uint32_t start = 0;
    if (text[0] != '/') {
        const uint32_t slash = url.GetLength() > 8 ? url.Find("/", 8) : String::kNotFound;
        if (slash != String::kNotFound) start = slash;
    }
    const uint32_t fragment = url.Find("#", start);
    const uint32_t end = fragment == String::kNotFound ? url.GetLength() : fragment;
    uint32_t escaped = 0;
    for (uint32_t i = start; i < end; ++i) escaped += IsPlainTargetByte(static_cast<uint8_t>(text[i])) ? 0 : 1;
    // One growth for the whole target: a long Location of control bytes costs one copy, not one per byte.
    out.Reserve(out.GetSize() + (end - start) + 2 * escaped);
    static const char kHexDigits[] = "0123456789ABCDEF";
    uint32_t plain = start;
    for (uint32_t i = start; i < end; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (IsPlainTargetByte(c)) continue;
        out.AddData(i - plain, text + plain);
        const char code[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 15]};
        out.AddData(3, code);
        plain = i + 1;
    }
    out.AddData(end - plain, text + plain);
}

void WriteRequestHead(const char* method, const String& url, const String& host, const String& headerLines,
                      Buffer& out) {
    AppendText(out, method);
    AppendRequestTarget(out, url);
    AppendText(out, " HTTP/1.0\r\nHost: ");
    AppendString(out, host);
    AppendText(out, "\r\nUser-Agent: ");
    AppendText(out, kHTTPUserAgent);
    AppendText(out, "\r\n");
    AppendString(out, headerLines);
    AppendText(out, "\r\n");
}

void AppendHeader(String& lines, const char* name, const String& value, const char* lineEnd) {
    lines += name;
    lines += value;
    lines += lineEnd;
}

// Which fields end their value at a ';': those whose own syntax puts parameters after it (a cookie's
// attributes, a transfer coding's parameters). A path, a query, a date or an entity tag may hold one.
enum FieldValueEnd : uint8_t {
    kValueToLineEnd,
    kValueToSemicolon,
    // To the end of the line, trimmed of blanks only: quotes and ';' are the value's own (a validator sent back
    // as the server gave it).
    kValueExact,
};

// The value of the first header line at or after `line` named `name` (in any case) and followed by ':': from
// after the ':' to the end of its line, or to a ';' where `end` says so, trimmed. The status line names no
// field: a search from 0 starts after it. On success `line` is the start of the next line. False when no
// complete line names the field.
bool ReadFieldValue(const String& header, const char* name, FieldValueEnd end, uint32_t& line, String& value) {
    const char* text = header.GetBuffer();
    const uint32_t length = header.GetLength();
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(name));
    if (line == 0) {
        const void* statusEnd = std::memchr(text, '\n', length);
        if (statusEnd == nullptr) return false;
        line = static_cast<uint32_t>(static_cast<const char*>(statusEnd) - text) + 1;
    }
    while (line < length) {
        const void* lineEnd = std::memchr(text + line, '\n', length - line);
        if (lineEnd == nullptr) return false;
        const uint32_t next = static_cast<uint32_t>(static_cast<const char*>(lineEnd) - text) + 1;
        if (next - line > nameLength + 1 && strncasecmp(text + line, name, nameLength) == 0 &&
            text[line + nameLength] == ':') {
            const uint32_t start = line + nameLength + 1;
            uint32_t stop = start;
            while (text[stop] != '\r' && text[stop] != '\n' && !(end == kValueToSemicolon && text[stop] == ';')) {
                ++stop;
            }
            value = header.Mid(start, stop - start);
            const char* trimmed = end == kValueExact ? " \t" : kTrimSet;
            value.TrimLeft(trimmed);
            value.TrimRight(trimmed);
            line = next;
            return true;
        }
        line = next;
    }
    return false;
}

// The first line of the header (the status line).
String StatusLine(const String& header) {
    const uint32_t end = header.FindFirstOf("\r\n");
    return end == String::kNotFound ? header : header.Left(end);
}

// Whether the text holds a byte that may not stand in a header line's value (a control byte but the tab).
bool HasControlByte(const String& text) {
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        const uint8_t c = static_cast<uint8_t>(text.GetBuffer()[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    }
    return false;
}

bool IsTokenByte(uint8_t c) {
    if (c <= 32 || c >= 127) return false;
    return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

bool NamesReservedField(const uint8_t* line, uint32_t nameLength) {
    static const char* const kReserved[] = {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Cookie"};
    for (const char* reserved : kReserved) {
        if (std::strlen(reserved) == nameLength && strncasecmp(reserved, reinterpret_cast<const char*>(line),
                                                               nameLength) == 0) {
            return true;
        }
    }
    return false;
}

// Whether [begin, end) (lines ended by LF, the last LF included) is a block of acceptable header lines.
bool IsHeaderBlock(const uint8_t* begin, const uint8_t* end) {
    const uint8_t* line = begin;
    while (line < end) {
        const uint8_t* lineEnd = static_cast<const uint8_t*>(std::memchr(line, '\n', end - line));
        if (lineEnd == nullptr || lineEnd == line) return false;
        uint32_t nameLength = 0;
        while (line + nameLength < lineEnd && IsTokenByte(line[nameLength])) ++nameLength;
        if (nameLength == 0 || line + nameLength == lineEnd || line[nameLength] != ':') return false;
        if (std::memchr(line, '\r', lineEnd - line) != nullptr) return false;
        if (NamesReservedField(line, nameLength)) return false;
        line = lineEnd + 1;
    }
    return true;
}

}  // namespace

bool HTTPWriteGetRequest(const String& url, const String& host, const String& headerLines, Buffer* out) {
    if (out == nullptr) return false;
    WriteRequestHead("GET ", url, host, headerLines, *out);
    return true;
}

bool HTTPWritePostRequest(const String& url, const String& host, const String& headerLines, const Buffer& body,
                          Buffer* out) {
    if (out == nullptr) return false;
    WriteRequestHead("POST ", url, host, headerLines, *out);
    out->AppendBuffer(body);
    return true;
}

void HTTPBuildGetHeaders(const String& cookie, const String& referer, bool hostLineEnds, String& headerLines) {
    const char* le = LineEnd(hostLineEnds);
    headerLines = "Content-Type: ";
    headerLines += kFormContentType;
    headerLines += le;
    headerLines += "Connection: close";
    headerLines += le;
    if (!cookie.IsEmpty()) AppendHeader(headerLines, "Cookie: ", cookie, le);
    if (!referer.IsEmpty()) AppendHeader(headerLines, "Referer: ", referer, le);
}

void HTTPBuildPostHeaders(const String& cookie, const String& referer, const Buffer& body, bool hostLineEnds,
                          String& headerLines, Buffer& sentBody) {
    const char* le = LineEnd(hostLineEnds);
    const bool isSOAP = body.FindData(5, "<soap", 0) != Buffer::kNotFound;

    // A leading block of header lines, closed by a blank line.
    const uint32_t blank = body.FindData(2, "\n\n", 0);
    bool namesReferer = false;
    bool isBlock = false;
    uint32_t blockSize = 0;
    if (blank != Buffer::kNotFound) {
        blockSize = blank + 1;
        const uint8_t* data = body.GetData();
        namesReferer = body.FindData(8, "Referer:", 0) < blockSize;
        isBlock = IsHeaderBlock(data, data + blockSize);
    }

    headerLines = "Content-Type: ";
    headerLines += isSOAP ? kSOAPContentType : kFormContentType;
    headerLines += le;
    headerLines += "Connection: close";
    headerLines += le;
    if (!namesReferer && !referer.IsEmpty()) AppendHeader(headerLines, "Referer: ", referer, le);
    const uint32_t bodyStart = isBlock ? blockSize + 1 : 0;
    if (isBlock) headerLines.AppendBytes(blockSize, body.GetData());
    const uint32_t sentSize = body.GetSize() - bodyStart;
    char number[16];
    EngineCore::UIntToText(sentSize, number, 10);
    AppendHeader(headerLines, "Content-Length: ", String(number), le);
    if (!cookie.IsEmpty()) AppendHeader(headerLines, "Cookie: ", cookie, le);
    if (sentSize > 0) sentBody.AddData(sentSize, body.GetData() + bodyStart);
}

void HTTPBuildUploadHeaders(const String& cookie, const String& referer, const Buffer& fileData,
                            const String& fileName, bool hostLineEnds, String& headerLines, Buffer& sentBody) {
    const char* le = LineEnd(hostLineEnds);
    String name = fileName;
    name.ReplaceChar('"', '_');
    name.ReplaceChar('\r', '_');
    name.ReplaceChar('\n', '_');

    const uint32_t start = sentBody.GetSize();
    sentBody.Reserve(start + fileData.GetSize() + name.GetLength() + 256);
    AppendText(sentBody, "--");
    AppendText(sentBody, kHTTPUploadBoundary);
    AppendText(sentBody, le);
    AppendText(sentBody, "Content-Disposition: form-data; name=\"KXFile\"; filename=\"");
    AppendString(sentBody, name);
    AppendText(sentBody, "\"");
    AppendText(sentBody, le);
    AppendText(sentBody, "Content-Type: application/octet-stream");
    AppendText(sentBody, le);
    AppendText(sentBody, "Content-Transfer-Encoding: binary");
    AppendText(sentBody, le);
    AppendText(sentBody, le);
    sentBody.AppendBuffer(fileData);
    AppendText(sentBody, le);
    AppendText(sentBody, "--");
    AppendText(sentBody, kHTTPUploadBoundary);
    AppendText(sentBody, "--");
    AppendText(sentBody, le);

    headerLines.Empty();
    if (!referer.IsEmpty()) AppendHeader(headerLines, "Referer: ", referer, le);
    headerLines += "Content-Type: multipart/form-data; boundary=";
    headerLines += kHTTPUploadBoundary;
    headerLines += le;
    headerLines += "Connection: close";
    headerLines += le;
    char number[16];
    EngineCore::UIntToText(sentBody.GetSize() - start, number, 10);
    AppendHeader(headerLines, "Content-Length: ", String(number), le);
    if (!cookie.IsEmpty()) AppendHeader(headerLines, "Cookie: ", cookie, le);
}

void HTTPMakeResumeLine(uint64_t delivered, const String& validator, String& line) {
    char number[24];
    std::snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(delivered));
    line = "Range: bytes=";
    line += number;
    line += "-\r\n";
    if (validator.IsEmpty()) return;
    line += "If-Range: ";
    line += validator;
    line += "\r\n";
}

bool HTTPAddPostPair(Buffer& form, const String& name, const void* value, uint32_t valueSize, uint32_t sizeHint) {
    if (sizeHint != 0 && !form.Reserve(form.GetSize() + sizeHint)) return false;
    if (name.IsEmpty()) return true;
    if (!form.IsEmpty() && !form.AddData(1, "&")) return false;
    if (!form.AddData(name.GetLength(), name.GetBuffer()) || !form.AddData(1, "=")) return false;
    return valueSize == 0 || value == nullptr || form.AddData(valueSize, value);
}

bool HTTPSplitResponse(const Buffer& received, String& header, Buffer& body) {
    uint32_t end = received.FindData(4, "\r\n\r\n", 0);
    if (end != Buffer::kNotFound) {
        end += 4;
    } else {
        end = received.FindData(2, "\n\n", 0);
        if (end == Buffer::kNotFound) return false;
        end += 2;
    }
    if (header.GetLength() != end) {
        header.Empty();
        header.AppendBytes(end, received.GetData());
    }
    body.Clear();
    if (received.GetSize() > end) body.AddData(received.GetSize() - end, received.GetData() + end);
    return true;
}

uint32_t HTTPReadStatusCode(const String& header) {
    // "HTTP/1.x", one or more spaces, three digits, then a space or the end of the line.
    const String line = StatusLine(header);
    const char* text = line.GetBuffer();
    const char* space = std::strchr(text, ' ');
    if (space == nullptr || space == text) return 0;
    const char* code = space;
    while (*code == ' ') ++code;
    for (int i = 0; i < 3; ++i) {
        if (code[i] < '0' || code[i] > '9') return 0;
    }
    if (code[3] != 0 && code[3] != ' ' && code[3] != '\t') return 0;
    return static_cast<uint32_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
}

bool HTTPIsRedirectStatus(uint32_t code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool HTTPIsStatusAccepted(const String& header) {
    const uint32_t code = HTTPReadStatusCode(header);
    return code == 200 || code == 204 || code == 206 || HTTPIsRedirectStatus(code);
}

bool HTTPParseHeaderField(const String& header, HTTPHeaderField field, void* out) {
    if (header.IsEmpty() || out == nullptr) return false;
    String value;
    uint32_t line = 0;
    switch (field) {
        case kHTTPFieldStatus: *static_cast<bool*>(out) = HTTPIsStatusAccepted(header); return true;
        case kHTTPFieldSetCookie: {
            String& cookies = *static_cast<String*>(out);
            while (ReadFieldValue(header, "Set-Cookie", kValueToSemicolon, line, value)) {
                cookies += value;
                cookies += "; ";
            }
            return !cookies.IsEmpty();
        }
        case kHTTPFieldContentLength:
            if (!ReadFieldValue(header, "Content-Length", kValueToLineEnd, line, value)) return false;
            *static_cast<int64_t*>(out) = static_cast<int64_t>(std::strtoll(value.GetBuffer(), nullptr, 10));
            return true;
        case kHTTPFieldLastModified:
            if (!ReadFieldValue(header, "Last-Modified", kValueToLineEnd, line, value)) return false;
            *static_cast<String*>(out) = value;
            return true;
        case kHTTPFieldETag:
            if (!ReadFieldValue(header, "ETag", kValueToLineEnd, line, value)) return false;
            *static_cast<String*>(out) = value;
            return true;
        case kHTTPFieldTransferCoding:
            if (!ReadFieldValue(header, "transfer-coding", kValueToSemicolon, line, value)) return false;
            *static_cast<bool*>(out) = value.EqualsText("chunked");
            return true;
    }
    return false;
}

void HTTPReadLocation(const String& header, String& location) {
    uint32_t line = 0;
    if (!ReadFieldValue(header, "Location", kValueToLineEnd, line, location)) location.Empty();
}

bool HTTPReadContentRange(const String& header, uint64_t& first, uint64_t& total) {
    String value;
    uint32_t line = 0;
    if (!ReadFieldValue(header, "Content-Range", kValueToLineEnd, line, value)) return false;
    const char* text = value.GetBuffer();
    if (std::strncmp(text, "bytes", 5) != 0) return false;
    text += 5;
    while (*text == ' ' || *text == '=') ++text;
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text, &end, 10);
    if (end == nullptr || *end != '-' || number > static_cast<unsigned long long>(INT64_MAX)) return false;
    // The last byte, then the total after its '/'.
    text = end + 1;
    while (*text >= '0' && *text <= '9') ++text;
    unsigned long long length = 0;
    if (*text == '/' && text[1] >= '0' && text[1] <= '9') {
        length = std::strtoull(text + 1, &end, 10);
        if (length > static_cast<unsigned long long>(INT64_MAX) || length <= number) return false;
    }
    first = static_cast<uint64_t>(number);
    total = static_cast<uint64_t>(length);
    return true;
}

void HTTPReadResumeValidator(const String& header, String& validator) {
    uint32_t line = 0;
    // A weak tag ("W/") vouches for the meaning, not for the bytes; the first field of each name counts.
    if (ReadFieldValue(header, "ETag", kValueExact, line, validator) && !validator.IsEmpty() &&
        !validator.BeginsWith(String::Wrap("W/")) && !HasControlByte(validator)) {
        return;
    }
    line = 0;
    if (ReadFieldValue(header, "Last-Modified", kValueExact, line, validator) && !HasControlByte(validator)) return;
    validator.Empty();
}

void HTTPMergeCookies(const String& responseCookies, String& jar) {
    uint32_t a = responseCookies.Find(";");
    if (a == String::kNotFound || a == 0) return;
    uint32_t i = 0;
    while (a != String::kNotFound) {
        const uint32_t equals = responseCookies.Find("=", i);
        const uint32_t nameEnd = equals == String::kNotFound || equals > a ? a : equals;
        const String name = responseCookies.Mid(i, nameEnd - i);
        const String pair = responseCookies.Mid(i, a + 1 - i);
        if (!name.IsEmpty()) {
            const uint32_t at = jar.Find(name.GetBuffer());
            if (at != String::kNotFound) {
                const uint32_t semicolon = jar.Find(";", at);
                jar.Erase(at, semicolon == String::kNotFound ? jar.GetLength() - at : semicolon + 1 - at);
            }
        }
        jar += pair;
        i = a + 1;
        a = responseCookies.Find(";", i);
    }
}

void HTTPWriteSocks4Request(uint16_t port, uint32_t networkOrderAddress, Buffer& out) {
    uint8_t request[9];
    request[0] = 4;
    request[1] = 1;
    request[2] = static_cast<uint8_t>(port >> 8);
    request[3] = static_cast<uint8_t>(port & 0xFF);
    std::memcpy(request + 4, &networkOrderAddress, 4);
    request[8] = 0;
    out.AddData(sizeof(request), request);
}

HTTPSocksReply HTTPReadSocks4Reply(const uint8_t* bytes, uint32_t size) {
    if (bytes == nullptr || size < 3) return kHTTPSocksIncomplete;
    return bytes[1] == 0x5A ? kHTTPSocksGranted : kHTTPSocksDenied;
}

}  // namespace ClientCore
}  // namespace Nalvora
