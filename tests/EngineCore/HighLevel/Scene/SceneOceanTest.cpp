// The scene's ocean: creation and its refusals, the first wave state against a reference FFT, the per-frame
// update, the height and normal queries, and the ocean updater thread with its job ring.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "SceneTestSupport.h"
#include "Support/EventWait.h"

namespace {

using namespace Nalvora::EngineCore;
using SceneTestSupport::SceneFixture;

// Runs a scene's ocean through its public calls and checks the mesh, wave grids, settings and
// queries that result. A frame, UpdateOcean, puts the finished wave state on the mesh, snaps the
// grid to the camera and queues a job for the kernel's updater thread. A frame that finds that job
// pending advances the time alone, so tests wait for the job wherever the next frame has to move
// the grid. The device's program switches and the updater outlive a single helper call: SetUp and
// TearDown both turn the switches off, and HoldUpdater freezes the updater.
class SceneOcean : public SceneFixture {
protected:
    // The base fixture goes first because the device and the updater come from its kernel.
    // Programs are off before a test makes an ocean, so the mesh starts in the position, colour
    // and texture coordinate format.
    void SetUp() override {
        SceneFixture::SetUp();
        device = kernel->GetGraphicDevice();
        ASSERT_NE(device, nullptr);
        SetPrograms(false);
        updater = kernel->GetOceanUpdater();
        ASSERT_NE(updater, nullptr);
    }
    // Cameras and extra scenes made by the helpers are released while the base fixture still
    // stands. A failed ASSERT can end a test with programs on, so they are turned off here again.
    void TearDown() override {
        for (Object* camera : cameras) camera->Release();
        for (Scene* other : others) other->Release();
        SetPrograms(false);
        SceneFixture::TearDown();
    }

    void SetPrograms(bool on) {
        device->SetUseVertexPrograms(on);
        device->SetUseFragmentPrograms(on);
    }
    // A camera at the point made the scene's active camera.
    void PlaceCamera(Scene* target, const Vector3& at) {
        Object* camera = target->GetActiveCamera();
        // A camera is made on the first call for a scene and merely moved on later ones, so
        // calling this once a frame does not pile up objects. A failed ASSERT here leaves this
        // helper, not the calling test.
        if (camera == nullptr) {
            camera = objects->CreateObject(kTypeCamera, 0);
            ASSERT_NE(camera, nullptr);
            cameras.push_back(camera);
            target->SetActiveCamera(camera);
        }
        camera->GetTransform().SetTranslation(at, kParentSpace);
    }
    Scene* MakeScene(const char* name) {
        Scene* made = scenes->CreateScene(String(name), String());
        others.push_back(made);
        return made;
    }
    static GFXVertexBuffer* Vertices(Scene* target) {
        return target->GetOceanMesh()->GetMesh()->GetSubset(0)->GetVertexBuffer();
    }
    // Reads grid-local coordinates from the raw bytes: the stride finds the vertex and the
    // component offset its position, which works in both vertex formats. The index is row * n +
    // column, x changing with the row and z with the column: on a grid of 16, index 121 is row 7,
    // column 9. World coordinates need the ocean's position added.
    static Vector3 Position(Scene* target, uint32_t index) {
        GFXVertexBuffer* buffer = Vertices(target);
        float v[3];
        memcpy(v, buffer->GetData() + index * buffer->GetStride() + buffer->GetComponentOffset(kGFXVertexPosition),
               sizeof(v));
        return Vector3(v[0], v[1], v[2]);
    }
    // These are the heights displayed by the mesh, not the 0..1 wave grid that GetOceanHeights
    // returns.
    static std::vector<float> Heights(Scene* target) {
        std::vector<float> heights;
        const uint32_t count = Vertices(target)->GetVertexCount();
        for (uint32_t i = 0; i < count; ++i) heights.push_back(Position(target, i).y);
        return heights;
    }
    void WaitForJob(Scene* target) {
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !target->IsOceanUpdatePending(); }));
    }
    // Starts the updater and holds it paused, so that queued jobs stay queued.
    void HoldUpdater() {
        ASSERT_TRUE(updater->EnsureStarted());
        updater->RequestPause();
        // The request alone does not stop the thread at once. Without this wait the updater could
        // still take a job queued right after it.
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return updater->IsPaused(); }));
    }

    GFXDevice* device = nullptr;
    SceneOceanUpdater* updater = nullptr;
    std::vector<Object*> cameras;
    std::vector<Scene*> others;
};

TEST_F(SceneOcean, CreationAcceptsPowerOfTwoGridsAndRefusesBadSizes) {
    struct Case {
        uint16_t grid;
        float unit;
        float tiling;
        bool created;
        // Bytes per index: 128 x 128 = 16384 vertices are expected with 2-byte indices, 256 x 256
        // = 65536 vertices with 4-byte ones. Refused cases hold 0, which is not compared.
        uint8_t indexSize;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {100, 1.0f, 4.0f, false, 0}, {1, 1.0f, 4.0f, false, 0},   {0, 1.0f, 4.0f, false, 0},
        {128, nan, 4.0f, false, 0},  {128, 0.0f, 4.0f, false, 0}, {128, -1.0f, 4.0f, false, 0},
        {128, inf, 4.0f, false, 0},  {128, 1.0f, nan, false, 0},  {128, 1.0f, 0.0f, false, 0},
        {128, 1.0f, 4.0f, true, 2},  {256, 1.0f, 4.0f, true, 4},  {2, 1.0f, 4.0f, true, 2},
        {512, 1.0f, 4.0f, false, 0},  {8192, 1.0f, 4.0f, false, 0},  // past the largest grid the ocean serves
        {16384, 1.0f, 4.0f, false, 0}, {32768, 1.0f, 4.0f, false, 0},
    };
    GFXTexture* foam = static_cast<GFXTexture*>(
        kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTypeTexture));
    ASSERT_NE(foam, nullptr);
    scene->SetOceanFoamMap(foam);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << " unit " << c.unit << " tiling " << c.tiling);
        // A present ocean goes first, the foam map staying: an accepted one replaces it, a refusal leaves none.
        ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
        // Cleared after the ocean of 16 is made, so a warning found below comes from this case.
        SceneTestSupport::g_warnings.clear();
        EXPECT_EQ(scene->CreateOcean(c.grid, c.unit, c.tiling), c.created);
        EXPECT_EQ(scene->HasOcean(), c.created);
        EXPECT_EQ(scene->GetOceanFoamMap(), foam);
        // The size warning is expected just for grids above 256. Grids of 0, 1 and 100, and bad
        // units or tilings, are refused without it.
        EXPECT_EQ(Logged(SceneTestSupport::g_warnings, "Ocean grid size " + std::to_string(c.grid) + " refused"),
                  c.grid > 256);
        if (!c.created) {
            EXPECT_EQ(scene->GetOceanReflector(), nullptr);
            EXPECT_EQ(scene->GetOceanHeights(), nullptr);
            // The settings outlive the ocean, so the mean height can be set and answered with no
            // mesh present.
            scene->GetOceanSettings().position.y = 3.0f;
            EXPECT_EQ(scene->GetOceanHeight(0.5f, 0.5f), 3.0f) << "the mean height";
            continue;
        }
        const uint32_t n = c.grid;
        GFXMeshSubset* subset = scene->GetOceanMesh()->GetMesh()->GetSubset(0);
        EXPECT_EQ(subset->GetVertexBuffer()->GetVertexCount(), n * n);
        EXPECT_EQ(subset->GetVertexBuffer()->GetFormat(), kGFXVertexFormatPositionColorTexCoord);
        EXPECT_EQ(subset->GetIndexBuffer()->GetIndexSize(), c.indexSize);
        // A grid of n has (n - 1) squared cells of two triangles: 2 gives 6 indices, 128 gives 127
        // * 127 * 6 = 96774.
        EXPECT_EQ(subset->GetIndexBuffer()->GetIndexCount(), (n - 1) * (n - 1) * 6);
        EXPECT_EQ(scene->GetOceanSettings().gridSize, c.grid);
    }
    // Called without an argument, the destruction drops the foam map too, unlike the refusals
    // above. The test's own reference is released afterwards.
    scene->DestroyOcean();
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    foam->Release();
}

TEST_F(SceneOcean, TheMeshFoldsTheOuterRingsAndIndexesEachCellAsTwoTriangles) {
    ASSERT_TRUE(scene->CreateOcean(16, 2.0f, 4.0f));
    // N = 16: M = 15, Q = 3.75; inner vertices one unit apart, outer ones two, the border pushed to the horizon.
    const float expected[16] = {-19996.25f, -9.25f, -7.25f, -5.25f, -3.5f, -2.5f,  -1.5f, -0.5f,
                                0.5f,       1.5f,   2.5f,   3.5f,   5.25f, 7.25f, 9.25f, 19996.25f};
    for (uint32_t r = 0; r < 16; ++r) {
        // The first check holds column 3 and walks the rows along x, the second holds row 3 and
        // walks the columns along z. Row 3 lies 3 - 7.5 = -4.5 from the middle, beyond Q, so it
        // folds to 2 * -4.5 + 3.75 = -5.25, and the unit size of 2 makes that -10.5.
        EXPECT_FLOAT_EQ(Position(scene, r * 16 + 3).x, expected[r] * 2.0f) << r;
        EXPECT_FLOAT_EQ(Position(scene, 3 * 16 + r).z, expected[r] * 2.0f) << r;
    }
    GFXIndexBuffer* indices = scene->GetOceanMesh()->GetMesh()->GetSubset(0)->GetIndexBuffer();
    // Column-major cells: the second cell is row 1 of column 0.
    const uint32_t first[12] = {0, 1, 17, 17, 16, 0, 16, 17, 33, 33, 32, 16};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(indices->ReadIndex(i), first[i]) << i;
    ObjectReflectorAttributes* reflector = scene->GetOceanReflector()->GetReflectorAttributes();
    ASSERT_NE(reflector, nullptr);
    ASSERT_NE(reflector->GetReflectionRenderMap(), nullptr);
    EXPECT_EQ(reflector->GetReflectionRenderMap()->GetDesiredWidth(), 512);
    EXPECT_EQ(reflector->GetRefractionRenderMap(), nullptr);  // no programs: the frame buffer refracts
}

// The polar method over rand(), as the ocean draws its spectrum.
double Gaussian() {
    // Points outside the unit circle are drawn again, as is the origin, whose logarithm would be
    // infinite. Dividing by 2^31 puts the numbers in [-1, 1) where RAND_MAX is 2^31 - 1. The
    // pair's second deviate is thrown away, so the count of rand() calls matches the ocean's.
    // Example: u1 = u2 = 0.5 gives s = 0.5 and a result of about 0.833.
    double u1, u2, s;
    do {
        u1 = 2.0 * rand() / 2147483648.0 - 1.0;
        u2 = 2.0 * rand() / 2147483648.0 - 1.0;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0 || s == 0.0);
    return u1 * std::sqrt(-2.0 * std::log(s) / s);
}

TEST_F(SceneOcean, TheFirstWaveStateMatchesAReferenceTransformOfItsSpectrum) {
    const int n = 128;
    // The ocean draws its spectrum inside CreateOcean. Seeding the same value again below replays
    // those draws, so no other rand() call may come between a seeding and its draws.
    srand(20261214);
    ASSERT_TRUE(scene->CreateOcean(n, 1.0f, 4.0f));
    const float* h0 = scene->GetOceanInitialSpectrum();
    const float* spectrum = scene->GetOceanSpectrum();
    const float* heights = scene->GetOceanHeights();
    ASSERT_TRUE(h0 && spectrum && heights);

    // The initial spectrum from the same draws: Phillips over the default wind (speed 1, L = 1 / 9.81).
    srand(20261214);
    // The spacing of the wave vectors is 2 pi over the tiling of 4, about 1.571.
    const double step = 6.283185307 / 4.0;
    int below = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Zero frequency sits at row 64, column 64, not at index 0. Its nearest neighbours
            // have k = 1.571, so the centre is the one cell under the 0.1 cutoff, where dividing
            // by k to the fourth would fail.
            const double kx = (r - 64) * step, kz = (c - 64) * step, k = std::sqrt(kx * kx + kz * kz);
            double p = 0.0;
            if (k >= 0.1) {
                const double l = 1.0 / 9.81, w = 0.70710677;
                const double along = (kx * w + kz * w) / k;
                // The exponential damps waves long against L: at k = 1.571, k * l is about 0.160
                // and the exponent about -39. The squared cosine removes waves running across the
                // wind.
                p = std::exp(-1.0 / (k * l * k * l)) / (k * k * k * k) * along * along;
            } else {
                ++below;
                EXPECT_EQ(r * n + c, 64 * n + 64);
            }
            const double a = std::sqrt(p * 0.5);
            // Both deviates are drawn even where p is 0, or the cells after the centre would use
            // shifted draws. Their order matters as well: the first goes into the imaginary part,
            // the second into the real part.
            const double g1 = Gaussian(), g2 = Gaussian();
            const int i = 2 * (r * n + c);
            // The ocean stores floats, so the match allows 0.2 percent, and the 1e-12 floor covers
            // cells whose expected value is nearly zero.
            ASSERT_NEAR(h0[i], g2 * a, 2e-3 * std::fabs(g2 * a) + 1e-12) << r << "," << c;
            ASSERT_NEAR(h0[i + 1], g1 * a, 2e-3 * std::fabs(g1 * a) + 1e-12) << r << "," << c;
        }
    }
    EXPECT_EQ(below, 1);
    EXPECT_EQ(h0[2 * (64 * n + 64)], 0.0f);
    EXPECT_EQ(h0[2 * (64 * n + 64) + 1], 0.0f);

    // Heights: the unscaled backward transform, every cell of even row + column negated, mapped into 0..1.
    fftwf_complex* in = fftwf_alloc_complex(n * n);
    fftwf_complex* out = fftwf_alloc_complex(n * n);
    // FFTW's backward transform is not divided by n * n, which is the unscaled sum the ocean is
    // compared with.
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
    for (int i = 0; i < n * n; ++i) {
        in[i][0] = spectrum[2 * i];
        in[i][1] = spectrum[2 * i + 1];
    }
    fftwf_execute(plan);
    std::vector<double> v(n * n);
    double peak = 0.0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Keeping zero frequency at n / 2 on both axes multiplies cell (r, c) of the result by
            // (-1)^(r + c). The ocean's heights carry the opposite sign, hence -1 on even sums.
            // The real part alone is the height.
            const double value = ((r + c) % 2 == 0 ? -1.0 : 1.0) * out[r * n + c][0];
            v[r * n + c] = value;
            peak = std::max(peak, std::fabs(value));
        }
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    ASSERT_GT(peak, 0.0);
    // The small addition keeps the divisor above zero for a flat sea. A value of -peak maps to
    // about 0, 0 to 0.5 and peak to about 1.
    const double a = peak + 1e-6;
    for (int i = 0; i < n * n; ++i) ASSERT_NEAR(heights[i], (v[i] + a) / (2.0 * a), 1e-4) << i;
}

TEST_F(SceneOcean, AZeroWindGivesAFlatSeaWithoutNaN) {
    scene->GetOceanSettings().wind = Vector2(0.0f, 0.0f);
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    const float* heights = scene->GetOceanHeights();
    // With no wave the mapping leaves (0 + 1e-6) / 2e-6 = 0.5 in each of the 16 * 16 cells.
    for (int i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(heights[i], 0.5f) << i;
    scene->GetOceanSettings().wind = Vector2(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    // The pointer is fetched again because the second CreateOcean replaced the ocean that the
    // earlier one came from.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(scene->GetOceanHeights()[i])) << i;
}

TEST_F(SceneOcean, TheGridFollowsTheCameraAndTheFrameRefreshesHeights) {
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    PlaceCamera(scene, Vector3(-3.5f, 4.0f, 5.3f));
    const float time = scene->GetOceanSettings().time;
    scene->UpdateOcean(0.5f);
    // The grid moves in steps of two units, truncated towards zero: -3.5 has remainder -1.5 and
    // gives -2, 5.3 has remainder 1.3 and gives 4. Rounding down would give -4 for x.
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().position.x, -2.0f);  // the remainder keeps the sign
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().position.z, 4.0f);
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().time, time + 0.5f * 0.2f);
    // Heights from the first wave state, fading with distance from the camera.
    const std::vector<float> heights = Heights(scene);
    float largest = 0.0f;
    for (float h : heights) largest = std::max(largest, std::fabs(h));
    EXPECT_GT(largest, 0.0f);
    EXPECT_LE(largest, 1.0f);  // amplitude 2: at most half of it either way
    // The reflector is placed before the snap, so it reaches the new centre (raised by the bias) a frame later.
    scene->GetOceanSettings().reflectorBias = 0.25f;
    // With the job still pending the next frame would leave its work undone, and the reflector
    // check below would depend on thread timing.
    WaitForJob(scene);
    scene->UpdateOcean(0.5f);
    const Vector3 reflector = scene->GetOceanReflector()->GetTransform().GetTranslation(kParentSpace);
    EXPECT_EQ(reflector, Vector3(-2.0f, 0.25f, 4.0f));
    WaitForJob(scene);

    // Amplitude 0 flattens the mesh at once; back to 2 the heights return only with a frame.
    scene->SetOceanWavesAmplitude(0.0f);
    for (float h : Heights(scene)) ASSERT_EQ(h, 0.0f);
    scene->SetOceanWavesAmplitude(2.0f);
    for (float h : Heights(scene)) ASSERT_EQ(h, 0.0f);
}

TEST_F(SceneOcean, FrequencyZeroQueuesNoJobYetTheGridFollowsTheCamera) {
    scene->GetOceanSettings().wavesFrequency = 0.0f;
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    PlaceCamera(scene, Vector3(7.0f, 1.0f, -9.0f));
    scene->UpdateOcean(0.1f);
    EXPECT_FALSE(scene->IsOceanUpdatePending());
    // The thread starts with the first queued job, so a sea that queues none leaves it stopped.
    EXPECT_FALSE(updater->IsRunning());
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().position.x, 6.0f);
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().position.z, -8.0f);
    for (float h : Heights(scene)) ASSERT_EQ(h, 0.0f);
}

TEST_F(SceneOcean, AFrameThatFindsTheJobRunningAdvancesTimeAndKeepsTheHeights) {
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    PlaceCamera(scene, Vector3(0.0f, 3.0f, 0.0f));
    // Paused before the first frame, so that frame's job stays queued and the second frame is
    // certain to find it pending.
    HoldUpdater();
    scene->UpdateOcean(0.1f);
    ASSERT_TRUE(scene->IsOceanUpdatePending());
    const std::vector<float> before = Heights(scene);
    const float time = scene->GetOceanSettings().time;
    PlaceCamera(scene, Vector3(10.0f, 3.0f, 0.0f));
    scene->UpdateOcean(1.0f);
    // Time still runs while the job waits: 1.0 seconds at the frequency of 0.2 adds 0.2.
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().time, time + 0.2f);
    EXPECT_EQ(Heights(scene), before);
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().position.x, 0.0f);  // not moved while the grids are busy
    updater->Resume();
    WaitForJob(scene);
    scene->UpdateOcean(0.1f);
    // The camera has stood at 10 since the skipped frame. Once the job is finished, one ordinary
    // frame catches up with it, and 10 is already a multiple of two units.
    EXPECT_FLOAT_EQ(scene->GetOceanSettings().position.x, 10.0f);
    EXPECT_NE(Heights(scene), before);
}

TEST_F(SceneOcean, SwitchingProgramsRebuildsTheOceanAndKeepsTheFoamMap) {
    GFXTexture* foam = static_cast<GFXTexture*>(
        kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTypeTexture));
    ASSERT_NE(foam, nullptr);
    scene->SetOceanFoamMap(foam);
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    PlaceCamera(scene, Vector3(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(scene->GetOceanNormal(0.2f, 0.3f), Vector3(0.0f, 1.0f, 0.0f));

    SetPrograms(true);
    // Changing the switches leaves the ocean as it was; the next frame notices the difference and
    // rebuilds it in the other vertex format.
    scene->UpdateOcean(0.1f);
    ASSERT_TRUE(scene->HasOcean());
    EXPECT_EQ(Vertices(scene)->GetFormat(), kGFXVertexFormatPositionNormalTexCoord);
    EXPECT_EQ(scene->GetOceanFoamMap(), foam);
    EXPECT_NE(scene->GetOceanNormalMapTexture(), nullptr);
    WaitForJob(scene);
    // The normal map: byte 3 opaque, the up byte above the middle, the mip chain down to 1 x 1.
    const uint8_t* pixels = scene->GetOceanNormalMapPixels();
    ASSERT_NE(pixels, nullptr);
    // The loop covers the 16 x 16 pixels of the largest level, four bytes each.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(pixels[i * 4 + 3], 255);
        ASSERT_GT(pixels[i * 4 + 2], 128);
    }
    // With programs the normal is the blend of the vertex normals: at a vertex, that vertex's.
    scene->UpdateOcean(0.1f);
    const Vector3 v = Position(scene, 7 * 16 + 9);
    // Vertex row 7, column 9 lies at about (-0.5, 1.5) from the centre, in the inner ring. Queries
    // take world coordinates, so the centre is added.
    const Vector3 normal = scene->GetOceanNormal(scene->GetOceanSettings().position.x + v.x,
                                                 scene->GetOceanSettings().position.z + v.z);
    EXPECT_GT(normal.y, 0.5f);
    EXPECT_NE(normal, Vector3(0.0f, 1.0f, 0.0f));

    SetPrograms(false);
    // The last frame queued a job. Waiting for it lets the next frame do the rebuild instead of
    // finding the grids busy.
    WaitForJob(scene);
    scene->UpdateOcean(0.1f);
    EXPECT_EQ(Vertices(scene)->GetFormat(), kGFXVertexFormatPositionColorTexCoord);
    EXPECT_EQ(scene->GetOceanFoamMap(), foam);
    EXPECT_EQ(scene->GetOceanNormalMapTexture(), nullptr);
    WaitForJob(scene);
    // The flag decides whether the foam map stays. The second call finds no ocean and still has to
    // drop the map.
    scene->DestroyOcean(true);
    EXPECT_EQ(scene->GetOceanFoamMap(), foam);
    scene->DestroyOcean(false);
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    foam->Release();
}

TEST_F(SceneOcean, HeightQueriesAnswerTheDisplayedSurfaceInBothRings) {
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    scene->GetOceanSettings().position.y = 1.5f;
    PlaceCamera(scene, Vector3(2.0f, 3.0f, -4.0f));
    scene->UpdateOcean(0.1f);
    WaitForJob(scene);
    const Vector3 centre = scene->GetOceanSettings().position;
    const float half = 8.0f;
    uint32_t checked = 0, outer = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        const Vector3 v = Position(scene, i);
        // Rows 0, 1, 14 and 15 lie at 9.25 or far beyond, outside the half extent of 8 that
        // queries serve. Rows 2 to 13 remain, 12 on each axis, which gives the 144 checked below.
        if (std::fabs(v.x) >= half || std::fabs(v.z) >= half) continue;
        ASSERT_NEAR(scene->GetOceanHeight(centre.x + v.x, centre.z + v.z), 1.5f + v.y, 1e-5f) << i;
        EXPECT_EQ(scene->GetOceanNormal(centre.x + v.x, centre.z + v.z), Vector3(0.0f, 1.0f, 0.0f));
        ++checked;
        if (std::fabs(v.x) > 4.0f || std::fabs(v.z) > 4.0f) ++outer;
    }
    EXPECT_EQ(checked, 12u * 12u);
    EXPECT_GT(outer, 0u);
    // Across the fold (rows 11 and 12 lie at 3.5 and 5.25) the answer is on the edge between them.
    const Vector3 a = Position(scene, 11 * 16 + 8), b = Position(scene, 12 * 16 + 8);
    const float mid = (a.x + b.x) * 0.5f;
    // Halfway between 3.5 and 5.25 is 4.375, where linear blending gives the mean of the two
    // vertex heights.
    EXPECT_NEAR(scene->GetOceanHeight(centre.x + mid, centre.z + a.z), 1.5f + (a.y + b.y) * 0.5f, 1e-5f);
    // Outside the grid: the mean height.
    EXPECT_EQ(scene->GetOceanHeight(centre.x + half, centre.z), 1.5f);
    EXPECT_EQ(scene->GetOceanHeight(centre.x, centre.z - half - 0.1f), 1.5f);
    scene->DestroyOcean();
    EXPECT_EQ(scene->GetOceanHeight(centre.x, centre.z), 1.5f);
    EXPECT_EQ(scene->GetOceanNormal(centre.x, centre.z), Vector3(0.0f, 1.0f, 0.0f));
}

TEST_F(SceneOcean, TheUpdaterStartsWithTheFirstFrameAndRefusesAFifthJob) {
    EXPECT_FALSE(updater->IsRunning());
    EXPECT_STREQ(updater->GetName(), "SceneOceanUpdaterThread");
    Scene* five[5] = {scene, MakeScene("B"), MakeScene("C"), MakeScene("D"), MakeScene("E")};
    for (Scene* s : five) {
        ASSERT_TRUE(s->CreateOcean(16, 1.0f, 4.0f));
        PlaceCamera(s, Vector3(0.0f, 2.0f, 0.0f));
    }
    EXPECT_FALSE(updater->IsRunning());
    HoldUpdater();
    // The updater is paused, so nothing leaves the ring while the five frames queue their jobs.
    for (Scene* s : five) s->UpdateOcean(0.1f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(five[i]->IsOceanUpdatePending()) << i;
    }
    // The refused scene must not be left pending, or its later frames would wait for a job that
    // was not queued.
    EXPECT_FALSE(five[4]->IsOceanUpdatePending());
    EXPECT_EQ(updater->GetQueuedJobCount(), 4u);

    // Stopping with the jobs queued ends at once (the paused updater never takes them) and clears their flags:
    // destroying the oceans returns.
    updater->StopAndWaitUntilIdle(1000);
    EXPECT_FALSE(updater->IsRunning());
    EXPECT_EQ(updater->GetQueuedJobCount(), 0u);
    for (Scene* s : five) {
        EXPECT_FALSE(s->IsOceanUpdatePending());
        s->DestroyOcean();
        EXPECT_FALSE(s->HasOcean());
    }
}

TEST_F(SceneOcean, AThousandFramesOfFourScenesCreateUpdateAndDestroyCleanly) {
    Scene* four[4] = {scene, MakeScene("B"), MakeScene("C"), MakeScene("D")};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(four[i]->CreateOcean(16, 1.0f + i, 4.0f));
        PlaceCamera(four[i], Vector3(1.0f * i, 2.0f, -1.0f * i));
    }
    for (int frame = 0; frame < 1000; ++frame) {
        Scene* s = four[frame % 4];
        // Since 37 and 4 share no factor, destruction reaches the scenes in turn: frames 0, 37, 74
        // and 111 hit scenes 0, 1, 2 and 3. Creation at remainder 5 starts with scene 1, whose
        // ocean still stands, so replacement is covered too, as are updates of a scene without an
        // ocean.
        if (frame % 37 == 0) s->DestroyOcean(true);
        if (frame % 37 == 5) {
            ASSERT_TRUE(s->CreateOcean(16, 1.0f, 4.0f));
        }
        PlaceCamera(s, Vector3(frame * 0.25f, 2.0f, frame * -0.5f));
        s->Update(0.016f, static_cast<uint32_t>(frame));
        if (s->HasOcean() && !s->IsOceanUpdatePending()) {
            const Vector3 c = s->GetOceanSettings().position;
            ASSERT_TRUE(std::isfinite(s->GetOceanHeight(c.x + 0.3f, c.z - 0.2f)));
        }
    }
    EXPECT_TRUE(updater->WaitUntilIdle());
    for (Scene* s : four) {
        s->DestroyOcean();
        EXPECT_FALSE(s->IsOceanUpdatePending());
    }
}

// The ocean's file section: an ocean saved comes back with its grid; a section naming an ocean whose unit size
// is not a number, or whose grid has one vertex, leaves the reading scene without one.
TEST_F(SceneOcean, TheFileSectionCreatesTheOceanAgainOrRefusesBadGrids) {
    TestFixtures::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.Path("Ocean.bin");
    // Whatever the target, the section is written from the fixture's scene, so changing that
    // scene's settings changes what the target reads. The inner block closes the written file
    // before it is opened again.
    auto roundTrip = [&](Scene* target) {
        {
            File file;
            ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 256));
            ASSERT_TRUE(scene->SaveOcean(file));
            ASSERT_TRUE(file.Close());
        }
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        // Loading reports success even when the ocean is refused; the refusal shows in HasOcean.
        EXPECT_TRUE(target->LoadOcean(file, 42));
        file.Close();
    };
    ASSERT_TRUE(scene->CreateOcean(32, 2.0f, 8.0f));
    Scene* copy = MakeScene("Copy");
    roundTrip(copy);
    ASSERT_TRUE(copy->HasOcean());
    EXPECT_EQ(Vertices(copy)->GetVertexCount(), 32u * 32u);
    EXPECT_EQ(Position(copy, 5 * 32 + 5), Position(scene, 5 * 32 + 5));
    EXPECT_EQ(copy->GetOceanSettings().wavesTiling, 8.0f);

    // The saved settings are rewritten behind the standing ocean: the reader refuses them.
    scene->GetOceanSettings().unitSize = std::numeric_limits<float>::quiet_NaN();
    roundTrip(copy);
    EXPECT_FALSE(copy->HasOcean());
    // An ocean is put back so that the next refusal has to remove a standing one.
    ASSERT_TRUE(copy->CreateOcean(16, 1.0f, 4.0f));
    scene->GetOceanSettings().unitSize = 1.0f;
    scene->GetOceanSettings().gridSize = 1;
    roundTrip(copy);
    EXPECT_FALSE(copy->HasOcean());
    // A grid past the largest the ocean serves is refused with a warning, before any of it is allocated.
    ASSERT_TRUE(copy->CreateOcean(16, 1.0f, 4.0f));
    scene->GetOceanSettings().gridSize = 8192;
    SceneTestSupport::g_warnings.clear();
    Memory::ResetPeakAllocatedBytes();
    // The peak is reset first and then measured against the bytes already held. A grid of 8192 has
    // 67108864 vertices, so even one byte for each would far exceed the 1 MiB allowed.
    const uint32_t before = Memory::GetAllocatedBytes();
    roundTrip(copy);
    EXPECT_FALSE(copy->HasOcean());
    EXPECT_LT(Memory::GetPeakAllocatedBytes() - before, 1u << 20);
    EXPECT_TRUE(Logged(SceneTestSupport::g_warnings, "Ocean grid size 8192 refused"));
    // The writer's own ocean still answers on the grid it was made with.
    PlaceCamera(scene, Vector3(0.0f, 1.0f, 0.0f));
    scene->UpdateOcean(0.1f);
    EXPECT_TRUE(std::isfinite(scene->GetOceanHeight(0.5f, 0.5f)));
}

}  // namespace
