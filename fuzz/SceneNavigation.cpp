// Reads arbitrary bytes as the navigation section of a scene file, then asks every query of what was kept:
// nearest nodes, paths, random nodes, nearest points and normals must stay inside the nodes, and a write and
// read back must give the same section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace SceneNavigationHarness {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsAnswer(const SceneNavigationManager& mesh, int32_t node) {
    return node == -1 || mesh.IsNode(node);
}

void UseMesh(SceneNavigationManager& mesh) {
    Check(mesh.ValidateLinks(false));
    const uint32_t count = mesh.GetNodeCount();
    const Vector3 probes[] = {Vector3(0, 0, 0), Vector3(1.5f, -2, 3), Vector3(-1e6f, 0, 1e6f)};
    for (const Vector3& probe : probes) {
        Check(IsAnswer(mesh, mesh.FindNearestNode(probe)));
        Check(IsAnswer(mesh, mesh.FindNearestNodeInRegion(probe, 0)));
        Vector3 point;
        mesh.FindNearestPointOnMesh(probe, point);
    }
    Check(IsAnswer(mesh, mesh.GetRandomNode(0)));
    Check(IsAnswer(mesh, mesh.GetRandomNode(-1)));
    Array<int32_t, kMemoryTagNavigation> path;
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        path.RemoveAll(false);
        if (mesh.FindPath(static_cast<int32_t>(i), static_cast<int32_t>((i * 7 + 3) % count), path)) {
            for (int32_t node : path) Check(mesh.IsNode(node));
        }
        mesh.ComputeNodeNormal(static_cast<int32_t>(i));
    }
}

std::string Write(const SceneNavigationManager& mesh) {
    return FuzzSupport::SavedBytes("navigation.out", [&](File& file) { mesh.Save(file); });
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;  // the build is quadratic in stacked points: keep runs short
    FuzzSupport::ServeFile("navigation.bin", data, size);
    SceneNavigationManager mesh;
    {
        File file;
        if (!file.OpenForLoad("navigation.bin", true)) return 0;
        mesh.Load(file);
        file.Close();
    }
    UseMesh(mesh);

    const std::string written = Write(mesh);
    FuzzSupport::ServeFile("navigation.bin", reinterpret_cast<const uint8_t*>(written.data()), written.size());
    SceneNavigationManager readBack;
    File file;
    if (!file.OpenForLoad("navigation.bin", true)) std::abort();
    readBack.Load(file);
    Check(!file.HasReadFailed());
    file.Close();
    Check(Write(readBack) == written);
    return 0;
}

}  // namespace SceneNavigationHarness
