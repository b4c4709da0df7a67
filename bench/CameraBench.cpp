// The camera's projection update with a moving owner (view, its inverse, view-projection and its inverse, view
// frustum) beside the same work written with glm, over 1,000 owner positions.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Comparison;

namespace {

constexpr int kSteps = 1000;

// The Kernel up with one camera object, for as long as the pair runs.
struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        // The object factory belongs to the kernel, so Init has to run before the camera object
        // can be created.
        kernel->Init(1);
        owner = kernel->GetObjectFactory()->CreateObject(kTypeCamera, 0);
        camera = owner->GetCameraAttributes();
        Quaternion turn;
        // The same angles as the reference's quaternion, set once: only the translation changes
        // from step to step.
        turn.SetEulerAngles(0.1f, 0.7f, 0.0f);
        owner->GetTransform().SetRotation(turn, kParentSpace);
    }
    // The object goes before the kernel that made it is shut down.
    ~Host() {
        owner->Release();
        kernel->Shutdown();
    }
    void EnginePass() {
        float sum = 0.0f;
        for (int i = 0; i < kSteps; ++i) {
            // Every step gives a new position, so no step can reuse the matrices of the one
            // before. The path runs from (0, 1, 0) to (9.99, 1, -19.98).
            owner->GetTransform().SetTranslation(Vector3(0.01f * i, 1.0f, -0.02f * i), kParentSpace);
            camera->UpdateProjection(0.75f, 0);
            // One value of the frustum and one of the last inverse go into the sum, which keeps
            // the results in use.
            sum += camera->GetFrustum().planes[kFrustumPlaneNear].d + camera->GetInverseViewProjection().m[15];
        }
        benchmark::DoNotOptimize(sum);
    }

    Kernel* kernel;
    Object* owner;
    ObjectCameraAttributes* camera;
};

// The same work in glm: the projection is built once, the rest for every position.
struct Reference {
    Reference() {
        // The field of view is 2 * 0.3839724 = 0.768 radians, about 44 degrees. glm wants width
        // over height, so the 0.75 given to the engine appears here as its reciprocal, 1.333.
        projection = glm::perspective(2.0f * 0.3839724f, 1.0f / 0.75f, 0.1f, 1000.0f);
        rotation = glm::quat(glm::vec3(0.1f, 0.7f, 0.0f));
    }
    void Pass() {
        float sum = 0.0f;
        for (int i = 0; i < kSteps; ++i) {
            const glm::vec3 position(0.01f * i, 1.0f, -0.02f * i);
            // With column vectors the right-hand factor acts first: the owner is turned in place,
            // then moved.
            const glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
            const glm::mat4 view = glm::inverse(world);
            const glm::mat4 inverseView = glm::inverse(view);
            const glm::mat4 viewProjection = projection * view;
            const glm::mat4 inverseViewProjection = glm::inverse(viewProjection);
            // glm indexes a matrix by column, so after the transpose rows[i] is the i-th row of
            // the view-projection.
            const glm::mat4 rows = glm::transpose(viewProjection);
            // A point is inside when -w <= x, y, z <= w in clip space, so each plane is the w row
            // plus or minus another row: right, left, bottom, top, far, near.
            glm::vec4 planes[6] = {rows[3] - rows[0], rows[3] + rows[0], rows[3] + rows[1],
                                   rows[3] - rows[1], rows[3] - rows[2], rows[3] + rows[2]};
            // All four components are divided by the normal's length, which turns w into a
            // distance in world units.
            for (glm::vec4& plane : planes) plane /= glm::length(glm::vec3(plane));
            // planes[5] is the near plane, the one the engine pass reads too. inverseView is used
            // nowhere else, and without this read the compiler could drop its computation.
            sum += planes[5].w + inverseViewProjection[3][3] + inverseView[3][3];
        }
        benchmark::DoNotOptimize(sum);
    }

    glm::mat4 projection;
    glm::quat rotation;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(Comparison("camera projection update, moving owner", "1,000 positions", "glm"), [] {
        // The closures own the two sides through the shared pointers, so the kernel stays up until
        // the engine closure is destroyed.
        auto host = std::make_shared<Host>();
        auto reference = std::make_shared<Reference>();
        return PairedBench::MakeSides([host] { host->EnginePass(); }, [reference] { reference->Pass(); });
    });
    return PairedBench::PairedMain(argc, argv);
}
