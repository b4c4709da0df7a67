// The navigation controller's curve point (Catmull-Rom across, straight in height) beside glm::catmullRom on
// the same four nodes, over 4096 parameters.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/spline.hpp>

#include "EngineCore/HighLevel/Object/NAVController.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Comparison;

namespace {

const int kPointCount = 4096;

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(Comparison("navigation curve point", "4096 points", "glm::catmullRom"), [] {
        const Vector3 p0(0.0f, 0.0f, 0.0f), p1(1.0f, 0.5f, 2.0f), p2(3.0f, 1.0f, 2.5f), p3(4.0f, 1.0f, 5.0f);
        const glm::vec3 g0(0.0f, 0.0f, 0.0f), g1(1.0f, 0.5f, 2.0f), g2(3.0f, 1.0f, 2.5f), g3(4.0f, 1.0f, 5.0f);
        return PairedBench::MakeSides(
            [=] {
                float sum = 0.0f;
                for (int i = 0; i < kPointCount; ++i) {
                    const Vector3 point = NAVController::CurvePoint(p0, p1, p2, p3, i * (1.0f / kPointCount));
                    sum += point.x + point.y + point.z;
                }
                benchmark::DoNotOptimize(sum);
            },
            [=] {
                float sum = 0.0f;
                for (int i = 0; i < kPointCount; ++i) {
                    const glm::vec3 point = glm::catmullRom(g0, g1, g2, g3, i * (1.0f / kPointCount));
                    sum += point.x + point.y + point.z;
                }
                benchmark::DoNotOptimize(sum);
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
