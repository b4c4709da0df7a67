// The pass state of a draw on the NULL driver: texture stages of the material's maps (filters, addressing, map kinds,
// the default texture, the frame copy), generated coordinates and texture matrices, and the transforms, culling,
// depth, blending, colours, fog and lights of a light pass in the current context.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace GFXDevicePassStateTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::NewVertexBuffer;
using GFXDeviceTestSupport::OpenNULLDevice;

// The tests change a material, the device's frame state or its capabilities, run one set-up call,
// and read what that call asked of the current context; nothing is drawn. Stage set-ups fill one
// texture stage, while ApplyTransformsAndLights fills the render states, transforms and light
// lists. The context keeps its values between calls, so tests reset it where an earlier result
// could pass for a new one. Two longer tests repeat a set-up after a single change and compare it
// with a set-up from scratch, which guards against stale values.
constexpr uint32_t kDefaultName = 99;
// Neither 0.5 here nor 8 below equals the value expected when the setting does not apply (0 and
// 1), so a stage that drops the setting can be told from one that takes it.
constexpr float kLodBias = 0.5f;
constexpr uint32_t kAnisotropy = 8;

// A map constructed in a block under kMemoryTagTextures, the tag its Release frees it under.
template <typename T>
T* Constructed() {
    return Memory::New<T>(kMemoryTagTextures);
}

// A NULL device made current with a default texture (GPU name 99), texture settings (anisotropy 8, LOD bias 0.5),
// linear filtering, combiners and fragment programs, and a fresh current material; the resources a test makes
// are released before the device shuts down.
class GFXDevicePassTest : public ::testing::Test {
protected:
    auto& Frame() { return device->GetFrameStateForTests(); }
    void SetUp() override {
        Kernel* kernel = Kernel::GetInstance();
        // A factory the kernel already has is left in place. Only when there is none does the
        // fixture install its own, and a filled ownFactory later tells TearDown to take it out
        // again.
        if (kernel->GetResourceFactory() == nullptr) {
            ownFactory = std::make_unique<ResourceFactory>();
            kernel->SetResourceFactoryForTests(ownFactory.get());
        }
        kernel->SetGraphicDeviceForTests(device.get());
        ASSERT_TRUE(OpenNULLDevice(*device));
        // SetCapsForTests replaces the whole record, so the fields not named here are carried over
        // from the opened device. The limits of 16 and 4.0 leave room for the anisotropy of 8 and
        // the LOD bias of 0.5 set below.
        GFXDeviceCaps caps = device->GetCaps();
        caps.maxTextureSize = 256;
        caps.hasMipmaps = 1;
        caps.maxAnisotropy = 16;
        caps.maxMipmapLodBias = 4.0f;
        caps.supportsLinearFiltering = 1;
        caps.hasTextureEnvCombine = 1;
        caps.hasFragmentPrograms = 1;
        device->SetCapsForTests(caps);
        device->SetAnisotropyLevel(kAnisotropy);
        device->SetTextureLODBias(kLodBias);
        ASSERT_TRUE(device->CreateDefaultTexture());
        // The slot gives direct access to the texture's GPU name. Writing 99 there makes a
        // fall-back to the default texture recognisable, since the tests give their own textures
        // other numbers.
        GFXTexture* fallback = nullptr;
        ASSERT_TRUE(device->GetDefaultTexture(fallback));
        *fallback->GetGPUNameSlot() = kDefaultName;
        context = GFXDeviceContext::GetCurrent();
        ASSERT_NE(context, nullptr);
        // Opening the device and making the default texture come before this, so the reset gives
        // each test the same starting states whatever those steps wrote.
        context->ResetState();
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&resource));
        material = static_cast<GFXMaterial*>(resource);
        Frame().currentMaterial = material;  // the device's reference
    }
    void TearDown() override {
        for (RefCounter* held : resources) held->Release();
        device->Shutdown();
        // The kernel holds a plain pointer to a device that dies with the fixture, so the pointer
        // is cleared here. The same goes for the factory on the next line, if it is the fixture's
        // own.
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        if (ownFactory) Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }

    const GFXDeviceContext::TextureStageState& Stage(uint32_t stage) const { return context->GetStage(stage); }
    // The desired state is what the last set-up asked for. It can be read without a flush, which
    // is why most tests go straight from the set-up call to the check.
    uint32_t State(GFXRenderState state) const { return context->GetDesiredState(state); }
    // Takes a plain function pointer, so the lambdas passed in cannot capture. The record is
    // copied, changed and put back whole, which keeps every field that the function does not
    // touch.
    void SetCaps(void (*change)(GFXDeviceCaps&)) {
        GFXDeviceCaps caps = device->GetCaps();
        change(caps);
        device->SetCapsForTests(caps);
    }

    // An 8 x 8 texture with the GPU name (0: none), with its mip chain or one level, RGBA or RGB.
    GFXTexture* NewTexture(uint32_t name, bool mipped, bool alpha = false) {
        Resource* resource = nullptr;
        GFXTexture::Create(&resource);
        GFXTexture* texture = static_cast<GFXTexture*>(resource);
        // 8 x 8 x 4 = 256 bytes are enough for RGBA and more than RGB needs, so one buffer serves
        // both formats. The last argument of Create is the number of levels: 0 asks for the whole
        // chain, 1 for a single level, and the check below confirms which one the texture got.
        std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
        EXPECT_TRUE(texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(),
                                    alpha ? kGFXTextureFormatRGBA8 : kGFXTextureFormatRGB8, mipped ? 0 : 1));
        EXPECT_EQ(texture->GetMipCount() >= 2, mipped);
        *texture->GetGPUNameSlot() = name;
        resources.push_back(texture);
        return texture;
    }
    template <typename T>
    T* Keep(T* resource) {
        // Takes over the caller's reference: TearDown releases it, so a test must not release a
        // kept resource itself. One that also hands the resource to the device as an owner has to
        // add a reference, as the lightmap test does.
        resources.push_back(resource);
        return resource;
    }

    // Members are destroyed in reverse order of declaration, so the device goes before the factory
    // declared ahead of it.
    std::unique_ptr<ResourceFactory> ownFactory;
    std::unique_ptr<GFXDevice> device = std::make_unique<GFXDevice>();
    GFXDeviceContext* context = nullptr;
    // Borrowed: the reference from Create belongs to the frame's currentMaterial, and the material
    // is not in the resources list. A test that replaces it must release the old one through the
    // frame and update both pointers.
    GFXMaterial* material = nullptr;
    std::vector<RefCounter*> resources;
};

// --- Texture stages ---

TEST_F(GFXDevicePassTest, MaterialFilteringGivesTheFilterAnisotropyAndLodBiasCodes) {
    // The first three fields are the input, the rest what stage 0 must hold. A texture with one
    // level gets no LOD bias and none of the filters 24, 27 and 28. Without linear filtering,
    // modes 1 and 2 drop to the filters of mode 0 but keep the anisotropy of 8. Modes 3 and 4
    // ignore the mip levels and the bias even for a mipped texture.
    struct Row {
        uint8_t filtering;
        bool mipped;
        bool linear;
        uint32_t minFilter;
        uint32_t magFilter;
        uint32_t anisotropy;
        float lodBias;
    };
    const Row rows[] = {
        {0, true, true, 24, 29, 1, kLodBias},          {0, false, true, 23, 29, 1, 0},
        {0, true, false, 24, 29, 1, kLodBias},         {0, false, false, 23, 29, 1, 0},
        {1, true, true, 27, 30, kAnisotropy, kLodBias}, {1, false, true, 26, 30, kAnisotropy, 0},
        {1, true, false, 24, 29, kAnisotropy, kLodBias}, {1, false, false, 23, 29, kAnisotropy, 0},
        {2, true, true, 28, 30, kAnisotropy, kLodBias}, {2, false, true, 26, 30, kAnisotropy, 0},
        {2, true, false, 24, 29, kAnisotropy, kLodBias}, {2, false, false, 23, 29, kAnisotropy, 0},
        {3, true, true, 23, 29, 1, 0},                 {3, false, true, 23, 29, 1, 0},
        {3, true, false, 23, 29, 1, 0},                {3, false, false, 23, 29, 1, 0},
        {4, true, true, 26, 30, kAnisotropy, 0},       {4, false, true, 26, 30, kAnisotropy, 0},
        {4, true, false, 23, 29, kAnisotropy, 0},      {4, false, false, 23, 29, kAnisotropy, 0},
        // Above 4 the filters stay as the stage had them (the reset's 23 and 29).
        {5, true, true, 23, 29, kAnisotropy, kLodBias}, {5, false, true, 23, 29, kAnisotropy, 0},
        {5, true, false, 23, 29, kAnisotropy, kLodBias}, {5, false, false, 23, 29, kAnisotropy, 0},
    };
    GFXTexture* mipped = NewTexture(7, true);
    GFXTexture* single = NewTexture(8, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "filtering " << int(row.filtering) << " mipped " << row.mipped
                                        << " linear " << row.linear);
        GFXDeviceCaps caps = device->GetCaps();
        caps.supportsLinearFiltering = row.linear ? 1 : 0;
        device->SetCapsForTests(caps);
        // Needed for filtering 5, which leaves the stage's filters untouched: without the reset
        // its rows would show the filters of the row before instead of 23 and 29.
        context->ResetState();
        GFXTexture* texture = row.mipped ? mipped : single;
        material->SetMapFiltering(row.filtering);
        material->SetEffectMap0Texture(texture);
        material->SetNormalMapTexture(texture);
        EXPECT_TRUE(device->SetupEffectMap0Stage(0));
        EXPECT_TRUE(device->SetupNormalMapStage(1));
        EXPECT_EQ(Stage(0).texture, texture->GetGPUName());
        EXPECT_EQ(Stage(0).minFilter, row.minFilter);
        EXPECT_EQ(Stage(0).magFilter, row.magFilter);
        EXPECT_EQ(Stage(0).maxAnisotropy, row.anisotropy);
        EXPECT_EQ(Stage(0).lodBias, row.lodBias);
        EXPECT_EQ(Stage(0).addressU, uint32_t(kGFXAddressWrap));
        // A mipped normal map is always trilinear.
        EXPECT_EQ(Stage(1).minFilter, row.mipped ? 28u : row.minFilter);
        // The exception holds whatever the material asks for. In the mipped rows of filtering 3,
        // stage 0 gets 23 and 29 while the normal map in stage 1 still gets 28 and 30, even with
        // linear filtering switched off. A normal map with one level follows the row.
        EXPECT_EQ(Stage(1).magFilter, row.mipped ? 30u : row.magFilter);
    }
}

TEST_F(GFXDevicePassTest, MapsDrawnEachFrameGetNoMipFilterNorLodBias) {
    GFXTexture* texture = NewTexture(7, true);
    GFXRenderMap* renderMap = Keep(Constructed<GFXRenderMap>());
    renderMap->SetColorTexture(texture);
    GFXPixelMap* pixelMap = Keep(Constructed<GFXPixelMap>());
    pixelMap->SetTexture(texture);
    Resource* movie = nullptr;
    ASSERT_TRUE(MOVMovie::Create(&movie));
    Keep(movie);
    // Filtering 2 with this mipped texture would give filter 28 and a bias of 0.5 if it were set
    // as a plain texture, as the table above shows. The 26 and 0 expected below therefore come
    // from the kind of map, not from the texture.
    material->SetMapFiltering(2);

    struct Case {
        const char* name;
        // One signature serves three setters, so every lambda casts the counter back to its real
        // type. The map listed beside a lambda must be of exactly that type, as static_cast does
        // not check it.
        void (*set)(GFXMaterial*, RefCounter*);
        RefCounter* map;
        uint32_t boundName;
    };
    const Case cases[] = {
        {"render map", [](GFXMaterial* m, RefCounter* r) { m->SetEffectMap0RenderMap(static_cast<GFXRenderMap*>(r)); },
         renderMap, 7},
        {"pixel map", [](GFXMaterial* m, RefCounter* r) { m->SetEffectMap0PixelMap(static_cast<GFXPixelMap*>(r)); },
         pixelMap, 7},
        {"movie", [](GFXMaterial* m, RefCounter* r) { m->SetEffectMap0Movie(static_cast<MOVMovie*>(r)); }, movie,
         kDefaultName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->ResetState();
        c.set(material, c.map);
        device->SetupEffectMap0Stage(0);
        EXPECT_EQ(Stage(0).texture, c.boundName);
        EXPECT_EQ(Stage(0).minFilter, 26u);
        EXPECT_EQ(Stage(0).lodBias, 0.0f);
    }

    // An instance's override of the render-map kind wins over the material's plain texture.
    GFXTexture* plain = NewTexture(5, true);
    material->SetEffectMap0Texture(plain);
    // The override is passed with its kind, and that kind decides the filter: texture 7 gets 26
    // although it has mip levels. Setting the override to null makes the material's map count
    // again, and the next set-up must pick up texture 5 and filter 28 without a reset in between.
    device->SetMapOverride(kGFXOverrideEffectMap0, renderMap, kGFXMapRenderMap);
    context->ResetState();
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(Stage(0).texture, 7u);
    EXPECT_EQ(Stage(0).minFilter, 26u);
    device->SetMapOverride(kGFXOverrideEffectMap0, nullptr);
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(Stage(0).texture, 5u);
    EXPECT_EQ(Stage(0).minFilter, 28u);
}

TEST_F(GFXDevicePassTest, TexturesWithoutGPUNameBindTheDefaultTextureWithTheMaterialsFilters) {
    material->SetMapFiltering(2);
    material->SetMapAddressing(2);
    // Name 0 stands for a texture that has no GPU object yet. The stage then binds 99, but filter
    // and bias are still chosen from the map itself: it has a mip chain, so 28 and 0.5 are
    // expected.
    material->SetEffectMap1Texture(NewTexture(0, true));
    device->SetupEffectMap1Stage(3);
    EXPECT_EQ(Stage(3).texture, kDefaultName);
    EXPECT_EQ(Stage(3).minFilter, 28u) << "the map's own mip levels decide";
    EXPECT_EQ(Stage(3).lodBias, kLodBias);
    EXPECT_EQ(Stage(3).addressV, uint32_t(kGFXAddressMirror));

    // No map at all: the default texture too; the specular map of a clip shows its first frame.
    context->ResetState();
    device->SetupSpecularMapStage(0);
    EXPECT_EQ(Stage(0).texture, kDefaultName);
    Resource* clipResource = nullptr;
    ASSERT_TRUE(GFXTextureClip::Create(&clipResource));
    GFXTextureClip* clip = Keep(static_cast<GFXTextureClip*>(clipResource));
    // Frames are kept in the order they are added, so the stage shows 11, the first one's name,
    // and not 12.
    clip->AddFrame(NewTexture(11, false));
    clip->AddFrame(NewTexture(12, false));
    clip->SetDuration(0.001f);
    material->SetSpecularMapTextureClip(clip);
    device->SetupSpecularMapStage(0);
    EXPECT_EQ(Stage(0).texture, 11u);
}

// A stage set up again takes whatever changed since its last set-up, in the stage itself or in what it is set
// up from: it ends as a set-up from scratch leaves it.
TEST_F(GFXDevicePassTest, AStageSetUpAgainTakesWhatChangedSince) {
    typedef std::vector<float> Fields;
    const auto fields = [this] {
        const GFXDeviceContext::TextureStageState& s = Stage(2);
        // Everything is turned into float so that one vector comparison covers the whole stage;
        // the small names and codes used here convert exactly. The matrix elements are not among
        // the fields: a changed texture scale or offset shows through textureMatrixEnable.
        return Fields{float(s.texture),   float(s.targetFlags), float(s.addressU),      float(s.addressV),
                      float(s.minFilter), float(s.magFilter),   float(s.maxAnisotropy), s.lodBias,
                      float(s.texGenMode), float(s.textureMatrixEnable)};
    };
    GFXTexture* texture = NewTexture(7, true);
    GFXTexture* other = NewTexture(9, false);
    struct Case {
        const char* name;
        // The first three cases write to the stage itself, so the next set-up has to overwrite
        // them. The others change something the set-up reads: the texture, the material, the
        // device settings, the capabilities, the override or the draw's transform. A case leaves
        // its change behind, and the loop below undoes it before the next one.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another filter written", [&] { context->SetStageState(2, kGFXStageMinFilter, kGFXFilterMinPoint); }},
        {"another texture bound", [&] { context->SetStageTexture(2, 3, 0); }},
        {"state reset", [&] { context->ResetState(); }},
        {"texture renamed", [&] { *texture->GetGPUNameSlot() = 21; }},
        {"texture unnamed", [&] { *texture->GetGPUNameSlot() = 0; }},
        {"material map", [&] { material->SetEffectMap1Texture(other); }},
        {"material filtering", [&] { material->SetMapFiltering(4); }},
        {"material addressing", [&] { material->SetMapAddressing(2); }},
        {"anisotropy", [&] { device->SetAnisotropyLevel(2); }},
        {"LOD bias", [&] { device->SetTextureLODBias(1.5f); }},
        {"linear filtering", [&] { SetCaps([](GFXDeviceCaps& caps) { caps.supportsLinearFiltering = 0; }); }},
        {"texture made again without mip levels",
         [&] {
             // Only the mip chain is meant to differ, so the name is put back to 7 after Create.
             // The stage must then move from filter 28 with a bias of 0.5 to filter 26 with none.
             // A failed ASSERT leaves just this lambda, not the test.
             std::vector<uint8_t> pixels(8 * 8 * 4, 0x40);
             ASSERT_TRUE(texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(),
                                         kGFXTextureFormatRGB8, 1));
             *texture->GetGPUNameSlot() = 7;
         }},
        {"map override", [&] { device->SetMapOverride(kGFXOverrideEffectMap1, other); }},
        {"draw's texture transform", [&] { Frame().effectMapTexTransforms[1].scale[0] = 2.0f; }},
        {"draw's texture offset", [&] { Frame().effectMapTexTransforms[1].offset[1] = 0.5f; }},
        {"map removed, default texture renamed",
         [&] {
             // With the map gone the stage falls back to the default texture, and the rename to 98
             // shows that its name is read at set-up time: a remembered 99 would fail the
             // comparison.
             material->SetEffectMap1Texture(nullptr);
             GFXTexture* fallback = nullptr;
             ASSERT_TRUE(device->GetDefaultTexture(fallback));
             *fallback->GetGPUNameSlot() = 98;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From here to the reset, everything a case may have changed is put back, so the cases do
        // not depend on their order. A new case that touches anything else needs its own line
        // here.
        device->SetMapOverride(kGFXOverrideEffectMap1, nullptr);
        Frame().effectMapTexTransforms[1].scale[0] = 1.0f;
        Frame().effectMapTexTransforms[1].offset[1] = 0.0f;
        GFXTexture* fallback = nullptr;
        ASSERT_TRUE(device->GetDefaultTexture(fallback));
        *fallback->GetGPUNameSlot() = kDefaultName;
        // True only after the case that made the texture with a single level; the other cases
        // leave the chain alone.
        if (texture->GetMipCount() < 2) {
            std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
            ASSERT_TRUE(
                texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatRGB8, 0));
        }
        *texture->GetGPUNameSlot() = 7;
        material->SetEffectMap1Texture(texture);
        material->SetMapFiltering(2);
        material->SetMapAddressing(1);
        device->SetAnisotropyLevel(kAnisotropy);
        device->SetTextureLODBias(kLodBias);
        SetCaps([](GFXDeviceCaps& caps) { caps.supportsLinearFiltering = 1; });
        context->ResetState();
        device->SetupEffectMap1Stage(2);
        const Fields before = fields();

        // Four readings are compared: before the change, right after it, after a repeated set-up,
        // and after a reset with a set-up from scratch. The third must equal the fourth.
        c.change();
        const Fields changed = fields();
        device->SetupEffectMap1Stage(2);
        const Fields again = fields();
        context->ResetState();
        device->SetupEffectMap1Stage(2);
        const Fields fresh = fields();
        // A change shows in one of two places. A filter written to the stage differs at once,
        // while the fresh set-up looks as before; a renamed texture leaves the stage alone at
        // first and shows only in the fresh set-up, as 21 instead of 7. If neither differed, the
        // case would prove nothing.
        EXPECT_TRUE(changed != before || fresh != before) << "the change shows";
        EXPECT_EQ(again, fresh);
        // Set up once more with nothing changed, the stage holds the same values without new dirty bits.
        const uint32_t dirty = Stage(2).dirty;
        device->SetupEffectMap1Stage(2);
        EXPECT_EQ(fields(), fresh);
        EXPECT_EQ(Stage(2).dirty, dirty);
    }
}

TEST_F(GFXDevicePassTest, EachMapStageSetUpAgainTakesARenamedTexture) {
    struct Row {
        const char* name;
        // These lambdas capture the fixture to reach the material and the device, so std::function
        // is needed here where a plain function pointer would not do.
        std::function<void(GFXTexture*)> setMap;
        std::function<void()> setUp;
    };
    const Row rows[] = {
        {"effect map 0", [this](GFXTexture* t) { material->SetEffectMap0Texture(t); },
         [this] { device->SetupEffectMap0Stage(3); }},
        {"effect map 1", [this](GFXTexture* t) { material->SetEffectMap1Texture(t); },
         [this] { device->SetupEffectMap1Stage(3); }},
        {"normal map", [this](GFXTexture* t) { material->SetNormalMapTexture(t); },
         [this] { device->SetupNormalMapStage(3); }},
        {"specular map", [this](GFXTexture* t) { material->SetSpecularMapTexture(t); },
         [this] { device->SetupSpecularMapStage(3); }},
    };
    GFXTexture* texture = NewTexture(7, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        *texture->GetGPUNameSlot() = 7;
        row.setMap(texture);
        context->ResetState();
        row.setUp();
        // The second call meets an unchanged stage, so the rename that follows is tested against a
        // stage whose last set-up had nothing to do. The texture object stays the same and just
        // its name goes from 7 to 8, so comparing the map pointers alone would miss it.
        row.setUp();
        EXPECT_EQ(Stage(3).texture, 7u);
        *texture->GetGPUNameSlot() = 8;
        row.setUp();
        EXPECT_EQ(Stage(3).texture, 8u);
        // Takes the texture out of this slot, so that in the next row it is set in that row's map
        // alone.
        row.setMap(nullptr);
    }
}

TEST_F(GFXDevicePassTest, TheFrameCopyIsClampedAndFallsBackWhileAFrameBufferIsBound) {
    material->SetMapAddressing(0);
    material->SetEffectMap0FrameCopy(true);
    GFXRenderTarget* target = device->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    // The rectangle becomes a scale in elements 0 and 5 and an offset in elements 12 and 13. A
    // coordinate v of 0 to 1 thus maps to 0.5 x v + 0.25, which is 0.25 to 0.75, and u maps to 0.5
    // to 1.
    target->SetViewport(0.5f, 0.25f, 0.5f, 0.5f);

    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(Stage(0).addressU, uint32_t(kGFXAddressClamp));
    EXPECT_EQ(Stage(0).addressV, uint32_t(kGFXAddressClamp));
    EXPECT_EQ(Stage(0).texture, kDefaultName) << "the target has made no copy of the frame";
    // The draw's coordinates map onto the view's part of the copy.
    EXPECT_EQ(Stage(0).textureMatrixEnable, 1u);
    EXPECT_EQ(std::vector<float>({Stage(0).textureMatrix[0], Stage(0).textureMatrix[5], Stage(0).textureMatrix[12],
                                  Stage(0).textureMatrix[13]}),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0.25f}));

    context->ResetState();
    // The first set-up may have marked a texture matrix in the description, so it is cleared along
    // with the context. The 5 set next is just a number that makes a frame buffer count as bound;
    // the test puts it back to 0 at the end.
    device->GetDrawFlagsForTests().vertexProgramDescription = GFXDevice::VertexProgramDesc();
    device->SetBoundFBOForTests(5);
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(Stage(0).texture, kDefaultName);
    EXPECT_EQ(Stage(0).addressU, uint32_t(kGFXAddressClamp));
    EXPECT_EQ(Stage(0).textureMatrixEnable, 0u) << "no mapping onto the frame";
    device->SetBoundFBOForTests(0);
}

TEST_F(GFXDevicePassTest, TheLightmapAndDefaultStages) {
    Frame().lightmapTexture = NewTexture(21, true);
    // NewTexture has already put the texture in the list that TearDown releases. The frame is a
    // second owner, so it needs a reference of its own, or the same one would be released twice.
    Frame().lightmapTexture->AddRef();  // the device's reference
    device->SetupLightmapStage(1);
    EXPECT_EQ(Stage(1).texture, 21u);
    EXPECT_EQ(Stage(1).addressU, uint32_t(kGFXAddressClamp));
    // The texture has mip levels, yet 26 is expected, the filter a texture with a single level
    // gets under linear filtering.
    EXPECT_EQ(Stage(1).minFilter, 26u);
    EXPECT_EQ(Stage(1).magFilter, 30u);
    EXPECT_EQ(Stage(1).textureMatrixEnable, 0u);

    device->SetupFallbackTextureStage(2);
    EXPECT_EQ(Stage(2).texture, kDefaultName);
    EXPECT_EQ(Stage(2).minFilter, 23u);
    EXPECT_TRUE(device->SetupNoiseTextureStage(3));
    EXPECT_EQ(Stage(3).texGenMode, uint32_t(kGFXTexGenNone));
}

// --- Texture coordinates ---

TEST_F(GFXDevicePassTest, ModifierModesGenerateCoordinatesFromTheirPlanes) {
    ASSERT_TRUE(material->CreateEffectMap0TexCoordModifier());
    GFXMaterial::TexCoordModifier* modifier = material->GetEffectMap0TexCoordModifier();
    Matrix44 world;
    // The translation and the three angles make the rows of the world matrix differ from one
    // another, so a plane filled from the wrong row cannot pass by chance.
    world.SetTranslationRotation(Vector3(1.0f, 2.0f, 3.0f), Quaternion().SetEulerAngles(0.3f, 0.2f, 0.1f));
    Frame().worldMatrix = world;
    Matrix44 view;
    view.SetLookAt(Vector3(0.0f, 5.0f, -10.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    Frame().viewMatrix = view;
    Frame().projectionMatrix.SetPerspective(1.0f, 1.0f, 0.5f, 100.0f, false);
    device->GetRenderTarget()->SetViewport(0.25f, 0.0f, 0.5f, 1.0f);

    // Both tables are indexed by the mode. The code in the stage and the byte in the vertex
    // program description go together: 31 with 0, 32 with 1, 35 with 2 and 36 with 3. Mode 5, the
    // view projection, is the only one with 36.
    const uint32_t texGens[9] = {31, 32, 35, 35, 35, 36, 35, 35, 35};
    const uint8_t descBytes[9] = {0, 1, 2, 2, 2, 3, 2, 2, 2};
    for (uint8_t mode = 0; mode <= 8; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        context->ResetState();
        GFXDevice::VertexProgramDesc& desc = device->GetDrawFlagsForTests().vertexProgramDescription;
        desc = GFXDevice::VertexProgramDesc();
        modifier->mode = mode;
        device->SetupEffectMap0Stage(2);
        EXPECT_EQ(Stage(2).texGenMode, texGens[mode]);
        EXPECT_EQ(desc.texGen[2], descBytes[mode]);
        EXPECT_EQ(desc.texMatrix[2], 0);
    }

    // Matrices are stored by columns, so row r is made of the elements r, r + 4, r + 8 and r + 12.
    // Row 1 of the world matrix ends in element 13, its translation along Y. A plane multiplied
    // with an object position then gives one world coordinate.
    auto row = [](const Matrix44& m, int r) { return std::vector<float>{m[r], m[r + 4], m[r + 8], m[r + 12]}; };
    auto plane = [this](int p) {
        const float* q = Stage(2).texGenPlanes[p];
        return std::vector<float>(q, q + 4);
    };
    // The first two planes drive the two texture coordinates, so world Y and Z, rows 1 and 2, move
    // into planes 0 and 1. The last two planes keep the matching rows 2 and 3.
    modifier->mode = 3;  // world Y and Z
    device->SetupEffectMap0Stage(2);
    EXPECT_EQ(plane(0), row(world, 1));
    EXPECT_EQ(plane(1), row(world, 2));
    EXPECT_EQ(plane(2), row(world, 2));
    EXPECT_EQ(plane(3), row(world, 3));
    // In object space the planes are unit vectors and the world matrix plays no part: plane 0
    // picks X and plane 1 picks Z straight from the vertex.
    modifier->mode = 8;  // object X and Z
    device->SetupEffectMap0Stage(2);
    EXPECT_EQ(plane(0), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(plane(1), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(plane(3), (std::vector<float>{0, 0, 0, 1}));

    // The view projection: Vr x B x P x V x W.
    modifier->mode = 5;
    device->SetupEffectMap0Stage(2);
    Matrix44 viewRect;
    viewRect[0] = 0.5f;
    viewRect[5] = 1.0f;
    viewRect[12] = 0.25f;
    Matrix44 bias;
    // Maps clip coordinates from -1..1 to 0..1, as 0.5 x c + 0.5. The view rectangle then places
    // them in its part of the target: clip x = 1 becomes 1 and then 0.5 x 1 + 0.25 = 0.75, and
    // clip x = -1 ends at 0.25.
    bias[0] = bias[5] = bias[12] = bias[13] = 0.5f;
    // The planes are compared exactly, so the order of the multiplications matters: floating-point
    // products grouped in another way can differ in the last bits.
    const Matrix44 expected = Matrix44::Multiply(
        Matrix44::Multiply(Matrix44::Multiply(Matrix44::Multiply(viewRect, bias), Frame().projectionMatrix), view),
        world);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(plane(r), row(expected, r)) << "plane " << r;
}

TEST_F(GFXDevicePassTest, TextureMatricesFromTheDrawAndTheAnimatedWaves) {
    ASSERT_TRUE(material->CreateEffectMap0TexCoordModifier());
    GFXMaterial::TexCoordModifier* modifier = material->GetEffectMap0TexCoordModifier();
    GFXDevice::VertexProgramDesc& desc = device->GetDrawFlagsForTests().vertexProgramDescription;
    auto matrix = [this]() { return std::vector<float>(Stage(0).textureMatrix, Stage(0).textureMatrix + 16); };
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(Stage(0).textureMatrixEnable, 0u) << "mode 0 with the draw's defaults";
    EXPECT_EQ(desc.texMatrix[0], 0);

    // A constant scale wave of 1 still sets a matrix: the identity.
    modifier->waveFlags = GFXMaterial::TexCoordModifier::kAnimateScaleU;
    modifier->waves[GFXMaterial::TexCoordModifier::kScaleU] = Waveform{Waveform::kTypeConstant, 0.0f, 1.0f, 0, 0};
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(Stage(0).textureMatrixEnable, 1u);
    EXPECT_EQ(desc.texMatrix[0], 1);
    EXPECT_EQ(matrix(), identity);

    // The draw's scale and offset without rotation: scaled, then moved.
    modifier->waveFlags = 0;
    GFXDevice::TexCoordTransform& draw = Frame().effectMapTexTransforms[0];
    // The fields are offset, scale, and the turn's centre and angle. The offset is not scaled: u =
    // 1 ends at 2 x 1 + 0.25 = 2.25, where moving first would give 2.5. The centre of 0.5 has no
    // effect on the scale, or element 12 would not be the plain 0.25.
    draw = GFXDevice::TexCoordTransform{{0.25f, 0.5f}, {2.0f, 3.0f}, {0.5f, 0.5f, 0.0f}};
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(std::vector<float>({matrix()[0], matrix()[5], matrix()[12], matrix()[13]}),
              (std::vector<float>{2.0f, 3.0f, 0.25f, 0.5f}));

    // A turn about the centre keeps the centre in place.
    draw = GFXDevice::TexCoordTransform{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f, 1.5707964f}};
    device->SetupEffectMap0Stage(0);
    Matrix44 turned;
    for (int i = 0; i < 16; ++i) turned[i] = matrix()[i];
    const Vector3 centre = turned.TransformPoint(Vector3(0.5f, 0.5f, 0.0f));
    EXPECT_NEAR(centre.x, 0.5f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-6f);
    EXPECT_NEAR(std::fabs(turned[0]), 0.0f, 1e-6f) << "a quarter turn";
}

// --- Light pass state ---

TEST_F(GFXDevicePassTest, CullingFollowsTheDeterminantTheMirrorAndTwoSidedMaterials) {
    auto& frame = Frame();
    Matrix44 mirrored;
    // Negating X gives a determinant of -1, which turns the winding of the triangles round. The
    // culled side has to change to the front, or the visible faces would vanish.
    mirrored[0] = -1.0f;
    frame.worldMatrix = mirrored;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateCullEnable), 1u);
    EXPECT_EQ(State(kGFXStateCullSide), uint32_t(kGFXCullFront));
    EXPECT_EQ(State(kGFXStateNormalizeEnable), 1u) << "a determinant of -1 differs from 1";
    // Flipping the picture in Y mirrors a second time. The two mirrors cancel, so the back is
    // culled again, and the flip itself reaches the context as a negated Y scale in the
    // projection.
    frame.flipRenderY = 1;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateCullSide), uint32_t(kGFXCullBack));
    EXPECT_EQ(context->GetProjectionMatrix()[5], -1.0f);

    frame.flipRenderY = 0;
    frame.worldMatrix = Matrix44();
    material->SetTwoSided(true);
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateCullEnable), 0u);
    EXPECT_EQ(State(kGFXStateNormalizeEnable), 0u);
    EXPECT_FALSE(device->IsWorldMatrixScaled());
    frame.reverseCulling = 1;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateCullEnable), 1u) << "two-sided with inverted culling stays culled";
    EXPECT_EQ(State(kGFXStateCullSide), uint32_t(kGFXCullFront));
}

TEST_F(GFXDevicePassTest, DepthBlendingAndRasterStatesOfAPass) {
    auto& frame = Frame();
    // OpenGL writes depth only while the depth test is enabled. For a pass that writes without
    // testing, the test is therefore switched on with a comparison that passes for every pixel.
    frame.depthWriteEnable = 1;
    frame.depthTestEnable = 0;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateDepthTestEnable), 1u) << "depth write without test still tests";
    EXPECT_EQ(State(kGFXStateDepthFunc), uint32_t(kGFXCompareAlways));
    EXPECT_EQ(State(kGFXStateBlendEnable), 0u);
    EXPECT_EQ(State(kGFXStatePolygonOffsetEnable), 0u);
    EXPECT_EQ(State(kGFXStateFillMode), uint32_t(kGFXFillSolid));

    frame.depthTestEnable = 1;
    // depthWriteEnable is still 1 from above, so the 0 expected for the write state comes from the
    // additive pass alone. The pass adds its light to what is there: source alpha times the
    // source, plus the destination unchanged.
    frame.additivePass = 1;
    // A bias other than 0 turns the polygon offset on; with the earlier pass's default it stayed
    // off.
    frame.depthBiasUnits = -2.0f;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateDepthWriteEnable), 0u) << "additional light passes never write depth";
    EXPECT_EQ(State(kGFXStateDepthFunc), uint32_t(kGFXCompareLessEqual));
    EXPECT_EQ(State(kGFXStateBlendEnable), 1u);
    EXPECT_EQ(State(kGFXStateBlendSource), uint32_t(kGFXBlendSourceAlpha));
    EXPECT_EQ(State(kGFXStateBlendDestination), uint32_t(kGFXBlendOne));
    EXPECT_EQ(State(kGFXStatePolygonOffsetEnable), 1u);
    EXPECT_EQ(context->GetDesiredStateFloat(kGFXStateDepthBias), -2.0f);
    EXPECT_EQ(State(kGFXStateDepthBiasSlope), 1u);

    // Half opacity blends over the destination; a threshold tests alpha.
    frame.additivePass = 0;
    material->SetOpacity(128);
    material->SetUseOpacityThreshold(true);
    // The threshold is a byte and the reference a fraction: 51 / 255 = 0.2.
    material->SetOpacityThreshold(51);
    device->ApplyTransformsAndLights();
    EXPECT_TRUE(device->IsBlendingActive());
    EXPECT_EQ(State(kGFXStateBlendDestination), uint32_t(kGFXBlendInvSourceAlpha));
    EXPECT_EQ(State(kGFXStateAlphaTestEnable), 1u);
    EXPECT_EQ(State(kGFXStateAlphaFunc), uint32_t(kGFXCompareGreater));
    EXPECT_FLOAT_EQ(context->GetDesiredStateFloat(kGFXStateAlphaRef), 0.2f);

    // An opaque RGBA map in alpha mode 1 tests alpha without blending.
    material->SetOpacity(255);
    material->SetUseOpacityThreshold(false);
    material->SetAlphaMode(1);
    // The texture has an alpha channel, and alpha mode 1 uses it for the alpha test with a
    // reference of 0. Switching to mode 0 further down, with the same texture, turns the same
    // alpha into blending.
    material->SetEffectMap0Texture(NewTexture(3, false, true));
    device->ApplyTransformsAndLights();
    EXPECT_FALSE(device->IsBlendingActive());
    EXPECT_EQ(State(kGFXStateBlendEnable), 0u);
    EXPECT_EQ(State(kGFXStateAlphaTestEnable), 1u);
    EXPECT_EQ(context->GetDesiredStateFloat(kGFXStateAlphaRef), 0.0f);
    material->SetAlphaMode(0);
    device->ApplyTransformsAndLights();
    EXPECT_TRUE(device->IsEffectMap0AlphaBlend());
    EXPECT_EQ(State(kGFXStateBlendEnable), 1u);
}

// A pass set up again after a change must leave what a pass set up from scratch leaves: the same desired states,
// dirty bits and pass results.
TEST_F(GFXDevicePassTest, APassSetUpAgainTakesWhatChangedSince) {
    auto& frame = Frame();
    GFXDevice::LightRecord lamp = {0, 0, {1.0f, 0.0f, 0.0f}, 0.25f, 0xFFFFFFFFu};
    struct Snapshot {
        // The dirty words are compared along with the states, so a repeated pass that writes more
        // or less than a fresh one is caught even when the final values agree. Matrices and light
        // lists are not part of the snapshot.
        std::vector<uint32_t> desired;
        uint32_t dirty[2];
        uint32_t colors[3];
        float opacity;
        bool blending;
        bool alphaBlend;
        bool operator==(const Snapshot& o) const {
            return desired == o.desired && dirty[0] == o.dirty[0] && dirty[1] == o.dirty[1] &&
                   colors[0] == o.colors[0] && colors[1] == o.colors[1] && colors[2] == o.colors[2] &&
                   opacity == o.opacity && blending == o.blending && alphaBlend == o.alphaBlend;
        }
    };
    const auto snapshot = [this] {
        Snapshot shot;
        for (uint32_t i = 0; i < kGFXStateCount; ++i) shot.desired.push_back(State(GFXRenderState(i)));
        shot.dirty[0] = context->GetDirtyWord(0);
        shot.dirty[1] = context->GetDirtyWord(1);
        shot.colors[0] = device->GetDrawDiffuseColor();
        shot.colors[1] = device->GetDrawSpecularColor();
        shot.colors[2] = device->GetDrawFresnelColor();
        shot.opacity = device->GetPassOpacity();
        shot.blending = device->IsBlendingActive();
        shot.alphaBlend = device->IsEffectMap0AlphaBlend();
        return shot;
    };
    GFXTexture* opaque = NewTexture(3, false);
    GFXTexture* withAlpha = NewTexture(4, false, true);
    // Only its address matters: it identifies a second caller to TakeChangedStates.
    int otherCaller = 0;
    // A second context that the loop makes current for one pass, so that the device's last pass
    // lies in another context when it returns to the test's own.
    const auto scratch = std::make_unique<GFXDeviceContext>();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another writer's state", [&] { context->SetState(kGFXStateDepthFunc, kGFXCompareNever); }},
        {"another writer's state, its change taken by another caller",
         [&] {
             // The other caller takes the change before the pass looks. The pass must still notice
             // that blending was switched on behind its back, so one caller's reading must not use
             // up what another has yet to see.
             context->SetState(kGFXStateBlendEnable, 1);
             context->TakeChangedStates(&otherCaller, ~uint64_t{0});
         }},
        {"state reset", [&] { context->ResetState(); }},
        {"material colour", [&] { material->SetDiffuseColor(0x204060FFu); }},
        {"material emissive colour", [&] { material->SetEmissiveColor(0x102030FFu); }},
        {"material opacity", [&] { material->SetOpacity(100); }},
        {"material shininess", [&] { material->SetShininess(10); }},
        {"material additive", [&] { material->SetAdditive(true); }},
        {"material vertex alpha", [&] { material->SetVertexAlpha(true); }},
        {"diffuse override", [&] { frame.colorOverrides[2] = 0xFF0000FFu; }},
        {"emissive override", [&] { frame.colorOverrides[0] = 0x00FF00FFu; }},
        {"opacity override", [&] { frame.opacityOverrideWeight = 0.5f; }},
        {"draw opacity", [&] { frame.drawOpacity = 0.5f; }},
        {"shininess override", [&] { frame.shininessOverride[1] = 1.0f; }},
        {"additive pass", [&] { frame.additivePass = 1; }},
        {"depth bias", [&] { frame.depthBiasUnits = -3.0f; }},
        {"wireframe", [&] { frame.wireframe = 1; }},
        {"line width", [&] { frame.lineWidth = 2.0f; }},
        {"depth write off", [&] { frame.depthWriteEnable = 0; }},
        {"fog density", [&] { frame.fogDensity = 0.5f; }},
        {"fog colour", [&] { frame.fogColor = 0x112233FFu; }},
        {"scene ambient", [&] { frame.sceneAmbientColor = 0xFFFFFFFFu; }},
        {"no light selected", [&] { frame.selectedLights[1].RemoveAll(false); }},
        {"combiners and fragment programs gone",
         [&] {
             SetCaps([](GFXDeviceCaps& caps) {
                 caps.hasTextureEnvCombine = 0;
                 caps.hasFragmentPrograms = 0;
             });
         }},
        {"effect map 0 with alpha", [&] { material->SetEffectMap0Texture(withAlpha); }},
        {"effect map 0 override with alpha", [&] { device->SetMapOverride(kGFXOverrideEffectMap0, withAlpha); }},
        {"vertex colours on a baked material",
         [&] {
             // Both changes are needed: baked lighting drops the emission when the draw has vertex
             // colours, as the test of colour overrides shows.
             material->SetBakedLighting(true);
             frame.currentVertexColorBuffer = NewVertexBuffer();  // the device's reference
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same draw each time: a lit material with an opaque effect map, fog on.
        Resource* resource = nullptr;
        // A new material undoes everything the material cases may have set, without a line for
        // each setter. It is made while the old one is still alive, so the two have different
        // addresses, and the old one is then released through the frame that owns it.
        ASSERT_TRUE(GFXMaterial::Create(&resource));
        frame.currentMaterial->Release();
        material = static_cast<GFXMaterial*>(resource);
        material->SetEffectMap0Texture(opaque);
        frame.currentMaterial = material;
        device->SetMapOverride(kGFXOverrideEffectMap0, nullptr);
        // The frame owns the buffer that the last case gives it, so it is released before the
        // pointer is cleared.
        if (frame.currentVertexColorBuffer != nullptr) frame.currentVertexColorBuffer->Release();
        frame.currentVertexColorBuffer = nullptr;
        frame.selectedLights[1].RemoveAll(false);
        frame.selectedLights[1].Add(&lamp);
        for (uint32_t& color : frame.colorOverrides) color = 0;
        frame.opacityOverrideWeight = 0.0f;
        frame.drawOpacity = 1.0f;
        frame.shininessOverride[1] = 0.0f;
        frame.additivePass = 0;
        frame.depthBiasUnits = 0.0f;
        frame.wireframe = 0;
        frame.lineWidth = 1.0f;
        frame.depthTestEnable = 1;
        frame.depthWriteEnable = 1;
        frame.fogEnabled = 1;
        frame.fogDensity = 0.1f;
        frame.fogColor = 0x808080FFu;
        frame.sceneAmbientColor = 0x404040FFu;
        SetCaps([](GFXDeviceCaps& caps) {
            caps.hasTextureEnvCombine = 1;
            caps.hasFragmentPrograms = 1;
        });
        context->ResetState();
        device->ApplyTransformsAndLights();
        // Sends the first pass's states off before the snapshot, so that the dirty words of the
        // later snapshots tell what has been written since.
        context->Flush();
        const Snapshot before = snapshot();

        c.change();
        device->ApplyTransformsAndLights();
        const Snapshot again = snapshot();
        // A pass in another context first: the next pass here is set up from scratch, over what the last one left.
        ASSERT_TRUE(GFXDeviceContext::SetCurrent(scratch.get()));
        // This pass writes into the scratch context and leaves the test's own as the repeated pass
        // left it, dirty bits included. Resetting the context, as the stage test does, would
        // change those bits and spoil the comparison.
        device->ApplyTransformsAndLights();
        ASSERT_TRUE(GFXDeviceContext::SetCurrent(context));
        device->ApplyTransformsAndLights();
        const Snapshot fresh = snapshot();
        // For some cases just the dirty words differ. A depth function of kGFXCompareNever is put
        // back by the next pass, so the desired states match the first snapshot again and the
        // dirty bit alone tells of the write.
        EXPECT_FALSE(again == before) << "the change shows";
        EXPECT_TRUE(again == fresh);
        // Once more with nothing changed: the same states and no new dirty bits.
        device->ApplyTransformsAndLights();
        EXPECT_TRUE(snapshot() == fresh);
    }
    // The list holds a pointer to the local lamp, so it is emptied before the lamp goes out of
    // scope.
    frame.selectedLights[1].RemoveAll(false);
}

TEST_F(GFXDevicePassTest, ColourOverridesFogAndBakedLighting) {
    auto& frame = Frame();
    GFXDevice::LightRecord light = {0, 0, {0.0f, 0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu};
    frame.selectedLights[1].Add(&light);

    // Weight 255 takes the override whole, alpha included; weight 128 moves half way.
    frame.colorOverrides[2] = 0x112233FFu;
    // The low byte is both the weight and the alpha of the override. At 0x80 the red of 0xFF
    // arrives as 0x80, and the alpha ends at 0xC0, half way between a full 0xFF and 0x80.
    frame.colorOverrides[3] = 0xFF000080u;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(device->GetDrawDiffuseColor(), 0x112233FFu);
    EXPECT_EQ(State(kGFXStateMaterialDiffuse), 0x112233FFu);
    EXPECT_EQ(device->GetDrawSpecularColor(), 0x800000C0u);
    EXPECT_EQ(State(kGFXStateMaterialShininess), 64u);
    EXPECT_EQ(State(kGFXStateMaterialAmbient), 0u);

    // Emission: emissive + scene ambient x ambient; doubled without combiners and fragment programs.
    frame.sceneAmbientColor = 0x808080FFu;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateMaterialEmissive), 0x1F1F1FFFu);
    // The diffuse colour doubles as well: 0x112233 becomes 0x224466, and the emission goes from
    // 0x1F to 0x3E per channel. Alpha stays at 0xFF in both.
    SetCaps([](GFXDeviceCaps& caps) {
        caps.hasTextureEnvCombine = 0;
        caps.hasFragmentPrograms = 0;
    });
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateMaterialEmissive), 0x3E3E3EFFu);
    EXPECT_EQ(State(kGFXStateMaterialDiffuse), 0x224466FFu);

    // Baked lighting drawn with vertex colours has no emission.
    material->SetBakedLighting(true);
    frame.currentVertexColorBuffer = NewVertexBuffer();  // the device's reference
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateMaterialEmissive), 0u);

    // Height fog needs vertex programs; an additional pass fogs to black.
    frame.fogEnabled = 1;
    frame.fogDensity = 0.02f;
    frame.fogColor = 0x336699FFu;
    // While vertex programs are off, height fog turns the whole fog off instead of falling back to
    // plain fog.
    frame.heightFogEnabled = 1;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateFogEnable), 0u);
    device->SetUseVertexPrograms(true);
    // Additive passes are summed into the picture, so fogging each of them to the fog colour would
    // add that colour once per pass. Fading them to black lets the first pass alone supply it.
    frame.additivePass = 1;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateFogEnable), 1u);
    EXPECT_EQ(State(kGFXStateFogColor), 0x000000FFu);
}

TEST_F(GFXDevicePassTest, LightsReachTheContextInObjectSpace) {
    auto& frame = Frame();
    frame.worldMatrix = Matrix44();
    // World and inverse are separate fields of the frame, so both are set by hand and must agree:
    // +1 and -1 along X. The lamp at x = 1 therefore lands at 0 in object space, and the spot at
    // (1, 2, 0) keeps its y of 2.
    frame.worldMatrix[12] = 1.0f;
    frame.inverseWorldMatrix = Matrix44();
    frame.inverseWorldMatrix[12] = -1.0f;
    // The third field holds a direction for this light and a position for the other two. It
    // reaches the context reversed, as (0, 0, -1), and the translation of the object does not
    // change it.
    GFXDevice::LightRecord sun = {2, 0, {0.0f, 0.0f, 1.0f}, 0.0f, 0xFF8040FFu};
    GFXDevice::LightRecord lamp = {0, 0, {1.0f, 0.0f, 0.0f}, 0.25f, 0x00FF00FFu};
    GFXDevice::LightRecord spot = {0, 0x100, {1.0f, 2.0f, 0.0f}, 0.5f, 0x0000FFFFu};
    // The three lists feed two in the context: list 0 gives the directional lights, and lists 1
    // and 2 give the point lights in that order. The lamp is thus point light 0 and the spot point
    // light 1.
    frame.selectedLights[0].Add(&sun);
    frame.selectedLights[1].Add(&lamp);
    frame.selectedLights[2].Add(&spot);
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateLightingEnable), 1u);
    ASSERT_EQ(context->GetDirectionalLights().GetCount(), 1u);
    const GFXDeviceContext::DirectionalLight& d = context->GetDirectionalLights()[0];
    EXPECT_EQ(std::vector<float>(d.direction, d.direction + 3), (std::vector<float>{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(d.color, 0xFF8040FFu);
    ASSERT_EQ(context->GetPointLights().GetCount(), 2u);
    const GFXDeviceContext::PointLight& p = context->GetPointLights()[0];
    EXPECT_EQ(std::vector<float>(p.position, p.position + 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(p.attenuation, 0.25f);
    EXPECT_EQ(context->GetPointLights()[1].position[1], 2.0f);

    // Later passes with one light less, then with as many lights but another lamp, then one more: the lists
    // follow each pass.
    frame.selectedLights[2].RemoveAll(false);
    device->ApplyTransformsAndLights();
    ASSERT_EQ(context->GetPointLights().GetCount(), 1u);
    EXPECT_EQ(context->GetPointLights()[0].attenuation, 0.25f);
    // The frame keeps a pointer to the record, so changing the local lamp is enough. The number of
    // lights stays at one, so a check on the count alone would miss the change. The new position
    // is 3 - 1 = 2 in object space.
    lamp.position[0] = 3.0f;
    lamp.color = 0x123456FFu;
    device->ApplyTransformsAndLights();
    ASSERT_EQ(context->GetPointLights().GetCount(), 1u);
    EXPECT_EQ(context->GetPointLights()[0].position[0], 2.0f);
    EXPECT_EQ(context->GetPointLights()[0].color, 0x123456FFu);
    frame.selectedLights[2].Add(&spot);
    device->ApplyTransformsAndLights();
    ASSERT_EQ(context->GetPointLights().GetCount(), 2u);
    EXPECT_EQ(context->GetPointLights()[1].attenuation, 0.5f);
    ASSERT_EQ(context->GetDirectionalLights().GetCount(), 1u);

    // The fragment program lights per pixel: lighting off, the lists left as they were.
    material->SetPerPixelLighting(true);
    device->SetUseFragmentPrograms(true);
    // Lights are still selected and the flag asks for lighting, so the 0 expected for the state is
    // due to per-pixel lighting and not to a lack of lights.
    device->GetDrawFlagsForTests().lightingEnabled = 1;
    device->ApplyTransformsAndLights();
    EXPECT_EQ(State(kGFXStateLightingEnable), 0u);
    EXPECT_EQ(context->GetPointLights().GetCount(), 2u);
}

TEST_F(GFXDevicePassTest, VertexProgramConstantsOfFogAndSkinning) {
    auto& frame = Frame();
    // Row 1 of the world matrix becomes (0.5, 1, 0, 4) and goes to slot 0; multiplied with a
    // vertex it gives the world height that the fog needs. Slot 1 takes the fog height, its scale
    // and the distance offset with its sign turned.
    frame.worldMatrix[1] = 0.5f;
    frame.worldMatrix[13] = 4.0f;
    frame.fogHeight = 10.0f;
    frame.fogHeightScale = 2.0f;
    frame.fogDistanceOffset = 3.0f;
    auto& flags = device->GetDrawFlagsForTests();
    flags.vertexProgramDescription.heightFog = 1;
    Matrix44 joint;
    joint[12] = 7.0f;
    // Joint matrices start at slot 2 and take three slots each, one per row, as the last row is
    // not sent. The second matrix starts at 2 + 3 = 5, where its row 0 carries the 7 from element
    // 12, and the written slots end at 2 + 2 x 3 = 8.
    frame.skinningMatrices.Add(&joint);
    frame.skinningMatrices.Add(&joint);
    flags.skinnedDraw = 1;
    flags.hardwareSkinning = 1;
    device->UploadVertexProgramConstants();
    auto constant = [this](uint32_t slot) {
        const float* c = context->GetProgramConstant(slot);
        return std::vector<float>(c, c + 4);
    };
    EXPECT_EQ(constant(0), (std::vector<float>{0.5f, 1.0f, 0.0f, 4.0f}));
    EXPECT_EQ(constant(1), (std::vector<float>{10.0f, 2.0f, -3.0f, 0.0f}));
    EXPECT_EQ(constant(5), (std::vector<float>{1.0f, 0.0f, 0.0f, 7.0f})) << "second matrix, row 0";
    EXPECT_EQ(context->GetVertexDirtySlotEnd(), 8u);
    EXPECT_EQ(context->GetVertexRegisterEnd(), 78u);
    frame.skinningMatrices.RemoveAll(false);
}

}  // namespace

}  // namespace GFXDevicePassStateTestFile
