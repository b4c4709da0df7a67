// The AI models of one owner (a scene object or a user): one AIModelInstance per model, driven each frame
// and on activation changes, found by model name for the message queue, copied with their initial values
// when the owner is copied, and saved and loaded with the owner's record.
//
// Saved record: a section holding the format version (3), the instance count (one byte) and per instance its
// model's resource name (a File string) and a section with its initial values.
//
// Memory contract: the owner creates the controller; the controller creates its instances under
// kMemoryTagAI and destroys them with itself. Its list grows by the Array rule under kMemoryTagAI. Main
// thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class AIModel;
class AIModelInstance;
class File;
class GamePlayer;
class Object;
class ResourceRefArray;
class String;

class AIController {
public:
    // The format version Save writes and the most instances a record can carry (a count byte).
    static constexpr uint8_t kRecordVersion = 3;
    static constexpr uint32_t kMaxInstances = 255;

    // No instance, no owner.
    AIController();
    // Destroys every instance.
    ~AIController();
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    // --- Owner (set by the owner after construction; instances take the owner they are created with) ---
    void SetOwnerObject(Object* object) { m_ownerObject = object; }
    Object* GetOwnerObject() const { return m_ownerObject; }
    void SetOwnerUser(GamePlayer* user) { m_ownerUser = user; }
    GamePlayer* GetOwnerUser() const { return m_ownerUser; }

    // --- Instances ---
    // A new instance of the model (this controller's owners, no state), or null for null and for a model
    // that already runs here. Nothing runs yet.
    AIModelInstance* AddModel(AIModel* model);
    // Destroys the instance at the index and closes the gap (an index past the list does nothing).
    void RemoveInstanceAt(uint32_t index);
    // The same for the instance that runs the model; nothing when none does.
    void RemoveModel(AIModel* model);
    uint32_t GetInstanceCount() const { return m_instances.GetCount(); }
    AIModelInstance* GetInstanceAt(uint32_t index) const { return m_instances[index]; }
    // The first instance whose model's short name is the name, or null.
    AIModelInstance* FindInstance(const String& name) const;
    // The same for the first `length` bytes of the text.
    AIModelInstance* FindInstance(const char* name, uint32_t length) const;

    // --- Running ---
    // Updates every enabled instance in order; true when each of them answered true.
    bool Update();
    // Activate and Deactivate every enabled instance.
    void Activate();
    void Deactivate();
    // Resets every instance, enabled or not. True.
    bool ResetAll();
    // Every instance forgets its references to the object.
    void ClearObjectReferences(const Object* object);

    // --- Copies, dependencies, records ---
    // Replaces the instances with new ones for the other's models, carrying their initial values; false,
    // leaving none, for null.
    bool CopyFrom(const AIController* other);
    // Adds (8, name) of every model when the filter is 8 or all (only modified models with modifiedOnly),
    // and each model's own dependencies; true when something was added.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly) const;
    // Writes the record. False, writing nothing, with a warning, for more than kMaxInstances instances or an
    // instance with more than 255 initial values.
    bool Save(File& file) const;
    // Reads a record into this new, empty controller: each named model from the resource factory (relative
    // to the Kernel's current load folder), its initial values from its own section. Missing models and
    // repeated ones are skipped. False only when the record's section cannot be opened.
    bool Load(File& file);

private:
    // Creates the instance of AddModel without the checks.
    AIModelInstance* CreateInstance(AIModel* model);
    void DestroyInstance(AIModelInstance* instance);
    bool RunsModel(const AIModel* model) const;

    Array<AIModelInstance*, kMemoryTagAI> m_instances;
    Object* m_ownerObject;
    GamePlayer* m_ownerUser;
};

}  // namespace EngineCore
}  // namespace Nalvora
