// Loading a scene: its content read from the file a preload left open (else opened now), sectors built when
// the file holds none that can be used, the preload's models loaded, the statistics logged, the scene
// reinitialized and marked loaded.
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The last file version written in the older layout.
constexpr uint8_t kLastOldLayoutVersion = 6;

bool IsFlat(const Box& box) {
    return box.max.x - box.min.x == 0.0f || box.max.y - box.min.y == 0.0f || box.max.z - box.min.z == 0.0f;
}

}  // namespace

bool Scene::Load(bool isReload) {
    if (IsLoaded()) {
        Log::Warning(kLogCategoryLoadSave, "Scene already loaded...");
        return true;
    }
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsStopping()) {
        Log::Warning(kLogCategoryLoadSave, "Cancelled scene loading because engine will shutdown");
        return false;
    }
    Timer timer;
    Clear();

    // A preload that got past the scene file left it open at its body.
    if (!m_preloadFile.IsOpen() && !ReadFile(m_preloadFile, m_fileVersion)) return false;
    const uint8_t version = m_fileVersion;
    const bool isRead = ReadContent(m_preloadFile, version);
    m_preloadFile.Close();
    if (!isRead) {
        Log::WarningF(kLogCategoryLoadSave, "Scene '%s' could not be loaded", PrintableText(m_name).GetBuffer());
        return false;
    }
    UpdateTransforms();

    if (m_sectorManager != nullptr) {
        const bool isUsable = m_sectorManager->GetSectorCount() > 0 && !IsFlat(m_sectorManager->GetSector(0).box);
        if (!isUsable) {
            Log::MessageF(kLogCategoryLoadSave, "Sectorizing scene '%s'", PrintableText(m_name).GetBuffer());
            if (!m_sectorManager->Sectorize()) {
                Log::WarningF(kLogCategoryLoadSave, "Scene '%s' sectorization failed",
                              PrintableText(m_name).GetBuffer());
            }
        }
    }
    if (m_terrain != nullptr) m_terrain->GetChunkTree().UpdateSectors();

    ObjectModelFactory* models = kernel->GetObjectModelFactory();
    for (const String& name : m_modelNamesToLoad) {
        ObjectModel* model = models != nullptr ? models->LoadModel(name, String()) : nullptr;
        if (model != nullptr && m_loadedModels.Add(model) == Array<ObjectModel*, kMemoryTagMisc>::kInvalidIndex) {
            model->Release();
        }
    }

    timer.Update();
    ResourceFactory* resources = kernel->GetResourceFactory();
    Log::MessageF(kLogCategoryLoadSave, "Scene '%s' loaded in %.1fs (%d objects, memory used: %dKo, allocs count: %d)",
                  PrintableText(m_name).GetBuffer(), static_cast<double>(timer.GetElapsed()),
                  static_cast<int>(GetSavedObjectCount()), static_cast<int>(Memory::GetAllocatedBytes() / 1024),
                  static_cast<int>(Memory::GetAllocationCount()));
    Log::MessageF(kLogCategoryLoadSave, "Total persistent resources loaded: %d",
                  static_cast<int>(resources != nullptr ? resources->GetPersistentResourceCount() : 0));
    Log::MessageF(kLogCategoryLoadSave, "Total temporary  resources loaded: %d",
                  static_cast<int>(resources != nullptr ? resources->GetTemporaryResourceCount() : 0));
    Log::MessageF(kLogCategoryLoadSave, "Total models loaded: %d",
                  static_cast<int>(models != nullptr ? models->GetModelCount() : 0));
    if (m_preloadSorted != 0) LogPreloadStatistics();

    Reinitialize();
    m_stateFlags |= kStateLoaded;

    // A file in the older layout is written back at once in the current format.
    if (version <= kLastOldLayoutVersion) Save(String());

    ReleasePreloadedResources(false);
    if (SceneFactory* factory = kernel->GetSceneFactory()) {
        if (isReload) {
            factory->OnSceneReloaded(this);
        } else {
            factory->OnSceneLoaded(this);
        }
    }
    return true;
}

bool Scene::Reload() {
    m_stateFlags &= ~static_cast<uint32_t>(kStateLoaded);
    return Load(true);
}

}  // namespace EngineCore
}  // namespace Nalvora
