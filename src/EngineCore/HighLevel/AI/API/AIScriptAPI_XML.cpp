// The xml package: documents, their elements and attributes, their text, and the package's table.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"

#include <new>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XMLFunctions.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using XMLPackage::DocumentArgument;

// The name of the element that a document left without any top-level node receives.
const char* const kDefaultRootName = "xml";

XMLNode* ElementArgument(lua_State* state, int index) {
    return GetScriptHandleObject<XMLNode>(state, index, kAIHandleKindXMLElement);
}

XMLAttribute* AttributeArgument(lua_State* state, int index) {
    return GetScriptHandleObject<XMLAttribute>(state, index, kAIHandleKindXMLAttribute);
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

// Pushes the text, or "" for none.
int PushText(lua_State* state, const String* text) {
    if (text == nullptr) {
        lua_pushstring(state, "");
    } else {
        PushScriptString(state, *text);
    }
    return 1;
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
int GetRootElement(lua_State* state) {
    const XMLObject* document = DocumentArgument(state, 1);
    return PushElement(state, document != nullptr ? document->GetRootElement() : nullptr);
}

// xml.getElementName ( hXMLElement ), getElementValue: "" for none.
int GetElementName(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    return PushText(state, element != nullptr ? &element->GetName() : nullptr);
}

int GetElementValue(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    return PushText(state, element != nullptr ? &element->GetValue() : nullptr);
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
int GetElementChildCount(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    lua_pushnumber(state, element != nullptr ? element->GetChildCount() : 0);
    return 1;
}

// xml.getElementChildAt ( hXMLElement, nChild ): nil outside 0 .. count - 1.
int GetElementChildAt(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    uint32_t index;
    return PushElement(state, element != nullptr && ReadScriptIndex(state, 2, element->GetChildCount(), index)
                                  ? element->GetChild(index)
                                  : nullptr);
}

// xml.getElementAttributeCount ( hXMLElement ).
int GetElementAttributeCount(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    lua_pushnumber(state, element != nullptr ? element->GetAttributeCount() : 0);
    return 1;
}

// xml.getElementAttributeAt ( hXMLElement, nAttribute ): nil outside the range.
int GetElementAttributeAt(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    uint32_t index;
    XMLAttribute* attribute = element != nullptr && ReadScriptIndex(state, 2, element->GetAttributeCount(), index)
                                  ? element->GetAttribute(index)
                                  : nullptr;
    PushScriptHandle(state, kAIHandleKindXMLAttribute, attribute);
    return 1;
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
int GetElementParent(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    XMLNode* parent = element != nullptr ? element->GetParent() : nullptr;
    return PushElement(state, parent != nullptr && parent->GetType() == kXMLNodeElement ? parent : nullptr);
}

// xml.getElementFirstChild ( hXMLElement ): the first child of any kind.
int GetElementFirstChild(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    return PushElement(state, element != nullptr ? element->FindChild(nullptr) : nullptr);
}

// xml.getElementNextSibling ( hXMLElement ).
int GetElementNextSibling(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    return PushElement(state, element != nullptr ? element->GetNextSibling(nullptr) : nullptr);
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
int AppendElementChildElement(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    const XMLNode* source = ElementArgument(state, 2);
    return PushElement(state, element != nullptr && source != nullptr ? element->AppendChildCopy(source) : nullptr);
}

// xml.insertElementChildElementAt ( hXMLElement, nIndex, hChild ): a deep copy placed as insertElementChildAt
// places a new element.
int InsertElementChildElementAt(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    const XMLNode* source = ElementArgument(state, 3);
    if (element == nullptr || source == nullptr) return PushElement(state, nullptr);
    const uint32_t index = static_cast<uint32_t>(ReadScriptInteger(state, 2));
    return PushElement(state, element->InsertChildCopyBefore(element->GetChild(index), source));
}

// xml.removeElementChildAt ( hXMLElement, nIndex ): the child and its subtree are freed, and every handle on
// them becomes invalid.
int RemoveElementChildAt(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    uint32_t index;
    if (element == nullptr || !ReadScriptIndex(state, 2, element->GetChildCount(), index)) return 0;
    ForgetHandlesUnder(element->GetChild(index), false);
    element->RemoveChildAt(index);
    return 0;
}

// xml.removeElementChild ( hXMLElement, hChild ): only a direct child.
int RemoveElementChild(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    XMLNode* child = ElementArgument(state, 2);
    if (element == nullptr || child == nullptr || element->GetChildIndex(child) < 0) return 0;
    ForgetHandlesUnder(child, false);
    element->RemoveChild(child);
    return 0;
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
int RemoveElementAttributeAt(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    uint32_t index;
    if (element != nullptr && ReadScriptIndex(state, 2, element->GetAttributeCount(), index)) {
        RemoveAttributeAt(*element, index);
    }
    return 0;
}

// xml.removeElementAttribute ( hXMLElement, hAttribute ): only an attribute of that element.
int RemoveElementAttribute(lua_State* state) {
    XMLNode* element = ElementArgument(state, 1);
    const XMLAttribute* attribute = AttributeArgument(state, 2);
    if (element == nullptr || attribute == nullptr) return 0;
    for (uint32_t i = 0; i < element->GetAttributeCount(); ++i) {
        if (element->GetAttribute(i) != attribute) continue;
        RemoveAttributeAt(*element, i);
        break;
    }
    return 0;
}

// xml.getAttributeName ( hXMLAttribute ), getAttributeValue: "" for none.
int GetAttributeName(lua_State* state) {
    const XMLAttribute* attribute = AttributeArgument(state, 1);
    return PushText(state, attribute != nullptr ? &attribute->GetName() : nullptr);
}

int GetAttributeValue(lua_State* state) {
    const XMLAttribute* attribute = AttributeArgument(state, 1);
    return PushText(state, attribute != nullptr ? &attribute->GetValue() : nullptr);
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
int Empty(lua_State* state) {
    XMLObject* document = DocumentArgument(state, 1);
    if (document == nullptr) return 0;
    ForgetHandlesUnder(document, true);
    document->Clear();
    AddDefaultRoot(*document);
    return 0;
}

// Whether the byte is one that the text of toString loses at its ends (tabs stay).
bool IsTrimmed(char c) { return c == '\r' || c == '\n' || c == ' '; }

// xml.toString ( hXMLElement ): the node and its subtree in the default format, without CR, LF and blanks at
// either end.
int ToString(lua_State* state) {
    const XMLNode* element = ElementArgument(state, 1);
    if (element == nullptr) {
        lua_pushstring(state, "");
        return 1;
    }
    const String text = element->ToString(&GetDefaultXMLFormat());
    const char* bytes = text.GetBuffer();
    uint32_t start = 0;
    uint32_t end = text.GetLength();
    while (start < end && IsTrimmed(bytes[start])) ++start;
    while (end > start && IsTrimmed(bytes[end - 1])) --end;
    lua_pushlstring(state, end > start ? bytes + start : "", end - start);
    return 1;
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
int NewInstance(lua_State* state) {
    AIEngine* engine = CurrentGameAIEngine();
    void* block = engine != nullptr ? Memory::Alloc(sizeof(XMLObject), kMemoryTagAI, __FILE__, __LINE__) : nullptr;
    if (block == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    XMLObject* document = new (block) XMLObject();
    AddDefaultRoot(*document);
    const int32_t handle = engine->CreateHandle(kAIHandleKindXMLObject, document, true);
    if (handle <= 0) {
        document->~XMLObject();
        Memory::Free(block, sizeof(XMLObject));
        lua_pushnil(state);
        return 1;
    }
    lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
    return 1;
}

// xml.copy ( hXML, hXMLToCopy ): the first document's tree becomes a deep copy of the second's (no default
// root element); its template, receive status and error record stay. A document copied onto itself stays as
// it is.
int Copy(lua_State* state) {
    XMLObject* document = DocumentArgument(state, 1);
    const XMLObject* source = DocumentArgument(state, 2);
    if (document == nullptr || source == nullptr || document == source) return 0;
    ForgetHandlesUnder(document, true);
    document->Copy(source);
    return 0;
}

const ScriptAPIFunction kFunctions[] = {
    {"getRootElement", GuardedScriptFunction<GetRootElement>, "hXMLElement", "hXML", "", 0},
    {"getElementName", GuardedScriptFunction<GetElementName>, "sName", "hXMLElement", "", 0},
    {"setElementName", GuardedScriptFunction<SetElementName>, "", "hXMLElement, sName", "", 0},
    {"getElementValue", GuardedScriptFunction<GetElementValue>, "sValue", "hXMLElement", "", 0},
    {"setElementValue", GuardedScriptFunction<SetElementValue>, "", "hXMLElement, sValue", "", 0},
    {"getElementChildCount", GuardedScriptFunction<GetElementChildCount>, "nCount", "hXMLElement", "", 0},
    {"getElementChildAt", GuardedScriptFunction<GetElementChildAt>, "hXMLElement", "hXMLElement, nChild", "", 0},
    {"getElementAttributeCount", GuardedScriptFunction<GetElementAttributeCount>, "nCount", "hXMLElement", "", 0},
    {"getElementAttributeAt", GuardedScriptFunction<GetElementAttributeAt>, "hXMLAttribute",
     "hXMLElement, nAttribute", "", 0},
    {"getElementAttributeWithName", GuardedScriptFunction<GetElementAttributeWithName>, "hXMLAttribute",
     "hXMLElement, sName", "", 0},
    {"getElementParent", GuardedScriptFunction<GetElementParent>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChild", GuardedScriptFunction<GetElementFirstChild>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementNextSibling", GuardedScriptFunction<GetElementNextSibling>, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChildWithName", GuardedScriptFunction<GetElementFirstChildWithName>, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"getElementNextSiblingWithName", GuardedScriptFunction<GetElementNextSiblingWithName>, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"appendElementChild", GuardedScriptFunction<AppendElementChild>, "hXMLElement", "hXMLElement, sName, sValue",
     "", 0},
    {"insertElementChildAt", GuardedScriptFunction<InsertElementChildAt>, "hXMLElement",
     "hXMLElement, nIndex, sName, sValue", "", 0},
    {"appendElementChildElement", GuardedScriptFunction<AppendElementChildElement>, "hXMLElement",
     "hXMLElement, hChild", "", 0},
    {"insertElementChildElementAt", GuardedScriptFunction<InsertElementChildElementAt>, "hXMLElement",
     "hXMLElement, nIndex, hChild", "", 0},
    {"removeElementChildAt", GuardedScriptFunction<RemoveElementChildAt>, "", "hXMLElement, nIndex", "", 0},
    {"removeElementChild", GuardedScriptFunction<RemoveElementChild>, "", "hXMLElement, hChild", "", 0},
    {"appendElementAttribute", GuardedScriptFunction<AppendElementAttribute>, "hXMLAttribute",
     "hXMLElement, sName, sValue", "", 0},
    {"removeElementAttributeAt", GuardedScriptFunction<RemoveElementAttributeAt>, "", "hXMLElement, nIndex", "", 0},
    {"removeElementAttribute", GuardedScriptFunction<RemoveElementAttribute>, "", "hXMLElement, hAttribute", "", 0},
    {"getAttributeName", GuardedScriptFunction<GetAttributeName>, "sName", "hXMLAttribute", "", 0},
    {"setAttributeName", GuardedScriptFunction<SetAttributeName>, "", "hXMLAttribute, sName", "", 0},
    {"getAttributeValue", GuardedScriptFunction<GetAttributeValue>, "sValue", "hXMLAttribute", "", 0},
    {"setAttributeValue", GuardedScriptFunction<SetAttributeValue>, "", "hXMLAttribute, sValue", "", 0},
    {"empty", GuardedScriptFunction<Empty>, "", "hXML", "", 0},
    {"toString", GuardedScriptFunction<ToString>, "sValue", "hXMLElement", "", 0},
    {"createFromString", GuardedScriptFunction<CreateFromString>, "bOK", "hXML, sValue", "", 0},
    {"createFromResource", GuardedScriptFunction<CreateFromResource>, "bOK", "hXML, sName", "", 0},
    {"send", GuardedScriptFunction<XMLPackage::Send>, "bOK", "hXML, sURI", "", 0},
    {"receive", GuardedScriptFunction<XMLPackage::Receive>, "bOK", "hXML, sURI, sOptionalHeader", "", 0},
    {"getSendStatus", GuardedScriptFunction<XMLPackage::GetSendStatus>, "nStatus", "hXML", "", 0},
    {"getReceiveStatus", GuardedScriptFunction<XMLPackage::GetReceiveStatus>, "nStatus", "hXML", "", 0},
    {"newInstance", GuardedScriptFunction<NewInstance>, "hXML", "", "", 0},
    {"copy", GuardedScriptFunction<Copy>, "", "hXML, hXMLToCopy", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_XML::AIScriptAPI_XML() : StaticScriptAPIPackage("xml", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_XML& AIScriptAPI_XML::GetInstance() {
    static AIScriptAPI_XML instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
