// A plug-in's frame over 1,000 rigid bodies through the engine function table: dynamics addForce in global space
// and getLinearVelocity in local space on each body, beside the same work on 1,000 bare ODE bodies, where
// dBodyAddForce adds the force and dBodyGetLinearVel's vector is turned into the body's frame with glm. The figure
// is native time over ODE-and-glm time, per body.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kBodyCount = 1000;
constexpr uint32_t kAddForceSlot = 233;
constexpr uint32_t kGetLinearVelocitySlot = 240;

// A body's turn: a different rotation about a tilted axis for each index.
glm::quat TurnOf(uint32_t i) {
    const float angle = 0.37f * static_cast<float>(i % 17) + 0.1f;
    return glm::angleAxis(angle, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f * static_cast<float>(i % 5))));
}

// The engine's side: 1,000 objects of a scene, each turned and given a sphere body moving at (1, 2, 3), behind
// handles; the arguments of both natives for each body made once.
struct EngineSide : AIBenchGame {
    EngineSide() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        const AINativeAPI* table = GetNativeAPI();
        addForce = table->GetFunctionAt(kAddForceSlot - 1);
        getLinearVelocity = table->GetFunctionAt(kGetLinearVelocitySlot - 1);
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        forceArguments.resize(5 * kBodyCount);
        velocityArguments.resize(2 * kBodyCount);
        for (uint32_t i = 0; i < kBodyCount; ++i) {
            Object* object = scene != nullptr ? scene->CreateObject(kTypeDummy) : nullptr;
            if (object != nullptr && object->CreateDYNController()) {
                const glm::quat q = TurnOf(i);
                object->GetTransform().SetRotation(Quaternion(q.x, q.y, q.z, q.w), kGlobalSpace);
                object->GetTransform().Update();
                object->GetDYNController()->CreateSphereBody(0.5f);
                object->GetDYNController()->SetLinearVelocity(Vector3(1.0f, 2.0f, 3.0f));
            }
            const uint32_t handle = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, object, false));
            Q3VX::AIVariable* force = &forceArguments[5 * i];
            force[0].SetHandleValue(handle);
            force[1].SetNumberValue(0.0f);
            force[2].SetNumberValue(1e-3f);
            force[3].SetNumberValue(0.0f);
            force[4].SetNumberValue(0.0f);
            velocityArguments[2 * i].SetHandleValue(handle);
            velocityArguments[2 * i + 1].SetNumberValue(2.0f);
        }
    }
    ~EngineSide() {
        engine->EndCall();
        if (scene != nullptr) scene->Release();
    }

    // The seconds of `calls` bodies' frames, the bodies in turn; negative when a velocity read back is wrong.
    double Run(uint64_t calls) {
        Q3VX::AIVariable results[3];
        float sum = 0.0f;
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const uint32_t i = static_cast<uint32_t>(n % kBodyCount);
            addForce(5, &forceArguments[5 * i], results);
            isRight = getLinearVelocity(2, &velocityArguments[2 * i], results) == 3 && isRight;
            sum += results[0].GetNumberValue() * results[0].GetNumberValue() +
                   results[1].GetNumberValue() * results[1].GetNumberValue() +
                   results[2].GetNumberValue() * results[2].GetNumberValue();
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        // Each body's speed is √14 in every space.
        return isRight && std::fabs(sum - 14.0f * static_cast<float>(calls)) < 1e-3f * 14.0f * static_cast<float>(calls)
                   ? seconds
                   : -1.0;
    }

    AIEngine* engine;
    Scene* scene = nullptr;
    Q3VX::AINativeFunction addForce = nullptr;
    Q3VX::AINativeFunction getLinearVelocity = nullptr;
    std::vector<Q3VX::AIVariable> forceArguments;
    std::vector<Q3VX::AIVariable> velocityArguments;
};

// The reference: 1,000 ODE bodies in a world of their own, turned and moving as the engine's (the Kernel of the
// engine's side, made first, has set the library up).
struct ODESide {
    ODESide() {
        world = dWorldCreate();
        for (uint32_t i = 0; i < kBodyCount; ++i) {
            dBodyID body = dBodyCreate(world);
            const glm::quat q = TurnOf(i);
            const dQuaternion turn = {q.w, q.x, q.y, q.z};
            dBodySetQuaternion(body, turn);
            dBodySetLinearVel(body, 1.0, 2.0, 3.0);
            bodies.push_back(body);
        }
    }
    ~ODESide() { dWorldDestroy(world); }

    double Run(uint64_t calls) {
        float sum = 0.0f;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            dBodyID body = bodies[n % kBodyCount];
            dBodyAddForce(body, 0.0, 1e-3, 0.0);
            const dReal* v = dBodyGetLinearVel(body);
            const dReal* q = dBodyGetQuaternion(body);
            const glm::quat turn(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                                 static_cast<float>(q[3]));
            const glm::vec3 velocity(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
            const glm::vec3 local = glm::conjugate(turn) * velocity;
            sum += glm::dot(local, local);
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return std::fabs(sum - 14.0f * static_cast<float>(calls)) < 1e-3f * 14.0f * static_cast<float>(calls) ? seconds
                                                                                                             : -1.0;
    }

    dWorldID world;
    std::vector<dBodyID> bodies;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("dynamics addForce and local getLinearVelocity natives", "1,000 bodies",
                                         "dBodyAddForce and dBodyGetLinearVel turned with glm", 2.0),
                     [] {
                         auto engine = std::make_shared<EngineSide>();
                         auto ode = std::make_shared<ODESide>();
                         PairedBench::Sides sides;
                         sides.engine = [engine](uint64_t calls) { return engine->Run(calls); };
                         sides.reference = [ode](uint64_t calls) { return ode->Run(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
