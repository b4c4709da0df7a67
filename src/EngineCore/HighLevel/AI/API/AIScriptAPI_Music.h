// The script package "music": the background music of a scene by handle (kind 1) through its sound manager:
// crossfades between the scene's numbered musics or to a music resource named at run time, pause and resume,
// the volume with its fade and the playback progress. 9 entries, no constants.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Music : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Music& GetInstance();

private:
    AIScriptAPI_Music();
};

}  // namespace EngineCore
}  // namespace Nalvora
