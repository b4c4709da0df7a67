// Takes arbitrary bytes as URLs and server names: the first line is split as a URL and as a server name, and
// made absolute on the second line as its base (and on the source page it may name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ClientCore/Network/NetworkManager.h"
#include "FuzzSupport.h"

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    String url;
    String base;
    FuzzSupport::SplitAtFirstNewline(data, size, url, base);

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
