// Tests of script values: what every copy keeps, deep copies of strings, tables, hash tables and documents,
// the most entries one copy takes, values nested deeper than the call stack could follow, object references that
// no longer resolve, the setters from engine objects, equality, the clearing of references to an object, and the
// table storage rules.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using namespace Nalvora::EngineCore;

using TestFixtures::Text;

TEST(AIVariable, CopyKeepsTheSecondByteAndStatusAndReleasesTheOldValue) {
    const uint32_t before = Memory::GetAllocatedBytes();
    {
        AIVariable table;
        table.SetType(kAIVariableTypeTable);
        AIVariable number;
        number.SetNumberValue(2.5f);
        table.GetTableValue()->Add(number);
        AIVariable nil;
        nil.SetSecondByte(7);
        nil.SetStatus(kAIVariableStatusLoading);
        table.CopyFrom(nil);
        EXPECT_EQ(table.GetType(), kAIVariableTypeNil);
        EXPECT_EQ(table.GetSecondByte(), 7);
        EXPECT_EQ(table.GetStatus(), kAIVariableStatusLoading);
        EXPECT_EQ(table.GetTableValue(), nullptr);
    }
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
}

TEST(AIVariable, TablesHashTablesAndDocumentsAreCountedUnderTheAICategory) {
    const struct {
        uint8_t type;
        uint32_t size;
    } cases[] = {
        {kAIVariableTypeTable, sizeof(AIVariableArray)},
        {kAIVariableTypeHashTable, sizeof(AIVariableHashTable)},
        {kAIVariableTypeXML, sizeof(XMLObject)},
    };
    for (const auto& entry : cases) {
        const uint32_t blocks = Memory::GetCategoryBlockCount(kMemoryTagAI);
        const uint32_t bytes = Memory::GetCategoryBytes(kMemoryTagAI);
        {
            AIVariable value;
            value.SetType(entry.type);
            EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks + 1) << int(entry.type);
            EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagAI), bytes + entry.size) << int(entry.type);
            AIVariable copy(value);
            EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks + 2) << int(entry.type);
        }
        EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks) << int(entry.type);
        EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagAI), bytes) << int(entry.type);
    }
}

TEST(AIVariable, StringCopyHasItsOwnBuffer) {
    AIVariable source;
    source.SetStringValue(String("hello"));
    AIVariable copy(source);
    EXPECT_EQ(Text(copy.GetStringValue()), "hello");
    EXPECT_NE(copy.GetStringValue().GetBuffer(), source.GetStringValue().GetBuffer());
    source.SetStringValue(String("changed"));
    EXPECT_EQ(Text(copy.GetStringValue()), "hello");
    source.SetNumberValue(1.0f);
    EXPECT_EQ(Text(source.GetStringValue()), "");
    EXPECT_FLOAT_EQ(source.GetNumberValue(), 1.0f);
}

TEST(AIVariable, NestedTablesAreCopiedDeeply) {
    AIVariable inner;
    inner.SetType(kAIVariableTypeTable);
    AIVariable value;
    value.SetNumberValue(1.0f);
    inner.GetTableValue()->Add(value);
    value.SetNumberValue(2.0f);
    inner.GetTableValue()->Add(value);

    AIVariable outer;
    outer.SetType(kAIVariableTypeTable);
    value.SetStringValue(String("first"));
    outer.GetTableValue()->Add(value);
    value.SetBooleanValue(true);
    outer.GetTableValue()->Add(value);
    outer.GetTableValue()->Add(inner);

    AIVariable copy;
    copy.CopyFrom(outer);
    AIVariableArray* table = copy.GetTableValue();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetCount(), 3u);
    EXPECT_EQ(table->GetCapacity(), 3u);  // grown once, to the source's count
    EXPECT_NE(table, outer.GetTableValue());
    EXPECT_EQ(Text((*table)[0].GetStringValue()), "first");
    EXPECT_TRUE((*table)[1].GetBooleanValue());
    AIVariableArray* innerCopy = (*table)[2].GetTableValue();
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, (*outer.GetTableValue())[2].GetTableValue());
    (*innerCopy)[0].SetNumberValue(9.0f);
    EXPECT_FLOAT_EQ((*(*outer.GetTableValue())[2].GetTableValue())[0].GetNumberValue(), 1.0f);

    AIVariable empty;
    empty.SetType(kAIVariableTypeTable);
    copy.CopyFrom(empty);
    ASSERT_NE(copy.GetTableValue(), nullptr);
    EXPECT_EQ(copy.GetTableValue()->GetCapacity(), 0u);
}

TEST(AIVariable, TableCopySkipsElementsWithoutRoom) {
    AIVariable source;
    source.SetType(kAIVariableTypeTable);
    AIVariable value;
    for (int i = 0; i < 3; ++i) {
        value.SetNumberValue(static_cast<float>(i));
        source.GetTableValue()->Add(value);
    }
    AIVariable copy;
    copy.SetType(kAIVariableTypeTable);
    // The single growth to the source's count fails, and so does the first standard step: one element is
    // skipped, the others are copied in order.
    Memory::FailNextAllocations(2);
    copy.CopyTable(*source.GetTableValue());
    ASSERT_NE(copy.GetTableValue(), nullptr);
    ASSERT_EQ(copy.GetTableValue()->GetCount(), 2u);
    EXPECT_FLOAT_EQ((*copy.GetTableValue())[0].GetNumberValue(), 1.0f);
    EXPECT_FLOAT_EQ((*copy.GetTableValue())[1].GetNumberValue(), 2.0f);
}

TEST(AIVariable, HashTablesAndDocumentsAreCopiedDeeply) {
    AIVariable source;
    source.SetType(kAIVariableTypeHashTable);
    AIVariable value;
    value.SetStringValue(String("v"));
    source.GetHashTableValue()->Add(String("key"), value);
    AIVariable copy(source);
    ASSERT_NE(copy.GetHashTableValue(), nullptr);
    ASSERT_EQ(copy.GetHashTableValue()->GetCount(), 1u);
    EXPECT_EQ(Text(copy.GetHashTableValue()->GetKeyAt(0)), "key");
    EXPECT_EQ(Text(copy.GetHashTableValue()->GetValueAt(0).GetStringValue()), "v");
    EXPECT_NE(copy.GetHashTableValue(), source.GetHashTableValue());

    AIVariable xml;
    xml.SetType(kAIVariableTypeXML);
    ASSERT_TRUE(xml.GetXMLValue()->CreateFromString("<a x=\"1\"><b/></a>"));
    AIVariable xmlCopy(xml);
    ASSERT_NE(xmlCopy.GetXMLValue(), nullptr);
    EXPECT_NE(xmlCopy.GetXMLValue(), xml.GetXMLValue());
    XMLNode* root = xmlCopy.GetXMLValue()->GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Text(root->GetName()), "a");
    EXPECT_STREQ(root->GetAttributeValue("x"), "1");
    EXPECT_NE(root->FindChild("b"), nullptr);
}

std::vector<std::string> g_warnings;
void RecordWarning(int, const char* text) { g_warnings.push_back(text); }

// A table stored into itself doubles at each store: past 65,536 entries, nested ones included, the copy is
// refused with a warning and stays an empty table of its kind, so that the doubling stops; smaller copies, and
// the copies nested in them, are whole.
TEST(AIVariable, CopiesOfTablesTooLargeStayEmpty) {
    for (const AIVariableType type : {kAIVariableTypeHashTable, kAIVariableTypeTable}) {
        SCOPED_TRACE(type);
        g_warnings.clear();
        Log::SetWarningCallback(RecordWarning);
        AIVariable grown;
        grown.SetType(type);
        AIVariable one;
        one.SetNumberValue(1.0f);
        const auto count = [](const AIVariable& v) {
            return v.GetHashTableValue() != nullptr ? v.GetHashTableValue()->GetCount()
                                                    : v.GetTableValue()->GetCount();
        };
        const auto store = [&](const AIVariable& value) {
            if (grown.GetHashTableValue() != nullptr) {
                grown.GetHashTableValue()->Add(String(std::to_string(count(grown)).c_str()), value);
            } else {
                grown.GetTableValue()->Add(value);
            }
        };
        store(one);
        // 1, then each round the table plus a copy of itself: 2^k - 1 + 2^k entries after k rounds.
        uint32_t refused = 0;
        for (int round = 0; round < 24 && refused == 0; ++round) {
            const AIVariable copy(grown);
            ASSERT_EQ(copy.GetType(), type);
            if (count(copy) == 0) {
                ++refused;
            } else {
                EXPECT_EQ(count(copy), count(grown));
            }
            store(copy);
        }
        EXPECT_EQ(refused, 1u);
        Log::SetWarningCallback(nullptr);
        ASSERT_EQ(g_warnings.size(), 1u);
        EXPECT_EQ(g_warnings[0], "A table of more than 65536 entries is not copied");
    }
}

// Entries of the value's tables and hash tables, nested ones included.
uint64_t TotalEntries(const AIVariable& value) {
    uint64_t total = 0;
    if (const AIVariableArray* table = value.GetTableValue()) {
        total += table->GetCount();
        for (uint32_t i = 0; i < table->GetCount(); ++i) total += TotalEntries((*table)[i]);
    } else if (const AIVariableHashTable* pairs = value.GetHashTableValue()) {
        total += pairs->GetCount();
        for (uint32_t i = 0; i < pairs->GetCount(); ++i) total += TotalEntries(pairs->GetValueAt(i));
    }
    return total;
}

// The limit counts the whole value copied, whichever way the copy is made: a table or hash table holding two
// tables of half the limit each is two entries too many, though each nested table alone is small enough; one
// element fewer in each and the copy is whole.
TEST(AIVariable, TheLimitCountsTheWholeValueWhicheverWayItIsCopied) {
    typedef std::function<void(AIVariable&, const AIVariable&)> Way;
    const struct {
        const char* label;
        AIVariableType type;
        Way copy;
    } ways[] = {
        {"copy of a table", kAIVariableTypeTable, [](AIVariable& t, const AIVariable& s) { t.CopyFrom(s); }},
        {"copy of a hash table", kAIVariableTypeHashTable, [](AIVariable& t, const AIVariable& s) { t.CopyFrom(s); }},
        {"CopyTable", kAIVariableTypeTable,
         [](AIVariable& t, const AIVariable& s) { t.CopyTable(*s.GetTableValue()); }},
        {"SetHashTableValue", kAIVariableTypeHashTable,
         [](AIVariable& t, const AIVariable& s) { t.SetHashTableValue(s.GetHashTableValue()); }},
    };
    constexpr uint32_t kLimit = AIVariable::kMaxCopiedEntries;
    for (const auto& way : ways) {
        for (const bool tooLarge : {false, true}) {
            SCOPED_TRACE(std::string(way.label) + (tooLarge ? ", too large" : ", at the limit"));
            AIVariable half;
            half.SetType(kAIVariableTypeTable);
            AIVariable one;
            one.SetNumberValue(1.0f);
            for (uint32_t i = 0; i < kLimit / 2 - (tooLarge ? 0 : 1); ++i) half.GetTableValue()->Add(one);
            AIVariable source;
            source.SetType(way.type);
            for (const char* key : {"a", "b"}) {
                if (way.type == kAIVariableTypeTable) {
                    source.GetTableValue()->Add(half);
                } else {
                    source.GetHashTableValue()->Add(String(key), half);
                }
            }
            ASSERT_EQ(TotalEntries(source), kLimit + (tooLarge ? 2 : 0));

            g_warnings.clear();
            Log::SetWarningCallback(RecordWarning);
            AIVariable target;
            target.SetNumberValue(1.0f);
            way.copy(target, source);
            Log::SetWarningCallback(nullptr);
            EXPECT_EQ(target.GetType(), way.type);
            EXPECT_EQ(TotalEntries(target), tooLarge ? 0u : kLimit);
            EXPECT_EQ(g_warnings.size(), tooLarge ? 1u : 0u);
        }
    }
}

// A hash table stored again and again into its own keys, as a script does with hashtable.set ( h, k, h ):
// each stored copy holds at most the limit, past which it is refused, so that a store never copies more.
TEST(AIVariable, TablesStoredIntoThemselvesStayWithinTheLimit) {
    Log::SetWarningCallback(RecordWarning);
    AIVariable table;
    table.SetType(kAIVariableTypeHashTable);
    AIVariableHashTable& pairs = *table.GetHashTableValue();
    AIVariable one;
    one.SetNumberValue(1.0f);
    for (const char* key : {"a", "b", "c"}) pairs.Add(String(key), one);
    uint32_t refused = 0;
    for (uint32_t round = 0; round < 24; ++round) {
        AIVariable& value = pairs.GetValueAt(round % 3);
        value.SetHashTableValue(&pairs);
        const uint64_t stored = TotalEntries(value);
        EXPECT_LE(stored, AIVariable::kMaxCopiedEntries) << round;
        if (stored == 0) ++refused;
    }
    Log::SetWarningCallback(nullptr);
    EXPECT_GT(refused, 0u);
}

TEST(AIVariable, DocumentsFromATemplateAreMadeAgainFromIt) {
    Resource* resource = nullptr;
    ASSERT_TRUE(XMLTemplate::Create(&resource));
    XMLTemplate* xmlTemplate = static_cast<XMLTemplate*>(resource);
    xmlTemplate->SetText(String("<t v=\"2\"/>"));
    {
        AIVariable source;
        source.SetType(kAIVariableTypeXML);
        ASSERT_TRUE(source.GetXMLValue()->CreateFromTemplate(xmlTemplate));
        AIVariable copy(source);
        ASSERT_NE(copy.GetXMLValue(), nullptr);
        EXPECT_EQ(copy.GetXMLValue()->GetTemplate(), xmlTemplate);
        ASSERT_NE(copy.GetXMLValue()->GetRootElement(), nullptr);
        EXPECT_STREQ(copy.GetXMLValue()->GetRootElement()->GetAttributeValue("v"), "2");

        // The same through SetXMLValue.
        AIVariable set;
        set.SetXMLValue(source.GetXMLValue());
        ASSERT_NE(set.GetXMLValue(), nullptr);
        EXPECT_NE(set.GetXMLValue(), source.GetXMLValue());
        EXPECT_EQ(set.GetXMLValue()->GetTemplate(), xmlTemplate);
        EXPECT_STREQ(set.GetXMLValue()->GetRootElement()->GetAttributeValue("v"), "2");

        // A document made from text replaces it whole, in place: the template goes with the old tree, and
        // a handle taken to the document before (ai.setget hands them out) still names a live document.
        XMLObject* handed = set.GetXMLValue();
        XMLObject text;
        ASSERT_TRUE(text.CreateFromString("<a/>"));
        set.SetXMLValue(&text);
        ASSERT_EQ(set.GetXMLValue(), handed);
        EXPECT_EQ(handed->GetTemplate(), nullptr);
        EXPECT_EQ(set.GetXMLValue()->GetTemplate(), nullptr);
        EXPECT_EQ(Text(set.GetXMLValue()->GetRootElement()->GetName()), "a");
        XMLObject* own = set.GetXMLValue();
        set.SetXMLValue(own);
        EXPECT_EQ(set.GetXMLValue(), own);
        // A document without template keeps its object (handles to it stay valid).
        set.SetXMLValue(nullptr);
        EXPECT_EQ(set.GetXMLValue(), own);
        EXPECT_TRUE(own->IsEmpty());
        // A document nested in the variable's own value is copied before that value is replaced.
        AIVariable table;
        table.SetType(kAIVariableTypeTable);
        AIVariable element;
        element.SetXMLValue(&text);
        table.GetTableValue()->Add(element);
        table.SetXMLValue((*table.GetTableValue())[0].GetXMLValue());
        ASSERT_NE(table.GetXMLValue(), nullptr);
        EXPECT_EQ(Text(table.GetXMLValue()->GetRootElement()->GetName()), "a");
    }
    // Every document gave its reference back.
    EXPECT_EQ(xmlTemplate->Release(), 0u);
}

TEST(AIVariable, UnresolvedObjectReferencesBecomeEmpty) {
    AIVariable reference;
    reference.SetObjectReference(0x1234, 0x80000010);
    reference.SetStatus(kAIVariableStatusSaving);
    EXPECT_EQ(reference.GetObjectValue(), nullptr);
    AIVariable copy(reference);
    EXPECT_EQ(copy.GetType(), kAIVariableTypeObject);
    EXPECT_EQ(copy.GetObjectSceneID(), 0u);
    EXPECT_EQ(copy.GetObjectID(), 0u);
    EXPECT_EQ(copy.GetStatus(), kAIVariableStatusSaving);
}

// A table variable holding the given values, in order.
AIVariable Table(std::initializer_list<std::function<void(AIVariable&)>> makers) {
    AIVariable table;
    table.SetType(kAIVariableTypeTable);
    for (const auto& make : makers) {
        AIVariable element;
        make(element);
        table.GetTableValue()->Add(element);
    }
    return table;
}

std::function<void(AIVariable&)> Number(float value) {
    return [value](AIVariable& v) { v.SetNumberValue(value); };
}

std::function<void(AIVariable&)> Nested(std::initializer_list<std::function<void(AIVariable&)>> makers) {
    AIVariable table = Table(makers);
    return [table](AIVariable& v) { v.CopyFrom(table); };
}

TEST(AIVariable, SettersFromEngineObjects) {
    Scene scene;
    scene.SetName(String("Level"));
    Object object;
    object.SetID(42);
    AIVariable reference;
    reference.SetObjectValue(&object);
    EXPECT_EQ(reference.GetObjectSceneID(), 0u);
    EXPECT_EQ(reference.GetObjectID(), 42u);
    object.SetScene(&scene);
    reference.SetObjectValue(&object);
    EXPECT_EQ(reference.GetObjectSceneID(), scene.GetID());
    reference.SetObjectValue(nullptr);
    EXPECT_EQ(reference.GetType(), kAIVariableTypeObject);
    EXPECT_EQ(reference.GetObjectID(), 0u);

    AIVariable value;
    value.SetStringValue(String("v"));
    AIVariableHashTable source;
    source.Add(String("k"), value);
    AIVariable hash;
    hash.SetHashTableValue(&source);
    ASSERT_NE(hash.GetHashTableValue(), nullptr);
    ASSERT_EQ(hash.GetHashTableValue()->GetCount(), 1u);
    EXPECT_EQ(Text(hash.GetHashTableValue()->GetValueAt(0).GetStringValue()), "v");
    // The variable keeps its table object (handles to it stay valid); its own table changes nothing; null
    // empties it.
    AIVariableHashTable* own = hash.GetHashTableValue();
    hash.SetHashTableValue(own);
    EXPECT_EQ(own->GetCount(), 1u);
    hash.SetHashTableValue(nullptr);
    EXPECT_EQ(hash.GetHashTableValue(), own);
    EXPECT_EQ(own->GetCount(), 0u);

    // A table nested in the variable's own value is copied before that value is replaced.
    AIVariable inner;
    inner.SetHashTableValue(&source);
    hash.GetHashTableValue()->Add(String("inner"), inner);
    hash.SetHashTableValue(hash.GetHashTableValue()->GetValueAt(0).GetHashTableValue());
    ASSERT_EQ(hash.GetHashTableValue()->GetCount(), 1u);
    EXPECT_EQ(Text(hash.GetHashTableValue()->GetKeyAt(0)), "k");
    AIVariable table;
    table.SetType(kAIVariableTypeTable);
    table.GetTableValue()->Add(inner);
    table.SetHashTableValue((*table.GetTableValue())[0].GetHashTableValue());
    ASSERT_NE(table.GetHashTableValue(), nullptr);
    EXPECT_EQ(table.GetHashTableValue()->GetCount(), 1u);
}

TEST(AIVariable, EqualityByTypeAndValue) {
    typedef std::function<void(AIVariable&)> Maker;
    const Maker nil = [](AIVariable&) {};
    const Maker emptyString = [](AIVariable& v) { v.SetType(kAIVariableTypeString); };
    const Maker erasedString = [](AIVariable& v) {
        String erased("x");
        erased.Erase(0, 1);  // size 1: the terminator alone
        v.SetStringValue(erased);
    };
    const Maker abc = [](AIVariable& v) { v.SetStringValue(String("abc")); };
    const Maker abd = [](AIVariable& v) { v.SetStringValue(String("abd")); };
    const Maker yes = [](AIVariable& v) { v.SetBooleanValue(true); };
    const Maker no = [](AIVariable& v) { v.SetBooleanValue(false); };
    const Maker document = [](AIVariable& v) {
        v.SetType(kAIVariableTypeXML);
        v.GetXMLValue()->CreateFromString("<a/>");
    };
    const Maker emptyDocument = [](AIVariable& v) { v.SetType(kAIVariableTypeXML); };
    const Maker stale = [](AIVariable& v) { v.SetObjectReference(1, 77); };
    const Maker otherStale = [](AIVariable& v) { v.SetObjectReference(0, 0x80000001u); };
    const Maker tree = Nested({Number(1.0f), Nested({Number(2.0f)})});
    const Maker otherTree = Nested({Number(1.0f), Nested({Number(3.0f)})});
    const Maker shorterTree = Nested({Number(1.0f)});
    const auto hash = [](const char* key) {
        return Maker([key](AIVariable& v) {
            v.SetType(kAIVariableTypeHashTable);
            AIVariable one;
            one.SetNumberValue(1.0f);
            v.GetHashTableValue()->Add(String(key), one);
        });
    };
    const Maker unknown = [](AIVariable& v) { v.SetType(9); };
    struct Case {
        const char* label;
        Maker first;
        Maker second;
        bool equal;
    };
    const Case cases[] = {
        {"two nils", nil, nil, false},
        {"equal numbers", Number(1.5f), Number(1.5f), true},
        {"different numbers", Number(1.5f), Number(2.0f), false},
        {"number and string", Number(1.0f), abc, false},
        {"strings of size 0 and 1", emptyString, erasedString, true},
        {"equal strings", abc, abc, true},
        {"different strings", abc, abd, false},
        {"equal booleans", yes, yes, true},
        {"different booleans", yes, no, false},
        {"two documents", document, emptyDocument, true},
        {"references that resolve to none", stale, otherStale, true},
        {"equal tables", tree, tree, true},
        {"nested difference", tree, otherTree, false},
        {"different counts", tree, shorterTree, false},
        {"equal hash tables", hash("a"), hash("a"), true},
        {"different keys", hash("a"), hash("b"), false},
        {"types without a value", unknown, unknown, false},
    };
    for (const Case& c : cases) {
        AIVariable first;
        AIVariable second;
        c.first(first);
        c.second(second);
        EXPECT_EQ(AIVariable::IsEqual(first, second), c.equal) << c.label;
        EXPECT_EQ(AIVariable::IsEqual(second, first), c.equal) << c.label;
    }
}

// Nests `depth` single-element tables around a number in the variable; with hash tables, every other level is a
// hash table of one key instead, the outermost one when hashTableFirst is set.
void NestTables(AIVariable& root, uint32_t depth, float innermost, bool withHashTables = false,
                bool hashTableFirst = false) {
    AIVariable* level = &root;
    for (uint32_t i = 0; i < depth; ++i) {
        if (withHashTables && i % 2 == (hashTableFirst ? 0u : 1u)) {
            level->SetType(kAIVariableTypeHashTable);
            level->GetHashTableValue()->AddEmpty(String("k"));
            level = &level->GetHashTableValue()->GetValueAt(0);
        } else {
            level->SetType(kAIVariableTypeTable);
            level->GetTableValue()->AddEmpty(1);
            level = &(*level->GetTableValue())[0];
        }
    }
    level->SetNumberValue(innermost);
}

// Tables and hash tables around the value's innermost one, and that innermost value.
uint32_t NestingDepth(const AIVariable& root, const AIVariable** innermost = nullptr) {
    uint32_t depth = 0;
    const AIVariable* level = &root;
    for (;;) {
        if (const AIVariableArray* table = level->GetTableValue()) {
            if (table->GetCount() == 0) break;
            level = &(*table)[0];
        } else if (const AIVariableHashTable* pairs = level->GetHashTableValue()) {
            if (pairs->GetCount() == 0) break;
            level = &pairs->GetValueAt(0);
        } else {
            break;
        }
        ++depth;
    }
    if (innermost != nullptr) *innermost = level;
    return depth;
}

TEST(AIVariable, DeepTablesAreComparedAndSearchedWithoutRecursion) {
    constexpr uint32_t kDepth = 3000;
    AIVariable first;
    AIVariable second;
    AIVariable third;
    NestTables(first, kDepth, 1.0f);
    NestTables(second, kDepth, 1.0f);
    NestTables(third, kDepth, 2.0f);
    EXPECT_TRUE(AIVariable::IsEqual(first, second));
    EXPECT_FALSE(AIVariable::IsEqual(first, third));

    Object runtime;
    runtime.SetID(0x80000010u);
    AIVariable* innermost = &first;
    while (innermost->GetTableValue() != nullptr) innermost = &(*innermost->GetTableValue())[0];
    innermost->SetObjectReference(5, 0x80000010u);
    AIVariable::ClearObjectReferences(first, &runtime);
    EXPECT_EQ(innermost->GetType(), kAIVariableTypeObject);
    EXPECT_EQ(innermost->GetObjectID(), 0u);
}

// Values nested far deeper than the call stack could follow, up to the copy limit (one entry a level): every way
// of copying them makes a whole, equal copy; one level more and the copy is refused; and all of it is released.
// The ways meet tables and hash tables alike, at every level.
TEST(AIVariable, DeepValuesAreCopiedAndReleasedWithoutRecursion) {
    typedef std::function<void(AIVariable&, const AIVariable&)> Way;
    const struct {
        const char* label;
        bool withHashTables;
        bool hashTableFirst;
        Way copy;
    } ways[] = {
        {"copy of tables", false, false, [](AIVariable& t, const AIVariable& s) { t.CopyFrom(s); }},
        {"copy of tables and hash tables", true, false, [](AIVariable& t, const AIVariable& s) { t.CopyFrom(s); }},
        {"copy of hash tables and tables", true, true, [](AIVariable& t, const AIVariable& s) { t.CopyFrom(s); }},
        {"CopyTable", true, false, [](AIVariable& t, const AIVariable& s) { t.CopyTable(*s.GetTableValue()); }},
        {"SetHashTableValue", true, true,
         [](AIVariable& t, const AIVariable& s) { t.SetHashTableValue(s.GetHashTableValue()); }},
    };
    constexpr uint32_t kDepth = AIVariable::kMaxCopiedEntries;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        const uint32_t blocks = Memory::GetCategoryBlockCount(kMemoryTagAI);
        const uint32_t bytes = Memory::GetCategoryBytes(kMemoryTagAI);
        {
            AIVariable source;
            NestTables(source, kDepth, 5.0f, way.withHashTables, way.hashTableFirst);
            AIVariable target;
            target.SetStringValue(String("replaced"));
            way.copy(target, source);
            const AIVariable* innermost = nullptr;
            EXPECT_EQ(NestingDepth(target, &innermost), kDepth);
            EXPECT_FLOAT_EQ(innermost->GetNumberValue(), 5.0f);
            EXPECT_TRUE(AIVariable::IsEqual(target, source));

            Log::Mute();
            AIVariable deeper;
            NestTables(deeper, kDepth + 1, 5.0f, way.withHashTables, way.hashTableFirst);
            way.copy(target, deeper);
            Log::Unmute();
            EXPECT_EQ(target.GetType(), deeper.GetType());
            EXPECT_EQ(NestingDepth(target), 0u);
        }
        EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks);
        EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagAI), bytes);
    }
}

// Nests `depth` levels, tables and hash tables in turn, each holding around the way to the next level a string, a
// hash table holding a table of a number, an empty table and a number: a walk meets values before and behind the
// way down, and several tables, at every level. Each level makes four tables or hash tables.
void NestBranches(AIVariable& root, uint32_t depth) {
    AIVariable text;
    text.SetStringValue(String("text"));
    AIVariable one;
    one.SetNumberValue(1.0f);
    AIVariable leaf;
    leaf.SetType(kAIVariableTypeTable);
    leaf.GetTableValue()->Add(one);
    AIVariable branch;
    branch.SetType(kAIVariableTypeHashTable);
    branch.GetHashTableValue()->Add(String("x"), leaf);
    AIVariable empty;
    empty.SetType(kAIVariableTypeTable);
    AIVariable* level = &root;
    for (uint32_t i = 0; i < depth; ++i) {
        if (i % 2 == 0) {
            level->SetType(kAIVariableTypeTable);
            AIVariableArray& table = *level->GetTableValue();
            table.Add(text);
            table.AddEmpty(1);
            table.Add(branch);
            table.Add(empty);
            table.Add(one);
            level = &table[1];
        } else {
            level->SetType(kAIVariableTypeHashTable);
            AIVariableHashTable& pairs = *level->GetHashTableValue();
            pairs.Add(String("a"), text);
            pairs.AddEmpty(String("b"));
            pairs.Add(String("c"), branch);
            pairs.Add(String("d"), empty);
            level = &pairs.GetValueAt(1);
        }
    }
    level->SetNumberValue(2.0f);
}

// Values far deeper still, beyond what any copy takes, built in place and released: a chain as its variable goes,
// and as the element of a table that is emptied; a value of many branches at every level, after a copy of it, so
// that copies and releases walk more than one way down from a level.
TEST(AIVariable, VeryDeepValuesAreReleasedWithoutRecursion) {
    constexpr uint32_t kDepth = 100000;
    const uint32_t blocks = Memory::GetCategoryBlockCount(kMemoryTagAI);
    for (const bool withHashTables : {false, true}) {
        {
            AIVariable deep;
            NestTables(deep, kDepth, 1.0f, withHashTables);
            EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks + kDepth);
        }
        EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks) << withHashTables;
        AIVariable holder;
        holder.SetType(kAIVariableTypeTable);
        holder.GetTableValue()->AddEmpty(1);
        NestTables((*holder.GetTableValue())[0], kDepth, 1.0f, withHashTables);
        holder.GetTableValue()->RemoveAll(false, true);
        holder.SetType(kAIVariableTypeNil);
        EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks) << withHashTables;
    }

    // Seven or eight entries a level: the copy stays within the limit.
    constexpr uint32_t kBranchingDepth = 8000;
    {
        AIVariable broad;
        NestBranches(broad, kBranchingDepth);
        EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks + 4 * kBranchingDepth);
        const AIVariable copy(broad);
        EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks + 8 * kBranchingDepth);
        EXPECT_TRUE(AIVariable::IsEqual(copy, broad));
    }
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), blocks);
}

TEST(AIVariable, ClearObjectReferencesFindsTheObjectAtAnyDepth) {
    Scene scene;
    scene.SetName(String("Level"));
    Object placed;
    placed.SetID(7);
    placed.SetScene(&scene);
    Object runtime;
    runtime.SetID(0x80000003u);
    Object loose;  // below 2^31 but in no scene: no reference can name it
    loose.SetID(9);

    // A hash table holding a table, holding a table, holding a table with the references (set in place:
    // a copy of a reference that resolves to nothing is the empty reference).
    AIVariable innermost = Table({Number(0.0f), Number(0.0f), Number(0.0f), Number(0.0f), Number(4.0f)});
    AIVariable middle = Table({});
    middle.GetTableValue()->Add(innermost);
    AIVariable outer = Table({});
    outer.GetTableValue()->Add(middle);
    AIVariable root;
    root.SetType(kAIVariableTypeHashTable);
    root.GetHashTableValue()->Add(String("deep"), outer);
    AIVariable* found = &root.GetHashTableValue()->GetValueAt(0);
    found = &(*found->GetTableValue())[0];
    found = &(*found->GetTableValue())[0];
    AIVariableArray& references = *found->GetTableValue();
    references[0].SetObjectReference(scene.GetID(), 7);            // names placed
    references[1].SetObjectReference(scene.GetID() + 1, 7);        // same id, another scene
    references[2].SetObjectReference(12345, 0x80000003u);          // runtime: any scene id
    references[3].SetObjectReference(0, 9);                        // names no placed object

    AIVariable::ClearObjectReferences(root, nullptr);
    EXPECT_EQ(references[0].GetObjectID(), 7u);
    AIVariable::ClearObjectReferences(root, &placed);
    EXPECT_EQ(references[0].GetObjectID(), 0u);
    EXPECT_EQ(references[0].GetObjectSceneID(), 0u);
    EXPECT_EQ(references[1].GetObjectID(), 7u);
    AIVariable::ClearObjectReferences(root, &runtime);
    EXPECT_EQ(references[2].GetObjectID(), 0u);
    AIVariable::ClearObjectReferences(root, &loose);
    EXPECT_EQ(references[3].GetObjectID(), 9u);
    EXPECT_FLOAT_EQ(references[4].GetNumberValue(), 4.0f);

    // A reference held directly.
    AIVariable direct;
    direct.SetObjectValue(&placed);
    AIVariable::ClearObjectReferences(direct, &placed);
    EXPECT_EQ(direct.GetObjectID(), 0u);
}

TEST(AIVariable, ArrayStorageRules) {
    AIVariableArray array;
    EXPECT_EQ(array.AddEmpty(0), 0u);
    EXPECT_EQ(array.AddEmpty(3), 0u);
    EXPECT_EQ(array.GetCount(), 3u);
    EXPECT_EQ(array.GetCapacity(), 4u);
    EXPECT_EQ(array[2].GetType(), kAIVariableTypeNil);
    array[0].SetStringValue(String("owned"));
    // Clear without freeing: the elements are reset, the block stays for the next Add.
    const AIVariable* block = array.GetItems();
    array.RemoveAll(false, true);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetCapacity(), 4u);
    AIVariable value;
    value.SetNumberValue(3.0f);
    EXPECT_EQ(array.Add(value), 0u);
    EXPECT_EQ(array.GetItems(), block);
    array.RemoveAll(true, true);
    EXPECT_FALSE(array.FreeStorage());
}

}  // namespace
