// Parsing of a 1 MB XML document by the engine's parser beside pugixml and tinyxml2 (each run builds and
// frees a whole tree); prints the time ratio of the engine to each of them.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstdio>
#include <random>
#include <string>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "RatioReporter.h"

namespace {

constexpr size_t kDocumentSize = 1u << 20;

// A configuration-like document: nested groups of items with attributes, text and a few entities.
const std::string& Document() {
    static const std::string text = [] {
        std::mt19937 random(7);
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene name=\"benchmark\">\n";
        uint32_t id = 0;
        while (out.size() < kDocumentSize) {
            out += "  <group id=\"" + std::to_string(id++) + "\" visible=\"true\">\n";
            const uint32_t items = 2 + random() % 6;
            for (uint32_t i = 0; i < items; ++i) {
                out += "    <item key=\"k" + std::to_string(random() % 1000) + "\" x=\"" +
                       std::to_string(random() % 100) + ".5\" y=\"-" + std::to_string(random() % 100) + "\">";
                out += (random() % 4 == 0) ? "a &amp; b &lt; c" : "plain item text";
                out += "</item>\n";
            }
            out += "    <!-- group end -->\n    <empty/>\n  </group>\n";
        }
        out += "</scene>\n";
        return out;
    }();
    return text;
}

void BM_EngineParse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        Nalvora::EngineCore::XMLDoc document;
        const char* stop = document.Parse(text.c_str());
        benchmark::DoNotOptimize(stop);
        if (stop == nullptr) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_EngineParse)->Unit(benchmark::kMillisecond);

void BM_PugixmlParse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
        if (!result) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

void BM_Tinyxml2Parse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Tinyxml2Parse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    char label[128];
    std::snprintf(label, sizeof(label), "XMLDoc::Parse / pugixml time ratio on %zu KiB", Document().size() / 1024);
    reporter.PrintRatio(label, "BM_EngineParse", "BM_PugixmlParse");
    std::snprintf(label, sizeof(label), "XMLDoc::Parse / tinyxml2 time ratio on %zu KiB", Document().size() / 1024);
    reporter.PrintRatio(label, "BM_EngineParse", "BM_Tinyxml2Parse");
    return 0;
}
