// The worker thread that computes the ocean waves of the scenes off the main thread
// ("SceneOceanUpdaterThread").
//
// The Kernel creates it at start-up without starting it; the first wave job starts it. Its destructor stops
// the thread and waits for it to end before the object goes away.
#pragma once

#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

class SceneOceanUpdater : public Thread {
public:
    // Name, group 3 and priority -0.3 set; not started.
    SceneOceanUpdater();
    // Stops the thread and waits, 1 ms at a time, until it has left Run.
    ~SceneOceanUpdater() override;

protected:
    // Idles in 1 ms steps, serving pause requests, until a stop is requested.
    int Run() override;
};

}  // namespace EngineCore
}  // namespace Nalvora
