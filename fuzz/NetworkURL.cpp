// Takes arbitrary bytes as URLs and server names: the first line is split as a URL and as a server name, and
// made absolute on the second line as its base (and on the source page it may name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ClientCore/Network/NetworkManager.h"

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const char* newline = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t firstLength = newline != nullptr ? static_cast<size_t>(newline - text) : size;
    String url;
    url.AppendBytes(static_cast<uint32_t>(firstLength), text);
    String base;
    if (newline != nullptr) base.AppendBytes(static_cast<uint32_t>(size - firstLength - 1), newline + 1);

    String host;
    int32_t port = 0;
    bool secure = false;
    ParseURL(url, host, port, secure);
    if (host.GetLength() > url.GetLength()) std::abort();
    NetworkManager::BuildHostName(url, host, port);
    if (host.GetLength() > url.GetLength()) std::abort();

    NetworkManager manager;
    const String absolute = manager.MakeAbsoluteURL(url, base);
    // Resolving adds at most the "/" of a path merged onto a host without one.
    if (absolute.GetLength() > url.GetLength() + base.GetLength() + 1) std::abort();
    return 0;
}
