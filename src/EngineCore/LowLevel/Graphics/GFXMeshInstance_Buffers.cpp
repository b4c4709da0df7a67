// The mesh instance's per-subset vertex data: vertex colour and lightmap coordinate buffers with their state flags,
// and the combined draw buffers merged from them and the subsets' own vertices.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <cstring>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// What the device asks of combined buffers (all off without a device).
struct CombineLayout {
    // When false, the build drops both the mesh's second coordinate set and the lightmap
    // coordinates, so the combined buffer carries one set at most.
    bool canMergeLightmapUVs = false;  // a second texture unit takes lightmap coordinates from the buffer
    // Changes the chosen format only for unskinned vertices with a single coordinate set; see the
    // last line of CombinedFormat.
    bool reversedLayouts = false;      // texture coordinates and colour before the position
    bool swapRedBlue = false;          // colours taken as blue, green, red, alpha
};

// Asks the device anew on each call and keeps nothing. With no device the defaults stand: one
// coordinate set, position first, no colour swap.
CombineLayout GetCombineLayout() {
    CombineLayout layout;
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    if (device == nullptr) return layout;
    const GFXDeviceCaps& caps = device->GetCaps();
    layout.canMergeLightmapUVs = caps.hasMultitexture != 0;
    layout.reversedLayouts = caps.positionLastVertexLayouts != 0;
    layout.swapRedBlue = caps.vertexColorsBGRA != 0;
    return layout;
}

// Picks the format by how many coordinate sets are needed: one for the mesh, one more for copyT1
// and one more for lightmap coordinates. For example, copyT1 with lightmap coordinates gives
// TexCoord3, while either one alone gives TexCoord2. Every result has a colour, even when the
// instance supplies none.
uint8_t CombinedFormat(bool copyT1, bool skinned, bool withLightmapUVs, bool reversed) {
    if (copyT1) {
        if (skinned) {
            return withLightmapUVs ? kGFXVertexFormatPositionNormalColorTexCoord3Skin
                                   : kGFXVertexFormatPositionNormalColorTexCoord2Skin;
        }
        return withLightmapUVs ? kGFXVertexFormatPositionNormalColorTexCoord3
                               : kGFXVertexFormatPositionNormalColorTexCoord2;
    }
    if (skinned) {
        return withLightmapUVs ? kGFXVertexFormatPositionNormalColorTexCoord2Skin
                               : kGFXVertexFormatPositionNormalColorTexCoordSkin;
    }
    if (withLightmapUVs) return kGFXVertexFormatPositionNormalColorTexCoord2;
    return reversed ? kGFXVertexFormatTexCoordColorNormalPosition : kGFXVertexFormatPositionNormalColorTexCoord;
}

// Copies one component of count vertices between two locked buffers; nothing when either lacks it.
void CopyComponent(const GFXVertexBuffer* from, GFXVertexComponent fromComponent, GFXVertexBuffer* to,
                   GFXVertexComponent toComponent, uint32_t count, size_t size) {
    // Callers must already hold locks on both buffers, since the lock pointers are read here. They
    // must also keep count within the vertex count of each buffer, as nothing below checks it.
    if (!from->HasComponent(fromComponent) || !to->HasComponent(toComponent)) return;
    const uint8_t* source = from->GetLockPointer() + from->GetComponentOffset(fromComponent);
    uint8_t* target = to->GetLockPointer() + to->GetComponentOffset(toComponent);
    // Each pointer advances by its own buffer's stride, so the two layouts may differ in size and
    // component order.
    for (uint32_t i = 0; i < count; ++i, source += from->GetStride(), target += to->GetStride()) {
        std::memcpy(target, source, size);
    }
}

uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// --- Colour and lightmap coordinate buffers ---

bool GFXMeshInstance::SetSubsetBuffer(Array<GFXVertexBuffer*, kMemoryTagMeshes>& list, uint32_t subset,
                                      GFXVertexBuffer* buffer, uint8_t format, uint32_t stateFlag) {
    // Refused before the list is touched, so a buffer of the wrong format changes nothing. Null
    // skips the test because it means removal.
    if (buffer != nullptr && buffer->GetFormat() != format) return false;
    // Slots are indexed by subset, so gaps are filled with null: setting subset 2 in an empty list
    // makes three slots.
    while (list.GetCount() <= subset) {
        if (list.Add(nullptr) == list.kInvalidIndex) return false;
    }
    GFXVertexBuffer*& slot = list[subset];
    // Setting the same buffer again leaves its reference count and the state flag as they are.
    if (slot == buffer) return true;
    // The list holds one reference of its own for each non-null slot; the caller keeps its own
    // reference.
    if (buffer != nullptr) buffer->AddRef();
    if (slot != nullptr) slot->Release();
    slot = buffer;
    if (buffer != nullptr) {
        m_options |= stateFlag;
        return true;
    }
    // One flag covers the whole list. After a removal it is cleared, then set again if another
    // subset still has a buffer. With buffers on subsets 0 and 2, removing 0 keeps the flag;
    // removing 2 as well clears it and empties the list.
    m_options &= ~stateFlag;
    for (const GFXVertexBuffer* other : list) {
        if (other != nullptr) {
            m_options |= stateFlag;
            return true;
        }
    }
    list.Clear();
    return true;
}

bool GFXMeshInstance::SetSubsetVertexColorBuffer(uint32_t subset, GFXVertexBuffer* buffer) {
    return SetSubsetBuffer(m_colorBuffers, subset, buffer, kGFXVertexFormatColor, kOptionVertexColors);
}

bool GFXMeshInstance::SetSubsetLightmapUVBuffer(uint32_t subset, GFXVertexBuffer* buffer) {
    return SetSubsetBuffer(m_lightmapUVBuffers, subset, buffer, kGFXVertexFormatTexCoord, kOptionLightmapUVs);
}

// Gives back the reference held by each slot, then clears the list and the flag together so that
// they keep agreeing.
void GFXMeshInstance::DestroyVertexColorBuffers() {
    for (GFXVertexBuffer* buffer : m_colorBuffers) {
        if (buffer != nullptr) buffer->Release();
    }
    m_colorBuffers.Clear();
    m_options &= ~kOptionVertexColors;
}

void GFXMeshInstance::DestroyLightmapUVBuffers() {
    for (GFXVertexBuffer* buffer : m_lightmapUVBuffers) {
        if (buffer != nullptr) buffer->Release();
    }
    m_lightmapUVBuffers.Clear();
    m_options &= ~kOptionLightmapUVs;
}

// Calls change once per vertex with a pointer to that vertex's four colour bytes. The edit is made
// in the instance's buffer itself, so other holders of that buffer see it too, whereas a combined
// buffer already built keeps its copied colours.
template <typename Change>
void GFXMeshInstance::ChangeSubsetVertexColors(uint32_t subset, Change change) {
    GFXVertexBuffer* colors = (m_options & kOptionVertexColors) != 0 ? GetSubsetVertexColorBuffer(subset) : nullptr;
    // The lock comes last in the condition, so every early return leaves the buffer unlocked and
    // only the path below has to unlock it.
    if (colors == nullptr || colors->GetVertexCount() == 0 || !colors->HasComponent(kGFXVertexColor) ||
        !colors->Lock(kLockModeReadWrite, 0, 0, 0)) {
        return;
    }
    uint8_t* color = colors->GetLockPointer() + colors->GetComponentOffset(kGFXVertexColor);
    for (uint32_t i = 0; i < colors->GetVertexCount(); ++i, color += colors->GetStride()) change(color);
    colors->Unlock();
}

void GFXMeshInstance::ForceSubsetVertexColorsOpaque(uint32_t subset) {
    // Byte 3 is alpha; the red and blue swap done when merging leaves it in place.
    ChangeSubsetVertexColors(subset, [](uint8_t* color) { color[3] = 255; });
}

void GFXMeshInstance::ClearSubsetVertexColorsRGB(uint32_t subset) {
    ChangeSubsetVertexColors(subset, [](uint8_t* color) { color[0] = color[1] = color[2] = 0; });
}

// --- Combined draw buffers ---

GFXVertexBuffer* GFXMeshInstance::GetSubsetDrawVertexBuffer(uint32_t subset) {
    // The pointer returned comes without an added reference: the instance's list or the mesh
    // subset goes on owning it.
    const GFXMeshSubset* meshSubset = m_mesh != nullptr ? m_mesh->GetSubset(subset) : nullptr;
    if (meshSubset == nullptr) return nullptr;
    const bool hasColors = (m_options & kOptionVertexColors) != 0 && GetSubsetVertexColorBuffer(subset) != nullptr;
    // Lightmap coordinates count only while the lightmap option is on as well; on their own they
    // don't cause a build.
    const bool hasLightmapUVs = (m_options & kOptionLightmap) != 0 && (m_options & kOptionLightmapUVs) != 0 &&
                                GetSubsetLightmapUVBuffer(subset) != nullptr;
    if ((hasColors || hasLightmapUVs) && BuildCombinedVertexBuffer(subset)) {
        GFXVertexBuffer* combined = GetCombinedVertexBuffer(subset);
        if (combined != nullptr) return combined;
    }
    // Used when there is nothing to merge and also when the build fails, so the subset can still
    // be drawn from its own vertices.
    return meshSubset->GetVertexBuffer();
}

// Builds at most once per slot. The flags, colours and coordinates are read only at that time, so
// later changes reach the combined buffer only after one of the release methods has emptied the
// slot.
bool GFXMeshInstance::BuildCombinedVertexBuffer(uint32_t subset) {
    const GFXMeshSubset* meshSubset = m_mesh != nullptr ? m_mesh->GetSubset(subset) : nullptr;
    GFXVertexBuffer* source = meshSubset != nullptr ? meshSubset->GetVertexBuffer() : nullptr;
    if (source == nullptr) return false;
    while (m_combinedBuffers.GetCount() <= subset) {
        if (m_combinedBuffers.Add(nullptr) == m_combinedBuffers.kInvalidIndex) return false;
    }
    if (m_combinedBuffers[subset] != nullptr) return true;

    const CombineLayout layout = GetCombineLayout();
    GFXVertexBuffer* colors = (m_options & kOptionVertexColors) != 0 ? GetSubsetVertexColorBuffer(subset) : nullptr;
    GFXVertexBuffer* lightmapUVs =
        (m_options & kOptionLightmapUVs) != 0 && layout.canMergeLightmapUVs ? GetSubsetLightmapUVBuffer(subset)
                                                                             : nullptr;
    const bool skinned = source->HasComponent(kGFXVertexJointWeights);
    const bool copyT1 = layout.canMergeLightmapUVs && source->HasComponent(kGFXVertexTexCoord1);
    // Format and later copies rest on the same values. A skinned source with a second coordinate
    // set, plus lightmap coordinates, gets three sets and joint data.
    const uint8_t format = CombinedFormat(copyT1, skinned, lightmapUVs != nullptr, layout.reversedLayouts);

    GFXVertexBuffer* combined = nullptr;
    const uint32_t count = source->GetVertexCount();
    if (!GFXVertexBuffer::Create(format, kGFXBufferUsageStatic, 0, count, &combined)) return false;
    // The slot takes over the reference from Create, which the release methods give back.
    m_combinedBuffers[subset] = combined;
    if (count == 0 || !combined->Lock(kLockModeWrite, 0, 0, 0)) return true;  // kept, all zero
    if (skinned) combined->SetMaxJointsPerVertex(source->GetSkinInfluences());

    if (source->Lock(kLockModeRead, 0, 0, 0)) {
        CopyComponent(source, kGFXVertexPosition, combined, kGFXVertexPosition, count, 3 * sizeof(float));
        CopyComponent(source, kGFXVertexNormal, combined, kGFXVertexNormal, count, 3 * sizeof(float));
        CopyComponent(source, kGFXVertexTexCoord0, combined, kGFXVertexTexCoord0, count, 2 * sizeof(float));
        if (copyT1) CopyComponent(source, kGFXVertexTexCoord1, combined, kGFXVertexTexCoord1, count, 2 * sizeof(float));
        if (skinned) {
            CopyComponent(source, kGFXVertexJointIndices, combined, kGFXVertexJointIndices, count, 4);
            CopyComponent(source, kGFXVertexJointWeights, combined, kGFXVertexJointWeights, count, 4);
        }
        source->Unlock();
    }
    // The colours and coordinates may hold fewer vertices than the subset: only those they hold are copied.
    if (colors != nullptr && colors->HasComponent(kGFXVertexColor) && colors->GetVertexCount() > 0 &&
        colors->Lock(kLockModeRead, 0, 0, 0)) {
        const uint32_t n = Smaller(count, colors->GetVertexCount());
        const uint8_t* from = colors->GetLockPointer() + colors->GetComponentOffset(kGFXVertexColor);
        uint8_t* to = combined->GetLockPointer() + combined->GetComponentOffset(kGFXVertexColor);
        for (uint32_t i = 0; i < n; ++i, from += colors->GetStride(), to += combined->GetStride()) {
            // With the swap, bytes 10, 20, 30, 255 are written as 30, 20, 10, 255. The instance's
            // own buffer keeps its order.
            to[0] = layout.swapRedBlue ? from[2] : from[0];
            to[1] = from[1];
            to[2] = layout.swapRedBlue ? from[0] : from[2];
            to[3] = from[3];
        }
        colors->Unlock();
    }
    // Lightmap coordinates go after the mesh's own sets: set 2 if the second one was copied,
    // otherwise set 1. This index must match the target component chosen in the copy below.
    if (lightmapUVs != nullptr) combined->SetLightmapTexCoordSet(copyT1 ? 2 : 1);
    if (lightmapUVs != nullptr && lightmapUVs->GetVertexCount() > 0 && lightmapUVs->Lock(kLockModeRead, 0, 0, 0)) {
        CopyComponent(lightmapUVs, kGFXVertexTexCoord0, combined, copyT1 ? kGFXVertexTexCoord2 : kGFXVertexTexCoord1,
                      Smaller(count, lightmapUVs->GetVertexCount()), 2 * sizeof(float));
        lightmapUVs->Unlock();
    }
    combined->Unlock();
    return true;
}

// A subset past the end of the list or one never built is accepted and ignored.
void GFXMeshInstance::ReleaseCombinedVertexBuffer(uint32_t subset) {
    if (subset >= m_combinedBuffers.GetCount() || m_combinedBuffers[subset] == nullptr) return;
    m_combinedBuffers[subset]->Release();
    // The slot stays, so other subsets keep their index, and null lets the next build fill it
    // again.
    m_combinedBuffers[subset] = nullptr;
}

// Drops the combined buffers of all subsets; the colour and lightmap coordinate buffers and their
// flags aren't touched, so the next draw request can merge them again.
void GFXMeshInstance::ReleaseCombinedVertexBuffers() {
    for (GFXVertexBuffer* buffer : m_combinedBuffers) {
        if (buffer != nullptr) buffer->Release();
    }
    m_combinedBuffers.RemoveAll(false);
}

}  // namespace EngineCore
}  // namespace Nalvora
