// Sorted key/value tables: key orders, insertion, removal, copies, allocation failures and agreement with
// std::map over random operations.
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;

namespace {

using TestFixtures::Text;

// Lists the values by position, so one comparison checks both the order of the keys and that each
// value stayed with its key.
template <typename Table>
std::vector<int> Values(const Table& table) {
    std::vector<int> values;
    for (uint32_t i = 0; i < table.GetCount(); ++i) values.push_back(table.GetValueAt(i));
    return values;
}

// Makes a pointer key out of a number. Such pointers are only compared and must not be
// dereferenced.
const void* Address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

}  // namespace

TEST(HashTable, SortsKeysAndMovesValuesAlong) {
    IntegerHashTable<int> table;
    // An empty table holds no storage until something is added.
    EXPECT_EQ(table.GetKeys().GetCapacity(), 0u);
    // Each value is ten times its key, so a value that did not move along with its key stands out.
    for (uint32_t key : {5u, 1u, 9u, 3u}) EXPECT_TRUE(table.Add(key, static_cast<int>(key) * 10));
    ASSERT_EQ(table.GetCount(), 4u);
    EXPECT_EQ((std::vector<uint32_t>{table.GetKeyAt(0), table.GetKeyAt(1), table.GetKeyAt(2), table.GetKeyAt(3)}),
              (std::vector<uint32_t>{1, 3, 5, 9}));
    EXPECT_EQ(Values(table), (std::vector<int>{10, 30, 50, 90}));
    // An index that no lookup here returns, which shows that a failed Find leaves the caller's
    // variable alone.
    uint32_t index = 77;
    EXPECT_FALSE(table.Find(4, index));
    EXPECT_EQ(index, 77u);
    EXPECT_TRUE(table.Find(9, index));
    EXPECT_EQ(index, 3u);

    // A present key is refused and its old value of 50 stays. It is not overwritten with -1.
    EXPECT_FALSE(table.Add(5, -1));
    EXPECT_TRUE(table.Find(5, index));
    EXPECT_EQ(table.GetValueAt(index), 50);
    EXPECT_FALSE(table.AddEmpty(5));

    EXPECT_TRUE(table.Remove(3));
    EXPECT_FALSE(table.Remove(3));
    EXPECT_EQ(Values(table), (std::vector<int>{10, 50, 90}));
    // The position is past the end of three pairs, so nothing is removed.
    table.RemoveAt(7);
    EXPECT_EQ(table.GetCount(), 3u);
    // The new pair gets the value 0 and goes to its sorted place between 1 and 5.
    EXPECT_TRUE(table.AddEmpty(4));
    EXPECT_TRUE(table.Find(4, index));
    EXPECT_EQ(table.GetValueAt(index), 0);
}

TEST(HashTable, SmallTablesPlaceKeysByBisection) {
    // One and two pairs: the first/last shortcuts only start at three.
    IntegerHashTable<int> one;
    one.Add(10, 1);
    one.Add(5, 2);
    EXPECT_EQ(one.GetKeyAt(0), 5u);
    IntegerHashTable<int> two;
    two.Add(10, 1);
    two.Add(20, 2);
    two.Add(15, 3);
    two.Add(1, 4);
    two.Add(30, 5);
    // The keys are now 1, 10, 15, 20, 30, reached by inserting in the middle, at the front and at
    // the end.
    EXPECT_EQ(Values(two), (std::vector<int>{4, 1, 3, 2, 5}));
}

TEST(HashTable, ReserveThenInsertEmptyAtTheSortedPlace) {
    StringHashTable<int> table;
    EXPECT_TRUE(table.Reserve(5));
    EXPECT_GE(table.GetKeys().GetCapacity(), 5u);
    EXPECT_GE(table.GetValues().GetCapacity(), 5u);
    // Taken after the reservation. If the address is unchanged after five insertions, the values
    // were not moved to another block.
    const int32_t* storage = table.GetValues().GetItems();
    uint32_t index = 99;
    // The keys come unsorted on purpose. They end up as "", "a", "b", "bb", "ccc", whose lengths
    // plus one are the 1, 2, 2, 3, 4 expected below.
    for (const char* key : {"ccc", "a", "bb", "b", ""}) {
        ASSERT_TRUE(table.InsertEmpty(String(key), index)) << key;
        EXPECT_EQ(Text(table.GetKeyAt(index)), key);
        EXPECT_EQ(table.GetValueAt(index), 0);
        // The index holds for the pair just inserted. A later insertion in front of it moves the
        // pair up, so the value is written at once.
        table.GetValueAt(index) = static_cast<int>(std::string(key).size()) + 1;
    }
    // Five pairs fitted in what was reserved.
    EXPECT_EQ(table.GetValues().GetItems(), storage);
    EXPECT_EQ(Values(table), (std::vector<int>{1, 2, 2, 3, 4}));
    // A present key changes nothing and leaves index alone.
    index = 99;
    // The returned index is written only on success, so a caller must check the result before
    // using it.
    EXPECT_FALSE(table.InsertEmpty(String("bb"), index));
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(table.GetCount(), 5u);
    // A reservation the 32-bit count cannot hold is refused.
    EXPECT_FALSE(table.Reserve(0xFFFFFFFFu));
    EXPECT_EQ(table.GetCount(), 5u);
}

TEST(HashTable, KeyOrders) {
    // Keys compare as unsigned numbers. A signed comparison would put 0x80000000 first instead of
    // last.
    IntegerHashTable<int> integers;
    integers.Add(0x80000000u, 1);
    integers.Add(0x7FFFFFFFu, 2);
    integers.Add(0, 3);
    EXPECT_EQ(Values(integers), (std::vector<int>{3, 2, 1}));

    // All 64 bits count, without a sign. By the low halves alone 0x100000000 would come before
    // 0xFFFFFFFF.
    IntegerHashTable64<int> wide;
    wide.Add(0x100000000ull, 1);
    wide.Add(0xFFFFFFFFull, 2);
    wide.Add(0x8000000000000000ull, 3);
    wide.Add(0x1FFFFFFFFull, 4);
    EXPECT_EQ(Values(wide), (std::vector<int>{2, 1, 4, 3}));

    // The last word weighs most and the first least: {0, 1, 0, 0} comes before three full words
    // with a zero last word, and both come before {0, 0, 0, 1}.
    IntegerHashTable128<int> widest;
    widest.Add(uint128{0, 0, 0, 1}, 1);
    widest.Add(uint128{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, 2);
    widest.Add(uint128{1, 0, 0, 1}, 3);
    widest.Add(uint128{0, 1, 0, 0}, 4);
    EXPECT_EQ(Values(widest), (std::vector<int>{4, 2, 1, 3}));

    // Shorter texts come first, and equal lengths are compared by unsigned bytes. So "b" precedes
    // "ab", the byte 0xE9 follows "b", and "aB" precedes "ab".
    StringHashTable<int> strings;
    strings.Add(String("b"), 1);
    strings.Add(String("ab"), 2);
    strings.Add(String(""), 3);
    strings.Add(String("aB"), 4);
    strings.Add(String("\xE9"), 5);
    EXPECT_EQ(Values(strings), (std::vector<int>{3, 1, 5, 4, 2}));
    // A String whose text was erased (byte count 1, the empty text) is a key of its own, between the empty
    // String (byte count 0, no text) and the one-character keys; so is a wrapped "".
    String erased("x");
    erased.Erase(0, 1);
    EXPECT_TRUE(strings.Add(erased, 6));
    EXPECT_FALSE(strings.Add(String::Wrap(""), 7));
    uint32_t index;
    EXPECT_TRUE(strings.Find(String::Wrap(""), index));
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(strings.Find(String(), index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(Values(strings), (std::vector<int>{3, 6, 1, 5, 4, 2}));

    // Addresses are ordered on all 64 bits.
    PointerHashTable<int> pointers;
    pointers.Add(Address(0x100000000ull), 1);
    pointers.Add(Address(0xFFFFFFFFull), 2);
    pointers.Add(Address(0x7FFF00000010ull), 3);
    pointers.Add(Address(0x10ull), 4);
    EXPECT_EQ(Values(pointers), (std::vector<int>{4, 2, 1, 3}));
    EXPECT_FALSE(pointers.Add(Address(0x10), 9));
    EXPECT_TRUE(pointers.Find(Address(0x100000000ull), index));
    EXPECT_EQ(index, 2u);
    // Cut to 32 bits this address would equal the stored 0x100000000, as both have a low half of
    // zero.
    EXPECT_FALSE(pointers.Find(Address(0x200000000ull), index));
}

// The unsorted table appends: key 2 stays at index 1 behind the larger 9. Duplicates are refused
// here too.
TEST(HashTable, LinearBaseKeepsInsertionOrder) {
    HashTable<uint32_t, int> table;
    table.Add(9, 1);
    table.Add(2, 2);
    EXPECT_FALSE(table.Add(9, 3));
    uint32_t index;
    EXPECT_TRUE(table.Find(2, index));
    EXPECT_EQ(index, 1u);
    HashTable<String, int> named;
    named.Add(String("k"), 1);
    EXPECT_TRUE(named.Find(String("k"), index));
}

// Keys and values are kept in two arrays, so a removal has to close the same gap in both. Text
// values show that whole objects move, not just numbers.
TEST(HashTable, RemovingTheMiddleKeyKeepsTheOthersInOrder) {
    StringHashTable<String> table;
    table.Add(String("a"), String("first"));
    table.Add(String("b"), String("second"));
    table.Add(String("c"), String("third"));
    EXPECT_TRUE(table.Remove(String("b")));
    ASSERT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(Text(table.GetKeyAt(0)), "a");
    EXPECT_EQ(Text(table.GetValueAt(0)), "first");
    EXPECT_EQ(Text(table.GetKeyAt(1)), "c");
    EXPECT_EQ(Text(table.GetValueAt(1)), "third");
}

TEST(HashTable, RemovingAPositionLowersTheKeysAboveIt) {
    // Keys 1, 3, 4, 9 with values ten times the key; a removed position, present or not.
    const struct {
        uint32_t removed;
        std::vector<uint32_t> keys;
        std::vector<int> values;
    } cases[] = {
        {3, {1, 3, 8}, {10, 40, 90}},
        {2, {1, 2, 3, 8}, {10, 30, 40, 90}},
        {0, {0, 2, 3, 8}, {10, 30, 40, 90}},
        {9, {1, 3, 4}, {10, 30, 40}},
        {20, {1, 3, 4, 9}, {10, 30, 40, 90}},
    };
    // Removing 3 drops that pair and turns 4 and 9 into 3 and 8. Removing the absent 2 drops
    // nothing, yet still lowers 3, 4 and 9 to 2, 3 and 8. Keys below the position stay, and values
    // never change.
    for (const auto& c : cases) {
        IntegerHashTable<int> table;
        for (uint32_t key : {9u, 1u, 4u, 3u}) table.Add(key, static_cast<int>(key * 10));
        // The count must be the same afterwards, because the keys are lowered in place without new
        // storage.
        const uint32_t allocations = Memory::GetAllocationCount();
        table.RemoveKeyAndLowerAbove(c.removed);
        EXPECT_EQ(Memory::GetAllocationCount(), allocations);
        EXPECT_EQ(std::vector<uint32_t>(table.GetKeys().begin(), table.GetKeys().end()), c.keys) << c.removed;
        EXPECT_EQ(Values(table), c.values) << c.removed;
        // Finding the largest remaining key at the last index shows that the lowered keys can
        // still be searched.
        uint32_t index = 0;
        EXPECT_TRUE(table.Find(c.keys.back(), index));
        EXPECT_EQ(index, c.keys.size() - 1);
    }
}

TEST(HashTable, ClearAndCopy) {
    const String warmUp("warm");  // opens the pool of short strings first
    // Compared again after the inner scope has destroyed its tables, so a block that was not
    // released would show as a difference.
    const uint32_t blocks = Memory::GetAllocationCount();
    {
        StringHashTable<String> table;
        for (int i = 0; i < 10; ++i) table.Add(String(i), String("value"));
        const uint32_t capacity = table.GetKeys().GetCapacity();
        // False drops the pairs and keeps the storage, while the true used further down gives the
        // storage back as well.
        table.Clear(false);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.GetKeys().GetCapacity(), capacity);
        EXPECT_EQ(table.GetValues().GetCapacity(), capacity);
        // Room is kept: adding a pair of plain values allocates nothing.
        IntegerHashTable<int> plain;
        plain.Add(1, 1);
        plain.Clear(false);
        const uint32_t before = Memory::GetAllocationCount();
        plain.Add(2, 2);
        EXPECT_EQ(Memory::GetAllocationCount(), before);

        StringHashTable<String> other;
        for (int i = 0; i < 10; ++i) other.Add(String(i * 7), String(i));
        // A pair that is only in the target. After the copy it must be gone, as Copy replaces the
        // contents and does not merge them.
        table.Add(String("gone"), String("x"));
        EXPECT_TRUE(table.Copy(other));
        ASSERT_EQ(table.GetCount(), 10u);
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(Text(table.GetKeyAt(i)), Text(other.GetKeyAt(i)));
            EXPECT_EQ(Text(table.GetValueAt(i)), Text(other.GetValueAt(i)));
        }
        StringHashTable<String> fresh;
        fresh.Copy(other);
        EXPECT_EQ(fresh.GetKeys().GetCapacity(), 10u);  // exactly the other's count
        table.Clear(true);
        EXPECT_EQ(table.GetKeys().GetCapacity(), 0u);

        // Tables hold tables.
        IntegerHashTable<IntegerHashTable<String>> nested;
        IntegerHashTable<String> inner;
        inner.Add(3, String("three"));
        nested.Add(1, inner);
        nested.Add(2, inner);
        IntegerHashTable<IntegerHashTable<String>> copy(nested);
        EXPECT_EQ(Text(copy.GetValueAt(1).GetValueAt(0)), "three");
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

// Keys and values live in separate arrays, so a failed allocation must not leave one longer than
// the other. A failed Add keeps the four old pairs, a failed Copy leaves the table empty, and both
// succeed when tried again.
TEST(HashTable, AllocationFailuresLeaveKeysAndValuesTogether) {
    IntegerHashTable<int> table;
    for (uint32_t key = 0; key < 4; ++key) table.Add(key, 1);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(table.Add(10, 1));
    EXPECT_EQ(table.GetCount(), 4u);
    EXPECT_EQ(table.GetValues().GetCount(), 4u);
    EXPECT_TRUE(table.Add(10, 1));

    // A hundred pairs are more than the five in the target have room for, so the copy has to
    // allocate and meets the forced failure.
    IntegerHashTable<int> big;
    for (uint32_t key = 0; key < 100; ++key) big.Add(key, 2);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(table.Copy(big));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetValues().GetCount(), 0u);
    EXPECT_TRUE(table.Copy(big));
    EXPECT_EQ(table.GetValues().GetCount(), 100u);
}

namespace {

// Drives the table and a std::map with the same order through random adds, finds and removes, and checks
// every answer and, from time to time, the table's whole contents in order.
template <typename Table, typename Key, typename MakeKey>
void AgreesWithStdMap(MakeKey makeKey, uint32_t seed) {
    // The map sorts with the comparison of the table's own keys, so both can be walked side by
    // side.
    struct Less {
        bool operator()(const Key& a, const Key& b) const { return CompareHashKeys(a, b) < 0; }
    };
    Table table;
    std::map<Key, int, Less> expected;
    // A fixed seed repeats the same operations in every run, so a failure can be reproduced.
    std::mt19937 random(seed);
    for (int operation = 0; operation < 10000; ++operation) {
        // At most 600 different keys over 10000 operations, so duplicates, hits and removals of
        // present keys happen often.
        const Key key = makeKey(random() % 600);
        // Two of the four kinds are adds, so the table tends to grow while finds and removes get a
        // quarter each.
        const uint32_t kind = random() % 4;
        uint32_t index = 0;
        if (kind <= 1) {
            const bool added = table.Add(key, operation);
            // On a duplicate emplace keeps the old value, as Add does, so the answers and the
            // stored values stay comparable.
            ASSERT_EQ(added, expected.emplace(key, operation).second);
        } else if (kind == 2) {
            const bool found = table.Find(key, index);
            const auto it = expected.find(key);
            ASSERT_EQ(found, it != expected.end());
            if (found) {
                ASSERT_EQ(table.GetValueAt(index), it->second);
            }
        } else {
            ASSERT_EQ(table.Remove(key), expected.erase(key) == 1);
        }
        ASSERT_EQ(table.GetCount(), expected.size());
        ASSERT_EQ(table.GetValues().GetCount(), expected.size());
        // Walking the whole table is costly, so it is done once per thousand operations, at 999,
        // 1999 and so on.
        if (operation % 1000 == 999) {
            uint32_t i = 0;
            for (const auto& pair : expected) {
                ASSERT_EQ(CompareHashKeys(table.GetKeyAt(i), pair.first), 0);
                ASSERT_EQ(table.GetValueAt(i), pair.second);
                ++i;
            }
        }
    }
}

// Multiplying by an odd number modulo 2^32 is one-to-one: different inputs give different keys,
// spread over the whole range, the upper half included.
uint32_t Mix(uint32_t n) { return n * 2654435761u; }

}  // namespace

// Every size from empty to past the search's window of 16 and on both sides of each power of two where its
// narrowing takes one more step, with the extreme keys: each key is found at its own index and every key
// between two stored ones is absent.
TEST(HashTable, IntegerFindAtEverySize) {
    std::mt19937 random(11);
    for (uint32_t count : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 63u, 64u, 65u, 129u, 255u, 256u, 257u, 511u,
                           512u, 513u, 1000u, 4099u}) {
        SCOPED_TRACE(count);
        std::vector<uint32_t> keys;
        // Both ends of the range go in first, where an overflow in the search would show.
        if (count > 0) keys.push_back(0u);
        if (count > 1) keys.push_back(0xFFFFFFFFu);
        while (keys.size() < count) keys.push_back(random() | 1u);  // odd, so that even neighbours are absent
        IntegerHashTable<uint32_t> table;
        for (uint32_t key : keys) table.Add(key, key);
        // Random keys may repeat and Add refuses the repeats, so the expected size is that of the
        // set, not of the list.
        ASSERT_EQ(table.GetCount(), std::set<uint32_t>(keys.begin(), keys.end()).size());
        for (uint32_t i = 0; i < table.GetCount(); ++i) {
            const uint32_t key = table.GetKeyAt(i);
            uint32_t index = 0xFFFFFFFFu;
            ASSERT_TRUE(table.Find(key, index)) << key;
            EXPECT_EQ(index, i);
            for (uint32_t absent : {key - 1, key + 1}) {
                // Stored keys are odd, apart from 0, so an even neighbour other than 0 is
                // certainly absent: 7 gives 6 and 8. The test also drops wrapped results, as
                // 0xFFFFFFFF + 1 is 0, which is stored.
                if ((absent & 1u) == 0 && absent != 0u) {
                    EXPECT_FALSE(table.Find(absent, index)) << absent;
                }
            }
        }
    }
}

// The place of any key, present, absent, below every key or above them all, is std::lower_bound's at sizes on
// both sides of where the narrowing changes its steps.
TEST(HashTable, LowerBound32MatchesStdLowerBound) {
    std::mt19937 random(12);
    for (uint32_t count : {1u, 15u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 256u, 257u, 300u, 1025u}) {
        SCOPED_TRACE(count);
        std::set<uint32_t> unique;
        while (unique.size() < count) unique.insert((random() % 0xFFFFFFF0u + 8u) & ~1u);  // even, inside the range
        // A set yields its keys sorted and without duplicates, as the search requires. The counts
        // start at 1 because front() and back() need a key.
        const std::vector<uint32_t> keys(unique.begin(), unique.end());
        // Keys lie between 8 and 0xFFFFFFF6, so neither key - 1 nor key + 1 wraps. These four
        // probes fall outside the stored keys on both sides.
        std::vector<uint32_t> probes = {0u, 0xFFFFFFFFu, keys.front() - 1, keys.back() + 1};
        // Stored keys are even, so key + 1 is absent and its place is the one right after key.
        for (uint32_t key : keys) probes.insert(probes.end(), {key, key + 1});
        for (uint32_t probe : probes) {
            // The distance from the start is the index. For a probe above every key it equals
            // count, one past the last key.
            const auto expected = std::lower_bound(keys.begin(), keys.end(), probe) - keys.begin();
            ASSERT_EQ(HashTableDetail::LowerBound32(keys.data(), count, probe), static_cast<uint32_t>(expected)) << probe;
        }
    }
}

// Names of many lengths sharing long prefixes and differing in their first, middle and last bytes (values
// above 127 included, which sort after ASCII): each is found at its own index, and near misses are not.
TEST(HashTable, NameFindOnLongSharedPrefixes) {
    std::vector<std::string> names = {"", "a", "\xE9"};
    const std::string prefix = "resources/models/characters/";
    for (size_t length = 1; length <= 40; ++length) {
        for (const char tail : {'0', '7', 'z', '\x80', '\xFF'}) {
            // The prefix has 28 characters and is doubled, so even the longest cut of 40 is
            // complete.
            std::string name = (prefix + prefix).substr(0, length);
            name.back() = tail;
            names.push_back(name);
            if (length > 8) {
                // The changes add up: the second name differs in its middle and last bytes, the
                // third in its first byte as well.
                name[length / 2] = tail;
                names.push_back(name);
                name[0] = tail;
                names.push_back(name);
            }
        }
    }
    StringHashTable<int> table;
    for (size_t i = 0; i < names.size(); ++i) table.Add(String::Wrap(names[i].c_str()), static_cast<int>(i));
    ASSERT_EQ(table.GetCount(), std::set<std::string>(names.begin(), names.end()).size());
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        const String& key = table.GetKeyAt(i);
        uint32_t index = 0xFFFFFFFFu;
        ASSERT_TRUE(table.Find(key, index)) << Text(key);
        EXPECT_EQ(index, i);
        // A copy in another buffer is found too; one changed byte is not.
        String copy(key);
        ASSERT_TRUE(table.Find(copy, index));
        EXPECT_EQ(index, i);
        for (uint32_t at = 0; at < key.GetLength(); ++at) {
            std::string changed = Text(key);
            // No stored name contains the byte 1, so every changed text is absent. Its length is
            // unchanged, so only a comparison of the bytes can reject it. The empty name has
            // nothing to change and skips the loop.
            changed[at] = '\x01';
            EXPECT_FALSE(table.Find(String::Wrap(changed.c_str()), index)) << Text(key) << " at " << at;
        }
    }
}

TEST(HashTable, RandomOperationsAgreeWithStdMap) {
    AgreesWithStdMap<IntegerHashTable<int>, uint32_t>([](uint32_t n) { return Mix(n); }, 1);
    // An odd factor keeps the keys distinct and fills the high half as well, so both halves of a
    // 64-bit key matter.
    AgreesWithStdMap<IntegerHashTable64<int>, uint64_t>(
        [](uint32_t n) { return uint64_t(n) * 0x9E3779B97F4A7C15ull; }, 2);
    // The upper words take few values (n % 5, then four, then n % 3), so many keys tie there and
    // the comparison has to go down to the lowest word.
    AgreesWithStdMap<IntegerHashTable128<int>, uint128>(
        [](uint32_t n) { return uint128{Mix(n), n % 3, Mix(n + 1) & 0x80000001u, n % 5}; }, 3);
    AgreesWithStdMap<StringHashTable<int>, String>(
        [](uint32_t n) {
            String key;
            // Makes texts of 0 to 4 characters from three letters, one of them above 127. For n =
            // 7 the length is 2, the letters are at 7 % 3 = 1 and 2 % 3 = 2, and the key is
            // "B\xE9". Different numbers can give the same text.
            for (uint32_t length = n % 5; length > 0; --length, n /= 3) key += static_cast<char>("aB\xE9"[n % 3]);
            return key;
        },
        4);
    // The addresses are spread over 64 bits, so an order that looked at only 32 of them would
    // disagree with the map.
    AgreesWithStdMap<PointerHashTable<int>, const void*>(
        [](uint32_t n) { return Address(uintptr_t(n) * 0x9E3779B97F4A7C15ull); }, 5);
}
