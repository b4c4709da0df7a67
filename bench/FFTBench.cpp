// FFT of 2048 16-bit samples to the real part of the spectrum: the engine's transform beside FFTW's
// single-precision real transform doing the same reading, transform and scaling.
#include "EngineCore/LowLevel/Core/Math/FFTransform.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Both sides are filled by the same MakeBlock, so they transform identical samples. Each Run does
// one whole transform, and main hands the two Runs to PairedBench as a pair. FFTWSide must plan
// before it fills its input, while EngineSide prepares its transform once in its constructor.
constexpr int kSampleCount = 2048;

// A block of little-endian 16-bit samples holding a few tones.
std::vector<uint8_t> MakeBlock() {
    std::vector<uint8_t> bytes(kSampleCount * 2);
    for (int n = 0; n < kSampleCount; ++n) {
        // t covers one block, so each tone makes a whole number of cycles and falls in a single
        // bin: 37, 211 or 640. The amplitudes add up to 18000, within the 16-bit range.
        const double t = static_cast<double>(n) / kSampleCount;
        const double value = 9000.0 * std::sin(6.283185307179586 * 37.0 * t) +
                             6000.0 * std::cos(6.283185307179586 * 211.0 * t) +
                             3000.0 * std::sin(6.283185307179586 * 640.0 * t);
        // Going through int16_t keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE
        // then FF.
        const uint16_t raw = static_cast<uint16_t>(static_cast<int16_t>(std::lround(value)));
        bytes[2 * n] = static_cast<uint8_t>(raw & 0xFF);
        bytes[2 * n + 1] = static_cast<uint8_t>(raw >> 8);
    }
    return bytes;
}

// The engine's transform with its input block.
struct EngineSide {
    std::vector<uint8_t> bytes = MakeBlock();
    FFTransform transform;
    FFTransform::SampleBlock block;
    EngineSide() {
        transform.Init(44100, kSampleCount);
        block.channel = 0;
        block.data = bytes.data();
        block.byteLength = static_cast<int32_t>(bytes.size());
        block.bytesPerSample = 2;
        block.stereo = 0;
    }
    void Run() {
        block.cursor = 0;
        if (!transform.Compute(block, true)) std::abort();
        benchmark::DoNotOptimize(transform.GetOutput()[37]);
        benchmark::ClobberMemory();
    }
};

// FFTW's planned real transform with the same reading and scaling.
struct FFTWSide {
    std::vector<uint8_t> bytes = MakeBlock();
    float* input = fftwf_alloc_real(kSampleCount);
    fftwf_complex* spectrum = fftwf_alloc_complex(kSampleCount / 2 + 1);
    // Members initialise in declaration order, so both buffers exist here. FFTW_MEASURE overwrites
    // them while planning, which is why Run fills the input afterwards.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSampleCount, input, spectrum, FFTW_MEASURE);
    std::vector<float> output = std::vector<float>(kSampleCount / 2);
    ~FFTWSide() {
        fftwf_destroy_plan(plan);
        fftwf_free(spectrum);
        fftwf_free(input);
    }
    void Run() {
        for (int n = 0; n < kSampleCount; ++n) {
            int16_t sample;
            std::memcpy(&sample, &bytes[2 * n], sizeof(sample));
            input[n] = static_cast<float>(sample);
        }
        fftwf_execute(plan);
        // The transform is unnormalised: the cosine of amplitude 6000 sums to 6000 * 1024 in bin
        // 211, and 2/2048 brings it back to 6000. The sines land in the imaginary part, which is
        // dropped.
        const float scale = 2.0f / kSampleCount;
        for (int k = 0; k < kSampleCount / 2; ++k) output[k] = spectrum[k][0] * scale;
        benchmark::DoNotOptimize(output[37]);
        benchmark::ClobberMemory();
    }
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison;
    comparison.path = "FFT, real spectrum";
    comparison.size = "2048 samples";
    comparison.reference = "FFTW";
    PairedBench::Add(comparison, [] {
        auto engine = std::make_shared<EngineSide>();
        auto reference = std::make_shared<FFTWSide>();
        return PairedBench::MakeSides([engine] { engine->Run(); }, [reference] { reference->Run(); });
    });
    const int status = PairedBench::PairedMain(argc, argv);
    // Plans are undefined after this call, so it follows the timed runs.
    fftwf_cleanup();
    return status;
}
