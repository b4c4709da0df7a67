// Helpers of the renderer tests: the Kernel started with its graphic device replaced by one on the OpenGL driver
// over the recording GL library (so that scenes begin and every draw reaches the driver), a scene with cameras,
// textures of the engine's kinds, and the steps of the renderer's frame and scene pass as they run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
class Kernel;
}  // namespace EngineCore
}  // namespace Nalvora

namespace RenderingTestSupport {

using namespace Nalvora::EngineCore;

// The steps the renderer reports while it is the observed one.
class StepRecorder {
public:
    struct Entry {
        Renderer::Step step;
        uint32_t detail;
    };
    StepRecorder() { Renderer::SetStepObserverForTests(&StepRecorder::Observe, this); }
    ~StepRecorder() { Renderer::SetStepObserverForTests(nullptr, nullptr); }
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    std::vector<Renderer::Step> Steps() const {
        std::vector<Renderer::Step> steps;
        for (const Entry& entry : entries) steps.push_back(entry.step);
        return steps;
    }
    // The details of the step, in order.
    std::vector<uint32_t> Details(Renderer::Step step) const {
        std::vector<uint32_t> details;
        for (const Entry& entry : entries) {
            if (entry.step == step) details.push_back(entry.detail);
        }
        return details;
    }
    bool Has(Renderer::Step step) const {
        for (const Entry& entry : entries) {
            if (entry.step == step) return true;
        }
        return false;
    }
    void Clear() { entries.clear(); }

    std::vector<Entry> entries;
    // Called at each step besides the recording (null: none).
    void (*onStep)(Renderer& renderer, Renderer::Step step, uint32_t detail, void* user) = nullptr;
    void* onStepUser = nullptr;

private:
    static void Observe(Renderer& renderer, Renderer::Step step, uint32_t detail, void* user) {
        StepRecorder* self = static_cast<StepRecorder*>(user);
        self->entries.push_back({step, detail});
        if (self->onStep != nullptr) self->onStep(renderer, step, detail, self->onStepUser);
    }
};

// The Kernel started, its device the recorded OpenGL one (64 x 48), a scene with a main camera at (0, 0, 10)
// looking down -z as its active camera, and a renderer made on that device.
class RendererFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Object* NewCamera(const Vector3& position) {
        Object* object = scene->CreateObject(kTypeCamera);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->GetTransform().Update();
        return object;
    }
    // A 4 x 4 texture of the colour, kept until the end of the test.
    GFXTexture* NewTexture(uint32_t rgba = 0xFFFFFFFFu) {
        GFXTexture* texture = GFXDeviceTestSupport::NewTexture();
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i) {
            for (int shift = 24; shift >= 0; shift -= 8) pixels.push_back(static_cast<uint8_t>(rgba >> shift));
        }
        EXPECT_TRUE(texture->Create(4, 4, 1, 0, 0, 0, pixels.data(), kGFXTextureFormatRGBA8, 1));
        textures.push_back(texture);
        return texture;
    }
    // A render map made by the factory's creator, kept until the end of the test.
    GFXRenderMap* NewRenderMap(uint16_t width, uint16_t height) {
        Resource* resource = nullptr;
        GFXRenderMap::Create(&resource);
        GFXRenderMap* map = static_cast<GFXRenderMap*>(resource);
        map->SetDesiredWidth(width);
        map->SetDesiredHeight(height);
        maps.push_back(map);
        return map;
    }

    Kernel* kernel = nullptr;
    GFXDevice* kernelDevice = nullptr;  // the Kernel's own, given back at the end
    std::unique_ptr<GFXDeviceTestSupport::KernelGLDevice> gl;
    GFXDevice* device = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    std::unique_ptr<Renderer> renderer;
    std::vector<GFXTexture*> textures;
    std::vector<GFXRenderMap*> maps;
};

}  // namespace RenderingTestSupport
