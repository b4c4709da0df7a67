// The xml package: documents, their elements and attributes, their text, and the package's table. The functions
// that plug-ins reach too are one body for the script function and the native of their slot.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"

#include <new>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XMLFunctions.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTextSink.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using DataPackage::NativeCall;
using DataPackage::ScriptCall;
using XMLPackage::DocumentArgument;

// The name of the element that a document left without any top-level node receives.
const char* const kDefaultRootName = "xml";

XMLNode* ElementArgument(lua_State* state, int index) {
    return GetScriptHandleObject<XMLNode>(state, index, kAIHandleKindXMLElement);
}

XMLAttribute* AttributeArgument(lua_State* state, int index) {
    return GetScriptHandleObject<XMLAttribute>(state, index, kAIHandleKindXMLAttribute);
}

template <class Call>
XMLNode* ElementArgument(const Call& call, int index) {
    return call.template HandleObject<XMLNode>(index, kAIHandleKindXMLElement);
}
template <class Call>
XMLAttribute* AttributeArgument(const Call& call, int index) {
    return call.template HandleObject<XMLAttribute>(index, kAIHandleKindXMLAttribute);
}

// The handles on the nodes and attributes that are about to be freed become invalid: the subtree of the node
// (the node itself unless it is kept, as a document node that is cleared).
void ForgetHandlesUnder(const XMLNode* node, bool isNodeKept) {
    AIEngine* engine = CurrentGameAIEngine();
    if (engine != nullptr) engine->ForgetXMLHandles(node, isNodeKept);
}

// A document without any top-level node receives the element "xml".
void AddDefaultRoot(XMLObject& document) {
    if (document.IsEmpty()) document.AppendChild(kDefaultRootName, nullptr);
}

// Pushes a handle on the node, or nil for none.
int PushElement(lua_State* state, XMLNode* node) {
    PushScriptHandle(state, kAIHandleKindXMLElement, node);
    return 1;
}
template <class Call>
int ReturnElement(Call& call, XMLNode* node) {
    return node != nullptr ? call.ReturnHandle(kAIHandleKindXMLElement, node) : call.ReturnNil();
}

// The text, or "" for none.
template <class Call>
int ReturnText(Call& call, const String* text) {
    return text != nullptr ? call.ReturnString(*text) : call.ReturnString("");
}

// Places the new node made by the caller at the index: before the child at that index, so that it takes the
// index; appended when no child has it (an index past the end, a negative one, an empty element). Refused,
// the node destroyed, when the element holds a value. The node placed, or null.
XMLNode* PlaceChild(XMLNode& element, uint32_t index, XMLNode* node) {
    if (node == nullptr) return nullptr;
    if (element.InsertChildBefore(element.GetChild(index), node) == nullptr) {
        XMLNode::Destroy(node);
        return nullptr;
    }
    return node;
}

// xml.getRootElement ( hXML ): the first top-level element; nil when there is none.
template <class Call>
int GetRootElement(Call& call) {
    const XMLObject* document = DocumentArgument(call, 1);
    return ReturnElement(call, document != nullptr ? document->GetRootElement() : nullptr);
}

// xml.getElementName ( hXMLElement ), getElementValue: "" for none.
template <class Call>
int GetElementName(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return ReturnText(call, element != nullptr ? &element->GetName() : nullptr);
}

template <class Call>
int GetElementValue(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return ReturnText(call, element != nullptr ? &element->GetValue() : nullptr);
}

// xml.setElementName ( hXMLElement, sName ), setElementValue: a missing text empties it.
int SetElementName(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    if (element != nullptr) element->SetName(ReadScriptString(state, 2));
    return 0;
}

int SetElementValue(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    if (element != nullptr) element->SetTextValue(ReadScriptString(state, 2));
    return 0;
}

// xml.getElementChildCount ( hXMLElement ): children of every kind.
template <class Call>
int GetElementChildCount(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return call.ReturnNumber(element != nullptr ? static_cast<float>(element->GetChildCount()) : 0.0f);
}

// xml.getElementChildAt ( hXMLElement, nChild ): nil outside 0 .. count - 1.
template <class Call>
int GetElementChildAt(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    uint32_t index;
    return ReturnElement(call, element != nullptr && call.Index(2, element->GetChildCount(), index)
                                   ? element->GetChild(index)
                                   : nullptr);
}

// xml.getElementAttributeCount ( hXMLElement ).
template <class Call>
int GetElementAttributeCount(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return call.ReturnNumber(element != nullptr ? static_cast<float>(element->GetAttributeCount()) : 0.0f);
}

// xml.getElementAttributeAt ( hXMLElement, nAttribute ): nil outside the range.
template <class Call>
int GetElementAttributeAt(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    uint32_t index;
    XMLAttribute* attribute = element != nullptr && call.Index(2, element->GetAttributeCount(), index)
                                  ? element->GetAttribute(index)
                                  : nullptr;
    return attribute != nullptr ? call.ReturnHandle(kAIHandleKindXMLAttribute, attribute) : call.ReturnNil();
}

// xml.getElementAttributeWithName ( hXMLElement, sName ): the first of that name (exact bytes); a missing or
// empty name finds the first unnamed one.
int GetElementAttributeWithName(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    PushScriptHandle(state, kAIHandleKindXMLAttribute,
                     element != nullptr ? element->FindAttribute(ReadScriptString(state, 2)) : nullptr);
    return 1;
}

// xml.getElementParent ( hXMLElement ): nil for a top-level element (its parent is the document node).
template <class Call>
int GetElementParent(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    XMLNode* parent = element != nullptr ? element->GetParent() : nullptr;
    return ReturnElement(call, parent != nullptr && parent->GetType() == kXMLNodeElement ? parent : nullptr);
}

// xml.getElementFirstChild ( hXMLElement ): the first child of any kind.
template <class Call>
int GetElementFirstChild(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return ReturnElement(call, element != nullptr ? element->FindChild(nullptr) : nullptr);
}

// xml.getElementNextSibling ( hXMLElement ).
template <class Call>
int GetElementNextSibling(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return ReturnElement(call, element != nullptr ? element->GetNextSibling(nullptr) : nullptr);
}

// xml.getElementFirstChildWithName ( hXMLElement, sName ): a missing name gives the first child, an empty one
// the first unnamed child.
int GetElementFirstChildWithName(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    if (element == nullptr) return PushElement(state, nullptr);
    const char* name = ReadScriptString(state, 2);
    return PushElement(state, name == nullptr ? element->FindChild(nullptr) : element->GetChildByName(name));
}

// xml.getElementNextSiblingWithName ( hXMLElement, sName ): a missing or empty name gives the next sibling.
int GetElementNextSiblingWithName(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    return PushElement(state, element != nullptr ? element->GetNextSibling(ReadScriptString(state, 2)) : nullptr);
}

// xml.appendElementChild ( hXMLElement, sName, sValue ): nil when the element holds a value.
int AppendElementChild(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    return PushElement(state, element != nullptr
                                  ? element->AppendChild(ReadScriptString(state, 2), ReadScriptString(state, 3))
                                  : nullptr);
}

// xml.insertElementChildAt ( hXMLElement, nIndex, sName, sValue ): the new element takes the index, or comes
// last when no child has it; nil when the element holds a value.
int InsertElementChildAt(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    if (element == nullptr || !element->GetValue().IsEmpty()) return PushElement(state, nullptr);
    XMLNode* node = XMLNode::Create(ReadScriptString(state, 3), ReadScriptString(state, 4));
    return PushElement(state, PlaceChild(*element, static_cast<uint32_t>(ReadScriptInteger(state, 2)), node));
}

// xml.appendElementChildElement ( hXMLElement, hChild ): a deep copy of the node comes last; the copy.
template <class Call>
int AppendElementChildElement(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    const XMLNode* source = ElementArgument(call, 2);
    return ReturnElement(call, element != nullptr && source != nullptr ? element->AppendChildCopy(source) : nullptr);
}

// xml.insertElementChildElementAt ( hXMLElement, nIndex, hChild ): a deep copy placed as insertElementChildAt
// places a new element.
template <class Call>
int InsertElementChildElementAt(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    const XMLNode* source = ElementArgument(call, 3);
    if (element == nullptr || source == nullptr) return call.ReturnNil();
    const uint32_t index = static_cast<uint32_t>(call.Integer(2));
    return ReturnElement(call, element->InsertChildCopyBefore(element->GetChild(index), source));
}

// xml.removeElementChildAt ( hXMLElement, nIndex ): the child and its subtree are freed, and every handle on
// them becomes invalid.
template <class Call>
int RemoveElementChildAt(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    uint32_t index;
    if (element == nullptr || !call.Index(2, element->GetChildCount(), index)) return call.ReturnNothing();
    ForgetHandlesUnder(element->GetChild(index), false);
    element->RemoveChildAt(index);
    return call.ReturnNothing();
}

// xml.removeElementChild ( hXMLElement, hChild ): only a direct child.
template <class Call>
int RemoveElementChild(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    XMLNode* child = ElementArgument(call, 2);
    if (element == nullptr || child == nullptr || element->GetChildIndex(child) < 0) return call.ReturnNothing();
    ForgetHandlesUnder(child, false);
    element->RemoveChild(child);
    return call.ReturnNothing();
}

// xml.appendElementAttribute ( hXMLElement, sName, sValue ): a new last attribute, even beside one of the same
// name.
int AppendElementAttribute(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    PushScriptHandle(state, kAIHandleKindXMLAttribute,
                     element != nullptr
                         ? element->AppendAttribute(ReadScriptString(state, 2), ReadScriptString(state, 3))
                         : nullptr);
    return 1;
}

// Frees the attribute at the index, after the handles on it.
void RemoveAttributeAt(XMLNode& element, uint32_t index) {
    AIEngine* engine = CurrentGameAIEngine();
    if (engine != nullptr) engine->ForgetHandleObject(element.GetAttribute(index));
    element.RemoveAttributeAt(index);
}

// xml.removeElementAttributeAt ( hXMLElement, nIndex ).
template <class Call>
int RemoveElementAttributeAt(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    uint32_t index;
    if (element != nullptr && call.Index(2, element->GetAttributeCount(), index)) RemoveAttributeAt(*element, index);
    return call.ReturnNothing();
}

// xml.removeElementAttribute ( hXMLElement, hAttribute ): only an attribute of that element.
template <class Call>
int RemoveElementAttribute(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    const XMLAttribute* attribute = AttributeArgument(call, 2);
    if (element == nullptr || attribute == nullptr) return call.ReturnNothing();
    for (uint32_t i = 0; i < element->GetAttributeCount(); ++i) {
        if (element->GetAttribute(i) != attribute) continue;
        RemoveAttributeAt(*element, i);
        break;
    }
    return call.ReturnNothing();
}

// xml.getAttributeName ( hXMLAttribute ), getAttributeValue: "" for none.
template <class Call>
int GetAttributeName(Call& call) {
    const XMLAttribute* attribute = AttributeArgument(call, 1);
    return ReturnText(call, attribute != nullptr ? &attribute->GetName() : nullptr);
}

template <class Call>
int GetAttributeValue(Call& call) {
    const XMLAttribute* attribute = AttributeArgument(call, 1);
    return ReturnText(call, attribute != nullptr ? &attribute->GetValue() : nullptr);
}

// xml.setAttributeName ( hXMLAttribute, sName ), setAttributeValue: a missing text empties it.
int SetAttributeName(lua_State* state) {
    XMLAttribute* attribute = AttributeArgument(state, 1);
    if (attribute != nullptr) attribute->SetName(ReadScriptString(state, 2));
    return 0;
}

int SetAttributeValue(lua_State* state) {
    XMLAttribute* attribute = AttributeArgument(state, 1);
    if (attribute != nullptr) attribute->SetValue(ReadScriptString(state, 2));
    return 0;
}

// xml.empty ( hXML ): every node freed, then the default root element; the error record and the template stay.
template <class Call>
int Empty(Call& call) {
    XMLObject* document = DocumentArgument(call, 1);
    if (document == nullptr) return call.ReturnNothing();
    ForgetHandlesUnder(document, true);
    document->Clear();
    AddDefaultRoot(*document);
    return call.ReturnNothing();
}

// xml.toString ( hXMLElement ): the node and its subtree in the default format, without CR, LF and blanks at
// either end (tabs stay). A native writes the text straight into the string pool's free bytes.
template <class Call>
int ToString(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    if (element == nullptr) return call.ReturnString("");
    uint32_t room = 0;
    char* area = call.GetResultArea(room);
    XMLTextSink sink(area, room);
    element->AppendText(&GetDefaultXMLFormat(), sink);
    if (sink.HasFailed()) return call.ReturnString("");
    uint32_t begin = 0;
    uint32_t end = 0;
    sink.GetTrimmedRange(begin, end);
    return call.ReturnBytes(sink.GetData() + begin, end - begin);
}

// xml.createFromString ( hXML, sValue ): parses the text into the document; false for a failed parse, which
// leaves the default root element. A missing, empty or non-string text gives false and changes nothing.
int CreateFromString(lua_State* state) {
    XMLObject* document = DocumentArgument(state, 1);
    const char* text = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : nullptr;
    if (document == nullptr || text == nullptr || text[0] == '\0') {
        lua_pushboolean(state, false);
        return 1;
    }
    ForgetHandlesUnder(document, true);
    const bool isParsed = document->CreateFromString(text);
    AddDefaultRoot(*document);
    lua_pushboolean(state, isParsed);
    return 1;
}

// xml.createFromResource ( hXML, sName ): fills the document from the XML resource of that name, qualified by
// the running AI model's folders; false, the document unchanged, when there is none.
int CreateFromResource(lua_State* state) {
    XMLObject* document = DocumentArgument(state, 1);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (document == nullptr || factory == nullptr) {
        lua_pushboolean(state, false);
        return 1;
    }
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    const String name = QualifyResourceName(String::Wrap(ReadScriptString(state, 2)),
                                            instance != nullptr ? instance->GetModel() : nullptr);
    Resource* resource = factory->GetResource(kResourceTypeXML, name);
    if (resource == nullptr) {
        lua_pushboolean(state, false);
        return 1;
    }
    ForgetHandlesUnder(document, true);
    const bool isParsed = document->CreateFromTemplate(resource);
    resource->Release();
    AddDefaultRoot(*document);
    lua_pushboolean(state, isParsed);
    return 1;
}

// xml.newInstance ( ): a new document holding the default root element, owned by the handle table (freed when
// the outermost AI call ends); nil when memory or the handle table is exhausted.
template <class Call>
int NewInstance(Call& call) {
    return DataPackage::ReturnNewInstance<XMLObject>(call, kAIHandleKindXMLObject, AddDefaultRoot);
}

// xml.copy ( hXML, hXMLToCopy ): the first document's tree becomes a deep copy of the second's (no default
// root element); its template, receive status and error record stay. A document copied onto itself stays as
// it is.
template <class Call>
int Copy(Call& call) {
    XMLObject* document = DocumentArgument(call, 1);
    const XMLObject* source = DocumentArgument(call, 2);
    if (document == nullptr || source == nullptr || document == source) return call.ReturnNothing();
    ForgetHandlesUnder(document, true);
    document->Copy(source);
    return call.ReturnNothing();
}

const ScriptAPIFunction kFunctions[] = {
    {"getRootElement", Shared<GetRootElement<ScriptCall>>, "hXMLElement", "hXML", "", 0},
    {"getElementName", Shared<GetElementName<ScriptCall>>, "sName", "hXMLElement", "", 0},
    {"setElementName", GuardedScriptFunction<SetElementName>, "", "hXMLElement, sName", "", 0},
    {"getElementValue", Shared<GetElementValue<ScriptCall>>, "sValue", "hXMLElement", "", 0},
    {"setElementValue", GuardedScriptFunction<SetElementValue>, "", "hXMLElement, sValue", "", 0},
    {"getElementChildCount", Shared<GetElementChildCount<ScriptCall>>, "nCount", "hXMLElement", "", 0},
    {"getElementChildAt", Shared<GetElementChildAt<ScriptCall>>, "hXMLElement", "hXMLElement, nChild", "", 0},
    {"getElementAttributeCount", Shared<GetElementAttributeCount<ScriptCall>>, "nCount", "hXMLElement", "", 0},
    {"getElementAttributeAt", Shared<GetElementAttributeAt<ScriptCall>>, "hXMLAttribute",
     "hXMLElement, nAttribute", "", 0},
    {"getElementAttributeWithName", GuardedScriptFunction<GetElementAttributeWithName>, "hXMLAttribute",
     "hXMLElement, sName", "", 0},
    {"getElementParent", Shared<GetElementParent<ScriptCall>>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChild", Shared<GetElementFirstChild<ScriptCall>>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementNextSibling", Shared<GetElementNextSibling<ScriptCall>>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChildWithName", GuardedScriptFunction<GetElementFirstChildWithName>, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"getElementNextSiblingWithName", GuardedScriptFunction<GetElementNextSiblingWithName>, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"appendElementChild", GuardedScriptFunction<AppendElementChild>, "hXMLElement", "hXMLElement, sName, sValue",
     "", 0},
    {"insertElementChildAt", GuardedScriptFunction<InsertElementChildAt>, "hXMLElement",
     "hXMLElement, nIndex, sName, sValue", "", 0},
    {"appendElementChildElement", Shared<AppendElementChildElement<ScriptCall>>, "hXMLElement",
     "hXMLElement, hChild", "", 0},
    {"insertElementChildElementAt", Shared<InsertElementChildElementAt<ScriptCall>>, "hXMLElement",
     "hXMLElement, nIndex, hChild", "", 0},
    {"removeElementChildAt", Shared<RemoveElementChildAt<ScriptCall>>, "", "hXMLElement, nIndex", "", 0},
    {"removeElementChild", Shared<RemoveElementChild<ScriptCall>>, "", "hXMLElement, hChild", "", 0},
    {"appendElementAttribute", GuardedScriptFunction<AppendElementAttribute>, "hXMLAttribute",
     "hXMLElement, sName, sValue", "", 0},
    {"removeElementAttributeAt", Shared<RemoveElementAttributeAt<ScriptCall>>, "", "hXMLElement, nIndex", "", 0},
    {"removeElementAttribute", Shared<RemoveElementAttribute<ScriptCall>>, "", "hXMLElement, hAttribute", "", 0},
    {"getAttributeName", Shared<GetAttributeName<ScriptCall>>, "sName", "hXMLAttribute", "", 0},
    {"setAttributeName", GuardedScriptFunction<SetAttributeName>, "", "hXMLAttribute, sName", "", 0},
    {"getAttributeValue", Shared<GetAttributeValue<ScriptCall>>, "sValue", "hXMLAttribute", "", 0},
    {"setAttributeValue", GuardedScriptFunction<SetAttributeValue>, "", "hXMLAttribute, sValue", "", 0},
    {"empty", Shared<Empty<ScriptCall>>, "", "hXML", "", 0},
    {"toString", Shared<ToString<ScriptCall>>, "sValue", "hXMLElement", "", 0},
    {"createFromString", GuardedScriptFunction<CreateFromString>, "bOK", "hXML, sValue", "", 0},
    {"createFromResource", GuardedScriptFunction<CreateFromResource>, "bOK", "hXML, sName", "", 0},
    {"send", GuardedScriptFunction<XMLPackage::Send>, "bOK", "hXML, sURI", "", 0},
    {"receive", GuardedScriptFunction<XMLPackage::Receive>, "bOK", "hXML, sURI, sOptionalHeader", "", 0},
    {"getSendStatus", Shared<XMLPackage::GetSendStatus<ScriptCall>>, "nStatus", "hXML", "", 0},
    {"getReceiveStatus", Shared<XMLPackage::GetReceiveStatus<ScriptCall>>, "nStatus", "hXML", "", 0},
    {"newInstance", Shared<NewInstance<ScriptCall>>, "hXML", "", "", 0},
    {"copy", Shared<Copy<ScriptCall>>, "", "hXML, hXMLToCopy", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPINative kNatives[] = {
    {1544, Native<GetRootElement<NativeCall>>},
    {1545, Native<GetElementName<NativeCall>>},
    {1547, Native<GetElementValue<NativeCall>>},
    {1549, Native<GetElementChildCount<NativeCall>>},
    {1550, Native<GetElementChildAt<NativeCall>>},
    {1551, Native<GetElementAttributeCount<NativeCall>>},
    {1552, Native<GetElementAttributeAt<NativeCall>>},
    {1554, Native<GetElementParent<NativeCall>>},
    {1555, Native<GetElementFirstChild<NativeCall>>},
    {1556, Native<GetElementNextSibling<NativeCall>>},
    {1561, Native<AppendElementChildElement<NativeCall>>},
    {1562, Native<InsertElementChildElementAt<NativeCall>>},
    {1563, Native<RemoveElementChildAt<NativeCall>>},
    {1564, Native<RemoveElementChild<NativeCall>>},
    {1566, Native<RemoveElementAttributeAt<NativeCall>>},
    {1567, Native<RemoveElementAttribute<NativeCall>>},
    {1568, Native<GetAttributeName<NativeCall>>},
    {1570, Native<GetAttributeValue<NativeCall>>},
    {1572, Native<Empty<NativeCall>>},
    {1573, Native<ToString<NativeCall>>},
    {1577, Native<XMLPackage::GetSendStatus<NativeCall>>},
    {1578, Native<XMLPackage::GetReceiveStatus<NativeCall>>},
    {1579, Native<NewInstance<NativeCall>>},
    {1580, Native<Copy<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_XML::AIScriptAPI_XML() : StaticScriptAPIPackage("xml", kFunctions, kScriptAPINoConstants, kNatives) {}

AIScriptAPI_XML& AIScriptAPI_XML::GetInstance() {
    static AIScriptAPI_XML instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
