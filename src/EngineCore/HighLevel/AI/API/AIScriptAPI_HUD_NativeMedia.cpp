// The hud natives of a user's HUD as a whole and of single objects' lifetimes: validity, destruction (the handles
// of what is destroyed name nothing afterwards), the initial action, the default font and text shadow colour,
// the focus, the sounds of the HUD's bank (volumes as bytes, fade times in milliseconds, optional) and the
// cursor's place in percent of the viewport; the movie of a movie component and the maps components show.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

namespace {

using namespace HUDScript;

template <void (HUDTree::*Operation)(int32_t, float)>
int SoundOperation(Call& call) {
    if (HUDTree* tree = call.Tree(1)) (tree->*Operation)(call.Integer(2), call.OptionalFadeTime(3));
    return 0;
}

template <bool (HUDTree::*Query)(int32_t) const>
int SoundQuery(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && (tree->*Query)(call.Integer(2)));
}

// The movie of a movie component that holds one; null for anything else.
MOVMovie* MovieOf(const Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr && component->type == kComponentTypeMovie ? component->GetMovie() : nullptr;
}

template <typename Result, Result (MOVMovie::*Operation)()>
int MovieOperation(Call& call) {
    if (MOVMovie* movie = MovieOf(call)) (movie->*Operation)();
    return 0;
}

}  // namespace

int Call::ReturnResourceName(const Resource* resource) {
    return resource != nullptr ? ReturnString(resource->GetName()) : ReturnString("");
}

// --- Validity and destruction ---

int CheckValidity(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && tree->CheckValidity());
}

int DestroyComponent(Call& call) {
    if (HUDElement* component = call.Component(1)) DestroyAndForget(component);
    return 0;
}

int DestroyAction(Call& call) {
    if (HUDAction* action = call.Action(1)) DestroyAndForget(action);
    return 0;
}

int DestroyTimer(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) DestroyAndForget(timer);
    return 0;
}

// --- Defaults and focus ---

int SetInitialAction(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    HUDAction* action = tree != nullptr ? call.Action(2) : nullptr;
    if (action != nullptr) tree->SetInitialAction(action);
    return 0;
}

int GetDefaultFontName(Call& call) {
    const HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnResourceName(tree != nullptr ? tree->GetDefaultFont() : nullptr);
}

int SetDefaultTextShadowColor(Call& call) {
    if (HUDTree* tree = call.TreeOrLocalPlayers(1)) tree->SetDefaultTextShadowColor(call.Color(2));
    return 0;
}

int GetDefaultTextShadowColor(Call& call) {
    const HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnColor(tree != nullptr ? tree->GetDefaultTextShadowColor() : 0u);
}

int SetFocus(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && component->GetTree()->SetFocus(component));
}

// --- Sounds ---

int GetSoundBankName(Call& call) {
    const HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnResourceName(tree != nullptr ? tree->GetSoundBank() : nullptr);
}

int PlaySound(Call& call) {
    if (HUDTree* tree = call.Tree(1)) {
        tree->PlaySound(call.Integer(2), VolumeOf(call.Number(3)), call.Boolean(4), call.OptionalFadeTime(5));
    }
    return 0;
}

int PauseSound(Call& call) { return SoundOperation<&HUDTree::PauseSound>(call); }
int ResumeSound(Call& call) { return SoundOperation<&HUDTree::ResumeSound>(call); }
int StopSound(Call& call) { return SoundOperation<&HUDTree::StopSound>(call); }

int StopAllSounds(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->StopAllSounds(call.OptionalFadeTime(2));
    return 0;
}

int SetSoundVolume(Call& call) {
    if (HUDTree* tree = call.Tree(1)) {
        tree->SetSoundVolume(call.Integer(2), VolumeOf(call.Number(3)), call.OptionalFadeTime(4));
    }
    return 0;
}

int GetSoundPlaybackProgress(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnNumber(tree != nullptr ? tree->GetSoundPlaybackProgress(call.Integer(2)) * 255.0f : 0.0f);
}

int IsSoundPlaying(Call& call) { return SoundQuery<&HUDTree::IsSoundPlaying>(call); }
int IsSoundPaused(Call& call) { return SoundQuery<&HUDTree::IsSoundPaused>(call); }

// --- Cursor ---

int SetCursorPosition(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->SetCursorPosition(call.PercentPoint(2));
    return 0;
}

// 50, 50 without a local user.
int GetCursorPosition(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnPoint(UnitToPercentPoint(tree != nullptr ? tree->GetCursorPosition() : Vector2(0.0f, 0.0f)));
}

// The name of the bank's sound of that number; "" for a sound it lacks.
int GetSoundName(Call& call) {
    const HUDTree* tree = call.Tree(1);
    const SoundBank* bank = tree != nullptr ? tree->GetSoundBank() : nullptr;
    if (bank == nullptr) return call.ReturnString("");
    const int32_t number = call.Integer(2);
    return call.ReturnResourceName(number >= 0 ? bank->GetSound(static_cast<uint32_t>(number)) : nullptr);
}

// --- Movies and maps ---

int GetMovieBufferingProgress(Call& call) {
    MOVMovie* movie = MovieOf(call);
    return call.ReturnNumber(movie != nullptr ? movie->GetBufferingProgress() * 255.0f : 0.0f);
}

int GetMoviePlaybackProgress(Call& call) {
    MOVMovie* movie = MovieOf(call);
    return call.ReturnNumber(movie != nullptr ? movie->GetPlaybackProgress() * 255.0f : 0.0f);
}

// Milliseconds.
int GetMoviePlaybackCursor(Call& call) {
    const MOVMovie* movie = MovieOf(call);
    return call.ReturnNumber(movie != nullptr ? movie->GetPlaybackCursor() * 1000.0f : 0.0f);
}

// A tolerance 0 .. 255 in the key's lowest byte; a negative one (as a 16-bit value) clears the key.
int SetMovieTransparentColor(Call& call) {
    MOVMovie* movie = MovieOf(call);
    if (movie == nullptr) return 0;
    const int16_t tolerance = static_cast<int16_t>(static_cast<uint32_t>(call.Integer(5)));
    if (tolerance < 0) {
        movie->ClearTransparentColor();
    } else {
        movie->SetTransparentColor(call.Color(2));
    }
    return 0;
}

int PlayMovie(Call& call) { return MovieOperation<bool, &MOVMovie::Play>(call); }
int PauseMovie(Call& call) { return MovieOperation<void, &MOVMovie::Pause>(call); }
int StopMovie(Call& call) { return MovieOperation<void, &MOVMovie::Stop>(call); }

int GetRenderMapName(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnResourceName(component != nullptr ? component->GetRenderMap() : nullptr);
}

int GetPixelMapName(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnResourceName(component != nullptr ? component->GetPixelMap() : nullptr);
}

int GetPixelMap(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnHandle(kAIHandleKindPixelMap, component != nullptr ? component->GetPixelMap() : nullptr);
}

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
