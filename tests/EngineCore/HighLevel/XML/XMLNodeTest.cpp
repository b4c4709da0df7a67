// Tree operations: look-ups by name and index, edits under the value rule, deep copies, paths, and what
// memory the tree gives back.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "XMLTestTree.h"

using namespace Nalvora::EngineCore;
using XMLTestTree::Dump;
using XMLTestTree::Text;

namespace {

// <r><b k="1">x</b><c/><b k="2"/><>unnamed</><b/></r> built through the API.
struct Sample {
    // The document owns the tree. The pointers below are borrowed and stay usable only while this
    // Sample lives and no test removes their node.
    XMLDoc document;
    XMLNode* root;
    XMLNode* b1;
    XMLNode* c;
    XMLNode* b2;
    XMLNode* unnamed;
    XMLNode* b3;

    // Children are appended in index order, which the index checks rely on: b1 is 0, c is 1, b2 is
    // 2, unnamed is 3 and b3 is 4.
    Sample() {
        root = document.AppendChild("r", nullptr);
        b1 = root->AppendChild("b", "x");
        b1->AppendAttribute("k", "1");
        c = root->AppendChild("c", nullptr);
        b2 = root->AppendChild("b", nullptr);
        b2->AppendAttribute("k", "2");
        unnamed = root->AppendChild(nullptr, "unnamed");
        b3 = root->AppendChild("b", nullptr);
    }
};

}  // namespace

TEST(XMLNode, LookUpsByNameAndIndex) {
    Sample s;
    EXPECT_EQ(s.document.GetRootElement(), s.root);
    EXPECT_EQ(s.root->GetParent(), &s.document);
    EXPECT_EQ(s.root->GetChildCount(), 5u);
    // Index 5 is one past the last of five children and gives null rather than a failure.
    EXPECT_EQ(s.root->GetChild(5), nullptr);
    EXPECT_EQ(s.root->GetFirstChild(), s.b1);
    EXPECT_EQ(s.root->GetLastChild(), s.b3);
    EXPECT_EQ(s.root->GetChildIndex(s.b2), 2);
    EXPECT_EQ(s.root->GetChildIndex(&s.document), -1);

    // FindChild without a name takes the first child whatever its name; GetChildByName the first unnamed.
    EXPECT_EQ(s.root->FindChild(nullptr), s.b1);
    // An empty name counts as no name, just like null.
    EXPECT_EQ(s.root->FindChild(""), s.b1);
    EXPECT_EQ(s.root->FindChild("c"), s.c);
    EXPECT_EQ(s.root->GetChildByName(nullptr), s.unnamed);
    EXPECT_EQ(s.c->GetChildByName(""), nullptr);
    // Names are compared whole, so "bb" does not match the children named "b".
    EXPECT_EQ(s.root->GetChildByName("bb"), nullptr);

    EXPECT_STREQ(s.b1->GetAttributeValue("k"), "1");
    // Without an attribute name the call falls back to the value of the node itself, here "x" and
    // not the "1" of k.
    EXPECT_STREQ(s.b1->GetAttributeValue(nullptr), "x");
    EXPECT_EQ(s.b1->GetAttributeValue("missing"), nullptr);
    // An attribute appended with a null value reads back as an empty string, which keeps it
    // distinguishable from a missing one, where the result is null.
    s.c->AppendAttribute("a", nullptr);
    EXPECT_STREQ(s.c->GetAttributeValue("a"), "");
    EXPECT_EQ(s.c->FindAttribute(nullptr), nullptr);

    // Both start at 7 so that the zero written for a missing attribute is visible.
    int32_t number = 7;
    float real = 7.0f;
    EXPECT_EQ(s.c->GetAttributeValueAsInt("missing", number), nullptr);
    EXPECT_EQ(number, 0);
    // The number parser skips the leading blank and stops at the x, giving -42, while the returned
    // pointer still shows the unparsed text.
    s.c->SetAttribute("n", " -42x");
    EXPECT_STREQ(s.c->GetAttributeValueAsInt("n", number), " -42x");
    EXPECT_EQ(number, -42);
    // A value beyond the 32-bit range is clamped to the limit instead of wrapping.
    s.c->SetAttribute("n", "99999999999");
    s.c->GetAttributeValueAsInt("n", number);
    EXPECT_EQ(number, INT32_MAX);
    s.c->SetAttribute("f", "  2.5e1");
    s.c->GetAttributeValueAsFloat("f", real);
    EXPECT_FLOAT_EQ(real, 25.0f);
    EXPECT_EQ(s.c->GetAttributeValueAsFloat("none", real), nullptr);
    EXPECT_EQ(real, 0.0f);

    // The same distinction holds for children: c exists without a value and gives "", whereas d
    // does not exist and gives null.
    EXPECT_STREQ(s.root->GetChildValue("b"), "x");
    EXPECT_STREQ(s.root->GetChildValue("c"), "");
    EXPECT_EQ(s.root->GetChildValue("d"), nullptr);
    // The search ends at the first child of the name, whose attribute k is "1".
    EXPECT_STREQ(s.root->GetChildAttributeValue("b", "k"), "1");
    EXPECT_EQ(s.root->FindChildAttribute("c", "k"), nullptr);

    EXPECT_EQ(s.b1->GetNextSibling(nullptr), s.c);
    EXPECT_EQ(s.b1->GetNextSibling("b"), s.b2);
    EXPECT_EQ(s.b2->GetNextSibling("b"), s.b3);  // the unnamed sibling is skipped
    EXPECT_EQ(s.b3->GetNextSibling(nullptr), nullptr);
    // The document has no parent, so there is no list in which to look for a sibling.
    EXPECT_EQ(s.document.GetNextSibling(nullptr), nullptr);

    EXPECT_EQ(s.root->CountChildrenByName("b"), 3u);
    // Here a null name means unnamed children, as in GetChildByName. Read as "whatever its name",
    // as in FindChild, it would count 5.
    EXPECT_EQ(s.root->CountChildrenByName(nullptr), 1u);
    XMLNodeArray bs = s.root->GetChildrenByName("b");
    ASSERT_EQ(bs.GetCount(), 3u);
    EXPECT_EQ(bs[2], s.b3);
    // Appending does not look for an existing k, so b2 now carries k twice, "2" and then "3".
    s.b2->AppendAttribute("k", "3");
    XMLAttributeArray ks = s.b2->GetAttributesByName("k");
    ASSERT_EQ(ks.GetCount(), 2u);
    EXPECT_EQ(Text(ks[1]->GetValue()), "3");
}

TEST(XMLNode, DescendantsAreFoundDepthFirstInDocumentOrder) {
    XMLDoc document;
    // The x with id 1 lies one level deeper than the x with id 2 but comes earlier in the text. A
    // search level by level would return id 2.
    ASSERT_NE(document.Parse("<r><a><x id='1'/></a><x id='2'><y/></x></r>"), nullptr);
    EXPECT_STREQ(document.FindDescendant("x")->GetAttributeValue("id"), "1");
    EXPECT_EQ(document.FindDescendant("y")->GetParent()->GetName().EqualsText("x"), true);
    EXPECT_EQ(document.FindDescendant("z"), nullptr);
    // The starting node is not counted: r, a, x, x and y make 5 from the document, and 4 from r.
    EXPECT_EQ(document.GetDescendantCount(), 5u);
    EXPECT_EQ(document.GetRootElement()->GetDescendantCount(), 4u);
}

TEST(XMLNode, ChildrenAreRefusedWhileTheNodeHasAValue) {
    XMLDoc document;
    XMLNode* a = document.AppendChild("a", "text");
    // This node belongs to the test until an attach succeeds. The refused calls below must leave
    // it without a parent so that it can still be attached later.
    XMLNode* other = XMLNode::Create("o", nullptr);
    EXPECT_EQ(a->AppendChild("b", nullptr), nullptr);
    EXPECT_EQ(a->AppendChildNode(other), nullptr);
    EXPECT_EQ(a->InsertChildBefore(nullptr, other), nullptr);
    EXPECT_EQ(a->AppendChildCopy(other), nullptr);
    EXPECT_EQ(a->GetChildCount(), 0u);
    EXPECT_EQ(other->GetParent(), nullptr);

    // A value made up of blanks is stored as empty, which lifts the refusal of children.
    a->SetTextValue(" \t\r\n");
    EXPECT_TRUE(a->GetValue().IsEmpty());
    EXPECT_NE(a->AppendChild("b", nullptr), nullptr);
    EXPECT_EQ(a->AppendChildNode(other), other);
    EXPECT_EQ(other->GetParent(), a);
    // The rule works one way: a value may be set on a node that already has children. Blanks
    // around real text are kept.
    a->SetTextValue(" x ");
    EXPECT_EQ(Text(a->GetValue()), " x ");
    // A node with a value keeps the children it has.
    EXPECT_EQ(Dump(a), "a=' x '(b;o)");
}

TEST(XMLNode, InsertReplaceRemoveAndDetach) {
    XMLDoc document;
    XMLNode* r = document.AppendChild("r", nullptr);
    XMLNode* a = r->AppendChild("a", nullptr);
    XMLNode* c = r->AppendChild("c", nullptr);
    r->InsertChildBefore(c, XMLNode::Create("b", nullptr));
    r->InsertChildAfter(c, XMLNode::Create("d", nullptr));
    r->InsertChildBefore(a, XMLNode::Create("first", nullptr));
    r->InsertChildAfter(&document, XMLNode::Create("last", nullptr));  // not a child: appended
    EXPECT_EQ(Dump(r), "r(first;a;b;c;d;last)");

    XMLNode* replacement = XMLNode::Create("C", "v");
    // The replacement takes over the index of the old child, 3 in this list.
    EXPECT_EQ(r->ReplaceChild(c, replacement), replacement);
    EXPECT_EQ(r->GetChild(3), replacement);
    EXPECT_EQ(Dump(r), "r(first;a;b;C='v';d;last)");
    // A null replacement amounts to a removal, and null is returned because no new child exists.
    EXPECT_EQ(r->ReplaceChild(r->GetChild(3), nullptr), nullptr);
    EXPECT_EQ(Dump(r), "r(first;a;b;d;last)");
    XMLNode* copied = r->ReplaceChildWithCopy(r->GetChild(0), a);
    EXPECT_EQ(copied->GetParent(), r);
    EXPECT_EQ(Dump(r), "r(a;a;b;d;last)");
    // With no old child to replace, the new node is appended at the end.
    r->ReplaceChild(nullptr, XMLNode::Create("end", nullptr));
    EXPECT_EQ(Dump(r), "r(a;a;b;d;last;end)");

    // An index past the end returns true yet removes nothing, so the result does not prove a
    // removal. The attribute counterpart below returns false in that case.
    EXPECT_TRUE(r->RemoveChildAt(99));
    EXPECT_TRUE(r->RemoveChildAt(0));
    XMLNode stranger;
    EXPECT_FALSE(r->RemoveChild(&stranger));
    EXPECT_FALSE(r->RemoveChild(nullptr));
    EXPECT_TRUE(r->RemoveChild(r->GetLastChild()));
    // Detaching hands the node to the caller, who must attach it again or destroy it, as done
    // below.
    XMLNode* detached = r->DetachChild(r->GetChild(1));
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->GetParent(), nullptr);
    EXPECT_EQ(r->DetachChild(detached), nullptr);
    EXPECT_EQ(Dump(r), "r(a;d;last)");
    XMLNode::Destroy(detached);

    XMLAttribute* x = r->AppendAttribute("x", "1");
    r->AppendAttribute("x", "2");
    // The first x is changed in place and its record returned; the duplicate with "2" stays as it
    // was.
    EXPECT_EQ(r->SetAttribute("x", "3"), x);
    r->SetAttributeInt("i", -5);
    r->SetAttributeFloat("f", 0.5f);
    EXPECT_EQ(Dump(r), "r[x=3,x=2,i=-5,f=0.500000](a;d;last)");
    // There are four attributes, so 4 is one past the last index. Index 1 below is the second x.
    EXPECT_FALSE(r->RemoveAttributeAt(4));
    EXPECT_TRUE(r->RemoveAttributeAt(1));
    EXPECT_FALSE(r->RemoveAttribute(nullptr));
    XMLAttribute* f = r->DetachAttribute(r->FindAttribute("f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(r->DetachAttribute(f), nullptr);
    // The detached record goes back to the node, at the end of its list.
    EXPECT_EQ(r->AppendAttributeRecord(f), f);
    EXPECT_TRUE(r->RemoveAttribute(x));
    XMLAttribute strangeAttribute;
    EXPECT_FALSE(r->RemoveAttribute(&strangeAttribute));
    EXPECT_EQ(Dump(r), "r[i=-5,f=0.500000](a;d;last)");

    // Clearing drops attributes and children but keeps the name and the place in the document.
    r->Clear();
    EXPECT_EQ(Dump(r), "r");
    EXPECT_EQ(r->GetParent(), &document);
}

TEST(XMLNode, DeepCopies) {
    XMLDoc source;
    ASSERT_NE(source.Parse("<r k='v'><a>t</a><b><c x='1'/></b></r>"), nullptr);
    XMLNode* r = source.GetRootElement();

    // A detached copy has no parent link.
    XMLNode* copy = XMLNode::Create(nullptr, nullptr);
    copy->CopyFrom(r->GetChild(1));
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(Dump(copy), "b(c[x=1])");
    EXPECT_EQ(copy->GetChild(0)->GetParent(), copy);
    // This replaces the former content, so the child c from the previous copy disappears as well.
    copy->CopyWithoutChildren(r);
    EXPECT_EQ(Dump(copy), "r[k=v]");
    EXPECT_EQ(copy->GetParent(), nullptr);
    XMLNode::Destroy(copy);

    // A copied element that has a value and children keeps the value only; a value of blanks is dropped.
    XMLNode mixed;
    mixed.SetName("m");
    // The child has to come first: once the value is set, the append would be refused.
    mixed.AppendChild("child", nullptr);
    mixed.SetTextValue("v");
    XMLNode* target = source.AppendChildCopy(&mixed);
    EXPECT_EQ(Dump(target), "m='v'");
    EXPECT_EQ(target->GetParent(), &source);

    // Copying a node of the own subtree, or an ancestor, into a node.
    XMLNode* b = r->GetChild(1);
    // The source sits inside the content being replaced, so it must be read before that content is
    // dropped. Afterwards b has become c[x=1], still at its old place under r.
    b->CopyFrom(b->GetChild(0));
    EXPECT_EQ(Dump(r), "r[k=v](a='t';c[x=1])");
    EXPECT_EQ(b->GetParent(), r);
    XMLNode* a = r->GetChild(0);
    // Clearing "t" first is why the inner a shows without a value in the dump below.
    a->SetTextValue(nullptr);
    // The source contains the target. The copy holds a as it was before the call, so the nesting
    // ends after one level.
    a->CopyFrom(r);
    EXPECT_EQ(Dump(r), "r[k=v](r[k=v](a;c[x=1]);c[x=1])");

    XMLDoc other;
    EXPECT_FALSE(other.Copy(nullptr));
    EXPECT_TRUE(other.Copy(&source));
    EXPECT_EQ(Dump(&other), Dump(&source));
    EXPECT_EQ(other.GetType(), kXMLNodeDocument);
    EXPECT_EQ(other.GetRootElement()->GetParent(), &other);
}

TEST(XMLNode, PathsNameNodesAndLeadBackToThem) {
    XMLDoc document;
    ASSERT_NE(document.Parse("<top><b><c/><c/></b><b><c/></b><d/></top>"), nullptr);
    XMLNode* top = document.GetRootElement();
    struct Case {
        const XMLNode* node;
        const char* path;
    };
    // The number of slashes before a name picks the occurrence among siblings of that name:
    // "/b//c" is the first b and, inside it, the second c. The starting node itself has the empty
    // path.
    const Case cases[] = {
        {top, ""},
        {top->GetChild(0), "/b"},
        {top->GetChild(1), "//b"},
        {top->GetChild(0)->GetChild(0), "/b/c"},
        {top->GetChild(0)->GetChild(1), "/b//c"},
        {top->GetChild(1)->GetChild(0), "//b/c"},
        {top->GetChild(2), "/d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.node->GetPath()), c.path);
        EXPECT_EQ(top->FindByPath(c.path), c.node) << c.path;
    }
    // The slash before the first name may be left out.
    EXPECT_EQ(top->FindByPath("d"), top->GetChild(2));
    // This asks for a third b where there are two.
    EXPECT_EQ(top->FindByPath("///b"), nullptr);
    EXPECT_EQ(top->FindByPath("/b/x"), nullptr);
    EXPECT_EQ(XMLNode().GetPath().GetSize(), 0u);
}

TEST(XMLNode, TextsOfNodesAndChildren) {
    XMLDoc document;
    ASSERT_NE(document.Parse("<r><a>x&amp;y</a><b><![CDATA[<raw>]]><c>1</c><!--no--></b></r>"), nullptr);
    XMLNode* r = document.GetRootElement();
    XMLFormat plain;
    plain.escapeEntities = 0;
    EXPECT_EQ(Text(r->GetChild(0)->GetText(&plain)), "x&y");
    // A null format leaves entities unescaped, whereas the default format escapes them.
    EXPECT_EQ(Text(r->GetChild(0)->GetText(nullptr)), "x&y");
    EXPECT_EQ(Text(r->GetChild(0)->GetText(&GetDefaultXMLFormat())), "x&amp;y");
    // Below an element the children's texts use the default format; CDATA stays raw; comments give nothing.
    EXPECT_EQ(Text(r->GetText(&plain)), "x&amp;y<raw>1");
    EXPECT_EQ(Text(document.GetText(&plain)), "x&amp;y<raw>1");
    // Asked through its parent by name, a uses the given format itself, unlike in the text of r.
    EXPECT_EQ(Text(r->GetChildText("a", &plain)), "x&y");
    EXPECT_TRUE(r->GetChildText("none", &plain).IsEmpty());
}

TEST(XMLNode, FailedAllocationsLeaveTheTreeWhole) {
    XMLDoc document;
    XMLNode* r = document.AppendChild("r", nullptr);
    // The failure is armed for one allocation, so it hits the next call and the calls after it
    // work again.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(r->AppendChild("a", nullptr), nullptr);
    Memory::FailNextAllocations(1);
    EXPECT_EQ(XMLNode::CreateAttribute("a", "b"), nullptr);
    // The list cannot grow: the attach fails and the node stays the caller's, detached.
    XMLNode* node = XMLNode::Create("n", nullptr);
    // Armed after the node was created, so that the failure falls on the attach.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(r->AppendChildNode(node), nullptr);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(r->GetChildCount(), 0u);
    EXPECT_EQ(r->AppendChildNode(node), node);
    Memory::FailNextAllocations(1);
    // A failed parse must leave the document usable, as the same call succeeds right after.
    EXPECT_EQ(document.Parse("<a/>"), nullptr);
    EXPECT_NE(document.Parse("<a/>"), nullptr);
}

TEST(XMLNode, TreesGiveBackEveryByteTheyTook) {
    // Everything built here is local, so leaving the lambda runs the destructors whose effect is
    // measured. A failed ASSERT leaves just the lambda, not the test.
    auto build = [] {
        const std::string longName(300, 'n');  // above the pooled string sizes
        XMLDoc document;
        ASSERT_NE(document.Parse("<r a='1'><b>t</b><c><d/></c></r>"), nullptr);
        XMLNode* r = document.GetRootElement();
        // Forty children make the list grow repeatedly, and each carries a long name and a long
        // value.
        for (int i = 0; i < 40; ++i) r->AppendChild(longName.c_str(), longName.c_str())->AppendAttribute("k", "v");
        XMLNode copy;
        copy.CopyFrom(r);
        String text = document.GetRootElement()->ToString(&GetDefaultXMLFormat());
        EXPECT_GT(text.GetLength(), 0u);
    };
    build();  // the first run fills the string pools
    // The baseline is taken after the warm-up, so memory kept in the pools does not look like a
    // leak. Both bytes and blocks must return to it after the second run.
    const uint32_t bytes = Memory::GetAllocatedBytes();
    const uint32_t blocks = Memory::GetAllocationCount();
    build();
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
