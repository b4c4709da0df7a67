// The scene's life, name and cameras.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace Nalvora {
namespace EngineCore {

Scene::Scene() : m_id(0), m_activeCamera(nullptr) {}

Scene::~Scene() {
    Clear();
    m_objects.Clear();
    m_viewerCameras.Clear();
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    if (factory) factory->RemoveScene(this);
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

bool Scene::Load() {
    m_loaded = true;
    return true;
}

bool Scene::AddObject(Object* object) {
    if (object == nullptr || object->GetScene() != nullptr || !m_objects.Add(object->GetID(), object)) return false;
    object->SetScene(this);
    return true;
}

bool Scene::RemoveObject(Object* object) {
    uint32_t index;
    if (object == nullptr || !m_objects.Find(object->GetID(), index) || m_objects.GetValueAt(index) != object) {
        return false;
    }
    m_objects.RemoveAt(index);
    object->SetScene(nullptr);
    return true;
}

Object* Scene::FindObject(uint32_t id) const {
    uint32_t index;
    return m_objects.Find(id, index) ? m_objects.GetValueAt(index) : nullptr;
}

void Scene::Clear() {
    // The table is emptied before the objects go, so that nothing found through it is being destroyed.
    while (m_objects.GetCount() > 0) {
        const uint32_t last = m_objects.GetCount() - 1;
        Object* object = m_objects.GetValueAt(last);
        m_objects.RemoveAt(last);
        object->SetScene(nullptr);
    }
    m_loaded = false;
    SetActiveCamera(nullptr);
    m_viewerCameras.RemoveAll(false);
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetDefaultScene() == this) kernel->SetDefaultScene(nullptr);
}

}  // namespace EngineCore
}  // namespace Nalvora
