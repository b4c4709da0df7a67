// XML node lifecycle and the read-only look-ups of the tree: children, attributes, values, descendants and
// paths.
#include "EngineCore/HighLevel/XML/XMLNode.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/XML/XMLTextSink.h"
#include "EngineCore/HighLevel/XML/XMLWalkStack.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Whether the name is exactly the `length` bytes of the text (the empty name for 0).
inline bool HasName(const String& name, const char* text, uint32_t length) {
    // The length test runs first, so memcmp compares only equally long texts. For length 0 it is
    // skipped altogether, which lets callers pass a null text to mean the unnamed entry.
    return name.GetLength() == length && (length == 0 || std::memcmp(name.GetBuffer(), text, length) == 0);
}

// Position in a depth-first walk: the node and the index of its next child to visit.
struct WalkFrame {
    const XMLNode* node;
    // Advanced before the walk goes down into that child, so a frame that comes back to the top
    // continues with the following sibling.
    uint32_t next;
};

// Visits every node below root in document order (a node before its subtree, its subtree before the next
// sibling) until visit returns true; returns that node, or null. Iterative, so any depth is safe. When the
// walk stack cannot grow, the subtree that needed it is skipped.
template <typename Visit>
const XMLNode* WalkDescendants(const XMLNode* root, Visit visit) {
    // A leaf has nothing to visit, so the stack is not used. The root itself is never handed to
    // visit, only what lies below it.
    if (root->GetChildCount() == 0) return nullptr;
    XMLWalkStack<WalkFrame> stack;
    if (!stack.Push(WalkFrame{root, 0})) return nullptr;
    while (!stack.IsEmpty()) {
        WalkFrame& top = stack.Top();
        if (top.next >= top.node->GetChildCount()) {
            stack.Pop();
            continue;
        }
        // For a root with children a and c, where a holds b: a is visited and its frame pushed, b
        // is visited, the frame of a runs out and is popped, and the root's frame, already at
        // index 1, yields c.
        const XMLNode* child = top.node->GetChild(top.next++);
        if (visit(child)) return child;
        // Only children that have children of their own get a frame, so the stack holds at most
        // one frame per level. The push may move the frames, so top must not be used after it.
        if (child->GetChildCount() > 0) stack.Push(WalkFrame{child, 0});
    }
    return nullptr;
}

// The text of a null or empty name is "".
inline bool IsNoName(const char* name) { return name == nullptr || name[0] == '\0'; }

}  // namespace

// --- Construction and destruction ---

XMLNode::XMLNode() : m_type(kXMLNodeElement), m_parent(nullptr) {}

// Neither reads the parent link nor takes the node out of its parent's list. DestroyContent
// depends on the first, since it destroys nodes whose link points to another waiting node; the
// second is why callers remove the pointer from the list beforehand.
XMLNode::~XMLNode() {
    DestroyContent();
    m_name.Empty();
    m_value.Empty();
}

// The value is stored as given, without the blank test of SetTextValue. A node created with the
// value " " therefore counts as having a value and refuses children.
XMLNode* XMLNode::Create(const char* name, const char* value) {
    XMLNode* node = Memory::New<XMLNode>(kMemoryTagXML);
    if (node == nullptr) return nullptr;
    node->m_name = name;
    node->m_value = value;
    return node;
}

void XMLNode::Destroy(XMLNode* node) {
    Memory::Delete(kMemoryTagXML, node);
}

XMLAttribute* XMLNode::CreateAttribute(const char* name, const char* value) {
    XMLAttribute* attribute = Memory::New<XMLAttribute>(kMemoryTagXML);
    if (attribute == nullptr) return nullptr;
    attribute->m_name = name;
    attribute->m_value = value;
    return attribute;
}

void XMLNode::DestroyAttribute(XMLAttribute* attribute) {
    Memory::Delete(kMemoryTagXML, attribute);
}

void XMLNode::Clear() { DestroyContent(); }

void XMLNode::DestroyContent() {
    for (uint32_t i = 0; i < m_attributes.GetCount(); ++i) DestroyAttribute(m_attributes[i]);
    m_attributes.Clear();
    // Nodes waiting to be destroyed are chained through their parent links, which they no longer need:
    // the subtree is freed without recursion and without allocating, whatever its depth.
    XMLNode* pending = nullptr;
    // Going backwards puts the first child at the head of the chain. With children a and c, where
    // a holds b, the chain starts as a, c; taking a puts b in front of c, so the nodes go in the
    // order a, b, c.
    for (uint32_t i = m_children.GetCount(); i-- > 0;) {
        m_children[i]->m_parent = pending;
        pending = m_children[i];
    }
    // From here on the chain is the only thing that refers to the former children.
    m_children.Clear();
    while (pending != nullptr) {
        XMLNode* node = pending;
        // The link has to be read before the node's children are chained in front of the rest, and
        // before the node is freed.
        pending = node->m_parent;
        for (uint32_t i = node->m_children.GetCount(); i-- > 0;) {
            node->m_children[i]->m_parent = pending;
            pending = node->m_children[i];
        }
        // Destroy runs the destructor, which calls DestroyContent again. With the list emptied
        // first, that call finds no children, so it neither recurses nor frees the nodes that are
        // still waiting in the chain.
        node->m_children.Clear();
        Destroy(node);  // childless now: its destructor frees only its own fields
    }
}

// Looks for the first character that is not blank. Once one is found the whole text is stored,
// surrounding blanks included: "  a " stays as it is, while " \n" leaves the value empty and so
// keeps the node open for children.
void XMLNode::SetTextValue(const char* text) {
    if (text != nullptr) {
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
                m_value = text;
                return;
            }
        }
    }
    m_value.Empty();
}

// --- Reading the tree ---

XMLNode* XMLNode::GetFirstChild() const { return GetChild(0); }

XMLNode* XMLNode::GetLastChild() const {
    // The empty case needs its own answer, because the unsigned count minus 1 would wrap around.
    return m_children.IsEmpty() ? nullptr : m_children[m_children.GetCount() - 1];
}

int32_t XMLNode::GetChildIndex(const XMLNode* node) const {
    for (uint32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children[i] == node) return static_cast<int32_t>(i);
    }
    return -1;
}

XMLNode* XMLNode::FindChild(const char* name) const {
    if (IsNoName(name)) return GetFirstChild();
    return GetChildByName(name);
}

// The name's length is measured once for the whole scan.
XMLNode* XMLNode::GetChildByName(const char* name) const {
    const uint32_t length = name != nullptr ? static_cast<uint32_t>(std::strlen(name)) : 0;
    for (uint32_t i = 0; i < m_children.GetCount(); ++i) {
        if (HasName(m_children[i]->m_name, name, length)) return m_children[i];
    }
    return nullptr;
}

// The first match wins. A node may carry several attributes of one name, and the later ones are
// reached only by index or through GetAttributesByName.
XMLAttribute* XMLNode::FindAttribute(const char* name) const {
    const uint32_t length = name != nullptr ? static_cast<uint32_t>(std::strlen(name)) : 0;
    for (uint32_t i = 0; i < m_attributes.GetCount(); ++i) {
        if (HasName(m_attributes[i]->m_name, name, length)) return m_attributes[i];
    }
    return nullptr;
}

// The result points into text held by the node or its attribute, so it must not be kept across a
// change of that value or the destruction of its owner.
const char* XMLNode::GetAttributeValue(const char* name) const {
    if (IsNoName(name)) return m_value.GetBuffer();
    const XMLAttribute* attribute = FindAttribute(name);
    return attribute != nullptr ? attribute->m_value.GetBuffer() : nullptr;
}

// The returned text tells an absent attribute (null) from one whose value converts to 0, as out is
// 0 in both cases.
const char* XMLNode::GetAttributeValueAsFloat(const char* name, float& out) const {
    out = 0.0f;
    const char* text = GetAttributeValue(name);
    if (text != nullptr) ParseFloat(text, 16, false, &out);
    return text;
}

const char* XMLNode::GetAttributeValueAsInt(const char* name, int32_t& out) const {
    out = 0;
    const char* text = GetAttributeValue(name);
    if (text != nullptr) {
        // Conversion stops at the first character that does not fit: "12px" gives 12 and "abc"
        // gives 0. Where long has 64 bits, the two limits below are what saturates, so
        // "3000000000" gives 2147483647; where it has 32 bits, strtol has already done so.
        long value = std::strtol(text, nullptr, 10);
        if (value > INT32_MAX) value = INT32_MAX;
        if (value < INT32_MIN) value = INT32_MIN;
        out = static_cast<int32_t>(value);
    }
    return text;
}

const char* XMLNode::GetChildValue(const char* name) const {
    const XMLNode* child = GetChildByName(name);
    return child != nullptr ? child->m_value.GetBuffer() : nullptr;
}

const char* XMLNode::GetChildAttributeValue(const char* childName, const char* attributeName) const {
    const XMLAttribute* attribute = FindChildAttribute(childName, attributeName);
    return attribute != nullptr ? attribute->m_value.GetBuffer() : nullptr;
}

XMLAttribute* XMLNode::FindChildAttribute(const char* childName, const char* attributeName) const {
    const XMLNode* child = GetChildByName(childName);
    return child != nullptr ? child->FindAttribute(attributeName) : nullptr;
}

XMLNode* XMLNode::GetNextSibling(const char* name) const {
    if (m_parent == nullptr) return nullptr;
    // The node does not store its own position, so each call searches the parent's list for it.
    // Stepping through a long list this way takes quadratic time; a loop over GetChild does not.
    const int32_t index = m_parent->GetChildIndex(this);
    if (index < 0) return nullptr;
    const uint32_t count = m_parent->m_children.GetCount();
    for (uint32_t i = static_cast<uint32_t>(index) + 1; i < count; ++i) {
        XMLNode* sibling = m_parent->m_children[i];
        if (IsNoName(name)) return sibling;
        if (!sibling->m_name.IsEmpty() && sibling->m_name.EqualsText(name)) return sibling;
    }
    return nullptr;
}

uint32_t XMLNode::CountChildrenByName(const char* name) const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children[i]->m_name.EqualsText(name)) ++count;
    }
    return count;
}

// The result is a snapshot of the direct children: later edits of the list do not show in it, and
// its pointer to a child that has since been destroyed must not be used.
XMLNodeArray XMLNode::GetChildrenByName(const char* name) const {
    XMLNodeArray found;
    for (uint32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children[i]->m_name.EqualsText(name)) found.Add(m_children[i]);
    }
    return found;
}

XMLAttributeArray XMLNode::GetAttributesByName(const char* name) const {
    XMLAttributeArray found;
    for (uint32_t i = 0; i < m_attributes.GetCount(); ++i) {
        if (m_attributes[i]->m_name.EqualsText(name)) found.Add(m_attributes[i]);
    }
    return found;
}

// An earlier, deeper match beats a later, shallower one: if the first child contains an x and the
// second child is an x, the inner one is returned.
XMLNode* XMLNode::FindDescendant(const char* name) const {
    return const_cast<XMLNode*>(
        WalkDescendants(this, [name](const XMLNode* node) { return node->m_name.EqualsText(name); }));
}

uint32_t XMLNode::GetDescendantCount() const {
    uint32_t count = 0;
    // Returning false each time keeps the walk going to its end, so every node it reaches is
    // counted.
    WalkDescendants(this, [&count](const XMLNode*) {
        ++count;
        return false;
    });
    return count;
}

String XMLNode::GetChildText(const char* name, XMLFormat* format) const {
    const XMLNode* child = GetChildByName(name);
    return child != nullptr ? child->GetText(format) : String();
}

// --- Paths ---

String XMLNode::GetPath() const {
    // The nodes that contribute a path segment, from this one upwards: each whose parent is neither missing nor the
    // document.
    XMLWalkStack<const XMLNode*> chain;
    // The topmost node adds no segment. For a document holding root, which holds a, which holds b,
    // the chain is b, a and the path "/a/b", to be resolved by calling FindByPath on root.
    for (const XMLNode* node = this; node->m_parent != nullptr && node->m_parent->m_type != kXMLNodeDocument;
         node = node->m_parent) {
        if (!chain.Push(node)) return String();
    }
    XMLTextSink sink;
    // The chain was filled from the bottom up, so it is read from its end to write the outermost
    // segment first.
    for (uint32_t i = chain.GetCount(); i-- > 0;) {
        const XMLNode* node = chain[i];
        const XMLNode* parent = node->m_parent;
        sink.Append('/');
        const bool unnamed = node->m_name.IsEmpty();
        // With children item, other, item, the last one is written as "//item": one slash as
        // separator and one for the earlier item. FindByPath reads those two slashes as the second
        // child of that name.
        for (uint32_t j = 0; j < parent->m_children.GetCount() && parent->m_children[j] != node; ++j) {
            if (unnamed || parent->m_children[j]->m_name.EqualsText(node->m_name.GetBuffer())) sink.Append('/');
        }
        sink.Append(node->m_name);
    }
    return sink.ToString();
}

XMLNode* XMLNode::FindByPath(const char* path) const {
    XMLNode* current = const_cast<XMLNode*>(this);
    if (path == nullptr) return current;
    const char* p = path;
    while (*p != '\0') {
        uint32_t slashes = 0;
        while (*p == '/') {
            ++slashes;
            ++p;
        }
        const char* name = p;
        while (*p != '\0' && *p != '/') ++p;
        const uint32_t length = static_cast<uint32_t>(p - name);
        // The loop is entered only on a character other than the terminator, so an empty name
        // means that at least one slash was read and slashes - 1 cannot wrap. It also means the
        // path has ended, so this is the last step.
        if (length == 0) {
            // Trailing slashes alone name the k-th child when it is unnamed.
            XMLNode* child = current->GetChild(slashes - 1);
            return child != nullptr && child->m_name.IsEmpty() ? child : nullptr;
        }
        // Counts down the matches still to be found. A first name without a slash, as in "a/b",
        // means the first child of that name, just like "/a/b".
        uint32_t wanted = slashes == 0 ? 1 : slashes;
        XMLNode* next = nullptr;
        for (uint32_t i = 0; i < current->m_children.GetCount(); ++i) {
            const String& childName = current->m_children[i]->m_name;
            // The segment is not zero-terminated, hence the comparison by length and bytes. The
            // decrement stands last so that only a matching name counts: for "//b" over b, c, b,
            // wanted goes from 2 to 1 at the first b, stays at c and reaches 0 at the second b.
            if (childName.GetLength() == length && std::memcmp(childName.GetBuffer(), name, length) == 0 &&
                --wanted == 0) {
                next = current->m_children[i];
                break;
            }
        }
        if (next == nullptr) return nullptr;
        current = next;
    }
    return current;
}

}  // namespace EngineCore
}  // namespace Nalvora
