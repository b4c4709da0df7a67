// The scene factory's life and dump.
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include <cstring>
#include <new>

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kRule = "========================";

// The title is itself the format string, so it must hold exactly one %d, which takes the scene
// count.
void DumpScenes(const char* title, const Array<Scene*>& scenes) {
    Log::MessageF(kLogCategoryNone, title, static_cast<int>(scenes.GetCount()));
    for (const Scene* scene : scenes) {
        const char* name = scene->GetName().IsEmpty() ? "Unknown" : scene->GetName().GetBuffer();
        Log::MessageF(kLogCategoryNone, "    -> '%s' (%d)", name, static_cast<int>(scene->GetReferenceCount()));
    }
}

// Removes the first entry equal to the scene, keeping the order of the others.
bool RemoveFirst(Array<Scene*>& list, const Scene* scene) {
    // The walk stops at the first removal, so the shifted indices are not used again and a scene
    // listed twice loses one entry per call.
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == scene) {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Same length and bytes.
bool SameText(const String& a, const String& b) {
    // The length test comes first so that memcmp cannot read past the shorter text. The match is
    // case-sensitive: "Menu" and "menu" are different names.
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0;
}

}  // namespace

SceneFactory::SceneFactory() : m_folder(kSceneFolder), m_temporarySceneCounter(0) {}

SceneFactory::~SceneFactory() {
    m_folder.Empty();
    m_scenes.Clear();
    m_temporaryScenes.Clear();
}

Scene* SceneFactory::MakeScene() {
    return Memory::New<Scene>(kMemoryTagNone);
}

// A linear walk in list order. LoadScene, CreateScene and NameScene all ask it before they name a
// scene, which keeps a pair of name and source from being given out twice.
Scene* SceneFactory::FindNamedScene(const String& name, const String& source) const {
    for (Scene* scene : m_scenes) {
        if (SameText(scene->GetName(), name) && SameText(scene->GetSourcePath(), source)) return scene;
    }
    return nullptr;
}

Scene* SceneFactory::LoadScene(const String& name, const String& source) {
    // The empty source is resolved before the lookup, so an empty source and the spelled-out
    // default path find the same scene.
    const String wanted = source.IsEmpty() ? Kernel::GetInstance()->GetDefaultSourcePath() : source;
    Scene* scene = FindNamedScene(name, wanted);
    if (scene == nullptr) {
        for (Scene* temporary : m_temporaryScenes) {
            if (SameText(temporary->GetName(), name)) {
                scene = temporary;
                break;
            }
        }
    }
    if (scene != nullptr) {
        // A scene already listed gains a reference for this caller, while the new scene made below
        // is returned without an extra AddRef.
        scene->AddRef();
        return scene;
    }
    scene = MakeScene();
    if (scene == nullptr) return nullptr;
    if (!NameScene(scene, name, wanted)) {
        scene->Release();
        return nullptr;
    }
    // A scene the list cannot hold is still handed out; it is simply not found by name again.
    m_scenes.Add(scene);
    return scene;
}

Scene* SceneFactory::CreateScene(const String& name, const String& source) {
    Scene* scene = MakeScene();
    if (scene == nullptr) return nullptr;
    // The source only takes part in this duplicate check; nothing of it is stored in the scene.
    if (FindNamedScene(name, source) != nullptr) {
        scene->Release();
        return nullptr;
    }
    scene->SetName(name);
    scene->SetStateFlags(scene->GetStateFlags() | Scene::kStateNamed);
    m_scenes.Add(scene);
    return scene;
}

Scene* SceneFactory::CreateTemporaryScene(const String* name) {
    Scene* scene = MakeScene();
    if (scene == nullptr) return nullptr;
    String text;
    if (name != nullptr) {
        text = *name;
    } else {
        // The counter advances only for unnamed requests: two of them give "Temporary scene 0" and
        // "Temporary scene 1", however many named ones come between.
        text.Format("Temporary scene %u", m_temporarySceneCounter++);
    }
    // The member is written directly because SetName would also set the name hash.
    scene->m_name = text;
    m_temporaryScenes.Add(scene);
    return scene;
}

bool SceneFactory::NameScene(Scene* scene, const String& name, const String& source) {
    // The lookup can find the scene itself, so giving a listed scene the name it already has
    // returns false.
    if (scene == nullptr || FindNamedScene(name, source) != nullptr) return false;
    scene->SetName(name);
    scene->SetStateFlags(scene->GetStateFlags() | Scene::kStateNamed);
    return true;
}

bool SceneFactory::RemoveScene(Scene* scene) {
    // Only addresses are compared, so a scene can pass itself from its destructor. The temporary
    // list is searched only when the named list had no match.
    return RemoveFirst(m_scenes, scene) || RemoveFirst(m_temporaryScenes, scene);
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
