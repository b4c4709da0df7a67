// Mesh instances: subset materials with their shadow counts, the skinning state that follows the mesh, the lightmap
// flag, drawable ages; the subset override setters; the vertex colour and lightmap coordinate buffers with the
// combined draw buffers merged from them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace GFXMeshInstanceTestFile {

namespace {

using namespace Nalvora::EngineCore;
using Override = GFXMeshInstance::SubsetOverride;

// The initialized Kernel (its clock and graphic device); resources made here are released after the test.
class MeshInstanceTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. That is why kernel is
    // assigned before the first check.
    void SetUp() override {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_NE(kernel->GetGraphicDevice(), nullptr);
        ASSERT_NE(kernel->GetTimer(), nullptr);
    }
    // The test body has returned by now, so its local instances have already dropped their
    // references. The fixture's own references go next, while the kernel is still up, and Shutdown
    // comes last.
    void TearDown() override {
        for (RefCounter* held : resources) held->Release();
        kernel->Shutdown();
    }

    // Creates a T through its static Create, which hands the object back as a Resource. The
    // creation reference goes into resources, so a new object counts 1 and the tests read any
    // higher count as references held by an instance. Callers must not release the result
    // themselves. The check is EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    template <typename T>
    T* Make() {
        Resource* made = nullptr;
        EXPECT_TRUE(T::Create(&made));
        resources.push_back(made);
        return static_cast<T*>(made);
    }
    // Turns the two shadow bits of flags into setter calls and ignores other bits. With the
    // default of 0 the material neither casts nor receives shadows.
    GFXMaterial* Material(uint32_t flags = 0) {
        GFXMaterial* material = Make<GFXMaterial>();
        material->SetCastsShadows((flags & kMaterialFlagCastsShadows) != 0);
        material->SetReceivesShadows((flags & kMaterialFlagReceivesShadows) != 0);
        return material;
    }
    // A buffer of the format and size, every byte of vertex i set to i + 1 (held by the test).
    GFXVertexBuffer* Buffer(uint8_t format, uint32_t count) {
        GFXVertexBuffer* buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, count, &buffer));
        // An empty buffer has nothing to fill, so it is not locked at all.
        if (count > 0 && buffer->Lock(kLockModeWrite, 0, 0, 0)) {
            for (uint32_t i = 0; i < count; ++i) {
                // The fill gives a vertex the same value in all its bytes, whatever the format:
                // vertex 0 is all 1, vertex 3 all 4. A component copied from the wrong vertex
                // therefore shows up, and so does one left at zero.
                std::memset(buffer->GetLockPointer() + i * buffer->GetStride(), static_cast<int>(i + 1),
                            buffer->GetStride());
            }
            buffer->Unlock();
        }
        resources.push_back(buffer);
        return buffer;
    }
    // A mesh of one subset per format, each of count vertices (held by the test).
    GFXMesh* Mesh(const std::vector<uint8_t>& formats, uint32_t count) {
        // The mesh and its subset buffers are recorded in resources separately, so a test can
        // replace a subset's buffer and the old one is still released in TearDown.
        GFXMesh* mesh = GFXMesh::Create();
        for (uint8_t format : formats) mesh->AddSubset()->SetVertexBuffer(Buffer(format, count));
        resources.push_back(mesh);
        return mesh;
    }
    // Works on a copy of the device's capabilities and changes three fields, leaving the rest as
    // the device reported them. The change lasts until the next call, so a test must set what it
    // needs before a combined buffer is built.
    void SetCaps(bool multitexture, bool reversed, bool bgra) {
        GFXDeviceCaps caps = kernel->GetGraphicDevice()->GetCaps();
        caps.hasMultitexture = multitexture;
        caps.positionLastVertexLayouts = reversed;
        caps.vertexColorsBGRA = bgra;
        kernel->GetGraphicDevice()->SetCapsForTests(caps);
    }

    Kernel* kernel = nullptr;
    // One reference per entry, given back in TearDown. The element type is the common base, so
    // meshes, vertex buffers and resources can share the list.
    std::vector<RefCounter*> resources;
};

// Address of one component of vertex i: the data start plus i strides plus the component's offset
// in the buffer's own format. Looking the offset up lets the same comparison work on layouts that
// put the position first or last. The format must contain the component.
const uint8_t* VertexAt(const GFXVertexBuffer* buffer, uint32_t i, GFXVertexComponent component) {
    return buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(component);
}

TEST_F(MeshInstanceTest, MaterialsSkinningLightmapAndAge) {
    GFXMaterial* plain = Material();
    GFXMaterial* casting = Material(kMaterialFlagCastsShadows | kMaterialFlagReceivesShadows);
    {
        // The inner scope ends the instance's life before the reference counts are checked below,
        // so those checks cover its destructor.
        GFXMeshInstance instance;
        ASSERT_TRUE(instance.SetSubsetMaterial(0, plain));
        ASSERT_TRUE(instance.SetSubsetMaterial(1, casting));
        // Setting index 5 on a list of two grows it to six entries and leaves 2, 3 and 4 null.
        // Reading index 6, past the end, gives null as well.
        ASSERT_TRUE(instance.SetSubsetMaterial(5, casting));
        ASSERT_EQ(instance.GetSubsetMaterialCount(), 6u);
        for (uint32_t i = 2; i <= 4; ++i) EXPECT_EQ(instance.GetSubsetMaterial(i), nullptr);
        EXPECT_EQ(instance.GetSubsetMaterial(6), nullptr);
        // The shadow counts go by subset, not by distinct material: casting sits in subsets 1 and
        // 5 and so counts twice.
        EXPECT_EQ(instance.GetShadowCastingMaterialCount(), 2u);
        EXPECT_EQ(instance.GetShadowReceivingMaterialCount(), 2u);
        // One reference from the fixture and one for each of the two subsets using it.
        EXPECT_EQ(casting->GetReferenceCount(), 3u);
        ASSERT_TRUE(instance.SetSubsetMaterial(1, casting));  // the same again: nothing changes
        EXPECT_EQ(instance.GetShadowCastingMaterialCount(), 2u);
        // Replacing a material has to undo the old one's share: the casting count falls from 2 to
        // 1 and casting loses one reference, while subset 5 still holds it.
        ASSERT_TRUE(instance.SetSubsetMaterial(1, plain));
        EXPECT_EQ(instance.GetShadowCastingMaterialCount(), 1u);
        EXPECT_EQ(casting->GetReferenceCount(), 2u);
        casting->SetCastsShadows(false);  // the counts follow the materials again only when recounted
        instance.RecountMaterials();
        // Subset 5 still has casting, which no longer casts but does still receive, so the two
        // counts part: 0 and 1.
        EXPECT_EQ(instance.GetShadowCastingMaterialCount(), 0u);
        EXPECT_EQ(instance.GetShadowReceivingMaterialCount(), 1u);
        instance.ClearMaterials();
        EXPECT_EQ(instance.GetSubsetMaterialCount(), 0u);
        EXPECT_EQ(instance.GetShadowReceivingMaterialCount(), 0u);
        ASSERT_TRUE(instance.SetSubsetMaterial(0, plain));  // kept by the destructor's release
    }
    EXPECT_EQ(plain->GetReferenceCount(), 1u);
    EXPECT_EQ(casting->GetReferenceCount(), 1u);

    // A skinned mesh brings skinning data bound to its skeleton; an unskinned one takes it away.
    GFXSkeleton* skeleton = Make<GFXSkeleton>();
    skeleton->AddJoint(7);
    skeleton->AddJoint(8);
    GFXMesh* skinned = Mesh({kGFXVertexFormatPositionNormalTexCoordSkin}, 3);
    skinned->SetSkeleton(skeleton);
    GFXMesh* rigid = Mesh({kGFXVertexFormatPositionNormalTexCoord}, 3);
    GFXMeshInstance instance;
    // Attaching the mesh is enough to create the skinning data; the test makes no separate call
    // for it. The two joints added to the skeleton give the joint count of 2.
    instance.SetMesh(skinned);
    ASSERT_NE(instance.GetSkinningData(), nullptr);
    EXPECT_EQ(instance.GetSkinningData()->GetSkeleton(), skeleton);
    EXPECT_EQ(instance.GetSkinningData()->GetJointCount(), 2u);
    // The whole option word is compared, so a stray flag would fail here too.
    EXPECT_EQ(instance.GetOptions(), GFXMeshInstance::kOptionSkinned);
    instance.SetMesh(rigid);
    EXPECT_EQ(instance.GetSkinningData(), nullptr);
    EXPECT_EQ(instance.GetOptions(), 0u);
    // Back to the fixture's reference alone: switching to rigid released the earlier mesh.
    EXPECT_EQ(skinned->GetReferenceCount(), 1u);

    // The lightmap flag says the lightmap was set or dropped: it stays after the texture goes.
    GFXTexture* lightmap = Make<GFXTexture>();
    // Null on an instance that has no lightmap changes nothing, so the flag is not raised. The
    // null further down replaces a real texture and leaves the flag set.
    instance.SetLightmap(nullptr);
    EXPECT_EQ(instance.GetOptions(), 0u);
    instance.SetLightmap(lightmap);
    EXPECT_EQ(lightmap->GetReferenceCount(), 2u);
    instance.SetLightmap(nullptr);
    EXPECT_EQ(lightmap->GetReferenceCount(), 1u);
    EXPECT_EQ(instance.GetLightmap(), nullptr);
    EXPECT_EQ(instance.GetOptions(), GFXMeshInstance::kOptionLightmap);

    // Ages on the engine clock: from construction until drawn, then from the draw.
    Timer* clock = kernel->GetTimer();
    // Writing the clock directly makes the ages exact and independent of real time. The instance
    // and the curve are both constructed at 100, so at 103.5 both are 3.5 old.
    clock->elapsed = 100.0f;
    GFXMeshInstance unseen;
    GFXCurve curve;
    EXPECT_EQ(curve.GetStartColor(), 0xFFFFFFFFu);
    EXPECT_EQ(curve.GetEndColor(), 0xFFFFFFFFu);
    clock->elapsed = 103.5f;
    EXPECT_FLOAT_EQ(unseen.GetAge(), 3.5f);
    EXPECT_FLOAT_EQ(curve.GetAge(), 3.5f);
    // Moves the instance's starting point to the current clock value of 103.5, so its age starts
    // again from 0.
    unseen.ResetTime();
    EXPECT_NEAR(unseen.GetAge(), 0.0f, 1e-6f);
}

TEST_F(MeshInstanceTest, OverrideSettersKeepTheirValuesAndFlags) {
    GFXMeshInstance instance;
    // With no records yet, the getter answers null instead of creating one.
    EXPECT_EQ(instance.GetSubsetEffectMap0OverrideTexture(0, 0.0f), nullptr);

    // Colours: stored whole, their flag set while the factor byte is not 0; records made up to the subset.
    struct ColorRow {
        // Pointers to members tie a setter to the field it must write and the flag it must raise,
        // so one loop body covers the four colours.
        void (GFXMeshInstance::*set)(uint32_t, uint32_t);
        uint32_t Override::*color;
        uint16_t bit;
    };
    const ColorRow colors[] = {
        {&GFXMeshInstance::OverrideSubsetEmissive, &Override::emissiveColor, Override::kEmissive},
        {&GFXMeshInstance::OverrideSubsetAmbient, &Override::ambientColor, Override::kAmbient},
        {&GFXMeshInstance::OverrideSubsetDiffuse, &Override::diffuseColor, Override::kDiffuse},
        {&GFXMeshInstance::OverrideSubsetSpecular, &Override::specularColor, Override::kSpecular},
    };
    for (const ColorRow& row : colors) {
        // A new instance per row keeps records and flags of the previous colour out of the exact
        // comparisons.
        GFXMeshInstance fresh;
        (fresh.*row.set)(3, 0x11223344u);
        // Overriding subset 3 first creates records 0 to 3. The three fillers carry no flags, and
        // their scales are 1, the neutral value, not 0.
        ASSERT_EQ(fresh.GetSubsetOverrideCount(), 4u);
        EXPECT_EQ(fresh.GetOptions(), GFXMeshInstance::kOptionSubsetOverrides);
        for (uint32_t i = 0; i < 3; ++i) {
            const Override* record = fresh.GetSubsetOverrideRecord(i);
            EXPECT_EQ(record->flags, 0u);
            EXPECT_EQ(record->effectMap0UVScale, Vector2(1.0f, 1.0f));
            EXPECT_EQ(record->effectMap1UVScale, Vector2(1.0f, 1.0f));
        }
        // The factor is the lowest byte: 0x44 here raises the flag. The next call has 0x00 there,
        // which clears the flag although the colour is still stored.
        EXPECT_EQ(fresh.GetSubsetOverrideRecord(3)->flags, row.bit);
        (fresh.*row.set)(3, 0x11223300u);
        EXPECT_EQ(fresh.GetSubsetOverrideRecord(3)->*row.color, 0x11223300u);
        EXPECT_EQ(fresh.GetSubsetOverrideRecord(3)->flags, 0u);
    }

    // Values: clamped, the flags of the table.
    instance.OverrideSubsetOpacity(0, 1.7f, 0.5f);
    // The value -1 is clamped to 0. The factor 1e-7 is close enough to zero to count as none, so
    // no threshold flag appears.
    instance.OverrideSubsetOpacityThreshold(0, -1.0f, 1e-7f);
    instance.OverrideSubsetShininess(0, 0.5f, 1.0f);
    instance.OverrideSubsetEffectIntensity(0, 2.0f, 0.25f);
    instance.OverrideSubsetAuxiliary(0, 0.75f, -3.0f);
    instance.OverrideSubsetFresnel(0, 0x10203040u, 0.5f);
    // This pointer is read again after later setters for subset 0, which change the existing
    // record in place.
    const Override* record = instance.GetSubsetOverrideRecord(0);
    EXPECT_EQ(record->opacity, 1.0f);
    EXPECT_EQ(record->opacityFactor, 0.5f);
    EXPECT_EQ(record->opacityThreshold, 0.0f);
    // Shininess and its factor are stored as bytes: 0.5 * 255 = 127.5 is cut to 127, not rounded
    // up, and 1.0 becomes 255.
    EXPECT_EQ(record->shininess, 127);
    EXPECT_EQ(record->shininessFactor, 255);
    EXPECT_EQ(record->effectIntensity, 1.0f);
    EXPECT_EQ(record->effectIntensityFactor, 0.25f);
    EXPECT_EQ(record->auxiliary, 0.75f);
    EXPECT_EQ(record->auxiliaryFactor, 0.0f);
    EXPECT_EQ(record->fresnelColor, 0x10203040u);
    // Shininess, effect intensity, auxiliary and Fresnel values are stored without raising a bit,
    // even where their factor is above zero.
    EXPECT_EQ(record->flags, Override::kOpacity);  // a threshold factor of 1e-7 sets nothing

    // Texture-coordinate transforms: neutral values clear their flag, the values are kept.
    instance.SetSubsetEffectMap0UVScale(0, Vector2(1.0f, 1.5f));
    // Only the third component decides the flag: 0.3 raises it here, and 0.0 clears it below even
    // though the first two stay at 0.5.
    instance.SetSubsetEffectMap0UVRotation(0, Vector3(0.5f, 0.5f, 0.3f));
    instance.SetSubsetEffectMap0UVOffset(0, Vector2(0.0f, 0.25f));
    instance.SetSubsetEffectMap1UVScale(0, Vector2(2.0f, 1.0f));
    // Offsets this close to zero count as neutral, so effect map 1 gets no offset flag.
    instance.SetSubsetEffectMap1UVOffset(0, Vector2(1e-7f, -1e-7f));
    // The rotation of effect map 1 is kept in the record but adds nothing to the flags expected
    // below.
    instance.SetSubsetEffectMap1UVRotation(0, Vector3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(record->flags, Override::kOpacity | Override::kEffectMap0UVScale | Override::kEffectMap0UVRotation |
                                 Override::kEffectMap0UVOffset | Override::kEffectMap1UVScale);
    EXPECT_EQ(record->effectMap1UVRotation, Vector3(0.1f, 0.2f, 0.3f));
    instance.SetSubsetEffectMap0UVScale(0, Vector2(1.0f, 1.0f));
    instance.SetSubsetEffectMap0UVRotation(0, Vector3(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(record->flags & (Override::kEffectMap0UVScale | Override::kEffectMap0UVRotation), 0u);
    EXPECT_EQ(record->effectMap0UVRotation, Vector3(0.5f, 0.5f, 0.0f));

    // Maps: a normal-map texture then a movie releases the texture; a null movie clears the kind and the flag.
    GFXTexture* texture = Make<GFXTexture>();
    MOVMovie* movie = Make<MOVMovie>();
    instance.OverrideSubsetNormalMapTexture(0, texture);
    instance.OverrideSubsetNormalMapMovie(0, movie);
    // A map slot holds one object whatever its kind, so setting the movie returned the texture to
    // the fixture's single reference.
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
    EXPECT_EQ(movie->GetReferenceCount(), 2u);
    // Index 2 is the normal map; the slots run in the order of the setter table below: effect map
    // 0, effect map 1, normal map, specular map.
    EXPECT_EQ(record->mapKinds[2], kGFXMapMovie);
    EXPECT_NE(record->flags & Override::kNormalMap, 0u);
    instance.OverrideSubsetNormalMapMovie(0, nullptr);
    EXPECT_EQ(movie->GetReferenceCount(), 1u);
    EXPECT_EQ(record->mapKinds[2], kGFXMapNone);
    EXPECT_EQ(record->flags & Override::kNormalMap, 0u);

    // All twenty setters: each takes one reference with its kind and bit, and gives it back on null.
    RefCounter* kinds[] = {texture, Make<GFXTextureClip>(), Make<GFXRenderMap>(), movie, Make<GFXPixelMap>()};
    using Setter = void (*)(GFXMeshInstance&, uint32_t, RefCounter*);
    // Rows are map slots and columns are kinds. The lambdas capture nothing, so they convert to
    // plain function pointers with one shared signature. Each casts the RefCounter down to its own
    // type without a check, so the columns must keep the order of the kinds array, or a setter
    // would receive an object of another type.
    const Setter setters[4][5] = {
        {[](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap0Texture(s, static_cast<GFXTexture*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap0TextureClip(s, static_cast<GFXTextureClip*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap0RenderMap(s, static_cast<GFXRenderMap*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap0Movie(s, static_cast<MOVMovie*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap0PixelMap(s, static_cast<GFXPixelMap*>(r)); }},
        {[](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap1Texture(s, static_cast<GFXTexture*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap1TextureClip(s, static_cast<GFXTextureClip*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap1RenderMap(s, static_cast<GFXRenderMap*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap1Movie(s, static_cast<MOVMovie*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetEffectMap1PixelMap(s, static_cast<GFXPixelMap*>(r)); }},
        {[](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetNormalMapTexture(s, static_cast<GFXTexture*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetNormalMapTextureClip(s, static_cast<GFXTextureClip*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetNormalMapRenderMap(s, static_cast<GFXRenderMap*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetNormalMapMovie(s, static_cast<MOVMovie*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetNormalMapPixelMap(s, static_cast<GFXPixelMap*>(r)); }},
        {[](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetSpecularMapTexture(s, static_cast<GFXTexture*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetSpecularMapTextureClip(s, static_cast<GFXTextureClip*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetSpecularMapRenderMap(s, static_cast<GFXRenderMap*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetSpecularMapMovie(s, static_cast<MOVMovie*>(r)); },
         [](GFXMeshInstance& m, uint32_t s, RefCounter* r) { m.OverrideSubsetSpecularMapPixelMap(s, static_cast<GFXPixelMap*>(r)); }},
    };
    for (uint32_t map = 0; map < 4; ++map) {
        for (uint32_t kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(testing::Message() << "map " << map << " kind " << kind + 1);
            setters[map][kind](instance, 1, kinds[kind]);
            // Fetched after the setter has run, because the first call for subset 1 is what
            // creates its record.
            const Override* second = instance.GetSubsetOverrideRecord(1);
            EXPECT_EQ(kinds[kind]->GetReferenceCount(), 2u);
            // Kind values follow the column order from 1: texture 1, texture clip 2, render map 3,
            // movie 4, pixel map 5.
            EXPECT_EQ(second->mapKinds[map], kind + 1);
            // The four map flags are consecutive bits, so shifting the first by the slot gives the
            // right one: the normal map is kEffectMap0 << 2. Equality also shows that the previous
            // round left no bit behind.
            EXPECT_EQ(second->flags, Override::kEffectMap0 << map);
            setters[map][kind](instance, 1, nullptr);
            EXPECT_EQ(kinds[kind]->GetReferenceCount(), 1u);
            EXPECT_EQ(second->flags, 0u);
        }
    }
    // The destructor gives back what the records still hold.
    instance.OverrideSubsetEffectMap1Texture(2, texture);
    // Record 2 still holds the texture at this point; clearing gives that reference back and
    // removes records 0 to 2.
    instance.ClearSubsetOverrides();
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
    EXPECT_EQ(instance.GetSubsetOverrideCount(), 0u);
}

TEST_F(MeshInstanceTest, ColourAndCoordinateBuffersAndTheCombinedDrawBuffer) {
    // Subsets 0 and 1 have one texture-coordinate set and subset 2 has two, so lightmap
    // coordinates can land in set 1 or in set 2.
    GFXMesh* mesh = Mesh({kGFXVertexFormatPositionNormalTexCoord, kGFXVertexFormatPositionNormalTexCoord,
                          kGFXVertexFormatPositionNormalTexCoord2},
                         4);
    GFXMeshInstance instance;
    instance.SetMesh(mesh);

    // Only format 3 is a colour buffer; the flag follows the non-null entries and the list goes with the last.
    EXPECT_FALSE(instance.SetSubsetVertexColorBuffer(0, Buffer(kGFXVertexFormatPositionNormalTexCoord, 4)));
    // The refused buffer must not have grown the list.
    EXPECT_EQ(instance.GetSubsetVertexColorBufferCount(), 0u);
    GFXVertexBuffer* colors = Buffer(kGFXVertexFormatColor, 4);
    ASSERT_TRUE(instance.SetSubsetVertexColorBuffer(0, colors));
    ASSERT_TRUE(instance.SetSubsetVertexColorBuffer(2, Buffer(kGFXVertexFormatColor, 4)));
    // Subset 2 still has its buffer, so the flag stays up; it drops with the next call, which
    // removes the last one.
    ASSERT_TRUE(instance.SetSubsetVertexColorBuffer(0, nullptr));
    EXPECT_EQ(instance.GetOptions(), GFXMeshInstance::kOptionVertexColors);
    ASSERT_TRUE(instance.SetSubsetVertexColorBuffer(2, nullptr));
    EXPECT_EQ(instance.GetOptions(), 0u);
    EXPECT_EQ(instance.GetSubsetVertexColorBufferCount(), 0u);
    EXPECT_EQ(colors->GetReferenceCount(), 1u);
    // The format check works the other way round too: a colour buffer is refused as lightmap
    // coordinates.
    EXPECT_FALSE(instance.SetSubsetLightmapUVBuffer(0, colors));

    // Without colours or coordinates a subset draws from its own buffer and nothing is built.
    EXPECT_EQ(instance.GetSubsetDrawVertexBuffer(1), mesh->GetSubset(1)->GetVertexBuffer());
    EXPECT_EQ(instance.GetCombinedVertexBuffer(1), nullptr);
    // Index 3 is past the mesh's last subset and gives null.
    EXPECT_EQ(instance.GetSubsetDrawVertexBuffer(3), nullptr);

    // The combined layouts by subset format, device and streams.
    struct Row {
        uint32_t subset;
        bool withColors, withLightmapUVs, multitexture, reversed;
        // The expected result: the combined buffer's format and the texture-coordinate set that
        // holds the lightmap coordinates, 0 when it has none.
        uint8_t format, lightmapSet;
    };
    // Without multitexture a single coordinate set survives, so row four loses the lightmap
    // coordinates and the last row loses subset 2's second set. Row five has no colours but still
    // gets a layout with a colour component.
    const Row rows[] = {
        {0, true, false, true, false, kGFXVertexFormatPositionNormalColorTexCoord, 0},
        {0, true, false, false, true, kGFXVertexFormatTexCoordColorNormalPosition, 0},
        {0, true, true, true, false, kGFXVertexFormatPositionNormalColorTexCoord2, 1},
        {0, true, true, false, false, kGFXVertexFormatPositionNormalColorTexCoord, 0},  // coordinates dropped
        {2, false, true, true, false, kGFXVertexFormatPositionNormalColorTexCoord3, 2},
        {2, true, false, false, false, kGFXVertexFormatPositionNormalColorTexCoord, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "subset " << row.subset << " format " << int(row.format));
        // Must come before the draw call below, since the combined layout is chosen from the
        // capabilities when the buffer is built.
        SetCaps(row.multitexture, row.reversed, false);
        // A combined buffer is kept once built, so reusing an instance would hand this row the
        // layout of an earlier one.
        GFXMeshInstance combined;
        combined.SetMesh(mesh);
        if (row.withColors) {
            ASSERT_TRUE(combined.SetSubsetVertexColorBuffer(row.subset, Buffer(kGFXVertexFormatColor, 4)));
        }
        GFXVertexBuffer* uvs = Buffer(kGFXVertexFormatTexCoord, 4);
        if (row.withLightmapUVs) {
            ASSERT_TRUE(combined.SetSubsetLightmapUVBuffer(row.subset, uvs));
            combined.SetLightmap(Make<GFXTexture>());  // the coordinates count for drawing once a lightmap was set
        }
        const GFXVertexBuffer* own = mesh->GetSubset(row.subset)->GetVertexBuffer();
        // Asking for the draw buffer is what builds the combined one; the test does not call the
        // build itself here.
        GFXVertexBuffer* drawn = combined.GetSubsetDrawVertexBuffer(row.subset);
        ASSERT_NE(drawn, own);
        ASSERT_EQ(drawn, combined.GetCombinedVertexBuffer(row.subset));
        EXPECT_EQ(drawn->GetFormat(), row.format);
        EXPECT_EQ(drawn->GetLightmapTexCoordSet(), row.lightmapSet);
        ASSERT_EQ(drawn->GetVertexCount(), 4u);
        for (uint32_t v = 0; v < 4; ++v) {
            const uint8_t expected = static_cast<uint8_t>(v + 1);
            // 12 bytes are the three floats of a position; the 8 compared for texture coordinates
            // are two floats.
            EXPECT_EQ(std::memcmp(VertexAt(drawn, v, kGFXVertexPosition), VertexAt(own, v, kGFXVertexPosition), 12), 0);
            EXPECT_EQ(std::memcmp(VertexAt(drawn, v, kGFXVertexTexCoord0), VertexAt(own, v, kGFXVertexTexCoord0), 8), 0);
            // Vertex 2 must read 3 when colours were given. Without them the colour component is
            // present but filled with zero.
            EXPECT_EQ(VertexAt(drawn, v, kGFXVertexColor)[3], row.withColors ? expected : 0);
            if (row.lightmapSet != 0) {
                // The lightmap coordinates go after the subset's own sets: set 1 for subset 0, set
                // 2 for subset 2. Their source is set 0 of the separate coordinate buffer.
                const GFXVertexComponent set = row.lightmapSet == 1 ? kGFXVertexTexCoord1 : kGFXVertexTexCoord2;
                EXPECT_EQ(std::memcmp(VertexAt(drawn, v, set), VertexAt(uvs, v, kGFXVertexTexCoord0), 8), 0);
            }
            if (row.lightmapSet == 2) {  // the subset's own second set stays
                EXPECT_EQ(std::memcmp(VertexAt(drawn, v, kGFXVertexTexCoord1), VertexAt(own, v, kGFXVertexTexCoord1), 8), 0);
            }
        }
        // Built once: later colour changes reach the draw only after a rebuild.
        EXPECT_EQ(combined.GetSubsetDrawVertexBuffer(row.subset), drawn);
    }

    // The device's red/blue order swaps bytes 0 and 2; a shorter colour buffer fills only its own vertices.
    SetCaps(false, false, true);
    GFXVertexBuffer* two = Buffer(kGFXVertexFormatColor, 2);
    ASSERT_TRUE(two->Lock(kLockModeWrite, 0, 0, 0));
    // Distinct values are needed here: in the uniform fill of Buffer a swap of bytes 0 and 2 would
    // not show.
    const uint8_t bytes[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(two->GetLockPointer(), bytes, sizeof(bytes));
    two->Unlock();
    ASSERT_TRUE(instance.SetSubsetVertexColorBuffer(1, two));
    ASSERT_TRUE(instance.BuildCombinedVertexBuffer(1));
    const GFXVertexBuffer* swapped = instance.GetCombinedVertexBuffer(1);
    const uint8_t* c0 = VertexAt(swapped, 0, kGFXVertexColor);
    const uint8_t* c1 = VertexAt(swapped, 1, kGFXVertexColor);
    // Bytes 0 and 2 change places while 1 and 3 stay: 10, 20, 30, 40 becomes 30, 20, 10, 40.
    EXPECT_EQ(std::vector<uint8_t>(c0, c0 + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
    EXPECT_EQ(std::vector<uint8_t>(c1, c1 + 4), (std::vector<uint8_t>{70, 60, 50, 80}));
    // The subset has four vertices and the colour buffer two, so vertices 2 and 3 get zero
    // colours.
    for (uint32_t v = 2; v < 4; ++v) {
        EXPECT_EQ(std::memcmp(VertexAt(swapped, v, kGFXVertexColor), "\0\0\0\0", 4), 0);
    }

    // Opaque and black colour edits; releasing the combined buffers.
    instance.ForceSubsetVertexColorsOpaque(1);
    instance.ClearSubsetVertexColorsRGB(1);
    // The edits write into the attached colour buffer itself: byte 3 of both vertices becomes 255
    // and the three before it 0.
    EXPECT_EQ(std::vector<uint8_t>(two->GetData(), two->GetData() + 8), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
    instance.ReleaseCombinedVertexBuffers();
    EXPECT_EQ(instance.GetCombinedVertexBuffer(1), nullptr);
    EXPECT_TRUE(instance.CullAllSubsets(Frustum(), nullptr, nullptr));  // no culled subset: nothing fails
}

TEST_F(MeshInstanceTest, ANewMeshDropsTheColourBuffersItsSubsetsDoNotFit) {
    GFXMesh* four = Mesh({kGFXVertexFormatPositionNormalTexCoord, kGFXVertexFormatPositionNormalTexCoord,
                          kGFXVertexFormatPositionNormalTexCoord},
                         4);
    GFXMesh* mixed = Mesh({kGFXVertexFormatPositionNormalTexCoord, kGFXVertexFormatPositionNormalTexCoord}, 4);
    // Replaces the 4-vertex buffer that Mesh gave subset 1, so its vertex count no longer matches
    // the colour buffer set below.
    mixed->GetSubset(1)->SetVertexBuffer(Buffer(kGFXVertexFormatPositionNormalTexCoord, 9));
    mixed->AddSubset();  // no vertices
    GFXMeshInstance instance;
    instance.SetMesh(four);
    GFXMaterial* material = Material();
    // The material and the opacity override sit on the two subsets that will lose their colour
    // buffers, to show that they do not depend on the vertex count.
    ASSERT_TRUE(instance.SetSubsetMaterial(1, material));
    instance.OverrideSubsetOpacity(2, 0.5f, 1.0f);
    GFXVertexBuffer* fits = Buffer(kGFXVertexFormatColor, 4);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(instance.SetSubsetVertexColorBuffer(i, i == 0 ? fits : Buffer(kGFXVertexFormatColor, 4)));
    }

    // Subset 0 still has 4 vertices; subset 1 now has 9 and subset 2 none: their buffers would be read past.
    instance.SetMesh(mixed);
    EXPECT_EQ(instance.GetSubsetVertexColorBuffer(0), fits);
    EXPECT_EQ(instance.GetSubsetVertexColorBuffer(1), nullptr);
    EXPECT_EQ(instance.GetSubsetVertexColorBuffer(2), nullptr);
    // The fixture's reference and the instance's: the buffer that fits was kept through the
    // switch.
    EXPECT_EQ(fits->GetReferenceCount(), 2u);
    // Materials and overrides stay.
    EXPECT_EQ(instance.GetSubsetMaterial(1), material);
    ASSERT_NE(instance.GetSubsetOverrideRecord(2), nullptr);
    EXPECT_EQ(instance.GetSubsetOverrideRecord(2)->opacity, 0.5f);

    // With no buffer left the list and its flag go.
    mixed->GetSubset(0)->SetVertexBuffer(Buffer(kGFXVertexFormatPositionNormalTexCoord, 5));
    // Buffers are checked against the mesh being attached. Subset 0 of four has 4 vertices, so the
    // colours survive this switch; the next one meets the new 5-vertex buffer and drops them.
    instance.SetMesh(four);
    instance.SetMesh(mixed);
    EXPECT_EQ(instance.GetSubsetVertexColorBufferCount(), 0u);
    // Masked, because the opacity override is still in place and keeps its own option set.
    EXPECT_EQ(instance.GetOptions() & GFXMeshInstance::kOptionVertexColors, 0u);
    EXPECT_EQ(fits->GetReferenceCount(), 1u);
}

}  // namespace

}  // namespace GFXMeshInstanceTestFile
