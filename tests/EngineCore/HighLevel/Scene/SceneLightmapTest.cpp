// The scene's lightmaps: the size limit, textures from both pixel kinds, the file section (player, editor,
// raw and compressed versions, damaged entries), the purge, resizing, TGA import and export, and the copy of
// baked lighting between objects.
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "SceneFileTestSupport.h"

namespace {

using namespace SceneTestSupport;
using SceneFileTestSupport::U16;
using TestFixtures::FileBytes;
using TestFixtures::TempFolder;

// Each test works on the lightmap manager of the base fixture's scene. Tests that need kept pixels
// set client kind 0 (the editor) first, before they set a lightmap; the others run as the player.
// The one mesh and the one coordinate buffer are shared by the shapes a test adds.
class SceneLightmapTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The NULL driver: textures are made, up to 4096 on a side.
        ASSERT_TRUE(kernel->GetGraphicDevice()->Initialize(0, 0, 640, 480, 0, 1, 0, 0, 0, 0, 0, 0, 1));
        // Borrowed from the scene, so TearDown does not release it, unlike the mesh and the
        // coordinates made below.
        lightmaps = scene->GetLightmapManager();
        ASSERT_NE(lightmaps, nullptr);
        mesh = GFXMesh::Create();
        ASSERT_NE(mesh->AddSubset(), nullptr);
        // The three coordinates are never filled in: the tests look only at whether a shape has
        // such a buffer, not at its values.
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatTexCoord, kGFXBufferUsageCPUOnly, 0, 3, &coordinates));
    }
    // The kernel lets go of the current game before the game is released, so it is not left
    // pointing at a freed one. The base fixture comes last, because the lines before it still use
    // the kernel.
    void TearDown() override {
        kernel->SetCurrentGame(nullptr);
        if (game != nullptr) game->Release();
        kernel->SetClientKind(1);
        coordinates->Release();
        mesh->Release();
        SceneFixture::TearDown();
    }
    // A shape of the scene with the mesh and, when asked, lightmap coordinates.
    Object* AddShape(uint32_t id, bool withCoordinates = true) {
        // The mesh is set before Instance() is used, as the coordinates belong to the mesh
        // instance. The local reference is dropped once the scene has the object, so the returned
        // pointer is borrowed: it is good only while the scene holds the object, and callers must
        // not release it.
        Object* object = Make(kTypeShape, id);
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        if (withCoordinates) {
            EXPECT_TRUE(Instance(object)->SetSubsetLightmapUVBuffer(0, coordinates));
        }
        EXPECT_TRUE(scene->AddObjectKeepID(object));
        object->Release();
        return object;
    }
    static GFXMeshInstance* Instance(const Object* object) { return object->GetShapeAttributes()->GetMeshInstance(); }
    // Call it at most once in a test: a second call would overwrite the pointer that TearDown
    // releases. The option is set before the game becomes current, so the limit is in place from
    // the start.
    void StartGame(uint32_t maxLightmapSize) {
        game = kernel->GetGameFactory()->CreateGame();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(game->SetOption(kOptionMaxLightmapSize, maxLightmapSize, false));
        kernel->SetCurrentGame(game);
    }
    // The same size gives the same bytes each time. The i / 251 term breaks the repeat that i * 7
    // alone would have every 256 bytes: byte 0 is 0, but byte 256 is 1792 + 1 = 1793, which is 1
    // after the cast. Data shifted by 256 bytes therefore does not compare equal.
    static std::vector<uint8_t> Gradient(uint32_t bytes) {
        std::vector<uint8_t> pixels(bytes);
        for (uint32_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 251);
        return pixels;
    }
    // The section as the manager writes it.
    std::string SaveSection() {
        // The file is closed before it is read back, so that all written bytes have reached it.
        // Saving also changes the manager: entries that no longer belong to a usable shape are
        // dropped, and some tests call this for that effect alone.
        const std::string path = folder.Path("lightmaps.bin");
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true, 256));
        EXPECT_TRUE(lightmaps->Save(file));
        EXPECT_TRUE(file.Close());
        return folder.Read("lightmaps.bin");
    }
    // Load has to return true even for the damaged sections the tests pass in: a bad entry is left
    // out, it does not fail the section. The ASSERT lines leave only this helper, not the calling
    // test.
    void LoadSection(const std::string& bytes) {
        ASSERT_TRUE(folder.Write("lightmaps.bin", bytes));
        File file;
        ASSERT_TRUE(file.OpenForLoad(folder.Path("lightmaps.bin").c_str(), true));
        EXPECT_TRUE(lightmaps->Load(file));
        file.Close();
    }

    TempFolder folder;
    SceneLightmapManager* lightmaps = nullptr;
    GFXMesh* mesh = nullptr;
    GFXVertexBuffer* coordinates = nullptr;
    Game* game = nullptr;
};

TEST_F(SceneLightmapTest, TheSizeLimitRoundsTheGameOptionAndShrinksEachSide) {
    const uint32_t device = kernel->GetGraphicDevice()->GetCaps().maxTextureSize;
    EXPECT_EQ(device, 4096u);
    EXPECT_EQ(SceneLightmapManager::GetSizeLimit(), device);  // no game
    StartGame(300);
    // The option goes to the nearest power of two, and a tie goes down: 384 lies midway between
    // 256 and 512 and gives 256, while 385 gives 512. 0 stays 0, and 100000 ends at the device's
    // 4096. The limit follows the option at each call, so no new game is needed between cases.
    const struct {
        uint32_t option;
        uint32_t limit;
    } cases[] = {{300, 256}, {384, 256}, {385, 512}, {256, 256}, {1, 1}, {0, 0}, {100000, 4096}};
    for (const auto& c : cases) {
        ASSERT_TRUE(game->SetOption(kOptionMaxLightmapSize, c.option, false));
        EXPECT_EQ(SceneLightmapManager::GetSizeLimit(), c.limit) << c.option;
    }

    Object* shape = AddShape(5);
    ASSERT_TRUE(game->SetOption(kOptionMaxLightmapSize, 256, false));
    const std::vector<uint8_t> big = Gradient(1024 * 512 * 3);
    // Each side is cut to the limit by itself, so the 2:1 shape is not kept: 1024x512 becomes
    // 256x256, not 256x128. The limit has to be set before this call, since the texture is made
    // here.
    ASSERT_TRUE(lightmaps->SetLightmap(5, 0, 1024, 512, big.data()));
    const GFXTexture* texture = Instance(shape)->GetLightmap();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, lightmaps->FindLightmap(5)->texture);
    EXPECT_EQ(texture->GetWidth(), 256u);
    EXPECT_EQ(texture->GetHeight(), 256u);
    EXPECT_NE(Instance(shape)->GetOptions() & GFXMeshInstance::kOptionLightmap, 0u);
    EXPECT_EQ(lightmaps->FindLightmap(5)->pixels, nullptr);  // the player keeps no pixels

    // A limit of 0: the entry stays, the instance draws no lightmap.
    ASSERT_TRUE(game->SetOption(kOptionMaxLightmapSize, 0, false));
    // Replaces the entry of shape 5 and reads only the first 4 x 4 x 3 = 48 bytes of the large
    // buffer.
    ASSERT_TRUE(lightmaps->SetLightmap(5, 0, 4, 4, big.data()));
    EXPECT_NE(lightmaps->FindLightmap(5), nullptr);
    EXPECT_EQ(Instance(shape)->GetLightmap(), nullptr);
    EXPECT_NE(Instance(shape)->GetOptions() & GFXMeshInstance::kOptionLightmap, 0u);  // set or dropped, it stays

    // Only shapes of the scene with a mesh get one; the old entry goes anyway.
    Object* light = Make(kTypeLight, 6);
    ASSERT_TRUE(scene->AddObjectKeepID(light));
    light->Release();
    EXPECT_FALSE(lightmaps->SetLightmap(6, 0, 4, 4, big.data()));
    EXPECT_FALSE(lightmaps->SetLightmap(5000, 0, 4, 4, big.data()));
    ASSERT_TRUE(Instance(shape)->GetMesh() != nullptr);
    // Only the entry of shape 5 is left: the refused calls for the light and for the unknown
    // identifier 5000 added none.
    EXPECT_EQ(lightmaps->GetLightmapCount(), 1u);
}

TEST_F(SceneLightmapTest, ARGB565LightmapMakesAnRGBTextureAndStaysSixteenBitInTheEditor) {
    kernel->SetClientKind(0);
    Object* shape = AddShape(3);
    // White, pure red, pure green and pure blue, with five bits of red on top, six of green and
    // five of blue at the bottom.
    const uint16_t words[4] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
    ASSERT_TRUE(lightmaps->SetLightmap(3, 1, 2, 2, reinterpret_cast<const uint8_t*>(words)));
    const SceneLightmapManager::Lightmap* entry = lightmaps->FindLightmap(3);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->pixels, nullptr);
    EXPECT_EQ(std::memcmp(entry->pixels, words, sizeof(words)), 0);
    const GFXTexture* texture = Instance(shape)->GetLightmap();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetBytesPerPixel(), 3u);
    // The colours are compared only when the texture keeps a CPU copy. Channels are widened by a
    // plain shift, without filling the low bits: 31 << 3 = 248 and 63 << 2 = 252, so white turns
    // into 248, 252, 248 and not 255 throughout.
    if (const uint8_t* copy = texture->GetCPUCopy()) {
        const uint8_t expected[12] = {248, 252, 248, 248, 0, 0, 0, 252, 0, 0, 0, 248};
        EXPECT_EQ(std::memcmp(copy, expected, sizeof(expected)), 0);
    }
}

TEST_F(SceneLightmapTest, ThePlayerSavesNoPixelsAndLoadingThemSetsNone) {
    AddShape(7);
    AddShape(8, false);  // its entry is dropped at save: no lightmap coordinates
    const std::vector<uint8_t> pixels = Gradient(4 * 2 * 3);
    ASSERT_TRUE(lightmaps->SetLightmap(7, 0, 4, 2, pixels.data()));
    ASSERT_TRUE(lightmaps->SetLightmap(8, 0, 4, 2, pixels.data()));
    const std::string saved = SaveSection();
    FileBytes expected;
    // Version 2, one entry, then identifier 7, kind 0, width 4, height 2 and a byte count of 0, as
    // the player has no pixels to write. Shape 8 is missing from the count as well as from the
    // list.
    expected.U8(2).U32(1).U32(7).U8(0);
    U16(expected, 4);
    U16(expected, 2).U32(0);
    EXPECT_EQ(saved, expected.Get());
    EXPECT_EQ(lightmaps->GetLightmapCount(), 1u);

    lightmaps->Clear();
    LoadSection(saved);
    // An entry with a byte count of 0 is read past and makes no lightmap, so the manager stays
    // empty.
    EXPECT_EQ(lightmaps->GetLightmapCount(), 0u);
}

TEST_F(SceneLightmapTest, TheEditorRoundTripsPixelsThroughBothVersionsAndSkipsBadEntries) {
    kernel->SetClientKind(0);
    AddShape(1);
    AddShape(2);
    const std::vector<uint8_t> rgb = Gradient(3 * 2 * 3);
    // Used as four 16-bit pixels, 2 x 2 x 2 = 8 bytes; any bit pattern is a valid pixel of that
    // kind.
    const std::vector<uint8_t> words = Gradient(2 * 2 * 2);
    ASSERT_TRUE(lightmaps->SetLightmap(1, 0, 3, 2, rgb.data()));
    ASSERT_TRUE(lightmaps->SetLightmap(2, 1, 2, 2, words.data()));
    const std::string saved = SaveSection();
    lightmaps->Clear();
    LoadSection(saved);
    ASSERT_EQ(lightmaps->GetLightmapCount(), 2u);
    const SceneLightmapManager::Lightmap* one = lightmaps->FindLightmap(1);
    const SceneLightmapManager::Lightmap* two = lightmaps->FindLightmap(2);
    ASSERT_TRUE(one != nullptr && one->pixels != nullptr && two != nullptr && two->pixels != nullptr);
    EXPECT_EQ(std::vector<uint8_t>(one->pixels, one->pixels + rgb.size()), rgb);
    EXPECT_EQ(two->kind, 1u);
    EXPECT_EQ(std::vector<uint8_t>(two->pixels, two->pixels + words.size()), words);
    // Saving what was loaded must give the same bytes again, so the order of the entries and the
    // packing have to be repeatable.
    EXPECT_EQ(SaveSection(), saved);

    // Version 1 holds the pixels raw. Entry 2 claims fewer bytes than its size needs, and a third entry has
    // an unknown kind: both are skipped whole, and the entry after them still reads.
    lightmaps->Clear();
    const std::string raw(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    FileBytes v1;
    v1.U8(1).U32(4);
    // 64 x 64 pixels of three bytes need 12288 bytes, but the entry brings 4. The reader must step
    // over exactly those 4, or the next identifier would be read from the wrong place.
    v1.U32(2).U8(0);
    U16(v1, 64);
    U16(v1, 64).U32(4).Raw("abcd");
    v1.U32(2).U8(7);
    U16(v1, 3);
    U16(v1, 2).U32(6).Raw("abcdef");
    v1.U32(1).U8(0);
    U16(v1, 3);
    U16(v1, 2).U32(18).Raw(raw);
    // The size asks for 65535 x 65535 x 3 = 12,884,508,675 bytes, more than 32 bits can hold. It
    // stands last because nothing could be read after it. Identifier 2 is used by all three bad
    // entries, so one look-up below covers them.
    v1.U32(2).U8(0);
    U16(v1, 0xFFFF);
    U16(v1, 0xFFFF).U32(0xFFFFFFF0u);  // more than the file holds
    LoadSection(v1.Get());
    EXPECT_EQ(lightmaps->FindLightmap(2), nullptr);
    one = lightmaps->FindLightmap(1);
    ASSERT_TRUE(one != nullptr && one->pixels != nullptr);
    EXPECT_EQ(std::vector<uint8_t>(one->pixels, one->pixels + rgb.size()), rgb);

    // A compressed block whose byte count disagrees with the size is skipped too.
    lightmaps->Clear();
    std::string bad = saved;
    // The sum, 14, steps over the version, the entry count, the identifier, the kind, the width
    // and the height. It relies on entry 1 being saved first. Entry 2 must still load, so the
    // wrong count may not throw the reader off.
    bad[1 + 4 + 4 + 1 + 2 + 2] = 17;  // entry 1: byte count 17 instead of 18
    LoadSection(bad);
    EXPECT_EQ(lightmaps->FindLightmap(1), nullptr);
    EXPECT_NE(lightmaps->FindLightmap(2), nullptr);
}

TEST_F(SceneLightmapTest, SavingDropsTheEntriesOfDeletedObjects) {
    Object* gone = AddShape(4);
    AddShape(9);
    const std::vector<uint8_t> pixels = Gradient(12);
    ASSERT_TRUE(lightmaps->SetLightmap(4, 0, 2, 2, pixels.data()));
    ASSERT_TRUE(lightmaps->SetLightmap(9, 0, 2, 2, pixels.data()));
    // From here on only the identifier 4 is used, as the pointer may no longer be valid.
    ASSERT_TRUE(scene->RemoveObject(gone, true));
    SaveSection();
    EXPECT_EQ(lightmaps->FindLightmap(4), nullptr);
    EXPECT_NE(lightmaps->FindLightmap(9), nullptr);
}

TEST_F(SceneLightmapTest, ResizingShrinksKeptPixelsAndLogsIt) {
    kernel->SetClientKind(0);
    Object* shape = AddShape(11);
    const std::vector<uint8_t> pixels = Gradient(64 * 16 * 3);
    ASSERT_TRUE(lightmaps->SetLightmap(11, 0, 64, 16, pixels.data()));
    // Only the side above 32 changes: 64 becomes 32, while the height of 16 stays.
    EXPECT_TRUE(lightmaps->ResizeLightmaps(32));
    const SceneLightmapManager::Lightmap* entry = lightmaps->FindLightmap(11);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 32u);
    EXPECT_EQ(entry->height, 16u);
    ASSERT_NE(Instance(shape)->GetLightmap(), nullptr);
    EXPECT_EQ(Instance(shape)->GetLightmap()->GetWidth(), 32u);
    EXPECT_TRUE(Logged(g_messages, "Resized light map from 64x16 to 32x16 for object Unknown"));
    // Cleared so that the second call can be seen to log nothing.
    g_messages.clear();
    EXPECT_TRUE(lightmaps->ResizeLightmaps(32));  // nothing larger left
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(SceneLightmapTest, ImportAndExportRoundTripARunLengthTGA) {
    kernel->SetClientKind(0);
    AddShape(12);
    // Runs and literals both: rows of one colour, then a gradient row.
    std::vector<uint8_t> pixels(5 * 3 * 3, 40);
    // A row is 15 bytes, so bytes 0 to 29 are two rows of the value 40 and bytes 30 to 44 are the
    // last row, rising from 150 to 220 without wrapping. No two neighbouring pixels there are
    // equal.
    for (uint32_t i = 30; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5);
    ASSERT_TRUE(lightmaps->SetLightmap(12, 0, 5, 3, pixels.data()));
    const std::string path = folder.Path("light.tga");
    ASSERT_TRUE(lightmaps->ExportLightmap(12, String(path.c_str())));
    EXPECT_EQ(folder.Read("light.tga")[2], 10);  // run-length true colour
    lightmaps->Clear();
    ASSERT_TRUE(lightmaps->ImportLightmap(12, String(path.c_str())));
    const SceneLightmapManager::Lightmap* entry = lightmaps->FindLightmap(12);
    ASSERT_TRUE(entry != nullptr && entry->pixels != nullptr);
    EXPECT_EQ(entry->width, 5u);
    EXPECT_EQ(entry->height, 3u);
    // Comparing every byte also catches an import and an export that disagree on the order of
    // channels or rows.
    EXPECT_EQ(std::vector<uint8_t>(entry->pixels, entry->pixels + pixels.size()), pixels);

    EXPECT_FALSE(lightmaps->ExportLightmap(99, String(path.c_str())));
    EXPECT_FALSE(lightmaps->ImportLightmap(12, String(folder.Path("missing.tga").c_str())));
    // Ten bytes are fewer than the 18 of a TGA header.
    ASSERT_TRUE(folder.Write("short.tga", std::string(10, '\0')));
    EXPECT_FALSE(lightmaps->ImportLightmap(12, String(folder.Path("short.tga").c_str())));
}

TEST_F(SceneLightmapTest, CopyBakedLightingCopiesTheEntryAndTheCoordinates) {
    kernel->SetClientKind(0);
    Object* source = AddShape(20);
    // Made by hand without lightmap coordinates, so the buffer found on it at the end can only
    // come from the copy. It has the same mesh as the source, so subset 0 exists on both.
    Object* target = Make(kTypeShape, 21);
    ASSERT_TRUE(target->GetShapeAttributes()->SetMesh(mesh));
    ASSERT_TRUE(scene->AddObjectKeepID(target));
    target->Release();
    const std::vector<uint8_t> pixels = Gradient(2 * 2 * 3);
    ASSERT_TRUE(lightmaps->SetLightmap(20, 0, 2, 2, pixels.data()));
    Scene::CopyBakedLighting(source, target);
    const SceneLightmapManager::Lightmap* copy = lightmaps->FindLightmap(21);
    ASSERT_TRUE(copy != nullptr && copy->pixels != nullptr);
    EXPECT_EQ(std::vector<uint8_t>(copy->pixels, copy->pixels + pixels.size()), pixels);
    // The copy has pixels of its own, so replacing or dropping one entry leaves the other intact.
    EXPECT_NE(copy->pixels, lightmaps->FindLightmap(20)->pixels);
    EXPECT_NE(Instance(target)->GetLightmap(), nullptr);
    EXPECT_NE(Instance(target)->GetSubsetLightmapUVBuffer(0), nullptr);
    EXPECT_NE(Instance(target)->GetOptions() & GFXMeshInstance::kOptionLightmapUVs, 0u);
}

}  // namespace

// --- Static vertex lighting ---

namespace {

// A shape with identifier 1 and a light with identifier 2 stand in one scene. Tests change the
// light, the material or the ambient colour and then call Bake, which reads the result straight
// from the colour buffer the shape instance uses.
class VertexLightingTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Black ambient, so that a vertex no light reaches bakes to 0 and whatever is above 0
        // comes from the light.
        scene->GetSettings().ambientColor = 0x000000FFu;
        // One vertex at the origin facing +y, one facing +z.
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 2,
                                            &vertices));
        ASSERT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
        const float normals[2][3] = {{0, 1, 0}, {0, 0, 1}};
        for (uint32_t i = 0; i < 2; ++i) {
            uint8_t* vertex = vertices->GetLockPointer() + i * vertices->GetStride();
            // Offsets and stride are asked of the buffer, so the code does not depend on the
            // vertex layout. 12 bytes are the three floats of a vector.
            std::memset(vertex + vertices->GetComponentOffset(kGFXVertexPosition), 0, 12);
            std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexNormal), normals[i], 12);
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        shape = Make(kTypeShape, 1);
        ASSERT_TRUE(shape->GetShapeAttributes()->SetMesh(mesh));
        ASSERT_TRUE(scene->AddObjectKeepID(shape));
        shape->Release();
        // Two colours, one for each vertex of the mesh. The fixture keeps its own reference, so
        // the buffer outlives a call that removes it from the instance.
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatColor, kGFXBufferUsageCPUOnly, 0, 2, &colors));
        ASSERT_TRUE(Instance()->SetSubsetVertexColorBuffer(0, colors));
        Resource* made = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&made));
        material = static_cast<GFXMaterial*>(made);
        material->SetBakedLighting(true);
        // White ambient and diffuse with no emission leave the light's share unscaled, so the
        // expected values can be worked out from the falloff alone.
        material->SetAmbientColor(0xFFFFFFFFu);
        material->SetEmissiveColor(0);
        material->SetDiffuseColor(0xFFFFFFFFu);
        ASSERT_TRUE(Instance()->SetSubsetMaterial(0, material));
        light = Make(kTypeLight, 2);
        ASSERT_TRUE(scene->AddObjectKeepID(light));
        light->Release();
        light->SetFlags(light->GetFlags() | kObjectVisible);
        // Kind 1 is the point light; the directional test switches to 2. With a range of 10, a
        // light 5 units away is at half its range.
        Light()->SetKind(1);
        Light()->SetRange(10.0f);
        Light()->SetFlags(kLightActive);
        Light()->SetColor(0xFFFFFFFFu);
    }
    // The shape and the light are not released here: SetUp gave up its references once the scene
    // had them.
    void TearDown() override {
        colors->Release();
        material->Release();
        mesh->Release();
        SceneFixture::TearDown();
    }
    GFXMeshInstance* Instance() const { return shape->GetShapeAttributes()->GetMeshInstance(); }
    ObjectLightAttributes* Light() const { return light->GetLightAttributes(); }
    void PlaceLight(const Vector3& at) {
        light->GetTransform().SetTranslation(at, kGlobalSpace);
        // Brings the transforms up to date after the move, before the next bake uses the light's
        // position.
        light->UpdateHierarchyTransforms(true);
    }
    // Fills every colour with 0x11 and alpha 0x77, bakes, and returns vertex i's four bytes as 0xRRGGBBAA.
    uint32_t Bake(uint32_t vertex, bool* result = nullptr) {
        // The fill values are marks: 0x11 left in a colour means the bake wrote nothing, and 0x77
        // has to survive in alpha. Refilling before each bake keeps one result from passing for
        // the next.
        EXPECT_TRUE(colors->Lock(kLockModeWrite, 0, 0, 0));
        for (uint32_t i = 0; i < 2; ++i) {
            uint8_t* c = colors->GetLockPointer() + i * colors->GetStride() + colors->GetComponentOffset(kGFXVertexColor);
            c[0] = c[1] = c[2] = 0x11;
            c[3] = 0x77;
        }
        colors->Unlock();
        const bool baked = scene->GetLightmapManager()->ComputeMeshSubsetVertexColors(1, 0);
        if (result != nullptr) *result = baked;
        const uint8_t* c = colors->GetData() + vertex * colors->GetStride() + colors->GetComponentOffset(kGFXVertexColor);
        // Put together byte by byte, so the result is the same on any byte order. The casts come
        // before the shifts because a byte of 0x80 or more, shifted by 24 as an int, would run
        // into the sign bit.
        return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
    }

    GFXMesh* mesh = nullptr;
    Object* shape = nullptr;
    Object* light = nullptr;
    GFXVertexBuffer* colors = nullptr;
    GFXMaterial* material = nullptr;
};

TEST_F(VertexLightingTest, PointLightFalloffAndTheLightsThatNeverCount) {
    PlaceLight(Vector3(0, 5, 0));  // half the range straight above vertex 0
    bool result = false;
    EXPECT_EQ(Bake(0, &result), 0xBFBFBF77u);  // 0.75 x 255 = 191; alpha untouched
    EXPECT_TRUE(result);
    EXPECT_EQ(Bake(1), 0x00000077u);  // facing away: only the (black) ambient
    Light()->SetFlags(kLightActive | kLightSquaredFalloff);
    // 63.75 becomes 63, so the bake cuts off the fraction; rounding would give 0x40.
    EXPECT_EQ(Bake(0), 0x3F3F3F77u);  // 0.25 x 255 = 63
    Light()->SetFlags(kLightActive);
    PlaceLight(Vector3(0, 10, 0));  // exactly at its range
    EXPECT_EQ(Bake(0), 0x00000077u);

    PlaceLight(Vector3(0, 5, 0));
    // Each row sets both flags and colour, so nothing carries over from the row before. At this
    // place the plain active white light gives 0xBFBFBF77, so a black result is due to the row's
    // own change: dynamic, inactive, black or skipped.
    const struct {
        uint32_t flags;
        uint32_t color;
    } never[] = {{kLightActive | kLightDynamic, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}, {kLightActive, 0x000000FFu},
                 {kLightActive | kLightSkipped, 0xFFFFFFFFu}};
    for (const auto& c : never) {
        Light()->SetFlags(c.flags);
        Light()->SetColor(c.color);
        EXPECT_EQ(Bake(0), 0x00000077u) << c.flags << " " << c.color;
    }
}

TEST_F(VertexLightingTest, AttenuatedLightsReachTheirCutOffAndDirectionalLightsSaturate) {
    // Range 1 with the default attenuation (linear 1, quadratic 0.3, cut-off 0.01) reaches 16.67 units.
    Light()->SetRange(1.0f);
    // With attenuation the range of 1 is not where the light ends. The reach solves (0.3 x d + 1)
    // x d = 1 / 0.01 = 100, so d = (11 - 1) / 0.6 = 16.67, and the two distances below lie just on
    // either side.
    Light()->SetFlags(kLightActive | kLightAttenuation);
    PlaceLight(Vector3(0, 16.5f, 0));
    EXPECT_EQ(Bake(0), 0x02020277u);  // 1 / ((0.3 x 16.5 + 1) x 16.5) = 0.0102
    // The formula alone would still give 1 / 101.5 = 0.00985, times 255 = 2.5, and so a 2. The
    // expected 0 therefore shows the cut-off at work and not the loss of the fraction.
    PlaceLight(Vector3(0, 16.8f, 0));
    EXPECT_EQ(Bake(0), 0x00000077u);

    // A directional light along -z lights the vertex facing +z fully; with a grey ambient the channel
    // saturates at 255.
    scene->GetSettings().ambientColor = 0x808080FFu;
    // The light stays 16.8 units up from the step before, which has no effect now: only its
    // direction counts. For the vertex facing it, 128 + 255 = 383 is held at 255.
    Light()->SetKind(2);
    Light()->SetFlags(kLightActive);
    EXPECT_EQ(Bake(1), 0xFFFFFF77u);
    EXPECT_EQ(Bake(0), 0x80808077u);  // normal across the light: the ambient alone
}

TEST_F(VertexLightingTest, NothingIsWrittenWithoutALitMaterialOrAColourBuffer) {
    PlaceLight(Vector3(0, 5, 0));
    material->SetBakedLighting(false);
    // Starts as true, so the false checked below must have come from the bake.
    bool result = true;
    EXPECT_EQ(Bake(0, &result), 0x11111177u);
    EXPECT_FALSE(result);
    // Switched on again so that the refusals below are due to the subset, the object or the
    // missing buffer, and not to the material.
    material->SetBakedLighting(true);
    EXPECT_FALSE(scene->GetLightmapManager()->ComputeMeshSubsetVertexColors(1, 1));  // no such subset
    EXPECT_FALSE(scene->GetLightmapManager()->ComputeMeshSubsetVertexColors(99, 0));
    Instance()->DestroyVertexColorBuffers();
    EXPECT_FALSE(scene->GetLightmapManager()->ComputeMeshSubsetVertexColors(1, 0));
}

}  // namespace
