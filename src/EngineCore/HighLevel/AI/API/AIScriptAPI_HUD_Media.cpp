// The hud package's functions on what is not a property of one component: the cursor, the focus and the modal
// stack, the HUD's sound bank and its sounds, the movie, render map and pixel map of a component, the offscreen
// outputs and the per-user defaults (font, text shadow colour, default click actions).
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

bool IsEmptyName(const char* name) { return name == nullptr || name[0] == '\0'; }

// A volume 0 .. 255 as 0 .. 1 (NaN gives 0).
float ReadVolume(lua_State* state, int index) { return VolumeOf(ReadScriptNumber(state, index)); }

// The movie of argument 1 when it is a movie component that holds one; null otherwise.
MOVMovie* MovieArgument(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    return component != nullptr && component->type == kComponentTypeMovie ? component->GetMovie() : nullptr;
}

template <void (HUDTree::*Operation)(int32_t, float)>
int SoundOperation(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) {
        (tree->*Operation)(ReadScriptInteger(state, 2), ReadOptionalFadeTime(state, 3));
    }
    return 0;
}

template <bool (HUDTree::*Query)(int32_t) const>
int SoundQuery(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    return PushScriptBoolean(state, tree != nullptr && (tree->*Query)(ReadScriptInteger(state, 2)));
}

// A movie made by the player (one reference for this call) given to the component; false when none was made.
bool SetComponentMovie(HUDElement* component, MOVMovie* movie) {
    if (movie == nullptr) return false;
    component->SetMovie(movie);
    movie->Release();
    return true;
}

}  // namespace

// --- Routines the natives share ---

bool SetSoundBankNamed(HUDTree& tree, const char* name) {
    return InstallNamed(kResourceTypeSoundBank, name, tree, &HUDTree::SetSoundBank);
}

bool SetDefaultFontNamed(HUDTree& tree, const char* name) {
    return InstallNamed(kResourceTypeFont, name, tree, &HUDTree::SetDefaultFont);
}

bool SetMovieClipNamed(HUDElement& component, const char* name) {
    component.SetMovie(nullptr);
    if (IsEmptyName(name)) return true;
    MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer();
    return player != nullptr && SetComponentMovie(&component, player->CreateMovie(String(name)));
}

bool SetMovieExternalClipAt(HUDElement& component, const char* path) {
    component.SetMovie(nullptr);
    MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer();
    return player != nullptr &&
           SetComponentMovie(&component, player->CreateExternalMovie(String(path != nullptr ? path : "")));
}

void SetRenderMapNamed(HUDElement& component, const char* name) {
    InstallNamed(kResourceTypeRenderMap, name, component, &HUDElement::SetRenderMap);
}

void SetPixelMapNamed(HUDElement& component, const char* name) {
    InstallNamed(kResourceTypePixelMap, name, component, &HUDElement::SetPixelMap);
}

bool SetOffscreenOutputNamed(HUDElement& component, const char* name) {
    if (component.GetParent() != nullptr) return false;
    const String output = IsEmptyName(name) ? String() : QualifiedName(name);
    return component.GetTree()->SetComponentOffscreenOutput(&component, output);
}

bool EnableOffscreenOutputNamed(HUDTree& tree, const char* name, bool enable) {
    return name != nullptr && tree.EnableOffscreenOutput(String(name), enable);
}

// --- Cursor, focus, modal mode ---

int SetCursorVisible(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->SetCursorVisible(ReadScriptBoolean(state, 2));
    return 0;
}

int SetCursorPosition(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->SetCursorPosition(ReadPercentPoint(state, 2));
    return 0;
}

// hud.getCursorPosition ( hUser ): percent of the viewport; 50, 50 without a local user.
int GetCursorPosition(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    PushPercentPoint(state, tree != nullptr ? tree->GetCursorPosition() : Vector2(0.0f, 0.0f));
    return 2;
}

// hud.forceCursorShape ( hUser, kCursorShape ): kCursorShapeNone gives the choice back to the HUD.
int ForceCursorShape(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->SetForcedCursorShape(ReadByte(state, 2));
    return 0;
}

int GetUnderCursorComponent(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    PushComponent(state, tree != nullptr ? tree->GetHoveredComponent() : nullptr);
    return 1;
}

int GetComponentAtPoint(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    PushComponent(state, tree != nullptr ? tree->GetComponentAtPoint(ReadPercentPoint(state, 2)) : nullptr);
    return 1;
}

int SetFocus(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && component->GetTree()->SetFocus(component));
}

int KillFocus(lua_State* state) {
    HUDTree* tree = StrictTree(state, 1);
    return PushScriptBoolean(state, tree != nullptr && tree->SetFocus(nullptr));
}

int GetFocusedComponent(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    PushComponent(state, tree != nullptr ? tree->GetFocusedComponent() : nullptr);
    return 1;
}

int EnterModalMode(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && component->GetTree()->EnterModalMode(component));
}

int LeaveModalMode(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->GetTree()->LeaveModalMode(component);
    return 0;
}

// --- Sounds ---

// hud.setSoundBank ( hUser, sSoundBank ): the bank of that name, qualified by the running model's folders, becomes
// the HUD's bank (the old bank's sounds stop); an empty or missing name leaves the HUD without bank. False for no
// local user and for a bank that cannot be had (the current one stays).
int SetSoundBank(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    return PushScriptBoolean(state, tree != nullptr && SetSoundBankNamed(*tree, ReadScriptString(state, 2)));
}

int GetSoundBankName(lua_State* state) {
    const HUDTree* tree = TreeWithFallback(state, 1);
    PushResourceName(state, tree != nullptr ? tree->GetSoundBank() : nullptr);
    return 1;
}

// hud.getSoundName ( hUser, nSoundIndex ): the name of the bank's sound of that number, or "".
int GetSoundName(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    const SoundBank* bank = tree != nullptr ? tree->GetSoundBank() : nullptr;
    const int32_t number = ReadScriptInteger(state, 2);
    PushResourceName(state, bank != nullptr && number >= 0 ? bank->GetSound(static_cast<uint32_t>(number)) : nullptr);
    return 1;
}

// hud.playSound ( hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0 ): volume 0 .. 255, fade in milliseconds.
int PlaySound(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) {
        tree->PlaySound(ReadScriptInteger(state, 2), ReadVolume(state, 3), ReadScriptBoolean(state, 4),
                        ReadOptionalFadeTime(state, 5));
    }
    return 0;
}

int PauseSound(lua_State* state) { return SoundOperation<&HUDTree::PauseSound>(state); }
int ResumeSound(lua_State* state) { return SoundOperation<&HUDTree::ResumeSound>(state); }
int StopSound(lua_State* state) { return SoundOperation<&HUDTree::StopSound>(state); }

int StopAllSounds(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->StopAllSounds(ReadOptionalFadeTime(state, 2));
    return 0;
}

int SetSoundVolume(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) {
        tree->SetSoundVolume(ReadScriptInteger(state, 2), ReadVolume(state, 3), ReadOptionalFadeTime(state, 4));
    }
    return 0;
}

int GetSoundPlaybackProgress(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    lua_pushnumber(state, tree != nullptr ? tree->GetSoundPlaybackProgress(ReadScriptInteger(state, 2)) * 255.0f : 0.0f);
    return 1;
}

int IsSoundPlaying(lua_State* state) { return SoundQuery<&HUDTree::IsSoundPlaying>(state); }
int IsSoundPaused(lua_State* state) { return SoundQuery<&HUDTree::IsSoundPaused>(state); }

// --- Movies, render maps and pixel maps ---

// hud.setMovieClip ( hComponent, sMovieName ): the component's movie is removed, then the pack's movie of that
// name (the movie player finds it in the pack, the name is not put under the running model's folders) is made
// and given to it; true when it has one, or when the name is empty.
int SetMovieClip(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && SetMovieClipNamed(*component, ReadScriptString(state, 2)));
}

// hud.setMovieExternalClip ( hComponent, sMoviePath ): the same with a movie opened from a file outside the pack
// (the player confines a plain name to the data folder); an empty path makes no movie and answers false.
int SetMovieExternalClip(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state,
                             component != nullptr && SetMovieExternalClipAt(*component, ReadScriptString(state, 2)));
}

int GetMovieBufferingProgress(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    lua_pushnumber(state, movie != nullptr ? movie->GetBufferingProgress() * 255.0f : 0.0f);
    return 1;
}

int GetMoviePlaybackProgress(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    lua_pushnumber(state, movie != nullptr ? movie->GetPlaybackProgress() * 255.0f : 0.0f);
    return 1;
}

// hud.getMoviePlaybackCursor ( hComponent ): milliseconds.
int GetMoviePlaybackCursor(lua_State* state) {
    const MOVMovie* movie = MovieArgument(state);
    lua_pushnumber(state, movie != nullptr ? movie->GetPlaybackCursor() * 1000.0f : 0.0f);
    return 1;
}

// hud.setMovieTransparentColor ( hComponent, nRed, nGreen, nBlue, nTolerance ): a negative tolerance (as a 16-bit
// integer) clears the colour key; else the key is the three bytes with the tolerance's byte in place of alpha.
int SetMovieTransparentColor(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    if (movie == nullptr) return 0;
    const int16_t tolerance = static_cast<int16_t>(ReadScriptInteger(state, 5));
    if (tolerance < 0) {
        movie->ClearTransparentColor();
        return 0;
    }
    // The tolerance's low byte, read as the fourth colour byte, is the 16-bit value's low byte.
    movie->SetTransparentColor(ReadColor(state, 2));
    return 0;
}

int PlayMovie(lua_State* state) {
    if (MOVMovie* movie = MovieArgument(state)) movie->Play();
    return 0;
}

int PauseMovie(lua_State* state) {
    if (MOVMovie* movie = MovieArgument(state)) movie->Pause();
    return 0;
}

int StopMovie(lua_State* state) {
    if (MOVMovie* movie = MovieArgument(state)) movie->Stop();
    return 0;
}

// hud.setRenderMap ( hComponent, sRenderMap ): the render map of that name, qualified by the running model's
// folders; an empty name removes it, a name that finds none keeps the current one. Pushes no result.
int SetRenderMap(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) SetRenderMapNamed(*component, ReadScriptString(state, 2));
    return 0;
}

int GetRenderMapName(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushResourceName(state, component != nullptr ? component->GetRenderMap() : nullptr);
    return 1;
}

// hud.setPixelMap ( hComponent, sPixelMap ): as setRenderMap, with a pixel map.
int SetPixelMap(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) SetPixelMapNamed(*component, ReadScriptString(state, 2));
    return 0;
}

int GetPixelMapName(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushResourceName(state, component != nullptr ? component->GetPixelMap() : nullptr);
    return 1;
}

int GetPixelMap(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushScriptHandle(state, kAIHandleKindPixelMap, component != nullptr ? component->GetPixelMap() : nullptr);
    return 1;
}

// --- Offscreen outputs ---

// hud.setComponentOffscreenOutput ( hComponent, sRenderMap ): a root component moves into the output of that
// name (qualified by the running model's folders, made on demand), or back to the screen for an empty name.
// False for a component inside a container.
int SetComponentOffscreenOutput(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state,
                             component != nullptr && SetOffscreenOutputNamed(*component, ReadScriptString(state, 2)));
}

// hud.enableOffscreenOutput ( hUser, sRenderMap, bEnabled ): the output is looked up by the name as given.
int EnableOffscreenOutput(lua_State* state) {
    HUDTree* tree = StrictTree(state, 1);
    return PushScriptBoolean(state, tree != nullptr && EnableOffscreenOutputNamed(*tree, ReadScriptString(state, 2),
                                                                                  ReadScriptBoolean(state, 3)));
}

// --- Defaults ---

// hud.setDefaultFont ( hUser, sFont ): as setSoundBank, with a font.
int SetDefaultFont(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    return PushScriptBoolean(state, tree != nullptr && SetDefaultFontNamed(*tree, ReadScriptString(state, 2)));
}

int GetDefaultFontName(lua_State* state) {
    const HUDTree* tree = TreeWithFallback(state, 1);
    PushResourceName(state, tree != nullptr ? tree->GetDefaultFont() : nullptr);
    return 1;
}

int SetDefaultTextShadowColor(lua_State* state) {
    if (HUDTree* tree = TreeWithFallback(state, 1)) tree->SetDefaultTextShadowColor(ReadColor(state, 2));
    return 0;
}

int GetDefaultTextShadowColor(lua_State* state) {
    const HUDTree* tree = TreeWithFallback(state, 1);
    PushColor(state, tree != nullptr ? tree->GetDefaultTextShadowColor() : 0u);
    return 4;
}

// hud.setDefaultOnClickAction ( hUser, hAction ): a bad action (nil included) leaves the default as it was.
int SetDefaultOnClickAction(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    HUDAction* action = ActionArgument(state, 2);
    if (tree != nullptr && action != nullptr) tree->SetDefaultOnClickAction(action);
    return 0;
}

int SetDefaultOnClickedAction(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    HUDAction* action = ActionArgument(state, 2);
    if (tree != nullptr && action != nullptr) tree->SetDefaultOnClickedAction(action);
    return 0;
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
