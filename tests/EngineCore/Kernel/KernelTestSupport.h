// Helpers of the Kernel tests: a fixture that initializes the Kernel and shuts it down, a graphic device on
// the NULL driver with the window as main render target, and a renderer that records every view it is
// asked to draw (and can throw, as a failing driver does).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace KernelTestSupport {

using namespace Nalvora::EngineCore;

// One view the renderer was asked to draw, with what the Kernel had set up for it.
struct View {
    std::string kind;  // "scene", "stereo", "movie" or "texture"
    const Scene* scene;
    bool clear;
    float viewport[4];  // the main render target's viewport during the draw
    std::vector<const Object*> viewers;
    const Object* activeCamera;
    const Game* currentGame;
    uint8_t stereoMode;
};

class RecordingRenderer : public Renderer {
public:
    bool Render(Scene* scene, bool clear) override {
        Record("scene", scene, clear, 0);
        return Renderer::Render(scene, clear);
    }
    bool RenderStereoscopic(Scene* scene, const StereoscopicSettings& settings, bool clear) override {
        Record("stereo", scene, clear, settings.mode);
        stereo = settings;
        return true;
    }
    bool RenderFullScreenMovie(MOVMovie*) override {
        Record("movie", nullptr, true, 0);
        return true;
    }
    bool RenderFullScreenTexture(GFXTexture*) override {
        Record("texture", nullptr, true, 0);
        return true;
    }

    std::vector<View> views;
    StereoscopicSettings stereo{};
    // The draw with this index (from 0) throws instead of drawing; -1: none.
    int throwAt = -1;

private:
    void Record(const char* kind, Scene* scene, bool clear, uint8_t mode) {
        if (throwAt >= 0 && static_cast<int>(views.size()) == throwAt) {
            throwAt = -1;
            throw std::runtime_error("driver failure");
        }
        Kernel* kernel = Kernel::GetInstance();
        View view{kind, scene, clear, {}, {}, nullptr, kernel->GetCurrentGame(), mode};
        const float* viewport = kernel->GetMainRenderTarget()->GetViewport();
        for (int i = 0; i < 4; ++i) view.viewport[i] = viewport[i];
        if (scene) {
            for (const Object* camera : scene->GetTerrainViewers()) view.viewers.push_back(camera);
            view.activeCamera = scene->GetActiveCamera();
        }
        views.push_back(view);
    }
};

// The Kernel initialized, its graphic device opened on the NULL driver with the window as main render
// target, drawing with a RecordingRenderer, and one started game without users.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        device = kernel->GetGraphicDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->Initialize(0, 0, 640, 480, 0, 1, 0, 0, 0, 0, 0, 0, 1));
        kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
        renderer = new RecordingRenderer();
        kernel->SetRendererForTests(renderer);
        game = kernel->GetGameFactory()->CreateGame();
        ASSERT_NE(game, nullptr);
        game->Start();
        // The start made the local user; each test adds the users it draws.
        game->DestroyPlayer(game->GetLocalUserID());
    }
    void TearDown() override {
        kernel->SetRendererForTests(nullptr);
        delete renderer;
        for (Scene* scene : scenes) scene->Release();
        for (Object* camera : cameras) camera->Release();
        if (game) game->Release();
        kernel->Shutdown();
    }

    // A local user with a viewport, on display 0.
    GamePlayer* AddUser(uint32_t id, float x, float y, float w, float h) {
        GamePlayer* user = game->CreatePlayer(id, 0x80000000u, 0x80000000u);
        const float viewport[4] = {x, y, w, h};
        user->SetViewport(viewport);
        return user;
    }
    Scene* NewScene() {
        scenes.push_back(Memory::New<Scene>(kMemoryTagNone));
        return scenes.back();
    }
    Object* NewCamera() {
        cameras.push_back(kernel->GetObjectFactory()->CreateObject(kTypeCamera, 0));
        return cameras.back();
    }

    Kernel* kernel = nullptr;
    GFXDevice* device = nullptr;
    RecordingRenderer* renderer = nullptr;
    Game* game = nullptr;
    std::vector<Scene*> scenes;
    std::vector<Object*> cameras;
};

}  // namespace KernelTestSupport
