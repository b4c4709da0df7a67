// The xml native toString called through the engine function table on the root element of a 1 MB document
// (its text in the default format, trimmed, copied into the plug-in string pool), beside pugixml writing the
// same document, parsed from the same text, into a std::string with its default indentation; and 10,000 children
// appended to an element through the appendElementChild native, then found by name through
// getElementFirstChildWithName, beside pugixml appending and finding the same. The figures are native time over
// pugixml time.
#include <pugixml.hpp>

#include <memory>
#include <random>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kToStringSlot = 1573;
constexpr uint32_t kFirstChildWithNameSlot = 1557;
constexpr uint32_t kAppendElementChildSlot = 1559;
constexpr uint32_t kChildCount = 10000;
// Finds of the last child by name after each filling.
constexpr uint32_t kFindCount = 10;
constexpr size_t kDocumentBytes = 1u << 20;

// A configuration-like document of about `size` bytes: groups of items with attributes and text.
std::string Document(size_t size) {
    std::mt19937 random(7);
    std::string out = "<scene name=\"benchmark\">\n";
    uint32_t id = 0;
    while (out.size() < size) {
        out += "<group id=\"" + std::to_string(id++) + "\" visible=\"true\">\n";
        const uint32_t items = 2 + random() % 6;
        for (uint32_t i = 0; i < items; ++i) {
            out += "<item key=\"k" + std::to_string(random() % 1000) + "\" x=\"" + std::to_string(random() % 100) +
                   ".5\">plain item text</item>\n";
        }
        out += "<empty/>\n</group>\n";
    }
    out += "</scene>\n";
    return out;
}

// A game whose AI engine holds a handle on the root element of the document and a string pool large enough
// for its text.
struct Host : AIBenchGame {
    explicit Host(const std::string& text) : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        native = GetNativeAPI()->GetFunctionAt(kToStringSlot - 1);
        if (!document.CreateFromString(text.c_str()) || document.GetRootElement() == nullptr) std::abort();
        engine->SetNativeStringPoolSize(static_cast<uint32_t>(4 * text.size()));
        argument.SetHandleValue(
            static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindXMLElement, document.GetRootElement(), false)));
    }
    ~Host() { engine->EndCall(); }

    // One call, the pool emptied first as each outermost AI call does; aborts on a wrong result.
    void Run() {
        engine->ResetStringPool();
        Q3VX::AIVariable result;
        if (native(1, &argument, &result) != 1 || result.GetType() != Q3VX::AIVariable::kTypeString ||
            result.GetStringValue()[0] != '<') {
            std::abort();
        }
        benchmark::DoNotOptimize(result);
    }

    AIEngine* engine;
    Q3VX::AINativeFunction native = nullptr;
    XMLObject document;
    Q3VX::AIVariable argument;
};

// A game whose element "list" receives the children through the natives; each round starts from an empty list
// and an empty handle table (as each outermost AI call ends with one), and aborts on a wrong result.
struct AppendHost : AIBenchGame {
    AppendHost() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        const AINativeAPI* api = GetNativeAPI();
        append = api->GetFunctionAt(kAppendElementChildSlot - 1);
        find = api->GetFunctionAt(kFirstChildWithNameSlot - 1);
        arguments[2].SetNil();
    }
    ~AppendHost() { engine->EndCall(); }

    void Run() {
        engine->ClearHandles();
        document.Clear();
        XMLNode* list = document.AppendChild("list", nullptr);
        arguments[0].SetHandleValue(static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindXMLElement, list, false)));
        Q3VX::AIVariable result;
        for (uint32_t i = 0; i < kChildCount; ++i) {
            arguments[1].SetStringValue(i + 1 == kChildCount ? "end" : (i & 1) != 0 ? "a" : "b");
            if (append(3, arguments, &result) != 1 || result.GetType() != Q3VX::AIVariable::kTypeHandle) std::abort();
        }
        arguments[1].SetStringValue("end");
        for (uint32_t i = 0; i < kFindCount; ++i) {
            if (find(2, arguments, &result) != 1 || result.GetType() != Q3VX::AIVariable::kTypeHandle) std::abort();
        }
        benchmark::DoNotOptimize(result);
    }

    AIEngine* engine;
    Q3VX::AINativeFunction append = nullptr;
    Q3VX::AINativeFunction find = nullptr;
    XMLObject document;
    Q3VX::AIVariable arguments[3];
};

// The same appends and finds on a pugixml document.
void RunPugixml(pugi::xml_document& document) {
    document.reset();
    pugi::xml_node list = document.append_child("list");
    for (uint32_t i = 0; i < kChildCount; ++i) {
        if (!list.append_child(i + 1 == kChildCount ? "end" : (i & 1) != 0 ? "a" : "b")) std::abort();
    }
    pugi::xml_node found;
    for (uint32_t i = 0; i < kFindCount; ++i) {
        found = list.child("end");
        if (!found) std::abort();
    }
    benchmark::DoNotOptimize(found);
}

struct StringWriter : pugi::xml_writer {
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison =
        PairedBench::AtMost("xml toString native", "1 MB document", "pugixml save into a std::string", 1.5);
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 4.0;
    PairedBench::Add(comparison, [] {
        const std::string text = Document(kDocumentBytes);
        auto host = std::make_shared<Host>(text);
        auto reference = std::make_shared<pugi::xml_document>();
        if (!reference->load_buffer(text.data(), text.size())) std::abort();
        return PairedBench::MakeSides([host] { host->Run(); },
                                      [reference] {
                                          StringWriter writer;
                                          reference->save(writer, "\t", pugi::format_default | pugi::format_no_declaration);
                                          if (writer.text.empty()) std::abort();
                                          benchmark::DoNotOptimize(writer.text);
                                      });
    });
    PairedBench::Comparison appending = PairedBench::AtMost(
        "xml appendElementChild and getElementFirstChildWithName natives", "10,000 children appended, the last found 10 times",
        "pugixml append_child and child", 2.0);
    appending.batchSeconds = 0.02;
    appending.budgetSeconds = 4.0;
    PairedBench::Add(appending, [] {
        auto host = std::make_shared<AppendHost>();
        auto reference = std::make_shared<pugi::xml_document>();
        return PairedBench::MakeSides([host] { host->Run(); }, [reference] { RunPugixml(*reference); });
    });
    return PairedBench::PairedMain(argc, argv);
}
