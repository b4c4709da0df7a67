// The game's frame: the restart and quit requests, the time step and its average, the per-user updates, the
// sound listener, the end-of-frame destructions and scene releases, and the frame-time settings.
#include "EngineCore/HighLevel/Game/Game.h"

#include <unistd.h>

#include <cfloat>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

bool Game::Run() {
    Kernel* kernel = Kernel::GetInstance();
    if (m_restartRequested) {
        Stop();
        Start();
        m_restartRequested = false;
    }
    if (m_quitRequested) {
        Stop();
        if (m_quit) m_quit(this, m_quitData);
        m_quitRequested = false;
        return true;
    }
    if (kernel->IsStopping()) return true;

    UpdateFrameTime();
    if (kernel->GetVideoDevice()) kernel->GetVideoDevice()->Update();

    // The overlay movie ends when its platform overlay stopped playing or the movie reached its end.
    MOVPlayer* moviePlayer = kernel->GetMoviePlayer();
    if (!m_overlayMovieName.IsEmpty()) {
        const bool platformEnded =
            moviePlayer && moviePlayer->HasPlatformOverlay() && !moviePlayer->IsPlatformOverlayPlaying();
        const bool movieEnded = m_overlayMovie && m_overlayMovie->GetPlaybackProgress() >= 1.0f;
        if (platformEnded || movieEnded) StopOverlayMovie();
    }

    kernel->SetCurrentGame(this);
    SendPluginEvent(kPluginEventFrameBegin);
    // The session and presence events of the users made during the start wait for the second frame.
    if (m_frameCount != 0) {
        SendUserEnterSessionEvents();
        SendUserLeaveSessionEvents();
        UpdateUserScenePresence();
    }
    if (m_messageManager) m_messageManager->UpdateDelayedMessages(m_frameTime);
    GFXParticleSystem::SetFrameCounter(m_frameCount);

    const bool overlayMoviePlays = !m_overlayMovieName.IsEmpty();
    for (uint32_t i = 0; i < m_localPlayers.GetCount(); ++i) {
        GamePlayer* user = m_localPlayers[i];
        HUDTree* hud = user->GetHUDTree();
        if (hud == nullptr) continue;
        hud->SetViewport(user->IsLocal() ? user->GetViewport() : nullptr);
        hud->UpdateFromInput(overlayMoviePlays);
    }
    // The messages queued so far, those of the input handling included, run now.
    if (m_messageManager) m_messageManager->Flush();

    // The result of the last user AI update (true when none ran).
    bool result = true;
    // The count is read again before each user: a user's update may add users.
    for (uint32_t i = 0; i < m_localPlayers.GetCount(); ++i) {
        GamePlayer* user = m_localPlayers[i];
        user->UpdateScenePreloading();
        if (user->IsEnvironmentOperationPending()) user->PollEnvironmentOperation();
        // A script that stopped the game leaves the remaining updates of every user undone.
        if (!m_started) continue;
        if (AIController* controller = user->GetAIController()) {
            result = controller->Update();
            if (!m_started) continue;
        }
        Scene* scene = user->GetScene();
        if (scene) {
            scene->Update(m_frameTime, static_cast<int32_t>(m_frameCount));
            if (!m_started) continue;
        }
        if (user->GetHUDTree()) user->GetHUDTree()->Update(m_frameTime);
    }

    if (!kernel->IsStopping()) {
        UpdateSoundListener();
        if (moviePlayer) moviePlayer->UpdatePlatformOverlay();
        while (!m_runtimeObjectsToDestroy.IsEmpty()) {
            const uint32_t last = m_runtimeObjectsToDestroy.GetCount() - 1;
            DestroyRuntimeObject(m_runtimeObjectsToDestroy[last], false, true);
            m_runtimeObjectsToDestroy.RemoveAt(last);
        }
        while (!m_scenesToRelease.IsEmpty()) {
            const uint32_t last = m_scenesToRelease.GetCount() - 1;
            ReleaseSceneIfUnused(m_scenesToRelease[last]);
            m_scenesToRelease.RemoveAt(last);
        }
        if (m_aiEngine) m_aiEngine->EndFrame();
    }
    SendPluginEvent(kPluginEventFrameEnd);
    ++m_frameCount;
    kernel->SetCurrentGame(nullptr);
    return result;
}

void Game::UpdateFrameTime() {
    float elapsed;
    if (s_frameClock) {
        elapsed = s_frameClock();
    } else {
        m_frameTimer.Update();
        elapsed = m_frameTimer.GetElapsed();
    }
    m_frameTime = m_frameTimeFactor * elapsed;
    // A frame shorter than the minimum waits out the rest, in whole milliseconds; the wait does not enter
    // this step. Less than a millisecond left is no wait at all (a sleep of 0 would still cost the
    // scheduler's slack).
    if (m_frameTime < m_minFrameTime) {
        // The minimum comes from the application: its wait is saturated, never an undefined conversion.
        const uint32_t milliseconds =
            static_cast<uint32_t>(SaturatingTruncate((m_minFrameTime - m_frameTime) * 1000.0f, 0, UINT32_MAX / 1000u));
        const uint32_t microseconds = milliseconds * 1000u;
        if (microseconds != 0) {
            if (s_frameSleep) {
                s_frameSleep(microseconds);
            } else {
                usleep(microseconds);
            }
        }
    }
    m_frameTime = m_frameTime > m_maxFrameTime ? m_maxFrameTime : m_frameTime;
    m_frameTime = m_frameTime < m_minFrameTime ? m_minFrameTime : m_frameTime;
    m_totalFrameTime += m_frameTime;
    m_frameTimer.Reset();

    const uint32_t capacity = m_frameTimeSamples.GetCapacity();
    if (capacity == 0) {
        m_averageFrameTime = m_frameTime;
    } else {
        if (m_frameTimeSamples.IsFull()) m_frameTimeSamples.Pop();
        m_frameTimeSamples.Push(m_frameTime);
        // A trimmed mean: the first smallest and the first largest sample are left out (one sample when they
        // are the same).
        const uint32_t count = m_frameTimeSamples.GetCount();
        uint32_t minimumIndex = count;
        uint32_t maximumIndex = count;
        float minimum = FLT_MAX;
        float maximum = FLT_MIN;
        for (uint32_t i = 0; i < count; ++i) {
            const float sample = *m_frameTimeSamples.GetAt(i);
            if (sample < minimum) {
                minimum = sample;
                minimumIndex = i;
            }
            if (sample > maximum) {
                maximum = sample;
                maximumIndex = i;
            }
        }
        float sum = 0.0f;
        uint32_t used = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i == minimumIndex || i == maximumIndex) continue;
            sum += *m_frameTimeSamples.GetAt(i);
            ++used;
        }
        m_averageFrameTime = used == 0 ? m_frameTime : sum / static_cast<float>(used);
    }
    if (m_frameFlags & kFrameFlagUseAverage) m_frameTime = m_averageFrameTime;
}

void Game::UpdateSoundListener() {
    SNDDevice* sound = Kernel::GetInstance()->GetSoundDevice();
    if (sound == nullptr) return;
    const Object* listener = m_audioListenerObject;
    if (listener == nullptr) {
        const GamePlayer* user = GetPlayer(m_localUserID);
        if (user) listener = user->GetRenderCamera();
    }
    if (listener == nullptr) {
        sound->Update(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
        return;
    }
    const Transform& transform = listener->GetTransform();
    sound->Update(transform.GetGlobalTranslation(), -transform.GetGlobalZAxis(), transform.GetGlobalYAxis());
}

// --- Settings ---

void Game::SetMinFrameTime(float seconds) { m_minFrameTime = seconds > kDefaultMinFrameTime ? seconds : kDefaultMinFrameTime; }

void Game::SetMaxFrameTime(float seconds) { m_maxFrameTime = seconds < 1.0f ? seconds : 1.0f; }

void Game::SetFrameTimeFactor(float factor) { m_frameTimeFactor = factor > 0.0f ? factor : 0.0f; }

void Game::ResetTotalFrameTime(float seconds) { m_totalFrameTime = seconds > 0.0f ? seconds : 0.0f; }

void Game::SetUseAverageFrameTime(bool use) {
    m_frameFlags = use ? static_cast<uint8_t>(m_frameFlags | kFrameFlagUseAverage)
                       : static_cast<uint8_t>(m_frameFlags & ~kFrameFlagUseAverage);
}

void Game::ResetAverageFrameTime(int32_t sampleCount) {
    // Taken unsigned: a negative count is a huge one.
    const uint32_t requested = static_cast<uint32_t>(sampleCount);
    const uint32_t count = requested < kMinFrameTimeSampleCount   ? kMinFrameTimeSampleCount
                           : requested > kMaxFrameTimeSampleCount ? kMaxFrameTimeSampleCount
                                                                  : requested;
    // SetCapacity empties the ring and keeps its storage when the size is unchanged.
    m_frameTimeSamples.SetCapacity(count);
}

}  // namespace EngineCore
}  // namespace Nalvora
