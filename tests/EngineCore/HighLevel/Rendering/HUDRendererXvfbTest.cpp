// The HUD drawn for real through the Kernel's frame, under the test's own Xvfb with Mesa: the user's HUD tree filled
// through its own operations, a label over the scene, an opaque full-screen picture that takes the scene pass's
// place while the camera render maps are still drawn, and an offscreen output read back where its render map is
// shown: by a HUD render-map component and by the material of a box in the scene.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;

// Draws whole game frames through the Kernel on a real GL device and judges them by pixels read
// back from the window or from a render map. The fixture joins a Kernel, a scene with a plain sky,
// a camera and a game with one user; the tests fill that user's HUD tree, and Frame draws and
// returns one pixel. The sky has this colour on all six sides, so a pixel near it means that the
// scene shows there and no HUD covers it. Setup and teardown mirror each other, because the
// Kernel's own graphics device is put aside for the test's and has to be back before Shutdown.
constexpr uint32_t kSky = 0x0000FFu;

// Whether each channel is within a few steps of the colour's.
bool Near(uint32_t rgb, uint32_t expected) {
    for (int shift : {16, 8, 0}) {
        const int a = (rgb >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
        if (a - b > 8 || b - a > 8) return false;
    }
    return true;
}

// Owns the scene, the font, the textures and the render maps, and releases them in TearDown. The
// camera comes from the scene, the user from the game and the HUD tree from the user, so none of
// those is released here.
class HUDXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    void SetUp() override {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        // Remembered before the base class sets up its own device, so that TearDown can hand it
        // back.
        kernelDevice = kernel->GetGraphicDevice();
        XvfbGLDeviceTest::SetUp();
        // An X window has to be mapped before its pixels can be read back.
        ASSERT_TRUE(m_display.MapWindow(m_device->GetWindowRenderTarget()->GetWindow()));
        kernel->SetMainRenderTarget(m_device->GetWindowRenderTarget());

        scene = Memory::New<Scene>(kMemoryTagNone);
        // The shift turns the RGB constant into opaque RGBA, 0x0000FFFF.
        sky = Texture(kSky << 8 | 0xFF, kGFXTextureFormatRGBA8);
        scene->SetSkyBoxFrontMap(sky);
        scene->SetSkyBoxRightMap(sky);
        scene->SetSkyBoxBackMap(sky);
        scene->SetSkyBoxLeftMap(sky);
        scene->SetSkyBoxTopMap(sky);
        scene->SetSkyBoxBottomMap(sky);
        scene->GetSettings().skyBoxColor = 0xFFFFFFFFu;
        // Black, unlike the sky, so a frame in which the sky box is missing fails the comparisons.
        scene->GetSettings().backgroundColor = 0x000000FFu;
        camera = Camera();

        game = kernel->GetGameFactory()->CreateGame();
        ASSERT_NE(game, nullptr);
        game->Start();
        // The user the test draws, on display 0 over the whole view.
        game->DestroyPlayer(game->GetLocalUserID());
        user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        user->SetViewport(whole);
        user->SetScene(scene);
        user->SetActiveCamera(camera);
        hud = user->GetHUDTree();
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override {
        // The game goes first, since its user refers to the scene, the camera and the HUD tree.
        // The GL resources follow while the device still lives, and only then does the base class
        // take the device down.
        if (game != nullptr) game->Release();
        kernel->SetRendererForTests(nullptr);
        if (font != nullptr) font->Release();
        for (GFXRenderMap* map : maps) map->Release();
        if (scene != nullptr) scene->Release();
        for (GFXTexture* texture : textures) texture->Release();
        kernel->SetMainRenderTarget(nullptr);
        XvfbGLDeviceTest::TearDown();
        // The Kernel must shut down its own device and not the test's, which is gone by now.
        kernel->SetGraphicDeviceForTests(kernelDevice);
        kernel->Shutdown();
    }

    GFXTexture* Texture(uint32_t rgba, uint32_t format) {
        GFXTexture* texture = GFXDeviceTestSupport::NewTexture();
        const int channels = format == kGFXTextureFormatRGB8 ? 3 : 4;
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i) {
            // Takes the bytes from the top down: 0xFF0000FF gives FF, 00, 00 and then FF as alpha.
            // For RGB8 the loop stops after three, so the alpha is dropped.
            for (int k = 0; k < channels; ++k) pixels.push_back(static_cast<uint8_t>(rgba >> (24 - 8 * k)));
        }
        EXPECT_TRUE(texture->Create(4, 4, 1, 0, 0, 0, pixels.data(), format, 1));
        textures.push_back(texture);
        return texture;
    }
    // No position is set, so the camera stays at the origin looking along negative Z; the box test
    // relies on that. Objects are drawn only with the visible flag.
    Object* Camera() {
        Object* object = scene->CreateObject(kTypeCamera);
        object->SetFlags(object->GetFlags() | kObjectVisible);
        object->GetTransform().Update();
        object->GetCameraAttributes()->SetDistances(0.1f, 100.0f);
        return object;
    }
    // A texture font whose glyphs are solid white cells.
    GFXFont* SolidFont() {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXFont::Create(GFXFont::kKindTexture, &resource));
        font = static_cast<GFXFont*>(resource);
        GFXTexture* texture = GFXDeviceTestSupport::NewTexture();
        std::vector<uint8_t> white(64 * 64 * 4, 0xFF);
        EXPECT_TRUE(texture->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, white.data(), kGFXTextureFormatRGBA8, 1));
        font->SetTexture(texture);
        // Gives up the local reference; from here on the font is what keeps the texture.
        texture->Release();
        return font;
    }
    // A registered render map of 32 x 32 with its textures made.
    GFXRenderMap* RenderMap(const char* name) {
        Resource* resource = kernel->GetResourceFactory()->CreateResource(
            kResourceTypeRenderMap, kernel->GetCurrentLoadFolder() + String(name));
        GFXRenderMap* map = static_cast<GFXRenderMap*>(resource);
        map->SetDesiredWidth(32);
        map->SetDesiredHeight(32);
        EXPECT_TRUE(map->ResizeToDesired());
        maps.push_back(map);
        return map;
    }
    // One frame of the game drawn through the Kernel (current around it, as the Kernel's frame has it), then the
    // window's pixel.
    uint32_t Frame(int x, int y) {
        kernel->SetCurrentGame(game);
        kernel->Render(false);
        kernel->SetCurrentGame(nullptr);
        EXPECT_FALSE(kernel->HasRenderFailed());
        // The pixel is read through X and not through GL, so the drawing has to be complete before
        // the read.
        g_gl.glFinish();
        uint32_t rgb = 0;
        EXPECT_TRUE(m_display.ReadPixel(m_device->GetWindowRenderTarget()->GetWindow(), x, y, rgb));
        return rgb;
    }
    static uint32_t TextureCentre(GFXTexture* texture) {
        const std::vector<uint8_t> pixels = GFXDeviceTestSupport::ReadTexture(texture, 32, 32);
        // Row 16, column 16 of a 32 x 32 image with four bytes per texel. The result is 0xRRGGBB
        // without alpha, the form Near compares.
        const size_t centre = (16 * 32 + 16) * 4;
        return uint32_t(pixels[centre]) << 16 | uint32_t(pixels[centre + 1]) << 8 | pixels[centre + 2];
    }

    Kernel* kernel = nullptr;
    GFXDevice* kernelDevice = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    GFXTexture* sky = nullptr;
    Game* game = nullptr;
    GamePlayer* user = nullptr;
    HUDTree* hud = nullptr;
    GFXFont* font = nullptr;
    std::vector<GFXTexture*> textures;
    std::vector<GFXRenderMap*> maps;
};

TEST_F(HUDXvfb, ALabelOverTheSceneShowsItsTextColour) {
    // Drawn before there is a label, this shows that the centre is sky, so the later green can
    // come only from the text.
    EXPECT_TRUE(Near(Frame(32, 24), kSky)) << "the scene alone";
    HUDElement* label = hud->NewComponent(kComponentTypeLabel, "label");
    ASSERT_NE(label, nullptr);
    // The label covers the whole view, but its background and border have zero alpha. Only the
    // glyph may colour pixels, and the corner has to remain sky.
    label->size = Vector2(2.0f, 2.0f);
    label->backgroundColor = 0;
    label->borderColor = 0;
    label->foregroundColor = 0x00FF00FFu;
    label->text = String("a");
    hud->SetDefaultFont(SolidFont());
    const uint32_t centre = Frame(32, 24);
    EXPECT_TRUE(Near(centre, 0x00FF00u)) << std::hex << centre;
    const uint32_t corner = Frame(2, 2);
    EXPECT_TRUE(Near(corner, kSky)) << std::hex << corner << ": the scene around the glyph";
}

TEST_F(HUDXvfb, AnOpaqueFullScreenPictureTakesTheScenePassesPlaceButCameraMapsAreStillDrawn) {
    Object* mapCamera = Camera();
    GFXRenderMap* map = RenderMap("cameraMap");
    // This second camera draws into the map and not into the view. Its pass has to survive when
    // the scene pass is dropped.
    mapCamera->GetCameraAttributes()->SetRenderMap(map);
    HUDElement* picture = hud->NewComponent(kComponentTypePicture, nullptr);
    picture->size = Vector2(2.0f, 2.0f);
    picture->backgroundColor = 0xFFFFFFFFu;
    // An RGB texture has no alpha, which together with the white colour and the full size makes
    // the picture count as opaque.
    picture->SetBackgroundImage(Texture(0xFF0000FFu, kGFXTextureFormatRGB8));

    RenderingTestSupport::StepRecorder steps;
    const uint32_t centre = Frame(32, 24);
    EXPECT_TRUE(Near(centre, 0xFF0000u)) << std::hex << centre << ": the picture's texture";
    EXPECT_EQ(steps.Details(Renderer::kStepRenderMapCamera).size(), 1u);
    EXPECT_EQ(steps.Details(Renderer::kStepSetupCamera).size(), 1u) << "only the map camera's view";
    EXPECT_TRUE(Near(TextureCentre(map->GetColorTexture()), kSky)) << "the camera's map shows the sky";
    // A picture that lets the scene show through leaves the scene pass in.
    picture->opacity = 254;
    // Without clearing, the first frame's single setup would be counted too and the sum would be
    // 3.
    steps.Clear();
    Frame(32, 24);
    EXPECT_EQ(steps.Details(Renderer::kStepSetupCamera).size(), 2u);
    // A hidden picture must neither be drawn nor keep the scene from being drawn.
    picture->flags &= ~kHUDElementVisible;
    EXPECT_TRUE(Near(Frame(32, 24), kSky));
}

TEST_F(HUDXvfb, AnOffscreenOutputIsDrawnIntoItsRenderMapAndShownWhereTheMapIs) {
    GFXRenderMap* map = RenderMap("hudOutput");
    HUDElement* offscreen = hud->NewComponent(kComponentTypePicture, nullptr);
    offscreen->size = Vector2(2.0f, 2.0f);
    offscreen->backgroundColor = 0xFFFF00FFu;
    // From here on the picture belongs to the output and is no longer a root of the tree, so it
    // should appear only through the map.
    ASSERT_TRUE(hud->SetComponentOffscreenOutput(offscreen, String("hudOutput")));
    // The left half of the view shows the map.
    HUDElement* shown = hud->NewComponent(kComponentTypeRenderMap, nullptr);
    shown->position = Vector2(-0.5f, 0.0f);
    // Centred at -0.5 with a width of 1, it runs from -1 to 0, the left half of the view.
    shown->size = Vector2(1.0f, 2.0f);
    shown->backgroundColor = 0;
    shown->borderColor = 0;
    shown->foregroundColor = 0x7F7F7FFFu;  // the texture's own colour
    shown->SetRenderMap(map);

    const uint32_t left = Frame(16, 24);
    EXPECT_TRUE(Near(left, 0xFFFF00u)) << std::hex << left;
    // The offscreen picture is as large as the whole view. Were it drawn there too, this point in
    // the right half would be yellow.
    EXPECT_TRUE(Near(Frame(48, 24), kSky)) << "the output is not drawn over the view";
    EXPECT_TRUE(Near(TextureCentre(map->GetColorTexture()), 0xFFFF00u));
}

TEST_F(HUDXvfb, AnOffscreenOutputShowsOnTheShapeWhoseMaterialUsesItsRenderMap) {
    GFXRenderMap* map = RenderMap("hudOutput");
    HUDElement* offscreen = hud->NewComponent(kComponentTypePicture, nullptr);
    offscreen->size = Vector2(2.0f, 2.0f);
    offscreen->backgroundColor = 0xFFFF00FFu;
    ASSERT_TRUE(hud->SetComponentOffscreenOutput(offscreen, String("hudOutput")));
    // A box ahead of the camera whose effect map 0 is the output's render map; unlit and fully emissive, so its
    // texels show as they are.
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&resource));
    GFXMaterial* material = static_cast<GFXMaterial*>(resource);
    material->SetEffectMap0RenderMap(map);
    material->SetReceivesDynamicLights(false);
    material->SetEmissiveColor(0xFFFFFFFFu);
    material->SetAmbientColor(0x000000FFu);
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_TRUE(GFXMeshGenerator::GetInstance()->BuildBox(mesh->AddSubset(), Vector3(2.0f, 2.0f, 2.0f),
                                                          Vector3(0.0f, 0.0f, 0.0f)));
    // The mesh's bounds have to follow its geometry before the object takes its own bounding box
    // from them below.
    mesh->UpdateBoundingVolumes();
    Object* box = scene->CreateObject(kTypeShape);
    box->SetFlags(box->GetFlags() | kObjectVisible);
    ASSERT_TRUE(box->GetShapeAttributes()->SetMesh(mesh));
    // The material is set on the object's mesh instance, which can be fetched only after SetMesh
    // has succeeded.
    box->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
    // With an edge of 2 and its centre at -5, the box has its front face at z = -4, well between
    // the camera's distances of 0.1 and 100.
    box->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -5.0f), kGlobalSpace);
    box->GetTransform().Update();
    box->UpdateBoundingBox();
    // The object now holds what it needs, so the references from creation are given up.
    material->Release();
    mesh->Release();

    const uint32_t centre = Frame(32, 24);
    EXPECT_TRUE(Near(centre, 0xFFFF00u)) << std::hex << centre << ": the box shows the output";
    const uint32_t corner = Frame(2, 2);
    EXPECT_TRUE(Near(corner, kSky)) << std::hex << corner << ": the output is not drawn over the view";
    // The map is drawn again each frame before the scene, so the box follows the output's change at once.
    offscreen->backgroundColor = 0x00FFFFFFu;
    const uint32_t changed = Frame(32, 24);
    EXPECT_TRUE(Near(changed, 0x00FFFFu)) << std::hex << changed;
}

}  // namespace
