// The native plug-in that the game's plug-in tests pack, sign and load: a NativePlugin in slot order with
// one audio backend and its own engine function table, exporting "GetPlugin" and Q3VTestPlugin_Control.
//
// GetPlugin reads the environment variable Q3V_TEST_PLUGIN when it is called: "sdk=N" (the SDK version, any
// base strtoul reads; 0x01090200 without it), "null" (GetPlugin answers null), "throw" (the first
// GetAIPackageCount throws). The plug-in records the calls it receives as words separated by spaces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "EngineCore/Q3VX/NativePlugin.h"

using Nalvora::EngineCore::NativePlugin;
using Nalvora::EngineCore::NativePluginPackage;
using Nalvora::EngineCore::SNDDevice;

namespace {

std::string g_calls;
uint32_t g_sdkVersion = 0x01090200u;
bool g_throwOnce = false;

void Record(const std::string& word) {
    if (!g_calls.empty()) g_calls += ' ';
    g_calls += word;
}

class TestEngineAPI : public Q3VX::AIEngineAPI {
public:
    void SetFunction(uint32_t, Q3VX::AINativeFunction) override { ++functionCount; }
    uint32_t functionCount = 0;
};

class TestBackend : public SNDDevice::PluginBackend {
public:
    const char* GetName() override { return "TestBackend"; }
    bool Activate() override {
        Record("backend-init");
        return true;
    }
    void Deactivate() override { Record("backend-shutdown"); }
};

class TestPlugin : public NativePlugin {
public:
    uint32_t GetSDKVersion() const override { return g_sdkVersion; }
    void SetContentsDirectory(const char* path) override { Record(std::string("contents=") + path); }
    Q3VX::AIEngineAPI* GetAIEngineAPI() override { return &m_api; }
    uint32_t GetAIPackageCount() const override {
        if (g_throwOnce) {
            g_throwOnce = false;
            throw std::runtime_error("the test plug-in refuses");
        }
        return 0;
    }
    NativePluginPackage* GetAIPackageAt(uint32_t) override { return nullptr; }
    void SetPlatformPointer1(void* pointer) override { Record(pointer == nullptr ? "pointer1" : "pointer1!"); }
    void SetGraphicDeviceHandle(void* handle) override { Record(handle == nullptr ? "graphics" : "graphics!"); }
    void SetSoundDeviceHandle(void* handle) override { Record(handle == nullptr ? "sound" : "sound!"); }
    void OnEngineEvent(uint32_t code, uint32_t value0, uint32_t value1) override {
        char word[40];
        std::snprintf(word, sizeof(word), "event=%08x", code);
        Record(value0 == 0 && value1 == 0 ? word : "event-values!");
    }
    void SetPlatformPointer2(void* pointer) override { Record(pointer == nullptr ? "pointer2" : "pointer2!"); }
    uint32_t GetAudioBackendCount() override {
        Record("backends");
        return 1;
    }
    SNDDevice::PluginBackend* GetAudioBackendAt(uint32_t index) override {
        return index == 0 ? &m_backend : nullptr;
    }

    TestEngineAPI m_api;
    TestBackend m_backend;
};

TestPlugin g_plugin;

}  // namespace

extern "C" __attribute__((visibility("default"))) NativePlugin* GetPlugin() {
    const char* settings = std::getenv("Q3V_TEST_PLUGIN");
    if (settings == nullptr) settings = "";
    const char* sdk = std::strstr(settings, "sdk=");
    g_sdkVersion = sdk != nullptr ? static_cast<uint32_t>(std::strtoul(sdk + 4, nullptr, 0)) : 0x01090200u;
    g_throwOnce = std::strstr(settings, "throw") != nullptr;
    return std::strstr(settings, "null") != nullptr ? nullptr : &g_plugin;
}

// The calls recorded so far, then the number of engine functions the engine handed to the plug-in's table,
// as "calls|count"; with `clear` the record starts again.
extern "C" __attribute__((visibility("default"))) const char* Q3VTestPlugin_Control(int clear) {
    static std::string report;
    char count[16];
    std::snprintf(count, sizeof(count), "%u", g_plugin.m_api.functionCount);
    report = g_calls + "|" + count;
    if (clear != 0) g_calls.clear();
    return report.c_str();
}
