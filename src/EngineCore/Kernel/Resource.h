// Base of every loadable asset: a reference-counted object with a kind, a name, state flags and a file
// flavour; the rules that turn its name into file paths; and the 8-byte header that opens every resource file.
// ResourceRef, a reference to a resource by kind and name, has a header of its own (ResourceRef.h).
//
// Memory contract: each kind makes its object with Memory::New<Kind> under its memory tag inside the creator
// it registers with the ResourceFactory (CreateResourceOf, below), and its Release gives it back with
// Memory::Delete under the same tag (RefCounter::ReleaseObject). The name is a String. The factory's registries hold no
// reference: the last Release destroys the resource at once, and its destructor takes it out of the factory's
// name table or temporary array, so the Kernel's factory must outlive every resource.
//
// Threads: main thread only, counting included. Kinds that decode on a worker keep their own locks and are
// completed from the main thread through FinishBackgroundLoad.
//
// A name becomes a path: the opens below pass it through FileUtils::IsSafeRelativePath first and refuse a
// name that could leave the data folders. Kinds open their files only through these opens.
#pragma once

#include <cstdint>
#include <new>

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;

class Resource : public RefCounter {
public:
    // The header: a 32-bit magic length (3), the magic, an 8-bit format version; the payload follows.
    static constexpr uint32_t kHeaderSize = 8;
    // Bytes a save reserves up front.
    static constexpr uint32_t kSaveReserveSize = 1048576;

    // Count 1, the kind, empty name, no flags, the Kernel's default file flavour.
    explicit Resource(uint32_t type);
    // Leaves the factory's registry (name table when named, else the temporary array), then drops the name.
    ~Resource() override;

    // --- Kind operations (virtual; the base behaviour is what a kind inherits) ---
    // The path the resource loads from: [alternative root or data root] + the name's folder part +
    // "Resources/" + the kind's folder + the name's last part + "." + extension (the kind's first when null).
    // The alternative root is used only when it is set, dataRootOnly is false and the file exists there on
    // disk or in a mounted pack.
    virtual String GetFilePath(const char* extension = nullptr, bool dataRootOnly = false) const;
    // Where a save goes when no path is given: data root + "Resources/" + the kind's folder + the whole name
    // + "." + the kind's first extension.
    virtual String GetDefaultFilePath() const;
    virtual bool IsModified() const { return (m_flags & kResourceFlagModified) != 0; }
    // Appends a ResourceRef for each resource this one names whose kind passes the filter (kResourceTypeAll:
    // every kind); with modifiedOnly, unmodified ones are skipped. passOn has no meaning here: kinds hand it
    // unchanged to the resources they descend into. True when something was added; the base adds nothing.
    virtual bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn);
    // Memory statistics: bytes of the content, and of the object.
    virtual uint32_t GetDataMemorySize() const { return 0; }
    virtual uint32_t GetMemorySize() const { return sizeof(Resource); }
    // Reads the resource from its file (OpenForLoad or OpenFile, the payload, Close); true on success.
    virtual bool Load() = 0;
    // Drops the current content, loads again and, when that worked, answers OnLoaded.
    virtual bool LoadAndNotify() = 0;
    // OnSaveBegin, OpenForSave or OpenFileForSave (an empty path: the default path), the payload, Close,
    // then answers OnSaveEnd. Kinds without a writer answer false.
    virtual bool Save(const String& targetPath) = 0;
    // Background loads: true while the kind's worker still runs; FinishBackgroundLoad answers true once the
    // worker is done and its result taken over (the factory polls it on its pending list).
    virtual bool IsLoadingInBackground() { return false; }
    virtual bool FinishBackgroundLoad() { return true; }
    // Polled once per rendered frame while on the factory's deferred-update list; true means done.
    virtual bool PollDeferredUpdate() { return true; }
    // Hooks around loads and saves; they tell the factory and answer true.
    virtual bool OnLoaded();
    virtual bool OnSaveBegin();
    virtual bool OnSaveEnd();
    virtual void SetName(const String& name) { m_name = name; }
    virtual bool ReservedQuery() { return true; }
    // Copies the resource's files under a new name; the base cannot and answers false.
    virtual bool CopyFilesAs(const String& newName);
    // Moves the resource's files to a new name; the base cannot and answers false.
    virtual bool RenameFiles(const String& newName);

    // --- Resource files ---
    // Opens the file at GetFilePath and reads the header: the magic ("NcX", "NcI" or "NcP", which sets the
    // file flavour) and the version. False, with a warning, for an empty or refused name, a file that cannot
    // be opened and a bad magic (the File is then left open for the caller to close); false and closed
    // without a message for an empty file. A version above maxVersion is warned about and still answers true.
    bool OpenForLoad(File& file, uint8_t& version, uint8_t maxVersion);
    // The start of a Load: locks the resource and opens its file with OpenForLoad; when that fails the file is
    // closed, the resource unlocked and false answered. On success the caller closes the file and unlocks.
    bool LockAndOpenForLoad(File& file, uint8_t& version, uint8_t maxVersion);
    // The header steps on a File the caller opened; false only for a bad magic.
    bool ReadHeader(File& file, uint8_t& version, uint8_t maxVersion);
    // Opens the resource's file without a header; true when it is open and not empty.
    bool OpenFile(File& file, bool binary, const char* extension = nullptr, bool dataRootOnly = false);
    // Opens the target (empty: GetDefaultFilePath) for saving in binary and writes the header with the
    // flavour's magic and the version. Refuses an empty name first, then a resource without
    // kResourceFlagSaveable, then a default path from a refused name; a target that cannot be opened is
    // logged.
    bool OpenForSave(File& file, uint8_t version, const String& targetPath);
    // As OpenForSave without a header, in the mode asked for.
    bool OpenFileForSave(File& file, bool binary, const String& targetPath);
    // The two ends of a kind's Save around its payload. BeginSave: OnSaveBegin, then OpenForSave; when the
    // file cannot be opened, OnSaveEnd and false (the Save answers false). EndSave: Close, or CloseWithoutSaving
    // when the payload was not written whole (the file on disk stays as it was), then OnSaveEnd; true when the
    // file was written and OnSaveEnd agreed.
    bool BeginSave(File& file, uint8_t version, const String& targetPath);
    bool EndSave(File& file, bool isPayloadWritten = true);

    // --- Hooks the kinds call (no effect in this build) ---
    void SetModified(bool /*modified*/) {}
    void SetLocked(bool /*locked*/) {}
    bool IsLocked() const { return false; }
    // Called by the factory's load with the source the resource comes from, just before Load.
    void SetLoadSource(const String& /*source*/) {}

    // --- State ---
    uint32_t GetType() const { return m_type; }
    const String& GetName() const { return m_name; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    uint8_t GetFileFlavour() const { return m_fileFlavour; }

private:
    // Steps shared by the opens: the name must be set and safe to join to a folder.
    bool CheckNameForLoad() const;
    bool CheckForSave(const String& targetPath, String& path) const;

    uint32_t m_type;
    String m_name;
    uint32_t m_flags;
    uint8_t m_fileFlavour;
};

// The creator of every kind, which each kind's Create names in one line: Memory::New of a Kind under the memory
// tag (the tag its Release gives back); when the heap refuses, logs noMemory (an error) and answers null.
void ReportResourceNoMemory(const char* noMemory);
template <class Kind>
Kind* NewResourceOf(MemoryTag memoryTag, const char* noMemory) {
    Kind* resource = Memory::New<Kind>(memoryTag);
    if (resource == nullptr) ReportResourceNoMemory(noMemory);
    return resource;
}
// The same as a ResourceFactory::ResourceCreator: out is the new resource or null, and so is the answer.
template <class Kind>
bool CreateResourceOf(Resource** out, MemoryTag memoryTag, const char* noMemory) {
    *out = NewResourceOf<Kind>(memoryTag, noMemory);
    return *out != nullptr;
}

// Hooks at the end of a kind's Load and Save (before OnSaveEnd); no effect in this build.
inline void NotifyResourceLoaded(Resource* /*resource*/) {}
inline void NotifyResourceSaved(Resource* /*resource*/) {}

}  // namespace EngineCore
}  // namespace Nalvora
