// Skeleton files and joints: hand-written files of every version with their keys, parents, names and the
// model-space bind pose computed from them, odd sections (trailing bytes, a repeated key, loops in the parent
// chain), counts the file cannot hold, the writer's bytes against the layout, and joints added and renamed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace GFXSkeletonTestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;
using TestFixtures::TempFolder;

// Low byte first by shifting, so the bytes come out the same on any host: U32(100) is 64 00 00 00.
std::string U32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}
// The float's bits are copied, not converted, and then take the byte order of U32: 1.0f becomes 00
// 00 80 3F.
std::string Float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}
// A length of four bytes followed by the characters, without a terminator: "Arm" takes 7 bytes.
std::string Text(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }
std::string Floats(std::initializer_list<float> values) {
    std::string bytes;
    for (float v : values) bytes += Float(v);
    return bytes;
}
// The CRC runs over the characters alone, without the terminating null. The tests compute keys
// here on their own and expect the skeleton to arrive at the same ones.
uint32_t Key(const std::string& name) { return CRC32::Compute(static_cast<uint32_t>(name.size()), name.data()); }

// A joint as a file holds it.
struct FileJoint {
    std::string name;
    std::string parent;  // empty: none
    // The arrays below are listed in the order Section writes them: translation, rotation,
    // orientation, scale. Quaternions are x, y, z, w.
    float t[3];
    float r[4];
    float o[4];
    float s[3];
};

// One joint section of the version, written from the layout; `extra` bytes trail its fields.
std::string Section(uint8_t version, const FileJoint& j, const std::string& extra = "") {
    // These 14 floats (56 bytes) are the same in each version; what differs is what stands before
    // and after them.
    const std::string values = Floats({j.t[0], j.t[1], j.t[2], j.r[0], j.r[1], j.r[2], j.r[3], j.o[0], j.o[1],
                                       j.o[2], j.o[3], j.s[0], j.s[1], j.s[2]});
    std::string body;
    // From version 2 on, a joint and its parent are stored as keys, with 0 for no parent, and
    // version 3 appends the name. Arm in version 3 has a body of 4 + 56 + 4 + 4 + 3 = 71 bytes.
    if (version >= 2) {
        body = U32(Key(j.name)) + values + U32(j.parent.empty() ? 0 : Key(j.parent));
        if (version >= 3) body += Text(j.name);
    } else {
        // Before version 2 both names are stored as text, so the reader has to derive the keys
        // itself.
        body = Text(j.name) + values + Text(j.parent);
    }
    // Counted in the section size below, so a reader that goes by the size steps over these bytes
    // to the next section.
    body += extra;
    // The size covers the body and not its own four bytes.
    return U32(static_cast<uint32_t>(body.size())) + body;
}

// The joint count comes from the number of sections, so it is true here even when a key repeats. A
// file with a false count has to be put together by hand.
std::string FileBytes(uint8_t version, uint32_t flags, const std::vector<std::string>& sections) {
    std::string bytes = Header("NcX", version) + U32(flags) + U32(static_cast<uint32_t>(sections.size()));
    for (const std::string& section : sections) bytes += section;
    return bytes;
}

// The Hamilton product and the rotation of a vector, straight from their definitions.
struct Q {
    float x, y, z, w;
};
// With Rot below, H(a, b) turns by a first and by b second, so a child's rotation stands on the
// left and its parent's on the right.
Q H(const Q& a, const Q& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Divides by the length, so it must not be given a zero quaternion.
Q Normalized(const Q& q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}
// Computes conjugate(q) * v * q, with the conjugate on the left. A quarter turn about Z therefore
// takes (1, 0, 0) to (0, -1, 0). The conjugate is the inverse only for a unit quaternion, so
// normalize q first.
Vector3 Rot(const Q& q, const Vector3& v) {
    const Q r = H(H({-q.x, -q.y, -q.z, q.w}, {v.x, v.y, v.z, 0.0f}), q);
    return Vector3(r.x, r.y, r.z);
}

// Rotation of 45 degrees about Z (sine of the half angle 0.3827) and orientation of 30 degrees
// about X (0.2588). The axes differ, so multiplying the two in the wrong order gives another
// result. The scale of 2 is there to be dropped by loading.
const FileJoint kRoot = {"Root", "", {1, 2, 3}, {0, 0, 0.38268343f, 0.9238795f}, {0.25881905f, 0, 0, 0.9659258f},
                         {2, 2, 2}};
// A turn of 30 degrees about Y with an identity orientation, hung below Root with an offset that
// Root's rotation visibly moves.
const FileJoint kArm = {"Arm", "Root", {0, 1, 0.5f}, {0, 0.2588190f, 0, 0.9659258f}, {0, 0, 0, 1}, {1, 1, 1}};

// Gives each test an empty home folder and its own resource factory. A skeleton is tied to its
// file by name alone: "Odd" is read from Resources/Skeletons/Odd.ske.
class SkeletonFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Skeletons"));
        // The kernel is one instance shared by the tests of the program, so both settings made
        // here are taken back in TearDown.
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    void TearDown() override {
        // Skeletons go while the factory that made them is still installed.
        for (GFXSkeleton* skeleton : made) skeleton->Release();
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
    }
    // The fixture keeps the reference the factory gave and releases it in TearDown, so a test must
    // not release the result itself.
    GFXSkeleton* New(const char* name) {
        GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(factory.NewResource(kResourceTypeSkeleton));
        skeleton->SetName(String(name));
        made.push_back(skeleton);
        return skeleton;
    }
    // A skeleton of the name whose file holds the bytes, loaded (or not: see the answer).
    GFXSkeleton* Load(const char* name, const std::string& bytes, bool* loaded = nullptr) {
        // EXPECT and not ASSERT: gtest's fatal checks return without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(folder.Write(std::string("Resources/Skeletons/") + name + ".ske", bytes));
        GFXSkeleton* skeleton = New(name);
        // A failed load still returns the skeleton. A test that passes no `loaded` has to notice
        // the failure by the joint count.
        const bool isLoaded = skeleton->Load();
        if (loaded != nullptr) *loaded = isLoaded;
        return skeleton;
    }
    // A file that cannot be opened gives the same empty string as a file without bytes, so callers
    // compare the size before they look inside.
    std::string Read(const char* name) {
        FILE* file = std::fopen(folder.Path(std::string("Resources/Skeletons/") + name + ".ske").c_str(), "rb");
        std::string bytes;
        if (file == nullptr) return bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
    }

    TempFolder folder;
    ResourceFactory factory;
    std::vector<GFXSkeleton*> made;
};

// The test's own quaternion code and the skeleton's may round differently, hence a tolerance
// instead of equality.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(SkeletonFiles, EveryVersionGivesKeyOrderParentsBindValuesAndTheModelSpacePose) {
    for (uint8_t version = 0; version <= 3; ++version) {
        // Cast because a uint8_t would be streamed as a character and leave the trace unreadable.
        SCOPED_TRACE(static_cast<int>(version));
        // Stored child first: the table orders them by key whatever the file's order.
        const std::string name = "V" + std::to_string(version);
        bool loaded = false;
        // The flags are an arbitrary value that has to come back unchanged.
        GFXSkeleton* skeleton =
            Load(name.c_str(), FileBytes(version, 0xC0FFEE, {Section(version, kArm), Section(version, kRoot)}), &loaded);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(skeleton->GetJointCount(), 2u);
        EXPECT_LT(skeleton->GetJointKey(0), skeleton->GetJointKey(1));
        EXPECT_EQ(skeleton->GetSkeletonFlags(), 0xC0FFEEu);
        uint32_t root = 0, arm = 0;
        ASSERT_TRUE(skeleton->FindJoint(Key("Root"), root));
        ASSERT_TRUE(skeleton->FindJoint(Key("Arm"), arm));
        const GFXSkeleton::Joint& r = skeleton->GetJoint(root);
        const GFXSkeleton::Joint& a = skeleton->GetJoint(arm);
        // Names only from version 3; an empty parent name is no parent.
        EXPECT_STREQ(a.name.GetLength() ? a.name.GetBuffer() : "", version >= 3 ? "Arm" : "");
        EXPECT_EQ(r.parentKey, 0u);
        EXPECT_EQ(a.parentKey, Key("Root"));
        // A stored scale of 2 loads as 1.
        EXPECT_EQ(r.bindScale, Vector3(1.0f, 1.0f, 1.0f));
        // Exact comparison is right here: stored floats are taken over bit for bit. Only the
        // computed model-space values below need a tolerance.
        EXPECT_EQ(r.bindTranslation, Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(r.orientation, Quaternion(kRoot.o[0], kRoot.o[1], kRoot.o[2], kRoot.o[3]));

        // Root has no parent, so its model-space rotation is its bind rotation followed by its
        // orientation.
        const Q R = Normalized(H({kRoot.r[0], kRoot.r[1], kRoot.r[2], kRoot.r[3]},
                                 {kRoot.o[0], kRoot.o[1], kRoot.o[2], kRoot.o[3]}));
        ExpectNear(r.modelBindTranslation, Vector3(1.0f, 2.0f, 3.0f));
        // The arm's offset is turned by the root's rotation and then moved by the root's
        // translation. The stored scale of 2 must not enter, or the offset would be twice as long.
        ExpectNear(a.modelBindTranslation, Rot(R, Vector3(0.0f, 1.0f, 0.5f)) + Vector3(1.0f, 2.0f, 3.0f));
        // The arm's rotation and orientation first, then the parent's rotation on the right.
        const Q armRotation = Normalized(H(Normalized(H({kArm.r[0], kArm.r[1], kArm.r[2], kArm.r[3]},
                                                          {0.0f, 0.0f, 0.0f, 1.0f})),
                                           R));
        // Compared component by component, so the sign counts too: q and -q are the same turn but
        // would not both pass.
        EXPECT_NEAR(a.modelBindRotation.x, armRotation.x, 1e-5f);
        EXPECT_NEAR(a.modelBindRotation.y, armRotation.y, 1e-5f);
        EXPECT_NEAR(a.modelBindRotation.z, armRotation.z, 1e-5f);
        EXPECT_NEAR(a.modelBindRotation.w, armRotation.w, 1e-5f);
    }
}

TEST_F(SkeletonFiles, OddSectionsAndLoopingParentsReadAndEnd) {
    FileJoint first = kRoot;
    FileJoint again = kRoot;
    // The only difference from `first`, so the value found later tells which of the two sections
    // was kept.
    again.t[0] = 99.0f;
    FileJoint self = {"Self", "Self", {1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1}};
    // LoopA and LoopB name each other as parent. For these two the test asks only that loading
    // ends and that both are counted.
    FileJoint a = {"LoopA", "LoopB", {0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1}};
    FileJoint b = {"LoopB", "LoopA", {0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1}};
    FileJoint orphan = {"Orphan", "Nobody", {4, 5, 6}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1}};
    bool loaded = false;
    GFXSkeleton* skeleton =
        Load("Odd",
             FileBytes(3, 0, {Section(3, first, "trailing"), Section(3, again), Section(3, kArm), Section(3, self),
                              Section(3, a), Section(3, b), Section(3, orphan)}),
             &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(skeleton->GetJointCount(), 6u);  // the repeated key is dropped
    uint32_t at = 0;
    ASSERT_TRUE(skeleton->FindJoint(Key("Root"), at));
    EXPECT_EQ(skeleton->GetJoint(at).bindTranslation.x, 1.0f);  // the first one read stays
    ASSERT_TRUE(skeleton->FindJoint(Key("Arm"), at));
    EXPECT_STREQ(skeleton->GetJoint(at).name.GetBuffer(), "Arm");  // read right after the trailing bytes
    // A parent that is no joint: a root. Loops end after as many steps as there are joints.
    ASSERT_TRUE(skeleton->FindJoint(Key("Orphan"), at));
    EXPECT_EQ(skeleton->GetJoint(at).modelBindTranslation, Vector3(4.0f, 5.0f, 6.0f));
    ASSERT_TRUE(skeleton->FindJoint(Key("Self"), at));
    // Self has identity rotations, so its offset of 1 simply adds up along the walk. The 7 depends
    // on the number of distinct joints in the file: one more joint there would make it 8.
    EXPECT_EQ(skeleton->GetJoint(at).modelBindTranslation, Vector3(7.0f, 0.0f, 0.0f));  // 1 + 6 steps of 1
}

TEST_F(SkeletonFiles, CountsTheFileCannotHoldOrIndexesCannotAddressAreRefused) {
    std::vector<std::string> many;
    // Distinct names give distinct joints, and the count in the file is true: this case is refused
    // for the number of joints, not for its size.
    for (int i = 0; i < 300; ++i) {
        FileJoint j = {"J" + std::to_string(i), "", {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1}};
        many.push_back(Section(3, j));
    }
    // Claims 100 joints but carries a single section.
    const std::string bytes = Header("NcX", 3) + U32(0) + U32(100) + Section(3, kRoot);
    const struct {
        const char* name;
        std::string file;
        const char* warning;
    } cases[] = {
        {"Many", FileBytes(3, 0, many),
         "Skeleton 'Many' : more joints than a skeleton can address (255) (300 joints)"},
        {"Short", bytes, "Skeleton 'Short' : the joint count is larger than the file (100 joints)"},
        {"Empty", Header("NcX", 3) + U32(0), "Skeleton 'Empty' : the file ends before its joint count (0 joints)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GFXSkeleton* skeleton = New(c.name);
        // A joint from before the load shows whether a refused file touches the table.
        ASSERT_TRUE(skeleton->AddJoint(String("Kept")));
        ASSERT_TRUE(folder.Write(std::string("Resources/Skeletons/") + c.name + ".ske", c.file));
        LogRecorder log;
        EXPECT_FALSE(skeleton->Load());
        // The whole list is compared, so a second warning fails the test as much as a missing one.
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{c.warning});
        ASSERT_EQ(skeleton->GetJointCount(), 1u);  // the table keeps what it held
        EXPECT_EQ(skeleton->GetJointKey(0), Key("Kept"));
    }
}

TEST_F(SkeletonFiles, SaveWritesTheLayoutAndReloadsTheSameJoints) {
    // Root is stored first, against key order, so the saved file has to differ from this one.
    GFXSkeleton* loaded = Load("Source", FileBytes(3, 7, {Section(3, kRoot), Section(3, kArm)}));
    ASSERT_EQ(loaded->GetJointCount(), 2u);
    ASSERT_TRUE(loaded->Save(String()));
    // Key order (Arm's key is below Root's) and the scale of 1 that loading gave.
    ASSERT_LT(Key("Arm"), Key("Root"));
    FileJoint root = kRoot;
    root.s[0] = root.s[1] = root.s[2] = 1.0f;
    const std::string expected = FileBytes(3, 7, {Section(3, kArm), Section(3, root)});
    const std::string written = Read("Source");
    // Must be fatal: substr(7) throws on a string shorter than 7 bytes, which is what Read returns
    // when there is no file.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(written.substr(7), expected.substr(7));  // the magic before the version depends on the file flavour

    // Loaded with the magic as Save wrote it, so the reader has to accept the writer's own header.
    GFXSkeleton* again = Load("Copy", written);
    ASSERT_EQ(again->GetJointCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const GFXSkeleton::Joint& a = loaded->GetJoint(i);
        const GFXSkeleton::Joint& b = again->GetJoint(i);
        EXPECT_EQ(loaded->GetJointKey(i), again->GetJointKey(i));
        EXPECT_EQ(a.bindTranslation, b.bindTranslation);
        EXPECT_EQ(a.bindRotation, b.bindRotation);
        EXPECT_EQ(a.orientation, b.orientation);
        EXPECT_EQ(a.parentKey, b.parentKey);
        EXPECT_STREQ(a.name.GetBuffer(), b.name.GetBuffer());
        // Equality holds for the computed value as well, since the same inputs go through the same
        // calculation.
        EXPECT_EQ(a.modelBindTranslation, b.modelBindTranslation);
    }
}

TEST_F(SkeletonFiles, JointsAreAddedOnceAndRenamedWithTheirChildren) {
    GFXSkeleton* skeleton = New("Built");
    EXPECT_TRUE(skeleton->AddJoint(String("Root")));
    // The same name gives the same key, and a key is held once.
    EXPECT_FALSE(skeleton->AddJoint(String("Root")));
    EXPECT_TRUE(skeleton->AddJoint(String("Arm")));
    uint32_t at = 0;
    ASSERT_TRUE(skeleton->FindJoint(Key("Arm"), at));
    // Parents are linked by key and not by index, so the link survives when the table is
    // reordered.
    skeleton->GetJoint(at).parentKey = Key("Root");
    skeleton->GetJoint(at).bindTranslation = Vector3(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(skeleton->FindJoint(Key("Root"), at));
    skeleton->GetJoint(at).bindTranslation = Vector3(5.0f, 0.0f, 0.0f);

    // `at` is Root's index from the lookup above; a refused rename leaves it valid for the one
    // that succeeds below.
    EXPECT_FALSE(skeleton->RenameJoint(static_cast<uint8_t>(at), String("Arm")));  // taken
    EXPECT_FALSE(skeleton->RenameJoint(2, String("Spine")));                       // past the count
    ASSERT_TRUE(skeleton->RenameJoint(static_cast<uint8_t>(at), String("Spine")));
    // The new name has a new key, and the table is ordered by key, so the joint may have moved:
    // indexes are looked up again after a rename.
    EXPECT_FALSE(skeleton->FindJoint(Key("Root"), at));
    ASSERT_TRUE(skeleton->FindJoint(Key("Spine"), at));
    EXPECT_EQ(skeleton->GetJoint(at).bindTranslation, Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_STREQ(skeleton->GetJoint(at).name.GetBuffer(), "Spine");
    ASSERT_TRUE(skeleton->FindJoint(Key("Arm"), at));
    EXPECT_EQ(skeleton->GetJoint(at).parentKey, Key("Spine"));
    // Edited bind values reach the model-space pose only through this call. Spine's (5, 0, 0) plus
    // Arm's (0, 1, 0) gives (5, 1, 0).
    skeleton->ComputeModelSpaceBindPose();
    EXPECT_EQ(skeleton->GetJoint(at).modelBindTranslation, Vector3(5.0f, 1.0f, 0.0f));

    // 8-bit indexes: the 256th joint is refused.
    for (uint32_t key = 1; skeleton->GetJointCount() < GFXSkeleton::kMaxJoints; ++key) skeleton->AddJoint(key);
    EXPECT_FALSE(skeleton->AddJoint(String("OneTooMany")));
}

}  // namespace

}  // namespace GFXSkeletonTestFile
