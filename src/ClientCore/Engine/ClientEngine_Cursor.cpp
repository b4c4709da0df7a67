// The client's pointer cursors: each made once on the main render target's display at its first use, and chosen
// every frame from the local users' HUDs (their cursor shape, whether they show the cursor and whether the
// pointer is over them).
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

// The X11 font cursor shapes, and 0 for the blank cursor.
constexpr unsigned int kBlankShape = 0;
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

// The cursor in the slot, made on the display at its first use: the X11 font cursor of the shape, or for shape
// 0 the blank cursor (a 1 x 1 bitmap whose only bit is 0, as both the source and the mask: nothing is drawn).
unsigned long CursorInSlot(Display* display, Window window, unsigned long& slot, unsigned int shape) {
    if (slot != 0) return slot;
    if (shape != kBlankShape) {
        slot = g_x->XCreateFontCursor(display, shape);
        return slot;
    }
    static const char kBits[1] = {0};
    const Pixmap bitmap = g_x->XCreateBitmapFromData(display, window, kBits, 1, 1);
    if (bitmap != 0) {
        XColor black = {};
        slot = g_x->XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
        g_x->XFreePixmap(display, bitmap);
    }
    return slot;
}

}  // namespace

void ClientEngine::CreateCursors() {
    // Each cursor is made at its first use (UpdateCursor): a themed cursor costs file reads and server work,
    // and most runs show one or two shapes. Nothing is defined on the window yet.
    m_definedCursor = 0;
}

bool ClientEngine::UpdateCursor() {
    const GFXRenderTarget* target = WindowTarget(m_kernel);
    if (target == nullptr) return false;
    unsigned long* chosen = &m_arrowCursor;
    unsigned int chosenShape = kArrowShape;
    if (m_clientType == kClientTypeOptionsPanel || m_clientType == kClientTypeAboutPanel) {
        chosen = &m_arrowCursor;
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
            const struct {
                uint8_t hudShape;
                unsigned long* slot;
                unsigned int shape;
            } kinds[] = {{HUDTree::kCursorShapeHandPointing, &m_handCursor, kHandShape},
                         {HUDTree::kCursorShapeCross, &m_crossCursor, kCrossShape},
                         {HUDTree::kCursorShapeWaiting, &m_waitCursor, kWaitShape},
                         {HUDTree::kCursorShapeIBeam, &m_ibeamCursor, kIBeamShape}};
            for (const auto& kind : kinds) {
                if (kind.hudShape != shape) continue;
                chosen = kind.slot;
                chosenShape = kind.shape;
            }
        } else if (counted) {
            m_cursorVisible = false;
            chosen = &m_blankCursor;
            chosenShape = kBlankShape;
        } else {
            m_hudCursorShown = true;
            m_cursorVisible = true;
        }
    }
    // The window keeps the cursor defined on it: only a change is sent.
    Display* display = static_cast<Display*>(target->GetDisplay());
    const unsigned long cursor = CursorInSlot(display, target->GetWindow(), *chosen, chosenShape);
    if (cursor != m_definedCursor || target->GetWindow() != m_definedWindow) {
        g_x->XDefineCursor(display, target->GetWindow(), cursor);
        m_definedCursor = cursor;
        m_definedWindow = target->GetWindow();
    }
    return true;
}

void ClientEngine::RestoreCursor() {
    const GFXRenderTarget* target = WindowTarget(m_kernel);
    if (target == nullptr) return;
    Display* display = static_cast<Display*>(target->GetDisplay());
    const unsigned long arrow = CursorInSlot(display, target->GetWindow(), m_arrowCursor, kArrowShape);
    g_x->XDefineCursor(display, target->GetWindow(), arrow);
    m_definedCursor = arrow;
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
