// An AI model resource (kind 8, "AIModels/*.aim"): a behaviour that objects and users run. This version
// reads the model file's header and its flags word; the variables, functions, states and handlers of the
// model are read by the AI engine's later version, so a model here has none of them.
//
// Memory contract: made by the factory's creator with Memory::Alloc(sizeof(AIModel), kMemoryTagAI) and
// placement new; the last Release frees sizeof(AIModel). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class AIModel : public Resource {
public:
    // The newest file version this reader knows; newer files load as this one after a warning.
    static constexpr uint8_t kFileVersion = 10;

    AIModel() : Resource(kResourceTypeAIModel) {}
    ~AIModel() override = default;

    uint32_t Release() override { return ReleaseObject(this); }

    // The factory's creator of kind 8.
    static bool Create(Resource** out);

    bool Load() override;
    bool LoadAndNotify() override;
    // This version has no writer.
    bool Save(const String& /*targetPath*/) override { return false; }
    // Unregisters the model from the running games' engines and reads its file again.
    bool Reload() { return LoadAndNotify(); }

    uint32_t GetModelFlags() const { return m_modelFlags; }
    // Whether the model has a handler of that name; this version reads no handlers.
    bool HasHandler(const char* /*name*/) const { return false; }

private:
    uint32_t m_modelFlags = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
