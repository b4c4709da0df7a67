// The movie resource and the movie player's creation of movies: the check of an Ogg stream's first page, the
// YUV conversion, the colour key and the sound samples, movies of the pack and from outside it, a movie that
// opens while its file arrives, and playback on the movie thread (start, rewind, progress, the last frame).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "MovieTestSupport.h"
#include "Support/EventWait.h"

namespace {

using namespace MovieTestSupport;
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

TEST(MOVMovie, ConvertsFullRangeYUVIntoRowsStoredBottomFirst) {
    struct Case {
        const char* what;
        uint8_t y, u, v;
        uint32_t format;
        uint32_t bytesPerPixel;
        std::vector<uint8_t> pixel;  // the bytes of one converted pixel; the alpha byte stays 7
    };
    const std::vector<Case> cases = {
        {"mid grey", 128, 128, 128, 3, 4, {128, 128, 128, 7}},
        {"white", 255, 128, 128, 3, 4, {255, 255, 255, 7}},
        {"red from V alone", 0, 128, 255, 3, 4, {178, 0, 0, 7}},
        {"blue from U alone, clamped", 200, 255, 128, 3, 4, {200, 157, 255, 7}},
        {"blue first", 0, 128, 255, 5, 4, {0, 0, 178, 7}},
        {"alpha first", 0, 128, 255, 7, 4, {7, 178, 0, 0}},
        {"alpha first, blue first", 0, 128, 255, 9, 4, {7, 0, 0, 178}},
        {"three bytes", 0, 128, 255, 1, 3, {178, 0, 0}},
    };
    for (const Case& c : cases) {
        // A 4 x 2 picture whose top row is the case's colour and bottom row black (Y 0, no chroma change for
        // the top row's chroma row, which both rows share).
        const uint8_t y[8] = {c.y, c.y, c.y, c.y, 0, 0, 0, 0};
        const uint8_t u[2] = {c.u, c.u}, v[2] = {c.v, c.v};
        const MOVMovie::YUVPicture picture = {y, u, v, 4, 2, 4, 2};
        // A target of 8 pixels per row (the texture), 2 rows.
        std::vector<uint8_t> pixels(8 * 2 * c.bytesPerPixel, 7);
        const MOVMovie::PixelTarget target = {pixels.data(), 8 * c.bytesPerPixel, c.bytesPerPixel, c.format};
        MOVMovie::ConvertYUV(picture, 4, 2, target);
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

TEST(MOVMovie, WidePicturesConvertAsEveryPixelAlone) {
    // 56 x 3 pixels of varied values (the long rows go through the wide paths, their ends pixel by pixel),
    // beside the per-pixel formula, in three byte orders.
    constexpr uint32_t kWidth = 56, kHeight = 3, kStride = 64;
    std::vector<uint8_t> y(kWidth * kHeight), u(kWidth / 2 * 2), v(kWidth / 2 * 2);
    for (uint32_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 37 + 11);
    for (uint32_t i = 0; i < u.size(); ++i) {
        u[i] = static_cast<uint8_t>(i * 53 + 7);
        v[i] = static_cast<uint8_t>(255 - i * 29);
    }
    const MOVMovie::YUVPicture picture = {y.data(), u.data(), v.data(), int32_t(kWidth), int32_t(kWidth / 2), kWidth,
                                          kHeight};
    auto clamp = [](int32_t value) { return value < 0 ? 0 : (value > 255 ? 255 : value); };
    struct Order {
        uint32_t format, r, g, b, a;
    };
    for (const Order& order : {Order{3, 0, 1, 2, 3}, Order{5, 2, 1, 0, 3}, Order{8, 1, 2, 3, 0}}) {
        std::vector<uint8_t> pixels(kStride * 4 * kHeight, 9);
        MOVMovie::ConvertYUV(picture, kWidth, kHeight, {pixels.data(), kStride * 4, 4, order.format});
        for (uint32_t k = 0; k < kHeight; ++k) {
            const uint32_t row = kHeight - 1 - k;
            for (uint32_t x = 0; x < kStride; ++x) {
                const uint8_t* pixel = &pixels[(k * kStride + x) * 4];
                if (x >= kWidth) {
                    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), std::vector<uint8_t>(4, 9)) << x;
                    continue;
                }
                const int32_t uc = u[row / 2 * kWidth / 2 + x / 2] - 128, vc = v[row / 2 * kWidth / 2 + x / 2] - 128;
                const int32_t luma = y[row * kWidth + x];
                const int32_t r = clamp(luma + ((vc * 91881) >> 16));
                const int32_t g = clamp(luma - (((vc * 46801) >> 16) + ((uc * 22553) >> 16)));
                const int32_t b = clamp(luma + ((uc * 116129) >> 16));
                ASSERT_EQ((std::vector<int>{pixel[order.r], pixel[order.g], pixel[order.b], pixel[order.a]}),
                          (std::vector<int>{r, g, b, 9}))
                    << "format " << order.format << " row " << k << " column " << x;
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

}  // namespace
