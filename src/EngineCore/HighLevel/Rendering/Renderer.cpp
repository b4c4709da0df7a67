// The renderer object: its owned renderers, default resources, lists and options.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include <new>

#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/ReflectorRenderer.h"
#include "EngineCore/HighLevel/Rendering/RendererScreenOverlay.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A new T in a block of the renderer's memory category; null when the heap refuses.
template <typename T>
T* NewOwned() {
    // Sets up and tears down what the renderer owns: default materials and sky box mesh, five
    // helper renderers, batch buffers and per-frame lists. The constructor takes the device from
    // the kernel services, makes the default resources, then creates each helper and hands it a
    // pointer back to this renderer. A resource or helper that cannot be made stays null, so code
    // using one has to test it. The destructor releases the resources, deletes the helpers and
    // frees the lists. The current batch pointers are borrowed from the owned batch buffers and
    // are reset with them.
    return Memory::New<T>(kMemoryTagNone);
}

template <typename T>
void DeleteOwned(T*& object) {
    Memory::Delete(kMemoryTagNone, object);
    // The slot is taken by reference, so the member itself becomes null and cannot be left
    // pointing at freed memory.
    object = nullptr;
}

template <typename T>
void ReleaseSlot(T*& slot) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
}

template <typename T>
T* NewTemporary(uint32_t type) {
    ResourceFactory* factory = GetResourceFactory();
    // The cast is unchecked: T has to be the class that the factory makes for this type number.
    return factory != nullptr ? static_cast<T*>(factory->CreateTemporaryResource(type)) : nullptr;
}

}  // namespace

// Static, so one observer and its user pointer serve every Renderer.
Renderer::StepObserver Renderer::sStepObserver = nullptr;
void* Renderer::sStepObserverUser = nullptr;

void Renderer::SetStepObserverForTests(StepObserver observer, void* user) {
    sStepObserver = observer;
    sStepObserverUser = user;
}

Renderer::Renderer() : m_device(KernelServices::GetGraphicDevice()) {
    CreateDefaultResources();
    if ((m_screenOverlay = NewOwned<ScreenOverlay>()) != nullptr) m_screenOverlay->SetRenderer(this);
    if ((m_shadowRenderer = NewOwned<ShadowRenderer>()) != nullptr) m_shadowRenderer->SetRenderer(this);
    if ((m_hudRenderer = NewOwned<HUDRenderer>()) != nullptr) m_hudRenderer->SetRenderer(this);
    // The manager is built before it knows its renderer. Until SetRenderer runs, its batch methods
    // find no device and issue nothing.
    if ((m_occlusionQueryManager = NewOwned<OcclusionQueryManager>()) != nullptr) {
        m_occlusionQueryManager->SetRenderer(this);
    }
    if ((m_reflectorRenderer = NewOwned<ReflectorRenderer>()) != nullptr) m_reflectorRenderer->SetRenderer(this);
}

Renderer::~Renderer() {
    ReleaseDefaultResources();
    DeleteOwned(m_screenOverlay);
    DeleteOwned(m_shadowRenderer);
    DeleteOwned(m_hudRenderer);
    DeleteOwned(m_occlusionQueryManager);
    DeleteOwned(m_reflectorRenderer);
    // Six of the lists were already cleared by ReleaseDefaultResources; this call also frees the
    // light, projector, scratch and visible-object arrays.
    FreeLists();
}

void Renderer::FreeLists() {
    m_curveList.Clear();
    m_nearTrailList.Clear();
    m_farTrailList.Clear();
    m_nearParticleList.Clear();
    m_farParticleList.Clear();
    m_transparentList.Clear();
    m_opaqueList.Clear();
    m_projectorFactors.Clear();
    m_visibleProjectors.Clear();
    m_collectionScratch.Clear();
    m_lightRecords.Clear();
    m_visibleLights.Clear();
    m_visibleSfxObjects.Clear();
    m_visibleShapeObjects.Clear();
}

void Renderer::CreateDefaultResources() {
    m_missingMaterial = NewTemporary<GFXMaterial>(kResourceTypeMaterial);
    if (m_missingMaterial != nullptr) m_missingMaterial->SetEmissiveColor(kMissingMaterialColor);
    m_blackMaterial = NewTemporary<GFXMaterial>(kResourceTypeMaterial);
    if (m_blackMaterial != nullptr) {
        m_blackMaterial->SetAmbientColor(0x000000FFu);
        m_blackMaterial->SetDiffuseColor(0x000000FFu);
    }
    m_overrideMaterial = NewTemporary<GFXMaterial>(kResourceTypeMaterial);
    m_terrainMaterial = NewTemporary<GFXMaterial>(kResourceTypeMaterial);
    m_skyBoxMesh = NewTemporary<GFXMesh>(kResourceTypeMesh);
    // A mesh whose box could not be built is released, so a non-null sky box mesh has its
    // geometry.
    if (m_skyBoxMesh != nullptr && !GFXMeshGenerator::GetInstance()->BuildSkyBox(m_skyBoxMesh, Vector3(2.0f, 2.0f, 2.0f))) {
        ReleaseSlot(m_skyBoxMesh);
    }
    m_skyBoxMaterial = NewTemporary<GFXMaterial>(kResourceTypeMaterial);
    if (m_skyBoxMaterial != nullptr) {
        // Lit by nothing but its texture, clamped at the seams, never fogged, seen from inside.
        m_skyBoxMaterial->SetEmissiveColor(0x7F7F7FFFu);
        m_skyBoxMaterial->SetAmbientColor(0x000000FFu);
        m_skyBoxMaterial->SetDiffuseColor(0x000000FFu);
        m_skyBoxMaterial->SetSpecularColor(0x000000FFu);
        m_skyBoxMaterial->SetMapAddressing(1);
        m_skyBoxMaterial->SetMapFiltering(4);
        m_skyBoxMaterial->SetEffectMapBlendMode(1);
        m_skyBoxMaterial->SetDepthWrite(false);
        m_skyBoxMaterial->SetFog(false);
        m_skyBoxMaterial->SetTwoSided(true);
    }
    m_oceanMaterial = NewTemporary<GFXMaterial>(kResourceTypeMaterial);
    // The batch buffers are made when the first batch opens, inside a frame: buffer objects made here, before
    // the frame's context is settled (offscreen drawing makes its own), broke the driver's later draws.
    Array<RenderItem>* const lists[] = {&m_opaqueList,   &m_transparentList, &m_farParticleList,
                                        &m_nearParticleList, &m_farTrailList,    &m_nearTrailList};
    // Reserves room up front so that filling the item lists does not have to grow them until they
    // pass kListReserve entries.
    for (Array<RenderItem>* list : lists) list->Grow(kListReserve);
}

void Renderer::ReleaseDefaultResources() {
    ReleaseSlot(m_missingMaterial);
    ReleaseSlot(m_blackMaterial);
    ReleaseSlot(m_overrideMaterial);
    ReleaseSlot(m_terrainMaterial);
    ReleaseSlot(m_skyBoxMesh);
    ReleaseSlot(m_skyBoxMaterial);
    ReleaseSlot(m_oceanMaterial);
    // The buffers are not made with the default resources, so these slots may still be null here;
    // ReleaseSlot skips those.
    ReleaseBatchBuffers();
    Array<RenderItem>* const lists[] = {&m_opaqueList,   &m_transparentList, &m_farParticleList,
                                        &m_nearParticleList, &m_farTrailList,    &m_nearTrailList};
    for (Array<RenderItem>* list : lists) list->Clear();
}

void Renderer::ReleaseBatchBuffers() {
    ReleaseSlot(m_batchIndexBuffer);
    // The loop variable is a reference to the array's slot. With a plain copy, the buffer would be
    // released but the array would keep the old pointer.
    for (GFXVertexBuffer*& buffer : m_batchVertexBuffers) ReleaseSlot(buffer);
    // Set to null without a release, because these pointers hold no reference of their own; the
    // slots above did.
    m_currentBatchVertexBuffer = nullptr;
    m_currentBatchIndexBuffer = nullptr;
}

void Renderer::FlushBatch() {
    // Nothing is drawn here: the used counts go back to 0 and the batch is closed, so its contents
    // must be drawn before this call. The counts are reset first, while the pointers still lead to
    // the buffers.
    if (m_currentBatchVertexBuffer != nullptr) m_currentBatchVertexBuffer->SetUsedVertexCount(0);
    if (m_currentBatchIndexBuffer != nullptr) m_currentBatchIndexBuffer->SetUsedIndexCount(0);
    m_currentBatchIndexBuffer = nullptr;
    m_currentBatchVertexBuffer = nullptr;
}

void Renderer::ReleaseShadowBuffers() {
    // The shadow renderer is null if it could not be allocated; there are then no buffers to
    // release.
    if (m_shadowRenderer != nullptr) m_shadowRenderer->ReleaseBuffers();
}

}  // namespace EngineCore
}  // namespace Nalvora
