// Texture clips and cube textures: the looping frame choice, the clip file (hand-written and saved), reloads,
// frames the factory cannot give, counts past the file's end, dependencies, and the header-only cube file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"

namespace GFXTextureClipTestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;
using TestFixtures::TempFolder;

// Shifts the value down instead of copying its memory, so the bytes come out lowest first on any
// host: 0x0102 gives 02 01 00 00.
std::string U32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A four-byte length and then the characters, with no terminator: "A" takes five bytes, 01 00 00
// 00 41.
std::string Name(const std::string& name) { return U32(static_cast<uint32_t>(name.size())) + name; }

// Copies the bits with memcpy, since reading a float through an integer pointer breaks C++
// aliasing rules. 0.5f has the bits 0x3F000000, written 00 00 00 3F.
std::string Float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

// A saved file's tag follows the flavour of the resource that wrote it, so the expected bytes of a
// save must ask that resource. The hand-written files below use "NcX" directly.
const char* MagicOf(const Resource* resource) {
    switch (resource->GetFileFlavour()) {
        case kResourceFileFlavourP: return "NcP";
        case kResourceFileFlavourI: return "NcI";
        default: return "NcX";
    }
}

// A factory of the engine's kinds and a data root; textures without files load empty, so frames need no device.
class TextureClips : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/TextureClips"));
        ASSERT_TRUE(folder.MakeFolder("Resources/TextureCubes"));
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    // The kernel is shared by the whole process and holds a pointer to this fixture's factory.
    // TearDown runs before the fixture's members are destroyed, so the pointer is cleared while
    // the factory still exists.
    void TearDown() override {
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
    }

    // The caller owns one reference and must release it. The cast is unchecked and relies on the
    // resource type asked for.
    GFXTexture* GetTexture(const char* name) {
        return static_cast<GFXTexture*>(factory.GetResource(kResourceTypeTexture, String(name)));
    }
    GFXTextureClip* NewClip() { return static_cast<GFXTextureClip*>(factory.NewResource(kResourceTypeTextureClip)); }
    // A clip loaded from the bytes, written as the file of that name.
    GFXTextureClip* ClipFromFile(const char* name, const std::string& bytes) {
        // The file has to exist before the factory is asked for the name. EXPECT is used because
        // ASSERT returns without a value and cannot stand in a function that answers a pointer.
        EXPECT_TRUE(folder.Write(std::string("Resources/TextureClips/") + name + ".txc", bytes));
        return static_cast<GFXTextureClip*>(factory.GetResource(kResourceTypeTextureClip, String(name)));
    }
    // Keeps order and repeats, and reads each frame without a null check, so a clip that held an
    // empty frame would crash here.
    static std::vector<std::string> FrameNames(const GFXTextureClip* clip) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < clip->GetFrameCount(); ++i) names.push_back(clip->GetFrame(i)->GetName().GetBuffer());
        return names;
    }

    TempFolder folder;
    ResourceFactory factory;
};

TEST_F(TextureClips, FramesLoopOverTheDuration) {
    GFXTextureClip* clip = NewClip();
    ASSERT_NE(clip, nullptr);
    // Asked before a frame is added: an empty clip must answer null, not index into nothing.
    EXPECT_EQ(clip->GetFrameAt(0.5f), nullptr);
    std::vector<GFXTexture*> textures;
    for (const char* name : {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"}) {
        textures.push_back(GetTexture(name));
        ASSERT_TRUE(clip->AddFrame(textures.back()));
    }
    // Larger frame counts come first because the loop only removes frames. With ten frames over 1
    // second, 7.35 wraps to 0.35, and 0.35 * 10 = 3.5 shows frame 3. With four over 2 seconds,
    // -0.25 wraps to 1.75, and 1.75 / 2 * 4 = 3.5 also shows frame 3. A zero or tiny negative
    // duration shows frame 0.
    const struct {
        uint32_t frames;
        float duration, time;
        uint32_t shown;
    } cases[] = {
        {10, 1.0f, 0.35f, 3}, {10, 1.0f, 7.35f, 3}, {10, 1.0f, 0.0f, 0},   {4, 2.0f, -0.25f, 3},
        {4, 2.0f, 0.5f, 1},   {4, 2.0f, 2.25f, 0},  {4, 0.0f, 1.7f, 0},    {4, -0.0000005f, 0.3f, 0},
    };
    // Frames are dropped from the end, so the ones left keep the indices they have in textures.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames over " << c.duration << " at " << c.time);
        while (clip->GetFrameCount() > c.frames) clip->RemoveFrameAt(clip->GetFrameCount() - 1);
        clip->SetDuration(c.duration);
        EXPECT_EQ(clip->GetFrameAt(c.time), textures[c.shown]);
    }
    clip->Release();
    // The clip gave back the references it took: each texture ends with this test's release.
    for (GFXTexture* texture : textures) EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(TextureClips, ClipFilesRoundTripAndKeepTheirFramesOnce) {
    GFXTextureClip* clip = NewClip();
    clip->SetName(String("Anim"));
    GFXTexture* a = GetTexture("A");
    GFXTexture* b = GetTexture("B");
    // A is added twice so that the file, which lists frames, and the dependencies, which list
    // textures, must differ: three names against two.
    ASSERT_TRUE(clip->AddFrame(a) && clip->AddFrame(b) && clip->AddFrame(a));
    clip->SetDuration(0.5f);
    ASSERT_TRUE(clip->Save(String()));
    // Built without the clip's own writer: after the header come the count, the names and last the
    // duration, 4 + 3 * 5 + 4 = 23 bytes.
    const std::string expected = Header(MagicOf(clip), 2) + U32(3) + Name("A") + Name("B") + Name("A") + Float(0.5f);
    EXPECT_EQ(folder.Read("Resources/TextureClips/Anim.txc"), expected);

    // Dependencies: each distinct texture once, for the texture kind or all kinds.
    ResourceRefArray list;
    // The same list goes on to the next call, so the count of 2 below also shows that the mesh
    // request added nothing.
    EXPECT_FALSE(clip->CollectDependencies(kResourceTypeMesh, list, false, false));
    EXPECT_TRUE(clip->CollectDependencies(kResourceTypeAll, list, false, false));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_TRUE(list[0] == ResourceRef(kResourceTypeTexture, String("A")));
    EXPECT_TRUE(list[1] == ResourceRef(kResourceTypeTexture, String("B")));
    clip->Release();
    a->Release();
    b->Release();

    GFXTextureClip* loaded =
        static_cast<GFXTextureClip*>(factory.GetResource(kResourceTypeTextureClip, String("Anim")));
    ASSERT_NE(loaded, nullptr);
    // The extra parentheses keep the macro from taking the commas in the braces as argument
    // separators.
    EXPECT_EQ(FrameNames(loaded), (std::vector<std::string>{"A", "B", "A"}));
    // Exact comparison is right here: 0.5 has an exact binary form and the file stores its bits.
    EXPECT_EQ(loaded->GetDuration(), 0.5f);
    // A reload through LoadAndNotify starts empty; Load alone appends.
    ASSERT_TRUE(loaded->LoadAndNotify());
    // Two reloads after the first load would leave 9 frames if each appended its 3.
    ASSERT_TRUE(loaded->LoadAndNotify());
    EXPECT_EQ(loaded->GetFrameCount(), 3u);
    ASSERT_TRUE(loaded->Load());
    EXPECT_EQ(loaded->GetFrameCount(), 6u);
    loaded->Release();
}

TEST_F(TextureClips, ClipFilesFromOutsideLoadWhatTheyHold) {
    // Version 1 has no duration: a new clip keeps 1.
    GFXTextureClip* clip = ClipFromFile("Old", Header("NcX", 1) + U32(1) + Name("A"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(FrameNames(clip), std::vector<std::string>{"A"});
    EXPECT_EQ(clip->GetDuration(), 1.0f);
    clip->Release();

    // A name the factory refuses loads no frame and is reported; the others load in file order.
    LogRecorder log;
    clip = ClipFromFile("Hole", Header("NcX", 2) + U32(3) + Name("A") + Name("../Secret") + Name("B") + Float(3.0f));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(FrameNames(clip), (std::vector<std::string>{"A", "B"}));
    // The duration lies after the names, so getting 3 shows that the refused name's bytes were
    // still read past.
    EXPECT_EQ(clip->GetDuration(), 3.0f);
    const std::vector<std::string> warnings = log.Warnings();
    // Searched for, not compared with the whole log, so other warnings may stand beside it.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Could not load texture"), warnings.end());
    clip->Release();

    // A count past what the bytes can name loads the names present.
    clip = ClipFromFile("Huge", Header("NcX", 2) + U32(0xFFFFFFF0u) + Name("A") + Name("B") + Float(2.0f));
    ASSERT_NE(clip, nullptr);
    // After B the next four bytes are the duration's, 00 00 00 40. Taken as a name length they
    // mean 0x40000000 characters, far more than the file has, so no third frame may appear.
    EXPECT_EQ(FrameNames(clip), (std::vector<std::string>{"A", "B"}));
    clip->Release();
}

TEST_F(TextureClips, CubeFilesAreTheHeaderAlone) {
    GFXTextureCube* cube = static_cast<GFXTextureCube*>(factory.NewResource(kResourceTypeTextureCube));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetType(), uint32_t(kResourceTypeTextureCube));
    cube->SetName(String("Sky"));
    ASSERT_TRUE(cube->Save(String()));
    EXPECT_EQ(folder.Read("Resources/TextureCubes/Sky.tcm"), Header(MagicOf(cube), 1));
    ResourceRefArray list;
    EXPECT_FALSE(cube->CollectDependencies(kResourceTypeTexture, list, false, false));
    // Unlike a clip, a cube reports nothing even when asked for all kinds.
    EXPECT_FALSE(cube->CollectDependencies(kResourceTypeAll, list, false, false));
    cube->Release();

    // Replaces the saved file with one that has eleven bytes after the header; they must not make
    // the load fail.
    ASSERT_TRUE(folder.Write("Resources/TextureCubes/Sky.tcm", Header("NcX", 1) + "extra bytes"));
    cube = static_cast<GFXTextureCube*>(factory.GetResource(kResourceTypeTextureCube, String("Sky")));
    ASSERT_NE(cube, nullptr);
    cube->Release();
}

}  // namespace

}  // namespace GFXTextureClipTestFile
