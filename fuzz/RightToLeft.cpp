// Shapes and reorders arbitrary glyph lines of a texture font for right-to-left display, in the charset the first
// byte names, over the range the next two bytes name (a first glyph and a count, 0xFF for the rest of the line); the
// other bytes are glyphs (a zero byte brings the next two as one 16-bit glyph). Checks: nothing outside the range changes; the line keeps its glyphs, brackets turned the
// other way; every run of digits keeps its order; a line of ASCII letters, blanks and signs that nothing keeps in
// order or mirrors comes back reversed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace RightToLeftFuzz {

GFXFont* g_font = nullptr;

bool IsDigitGlyph(uint16_t glyph) { return glyph >= '0' && glyph <= '9'; }

// One glyph of each mirrored pair of ASCII; every other glyph below 0x80 as it is, every glyph of the upper half of
// the code page as one value (the pairs there depend on the code page), larger glyphs as they are.
uint16_t Canonical(uint16_t glyph) {
    switch (glyph) {
        case ')': return '(';
        case '>': return '<';
        case ']': return '[';
        case '}': return '{';
        default: return glyph >= 0x80 && glyph < 0x100 ? 0x80 : glyph;
    }
}

// The runs of digits of the line, in order.
std::vector<std::vector<uint16_t>> DigitRuns(const std::vector<uint16_t>& line) {
    std::vector<std::vector<uint16_t>> runs;
    bool inRun = false;
    for (uint16_t glyph : line) {
        if (!IsDigitGlyph(glyph)) {
            inRun = false;
            continue;
        }
        if (!inRun) runs.emplace_back();
        runs.back().push_back(glyph);
        inRun = true;
    }
    return runs;
}

}  // namespace RightToLeftFuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    Resource* resource = nullptr;
    if (!GFXFont::Create(GFXFont::kKindTexture, &resource)) std::abort();
    RightToLeftFuzz::g_font = static_cast<GFXFont*>(resource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace RightToLeftFuzz;
    if (size < 3 || size > 0x10000) return 0;
    GFXFont& font = *g_font;
    font.SetCharset(data[0]);
    std::vector<uint16_t> glyphs;
    for (size_t i = 3; i < size; ++i) {
        if (data[i] != 0 || i + 2 >= size) {
            glyphs.push_back(data[i]);
        } else {
            glyphs.push_back(static_cast<uint16_t>(data[i + 1] << 8 | data[i + 2]));
            i += 2;
        }
    }
    const uint32_t total = static_cast<uint32_t>(glyphs.size());
    const uint32_t first = data[1] % (total + 1);
    const uint32_t asked = data[2] == 0xFF ? total : data[2];  // 0xFF: to the end of the line
    const uint32_t count = std::min(asked, total - first);

    std::vector<uint16_t> shaped = glyphs;
    if (!font.ApplyArabicShaping(shaped.data(), first, count)) std::abort();
    const auto outsideKept = [&](const std::vector<uint16_t>& line) {
        return std::equal(line.begin(), line.begin() + first, glyphs.begin()) &&
               std::equal(line.begin() + first + count, line.end(), glyphs.begin() + first + count);
    };
    if (!outsideKept(shaped)) std::abort();

    std::vector<uint16_t> ordered = shaped;
    if (!font.ReorderRightToLeft(ordered.data(), first, count)) std::abort();
    if (!outsideKept(ordered)) std::abort();
    const std::vector<uint16_t> before(shaped.begin() + first, shaped.begin() + first + count);
    const std::vector<uint16_t> after(ordered.begin() + first, ordered.begin() + first + count);
    std::vector<uint16_t> canonicalBefore(before.size());
    std::vector<uint16_t> canonicalAfter(after.size());
    std::transform(before.begin(), before.end(), canonicalBefore.begin(), Canonical);
    std::transform(after.begin(), after.end(), canonicalAfter.begin(), Canonical);
    std::sort(canonicalBefore.begin(), canonicalBefore.end());
    std::sort(canonicalAfter.begin(), canonicalAfter.end());
    if (canonicalBefore != canonicalAfter) std::abort();
    std::vector<std::vector<uint16_t>> runsBefore = DigitRuns(before);
    std::vector<std::vector<uint16_t>> runsAfter = DigitRuns(after);
    std::sort(runsBefore.begin(), runsBefore.end());
    std::sort(runsAfter.begin(), runsAfter.end());
    if (runsBefore != runsAfter) std::abort();
    const bool isPlain = std::all_of(before.begin(), before.end(), [](uint16_t glyph) {
        return glyph >= 0x20 && glyph < 0x7F && !IsDigitGlyph(glyph) && Canonical(glyph) == glyph &&
               glyph != '(' && glyph != '<' && glyph != '[' && glyph != '{';
    });
    if (isPlain && !std::equal(before.rbegin(), before.rend(), after.begin())) std::abort();
    return 0;
}
