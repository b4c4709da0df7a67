// Tests of the object record: the version 52 bytes of a plain object, the reading of older versions, the AI
// sub-record, and mutated records.
#include "ObjectTestSupport.h"

#include <cstring>
#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace ObjectRecordTestFile {

using namespace ObjectTestSupport;
using TestFixtures::FileBytes;

namespace {

// Saves objects to a temporary file, compares the bytes with records laid out by hand, and reads
// old or damaged records back into new objects. SaveBytes and LoadBytes are the way out and in,
// and OldRecord writes the layout that a given version expects. Loaded objects are kept in held,
// which owns one reference to each until TearDown, so a test that releases one earlier must also
// take it out of the list.
class ObjectRecordTest : public ObjectFixture {
protected:
    std::string SaveBytes(Object& object) {
        File file;
        EXPECT_TRUE(file.OpenForSave(folder.Path("record").c_str(), true, 256));
        EXPECT_TRUE(object.Save(file));
        file.Close();
        return folder.Read("record");
    }
    // Reads a record into a new object (released by the fixture).
    Object* LoadBytes(const std::string& bytes, bool* result = nullptr) {
        EXPECT_TRUE(folder.Write("in", bytes));
        File file;
        EXPECT_TRUE(file.OpenForLoad(folder.Path("in").c_str(), true));
        Object* object = factory->CreateObject(0, 0);
        // Stored before the read, so that the object is released even when the record is refused.
        held.push_back(object);
        const bool isRead = object->ReadHeader(file);
        if (result) *result = isRead;
        return object;
    }
    void TearDown() override {
        // The objects go back before the base fixture is torn down, while the factory that made
        // them is still there.
        for (Object* object : held) object->Release();
        ObjectFixture::TearDown();
    }

    // An old record of a plain object: header, ID 3, flags, then the version's distance fields (given), the
    // transform flags, translation (1, 2, 3), identity rotation, unit scale, then the rest.
    static std::string OldRecord(uint32_t kind, uint8_t version, const std::string& distances,
                                 uint32_t transformFlags) {
        FileBytes bytes;
        bytes.U32(kind).U8(version).U8(0).Raw(std::string(2, '\0')).U32(3).U32(kObjectVisible);
        // Records up to version 16 carry a string ahead of the distances. The reader has to step
        // over it, or every later field would be read from the wrong place.
        if (version <= 16) bytes.Str("ignored");
        bytes.Raw(distances);
        if (version >= 10) bytes.U32(transformFlags);
        // Translation, then the rotation as a quaternion with w last, then the scale.
        bytes.F32(1).F32(2).F32(3).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1);
        // Version 35 added three more floats behind the scale, and version 44 a further section at
        // the end, here with a count of 0.
        if (version >= 35) bytes.F32(0).F32(0).F32(0);
        bytes.Str("").Begin().End();
        if (version >= 44) bytes.Begin().U32(0).End();
        return bytes.Get();
    }
    static std::string Floats(std::initializer_list<float> values) {
        FileBytes bytes;
        for (float value : values) bytes.F32(value);
        return bytes.Get();
    }

    TestFixtures::TempFolder folder;
    std::vector<Object*> held;
};

}  // namespace

TEST_F(ObjectRecordTest, PlainObjectSavesTheHandLaidBytesAndReloads) {
    Object* object = factory->CreateObject(0, 0);
    held.push_back(object);
    object->SetID(77);
    // The record has one activation distance. The 100 is saved and the 130 is not, so after
    // loading both distances are 100.
    object->SetActivationDistances(100.0f, 130.0f);
    object->SetClippingDistances(10.0f, 90.0f);
    object->SetClippingFadeTime(0.5f);
    object->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    const uint32_t transformFlags = object->GetTransform().flags;
    const uint32_t flags = object->GetFlags();

    FileBytes expected;
    expected.U32(0).U8(52).U8(0).Raw(std::string(2, '\0')).U32(77).U32(flags);
    expected.F32(100.0f).F32(10.0f).F32(90.0f).F32(0.5f).U32(transformFlags);
    expected.F32(1).F32(2).F32(3).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1).F32(0).F32(0).F32(0);
    expected.Str("").Begin().End().Begin().U32(0).End();
    const std::string bytes = SaveBytes(*object);
    // Header, ID and flags take 16 bytes, the four distance and fade floats with the transform
    // flags 20, and the 13 transform floats 52. That makes 88, and the string and the two sections
    // add the other 16.
    EXPECT_EQ(bytes.size(), 104u);
    EXPECT_EQ(bytes, expected.Get());

    bool isRead = false;
    Object* copy = LoadBytes(bytes, &isRead);
    EXPECT_TRUE(isRead);
    EXPECT_EQ(copy->GetID(), 77u);
    EXPECT_EQ(copy->GetActivationDistanceIn(), 100.0f);
    EXPECT_EQ(copy->GetActivationDistanceOut(), 100.0f);
    EXPECT_EQ(copy->GetClippingDistanceFar(), 90.0f);
    EXPECT_EQ(copy->GetTransform().translation.y, 2.0f);
    // Saving the copy gives the same bytes although its outer activation distance has changed,
    // because that distance is not part of the record.
    EXPECT_EQ(SaveBytes(*copy), bytes);
}

TEST_F(ObjectRecordTest, OlderVersionsFillTheirMissingFields) {
    // The bit for following the parent's rotation is left out on purpose, so when it appears after
    // loading version 19, the reader has set it.
    const uint32_t options = kTransformFlagInheritsTranslation | kTransformFlagInheritsRotation;
    // A distance of -1 means the record lacks the field and it is not checked. Version 25 stores
    // no far distance, so it becomes near + 5: 30 gives 35. In version 30 a far distance below the
    // near one is replaced the same way, so 50 with 40 gives 55, while 20 with 40 stays as it is.
    struct Case {
        uint8_t version;
        std::string distances;
        float activation, nearDistance, farDistance;
    } cases[] = {
        {25, Floats({70.0f, 30.0f}), 70.0f, 30.0f, 35.0f},
        {30, Floats({70.0f, 50.0f, 40.0f, 1.0f}), 70.0f, 50.0f, 55.0f},
        {30, Floats({70.0f, 20.0f, 40.0f, 1.0f}), 70.0f, 20.0f, 40.0f},
        {21, Floats({60.0f}), 60.0f, -1.0f, -1.0f},
        {19, "", -1.0f, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        Object* object = LoadBytes(OldRecord(0, c.version, c.distances, options));
        if (c.activation >= 0.0f) {
            EXPECT_EQ(object->GetActivationDistanceIn(), c.activation) << int(c.version);
            EXPECT_EQ(object->GetActivationDistanceOut(), c.activation) << int(c.version);
        }
        if (c.nearDistance >= 0.0f) {
            EXPECT_EQ(object->GetClippingDistanceNear(), c.nearDistance) << int(c.version);
            EXPECT_EQ(object->GetClippingDistanceFar(), c.farDistance) << int(c.version);
        }
        EXPECT_EQ(object->GetID(), 3u);
        EXPECT_EQ(object->GetTransform().translation.z, 3.0f);
        const uint32_t transformFlags = object->GetTransform().flags;
        // Up to version 19 the translation follows the parent's rotation exactly when the rotation is inherited.
        EXPECT_EQ((transformFlags & kTransformFlagTranslationFollowsParentRotation) != 0, c.version <= 19)
            << int(c.version);
        EXPECT_EQ(transformFlags & kTransformFlagTranslationFollowsParentScale, 0u) << int(c.version);
    }
}

TEST_F(ObjectRecordTest, EarlyRecordsHoldAKindNumber) {
    // In version 7 the first field is a number for one kind: 2 is a shape, 3 a group, and 4 gives
    // no type flags. From version 8 on, as the last check shows, the same field holds the type
    // bits themselves and can combine them.
    EXPECT_EQ(LoadBytes(OldRecord(2, 7, "", 0))->GetTypeFlags(), static_cast<uint32_t>(kTypeShape));
    EXPECT_EQ(LoadBytes(OldRecord(4, 7, "", 0))->GetTypeFlags(), 0u);
    EXPECT_EQ(LoadBytes(OldRecord(3, 7, "", 0))->GetTypeFlags(), static_cast<uint32_t>(kTypeGroup));
    EXPECT_EQ(LoadBytes(OldRecord(kTypeShape | kTypeGroup, 8, "", 0))->GetTypeFlags(),
              static_cast<uint32_t>(kTypeShape | kTypeGroup));
}

TEST_F(ObjectRecordTest, AnAIBitOverAnEmptyAISubRecordLeavesNoController) {
    Object* object = factory->CreateObject(0, 0);
    held.push_back(object);
    ASSERT_TRUE(object->CreateAIController());
    const std::string bytes = SaveBytes(*object);
    Object* copy = LoadBytes(bytes);
    // The bit and the controller have to agree after a load. A bit left set without a controller
    // would promise code something that is not there.
    EXPECT_EQ(copy->GetAIController(), nullptr);
    EXPECT_EQ(copy->GetFlags() & kObjectHasAIController, 0u);
}

TEST_F(ObjectRecordTest, MutatedRecordsLoadOrFailCleanly) {
    Object* object = factory->CreateObject(0, 0);
    held.push_back(object);
    object->SetFlags(object->GetFlags() | kObjectHasAIController | kObjectHasNAVController);
    object->CreateAIController();
    object->CreateNAVController();
    const std::string seed = SaveBytes(*object);
    // A fixed start value gives the same mutations on each run, so a failing round can be
    // repeated.
    uint32_t state = 99;
    // The unsigned product wraps around, which is well defined. The low 8 bits are dropped because
    // they repeat after short cycles in this kind of generator, and the values are used modulo
    // small numbers.
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
    for (int round = 0; round < 1000; ++round) {
        std::string bytes = seed;
        for (uint32_t e = 0, edits = 1 + next() % 4; e < edits; ++e) {
            const uint32_t at = next() % bytes.size();
            switch (next() % 3) {
                case 0: bytes[at] = static_cast<char>(next()); break;
                // Cuts the record off at this position; position 0 leaves it empty.
                case 1: bytes.resize(at); break;
                default: bytes.insert(at, 1, static_cast<char>(next())); break;
            }
            // The next edit takes a remainder by the size, so the string must not stay empty.
            if (bytes.empty()) bytes = "x";
        }
        LoadBytes(bytes)->Release();
        // The object was released just above, so its entry has to go too, or TearDown would
        // release it a second time.
        held.pop_back();
    }
}

}  // namespace ObjectRecordTestFile
