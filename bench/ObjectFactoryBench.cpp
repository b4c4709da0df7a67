// 100,000 objects created and destroyed through the ObjectFactory's pool, in bursts of 1,000 live at once,
// beside the same objects made with plain new and delete (and given the same attributes and bounds), timed
// in alternation as one pair.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kObjects = 100000;
constexpr uint32_t kBurst = 1000;

// The Kernel up with its factory, for as long as the pair runs.
struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        factory = kernel->GetObjectFactory();
    }
    ~Host() { kernel->Shutdown(); }
    void PooledPass() {
        for (uint32_t done = 0; done < kObjects; done += kBurst) {
            for (Object*& object : burst) object = factory->CreateObject(kTypeDummy, 0);
            benchmark::DoNotOptimize(burst);
            for (Object* object : burst) object->Release();
        }
    }
    void NewDeletePass() {
        for (uint32_t done = 0; done < kObjects; done += kBurst) {
            for (Object*& object : burst) {
                object = new Object();
                object->AddTypeFlags(kTypeDummy, true);
            }
            benchmark::DoNotOptimize(burst);
            for (Object* object : burst) delete object;
        }
    }
    Kernel* kernel;
    ObjectFactory* factory;
    Object* burst[kBurst];
};

}  // namespace

int main(int argc, char** argv) {
    // Without this the C library gives the top of its heap back after each burst of frees and takes it again
    // page by page on the next burst, and the reference would measure those page faults rather than new and
    // delete.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    PairedBench::Comparison comparison("object create and destroy", "100,000 objects in bursts of 1,000",
                                       "new and delete");
    comparison.batchSeconds = 0.01;
    PairedBench::Add(comparison, [] {
        auto host = std::make_shared<Host>();
        return PairedBench::MakeSides([host] { host->PooledPass(); }, [host] { host->NewDeletePass(); });
    });
    return PairedBench::PairedMain(argc, argv);
}
