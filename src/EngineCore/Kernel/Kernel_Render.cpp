// The Kernel's frame drawing, its renderer, context-loss handling and the lists of buffers and textures.
#include "EngineCore/Kernel/Kernel.h"

#include <new>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Below this a viewport's width or height counts as empty.
constexpr float kMinimumViewportSize = 1e-6f;

// Writes the user's viewport (x, y, w, h) into the target as the game's viewport rotation maps it; an
// unknown rotation leaves the target's rectangle as it was.
void WriteRotatedViewport(GFXRenderTarget* target, const float* viewport, uint32_t rotation) {
    // The four values are fractions of the whole target, so 1.0 is its far edge, and 1.0f - y - h
    // is the gap left beyond the rectangle. The quarter turns (1 and 3) also swap width and
    // height.
    const float x = viewport[0];
    const float y = viewport[1];
    const float w = viewport[2];
    const float h = viewport[3];
    switch (rotation) {
        case 0:
            target->SetViewport(x, y, w, h);
            break;
        case 1:
            // With a viewport of (0, 0, 1, 0.5), rotation 1 writes (0.5, 0, 0.5, 1), rotation 2
            // writes (0, 0.5, 1, 0.5) and rotation 3 writes (0, 0, 0.5, 1).
            target->SetViewport(1.0f - y - h, x, h, w);
            break;
        case 2:
            target->SetViewport(1.0f - x - w, 1.0f - y - h, w, h);
            break;
        case 3:
            target->SetViewport(y, 1.0f - x - w, h, w);
            break;
        default:
            break;
    }
}

// Removes the first entry equal to the item, keeping the order of the others.
template <typename T>
void RemoveFirst(Array<T*>& list, T* item) {
    // Entries are compared as pointers. An item that is not in the list changes nothing, and one
    // registered twice keeps its second entry until the next call.
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == item) {
            list.RemoveAt(i);
            return;
        }
    }
}

}  // namespace

// --- The renderer ---

Renderer* Kernel::GetRenderer() {
    // An existing renderer is answered before the device is looked at, so a non-null result does
    // not prove that the device is ready. Without one, the renderer is made on the first call that
    // finds an initialized device; earlier calls answer null and a later call tries again.
    if (m_renderer) return m_renderer;
    if (m_graphicDevice == nullptr || !m_graphicDevice->IsInitialized()) return nullptr;
    m_renderer = Memory::New<Renderer>(kMemoryTagNone);
    if (m_renderer == nullptr) return nullptr;
    // Set only for a renderer made here; DestroyRenderer deletes nothing else.
    m_ownsRenderer = true;
    return m_renderer;
}

// Both members are reset whoever owned the renderer, so a second call does nothing and the next
// GetRenderer can make a new one.
void Kernel::DestroyRenderer() {
    if (m_ownsRenderer) Memory::Delete(kMemoryTagNone, m_renderer);
    m_renderer = nullptr;
    m_ownsRenderer = false;
}

// DestroyRenderer leaves the ownership flag false, so the renderer passed in stays the caller's to
// delete and must live as long as it is set here. Passing null makes GetRenderer create its own
// again.
void Kernel::SetRendererForTests(Renderer* renderer) {
    DestroyRenderer();
    m_renderer = renderer;
}

// --- The frame ---

void Kernel::Render(bool presentFirst) {
    // Returning here leaves m_hasRenderFailed as the last frame set it. The returns further down
    // come after the reset, so a missing target or renderer does not count as a failed frame.
    if (!m_isInitialized || m_isStopping) return;
    m_hasRenderFailed = false;
    if (m_mainRenderTarget == nullptr) {
        Log::Warning(kLogCategoryRendering, "Kernel::Render ( ) failed : main render target not set");
        return;
    }
    Renderer* renderer = GetRenderer();
    if (renderer == nullptr) {
        Log::Warning(kLogCategoryRendering, "Kernel::Render ( ) failed : main renderer not set");
        return;
    }
    // Needed although GetRenderer succeeded: a renderer that already existed is returned without a
    // check of the device.
    if (m_graphicDevice == nullptr || !m_graphicDevice->IsInitialized()) return;

    // Pending and deferred resources are brought up to date before the target changes and anything
    // is drawn, so this frame can already use what they finish.
    if (m_resourceFactory) {
        m_resourceFactory->UpdatePendingResources();
        m_resourceFactory->UpdateDeferredResources();
    }

    // Held while the main target is current, so that it is still there to be restored.
    GFXRenderTarget* previousTarget = m_graphicDevice->GetRenderTarget();
    if (previousTarget) previousTarget->AddRef();
    m_graphicDevice->SetRenderTarget(m_mainRenderTarget);

    // Without a game the default scene fills in. With presentFirst, Present shows what was drawn
    // before this call, and the scene drawn now waits for a later Present.
    if (m_currentGame == nullptr) {
        if (presentFirst) {
            m_graphicDevice->Present();
            renderer->Render(m_defaultScene, true);
        } else {
            renderer->Render(m_defaultScene, true);
            m_graphicDevice->Present();
        }
    } else {
        // Declared outside the try so that the handler can reach them. The array holds nothing
        // usable until viewportSaved is true.
        float savedViewport[4];
        bool viewportSaved = false;
        try {
            RenderCurrentGame(renderer, presentFirst, savedViewport, viewportSaved);
        } catch (...) {
            // A driver or the renderer failed mid-frame: fall back to the simplest graphics and mark the
            // frame failed for the host. What the drawing had not done, the present included, is skipped.
            Log::Warning(kLogCategoryDebug, "Unhandled exception during render... please update your drivers.");
            // Programs stay on only where the device reports no fixed-function pipeline, since
            // nothing could be drawn there without them. Where it has one, both kinds of program
            // are turned off.
            const bool usePrograms = m_graphicDevice->GetCaps().hasFixedFunctionPipeline == 0;
            m_graphicDevice->SetUseVertexPrograms(usePrograms);
            m_graphicDevice->SetUseFragmentPrograms(usePrograms);
            if (ShadowRenderer* shadows = renderer->GetShadowRenderer()) shadows->SetEnabled(false);
            // The users' viewports must not stay on the main target for the frames that follow.
            if (viewportSaved) m_mainRenderTarget->SetViewport(savedViewport);
            m_hasRenderFailed = true;
        }
    }

    // Reached after a caught exception too. The old target is set back before the reference is
    // given up, because that Release may be the last one.
    m_graphicDevice->SetRenderTarget(previousTarget);
    if (previousTarget) previousTarget->Release();
}

// Draws one of three things: the overlay movie when its name is set, else the users' views when
// rendering is enabled, else nothing. The last two parameters are filled only on the way to the
// users' views, and let Render put the viewport back if an exception leaves this method early.
void Kernel::RenderCurrentGame(Renderer* renderer, bool presentFirst, float savedViewport[4], bool& viewportSaved) {
    Game* game = m_currentGame;
    const String& movieName = game->GetOverlayMovieName();
    MOVMovie* movie = game->GetOverlayMovie();
    const bool renderingEnabled = game->GetOption(kOptionRenderingEnabled) != 0;
    StereoscopicSettings stereo;
    // Only the low eight bits of the option count: 257 gives mode 1, while 256 gives 0, which
    // turns stereoscopic drawing off.
    stereo.mode = static_cast<uint8_t>(game->GetOption(kOptionStereoscopic3DMode) & 0xFF);
    stereo.separation = game->GetOptionFloat(kOptionStereoscopic3DSeparation);
    stereo.convergence = game->GetOptionFloat(kOptionStereoscopic3DConvergence);
    stereo.centerOffset[0] = game->GetOptionFloat(kOptionStereoscopic3DDistortionCenterOffsetX);
    stereo.centerOffset[1] = game->GetOptionFloat(kOptionStereoscopic3DDistortionCenterOffsetY);
    for (uint32_t i = 0; i < 4; ++i) {
        // Relies on the four coefficient options having consecutive values, starting at
        // Coefficient0.
        stereo.distortion[i] = game->GetOptionFloat(kOptionStereoscopic3DDistortionCoefficient0 + i);
    }
    stereo.scale[0] = game->GetOptionFloat(kOptionStereoscopic3DDistortionScaleX);
    stereo.scale[1] = game->GetOptionFloat(kOptionStereoscopic3DDistortionScaleY);
    const bool stereoscopic = stereo.mode != 0;

    if (presentFirst) m_graphicDevice->Present();

    // The name alone decides, so a set name hides the users' views even while there is no picture
    // to show yet. The game's movie goes before the player's overlay texture.
    if (!movieName.IsEmpty()) {
        GFXTexture* overlay = m_moviePlayer ? m_moviePlayer->GetOverlayTexture() : nullptr;
        if (movie) {
            renderer->RenderFullScreenMovie(movie);
        } else if (overlay) {
            renderer->RenderFullScreenTexture(overlay);
        }
    } else if (renderingEnabled) {
        game->SendPluginEvent(kPluginEventRenderBegin);
        const float* viewport = m_mainRenderTarget->GetViewport();
        // Copied value by value, because the views below overwrite the target's rectangle. The
        // flag is set after the copy, so a half-filled array is never restored.
        for (uint32_t i = 0; i < 4; ++i) savedViewport[i] = viewport[i];
        viewportSaved = true;

        // With no users a null scene is still rendered once, with the clear argument true.
        if (game->GetRenderPlayerCount() == 0) {
            if (stereoscopic) {
                renderer->RenderStereoscopic(nullptr, stereo, true);
            } else {
                renderer->Render(nullptr, true);
            }
        }
        // The count is read again each turn: a view may change the game's users.
        for (uint32_t i = 0; i < game->GetRenderPlayerCount(); ++i) {
            GamePlayer* user = game->GetRenderPlayerAt(i);
            if (!user->IsRenderingEnabled()) continue;
            // The host draws one display at a time; a refused user ends this frame's views.
            if (m_renderUser.callback) {
                // A disabled user is skipped, but a refused display stops the loop. Without a
                // callback only display 0 is accepted: for users on displays 0, 0, 1, 0 the first
                // two are considered and the fourth is never reached.
                if (!m_renderUser.callback(user->GetDisplay(), m_renderUser.userData)) break;
            } else if (user->GetDisplay() != 0) {
                break;
            }
            const float* userViewport = user->GetViewport();
            if (userViewport[2] < kMinimumViewportSize || userViewport[3] < kMinimumViewportSize) continue;
            WriteRotatedViewport(m_mainRenderTarget, userViewport, game->GetOption(kOptionViewportRotation));

            Scene* scene = user->GetScene();
            user->ApplyRenderCamera();
            HUDTree* hud = user->GetHUDTree();
            // The HUD gets the user's own rectangle, not the rotated one written to the target.
            if (hud) hud->SetViewport(userViewport);
            if (HUDRenderer* hudRenderer = renderer->GetHUDRenderer()) hudRenderer->AddTree(hud);

            if (scene) {
                Object* camera = user->GetRenderCamera();
                scene->SetActiveCamera(camera);
                // The viewers are rebuilt for each view because users may share a scene, and the
                // list would otherwise still hold the entries of the view before.
                Array<Object*>& viewers = scene->GetTerrainViewers();
                viewers.RemoveAll(false);
                if (camera) viewers.Add(camera);
                // Adds the cameras of the other enabled users in the same scene, whatever their
                // display. If users 0 and 1 share a scene and user 2 has another, the lists are
                // cameras 0, 1 for the first view, 1, 0 for the second and 2 for the third.
                for (uint32_t j = 0; j < game->GetRenderPlayerCount(); ++j) {
                    GamePlayer* other = game->GetRenderPlayerAt(j);
                    if (j == i || other->GetScene() != scene || !other->IsRenderingEnabled()) continue;
                    Object* otherCamera = other->GetRenderCamera();
                    if (otherCamera) viewers.Add(otherCamera);
                }
            }

            const bool clear = user->GetClearMode() == kClearModeDefault;
            if (stereoscopic) {
                renderer->RenderStereoscopic(scene, stereo, clear);
            } else {
                renderer->Render(scene, clear);
            }
        }

        // Applied once, after the last view, not once per user.
        if (game->GetOption(kOptionUseAntialiasingFilter) != 0) m_mainRenderTarget->ApplyAntialiasingFilter();
        // Put back before the end event, so plugins find the viewport as it was at the begin
        // event.
        m_mainRenderTarget->SetViewport(savedViewport);
        game->SendPluginEvent(kPluginEventRenderEnd);
    }

    // Runs for all three cases above, so a frame in which nothing was drawn is presented as well.
    if (!presentFirst) m_graphicDevice->Present();
}

// --- Context loss and registration lists ---

bool Kernel::HandleGraphicContextLoss() {
    // Having no device, or one that cannot lose its context, counts as handled; every path answers
    // true.
    if (m_graphicDevice == nullptr || !m_graphicDevice->CanLoseContext()) return true;
    Log::Message(kLogCategoryDebug, "Handling graphic context loss...");
    Renderer* renderer = GetRenderer();
    if (renderer) renderer->ReleaseShadowBuffers();
    // The device gets the Kernel's own lists, so only registered buffers and textures are passed
    // on for restoring. The entries are plain pointers: an object has to leave its list before it
    // is destroyed.
    m_graphicDevice->RestoreAfterContextLoss(m_vertexBuffers.GetCount(), m_vertexBuffers.GetItems(),
                                             m_indexBuffers.GetCount(), m_indexBuffers.GetItems(),
                                             m_textures.GetCount(), m_textures.GetItems());
    return true;
}

// Takes the buffer out of the list without releasing it; a buffer that was never registered is
// ignored. The index buffers and textures below work the same way.
void Kernel::UnregisterVertexBuffer(GFXVertexBuffer* buffer) { RemoveFirst(m_vertexBuffers, buffer); }

void Kernel::UnregisterIndexBuffer(GFXIndexBuffer* buffer) { RemoveFirst(m_indexBuffers, buffer); }

void Kernel::UnregisterTexture(GFXTexture* texture) { RemoveFirst(m_textures, texture); }

}  // namespace EngineCore
}  // namespace Nalvora
