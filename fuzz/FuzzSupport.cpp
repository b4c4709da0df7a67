// The harnesses' Kernel start (FuzzSupport.h), compiled once for every harness that starts it.
#include "FuzzSupport.h"

#include <cstdlib>

#include "EngineCore/Kernel/Kernel.h"

namespace FuzzSupport {

void StartKernel() {
    QuietLog();
    Nalvora::EngineCore::Kernel* kernel = Nalvora::EngineCore::Kernel::GetInstance();
    if (!kernel->Init(1)) std::abort();
    kernel->SetHomePath(Nalvora::EngineCore::String(TemporaryFolder().c_str()));
    // The run ends with the Kernel shut down, as a host ends it, while the statics its services use are
    // still there (the Kernel's own destructor leaves it as it stands).
    std::atexit([] { Nalvora::EngineCore::Kernel::GetInstance()->Shutdown(); });
}

}  // namespace FuzzSupport
