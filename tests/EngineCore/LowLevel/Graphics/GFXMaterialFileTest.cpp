// Material files: the version-22 layout and its round trip, hand-written files of older versions, maps the factory
// cannot give or the device cannot show, and a modifier block that cannot be allocated.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "MeshFileFixtures.h"

namespace GFXMaterialFileTestFile {

namespace {

using namespace Nalvora::EngineCore;
using MeshFileFixtures::Bytes;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;

// Writes material files, byte by byte or through Save, loads them and compares the fields, maps,
// modifiers and warnings that result. Fields builds the part of a file that depends on its
// version; a test appends map names, modifier blocks and the fresnel colour, in that order, as the
// flags and the version call for them. The fixture's Load puts such bytes on disk and reads them
// into a new material, which the test releases. Textures created in SetUp let a name in a file
// resolve to a known object. The two Describe functions turn a material into text, so a round trip
// is checked with one comparison.
std::string Describe(const Waveform& w) {
    std::ostringstream out;
    out << int(w.type) << "/" << w.base << "/" << w.amplitude << "/" << w.phase << "/" << w.frequency;
    return out.str();
}

// Every field of a material as text, modifiers by content: two materials read alike when their texts are equal.
std::string Describe(const GFXMaterial* m) {
    std::ostringstream out;
    // Byte fields are cast to int, as a stream would print a uint8_t as a character.
    out << std::hex << "flags " << m->GetFlags() << " " << m->GetFlags2() << " colours " << m->GetEmissiveColor() << " "
        << m->GetAmbientColor() << " " << m->GetDiffuseColor() << " " << m->GetSpecularColor() << " "
        << m->GetFresnelColor() << std::dec << " bytes " << int(m->GetEffectMapBlendMode()) << " "
        << int(m->GetShininess()) << " " << int(m->GetOpacity()) << " " << int(m->GetSortPriority()) << " "
        << int(m->GetDepthOffset()) << " " << int(m->GetOpacityThreshold()) << " " << int(m->GetSurfaceID()) << " "
        << int(m->GetMapAddressing()) << " " << int(m->GetMapFiltering()) << " intensities";
    for (uint32_t i = 0; i < GFXMaterial::kIntensityCount; ++i) out << " " << m->GetIntensity(i);
    for (const GFXMaterial::TexCoordModifier* modifier :
         {m->GetEffectMap0TexCoordModifier(), m->GetEffectMap1TexCoordModifier()}) {
        // The word is written before the null check, so a material with only the first modifier
        // reads differently from one with only the second.
        out << " modifier";
        if (modifier == nullptr) continue;
        out << " " << int(modifier->mode) << " " << int(modifier->waveFlags);
        for (const Waveform& wave : modifier->waves) out << " " << Describe(wave);
    }
    for (uint32_t slot = 0; slot < GFXMaterial::kMapSlotCount; ++slot) {
        const Resource* map = m->GetMap(static_cast<GFXMaterial::MapSlot>(slot));
        // Maps are compared by name; an empty slot gives a dash, as does a map kind without a
        // resource, which the flags tell apart.
        out << " map " << (map != nullptr ? map->GetName().GetBuffer() : "-");
    }
    return out.str();
}

// The fields of a file of the version before its map names, with the values the expectations below name.
Bytes Fields(uint8_t version, uint8_t blendMode, uint32_t flags) {
    // For version 22 the fields take 53 bytes after the header: 17 for blend mode and intensities,
    // 8 for flags, 16 for colours, 10 for the single bytes and the fifth intensity, 2 for map
    // addressing and filtering. The fresnel colour appended by the caller makes 57.
    Bytes b;
    b.Raw(Header("NcX", version));
    if (version > 5) {
        b.U8(blendMode);
        if (version >= 14) b.Floats({0.25f, 0.5f, 0.75f, 2.0f});
    } else {
        // Up to version 5 four bytes stand where the blend mode is now. Their value is not used,
        // and the odd pattern would show up if it were.
        b.U32(0xDEADBEEFu);
    }
    b.U32(flags);
    // Files before version 20 have no second flag word, so the loader has to supply those flags.
    if (version >= 20) b.U32(0x100);
    // Four colours of four bytes, red first: the emissive colour loads as 0x11223344 and the
    // specular colour as 0x01020304.
    b.U8(0x11).U8(0x22).U8(0x33).U8(0x44).U8(0x55).U8(0x66).U8(0x77).U8(0x88);
    b.U8(0x99).U8(0xAA).U8(0xBB).U8(0xCC).U8(0x01).U8(0x02).U8(0x03).U8(0x04);
    if (version >= 12) {
        b.U8(100).U8(200);
    } else {
        // Before version 12 shininess and opacity are floats. The expected bytes are 127 for 0.5
        // and 255 for 2.0, so a value above 1 is capped.
        b.F32(0.5f).F32(2.0f);
    }
    if (version >= 11) b.U8(3);
    if (version >= 12) b.U8(4);
    if (version >= 15) b.U8(5);
    if (version >= 16) {
        // Version 16 has the fifth intensity but not yet this byte; a reader that took it anyway
        // would shift all that follows.
        if (version != 16) b.U8(6);
        b.F32(8.0f);
    }
    if (version >= 4) b.U8(2).U8(0);
    return b;
}

Bytes Wave(uint8_t type, float base) {
    Bytes b;
    // Type, three bytes of padding, then four floats starting with the base: 20 bytes a wave.
    b.U8(type).U8(0).U16(0).Floats({base, 1.0f, 0.0f, 2.0f});
    return b;
}

// A factory of the engine's kinds, a data root with the materials folder and a registered texture "Brick".
class MaterialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Materials"));
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
        // The tests hold these pointers and compare them with a loaded material's maps, so a name
        // must resolve to this very object and not to a copy.
        brick = factory.CreateResource(kResourceTypeTexture, String("Brick"));
        detail = factory.CreateResource(kResourceTypeTexture, String("Detail"));
    }
    void TearDown() override {
        // The textures go while the factory that made them is still alive; it is destroyed with
        // the fixture.
        brick->Release();
        detail->Release();
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
    }

    // A NULL-driver device with or without multitexture and fragment programs, given to the Kernel.
    void UseDevice(bool multitexture, bool fragmentPrograms) {
        device = std::make_unique<GFXDevice>();
        ASSERT_TRUE(GFXDeviceTestSupport::OpenNULLDevice(*device));
        GFXDeviceCaps caps = device->GetCaps();
        caps.hasMultitexture = multitexture ? 1 : 0;
        caps.hasFragmentPrograms = fragmentPrograms ? 1 : 0;
        // The driver's own caps are replaced by an edited copy, so both kinds of device can be
        // tested without hardware.
        device->SetCapsForTests(caps);
        // The Kernel gets a plain pointer and the fixture keeps ownership, so the Kernel must let
        // go before the device is reset.
        Kernel::GetInstance()->SetGraphicDeviceForTests(device.get());
    }
    GFXMaterial* Load(const std::string& bytes) {
        EXPECT_TRUE(folder.Write("Resources/Materials/Read.mat", bytes));
        // A new object with a name set by hand reads the file itself, whatever the factory holds
        // under that name. Each call overwrites the same file, and the caller releases the
        // material.
        GFXMaterial* material = static_cast<GFXMaterial*>(factory.NewResource(kResourceTypeMaterial));
        material->SetName(String("Read"));
        EXPECT_TRUE(material->Load());
        return material;
    }

    TestFixtures::TempFolder folder;
    ResourceFactory factory;
    std::unique_ptr<GFXDevice> device;
    Resource* brick = nullptr;
    Resource* detail = nullptr;
};

TEST_F(MaterialFiles, Version22KeepsEveryFieldThroughSaveAndLoad) {
    GFXMaterial* plain = static_cast<GFXMaterial*>(factory.NewResource(kResourceTypeMaterial));
    plain->SetName(String("Plain"));
    ASSERT_TRUE(plain->Save(String()));
    const std::string saved = folder.Read("Resources/Materials/Plain.mat");
    // With no maps and no modifiers the file has just its fixed part, 57 bytes.
    ASSERT_EQ(saved.size(), Resource::kHeaderSize + 57);
    // Red, green, blue, alpha: the diffuse grey 0x7F7F7FFF is stored in that order.
    EXPECT_EQ(saved.substr(Resource::kHeaderSize + 33, 4), std::string("\x7F\x7F\x7F\xFF", 4));
    plain->Release();

    GFXMaterial* m = static_cast<GFXMaterial*>(factory.NewResource(kResourceTypeMaterial));
    m->SetName(String("Full"));
    m->SetEffectMap0Texture(static_cast<GFXTexture*>(brick));
    m->SetEffectMapBlendMode(4);
    // Values differ from field to field here and below, so two fields swapped by Save or Load
    // would show.
    for (uint8_t i = 0; i < GFXMaterial::kIntensityCount; ++i) m->SetIntensity(i, 0.5f + i);
    m->SetAlphaMode(2);
    m->SetFresnelInverse(true);
    m->SetReserved15(true);
    m->SetReserved0(true);
    m->SetVertexAlpha(true);
    m->SetEmissiveColor(0x01020304);
    m->SetAmbientColor(0x05060708);
    m->SetDiffuseColor(0x090A0B0C);
    m->SetSpecularColor(0x0D0E0F10);
    m->SetFresnelColor(0x11121314);
    m->SetShininess(17);
    m->SetOpacity(18);
    m->SetSortPriority(19);
    m->SetDepthOffset(20);
    m->SetOpacityThreshold(21);
    m->SetMapAddressing(1);
    m->SetMapFiltering(2);
    // The modifiers must exist before their fields can be set, hence the assertion.
    ASSERT_TRUE(m->CreateEffectMap0TexCoordModifier() && m->CreateEffectMap1TexCoordModifier());
    GFXMaterial::TexCoordModifier* first = m->GetEffectMap0TexCoordModifier();
    first->mode = 3;
    first->waveFlags = GFXMaterial::TexCoordModifier::kAnimateOffsetV;
    for (uint32_t w = 0; w < GFXMaterial::TexCoordModifier::kWaveCount; ++w) {
        first->waves[w] = Waveform{static_cast<uint8_t>(w + 1), 0.1f * w, 2.0f, 0.5f, 3.0f};
    }
    // The waves of the second modifier keep their initial values, so the round trip covers those
    // as well.
    m->GetEffectMap1TexCoordModifier()->mode = 7;
    ASSERT_TRUE(m->Save(String()));
    // The name Brick adds 4 + 5 bytes. Each modifier adds 102: mode, wave flags and five waves of
    // 20 bytes.
    EXPECT_EQ(folder.Read("Resources/Materials/Full.mat").size(), Resource::kHeaderSize + 57 + 4 + 5 + 2 * 102);

    GFXMaterial* back = static_cast<GFXMaterial*>(factory.GetResource(kResourceTypeMaterial, String("Full")));
    ASSERT_NE(back, nullptr);
    // Naming m did not register it with the factory, so GetResource has to load the file. Were it
    // the same object, the comparison below would prove nothing.
    ASSERT_NE(back, m);
    EXPECT_EQ(Describe(back), Describe(m));
    EXPECT_EQ(back->GetMap(GFXMaterial::kEffectMap0), brick);
    back->Release();

    // The frame copy has no name and keeps its bit.
    m->SetEffectMap0FrameCopy(true);
    ASSERT_TRUE(m->Save(String()));
    // The file Full has been rewritten, so a new object loads it directly and no earlier result
    // can be handed back.
    back = static_cast<GFXMaterial*>(factory.NewResource(kResourceTypeMaterial));
    back->SetName(String("Full"));
    ASSERT_TRUE(back->Load());
    EXPECT_TRUE(back->HasFlag2(kMaterialFlag2EffectMap0FrameCopy));
    EXPECT_EQ(Describe(back), Describe(m));
    back->Release();
    m->Release();

    // The reserved byte, which only files set, is written back as read.
    m = Load(Fields(22, 1, 0).U8(1).U8(2).U8(3).U8(4));
    ASSERT_EQ(m->GetSurfaceID(), 6);
    // A new name sends the save to another file than the one just read.
    m->SetName(String("Again"));
    ASSERT_TRUE(m->Save(String()));
    back = static_cast<GFXMaterial*>(factory.GetResource(kResourceTypeMaterial, String("Again")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Describe(back), Describe(m));
    back->Release();
    m->Release();
}

TEST_F(MaterialFiles, OlderVersionsGiveTheirDefaultsAndConversions) {
    const uint32_t modifier0 = kMaterialFlagEffectMap0TexCoordModifier;
    // Each row is one file with the values it must load as. Where a version lacks a field, the
    // expected value is the loader's default, such as sort priority 127 in versions 5 and 7.
    const struct {
        const char* what;
        std::string bytes;
        // Version 7 stores the mode one lower, so 2 loads as 3; the later rows load it unchanged,
        // and version 5 gets 1.
        uint8_t blendMode;
        // Fields writes 0.25 and 8.0. Version 18 keeps the 0.25 for blend mode 5 and turns it into
        // 1 for mode 2, while version 19 keeps it for mode 2 too.
        float intensity0, intensity4;
        uint8_t shininess, opacity, sortPriority, depthOffset, threshold, reserved, addressing;
        // All rows are older than version 20, so 0x181 comes from the loader and not from the
        // file.
        uint32_t flags2;
        // Zero up to version 17; from version 18 on it is read from the four bytes at the end of
        // the file.
        uint32_t fresnel;
        float offsetU;  // base of effect map 0's offset U wave, -1 without a modifier
    } cases[] = {
        {"version 5", Fields(5, 0, 0), 1, 1.0f, 1.0f, 127, 255, 127, 0, 0, 0, 2, 0x181, 0, -1},
        {"version 7: blend mode plus one, modifier without mode", Fields(7, 2, modifier0)
             .Raw(Wave(1, 0.5f)).Raw(Wave(0, 0)).Raw(Wave(0, 1)).Raw(Wave(0, 1)).Raw(Wave(0, 0)),
         3, 1.0f, 1.0f, 127, 255, 127, 0, 0, 0, 2, 0x181, 0, 0.5f},
        {"version 16: no reserved byte", Fields(16, 5, 0), 5, 0.25f, 8.0f, 100, 200, 3, 4, 5, 0, 2, 0x181, 0, -1},
        {"version 17: the reserved byte", Fields(17, 5, 0), 5, 0.25f, 8.0f, 100, 200, 3, 4, 5, 6, 2, 0x181, 0, -1},
        {"version 18, blend mode 5: the intensity kept", Fields(18, 5, 0).U8(1).U8(2).U8(3).U8(4), 5, 0.25f, 8.0f,
         100, 200, 3, 4, 5, 6, 2, 0x181, 0x01020304, -1},
        {"version 18, another blend mode: intensity 1", Fields(18, 2, 0).U8(1).U8(2).U8(3).U8(4), 2, 1.0f, 8.0f, 100,
         200, 3, 4, 5, 6, 2, 0x181, 0x01020304, -1},
        {"version 19: always kept", Fields(19, 2, 0).U8(1).U8(2).U8(3).U8(4), 2, 0.25f, 8.0f, 100, 200, 3, 4, 5, 6, 2,
         0x181, 0x01020304, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        GFXMaterial* m = Load(c.bytes);
        // An old version is not a reason to warn.
        EXPECT_TRUE(log.Warnings().empty());
        EXPECT_EQ(m->GetEffectMapBlendMode(), c.blendMode);
        EXPECT_FLOAT_EQ(m->GetIntensity(0), c.intensity0);
        EXPECT_FLOAT_EQ(m->GetIntensity(4), c.intensity4);
        EXPECT_EQ(m->GetShininess(), c.shininess);
        EXPECT_EQ(m->GetOpacity(), c.opacity);
        EXPECT_EQ(m->GetSortPriority(), c.sortPriority);
        EXPECT_EQ(m->GetDepthOffset(), c.depthOffset);
        EXPECT_EQ(m->GetOpacityThreshold(), c.threshold);
        EXPECT_EQ(m->GetSurfaceID(), c.reserved);
        EXPECT_EQ(m->GetMapAddressing(), c.addressing);
        EXPECT_EQ(m->GetFlags2(), c.flags2);
        EXPECT_EQ(m->GetEmissiveColor(), 0x11223344u);
        EXPECT_EQ(m->GetSpecularColor(), 0x01020304u);
        EXPECT_EQ(m->GetFresnelColor(), c.fresnel);
        // Byte 7 of the header is the version. Up to version 11 the loader turns depth writing on
        // by itself, as no row sets that flag in its file; so versions 5 and 7 have it and 16 to
        // 19 do not.
        EXPECT_EQ(m->HasFlag1(kMaterialFlagDepthWrite), c.bytes[7] <= 11);
        const GFXMaterial::TexCoordModifier* modifier = m->GetEffectMap0TexCoordModifier();
        // The row's -1 means that no modifier may exist. The assertion stops the test on a
        // mismatch.
        ASSERT_EQ(modifier != nullptr, c.offsetU >= 0);
        if (modifier != nullptr) {
            EXPECT_EQ(m->HasFlag1(modifier0), true);
            // Version 7 has no mode byte before the waves. A reader that expected one would start
            // the first wave too late and miss type 1 and base 0.5.
            EXPECT_EQ(modifier->waves[GFXMaterial::TexCoordModifier::kOffsetU].type, 1);
            EXPECT_FLOAT_EQ(modifier->waves[GFXMaterial::TexCoordModifier::kOffsetU].base, c.offsetU);
            EXPECT_FLOAT_EQ(modifier->waves[GFXMaterial::TexCoordModifier::kScaleU].base, 1.0f);
        }
        m->Release();
    }

    // Before version 7 a modifier bit has no block behind it: the bit is dropped.
    GFXMaterial* m = Load(Fields(6, 1, modifier0));
    EXPECT_FALSE(m->HasFlag1(modifier0));
    EXPECT_EQ(m->GetEffectMap0TexCoordModifier(), nullptr);
    m->Release();
}

TEST_F(MaterialFiles, MapsTheFactoryCannotGiveOrTheDeviceCannotShow) {
    const uint32_t maps =
        kMaterialFlagEffectMap0Texture | kMaterialFlagEffectMap1Texture | kMaterialFlagNormalMapTexture;
    // The names follow the order of the slots: effect map 0, effect map 1, normal map. The first
    // points out of the data root and must be refused, but it still has to be read in full, or the
    // names after it would be lost.
    const std::string file = Fields(22, 1, maps).Str("../../Secret").Str("Detail").Str("Brick").U32(0);
    // Without multitexture, effect map 1 is dropped with a warning; the normal map is dropped too,
    // but no warning is expected for it. With both abilities, the two maps load and just the
    // refused name is reported.
    const struct {
        bool multitexture, fragmentPrograms;
        std::vector<std::string> warnings;
        Resource* effectMap1;
        Resource* normalMap;
    } cases[] = {
        {false, false,
         {"Could not load texture : '../../Secret'", "Did not load texture 'Detail' (multitexture not supported)"},
         nullptr, nullptr},
        {true, true, {"Could not load texture : '../../Secret'"}, detail, brick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multitexture);
        // The device has to be in place before the load, which asks it what it can show.
        UseDevice(c.multitexture, c.fragmentPrograms);
        LogRecorder log;
        GFXMaterial* m = Load(file);
        std::vector<std::string> own;
        bool isRefused = false;
        for (const std::string& line : log.Warnings()) {
            // The factory's path check refuses the name before anything is opened.
            if (line.find("refused the path '../../Secret'") != std::string::npos) isRefused = true;
            // Lines with Resource or resource in them come from the factory and are left out, so
            // that own holds the material's warnings in order. The refusal is looked for first, as
            // this filter could drop its line.
            if (line.find("esource") == std::string::npos) own.push_back(line);
        }
        EXPECT_TRUE(isRefused);
        EXPECT_EQ(own, c.warnings);
        EXPECT_EQ(m->GetMapKind(GFXMaterial::kEffectMap0), kGFXMapNone);
        // A map that was not loaded loses its flag as well, so flags and slots keep agreeing.
        EXPECT_FALSE(m->HasFlag1(kMaterialFlagEffectMap0Texture));
        EXPECT_EQ(m->GetMap(GFXMaterial::kEffectMap1), c.effectMap1);
        EXPECT_EQ(m->HasFlag1(kMaterialFlagEffectMap1Texture), c.effectMap1 != nullptr);
        EXPECT_EQ(m->GetMap(GFXMaterial::kNormalMap), c.normalMap);
        EXPECT_EQ(m->HasFlag1(kMaterialFlagNormalMapTexture), c.normalMap != nullptr);
        EXPECT_EQ(m->GetFresnelColor(), 0u);
        m->Release();
        // The Kernel forgets the device before it is destroyed, and the material is released while
        // the device still exists.
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        device.reset();
    }
}

TEST_F(MaterialFiles, AModifierBlockThatCannotBeAllocatedIsSkippedBySize) {
    const uint32_t both = kMaterialFlagEffectMap0TexCoordModifier | kMaterialFlagEffectMap1TexCoordModifier;
    Bytes block0;
    // The types, bases, modes and flags differ between the two blocks, so data read from the wrong
    // block would be noticed.
    block0.U8(1).U8(2).Raw(Wave(1, 0.1f)).Raw(Wave(1, 0.2f)).Raw(Wave(1, 0.3f)).Raw(Wave(1, 0.4f)).Raw(Wave(1, 0.5f));
    Bytes block1;
    block1.U8(5).U8(6).Raw(Wave(2, 1.1f)).Raw(Wave(2, 1.2f)).Raw(Wave(2, 1.3f)).Raw(Wave(2, 1.4f)).Raw(Wave(2, 1.5f));
    // The last four bytes are the fresnel colour, 0x09080706. It comes out right only if the first
    // block is skipped by exactly its 102 bytes and the second is read whole.
    const std::string file = Fields(22, 1, both).Raw(block0).Raw(block1).U8(9).U8(8).U8(7).U8(6);
    ASSERT_TRUE(folder.Write("Resources/Materials/Read.mat", file));
    // Fail each allocation of the load in turn until the one of the first block is hit.
    bool isHit = false;
    // With skip 0 the first allocation of the load fails, with skip 1 the second, and so on. The
    // bound of 64 ends the search if the right one is not met.
    for (uint32_t skip = 0; skip < 64 && !isHit; ++skip) {
        GFXMaterial* m = static_cast<GFXMaterial*>(factory.NewResource(kResourceTypeMaterial));
        m->SetName(String("Read"));
        // Set after the object is made and named, so the count starts with the load itself.
        Memory::FailNextAllocations(1, skip);
        const bool isLoaded = m->Load();
        // Switched off at once: a load with fewer allocations than skip leaves the failure
        // pending, and it would strike the test's own code.
        Memory::FailNextAllocations(0);
        // A load that fails, or that still has the first modifier, lost some other allocation and
        // says nothing about the skip; the search goes on.
        if (isLoaded && m->GetEffectMap0TexCoordModifier() == nullptr) {
            isHit = true;
            EXPECT_FALSE(m->HasFlag1(kMaterialFlagEffectMap0TexCoordModifier));
            const GFXMaterial::TexCoordModifier* second = m->GetEffectMap1TexCoordModifier();
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->mode, 5);
            EXPECT_EQ(second->waveFlags, 6);
            EXPECT_FLOAT_EQ(second->waves[GFXMaterial::TexCoordModifier::kOffsetU].base, 1.1f);
            EXPECT_FLOAT_EQ(second->waves[GFXMaterial::TexCoordModifier::kRotation].base, 1.5f);
            EXPECT_EQ(m->GetFresnelColor(), 0x09080706u);
        }
        m->Release();
    }
    // Without this check the test would pass when no round reached the block's allocation.
    EXPECT_TRUE(isHit);
}

}  // namespace

}  // namespace GFXMaterialFileTestFile
