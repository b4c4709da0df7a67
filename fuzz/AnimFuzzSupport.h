// Shared set-up of the animation harnesses: two real clips ("Walk" and "Run") and a bank "Hero" naming both,
// written under the harness's data root and loaded once into the factory, which keeps them for the whole run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "FuzzSupport.h"

namespace AnimFuzzSupport {

inline void AppendU32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void AppendName(std::string& bytes, const std::string& name) {
    AppendU32(bytes, static_cast<uint32_t>(name.size()));
    bytes += name;
}

inline std::string Header(uint8_t version) { return std::string("\x03\x00\x00\x00NcX", 7) + char(version); }

// A version-6 clip of one channel "Hips" with a translation track keyed at the two frames.
inline std::string ClipBytes(uint32_t first, uint32_t last) {
    std::string keys;
    for (uint32_t frame : {first, last}) {
        AppendU32(keys, frame);
        for (int i = 0; i < 3; ++i) AppendU32(keys, 0x3F800000u * (frame & 1));
    }
    std::string curve(1, '\x01');  // vector-3 keys
    AppendU32(curve, static_cast<uint32_t>(keys.size()));
    curve += '\0';  // raw keys
    curve += keys;
    std::string channel;
    AppendU32(channel, 1);
    AppendU32(channel, 1);  // translation
    AppendU32(channel, static_cast<uint32_t>(curve.size()));
    channel += curve;
    std::string bytes = Header(6);
    AppendU32(bytes, 1);
    AppendU32(bytes, 0xDED10611u);
    AppendName(bytes, "Hips");
    AppendU32(bytes, static_cast<uint32_t>(channel.size()));
    return bytes + channel;
}

inline void WriteFile(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = FuzzSupport::TemporaryFolder() + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The resources StartWithBank holds, released at exit.
inline Nalvora::EngineCore::Resource* g_held[3] = {nullptr, nullptr, nullptr};

// StartKernel, then the clips and the bank written and held until the process exits.
inline void StartWithBank() {
    FuzzSupport::StartKernel();
    WriteFile("Resources/AnimClips/Walk.ani", ClipBytes(5, 40));
    WriteFile("Resources/AnimClips/Run.ani", ClipBytes(0, 25));
    std::string bank = Header(2);
    AppendU32(bank, 2);
    AppendU32(bank, 0);
    AppendName(bank, "Walk");
    AppendU32(bank, 1);
    AppendName(bank, "Run");
    WriteFile("Resources/AnimBanks/Hero.anb", bank);
    using namespace Nalvora::EngineCore;
    ResourceFactory* factory = GetResourceFactory();
    g_held[0] = factory->GetResource(kResourceTypeAnimClip, String("Walk"));
    g_held[1] = factory->GetResource(kResourceTypeAnimClip, String("Run"));
    g_held[2] = factory->GetResource(kResourceTypeAnimBank, String("Hero"));
    std::atexit([] {
        for (Resource*& held : g_held) {
            if (held != nullptr) held->Release();
            held = nullptr;
        }
    });
}

}  // namespace AnimFuzzSupport
