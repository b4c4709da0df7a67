// The hud package's cursor, focus, sound, movie, map, output and default functions, each one body over the call
// (HUDScriptCall, HUDNativeCall) serving the script function and its native. The routines they share are in
// AIScriptAPI_HUD_Media.cpp.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

// --- Cursor ---

// hud.setCursorVisible ( hUser, bVisible ): any value but nil and false shows the cursor, the number 0 included.
template <class Call>
int SetCursorVisible(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->SetCursorVisible(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int ForceCursorShape(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->SetForcedCursorShape(call.Byte(2));
    return call.ReturnNothing();
}

template <class Call>
int SetCursorPosition(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->SetCursorPosition(call.PercentPoint(2));
    return call.ReturnNothing();
}

// hud.getCursorPosition ( hUser ): percent of the viewport; 50, 50 without a local user.
template <class Call>
int GetCursorPosition(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnPoint(tree != nullptr ? tree->GetCursorPosition() : Vector2(0.0f, 0.0f));
}

// --- Focus, the components under the cursor or a point, modal mode ---

// The component a user's HUD answers.
template <HUDElement* (HUDTree::*Get)() const, class Call>
int GetTreeComponent(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnComponent(tree != nullptr ? (tree->*Get)() : nullptr);
}

template <class Call>
int GetComponentAtPoint(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnComponent(tree != nullptr ? tree->GetComponentAtPoint(call.PercentPoint(2)) : nullptr);
}

template <class Call>
int SetFocus(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && component->GetTree()->SetFocus(component));
}

template <class Call>
int KillFocus(Call& call) {
    HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && tree->SetFocus(nullptr));
}

template <class Call>
int EnterModalMode(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && component->GetTree()->EnterModalMode(component));
}

template <class Call>
int LeaveModalMode(Call& call) {
    if (HUDElement* component = call.Component(1)) component->GetTree()->LeaveModalMode(component);
    return call.ReturnNothing();
}

// --- Sounds (volumes 0 .. 255, fade times in milliseconds, optional) ---

// hud.setSoundBank ( hUser, sSoundBank ): the bank of that name, qualified by the running model's folders, becomes
// the HUD's bank (the old bank's sounds stop); an empty or missing name leaves the HUD without bank. False for no
// local user and for a bank that cannot be had (the current one stays).
template <class Call>
int SetSoundBank(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnBoolean(tree != nullptr && SetSoundBankNamed(*tree, call.Text(2)));
}

template <class Call>
int GetSoundBankName(Call& call) {
    const HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnResourceName(tree != nullptr ? tree->GetSoundBank() : nullptr);
}

// hud.getSoundName ( hUser, nSoundIndex ): the name of the bank's sound of that number, or "".
template <class Call>
int GetSoundName(Call& call) {
    const HUDTree* tree = call.Tree(1);
    const int32_t number = call.Integer(2);
    return call.ReturnResourceName(tree != nullptr && number >= 0 ? SoundOf(*tree, static_cast<uint32_t>(number))
                                                                   : nullptr);
}

// hud.playSound ( hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0 ).
template <class Call>
int PlaySound(Call& call) {
    if (HUDTree* tree = call.Tree(1)) {
        tree->PlaySound(call.Integer(2), VolumeOf(call.Number(3)), call.Boolean(4), call.OptionalFadeTime(5));
    }
    return call.ReturnNothing();
}

template <void (HUDTree::*Operation)(int32_t, float), class Call>
int SoundOperation(Call& call) {
    if (HUDTree* tree = call.Tree(1)) (tree->*Operation)(call.Integer(2), call.OptionalFadeTime(3));
    return call.ReturnNothing();
}

template <bool (HUDTree::*Query)(int32_t) const, class Call>
int SoundQuery(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && (tree->*Query)(call.Integer(2)));
}

template <class Call>
int StopAllSounds(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->StopAllSounds(call.OptionalFadeTime(2));
    return call.ReturnNothing();
}

template <class Call>
int SetSoundVolume(Call& call) {
    if (HUDTree* tree = call.Tree(1)) {
        tree->SetSoundVolume(call.Integer(2), VolumeOf(call.Number(3)), call.OptionalFadeTime(4));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetSoundPlaybackProgress(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnNumber(tree != nullptr ? tree->GetSoundPlaybackProgress(call.Integer(2)) * 255.0f : 0.0f);
}

// --- Movies, render maps and pixel maps ---

// hud.setMovieClip ( hComponent, sMovieName ): the component's movie is removed, then the pack's movie of that
// name (the movie player finds it in the pack, the name is not put under the running model's folders) is made
// and given to it; true when it has one, or when the name is empty.
template <class Call>
int SetMovieClip(Call& call) {
    return SetComponentNamed<SetMovieClipNamed>(call);
}

// hud.setMovieExternalClip ( hComponent, sMoviePath ): the same with a movie opened from a file outside the pack
// (the player confines a plain name to the data folder); an empty path makes no movie and answers false.
template <class Call>
int SetMovieExternalClip(Call& call) {
    return SetComponentNamed<SetMovieExternalClipAt>(call);
}

// The movie of a movie component that holds one; null for anything else.
template <class Call>
MOVMovie* MovieOf(const Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr && component->type == kComponentTypeMovie ? component->GetMovie() : nullptr;
}

// Progress 0 .. 255; the playback cursor in milliseconds.
template <class Call>
int GetMovieBufferingProgress(Call& call) {
    MOVMovie* movie = MovieOf(call);
    return call.ReturnNumber(movie != nullptr ? movie->GetBufferingProgress() * 255.0f : 0.0f);
}
template <class Call>
int GetMoviePlaybackProgress(Call& call) {
    MOVMovie* movie = MovieOf(call);
    return call.ReturnNumber(movie != nullptr ? movie->GetPlaybackProgress() * 255.0f : 0.0f);
}
template <class Call>
int GetMoviePlaybackCursor(Call& call) {
    const MOVMovie* movie = MovieOf(call);
    return call.ReturnNumber(movie != nullptr ? movie->GetPlaybackCursor() * 1000.0f : 0.0f);
}

// hud.setMovieTransparentColor ( hComponent, nRed, nGreen, nBlue, nTolerance ): a negative tolerance (as a 16-bit
// integer) clears the colour key; else the key is the three bytes with the tolerance's byte in place of alpha.
template <class Call>
int SetMovieTransparentColor(Call& call) {
    MOVMovie* movie = MovieOf(call);
    if (movie == nullptr) return call.ReturnNothing();
    if (static_cast<int16_t>(static_cast<uint32_t>(call.Integer(5))) < 0) {
        movie->ClearTransparentColor();
    } else {
        movie->SetTransparentColor(call.Color(2));
    }
    return call.ReturnNothing();
}

template <typename Result, Result (MOVMovie::*Operation)(), class Call>
int MovieOperation(Call& call) {
    if (MOVMovie* movie = MovieOf(call)) (movie->*Operation)();
    return call.ReturnNothing();
}

// hud.setRenderMap ( hComponent, sRenderMap ): the render map of that name, qualified by the running model's
// folders; an empty name removes it, a name that finds none keeps the current one. hud.setPixelMap: the same
// with a pixel map. No result.
template <void (*SetNamed)(HUDElement&, const char*), class Call>
int SetMapNamed(Call& call) {
    if (HUDElement* component = call.Component(1)) SetNamed(*component, call.Text(2));
    return call.ReturnNothing();
}
template <class Call>
int SetRenderMap(Call& call) {
    return SetMapNamed<SetRenderMapNamed>(call);
}
template <class Call>
int SetPixelMap(Call& call) {
    return SetMapNamed<SetPixelMapNamed>(call);
}

template <class Call>
int GetRenderMapName(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnResourceName(component != nullptr ? component->GetRenderMap() : nullptr);
}

template <class Call>
int GetPixelMapName(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnResourceName(component != nullptr ? component->GetPixelMap() : nullptr);
}

template <class Call>
int GetPixelMap(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnHandle(kAIHandleKindPixelMap, component != nullptr ? component->GetPixelMap() : nullptr);
}

// --- Offscreen outputs ---

// hud.setComponentOffscreenOutput ( hComponent, sRenderMap ): a root component moves into the output of that
// name (qualified by the running model's folders, made on demand), or back to the screen for an empty name.
// False for a component inside a container.
template <class Call>
int SetComponentOffscreenOutput(Call& call) {
    return SetComponentNamed<SetOffscreenOutputNamed>(call);
}

// hud.enableOffscreenOutput ( hUser, sRenderMap, bEnabled ): the output is looked up by the name as given.
template <class Call>
int EnableOffscreenOutput(Call& call) {
    HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && EnableOffscreenOutputNamed(*tree, call.Text(2), call.Boolean(3)));
}

// --- Defaults ---

// hud.setDefaultFont ( hUser, sFont ): as setSoundBank, with a font. A plug-in reaches a remote user's HUD too.
template <class Call>
int SetDefaultFont(Call& call) {
    HUDTree* tree = Call::kIsScript ? call.TreeOrLocalPlayers(1) : call.TreeOfAnyUserOrLocalPlayers(1);
    return call.ReturnBoolean(tree != nullptr && SetDefaultFontNamed(*tree, call.Text(2)));
}

template <class Call>
int GetDefaultFontName(Call& call) {
    const HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnResourceName(tree != nullptr ? tree->GetDefaultFont() : nullptr);
}

template <class Call>
int SetDefaultTextShadowColor(Call& call) {
    if (HUDTree* tree = call.TreeOrLocalPlayers(1)) tree->SetDefaultTextShadowColor(call.Color(2));
    return call.ReturnNothing();
}

template <class Call>
int GetDefaultTextShadowColor(Call& call) {
    const HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnColor(tree != nullptr ? tree->GetDefaultTextShadowColor() : 0u);
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
