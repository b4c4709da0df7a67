// Scene file fixtures laid by hand from the file's section table (any version), and a fixture whose data
// root is a temporary folder holding "Scenes/" with the textures the fixtures name registered.
#pragma once

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "SceneTestSupport.h"

namespace SceneFileTestSupport {

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;

inline FileBytes& U16(FileBytes& bytes, uint16_t value) {
    return bytes.U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8));
}

// One object record of the current record version: no attribute, model or resource, and no controller but an
// animation or a dynamics controller when its section's content is given.
inline std::string ObjectRecord(uint32_t typeFlags, uint32_t id, const std::string& dynamicsSection = std::string(),
                                const std::string& animSection = std::string()) {
    FileBytes b;
    b.U32(typeFlags).U8(52).U8(0);
    U16(b, 0);
    // Identifier, flags (visible, animation controller 0x80, dynamics controller 0x200).
    b.U32(id).U32(0x1 | (animSection.empty() ? 0 : 0x80) | (dynamicsSection.empty() ? 0 : 0x200));
    b.F32(100.0f).F32(1.0f).F32(500.0f).F32(0.5f);     // activation distance, clipping near, far, fade time
    b.U32(0x4);                                        // transform flags: the translation is not zero
    b.F32(1.0f).F32(2.0f).F32(3.0f);                   // translation
    b.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);         // rotation
    b.F32(1.0f).F32(1.0f).F32(1.0f);                   // scale
    b.F32(0.0f).F32(0.0f).F32(0.0f);                   // shear
    b.Str("").Begin().End();                           // model name, reserved section
    if (!animSection.empty()) b.Begin().Raw(animSection).End();
    if (!dynamicsSection.empty()) b.Begin().Raw(dynamicsSection).End();
    b.Begin().U32(0).End();                            // referenced resources
    return b.Get();
}

// What a laid scene file holds; the settings take the fixed values of Lay.
struct SceneLayout {
    std::string magic = "NcX";
    std::vector<std::pair<uint32_t, uint32_t>> objects = {{0, 1}, {0, 2}, {0, 5}};  // type flags, identifier
    std::vector<std::pair<std::string, uint32_t>> tags = {{"Door", 2}, {"Hero", 1}};
    uint32_t camera = 0xFFFFFFFFu;
    std::string background = "Back";
    // File order: left, bottom, front, right, top, back.
    std::vector<std::string> skyBox = {"Sky/Left", "Sky/Bottom", "Sky/Front", "Sky/Right", "Sky/Top", "Sky/Back"};
    std::string foam = "Foam";
    bool hasTerrain = true;
    std::vector<std::pair<uint8_t, std::string>> references;  // the first section's list (kind, name)
    // Objects with a dynamics controller, after the others (identifiers from 100): their sections' contents.
    std::vector<std::string> dynamicsSections;
    // Objects with an animation controller, after those (identifiers from 200): their sections' contents.
    std::vector<std::string> animSections;
};

// The terrain section's content of format 39 without chunks or layers (so with zero bounds).
inline void LayTerrain(FileBytes& b) {
    b.U8(39);
    b.Begin().F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f);
    U16(U16(U16(b, 0), 0), 0).U8(16);
    U16(U16(U16(b, 512), 256), 128).End();
    U16(b.Begin(), 0).End();                                                              // height layers
    U16(b.Begin().U32(0x01020304u).U32(0x05060708u).U32(0x090A0B0Cu).U32(0x0D0E0F10u), 0).End();
    U16(b.Begin(), 0).End();                                                              // vegetation layers
    U16(b.Begin(), 0).End();                                                              // curve layers
    U16(U16(b.Begin(), 0), 0).End();                                                      // chunk tree
    b.U32(0x46);                                                                          // flags
}

// The sector section's content in the layout of the file version: three sectors, the root split along x at 0
// into its high (x >= 0) and low halves.
inline void LaySectors(FileBytes& b, uint8_t v) {
    if (v >= 30) b.U32(0);  // flags
    U16(U16(b, 12), 6).F32(2.0f).F32(2.0f).F32(2.0f);  // depth, items, smallest sector
    if (v >= 35) U16(U16(b, 16), 1).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f);
    b.U32(3);
    const struct {
        int32_t parent, high, low;
        uint8_t axis;
        float minX, maxX;
    } sectors[] = {{-1, 1, 2, 1, -10.0f, 10.0f}, {0, -1, -1, 0, 0.0f, 10.0f}, {0, -1, -1, 0, -10.0f, 0.0f}};
    for (const auto& s : sectors) {
        b.U32(static_cast<uint32_t>(s.parent)).U32(static_cast<uint32_t>(s.high)).U32(static_cast<uint32_t>(s.low));
        b.U8(s.axis).F32(0.0f).U32(0);  // split value, no visibility row
        b.F32(s.minX).F32(0.0f).F32(-10.0f).F32(s.maxX).F32(5.0f).F32(10.0f);
    }
    if (v >= 39) b.F32(-10.0f).F32(0.0f).F32(-10.0f).F32(10.0f).F32(5.0f).F32(10.0f);  // limit box
}

// A scene file of the version, each section present only from its version on, in the table's order.
inline std::string Lay(uint8_t v, const SceneLayout& c = SceneLayout()) {
    FileBytes b;
    b.Str(c.magic).U8(v);
    if (v >= 24) {
        b.Begin().U32(static_cast<uint32_t>(c.references.size()));  // resource references
        for (const auto& reference : c.references) b.U8(reference.first).Str(reference.second);
        b.End();
    }
    if (v >= 10) {
        b.Begin().F32(0.025f).F32(0.04f);  // thresholds 3 and 2
        if (v >= 14) b.F32(0.06f).F32(0.3f);
        if (v >= 26) b.F32(0.031f).F32(0.021f).F32(0.051f).F32(0.032f);
        if (v >= 27) b.F32(0.052f);
        if (v >= 28) b.F32(800.0f).F32(950.0f);
        b.End();
    }
    b.Begin().F32(0.5f).U32(0x11223344u);  // fog
    if (v >= 21) b.U8(3).F32(2.5f);
    if (v >= 38) b.F32(1.5f).F32(10.0f);
    b.End();
    if (v >= 17) {
        b.Begin().F32(0.5f).F32(1.5f).F32(1.25f).F32(0.75f).End();  // levels A, R, G, B
        b.Begin().F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).End();    // saturation
    }
    if (v >= 32) b.Begin().F32(0.25f).F32(1.0f).F32(1.0f).End();  // contrast
    if (v >= 42) b.Begin().F32(2.2f).End();                        // gamma
    if (v >= 13) {
        b.Begin().F32(1.5f).F32(0.6f).F32(2.0f);  // bloom
        if (v >= 15) b.F32(0.4f);
        if (v >= 25) b.F32(0.3f);
        b.End();
    }
    if (v >= 20) b.Begin().F32(0.2f).F32(0.9f).F32(0.8f).F32(0.7f).End();  // monochrome
    if (v >= 29) {
        b.Begin().F32(2.0f).F32(50.0f).F32(24.0f).F32(0.5f).F32(0.1f).F32(0.2f).F32(0.3f).F32(800.0f).F32(900.0f);
        b.End();  // ambient occlusion
        b.Begin().F32(0.5f).F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f);  // further effect
        if (v >= 37) b.F32(2.0f).F32(700.0f).F32(750.0f);
        b.End();
    }
    if (v >= 2) b.Begin().U32(0x55667788u).End();  // ambient colour
    if (v >= 3) {
        b.Begin().U32(0x99AABBCCu);  // background
        if (v >= 11) b.Str(c.background);
        if (v >= 23) b.F32(0.1f).F32(0.2f).F32(2.0f).F32(3.0f);
        b.End();
    }
    if (v >= 19) {
        b.Begin().U32(0x13579BDFu);
        for (const std::string& name : c.skyBox) b.Str(name);
        b.End();
    }
    if (v >= 31) {
        b.Begin().U8(0).F32(10.0f).F32(1.0f).F32(20.0f);  // no ocean, position
        U16(b, 64).F32(2.0f).F32(3.0f).F32(5.0f).F32(0.3f).F32(0.6f).F32(0.8f);
        b.U32(0x10203040u).U32(0x50607080u).F32(0.07f).F32(0.2f).F32(0.3f).F32(900.0f);
        b.F32(0.06f).F32(0.5f).F32(7.0f).F32(0.2f).Str(c.foam);
        if (v > 32) b.F32(1.5f);
        if (v > 35) b.F32(4.0f);
        if (v >= 40) U16(b, 1);
        b.End();
    }
    if (v >= 4) {
        b.Begin().U32(0x2468ACE0u);  // shadow ambient
        if (v >= 34) b.U8(1);
        b.End();
    }
    if (v >= 7) {
        b.U32(static_cast<uint32_t>(c.objects.size() + c.dynamicsSections.size() + c.animSections.size()));
        for (const auto& object : c.objects) b.Begin().Raw(ObjectRecord(object.first, object.second)).End();
        for (size_t i = 0; i < c.dynamicsSections.size(); ++i) {
            b.Begin().Raw(ObjectRecord(0, static_cast<uint32_t>(100 + i), c.dynamicsSections[i])).End();
        }
        for (size_t i = 0; i < c.animSections.size(); ++i) {
            b.Begin().Raw(ObjectRecord(0, static_cast<uint32_t>(200 + i), std::string(), c.animSections[i])).End();
        }
    } else {
        // Seven lists: the first object in the first, the others in the second.
        for (uint32_t list = 0; list < 7; ++list) {
            std::vector<std::pair<uint32_t, uint32_t>> held;
            for (size_t i = 0; i < c.objects.size(); ++i) {
                if ((i == 0 && list == 0) || (i > 0 && list == 1)) held.push_back(c.objects[i]);
            }
            b.U32(static_cast<uint32_t>(held.size()));
            for (const auto& object : held) b.Begin().Raw(ObjectRecord(object.first, object.second)).End();
        }
    }
    if (v >= 6) b.U32(c.camera);
    if (v >= 12) {
        b.Begin().U32(static_cast<uint32_t>(c.tags.size()));
        for (const auto& tag : c.tags) b.Str(tag.first).U32(tag.second);
        b.End();
    }
    if (v >= 8) b.Begin().U8(6).F32(1.0f).U32(0).U32(0).U32(0).End();  // navigation
    if (v >= 9) b.Begin().U8(1).U32(0).End();                          // music
    if (v >= 16) b.Begin().U8(2).U32(0).End();                         // lightmaps
    if (v >= 18) {
        b.Begin();
        if (c.hasTerrain) LayTerrain(b);
        b.End();
    }
    if (v >= 22) {
        b.Begin();
        LaySectors(b, v);
        b.End();
    }
    b.Begin().End();               // end
    return b.Get();
}

// The textures the fixtures name: only those made by the test exist, so a look-up of any other name fails
// as a missing file does.
class FixtureTexture : public GFXTexture {
public:
    bool Load() override { return false; }
    static bool Create(Resource** out) {
        *out = Memory::New<FixtureTexture>(kMemoryTagTextures);
        return *out != nullptr;
    }
};
static_assert(sizeof(FixtureTexture) == sizeof(GFXTexture), "released as a GFXTexture");

class SceneFileFixture : public SceneTestSupport::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Scenes"));
        kernel->SetHomePath(String((folder.Root() + "/").c_str()));
        ResourceFactory* resources = kernel->GetResourceFactory();
        ASSERT_NE(resources, nullptr);
        resources->SetResourceCreator(kResourceTypeTexture, &FixtureTexture::Create);
        for (const char* name : {"Back", "Foam", "Sky/Left", "Sky/Bottom", "Sky/Front", "Sky/Right", "Sky/Top",
                                 "Sky/Back"}) {
            Resource* texture = resources->CreateResource(kResourceTypeTexture, String(name));
            ASSERT_NE(texture, nullptr);
            textures.push_back(texture);
        }
    }
    void TearDown() override {
        for (Scene* other : others) other->Release();
        if (scene) scene->Release();
        scene = nullptr;
        for (Resource* texture : textures) texture->Release();
        kernel->GetResourceFactory()->SetResourceCreator(kResourceTypeTexture, &GFXTexture::Create);
        kernel->SetHomePath(String());
        SceneFixture::TearDown();
    }

    // A new scene of the factory's, released with the fixture.
    Scene* NewScene(const std::string& name) {
        Scene* made = scenes->CreateScene(String(name.c_str()), String());
        if (made != nullptr) others.push_back(made);
        return made;
    }
    // Writes the bytes as the scene's file and reads it into the scene; false when the header is refused.
    bool WriteAndRead(Scene* target, const std::string& bytes) {
        if (!folder.Write("Scenes/" + TestFixtures::Text(target->GetName()) + ".scn", bytes)) return false;
        return Read(target);
    }
    static bool Read(Scene* target) {
        File file;
        uint8_t version = 0;
        if (!target->ReadFile(file, version)) return false;
        const bool isRead = target->ReadContent(file, version);
        file.Close();
        return isRead;
    }
    std::string SavedBytes(Scene* source) {
        const std::string path = folder.Path("Saved.scn");
        if (!source->Save(String(path.c_str()))) return "<not saved>";
        return folder.Read("Saved.scn");
    }
    static std::string NameOf(const GFXTexture* texture) {
        return texture != nullptr ? TestFixtures::Text(texture->GetName()) : std::string("<none>");
    }

    TestFixtures::TempFolder folder;
    std::vector<Resource*> textures;
    std::vector<Scene*> others;
};

}  // namespace SceneFileTestSupport
