// The AI model resource's creator and file header.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

bool AIModel::Create(Resource** out) {
    *out = nullptr;
    void* block = Q3V_ALLOC(sizeof(AIModel), kMemoryTagAI);
    if (block == nullptr) {
        Log::Error(kLogCategoryLoadSave, "Cannot allocate memory for a resource");
        return false;
    }
    *out = new (block) AIModel();
    return true;
}

bool AIModel::Load() {
    File file;
    uint8_t version = 0;
    if (!OpenForLoad(file, version, kFileVersion)) {
        if (file.IsOpen()) file.Close();
        return false;
    }
    uint32_t flags = 0;
    file.ReadUInt32(flags);
    const bool complete = !file.HasReadFailed();
    file.Close();
    if (!complete) {
        Log::WarningF(kLogCategoryLoadSave, "Trying to load corrupted resource file '%s'", GetName().GetBuffer());
        return false;
    }
    m_modelFlags = flags;
    NotifyResourceLoaded(this);
    return true;
}

bool AIModel::LoadAndNotify() {
    m_modelFlags = 0;
    return Load() && OnLoaded();
}

}  // namespace EngineCore
}  // namespace Nalvora
