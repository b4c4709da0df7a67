// The scene's life, name and cameras.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace Nalvora {
namespace EngineCore {

Scene::Scene() : m_id(0), m_activeCamera(nullptr) {}

Scene::~Scene() {
    SetActiveCamera(nullptr);
    m_viewerCameras.Clear();
}

void Scene::SetName(const String& name) {
    m_name = name;
    m_id = CRC32::ComputeText(m_name.GetBuffer(), 0);
}

void Scene::SetActiveCamera(Object* camera) {
    if (camera == m_activeCamera) return;
    if (m_activeCamera) m_activeCamera->Release();
    m_activeCamera = camera;
    if (camera) camera->AddRef();
}

void Scene::Clear() {
    SetActiveCamera(nullptr);
    m_viewerCameras.RemoveAll(false);
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetDefaultScene() == this) kernel->SetDefaultScene(nullptr);
}

}  // namespace EngineCore
}  // namespace Nalvora
