// Opens arbitrary bytes as a movie and runs its decode steps: the check of the first page, whole and cut at
// every length up to the first page's header (so that a check reading past the bytes it is given is caught at
// any cut), then the opening of the Ogg Theora and Vorbis headers, and the video, audio and conversion steps
// with the per-draw step between them, on the NULL driver. The first byte chooses whether the file counts as
// complete or as still arriving (its streaming never ends), the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr char kMovieName[] = "fuzz.ogg";
constexpr uint32_t kSteps = 48;

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool isArriving = false;
};

Input& Current() {
    static Input input;
    return input;
}

// The open hook: the movie's file holds all the bytes from the start; a complete one stops streaming at the
// worker's first turn, an arriving one never does.
bool OpenMovieFile(String& path, File& file, float& availability, uint32_t&, uint32_t& totalSize, void*) {
    const std::string name(path.GetBuffer());
    if (name.size() < sizeof(kMovieName) - 1 || name.compare(name.size() - (sizeof(kMovieName) - 1), std::string::npos,
                                                             kMovieName) != 0) {
        return false;
    }
    const Input& input = Current();
    // An arriving file announces one byte more than it holds.
    totalSize = static_cast<uint32_t>(input.size) + (input.isArriving ? 1 : 0);
    if (!file.IsOpen()) {
        availability = 1.0f;
        Buffer& content = file.GetBuffer();
        content.Clear(false);
        return content.AddData(static_cast<uint32_t>(input.size), input.data);
    }
    if (!input.isArriving) file.ClearSourceFlags(File::kSourceStreamed);
    return true;
}

void CheckStreamStarts(const uint8_t* data, size_t size) {
    const uint32_t wholeSize = static_cast<uint32_t>(size);
    const MOVMovie::StreamStart whole = MOVMovie::CheckStreamStart(data, wholeSize);
    // A stream start holds its 27-byte page header and the segment table it announces.
    if (whole == MOVMovie::kStreamStart && (size < 27 || size - 27 < data[26])) std::abort();
    const size_t cuts = size < 300 ? size : 300;
    for (size_t cut = 0; cut < cuts; ++cut) {
        // A copy of exactly `cut` bytes, so that a read beyond them is out of bounds.
        std::vector<uint8_t> prefix(data, data + cut);
        const MOVMovie::StreamStart start = MOVMovie::CheckStreamStart(prefix.data(), static_cast<uint32_t>(cut));
        // More bytes never turn a refused start into an accepted one.
        if (start == MOVMovie::kStreamRefused && whole != MOVMovie::kStreamRefused) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    // The NULL driver forced, a 320 x 200 window: nothing is drawn and every creation succeeds.
    if (device == nullptr || !device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1)) std::abort();
    File::SetOpenFileCallback(&OpenMovieFile, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CheckStreamStarts(data, size);
    if (size < 1) return 0;
    Current() = Input{data + 1, size - 1, (data[0] & 1) != 0};

    MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer();
    const std::string url = "file://" + FuzzSupport::TemporaryFolder() + kMovieName;
    MOVMovie* movie = player->CreateExternalMovie(String(url.c_str()));
    if (movie == nullptr) return 0;
    // The harness runs the movie thread's steps itself, at 25 steps per second of movie time.
    player->RemoveMovie(movie);
    movie->SetTransparentColor(0x10203008u);
    for (uint32_t step = 0; step < kSteps; ++step) {
        movie->GetTexture();
        player->RemoveMovie(movie);
        if (movie->TryLock()) {
            const uint32_t flags = movie->GetFlags();
            if (movie->GetFrameRate() > 0.0f && (flags & (MOVMovie::kPaused | MOVMovie::kRewind)) == 0) {
                if ((flags & MOVMovie::kBuffering) == 0) movie->AdvanceClock(0.04f);
                movie->DecodeAudio();
                movie->DecodeVideo();
                movie->ConvertFrame();
                if (movie->GetBufferingProgress() > 0.5f) movie->ResumeAfterBuffering();
            }
            movie->Unlock();
        }
        // What the sound device's update does with the queue.
        movie->LockAudioSamples();
        movie->ClearAudioSamples();
        movie->UnlockAudioSamples();
        movie->GetPlaybackProgress();
        if (step == kSteps / 2) movie->Stop();
        if (step == kSteps / 2 + 1) movie->Play();
    }
    movie->Release();
    return 0;
}
