// The script package "sound": the sounds of an object by handle (kind 2) through its sound controller, by their
// number in the controller's sound bank: play, pause, resume, stop, volume, pitch and progress, their names,
// the controller's spatialization and Doppler settings, and the distance gain at the listener. 21 entries;
// 40 constants, the reverb presets the scene package's setSoundReverbPreset takes.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Sound : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Sound& GetInstance();

private:
    AIScriptAPI_Sound();
};

}  // namespace EngineCore
}  // namespace Nalvora
