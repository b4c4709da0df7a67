// Node of the engine's XML tree: a name, a kind, one text value, an ordered attribute list and an ordered
// child list, with the look-ups, edits, copies, text output and parsing steps that work on it.
//
// Memory contract: nodes and attributes are single Memory::Alloc blocks under kMemoryTagXML, made by
// XMLNode::Create / XMLNode::CreateAttribute and given back by XMLNode::Destroy / XMLNode::DestroyAttribute.
// Both lists are Arrays under kMemoryTagXML (no storage until the first element; growth from 4, doubling up
// to 1024, then by 1024). A node owns its attributes and children: clearing or destroying it destroys them,
// without recursion, so trees of any depth are safe to free, copy and write. A detached node (made by Create
// or handed out by DetachChild) belongs to the caller. Attaching a node that already has a parent does not
// detach it from the first one: attach only detached nodes, and never a node above the receiver.
//
// Threads: no locks; one tree is used by one thread at a time. Writing with the default format changes its
// depth field while the call runs, so the default format is used by one thread at a time.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// Kind of a node; every new node is an element.
enum XMLNodeType : uint16_t {
    kXMLNodeElement = 1,
    kXMLNodeProcessingInstruction = 2,  // name: the target; attributes: its pseudo-attributes
    kXMLNodeComment = 3,                // name "#COMMENT"
    kXMLNodeCData = 4,                  // name "#CDATA"; the value is raw
    kXMLNodeDocType = 5,                // name "#DOCTYPE"; the value is the text between "<!DOCTYPE" and ">"
    kXMLNodeDocument = 6,
};

// Layout of written text: CR LF line breaks and one tab per level when lineBreaks is set; element and
// attribute values escaped when escapeEntities is set and entities is not null.
struct XMLFormat {
    uint8_t lineBreaks;
    uint8_t escapeEntities;
    char quote;  // around non-empty attribute values
    const XMLEntityTable* entities;
    uint32_t depth;  // current indentation level; raised and lowered while a tree is written

    // Line breaks and escaping on, double quote, the global entity table, depth 0.
    XMLFormat();
};

// The one process-wide format that every document output uses.
XMLFormat& GetDefaultXMLFormat();

class XMLDoc;
class XMLNode;
class XMLTextSink;
struct XMLParseState;

// A name and a value, owned by the node whose list holds it.
class XMLAttribute {
public:
    const String& GetName() const { return m_name; }
    const String& GetValue() const { return m_value; }
    // Null gives the empty text.
    void SetName(const char* name) { m_name = name; }
    void SetValue(const char* value) { m_value = value; }

    // The attribute as written in a start tag, always ending with a blank: name="value" , or name="" for an
    // empty value whatever the quote; the empty text when name and value are both empty. A null format means
    // no escaping and the double quote.
    String ToString(const XMLFormat* format) const;

private:
    friend class XMLNode;
    friend class XMLParser;

    String m_name;
    String m_value;
};

typedef Array<XMLNode*, kMemoryTagXML> XMLNodeArray;
typedef Array<XMLAttribute*, kMemoryTagXML> XMLAttributeArray;

class XMLNode {
public:
    // --- Construction and destruction ---
    // A detached element with the given name and value (null: empty); null when out of memory.
    static XMLNode* Create(const char* name, const char* value);
    // Destroys the node with its subtree and frees it; null is ignored. The node must be detached.
    static void Destroy(XMLNode* node);
    // A detached attribute (null texts: empty); null when out of memory.
    static XMLAttribute* CreateAttribute(const char* name, const char* value);
    static void DestroyAttribute(XMLAttribute* attribute);

    XMLNode();
    ~XMLNode();
    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;

    // Destroys every attribute and child and frees both lists; name, value, type and parent stay.
    void Clear();

    // --- Own fields ---
    const String& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    const String& GetValue() const { return m_value; }
    // The value becomes the text, or empty when the text holds only blanks, tabs, CR and LF.
    void SetTextValue(const char* text);
    XMLNodeType GetType() const { return static_cast<XMLNodeType>(m_type); }
    void SetType(XMLNodeType type) { m_type = type; }

    // --- Reading the tree (texts: "" for an empty one, null for absence; names compared exactly, an empty
    // name equal to null and "") ---
    XMLNode* GetParent() const { return m_parent; }
    uint32_t GetChildCount() const { return m_children.GetCount(); }
    uint32_t GetAttributeCount() const { return m_attributes.GetCount(); }
    // Null when the index is not below the count.
    XMLNode* GetChild(uint32_t index) const { return index < m_children.GetCount() ? m_children[index] : nullptr; }
    XMLAttribute* GetAttribute(uint32_t index) const {
        return index < m_attributes.GetCount() ? m_attributes[index] : nullptr;
    }
    XMLNode* GetFirstChild() const;
    XMLNode* GetLastChild() const;
    const XMLNodeArray& GetChildren() const { return m_children; }
    // Index in the child list, -1 when the node is not a child.
    int32_t GetChildIndex(const XMLNode* node) const;
    // With a null or empty name the first child whatever its name; otherwise the first child of that name.
    XMLNode* FindChild(const char* name) const;
    // The first child (attribute) of that name; a null or empty name finds the first unnamed one.
    XMLNode* GetChildByName(const char* name) const;
    XMLAttribute* FindAttribute(const char* name) const;
    // With a null or empty name the node's own value; otherwise the value of the first attribute of that
    // name, null when there is none.
    const char* GetAttributeValue(const char* name) const;
    // The same text converted (at most 16 characters as a decimal float, leading blanks skipped; or base 10
    // saturated to 32 bits); out is 0 when the attribute is absent.
    const char* GetAttributeValueAsFloat(const char* name, float& out) const;
    const char* GetAttributeValueAsInt(const char* name, int32_t& out) const;
    // Value of the first child of that name; null when there is none.
    const char* GetChildValue(const char* name) const;
    // The named attribute (its value) of the first child of that name only.
    const char* GetChildAttributeValue(const char* childName, const char* attributeName) const;
    XMLAttribute* FindChildAttribute(const char* childName, const char* attributeName) const;
    // The next node in the parent's list; with a non-empty name the next one of that name (unnamed siblings
    // never match). Null at the end of the list and for a node without parent.
    XMLNode* GetNextSibling(const char* name) const;
    uint32_t CountChildrenByName(const char* name) const;
    // Pointers only: the tree keeps ownership.
    XMLNodeArray GetChildrenByName(const char* name) const;
    XMLAttributeArray GetAttributesByName(const char* name) const;
    // First node of that name below this one, depth first in document order (a child, then its subtree,
    // then the next child).
    XMLNode* FindDescendant(const char* name) const;
    // Nodes below this one at every level.
    uint32_t GetDescendantCount() const;
    // Element without children: its value (escaped when the format asks for it); element with children: the
    // texts of the children taken with the default format, its own value ignored; CDATA: the raw value;
    // document: the texts of its children with this format; "" for every other kind.
    String GetText(XMLFormat* format) const;
    // GetText of the first child of that name; "" when there is none.
    String GetChildText(const char* name, XMLFormat* format) const;
    // "" for a node without parent or below the document; otherwise the parent's path, "/", one more "/" per
    // earlier sibling of the same name (of any name for an unnamed node), and the name.
    String GetPath() const;
    // The node that GetPath names, taken from this node: every name is preceded by k slashes and is the
    // k-th child of that name (k = 0 counts as 1); trailing slashes without a name give the k-th child when
    // it is unnamed. An empty path gives this node; null when a step finds nothing.
    XMLNode* FindByPath(const char* path) const;

    // --- Changing the tree ---
    // Every operation that adds a child refuses (null) while this node's value is non-empty, except a
    // replacement in place. A refused or failed attach leaves the tree as it was; a node the operation
    // created for it is destroyed, a node the caller passed stays the caller's.
    XMLNode* AppendChild(const char* name, const char* value);
    XMLNode* AppendChildNode(XMLNode* node);
    // Before (after) the reference; a null reference or one that is not a child appends.
    XMLNode* InsertChildBefore(XMLNode* reference, XMLNode* node);
    XMLNode* InsertChildAfter(XMLNode* reference, XMLNode* node);
    // The same with a new deep copy of the source.
    XMLNode* AppendChildCopy(const XMLNode* source);
    XMLNode* AppendDeepCopy(const XMLNode* source) { return AppendChildCopy(source); }
    XMLNode* InsertChildCopyBefore(XMLNode* reference, const XMLNode* source);
    XMLNode* InsertChildCopyAfter(XMLNode* reference, const XMLNode* source);
    // When old is a child the node takes its place and old is destroyed (a null node only removes old);
    // otherwise the node is appended. Returns the node placed, or null.
    XMLNode* ReplaceChild(XMLNode* old, XMLNode* node);
    XMLNode* ReplaceChildWithCopy(XMLNode* old, const XMLNode* source);
    // Destroys the child at the index (nothing past the count); true.
    bool RemoveChildAt(uint32_t index);
    // Destroys the node when it is a child (true); false otherwise, and nothing is touched.
    bool RemoveChild(XMLNode* node);
    // Takes the node out of the list without destroying it: it becomes detached and the caller's. Null when
    // it is not a child.
    XMLNode* DetachChild(XMLNode* node);
    // Appends a new attribute (duplicates of a name allowed); null when out of memory.
    XMLAttribute* AppendAttribute(const char* name, const char* value);
    // Appends a detached record, which this node then owns; null (the caller keeps it) on failure.
    XMLAttribute* AppendAttributeRecord(XMLAttribute* attribute);
    // Replaces the value of the first attribute of that name, else appends one.
    XMLAttribute* SetAttribute(const char* name, const char* value);
    XMLAttribute* SetAttributeInt(const char* name, int32_t value);    // "%d"
    XMLAttribute* SetAttributeFloat(const char* name, float value);    // "%f"
    bool RemoveAttributeAt(uint32_t index);
    bool RemoveAttribute(XMLAttribute* attribute);
    // Takes the record out of the list without destroying it; null when it is not in the list.
    XMLAttribute* DetachAttribute(XMLAttribute* attribute);
    // This node becomes a deep copy of the source: name, value (empty when only blanks, tabs, CR and LF),
    // kind, attributes and children; the children of a node that has a value are not copied. This node
    // keeps its own parent link (a new copy stays detached until it is attached). The source may lie in
    // this node's own tree.
    void CopyFrom(const XMLNode* source);
    void AssignTree(const XMLNode* source) { CopyFrom(source); }
    // The same without the children.
    void CopyWithoutChildren(const XMLNode* source);

    // --- Text output ---
    // The node and its subtree as XML text. A null format writes without line breaks and escaping.
    String ToString(XMLFormat* format) const;
    // The same text appended to the sink (marked failed when memory ran out), without the copy into a String.
    void AppendText(XMLFormat* format, XMLTextSink& sink) const;

    // --- Parsing (the document receives errors and progress; a null state means the document's own
    // options). Each returns the position where it stopped, or null on failure. ---
    // One element into this node (attributes and children replaced); at an end tag "</" with no element
    // before it, that position and this node stays unnamed.
    const char* ParseElement(const char* text, XMLDoc* document, const XMLParseState* state);
    // A run of processing instructions, comments, CDATA sections and DOCTYPE declarations; they go to this
    // node's parent (the document when there is none), instructions always to the document. ended is set
    // when a comment, CDATA section or DOCTYPE was attached inside an element, which ends the run.
    const char* ParseMisc(bool& ended, const char* text, XMLDoc* document, const XMLParseState* state);
    // Attributes up to "/" or ">".
    const char* ParseAttributes(const char* text, XMLDoc* document, const XMLParseState* state);
    // Attributes of a processing instruction, up to end.
    const char* ParseInstructionAttributes(const char* text, const char* end, XMLDoc* document,
                                           const XMLParseState* state);
    // One instruction from "<?" to "?>"; it is attached to the document.
    const char* ParseProcessingInstruction(const char* text, XMLDoc* document, const XMLParseState* state);
    // One comment, CDATA section or DOCTYPE at text, attached as ParseMisc attaches it.
    const char* ParseComment(const char* text, XMLDoc* document, const XMLParseState* state);
    const char* ParseCData(const char* text, XMLDoc* document, const XMLParseState* state);
    const char* ParseDocType(const char* text, XMLDoc* document, const XMLParseState* state);

private:
    friend class XMLParser;
    friend class XMLWriter;

    // Attaches at the index (count: append) under the value rule; false, with nothing changed, when refused
    // or when the list cannot grow.
    bool Attach(XMLNode* node, uint32_t index);
    // Destroys the attributes and the subtree iteratively and frees both lists.
    void DestroyContent();
    // Name, value, kind and attributes of the source (steps shared by both copies).
    void CopyOwnFields(const XMLNode* source);
    // A new detached deep copy of the source, or null.
    static XMLNode* CreateCopy(const XMLNode* source);
    uint32_t FindAttributeIndex(const XMLAttribute* attribute) const;

    String m_name;
    uint16_t m_type;
    XMLNode* m_parent;  // never owning; null for a detached node and for the document
    XMLAttributeArray m_attributes;
    XMLNodeArray m_children;
    String m_value;
};

}  // namespace EngineCore
}  // namespace Nalvora
