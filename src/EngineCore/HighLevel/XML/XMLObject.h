// An XML document as the rest of the engine holds it (script variables, XML handles, plug-in manifests,
// localization files): a document with the template resource it came from, a receive status for network
// transfers, the entry points that fill it from a string, a file, a path or a template, and its text output.
//
// Memory contract: as XMLDoc (the tree under kMemoryTagXML). Users allocate the object themselves (the script
// layer with kMemoryTagAI). Filling from a file or a path copies the content once into a zero-terminated
// String for the parse. The object holds one reference on its template, from CreateFromTemplate until the
// next CreateFromTemplate or its destruction; Clear keeps it.
//
// Threads: main thread only; the progress callbacks run inside the create entry points.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class Buffer;
class File;
class Resource;
class XMLTemplate;

class XMLObject : public XMLDoc {
public:
    // An empty document without template, receive status 0.
    XMLObject();
    // Clears the tree and releases the template.
    ~XMLObject() override;

    // --- Access ---
    XMLDoc& GetDocument() { return *this; }
    const XMLDoc& GetConstDocument() const { return *this; }
    // Null when the content did not come from a template.
    XMLTemplate* GetTemplate() const { return m_template; }
    // Stored for the network functions of the script layer, which alone give it a meaning.
    uint8_t GetReceiveStatus() const { return m_receiveStatus; }
    void SetReceiveStatus(uint8_t status) { m_receiveStatus = status; }
    // A number of this object's own, drawn at construction from a process-wide count (1 up, wrapping past
    // 2^32 - 1): documents alive at the same time have different ones, and none is an address.
    uint32_t GetSerial() const { return m_serial; }
    void Clear() { XMLDoc::Clear(); }
    // Drops the template reference, keeping the tree and the object (handles to it stay valid).
    void ReleaseTemplate();
    bool IsEmpty() const { return GetChildCount() == 0; }

    // --- Filling (each replaces the content; a failed parse leaves the document empty with the error
    // recorded, a refused argument leaves it as it was) ---
    // False, with nothing changed, for a null or empty text.
    bool CreateFromString(const char* text);
    // The whole content of a File opened for loading: empty content clears the document and answers true;
    // content whose text ends at once (a leading zero byte) answers false and changes nothing. The text is
    // the content up to its first zero byte.
    bool CreateFromFile(const File& file);
    // Clears the document and parses the file at the path (opened in text mode); false for a null path, a
    // file that cannot be opened, empty content or a failed parse.
    bool Load(const char* path);
    // Clears the document; false for a null resource or one that is not an XML template. Otherwise the
    // template replaces the previous one (one reference held), and its text is parsed; an empty text
    // answers false with the template attached.
    bool CreateFromTemplate(Resource* resource);

    // --- Output (the document text: the tree with the default format, without CR, LF and blanks at its
    // ends). Each answers false, doing nothing, when the error record holds an error. ---
    using XMLNode::ToString;
    bool ToString(String& out) const;
    // Appends the text without a terminating zero; false also when the buffer cannot grow.
    bool WriteToBuffer(Buffer& buffer) const;
    // Appends the text to the content of a File opened for saving.
    bool WriteToFile(File& file) const;
    // Writes the text to the path as a whole file (text mode). A document with a recorded error leaves the
    // target untouched; false as well when the file cannot be opened or written.
    bool Save(const char* path) const;

private:
    // Clear, progress total = the text's length and the callbacks, parse with this document's options;
    // cleared again when the parse fails.
    bool ParseText(const char* text);

    XMLTemplate* m_template;
    uint8_t m_receiveStatus;
    uint32_t m_serial;
};

}  // namespace EngineCore
}  // namespace Nalvora
