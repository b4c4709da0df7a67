// Takes arbitrary bytes as a reference (up to the first line feed) and the base URL it is read against (the rest),
// as a server's Location meets the URL that was asked for. The resolved URL is no longer than its two parts (and
// the "/" of a path merged onto a host without one); the GET request written for it carries, between "GET " and
// " HTTP/1.0", only printable ASCII without blanks, and that target, written again, stays as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ClientCore/Network/HTTP/HTTPFormat.h"
#include "ClientCore/Network/NetworkManager.h"
#include "FuzzSupport.h"

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::String;

namespace ResolveURLHarness {

// The request line's target of the GET request written for the URL (the whole line must be one).
String WrittenTarget(const String& url) {
    Buffer request;
    if (!HTTPWriteGetRequest(url, String("h"), String(), &request)) std::abort();
    const char* bytes = reinterpret_cast<const char*>(request.GetData());
    const void* found = memmem(bytes, request.GetSize(), "\r\n", 2);
    if (found == nullptr) std::abort();
    const uint32_t lineLength = static_cast<uint32_t>(static_cast<const char*>(found) - bytes);
    static const char kHead[] = "GET ";
    static const char kTail[] = " HTTP/1.0";
    const uint32_t headLength = sizeof(kHead) - 1;
    const uint32_t tailLength = sizeof(kTail) - 1;
    if (lineLength < headLength + tailLength || std::memcmp(bytes, kHead, headLength) != 0 ||
        std::memcmp(bytes + lineLength - tailLength, kTail, tailLength) != 0) {
        std::abort();
    }
    String target;
    target.AppendBytes(lineLength - headLength - tailLength, bytes + headLength);
    for (uint32_t i = 0; i < target.GetLength(); ++i) {
        const uint8_t c = static_cast<uint8_t>(target.GetBuffer()[i]);
        if (c <= 0x20 || c >= 0x7F) std::abort();
    }
    return target;
}

}  // namespace ResolveURLHarness

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    String reference;
    String base;
    FuzzSupport::SplitAtFirstNewline(data, size, reference, base);

    const String resolved = ResolveURL(reference, base);
    if (resolved.GetLength() > reference.GetLength() + base.GetLength() + 1) std::abort();
    // A target starts with '/' unless the URL holds none: written again, it is taken whole and left unchanged.
    const String target = ResolveURLHarness::WrittenTarget(resolved);
    if (target.GetBuffer()[0] != '/') return 0;
    if (std::strcmp(ResolveURLHarness::WrittenTarget(target).GetBuffer(), target.GetBuffer()) != 0) std::abort();
    return 0;
}
