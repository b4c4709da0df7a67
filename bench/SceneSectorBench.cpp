// The scene's sector tree beside brute force: 10,000 boxes culled by marking a 10-level tree and reading
// the stamp of each box's sector, beside the frustum box test of every box; and the placement of the 10,000
// boxes in the tree (FindObjectSector) beside that same box test.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Builds a sector tree in memory, feeds it to the engine through the file-open callback, and times
// two uses of it against plain frustum box tests. LayTree writes the bytes into g_section,
// ServeSection hands them out, and World loads them, then places random boxes and keeps the sector
// index of each. The callback has to be installed before the file is opened. Each comparison in
// main builds its own World, shared by its two timed loops.
constexpr int kBoxCount = 10000;
constexpr int kLevels = 10;
constexpr float kWorld = 1000.0f;

// --- The section of a tree split kLevels times, alternately on x and z, laid byte by byte ---

struct Laid {
    std::string bytes;
    void Raw(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void V3(const Vector3& v) { F32(v.x), F32(v.y), F32(v.z); }
};

// LayTree writes the fields out one at a time, so padding in this struct never reaches the bytes.
// An index of -1 means no such node: the root's parent, or the children of a leaf.
struct Node {
    int32_t parent, high = -1, low = -1;
    uint8_t axis = 0;
    float split = 0.0f;
    Box box;
};

// Splits breadth first: children go to the end of the vector the loop is still walking, so it ends
// once the nodes at depth 10 are passed over. That gives 2^11 - 1 = 2,047 nodes, 1,024 of them
// leaves. Five splits on each axis cut 2,000 into 32, so a leaf is 62.5 wide on x and z and keeps
// the full height of 200.
std::string LayTree() {
    std::vector<Node> nodes;
    nodes.push_back({-1, -1, -1, 0, 0.0f, Box(Vector3(-kWorld, -100, -kWorld), Vector3(kWorld, 100, kWorld))});
    for (size_t i = 0; i < nodes.size(); ++i) {
        int depth = 0;
        for (int32_t p = nodes[i].parent; p >= 0; p = nodes[p].parent) ++depth;
        if (depth == kLevels) continue;
        const uint8_t axis = depth % 2 == 0 ? 1 : 3;
        // A copy, not a reference: the push_backs below may move the vector's storage.
        const Box box = nodes[i].box;
        const float split = axis == 1 ? (box.min.x + box.max.x) * 0.5f : (box.min.z + box.max.z) * 0.5f;
        Box high = box, low = box;
        (axis == 1 ? high.min.x : high.min.z) = split;
        (axis == 1 ? low.max.x : low.max.z) = split;
        nodes[i].axis = axis;
        nodes[i].split = split;
        // Taken before the pushes, so high must be pushed first and low right after it; the root
        // gets 1 and 2.
        nodes[i].high = static_cast<int32_t>(nodes.size());
        nodes[i].low = nodes[i].high + 1;
        nodes.push_back({static_cast<int32_t>(i), -1, -1, 0, 0.0f, high});
        nodes.push_back({static_cast<int32_t>(i), -1, -1, 0, 0.0f, low});
    }
    Laid laid;
    // The length is passed because the bytes hold zeros, where a C string would end. The comma
    // operator runs left to right, so the fields land in the order written.
    laid.U32(0), laid.Raw("\x0a\x00\x00\x00", 4), laid.V3(Vector3(16, 16, 16));
    laid.Raw("\x08\x00\x01\x00", 4), laid.V3(Vector3(-9999, -9999, -9999)), laid.V3(Vector3(9999, 9999, 9999));
    laid.U32(static_cast<uint32_t>(nodes.size()));
    // A node takes 45 bytes: three links, one axis byte, the split, a zero word and the two
    // corners of the box. The split follows the axis byte directly, unaligned.
    for (const Node& n : nodes) {
        laid.U32(static_cast<uint32_t>(n.parent)), laid.U32(static_cast<uint32_t>(n.high));
        laid.U32(static_cast<uint32_t>(n.low)), laid.Raw(&n.axis, 1), laid.F32(n.split), laid.U32(0);
        laid.V3(n.box.min), laid.V3(n.box.max);
    }
    laid.V3(Vector3(-9999, -9999, -9999)), laid.V3(Vector3(9999, 9999, 9999));
    return laid.bytes;
}

std::string g_section;
// The name is ignored, so any file opened while this is installed gets g_section.
bool ServeSection(String&, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
    totalSize = static_cast<uint32_t>(g_section.size());
    return file.GetBuffer().AddData(totalSize, g_section.data());
}

// The Kernel (for the objects), the tree, 10,000 boxes each held by an object, and a camera frustum that
// sees a small part of the world.
struct World {
    World() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        g_section = LayTree();
        File::SetOpenFileCallback(ServeSection, nullptr);
        File file;
        if (!file.OpenForLoad("sectors.bin", true) || !sectors.Load(file, 42)) std::abort();
        file.Close();
        File::SetOpenFileCallback(nullptr, nullptr);

        // The fixed seed gives both comparisons the same boxes. Centres stay 8 inside the world,
        // the largest half size, so no box crosses its sides; upward, 90 + 8 = 98 stays under 100.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> across(-kWorld + 8, kWorld - 8), up(-90, 90), size(0.5f, 8.0f);
        for (int i = 0; i < kBoxCount; ++i) {
            const Vector3 centre(across(random), up(random), across(random));
            const Vector3 half(size(random), size(random), size(random));
            boxes.push_back(Box(centre - half, centre + half));
            Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
            if (object == nullptr) std::abort();
            objects.push_back(object);
            sectors.FindObjectSector(object, &boxes.back());
            sectorOfBox.push_back(object->GetSector());
        }
        Matrix44 projection;
        projection.SetPerspective(1.3f, 0.9f, 0.5f, 400, false);
        Matrix44 view;
        view.SetTranslationRotation(Vector3(0, 0, 0), Quaternion(0, 0.2f, 0, 0.98f));
        frustum.SetFromMatrix(Matrix44::Multiply(projection, view));
    }
    ~World() {
        // The objects came from the kernel's factory, so they go before Shutdown. The sector
        // manager is a member and outlives this body, so it is emptied while the kernel is still
        // up.
        for (Object* object : objects) object->Release();
        sectors.ClearSectors();
        kernel->Shutdown();
    }

    Kernel* kernel;
    SceneSectorManager sectors;
    std::vector<Box> boxes;
    std::vector<Object*> objects;
    // The sector of each box, side by side as the boxes are: the culling loop reads one index per box
    // where the reference reads one box.
    std::vector<int32_t> sectorOfBox;
    Frustum frustum;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(
        PairedBench::AtMost("sector culling", "10,000 boxes, 10-level tree", "frustum test of every box", 0.5),
        [] {
            auto world = std::make_shared<World>();
            return PairedBench::MakeSides(
                [world] {
                    // Has to run before the loop reads the marks. A visible sector counts all its
                    // boxes, even those outside the frustum, so the two sides' counts can differ
                    // and are not compared.
                    world->sectors.ComputeVisibleSectors(world->frustum);
                    int visible = 0;
                    for (const int32_t sector : world->sectorOfBox) visible += world->sectors.IsSectorVisible(sector);
                    benchmark::DoNotOptimize(visible);
                },
                [world] {
                    int visible = 0;
                    for (const Box& box : world->boxes) visible += world->frustum.IntersectsBox(box) != kFrustumOutside;
                    benchmark::DoNotOptimize(visible);
                });
        });
    PairedBench::Add(PairedBench::Comparison("sector placement", "10,000 boxes, 10-level tree",
                                             "frustum test of every box"),
                     [] {
                         auto world = std::make_shared<World>();
                         return PairedBench::MakeSides(
                             [world] {
                                 // World has placed these objects once already, so each pass
                                 // places them again with unchanged boxes.
                                 for (size_t i = 0; i < world->boxes.size(); ++i) {
                                     world->sectors.FindObjectSector(world->objects[i], &world->boxes[i]);
                                 }
                                 benchmark::DoNotOptimize(world->objects.data());
                             },
                             [world] {
                                 int visible = 0;
                                 for (const Box& box : world->boxes) {
                                     visible += world->frustum.IntersectsBox(box) != kFrustumOutside;
                                 }
                                 benchmark::DoNotOptimize(visible);
                             });
                     });
    return PairedBench::PairedMain(argc, argv);
}
