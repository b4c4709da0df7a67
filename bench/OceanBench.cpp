// The ocean's wave job (spectrum at the wave time, the height and two slope transforms, the normal map and its
// mip chain) beside the same three inverse 2D FFTs done by FFTW, at grids of 128 and 256.
#include <fftw3.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The Kernel up with GPU programs on and one scene whose ocean has the grid size, for as long as the pair runs.
struct Host {
    explicit Host(uint16_t n) : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        kernel->GetGraphicDevice()->SetUseVertexPrograms(true);
        kernel->GetGraphicDevice()->SetUseFragmentPrograms(true);
        scene = kernel->GetSceneFactory()->CreateScene(String("Ocean"), String());
        srand(1);
        if (scene == nullptr || !scene->CreateOcean(n, 1.0f, 4.0f) || scene->GetOceanNormalMapPixels() == nullptr) {
            std::abort();
        }
    }
    ~Host() {
        scene->Release();
        kernel->Shutdown();
    }
    void Run() {
        scene->GetOceanSettings().time += 0.01f;
        scene->ComputeOceanWaves();
        benchmark::DoNotOptimize(scene->GetOceanNormalMapPixels()[7]);
        benchmark::ClobberMemory();
    }

    Kernel* kernel;
    Scene* scene = nullptr;
};

// Three planned backward transforms of N x N complex grids holding the scene's spectrum.
struct FFTWSide {
    explicit FFTWSide(int size, const float* spectrum) : n(size) {
        for (int i = 0; i < 3; ++i) {
            in[i] = fftwf_alloc_complex(n * n);
            out[i] = fftwf_alloc_complex(n * n);
            plan[i] = fftwf_plan_dft_2d(n, n, in[i], out[i], FFTW_BACKWARD, FFTW_MEASURE);
            for (int k = 0; k < n * n; ++k) {
                in[i][k][0] = spectrum[2 * k] * (i + 1);
                in[i][k][1] = spectrum[2 * k + 1] * (i + 1);
            }
        }
    }
    ~FFTWSide() {
        for (int i = 0; i < 3; ++i) {
            fftwf_destroy_plan(plan[i]);
            fftwf_free(in[i]);
            fftwf_free(out[i]);
        }
    }
    void Run() {
        for (int i = 0; i < 3; ++i) fftwf_execute(plan[i]);
        benchmark::DoNotOptimize(out[2][7][0]);
        benchmark::ClobberMemory();
    }

    int n;
    fftwf_complex* in[3];
    fftwf_complex* out[3];
    fftwf_plan plan[3];
};

void AddPair(uint16_t n) {
    PairedBench::Comparison comparison;
    comparison.path = "ocean wave job";
    comparison.size = std::to_string(n) + " x " + std::to_string(n);
    comparison.reference = "FFTW, three 2D inverse FFTs";
    comparison.goal = PairedBench::Goal::kAtMost;
    comparison.limit = n <= 128 ? 2.5 : 2.0;
    PairedBench::Add(comparison, [n] {
        auto engine = std::make_shared<Host>(n);
        auto reference = std::make_shared<FFTWSide>(n, engine->scene->GetOceanSpectrum());
        return PairedBench::MakeSides([engine] { engine->Run(); }, [reference] { reference->Run(); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddPair(128);
    AddPair(256);
    const int status = PairedBench::PairedMain(argc, argv);
    fftwf_cleanup();
    return status;
}
