// The worker thread that steps particle emitters off the main thread ("GFXParticleSystemUpdaterThread").
//
// The Kernel creates it at start-up without starting it; the first job starts it. Its destructor stops the
// thread and waits for it to end before the object goes away.
#pragma once

#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

class GFXParticleSystemUpdater : public Thread {
public:
    // Name, group 2 and priority -0.1 set; not started.
    GFXParticleSystemUpdater();
    // Stops the thread and waits, 1 ms at a time, until it has left Run.
    ~GFXParticleSystemUpdater() override;

    // Resumes a paused thread and returns once its job lists are empty (1 ms sleeps); the jobs come with the
    // particle systems, so the lists are empty now. Main thread.
    void WaitUntilIdle();

protected:
    // Idles in 1 ms steps, serving pause requests, until a stop is requested.
    int Run() override;
};

}  // namespace EngineCore
}  // namespace Nalvora
