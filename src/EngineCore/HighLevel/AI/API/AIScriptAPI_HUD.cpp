// The script package "hud": its singleton, its function and constant tables in registration order, and the rules
// every hud function shares (users, component, action and timer arguments, number conversions, resource names).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

const Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// Whether some user's HUD holds the object (found, it becomes the kind's known live object).
template <typename T, bool (HUDTree::*Has)(const T*) const>
bool FindLive(const T* object, LiveObject& known) {
    const Game* game = CurrentGame();
    if (game == nullptr) return false;
    for (uint32_t i = 0; i < game->GetPlayerCount(); ++i) {
        const HUDTree* tree = game->GetPlayerAt(i)->GetHUDTree();
        if (tree != nullptr && (tree->*Has)(object)) {
            known.object = object;
            known.freedCount = HUDTree::GetFreedObjectCount();
            return true;
        }
    }
    return false;
}

template <typename T, bool (HUDTree::*Has)(const T*) const>
bool IsLive(const T* object, LiveObject& known) {
    return (object == known.object && HUDTree::GetFreedObjectCount() == known.freedCount) ||
           FindLive<T, Has>(object, known);
}

LiveObject g_liveAction;
LiveObject g_liveTimer;

}  // namespace

// --- Users ---

GamePlayer* LocalUser(GamePlayer* user) { return user != nullptr && user->IsLocal() ? user : nullptr; }

GamePlayer* UserOrLocalPlayer(GamePlayer* user) {
    if (user != nullptr) return user;
    const Game* game = CurrentGame();
    return game != nullptr ? game->GetLocalPlayer() : nullptr;
}

GamePlayer* LocalUserOrLocalPlayer(GamePlayer* user) { return LocalUser(UserOrLocalPlayer(user)); }

GamePlayer* StrictUser(lua_State* state, int index) {
    return LocalUser(GetScriptHandleObject<GamePlayer>(state, index, kAIHandleKindUser));
}

GamePlayer* UserWithFallback(lua_State* state, int index) {
    return LocalUserOrLocalPlayer(GetScriptHandleObject<GamePlayer>(state, index, kAIHandleKindUser));
}

HUDTree* TreeOf(const GamePlayer* user) { return user != nullptr ? user->GetHUDTree() : nullptr; }

HUDTree* StrictTree(lua_State* state, int index) {
    const GamePlayer* user = StrictUser(state, index);
    return user != nullptr ? user->GetHUDTree() : nullptr;
}

HUDTree* TreeWithFallback(lua_State* state, int index) {
    const GamePlayer* user = UserWithFallback(state, index);
    return user != nullptr ? user->GetHUDTree() : nullptr;
}

// --- Components, actions and timers ---

LiveObject g_liveComponent;

bool FindLiveComponent(const HUDElement* component) {
    return FindLive<HUDElement, &HUDTree::HasComponent>(component, g_liveComponent);
}

HUDAction* LiveAction(HUDAction* action) {
    return action != nullptr && IsLive<HUDAction, &HUDTree::HasAction>(action, g_liveAction) ? action : nullptr;
}

HUDTimer* LiveTimer(HUDTimer* timer) {
    return timer != nullptr && IsLive<HUDTimer, &HUDTree::HasTimer>(timer, g_liveTimer) ? timer : nullptr;
}

HUDAction* ActionArgument(lua_State* state, int index) {
    return LiveAction(GetScriptHandleObject<HUDAction>(state, index, kAIHandleKindHUDAction));
}

HUDTimer* TimerArgument(lua_State* state, int index) {
    return LiveTimer(GetScriptHandleObject<HUDTimer>(state, index, kAIHandleKindHUDTimer));
}

uint32_t RegistryHandleOf(uint32_t kind, void* object) {
    switch (kind) {
        case kAIHandleKindObject:
            return static_cast<const Object*>(object)->GetHandle();
        case kAIHandleKindUser:
            return static_cast<const GamePlayer*>(object)->GetHandle();
        case kAIHandleKindHUDComponent: {
            const HUDElement* component = LiveComponent(static_cast<HUDElement*>(object));
            return component != nullptr ? component->GetHandle() : 0;
        }
        case kAIHandleKindHUDAction: {
            const HUDAction* action = LiveAction(static_cast<HUDAction*>(object));
            return action != nullptr ? action->GetHandle() : 0;
        }
        case kAIHandleKindHUDTimer: {
            const HUDTimer* timer = LiveTimer(static_cast<HUDTimer*>(object));
            return timer != nullptr ? timer->GetHandle() : 0;
        }
        default:
            return 0;
    }
}

uint32_t RegistryHandleArgument(lua_State* state, int index) {
    uint32_t kind = 0;
    void* object = nullptr;
    return GetScriptHandleArgument(state, index, kRegistryHandleKinds, kind, object) ? RegistryHandleOf(kind, object)
                                                                                      : 0;
}

void PushComponent(lua_State* state, HUDElement* component) {
    PushScriptHandle(state, kAIHandleKindHUDComponent, component);
}

void PushAction(lua_State* state, HUDAction* action) { PushScriptHandle(state, kAIHandleKindHUDAction, action); }

void PushTimer(lua_State* state, HUDTimer* timer) { PushScriptHandle(state, kAIHandleKindHUDTimer, timer); }

void PushTag(lua_State* state, const char* tag) {
    if (tag != nullptr) {
        lua_pushstring(state, tag);
    } else {
        lua_pushnil(state);
    }
}

// --- Number conversions ---

uint8_t ReadByte(lua_State* state, int index) { return ByteOf(ReadScriptInteger(state, index)); }

uint32_t ReadColor(lua_State* state, int index) {
    return PackColor(ReadScriptInteger(state, index), ReadScriptInteger(state, index + 1),
                     ReadScriptInteger(state, index + 2), ReadScriptInteger(state, index + 3));
}

void PushColor(lua_State* state, uint32_t color) {
    for (uint32_t shift = 32; shift != 0;) {
        shift -= 8;
        lua_pushnumber(state, ColorByteOf(color, shift));
    }
}

void PushPercentPoint(lua_State* state, const Vector2& point) {
    const Vector2 percent = UnitToPercentPoint(point);
    lua_pushnumber(state, percent.x);
    lua_pushnumber(state, percent.y);
}

float ReadOptionalFadeTime(lua_State* state, int index) {
    return lua_gettop(state) >= index ? ReadScriptNumber(state, index) * kMillisecondsToSeconds : 0.0f;
}

// --- Resources named by scripts ---

String QualifiedName(const char* name) {
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    return QualifyResourceName(String(name), instance != nullptr ? instance->GetModel() : nullptr);
}

Resource* GetQualifiedResource(uint32_t type, const char* name) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr || name == nullptr || name[0] == '\0') return nullptr;
    return factory->GetResource(type, QualifiedName(name));
}

void ReleaseResource(Resource* resource) { resource->Release(); }

const String& ResourceNameOf(const Resource* resource) {
    static const String kNone;
    return resource != nullptr ? resource->GetName() : kNone;
}

void PushResourceName(lua_State* state, const Resource* resource) {
    if (resource != nullptr) {
        PushScriptString(state, resource->GetName());
    } else {
        lua_pushstring(state, "");
    }
}

}  // namespace HUDScript

namespace {

using namespace HUDScript;

// The deprecated default setters, the colour defaults, the position and size units and the movie's stop action:
// they read nothing and change nothing, each its own function.
template <int Which, class Call>
int NoEffect(Call& call) {
    return call.ReturnNothing();
}

// The script function of a body over the call (HUDCall): the call type picks the body among those of its name.
template <int (*Body)(HUDScriptCall&)>
constexpr lua_CFunction Script = Shared<Body>;

// In registration order.
const ScriptAPIFunction kFunctions[] = {
    {"checkValidity", Script<CheckValidity>, "bOK", "hUser", "", 1},
    {"newTemplateInstance", Script<NewTemplateInstance>, "bOK", "hUser, sTemplate, sPrefix", "", 0},
    {"destroyTemplateInstance", Script<DestroyTemplateInstance>, "", "hUser, sPrefix", "", 0},
    {"newComponent", Script<NewComponent>, "hComponent", "hUser, kType, sOptionalTag", "", 0},
    {"newAction", Script<NewAction>, "hAction", "hUser, sOptionalTag", "", 0},
    {"newTimer", Script<NewTimer>, "hTimer", "hUser, sOptionalTag", "", 0},
    {"destroyComponent", Script<DestroyComponent>, "", "hComponent", "", 0},
    {"destroyAction", Script<DestroyAction>, "", "hAction", "", 0},
    {"destroyTimer", Script<DestroyTimer>, "", "hTimer", "", 0},
    {"getComponentCount", Script<GetCount<&HUDTree::GetComponentCount>>, "nCount", "hUser", "", 0},
    {"getActionCount", Script<GetCount<&HUDTree::GetActionCount>>, "nCount", "hUser", "", 0},
    {"getTimerCount", Script<GetCount<&HUDTree::GetTimerCount>>, "nCount", "hUser", "", 0},
    {"getComponentAt", Script<GetAt<HUDElement, &HUDTree::GetComponentCount, &HUDTree::GetComponentAt, kAIHandleKindHUDComponent>>, "hComponent", "hUser, nIndex", "", 0},
    {"getActionAt", Script<GetAt<HUDAction, &HUDTree::GetActionCount, &HUDTree::GetActionAt, kAIHandleKindHUDAction>>, "hAction", "hUser, nIndex", "", 0},
    {"getTimerAt", Script<GetAt<HUDTimer, &HUDTree::GetTimerCount, &HUDTree::GetTimerAt, kAIHandleKindHUDTimer>>, "hTimer", "hUser, nIndex", "", 0},
    {"setInitialAction", Script<SetInitialAction>, "", "hUser, hAction", "", 1},
    {"setDefaultFont", Script<SetDefaultFont>, "bOK", "hUser, sFont", "", 0},
    {"getDefaultFontName", Script<GetDefaultFontName>, "sFont", "hUser", "", 0},
    {"setDefaultTextShadowColor", Script<SetDefaultTextShadowColor>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getDefaultTextShadowColor", Script<GetDefaultTextShadowColor>, "nRed, nGreen, nBlue, nAlpha", "hUser", "", 0},
    {"getComponent", Script<GetComponent>, "hComponent", "hUser, sTag", "", 0},
    {"getAction", Script<GetAction>, "hAction", "hUser, sTag", "", 0},
    {"getTimer", Script<GetTimer>, "hTimer", "hUser, sTag", "", 0},
    {"setFocus", Script<SetFocus>, "bOK", "hComponent", "", 0},
    {"killFocus", Script<KillFocus>, "bOK", "hUser", "", 0},
    {"setSoundBank", Script<SetSoundBank>, "bOK", "hUser, sSoundBank", "", 0},
    {"getSoundBankName", Script<GetSoundBankName>, "sSoundBank", "hUser", "", 0},
    {"playSound", Script<PlaySound>, "", "hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0", "", 0},
    {"pauseSound", Script<SoundOperation<&HUDTree::PauseSound>>, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"resumeSound", Script<SoundOperation<&HUDTree::ResumeSound>>, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"stopSound", Script<SoundOperation<&HUDTree::StopSound>>, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"stopAllSounds", Script<StopAllSounds>, "", "hUser, nFadeTime = 0", "", 0},
    {"setSoundVolume", Script<SetSoundVolume>, "", "hUser, nSoundIndex, nVolume, nFadeTime = 0", "", 0},
    {"getSoundPlaybackProgress", Script<GetSoundPlaybackProgress>, "nProgress", "hUser, nSoundIndex", "", 0},
    {"isSoundPlaying", Script<SoundQuery<&HUDTree::IsSoundPlaying>>, "bPlaying", "hUser, nSoundIndex", "", 0},
    {"isSoundPaused", Script<SoundQuery<&HUDTree::IsSoundPaused>>, "bPaused", "hUser, nSoundIndex", "", 0},
    {"getSoundName", Script<GetSoundName>, "sName", "hUser, nSoundIndex", "", 0},
    {"setCursorVisible", Script<SetCursorVisible>, "", "hUser, bVisible", "", 0},
    {"setCursorPosition", Script<SetCursorPosition>, "", "hUser, nPosX, nPosY", "", 0},
    {"getCursorPosition", Script<GetCursorPosition>, "nPosX, nPosY", "hUser", "", 0},
    {"forceCursorShape", Script<ForceCursorShape>, "", "hUser, kCursorShape", "", 0},
    {"getComponentType", Script<GetByteOrNil<&HUDElement::type>>, "kType", "hComponent", "", 0},
    {"setComponentZOrder", Script<SetComponentZOrder>, "", "hComponent, nZOrder", "", 0},
    {"getComponentZOrder", Script<GetByteOrNil<&HUDElement::zOrder>>, "nZOrder", "hComponent", "", 0},
    {"setComponentContainer", Script<SetComponentContainer>, "bOK", "hComponent, hContainer", "", 0},
    {"getComponentContainer", Script<GetComponentContainer>, "hContainer", "hComponent", "", 0},
    {"setComponentOrigin", Script<SetByte<&HUDElement::origin>>, "", "hComponent, kOrigin", "", 0},
    {"getComponentOrigin", Script<GetByte<&HUDElement::origin>>, "kOrigin", "hComponent", "", 0},
    {"setComponentOffscreenOutput", Script<SetComponentOffscreenOutput>, "bOK", "hComponent, sRenderMap", "", 0},
    {"setComponentPosition", Script<SetComponentPosition>, "", "hComponent, nPosX, nPosY", "", 0},
    {"getComponentPosition", Script<GetComponentPosition>, "nPosX, nPosY", "hComponent", "", 0},
    {"setComponentSize", Script<SetComponentSize>, "", "hComponent, nSizeX, nSizeY", "", 0},
    {"getComponentSize", Script<GetComponentSize>, "nSizeX, nSizeY", "hComponent", "", 0},
    {"setComponentRotation", Script<SetComponentRotation>, "", "hComponent, nAngle", "", 0},
    {"getComponentRotation", Script<GetAngle<&HUDElement::rotation, 0>>, "nAngle", "hComponent", "", 0},
    {"setComponentOpacity", Script<SetComponentOpacity>, "", "hComponent, nOpacity", "", 0},
    {"getComponentOpacity", Script<GetByte<&HUDElement::opacity>>, "nOpacity", "hComponent", "", 0},
    {"setComponentVisible", Script<SetComponentVisible>, "", "hComponent, bVisible", "", 0},
    {"setComponentActive", Script<SetComponentActive>, "", "hComponent, bActive", "", 0},
    {"setComponentBackgroundImage", Script<SetComponentBackgroundImage>, "bOK", "hComponent, sImageName", "", 0},
    {"getComponentBackgroundImageName", Script<GetComponentBackgroundImageName>, "sImageName", "hComponent", "", 0},
    {"setComponentBackgroundColor", Script<SetColor<&HUDElement::backgroundColor>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentBackgroundColor", Script<GetColor<&HUDElement::backgroundColor>>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentForegroundColor", Script<SetColor<&HUDElement::foregroundColor>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentForegroundColor", Script<GetColor<&HUDElement::foregroundColor>>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentBorderColor", Script<SetColor<&HUDElement::borderColor>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentBorderColor", Script<GetColor<&HUDElement::borderColor>>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentFillMode", Script<SetByte<&HUDElement::fillMode>>, "", "hComponent, kFillMode", "", 0},
    {"getComponentFillMode", Script<GetByte<&HUDElement::fillMode>>, "kFillMode", "hComponent", "", 0},
    {"setComponentBlendMode", Script<SetByte<&HUDElement::blendMode>>, "", "hComponent, kBlendMode", "", 0},
    {"getComponentBlendMode", Script<GetByte<&HUDElement::blendMode>>, "kBlendMode", "hComponent", "", 0},
    {"setComponentShapeType", Script<SetByte<&HUDElement::shapeType>>, "", "hComponent, kShapeType", "", 0},
    {"getComponentShapeType", Script<GetByte<&HUDElement::shapeType>>, "kShapeType", "hComponent", "", 0},
    {"setComponentShapeRoundRectangleCornerRadius", Script<SetComponentShapeRoundRectangleCornerRadius>, "", "hComponent, nRadius", "", 0},
    {"getComponentShapeRoundRectangleCornerRadius", Script<GetComponentShapeRoundRectangleCornerRadius>, "nRadius", "hComponent", "", 0},
    {"setComponentShapeEllipseMinAngle", Script<SetAngle<&HUDElement::shapeEllipseMinAngle>>, "", "hComponent, nAngle", "", 0},
    {"getComponentShapeEllipseMinAngle", Script<GetAngle<&HUDElement::shapeEllipseMinAngle, 0>>, "nAngle", "hComponent", "", 0},
    {"setComponentShapeEllipseMaxAngle", Script<SetAngle<&HUDElement::shapeEllipseMaxAngle>>, "", "hComponent, nAngle", "", 0},
    {"getComponentShapeEllipseMaxAngle", Script<GetAngle<&HUDElement::shapeEllipseMaxAngle, 360>>, "nAngle", "hComponent", "", 0},
    {"setComponentOpacityWaveModifier", Script<SetComponentOpacityWaveModifier>, "", "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", "", 0},
    {"setComponentAspectInvariant", Script<SetComponentAspectInvariant>, "", "hComponent, bInvariant", "", 0},
    {"isComponentAspectInvariant", Script<IsFlagSet<kHUDElementAspectInvariant>>, "bInvariant", "hComponent", "", 0},
    {"setComponentIgnoredByMouse", Script<SetFlag<kHUDElementIgnoredByMouse>>, "", "hComponent, bIgnored", "", 0},
    {"isComponentIgnoredByMouse", Script<IsFlagSet<kHUDElementIgnoredByMouse>>, "bIgnored", "hComponent", "", 0},
    {"setComponentAdjustedToNearestPixels", Script<SetFlag<kHUDElementAdjustedToPixels>>, "", "hComponent, bAdjusted", "", 0},
    {"addComponentEventHandler", Script<AddComponentEventHandler>, "", "hComponent, kEventType, hAction", "", 0},
    {"removeComponentEventHandler", Script<RemoveComponentEventHandler>, "", "hComponent, kEventType", "", 0},
    {"getComponentScreenSpaceCenter", Script<GetScreenPoint<0, 0>>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceBottomLeftCorner", Script<GetScreenPoint<-1, -1>>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceTopLeftCorner", Script<GetScreenPoint<-1, 1>>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceBottomRightCorner", Script<GetScreenPoint<1, -1>>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceTopRightCorner", Script<GetScreenPoint<1, 1>>, "x, y", "hComponent", "", 0},
    {"matchComponentScreenSpaceCenter", Script<MatchScreenSpace<&HUDElement::MatchScreenSpaceCenter>>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceBottomLeftCorner", Script<MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomLeftCorner>>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceTopLeftCorner", Script<MatchScreenSpace<&HUDElement::MatchScreenSpaceTopLeftCorner>>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceBottomRightCorner", Script<MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomRightCorner>>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceTopRightCorner", Script<MatchScreenSpace<&HUDElement::MatchScreenSpaceTopRightCorner>>, "", "hComponent, hOtherComponent", "", 0},
    {"setComponentBackgroundImageUVOffset", Script<SetVector<&HUDElement::backgroundImageUVOffset>>, "", "hComponent, nOffsetU, nOffsetV", "", 0},
    {"getComponentBackgroundImageUVOffset", Script<GetVector<&HUDElement::backgroundImageUVOffset>>, "nOffsetU, nOffsetV", "hComponent", "", 0},
    {"setComponentBackgroundImageUVScale", Script<SetVector<&HUDElement::backgroundImageUVScale>>, "", "hComponent, nScaleU, nScaleV", "", 0},
    {"getComponentBackgroundImageUVScale", Script<GetVector<&HUDElement::backgroundImageUVScale>>, "nScaleU, nScaleV", "hComponent", "", 0},
    {"setComponentBackgroundImageAddressingMode", Script<SetComponentBackgroundImageAddressingMode>, "", "hComponent, kAddressingModeU, kAddressingModeV", "", 0},
    {"getComponentBackgroundImageAddressingMode", Script<GetComponentBackgroundImageAddressingMode>, "kAddressingModeU, kAddressingModeV", "hComponent", "", 0},
    {"setComponentBackgroundImageFilteringMode", Script<SetByte<&HUDElement::backgroundImageFilteringMode>>, "", "hComponent, kFilteringMode", "", 0},
    {"getComponentBackgroundImageFilteringMode", Script<GetByte<&HUDElement::backgroundImageFilteringMode, 4>>, "kFilteringMode", "hComponent", "", 0},
    {"isComponentVisible", Script<IsFlagSet<kHUDElementVisible>>, "bVisible", "hComponent", "", 0},
    {"isComponentActive", Script<IsFlagSet<kHUDElementActive>>, "bActive", "hComponent", "", 0},
    {"getComponentTag", Script<GetComponentTag>, "sTag", "hComponent", "", 0},
    {"getActionTag", Script<GetActionTag>, "sTag", "hAction", "", 0},
    {"getTimerTag", Script<GetTimerTag>, "sTag", "hTimer", "", 0},
    {"enableOffscreenOutput", Script<EnableOffscreenOutput>, "bOK", "hUser, sRenderMap, bEnabled", "", 0},
    {"getContainerChildCount", Script<GetContainerChildCount>, "nCount", "hComponent", "", 0},
    {"getContainerChildAt", Script<GetContainerChildAt>, "hComponent", "hComponent, nIndex", "", 0},
    {"setContainerClipChildren", Script<SetContainerClipChildren>, "", "hComponent, bClip", "", 0},
    {"getContainerClipChildren", Script<GetContainerClipChildren>, "bClip", "hComponent", "", 0},
    {"setLabelText", Script<SetText>, "", "hComponent, sText", "", 0},
    {"getLabelText", Script<GetText>, "sText", "hComponent", "", 0},
    {"setLabelTextHeight", Script<SetHundredthsSetting<&HUDElement::textHeight>>, "", "hComponent, nTextHeight", "", 0},
    {"getLabelTextHeight", Script<GetHundredths<&HUDElement::textHeight>>, "nTextHeight", "hComponent", "", 0},
    {"setLabelTextLetterSpacing", Script<SetHundredthsSetting<&HUDElement::textLetterSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getLabelTextLetterSpacing", Script<GetHundredths<&HUDElement::textLetterSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setLabelTextLineSpacing", Script<SetHundredthsSetting<&HUDElement::textLineSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getLabelTextLineSpacing", Script<GetHundredths<&HUDElement::textLineSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setLabelTextAlignment", Script<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getLabelTextAlignment", Script<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setLabelTextCase", Script<SetByteSetting<&HUDElement::textCase>>, "", "hComponent, kCase", "", 0},
    {"getLabelTextCase", Script<GetByte<&HUDElement::textCase>>, "kCase", "hComponent", "", 0},
    {"setLabelTextEncoding", Script<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getLabelTextEncoding", Script<GetByte<&HUDElement::textEncoding>>, "kEncoding", "hComponent", "", 0},
    {"setLabelTextDirection", Script<SetByteSetting<&HUDElement::textDirection>>, "", "hComponent, kDirection", "", 0},
    {"getLabelTextDirection", Script<GetByte<&HUDElement::textDirection>>, "kDirection", "hComponent", "", 0},
    {"setLabelTextDisplayRange", Script<SetTextDisplayRange>, "", "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getLabelTextDisplayRange", Script<GetTextDisplayRange>, "nRangeMin, nRangeMax", "hComponent", "", 0},
    {"setLabelIcon", Script<SetLabelIcon>, "bOK", "hComponent, sIconName", "", 1},
    {"setLabelFont", Script<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getLabelFontName", Script<GetFontName>, "sFontName", "hComponent", "", 0},
    {"enableLabelTextAntialiasing", Script<SetFlag<kHUDElementTextAntialiasing>>, "", "hComponent, bEnable", "", 0},
    {"isLabelTextAntialiasingEnabled", Script<IsFlagSet<kHUDElementTextAntialiasing>>, "bEnabled", "hComponent", "", 0},
    {"getLabelTextTotalLineCount", Script<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setEditText", Script<SetEditText>, "", "hComponent, sText", "", 0},
    {"getEditText", Script<GetText>, "sText", "hComponent", "", 0},
    {"setEditTextHeight", Script<SetHundredthsSetting<&HUDElement::textHeight>>, "", "hComponent, nHeight", "", 0},
    {"getEditTextHeight", Script<GetHundredths<&HUDElement::textHeight>>, "nTextHeight", "hComponent", "", 0},
    {"setEditTextLetterSpacing", Script<SetHundredthsSetting<&HUDElement::textLetterSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getEditTextLetterSpacing", Script<GetHundredths<&HUDElement::textLetterSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setEditTextLineSpacing", Script<SetHundredthsSetting<&HUDElement::textLineSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getEditTextLineSpacing", Script<GetHundredths<&HUDElement::textLineSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setEditTextAlignment", Script<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getEditTextAlignment", Script<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setEditTextCase", Script<SetByteSetting<&HUDElement::textCase>>, "", "hComponent, kCase", "", 0},
    {"getEditTextCase", Script<GetByte<&HUDElement::textCase>>, "kCase", "hComponent", "", 0},
    {"setEditTextEncoding", Script<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getEditTextEncoding", Script<GetByte<&HUDElement::textEncoding>>, "kEncoding", "hComponent", "", 0},
    {"setEditTextDirection", Script<SetByteSetting<&HUDElement::textDirection>>, "", "hComponent, kDirection", "", 0},
    {"getEditTextDirection", Script<GetByte<&HUDElement::textDirection>>, "kDirection", "hComponent", "", 0},
    {"setEditTextDisplayRange", Script<SetTextDisplayRange>, "", "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getEditTextDisplayRange", Script<GetTextDisplayRange>, "nRangeMin, nRangeMax", "hComponent", "", 0},
    {"setEditTextMaxLength", Script<SetEditTextMaxLength>, "", "hComponent, nLength", "", 0},
    {"getEditTextMaxLength", Script<GetEditTextMaxLength>, "nLength", "hComponent", "", 0},
    {"setEditFont", Script<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getEditFontName", Script<GetFontName>, "sFontName", "hComponent", "", 0},
    {"setEditOnChangedAction", Script<SetActionSlot<&HUDElement::secondaryAction>>, "", "hComponent, hAction", "", 0},
    {"setEditSecure", Script<SetKindFlag<&HUDElement::SetEditSecure>>, "", "hComponent, bSecure", "", 0},
    {"isEditSecure", Script<IsSecondaryKindFlagSet>, "bSecure", "hComponent", "", 0},
    {"enableEditTextAntialiasing", Script<SetFlag<kHUDElementTextAntialiasing>>, "", "hComponent, bEnable", "", 0},
    {"isEditTextAntialiasingEnabled", Script<IsFlagSet<kHUDElementTextAntialiasing>>, "bEnabled", "hComponent", "", 0},
    {"getEditTextTotalLineCount", Script<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setEditCursorPosition", Script<SetEditCursorPosition>, "", "hComponent, nPosition", "", 0},
    {"getEditCursorPosition", Script<GetEditCursorPosition>, "nPosition", "hComponent", "", 0},
    {"getEditTextBeforeCursor", Script<GetEditTextBeforeCursor>, "sText", "hComponent", "", 0},
    {"getEditTextAfterCursor", Script<GetEditTextAfterCursor>, "sText", "hComponent", "", 0},
    {"setCheckText", Script<SetText>, "", "hComponent, sText", "", 0},
    {"getCheckText", Script<GetText>, "sText", "hComponent", "", 0},
    {"setCheckTextHeight", Script<SetHundredthsSetting<&HUDElement::textHeight>>, "", "hComponent, nTextHeight", "", 0},
    {"getCheckTextHeight", Script<GetHundredths<&HUDElement::textHeight>>, "nTextHeight", "hComponent", "", 0},
    {"setCheckTextLetterSpacing", Script<SetHundredthsSetting<&HUDElement::textLetterSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getCheckTextLetterSpacing", Script<GetHundredths<&HUDElement::textLetterSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setCheckTextLineSpacing", Script<SetHundredthsSetting<&HUDElement::textLineSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getCheckTextLineSpacing", Script<GetHundredths<&HUDElement::textLineSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setCheckTextAlignment", Script<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getCheckTextAlignment", Script<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setCheckTextCase", Script<SetByteSetting<&HUDElement::textCase>>, "", "hComponent, kCase", "", 0},
    {"getCheckTextCase", Script<GetByte<&HUDElement::textCase>>, "kCase", "hComponent", "", 0},
    {"setCheckTextEncoding", Script<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getCheckTextEncoding", Script<GetByte<&HUDElement::textEncoding>>, "kEncoding", "hComponent", "", 0},
    {"setCheckTextDirection", Script<SetByteSetting<&HUDElement::textDirection>>, "", "hComponent, kDirection", "", 0},
    {"getCheckTextDirection", Script<GetByte<&HUDElement::textDirection>>, "kDirection", "hComponent", "", 0},
    {"setCheckIcons", Script<SetCheckIcons>, "bOK", "hComponent, sCheckedIconName, sUncheckedIconName", "", 0},
    {"setCheckFont", Script<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getCheckFontName", Script<GetFontName>, "sFontName", "hComponent", "", 0},
    {"setCheckOnCheckedAction", Script<SetActionSlot<&HUDElement::primaryAction>>, "", "hComponent, hAction", "", 0},
    {"setCheckOnUncheckedAction", Script<SetActionSlot<&HUDElement::secondaryAction>>, "", "hComponent, hAction", "", 0},
    {"getCheckState", Script<IsSecondaryKindFlagSet>, "bChecked", "hComponent", "", 0},
    {"setCheckState", Script<SetKindFlag<&HUDElement::SetCheckState>>, "", "hComponent, bChecked", "", 0},
    {"enableCheckTextAntialiasing", Script<SetFlag<kHUDElementTextAntialiasing>>, "", "hComponent, bEnable", "", 0},
    {"isCheckTextAntialiasingEnabled", Script<IsFlagSet<kHUDElementTextAntialiasing>>, "bEnabled", "hComponent", "", 0},
    {"getCheckTextTotalLineCount", Script<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setButtonText", Script<SetText>, "", "hComponent, sText", "", 0},
    {"getButtonText", Script<GetText>, "sText", "hComponent", "", 0},
    {"setButtonTextHeight", Script<SetHundredthsSetting<&HUDElement::textHeight>>, "", "hComponent, nTextHeight", "", 0},
    {"getButtonTextHeight", Script<GetHundredths<&HUDElement::textHeight>>, "nTextHeight", "hComponent", "", 0},
    {"setButtonTextLetterSpacing", Script<SetHundredthsSetting<&HUDElement::textLetterSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getButtonTextLetterSpacing", Script<GetHundredths<&HUDElement::textLetterSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setButtonTextLineSpacing", Script<SetHundredthsSetting<&HUDElement::textLineSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getButtonTextLineSpacing", Script<GetHundredths<&HUDElement::textLineSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setButtonTextAlignment", Script<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getButtonTextAlignment", Script<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setButtonTextCase", Script<SetByteSetting<&HUDElement::textCase>>, "", "hComponent, kCase", "", 0},
    {"getButtonTextCase", Script<GetByte<&HUDElement::textCase>>, "kCase", "hComponent", "", 0},
    {"setButtonTextEncoding", Script<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getButtonTextEncoding", Script<GetByte<&HUDElement::textEncoding>>, "kEncoding", "hComponent", "", 0},
    {"setButtonTextDirection", Script<SetByteSetting<&HUDElement::textDirection>>, "", "hComponent, kDirection", "", 0},
    {"getButtonTextDirection", Script<GetByte<&HUDElement::textDirection>>, "kDirection", "hComponent", "", 0},
    {"setButtonFont", Script<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getButtonFontName", Script<GetFontName>, "sFontName", "hComponent", "", 0},
    {"setButtonOnClickAction", Script<SetActionSlot<&HUDElement::primaryAction>>, "", "hComponent, hAction", "", 0},
    {"setButtonOnClickedAction", Script<SetActionSlot<&HUDElement::secondaryAction>>, "", "hComponent, hAction", "", 0},
    {"getButtonOnClickAction", Script<GetActionSlot<&HUDElement::primaryAction>>, "hAction", "hComponent", "", 0},
    {"getButtonOnClickedAction", Script<GetActionSlot<&HUDElement::secondaryAction>>, "hAction", "hComponent", "", 0},
    {"enableButtonTextAntialiasing", Script<SetFlag<kHUDElementTextAntialiasing>>, "", "hComponent, bEnable", "", 0},
    {"isButtonTextAntialiasingEnabled", Script<IsFlagSet<kHUDElementTextAntialiasing>>, "bEnabled", "hComponent", "", 0},
    {"getButtonTextTotalLineCount", Script<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setMovieClip", Script<SetMovieClip>, "bOK", "hComponent, sMovieName", "", 0},
    {"setMovieExternalClip", Script<SetMovieExternalClip>, "bOK", "hComponent, sMoviePath", "", 0},
    {"setMovieOnStopAction", Script<NoEffect<3>>, "", "hComponent, hAction", "", 1},
    {"getMovieBufferingProgress", Script<GetMovieBufferingProgress>, "nProgress", "hComponent", "", 0},
    {"getMoviePlaybackProgress", Script<GetMoviePlaybackProgress>, "nProgress", "hComponent", "", 0},
    {"getMoviePlaybackCursor", Script<GetMoviePlaybackCursor>, "nCursor", "hComponent", "", 0},
    {"setMovieTransparentColor", Script<SetMovieTransparentColor>, "", "hComponent, nRed, nGreen, nBlue, nTolerance", "", 0},
    {"playMovie", Script<MovieOperation<bool, &MOVMovie::Play>>, "", "hComponent", "", 0},
    {"pauseMovie", Script<MovieOperation<void, &MOVMovie::Pause>>, "", "hComponent", "", 0},
    {"stopMovie", Script<MovieOperation<void, &MOVMovie::Stop>>, "", "hComponent", "", 0},
    {"setRenderMap", Script<SetRenderMap>, "bOK", "hComponent, sRenderMap", "", 0},
    {"getRenderMapName", Script<GetRenderMapName>, "sRenderMap", "hComponent", "", 0},
    {"setPixelMap", Script<SetPixelMap>, "bOK", "hComponent, sPixelMap", "", 0},
    {"getPixelMapName", Script<GetPixelMapName>, "sPixelMap", "hComponent", "", 0},
    {"getPixelMap", Script<GetPixelMap>, "hPixelMap", "hComponent", "", 0},
    {"setProgressValue", Script<SetProgressByte<&HUDElement::progressValue>>, "", "hComponent, nValue", "", 0},
    {"getProgressValue", Script<GetByte<&HUDElement::progressValue>>, "nValue", "hComponent", "", 0},
    {"setProgressType", Script<SetProgressByte<&HUDElement::barType>>, "", "hComponent, kType", "", 0},
    {"getProgressType", Script<GetByte<&HUDElement::barType>>, "kType", "hComponent", "", 0},
    {"getListItemCount", Script<GetListCount<&HUDElement::GetListItemCount>>, "nCount", "hComponent", "", 0},
    {"addListItem", Script<AddListItem>, "nIndex", "hComponent, sText", "", 0},
    {"removeListItemAt", Script<RemoveListItemAt>, "", "hComponent, nItem", "", 0},
    {"selectListItemAt", Script<SelectListItemAt>, "", "hComponent, nItem, bSelect", "", 0},
    {"enableListItemSelectionAt", Script<EnableListItemSelectionAt>, "", "hComponent, nItem, bEnable", "", 0},
    {"removeListAllItems", Script<RemoveListAllItems>, "", "hComponent", "", 0},
    {"selectListAllItems", Script<EnableListFlag<&HUDElement::SelectListAllItems>>, "", "hComponent, bSelect", "", 0},
    {"getListItemTextAt", Script<GetListItemTextAt>, "sText", "hComponent, nItem, nColumn", "", 0},
    {"getListItemIconAt", Script<GetListItemIconAt>, "sIcon", "hComponent, nItem, nColumn", "", 0},
    {"getListItemChildAt", Script<GetListItemChildAt>, "hChild", "hComponent, nItem, nColumn", "", 1},
    {"setListItemTextAt", Script<SetListItemTextAt>, "", "hComponent, nItem, nColumn, sText", "", 0},
    {"setListItemIconAt", Script<SetListItemIconAt>, "bOK", "hComponent, nItem, nColumn, sIcon", "", 0},
    {"setListItemChildAt", Script<SetListItemChildAt>, "bOK", "hComponent, nItem, nColumn, hChild", "", 0},
    {"setListItemsHeight", Script<SetHundredthsField<&HUDElement::listItemsHeight>>, "", "hComponent, nHeight", "", 0},
    {"getListItemsHeight", Script<GetHundredths<&HUDElement::listItemsHeight>>, "nHeight", "hComponent", "", 0},
    {"setListItemsBackgroundImage", Script<SetListItemsBackgroundImage>, "bOK", "hComponent, sImage", "", 0},
    {"getListItemsBackgroundImageName", Script<GetListImageName<HUDElement::kListItemsBackground>>, "sImage", "hComponent", "", 0},
    {"setListItemsBackgroundColor", Script<SetListItemsBackgroundColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListItemsBackgroundColorOdd", Script<SetColor<&HUDElement::listItemsBackgroundColorOdd>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorOdd", Script<GetColor<&HUDElement::listItemsBackgroundColorOdd>>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsBackgroundColorEven", Script<SetColor<&HUDElement::listItemsBackgroundColorEven>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorEven", Script<GetColor<&HUDElement::listItemsBackgroundColorEven>>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsBackgroundImageSelected", Script<SetListItemsBackgroundImageSelected>, "bOK", "hComponent, sImage", "", 0},
    {"getListItemsBackgroundImageSelectedName", Script<GetListImageName<HUDElement::kListItemsBackgroundSelected>>, "sImage", "hComponent", "", 0},
    {"setListItemsBackgroundColorSelected", Script<SetColor<&HUDElement::listItemsBackgroundColorSelected>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorSelected", Script<GetColor<&HUDElement::listItemsBackgroundColorSelected>>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsForegroundColorSelected", Script<SetColor<&HUDElement::listItemsForegroundColorSelected>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsForegroundColorSelected", Script<GetColor<&HUDElement::listItemsForegroundColorSelected>>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListTextLeftMargin", Script<SetHundredthsField<&HUDElement::listTextLeftMargin>>, "", "hComponent, nMargin", "", 0},
    {"getListTextLeftMargin", Script<GetHundredths<&HUDElement::listTextLeftMargin>>, "nMargin", "hComponent", "", 0},
    {"setListTextRightMargin", Script<SetHundredthsField<&HUDElement::listTextRightMargin>>, "", "hComponent, nMargin", "", 0},
    {"getListTextRightMargin", Script<GetHundredths<&HUDElement::listTextRightMargin>>, "nMargin", "hComponent", "", 0},
    {"setListTextHeight", Script<SetHundredthsSetting<&HUDElement::textHeight>>, "", "hComponent, nHeight", "", 0},
    {"getListTextHeight", Script<GetHundredths<&HUDElement::textHeight>>, "nHeight", "hComponent", "", 0},
    {"setListTextLetterSpacing", Script<SetHundredthsSetting<&HUDElement::textLetterSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getListTextLetterSpacing", Script<GetHundredths<&HUDElement::textLetterSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setListTextLineSpacing", Script<SetHundredthsSetting<&HUDElement::textLineSpacing>>, "", "hComponent, nSpacing", "", 0},
    {"getListTextLineSpacing", Script<GetHundredths<&HUDElement::textLineSpacing>>, "nSpacing", "hComponent", "", 0},
    {"setListTextFont", Script<SetFont>, "bOK", "hComponent, sFont", "", 0},
    {"getListTextFontName", Script<GetFontName>, "sFont", "hComponent", "", 0},
    {"setListTextCase", Script<SetByteSetting<&HUDElement::textCase>>, "", "hComponent, kCase", "", 0},
    {"getListTextCase", Script<GetByte<&HUDElement::textCase>>, "kCase", "hComponent", "", 0},
    {"setListTextEncoding", Script<SetListTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getListTextEncoding", Script<GetByte<&HUDElement::textEncoding>>, "kEncoding", "hComponent", "", 0},
    {"setListTextDirection", Script<SetByteSetting<&HUDElement::textDirection>>, "", "hComponent, kDirection", "", 0},
    {"getListTextDirection", Script<GetByte<&HUDElement::textDirection>>, "kDirection", "hComponent", "", 0},
    {"enableListTextAntialiasing", Script<SetFlag<kHUDElementTextAntialiasing>>, "", "hComponent, bEnable", "", 0},
    {"isListTextAntialiasingEnabled", Script<IsFlagSet<kHUDElementTextAntialiasing>>, "bEnabled", "hComponent", "", 0},
    {"setListIconsHeight", Script<SetHundredthsField<&HUDElement::listIconsHeight>>, "", "hComponent, nHeight", "", 1},
    {"getListColumnCount", Script<GetListCount<&HUDElement::GetListColumnCount>>, "nCount", "hComponent", "", 0},
    {"addListColumn", Script<AddListColumn>, "nIndex", "hComponent", "", 0},
    {"removeListColumnAt", Script<RemoveListColumnAt>, "", "hComponent, nColumn", "", 1},
    {"setListColumnTextAlignmentAt", Script<SetListColumnTextAlignmentAt>, "", "hComponent, nColumn, kHAlignment, kVAlignment", "", 0},
    {"setListColumnWidthAt", Script<SetListColumnWidthAt>, "", "hComponent, nColumn, nWidth", "", 0},
    {"getListColumnWidthAt", Script<GetListColumnWidthAt>, "nWidth", "hComponent, nColumn", "", 0},
    {"enableListSelection", Script<EnableListFlag<&HUDElement::EnableListSelection>>, "", "hComponent, bEnable", "", 0},
    {"enableListSingleSelection", Script<EnableListFlag<&HUDElement::EnableListSingleSelection>>, "", "hComponent, bEnable", "", 0},
    {"enableListSingleSelectionToggling", Script<EnableListFlag<&HUDElement::EnableListSingleSelectionToggling>>, "", "hComponent, bEnable", "", 0},
    {"enableListSmoothScrolling", Script<EnableListFlag<&HUDElement::EnableListSmoothScrolling>>, "", "hComponent, bEnable", "", 0},
    {"enableListFingerScrolling", Script<EnableListFlag<&HUDElement::EnableListFingerScrolling>>, "", "hComponent, bEnable", "", 0},
    {"enableListMouseWheelHandling", Script<EnableListFlag<&HUDElement::EnableListMouseWheelHandling>>, "", "hComponent, bEnable", "", 0},
    {"getListSelectedItemCount", Script<GetListCount<&HUDElement::GetListSelectedItemCount>>, "nCount", "hComponent", "", 0},
    {"getListSelectedItemAt", Script<GetListSelectedItemAt>, "nItem", "hComponent, nIndex", "", 0},
    {"setListFingerScrollingInertia", Script<SetListFingerScrollingInertia>, "", "hComponent, nInertia", "", 0},
    {"getListFingerScrollingInertia", Script<GetListFingerScrollingInertia>, "nInertia", "hComponent", "", 0},
    {"setListVerticalScrollPos", Script<SetListVerticalScrollPos>, "", "hComponent, nValue", "", 0},
    {"getListVerticalScrollPos", Script<GetListVerticalScrollPos>, "nValue", "hComponent", "", 0},
    {"setListVerticalScrollBarWidth", Script<SetHundredthsField<&HUDElement::listScrollBarWidth>>, "", "hComponent, nWidth", "", 0},
    {"setListVerticalScrollBarArrowHeight", Script<SetHundredthsField<&HUDElement::listScrollBarArrowHeight>>, "", "hComponent, nHeight", "", 0},
    {"setListScrollBarBackgroundColor", Script<SetColor<&HUDElement::listScrollBarBackgroundColor>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarForegroundColor", Script<SetColor<&HUDElement::listScrollBarForegroundColor>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarArrowColor", Script<SetColor<&HUDElement::listScrollBarArrowColor>>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarBackgroundImages", Script<SetListScrollBarBackgroundImages>, "bOK", "hComponent, sTop, sMiddle, sBottom", "", 0},
    {"setListScrollBarForegroundImages", Script<SetListScrollBarForegroundImages>, "bOK", "hComponent, sTop, sMiddle, sBottom", "", 0},
    {"setListScrollBarArrowImages", Script<SetListScrollBarArrowImages>, "bOK", "hComponent, sTop, sBottom", "", 0},
    {"setListOnSelectionChangedAction", Script<SetListOnSelectionChangedAction>, "", "hComponent, hAction", "", 0},
    {"setSliderType", Script<SetSliderType>, "", "hComponent, kType", "", 0},
    {"getSliderType", Script<GetSliderType>, "kType", "hComponent", "", 0},
    {"setSliderRange", Script<SetSliderRange>, "", "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getSliderRange", Script<GetSliderRange>, "nRangeMin, nRangeMax", "hComponent", "", 0},
    {"setSliderValue", Script<SetSliderValue>, "", "hComponent, nValue", "", 0},
    {"getSliderValue", Script<GetSliderValue>, "nValue", "hComponent", "", 0},
    {"setSliderThumbImage", Script<SetSliderThumbImage>, "bOK", "hComponent, sImageName", "", 0},
    {"setSliderOnChangedAction", Script<SetSliderOnChangedAction>, "", "hComponent, hAction", "", 0},
    {"beginActionCommand", Script<BeginActionCommand>, "", "hAction, kCommandType", "", 0},
    {"pushActionCommandArgument", Script<PushActionCommandArgument>, "", "hAction, vArgument", "", 0},
    {"pushActionCommandRuntimeArgument", Script<PushActionCommandRuntimeArgument>, "", "hAction, kRuntimeArgument", "", 0},
    {"endActionCommand", Script<EndActionCommand>, "", "hAction", "", 0},
    {"setTimerOnTickAction", Script<SetTimerOnTickAction>, "", "hTimer, hAction", "", 0},
    {"setTimerTickTime", Script<SetTimerTickTime>, "", "hTimer, nTime", "", 0},
    {"startTimer", Script<StartTimer>, "", "hTimer", "", 0},
    {"stopTimer", Script<StopTimer>, "", "hTimer", "", 0},
    {"callAction", Script<CallAction>, "bOK", "hUser, sActionTag, ...", "", 0},
    {"stopAction", Script<StopAction>, "", "hUser, sActionTag", "", 0},
    {"pauseAction", Script<PauseAction>, "", "hUser, sActionTag", "", 0},
    {"resumeAction", Script<ResumeAction>, "", "hUser, sActionTag", "", 0},
    {"finishAction", Script<FinishAction>, "", "hUser, sActionTag", "", 0},
    {"isActionRunning", Script<IsActionRunning>, "bRunning", "hUser, sActionTag", "", 0},
    {"isActionPaused", Script<IsActionPaused>, "bPaused", "hUser, sActionTag", "", 0},
    {"stopAllActions", Script<AllActionsAtOnce<&HUDTree::StopAllActions>>, "", "hUser", "", 0},
    {"pauseAllActions", Script<AllActions<&HUDTree::PauseAllActions>>, "", "hUser", "", 0},
    {"resumeAllActions", Script<AllActions<&HUDTree::ResumeAllActions>>, "", "hUser", "", 0},
    {"finishAllActions", Script<AllActionsAtOnce<&HUDTree::FinishAllActions>>, "", "hUser", "", 0},
    {"getUnderCursorComponent", Script<GetTreeComponent<&HUDTree::GetHoveredComponent>>, "hComponent", "hUser", "", 0},
    {"getUnderCursorListItem", Script<GetUnderCursorListItem>, "nIndex", "hUser", "", 0},
    {"getFocusedComponent", Script<GetTreeComponent<&HUDTree::GetFocusedComponent>>, "hComponent", "hUser", "", 0},
    {"enterModalMode", Script<EnterModalMode>, "bOK", "hComponent", "", 0},
    {"leaveModalMode", Script<LeaveModalMode>, "", "hComponent", "", 0},
    {"getComponentAtPoint", Script<GetComponentAtPoint>, "hComponent", "hUser, nPointX, nPointY", "", 0},
    {"setDefaultOnClickAction", Script<SetDefaultOnClickAction>, "", "", "Deprecated", 1},
    {"setDefaultOnClickedAction", Script<SetDefaultOnClickedAction>, "", "", "Deprecated", 1},
    {"setDefaultOnKeyUpAction", Script<NoEffect<0>>, "", "", "Deprecated", 1},
    {"setDefaultOnKeyDownAction", Script<NoEffect<0>>, "", "", "Deprecated", 1},
    {"setDefaultHilightedBackgroundColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultHilightedForegroundColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultHilightedBorderColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedBackgroundColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedForegroundColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedBorderColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedBackgroundColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedForegroundColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedBorderColor", Script<NoEffect<0>>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setComponentPositionUnits", Script<NoEffect<1>>, "", "", "Not already available", 1},
    {"setComponentSizeUnits", Script<NoEffect<2>>, "", "", "Not already available", 1},
    kScriptAPIFunctionEnd,
};

// The values of HUDComponentType, the addressing and filtering modes, HUDEventType, HUDCommandType,
// HUDInterpolatorType, HUDRuntimeValue, the fill, blend and shape modes, units, keys, text layout, HUDOrigin,
// progress and slider types, opacity waves and cursor shapes, in table order.
const ScriptAPIConstant kConstants[] = {
    {"kComponentTypeContainer", Q3VX::AIVariable::Number(1), 0},
    {"kComponentTypeButton", Q3VX::AIVariable::Number(2), 0},
    {"kComponentTypeList", Q3VX::AIVariable::Number(3), 0},
    {"kComponentTypeLabel", Q3VX::AIVariable::Number(4), 0},
    {"kComponentTypePicture", Q3VX::AIVariable::Number(5), 0},
    {"kComponentTypeEdit", Q3VX::AIVariable::Number(6), 0},
    {"kComponentTypeMovie", Q3VX::AIVariable::Number(7), 0},
    {"kComponentTypeProgress", Q3VX::AIVariable::Number(8), 0},
    {"kComponentTypeSlider", Q3VX::AIVariable::Number(11), 0},
    {"kComponentTypeRenderMap", Q3VX::AIVariable::Number(12), 0},
    {"kComponentTypePixelMap", Q3VX::AIVariable::Number(14), 0},
    {"kComponentTypeCheck", Q3VX::AIVariable::Number(15), 0},
    {"kAddressingModeClamp", Q3VX::AIVariable::Number(1), 0},
    {"kAddressingModeRepeat", Q3VX::AIVariable::Number(0), 0},
    {"kFilteringModeNearestNoMipmaps", Q3VX::AIVariable::Number(3), 0},
    {"kFilteringModeBilinearNoMipmaps", Q3VX::AIVariable::Number(4), 0},
    {"kEventTypeKeyUp", Q3VX::AIVariable::Number(1), 1},
    {"kEventTypeKeyDown", Q3VX::AIVariable::Number(2), 1},
    {"kEventTypeKeyRight", Q3VX::AIVariable::Number(3), 1},
    {"kEventTypeKeyLeft", Q3VX::AIVariable::Number(4), 1},
    {"kEventTypeMouseEnter", Q3VX::AIVariable::Number(5), 0},
    {"kEventTypeMouseLeave", Q3VX::AIVariable::Number(6), 0},
    {"kEventTypeGainFocus", Q3VX::AIVariable::Number(7), 0},
    {"kEventTypeLooseFocus", Q3VX::AIVariable::Number(8), 0},
    {"kCommandTypeSetViewMode", Q3VX::AIVariable::Number(1), 1},
    {"kCommandTypeCallAction", Q3VX::AIVariable::Number(2), 0},
    {"kCommandTypeSendMetaEvent", Q3VX::AIVariable::Number(3), 1},
    {"kCommandTypeSendMetaEventToObject", Q3VX::AIVariable::Number(3), 1},
    {"kCommandTypeSendEventToObject", Q3VX::AIVariable::Number(3), 1},
    {"kCommandTypeSetVisible", Q3VX::AIVariable::Number(4), 0},
    {"kCommandTypeSetActive", Q3VX::AIVariable::Number(5), 0},
    {"kCommandTypeSetFocus", Q3VX::AIVariable::Number(6), 0},
    {"kCommandTypeSetPosition", Q3VX::AIVariable::Number(7), 0},
    {"kCommandTypeSetSize", Q3VX::AIVariable::Number(8), 0},
    {"kCommandTypeSetOpacity", Q3VX::AIVariable::Number(9), 0},
    {"kCommandTypeInterpolatePosition", Q3VX::AIVariable::Number(10), 0},
    {"kCommandTypeInterpolateSize", Q3VX::AIVariable::Number(11), 0},
    {"kCommandTypeInterpolateOpacity", Q3VX::AIVariable::Number(12), 0},
    {"kCommandTypeSleep", Q3VX::AIVariable::Number(13), 0},
    {"kCommandTypeSetCursorVisible", Q3VX::AIVariable::Number(14), 0},
    {"kCommandTypeStartTimer", Q3VX::AIVariable::Number(15), 0},
    {"kCommandTypePauseTimer", Q3VX::AIVariable::Number(16), 0},
    {"kCommandTypeStopTimer", Q3VX::AIVariable::Number(17), 0},
    {"kCommandTypeSetCursorPosition", Q3VX::AIVariable::Number(18), 0},
    {"kCommandTypePlayMovie", Q3VX::AIVariable::Number(19), 0},
    {"kCommandTypePauseMovie", Q3VX::AIVariable::Number(20), 0},
    {"kCommandTypeStopMovie", Q3VX::AIVariable::Number(21), 0},
    {"kCommandTypeInterpolateProgressValue", Q3VX::AIVariable::Number(22), 0},
    {"kCommandTypeSendMetaEventToUser", Q3VX::AIVariable::Number(23), 1},
    {"kCommandTypeSendEventToUser", Q3VX::AIVariable::Number(23), 0},
    {"kCommandTypeStopAction", Q3VX::AIVariable::Number(24), 0},
    {"kCommandTypePlaySound", Q3VX::AIVariable::Number(25), 0},
    {"kCommandTypeSetBackgroundColor", Q3VX::AIVariable::Number(26), 0},
    {"kCommandTypeSetForegroundColor", Q3VX::AIVariable::Number(27), 0},
    {"kCommandTypeSetBorderColor", Q3VX::AIVariable::Number(28), 0},
    {"kCommandTypeSetLabelText", Q3VX::AIVariable::Number(29), 0},
    {"kCommandTypeSetBackgroundImage", Q3VX::AIVariable::Number(30), 0},
    {"kCommandTypeInterpolateBackgroundColor", Q3VX::AIVariable::Number(31), 0},
    {"kCommandTypeInterpolateForegroundColor", Q3VX::AIVariable::Number(32), 0},
    {"kCommandTypeInterpolateBorderColor", Q3VX::AIVariable::Number(33), 0},
    {"kCommandTypeSetButtonText", Q3VX::AIVariable::Number(34), 0},
    {"kCommandTypeSetEditText", Q3VX::AIVariable::Number(35), 0},
    {"kCommandTypeEnterModalMode", Q3VX::AIVariable::Number(36), 0},
    {"kCommandTypeLeaveModalMode", Q3VX::AIVariable::Number(37), 0},
    {"kCommandTypeSetCheckText", Q3VX::AIVariable::Number(38), 0},
    {"kCommandTypeSetCheckState", Q3VX::AIVariable::Number(39), 0},
    {"kCommandTypeMatchScreenSpaceCenter", Q3VX::AIVariable::Number(40), 0},
    {"kCommandTypeMatchScreenSpaceBottomLeftCorner", Q3VX::AIVariable::Number(41), 0},
    {"kCommandTypeMatchScreenSpaceTopLeftCorner", Q3VX::AIVariable::Number(42), 0},
    {"kCommandTypeMatchScreenSpaceBottomRightCorner", Q3VX::AIVariable::Number(43), 0},
    {"kCommandTypeMatchScreenSpaceTopRightCorner", Q3VX::AIVariable::Number(44), 0},
    {"kCommandTypeInterpolateWidth", Q3VX::AIVariable::Number(45), 0},
    {"kCommandTypeInterpolateHeight", Q3VX::AIVariable::Number(46), 0},
    {"kCommandTypeSetWidth", Q3VX::AIVariable::Number(47), 0},
    {"kCommandTypeSetHeight", Q3VX::AIVariable::Number(48), 0},
    {"kCommandTypeMatchScreenSpaceWidth", Q3VX::AIVariable::Number(49), 0},
    {"kCommandTypeMatchScreenSpaceHeight", Q3VX::AIVariable::Number(50), 0},
    {"kCommandTypeCopyEditTextToRegister", Q3VX::AIVariable::Number(51), 0},
    {"kCommandTypeCopyTagToRegister", Q3VX::AIVariable::Number(52), 0},
    {"kCommandTypeCopyCheckStateToRegister", Q3VX::AIVariable::Number(53), 0},
    {"kCommandTypeCopyListItemTextToRegister", Q3VX::AIVariable::Number(54), 0},
    {"kCommandTypeCopyListLastSelectedItemToRegister", Q3VX::AIVariable::Number(55), 0},
    {"kCommandTypeCopyProgressValueToRegister", Q3VX::AIVariable::Number(56), 0},
    {"kCommandTypeCopySliderValueToRegister", Q3VX::AIVariable::Number(57), 0},
    {"kCommandTypeSetRotation", Q3VX::AIVariable::Number(58), 0},
    {"kCommandTypeInterpolateRotation", Q3VX::AIVariable::Number(59), 0},
    {"kCommandTypeSetBackgroundImageUVOffset", Q3VX::AIVariable::Number(60), 0},
    {"kCommandTypeSetBackgroundImageUVScale", Q3VX::AIVariable::Number(61), 0},
    {"kCommandTypeStopSound", Q3VX::AIVariable::Number(62), 0},
    {"kCommandTypePauseSound", Q3VX::AIVariable::Number(63), 0},
    {"kCommandTypeResumeSound", Q3VX::AIVariable::Number(64), 0},
    {"kCommandTypePlaySoundLoop", Q3VX::AIVariable::Number(65), 0},
    {"kCommandTypeRotate", Q3VX::AIVariable::Number(66), 0},
    {"kCommandTypeRestart", Q3VX::AIVariable::Number(67), 0},
    {"kCommandTypeFinishAction", Q3VX::AIVariable::Number(68), 0},
    {"kInterpolatorTypeLinear", Q3VX::AIVariable::Number(1), 0},
    {"kInterpolatorTypePower2", Q3VX::AIVariable::Number(2), 0},
    {"kInterpolatorTypePower3", Q3VX::AIVariable::Number(3), 0},
    {"kInterpolatorTypePower4", Q3VX::AIVariable::Number(4), 0},
    {"kInterpolatorTypeRoot2", Q3VX::AIVariable::Number(5), 0},
    {"kInterpolatorTypeRoot3", Q3VX::AIVariable::Number(6), 0},
    {"kInterpolatorTypeRoot4", Q3VX::AIVariable::Number(7), 0},
    {"kInterpolatorTypeSpring1", Q3VX::AIVariable::Number(8), 0},
    {"kInterpolatorTypeSpring2", Q3VX::AIVariable::Number(9), 0},
    {"kInterpolatorTypeSpring3", Q3VX::AIVariable::Number(10), 0},
    {"kInterpolatorTypeSpring4", Q3VX::AIVariable::Number(11), 0},
    {"kInterpolatorTypeSpring5", Q3VX::AIVariable::Number(12), 0},
    {"kInterpolatorTypeSpring6", Q3VX::AIVariable::Number(13), 0},
    {"kRuntimeValueLastClickedZoneObject", Q3VX::AIVariable::Number(1), 1},
    {"kRuntimeValueLastClickedZoneID", Q3VX::AIVariable::Number(2), 1},
    {"kRuntimeValueLastClickedScreenPointX", Q3VX::AIVariable::Number(3), 1},
    {"kRuntimeValueLastClickedScreenPointY", Q3VX::AIVariable::Number(4), 1},
    {"kRuntimeValueCurrentUserMainObject", Q3VX::AIVariable::Number(5), 1},
    {"kRuntimeValueCurrentUserMainCamera", Q3VX::AIVariable::Number(6), 0},
    {"kRuntimeValueCallArgument0", Q3VX::AIVariable::Number(7), 0},
    {"kRuntimeValueCallArgument1", Q3VX::AIVariable::Number(8), 0},
    {"kRuntimeValueCallArgument2", Q3VX::AIVariable::Number(9), 0},
    {"kRuntimeValueCallArgument3", Q3VX::AIVariable::Number(10), 0},
    {"kRuntimeValueCurrentCursorScreenPointX", Q3VX::AIVariable::Number(11), 1},
    {"kRuntimeValueCurrentCursorScreenPointY", Q3VX::AIVariable::Number(12), 1},
    {"kRuntimeValueCurrentUser", Q3VX::AIVariable::Number(13), 0},
    {"kRuntimeValueRegister0", Q3VX::AIVariable::Number(14), 0},
    {"kRuntimeValueRegister1", Q3VX::AIVariable::Number(15), 0},
    {"kRuntimeValueRegister2", Q3VX::AIVariable::Number(16), 0},
    {"kRuntimeValueRegister3", Q3VX::AIVariable::Number(17), 0},
    {"kFillModeSolid", Q3VX::AIVariable::Number(0), 0},
    {"kFillModeHorizontalGradient", Q3VX::AIVariable::Number(1), 1},
    {"kFillModeVerticalGradient", Q3VX::AIVariable::Number(2), 1},
    {"kBlendModeDefault", Q3VX::AIVariable::Number(0), 0},
    {"kBlendModeModulate", Q3VX::AIVariable::Number(1), 0},
    {"kBlendModeAdd", Q3VX::AIVariable::Number(2), 0},
    {"kShapeTypeRectangle", Q3VX::AIVariable::Number(0), 0},
    {"kShapeTypeRoundRectangle", Q3VX::AIVariable::Number(1), 0},
    {"kShapeTypeEllipsoid", Q3VX::AIVariable::Number(2), 0},
    {"kUnitTypePercents", Q3VX::AIVariable::Number(0), 1},
    {"kUnitTypePixels", Q3VX::AIVariable::Number(1), 1},
    {"kKeyUp", Q3VX::AIVariable::Number(0), 0},
    {"kKeyDown", Q3VX::AIVariable::Number(1), 0},
    {"kKeyRight", Q3VX::AIVariable::Number(2), 0},
    {"kKeyLeft", Q3VX::AIVariable::Number(3), 0},
    {"kAlignCenter", Q3VX::AIVariable::Number(0), 0},
    {"kAlignLeft", Q3VX::AIVariable::Number(1), 0},
    {"kAlignRight", Q3VX::AIVariable::Number(2), 0},
    {"kAlignJustify", Q3VX::AIVariable::Number(3), 0},
    {"kAlignTop", Q3VX::AIVariable::Number(4), 0},
    {"kCaseVariable", Q3VX::AIVariable::Number(0), 0},
    {"kCaseFixed", Q3VX::AIVariable::Number(1), 0},
    {"kEncodingASCII", Q3VX::AIVariable::Number(0), 0},
    {"kEncodingUTF8", Q3VX::AIVariable::Number(1), 0},
    {"kDirectionLeftToRight", Q3VX::AIVariable::Number(0), 0},
    {"kDirectionRightToLeft", Q3VX::AIVariable::Number(1), 0},
    {"kOriginCenter", Q3VX::AIVariable::Number(0), 0},
    {"kOriginLeft", Q3VX::AIVariable::Number(1), 0},
    {"kOriginRight", Q3VX::AIVariable::Number(2), 0},
    {"kOriginTop", Q3VX::AIVariable::Number(3), 0},
    {"kOriginBottom", Q3VX::AIVariable::Number(4), 0},
    {"kOriginTopLeft", Q3VX::AIVariable::Number(5), 0},
    {"kOriginTopRight", Q3VX::AIVariable::Number(6), 0},
    {"kOriginBottomLeft", Q3VX::AIVariable::Number(7), 0},
    {"kOriginBottomRight", Q3VX::AIVariable::Number(8), 0},
    {"kProgressTypeLeftToRight", Q3VX::AIVariable::Number(0), 0},
    {"kProgressTypeRightToLeft", Q3VX::AIVariable::Number(1), 0},
    {"kProgressTypeBottomToTop", Q3VX::AIVariable::Number(2), 0},
    {"kProgressTypeTopToBottom", Q3VX::AIVariable::Number(3), 0},
    {"kSliderTypeLeftToRight", Q3VX::AIVariable::Number(0), 0},
    {"kSliderTypeRightToLeft", Q3VX::AIVariable::Number(1), 0},
    {"kSliderTypeBottomToTop", Q3VX::AIVariable::Number(2), 0},
    {"kSliderTypeTopToBottom", Q3VX::AIVariable::Number(3), 0},
    {"kWaveTypeConstant", Q3VX::AIVariable::Number(0), 0},
    {"kWaveTypeSinus", Q3VX::AIVariable::Number(1), 0},
    {"kWaveTypeTriangle", Q3VX::AIVariable::Number(2), 0},
    {"kWaveTypeSquare", Q3VX::AIVariable::Number(3), 0},
    {"kWaveTypeSawtooth", Q3VX::AIVariable::Number(4), 0},
    {"kWaveTypeSawtoothInv", Q3VX::AIVariable::Number(5), 0},
    {"kWaveTypeSinusNoise", Q3VX::AIVariable::Number(6), 0},
    {"kCursorShapeNone", Q3VX::AIVariable::Number(1), 0},
    {"kCursorShapeDefault", Q3VX::AIVariable::Number(0), 0},
    {"kCursorShapeHandPointing", Q3VX::AIVariable::Number(2), 0},
    {"kCursorShapeWaiting", Q3VX::AIVariable::Number(6), 0},
    {"kCursorShapeCross", Q3VX::AIVariable::Number(5), 0},
    {"kCursorShapeIBeam", Q3VX::AIVariable::Number(7), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

namespace HUDNativeTable {

using namespace HUDNative;

// The HUD's native bodies share their names with its script functions: the call type picks the body.
template <int (*Body)(Call&)>
constexpr Q3VX::AINativeFunction Native = NativeEntry<Body>;

// The natives by slot. The label, edit, check and button forms of a text property are one native each, and so
// are the five forms of a font setter, the text antialiasing switch and its query.
const ScriptAPINative kNatives[] = {
    {AISlot::kHUDCheckValidity, Native<CheckValidity>},
    {AISlot::kHUDNewTemplateInstance, Native<NewTemplateInstance>},
    {AISlot::kHUDDestroyTemplateInstance, Native<DestroyTemplateInstance>},
    {AISlot::kHUDNewComponent, Native<NewComponent>},
    {AISlot::kHUDNewAction, Native<NewAction>},
    {AISlot::kHUDNewTimer, Native<NewTimer>},
    {AISlot::kHUDDestroyComponent, Native<DestroyComponent>},
    {AISlot::kHUDDestroyAction, Native<DestroyAction>},
    {AISlot::kHUDDestroyTimer, Native<DestroyTimer>},
    {AISlot::kHUDGetComponentCount, Native<GetCount<&HUDTree::GetComponentCount>>},
    {AISlot::kHUDGetActionCount, Native<GetCount<&HUDTree::GetActionCount>>},
    {AISlot::kHUDGetTimerCount, Native<GetCount<&HUDTree::GetTimerCount>>},
    {AISlot::kHUDGetComponentAt, Native<GetAt<HUDElement, &HUDTree::GetComponentCount, &HUDTree::GetComponentAt, kAIHandleKindHUDComponent>>},
    {AISlot::kHUDGetActionAt, Native<GetAt<HUDAction, &HUDTree::GetActionCount, &HUDTree::GetActionAt, kAIHandleKindHUDAction>>},
    {AISlot::kHUDGetTimerAt, Native<GetAt<HUDTimer, &HUDTree::GetTimerCount, &HUDTree::GetTimerAt, kAIHandleKindHUDTimer>>},
    {AISlot::kHUDSetInitialAction, Native<SetInitialAction>},
    {AISlot::kHUDSetDefaultFont, Native<SetDefaultFont>},
    {AISlot::kHUDGetDefaultFontName, Native<GetDefaultFontName>},
    {AISlot::kHUDSetDefaultTextShadowColor, Native<SetDefaultTextShadowColor>},
    {AISlot::kHUDGetDefaultTextShadowColor, Native<GetDefaultTextShadowColor>},
    {AISlot::kHUDGetComponent, Native<GetComponent>},
    {AISlot::kHUDGetAction, Native<GetAction>},
    {AISlot::kHUDSetFocus, Native<SetFocus>},
    {AISlot::kHUDSetSoundBank, Native<SetSoundBank>},
    {AISlot::kHUDGetSoundBankName, Native<GetSoundBankName>},
    {AISlot::kHUDPlaySound, Native<PlaySound>},
    {AISlot::kHUDPauseSound, Native<SoundOperation<&HUDTree::PauseSound>>},
    {AISlot::kHUDResumeSound, Native<SoundOperation<&HUDTree::ResumeSound>>},
    {AISlot::kHUDStopSound, Native<SoundOperation<&HUDTree::StopSound>>},
    {AISlot::kHUDStopAllSounds, Native<StopAllSounds>},
    {AISlot::kHUDSetSoundVolume, Native<SetSoundVolume>},
    {AISlot::kHUDGetSoundPlaybackProgress, Native<GetSoundPlaybackProgress>},
    {AISlot::kHUDIsSoundPlaying, Native<SoundQuery<&HUDTree::IsSoundPlaying>>},
    {AISlot::kHUDIsSoundPaused, Native<SoundQuery<&HUDTree::IsSoundPaused>>},
    {AISlot::kHUDSetCursorVisible, Native<SetCursorVisible>},
    {AISlot::kHUDSetCursorPosition, Native<SetCursorPosition>},
    {AISlot::kHUDGetCursorPosition, Native<GetCursorPosition>},
    {AISlot::kHUDForceCursorShape, Native<ForceCursorShape>},
    {AISlot::kHUDGetComponentType, Native<GetByteOrNil<&HUDElement::type>>},
    {AISlot::kHUDSetComponentZOrder, Native<SetComponentZOrder>},
    {AISlot::kHUDGetComponentZOrder, Native<GetByteOrNil<&HUDElement::zOrder>>},
    {AISlot::kHUDSetComponentContainer, Native<SetComponentContainer>},
    {AISlot::kHUDGetComponentContainer, Native<GetComponentContainer>},
    {AISlot::kHUDSetComponentOrigin, Native<SetByte<&HUDElement::origin>>},
    {AISlot::kHUDGetComponentOrigin, Native<GetByte<&HUDElement::origin>>},
    {AISlot::kHUDSetComponentOffscreenOutput, Native<SetComponentOffscreenOutput>},
    {AISlot::kHUDSetComponentPosition, Native<SetComponentPosition>},
    {AISlot::kHUDGetComponentPosition, Native<GetComponentPosition>},
    {AISlot::kHUDSetComponentSize, Native<SetComponentSize>},
    {AISlot::kHUDGetComponentSize, Native<GetComponentSize>},
    {AISlot::kHUDSetComponentRotation, Native<SetComponentRotation>},
    {AISlot::kHUDGetComponentRotation, Native<GetAngle<&HUDElement::rotation, 0>>},
    {AISlot::kHUDSetComponentOpacity, Native<SetComponentOpacity>},
    {AISlot::kHUDGetComponentOpacity, Native<GetByte<&HUDElement::opacity>>},
    {AISlot::kHUDSetComponentVisible, Native<SetComponentVisible>},
    {AISlot::kHUDSetComponentActive, Native<SetComponentActive>},
    {AISlot::kHUDSetComponentBackgroundImage, Native<SetComponentBackgroundImage>},
    {AISlot::kHUDGetComponentBackgroundImageName, Native<GetComponentBackgroundImageName>},
    {AISlot::kHUDSetComponentBackgroundColor, Native<SetColor<&HUDElement::backgroundColor>>},
    {AISlot::kHUDGetComponentBackgroundColor, Native<GetColor<&HUDElement::backgroundColor>>},
    {AISlot::kHUDSetComponentForegroundColor, Native<SetColor<&HUDElement::foregroundColor>>},
    {AISlot::kHUDGetComponentForegroundColor, Native<GetColor<&HUDElement::foregroundColor>>},
    {AISlot::kHUDSetComponentBorderColor, Native<SetColor<&HUDElement::borderColor>>},
    {AISlot::kHUDGetComponentBorderColor, Native<GetColor<&HUDElement::borderColor>>},
    {AISlot::kHUDSetComponentFillMode, Native<SetByte<&HUDElement::fillMode>>},
    {AISlot::kHUDGetComponentFillMode, Native<GetByte<&HUDElement::fillMode>>},
    {AISlot::kHUDSetComponentBlendMode, Native<SetByte<&HUDElement::blendMode>>},
    {AISlot::kHUDGetComponentBlendMode, Native<GetByte<&HUDElement::blendMode>>},
    {AISlot::kHUDSetComponentShapeType, Native<SetByte<&HUDElement::shapeType>>},
    {AISlot::kHUDGetComponentShapeType, Native<GetByte<&HUDElement::shapeType>>},
    {AISlot::kHUDSetComponentShapeRoundRectangleCornerRadius, Native<SetComponentShapeRoundRectangleCornerRadius>},
    {AISlot::kHUDGetComponentShapeRoundRectangleCornerRadius, Native<GetComponentShapeRoundRectangleCornerRadius>},
    {AISlot::kHUDSetComponentOpacityWaveModifier, Native<SetComponentOpacityWaveModifier>},
    {AISlot::kHUDSetComponentAspectInvariant, Native<SetComponentAspectInvariant>},
    {AISlot::kHUDSetComponentIgnoredByMouse, Native<SetFlag<kHUDElementIgnoredByMouse>>},
    {AISlot::kHUDSetComponentAdjustedToNearestPixels, Native<SetFlag<kHUDElementAdjustedToPixels>>},
    {AISlot::kHUDAddComponentEventHandler, Native<AddComponentEventHandler>},
    {AISlot::kHUDRemoveComponentEventHandler, Native<RemoveComponentEventHandler>},
    {AISlot::kHUDGetComponentScreenSpaceCenter, Native<GetScreenPoint<0, 0>>},
    {AISlot::kHUDGetComponentScreenSpaceBottomLeftCorner, Native<GetScreenPoint<-1, -1>>},
    {AISlot::kHUDGetComponentScreenSpaceTopLeftCorner, Native<GetScreenPoint<-1, 1>>},
    {AISlot::kHUDGetComponentScreenSpaceBottomRightCorner, Native<GetScreenPoint<1, -1>>},
    {AISlot::kHUDGetComponentScreenSpaceTopRightCorner, Native<GetScreenPoint<1, 1>>},
    {AISlot::kHUDMatchComponentScreenSpaceCenter, Native<MatchScreenSpace<&HUDElement::MatchScreenSpaceCenter>>},
    {AISlot::kHUDMatchComponentScreenSpaceBottomLeftCorner, Native<MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomLeftCorner>>},
    {AISlot::kHUDMatchComponentScreenSpaceTopLeftCorner, Native<MatchScreenSpace<&HUDElement::MatchScreenSpaceTopLeftCorner>>},
    {AISlot::kHUDMatchComponentScreenSpaceBottomRightCorner, Native<MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomRightCorner>>},
    {AISlot::kHUDMatchComponentScreenSpaceTopRightCorner, Native<MatchScreenSpace<&HUDElement::MatchScreenSpaceTopRightCorner>>},
    {AISlot::kHUDSetComponentBackgroundImageUVOffset, Native<SetVector<&HUDElement::backgroundImageUVOffset>>},
    {AISlot::kHUDGetComponentBackgroundImageUVOffset, Native<GetVector<&HUDElement::backgroundImageUVOffset>>},
    {AISlot::kHUDSetComponentBackgroundImageUVScale, Native<SetVector<&HUDElement::backgroundImageUVScale>>},
    {AISlot::kHUDGetComponentBackgroundImageUVScale, Native<GetVector<&HUDElement::backgroundImageUVScale>>},
    {AISlot::kHUDSetComponentBackgroundImageAddressingMode, Native<SetComponentBackgroundImageAddressingMode>},
    {AISlot::kHUDGetComponentBackgroundImageAddressingMode, Native<GetComponentBackgroundImageAddressingMode>},
    {AISlot::kHUDIsComponentVisible, Native<IsFlagSet<kHUDElementVisible>>},
    {AISlot::kHUDIsComponentActive, Native<IsFlagSet<kHUDElementActive>>},
    {AISlot::kHUDGetComponentTag, Native<GetComponentTag>},
    {AISlot::kHUDSetLabelText, Native<SetText>},
    {AISlot::kHUDGetLabelText, Native<GetText>},
    {AISlot::kHUDSetLabelTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetLabelTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetLabelTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetLabelTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetLabelTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetLabelTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetLabelTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetLabelTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetLabelTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetLabelTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetLabelTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetLabelTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetLabelTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetLabelTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetLabelFont, Native<SetFont>},
    {AISlot::kHUDGetLabelFontName, Native<GetFontName>},
    {AISlot::kHUDEnableLabelTextAntialiasing, Native<SetFlag<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDIsLabelTextAntialiasingEnabled, Native<IsFlagSet<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDGetLabelTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetEditText, Native<SetEditText>},
    {AISlot::kHUDGetEditText, Native<GetText>},
    {AISlot::kHUDSetEditTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetEditTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetEditTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetEditTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetEditTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetEditTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetEditTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetEditTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetEditTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetEditTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetEditTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetEditTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetEditTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetEditTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetEditTextMaxLength, Native<SetEditTextMaxLength>},
    {AISlot::kHUDGetEditTextMaxLength, Native<GetEditTextMaxLength>},
    {AISlot::kHUDSetEditFont, Native<SetFont>},
    {AISlot::kHUDGetEditFontName, Native<GetFontName>},
    {AISlot::kHUDSetEditOnChangedAction, Native<SetActionSlot<&HUDElement::secondaryAction>>},
    {AISlot::kHUDSetEditSecure, Native<SetKindFlag<&HUDElement::SetEditSecure>>},
    {AISlot::kHUDIsEditSecure, Native<IsSecondaryKindFlagSet>},
    {AISlot::kHUDEnableEditTextAntialiasing, Native<SetFlag<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDIsEditTextAntialiasingEnabled, Native<IsFlagSet<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDGetEditTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetCheckText, Native<SetText>},
    {AISlot::kHUDGetCheckText, Native<GetText>},
    {AISlot::kHUDSetCheckTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetCheckTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetCheckTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetCheckTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetCheckTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetCheckTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetCheckTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetCheckTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetCheckTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetCheckTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetCheckTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetCheckTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetCheckTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetCheckTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetCheckIcons, Native<SetCheckIcons>},
    {AISlot::kHUDSetCheckFont, Native<SetFont>},
    {AISlot::kHUDGetCheckFontName, Native<GetFontName>},
    {AISlot::kHUDSetCheckOnCheckedAction, Native<SetActionSlot<&HUDElement::primaryAction>>},
    {AISlot::kHUDSetCheckOnUncheckedAction, Native<SetActionSlot<&HUDElement::secondaryAction>>},
    {AISlot::kHUDGetCheckState, Native<IsSecondaryKindFlagSet>},
    {AISlot::kHUDSetCheckState, Native<SetKindFlag<&HUDElement::SetCheckState>>},
    {AISlot::kHUDEnableCheckTextAntialiasing, Native<SetFlag<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDIsCheckTextAntialiasingEnabled, Native<IsFlagSet<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDGetCheckTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetButtonText, Native<SetText>},
    {AISlot::kHUDGetButtonText, Native<GetText>},
    {AISlot::kHUDSetButtonTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetButtonTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetButtonTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetButtonTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetButtonTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetButtonTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetButtonTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetButtonTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetButtonTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetButtonTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetButtonTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetButtonTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetButtonTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetButtonTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetButtonFont, Native<SetFont>},
    {AISlot::kHUDGetButtonFontName, Native<GetFontName>},
    {AISlot::kHUDSetButtonOnClickAction, Native<SetActionSlot<&HUDElement::primaryAction>>},
    {AISlot::kHUDSetButtonOnClickedAction, Native<SetActionSlot<&HUDElement::secondaryAction>>},
    {AISlot::kHUDEnableButtonTextAntialiasing, Native<SetFlag<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDIsButtonTextAntialiasingEnabled, Native<IsFlagSet<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDGetButtonTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetMovieClip, Native<SetMovieClip>},
    {AISlot::kHUDSetMovieExternalClip, Native<SetMovieExternalClip>},
    {AISlot::kHUDGetMovieBufferingProgress, Native<GetMovieBufferingProgress>},
    {AISlot::kHUDGetMoviePlaybackProgress, Native<GetMoviePlaybackProgress>},
    {AISlot::kHUDGetMoviePlaybackCursor, Native<GetMoviePlaybackCursor>},
    {AISlot::kHUDSetMovieTransparentColor, Native<SetMovieTransparentColor>},
    {AISlot::kHUDPlayMovie, Native<MovieOperation<bool, &MOVMovie::Play>>},
    {AISlot::kHUDPauseMovie, Native<MovieOperation<void, &MOVMovie::Pause>>},
    {AISlot::kHUDStopMovie, Native<MovieOperation<void, &MOVMovie::Stop>>},
    {AISlot::kHUDSetRenderMap, Native<SetRenderMap>},
    {AISlot::kHUDGetRenderMapName, Native<GetRenderMapName>},
    {AISlot::kHUDSetPixelMap, Native<SetPixelMap>},
    {AISlot::kHUDGetPixelMapName, Native<GetPixelMapName>},
    {AISlot::kHUDGetPixelMap, Native<GetPixelMap>},
    {AISlot::kHUDSetProgressValue, Native<SetProgressByte<&HUDElement::progressValue>>},
    {AISlot::kHUDGetProgressValue, Native<GetByte<&HUDElement::progressValue>>},
    {AISlot::kHUDSetProgressType, Native<SetProgressByte<&HUDElement::barType>>},
    {AISlot::kHUDGetProgressType, Native<GetByte<&HUDElement::barType>>},
    {AISlot::kHUDGetListItemCount, Native<GetListCount<&HUDElement::GetListItemCount>>},
    {AISlot::kHUDAddListItem, Native<AddListItem>},
    {AISlot::kHUDRemoveListItemAt, Native<RemoveListItemAt>},
    {AISlot::kHUDSelectListItemAt, Native<SelectListItemAt>},
    {AISlot::kHUDRemoveListAllItems, Native<RemoveListAllItems>},
    {AISlot::kHUDSelectListAllItems, Native<EnableListFlag<&HUDElement::SelectListAllItems>>},
    {AISlot::kHUDGetListItemTextAt, Native<GetListItemTextAt>},
    {AISlot::kHUDSetListItemTextAt, Native<SetListItemTextAt>},
    {AISlot::kHUDSetListItemIconAt, Native<SetListItemIconAt>},
    {AISlot::kHUDSetListItemsHeight, Native<SetHundredthsField<&HUDElement::listItemsHeight>>},
    {AISlot::kHUDGetListItemsHeight, Native<GetHundredths<&HUDElement::listItemsHeight>>},
    {AISlot::kHUDSetListItemsBackgroundImage, Native<SetListItemsBackgroundImage>},
    {AISlot::kHUDGetListItemsBackgroundImageName, Native<GetListImageName<HUDElement::kListItemsBackground>>},
    {AISlot::kHUDSetListItemsBackgroundColor, Native<SetListItemsBackgroundColor>},
    {AISlot::kHUDSetListItemsBackgroundColorOdd, Native<SetColor<&HUDElement::listItemsBackgroundColorOdd>>},
    {AISlot::kHUDGetListItemsBackgroundColorOdd, Native<GetColor<&HUDElement::listItemsBackgroundColorOdd>>},
    {AISlot::kHUDSetListItemsBackgroundColorEven, Native<SetColor<&HUDElement::listItemsBackgroundColorEven>>},
    {AISlot::kHUDGetListItemsBackgroundColorEven, Native<GetColor<&HUDElement::listItemsBackgroundColorEven>>},
    {AISlot::kHUDSetListItemsBackgroundImageSelected, Native<SetListItemsBackgroundImageSelected>},
    {AISlot::kHUDGetListItemsBackgroundImageSelectedName, Native<GetListImageName<HUDElement::kListItemsBackgroundSelected>>},
    {AISlot::kHUDSetListItemsBackgroundColorSelected, Native<SetColor<&HUDElement::listItemsBackgroundColorSelected>>},
    {AISlot::kHUDGetListItemsBackgroundColorSelected, Native<GetColor<&HUDElement::listItemsBackgroundColorSelected>>},
    {AISlot::kHUDSetListItemsForegroundColorSelected, Native<SetColor<&HUDElement::listItemsForegroundColorSelected>>},
    {AISlot::kHUDGetListItemsForegroundColorSelected, Native<GetColor<&HUDElement::listItemsForegroundColorSelected>>},
    {AISlot::kHUDSetListTextLeftMargin, Native<SetHundredthsField<&HUDElement::listTextLeftMargin>>},
    {AISlot::kHUDGetListTextLeftMargin, Native<GetHundredths<&HUDElement::listTextLeftMargin>>},
    {AISlot::kHUDSetListTextRightMargin, Native<SetHundredthsField<&HUDElement::listTextRightMargin>>},
    {AISlot::kHUDGetListTextRightMargin, Native<GetHundredths<&HUDElement::listTextRightMargin>>},
    {AISlot::kHUDSetListTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetListTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetListTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetListTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetListTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetListTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetListTextFont, Native<SetFont>},
    {AISlot::kHUDGetListTextFontName, Native<GetFontName>},
    {AISlot::kHUDSetListTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetListTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetListTextEncoding, Native<SetListTextEncoding>},
    {AISlot::kHUDGetListTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetListTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetListTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDEnableListTextAntialiasing, Native<SetFlag<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDIsListTextAntialiasingEnabled, Native<IsFlagSet<kHUDElementTextAntialiasing>>},
    {AISlot::kHUDGetListColumnCount, Native<GetListCount<&HUDElement::GetListColumnCount>>},
    {AISlot::kHUDAddListColumn, Native<AddListColumn>},
    {AISlot::kHUDSetListColumnTextAlignmentAt, Native<SetListColumnTextAlignmentAt>},
    {AISlot::kHUDSetListColumnWidthAt, Native<SetListColumnWidthAt>},
    {AISlot::kHUDEnableListSelection, Native<EnableListFlag<&HUDElement::EnableListSelection>>},
    {AISlot::kHUDEnableListSingleSelection, Native<EnableListFlag<&HUDElement::EnableListSingleSelection>>},
    {AISlot::kHUDEnableListSingleSelectionToggling, Native<EnableListFlag<&HUDElement::EnableListSingleSelectionToggling>>},
    {AISlot::kHUDEnableListSmoothScrolling, Native<EnableListFlag<&HUDElement::EnableListSmoothScrolling>>},
    {AISlot::kHUDEnableListFingerScrolling, Native<EnableListFlag<&HUDElement::EnableListFingerScrolling>>},
    {AISlot::kHUDEnableListMouseWheelHandling, Native<EnableListFlag<&HUDElement::EnableListMouseWheelHandling>>},
    {AISlot::kHUDGetListSelectedItemCount, Native<GetListCount<&HUDElement::GetListSelectedItemCount>>},
    {AISlot::kHUDGetListSelectedItemAt, Native<GetListSelectedItemAt>},
    {AISlot::kHUDSetListVerticalScrollPos, Native<SetListVerticalScrollPos>},
    {AISlot::kHUDGetListVerticalScrollPos, Native<GetListVerticalScrollPos>},
    {AISlot::kHUDSetListVerticalScrollBarWidth, Native<SetHundredthsField<&HUDElement::listScrollBarWidth>>},
    {AISlot::kHUDSetListVerticalScrollBarArrowHeight, Native<SetHundredthsField<&HUDElement::listScrollBarArrowHeight>>},
    {AISlot::kHUDSetListScrollBarBackgroundColor, Native<SetColor<&HUDElement::listScrollBarBackgroundColor>>},
    {AISlot::kHUDSetListScrollBarForegroundColor, Native<SetColor<&HUDElement::listScrollBarForegroundColor>>},
    {AISlot::kHUDSetListScrollBarArrowColor, Native<SetColor<&HUDElement::listScrollBarArrowColor>>},
    {AISlot::kHUDSetListScrollBarBackgroundImages, Native<SetListScrollBarBackgroundImages>},
    {AISlot::kHUDSetListScrollBarForegroundImages, Native<SetListScrollBarForegroundImages>},
    {AISlot::kHUDSetListScrollBarArrowImages, Native<SetListScrollBarArrowImages>},
    {AISlot::kHUDSetListOnSelectionChangedAction, Native<SetListOnSelectionChangedAction>},
    {AISlot::kHUDSetSliderType, Native<SetSliderType>},
    {AISlot::kHUDGetSliderType, Native<GetSliderType>},
    {AISlot::kHUDSetSliderRange, Native<SetSliderRange>},
    {AISlot::kHUDGetSliderRange, Native<GetSliderRange>},
    {AISlot::kHUDSetSliderValue, Native<SetSliderValue>},
    {AISlot::kHUDGetSliderValue, Native<GetSliderValue>},
    {AISlot::kHUDSetSliderThumbImage, Native<SetSliderThumbImage>},
    {AISlot::kHUDSetSliderOnChangedAction, Native<SetSliderOnChangedAction>},
    {AISlot::kHUDBeginActionCommand, Native<BeginActionCommand>},
    {AISlot::kHUDPushActionCommandArgument, Native<PushActionCommandArgument>},
    {AISlot::kHUDPushActionCommandRuntimeArgument, Native<PushActionCommandRuntimeArgument>},
    {AISlot::kHUDEndActionCommand, Native<EndActionCommand>},
    {AISlot::kHUDSetTimerOnTickAction, Native<SetTimerOnTickAction>},
    {AISlot::kHUDSetTimerTickTime, Native<SetTimerTickTime>},
    {AISlot::kHUDCallAction, Native<CallAction>},
    {AISlot::kHUDStopAction, Native<StopAction>},
    {AISlot::kHUDPauseAction, Native<PauseAction>},
    {AISlot::kHUDResumeAction, Native<ResumeAction>},
    {AISlot::kHUDStopAllActions, Native<AllActionsAtOnce<&HUDTree::StopAllActions>>},
    {AISlot::kHUDPauseAllActions, Native<AllActions<&HUDTree::PauseAllActions>>},
    {AISlot::kHUDResumeAllActions, Native<AllActions<&HUDTree::ResumeAllActions>>},
    {AISlot::kHUDIsActionRunning, Native<IsActionRunning>},
    {AISlot::kHUDIsActionPaused, Native<IsActionPaused>},
    {AISlot::kHUDGetUnderCursorComponent, Native<GetTreeComponent<&HUDTree::GetHoveredComponent>>},
    {AISlot::kHUDGetUnderCursorListItem, Native<GetUnderCursorListItem>},
    {AISlot::kHUDGetFocusedComponent, Native<GetTreeComponent<&HUDTree::GetFocusedComponent>>},
    {AISlot::kHUDEnterModalMode, Native<EnterModalMode>},
    {AISlot::kHUDLeaveModalMode, Native<LeaveModalMode>},
    {AISlot::kHUDGetComponentAtPoint, Native<GetComponentAtPoint>},
    {AISlot::kHUDSetLabelTextDisplayRange, Native<SetTextDisplayRange>},
    {AISlot::kHUDGetLabelTextDisplayRange, Native<GetTextDisplayRange>},
    {AISlot::kHUDStartTimer, Native<StartTimer>},
    {AISlot::kHUDStopTimer, Native<StopTimer>},
    {AISlot::kHUDSetComponentShapeEllipseMinAngle, Native<SetAngle<&HUDElement::shapeEllipseMinAngle>>},
    {AISlot::kHUDGetComponentShapeEllipseMinAngle, Native<GetAngle<&HUDElement::shapeEllipseMinAngle, 0>>},
    {AISlot::kHUDSetComponentShapeEllipseMaxAngle, Native<SetAngle<&HUDElement::shapeEllipseMaxAngle>>},
    {AISlot::kHUDGetComponentShapeEllipseMaxAngle, Native<GetAngle<&HUDElement::shapeEllipseMaxAngle, 360>>},
    {AISlot::kHUDSetEditTextDisplayRange, Native<SetTextDisplayRange>},
    {AISlot::kHUDGetEditTextDisplayRange, Native<GetTextDisplayRange>},
    {AISlot::kHUDSetEditCursorPosition, Native<SetEditCursorPosition>},
    {AISlot::kHUDGetEditCursorPosition, Native<GetEditCursorPosition>},
    {AISlot::kHUDGetEditTextBeforeCursor, Native<GetEditTextBeforeCursor>},
    {AISlot::kHUDGetEditTextAfterCursor, Native<GetEditTextAfterCursor>},
    {AISlot::kHUDGetContainerChildCount, Native<GetContainerChildCount>},
    {AISlot::kHUDGetContainerChildAt, Native<GetContainerChildAt>},
    {AISlot::kHUDKillFocus, Native<KillFocus>},
    {AISlot::kHUDGetSoundName, Native<GetSoundName>},
    {AISlot::kHUDGetButtonOnClickAction, Native<GetActionSlot<&HUDElement::primaryAction>>},
    {AISlot::kHUDGetButtonOnClickedAction, Native<GetActionSlot<&HUDElement::secondaryAction>>},
    {AISlot::kHUDGetActionTag, Native<GetActionTag>},
    {AISlot::kHUDSetListItemChildAt, Native<SetListItemChildAt>},
    {AISlot::kHUDSetListFingerScrollingInertia, Native<SetListFingerScrollingInertia>},
    {AISlot::kHUDGetListFingerScrollingInertia, Native<GetListFingerScrollingInertia>},
    {AISlot::kHUDSetContainerClipChildren, Native<SetContainerClipChildren>},
    {AISlot::kHUDGetContainerClipChildren, Native<GetContainerClipChildren>},
    {AISlot::kHUDFinishAction, Native<FinishAction>},
    {AISlot::kHUDFinishAllActions, Native<AllActionsAtOnce<&HUDTree::FinishAllActions>>},
    {AISlot::kHUDSetComponentBackgroundImageFilteringMode, Native<SetByte<&HUDElement::backgroundImageFilteringMode>>},
    {AISlot::kHUDGetComponentBackgroundImageFilteringMode, Native<GetByte<&HUDElement::backgroundImageFilteringMode, 4>>},
    {AISlot::kHUDEnableListItemSelectionAt, Native<EnableListItemSelectionAt>},
    {AISlot::kHUDGetListColumnWidthAt, Native<GetListColumnWidthAt>},
    {AISlot::kHUDIsComponentAspectInvariant, Native<IsFlagSet<kHUDElementAspectInvariant>>},
    {AISlot::kHUDIsComponentIgnoredByMouse, Native<IsFlagSet<kHUDElementIgnoredByMouse>>},
    {AISlot::kHUDEnableOffscreenOutput, Native<EnableOffscreenOutput>},
    {AISlot::kHUDGetTimer, Native<GetTimer>},
    {AISlot::kHUDGetTimerTag, Native<GetTimerTag>},
    kScriptAPINativeEnd,
};

}  // namespace HUDNativeTable

int Native_hud_setDefaultOnKeyUpAction(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
int Native_hud_setComponentPositionUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
int Native_hud_setComponentSizeUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

AIScriptAPI_HUD::AIScriptAPI_HUD()
    : StaticScriptAPIPackage("hud", kFunctions, kConstants, HUDNativeTable::kNatives) {}

AIScriptAPI_HUD& AIScriptAPI_HUD::GetInstance() {
    static AIScriptAPI_HUD instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
