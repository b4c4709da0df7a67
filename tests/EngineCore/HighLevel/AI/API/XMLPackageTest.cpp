// Tests of the xml package called from Lua: documents, their default root element, parsing, walking, the
// insertion rule, attributes, text output and copies as case tables; handles on nodes, attributes and
// documents that are freed; and transfers through cache callbacks the test installs, with scripted progress
// and content served through the File open hook.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "ScriptedXMLCache.h"

namespace XMLPackageTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;
using XMLTransferTestSupport::ScriptedCache;

// D ( text ) makes a new document parsed from the text; Names ( e ) joins the names of an element's children.
const char* const kHelpers = R"(
    local function D ( sText )
        local d = xml.newInstance ( )
        if sText then xml.createFromString ( d, sText ) end
        return d
    end
    local function R ( sText ) return xml.getRootElement ( D ( sText ) ) end
    local function Names ( e )
        local s = ""
        for i = 0, xml.getElementChildCount ( e ) - 1 do s = s .. xml.getElementName ( xml.getElementChildAt ( e, i ) ) end
        return s
    end
)";

// Fixture for cases written in Lua. The xml and table packages are registered on one engine, and a
// test hands over a chunk of Lua that returns a table of cases, each a label, a function and the
// text its results must give.
class XMLPackage : public ObjectPackageFixture {
protected:
    // The table package is needed as well, because some cases keep documents in tables to see
    // whether the copy there is independent and when it is freed. A failed assertion here makes
    // gtest skip the test body but still run TearDown.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_XML::GetInstance());
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Table::GetInstance()));
    }
    // TearDown runs even when SetUp failed, so the engine may be null. Otherwise the outermost
    // call is ended first, which frees the documents the test made, before the base class takes
    // its own parts down.
    void TearDown() override {
        if (engine != nullptr) engine->EndCall();
        ObjectPackageFixture::TearDown();
    }
    // The helpers are Lua locals, so they have to be in the same chunk as the cases to be visible
    // there. The text passed in may declare further locals of its own but must end by returning
    // the case table.
    void RunXMLCases(const std::string& cases) { RunCases(std::string(kHelpers) + cases); }
};

// Two kinds of failed parse are told apart. Empty, missing or non-string text returns false and
// leaves the old tree alone, while malformed text returns false and still replaces the tree with
// the default root, an element named xml without children. Code that ignores the result therefore
// loses its content only in the second case.
TEST_F(XMLPackage, DocumentsParseAndKeepADefaultRoot) {
    // Results are compared as one string joined by ", ", with nil written as nil and an empty text
    // as nothing. Root gives two results and stands last in its return list, so both arrive: true,
    // then a, then 2. The cases count on the list running left to right, so that Root sees the
    // document after the parse. An index is cut to a whole number, so 1.9 picks child 1, the
    // element c, and comments count as children too.
    RunXMLCases(R"(
        local function Root ( d ) local r = xml.getRootElement ( d ) return xml.getElementName ( r ), xml.getElementChildCount ( r ) end
        return {
            { "new document", function ( ) return Root ( D ( ) ) end, "xml, 0" },
            { "parsed", function ( ) local d = D ( ) return xml.createFromString ( d, "<a><b/><c/></a>" ), Root ( d ) end,
              "true, a, 2" },
            { "empty text keeps the content", function ( ) local d = D ( "<a><b/></a>" ) return xml.createFromString ( d, "" ), Root ( d ) end,
              "false, a, 1" },
            { "no text keeps the content", function ( ) local d = D ( "<a/>" ) return xml.createFromString ( d ), xml.createFromString ( d, 5 ),
                                                                     Root ( d ) end, "false, false, a, 0" },
            { "malformed text", function ( ) local d = D ( "<a/>" ) return xml.createFromString ( d, "<a><b></a>" ), Root ( d ) end,
              "false, xml, 0" },
            { "declaration first", function ( ) local r = R ( '<?xml version="1.0"?><top><c/></top>' )
                                                  return xml.getElementName ( r ), xml.getElementParent ( r ) end, "top, nil" },
            { "parent of a child", function ( ) local r = R ( "<a><b/></a>" ) return xml.getElementName ( xml.getElementParent (
                                                  xml.getElementFirstChild ( r ) ) ) end, "a" },
            { "empty", function ( ) local d = D ( "<a><b/></a>" ) xml.empty ( d ) return Root ( d ) end, "xml, 0" },
            { "names and values", function ( ) local r = R ( "<a>text</a>" ) xml.setElementName ( r, "n" )
                                                 local v = xml.getElementValue ( r ) xml.setElementValue ( r, "w" )
                                                 return xml.getElementName ( r ), v, xml.getElementValue ( r ) end, "n, text, w" },
            { "missing texts empty", function ( ) local r = R ( "<a>text</a>" ) xml.setElementName ( r ) xml.setElementValue ( r, nil )
                                                    return "[" .. xml.getElementName ( r ) .. xml.getElementValue ( r ) .. "]" end, "[]" },
            { "children of every kind", function ( ) local r = R ( "<a><!-- c --><b/></a>" )
                                                       return xml.getElementChildCount ( r ), xml.getElementName ( xml.getElementChildAt ( r, 1 ) ) end,
              "2, b" },
            { "child index", function ( ) local r = R ( "<a><b/><c/></a>" ) return xml.getElementChildAt ( r, -1 ), xml.getElementChildAt ( r, 2 ),
                                                     xml.getElementName ( xml.getElementChildAt ( r, 1.9 ) ) end, "nil, nil, c" },
            { "siblings", function ( ) local r = R ( "<a><b/><c/><b/></a>" ) local b = xml.getElementFirstChild ( r )
                                         return xml.getElementName ( xml.getElementNextSibling ( b ) ),
                                                xml.getElementName ( xml.getElementNextSiblingWithName ( b, "b" ) ),
                                                xml.getElementNextSibling ( xml.getElementChildAt ( r, 2 ) ) end, "c, b, nil" },
        }
    )");
}

// An index from 0 to one below the child count places the new element before the child there;
// another index, negative or too large, appends. With children a and b, 0 gives newab, 1 gives
// anewb, and both 5 and -1 give abnew. An element that holds a value takes no children until the
// value is set to an empty text.
TEST_F(XMLPackage, InsertionAppendsAndNameLookups) {
    // Inserting an element places a copy, so the source keeps its own child. Appending r to its
    // own child a must copy r as it was before the change, which is why the copy holds only a. A
    // missing name finds the first child of whatever name, but an empty one finds the child whose
    // name is empty; for the next sibling an empty name takes whichever follows. Names are
    // case-sensitive, attribute names may repeat and the first match wins, so k stays 1 after a
    // second k is appended. Removing something that is not there changes nothing.
    RunXMLCases(R"(
        local function Insert ( n ) local r = R ( "<r><a/><b/></r>" ) xml.insertElementChildAt ( r, n, "new" ) return Names ( r ) end
        local function InsertCopy ( n )
            local r = R ( "<r><a/><b/></r>" ) local c = R ( "<new><x/></new>" )
            local placed = xml.insertElementChildElementAt ( r, n, c )
            return Names ( r ), xml.getElementChildCount ( placed ), xml.getElementChildCount ( c )
        end
        return {
            { "insert at 0", function ( ) return Insert ( 0 ) end, "newab" },
            { "insert at 1", function ( ) return Insert ( 1 ) end, "anewb" },
            { "insert at 5", function ( ) return Insert ( 5 ) end, "abnew" },
            { "insert at -1", function ( ) return Insert ( -1 ) end, "abnew" },
            { "insert into no children", function ( ) local r = R ( ) xml.insertElementChildAt ( r, 3, "new" ) return Names ( r ) end, "new" },
            { "insert gives the new index", function ( ) local r = R ( "<r><a/><b/></r>" ) local e = xml.insertElementChildAt ( r, 1, "n", "v" )
                                                          return xml.getElementValue ( xml.getElementChildAt ( r, 1 ) ), xml.getElementName ( e ) end,
              "v, n" },
            { "insert copy at 0", function ( ) return InsertCopy ( 0 ) end, "newab, 1, 1" },
            { "insert copy at 1", function ( ) return InsertCopy ( 1 ) end, "anewb, 1, 1" },
            { "insert copy at -1", function ( ) return InsertCopy ( -1 ) end, "abnew, 1, 1" },
            { "append copy of an ancestor", function ( ) local r = R ( "<r><a/></r>" ) local a = xml.getElementFirstChild ( r )
                                                          xml.appendElementChildElement ( a, r ) return Names ( a ), Names ( xml.getElementFirstChild ( a ) ) end,
              "r, a" },
            { "append into a value refused", function ( ) local r = R ( "<a>v</a>" )
                                                           local refused = { xml.appendElementChild ( r, "b" ), xml.insertElementChildAt ( r, 0, "b" ),
                                                                             xml.appendElementChildElement ( r, r ), xml.insertElementChildElementAt ( r, 0, r ) }
                                                           xml.setElementValue ( r, "" )
                                                           return refused[ 1 ], refused[ 2 ], refused[ 3 ], refused[ 4 ],
                                                                  xml.getElementName ( xml.appendElementChild ( r, "b" ) ) end,
              "nil, nil, nil, nil, b" },
            { "first child with name", function ( ) local r = R ( "<r><a/><b/></r>" ) xml.appendElementChild ( r, nil, "u" )
                                                     return xml.getElementName ( xml.getElementFirstChildWithName ( r, "b" ) ),
                                                            xml.getElementValue ( xml.getElementFirstChildWithName ( r, "" ) ),
                                                            xml.getElementName ( xml.getElementFirstChildWithName ( r ) ),
                                                            xml.getElementFirstChildWithName ( r, "B" ) end, "b, u, a, nil" },
            { "next sibling with empty name", function ( ) local r = R ( "<r><a/><b/></r>" )
                                                            return xml.getElementName ( xml.getElementNextSiblingWithName ( xml.getElementFirstChild ( r ), "" ) ) end,
              "b" },
            { "attributes", function ( ) local r = R ( '<a k="1" K="2"/>' ) xml.appendElementAttribute ( r, "k", "3" )
                                           return xml.getElementAttributeCount ( r ), xml.getAttributeValue ( xml.getElementAttributeWithName ( r, "k" ) ),
                                                  xml.getAttributeValue ( xml.getElementAttributeWithName ( r, "K" ) ),
                                                  xml.getAttributeName ( xml.getElementAttributeAt ( r, 2 ) ), xml.getElementAttributeAt ( r, 3 ) end,
              "3, 1, 2, k, nil" },
            { "attribute edits", function ( ) local r = R ( '<a k="1" j="2" i="3"/>' ) local a = xml.getElementAttributeAt ( r, 0 )
                                                xml.setAttributeName ( a, "x" ) xml.setAttributeValue ( a, nil )
                                                xml.removeElementAttributeAt ( r, 1 ) xml.removeElementAttributeAt ( r, 5 )
                                                return xml.getElementAttributeCount ( r ), xml.getAttributeName ( a ),
                                                       "[" .. xml.getAttributeValue ( a ) .. "]", xml.getElementAttributeWithName ( r, "j" ) end,
              "2, x, [], nil" },
            { "remove another element's attribute", function ( ) local r = R ( '<a k="1"><b k="2"/></a>' )
                                                               xml.removeElementAttribute ( r, xml.getElementAttributeAt ( xml.getElementFirstChild ( r ), 0 ) )
                                                               return xml.getElementAttributeCount ( r ) end, "1" },
            { "remove children", function ( ) local r = R ( "<r><a/><b/><c/></r>" ) xml.removeElementChildAt ( r, 3 )
                                               xml.removeElementChild ( r, r ) xml.removeElementChildAt ( r, 1 ) local n1 = Names ( r )
                                               xml.removeElementChild ( r, xml.getElementFirstChild ( r ) ) return n1, Names ( r ) end, "ac, c" },
        }
    )");
}

// Text output puts children on lines of their own, ended by CR LF and indented by tabs, keeps an
// element with only a value on one line, and escapes special characters again. Copying a document
// onto itself has to be a no-op, since clearing the target first would destroy the source.
TEST_F(XMLPackage, TextAndCopies) {
    // The raw string leaves the backslashes for Lua to interpret, so \r\n\t in an expected text
    // becomes real control characters only inside the chunk. A value of nothing but blanks is lost
    // by a copy, while tabs around other text survive in toString. In the table case d is parsed
    // again after it was added, and the stored document must still have the root a.
    RunXMLCases(R"(
        return {
            { "toString", function ( ) return xml.toString ( R ( "<a><b>v &amp; w</b></a>" ) ) end, "<a>\r\n\t<b>v &amp; w</b>\r\n</a>" },
            { "toString of an inner node", function ( ) return xml.toString ( xml.getElementFirstChild ( R ( "<a><b>x</b></a>" ) ) ) end,
              "<b>x</b>" },
            { "toString keeps tabs", function ( ) local r = R ( ) xml.setElementValue ( r, "\tv\t" ) return xml.toString ( r ) end,
              "<xml>\tv\t</xml>" },
            { "copy", function ( ) local d = D ( "<a/>" ) xml.copy ( d, D ( "<b><c/></b>" ) ) return xml.getElementName ( xml.getRootElement ( d ) ) end,
              "b" },
            { "copy onto itself keeps it", function ( ) local d = D ( "<a><b/></a>" ) xml.copy ( d, d )
                                                         return xml.getElementChildCount ( xml.getRootElement ( d ) ) end, "1" },
            { "copy drops blank values", function ( ) local d = D ( "<a>v</a>" ) xml.copy ( d, D ( "<b>  \t\r\n</b>" ) )
                                                       return "[" .. xml.getElementValue ( xml.getRootElement ( d ) ) .. "]" end, "[]" },
            { "a document stored in a table is a copy", function ( ) local d = D ( "<a/>" ) local t = table.newInstance ( ) table.add ( t, d )
                                                                    xml.createFromString ( d, "<b/>" )
                                                                    return xml.getElementName ( xml.getRootElement ( table.getAt ( t, 0 ) ) ) end, "a" },
        }
    )");
}

// A call on something that is not a fitting handle raises no error but gives a fixed default: nil
// where a handle is expected, an empty text, 0 for counts, -1 for the two statuses and false for
// operations that report success.
TEST_F(XMLPackage, InvalidHandlesGiveTheDefaults) {
    // The loop builds the same cases for nil, for the user's handle and for a plain number. All of
    // them share d, e and at, which are made while the chunk runs and must stay alive until the
    // last case is done. The setters case prints e after the calls, so an adder or setter that
    // changed the shared tree in spite of its bad argument would show up there, also in the later
    // rounds.
    RunXMLCases(R"(
        local tCases = { }
        local d = D ( "<a k='v'><b/></a>" )
        local e = xml.getRootElement ( d )
        local at = xml.getElementAttributeAt ( e, 0 )
        -- Each argument of a kind the function does not take, and no handle at all.
        for _, v in ipairs ( { { "nil", nil }, { "user", hUser }, { "number", 1 } } ) do
            local h = v[ 2 ]
            local function Add ( label, f, expected ) tCases[ #tCases + 1 ] = { v[ 1 ] .. " " .. label, f, expected } end
            Add ( "document getters", function ( ) return xml.getRootElement ( h ), xml.createFromString ( h, "<a/>" ),
                                                          xml.createFromResource ( h, "X" ), xml.getReceiveStatus ( h ), xml.getSendStatus ( h ),
                                                          xml.send ( h, "http://127.0.0.1/" ), xml.receive ( h, "http://127.0.0.1/" ) end,
                  "nil, false, false, -1, -1, false, false" )
            Add ( "element getters", function ( ) return xml.getElementName ( h ), xml.getElementValue ( h ), xml.getElementChildCount ( h ),
                                                         xml.getElementChildAt ( h, 0 ), xml.getElementAttributeCount ( h ),
                                                         xml.getElementAttributeAt ( h, 0 ), xml.getElementAttributeWithName ( h, "k" ),
                                                         xml.getElementParent ( h ), xml.getElementFirstChild ( h ), xml.getElementNextSibling ( h ),
                                                         xml.getElementFirstChildWithName ( h, "b" ), xml.getElementNextSiblingWithName ( h, "b" ),
                                                         xml.toString ( h ) end,
                  ", , 0, nil, 0, nil, nil, nil, nil, nil, nil, nil, " )
            Add ( "adders", function ( ) return xml.appendElementChild ( h, "x" ), xml.insertElementChildAt ( h, 0, "x" ),
                                                xml.appendElementChildElement ( h, e ), xml.appendElementChildElement ( e, h ),
                                                xml.insertElementChildElementAt ( h, 0, e ), xml.insertElementChildElementAt ( e, 0, h ),
                                                xml.appendElementAttribute ( h, "x", "y" ) end, "nil, nil, nil, nil, nil, nil, nil" )
            Add ( "attribute getters", function ( ) return xml.getAttributeName ( h ), xml.getAttributeValue ( h ) end, ", " )
            Add ( "setters", function ( )
                xml.setElementName ( h, "x" ) xml.setElementValue ( h, "x" ) xml.removeElementChildAt ( h, 0 ) xml.removeElementChild ( h, e )
                xml.removeElementChild ( e, h ) xml.removeElementAttributeAt ( h, 0 ) xml.removeElementAttribute ( h, at )
                xml.removeElementAttribute ( e, h ) xml.setAttributeName ( h, "x" ) xml.setAttributeValue ( h, "x" ) xml.empty ( h )
                xml.copy ( h, d ) xml.copy ( d, h )
                return xml.toString ( e ) end, '<a k="v" >\r\n\t<b/>\r\n</a>' )
        end
        -- Handles of the package's own kinds in the wrong places.
        tCases[ #tCases + 1 ] = { "kinds", function ( ) return xml.getRootElement ( e ), xml.getElementName ( d ), xml.getElementName ( at ),
                                                            xml.getAttributeName ( e ), xml.getElementChildCount ( d ) end, "nil, , , , 0" }
        return tCases
    )");
}

// Stale takes handles on the nested elements a, b and c and their attributes k and j, runs the
// edit, then writes each element's name, child count and whether it still accepts a child.
// Removing b gives "a0handle 0nil 0nil [k]": a is left without children, b and c are dead, and j
// went with b. A failed parse frees the old tree, an empty text does not. Overwriting a document
// in a table keeps the handle on the document valid and kills only those on its nodes; removing it
// ends both.
TEST_F(XMLPackage, HandlesOnFreedNodesGiveTheDefaults) {
    // Every way a node, an attribute or a whole tree is freed; the handles taken before read as invalid ones,
    // and the sanitizers see no access to freed memory.
    RunXMLCases(R"(
        local function H ( v ) if type ( v ) == "userdata" then return "handle" end return tostring ( v ) end
        local function Stale ( edit )
            local d = D ( "<a k='1'><b j='2'><c/></b></a>" )
            local a = xml.getRootElement ( d )
            local b = xml.getElementFirstChild ( a )
            local c = xml.getElementFirstChild ( b )
            local k, j = xml.getElementAttributeAt ( a, 0 ), xml.getElementAttributeAt ( b, 0 )
            edit ( d, a, b, k )
            local s = ""
            for _, h in ipairs ( { a, b, c } ) do
                s = s .. xml.getElementName ( h ) .. xml.getElementChildCount ( h ) .. H ( xml.appendElementChild ( h, "x" ) ) .. " "
            end
            return s .. "[" .. xml.getAttributeName ( k ) .. xml.getAttributeName ( j ) .. "]"
        end
        local function InTable ( edit )
            local t = table.newInstance ( ) table.add ( t, D ( "<a k='1'><b/></a>" ) )
            local d = table.getAt ( t, 0 ) local a = xml.getRootElement ( d ) local k = xml.getElementAttributeAt ( a, 0 )
            edit ( t )
            return xml.getRootElement ( d ), xml.getElementName ( a ), xml.getAttributeName ( k )
        end
        return {
            { "child removed by index", function ( ) return Stale ( function ( d, a ) xml.removeElementChildAt ( a, 0 ) end ) end,
              "a0handle 0nil 0nil [k]" },
            { "child removed", function ( ) return Stale ( function ( d, a, b ) xml.removeElementChild ( a, b ) end ) end, "a0handle 0nil 0nil [k]" },
            { "attribute removed", function ( ) return Stale ( function ( d, a, b, k ) xml.removeElementAttribute ( a, k ) end ) end,
              "a1handle b1handle c0handle [j]" },
            { "empty", function ( ) return Stale ( function ( d ) xml.empty ( d ) end ) end, "0nil 0nil 0nil []" },
            { "parsed again", function ( ) return Stale ( function ( d ) xml.createFromString ( d, "<z/>" ) end ) end, "0nil 0nil 0nil []" },
            { "failed parse", function ( ) return Stale ( function ( d ) xml.createFromString ( d, "<z>" ) end ) end, "0nil 0nil 0nil []" },
            { "copied over", function ( ) return Stale ( function ( d ) xml.copy ( d, D ( ) ) end ) end, "0nil 0nil 0nil []" },
            { "kept by an empty text", function ( ) return Stale ( function ( d ) xml.createFromString ( d, "" ) xml.copy ( d, d ) end ) end,
              "a1handle b1handle c0handle [kj]" },
            { "document removed from a table", function ( ) return InTable ( function ( t ) table.removeAt ( t, 0 ) end ) end, "nil, , " },
            { "document overwritten in a table", function ( ) return InTable ( function ( t ) table.setAt ( t, 0, D ( "<n/>" ) ) end ) end,
              "handle, , " },
            { "table emptied", function ( ) return InTable ( function ( t ) table.empty ( t ) end ) end, "nil, , " },
        }
    )");
}

// Covers the two lifetimes of a document. One made by newInstance belongs to the running outermost
// call and is freed when that ends; one stored in a model variable is a copy that the variable
// owns and that outlives the call.
TEST_F(XMLPackage, NewDocumentsEndWithTheOutermostCallAndVariablesKeepCopies) {
    // Documents left from an earlier call would be freed by the EndCall further down and spoil the
    // comparison of byte counts, so that call is ended before the baseline is taken.
    engine->EndCall();
    lua_State* lua = Lua();
    lua_getglobal(lua, "xml");
    // The Lua stack is grown ahead of the baseline, so that memory for more stack slots is not
    // counted as memory of the document.
    ASSERT_TRUE(lua_checkstack(lua, 40));
    // The baseline is read with the xml table already on the stack, so the lines between the two
    // checks cover little more than the one newInstance call.
    const uint32_t before = Memory::GetAllocatedBytes();
    lua_getfield(lua, -1, "newInstance");
    // The result stays on the Lua stack on purpose or not, it makes no difference to the count:
    // the handle does not own the document, and EndCall frees it all the same.
    lua_call(lua, 0, 1);
    EXPECT_GT(Memory::GetAllocatedBytes(), before);
    engine->EndCall();
    // The count must return exactly to the baseline, so the document and its default root element
    // are both released.
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);

    // A handler stores a parsed document in its model's xml variable and then edits it through the handle the
    // variable gives; a node handle into the variable's tree goes when the variable is stored again.
    AIModel* model = NewModel("Store");
    // The variable must have the XML type before the handler runs, because this.doc ( d ) stores
    // into it and this.doc ( ) gives a handle on the document it holds.
    Add(model->GetVariables(), "doc").value.SetType(kAIVariableTypeXML);
    // The first store copies d, so 'late' reaches only d and the variable's own tree has b at 0
    // and the new c at 1. Storing a fresh document frees that tree: the handle c now gives an
    // empty name, while v still names the variable's document, whose root is xml. The last line
    // stores d again, this time with 'late' in it, and appends another c through the variable.
    AddHandler(model, "onFill",
               "local d = xml.newInstance ( ) xml.createFromString ( d, '<a><b/></a>' ) this.doc ( d )\n"
               "xml.appendElementChild ( xml.getRootElement ( d ), 'late' )\n"
               "local v = this.doc ( ) local r = xml.getRootElement ( v ) xml.appendElementChild ( r, 'c' )\n"
               "local c = xml.getElementChildAt ( r, 1 )\n"
               "this.doc ( xml.newInstance ( ) )\n"
               "trace = xml.getElementName ( c ) .. xml.getElementName ( xml.getRootElement ( v ) )\n"
               "this.doc ( d ) xml.appendElementChild ( xml.getRootElement ( this.doc ( ) ), 'c' )");
    AIModelInstance* instance = user->GetAIController()->AddModel(model);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->CallHandler("onFill", 0, nullptr));
    // An empty name from the dead node handle followed by the name of the new default root.
    EXPECT_EQ(TakeTrace(), "xml");
    // Read from C++ after the handler has returned, which shows that the variable holds a document
    // of its own and does not depend on the one made in the script.
    const XMLObject* kept = instance->FindVariable(String("doc"))->GetXMLValue();
    ASSERT_NE(kept, nullptr);
    String text;
    ASSERT_TRUE(kept->ToString(text));
    // Both b and late come from the second store of d, and c from the edit through the variable's
    // handle. The c appended earlier went with the first tree, so it appears once.
    EXPECT_STREQ(text.GetBuffer(), "<a>\r\n\t<b/>\r\n\t<late/>\r\n\t<c/>\r\n</a>");
}

// Loading by resource name replaces the content only when the resource is found; a missing one
// returns false and leaves the document as it was, unlike malformed text given to
// createFromString.
TEST_F(XMLPackage, DocumentsFromResourcesQualifiedByTheRunningModel) {
    // The short name Menu used in the scripts stands for this path: the XML folder under
    // Resources, with the extension added.
    ASSERT_TRUE(folder.Write("Resources/XML/Menu.xml", "<menu><item/></menu>"));
    RunXMLCases(R"(
        local function Root ( d ) return xml.getElementName ( xml.getRootElement ( d ) ) end
        return {
            { "found", function ( ) local d = D ( "<a/>" ) return xml.createFromResource ( d, "Menu" ), Root ( d ) end, "true, menu" },
            { "missing keeps the document", function ( ) local d = D ( "<a/>" ) return xml.createFromResource ( d, "Nope" ), Root ( d ) end,
              "false, a" },
        }
    )");
    // The document a model stores in a table is made again from the template; a model in a folder asks the
    // factory for its folder's resources by their short names.
    AIModel* model = NewModel("Panel");
    // The table is a global, and the root is read back through the table and not through d, so the
    // trace proves that the stored document carries the loaded content.
    AddHandler(model, "onLoad",
               "local d = xml.newInstance ( ) local b = xml.createFromResource ( d, 'Menu' )\n"
               "kept = table.newInstance ( ) table.add ( kept, d )\n"
               "trace = tostring ( b ) .. xml.getElementName ( xml.getRootElement ( table.getAt ( kept, 0 ) ) )");
    // The slash in the model's name puts it in the folder UI. Its script asks for Layout only, and
    // the folder comes from the model that is running when the call is made.
    AIModel* inFolder = NewModel("UI/Panel");
    AddHandler(inFolder, "onLoad", "local d = xml.newInstance ( ) local b = xml.createFromResource ( d, 'Layout' )\n"
                                   "trace = tostring ( b ) .. xml.getElementName ( xml.getRootElement ( d ) )");
    AIModelInstance* instance = user->GetAIController()->AddModel(model);
    AIModelInstance* folderInstance = user->GetAIController()->AddModel(inFolder);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(folderInstance, nullptr);
    // This handler belongs to the model without a folder, so Menu is looked up in the top-level
    // resources.
    ASSERT_TRUE(instance->CallHandler("onLoad", 0, nullptr));
    EXPECT_EQ(TakeTrace(), "truemenu");
    // The resource UI/Layout lives under the folder UI's own resources.
    for (const char* name : {"UI", "UI/Resources", "UI/Resources/XML"}) ASSERT_TRUE(folder.MakeFolder(name));
    // The file is written after both models were added but before the folder model's handler runs,
    // which is early enough because the resource is looked up during the call.
    ASSERT_TRUE(folder.Write("UI/Resources/XML/Layout.xml", "<layout/>"));
    ASSERT_TRUE(folderInstance->CallHandler("onLoad", 0, nullptr));
    EXPECT_EQ(TakeTrace(), "truelayout");
}

// --- Transfers through callbacks ---

class XMLTransfer : public XMLPackage {
protected:
    // The scripted cache is installed after the engine and packages are up and takes the host's
    // place for the transfer calls of each test.
    void SetUp() override {
        XMLPackage::SetUp();
        cache.Install();
    }
    // Undoes SetUp in reverse order: the cache is uninstalled first, and only then does the base
    // class end the call and free the documents.
    void TearDown() override {
        cache.Uninstall();
        XMLPackage::TearDown();
    }
    // Replaces the callbacks in the middle of a test; null stands for a host that offers no cache.
    static void Install(ScriptedCache* with) { ScriptedCache::InstallCallbacks(with); }
    // The temporary name of the document in the global d: the one every call of the cache got.
    std::string NameOf(const std::string& calls) {
        // The pattern accepts exactly eight uppercase hex digits between the fixed folder and the
        // extension. Only the first match is taken, so the caller has to pass calls that concern a
        // single document.
        std::smatch match;
        EXPECT_TRUE(std::regex_search(calls, match, std::regex("Nalvora@@Cache@@Temp/[0-9A-F]{8}\\.xml")))
            << calls;
        // Without a match the expectation above has already failed; the empty name then lets the
        // following comparisons fail too instead of reading a match that does not exist.
        return match.empty() ? std::string() : match.str();
    }
    // Reading empties the record, so each use gives only the calls made since the one before, one
    // to a line. A test that needs the temporary name and the full text must take the name first
    // or keep the returned string.
    std::string Calls() {
        std::string text;
        for (const std::string& call : cache.calls) text += call + "\n";
        cache.calls.clear();
        return text;
    }

    // As a member of the fixture it outlives TearDown, so the installed callbacks do not point to
    // a destroyed object while documents are being freed.
    ScriptedCache cache;
};

// The download is driven by getReceiveStatus alone: a poll that sees 1 parses the answer, removes
// the temporary file and remembers the outcome, so later polls neither ask the cache nor parse
// again.
TEST_F(XMLTransfer, AReceiveIsPolledUntilItIsParsedOnce) {
    // The trailing 0.5 must not be reached. If the document asked the cache again after the 1, the
    // fifth poll would fall back to 0.5 and the list of statuses would differ.
    cache.progress = {0.0f, 0.4f, 0.99f, 1.0f, 0.5f};
    // d, old and ok are globals because the following Eval calls are separate chunks. The handle
    // old is taken before the transfer, to see later that the parse replaced the tree.
    Run("d = xml.newInstance ( ) old = xml.getRootElement ( d ) ok = xml.receive ( d, 'http://127.0.0.1/doc' )");
    EXPECT_EQ(Eval("ok"), "true");
    // The name is taken from the first recorded call while the record is still filled; Calls() on
    // the next line empties it. The check for an empty record avoids an out-of-range access when
    // receive did nothing.
    const std::string name = NameOf(cache.calls.empty() ? "" : cache.calls[0]);
    // The order matters: the file under that name is removed before it is written and queued, so a
    // leftover of an earlier transfer cannot pass for the new answer. The empty brackets mean that
    // no text is posted.
    EXPECT_EQ(Calls(), "remove " + name + "\nwrite " + name + "\nadd " + name + " http://127.0.0.1/doc []\n");
    // Untouched until the download is whole.
    EXPECT_EQ(Eval("xml.getElementName ( xml.getRootElement ( d ) )"), "xml");
    std::vector<std::string> statuses;
    for (int i = 0; i < 6; ++i) statuses.push_back(Eval("xml.getReceiveStatus ( d )"));
    // The progress is a float that Lua prints as a double with 14 significant digits, so 0.4 reads
    // 0.40000000596046.
    EXPECT_EQ(statuses, (std::vector<std::string>{"0", "0.40000000596046", "0.99000000953674", "1", "1", "1"}));
    // Six polls but four questions to the cache, for 0, 0.4, 0.99 and 1; the last two polls are
    // answered by the document itself.
    EXPECT_EQ(cache.statusCalls, 4u);
    EXPECT_EQ(Eval("xml.getElementName ( xml.getRootElement ( d ) ) .. xml.getElementChildCount ( xml.getRootElement ( d ) )"),
              "answer1");
    // The default root was freed when the answer was parsed, so the handle taken before the
    // receive gives the empty name of an invalid one.
    EXPECT_EQ(Eval("xml.getElementName ( old )"), "");
    // The temporary file is removed once, after the parse, and the two polls that follow add no
    // further call.
    EXPECT_EQ(Calls(), "remove " + name + "\n");
    // A second receive starts again from 0.
    cache.progress = {0.3f};
    cache.statusCalls = 0;
    Run("xml.receive ( d, 'http://127.0.0.1/again', 'a=1' )");
    // The remembered 1 of the first transfer must be dropped by the second receive, or this poll
    // would still return it.
    EXPECT_EQ(Eval("xml.getReceiveStatus ( d )"), "0.30000001192093");
    EXPECT_EQ(Calls(), "remove " + name + "\nwrite " + name + "\nadd " + name + " http://127.0.0.1/again [a=1]\n");
}

// A download that arrives whole but cannot be parsed ends in -3. That result is kept like a
// success, so the parse and its warning happen once however often the script polls.
TEST_F(XMLTransfer, AnAnswerThatIsNotXMLFailsOnceAndLeavesNoRoot) {
    cache.progress = {1.0f};
    cache.download = "this is not XML";
    // The recorder has to exist before the script runs, so that the warning raised inside the
    // first poll is caught.
    LogRecorder log;
    Run("d = xml.newInstance ( ) xml.receive ( d, 'http://127.0.0.1/bad' )");
    EXPECT_EQ(Eval("xml.getReceiveStatus ( d ) .. ' ' .. xml.getReceiveStatus ( d )"), "-3 -3");
    // After a failed receive there is no root at all, whereas a failed createFromString leaves the
    // default one. Scripts must therefore check for nil here.
    EXPECT_EQ(Eval("xml.getRootElement ( d )"), "nil");
    int failures = 0;
    for (const LogRecorder::Line& line : log.Get()) {
        // Other lines may be logged during the run, so only those with the parse message are
        // counted and checked for level and category.
        if (line.text.find("Parse XML failed : ") == std::string::npos) continue;
        ++failures;
        EXPECT_EQ(line.level, 'W');
        EXPECT_EQ(line.category, 102);
    }
    EXPECT_EQ(failures, 1);
    // The second poll got its -3 from the document, without a question to the cache.
    EXPECT_EQ(cache.statusCalls, 1u);
    // A download that fails passes the cache's status on at every call and parses nothing.
    cache.progress = {-2.0f};
    cache.statusCalls = 0;
    Run("xml.receive ( d, 'http://127.0.0.1/gone' )");
    EXPECT_EQ(Eval("xml.getReceiveStatus ( d ) .. ' ' .. xml.getReceiveStatus ( d )"), "-2 -2");
    // A negative status from the cache is not kept, unlike the -3 of a failed parse: both polls
    // ask again, so a transfer that recovers could still be followed.
    EXPECT_EQ(cache.statusCalls, 2u);
}

// The temporary name belongs to the document and not to the transfer: each receive of d uses the
// same one, and e has another.
TEST_F(XMLTransfer, TheOptionalTextMakesAPostAndNamesAreTheDocumentsOwn) {
    // Only a non-empty string counts as text to post. The empty string of the second call and the
    // number 5 of the fourth are treated as if nothing had been passed, so both are recorded with
    // empty brackets.
    Run("d = xml.newInstance ( ) e = xml.newInstance ( ) "
        "xml.receive ( d, 'http://h/1' ) xml.receive ( d, 'http://h/2', '' ) xml.receive ( d, 'http://h/3', 'a=1' ) "
        "xml.receive ( d, 'http://h/4', 5 ) xml.receive ( e, 'http://h/5' )");
    const std::string calls = Calls();
    // The groups are the temporary name, the address and the posted text between the brackets; the
    // remove and write lines do not match and are skipped.
    const std::regex add("add (\\S+) (\\S+) \\[([^\\]]*)\\]");
    std::vector<std::string> adds;
    std::vector<std::string> names;
    for (std::sregex_iterator it(calls.begin(), calls.end(), add), end; it != end; ++it) {
        adds.push_back((*it)[2].str() + " [" + (*it)[3].str() + "]");
        names.push_back((*it)[1].str());
    }
    EXPECT_EQ(adds, (std::vector<std::string>{"http://h/1 []", "http://h/2 []", "http://h/3 [a=1]", "http://h/4 []",
                                              "http://h/5 []"}));
    // Fatal, because the lines below index the list up to 4.
    ASSERT_EQ(names.size(), 5u);
    // The first and fourth transfer are both of d, the fifth is of e.
    EXPECT_EQ(names[0], names[3]);
    EXPECT_NE(names[0], names[4]);
    // Neither name holds the address of its document.
    for (const char* document : {"d", "e"}) {
        Run(std::string("probe = ") + document);
        lua_getglobal(Lua(), "probe");
        // The script's handle is a userdata whose pointer value is the handle number itself, not
        // an address to follow. It is turned back into a number so that the engine can look up the
        // object behind it.
        const uintptr_t handle = reinterpret_cast<uintptr_t>(lua_touserdata(Lua(), -1));
        lua_pop(Lua(), 1);
        char address[32];
        std::snprintf(address, sizeof(address), "%p", engine->GetHandleObject(static_cast<uint32_t>(handle)));
        // The address's low 32 bits, as the names would write them.
        std::string digits(address);
        // Takes the last eight characters: 0x7f12a3b4c5d0 becomes a3b4c5d0, and after the next
        // line A3B4C5D0, the same form as the digits in the names. A shorter address is used
        // whole.
        digits = digits.size() > 8 ? digits.substr(digits.size() - 8) : digits;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& digit : digits) digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
        for (const std::string& name : names) {
            EXPECT_EQ(name.find(digits), std::string::npos) << name;
            // Matches the whole name, so nothing may stand before the folder or after the
            // extension.
            EXPECT_TRUE(std::regex_match(name, std::regex("Nalvora@@Cache@@Temp/[0-9A-F]{8}\\.xml"))) << name;
        }
    }
    // A new document made after d is freed does not meet d's download.
    engine->EndCall();
    // With d and e freed, the allocator may hand their memory to f. A name derived from the
    // address could then repeat, and f might pick up the file of a download begun for d.
    Run("f = xml.newInstance ( ) xml.receive ( f, 'http://h/6' )");
    const std::string later = NameOf(Calls());
    for (const std::string& name : names) EXPECT_NE(later, name);
}

// Sending writes the document as text under its temporary name and then passes that on, the same
// name a later receive uses. So one document has room for one transfer file at a time.
TEST_F(XMLTransfer, SendWritesTheTextAndRefusesAFailedParse) {
    // The doubled backslash reaches Lua as \n, a real line break between a and b. It is layout and
    // not content, so the sent text has the writer's own line ends and tabs in its place, with
    // &lt; escaped again.
    Run("d = xml.newInstance ( ) xml.createFromString ( d, '<a>\\n <b>x &lt; y</b></a>' )");
    EXPECT_EQ(Eval("xml.send ( d, 'http://127.0.0.1/up' )"), "true");
    const std::string calls = Calls();
    const std::string name = NameOf(calls);
    // The write comes before the send, as the file must hold the text when the transfer starts,
    // and no remove is recorded.
    EXPECT_EQ(calls, "write " + name + "\nsend " + name + " http://127.0.0.1/up <a>\r\n\t<b>x &lt; y</b>\r\n</a>\n");
    // The status comes from the scripted cache and is passed on unchanged.
    EXPECT_EQ(Eval("xml.getSendStatus ( d )"), "0.5");
    // receive after send replaces the one file.
    Run("xml.receive ( d, 'http://127.0.0.1/down' )");
    EXPECT_EQ(Calls(), "remove " + name + "\nwrite " + name + "\nadd " + name + " http://127.0.0.1/down []\n");

    // After a failed parse nothing is written or sent.
    Run("xml.createFromString ( d, '<a>' )");
    // The document still shows the default root after the failed parse, but it remembers the
    // failure: send returns false before touching the cache, so an empty document is not uploaded
    // in place of the intended one.
    EXPECT_EQ(Eval("xml.send ( d, 'http://127.0.0.1/up' )"), "false");
    EXPECT_EQ(Calls(), "");
}

// Without callbacks the transfer functions fail quietly, with the same values that an invalid
// handle gives: false for both starts and -1 for both statuses.
TEST_F(XMLTransfer, WithoutAHostCacheTransfersFail) {
    // SetUp has already installed the scripted cache, so it has to be taken away again before the
    // script runs.
    Install(nullptr);
    Run("d = xml.newInstance ( )");
    EXPECT_EQ(Eval("tostring ( xml.send ( d, 'http://h/' ) ) .. tostring ( xml.receive ( d, 'http://h/' ) ) .. "
                   "xml.getSendStatus ( d ) .. xml.getReceiveStatus ( d )"),
              "falsefalse-1-1");
}

}  // namespace

}  // namespace XMLPackageTestFile
