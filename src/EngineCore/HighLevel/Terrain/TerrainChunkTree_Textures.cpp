// The chunk tree's node textures: shared by stored content, kept in a ring, and fetched one at a time for a
// root at once, for other nodes in the background from the packs or the disk, or through the client cache.
#include <cstring>

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The cache road's file name and URL take the slot name after this folder.
constexpr char kCacheTextureFolder[] = "Resources/Textures/";
constexpr char kCacheTextureExtension[] = ".dds";

// Byte-for-byte equality.
bool IsSame(const String& a, const String& b) {
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0;
}

// Without a resource factory the result is null, which the callers handle like a texture that
// could not be loaded.
GFXTexture* GetTexture(const String& name, const String& source) {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory != nullptr ? static_cast<GFXTexture*>(factory->GetResource(kResourceTypeTexture, name, source, false))
                              : nullptr;
}

}  // namespace

// The pointer comes back without a new reference, so the caller must add one before storing it.
// Key 0 stands for content that is not shared and finds nothing.
GFXTexture* TerrainChunkTree::FindTexture(uint32_t key) const {
    uint32_t index = 0;
    if (key == 0 || !m_textureInfos.Find(key, index)) return nullptr;
    return m_textureInfos.GetValueAt(index).Texture;
}

// UseCount counts the node slots that use this content and is separate from the texture's own
// references. If the key is already present, the texture first registered stays.
void TerrainChunkTree::AddTextureInfo(uint32_t key, GFXTexture* texture) {
    if (key == 0) return;
    uint32_t index = 0;
    if (m_textureInfos.Find(key, index)) {
        ++m_textureInfos.GetValueAt(index).UseCount;
        return;
    }
    TextureInfo info;
    info.Texture = texture;
    info.UseCount = 1;
    m_textureInfos.Add(key, info);
}

void TerrainChunkTree::ReleaseTextureInfo(uint32_t key) {
    uint32_t index = 0;
    if (key == 0 || !m_textureInfos.Find(key, index)) return;
    TextureInfo& info = m_textureInfos.GetValueAt(index);
    // The entry goes with its last user, since the table itself takes no reference and would
    // otherwise keep a pointer to a texture that may be gone.
    if (--info.UseCount == 0) m_textureInfos.RemoveAt(index);
}

// The ring's reference keeps a texture alive for a while after its nodes drop it, so coming back
// to a place need not load it again. A texture already in the ring is not added twice and does not
// change its place.
void TerrainChunkTree::KeepRecentTexture(GFXTexture* texture) {
    if (texture == nullptr || m_recentTextures.GetCapacity() == 0) return;
    for (uint32_t i = 0; i < m_recentTextures.GetCount(); ++i) {
        if (*m_recentTextures.GetAt(i) == texture) return;
    }
    if (m_recentTextures.IsFull()) {
        m_recentTextures.Peek()->Release();
        m_recentTextures.Pop();
    }
    texture->AddRef();
    m_recentTextures.Push(texture);
}

// Drops only the rings' references; textures and meshes still used by nodes live on through their
// own.
void TerrainChunkTree::ReleaseCaches() {
    while (!m_recentTextures.IsEmpty()) {
        m_recentTextures.Peek()->Release();
        m_recentTextures.Pop();
    }
    while (!m_meshCache.IsEmpty()) {
        m_meshCache.Peek().Mesh->Release();
        m_meshCache.Pop();
    }
}

void TerrainChunkTree::ReleaseNodeTexture(uint32_t index, uint32_t slot) {
    if (index >= m_nodes.GetCount() || slot >= kTextureSlotCount) return;
    Node& node = *m_nodes[index];
    const String& name = node.TextureNames[slot];
    // A slot can have a preload under way while it holds no texture yet, so this test comes before
    // the one for a loaded texture. The pending path is needed by both calls and is emptied only
    // after them.
    if (!name.IsEmpty() && IsSame(name, m_pendingTextureName)) {
        if (FileManager* files = Kernel::GetInstance()->GetFileManager()) {
            files->CancelPreload(m_pendingTexturePath);
            files->UnloadFile(m_pendingTexturePath);
        }
        m_pendingTexturePath.Empty();
        m_pendingTextureName.Empty();
        node.Flags &= ~(kFlagTexturePreloading << slot);
    }
    if (node.Textures[slot] != nullptr) {
        // The shared entry is given up before the reference, so FindTexture cannot hand out a
        // texture whose last user has released it. Key 0 is ignored there.
        ReleaseTextureInfo(node.TextureKeys[slot]);
        node.TextureKeys[slot] = 0;
        node.Textures[slot]->Release();
        node.Textures[slot] = nullptr;
    }
}

void TerrainChunkTree::SetNodeTextureName(uint32_t index, uint32_t slot, const String& name) {
    if (index >= m_nodes.GetCount() || slot >= kTextureSlotCount) return;
    Node& node = *m_nodes[index];
    if (IsSame(node.TextureNames[slot], name)) return;
    // A replaced texture should not live on in the ring, so the caches are emptied when the slot
    // held one. An unchanged name returns earlier and costs nothing.
    if (node.Textures[slot] != nullptr) ReleaseCaches();
    // This has to come before the new name is stored, because a pending preload is recognised by
    // the old one.
    ReleaseNodeTexture(index, slot);
    node.TextureNames[slot] = name;
    // A new name gets a fresh try even if the old one was marked missing.
    node.Flags &= ~(kFlagTextureMissing << slot);
}

// At quality 4 each node has its own textures. Below that only roots, leaves and nodes at depths
// divisible by 5 - q do: every second depth at 3, every fifth at 0. The rest borrow from an
// ancestor.
bool TerrainChunkTree::HasOwnTextures(const Node& node) const {
    const uint32_t q = m_texturesQuality > 4 ? 4 : m_texturesQuality;
    return q == 4 || node.Parent < 0 || node.IsLeaf() || node.Depth % (5 - q) == 0;
}

// Only releases. Nodes that gain the right to own textures at a higher quality get them later, as
// Update streams for the nodes it draws.
void TerrainChunkTree::ApplyTexturesQuality() {
    for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
        const Node& node = *m_nodes[i];
        if (HasOwnTextures(node) && (node.Flags & kFlagsMissing) == 0) continue;
        for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) ReleaseNodeTexture(i, slot);
    }
}

bool TerrainChunkTree::IsSafeTextureName(const String& name) const {
    // Names come from scene files and scripts and become file paths, cache names and parts of URLs.
    if (!FileUtils::IsSafeRelativePath(name, "Terrain texture")) return false;
    for (uint32_t i = 0; i < name.GetLength(); ++i) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative,
        // fall below 0x20 and cause UTF-8 names to be refused.
        const uint8_t c = static_cast<uint8_t>(name.GetBuffer()[i]);
        // In a URL, '?' starts a query, '#' a fragment and '%' an escape, so a name holding one
        // would ask for something else.
        if (c < 0x20 || c == 0x7F || c == '?' || c == '#' || c == '%') {
            Log::WarningF(kLogCategoryNone, "Terrain texture: the name '%s' is refused",
                          PrintableText(name).GetBuffer());
            return false;
        }
    }
    return true;
}

// The result depends on the load folder on top of the kernel's stack, so the right folder must be
// pushed before the call. A name "a" with source "b" ends in "a@b" plus the extension.
String TerrainChunkTree::MakeTexturePath(const String& name) const {
    Kernel* kernel = Kernel::GetInstance();
    String path = kernel->GetHomePath();
    path += kernel->GetCurrentLoadFolder();
    if (ResourceFactory* factory = kernel->GetResourceFactory()) {
        path += factory->GetRootFolder();
        path += factory->GetTypeFolder(kResourceTypeTexture);
    }
    path += name;
    if (!m_textureSource.IsEmpty()) {
        path += '@';
        path += m_textureSource;
    }
    path += m_textureExtension;
    return path;
}

// Meant to be called again over several updates: one call starts the preload, later ones find the
// file queued, and a last one finds it loaded and makes the texture. It returns true only when the
// slot received its texture in this call.
bool TerrainChunkTree::StreamFromFileManager(uint32_t index, uint32_t slot) {
    Node& node = *m_nodes[index];
    const String& name = node.TextureNames[slot];
    const uint32_t missing = kFlagTextureMissing << slot;
    const uint32_t preloading = kFlagTexturePreloading << slot;
    // One preload runs at a time. A different name waits, while a node asking for the same name
    // may go on.
    if (!m_pendingTextureName.IsEmpty() && !IsSame(m_pendingTextureName, name)) return false;
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (files == nullptr || factory == nullptr) return false;

    // The path and the resource name below are both built from this folder. There must be no early
    // return before the matching PopLoadFolder, or the stack would stay shifted for later users.
    kernel->PushLoadFolder(m_loadFolder);
    const String path = MakeTexturePath(name);
    String resourceName = kernel->GetCurrentLoadFolder();
    resourceName += name;
    // The checksum serves as the sharing key, so slots with different names but equal content can
    // use one texture.
    const uint32_t key = files->GetPackFileCRC(path);
    bool isObtained = false;
    auto forgetPending = [&]() {
        m_pendingTextureName.Empty();
        m_pendingTexturePath.Empty();
    };
    auto store = [&](GFXTexture* texture, bool keepRecent) {
        // The key is kept on the node and counted in the table together, so that
        // ReleaseNodeTexture can later undo exactly this use.
        node.Textures[slot] = texture;
        node.TextureKeys[slot] = key;
        AddTextureInfo(key, texture);
        if (keepRecent) KeepRecentTexture(texture);
        isObtained = true;
    };
    if (GFXTexture* shared = FindTexture(key)) {
        // The table lends its pointer without a reference, so this slot takes its own.
        shared->AddRef();
        store(shared, false);
        node.Flags &= ~preloading;
        forgetPending();
    } else if (factory->IsResourceLoaded(kResourceTypeTexture, resourceName, m_textureSource)) {
        GFXTexture* texture = GetTexture(resourceName, m_textureSource);
        if (texture != nullptr) {
            store(texture, true);
        } else {
            node.Flags |= missing;
        }
        node.Flags &= ~preloading;
        forgetPending();
    } else if (files->IsFileMissing(path)) {
        // The missing flag ends the attempts for this slot; SetNodeTextureName clears it when the
        // name changes.
        node.Flags = (node.Flags | missing) & ~preloading;
        forgetPending();
    } else if (files->IsFileQueued(path)) {
        // Still arriving.
    } else if (files->IsFileLoaded(path)) {
        node.Flags &= ~preloading;
        forgetPending();
        GFXTexture* texture = GetTexture(resourceName, String());
        if (texture != nullptr) {
            store(texture, true);
        } else {
            node.Flags |= missing;
        }
    } else if (files->PreloadFile(path)) {
        // Remembering name and path makes other names wait and lets ReleaseNodeTexture cancel this
        // preload.
        m_pendingTextureName = name;
        m_pendingTexturePath = path;
        node.Flags |= preloading;
    } else {
        node.Flags = (node.Flags | missing) & ~preloading;
        forgetPending();
    }
    kernel->PopLoadFolder();
    return isObtained;
}

bool TerrainChunkTree::LoadCachedTexture(Node& node, uint32_t slot) {
    GFXTexture* texture = GetTexture(node.TextureNames[slot], String());
    // The place for a file in flight is freed whether or not the texture loads, so a broken file
    // cannot block the next one.
    m_pendingCacheFile.Empty();
    if (texture == nullptr) {
        node.Flags |= kFlagTextureMissing << slot;
        return false;
    }
    // Textures from the cache are not shared by content: their key stays 0.
    node.Textures[slot] = texture;
    node.TextureKeys[slot] = 0;
    KeepRecentTexture(texture);
    return true;
}

// Claims the single download place for this slot or, if the slot's file already has it, checks how
// far it has come. It returns true only once the texture is on the node.
bool TerrainChunkTree::StreamFromCache(uint32_t index, uint32_t slot) {
    Node& node = *m_nodes[index];
    Kernel* kernel = Kernel::GetInstance();
    String fileName = node.TextureNames[slot];
    fileName += kCacheTextureExtension;
    if (m_pendingCacheFile.IsEmpty()) {
        m_pendingCacheFile = fileName;
        const float status = kernel->CacheGetFileStatus(m_pendingCacheFile);
        // Before a request, a negative status means the cache does not have the file, so it is
        // asked for. The same status after the request is taken as failure below.
        if (status < 0.0f) {
            String url = m_terrain->GetDataFolder();
            url += kCacheTextureFolder;
            url += m_pendingCacheFile;
            kernel->CacheAddFile(m_pendingCacheFile, url, String(), false);
            return false;
        }
        // A file already in the cache loads at once. One partly there keeps the place and is
        // looked at again on a later call.
        return status >= 1.0f && LoadCachedTexture(node, slot);
    }
    // The one file in flight belongs to this slot only when its name is exactly the slot's file.
    if (!IsSame(m_pendingCacheFile, fileName)) return false;
    const float status = kernel->CacheGetFileStatus(m_pendingCacheFile);
    if (status < 0.0f) {
        m_pendingCacheFile.Empty();
        node.Flags |= kFlagTextureMissing << slot;
        return false;
    }
    return status >= 1.0f && LoadCachedTexture(node, slot);
}

// Root nodes fetch all their slots at once in this call. Other nodes go through the client cache
// if the terrain has a data folder and through the file manager if not, and stop at the first
// texture obtained.
bool TerrainChunkTree::StreamNodeTextures(uint32_t index) {
    if (index >= m_nodes.GetCount()) return false;
    Node& node = *m_nodes[index];
    const bool isRoot = node.Parent < 0;
    const bool useCache = !isRoot && m_terrain != nullptr && !m_terrain->GetDataFolder().IsEmpty();
    bool isObtained = false;
    for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) {
        const String& name = node.TextureNames[slot];
        const uint32_t missing = kFlagTextureMissing << slot;
        if (node.Textures[slot] != nullptr || name.IsEmpty() || (node.Flags & missing) != 0) continue;
        // A name or source that could leave the texture folder, or change a cache name or URL, is never fetched.
        const bool usesSource = !isRoot && !useCache && !m_textureSource.IsEmpty();
        if (!IsSafeTextureName(name) || (usesSource && !IsSafeTextureName(m_textureSource))) {
            // A refused name is marked like a missing file, so it is neither checked nor logged
            // again on later calls.
            node.Flags |= missing;
            continue;
        }
        if (isRoot) {
            String resourceName = Kernel::GetInstance()->GetCurrentLoadFolder();
            resourceName += name;
            GFXTexture* texture = GetTexture(resourceName, String());
            if (texture == nullptr) {
                node.Flags |= missing;
                continue;
            }
            // Loaded without a content key, so it does not enter the shared table. With the roots
            // filled first, the nodes below have something to borrow.
            node.Textures[slot] = texture;
            KeepRecentTexture(texture);
            isObtained = true;
            continue;
        }
        if (useCache) {
            // Returning on success limits a node below the root to one new texture per call, which
            // Update's interval relies on to spread the work.
            if (StreamFromCache(index, slot)) return true;
            continue;
        }
        if (StreamFromFileManager(index, slot)) return true;
    }
    return isObtained;
}

}  // namespace EngineCore
}  // namespace Nalvora
