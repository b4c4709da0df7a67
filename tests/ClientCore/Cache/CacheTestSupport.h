// Helpers of the cache tests: KXC2 headers laid out byte by byte from the file layout (never through the
// cache's own writer), packs made by the project's pack writer, and a recorder of every log line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PackWriter/PackWriter.h"

namespace CacheTest {

inline std::string U16(uint32_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }
// A length byte followed by the text.
inline std::string Field(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

// "KXC2", the day, H (given, or the real size when 0), the four texts and the line feed.
inline std::string Kxc2(uint32_t day, const std::string& name, const std::string& lastModified,
                        const std::string& etag, const std::string& contentLength, uint32_t size = 0) {
    const std::string texts = Field(name) + Field(lastModified) + Field(etag) + Field(contentLength) + "\n";
    if (size == 0) size = static_cast<uint32_t>(10 + texts.size());
    return "KXC2" + U32(day) + U16(size) + texts;
}

// A version 6 pack of the entries (path, content), zlib-compressed unless stored raw.
inline std::string Pack(const std::vector<std::pair<std::string, std::string>>& entries,
                        Nalvora::Tools::PackEntryStorage storage = Nalvora::Tools::PackEntryStorage::kAuto) {
    Nalvora::Tools::PackWriter writer(6, Nalvora::Tools::PackCompression::kZLIB);
    for (const auto& entry : entries) EXPECT_TRUE(writer.AddEntry(entry.first, entry.second, storage));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes)) << writer.GetError();
    return std::string(bytes.begin(), bytes.end());
}

// Every log line of every level while a LogRecorder lives, from any thread (the FileManager's worker logs too).
class LogRecorder {
public:
    LogRecorder() {
        Clear();
        Nalvora::EngineCore::Log::SetMessageCallback(&Record);
        Nalvora::EngineCore::Log::SetWarningCallback(&Record);
        Nalvora::EngineCore::Log::SetErrorCallback(&Record);
    }
    ~LogRecorder() {
        Nalvora::EngineCore::Log::SetMessageCallback(nullptr);
        Nalvora::EngineCore::Log::SetWarningCallback(nullptr);
        Nalvora::EngineCore::Log::SetErrorCallback(nullptr);
    }
    bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }
    void Clear() {
        std::lock_guard<std::mutex> hold(Lock());
        Lines().clear();
    }
    static std::string Text() {
        std::lock_guard<std::mutex> hold(Lock());
        return Lines();
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::string& Lines() {
        static std::string lines;
        return lines;
    }
    static void Record(int, const char* line) {
        std::lock_guard<std::mutex> hold(Lock());
        Lines() += line;
        Lines() += '\n';
    }
};

}  // namespace CacheTest
