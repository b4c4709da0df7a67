// One frame's four engine events (frame begin and end, render begin and end) sent to eight native plug-ins
// through Game::SendPluginEvent, beside the same virtual calls (the SDK version asked, then the event) made
// over a std::vector of the plug-in objects. The plug-ins are statically linked, so no library is loaded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchEngine.h"
#include "EngineCore/Q3VX/NativePlugin.h"
#include "EngineCore/Q3VX/StaticNativePlugins.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kPluginCount = 8;
const uint32_t kFrameEvents[] = {kPluginEventFrameBegin, kPluginEventRenderBegin, kPluginEventRenderEnd,
                                 kPluginEventFrameEnd};

// A plug-in that counts the events it receives. Its two operations that the dispatch calls are kept out of
// line, as they are in a plug-in library, so that neither side can inline them.
class CountingPlugin : public NativePlugin {
public:
    __attribute__((noinline)) uint32_t GetSDKVersion() const override { return 0x01090200u; }
    void SetContentsDirectory(const char*) override {}
    Q3VX::AIEngineAPI* GetAIEngineAPI() override { return nullptr; }
    uint32_t GetAIPackageCount() const override { return 0; }
    NativePluginPackage* GetAIPackageAt(uint32_t) override { return nullptr; }
    void SetPlatformPointer1(void*) override {}
    void SetGraphicDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    __attribute__((noinline)) void OnEngineEvent(uint32_t code, uint32_t, uint32_t) override { eventSum += code; }
    void SetPlatformPointer2(void*) override {}
    uint32_t GetAudioBackendCount() override { return 0; }
    SNDDevice::PluginBackend* GetAudioBackendAt(uint32_t) override { return nullptr; }

    uint32_t eventSum = 0;
};

CountingPlugin g_plugins[kPluginCount];
const char* const kNames[kPluginCount] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"};

}  // namespace

int main(int argc, char** argv) {
    for (uint32_t i = 0; i < kPluginCount; ++i) RegisterStaticNativePlugin(&g_plugins[i], kNames[i]);
    PairedBench::Comparison comparison("plug-in events", "4 events, 8 plug-ins", "virtual calls over a std::vector");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        auto engine = std::make_shared<BenchEngine>();  // its game holds the eight plug-ins
        if (engine->game->GetNativePlugins().GetCount() != kPluginCount) return PairedBench::Sides();
        auto plugins = std::make_shared<std::vector<NativePlugin*>>();
        for (CountingPlugin& plugin : g_plugins) plugins->push_back(&plugin);
        return PairedBench::MakeSides(
            [engine] {
                for (uint32_t code : kFrameEvents) engine->game->SendPluginEvent(code);
                benchmark::ClobberMemory();
            },
            [plugins] {
                for (uint32_t code : kFrameEvents) {
                    for (NativePlugin* plugin : *plugins) {
                        if (plugin->GetSDKVersion() > kNativePluginSDKDeviceHandlesAndEvents) {
                            plugin->OnEngineEvent(code, 0, 0);
                        }
                    }
                }
                benchmark::ClobberMemory();
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
