// 100,000 objects created and destroyed through the ObjectFactory's pool, in bursts of 1,000 live at once,
// beside the same objects made with plain new and delete (and given the same attributes and bounds); prints
// the time ratio.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kObjects = 100000;
constexpr uint32_t kBurst = 1000;

void BM_ObjectFactoryPool(benchmark::State& state) {
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    ObjectFactory* factory = kernel->GetObjectFactory();
    Object* burst[kBurst];
    for (auto _ : state) {
        for (uint32_t done = 0; done < kObjects; done += kBurst) {
            for (Object*& object : burst) object = factory->CreateObject(kTypeDummy, 0);
            for (Object* object : burst) object->Release();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
    kernel->Shutdown();
}
BENCHMARK(BM_ObjectFactoryPool)->Unit(benchmark::kMillisecond);

void BM_ObjectNewDelete(benchmark::State& state) {
    Object* burst[kBurst];
    for (auto _ : state) {
        for (uint32_t done = 0; done < kObjects; done += kBurst) {
            for (Object*& object : burst) {
                object = new Object();
                object->AddTypeFlags(kTypeDummy, true);
            }
            for (Object* object : burst) delete object;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
}
BENCHMARK(BM_ObjectNewDelete)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    reporter.PrintRatio("ObjectFactory pool / new and delete time ratio, 100,000 objects in bursts of 1,000",
                        "BM_ObjectFactoryPool", "BM_ObjectNewDelete");
    return 0;
}
