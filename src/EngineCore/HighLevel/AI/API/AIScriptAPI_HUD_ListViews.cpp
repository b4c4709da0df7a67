// The hud package's list looks and scrolling: item height, margins and icon height in percent, the item and
// scroll bar colours and images, the finger-scrolling inertia and the scroll position as a percentage of the
// largest one. No function tests the component's kind.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

using ListImage = HUDElement::ListImage;

// The item background images: installed as named, but the documented bOK is not pushed; scripts receive nil.
template <ListImage Which>
int SetItemsImage(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) SetListImageNamed(*list, Which, ReadScriptString(state, 2));
    return 0;
}

template <ListImage Which>
int GetImageName(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    PushResourceName(state, list != nullptr ? list->GetListImage(Which) : nullptr);
    return 1;
}

// The scroll bar images, one name per image from the second argument on: true when at least one name was empty
// or found, false when every name failed or the component is bad.
template <ListImage First, uint32_t Count>
int SetScrollBarImages(lua_State* state) {
    HUDElement* list = ComponentArgument(state, 1);
    return PushScriptBoolean(state, list != nullptr && SetListImages(*list, First, Count, ScriptValues(state), 2));
}

}  // namespace

NamedResourceResult SetListImageNamed(HUDElement& list, uint32_t image, const char* name) {
    if (image >= HUDElement::kListImageCount) return kNamedResourceMissing;
    return InstallNamedResource(kResourceTypeTexture, name, [&list, image](Resource* texture) {
        list.SetListImage(static_cast<ListImage>(image), static_cast<GFXTexture*>(texture));
    });
}

// --- Items ---

int SetListItemsHeight(lua_State* state) { return SetHundredthsField<&HUDElement::listItemsHeight>(state); }
int GetListItemsHeight(lua_State* state) { return GetHundredthsField<&HUDElement::listItemsHeight>(state); }
int SetListTextLeftMargin(lua_State* state) { return SetHundredthsField<&HUDElement::listTextLeftMargin>(state); }
int GetListTextLeftMargin(lua_State* state) { return GetHundredthsField<&HUDElement::listTextLeftMargin>(state); }
int SetListTextRightMargin(lua_State* state) { return SetHundredthsField<&HUDElement::listTextRightMargin>(state); }
int GetListTextRightMargin(lua_State* state) { return GetHundredthsField<&HUDElement::listTextRightMargin>(state); }
int SetListIconsHeight(lua_State* state) { return SetHundredthsField<&HUDElement::listIconsHeight>(state); }

// hud.setListItemsBackgroundColor ( hComponent, nRed, nGreen, nBlue, nAlpha ): the odd and the even colour.
int SetListItemsBackgroundColor(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) {
        list->listItemsBackgroundColorOdd = list->listItemsBackgroundColorEven = ReadColor(state, 2);
    }
    return 0;
}

int SetListItemsBackgroundColorOdd(lua_State* state) {
    return SetColorOfField<&HUDElement::listItemsBackgroundColorOdd>(state);
}
int GetListItemsBackgroundColorOdd(lua_State* state) {
    return GetColorOfField<&HUDElement::listItemsBackgroundColorOdd>(state);
}
int SetListItemsBackgroundColorEven(lua_State* state) {
    return SetColorOfField<&HUDElement::listItemsBackgroundColorEven>(state);
}
int GetListItemsBackgroundColorEven(lua_State* state) {
    return GetColorOfField<&HUDElement::listItemsBackgroundColorEven>(state);
}
int SetListItemsBackgroundColorSelected(lua_State* state) {
    return SetColorOfField<&HUDElement::listItemsBackgroundColorSelected>(state);
}
int GetListItemsBackgroundColorSelected(lua_State* state) {
    return GetColorOfField<&HUDElement::listItemsBackgroundColorSelected>(state);
}
int SetListItemsForegroundColorSelected(lua_State* state) {
    return SetColorOfField<&HUDElement::listItemsForegroundColorSelected>(state);
}
int GetListItemsForegroundColorSelected(lua_State* state) {
    return GetColorOfField<&HUDElement::listItemsForegroundColorSelected>(state);
}

int SetListItemsBackgroundImage(lua_State* state) { return SetItemsImage<HUDElement::kListItemsBackground>(state); }
int GetListItemsBackgroundImageName(lua_State* state) {
    return GetImageName<HUDElement::kListItemsBackground>(state);
}
int SetListItemsBackgroundImageSelected(lua_State* state) {
    return SetItemsImage<HUDElement::kListItemsBackgroundSelected>(state);
}
int GetListItemsBackgroundImageSelectedName(lua_State* state) {
    return GetImageName<HUDElement::kListItemsBackgroundSelected>(state);
}

// --- Scroll bar ---

int SetListVerticalScrollBarWidth(lua_State* state) {
    return SetHundredthsField<&HUDElement::listScrollBarWidth>(state);
}
int SetListVerticalScrollBarArrowHeight(lua_State* state) {
    return SetHundredthsField<&HUDElement::listScrollBarArrowHeight>(state);
}
int SetListScrollBarBackgroundColor(lua_State* state) {
    return SetColorOfField<&HUDElement::listScrollBarBackgroundColor>(state);
}
int SetListScrollBarForegroundColor(lua_State* state) {
    return SetColorOfField<&HUDElement::listScrollBarForegroundColor>(state);
}
int SetListScrollBarArrowColor(lua_State* state) { return SetColorOfField<&HUDElement::listScrollBarArrowColor>(state); }

// hud.setListScrollBarBackgroundImages, setListScrollBarForegroundImages ( hComponent, sTop, sMiddle, sBottom ),
// hud.setListScrollBarArrowImages ( hComponent, sTop, sBottom ).
int SetListScrollBarBackgroundImages(lua_State* state) {
    return SetScrollBarImages<HUDElement::kListBackground1, 3>(state);
}
int SetListScrollBarForegroundImages(lua_State* state) {
    return SetScrollBarImages<HUDElement::kListForeground1, 3>(state);
}
int SetListScrollBarArrowImages(lua_State* state) { return SetScrollBarImages<HUDElement::kListArrow1, 2>(state); }

// --- Scrolling ---

// hud.setListFingerScrollingInertia ( hComponent, nInertia ): seconds, held within 0 .. 9999.
int SetListFingerScrollingInertia(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) list->SetListFingerScrollingInertia(ReadScriptNumber(state, 2));
    return 0;
}

int GetListFingerScrollingInertia(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    lua_pushnumber(state, list != nullptr ? list->listFingerScrollingInertia : 0.0f);
    return 1;
}

// hud.setListVerticalScrollPos ( hComponent, nValue ): the percentage of the largest scroll position, reached at
// once unless the list scrolls smoothly.
int SetListVerticalScrollPos(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) {
        list->SetListVerticalScrollPos(list->GetListMaxVerticalScrollPos() * ReadScriptNumber(state, 2) * kHundredth);
    }
    return 0;
}

// hud.getListVerticalScrollPos ( hComponent ): the shown position in percent of the largest one; 0 while every
// item fits.
int GetListVerticalScrollPos(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    float value = 0.0f;
    if (list != nullptr) {
        const float largest = list->GetListMaxVerticalScrollPos();
        const float reciprocal = largest > 0.000001f || largest < -0.000001f ? 1.0f / largest : 0.0f;
        value = list->listScrollPos * reciprocal * 100.0f;
    }
    lua_pushnumber(state, value);
    return 1;
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
