// An object model: its default object, paths, file, resource list and integrity walk.
#include "EngineCore/HighLevel/Model/ObjectModel.h"

#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char kModelExtension[] = ".mdo";
const char kBadMagic[] = "Trying to load a model file with a bad magic number";
// Smallest stored resource entry: a type byte and an empty name's 32-bit length.
const uint32_t kMinimumResourceEntrySize = 5;

// Pushes a folder on the Kernel's load-folder stack for the life of the guard.
class LoadFolderGuard {
public:
    explicit LoadFolderGuard(const String& folder) { Kernel::GetInstance()->PushLoadFolder(folder); }
    ~LoadFolderGuard() { Kernel::GetInstance()->PopLoadFolder(); }
    // A copy would pop the same folder a second time when it is destroyed, so the push and pop
    // would no longer balance.
    LoadFolderGuard(const LoadFolderGuard&) = delete;
    LoadFolderGuard& operator=(const LoadFolderGuard&) = delete;
};

// Bytes left in the innermost read section that began (its size word) at sectionStart.
uint32_t SectionBytesLeft(const File& file, uint32_t sectionStart) {
    // The 4 is the section's size word. The sum is made in 64 bits so that a huge stored size
    // cannot wrap round to a small end.
    const uint64_t end = uint64_t(sectionStart) + 4 + file.GetCurrentSectionSize();
    return end > file.GetPosition() ? static_cast<uint32_t>(end - file.GetPosition()) : 0;
}

}  // namespace

// Reads the default file flavour from the Kernel, so the Kernel must exist before any model does.
// The default object stays null until CreateDefaultObject succeeds.
ObjectModel::ObjectModel()
    : m_isRegistered(0),
      m_fileFlavour(static_cast<uint8_t>(Kernel::GetInstance()->GetDefaultResourceFileFlavour())),
      m_storedWord(0),
      m_defaultObject(nullptr),
      m_isSearchingResources(false) {}

// The model leaves the factory's keeping first, while it is still whole, and only then gives up
// its default object. The factory may already be gone.
ObjectModel::~ObjectModel() {
    ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    if (factory) factory->RemoveModel(this);
    ReleaseDefaultObject();
}

// --- The default object ---

bool ObjectModel::CreateDefaultObject(uint32_t typeFlags) {
    // An existing default object is kept and counts as success, even if typeFlags asks for another
    // type.
    if (m_defaultObject) return true;
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    Object* object = factory ? factory->CreateObject(typeFlags, 0) : nullptr;
    if (object == nullptr) return false;
    // Set before SetModel, so that the object already is this model's default object when it is
    // linked; the uncounted link rests on that. ReleaseDefaultObject keeps the mirrored order.
    m_defaultObject = object;
    object->SetModel(this);  // the default object's link holds no reference
    object->SetID(0);
    return true;
}

// Copies the object's content into the existing default object, then takes away what belonged to
// its place in a scene: position, rotation, the transient flag and the ID. If there is no default
// object or the copy fails, none of these resets happen.
bool ObjectModel::SetDefaultObjectFrom(const Object& object) {
    if (m_defaultObject == nullptr || !m_defaultObject->CopyFrom(object, false)) return false;
    Transform& transform = m_defaultObject->GetTransform();
    transform.SetTranslation(Vector3(0.0f, 0.0f, 0.0f), kParentSpace);
    transform.SetRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f), kGlobalSpace);
    m_defaultObject->SetFlags(m_defaultObject->GetFlags() & ~static_cast<uint32_t>(kObjectTransient));
    m_defaultObject->SetID(0);
    return true;
}

// The registration mark, stored word and name are taken over before the default objects are looked
// at, so a false result can still leave them changed. The file flavour stays this model's own.
bool ObjectModel::CopyFrom(const ObjectModel& other) {
    m_isRegistered = other.m_isRegistered;
    m_storedWord = other.m_storedWord;
    m_name = other.m_name;
    if (m_defaultObject == nullptr || other.m_defaultObject == nullptr) return false;
    return m_defaultObject->CopyFrom(*other.m_defaultObject, false);
}

void ObjectModel::ReleaseDefaultObject() {
    Object* object = m_defaultObject;
    if (object == nullptr) return;
    object->SetModel(nullptr);  // still the default object: drops no reference
    // Cleared before Release, so code that runs during the release finds no default object here
    // rather than one being destroyed.
    m_defaultObject = nullptr;
    object->Release();
}

bool ObjectModel::SearchReferencedModels(uint32_t flag, Array<ObjectModel*>& list) {
    return m_defaultObject ? m_defaultObject->SearchReferencedModels(flag, list) : false;
}

bool ObjectModel::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified) {
    // References can lead back to this model while its search is still running. The flag makes
    // that inner call return false at once, which ends the recursion.
    if (m_defaultObject == nullptr || m_isSearchingResources) return false;
    m_isSearchingResources = true;
    const bool appended = m_defaultObject->SearchReferencedResources(kind, list, onlyModified, false);
    m_isSearchingResources = false;
    return appended;
}

// --- Paths ---

String ObjectModel::GetModelFolder() {
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    return factory ? factory->GetFolder() : String(kObjectModelFolder);
}

// Gives the part of the name up to and including its last slash: "Pack/Car" has its slash at 4 and
// yields "Pack/". A name with no slash, or with nothing after the last one, yields an empty
// string.
String ObjectModel::GetLoadFolder(const String& name) {
    const uint32_t slash = name.FindLast("/");
    if (slash == String::kNotFound || slash + 1 == name.GetLength()) return String();
    return name.Left(slash + 1);
}

// The model folder goes between the name's own folder and its last part: "Pack/Car" becomes home
// path, "Pack/", model folder, "Car", ".mdo". With an empty load folder the whole name follows the
// model folder.
String ObjectModel::MakeLoadPath(const String& name) {
    const String folder = GetLoadFolder(name);
    String path = Kernel::GetInstance()->GetHomePath();
    path += folder;
    path += GetModelFolder();
    if (folder.IsEmpty()) {
        path += name;
    } else {
        path += name.Mid(folder.GetLength(), name.GetLength() - folder.GetLength());
    }
    path += kModelExtension;
    return path;
}

// Here the whole name follows the model folder, so for a name with a folder part the result
// differs from MakeLoadPath; for a plain name the two agree.
String ObjectModel::GetDefaultSavePath() const {
    String path = Kernel::GetInstance()->GetHomePath();
    path += GetModelFolder();
    path += m_name;
    path += kModelExtension;
    return path;
}

String ObjectModel::WithoutImportMarker(const String& name) {
    if (!name.BeginsWith(String(kImportMarker))) return name;
    return name.Mid(kImportMarkerLength, name.GetLength() - kImportMarkerLength);
}

bool ObjectModel::IsSafeName(const String& name) { return FileUtils::IsSafeRelativePath(name, "ObjectModel"); }

// --- Loading ---

uint8_t ObjectModel::FlavourOfMagic(const String& magic) {
    // Zero means an unknown magic, which ReadHeaderFields rejects. Save turns the flavour back
    // into these texts, so the two mappings must change together.
    if (magic.EqualsText("NcX")) return 3;
    if (magic.EqualsText("NcI")) return 2;
    if (magic.EqualsText("NcP")) return 1;
    return 0;
}

// Sets flavour even when a later field cannot be read, so it may be nonzero on a false result. A
// read failure already marked on the file also makes it return false.
bool ObjectModel::ReadHeaderFields(File& file, uint8_t& flavour, Header& header) {
    String magic;
    file.ReadString(magic);
    flavour = FlavourOfMagic(magic);
    if (file.HasReadFailed() || flavour == 0) {
        Log::Warning(kLogCategoryLoadSave, kBadMagic);
        return false;
    }
    // The order and widths must match what Save writes after the magic: 4, 1, 1 and 2 bytes.
    file.ReadUInt32(header.word).ReadUInt8(header.version).ReadUInt8(header.byte).ReadUInt16(header.halfWord);
    return !file.HasReadFailed();
}

bool ObjectModel::ReadHeader(File& file, Header& header) {
    uint8_t flavour = 0;
    const bool isRead = ReadHeaderFields(file, flavour, header);
    // Remembered so that a later Save writes the same magic; an unknown magic leaves the earlier
    // flavour in place.
    if (flavour != 0) m_fileFlavour = flavour;
    return isRead;
}

bool ObjectModel::Load() {
    if (!IsSafeName(m_name)) return false;
    File file;
    if (!file.OpenForLoad(GetLoadPath().GetBuffer(), true)) return false;
    const bool isLoaded = LoadFromFile(file);
    file.Close();
    return isLoaded;
}

bool ObjectModel::LoadFromFile(File& file) {
    // Stays pushed until the content is read, and is popped on each return path. An empty folder
    // is pushed too, which keeps the stack balanced.
    LoadFolderGuard folder(GetLoadFolder(m_name));
    Header header;
    if (!ReadHeader(file, header)) return false;
    return LoadContent(file, header.version);
}

bool ObjectModel::SkipResourceReferences(File& file, uint8_t version) {
    // Files older than kFileVersion hold no resource list, so there is nothing to step over.
    if (version < kFileVersion) return true;
    if (!file.BeginReadSection()) return false;
    file.EndReadSection();
    return true;
}

bool ObjectModel::LoadContent(File& file, uint8_t version) {
    if (version == 0) {
        Log::Warning(kLogCategoryLoadSave, "Trying to load a model with an unknown file version number");
        return false;
    }
    // Older layouts differ by version: 3 and below carry two words, a name, then a vector and a
    // float; version 4 lacks the name. The unused values must still be read, or the default
    // object's section would be sought at the wrong position.
    if (version < kFileVersion) {
        uint32_t ignoredWord = 0;
        file.ReadUInt32(ignoredWord).ReadUInt32(m_storedWord);
        if (version <= 3) {
            String ignoredName;
            file.ReadString(ignoredName);
        }
        if (version <= 4) {
            Vector3 ignoredVector;
            float ignoredFloat = 0.0f;
            file.ReadVector3(ignoredVector).ReadFloat(ignoredFloat);
        }
    } else {
        SkipResourceReferences(file, version);
        file.ReadUInt32(m_storedWord);
    }
    if (file.HasReadFailed() || !LoadDefaultObject(file)) return false;
    CheckIntegrity(true);
    // Files of the first two versions are brought up to date at once, at the default save path only.
    if (version <= 2) Save(String());
    return true;
}

// An empty section is valid and leaves the default object as it was. A section with content needs
// a default object created beforehand to read into, otherwise loading fails.
bool ObjectModel::LoadDefaultObject(File& file) {
    if (!file.BeginReadSection()) return false;
    bool isLoaded = true;
    if (file.GetCurrentSectionSize() != 0) {
        isLoaded = m_defaultObject != nullptr && m_defaultObject->ReadHeader(file);
        if (m_defaultObject) {
            // SaveDefaultObject writes the record without a model, so the ID and link are set
            // again after reading, even when that read failed.
            m_defaultObject->SetID(0);
            m_defaultObject->SetModel(this);
        }
    }
    file.EndReadSection();
    return isLoaded && !file.HasReadFailed();
}

// Gathers the stored resource list without loading the model, and can be called in the middle of
// another read: it starts from the top of the file with a clear failure mark and puts both
// position and mark back at the end. Returns true only if an entry was added to the list.
bool ObjectModel::ReadResourceReferences(File& file, ResourceRefArray& list) {
    const uint32_t position = file.GetPosition();
    const bool hadFailed = file.HasReadFailed();
    file.SetPosition(0);
    file.SetReadFailed(false);

    bool isAppended = false;
    uint8_t flavour = 0;
    Header header;
    if (ReadHeaderFields(file, flavour, header) && header.version >= kFileVersion) {
        // Taken before the section begins, as SectionBytesLeft counts from the size word. With a
        // start of 20 and a size of 19 the end is 43; after the size word and the count the
        // position is 28, leaving 15 bytes, so up to 3 entries are accepted and a count of 4
        // becomes 0.
        const uint32_t sectionStart = file.GetPosition();
        if (file.BeginReadSection()) {
            uint32_t count = 0;
            file.ReadUInt32(count);
            // A count that promises more entries than the section's bytes hold marks a broken list.
            if (count > SectionBytesLeft(file, sectionStart) / kMinimumResourceEntrySize) count = 0;
            for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
                ResourceRef ref;
                file.ReadUInt8(ref.type).ReadString(ref.name);
                if (!file.HasReadFailed() && list.AddUnique(ref)) isAppended = true;
            }
            file.EndReadSection();
        }
    }

    file.SetPosition(position);
    file.SetReadFailed(hadFailed);
    return isAppended;
}

// --- Saving ---

bool ObjectModel::Save(const String& path) {
    if (path.IsEmpty() && !IsSafeName(m_name)) return false;
    const String target = path.IsEmpty() ? GetDefaultSavePath() : path;
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true, kSaveBufferSize)) return false;
    const char* magic = m_fileFlavour == 1 ? "NcP" : m_fileFlavour == 2 ? "NcI" : "NcX";
    file.WriteString(String(magic));
    // The current version is written whatever version was loaded, because SaveContent knows only
    // the current layout.
    file.WriteUInt32(0).WriteUInt8(kFileVersion).WriteUInt8(0).WriteUInt16(0);
    // An incomplete model never replaces the file on disk.
    if (!SaveContent(file)) return file.CloseWithoutSaving();
    return file.Close();
}

// The section is written even when no references are found, with a count of 0, since loading a
// current file expects it. Each entry is a type byte and a name, the layout that
// ReadResourceReferences and kMinimumResourceEntrySize rely on.
bool ObjectModel::WriteResourceReferences(File& file) {
    ResourceRefArray refs;
    SearchReferencedResources(0x7FFFFFFFu, refs, false);
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt32(refs.GetCount());
    for (uint32_t i = 0; i < refs.GetCount(); ++i) {
        const String& name = refs[i].name;
        file.WriteUInt8(refs[i].type).WriteString(WithoutImportMarker(name));
    }
    file.EndWriteSection();
    return true;
}

// Without a default object the section is still closed but the result is false, which makes Save
// discard the file.
bool ObjectModel::SaveDefaultObject(File& file) {
    if (!file.BeginWriteSection()) return false;
    bool isSaved = false;
    if (m_defaultObject) {
        Object* object = m_defaultObject;
        object->SetID(0);
        // This extra reference keeps the object alive while its model link is taken off and put
        // back around the save.
        object->AddRef();
        object->SetModel(nullptr);  // its record names no model
        isSaved = object->Save(file);
        object->SetModel(this);
        object->Release();
    } else {
        Log::WarningF(kLogCategoryLoadSave, "Trying to save model '%s' without default object",
                      PrintableText(m_name).GetBuffer());
    }
    file.EndWriteSection();
    return isSaved;
}

bool ObjectModel::SaveContent(File& file) {
    // Repairs the live model before anything is written, so neither the resource list nor the
    // object record is made from a looping child. The writes that follow must keep the order
    // LoadContent reads: list, stored word, default object.
    CheckIntegrity(true);
    WriteResourceReferences(file);
    file.WriteUInt32(m_storedWord);
    return SaveDefaultObject(file);
}

// --- Integrity ---

bool ObjectModel::CheckIntegrity(bool repair) { return CheckLoopingReferences(repair, m_defaultObject); }

// Walks down through the groups, looking for children whose model is this one, which would make
// the model contain itself. The starting object's own link is not tested, as the default object
// rightly points here. Without repair the first loop found ends the walk with false; with repair
// each such link is cut and the result is true.
bool ObjectModel::CheckLoopingReferences(bool repair, Object* object) {
    if (object == nullptr || !object->HasType(kTypeGroup)) return true;
    const ObjectGroupAttributes* group = object->GetGroupAttributes();
    if (group == nullptr) return true;
    for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
        Object* child = group->GetChildAt(i);
        if (child == nullptr) continue;
        if (child->GetModel() == this) {
            if (!repair) return false;
            Log::WarningF(kLogCategoryLoadSave, "Model '%s' had an integrity problem (looping references): fixed.",
                          PrintableText(m_name).GetBuffer());
            child->SetModel(nullptr);
        }
        // A child is searched even after its link was cut, as it may be a group with looping
        // children of its own.
        if (!CheckLoopingReferences(repair, child)) return false;
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
