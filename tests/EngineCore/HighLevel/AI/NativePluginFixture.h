// Native plug-ins made in memory for the AI tests: a package over function and constant lists, and a
// plug-in over packages with an optional engine function table.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "EngineCore/Q3VX/NativePlugin.h"

namespace AIModelTestSupport {

using Nalvora::EngineCore::NativePlugin;
using Nalvora::EngineCore::NativePluginConstant;
using Nalvora::EngineCore::NativePluginPackage;

// Both lists are moved in and belong to the package, but the name is kept as a bare pointer, so
// its text must outlive the package. The pointers given by GetFunctionAt and GetConstantAt reach
// into the vectors and stay good while the package lives, since nothing changes the lists after
// construction.
class TestNativePackage : public NativePluginPackage {
public:
    TestNativePackage(const char* name, std::vector<Q3VX::AIFunction> functions,
                      std::vector<NativePluginConstant> constants)
        : m_name(name), m_functions(std::move(functions)), m_constants(std::move(constants)) {}
    const char* GetName() const override { return m_name; }
    uint32_t GetFunctionCount() const override { return static_cast<uint32_t>(m_functions.size()); }
    uint32_t GetConstantCount() const override { return static_cast<uint32_t>(m_constants.size()); }
    // The index is not checked. It must be below GetFunctionCount(), so an empty list has no index
    // that may be asked for.
    const Q3VX::AIFunction* GetFunctionAt(uint32_t index) const override { return &m_functions[index]; }
    const NativePluginConstant* GetConstantAt(uint32_t index) const override { return &m_constants[index]; }

private:
    const char* m_name;
    std::vector<Q3VX::AIFunction> m_functions;
    std::vector<NativePluginConstant> m_constants;
};

// The plug-in borrows its packages and the function table: it stores the pointers and deletes none
// of them, so whoever builds it keeps them alive for as long as it is used.
class TestNativePlugin : public NativePlugin {
public:
    TestNativePlugin(std::vector<NativePluginPackage*> packages, Q3VX::AIEngineAPI* api)
        : m_packages(std::move(packages)), m_api(api) {}
    uint32_t GetSDKVersion() const override { return 0x01090200; }
    void SetContentsDirectory(const char*) override {}
    // Null here means the plug-in was built without a function table.
    Q3VX::AIEngineAPI* GetAIEngineAPI() override { return m_api; }
    uint32_t GetAIPackageCount() const override { return static_cast<uint32_t>(m_packages.size()); }
    NativePluginPackage* GetAIPackageAt(uint32_t index) override { return m_packages[index]; }
    void SetPlatformPointer1(void*) override {}
    void SetGraphicDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    void OnEngineEvent(uint32_t, uint32_t, uint32_t) override {}
    void SetPlatformPointer2(void*) override {}
    // A count of zero matches the null that GetAudioBackendAt returns for every index.
    uint32_t GetAudioBackendCount() override { return 0; }
    SNDDevice::PluginBackend* GetAudioBackendAt(uint32_t) override { return nullptr; }

private:
    std::vector<NativePluginPackage*> m_packages;
    Q3VX::AIEngineAPI* m_api;
};

}  // namespace AIModelTestSupport
