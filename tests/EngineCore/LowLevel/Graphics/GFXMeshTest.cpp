// Meshes and their subsets: hand-written mesh files of old versions, the round trip of a skinned mesh through its
// file, skeleton binding and its warnings, subset records of every version, damaged files, and the subset list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "MeshFileFixtures.h"

namespace GFXMeshTestFile {

namespace {

using namespace Nalvora::EngineCore;
using MeshFileFixtures::Bytes;
using MeshFileFixtures::Format1Record;
using MeshFileFixtures::Index16Record;
using MeshFileFixtures::RecordFile;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;

// Joints are known by the CRC32 of their name, so the tests compute the same key for a skeleton, a
// subset and a hand-written file.
uint32_t Key(const char* name) { return CRC32::ComputeText(name); }

// Compares component by component, so a failure names the one that is off. The checks are
// non-fatal and leave the caller running.
void ExpectBox(const Box& box, const Vector3& min, const Vector3& max) {
    EXPECT_FLOAT_EQ(box.min.x, min.x);
    EXPECT_FLOAT_EQ(box.min.y, min.y);
    EXPECT_FLOAT_EQ(box.min.z, min.z);
    EXPECT_FLOAT_EQ(box.max.x, max.x);
    EXPECT_FLOAT_EQ(box.max.y, max.y);
    EXPECT_FLOAT_EQ(box.max.z, max.z);
}

// A null buffer, or one without data, gives an empty string, so two subsets that both lack the
// buffer compare equal. The length is passed explicitly because vertex data is full of zero bytes,
// which would otherwise end the string early.
std::string VertexBytes(const GFXVertexBuffer* buffer) {
    if (buffer == nullptr || buffer->GetData() == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(buffer->GetData()),
                       static_cast<size_t>(buffer->GetVertexCount()) * buffer->GetStride());
}

// ReadIndex hands out 32-bit values whatever the index size, so buffers of 2-byte and 4-byte
// indices can be compared with the same kind of list. A null buffer gives an empty list, the
// expected result for a subset without indices.
std::vector<uint32_t> Indices(const GFXIndexBuffer* buffer) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; buffer != nullptr && i < buffer->GetIndexCount(); ++i) values.push_back(buffer->ReadIndex(i));
    return values;
}

// A buffer of the format holding the given floats at the start of each vertex.
GFXVertexBuffer* NewVertices(uint8_t format, const std::vector<std::vector<float>>& vertices) {
    // The caller owns the reference that comes back. After SetVertexBuffer the subset holds its
    // own, so a test may release this one at once or keep it for later comparisons.
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, static_cast<uint32_t>(vertices.size()),
                                        &buffer));
    if (buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        for (size_t i = 0; i < vertices.size(); ++i) {
            // Only the given floats are written; the rest of the stride is left as Create made it.
            // Eight floats fill 32 bytes, so a skinned vertex of 40 bytes keeps 8 untouched. A
            // list longer than the stride would run into the next vertex, and for the last vertex
            // past the end of the buffer.
            std::memcpy(buffer->GetLockPointer() + i * buffer->GetStride(), vertices[i].data(),
                        vertices[i].size() * sizeof(float));
        }
        buffer->Unlock();
    }
    return buffer;
}

// The three positions the hand-written files hold: box (-4, -1, -5)..(1, 2, 3), farthest point at sqrt(26).
const std::vector<std::vector<float>> kCorners = {{1, 2, 3, 0, 0, 1, 0, 0}, {-4, 0, 2, 0, 0, 1, 1, 0},
                                                 {0, -1, -5, 0, 0, 1, 0, 1}};

// A factory of the engine's kinds and a data root with the mesh and skeleton folders; no graphic device.
class Meshes : public ::testing::Test {
protected:
    // The parent folder is made before its child. The home path must be the temporary folder
    // before a mesh is loaded or saved, because the files are written below its Resources/Meshes.
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Meshes"));
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    // The kernel outlives the fixture, while the factory and the folder are members that go away
    // with it. Both settings are taken back here so that the kernel keeps no pointer to a
    // destroyed factory.
    void TearDown() override {
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
    }

    // The mesh of that name loaded from the bytes, through Load on a new resource (null when it fails).
    GFXMesh* MeshFromFile(const char* name, const std::string& bytes) {
        // The same name serves as file name and resource name: Load finds the file by the name set
        // on the resource, so the two must agree.
        EXPECT_TRUE(folder.Write(std::string("Resources/Meshes/") + name + ".msh", bytes));
        GFXMesh* mesh = static_cast<GFXMesh*>(factory.NewResource(kResourceTypeMesh));
        mesh->SetName(String(name));
        if (mesh->Load()) return mesh;
        // On failure the new mesh is released here, so the caller has nothing to free. A test that
        // wants to look at a mesh after a failed Load has to create it itself.
        mesh->Release();
        return nullptr;
    }
    // The skeleton is created in the factory under its name and never written to a file. A mesh
    // that names it while loading is therefore bound to this very object. The caller releases the
    // returned reference.
    GFXSkeleton* NewSkeleton(const char* name, const std::vector<const char*>& joints) {
        GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(factory.CreateResource(kResourceTypeSkeleton, String(name)));
        for (const char* joint : joints) skeleton->AddJoint(Key(joint));
        return skeleton;
    }

    TestFixtures::TempFolder folder;
    ResourceFactory factory;
};

TEST_F(Meshes, OldVersionsWithoutBoundsGetThemFromTheirPositions) {
    // Both files hold the same three corners and the same index order, so one set of expectations
    // serves both versions.
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        // Version 2: no sphere, no box; the oldest vertex and index records.
        {"version 2",
         Bytes().Raw(Header("NcX", 2)).U32(0).U32(1)
             .U32(GFXMeshSubset::kFlagIndexed).U32(0)
             .U32(3).U8(32).U8(1).Floats({1, 2, 3, 0, 0, 1, 0, 0, -4, 0, 2, 0, 0, 1, 1, 0, 0, -1, -5, 0, 0, 1, 0, 1})
             .U32(3).U8(2).U16(0).U16(1).U16(2)},
        // Version 8: a stale sphere, no box; a tangent buffer for the three vertices.
        {"version 8",
         Bytes().Raw(Header("NcX", 8)).U32(0).Floats({7, 7, 7, 99}).U32(1)
             .U32(GFXMeshSubset::kFlagIndexed | GFXMeshSubset::kFlagTangents).U32(0)
             .Raw(Format1Record(kCorners)).Raw(Index16Record({0, 1, 2}))
             .U32(0xFFFFFFFFu).U8(3).U32(3).U8(16).U8(4).U8(0).Raw(std::string(48, '\0'))},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        GFXMesh* mesh = MeshFromFile("Old", f.bytes);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetSubsetCount(), 1u);
        // Taken per axis over the corners: x runs over 1, -4, 0, y over 2, 0, -1 and z over 3, 2,
        // -5, which gives (-4, -1, -5) to (1, 2, 3).
        ExpectBox(mesh->GetBoundingBox(), Vector3(-4, -1, -5), Vector3(1, 2, 3));
        ExpectBox(mesh->GetSubset(0)->GetBoundingBox(), Vector3(-4, -1, -5), Vector3(1, 2, 3));
        // The sphere is centred on the origin, not on the middle of the box, and reaches the
        // farthest position. The squared lengths of the corners are 14, 20 and 26, so the radius
        // is sqrt(26). The 99 stored in the version 8 file must not survive.
        EXPECT_EQ(mesh->GetBoundingSphere().center, Vector3());
        EXPECT_FLOAT_EQ(mesh->GetBoundingSphere().radius, std::sqrt(26.0f));
        EXPECT_EQ(Indices(mesh->GetSubset(0)->GetIndexBuffer()), (std::vector<uint32_t>{0, 1, 2}));
        mesh->Release();
    }
}

TEST_F(Meshes, ASkinnedMeshSurvivesItsFile) {
    GFXSkeleton* skeleton = NewSkeleton("Rig", {"Root", "Hip", "Knee"});
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_NE(mesh, nullptr);
    mesh->SetName(String("Walker"));
    // The mesh owns the subsets it hands out, which is why they are missing from the list of
    // objects released at the end.
    GFXMeshSubset* legs = mesh->AddSubset();
    GFXVertexBuffer* skinned =
        NewVertices(kGFXVertexFormatPositionNormalTexCoordSkin,
                    {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 1, 0}, {0, 2, 0, 0, 1, 0, 0, 1}});
    legs->SetVertexBuffer(skinned);
    GFXIndexBuffer* indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, 3, &indices));
    ASSERT_TRUE(indices->Lock(kLockModeWrite, 0, 0, 0));
    // The order is deliberately not 0, 1, 2, so that indices lost or renumbered on the way through
    // the file would show.
    const uint16_t corners[3] = {2, 0, 1};
    std::memcpy(indices->GetLockPointer(), corners, sizeof(corners));
    indices->Unlock();
    legs->SetIndexBuffer(indices);
    // The joints are added before the skeleton is set, since binding is what fills in their
    // indices. Tail is not a joint of the skeleton and must stay unbound without making the
    // binding fail.
    ASSERT_TRUE(legs->AddJoint(Key("Knee")) && legs->AddJoint(Key("Hip")) && legs->AddJoint(Key("Tail")));
    // The second subset has no indices and no joints and is a strip, so the round trip also covers
    // absent lists and a primitive type other than the first subset's.
    GFXMeshSubset* hat = mesh->AddSubset();
    GFXVertexBuffer* plain = NewVertices(kGFXVertexFormatPositionNormalTexCoord, {{0, 3, 0}, {0, 4, -1}, {2, 3, 0}});
    hat->SetVertexBuffer(plain);
    hat->SetPrimitiveType(kGFXPrimitiveTriangleStrip);
    mesh->SetSkeleton(skeleton);
    // A joint's index is the place of its key in the skeleton's ascending key order.
    uint32_t knee = 0;
    ASSERT_TRUE(skeleton->FindJoint(Key("Knee"), knee));
    EXPECT_EQ(skeleton->GetJointKey(knee), Key("Knee"));
    EXPECT_EQ(legs->GetJoint(0).jointIndex, knee);
    EXPECT_EQ(legs->GetJoint(2).jointIndex, GFXMeshSubset::kUnboundJoint);
    ASSERT_TRUE(mesh->Save(String()));

    GFXMesh* loaded = static_cast<GFXMesh*>(factory.GetResource(kResourceTypeMesh, String("Walker")));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetSubsetCount(), 2u);
    // The mesh box is the union of its subsets' boxes: (0, 0, 0) to (1, 2, 0) for the first and
    // (0, 3, -1) to (2, 4, 0) for the second.
    ExpectBox(loaded->GetBoundingBox(), Vector3(0, 0, -1), Vector3(2, 4, 0));
    EXPECT_FLOAT_EQ(loaded->GetBoundingSphere().radius, mesh->GetBoundingSphere().radius);
    // Pointer equality: the name in the file must lead back to the skeleton already in the
    // factory, not to a second one with equal content.
    ASSERT_EQ(loaded->GetSkeleton(), skeleton);
    EXPECT_STREQ(loaded->GetSkeleton()->GetName().GetBuffer(), "Rig");
    EXPECT_TRUE(loaded->IsSkinned());
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const GFXMeshSubset* before = mesh->GetSubset(i);
        const GFXMeshSubset* after = loaded->GetSubset(i);
        EXPECT_EQ(after->GetPrimitiveType(), before->GetPrimitiveType());
        EXPECT_EQ(after->GetVertexBuffer()->GetFormat(), before->GetVertexBuffer()->GetFormat());
        // Compares the full stride, including the bytes NewVertices did not fill. The positions
        // and normals must come back bit for bit, even where the file stores them in another form.
        EXPECT_EQ(VertexBytes(after->GetVertexBuffer()), VertexBytes(before->GetVertexBuffer()));
        EXPECT_EQ(Indices(after->GetIndexBuffer()), Indices(before->GetIndexBuffer()));
        ExpectBox(after->GetBoundingBox(), before->GetBoundingBox().min, before->GetBoundingBox().max);
        // Fatal, because the loop below indexes both joint lists with the same counter.
        ASSERT_EQ(after->GetJointCount(), before->GetJointCount());
        for (uint32_t j = 0; j < after->GetJointCount(); ++j) {
            EXPECT_EQ(after->GetJoint(j).nameKey, before->GetJoint(j).nameKey);
            // A joint list in a file holds keys alone, so equal indices show that the loaded mesh
            // was bound to the skeleton again, with Tail still unbound.
            EXPECT_EQ(after->GetJoint(j).jointIndex, before->GetJoint(j).jointIndex);
        }
    }
    EXPECT_EQ(loaded->GetDataMemorySize(), mesh->GetDataMemorySize());
    // 120 bytes of skinned vertices, 6 of indices and 96 of plain vertices make 222. The three
    // joints are not counted.
    EXPECT_EQ(mesh->GetDataMemorySize(), 3u * 40 + 3 * 2 + 3 * 32);

    // A copy holds buffers of its own with the same content and binds the same skeleton.
    GFXMesh* copy = GFXMesh::Create();
    ASSERT_TRUE(copy->CopyFrom(loaded));
    ASSERT_EQ(copy->GetSubsetCount(), 2u);
    EXPECT_NE(copy->GetSubset(0)->GetVertexBuffer(), loaded->GetSubset(0)->GetVertexBuffer());
    EXPECT_EQ(VertexBytes(copy->GetSubset(0)->GetVertexBuffer()), VertexBytes(skinned));
    EXPECT_EQ(Indices(copy->GetSubset(0)->GetIndexBuffer()), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(copy->GetSkeleton(), skeleton);
    // Joint 1 is Hip. Its index is 1 because its key is the second smallest of the skeleton's
    // three, not because of its place in the subset's list.
    EXPECT_EQ(copy->GetSubset(0)->GetJoint(1).jointIndex, 1);

    // Each object here carries one reference held by this test, including the one GetResource
    // returned for the loaded mesh. The common base type lets one loop release them.
    for (RefCounter* object : std::vector<RefCounter*>{copy, loaded, mesh, skinned, plain, indices, skeleton}) {
        object->Release();
    }
}

TEST_F(Meshes, BindingASkeletonWarnsAboutSubsetsOfMoreThan64Joints) {
    const std::string warning =
        "Detected 65 skeleton joints for subset 1 of mesh 'Crowd', skinning will be performed on the CPU";
    // The two counts sit on either side of the limit: 64 joints bind silently, 65 give the
    // warning.
    for (uint32_t joints : {64u, 65u}) {
        SCOPED_TRACE(joints);
        GFXSkeleton* skeleton = NewSkeleton(joints == 64 ? "Small" : "Large", {});
        GFXMesh* mesh = GFXMesh::Create();
        mesh->SetName(String("Crowd"));
        // An empty subset comes first so that the warning has to name subset 1, which proves that
        // the number is taken from the list.
        mesh->AddSubset();
        GFXMeshSubset* subset = mesh->AddSubset();
        for (uint32_t j = 0; j < joints; ++j) {
            // The keys are plain numbers added in ascending order to both lists, so each joint's
            // index equals its key and the last one can be checked as joints - 1.
            skeleton->AddJoint(j);
            subset->AddJoint(j);
        }
        // Recording begins after the setup, so only lines from the two SetSkeleton calls are
        // counted.
        LogRecorder log;
        mesh->SetSkeleton(skeleton);
        mesh->SetSkeleton(skeleton);  // the bound skeleton again: nothing more
        EXPECT_EQ(log.Warnings(), joints == 64 ? std::vector<std::string>{} : std::vector<std::string>{warning});
        EXPECT_EQ(subset->GetJoint(joints - 1).jointIndex, static_cast<uint8_t>(joints - 1));
        // Setting null unbinds the mesh, which then no longer counts as skinned even though its
        // subset still lists joints.
        mesh->SetSkeleton(nullptr);
        EXPECT_FALSE(mesh->IsSkinned());
        mesh->Release();
        skeleton->Release();
    }
}

TEST_F(Meshes, FilesWithoutSubsetsOrSkeletonAndDamagedFiles) {
    // With no flag set, nothing stands between the vertex record and the six floats of the box
    // that end the record.
    const std::string oneSubset = Bytes().U32(0).U32(0).Raw(Format1Record(kCorners)).Floats({0, 0, 0, 0, 0, 0});
    const std::string noSubsets = "Mesh 'Odd' has no subsets";
    const std::string noSkeleton = "Could not load skeleton";
    const std::string damaged = "Could not load mesh 'Odd': its data is damaged or runs past the end of the file";
    const struct {
        const char* what;
        std::string bytes;
        // What Load must return. A mesh without subsets or without its skeleton still loads with a
        // warning; only data that cannot be read to its end makes it fail.
        bool loads;
        std::string warning;  // the one warning of the mesh's own (the factory may add its own lines)
        // The count after Load, also after a failed one. An impossible subset count is refused
        // before a single subset is made, giving 0 although a good record follows. When reading
        // breaks off inside the first subset, or in the skeleton name behind it, that subset stays
        // in the list and the count is 1.
        uint32_t subsets;
    } cases[] = {
        {"no subsets", Bytes().Raw(Header("NcX", 10)).U32(0).Floats({1, 1, 1, 5, 0, 0, 0, 2, 2, 2}).U32(0), true,
         noSubsets, 0},
        {"a skeleton that does not exist",
         Bytes().Raw(Header("NcX", 10)).U32(GFXMesh::kFlagSkinned).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(1)
             .Raw(oneSubset).Str("Nowhere"),
         true, noSkeleton, 1},
        {"a skeleton named outside the data folders",
         Bytes().Raw(Header("NcX", 10)).U32(GFXMesh::kFlagSkinned).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(1)
             .Raw(oneSubset).Str("../../Secret"),
         true, noSkeleton, 1},
        {"a subset count past the end",
         Bytes().Raw(Header("NcX", 10)).U32(0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(0x10000000u).Raw(oneSubset),
         false, damaged, 0},
        {"an index count past the end",
         Bytes().Raw(Header("NcX", 10)).U32(0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(1)
             .U32(GFXMeshSubset::kFlagIndexed).U32(0).Raw(Format1Record(kCorners))
             .U32(0xFFFFFFFFu).U8(1).U32(0x7FFFFFFFu).U8(4).U32(0),
         false, damaged, 1},
        {"a joint count past the end",
         Bytes().Raw(Header("NcX", 10)).U32(0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(1)
             .U32(GFXMeshSubset::kFlagSkinned).U32(0).Raw(Format1Record(kCorners)).U32(0x20000000u).U32(1),
         false, damaged, 1},
        {"a level-of-detail count past the end",
         Bytes().Raw(Header("NcX", 10)).U32(0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(1)
             .U32(GFXMeshSubset::kFlagLevelsOfDetail).U32(0).Raw(Format1Record(kCorners)).U32(0x20000000u),
         false, damaged, 1},
        {"cut inside the skeleton name",
         Bytes().Raw(Header("NcX", 10)).U32(GFXMesh::kFlagSkinned).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(1)
             .Raw(oneSubset).U32(50).Raw("Ri"),
         false, damaged, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        EXPECT_TRUE(folder.Write("Resources/Meshes/Odd.msh", c.bytes));
        // Created here instead of through MeshFromFile, which releases a mesh that fails to load;
        // this test inspects the mesh after the failure.
        GFXMesh* mesh = static_cast<GFXMesh*>(factory.NewResource(kResourceTypeMesh));
        mesh->SetName(String("Odd"));
        EXPECT_EQ(mesh->Load(), c.loads);
        // The factory's own lines (its path check among them) are told apart from the mesh's.
        std::vector<std::string> own;
        bool isRefused = false;
        for (const std::string& line : log.Warnings()) {
            if (line.find("refused the path '../../Secret'") != std::string::npos) isRefused = true;
            // Leaving off the first letter matches both "Resource" and "resource". This works as
            // long as the mesh's own warnings do not contain the word; one that did would be
            // dropped here and the comparison below would fail.
            if (line.find("esource") == std::string::npos) own.push_back(line);
        }
        EXPECT_EQ(own, std::vector<std::string>{c.warning});
        // The expectation is derived from the file itself: only the case whose bytes contain that
        // path may be refused. The skeleton that merely does not exist must not trigger the path
        // check.
        EXPECT_EQ(isRefused, c.bytes.find("../../Secret") != std::string::npos);
        EXPECT_EQ(mesh->GetSubsetCount(), c.subsets);
        // Holds for the files with the skinned flag too: what counts is a bound skeleton, not the
        // flag read.
        EXPECT_FALSE(mesh->IsSkinned());
        // The file without subsets stores a sphere of radius 5 and a box up to (2, 2, 2). Neither
        // is kept; the loaded mesh has an empty box and radius 0.
        if (c.loads && c.subsets == 0) {
            ExpectBox(mesh->GetBoundingBox(), Vector3(), Vector3());
            EXPECT_EQ(mesh->GetBoundingSphere().radius, 0.0f);
        }
        mesh->Release();
    }
}

TEST_F(Meshes, SubsetRecordsOfEveryVersion) {
    // A record of zero vertices, for the cases that are only about what follows the vertices.
    const std::string emptyVertices = Bytes().U32(0xFFFFFFFFu).U8(3).U32(0).U8(0).U8(0);
    const struct {
        const char* what;
        uint8_t version;
        std::string bytes;
        // The flags expected after Load, which can differ from those in the file. A bit is cleared
        // when its content is not kept: tangents in version 7, joints in version 5, the culling
        // tree in version 1, or a tangent buffer of 2 vertices beside 3 positions. The bit 0x100
        // passes through unchanged.
        uint32_t flags;
        std::vector<uint32_t> joints;
        bool hasTangents;
        std::vector<float> levels;  // thresholds of the levels kept
    } cases[] = {
        {"version 6: joint names as strings", 6,
         Bytes().U32(GFXMeshSubset::kFlagSkinned | 0x100).U32(0).Raw(emptyVertices).U32(3)
             .Str("Hip").Str("Knee").Str(""),
         GFXMeshSubset::kFlagSkinned | 0x100, {Key("Hip"), Key("Knee"), 0}, false, {}},
        {"version 7: joint keys, no tangent buffer", 7,
         Bytes().U32(GFXMeshSubset::kFlagSkinned | GFXMeshSubset::kFlagTangents).U32(0).Raw(emptyVertices).U32(1)
             .U32(Key("Hip")),
         GFXMeshSubset::kFlagSkinned, {Key("Hip")}, false, {}},
        {"version 5: the joint bit means nothing", 5,
         Bytes().U32(GFXMeshSubset::kFlagSkinned).U32(0).Raw(emptyVertices),
         0, {}, false, {}},
        {"version 1: a string to skip", 1,
         Bytes().U32(GFXMeshSubset::kFlagSkinned | GFXMeshSubset::kFlagCullingTree).U32(0).Raw(emptyVertices)
             .Str("old"),
         0, {}, false, {}},
        {"version 8: a tangent buffer", 8,
         Bytes().U32(GFXMeshSubset::kFlagTangents).U32(0).Raw(Format1Record(kCorners))
             .U32(0xFFFFFFFFu).U8(3).U32(3).U8(16).U8(4).U8(0).Raw(std::string(48, '\x01')),
         GFXMeshSubset::kFlagTangents, {}, true, {}},
        {"version 8: a tangent buffer of another length is dropped", 8,
         Bytes().U32(GFXMeshSubset::kFlagTangents).U32(0).Raw(Format1Record(kCorners))
             .U32(0xFFFFFFFFu).U8(3).U32(2).U8(16).U8(4).U8(0).Raw(std::string(32, '\x01')),
         0, {}, false, {}},
        {"version 10: an empty level is left out, the next one read", 10,
         Bytes().U32(GFXMeshSubset::kFlagLevelsOfDetail).U32(0).Raw(Format1Record(kCorners)).U32(2)
             .F32(0.5f).Raw(Index16Record({})).F32(0.25f).Raw(Index16Record({0, 1, 2})).Floats({0, 0, 0, 1, 1, 1}),
         GFXMeshSubset::kFlagLevelsOfDetail, {}, false, {0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordFile record;
        File file;
        ASSERT_TRUE(record.Open(file, c.bytes));
        // The subset is loaded on its own, without a mesh or a skeleton, so only joint keys are
        // compared and no indices.
        GFXMeshSubset subset;
        ASSERT_TRUE(subset.Load(file, c.version));
        // The whole record must be consumed, including the string that is skipped and the tangent
        // buffer that is dropped. Otherwise the next subset of a mesh file would be read from the
        // wrong place.
        EXPECT_EQ(file.GetRemainingSize(), 0u);
        EXPECT_EQ(subset.GetFlags(), c.flags);
        std::vector<uint32_t> keys;
        for (uint32_t j = 0; j < subset.GetJointCount(); ++j) keys.push_back(subset.GetJoint(j).nameKey);
        EXPECT_EQ(keys, c.joints);
        EXPECT_EQ(subset.GetTangentBuffer() != nullptr, c.hasTangents);
        std::vector<float> levels;
        for (uint32_t l = 0; l < subset.GetLODCount(); ++l) levels.push_back(subset.GetLOD(l).threshold);
        // Exact comparison works because 0.5 and 0.25 have exact binary forms. In the last case
        // the level at 0.5 has no indices and goes, while the one at 0.25 stays and keeps the flag
        // set.
        EXPECT_EQ(levels, c.levels);
    }

    // Saving writes the bits its content has: no empty lists, no culling tree; the degenerate check runs.
    GFXMeshSubset subset;
    GFXVertexBuffer* vertices = NewVertices(kGFXVertexFormatPositionNormalTexCoord, kCorners);
    subset.SetVertexBuffer(vertices);
    vertices->Release();
    // These bits are set with no levels, joints or tree behind them, so Save has to drop them by
    // looking at the content. Only 0x100 is expected to come through.
    subset.SetFlags(GFXMeshSubset::kFlagLevelsOfDetail | GFXMeshSubset::kFlagSkinned | GFXMeshSubset::kFlagCullingTree |
                    0x100);
    // The vertex record as the buffer writes it (format 1: quantized).
    std::string vertexRecord;
    {
        // The expected bytes are taken from the buffer's own Save, so the comparison below checks
        // how the subset arranges its record and need not repeat the quantization.
        RecordFile saved;
        File out;
        ASSERT_TRUE(saved.OpenForSave(out));
        ASSERT_TRUE(subset.GetVertexBuffer()->Save(out));
        ASSERT_TRUE(out.Close());
        vertexRecord = saved.Saved();
        // Guards the access to byte 11. That byte follows a 4-byte marker, one byte, a 4-byte
        // count and two more bytes: 4 + 1 + 4 + 1 + 1 = 11.
        ASSERT_GT(vertexRecord.size(), 11u);
        EXPECT_EQ(vertexRecord[11], 1);
    }
    // The order of the passes matters: the index buffer set in the second one stays on the subset,
    // so the plain case has to come first.
    for (bool isDegenerate : {false, true}) {
        SCOPED_TRACE(isDegenerate);
        if (isDegenerate) {
            GFXIndexBuffer* indices = nullptr;
            ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, 3, &indices));  // (0, 0, 0)
            subset.SetIndexBuffer(indices);
            indices->Release();
        }
        RecordFile record;
        File file;
        ASSERT_TRUE(record.OpenForSave(file));
        ASSERT_TRUE(subset.Save(file));
        ASSERT_TRUE(file.Close());
        // The three corners differ, so the pass without indices earns the no-degenerate bit. With
        // indices 0, 0, 0 the triangle collapses to one corner, and the record has the indexed bit
        // instead.
        const uint32_t flags = isDegenerate ? (0x100 | GFXMeshSubset::kFlagIndexed)
                                            : (0x100 | GFXMeshSubset::kFlagNoDegenerateTriangles);
        Bytes expected;
        expected.U32(flags).U32(0).Raw(vertexRecord);
        if (isDegenerate) expected.Raw(Index16Record({0, 0, 0}));
        // Nothing in this test updates the subset's bounds, so the box is written as the zeros it
        // started with; Save does not compute it.
        expected.Floats({0, 0, 0, 0, 0, 0});
        EXPECT_EQ(record.Saved(), expected.s);
    }
}

TEST_F(Meshes, TheSubsetList) {
    GFXMesh* mesh = GFXMesh::Create();
    GFXMeshSubset* first = mesh->AddSubset();
    GFXMeshSubset* second = mesh->AddSubset();
    GFXMeshSubset* third = mesh->AddSubset();
    // With three subsets the last valid index is 2. An index past the end is ignored and the list
    // stays as it is.
    mesh->RemoveSubset(3);
    EXPECT_EQ(mesh->GetSubsetCount(), 3u);
    // Removing from the middle keeps the order: the third subset moves down to index 1.
    mesh->RemoveSubset(1);
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    EXPECT_EQ(mesh->GetSubset(0), first);
    EXPECT_EQ(mesh->GetSubset(1), third);
    (void)second;
    // A list that cannot grow takes no subset and keeps none (the sanitizer checks nothing leaks).
    mesh->AddSubset();
    mesh->AddSubset();
    ASSERT_EQ(mesh->GetSubsetCount(), 4u);
    // This has to stand directly before the call it is aimed at, as any allocation in between
    // would be counted as well.
    Memory::FailNextAllocations(1, 1);
    EXPECT_EQ(mesh->AddSubset(), nullptr);
    EXPECT_EQ(mesh->GetSubsetCount(), 4u);
    // Bounds of a mesh whose positions all lie at the origin: radius 0.01.
    GFXVertexBuffer* origin = NewVertices(kGFXVertexFormatPositionColor, {{0, 0, 0}, {0, 0, 0}});
    // Only the first subset gets vertices. The other three have no buffer, and the update has to
    // pass over them.
    mesh->GetSubset(0)->SetVertexBuffer(origin);
    origin->Release();
    mesh->UpdateBoundingVolumes();
    EXPECT_FLOAT_EQ(mesh->GetBoundingSphere().radius, 0.01f);
    mesh->DestroySubsets();
    EXPECT_EQ(mesh->GetSubsetCount(), 0u);
    // With no subsets left the box keeps the huge starting minimum that any real position would
    // lower. A mesh loaded without subsets ends with a zero box instead.
    mesh->UpdateBoundingBox();
    EXPECT_EQ(mesh->GetBoundingBox().min.x, 9999999.0f);
    mesh->Release();

    // The factory makes meshes of kind 2.
    Resource* made = factory.NewResource(kResourceTypeMesh);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), uint32_t(kResourceTypeMesh));
    EXPECT_TRUE(made->HasFlag(kResourceFlagSaveable));
    made->Release();
}

// Mutations of a valid mesh file and a valid material file: each loads or fails, and the sanitizers see nothing.
TEST_F(Meshes, MutatedMeshAndMaterialFilesLoadOrFailCleanly) {
    // SetUp makes only the mesh folder, so the material files need theirs made here.
    ASSERT_TRUE(folder.MakeFolder("Resources/Materials"));
    const std::string tri = Bytes().Raw(Format1Record(kCorners)).s;
    // The first subset carries indices, one level of detail and two joints, the second a tangent
    // buffer of 3 * 16 = 48 bytes. Together they give the mutations optional records to hit, not
    // just plain vertices.
    const std::string mesh = Bytes()
                                 .Raw(Header("NcX", 10)).U32(GFXMesh::kFlagSkinned)
                                 .Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).U32(2)
                                 .U32(0x07).U32(0).Raw(tri).Raw(Index16Record({0, 1, 2})).U32(1).F32(0.5f)
                                 .Raw(Index16Record({2, 1, 0})).U32(2).U32(Key("Hip")).U32(Key("Knee"))
                                 .Floats({0, 0, 0, 1, 1, 1})
                                 .U32(0x10).U32(1).Raw(tri).U32(0xFFFFFFFFu).U8(3).U32(3).U8(16).U8(4).U8(0)
                                 .Raw(std::string(48, '\x02')).Floats({0, 0, 0, 1, 1, 1})
                                 .Str("Rig");
    Bytes wave;
    wave.U8(1).U8(0).U16(0).Floats({0.5f, 1, 0, 2});
    const std::string waves = wave.s + wave.s + wave.s + wave.s + wave.s;
    const std::string material = Bytes()
                                     .Raw(Header("NcX", 22)).U8(1).Floats({1, 1, 1, 1})
                                     .U32(0x1 | 0x2 | 0x4 | 0x8 | 0x100 | 0x200).U32(0x101).U32(1).U32(2).U32(3).U32(4)
                                     .U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).F32(1).U8(0).U8(1)
                                     .Str("A").Str("B").Str("C").Str("D").U8(1).U8(2).Raw(waves).U8(3).U8(4).Raw(waves)
                                     .U32(0);
    // Kept alive through the loop so that a file whose skeleton name survives the mutations goes
    // on to bind its joints.
    GFXSkeleton* rig = NewSkeleton("Rig", {"Hip", "Knee"});
    // The fixed seed makes the sequence the same on each run, so a failing round can be repeated.
    std::mt19937 random(1000);
    LogRecorder quiet;
    for (int round = 0; round < 1000; ++round) {
        for (int kind = 0; kind < 2; ++kind) {
            std::string bytes = kind == 0 ? mesh : material;
            const int mutations = 1 + random() % 4;
            for (int m = 0; m < mutations; ++m) {
                // Positions start behind the header, which stays intact, so the changes reach the
                // code that reads the content instead of being turned away at the type or version.
                const size_t at = Resource::kHeaderSize + random() % (bytes.size() - Resource::kHeaderSize);
                switch (random() % 4) {
                    case 0: bytes[at] = static_cast<char>(random()); break;
                    case 1: bytes.resize(at); break;
                    case 2: bytes.insert(at, 1, static_cast<char>(random())); break;
                    default:
                        // Overwrites up to four bytes with 0xFF or 0x7F, which turns counts and
                        // lengths into very large values. The second condition stops at the end of
                        // the data when the position is near it.
                        for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) {
                            bytes[i] = random() % 2 ? '\xFF' : '\x7F';
                        }
                }
                // A cut can leave nothing but the header. The next round would then take a
                // remainder by zero when choosing its position, so mutating stops here.
                if (bytes.size() <= Resource::kHeaderSize) break;
            }
            const char* path = kind == 0 ? "Resources/Meshes/Mutant.msh" : "Resources/Materials/Mutant.mat";
            ASSERT_TRUE(folder.Write(path, bytes));
            Resource* resource = factory.NewResource(kind == 0 ? kResourceTypeMesh : kResourceTypeMaterial);
            resource->SetName(String("Mutant"));
            // The result is ignored on purpose, since a mutated file may still be valid. What
            // matters is that loading and the release after it run without an error.
            resource->Load();
            resource->Release();
        }
        // Emptied each round so that the warnings of 2000 loads do not pile up in memory.
        quiet.Clear();
    }
    rig->Release();
}

TEST_F(Meshes, SegmentsAndBoxesFindTheTrianglesOfTriangleLists) {
    GFXMesh* mesh = GFXMesh::Create();
    // Two facing triangles at z = 0 and z = -1; the same as a strip (not searched); one whose index names no vertex.
    const std::vector<std::vector<float>> stacked = {{0, 0, 0},  {1, 0, 0},  {0, 1, 0},
                                                     {0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
    for (uint32_t primitive : {kGFXPrimitiveTriangleList, kGFXPrimitiveTriangleStrip, kGFXPrimitiveTriangleList}) {
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = NewVertices(kGFXVertexFormatPositionColor, stacked);
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        subset->SetPrimitiveType(primitive);
    }
    GFXIndexBuffer* wild = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, 3, &wild));
    ASSERT_TRUE(wild->Lock(kLockModeWrite, 0, 0, 0));
    // The subset has six vertices, so index 99 names none. The searches have to leave this
    // triangle out instead of reading past the buffer.
    const uint32_t corners[3] = {0, 1, 99};
    std::memcpy(wild->GetLockPointer(), corners, sizeof(corners));
    wild->Unlock();
    mesh->GetSubset(2)->SetIndexBuffer(wild);
    wild->Release();
    // The search consults the bounds before it looks at triangles, so they must be up to date
    // first.
    mesh->UpdateBoundingVolumes();

    // Runs from z = 5 to z = -5 at x = y = 0.25. That point lies inside both triangles, since 0.25
    // + 0.25 is less than 1.
    const Ray down(Vector3(0.25f, 0.25f, 5), Vector3(0.25f, 0.25f, -5));
    Array<uint32_t> subsets;
    EXPECT_TRUE(mesh->IntersectSegment(down, subsets, nullptr, nullptr));
    // Without the distance and triangle lists a subset is named once, however many of its
    // triangles are hit. With them, as below, it is named once per hit, so that the three lists
    // run in parallel.
    EXPECT_EQ(std::vector<uint32_t>(subsets.begin(), subsets.end()), std::vector<uint32_t>{0});
    subsets.Clear();
    Array<float> distances;
    Array<uint32_t> triangles;
    EXPECT_TRUE(mesh->IntersectSegment(down, subsets, &distances, &triangles));
    EXPECT_EQ(std::vector<uint32_t>(subsets.begin(), subsets.end()), (std::vector<uint32_t>{0, 0}));
    ASSERT_EQ(distances.GetCount(), 2u);
    // Distances are squared and measured from the start of the segment: the triangle at z = 0 is 5
    // away, giving 25, and the one at z = -1 is 6 away, giving 36.
    EXPECT_NEAR(distances[0], 25.0f, 1e-3f);
    EXPECT_NEAR(distances[1], 36.0f, 1e-3f);
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{0, 1}));
    // Positions held in 16.16 fixed point are read as the same floats.
    mesh->GetSubset(0)->GetVertexBuffer()->SetFixedPoint(true);
    subsets.Clear();
    distances.Clear();
    EXPECT_TRUE(mesh->IntersectSegment(down, subsets, &distances, nullptr));
    ASSERT_EQ(distances.GetCount(), 2u);
    EXPECT_NEAR(distances[1], 36.0f, 1e-3f);
    mesh->GetSubset(0)->GetVertexBuffer()->SetFixedPoint(false);
    // From behind, the triangles face away; beside the sphere nothing is looked at.
    subsets.Clear();
    EXPECT_FALSE(mesh->IntersectSegment(Ray(Vector3(0.25f, 0.25f, -5), Vector3(0.25f, 0.25f, 5)), subsets, nullptr,
                                        nullptr));
    // The corners lie at most sqrt(2) from the origin, so a segment at x = 50 misses the sphere by
    // far.
    EXPECT_FALSE(mesh->IntersectSegment(Ray(Vector3(50, 0, 5), Vector3(50, 0, -5)), subsets, nullptr, nullptr));

    Array<Vector3> positions;
    // The box reaches from z = -0.5 to 0.5 and so meets only the triangle at z = 0. It lies across
    // the inside of that triangle and holds none of its corners, so testing corners alone would
    // miss it.
    EXPECT_TRUE(mesh->CollectTrianglesInBox(Box(Vector3(0.1f, 0.1f, -0.5f), Vector3(0.2f, 0.2f, 0.5f)), positions));
    ASSERT_EQ(positions.GetCount(), 3u);
    // The triangle comes back whole and in its own corner order, not clipped to the box.
    EXPECT_EQ(positions[1], Vector3(1, 0, 0));
    mesh->Release();
}

}  // namespace

}  // namespace GFXMeshTestFile
