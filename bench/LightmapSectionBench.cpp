// SceneLightmapManager::Load of a lightmap section of 64 entries of 256 x 256 R, G, B pixels (zlib blocks) into
// a scene of 64 shapes on the NULL graphic driver, beside zlib's uncompress of the same 64 blocks. The engine
// side also makes each entry's texture and hands it to its shape, so the ratio shows what the section costs
// above its decompression.
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Measures how much a lightmap section costs to load beyond inflating its pixels. MakeSection
// builds the section in memory once and keeps each zlib stream apart as well, so both sides
// inflate identical data. main makes a scene whose shapes carry the ids named in the section,
// writes the section to a temporary file, and opens it for the engine side. That side rewinds,
// loads and clears on each call, while the reference walks the streams directly.
constexpr uint32_t kEntries = 64;
constexpr uint32_t kSide = 256;
constexpr uint32_t kBytes = kSide * kSide * 3;

// A smooth light gradient with a little noise, as baked lighting looks.
std::vector<uint8_t> Pixels(uint32_t seed) {
    std::vector<uint8_t> pixels(kBytes);
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        const uint32_t x = i % kSide, y = i / kSide;
        for (uint32_t c = 0; c < 3; ++c) {
            // The sum is cut to 8 bits, so bright values wrap: with seed 63 the last pixel's third
            // channel is (255 + 255 + 80 + 63) / 2 = 326, stored as 70 plus noise of 0 to 3. The
            // entry number is the seed, so the entries differ.
            pixels[i * 3 + c] = static_cast<uint8_t>((x + y + c * 40 + seed) / 2 + (random() & 3));
        }
    }
    return pixels;
}

// The streams are held twice, so the reference side can inflate them without parsing the section
// around them.
struct Section {
    std::vector<std::vector<uint8_t>> blocks;  // the zlib streams
    std::string bytes;                         // the whole section
};

const Section& MakeSection() {
    static const Section section = [] {
        Section s;
        auto u8 = [&s](uint8_t v) { s.bytes.push_back(static_cast<char>(v)); };
        // The low byte goes first whatever the host's byte order: 256 is written as 0, 1. u32
        // builds on this, low half first.
        auto u16 = [&](uint16_t v) { u8(static_cast<uint8_t>(v)); u8(static_cast<uint8_t>(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v)); u16(static_cast<uint16_t>(v >> 16)); };
        u8(2);
        u32(kEntries);
        for (uint32_t i = 0; i < kEntries; ++i) {
            const std::vector<uint8_t> pixels = Pixels(i);
            // size goes into compress as the room available, the worst case for 196,608 bytes, and
            // comes back as the length used, to which the block is then cut.
            uLongf size = compressBound(kBytes);
            std::vector<uint8_t> block(size);
            compress(block.data(), &size, pixels.data(), kBytes);
            block.resize(size);
            // Entry ids run from 1 to 64, the same ids main gives its shapes. With this id, 17
            // bytes of fields precede each stream.
            u32(i + 1);
            u8(0);
            u16(kSide);
            u16(kSide);
            u32(kBytes);
            u32(static_cast<uint32_t>(block.size()));
            s.bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
            // The move empties block, so it has to follow the two uses of its size and data above.
            s.blocks.push_back(std::move(block));
        }
        return s;
    }();
    return section;
}

}  // namespace

int main(int argc, char** argv) {
    BenchEngine engine;
    Scene* scene = engine.kernel->GetSceneFactory()->CreateScene(String("Bench"), String());
    GFXMesh* mesh = GFXMesh::Create();
    mesh->AddSubset();
    for (uint32_t id = 1; id <= kEntries; ++id) {
        Object* shape = engine.kernel->GetObjectFactory()->CreateObject(kTypeShape, 0);
        // The id is set before the shape enters the scene. The shapes all share one mesh.
        shape->SetID(id);
        shape->GetShapeAttributes()->SetMesh(mesh);
        scene->AddObjectKeepID(shape);
        shape->Release();
    }
    const Section& section = MakeSection();
    const std::string path = "/tmp/q3v-lightmap-section-bench.bin";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(section.bytes.data(), 1, section.bytes.size(), out);
        std::fclose(out);
    }
    File file;
    if (!file.OpenForLoad(path.c_str(), true)) return 1;
    // On Linux an open file stays readable once its name is removed, so the file can go now and
    // leaves nothing behind however the run ends.
    std::remove(path.c_str());
    SceneLightmapManager* lightmaps = scene->GetLightmapManager();
    // Room for one entry; the reference side inflates the 64 streams into it one after another.
    std::vector<uint8_t> output(kBytes);

    PairedBench::Add(PairedBench::AtMost("Lightmap section load", "64 x 256x256", "zlib uncompress", 0),
                     [&] {
                         return PairedBench::MakeSides(
                             [&] {
                                 // Load reads on from the current position, and the previous call
                                 // left that past the section.
                                 file.SetPosition(0);
                                 lightmaps->Load(file);
                                 benchmark::DoNotOptimize(lightmaps->GetLightmapCount());
                                 // Clearing makes the next call start from an empty manager; its
                                 // cost is part of the engine side's time.
                                 lightmaps->Clear();
                             },
                             [&] {
                                 for (const std::vector<uint8_t>& block : section.blocks) {
                                     // uncompress reads size as the room available and overwrites
                                     // it with the length produced, so it is set again for each
                                     // block.
                                     uLongf size = kBytes;
                                     uncompress(output.data(), &size, block.data(), block.size());
                                     benchmark::DoNotOptimize(output.data());
                                 }
                             });
                     });
    // The sides hold references to main's locals, so the file, mesh and scene are let go only
    // after the run. The engine, declared first, is destroyed last.
    const int result = PairedBench::PairedMain(argc, argv);
    file.Close();
    mesh->Release();
    scene->Release();
    return result;
}
