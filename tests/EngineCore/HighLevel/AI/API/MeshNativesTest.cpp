// The mesh natives seen from a plug-in: called by slot through the probe plug-in's table on meshes behind mesh
// handles of a real game, each compared with its script function of the same name on a twin mesh, with subsets
// and buffers, levels of detail, locks, raw vertex and index values (nothing written or read outside the lock,
// which the sanitizer build checks), vertex arrays copied from the test's own memory as from a plug-in's, normals,
// morphs, bounds seen by the shapes showing the mesh, and the look-up of loaded meshes by name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataNativesFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"

namespace MeshNativesTestFile {

namespace {

using namespace DataNativeTestSupport;

// Slots of the natives the tests call by name.
enum Slot : uint32_t {
    kGetSubsetCount = 738, kGetSubsetVertexCount = 739, kGetSubsetIndexCount = 740, kGetSubsetLODCount = 741,
    kAddSubset = 742, kRemoveSubset = 743, kCreateSubsetVertexBuffer = 744, kCreateSubsetIndexBuffer = 746,
    kDestroySubsetIndexBuffer = 747, kLockSubsetVertexBuffer = 748, kUnlockSubsetVertexBuffer = 749,
    kLockSubsetIndexBuffer = 750, kUnlockSubsetIndexBuffer = 751, kSetSubsetVertexPosition = 752,
    kGetSubsetVertexPosition = 753, kSetSubsetVertexNormal = 754, kGetSubsetVertexNormal = 755,
    kSetSubsetVertexTexCoord = 756, kGetSubsetVertexTexCoord = 757, kSetSubsetIndexValue = 758,
    kGetSubsetIndexValue = 759, kSetSubsetVertexBufferDynamic = 761, kIsSubsetVertexBufferDynamic = 762,
    kGetResourceHandle = 760, kComputeSubsetVertexNormals = 765, kUpdateBoundingVolumes = 767,
    kMorphSubsetVertexPositions = 769, kSetSubsetVertexPositions = 773, kSetSubsetVertexNormals = 774,
    kSetSubsetBoundingBox = 775, kSetSubsetVertexTexCoords = 776,
};

const char* FunctionOf(uint32_t slot) { return Q3VX::kAIFunctionIdentifiers[slot - 1].function; }

// A number argument that stands for the mesh handle of the twin being called.
constexpr float kSelf = 12345.0f;

class MeshNatives : public DataNatives {
protected:
    void TearDown() override {
        DataNatives::TearDown();
        for (GFXMesh* mesh : m_meshes) mesh->Release();
    }

    Q3VX::AIVariable M(GFXMesh* mesh) { return H(kAIHandleKindMesh, mesh); }
    // The mesh handle and the numbers (kSelf: the mesh handle again).
    Arguments With(GFXMesh* mesh, std::initializer_list<float> numbers) {
        Arguments arguments = {M(mesh)};
        for (float number : numbers) arguments.push_back(number == kSelf ? M(mesh) : N(number));
        return arguments;
    }
    std::string Call(uint32_t slot, GFXMesh* mesh, std::initializer_list<float> numbers) {
        return Native(slot, With(mesh, numbers));
    }

    // A new empty mesh, released after the test.
    GFXMesh* NewEmptyMesh() {
        GFXMesh* mesh = GFXMesh::Create();
        EXPECT_NE(mesh, nullptr);
        if (mesh != nullptr) m_meshes.push_back(mesh);
        return mesh;
    }
    // A subset of `count` vertices of the format in the usage, vertex i at (i, i + 0.5, -1 - i) with normal (0, 0, i)
    // and texture coordinates (i / 8, 1 - i / 8), locked in the mode (none: unlocked).
    static GFXMeshSubset* AddVertices(GFXMesh& mesh, uint32_t count, uint8_t mode,
                                      uint8_t format = kGFXVertexFormatPositionNormalTexCoord,
                                      uint8_t usage = kGFXBufferUsageCPUOnly) {
        GFXMeshSubset* subset = mesh.AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        if (subset == nullptr || !GFXVertexBuffer::Create(format, usage, 0, count, &vertices)) return subset;
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (count > 0 && vertices->Lock(kLockModeWrite, 0, 0, 0)) {
            for (uint32_t i = 0; i < count; ++i) {
                const float v = static_cast<float>(i);
                const float position[3] = {v, v + 0.5f, -1 - v}, normal[3] = {0, 0, v}, uv[2] = {v / 8, 1 - v / 8};
                Write(*vertices, i, kGFXVertexPosition, position, 12);
                Write(*vertices, i, kGFXVertexNormal, normal, 12);
                Write(*vertices, i, kGFXVertexTexCoord0, uv, 8);
            }
            vertices->Unlock();
        }
        if (mode != kLockModeNone) vertices->Lock(mode, 0, 0, 0);
        return subset;
    }
    static void Write(GFXVertexBuffer& vertices, uint32_t vertex, GFXVertexComponent component, const float* values,
                      uint32_t size) {
        if (uint8_t* bytes = vertices.GetLockedComponent(vertex, component, size)) std::memcpy(bytes, values, size);
    }
    // An index buffer of the values in the size, locked in the mode (none: unlocked).
    static GFXIndexBuffer* NewIndices(std::initializer_list<uint32_t> values, uint8_t size, uint8_t mode) {
        GFXIndexBuffer* indices = nullptr;
        if (!GFXIndexBuffer::Create(size, kGFXBufferUsageCPUOnly, 0, static_cast<uint32_t>(values.size()), &indices))
            return nullptr;
        if (indices->Lock(kLockModeWrite, 0, 0, 0)) {
            uint32_t i = 0;
            for (uint32_t value : values) {
                uint8_t* bytes = indices->GetLockedIndex(i++);
                if (size == 2) {
                    const uint16_t low = static_cast<uint16_t>(value);
                    std::memcpy(bytes, &low, 2);
                } else {
                    std::memcpy(bytes, &value, 4);
                }
            }
            indices->Unlock();
        }
        if (mode != kLockModeNone) indices->Lock(mode, 0, 0, 0);
        return indices;
    }
    // The twins' mesh: subset 0 of four vertices with six 2-byte indices on its base and three 4-byte ones on level
    // 1, all locked read-write; subset 1 of three vertices, unlocked; subset 2 without buffers.
    GFXMesh* NewTwinMesh() {
        GFXMesh* mesh = NewEmptyMesh();
        GFXMeshSubset* subset = AddVertices(*mesh, 4, kLockModeReadWrite);
        GFXIndexBuffer* base = NewIndices({0, 1, 2, 0, 3, 1}, 2, kLockModeReadWrite);
        GFXIndexBuffer* level = NewIndices({0, 1, 2}, 4, kLockModeReadWrite);
        subset->SetIndexBuffer(base);
        subset->AddLODIndexBuffer(level, 0.5f);
        base->Release();
        level->Release();
        AddVertices(*mesh, 3, kLockModeNone);
        mesh->AddSubset();
        return mesh;
    }

    // What a mesh holds, as text: per subset its flags, box, buffers (count, size or stride, usage, lock mode and
    // the bytes' hash) and levels.
    static std::string Contents(const GFXMesh& mesh) {
        std::string text;
        auto bytes = [](const uint8_t* data, size_t size) {
            return data != nullptr ? std::to_string(std::hash<std::string>()(
                                         std::string(reinterpret_cast<const char*>(data), size)))
                                   : std::string("none");
        };
        auto indexText = [&](const GFXIndexBuffer* indices) {
            if (indices == nullptr) return std::string("-");
            const int lock = indices->GetLockPointer() != nullptr ? indices->GetLockMode() : 0;
            return std::to_string(indices->GetIndexCount()) + "x" + std::to_string(indices->GetIndexSize()) + " u" +
                   std::to_string(indices->GetUsage()) + " l" + std::to_string(lock) + " " +
                   bytes(indices->GetData(), size_t(indices->GetIndexCount()) * indices->GetIndexSize());
        };
        for (uint32_t s = 0; s < mesh.GetSubsetCount(); ++s) {
            const GFXMeshSubset& subset = *mesh.GetSubset(s);
            const Box& box = subset.GetBoundingBox();
            text += "[" + std::to_string(subset.GetFlags()) + " " + NumberText(box.min.x) + " " +
                    NumberText(box.max.z);
            if (const GFXVertexBuffer* vertices = subset.GetVertexBuffer()) {
                const int lock = vertices->GetLockPointer() != nullptr ? vertices->GetLockMode() : 0;
                text += " v" + std::to_string(vertices->GetVertexCount()) + " u" +
                        std::to_string(vertices->GetUsage()) + " l" + std::to_string(lock) + " " +
                        bytes(vertices->GetData(), size_t(vertices->GetVertexCount()) * vertices->GetStride());
            }
            text += " i" + indexText(subset.GetIndexBuffer());
            for (uint32_t l = 0; l < subset.GetLODCount(); ++l) {
                text += " L" + NumberText(subset.GetLOD(l).threshold) + " " + indexText(subset.GetLOD(l).indexBuffer);
            }
            text += "]";
        }
        const Box& box = mesh.GetBoundingBox();
        return text + " box " + NumberText(box.min.x) + " " + NumberText(box.max.y);
    }

    std::vector<GFXMesh*> m_meshes;
};

// Every native with a script function, given the same arguments as it on a twin mesh, answers the same and leaves
// the twins holding the same; a handle of another kind, a stale one and nil give both the same default.
TEST_F(MeshNatives, EveryNativeActsAsItsScriptFunction) {
    const ScriptAPIPackage& package = AIScriptAPI_Mesh::GetInstance();
    ASSERT_EQ(package.GetNativeCount(), 39u);
    const float nan = std::nanf("");
    const std::vector<std::vector<float>> numberSets = {
        {0, 1, 2, 3, 4, 5, 6},
        {0, 0, 1, 70000, 0.5f, -2, 1},
        {0, 3, 0, 5, 1, 1, 1},
        {1, 2, 0, 1.5f, 1, 1, 1},
        {0, 1, 1, 2, 0, 0.25f, 8},
        {0, 4, 2, 0, 3, 4, 5},
        {-1, 0, 0, 0, 0, 0, 0},
        {3, 0, 0, 0, 0, 0, 0},
        {2, 0, 0, 0, 0, 0, 0},
        {0, kSelf, 1, kSelf, 0, 1.5f, 2},
        {1, kSelf, 0, kSelf, 2, -1, 0},
        {0, 1},
        {nan, 1e30f, -1e30f, nan, 2147483648.0f, 4294967296.0f, 1},
    };
    Object* other = Make(kTypeDummy);
    for (const std::vector<float>& numbers : numberSets) {
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            const uint32_t slot = package.GetNativeAt(i)->slot;
            EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[slot - 1].package, "mesh") << slot;
            if (slot == kSetSubsetVertexPositions || slot == kSetSubsetVertexNormals ||
                slot == kSetSubsetVertexTexCoords) {
                continue;  // plug-ins only
            }
            GFXMesh* twins[2] = {NewTwinMesh(), NewTwinMesh()};
            Arguments arguments[2] = {{M(twins[0])}, {M(twins[1])}};
            for (int t = 0; t < 2; ++t) {
                for (float number : numbers) arguments[t].push_back(number == kSelf ? M(twins[t]) : N(number));
            }
            const std::string native = Native(slot, arguments[0]);
            EXPECT_EQ(native, Script(package, FunctionOf(slot), arguments[1])) << FunctionOf(slot);
            EXPECT_EQ(Contents(*twins[0]), Contents(*twins[1])) << FunctionOf(slot) << " " << native;
            for (const Q3VX::AIVariable& bad :
                 {H(kAIHandleKindObject, other), HandleValue(engine->GetHandleCount() + 5), kNil}) {
                arguments[0][0] = bad;
                EXPECT_EQ(Native(slot, arguments[0]), Script(package, FunctionOf(slot), arguments[0]))
                    << FunctionOf(slot);
            }
        }
    }
}

TEST_F(MeshNatives, SubsetsAndBuffers) {
    GFXMesh* mesh = NewEmptyMesh();
    // A new subset has no buffers.
    EXPECT_EQ(Call(kAddSubset, mesh, {}), "true");
    EXPECT_EQ(Call(kGetSubsetCount, mesh, {}), "1");
    EXPECT_EQ(Call(kGetSubsetVertexCount, mesh, {0}), "0");
    EXPECT_EQ(Call(kGetSubsetLODCount, mesh, {0}), "0");
    GFXMeshSubset* subset = mesh->GetSubset(0);
    EXPECT_EQ(subset->GetVertexBuffer(), nullptr);
    EXPECT_EQ(subset->GetIndexBuffer(), nullptr);

    // Levels 0 and 1 give two levels; level 3 is refused. Four arguments give 2-byte indices and the threshold
    // 1 / (level + 1); a fifth true one 4-byte indices.
    EXPECT_EQ(Call(kCreateSubsetIndexBuffer, mesh, {0, 1, 3}), "false");
    EXPECT_EQ(Call(kCreateSubsetIndexBuffer, mesh, {0, 0, 6}), "true");
    EXPECT_EQ(Call(kCreateSubsetIndexBuffer, mesh, {0, 1, 3}), "true");
    EXPECT_EQ(Call(kGetSubsetLODCount, mesh, {0}), "2");
    EXPECT_EQ(Call(kCreateSubsetIndexBuffer, mesh, {0, 3, 3}), "false");
    EXPECT_EQ(subset->GetIndexBuffer()->GetIndexSize(), 2u);
    EXPECT_EQ(subset->GetLOD(0).indexBuffer->GetIndexSize(), 2u);
    EXPECT_FLOAT_EQ(subset->GetLOD(0).threshold, 0.5f);
    EXPECT_EQ(Native(kCreateSubsetIndexBuffer, {M(mesh), N(0), N(2), N(9), B(true)}), "true");
    EXPECT_EQ(subset->GetLOD(1).indexBuffer->GetIndexSize(), 4u);
    EXPECT_FLOAT_EQ(subset->GetLOD(1).threshold, 1.0f / 3.0f);
    EXPECT_EQ(Native(kCreateSubsetIndexBuffer, {M(mesh), N(0), N(1), N(4), B(false), N(0.75f)}), "true");
    EXPECT_EQ(subset->GetLOD(0).indexBuffer->GetIndexSize(), 2u);
    EXPECT_FLOAT_EQ(subset->GetLOD(0).threshold, 0.75f);
    EXPECT_EQ(Call(kGetSubsetIndexCount, mesh, {0, 2}), "9");
    EXPECT_EQ(Call(kGetSubsetIndexCount, mesh, {0, 3}), "0");
    // Without its base the subset has no levels, whatever follows.
    EXPECT_EQ(Call(kDestroySubsetIndexBuffer, mesh, {0, 0}), "");
    EXPECT_EQ(Call(kGetSubsetLODCount, mesh, {0}), "0");

    // A buffer of no vertices is not locked, and the buffer says why.
    EXPECT_EQ(Call(kCreateSubsetVertexBuffer, mesh, {0, 0}), "true");
    startLog->Clear();
    EXPECT_EQ(Call(kLockSubsetVertexBuffer, mesh, {0, kLockModeWrite}), "false");
    EXPECT_EQ(startLog->Warnings(), std::vector<std::string>{"Locking an empty vertex buffer"});
    EXPECT_EQ(Call(kCreateSubsetVertexBuffer, mesh, {0, 5}), "true");
    EXPECT_EQ(Call(kGetSubsetVertexCount, mesh, {0}), "5");
    EXPECT_EQ(Call(kLockSubsetVertexBuffer, mesh, {0, kLockModeWrite}), "true");
    EXPECT_EQ(Call(kLockSubsetVertexBuffer, mesh, {1, kLockModeWrite}), "false");

    // Usage.
    EXPECT_EQ(Call(kSetSubsetVertexBufferDynamic, mesh, {0, 1}), "");
    EXPECT_EQ(Call(kIsSubsetVertexBufferDynamic, mesh, {0}), "true");
    EXPECT_EQ(Native(kSetSubsetVertexBufferDynamic, {M(mesh), N(0), B(false)}), "");
    EXPECT_EQ(Call(kIsSubsetVertexBufferDynamic, mesh, {0}), "false");
    // Any argument but nil and false is true, 0 included.
    EXPECT_EQ(Call(kSetSubsetVertexBufferDynamic, mesh, {0, 0}), "");
    EXPECT_EQ(Call(kIsSubsetVertexBufferDynamic, mesh, {0}), "true");

    // Removing at the count, or past it, changes nothing; a subset below it goes and the later ones move down.
    mesh->AddSubset();
    GFXMeshSubset* second = mesh->GetSubset(1);
    for (float index : {2.0f, -1.0f, 1e10f}) EXPECT_EQ(Call(kRemoveSubset, mesh, {index}), "");
    EXPECT_EQ(mesh->GetSubsetCount(), 2u);
    EXPECT_EQ(Call(kRemoveSubset, mesh, {0}), "");
    ASSERT_EQ(mesh->GetSubsetCount(), 1u);
    EXPECT_EQ(mesh->GetSubset(0), second);
}

TEST_F(MeshNatives, VerticesWrittenUnderALockReadBackAndReachTheDeviceOnUnlock) {
    GFXDeviceTestSupport::KernelGLDeviceStandIn gl;
    ASSERT_TRUE(gl.gl->opened);
    // The mesh and its GPU buffer go before the device.
    const std::unique_ptr<GFXMesh, void (*)(GFXMesh*)> owned(GFXMesh::Create(), [](GFXMesh* m) { m->Release(); });
    GFXMesh* mesh = owned.get();
    ASSERT_NE(mesh, nullptr);
    mesh->AddSubset();
    ASSERT_EQ(Call(kCreateSubsetVertexBuffer, mesh, {0, 3}), "true");
    const GFXVertexBuffer* vertices = mesh->GetSubset(0)->GetVertexBuffer();
    ASSERT_NE(vertices->GetGPUBuffer(), 0u);
    ASSERT_EQ(Call(kLockSubsetVertexBuffer, mesh, {0, kLockModeReadWrite}), "true");
    EXPECT_EQ(Call(kSetSubsetVertexPosition, mesh, {0, 2, 1.5f, -2, 3}), "");
    EXPECT_EQ(Call(kSetSubsetVertexNormal, mesh, {0, 2, 0, 1, 0}), "");
    EXPECT_EQ(Call(kSetSubsetVertexTexCoord, mesh, {0, 2, 0, 0.25f, 0.75f}), "");
    EXPECT_EQ(Call(kGetSubsetVertexPosition, mesh, {0, 2}), "1.5, -2, 3");
    EXPECT_EQ(Call(kGetSubsetVertexNormal, mesh, {0, 2}), "0, 1, 0");
    EXPECT_EQ(Call(kGetSubsetVertexTexCoord, mesh, {0, 2, 0}), "0.25, 0.75");
    EXPECT_EQ(Call(kGetSubsetVertexPosition, mesh, {0, 1}), "0, 0, 0");
    // The unlock sends the whole locked copy, which holds the values, to the buffer's GPU side.
    gl.gl->gl.WatchBlock(vertices->GetData(), size_t(3) * vertices->GetStride());
    gl.gl->gl.ClearCalls();
    EXPECT_EQ(Call(kUnlockSubsetVertexBuffer, mesh, {0}), "");
    ASSERT_EQ(gl.gl->gl.CountCalls("glBufferSubDataARB"), 1u);
    EXPECT_EQ(gl.gl->gl.CallsNamed("glBufferSubDataARB")[0],
              GLTestSupport::GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 0, 3 * vertices->GetStride(),
                                    GLTestSupport::GLAt{0}));
    float stored[3];
    const uint8_t* position = vertices->GetData() + 2 * vertices->GetStride();
    std::memcpy(stored, position + vertices->GetComponentOffset(kGFXVertexPosition), sizeof(stored));
    EXPECT_EQ(stored[0], 1.5f);
    EXPECT_EQ(stored[2], 3.0f);
    // Unlocked, the values are out of reach.
    EXPECT_EQ(Call(kGetSubsetVertexPosition, mesh, {0, 2}), "nil, nil, nil");
}

// Outside the rules a setter changes nothing and a getter gives nils: a subset or vertex out of range, an unlocked
// buffer, a read lock for writes, a texture set past 2, components the format lacks, a handle of another kind.
TEST_F(MeshNatives, VertexAccessOutsideTheRulesTouchesNothing) {
    GFXMesh* mesh = NewEmptyMesh();
    AddVertices(*mesh, 4, kLockModeReadWrite);
    AddVertices(*mesh, 4, kLockModeNone);
    AddVertices(*mesh, 4, kLockModeRead);
    AddVertices(*mesh, 4, kLockModeReadWrite, kGFXVertexFormatColor);
    mesh->AddSubset();
    Object* other = Make(kTypeDummy);
    const std::string before = Contents(*mesh);
    // Each case with what the getters of position, normal and texture coordinates (set 0) give.
    const struct {
        const char* what;
        Arguments arguments;
        const char* reads[3];
    } cases[] = {
        {"vertex at the count", With(mesh, {0, 4, 0, 9, 9, 9}), {}},
        {"vertex -1", With(mesh, {0, -1, 0, 9, 9, 9}), {}},
        {"vertex 2^31", With(mesh, {0, 2147483648.0f, 0, 9, 9, 9}), {}},
        {"subset at the count", With(mesh, {5, 0, 0, 9, 9, 9}), {}},
        {"subset -1", With(mesh, {-1, 0, 0, 9, 9, 9}), {}},
        {"no vertex buffer", With(mesh, {4, 0, 0, 9, 9, 9}), {}},
        {"unlocked", With(mesh, {1, 0, 0, 9, 9, 9}), {}},
        {"read lock", With(mesh, {2, 3, 0, 9, 9, 9}), {"3, 3.5, -4", "0, 0, 3", "0.375, 0.625"}},
        {"a format of colours alone", With(mesh, {3, 0, 0, 9, 9, 9}), {}},
        {"another kind of handle", {H(kAIHandleKindObject, other), N(0), N(0), N(0), N(9), N(9), N(9)}, {}},
        {"nil", {kNil, N(0), N(0), N(0), N(9), N(9), N(9)}, {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        for (uint32_t setter : {kSetSubsetVertexPosition, kSetSubsetVertexNormal, kSetSubsetVertexTexCoord}) {
            EXPECT_EQ(Native(setter, entry.arguments), "");
        }
        EXPECT_EQ(Contents(*mesh), before);
        const uint32_t getters[3] = {kGetSubsetVertexPosition, kGetSubsetVertexNormal, kGetSubsetVertexTexCoord};
        const char* nils[3] = {"nil, nil, nil", "nil, nil, nil", "nil, nil"};
        for (int g = 0; g < 3; ++g) {
            EXPECT_EQ(Native(getters[g], entry.arguments), entry.reads[g] != nullptr ? entry.reads[g] : nils[g]);
        }
    }
    // Texture sets 1 and 2 are missing from the format, 3 and -1 are no sets.
    for (float set : {1.0f, 2.0f, 3.0f, -1.0f}) {
        EXPECT_EQ(Call(kSetSubsetVertexTexCoord, mesh, {0, 1, set, 9, 9}), "");
        EXPECT_EQ(Call(kGetSubsetVertexTexCoord, mesh, {0, 1, set}), "nil, nil");
    }
    EXPECT_EQ(Contents(*mesh), before);
    EXPECT_EQ(Call(kGetSubsetVertexTexCoord, mesh, {0, 1, 0}), "0.125, 0.875");
    // Only the set's low 8 bits count: 256 is set 0.
    EXPECT_EQ(Call(kSetSubsetVertexTexCoord, mesh, {0, 1, 256, 0.5f, 0.25f}), "");
    EXPECT_EQ(Call(kGetSubsetVertexTexCoord, mesh, {0, 1, 0}), "0.5, 0.25");
    EXPECT_EQ(Call(kGetSubsetVertexTexCoord, mesh, {0, 1, 512}), "0.5, 0.25");
}

TEST_F(MeshNatives, IndexValues) {
    GFXMesh* mesh = NewTwinMesh();
    // 2-byte indices keep the low 16 bits, 4-byte ones all 32; an index at the count reads nil.
    EXPECT_EQ(Call(kSetSubsetIndexValue, mesh, {0, 0, 5, 70000}), "");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {0, 0, 5}), "4464");
    EXPECT_EQ(Call(kSetSubsetIndexValue, mesh, {0, 1, 2, 70000}), "");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {0, 1, 2}), "70000");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {0, 0, 6}), "nil");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {0, 1, 3}), "nil");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {0, 2, 0}), "nil");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {1, 0, 0}), "nil");
    // Writes outside the buffer, past the levels or under a read lock change nothing; an unlocked buffer reads nil.
    const std::string before = Contents(*mesh);
    for (const std::initializer_list<float>& at :
         {std::initializer_list<float>{0, 0, 6, 1}, {0, 0, -1, 1}, {0, 2, 0, 1}, {0, 1, 3, 1}, {3, 0, 0, 1}}) {
        EXPECT_EQ(Call(kSetSubsetIndexValue, mesh, at), "");
    }
    EXPECT_EQ(Contents(*mesh), before);
    EXPECT_EQ(Call(kLockSubsetIndexBuffer, mesh, {0, 0, kLockModeRead}), "true");
    EXPECT_EQ(Call(kSetSubsetIndexValue, mesh, {0, 0, 0, 3}), "");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {0, 0, 0}), "0");
    EXPECT_EQ(Call(kUnlockSubsetIndexBuffer, mesh, {0, 0}), "");
    EXPECT_EQ(Call(kGetSubsetIndexValue, mesh, {0, 0, 5}), "nil");
    EXPECT_EQ(Call(kSetSubsetIndexValue, mesh, {0, 0, 5, 1}), "");
    EXPECT_EQ(mesh->GetSubset(0)->GetIndexBuffer()->ReadIndex(0), 0u);
    EXPECT_EQ(mesh->GetSubset(0)->GetIndexBuffer()->ReadIndex(5), 4464u);
}

TEST_F(MeshNatives, NormalsMorphsAndBounds) {
    // Two triangles at a right angle sharing the edge of vertices 0 and 1. 178.6 rounds to 179: every normal at a
    // position is smoothed in place (vertex 0 between the two faces); 178.5 rounds down to 178: the faces' normals,
    // the subset de-indexed into its six corners (indexed again, the corners kept apart by their normals).
    const float fold[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& entry : {std::make_pair(178.6f, std::string("4, 1, 0, 0.707107, 0.707107")),
                              std::make_pair(178.5f, std::string("6, 1"))}) {
        GFXMesh* mesh = NewEmptyMesh();
        GFXMeshSubset* subset = AddVertices(*mesh, 4, kLockModeWrite);
        for (uint32_t i = 0; i < 4; ++i) Write(*subset->GetVertexBuffer(), i, kGFXVertexPosition, fold[i], 12);
        subset->GetVertexBuffer()->Unlock();
        GFXIndexBuffer* indices = NewIndices({0, 1, 2, 0, 3, 1}, 2, kLockModeNone);
        subset->SetIndexBuffer(indices);
        indices->Release();
        EXPECT_EQ(Call(kComputeSubsetVertexNormals, mesh, {0, entry.first}), "");
        std::string result = Call(kGetSubsetVertexCount, mesh, {0}) + ", " + Call(kGetSubsetLODCount, mesh, {0});
        if (Call(kGetSubsetVertexCount, mesh, {0}) == "4") {
            Call(kLockSubsetVertexBuffer, mesh, {0, kLockModeRead});
            result += ", " + Call(kGetSubsetVertexNormal, mesh, {0, 0});
        }
        EXPECT_EQ(result, entry.second) << entry.first;
    }

    // Morphs blend over the smaller vertex count: factor 1.5 gives the target, -1 the base.
    GFXMesh* mesh = NewEmptyMesh();
    AddVertices(*mesh, 4, kLockModeNone);  // destination
    AddVertices(*mesh, 4, kLockModeNone);  // base: vertex i at (i, i + 0.5, -1 - i)
    GFXMeshSubset* target = AddVertices(*mesh, 3, kLockModeReadWrite);
    for (uint32_t i = 0; i < 3; ++i) {
        const float position[3] = {10.0f + i, 20, 30};
        Write(*target->GetVertexBuffer(), i, kGFXVertexPosition, position, 12);
    }
    target->GetVertexBuffer()->Unlock();
    GFXVertexBuffer* destination = mesh->GetSubset(0)->GetVertexBuffer();
    const float far[3] = {-7, -7, -7};
    destination->Lock(kLockModeWrite, 0, 0, 0);
    Write(*destination, 3, kGFXVertexPosition, far, 12);
    destination->Unlock();
    auto positions = [&] {
        std::string text;
        Call(kLockSubsetVertexBuffer, mesh, {0, kLockModeRead});
        for (float v = 0; v < 4; ++v) text += "(" + Call(kGetSubsetVertexPosition, mesh, {0, v}) + ")";
        Call(kUnlockSubsetVertexBuffer, mesh, {0});
        return text;
    };
    Call(kMorphSubsetVertexPositions, mesh, {0, kSelf, 1, kSelf, 2, 1.5f});
    EXPECT_EQ(positions(), "(10, 20, 30)(11, 20, 30)(12, 20, 30)(-7, -7, -7)");
    Call(kMorphSubsetVertexPositions, mesh, {0, kSelf, 1, kSelf, 2, -1});
    EXPECT_EQ(positions(), "(0, 0.5, -1)(1, 1.5, -2)(2, 2.5, -3)(-7, -7, -7)");
    Call(kMorphSubsetVertexPositions, mesh, {0, kSelf, 1, kSelf, 2, 0.5f});
    EXPECT_EQ(positions(), "(5, 10.25, 14.5)(6, 10.75, 14)(7, 11.25, 13.5)(-7, -7, -7)");
    // A subset past the count, or one without vertices, in any of the three places changes nothing.
    mesh->AddSubset();
    for (const std::initializer_list<float>& at :
         {std::initializer_list<float>{4, kSelf, 1, kSelf, 2, 1}, {0, kSelf, 5, kSelf, 2, 1},
          {0, kSelf, 1, kSelf, 3, 1}, {3, kSelf, 1, kSelf, 2, 1}}) {
        Call(kMorphSubsetVertexPositions, mesh, at);
    }
    EXPECT_EQ(positions(), "(5, 10.25, 14.5)(6, 10.75, 14)(7, 11.25, 13.5)(-7, -7, -7)");

    // Bounds: a shape showing the mesh is marked when a subset's box is set, not when the subset is at the count;
    // a box given upside down is kept as given.
    Object* shape = Make(kTypeShape);
    ASSERT_TRUE(shape->GetShapeAttributes()->SetMesh(mesh));
    shape->UpdateHierarchyTransforms(true);
    shape->UpdateChangedDescendants();
    ASSERT_EQ(shape->GetState() & kObjectStateBoundsChanged, 0u);
    EXPECT_EQ(Call(kSetSubsetBoundingBox, mesh, {4, 0, 0, 0, 1, 1, 1}), "");
    EXPECT_EQ(shape->GetState() & kObjectStateBoundsChanged, 0u);
    EXPECT_EQ(Call(kSetSubsetBoundingBox, mesh, {0, 2, 2, 2, -1, -1, -1}), "");
    EXPECT_NE(shape->GetState() & kObjectStateBoundsChanged, 0u);
    EXPECT_EQ(mesh->GetSubset(0)->GetBoundingBox().min.x, 2.0f);
    EXPECT_EQ(mesh->GetSubset(0)->GetBoundingBox().max.x, -1.0f);
    shape->UpdateChangedDescendants();
    ASSERT_EQ(shape->GetState() & kObjectStateBoundsChanged, 0u);
    EXPECT_EQ(Call(kUpdateBoundingVolumes, mesh, {}), "");
    EXPECT_NE(shape->GetState() & kObjectStateBoundsChanged, 0u);
    EXPECT_EQ(mesh->GetBoundingBox().max.x, 12.0f);
}

// The test's own memory handed over as a plug-in hands its memory: the address under the handle tag.
Q3VX::AIVariable Memory(const void* address) {
    Q3VX::AIVariable value;
    value.SetAddressValue(address);
    return value;
}

// The floats of a component of every vertex of the buffer, as "(a, b, c)" groups, read from its processor copy.
std::string Components(const GFXVertexBuffer& vertices, GFXVertexComponent component, uint32_t floats) {
    std::string text;
    for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v) {
        float values[3];
        std::memcpy(values, vertices.GetData() + v * vertices.GetStride() + vertices.GetComponentOffset(component),
                    floats * sizeof(float));
        text += "(";
        for (uint32_t f = 0; f < floats; ++f) text += (f > 0 ? ", " : "") + NumberText(values[f]);
        text += ")";
    }
    return text;
}

// Each slot of the vertex arrays and the mesh look-up holds its package's native under its identifier.
TEST_F(MeshNatives, VertexArrayAndLookUpSlotsReachTheirNatives) {
    const struct {
        uint32_t slot;
        uint32_t identifier;
    } slots[] = {{kGetResourceHandle, 0xC1022106u},
                 {kSetSubsetVertexPositions, 0x85030657u},
                 {kSetSubsetVertexNormals, 0xA32F193Eu},
                 {kSetSubsetVertexTexCoords, 0x315518DFu}};
    const ScriptAPIPackage& package = AIScriptAPI_Mesh::GetInstance();
    for (const auto& entry : slots) {
        EXPECT_EQ(Q3VX::kAIFunctionIdentifiers[entry.slot - 1].identifier, entry.identifier) << entry.slot;
        Q3VX::AINativeFunction native = nullptr;
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            if (package.GetNativeAt(i)->slot == entry.slot) native = package.GetNativeAt(i)->function;
        }
        ASSERT_NE(native, nullptr) << entry.slot;
        EXPECT_EQ(GetSlot(entry.slot), native) << entry.slot;
    }
}

// A mesh is found by its name as given once the factory holds it; one that lies on disk only is neither found nor
// loaded.
TEST_F(MeshNatives, ResourceHandleFindsOnlyLoadedMeshes) {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    ASSERT_TRUE(folder.MakeFolder("Resources/Meshes"));
    GFXMesh* saved = static_cast<GFXMesh*>(factory->CreateResource(kResourceTypeMesh, String("Rock")));
    ASSERT_NE(saved, nullptr);
    saved->AddSubset();
    ASSERT_TRUE(saved->Save(String()));
    saved->Release();
    ASSERT_FALSE(factory->IsResourceLoaded(kResourceTypeMesh, String("Rock")));
    for (const Q3VX::AIVariable& name : {PluginText("Rock"), PluginText(""), kNil, N(0)}) {
        EXPECT_EQ(Native(kGetResourceHandle, {name}), "nil");
    }
    EXPECT_FALSE(factory->IsResourceLoaded(kResourceTypeMesh, String("Rock"))) << "the look-up loaded the mesh";

    // Loaded from that file, it is found: the handle names it and reads as the mesh handle of the other natives.
    GFXMesh* rock = static_cast<GFXMesh*>(factory->GetResource(kResourceTypeMesh, String("Rock")));
    ASSERT_NE(rock, nullptr);
    m_meshes.push_back(rock);
    EXPECT_EQ(NativeHandle(kGetResourceHandle, {PluginText("Rock")}), rock);
    Q3VX::AIVariable results[2];
    ASSERT_EQ(CallSlot(kGetResourceHandle, {PluginText("Rock")}, results), 1);
    EXPECT_EQ(Native(kGetSubsetCount, {results[0]}), "1");
}

// The three copies write the component of a run of locked vertices from the plug-in's memory, nStride bytes apart
// (rounded down to a multiple of 4), and nothing else.
TEST_F(MeshNatives, VertexArraysAreCopiedIntoTheLockedVerticesOnly) {
    GFXMesh* mesh = NewEmptyMesh();
    GFXVertexBuffer& vertices =
        *AddVertices(*mesh, 4, kLockModeWrite, kGFXVertexFormatPositionNormalTexCoord2)->GetVertexBuffer();
    // Exactly the floats each copy may read, so that a read past them is a sanitizer error.
    const std::vector<float> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Q3VX::AIVariable memory = Memory(source.data());
    const auto copy = [&](uint32_t slot, std::initializer_list<float> numbers) {
        Arguments arguments = With(mesh, numbers);
        arguments.push_back(memory);
        EXPECT_EQ(Native(slot, arguments), "");
    };
    // Stride 14 reads 12 bytes apart, into vertices 1 to 3; stride 0 repeats the first.
    copy(kSetSubsetVertexPositions, {0, 1, 3, 14});
    EXPECT_EQ(Components(vertices, kGFXVertexPosition, 3), "(0, 0.5, -1)(1, 2, 3)(4, 5, 6)(7, 8, 9)");
    copy(kSetSubsetVertexNormals, {0, 0, 4, 0});
    EXPECT_EQ(Components(vertices, kGFXVertexNormal, 3), "(1, 2, 3)(1, 2, 3)(1, 2, 3)(1, 2, 3)");
    // Texture coordinates: set 1 leaves set 0 as it was.
    copy(kSetSubsetVertexTexCoords, {0, 1, 0, 4, 8});
    EXPECT_EQ(Components(vertices, kGFXVertexTexCoord1, 2), "(1, 2)(3, 4)(5, 6)(7, 8)");
    EXPECT_EQ(Components(vertices, kGFXVertexTexCoord0, 2), "(0, 1)(0.125, 0.875)(0.25, 0.75)(0.375, 0.625)");
    // Only the set's low 8 bits count: 257 is set 1.
    copy(kSetSubsetVertexTexCoords, {0, 257, 2, 2, 16});
    EXPECT_EQ(Components(vertices, kGFXVertexTexCoord1, 2), "(1, 2)(3, 4)(1, 2)(5, 6)");
    // A negative stride steps back from the address given.
    Arguments backwards = With(mesh, {0, 0, 2, -12});
    backwards.push_back(Memory(source.data() + 9));
    EXPECT_EQ(Native(kSetSubsetVertexPositions, backwards), "");
    EXPECT_EQ(Components(vertices, kGFXVertexPosition, 3), "(10, 11, 12)(7, 8, 9)(4, 5, 6)(7, 8, 9)");

    // A run is cut at the lock's end (a count of -1 is taken unsigned); vertices count from the lock's first.
    ASSERT_TRUE(vertices.Lock(kLockModeWrite, 1, 2, 0));
    copy(kSetSubsetVertexPositions, {0, 1, -1, 12});
    EXPECT_EQ(Components(vertices, kGFXVertexPosition, 3), "(10, 11, 12)(7, 8, 9)(1, 2, 3)(7, 8, 9)");
}

// Outside the rules nothing is written: no write lock, a run starting past the lock, no such subset or buffer, a
// component the format lacks, a texture set other than 0 to 2, no count, no memory.
TEST_F(MeshNatives, VertexArraysOutsideTheRulesChangeNothing) {
    GFXMesh* mesh = NewEmptyMesh();
    AddVertices(*mesh, 4, kLockModeWrite);
    GFXVertexBuffer& partial = *AddVertices(*mesh, 4, kLockModeNone)->GetVertexBuffer();
    ASSERT_TRUE(partial.Lock(kLockModeWrite, 2, 2, 0));
    AddVertices(*mesh, 4, kLockModeNone);
    AddVertices(*mesh, 4, kLockModeRead);
    AddVertices(*mesh, 4, kLockModeWrite, kGFXVertexFormatPositionColor);
    mesh->AddSubset();
    const std::vector<float> source(12, 9.0f);
    Q3VX::AIVariable low;
    low.SetAddressValue(reinterpret_cast<const void*>(uintptr_t{8}));
    const Q3VX::AIVariable memory = Memory(source.data());
    const struct {
        const char* what;
        float subset, first, count;
        Q3VX::AIVariable memory;
    } cases[] = {
        {"first vertex at the lock's count", 0, 4, 1, memory},
        {"first vertex -1", 0, -1, 1, memory},
        {"first vertex past a lock of two", 1, 2, 1, memory},
        {"unlocked", 2, 0, 1, memory},
        {"read lock", 3, 0, 1, memory},
        {"subset at the count", 6, 0, 1, memory},
        {"subset -1", -1, 0, 1, memory},
        {"no vertex buffer", 5, 0, 1, memory},
        {"no count", 0, 0, 0, memory},
        {"a null address", 0, 0, 1, Memory(nullptr)},
        {"an address in the lowest page", 0, 0, 1, low},
        {"a number", 0, 0, 1, N(1)},
    };
    const std::string before = Contents(*mesh);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        Arguments vectors = With(mesh, {entry.subset, entry.first, entry.count, 12});
        vectors.push_back(entry.memory);
        Arguments coordinates = With(mesh, {entry.subset, 0, entry.first, entry.count, 8});
        coordinates.push_back(entry.memory);
        EXPECT_EQ(Native(kSetSubsetVertexPositions, vectors), "");
        EXPECT_EQ(Native(kSetSubsetVertexNormals, vectors), "");
        EXPECT_EQ(Native(kSetSubsetVertexTexCoords, coordinates), "");
        EXPECT_EQ(Contents(*mesh), before);
    }
    // Normals and texture coordinates the format lacks; sets 1, 2 and 257 (set 1) missing, 3 and -1 no sets.
    const Arguments normals = {M(mesh), N(4), N(0), N(1), N(12), memory};
    EXPECT_EQ(Native(kSetSubsetVertexNormals, normals), "");
    for (float set : {1.0f, 2.0f, 3.0f, -1.0f, 257.0f}) {
        EXPECT_EQ(Native(kSetSubsetVertexTexCoords, {M(mesh), N(0), N(set), N(0), N(1), N(8), memory}), "") << set;
    }
    EXPECT_EQ(Native(kSetSubsetVertexTexCoords, {M(mesh), N(4), N(0), N(0), N(1), N(8), memory}), "");
    EXPECT_EQ(Contents(*mesh), before);
    // The same run inside the rules writes.
    EXPECT_EQ(Native(kSetSubsetVertexPositions, {M(mesh), N(4), N(0), N(1), N(12), memory}), "");
    EXPECT_NE(Contents(*mesh), before);
}

}  // namespace

}  // namespace MeshNativesTestFile
