// The movie resource and the movie player's creation of movies: the check of an Ogg stream's first page, the
// YUV conversion, the colour key and the sound samples, movies of the pack and from outside it, a movie that
// opens while its file arrives, and playback on the movie thread (start, rewind, progress, the last frame).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "MovieTestSupport.h"
#include "Support/EventWait.h"

namespace {

using namespace MovieTestSupport;
using namespace Nalvora::EngineCore;
using ResourceTestSupport::LogRecorder;

struct RGBA {
    int r, g, b, a;
};

// The pixel at (x, y) of the movie's picture, y counted from the top of the picture (the frame buffer holds
// the bottom row first, in the OpenGL device's R, G, B, A order), read with the movie held: the movie thread
// converts into the frame buffer only while it holds the movie.
RGBA PixelAt(MOVMovie& movie, uint32_t x, uint32_t y) {
    while (!movie.TryLock()) usleep(100);
    const uint8_t* p = movie.GetFrameBuffer() +
                       (static_cast<size_t>(movie.GetFrameHeight() - 1 - y) * movie.GetTextureWidth() + x) * 4;
    const RGBA pixel = {p[0], p[1], p[2], p[3]};
    movie.Unlock();
    return pixel;
}

bool IsNear(const RGBA& pixel, int r, int g, int b, int tolerance = 8) {
    return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance && std::abs(pixel.b - b) <= tolerance;
}

struct RGB {
    int r, g, b;
};

// The textbook video-range BT.601 conversion of one sample, in floating point.
RGB ToRGB(int luma, int u, int v) {
    const double y = 1.164383 * (luma - 16), cb = u - 128, cr = v - 128;
    auto clamp = [](double value) { return int(std::lround(std::min(255.0, std::max(0.0, value)))); };
    return {clamp(y + 1.596027 * cr), clamp(y - 0.391762 * cb - 0.812968 * cr), clamp(y + 2.017232 * cb)};
}

// The bytes of a gzip file; empty when it cannot be read.
std::string ReadGzipFile(const std::string& path) {
    std::string bytes;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char chunk[16384];
    int count;
    while ((count = gzread(file, chunk, sizeof(chunk))) > 0) bytes.append(chunk, size_t(count));
    gzclose(file);
    return bytes;
}

// A movie made by a common encoder, committed beside this test with that encoder's own decoding of some of
// its frames (".yuv.gz": the planes of each frame, chroma of 2^shift luma samples rounded up).
std::string EncodedMovieURL(const char* name) { return std::string("file://") + Q3V_MOVIE_FIXTURES + "/" + name + ".ogg"; }

// What a movie played turn by turn delivered.
struct Playback {
    uint64_t samples = 0;  // sound samples per channel taken from the queue
    uint32_t turns = 0;    // turns run, the one that found the movie ended included
    bool hasEnded = false;
};

// Plays a movie from the test's thread: the movie leaves the movie thread's list, then each turn advances
// its clock by `step` seconds and runs its audio, video and conversion steps as the movie thread does, then
// the draw's upload (GetTexture), then takes the queued sound as the sound device does (unless told that nobody
// takes it); `onTurn` sees each turn. Ends at the turn that finds the movie paused by its end, or after
// `maxTurns`.
Playback PlayTurnByTurn(MOVPlayer& player, MOVMovie& movie, float step, uint32_t maxTurns,
                        const std::function<void(uint32_t turn)>& onTurn, bool isSoundTaken = true) {
    player.RemoveMovie(&movie);
    movie.Play();
    Playback playback;
    while (playback.turns < maxTurns && !playback.hasEnded) {
        ++playback.turns;
        EXPECT_TRUE(movie.TryLock());
        movie.AdvanceClock(step);
        movie.DecodeAudio();
        movie.DecodeVideo();
        movie.ConvertFrame();
        movie.Unlock();
        movie.GetTexture();
        if (isSoundTaken) {
            movie.LockAudioSamples();
            if (movie.IsAudioStreamActive() && movie.GetAudioChannelCount() > 0) {
                playback.samples += movie.GetAudioSampleCount() / uint32_t(movie.GetAudioChannelCount());
            }
            movie.ClearAudioSamples();
            movie.UnlockAudioSamples();
        }
        onTurn(playback.turns);
        playback.hasEnded = (movie.GetFlags() & MOVMovie::kPaused) != 0;
    }
    return playback;
}

// The Kernel initialized with its graphic device on the NULL driver and its data root in a temporary folder
// holding "Resources/Movies/".
class MovieFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Movies"));
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_TRUE(kernel->GetGraphicDevice()->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1));
        kernel->SetHomePath(String(folder.Root().c_str()));
        player = kernel->GetMoviePlayer();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override { kernel->Shutdown(); }

    MOVMovie* External(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(folder.Write(name, bytes));
        return player->CreateExternalMovie(String(name.c_str()));
    }

    TestFixtures::TempFolder folder;
    Kernel* kernel = nullptr;
    MOVPlayer* player = nullptr;
};

using MOVMovieTest = MovieFixture;

TEST(MOVMovie, TheFirstPageMustBeginAnOggStream) {
    const std::string page = MovieFile();
    struct Case {
        const char* what;
        std::string bytes;
        MOVMovie::StreamStart expected;
    };
    const std::vector<Case> cases = {
        {"a page that begins a stream", page, MOVMovie::kStreamStart},
        {"its header and segment table, without the body", page.substr(0, 28), MOVMovie::kStreamStart},
        {"nothing yet", "", MOVMovie::kStreamIncomplete},
        {"part of the capture pattern", "Og", MOVMovie::kStreamIncomplete},
        {"a header cut short", page.substr(0, 20), MOVMovie::kStreamIncomplete},
        {"a segment table cut short", OggPage(0x02, "").substr(0, 26) + std::string("\x03\x01", 2),
         MOVMovie::kStreamIncomplete},
        {"another capture pattern", "Ogx", MOVMovie::kStreamRefused},
        {"a text file", "Not a movie at all, only words.", MOVMovie::kStreamRefused},
        {"another version", OggPage(0x02, "x", 1), MOVMovie::kStreamRefused},
        {"a page inside a stream", OggPage(0x00, "x"), MOVMovie::kStreamRefused},
        {"a continued page", OggPage(0x01, "x"), MOVMovie::kStreamRefused},
    };
    for (const Case& c : cases) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(MOVMovie::CheckStreamStart(bytes, static_cast<uint32_t>(c.bytes.size())), c.expected) << c.what;
    }
}

TEST(MOVMovie, ConvertsVideoRangeYUVIntoRowsStoredBottomFirst) {
    struct Case {
        const char* what;
        uint8_t y, u, v;
        uint32_t format;
        uint32_t bytesPerPixel;
        std::vector<uint8_t> pixel;  // the bytes of one converted pixel; the alpha byte stays 7
    };
    const std::vector<Case> cases = {
        {"black", 16, 128, 128, 3, 4, {0, 0, 0, 7}},
        {"below black", 0, 128, 128, 3, 4, {0, 0, 0, 7}},
        {"white", 235, 128, 128, 3, 4, {255, 255, 255, 7}},
        {"mid grey", 128, 128, 128, 3, 4, {130, 130, 130, 7}},
        {"red", 81, 90, 240, 3, 4, {253, 0, 0, 7}},
        {"green", 145, 54, 34, 3, 4, {0, 255, 0, 7}},
        {"blue", 41, 240, 110, 3, 4, {0, 1, 254, 7}},
        {"blue first", 81, 90, 240, 5, 4, {0, 0, 253, 7}},
        {"alpha first", 81, 90, 240, 7, 4, {7, 253, 0, 0}},
        {"alpha first, blue first", 81, 90, 240, 9, 4, {7, 0, 0, 253}},
        {"three bytes", 81, 90, 240, 1, 3, {253, 0, 0}},
    };
    for (const Case& c : cases) {
        // A 4 x 2 picture whose top row is the case's colour and bottom row black, with one chroma row.
        const uint8_t y[8] = {c.y, c.y, c.y, c.y, 16, 16, 16, 16};
        const uint8_t u[2] = {c.u, c.u}, v[2] = {c.v, c.v};
        const MOVMovie::YUVPicture picture = {y, u, v, 4, 2, 0, 0, 4, 2, 1, 1};
        // A target of 8 pixels per row (the texture), 2 rows.
        std::vector<uint8_t> pixels(8 * 2 * c.bytesPerPixel, 7);
        const MOVMovie::PixelTarget target = {pixels.data(), 8 * c.bytesPerPixel, c.bytesPerPixel, c.format};
        MOVMovie::ConvertYUV(picture, target);
        // Row 1 of the target (second in memory) is the picture's top row.
        const uint8_t* top = pixels.data() + target.stride;
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(std::vector<uint8_t>(top + x * c.bytesPerPixel, top + (x + 1) * c.bytesPerPixel), c.pixel)
                << c.what << " at " << x;
        }
        // Columns beyond the picture keep what they held.
        EXPECT_EQ(top[4 * c.bytesPerPixel], 7) << c.what;
        EXPECT_EQ(pixels[8 * 2 * c.bytesPerPixel - 1], 7) << c.what;
    }
}

TEST(MOVMovie, PictureRegionsAndChromaLayoutsConvertAsEveryPixelAlone) {
    // Planes of 70 x 7 luma samples with varied values; regions of them in every chroma layout, starting on
    // even and odd columns and rows, long enough for the wide paths, beside the per-pixel formula (each
    // pixel's chroma sample is the one its luma position falls in) in three byte orders, and within a few
    // levels of the textbook conversion.
    constexpr uint32_t kPlaneWidth = 70, kPlaneHeight = 7, kStride = 64;
    std::vector<uint8_t> y(kPlaneWidth * kPlaneHeight), u(kPlaneWidth * kPlaneHeight), v(kPlaneWidth * kPlaneHeight);
    for (uint32_t i = 0; i < y.size(); ++i) {
        y[i] = static_cast<uint8_t>(i * 37 + 11);
        u[i] = static_cast<uint8_t>(i * 53 + 7);
        v[i] = static_cast<uint8_t>(255 - i * 29);
    }
    struct Region {
        uint32_t left, top, width, height, shiftX, shiftY;
    };
    struct Order {
        uint32_t format, r, g, b, a;
    };
    auto clamp = [](int32_t value) { return value < 0 ? 0 : (value > 255 ? 255 : value); };
    for (const Region& region : {Region{0, 0, 56, 3, 1, 1}, Region{3, 1, 61, 5, 1, 1}, Region{5, 2, 50, 4, 1, 0},
                                 Region{1, 1, 33, 6, 0, 0}, Region{0, 0, 64, 7, 0, 0}}) {
        const int32_t chromaStride = int32_t(kPlaneWidth >> region.shiftX);
        const MOVMovie::YUVPicture picture = {y.data(),      u.data(),     v.data(),      int32_t(kPlaneWidth),
                                              chromaStride,  region.left,  region.top,    region.width,
                                              region.height, region.shiftX, region.shiftY};
        for (const Order& order : {Order{3, 0, 1, 2, 3}, Order{5, 2, 1, 0, 3}, Order{8, 1, 2, 3, 0}}) {
            std::vector<uint8_t> pixels(kStride * 4 * region.height, 9);
            MOVMovie::ConvertYUV(picture, {pixels.data(), kStride * 4, 4, order.format});
            for (uint32_t k = 0; k < region.height; ++k) {
                const uint32_t row = region.top + region.height - 1 - k;
                for (uint32_t x = 0; x < kStride; ++x) {
                    const uint8_t* pixel = &pixels[(k * kStride + x) * 4];
                    if (x >= region.width) {
                        ASSERT_EQ(std::vector<uint8_t>(pixel, pixel + 4), std::vector<uint8_t>(4, 9)) << x;
                        continue;
                    }
                    const uint32_t column = region.left + x;
                    const uint32_t chroma = (row >> region.shiftY) * uint32_t(chromaStride) + (column >> region.shiftX);
                    const int32_t luma = y[row * kPlaneWidth + column];
                    const int32_t uc = u[chroma] - 128, vc = v[chroma] - 128;
                    const int32_t scaled = ((luma - 16) * 76310) >> 16;
                    const int32_t r = clamp(scaled + ((vc * 104597) >> 16));
                    const int32_t g = clamp(scaled - (((uc * 25675) >> 16) + ((vc * 53279) >> 16)));
                    const int32_t b = clamp(scaled + ((uc * 132201) >> 16));
                    ASSERT_EQ((std::vector<int>{pixel[order.r], pixel[order.g], pixel[order.b], pixel[order.a]}),
                              (std::vector<int>{r, g, b, 9}))
                        << "region at " << region.left << "," << region.top << " format " << order.format << " row "
                        << k << " column " << x;
                    const RGB exact = ToRGB(luma, u[chroma], v[chroma]);
                    ASSERT_LE(std::max({std::abs(r - exact.r), std::abs(g - exact.g), std::abs(b - exact.b)}), 2);
                }
            }
        }
    }
}

TEST(MOVMovie, TheColourKeyClearsTheAlphaOfPixelsWithinItsTolerance) {
    // Three RGBA pixels: the key colour, one level off in green, and far from it.
    const std::vector<uint8_t> source = {10, 20, 30, 7, 10, 21, 30, 7, 200, 100, 50, 7};
    struct Case {
        const char* what;
        uint32_t key;
        uint32_t bytesPerPixel;
        std::vector<uint8_t> alphas;
    };
    const std::vector<Case> cases = {
        {"tolerance 0: exactly the key", 0x0A141E00u, 4, {0, 255, 255}},
        {"tolerance 1: the neighbour too", 0x0A141E01u, 4, {0, 0, 255}},
        {"tolerance 255: every pixel", 0x0A141EFFu, 4, {0, 0, 0}},
        {"a key at the top of the range", 0xFFFFFF00u, 4, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels = source;
        MOVMovie::ApplyColorKey(c.key, 3, 1, {pixels.data(), 12, 4, 3});
        EXPECT_EQ((std::vector<uint8_t>{pixels[3], pixels[7], pixels[11]}), c.alphas) << c.what;
        EXPECT_EQ(pixels[0], 10) << c.what;
    }
    // Three bytes per pixel: no alpha to change.
    std::vector<uint8_t> rgb = {10, 20, 30, 10, 20, 30};
    MOVMovie::ApplyColorKey(0x0A141EFFu, 2, 1, {rgb.data(), 6, 3, 1});
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30, 10, 20, 30}));
}

TEST(MOVMovie, SoundSamplesAndTextureSizes) {
    const std::vector<std::pair<float, int16_t>> samples = {
        {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-3.0f, -32767}, {0.5f, 16384}, {-0.5f, -16384}, {0.0f, 0}};
    for (const auto& s : samples) EXPECT_EQ(MOVMovie::ToPCM16(s.first), s.second) << s.first;
    const std::vector<std::pair<uint16_t, uint16_t>> sizes = {{1, 1}, {2, 2}, {3, 4}, {128, 128}, {240, 256},
                                                              {256, 256}, {320, 512}, {1280, 2048}};
    for (const auto& s : sizes) EXPECT_EQ(MOVMovie::GetTextureSize(s.first), s.second) << s.first;
}

TEST_F(MOVMovieTest, PackMoviesComeFromTheFactoryWithAPowerOfTwoTexture) {
    MovieRecipe wide;
    wide.width = 320;
    wide.height = 240;
    wide.frames = 2;
    ASSERT_TRUE(folder.Write("Resources/Movies/Intro.ogg", GenerateMovie(wide)));
    MovieRecipe square;
    square.width = 256;
    square.height = 128;
    square.frames = 2;
    ASSERT_TRUE(folder.Write("Resources/Movies/Square.ogg", GenerateMovie(square)));
    ASSERT_TRUE(folder.Write("Resources/Movies/Notes.ogg", "Not a movie at all, only words."));

    MOVMovie* movie = player->CreateMovie(String("Intro"));
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsStreamOpen());
    EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused | MOVMovie::kNotStarted));
    EXPECT_EQ(movie->GetFrameWidth(), 320);
    EXPECT_EQ(movie->GetFrameHeight(), 240);
    EXPECT_EQ(movie->GetTextureWidth(), 512);
    EXPECT_EQ(movie->GetTextureHeight(), 256);
    EXPECT_FLOAT_EQ(movie->GetFrameRate(), 25.0f);
    EXPECT_EQ(movie->GetBufferingProgress(), 1.0f);
    // Opened but not started: opaque black, already in the movie thread's list.
    EXPECT_TRUE(IsNear(PixelAt(*movie, 160, 120), 0, 0, 0, 0));
    EXPECT_EQ(PixelAt(*movie, 160, 120).a, 255);
    EXPECT_EQ(player->GetMovieCount(), 1u);
    EXPECT_TRUE(player->IsThreadRunning());

    MOVMovie* other = player->CreateMovie(String("Square"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetTextureWidth(), 256);
    EXPECT_EQ(other->GetTextureHeight(), 128);
    other->Release();

    // A reload opens the file again; a movie has no saved form.
    EXPECT_TRUE(movie->LoadAndNotify());
    EXPECT_EQ(movie->GetTextureWidth(), 512);
    EXPECT_FALSE(movie->Save(String()));
    movie->Release();
    // The last movie left the list: the thread ends by itself.
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return !player->IsThreadRunning(); }));
    EXPECT_EQ(player->GetMovieCount(), 0u);

    LogRecorder log;
    EXPECT_EQ(player->CreateMovie(String("Notes")), nullptr);
    EXPECT_EQ(player->CreateMovie(String("Missing")), nullptr);
    const std::vector<std::string> warnings = log.Warnings();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Error while opening movie 'Notes'"), warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Error while opening movie 'Missing'"), warnings.end());
    EXPECT_EQ(kernel->GetResourceFactory()->GetPersistentResourceCount(), 0u);
}

TEST_F(MOVMovieTest, ExternalMoviesOpenUnderTheDataRootOrFromAFileURL) {
    ASSERT_TRUE(folder.Write("clip.OGG", MovieFile()));
    ASSERT_TRUE(folder.Write("words.ogg", "Not a movie at all, only words."));
    MovieRecipe soundOnly;
    soundOnly.hasVideo = false;
    soundOnly.toneHz = 440.0f;
    ASSERT_TRUE(folder.Write("sound.ogg", GenerateMovie(soundOnly)));
    TestFixtures::TempFolder outside;
    ASSERT_TRUE(outside.Write("far.ogg", MovieFile()));
    const std::string url = "file://" + outside.Path("far.ogg");
    // A movie beside the data root, which a relative name must not reach.
    ASSERT_TRUE(folder.MakeFolder("data"));
    ASSERT_TRUE(folder.Write("above.ogg", MovieFile()));
    kernel->SetHomePath(String(folder.Path("data/").c_str()));
    ASSERT_TRUE(folder.Write("data/clip.OGG", MovieFile()));
    ASSERT_TRUE(folder.Write("data/words.ogg", "Not a movie at all, only words."));
    ASSERT_TRUE(folder.Write("data/sound.ogg", GenerateMovie(soundOnly)));

    struct Case {
        std::string name;
        bool opens;
        std::string warning;  // empty: none expected
    };
    const std::vector<Case> cases = {
        {url, true, ""},
        {"clip.OGG", true, ""},
        {"x.ogv", false, "Error while opening movie 'x.ogv' : unsupported file extension."},
        {"words.ogg", false, "Error while opening movie 'words.ogg'"},
        {"sound.ogg", false, "Error while opening movie 'sound.ogg'"},
        {"missing.ogg", false, "Error while opening movie 'missing.ogg'"},
        {"../above.ogg", false, "Error while opening movie '../above.ogg'"},
        {"ogg", false, ""},
        {"clip_ogg", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        MOVMovie* movie = player->CreateExternalMovie(String(c.name.c_str()));
        EXPECT_EQ(movie != nullptr, c.opens) << c.name;
        const std::vector<std::string> warnings = log.Warnings();
        if (c.warning.empty()) {
            EXPECT_EQ(warnings, std::vector<std::string>()) << c.name;
        } else {
            EXPECT_NE(std::find(warnings.begin(), warnings.end(), c.warning), warnings.end()) << c.name;
        }
        if (movie == nullptr) continue;
        EXPECT_TRUE(movie->IsStreamOpen());
        EXPECT_NE(movie->GetTexture(), nullptr);
        movie->Release();
    }
    EXPECT_EQ(kernel->GetResourceFactory()->GetTemporaryResourceCount(), 0u);
}

TEST_F(MOVMovieTest, AMovieNobodyStartedPlaysAtItsFirstPictureToItsLastFrame) {
    // Grey frames and a last frame of red, on a page of its own at the very end of the file.
    MovieRecipe recipe;
    recipe.frames = 8;
    recipe.pagePerFrame = true;
    recipe.top = recipe.bottom = [](uint32_t frame) { return frame == 7 ? kRed : kGrey; };
    MOVMovie* movie = External("last.ogg", GenerateMovie(recipe));
    ASSERT_NE(movie, nullptr);
    usleep(50000);
    EXPECT_EQ(movie->GetClock(), 0.0f);  // not started: the thread leaves it alone

    ASSERT_NE(movie->GetTexture(), nullptr);
    EXPECT_EQ(movie->GetFlags() & (MOVMovie::kPaused | MOVMovie::kNotStarted), 0u);
    float lastProgress = 0.0f;
    bool stayedBelow = true;
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return (movie->GetFlags() & MOVMovie::kPaused) != 0; }, [&] {
        movie->GetTexture();
        const float progress = movie->GetPlaybackProgress();
        if ((movie->GetFlags() & MOVMovie::kPaused) == 0 && progress > 0.99f) stayedBelow = false;
        EXPECT_GE(progress, lastProgress);
        lastProgress = progress;
    }));
    EXPECT_TRUE(stayedBelow);
    EXPECT_GT(movie->GetClock(), 0.25f);
    EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
    EXPECT_NEAR(movie->GetPlaybackCursor(), 8 / 25.0f, 1e-4f);
    // The last frame shows.
    movie->GetTexture();
    EXPECT_TRUE(IsNear(PixelAt(*movie, 16, 16), 254, 0, 0)) << PixelAt(*movie, 16, 16).r;
    movie->Release();
}

TEST_F(MOVMovieTest, StopThenPlayRestartsAtClockZeroOnOpaqueBlack) {
    // Red over green: the top of the picture must come out on top.
    MovieRecipe recipe;
    recipe.frames = 50;
    recipe.top = [](uint32_t) { return kRed; };
    recipe.bottom = [](uint32_t) { return kGreen; };
    MOVMovie* movie = External("long.ogg", GenerateMovie(recipe));
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Play());
    ASSERT_TRUE(TestFixtures::WaitUntil(
        [&] { return movie->GetClock() > 0.2f && IsNear(PixelAt(*movie, 16, 4), 254, 0, 0); },
        [&] { movie->GetTexture(); }));
    EXPECT_TRUE(IsNear(PixelAt(*movie, 16, 28), 0, 255, 0));

    const float progress = movie->GetPlaybackProgress();
    movie->Stop();
    EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused | MOVMovie::kRewind));
    movie->GetTexture();
    EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused));
    EXPECT_EQ(movie->GetClock(), 0.0f);
    EXPECT_EQ(movie->GetVideoTime(), 0.0);
    EXPECT_LT(movie->GetPlaybackProgress(), progress);
    for (uint32_t y : {4u, 28u}) {
        const RGBA pixel = PixelAt(*movie, 16, y);
        EXPECT_TRUE(IsNear(pixel, 0, 0, 0, 0) && pixel.a == 255) << y;
    }
    // Stopped: the clock stands.
    usleep(50000);
    EXPECT_EQ(movie->GetClock(), 0.0f);
    movie->Play();
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return IsNear(PixelAt(*movie, 16, 4), 254, 0, 0); },
                                        [&] { movie->GetTexture(); }));
    EXPECT_LT(movie->GetClock(), 1.0f);
    movie->Release();
}

TEST_F(MOVMovieTest, FramesTheDecoderRefusesShowNothingUntilItTakesOne) {
    // Two packets the decoder refuses, then red-over-green frames; played from the start, then again after a
    // rewind, whose new decoder the allocator may place in the block of the one it replaces.
    MovieRecipe recipe;
    recipe.refusedFrames = 2;
    recipe.frames = 3;
    recipe.top = [](uint32_t) { return kRed; };
    recipe.bottom = [](uint32_t) { return kGreen; };
    ASSERT_TRUE(folder.Write("refused.ogg", GenerateMovie(recipe)));
    // What each turn of each playing shows at the top and the bottom of the picture: '.' opaque black, 'R' red,
    // 'G' green, '?' anything else.
    auto playTwice = [&]() {
        std::string shown;
        MOVMovie* movie = player->CreateExternalMovie(String("refused.ogg"));
        if (movie == nullptr) return shown;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                movie->Stop();
                movie->GetTexture();
            }
            PlayTurnByTurn(*player, *movie, 1.0f / 25.0f, 5, [&](uint32_t) {
                for (uint32_t y : {4u, 28u}) {
                    const RGBA pixel = PixelAt(*movie, 16, y);
                    shown += IsNear(pixel, 0, 0, 0, 0) && pixel.a == 255 ? '.'
                             : IsNear(pixel, 254, 0, 0)                  ? 'R'
                             : IsNear(pixel, 0, 255, 0)                  ? 'G'
                                                                         : '?';
                }
                shown += ' ';
            });
            shown += '|';
        }
        movie->Release();
        return shown;
    };
    // Without the allocator's quarantine of freed blocks, as a player's allocator hands them out again: a read
    // of the planes a decoder answers before its first picture (the replaced decoder's freed ones) is caught.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* sanitizerOptions = getenv("ASAN_OPTIONS");
    const std::string kept = sanitizerOptions != nullptr ? sanitizerOptions : "";
    setenv("ASAN_OPTIONS", (kept + ":quarantine_size_mb=0").c_str(), 1);
    EXPECT_EXIT(
        {
            playTwice();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (sanitizerOptions != nullptr) {
        setenv("ASAN_OPTIONS", kept.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    EXPECT_EQ(playTwice(), ".. .. RG RG RG |.. .. RG RG RG |");
}

TEST_F(MOVMovieTest, AFrameRateNumeratorOfZeroNeverAdvances) {
    // The Theora library refuses a video header whose frame rate has a zero numerator: such a movie is not
    // opened at all, so it never advances.
    MovieRecipe recipe;
    recipe.headerFpsNumerator = 0;
    ASSERT_TRUE(folder.Write("still.ogg", GenerateMovie(recipe)));
    LogRecorder log;
    EXPECT_EQ(player->CreateExternalMovie(String("still.ogg")), nullptr);
    const std::vector<std::string> warnings = log.Warnings();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Error while opening movie 'still.ogg'"), warnings.end());
    EXPECT_EQ(player->GetMovieCount(), 0u);
}

// The open hook of the client: "stream.ogg" arrives in steps of 4 KiB as the test allows them.
struct ArrivingFile {
    std::string bytes;
    std::atomic<uint32_t> allowed{0};
    std::atomic<uint32_t> delivered{0};

    static bool Open(String& path, File& file, float& availability, uint32_t& /*sourceOffset*/, uint32_t& totalSize,
                     void* userData) {
        ArrivingFile& self = *static_cast<ArrivingFile*>(userData);
        const std::string name(path.GetBuffer());
        if (name.size() < 10 || name.compare(name.size() - 10, 10, "stream.ogg") != 0) return false;
        totalSize = static_cast<uint32_t>(self.bytes.size());
        if (!file.IsOpen()) {
            // Opened (as a stream): nothing is there yet; later calls come from the file manager's worker.
            availability = 0.5f;
            self.delivered = 0;
            return true;
        }
        Buffer& content = file.GetBuffer();
        const uint32_t room = content.GetCapacity() - content.GetSize();
        const uint32_t done = self.delivered;
        uint32_t count = std::min<uint32_t>({4096u, room, self.allowed.load() - std::min(done, self.allowed.load()),
                                             static_cast<uint32_t>(self.bytes.size()) - done});
        if (count > 0 && content.AddData(count, self.bytes.data() + done)) self.delivered = done + count;
        if (self.delivered == self.bytes.size()) file.ClearSourceFlags(File::kSourceStreamed);
        return true;
    }
};

TEST_F(MOVMovieTest, AMovieStreamedInStepsOpensPendingThenPlays) {
    MovieRecipe recipe;
    recipe.frames = 150;
    recipe.toneHz = 440.0f;
    recipe.top = recipe.bottom = [](uint32_t) { return kBlue; };
    ArrivingFile arriving;
    arriving.bytes = GenerateMovie(recipe);
    ASSERT_GT(arriving.bytes.size(), 3 * 4096u);
    File::SetOpenFileCallback(&ArrivingFile::Open, &arriving);

    MOVMovie* movie = player->CreateExternalMovie(String("stream.ogg"));
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->GetFlags() & MOVMovie::kOpenPending, 0u);
    EXPECT_EQ(movie->GetTexture(), nullptr);
    EXPECT_EQ(movie->GetFrameRate(), 0.0f);
    // A first step: part of the headers; the opening still waits.
    arriving.allowed = 4096;
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return arriving.delivered.load() == 4096; }));
    EXPECT_EQ(movie->GetTexture(), nullptr);
    EXPECT_NE(movie->GetFlags() & MOVMovie::kOpenPending, 0u);

    // The rest in steps of 4 KiB: the movie opens and plays its picture.
    ASSERT_TRUE(TestFixtures::WaitUntil(
        [&] { return movie->GetTexture() != nullptr && IsNear(PixelAt(*movie, 16, 16), 0, 0, 255); },
        [&] {
            if (arriving.delivered.load() == arriving.allowed.load() &&
                arriving.allowed.load() < arriving.bytes.size()) {
                arriving.allowed += 4096;
            }
        }));
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kOpenPending, 0u);
    EXPECT_EQ(movie->GetAudioSampleRate(), 22050);
    arriving.allowed = static_cast<uint32_t>(arriving.bytes.size());
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return movie->GetPlaybackProgress() == 1.0f; },
                                        [&] { movie->GetTexture(); }));
    movie->Release();
    File::SetOpenFileCallback(nullptr, nullptr);
}

TEST_F(MOVMovieTest, MoviesOfACommonEncoderShowTheirPictureRegionInVideoRangeColours) {
    // Sizes that are no multiple of 16 (the coded frame is larger and the header names the picture in it),
    // the three chroma layouts, and the frames the encoder's own decoding holds, shown one a turn.
    struct Case {
        const char* name;
        uint32_t width, height;
        uint32_t shiftX, shiftY;
        uint32_t frames;
        std::vector<uint32_t> references;  // the frames of the ".yuv.gz", in order
        uint32_t samples;                  // sound samples the encoder's probe counts (22050 Hz), or 0
    };
    const Case cases[] = {
        {"picture-321x241", 321, 241, 1, 1, 13, {0, 4, 8, 12}, 11466},
        {"picture-640x360", 640, 360, 1, 1, 2, {0, 1}, 0},
        {"planes-422", 100, 60, 1, 0, 3, {0, 1, 2}, 0},
        {"planes-444", 100, 60, 0, 0, 3, {0, 1, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = ReadGzipFile(std::string(Q3V_MOVIE_FIXTURES) + "/" + c.name + ".yuv.gz");
        const uint32_t chromaWidth = (c.width + (1u << c.shiftX) - 1) >> c.shiftX;
        const uint32_t chromaHeight = (c.height + (1u << c.shiftY) - 1) >> c.shiftY;
        const size_t frameBytes = size_t(c.width) * c.height + 2 * size_t(chromaWidth) * chromaHeight;
        ASSERT_EQ(reference.size(), frameBytes * c.references.size());
        MOVMovie* movie = player->CreateExternalMovie(String(EncodedMovieURL(c.name).c_str()));
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetFrameWidth(), c.width);
        EXPECT_EQ(movie->GetFrameHeight(), c.height);
        EXPECT_EQ(movie->GetTextureWidth(), MOVMovie::GetTextureSize(uint16_t(c.width)));
        EXPECT_EQ(movie->GetAudioSampleRate(), c.samples != 0 ? 22050 : 0);

        std::vector<double> psnr;
        const Playback playback = PlayTurnByTurn(*player, *movie, 1.0f / 25.0f, 100, [&](uint32_t turn) {
            // Turn n shows frame n - 1.
            const auto at = std::find(c.references.begin(), c.references.end(), turn - 1);
            if (at == c.references.end()) return;
            const uint8_t* planes = reinterpret_cast<const uint8_t*>(reference.data()) +
                                    frameBytes * size_t(at - c.references.begin());
            const uint8_t* u = planes + size_t(c.width) * c.height;
            const uint8_t* v = u + size_t(chromaWidth) * chromaHeight;
            double squares = 0.0;
            for (uint32_t row = 0; row < c.height; ++row) {
                for (uint32_t column = 0; column < c.width; ++column) {
                    const size_t chroma = size_t(row >> c.shiftY) * chromaWidth + (column >> c.shiftX);
                    const RGB expected = ToRGB(planes[size_t(row) * c.width + column], u[chroma], v[chroma]);
                    const RGBA shown = PixelAt(*movie, column, row);
                    squares += double((shown.r - expected.r) * (shown.r - expected.r)) +
                               (shown.g - expected.g) * (shown.g - expected.g) +
                               (shown.b - expected.b) * (shown.b - expected.b);
                }
            }
            const double meanSquare = squares / (3.0 * c.width * c.height);
            psnr.push_back(meanSquare > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / meanSquare) : 99.0);
        });
        EXPECT_TRUE(playback.hasEnded);
        EXPECT_EQ(playback.turns, c.frames + 1);
        ASSERT_EQ(psnr.size(), c.references.size());
        for (size_t i = 0; i < psnr.size(); ++i) EXPECT_GE(psnr[i], 35.0) << "frame " << c.references[i];
        EXPECT_NEAR(double(playback.samples), double(c.samples), 0.05 * 22050);
        movie->Release();
    }
}

TEST_F(MOVMovieTest, MoviesOfACommonEncoderDeliverAllTheirSoundAndEveryFrame) {
    // 128 x 32 pictures in which frame n lights the 4 x 8 cell n mod 32 of cell row n / 32, with 44100 Hz of
    // sound whose last pages lie in the file's final 16 KiB. The clock advances one frame a turn, then a
    // tenth of a frame a turn (as the movie thread's millisecond turns do).
    struct Case {
        const char* name;
        uint32_t frames;
        uint32_t samples;  // as the encoder's probe counts them
    };
    for (const Case& c : {Case{"sound-3s", 75, 132300}, Case{"sound-4s", 100, 176400}}) {
        for (const uint32_t turnsPerFrame : {1u, 10u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(turnsPerFrame) + " turns a frame");
            MOVMovie* movie = player->CreateExternalMovie(String(EncodedMovieURL(c.name).c_str()));
            ASSERT_NE(movie, nullptr);
            ASSERT_EQ(movie->GetFrameWidth(), 128);
            ASSERT_EQ(movie->GetAudioSampleRate(), 44100);
            // The lit cell of the picture shown after each turn.
            std::vector<int> shown;
            const float step = 1.0f / 25.0f / float(turnsPerFrame);
            const Playback playback = PlayTurnByTurn(*player, *movie, step, 200 * turnsPerFrame, [&](uint32_t) {
                int brightest = -1, best = -1;
                for (int cell = 0; cell < 128; ++cell) {
                    int sum = 0;
                    for (uint32_t y = 0; y < 8; ++y) {
                        for (uint32_t x = 0; x < 4; ++x) sum += PixelAt(*movie, (cell % 32) * 4 + x, (cell / 32) * 8 + y).r;
                    }
                    if (sum > best) {
                        best = sum;
                        brightest = cell;
                    }
                }
                shown.push_back(best > 32 * 128 ? brightest : -1);
            });
            EXPECT_TRUE(playback.hasEnded);
            EXPECT_NEAR(double(playback.samples), double(c.samples), 0.05 * 44100);
            EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
            EXPECT_NEAR(movie->GetPlaybackCursor(), c.frames / 25.0f, 1e-3f);
            std::vector<int> expected(c.frames);
            for (uint32_t i = 0; i < c.frames; ++i) expected[i] = int(i);
            if (turnsPerFrame == 1) {
                // Every frame in turn (turn n shows frame n - 1), and the last one for a whole frame period: the
                // turn after its own finds the end.
                expected.push_back(int(c.frames) - 1);
                EXPECT_EQ(shown, expected);
                EXPECT_EQ(playback.turns, c.frames + 1);
            } else {
                // Frames in order up to the last, which stays at least a frame period.
                ASSERT_FALSE(shown.empty());
                EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
                EXPECT_EQ(shown.back(), int(c.frames) - 1);
                EXPECT_GE(std::count(shown.begin(), shown.end(), shown.back()), int(turnsPerFrame));
            }
            movie->Release();
        }
    }
}

TEST_F(MOVMovieTest, SoundThatOutlastsThePicturesPlaysToItsEndUnderTheLastPicture) {
    // One red 160 x 120 frame at 25 frames per second over 2 s of sound. With the sound device's stream open
    // (OpenAL's null output; the test takes the samples as the device's update would), the picture stays up
    // while the sound plays and the movie ends with it. Without a stream nothing takes the sound, and the
    // movie ends after its frame.
    setenv("ALSOFT_DRIVERS", "null", 0);
    MovieRecipe recipe;
    recipe.width = 160;
    recipe.height = 120;
    recipe.frames = 1;
    recipe.top = recipe.bottom = [](uint32_t) { return kRed; };
    recipe.toneHz = 440.0f;
    recipe.soundSeconds = 2.0;
    const std::string bytes = GenerateMovie(recipe);
    struct Case {
        bool hasSoundStream;
        uint32_t fewestTurns, mostTurns;
    };
    for (const Case& c : {Case{true, 50, 53}, Case{false, 2, 2}}) {
        SCOPED_TRACE(c.hasSoundStream ? "a sound stream" : "no sound stream");
        SNDDevice* device = kernel->GetSoundDevice();
        if (c.hasSoundStream) {
            device->Initialize();
            ASSERT_TRUE(device->IsInitialized());
        }
        MOVMovie* movie = External("long-sound.ogg", bytes);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->GetAudioSampleRate(), 22050);
        uint32_t redTurns = 0;
        const Playback playback = PlayTurnByTurn(
            *player, *movie, 1.0f / 25.0f, 200,
            [&](uint32_t) { redTurns += IsNear(PixelAt(*movie, 80, 60), 254, 0, 0) ? 1 : 0; }, c.hasSoundStream);
        EXPECT_TRUE(playback.hasEnded);
        EXPECT_GE(playback.turns, c.fewestTurns);
        EXPECT_LE(playback.turns, c.mostTurns);
        EXPECT_EQ(redTurns, playback.turns);
        EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
        if (c.hasSoundStream) {
            EXPECT_NEAR(double(playback.samples), 2.0 * 22050, 0.01 * 22050);
        }
        movie->Release();
        if (c.hasSoundStream) device->Shutdown();
    }
}

}  // namespace
