// A scene's physics world. This version holds the process-wide start and stop of the physics library,
// which the Kernel runs among its global set-ups and at its shut-down.
#pragma once

namespace Nalvora {
namespace EngineCore {

class SceneDynamicsManager {
public:
    // Start and stop of the physics library; the library counts its own starts, so pairs nest. Main
    // thread only, before any world exists and after the last one is gone.
    static void InitLibrary();
    static void CloseLibrary();
};

}  // namespace EngineCore
}  // namespace Nalvora
