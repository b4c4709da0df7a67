// Start and stop of the physics library, and the scene's empty world.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

void SceneDynamicsManager::InitLibrary() { dInitODE(); }

void SceneDynamicsManager::CloseLibrary() { dCloseODE(); }

SceneDynamicsManager::SceneDynamicsManager()
    : m_scene(nullptr), m_world(nullptr), m_space(nullptr), m_contactGroup(nullptr) {
    CreateWorld();
}

SceneDynamicsManager::~SceneDynamicsManager() {
    // Geometry left here belongs to colliders that outlived the scene's objects: they are told first.
    while (m_staticGeoms.GetCount() > 0) {
        ODEStaticGeom* geom = m_staticGeoms[m_staticGeoms.GetCount() - 1];
        if (geom->owner != nullptr) {
            if (ObjectColliderAttributes* collider = geom->owner->GetColliderAttributes()) collider->RemoveGeom(geom);
        }
        m_staticGeoms.RemoveAt(m_staticGeoms.GetCount() - 1);
        DestroyStaticGeom(geom);
    }
    DestroyWorld();
}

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

// --- Static geometry ---

void SceneDynamicsManager::DestroyStaticGeom(ODEStaticGeom* geom) {
    geom->~ODEStaticGeom();
    Memory::Free(geom, sizeof(ODEStaticGeom));
}

void SceneDynamicsManager::BuildStaticGeoms(Object* object) {
    if (object == nullptr || (object->GetTypeFlags() & (kTypeShape | kTypeCollider)) != (kTypeShape | kTypeCollider)) {
        return;
    }
    ObjectColliderAttributes* collider = object->GetColliderAttributes();
    if (collider == nullptr) return;
    RemoveColliderGeoms(object);
    m_mutex.Lock();
    void* block = Q3V_ALLOC(sizeof(ODEStaticGeom), kMemoryTagDynamics);
    if (block != nullptr) {
        ODEStaticGeom* geom = new (block) ODEStaticGeom();
        geom->owner = object;
        geom->transform = LocalToWorldMatrix(object->GetTransform());
        if (m_staticGeoms.Add(geom) == decltype(m_staticGeoms)::kInvalidIndex) {
            DestroyStaticGeom(geom);
        } else {
            collider->AddGeom(geom);
        }
    }
    m_mutex.Unlock();
}

void SceneDynamicsManager::RemoveColliderGeoms(Object* object) {
    ObjectColliderAttributes* collider = object != nullptr ? object->GetColliderAttributes() : nullptr;
    if (collider == nullptr) return;
    m_mutex.Lock();
    while (collider->GetGeomCount() > 0) {
        ODEStaticGeom* geom = collider->GetGeomAt(0);
        collider->RemoveGeom(geom);
        const uint32_t index = m_staticGeoms.Find(geom);
        // Only geometry this manager made is destroyed here.
        if (index != decltype(m_staticGeoms)::kInvalidIndex) {
            m_staticGeoms.RemoveAt(index);
            DestroyStaticGeom(geom);
        }
    }
    m_mutex.Unlock();
}

void SceneDynamicsManager::RebuildColliderGeoms(Object* object) {
    if (object == nullptr || object->GetColliderAttributes() == nullptr) return;
    RemoveColliderGeoms(object);
    BuildStaticGeoms(object);
}

void SceneDynamicsManager::SetStaticGeomEnabled(ODEStaticGeom* geom, bool enabled) {
    if (geom == nullptr || m_staticGeoms.Find(geom) == decltype(m_staticGeoms)::kInvalidIndex) return;
    geom->isEnabled = enabled;
}

void SceneDynamicsManager::UpdateStaticGeomTransform(ODEStaticGeom* geom) {
    if (geom == nullptr || geom->owner == nullptr ||
        m_staticGeoms.Find(geom) == decltype(m_staticGeoms)::kInvalidIndex) {
        return;
    }
    geom->transform = LocalToWorldMatrix(geom->owner->GetTransform());
}

}  // namespace EngineCore
}  // namespace Nalvora
