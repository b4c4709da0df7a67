// A scene's preload, run a step a frame while the game goes on: the scene file fetched by the FileManager and
// its list of resources read, the named models' files fetched and their resources added, then the resources'
// files fetched ahead and the resources created a budget a frame, so that Load finds them ready.
#include <algorithm>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char kPathContext[] = "Scene preload";
// The Kernel's run mode of the stand-alone player.
constexpr int32_t kPlayerClient = 1;

// Kinds whose creation is heavy enough that no other resource is created in the same step.
bool IsHeavyKind(uint32_t type) {
    return type == kResourceTypeTexture || type == kResourceTypeSound || type == kResourceTypeMusic;
}

// The current load folder followed by the name.
String InLoadFolder(const String& name) {
    String path = Kernel::GetInstance()->GetCurrentLoadFolder();
    path += name;
    return path;
}

// Pushes a folder on the Kernel's load-folder stack for its lifetime.
class LoadFolderScope {
public:
    explicit LoadFolderScope(const String& folder) : m_isPushed(Kernel::GetInstance()->PushLoadFolder(folder)) {}
    ~LoadFolderScope() {
        if (m_isPushed) Kernel::GetInstance()->PopLoadFolder();
    }
    LoadFolderScope(const LoadFolderScope&) = delete;
    LoadFolderScope& operator=(const LoadFolderScope&) = delete;

private:
    bool m_isPushed;
};

}  // namespace

// --- Starting ---

bool Scene::Preload(const Array<String, kMemoryTagMisc>& modelNames, uint8_t budget) {
    if (IsLoaded()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to preload a scene that is already loaded");
        return false;
    }
    if (!m_preloadPath.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to preload a scene that is already preloading");
        return false;
    }
    if (m_name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to preload a scene with an empty file name");
        return false;
    }
    // The name becomes a path below the data root only when it stays there (the check logs a refusal).
    if (!FileUtils::IsSafeRelativePath(m_name, kPathContext)) return false;

    // The names become model file paths: one the path check refuses is dropped as a missing file would be.
    m_preloadModelNames.RemoveAll(false);
    m_modelNamesToLoad.RemoveAll(false);
    for (const String& name : modelNames) {
        if (name.IsEmpty() || !ObjectModel::IsSafeName(name)) continue;
        m_preloadModelNames.Add(name);
        m_modelNamesToLoad.Add(name);
    }
    m_preloadBudget = budget == 0 ? 1u : budget;
    m_preloadSorted = 0;
    for (uint32_t type = 0; type < kResourceTypeCount; ++type) {
        m_preloadSeconds[type] = 0.0f;
        m_preloadCounts[type] = 0;
    }

    m_preloadFile.Close();
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    const String path = GetFilePath();
    // A file found missing by an earlier preload is looked for again.
    if (files != nullptr) files->ForgetMissingFile(path);
    if (files != nullptr && files->PreloadFile(path)) {
        m_preloadPath = path;
        return true;
    }
    // Without the FileManager's worker the file is read now.
    m_preloadPath.Empty();
    ResourceRefArray references;
    if (!ReadFile(m_preloadFile, m_fileVersion) ||
        !ReadResourceReferences(m_preloadFile, m_fileVersion, references)) {
        m_preloadFile.Close();
        m_preloadModelNames.Clear();
        m_modelNamesToLoad.Clear();
        return false;
    }
    AddPreloadReferences(references);
    return true;
}

// --- One step ---

float Scene::UpdatePreloading() {
    if (IsLoaded()) return 1.0f;
    if (!m_preloadPath.IsEmpty()) return UpdatePreloadingSceneFile();
    if (!m_preloadModelNames.IsEmpty()) return UpdatePreloadingModelFile();
    UpdatePreloadingResources();
    return GetLoadingProgress();
}

float Scene::UpdatePreloadingSceneFile() {
    const FileManager* files = Kernel::GetInstance()->GetFileManager();
    const bool isMissing = files == nullptr || files->IsFileMissing(m_preloadPath);
    if (!isMissing && files->IsFileQueued(m_preloadPath)) return 0.0f;
    // Missing, or the request vanished: the preload is abandoned.
    if (isMissing || !files->IsFileLoaded(m_preloadPath)) {
        ReleasePreloadedResources(true);
        return -1.0f;
    }
    ResourceRefArray references;
    if (!ReadFile(m_preloadFile, m_fileVersion) ||
        !ReadResourceReferences(m_preloadFile, m_fileVersion, references)) {
        ReleasePreloadedResources(true);
        return -1.0f;
    }
    m_preloadPath.Empty();
    AddPreloadReferences(references);
    return GetLoadingProgress();
}

float Scene::UpdatePreloadingModelFile() {
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    const uint32_t last = m_preloadModelNames.GetCount() - 1;
    // The names were checked by Preload before they become paths here.
    const String path = ObjectModel::MakeLoadPath(m_preloadModelNames[last]);
    if (files == nullptr || files->IsFileMissing(path)) {
        m_preloadModelNames.RemoveAt(last);
    } else if (files->IsFileQueued(path)) {
        // Still being fetched.
    } else if (files->IsFileLoaded(path)) {
        File file;
        if (file.OpenForLoad(path.GetBuffer(), true)) {
            ResourceRefArray references;
            ObjectModel::ReadResourceReferences(file, references);
            AddPreloadReferences(references);
            file.Close();
        }
        m_preloadModelNames.RemoveAt(last);
    } else if (!files->PreloadFile(path)) {
        m_preloadModelNames.RemoveAt(last);
    }
    return GetLoadingProgress();
}

void Scene::UpdatePreloadingResources() {
    if (m_preloadReferences.IsEmpty() && m_preloadFetching.IsEmpty()) return;
    if (m_preloadSorted == 0) {
        // Ascending load rank, consumed from the end: the kinds of the highest rank come first.
        std::sort(m_preloadReferences.begin(), m_preloadReferences.end(),
                  [](const ResourceRef& a, const ResourceRef& b) {
                      return ResourceFactory::GetTypePreloadOrder(a.type) < ResourceFactory::GetTypePreloadOrder(b.type);
                  });
        m_preloadSorted = 1;
    }
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    ResourceFactory* factory = kernel->GetResourceFactory();
    LoadFolderScope folder(ObjectModel::GetLoadFolder(m_name));

    // Creating: the front of the fetch queue, while its files are at hand and the budget lasts.
    const uint32_t creations = std::min(m_preloadBudget, m_preloadFetching.GetCount());
    for (uint32_t i = 0; i < creations; ++i) {
        const ResourceRef reference = m_preloadFetching[0];
        if (!PreloadReference(reference)) break;
        if (files != nullptr) files->Update();
        Timer timer;
        Resource* resource = factory != nullptr ? factory->GetResource(reference.type, InLoadFolder(reference.name))
                                                : nullptr;
        timer.Update();
        // A resource the factory cannot create is neither counted nor kept (the factory says why).
        if (resource != nullptr) {
            if (m_preloadedResources.Add(resource) == Array<Resource*, kMemoryTagMisc>::kInvalidIndex) {
                resource->Release();
            } else if (reference.type < kResourceTypeCount) {
                m_preloadCounts[reference.type] += 1;
                m_preloadSeconds[reference.type] += timer.GetElapsed();
            }
        }
        m_preloadFetching.RemoveAt(0);
        if (files != nullptr) files->Update();
        if (IsHeavyKind(reference.type)) break;
    }

    // Refilling: the fetch queue runs up to twice the budget ahead, its files requested as entries join it.
    const uint32_t ahead = 2 * m_preloadBudget;
    const uint32_t moves = std::min(ahead, m_preloadReferences.GetCount());
    for (uint32_t moved = 0; moved < moves && m_preloadFetching.GetCount() < ahead; ++moved) {
        const uint32_t last = m_preloadReferences.GetCount() - 1;
        PreloadReference(m_preloadReferences[last]);
        if (m_preloadFetching.Add(m_preloadReferences[last]) == Array<ResourceRef, kMemoryTagCache>::kInvalidIndex) {
            break;
        }
        m_preloadReferences.RemoveAt(last);
        if (files != nullptr) files->Update();
    }
}

bool Scene::PreloadReference(const ResourceRef& reference) {
    Kernel* kernel = Kernel::GetInstance();
    const ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory == nullptr) return true;
    const uint32_t type = reference.type;
    if (factory->IsResourceLoaded(type, InLoadFolder(reference.name))) return true;
    if (type < 1 || type > kResourceTypeLast) {
        factory->GetTypeFolder(type);  // logs the unknown kind
        return true;
    }
    // The name was checked when it joined the lists; the data root, the load folder and the kind's folder
    // lead to its file.
    String base = kernel->GetHomePath();
    base += kernel->GetCurrentLoadFolder();
    base += factory->GetRootFolder();
    base += factory->GetTypeFolder(type);
    base += reference.name;
    base += '.';
    const uint32_t extensions = factory->GetTypeExtensionCount(type);
    String candidate;
    if (extensions == 1) {
        candidate = base;
        candidate += factory->GetTypeExtension(type, 0);
    } else {
        // With several extensions only a file found in exactly one form in a mounted pack is fetched ahead;
        // otherwise the factory finds it when it creates the resource.
        if (kernel->GetClientKind() != kPlayerClient) return true;
        uint32_t hits = 0;
        for (uint32_t i = 0; i < extensions && hits < 2; ++i) {
            String path = base;
            path += factory->GetTypeExtension(type, i);
            if (File::ExistsInPack(path)) {
                if (hits == 0) candidate = path;
                ++hits;
            }
        }
        if (hits != 1) return true;
    }
    FileManager* files = kernel->GetFileManager();
    // A missing file is ready: the factory reports the error when it creates the resource.
    if (files == nullptr || files->IsFileMissing(candidate) || files->IsFileLoaded(candidate)) return true;
    if (files->IsFileQueued(candidate)) return false;
    files->PreloadFile(candidate);
    return false;
}

void Scene::AddPreloadReferences(const ResourceRefArray& references) {
    for (uint32_t i = 0; i < references.GetCount(); ++i) {
        const ResourceRef& reference = references[i];
        // Names from the files become resource paths: one the path check refuses is not fetched (logged).
        if (!ResourceFactory::IsSafeResourceName(reference.name)) continue;
        if (m_preloadReferences.Find(reference) != Array<ResourceRef, kMemoryTagCache>::kInvalidIndex) continue;
        m_preloadReferences.Add(reference);
    }
}

// --- Progress and end ---

float Scene::GetLoadingProgress() const {
    if (IsLoaded()) return 1.0f;
    if (!m_preloadPath.IsEmpty() || !m_preloadModelNames.IsEmpty()) return 0.0f;
    const uint32_t listed = m_preloadReferences.GetCount() + m_preloadFetching.GetCount();
    if (listed == 0) return 1.0f;
    const uint32_t created = m_preloadedResources.GetCount();
    const float progress = static_cast<float>(created) / static_cast<float>(listed + created);
    return progress < 0.01f ? 0.01f : (progress > 0.99f ? 0.99f : progress);
}

void Scene::ReleasePreloadedResources(bool releaseModels) {
    for (Resource* resource : m_preloadedResources) {
        if (resource != nullptr) resource->Release();
    }
    m_preloadedResources.Clear();
    m_preloadFetching.Clear();
    m_preloadReferences.Clear();
    m_preloadModelNames.Clear();
    m_modelNamesToLoad.Clear();
    m_preloadPath.Empty();
    m_preloadFile.Close();
    if (releaseModels) {
        for (ObjectModel* model : m_loadedModels) {
            if (model != nullptr) model->Release();
        }
        m_loadedModels.Clear();
    }
    m_preloadSorted = 0;
    m_preloadBudget = 1;
}

void Scene::LogPreloadStatistics() const {
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr) return;
    Log::Message(kLogCategoryLoadSave, "Preloading statistics:");
    uint32_t totalCount = 0;
    float totalSeconds = 0.0f;
    for (uint32_t type = 1; type <= kResourceTypeLast; ++type) {
        if (m_preloadCounts[type] == 0) continue;
        String title = factory->GetTypeFolder(type);
        title.ReplaceChar('/', ':');
        while (title.GetLength() < ResourceFactory::kDumpTitleWidth) title += ' ';
        Log::MessageF(kLogCategoryLoadSave, "- %s%4d files, %.2f seconds", title.GetBuffer(),
                      static_cast<int>(m_preloadCounts[type]), static_cast<double>(m_preloadSeconds[type]));
        totalCount += m_preloadCounts[type];
        totalSeconds += m_preloadSeconds[type];
    }
    if (totalCount != 0) {
        Log::MessageF(kLogCategoryLoadSave, "- Total:          %4d files, %.2f seconds", static_cast<int>(totalCount),
                      static_cast<double>(totalSeconds));
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
