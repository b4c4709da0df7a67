// Deep copy of a 10,000-element script table of numbers and short strings through AIVariable::CopyTable,
// beside copying a std::vector of std::variant<float, std::string, bool> holding the same values.
#include <string>
#include <variant>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kElementCount = 10000;

// Element i: a number for even i, a short string ("item" and the index) for odd i.
std::string ShortText(uint32_t i) { return "item" + std::to_string(i); }

const AIVariable& SourceTable() {
    static AIVariable table = [] {
        AIVariable made;
        made.SetType(kAIVariableTypeTable);
        made.GetTableValue()->Grow(kElementCount);
        AIVariable element;
        for (uint32_t i = 0; i < kElementCount; ++i) {
            if (i % 2 == 0) {
                element.SetNumberValue(static_cast<float>(i));
            } else {
                element.SetStringValue(String(ShortText(i).c_str()));
            }
            made.GetTableValue()->Add(element);
        }
        return made;
    }();
    return table;
}

typedef std::variant<float, std::string, bool> StdValue;

const std::vector<StdValue>& SourceVector() {
    static const std::vector<StdValue> values = [] {
        std::vector<StdValue> made;
        made.reserve(kElementCount);
        for (uint32_t i = 0; i < kElementCount; ++i) {
            if (i % 2 == 0) {
                made.emplace_back(static_cast<float>(i));
            } else {
                made.emplace_back(ShortText(i));
            }
        }
        return made;
    }();
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison;
    comparison.path = "script table copy";
    comparison.size = "10k elements";
    comparison.reference = "std::vector of std::variant";
    PairedBench::Add(comparison, [] {
        const AIVariableArray* source = SourceTable().GetTableValue();
        const std::vector<StdValue>* values = &SourceVector();
        return PairedBench::MakeSides(
            [source] {
                AIVariable copy;
                copy.CopyTable(*source);
                benchmark::DoNotOptimize(copy.GetTableValue());
            },
            [values] {
                std::vector<StdValue> copy(*values);
                benchmark::DoNotOptimize(copy.data());
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
