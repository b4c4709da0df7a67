// 10,000 light passes of a draw on the NULL driver: GFXDevice::ApplyTransformsAndLights (six lights: two
// directional, two point and two range) and four texture stage set-ups (both effect maps, the normal and the
// specular map) per pass into the current context, beside the same matrix copy, determinant and light arithmetic
// written with glm; the two sides measured as a pair alternating in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "NullBenchDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kPasses = 10000;
constexpr uint32_t kWorlds = 64;

// World matrices of turned, moved and scaled objects, with their inverses.
struct Worlds {
    Matrix44 world[kWorlds];
    Matrix44 inverse[kWorlds];
    Worlds() {
        for (uint32_t i = 0; i < kWorlds; ++i) {
            Quaternion q;
            q.SetEulerAngles(0.1f * i, 0.05f * i, 0.02f * i);
            world[i].SetTranslationRotation(Vector3(float(i), 2.0f, -float(i)), q);
            world[i][0] *= 1.0f + 0.01f * i;
            inverse[i].SetInverse(world[i]);
        }
    }
};

const float kLightPositions[6][3] = {{0, 0, 1}, {0, -1, 0}, {1, 2, 3}, {-4, 5, 6}, {7, -8, 9}, {10, 11, -12}};

// The Kernel's graphic device on the NULL driver with a factory, its context current, a material with four
// mipped texture maps, six selected lights and the draw's defaults.
struct PassDevice {
    PassDevice() {
        device.SetAnisotropyLevel(4);
        device.CreateDefaultTexture();
        GFXDeviceContext::GetCurrent()->ResetState();
        Resource* resource = nullptr;
        GFXMaterial::Create(&resource);
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        std::vector<uint8_t> pixels(16 * 16 * 4, 0x80);
        for (uint32_t i = 0; i < 4; ++i) {
            GFXTexture::Create(&resource);
            textures[i] = static_cast<GFXTexture*>(resource);
            textures[i]->Create(16, 16, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatRGBA8, 0);
            *textures[i]->GetGPUNameSlot() = 10 + i;
        }
        material->SetEffectMap0Texture(textures[0]);
        material->SetEffectMap1Texture(textures[1]);
        material->SetNormalMapTexture(textures[2]);
        material->SetSpecularMapTexture(textures[3]);
        material->SetMapFiltering(2);
        device.SetCurrentMaterial(material);
        material->Release();  // the device holds it now
        Matrix44 projection;
        projection.SetPerspective(1.0f, 1.0f, 0.5f, 100.0f, false);
        device.SetProjectionMatrix(projection);
        device.SetDepthTest(1, 1);
        device.SetAmbientColor(0x404040FFu);
        device.SetColorOverride(2, 0x20406080u);
        for (uint32_t i = 0; i < 6; ++i) {
            lights[i] = GFXDevice::LightRecord{uint16_t(i < 2 ? 2 : 0), uint16_t(i >= 4 ? 0x100 : 0),
                                               {kLightPositions[i][0], kLightPositions[i][1], kLightPositions[i][2]},
                                               0.1f, 0xFFFFFFFFu};
            device.GetSelectedLights(i / 2).Add(&lights[i]);
        }
    }
    ~PassDevice() {
        for (GFXTexture* texture : textures) texture->Release();
        device.GetSelectedLights(0).RemoveAll(false);
    }
    NullBenchDevice null{[](GFXDeviceCaps& caps) {
        caps.maxTextureSize = 256;
        caps.hasMipmaps = 1;
        caps.maxAnisotropy = 16;
        caps.supportsLinearFiltering = 1;
        caps.hasTextureEnvCombine = 1;
        caps.hasFragmentPrograms = 1;
    }};
    GFXDevice& device = null.device;
    GFXTexture* textures[4] = {};
    GFXDevice::LightRecord lights[6];
};

// The engine's side: 10,000 passes over the world matrices, each with the four stage set-ups.
struct EngineSide {
    PassDevice pass;
    Worlds worlds;

    void Run() {
        GFXDevice& device = pass.device;
        for (uint32_t i = 0; i < kPasses; ++i) {
            device.SetWorldMatrix(worlds.world[i % kWorlds], &worlds.inverse[i % kWorlds]);
            device.ApplyTransformsAndLights();
            device.SetupEffectMap0Stage(0);
            device.SetupEffectMap1Stage(1);
            device.SetupNormalMapStage(2);
            device.SetupSpecularMapStage(3);
        }
        benchmark::DoNotOptimize(GFXDeviceContext::GetCurrent()->GetPointLights()[3].position[0]);
    }
    // Whether a pass reached the context: its lights and its stages.
    bool Check() const {
        GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
        return context->GetPointLights().GetCount() == 4 && context->GetDirectionalLights().GetCount() == 2 &&
               context->GetStage(2).minFilter == kGFXFilterMinLinearMipLinear;
    }
};

// The same arithmetic with glm: projection copy with its second column negated, view and world copies, the
// determinant of the world's 3 x 3 part, two directions and four positions into object space.
struct GlmSide {
    glm::mat4 world[kWorlds];
    glm::mat4 inverse[kWorlds];
    glm::mat4 projection = glm::perspective(1.0f, 1.0f, 0.5f, 100.0f);
    glm::mat4 view = glm::mat4(1.0f);

    GlmSide() {
        const Worlds worlds;
        for (uint32_t i = 0; i < kWorlds; ++i) {
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    world[i][c][r] = worlds.world[i][c * 4 + r];
                    inverse[i][c][r] = worlds.inverse[i][c * 4 + r];
                }
            }
        }
    }

    void Run() {
        glm::mat4 out[3];
        glm::vec3 directions[2];
        glm::vec3 positions[4];
        for (uint32_t i = 0; i < kPasses; ++i) {
            const glm::mat4& w = world[i % kWorlds];
            const glm::mat4& inv = inverse[i % kWorlds];
            out[0] = projection;
            out[0][1] = glm::vec4(-glm::vec3(out[0][1]), out[0][1].w);
            out[1] = view;
            out[2] = w;
            float determinant = glm::determinant(glm::mat3(w));
            for (int l = 0; l < 2; ++l) {
                directions[l] = -(glm::mat3(inv) *
                                  glm::vec3(kLightPositions[l][0], kLightPositions[l][1], kLightPositions[l][2]));
            }
            for (int l = 0; l < 4; ++l) {
                positions[l] = glm::vec3(inv * glm::vec4(kLightPositions[l + 2][0], kLightPositions[l + 2][1],
                                                         kLightPositions[l + 2][2], 1.0f));
            }
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(directions);
            benchmark::DoNotOptimize(positions);
            benchmark::DoNotOptimize(determinant);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison = PairedBench::AtMost(
        "light pass state", "10,000 passes, 6 lights, 4 stages", "glm matrix, determinant and light arithmetic", 5.0);
    comparison.batchSeconds = 0.01;
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        auto engine = std::make_shared<EngineSide>();
        auto reference = std::make_shared<GlmSide>();
        // Passes that do not reach the context fail the set-up.
        engine->Run();
        if (!engine->Check()) return PairedBench::Sides();
        return PairedBench::MakeSides([engine] { engine->Run(); }, [reference] { reference->Run(); });
    });
    return PairedBench::PairedMain(argc, argv);
}
