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
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using XMLPackage::DocumentArgument;

// The name of the element that a document left without any top-level node receives.
const char* const kDefaultRootName = "xml";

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

template <class Call>
int ReturnElement(Call& call, XMLNode* node) {
    return node != nullptr ? call.ReturnHandle(kAIHandleKindXMLElement, node) : call.ReturnNil();
}
template <class Call>
int ReturnAttribute(Call& call, XMLAttribute* attribute) {
    return attribute != nullptr ? call.ReturnHandle(kAIHandleKindXMLAttribute, attribute) : call.ReturnNil();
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
template <class Call>
int SetElementName(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    if (element != nullptr) element->SetName(call.Text(2));
    return call.ReturnNothing();
}

template <class Call>
int SetElementValue(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    if (element != nullptr) element->SetTextValue(call.Text(2));
    return call.ReturnNothing();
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
    return ReturnAttribute(call, attribute);
}

// xml.getElementAttributeWithName ( hXMLElement, sName ): the first of that name (exact bytes); a missing or
// empty name finds the first unnamed one.
template <class Call>
int GetElementAttributeWithName(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return ReturnAttribute(call, element != nullptr ? element->FindAttribute(call.Text(2)) : nullptr);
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
template <class Call>
int GetElementFirstChildWithName(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    if (element == nullptr) return call.ReturnNil();
    const char* name = call.Text(2);
    return ReturnElement(call, name == nullptr ? element->FindChild(nullptr) : element->GetChildByName(name));
}

// xml.getElementNextSiblingWithName ( hXMLElement, sName ): a missing or empty name gives the next sibling.
template <class Call>
int GetElementNextSiblingWithName(Call& call) {
    const XMLNode* element = ElementArgument(call, 1);
    return ReturnElement(call, element != nullptr ? element->GetNextSibling(call.Text(2)) : nullptr);
}

// xml.appendElementChild ( hXMLElement, sName, sValue ): nil when the element holds a value.
template <class Call>
int AppendElementChild(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    return ReturnElement(call, element != nullptr ? element->AppendChild(call.Text(2), call.Text(3)) : nullptr);
}

// xml.insertElementChildAt ( hXMLElement, nIndex, sName, sValue ): the new element takes the index, or comes
// last when no child has it; nil when the element holds a value.
template <class Call>
int InsertElementChildAt(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    if (element == nullptr || !element->GetValue().IsEmpty()) return call.ReturnNil();
    XMLNode* node = XMLNode::Create(call.Text(3), call.Text(4));
    return ReturnElement(call, PlaceChild(*element, static_cast<uint32_t>(call.Integer(2)), node));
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
template <class Call>
int AppendElementAttribute(Call& call) {
    XMLNode* element = ElementArgument(call, 1);
    return ReturnAttribute(call, element != nullptr ? element->AppendAttribute(call.Text(2), call.Text(3)) : nullptr);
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
template <class Call>
int SetAttributeName(Call& call) {
    XMLAttribute* attribute = AttributeArgument(call, 1);
    if (attribute != nullptr) attribute->SetName(call.Text(2));
    return call.ReturnNothing();
}

template <class Call>
int SetAttributeValue(Call& call) {
    XMLAttribute* attribute = AttributeArgument(call, 1);
    if (attribute != nullptr) attribute->SetValue(call.Text(2));
    return call.ReturnNothing();
}

// xml.empty ( hXML ): every node freed, then the default root element; the error record and the template stay.
template <class Call>
int EmptyXML(Call& call) {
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
// leaves the default root element. A missing, empty or non-string text gives false and changes nothing but an
// empty document, which gets the default root element.
template <class Call>
int CreateFromString(Call& call) {
    XMLObject* document = DocumentArgument(call, 1);
    size_t length = 0;
    const char* text = call.TextBytes(2, length);
    if (document == nullptr || text == nullptr || text[0] == '\0') {
        if (document != nullptr) AddDefaultRoot(*document);
        return call.ReturnBoolean(false);
    }
    ForgetHandlesUnder(document, true);
    const bool isParsed = document->CreateFromString(text);
    AddDefaultRoot(*document);
    return call.ReturnBoolean(isParsed);
}

// xml.createFromResource ( hXML, sName ): fills the document from the XML resource of that name, qualified by
// the running AI model's folders; false when there is none, the document unchanged but for the default root
// element an empty one gets.
template <class Call>
int CreateFromResource(Call& call) {
    XMLObject* document = DocumentArgument(call, 1);
    ResourceFactory* factory = GetResourceFactory();
    if (document == nullptr) return call.ReturnBoolean(false);
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    const String name = QualifyResourceName(String::Wrap(call.Text(2)), instance != nullptr ? instance->GetModel() : nullptr);
    Resource* resource = factory != nullptr ? factory->GetResource(kResourceTypeXML, name) : nullptr;
    bool isParsed = false;
    if (resource != nullptr) {
        ForgetHandlesUnder(document, true);
        isParsed = document->CreateFromTemplate(resource);
        resource->Release();
    }
    AddDefaultRoot(*document);
    return call.ReturnBoolean(isParsed);
}

// xml.newInstance ( ): a new document holding the default root element, owned by the handle table (freed when
// the outermost AI call ends); nil when memory or the handle table is exhausted.
template <class Call>
int NewXMLInstance(Call& call) {
    return DataPackage::ReturnNewInstance<XMLObject>(call, kAIHandleKindXMLObject, AddDefaultRoot);
}

// xml.copy ( hXML, hXMLToCopy ): the first document's tree becomes a deep copy of the second's (no default
// root element); its template, receive status and error record stay. A document copied onto itself stays as
// it is.
template <class Call>
int CopyXML(Call& call) {
    XMLObject* document = DocumentArgument(call, 1);
    const XMLObject* source = DocumentArgument(call, 2);
    if (document == nullptr || source == nullptr || document == source) return call.ReturnNothing();
    ForgetHandlesUnder(document, true);
    document->Copy(source);
    return call.ReturnNothing();
}

const ScriptAPIFunction kXMLFunctions[] = {
    {"getRootElement", Shared<GetRootElement<ScriptCall>>, "hXMLElement", "hXML", "", 0},
    {"getElementName", Shared<GetElementName<ScriptCall>>, "sName", "hXMLElement", "", 0},
    {"setElementName", Shared<SetElementName<ScriptCall>>, "", "hXMLElement, sName", "", 0},
    {"getElementValue", Shared<GetElementValue<ScriptCall>>, "sValue", "hXMLElement", "", 0},
    {"setElementValue", Shared<SetElementValue<ScriptCall>>, "", "hXMLElement, sValue", "", 0},
    {"getElementChildCount", Shared<GetElementChildCount<ScriptCall>>, "nCount", "hXMLElement", "", 0},
    {"getElementChildAt", Shared<GetElementChildAt<ScriptCall>>, "hXMLElement", "hXMLElement, nChild", "", 0},
    {"getElementAttributeCount", Shared<GetElementAttributeCount<ScriptCall>>, "nCount", "hXMLElement", "", 0},
    {"getElementAttributeAt", Shared<GetElementAttributeAt<ScriptCall>>, "hXMLAttribute",
     "hXMLElement, nAttribute", "", 0},
    {"getElementAttributeWithName", Shared<GetElementAttributeWithName<ScriptCall>>, "hXMLAttribute",
     "hXMLElement, sName", "", 0},
    {"getElementParent", Shared<GetElementParent<ScriptCall>>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChild", Shared<GetElementFirstChild<ScriptCall>>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementNextSibling", Shared<GetElementNextSibling<ScriptCall>>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChildWithName", Shared<GetElementFirstChildWithName<ScriptCall>>, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"getElementNextSiblingWithName", Shared<GetElementNextSiblingWithName<ScriptCall>>, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"appendElementChild", Shared<AppendElementChild<ScriptCall>>, "hXMLElement", "hXMLElement, sName, sValue",
     "", 0},
    {"insertElementChildAt", Shared<InsertElementChildAt<ScriptCall>>, "hXMLElement",
     "hXMLElement, nIndex, sName, sValue", "", 0},
    {"appendElementChildElement", Shared<AppendElementChildElement<ScriptCall>>, "hXMLElement",
     "hXMLElement, hChild", "", 0},
    {"insertElementChildElementAt", Shared<InsertElementChildElementAt<ScriptCall>>, "hXMLElement",
     "hXMLElement, nIndex, hChild", "", 0},
    {"removeElementChildAt", Shared<RemoveElementChildAt<ScriptCall>>, "", "hXMLElement, nIndex", "", 0},
    {"removeElementChild", Shared<RemoveElementChild<ScriptCall>>, "", "hXMLElement, hChild", "", 0},
    {"appendElementAttribute", Shared<AppendElementAttribute<ScriptCall>>, "hXMLAttribute",
     "hXMLElement, sName, sValue", "", 0},
    {"removeElementAttributeAt", Shared<RemoveElementAttributeAt<ScriptCall>>, "", "hXMLElement, nIndex", "", 0},
    {"removeElementAttribute", Shared<RemoveElementAttribute<ScriptCall>>, "", "hXMLElement, hAttribute", "", 0},
    {"getAttributeName", Shared<GetAttributeName<ScriptCall>>, "sName", "hXMLAttribute", "", 0},
    {"setAttributeName", Shared<SetAttributeName<ScriptCall>>, "", "hXMLAttribute, sName", "", 0},
    {"getAttributeValue", Shared<GetAttributeValue<ScriptCall>>, "sValue", "hXMLAttribute", "", 0},
    {"setAttributeValue", Shared<SetAttributeValue<ScriptCall>>, "", "hXMLAttribute, sValue", "", 0},
    {"empty", Shared<EmptyXML<ScriptCall>>, "", "hXML", "", 0},
    {"toString", Shared<ToString<ScriptCall>>, "sValue", "hXMLElement", "", 0},
    {"createFromString", Shared<CreateFromString<ScriptCall>>, "bOK", "hXML, sValue", "", 0},
    {"createFromResource", Shared<CreateFromResource<ScriptCall>>, "bOK", "hXML, sName", "", 0},
    {"send", Shared<XMLPackage::Send<ScriptCall>>, "bOK", "hXML, sURI", "", 0},
    {"receive", Shared<XMLPackage::Receive<ScriptCall>>, "bOK", "hXML, sURI, sOptionalHeader", "", 0},
    {"getSendStatus", Shared<XMLPackage::GetSendStatus<ScriptCall>>, "nStatus", "hXML", "", 0},
    {"getReceiveStatus", Shared<XMLPackage::GetReceiveStatus<ScriptCall>>, "nStatus", "hXML", "", 0},
    {"newInstance", Shared<NewXMLInstance<ScriptCall>>, "hXML", "", "", 0},
    {"copy", Shared<CopyXML<ScriptCall>>, "", "hXML, hXMLToCopy", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPINative kXMLNatives[] = {
    {AISlot::kXMLGetRootElement, Native<GetRootElement<NativeCall>>},
    {AISlot::kXMLGetElementName, Native<GetElementName<NativeCall>>},
    {AISlot::kXMLGetElementValue, Native<GetElementValue<NativeCall>>},
    {AISlot::kXMLGetElementChildCount, Native<GetElementChildCount<NativeCall>>},
    {AISlot::kXMLGetElementChildAt, Native<GetElementChildAt<NativeCall>>},
    {AISlot::kXMLGetElementAttributeCount, Native<GetElementAttributeCount<NativeCall>>},
    {AISlot::kXMLGetElementAttributeAt, Native<GetElementAttributeAt<NativeCall>>},
    {AISlot::kXMLGetElementParent, Native<GetElementParent<NativeCall>>},
    {AISlot::kXMLGetElementFirstChild, Native<GetElementFirstChild<NativeCall>>},
    {AISlot::kXMLGetElementNextSibling, Native<GetElementNextSibling<NativeCall>>},
    {AISlot::kXMLAppendElementChildElement, Native<AppendElementChildElement<NativeCall>>},
    {AISlot::kXMLInsertElementChildElementAt, Native<InsertElementChildElementAt<NativeCall>>},
    {AISlot::kXMLRemoveElementChildAt, Native<RemoveElementChildAt<NativeCall>>},
    {AISlot::kXMLRemoveElementChild, Native<RemoveElementChild<NativeCall>>},
    {AISlot::kXMLRemoveElementAttributeAt, Native<RemoveElementAttributeAt<NativeCall>>},
    {AISlot::kXMLRemoveElementAttribute, Native<RemoveElementAttribute<NativeCall>>},
    {AISlot::kXMLGetAttributeName, Native<GetAttributeName<NativeCall>>},
    {AISlot::kXMLGetAttributeValue, Native<GetAttributeValue<NativeCall>>},
    {AISlot::kXMLEmpty, Native<EmptyXML<NativeCall>>},
    {AISlot::kXMLToString, Native<ToString<NativeCall>>},
    {AISlot::kXMLGetSendStatus, Native<XMLPackage::GetSendStatus<NativeCall>>},
    {AISlot::kXMLGetReceiveStatus, Native<XMLPackage::GetReceiveStatus<NativeCall>>},
    {AISlot::kXMLNewInstance, Native<NewXMLInstance<NativeCall>>},
    {AISlot::kXMLCopy, Native<CopyXML<NativeCall>>},
    // Editing, loading and exchange.
    {AISlot::kXMLSetElementName, Native<SetElementName<NativeCall>>},
    {AISlot::kXMLSetElementValue, Native<SetElementValue<NativeCall>>},
    {AISlot::kXMLGetElementAttributeWithName, Native<GetElementAttributeWithName<NativeCall>>},
    {AISlot::kXMLGetElementFirstChildWithName, Native<GetElementFirstChildWithName<NativeCall>>},
    {AISlot::kXMLGetElementNextSiblingWithName, Native<GetElementNextSiblingWithName<NativeCall>>},
    {AISlot::kXMLAppendElementChild, Native<AppendElementChild<NativeCall>>},
    {AISlot::kXMLInsertElementChildAt, Native<InsertElementChildAt<NativeCall>>},
    {AISlot::kXMLAppendElementAttribute, Native<AppendElementAttribute<NativeCall>>},
    {AISlot::kXMLSetAttributeName, Native<SetAttributeName<NativeCall>>},
    {AISlot::kXMLSetAttributeValue, Native<SetAttributeValue<NativeCall>>},
    {AISlot::kXMLCreateFromString, Native<CreateFromString<NativeCall>>},
    {AISlot::kXMLSend, Native<XMLPackage::Send<NativeCall>>},
    {AISlot::kXMLReceive, Native<XMLPackage::Receive<NativeCall>>},
    {AISlot::kXMLCreateFromResource, Native<CreateFromResource<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_XML::AIScriptAPI_XML() : StaticScriptAPIPackage("xml", kXMLFunctions, kScriptAPINoConstants, kXMLNatives) {}

AIScriptAPI_XML& AIScriptAPI_XML::GetInstance() {
    static AIScriptAPI_XML instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
