// The particle updater thread: job order, waiting for it, its idle pause on an injected clock, field changes
// while a step runs elsewhere, and many emitters stepped on it frame after frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "Support/EventWait.h"

namespace GFXParticleSystemUpdaterTestFile {

namespace {

using namespace Nalvora::EngineCore;

// Time steps of the jobs run, in the order they ran.
std::mutex gRanLock;
std::vector<float> gRan;
// Runs on the updater's thread in place of the real step. It reads nothing but the time step,
// which is why the tests can pass null for the instance and the scene.
void RecordJob(const GFXParticleSystemUpdater::Job& job) {
    std::lock_guard<std::mutex> guard(gRanLock);
    gRan.push_back(job.timeStep);
}
// Returns a copy made under the lock, so the caller can compare it while the thread goes on
// appending.
std::vector<float> Ran() {
    std::lock_guard<std::mutex> guard(gRanLock);
    return gRan;
}

// Atomic because the test moves the time forward while the updater's thread reads it.
std::atomic<double> gNow{0.0};
double FakeClock() { return gNow.load(); }

// Holds each step until the test opens the gate.
std::atomic<bool> gGateOpen{false};
// The gate has to be opened before anything waits for the updater; otherwise the step never ends
// and neither does the wait. Once open, the real simulation step runs, so the instance ends up in
// the state it would have without the gate.
void GatedStep(const GFXParticleSystemUpdater::Job& job) {
    while (!gGateOpen.load()) usleep(200);
    job.instance->Simulate(job.timeStep, false, job.scene);
}

GFXParticleSystem* NewSystem() {
    return Memory::New<GFXParticleSystem>(kMemoryTagParticles);
}

TEST(GFXParticleSystemUpdater, RunsJobsInOrderAndWaitsOnlyWhenRunning) {
    GFXParticleSystemUpdater never;
    never.WaitUntilIdle();  // never started: returns at once
    EXPECT_FALSE(never.IsRunning());

    // No lock is needed here, as no thread has been started yet: the updater starts one with its
    // first job.
    gRan.clear();
    GFXParticleSystemUpdater updater;
    updater.SetJobRunnerForTests(&RecordJob);
    for (float step : {1.0f, 2.0f, 3.0f}) ASSERT_TRUE(updater.AddJob(nullptr, step, nullptr));
    EXPECT_TRUE(updater.IsRunning());
    updater.WaitUntilIdle();
    EXPECT_EQ(Ran(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // An updater that has run dry must take further jobs without being started again.
    ASSERT_TRUE(updater.AddJob(nullptr, 4.0f, nullptr));
    updater.WaitUntilIdle();
    EXPECT_EQ(Ran().back(), 4.0f);
}

TEST(GFXParticleSystemUpdater, PausesAfterTenIdleSecondsAndTheNextJobWakesIt) {
    gRan.clear();
    // The clock is a global that this test leaves at 10.5, so it is set back for the case that the
    // tests are repeated in one process.
    gNow = 0.0;
    GFXParticleSystemUpdater updater;
    updater.SetJobRunnerForTests(&RecordJob);
    updater.SetClockForTests(&FakeClock);
    ASSERT_TRUE(updater.AddJob(nullptr, 1.0f, nullptr));
    updater.WaitUntilIdle();
    gNow = 9.0;
    // Real time for the thread to notice the new clock value. Nine seconds are still inside the
    // ten-second limit, so it must not pause.
    usleep(20000);
    EXPECT_FALSE(updater.IsPaused());
    gNow = 10.5;
    // The pause happens on the other thread at some point after the clock passes the limit, so it
    // is polled for instead of checked once.
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return updater.IsPaused(); }));

    ASSERT_TRUE(updater.AddJob(nullptr, 2.0f, nullptr));
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return Ran().size() == 2; }));
    // The fake clock stands still at 10.5, so no new idle period can build up before this check.
    EXPECT_FALSE(updater.IsPaused());
}

class UpdaterEmitters : public ::testing::Test {
protected:
    void SetUp() override {
        GFXParticleSystemInstance::SetUpdaterForTests(&updater);
        system = NewSystem();
        system->SetEmissionRate(1.0f);
    }
    void TearDown() override {
        // The updater is a member of the fixture, while the instance class keeps the pointer in
        // static state. It is reset here, before the updater is destroyed.
        GFXParticleSystemInstance::SetUpdaterForTests(nullptr);
        system->Release();
    }
    // The caller owns the instance and has to hand it to Delete, which uses the same memory tag as
    // the allocation.
    GFXParticleSystemInstance* NewInstance() {
        auto* instance = Memory::New<GFXParticleSystemInstance>(kMemoryTagParticles);
        instance->SetParticleSystem(system);
        return instance;
    }
    static void Delete(GFXParticleSystemInstance* instance) {
        Memory::Delete(kMemoryTagParticles, instance);
    }

    GFXParticleSystemUpdater updater;
    GFXParticleSystem* system = nullptr;
};

TEST_F(UpdaterEmitters, FieldChangesWaitForTheStepInFlight) {
    // A global that this test leaves open, so it is closed again before the first step can be
    // queued.
    gGateOpen = false;
    updater.SetJobRunnerForTests(&GatedStep);
    GFXParticleSystemInstance* instance = NewInstance();
    GFXParticleAttractorField* kept = GFXParticleAttractorField::Create(0);
    GFXParticleAttractorField* cancelled = GFXParticleAttractorField::Create(0);
    instance->Update(0.0f, false, nullptr);  // allocates
    instance->Update(0.1f, false, nullptr);  // hands a step to the thread, which holds it
    ASSERT_TRUE(instance->GetStateFlags() & GFXParticleSystemInstance::kStateStepInFlight);

    instance->AddField(kept);
    instance->AddField(cancelled);
    instance->RemoveField(cancelled);  // cancels its addition
    // While a step is in flight, additions are only queued, so the instance reports no fields yet.
    // The cancelled field is back to the test's own reference.
    EXPECT_EQ(instance->GetFieldCount(), 0u);
    EXPECT_EQ(cancelled->GetReferenceCount(), 1u);

    gGateOpen = true;
    updater.WaitUntilIdle();
    EXPECT_TRUE(instance->Update(0.1f, false, nullptr));  // publishes, then applies the pending changes
    EXPECT_EQ(instance->GetFieldCount(), 1u);
    EXPECT_EQ(instance->GetField(0), kept);
    // One reference belongs to the test and one to the instance. Deleting the instance below must
    // return the second.
    EXPECT_EQ(kept->GetReferenceCount(), 2u);
    updater.WaitUntilIdle();
    Delete(instance);  // waits for any step still in flight
    EXPECT_EQ(kept->GetReferenceCount(), 1u);
    kept->Release();
    cancelled->Release();
}

TEST_F(UpdaterEmitters, ManyEmittersStepOnTheThreadWhileFieldsComeAndGo) {
    constexpr int kEmitters = 500;
    constexpr int kFrames = 300;
    std::vector<GFXParticleSystemInstance*> instances;
    for (int i = 0; i < kEmitters; ++i) instances.push_back(NewInstance());
    GFXParticleVortexField* vortex = GFXParticleVortexField::Create();
    GFXParticleTurbulenceField* turbulence = GFXParticleTurbulenceField::Create();
    bool published = false;
    for (int frame = 0; frame < kFrames; ++frame) {
        GFXParticleSystem::SetFrameCounter(static_cast<uint32_t>(frame));
        // Changes the force on each frame, cycling through strengths 0 to 6, and publishes it
        // without waiting for the steps that may be reading the field.
        vortex->Edit().strength = static_cast<float>(frame % 7);
        vortex->Publish();
        turbulence->Publish();
        for (int i = 0; i < kEmitters; ++i) {
            GFXParticleSystemInstance* instance = instances[i];
            // The periods 5, 7 and 11 share no factor, so additions and removals meet in changing
            // combinations, including removal of a field that was not added. Emitter 0, for
            // example, gets the turbulence at frames 100 and 110 with no removal in between. The
            // cast gives both branches of the conditional a common pointer type.
            if ((frame + i) % 5 == 0) instance->AddField((frame & 1) != 0 ? static_cast<GFXParticleField*>(vortex)
                                                                           : turbulence);
            if ((frame + i) % 7 == 0) instance->RemoveField(vortex);
            if ((frame + i) % 11 == 0) instance->RemoveField(turbulence);
            instance->Update(1.0f / 60.0f, false, nullptr);
            // Which update finds a finished step depends on thread timing, so the test asks for at
            // least one over 500 * 300 = 150,000 updates and not for a particular one.
            if ((instance->GetStateFlags() & GFXParticleSystemInstance::kStatePublished) != 0) published = true;
        }
    }
    EXPECT_TRUE(published);
    uint32_t live = 0;
    for (GFXParticleSystemInstance* instance : instances) live += instance->GetLiveCount();
    EXPECT_GT(live, 0u);
    updater.WaitUntilIdle();
    for (GFXParticleSystemInstance* instance : instances) Delete(instance);
    // Back to the test's own reference: no repeated, cancelled or still pending change may have
    // kept one or released one too many.
    EXPECT_EQ(vortex->GetReferenceCount(), 1u);
    EXPECT_EQ(turbulence->GetReferenceCount(), 1u);
    vortex->Release();
    turbulence->Release();
}

}  // namespace

}  // namespace GFXParticleSystemUpdaterTestFile
