// The routines the hud package's list functions (AIScriptAPI_HUD_Lists.h) share: icons, children and images of
// lists by name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

bool SetListItemIconNamed(HUDElement& list, uint32_t item, uint32_t column, const char* name) {
    // Unsigned indexes let one test each refuse negative arguments too: item -1 arrives as
    // 4294967295. The column is held to the fixed cell limit, so one the list does not have yet
    // still passes here.
    if (item >= list.GetListItemCount() || column >= HUDElement::kListCellColumnLimit) return false;
    return InstallNamedResource(kResourceTypeTexture, name, [&list, item, column](Resource* icon) {
               list.SetListItemIconAt(item, column, static_cast<GFXTexture*>(icon));
           }) == kNamedResourceInstalled;
}

bool SetListItemChild(HUDElement* list, uint32_t item, uint32_t column, HUDElement* child) {
    // Null comes first because SetListItemChildAt hands its component argument over untested.
    // Unlike an icon, a child needs an existing column: with 2 columns, column 2 is refused.
    if (list == nullptr || item >= list->GetListItemCount() || column >= list->GetListColumnCount()) return false;
    list->SetListItemChildAt(item, column, child);
    return true;
}

NamedResourceResult SetListImageNamed(HUDElement& list, uint32_t image, const char* name) {
    // The bound is tested before the number is cast to ListImage; a number outside it gives the
    // missing result without the name being looked up.
    if (image >= HUDElement::kListImageCount) return kNamedResourceMissing;
    return InstallNamedResource(kResourceTypeTexture, name, [&list, image](Resource* texture) {
        list.SetListImage(static_cast<HUDElement::ListImage>(image), static_cast<GFXTexture*>(texture));
    });
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
