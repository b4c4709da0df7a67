// The movie player's life, the movies it creates and the movie thread that advances them.
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

#include <unistd.h>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr int32_t kMovieThreadGroup = 4;
constexpr uint32_t kInitialListCapacity = 32;
// How long AddMovie sleeps at a time while an ending thread leaves its loop.
constexpr uint32_t kEndWaitMicroseconds = 100;

}  // namespace

// --- MOVPlayerThread ---

MOVPlayerThread::MOVPlayerThread() : m_isEnding(false) {
    SetName("MOVPlayerThread");
    SetGroup(kMovieThreadGroup);
    m_movies.Grow(kInitialListCapacity);
}

MOVPlayerThread::~MOVPlayerThread() { StopAndWaitUntilIdle(kTurnSleepMicroseconds); }

bool MOVPlayerThread::AddMovie(MOVMovie* movie) {
    m_listMutex.Lock();
    if (movie != nullptr) m_movies.AddUnique(movie);
    const bool isEnding = m_isEnding;
    m_listMutex.Unlock();
    if (isEnding) {
        // The loop found its list empty before this movie came and is leaving without serving it: wait
        // until it has left, so that the owner's EnsureStarted starts a new one.
        while (IsRunning()) usleep(kEndWaitMicroseconds);
        m_listMutex.Lock();
        m_isEnding = false;
        m_listMutex.Unlock();
    }
    return isEnding;
}

void MOVPlayerThread::RemoveMovie(MOVMovie* movie) {
    m_listMutex.Lock();
    const uint32_t index = m_movies.Find(movie);
    if (index != Array<MOVMovie*, kMemoryTagMovies>::kInvalidIndex) m_movies.RemoveAt(index);
    m_listMutex.Unlock();
}

uint32_t MOVPlayerThread::GetMovieCount() {
    m_listMutex.Lock();
    const uint32_t count = m_movies.GetCount();
    m_listMutex.Unlock();
    return count;
}

int MOVPlayerThread::Run() {
    Timer timer;
    while (!IsStopRequested()) {
        timer.Update();
        const float elapsed = timer.GetElapsed();
        timer.Reset();

        m_listMutex.Lock();
        if (m_movies.GetCount() == 0) {
            // Decided under the list mutex, so that AddMovie learns that this thread will not serve what it
            // adds from now on and starts it again once it has ended.
            m_isEnding = true;
            m_listMutex.Unlock();
            break;
        }
        try {
            ServeMovies(elapsed);
        } catch (...) {
            m_isEnding = true;
            m_listMutex.Unlock();
            break;
        }
        m_listMutex.Unlock();

        usleep(kTurnSleepMicroseconds);
        CheckPause();
    }
    return 0;
}

void MOVPlayerThread::ServeMovies(float elapsedSeconds) {
    for (uint32_t i = 0; i < m_movies.GetCount(); ++i) ServeMovie(*m_movies[i], elapsedSeconds);
}

void MOVPlayerThread::ServeMovie(MOVMovie& movie, float elapsedSeconds) {
    // No open stream (or a rewind under way): nothing to advance.
    if (!(movie.GetFrameRate() > 0.0f)) return;
    constexpr uint32_t kHalted = MOVMovie::kPaused | MOVMovie::kRewind | MOVMovie::kBuffering;
    if ((movie.GetFlags() & kHalted) == 0) {
        if (movie.TryLock()) {
            movie.AdvanceClock(elapsedSeconds);
            movie.DecodeAudio();
            movie.DecodeVideo();
            movie.ConvertFrame();
            movie.Unlock();
            return;
        }
        if ((movie.GetFlags() & MOVMovie::kBuffering) == 0) return;
    }
    if ((movie.GetFlags() & MOVMovie::kBuffering) == 0) return;
    if (!movie.TryLock()) return;
    movie.DecodeVideo();
    movie.DecodeAudio();
    // The frame decoded while buffering is shown at once.
    movie.ConvertFrame();
    if (movie.GetVideoTime() >= static_cast<double>(movie.GetClock()) && movie.GetBufferingProgress() > 0.5f) {
        movie.ResumeAfterBuffering();
    }
    movie.Unlock();
}

// --- MOVPlayer ---

MOVPlayer::MOVPlayer() : m_overlayTexture(nullptr) {}

MOVPlayer::~MOVPlayer() {}

void MOVPlayer::AddMovie(MOVMovie* movie) {
    m_thread.AddMovie(movie);
    m_thread.EnsureStarted();
}

void MOVPlayer::RemoveMovie(MOVMovie* movie) { m_thread.RemoveMovie(movie); }

MOVMovie* MOVPlayer::CreateMovie(const String& name) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return nullptr;
    const String qualifiedName = Kernel::GetInstance()->GetCurrentLoadFolder() + name;
    return static_cast<MOVMovie*>(factory->GetResource(kResourceTypeMovie, qualifiedName));
}

MOVMovie* MOVPlayer::CreateExternalMovie(const String& name) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return nullptr;
    MOVMovie* movie = static_cast<MOVMovie*>(factory->CreateTemporaryResource(kResourceTypeMovie));
    if (movie == nullptr) return nullptr;
    if (!movie->OpenExternal(name)) {
        movie->Release();
        return nullptr;
    }
    return movie;
}

}  // namespace EngineCore
}  // namespace Nalvora
