// Writer: the byte-exact layout, the cases of each node kind and format option, document texts, values that
// try to change the structure, and parse-write-parse round trips over a sample corpus.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "XMLTestTree.h"

using namespace Nalvora::EngineCore;
using XMLTestTree::Dump;
using XMLTestTree::Text;

namespace {

using XMLTestTree::DocumentText;

// Builds trees by hand or by parsing, writes them, and compares either the exact bytes or the tree
// that parsing the written text gives back. AddNode supplies node kinds other than plain elements
// by setting the type before the node joins its parent. The default format is one shared object
// that the tests reach by reference, so a test that changes its depth has to put it back. Parsing
// the output is the stronger check for awkward values, since it shows that markup inside a value
// stayed part of that value.
XMLNode* AddNode(XMLNode* parent, XMLNodeType type, const char* name, const char* value) {
    XMLNode* node = XMLNode::Create(name, value);
    node->SetType(type);
    // The parent takes the node itself, not a copy, so the returned pointer can still be used to
    // add attributes to the tree.
    EXPECT_EQ(parent->AppendChildNode(node), node);
    return node;
}

}  // namespace

TEST(XMLWriter, LayoutOfASmallDocumentIsByteExact) {
    XMLDoc document;
    AddNode(&document, kXMLNodeProcessingInstruction, "xml", nullptr)->AppendAttribute("version", "1.0");
    XMLNode* a = document.AppendChild("a", nullptr);
    a->AppendAttribute("x", "1");
    a->AppendChild("b", "t");
    a->AppendChild("c", nullptr);
    // A line break comes before a node, not after it, and the document text drops the very first
    // one. Each attribute is followed by a blank, the last one too, hence the gap before "?>".
    EXPECT_EQ(DocumentText(document),
              "<?xml version=\"1.0\" ?>\r\n"
              "<a x=\"1\" >\r\n"
              "\t<b>t</b>\r\n"
              "\t<c/>\r\n"
              "</a>");
    // Writing children raises the depth; it must be back at 0 afterwards, or the next text would
    // start indented.
    EXPECT_EQ(GetDefaultXMLFormat().depth, 0u);

    // The same through a buffer, without a terminating zero, appended after what is there.
    Buffer buffer;
    buffer.AddData(2, "<>");
    ASSERT_TRUE(document.AppendDocumentText(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()),
              "<>" + DocumentText(document));
}

TEST(XMLWriter, NodesAndFormats) {
    XMLFormat plain;
    plain.lineBreaks = 0;
    plain.escapeEntities = 0;
    XMLFormat apostrophe;
    apostrophe.quote = '\'';
    // Points to the shared default object, not to a copy, so the change of depth further down
    // reaches other users of it.
    XMLFormat* standard = &GetDefaultXMLFormat();

    XMLNode empty;
    empty.SetName("a");
    EXPECT_EQ(Text(empty.ToString(standard)), "\r\n<a/>");
    // Without a format there is neither a leading line break nor, as the attribute below shows,
    // any escaping.
    EXPECT_EQ(Text(empty.ToString(nullptr)), "<a/>");
    empty.AppendAttribute("x", "1");
    EXPECT_EQ(Text(empty.ToString(&plain)), "<a x=\"1\" />");
    empty.AppendAttribute("y", "");
    // An empty value is written with double quotes even though this format asks for apostrophes.
    EXPECT_EQ(Text(empty.ToString(&apostrophe)), "\r\n<a x='1' y=\"\" />");
    // Clear drops the attributes but keeps the name a. The attribute added next has neither name
    // nor value and leaves just a blank in the text.
    empty.Clear();
    empty.AppendAttribute(nullptr, nullptr);
    EXPECT_EQ(Text(empty.ToString(&plain)), "<a />");

    XMLNode special;
    special.SetName("s");
    special.SetTextValue("&\"'<>&amp;");
    // The '&' of an entity already in the value is escaped again, so that parsing gives back the
    // literal text "&amp;" and not a bare '&'.
    EXPECT_EQ(Text(special.ToString(standard)), "\r\n<s>&amp;&quot;&apos;&lt;&gt;&amp;amp;</s>");
    EXPECT_EQ(Text(special.ToString(&plain)), "<s>&\"'<>&amp;</s>");
    XMLAttribute attribute;
    attribute.SetName("k");
    attribute.SetValue("<\"");
    EXPECT_EQ(Text(attribute.ToString(standard)), "k=\"&lt;&quot;\" ");
    EXPECT_EQ(Text(attribute.ToString(nullptr)), "k=\"<\"\" ");

    XMLDoc document;
    XMLNode* r = document.AppendChild("r", nullptr);
    // The type alone decides how these nodes are written; names such as "#CDATA" do not appear in
    // the text.
    AddNode(r, kXMLNodeCData, "#CDATA", "a<b&c");
    AddNode(r, kXMLNodeComment, "#COMMENT", nullptr);
    AddNode(r, kXMLNodeComment, "#COMMENT", " note ");
    // The blank after "<!DOCTYPE" in the output comes from this value.
    AddNode(&document, kXMLNodeDocType, "#DOCTYPE", " r");
    AddNode(&document, kXMLNodeProcessingInstruction, "pi", nullptr);
    XMLNode* inner = r->AppendChild("inner", nullptr);
    inner->AppendChild("leaf", "1");
    EXPECT_EQ(Text(r->ToString(&plain)), "<r><![CDATA[a<b&c]]><!----><!-- note --><inner><leaf>1</leaf></inner></r>");
    // Nodes follow the order in which they were appended, so the DOCTYPE comes after r here. The
    // CDATA text stays unescaped in this format too.
    EXPECT_EQ(DocumentText(document),
              "<r>\r\n\t<![CDATA[a<b&c]]>\r\n\t<!---->\r\n\t<!-- note -->\r\n"
              "\t<inner>\r\n\t\t<leaf>1</leaf>\r\n\t</inner>\r\n</r>\r\n<!DOCTYPE r>\r\n<?pi?>");

    // A value after children: the children on their lines, the value after the last one, then the end tag on
    // a line of its own.
    XMLNode mixed;
    mixed.SetName("m");
    mixed.AppendChild("b", nullptr);
    mixed.SetTextValue("v");
    // Makes the writer behave as if the node sat one level down: its tags get one tab and its
    // child two.
    standard->depth = 1;
    EXPECT_EQ(Text(mixed.ToString(standard)), "\r\n\t<m>\r\n\t\t<b/>v\r\n\t</m>");
    EXPECT_EQ(standard->depth, 1u);
    // Put back by hand because the object is shared with the other tests.
    standard->depth = 0;
}

TEST(XMLWriter, DocumentTextIsTrimmedAndRefusedAfterAnError) {
    XMLDoc document;
    XMLNode* a = document.AppendChild("a", nullptr);
    AddNode(a, kXMLNodeCData, "#CDATA", " x ");
    // Trimming takes the line break at the start of the whole text, not the blanks inside the
    // section.
    EXPECT_EQ(DocumentText(document), "<a>\r\n\t<![CDATA[ x ]]>\r\n</a>");
    XMLDoc blank;
    // An empty document is written successfully as an empty text, which differs from the refusal
    // below.
    EXPECT_EQ(DocumentText(blank), "");

    XMLDoc failed;
    // The root is complete and only the comment after it is broken, so the document keeps a but
    // also holds an error.
    failed.Parse("<a/><!--");
    ASSERT_TRUE(failed.HasError());
    String untouched("keep");
    EXPECT_FALSE(failed.GetDocumentText(untouched));
    // A refusal must leave the caller's string as it was, not empty it.
    EXPECT_EQ(Text(untouched), "keep");
    Buffer buffer;
    EXPECT_FALSE(failed.AppendDocumentText(buffer));
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(XMLWriter, ValuesCannotAddElementsOrAttributes) {
    // Several values end in a backslash. The parser lets a backslash keep a quote or '<' from
    // ending a value, so one written unchanged would swallow the closing mark and pull the
    // following text into the value.
    const char* const hostile[] = {
        "</a><evil/>",       "\" evil=\"1",        "' evil='1",   "&lt;evil/&gt;", "\\",
        "x\\\\\\",           "\\\" evil=\"1",      " \\",        "<![CDATA[",     "-->",
    };
    for (const char* value : hostile) {
        SCOPED_TRACE(value);
        // Both quote characters are tried, as a value is dangerous mainly where it contains the
        // one that encloses it.
        for (char quote : {'"', '\''}) {
            XMLDoc document;
            XMLNode* r = document.AppendChild("r", nullptr);
            XMLNode* a = r->AppendChild("a", value);
            a->AppendAttribute("x", value);
            a->AppendAttribute("y", value);
            a->AppendAttribute("z", " evil=1 w=");  // would become attributes if the value before it leaked
            r->AppendChild("b", value);
            XMLFormat format;
            format.quote = quote;
            const String text = document.ToString(&format);
            XMLDoc parsed;
            ASSERT_NE(parsed.Parse(text.GetBuffer()), nullptr) << Text(text);
            EXPECT_EQ(parsed.FindDescendant("evil"), nullptr);
            // Every value comes back as it was.
            EXPECT_EQ(Dump(&parsed), Dump(&document)) << Text(text);
        }
    }
}

TEST(XMLWriter, SectionsCannotBeEndedByTheirOwnText) {
    struct Case {
        XMLNodeType type;
        const char* value;
    };
    // The end marks appear plainly and with a backslash inside, because a scan with an escape
    // character reads over it and still sees the mark. ">" and "->" matter at the very start of a
    // comment: the parser already takes "<!-->" as a complete, empty comment.
    const Case cases[] = {
        {kXMLNodeCData, "]]><evil/><![CDATA["}, {kXMLNodeCData, "]\\]>x]]>"}, {kXMLNodeCData, "a]]"},
        {kXMLNodeComment, "--><evil/><!--"},     {kXMLNodeComment, "-\\->x"},   {kXMLNodeComment, ">"},
        {kXMLNodeComment, "->"},                 {kXMLNodeDocType, " x><evil/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        XMLDoc document;
        XMLNode* r = document.AppendChild("r", nullptr);
        // The DOCTYPE case gets the name "#COMMENT" as well, which is harmless since the name is
        // not written.
        AddNode(r, c.type, c.type == kXMLNodeCData ? "#CDATA" : "#COMMENT", c.value);
        r->AppendChild("after", nullptr);
        String text;
        ASSERT_TRUE(document.GetDocumentText(text));
        XMLDoc parsed;
        ASSERT_NE(parsed.Parse(text.GetBuffer()), nullptr) << Text(text);
        EXPECT_FALSE(parsed.HasError());
        EXPECT_EQ(parsed.FindDescendant("evil"), nullptr) << Text(text);
        XMLNode* root = parsed.GetRootElement();
        ASSERT_NE(root, nullptr);
        // If the section had ended early or late, the element after it would not be the last
        // child.
        EXPECT_TRUE(root->GetLastChild()->GetName().EqualsText("after")) << Text(text);
        if (c.type == kXMLNodeCData) {
            // A split section reads back as consecutive sections holding the whole value.
            std::string joined;
            // The last child is the element after, so the loop stops one short of it.
            for (uint32_t i = 0; i + 1 < root->GetChildCount(); ++i) joined += Text(root->GetChild(i)->GetValue());
            EXPECT_EQ(joined, c.value);
        }
    }
}

TEST(XMLWriter, ParseWriteParseIsTheIdentityOnASampleCorpus) {
    const char* const corpus[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE config>\n<!-- settings -->\n"
        "<config version='2'>\n  <window width=\"800\" height=\"600\" fullscreen=\"\"/>\n"
        "  <title>Caf\xC3\xA9 &amp; bar &lt;3</title>\n  <path>C:\\games\\x</path>\n"
        "  <script><![CDATA[if (a < b && c) { x = \"]]\"; }]]></script>\n  <empty></empty>\n"
        "  <list><item id=\"1\">one</item><item id=\"2\">two</item><item id=\"3\"/></list>\n</config>\n",
        "<Q3VStartUp><Q3VStartUpOptions PackURI=\"file:///tmp/a b.vxk\" ConfigURI=\"\"/></Q3VStartUp>",
        "<loc lang=\"fr\"><group name=\"menu\"><text key=\"start\">D&apos;accord</text>"
        "<text key=\"quote\">&quot;oui&quot;</text></group></loc>",
        "<a x=1 y='2' z >v<b/></a>",
        "<r><a>t<!-- dropped --></a><b><!--kept--></b><c x='&amp;amp;'>&amp;lt;</c></r>",
        "<deep><a><b><c><d><e><f>bottom</f></e></d></c></b></a></deep>",
        "<m>text<child/></m>",
        "<n a='tab\there'>line\none</n>",
    };
    for (const char* source : corpus) {
        SCOPED_TRACE(source);
        XMLDoc first;
        ASSERT_NE(first.Parse(source), nullptr);
        ASSERT_FALSE(first.HasError());
        const std::string written = DocumentText(first);
        XMLDoc second;
        ASSERT_NE(second.Parse(written.c_str()), nullptr) << written;
        // The comparison is with the first parse, not with the source, so a comment that parsing
        // drops after a text does not count as a difference.
        EXPECT_EQ(Dump(&second), Dump(&first)) << written;
        // Writing must also be stable: the line breaks and tabs added between children may not
        // come back as values and shift the second text.
        EXPECT_EQ(DocumentText(second), written);
    }
}
