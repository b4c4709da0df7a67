// The base of the ten attribute kinds an object carries (camera, group, light, sfx, shape, sensor, occluder,
// collider, reflector, projector): the link to the owning object and the hooks through which the object loads,
// saves, copies and searches its attributes and tells them about its changes.
//
// Memory contract: Object::AddTypeFlags makes each attribute through Create (Memory::New of the kind's class
// under kMemoryTagObjects) and Object::RemoveTypeFlags and ~Object give it back through Destroy (Memory::Delete
// of the same class under the same tag). The owner holds no reference through its link: the object owns the attribute.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;
class ObjectModel;
class ResourceRefArray;
struct Box;

// Attribute kinds by index: kind i is the object type bit 1 << i (camera 0 ... projector 9). Type order, the
// order in which every object operation visits the attributes and the object record stores them, is this
// order.
enum ObjectAttributesKind : uint32_t {
    kObjectAttributesCamera    = 0,
    kObjectAttributesGroup     = 1,
    kObjectAttributesLight     = 2,
    kObjectAttributesSfx       = 3,
    kObjectAttributesShape     = 4,
    kObjectAttributesSensor    = 5,
    kObjectAttributesOccluder  = 6,
    kObjectAttributesCollider  = 7,
    kObjectAttributesReflector = 8,
    kObjectAttributesProjector = 9,
    kObjectAttributesKindCount = 10,
};

class ObjectAttributes {
public:
    // Makes and destroys the attributes of one kind (a test seam may stand in for the real classes).
    struct Maker {
        ObjectAttributes* (*create)(uint32_t kind);
        void (*destroy)(ObjectAttributes* attributes, uint32_t kind);
    };

    // A new attribute of the kind with no owner, or null when memory runs out or the kind is unknown.
    static ObjectAttributes* Create(uint32_t kind);
    // Destroys and frees an attribute that Create made for the kind; null does nothing.
    static void Destroy(ObjectAttributes* attributes, uint32_t kind);
    // Test seam: the maker Create and Destroy use; null restores the real classes. Change it only while no
    // object holds attributes.
    static void SetMaker(const Maker* maker);

    // Owner null.
    ObjectAttributes() : m_owner(nullptr) {}
    virtual ~ObjectAttributes() {}
    ObjectAttributes(const ObjectAttributes&) = delete;
    ObjectAttributes& operator=(const ObjectAttributes&) = delete;

    // --- Record ---
    // Reads the kind's part of an object record of the version; false on failure.
    virtual bool Load(File& file, uint8_t version) = 0;
    virtual bool Save(File& file) const = 0;

    // --- Copies and searches ---
    // Copies from the same kind of attribute of the source object. True.
    virtual bool CopyFrom(const Object& /*source*/) { return true; }
    // Appends what the attribute references (kind 0x7FFFFFFF: every kind); true when something was appended.
    virtual bool SearchReferencedResources(uint32_t /*kind*/, ResourceRefArray& /*list*/, bool /*onlyModified*/,
                                           bool /*skipModel*/) {
        return false;
    }
    virtual bool SearchReferencedModels(uint32_t /*flag*/, Array<ObjectModel*>& /*list*/) { return false; }

    // --- Hooks, called on every attribute of the owner in type order ---
    // After the owner's model link changed.
    virtual void OnModelChanged() {}
    // After the owner's transform and box were updated for a new parent.
    virtual void OnParentChanged() {}
    // Before the owner's scene link changes (its scene is still the old one).
    virtual void OnSceneLeave() {}
    // After the owner's scene link changed, also to null.
    virtual void OnSceneEnter() {}
    virtual void OnTransformChanged() {}
    // When the scene restarts.
    virtual void OnSceneReset() {}
    // The frame update; reaches the sfx attributes only.
    virtual void Update(float /*frameTime*/, Object* /*camera*/) {}
    // Right after the owner link is set.
    virtual void OnAttached() {}
    // Activation changes; reach the collider attributes only.
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}

    // --- Bounds ---
    // Fills the world-space box; true when the attribute has one.
    virtual bool GetBoundingBox(Box& box) = 0;

    // The owning object, set by Object::AddTypeFlags right after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

private:
    Object* m_owner;
};

}  // namespace EngineCore
}  // namespace Nalvora
