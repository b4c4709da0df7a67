// The stream table under two threads: another thread opens, feeds and closes PCM and movie streams while
// the main thread runs the sound device's per-frame update, on OpenAL's null output. Run under
// ThreadSanitizer (scripts/test --tsan) it shows the stream mutex keeps the two apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "SoundTestSupport.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;

namespace {

// A movie with a mono sound track whose samples the test queues, as its decoder would.
class SoundingMovie : public MOVMovie {
public:
    SoundingMovie() { SetAudioFormat(3, 1, 22050); }
    bool Queue(const std::vector<int16_t>& samples) { return QueueAudioSamples(samples.data(), uint32_t(samples.size())); }
};

}  // namespace

TEST(SoundStreamThreads, StreamsOpenAndCloseOnAnotherThreadDuring2000Updates) {
    SoundTestSupport::UseNullOutput();
    SNDDevice device;
    device.Initialize();
    ASSERT_TRUE(device.IsInitialized());
    SoundingMovie movie;
    movie.Play();
    SNDDevice::PCMSource voice;
    const std::vector<int16_t> samples = SoundTestSupport::Sine(440.0, 22050, 441, 0.5);

    std::atomic<bool> isDone(false);
    std::atomic<int> pcmOpens(0);
    std::atomic<int> movieOpens(0);
    std::thread converter([&]() {
        // Bounded: at most 20000 rounds, and it stops when the updates are over.
        for (int round = 0; round < 20000 && !isDone.load(); ++round) {
            if (device.OpenPCMStream(&voice)) ++pcmOpens;
            voice.mutex.Lock();
            voice.data.AddData(uint32_t(samples.size() * 2), samples.data());
            voice.mutex.Unlock();
            movie.Queue(samples);
            if (device.OpenMovieStream(&movie)) ++movieOpens;
            usleep(200);
            device.CloseMovieStream(&movie);
            device.ClosePCMStream(&voice);
        }
    });
    const Vector3 origin, forward(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
    for (int frame = 0; frame < 2000; ++frame) {
        device.Update(origin, forward, up);
        if (frame % 8 == 0) usleep(100);
    }
    // On a loaded machine the other thread may not have had its turn yet: the updates go on until it has opened both.
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return pcmOpens.load() > 0 && movieOpens.load() > 0; },
                                        [&] { device.Update(origin, forward, up); }));
    isDone = true;
    converter.join();
    EXPECT_EQ(device.GetMovieStreamTime(&movie), 0.0f);  // closed
    device.Shutdown();
}
