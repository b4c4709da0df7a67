// The xml natives seen from a plug-in: called by slot through the probe plug-in's table on documents held by
// engine values, compared with their script functions on twin documents; handles on freed nodes and attributes
// that read as bad; toString's trimmed text; and the receive status over a scripted host cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/ResourceTestSupport.h"
#include "DataNativesFixture.h"
#include "ScriptedXMLCache.h"

namespace {

using namespace DataNativeTestSupport;
using ResourceTestSupport::LogRecorder;
using XMLTransferTestSupport::ScriptedCache;

enum Slot : uint32_t {
    kGetRootElement = 1544, kGetElementName = 1545, kGetElementValue = 1547, kGetElementChildCount = 1549,
    kGetElementChildAt = 1550, kGetElementAttributeCount = 1551, kGetElementAttributeAt = 1552,
    kGetElementParent = 1554, kGetElementFirstChild = 1555, kGetElementNextSibling = 1556,
    kAppendElementChildElement = 1561, kInsertElementChildElementAt = 1562, kRemoveElementChildAt = 1563,
    kRemoveElementChild = 1564, kRemoveElementAttributeAt = 1566, kRemoveElementAttribute = 1567,
    kGetAttributeName = 1568, kGetAttributeValue = 1570, kEmpty = 1572, kToString = 1573, kGetSendStatus = 1577,
    kGetReceiveStatus = 1578, kNewInstance = 1579, kCopy = 1580,
};

class XMLNatives : public DataNatives {
protected:
    // A document held by an engine value, parsed from the text.
    XMLObject* Document(AIVariable& holder, const char* text) {
        holder.SetType(kAIVariableTypeXML);
        XMLObject* document = holder.GetXMLValue();
        EXPECT_TRUE(document->CreateFromString(text)) << text;
        return document;
    }
    Q3VX::AIVariable D(XMLObject* document) { return H(kAIHandleKindXMLObject, document); }
    Q3VX::AIVariable E(XMLNode* element) { return H(kAIHandleKindXMLElement, element); }
    // The names of the element's children, through the natives.
    std::string Names(const Q3VX::AIVariable& element) {
        std::string names;
        const int count = static_cast<int>(NumberOf(Native(kGetElementChildCount, {element})));
        for (int i = 0; i < count; ++i) {
            Q3VX::AIVariable child[1];
            CallSlot(kGetElementChildAt, {element, N(static_cast<float>(i))}, child);
            names += Native(kGetElementName, {child[0]});
        }
        return names;
    }
    static float NumberOf(const std::string& text) { return std::stof(text); }
    // The first result of the slot (a handle), kept as a plug-in value.
    Q3VX::AIVariable First(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[8];
        return CallSlot(slot, arguments, results) >= 1 ? results[0] : kNil;
    }
};

// Every getter and walker on the same arguments gives what its script function gives.
TEST_F(XMLNatives, GettersAndWalkersEqualTheirScriptFunctions) {
    AIVariable holder;
    XMLObject* document = Document(holder, "<?xml version=\"1.0\"?><top a=\"1\" b=\"\"><x>text</x><!--c--><y/></top>");
    XMLNode* root = document->GetRootElement();
    ASSERT_NE(root, nullptr);
    XMLNode* x = root->GetChild(0);
    XMLAttribute* a = root->GetAttribute(0);
    XMLAttribute* b = root->GetAttribute(1);
    struct TwinCase {
        uint32_t slot;
        const char* function;
        Arguments arguments;
        const char* expected;
    };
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
    for (const TwinCase& test : cases) {
        SCOPED_TRACE(std::string(test.function) + " " + test.expected);
        EXPECT_EQ(Native(test.slot, test.arguments), test.expected);
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), test.function, test.arguments), test.expected);
    }
    // The handles lead where the script's do.
    EXPECT_EQ(NativeHandle(kGetRootElement, {D(document)}), root);
    EXPECT_EQ(NativeHandle(kGetElementParent, {E(x)}), root);
    EXPECT_EQ(NativeHandle(kGetElementNextSibling, {E(x)}), root->GetChild(1));
    EXPECT_EQ(NativeHandle(kGetElementAttributeAt, {E(root), N(1)}), b);
}

// newInstance and empty both leave one element "xml" without children or attributes, whose parent is nil.
TEST_F(XMLNatives, NewAndEmptiedDocumentsHoldOneBareRoot) {
    const Q3VX::AIVariable fresh = First(kNewInstance, {});
    ASSERT_EQ(fresh.GetType(), Q3VX::AIVariable::kTypeHandle);
    AIVariable holder;
    XMLObject* filled = Document(holder, "<a x=\"1\"><b/><c/></a>");
    const Q3VX::AIVariable oldChild = E(filled->GetRootElement()->GetChild(0));
    Native(kEmpty, {D(filled)});
    EXPECT_EQ(Native(kGetElementName, {oldChild}), "''");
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
    struct InsertCase {
        float index;
        const char* names;
    };
    const InsertCase cases[] = {{0, "'n''a''b''c'"}, {1, "'a''n''b''c'"}, {2.9f, "'a''b''n''c'"},
                                {3, "'a''b''c''n'"}, {10, "'a''b''c''n'"}, {-1, "'a''b''c''n'"}};
    AIVariable sourceHolder;
    XMLObject* source = Document(sourceHolder, "<n k=\"v\"><deep/></n>");
    for (const InsertCase& test : cases) {
        SCOPED_TRACE(test.index);
        AIVariable holders[2];
        const Q3VX::AIVariable roots[2] = {E(Document(holders[0], "<r><a/><b/><c/></r>")->GetRootElement()),
                                           E(Document(holders[1], "<r><a/><b/><c/></r>")->GetRootElement())};
        const Arguments native = {roots[0], N(test.index), E(source->GetRootElement())};
        const Arguments script = {roots[1], N(test.index), E(source->GetRootElement())};
        XMLNode* copy = static_cast<XMLNode*>(NativeHandle(kInsertElementChildElementAt, native));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source->GetRootElement());
        EXPECT_EQ(copy->GetChildCount(), 1u);
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "insertElementChildElementAt", script), "h");
        EXPECT_EQ(Names(roots[0]), test.names);
        EXPECT_EQ(Names(roots[1]), test.names);
    }
    // A target holding a value text refuses children; a bad handle gives nil.
    AIVariable holder;
    XMLObject* valued = Document(holder, "<v>text</v>");
    EXPECT_EQ(Native(kInsertElementChildElementAt, {E(valued->GetRootElement()), N(0), E(source->GetRootElement())}),
              "nil");
    EXPECT_EQ(Native(kAppendElementChildElement, {E(valued->GetRootElement()), E(source->GetRootElement())}), "nil");
    EXPECT_EQ(Native(kAppendElementChildElement, {N(1), E(source->GetRootElement())}), "nil");
    EXPECT_EQ(Native(kAppendElementChildElement, {E(source->GetRootElement()), E(source->GetRootElement())}), "h");
}

// The removers free what they remove, and the handles on it read as bad afterwards (under AddressSanitizer a
// use of a freed node would stop the test); out-of-range indices remove nothing.
TEST_F(XMLNatives, RemoversFreeWhatTheyRemoveAndItsHandlesReadAsBad) {
    AIVariable holder;
    XMLObject* document = Document(holder, "<r a=\"1\" b=\"2\" c=\"3\"><x><deep/></x><y/><z/></r>");
    const Q3VX::AIVariable root = E(document->GetRootElement());
    Native(kRemoveElementChildAt, {root, N(3)});
    Native(kRemoveElementChildAt, {root, N(-1)});
    Native(kRemoveElementAttributeAt, {root, N(3)});
    EXPECT_EQ(Names(root), "'x''y''z'");
    EXPECT_EQ(Native(kGetElementAttributeCount, {root}), "3");

    const Q3VX::AIVariable x = First(kGetElementChildAt, {root, N(0)});
    const Q3VX::AIVariable deep = First(kGetElementFirstChild, {x});
    Native(kRemoveElementChildAt, {root, N(0)});
    EXPECT_EQ(Names(root), "'y''z'");
    const Q3VX::AIVariable z = First(kGetElementChildAt, {root, N(1)});
    Native(kRemoveElementChild, {deep, z});  // not its child: nothing
    Native(kRemoveElementChild, {root, z});
    EXPECT_EQ(Names(root), "'y'");
    for (const Q3VX::AIVariable& gone : {x, deep, z}) {
        EXPECT_EQ(engine->GetHandleObject(gone.GetHandleValue()), nullptr);
        EXPECT_EQ(Native(kGetElementName, {gone}), "''");
    }

    const Q3VX::AIVariable a = First(kGetElementAttributeAt, {root, N(0)});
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
    Native(kCopy, {D(document), D(document)});
    EXPECT_EQ(Native(kGetElementName, {y}), "'y'");
    Native(kCopy, {D(document), N(1)});
    EXPECT_EQ(Native(kGetElementName, {y}), "'y'");
    Native(kCopy, {D(document), D(source)});
    EXPECT_EQ(Native(kGetElementName, {y}), "''");
    EXPECT_EQ(Names(First(kGetRootElement, {D(document)})), "'t'");
}

// toString writes the element in the default format without line breaks and blanks at either end.
TEST_F(XMLNatives, ToStringTrimsLineBreaksAndBlanks) {
    AIVariable holder;
    XMLObject* document = Document(holder, "<r a=\"1\"><x>  text  </x><y/></r>");
    for (XMLNode* element : {document->GetRootElement(), document->GetRootElement()->GetChild(0)}) {
        const std::string native = Native(kToString, {E(element)});
        ASSERT_GE(native.size(), 4u);
        EXPECT_EQ(native.substr(0, 2), "'<");
        EXPECT_EQ(native.substr(native.size() - 2), ">'");
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "toString", {E(element)}), native);
    }
    EXPECT_EQ(Native(kToString, {E(document->GetRootElement()->GetChild(1))}), "'<y/>'");
}

class XMLNativeTransfers : public XMLNatives {
protected:
    void SetUp() override {
        XMLNatives::SetUp();
        cache.Install();
    }
    void TearDown() override {
        cache.Uninstall();
        XMLNatives::TearDown();
    }
    // A document that has started receiving.
    XMLObject* Receiving(AIVariable& holder) {
        XMLObject* document = Document(holder, "<old/>");
        EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "receive", {D(document), S("http://127.0.0.1/doc")}),
                  "true");
        return document;
    }

    ScriptedCache cache;
};

// The progress while the download runs, then 1 once (the temporary file removed), then 1 without asking the
// cache again; a malformed body gives -3 with the warning, once.
TEST_F(XMLNativeTransfers, ReceiveStatusGoesFromProgressToItsEnd) {
    cache.progress = {0.25f, 1.0f, 0.5f};
    cache.download = "<answer owner=\"x\"><item/></answer>";
    AIVariable holder;
    XMLObject* document = Receiving(holder);
    const Q3VX::AIVariable old = First(kGetRootElement, {D(document)});
    cache.calls.clear();
    EXPECT_EQ(Native(kGetReceiveStatus, {D(document)}), "0.25");
    EXPECT_EQ(Native(kGetReceiveStatus, {D(document)}), "1");
    EXPECT_EQ(Native(kGetReceiveStatus, {D(document)}), "1");
    EXPECT_EQ(Script(AIScriptAPI_XML::GetInstance(), "getReceiveStatus", {D(document)}), "1");
    EXPECT_EQ(cache.statusCalls, 2u);
    ASSERT_EQ(cache.calls.size(), 1u);
    EXPECT_EQ(cache.calls[0].rfind("remove Nalvora@@Cache@@Temp/", 0), 0u) << cache.calls[0];
    EXPECT_TRUE(cache.files.empty());
    EXPECT_EQ(Native(kGetElementName, {old}), "''");
    EXPECT_EQ(Native(kGetElementName, {First(kGetRootElement, {D(document)})}), "'answer'");
    EXPECT_EQ(Native(kGetSendStatus, {D(document)}), "-1");

    cache.progress = {1.0f};
    cache.statusCalls = 0;
    cache.download = "<answer\x1b[2J\x7f owner";
    AIVariable badHolder;
    XMLObject* bad = Receiving(badHolder);
    LogRecorder log;
    EXPECT_EQ(Native(kGetReceiveStatus, {D(bad)}), "-3");
    EXPECT_EQ(Native(kGetReceiveStatus, {D(bad)}), "-3");
    EXPECT_EQ(cache.statusCalls, 1u);
    int warnings = 0;
    for (const LogRecorder::Line& line : log.Get()) {
        if (line.text.find("Parse XML failed : ") == std::string::npos) continue;
        ++warnings;
        EXPECT_EQ(line.category, 102);
        // The parser quotes the element's name, whose escape bytes are replaced.
        EXPECT_NE(line.text.find("answer?[2J?"), std::string::npos) << line.text;
    }
    EXPECT_EQ(warnings, 1);
}

}  // namespace
