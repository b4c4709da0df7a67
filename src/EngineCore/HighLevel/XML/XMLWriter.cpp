// XML text output: nodes and attributes as text, element texts, and the document text, written without
// recursion. Values never change the structure that the parser reads back: element and attribute values are
// escaped, and CDATA sections, comments and DOCTYPE values are written so that no text inside them ends them.
#include <cstring>
#include <utility>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLScan.h"
#include "EngineCore/HighLevel/XML/XMLTextSink.h"
#include "EngineCore/HighLevel/XML/XMLWalkStack.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"

namespace Nalvora {
namespace EngineCore {

XMLFormat::XMLFormat() : lineBreaks(1), escapeEntities(1), quote('"'), entities(GetXMLEntityTable()), depth(0) {}

XMLFormat& GetDefaultXMLFormat() {
    static XMLFormat format;
    return format;
}

class XMLWriter {
public:
    static void WriteTree(const XMLNode* root, XMLFormat* format, XMLTextSink& sink);
    static void WriteAttribute(const XMLAttribute& attribute, const XMLFormat* format, XMLTextSink& sink);
    static void WriteText(const XMLNode* root, XMLFormat* format, XMLTextSink& sink);

private:
    struct Frame {
        const XMLNode* node;
        uint32_t next;
        bool raised;  // the node raised the depth of the format
    };

    static const XMLEntityTable* EscapeTable(const XMLFormat* format) {
        return format != nullptr && format->escapeEntities != 0 ? format->entities : nullptr;
    }
    // The value, escaped with the table when there is one. closesEscapes: the value is followed by markup
    // that the parser must see (see below).
    static void WriteEscaped(const String& value, const XMLEntityTable* table, bool closesEscapes,
                             XMLTextSink& sink);
    static void WriteLineStart(const XMLFormat* format, uint32_t depth, XMLTextSink& sink);
    // Writes open + value + terminator so that the parser's search for the terminator, made from the start of
    // open, ends the section at the written terminator. CDATA sections are split where the value holds the
    // terminator, comments get a blank before the '>' of such a match.
    static void WriteSection(const char* open, const String& value, const char* terminator, bool split,
                             XMLTextSink& sink);
    // Opens the node; true when it has a part still to write (children, value, end tag).
    static bool Open(const XMLNode* node, XMLFormat* format, XMLTextSink& sink, bool& raised);
    static void Close(const Frame& frame, XMLFormat* format, XMLTextSink& sink);
};

void XMLWriter::WriteEscaped(const String& value, const XMLEntityTable* table, bool closesEscapes,
                             XMLTextSink& sink) {
    if (table == nullptr) {
        sink.Append(value);
        return;
    }
    // The runs between the characters the table escapes are copied whole.
    const char* text = value.GetBuffer();
    const char* run = text;
    const char* p = text;
    for (;; ++p) {
        if (!table->StopsEscapeScan(*p)) continue;
        if (*p == '\0') break;
        const XMLEntity* entity = table->FindByChar(*p);
        sink.Append(run, static_cast<uint32_t>(p - run));
        sink.Append(entity->text, entity->length);
        run = p + 1;
    }
    sink.Append(run, static_cast<uint32_t>(p - run));
    if (!closesEscapes) return;
    // The parser's escape character takes the character after it with it, so a value ending in an odd run of
    // them would swallow the closing quote or the '<' that follows. A tab closes the run: the parser trims
    // tabs at both ends of values and element text, so the value reads back unchanged.
    const char escape = GetDefaultXMLParseState().escapeChar;
    uint32_t runLength = 0;
    for (const char* q = p; escape != '\0' && q > text && q[-1] == escape; --q) ++runLength;
    if (runLength % 2 == 1) sink.Append('\t');
}

void XMLWriter::WriteLineStart(const XMLFormat* format, uint32_t depth, XMLTextSink& sink) {
    if (format == nullptr || format->lineBreaks == 0) return;
    sink.Append("\r\n", 2);
    sink.AppendRepeated('\t', depth);
}

void XMLWriter::WriteAttribute(const XMLAttribute& attribute, const XMLFormat* format, XMLTextSink& sink) {
    const String& name = attribute.GetName();
    const String& value = attribute.GetValue();
    if (name.IsEmpty() && value.IsEmpty()) return;
    sink.Append(name);
    if (value.IsEmpty()) {
        sink.Append("=\"\" ", 4);
        return;
    }
    const char quote = format != nullptr ? format->quote : '"';
    sink.Append('=');
    sink.Append(quote);
    WriteEscaped(value, EscapeTable(format), true, sink);
    sink.Append(quote);
    sink.Append(' ');
}

void XMLWriter::WriteSection(const char* open, const String& value, const char* terminator, bool split,
                             XMLTextSink& sink) {
    const uint32_t terminatorLength = static_cast<uint32_t>(std::strlen(terminator));
    const char escape = GetDefaultXMLParseState().escapeChar;
    // The section as the parser will see it, mended until its first terminator is the written one.
    String text(open);
    text += value;
    text += terminator;
    uint32_t sectionStart = 0;
    for (;;) {
        const char* base = text.GetBuffer();
        const char* matchEnd = nullptr;
        const char* match = XMLFindTextSpan(base + sectionStart, terminator, terminatorLength, escape, &matchEnd);
        const uint32_t at = static_cast<uint32_t>(match - base);
        if (*match == '\0' || at + terminatorLength >= text.GetLength()) break;
        const uint32_t last = static_cast<uint32_t>(matchEnd - base) - 1;  // the terminator's last character
        if (split) {
            // "]]" + "]]><![CDATA[" + ">": the section ends at the inserted terminator, the rest follows in
            // a new one.
            String insert(terminator);
            insert += open;
            text.Insert(insert, last);
            sectionStart = last + terminatorLength;
        } else {
            text.Insert(String(" "), last);
        }
    }
    sink.Append(text);
}

bool XMLWriter::Open(const XMLNode* node, XMLFormat* format, XMLTextSink& sink, bool& raised) {
    raised = false;
    WriteLineStart(format, format != nullptr ? format->depth : 0, sink);
    switch (node->GetType()) {
        case kXMLNodeDocument:
            return node->GetChildCount() > 0;
        case kXMLNodeProcessingInstruction:
            sink.Append("<?", 2);
            sink.Append(node->GetName());
            if (node->GetAttributeCount() > 0) {
                sink.Append(' ');
                for (uint32_t i = 0; i < node->GetAttributeCount(); ++i) {
                    WriteAttribute(*node->GetAttribute(i), format, sink);
                }
            }
            sink.Append("?>", 2);
            return false;
        case kXMLNodeComment:
            WriteSection("<!--", node->GetValue(), "-->", false, sink);
            return false;
        case kXMLNodeCData:
            WriteSection("<![CDATA[", node->GetValue(), "]]>", true, sink);
            return false;
        case kXMLNodeDocType: {
            // The parser ends a DOCTYPE at its first '>', which a parsed value never holds.
            String value;
            const char* text = node->GetValue().GetBuffer();
            if (std::strchr(text, '>') != nullptr) {
                value = text;
                value.Replace(String(">"), String("&gt;"));
                text = value.GetBuffer();
            }
            sink.Append("<!DOCTYPE", 9);
            sink.Append(text);
            sink.Append('>');
            return false;
        }
        default:
            break;
    }
    sink.Append('<');
    sink.Append(node->GetName());
    if (node->GetAttributeCount() > 0) {
        sink.Append(' ');
        for (uint32_t i = 0; i < node->GetAttributeCount(); ++i) {
            WriteAttribute(*node->GetAttribute(i), format, sink);
        }
    }
    if (node->GetValue().IsEmpty() && node->GetChildCount() == 0) {
        sink.Append("/>", 2);
        return false;
    }
    sink.Append('>');
    if (format != nullptr && format->lineBreaks != 0 && node->GetChildCount() > 0) {
        ++format->depth;
        raised = true;
    }
    return true;
}

void XMLWriter::Close(const Frame& frame, XMLFormat* format, XMLTextSink& sink) {
    const XMLNode* node = frame.node;
    if (node->GetType() == kXMLNodeDocument) return;
    if (!node->GetValue().IsEmpty()) WriteEscaped(node->GetValue(), EscapeTable(format), true, sink);
    if (frame.raised) {
        --format->depth;
        WriteLineStart(format, format->depth, sink);
    }
    sink.Append("</", 2);
    sink.Append(node->GetName());
    sink.Append('>');
}

void XMLWriter::WriteTree(const XMLNode* root, XMLFormat* format, XMLTextSink& sink) {
    XMLWalkStack<Frame> stack;
    bool raised = false;
    if (Open(root, format, sink, raised) && !stack.Push(Frame{root, 0, raised})) {
        sink.MarkFailed();
        if (raised) --format->depth;
        return;
    }
    while (!stack.IsEmpty()) {
        Frame& top = stack.Top();
        if (top.next < top.node->GetChildCount()) {
            const XMLNode* child = top.node->GetChild(top.next++);
            if (Open(child, format, sink, raised) && !stack.Push(Frame{child, 0, raised})) {
                // The walk cannot go deeper: the text is marked incomplete and the depth given back.
                sink.MarkFailed();
                if (raised) --format->depth;
                for (uint32_t i = 0; i < stack.GetCount(); ++i) {
                    if (stack[i].raised) --format->depth;
                }
                return;
            }
            continue;
        }
        const Frame frame = top;
        stack.Pop();
        Close(frame, format, sink);
    }
}

void XMLWriter::WriteText(const XMLNode* root, XMLFormat* format, XMLTextSink& sink) {
    struct TextFrame {
        const XMLNode* node;
        uint32_t next;
        XMLFormat* format;  // format of the children's texts
    };
    XMLWalkStack<TextFrame> stack;
    const XMLNode* node = root;
    XMLFormat* nodeFormat = format;
    for (;;) {
        if (node != nullptr) {
            switch (node->GetType()) {
                case kXMLNodeElement:
                    if (node->GetChildCount() == 0) {
                        WriteEscaped(node->GetValue(), EscapeTable(nodeFormat), false, sink);
                    } else {
                        if (!stack.Push(TextFrame{node, 0, &GetDefaultXMLFormat()})) sink.MarkFailed();
                    }
                    break;
                case kXMLNodeCData:
                    sink.Append(node->GetValue());
                    break;
                case kXMLNodeDocument:
                    if (node->GetChildCount() > 0 && !stack.Push(TextFrame{node, 0, nodeFormat})) sink.MarkFailed();
                    break;
                default:
                    break;
            }
        }
        if (stack.IsEmpty()) return;
        TextFrame& top = stack.Top();
        if (top.next >= top.node->GetChildCount()) {
            stack.Pop();
            node = nullptr;
            continue;
        }
        node = top.node->GetChild(top.next++);
        nodeFormat = top.format;
    }
}

// --- Public entry points ---

String XMLAttribute::ToString(const XMLFormat* format) const {
    XMLTextSink sink;
    XMLWriter::WriteAttribute(*this, format, sink);
    return sink.HasFailed() ? String() : sink.ToString();
}

String XMLNode::ToString(XMLFormat* format) const {
    XMLTextSink sink;
    XMLWriter::WriteTree(this, format, sink);
    return sink.HasFailed() ? String() : sink.ToString();
}

void XMLNode::AppendText(XMLFormat* format, XMLTextSink& sink) const { XMLWriter::WriteTree(this, format, sink); }

String XMLNode::GetText(XMLFormat* format) const {
    XMLTextSink sink;
    XMLWriter::WriteText(this, format, sink);
    return sink.HasFailed() ? String() : sink.ToString();
}

namespace {

// The document written with the default format and trimmed of CR, LF and blanks at both ends; false when
// memory ran out.
bool BuildDocumentText(const XMLDoc& document, XMLTextSink& sink, uint32_t& begin, uint32_t& end) {
    XMLWriter::WriteTree(&document, &GetDefaultXMLFormat(), sink);
    if (sink.HasFailed()) return false;
    sink.GetTrimmedRange(begin, end);
    return true;
}

}  // namespace

bool XMLDoc::GetDocumentText(String& out) const {
    if (HasError()) return false;
    XMLTextSink sink;
    uint32_t begin = 0;
    uint32_t end = 0;
    if (!BuildDocumentText(*this, sink, begin, end)) return false;
    String text = sink.ToString(begin, end);
    if (text.GetLength() != end - begin) return false;
    out = std::move(text);
    return true;
}

bool XMLDoc::AppendDocumentText(Buffer& buffer) const {
    if (HasError()) return false;
    XMLTextSink sink;
    uint32_t begin = 0;
    uint32_t end = 0;
    if (!BuildDocumentText(*this, sink, begin, end)) return false;
    return buffer.AddData(end - begin, sink.GetData() + begin);
}

}  // namespace EngineCore
}  // namespace Nalvora
