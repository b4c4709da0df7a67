// The mesh instance's frustum culling: the subsets' triangle trees and the dynamic index
// buffers their queries fill.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Subsets of more vertices cannot be culled per triangle: the query writes 16-bit indices.
constexpr uint32_t kMaxCulledVertexCount = 65534;
// Passed to BuildCullingTree only when a subset has no tree yet; a subset that already has one
// keeps it as built.
constexpr uint8_t kCullingTreeDepth = 16;

}  // namespace

// The tree is built in the mesh's subset, while the index buffer that a query fills belongs to
// this instance. Returns true at once when the subset already has its buffer.
bool GFXMeshInstance::CreateCullingTree(uint32_t subsetIndex) {
    GFXMeshSubset* subset = m_mesh != nullptr ? m_mesh->GetSubset(subsetIndex) : nullptr;
    if (subset == nullptr || subset->GetVertexBuffer() == nullptr || IsSkinned()) return false;
    // The list is indexed by subset, so gaps are filled with null: asking for subset 2 on an empty
    // list adds three entries.
    while (m_cullingIndexBuffers.GetCount() <= subsetIndex) {
        if (m_cullingIndexBuffers.Add(nullptr) == m_cullingIndexBuffers.kInvalidIndex) return false;
    }
    if (m_cullingIndexBuffers[subsetIndex] != nullptr) return true;
    const uint32_t vertexCount = subset->GetVertexBuffer()->GetVertexCount();
    if (vertexCount > kMaxCulledVertexCount) {
        Log::Warning(kLogCategoryRendering, "Could not create culling tree (too much vertices)");
        return false;
    }
    if ((subset->GetFlags() & GFXMeshSubset::kFlagCullingTree) == 0 &&
        !subset->BuildCullingTree(kCullingTreeDepth)) {
        return false;
    }
    // Room for the case where every triangle is visible: the full index count, or one index per
    // vertex when the subset has no index buffer.
    const uint32_t count =
        subset->GetIndexBuffer() != nullptr ? subset->GetIndexBuffer()->GetIndexCount() : vertexCount;
    GFXIndexBuffer* output = nullptr;
    if (!GFXIndexBuffer::Create(2, kGFXBufferUsageDynamic, 0, count, &output)) return false;
    // No query has run yet, so no index counts as used.
    output->SetUsedIndexCount(0);
    m_cullingIndexBuffers[subsetIndex] = output;
    m_options |= kOptionCulling;
    return true;
}

// Releases the instance's output buffers only; the trees stay in the mesh's subsets, where a later
// CreateCullingTree can reuse them.
void GFXMeshInstance::DestroyCullingTrees() {
    for (GFXIndexBuffer* buffer : m_cullingIndexBuffers) {
        if (buffer != nullptr) buffer->Release();
    }
    m_cullingIndexBuffers.Clear();
    m_options &= ~kOptionCulling;
}

void GFXMeshInstance::ReleaseCullingIndexBuffer(uint32_t subset) {
    if (subset >= m_cullingIndexBuffers.GetCount() || m_cullingIndexBuffers[subset] == nullptr) return;
    m_cullingIndexBuffers[subset]->Release();
    // The slot is set to null rather than removed, so the buffers of later subsets keep their
    // indices.
    m_cullingIndexBuffers[subset] = nullptr;
}

bool GFXMeshInstance::CullSubset(uint32_t subsetIndex, const Frustum& frustum, const Matrix44* matrix,
                                 const Matrix44* inverse) {
    const GFXMeshSubset* subset = m_mesh != nullptr ? m_mesh->GetSubset(subsetIndex) : nullptr;
    if (subset == nullptr || subset->GetCullingTree() == nullptr) return false;
    GFXIndexBuffer* output = (m_options & kOptionCulling) != 0 ? GetCullingIndexBuffer(subsetIndex) : nullptr;
    if (output == nullptr) return false;
    return subset->GetCullingTree()->CollectVisibleIndices(output, frustum, matrix, inverse);
}

bool GFXMeshInstance::CullAllSubsets(const Frustum& frustum, const Matrix44* matrix, const Matrix44* inverse) {
    bool isCulled = true;
    for (uint32_t i = 0; i < m_cullingIndexBuffers.GetCount(); ++i) {
        // CullSubset stands left of && so that it still runs for the remaining subsets after one
        // has failed. With no buffers at all the result is true.
        if (m_cullingIndexBuffers[i] != nullptr) isCulled = CullSubset(i, frustum, matrix, inverse) && isCulled;
    }
    return isCulled;
}

}  // namespace EngineCore
}  // namespace Nalvora
