// The root object of the engine: one static instance for the whole life of the process, reached through
// Kernel::GetInstance, holding the engine-wide paths that the core library reads.
//
// Memory contract: the instance is built before the program's entry point and destroyed at exit; its
// Strings allocate through the StringManager, which the constructor brings up first so that it outlives
// the Kernel. Main thread only.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Nalvora {
namespace EngineCore {

class ResourceFactory;

class Kernel {
public:
    // The one Kernel (never null).
    static Kernel* GetInstance();

    // --- Paths ---
    // The data root: the path with a '/' appended unless it is empty or already ends with '/' or '\\'.
    void SetHomePath(const String& path);
    // Empty until set.
    const String& GetHomePath() const { return m_homePath; }

    // --- State the resources read: factory, stopping flag, roots, source paths, load folders ---
    // The resource factory (null while none exists).
    ResourceFactory* GetResourceFactory() const { return m_resourceFactory; }
    // Test seam: installs a factory that the caller owns (null removes it).
    void SetResourceFactoryForTests(ResourceFactory* factory) { m_resourceFactory = factory; }
    // Raised by RequestShutdown: loads are refused from then on.
    bool IsStopping() const { return m_isStopping; }
    void RequestShutdown() { m_isStopping = true; }
    // Test seam: lowers the stopping flag again.
    void ResetStoppingForTests() { m_isStopping = false; }
    // The file flavour new resources take (3: "NcX").
    int32_t GetDefaultResourceFileFlavour() const { return m_defaultResourceFileFlavour; }
    void SetDefaultResourceFileFlavour(int32_t flavour) { m_defaultResourceFileFlavour = flavour; }
    // A second root tried before the data root when a resource's file exists under it (empty: none).
    const String& GetAlternativeRoot() const { return m_alternativeRoot; }
    void SetAlternativeRoot(const String& root) { m_alternativeRoot = root; }
    // The primary source path when it is set, else the game source path.
    const String& GetDefaultSourcePath() const {
        return m_primarySourcePath.IsEmpty() ? m_gameSourcePath : m_primarySourcePath;
    }
    // The folder of the resource being loaded now (the top of the stack), or the default load folder.
    // Push answers false, pushing nothing, when the stack cannot grow; Pop on an empty stack does nothing.
    // The folder answered is valid until the next Push or Pop: callers that keep it copy it.
    bool PushLoadFolder(const String& folder) { return m_loadFolders.Add(folder) != Array<String>::kInvalidIndex; }
    void PopLoadFolder() {
        if (!m_loadFolders.IsEmpty()) m_loadFolders.RemoveAt(m_loadFolders.GetCount() - 1);
    }
    const String& GetCurrentLoadFolder() const {
        return m_loadFolders.IsEmpty() ? m_defaultLoadFolder : m_loadFolders[m_loadFolders.GetCount() - 1];
    }
    // --- end of the resource state ---

    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

private:
    Kernel();
    ~Kernel();

    String m_homePath;

    // --- Resource state ---
    ResourceFactory* m_resourceFactory = nullptr;
    bool m_isStopping = false;
    int32_t m_defaultResourceFileFlavour = 3;
    String m_alternativeRoot;
    String m_primarySourcePath;
    String m_gameSourcePath;
    Array<String> m_loadFolders;
    String m_defaultLoadFolder;
    // --- end of the resource state ---
};

}  // namespace EngineCore
}  // namespace Nalvora
