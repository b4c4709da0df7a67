// Chunk tree node textures: files of equal stored content shared through a mounted pack, the one preload in
// flight, missing files, the source suffix, quality levels, the client cache road and refused names.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/TextureFileFixtures.h"
#include "Support/EventWait.h"

namespace TerrainChunkTreeTexturesTestFile {

using namespace Nalvora::EngineCore;

namespace {

using Node = TerrainChunkTree::Node;

// Equal seeds give byte-identical files, so SmallDDS(1) written twice is the same content under
// two names.
std::string SmallDDS(uint32_t seed) {
    return TextureFileFixtures::DDSFile(TextureFileFixtures::ARGBHeader(4, 1), TextureFileFixtures::Pattern(64, seed));
}

// Passed as the user pointer to both cache callbacks. It records what the tree asks for and holds
// the answer it gets back.
struct CacheState {
    std::vector<std::string> added;  // name | url | header | stream
    // With -1 a requested file stays pending. A test sets 1 to report it complete.
    float status = -1.0f;
};

// Joins the four arguments so that one search checks them all:
// "rock.dds|site/Resources/Textures/rock.dds||0" means an empty header and no streaming.
void OnCacheAdd(const String& name, const String& url, const String& header, bool stream, void* user) {
    static_cast<CacheState*>(user)->added.push_back(std::string(name.GetBuffer()) + "|" + url.GetBuffer() + "|" +
                                                    header.GetBuffer() + "|" + (stream ? "1" : "0"));
}
// Ignores the file name, so every file asked about gets the same status. The tree itself has to
// tell which slot the status belongs to.
float OnCacheStatus(const String&, void* user) { return static_cast<CacheState*>(user)->status; }

class TerrainChunkTreeTexturesTest : public ::testing::Test {
protected:
    // Leaves a 2 x 2 terrain with a built tree, and a home path inside the temporary folder so
    // that relative resource paths end up there.
    void SetUp() override {
        Kernel* kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Textures"));
        kernel->SetHomePath(String((folder.Root() + "/").c_str()));
        terrain.reset(new Terrain());
        for (uint32_t row = 0; row < 2; ++row) {
            for (uint32_t column = 0; column < 2; ++column) {
                // Row 1, column 0 gives the box from (0, 0, 8) to (8, 0, 16). The four boxes fill
                // the 16 x 16 bounds set below without gaps.
                const Box box(Vector3(column * 8.0f, 0, row * 8.0f), Vector3(column * 8.0f + 8, 0, row * 8.0f + 8));
                ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, box, 2), nullptr);
            }
        }
        terrain->SetBoundingBox(Box(Vector3(0, 0, 0), Vector3(16, 0, 16)));
        terrain->SetChunkGrid(2, 2);
        ASSERT_TRUE(Tree().Build(terrain.get()));
    }
    // The terrain goes first, while the kernel that made its resources still runs. The callbacks
    // are cleared because their user pointer is a local of a test body that has already ended.
    void TearDown() override {
        terrain.reset();
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetCacheAddFileCallback(nullptr, nullptr);
        kernel->SetCacheFileStatusCallback(nullptr, nullptr);
        for (PakFile* pack : packs) PakTestSupport::DeletePakFile(pack);
        kernel->SetHomePath(String());
        kernel->Shutdown();
    }
    TerrainChunkTree& Tree() { return terrain->GetChunkTree(); }
    // Node 0 is the root, so leaf k is node 1 + k. Calls on the tree take the node index:
    // StreamNodeTextures(1) works on Leaf(0).
    Node& Leaf(uint32_t k) { return Tree().GetNode(1 + k); }
    void Name(uint32_t k, const char* name) { Leaf(k).TextureNames[0] = String(name); }
    // Streams the leaf until a texture arrives or the slot is marked missing (the FileManager reads on its own
    // thread and hands over in its per-frame update); whether a texture arrived.
    bool StreamUntilSettled(uint32_t k) {
        bool isStreamed = false;
        // The missing flag ends the wait as well as a texture does, since a file that does not
        // exist would never make StreamNodeTextures return true.
        TestFixtures::WaitUntil(
            [&] {
                // Asked before the update, so what one round's update hands over is picked up at
                // the start of the next round.
                isStreamed = Tree().StreamNodeTextures(1 + k);
                if (isStreamed || (Leaf(k).Flags & TerrainChunkTree::kFlagTextureMissing) != 0) return true;
                Kernel::GetInstance()->GetFileManager()->Update();
                return false;
            },
            nullptr, std::chrono::milliseconds(5));
        return isStreamed;
    }
    // Writes the pack into the temporary folder, opens it and mounts it. The root folder is the
    // last part of the temporary path: "/tmp/abc" gives "abc". A failed ASSERT returns from this
    // helper only, not from the calling test.
    void MountPack(const std::string& name, const std::vector<PakTestSupport::WriterEntry>& entries) {
        const std::string path = folder.Path(name);
        ASSERT_TRUE(PakTestSupport::WriteBytes(
            path, PakTestSupport::WritePack(6, Nalvora::Tools::PackCompression::kZLIB, entries)));
        PakFile* pack = PakTestSupport::OpenPack(path);
        ASSERT_NE(pack, nullptr);
        // Recorded before mounting, so TearDown deletes the pack whatever follows.
        packs.push_back(pack);
        // Mounted as a game's pack is, under the folder that holds its content.
        pack->SetRootFolder(String(folder.Root().substr(folder.Root().rfind('/') + 1).c_str()));
        Kernel::GetInstance()->GetFileManager()->MountPack(pack);
    }

    // Declared first and so destroyed last, after the members that use files inside it.
    TestFixtures::TempFolder folder;
    std::unique_ptr<Terrain> terrain;
    // Owned by the fixture through raw pointers and deleted in TearDown before the kernel shuts
    // down.
    std::vector<PakFile*> packs;
};

TEST_F(TerrainChunkTreeTexturesTest, EqualStoredContentSharesOneTextureAndOnePreloadRunsAtATime) {
    const PakTestSupport::Bytes same = PakTestSupport::ToBytes(SmallDDS(1));
    // One pack stores equal content once, so the two files come from two packs.
    MountPack("Rock.vxk", {{"Resources/Textures/rock.dds", same}});
    MountPack("Stone.vxk", {{"Resources/Textures/stone.dds", same}});
    // The same files on disk, where the texture loads read them.
    ASSERT_TRUE(folder.Write("Resources/Textures/rock.dds", SmallDDS(1)));
    ASSERT_TRUE(folder.Write("Resources/Textures/stone.dds", SmallDDS(1)));
    // Three leaves, three names: two with equal stored bytes and one, "other", with no file at
    // all.
    Name(0, "rock");
    Name(1, "stone");
    Name(2, "other");
    ASSERT_FALSE(Tree().StreamNodeTextures(1));  // rock starts preloading
    EXPECT_STREQ(Tree().GetPendingTextureName().GetBuffer(), "rock");
    EXPECT_NE(Leaf(0).Flags & TerrainChunkTree::kFlagTexturePreloading, 0u);
    // Another name waits while rock is in flight.
    EXPECT_FALSE(Tree().StreamNodeTextures(3));
    EXPECT_STREQ(Tree().GetPendingTextureName().GetBuffer(), "rock");
    // The refused leaf is marked neither preloading nor missing, so a later call can still try it.
    EXPECT_EQ(Leaf(2).Flags & (TerrainChunkTree::kFlagTexturePreloading | TerrainChunkTree::kFlagsMissing), 0u);

    ASSERT_TRUE(StreamUntilSettled(0));
    ASSERT_NE(Leaf(0).Textures[0], nullptr);
    EXPECT_TRUE(Tree().GetPendingTextureName().IsEmpty());
    // Succeeds on the first call, with no preload and no wait, because the content is already
    // loaded for rock.
    ASSERT_TRUE(Tree().StreamNodeTextures(2));  // stone: the same stored bytes
    EXPECT_EQ(Leaf(1).Textures[0], Leaf(0).Textures[0]);
    // One record serves both leaves, with a use count of 2 rather than a second texture.
    ASSERT_EQ(Tree().GetTextureInfos().GetCount(), 1u);
    EXPECT_EQ(Tree().GetTextureInfos().GetValueAt(0).UseCount, 2u);
    // Node 1 is rock's leaf. Giving up its slot lowers the count from 2 to 1, and stone keeps the
    // texture.
    Tree().ReleaseNodeTexture(1, 0);
    EXPECT_EQ(Tree().GetTextureInfos().GetValueAt(0).UseCount, 1u);
    EXPECT_NE(Leaf(1).Textures[0], nullptr);
}

TEST_F(TerrainChunkTreeTexturesTest, MissingFilesAreMarkedAndTheSourceJoinsTheFileName) {
    Name(0, "nowhere");
    EXPECT_FALSE(StreamUntilSettled(0));
    EXPECT_NE(Leaf(0).Flags & TerrainChunkTree::kFlagTextureMissing, 0u);
    EXPECT_TRUE(Tree().GetPendingTextureName().IsEmpty());
    // The missing flag stops the slot here: the call fails without making the name pending again.
    EXPECT_FALSE(Tree().StreamNodeTextures(1));
    EXPECT_TRUE(Tree().GetPendingTextureName().IsEmpty());  // not tried again

    Tree().SetTextureSource(String("v2"));
    Name(1, "rock");
    // No rock file exists in this test. Only the path is checked, which is known as soon as the
    // preload starts.
    EXPECT_FALSE(Tree().StreamNodeTextures(2));
    const std::string path = Tree().GetPendingTexturePath().GetBuffer();
    EXPECT_EQ(path, folder.Root() + "/Resources/Textures/rock@v2.dds");
}

TEST_F(TerrainChunkTreeTexturesTest, QualityLevelsChooseTheDepthsThatCarryTextures) {
    // The fixture's tree has only a root and four leaves. Halving 16 x 16 chunks down to single
    // ones gives interior nodes at depths 1 to 3.
    terrain.reset(new Terrain());
    for (uint32_t row = 0; row < 16; ++row) {
        for (uint32_t column = 0; column < 16; ++column) {
            ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, Box(Vector3(column, 0, row), Vector3(column + 1.0f, 0, row + 1.0f)), 2), nullptr);
        }
    }
    terrain->SetBoundingBox(Box(Vector3(0, 0, 0), Vector3(16, 0, 16)));
    terrain->SetChunkGrid(16, 16);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // One interior node per depth 1 to 3, each with a texture.
    uint32_t byDepth[4] = {0, 0, 0, 0};
    for (uint32_t i = 1; i < Tree().GetNodeCount(); ++i) {
        Node& node = Tree().GetNode(i);
        // Takes the first node met at each depth. An entry of 0 means none found yet, which is
        // unambiguous because node 0 is the root and the loop starts at 1.
        if (node.Depth == 0 || node.Depth > 3 || byDepth[node.Depth] != 0) continue;
        byDepth[node.Depth] = i;
        node.TextureNames[0] = String("t");
        // A temporary resource fills the slot without any file, so the test can see which slots
        // are emptied.
        node.Textures[0] = static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture));
        ASSERT_NE(node.Textures[0], nullptr);
    }
    // Setting the level changes what HasOwnTextures answers but drops no texture. That takes
    // ApplyTexturesQuality, as the checks after level 4 show: all three are still there.
    Tree().SetTexturesQuality(3);
    EXPECT_FALSE(Tree().HasOwnTextures(Tree().GetNode(byDepth[3])));
    EXPECT_TRUE(Tree().HasOwnTextures(Tree().GetNode(byDepth[2])));
    Tree().SetTexturesQuality(4);
    Tree().ApplyTexturesQuality();
    for (uint32_t d = 1; d <= 3; ++d) EXPECT_NE(Tree().GetNode(byDepth[d]).Textures[0], nullptr) << d;
    Tree().SetTexturesQuality(3);
    Tree().ApplyTexturesQuality();
    // At level 3, of the three depths, only depth 2 keeps its texture; at level 4 all three do.
    EXPECT_EQ(Tree().GetNode(byDepth[1]).Textures[0], nullptr);
    EXPECT_NE(Tree().GetNode(byDepth[2]).Textures[0], nullptr);
    EXPECT_EQ(Tree().GetNode(byDepth[3]).Textures[0], nullptr);
    // Levels above the highest are clamped: 9 becomes 4.
    Tree().SetTexturesQuality(9);
    EXPECT_EQ(Tree().GetTexturesQuality(), 4);
}

TEST_F(TerrainChunkTreeTexturesTest, TheCacheRoadAsksOnceThenLoadsTheCompletedFile) {
    ASSERT_TRUE(folder.Write("Resources/Textures/rock.dds", SmallDDS(2)));
    CacheState cache;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetCacheAddFileCallback(&OnCacheAdd, &cache);
    kernel->SetCacheFileStatusCallback(&OnCacheStatus, &cache);
    // With a data folder set, files are requested through the cache callbacks, and the folder
    // leads the requested URL.
    ASSERT_TRUE(terrain->SetDataFolder(String("site")));
    Name(0, "rock");
    Name(1, "rock2");
    EXPECT_FALSE(Tree().StreamNodeTextures(1));
    ASSERT_EQ(cache.added.size(), 1u);
    // Searched for rather than compared whole, so the recorded name may have something in front of
    // "rock.dds".
    EXPECT_NE(cache.added[0].find("rock.dds|site/Resources/Textures/rock.dds||0"), std::string::npos) << cache.added[0];
    // Another slot whose name merely begins with the pending one's does not take its status.
    cache.status = 1.0f;
    EXPECT_FALSE(Tree().StreamNodeTextures(2));
    EXPECT_EQ(Leaf(1).Textures[0], nullptr);
    // Once the status says complete, the load finishes within this call, without a FileManager
    // update.
    EXPECT_TRUE(Tree().StreamNodeTextures(1));
    EXPECT_NE(Leaf(0).Textures[0], nullptr);
    EXPECT_TRUE(Tree().GetPendingCacheFile().IsEmpty());
    // A texture loaded this way carries no content key; the slot's key stays 0.
    EXPECT_EQ(Leaf(0).TextureKeys[0], 0u);
}

TEST_F(TerrainChunkTreeTexturesTest, UnsafeNamesAndSourcesFetchNothing) {
    CacheState cache;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetCacheAddFileCallback(&OnCacheAdd, &cache);
    kernel->SetCacheFileStatusCallback(&OnCacheStatus, &cache);
    // ".." would climb out of the texture folder, and "?" would start the query part of a URL.
    Name(0, "../x");
    Name(1, "a?b");
    EXPECT_FALSE(Tree().StreamNodeTextures(1));
    EXPECT_FALSE(Tree().StreamNodeTextures(2));
    // A refused source blocks even a plain name such as "rock".
    Tree().SetTextureSource(String("../v"));
    Name(2, "rock");
    EXPECT_FALSE(Tree().StreamNodeTextures(3));
    // Refused names are marked like missing files, so they are not tried again.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_NE(Leaf(k).Flags & TerrainChunkTree::kFlagTextureMissing, 0u) << k;
    EXPECT_TRUE(Tree().GetPendingTextureName().IsEmpty());
    // Through the cache too.
    ASSERT_TRUE(terrain->SetDataFolder(String("site")));
    Name(3, "a#b");
    EXPECT_FALSE(Tree().StreamNodeTextures(4));
    EXPECT_TRUE(cache.added.empty());
    EXPECT_TRUE(Tree().GetPendingCacheFile().IsEmpty());
}

}  // namespace

}  // namespace TerrainChunkTreeTexturesTestFile
