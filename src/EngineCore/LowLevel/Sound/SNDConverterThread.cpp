// The voice converter thread: registration of voice streams, the conversion turn and the mix of the incoming
// voices into one stereo output.
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"

#include <unistd.h>

#include <cstring>

#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A worker thread advances the registered voice streams, lets each decode or encode, and mixes the
// mono output of the mixed ones into one stereo buffer that the device plays as a PCM stream. A
// voice that cannot join the mix gets a PCM stream of its own. m_listLock guards the stream list
// and is held for a whole turn; the mix output's mutex is taken inside it, never the other way
// round. AddStream starts the thread when needed, and the thread ends by itself once the list is
// empty.
constexpr uint32_t kTurnSleepMicroseconds = 1000;
constexpr uint16_t kDefaultMixRate = 22050;

// Builds the sample from its low byte and then its high byte, at any alignment: 0x34, 0x12 gives
// 0x1234.
inline int16_t LoadSample(const uint8_t* bytes) { return int16_t(uint16_t(bytes[0]) | uint16_t(bytes[1]) << 8); }

inline void StoreSample(uint8_t* bytes, int32_t sample) {
    bytes[0] = uint8_t(uint32_t(sample) & 0xFF);
    bytes[1] = uint8_t((uint32_t(sample) >> 8) & 0xFF);
}

// A source sample through a 16.16 gain; 0x10000 or more passes it unchanged.
inline int32_t ApplyGain(int32_t gain, int32_t sample) { return gain > 0xFFFF ? sample : (gain * sample) >> 16; }

// A later stream's sample over the frame already mixed.
inline int32_t Combine(int32_t sample, int32_t mixed) { return int32_t(int16_t(sample + mixed - ((sample * mixed) >> 16))); }

}  // namespace

SNDConverterThread::SNDConverterThread(SNDDevice& device)
    : m_device(device),
      m_mixedCount(0),
      m_ownCount(0),
      m_clock(0.0f),
      m_mixedUntil(0.0f),
      m_lastInterval(0.0f),
      m_slack(0.0f),
      m_ending(false),
      m_threaded(true) {
    SetName("SNDConverterThread");
    m_mixOutput.rate = kDefaultMixRate;
    m_mixOutput.channelCount = 2;
}

// The thread is stopped first, so no turn can use the lists while they are emptied. The streams
// themselves are not deleted here.
SNDConverterThread::~SNDConverterThread() {
    Shutdown();
    for (SNDVoiceStream* stream : m_ownStreams) m_device.ClosePCMStream(&stream->GetOutputSource());
    m_ownStreams.Clear();
    m_listLock.Lock();
    m_streams.Clear();
    m_listLock.Unlock();
    m_mixOutput.mutex.Lock();
    m_mixOutput.data.Clear(true);
    m_mixOutput.mutex.Unlock();
}

void SNDConverterThread::Shutdown() { StopAndWaitUntilIdle(kTurnSleepMicroseconds); }

// Reads m_ownStreams without a lock: turns do not use it, only AddStream, RemoveStream and the
// destructor do, so those must not run at the same time.
bool SNDConverterThread::IsOwnStream(SNDVoiceStream* stream) const {
    return m_ownStreams.Find(stream) != Array<SNDVoiceStream*, kMemoryTagSounds>::kInvalidIndex;
}

bool SNDConverterThread::HasStream(SNDVoiceStream* stream) {
    m_listLock.Lock();
    const bool found = m_streams.Find(stream) != Array<SNDVoiceStream*, kMemoryTagSounds>::kInvalidIndex;
    m_listLock.Unlock();
    return found;
}

bool SNDConverterThread::AddStream(SNDVoiceStream* stream) {
    if (stream == nullptr) return false;
    // A registered stream is the thread's: it is left as it is.
    if (HasStream(stream)) return true;
    const uint32_t direction = stream->GetDirection();
    if ((direction & SNDVoiceStream::kDirectionDecode) != 0) {
        // Set up before the stream enters the list, so a turn never meets one that is not ready. A
        // stream with both direction bits counts as a decoder.
        if (!stream->SetupDecoder(true)) return false;
    } else if ((direction & SNDVoiceStream::kDirectionEncode) != 0) {
        if (!stream->SetupEncoder(true)) return false;
    }
    bool mixed = false;
    if ((stream->GetDirection() & SNDVoiceStream::kDirectionMixed) != 0) {
        m_listLock.Lock();
        // The mix has one rate, so a mono voice joins only if it matches or is the first: beside a
        // 22050 Hz voice, one of 16000 Hz gets its own stream.
        mixed = stream->GetInputChannelCount() == 1 &&
                (m_mixedCount == 0 || m_mixOutput.rate == stream->GetInputSampleRate());
        m_listLock.Unlock();
        if (!mixed) {
            // Remote users must not take every stream slot of the backend.
            if (m_ownCount >= kMaxOwnStreams) return false;
            if (m_ownStreams.Add(stream) == Array<SNDVoiceStream*, kMemoryTagSounds>::kInvalidIndex) return false;
            if (!m_device.OpenPCMStream(&stream->GetOutputSource())) {
                // Takes back the entry just added, which is the last one.
                m_ownStreams.RemoveAt(m_ownStreams.GetCount() - 1);
                return false;
            }
            ++m_ownCount;
            // Without the flag the mix skips this stream, and RemoveStream does not lower
            // m_mixedCount for a voice that was never counted.
            stream->SetDirection(stream->GetDirection() & ~SNDVoiceStream::kDirectionMixed);
        }
    }

    m_listLock.Lock();
    if (m_streams.Add(stream) == Array<SNDVoiceStream*, kMemoryTagSounds>::kInvalidIndex) {
        m_listLock.Unlock();
        if (IsOwnStream(stream)) {
            m_device.ClosePCMStream(&stream->GetOutputSource());
            m_ownStreams.RemoveAt(m_ownStreams.Find(stream));
            --m_ownCount;
        }
        return false;
    }
    if (mixed) {
        if (m_mixedCount == 0) {
            m_mixOutput.mutex.Lock();
            m_mixOutput.rate = stream->GetInputSampleRate();
            // Rate x 2 bytes is half a second of 16-bit stereo: 44100 bytes at 22050 Hz hold 11025
            // frames.
            m_mixOutput.data.Reserve(uint32_t(m_mixOutput.rate) * 2);
            m_mixOutput.data.Clear(false);
            m_mixOutput.mutex.Unlock();
        }
        ++m_mixedCount;
    }
    // Run sets the flag under the same lock. If it is set, the thread is already leaving and will
    // not see the new stream, even while IsRunning still says true.
    const bool ending = m_ending;
    m_listLock.Unlock();

    if (m_threaded && (ending || !IsRunning())) {
        // A thread that left its loop for an empty list only closes the mix output: wait, then start anew.
        while (IsRunning()) usleep(kTurnSleepMicroseconds);
        m_ending = false;
        Start();
    }
    return true;
}

// Once the lock is released no turn can reach the stream, so closing and stopping it need no lock.
void SNDConverterThread::RemoveStream(SNDVoiceStream* stream) {
    m_listLock.Lock();
    const uint32_t index = m_streams.Find(stream);
    if (index == Array<SNDVoiceStream*, kMemoryTagSounds>::kInvalidIndex) {
        m_listLock.Unlock();
        return;
    }
    m_streams.RemoveAt(index);
    if ((stream->GetDirection() & SNDVoiceStream::kDirectionMixed) != 0 && m_mixedCount > 0) --m_mixedCount;
    m_listLock.Unlock();
    // The backend reads a stream of its own until it is closed: close it before anything else changes.
    const uint32_t own = m_ownStreams.Find(stream);
    if (own != Array<SNDVoiceStream*, kMemoryTagSounds>::kInvalidIndex) {
        m_device.ClosePCMStream(&stream->GetOutputSource());
        m_ownStreams.RemoveAt(own);
        --m_ownCount;
    }
    stream->Stop();
}

// Runs one turn on the calling thread, with the elapsed seconds given by the caller.
void SNDConverterThread::Turn(float dt) {
    m_listLock.Lock();
    TurnLocked(dt);
    m_listLock.Unlock();
}

int SNDConverterThread::Run() {
    Timer timer;
    m_device.OpenPCMStream(&m_mixOutput);
    while (!IsStopRequested()) {
        m_listLock.Lock();
        if (m_streams.IsEmpty()) {
            m_ending = true;
            m_listLock.Unlock();
            break;
        }
        timer.Update();
        const float dt = timer.GetElapsed();
        // Restarted before the turn, so the next dt also covers the work and the sleep of this
        // one.
        timer.Reset();
        TurnLocked(dt);
        m_listLock.Unlock();
        usleep(kTurnSleepMicroseconds);
        CheckPause();
    }
    // Both ways out of the loop pass here, so the mix output is closed on a stop request as well
    // as on an empty list.
    m_device.ClosePCMStream(&m_mixOutput);
    return 0;
}

void SNDConverterThread::TurnLocked(float dt) {
    for (SNDVoiceStream* stream : m_streams) {
        stream->AdvanceClock(dt);
        const uint32_t direction = stream->GetDirection();
        if ((direction & SNDVoiceStream::kDirectionDecode) != 0) {
            stream->Decode();
        } else if ((direction & SNDVoiceStream::kDirectionEncode) != 0) {
            stream->Encode();
        }
    }
    // Comes after the loop, so the mix sees what each stream decoded in this turn.
    if (m_mixedCount != 0) MixLocked(dt);
}

void SNDConverterThread::MixLocked(float dt) {
    const uint32_t rate = m_mixOutput.rate;
    m_clock += dt;
    // Seconds by which the clock has passed the end of the sound already mixed, plus the slack;
    // below 0 there is still enough mixed.
    const double ahead = double(m_clock) - m_mixedUntil + m_slack;
    const double samples = ahead * rate;
    if (samples < 0.0) return;
    // Bytes of 16-bit mono: 0.5 seconds at 22050 Hz are 11025 samples, 22050 bytes. The cap keeps
    // the conversion within 32 bits.
    const uint32_t needed = samples >= 1e9 ? 2000000000u : 2 * uint32_t(samples);

    uint32_t available = 0;
    bool any = false;
    for (SNDVoiceStream* stream : m_streams) {
        stream->SetMixedNow(false);
        if ((stream->GetDirection() & SNDVoiceStream::kDirectionMixed) == 0 || !stream->HasOutput()) continue;
        if (stream->GetGainLeft() <= 0 && stream->GetGainRight() <= 0) continue;
        const uint32_t bytes = stream->GetAvailableOutput();
        if (bytes == 0) continue;
        // The smallest amount counts, so that every voice can fill the whole block: 882 and 640
        // bytes give 640.
        available = any && available < bytes ? available : bytes;
        any = true;
        // A voice at or below the threshold is left out of the sum but has still limited the
        // block.
        stream->SetMixedNow(stream->GetPeak() > kMixThreshold);
    }

    if (available == 0) {
        if (ahead > kSilenceAdvance) {
            for (SNDVoiceStream* stream : m_streams) {
                if ((stream->GetDirection() & SNDVoiceStream::kDirectionMixed) != 0 && stream->HasOutputStarted()) {
                    // With nothing audible for long enough, voices drop the time that passed, so
                    // they do not fall behind the clock.
                    stream->ConsumeOutput(needed + stream->GetOutputSkip());
                }
            }
            m_mixedUntil = m_clock;
        }
        return;
    }
    // Too little data: nothing is consumed, and timing starts afresh from now while more arrives.
    if (needed > available) {
        m_mixedUntil = m_clock;
        m_slack = 0.0f;
        return;
    }

    m_mixOutput.mutex.Lock();
    Buffer& mix = m_mixOutput.data;
    const uint32_t start = mix.GetSize() & ~1u;
    // On failure neither the timing nor the voices have changed, so the next turn can try again.
    // Stereo output takes twice the mono bytes.
    if (!mix.Reserve(start + 2 * available)) {
        m_mixOutput.mutex.Unlock();
        return;
    }
    const float lag = m_clock - m_mixedUntil;
    // A turn over twice as late as the last adds slack: after 0.02 seconds, a lag of 0.05 adds
    // 0.03, and later blocks are asked for earlier.
    if (m_lastInterval > 0.0f && lag + m_slack > 2.0f * m_lastInterval) m_slack += lag - m_lastInterval;
    m_lastInterval = lag;
    m_mixedUntil = m_clock + float(available) / float(2 * rate);

    const uint32_t frames = available / 2;
    uint8_t* region = mix.GetData() + start;
    // If no voice passed the threshold, the block stays silent but is still output, which keeps
    // the timing.
    std::memset(region, 0, 2 * available);
    bool first = true;
    for (SNDVoiceStream* stream : m_streams) {
        if (!stream->IsMixedNow()) continue;
        const uint8_t* source = stream->GetOutput().GetData() + (stream->GetOutputSkip() & ~1u);
        const int32_t gainLeft = stream->GetGainLeft();
        const int32_t gainRight = stream->GetGainRight();
        for (uint32_t i = 0; i < frames; ++i) {
            const int32_t s = LoadSample(source + 2 * i);
            int32_t left = ApplyGain(gainLeft, s);
            int32_t right = ApplyGain(gainRight, s);
            uint8_t* frame = region + 4 * i;
            if (!first) {
                // Subtracting the scaled product tames the sum: 8000 over 8000 gives 16000 - 976 =
                // 15024.
                left = Combine(left, LoadSample(frame));
                right = Combine(right, LoadSample(frame + 2));
            }
            StoreSample(frame, left);
            StoreSample(frame + 2, right);
        }
        first = false;
    }
    for (SNDVoiceStream* stream : m_streams) {
        if ((stream->GetDirection() & SNDVoiceStream::kDirectionMixed) != 0) {
            // Quiet and muted voices are consumed too, so all of them stay in step.
            stream->ConsumeOutput(available + stream->GetOutputSkip());
        }
    }
    mix.SetDataSize(start + 2 * available);
    m_mixOutput.mutex.Unlock();
}

}  // namespace EngineCore
}  // namespace Nalvora
