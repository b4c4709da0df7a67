// Shared set-up of the sound harnesses: the Kernel started with its sound device on OpenAL's null output, two
// short WAVE sounds ("Chime" and "Tick") and a bank "Bank" numbering them 0 and 3, written under the harness's
// data root and loaded once into the factory, which keeps them for the whole run.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "FuzzSupport.h"

namespace SoundFuzzSupport {

inline void AppendU32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void AppendName(std::string& bytes, const std::string& name) {
    AppendU32(bytes, static_cast<uint32_t>(name.size()));
    bytes += name;
}

// A 16-bit mono WAVE file of `count` samples of a square wave at 8000 Hz.
inline std::string WaveBytes(uint32_t count) {
    std::string data;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t sample = (i / 8) % 2 ? 0x2000 : 0xE000;
        data += static_cast<char>(sample & 0xFF);
        data += static_cast<char>(sample >> 8);
    }
    std::string bytes = "RIFF";
    AppendU32(bytes, static_cast<uint32_t>(36 + data.size()));
    bytes += "WAVEfmt ";
    AppendU32(bytes, 16);
    bytes += std::string("\x01\x00\x01\x00", 4);
    AppendU32(bytes, 8000);
    AppendU32(bytes, 16000);
    bytes += std::string("\x02\x00\x10\x00", 4);
    bytes += "data";
    AppendU32(bytes, static_cast<uint32_t>(data.size()));
    return bytes + data;
}

inline void WriteFile(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = FuzzSupport::TemporaryFolder() + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The bank StartWithBank holds, released at exit.
inline Nalvora::EngineCore::SoundBank* g_bank = nullptr;

// StartKernel and the sound device, then the sounds and the bank written and held until the process exits.
inline void StartWithBank() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    FuzzSupport::StartKernel();
    using namespace Nalvora::EngineCore;
    Kernel::GetInstance()->GetSoundDevice()->Initialize();
    // The backend's state is a function's static made by that initialization: the device shuts down before
    // it goes (the Kernel's own shutdown, registered earlier, runs after it).
    std::atexit([] { Kernel::GetInstance()->GetSoundDevice()->Shutdown(); });
    WriteFile("Resources/Sounds/Chime.snd", WaveBytes(400));
    WriteFile("Resources/Sounds/Tick.snd", WaveBytes(80));
    std::string bank = std::string("\x03\x00\x00\x00NcX\x02", 8);
    AppendU32(bank, 2);
    AppendU32(bank, 0);
    AppendName(bank, "Chime");
    AppendU32(bank, 3);
    AppendName(bank, "Tick");
    WriteFile("Resources/SoundBanks/Bank.snb", bank);
    g_bank = static_cast<SoundBank*>(GetResourceFactory()->GetResource(kResourceTypeSoundBank, String("Bank")));
    if (g_bank == nullptr) std::abort();
    std::atexit([] {
        if (g_bank != nullptr) g_bank->Release();
        g_bank = nullptr;
    });
}

}  // namespace SoundFuzzSupport
