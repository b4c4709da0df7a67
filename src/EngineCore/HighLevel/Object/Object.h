// One element of a scene (a camera, a light, a shape, a group, ...): up to ten attributes chosen by its type
// flags, up to five controllers chosen by its controller bits, a transform linked under its parent's,
// world-space bounds, distance activation and fade, its scene and model links and the resources it names.
//
// Reference count: 1 for whoever asked the ObjectFactory for the object; the parent link and the scene link
// each hold one more (SetParent / SetScene with a non-null target add one, with null remove one). The last
// Release, SetParent(null) or SetScene(null) hands the object back to the factory, which destroys it.
//
// Memory contract: only the ObjectFactory makes and destroys objects (its pool holds most of them, built once
// and reconstructed in place). The object owns its attributes (ObjectAttributes::Create, kMemoryTagObjects),
// its controllers (AI kMemoryTagAI, animation kMemoryTagAnimations, navigation kMemoryTagNavigation, dynamics
// kMemoryTagDynamics, sound kMemoryTagSounds), one reference to each referenced resource (an Array grown by
// the Array rule under kMemoryTagObjects, freed with the object) and one to its model. It holds no reference
// to its parent or scene. A plain class without virtual operations. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class AIController;
class AnimController;
class DYNController;
class File;
class NAVController;
class ObjectCameraAttributes;
class ObjectColliderAttributes;
class ObjectGroupAttributes;
class ObjectLightAttributes;
class ObjectModel;
class ObjectOccluderAttributes;
class ObjectProjectorAttributes;
class ObjectReflectorAttributes;
class ObjectSensorAttributes;
class ObjectSfxAttributes;
class ObjectShapeAttributes;
class Resource;
class ResourceRefArray;
class Scene;
class String;
class SoundController;

// The attribute kinds an object carries (its type flags); bit 1 << kind of ObjectAttributesKind.
enum ObjectType : uint32_t {
    kTypeDummy     = 0x000,
    kTypeCamera    = 0x001,
    kTypeGroup     = 0x002,
    kTypeLight     = 0x004,
    kTypeSfx       = 0x008,
    kTypeShape     = 0x010,
    kTypeSensor    = 0x020,
    kTypeOccluder  = 0x040,
    kTypeCollider  = 0x080,
    kTypeReflector = 0x100,
    kTypeProjector = 0x200,
};

// Bits of the object's second flag word: controllers, hierarchy and per-object settings.
enum ObjectControllerFlag : uint32_t {
    kObjectVisible                    = 0x00001,
    kObjectDistanceActivation         = 0x00002,  // the scene activates it by its distance to the camera
    kObjectTransient                  = 0x00004,  // left out of saving, like a runtime object
    kObjectDistanceClipping           = 0x00008,  // UpdateDistanceFactor runs
    kObjectKeptSetting                = 0x00010,  // loaded and copied with the object; no behaviour here
    kObjectHasParent                  = 0x00020,
    kObjectHasAIController            = 0x00040,
    kObjectHasAnimController          = 0x00080,
    kObjectHasNAVController           = 0x00100,
    kObjectHasDYNController           = 0x00200,
    kObjectHasSoundController         = 0x00400,
    kObjectNotOccludable              = 0x00800,
    kObjectNotReflected               = 0x01000,
    kObjectNotRefracted               = 0x02000,
    kObjectFrustumActivation          = 0x04000,
    kObjectReceivesEventsWhenInactive = 0x08000,  // AI messages reach it while it is inactive
    kObjectBoundToParentJoint         = 0x10000,
    kObjectForcedInactive             = 0x20000,
    kObjectZoneActivation             = 0x40000,
    // The bits CopyFrom takes from its source; the others describe the object's own links.
    kObjectSettingsFlags = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x20000 |
                           0x40000,
};

// Bits of the object's state word.
enum ObjectState : uint32_t {
    kObjectStateActive = 0x1,
    kObjectStateDestructionQueued = 0x2,  // a runtime object whose destruction waits for the frame's end
    kObjectStateBoundsChanged = 0x4,      // the bounds are out of date (UpdateBoundingBox clears it)
};

class Object {
public:
    static constexpr uint32_t kNoParentJoint = 0xFFFFFFFFu;
    static constexpr uint32_t kAllTypes = 0xFFFFFFFFu;

    // Type flags 0, active, count 1, ID 0, sector -1, the default distances, identity transform, zero bounds,
    // no links, a handle of its own in the live-object registry.
    Object();
    // Releases the model, destroys the attributes, releases the resources, destroys the controllers.
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // --- Reference count ---
    void AddRef() { ++m_referenceCount; }
    // Count - 1; at 0 the object goes back to the Kernel's ObjectFactory (which destroys it) and the answer
    // is 0.
    int32_t Release();
    int32_t GetReferenceCount() const { return m_referenceCount; }

    // --- Kind, flags and identity ---
    uint32_t GetTypeFlags() const { return m_typeFlags; }
    bool HasType(uint32_t type) const { return (m_typeFlags & type) != 0; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }
    uint32_t GetID() const { return m_id; }
    void SetID(uint32_t id) { m_id = id; }
    // The object's handle in the live-object registry (ObjectHandleTable); 0 when it got none.
    uint32_t GetHandle() const { return m_handle; }
    // The scene sector holding the object's box, -1 outside every sector (the scene's sector manager writes it).
    int32_t GetSector() const { return m_sector; }
    void SetSector(int32_t sector) { m_sector = sector; }

    // --- Links ---
    // Links the object under the parent (null detaches it; the last reference may then go). False when the
    // parent is already this one. keepGlobal keeps the world placement, else the local values.
    bool SetParent(Object* parent, bool keepGlobal);
    Object* GetParent() const { return m_parent; }
    // True when the candidate is the object's parent, grandparent and so on; never the object itself.
    static bool IsAncestorOf(const Object* candidate, const Object* object);
    // Moves the object to the scene (null takes it out; the last reference may then go).
    void SetScene(Scene* scene);
    // The scene the object is in, or null.
    Scene* GetScene() const { return m_scene; }
    // Binds the transform to the parent's skeleton joint of the key (CRC-32 of the joint name), unbinds with
    // kNoParentJoint.
    void SetParentSkeletonJoint(uint32_t key);
    uint32_t GetParentSkeletonJoint() const { return m_parentJoint; }
    // Makes the model (may be null) the object's model, retaining it, unless the object is the model's default
    // object, whose link holds no reference. True.
    bool SetModel(ObjectModel* model);
    ObjectModel* GetModel() const { return m_model; }
    // Gives the object a new model of its own (the ObjectModelFactory's, made with its type flags), which the
    // object's link keeps, and copies the object into the model's default object; false when no model could
    // be made or the copy failed.
    bool CreateModel();

    // --- Attributes ---
    // Creates the attributes of the requested kinds that do not exist yet (a kind whose allocation fails is
    // left out). True.
    bool AddTypeFlags(uint32_t flags, bool updateBounds);
    // Destroys the attributes of the requested kinds (kAllTypes: all).
    void RemoveTypeFlags(uint32_t flags, bool updateBounds);
    // Clears every type bit whose attribute is missing. True.
    bool ValidateAttributes();
    // Takes the source's set of attribute kinds and copies each attribute from it. True.
    bool CopyAttributes(const Object& source);
    // The attribute of the kind (ObjectAttributesKind), or null.
    ObjectAttributes* GetAttributes(uint32_t kind) const { return m_attributes[kind]; }
    ObjectCameraAttributes* GetCameraAttributes() const;
    ObjectGroupAttributes* GetGroupAttributes() const;
    ObjectLightAttributes* GetLightAttributes() const;
    ObjectSfxAttributes* GetSfxAttributes() const;
    ObjectShapeAttributes* GetShapeAttributes() const;
    ObjectSensorAttributes* GetSensorAttributes() const;
    ObjectOccluderAttributes* GetOccluderAttributes() const;
    ObjectColliderAttributes* GetColliderAttributes() const;
    ObjectReflectorAttributes* GetReflectorAttributes() const;
    ObjectProjectorAttributes* GetProjectorAttributes() const;

    // --- Controllers (create only while the bit is clear; false when memory runs out) ---
    bool CreateAIController();
    bool CreateAnimController();
    bool CreateNAVController();
    bool CreateDYNController();
    bool CreateSoundController();
    void DestroyAIController();
    void DestroyAnimController();
    void DestroyNAVController();
    void DestroyDYNController();
    void DestroySoundController();
    AIController* GetAIController() const { return m_aiController; }
    AnimController* GetAnimController() const { return m_animController; }
    NAVController* GetNAVController() const { return m_navController; }
    DYNController* GetDYNController() const { return m_dynController; }
    SoundController* GetSoundController() const { return m_soundController; }
    // Makes this object's controllers those of the source and copies their contents. True.
    bool CopyControllers(const Object& source);
    // The frame update of the navigation, sound, animation and AI controllers and the sfx attributes.
    void UpdateControllers(float frameTime, Object* camera);
    // Puts the controllers and attributes back to their start (the scene restarts).
    void ResetControllers();

    // --- Activation and distance ---
    // The activity bit changed (the scene calls these).
    void OnActivate();
    void OnDeactivate();
    // Sets or clears kObjectForcedInactive, on the group descendants too when recursive.
    void ForceInactive(bool forced, bool recursive);
    // Advances the distance-clipping fade for the camera distance and time step (with
    // kObjectDistanceClipping only).
    void UpdateDistanceFactor(float distance, float timeStep);
    float GetActivationDistanceIn() const { return m_activationDistanceIn; }
    float GetActivationDistanceOut() const { return m_activationDistanceOut; }
    void SetActivationDistances(float in, float out) { m_activationDistanceIn = in; m_activationDistanceOut = out; }
    float GetClippingDistanceNear() const { return m_clippingNear; }
    float GetClippingDistanceFar() const { return m_clippingFar; }
    void SetClippingDistances(float nearDistance, float farDistance) {
        m_clippingNear = nearDistance;
        m_clippingFar = farDistance;
    }
    float GetClippingFadeTime() const { return m_clippingFadeTime; }
    void SetClippingFadeTime(float seconds) { m_clippingFadeTime = seconds; }
    // 0..1: how much distance clipping shows the object.
    float GetClippingFadeFactor() const { return m_clippingFadeFactor; }

    // --- Transforms and bounds ---
    Transform& GetTransform() { return m_transform; }
    const Transform& GetTransform() const { return m_transform; }
    // Marks the bounds out of date, on the ancestors and the group descendants too when asked.
    void MarkTransformChanged(bool ancestors, bool descendants);
    // Recomputes the out-of-date bounds of the group descendants (deepest first) and then of this object.
    void UpdateChangedDescendants();
    // Recomputes the dirty (or, with force, all) transforms of the hierarchy parents first, then notifies and
    // re-bounds what changed children first; true when something changed.
    bool UpdateHierarchyTransforms(bool force);
    // Tells the attributes and the sound and dynamics controllers that the transform changed.
    void NotifyTransformChanged();
    // Recomputes the transform and the bounds after a parent change and tells the attributes.
    void OnParentChanged();
    // The world box from the attributes (a side-1 cube around the position without one), the sphere around
    // it and the centre distance; refiles the object in its scene's sectors.
    void UpdateBoundingBox();
    const Box& GetBoundingBox() const { return m_boundingBox; }
    const Sphere& GetBoundingSphere() const { return m_boundingSphere; }
    float GetCenterDistance() const { return m_centerDistance; }
    // True when the object and every ancestor are visible.
    bool IsVisible() const;
    // True when neither the object nor any ancestor is left out of reflections, of refractions.
    bool CanBeReflected() const;
    bool CanBeRefracted() const;

    // --- Copies and searches ---
    // Makes this parentless object a copy of the source: state, distances, bounds, transform, settings bits,
    // controllers, attributes and referenced resources, and the model link when asked. True.
    bool CopyFrom(const Object& source, bool copyModel);
    // --- Group mesh combination (Object_CombineMeshes.cpp) ---
    // Merges the shape meshes of this group's children into one new mesh (temporary with runtime, which needs a
    // runtime target, else created under the non-empty name) shown by the target, with copies of the children's
    // sensors and collider attributes when every child has them; the target is placed where the group is. False,
    // nothing created, when the group or a child does not qualify; false, the mesh released, when a buffer cannot
    // be made (the target is the caller's to destroy).
    bool CombineGroupMeshes(Object& target, const String& meshName, bool runtime);
    // Replaces the referenced resources by the source's, one reference each. True.
    bool CopyResourceReferences(const Object& source);
    uint32_t GetResourceReferenceCount() const { return m_resources.GetCount(); }
    Resource* GetResourceReferenceAt(uint32_t index) const { return m_resources[index]; }
    // Appends the models the object and its attributes use; true when something was appended.
    bool SearchReferencedModels(uint32_t flag, Array<ObjectModel*>& list);
    // Appends the resources of the kind (0x7FFFFFFF: every kind) that the object, its controllers and its
    // attributes use; true when something was appended.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified, bool skipModel);

    // --- Record (Object_Record.cpp) ---
    // The record version written; higher versions are read as this one.
    static constexpr uint8_t kRecordVersion = 52;
    // Records that store no far clipping distance, or a far one below the near one, get near + this.
    static constexpr float kClippingFarMargin = 5.0f;
    // Writes the record (its controllers', attributes' and referenced resources' sub-records too). True.
    bool Save(File& file);
    // Reads the record's header, rebuilds the attributes for its type flags, then Load; false when the header
    // is cut short.
    bool ReadHeader(File& file);
    // Reads the record after its header into an object whose attributes match it. True.
    bool Load(File& file, uint8_t version);
    bool SaveResourceReferences(File& file);
    bool LoadResourceReferences(File& file, uint8_t version);

private:
    friend class ObjectFactory;
    friend struct ObjectPoolEntry;
    // The pool's constructor: the object gets its handle when the factory hands it out.
    struct PooledTag {};
    explicit Object(PooledTag);

    void OnModelChanged();
    void OnSceneLeave();
    void OnSceneEnter();
    void NotifySceneTypeLists();
    // The group children, or none.
    uint32_t GetChildCount() const;
    Object* GetChildAt(uint32_t index) const;
    void ReleaseResourceReferences();
    // Links the model a record names (relative to the current load folder), or the player's placeholder.
    void LoadModelLink(const String& name);

    // Per-frame fields first, in the order that keeps each pass's reads on the fewest cache lines (pooled
    // objects start at every 8-byte phase of a line, so the span each pass reads is what counts): the scene's
    // activation reads the type, state, distances, flags and sphere (bytes 0-40); the renderer's visibility
    // test the sector, sphere and box (20-64); its collection the flags through the box (16-64).
    uint32_t m_typeFlags;
    uint32_t m_state;
    float m_activationDistanceIn;
    float m_activationDistanceOut;
    uint32_t m_flags;
    int32_t m_sector;
    Sphere m_boundingSphere;
    Box m_boundingBox;
    float m_centerDistance;
    float m_clippingNear;
    float m_clippingFar;
    float m_clippingFadeTime;
    float m_clippingFadeTimer;  // positive while fading in, negative while fading out
    float m_clippingFadeFactor;
    int32_t m_referenceCount;
    uint32_t m_id;
    // The transform's head (its flags and translation, read by global translation reads) at byte 96.
    Transform m_transform;
    // Links, parts and the rest; the parent link beside the attributes, which the collection reads next.
    ObjectModel* m_model;
    Scene* m_scene;
    uint32_t m_parentJoint;
    uint32_t m_handle;
    Object* m_parent;
    ObjectAttributes* m_attributes[kObjectAttributesKindCount];
    AIController* m_aiController;
    AnimController* m_animController;
    NAVController* m_navController;
    DYNController* m_dynController;
    SoundController* m_soundController;
    Array<Resource*, kMemoryTagObjects> m_resources;
};

// The pool holds kPoolSize of these; the size changes only on purpose (x86_64, pointer-sized links).
static_assert(sizeof(void*) != 8 || sizeof(Object) == 528, "Object grew");

}  // namespace EngineCore
}  // namespace Nalvora
