// The Kernel's start-up and shut-down orders, its second Init and Shutdown, the memory reports of the
// shut-down, the engine frame, and the bounded wait for background loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Images/ImageDecoderPool.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "KernelTestSupport.h"
#include "ResourceTestSupport.h"

using namespace Nalvora::EngineCore;
using KernelTestSupport::RecordingRenderer;
using KernelTestSupport::RenderFixture;
using ResourceTestSupport::LogRecorder;
using ResourceTestSupport::TestResource;

namespace {

void RecordStep(const char* step, void* userData) { static_cast<std::vector<std::string>*>(userData)->push_back(step); }

std::vector<std::string> Texts(const LogRecorder& log) {
    std::vector<std::string> texts;
    for (const LogRecorder::Line& line : log.Get()) texts.push_back(line.text);
    return texts;
}

size_t IndexOf(const std::vector<std::string>& texts, const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) return i;
    }
    return texts.size();
}

// The sleep of the shut-down's waits: counts them and finishes a background load after some time.
struct Clock {
    static void Sleep(uint32_t milliseconds) {
        elapsed += milliseconds;
        ++sleeps;
        if (loading && elapsed >= doneAfter) loading->isBackgroundDone = true;
    }
    static uint32_t elapsed;
    static uint32_t sleeps;
    static uint32_t doneAfter;
    static TestResource* loading;
};
uint32_t Clock::elapsed = 0;
uint32_t Clock::sleeps = 0;
uint32_t Clock::doneAfter = 0;
TestResource* Clock::loading = nullptr;

// One memory report as the log gave it: bytes and blocks per category name, the total line's four numbers, and
// the allocator's counts read when the total line came.
struct MemoryReport {
    std::map<std::string, std::pair<unsigned, unsigned>> categories;
    unsigned totalBytes = 0, totalBlocks = 0, allocatorBytes = 0, allocatorBlocks = 0;
    uint32_t heapBytes = 0, heapBlocks = 0;
    unsigned Bytes(const char* name) const {
        const auto found = categories.find(name);
        return found != categories.end() ? found->second.first : 0;
    }
};

// Gathers the memory reports from the message lines while it exists.
class MemoryReportRecorder {
public:
    MemoryReportRecorder() {
        Reports().assign(1, MemoryReport());
        Log::SetMessageCallback(&OnMessage);
    }
    ~MemoryReportRecorder() { Log::SetMessageCallback(nullptr); }
    // The reports completed by their total line.
    std::vector<MemoryReport> Get() const { return {Reports().begin(), Reports().end() - 1}; }

private:
    static std::vector<MemoryReport>& Reports() {
        static std::vector<MemoryReport> reports;
        return reports;
    }
    static void OnMessage(int, const char* text) {
        MemoryReport& report = Reports().back();
        unsigned tag, bytes, blocks;
        char name[64];
        if (std::sscanf(text, "Memory held in category %u (%63[^)]): %u bytes in %u blocks", &tag, name, &bytes,
                        &blocks) == 4) {
            report.categories[name] = {bytes, blocks};
        } else if (std::sscanf(text,
                               "Memory held in all categories: %u bytes in %u blocks (allocator: %u bytes in %u blocks)",
                               &report.totalBytes, &report.totalBlocks, &report.allocatorBytes,
                               &report.allocatorBlocks) == 4) {
            report.heapBytes = Memory::GetAllocatedBytes();
            report.heapBlocks = Memory::GetAllocationCount();
            Reports().emplace_back();
        }
    }
};

}  // namespace

TEST(KernelLifecycle, ServicesComeAndGoInTheirOrderOnce) {
    Kernel* kernel = Kernel::GetInstance();
    std::vector<std::string> steps;
    kernel->SetLifecycleObserver(&RecordStep, &steps);
    LogRecorder log;

    ASSERT_TRUE(kernel->Init(1));
    const std::vector<std::string> created = {
        "open SceneDynamicsManager", "create Timer",        "create ObjectFactory",
        "create ObjectModelFactory", "create ResourceFactory", "create SceneFactory",
        "create GameFactory",        "create GFXDevice",    "create INPDevice",
        "create SNDDevice",          "create MOVPlayer",    "create VIDDevice",
        "create GFXParticleSystemUpdater", "create SceneOceanUpdater", "create ImageDecoderPool",
        "create AIScriptAPI",
        "create AINativeAPI",        "create FileManager",  "create LocationManager", "create LocalizationTable",
        "create NetworkState",
    };
    EXPECT_EQ(steps, created);
    EXPECT_TRUE(kernel->IsInitialized());
    EXPECT_NE(kernel->GetTimer(), nullptr);
    EXPECT_NE(kernel->GetResourceFactory(), nullptr);
    EXPECT_NE(kernel->GetOceanUpdater(), nullptr);
    EXPECT_NE(kernel->GetNetworkState(), nullptr);
    EXPECT_NE(kernel->GetFileManager(), nullptr);
    EXPECT_FALSE(kernel->GetParticleUpdater()->IsRunning());
    EXPECT_STREQ(Log::GetCategoryName(kLogCategoryLoadSave), "Load/Save");
    EXPECT_STREQ(Log::GetCategoryName(kLogCategoryNetwork), "Network");

    // The one line of the start-up, in the Debug category, with the memory in use and the main thread.
    ASSERT_EQ(log.Get().size(), 1u);
    const LogRecorder::Line& line = log.Get()[0];
    EXPECT_EQ(line.category, kLogCategoryDebug);
    int memoryUsed = -1;
    char thread[64] = {0};
    ASSERT_EQ(std::sscanf(line.text.c_str(), "Q3VKernel initialized (memory used: %d, main thread ID: %63[^)])",
                          &memoryUsed, thread),
              2)
        << line.text;
    EXPECT_GT(memoryUsed, 0);
    char mainThread[64];
    std::snprintf(mainThread, sizeof(mainThread), "%p", reinterpret_cast<void*>(kernel->GetMainThreadID()));
    EXPECT_STREQ(thread, mainThread);

    // A second Init changes nothing, not even the client kind.
    steps.clear();
    log.Clear();
    EXPECT_TRUE(kernel->Init(0));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(kernel->GetClientKind(), 1);

    // A face opens the font library; the shut-down releases it after the graphic device.
    Resource* font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kKindDynamic, &font));
    EXPECT_TRUE(static_cast<GFXFont*>(font)->LoadFontFile(String("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    font->Release();
    EXPECT_TRUE(GFXFont::IsFreeTypeOpen());

    kernel->Shutdown();
    EXPECT_FALSE(GFXFont::IsFreeTypeOpen());
    const std::vector<std::string> destroyed = {
        "shutdown SNDDevice",    "shutdown VIDDevice",    "shutdown GFXDevice",
        "destroy GameFactory",   "destroy Timer",         "dump ObjectFactory",
        "dump ObjectModelFactory", "dump ResourceFactory", "dump SceneFactory",
        "destroy ObjectFactory", "destroy ObjectModelFactory", "destroy ResourceFactory",
        "destroy SceneFactory",  "destroy AIScriptAPI",   "destroy AINativeAPI",
        "destroy NetworkState",  "destroy LocalizationTable", "destroy FileManager", "destroy LocationManager",
        "destroy SceneOceanUpdater", "destroy ImageDecoderPool", "destroy GFXParticleSystemUpdater",
        "destroy VIDDevice",
        "destroy MOVPlayer",     "destroy INPDevice",     "destroy SNDDevice",
        "destroy GFXDevice",     "close SceneDynamicsManager", "close GFXFont",
    };
    EXPECT_EQ(steps, destroyed);
    EXPECT_FALSE(kernel->IsInitialized());
    EXPECT_EQ(kernel->GetGraphicDevice(), nullptr);
    EXPECT_EQ(kernel->GetResourceFactory(), nullptr);
    EXPECT_EQ(kernel->GetNetworkState(), nullptr);
    EXPECT_EQ(kernel->GetFileManager(), nullptr);
    // The game factory's dump (from its destructor) comes before the other factories' dumps, all of them
    // before any factory is destroyed.
    const std::vector<std::string> texts = Texts(log);
    const size_t games = IndexOf(texts, "Dumping Game Factory :");
    const size_t objects = IndexOf(texts, "Dumping Object Factory :");
    const size_t models = IndexOf(texts, "Dumping Object Model Factory :");
    const size_t resources = IndexOf(texts, "Dumping Resource Factory :");
    const size_t scenes = IndexOf(texts, "Dumping Scene Factory :");
    EXPECT_LT(games, objects);
    EXPECT_LT(objects, models);
    EXPECT_LT(models, resources);
    EXPECT_LT(resources, scenes);
    EXPECT_LT(scenes, texts.size());
    // What is still allocated now (the string pools, filled on first use) stays after the next round.
    const uint32_t bytesAfterShutdown = Memory::GetAllocatedBytes();

    // A second Shutdown does nothing.
    steps.clear();
    log.Clear();
    kernel->Shutdown();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(log.Get().empty());

    // The Kernel starts again after a shut-down, with every service new.
    ASSERT_TRUE(kernel->Init(1));
    EXPECT_EQ(steps, created);
    kernel->Shutdown();
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytesAfterShutdown);
    kernel->SetLifecycleObserver(nullptr, nullptr);
}

// The shut-down reports the memory of every category twice: with the services alive, where each service's
// category holds at least the service, and after they are gone; each report adds up to the allocator's counts.
TEST(KernelLifecycle, ShutdownReportsEachServicesCategoryAndWhatIsLeft) {
    Kernel* kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    MemoryReportRecorder recorder;
    kernel->Shutdown();
    const std::vector<MemoryReport> reports = recorder.Get();
    ASSERT_EQ(reports.size(), 2u);
    for (const MemoryReport& report : reports) {
        unsigned bytes = 0, blocks = 0;
        for (const auto& category : report.categories) {
            bytes += category.second.first;
            blocks += category.second.second;
        }
        EXPECT_EQ(report.totalBytes, bytes);
        EXPECT_EQ(report.totalBlocks, blocks);
        EXPECT_EQ(report.allocatorBytes, report.totalBytes);
        EXPECT_EQ(report.allocatorBlocks, report.totalBlocks);
        EXPECT_EQ(report.heapBytes, report.allocatorBytes);
        EXPECT_EQ(report.heapBlocks, report.allocatorBlocks);
    }
    const MemoryReport& alive = reports[0];
    const MemoryReport& left = reports[1];
    const struct {
        const char* category;
        size_t serviceBytes;
    } services[] = {
        {"Sounds", sizeof(SNDDevice)},
        {"Movies", sizeof(MOVPlayer)},
        {"Video", sizeof(VIDDevice)},
        {"Particles", sizeof(GFXParticleSystemUpdater)},
        {"Ocean", sizeof(SceneOceanUpdater)},
        {"Textures", sizeof(ImageUtils::DecoderPool)},
        {"AI", sizeof(AIScriptAPI) + sizeof(AINativeAPI)},
        {"Cache", sizeof(FileManager)},
        {"Network", sizeof(Kernel::NetworkState)},
    };
    for (const auto& service : services) {
        EXPECT_GE(alive.Bytes(service.category), left.Bytes(service.category) + service.serviceBytes)
            << service.category;
    }
    EXPECT_GT(alive.Bytes("General"), left.Bytes("General"));
    EXPECT_GT(alive.Bytes("Strings"), 0u);
}

TEST(KernelLifecycle, FramesNeedAnInitializedKernel) {
    Kernel* kernel = Kernel::GetInstance();
    EXPECT_FALSE(kernel->RunOneFrame());
    kernel->Shutdown();  // never initialized: nothing happens
    EXPECT_FALSE(kernel->IsInitialized());
}

TEST(KernelLifecycle, ShutdownWaitsForBackgroundLoadsWithABound) {
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetSleepFunction(&Clock::Sleep);

    // A load that completes after 250 ms: three waits of 100 ms.
    ASSERT_TRUE(kernel->Init(1));
    TestResource* texture = TestResource::New(kResourceTypeTexture);
    kernel->GetResourceFactory()->AddPendingResource(texture);
    Clock::elapsed = Clock::sleeps = 0;
    Clock::doneAfter = 250;
    Clock::loading = texture;
    kernel->Shutdown();
    EXPECT_EQ(Clock::sleeps, 3u);
    EXPECT_EQ(texture->GetReferenceCount(), 1u);  // the pending list's reference went back
    texture->Release();

    // Loads that have all ended complete together, without a wait.
    ASSERT_TRUE(kernel->Init(1));
    std::vector<TestResource*> done;
    for (int i = 0; i < 5; ++i) {
        done.push_back(TestResource::New(kResourceTypeTexture));
        done.back()->isBackgroundDone = true;
        kernel->GetResourceFactory()->AddPendingResource(done.back());
    }
    Clock::elapsed = Clock::sleeps = 0;
    Clock::loading = nullptr;
    kernel->Shutdown();
    EXPECT_EQ(Clock::sleeps, 0u);
    for (TestResource* resource : done) {
        EXPECT_EQ(resource->GetReferenceCount(), 1u);
        resource->Release();
    }

    // A load that never completes: the wait gives up after its bound and the shut-down goes on.
    ASSERT_TRUE(kernel->Init(1));
    TestResource* stuck = TestResource::New(kResourceTypeTexture);
    kernel->GetResourceFactory()->AddPendingResource(stuck);
    Clock::elapsed = Clock::sleeps = 0;
    Clock::loading = nullptr;
    {
        LogRecorder log;
        kernel->Shutdown();
        EXPECT_EQ(Clock::sleeps, Kernel::kShutdownWaitLimit);
        EXPECT_EQ(Clock::elapsed, Kernel::kShutdownWaitLimit * Kernel::kShutdownWaitStep);
        EXPECT_EQ(log.Warnings().at(0), "Kernel::Shutdown: gave up waiting for 1 background resource loads");
    }
    EXPECT_FALSE(kernel->IsInitialized());
    // The stuck resource was left alive with the pending list's reference; the test gives both back.
    EXPECT_EQ(stuck->GetReferenceCount(), 2u);
    stuck->Release();
    stuck->Release();
    kernel->SetSleepFunction(nullptr);
}

using KernelFrame = RenderFixture;

TEST_F(KernelFrame, RunsStartedGamesAsCurrentGameInListOrder) {
    Game* second = kernel->GetGameFactory()->CreateGame();
    Game* third = kernel->GetGameFactory()->CreateGame();
    third->Start();
    // The input device's step shows as a queued pointer move taken into the snapshot.
    INPDevice* input = kernel->GetInputDevice();
    input->PushMouseMoveEvent(Vector2(0.25f, 0.5f));

    EXPECT_TRUE(kernel->RunOneFrame());
    ASSERT_EQ(renderer->views.size(), 2u);
    EXPECT_EQ(renderer->views[0].currentGame, game);
    EXPECT_EQ(renderer->views[1].currentGame, third);
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(game->GetReferenceCount(), 1u);
    EXPECT_EQ(input->GetMousePosition().x, 0.25f);

    // A paused game is neither run nor drawn.
    renderer->views.clear();
    third->Pause();
    EXPECT_TRUE(kernel->RunOneFrame());
    ASSERT_EQ(renderer->views.size(), 1u);
    EXPECT_EQ(renderer->views[0].currentGame, game);

    // Once a shut-down is requested, frames only stop the games (the input is not stepped).
    renderer->views.clear();
    input->PushMouseMoveEvent(Vector2(-0.5f, 0.5f));
    kernel->RequestShutdown();
    EXPECT_FALSE(kernel->RunOneFrame());
    EXPECT_TRUE(renderer->views.empty());
    EXPECT_FALSE(game->IsStarted());
    EXPECT_FALSE(third->IsStarted());
    EXPECT_EQ(input->GetMousePosition().x, 0.25f);

    second->Release();
    third->Release();
}

TEST(KernelLifecycle, ShutdownStopsRunningUpdaterThreadsAndListedGames) {
    Kernel* kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    const int32_t threadsBefore = Thread::GetRunningThreadCount();
    ASSERT_TRUE(kernel->GetParticleUpdater()->EnsureStarted());
    ASSERT_TRUE(kernel->GetOceanUpdater()->EnsureStarted());
    kernel->GetOceanUpdater()->RequestPause();
    // A game nobody released is listed by the factory's dump and destroyed with it.
    Game* game = kernel->GetGameFactory()->CreateGame();
    game->SetName(String("Left"));
    game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    LogRecorder log;
    kernel->Shutdown();
    EXPECT_EQ(Thread::GetRunningThreadCount(), threadsBefore);
    const std::vector<std::string> texts = Texts(log);
    EXPECT_LT(IndexOf(texts, "    -> 'Left' (1)"), IndexOf(texts, "Dumping Object Factory :"));
    EXPECT_LT(IndexOf(texts, "Destroyed player 0"), texts.size());
}
