// The scene factory's life and dump.
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include <new>

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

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

// Removes the first entry equal to the scene, keeping the order of the others.
bool RemoveFirst(Array<Scene*>& list, const Scene* scene) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == scene) {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

}  // namespace

SceneFactory::SceneFactory() : m_folder("Scenes/") {}

SceneFactory::~SceneFactory() {
    m_scenes.Clear();
    m_temporaryScenes.Clear();
    m_folder.Empty();
}

Scene* SceneFactory::LoadScene(const String& name, const String& /*source*/) {
    for (Scene* scene : m_scenes) {
        if (scene->GetName().GetSize() == name.GetSize() && scene->GetName().Compare(name) == 0) {
            scene->AddRef();
            return scene;
        }
    }
    void* block = Q3V_ALLOC(sizeof(Scene), kMemoryTagNone);
    if (block == nullptr) return nullptr;
    Scene* scene = new (block) Scene();
    scene->SetName(name);
    // A scene the list cannot hold is still handed out; it is simply not found by name again.
    m_scenes.Add(scene);
    return scene;
}

bool SceneFactory::RemoveScene(Scene* scene) {
    const bool named = RemoveFirst(m_scenes, scene);
    const bool temporary = RemoveFirst(m_temporaryScenes, scene);
    return named || temporary;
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
