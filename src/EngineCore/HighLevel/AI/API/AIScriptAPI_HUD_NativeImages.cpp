// The hud natives that give components their pictures by name: the background image, a label's icon, a check's
// two icons, a slider's thumb, a movie component's movie (from the pack, or from a file outside it), and the render
// map or pixel map a component shows. An empty name clears the picture; a name the factory does not have keeps the
// one held, except for movies, which are removed before the new one is asked for.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

using namespace HUDScript;

int SetComponentBackgroundImage(Call& call) { return SetComponentNamed<SetBackgroundImageNamed>(call); }

// No slot: plug-ins cannot reach it.
int SetLabelIcon(Call& call) { return SetComponentNamed<SetIconNamed>(call); }

// Sliders only.
int SetSliderThumbImage(Call& call) {
    HUDElement* slider = call.Component(1);
    return call.ReturnBoolean(slider != nullptr && slider->type == kComponentTypeSlider &&
                              SetIconNamed(*slider, call.Text(2)));
}

int SetCheckIcons(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && SetCheckIconsNamed(*component, call.Text(2), call.Text(3)));
}

int SetMovieClip(Call& call) { return SetComponentNamed<SetMovieClipNamed>(call); }

int SetMovieExternalClip(Call& call) { return SetComponentNamed<SetMovieExternalClipAt>(call); }

int SetRenderMap(Call& call) {
    if (HUDElement* component = call.Component(1)) SetRenderMapNamed(*component, call.Text(2));
    return 0;
}

int SetPixelMap(Call& call) {
    if (HUDElement* component = call.Component(1)) SetPixelMapNamed(*component, call.Text(2));
    return 0;
}

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
