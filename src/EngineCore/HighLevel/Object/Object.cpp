// The object's life, reference count, links, attributes and controllers.
#include "EngineCore/HighLevel/Object/Object.h"

#include <new>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Any controller class with a SetOwner method goes through this template. The plain overload for
// AIController wins for an AIController pointer, because a non-template function is preferred on
// an equal match. Both must stay above MakeController so that its call can find them.
template <typename T>
void SetControllerOwner(T* controller, Object* owner) {
    controller->SetOwner(owner);
}
void SetControllerOwner(AIController* controller, Object* owner) { controller->SetOwnerObject(owner); }

// Makes a controller of type T for the owner under the tag; null when memory runs out.
template <typename T>
T* MakeController(Object* owner, MemoryTag tag) {
    // The owner is set before the pointer is handed back, so a controller stored in an Object
    // member already knows its object.
    T* controller = Memory::New<T>(tag);
    if (controller == nullptr) return nullptr;
    SetControllerOwner(controller, owner);
    return controller;
}

// Takes the pointer by reference so that the object's own member becomes null. The null test in
// the Create and Destroy methods depends on that. The tag must be the one the controller was made
// under.
template <typename T>
void FreeController(T*& controller, MemoryTag tag) {
    Memory::Delete(tag, controller);
    controller = nullptr;
}

}  // namespace

// Starts with no type bits and every attribute slot null, which sets up the rule kept by
// AddTypeFlags and RemoveTypeFlags: a type bit is set only while its slot holds an attribute. The
// handle stays 0 until someone registers the object.
Object::Object(PooledTag)
    : m_typeFlags(kTypeDummy),
      m_state(kObjectStateActive),
      m_activationDistanceIn(100.0f),
      m_activationDistanceOut(100.0f),
      m_flags(0),
      m_sector(-1),
      m_centerDistance(0.0f),
      m_clippingNear(100.0f),
      m_clippingFar(125.0f),
      m_clippingFadeTime(0.5f),
      m_clippingFadeTimer(0.0f),
      m_clippingFadeFactor(0.0f),
      m_referenceCount(1),
      m_id(0),
      m_model(nullptr),
      m_scene(nullptr),
      m_parentJoint(kNoParentJoint),
      m_handle(0),
      m_parent(nullptr),
      m_attributes(),
      m_aiController(nullptr),
      m_animController(nullptr),
      m_navController(nullptr),
      m_dynController(nullptr),
      m_soundController(nullptr) {}

// Registration comes after the delegated constructor has finished, so the registry is never given
// an object whose members are still unset.
Object::Object() : Object(PooledTag()) { m_handle = ObjectHandleTable::Register(this); }

// The order matters. The joint binding is undone while the parent link is still readable, the
// model goes while the attributes can still be told, and the handle is given up last.
Object::~Object() {
    // The parent's skinning data keeps a pointer to this transform while it is bound: it leaves first.
    if ((m_flags & kObjectBoundToParentJoint) != 0) SetParentSkeletonJoint(kNoParentJoint);
    // No joint or contact of a dynamics controller may name the object once it is gone.
    DYNController::ForgetObject(this);
    // The model's default object holds no reference on it, so only other objects release it. The
    // link is nulled before OnModelChanged, so the attributes see an object without a model.
    if (m_model != nullptr) {
        if (m_model->GetDefaultObject() != this) m_model->Release();
        m_model = nullptr;
        m_transform.Invalidate();
        OnModelChanged();
    }
    // Bounds are not recomputed, since the object is about to disappear. The Destroy calls below
    // need no test here: each one checks its own pointer.
    RemoveTypeFlags(kAllTypes, false);
    ReleaseResourceReferences();
    DestroyAIController();
    DestroyAnimController();
    DestroyNAVController();
    DestroyDYNController();
    DestroySoundController();
    m_resources.Clear();
    ObjectHandleTable::Unregister(m_handle);
}

// For example, a new object has count 1 and SetParent(p) makes it 2. The creator's Release leaves
// 1, and SetParent(nullptr) then reaches 0 and destroys it. After the factory call the object no
// longer exists, so the answer is a constant and no member is read.
int32_t Object::Release() {
    if (--m_referenceCount > 0) return m_referenceCount;
    ObjectFactory* factory = KernelServices::GetObjectFactory();
    if (factory) {
        factory->DestroyObject(this);
    } else {
        ObjectFactory::FreeHeapObject(this);
    }
    return 0;
}

// --- Links ---

bool Object::SetParent(Object* parent, bool keepGlobal) {
    // Also protects the count: a null parent on an object that has none would otherwise reach the
    // Release below and drop a reference the link never held.
    if (parent == m_parent) return false;
    // Must run before m_parent changes, because SetParentSkeletonJoint finds the skinning data
    // through the current parent.
    if (m_flags & kObjectBoundToParentJoint) SetParentSkeletonJoint(kNoParentJoint);
    m_parent = parent;
    if (parent != nullptr) {
        ++m_referenceCount;
        m_flags |= kObjectHasParent;
        // The parent's count is not touched: the child keeps a plain pointer, so the parent has to
        // detach its children before it goes.
        m_transform.SetParent(&parent->m_transform, keepGlobal);
        OnParentChanged();
        return true;
    }
    m_flags &= ~static_cast<uint32_t>(kObjectHasParent);
    m_transform.SetParent(nullptr, keepGlobal);
    OnParentChanged();
    // Comes last because it may destroy this object; nothing after it may touch a member.
    Release();
    return true;
}

// Starts at the parent, so an object is not its own ancestor. The walk stops at a match or at a
// null parent and therefore relies on the parent links forming no cycle.
bool Object::IsAncestorOf(const Object* candidate, const Object* object) {
    if (candidate == nullptr || object == nullptr) return false;
    for (const Object* ancestor = object->m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
        if (ancestor == candidate) return true;
    }
    return false;
}

// OnSceneLeave runs while m_scene is still the old scene and OnSceneEnter once it is the new one.
// Both run on every change, so either may see a null scene. The final Release may destroy the
// object and must stay last.
void Object::SetScene(Scene* scene) {
    if (scene == m_scene) return;
    OnSceneLeave();
    m_scene = scene;
    if (scene != nullptr) ++m_referenceCount;
    OnSceneEnter();
    if (scene == nullptr) Release();
}

void Object::OnSceneLeave() {
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->OnSceneLeave();
    }
    if (m_navController) m_navController->Reset();
}

// Navigation is missing here because OnSceneLeave has already reset it, before the scene pointer
// changed.
void Object::OnSceneEnter() {
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->OnSceneEnter();
    }
    if (m_aiController) m_aiController->ResetAll();
    if (m_animController) m_animController->Reset();
    if (m_dynController) m_dynController->Reset();
    if (m_soundController) m_soundController->StopAll();
}

// Works in two steps: take the transform off the old joint's list, then put it on the new one's. A
// key equal to the stored one returns at once, so binding again to the same key after the parent
// has gained a skinned mesh needs a call with kNoParentJoint first.
void Object::SetParentSkeletonJoint(uint32_t key) {
    if (key == m_parentJoint) return;
    // The binding is live when the parent shows a skinned mesh; otherwise only the key is kept.
    GFXSkinningData* skinning = nullptr;
    if (m_parent != nullptr) {
        const ObjectShapeAttributes* shape = m_parent->GetShapeAttributes();
        const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        if (instance != nullptr && instance->IsSkinned()) skinning = instance->GetSkinningData();
    }
    const GFXSkeleton* skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    uint32_t joint;
    // The skeleton's joint index is checked against the skinning data's own joint count before it
    // is used to fetch a record. The transform may be absent from the list, for instance when the
    // key was set before the parent had a skinned mesh.
    if (skeleton != nullptr && m_parentJoint != kNoParentJoint && skeleton->FindJoint(m_parentJoint, joint) &&
        joint < skinning->GetJointCount()) {
        GFXSkinningData::JointState& record = skinning->GetJoint(joint);
        const uint32_t at = record.attachedTransforms.Find(&m_transform);
        if (at != Array<Transform*>::kInvalidIndex) record.attachedTransforms.RemoveAt(at);
        // The flag follows the list, not this object: with two transforms on the joint, removing
        // one leaves the flag set.
        if (record.attachedTransforms.IsEmpty()) {
            record.flags &= ~GFXSkinningData::kJointHasAttachedTransforms;
        } else {
            record.flags |= GFXSkinningData::kJointHasAttachedTransforms;
        }
    }
    m_parentJoint = key;
    if (key == kNoParentJoint) {
        m_flags &= ~static_cast<uint32_t>(kObjectBoundToParentJoint);
        return;
    }
    // Says that a key is stored, not that a joint record lists the transform.
    m_flags |= kObjectBoundToParentJoint;
    // A key the skeleton does not know is kept; nothing follows it.
    if (skeleton != nullptr && skeleton->FindJoint(key, joint) && joint < skinning->GetJointCount()) {
        GFXSkinningData::JointState& record = skinning->GetJoint(joint);
        // Keeps the transform in the list at most once, so the single RemoveAt above is enough to
        // unbind it.
        if (record.attachedTransforms.Find(&m_transform) == Array<Transform*>::kInvalidIndex) {
            record.attachedTransforms.Add(&m_transform);
        }
        // Tests the list instead of assuming the Add worked, so a failed Add to an empty list does
        // not leave the flag set over nothing.
        if (!record.attachedTransforms.IsEmpty()) record.flags |= GFXSkinningData::kJointHasAttachedTransforms;
    }
}

// The release and retain tests must match: an object that is its model's default object neither
// took a reference nor gives one back. The early return for the same model keeps the Release from
// dropping the model that is about to be linked.
bool Object::SetModel(ObjectModel* model) {
    if (model == m_model) return true;
    if (m_model && m_model->GetDefaultObject() != this) m_model->Release();
    m_model = model;
    if (model && model->GetDefaultObject() != this) model->Retain();
    m_transform.Invalidate();
    OnModelChanged();
    return true;
}

bool Object::CreateModel() {
    ObjectModelFactory* factory = KernelServices::GetObjectModelFactory();
    ObjectModel* model = factory != nullptr ? factory->CreateModel(m_typeFlags) : nullptr;
    // Leaves the old model linked when no new one could be made.
    if (model == nullptr) return false;
    // The factory's reference becomes the link's.
    if (m_model && m_model->GetDefaultObject() != this) m_model->Release();
    m_model = model;
    m_transform.Invalidate();
    OnModelChanged();
    // The new model is already linked here, so a false answer from the copy does not bring the old
    // one back.
    return model->SetDefaultObjectFrom(*this);
}

void Object::OnModelChanged() {
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->OnModelChanged();
    }
}

// --- Attributes ---

bool Object::AddTypeFlags(uint32_t flags, bool updateBounds) {
    // For example, flags 0x12 on an object with type flags 0x10: kind 1 (0x02) is created, kind 4
    // (0x10) is skipped because it exists, and the type flags end as 0x12.
    for (uint32_t kind = 0; kind < kObjectAttributesKindCount; ++kind) {
        const uint32_t bit = 1u << kind;
        if ((flags & bit) == 0 || (m_typeFlags & bit) != 0) continue;
        ObjectAttributes* attributes = ObjectAttributes::Create(kind);
        // The bit stays clear on failure, and the method still answers true, so a caller that
        // needs the attribute has to check HasType or the getter.
        if (attributes == nullptr) continue;
        // Slot and bit are set before SetOwner and OnAttached, so the attribute can already be
        // found through its object during those calls.
        m_attributes[kind] = attributes;
        m_typeFlags |= bit;
        attributes->SetOwner(this);
        attributes->OnAttached();
    }
    NotifySceneTypeLists();
    if (updateBounds) UpdateBoundingBox();
    return true;
}

void Object::RemoveTypeFlags(uint32_t flags, bool updateBounds) {
    // The loop covers only the existing kinds, so the higher bits of kAllTypes have no effect.
    for (uint32_t kind = 0; kind < kObjectAttributesKindCount; ++kind) {
        const uint32_t bit = 1u << kind;
        if ((flags & bit) == 0 || (m_typeFlags & bit) == 0) continue;
        // ValidateAttributes comes here for kinds whose slot is null, so Destroy is handed null
        // pointers too.
        ObjectAttributes::Destroy(m_attributes[kind], kind);
        m_attributes[kind] = nullptr;
        m_typeFlags &= ~bit;
    }
    // Runs after the bits are cleared, so the scene sorts the object by its new type flags.
    NotifySceneTypeLists();
    if (updateBounds) UpdateBoundingBox();
}

bool Object::ValidateAttributes() {
    for (uint32_t kind = 0; kind < kObjectAttributesKindCount; ++kind) {
        const uint32_t bit = 1u << kind;
        if ((m_typeFlags & bit) != 0 && m_attributes[kind] == nullptr) RemoveTypeFlags(bit, true);
    }
    return true;
}

// The first pass makes the set of kinds equal to the source's; the second copies contents, so each
// CopyFrom runs with the full set in place. A kind that could not be created has a null slot and
// is skipped. Bounds are not recomputed here.
bool Object::CopyAttributes(const Object& source) {
    for (uint32_t kind = 0; kind < kObjectAttributesKindCount; ++kind) {
        const uint32_t bit = 1u << kind;
        const bool mine = (m_typeFlags & bit) != 0;
        const bool theirs = (source.m_typeFlags & bit) != 0;
        if (mine && !theirs) RemoveTypeFlags(bit, false);
        if (!mine && theirs) AddTypeFlags(bit, false);
    }
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->CopyFrom(source);
    }
    return true;
}

void Object::NotifySceneTypeLists() {
    if (m_scene) m_scene->UpdateObjectTypeLists(this);
}

// The cast is unchecked, so each Name must be paired with its own Kind. An empty slot gives null.
// The attribute headers must be included, since a cast down from the base class needs the complete
// type.
#define Q3V_OBJECT_ATTRIBUTES_GETTER(Name, Kind)                        \
    Object##Name##Attributes* Object::Get##Name##Attributes() const { \
        return static_cast<Object##Name##Attributes*>(m_attributes[Kind]); \
    }
Q3V_OBJECT_ATTRIBUTES_GETTER(Camera, kObjectAttributesCamera)
Q3V_OBJECT_ATTRIBUTES_GETTER(Group, kObjectAttributesGroup)
Q3V_OBJECT_ATTRIBUTES_GETTER(Light, kObjectAttributesLight)
Q3V_OBJECT_ATTRIBUTES_GETTER(Sfx, kObjectAttributesSfx)
Q3V_OBJECT_ATTRIBUTES_GETTER(Shape, kObjectAttributesShape)
Q3V_OBJECT_ATTRIBUTES_GETTER(Sensor, kObjectAttributesSensor)
Q3V_OBJECT_ATTRIBUTES_GETTER(Occluder, kObjectAttributesOccluder)
Q3V_OBJECT_ATTRIBUTES_GETTER(Collider, kObjectAttributesCollider)
Q3V_OBJECT_ATTRIBUTES_GETTER(Reflector, kObjectAttributesReflector)
Q3V_OBJECT_ATTRIBUTES_GETTER(Projector, kObjectAttributesProjector)
#undef Q3V_OBJECT_ATTRIBUTES_GETTER

uint32_t Object::GetChildCount() const {
    const ObjectGroupAttributes* group = GetGroupAttributes();
    return group != nullptr ? group->GetChildCount() : 0;
}

// Does not test for a group: call it only with an index below GetChildCount, which is 0 when there
// is no group.
Object* Object::GetChildAt(uint32_t index) const { return GetGroupAttributes()->GetChildAt(index); }

// --- Controllers ---

// Creating a controller the object already has keeps that one: a record read into a live object, or a
// second script call, would otherwise leak it while the scene and the scripts still point at it.
#define Q3V_OBJECT_CONTROLLER(Name, Type, member, bit, tag)          \
    bool Object::Create##Name() {                                    \
        if (member != nullptr) return true;                          \
        member = MakeController<Type>(this, tag);                    \
        if (member == nullptr) {                                     \
            m_flags &= ~static_cast<uint32_t>(bit);                  \
            return false;                                            \
        }                                                            \
        m_flags |= bit;                                              \
        NotifySceneTypeLists();                                      \
        return true;                                                 \
    }                                                                \
    void Object::Destroy##Name() {                                   \
        if (member != nullptr) FreeController(member, tag);          \
        m_flags &= ~static_cast<uint32_t>(bit);                      \
        NotifySceneTypeLists();                                      \
    }
// Each line produces one Create and Destroy pair that uses the same memory tag for both. Create
// tests the pointer and not the bit, because SetFlags can write the whole flag word; a failed
// creation clears the bit so that it does not claim a missing controller. Destroy may be called
// without a controller.
Q3V_OBJECT_CONTROLLER(AIController, AIController, m_aiController, kObjectHasAIController, kMemoryTagAI)
Q3V_OBJECT_CONTROLLER(AnimController, AnimController, m_animController, kObjectHasAnimController,
                      kMemoryTagAnimations)
Q3V_OBJECT_CONTROLLER(NAVController, NAVController, m_navController, kObjectHasNAVController, kMemoryTagNavigation)
Q3V_OBJECT_CONTROLLER(DYNController, DYNController, m_dynController, kObjectHasDYNController, kMemoryTagDynamics)
Q3V_OBJECT_CONTROLLER(SoundController, SoundController, m_soundController, kObjectHasSoundController,
                      kMemoryTagSounds)
#undef Q3V_OBJECT_CONTROLLER

bool Object::CopyControllers(const Object& source) {
    // For each controller, one that only this object has is destroyed and one that only the source
    // has is created; one that both have is kept. Contents are copied only after all five pairs
    // are settled.
    if (m_aiController && !source.m_aiController) DestroyAIController();
    if (!m_aiController && source.m_aiController) CreateAIController();
    if (m_animController && !source.m_animController) DestroyAnimController();
    if (!m_animController && source.m_animController) CreateAnimController();
    if (m_navController && !source.m_navController) DestroyNAVController();
    if (!m_navController && source.m_navController) CreateNAVController();
    if (m_dynController && !source.m_dynController) DestroyDYNController();
    if (!m_dynController && source.m_dynController) CreateDYNController();
    if (m_soundController && !source.m_soundController) DestroySoundController();
    if (!m_soundController && source.m_soundController) CreateSoundController();

    // A controller whose creation failed above is skipped.
    if (source.m_aiController && m_aiController) m_aiController->CopyFrom(source.m_aiController);
    if (source.m_animController && m_animController) m_animController->CopyFrom(source.m_animController);
    if (source.m_navController && m_navController) {
        m_navController->CopyFrom(*source.m_navController);
    }
    if (source.m_dynController && m_dynController) m_dynController->CopyFrom(source.m_dynController);
    if (source.m_soundController && m_soundController) {
        // Only the settings below are carried over; nothing about sounds in progress is copied.
        const SoundController& from = *source.m_soundController;
        m_soundController->SetSoundBank(from.GetSoundBank());
        m_soundController->EnableSpatialization(from.IsSpatialized());
        m_soundController->SetSpatializationReferenceDistance(from.GetSpatializationReferenceDistance());
        m_soundController->SetSpatializationRolloffFactor(from.GetSpatializationRolloffFactor());
        m_soundController->EnableDopplerEffect(from.IsDopplerEffectEnabled());
    }
    return true;
}

// AI runs after the navigation, sound and animation updates, so it acts on their results for this
// frame. The dynamics controller is not advanced here, and sfx is the only attribute kind that is.
void Object::UpdateControllers(float frameTime, Object* camera) {
    if (m_navController) m_navController->Update(frameTime);
    if (m_soundController) m_soundController->Update(frameTime);
    if (m_animController) m_animController->Update(frameTime, camera, false);
    if (m_aiController) m_aiController->Update();
    if (ObjectAttributes* sfx = m_attributes[kObjectAttributesSfx]) sfx->Update(frameTime, camera);
}

// Unlike OnSceneEnter, this resets navigation as well, and the attributes hear of it only after
// every controller is back at its start.
void Object::ResetControllers() {
    if (m_navController) m_navController->Reset();
    if (m_dynController) m_dynController->Reset();
    if (m_soundController) m_soundController->StopAll();
    if (m_animController) m_animController->Reset();
    if (m_aiController) m_aiController->ResetAll();
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->OnSceneReset();
    }
}

// Only the AI controller, the sound controller and the collider attribute react; OnDeactivate
// tells the same three, pairing Suspend with ResumeSuspended. Neither method writes the state
// word.
void Object::OnActivate() {
    if (m_aiController) m_aiController->Activate();
    if (m_soundController) m_soundController->ResumeSuspended();
    if (ObjectAttributes* collider = m_attributes[kObjectAttributesCollider]) collider->OnActivate();
}

void Object::OnDeactivate() {
    if (m_aiController) m_aiController->Deactivate();
    if (m_soundController) m_soundController->Suspend();
    if (ObjectAttributes* collider = m_attributes[kObjectAttributesCollider]) collider->OnDeactivate();
}

// --- Referenced resources ---

void Object::ReleaseResourceReferences() {
    // Takes entries from the end, so nothing has to shift. Each one leaves the array before its
    // Release, so the list never names a resource whose reference has been given up.
    while (!m_resources.IsEmpty()) {
        const uint32_t last = m_resources.GetCount() - 1;
        Resource* resource = m_resources[last];
        m_resources.RemoveAt(last);
        if (resource) resource->Release();
    }
}

bool Object::CopyResourceReferences(const Object& source) {
    // The source must be another object, because this empties the list before the source's is
    // read. Resources that both objects name survive the gap through the source's own reference.
    ReleaseResourceReferences();
    for (Resource* resource : source.m_resources) {
        // Drops nulls and repeats: a source list of A, null, A, B becomes A, B.
        if (resource == nullptr || m_resources.Find(resource) != Array<Resource*>::kInvalidIndex) continue;
        // The reference is taken only when the entry was stored, so ReleaseResourceReferences
        // later gives back exactly as many as were taken.
        if (m_resources.Add(resource) != Array<Resource*>::kInvalidIndex) resource->AddRef();
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
