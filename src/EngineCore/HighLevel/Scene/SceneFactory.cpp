// The scene factory's life and dump.
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kRule = "========================";

void DumpScenes(const char* title, const Array<Scene*>& scenes) {
    Log::MessageF(kLogCategoryNone, title, static_cast<int>(scenes.GetCount()));
    for (const Scene* scene : scenes) {
        const char* name = scene->GetName().IsEmpty() ? "Unknown" : scene->GetName().GetBuffer();
        Log::MessageF(kLogCategoryNone, "    -> '%s' (%d)", name, static_cast<int>(scene->GetReferenceCount()));
    }
}

}  // namespace

SceneFactory::SceneFactory() : m_folder("Scenes/") {}

SceneFactory::~SceneFactory() {
    m_scenes.Clear();
    m_temporaryScenes.Clear();
    m_folder.Empty();
}

void SceneFactory::Dump() const {
    Log::Message(kLogCategoryNone, kRule);
    Log::Message(kLogCategoryNone, "Dumping Scene Factory :");
    Log::Message(kLogCategoryNone, kRule);
    DumpScenes("Scenes (%d) :", m_scenes);
    DumpScenes("Temporary Scenes (%d) :", m_temporaryScenes);
    Log::Message(kLogCategoryNone, kRule);
}

}  // namespace EngineCore
}  // namespace Nalvora
