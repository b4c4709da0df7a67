// The OpenAL backend's streams: music, movie sound and PCM voice fed through 16 stream slots, the per-frame
// update that refills them, and channel progress.
#include <algorithm>
#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL_State.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace Nalvora {
namespace EngineCore {

using namespace OpenALBackend;

namespace {

// Each record runs its OpenAL buffers as a ring: fillIndex is the next buffer to fill, readIndex
// the oldest one queued. Opening takes a free slot, whose number also picks the source and, for
// music, the handle. PlayMusic fills the whole ring before it starts the source, while movie and
// PCM streams begin empty and get their data from Update. Update takes played buffers off the
// source, refills and queues a few, and restarts a source that ran dry. Closing stops the channel
// first, then deletes the buffers and the record.
constexpr uint32_t kBufferCount = AudioBackend_OpenAL::kStreamBufferCount;
constexpr uint32_t kBufferBytes = AudioBackend_OpenAL::kStreamBufferBytes;
constexpr float kSmallestProgress = 1e-6f;
const uint8_t kOggMagic[4] = {'O', 'g', 'g', 'S'};

uint32_t NextRingIndex(uint32_t index) { return index + 1 == kBufferCount ? 0 : index + 1; }

// A new record in the first free slot, with its buffers; -1 when every slot is taken or OpenAL refuses.
int32_t OpenStreamRecord() {
    State& state = GetState();
    uint32_t slot = 0;
    while (slot < AudioBackend_OpenAL::kStreamSlotCount && state.streams[slot] != nullptr) ++slot;
    if (slot == AudioBackend_OpenAL::kStreamSlotCount) return -1;
    StreamRecord* stream = Memory::New<StreamRecord>(kMemoryTagSounds);
    if (stream == nullptr) return -1;
    // Drops an error left by an earlier call, so that the check below sees only what alGenBuffers
    // did.
    alGetError();
    alGenBuffers(static_cast<ALsizei>(kBufferCount), stream->buffers);
    if (alGetError() != AL_NO_ERROR) {
        Memory::Delete(kMemoryTagSounds, stream);
        return -1;
    }
    // Entered in the table only once its buffers exist, so CloseStreamSlot can delete the buffers
    // of whatever record it finds.
    state.streams[slot] = stream;
    return static_cast<int32_t>(slot);
}

// Frees the record without touching its OpenAL buffers, which CloseStreamSlot deletes beforehand.
// Only music opens the decoder, so only music closes it.
void FreeStreamRecord(StreamRecord* stream) {
    if (stream->IsMusic()) stream->decoder.Close();
    Memory::Delete(kMemoryTagSounds, stream);
}

// Movie and PCM streams play on the source of their slot, from a paused start that the update feeds.
bool PrepareFedStream(int32_t slot) {
    State& state = GetState();
    StreamRecord* stream = state.streams[slot];
    SourceEntry* entry = UsableSource(slot);
    if (entry == nullptr) {
        // The channel is still -1 here, so this only deletes the buffers and frees the record;
        // `stream` must not be used afterwards.
        CloseStreamSlot(static_cast<uint32_t>(slot));
        return false;
    }
    stream->channel = slot;
    entry->stream = stream;
    const ALuint name = entry->name;
    // Placed relative to the listener and with no rolloff, the stream keeps its loudness wherever
    // the listener moves.
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    // Detaches whatever the source held: OpenAL refuses to queue buffers on a source that has a
    // static buffer.
    alSourcei(name, AL_BUFFER, 0);
    // Buffers of a looping source are not reported as processed, so Update could never take them
    // back.
    alSourcei(name, AL_LOOPING, AL_FALSE);
    alSourcef(name, AL_GAIN, 1.0f);
    alSourcef(name, AL_PITCH, 1.0f);
    // No buffer is queued at this point, so nothing is heard until Update has filled and queued
    // one.
    alSourcePlay(name);
    alSourcePause(name);
    return true;
}

// Hands all the bytes the source has gathered to one buffer, so these buffers vary in length. With
// no data, or a channel count other than 1 or 2, it returns false and leaves the data where it is.
bool FillFromPCM(StreamRecord& stream, ALuint buffer) {
    SNDDevice::PCMSource& source = *stream.pcm;
    source.mutex.Lock();
    const bool isFilled = !source.data.IsEmpty() && (source.channelCount == 1 || source.channelCount == 2);
    if (isFilled) {
        alBufferData(buffer, Format16For(source.channelCount), source.data.GetData(),
                     static_cast<ALsizei>(source.data.GetSize()), source.rate);
        // alBufferData has copied the bytes, so they can be dropped; doing it under the same lock
        // keeps bytes added by a writer in between from being lost.
        source.data.Clear(false);
    }
    source.mutex.Unlock();
    return isFilled;
}

// Moves the movie's waiting samples into one buffer, holding the lock from the count to the
// clearing so that no sample added meanwhile is dropped unheard. The count is in 16-bit values
// over all channels: 1024 values make 2048 bytes, or 512 stereo frames.
bool FillFromMovie(StreamRecord& stream, ALuint buffer) {
    MOVMovie& movie = *stream.movie;
    movie.LockAudioSamples();
    const uint32_t count = movie.IsAudioStreamActive() ? movie.GetAudioSampleCount() : 0;
    const int32_t channels = movie.GetAudioChannelCount();
    if (count == 0) {
        movie.UnlockAudioSamples();
        return false;
    }
    if (channels > 2 || channels < 1) {
        Log::Warning(kLogCategoryNone, "Too many audio channels (1 or 2 supported)");
        movie.UnlockAudioSamples();
        return false;
    }
    alBufferData(buffer, Format16For(static_cast<uint32_t>(channels)), movie.GetAudioSamples(),
                 static_cast<ALsizei>(count * sizeof(int16_t)), movie.GetAudioSampleRate());
    movie.ClearAudioSamples();
    movie.UnlockAudioSamples();
    return true;
}

// Decodes one block and notes where in the music it lies, for GetChannelProgress. A short read is
// taken as the end and rewinds: 40000 bytes of PCM read in full blocks give buffers at 0, 16384
// and 32768, the last of 7232 bytes, and the next fill starts at 0 again.
bool FillFromMusic(StreamRecord& stream, uint32_t index) {
    uint8_t block[kBufferBytes];
    uint32_t start = stream.decoder.GetPCMBytePosition();
    // -1 is a decoding error: no data. A music that ends exactly on a buffer's end starts over here.
    int32_t length = stream.decoder.Read(block, static_cast<int32_t>(kBufferBytes));
    // With 32768 bytes of PCM the third read starts at 32768 and returns 0, so it is repeated from
    // the beginning. A start of 0 means the music has no data at all, and rewinding would not
    // help.
    if (length == 0 && start != 0 && stream.decoder.Rewind()) {
        start = 0;
        length = stream.decoder.Read(block, static_cast<int32_t>(kBufferBytes));
    }
    const ALenum format = Format16For(stream.decoder.GetChannelCount());
    if (length <= 0 || format == 0) return false;
    alBufferData(stream.buffers[index], format, block, length,
                 static_cast<ALsizei>(stream.decoder.GetSampleRate()));
    stream.bufferStart[index] = start;
    stream.bufferLength[index] = static_cast<uint32_t>(length);
    // Music always loops: the next fill continues with its beginning.
    if (static_cast<uint32_t>(length) < kBufferBytes) stream.decoder.Rewind();
    return true;
}

// False means the buffer got no new data: the caller must not queue it and must leave fillIndex
// where it is. Only music records bufferStart and bufferLength.
bool FillBuffer(StreamRecord& stream, uint32_t index) {
    if (stream.pcm != nullptr) return FillFromPCM(stream, stream.buffers[index]);
    if (stream.movie != nullptr) return FillFromMovie(stream, stream.buffers[index]);
    return FillFromMusic(stream, index);
}

// The slot of the stream fed by the movie or the PCM source (the one not null); the slot count when none.
uint32_t FindFedStream(const MOVMovie* movie, const SNDDevice::PCMSource* pcm) {
    const State& state = GetState();
    uint32_t slot = 0;
    // Both pointers must match. As one argument is not null, a music record, which has neither, is
    // never found.
    while (slot < AudioBackend_OpenAL::kStreamSlotCount &&
           (state.streams[slot] == nullptr || state.streams[slot]->movie != movie || state.streams[slot]->pcm != pcm)) {
        ++slot;
    }
    // CloseStreamSlot ignores the slot count, but a caller that indexes the table must test for it
    // first.
    return slot;
}

// The record of a music handle; null for a free slot, a bad handle or another kind of stream.
StreamRecord* MusicStream(uint32_t handle) {
    if (handle == 0 || handle > AudioBackend_OpenAL::kStreamSlotCount) return nullptr;
    StreamRecord* stream = GetState().streams[handle - 1];
    return stream != nullptr && stream->IsMusic() ? stream : nullptr;
}

}  // namespace

namespace OpenALBackend {

// Leaves the source's own queue alone, so that queue must be gone before buffers are filled from
// index 0 again. Movie and PCM data comes from outside, so there is nothing to rewind for them.
void ResetStream(StreamRecord& stream) {
    if (stream.channel >= 0) {
        SourceEntry* entry = UsableSource(stream.channel);
        // The entry may already belong to another stream, so it is cleared only while it points to
        // this one. This has to come before the channel is forgotten.
        if (entry != nullptr && entry->stream == &stream) entry->stream = nullptr;
    }
    stream.channel = -1;
    stream.readIndex = 0;
    stream.fillIndex = 0;
    stream.queuedCount = 0;
    if (stream.IsMusic()) stream.decoder.Rewind();
}

void CloseStreamSlot(uint32_t slot) {
    State& state = GetState();
    StreamRecord* stream = slot < AudioBackend_OpenAL::kStreamSlotCount ? state.streams[slot] : nullptr;
    if (stream == nullptr) return;
    // OpenAL refuses to delete a buffer that a source still holds, so the channel is stopped
    // before the buffers go.
    if (stream->channel >= 0) AudioBackend_OpenAL::GetInstance().StopChannel(stream->channel);
    // A source whose entry could not be regenerated may still hold the record.
    for (SourceEntry& entry : state.sources) {
        if (entry.stream == stream) entry.stream = nullptr;
    }
    // The buffer names live in the record, so they are deleted before it is freed.
    alDeleteBuffers(static_cast<ALsizei>(kBufferCount), stream->buffers);
    FreeStreamRecord(stream);
    state.streams[slot] = nullptr;
}

void DiscardStreams() {
    State& state = GetState();
    for (StreamRecord*& stream : state.streams) {
        if (stream == nullptr) continue;
        FreeStreamRecord(stream);
        stream = nullptr;
    }
}

}  // namespace OpenALBackend

// --- Music streams ---

bool AudioBackend_OpenAL::OpenMusicStream(uint32_t& handle, const void* data, uint32_t size) {
    handle = 0;
    // The size is tested before the comparison, so data shorter than the 4 magic bytes is never
    // read past its end.
    if (data == nullptr || size <= sizeof(kOggMagic) - 1 || std::memcmp(data, kOggMagic, sizeof(kOggMagic)) != 0) {
        return false;
    }
    const int32_t slot = OpenStreamRecord();
    if (slot < 0) return false;
    StreamRecord* stream = GetState().streams[slot];
    if (!stream->decoder.Open(data, size)) {
        CloseStreamSlot(static_cast<uint32_t>(slot));
        return false;
    }
    const int32_t total = stream->decoder.GetPCMByteSize();
    // A size of 0 or less becomes 0, for which GetChannelProgress reports 0 instead of dividing by
    // it.
    stream->totalBytes = total > 0 ? static_cast<uint32_t>(total) : 0;
    handle = static_cast<uint32_t>(slot) + 1;
    return true;
}

void AudioBackend_OpenAL::CloseMusicStream(uint32_t handle) {
    if (MusicStream(handle) != nullptr) CloseStreamSlot(handle - 1);
}

float AudioBackend_OpenAL::GetMusicDuration(uint32_t handle) {
    const StreamRecord* stream = MusicStream(handle);
    return stream != nullptr ? stream->decoder.GetDuration() : 0.0f;
}

// This is the decoder's position, which runs ahead of what is heard by the queued buffers: a full
// ring is 64 x 16384 = 1048576 bytes, about 5.9 seconds of 44100 Hz stereo.
float AudioBackend_OpenAL::GetMusicPosition(uint32_t handle) {
    const StreamRecord* stream = MusicStream(handle);
    return stream != nullptr ? stream->decoder.GetTimePosition() : 0.0f;
}

// Plays the music on the source of its own slot, so the returned channel is the handle minus 1.
// Loop and priority have no effect: music always loops and competes with no sound for a source.
int32_t AudioBackend_OpenAL::PlayMusic(SNDMusic* music, float gain, bool /*loop*/, float /*priority*/,
                                       float startProgress) {
    if (music == nullptr) return -1;
    const uint32_t handle = music->GetStreamHandle();
    StreamRecord* stream = MusicStream(handle);
    const int32_t channel = static_cast<int32_t>(handle) - 1;
    if (stream == nullptr || UsableSource(channel) == nullptr) return -1;
    // A music played again starts over: its queue is dropped first (buffers still queued cannot be refilled).
    StopChannel(channel);
    // Looked up again, so that a source no longer usable after the stop ends the call here.
    SourceEntry* entry = UsableSource(channel);
    if (entry == nullptr) return -1;
    entry->stream = stream;
    if (startProgress > kSmallestProgress) {
        const float fraction = std::min(startProgress, 1.0f);
        // Progress is a share of the PCM bytes: 0.25 of 40000 bytes seeks to byte 10000. Values
        // above 1 count as 1.
        stream->decoder.SeekPCMByte(static_cast<uint32_t>(fraction * static_cast<float>(stream->totalBytes)));
    }
    stream->readIndex = 0;
    stream->fillIndex = 0;
    stream->queuedCount = 0;
    // Fills until the ring is full or a fill fails. Short music repeats inside the ring: at 3
    // buffers a pass, 64 buffers hold 21 passes and one buffer more.
    while (stream->queuedCount < kBufferCount && FillBuffer(*stream, stream->fillIndex)) {
        ++stream->queuedCount;
        stream->fillIndex = NextRingIndex(stream->fillIndex);
    }
    const ALuint name = entry->name;
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    // Filling began at index 0, so the first queuedCount names of the array are already in playing
    // order.
    alSourceQueueBuffers(name, static_cast<ALsizei>(stream->queuedCount), stream->buffers);
    alSourcef(name, AL_GAIN, gain);
    alSourcef(name, AL_PITCH, 1.0f);
    alSourcePlay(name);
    // From here on Update serves the stream; it skips records whose channel is negative.
    stream->channel = channel;
    return channel;
}

// --- Movie and PCM streams ---

bool AudioBackend_OpenAL::OpenMovieStream(MOVMovie* movie) {
    if (movie == nullptr || movie->GetVorbisHeaderCount() == 0) return false;
    const int32_t slot = OpenStreamRecord();
    if (slot < 0) return false;
    // Set before the source is prepared, so that a failure there frees the record as a movie's and
    // not as music.
    GetState().streams[slot]->movie = movie;
    return PrepareFedStream(slot);
}

void AudioBackend_OpenAL::CloseMovieStream(MOVMovie* movie) {
    if (movie != nullptr) CloseStreamSlot(FindFedStream(movie, nullptr));
}

bool AudioBackend_OpenAL::OpenPCMStream(SNDDevice::PCMSource* source) {
    if (source == nullptr) return false;
    const int32_t slot = OpenStreamRecord();
    if (slot < 0) return false;
    // The record keeps the bare pointer and Update locks the source through it, so the source must
    // outlive the stream.
    GetState().streams[slot]->pcm = source;
    return PrepareFedStream(slot);
}

void AudioBackend_OpenAL::ClosePCMStream(SNDDevice::PCMSource* source) {
    if (source != nullptr) CloseStreamSlot(FindFedStream(nullptr, source));
}

// Estimates the seconds of sound still queued, counting each buffer as a full 16384 bytes: 4
// buffers of 44100 Hz stereo give 65536 / 176400, about 0.37 seconds.
float AudioBackend_OpenAL::GetMovieStreamTime(MOVMovie* movie) {
    if (movie == nullptr) return 0.0f;
    const uint32_t slot = FindFedStream(movie, nullptr);
    if (slot == kStreamSlotCount) return 0.0f;
    const float bytesPerSecond =
        static_cast<float>(movie->GetAudioChannelCount()) * static_cast<float>(movie->GetAudioSampleRate()) * 2.0f;
    if (bytesPerSecond <= 0.0f) return 0.0f;
    return static_cast<float>(GetState().streams[slot]->queuedCount) * static_cast<float>(kBufferBytes) / bytesPerSecond;
}

// --- Per-frame update ---

void AudioBackend_OpenAL::Update(const Vector3& position, const Vector3& forward, const Vector3& up) {
    State& state = GetState();
    // OpenAL takes the orientation as six floats, the forward vector first and then up.
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListenerfv(AL_ORIENTATION, orientation);
    for (StreamRecord* stream : state.streams) {
        if (stream == nullptr || stream->channel < 0) continue;
        const SourceEntry* entry = UsableSource(stream->channel);
        if (entry == nullptr) continue;
        const ALuint name = entry->name;
        ALint processed = 0;
        alGetSourcei(name, AL_BUFFERS_PROCESSED, &processed);
        if (processed > 0) {
            ALuint done[kBufferCount];
            const ALsizei count = std::min(processed, static_cast<ALint>(kBufferCount));
            alSourceUnqueueBuffers(name, count, done);
            // Buffers come back in the order they were queued, which is ring order, so the
            // returned names are not needed: from readIndex 62, 3 played buffers lead to 65 % 64 =
            // 1.
            stream->readIndex = (stream->readIndex + static_cast<uint32_t>(count)) % kBufferCount;
        }
        ALint queued = 0;
        alGetSourcei(name, AL_BUFFERS_QUEUED, &queued);
        // With all 64 queued, fillIndex points at a buffer the source still holds, and OpenAL
        // would refuse new data for it.
        if (queued < static_cast<ALint>(kBufferCount)) {
            const ALint attempts = std::min(static_cast<ALint>(kBufferCount) - queued, static_cast<ALint>(kRefillsPerUpdate));
            for (ALint i = 0; i < attempts; ++i) {
                // A failed fill keeps fillIndex, so the next attempt tries the same buffer and the
                // ring gets no gap.
                if (!FillBuffer(*stream, stream->fillIndex)) continue;
                alSourceQueueBuffers(name, 1, &stream->buffers[stream->fillIndex]);
                stream->fillIndex = NextRingIndex(stream->fillIndex);
            }
            // Read again after the refills, since both the restart below and queuedCount need the
            // new number.
            alGetSourcei(name, AL_BUFFERS_QUEUED, &queued);
        }
        if (stream->movie != nullptr && (stream->movie->GetFlags() & MOVMovie::kPaused) != 0) {
            alSourcePause(name);
        } else if (!IsChannelPlaying(stream->channel)) {
            // A source that played all its buffers stops by itself and stays stopped when new ones
            // are queued, so it has to be started again.
            if (queued > 0) alSourcePlay(name);
        } else if (stream->movie != nullptr && queued > 0 && IsChannelPaused(stream->channel)) {
            // The movie is no longer flagged as paused but its source still is, so it resumes.
            alSourcePlay(name);
        }
        stream->queuedCount = queued > 0 ? static_cast<uint32_t>(queued) : 0;
    }
}

// --- Progress ---

float AudioBackend_OpenAL::GetChannelProgress(int32_t channel) {
    if (!IsChannelPlaying(channel)) return 0.0f;
    const SourceEntry& entry = GetState().sources[channel];
    const StreamRecord* stream = entry.stream;
    if (stream != nullptr && stream->IsMusic()) {
        // Advances a buffer at a time: the offset within the current buffer (the oldest queued, whose
        // length was recorded when it was filled) does not enter.
        if (stream->totalBytes == 0) return 0.0f;
        // Counts the current buffer as played: in 40000 bytes, the buffer at 16384 gives 32768 /
        // 40000 = 0.82.
        return static_cast<float>(stream->bufferStart[stream->readIndex] + stream->bufferLength[stream->readIndex]) /
               static_cast<float>(stream->totalBytes);
    }
    ALint buffer = 0;
    alGetSourcei(entry.name, AL_BUFFER, &buffer);
    ALint size = 0;
    if (buffer != 0) alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    // Also covers a source with no buffer, and keeps the division below from a zero size.
    if (size <= 0) return 0.0f;
    ALint offset = 0;
    alGetSourcei(entry.name, AL_BYTE_OFFSET, &offset);
    return std::min(std::max(static_cast<float>(offset) / static_cast<float>(size), 0.0f), 1.0f);
}

}  // namespace EngineCore
}  // namespace Nalvora
