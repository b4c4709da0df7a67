// Tests of the mesh package and the shape package's vertex colour buffers called from Lua through the AI host,
// on meshes that the scripts build from nothing behind mesh handles, on a shape of a scene showing a 24-vertex
// subset, and in a scene lit by a point light: levels of detail and index values, raw vertex access through locks
// (nothing outside the locked data is touched, which the sanitizer build checks), normals, morphs, bounds seen by
// the shapes showing the mesh, resource handles, and colour buffers edited, made dynamic and baked.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace MeshPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Builds, through the package alone, a new subset of the mesh holding the positions (a flat list of x, y, z) with
// the index list as its base index buffer (none for an empty list); answers the subset's number.
constexpr const char* kBuilder = R"(
function MeshTestBuild ( hMesh, tPositions, tIndices )
    local n = mesh.getSubsetCount ( hMesh )
    mesh.addSubset ( hMesh )
    mesh.createSubsetVertexBuffer ( hMesh, n, #tPositions / 3 )
    mesh.lockSubsetVertexBuffer ( hMesh, n, mesh.kLockModeWrite )
    for i = 0, #tPositions / 3 - 1 do
        mesh.setSubsetVertexPosition ( hMesh, n, i, tPositions[ 3 * i + 1 ], tPositions[ 3 * i + 2 ], tPositions[ 3 * i + 3 ] )
    end
    mesh.unlockSubsetVertexBuffer ( hMesh, n )
    if ( #tIndices > 0 ) then
        mesh.createSubsetIndexBuffer ( hMesh, n, 0, #tIndices )
        mesh.lockSubsetIndexBuffer ( hMesh, n, 0, mesh.kLockModeWrite )
        for i = 1, #tIndices do mesh.setSubsetIndexValue ( hMesh, n, 0, i - 1, tIndices[ i ] ) end
        mesh.unlockSubsetIndexBuffer ( hMesh, n, 0 )
    end
    return n
end
-- Two triangles at a right angle sharing the edge of vertices 0 and 1.
MeshTestFold = { 0, 0, 0,  1, 0, 0,  0, 1, 0,  0, 0, 1 }
MeshTestFoldIndices = { 0, 1, 2,  0, 3, 1 }
)";

// Fixture whose SetUp leaves two meshes and two objects behind Lua globals: hMesh without subsets,
// hBoxMesh with one subset, hBox showing hBoxMesh, and hDummy. C++ keeps pointers to the first
// three, so a test can edit through scripts and then inspect the same mesh or shape directly.
class MeshPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Mesh::GetInstance());
        // The scripts also call the shape and object tables, so both packages are registered
        // beside the mesh package before the first script runs.
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Shape::GetInstance()));
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Object::GetInstance()));
        SetUpScene();
        // Leaves MeshTestBuild and the MeshTestFold lists as Lua globals for the later scripts of
        // the same test. The chunk only defines them, so it needs no mesh handle yet; the mesh
        // functions run when a test calls MeshTestBuild.
        Run(kBuilder);
        empty = NewMesh("hMesh");
        // The shape's mesh: subset 0 of 24 vertices and 36 indices.
        box = NewMesh("hBoxMesh");
        GFXVertexBuffer* vertices = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 24,
                                            &vertices));
        // The subset must hold a reference of its own, since the local one is released on the next
        // line while later scripts still lock and edit this buffer.
        box->AddSubset()->SetVertexBuffer(vertices);
        vertices->Release();
        shape = NewObject("hBox", kTypeShape);
        // Instance() dereferences the shape's mesh instance unchecked, so the shape has to be
        // given its mesh before a test calls it.
        ASSERT_TRUE(shape->GetShapeAttributes()->SetMesh(box));
        // A valid object handle of the wrong type: tests pass it where a mesh or a shape is
        // expected and want false back.
        NewObject("hDummy", kTypeDummy);
    }
    void TearDown() override {
        // The base fixture is torn down first, so the meshes are still alive for whatever it does
        // with the shape and the handles; the test's own references go last.
        ObjectPackageFixture::TearDown();
        for (GFXMesh* mesh : meshes) mesh->Release();
    }
    // An empty mesh behind a handle of that name; released after the test.
    GFXMesh* NewMesh(const char* name) {
        GFXMesh* mesh = GFXMesh::Create();
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // so does not compile in a function that returns a pointer.
        EXPECT_NE(mesh, nullptr);
        // Hands the reference from Create to the list, so callers of NewMesh must not release the
        // result themselves.
        meshes.push_back(mesh);
        SetHandle(name, kAIHandleKindMesh, mesh);
        return mesh;
    }
    GFXMeshInstance& Instance() const { return *shape->GetShapeAttributes()->GetMeshInstance(); }

    // One owned reference per entry, released in TearDown. A mesh made some other way, such as
    // "Rock" in the resource test, is pushed here too instead of being released by hand.
    std::vector<GFXMesh*> meshes;
    GFXMesh* empty = nullptr;
    GFXMesh* box = nullptr;
    // Not released by this class, unlike the meshes.
    Object* shape = nullptr;
};

// Checks the package's tables by position, then compares its constants in order with the "mesh"
// rows of the plugin table. Adding a function or constant, or moving one, means updating the
// counts and indexes here.
TEST_F(MeshPackage, TablesHoldTheirEntriesAndConstantsMatchThePluginRows) {
    const ScriptAPIPackage& package = AIScriptAPI_Mesh::GetInstance();
    // An ASSERT, because the look-ups below go up to index 35, the last of 36; a shorter table
    // stops the test here.
    ASSERT_EQ(package.GetFunctionCount(), 36u);
    EXPECT_STREQ(package.GetFunctionAt(19)->name, "setSubsetVertexPosition");
    EXPECT_STREQ(package.GetFunctionAt(35)->name, "getResourceHandle");
    ASSERT_EQ(package.GetConstantCount(), 4u);
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    uint32_t row = 0;
    // Writing i + 1 < count leaves the last row unread and stays correct for a count of 0, where
    // count - 1 would wrap around in unsigned arithmetic.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (std::strcmp(rows[i].package, "mesh") != 0) continue;
        // Stops a fifth "mesh" row from indexing past the package's four constants.
        ASSERT_LT(row, package.GetConstantCount());
        const ScriptAPIConstant* constant = package.GetConstantAt(row++);
        EXPECT_STREQ(rows[i].name, constant->name);
        EXPECT_EQ(rows[i].value.GetNumberValue(), constant->value.GetNumberValue()) << constant->name;
        // row was already advanced by the look-up above, so 4 here means the fourth constant, at
        // index 3: that one must carry flag 1 and the first three flag 0.
        EXPECT_EQ(constant->flag, row == 4 ? 1u : 0u) << constant->name;
    }
    // The loop alone would also pass with too few "mesh" rows, or none; this makes sure that each
    // of the four constants was compared.
    EXPECT_EQ(row, 4u);
    // The modes combine as bits: read 1 and write 2 give read-write 3, and kLockReadWrite is a
    // second name for the same value.
    RunCases(R"(
        return {
            { "constants", function ( ) return mesh.kLockModeRead, mesh.kLockModeWrite, mesh.kLockModeReadWrite,
              mesh.kLockReadWrite end, "1, 2, 3, 3" },
        }
    )");
}

// The cases share one subset and run as a sequence, each starting from the levels the previous one
// left, so they can't be reordered or removed singly. Level 0 is the base buffer and counts as one
// in getSubsetLODCount. A new level must follow directly on the existing ones: with levels 0 to 2
// present, creating level 4 fails and the count stays 3.
TEST_F(MeshPackage, LevelsOfDetailAreNumberedApartFromTheBaseBuffer) {
    // Values are cut to the index size: 70000 in a 2-byte buffer reads back as 70000 - 65536 =
    // 4464, in a 4-byte buffer it stays 70000, and 4294967297 (2^32 + 1) becomes 1. Destroying
    // level 2 empties it but keeps its place, so the count stays 3 with 0 indices there. Without a
    // base the count reads 0 although level 1 survives; level 2 can then be created again, but
    // level 3 is refused. Bad subset numbers, such as -1, 2 ^ 31 or the NaN from 0 / 0, give 0 or
    // false.
    RunCases(R"(
        return {
            { "no index buffer", function ( ) mesh.addSubset ( hMesh ) mesh.createSubsetVertexBuffer ( hMesh, 0, 24 )
              return mesh.getSubsetCount ( hMesh ), mesh.getSubsetVertexCount ( hMesh, 0 ),
                     mesh.getSubsetLODCount ( hMesh, 0 ), mesh.createSubsetIndexBuffer ( hMesh, 0, 1, 3 ) end,
              "1, 24, 0, false" },
            { "the base", function ( ) return mesh.createSubsetIndexBuffer ( hMesh, 0, 0, 36 ),
              mesh.getSubsetLODCount ( hMesh, 0 ), mesh.getSubsetIndexCount ( hMesh, 0, 0 ) end, "true, 1, 36" },
            { "level 1 appended", function ( ) return mesh.createSubsetIndexBuffer ( hMesh, 0, 1, 18 ),
              mesh.getSubsetLODCount ( hMesh, 0 ), mesh.getSubsetIndexCount ( hMesh, 0, 1 ) end, "true, 2, 18" },
            { "level 2 of 32-bit indices", function ( ) return mesh.createSubsetIndexBuffer ( hMesh, 0, 2, 6, true, 0.2 ),
              mesh.createSubsetIndexBuffer ( hMesh, 0, 4, 3 ), mesh.getSubsetLODCount ( hMesh, 0 ) end, "true, false, 3" },
            { "index values", function ( )
              mesh.lockSubsetIndexBuffer ( hMesh, 0, 1, mesh.kLockModeReadWrite )
              mesh.lockSubsetIndexBuffer ( hMesh, 0, 2, mesh.kLockModeReadWrite )
              mesh.setSubsetIndexValue ( hMesh, 0, 1, 17, 70000 )
              mesh.setSubsetIndexValue ( hMesh, 0, 2, 5, 70000 )
              mesh.setSubsetIndexValue ( hMesh, 0, 2, 4, 4294967297 )
              return mesh.getSubsetIndexValue ( hMesh, 0, 1, 17 ), mesh.getSubsetIndexValue ( hMesh, 0, 2, 5 ),
                     mesh.getSubsetIndexValue ( hMesh, 0, 2, 4 ) end, "4464, 70000, 1" },
            { "indexes outside the lock", function ( )
              mesh.setSubsetIndexValue ( hMesh, 0, 1, 18, 9 ) mesh.setSubsetIndexValue ( hMesh, 0, 1, -1, 9 )
              mesh.setSubsetIndexValue ( hMesh, 0, 1, 2 ^ 31, 9 )
              local nPast = mesh.getSubsetIndexValue ( hMesh, 0, 1, 18 )
              mesh.unlockSubsetIndexBuffer ( hMesh, 0, 1 ) mesh.unlockSubsetIndexBuffer ( hMesh, 0, 2 )
              mesh.setSubsetIndexValue ( hMesh, 0, 1, 0, 9 )
              return nPast, mesh.getSubsetIndexValue ( hMesh, 0, 1, 0 ), mesh.getSubsetIndexValue ( hMesh, 0, 1, 17 ),
                     mesh.getSubsetIndexValue ( hMesh, 0, 7, 0 ) end, "nil, nil, nil, nil" },
            { "level 2 of two destroyed", function ( ) mesh.destroySubsetIndexBuffer ( hMesh, 0, 2 )
              return mesh.getSubsetLODCount ( hMesh, 0 ), mesh.getSubsetIndexCount ( hMesh, 0, 2 ),
                     mesh.getSubsetIndexCount ( hMesh, 0, 1 ) end, "3, 0, 18" },
            { "without base the last level is replaced", function ( ) mesh.destroySubsetIndexBuffer ( hMesh, 0, 0 )
              local nWithoutBase = mesh.getSubsetLODCount ( hMesh, 0 )
              return nWithoutBase, mesh.createSubsetIndexBuffer ( hMesh, 0, 2, 9 ), mesh.createSubsetIndexBuffer ( hMesh, 0, 3, 9 ),
                     mesh.getSubsetIndexCount ( hMesh, 0, 2 ) end, "0, true, false, 9" },
            { "dynamic index buffers", function ( ) mesh.setSubsetIndexBufferDynamic ( hMesh, 0, 2, true )
              return mesh.isSubsetIndexBufferDynamic ( hMesh, 0, 2 ), mesh.isSubsetIndexBufferDynamic ( hMesh, 0, 1 ),
                     mesh.isSubsetIndexBufferDynamic ( hMesh, 0, 0 ) end, "true, false, false" },
            { "every index buffer dropped", function ( ) mesh.destroySubsetIndexBuffers ( hMesh, 0, false )
              return mesh.getSubsetLODCount ( hMesh, 0 ), mesh.getSubsetIndexCount ( hMesh, 0, 1 ),
                     mesh.getSubsetVertexCount ( hMesh, 0 ) end, "0, 0, 24" },
            { "bad look-ups", function ( ) return mesh.getSubsetIndexCount ( hMesh, -1, 0 ), mesh.getSubsetLODCount ( hMesh, 1 ),
              mesh.getSubsetCount ( hBox ), mesh.addSubset ( hDummy ), mesh.createSubsetIndexBuffer ( hMesh, 2 ^ 31, 0, 3 ),
              mesh.createSubsetVertexBuffer ( hUser, 0, 3 ), mesh.isSubsetVertexBufferDynamic ( hMesh, 0 / 0 ) end,
              "0, 0, 0, false, false, false, false" },
        }
    )");
    // The last cases dropped the index buffers but kept the subset and its 24 vertices, so the
    // pointer taken here stays good for the levels the next script creates.
    const GFXMeshSubset* subset = empty->GetSubset(0);
    ASSERT_NE(subset, nullptr);
    EXPECT_EQ(subset->GetLODCount(), 0u);
    // The thresholds: 1 / (1 + level) unless given.
    Run("mesh.createSubsetIndexBuffer ( hMesh, 0, 0, 3 ) mesh.createSubsetIndexBuffer ( hMesh, 0, 1, 3 ) "
        "mesh.createSubsetIndexBuffer ( hMesh, 0, 2, 3, false, 0.125 ) "
        "mesh.createSubsetIndexBuffer ( hMesh, 0, 3, 3, nil, nil )");
    // On the C++ side the base is not counted: levels 0 to 3 were created, yet the count is 3, and
    // GetLOD(i) is script level i + 1.
    ASSERT_EQ(subset->GetLODCount(), 3u);
    // Level 1 was created without a threshold: 1 / (1 + 1) = 0.5. By the same rule level 3 would
    // get 0.25, which is how the last check tells an explicit nil from a missing argument.
    EXPECT_FLOAT_EQ(subset->GetLOD(0).threshold, 0.5f);
    EXPECT_FLOAT_EQ(subset->GetLOD(1).threshold, 0.125f);
    // Passing false as the fifth argument gives 2-byte indices, the same as leaving it out.
    EXPECT_EQ(subset->GetLOD(1).indexBuffer->GetIndexSize(), 2u);
    EXPECT_EQ(subset->GetLOD(2).threshold, 0.0f);  // an explicit nil counts as an argument
}

// Reads and writes through the package need an open lock, and writes also need its write mode.
// Locks stay open from one case to the next: the read lock of the first case is still held in the
// second and is then replaced by a read-write lock without an unlock between, so the order of the
// cases matters.
TEST_F(MeshPackage, VerticesAreReadAndWrittenOnlyInsideTheLock) {
    // The build call runs once, before the table is returned, so n is 0. Lua cuts a call to one
    // value unless it is last in the list, hence four nils from three texture coordinate reads (1
    // + 1 + 2) and four from a position and a normal read (1 + 3). Reads past the three vertices
    // give nil and writes there are dropped. updateBoundingVolumes closes the script's lock
    // itself, so the read after it gives nil although nothing was unlocked.
    RunCases(R"(
        local n = MeshTestBuild ( hMesh, { 1, 2, 3,  4, 5, 6,  7, 8, 9 }, { } )
        return {
            { "positions written at creation", function ( ) mesh.lockSubsetVertexBuffer ( hMesh, n, mesh.kLockModeRead )
              return mesh.getSubsetVertexPosition ( hMesh, n, 2 ) end, "7, 8, 9" },
            { "a read lock takes no writes", function ( ) mesh.setSubsetVertexNormal ( hMesh, n, 1, 0, 1, 0 )
              mesh.setSubsetVertexPosition ( hMesh, n, 2, 9, 9, 9 )
              local i, j, k = mesh.getSubsetVertexNormal ( hMesh, n, 1 )
              return i, j, k, mesh.getSubsetVertexPosition ( hMesh, n, 2 ) end, "0, 0, 0, 7, 8, 9" },
            { "normal and texture coordinates", function ( )
              mesh.lockSubsetVertexBuffer ( hMesh, n, mesh.kLockModeReadWrite )
              mesh.setSubsetVertexNormal ( hMesh, n, 1, 0, 1, 0 )
              mesh.setSubsetVertexTexCoord ( hMesh, n, 1, 0, 0.25, 0.75 )
              local i, j, k = mesh.getSubsetVertexNormal ( hMesh, n, 1 )
              return i, j, k, mesh.getSubsetVertexTexCoord ( hMesh, n, 1, 0 ) end, "0, 1, 0, 0.25, 0.75" },
            { "sets the format lacks", function ( ) mesh.setSubsetVertexTexCoord ( hMesh, n, 1, 2, 9, 9 )
              return mesh.getSubsetVertexTexCoord ( hMesh, n, 1, 1 ), mesh.getSubsetVertexTexCoord ( hMesh, n, 1, 2 ),
                     mesh.getSubsetVertexTexCoord ( hMesh, n, 1, -1 ) end, "nil, nil, nil, nil" },
            { "vertices past the count", function ( ) mesh.setSubsetVertexPosition ( hMesh, n, 3, 9, 9, 9 )
              mesh.setSubsetVertexNormal ( hMesh, n, -1, 9, 9, 9 ) mesh.setSubsetVertexPosition ( hMesh, n, 2 ^ 31, 9, 9, 9 )
              local x = mesh.getSubsetVertexPosition ( hMesh, n, 3 )
              return x, mesh.getSubsetVertexNormal ( hMesh, n, 2 ^ 32 - 256 ) end, "nil, nil, nil, nil" },
            { "outside a lock", function ( ) mesh.unlockSubsetVertexBuffer ( hMesh, n )
              mesh.setSubsetVertexPosition ( hMesh, n, 0, 9, 9, 9 )
              return mesh.getSubsetVertexPosition ( hMesh, n, 0 ) end, "nil, nil, nil" },
            { "an empty buffer does not lock", function ( ) mesh.addSubset ( hMesh ) mesh.createSubsetVertexBuffer ( hMesh, 1, 0 )
              return mesh.lockSubsetVertexBuffer ( hMesh, 1, mesh.kLockModeWrite ), mesh.lockSubsetVertexBuffer ( hMesh, 2, 2 ),
                     mesh.getSubsetVertexPosition ( hMesh, 1, 0 ) end, "false, false, nil, nil, nil" },
            { "bounds update ends the script's lock", function ( ) mesh.lockSubsetVertexBuffer ( hMesh, n, mesh.kLockModeWrite )
              mesh.updateBoundingVolumes ( hMesh )
              return mesh.getSubsetVertexPosition ( hMesh, n, 0 ) end, "nil, nil, nil" },
            { "dynamic vertex buffer", function ( ) mesh.setSubsetVertexBufferDynamic ( hMesh, n, true )
              local bDynamic = mesh.isSubsetVertexBufferDynamic ( hMesh, n )
              mesh.setSubsetVertexBufferDynamic ( hMesh, n, false )
              return bDynamic, mesh.isSubsetVertexBufferDynamic ( hMesh, n ) end, "true, false" },
            { "subsets removed", function ( ) mesh.destroySubsetVertexBuffer ( hMesh, 1 ) mesh.removeSubset ( hMesh, 7 )
              local nVertices = mesh.getSubsetVertexCount ( hMesh, 1 )
              mesh.removeSubset ( hMesh, 1 )
              return nVertices, mesh.getSubsetCount ( hMesh ) end, "0, 1" },
        }
    )");
    // The bytes around what the script wrote stayed as they were.
    const GFXVertexBuffer* vertices = empty->GetSubset(0)->GetVertexBuffer();
    ASSERT_NE(vertices, nullptr);
    // Eight floats make up one vertex of this format: three for the position, three for the normal
    // and two for the texture coordinates.
    float vertex[8];
    // One stride past the start is vertex 1, the one whose normal and texture coordinates the
    // script set.
    std::memcpy(vertex, vertices->GetData() + vertices->GetStride(), sizeof(vertex));
    // The position comes from the build call, the rest from the read-write case. These numbers
    // have exact float forms, so they can be compared without a tolerance.
    const float expected[8] = {4, 5, 6, 0, 1, 0, 0.25f, 0.75f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(vertex[i], expected[i]) << i;
    std::memcpy(vertex, vertices->GetData(), sizeof(vertex));
    // Vertex 0 keeps the x it was built with, which shows that the attempt to write 9 after the
    // unlock had no effect; its normal, checked next, was not touched by the write to vertex 1.
    EXPECT_EQ(vertex[0], 1.0f);
    EXPECT_EQ(vertex[3], 0.0f);
}

// The normals part uses two copies of a fold whose triangles face (0, 0, 1) and (0, 1, 0). At
// 178.5 degrees each corner gets its own vertex, 2 * 3 = 6, and the level count falls from 2 to 1.
// At 178.6 degrees the 4 shared vertices and both levels stay, and vertex 0 gets the normalized
// sum (0, 1, 1) / sqrt(2), about (0, 0.7071, 0.7071).
TEST_F(MeshPackage, NormalsMorphsAndResourceHandles) {
    // "Rock" is loaded (two subsets); "Nowhere" is not, and asking for it loads nothing.
    ResourceFactory* factory = GetResourceFactory();
    GFXMesh* rock = static_cast<GFXMesh*>(factory->CreateResource(kResourceTypeMesh, String("Rock")));
    ASSERT_NE(rock, nullptr);
    // The reference from CreateResource joins the list, so TearDown releases this mesh with the
    // others.
    meshes.push_back(rock);
    // Two subsets give the script something to recognise the mesh by: the handle it gets for
    // "Rock" must report a count of 2.
    rock->AddSubset();
    rock->AddSubset();
    // In the morph cases vertex 0 goes from z 0 in the base to z 4 in the target. Factor 2 is
    // limited to 1 and gives z 4; the absolute form takes a distance, so 1 gives z 1 instead of
    // the full 4. Base and target have two vertices and the destination three, so its third keeps
    // x 5. Into returns x, y, z of vertex 0 and then only the x of vertices 1 and 2. The
    // out-of-range case must return exactly what the case before it left.
    RunCases(R"(
        local nFace = MeshTestBuild ( hMesh, MeshTestFold, MeshTestFoldIndices )
        local nSmooth = MeshTestBuild ( hMesh, MeshTestFold, MeshTestFoldIndices )
        for _, n in ipairs ( { nFace, nSmooth } ) do mesh.createSubsetIndexBuffer ( hMesh, n, 1, 3 ) end
        local nBase = MeshTestBuild ( hMesh, { 0, 0, 0,  1, 1, 1 }, { } )
        local nTarget = MeshTestBuild ( hMesh, { 0, 0, 4,  1, 1, 1 }, { } )
        local nInto = MeshTestBuild ( hMesh, { 5, 5, 5,  5, 5, 5,  5, 5, 5 }, { } )
        local function Into ( )
            mesh.lockSubsetVertexBuffer ( hMesh, nInto, mesh.kLockModeRead )
            local x, y, z = mesh.getSubsetVertexPosition ( hMesh, nInto, 0 )
            local nNext = mesh.getSubsetVertexPosition ( hMesh, nInto, 1 )
            local nLast = mesh.getSubsetVertexPosition ( hMesh, nInto, 2 )
            mesh.unlockSubsetVertexBuffer ( hMesh, nInto )
            return x, y, z, nNext, nLast
        end
        return {
            { "178.5 degrees: face normals de-index", function ( ) mesh.computeSubsetVertexNormals ( hMesh, nFace, 178.5 )
              return mesh.getSubsetVertexCount ( hMesh, nFace ), mesh.getSubsetLODCount ( hMesh, nFace ) end, "6, 1" },
            { "178.6 degrees: smoothed in place", function ( ) mesh.computeSubsetVertexNormals ( hMesh, nSmooth, 178.6 )
              mesh.lockSubsetVertexBuffer ( hMesh, nSmooth, mesh.kLockModeRead )
              local i, j, k = mesh.getSubsetVertexNormal ( hMesh, nSmooth, 0 )
              mesh.unlockSubsetVertexBuffer ( hMesh, nSmooth )
              return mesh.getSubsetVertexCount ( hMesh, nSmooth ), mesh.getSubsetLODCount ( hMesh, nSmooth ), i, j, k end,
              { 4, 2, 0, 0.7071068, 0.7071068 } },
            { "factor 2 acts as 1", function ( ) mesh.morphSubsetVertexPositions ( hMesh, nInto, hMesh, nBase, hMesh, nTarget, 2 )
              return Into ( ) end, "0, 0, 4, 1, 5" },
            { "distance 0 copies the base", function ( )
              mesh.morphSubsetVertexPositionsAbsolute ( hMesh, nInto, hMesh, nBase, hMesh, nTarget, 0 ) return Into ( ) end,
              "0, 0, 0, 1, 5" },
            { "distance 1 moves one unit", function ( )
              mesh.morphSubsetVertexPositionsAbsolute ( hMesh, nInto, hMesh, nBase, hMesh, nTarget, 1 ) return Into ( ) end,
              "0, 0, 1, 1, 5" },
            { "subsets out of range do nothing", function ( )
              mesh.morphSubsetVertexPositions ( hMesh, nInto, hMesh, nBase, hMesh, 99, 1 )
              mesh.morphSubsetVertexPositions ( hMesh, -1, hMesh, nBase, hMesh, nTarget, 1 )
              mesh.morphSubsetVertexNormals ( hMesh, nInto, hMesh, 2 ^ 31, hMesh, nTarget, 1 )
              mesh.morphSubsetVertexTangents ( hMesh, nInto, hUser, nBase, hMesh, nTarget, 1 )
              mesh.addSubset ( hMesh )
              mesh.morphSubsetVertexPositions ( hMesh, mesh.getSubsetCount ( hMesh ) - 1, hMesh, nBase, hMesh, nTarget, 1 )
              return Into ( ) end, "0, 0, 1, 1, 5" },
            { "a mesh not loaded", function ( ) return mesh.getResourceHandle ( "Nowhere" ), mesh.getResourceHandle ( ),
              mesh.getResourceHandle ( "" ) end, "nil, nil, nil" },
            { "a loaded mesh", function ( ) local h = mesh.getResourceHandle ( "Rock" )
              return h, mesh.getSubsetCount ( h ) end, "handle, 2" },
        }
    )");
    // The failed look-up must not have loaded or registered the mesh as a side effect.
    EXPECT_FALSE(factory->IsResourceLoaded(kResourceTypeMesh, String("Nowhere")));
}

// Vertex edits alone leave the bounds as they are; a script has to call updateBoundingVolumes or
// set a box before the shapes showing the mesh report something new.
TEST_F(MeshPackage, ShapesShowingTheMeshReportItsNewBounds) {
    // The shape lies in a group, so that the refresh marks a parent too.
    Object* group = NewObject("hGroup", kTypeGroup);
    shape->SetParent(group, false);
    // Vertices 5 and 6 are the two extremes, so the update gives exactly (2, 3, 4) and (-1, -1,
    // -1). The box set by hand then replaces that one instead of growing it: y falls from 3 to 1
    // although vertex 5 still lies at 3. It reaches the shape without a further update call.
    RunCases(R"(
        return {
            { "before: an object's least box", function ( ) return object.getBoundingBoxMax ( hBox ) end,
              "0.5, 0.5, 0.5" },
            { "edits alone change nothing", function ( ) mesh.lockSubsetVertexBuffer ( hBoxMesh, 0, mesh.kLockModeWrite )
              mesh.setSubsetVertexPosition ( hBoxMesh, 0, 5, 2, 3, 4 )
              mesh.setSubsetVertexPosition ( hBoxMesh, 0, 6, -1, -1, -1 )
              mesh.unlockSubsetVertexBuffer ( hBoxMesh, 0 )
              return object.getBoundingBoxMax ( hBox ) end, "0.5, 0.5, 0.5" },
            { "after the update", function ( ) mesh.updateBoundingVolumes ( hBoxMesh )
              local x, y, z = object.getBoundingBoxMax ( hBox )
              return x, y, z, object.getBoundingBoxMin ( hBox ) end, "2, 3, 4, -1, -1, -1" },
            { "a subset's box set", function ( ) mesh.setSubsetBoundingBox ( hBoxMesh, 0, 0, 0, 0, 8, 1, 1 )
              return object.getBoundingBoxMax ( hBox ) end, "8, 1, 1" },
        }
    )");
}

// The colours belong to the shape's instance, not to the mesh, and the buffer takes its size from
// the subset's 24 vertices. Creating one for subset 1, which the mesh lacks, fails.
TEST_F(MeshPackage, VertexColourBuffersOfAShapeSubset) {
    // Each channel keeps the low 8 bits of its whole part: 300 becomes 44, 0.9 becomes 0, -1
    // becomes 255 and 256 becomes 0. The read lock taken in the second case stays open into the
    // third, where vertex 24, one past the end, reads as nil; after the unlock even vertex 5 does.
    // That makes five nils, one from r and four from the last call.
    RunCases(R"(
        return {
            { "created", function ( ) return shape.createMeshSubsetVertexColorBuffer ( hBox, 0 ),
              shape.getMeshSubsetVertexColorCount ( hBox, 0 ), shape.createMeshSubsetVertexColorBuffer ( hBox, 1 ),
              shape.isMeshSubsetVertexColorBufferDynamic ( hBox, 0 ) end, "true, 24, false, false" },
            { "written and read back", function ( ) shape.lockMeshSubsetVertexColorBuffer ( hBox, 0, shape.kLockModeWrite )
              shape.setMeshSubsetVertexColor ( hBox, 0, 5, 255, 128, 0, 255 )
              shape.setMeshSubsetVertexColor ( hBox, 0, 6, 300, 0.9, -1, 256 )
              shape.unlockMeshSubsetVertexColorBuffer ( hBox, 0 )
              local bLocked = shape.lockMeshSubsetVertexColorBuffer ( hBox, 0, shape.kLockModeRead )
              local r, g, b, a = shape.getMeshSubsetVertexColor ( hBox, 0, 5 )
              return bLocked, r, g, b, a, shape.getMeshSubsetVertexColor ( hBox, 0, 6 ) end,
              "true, 255, 128, 0, 255, 44, 0, 255, 0" },
            { "vertices outside the lock", function ( ) shape.setMeshSubsetVertexColor ( hBox, 0, 24, 1, 1, 1, 1 )
              shape.setMeshSubsetVertexColor ( hBox, 0, -1, 1, 1, 1, 1 ) shape.setMeshSubsetVertexColor ( hBox, 0, 2 ^ 31, 1, 1, 1, 1 )
              local r = shape.getMeshSubsetVertexColor ( hBox, 0, 24 )
              shape.unlockMeshSubsetVertexColorBuffer ( hBox, 0 )
              return r, shape.getMeshSubsetVertexColor ( hBox, 0, 5 ) end, "nil, nil, nil, nil, nil" },
            { "no buffer", function ( ) return shape.lockMeshSubsetVertexColorBuffer ( hBox, 1, 3 ),
              shape.lockMeshSubsetVertexColorBuffer ( hDummy, 0, 3 ), shape.getMeshSubsetVertexColorCount ( hBox, -1 ),
              shape.isMeshSubsetVertexColorBufferDynamic ( hUser, 0 ) end, "false, false, 0, false" },
            { "dynamic", function ( ) shape.setMeshSubsetVertexColorBufferDynamic ( hBox, 0, true )
              return shape.isMeshSubsetVertexColorBufferDynamic ( hBox, 0 ) end, "true" },
            { "destroyed", function ( ) shape.destroyMeshSubsetVertexColorBuffer ( hBox, 0 )
              return shape.getMeshSubsetVertexColorCount ( hBox, 0 ), shape.lockMeshSubsetVertexColorBuffer ( hBox, 0, 3 ) end,
              "0, false" },
        }
    )");
    // Destroying the subset's colour buffer must also clear this option on the instance. The mask
    // leaves its other options out of the check.
    EXPECT_EQ(Instance().GetOptions() & GFXMeshInstance::kOptionVertexColors, 0u);
    // A shape in no scene bakes nothing.
    Object* loose = KernelServices::GetObjectFactory()->CreateObject(kTypeShape, 0);
    ASSERT_NE(loose, nullptr);
    ASSERT_TRUE(loose->GetShapeAttributes()->SetMesh(box));
    SetHandle("hLoose", kAIHandleKindObject, loose);
    // Creating the buffer needs a mesh but no scene. Its success matters for the next line, since
    // baking also returns false when there is no buffer.
    EXPECT_EQ(ScriptCaseTable::Call(Lua(), "shape", "createMeshSubsetVertexColorBuffer", "hLoose, 0"), "true");
    EXPECT_EQ(ScriptCaseTable::Call(Lua(), "shape", "computeMeshSubsetVertexColors", "hLoose, 0"), "false");
    // This object came straight from the factory, so the test releases it here; hLoose is not used
    // after this point.
    loose->Release();
}

// The numbers are chosen so that the lamp is the sole source of light on vertex 0 and meets it
// head on; the result then depends on the distance alone.
TEST_F(MeshPackage, StaticLightsAreBakedIntoTheColours) {
    // Vertex 0 at the origin facing up, half the light's range below it; a black ambient.
    scene->GetSettings().ambientColor = 0x000000FFu;
    Resource* made = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&made));
    GFXMaterial* lit = static_cast<GFXMaterial*>(made);
    lit->SetBakedLighting(true);
    // White ambient times the scene's black ambient adds nothing, and neither does the zero
    // emissive colour; the white diffuse colour passes the lamp's light on unchanged.
    lit->SetAmbientColor(0xFFFFFFFFu);
    lit->SetEmissiveColor(0);
    lit->SetDiffuseColor(0xFFFFFFFFu);
    ASSERT_TRUE(Instance().SetSubsetMaterial(0, lit));
    // The mesh instance has to keep the material alive from here on, as baking reads it later.
    lit->Release();
    Object* lamp = NewObject("hLamp", kTypeLight);
    // Adds the visible bit and keeps the flags the lamp already has, while the light's own flags
    // are replaced as a whole further down.
    lamp->SetFlags(lamp->GetFlags() | kObjectVisible);
    ObjectLightAttributes* light = lamp->GetLightAttributes();
    light->SetKind(1);
    // With the lamp 5 units above the origin, a range of 10 puts vertex 0 at exactly half the
    // range.
    light->SetRange(10.0f);
    light->SetFlags(kLightActive);
    light->SetColor(0xFFFFFFFFu);
    lamp->GetTransform().SetTranslation(Vector3(0, 5, 0), kGlobalSpace);
    // Run after the move, so that the bake works with the lamp's new position.
    lamp->UpdateHierarchyTransforms(true);
    // The first case fails for want of a colour buffer alone, as material and lamp are ready. In
    // the second, the normal (0, 1, 0) points straight at the lamp, so the angle takes nothing
    // away. The expected 191 is 0.75 * 255 = 191.25 cut to a whole number, which agrees with a
    // falloff of 1 - (5 / 10)^2. Another range or height for the lamp needs a new expected value.
    RunCases(R"(
        return {
            { "without buffer", function ( ) return shape.computeMeshSubsetVertexColors ( hBox, 0 ) end, "false" },
            { "baked", function ( ) mesh.lockSubsetVertexBuffer ( hBoxMesh, 0, mesh.kLockModeWrite )
              mesh.setSubsetVertexNormal ( hBoxMesh, 0, 0, 0, 1, 0 )
              mesh.unlockSubsetVertexBuffer ( hBoxMesh, 0 )
              shape.createMeshSubsetVertexColorBuffer ( hBox, 0 )
              local bBaked = shape.computeMeshSubsetVertexColors ( hBox, 0 )
              shape.lockMeshSubsetVertexColorBuffer ( hBox, 0, shape.kLockModeRead )
              local r, g, b = shape.getMeshSubsetVertexColor ( hBox, 0, 0 )
              shape.unlockMeshSubsetVertexColorBuffer ( hBox, 0 )
              return bBaked, r, g, b end, "true, 191, 191, 191" },
        }
    )");
}

}  // namespace

}  // namespace MeshPackageTestFile
