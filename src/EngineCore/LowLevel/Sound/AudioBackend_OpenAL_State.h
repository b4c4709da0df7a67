// The OpenAL backend's one state record and the helpers its two source files share (not for other users).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>

#include "EngineCore/External/ogg/OGGMemoryWrapper.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"

namespace Nalvora {
namespace EngineCore {
namespace OpenALBackend {

constexpr uint32_t kSoundSourceStart = AudioBackend_OpenAL::kStreamSlotCount;  // sounds use sources 16 and up

// One music, movie or PCM stream (kMemoryTagSounds).
struct StreamRecord {
    SNDDevice::PCMSource* pcm = nullptr;
    MOVMovie* movie = nullptr;
    OGGMemoryStream decoder;
    ALuint buffers[AudioBackend_OpenAL::kStreamBufferCount] = {};
    uint32_t bufferStart[AudioBackend_OpenAL::kStreamBufferCount] = {};
    uint32_t bufferLength[AudioBackend_OpenAL::kStreamBufferCount] = {};
    uint32_t totalBytes = 0;
    uint32_t fillIndex = 0;
    uint32_t readIndex = 0;
    int32_t channel = -1;
    uint32_t queuedCount = 0;

    bool IsMusic() const { return pcm == nullptr && movie == nullptr; }
};

struct SourceEntry {
    ALuint name;
    StreamRecord* stream;  // set while a stream plays on the source
    uint32_t playSerial;   // when it last started a sound: the smallest is the oldest
    float priority;
    bool isUsable;         // generated successfully
};

struct State {
    bool isCaptureSupported = false;
    uint32_t sourceCount = 0;
    uint32_t nextSearchIndex = kSoundSourceStart;
    SourceEntry sources[AudioBackend_OpenAL::kMaxSourceCount] = {};
    StreamRecord* streams[AudioBackend_OpenAL::kStreamSlotCount] = {};
    ALCcontext* context = nullptr;
    ALCdevice* device = nullptr;
    SNDCaptureSource* capture = nullptr;
    Buffer captureSamples;
    uint32_t playSerial = 1;
};

State& GetState();
// The 16-bit OpenAL format of a channel count (4 and more through the multi-channel formats where OpenAL has
// them); 0 for none. Samples are handed to OpenAL only in the format of their own channel count.
ALenum Format16For(uint32_t channelCount);
// The entry of a channel whose source was generated; null otherwise.
SourceEntry* UsableSource(int32_t channel);
// Back to open: no channel, indices and counts 0, decoder at the start; the source forgets it.
void ResetStream(StreamRecord& stream);
// Stops the slot's channel, releases its buffers and decoder and frees the record; nothing for a free slot
// or a slot past the table.
void CloseStreamSlot(uint32_t slot);
// Leftover records of a former session are freed without touching OpenAL.
void DiscardStreams();

}  // namespace OpenALBackend
}  // namespace EngineCore
}  // namespace Nalvora
