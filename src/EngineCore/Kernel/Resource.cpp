// The resource base: construction and registry removal, file paths from names, the resource header, and
// dependency lists.
#include "EngineCore/Kernel/Resource.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Prefix of the warning FileUtils::IsSafeRelativePath logs for a refused name.
const char kPathCheckContext[] = "Resource";

// The kind's folder and default extension come from the Kernel's factory; without one (never the case for
// a resource the factory made) they are empty.
String GetKindFolder(uint32_t type) {
    const ResourceFactory* factory = GetResourceFactory();
    return factory != nullptr ? factory->GetTypeFolder(type) : String();
}

String GetKindExtension(uint32_t type) {
    const ResourceFactory* factory = GetResourceFactory();
    return factory != nullptr ? factory->GetTypeDefaultExtension(type) : String();
}

// The counterpart of the magic test in ReadHeader: a new flavour needs a line in both, and a magic
// of exactly three characters. A value not listed here is written as "NcX".
const char* GetFlavourMagic(uint8_t flavour) {
    switch (flavour) {
        case kResourceFileFlavourP: return "NcP";
        case kResourceFileFlavourI: return "NcI";
        default: return "NcX";
    }
}

// Whether an open file holds bytes. The file manager's worker may be appending to a streamed file: its
// content is read under the file's lock.
bool HasContent(File& file) {
    file.Lock(true);
    // Kept in a local so that the lock is given back before the answer is returned.
    const bool hasContent = !file.GetConstBuffer().IsEmpty();
    file.Lock(false);
    return hasContent;
}

}  // namespace

// --- ResourceRef and dependency lists ---

void ReportResourceNoMemory(const char* noMemory) { Log::Error(kLogCategoryNone, noMemory); }

// The kind is part of the identity: a scene and a model of the same name are different references.
// Names are compared by the hash table's key comparison, so equality here follows the same rule as
// key lookup.
bool ResourceRef::operator==(const ResourceRef& other) const {
    return type == other.type && CompareHashKeys(name, other.name) == 0;
}

// Searches the whole list, so the cost grows with its length. False means either that the
// reference was already there or that it could not be added; the caller cannot tell which.
bool ResourceRefArray::AddUnique(const ResourceRef& ref) {
    for (const ResourceRef& entry : m_refs) {
        if (entry == ref) return false;
    }
    return m_refs.Add(ref) != Array<ResourceRef>::kInvalidIndex;
}

// The answer tells whether there was any storage: a list without it is left alone and gives false.
bool ResourceRefArray::FreeStorage(bool destroyNames) {
    if (m_refs.GetItems() == nullptr) return false;
    if (destroyNames) {
        m_refs.Clear();
    } else {
        m_refs.FreeStorage();
    }
    return true;
}

// --- Lifecycle ---

Resource::Resource(uint32_t type)
    : m_type(type),
      m_flags(0),
      m_fileFlavour(static_cast<uint8_t>(Kernel::GetInstance()->GetDefaultResourceFileFlavour())) {}

// The named flag, not the name itself, picks the registry to leave, so it must match where the
// factory put the resource. The kind's own part is already destroyed at this point: a virtual
// function called on this object now reaches Resource's version.
Resource::~Resource() {
    ResourceFactory* factory = GetResourceFactory();
    if (factory != nullptr) {
        if (HasFlag(kResourceFlagNamed)) {
            factory->UnregisterResource(this);
        } else {
            factory->RemoveTemporaryResource(this);
        }
    }
    // Emptied last, so that the name can still be read while the factory takes the resource out.
    m_name.Empty();
}

// --- Base behaviour of the kind operations ---

bool Resource::CollectDependencies(uint32_t /*typeFilter*/, ResourceRefArray& /*list*/, bool /*modifiedOnly*/,
                                   bool /*passOn*/) {
    return false;
}

// True even when there is no factory to tell. A kind that overrides one of these three hooks must
// call the base, or the factory does not hear of the event.
bool Resource::OnLoaded() {
    if (ResourceFactory* factory = GetResourceFactory()) factory->OnResourceLoaded(this);
    return true;
}

bool Resource::OnSaveBegin() {
    if (ResourceFactory* factory = GetResourceFactory()) factory->OnResourceSaveBegin(this);
    return true;
}

// EndSave passes this answer on, so an override that returns false makes the save report failure;
// the answer of OnSaveBegin is not looked at.
bool Resource::OnSaveEnd() {
    if (ResourceFactory* factory = GetResourceFactory()) factory->OnResourceSaveEnd(this);
    return true;
}

bool Resource::CopyFilesAs(const String& /*newName*/) { return false; }

bool Resource::RenameFiles(const String& /*newName*/) { return false; }

// --- Paths ---

String Resource::GetFilePath(const char* extension, bool dataRootOnly) const {
    // The folder part of the name goes in front of "Resources/": Sub/Hero loads from <root>Sub/Resources/...
    const String folderPart = m_name.GetDirectory(false, true);
    String filePart = m_name.GetFileName(false);
    // When the name yields no last part, the whole name stands in, so that the file is not called
    // by its extension alone.
    if (filePart.IsEmpty()) filePart = m_name;
    filePart += '.';
    if (extension != nullptr) {
        // The dot is already there, so an extension is passed without one: "abc" turns Hero into
        // Hero.abc. An empty string is not null and gives a path that ends in the dot.
        filePart += extension;
    } else {
        filePart += GetKindExtension(m_type);
    }
    String tail(kResourceRootFolder);
    tail += GetKindFolder(m_type);
    tail += filePart;

    const Kernel* kernel = Kernel::GetInstance();
    // The alternative root wins only if the file is really there, on disk or in a pack. The home
    // path is returned unchecked, so a missing file shows up when it is opened.
    if (!dataRootOnly && !kernel->GetAlternativeRoot().IsEmpty()) {
        String candidate = kernel->GetAlternativeRoot();
        candidate += folderPart;
        candidate += tail;
        if (FileUtils::FileExists(candidate) || File::ExistsInPack(candidate)) return candidate;
    }
    String path = kernel->GetHomePath();
    path += folderPart;
    path += tail;
    return path;
}

// The whole name goes behind the kind's folder here. With the folder "Models/", Sub/Hero gives
// Resources/Models/Sub/Hero under the home path, where GetFilePath gives
// Sub/Resources/Models/Hero; a name without a folder gives the same path in both.
String Resource::GetDefaultFilePath() const {
    String path = Kernel::GetInstance()->GetHomePath();
    path += kResourceRootFolder;
    path += GetKindFolder(m_type);
    path += m_name;
    path += '.';
    path += GetKindExtension(m_type);
    return path;
}

// --- Resource files ---

bool Resource::CheckNameForLoad() const {
    // Tested apart from the path check so that an empty name gets a message of its own.
    if (m_name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to load a resource file with an empty name");
        return false;
    }
    return FileUtils::IsSafeRelativePath(m_name, kPathCheckContext);
}

bool Resource::LockAndOpenForLoad(File& file, uint8_t& version, uint8_t maxVersion) {
    SetLocked(true);
    if (OpenForLoad(file, version, maxVersion)) return true;
    // Needed because OpenForLoad leaves the file open after a bad header. It also runs when the
    // file is already closed, as after an empty one.
    file.Close();
    SetLocked(false);
    return false;
}

bool Resource::OpenForLoad(File& file, uint8_t& version, uint8_t maxVersion) {
    // Comes before the path is built, so a refused name never reaches the disk.
    if (!CheckNameForLoad()) return false;
    const String path = GetFilePath(nullptr, false);
    if (!file.OpenForLoad(path.GetBuffer(), true, "", false, ResourceFactory::IsStreamedType(m_type))) {
        Log::WarningF(kLogCategoryLoadSave, "Cannot open resource file '%s' for load", PrintableText(path).GetBuffer());
        return false;
    }
    if (!HasContent(file)) {
        file.Close();
        return false;
    }
    return ReadHeader(file, version, maxVersion);
}

bool Resource::ReadHeader(File& file, uint8_t& version, uint8_t maxVersion) {
    String magic;
    file.ReadString(magic);
    uint8_t flavour = 0;
    // Flavour 0 stands for an unknown magic, so none of the flavour constants may be 0. A magic of
    // another length is not compared at all.
    if (magic.GetLength() == 3) {
        if (magic.EqualsText("NcX")) {
            flavour = kResourceFileFlavourX;
        } else if (magic.EqualsText("NcI")) {
            flavour = kResourceFileFlavourI;
        } else if (magic.EqualsText("NcP")) {
            flavour = kResourceFileFlavourP;
        }
    }
    // Gives the caller a defined version even when the header is refused; the byte is read only
    // behind a known magic.
    version = 0;
    if (flavour != 0) file.ReadUInt8(version);
    // A header cut short of its version byte is as unusable as a wrong magic.
    if (flavour == 0 || file.HasReadFailed()) {
        Log::WarningF(kLogCategoryLoadSave, "Trying to load corrupted resource file '%s'",
                      PrintableText(m_name).GetBuffer());
        return false;
    }
    // Stored only once the header is accepted, so a failed read keeps the earlier flavour.
    // OpenForSave writes it back: a resource loaded from an "NcI" file is saved as "NcI".
    m_fileFlavour = flavour;
    // Only a warning: with maxVersion 5, a file of version 6 still answers true and hands 6 to the
    // caller, who must decide whether to read on.
    if (version > maxVersion) {
        Log::WarningF(kLogCategoryLoadSave,
                      "Trying to load resource file '%s' which has been saved in a more recent format",
                      PrintableText(m_name).GetBuffer());
    }
    return true;
}

bool Resource::OpenFile(File& file, bool binary, const char* extension, bool dataRootOnly) {
    if (!CheckNameForLoad()) return false;
    const String path = GetFilePath(extension, dataRootOnly);
    if (!file.OpenForLoad(path.GetBuffer(), binary, "", false, ResourceFactory::IsStreamedType(m_type))) {
        Log::WarningF(kLogCategoryLoadSave, "Cannot open resource file '%s' for load", PrintableText(path).GetBuffer());
        return false;
    }
    // An empty file counts as a failure but gives no warning, unlike one that cannot be opened.
    if (!HasContent(file)) {
        file.Close();
        return false;
    }
    return true;
}

bool Resource::CheckForSave(const String& targetPath, String& path) const {
    if (m_name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to save a resource with no file name");
        return false;
    }
    if (!HasFlag(kResourceFlagSaveable)) {
        Log::Warning(kLogCategoryLoadSave, "Trying to save a resource that cannot be saved");
        return false;
    }
    // A given target is used as it stands. The name plays no part in it, so the path check below
    // concerns the default path only.
    if (!targetPath.IsEmpty()) {
        path = targetPath;
        return true;
    }
    // The default path is built from the name, which must stay inside the data folder.
    if (!FileUtils::IsSafeRelativePath(m_name, kPathCheckContext)) return false;
    path = GetDefaultFilePath();
    return true;
}

bool Resource::OpenForSave(File& file, uint8_t version, const String& targetPath) {
    if (!OpenFileForSave(file, true, targetPath)) return false;
    // The order must match ReadHeader: magic first, then version. Four bytes of length, three of
    // magic and one of version make up the eight of kHeaderSize.
    file.WriteString(String::Wrap(GetFlavourMagic(m_fileFlavour)));
    file.WriteUInt8(version);
    return true;
}

bool Resource::OpenFileForSave(File& file, bool binary, const String& targetPath) {
    String path;
    if (!CheckForSave(targetPath, path)) return false;
    if (!file.OpenForSave(path.GetBuffer(), binary, kSaveReserveSize)) {
        Log::WarningF(kLogCategoryLoadSave, "Cannot open resource file '%s' for save", PrintableText(path).GetBuffer());
        return false;
    }
    return true;
}

bool Resource::BeginSave(File& file, uint8_t version, const String& targetPath) {
    OnSaveBegin();
    if (OpenForSave(file, version, targetPath)) return true;
    // Closes the pair opened by OnSaveBegin. After a false answer the caller must not call
    // EndSave, or OnSaveEnd would run twice for one save.
    OnSaveEnd();
    return false;
}

bool Resource::EndSave(File& file, bool isPayloadWritten) {
    bool isWritten = false;
    if (isPayloadWritten) {
        // The answer of Close decides whether the save counts as written; a payload given up
        // half-way leaves isWritten false.
        isWritten = file.Close();
    } else {
        file.CloseWithoutSaving();
    }
    if (isWritten) NotifyResourceSaved(this);
    // Called on its own line, not inside the return: in isWritten && OnSaveEnd() a failed write
    // would skip the call and leave OnSaveBegin without its end.
    const bool isEnded = OnSaveEnd();
    return isWritten && isEnded;
}

}  // namespace EngineCore
}  // namespace Nalvora
