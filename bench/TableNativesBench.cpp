// The table natives a plug-in runs per element, called through the engine function table (the table a plug-in
// receives) on a table held by an AI variable, beside the same steps on a
// std::vector<std::variant<float, std::string, bool>>. Each call is one round of add (a number), insertAt in the
// middle (a boolean), setAt (a short text), getAt (the text read back) and contains (a number that is there),
// arguments written and results read as a plug-in does; every 32 rounds the table is emptied (its storage kept)
// and, as at the start of each outermost AI call, the string pool that getAt's texts go into is reset. The figure
// is native time over vector time.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

enum TableSlot : uint32_t { kGetAt = 1455, kSetAt = 1458, kEmpty = 1459, kAdd = 1460, kInsertAt = 1464, kContains = 1465 };
constexpr uint64_t kRoundsPerFill = 32;
constexpr const char* kText = "text";

using Element = std::variant<float, std::string, bool>;

struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        const AINativeAPI* api = GetNativeAPI();
        getAt = api->GetFunctionAt(kGetAt - 1);
        setAt = api->GetFunctionAt(kSetAt - 1);
        empty = api->GetFunctionAt(kEmpty - 1);
        add = api->GetFunctionAt(kAdd - 1);
        insertAt = api->GetFunctionAt(kInsertAt - 1);
        contains = api->GetFunctionAt(kContains - 1);
        holder.SetType(kAIVariableTypeTable);
        handle = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindTable, holder.GetTableValue(), false));
        engine->ResetStringPool();
    }
    ~Host() { engine->EndCall(); }

    // The seconds of `calls` rounds through the natives; negative when a result is wrong.
    double RunNative(uint64_t calls) {
        Q3VX::AIVariable arguments[3];
        Q3VX::AIVariable results[1];
        arguments[0].SetHandleValue(handle);
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const uint64_t round = n % kRoundsPerFill;
            if (round == 0) {
                empty(1, arguments, results);
                Q3VX::AIVariable::StringPool::Reset(Q3VX::AIVariable::StringPool::GetCapacity());
            }
            const float number = static_cast<float>(round);
            arguments[1].SetNumberValue(number);
            add(2, arguments, results);
            // Into the middle of the 2 x round + 1 elements.
            arguments[2].SetBooleanValue(true);
            insertAt(3, arguments, results);
            arguments[1].SetNumberValue(0);
            arguments[2].SetStringValue(kText);
            setAt(3, arguments, results);
            isRight = getAt(2, arguments, results) == 1 && std::strcmp(results[0].GetStringValue(), kText) == 0 && isRight;
            arguments[1].SetNumberValue(number);
            isRight = contains(2, arguments, results) == 1 && results[0].GetBooleanValue() && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    // The same rounds on the vector.
    double RunVector(uint64_t calls) {
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const uint64_t round = n % kRoundsPerFill;
            if (round == 0) vector.clear();
            const float number = static_cast<float>(round);
            vector.emplace_back(number);
            // Into the middle of the 2 x round + 1 elements.
            vector.insert(vector.begin() + static_cast<std::ptrdiff_t>(round), Element(true));
            vector[0] = kText;
            const Element read = vector[0];
            isRight = std::holds_alternative<std::string>(read) && std::get<std::string>(read) == kText && isRight;
            isRight = std::find(vector.begin(), vector.end(), Element(number)) != vector.end() && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    AIVariable holder;
    uint32_t handle = 0;
    Q3VX::AINativeFunction getAt = nullptr;
    Q3VX::AINativeFunction setAt = nullptr;
    Q3VX::AINativeFunction empty = nullptr;
    Q3VX::AINativeFunction add = nullptr;
    Q3VX::AINativeFunction insertAt = nullptr;
    Q3VX::AINativeFunction contains = nullptr;
    std::vector<Element> vector;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("table natives add, insertAt, setAt, getAt and contains",
                                         "one round per call, up to 64 elements",
                                         "std::vector<std::variant<float, std::string, bool>>", 1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->RunNative(calls); };
                         sides.reference = [host](uint64_t calls) { return host->RunVector(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
