// Replaces the demo's chime in a staged pack with a VAG sound: half a second of a 440 Hz tone at half of full
// scale (16-bit mono, 44100 Hz) compressed by the sound device's VAG encoder into Resources/Sounds/DemoChime.snd,
// which the bank DemoSounds keeps as its sound 0.
//   VAGChimeWriter STAGE
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

using namespace Nalvora::EngineCore;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: VAGChimeWriter STAGE\n");
        return 2;
    }
    Log::Mute();
    constexpr uint32_t kRate = 44100;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<int16_t> tone(kRate / 2);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(std::lround(16383.0 * std::sin(2.0 * kPi * 440.0 * double(i) / kRate)));
    }
    std::vector<uint8_t> vag(SNDDevice::GetVAGSize(uint32_t(tone.size())));
    uint32_t size = 0;
    if (!SNDDevice::CompressVAG(tone.data(), uint32_t(tone.size() * 2), uint32_t(vag.size()), vag.data(), size, 1,
                                kRate)) {
        std::fprintf(stderr, "VAGChimeWriter: the tone could not be compressed\n");
        return 1;
    }
    const std::string path = std::string(argv[1]) + "/Resources/Sounds/DemoChime.snd";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(vag.data()), std::streamsize(size));
    if (!out) {
        std::fprintf(stderr, "VAGChimeWriter: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
