// The AI models of an object or a user: instances, frames, copies, dependencies and the saved record.
#include "EngineCore/HighLevel/AI/AIController.h"

#include <cstring>
#include <new>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Where the section just begun ends: where it says, or at the end of the content when it claims more.
uint32_t SectionEnd(const File& file) {
    // The sum is made in 64 bits because a damaged size could wrap a 32-bit one. Position 100 plus
    // a claimed 4294967280 is 4294967380, which is past the content and gives its size; in 32 bits
    // it would be 84, an end before the position.
    const uint64_t claimed = uint64_t(file.GetPosition()) + file.GetCurrentSectionSize();
    const uint32_t size = file.GetConstBuffer().GetSize();
    return claimed < size ? static_cast<uint32_t>(claimed) : size;
}

}  // namespace

AIController::AIController() : m_ownerObject(nullptr), m_ownerUser(nullptr) {}

AIController::~AIController() {
    for (AIModelInstance* instance : m_instances) DestroyInstance(instance);
    m_instances.Clear();
}

// --- Instances ---

AIModelInstance* AIController::CreateInstance(AIModel* model) {
    AIModelInstance* instance = Memory::New<AIModelInstance>(kMemoryTagAI);
    if (instance == nullptr) return nullptr;
    instance->SetModel(model);
    instance->SetOwnerObject(m_ownerObject);
    instance->SetOwnerUser(m_ownerUser);
    // A new instance enters its initial state through its first-run sequence.
    instance->SetCurrentState(-1);
    // Until the list holds the instance nothing owns it, so a failed Add destroys it here. Callers
    // then see null and an unchanged list.
    if (m_instances.Add(instance) == Array<AIModelInstance*>::kInvalidIndex) {
        DestroyInstance(instance);
        return nullptr;
    }
    return instance;
}

void AIController::DestroyInstance(AIModelInstance* instance) {
    Memory::Delete(kMemoryTagAI, instance);
}

// Models are compared by address, not by name. Two models that share a short name can therefore
// both run here, and FindInstance answers the one added first.
bool AIController::RunsModel(const AIModel* model) const {
    for (const AIModelInstance* instance : m_instances) {
        if (instance != nullptr && instance->GetModel() == model) return true;
    }
    return false;
}

AIModelInstance* AIController::AddModel(AIModel* model) {
    // Null has three causes the caller cannot tell apart: no model, a model already running here,
    // or a failed allocation in CreateInstance.
    if (model == nullptr || RunsModel(model)) return nullptr;
    return CreateInstance(model);
}

void AIController::RemoveInstanceAt(uint32_t index) {
    if (index >= m_instances.GetCount()) return;
    // The slot holds a dangling pointer until RemoveAt closes the gap, so nothing may walk the
    // list between these two lines. Later instances move down one: removing index 1 of A, B, C
    // leaves C at index 1.
    DestroyInstance(m_instances[index]);
    m_instances.RemoveAt(index);
}

void AIController::RemoveModel(AIModel* model) {
    for (uint32_t i = 0; i < m_instances.GetCount(); ++i) {
        if (m_instances[i] != nullptr && m_instances[i]->GetModel() == model) {
            // Stopping at the first match is enough, since AddModel, CopyFrom and Load admit a
            // model only once. It also ends the loop before the shifted indices matter.
            RemoveInstanceAt(i);
            return;
        }
    }
}

AIModelInstance* AIController::FindInstance(const String& name) const {
    return FindInstance(name.GetBuffer(), name.GetLength());
}

AIModelInstance* AIController::FindInstance(const char* name, uint32_t length) const {
    for (AIModelInstance* instance : m_instances) {
        if (instance == nullptr || instance->GetModel() == nullptr) continue;
        const String& shortName = instance->GetModel()->GetShortName();
        // Lengths are compared first, so memcmp stays within both texts and the name needs no
        // terminator. An empty name skips memcmp, whose pointers might be null, and matches only a
        // model whose short name is empty.
        if (shortName.GetLength() == length && (length == 0 || std::memcmp(shortName.GetBuffer(), name, length) == 0))
            return instance;
    }
    return nullptr;
}

// --- Running ---

bool AIController::Update() {
    bool isUpdated = true;
    // The count is read again each time: a script may add a model to its own owner.
    for (uint32_t i = 0; i < m_instances.GetCount(); ++i) {
        AIModelInstance* instance = m_instances[i];
        // Update stands to the left of &&, so a failure does not keep later instances from
        // running. With answers true, false, true all three run and the result is false; a
        // disabled instance leaves the result as it is.
        if (instance != nullptr && instance->IsEnabled()) isUpdated = instance->Update() && isUpdated;
    }
    return isUpdated;
}

void AIController::Activate() {
    // As in Update, the index and the fresh count keep the loop valid if the list grows during a
    // call; a range-based loop would fix its end beforehand.
    for (uint32_t i = 0; i < m_instances.GetCount(); ++i) {
        if (m_instances[i] != nullptr && m_instances[i]->IsEnabled()) m_instances[i]->Activate();
    }
}

void AIController::Deactivate() {
    for (uint32_t i = 0; i < m_instances.GetCount(); ++i) {
        if (m_instances[i] != nullptr && m_instances[i]->IsEnabled()) m_instances[i]->Deactivate();
    }
}

bool AIController::ResetAll() {
    for (AIModelInstance* instance : m_instances) {
        if (instance != nullptr) instance->Reset();
    }
    return true;
}

void AIController::ClearObjectReferences(const Object* object) {
    for (AIModelInstance* instance : m_instances) {
        if (instance != nullptr) instance->ClearObjectReferences(object);
    }
}

// --- Copies and dependencies ---

bool AIController::CopyFrom(const AIController* other) {
    for (AIModelInstance* instance : m_instances) DestroyInstance(instance);
    m_instances.RemoveAll(false);
    if (other == nullptr) return false;
    if (other == this) return true;
    for (const AIModelInstance* source : other->m_instances) {
        // RunsModel looks at the copies made so far, so these tests stand in for those of AddModel
        // and CreateInstance can be called directly. The copies get this controller's owners, not
        // the source's.
        if (source == nullptr || source->GetModel() == nullptr || RunsModel(source->GetModel())) continue;
        AIModelInstance* copy = CreateInstance(source->GetModel());
        // The copies start fresh: only the initial values come along.
        if (copy != nullptr) copy->CopyInitialValuesFrom(source);
    }
    return true;
}

bool AIController::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly) const {
    bool isAdded = false;
    for (const AIModelInstance* instance : m_instances) {
        AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
        if (model == nullptr) continue;
        if ((typeFilter == kResourceTypeAIModel || typeFilter == kResourceTypeAll) &&
            (!modifiedOnly || model->IsModified())) {
            isAdded |= list.AddUnique(ResourceRef(kResourceTypeAIModel, model->GetName()));
        }
        // This runs whatever the filter and the model's own modified state, because an unmodified
        // model may still lead to a modified resource or to one of another type. The |= keeps an
        // earlier true.
        isAdded |= model->CollectDependencies(typeFilter, list, modifiedOnly, false);
    }
    return isAdded;
}

// --- The saved record ---

bool AIController::Save(File& file) const {
    // A count byte cannot say more: refuse rather than write a count that wrapped.
    const uint32_t count = m_instances.GetCount();
    // Cast to a byte, 256 would be saved as 0 and Load would find no instances. This check and the
    // next loop finish before the section is begun, so a refusal leaves the file untouched.
    if (count > kMaxInstances) {
        Log::WarningF(kLogCategoryLoadSave, "AIController: %u AI model instances cannot be saved (at most %u)", count,
                      kMaxInstances);
        return false;
    }
    for (const AIModelInstance* instance : m_instances) {
        if (instance->GetInitialValues().GetCount() > AIModelInstance::kMaxInitialValues) {
            Log::WarningF(
                kLogCategoryLoadSave,
                "AIController: AI model '%s' has %u initial values, which cannot be saved (at most %u)",
                instance->GetModel() != nullptr ? PrintableText(instance->GetModel()->GetName()).GetBuffer() : "",
                instance->GetInitialValues().GetCount(), AIModelInstance::kMaxInitialValues);
            return false;
        }
    }
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt8(kRecordVersion);
    file.WriteUInt8(static_cast<uint8_t>(count));
    for (const AIModelInstance* instance : m_instances) {
        // An instance without a model still writes an entry, with an empty name, so that the
        // entries match the count already written. Load makes no instance from it.
        file.WriteString(instance->GetModel() != nullptr ? instance->GetModel()->GetName() : String());
        if (file.BeginWriteSection()) {
            instance->WriteInitialValues(file);
            file.EndWriteSection();
        }
    }
    file.EndWriteSection();
    return true;
}

bool AIController::Load(File& file) {
    if (!file.BeginReadSection()) return false;
    const uint32_t end = SectionEnd(file);
    uint8_t version = 0;
    uint8_t count = 0;
    file.ReadUInt8(version).ReadUInt8(count);
    // This only makes room ahead, so its result is not checked: an Add that fails later is handled
    // in CreateInstance.
    m_instances.Grow(count);
    Kernel* kernel = Kernel::GetInstance();
    String name;
    // A count larger than the data ends the loop at the first failed read, and the instances made
    // before it stay.
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        file.ReadStringWithin(name, end);
        AIModelInstance* instance = nullptr;
        if (!name.IsEmpty() && kernel->GetResourceFactory() != nullptr) {
            const String path = kernel->GetCurrentLoadFolder() + name;
            Resource* model = kernel->GetResourceFactory()->GetResource(kResourceTypeAIModel, path);
            if (model != nullptr) {
                // A model named twice makes one instance; the second entry's values are skipped.
                instance = AddModel(static_cast<AIModel*>(model));
                // The reference is given back only after AddModel, so the model cannot go away
                // while its instance is being set up.
                model->Release();
            }
        }
        // Entries of version 1 have no section of values; opening one there would consume the next
        // entry's name.
        if (version >= 2) {
            file.BeginReadSection();
            const uint32_t entryEnd = SectionEnd(file);
            if (instance != nullptr) instance->ReadInitialValues(file, version, entryEnd);
            // The section is opened and ended even without an instance, so the values of a missing
            // or repeated model are passed over and the next name is read from its proper place.
            file.EndReadSection();
        }
    }
    file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
