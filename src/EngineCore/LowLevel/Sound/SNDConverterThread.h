// The sound device's voice converter: a worker thread that, every 1 ms turn while voice streams are
// registered, encodes the outgoing stream and decodes the incoming ones (advancing each stream's clock by the
// turn's duration), then mixes the incoming mono streams of one rate into a stereo PCM stream handed to the
// backend. Streams of another rate, or stereo ones, play through a PCM stream of their own; at most
// kMaxOwnStreams do, so that remote users cannot take the backend's stream slots.
//
// Lifecycle: AddStream starts the thread; the thread ends by itself once its list is empty, opening the mix
// output when it starts and closing it when it ends. A stream added while the thread ends its last turn
// starts it again.
// Memory contract: the list grows under kMemoryTagSounds; the mix buffer reserves once per mix step; the
// destructor stops the thread, waits for it, and frees both.
// Threads: AddStream, RemoveStream and the destructor run on the main thread and take the list lock only to
// change the list; the thread holds it for a whole turn. The mix buffer changes under its own lock.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

class SNDVoiceStream;

class SNDConverterThread : public Thread {
public:
    // Streams that may play through a PCM stream of their own at once.
    static constexpr uint32_t kMaxOwnStreams = 4;
    // A stream whose decoded output stays within this is not mixed.
    static constexpr uint16_t kMixThreshold = 256;
    // Seconds without any decoded sound after which the mix moves the streams on.
    static constexpr float kSilenceAdvance = 0.2f;

    explicit SNDConverterThread(SNDDevice& device);
    ~SNDConverterThread() override;

    // Sets the stream up for its direction and registers it (mixed, or on a PCM stream of its own); false
    // when the setup fails, the PCM stream cannot be opened or kMaxOwnStreams already play on their own.
    bool AddStream(SNDVoiceStream* stream);
    // Unregisters and stops it, closing a PCM stream of its own first; nothing for a stream not registered.
    void RemoveStream(SNDVoiceStream* stream);
    bool HasStream(SNDVoiceStream* stream);
    // Stops the thread and waits until it has left.
    void Shutdown();

    // The stereo mix handed to the backend.
    SNDDevice::PCMSource& GetMixOutput() { return m_mixOutput; }
    uint32_t GetMixedCount() const { return m_mixedCount; }
    uint32_t GetOwnStreamCount() const { return m_ownCount; }

    // --- Test seams ---
    // Off: AddStream does not start the thread and tests run the turns with Turn.
    void SetThreadedForTests(bool on) { m_threaded = on; }
    // One turn of the thread's loop (conversion and mix) over dt seconds, under the list lock.
    void Turn(float dt);

protected:
    int Run() override;

private:
    // The turn's work; the caller holds the list lock.
    void TurnLocked(float dt);
    void MixLocked(float dt);
    bool IsOwnStream(SNDVoiceStream* stream) const;

    SNDDevice& m_device;
    Mutex m_listLock;
    Array<SNDVoiceStream*, kMemoryTagSounds> m_streams;
    // Streams playing through a PCM stream of their own (main thread only).
    Array<SNDVoiceStream*, kMemoryTagSounds> m_ownStreams;
    SNDDevice::PCMSource m_mixOutput;
    uint32_t m_mixedCount;
    uint32_t m_ownCount;
    float m_clock;
    float m_mixedUntil;
    float m_lastInterval;
    float m_slack;
    // Set by the thread, under the list lock, when it leaves its loop for an empty list.
    bool m_ending;
    bool m_threaded;
};

}  // namespace EngineCore
}  // namespace Nalvora
