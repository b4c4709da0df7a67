// The script package "microphone": the sound device's capture side (switching it on, its rate, the activity level
// and the spectrum of what it hears, recording it into a music file of the cache, diffusing it as a voice stream)
// and the local user's list of users who receive that voice. 18 entries, no constants; no handle but the table
// that getSpectrumLevels fills.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Microphone : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Microphone& GetInstance();

private:
    AIScriptAPI_Microphone();
};

}  // namespace EngineCore
}  // namespace Nalvora
