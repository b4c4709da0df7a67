// The sprite draw's transform on the NULL graphic driver: 16,384 sprites (four corners each, one batch of the
// sprite ring) mapped by their matrices and written with their colours, beside glm's mat4 * vec4 writing the same
// corners and colours into an array of the same vertex layout.
#include <cstring>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "NullBenchDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kSprites = 16384;
constexpr uint32_t kStride = 24;  // position, colour, texture coordinates

// Sprite i: turned a little about z, scaled, and placed on a grid.
std::vector<GFXDevice::SpriteRecord> MakeSprites() {
    std::vector<GFXDevice::SpriteRecord> sprites(kSprites);
    for (uint32_t i = 0; i < kSprites; ++i) {
        Matrix44& m = sprites[i].matrix;
        m = Matrix44();
        const float c = 0.9f + 0.0001f * float(i % 97);
        const float s = 0.1f;
        m[0] = c;
        m[1] = s;
        m[4] = -s;
        m[5] = c;
        m[10] = 1.5f;
        m[12] = float(i % 128);
        m[13] = float(i / 128);
        m[14] = 0.25f * float(i % 7);
        sprites[i].color = 0x10203040u + i;
    }
    return sprites;
}

struct Engine {
    NullBenchDevice null{[](GFXDeviceCaps& caps) {
        caps.hasQuadPrimitives = 1;
        caps.hasFixedFunctionPipeline = 1;
    }};
    std::vector<GFXDevice::SpriteRecord> sprites = MakeSprites();
};

void AddSprites() {
    PairedBench::Comparison comparison("sprite transform (4 corners, colour)", "16384 sprites", "glm mat4 * vec4");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        auto engine = std::make_shared<Engine>();
        if (!engine->null.device.BeginSpriteDraw()) return PairedBench::Sides();
        auto reference = std::make_shared<std::vector<uint8_t>>(size_t(kSprites) * 4 * kStride);
        PairedBench::Sides sides;
        sides.engine = PairedBench::MakeBatch([engine]() {
            engine->null.device.DrawSprites(engine->sprites.data(), kSprites, nullptr, 0, 0.0f, 0.0f, 1);
        });
        sides.reference = PairedBench::MakeBatch([engine, reference]() {
            static const glm::vec4 kCorners[4] = {glm::vec4(-0.5f, 0, 0, 1), glm::vec4(0.5f, 0, 0, 1),
                                                  glm::vec4(0.5f, 1, 0, 1), glm::vec4(-0.5f, 1, 0, 1)};
            uint8_t* out = reference->data();
            for (const GFXDevice::SpriteRecord& sprite : engine->sprites) {
                const glm::mat4 m = glm::make_mat4(sprite.matrix.m);
                const uint8_t color[4] = {uint8_t(sprite.color >> 24), uint8_t(sprite.color >> 16),
                                          uint8_t(sprite.color >> 8), uint8_t(sprite.color)};
                for (const glm::vec4& corner : kCorners) {
                    const glm::vec4 p = m * corner;
                    std::memcpy(out, &p, 12);
                    std::memcpy(out + 12, color, 4);
                    out += kStride;
                }
            }
            benchmark::DoNotOptimize(reference->data());
        });
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddSprites();
    return PairedBench::PairedMain(argc, argv);
}
