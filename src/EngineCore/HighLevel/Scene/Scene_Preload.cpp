// A scene's preload: the named models loaded a budget of files a frame, kept until released.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

bool Scene::Preload(const Array<String, kMemoryTagMisc>& additionalModels, uint8_t maxFilesPerFrame) {
    m_preloadPending.RemoveAll(false);
    m_preloadDone = 0;
    m_preloadBudget = maxFilesPerFrame == 0 ? 1u : maxFilesPerFrame;
    for (const String& name : additionalModels) {
        if (name.IsEmpty()) continue;
        if (m_preloadPending.Add(name) == Array<String, kMemoryTagMisc>::kInvalidIndex) {
            m_preloadPending.RemoveAll(false);
            return false;
        }
    }
    return true;
}

void Scene::UpdatePreloading() {
    ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    for (uint32_t files = 0; files < m_preloadBudget && !m_preloadPending.IsEmpty(); ++files) {
        ObjectModel* model = factory ? factory->LoadModel(m_preloadPending[0], GetSourcePath()) : nullptr;
        if (model && m_preloadedModels.Add(model) == Array<ObjectModel*, kMemoryTagMisc>::kInvalidIndex) {
            model->Release();
        }
        m_preloadPending.RemoveAt(0);
        ++m_preloadDone;
    }
}

float Scene::GetLoadingProgress() const {
    const uint32_t pending = m_preloadPending.GetCount();
    if (IsLoaded() || pending == 0) return 1.0f;
    if (m_preloadDone == 0) return 0.0f;
    const float progress = static_cast<float>(m_preloadDone) / static_cast<float>(pending + m_preloadDone);
    return progress < 0.01f ? 0.01f : (progress > 0.99f ? 0.99f : progress);
}

void Scene::ReleasePreloadedResources(bool /*includeObjects*/) {
    for (ObjectModel* model : m_preloadedModels) {
        if (model) model->Release();
    }
    m_preloadedModels.Clear();
    m_preloadPending.Clear();
    m_preloadDone = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
