// Changes to the XML tree: attaching, inserting, replacing and removing children, attribute edits, and deep
// copies made without recursion.
#include "EngineCore/HighLevel/XML/XMLNode.h"

#include <cstdio>
#include <utility>

#include "EngineCore/HighLevel/XML/XMLWalkStack.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// One node being copied: its source, its copy, and the next source child to copy.
struct CopyFrame {
    const XMLNode* source;
    // Already attached inside the new tree, or its root, so a frame owns neither of its nodes and
    // can be popped without freeing anything.
    XMLNode* copy;
    uint32_t next;
};

}  // namespace

// --- Attaching ---

bool XMLNode::Attach(XMLNode* node, uint32_t index) {
    // A node holds either a text value or children, and this test is what keeps the two apart for
    // nodes added through Attach. It comes before any change to the list.
    if (node == nullptr || !m_value.IsEmpty()) return false;
    const bool added = index >= m_children.GetCount() ? m_children.Add(node) != XMLNodeArray::kInvalidIndex
                                                      : m_children.InsertAt(index, node);
    if (!added) return false;
    // Set only once the list has taken the node, so after a failure the node still has the parent
    // link it came with.
    node->m_parent = this;
    return true;
}

XMLNode* XMLNode::AppendChild(const char* name, const char* value) {
    // Attach makes the same test; doing it here first avoids creating a node only to destroy it.
    if (!m_value.IsEmpty()) return nullptr;
    XMLNode* node = Create(name, value);
    if (node == nullptr) return nullptr;
    if (!Attach(node, m_children.GetCount())) {
        // The caller never saw this node, so it has to be freed here.
        Destroy(node);
        return nullptr;
    }
    return node;
}

XMLNode* XMLNode::AppendChildNode(XMLNode* node) {
    // Null also covers a null node, which Attach refuses. On failure the node still belongs to the
    // caller.
    return Attach(node, m_children.GetCount()) ? node : nullptr;
}

XMLNode* XMLNode::InsertChildBefore(XMLNode* reference, XMLNode* node) {
    const int32_t index = GetChildIndex(reference);
    const uint32_t at = index < 0 ? m_children.GetCount() : static_cast<uint32_t>(index);
    return Attach(node, at) ? node : nullptr;
}

XMLNode* XMLNode::InsertChildAfter(XMLNode* reference, XMLNode* node) {
    const int32_t index = GetChildIndex(reference);
    // For a reference that is the last of three children this gives 3, which equals the count, and
    // Attach then appends.
    const uint32_t at = index < 0 ? m_children.GetCount() : static_cast<uint32_t>(index) + 1;
    return Attach(node, at) ? node : nullptr;
}

XMLNode* XMLNode::AppendChildCopy(const XMLNode* source) {
    // A null reference is never found among the children, as Attach lets no null into the list, so
    // the copy goes to the end.
    return InsertChildCopyBefore(nullptr, source);
}

XMLNode* XMLNode::InsertChildCopyBefore(XMLNode* reference, const XMLNode* source) {
    if (source == nullptr || !m_value.IsEmpty()) return nullptr;
    // The copy is finished before it is inserted, so the source may be this node or one above it
    // without the copy ending up containing itself.
    XMLNode* copy = CreateCopy(source);
    // When the copy could not be made the test is false and the null falls through to the return.
    if (copy != nullptr && InsertChildBefore(reference, copy) == nullptr) {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

XMLNode* XMLNode::InsertChildCopyAfter(XMLNode* reference, const XMLNode* source) {
    if (source == nullptr || !m_value.IsEmpty()) return nullptr;
    XMLNode* copy = CreateCopy(source);
    if (copy != nullptr && InsertChildAfter(reference, copy) == nullptr) {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

// Only a replacement in place skips the value rule; when old is not a child, the node goes through
// Attach and can be refused. The node must not lie inside old's subtree, since it would be freed
// together with old.
XMLNode* XMLNode::ReplaceChild(XMLNode* old, XMLNode* node) {
    const int32_t index = GetChildIndex(old);
    if (index < 0) return AppendChildNode(node);
    // Without this exit, Destroy(old) below would free the very node being returned.
    if (node == old) return node;
    if (node == nullptr) {
        RemoveChildAt(static_cast<uint32_t>(index));
        return nullptr;
    }
    // Overwriting the slot needs no growth, so this step cannot fail for lack of memory, and the
    // list no longer refers to old when old is destroyed.
    m_children[static_cast<uint32_t>(index)] = node;
    node->m_parent = this;
    Destroy(old);
    return node;
}

XMLNode* XMLNode::ReplaceChildWithCopy(XMLNode* old, const XMLNode* source) {
    XMLNode* copy = nullptr;
    if (source != nullptr) {
        copy = CreateCopy(source);
        // Going on with a null copy would make ReplaceChild remove old, so a failed copy has to
        // stop here. A null source passes null on purpose and does remove old.
        if (copy == nullptr) return nullptr;
    }
    XMLNode* placed = ReplaceChild(old, copy);
    // Reached when old was not a child and the append was refused; nobody else holds the copy
    // then.
    if (copy != nullptr && placed == nullptr) Destroy(copy);
    return placed;
}

// --- Removing ---

bool XMLNode::RemoveChildAt(uint32_t index) {
    if (index < m_children.GetCount()) {
        XMLNode* node = m_children[index];
        // The destructor does not update the parent's list, so the pointer is taken out before the
        // node is freed.
        m_children.RemoveAt(index);
        Destroy(node);
    }
    return true;
}

bool XMLNode::RemoveChild(XMLNode* node) {
    const int32_t index = GetChildIndex(node);
    if (node == nullptr || index < 0) return false;
    return RemoveChildAt(static_cast<uint32_t>(index));
}

XMLNode* XMLNode::DetachChild(XMLNode* node) {
    const int32_t index = GetChildIndex(node);
    if (node == nullptr || index < 0) return nullptr;
    m_children.RemoveAt(static_cast<uint32_t>(index));
    // Besides marking the node as detached, this ends the upward walk of GetPath and the sibling
    // search at this node.
    node->m_parent = nullptr;
    return node;
}

// --- Attributes ---

XMLAttribute* XMLNode::AppendAttribute(const char* name, const char* value) {
    XMLAttribute* attribute = CreateAttribute(name, value);
    if (attribute != nullptr && m_attributes.Add(attribute) == XMLAttributeArray::kInvalidIndex) {
        DestroyAttribute(attribute);
        return nullptr;
    }
    return attribute;
}

// An attribute has no link to its owner, so nothing here notices a record that is already in a
// list. Adding it twice would make it be destroyed twice.
XMLAttribute* XMLNode::AppendAttributeRecord(XMLAttribute* attribute) {
    if (attribute == nullptr || m_attributes.Add(attribute) == XMLAttributeArray::kInvalidIndex) return nullptr;
    return attribute;
}

XMLAttribute* XMLNode::SetAttribute(const char* name, const char* value) {
    XMLAttribute* attribute = FindAttribute(name);
    // Only the first attribute of the name is changed; further ones with the same name keep their
    // values.
    if (attribute == nullptr) return AppendAttribute(name, value);
    attribute->m_value = value;
    return attribute;
}

XMLAttribute* XMLNode::SetAttributeInt(const char* name, int32_t value) {
    char text[16];
    // The longest result, "-2147483648", takes 12 bytes with its terminator.
    std::snprintf(text, sizeof(text), "%d", value);
    return SetAttribute(name, text);
}

XMLAttribute* XMLNode::SetAttributeFloat(const char* name, float value) {
    char text[64];  // "%f" of the largest float takes 46 characters
    // "%f" writes six decimals: 0.5 becomes "0.500000", and 0.0000001 becomes "0.000000".
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return SetAttribute(name, text);
}

uint32_t XMLNode::FindAttributeIndex(const XMLAttribute* attribute) const {
    for (uint32_t i = 0; i < m_attributes.GetCount(); ++i) {
        if (m_attributes[i] == attribute) return i;
    }
    return XMLAttributeArray::kInvalidIndex;
}

bool XMLNode::RemoveAttributeAt(uint32_t index) {
    // RemoveAttribute passes on the result of FindAttributeIndex unchecked and relies on this test
    // to turn away an attribute that is not in the list.
    if (index >= m_attributes.GetCount()) return false;
    XMLAttribute* attribute = m_attributes[index];
    m_attributes.RemoveAt(index);
    DestroyAttribute(attribute);
    return true;
}

bool XMLNode::RemoveAttribute(XMLAttribute* attribute) {
    if (attribute == nullptr) return false;
    return RemoveAttributeAt(FindAttributeIndex(attribute));
}

XMLAttribute* XMLNode::DetachAttribute(XMLAttribute* attribute) {
    const uint32_t index = attribute != nullptr ? FindAttributeIndex(attribute) : XMLAttributeArray::kInvalidIndex;
    if (index == XMLAttributeArray::kInvalidIndex) return nullptr;
    m_attributes.RemoveAt(index);
    return attribute;
}

// --- Copies ---

void XMLNode::CopyOwnFields(const XMLNode* source) {
    m_name = source->m_name;
    // Going through SetTextValue turns a value of blanks only into an empty one, so the copy of
    // such a node can take children.
    SetTextValue(source->m_value.GetBuffer());
    m_type = source->m_type;
    // Attributes are appended to whatever is there, so the receiver has to be a fresh node, as it
    // is in both CreateCopy and CopyWithoutChildren.
    for (uint32_t i = 0; i < source->m_attributes.GetCount(); ++i) {
        const XMLAttribute* attribute = source->m_attributes[i];
        AppendAttribute(attribute->m_name.GetBuffer(), attribute->m_value.GetBuffer());
    }
}

XMLNode* XMLNode::CreateCopy(const XMLNode* source) {
    XMLNode* root = Create(nullptr, nullptr);
    if (root == nullptr) return nullptr;
    root->CopyOwnFields(source);
    if (!root->m_value.IsEmpty() || source->m_children.IsEmpty()) return root;
    // Depth first with an explicit stack, so that any depth is safe. A node with a value takes no children
    // (the attach rule), so its source subtree is not visited. Out of memory leaves a subtree uncopied.
    XMLWalkStack<CopyFrame> stack;
    stack.Push(CopyFrame{source, root, 0});
    while (!stack.IsEmpty()) {
        CopyFrame& top = stack.Top();
        if (top.next >= top.source->m_children.GetCount()) {
            stack.Pop();
            continue;
        }
        // The index moves on before anything can fail, so each continue below goes to the next
        // sibling instead of trying the same child again.
        const XMLNode* child = top.source->m_children[top.next++];
        XMLNode* parent = top.copy;  // top is invalid once the stack grows
        XMLNode* copy = Create(nullptr, nullptr);
        if (copy == nullptr) continue;
        copy->CopyOwnFields(child);
        // Attaching at the count keeps the source order. The value rule cannot refuse here,
        // because only copies with an empty value get a frame.
        if (!parent->Attach(copy, parent->m_children.GetCount())) {
            Destroy(copy);
            continue;
        }
        if (copy->m_value.IsEmpty() && !child->m_children.IsEmpty()) stack.Push(CopyFrame{child, copy, 0});
    }
    return root;
}

void XMLNode::CopyFrom(const XMLNode* source) {
    if (source == nullptr || source == this) return;
    // The copy is complete before this node's content is destroyed, so the source may lie in this node's
    // subtree, or this node in the source's.
    XMLNode* copy = CreateCopy(source);
    if (copy == nullptr) return;
    // The source may be freed by this call, so from here on only the copy is read.
    DestroyContent();
    m_name = std::move(copy->m_name);
    m_value = std::move(copy->m_value);
    m_type = copy->m_type;
    const uint32_t attributeCount = copy->m_attributes.GetCount();
    const uint32_t childCount = copy->m_children.GetCount();
    if (attributeCount > 0) m_attributes.Grow(attributeCount);
    if (childCount > 0) m_children.Grow(childCount);
    for (uint32_t i = 0; i < attributeCount; ++i) {
        if (m_attributes.Add(copy->m_attributes[i]) == XMLAttributeArray::kInvalidIndex) {
            DestroyAttribute(copy->m_attributes[i]);
        }
    }
    // The records now belong to this node or have been destroyed. Emptying the list keeps
    // Destroy(copy) from freeing them a second time; the same holds for the children below.
    copy->m_attributes.Clear();
    for (uint32_t i = 0; i < childCount; ++i) {
        XMLNode* child = copy->m_children[i];
        if (m_children.Add(child) == XMLNodeArray::kInvalidIndex) {
            child->m_parent = nullptr;
            Destroy(child);
            continue;
        }
        // The link still points to the temporary copy, which is freed below. Deeper nodes need no
        // change, as their parents move over as they are.
        child->m_parent = this;
    }
    copy->m_children.Clear();
    Destroy(copy);
}

void XMLNode::CopyWithoutChildren(const XMLNode* source) {
    if (source == nullptr || source == this) return;
    XMLNode fields;  // read before this node's subtree, which may hold the source, is destroyed
    fields.CopyOwnFields(source);
    DestroyContent();
    m_name = std::move(fields.m_name);
    m_value = std::move(fields.m_value);
    m_type = fields.m_type;
    const uint32_t attributeCount = fields.m_attributes.GetCount();
    if (attributeCount > 0) m_attributes.Grow(attributeCount);
    for (uint32_t i = 0; i < attributeCount; ++i) {
        if (m_attributes.Add(fields.m_attributes[i]) == XMLAttributeArray::kInvalidIndex) {
            DestroyAttribute(fields.m_attributes[i]);
        }
    }
    // The local node is destroyed on return and would otherwise take the attributes handed to this
    // node with it.
    fields.m_attributes.Clear();
}

}  // namespace EngineCore
}  // namespace Nalvora
