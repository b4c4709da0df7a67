// The object model factory: its life, model look-ups and dump.
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kRule = "============================================================";

}  // namespace

ObjectModelFactory::ObjectModelFactory() : m_folder("Models/") {}

ObjectModelFactory::~ObjectModelFactory() {
    m_models.Clear();
    m_folder.Empty();
}

ObjectModel* ObjectModelFactory::LoadModel(const String& name, const String& /*source*/) {
    if (name.IsEmpty()) return nullptr;
    for (ObjectModel* model : m_models) {
        if (model->GetName().GetSize() == name.GetSize() && model->GetName().Compare(name) == 0) {
            model->AddRef();
            return model;
        }
    }
    void* block = Q3V_ALLOC(sizeof(ObjectModel), kMemoryTagNone);
    if (block == nullptr) return nullptr;
    ObjectModel* model = new (block) ObjectModel(name);
    m_models.Add(model);
    if (!model->Load()) {
        model->Release();
        return nullptr;
    }
    return model;
}

bool ObjectModelFactory::RemoveModel(ObjectModel* model) {
    for (uint32_t i = 0; i < m_models.GetCount(); ++i) {
        if (m_models[i] == model) {
            m_models.RemoveAt(i);
            return true;
        }
    }
    return false;
}

ObjectModel::~ObjectModel() {
    ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    if (factory) factory->RemoveModel(this);
}

void ObjectModelFactory::Dump() const {
    Log::Message(kLogCategoryNone, kRule);
    Log::Message(kLogCategoryNone, "Dumping Object Model Factory :");
    Log::Message(kLogCategoryNone, kRule);
    for (const ObjectModel* model : m_models) {
        Log::MessageF(kLogCategoryNone, "    -> '%s' (%d)", model->GetName().GetBuffer(),
                      static_cast<int>(model->GetReferenceCount()));
    }
    Log::Message(kLogCategoryNone, kRule);
}

}  // namespace EngineCore
}  // namespace Nalvora
