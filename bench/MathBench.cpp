// Math beside glm doing the same work: matrix products, a strided point transform, the general inverse,
// and a transform hierarchy update in which both sides compute, per node, the normalised rotation, the
// global rotation, the local matrix and its inverse, the global matrix and its inverse, and the global
// axes.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Comparison;

namespace {

// The output vectors and the loops on both sides use this count, and the product loop wraps its
// second operand with it.
constexpr int kMatrixCount = 1024;
constexpr int kPointCount = 10000;
constexpr int kNodeCount = 10000;
// A parent's index is below its child's for every node but the root: node 8 hangs under 0 and node
// 9 under 1. Both update loops depend on this to reach parents first.
constexpr int kFanOut = 8;  // node i hangs under node (i - 1) / 8: five levels below the root

// A vertex as a mesh stores it: the position is read and written through a 32-byte stride.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// One generator with a fixed seed feeds every setup, so the inputs repeat from run to run as long
// as the setups draw in the same order. An extra draw anywhere shifts all the values after it.
std::mt19937& Random() {
    static std::mt19937 random(1234);
    return random;
}

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(Random()); }

// The same well-conditioned affine matrices in both layouts (both store columns).
struct MatrixSet {
    std::vector<Matrix44> engine;
    std::vector<glm::mat4> reference;
    // The reference matrices are copied from the engine's, not drawn again, so both sides work on
    // identical numbers.
    MatrixSet() : engine(kMatrixCount), reference(kMatrixCount) {
        for (int i = 0; i < kMatrixCount; ++i) {
            Quaternion q;
            q.SetAxisAngle(Vector3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)), Uniform(-3, 3));
            engine[i].SetTranslationRotation(Vector3(Uniform(-9, 9), Uniform(-9, 9), Uniform(-9, 9)), q);
            // The first 12 floats are the three axis columns; the translation in the fourth column
            // keeps its value. Each element gets its own factor, so the columns stop being
            // orthogonal and a transpose could not stand in for the general inverse. The zeros of
            // the bottom row stay zero under any factor, which keeps the matrix affine.
            for (int k = 0; k < 12; ++k) engine[i].m[k] *= Uniform(0.5f, 2.0f);
            // Both types hold 16 floats column by column, so a plain copy is enough and no
            // transpose is needed.
            std::memcpy(&reference[i][0][0], engine[i].m, sizeof(engine[i].m));
        }
    }
};

// The set is built on the first call and shared by the three matrix pairs; the sides only read it.
std::shared_ptr<MatrixSet> Matrices() {
    static std::shared_ptr<MatrixSet> set = std::make_shared<MatrixSet>();
    return set;
}

Comparison MakeComparison(const char* path, const char* size, double limit) {
    return PairedBench::AtMost(path, size, "glm", limit);
}

// --- Matrix product, point transform, inverse ---

void AddMatrixPairs() {
    PairedBench::Add(MakeComparison("matrix product", "1024 products", 1.1), [] {
        auto set = Matrices();
        // The outputs are allocated in the setup, so the measured calls contain no allocation.
        auto engineOut = std::make_shared<std::vector<Matrix44>>(kMatrixCount);
        auto referenceOut = std::make_shared<std::vector<glm::mat4>>(kMatrixCount);
        return PairedBench::MakeSides(
            [set, engineOut] {
                // Each matrix is multiplied by its neighbour, and the last one, 1023, wraps round
                // to matrix 0.
                for (int i = 0; i < kMatrixCount; ++i) {
                    (*engineOut)[i] = Matrix44::Multiply(set->engine[i], set->engine[(i + 1) % kMatrixCount]);
                }
                // Nothing reads the results, so these two calls keep the compiler from dropping
                // the writes as dead work.
                benchmark::DoNotOptimize(engineOut->data());
                benchmark::ClobberMemory();
            },
            [set, referenceOut] {
                for (int i = 0; i < kMatrixCount; ++i) {
                    (*referenceOut)[i] = set->reference[i] * set->reference[(i + 1) % kMatrixCount];
                }
                benchmark::DoNotOptimize(referenceOut->data());
                benchmark::ClobberMemory();
            });
    });

    PairedBench::Add(MakeComparison("point transform, strided", "10k points", 0), [] {
        auto set = Matrices();
        auto input = std::make_shared<std::vector<Vertex>>(kPointCount);
        for (Vertex& v : *input) {
            for (float& f : v.position) f = Uniform(-100, 100);
            for (float& f : v.normal) f = Uniform(-1, 1);
            v.uv[0] = v.uv[1] = 0.5f;
        }
        // The outputs start as copies of the input, so their normals and texture coordinates are
        // filled in already and the measured calls write positions only.
        auto engineOut = std::make_shared<std::vector<Vertex>>(*input);
        auto referenceOut = std::make_shared<std::vector<Vertex>>(*input);
        return PairedBench::MakeSides(
            [set, input, engineOut] {
                // The pointers name the first position, and the stride of 32 bytes leads from
                // there to the next vertex's position, past the normal and texture coordinates.
                set->engine[0].TransformPointArray(kPointCount, reinterpret_cast<const Vector3*>((*input)[0].position),
                                                   sizeof(Vertex), reinterpret_cast<Vector3*>((*engineOut)[0].position),
                                                   sizeof(Vertex));
                benchmark::DoNotOptimize(engineOut->data());
                benchmark::ClobberMemory();
            },
            [set, input, referenceOut] {
                const glm::mat4& m = set->reference[0];
                for (int i = 0; i < kPointCount; ++i) {
                    const float* p = (*input)[i].position;
                    // The fourth component is 1 so that the translation column is added; the
                    // result's own fourth component is dropped, with no division by it.
                    const glm::vec3 r = glm::vec3(m * glm::vec4(p[0], p[1], p[2], 1.0f));
                    std::memcpy((*referenceOut)[i].position, &r[0], sizeof(r));
                }
                benchmark::DoNotOptimize(referenceOut->data());
                benchmark::ClobberMemory();
            });
    });

    PairedBench::Add(MakeComparison("matrix inverse, general", "1024 matrices", 0), [] {
        auto set = Matrices();
        auto engineOut = std::make_shared<std::vector<Matrix44>>(kMatrixCount);
        auto referenceOut = std::make_shared<std::vector<glm::mat4>>(kMatrixCount);
        return PairedBench::MakeSides(
            [set, engineOut] {
                // The affine form of the inputs is not passed on to either side: glm::inverse for
                // a 4 x 4 matrix computes the full inverse as well.
                for (int i = 0; i < kMatrixCount; ++i) (*engineOut)[i].SetInverse(set->engine[i]);
                benchmark::DoNotOptimize(engineOut->data());
                benchmark::ClobberMemory();
            },
            [set, referenceOut] {
                for (int i = 0; i < kMatrixCount; ++i) (*referenceOut)[i] = glm::inverse(set->reference[i]);
                benchmark::DoNotOptimize(referenceOut->data());
                benchmark::ClobberMemory();
            });
    });
}

// --- Hierarchy update ---

struct Placement {
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
};

std::vector<Placement> MakePlacements() {
    std::vector<Placement> list(kNodeCount);
    for (Placement& p : list) {
        p.translation = Vector3(Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5));
        p.rotation.SetAxisAngle(Vector3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)), Uniform(-3, 3));
        const float s = Uniform(0.5f, 2.0f);
        // One factor serves all three axes. A uniform scale commutes with rotation, so parent
        // products stay free of shear, and since it lies between 0.5 and 2 the inverse scale never
        // divides by zero.
        p.scale = Vector3(s, s, s);
    }
    return list;
}

// A node as glm code would keep it, with the same results as the engine's Transform caches.
struct GlmNode {
    uint32_t flags;
    // An index into the same node array, or -1 for the root.
    int parent;
    glm::vec3 translation;
    glm::quat rotation;
    glm::vec3 scale;
    glm::quat globalRotation;
    glm::mat4 world;
    glm::mat4 inverse;
    glm::vec3 axes[3];
};

// The engine's work for one node: the content bits, the normalised rotation, the global rotation, the
// local matrix and its inverse, both global matrices (parent products) and the global axes.
void UpdateGlmNode(GlmNode& node, const GlmNode* parent) {
    // The parent, when there is one, must already be updated for this pass, because its global
    // rotation and both its matrices are read here.
    const glm::quat q = node.rotation;
    uint32_t content = 0;
    if (node.translation != glm::vec3(0.0f)) content |= 1;
    // Both signs of w count as no rotation, because q and -q describe the same turn.
    if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || std::fabs(q.w) != 1.0f) content |= 2;
    // A scale within 0.001 of 1 on all axes counts as none: 1.0005 leaves the bit clear, 0.998
    // sets it. The bit is only recorded; the matrices below use the scale either way.
    if (glm::any(glm::greaterThanEqual(glm::abs(node.scale - 1.0f), glm::vec3(0.001f)))) content |= 4;
    node.flags = content;
    // With the bit clear the quaternion is (0, 0, 0, 1) or (0, 0, 0, -1) and has unit length
    // already. The matrix inverse below needs that unit length.
    if (content & 2) node.rotation = glm::normalize(q);
    const glm::quat r = node.rotation;
    node.globalRotation = parent != nullptr ? parent->globalRotation * r : r;

    const glm::mat3 turn = glm::mat3_cast(r);
    glm::mat4 local(turn);
    // Scaling the columns of the rotation, not its rows, makes a point get scaled first and turned
    // afterwards.
    local[0] *= node.scale.x;
    local[1] *= node.scale.y;
    local[2] *= node.scale.z;
    local[3] = glm::vec4(node.translation, 1.0f);
    const glm::mat3 inverseScale(glm::vec3(1.0f / node.scale.x, 0, 0), glm::vec3(0, 1.0f / node.scale.y, 0),
                                 glm::vec3(0, 0, 1.0f / node.scale.z));
    // The inverse undoes the steps in reverse: the turn first, by the transpose, which equals the
    // inverse for a pure rotation, then the scale.
    const glm::mat3 inverse3 = inverseScale * glm::transpose(turn);
    glm::mat4 localInverse(inverse3);
    // The translation has to go through the inverse turn and scale as well. With no rotation,
    // scale 2 and translation 4 along x, the point 1 maps to 6; the inverse has factor 0.5 and
    // offset -2, and 0.5 * 6 - 2 gives 1 again.
    localInverse[3] = glm::vec4(inverse3 * -node.translation, 1.0f);
    if (parent != nullptr) {
        node.world = parent->world * local;
        // The order is reversed against the line above, since the inverse of a product is the
        // product of the inverses the other way round.
        node.inverse = localInverse * parent->inverse;
    } else {
        node.world = local;
        node.inverse = localInverse;
    }
    // The axes come from the rotation alone, so they keep unit length whatever the scales are.
    const glm::mat3 axes = glm::mat3_cast(node.globalRotation);
    for (int i = 0; i < 3; ++i) node.axes[i] = axes[i];
}

void AddHierarchy() {
    PairedBench::Add(MakeComparison("hierarchy update, equal work", "10k nodes", 1.3), [] {
        const std::vector<Placement> placements = MakePlacements();
        // The vector gets its full size at once and must not grow later: SetParent is given the
        // addresses of its elements.
        auto engine = std::make_shared<std::vector<Transform>>(kNodeCount);
        auto reference = std::make_shared<std::vector<GlmNode>>(kNodeCount);
        for (int i = 0; i < kNodeCount; ++i) {
            const Placement& p = placements[i];
            Transform& t = (*engine)[i];
            t.translation = p.translation;
            t.rotation = p.rotation;
            t.scale = p.scale;
            if (i > 0) t.SetParent(&(*engine)[(i - 1) / kFanOut], false);
            GlmNode& n = (*reference)[i];
            n.translation = glm::vec3(p.translation.x, p.translation.y, p.translation.z);
            // The glm constructor takes w first, unlike the order x, y, z used for the rest.
            n.rotation = glm::quat(p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z);
            n.scale = glm::vec3(p.scale.x, p.scale.y, p.scale.z);
            n.parent = i > 0 ? (i - 1) / kFanOut : -1;
        }
        return PairedBench::MakeSides(
            [engine] {
                (*engine)[0].Invalidate();
                // Only the root is invalidated before this loop; the nodes are then updated in
                // index order, so a parent comes before its children.
                for (Transform& t : *engine) t.Update();
                benchmark::DoNotOptimize(engine->data());
                benchmark::ClobberMemory();
            },
            [reference] {
                GlmNode* nodes = reference->data();
                // Unlike the engine's side, this one has no invalidation step: every node is
                // recomputed on each pass.
                for (int i = 0; i < kNodeCount; ++i) {
                    UpdateGlmNode(nodes[i], nodes[i].parent >= 0 ? &nodes[nodes[i].parent] : nullptr);
                }
                benchmark::DoNotOptimize(reference->data());
                benchmark::ClobberMemory();
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddMatrixPairs();
    AddHierarchy();
    return PairedBench::PairedMain(argc, argv);
}
