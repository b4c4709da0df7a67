// Reads arbitrary bytes as a cache file (the KXC2 and KEC2 readers and the folder cleaning's keep rule) and
// as the header text of an HTTP response compared with the validators the file gave the entry, then writes the
// entry's header again with blanks kept for its length, under a name of the text's length, and reads that back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "FuzzSupport.h"

using Nalvora::ClientCore::CacheEntry;
using Nalvora::ClientCore::CacheManager;
using Nalvora::EngineCore::String;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (64u << 10)) return 0;
    const std::string path = FuzzSupport::TemporaryFolder() + "cache-item";
    FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) return 0;
    const bool isWritten = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !isWritten) return 0;

    const String filePath(path.c_str());
    CacheManager manager;
    manager.SetDayForTests(size > 0 ? data[0] : 0);
    manager.IsValidCacheFile(filePath);

    CacheEntry entry;
    entry.SetPath(filePath);
    entry.ReadShortCacheHeader(filePath);
    entry.ReadCacheHeader(filePath);
    // The same bytes as a response's header text (up to the first zero byte).
    String text;
    text.AppendBytes(static_cast<uint32_t>(size), data);
    entry.CheckCacheHeader(String(text.GetBuffer()));

    entry.SetName(text);
    Nalvora::EngineCore::Buffer header;
    if (entry.BuildCacheHeader(0, header, true)) {
        file = std::fopen(path.c_str(), "wbe");
        if (file == nullptr) return 0;
        const bool isRewritten = std::fwrite(header.GetData(), 1, header.GetSize(), file) == header.GetSize();
        if (std::fclose(file) != 0 || !isRewritten) return 0;
        entry.ReadCacheHeader(filePath);
    }
    return 0;
}
