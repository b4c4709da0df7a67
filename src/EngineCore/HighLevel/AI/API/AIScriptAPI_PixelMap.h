// The script package "pixelmap": pixel maps that scripts draw into by handle (kind 15): locking and uploading,
// single pixels, the pen, fill and blend modes with their colours and named brushes, points, lines and rectangles,
// brushes cut from the map or read from a texture file, and the export of the picture to the download cache.
// 26 entries, 8 constants (pen, fill and blend modes). Colours are four numbers 0 to 255. Plug-ins reach the size,
// lock, pixel, pen, fill and drawing functions by slot, each running its script function's body, and move the
// whole picture through their own memory (setPixels, getPixels: Q3VX::AIVariable::SetAddressValue).
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_PixelMap : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_PixelMap& GetInstance();

private:
    AIScriptAPI_PixelMap();
};

// Natives in no slot of the table, for the engine's own use (pixel map handle first): the 3 x 3 sharpen and edge
// filters and the box blur of the radius given second, each on a locked map only (GFXPixelMap::ApplySharpenFilter,
// ApplyEdgeFilter, ApplyBlurFilter); nothing for a bad handle or an unlocked map. No results.
int Native_pixelmap_sharpen(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_pixelmap_detectEdges(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_pixelmap_blur(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

}  // namespace EngineCore
}  // namespace Nalvora
