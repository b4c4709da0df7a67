// Helpers of the resource tests that need no resource: a recorder of log lines and the 8-byte header that opens
// every resource file. ResourceTestSupport.h adds the test resource kind and the factory fixture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace ResourceTestSupport {

using namespace Nalvora::EngineCore;

// Records every message, warning and error line while it exists.
class LogRecorder {
public:
    LogRecorder() {
        Lines().clear();
        Log::SetMessageCallback(&OnMessage);
        Log::SetWarningCallback(&OnWarning);
        Log::SetErrorCallback(&OnError);
    }
    ~LogRecorder() {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    struct Line {
        char level;  // 'M', 'W' or 'E'
        int category;
        std::string text;
    };
    const std::vector<Line>& Get() const { return Lines(); }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> texts;
        for (const Line& line : Lines()) {
            if (line.level == 'W') texts.push_back(line.text);
        }
        return texts;
    }
    void Clear() { Lines().clear(); }

private:
    static std::vector<Line>& Lines() {
        static std::vector<Line> lines;
        return lines;
    }
    static void OnMessage(int category, const char* text) { Lines().push_back({'M', category, text}); }
    static void OnWarning(int category, const char* text) { Lines().push_back({'W', category, text}); }
    static void OnError(int category, const char* text) { Lines().push_back({'E', category, text}); }
};

// The 8-byte header: a 32-bit length of 3, the magic, the version.
inline std::string Header(const char* magic, uint8_t version) {
    return std::string("\x03\x00\x00\x00", 4) + magic + std::string(1, static_cast<char>(version));
}

}  // namespace ResourceTestSupport
