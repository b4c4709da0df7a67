// Material resources: defaults, flag setters, map slots of every kind with their references, the textures the maps
// show, modifier blocks, comparison and dependency lists, and the factory's creator.
#include <gtest/gtest.h>

#include <memory>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace GFXMaterialTestFile {

namespace {

using namespace Nalvora::EngineCore;

// A resource made by its creator (or constructed in a sized block), released at the end of the scope.
template <typename T>
struct Held {
    T* p;
    // Takes over the one reference the creator handed out and adds none, so wrap a resource
    // exactly once and never copy a Held: each copy would release again. The pointer must not be
    // null, because the destructor calls Release without a test.
    explicit Held(T* resource) : p(resource) {}
    ~Held() { p->Release(); }
    T* operator->() const { return p; }
    // Lets a Held be passed straight to the setters, which take plain pointers.
    operator T*() const { return p; }
};

// The creator's result is not looked at. The local starts as null, so a creator that sets nothing
// gives null here. The cast is unchecked, so T has to be the type that the creator really makes.
template <typename T>
T* Made(bool (*create)(Resource**)) {
    Resource* resource = nullptr;
    create(&resource);
    return static_cast<T*>(resource);
}

// A map constructed in a block under kMemoryTagTextures, the tag its Release frees it under.
template <typename T>
T* Constructed() {
    return Memory::New<T>(kMemoryTagTextures);
}

// The Kernel's factory with the engine's kinds for the test's duration.
class GFXMaterialTest : public ::testing::Test {
protected:
    void SetUp() override { Kernel::GetInstance()->SetResourceFactoryForTests(&factory); }
    // The factory is a member of the fixture and dies with it, so the Kernel must let go of it
    // here, before the fixture is destroyed.
    void TearDown() override { Kernel::GetInstance()->SetResourceFactoryForTests(nullptr); }

    // Only the dependency test needs a name, since its lists identify resources by type and name.
    // The others leave it null.
    static GFXTexture* NewTexture(const char* name = nullptr) {
        GFXTexture* texture = Made<GFXTexture>(&GFXTexture::Create);
        if (name != nullptr) texture->SetName(String(name));
        return texture;
    }

    ResourceFactory factory;
};

TEST_F(GFXMaterialTest, FreshMaterialAndTheFlagSetters) {
    Held<GFXMaterial> m(Made<GFXMaterial>(&GFXMaterial::Create));
    EXPECT_EQ(m->GetFlags(), 0x20u);
    EXPECT_EQ(m->GetFlags2(), 0x101u);
    EXPECT_EQ(m->GetEffectMapBlendMode(), 1);
    for (uint32_t slot = 0; slot < GFXMaterial::kMapSlotCount; ++slot) {
        EXPECT_EQ(m->GetMapKind(static_cast<GFXMaterial::MapSlot>(slot)), kGFXMapNone);
    }
    EXPECT_TRUE(m->HasFlag(kResourceFlagSaveable));

    // Switching on sets both top bits, switching off clears only 0x80000000. The bit 0x40000000
    // stays behind, so off after on is not the same state as a fresh material's 0x20.
    m->SetFresnelInverse(true);
    EXPECT_EQ(m->GetFlags() & 0xC0000000u, 0xC0000000u);
    m->SetFresnelInverse(false);
    EXPECT_EQ(m->GetFlags() & 0xC0000000u, 0x40000000u);

    m->SetBakedLightingMode(2);
    EXPECT_TRUE(m->HasFlag1(kMaterialFlagBakedLightingFromLightmap));
    m->SetBakedLightingMode(1);
    EXPECT_FALSE(m->HasFlag1(kMaterialFlagBakedLightingFromLightmap));

    // The mode lies in bits 28 and 29. Going from 3 (0x30000000) to 1 (0x10000000) shows that the
    // setter clears the old bits first; merely or-ing the new mode in would leave 3.
    m->SetAlphaMode(3);
    m->SetAlphaMode(1);
    EXPECT_EQ(m->GetAlphaMode(), 1);
    EXPECT_EQ(m->GetFlags() & 0x30000000u, 0x10000000u);

    m->SetTwoSided(true);
    m->SetReserved0(false);
    // The additive bit is bit 0 of the second word and is set in a fresh material (0x101), so only
    // switching it off shows that the setter works.
    m->SetAdditive(false);
    EXPECT_EQ(m->GetFlags() & 0xC0u, 0x80u);
    EXPECT_EQ(m->GetFlags2() & 0x1u, 0u);

    // Index 4 is the last one accepted; 5 is refused by the return value.
    EXPECT_TRUE(m->SetIntensity(4, 0.5f));
    EXPECT_FALSE(m->SetIntensity(5, 2.0f));
    EXPECT_EQ(m->GetIntensity(4), 0.5f);
}

TEST_F(GFXMaterialTest, AMapSlotHoldsOneKindWithOneReference) {
    Held<GFXMaterial> m(Made<GFXMaterial>(&GFXMaterial::Create));
    // Each resource starts with the one reference its Held owns, so a count of 2 below means that
    // the material holds exactly one more.
    Held<MOVMovie> movie(Made<MOVMovie>(&MOVMovie::Create));
    Held<GFXTextureClip> clip(Made<GFXTextureClip>(&GFXTextureClip::Create));
    Held<GFXTexture> texture(NewTexture());
    // The four bits of the first flags word that tell the kind of effect map 0. Comparing under
    // the whole mask proves that the previous kind's bit was cleared as well as the new one set.
    const uint32_t kEffectMap0Kinds = 0x1 | 0x20000 | 0x2000000 | 0x8000000;

    m->SetEffectMap0Movie(movie);
    m->SetEffectMap0Movie(movie);
    EXPECT_EQ(movie->GetReferenceCount(), 2u) << "the same pointer twice takes one reference";
    EXPECT_EQ(m->GetMapKind(GFXMaterial::kEffectMap0), kGFXMapMovie);

    m->SetEffectMap0TextureClip(clip);
    EXPECT_EQ(movie->GetReferenceCount(), 1u);
    EXPECT_EQ(clip->GetReferenceCount(), 2u);
    EXPECT_EQ(m->GetFlags() & kEffectMap0Kinds, 0x20000u);
    EXPECT_EQ(m->GetFlags2() & 0x12u, 0u);

    // The frame copy is a kind without a resource behind it: it drops the clip's reference like
    // any other change of kind, yet there is no texture to return.
    m->SetEffectMap0FrameCopy(true);
    EXPECT_EQ(clip->GetReferenceCount(), 1u);
    EXPECT_EQ(m->GetMapKind(GFXMaterial::kEffectMap0), kGFXMapFrameCopy);
    EXPECT_EQ(m->GetEffectMap0Texture(0.0f), nullptr);
    m->SetEffectMap0Texture(texture);
    EXPECT_EQ(m->GetFlags2() & 0x10u, 0u) << "a map replaces the frame copy";

    // Effect map 1, the normal and the specular map: setting a kind releases the other.
    m->SetNormalMapTexture(texture);
    m->SetNormalMapTextureClip(clip);
    EXPECT_EQ(m->GetFlags() & 0x100004u, 0x100000u);
    m->SetEffectMap1Movie(movie);
    // A null of one kind still empties a slot that holds another kind: the movie goes from two
    // references back to one and neither kind bit stays set.
    m->SetEffectMap1PixelMap(nullptr);
    EXPECT_EQ(m->GetFlags2() & 0xCu, 0u);
    EXPECT_EQ(movie->GetReferenceCount(), 1u);
    EXPECT_EQ(texture->GetReferenceCount(), 2u) << "held by effect map 0 only";
}

TEST_F(GFXMaterialTest, MapsShowTheirTextures) {
    Held<GFXMaterial> m(Made<GFXMaterial>(&GFXMaterial::Create));
    Held<GFXTexture> first(NewTexture());
    Held<GFXTexture> second(NewTexture());
    Held<GFXTextureClip> clip(Made<GFXTextureClip>(&GFXTextureClip::Create));
    ASSERT_TRUE(clip->AddFrame(first));
    ASSERT_TRUE(clip->AddFrame(second));
    // Two frames over 2 seconds give each 1 second. Time 1.5 falls in the second frame, 2.5 wraps
    // to 0.5 and the first, and -0.5 wraps to 1.5 and the second.
    clip->SetDuration(2.0f);
    Held<GFXRenderMap> renderMap(Constructed<GFXRenderMap>());
    renderMap->SetColorTexture(second);
    Held<GFXPixelMap> pixelMap(Constructed<GFXPixelMap>());
    pixelMap->SetTexture(first);
    Held<MOVMovie> movie(Made<MOVMovie>(&MOVMovie::Create));

    m->SetNormalMapTextureClip(clip);
    m->SetSpecularMapTexture(second);
    m->SetEffectMap1TextureClip(clip);
    EXPECT_EQ(m->GetNormalMapTexture(), first.p) << "a normal map clip shows its first frame";
    EXPECT_EQ(m->GetSpecularMapTexture(), second.p);
    EXPECT_EQ(m->GetEffectMap1Texture(1.5f), second.p);
    EXPECT_EQ(m->GetEffectMap1Texture(2.5f), first.p) << "the clip loops";
    m->SetEffectMap0RenderMap(renderMap);
    EXPECT_EQ(m->GetEffectMap0Texture(0.0f), second.p);
    m->SetEffectMap0PixelMap(pixelMap);
    EXPECT_EQ(m->GetEffectMap0Texture(0.0f), first.p);
    m->SetEffectMap0Movie(movie);
    EXPECT_EQ(m->GetEffectMap0Texture(0.0f), nullptr) << "no picture decoded";

    // A clip without frames has nothing to choose from and answers null for a time that would be
    // valid otherwise.
    Held<GFXTextureClip> empty(Made<GFXTextureClip>(&GFXTextureClip::Create));
    EXPECT_EQ(empty->GetFrameAt(1.0f), nullptr);
    EXPECT_EQ(clip->GetFrameAt(-0.5f), second.p);
}

TEST_F(GFXMaterialTest, ModifierBlocksAndComparison) {
    Held<GFXMaterial> a(Made<GFXMaterial>(&GFXMaterial::Create));
    Held<GFXMaterial> b(Made<GFXMaterial>(&GFXMaterial::Create));
    EXPECT_TRUE(a->IsEqual(b));
    EXPECT_FALSE(a->IsEqual(nullptr));

    ASSERT_TRUE(a->CreateEffectMap1TexCoordModifier());
    GFXMaterial::TexCoordModifier* modifier = a->GetEffectMap1TexCoordModifier();
    ASSERT_NE(modifier, nullptr);
    // Creating again succeeds without replacing the block, so a pointer obtained earlier stays
    // valid and its settings are not lost.
    EXPECT_TRUE(a->CreateEffectMap1TexCoordModifier());
    EXPECT_EQ(a->GetEffectMap1TexCoordModifier(), modifier) << "an existing block is kept";
    EXPECT_EQ(modifier->mode, 0);
    // A new block changes nothing: scales start at 1 and offsets at 0.
    EXPECT_EQ(modifier->waves[GFXMaterial::TexCoordModifier::kScaleU].base, 1.0f);
    EXPECT_EQ(modifier->waves[GFXMaterial::TexCoordModifier::kOffsetU].base, 0.0f);
    EXPECT_TRUE(a->HasFlag1(kMaterialFlagEffectMap1TexCoordModifier));
    EXPECT_FALSE(a->IsEqual(b));
    // Destroying must clear the flag together with the block. The materials compare equal again
    // only when no trace of the modifier is left.
    a->DestroyEffectMap1TexCoordModifier();
    EXPECT_FALSE(a->HasFlag1(kMaterialFlagEffectMap1TexCoordModifier));
    EXPECT_TRUE(a->IsEqual(b));

    // In float this sum rounds to about 1.00000012, a value different from 1, so an exact
    // comparison would fail here.
    a->SetIntensity(0, 1.0f + 1e-7f);
    EXPECT_TRUE(a->IsEqual(b)) << "intensities within 1e-6";
    a->SetIntensity(0, 1.5f);
    EXPECT_FALSE(a->IsEqual(b));
}

TEST_F(GFXMaterialTest, DependenciesListEachMapOnce) {
    Held<GFXMaterial> m(Made<GFXMaterial>(&GFXMaterial::Create));
    Held<GFXTexture> texture(NewTexture("Rock"));
    Held<GFXTextureClip> clip(Made<GFXTextureClip>(&GFXTextureClip::Create));
    clip->SetName(String("Water"));
    m->SetEffectMap0Texture(texture);
    m->SetNormalMapTexture(texture);
    m->SetEffectMap1TextureClip(clip);

    ResourceRefArray all;
    // The result tells whether this call added something, not whether the material has
    // dependencies. Rock is used by two slots but listed once, and repeating the call with the
    // filled array adds nothing and returns false.
    EXPECT_TRUE(m->CollectDependencies(kResourceTypeAll, all, false, false));
    ASSERT_EQ(all.GetCount(), 2u);
    EXPECT_EQ(all[0], ResourceRef(kResourceTypeTexture, String("Rock")));
    EXPECT_EQ(all[1], ResourceRef(kResourceTypeTextureClip, String("Water")));
    EXPECT_FALSE(m->CollectDependencies(kResourceTypeAll, all, false, false)) << "nothing new";

    ResourceRefArray clips;
    EXPECT_TRUE(m->CollectDependencies(kResourceTypeTextureClip, clips, false, false));
    EXPECT_EQ(clips.GetCount(), 1u);
    ResourceRefArray modified;
    // With the third argument true, none of these maps is listed.
    EXPECT_FALSE(m->CollectDependencies(kResourceTypeAll, modified, true, false));

    // Empties the three slots in use. The frame copy names no resource, so it adds no entry
    // either.
    m->SetEffectMap0FrameCopy(true);
    m->SetEffectMap1TextureClip(nullptr);
    m->SetNormalMapTexture(nullptr);
    ResourceRefArray none;
    EXPECT_FALSE(m->CollectDependencies(kResourceTypeAll, none, false, false));
}

TEST_F(GFXMaterialTest, TheFactoryMakesMaterialsAndTheReloadClearsTheMaps) {
    Resource* resource = factory.NewResource(kResourceTypeMaterial);
    ASSERT_NE(resource, nullptr);
    // Checked at run time, unlike the cast in Made, because the factory picks the class from the
    // type number alone.
    GFXMaterial* material = dynamic_cast<GFXMaterial*>(resource);
    ASSERT_NE(material, nullptr);
    Held<GFXMaterial> m(material);
    Held<GFXTexture> texture(NewTexture());
    // Gives the material a map and a modifier block to lose. The failed load below must still have
    // released both, along with the texture's reference and the modifier's flag.
    m->SetSpecularMapTexture(texture);
    ASSERT_TRUE(m->CreateEffectMap0TexCoordModifier());
    EXPECT_FALSE(m->LoadAndNotify()) << "no material file";
    EXPECT_FALSE(m->HasMap(GFXMaterial::kSpecularMap));
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
    EXPECT_EQ(m->GetEffectMap0TexCoordModifier(), nullptr);
    EXPECT_FALSE(m->HasFlag1(kMaterialFlagEffectMap0TexCoordModifier));
}

}  // namespace

}  // namespace GFXMaterialTestFile
