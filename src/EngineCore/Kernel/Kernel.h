// The root object of the engine: one static instance for the whole life of the process, reached through
// Kernel::GetInstance, holding the engine-wide paths that the core library reads.
//
// Memory contract: the instance is built before the program's entry point and destroyed at exit; its
// Strings allocate through the StringManager, which the constructor brings up first so that it outlives
// the Kernel. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/String.h"

namespace Nalvora {
namespace EngineCore {

class FileManager;

class Kernel {
public:
    // The one Kernel (never null).
    static Kernel* GetInstance();

    // --- Paths ---
    // The data root: the path with a '/' appended unless it is empty or already ends with '/' or '\\'.
    void SetHomePath(const String& path);
    // Empty until set.
    const String& GetHomePath() const { return m_homePath; }

    // --- Files and packs: the state the FileManager and PakFile read ---
    // The kind of client passed to Init (1: the player, the value at construction).
    int32_t GetClientKind() const { return m_clientKind; }
    void SetClientKind(int32_t kind) { m_clientKind = kind; }
    // A second root tried before the data root when paths are resolved; empty by default.
    const String& GetAlternativeRoot() const { return m_alternativeRoot; }
    void SetAlternativeRoot(const String& root) { m_alternativeRoot = root; }
    // The FileManager that File and PakFile use (null when none). Installing one also makes it File's
    // source of loaded files, packs and streams; null removes it. The caller owns the object.
    FileManager* GetFileManager() const { return m_fileManager; }
    void SetFileManager(FileManager* fileManager);

    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

private:
    Kernel();
    ~Kernel();

    String m_homePath;

    // --- Files and packs ---
    int32_t m_clientKind;
    String m_alternativeRoot;
    FileManager* m_fileManager;
};

}  // namespace EngineCore
}  // namespace Nalvora
