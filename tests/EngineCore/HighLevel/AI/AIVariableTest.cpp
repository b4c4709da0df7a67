// Tests of script values: what every copy keeps, deep copies of strings, tables, hash tables and documents,
// object references that no longer resolve, and the table storage rules.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace {

using namespace Nalvora::EngineCore;

std::string Text(const String& text) { return std::string(text.GetBuffer(), text.GetLength()); }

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
    }
    // Both documents gave their reference back.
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
