// The xml natives seen from a plug-in: called by slot through the probe plug-in's table on documents held by
// engine values, compared with their script functions on twin documents; handles on freed nodes and attributes
// that read as bad; toString's trimmed text; and the receive status over a scripted host cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "DataNativesFixture.h"
#include "ScriptedXMLCache.h"

namespace XMLNativesTestFile {

namespace {

using namespace DataNativeTestSupport;
using ResourceTestSupport::LogRecorder;
using XMLTransferTestSupport::ScriptedCache;

// Positions in the plug-in table, passed as they are to Native, CallSlot and NativeHandle. The
// enum is unscoped, so a name converts to the uint32_t slot parameter without a cast. A wrong
// number would call another native, so the values have to follow the table exactly.
enum Slot : uint32_t {
    kGetRootElement = 1544, kGetElementName = 1545, kGetElementValue = 1547, kGetElementChildCount = 1549,
    kGetElementChildAt = 1550, kGetElementAttributeCount = 1551, kGetElementAttributeAt = 1552,
    kGetElementParent = 1554, kGetElementFirstChild = 1555, kGetElementNextSibling = 1556,
    kAppendElementChildElement = 1561, kInsertElementChildElementAt = 1562, kRemoveElementChildAt = 1563,
    kRemoveElementChild = 1564, kRemoveElementAttributeAt = 1566, kRemoveElementAttribute = 1567,
    kGetAttributeName = 1568, kGetAttributeValue = 1570, kEmpty = 1572, kToString = 1573, kGetSendStatus = 1577,
    kGetReceiveStatus = 1578, kNewInstance = 1579, kCopy = 1580,
    // These fill the gaps left by the names above; both groups together cover 1544 to 1581 without
    // a hole or a duplicate.
    kSetElementName = 1546, kSetElementValue = 1548, kGetElementAttributeWithName = 1553,
    kGetElementFirstChildWithName = 1557, kGetElementNextSiblingWithName = 1558, kAppendElementChild = 1559,
    kInsertElementChildAt = 1560, kAppendElementAttribute = 1565, kSetAttributeName = 1569,
    kSetAttributeValue = 1571, kCreateFromString = 1574, kSend = 1575, kReceive = 1576, kCreateFromResource = 1581,
};

// Shared helpers for all the xml tests. Documents belong to an AIVariable that the test declares
// itself, so that holder has to stay in scope for as long as the raw XMLObject and XMLNode
// pointers or the handles on them are used.
class XMLNatives : public DataNatives {
protected:
    // A document held by an engine value, parsed from the text.
    XMLObject* Document(AIVariable& holder, const char* text) {
        // The type has to be set first: GetXMLValue is asked for the document right afterwards and
        // its result is used without a null check.
        holder.SetType(kAIVariableTypeXML);
        XMLObject* document = holder.GetXMLValue();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // stand in a function that returns a pointer. A text that fails to parse therefore reports
        // itself and the test goes on.
        EXPECT_TRUE(document->CreateFromString(text)) << text;
        return document;
    }
    // Wraps a raw document pointer as a handle argument. The kind matters: the getters check it,
    // and getElementName on a document handle gives an empty text.
    Q3VX::AIVariable D(XMLObject* document) { return H(kAIHandleKindXMLObject, document); }
    Q3VX::AIVariable E(XMLNode* element) { return H(kAIHandleKindXMLElement, element); }
    // The names of the element's children, through the natives.
    std::string Names(const Q3VX::AIVariable& element) {
        // Each printed name keeps its quotes, so the result shows both the order and the borders:
        // children a and b give 'a''b', and a child with an empty name still shows as ''.
        std::string names;
        const int count = static_cast<int>(NumberOf(Native(kGetElementChildCount, {element})));
        for (int i = 0; i < count; ++i) {
            // CallSlot is used here instead of Native because the child handle is needed as a
            // value for the next call, not as printed text.
            Q3VX::AIVariable child[1];
            CallSlot(kGetElementChildAt, {element, N(static_cast<float>(i))}, child);
            names += Native(kGetElementName, {child[0]});
        }
        return names;
    }
    // std::stof throws on a text that does not begin with a number, so a count printed as nil ends
    // the test with an exception instead of passing as 0.
    static float NumberOf(const std::string& text) { return std::stof(text); }
    // A printed text without its line breaks and tabs, and without the blank the default format writes after the
    // last attribute.
    static std::string Compact(std::string text) {
        // remove_if moves the kept characters forward and erase cuts off the tail. This also drops
        // line breaks and tabs inside element texts, so the test documents should not depend on
        // them.
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
                   text.end());
        // The match starts at the closing quote, so at + 1 is the blank. Erasing it destroys the
        // match, and the search can resume at the same position without looping forever.
        for (size_t at = text.find("\" >"); at != std::string::npos; at = text.find("\" >", at)) text.erase(at + 1, 1);
        // The same for elements that close themselves, where a slash follows the blank.
        for (size_t at = text.find("\" />"); at != std::string::npos; at = text.find("\" />", at)) text.erase(at + 1, 1);
        return text;
    }
    // The names of the document's top-level elements, through the natives.
    std::string TopNames(XMLObject* document) {
        std::string names;
        // Walks from the root element over its siblings until a native answers with something that
        // is not a handle. A second top-level element left behind by a parse or a copy would
        // therefore show up as an extra name.
        for (Q3VX::AIVariable element = First(kGetRootElement, {D(document)}); element.GetType() == Q3VX::AIVariable::kTypeHandle;
             element = First(kGetElementNextSibling, {element})) {
            names += Native(kGetElementName, {element});
        }
        return names;
    }
    // The first result of the slot (a handle), kept as a plug-in value.
    Q3VX::AIVariable First(uint32_t slot, const Arguments& arguments) {
        // Room for eight results although the first alone is kept. A call that returns none gives
        // kNil, which callers can pass on to another native as a bad argument.
        Q3VX::AIVariable results[8];
        return CallSlot(slot, arguments, results) >= 1 ? results[0] : kNil;
    }
};

// Every getter and walker on the same arguments gives what its script function gives.
TEST_F(XMLNatives, GettersAndWalkersEqualTheirScriptFunctions) {
    AIVariable holder;
    // The root gets three children, since the comment between x and y counts as one. The attribute
    // b has an empty value, which must print like any other text and not as nil.
    XMLObject* document = Document(holder, "<?xml version=\"1.0\"?><top a=\"1\" b=\"\"><x>text</x><!--c--><y/></top>");
    XMLNode* root = document->GetRootElement();
    ASSERT_NE(root, nullptr);
    XMLNode* x = root->GetChild(0);
    XMLAttribute* a = root->GetAttribute(0);
    XMLAttribute* b = root->GetAttribute(1);
    // One call with the text expected from both sides. Results are compared in printed form: h for
    // a handle, nil, a bare number, or a text in single quotes.
    struct TwinCase {
        uint32_t slot;
        const char* function;
        Arguments arguments;
        const char* expected;
    };
    // The cases cover the borders of each getter. With three children, index 2.7 is cut to 2 and
    // finds y, while 3 and -1 give nil. S("1") is accepted as an attribute index. An argument that
    // is no handle, or a handle of the wrong kind, gives the neutral answer of the function: an
    // empty text, 0, nil, or -1 for the two status functions.
    const TwinCase cases[] = {
        {kGetRootElement, "getRootElement", {D(document)}, "h"},
        {kGetRootElement, "getRootElement", {N(1)}, "nil"},
        {kGetElementName, "getElementName", {E(root)}, "'top'"},
        {kGetElementName, "getElementName", {D(document)}, "''"},
        {kGetElementValue, "getElementValue", {E(x)}, "'text'"},
        {kGetElementValue, "getElementValue", {E(root)}, "''"},
        {kGetElementChildCount, "getElementChildCount", {E(root)}, "3"},
        {kGetElementChildCount, "getElementChildCount", {kNil}, "0"},
        {kGetElementChildAt, "getElementChildAt", {E(root), N(2.7f)}, "h"},
        {kGetElementChildAt, "getElementChildAt", {E(root), N(3)}, "nil"},
        {kGetElementChildAt, "getElementChildAt", {E(root), N(-1)}, "nil"},
        {kGetElementAttributeCount, "getElementAttributeCount", {E(root)}, "2"},
        {kGetElementAttributeAt, "getElementAttributeAt", {E(root), S("1")}, "h"},
        {kGetElementAttributeAt, "getElementAttributeAt", {E(root), N(2)}, "nil"},
        {kGetElementParent, "getElementParent", {E(root)}, "nil"},
        {kGetElementParent, "getElementParent", {E(x)}, "h"},
        {kGetElementFirstChild, "getElementFirstChild", {E(root)}, "h"},
        {kGetElementFirstChild, "getElementFirstChild", {E(x->GetChild(0))}, "nil"},
        {kGetElementNextSibling, "getElementNextSibling", {E(x)}, "h"},
        {kGetElementNextSibling, "getElementNextSibling", {E(root->GetChild(2))}, "nil"},
        {kGetAttributeName, "getAttributeName", {H(kAIHandleKindXMLAttribute, a)}, "'a'"},
        {kGetAttributeValue, "getAttributeValue", {H(kAIHandleKindXMLAttribute, a)}, "'1'"},
        {kGetAttributeValue, "getAttributeValue", {H(kAIHandleKindXMLAttribute, b)}, "''"},
        {kGetAttributeName, "getAttributeName", {E(root)}, "''"},
        {kGetSendStatus, "getSendStatus", {N(0)}, "-1"},
        {kGetReceiveStatus, "getReceiveStatus", {N(0)}, "-1"},
        {kToString, "toString", {N(0)}, "''"},
    };
    // Getters do not change the tree, so native and script can share one document here; the
    // editing tests below need a pair.
    for (const TwinCase& test : cases) {
        SCOPED_TRACE(std::string(test.function) + " " + test.expected);
        EXPECT_EQ(Native(test.slot, test.arguments), test.expected);
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), test.function, test.arguments), test.expected);
    }
    // The handles lead where the script's do.
    EXPECT_EQ(NativeHandle(kGetRootElement, {D(document)}), root);
    EXPECT_EQ(NativeHandle(kGetElementParent, {E(x)}), root);
    // The next sibling of x is the comment at index 1, not the element y: the walker does not skip
    // nodes that are no elements.
    EXPECT_EQ(NativeHandle(kGetElementNextSibling, {E(x)}), root->GetChild(1));
    // Printed results show every handle as h, so the pointer is compared as well to prove that
    // index 1 leads to b and not to a.
    EXPECT_EQ(NativeHandle(kGetElementAttributeAt, {E(root), N(1)}), b);
}

// newInstance and empty both leave one element "xml" without children or attributes, whose parent is nil.
TEST_F(XMLNatives, NewAndEmptiedDocumentsHoldOneBareRoot) {
    const Q3VX::AIVariable fresh = First(kNewInstance, {});
    ASSERT_EQ(fresh.GetType(), Q3VX::AIVariable::kTypeHandle);
    AIVariable holder;
    XMLObject* filled = Document(holder, "<a x=\"1\"><b/><c/></a>");
    // Taken before the document is emptied, because afterwards there is no way to reach this
    // element any more.
    const Q3VX::AIVariable oldChild = E(filled->GetRootElement()->GetChild(0));
    Native(kEmpty, {D(filled)});
    // Emptying the document ended the child, so its handle now answers like a bad one.
    EXPECT_EQ(Native(kGetElementName, {oldChild}), "''");
    // The fresh and the emptied document go through the same checks, so any difference between the
    // two ways to a bare document would show.
    for (const Q3VX::AIVariable& document : {fresh, D(filled)}) {
        const Q3VX::AIVariable root = First(kGetRootElement, {document});
        EXPECT_EQ(Native(kGetElementName, {root}), "'xml'");
        EXPECT_EQ(Native(kGetElementChildCount, {root}), "0");
        EXPECT_EQ(Native(kGetElementAttributeCount, {root}), "0");
        EXPECT_EQ(Native(kGetElementParent, {root}), "nil");
    }
}

// Inserting a copy at n puts it at index n; past the end or negative appends. Native and script agree.
TEST_F(XMLNatives, InsertingACopyPutsItAtTheIndex) {
    // The index is a float because script numbers are; names is what Names must give for the
    // target afterwards.
    struct InsertCase {
        float index;
        const char* names;
    };
    // The target has three children, so 3 is the first index past the end. 2.9 is cut to 2 and
    // puts the copy before c, where rounding would have put it after c.
    const InsertCase cases[] = {{0, "'n''a''b''c'"}, {1, "'a''n''b''c'"}, {2.9f, "'a''b''n''c'"},
                                {3, "'a''b''c''n'"}, {10, "'a''b''c''n'"}, {-1, "'a''b''c''n'"}};
    AIVariable sourceHolder;
    // The child deep is there to show that the whole subtree is copied; the count of 1 below would
    // be 0 for a shallow copy.
    XMLObject* source = Document(sourceHolder, "<n k=\"v\"><deep/></n>");
    for (const InsertCase& test : cases) {
        SCOPED_TRACE(test.index);
        AIVariable holders[2];
        // A new pair of targets for each index, since every insertion changes the tree and would
        // shift the next expected order.
        const Q3VX::AIVariable roots[2] = {E(Document(holders[0], "<r><a/><b/><c/></r>")->GetRootElement()),
                                           E(Document(holders[1], "<r><a/><b/><c/></r>")->GetRootElement())};
        const Arguments native = {roots[0], N(test.index), E(source->GetRootElement())};
        const Arguments script = {roots[1], N(test.index), E(source->GetRootElement())};
        XMLNode* copy = static_cast<XMLNode*>(NativeHandle(kInsertElementChildElementAt, native));
        ASSERT_NE(copy, nullptr);
        // A different pointer proves that the source element was copied and not moved out of its
        // own document, which the next cases still need.
        EXPECT_NE(copy, source->GetRootElement());
        EXPECT_EQ(copy->GetChildCount(), 1u);
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "insertElementChildElementAt", script), "h");
        EXPECT_EQ(Names(roots[0]), test.names);
        EXPECT_EQ(Names(roots[1]), test.names);
    }
    // A target holding a value text refuses children; a bad handle gives nil.
    AIVariable holder;
    // The text itself takes the place of the content of v, so both insert and append have to
    // refuse an element beside it.
    XMLObject* valued = Document(holder, "<v>text</v>");
    EXPECT_EQ(Native(kInsertElementChildElementAt, {E(valued->GetRootElement()), N(0), E(source->GetRootElement())}),
              "nil");
    EXPECT_EQ(Native(kAppendElementChildElement, {E(valued->GetRootElement()), E(source->GetRootElement())}), "nil");
    EXPECT_EQ(Native(kAppendElementChildElement, {N(1), E(source->GetRootElement())}), "nil");
    // An element may be named as its own new child. This comes last because it works on the source
    // document, which the cases above need unchanged.
    EXPECT_EQ(Native(kAppendElementChildElement, {E(source->GetRootElement()), E(source->GetRootElement())}), "h");
}

// The removers free what they remove, and the handles on it read as bad afterwards (under AddressSanitizer a
// use of a freed node would stop the test); out-of-range indices remove nothing.
TEST_F(XMLNatives, RemoversFreeWhatTheyRemoveAndItsHandlesReadAsBad) {
    AIVariable holder;
    XMLObject* document = Document(holder, "<r a=\"1\" b=\"2\" c=\"3\"><x><deep/></x><y/><z/></r>");
    // The root is never removed in the first parts of this test, so this one handle serves until
    // the copy at the end replaces the whole tree.
    const Q3VX::AIVariable root = E(document->GetRootElement());
    // The document has three children and three attributes, so 3 is the first index out of range
    // for both removers.
    Native(kRemoveElementChildAt, {root, N(3)});
    Native(kRemoveElementChildAt, {root, N(-1)});
    Native(kRemoveElementAttributeAt, {root, N(3)});
    EXPECT_EQ(Names(root), "'x''y''z'");
    EXPECT_EQ(Native(kGetElementAttributeCount, {root}), "3");

    const Q3VX::AIVariable x = First(kGetElementChildAt, {root, N(0)});
    // A handle on a grandchild, to show that removing x also ends the handles on everything below
    // it.
    const Q3VX::AIVariable deep = First(kGetElementFirstChild, {x});
    Native(kRemoveElementChildAt, {root, N(0)});
    EXPECT_EQ(Names(root), "'y''z'");
    // The removal moved y to index 0 and z to index 1, so z has to be looked up now and not by its
    // old index 2.
    const Q3VX::AIVariable z = First(kGetElementChildAt, {root, N(1)});
    // The handle deep already went bad together with x, so there is no usable parent in this call
    // and z must survive it. The next call then removes z through its real parent.
    Native(kRemoveElementChild, {deep, z});  // not its child: nothing
    Native(kRemoveElementChild, {root, z});
    EXPECT_EQ(Names(root), "'y'");
    for (const Q3VX::AIVariable& gone : {x, deep, z}) {
        // Checked twice: the engine no longer resolves the handle to an object, and the native
        // turns that into an empty text instead of touching freed memory.
        EXPECT_EQ(engine->GetHandleObject(gone.GetHandleValue()), nullptr);
        EXPECT_EQ(Native(kGetElementName, {gone}), "''");
    }

    const Q3VX::AIVariable a = First(kGetElementAttributeAt, {root, N(0)});
    // Both handles are taken before anything is removed. Once a is gone c moves from index 2 to 1,
    // but it is removed through its handle and so the shift does not matter.
    const Q3VX::AIVariable c = First(kGetElementAttributeAt, {root, N(2)});
    Native(kRemoveElementAttributeAt, {root, N(0)});
    Native(kRemoveElementAttribute, {root, c});
    EXPECT_EQ(Native(kGetElementAttributeCount, {root}), "1");
    EXPECT_EQ(Native(kGetAttributeName, {First(kGetElementAttributeAt, {root, N(0)})}), "'b'");
    EXPECT_EQ(Native(kGetAttributeValue, {a}), "''");
    EXPECT_EQ(Native(kGetAttributeValue, {c}), "''");

    // copy replaces the target's tree: the handles into the old one read as bad; onto itself it changes nothing.
    AIVariable sourceHolder;
    XMLObject* source = Document(sourceHolder, "<s><t/></s>");
    const Q3VX::AIVariable y = First(kGetElementChildAt, {root, N(0)});
    // Source and target are the same document. If the target were cleared first, the source would
    // be gone as well; the handle y staying good shows that the tree was left alone.
    Native(kCopy, {D(document), D(document)});
    EXPECT_EQ(Native(kGetElementName, {y}), "'y'");
    // A source that is no document handle must not clear the target either.
    Native(kCopy, {D(document), N(1)});
    EXPECT_EQ(Native(kGetElementName, {y}), "'y'");
    Native(kCopy, {D(document), D(source)});
    EXPECT_EQ(Native(kGetElementName, {y}), "''");
    // The child t shows that the new tree really came from the source, and not merely that the old
    // one was emptied.
    EXPECT_EQ(Names(First(kGetRootElement, {D(document)})), "'t'");
}

// toString writes the element in the default format without line breaks and blanks at either end.
TEST_F(XMLNatives, ToStringTrimsLineBreaksAndBlanks) {
    AIVariable holder;
    XMLObject* document = Document(holder, "<r a=\"1\"><x>  text  </x><y/></r>");
    // The root has an attribute and children, x has a text with blanks around it; both print in
    // the default format with something to trim or to keep.
    for (XMLNode* element : {document->GetRootElement(), document->GetRootElement()->GetChild(0)}) {
        const std::string native = Native(kToString, {E(element)});
        // Two quotes and at least two characters between them. Without this the subtraction from
        // size below could wrap around on a short result.
        ASSERT_GE(native.size(), 4u);
        // Native puts the result in single quotes, so the first and last characters of the element
        // text are found right beside them. Nothing may stand between the quote and the angle
        // bracket.
        EXPECT_EQ(native.substr(0, 2), "'<");
        EXPECT_EQ(native.substr(native.size() - 2), ">'");
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "toString", {E(element)}), native);
    }
    EXPECT_EQ(Native(kToString, {E(document->GetRootElement()->GetChild(1))}), "'<y/>'");
}

// The editing natives change twin documents as their script functions do: each case runs on a fresh pair of
// documents, the native on one and the script function on the other, and both print alike afterwards.
TEST_F(XMLNatives, EditingNativesEqualTheirScriptFunctions) {
    // The document holds doubles on purpose: two attributes named id and two children named a let
    // the finders choose between a first and a next match. The child b has a value text, so it
    // refuses children.
    const char* const source = "<r id=\"1\" id=\"2\"><a/><b>5</b><a k=\"v\"/><c/></r>";
    // One edit or search. The target is given as a letter and not as a handle, because each side
    // works on its own document and the handle exists only after that document is parsed.
    struct EditCase {
        uint32_t slot;
        const char* function;
        // The target: 'r' the root, 'a' its first child, 'b' its second, 'i' the root's first attribute.
        char target;
        Arguments arguments;
        const char* expected;
        // The root's text afterwards; null: unchanged.
        const char* text;
    };
    // A number used as a name or value is written as text, so 3 gives an element named 3 and 2.5
    // the value 2.5. A nil value removes the text of b. Appending an attribute id adds a third one
    // instead of replacing one of the others. An empty name finds nothing here because no child
    // has one, and the root has no sibling to find.
    const EditCase cases[] = {
        {kSetElementName, "setElementName", 'r', {N(3)}, "", "<3 id=\"1\" id=\"2\"><a/><b>5</b><a k=\"v\"/><c/></3>"},
        {kSetElementValue, "setElementValue", 'a', {S("x")}, "", "<r id=\"1\" id=\"2\"><a>x</a><b>5</b><a k=\"v\"/><c/></r>"},
        {kSetElementValue, "setElementValue", 'b', {kNil}, "", "<r id=\"1\" id=\"2\"><a/><b/><a k=\"v\"/><c/></r>"},
        {kSetAttributeName, "setAttributeName", 'i', {S("key")}, "", "<r key=\"1\" id=\"2\"><a/><b>5</b><a k=\"v\"/><c/></r>"},
        {kSetAttributeValue, "setAttributeValue", 'i', {N(2.5f)}, "", "<r id=\"2.5\" id=\"2\"><a/><b>5</b><a k=\"v\"/><c/></r>"},
        {kAppendElementChild, "appendElementChild", 'r', {S("n"), S("t")}, "h",
         "<r id=\"1\" id=\"2\"><a/><b>5</b><a k=\"v\"/><c/><n>t</n></r>"},
        {kAppendElementChild, "appendElementChild", 'b', {S("n"), S("")}, "nil", nullptr},
        {kAppendElementChild, "appendElementChild", 'a', {S("n"), S("")}, "h",
         "<r id=\"1\" id=\"2\"><a><n/></a><b>5</b><a k=\"v\"/><c/></r>"},
        {kAppendElementAttribute, "appendElementAttribute", 'r', {S("id"), S("3")}, "h",
         "<r id=\"1\" id=\"2\" id=\"3\"><a/><b>5</b><a k=\"v\"/><c/></r>"},
        {kInsertElementChildAt, "insertElementChildAt", 'b', {N(0), S("n"), kNil}, "nil", nullptr},
        {kGetElementAttributeWithName, "getElementAttributeWithName", 'r', {S("id")}, "h", nullptr},
        {kGetElementAttributeWithName, "getElementAttributeWithName", 'r', {S("k")}, "nil", nullptr},
        {kGetElementFirstChildWithName, "getElementFirstChildWithName", 'r', {S("c")}, "h", nullptr},
        {kGetElementFirstChildWithName, "getElementFirstChildWithName", 'r', {S("")}, "nil", nullptr},
        {kGetElementFirstChildWithName, "getElementFirstChildWithName", 'r', {S("z")}, "nil", nullptr},
        {kGetElementNextSiblingWithName, "getElementNextSiblingWithName", 'a', {S("a")}, "h", nullptr},
        {kGetElementNextSiblingWithName, "getElementNextSiblingWithName", 'r', {S("a")}, "nil", nullptr},
        {kGetElementNextSiblingWithName, "getElementNextSiblingWithName", 'a', {S("z")}, "nil", nullptr},
    };
    for (const EditCase& test : cases) {
        SCOPED_TRACE(std::string(test.function) + " on " + test.target);
        AIVariable holders[2];
        std::string texts[2];
        // Side 0 runs the native and side 1 the script function, each on a freshly parsed
        // document, so no edit can reach the other side or the next case.
        for (int side = 0; side < 2; ++side) {
            XMLNode* root = Document(holders[side], source)->GetRootElement();
            Q3VX::AIVariable target = E(root);
            if (test.target == 'a' || test.target == 'b') target = E(root->GetChild(test.target == 'a' ? 0 : 1));
            if (test.target == 'i') target = H(kAIHandleKindXMLAttribute, root->GetAttribute(0));
            // The target goes first, followed by the arguments of the case, which is the order
            // both kinds of function expect.
            Arguments arguments = {target};
            arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
            EXPECT_EQ(side == 0 ? Native(test.slot, arguments)
                                : Script(AIScriptAPI_XML::GetInstance(), test.function, arguments),
                      test.expected);
            // The whole root is printed and not just the target, so that a change in the wrong
            // place is noticed too.
            texts[side] = Compact(Native(kToString, {E(root)}));
        }
        EXPECT_EQ(texts[0], texts[1]);
        // With a null text the result must equal the source, which shows that refused edits and
        // the finders leave the tree as it was.
        EXPECT_EQ(texts[0], "'" + std::string(test.text != nullptr ? test.text : source) + "'");
    }
    // The finders lead to the nodes the tree operations name.
    AIVariable holder;
    XMLNode* root = Document(holder, "<r id=\"1\" id=\"2\"><a/><b/><a/></r>")->GetRootElement();
    // An empty name on the middle child separates two arguments that are easily confused: nil
    // accepts any name and leads to child 0, while an empty text asks for exactly that name and
    // leads to child 1.
    root->GetChild(1)->SetName("");
    EXPECT_EQ(NativeHandle(kGetElementAttributeWithName, {E(root), S("id")}), root->GetAttribute(0));
    EXPECT_EQ(NativeHandle(kGetElementFirstChildWithName, {E(root), kNil}), root->GetChild(0));
    EXPECT_EQ(NativeHandle(kGetElementFirstChildWithName, {E(root), S("")}), root->GetChild(1));
    // From child 0 the search passes over the unnamed child 1 and stops at child 2. With nil in
    // the next line it stops at child 1 at once.
    EXPECT_EQ(NativeHandle(kGetElementNextSiblingWithName, {E(root->GetChild(0)), S("a")}), root->GetChild(2));
    EXPECT_EQ(NativeHandle(kGetElementNextSiblingWithName, {E(root->GetChild(0)), kNil}), root->GetChild(1));
    // The last child has no sibling, so even a search that accepts any name ends without a node.
    EXPECT_EQ(NativeHandle(kGetElementNextSiblingWithName, {E(root->GetChild(2)), kNil}), nullptr);
    // Bad handles: the setters do nothing, the others give nil.
    for (uint32_t slot : {kSetElementName, kSetAttributeValue}) EXPECT_EQ(Native(slot, {N(1), S("x")}), "");
    for (uint32_t slot : {kGetElementAttributeWithName, kGetElementFirstChildWithName, kAppendElementChild,
                          kAppendElementAttribute}) {
        EXPECT_EQ(Native(slot, {N(1), S("x")}), "nil") << slot;
    }
}

// A new element takes the index it is inserted at; past the end or a negative index appends. Native and script
// agree.
TEST_F(XMLNatives, InsertingANewElementPutsItAtTheIndex) {
    struct InsertCase {
        float index;
        const char* names;
    };
    // The index 3 equals the number of children and already appends, as 7 and -1 do.
    const InsertCase cases[] = {{0, "'n''a''b''c'"}, {1, "'a''n''b''c'"}, {2, "'a''b''n''c'"},
                                {3, "'a''b''c''n'"}, {7, "'a''b''c''n'"}, {-1, "'a''b''c''n'"}};
    for (const InsertCase& test : cases) {
        SCOPED_TRACE(test.index);
        AIVariable holders[2];
        const Q3VX::AIVariable roots[2] = {E(Document(holders[0], "<r><a/><b/><c/></r>")->GetRootElement()),
                                           E(Document(holders[1], "<r><a/><b/><c/></r>")->GetRootElement())};
        // The last argument is the value; nil makes an element without text, and the call still
        // returns a handle.
        EXPECT_EQ(Native(kInsertElementChildAt, {roots[0], N(test.index), S("n"), kNil}), "h");
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "insertElementChildAt", {roots[1], N(test.index), S("n"), kNil}),
                  "h");
        EXPECT_EQ(Names(roots[0]), test.names);
        EXPECT_EQ(Names(roots[1]), test.names);
    }
    AIVariable holder;
    const Q3VX::AIVariable empty = E(Document(holder, "<r/>")->GetRootElement());
    // In a parent without children every index lies past the end, so the new element simply
    // becomes the first child.
    EXPECT_EQ(Native(kInsertElementChildAt, {empty, N(5), S("n"), S("v")}), "h");
    EXPECT_EQ(Names(empty), "'n'");
}

// createFromString: an empty text answers false and changes nothing but an empty document, which gets the element
// "xml"; a text that does not parse leaves only that element.
TEST_F(XMLNatives, CreateFromStringLeavesNoDocumentEmpty) {
    struct ParseCase {
        const char* start;  // null: an empty document
        Q3VX::AIVariable text;
        const char* result;
        const char* names;
    };
    // The two cases on the document a show the difference: an empty text keeps a, while a text
    // that is not closed properly costs the old content and leaves xml.
    const ParseCase cases[] = {
        {nullptr, S(""), "false", "'xml'"},     {nullptr, kNil, "false", "'xml'"},
        {"<a><b/></a>", S(""), "false", "'a'"}, {"<a><b/></a>", S("<a><b>"), "false", "'xml'"},
        {"<a/>", S("<q/>"), "true", "'q'"},
    };
    for (const ParseCase& test : cases) {
        SCOPED_TRACE(test.start != nullptr ? test.start : "(empty)");
        for (int side = 0; side < 2; ++side) {
            AIVariable holder;
            XMLObject* document = Document(holder, test.start != nullptr ? test.start : "<gone/>");
            // Document expects a text that parses, so an empty document is made by parsing some
            // element and clearing it again.
            if (test.start == nullptr) document->Clear();
            const Arguments arguments = {D(document), test.text};
            EXPECT_EQ(side == 0 ? Native(kCreateFromString, arguments)
                                : Script(AIScriptAPI_XML::GetInstance(), "createFromString", arguments),
                      test.result);
            // All top-level names are compared, so an old root left beside the new one would be
            // seen.
            EXPECT_EQ(TopNames(document), test.names);
        }
    }
    EXPECT_EQ(Native(kCreateFromString, {N(1), S("<a/>")}), "false");
}

// createFromResource qualifies a short name by the running model's folders: Data from Folder/Main loads
// Folder/Data, Other/Data stays as it is; a missing resource answers false and leaves the document as it was.
TEST_F(XMLNatives, CreateFromResourceQualifiesByTheRunningModel) {
    // Parents stand before their children, so that each call has to make a single level.
    for (const char* name : {"Folder", "Folder/Resources", "Folder/Resources/XML", "Other", "Other/Resources",
                             "Other/Resources/XML"}) {
        ASSERT_TRUE(folder.MakeFolder(name));
    }
    // Both files have the same resource name but different root elements, so the root's name tells
    // which folder was used.
    ASSERT_TRUE(folder.Write("Folder/Resources/XML/Data.xml", "<folderData/>"));
    ASSERT_TRUE(folder.Write("Other/Resources/XML/Data.xml", "<otherData/>"));
    Resource* resource = nullptr;
    ASSERT_TRUE(AIModel::Create(&resource));
    AIModel* model = static_cast<AIModel*>(resource);
    // The folder part of this name is what qualifies a short resource name in the calls below.
    model->SetName(String("Folder/Main"));
    AIModelInstance running;
    running.SetModel(model);
    // The instance has to be the running one before any call, because the functions take the
    // folder from there and not from an argument.
    ASSERT_TRUE(AIModelInstance::PushRunning(&running));
    struct ResourceCase {
        const char* name;
        const char* result;
        const char* root;
    };
    // Data alone is looked up as Folder/Data. Other/Data already names a folder and is taken as
    // written. Missing has no file in either folder, so the element kept must still be there.
    const ResourceCase cases[] = {{"Data", "true", "'folderData'"}, {"Other/Data", "true", "'otherData'"},
                                  {"Missing", "false", "'kept'"}};
    for (const ResourceCase& test : cases) {
        SCOPED_TRACE(test.name);
        for (int side = 0; side < 2; ++side) {
            AIVariable holder;
            XMLObject* document = Document(holder, "<kept/>");
            const Arguments arguments = {D(document), S(test.name)};
            EXPECT_EQ(side == 0 ? Native(kCreateFromResource, arguments)
                                : Script(AIScriptAPI_XML::GetInstance(), "createFromResource", arguments),
                      test.result);
            EXPECT_EQ(TopNames(document), test.root);
        }
    }
    // The instance is a local variable, so it has to leave the running stack before it goes out of
    // scope. It then lets go of the model before the test releases the reference it got from
    // Create.
    AIModelInstance::PopRunning();
    running.SetModel(nullptr);
    model->Release();
}

// Adds a scripted host cache to the fixture, so that transfers are answered from the test's own
// values and every call to the cache can be checked.
class XMLNativeTransfers : public XMLNatives {
protected:
    void SetUp() override {
        XMLNatives::SetUp();
        cache.Install();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the cache goes first, while the rest of the
        // fixture still stands.
        cache.Uninstall();
        XMLNatives::TearDown();
    }
    // A document that has started receiving.
    XMLObject* Receiving(AIVariable& holder) {
        XMLObject* document = Document(holder, "<old/>");
        // Started through the script function, so the status tests depend on one native at a time.
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "receive", {D(document), S("http://127.0.0.1/doc")}),
                  "true");
        return document;
    }

    ScriptedCache cache;
};

// The progress while the download runs, then 1 once (the temporary file removed), then 1 without asking the
// cache again; a malformed body gives -3 with the warning, once.
TEST_F(XMLNativeTransfers, ReceiveStatusGoesFromProgressToItsEnd) {
    // Two polls use up 0.25 and 1. The third value is a trap: if the cache were asked again after
    // the end, the status would fall back to 0.5 instead of staying at 1.
    cache.progress = {0.25f, 1.0f, 0.5f};
    cache.download = "<answer owner=\"x\"><item/></answer>";
    AIVariable holder;
    XMLObject* document = Receiving(holder);
    // A handle into the content before the download, to show below that the answer replaces the
    // tree and ends the old handles.
    const Q3VX::AIVariable old = First(kGetRootElement, {D(document)});
    // Starting the transfer has already recorded calls; they are dropped so that what remains
    // comes from polling alone.
    cache.calls.clear();
    EXPECT_EQ(Native(kGetReceiveStatus, {D(document)}), "0.25");
    EXPECT_EQ(Native(kGetReceiveStatus, {D(document)}), "1");
    EXPECT_EQ(Native(kGetReceiveStatus, {D(document)}), "1");
    EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "getReceiveStatus", {D(document)}), "1");
    // Four polls but two questions to the cache: the finished state is remembered by the document,
    // and the script function sees the same state as the native.
    EXPECT_EQ(cache.statusCalls, 2u);
    ASSERT_EQ(cache.calls.size(), 1u);
    // rfind with position 0 can match at the very start only, so this asks whether the call begins
    // with the text.
    EXPECT_EQ(cache.calls[0].rfind("remove Nalvora@@Cache@@Temp/", 0), 0u) << cache.calls[0];
    EXPECT_TRUE(cache.files.empty());
    EXPECT_EQ(Native(kGetElementName, {old}), "''");
    EXPECT_EQ(Native(kGetElementName, {First(kGetRootElement, {D(document)})}), "'answer'");
    // Receiving leaves the send side alone: nothing was sent, so its status is still -1.
    EXPECT_EQ(Native(kGetSendStatus, {D(document)}), "-1");

    cache.progress = {1.0f};
    // The counter still holds the two questions of the first half and would spoil the check for 1
    // below.
    cache.statusCalls = 0;
    // The body breaks off inside its first tag and carries an escape byte and a delete byte in the
    // name, so it both fails to parse and puts control characters into the error text.
    cache.download = "<answer\x1b[2J\x7f owner";
    AIVariable badHolder;
    XMLObject* bad = Receiving(badHolder);
    LogRecorder log;
    EXPECT_EQ(Native(kGetReceiveStatus, {D(bad)}), "-3");
    EXPECT_EQ(Native(kGetReceiveStatus, {D(bad)}), "-3");
    EXPECT_EQ(cache.statusCalls, 1u);
    int warnings = 0;
    for (const LogRecorder::Line& line : log.Get()) {
        // Other lines may be logged as well, so those without this text are skipped and not
        // counted.
        if (line.text.find("Parse XML failed : ") == std::string::npos) continue;
        ++warnings;
        EXPECT_EQ(line.category, 102);
        // The parser quotes the element's name, whose escape bytes are spelled out.
        EXPECT_NE(line.text.find("answer\\x1b[2J\\x7f"), std::string::npos) << line.text;
    }
    // Two polls returned -3 but there is one warning: the failure is remembered, and the body is
    // not parsed again.
    EXPECT_EQ(warnings, 1);
}

// send and receive of one document use one temporary name, two documents never share one; only http:// and
// https:// URIs are taken (a file:// one would hand a local file over), with a warning; the receive header is the
// third argument's text when it is a string. Native and script agree.
TEST_F(XMLNativeTransfers, SendAndReceiveShareTheDocumentsNameAndTakeWebURIsOnly) {
    AIVariable holders[2];
    XMLObject* first = Document(holders[0], "<order id=\"7\"/>");
    XMLObject* second = Document(holders[1], "<other/>");
    // Cuts the temporary name out of a recorded call, from its fixed beginning up to the next
    // blank. When the name ends the call, find gives npos and substr takes the rest. A call
    // without such a name gives an empty text.
    const auto nameIn = [](const std::string& call) {
        const size_t at = call.find("Nalvora@@Cache@@Temp/");
        return at == std::string::npos ? std::string() : call.substr(at, call.find(' ', at) - at);
    };
    EXPECT_EQ(Native(kSend, {D(first), S("http://127.0.0.1/in")}), "true");
    ASSERT_EQ(cache.calls.size(), 2u);
    const std::string name = nameIn(cache.calls[0]);
    EXPECT_FALSE(name.empty()) << cache.calls[0];
    // The second call carries the name, the URI and the printed document. Compact removes the line
    // breaks and the blank after the last attribute that the default format writes.
    EXPECT_EQ(Compact(cache.calls[1]), "send " + name + " http://127.0.0.1/in <order id=\"7\"/>");
    cache.calls.clear();
    // The scheme is compared without regard to case, and the URI reaches the cache in its original
    // spelling.
    EXPECT_EQ(Native(kReceive, {D(first), S("HTTPS://127.0.0.1/out")}), "true");
    EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "receive", {D(first), S("https://127.0.0.1/out"), kNil}), "true");
    EXPECT_EQ(Native(kReceive, {D(first), S("https://127.0.0.1/out"), S("a=1")}), "true");
    // Each of the three receives records remove, write and add in this order and under the name
    // already used by send. The brackets hold the header: empty when the third argument is left
    // out or nil, a=1 when it is a string.
    const std::vector<std::string> expected = {
        "remove " + name, "write " + name, "add " + name + " HTTPS://127.0.0.1/out []",
        "remove " + name, "write " + name, "add " + name + " https://127.0.0.1/out []",
        "remove " + name, "write " + name, "add " + name + " https://127.0.0.1/out [a=1]",
    };
    EXPECT_EQ(cache.calls, expected);
    cache.calls.clear();
    EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "send", {D(second), S("http://127.0.0.1/in")}), "true");
    ASSERT_FALSE(cache.calls.empty());
    EXPECT_NE(nameIn(cache.calls[0]), name);
    EXPECT_FALSE(nameIn(cache.calls[0]).empty());

    cache.calls.clear();
    LogRecorder log;
    // Covers a local file, another scheme, an empty text and two values that are no text at all.
    // All four ways in are tried, so native and script refuse the same URIs.
    for (const Q3VX::AIVariable& uri : {S("file:///etc/passwd"), S("ftp://127.0.0.1/x"), S(""), kNil, N(1)}) {
        EXPECT_EQ(Native(kSend, {D(first), uri}), "false");
        EXPECT_EQ(Native(kReceive, {D(first), uri}), "false");
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "send", {D(first), uri}), "false");
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "receive", {D(first), uri}), "false");
    }
    // The refusal comes before any contact with the cache: not even a remove or write for the
    // temporary file was recorded.
    EXPECT_TRUE(cache.calls.empty());
    bool isWarned = false;
    for (const LogRecorder::Line& line : log.Get()) {
        // One matching line is enough. It has to quote the refused URI and carry category 5; the
        // other refusals are not checked for their text.
        isWarned = isWarned || (line.text.find("refused 'file:///etc/passwd'") != std::string::npos && line.category == 5);
    }
    EXPECT_TRUE(isWarned);
    // The URI is acceptable here, so the false comes from the first argument, which is no document
    // handle.
    EXPECT_EQ(Native(kSend, {N(1), S("http://127.0.0.1/in")}), "false");
    EXPECT_EQ(Native(kReceive, {N(1), S("http://127.0.0.1/in")}), "false");
}

}  // namespace

}  // namespace XMLNativesTestFile
