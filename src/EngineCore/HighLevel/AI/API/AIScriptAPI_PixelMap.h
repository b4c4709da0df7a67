// The script package "pixelmap": pixel maps that scripts draw into by handle (kind 15): locking and uploading,
// single pixels, the pen, fill and blend modes with their colours and named brushes, points, lines and rectangles,
// brushes cut from the map or read from a texture file, and the export of the picture to the download cache.
// 26 entries, 8 constants (pen, fill and blend modes). Colours are four numbers 0 to 255.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_PixelMap : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_PixelMap& GetInstance();

private:
    AIScriptAPI_PixelMap();
};

}  // namespace EngineCore
}  // namespace Nalvora
