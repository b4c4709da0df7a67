// The renderer for real, under the test's own Xvfb with Mesa: the sky box's front face at the centre of the main
// view, two cameras drawing into their render maps in the scene's camera order, each map showing the face its
// camera looks at, the screen bars over the scene's background, a textured face turned to a directional light
// showing its texel colour times the light's diffuse term, and a normal-mapped face drawn with the tangents its
// subset computes, lit where its normal map faces the light and dark where it turns away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererScreenOverlay.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::StepRecorder;

// The six faces' colours, front, right, back, left, top, bottom.
const uint32_t kFaceColors[6] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu};

// The face whose colour the pixel is nearest to (its channels scaled up to the strongest).
int NearestFace(uint32_t rgb) {
    // Starts without a candidate, so the first face is taken whatever its distance.
    int best = -1;
    long bestDistance = 0;
    for (int face = 0; face < 6; ++face) {
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            const long a = (rgb >> shift) & 0xFF;
            const long b = (kFaceColors[face] >> shift) & 0xFF;
            // Each channel is first pushed to full or off at the threshold of 40, then counts one
            // if it differs from the face's channel. A reading of 0xF01005 becomes 255, 0, 0 and
            // is at distance 0 from the front face, so filtering or dithering that shifts a
            // channel a little does not matter.
            distance += (a > 40 ? 255 : 0) != b ? 1 : 0;
        }
        // The strict comparison keeps the lower index on a tie: white differs in one channel from
        // the left, top and bottom colours alike and gives 3, the left face.
        if (best < 0 || distance < bestDistance) {
            best = face;
            bestDistance = distance;
        }
    }
    return best;
}

// The face a camera looks at: its view runs down its own -Z axis.
int FaceSeenBy(const Object* camera) {
    const Vector3 forward = camera->GetTransform().GetGlobalZAxis() * -1.0f;
    const float ax = std::fabs(forward.x), ay = std::fabs(forward.y), az = std::fabs(forward.z);
    // The axis with the largest magnitude decides, and its sign picks one of the two faces on it;
    // the results index kFaceColors. A forward vector of (0, 0, -1) gives 0, the front. On equal
    // magnitudes z wins over x, and x over y.
    if (az >= ax && az >= ay) return forward.z < 0.0f ? 0 : 2;
    if (ax >= ay) return forward.x > 0.0f ? 1 : 3;
    return forward.y > 0.0f ? 4 : 5;
}

class RendererXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    // The Kernel's own device is read before the base class sets up the test's device, because
    // TearDown has to give exactly that one back. The base set-up must also come before the window
    // is mapped and the textures are created, as both rely on its device and display.
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        kernelDevice = Kernel::GetInstance()->GetGraphicDevice();
        XvfbGLDeviceTest::SetUp();
        ASSERT_TRUE(m_display.MapWindow(m_device->GetWindowRenderTarget()->GetWindow()));
        scene = Memory::New<Scene>(kMemoryTagNone);
        // The shift binds before the OR, so a 0xRRGGBB colour becomes opaque 0xRRGGBBFF: 0xFF0000
        // turns into 0xFF0000FF. The fixture keeps its own pointer to each texture and releases it
        // in TearDown.
        for (int face = 0; face < 6; ++face) faces[face] = Texture(kFaceColors[face] << 8 | 0xFF);
        scene->SetSkyBoxFrontMap(faces[0]);
        scene->SetSkyBoxRightMap(faces[1]);
        scene->SetSkyBoxBackMap(faces[2]);
        scene->SetSkyBoxLeftMap(faces[3]);
        scene->SetSkyBoxTopMap(faces[4]);
        scene->SetSkyBoxBottomMap(faces[5]);
        scene->GetSettings().skyBoxColor = 0xFFFFFFFFu;
        camera = Camera(Quaternion());
        scene->SetActiveCamera(camera);
        renderer = std::make_unique<Renderer>();
    }
    // Undoes SetUp in reverse: the renderer goes first, then the maps, the scene and the textures
    // while the GL device still exists, then the device itself. The Kernel gets its own device
    // back before it shuts down. The null checks matter because googletest runs TearDown even when
    // an assertion has stopped SetUp half way.
    void TearDown() override {
        renderer.reset();
        for (GFXRenderMap* map : maps) map->Release();
        if (scene != nullptr) scene->Release();
        for (GFXTexture* face : faces) {
            if (face != nullptr) face->Release();
        }
        XvfbGLDeviceTest::TearDown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(kernelDevice);
        Kernel::GetInstance()->Shutdown();
    }

    // Fills a 4 x 4 texture with one colour, writing each texel's bytes from the highest to the
    // lowest: 0xC08040FF is stored as C0, 80, 40, FF. The caller has to release the texture.
    GFXTexture* Texture(uint32_t rgba) {
        GFXTexture* texture = GFXDeviceTestSupport::NewTexture();
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i) {
            for (int shift = 24; shift >= 0; shift -= 8) pixels.push_back(static_cast<uint8_t>(rgba >> shift));
        }
        EXPECT_TRUE(texture->Create(4, 4, 1, 0, 0, 0, pixels.data(), kGFXTextureFormatRGBA8, 1));
        return texture;
    }
    // Adds a visible camera with the given global rotation to the fixture's scene. It does not
    // become the active one; SetUp does that separately for the main camera. The transform is
    // updated after the rotation is set, so that the global axes read by FaceSeenBy are current.
    Object* Camera(const Quaternion& rotation) {
        Object* object = scene->CreateObject(kTypeCamera);
        object->SetFlags(object->GetFlags() | kObjectVisible);
        object->GetTransform().SetRotation(rotation, kGlobalSpace);
        object->GetTransform().Update();
        object->GetCameraAttributes()->SetDistances(0.1f, 100.0f);
        return object;
    }
    // The size asked for here is the one the render map test checks and reads back, so the two
    // must change together. The map is kept in the list that TearDown releases.
    GFXRenderMap* Map() {
        Resource* resource = nullptr;
        GFXRenderMap::Create(&resource);
        GFXRenderMap* map = static_cast<GFXRenderMap*>(resource);
        map->SetDesiredWidth(32);
        map->SetDesiredHeight(32);
        maps.push_back(map);
        return map;
    }
    // Waits for GL to finish before reading the window, since the pixel comes through the display
    // connection and not through GL. The point (32, 24) is the middle of a 64 x 48 window, and the
    // result is packed as 0xRRGGBB.
    uint32_t WindowCentre() {
        g_gl.glFinish();
        uint32_t rgb = 0;
        EXPECT_TRUE(m_display.ReadPixel(m_device->GetWindowRenderTarget()->GetWindow(), 32, 24, rgb));
        return rgb;
    }

    GFXDevice* kernelDevice = nullptr;  // the Kernel's own, given back at the end
    Scene* scene = nullptr;
    Object* camera = nullptr;
    GFXTexture* faces[6] = {};
    std::vector<GFXRenderMap*> maps;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererXvfb, TheSkyBoxShowsItsFrontFaceAheadOfTheCamera) {
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_TRUE(m_device->Present());
    const uint32_t rgb = WindowCentre();
    EXPECT_EQ(NearestFace(rgb), 0) << std::hex << rgb;
}

TEST_F(RendererXvfb, RenderMapCamerasDrawInTheScenesCameraOrderEachShowingTheFaceItLooksAt) {
    // The expected faces are worked out by FaceSeenBy from each camera's transform, so the test
    // does not depend on which way a positive angle turns. Both angles are a quarter turn, which
    // puts one face squarely at the centre of each map.
    Quaternion right;
    right.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    Quaternion down;
    down.SetAxisAngle(Vector3(1.0f, 0.0f, 0.0f), -1.5707964f);
    Object* mapCameras[2] = {Camera(right), Camera(down)};
    for (Object* mapCamera : mapCameras) mapCamera->GetCameraAttributes()->SetRenderMap(Map());
    std::vector<uint32_t> expectedOrder;
    Scene::ObjectIterator walk(scene);
    uint32_t index = 0;
    // The index counts every camera the walk meets, the main one included, but the main camera is
    // left out of the expected list because it has no render map. If the walk met it first, the
    // list would be 1, 2.
    for (Object* object = walk.First(kTypeCamera); object != nullptr; object = walk.Next(), ++index) {
        if (object != camera) expectedOrder.push_back(index);
    }

    // The recorder has to exist before Render, because steps are only noted while it is the
    // registered observer.
    StepRecorder steps;
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_TRUE(m_device->Present());
    g_gl.glFinish();
    EXPECT_EQ(steps.Details(Renderer::kStepRenderMapCamera), expectedOrder);
    EXPECT_EQ(NearestFace(WindowCentre()), 0);
    for (Object* mapCamera : mapCameras) {
        GFXRenderMap* map = mapCamera->GetCameraAttributes()->GetRenderMap();
        // Checked before the read-back, whose 32 x 32 size and centre offset are fixed.
        ASSERT_EQ(map->GetColorTexture()->GetWidth(), 32u);
        const std::vector<uint8_t> pixels = GFXDeviceTestSupport::ReadTexture(map->GetColorTexture(), 32, 32);
        // Byte offset of texel (16, 16) in rows of 32 RGBA texels: 528 x 4 = 2112. The next line
        // packs its first three bytes as 0xRRGGBB and leaves out alpha.
        const size_t centre = (16 * 32 + 16) * 4;
        const uint32_t rgb = uint32_t(pixels[centre]) << 16 | uint32_t(pixels[centre + 1]) << 8 | pixels[centre + 2];
        EXPECT_EQ(NearestFace(rgb), FaceSeenBy(mapCamera)) << std::hex << rgb;
        // Neither map camera may face the front like the main one; otherwise a map holding the
        // main view would pass the check above.
        EXPECT_NE(FaceSeenBy(mapCamera), 0);
    }
}

TEST_F(RendererXvfb, BarsCoverTheTopAndBottomOverTheBackground) {
    Scene* plain = nullptr;
    // A scene of its own, given no sky box maps by the test, so that the background colour is what
    // shows between the bars. The fixture does not know of it, hence the release at the end.
    plain = Memory::New<Scene>(kMemoryTagNone);
    plain->GetSettings().backgroundColor = 0x203040FFu;
    renderer->GetScreenOverlay()->SetBarMode(1);
    ASSERT_TRUE(renderer->Render(plain, true));
    ASSERT_TRUE(m_device->Present());
    g_gl.glFinish();
    const unsigned long window = m_device->GetWindowRenderTarget()->GetWindow();
    // Each variable starts at a value its check would reject, so a read that left it untouched
    // could not pass.
    uint32_t top = 1, bottom = 1, middle = 0;
    ASSERT_TRUE(m_display.ReadPixel(window, 32, 1, top));
    // Rows 1 and 46 lie one row inside the top and bottom edges of the 48 rows.
    ASSERT_TRUE(m_display.ReadPixel(window, 32, 46, bottom));
    ASSERT_TRUE(m_display.ReadPixel(window, 32, 24, middle));
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(bottom, 0u);
    EXPECT_EQ(middle, 0x203040u);
    plain->Release();
}

TEST_F(RendererXvfb, AFaceTurnedToTheLightShowsItsTexelTimesTheLightsDiffuseTerm) {
    // Without the front map, and with background, ambient, emissive and material ambient all
    // black, the light's diffuse term is all that can brighten the centre pixel.
    scene->SetSkyBoxFrontMap(nullptr);
    scene->GetSettings().backgroundColor = 0x000000FFu;
    scene->GetSettings().ambientColor = 0x000000FFu;
    GFXTexture* texel = Texture(0xC08040FFu);
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&resource));
    GFXMaterial* material = static_cast<GFXMaterial*>(resource);
    material->SetEffectMap0Texture(texel);
    material->SetReceivesDynamicLights(true);
    material->SetEmissiveColor(0x000000FFu);
    material->SetAmbientColor(0x000000FFu);
    material->SetDiffuseColor(0xFFFFFFFFu);
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_TRUE(GFXMeshGenerator::GetInstance()->BuildBox(mesh->AddSubset(), Vector3(2.0f, 2.0f, 2.0f),
                                                          Vector3(0.0f, 0.0f, 0.0f)));
    mesh->UpdateBoundingVolumes();
    Object* box = scene->CreateObject(kTypeShape);
    box->SetFlags(box->GetFlags() | kObjectVisible);
    ASSERT_TRUE(box->GetShapeAttributes()->SetMesh(mesh));
    // The material is set on the mesh instance, which is fetched only after SetMesh has given the
    // shape its mesh.
    box->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
    box->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -5.0f), kGlobalSpace);
    box->GetTransform().Update();
    // The bounding box is refreshed after the transform, since it depends on where the box now
    // stands.
    box->UpdateBoundingBox();
    // A directional light shining down -Z onto the box's +Z face. The device doubles the lit colour, so a light of
    // 0x40 gives a diffuse term of 2 x 0x40 / 255.
    Object* light = scene->CreateObject(kTypeLight);
    light->SetFlags(light->GetFlags() | kObjectVisible);
    light->GetLightAttributes()->SetKind(kLightKindDirectional);
    light->GetLightAttributes()->SetFlags(kLightDynamic | kLightActive);
    light->GetLightAttributes()->SetColor(0x404040FFu);
    light->GetTransform().Update();
    light->UpdateBoundingBox();

    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_TRUE(m_device->Present());
    const uint32_t rgb = WindowCentre();
    // In numbers these are 96, 64 and 32 after integer division, for example 192 x 128 / 255 = 96.
    // The tolerance of 4 below takes up rounding along the way.
    const uint32_t expected[3] = {0xC0u * 0x80u / 255u, 0x80u * 0x80u / 255u, 0x40u * 0x80u / 255u};  // x 0x40 x 2
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 16 - 8 * channel;
        EXPECT_NEAR(static_cast<int>((rgb >> shift) & 0xFF), static_cast<int>(expected[channel]), 4)
            << std::hex << rgb;
    }
    texel->Release();
    material->Release();
    mesh->Release();
}

// The vertex attribute arrays the device points at while a test runs; the calls go on to the real GL.
struct AttributeRecorder {
    // Static storage, because the GL entry point is a plain function pointer and passes no user
    // data through which Record could find an object.
    static std::vector<GLuint>& Indices() {
        static std::vector<GLuint> indices;
        return indices;
    }
    static PFNGLVERTEXATTRIBPOINTERARBPROC& Next() {
        static PFNGLVERTEXATTRIBPOINTERARBPROC next = nullptr;
        return next;
    }
    // Has the signature of the GL entry it stands in for, and forwards every argument unchanged so
    // that the draw still works.
    static void APIENTRY Record(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer) {
        Indices().push_back(index);
        Next()(index, size, type, normalized, stride, pointer);
    }
    // Saves the real entry before replacing it. Only one recorder may be alive at a time: a second
    // would save Record as the next function, and Record would then call itself without end.
    AttributeRecorder() {
        Indices().clear();
        Next() = g_gl.glVertexAttribPointerARB;
        g_gl.glVertexAttribPointerARB = &Record;
    }
    ~AttributeRecorder() { g_gl.glVertexAttribPointerARB = Next(); }
};

TEST_F(RendererXvfb, ANormalMappedFaceIsDrawnWithItsTangentsAndLitByItsNormalMap) {
    // The recorder forwards to this entry, so it must have been loaded.
    ASSERT_NE(g_gl.glVertexAttribPointerARB, nullptr);
    scene->SetSkyBoxFrontMap(nullptr);
    scene->GetSettings().backgroundColor = 0x000000FFu;
    scene->GetSettings().ambientColor = 0x000000FFu;
    GFXTexture* white = Texture(0xFFFFFFFFu);
    // Normal map: the left two columns face straight out of the face, the right two lie along the tangent. A map
    // with alpha holds x in alpha and y in green (z follows from them).
    GFXTexture* bumps = GFXDeviceTestSupport::NewTexture();
    std::vector<uint8_t> texels;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Mapping 0..255 to -1..1, an alpha of 0x80 gives x of about 0 and thus z of about 1,
            // while 0xFF gives x = 1 and leaves about 0 for z. Green is 0x80 in both, so y stays
            // near 0.
            const uint8_t flat[4] = {0x80, 0x80, 0xFF, 0x80};
            const uint8_t along[4] = {0x80, 0x80, 0xFF, 0xFF};
            // Both ends of the range repeat the same condition, so they point into the same array.
            texels.insert(texels.end(), column < 2 ? flat : along, (column < 2 ? flat : along) + 4);
        }
    }
    ASSERT_TRUE(bumps->Create(4, 4, 1, 0, 0, 0, texels.data(), kGFXTextureFormatRGBA8, 1));
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&resource));
    GFXMaterial* material = static_cast<GFXMaterial*>(resource);
    material->SetEffectMap0Texture(white);
    material->SetNormalMapTexture(bumps);
    material->SetNormalMapUsesBaseTexCoords(true);
    material->SetPerPixelLighting(true);
    material->SetReceivesDynamicLights(true);
    material->SetEmissiveColor(0x000000FFu);
    material->SetAmbientColor(0x000000FFu);
    material->SetDiffuseColor(0xFFFFFFFFu);
    GFXMesh* mesh = GFXMesh::Create();
    GFXMeshSubset* subset = mesh->AddSubset();
    ASSERT_TRUE(GFXMeshGenerator::GetInstance()->BuildBox(subset, Vector3(2.0f, 2.0f, 2.0f), Vector3()));
    // Shows that the generator made no tangents, so the buffer found after the frame must have
    // come from drawing.
    ASSERT_EQ(subset->GetTangentBuffer(), nullptr);
    mesh->UpdateBoundingVolumes();
    Object* box = scene->CreateObject(kTypeShape);
    box->SetFlags(box->GetFlags() | kObjectVisible);
    ASSERT_TRUE(box->GetShapeAttributes()->SetMesh(mesh));
    box->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
    box->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -5.0f), kGlobalSpace);
    box->GetTransform().Update();
    box->UpdateBoundingBox();
    Object* light = scene->CreateObject(kTypeLight);
    light->SetFlags(light->GetFlags() | kObjectVisible);
    light->GetLightAttributes()->SetKind(kLightKindDirectional);
    light->GetLightAttributes()->SetFlags(kLightDynamic | kLightActive);
    // Doubled by the device, 0x80 gives a diffuse term of about 1, so texels facing the light come
    // out nearly white and those turned along the tangent nearly black.
    light->GetLightAttributes()->SetColor(0x808080FFu);
    light->GetTransform().Update();
    light->UpdateBoundingBox();

    {
        // The inner scope ends the recording and puts the real GL entry back before the frame is
        // presented.
        const AttributeRecorder recorder;
        ASSERT_TRUE(renderer->Render(scene, true));
        // The tangents went to the draw as vertex attribute 6.
        EXPECT_NE(std::count(AttributeRecorder::Indices().begin(), AttributeRecorder::Indices().end(), 6u), 0);
    }
    ASSERT_NE(subset->GetTangentBuffer(), nullptr);
    EXPECT_NE(subset->GetFlags() & GFXMeshSubset::kFlagTangents, 0u);
    ASSERT_TRUE(m_device->Present());
    g_gl.glFinish();
    // Across the face the texels of both kinds are met: the brightest and darkest of four points differ widely.
    int brightest = 0;
    // The extremes start at the opposite ends, so the first point read sets both.
    int darkest = 255;
    // Five pixels left, right, above and below the centre: (27, 24), (37, 24), (32, 19) and (32,
    // 29). Sampling on both axes meets both halves of the map however the face's texture
    // coordinates run.
    for (const auto& offset : {std::pair<int, int>{-5, 0}, {5, 0}, {0, -5}, {0, 5}}) {
        uint32_t rgb = 0;
        ASSERT_TRUE(m_display.ReadPixel(m_device->GetWindowRenderTarget()->GetWindow(), 32 + offset.first,
                                        24 + offset.second, rgb));
        // One channel is enough, as the texture is white and the light grey.
        const int level = static_cast<int>((rgb >> 8) & 0xFF);
        brightest = std::max(brightest, level);
        darkest = std::min(darkest, level);
    }
    EXPECT_GT(brightest, 0xC0);
    EXPECT_LT(darkest, 0x60);
    white->Release();
    bumps->Release();
    material->Release();
    mesh->Release();
}

// Row-interleaved stereo through the window's own stencil buffer: a box straight ahead of the right eye and far
// outside the left eye's view shows on every second pixel row only.
class RendererStereoXvfb : public RendererXvfb {};

TEST_F(RendererStereoXvfb, ABoxOnlyTheRightEyeSeesShowsOnEverySecondRowInRowInterleavedMode) {
    // All six maps are taken away, so pixels the box does not cover stay black. White ambient
    // light makes the box visible without a light in the scene.
    scene->SetSkyBoxFrontMap(nullptr);
    scene->SetSkyBoxRightMap(nullptr);
    scene->SetSkyBoxBackMap(nullptr);
    scene->SetSkyBoxLeftMap(nullptr);
    scene->SetSkyBoxTopMap(nullptr);
    scene->SetSkyBoxBottomMap(nullptr);
    scene->GetSettings().backgroundColor = 0x000000FFu;
    scene->GetSettings().ambientColor = 0xFFFFFFFFu;
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_TRUE(GFXMeshGenerator::GetInstance()->BuildBox(mesh->AddSubset(), Vector3(2.0f, 2.0f, 2.0f),
                                                          Vector3(0.0f, 0.0f, 0.0f)));
    mesh->UpdateBoundingVolumes();
    Object* box = scene->CreateObject(kTypeShape);
    box->SetFlags(box->GetFlags() | kObjectVisible);
    ASSERT_TRUE(box->GetShapeAttributes()->SetMesh(mesh));
    // Half the separation of 20 set below puts the right eye at x = 10, in line with the box; the
    // left eye at x = -10 has it 20 units to the side at a depth of only 5.
    box->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, -5.0f), kGlobalSpace);
    box->GetTransform().Update();
    box->UpdateBoundingBox();

    StereoscopicSettings settings{};
    settings.separation = 20.0f;
    settings.convergence = 1000.0f;  // eyes all but parallel
    settings.mode = 3;
    ASSERT_TRUE(renderer->RenderStereoscopic(scene, settings, true));
    ASSERT_TRUE(m_device->Present());
    g_gl.glFinish();
    const unsigned long window = m_device->GetWindowRenderTarget()->GetWindow();
    std::vector<bool> covered;
    // Twelve rows around the centre row 24; a row counts as covered when its pixel is not black.
    for (int y = 18; y < 30; ++y) {
        uint32_t rgb = 0;
        ASSERT_TRUE(m_display.ReadPixel(window, 32, y, rgb));
        covered.push_back(rgb != 0u);
    }
    // Only the alternation is required, not whether the even or the odd rows belong to the right
    // eye. Writing the bound as i + 1 avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < covered.size(); ++i) {
        EXPECT_NE(covered[i], covered[i + 1]) << "rows " << 18 + i << " and " << 19 + i;
    }
    // The same box straight ahead of the camera without stereo covers every row.
    box->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -5.0f), kGlobalSpace);
    box->GetTransform().Update();
    box->UpdateBoundingBox();
    // An ordinary frame on the same renderer right after the stereo one: the gaps must be gone, so
    // no row mask may carry over.
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_TRUE(m_device->Present());
    g_gl.glFinish();
    for (int y = 18; y < 30; ++y) {
        uint32_t rgb = 0;
        ASSERT_TRUE(m_display.ReadPixel(window, 32, y, rgb));
        EXPECT_NE(rgb, 0u) << "row " << y;
    }
    mesh->Release();
}

}  // namespace
