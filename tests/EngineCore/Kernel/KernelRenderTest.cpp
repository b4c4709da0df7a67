// The Kernel's frame drawing: each local user's view with the game's viewport rotation, the host's display
// choice, the scene's viewer cameras, the frame without a game, the render guard, context loss and the
// registration lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "KernelTestSupport.h"
#include "ResourceTestSupport.h"

using namespace Nalvora::EngineCore;
using KernelTestSupport::RenderFixture;
using KernelTestSupport::View;
using ResourceTestSupport::LogRecorder;

namespace {

using KernelRender = RenderFixture;

void ExpectViewport(const float* actual, float x, float y, float w, float h, const std::string& what) {
    EXPECT_FLOAT_EQ(actual[0], x) << what;
    EXPECT_FLOAT_EQ(actual[1], y) << what;
    EXPECT_FLOAT_EQ(actual[2], w) << what;
    EXPECT_FLOAT_EQ(actual[3], h) << what;
}

}  // namespace

TEST_F(KernelRender, UserViewportFollowsTheViewportRotation) {
    AddUser(0, 0.1f, 0.2f, 0.3f, 0.4f);
    kernel->GetMainRenderTarget()->SetViewport(0.05f, 0.06f, 0.07f, 0.08f);
    const struct {
        uint32_t rotation;
        float x, y, w, h;
    } cases[] = {
        {0, 0.1f, 0.2f, 0.3f, 0.4f},
        {1, 0.4f, 0.1f, 0.4f, 0.3f},  // (1 - y - h, x, h, w)
        {2, 0.6f, 0.4f, 0.3f, 0.4f},  // (1 - x - w, 1 - y - h, w, h)
        {3, 0.2f, 0.6f, 0.4f, 0.3f},  // (y, 1 - x - w, h, w)
        {7, 0.05f, 0.06f, 0.07f, 0.08f},  // unknown: the rectangle keeps what it held
    };
    for (const auto& c : cases) {
        const std::string what = "rotation " + std::to_string(c.rotation);
        renderer->views.clear();
        game->SetOption(kOptionViewportRotation, c.rotation, false);
        kernel->RunOneFrame();
        ASSERT_EQ(renderer->views.size(), 1u) << what;
        ExpectViewport(renderer->views[0].viewport, c.x, c.y, c.w, c.h, what);
        // The main target gets its own rectangle back after the users.
        ExpectViewport(kernel->GetMainRenderTarget()->GetViewport(), 0.05f, 0.06f, 0.07f, 0.08f, what);
    }
    EXPECT_FALSE(kernel->HasRenderFailed());
    EXPECT_GT(device->GetAnimationTime(), 0.0f);  // presented
}

TEST_F(KernelRender, EachLocalUserIsDrawnInRenderOrderWithItsSettings) {
    GamePlayer* first = AddUser(1, 0.0f, 0.0f, 0.5f, 1.0f);
    GamePlayer* second = AddUser(2, 0.5f, 0.0f, 0.5f, 1.0f);
    GamePlayer* hidden = AddUser(3, 0.0f, 0.0f, 1.0f, 1.0f);
    GamePlayer* tiny = AddUser(4, 0.0f, 0.0f, 0.0000005f, 1.0f);
    GamePlayer* thin = AddUser(5, 0.0f, 0.0f, 0.000001f, 1.0f);
    GamePlayer* remote = AddUser(6, 0.0f, 0.0f, 1.0f, 1.0f);
    second->SetRenderPriority(200);  // drawn first
    second->SetClearMode(kClearModeNothing);
    hidden->EnableRendering(false);
    remote->SetLocal(false);
    Scene* scene = NewScene();
    first->SetScene(scene);

    kernel->RunOneFrame();
    ASSERT_EQ(renderer->views.size(), 3u);
    ExpectViewport(renderer->views[0].viewport, 0.5f, 0.0f, 0.5f, 1.0f, "second user first");
    EXPECT_FALSE(renderer->views[0].clear);
    EXPECT_EQ(renderer->views[0].scene, nullptr);
    ExpectViewport(renderer->views[1].viewport, 0.0f, 0.0f, 0.5f, 1.0f, "then the first user");
    EXPECT_TRUE(renderer->views[1].clear);
    EXPECT_EQ(renderer->views[1].scene, scene);
    ExpectViewport(renderer->views[2].viewport, 0.0f, 0.0f, 0.000001f, 1.0f, "a width of 1e-6 is drawn");
    // Each drawn user's HUD got its viewport and went to the HUD renderer for its view.
    ExpectViewport(first->GetHUDTree()->GetViewport(), 0.0f, 0.0f, 0.5f, 1.0f, "HUD viewport");
    // The game's frame gives every local user's HUD its viewport, drawn or not.
    ExpectViewport(tiny->GetHUDTree()->GetViewport(), 0.0f, 0.0f, 0.0000005f, 1.0f, "skipped user's HUD");
    EXPECT_EQ(renderer->GetHUDRenderer()->GetTreeCount(), 0u);
    (void)thin;
}

TEST_F(KernelRender, TheHostChoosesWhichDisplaysAreDrawn) {
    AddUser(0, 0.0f, 0.0f, 1.0f, 1.0f);
    AddUser(1, 0.0f, 0.0f, 1.0f, 1.0f)->SetDisplay(1);
    AddUser(2, 0.0f, 0.0f, 1.0f, 1.0f);
    // Render order: users 0 and 2 on display 0, then user 1 on display 1. Without a host callback the
    // first user on another display than 0 ends the frame's views.
    kernel->RunOneFrame();
    EXPECT_EQ(renderer->views.size(), 2u);

    struct Host {
        static bool DrawDisplay(uint8_t display, void* userData) {
            std::vector<int>* asked = static_cast<std::vector<int>*>(userData);
            asked->push_back(display);
            return asked->size() < 2;  // refuses the second user
        }
    };
    std::vector<int> asked;
    kernel->SetRenderUserCallback(&Host::DrawDisplay, &asked);
    renderer->views.clear();
    kernel->RunOneFrame();
    EXPECT_EQ(renderer->views.size(), 1u);
    EXPECT_EQ(asked, (std::vector<int>{0, 0}));
    ExpectViewport(kernel->GetMainRenderTarget()->GetViewport(), 0.0f, 0.0f, 1.0f, 1.0f, "restored");
    kernel->SetRenderUserCallback(nullptr, nullptr);
}

TEST_F(KernelRender, UsersInOneSceneSeeEachOthersCameras) {
    GamePlayer* first = AddUser(0, 0.0f, 0.0f, 0.5f, 1.0f);
    GamePlayer* second = AddUser(1, 0.5f, 0.0f, 0.5f, 1.0f);
    GamePlayer* elsewhere = AddUser(2, 0.0f, 0.0f, 1.0f, 1.0f);
    Scene* scene = NewScene();
    Scene* otherScene = NewScene();
    Object* firstCamera = NewCamera();
    Object* secondCamera = NewCamera();
    first->SetScene(scene);
    second->SetScene(scene);
    elsewhere->SetScene(otherScene);
    first->SetActiveCamera(firstCamera);
    second->SetMainCamera(secondCamera);  // no active camera: its main camera stands in

    kernel->RunOneFrame();
    ASSERT_EQ(renderer->views.size(), 3u);
    EXPECT_EQ(renderer->views[0].activeCamera, firstCamera);
    EXPECT_EQ(renderer->views[0].viewers, (std::vector<const Object*>{firstCamera, secondCamera}));
    EXPECT_EQ(renderer->views[1].activeCamera, secondCamera);
    EXPECT_EQ(renderer->views[1].viewers, (std::vector<const Object*>{secondCamera, firstCamera}));
    EXPECT_EQ(renderer->views[2].scene, otherScene);
    EXPECT_TRUE(renderer->views[2].viewers.empty());
    EXPECT_EQ(renderer->views[2].activeCamera, nullptr);
}

TEST_F(KernelRender, GamesWithoutViewsAndFramesWithoutAGame) {
    // No local user: one view of nothing, cleared.
    kernel->RunOneFrame();
    ASSERT_EQ(renderer->views.size(), 1u);
    EXPECT_EQ(renderer->views[0].scene, nullptr);
    EXPECT_TRUE(renderer->views[0].clear);

    // Stereoscopic: the views go through the stereoscopic draw with the game's settings.
    AddUser(0, 0.0f, 0.0f, 1.0f, 1.0f);
    game->SetOption(kOptionStereoscopic3DMode, 0x102, false);  // the low 8 bits are the mode
    game->SetOptionFloat(kOptionStereoscopic3DDistortionCoefficient2, 0.25f, false);
    renderer->views.clear();
    kernel->RunOneFrame();
    ASSERT_EQ(renderer->views.size(), 1u);
    EXPECT_EQ(renderer->views[0].kind, "stereo");
    EXPECT_EQ(renderer->views[0].stereoMode, 2);
    EXPECT_FLOAT_EQ(renderer->stereo.separation, 0.064f);
    EXPECT_FLOAT_EQ(renderer->stereo.distortion[2], 0.25f);
    EXPECT_FLOAT_EQ(renderer->stereo.scale[0], 1.0f);

    // Rendering disabled: nothing drawn.
    game->SetOption(kOptionRenderingEnabled, 0, false);
    renderer->views.clear();
    kernel->RunOneFrame();
    EXPECT_TRUE(renderer->views.empty());

    // No current game: the default scene, cleared, as the current game's frames leave it.
    Scene* scene = NewScene();
    kernel->SetDefaultScene(scene);
    ASSERT_TRUE(kernel->RunOneFrame());  // draws the game (nothing)
    EXPECT_TRUE(renderer->views.empty());
    kernel->Render(true);
    ASSERT_EQ(renderer->views.size(), 1u);
    EXPECT_EQ(renderer->views[0].scene, scene);
    EXPECT_TRUE(renderer->views[0].clear);
    EXPECT_EQ(renderer->views[0].currentGame, nullptr);
    scene->Clear();
    EXPECT_EQ(kernel->GetDefaultScene(), nullptr);
}

TEST_F(KernelRender, FramesNeedAMainRenderTargetAndAnOpenDevice) {
    AddUser(0, 0.0f, 0.0f, 1.0f, 1.0f);
    GFXRenderTarget* window = device->GetWindowRenderTarget();
    window->AddRef();
    kernel->SetMainRenderTarget(nullptr);
    {
        LogRecorder log;
        kernel->RunOneFrame();
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Kernel::Render ( ) failed : main render target not set"}));
    }
    kernel->SetMainRenderTarget(window);
    window->Release();
    kernel->SetRendererForTests(nullptr);
    device->Shutdown();
    {
        // Without an open device no renderer can be made.
        LogRecorder log;
        kernel->RunOneFrame();
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Kernel::Render ( ) failed : main renderer not set"}));
    }
    EXPECT_TRUE(renderer->views.empty());
}

TEST_F(KernelRender, AThrowingRendererFailsTheFrameAndFallsBack) {
    AddUser(0, 0.0f, 0.0f, 0.5f, 1.0f);
    AddUser(1, 0.5f, 0.0f, 0.5f, 1.0f);
    kernel->GetMainRenderTarget()->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
    GFXRenderTarget* before = device->GetRenderTarget();
    renderer->throwAt = 1;  // the second user's view
    {
        LogRecorder log;
        kernel->RunOneFrame();
        EXPECT_EQ(log.Warnings(),
                  (std::vector<std::string>{"Unhandled exception during render... please update your drivers."}));
        EXPECT_EQ(log.Get().back().category, kLogCategoryDebug);
    }
    EXPECT_TRUE(kernel->HasRenderFailed());
    EXPECT_EQ(renderer->views.size(), 1u);
    // The users' viewports do not stay on the main target; the device's target is back.
    ExpectViewport(kernel->GetMainRenderTarget()->GetViewport(), 0.0f, 0.0f, 1.0f, 1.0f, "restored");
    EXPECT_EQ(device->GetRenderTarget(), before);
    // Simplest graphics from now on: programs as the capability says, no dynamic shadows.
    const bool usePrograms = device->GetCaps().hasFixedFunctionPipeline == 0;
    EXPECT_EQ(device->UsesVertexPrograms(), usePrograms);
    EXPECT_EQ(device->UsesFragmentPrograms(), usePrograms);
    EXPECT_FALSE(renderer->GetShadowRenderer()->IsEnabled());
    // The frame was not presented.
    EXPECT_EQ(device->GetAnimationTime(), 0.0f);

    // The next frame draws again and clears the mark.
    kernel->RunOneFrame();
    EXPECT_FALSE(kernel->HasRenderFailed());
    EXPECT_EQ(renderer->views.size(), 3u);
}

TEST_F(KernelRender, ContextLossAndRegisteredObjects) {
    {
        LogRecorder log;
        EXPECT_TRUE(kernel->HandleGraphicContextLoss());
        EXPECT_TRUE(log.Get().empty());
        GFXDeviceCaps caps = device->GetCaps();
        caps.canLoseContext = 1;
        device->SetCapsForTests(caps);
        EXPECT_TRUE(kernel->HandleGraphicContextLoss());
        ASSERT_EQ(log.Get().size(), 2u);
        EXPECT_EQ(log.Get()[0].text, "Handling graphic context loss...");
        EXPECT_EQ(log.Get()[1].text, "Reloading shaders...");  // the device's rebuild ends with its programs
    }

    int a = 0;
    int b = 0;
    GFXTexture* first = reinterpret_cast<GFXTexture*>(&a);
    GFXTexture* second = reinterpret_cast<GFXTexture*>(&b);
    kernel->RegisterTexture(first);
    kernel->RegisterTexture(second);
    kernel->RegisterTexture(first);
    kernel->UnregisterTexture(first);
    ASSERT_EQ(kernel->GetTextures().GetCount(), 2u);
    EXPECT_EQ(kernel->GetTextures()[0], second);
    EXPECT_EQ(kernel->GetTextures()[1], first);
    kernel->UnregisterTexture(first);
    kernel->UnregisterTexture(first);  // absent: nothing
    kernel->UnregisterTexture(second);
    EXPECT_EQ(kernel->GetTextures().GetCount(), 0u);
}
