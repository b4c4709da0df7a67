// The texts of the generic vertex and fragment programs of 1,000 keys, written by the engine's bounded writer
// beside the same lines written with fmt::format_to (the generators run unchanged over either writer).
#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramText.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The same program generators are run over two writer types, so that the difference in time comes
// from the formatting of lines. The program first checks that both writers give equal texts for
// the whole key set and exits with 1 if they do not, before anything is timed. The timed sides
// then walk the same keys, each reusing one buffer for the vertex text and then the fragment text.
constexpr uint32_t kTextureUnits = 8;
constexpr uint32_t kVertexParameters = 256;

// The lines of a program text, formatted by fmt into a growing memory buffer.
class FmtWriter {
public:
    // The buffer is borrowed and must outlive the writer. The writer appends to what is already
    // there, so callers clear the buffer before starting a new text.
    explicit FmtWriter(fmt::memory_buffer& out) : m_out(out) {}
    // A call without values picks this overload over the template, so the text is copied as it is
    // and braces in it are not treated as fields.
    void Line(const char* text) {
        m_out.append(text, text + std::strlen(text));
        m_out.push_back('\n');
    }
    template <typename... Values>
    void Line(const char* format, Values... values) {
        // The format is known only at run time here, and fmt::runtime turns off the compile-time
        // check that needs a constant string.
        fmt::format_to(std::back_inserter(m_out), fmt::runtime(format), values...);
        m_out.push_back('\n');
    }
    // The three letters are added without a newline or a terminating zero.
    void End() {
        static const char kEnd[] = "END";
        m_out.append(kEnd, kEnd + 3);
    }

private:
    fmt::memory_buffer& m_out;
};

// Keys with any features in their low word and a few lights in their high word (fragment keys: up to 3
// directional, 4 point and 4 range lights).
std::vector<uint64_t> Keys() {
    // The fixed seed gives the same keys on each call, so SameTexts checks the very keys that
    // AddPair times.
    std::mt19937_64 random(1000);
    std::vector<uint64_t> keys;
    for (int i = 0; i < 1000; ++i) {
        // The three counts take separate bit fields: 0 to 3 from bit 0, 0 to 4 from bit 3 and 0 to
        // 4 from bit 7. Counts of 2, 3 and 1 give 2 + 24 + 128 = 154, which then moves up 32 bits.
        const uint64_t lights = random() % 4 | (random() % 5) << 3 | (random() % 5) << 7;
        keys.push_back((random() & 0xFFFFFFFFull) | lights << 32);
    }
    return keys;
}

// Each call writes both programs of every key.
void AddPair() {
    PairedBench::Comparison comparison("program texts", "1,000 keys", "fmt::format_to");
    PairedBench::Add(comparison, [] {
        const std::vector<uint64_t> keys = Keys();
        auto engineBuffer = std::make_shared<std::vector<char>>(GFXDevice::kProgramTextSize);
        auto referenceBuffer = std::make_shared<fmt::memory_buffer>();
        // Reserving the engine buffer's size up front keeps growth of the fmt buffer out of the
        // timing.
        referenceBuffer->reserve(GFXDevice::kProgramTextSize);
        return PairedBench::MakeSides(
            [keys, engineBuffer] {
                char* buffer = engineBuffer->data();
                for (uint64_t key : keys) {
                    GFXProgramText::Writer vertex(buffer, GFXDevice::kProgramTextSize);
                    GFXProgramText::WriteGenericVertexProgram(vertex, key, kTextureUnits, kVertexParameters);
                    benchmark::DoNotOptimize(vertex.GetLength());
                    // The fragment text overwrites the vertex text, whose length has been consumed
                    // by then.
                    GFXProgramText::Writer fragment(buffer, GFXDevice::kProgramTextSize);
                    GFXProgramText::WriteGenericFragmentProgram(fragment, key);
                    benchmark::DoNotOptimize(fragment.GetLength());
                    benchmark::DoNotOptimize(buffer);
                }
            },
            [keys, referenceBuffer] {
                fmt::memory_buffer& buffer = *referenceBuffer;
                for (uint64_t key : keys) {
                    // Clearing resets the size and keeps the storage, so no allocation is needed
                    // for the next text.
                    buffer.clear();
                    FmtWriter vertex(buffer);
                    GFXProgramText::WriteGenericVertexProgram(vertex, key, kTextureUnits, kVertexParameters);
                    benchmark::DoNotOptimize(buffer.size());
                    buffer.clear();
                    FmtWriter fragment(buffer);
                    GFXProgramText::WriteGenericFragmentProgram(fragment, key);
                    benchmark::DoNotOptimize(buffer.size());
                    benchmark::DoNotOptimize(buffer.data());
                }
            });
    });
}

// Both writers give the same texts.
bool SameTexts() {
    std::vector<char> buffer(GFXDevice::kProgramTextSize);
    fmt::memory_buffer formatted;
    for (uint64_t key : Keys()) {
        GFXProgramText::Writer engine(buffer.data(), GFXDevice::kProgramTextSize);
        GFXProgramText::WriteGenericFragmentProgram(engine, key);
        formatted.clear();
        FmtWriter reference(formatted);
        GFXProgramText::WriteGenericFragmentProgram(reference, key);
        if (fmt::to_string(formatted) != buffer.data()) return false;
        GFXProgramText::Writer engineVertex(buffer.data(), GFXDevice::kProgramTextSize);
        GFXProgramText::WriteGenericVertexProgram(engineVertex, key, kTextureUnits, kVertexParameters);
        formatted.clear();
        FmtWriter referenceVertex(formatted);
        GFXProgramText::WriteGenericVertexProgram(referenceVertex, key, kTextureUnits, kVertexParameters);
        if (fmt::to_string(formatted) != buffer.data()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameTexts()) {
        std::fprintf(stderr, "ProgramTextBench: the two writers give different texts\n");
        return 1;
    }
    AddPair();
    return PairedBench::PairedMain(argc, argv);
}
