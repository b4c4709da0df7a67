// Start and stop of the physics library, and the scene's empty world.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

namespace Nalvora {
namespace EngineCore {

void SceneDynamicsManager::InitLibrary() { dInitODE(); }

void SceneDynamicsManager::CloseLibrary() { dCloseODE(); }

SceneDynamicsManager::SceneDynamicsManager()
    : m_scene(nullptr), m_world(nullptr), m_space(nullptr), m_contactGroup(nullptr) {
    CreateWorld();
}

SceneDynamicsManager::~SceneDynamicsManager() { DestroyWorld(); }

bool SceneDynamicsManager::CreateWorld() {
    DestroyWorld();
    dWorldID world = dWorldCreate();
    dSpaceID space = dHashSpaceCreate(nullptr);
    dJointGroupID contacts = dJointGroupCreate(0);
    if (world == nullptr || space == nullptr || contacts == nullptr) {
        if (contacts) dJointGroupDestroy(contacts);
        if (space) dSpaceDestroy(space);
        if (world) dWorldDestroy(world);
        return false;
    }
    m_world = world;
    m_space = space;
    m_contactGroup = contacts;
    return true;
}

void SceneDynamicsManager::DestroyWorld() {
    if (m_contactGroup) dJointGroupDestroy(static_cast<dJointGroupID>(m_contactGroup));
    if (m_space) dSpaceDestroy(static_cast<dSpaceID>(m_space));
    if (m_world) dWorldDestroy(static_cast<dWorldID>(m_world));
    m_contactGroup = nullptr;
    m_space = nullptr;
    m_world = nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
