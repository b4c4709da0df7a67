// The navigation controller's curve point (Catmull-Rom across, straight in height) beside glm::catmullRom on
// the same four nodes, over 4096 parameters; the navigation mesh's path search across a 256 x 256 grid beside
// Boost.Graph's astar_search on the same links, costs and heuristic; and its nearest-node query beside a
// nanoflann k-d tree over the same nodes.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/spline.hpp>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <nanoflann.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Comparison;

namespace {

// A power of two, so the step 1.0f / kPointCount is exact in a float and parameter i is exactly i
// / 4096.
const int kPointCount = 4096;
const int kGridSide = 256;
const int kQueryCount = 1024;

// The 256 x 256 grid of spacing 1, built once.
SceneNavigationManager& Grid() {
    // The mesh is built on the first call and never deleted, so the references and raw pointers
    // that the setup code and both heuristics take from it stay valid until the process ends.
    static SceneNavigationManager* mesh = [] {
        auto* made = new SceneNavigationManager();
        Log::Enable(false);
        // With x outside and z inside, the node at (x, z) is the (x * 256 + z)th one added,
        // counted from 0. kPairs relies on this order: its first pair, 0 to 65535, runs from
        // corner (0, 0) to corner (255, 255).
        for (int x = 0; x < kGridSide; ++x) {
            for (int z = 0; z < kGridSide; ++z) made->AddNode(Vector3(float(x), 0.0f, float(z)));
        }
        made->Build();
        Log::Enable(true);
        return made;
    }();
    return *mesh;
}

// Start and target pairs of the path searches: across the grid and through its middle.
const int kPairs[4][2] = {{0, kGridSide * kGridSide - 1},
                          {kGridSide - 1, kGridSide * (kGridSide - 1)},
                          {kGridSide * (kGridSide / 2), kGridSide * (kGridSide / 2) + kGridSide - 1},
                          {kGridSide / 2, kGridSide * (kGridSide - 1) + kGridSide / 2}};

// The same links as a Boost graph, with the engine's step costs.
typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                              boost::property<boost::edge_weight_t, float>>
    Graph;
// With vecS vertex storage a descriptor is a plain integer from 0, so an engine node index
// converts to a Vertex with a cast and no lookup table.
typedef boost::graph_traits<Graph>::vertex_descriptor Vertex;

// Carries no data: throwing it is how the visitor leaves astar_search, which otherwise runs until
// its queue is empty.
struct Found {};

class Manhattan : public boost::astar_heuristic<Graph, float> {
public:
    Manhattan(const SceneNavigationManager& mesh, Vertex goal) : m_mesh(&mesh), m_goal(goal) {}
    float operator()(Vertex v) const {
        const Vector3& a = m_mesh->GetNode(int32_t(v)).position;
        const Vector3& b = m_mesh->GetNode(int32_t(m_goal)).position;
        // Height is left out, and the factor 10 puts the estimate on the scale of the edge
        // weights, where a link in the first four slots costs 10. From (0, 0) to (255, 255) it
        // gives (255 + 255) * 10 = 5100.
        return (std::fabs(a.x - b.x) + std::fabs(a.z - b.z)) * 10.0f;
    }

private:
    const SceneNavigationManager* m_mesh;
    Vertex m_goal;
};

class StopAtGoal : public boost::default_astar_visitor {
public:
    explicit StopAtGoal(Vertex goal) : m_goal(goal) {}
    void examine_vertex(Vertex u, const Graph&) const {
        // Boost calls this when it takes a vertex off the queue, not when it first sees it, so by
        // then the goal has a predecessor chain back to the start.
        if (u == m_goal) throw Found();
    }

private:
    Vertex m_goal;
};

// The nodes as nanoflann's data set.
struct NodeCloud {
    const SceneNavigationManager* mesh;
    size_t kdtree_get_point_count() const { return mesh->GetNodeCount(); }
    float kdtree_get_pt(size_t index, size_t dim) const {
        const Vector3& p = mesh->GetNode(int32_t(index)).position;
        return dim == 0 ? p.x : (dim == 1 ? p.y : p.z);
    }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        // False tells nanoflann that no bounding box is at hand, and it then works one out from
        // the points itself.
        return false;
    }
};
typedef nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, NodeCloud>, NodeCloud, 3, uint32_t>
    KDTree;

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(Comparison("navigation curve point", "4096 points", "glm::catmullRom"), [] {
        // Both sides get the same four nodes. The curve runs between the second and the third,
        // with the outer two shaping its tangents.
        const Vector3 p0(0.0f, 0.0f, 0.0f), p1(1.0f, 0.5f, 2.0f), p2(3.0f, 1.0f, 2.5f), p3(4.0f, 1.0f, 5.0f);
        const glm::vec3 g0(0.0f, 0.0f, 0.0f), g1(1.0f, 0.5f, 2.0f), g2(3.0f, 1.0f, 2.5f), g3(4.0f, 1.0f, 5.0f);
        return PairedBench::MakeSides(
            [=] {
                float sum = 0.0f;
                for (int i = 0; i < kPointCount; ++i) {
                    // The parameter goes from 0 to 4095 / 4096 and never reaches 1.
                    const Vector3 point = NAVController::CurvePoint(p0, p1, p2, p3, i * (1.0f / kPointCount));
                    sum += point.x + point.y + point.z;
                }
                // The sum exists only to be used here; without a use the compiler could drop the
                // whole loop.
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
    PairedBench::Add(Comparison("navigation path search", "256 x 256 grid", "boost::astar_search"), [] {
        SceneNavigationManager& mesh = Grid();
        auto graph = std::make_shared<Graph>(mesh.GetNodeCount());
        for (uint32_t i = 0; i < mesh.GetNodeCount(); ++i) {
            const SceneNavigationNode& node = mesh.GetNode(int32_t(i));
            for (uint32_t slot = 0; slot < kNavigationLinkCount; ++slot) {
                // A slot holding -1 has no neighbour; cast to a Vertex it would become a huge
                // index.
                if (node.links[slot] != -1) {
                    // Edges are directed, so each node adds just its own outgoing links. Slots 0
                    // to 3 weigh 10 and the later ones 14.
                    boost::add_edge(i, Vertex(node.links[slot]), slot < 4 ? 10.0f : 14.0f, *graph);
                }
            }
        }
        const size_t count = mesh.GetNodeCount();
        // These four maps are allocated once and reused by every search, so the measured time has
        // no allocation for them. astar_search resets them for all vertices at its start, so
        // nothing carries over from one pair to the next.
        auto predecessors = std::make_shared<std::vector<Vertex>>(count);
        auto distances = std::make_shared<std::vector<float>>(count);
        auto ranks = std::make_shared<std::vector<float>>(count);
        auto colors = std::make_shared<std::vector<boost::default_color_type>>(count);
        auto enginePath = std::make_shared<Array<int32_t, kMemoryTagNavigation>>();
        auto referencePath = std::make_shared<std::vector<Vertex>>();
        return PairedBench::MakeSides(
            [&mesh, enginePath] {
                size_t length = 0;
                for (const auto& pair : kPairs) {
                    enginePath->RemoveAll(false);
                    if (!mesh.FindPath(pair[0], pair[1], *enginePath)) std::abort();
                    length += enginePath->GetCount();
                }
                benchmark::DoNotOptimize(length);
            },
            [&mesh, graph, predecessors, distances, ranks, colors, referencePath] {
                size_t length = 0;
                for (const auto& pair : kPairs) {
                    const Vertex goal = Vertex(pair[1]);
                    try {
                        boost::astar_search(*graph, Vertex(pair[0]), Manhattan(mesh, goal),
                                            boost::predecessor_map(predecessors->data())
                                                .distance_map(distances->data())
                                                .rank_map(ranks->data())
                                                .color_map(colors->data())
                                                .visitor(StopAtGoal(goal)));
                        // Reached only when the search returns without throwing, meaning the goal
                        // was never examined. It ends the run just as a failed FindPath does on
                        // the engine side.
                        std::abort();
                    } catch (const Found&) {
                    }
                    referencePath->clear();
                    // Walks from the goal back to the start, so the path is listed in reverse. The
                    // loop stops before storing the start, which is why it is pushed separately
                    // afterwards.
                    for (Vertex v = goal; v != Vertex(pair[0]); v = (*predecessors)[v]) referencePath->push_back(v);
                    referencePath->push_back(Vertex(pair[0]));
                    length += referencePath->size();
                }
                benchmark::DoNotOptimize(length);
            });
    });
    PairedBench::Add(Comparison("navigation nearest node", "1024 points, 65536 nodes", "nanoflann k-d tree"), [] {
        SceneNavigationManager& mesh = Grid();
        auto cloud = std::make_shared<NodeCloud>(NodeCloud{&mesh});
        // The tree keeps a reference to the cloud rather than a copy of the points, so the
        // reference lambda below captures the cloud along with the tree. The 10 is the largest
        // number of points in a leaf.
        auto tree = std::make_shared<KDTree>(3, *cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tree->buildIndex();
        auto queries = std::make_shared<std::vector<Vector3>>();
        // A fixed seed gives the same query points on every run.
        uint32_t state = 12345;
        for (int i = 0; i < kQueryCount; ++i) {
            state = state * 1103515245u + 12345u;
            // The top 24 bits of the state fit a float exactly and, divided by 2^24, give a value
            // from 0 to just under 1. Scaled by 255 it stays inside the grid: a state of 2^31
            // gives 0.5 and so 127.5. The low bits are dropped because they repeat with short
            // periods in such a generator.
            const float x = float(state >> 8) / float(1u << 24) * (kGridSide - 1);
            state = state * 1103515245u + 12345u;
            const float z = float(state >> 8) / float(1u << 24) * (kGridSide - 1);
            queries->push_back(Vector3(x, 0.0f, z));
        }
        return PairedBench::MakeSides(
            [&mesh, queries] {
                int64_t sum = 0;
                for (const Vector3& q : *queries) sum += mesh.FindNearestNode(q);
                benchmark::DoNotOptimize(sum);
            },
            [cloud, tree, queries] {
                int64_t sum = 0;
                for (const Vector3& q : *queries) {
                    const float point[3] = {q.x, q.y, q.z};
                    uint32_t index = 0;
                    float distance = 0.0f;
                    // Asks for one neighbour, so a single index and a single squared distance are
                    // enough room for the results. Only the index is used.
                    tree->knnSearch(point, 1, &index, &distance);
                    sum += index;
                }
                benchmark::DoNotOptimize(sum);
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
