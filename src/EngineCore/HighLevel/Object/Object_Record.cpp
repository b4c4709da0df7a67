// The object record: how one object is stored in scene and model files (version 52 written, every older
// version read).
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Smallest stored resource entry: a type byte and an empty name's 32-bit length.
const uint32_t kMinimumResourceEntrySize = 5;

// Records up to version 7 hold one kind number instead of type bits.
uint32_t TypeFlagsOfKind(uint32_t kind) {
    // Kind 4 has no type bits, so it maps to 0. A number outside 1 to 7 passes through unchanged
    // and is then taken as type bits: kind 3 becomes kTypeGroup, while 12 stays 12.
    switch (kind) {
        case 1: return kTypeCamera;
        case 2: return kTypeShape;
        case 3: return kTypeGroup;
        case 4: return 0;
        case 5: return kTypeLight;
        case 6: return kTypeSfx;
        case 7: return kTypeSensor;
        default: return kind;
    }
}

// Sets or clears a transform option bit after another.
uint32_t FollowOption(uint32_t flags, uint32_t source, uint32_t option) {
    // The old state of the option bit never survives: with the source bit set the option ends up
    // set, without it the option ends up cleared.
    return (flags & source) ? (flags | option) : (flags & ~option);
}

// Sub-records of the controllers whose own records come later: an empty section each.
void WriteEmptySection(File& file) {
    if (file.BeginWriteSection()) file.EndWriteSection();
}
void SkipSection(File& file) {
    // The end call belongs to a successful begin only; when no section opens, nothing is closed
    // either.
    if (file.BeginReadSection()) file.EndReadSection();
}

}  // namespace

// The order of these writes is the format: there are no field tags, so Load has to read the same
// fields in the same order. A new field needs a higher kRecordVersion and a matching version test
// in Load, or older records would be read out of step.
bool Object::Save(File& file) {
    ValidateAttributes();
    // The header takes 8 bytes: 4 of type flags, 1 of version and 3 reserved. ReadHeader consumes
    // exactly these, and Load starts at the id that follows.
    file.WriteUInt32(m_typeFlags).WriteUInt8(kRecordVersion).WriteUInt8(0).WriteUInt16(0);
    file.WriteUInt32(m_id).WriteUInt32(m_flags);
    // The outgoing activation distance is not stored; Load sets it equal to the incoming one.
    file.WriteFloat(m_activationDistanceIn).WriteFloat(m_clippingNear).WriteFloat(m_clippingFar);
    file.WriteFloat(m_clippingFadeTime);
    file.WriteUInt32(m_transform.flags);
    file.WriteVector3(m_transform.translation).WriteQuaternion(m_transform.rotation);
    file.WriteVector3(m_transform.scale).WriteVector3(m_transform.shear);
    // An object without a model stores an empty name, which Load takes as "no link".
    file.WriteString(m_model ? m_model->GetName() : String());
    WriteEmptySection(file);

    if ((m_flags & kObjectHasAIController) && m_aiController) m_aiController->Save(file);
    // The flag has already gone out within m_flags, so Load will expect a section here. If the
    // controller itself is absent, an empty section keeps everything after it in step.
    if (m_flags & kObjectHasAnimController) {
        if (m_animController) {
            m_animController->Save(file);
        } else {
            WriteEmptySection(file);
        }
    }
    if ((m_flags & kObjectHasNAVController) && m_navController) m_navController->Save(file);
    if (m_flags & kObjectHasDYNController) {
        if (m_dynController) {
            m_dynController->Save(file);
        } else {
            WriteEmptySection(file);
        }
    }
    if (m_flags & kObjectHasSoundController) {
        if (m_soundController) {
            m_soundController->Save(file);
        } else {
            WriteEmptySection(file);
        }
    }

    // Neither a count nor a type tag goes with the attributes. Load can only match them by walking
    // its own m_attributes in the same order, which is why the type flags stand first in the
    // record.
    for (const ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->Save(file);
    }
    SaveResourceReferences(file);
    return true;
}

bool Object::SaveResourceReferences(File& file) {
    if (!file.BeginWriteSection()) return true;
    // The count includes null slots. Each of them is still written below, as type 0 with an empty
    // name, so the number of entries always agrees with the count.
    file.WriteUInt32(m_resources.GetCount());
    for (const Resource* resource : m_resources) {
        if (resource) {
            file.WriteUInt8(static_cast<uint8_t>(resource->GetType()));
            file.WriteString(ObjectModel::WithoutImportMarker(resource->GetName()));
        } else {
            file.WriteUInt8(0);
            file.WriteString(String());
        }
    }
    file.EndWriteSection();
    return true;
}

bool Object::ReadHeader(File& file) {
    uint32_t typeFlags = 0;
    uint8_t version = 0;
    uint8_t reserved = 0;
    uint16_t reservedWord = 0;
    file.ReadUInt32(typeFlags).ReadUInt8(version).ReadUInt8(reserved).ReadUInt16(reservedWord);
    // A header that could not be read whole leaves the object untouched: its types, controllers
    // and resources change only after this test.
    if (file.HasReadFailed()) return false;
    if (version <= 7) typeFlags = TypeFlagsOfKind(typeFlags);
    // The old types go first, so the object ends with the record's types rather than a mix of
    // both. This has to precede Load, which reads one attribute block for each non-null entry of
    // m_attributes.
    RemoveTypeFlags(kAllTypes, false);
    AddTypeFlags(typeFlags, false);
    return Load(file, version);
}

// Replaces the object's stored state with the record's. Fields that the given version does not
// hold keep the value the object has at the time, apart from those derived below.
bool Object::Load(File& file, uint8_t version) {
    // What the object held before is dropped before m_flags is read, because from then on the
    // flags describe the controllers in the record and not the ones in memory.
    DestroyAIController();
    DestroyAnimController();
    DestroyNAVController();
    DestroyDYNController();
    DestroySoundController();
    ReleaseResourceReferences();

    file.ReadUInt32(m_id).ReadUInt32(m_flags);
    // The record stores no parent, so a parent bit in the stored flags would refer to nothing.
    m_flags &= ~static_cast<uint32_t>(kObjectHasParent);
    // Records this old hold one more string here. It is read only to move past it.
    if (version <= 16) {
        String ignored;
        file.ReadString(ignored);
    }
    // Version 21 stores one distance, 22 to 25 add the near clipping distance, and 26 onwards add
    // the far one and the fade time. Below 21 nothing is stored here and no bytes may be read.
    if (version == 21) {
        file.ReadFloat(m_activationDistanceIn);
        m_activationDistanceOut = m_activationDistanceIn;
    } else if (version >= 22 && version <= 25) {
        file.ReadFloat(m_activationDistanceIn).ReadFloat(m_clippingNear);
        m_activationDistanceOut = m_activationDistanceIn;
        m_clippingFar = m_clippingNear + kClippingFarMargin;
    } else if (version >= 26) {
        file.ReadFloat(m_activationDistanceIn).ReadFloat(m_clippingNear).ReadFloat(m_clippingFar);
        file.ReadFloat(m_clippingFadeTime);
        m_activationDistanceOut = m_activationDistanceIn;
        // Keeps near from exceeding far: near 50 with far 20 gives a far of 50 plus the margin,
        // while equal values are left alone.
        if (m_clippingNear > m_clippingFar) m_clippingFar = m_clippingNear + kClippingFarMargin;
    }

    // Starts from the current flags, which therefore stand for records below version 10 that store
    // none.
    uint32_t transformFlags = m_transform.flags;
    if (version >= 10) {
        file.ReadUInt32(transformFlags);
        transformFlags &= ~static_cast<uint32_t>(kTransformFlagHasParent | kTransformFlagDirty);
        transformFlags |= m_transform.flags & kTransformFlagHasParent;  // the link is the object's own
    }
    // Up to version 19 the two follow options are derived from the inherit bits: a record that
    // inherits rotation but not scale gets the rotation option set and the scale option cleared,
    // whatever its stored flags say.
    if (version <= 19) {
        transformFlags = FollowOption(transformFlags, kTransformFlagInheritsRotation,
                                      kTransformFlagTranslationFollowsParentRotation);
        transformFlags = FollowOption(transformFlags, kTransformFlagInheritsScale,
                                      kTransformFlagTranslationFollowsParentScale);
    }
    m_transform.flags = transformFlags;
    file.ReadVector3(m_transform.translation).ReadQuaternion(m_transform.rotation).ReadVector3(m_transform.scale);
    if (version >= 35) file.ReadVector3(m_transform.shear);

    String modelName;
    file.ReadString(modelName);
    // A name cut short by a failed read must not reach the model factory.
    if (!modelName.IsEmpty() && !file.HasReadFailed()) LoadModelLink(modelName);
    SkipSection(file);

    if (m_flags & kObjectHasAIController) {
        if (!CreateAIController()) {
            m_flags &= ~static_cast<uint32_t>(kObjectHasAIController);
            Log::WarningF(kLogCategoryLoadSave, "Unable to create AIController when loading object '%s'", "");
        } else if (m_aiController->Load(file) && m_aiController->GetInstanceCount() == 0) {
            // Only a controller that loaded successfully and holds no instances is dropped; after
            // a failed load it stays.
            DestroyAIController();
        }
    }
    if (m_flags & kObjectHasAnimController) {
        if (!CreateAnimController()) {
            // The bit is cleared so that the flags do not claim a controller the object lacks. Its
            // section is still in the file and has to be passed over before the next one can be
            // read.
            m_flags &= ~static_cast<uint32_t>(kObjectHasAnimController);
            Log::WarningF(kLogCategoryLoadSave, "Unable to create AnimController when loading object '%s'", "");
            SkipSection(file);
        } else {
            m_animController->Load(file, version);
            // A controller without a bank plays nothing: the object drops it.
            if (m_animController->GetAnimBank() == nullptr) DestroyAnimController();
        }
    }
    struct Least {
        uint32_t bit;
        bool (Object::*create)();
        const char* name;
    };
    const Least controllers[] = {
        {kObjectHasNAVController, &Object::CreateNAVController, "NAVController"},
        {kObjectHasDYNController, &Object::CreateDYNController, "DYNController"},
        {kObjectHasSoundController, &Object::CreateSoundController, "SoundController"},
    };
    // The table follows the order in which Save writes these controllers; reordering it would hand
    // one controller's section to another.
    for (const Least& controller : controllers) {
        if (!(m_flags & controller.bit)) continue;
        if (!(this->*controller.create)()) {
            m_flags &= ~controller.bit;
            Log::WarningF(kLogCategoryLoadSave, "Unable to create %s when loading object '%s'", controller.name, "");
            continue;
        }
        // The dynamics controller reads its own section (its result is not needed: it keeps its defaults).
        if (controller.bit == kObjectHasDYNController) {
            m_dynController->Load(file, version);
        } else if (controller.bit == kObjectHasSoundController) {
            // A controller without a bank plays nothing: the object drops it.
            if (m_soundController->Load(file, version) && m_soundController->GetSoundBank() == nullptr) {
                DestroySoundController();
            }
        } else {
            SkipSection(file);
        }
    }
    // Done once, after flags, translation, rotation, scale and shear were all written directly;
    // the stored dirty bit was masked out above.
    m_transform.Invalidate();

    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->Load(file, version);
    }
    LoadResourceReferences(file, version);
    return true;
}

// Each early return leaves the object with the model it already had.
void Object::LoadModelLink(const String& name) {
    Kernel* kernel = Kernel::GetInstance();
    ObjectModelFactory* factory = kernel->GetObjectModelFactory();
    if (factory == nullptr) return;
    // Folder and name are joined without adding a separator, so the folder has to bring its own:
    // "a/" and "b" give "a/b". The path test then judges the joined path, not the name alone.
    String path = kernel->GetCurrentLoadFolder();
    path += name;
    // The name comes from the file: it becomes a model path only when it stays below the data root.
    if (!FileUtils::IsSafeRelativePath(path, "Object")) return;
    ObjectModel* model = factory->LoadModel(path, String());
    if (model == nullptr && kernel->GetClientKind() != 0) {
        // The player keeps an empty model of that name in place of the missing one.
        model = factory->CreateModel(0);
        if (model) model->SetName(path);
    }
    if (model == nullptr) return;
    SetModel(model);
    // Gives back the reference obtained from the factory. It must come after SetModel, or the
    // model could be destroyed before the object has it.
    model->Release();
}

bool Object::LoadResourceReferences(File& file, uint8_t version) {
    if (version <= 43) return true;
    // Taken before the section is entered, because the end is computed from here: 4 bytes of
    // section size, then the contents.
    const uint32_t sectionStart = file.GetPosition();
    if (!file.BeginReadSection()) return true;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // Computed in 64 bits so a large stored size cannot wrap. With a start of 100 and a size of 24
    // the end is 128; after the size and the count the position is 108, which leaves 20 bytes.
    const uint64_t end = uint64_t(sectionStart) + 4 + file.GetCurrentSectionSize();
    const uint64_t left = end > file.GetPosition() ? end - file.GetPosition() : 0;
    // A count is limited to what the section can hold: 20 bytes left allow at most 4 entries of 5
    // bytes, even if the file claims a million.
    if (count > left / kMinimumResourceEntrySize) count = static_cast<uint32_t>(left / kMinimumResourceEntrySize);
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* resources = kernel->GetResourceFactory();
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        uint8_t type = 0;
        String name;
        file.ReadUInt8(type).ReadString(name);
        // The entry's bytes are already consumed, so skipping it keeps the next one aligned. Null
        // slots written by SaveResourceReferences end here and are not restored, so later
        // resources move up in the list.
        if (file.HasReadFailed() || resources == nullptr || name.IsEmpty()) continue;
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        if (!FileUtils::IsSafeRelativePath(path, "Object")) continue;
        Resource* resource = resources->GetResource(type, path, String(), false);
        if (resource == nullptr) continue;
        // A resource named twice is listed once. The AddRef is the list's own reference; the
        // Release below gives back the one from GetResource, whether or not the resource was
        // added.
        if (m_resources.Find(resource) == Array<Resource*, kMemoryTagObjects>::kInvalidIndex) {
            resource->AddRef();
            m_resources.Add(resource);
        }
        resource->Release();
    }
    file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
