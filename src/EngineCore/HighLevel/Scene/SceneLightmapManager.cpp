// The scene's lightmaps: entries, textures under the size limit, the scene file section, resizing and the
// TGA import and export.
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"

#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Kernel client kind of the editor, the only one that keeps the pixels.
constexpr int32_t kClientKindEditor = 0;
// Pixel format of R, G, B bytes for texture creation and conversion; R, G, B, A bytes.
constexpr uint8_t kPixelFormatRGB = 1;
constexpr uint8_t kPixelFormatRGBA = 3;
// zlib never expands data by more than this factor, so a stream cannot claim more output than this many
// times its own size.
constexpr uint64_t kMaxInflateRatio = 1032;

// A scratch or kept block of the manager.
uint8_t* AllocBlock(uint64_t size) {
    // Memory takes 32-bit sizes, so a larger request is refused here instead of being cut down by
    // the cast. 65535 x 65535 pixels of 3 bytes need about 12.9 billion bytes and give null.
    // Callers treat null as out of memory, and a size of 0 ends the same way.
    if (size == 0 || size > 0xFFFFFFFFull) return nullptr;
    return static_cast<uint8_t*>(Q3V_ALLOC(static_cast<uint32_t>(size), kMemoryTagTextures));
}

// The size must be the one the block was allocated with, so callers compute it again from the same
// dimensions. A null block is ignored, which lets them free an optional buffer without a test.
void FreeBlock(uint8_t* block, uint64_t size) {
    if (block != nullptr) Memory::Free(block, static_cast<uint32_t>(size), kMemoryTagTextures);
}

// The mesh instance of a shape object that has a mesh, or null.
GFXMeshInstance* MeshInstanceOf(const Object* object) {
    // The type flag is tested before the shape attributes are asked for. Callers may rely on
    // GetMesh being non-null whenever the result is.
    if (object == nullptr || (object->GetTypeFlags() & kTypeShape) == 0) return nullptr;
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr && instance->GetMesh() != nullptr ? instance : nullptr;
}

// The power of two nearest the value, the lower one on a tie (value above 0).
uint32_t NearestPowerOfTwo(uint32_t value) {
    // The loop ends with the largest power of two not above the value, and comparing with value /
    // 2 keeps the doubling from overflowing. For 100, lower is 64 and upper 128; 28 is less than
    // 36, so 128 wins. For 96 both distances are 32 and 64 is returned.
    uint32_t lower = 1;
    while (lower <= value / 2) lower *= 2;
    if (lower == value) return value;
    const uint64_t upper = uint64_t(lower) * 2;
    if (upper - value < value - lower && upper <= 0x80000000ull) return static_cast<uint32_t>(upper);
    return lower;
}

// Makes the texture at width x height from R, G, B pixels (one level, static) and hands it to the instance.
void CreateAndAttach(GFXTexture* texture, uint16_t width, uint16_t height, const uint8_t* rgb,
                     GFXMeshInstance* instance) {
    // The instance is given the texture only once its creation has succeeded, so a failure leaves
    // the instance's lightmap as it was. A null instance still gets the texture filled.
    if (texture->Create24(width, height, 1, 0, 0, 0, rgb, kPixelFormatRGB, 1) && instance != nullptr) {
        instance->SetLightmap(texture);
    }
}

}  // namespace

SceneLightmapManager::~SceneLightmapManager() { Clear(); }

// Releases what the entry owns: its pixel block and its reference to the texture. The block's size
// is worked out from kind, width and height, so these must describe the pixels held at this
// moment. The pointers are cleared, which makes a second call harmless.
void SceneLightmapManager::FreeEntry(Lightmap& entry) {
    if (entry.pixels != nullptr) {
        FreeBlock(entry.pixels, GetPixelByteCount(entry.kind, entry.width, entry.height));
        entry.pixels = nullptr;
    }
    if (entry.texture != nullptr) {
        entry.texture->Release();
        entry.texture = nullptr;
    }
}

// The map holds plain pointers, so each entry is freed before the map drops them.
void SceneLightmapManager::Clear() {
    for (uint32_t i = 0; i < m_lightmaps.GetCount(); ++i) FreeEntry(m_lightmaps.GetValueAt(i));
    m_lightmaps.Clear(true);
}

// The pointer leads into the map's own storage, so use it before the next insertion or removal.
const SceneLightmapManager::Lightmap* SceneLightmapManager::FindLightmap(uint32_t objectID) const {
    uint32_t index;
    return m_lightmaps.Find(objectID, index) ? &m_lightmaps.GetValueAt(index) : nullptr;
}

uint64_t SceneLightmapManager::GetPixelByteCount(uint32_t kind, uint32_t width, uint32_t height) {
    // The product is widened before multiplying, since two 16-bit sides times 3 can exceed 32
    // bits. A 256 x 128 lightmap takes 65536 bytes as RGB565 and 98304 in the other kind.
    return uint64_t(width) * height * (kind == kKindRGB565 ? 2u : 3u);
}

uint32_t SceneLightmapManager::GetSizeLimit() {
    Kernel* kernel = Kernel::GetInstance();
    const GFXDevice* device = kernel->GetGraphicDevice();
    const uint32_t deviceMaximum = device != nullptr ? device->GetCaps().maxTextureSize : 0;
    const Game* game = kernel->GetCurrentGame();
    // Without a running game there is no option to read, and the device's limit stands alone. With
    // no device either, the result is 0.
    if (game == nullptr) return deviceMaximum;
    const uint32_t option = game->GetOption(kOptionMaxLightmapSize);
    // Zero means that lightmaps are switched off: SetLightmap then detaches the instance's
    // lightmap instead of making a texture.
    if (option == 0) return 0;
    const uint32_t rounded = NearestPowerOfTwo(option);
    // The smaller of the rounded option and the device limit. An option of 3000 rounds to 2048; a
    // device limit of 8192 gives 2048, one of 1024 gives 1024.
    return deviceMaximum >= rounded ? rounded : deviceMaximum;
}

bool SceneLightmapManager::SetLightmap(uint32_t objectID, uint32_t kind, uint16_t width, uint16_t height,
                                       const uint8_t* pixels) {
    // The old entry goes first, so it is lost even when this call then returns false. The pixels
    // passed in must therefore not be the block that entry owns.
    RemoveLightmap(objectID);
    Object* object = m_scene != nullptr ? m_scene->FindObject(objectID) : nullptr;
    GFXMeshInstance* instance = MeshInstanceOf(object);
    if (instance == nullptr) return false;
    uint32_t index;
    // The entry is inserted before the texture and the pixels exist. Failures further down leave
    // it in the map with whatever could be made, and the call still returns true.
    if (!m_lightmaps.InsertEmpty(objectID, index)) return false;
    Lightmap& entry = m_lightmaps.GetValueAt(index);
    entry.kind = kind;
    entry.width = width;
    entry.height = height;
    // The entry keeps this reference until FreeEntry or ResizeLightmaps releases it.
    entry.texture = static_cast<GFXTexture*>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceTypeTexture));

    if (entry.texture != nullptr && pixels != nullptr && width > 0 && height > 0) {
        // The texture is always made from R, G, B bytes.
        const uint64_t rgbSize = uint64_t(width) * height * 3;
        uint8_t* expanded = nullptr;
        const uint8_t* rgb = pixels;
        if (kind == kKindRGB565) {
            expanded = AllocBlock(rgbSize);
            if (expanded != nullptr) {
                ImageUtils::ConvertRGB565ToRGB888(width, height, 3, reinterpret_cast<const uint16_t*>(pixels),
                                                  expanded);
            }
            // When the scratch block could not be allocated this is null, and the texture step
            // below is skipped.
            rgb = expanded;
        }
        if (rgb != nullptr) {
            const uint32_t limit = GetSizeLimit();
            if (limit == 0) {
                instance->SetLightmap(nullptr);
            } else if (width <= limit && height <= limit) {
                CreateAndAttach(entry.texture, width, height, rgb, instance);
            } else {
                // Each side is held to the limit by itself, so the proportions can change: 2048 x
                // 512 under a limit of 1024 becomes 1024 x 512. Only the texture shrinks; the
                // entry keeps the full width and height, which describe its pixels.
                const uint16_t w = static_cast<uint16_t>(width < limit ? width : limit);
                const uint16_t h = static_cast<uint16_t>(height < limit ? height : limit);
                const uint64_t scaledSize = uint64_t(w) * h * 3;
                uint8_t* scaled = AllocBlock(scaledSize);
                if (scaled != nullptr) {
                    ImageUtils::ScaleImage(width, height, 3, rgb, w, h, scaled, 0);
                    CreateAndAttach(entry.texture, w, h, scaled, instance);
                    FreeBlock(scaled, scaledSize);
                }
            }
        }
        // Null unless the pixels were RGB565, in which case this frees the expanded copy.
        FreeBlock(expanded, rgbSize);
    }

    // Outside the editor the pixels are not kept. ExportLightmap then returns false,
    // ResizeLightmaps passes the entry over and Save writes it with a byte count of 0.
    if (Kernel::GetInstance()->GetClientKind() != kClientKindEditor || pixels == nullptr) return true;
    const uint64_t size = GetPixelByteCount(kind, width, height);
    // The copy stays in the kind it came in, not in the expanded form, so Save writes back the
    // same bytes. The caller keeps ownership of its own buffer.
    entry.pixels = AllocBlock(size);
    if (entry.pixels != nullptr) std::memcpy(entry.pixels, pixels, static_cast<size_t>(size));
    return true;
}

void SceneLightmapManager::RemoveLightmap(uint32_t objectID) {
    uint32_t index;
    if (!m_lightmaps.Find(objectID, index)) return;
    FreeEntry(m_lightmaps.GetValueAt(index));
    m_lightmaps.RemoveAt(index);
}

// A lightmap counts as used when its object still has a mesh instance with the lightmap UV option
// and at least one subset has a lightmap UV buffer. Without a scene no lightmap is used, so
// RemoveUnusedLightmaps would empty the map.
bool SceneLightmapManager::IsLightmapUsed(uint32_t objectID) const {
    const Object* object = m_scene != nullptr ? m_scene->FindObject(objectID) : nullptr;
    const GFXMeshInstance* instance = MeshInstanceOf(object);
    if (instance == nullptr || (instance->GetOptions() & GFXMeshInstance::kOptionLightmapUVs) == 0) return false;
    const uint32_t subsets = instance->GetMesh()->GetSubsetCount();
    for (uint32_t subset = 0; subset < subsets; ++subset) {
        if (instance->GetSubsetLightmapUVBuffer(subset) != nullptr) return true;
    }
    return false;
}

bool SceneLightmapManager::RemoveUnusedLightmaps() {
    // The index moves on only past a kept entry, because after a removal the next entry stands at
    // the same index.
    for (uint32_t i = 0; i < m_lightmaps.GetCount();) {
        if (IsLightmapUsed(m_lightmaps.GetKeyAt(i))) {
            ++i;
        } else {
            FreeEntry(m_lightmaps.GetValueAt(i));
            m_lightmaps.RemoveAt(i);
        }
    }
    return true;
}

bool SceneLightmapManager::ResizeLightmaps(uint32_t maximum) {
    for (uint32_t i = 0; i < m_lightmaps.GetCount(); ++i) {
        Lightmap& entry = m_lightmaps.GetValueAt(i);
        // Only entries with kept RGB pixels can be scaled here. RGB565 entries and those whose
        // pixels were not kept stay as they are.
        if (entry.pixels == nullptr || entry.texture == nullptr || entry.kind != kKindRGB) continue;
        if (entry.width <= maximum && entry.height <= maximum) continue;
        const uint16_t w = static_cast<uint16_t>(entry.width < maximum ? entry.width : maximum);
        const uint16_t h = static_cast<uint16_t>(entry.height < maximum ? entry.height : maximum);
        const uint64_t size = uint64_t(w) * h * 3;
        uint8_t* pixels = AllocBlock(size);
        // A failed allocation leaves the entry untouched at its old size. A maximum of 0 ends here
        // too, since it gives a block size of 0.
        if (pixels == nullptr) continue;
        ImageUtils::ScaleImage(entry.width, entry.height, 3, entry.pixels, w, h, pixels, 0);
        const uint16_t oldWidth = entry.width;
        const uint16_t oldHeight = entry.height;
        // The old block is freed with the old dimensions, so this has to come before width and
        // height are overwritten.
        FreeBlock(entry.pixels, GetPixelByteCount(entry.kind, entry.width, entry.height));
        entry.pixels = pixels;
        entry.width = w;
        entry.height = h;
        // A fresh texture takes the old one's place. If none can be created the entry keeps its
        // scaled pixels with a null texture, and later calls skip it.
        entry.texture->Release();
        entry.texture = static_cast<GFXTexture*>(
            Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceTypeTexture));
        if (entry.texture != nullptr) {
            const Object* object = m_scene != nullptr ? m_scene->FindObject(m_lightmaps.GetKeyAt(i)) : nullptr;
            CreateAndAttach(entry.texture, w, h, pixels, MeshInstanceOf(object));
        }
        Log::MessageF(0, "Resized light map from %dx%d to %dx%d for object %s", oldWidth, oldHeight, w, h,
                      "Unknown");
    }
    return true;
}

// Accepts TGA images of 3 or 4 bytes per pixel with sides from 1 to 65535, reduces them to RGB and
// hands them to SetLightmap. The result is false when a step fails or the object has no mesh to
// carry the lightmap.
bool SceneLightmapManager::ImportLightmap(uint32_t objectID, const String& path) {
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true)) return false;
    // This points into the file's own buffer, so the file stays open until decoding is done.
    const uint8_t* data = file.GetConstBuffer().GetData();
    const uint32_t size = file.GetConstBuffer().GetSize();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    bool result = false;
    if (ImageUtils::GetTGAInfo(data, size, width, height, bytesPerPixel) && width > 0 && height > 0 &&
        width <= 0xFFFF && height <= 0xFFFF && (bytesPerPixel == 3 || bytesPerPixel == 4)) {
        const uint64_t rgbSize = uint64_t(width) * height * 3;
        const uint64_t decodedSize = uint64_t(width) * height * bytesPerPixel;
        uint8_t* decoded = AllocBlock(decodedSize);
        // With 3 bytes per pixel the decoded block already is the RGB image and both names share
        // it. With 4, a 1024 x 1024 image decodes into 4194304 bytes and is converted into a
        // second block of 3145728.
        uint8_t* rgb = bytesPerPixel == 3 ? decoded : AllocBlock(rgbSize);
        if (decoded != nullptr && rgb != nullptr && ImageUtils::DecodeTGA(data, size, width, height, decoded) &&
            (bytesPerPixel == 3 ||
             ImageUtils::ConvertPixels(width, height, decoded, kPixelFormatRGBA, rgb, kPixelFormatRGB))) {
            result = SetLightmap(objectID, kKindRGB, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                 rgb);
        }
        // The shared block must be freed only once. SetLightmap has made its own copy of any
        // pixels it keeps, so both blocks can go.
        if (rgb != decoded) FreeBlock(rgb, rgbSize);
        FreeBlock(decoded, decodedSize);
    }
    file.Close();
    return result;
}

// Writes the kept pixels at their full size, not the texture, which may have been scaled down to
// the size limit.
bool SceneLightmapManager::ExportLightmap(uint32_t objectID, const String& path) {
    const Lightmap* entry = FindLightmap(objectID);
    if (entry == nullptr || entry->pixels == nullptr) return false;
    const uint64_t rgbSize = uint64_t(entry->width) * entry->height * 3;
    uint8_t* expanded = nullptr;
    const uint8_t* rgb = entry->pixels;
    if (entry->kind == kKindRGB565) {
        expanded = AllocBlock(rgbSize);
        if (expanded == nullptr) return false;
        ImageUtils::ConvertRGB565ToRGB888(entry->width, entry->height, 3,
                                          reinterpret_cast<const uint16_t*>(entry->pixels), expanded);
        rgb = expanded;
    }
    const bool result = ImageUtils::SaveTGAFile(path.GetBuffer(), entry->width, entry->height, 3, rgb, true, false);
    FreeBlock(expanded, rgbSize);
    return result;
}

bool SceneLightmapManager::Save(File& file) {
    // This runs before the count is written, so the count matches the entries that follow.
    RemoveUnusedLightmaps();
    file.WriteUInt8(kSectionVersion).WriteUInt32(m_lightmaps.GetCount());
    for (uint32_t i = 0; i < m_lightmaps.GetCount(); ++i) {
        const Lightmap& entry = m_lightmaps.GetValueAt(i);
        file.WriteUInt32(m_lightmaps.GetKeyAt(i))
            .WriteUInt8(static_cast<uint8_t>(entry.kind))
            .WriteUInt16(entry.width)
            .WriteUInt16(entry.height);
        // The cast loses nothing, because AllocBlock never hands out a block larger than 32 bits
        // can count.
        const uint32_t byteCount =
            entry.pixels != nullptr ? static_cast<uint32_t>(GetPixelByteCount(entry.kind, entry.width, entry.height))
                                    : 0;
        file.WriteUInt32(byteCount);
        // With a byte count of 0 nothing follows the entry's header, and Load goes straight on to
        // the next one.
        if (byteCount != 0) file.WriteCompressed(entry.pixels, 1, byteCount);
    }
    return true;
}

// Adds to the entries already held; an object ID that occurs again replaces its earlier entry. The
// scene's objects must exist by now, because SetLightmap refuses an ID without a mesh. The result
// is true even when the section ends early, with the entries read up to that point kept.
bool SceneLightmapManager::Load(File& file) {
    uint8_t version = 0;
    uint32_t count = 0;
    file.ReadUInt8(version).ReadUInt32(count);
    // The failure test ends the loop at the end of the data, however large the count claims to be.
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        uint32_t objectID = 0;
        uint8_t kind = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint32_t byteCount = 0;
        file.ReadUInt32(objectID).ReadUInt8(kind).ReadUInt16(width).ReadUInt16(height).ReadUInt32(byteCount);
        if (file.HasReadFailed() || byteCount == 0) continue;
        // The pixels that follow: raw before version 2, else a compressed block behind its size.
        uint64_t storedSize = byteCount;
        if (version >= 2) {
            // The compressed size is only peeked at: the position is put back because
            // ReadCompressed reads that size itself. The 4 added below stands for these size
            // bytes.
            const uint32_t at = file.GetPosition();
            uint32_t compressedSize = 0;
            file.ReadUInt32(compressedSize);
            file.SetPosition(at);
            storedSize = 4 + uint64_t(compressedSize);
        }
        const bool known = kind == kKindRGB || kind == kKindRGB565;
        // The stored count must agree with the dimensions, since SetLightmap computes its read
        // size from them. A 64 x 64 lightmap must claim 12288 bytes as RGB or 8192 as RGB565.
        const bool consistent = known && byteCount == GetPixelByteCount(kind, width, height);
        // Only a block the section holds whole is allocated: no count can outgrow the bytes behind it.
        const bool present = storedSize <= file.GetRemainingSize() &&
                             (version < 2 || uint64_t(byteCount) <= (storedSize - 4) * kMaxInflateRatio);
        // An unusable entry is stepped over as a whole, so that the next header is read from the
        // right place. If its block runs past the end of the section there is no next header, and
        // loading stops. As an example of the ratio test, 12288 bytes need at least 12 compressed
        // ones: 12 x 1032 is 12384, while 11 x 1032 is only 11352.
        if (!consistent || !present) {
            if (storedSize > file.GetRemainingSize()) break;
            file.SetPosition(file.GetPosition() + static_cast<uint32_t>(storedSize));
            continue;
        }
        uint8_t* pixels = AllocBlock(byteCount);
        if (pixels == nullptr) {
            file.SetPosition(file.GetPosition() + static_cast<uint32_t>(storedSize));
            continue;
        }
        if (version < 2) {
            file.Read(pixels, 1, byteCount);
        } else {
            file.ReadCompressed(pixels, 1, byteCount);
        }
        // A block that failed to read is dropped rather than shown half filled. SetLightmap copies
        // what it keeps, so the block is freed either way.
        if (!file.HasReadFailed()) SetLightmap(objectID, kind, width, height, pixels);
        FreeBlock(pixels, byteCount);
    }
    return true;
}

// --- Static vertex lighting ---

namespace {

// Light kinds and the flags the baking reads.
constexpr uint16_t kPointLight = 1;
constexpr uint16_t kDirectionalLight = 2;
constexpr uint32_t kLightScopeMask = 0x18;

// The pointers are borrowed from the scene, so the record is good only within one baking call.
struct BakedLight {
    const Object* object;
    const ObjectLightAttributes* attributes;
    Vector3 vector;       // a point light's position, a directional light's direction of travel
    float squaredReach;   // 0 for directional lights
};

// Whether the light's scope takes in the target.
bool IsInScope(uint32_t flags, const Object* light, const Object* target) {
    const Object* parent = light->GetParent();
    // The two scope bits combine: 0x8 takes in the light's parent itself, 0x10 what lies below
    // that parent, and 0x18 both. With neither bit the light reaches everything. A light without a
    // parent reaches nothing in the three scoped cases.
    switch (flags & kLightScopeMask) {
        case 0x8: return parent == target;
        case 0x10: return parent != nullptr && Object::IsAncestorOf(parent, target);
        case 0x18: return parent == target || (parent != nullptr && Object::IsAncestorOf(parent, target));
        default: return true;
    }
}

// Channel by channel sum of two packed colours, each channel held at 255.
uint32_t AddColors(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    // Adding byte by byte keeps a full channel from carrying into its neighbour: 0xF0 + 0x20 would
    // be 0x110 and is held at 0xFF.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
        result |= (sum > 255u ? 255u : sum) << shift;
    }
    return result;
}

}  // namespace

// Bakes in three passes: it gathers the lights that can reach the object, sums a colour for each
// vertex into a scratch array, then copies the array into the colour buffer. The checks and the
// reservation come before the last pass, so a false result means no colour was written.
bool SceneLightmapManager::ComputeMeshSubsetVertexColors(uint32_t objectID, uint32_t subset) {
    Object* object = m_scene != nullptr ? m_scene->FindObject(objectID) : nullptr;
    if (object == nullptr) return false;
    // The positions, normals and bounds used below are global, so the transforms must be current
    // first.
    object->UpdateHierarchyTransforms(false);
    GFXMeshInstance* instance = MeshInstanceOf(object);
    if (instance == nullptr || subset >= instance->GetMesh()->GetSubsetCount()) return false;
    if ((instance->GetOptions() & GFXMeshInstance::kOptionVertexColors) == 0) return false;
    GFXVertexBuffer* colors = instance->GetSubsetVertexColorBuffer(subset);
    const GFXMeshSubset* meshSubset = instance->GetMesh()->GetSubset(subset);
    GFXVertexBuffer* vertices = meshSubset != nullptr ? meshSubset->GetVertexBuffer() : nullptr;
    const GFXMaterial* material = instance->GetSubsetMaterial(subset);
    if (colors == nullptr || vertices == nullptr || material == nullptr ||
        (material->GetFlags() & kMaterialFlagBakedLighting) == 0) {
        return false;
    }
    const uint32_t count = vertices->GetVertexCount();
    // The two buffers are walked with one index, so they must have the same number of vertices.
    if (count == 0 || colors->GetVertexCount() != count || !colors->HasComponent(kGFXVertexColor) ||
        !vertices->HasComponent(kGFXVertexPosition)) {
        return false;
    }
    const uint8_t vertexLock = vertices->GetLockMode();
    const uint8_t colorLock = colors->GetLockMode();
    // Vertices held for writing, or colours held for reading, cannot be used here. A lock that
    // already has the right mode is reused, and it is left in place at the end.
    if (vertexLock == kLockModeWrite || vertexLock == kLockModeReadWrite || colorLock == kLockModeRead ||
        colorLock == kLockModeReadWrite) {
        return false;
    }
    // A lock already held must cover the buffer from its first vertex.
    const bool lockVertices = vertexLock != kLockModeRead;
    const bool lockColors = colorLock != kLockModeWrite;
    if ((!lockVertices && vertices->GetLockPointer() != vertices->GetData()) ||
        (!lockColors && colors->GetLockPointer() != colors->GetData())) {
        return false;
    }
    // Releases only the locks this call took; the flags tell which, so a lock held by the caller
    // survives.
    auto unlock = [&](bool vertexLocked, bool colorLocked) {
        if (colorLocked) colors->Unlock();
        if (vertexLocked) vertices->Unlock();
    };
    if (lockVertices && !vertices->Lock(kLockModeRead, 0, 0, 0)) return false;
    if (lockColors && !colors->Lock(kLockModeWrite, 0, 0, 0)) {
        unlock(lockVertices, false);
        return false;
    }
    Array<uint32_t> accumulators;
    // Room for all the colours is reserved before any light is looked at, so a shortage of memory
    // shows up here.
    if (!accumulators.Grow(count)) {
        unlock(lockVertices, lockColors);
        return false;
    }

    // The lights that may reach the object's bounding sphere.
    Array<BakedLight> lights;
    lights.Grow(64);
    const Sphere& bounds = object->GetBoundingSphere();
    Scene::ObjectIterator walk(m_scene);
    for (Object* light = walk.First(kTypeLight); light != nullptr; light = walk.Next()) {
        const ObjectLightAttributes* attributes = light->GetLightAttributes();
        if (attributes == nullptr || !light->IsVisible() ||
            (attributes->GetClipMask() & instance->GetLightMask()) == 0) {
            continue;
        }
        // Dynamic and skipped lights are left out of the bake. The colour test ignores the low
        // byte, since a light whose upper three channels are 0 adds nothing visible.
        const uint32_t flags = attributes->GetFlags();
        if ((flags & kLightActive) == 0 || (flags & (kLightSkipped | kLightDynamic)) != 0 ||
            (attributes->GetColor() & 0xFFFFFF00u) == 0 || !IsInScope(flags, light, object)) {
            continue;
        }
        BakedLight baked{light, attributes, Vector3(), 0.0f};
        if (attributes->GetKind() == kDirectionalLight) {
            // The light travels against its own Z axis. It has no position, so it is listed
            // without a distance test.
            baked.vector = light->GetTransform().GetZAxis(kGlobalSpace) * -1.0f;
            lights.Add(baked);
            continue;
        }
        const float range = attributes->GetScaledRange();
        const Vector3 position = light->GetTransform().GetTranslation(kGlobalSpace);
        const float squared = (position - bounds.center).GetSquaredLength();
        baked.vector = position;
        if (flags & kLightAttenuation) {
            const float q = std::fmax(attributes->GetAttenuationQuadratic(), 0.0f);
            const float l = std::fmax(attributes->GetAttenuationLinear(), 0.001f);
            const float k = std::fmax(attributes->GetAttenuationCutOff(), 0.001f);
            // The distance at which the attenuation range / ((q * d + l) * d) falls to the cut-off
            // k, found as the positive root of q * d * d + l * d = range / k. With q 1, l 3, range
            // 10 and k 1 it is (7 - 3) / 2 = 2, and at 2 the attenuation is 10 / 10 = 1. When q is
            // almost 0 the linear form avoids dividing by it.
            const float reach =
                q >= 1e-6f ? (std::sqrt(l * l + 4.0f * q * range / k) - l) / (2.0f * q) : range / (k * l);
            // The negated comparison also drops the light when a value is NaN, which a plain "less
            // or equal" would let through.
            if (!(reach > std::sqrt(squared) - bounds.radius)) continue;
            baked.squaredReach = reach * reach;
        } else {
            // Comparing squares saves the root. With range 10 and radius 2, a light 11 away passes
            // (121 < 144) and one 13 away does not (169).
            if (!(squared < (range + bounds.radius) * (range + bounds.radius))) continue;
            baked.squaredReach = range * range;
        }
        lights.Add(baked);
    }

    // The colour of a vertex that no light reaches: material ambient times scene ambient, plus the
    // emissive colour, held at 255 per channel.
    const uint32_t base = AddColors(MultiplyColors(material->GetAmbientColor(), m_scene->GetSettings().ambientColor),
                                    material->GetEmissiveColor());
    const uint32_t diffuse = material->GetDiffuseColor();
    const uint8_t* source = vertices->GetLockPointer();
    const uint32_t stride = vertices->GetStride();
    const uint8_t positionOffset = vertices->GetComponentOffset(kGFXVertexPosition);
    const bool hasNormals = vertices->HasComponent(kGFXVertexNormal);
    const uint8_t normalOffset = vertices->GetComponentOffset(kGFXVertexNormal);
    const Transform& transform = object->GetTransform();
    for (uint32_t i = 0; i < count; ++i) {
        Vector3 p;
        // Copied out byte by byte because a component's offset and stride need not suit a float's
        // alignment.
        std::memcpy(&p, source + size_t(i) * stride + positionOffset, sizeof(float) * 3);
        transform.LocalToGlobal(p, true, true, true, true);
        // Without normals this stays zero, each dot product below is 0, and the vertex keeps the
        // base colour.
        Vector3 n(0.0f, 0.0f, 0.0f);
        if (hasNormals) {
            std::memcpy(&n, source + size_t(i) * stride + normalOffset, sizeof(float) * 3);
            transform.LocalToGlobal(n, false, true, true, true);
            // The transform can change the length, and the dot products below need a unit vector.
            n = Normalized(n);
        }
        uint32_t color = base;
        for (const BakedLight& light : lights) {
            float c = 0.0f;
            const uint32_t flags = light.attributes->GetFlags();
            if (light.attributes->GetKind() == kPointLight) {
                const Vector3 at = light.object->GetTransform().GetTranslation(kGlobalSpace);
                const float squared = (at - p).GetSquaredLength();
                // The gathering pass tested the whole bounding sphere; this tests the single
                // vertex, which may still lie out of reach.
                if (!(squared < light.squaredReach)) continue;
                const float range = light.attributes->GetScaledRange();
                const float distance = std::sqrt(squared);
                // The cosine between the normal and the direction to the light. Surfaces turned
                // away or almost edge-on are dropped at 0.001.
                c = Dot(Normalized(light.vector - p), n);
                if (!(c > 0.001f)) continue;
                if (flags & kLightAttenuation) {
                    // This factor can exceed 1 close to the light: q 1, l 3 and range 10 give 10 /
                    // 4 = 2.5 at distance 1. The channel clamp below holds the result. At or under
                    // the cut-off the light adds nothing at all.
                    const float a = range / ((light.attributes->GetAttenuationQuadratic() * distance +
                                              light.attributes->GetAttenuationLinear()) *
                                             distance);
                    if (!(a > light.attributes->GetAttenuationCutOff())) continue;
                    c *= a;
                } else if (flags & kLightSquaredFalloff) {
                    // At half the range this falloff gives 0.5 x 0.5 = 0.25, while the default one
                    // below gives 1 - 0.25 = 0.75. Both reach 0 at the range itself.
                    const float f = 1.0f - distance / range;
                    c *= f * f;
                } else {
                    c *= 1.0f - (distance / range) * (distance / range);
                }
            } else if (light.attributes->GetKind() == kDirectionalLight) {
                // The vector points the way the light travels, so the sign is turned to make
                // surfaces facing the light positive.
                c = -Dot(light.vector, n);
                if (!(c > 0.001f)) continue;
            } else {
                continue;
            }
            if (!(c > 0.0f)) continue;
            const uint32_t m = MultiplyColors(light.attributes->GetColor(), diffuse);
            uint32_t lit = 0;
            for (uint32_t shift = 0; shift < 32; shift += 8) {
                // The constant is about 1 / 255. A channel of 101 with c 0.5 comes to 50.5 and is
                // cut to 50; 200 with c 2 would pass 1 and is held at 255.
                const float scaled = std::fmin(1.0f, c * static_cast<float>((m >> shift) & 0xFFu) * 0.003921569f);
                const int32_t add = static_cast<int32_t>(scaled * 255.0f);
                lit |= static_cast<uint32_t>(add < 0 ? 0 : (add > 255 ? 255 : add)) << shift;
            }
            color = AddColors(color, lit);
        }
        accumulators.Add(color);
    }

    uint8_t* target = colors->GetLockPointer();
    const uint32_t colorStride = colors->GetStride();
    const uint8_t colorOffset = colors->GetComponentOffset(kGFXVertexColor);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* element = target + size_t(i) * colorStride + colorOffset;
        // The packed colour is written from its top byte down: 0x804020FF gives 0x80, 0x40, 0x20.
        // The low byte is not copied.
        element[0] = static_cast<uint8_t>(accumulators[i] >> 24);
        element[1] = static_cast<uint8_t>(accumulators[i] >> 16);
        element[2] = static_cast<uint8_t>(accumulators[i] >> 8);
    }
    unlock(lockVertices, lockColors);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
