// The Kernel instance and its paths.
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/StringManager.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Builds the instance during static initialisation, before the program's entry point runs.
Kernel* const g_kernelAtStartup = Kernel::GetInstance();

}  // namespace

Kernel* Kernel::GetInstance() {
    static Kernel instance;
    return &instance;
}

Kernel::Kernel() : m_clientKind(1), m_fileManager(nullptr) {
    // Statics are destroyed in the reverse order of their construction: the pools must be complete before
    // the Kernel is, so that they are still there when its Strings are freed at exit.
    StringManager::GetInstance();
}

Kernel::~Kernel() {
    m_homePath.Empty();
    m_alternativeRoot.Empty();
}

void Kernel::SetHomePath(const String& path) {
    m_homePath = path;
    const uint32_t length = m_homePath.GetLength();
    if (length == 0) return;
    const char last = m_homePath.GetBuffer()[length - 1];
    if (last != '/' && last != '\\') m_homePath += '/';
}

// --- Files and packs ---

void Kernel::SetFileManager(FileManager* fileManager) {
    m_fileManager = fileManager;
    File::SetSourceProvider(fileManager);
}

}  // namespace EngineCore
}  // namespace Nalvora
