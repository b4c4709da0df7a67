// Parsing by the engine's XML parser beside pugixml and tinyxml2, each building and freeing a whole tree,
// on documents of 1 KB to 10 MB; and the parse time per MB of one element with 1M children beside that of
// one with 1k children, which a parse in linear time keeps equal.
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <memory>
#include <random>
#include <string>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "PairedBench.h"

using PairedBench::Goal;
using PairedBench::Comparison;

namespace {

// A configuration-like document of about `size` bytes: nested groups of items with attributes, text and
// a few entities.
std::shared_ptr<const std::string> Document(size_t size) {
    std::mt19937 random(7);
    auto out =
        std::make_shared<std::string>("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene name=\"benchmark\">\n");
    uint32_t id = 0;
    while (out->size() < size) {
        *out += "  <group id=\"" + std::to_string(id++) + "\" visible=\"true\">\n";
        const uint32_t items = 2 + random() % 6;
        for (uint32_t i = 0; i < items; ++i) {
            *out += "    <item key=\"k" + std::to_string(random() % 1000) + "\" x=\"" + std::to_string(random() % 100) +
                    ".5\" y=\"-" + std::to_string(random() % 100) + "\">";
            *out += (random() % 4 == 0) ? "a &amp; b &lt; c" : "plain item text";
            *out += "</item>\n";
        }
        *out += "    <!-- group end -->\n    <empty/>\n  </group>\n";
    }
    *out += "</scene>\n";
    return out;
}

// One root element holding `count` small children.
std::shared_ptr<const std::string> Children(size_t count) {
    auto out = std::make_shared<std::string>("<list>\n");
    out->reserve(count * 24 + 16);
    for (size_t i = 0; i < count; ++i) *out += "  <child n=\"" + std::to_string(i % 1000) + "\"/>\n";
    *out += "</list>\n";
    return out;
}

void EngineParse(const std::string& text) {
    Nalvora::EngineCore::XMLDoc document;
    if (document.Parse(text.c_str()) == nullptr) std::abort();
    benchmark::DoNotOptimize(document.GetChildCount());
}

void PugixmlParse(const std::string& text) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) std::abort();
    benchmark::DoNotOptimize(document.first_child());
}

void Tinyxml2Parse(const std::string& text) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) std::abort();
    benchmark::DoNotOptimize(document.FirstChild());
}

Comparison MakeComparison(const char* size, const char* reference, double limit, double batchSeconds) {
    Comparison comparison = PairedBench::AtMost("XML parse", size, reference, limit);
    comparison.batchSeconds = batchSeconds;
    comparison.budgetSeconds = batchSeconds > 0.01 ? 4.0 : 1.0;
    return comparison;
}

void AddSize(size_t bytes, const char* label, double pugixmlLimit, double tinyxml2Limit) {
    const double batchSeconds = bytes >= (1u << 20) ? 0.02 : 0.002;
    PairedBench::Add(MakeComparison(label, "pugixml", pugixmlLimit, batchSeconds), [bytes] {
        auto text = Document(bytes);
        return PairedBench::MakeSides([text] { EngineParse(*text); }, [text] { PugixmlParse(*text); });
    });
    PairedBench::Add(MakeComparison(label, "tinyxml2", tinyxml2Limit, batchSeconds), [bytes] {
        auto text = Document(bytes);
        return PairedBench::MakeSides([text] { EngineParse(*text); }, [text] { Tinyxml2Parse(*text); });
    });
}

// Time per byte of the 1M-children document over that of the 1k-children document.
void AddChildren() {
    Comparison comparison;
    comparison.path = "XML parse, time per MB";
    comparison.size = "1M children";
    comparison.reference = "1k children";
    comparison.goal = Goal::kAtMost;
    comparison.limit = 2.0;
    comparison.batchSeconds = 0.05;
    comparison.budgetSeconds = 6.0;
    comparison.minRounds = 5;
    auto small = Children(1000);
    auto large = Children(1000000);
    comparison.scale = static_cast<double>(small->size()) / static_cast<double>(large->size());
    PairedBench::Add(comparison, [small, large] {
        return PairedBench::MakeSides([large] { EngineParse(*large); }, [small] { EngineParse(*small); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddSize(1000, "1 KB", 0, 0);
    AddSize(10000, "10 KB", 0, 0);
    AddSize(100000, "100 KB", 0, 0);
    // Against pugixml without a goal: it parses in place, while the engine's nodes own their names and values.
    AddSize(1000000, "1 MB", 0, 0.8);
    AddSize(10000000, "10 MB", 0, 0);
    AddChildren();
    return PairedBench::PairedMain(argc, argv);
}
