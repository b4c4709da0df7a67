// An object model: a named template object (the default object, with its attributes, controllers and, through
// its group, its child objects) that objects are made from, and its "mdo" file under "Models/".
//
// The file: a String magic ("NcP", "NcI" or "NcX" by flavour), a 32-bit word, the version byte (6 written,
// 1 and up read), a byte and a 16-bit word; then from version 6 a section listing the resources the hierarchy
// names (read only by ReadResourceReferences), the stored word and a section holding the default object's
// record (empty without a default object). Versions 1 to 5 hold older fields before the object section;
// versions 1 and 2 are written back as version 6 once loaded.
//
// Memory contract: reference counted; the ObjectModelFactory allocates models with
// Memory::New<ObjectModel>(kMemoryTagObjects), the last Release leaves the
// factory's list, releases the default object and frees it (Memory::Delete). The default object's link to
// its model holds no reference; every other object linked to the model holds one. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;
class ResourceRefArray;

class ObjectModel : public RefCounter {
public:
    // The version written; files of any higher version are read as this one.
    static constexpr uint8_t kFileVersion = 6;
    // Names beginning with this marker are listed in model files without it.
    static constexpr const char* kImportMarker = "@@ImPOrT@@";
    static constexpr uint32_t kImportMarkerLength = 10;
    // The name as files list it: without a leading import marker.
    static String WithoutImportMarker(const String& name);
    // Initial buffer of a model file being saved.
    static constexpr uint32_t kSaveBufferSize = 0x100000;

    // The header after the magic.
    struct Header {
        uint32_t word = 0;
        uint8_t version = 0;
        uint8_t byte = 0;
        uint16_t halfWord = 0;
    };

    // Not registered, the Kernel's default file flavour, count 1, stored word 0, no name, no default object.
    ObjectModel();
    // Leaves the factory's list, releases the default object.
    ~ObjectModel() override;

    ObjectModel* Retain() {
        AddRef();
        return this;
    }
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagObjects); }
    int32_t GetRefCount() const { return static_cast<int32_t>(GetReferenceCount()); }

    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }
    uint8_t IsRegistered() const { return m_isRegistered; }
    void SetRegistered(uint8_t registered) { m_isRegistered = registered; }
    uint8_t GetFileFlavour() const { return m_fileFlavour; }
    void SetFileFlavour(uint8_t flavour) { m_fileFlavour = flavour; }
    uint32_t GetStoredWord() const { return m_storedWord; }
    void SetStoredWord(uint32_t word) { m_storedWord = word; }
    Object* GetDefaultObject() const { return m_defaultObject; }

    // --- The default object ---
    // Makes the default object (of those type flags) unless there is one; false when none can be made.
    bool CreateDefaultObject(uint32_t typeFlags);
    // Copies the object (not its model link) into the default object, at the origin, not transient, ID 0.
    bool SetDefaultObjectFrom(const Object& object);
    // Registered byte, stored word, name and the default object's content; both models need default objects.
    bool CopyFrom(const ObjectModel& other);
    void ReleaseDefaultObject();

    // The default object's searches; false without a default object. A model reached again while its own
    // resource search runs (models whose objects hold each other) adds nothing: the search under way lists it.
    bool SearchReferencedModels(uint32_t flag, Array<ObjectModel*>& list);
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified);

    // --- Paths ---
    // The factory's folder of model files ("Models/", also while the Kernel has no factory).
    static String GetModelFolder();
    // Data root + folder part + "Models/" + file part + ".mdo" (folder part: the name up to its last '/').
    static String MakeLoadPath(const String& name);
    String GetLoadPath() const { return MakeLoadPath(m_name); }
    // Data root + "Models/" + name + ".mdo".
    String GetDefaultSavePath() const;
    // The name's folder part, with its '/'; empty without one.
    static String GetLoadFolder(const String& name);
    // Whether a model name may become part of a path (logs when it may not).
    static bool IsSafeName(const String& name);

    // --- Loading ---
    // Reads the model's own file (by name); false when it cannot be opened or read.
    bool Load();
    // Reads header and content from a file the caller opened at its start (and closes).
    bool LoadFromFile(File& file);
    // Reads the magic (keeping the flavour) and the header; false on a bad magic (logged).
    bool ReadHeader(File& file, Header& header);
    bool LoadContent(File& file, uint8_t version);
    bool SkipResourceReferences(File& file, uint8_t version);
    bool LoadDefaultObject(File& file);
    // Appends the resources the model file lists (each once); true when one was appended. Leaves the read
    // position where it was.
    static bool ReadResourceReferences(File& file, ResourceRefArray& list);

    // --- Saving ---
    // Writes the whole file (an empty path: the default save path). A failed content leaves the file on disk
    // as it was.
    bool Save(const String& path);
    bool SaveContent(File& file);
    bool WriteResourceReferences(File& file);
    bool SaveDefaultObject(File& file);

    // --- Integrity: no object below the default object links to this model ---
    bool CheckIntegrity(bool repair);
    bool CheckLoopingReferences(bool repair, Object* object);

private:
    // The flavour of a magic, 0 when it is none of the three.
    static uint8_t FlavourOfMagic(const String& magic);
    static bool ReadHeaderFields(File& file, uint8_t& flavour, Header& header);

    uint8_t m_isRegistered;
    uint8_t m_fileFlavour;
    uint32_t m_storedWord;
    String m_name;
    Object* m_defaultObject;
    bool m_isSearchingResources;
};

}  // namespace EngineCore
}  // namespace Nalvora
