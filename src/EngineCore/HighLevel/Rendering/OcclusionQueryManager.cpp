// The occlusion query manager: the query volumes, each view's batches of queries and the reading of their results.
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Measures which objects a camera cannot see by drawing their boxes inside hardware queries, and
// keeps a count of hidden batches per object. IssueQueries turns the camera's candidates into
// entries of its queried table, draws the boxes in one call and drops the counts of objects left
// out. ReadResults later walks that table, raises or removes counts in the occluded table, and
// empties the queried table once the last result is in. The two must alternate: while results are
// pending, IssueQueries returns early, because new entries would shift the sorted table being
// read. The manager's own arrays are scratch for a single batch.
constexpr uint32_t kVolumeColor = 0x203040FFu;
constexpr uint32_t kVolumeAmbientColor = 0x000000FFu;

template <typename T>
void ReleaseSlot(T*& slot) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
}

}  // namespace

OcclusionQueryManager::OcclusionQueryManager() {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return;
    m_boxMesh = static_cast<GFXMesh*>(factory->CreateTemporaryResource(kResourceTypeMesh));
    if (m_boxMesh != nullptr) {
        GFXMeshSubset* subset = m_boxMesh->AddSubset();
        // MakeVolumeMatrix relies on a box one unit wide centred on the origin. If it cannot be
        // built the mesh is released again, and the null pointer then makes IssueQueries treat
        // queries as unsupported.
        if (subset == nullptr || !GFXMeshGenerator::GetInstance()->BuildBox(subset, Vector3(1.0f, 1.0f, 1.0f),
                                                                              Vector3(0.0f, 0.0f, 0.0f))) {
            ReleaseSlot(m_boxMesh);
        }
    }
    m_volumeMaterial = static_cast<GFXMaterial*>(factory->CreateTemporaryResource(kResourceTypeMaterial));
    if (m_volumeMaterial != nullptr) {
        m_volumeMaterial->SetEmissiveColor(kVolumeColor);
        m_volumeMaterial->SetAmbientColor(kVolumeAmbientColor);
        m_volumeMaterial->SetDepthWrite(m_showVolumes);
        // With the camera inside a volume only the box's back faces are in view; culling them
        // would leave no samples and count the object as hidden.
        m_volumeMaterial->SetTwoSided(true);
    }
}

OcclusionQueryManager::~OcclusionQueryManager() {
    ReleaseSlot(m_boxMesh);
    ReleaseSlot(m_volumeMaterial);
    m_batchQueryIds.Clear();
    m_batchVolumeMatrices.Clear();
}

void OcclusionQueryManager::SetShowVolumes(bool show) {
    if (show == m_showVolumes) return;
    m_showVolumes = show;
    if (m_volumeMaterial != nullptr) m_volumeMaterial->SetDepthWrite(show);
}

// Scale on the diagonal, centre in the translation. For a box from x = 2 to x = 6, m[0] is 4 and
// m[12] is 4, so the unit box's corners at -0.5 and 0.5 land on 2 and 6.
Matrix44 OcclusionQueryManager::MakeVolumeMatrix(const Object* object) {
    const Box& box = object->GetBoundingBox();
    Matrix44 matrix;
    matrix.m[0] = box.max.x - box.min.x;
    matrix.m[5] = box.max.y - box.min.y;
    matrix.m[10] = box.max.z - box.min.z;
    matrix.m[12] = (box.min.x + box.max.x) * 0.5f;
    matrix.m[13] = (box.min.y + box.max.y) * 0.5f;
    matrix.m[14] = (box.min.z + box.max.z) * 0.5f;
    matrix.m[15] = 1.0f;
    return matrix;
}

bool OcclusionQueryManager::BindVolumeDraw() {
    GFXDevice* device = m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr;
    GFXMeshSubset* subset = m_boxMesh != nullptr ? m_boxMesh->GetSubset(0) : nullptr;
    // These inputs are checked before any device state changes, so a false answer leaves the
    // previous draw inputs bound.
    if (device == nullptr || subset == nullptr || m_volumeMaterial == nullptr) return false;
    // Nothing of the last item may reach the boxes: no lights, projectors, overrides, streams or lightmap.
    m_renderer->ClearDeviceDrawLists();
    m_renderer->ResetDeviceMaterialOverrides();
    device->SetCurrentVertexColorBuffer(nullptr);
    device->SetCurrentTangentBuffer(nullptr);
    device->SetLightmap(nullptr, nullptr);
    device->SetPrimitiveType(subset->GetPrimitiveType());
    device->SetCurrentVertexBuffer(subset->GetVertexBuffer());
    device->SetCurrentIndexBuffer(subset->GetIndexBuffer());
    device->SetCurrentMaterial(m_volumeMaterial);
    return true;
}

void OcclusionQueryManager::ForgetUnqueriedObjects(ObjectCameraAttributes* camera) {
    PointerHashTable<uint32_t, kMemoryTagObjects>& occluded = camera->GetOccludedObjects();
    PointerHashTable<uint32_t, kMemoryTagObjects>& queried = camera->GetQueriedObjects();
    // Both tables are sorted by address: one merge walk, removing from the back so indices stay valid.
    uint32_t q = queried.GetCount();
    for (uint32_t i = occluded.GetCount(); i-- > 0;) {
        const uintptr_t key = reinterpret_cast<uintptr_t>(occluded.GetKeyAt(i));
        while (q > 0 && reinterpret_cast<uintptr_t>(queried.GetKeyAt(q - 1)) > key) --q;
        // With occluded keys 10, 20, 30 and queried keys 10, 30, 40: 30 is matched and kept, 20
        // meets 10 and is removed, 10 is matched and kept. An empty queried table gives q = 0 and
        // removes everything.
        if (q == 0 || reinterpret_cast<uintptr_t>(queried.GetKeyAt(q - 1)) != key) occluded.RemoveAt(i);
    }
}

void OcclusionQueryManager::IssueQueries(ObjectCameraAttributes* camera) {
    if (camera == nullptr) return;
    GFXDevice* device = m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr;
    const bool supported = device != nullptr && device->GetCaps().hasOcclusionQueries != 0 && m_boxMesh != nullptr &&
                           m_volumeMaterial != nullptr;
    Array<Object*, kMemoryTagObjects>& candidates = camera->GetOcclusionCandidates();
    // The candidates stay in the list here. ReadResults resumes by index, so an insertion into the
    // address-sorted queried table could make it skip an entry or count one twice.
    if (supported && camera->AreOcclusionResultsPending()) return;
    if (!supported) {
        candidates.RemoveAll(false);
        return;
    }
    // Counts mean consecutive batches, so a view that runs no batch forgets them all; otherwise
    // objects could stay hidden on old results.
    if (!m_enabled || !camera->IsOcclusionBatchRequested() || candidates.IsEmpty()) {
        camera->GetOccludedObjects().Clear(false);
        candidates.RemoveAll(false);
        return;
    }

    const GFXDeviceCaps& caps = device->GetCaps();
    const uint32_t n = candidates.GetCount();
    if (caps.shufflesOcclusionCandidates) {
        // n - 0.000001 keeps j below n even when RandomFloat answers exactly 1.
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t j = static_cast<uint32_t>(RandomFloat() * (static_cast<float>(n) - 0.000001f));
            // The j < n test is still needed for large n: as a float, 1024 - 0.000001 rounds back
            // to 1024, which would index past the end. The order matters because the loop below
            // can stop early, leaving the later candidates without a query.
            if (j != i && j < n) {
                Object* swap = candidates[i];
                candidates[i] = candidates[j];
                candidates[j] = swap;
            }
        }
    }

    const bool usedVertexPrograms = device->UsesVertexPrograms();
    const bool usedFragmentPrograms = device->UsesFragmentPrograms();
    // A device without a fixed-function pipeline must draw the boxes with programs; others draw
    // them without. The settings found on entry are kept for the end of the batch.
    const bool programs = caps.hasFixedFunctionPipeline == 0;
    BindVolumeDraw();
    device->SetUseVertexPrograms(programs);
    device->SetUseFragmentPrograms(programs);

    m_batchQueryIds.RemoveAll(false);
    m_batchVolumeMatrices.RemoveAll(false);
    // The setting is a diameter while the sphere gives a radius: 9999 admits radii up to 4999.5.
    const float maxRadius = m_potentiallyOccludedObjectMaxSize * 0.5f;
    PointerHashTable<uint32_t, kMemoryTagObjects>& queried = camera->GetQueriedObjects();
    Array<uint32_t, kMemoryTagObjects>& pool = camera->GetOcclusionQueryPool();
    uint32_t found = 0;
    for (Object* object : candidates) {
        if (object == nullptr || object->GetBoundingSphere().radius > maxRadius) continue;
        // An object listed twice gets one query, so a batch raises its count by one at the most.
        if (queried.GetCount() != 0 && queried.Find(object, found)) continue;
        // The table's size doubles as the index of the next pool query, so queries are reused from
        // batch to batch. With a pool of 3, the objects at k = 0 to 2 take existing queries and
        // the one at k = 3 creates a fourth.
        const uint32_t k = queried.GetCount();
        uint32_t query = 0;
        if (k < pool.GetCount()) {
            query = pool[k];
        } else {
            if (!device->CreateOcclusionQuery(&query)) break;
            // The pool is what remembers a query for later batches. One it cannot store would be
            // lost after this batch, so it is destroyed at once.
            if (pool.Add(query) == Array<uint32_t, kMemoryTagObjects>::kInvalidIndex) {
                device->DestroyOcclusionQuery(query);
                break;
            }
        }
        // The three lists stay in step: an entry that cannot be stored whole ends the batch.
        if (!queried.Add(object, query)) break;
        if (m_batchQueryIds.Add(query) == Array<uint32_t>::kInvalidIndex) {
            queried.Remove(object);
            break;
        }
        if (m_batchVolumeMatrices.Add(MakeVolumeMatrix(object)) == Array<Matrix44>::kInvalidIndex) {
            queried.Remove(object);
            m_batchQueryIds.RemoveAt(m_batchQueryIds.GetCount() - 1);
            break;
        }
    }
    if (!m_batchQueryIds.IsEmpty()) {
        // Entry i of both arrays describes the same box: its matrix and the query that counts its
        // samples.
        device->DrawInstances(m_batchQueryIds.GetCount(), m_batchVolumeMatrices.GetItems(), m_batchQueryIds.GetItems());
    }

    // Programs that were on come back only if the device has them; programs that were off stay off
    // unless there is no fixed-function pipeline to fall back on.
    device->SetUseVertexPrograms(usedVertexPrograms ? caps.hasVertexPrograms != 0 : programs);
    device->SetUseFragmentPrograms(usedFragmentPrograms ? caps.hasFragmentPrograms != 0 : programs);
    // Must follow the batch, since it compares against the finished queried table. An object
    // missing from it starts again at 1 the next time it is found hidden.
    ForgetUnqueriedObjects(camera);
    candidates.RemoveAll(false);
}

void OcclusionQueryManager::ReadResults(ObjectCameraAttributes* camera) {
    if (camera == nullptr) return;
    GFXDevice* device = m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr;
    PointerHashTable<uint32_t, kMemoryTagObjects>& queried = camera->GetQueriedObjects();
    if (device != nullptr && device->GetCaps().hasOcclusionQueries != 0 && queried.GetCount() != 0) {
        // Results are polled below, not waited for, so the queued box draws are pushed to the
        // driver first.
        device->FlushDriver(false);
        PointerHashTable<uint32_t, kMemoryTagObjects>& occluded = camera->GetOccludedObjects();
        // Starts where the last call stopped. If the third of five results was not ready, index 2
        // was saved; starting again at 0 would apply the first two results twice.
        for (uint32_t i = camera->GetOcclusionNextResult(); i < queried.GetCount(); ++i) {
            // Each entry's own query: the table is sorted by address, not by the order the queries were issued.
            uint32_t samples = 0;
            if (!device->GetOcclusionQueryResult(queried.GetValueAt(i), &samples)) {
                camera->SetOcclusionResultsPending(true);
                camera->SetOcclusionNextResult(i);
                return;
            }
            const void* object = queried.GetKeyAt(i);
            if (object == nullptr) continue;
            uint32_t at = 0;
            const bool known = occluded.GetCount() != 0 && occluded.Find(object, at);
            // One visible sample removes the entry, so the count restarts from nothing. An object
            // hidden in three batches running goes 1, 2, 3; with a threshold of 1 it is skipped
            // from the second on.
            if (samples > 0) {
                if (known) occluded.RemoveAt(at);
            } else if (known) {
                occluded.GetValueAt(at) += 1;
            } else {
                occluded.Add(object, 1u);
            }
        }
    }
    // Reached after the last result, but also when there is no device, no query support or an
    // empty table, so a batch request is closed even if nothing was issued for it.
    queried.Clear(false);
    camera->SetOcclusionBatchRequested(false);
    camera->SetOcclusionResultsPending(false);
    camera->SetOcclusionNextResult(0);
}

void OcclusionQueryManager::DrawVolume(Object* object) {
    GFXDevice* device = m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr;
    // BindVolumeDraw comes last in the test, so a null object or device changes no draw state.
    if (object == nullptr || device == nullptr || !BindVolumeDraw()) return;
    device->SetWorldMatrix(MakeVolumeMatrix(object), nullptr);
    device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f);
}

}  // namespace EngineCore
}  // namespace Nalvora
