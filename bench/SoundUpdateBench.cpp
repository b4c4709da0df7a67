// The sound device's per-frame stream update (AudioBackend_OpenAL::Update with 16 Ogg Vorbis music streams
// playing) beside a minimal hand-written OpenAL loop doing the same on the same null output: 16 sources of
// its own, each unqueueing its processed buffers and queueing up to 2 buffers decoded with vorbisfile.
#include <AL/al.h>
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "PairedBench.h"
#include "VorbisMemoryFile.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kStreams = 16;
constexpr int kBuffers = 64;
constexpr int kBufferBytes = 16384;

// 5 s of mono music at 44100 Hz.
const SoundTestSupport::Bytes& Music() {
    static const SoundTestSupport::Bytes music = SoundTestSupport::EncodeOggSine(44100, 5 * 44100);
    return music;
}

// The engine side: the backend with 16 music streams playing, their musics kept until the end.
std::vector<SNDMusic*>& EngineMusics() {
    static std::vector<SNDMusic*> musics;
    return musics;
}

void StartEngineStreams() {
    static bool isStarted = false;
    if (isStarted) return;
    isStarted = true;
    AudioBackend_OpenAL& backend = AudioBackend_OpenAL::GetInstance();
    for (int i = 0; i < kStreams; ++i) {
        uint32_t handle = 0;
        if (!backend.OpenMusicStream(handle, Music().data(), uint32_t(Music().size()))) std::abort();
        Resource* made = nullptr;
        if (!SNDMusic::Create(&made)) std::abort();
        SNDMusic* music = static_cast<SNDMusic*>(made);
        EngineMusics().push_back(music);
        music->SetStreamHandle(handle);
        if (backend.PlayMusic(music, 0.1f, true, 1.0f, 0.0f) < 0) std::abort();
    }
}

// The reference side: what a program written straight on OpenAL and vorbisfile does.
using VorbisMemoryFile::MemoryFile;

struct HandStream {
    MemoryFile file;
    OggVorbis_File vorbis;
    ALuint source;
    ALuint buffers[kBuffers];
    int fill;
};

HandStream* HandStreams() {
    static HandStream* streams = [] {
        static HandStream made[kStreams];
        const ov_callbacks callbacks = VorbisMemoryFile::Callbacks();
        for (HandStream& stream : made) {
            stream.file = {Music().data(), Music().size(), 0};
            if (ov_open_callbacks(&stream.file, &stream.vorbis, nullptr, 0, callbacks) != 0) std::abort();
            alGenSources(1, &stream.source);
            alGenBuffers(kBuffers, stream.buffers);
            stream.fill = 0;
        }
        return made;
    }();
    return streams;
}

bool HandFill(HandStream& stream, ALuint buffer) {
    char block[kBufferBytes];
    int length = 0;
    while (length < kBufferBytes) {
        int section = 0;
        const long got = ov_read(&stream.vorbis, block + length, kBufferBytes - length, 0, 2, 1, &section);
        if (got <= 0) break;
        length += int(got);
    }
    if (length < kBufferBytes) ov_pcm_seek(&stream.vorbis, 0);
    if (length == 0) return false;
    alBufferData(buffer, AL_FORMAT_MONO16, block, length, 44100);
    return true;
}

void StartHandStreams() {
    static bool isStarted = false;
    if (isStarted) return;
    isStarted = true;
    for (int i = 0; i < kStreams; ++i) {
        HandStream& stream = HandStreams()[i];
        for (int b = 0; b < kBuffers && HandFill(stream, stream.buffers[b]); ++b) {
            alSourceQueueBuffers(stream.source, 1, &stream.buffers[b]);
        }
        alSourcef(stream.source, AL_GAIN, 0.1f);
        alSourcePlay(stream.source);
    }
}

void HandUpdate() {
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    for (int i = 0; i < kStreams; ++i) {
        HandStream& stream = HandStreams()[i];
        ALint processed = 0;
        alGetSourcei(stream.source, AL_BUFFERS_PROCESSED, &processed);
        ALuint done[kBuffers];
        if (processed > 0) alSourceUnqueueBuffers(stream.source, processed, done);
        ALint queued = 0;
        alGetSourcei(stream.source, AL_BUFFERS_QUEUED, &queued);
        for (int attempt = 0; attempt < std::min(kBuffers - queued, 2); ++attempt) {
            if (!HandFill(stream, stream.buffers[stream.fill])) continue;
            alSourceQueueBuffers(stream.source, 1, &stream.buffers[stream.fill]);
            stream.fill = (stream.fill + 1) % kBuffers;
        }
        ALint state = 0;
        alGetSourcei(stream.source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(stream.source);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    SNDDevice::Capabilities capabilities = {};
    if (!AudioBackend_OpenAL::GetInstance().Init(capabilities)) return 1;
    PairedBench::Comparison comparison =
        PairedBench::AtMost("sound stream update", "16 music streams", "hand-written OpenAL queue loop", 1.2);
    // The streams play in real time on the mixer's own thread, and a call decodes a 16 KiB buffer only when a
    // stream has used one up (each lasts 186 ms: one decode per 12 ms of a side's 16 streams). In batches of
    // 2 ms a third of them held one decode or none, each side by chance, which moved a round's ratio by
    // a sixth; batches of 50 ms hold some eight decodes each, within a few percent of each other.
    comparison.batchSeconds = 0.05;
    comparison.budgetSeconds = 6.0;
    PairedBench::Add(comparison, [] {
        StartEngineStreams();
        StartHandStreams();
        const Vector3 origin, forward(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
        return PairedBench::MakeSides([origin, forward, up] { AudioBackend_OpenAL::GetInstance().Update(origin, forward, up); },
                                      [] { HandUpdate(); });
    });
    const int status = PairedBench::PairedMain(argc, argv);
    for (SNDMusic* music : EngineMusics()) {
        AudioBackend_OpenAL::GetInstance().CloseMusicStream(music->GetStreamHandle());
        music->Release();
    }
    AudioBackend_OpenAL::GetInstance().Shutdown();
    return status;
}
