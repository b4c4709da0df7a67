// The object model factory: model creation, look-ups, loads and the dump.
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kRule = "============================================================";

// Lengths are compared first, so Compare runs only on names of equal length.
bool NamesMatch(const String& a, const String& b) { return a.GetLength() == b.GetLength() && a.Compare(b) == 0; }

}  // namespace

ObjectModelFactory::ObjectModelFactory() : m_folder(kObjectModelFolder) {}

ObjectModelFactory::~ObjectModelFactory() {
    m_models.Clear();
    m_folder.Empty();
}

// Walks the list in order, so among models sharing a name the first one listed is returned. An
// empty name matches models that CreateModel made and nobody has named yet.
ObjectModel* ObjectModelFactory::FindModel(const String& name, const String& /*source*/) const {
    for (ObjectModel* model : m_models) {
        if (NamesMatch(model->GetName(), name)) return model;
    }
    return nullptr;
}

// The model starts with a count of 1, and that reference passes on to whoever receives the
// pointer. Listing it is left to the caller.
ObjectModel* ObjectModelFactory::AllocateModel(uint32_t typeFlags) {
    ObjectModel* model = Memory::New<ObjectModel>(kMemoryTagObjects);
    if (model == nullptr) {
        Log::Warning(kLogCategoryNone, "Cannot allocate memory for a model object");
        return nullptr;
    }
    // The result is not looked at, so a model can come back with a null GetDefaultObject.
    model->CreateDefaultObject(typeFlags);
    return model;
}

ObjectModel* ObjectModelFactory::ReadNewModel(const String& name) {
    if (Kernel::GetInstance()->IsStopping()) {
        Log::Warning(kLogCategoryLoadSave, "Cancelled model loading because engine will shutdown");
        return nullptr;
    }
    // The name becomes part of a path: a name that could leave the data root is refused first.
    if (!ObjectModel::IsSafeName(name)) return nullptr;
    File file;
    // The file is opened before a model is allocated, so a missing file leaves the list unchanged.
    if (!file.OpenForLoad(ObjectModel::MakeLoadPath(name).GetBuffer(), true)) return nullptr;
    ObjectModel* model = AllocateModel(0);
    if (model == nullptr) {
        file.Close();
        return nullptr;
    }
    // Listed and named before the content is read, so a FindModel made during the read already
    // meets this model.
    m_models.Add(model);
    model->SetRegistered(1);
    model->SetName(name);
    // A refused content leaves the model registered under its name.
    model->LoadFromFile(file);
    file.Close();
    return model;
}

// The caller owes one Release either way: a listed model gets an extra reference here, a new one
// hands over the count it was constructed with.
ObjectModel* ObjectModelFactory::LoadModel(const String& name, const String& /*source*/) {
    // Must come before the search, because an empty name would match any unnamed model in the
    // list.
    if (name.IsEmpty()) return nullptr;
    ObjectModel* model = FindModel(name, String());
    if (model) return model->Retain();
    model = ReadNewModel(name);
    if (model == nullptr)
        Log::WarningF(kLogCategoryNone, "Cannot load object model '%s'", PrintableText(name).GetBuffer());
    return model;
}

// Does not search first, so loading a name twice lists two models under it, and FindModel keeps
// returning the earlier one.
ObjectModel* ObjectModelFactory::LoadNewModel(const String& name, const String& /*source*/) {
    if (name.IsEmpty()) {
        Log::Warning(kLogCategoryNone, "Trying to load a model with an empty name");
        return nullptr;
    }
    return ReadNewModel(name);
}

ObjectModel* ObjectModelFactory::CreateModel(uint32_t typeFlags) {
    ObjectModel* model = AllocateModel(typeFlags);
    if (model == nullptr) return nullptr;
    m_models.Add(model);
    model->SetRegistered(1);
    return model;
}

// CreateModel(0) comes first because CopyFrom needs a default object on both sides. The name is
// copied too, so source and copy can share it in the list. The copy is returned whatever CopyFrom
// reports.
ObjectModel* ObjectModelFactory::CreateModelCopy(const ObjectModel& source) {
    ObjectModel* model = CreateModel(0);
    if (model) model->CopyFrom(source);
    return model;
}

// Matches by pointer, so models with equal names are not confused. Only the list entry goes; the
// reference count is untouched.
bool ObjectModelFactory::RemoveModel(ObjectModel* model) {
    for (uint32_t i = 0; i < m_models.GetCount(); ++i) {
        if (m_models[i] == model) {
            m_models.RemoveAt(i);
            return true;
        }
    }
    return false;
}

void ObjectModelFactory::Dump() const {
    Log::Message(kLogCategoryNone, kRule);
    Log::Message(kLogCategoryNone, "Dumping Object Model Factory :");
    Log::Message(kLogCategoryNone, kRule);
    for (uint32_t i = 0; i < m_models.GetCount(); ++i) {
        const ObjectModel* model = m_models[i];
        // An unnamed model is logged as "Unknown". The temporary behind PrintableText lives until
        // the logging call ends, so its buffer stays valid there.
        const String& name = model->GetName();
        // The line's known form keeps a '#' flag that changes nothing for a decimal ("[007]").
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
        Log::MessageF(kLogCategoryNone, "    [%#.3d] '%s' (ref:%d)", static_cast<int>(i),
                      name.IsEmpty() ? "Unknown" : PrintableText(name).GetBuffer(), model->GetRefCount());
#pragma GCC diagnostic pop
    }
    Log::Message(kLogCategoryNone, kRule);
}

}  // namespace EngineCore
}  // namespace Nalvora
