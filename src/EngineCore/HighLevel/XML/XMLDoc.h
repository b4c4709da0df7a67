// XML document: the document node above the top-level nodes, with its parse options, the record of the
// first parse error, progress reporting, and the document text written from it.
//
// Memory contract: as XMLNode (the tree under kMemoryTagXML); the error message is a String. Parsing
// allocates only nodes, attributes, their lists and their texts. Threads: one document on one thread at a
// time; the progress callbacks run on the parsing thread, inside the parse. Progress is the ProgressData
// base: a parse sets its current count (the offset reached in the text) at each element start and at the
// end (to the total its caller set, the text length), and each change calls the callbacks.
//
// The document node and the progress report are two bases: convert between XMLDoc and XMLNode pointers
// with the language's conversions only, never by reinterpreting the address.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Core/Text/ProgressData.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class Buffer;

// Codes of the parse error record.
enum : int32_t {
    kXMLErrorNone = 0,
    kXMLErrorNotClosed = 2,       // an element is not closed
    kXMLErrorMissing = 3,         // an expected character or marker is missing, or an end tag does not match
    kXMLErrorAttribute = 4,       // an attribute is malformed
    kXMLErrorTooDeep = 5,         // elements nest deeper than kXMLMaxDepth
};

// Elements may nest this many levels (the top element is level 1); a deeper one fails the parse with
// kXMLErrorTooDeep instead of exhausting the stack.
constexpr uint32_t kXMLMaxDepth = 256;
// Names quoted in error messages are cut to this many bytes.
constexpr uint32_t kXMLMaxQuotedNameLength = 128;

// Parse options, then the record of the first error.
struct XMLParseState {
    uint8_t trimBlanks;               // also strip blanks around attribute values and element text
    uint8_t decodeEntities;           // replace the five entity texts by their characters
    const XMLEntityTable* entities;   // table used for decoding
    char escapeChar;                  // character the scanning steps honour ('\')
    uint8_t acceptMismatchedEndTags;  // skip an end tag that names another element instead of failing

    uint8_t errorFlag;                // set by the first error; later errors leave the record alone
    const char* errorPosition;        // where the first error was found (kept by ResetError)
    int32_t errorOffset;              // errorPosition minus the text start when the top element failed, else 0
    int32_t errorCode;                // kXMLError...
    String errorMessage;              // "no error occurs" while there is none

    // Defaults: trimBlanks 0, decodeEntities 1, the global entity table, '\', acceptMismatchedEndTags 0, no
    // error.
    XMLParseState();
};

// The process-wide default options; documents parse with their own copy.
XMLParseState& GetDefaultXMLParseState();

class XMLDoc : public XMLNode, public ProgressData {
public:
    // An empty document node (kind document), default options, no error. The named form names the node.
    XMLDoc();
    explicit XMLDoc(const char* name);
    // Empties the error message; the progress report (which waits while it is busy) goes first, the tree
    // last.
    ~XMLDoc() override;
    // The document node's parent link (always null), not the progress report's parent.
    using XMLNode::GetParent;

    // --- Content ---
    // Destroys the tree; options and error record stay.
    void Clear() { XMLNode::Clear(); }
    // This document's tree becomes a copy of the source's; false (nothing changed) for a null source.
    bool Copy(const XMLDoc* source);
    // The first child of kind element, or null.
    XMLNode* GetRootElement() const;

    // --- Parsing ---
    // Parses one top-level element of the zero-terminated text, with the instructions, comments, CDATA
    // sections and DOCTYPE declarations around it, and appends them to this node. A null state means this
    // document's options; errors always go to this document's record, which is reset first. Returns the
    // position after what was read, or null on failure (the nodes attached before the top element stay:
    // callers clear the document). Text after the top element and its trailing run is not read.
    const char* Parse(const char* text, const XMLParseState* state = nullptr);
    XMLParseState& GetParseState() { return m_state; }
    const XMLParseState& GetParseState() const { return m_state; }
    bool HasError() const { return m_state.errorFlag != 0; }
    // errorFlag 0, errorCode 0, errorMessage "no error occurs", errorOffset 0.
    void ResetError();

    // --- Document text ---
    // The tree written with the default format, without the CR, LF and blanks at both ends. False, and the
    // output left alone, when the error record holds an error (or memory runs out).
    bool GetDocumentText(String& out) const;
    // The same text appended to the buffer without a terminating zero; false when there is an error or the
    // buffer cannot grow.
    bool AppendDocumentText(Buffer& buffer) const;

private:
    friend class XMLParser;

    const char* m_text;  // start of the text being parsed; null outside Parse
    XMLParseState m_state;
};

}  // namespace EngineCore
}  // namespace Nalvora
