// The client's pointer cursors: made once on the main render target's display, and chosen every frame from the
// local users' HUDs (their cursor shape, whether they show the cursor and whether the pointer is over them).
#include "ClientCore/Engine/ClientEngine.h"

#include "ClientCore/Engine/ClientSession.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::g_x;
using EngineCore::GamePlayer;
using EngineCore::GFXRenderTarget;
using EngineCore::HUDTree;

namespace {

// The X11 font cursor shapes.
constexpr unsigned int kArrowShape = 2;
constexpr unsigned int kCrossShape = 34;
constexpr unsigned int kHandShape = 58;
constexpr unsigned int kWaitShape = 150;
constexpr unsigned int kIBeamShape = 152;

// The main render target when it has a display and a window.
const GFXRenderTarget* WindowTarget(const EngineCore::Kernel* kernel) {
    const GFXRenderTarget* target = kernel != nullptr ? kernel->GetMainRenderTarget() : nullptr;
    if (target == nullptr || target->GetDisplay() == nullptr || target->GetWindow() == 0) return nullptr;
    return target;
}

}  // namespace

void ClientEngine::CreateCursors() {
    const GFXRenderTarget* target = WindowTarget(m_kernel);
    if (target == nullptr) return;
    Display* display = static_cast<Display*>(target->GetDisplay());
    if (m_blankCursor == 0) {
        // A 1 x 1 bitmap whose only bit is 0, as both the source and the mask: nothing is drawn.
        static const char kBits[1] = {0};
        const Pixmap bitmap = g_x->XCreateBitmapFromData(display, target->GetWindow(), kBits, 1, 1);
        if (bitmap != 0) {
            XColor black = {};
            m_blankCursor = g_x->XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
            g_x->XFreePixmap(display, bitmap);
        }
    }
    const struct {
        unsigned long& cursor;
        unsigned int shape;
    } fontCursors[] = {{m_arrowCursor, kArrowShape}, {m_handCursor, kHandShape},   {m_ibeamCursor, kIBeamShape},
                       {m_crossCursor, kCrossShape}, {m_waitCursor, kWaitShape}};
    for (const auto& entry : fontCursors) {
        if (entry.cursor == 0) entry.cursor = g_x->XCreateFontCursor(display, entry.shape);
    }
    m_definedCursor = 0;
}

bool ClientEngine::UpdateCursor() {
    const GFXRenderTarget* target = WindowTarget(m_kernel);
    if (target == nullptr) return false;
    unsigned long chosen = m_arrowCursor;
    if (m_clientType == kClientTypeOptionsPanel || m_clientType == kClientTypeAboutPanel) {
        chosen = m_arrowCursor;
    } else if ((m_stopRequested || m_gameEnded) && m_state == kClientStateApplicationRunning) {
        m_cursorVisible = true;
    } else {
        if (m_clientSession == nullptr || m_game == nullptr) return false;
        m_hudCursorShown = false;
        bool counted = false;
        uint8_t shape = HUDTree::kCursorShapeDefault;
        const EngineCore::INPDevice* input = m_kernel->GetInputDevice();
        const bool active = input != nullptr && input->IsInputActive();
        for (uint32_t i = 0; active && i < m_game->GetPlayerCount(); ++i) {
            const GamePlayer* user = m_game->GetPlayerAt(i);
            if (user == nullptr || !user->IsLocal()) continue;
            const HUDTree* hud = user->GetHUDTree();
            if (hud == nullptr || !hud->IsMouseInside()) continue;
            counted = true;
            if (!hud->IsCursorVisible()) continue;
            m_hudCursorShown = true;
            if (hud->GetCursorShape() != HUDTree::kCursorShapeDefault) shape = hud->GetCursorShape();
        }
        if (m_hudCursorShown) {
            m_cursorVisible = true;
            switch (shape) {
                case HUDTree::kCursorShapeHandPointing: chosen = m_handCursor; break;
                case HUDTree::kCursorShapeCross: chosen = m_crossCursor; break;
                case HUDTree::kCursorShapeWaiting: chosen = m_waitCursor; break;
                case HUDTree::kCursorShapeIBeam: chosen = m_ibeamCursor; break;
                default: chosen = m_arrowCursor; break;
            }
        } else if (counted) {
            m_cursorVisible = false;
            chosen = m_blankCursor;
        } else {
            m_hudCursorShown = true;
            m_cursorVisible = true;
        }
    }
    // The window keeps the cursor defined on it: only a change is sent.
    if (chosen != m_definedCursor || target->GetWindow() != m_definedWindow) {
        g_x->XDefineCursor(static_cast<Display*>(target->GetDisplay()), target->GetWindow(), chosen);
        m_definedCursor = chosen;
        m_definedWindow = target->GetWindow();
    }
    return true;
}

void ClientEngine::RestoreCursor() {
    const GFXRenderTarget* target = WindowTarget(m_kernel);
    if (target == nullptr || m_arrowCursor == 0) return;
    g_x->XDefineCursor(static_cast<Display*>(target->GetDisplay()), target->GetWindow(), m_arrowCursor);
    m_definedCursor = m_arrowCursor;
    m_definedWindow = target->GetWindow();
}

void ClientEngine::FreeBlankCursor() {
    if (m_blankCursor == 0) return;
    const GFXRenderTarget* target = WindowTarget(m_kernel);
    if (target != nullptr) g_x->XFreeCursor(static_cast<Display*>(target->GetDisplay()), m_blankCursor);
    if (m_definedCursor == m_blankCursor) m_definedCursor = 0;
    m_blankCursor = 0;
}

}  // namespace ClientCore
}  // namespace Nalvora
