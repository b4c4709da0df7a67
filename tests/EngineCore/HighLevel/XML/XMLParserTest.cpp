// Parser: accepted and refused inputs with their trees or error records, entity decoding, the scanning
// routines, options, progress reports and the bounds on nesting depth and quoted names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLScan.h"
#include "XMLTestTree.h"

using namespace Nalvora::EngineCore;
using XMLTestTree::Dump;
using XMLTestTree::Text;

namespace {

// Feeds literal inputs to XMLDoc::Parse and compares the tree, the error record and the returned
// position with fixed expectations. One loop runs a table and gives each row a fresh document, so
// neither tree nor error carries over between rows. Later tests keep one document where the
// carry-over is itself the subject, or call single parse steps, the entity table and the scanning
// functions directly. Trees are compared through Dump, which flattens a node into one line, and
// engine strings through Text. The progress callbacks report through two globals, which their test
// clears before it parses.
struct ParseCase {
    const char* input;
    bool ok;              // Parse returned a position
    // In Dump notation: a='t'(b) is an element a with value t and one child b. An empty string
    // expects a document without children.
    const char* tree;     // the document after the parse
    int32_t code;         // error record
    const char* message;
    // Counted in bytes from the start of input. A 0 alone does not mean success: "<!-- c" fails at
    // offset 0 with code 3, so only the code tells the two apart.
    int32_t offset;
    int32_t stop;         // offset of the returned position; -1: not checked
};

// Rows without an error compare this text as well, so a message left over in a clean record would
// be noticed.
const char* const kNoError = "no error occurs";

// Order matters in mixed content. "<a>t<b/></a>" keeps only the value t, while "<a><b/>t<c/>u</a>"
// keeps b and t but neither c nor u: once an element has its text, later children and text are
// dropped. An unquoted value runs up to a blank or '>', so "<a x=1/></a>" gives x the value "1/"
// and needs the end tag. For a wrong end tag the offset is that of its '>', as in "<a></b>", where
// it is 6.
const ParseCase kCases[] = {
    // Accepted inputs.
    {"junk<a/>", true, "a", 0, kNoError, 0, 8},
    {"<a/><b/>", true, "a", 0, kNoError, 0, 4},
    {"<a/>  <b/>", true, "a", 0, kNoError, 0, 6},
    {"</x>", true, "#", 0, kNoError, 0, 0},
    {"<a><b>t</b></a>", true, "a(b='t')", 0, kNoError, 0, 15},
    {"<a>t<b/></a>", true, "a='t'", 0, kNoError, 0, -1},
    {"<a><b/>t</a>", true, "a='t'(b)", 0, kNoError, 0, -1},
    {"<a><b/>t<c/>u</a>", true, "a='t'(b)", 0, kNoError, 0, -1},
    {"<a><b><c/></b><b/></a>", true, "a(b(c);b)", 0, kNoError, 0, -1},
    {"<a>&amp;&quot;&apos;&lt;&gt;</a>", true, "a='&\"'<>'", 0, kNoError, 0, -1},
    {"<a>&amp;amp;</a>", true, "a='&amp;'", 0, kNoError, 0, -1},
    {"<a>&#65;&amp x&lt</a>", true, "a='&#65;&amp x&lt'", 0, kNoError, 0, -1},
    {"<a x=1 y='2' z ></a>", true, "a[x=1,y=2,z=]", 0, kNoError, 0, -1},
    {"<a x=1/></a>", true, "a[x=1/]", 0, kNoError, 0, -1},
    {"<a x = \"v\"\n\ty='w'/>", true, "a[x=v,y=w]", 0, kNoError, 0, -1},
    {"<a x=\"p\\\"q\" y='r'/>", true, "a[x=p\\\"q,y=r]", 0, kNoError, 0, -1},
    {"<a b='&lt;&amp;' c=''/>", true, "a[b=<&,c=]", 0, kNoError, 0, -1},
    {"<a>x\\<y</a>", true, "a='x\\<y'", 0, kNoError, 0, -1},
    {"<a>\t x \r\n</a>", true, "a=' x '", 0, kNoError, 0, -1},
    {"<a> \t </a>", true, "a", 0, kNoError, 0, -1},
    {"<a></a >", true, "a", 0, kNoError, 0, 8},
    {"<a\n>v</a>", true, "a='v'", 0, kNoError, 0, -1},
    {"<!DOCTYPE html><html/>", true, "!DOCTYPE' html';html", 0, kNoError, 0, -1},
    {"<!doctype x><![cdata[ <r> ]]><a/>", true, "!DOCTYPE' x';!CDATA' <r> ';a", 0, kNoError, 0, -1},
    {"<a><!-- c --></a>", true, "a(!--' c ')", 0, kNoError, 0, -1},
    {"<a>t<!-- c --></a>", true, "a='t'", 0, kNoError, 0, -1},
    {"<a><![CDATA[<b/>]]><b/></a>", true, "a(!CDATA'<b/>';b)", 0, kNoError, 0, -1},
    {"<!-->text<a/>", true, "!--'';a", 0, kNoError, 0, -1},
    {"<?xml version=\"1.0\"?>\r\n<a/>\r\n<!-- end -->", true, "?xml[version=1.0];a;!--' end '", 0, kNoError, 0, 41},
    {"<?xml version=1.0?><a/>", true, "?xml[version=1.0];a", 0, kNoError, 0, -1},
    {"<a><?pi x='1'?><b/></a>", true, "?pi[x=1];a(b)", 0, kNoError, 0, -1},
    {"<?pi?>", false, "?pi", 3, "'<' not found.", 6, -1},
    // Refused inputs: code, message and offset of the first error.
    {"", false, "", 3, "'<' not found.", 0, -1},
    {"plain text", false, "", 3, "'<' not found.", 10, -1},
    {"<a", false, "", 3, "'>' not found.", 1, -1},
    {"<a/", false, "", 2, "a is not closed.", 3, -1},
    {"<a>", false, "", 2, "a is not closed.", 3, -1},
    {"<a>x", false, "", 2, "a is not closed.", 3, -1},
    {"<a><b/>", false, "", 2, "a is not closed.", 7, -1},
    {"<a><b/>x", false, "", 2, "a is not closed.", 7, -1},
    {"<a><b>", false, "", 2, "b is not closed.", 6, -1},
    {"<a></a", false, "", 2, "a is not closed.", 5, -1},
    {"<a></b>", false, "", 3, "a is not closed.", 6, -1},
    {"<a><b></a>", false, "", 3, "b is not closed.", 9, -1},
    {"<a b>", false, "", 4, "a has an attribute without value.", 3, -1},
    {"<a x=1 y='2' z>", false, "", 4, "a has an attribute without value.", 13, -1},
    {"<a x='1></a>", false, "", 4, "End of \"x\" value not found.", 12, -1},
    {"<a x=1", false, "", 4, "End of \"x\" value not found.", 5, -1},
    {"<!-- c", false, "", 3, "--> expected.", 0, -1},
    {"<![CDATA[ x", false, "", 3, "]]> expected.", 0, -1},
    {"<!DOCTYPE x", false, "", 3, "> expected.", 0, -1},
    {"<?xml", false, "", 3, "?> expected.", 0, -1},
    {"<a><!-- c</a>", false, "", 3, "--> expected.", 3, -1},
    // Failures that record nothing.
    {"<a></", false, "", 0, kNoError, 0, -1},
    {"<a x=", false, "", 0, kNoError, 0, -1},
    // A broken trailing run keeps the document and records its error.
    {"<a/><!-- c", true, "a", 3, "--> expected.", 0, 4},
};

}  // namespace

TEST(XMLParser, TableOfAcceptedAndRefusedInputs) {
    for (const ParseCase& c : kCases) {
        // All rows fail on the same source lines, so the trace is what names the input.
        SCOPED_TRACE(std::string("input: ") + c.input);
        XMLDoc document;
        const char* stop = document.Parse(c.input);
        const XMLParseState& state = document.GetParseState();
        EXPECT_EQ(stop != nullptr, c.ok);
        // Checked for refused inputs too: "<a><b>" must leave no half-built element behind, while
        // "<?pi?>" fails and still keeps its instruction.
        EXPECT_EQ(Dump(&document), c.tree);
        // Tested apart from the returned position because neither follows from the other: "<a></"
        // returns null with code 0, and "<a/><!-- c" returns a position with code 3.
        EXPECT_EQ(state.errorCode, c.code);
        EXPECT_EQ(Text(state.errorMessage), c.message);
        EXPECT_EQ(state.errorOffset, c.offset);
        EXPECT_EQ(state.errorFlag != 0, c.code != 0);
        if (stop != nullptr && c.stop >= 0) {
            // The position points into the input itself, so the difference is an offset. "<a/>
            // <b/>" gives 6: parsing ends after the first root element and the blanks behind it,
            // just before the second one.
            EXPECT_EQ(stop - c.input, c.stop);
        }
    }
}

TEST(XMLParser, ParseResetsTheRecordAndOnlyTheFirstErrorStays) {
    // One document serves all the parses below, since what a new parse does with the old record is
    // the point here.
    XMLDoc document;
    ASSERT_EQ(document.Parse("<a><b></a>"), nullptr);
    EXPECT_EQ(Text(document.GetParseState().errorMessage), "b is not closed.");
    // The inner element failed first; the outer failures left the record alone.
    EXPECT_EQ(document.GetParseState().errorCode, kXMLErrorMissing);

    document.Clear();
    ASSERT_NE(document.Parse("<a/>"), nullptr);
    EXPECT_FALSE(document.HasError());
    EXPECT_EQ(Text(document.GetParseState().errorMessage), kNoError);

    // Null input is refused with the same code that the table expects for an empty string.
    ASSERT_EQ(document.Parse(nullptr), nullptr);
    EXPECT_EQ(document.GetParseState().errorCode, kXMLErrorMissing);
    document.ResetError();
    EXPECT_FALSE(document.HasError());
    EXPECT_EQ(document.GetParseState().errorOffset, 0);
}

TEST(XMLParser, OptionsChangeTrimmingDecodingAndEndTagMatching) {
    // The same type carries options in and the error record out. The object passed to Parse
    // supplies the options; the record is read from the document.
    XMLParseState options;
    options.trimBlanks = 1;
    XMLDoc trimmed;
    ASSERT_NE(trimmed.Parse("<a x=' 1 '>  t  </a>", &options), nullptr);
    // By default only tabs and line ends go from the edges of a text, and spaces stay. With
    // trimBlanks the spaces go too, in attribute values as well as in element text.
    EXPECT_EQ(Dump(&trimmed), "a[x=1]='t'");

    // A fresh object restores the defaults, so each parse below differs from them by a single
    // option.
    options = XMLParseState();
    options.decodeEntities = 0;
    XMLDoc raw;
    ASSERT_NE(raw.Parse("<a x='&lt;'>&amp;</a>", &options), nullptr);
    EXPECT_EQ(Dump(&raw), "a[x=&lt;]='&amp;'");

    options = XMLParseState();
    // Without this option a wrong name in an end tag is an error, as for "<a></b>" in the table.
    options.acceptMismatchedEndTags = 1;
    XMLDoc lenient;
    ASSERT_NE(lenient.Parse("<a><b>t</c></b></a>", &options), nullptr);
    EXPECT_EQ(Dump(&lenient), "a(b='t')");
    // Errors of a parse with other options still go to the document's own record.
    ASSERT_EQ(lenient.Parse("<a>", &options), nullptr);
    // The option forgives a wrong name, not a missing end tag.
    EXPECT_EQ(Text(lenient.GetParseState().errorMessage), "a is not closed.");
}

TEST(XMLParser, NestingBeyondTheLimitFailsWithAnError) {
    // Writes depth start tags and, if closed, as many end tags: nested(2, true) is
    // "<a><a></a></a>".
    auto nested = [](uint32_t depth, bool closed) {
        std::string text;
        for (uint32_t i = 0; i < depth; ++i) text += "<a>";
        if (closed) {
            for (uint32_t i = 0; i < depth; ++i) text += "</a>";
        }
        return text;
    };
    XMLDoc document;
    // Exactly at the limit, which must still be accepted; the loop below starts one level deeper.
    const std::string deepest = nested(kXMLMaxDepth, true);
    ASSERT_NE(document.Parse(deepest.c_str()), nullptr);
    EXPECT_EQ(document.GetDescendantCount(), kXMLMaxDepth);

    // One level too many, and far too many with and without end tags. All three must stop at the
    // same element, so they share one set of expectations.
    for (const std::string& text : {nested(kXMLMaxDepth + 1, true), nested(100000, false), nested(100000, true)}) {
        XMLDoc deep;
        EXPECT_EQ(deep.Parse(text.c_str()), nullptr);
        EXPECT_EQ(deep.GetParseState().errorCode, kXMLErrorTooDeep);
        EXPECT_EQ(Text(deep.GetParseState().errorMessage), "a is nested too deeply.");
        // Each "<a>" takes 3 bytes, so kXMLMaxDepth accepted levels fill the first 3 *
        // kXMLMaxDepth bytes and the offset is the '<' of the first element beyond them.
        EXPECT_EQ(deep.GetParseState().errorOffset, static_cast<int32_t>(3 * kXMLMaxDepth));
        EXPECT_EQ(deep.GetChildCount(), 0u);
    }
}

TEST(XMLParser, NamesQuotedInMessagesAreBounded) {
    // Has to stay longer than kXMLMaxQuotedNameLength, or nothing would be cut and the expected
    // messages would be wrong.
    const std::string name(5000, 'n');
    const std::string quoted(kXMLMaxQuotedNameLength, 'n');
    struct Case {
        std::string input;
        std::string message;
    };
    // The four messages that quote a name hold its first kXMLMaxQuotedNameLength characters and no
    // sign of the cut. The last input has no '>', and that message quotes no name at all.
    const Case cases[] = {
        {"<" + name + ">", quoted + " is not closed."},
        {"<" + name + "></x>", quoted + " is not closed."},
        {"<" + name + " b>", quoted + " has an attribute without value."},
        {"<a " + name + "='v>", "End of \"" + quoted + "\" value not found."},
        {"<" + name, "'>' not found."},
    };
    for (const Case& c : cases) {
        XMLDoc document;
        EXPECT_EQ(document.Parse(c.input.c_str()), nullptr);
        EXPECT_EQ(Text(document.GetParseState().errorMessage), c.message);
    }
    // The name itself is kept whole.
    XMLDoc document;
    const std::string element = "<" + name + "/>";
    ASSERT_NE(document.Parse(element.c_str()), nullptr);
    EXPECT_EQ(document.GetRootElement()->GetName().GetLength(), 5000u);
}

namespace {
// The callbacks are plain functions without captured state, so what they see has to go into
// globals.
std::vector<uint32_t> g_positions;
uint32_t g_plainCalls = 0;
void OnPlainProgress() { ++g_plainCalls; }
// The cast is unchecked: the data registered with this callback must be an XMLDoc pointer.
void OnProgress(void* data) { g_positions.push_back(static_cast<XMLDoc*>(data)->GetCurrent()); }
}  // namespace

TEST(XMLParser, ProgressReportsEachElementStartAndTheEnd) {
    const char* text = "<a><b/><c/></a>";
    XMLDoc document;
    // The length of text: 3 bytes for "<a>", 4 each for "<b/>", "<c/>" and "</a>". The last report
    // is expected to show this number.
    document.SetTotal(15);
    document.SetChangeCallback(OnPlainProgress);
    document.SetChangeCallbackWithData(OnProgress, &document);
    g_positions.clear();
    g_plainCalls = 0;
    ASSERT_NE(document.Parse(text), nullptr);
    // a at 0, b at 3, c at 7, the end tag's empty child is not created, then the total.
    EXPECT_EQ(g_positions, (std::vector<uint32_t>{0, 3, 7, 15}));
    // Both callbacks are registered at once and each report must reach both; setting one does not
    // replace the other.
    EXPECT_EQ(g_plainCalls, g_positions.size());
}

TEST(XMLParser, StandAloneStepsAttachWhereTheDocumentWould) {
    XMLDoc document;
    XMLNode* a = document.AppendChild("a", nullptr);
    XMLNode* b = a->AppendChild("b", nullptr);
    const char* text = "<!-- x --> rest";
    // Called on b, the step puts the new node after b in b's parent, not below b. The result
    // points just past the 10 bytes of "<!-- x -->".
    EXPECT_EQ(b->ParseComment(text, &document, nullptr), text + 10);
    EXPECT_EQ(b->ParseCData("<![CDATA[y]]>", &document, nullptr) != nullptr, true);
    EXPECT_EQ(Dump(&document), "a(b;!--' x ';!CDATA'y')");
    // An instruction goes to the document even when the step is called on a node deeper down, so a
    // stays as it was and ?pi becomes the document's last child.
    EXPECT_NE(b->ParseProcessingInstruction("<?pi k=v?>", &document, nullptr), nullptr);
    EXPECT_EQ(Dump(document.GetFirstChild()), "a(b;!--' x ';!CDATA'y')");
    EXPECT_EQ(Dump(document.GetLastChild()), "?pi[k=v]");

    // Instruction attributes stop at the given end.
    XMLNode instruction;
    const char* attributes = "x='1' y=2?> z=3";
    // Offset 9 is the '?', and the end is exclusive: it closes the unquoted value 2 and keeps z=3
    // from being read. Only attributes are filled in, so the node stays unnamed and dumps as "#".
    EXPECT_EQ(instruction.ParseInstructionAttributes(attributes, attributes + 9, &document, nullptr), attributes + 9);
    EXPECT_EQ(Dump(&instruction), "#[x=1,y=2]");

    XMLNode element;
    // The node it is called on becomes the element e itself, with no child made for it, and the
    // result points just past the end tag.
    EXPECT_STREQ(element.ParseElement("<e k='v'>w</e>tail", &document, nullptr), "tail");
    EXPECT_EQ(Dump(&element), "e[k=v]='w'");
}

TEST(XMLParser, EntityTableLooksUpAndDecodes) {
    const XMLEntityTable& table = *GetXMLEntityTable();
    EXPECT_EQ(table.GetCount(), 5u);
    EXPECT_EQ(table.GetEntry(5), nullptr);
    EXPECT_STREQ(table.GetEntry(0)->text, "&amp;");
    // The length covers the whole "&gt;", with '&' and ';'.
    EXPECT_EQ(table.FindByChar('>')->length, 4u);
    EXPECT_EQ(table.FindByChar('x'), nullptr);
    // Only the start of the text has to match, so the s after the entity does not matter; without
    // the closing ';' nothing is found.
    EXPECT_EQ(table.FindByName("&apos;s")->character, '\'');
    EXPECT_EQ(table.FindByName("&apos"), nullptr);
    EXPECT_EQ(table.CountEscapable("a<b>&c"), 3u);

    struct Case {
        const char* source;
        const char* decoded;
    };
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again. A '&' that
    // starts no entity is copied, so "&&amp;;" becomes "&&;".
    for (const Case& c : {Case{"plain", "plain"}, Case{"&lt;&gt;", "<>"}, Case{"&&amp;;", "&&;"},
                          Case{"a&quot", "a&quot"}, Case{"&amp;lt;", "&lt;"}, Case{"&", "&"}}) {
        String decoded;
        table.Decode(String(c.source), decoded);
        EXPECT_EQ(Text(decoded), c.decoded) << c.source;
        String inPlace(c.source);
        // Source and target are the same string, so Decode must not overwrite text it has yet to
        // read.
        table.Decode(inPlace, inPlace);
        EXPECT_EQ(Text(inPlace), c.decoded) << c.source;
    }
}

TEST(XMLParser, ScanningRoutinesHonourTheEscapeCharacter) {
    const char* text = "ab\\<c<d";
    // The '<' at 3 follows a backslash and is passed over, which leaves the one at 5. With '\0' as
    // the escape character nothing is escaped.
    EXPECT_EQ(XMLFindChar(text, '<', '\\') - text, 5);
    EXPECT_EQ(XMLFindChar(text, '<', '\0') - text, 3);
    // A miss yields the terminating zero, not null, and a trailing escape must not carry the scan
    // past it.
    EXPECT_EQ(*XMLFindChar("abc\\", 'z', '\\'), '\0');
    EXPECT_EQ(XMLFindChar(nullptr, 'a', '\\'), nullptr);
    // The escape wins over a character that is the escape character too; an escape at the very end ends
    // the scan at the terminating zero.
    const char* doubled = "a\\b\\";
    EXPECT_EQ(XMLFindChar(doubled, '\\', '\\') - doubled, 4);
    EXPECT_EQ(*XMLFindChar("a\\", '<', '\\'), '\0');

    // An escape character is never taken itself unless another one precedes it; what follows it is tested.
    const char* set = "x\\<y\\\\z";
    // Unlike XMLFindChar, this finds the '<' at 2 although a backslash precedes it.
    EXPECT_EQ(XMLFindFirstOf(set, "<", '\\') - set, 2);
    EXPECT_EQ(XMLFindFirstOf(set, "\\", '\\') - set, 5);
    EXPECT_EQ(XMLFindFirstOf("  \t\nq", "q", '\0') - "  \t\nq" >= 0, true);
    // Without the escape character in the set, an escaped member of the set is still found.
    EXPECT_EQ(XMLFindFirstOf(set, "<y", '\\') - set, 2);
    EXPECT_EQ(*XMLFindFirstOf(set, "#", '\\'), '\0');

    const char* markers = "x-\\->y-->";
    // With an escape character the match reads over it: '-', a skipped backslash, '-' and '>' from
    // offset 1 count as "-->". Without one, the first match is the plain "-->" at 6.
    EXPECT_EQ(XMLFindText(markers, "-->", 3, '\\') - markers, 1);
    EXPECT_EQ(XMLFindText(markers, "-->", 3, '\0') - markers, 6);
    EXPECT_EQ(XMLFindTextZ("aBcDE", "cd", '\0') - "aBcDE" >= 0, true);
    EXPECT_EQ(*XMLFindText("abc", "abcd", 4, '\0'), '\0');

    EXPECT_EQ(XMLCompareNoCase("<!DocType x", "<!DOCTYPE", 9, '\\'), 0);
    EXPECT_EQ(XMLCompareNoCase("<!a", "<!b", 3, '\\'), -1);
    EXPECT_EQ(XMLCompareNoCase("<!c", "<!b", 3, '\\'), 1);
    // A text that ends before the compared length sorts lower.
    EXPECT_EQ(XMLCompareNoCase("<!", "<!--", 4, '\\'), -1);
    EXPECT_STREQ(XMLSkipBlanks(" \t\r\n\v\fz"), "z");

    struct RangeCase {
        const char* text;
        bool trimBlanks;
        const char* result;
    };
    // Tabs and line ends are removed first, and spaces only then and only on request. That is why
    // " \tx" trimmed gives "\tx": the tab was behind a space when tabs were removed. A range of
    // nothing but spaces becomes empty even without trimming.
    for (const RangeCase& c : {RangeCase{"\t a b \r\n", false, " a b "}, RangeCase{"\t a b \r\n", true, "a b"},
                               RangeCase{" \t ", false, " \t "}, RangeCase{"   ", false, ""},
                               RangeCase{"\t\n", false, ""}, RangeCase{" \tx", true, "\tx"}}) {
        // The old content has to vanish, also where the result is empty.
        String out("stale");
        XMLSetTextFromRange(c.text, c.text + std::string(c.text).size(), out, c.trimBlanks);
        EXPECT_EQ(Text(out), c.result) << '"' << c.text << '"';
    }

    const char* escaped = "a\\bc\\\\d";
    // A null end means up to the terminating zero. Of the 7 bytes two are escapes: a, b, c, one
    // backslash and d remain.
    EXPECT_EQ(XMLEscapedLength('\\', escaped, nullptr), 5u);
    EXPECT_EQ(XMLEscapedLength('\0', escaped, escaped + 4), 4u);
    char copy[16];
    // Returns the position of the terminating zero it wrote, so the target needs one byte more
    // than XMLEscapedLength reports.
    EXPECT_EQ(XMLCopyUnescaped(copy, '\\', escaped, nullptr) - copy, 5);
    EXPECT_STREQ(copy, "abc\\d");
}
