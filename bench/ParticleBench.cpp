// The particle draw of one emitter of 16,384 particles into the device's dynamic particle buffer (NULL driver:
// the quads are built and written, no GPU draw), camera-facing and rotated, beside the same quads built with glm
// (glm::rotate for the turned axes, cross for the second axis, packUnorm4x8 for the colour) into a buffer of the
// same layout.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtx/rotate_vector.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "NullBenchDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using Particle = GFXParticleSystemInstance::Particle;

namespace {

constexpr uint32_t kParticles = 16384;

std::vector<Particle> MakeParticles() {
    std::vector<Particle> particles(kParticles);
    srand(7);
    for (Particle& p : particles) {
        p = Particle{};
        p.position = Vector3(float(rand() % 2000) * 0.01f, float(rand() % 2000) * 0.01f, float(rand() % 2000) * 0.01f);
        p.size = 0.1f + float(rand() % 100) * 0.01f;
        p.color = 0xFF8040FFu - uint32_t(rand() % 128);
        p.angle = uint16_t(rand() % 65535);
    }
    return particles;
}

// The device in a particle run of its own for as long as the pair runs.
struct Host {
    Host() : device([](GFXDeviceCaps& caps) {
          caps.hasQuadPrimitives = 1;
          caps.hasFixedFunctionPipeline = 1;
          caps.hasTextureEnvCombine = 1;
          caps.maxTextureUnits = 4;
      }), particles(MakeParticles()) {
        if (!device.device.BeginParticles(nullptr, 1.0f, 1000.0f, false)) std::abort();
    }
    ~Host() { device.device.EndParticles(); }
    void Run(bool rotate) {
        device.device.DrawParticles(particles.data(), kParticles, nullptr, false, false, 0.5f, false, Vector3(), rotate,
                                    false, false, 8.0f, 0.5f, 1, 1, 1.0f, false, 1.0f);
        benchmark::ClobberMemory();
    }

    NullBenchDevice device;
    std::vector<Particle> particles;
};

// The same quads with glm: four corners of position, packed colour and texture coordinates per particle.
struct GlmSide {
    struct Vertex {
        glm::vec3 position;
        uint32_t color;
        glm::vec2 uv;
    };
    explicit GlmSide(const std::vector<Particle>& source) : vertices(source.size() * 4) {
        for (const Particle& p : source) {
            particles.push_back({glm::vec3(p.position.x, p.position.y, p.position.z), p.size, p.color, p.angle});
        }
    }
    void Run(bool rotate) {
        const glm::vec3 a(1.0f, 0.0f, 0.0f), c(0.0f, 0.0f, 1.0f);
        const float opacity = 0.5f;
        Vertex* out = vertices.data();
        for (const Item& p : particles) {
            glm::vec3 l = a;
            if (rotate) l = glm::rotate(a, float(p.angle) * (6.2831853f / 65535.0f), c);
            const glm::vec3 s = glm::cross(c, l) * p.size;
            l *= p.size;
            const glm::vec4 rgba(float(p.color >> 24), float((p.color >> 16) & 0xFF), float((p.color >> 8) & 0xFF),
                                 float(p.color & 0xFF) * opacity);
            const uint32_t packed = glm::packUnorm4x8(rgba * (1.0f / 255.0f));
            out[0] = {p.position - l - s, packed, glm::vec2(0, 0)};
            out[1] = {p.position + l - s, packed, glm::vec2(1, 0)};
            out[2] = {p.position + l + s, packed, glm::vec2(1, 1)};
            out[3] = {p.position - l + s, packed, glm::vec2(0, 1)};
            out += 4;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }

    struct Item {
        glm::vec3 position;
        float size;
        uint32_t color;
        uint16_t angle;
    };
    std::vector<Item> particles;
    std::vector<Vertex> vertices;
};

void AddPair(bool rotate) {
    PairedBench::Comparison comparison;
    comparison.path = rotate ? "particle draw, rotated" : "particle draw, camera-facing";
    comparison.size = "16384 particles";
    comparison.reference = "glm (rotate, cross, packUnorm4x8)";
    PairedBench::Add(comparison, [rotate] {
        auto engine = std::make_shared<Host>();
        auto reference = std::make_shared<GlmSide>(engine->particles);
        return PairedBench::MakeSides([engine, rotate] { engine->Run(rotate); },
                                      [reference, rotate] { reference->Run(rotate); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddPair(false);
    AddPair(true);
    return PairedBench::PairedMain(argc, argv);
}
