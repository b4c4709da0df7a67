// The client engine's host window, view rectangle, full-screen state, and the options it applies to the
// services and receives from the games.
#include "ClientCore/Engine/ClientEngine.h"

#include <cstring>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// The socket time-out that kOptionNetworkSocketTimeout with the value 0 gives.
constexpr uint32_t kOptionSocketTimeoutDefault = 60;

// Passes a missing network manager on as a null result, so callers need a single test before using
// the HTTP manager.
HTTPConnectionManager* GetHTTP(NetworkManager* network) {
    return network != nullptr ? network->GetHTTPConnectionManager() : nullptr;
}

}  // namespace

// Records the window and its edges, then hands them to the input device if that can take them now.
// Without options nothing is recorded at all. In full screen the values are kept but the input
// device is left alone.
void ClientEngine::SetWindow(ClientWindow window, int32_t top, int32_t left, int32_t bottom, int32_t right) {
    if (m_options == nullptr) return;
    m_window = window;
    // The rectangle is kept from the first call on: the input device takes it with the graphic device (the
    // first pack), and a window that is not viewable, or not focused, is then not polled.
    m_viewTop = top;
    m_viewLeft = left;
    m_viewBottom = bottom;
    m_viewRight = right;
    GFXDevice* device = m_kernel != nullptr ? m_kernel->GetGraphicDevice() : nullptr;
    INPDevice* input = m_kernel != nullptr ? m_kernel->GetInputDevice() : nullptr;
    // Before the graphic device, the input device has no display to poll: it gets the window with the first pack.
    if (device == nullptr || !device->IsInitialized() || input == nullptr || m_options->IsFullscreen() ||
        !input->IsInitialized()) {
        return;
    }
    input->SetWindow(window);
    // The edges become a position and a size, with left before top: top 10, left 20, bottom 490,
    // right 660 gives position (20, 10) and size 640 by 480. The casts keep 16 bits, so right and
    // bottom must not be less than left and top.
    input->SetWindowRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<uint16_t>(right - left),
                         static_cast<uint16_t>(bottom - top));
    input->EnableMouse();
    input->EnableKeyboard();
    input->ScanJoysticks();
}

// The first call for a window only stores its view in the options. A later call with the same
// window also moves and resizes the device's window render target, provided the device is
// initialized, not in full screen, and the view really changed.
void ClientEngine::SetViewport(ClientWindow window, int32_t top, int32_t left, int32_t bottom, int32_t right) {
    if (m_options == nullptr) return;
    const bool newWindow = window != m_viewportWindow;
    // Must be read before the setters below overwrite the values. Both arrays hold x, y, width,
    // height in that order, which the memcmp relies on.
    const uint16_t previous[4] = {m_options->GetViewportX(), m_options->GetViewportY(),
                                  m_options->GetViewportWidth(), m_options->GetViewportHeight()};
    m_viewportWindow = window;
    m_options->SetViewportX(left);
    m_options->SetViewportY(top);
    m_options->SetViewportWidth(right - left);
    m_options->SetViewportHeight(bottom - top);
    // A new window only records its view; the device's window surface follows changes of the same window.
    if (newWindow) return;
    GFXDevice* device = m_kernel != nullptr ? m_kernel->GetGraphicDevice() : nullptr;
    if (device == nullptr || !device->IsInitialized() || m_options->IsFullscreen()) return;
    const uint16_t current[4] = {m_options->GetViewportX(), m_options->GetViewportY(), m_options->GetViewportWidth(),
                                 m_options->GetViewportHeight()};
    GFXRenderTarget* target = device->GetWindowRenderTarget();
    if (target == nullptr || std::memcmp(previous, current, sizeof(current)) == 0) return;
    // The signed cast brings back positions left of or above the origin: a stored 65528 becomes
    // -8.
    target->SetWindowPosition(static_cast<int16_t>(current[0]), static_cast<int16_t>(current[1]));
    target->SetWindowSize(current[2], current[3]);
}

// Before the graphic device is initialized, the wish is only stored in the options. Afterwards the
// device is switched, but only when the state the options report has changed.
void ClientEngine::SetFullscreen(bool on) {
    if (m_options == nullptr) return;
    GFXDevice* device = m_kernel != nullptr ? m_kernel->GetGraphicDevice() : nullptr;
    if (device == nullptr || !device->IsInitialized()) {
        m_options->SetFullscreen(on);
        return;
    }
    const bool before = m_options->IsFullscreen();
    m_options->SetFullscreen(on);
    // Read back instead of using the argument, so the switch follows what the options report after
    // the request.
    const bool after = m_options->IsFullscreen();
    if (before != after) SwitchDevice(after);
}

// Starts from the device's actual state, not the stored option, and does nothing until the device
// is initialized.
void ClientEngine::ToggleFullscreen() {
    GFXDevice* device = m_kernel != nullptr ? m_kernel->GetGraphicDevice() : nullptr;
    if (m_options == nullptr || device == nullptr || !device->IsInitialized()) return;
    m_options->SetFullscreen(!device->IsFullscreen());
    if (m_options->IsFullscreen() != device->IsFullscreen()) SwitchDevice(m_options->IsFullscreen());
}

// Acts on the present sound device only; a call made before there is one is not remembered.
void ClientEngine::DisableAudio() {
    SNDDevice* sound = m_kernel != nullptr ? m_kernel->GetSoundDevice() : nullptr;
    if (sound != nullptr) sound->SelectBackend(kSNDBackendNone);
}

// Gives the edges last stored by SetWindow, not the view set through SetViewport.
void ClientEngine::GetViewRect(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) const {
    top = m_viewTop;
    left = m_viewLeft;
    bottom = m_viewBottom;
    right = m_viewRight;
}

void ClientEngine::ApplyNetworkOptions() {
    if (m_options == nullptr || m_cacheManager == nullptr) return;
    m_cacheManager->SetEmptyCacheOnQuit(m_options->GetEmptyCacheOnQuit());
    // A stream count of 0 turns revalidation off.
    m_cacheManager->SetRevalidate(m_options->GetDownloadStreams() != 0);
}

// Static callback: the engine arrives through the data pointer. Each case tests the service it
// needs, and a change whose service is absent is dropped, not kept for later.
void ClientEngine::OnGameOptionChanged(Game*, uint32_t id, uint32_t value, void* data) {
    ClientEngine* engine = static_cast<ClientEngine*>(data);
    if (engine == nullptr || id > kOptionNetworkSocketTimeout) return;
    switch (id) {
        case kOptionFullscreen:
            // ClientOptions::SetFullscreen may write the state back, as 1 or 0, to the first
            // game's same option.
            engine->SetFullscreen(value != 0);
            break;
        case kOptionNetworkStreams: {
            // The low 16 bits are taken as a signed count: 4 stays 4, while 0xFFFF becomes -1,
            // which turns revalidation off and reaches the HTTP manager as -1.
            const int16_t streams = static_cast<int16_t>(value & 0xFFFFu);
            if (engine->m_cacheManager != nullptr) engine->m_cacheManager->SetRevalidate(streams > 0);
            if (HTTPConnectionManager* http = GetHTTP(engine->m_networkManager)) http->SetMaxActive(streams);
            break;
        }
        case kOptionViewportRotation:
            if (engine->m_options != nullptr) engine->m_options->SetViewportRotation(value);
            break;
        case kOptionFullscreenWidth:
            // Only stored here, as is the height below; neither case switches the device.
            if (engine->m_options != nullptr) engine->m_options->SetResWidth(static_cast<int32_t>(value));
            break;
        case kOptionFullscreenHeight:
            if (engine->m_options != nullptr) engine->m_options->SetResHeight(static_cast<int32_t>(value));
            break;
        case kOptionNetworkStreamsUseBrowser:
            if (HTTPConnectionManager* http = GetHTTP(engine->m_networkManager)) http->SetUseHostTransfers(value != 0);
            break;
        case kOptionNetworkSocketTimeout:
            if (engine->m_networkManager != nullptr) {
                // A value of 30 is passed as it is, while 0 becomes 60, so the network manager
                // never receives 0 from here.
                engine->m_networkManager->SetSocketTimeout(value != 0 ? value : kOptionSocketTimeoutDefault);
            }
            break;
        default:
            break;
    }
}

}  // namespace ClientCore
}  // namespace Nalvora
