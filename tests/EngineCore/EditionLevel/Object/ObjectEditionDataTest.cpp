// Tests of the per-object edition records: defaults and exact stream bytes, pair edits, copies, and streams
// of older versions written by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EngineCore/EditionLevel/Object/ObjectEditionData.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;

namespace {

std::string Raw(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

class ObjectEditionDataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsValid()); }

    // The bytes a record writes into a binary file.
    template <typename Record>
    std::string SaveBytes(const Record& record) {
        File file;
        EXPECT_TRUE(file.OpenForSave(folder.Path("out.bin").c_str(), true, 64));
        EXPECT_TRUE(record.Save(file));
        EXPECT_TRUE(file.Close());
        return folder.Read("out.bin");
    }
    // Loads the stream `times` times in a row from one file holding it that many times; the answer of the
    // last load.
    template <typename Record>
    bool LoadBytes(Record& record, const std::string& bytes, int times = 1) {
        std::string content;
        for (int i = 0; i < times; ++i) content += bytes;
        EXPECT_TRUE(folder.Write("in.bin", content));
        File file;
        EXPECT_TRUE(file.OpenForLoad(folder.Path("in.bin").c_str(), true));
        bool result = false;
        for (int i = 0; i < times; ++i) result = record.Load(file);
        return result;
    }

    TestFixtures::TempFolder folder;
};

std::string Pairs(const ObjectEditionPairs& pairs) {
    std::string out;
    for (uint8_t i = 0; i < pairs.GetCount(); ++i) {
        out += std::to_string(pairs.GetPair(i).first) + ":" + std::to_string(pairs.GetPair(i).second) + " ";
    }
    return out;
}

}  // namespace

TEST_F(ObjectEditionDataTest, AFreshRecordSavesAsTwentySixBytes) {
    ObjectEditionData record;
    EXPECT_EQ(record.GetTransientA(), 0);
    EXPECT_EQ(record.GetTransientB(), 0xFFFF);
    ASSERT_NE(record.GetPairs(), nullptr);
    EXPECT_EQ(SaveBytes(record), Raw({0x03, 0, 0, 0, 0, 0x07, 0, 0, 0, 'U', 'n', 'k', 'n', 'o', 'w', 'n', 0x03, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0}));

    // Every field in its place: transient numbers and scratch halves are never written.
    record.SetTransientA(5);
    record.SetTransientB(6);
    record.SetFlags(0x01020304);
    record.SetName(String("Obj"));
    ObjectEditionPairs& pairs = *record.GetPairs();
    pairs.SetCount(2);
    pairs.SetFirst(1, 1);
    pairs.SetSecond(1, 2);
    pairs.SetFlag(true);
    pairs.SetValueA(0x1234);
    pairs.SetValueB(0xABCD);
    EXPECT_EQ(SaveBytes(record), Raw({0x03, 0x04, 0x03, 0x02, 0x01, 0x03, 0, 0, 0, 'O', 'b', 'j', 0x03, 0x02, 0x7F,
                                        0x7F, 0x01, 0x02, 0x01, 0, 0, 0, 0x34, 0x12, 0xCD, 0xAB}));

    ObjectEditionData loaded;
    ASSERT_TRUE(LoadBytes(loaded, SaveBytes(record)));
    EXPECT_EQ(loaded.GetFlags(), 0x01020304u);
    EXPECT_EQ(std::string(loaded.GetName().GetBuffer()), "Obj");
    EXPECT_EQ(Pairs(*loaded.GetPairs()), "127:127 1:2 ");
    EXPECT_TRUE(loaded.GetPairs()->GetFlag());
    EXPECT_EQ(loaded.GetPairs()->GetValueA(), 0x1234);
    EXPECT_EQ(loaded.GetPairs()->GetValueB(), 0xABCD);
    EXPECT_EQ(loaded.GetTransientB(), 0xFFFF);
}

TEST_F(ObjectEditionDataTest, PairEditsStayInsideTheList) {
    ObjectEditionPairs pairs;
    pairs.SetCount(3);
    pairs.SetFirst(0, 9);
    pairs.SetSecond(0, 8);
    pairs.SetFirst(3, 1);  // past the end: nothing
    pairs.SetSecond(200, 1);
    EXPECT_EQ(Pairs(pairs), "9:8 127:127 127:127 ");
    pairs.SetCount(1);
    EXPECT_EQ(Pairs(pairs), "9:8 ");
    pairs.SetCount(0);
    EXPECT_EQ(pairs.GetCount(), 0);
    pairs.SetCount(255);
    EXPECT_EQ(pairs.GetCount(), 255);
    pairs.SetFlags(0xF0);
    pairs.SetFlag(true);
    EXPECT_EQ(pairs.GetFlags(), 0xF1u);
    pairs.SetFlag(false);
    EXPECT_EQ(pairs.GetFlags(), 0xF0u);
}

TEST_F(ObjectEditionDataTest, CopiesDropTheInstanceFlagsAndOwnTheirPairs) {
    ObjectEditionData source;
    source.SetFlags(0xFF);
    source.SetTransientA(1);
    source.SetTransientB(2);
    source.SetName(String("Source"));
    source.GetPairs()->SetCount(2);
    source.GetPairs()->SetValueA(3);

    ObjectEditionData copy;
    copy.GetPairs()->SetCount(5);
    ASSERT_TRUE(copy.Copy(source));
    EXPECT_EQ(copy.GetFlags(), 0xF8u);
    EXPECT_EQ(copy.GetTransientA(), 1);
    EXPECT_EQ(copy.GetTransientB(), 2);
    EXPECT_EQ(std::string(copy.GetName().GetBuffer()), "Source");
    EXPECT_EQ(Pairs(*copy.GetPairs()), "127:127 127:127 ");
    EXPECT_EQ(copy.GetPairs()->GetValueA(), 3);
    source.GetPairs()->SetFirst(0, 1);
    EXPECT_EQ(copy.GetPairs()->GetPair(0).first, 127);
    EXPECT_EQ(source.GetFlags(), 0xFFu);
    ASSERT_TRUE(copy.Copy(copy));
    EXPECT_EQ(Pairs(*copy.GetPairs()), "127:127 127:127 ");
}

TEST_F(ObjectEditionDataTest, OlderStreamsKeepWhatTheyLack) {
    // Version 1: flags only.
    ObjectEditionData v1;
    ASSERT_TRUE(LoadBytes(v1, Raw({0x01, 0x05, 0, 0, 0})));
    EXPECT_EQ(v1.GetFlags(), 5u);
    EXPECT_EQ(std::string(v1.GetName().GetBuffer()), "Unknown");
    EXPECT_EQ(v1.GetPairs()->GetCount(), 0);

    // Version 2: the name too, no pairs stream.
    ObjectEditionData v2;
    ASSERT_TRUE(LoadBytes(v2, Raw({0x02, 0, 0, 0, 0, 0x01, 0, 0, 0, 'n'})));
    EXPECT_EQ(std::string(v2.GetName().GetBuffer()), "n");

    // A pairs stream of version 2 brings pairs; flags and values keep theirs. Version 0 reads nothing more.
    ObjectEditionPairs pairs;
    pairs.SetFlags(7);
    pairs.SetValueA(8);
    ASSERT_TRUE(LoadBytes(pairs, Raw({0x02, 0x01, 0x05, 0x06})));
    EXPECT_EQ(Pairs(pairs), "5:6 ");
    EXPECT_EQ(pairs.GetFlags(), 7u);
    EXPECT_EQ(pairs.GetValueA(), 8);
    ASSERT_TRUE(LoadBytes(pairs, Raw({0x00})));
    EXPECT_EQ(Pairs(pairs), "5:6 ");

    // A higher version reads as version 3. Loading twice appends the pairs again.
    ObjectEditionData v9;
    const std::string v9Bytes = Raw({0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x01, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(LoadBytes(v9, v9Bytes, 2));
    EXPECT_EQ(Pairs(*v9.GetPairs()), "1:2 1:2 ");
}

TEST_F(ObjectEditionDataTest, ListsStopAtTheirCountByteAndTruncatedStreamsFail) {
    // A full list loaded onto pairs already present does not grow past 255 pairs: what is saved reads back.
    ObjectEditionPairs pairs;
    pairs.SetCount(200);
    std::string full = Raw({0x02, 0xFF});
    for (int i = 0; i < 255; ++i) full += Raw({1, 2});
    ASSERT_TRUE(LoadBytes(pairs, full));
    EXPECT_EQ(pairs.GetCount(), 255);
    const std::string saved = SaveBytes(pairs);
    ASSERT_EQ(saved.size(), 2u + 255u * 2u + 8u);
    EXPECT_EQ(static_cast<uint8_t>(saved[1]), 255u);

    // A name that runs past the end of the stream.
    ObjectEditionData record;
    EXPECT_FALSE(LoadBytes(record, Raw({0x03, 0x01, 0, 0, 0, 0x10, 0, 0, 0, 'a'})));
    ObjectEditionPairs cut;
    EXPECT_FALSE(LoadBytes(cut, Raw({0x03, 0x02, 1, 2})));
}
