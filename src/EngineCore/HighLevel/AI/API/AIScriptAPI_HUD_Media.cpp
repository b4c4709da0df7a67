// The routines the hud package's cursor, sound, movie, map, output and default functions (AIScriptAPI_HUD_Media.h)
// share: sounds of the HUD's bank, movies, maps, outputs, the default font and the sound bank by name.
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

// A movie made by the player (one reference for this call) given to the component; false when none was made.
bool SetComponentMovie(HUDElement* component, MOVMovie* movie) {
    if (movie == nullptr) return false;
    component->SetMovie(movie);
    movie->Release();
    return true;
}

}  // namespace

// --- Routines the functions share ---

const Resource* SoundOf(const HUDTree& tree, uint32_t number) {
    const SoundBank* bank = tree.GetSoundBank();
    return bank != nullptr ? bank->GetSound(number) : nullptr;
}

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

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
