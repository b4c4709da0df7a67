// The root object of the engine: one static instance for the whole life of the process, reached through
// Kernel::GetInstance, holding the engine-wide paths that the core library reads.
//
// Memory contract: the instance is built before the program's entry point and destroyed at exit; its
// Strings allocate through the StringManager, which the constructor brings up first so that it outlives
// the Kernel. Main thread only.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Nalvora {
namespace EngineCore {

class Kernel {
public:
    // The one Kernel (never null).
    static Kernel* GetInstance();

    // --- Paths ---
    // The data root: the path with a '/' appended unless it is empty or already ends with '/' or '\\'.
    void SetHomePath(const String& path);
    // Empty until set.
    const String& GetHomePath() const { return m_homePath; }

    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

private:
    Kernel();
    ~Kernel();

    String m_homePath;
};

}  // namespace EngineCore
}  // namespace Nalvora
