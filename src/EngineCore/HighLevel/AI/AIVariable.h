// The engine's script value: a type byte, a second byte and a 16-bit status word that every copy keeps, and a
// value (number, string, boolean, table, object reference, hash table or XML document) that the variable owns.
//
// Memory contract: a nil variable is all zero and holds nothing. A string owns one StringManager buffer;
// tables, hash tables and XML documents are objects of Memory::New (kMemoryTagAI) that SetType makes
// empty and releases. Copies are deep: no two variables share a buffer, table or document. Copies, counts,
// comparisons, the stream's writer and releases walk nested tables without recursion, so that any depth
// memory holds costs no call stack (the walks keep what waits in arrays under kMemoryTagAI; a release needs
// none). Variables are relocated bitwise by the containers (an owned value moves with the bytes). One thread
// at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;
class XMLObject;

enum AIVariableType : uint8_t {
    kAIVariableTypeNil = 0,
    kAIVariableTypeNumber = 1,
    kAIVariableTypeString = 2,
    kAIVariableTypeBoolean = 3,
    kAIVariableTypeTable = 4,
    kAIVariableTypeObject = 5,
    kAIVariableTypeHashTable = 6,
    kAIVariableTypeXML = 7,
};

// Status words of a user's environment variable.
enum : uint16_t {
    kAIVariableStatusReady = 0,
    kAIVariableStatusNone = 1,
    kAIVariableStatusLoading = 2,
    kAIVariableStatusSaving = 3,
};

class AIVariable;
typedef Array<AIVariable, kMemoryTagNone> AIVariableArray;
typedef StringHashTable<AIVariable, kMemoryTagNone> AIVariableHashTable;

class AIVariable {
public:
    AIVariable() : m_type(kAIVariableTypeNil), m_secondByte(0), m_status(0) { std::memset(&m_value, 0, sizeof(m_value)); }
    // Deep copies (CopyFrom).
    AIVariable(const AIVariable& other);
    AIVariable& operator=(const AIVariable& other);
    ~AIVariable() { SetTypeOwningNothing(kAIVariableTypeNil); }

    // --- Type and the two fields every copy keeps ---
    uint8_t GetType() const { return m_type; }
    // Nothing when the type is unchanged. Otherwise releases the value, zeroes it, stores the type and,
    // for table, hashtable and xml, makes a fresh empty one (which stays null when the heap refuses).
    void SetType(uint8_t type);
    uint8_t GetSecondByte() const { return m_secondByte; }
    void SetSecondByte(uint8_t value) { m_secondByte = value; }
    uint16_t GetStatus() const { return m_status; }
    void SetStatus(uint16_t status) { m_status = status; }

    // --- Values (a getter of another type answers 0, false, "" or null) ---
    float GetNumberValue() const { return m_type == kAIVariableTypeNumber ? m_value.number : 0.0f; }
    void SetNumberValue(float value) {
        SetTypeOwningNothing(kAIVariableTypeNumber);
        m_value.number = value;
    }
    bool GetBooleanValue() const { return m_type == kAIVariableTypeBoolean && m_value.boolean != 0; }
    // Whether the variable is a number equal to the value, or a boolean of the value: a test without branches,
    // for searches that read every element of a table.
    bool IsNumberEqualTo(float value) const {
        float number;
        std::memcpy(&number, &m_value, sizeof(number));
        return (m_type == kAIVariableTypeNumber) & (number == value);
    }
    // The first four bytes of the value as a word (a number's bits), whatever the type.
    uint32_t GetValueWord() const {
        uint32_t word;
        std::memcpy(&word, &m_value, sizeof(word));
        return word;
    }
    bool IsBooleanEqualTo(bool value) const {
        uint8_t boolean;
        std::memcpy(&boolean, &m_value, sizeof(boolean));
        return (m_type == kAIVariableTypeBoolean) & ((boolean != 0) == value);
    }
    void SetBooleanValue(bool value) {
        SetTypeOwningNothing(kAIVariableTypeBoolean);
        m_value.boolean = value ? 1 : 0;
    }
    const String& GetStringValue() const {
        return m_type == kAIVariableTypeString ? *reinterpret_cast<const String*>(m_value.string) : GetEmptyString();
    }
    // Type string with its own copy of the bytes (sizes 0 and 1 give the empty string).
    void SetStringValue(const String& value);
    // Type string with its own copy of `length` bytes and a zero (length 0 gives the empty string). Inline for
    // a variable that holds a string already, whose buffer a text of the same length overwrites.
    void SetStringBytes(const char* bytes, uint32_t length) {
        if (m_type != kAIVariableTypeString) SetType(kAIVariableTypeString);
        reinterpret_cast<String*>(m_value.string)->AssignBytes(bytes, length);
    }
    AIVariableArray* GetTableValue() const { return m_type == kAIVariableTypeTable ? m_value.table : nullptr; }
    AIVariableHashTable* GetHashTableValue() const {
        return m_type == kAIVariableTypeHashTable ? m_value.hashTable : nullptr;
    }
    XMLObject* GetXMLValue() const { return m_type == kAIVariableTypeXML ? m_value.xml : nullptr; }
    // Object reference: the scene id (0 for an object in no scene) and the object id.
    uint32_t GetObjectSceneID() const { return m_type == kAIVariableTypeObject ? m_value.object.sceneID : 0; }
    uint32_t GetObjectID() const { return m_type == kAIVariableTypeObject ? m_value.object.objectID : 0; }
    void SetObjectReference(uint32_t sceneID, uint32_t objectID) {
        SetTypeOwningNothing(kAIVariableTypeObject);
        m_value.object.sceneID = sceneID;
        m_value.object.objectID = objectID;
    }
    // Object reference to the object: its scene's id (0 when it is in no scene) and its id; null gives the
    // empty reference (0, 0).
    void SetObjectValue(const Object* object);
    // The live object the reference names in the Kernel's current game (scene id 0: its runtime objects;
    // otherwise the objects of that loaded scene); null when it names none (id 0, no current game, no such
    // object, or one whose destruction is queued).
    Object* GetObjectValue() const;

    // --- Copies ---
    // The most entries (table elements and hash table pairs, nested ones included, counted over the whole
    // value copied) that one copy takes. A table stored into itself doubles at each store, so a few dozen
    // script calls would otherwise ask for more entries than memory holds, each copy one call that no script
    // time budget can stop. A larger table or hash table is not copied: the warning "A table of more than
    // 65536 entries is not copied" is logged and the copy is an empty one of its kind.
    static constexpr uint32_t kMaxCopiedEntries = 1u << 16;
    // True, with that warning, when the table holds more entries than that, nested ones included. The count
    // stops past the limit, so it reads at most about kMaxCopiedEntries entries; it walks without recursion,
    // and a count that finds no memory for the tables still to read answers true. A copy nested in one being
    // made is not counted again (false): the outermost copy counted it.
    static bool IsTooLargeToCopy(const AIVariableArray& table);
    static bool IsTooLargeToCopy(const AIVariableHashTable& table);
    // Type xml holding a copy of the document: made again from the template it came from, else a copy of
    // its tree (null: an empty document). The variable keeps its own document object when it has one (a
    // fresh one replaces it only when it came from a template and the copy does not); passing that very
    // document changes nothing. The source may lie anywhere, inside this variable's value too.
    void SetXMLValue(const XMLObject* document);
    // Type hashtable holding a copy of every key and value of the table (null: an empty table), in the
    // variable's own table object when it has one; passing that very table changes nothing. The source may
    // lie anywhere, inside this variable's value too.
    void SetHashTableValue(const AIVariableHashTable* table);
    // Releases this value, takes the source's type, second byte and status, and copies the value: strings
    // into an own buffer, tables, hash tables and documents deeply, object references re-read from the live
    // object (an unresolved one becomes scene 0, object 0). Returns this variable. Tables nested in the value
    // copied are queued and filled one after another rather than by recursion (one that the queue cannot
    // take, out of memory, stays empty); the copy is whole when the outermost call returns.
    AIVariable& CopyFrom(const AIVariable& source);
    // Makes this variable a table holding a deep copy of the array, grown once to the array's count; an
    // element for which no room can be made is skipped. The variable keeps its own table object when it has
    // one; passing that very array changes nothing. The source may lie anywhere, inside this variable's value
    // too.
    void CopyTable(const AIVariableArray& source);

    // --- Comparison and object clean-up (AIVariable_Walk.cpp) ---
    // Same type and same value. Nil and types above xml are never equal, not even to themselves; numbers
    // compare as floats, strings by bytes (sizes 0 and 1 are both empty), tables element by element,
    // hash tables key by key and value by value in their sorted order, object references by the object
    // they resolve to (two that resolve to none are equal), and any two xml values are equal. Nested
    // tables are walked without recursion, so depth costs no stack.
    static bool IsEqual(const AIVariable& first, const AIVariable& second);
    // Makes every object reference to the object, in the variable and in every table and hash table
    // nested in it at any depth, the empty reference. A reference names the object when its object id is
    // the object's and, for ids below 2^31 (objects of a scene), the object is in a scene whose id is the
    // reference's scene id. Nothing for a null object. Walks without recursion.
    static void ClearObjectReferences(AIVariable& variable, const Object* object);

    // --- The variable stream (AIVariable_Stream.cpp) ---
    // Type byte, then: number a float; string a File string; boolean a byte; table a u32 count and one
    // section per element holding the element in this format; xml a File string, the name of the template
    // the document was made from, else the document's text. Nil, object references and hash tables are the
    // type byte alone (references and hash tables are not saved). Nested tables are written without
    // recursion. A table for which the writer finds no memory to wait is written as an empty one, and a
    // document whose text cannot be made as an empty text: the file is then marked failed (File::SetWriteFailed),
    // so that its Close keeps the old file. True.
    bool Write(File& file) const;
    // Reads a variable written by Write: the type first (SetType), then its value. A table's elements are
    // appended to those it holds; an object reference reads as the empty one and a hash table as an empty
    // one. Counts are capped by the bytes left and tables nest at most kMaxStreamDepth deep (deeper tables
    // read as empty ones). A table element is read within its section: a nested section, string or document
    // that claims more than its section holds is cut to it or reads as empty, so each byte is read about
    // once however the sections are nested. The value read must end by the offset end (the end of the
    // section that holds it; by default the end of the file), as a table element must end by its section's.
    // True.
    bool Read(File& file, uint32_t end = 0xFFFFFFFFu);
    static constexpr uint32_t kMaxStreamDepth = 64;
    // A table's body as the stream holds it after the type byte: the u32 element count, then one section
    // per element. Another type writes a count of 0. True.
    bool WriteTableElements(File& file) const;
    // Reads such a body, appending its elements to this table variable under Read's rules, the body ending
    // by the offset end; another type reads the count and nothing else. True.
    bool ReadTableElements(File& file, uint32_t end);

    // --- An xml value as files hold it (AIVariable_Stream.cpp) ---
    // The name of the XML template the document was made from, else the document's text; empty for another type
    // or a document that has no text (one whose parse failed). False, the text empty, when memory ran short for
    // it: the value cannot be written whole.
    bool GetXMLValueText(String& text) const;
    // Fills the document of an xml variable from such a text: nothing for an empty text or another type; a
    // text holding '<' is parsed; any other text names an XML template when textMayNameTemplate is set, and
    // is parsed as well otherwise. A text that does not parse, or names no template, leaves it empty.
    void SetXMLValueFromText(const String& text, bool textMayNameTemplate);

private:
    // Reads with tables nested depth deep, inside a region that ends at the offset end.
    bool ReadAtDepth(File& file, uint32_t depth, uint32_t end);
    // The body of a table read at depth depth (the table's own).
    void ReadTableAtDepth(File& file, uint32_t depth, uint32_t end);
    // Makes the target a copy of the source: from the source's template, else a copy of its tree.
    static void CopyDocument(XMLObject& target, const XMLObject& source);
    // Before a document's tree is replaced: the handles that scripts hold on its nodes and attributes become
    // invalid (its own handle stays).
    static void ForgetDocumentNodes(const XMLObject& document);

    void Release();
    // Frees the table or hash table the variable holds and every one nested in it, innermost first, with
    // neither recursion nor memory: the walk empties one table at a time from its end, and the value through
    // which it went down into a nested table holds the table above instead (the pointer reversed) until the
    // walk comes back up, so that the way back needs no stack. Nothing else reads those values before they go.
    void ReleaseTables();
    // The empty String that GetStringValue gives for another type.
    static const String& GetEmptyString();
    // SetType to a type whose value owns nothing (number, boolean, object reference), inline: from a type that
    // owns nothing either, releasing is zeroing the value.
    void SetTypeOwningNothing(uint8_t type) {
        if (type == m_type) return;
        // Bits 2, 4, 6 and 7: string, table, hash table and xml own their value.
        if (m_type < 8 && ((0xD4u >> m_type) & 1u) != 0) {
            SetType(type);
            return;
        }
        std::memset(&m_value, 0, sizeof(m_value));
        m_type = type;
    }

    uint8_t m_type;
    uint8_t m_secondByte;
    uint16_t m_status;
    union Value {
        float number;
        uint8_t boolean;
        AIVariableArray* table;
        AIVariableHashTable* hashTable;
        XMLObject* xml;
        struct {
            uint32_t sceneID;
            uint32_t objectID;
        } object;
        // An engine String, constructed in place while the type is string (all zero is the empty String).
        alignas(String) unsigned char string[sizeof(String)];
    } m_value;
};

}  // namespace EngineCore
}  // namespace Nalvora
