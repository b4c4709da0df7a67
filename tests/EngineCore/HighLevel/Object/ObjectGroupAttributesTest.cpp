// The group attributes: adding and removing children, their scenes, records, copies and joint box, and damaged
// or deeply nested records.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "ObjectAttributesTestSupport.h"

namespace ObjectGroupAttributesTestFile {

namespace {

using namespace ObjectAttributesTestSupport;
using TestFixtures::WarningCatcher;

// Tests group attributes on small object trees and on records built byte by byte with U32 and
// Section. A parent link holds one reference to the child, so reference counts and the factory's
// live count show whether links are made and dropped correctly. Saved bytes are compared with
// hand-built ones and loaded into fresh groups, and the nested record goes far beyond the depth
// the loader accepts. U32 copies the value in the machine's own byte order.
std::string U32(uint32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}
// A section: its 32-bit payload size, then the payload.
std::string Section(const std::string& payload) { return U32(static_cast<uint32_t>(payload.size())) + payload; }

// Adds the helpers for whole object records and for children with a known box. A child's box has
// to be set before the child can contribute to its group's box.
class GroupTest : public AttributesFixture {
protected:
    // The record Object::Save writes for the object.
    std::string RecordOf(Object* object) {
        File file;
        EXPECT_TRUE(file.OpenForSave(folder.Path("record").c_str(), true, 256));
        EXPECT_TRUE(object->Save(file));
        // Closed before the folder reads it back, so that the bytes returned are the finished
        // record.
        file.Close();
        return folder.Read("record");
    }
    static ObjectGroupAttributes* Group(Object* object) { return object->GetGroupAttributes(); }
    // An object with one box sensor of the corners, its box up to date.
    Object* BoxedChild(const Vector3& min, const Vector3& max) {
        Object* child = Make(kTypeSensor);
        ObjectSensorAttributes* sensors = child->GetSensorAttributes();
        uint32_t index = 0;
        EXPECT_TRUE(sensors->AddSensor(index));
        sensors->SetShapeTypeAt(index, kShapeTypeBox);
        sensors->SetBoxAt(index, Box(min, max));
        // Changing a sensor does not by itself promise a new object box, so the box is brought up
        // to date here, before a group takes the union.
        child->UpdateBoundingBox();
        return child;
    }
};

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(GroupTest, AddChildLinksInsertsAndRefuses) {
    Object* grandparent = Make(kTypeGroup);
    Object* parent = Make(kTypeGroup);
    Object* owner = Make(kTypeGroup);
    // The chain grandparent, parent, owner lets the refusals below cover an ancestor two levels
    // up, not just the direct parent. Accepting it would close the tree into a ring.
    ASSERT_TRUE(Group(grandparent)->AddChild(parent));
    ASSERT_TRUE(Group(parent)->AddChild(owner));
    EXPECT_EQ(owner->GetParent(), parent);

    // Refused: an ancestor, the owner itself, null.
    EXPECT_FALSE(Group(owner)->AddChild(grandparent));
    EXPECT_FALSE(Group(owner)->AddChild(owner));
    EXPECT_FALSE(Group(owner)->AddChild(nullptr));
    EXPECT_EQ(Group(owner)->GetChildCount(), 0u);
    EXPECT_EQ(grandparent->GetParent(), nullptr);

    Object* a = Make(0);
    Object* b = Make(0);
    Object* c = Make(0);
    ASSERT_TRUE(Group(owner)->AddChild(a));
    ASSERT_TRUE(Group(owner)->AddChild(b));
    // Index 0 inserts in front, so the order a, b becomes c, a, b.
    ASSERT_TRUE(Group(owner)->AddChild(c, false, 0));
    EXPECT_EQ(Group(owner)->GetChildAt(0), c);
    EXPECT_EQ(Group(owner)->GetChildAt(1), a);
    EXPECT_EQ(Group(owner)->GetChildAt(2), b);
    // The parent link is the group's one reference.
    EXPECT_EQ(a->GetReferenceCount(), 2);

    // Adding a child again changes nothing, its place included.
    EXPECT_TRUE(Group(owner)->AddChild(a, true, 0));
    EXPECT_EQ(Group(owner)->GetChildCount(), 3u);
    EXPECT_EQ(Group(owner)->IndexOfChild(a), 1u);
    EXPECT_EQ(a->GetReferenceCount(), 2);

    // A child moving to another group leaves the first group's list with its link.
    ASSERT_TRUE(Group(parent)->AddChild(a));
    EXPECT_EQ(a->GetParent(), parent);
    // IndexOfChild answers kAppend for an object that is not in the list, so the result must be
    // compared before it is used as an index.
    EXPECT_EQ(Group(owner)->IndexOfChild(a), ObjectGroupAttributes::kAppend);
    // Still two: the first group's reference went with its link and the new group took one of its
    // own.
    EXPECT_EQ(a->GetReferenceCount(), 2);
    ASSERT_TRUE(Group(owner)->RemoveChild(b));
    EXPECT_FALSE(Group(owner)->RemoveChild(b));
    EXPECT_EQ(b->GetParent(), nullptr);
    // Only c is left in the list by now, so index 5 lies past its end.
    EXPECT_FALSE(Group(owner)->RemoveChildAt(5, true));

    Group(owner)->SetChildrenVisible(false);
    EXPECT_EQ(c->GetFlags() & kObjectVisible, 0u);
}

TEST_F(GroupTest, ChildrenFollowTheOwnersScene) {
    Scene* scene = kernel->GetSceneFactory()->CreateScene(String("World"), String());
    ASSERT_NE(scene, nullptr);
    Object* owner = Make(kTypeGroup);
    Object* child = Make(kTypeGroup);
    Object* grandchild = Make(0);
    // Linked before the child joins the owner, so that the scene has to reach a whole subtree and
    // not just the object being added.
    ASSERT_TRUE(Group(child)->AddChild(grandchild));
    ASSERT_TRUE(scene->AddObject(owner));
    ASSERT_TRUE(Group(owner)->AddChild(child));
    EXPECT_EQ(child->GetScene(), scene);
    EXPECT_EQ(grandchild->GetScene(), scene);
    // Into a group outside any scene: out of the scene, with the children.
    Object* outside = Make(kTypeGroup);
    ASSERT_TRUE(Group(outside)->AddChild(child));
    EXPECT_EQ(child->GetScene(), nullptr);
    EXPECT_EQ(grandchild->GetScene(), nullptr);
    // The owner alone remains in the scene.
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    scene->Release();
}

TEST_F(GroupTest, SavedChildrenSkipRuntimeAndTransientOnes) {
    Object* owner = Make(kTypeGroup);
    Object* runtime = Make(0);
    Object* transient = Make(0);
    Object* plain = Make(kTypeGroup);
    // The high ID is what sets this child apart from the plain one, whose ID 7 is saved.
    runtime->SetID(0x80000001u);
    transient->SetFlags(transient->GetFlags() | kObjectTransient);
    plain->SetID(7);
    plain->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    for (Object* child : {runtime, transient, plain}) ASSERT_TRUE(Group(owner)->AddChild(child));
    const std::string bytes = SaveBytes(*Group(owner));
    ASSERT_GE(bytes.size(), 8u);
    // Bytes 0 to 3 hold the section's size and bytes 4 to 7 the child count. The count is 1, not
    // 3: it has to give the children really written, or a reader would look for two more.
    EXPECT_EQ(bytes.substr(4, 4), U32(1));

    Object* loaded = Make(kTypeGroup);
    ASSERT_TRUE(LoadBytes(*Group(loaded), bytes, Object::kRecordVersion));
    ASSERT_EQ(Group(loaded)->GetChildCount(), 1u);
    Object* child = Group(loaded)->GetChildAt(0);
    EXPECT_EQ(child->GetID(), 7u);
    EXPECT_EQ(child->GetParent(), loaded);
    EXPECT_TRUE(child->HasType(kTypeGroup));
    ExpectNear(child->GetTransform().translation, Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(GroupTest, EmptyChildSectionsAndHugeCountsLoadWhatIsThere) {
    const std::string record = RecordOf(Make(0));
    Object* owner = Make(kTypeGroup);
    // The size 0 in the middle is a child without a record. It uses up one of the three counted
    // places but creates no object, so two children result.
    const std::string three = Section(U32(3) + Section(record) + U32(0) + Section(record));
    ASSERT_TRUE(LoadBytes(*Group(owner), three, Object::kRecordVersion));
    EXPECT_EQ(Group(owner)->GetChildCount(), 2u);

    // Taken before the group is made, so the limit of live + 2 below allows the group and one
    // child.
    const uint32_t live = factory->GetLiveCount();
    Object* huge = Make(kTypeGroup);
    // The count promises over four billion children, but the data ends after one record and three
    // bytes, too few for another size. The load has to stop at the end of the data instead of
    // following the count.
    EXPECT_TRUE(LoadBytes(*Group(huge), Section(U32(0xFFFFFFFFu) + Section(record) + "xyz"), 52));
    EXPECT_LE(Group(huge)->GetChildCount(), 1u);
    EXPECT_LE(factory->GetLiveCount(), live + 2);
}

TEST_F(GroupTest, BoxIsTheUnionOfTheChildrensBoxes) {
    Object* owner = Make(kTypeGroup);
    Box box;
    EXPECT_FALSE(Group(owner)->GetBoundingBox(box));
    ASSERT_TRUE(Group(owner)->AddChild(BoxedChild(Vector3(0, 0, 0), Vector3(1, 1, 1))));
    ASSERT_TRUE(Group(owner)->AddChild(BoxedChild(Vector3(-1, 2, 0), Vector3(0, 3, 5))));
    ASSERT_TRUE(Group(owner)->GetBoundingBox(box));
    // Axis by axis the smaller minimum and the larger maximum: x from min(0, -1) to max(1, 0), y
    // from min(0, 2) to max(1, 3), z from 0 to max(1, 5).
    ExpectNear(box.min, Vector3(-1, 0, 0));
    ExpectNear(box.max, Vector3(1, 3, 5));
    // The attributes just compute the union; after this update the owner's own box holds it too.
    owner->UpdateHierarchyTransforms(true);
    ExpectNear(owner->GetBoundingBox().max, Vector3(1, 3, 5));
}

TEST_F(GroupTest, RemovingTheGroupDetachesChildrenInPlace) {
    Object* owner = Make(kTypeGroup);
    owner->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kParentSpace);
    owner->GetTransform().Update();
    Object* kept = Make(0);
    // Created directly from the factory because the test gives up its own reference below.
    Object* loose = factory->CreateObject(0, 0);
    kept->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), kParentSpace);
    ASSERT_TRUE(Group(owner)->AddChild(kept));
    ASSERT_TRUE(Group(owner)->AddChild(loose));
    loose->Release();  // now held by its parent link alone
    kept->GetTransform().Update();
    ExpectNear(kept->GetTransform().GetTranslation(kGlobalSpace), Vector3(11.0f, 0.0f, 0.0f));

    const uint32_t live = factory->GetLiveCount();
    // Dropping the type drops the parent links. For loose that was the last reference, so it is
    // destroyed and the live count falls by one, while kept lives on through the reference the
    // fixture holds.
    owner->RemoveTypeFlags(kTypeGroup, true);
    EXPECT_EQ(factory->GetLiveCount(), live - 1);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    // With the owner at 10 and the child at 1, the global position was 11. It stays 11 without a
    // parent, so detaching has to carry the owner's offset over into the child.
    ExpectNear(kept->GetTransform().GetTranslation(kGlobalSpace), Vector3(11.0f, 0.0f, 0.0f));
}

TEST_F(GroupTest, CopiesCopyTheChildren) {
    Object* source = Make(kTypeGroup);
    Object* child = Make(0);
    child->SetID(5);
    ASSERT_TRUE(Group(source)->AddChild(child));
    Object* copy = Make(kTypeGroup);
    // Gives the copy a child beforehand, so that a count of 1 after CopyFrom proves replacement;
    // appending would give 2.
    ASSERT_TRUE(Group(copy)->AddChild(Make(0)));
    ASSERT_TRUE(Group(copy)->CopyFrom(*source));
    ASSERT_EQ(Group(copy)->GetChildCount(), 1u);
    EXPECT_NE(Group(copy)->GetChildAt(0), child);
    EXPECT_EQ(Group(copy)->GetChildAt(0)->GetParent(), copy);
    // A source that is no group succeeds as well and leaves the copy without children.
    ASSERT_TRUE(Group(copy)->CopyFrom(*Make(0)));
    EXPECT_EQ(Group(copy)->GetChildCount(), 0u);
}

TEST_F(GroupTest, DeeplyNestedAndMutatedRecordsFailCleanly) {
    // A group record without children ends with its group section and the empty resource section.
    const std::string empty = RecordOf(Make(kTypeGroup));
    const std::string tail = Section(U32(0));
    ASSERT_GE(empty.size(), 16u);
    // Both closing sections are a size of 4 and a count of 0, eight bytes each. Cutting off these
    // 16 bytes leaves the head that each nesting level repeats.
    ASSERT_EQ(empty.substr(empty.size() - 16), Section(U32(0)) + tail);
    const std::string head = empty.substr(0, empty.size() - 16);

    // 10,000 groups, each the only child of the one before, written outside in.
    const int depth = 10000;
    // sizes[d] is the length of a record with d groups nested below it. The sizes are worked out
    // from the inside first, because each outer header, written earlier, has to state the length
    // of what it encloses.
    std::vector<uint64_t> sizes(depth + 1);
    sizes[0] = empty.size();
    // The 12 bytes are three numbers: the group section's size, the child count 1 and the child's
    // record size. The section size written below is 8 more than the child's record, as it does
    // not count itself.
    for (int d = 1; d <= depth; ++d) sizes[d] = head.size() + 12 + sizes[d - 1] + tail.size();
    std::string bytes;
    bytes.reserve(sizes[depth] + 16);
    // The outermost level has no head and no tail, since it is loaded as group attributes and not
    // as a whole object record.
    bytes += U32(static_cast<uint32_t>(8 + sizes[depth - 1])) + U32(1) + U32(static_cast<uint32_t>(sizes[depth - 1]));
    for (int d = depth - 1; d >= 1; --d) {
        bytes += head + U32(static_cast<uint32_t>(8 + sizes[d - 1])) + U32(1) + U32(static_cast<uint32_t>(sizes[d - 1]));
    }
    bytes += empty;
    // The resource section follows the group section, so the tails of the enclosing records can
    // come only after the innermost record.
    for (int d = depth - 1; d >= 1; --d) bytes += tail;

    const uint32_t live = factory->GetLiveCount();
    // Has to exist before the load, or the depth warning would be missed.
    WarningCatcher warnings;
    Object* owner = factory->CreateObject(kTypeGroup, 0);
    // The result is left unchecked; the depth reached, the warning and the live count decide.
    LoadBytes(*Group(owner), bytes, Object::kRecordVersion);
    uint32_t levels = 0;
    for (Object* o = owner; o->GetGroupAttributes() && o->GetGroupAttributes()->GetChildCount() > 0;
         o = o->GetGroupAttributes()->GetChildAt(0)) {
        ++levels;
    }
    EXPECT_GE(levels, 100u);
    EXPECT_LE(levels, ObjectGroupAttributes::kMaxLoadDepth + 1);
    ASSERT_FALSE(warnings.Get().empty());
    EXPECT_NE(warnings.Get()[0].find("deeper than 128 groups"), std::string::npos);
    owner->Release();
    // Releasing the owner has to free the whole chain through the parent links, including what was
    // built before the load stopped.
    EXPECT_EQ(factory->GetLiveCount(), live);

    Object* seed = Make(kTypeGroup);
    // A nested group with sensors next to a plain object lets the mutations hit child records of
    // different kinds.
    ASSERT_TRUE(Group(seed)->AddChild(Make(kTypeGroup | kTypeSensor)));
    ASSERT_TRUE(Group(seed)->AddChild(Make(0)));
    LoadMutations(kTypeGroup, kObjectAttributesGroup, SaveBytes(*Group(seed)));
}

}  // namespace

}  // namespace ObjectGroupAttributesTestFile
