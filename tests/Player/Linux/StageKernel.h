// The Kernel of a pack writer: started with the staged pack folder as its home and the log off, so that resources
// saved through it land in the stage; stopped again (log back on) once the writer has saved what it writes.
#pragma once

#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace TestFixtures {

// `stage` ends with '/'.
inline Nalvora::EngineCore::Kernel* StartStageKernel(const std::string& stage) {
    Nalvora::EngineCore::Log::Enable(false);
    Nalvora::EngineCore::Kernel* kernel = Nalvora::EngineCore::Kernel::GetInstance();
    kernel->Init(1);
    kernel->SetHomePath(Nalvora::EngineCore::String(stage.c_str()));
    return kernel;
}

inline void StopStageKernel(Nalvora::EngineCore::Kernel* kernel) {
    kernel->Shutdown();
    Nalvora::EngineCore::Log::Enable(true);
}

}  // namespace TestFixtures
