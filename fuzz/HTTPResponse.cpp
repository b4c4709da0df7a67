// Takes arbitrary bytes as what an HTTP server or a SOCKS proxy sends back, and as the post data a script
// hands over: the response is split into header and body, every field the client reads is read (status,
// lengths, cookies, tags, the validator a resume sends back, Location, Content-Range), its cookies are merged
// into a jar twice, the bytes are read as a SOCKS 4 reply, and they are built into POST header lines and a sent
// body in both line-end modes.
// The header as a failure quotes it to the user (PrintableText) keeps no control byte and stays as it is when
// quoted again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "ClientCore/Network/HTTP/HTTPFormat.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    Buffer received;
    received.AddData(static_cast<uint32_t>(size), data);

    String header;
    Buffer body;
    if (HTTPSplitResponse(received, header, body)) {
        if (body.GetSize() >= size) std::abort();
        bool flag = false;
        HTTPParseHeaderField(header, kHTTPFieldStatus, &flag);
        HTTPParseHeaderField(header, kHTTPFieldTransferCoding, &flag);
        int64_t length = 0;
        HTTPParseHeaderField(header, kHTTPFieldContentLength, &length);
        String text;
        HTTPParseHeaderField(header, kHTTPFieldLastModified, &text);
        HTTPParseHeaderField(header, kHTTPFieldETag, &text);
        // The validator goes back to the server inside a header line: never a control byte, never more than it read.
        HTTPReadResumeValidator(header, text);
        if (text.GetLength() > header.GetLength()) std::abort();
        for (uint32_t i = 0; i < text.GetLength(); ++i) {
            const uint8_t byte = static_cast<uint8_t>(text.GetBuffer()[i]);
            if ((byte < 0x20 && byte != '\t') || byte == 0x7F) std::abort();
        }
        String resumeLine;
        HTTPMakeResumeLine(1, text, resumeLine);
        HTTPReadLocation(header, text);
        if (text.GetLength() > header.GetLength()) std::abort();
        // A range is read only with a total past its first byte (or none): a resume's length is never below it.
        uint64_t first = 0;
        uint64_t total = 0;
        if (HTTPReadContentRange(header, first, total) && total != 0 && total <= first) std::abort();
        String cookies;
        HTTPParseHeaderField(header, kHTTPFieldSetCookie, &cookies);
        String jar("id=1; lang=en;");
        HTTPMergeCookies(cookies, jar);
        HTTPMergeCookies(cookies, jar);
        const String shown = Nalvora::EngineCore::PrintableText(header);
        for (uint32_t i = 0; i < shown.GetLength(); ++i) {
            const uint8_t byte = static_cast<uint8_t>(shown.GetBuffer()[i]);
            if (byte < 0x20 || byte == 0x7F) std::abort();
        }
        if (Nalvora::EngineCore::PrintableText(shown).Compare(shown) != 0) std::abort();
    } else if (size < 0x1000) {
        // Bytes without a header block: the cookie merge on the raw text.
        String cookies;
        cookies.AppendBytes(static_cast<uint32_t>(size), data);
        String jar;
        HTTPMergeCookies(cookies, jar);
    }
    HTTPReadSocks4Reply(data, static_cast<uint32_t>(size));

    for (const bool hostLineEnds : {false, true}) {
        String lines;
        Buffer sent;
        HTTPBuildPostHeaders(String("c=1;"), String("http://r/"), received, hostLineEnds, lines, sent);
        if (sent.GetSize() > size) std::abort();
    }
    return 0;
}
