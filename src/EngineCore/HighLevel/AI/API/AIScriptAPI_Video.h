// The script package "video": the kernel's video capture device: the list of capture devices and the active one,
// the size, rate and mirroring of the capture, and captured frames copied into a pixel map resource. 12 entries,
// no constants, no handles. This player's platform layer lists no device and opens no capture: the settings are
// kept and read back, sizes read 0 and a capture fails quietly.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Video : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Video& GetInstance();

private:
    AIScriptAPI_Video();
};

}  // namespace EngineCore
}  // namespace Nalvora
