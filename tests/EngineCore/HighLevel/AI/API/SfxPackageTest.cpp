// Tests of the sfx package called from Lua on objects of a scene joined by the local user: an object with two
// emitters of one particle system and a trail, under a turned and moved parent, with its frames stepped by the
// Kernel's particle updater; an object without sfx attributes and one with sfx attributes but nothing in them.
// Emitter clamps, indexes and defaults, placement in the three spaces, the particles read within the alive
// count, force fields on every emitter, trails that stop, break and record again, and particles read every frame
// while the updater simulates (meant for ThreadSanitizer: `scripts/test --tsan -R SfxPackage`).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"
#include "Support/EventWait.h"

namespace SfxPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// The step of Frames, about 0.033 s. Ten such frames make a third of a second, the span the trail
// test records for at a time.
constexpr float kFrame = 1.0f / 30.0f;

// Each component is compared on its own with an absolute tolerance of 1e-4, which leaves room for
// the rounding of a trip through the object's transform. Values stored without conversion are
// compared exactly instead.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Compares component by component without tolerance, so q and -q count as different here. It fits
// only rotations that are stored as given, which is what the local space cases check.
void ExpectEqual(const Quaternion& actual, const Quaternion& expected, const char* what) {
    EXPECT_TRUE(actual.x == expected.x && actual.y == expected.y && actual.z == expected.z && actual.w == expected.w)
        << what;
}

// Equal rotations: q and -q turn alike.
void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, const char* what) {
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations, so it is 1 or -1 when they turn alike. The tolerance of 1e-5 allows a half angle
    // of about 0.0045, roughly half a degree of rotation in all. Quaternions that are not of unit
    // length would break this reading.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << what;
}

// The C++ side reaches the effects through sfx while the Lua side names the same objects hFx,
// hPlain and hEmpty, so a value set by a script can be checked on the instance itself. Both
// emitters share one particle system: whatever differs between them must be kept by the instances.
class SfxPackage : public ObjectPackageFixture {
protected:
    // An ASSERT that fails here leaves SetUp early and the test body is skipped, but TearDown
    // still runs. The pointers therefore start as null, and TearDown tests them before use.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Sfx::GetInstance());
        SetUpScene();
        ResourceFactory* factory = GetResourceFactory();
        // The fixture keeps the reference that comes with the created resource and gives it back
        // in TearDown. The cast leaves a null pointer null, so the checks below still catch a
        // failed creation.
        system = static_cast<GFXParticleSystem*>(factory->CreateResource(kResourceTypeParticle, String("Sparks")));
        trail = static_cast<GFXPolygonTrail*>(factory->CreateResource(kResourceTypeTrail, String("Ribbon")));
        ASSERT_NE(system, nullptr);
        ASSERT_NE(trail, nullptr);
        // Rising sparks that start at once with a full burst and live 2 s (in eighths of a second, of 255).
        system->SetSystemFlag(GFXParticleSystem::kFlagStartAutomatically, true);
        system->SetEmitterShape(5);
        system->SetMaxParticleCount(64);
        // With the maximum of 64 particles set above, a full burst gives the tests live particles
        // soon after the first steps, without a long wait for the emission rate.
        system->SetInitialBurst(1.0f);
        system->SetEmissionRate(0.5f);
        system->SetInitialSpeed(0.05f);
        system->SetLifeTime(16.0f / 255.0f);
        for (uint32_t key = 0; key < 4; ++key) system->SetSizeKey(key, 0.25f);
        trail->SetTrailFlag(GFXPolygonTrail::kFlagStartAutomatically, true);
        // Ten frames cover 0.33, more than six intervals of 0.05, so the trail test can expect
        // more than two points. The life time of 100 is far longer than the frames stepped there,
        // so no point expires between two counts.
        trail->SetPointInterval(0.05f);
        trail->SetLifeTime(100.0f);

        parent = NewObject("hParent", kTypeGroup);
        fx = NewObject("hFx", kTypeSfx);
        ASSERT_NE(fx, nullptr);
        sfx = fx->GetSfxAttributes();
        // The same system is added twice on purpose and yields emitters 0 and 1, which makes index
        // 2 the first one out of range. One trail is added, so for trails that is index 1.
        ASSERT_NE(sfx->AddParticleSystem(system), nullptr);
        ASSERT_NE(sfx->AddParticleSystem(system), nullptr);
        ASSERT_NE(sfx->AddPolygonTrail(trail), nullptr);
        // The object is linked before the parent is moved and turned. The parent then sits at x =
        // 10 with a turn of 0.7 about the y axis, so the global and parent spaces give different
        // numbers and a conversion that mixes them up is noticed.
        ASSERT_TRUE(fx->SetParent(parent, false));
        parent->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kGlobalSpace);
        Quaternion turn;
        parent->GetTransform().SetRotation(turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.7f), kGlobalSpace);
        // No member keeps this object, as the tests reach it only from Lua by its name.
        ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
        empty = NewObject("hEmpty", kTypeSfx);
    }
    void TearDown() override {
        // The link holds a reference of its own.
        if (fx != nullptr && fx->GetParent() != nullptr) fx->SetParent(nullptr, false);
        // Gives back the references taken in SetUp. Either pointer is null if SetUp stopped before
        // creating it.
        if (system != nullptr) system->Release();
        if (trail != nullptr) trail->Release();
        // The base fixture is torn down last, because the unlinking above still works on objects
        // of its scene.
        ObjectPackageFixture::TearDown();
    }
    // The pointer is borrowed from the attributes and must not be released by the caller. An index
    // past the last emitter is not expected here, as the callers use the result without a null
    // check.
    GFXParticleSystemInstance* Emitter(uint32_t index) const { return sfx->GetParticleSystemAt(index); }
    GFXPolygonTrailInstance* Trail() const { return sfx->GetPolygonTrailAt(0); }
    const Transform& T() const { return fx->GetTransform(); }
    // Frames of the object's effects, the emitters' steps handed to the Kernel's particle updater.
    void Frames(int count) {
        // The call returns without waiting for the emitters' steps, so a test that reads particle
        // data directly has to call WaitForStep first.
        for (int i = 0; i < count; ++i) sfx->Update(kFrame, nullptr);
    }
    // Frames until the first emitter shows live particles.
    bool FramesUntilAlive() {
        // The steps finish on another thread, so the number of frames needed is not fixed. The
        // deadline turns an updater that never delivers into a failed test instead of an endless
        // loop.
        const auto deadline = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        while (Emitter(0)->GetLiveCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            // The short sleep gives the updater thread time to finish the step before the count is
            // read again.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The count is read once more, so a particle that appears just as the deadline passes
        // still counts as success, while a timeout gives false for the caller's ASSERT_TRUE.
        return Emitter(0)->GetLiveCount() != 0;
    }

    // These two are owned through a reference each and are released in TearDown. The object
    // pointers and sfx below are only borrowed: sfx belongs to fx and is valid as long as fx is.
    GFXParticleSystem* system = nullptr;
    GFXPolygonTrail* trail = nullptr;
    Object* parent = nullptr;
    Object* fx = nullptr;
    Object* empty = nullptr;
    ObjectSfxAttributes* sfx = nullptr;
};

// Entries are addressed by position as well as by name, so adding, removing or moving one means
// updating the count of 83 and the positions checked here.
TEST_F(SfxPackage, TheTableHoldsEveryEntryOnceWithItsConstantAsAPlugInRow) {
    const ScriptAPIPackage& package = AIScriptAPI_Sfx::GetInstance();
    ASSERT_EQ(package.GetFunctionCount(), 83u);
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const ScriptAPIFunction* entry = package.GetFunctionAt(i);
        // Comparing with the earlier entries alone covers each pair once: entry 3 is checked
        // against 0, 1 and 2.
        for (uint32_t k = 0; k < i; ++k) EXPECT_STRNE(package.GetFunctionAt(k)->name, entry->name);
        // The three last entries are the older forms.
        EXPECT_EQ(entry->flag, i >= 80 ? 1u : 0u) << entry->name;
    }
    // The last of the older forms is a second name for entry 1, so both rows must point to the
    // same function.
    EXPECT_EQ(package.GetFunctionAt(1)->function, package.GetFunctionAt(82)->function);
    EXPECT_STREQ(package.GetFunctionAt(63)->name, "removeParticleTurbulenceField");
    EXPECT_STREQ(package.GetFunctionAt(64)->name, "removeAllParticleTurbulenceFields");
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    bool found = false;
    // The last row is left out of the search. Writing the limit as k + 1 < count keeps a count of
    // 0 from wrapping, which count - 1 would do on an unsigned value.
    for (uint32_t k = 0; k + 1 < count; ++k) {
        found = found || (std::strcmp(rows[k].package, "sfx") == 0 &&
                          std::strcmp(rows[k].name, "kShapeTypePoint") == 0 && rows[k].value.GetNumberValue() == 0.0f);
    }
    EXPECT_TRUE(found);
    // The constant must be visible to scripts too, not just present in the rows.
    EXPECT_EQ(Eval("sfx.kShapeTypePoint"), "0");
}

TEST_F(SfxPackage, EmitterSettersClampAndIndexesTruncate) {
    // Set builds a function that writes at nIndex, or at 0 without one, but reads back emitter 0
    // each time. After 0.25 was stored through index -0.5, which truncates to 0, writes at -1 and
    // 2 must still read 0.25. The cases run in order and build on each other. The count limit is
    // cut to 16 bits instead of clamped: 70000 - 65536 = 4464, and -1 becomes 65535. Switches
    // follow Lua's truth, where 0 is true and nil is false.
    RunCases(R"(
        local function Set ( sName, v, nIndex ) return function ( ) sfx[ "set" .. sName ] ( hFx, nIndex or 0, v )
            return sfx[ "get" .. sName ] ( hFx, 0 ) end end
        return {
            { "counts", function ( ) return sfx.getParticleEmitterCount ( hFx ), sfx.getParticleEmitterCount ( hEmpty ),
                sfx.getParticleEmitterCount ( hPlain ), sfx.getParticleEmitterCount ( hUser ) end, "2, 0, 0, 0" },
            { "rate 2.5", Set ( "ParticleEmitterGenerationRateAt", 2.5 ), "1" },
            { "rate -1", Set ( "ParticleEmitterGenerationRateAt", -1 ), "0" },
            { "rate 0.25 at -0.5", Set ( "ParticleEmitterGenerationRateAt", 0.25, -0.5 ), { 0.25 } },
            { "rate at -1 reaches nothing", Set ( "ParticleEmitterGenerationRateAt", 1, -1 ), { 0.25 } },
            { "rate at the count reaches nothing", Set ( "ParticleEmitterGenerationRateAt", 1, 2 ), { 0.25 } },
            { "life time 0", Set ( "ParticleEmitterLifeTimeFactorAt", 0 ), { 0.0001, tolerance = 1e-9 } },
            { "life time 3", Set ( "ParticleEmitterLifeTimeFactorAt", 3 ), "3" },
            { "speed 3", Set ( "ParticleEmitterInitialSpeedFactorAt", 3 ), "3" },
            { "speed -1", Set ( "ParticleEmitterInitialSpeedFactorAt", -1 ), "0" },
            { "count factor -2", Set ( "ParticleEmitterInitialCountFactorAt", -2 ), "0" },
            { "count factor 2", Set ( "ParticleEmitterInitialCountFactorAt", 2 ), "2" },
            { "scale -1", Set ( "ParticleEmitterUniformScaleAt", -1 ), "0" },
            { "scale 1.5", Set ( "ParticleEmitterUniformScaleAt", 1.5 ), "1.5" },
            { "limit 70000", Set ( "ParticleEmitterMaxCountLimitAt", 70000 ), "4464" },
            { "limit -1", Set ( "ParticleEmitterMaxCountLimitAt", -1 ), "65535" },
            { "limit 12.9", Set ( "ParticleEmitterMaxCountLimitAt", 12.9 ), "12" },
            { "opacity 2", Set ( "ParticleEmitterOpacityAt", 2 ), "1" },
            { "opacity -1", Set ( "ParticleEmitterOpacityAt", -1 ), "0" },
            { "the other emitter kept its values", function ( ) return sfx.getParticleEmitterGenerationRateAt ( hFx, 1 ),
                sfx.getParticleEmitterMaxCountLimitAt ( hFx, 1 ), sfx.getParticleEmitterInitialSpeedFactorAt ( hFx, 1 ) end,
                "1, 8192, 1" },
            { "kill box unordered", function ( ) sfx.setParticleEmitterKillBoxAt ( hFx, 0, 5, 6, 7, -5, -6, -7 )
                return sfx.getParticleEmitterKillBoxAt ( hFx, 0 ) end, "5, 6, 7, -5, -6, -7" },
            { "kill box of the other", function ( ) return sfx.getParticleEmitterKillBoxAt ( hFx, 1 ) end,
                "-9999, -9999, -9999, 9999, 9999, 9999" },
            { "use kill box", function ( ) sfx.setParticleEmitterUseKillBoxAt ( hFx, 0, 0 )
                local bSet = sfx.getParticleEmitterUseKillBoxAt ( hFx, 0 )
                sfx.setParticleEmitterUseKillBoxAt ( hFx, 0, nil )
                return bSet, sfx.getParticleEmitterUseKillBoxAt ( hFx, 0 ) end, "true, false" },
            { "use custom force", function ( ) sfx.setParticleEmitterUseCustomForce ( hFx, 1, true )
                return sfx.getParticleEmitterUseCustomForce ( hFx, 1 ), sfx.getParticleEmitterUseCustomForce ( hFx, 0 ),
                    sfx.getParticleEmitterUseKillBoxAt ( hFx, 1 ) end, "true, false, false" },
            { "custom force in local space", function ( ) sfx.setParticleEmitterCustomForce ( hFx, 0, 1, -2, 3, 2 )
                return sfx.getParticleEmitterCustomForce ( hFx, 0 ) end, "1, -2, 3" },
            { "name", function ( ) return sfx.getParticleEmitterNameAt ( hFx, 1 ), sfx.getParticleEmitterNameAt ( hUser, 0 ),
                sfx.getParticleEmitterNameAt ( hFx, 2 ) end, "Sparks, , " },
        }
    )");
    // The emitter keeps 8 times the speed factor.
    EXPECT_EQ(Emitter(0)->GetInitialSpeedFactor(), 0.0f);
    // A factor of 3 is stored as 3 * 8 = 24, while the script getter in the cases above gives 3
    // back, so setter and getter must use the same multiplier. Emitter 0 reads 0 because its last
    // speed of -1 was clamped.
    Run("sfx.setParticleEmitterInitialSpeedFactorAt ( hFx, 1, 3 )");
    EXPECT_EQ(Emitter(1)->GetInitialSpeedFactor(), 24.0f);
}

TEST_F(SfxPackage, FailuresGiveEachGettersDefault) {
    // The same defaults for no object, no sfx attributes, no emitter and an index out of range.
    for (const char* target : {"hPlain, 0", "hEmpty, 0", "hFx, -1", "hFx, 2", "hFx, 2 ^ 31", "hScene, 0", "nil, 0"}) {
        // Adds the target to each failure message, since the same cases run once for each of them.
        SCOPED_TRACE(target);
        const std::string t(target);
        // The target text is pasted into each call and supplies both the object and the index, as
        // in "hPlain, 0". The particle calls add a particle index after it. A missing position
        // counts as three values, so the particle case expects 0 followed by four nils. The
        // default count limit is 1, not the 8192 that an untouched emitter reports, so a script
        // can't take it for a real emitter's start value.
        RunCases(R"(
            return {
                { "factors", function ( ) return sfx.getParticleEmitterUniformScaleAt ( )" + t + R"( ),
                    sfx.getParticleEmitterGenerationRateAt ( )" + t + R"( ), sfx.getParticleEmitterLifeTimeFactorAt ( )" + t + R"( ),
                    sfx.getParticleEmitterInitialSpeedFactorAt ( )" + t + R"( ), sfx.getParticleEmitterInitialCountFactorAt ( )" + t + R"( ),
                    sfx.getParticleEmitterMaxCountLimitAt ( )" + t + R"( ), sfx.getParticleEmitterOpacityAt ( )" + t + R"( ) end,
                    "1, 1, 1, 1, 1, 1, 1" },
                { "particles", function ( ) return sfx.getParticleEmitterAliveParticleCountAt ( )" + t + R"( ),
                    sfx.getParticleEmitterAliveParticleSizeAt ( )" + t + R"(, 0 ),
                    sfx.getParticleEmitterAliveParticlePositionAt ( )" + t + R"(, 0 ) end, "0, nil, nil, nil, nil" },
                { "kill box", function ( ) return sfx.getParticleEmitterKillBoxAt ( )" + t + R"( ) end,
                    "-9999, -9999, -9999, 9999, 9999, 9999" },
                { "switches, name, force", function ( ) return sfx.getParticleEmitterUseKillBoxAt ( )" + t + R"( ),
                    sfx.getParticleEmitterUseCustomForce ( )" + t + R"( ), sfx.getParticleEmitterNameAt ( )" + t + R"( ),
                    sfx.getParticleEmitterCustomForce ( )" + t + R"( ) end, "false, false, , 0, 0, 0" },
                { "fields", function ( ) return sfx.getParticleAttractorFieldShapeType ( )" + t + R"( ),
                    sfx.getParticleAttractorFieldStrength ( )" + t + R"( ), sfx.getParticleVortexFieldStrength ( )" + t + R"( ),
                    sfx.getParticleTurbulenceFieldFrequency ( )" + t + R"( ) end, "nil, nil, nil, nil" },
                { "trails", function ( ) return sfx.getTrailOpacityAt ( )" + t + R"( ) end, "1" },
            }
        )");
    }
    // An adder reports failure as false, whereas setters and removers return no value at all. The
    // empty expected text stands for that and differs from "nil". The kill box setter is also
    // called without its six numbers here, which must not raise an error.
    RunCases(R"(
        return {
            { "adders", function ( ) return sfx.addParticleAttractorField ( hPlain, 0 ), sfx.addParticleVortexField ( hUser ),
                sfx.addParticleTurbulenceField ( nil ) end, "false, false, false" },
            { "counts", function ( ) return sfx.getParticleAttractorFieldCount ( hPlain ), sfx.getTrailCount ( hPlain ),
                sfx.getTrailCount ( hEmpty ), sfx.getTrailCount ( hFx ) end, "0, 0, 0, 1" },
            { "setters and removers return nothing", function ( ) sfx.removeParticleVortexField ( hPlain, 0 )
                sfx.stopAllTrails ( hPlain ) return sfx.setParticleEmitterKillBoxAt ( hPlain, 0 ) end, "" },
        }
    )");
}

TEST_F(SfxPackage, StartAndPlayActAlikeAndStopDropsTheParticles) {
    // Both bits are tested together, because an emitter that runs must have neither of them set.
    const uint16_t kStoppedOrPaused = GFXParticleSystemInstance::kStateStopped | GFXParticleSystemInstance::kStatePaused;
    uint16_t states[2] = {};
    const char* const starts[] = {"startParticleEmitterAt", "playParticleEmitterAt"};
    for (int i = 0; i < 2; ++i) {
        // Stopping all emitters first gives both rounds the same starting state, without which the
        // flags collected from the two functions could not be compared.
        Run("sfx.stopAllParticleEmitters ( hFx )");
        EXPECT_NE(Emitter(0)->GetStateFlags() & GFXParticleSystemInstance::kStateStopped, 0);
        Run(std::string("sfx.") + starts[i] + " ( hFx, 1 )");
        states[i] = Emitter(1)->GetStateFlags();
        EXPECT_EQ(states[i] & kStoppedOrPaused, 0) << starts[i];
        // Emitter 0 has to stay stopped, which shows that the call acted on index 1 alone.
        EXPECT_NE(Emitter(0)->GetStateFlags() & GFXParticleSystemInstance::kStateStopped, 0) << starts[i];
    }
    // The whole flag words are compared, not just the two masked bits, so start and play may not
    // differ in any other state either.
    EXPECT_EQ(states[0], states[1]);

    Run("sfx.startAllParticleEmitters ( hFx )");
    // Live particles are needed before the pause and the stop, otherwise the checks that one keeps
    // them and the other drops them would prove nothing.
    ASSERT_TRUE(FramesUntilAlive());
    Run("sfx.pauseParticleEmitterAt ( hFx, 0 )");
    EXPECT_NE(Emitter(0)->GetStateFlags() & GFXParticleSystemInstance::kStatePaused, 0);
    EXPECT_NE(Emitter(0)->GetLiveCount(), 0);  // paused particles live on
    Run("sfx.stopParticleEmitterAt ( hFx, 0 )");
    // No frame is stepped between the stop and this read, so the particles must be gone as soon as
    // the call returns.
    EXPECT_EQ(Eval("sfx.getParticleEmitterAliveParticleCountAt ( hFx, 0 )"), "0");
    // Emitter 0 is still stopped at this point. Starting everything first clears that bit, so the
    // pause must leave exactly the paused bit of the two on both emitters.
    Run("sfx.startAllParticleEmitters ( hFx ) sfx.pauseAllParticleEmitters ( hFx )");
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Emitter(i)->GetStateFlags() & kStoppedOrPaused, GFXParticleSystemInstance::kStatePaused) << i;
    }
}

TEST_F(SfxPackage, PlacementInTheThreeSpaces) {
    // The object gets an offset of its own, so that parent space differs from local space and not
    // just from global space.
    fx->GetTransform().SetTranslation(Vector3(0.0f, 2.0f, 0.0f), kParentSpace);
    Run("sfx.setParticleEmitterPositionAt ( hFx, 1, 1, 2, 3 )");
    // Only 0 and 1 select another space. These values must all act as local space, so emitter 0
    // has to match emitter 1 exactly, whose position was set without a space.
    for (const char* space : {"2", "7", "-3", "2.5"}) {
        Run(std::string("sfx.setParticleEmitterTranslationAt ( hFx, 0, 1, 2, 3, ") + space + " )");
        EXPECT_EQ(Emitter(0)->GetPosition(), Emitter(1)->GetPosition()) << space;
    }
    // A global or parent point lands, through the object's transform, where it was given.
    Run("sfx.setParticleEmitterTranslationAt ( hFx, 0, 4, 5, 6, 0 )");
    Vector3 point = Emitter(0)->GetPosition();
    // The check runs the stored local point back through the object's transform. The first switch
    // includes the translation, which a point needs.
    T().LocalToGlobal(point, true, true, true, true);
    ExpectNear(point, Vector3(4.0f, 5.0f, 6.0f), "global point");
    Run("sfx.setParticleEmitterTranslationAt ( hFx, 0, 4, 5, 6, 1 )");
    // The object sits at y = 2 in its parent without a turn or scale of its own, so only y
    // changes: 5 - 2 = 3.
    ExpectNear(Emitter(0)->GetPosition(), Vector3(4.0f, 3.0f, 6.0f), "parent point");

    // A direction skips the translation: the parent's turn alone is undone.
    Run("sfx.setParticleEmitterCustomForce ( hFx, 0, 0, 0, -1, 0 )");
    Vector3 force = Emitter(0)->GetCustomForce();
    // The first switch is off here, as a direction must not pick up the offset of the object or
    // its parent.
    T().LocalToGlobal(force, false, true, true, true);
    ExpectNear(force, Vector3(0.0f, 0.0f, -1.0f), "global force");
    // Turning a direction must not change its length. This would show a translation that slipped
    // into the conversion.
    EXPECT_NEAR(Emitter(0)->GetCustomForce().GetLength(), 1.0f, 1e-5f);

    // Rotations: the script's Euler quaternion has w negated; global space undoes the parent's turn (and the
    // object's own), parent space the object's own only.
    Quaternion script;
    // The angle is given in radians here, 90 * 0.017453292 = 1.5708, while the script passes 90 in
    // degrees.
    script.SetEulerAngles(0.0f, 90.0f * 0.017453292f, 0.0f);
    script.w = -script.w;
    Run("sfx.setParticleEmitterRotationAt ( hFx, 0, 0, 90, 0, 2 ) sfx.setParticleEmitterOrientationAt ( hFx, 1, 0, 90, 0 )");
    // Local space stores the quaternion unconverted, so the exact comparison holds, including the
    // sign of w.
    ExpectEqual(Emitter(0)->GetOrientation(), script, "local space");
    ExpectEqual(Emitter(1)->GetOrientation(), script, "without a space");
    Run("sfx.setParticleEmitterRotationAt ( hFx, 0, 0, 90, 0, 1 )");
    // The object has no rotation of its own, so undoing it changes nothing and the script's
    // rotation comes back.
    ExpectSameRotation(Emitter(0)->GetOrientation(), script, "parent space, object not turned");
    Run("sfx.setParticleEmitterRotationAt ( hFx, 0, 0, 90, 0, 0 )");
    // The product of the stored orientation and the object's global rotation, in this order, is
    // the orientation in global space. It may come out with either sign, so it is compared as a
    // rotation.
    const Quaternion global = Emitter(0)->GetOrientation() * T().GetGlobalRotation();
    ExpectSameRotation(global, script, "global space under a turned parent");
    // As the object itself is not turned, its global rotation is the parent's. Using the parent's
    // directly shows where the undone turn came from.
    ExpectSameRotation(Emitter(0)->GetOrientation() * parent->GetTransform().GetGlobalRotation(), script,
                       "the parent's turn undone");
}

TEST_F(SfxPackage, AliveParticlesAreReadWithinTheAliveCountOnly) {
    ASSERT_TRUE(FramesUntilAlive());
    // The updater may still be writing the particles. After the wait, and with no further frame
    // stepped in this test, the count and the array stay as they are for both the C++ and the Lua
    // reads.
    Emitter(0)->WaitForStep();
    const uint16_t count = Emitter(0)->GetLiveCount();
    // Index count - 1 needs at least one live particle, which is why the test starts with
    // FramesUntilAlive.
    const GFXParticleSystemInstance::Particle& last = Emitter(0)->GetParticles()[count - 1];
    // nAlive is a Lua global, so the cases run below can use it as well.
    Run("nAlive = sfx.getParticleEmitterAliveParticleCountAt ( hFx, 0 )");
    EXPECT_EQ(Eval("nAlive"), std::to_string(count));
    // The expected numbers are written into the script from the C++ side. Indexes truncate: with
    // 64 alive, nAlive - 0.5 is 63.5 and reads particle 63, the last one. Index 64 equals the
    // system's maximum, so it is out of range however many particles are alive.
    RunCases(R"(
        return {
            { "the last", function ( ) return sfx.getParticleEmitterAliveParticlePositionAt ( hFx, 0, nAlive - 1 ) end,
                { )" + std::to_string(last.position.x) + ", " + std::to_string(last.position.y) + ", " +
             std::to_string(last.position.z) + R"( } },
            { "its size", function ( ) return sfx.getParticleEmitterAliveParticleSizeAt ( hFx, 0, nAlive - 0.5 ) end,
                { )" + std::to_string(last.size) + R"( } },
            { "at the count", function ( ) return sfx.getParticleEmitterAliveParticleSizeAt ( hFx, 0, nAlive ),
                sfx.getParticleEmitterAliveParticlePositionAt ( hFx, 0, nAlive ) end, "nil, nil, nil, nil" },
            { "past it", function ( ) return sfx.getParticleEmitterAliveParticleSizeAt ( hFx, 0, 64 ),
                sfx.getParticleEmitterAliveParticleSizeAt ( hFx, 0, 2 ^ 31 ), sfx.getParticleEmitterAliveParticleSizeAt ( hFx, 0, -1 ),
                sfx.getParticleEmitterAliveParticleSizeAt ( hFx, 0, -1e9 ) end, "nil, nil, nil, nil" },
            { "NaN is particle 0", function ( ) return type ( sfx.getParticleEmitterAliveParticleSizeAt ( hFx, 0, 0 / 0 ) ) end,
                "number" },
        }
    )");
}

TEST_F(SfxPackage, FieldsJoinAndLeaveEveryEmitter) {
    // Fields are addressed by their place in the list of their kind, so removing vortex 0 moves
    // the one with strength 7 from index 1 to 0. The shape is cut to a byte instead of refused:
    // 300 - 256 = 44. The cases leave one vortex, two attractors and two turbulences behind for
    // the checks that follow.
    RunCases(R"(
        return {
            { "two vortices", function ( ) return sfx.addParticleVortexField ( hFx ), sfx.addParticleVortexField ( hFx ) end,
                "true, true" },
            { "addressed 0 and 1", function ( ) sfx.setParticleVortexFieldStrength ( hFx, 0, 5 )
                sfx.setParticleVortexFieldStrength ( hFx, 1, 7 )
                return sfx.getParticleVortexFieldStrength ( hFx, 0 ), sfx.getParticleVortexFieldStrength ( hFx, 1 ) end, "5, 7" },
            { "the second becomes 0", function ( ) sfx.removeParticleVortexField ( hFx, 0 )
                return sfx.getParticleVortexFieldStrength ( hFx, 0 ), sfx.getParticleVortexFieldStrength ( hFx, 1 ) end,
                "7, nil" },
            { "attractor shape 300", function ( ) return sfx.addParticleAttractorField ( hFx, 300 ),
                sfx.getParticleAttractorFieldShapeType ( hFx, 0 ), sfx.getParticleAttractorFieldCount ( hFx ) end, "true, 44, 1" },
            { "attractor point shape", function ( ) sfx.addParticleAttractorField ( hFx, sfx.kShapeTypePoint )
                return sfx.getParticleAttractorFieldShapeType ( hFx, 1 ), sfx.getParticleAttractorFieldStrength ( hFx, 1 ) end,
                "0, 1" },
            { "two turbulences", function ( ) return sfx.addParticleTurbulenceField ( hFx ), sfx.addParticleTurbulenceField ( hFx ) end,
                "true, true" },
        }
    )");
    ASSERT_EQ(sfx->GetVortexFieldCount(), 1u);
    ASSERT_EQ(sfx->GetTurbulenceFieldCount(), 2u);
    // One vortex, two attractors and two turbulences make 5, and both emitters must hold all of
    // them.
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Emitter(i)->GetFieldCount(), 5u) << i;
    // The pointer is kept so that the check after the removal can tell which of the two fields
    // stayed, which a count alone would not show.
    GFXParticleTurbulenceField* second = sfx->GetTurbulenceFieldAt(1);

    // The turbulence removers under their own names: the field leaves every emitter.
    Run("sfx.removeParticleTurbulenceField ( hFx, 0 ) sfx.removeParticleTurbulenceField ( hFx, 5 )");
    ASSERT_EQ(sfx->GetTurbulenceFieldCount(), 1u);
    EXPECT_EQ(sfx->GetTurbulenceFieldAt(0), second);
    // Index 5 is past the list and removes nothing, so just one field is gone: 5 - 1 = 4.
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Emitter(i)->GetFieldCount(), 4u) << i;
    Run("sfx.removeAllParticleTurbulenceFields ( hFx ) sfx.removeAllParticleAttractorFields ( hFx )");
    EXPECT_EQ(sfx->GetTurbulenceFieldCount(), 0u);
    EXPECT_EQ(sfx->GetAttractorFieldCount(), 0u);
    EXPECT_EQ(sfx->GetVortexFieldCount(), 1u);
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(Emitter(i)->GetFieldCount(), 1u) << i;
        // The emitters hold the very field object of the list, not a copy. That is why one setter
        // call on the list's field reaches every emitter.
        EXPECT_EQ(Emitter(i)->GetField(0), sfx->GetVortexFieldAt(0));
    }
    Run("sfx.removeAllParticleVortexFields ( hFx )");
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Emitter(i)->GetFieldCount(), 0u) << i;

    // Without emitters a field is held by its list alone.
    EXPECT_EQ(Eval("sfx.addParticleAttractorField ( hEmpty, 1 )"), "true");
    // A count of 1 shows that the adder kept no reference of its own after handing the field to
    // the list.
    EXPECT_EQ(empty->GetSfxAttributes()->GetAttractorFieldAt(0)->GetReferenceCount(), 1u);
}

TEST_F(SfxPackage, FieldValuesKeepTheirLimitsAndSpaces) {
    fx->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    fx->GetTransform().scale = Vector3(2.0f, 2.0f, 2.0f);
    fx->GetTransform().flags |= kTransformFlagScale;
    // The scale and its flag were written directly to the members, so the transform has to be told
    // that its cached results are out of date.
    fx->GetTransform().Invalidate();
    // One field of each kind is added before the cases are returned, so Set can address index 0.
    // Dampings are clamped to 0 and 1, the frequency has a floor of 0.000001, and strengths and
    // speeds may be negative. The local point is compared as text to show that it is stored as
    // plain floats without a conversion. The last case reads the parent point set just before it
    // in local space: (4 - 1) / 2, (5 - 2) / 2 and (6 - 3) / 2 all give 1.5.
    RunCases(R"(
        sfx.addParticleVortexField ( hFx )
        sfx.addParticleTurbulenceField ( hFx )
        sfx.addParticleAttractorField ( hFx, 0 )
        local function Set ( sName, v ) return function ( ) sfx[ "set" .. sName ] ( hFx, 0, v )
            return sfx[ "get" .. sName ] ( hFx, 0 ) end end
        return {
            { "vortex defaults", function ( ) return sfx.getParticleVortexFieldStrength ( hFx, 0 ),
                sfx.getParticleVortexFieldOrbitalSpeed ( hFx, 0 ), sfx.getParticleVortexFieldRadialPull ( hFx, 0 ),
                sfx.getParticleVortexFieldAxialDrop ( hFx, 0 ), sfx.getParticleVortexFieldOrbitalSpeedDamping ( hFx, 0 ),
                sfx.getParticleVortexFieldRadialPullDamping ( hFx, 0 ), sfx.getParticleVortexFieldAxialDropDamping ( hFx, 0 ) end,
                { 1, 1, 1, 1, 0.05, 0.05, 0.05 } },
            { "radial pull damping 1.5", Set ( "ParticleVortexFieldRadialPullDamping", 1.5 ), "1" },
            { "radial pull damping -1", Set ( "ParticleVortexFieldRadialPullDamping", -1 ), "0" },
            { "orbital speed damping 3", Set ( "ParticleVortexFieldOrbitalSpeedDamping", 3 ), "1" },
            { "axial drop damping 0.5", Set ( "ParticleVortexFieldAxialDropDamping", 0.5 ), "0.5" },
            { "orbital speed -4", Set ( "ParticleVortexFieldOrbitalSpeed", -4 ), "-4" },
            { "radial pull 9", Set ( "ParticleVortexFieldRadialPull", 9 ), "9" },
            { "axial drop -2", Set ( "ParticleVortexFieldAxialDrop", -2 ), "-2" },
            { "turbulence frequency 0", Set ( "ParticleTurbulenceFieldFrequency", 0 ), { 0.000001, tolerance = 1e-12 } },
            { "turbulence strength -3", Set ( "ParticleTurbulenceFieldStrength", -3 ), "-3" },
            { "attractor strength -2", Set ( "ParticleAttractorFieldStrength", -2 ), "-2" },
            { "local point exactly", function ( ) sfx.setParticleAttractorFieldPointPosition ( hFx, 0, 0.1, -7.3, 1e6, 2 )
                return sfx.getParticleAttractorFieldPointPosition ( hFx, 0, 2 ) end, "0.10000000149012, -7.3000001907349, 1000000" },
            { "global point round trip", function ( ) sfx.setParticleAttractorFieldPointPosition ( hFx, 0, 4, 5, 6, 0 )
                return sfx.getParticleAttractorFieldPointPosition ( hFx, 0, 0 ) end, { 4, 5, 6, tolerance = 1e-4 } },
            { "parent point round trip", function ( ) sfx.setParticleAttractorFieldPointPosition ( hFx, 0, 4, 5, 6, 1 )
                return sfx.getParticleAttractorFieldPointPosition ( hFx, 0, 1 ) end, { 4, 5, 6, tolerance = 1e-4 } },
            { "parent point in local space", function ( ) return sfx.getParticleAttractorFieldPointPosition ( hFx, 0, 2 ) end,
                { 1.5, 1.5, 1.5, tolerance = 1e-5 } },
        }
    )");
    // The vortex centre takes the point conversion too.
    Run("sfx.setParticleVortexFieldPosition ( hFx, 0, 4, 5, 6, 0 )");
    Vector3 centre = sfx->GetVortexFieldAt(0)->Get().localCentre;
    // The object is scaled by 2 here, so this also fails if the conversion to local space left out
    // the scale.
    T().LocalToGlobal(centre, true, true, true, true);
    ExpectNear(centre, Vector3(4.0f, 5.0f, 6.0f), "vortex centre");

    // Every getter gives nil at the count of its list.
    RunCases(R"(
        local tGetters = { "AttractorFieldShapeType", "AttractorFieldStrength", "AttractorFieldPointPosition",
            "VortexFieldStrength", "VortexFieldOrbitalSpeed", "VortexFieldOrbitalSpeedDamping", "VortexFieldRadialPull",
            "VortexFieldRadialPullDamping", "VortexFieldAxialDrop", "VortexFieldAxialDropDamping",
            "TurbulenceFieldStrength", "TurbulenceFieldFrequency" }
        local tCases = { }
        for i = 1, #tGetters do
            tCases[ i ] = { tGetters[ i ], function ( ) return sfx[ "getParticle" .. tGetters[ i ] ] ( hFx, 1, 0 ) end,
                tGetters[ i ] == "AttractorFieldPointPosition" and "nil, nil, nil" or "nil" }
        end
        return tCases
    )");
}

TEST_F(SfxPackage, TrailsStopBreakAndRecordAgain) {
    // The opacity is clamped to 1, and index -0.9 truncates to 0 and so reaches the first trail.
    // The calls on hEmpty show that the functions for all trails accept an empty list.
    RunCases(R"(
        return {
            { "opacity 2", function ( ) sfx.setTrailOpacityAt ( hFx, 0, 2 ) return sfx.getTrailOpacityAt ( hFx, 0 ) end, "1" },
            { "opacity 0.5 at -0.9", function ( ) sfx.setTrailOpacityAt ( hFx, -0.9, 0.5 ) return sfx.getTrailOpacityAt ( hFx, 0 ) end,
                "0.5" },
            { "on an object without trails", function ( ) sfx.startAllTrails ( hEmpty ) sfx.pauseAllTrails ( hEmpty )
                sfx.stopAllTrails ( hEmpty ) return sfx.getTrailCount ( hEmpty ) end, "0" },
        }
    )");
    Run("sfx.setTrailAnchor1At ( hFx, 0, 0.1, -0.2, 7, 2 ) sfx.setTrailAnchor0At ( hFx, 0, 4, 5, 6, 0 )");
    // An anchor given in local space is stored as it is, so it is compared exactly. The global one
    // is checked through the transform, with a tolerance.
    EXPECT_EQ(Trail()->GetAnchor(1), Vector3(0.1f, -0.2f, 7.0f));
    Vector3 anchor = Trail()->GetAnchor(0);
    T().LocalToGlobal(anchor, true, true, true, true);
    ExpectNear(anchor, Vector3(4.0f, 5.0f, 6.0f), "global anchor");

    Frames(10);
    ASSERT_GT(Trail()->GetCount(), 2u);
    Run("sfx.stopTrailAt ( hFx, 0 )");
    // The points go away with the call itself, before another frame is stepped.
    EXPECT_EQ(Trail()->GetCount(), 0u);
    Frames(10);
    // The trail's flag to start automatically must not set it recording again after a stop.
    EXPECT_EQ(Trail()->GetCount(), 0u);
    Run("sfx.startAllTrails ( hFx )");
    Frames(10);
    // Kept for two checks: the count must not change during the pause, and the break must lie at
    // before - 1.
    const uint16_t before = Trail()->GetCount();
    ASSERT_GT(before, 2u);

    // A pause marks the newest point as a break; after the next start the strips are not joined.
    Run("sfx.pauseTrailAt ( hFx, 0 )");
    Frames(10);
    EXPECT_EQ(Trail()->GetCount(), before);
    Run("sfx.startTrailAt ( hFx, 0 )");
    Frames(10);
    ASSERT_GT(Trail()->GetCount(), before);
    const GFXPolygonTrailInstance::Point* points = Trail()->GetPoints();
    uint32_t breaks = 0;
    for (uint32_t i = 0; i < Trail()->GetCount(); ++i) {
        // The points lie in a ring that begins at the first index, so i counts from the oldest
        // point on. With a first index of 6 and a capacity of 8, i = 3 would be slot (6 + 3) % 8 =
        // 1.
        const GFXPolygonTrailInstance::Point& point = points[(Trail()->GetFirstIndex() + i) % Trail()->GetCapacity()];
        if (point.breakMarker != 0) {
            ++breaks;
            // The newest point at the pause was the last of before points. No older point has
            // expired since, so it keeps its place: with 7 points it is number 6.
            EXPECT_EQ(i, before - 1u);
        }
    }
    // A second marker would mean that the start added a break too, or that one from before the
    // stop survived.
    EXPECT_EQ(breaks, 1u);
    Run("sfx.pauseAllTrails ( hFx )");
    EXPECT_NE(Trail()->GetStateFlags() & GFXPolygonTrailInstance::kStatePaused, 0u);
    Run("sfx.stopAllTrails ( hFx )");
    EXPECT_EQ(Trail()->GetCount(), 0u);
}

// Lua reads every alive particle each frame while the updater thread simulates the emitters' next steps, and
// changes what a step reads: 2,000 frames, or as many as a minute holds past the first hundred that the check counts
// (the minute bounds the test's time on a slow machine, never the frames the check needs).
TEST_F(SfxPackage, ParticlesReadEveryFrameWhileTheUpdaterSimulates) {
    // The particle loop runs to nCount inclusive, so each pass also reads one index past the count
    // it got. Position and size are both checked for nil, as a particle may be out of range by the
    // time it is read. The setters vary with the frame number: the rate goes through 0.5, 0.75 and
    // 1 on alternating emitters, and the force is given in global space, so the transform is used
    // as well. The vortex is added once, when this chunk runs, so index 0 exists before the first
    // call.
    Run(R"(
        function ReadParticles ( nFrame )
            local nSum = 0
            for e = 0, sfx.getParticleEmitterCount ( hFx ) - 1 do
                local nCount = sfx.getParticleEmitterAliveParticleCountAt ( hFx, e )
                for p = 0, nCount do
                    local x, y, z = sfx.getParticleEmitterAliveParticlePositionAt ( hFx, e, p )
                    local s = sfx.getParticleEmitterAliveParticleSizeAt ( hFx, e, p )
                    if ( x and s ) then nSum = nSum + 1 end
                end
            end
            sfx.setParticleEmitterGenerationRateAt ( hFx, nFrame % 2, 0.5 + ( nFrame % 3 ) * 0.25 )
            sfx.setParticleEmitterKillBoxAt ( hFx, 1, -50, -50, -50, 50, 50, 50 )
            sfx.setParticleEmitterUseKillBoxAt ( hFx, 1, nFrame % 5 == 0 )
            sfx.setParticleEmitterCustomForce ( hFx, 0, 0, nFrame % 7, 0, 0 )
            sfx.setParticleVortexFieldStrength ( hFx, 0, nFrame % 4 )
            return nSum
        end
        sfx.addParticleVortexField ( hFx )
    )");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int frames = 0;
    int read = 0;
    // The clock is not consulted until frames passes 100, so at least 101 frames are run and the
    // check on the count below can't fail because of a slow machine.
    for (; frames < 2000 && (frames <= 100 || std::chrono::steady_clock::now() < deadline); ++frames) {
        // No WaitForStep follows, on purpose: the script has to read and write while the step just
        // handed over may still be running.
        sfx->Update(1.0f / 60.0f, nullptr);
        read += std::stoi(Eval("ReadParticles ( " + std::to_string(frames) + " )"));
    }
    EXPECT_GT(frames, 100);
    // Guards against a run that passes without having read a single particle.
    EXPECT_GT(read, 0);
}

}  // namespace

}  // namespace SfxPackageTestFile
