// XML text parser: one top-level element with the instructions, comments, CDATA sections and DOCTYPE
// declarations around it, read by a hand-written scanner that records the first error it meets.
//
// Element nesting is the only recursion, and it stops at kXMLMaxDepth levels with an error, so no input can
// exhaust the stack.
#include <cstring>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLScan.h"

namespace Nalvora {
namespace EngineCore {

class XMLParser {
public:
    // The document that receives errors, nodes of instructions and progress, and the options in force.
    struct Context {
        XMLDoc* document;
        const XMLParseState* options;
    };

    static Context MakeContext(XMLDoc* document, const XMLParseState* state) {
        return Context{document, state != nullptr ? state : &document->m_state};
    }

    static const char* Document(XMLDoc* document, const char* text, const XMLParseState* state);
    static const char* Element(XMLNode* node, const char* text, const Context& context, uint32_t depth);
    static const char* Misc(XMLNode* node, bool& ended, const char* text, const Context& context);
    // end null: element attributes up to "/" or ">"; otherwise instruction attributes up to end.
    static const char* Attributes(XMLNode* node, const char* text, const char* end, const Context& context);
    static const char* Instruction(const char* text, const Context& context);
    // One section (comment, CDATA, DOCTYPE) at text, attached to target. Returns text when there is none
    // (consumed false), the position after it, or null.
    static const char* Section(XMLNode* target, const char* text, XMLNodeType type, const Context& context,
                               bool& consumed);
    static void ReportProgress(const Context& context, const char* position);

private:
    // The node's text from a range: trimmed, empty when only blanks, tabs, CR and LF, then decoded.
    static void SetText(String& value, const char* begin, const char* end, const Context& context);
    static bool Record(const Context& context, int32_t code, const char* position);
    static void ErrorNotFound(const Context& context, const char* position, char character);
    static void ErrorExpected(const Context& context, const char* position, const char* marker);
    static void ErrorNotClosed(const Context& context, int32_t code, const char* position, const String& name);
    static void ErrorNoValue(const Context& context, const char* position, const String& name);
    static void ErrorValueEnd(const Context& context, const char* position, const String& name);
    static void ErrorTooDeep(const Context& context, const char* position, const String& name);
};

namespace {

// Bytes of a name that an error message quotes.
inline int QuotedLength(const String& name) {
    const uint32_t length = name.GetLength();
    return static_cast<int>(length < kXMLMaxQuotedNameLength ? length : kXMLMaxQuotedNameLength);
}

struct SectionKind {
    XMLNodeType type;
    const char* open;
    uint32_t openLength;
    const char* terminator;
    uint32_t terminatorLength;
    const char* name;
};

const SectionKind kSections[] = {
    {kXMLNodeComment, "<!--", 4, "-->", 3, "#COMMENT"},
    {kXMLNodeCData, "<![CDATA[", 9, "]]>", 3, "#CDATA"},
    {kXMLNodeDocType, "<!DOCTYPE", 9, ">", 1, "#DOCTYPE"},
};

// Lists filled from a document (children, attributes) double once they are past the Array's own step, which
// turns linear at 1024: a node with a million children is then read in linear time. A failed doubling
// leaves the list to the standard step.
template <typename List>
void MakeRoomGeometrically(List& list) {
    const uint32_t capacity = list.GetCapacity();
    if (list.GetCount() == capacity && capacity >= 1024) list.Grow(capacity);
}

const SectionKind* FindSectionKind(XMLNodeType type) {
    for (const SectionKind& kind : kSections) {
        if (kind.type == type) return &kind;
    }
    return nullptr;
}

}  // namespace

// --- Error record: only the first error is kept ---

bool XMLParser::Record(const Context& context, int32_t code, const char* position) {
    XMLParseState& record = context.document->m_state;
    if (record.errorFlag != 0) return false;
    record.errorFlag = 1;
    record.errorPosition = position;
    record.errorCode = code;
    return true;
}

void XMLParser::ErrorNotFound(const Context& context, const char* position, char character) {
    if (Record(context, kXMLErrorMissing, position)) {
        context.document->m_state.errorMessage.Format("'%c' not found.", character);
    }
}

void XMLParser::ErrorExpected(const Context& context, const char* position, const char* marker) {
    if (Record(context, kXMLErrorMissing, position)) {
        context.document->m_state.errorMessage.Format("%s expected.", marker);
    }
}

void XMLParser::ErrorNotClosed(const Context& context, int32_t code, const char* position, const String& name) {
    if (Record(context, code, position)) {
        context.document->m_state.errorMessage.Format("%.*s is not closed.", QuotedLength(name), name.GetBuffer());
    }
}

void XMLParser::ErrorNoValue(const Context& context, const char* position, const String& name) {
    if (Record(context, kXMLErrorAttribute, position)) {
        context.document->m_state.errorMessage.Format("%.*s has an attribute without value.", QuotedLength(name),
                                                      name.GetBuffer());
    }
}

void XMLParser::ErrorValueEnd(const Context& context, const char* position, const String& name) {
    if (Record(context, kXMLErrorAttribute, position)) {
        context.document->m_state.errorMessage.Format("End of \"%.*s\" value not found.", QuotedLength(name),
                                                      name.GetBuffer());
    }
}

void XMLParser::ErrorTooDeep(const Context& context, const char* position, const String& name) {
    if (Record(context, kXMLErrorTooDeep, position)) {
        context.document->m_state.errorMessage.Format("%.*s is nested too deeply.", QuotedLength(name),
                                                      name.GetBuffer());
    }
}

// --- Shared steps ---

void XMLParser::ReportProgress(const Context& context, const char* position) {
    XMLDoc* document = context.document;
    if (document->m_text == nullptr || position < document->m_text) return;
    document->SetCurrent(static_cast<uint32_t>(position - document->m_text));
}

void XMLParser::SetText(String& value, const char* begin, const char* end, const Context& context) {
    const XMLParseState& options = *context.options;
    XMLTrimRange(begin, end, options.trimBlanks != 0);
    value.Empty();
    // A text of blanks, tabs, CR and LF only leaves the value empty.
    bool blank = true;
    for (const char* p = begin; p < end && blank; ++p) blank = *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n';
    if (blank) return;
    value.AppendBytes(static_cast<uint32_t>(end - begin), begin);
    if (options.decodeEntities != 0 && options.entities != nullptr &&
        std::memchr(begin, '&', static_cast<size_t>(end - begin)) != nullptr) {
        options.entities->Decode(value, value);
    }
}

const char* XMLParser::Section(XMLNode* target, const char* text, XMLNodeType type, const Context& context,
                               bool& consumed) {
    consumed = false;
    const SectionKind* kind = FindSectionKind(type);
    const char escape = context.options->escapeChar;
    const char* inside = XMLMatchPrefix(text, kind->open, kind->openLength, escape);
    if (inside == nullptr) return text;
    // The terminator is searched from the '<' itself, so "<!-->" is a whole, empty comment.
    const char* after = nullptr;
    const char* terminator = XMLFindTextSpan(text, kind->terminator, kind->terminatorLength, escape, &after);
    if (*terminator == '\0') {
        ErrorExpected(context, text, kind->terminator);
        return nullptr;
    }
    XMLNode* node = XMLNode::Create(kind->name, nullptr);
    if (node == nullptr) return nullptr;
    node->m_type = kind->type;
    XMLSetTextFromRange(inside, terminator, node->m_value, false);
    if (!target->Attach(node, target->m_children.GetCount())) XMLNode::Destroy(node);
    consumed = true;
    return after;
}

const char* XMLParser::Instruction(const char* text, const Context& context) {
    const char escape = context.options->escapeChar;
    const char* inside = XMLMatchPrefix(text, "<?", 2, escape);
    if (inside == nullptr) return nullptr;
    const char* after = nullptr;
    const char* end = XMLFindTextSpan(inside, "?>", 2, escape, &after);
    if (*end == '\0') {
        ErrorExpected(context, text, "?>");
        return nullptr;
    }
    XMLNode* node = XMLNode::Create(nullptr, nullptr);
    if (node == nullptr) return nullptr;
    node->m_type = kXMLNodeProcessingInstruction;
    const char* nameEnd = XMLFindFirstOf(inside, " ?>", escape);
    XMLSetTextFromRange(inside, nameEnd, node->m_name, false);
    // A malformed pseudo-attribute is recorded but does not end the instruction.
    Attributes(node, nameEnd, end, context);
    XMLDoc* document = context.document;
    if (!document->Attach(node, document->m_children.GetCount())) XMLNode::Destroy(node);
    return after;
}

const char* XMLParser::Attributes(XMLNode* node, const char* text, const char* end, const Context& context) {
    const bool instruction = end != nullptr;
    const XMLParseState& options = *context.options;
    const char escape = options.escapeChar;
    const char* p = text;
    for (;;) {
        p = XMLSkipBlanks(p);
        if (*p == '\0') return nullptr;
        if (instruction ? p >= end : (*p == '/' || *p == '>')) return p;
        // An element's attribute name may run into the content that follows the tag; an instruction's stops
        // at the instruction's end.
        const char* nameEnd = XMLFindFirstOf(p, " =", '\0');
        if (instruction && nameEnd > end) nameEnd = end;
        if (*nameEnd == '\0') {
            ErrorNoValue(context, p, node->m_name);
            return nullptr;
        }
        XMLAttribute* attribute = XMLNode::CreateAttribute(nullptr, nullptr);
        if (attribute == nullptr) return nullptr;
        XMLSetTextFromRange(p, nameEnd, attribute->m_name, false);
        MakeRoomGeometrically(node->m_attributes);
        if (node->m_attributes.Add(attribute) == XMLAttributeArray::kInvalidIndex) {
            XMLNode::DestroyAttribute(attribute);
            return nullptr;
        }
        p = XMLSkipBlanks(nameEnd);
        if (*p == '\0') return nullptr;
        if (*p != '=') continue;  // no value
        p = XMLSkipBlanks(p + 1);
        if (*p == '\0') return nullptr;
        if (*p == '"' || *p == '\'') {
            const char* close = XMLFindChar(p + 1, *p, escape);
            if (instruction && close > end) return nullptr;
            if (*close == '\0') {
                if (!instruction) ErrorValueEnd(context, close, attribute->m_name);
                return nullptr;
            }
            SetText(attribute->m_value, p + 1, close, context);
            p = close + 1;
        } else {
            const char* valueEnd = XMLFindFirstOf(p, " >", escape);
            if (instruction && valueEnd > end) valueEnd = end;
            if (*valueEnd == '\0') {
                if (!instruction) ErrorValueEnd(context, p, attribute->m_name);
                return nullptr;
            }
            SetText(attribute->m_value, p, valueEnd, context);
            p = valueEnd;
        }
    }
}

const char* XMLParser::Misc(XMLNode* node, bool& ended, const char* text, const Context& context) {
    ended = false;
    XMLNode* target = node->m_parent != nullptr ? node->m_parent : context.document;
    const bool insideElement = node->m_parent != nullptr && node->m_parent->m_type == kXMLNodeElement;
    const char escape = context.options->escapeChar;
    const char* p = text;
    for (;;) {
        bool consumed = false;
        p = XMLSkipBlanks(p);
        // Every marker starts with "<?" or "<!": anything else (an element's tag, most often) is not one. An
        // escape character, which the marker comparison passes over, takes the full comparison.
        if (p[0] != escape && (p[0] != '<' || (p[1] != '?' && p[1] != '!' && p[1] != escape))) return p;
        if (XMLMatchPrefix(p, "<?", 2, escape) != nullptr) {
            p = Instruction(p, context);
            if (p == nullptr) return nullptr;
            consumed = true;
        }
        bool sectionConsumed = false;
        for (const SectionKind& kind : kSections) {
            bool found = false;
            p = Section(target, XMLSkipBlanks(p), kind.type, context, found);
            if (p == nullptr) return nullptr;
            sectionConsumed = sectionConsumed || found;
        }
        if (sectionConsumed && insideElement) {
            ended = true;
            return p;
        }
        if (!consumed && !sectionConsumed) return p;
    }
}

const char* XMLParser::Element(XMLNode* node, const char* text, const Context& context, uint32_t depth) {
    const XMLParseState& options = *context.options;
    const char escape = options.escapeChar;
    node->DestroyContent();
    ReportProgress(context, text);

    // Text before the first '<' is skipped, and so is a leading run of instructions, comments and the like.
    const char* open = text;
    for (;;) {
        open = XMLFindChar(open, '<', '\0');
        if (*open == '\0') {
            ErrorNotFound(context, open, '<');
            return nullptr;
        }
        if (open[1] == '/') return open;  // an end tag: no element here
        bool ended = false;
        const char* after = Misc(node, ended, open, context);
        if (after == nullptr) return nullptr;
        if (ended) return after;
        if (after == open) break;
        open = after;
    }

    const char* nameStart = open + 1;
    const char* nameEnd = XMLFindFirstOf(nameStart, " />\t\r\n", escape);
    if (*nameEnd == '\0') {
        ErrorNotFound(context, nameStart, '>');
        return nullptr;
    }
    XMLSetTextFromRange(nameStart, nameEnd, node->m_name, false);
    if (depth >= kXMLMaxDepth) {
        ErrorTooDeep(context, open, node->m_name);
        return nullptr;
    }

    const char* p = Attributes(node, nameEnd, nullptr, context);
    if (p == nullptr) return nullptr;
    if (*p == '/') {
        if (p[1] == '>') return p + 2;
        ErrorNotClosed(context, kXMLErrorNotClosed, p + 1, node->m_name);
        return nullptr;
    }

    // *p == '>': the first content runs to the next '<' that is not escaped.
    const char* content = p + 1;
    p = XMLFindChar(content, '<', escape);
    if (*p == '\0') {
        ErrorNotClosed(context, kXMLErrorNotClosed, content, node->m_name);
        return nullptr;
    }
    if (p > content) SetText(node->m_value, content, p, context);

    for (;;) {
        if (*p == '\0') return p;  // reached only after a skipped mismatched end tag

        if (!(p[0] == '<' && p[1] == '/')) {
            // A child; one left unnamed (a comment, CDATA section or DOCTYPE went to this node instead) is
            // dropped, and so is any child while this node has a value.
            XMLNode* child = XMLNode::Create(nullptr, nullptr);
            if (child == nullptr) return nullptr;
            child->m_parent = node;
            child->m_type = node->m_type;
            const char* after = Element(child, p, context, depth + 1);
            child->m_parent = nullptr;
            if (after == nullptr || *after == '\0') {
                XMLNode::Destroy(child);
                if (after != nullptr) ErrorNotClosed(context, kXMLErrorNotClosed, after, node->m_name);
                return nullptr;
            }
            if (!child->m_name.IsEmpty()) MakeRoomGeometrically(node->m_children);
            if (child->m_name.IsEmpty() || !node->Attach(child, node->m_children.GetCount())) {
                XMLNode::Destroy(child);
            }
            p = after;
        }

        if (p[0] == '<' && p[1] == '/') {
            const char* name = XMLSkipBlanks(p + 2);
            if (*name == '\0') return nullptr;
            const char* nameStop = XMLFindFirstOf(name, " >", escape);
            if (*nameStop == '\0') {
                ErrorNotClosed(context, kXMLErrorNotClosed, name, node->m_name);
                return nullptr;
            }
            const char* begin = name;
            const char* end = nameStop;
            XMLTrimRange(begin, end, options.trimBlanks != 0);
            const uint32_t length = static_cast<uint32_t>(end - begin);
            if (length == node->m_name.GetLength() && std::memcmp(begin, node->m_name.GetBuffer(), length) == 0) {
                // Blanks between the name and '>' belong to the end tag.
                const char* close = XMLSkipBlanks(nameStop);
                return *close == '>' ? close + 1 : nameStop + 1;
            }
            if (options.acceptMismatchedEndTags == 0) {
                ErrorNotClosed(context, kXMLErrorMissing, nameStop, node->m_name);
                return nullptr;
            }
            p = nameStop + 1;
            continue;
        }

        // Text between children becomes the value while there is none; after it, text is dropped by the
        // next child's skip to '<'.
        if (!node->m_value.IsEmpty() || *p == '<') continue;
        const char* next = XMLFindChar(p, '<', escape);
        if (*next == '\0') {
            ErrorNotClosed(context, kXMLErrorNotClosed, p, node->m_name);
            return nullptr;
        }
        SetText(node->m_value, p, next, context);
        p = next;
    }
}

// --- Public entry points ---

const char* XMLParser::Document(XMLDoc* document, const char* text, const XMLParseState* state) {
    document->ResetError();
    if (text == nullptr) text = "";
    document->m_text = text;
    const Context context = MakeContext(document, state);
    XMLParseState& record = document->m_state;
    XMLNode* top = XMLNode::Create(nullptr, nullptr);
    if (top == nullptr) {
        document->m_text = nullptr;
        return nullptr;
    }
    // Linked to the document while it is read, so that the nodes before it go to the document.
    top->m_parent = document;
    const char* after = Element(top, text, context, 0);
    top->m_parent = nullptr;
    if (after == nullptr) {
        if (record.errorFlag != 0 && record.errorPosition != nullptr) {
            record.errorOffset = static_cast<int32_t>(record.errorPosition - text);
        }
        XMLNode::Destroy(top);
        document->m_text = nullptr;
        return nullptr;
    }
    XMLNode anchor;  // stands for the top element in the trailing run when the document refuses it
    anchor.m_parent = document;
    XMLNode* last = &anchor;
    if (document->Attach(top, document->m_children.GetCount())) {
        last = top;
    } else {
        XMLNode::Destroy(top);
    }
    // The trailing run goes to the document; when it fails, the document stays filled and the error stays
    // recorded.
    bool ended = false;
    const char* trailing = Misc(last, ended, after, context);
    anchor.m_parent = nullptr;
    document->SetCurrent(document->GetTotal());
    document->m_text = nullptr;
    return trailing != nullptr ? trailing : after;
}

const char* XMLDoc::Parse(const char* text, const XMLParseState* state) {
    return XMLParser::Document(this, text, state);
}

const char* XMLNode::ParseElement(const char* text, XMLDoc* document, const XMLParseState* state) {
    if (document == nullptr || text == nullptr) return nullptr;
    return XMLParser::Element(this, text, XMLParser::MakeContext(document, state), 0);
}

const char* XMLNode::ParseMisc(bool& ended, const char* text, XMLDoc* document, const XMLParseState* state) {
    ended = false;
    if (document == nullptr || text == nullptr) return nullptr;
    return XMLParser::Misc(this, ended, text, XMLParser::MakeContext(document, state));
}

const char* XMLNode::ParseAttributes(const char* text, XMLDoc* document, const XMLParseState* state) {
    if (document == nullptr || text == nullptr) return nullptr;
    return XMLParser::Attributes(this, text, nullptr, XMLParser::MakeContext(document, state));
}

const char* XMLNode::ParseInstructionAttributes(const char* text, const char* end, XMLDoc* document,
                                                const XMLParseState* state) {
    if (document == nullptr || text == nullptr || end == nullptr) return nullptr;
    return XMLParser::Attributes(this, text, end, XMLParser::MakeContext(document, state));
}

const char* XMLNode::ParseProcessingInstruction(const char* text, XMLDoc* document, const XMLParseState* state) {
    if (document == nullptr || text == nullptr) return nullptr;
    return XMLParser::Instruction(text, XMLParser::MakeContext(document, state));
}

namespace {

const char* ParseSection(XMLNode* node, XMLNodeType type, const char* text, XMLDoc* document,
                         const XMLParseState* state) {
    if (document == nullptr || text == nullptr) return nullptr;
    XMLNode* target = node->GetParent() != nullptr ? node->GetParent() : document;
    bool consumed = false;
    return XMLParser::Section(target, XMLSkipBlanks(text), type, XMLParser::MakeContext(document, state), consumed);
}

}  // namespace

const char* XMLNode::ParseComment(const char* text, XMLDoc* document, const XMLParseState* state) {
    return ParseSection(this, kXMLNodeComment, text, document, state);
}

const char* XMLNode::ParseCData(const char* text, XMLDoc* document, const XMLParseState* state) {
    return ParseSection(this, kXMLNodeCData, text, document, state);
}

const char* XMLNode::ParseDocType(const char* text, XMLDoc* document, const XMLParseState* state) {
    return ParseSection(this, kXMLNodeDocType, text, document, state);
}

}  // namespace EngineCore
}  // namespace Nalvora
