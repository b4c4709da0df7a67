// The routines the hud package's text functions (AIScriptAPI_HUD_Texts.h) share: fonts and icons by name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

// --- Routines the functions share ---

bool SetFontNamed(HUDElement& component, const char* name) {
    return InstallNamed(kResourceTypeFont, name, component, &HUDElement::SetLabelFont);
}

// Goes through the same SetIcon as the checked icon of SetCheckIconsNamed, so on one component the
// later successful call replaces the other's icon.
bool SetIconNamed(HUDElement& component, const char* name) {
    return InstallNamed(kResourceTypeTexture, name, component, &HUDElement::SetIcon);
}

bool SetCheckIconsNamed(HUDElement& component, const char* checked, const char* unchecked) {
    // The static_cast checks nothing at run time; it holds because both installs below ask for
    // kResourceTypeTexture.
    const auto setChecked = [&component](Resource* icon) { component.SetIcon(static_cast<GFXTexture*>(icon)); };
    const auto setUnchecked = [&component](Resource* icon) {
        component.SetUncheckedIcon(static_cast<GFXTexture*>(icon));
    };
    // Both installs run as separate statements: joined directly by ||, a checked icon that
    // installs would skip the unchecked one.
    const NamedResourceResult first = InstallNamedResource(kResourceTypeTexture, checked, setChecked);
    const NamedResourceResult second = InstallNamedResource(kResourceTypeTexture, unchecked, setUnchecked);
    // One installed icon is enough: a found checked name with an unknown unchecked name still
    // gives true.
    return first == kNamedResourceInstalled || second == kNamedResourceInstalled;
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
