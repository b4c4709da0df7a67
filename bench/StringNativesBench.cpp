// The string native format through the engine function table (the table a plug-in receives) with four
// conversions, "%5.2f|%-4d|%x|%s" of 3.14159, 7, 255 and "ab", beside snprintf of the same format and values into
// a buffer. Arguments are written and the result read as a plug-in does; every 1,024 calls the string pool that
// the results go into is reset, as at the start of each outermost AI call. The figure is native time over snprintf
// time.
#include <cstdio>
#include <cstring>
#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kFormatSlot = 1382;
constexpr uint64_t kCallsPerPool = 1024;
constexpr const char* kFormat = "%5.2f|%-4d|%x|%s";
constexpr const char* kExpected = " 3.14|7   |ff|ab";

struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        format = GetNativeAPI()->GetFunctionAt(kFormatSlot - 1);
        engine->ResetStringPool();
    }
    ~Host() { engine->EndCall(); }

    // The seconds of `calls` formats through the native; negative when a result is wrong.
    double RunNative(uint64_t calls) {
        Q3VX::AIVariable arguments[5];
        Q3VX::AIVariable results[1];
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            if (n % kCallsPerPool == 0) Q3VX::AIVariable::StringPool::Reset(Q3VX::AIVariable::StringPool::GetCapacity());
            arguments[0].SetStringValue(kFormat);
            arguments[1].SetNumberValue(3.14159f);
            arguments[2].SetNumberValue(7.0f);
            arguments[3].SetNumberValue(255.0f);
            arguments[4].SetStringValue("ab");
            isRight = format(5, arguments, results) == 1 && results[0].GetStringValue()[1] == '3' && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight && std::strcmp(results[0].GetStringValue(), kExpected) == 0 ? seconds : -1.0;
    }

    // The same formats with snprintf.
    double RunSnprintf(uint64_t calls) {
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const float number = 3.14159f;
            const int written = std::snprintf(buffer, sizeof(buffer), kFormat, static_cast<double>(number), 7, 255u, "ab");
            isRight = written == 16 && buffer[1] == '3' && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight && std::strcmp(buffer, kExpected) == 0 ? seconds : -1.0;
    }

    AIEngine* engine;
    Q3VX::AINativeFunction format = nullptr;
    char buffer[512];
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("string native format through the function table",
                                         "four conversions (%f, %d, %x, %s), 16 bytes", "snprintf", 1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->RunNative(calls); };
                         sides.reference = [host](uint64_t calls) { return host->RunSnprintf(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
