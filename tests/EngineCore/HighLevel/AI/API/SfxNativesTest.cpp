// The sfx natives seen from a plug-in: called by slot through the probe plug-in's table (the vortex, turbulence,
// placement and trail opacity natives, which have no slot, directly) on objects of a real game with two emitters
// of one particle system and a trail; each compared with its script function of the same name on a twin object,
// with the spaces, index rules, byte rules and defaults they share.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SfxFunctions.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "Support/EventWait.h"
#include "TwinNativesFixture.h"

namespace SfxNativesTestFile {

namespace {

using namespace NativeCallTestSupport;
using namespace Nalvora::EngineCore::SfxPackage;

// A default-constructed variable, passed where a test needs nil in place of a handle.
const Q3VX::AIVariable kNil;

// Slots of the sfx natives the tests call by name.
enum Slot : uint32_t {
    // Slots count from 1, while the rows of kAIFunctionIdentifiers count from 0: slot 1188 is
    // described by row 1187. The values have to match the plug-in table, since the tests call
    // through it by these numbers.
    kGetParticleEmitterCount = 1188, kStartParticleEmitterAt = 1189, kStopParticleEmitterAt = 1191,
    kSetParticleEmitterTranslationAt = 1195, kSetParticleEmitterRotationAt = 1196,
    kGetParticleEmitterInitialSpeedFactorAt = 1204, kGetParticleEmitterAliveParticleCountAt = 1205,
    kGetTrailCount = 1206, kSetTrailAnchor0At = 1207, kStartTrailAt = 1209, kStopTrailAt = 1211,
    kGetParticleEmitterAliveParticlePositionAt = 1215, kGetParticleEmitterAliveParticleSizeAt = 1216,
    kSetParticleEmitterKillBoxAt = 1217, kGetParticleEmitterKillBoxAt = 1218, kSetParticleEmitterCustomForce = 1223,
    kAddParticleAttractorField = 1225, kRemoveParticleAttractorField = 1226, kGetParticleAttractorFieldCount = 1228,
    kGetParticleAttractorFieldShapeType = 1229, kSetParticleAttractorFieldStrength = 1230,
    kGetParticleAttractorFieldStrength = 1231, kSetParticleAttractorFieldPointPosition = 1232,
    kGetParticleAttractorFieldPointPosition = 1233, kGetParticleEmitterOpacityAt = 1235,
    kGetParticleEmitterNameAt = 1236, kSetParticleEmitterMaxCountLimitAt = 1238,
    kGetParticleEmitterMaxCountLimitAt = 1240, kSetParticleEmitterUniformScaleAt = 1197,
    kSetParticleEmitterGenerationRateAt = 1198, kSetParticleEmitterLifeTimeFactorAt = 1199,
    kSetParticleEmitterInitialSpeedFactorAt = 1200, kSetParticleEmitterInitialCountFactorAt = 1237,
};

// A native without a slot, with the name of its script function.
struct Unslotted {
    const char* name;
    Q3VX::AINativeFunction native;
};
// Turns a native's body, a template over the kind of call, into a plain function of the plug-in's
// signature. The body is a template argument, so each one gets a function of its own whose address
// can stand in a table.
template <int (*Body)(NativeCall&)>
constexpr Q3VX::AINativeFunction Native = NativeEntry<Body>;
// Each name has to be spelled exactly as the script function: the twin test looks up the script
// side by it, and UnslottedNative finds the native by it. A name paired with another function's
// body would compare two different functions.
const Unslotted kUnslotted[] = {
    {"setParticleEmitterPositionAt", Native<SetParticleEmitterPositionAt<NativeCall>>},
    {"setParticleEmitterOrientationAt", Native<SetParticleEmitterOrientationAt<NativeCall>>},
    {"addParticleVortexField", Native<AddParticleVortexField<NativeCall>>},
    {"setParticleVortexFieldStrength", Native<SetParticleVortexFieldStrength<NativeCall>>},
    {"getParticleVortexFieldStrength", Native<GetParticleVortexFieldStrength<NativeCall>>},
    {"setParticleVortexFieldOrbitalSpeed", Native<SetParticleVortexFieldOrbitalSpeed<NativeCall>>},
    {"getParticleVortexFieldOrbitalSpeed", Native<GetParticleVortexFieldOrbitalSpeed<NativeCall>>},
    {"setParticleVortexFieldOrbitalSpeedDamping", Native<SetParticleVortexFieldOrbitalSpeedDamping<NativeCall>>},
    {"getParticleVortexFieldOrbitalSpeedDamping", Native<GetParticleVortexFieldOrbitalSpeedDamping<NativeCall>>},
    {"setParticleVortexFieldRadialPull", Native<SetParticleVortexFieldRadialPull<NativeCall>>},
    {"getParticleVortexFieldRadialPull", Native<GetParticleVortexFieldRadialPull<NativeCall>>},
    {"setParticleVortexFieldRadialPullDamping", Native<SetParticleVortexFieldRadialPullDamping<NativeCall>>},
    {"getParticleVortexFieldRadialPullDamping", Native<GetParticleVortexFieldRadialPullDamping<NativeCall>>},
    {"setParticleVortexFieldAxialDrop", Native<SetParticleVortexFieldAxialDrop<NativeCall>>},
    {"getParticleVortexFieldAxialDrop", Native<GetParticleVortexFieldAxialDrop<NativeCall>>},
    {"setParticleVortexFieldAxialDropDamping", Native<SetParticleVortexFieldAxialDropDamping<NativeCall>>},
    {"getParticleVortexFieldAxialDropDamping", Native<GetParticleVortexFieldAxialDropDamping<NativeCall>>},
    {"setParticleVortexFieldPosition", Native<SetParticleVortexFieldPosition<NativeCall>>},
    {"addParticleTurbulenceField", Native<AddParticleTurbulenceField<NativeCall>>},
    {"setParticleTurbulenceFieldStrength", Native<SetParticleTurbulenceFieldStrength<NativeCall>>},
    {"getParticleTurbulenceFieldStrength", Native<GetParticleTurbulenceFieldStrength<NativeCall>>},
    {"setParticleTurbulenceFieldFrequency", Native<SetParticleTurbulenceFieldFrequency<NativeCall>>},
    {"getParticleTurbulenceFieldFrequency", Native<GetParticleTurbulenceFieldFrequency<NativeCall>>},
    {"setTrailOpacityAt", Native<SetTrailOpacityAt<NativeCall>>},
    {"getTrailOpacityAt", Native<GetTrailOpacityAt<NativeCall>>},
    {"removeParticleVortexField", Native<RemoveParticleVortexField<NativeCall>>},
    {"removeParticleTurbulenceField", Native<RemoveParticleTurbulenceField<NativeCall>>},
    {"removeAllParticleVortexFields", Native<RemoveAllParticleVortexFields<NativeCall>>},
    {"removeAllParticleTurbulenceFields", Native<RemoveAllParticleTurbulenceFields<NativeCall>>},
};
// Compares characters, not pointers, and gives null for a name that is not in the table. The tests
// hand the result straight to CallNative, so a new name has to be added to the table first.
Q3VX::AINativeFunction UnslottedNative(const char* name) {
    for (const Unslotted& entry : kUnslotted) {
        if (std::string(entry.name) == name) return entry.native;
    }
    return nullptr;
}

// Gives the tests one particle system and one trail resource, objects that use them, and State, a
// text picture of an object's effects. Tests change an object through natives and then compare
// pictures or read single values from the instances. MakeFx relies on the resources SetUp makes,
// and the natives take handles to the objects it returns.
class SfxNatives : public TwinNativesFixture {
protected:
    void SetUp() override {
        TwinNativesFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the code would go on to use the kernel and its factory after a failed start.
        if (HasFatalFailure()) return;
        ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
        // The casts rest on the resource type given to the factory. The fixture holds a reference
        // to each resource until TearDown, apart from what the instances on the objects use.
        system = static_cast<GFXParticleSystem*>(factory->CreateResource(kResourceTypeParticle, String("Sparks")));
        trail = static_cast<GFXPolygonTrail*>(factory->CreateResource(kResourceTypeTrail, String("Ribbon")));
        ASSERT_NE(system, nullptr);
        ASSERT_NE(trail, nullptr);
        // A full burst at once that lives 2 s.
        system->SetSystemFlag(GFXParticleSystem::kFlagStartAutomatically, true);
        system->SetMaxParticleCount(64);
        system->SetInitialBurst(1.0f);
        system->SetEmissionRate(0.5f);
        system->SetLifeTime(16.0f / 255.0f);
        for (uint32_t key = 0; key < 4; ++key) system->SetSizeKey(key, 0.25f);
    }
    // Runs even when SetUp has failed, so it cannot take for granted that the resources exist.
    void TearDown() override {
        for (Object* made : m_objects) {
            // Links between objects are undone before the objects go away. A parent can be made
            // after its child, as in the trail test, so the order of the list says nothing about
            // which of the two would go first.
            if (made->GetParent() != nullptr) made->SetParent(nullptr, false);
        }
        // Null when SetUp stopped before the resource was made.
        if (system != nullptr) system->Release();
        if (trail != nullptr) trail->Release();
        InCallNativeFixture::TearDown();
    }

    // An sfx object with two emitters and a trail at the global position.
    Object* MakeFx(const Vector3& position = Vector3()) {
        // Two emitters of the same system let a test see whether a call reached only the emitter
        // of its index. The checks are EXPECT and not ASSERT because gtest's ASSERT macros need a
        // function that returns void.
        Object* made = Make(kTypeSfx);
        ObjectSfxAttributes* sfx = made->GetSfxAttributes();
        EXPECT_NE(sfx->AddParticleSystem(system), nullptr);
        EXPECT_NE(sfx->AddParticleSystem(system), nullptr);
        EXPECT_NE(sfx->AddPolygonTrail(trail), nullptr);
        made->GetTransform().SetTranslation(position, kGlobalSpace);
        // Brings the global transform up to date with the new translation, so that the first
        // native which converts a global point starts from the right place.
        made->UpdateHierarchyTransforms(true);
        return made;
    }
    // Gives back what the attributes hold without a null check; the tests ask for 0 and 1, the two
    // emitters MakeFx adds.
    static GFXParticleSystemInstance* Emitter(Object* fx, uint32_t index) {
        return fx->GetSfxAttributes()->GetParticleSystemAt(index);
    }
    static GFXPolygonTrailInstance* TrailOf(Object* fx) { return fx->GetSfxAttributes()->GetPolygonTrailAt(0); }

    // Everything the natives set on the object's effects, as text.
    static std::string State(Object* fx) {
        const ObjectSfxAttributes* sfx = fx->GetSfxAttributes();
        std::string text;
        char line[256];
        for (uint32_t i = 0; i < sfx->GetParticleSystemCount(); ++i) {
            const GFXParticleSystemInstance* e = sfx->GetParticleSystemAt(i);
            const Quaternion& q = e->GetOrientation();
            // Only the two lowest state bits are printed; a difference in the others does not make
            // two texts differ.
            std::snprintf(line, sizeof(line), "emitter %u: state %x options %x scale %g rate %g life %g speed %g count %g "
                          "opacity %g limit %u rotation %g %g %g %g fields %u ", i, e->GetStateFlags() & 0x3u,
                          e->GetOptionFlags(), e->GetSizeFactor(), e->GetGenerationRateFactor(),
                          e->GetLifeTimeFactor(), e->GetInitialSpeedFactor(), e->GetInitialCountFactor(),
                          e->GetOpacity(), e->GetMaxCountLimit(), q.x, q.y, q.z, q.w, e->GetFieldCount());
            // The kill box is printed corner by corner in stored order, so a native that sorted
            // the corners would be told apart from one that keeps them.
            text += line + VectorText(e->GetPosition()) + " / " + VectorText(e->GetKillBox()[0]) + " " + VectorText(e->GetKillBox()[1]) +
                    " / " + VectorText(e->GetCustomForce()) + "\n";
        }
        for (uint32_t i = 0; i < sfx->GetPolygonTrailCount(); ++i) {
            const GFXPolygonTrailInstance* t = sfx->GetPolygonTrailAt(i);
            std::snprintf(line, sizeof(line), "trail %u: state %x opacity %g ", i, t->GetStateFlags(), t->GetOpacity());
            text += line + VectorText(t->GetAnchor(0)) + " / " + VectorText(t->GetAnchor(1)) + "\n";
        }
        // The field counts come first, so a field added to or removed from only one twin shows
        // even when its values equal those of another.
        std::snprintf(line, sizeof(line), "fields %u %u %u\n", sfx->GetAttractorFieldCount(), sfx->GetVortexFieldCount(),
                      sfx->GetTurbulenceFieldCount());
        text += line;
        for (uint32_t i = 0; i < sfx->GetAttractorFieldCount(); ++i) {
            const GFXParticleAttractorValues& a = sfx->GetAttractorFieldAt(i)->Get();
            std::snprintf(line, sizeof(line), "attractor %u: %u %g ", i, a.shapeType, a.strength);
            text += line + VectorText(a.localPoints[0]) + "\n";
        }
        for (uint32_t i = 0; i < sfx->GetVortexFieldCount(); ++i) {
            // Strength, speeds, pulls, drops and their dampings are printed raw, so a value
            // clamped on one side only makes the texts differ.
            const GFXParticleVortexValues& v = sfx->GetVortexFieldAt(i)->Get();
            std::snprintf(line, sizeof(line), "vortex %u: %g %g %g %g %g %g %g\n", i, v.strength, v.orbitalSpeed,
                          v.orbitalSpeedDamping, v.radialPull, v.radialPullDamping, v.axialDrop, v.axialDropDamping);
            text += line;
        }
        for (uint32_t i = 0; i < sfx->GetTurbulenceFieldCount(); ++i) {
            const GFXParticleTurbulenceValues& t = sfx->GetTurbulenceFieldAt(i)->Get();
            std::snprintf(line, sizeof(line), "turbulence %u: %g %g\n", i, t.strength, t.frequency);
            text += line;
        }
        return text;
    }

    // Frames of the object's effects until its first emitter shows live particles.
    static bool FramesUntilAlive(Object* fx) {
        // The steady clock does not jump when the system time is changed, so the limit holds.
        const auto deadline = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        while (Emitter(fx, 0)->GetLiveCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            fx->GetSfxAttributes()->Update(1.0f / 30.0f, nullptr);
            // Gives a step that runs on another thread time to finish before the count is read
            // again.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Emitter(fx, 0)->GetLiveCount() != 0;
    }

    // Shared by every object MakeFx builds: a change to the resource itself would reach all their
    // emitters, while the natives set values on single instances.
    GFXParticleSystem* system = nullptr;
    GFXPolygonTrail* trail = nullptr;
};

// Every native, slotted or not, given the same arguments as its script function on a twin object, answers the
// same and leaves the twins' effects alike; a handle of another kind, nil and an object without sfx attributes
// answer as the script does too.
TEST_F(SfxNatives, EveryNativeActsAsItsScriptFunction) {
    // Both twins stand at the same place, so a global point becomes the same local point on each.
    // The first is changed by natives and the second by script functions.
    Object* twins[2] = {MakeFx(Vector3(3, 1, 0)), MakeFx(Vector3(3, 1, 0))};
    Object* plain = Make(kTypeDummy);
    const ScriptAPIPackage& package = AIScriptAPI_Sfx::GetInstance();
    for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
        // Row slot - 1 of the identifier table has to name the sfx package, which catches a native
        // registered under another package's slot.
        EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[package.GetNativeAt(i)->slot - 1].package, "sfx");
    }
    // Each set is long enough for the longest argument list, and shorter functions get the rest as
    // surplus arguments. The sets hold the edges: 258 and 300 do not fit 8 bits, 70000 does not
    // fit 16, -1 is an index before the list, and 1e30 is far past an integer's range. The twins
    // are not reset between sets, so later sets meet the fields and values that earlier ones left.
    const std::vector<std::vector<float>> numberSets = {
        {0, 258, 2, 3, 0.5f, 0, 7, 1},
        {1, 0.5f, -1, 3, 0.25f, 1, 7, 1},
        {0, -2, 300, 1.5f, -4, 2, 0, 9},
        {-1, 2, 70000, 0, 0, 0, 0, 0},
        {1, 1, 1e30f, -1e30f, 0.125f, 5, 0, 0},
    };
    for (const std::vector<float>& numbers : numberSets) {
        std::vector<std::pair<std::string, Q3VX::AINativeFunction>> natives;
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            natives.emplace_back(FunctionOf(package.GetNativeAt(i)->slot), package.GetNativeAt(i)->function);
        }
        for (const Unslotted& entry : kUnslotted) natives.emplace_back(entry.name, entry.native);
        for (const auto& [name, native] : natives) {
            // The two lists differ in the handle alone; the numbers are the same.
            Arguments arguments[2] = {{O(twins[0])}, {O(twins[1])}};
            for (Arguments& list : arguments) {
                for (float number : numbers) list.push_back(N(number));
            }
            // Compares the returned values as text. What the calls did to the effects is compared
            // once after the whole set.
            EXPECT_EQ(CallNative(native, arguments[0]), Script(package, name.c_str(), arguments[1])) << name;
            for (const Q3VX::AIVariable& other : {S(scene), kNil, O(plain)}) {
                // With a scene, nil or an object without sfx attributes there is no twin to
                // change, so native and script get the very same list.
                arguments[0][0] = other;
                EXPECT_EQ(CallNative(native, arguments[0]), Script(package, name.c_str(), arguments[0])) << name;
            }
        }
        // Checked after all functions of a set have run, so a difference here can come from any of
        // them and can also carry over into the sets that follow.
        EXPECT_EQ(State(twins[0]), State(twins[1]));
    }
    // The table's natives are the package's.
    EXPECT_EQ(GetSlot(kGetParticleEmitterCount), package.GetNativeAt(0)->function);
}

// The factor setters store their clamped value in the one emitter of the index, the speed factor kept times 8; NaN
// stores the lower bound. An index of -1 or the count changes no emitter.
TEST_F(SfxNatives, EmitterFactorSettersStoreTheirClampedValueInOneEmitter) {
    Object* fx = MakeFx();
    const float nan = 0.0f / 0.0f;
    using Read = float (GFXParticleSystemInstance::*)() const;
    const struct {
        uint32_t slot;
        float value;
        // A pointer to the getter of the factor which the slot sets, so one loop can check setters
        // of different factors.
        Read read;
        // Compared exactly, not within a tolerance. A rate of 1.5 is cut to 1, a life time factor
        // of 0 is raised to 0.0001, a speed of 0.5 is kept as 0.5 * 8 = 4, and a scale of 2.5 has
        // no upper bound in its way.
        float stored;
    } cases[] = {
        {kSetParticleEmitterGenerationRateAt, 1.5f, &GFXParticleSystemInstance::GetGenerationRateFactor, 1.0f},
        {kSetParticleEmitterGenerationRateAt, -2.0f, &GFXParticleSystemInstance::GetGenerationRateFactor, 0.0f},
        {kSetParticleEmitterGenerationRateAt, nan, &GFXParticleSystemInstance::GetGenerationRateFactor, 0.0f},
        {kSetParticleEmitterLifeTimeFactorAt, 0.0f, &GFXParticleSystemInstance::GetLifeTimeFactor, 0.0001f},
        {kSetParticleEmitterLifeTimeFactorAt, nan, &GFXParticleSystemInstance::GetLifeTimeFactor, 0.0001f},
        {kSetParticleEmitterLifeTimeFactorAt, 3.0f, &GFXParticleSystemInstance::GetLifeTimeFactor, 3.0f},
        {kSetParticleEmitterInitialSpeedFactorAt, 0.5f, &GFXParticleSystemInstance::GetInitialSpeedFactor, 4.0f},
        {kSetParticleEmitterInitialSpeedFactorAt, nan, &GFXParticleSystemInstance::GetInitialSpeedFactor, 0.0f},
        {kSetParticleEmitterUniformScaleAt, -3.0f, &GFXParticleSystemInstance::GetSizeFactor, 0.0f},
        {kSetParticleEmitterUniformScaleAt, nan, &GFXParticleSystemInstance::GetSizeFactor, 0.0f},
        {kSetParticleEmitterUniformScaleAt, 2.5f, &GFXParticleSystemInstance::GetSizeFactor, 2.5f},
        {kSetParticleEmitterInitialCountFactorAt, -1.0f, &GFXParticleSystemInstance::GetInitialCountFactor, 0.0f},
        {kSetParticleEmitterInitialCountFactorAt, nan, &GFXParticleSystemInstance::GetInitialCountFactor, 0.0f},
        {kSetParticleEmitterInitialCountFactorAt, 2.0f, &GFXParticleSystemInstance::GetInitialCountFactor, 2.0f},
    };
    for (const auto& c : cases) {
        // Emitter 0's line.
        const std::string other = State(fx).substr(0, State(fx).find("emitter 1"));
        EXPECT_EQ(Call(c.slot, {O(fx), N(1), N(c.value)}), "") << FunctionOf(c.slot);
        // The brackets around the ->* expression are needed, as a call binds more tightly than
        // ->*.
        EXPECT_EQ((Emitter(fx, 1)->*c.read)(), c.stored) << FunctionOf(c.slot) << " " << c.value;
        // The text up to "emitter 1" is emitter 0's line, which must not change when index 1 is
        // set.
        EXPECT_EQ(State(fx).substr(0, State(fx).find("emitter 1")), other) << FunctionOf(c.slot);
    }
    const std::string before = State(fx);
    for (const auto& c : cases) {
        // 4294967040 is 2^32 - 256, the largest float below 2^32, so it still converts to an
        // unsigned index, one far past the count. The cases leave emitter 1 with 0, 3, 0, 2.5 and
        // 2, so 0.5 written to it by mistake would show in the text.
        for (float index : {-1.0f, 2.0f, 4294967040.0f}) Call(c.slot, {O(fx), N(index), N(0.5f)});
    }
    EXPECT_EQ(State(fx), before);
}

TEST_F(SfxNatives, EmittersKeepTheScriptsSpacesLimitsAndDefaults) {
    Object* plain = Make(kTypeDummy);
    Object* fx = MakeFx(Vector3(10, 0, 0));
    // Kept for the whole test, which neither adds nor removes an emitter.
    GFXParticleSystemInstance* first = Emitter(fx, 0);
    const Q3VX::AIVariable h = O(fx);
    struct Case {
        const char* what;
        uint32_t slot;
        Arguments arguments;
        std::string expected;
    };
    // These are reads only and come first, because several expect the values of an emitter nobody
    // has changed yet. A missing emitter does not always answer like a new one: its limit is 1,
    // while a new emitter has 8192.
    const Case cases[] = {
        {"no sfx attribute: no emitter", kGetParticleEmitterCount, {O(plain)}, "0"},
        {"no sfx attribute: opacity 1", kGetParticleEmitterOpacityAt, {O(plain), N(0)}, "1"},
        {"a scene handle is no object", kGetParticleEmitterCount, {S(scene)}, "0"},
        {"two emitters", kGetParticleEmitterCount, {h}, "2"},
        {"a new emitter's initial speed factor", kGetParticleEmitterInitialSpeedFactorAt, {h, N(1)}, "1"},
        {"the emitter's name", kGetParticleEmitterNameAt, {h, N(0)}, "'Sparks'"},
        {"the name past the count", kGetParticleEmitterNameAt, {h, N(2)}, "''"},
        {"a new limit", kGetParticleEmitterMaxCountLimitAt, {h, N(0)}, "8192"},
        {"the limit on a bad handle", kGetParticleEmitterMaxCountLimitAt, {kNil, N(0)}, "1"},
        {"the limit past the count", kGetParticleEmitterMaxCountLimitAt, {h, N(-1)}, "1"},
        {"the kill box past the count", kGetParticleEmitterKillBoxAt, {h, N(2)}, "-9999, -9999, -9999, 9999, 9999, 9999"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.what;

    // An index of -1 or the count starts nothing.
    Call(kStopParticleEmitterAt, {h, N(0)});
    Call(kStartParticleEmitterAt, {h, N(-1)});
    Call(kStartParticleEmitterAt, {h, N(2)});
    // The emitter was stopped just before, so a bad index that fell back to the first emitter
    // would have cleared this bit.
    EXPECT_NE(first->GetStateFlags() & GFXParticleSystemInstance::kStateStopped, 0);
    // The index is cut, not rounded: 0.9 is emitter 0.
    Call(kStartParticleEmitterAt, {h, N(0.9f)});
    EXPECT_EQ(first->GetStateFlags() & (GFXParticleSystemInstance::kStateStopped | GFXParticleSystemInstance::kStatePaused), 0);

    // A point takes the translation, a direction does not; space 2 (or any other value) is local.
    Call(kSetParticleEmitterTranslationAt, {h, N(0), N(10), N(1), N(0), N(0)});
    // Global (10, 1, 0) less the object's place (10, 0, 0) is local (0, 1, 0).
    EXPECT_EQ(VectorText(first->GetPosition()), "0 1 0");
    for (float space : {2.0f, 5.0f}) {
        Call(kSetParticleEmitterTranslationAt, {h, N(1), N(4), N(5), N(6), N(space)});
        EXPECT_EQ(VectorText(Emitter(fx, 1)->GetPosition()), "4 5 6") << space;
    }
    Call(kSetParticleEmitterCustomForce, {h, N(0), N(0), N(-2), N(0), N(0)});
    // A force treated as a point would have come out as (-10, -2, 0).
    EXPECT_EQ(VectorText(first->GetCustomForce()), "0 -2 0");
    Call(kSetParticleEmitterRotationAt, {h, N(0), N(0), N(0), N(0), N(2)});
    const Quaternion& q = first->GetOrientation();
    // Zero angles give w = -1, not 1. Both stand for no rotation, but the sign is compared here
    // and is printed by State too, so a change in how the angles are combined shows up.
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == -1.0f) << q.x << " " << q.y << " " << q.z << " " << q.w;

    // The kill box keeps its corners' order; the limit its low 16 bits.
    Call(kSetParticleEmitterKillBoxAt, {h, N(0), N(5), N(5), N(5), N(-5), N(-5), N(-5)});
    EXPECT_EQ(Call(kGetParticleEmitterKillBoxAt, {h, N(0)}), "5, 5, 5, -5, -5, -5");
    Call(kSetParticleEmitterMaxCountLimitAt, {h, N(0), N(70000)});
    // 70000 - 65536 = 4464.
    EXPECT_EQ(Call(kGetParticleEmitterMaxCountLimitAt, {h, N(0)}), "4464");
    // Puts back the limit and the kill box of a new emitter, so that the swapped corners and the
    // odd limit do not act on the particles simulated below.
    Call(kSetParticleEmitterMaxCountLimitAt, {h, N(0), N(8192)});
    Call(kSetParticleEmitterKillBoxAt, {h, N(0), N(-9999), N(-9999), N(-9999), N(9999), N(9999), N(9999)});

    // Live particles read inside the alive count; an index at it gives nils, not a read past the array.
    ASSERT_TRUE(FramesUntilAlive(fx));
    // The last Update may have left a step under way. It has to end before the count and the
    // particle array are read, or the two could belong to different steps.
    first->WaitForStep();
    const uint16_t alive = first->GetLiveCount();
    EXPECT_EQ(Call(kGetParticleEmitterAliveParticleCountAt, {h, N(0)}), std::to_string(alive));
    // The last live particle is the edge: alive - 1 still gives a position, while alive itself
    // gives nils.
    const GFXParticleSystemInstance::Particle& last = first->GetParticles()[alive - 1];
    char expected[96];
    // Adding 0.0 turns a negative zero into a plain one, which %g would otherwise print as "-0"
    // and so differ from the native's text.
    std::snprintf(expected, sizeof(expected), "%g, %g, %g", last.position.x + 0.0, last.position.y + 0.0,
                  last.position.z + 0.0);
    EXPECT_EQ(Call(kGetParticleEmitterAliveParticlePositionAt, {h, N(0), N(alive - 1)}), expected);
    // The bound is the live count and not the capacity, so an index at the live count answers nil
    // even where the array has room for more.
    for (float particle : {float(alive), float(first->GetCapacity()), -1.0f, 1e9f}) {
        EXPECT_EQ(Call(kGetParticleEmitterAliveParticlePositionAt, {h, N(0), N(particle)}), "nil, nil, nil") << particle;
        EXPECT_EQ(Call(kGetParticleEmitterAliveParticleSizeAt, {h, N(0), N(particle)}), "nil") << particle;
    }
    Call(kStopParticleEmitterAt, {h, N(0)});
    // Stopping drops the live particles at once, with no further frame, and index 0 is then past
    // the end as well.
    EXPECT_EQ(Call(kGetParticleEmitterAliveParticleCountAt, {h, N(0)}), "0");
    EXPECT_EQ(Call(kGetParticleEmitterAliveParticleSizeAt, {h, N(0), N(0)}), "nil");
}

TEST_F(SfxNatives, FieldsReachEveryEmitterAndTrailsKeepTheirState) {
    Object* fx = MakeFx();
    const Q3VX::AIVariable h = O(fx);
    EXPECT_EQ(Call(kAddParticleAttractorField, {h, N(0)}), "true");
    EXPECT_EQ(Call(kGetParticleAttractorFieldCount, {h}), "1");
    GFXParticleField* field = fx->GetSfxAttributes()->GetAttractorFieldAt(0);
    for (uint32_t e = 0; e < 2; ++e) {
        ASSERT_EQ(Emitter(fx, e)->GetFieldCount(), 1u) << e;
        // Both emitters hold the very field the attributes own, not copies, so one change of its
        // strength or place acts on both.
        EXPECT_EQ(Emitter(fx, e)->GetField(0), field) << e;
    }
    // The shape type keeps its low 8 bits: 258 - 256 = 2, read back below.
    EXPECT_EQ(Call(kAddParticleAttractorField, {h, N(258)}), "true");
    EXPECT_EQ(Call(kAddParticleAttractorField, {h, N(0)}), "true");
    EXPECT_EQ(Call(kGetParticleAttractorFieldShapeType, {h, N(1)}), "2");
    // Strengths 1, 2 and 3 mark the three fields, so that the removal below shows which one went.
    for (int i = 0; i < 3; ++i) Call(kSetParticleAttractorFieldStrength, {h, N(float(i)), N(float(i + 1))});
    Call(kRemoveParticleAttractorField, {h, N(0)});
    // With field 0 gone the others move down by one: 2 and 3 are now at indices 0 and 1, and index
    // 2 is past the end.
    EXPECT_EQ(Call(kGetParticleAttractorFieldStrength, {h, N(0)}) + " " + Call(kGetParticleAttractorFieldStrength, {h, N(1)}) +
                  " " + Call(kGetParticleAttractorFieldStrength, {h, N(2)}),
              "2 3 nil");
    // An index of -1 removes nothing; it does not count from the end.
    Call(kRemoveParticleAttractorField, {h, N(-1)});
    EXPECT_EQ(Call(kGetParticleAttractorFieldCount, {h}), "2");
    // A global point read back in global space is the same point.
    fx->GetTransform().SetTranslation(Vector3(1, 2, 3), kGlobalSpace);
    // The point set next is converted with the global transform, which has to include the new
    // translation first.
    fx->UpdateHierarchyTransforms(true);
    Call(kSetParticleAttractorFieldPointPosition, {h, N(0), N(4), N(4), N(4), N(0)});
    // Global (4, 4, 4) less the object's (1, 2, 3) is local (3, 2, 1).
    EXPECT_EQ(VectorText(fx->GetSfxAttributes()->GetAttractorFieldAt(0)->Get().localPoints[0]), "3 2 1");
    EXPECT_EQ(Call(kGetParticleAttractorFieldPointPosition, {h, N(0), N(0)}), "4, 4, 4");

    // Vortex and turbulence natives, reached without a slot, clamp as the sfx attributes do.
    EXPECT_EQ(CallNative(UnslottedNative("addParticleVortexField"), {h}), "true");
    EXPECT_EQ(CallNative(UnslottedNative("addParticleTurbulenceField"), {h}), "true");
    // The damping of 3 is cut to 1, and the frequency of 0 on the next line is raised to 1e-06, so
    // neither reads back as given.
    CallNative(UnslottedNative("setParticleVortexFieldRadialPullDamping"), {h, N(0), N(3)});
    CallNative(UnslottedNative("setParticleTurbulenceFieldFrequency"), {h, N(0), N(0)});
    EXPECT_EQ(CallNative(UnslottedNative("getParticleVortexFieldRadialPullDamping"), {h, N(0)}), "1");
    EXPECT_EQ(CallNative(UnslottedNative("getParticleTurbulenceFieldFrequency"), {h, N(0)}), "1e-06");
    // There is one turbulence field, so index 1 is already past the end.
    EXPECT_EQ(CallNative(UnslottedNative("getParticleTurbulenceFieldFrequency"), {h, N(1)}), "nil");
    CallNative(UnslottedNative("removeParticleTurbulenceField"), {h, N(0)});
    EXPECT_EQ(fx->GetSfxAttributes()->GetTurbulenceFieldCount(), 0u);
    // Each kind of field has its own list and indices: removing turbulence field 0 leaves vortex
    // field 0 in place.
    EXPECT_EQ(fx->GetSfxAttributes()->GetVortexFieldCount(), 1u);

    // A trail anchor given in the parent's space of an object at (0, 2, 0) in its parent.
    Object* parent = Make(kTypeDummy);
    parent->GetTransform().SetTranslation(Vector3(5, 0, 0), kGlobalSpace);
    // The translation in the parent's space is set after this, so the place the object has right
    // after the change of parent does not matter.
    ASSERT_TRUE(fx->SetParent(parent, false));
    fx->GetTransform().SetTranslation(Vector3(0, 2, 0), kParentSpace);
    fx->UpdateHierarchyTransforms(true);
    EXPECT_EQ(Call(kGetTrailCount, {h}), "1");
    Call(kSetTrailAnchor0At, {h, N(0), N(0), N(3), N(0), N(1)});
    // (0, 3, 0) in the parent's space less the object's (0, 2, 0) is (0, 1, 0). Taken as a global
    // point it would have been (-5, 1, 0), as the object stands at global (5, 2, 0).
    EXPECT_EQ(VectorText(TrailOf(fx)->GetAnchor(0)), "0 1 0");
    Call(kStopTrailAt, {h, N(0)});
    Call(kStartTrailAt, {h, N(0)});
    EXPECT_EQ(TrailOf(fx)->GetStateFlags() & GFXPolygonTrailInstance::kStatePaused, 0u);
    // Starting a stopped trail does more than end the pause: it also asks for a reset.
    EXPECT_NE(TrailOf(fx)->GetStateFlags() & GFXPolygonTrailInstance::kStateResetRequested, 0u);
    // The object has one trail, so index 1 is past the end, and trail 0 must go on running.
    Call(kStopTrailAt, {h, N(1)});
    EXPECT_EQ(TrailOf(fx)->GetStateFlags() & GFXPolygonTrailInstance::kStatePaused, 0u);
}

}  // namespace

}  // namespace SfxNativesTestFile
