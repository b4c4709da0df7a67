// The game file ("Games/<name>.gam"): the reader of every version up to 18 and the writer of version 18.
//
// Layout (binary, little-endian; a String is a u32 length and the bytes; a section is a u32 byte length
// and its body): the magic String ("NcX", "NcI" or "NcP"), the version byte, then the game id block
// (u32 id, String info, byte flags), the user AI model names, the user main object and camera model names,
// the scenes (name, u32 flags), the resource references (type byte, name), the model references, then the
// sections: variables, options (15 words), an empty one, native plug-in names and the auxiliary records.
// Older versions leave items out or place the game id block after the empty section.
//
// Counts and lengths come from the file: each count is capped by what the bytes left could hold before it
// sizes anything, and a loop stops at the first read past the end.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Buffer a save reserves up front.
constexpr uint32_t kSaveReserveSize = 1048576;

// The options the file keeps, in file order; versions 12 and 13 hold the first 13 of them.
const uint32_t kFileOptions[] = {
    kOptionTexturesQuality,
    kOptionSwapInterval,
    kOptionTerrainsQuality,
    kOptionNetworkStreams,
    kOptionShadersQuality,
    kOptionViewportRotation,
    kOptionAutomaticVirtualKeyboard,
    kOptionDynamicShadowsBufferCount,
    kOptionDynamicShadowsBufferSize,
    kOptionDynamicShadowsScreenSpaceBlur,
    kOptionDynamicShadowsPCFSampleCount,
    kOptionDynamicShadowsConstantSampling,
    kOptionHardwareOcclusion,
    kOptionTexturesAnisotropyLevel,
    kOptionTexturesMipmapBias,
};
constexpr uint32_t kFileOptionCount = sizeof(kFileOptions) / sizeof(kFileOptions[0]);
constexpr uint32_t kOldFileOptionCount = 13;

// Smallest encoded size of one entry of each list: a String is at least its length word.
constexpr uint32_t kStringEntrySize = 4;
constexpr uint32_t kResourceEntrySize = 1 + 4;
constexpr uint32_t kVariableEntrySize = 4 + 1;
constexpr uint32_t kAuxiliaryEntryASize = 1 + 1 + 4 + 4;
constexpr uint32_t kAuxiliaryEntryBSize = 1 + 4 * 4;

uint32_t BytesLeft(File& file) {
    const uint32_t size = file.GetConstBuffer().GetSize();
    return file.GetPosition() < size ? size - file.GetPosition() : 0;
}

// A count from the file, capped at what the bytes left can hold with entries of at least entrySize bytes.
uint32_t ReadBoundedCount(File& file, uint32_t entrySize) {
    uint32_t count = 0;
    file.ReadUInt32(count);
    if (file.HasReadFailed()) return 0;
    const uint32_t most = BytesLeft(file) / entrySize;
    return count < most ? count : most;
}

// Room for count entries in all; the array is left as it is when it cannot grow (entries that do not fit
// are then added one growth at a time, or left out).
template <typename T, MemoryTag Tag>
void Reserve(Array<T, Tag>& list, uint32_t count) {
    if (count > list.GetCapacity()) list.Grow(count - list.GetCapacity());
}

const char* FlavourMagic(uint8_t flavour) {
    switch (flavour) {
        case 1: return "NcP";
        case 2: return "NcI";
        default: return "NcX";
    }
}

uint32_t SceneKey(const String& name) { return CRC32::Compute(name.GetLength(), name.GetBuffer(), 0); }

}  // namespace

String Game::GetFilePath() const {
    Kernel* kernel = Kernel::GetInstance();
    String path = kernel->GetHomePath();
    const GameFactory* factory = kernel->GetGameFactory();
    path += factory ? factory->GetFolder() : String(kGameFolder);
    path += m_name;
    path += ".";
    path += kFileExtension;
    return path;
}

// --- Loading ---

bool Game::Load() {
    Timer timer;
    Log::MessageF(kLogCategoryLoadSave, "Loading game '%s'", PrintableText(m_name).GetBuffer());
    if (m_name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to load a game file an empty file name");
        return false;
    }
    // The name comes from the pack: it must not lead the path out of the games folder.
    if (!FileUtils::IsSafeRelativePath(m_name, "Game")) return false;
    const String path = GetFilePath();
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true)) {
        Log::WarningF(kLogCategoryLoadSave, "Cannot open %s", PrintableText(path).GetBuffer());
        return false;
    }
    String magic;
    file.ReadString(magic);
    if (magic.EqualsText("NcX")) {
        m_fileFlavour = 3;
    } else if (magic.EqualsText("NcI")) {
        m_fileFlavour = 2;
    } else if (magic.EqualsText("NcP")) {
        m_fileFlavour = 1;
    } else {
        Log::WarningF(kLogCategoryLoadSave, "Trying to load game file '%s' with a bad magic number",
                      PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    uint8_t version = 0;
    file.ReadUInt8(version);
    if (version > kFileVersion) {
        Log::WarningF(kLogCategoryLoadSave, "Trying to load file '%s' which has been saved in a more recent format...",
                      PrintableText(path).GetBuffer());
        version = kFileVersion;
    }
    ReadSections(file, version);
    file.Close();
    timer.Update();
    Log::MessageF(kLogCategoryLoadSave, "Loaded game '%s' in %.1fs (memory used: %d)",
                  PrintableText(m_name).GetBuffer(), static_cast<double>(timer.GetElapsed()),
                  static_cast<int>(Memory::GetAllocatedBytes()));
    return true;
}

void Game::ReadSections(File& file, uint8_t version) {
    if (version > 15) ReadGameID(file, version);
    ReadUserAIModels(file, version);
    ReadUserModels(file, version);
    ReadScenes(file, version);
    ReadReferencedResources(file, version);
    ReadReferencedModels(file, version);
    ReadVariables(file, version);
    ReadOptions(file, version);
    if (version > 5) {
        // The empty section.
        file.BeginReadSection();
        file.EndReadSection();
    }
    if (version > 10 && version < 16) {
        file.ReadUInt32(m_gameID);
        if (version > 12) {
            file.ReadString(m_gameIDInfo);
            file.ReadUInt8(m_gameIDFlags);
        }
    }
    ReadNativePlugins(file, version);
    ReadAuxiliaryEntries(file, version);
}

void Game::ReadGameID(File& file, uint8_t version) {
    if (version > 10) file.ReadUInt32(m_gameID);
    if (version > 12) {
        file.ReadString(m_gameIDInfo);
        file.ReadUInt8(m_gameIDFlags);
    }
}

void Game::ReadUserAIModels(File& file, uint8_t version) {
    uint32_t count = 1;
    if (version > 7) {
        count = ReadBoundedCount(file, kStringEntrySize);
        if (count == 0) return;
    }
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    String name;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        file.ReadString(name);
        // An empty name or a model that cannot be had is skipped without a word.
        if (name.IsEmpty() || factory == nullptr) continue;
        Resource* model = factory->GetResource(kResourceTypeAIModel, name, kernel->GetRestartArgument());
        if (model == nullptr) continue;
        AddUserAIModel(static_cast<AIModel*>(model));
        model->Release();
    }
    if (version < 4) {
        String ignored;
        file.ReadString(ignored);
    }
}

void Game::ReadUserModels(File& file, uint8_t version) {
    if (version <= 2) return;
    Kernel* kernel = Kernel::GetInstance();
    ObjectModelFactory* factory = kernel->GetObjectModelFactory();
    ObjectModel** slots[2] = {&m_userMainObjectModel, &m_userMainCameraModel};
    String name;
    for (uint32_t i = 0; i < 2; ++i) {
        file.ReadString(name);
        if (name.IsEmpty() || factory == nullptr) continue;
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        ObjectModel* model = factory->LoadModel(path, kernel->GetRestartArgument());
        if (model == nullptr) continue;
        // The load's reference becomes the game's.
        if (*slots[i]) (*slots[i])->Release();
        *slots[i] = model;
        if (i == 0) {
            Log::Warning(kLogCategoryLoadSave,
                         "Detected use of a user main object model : this is a deprecated feature, please recreate "
                         "your game");
        }
    }
}

void Game::ReadScenes(File& file, uint8_t version) {
    const uint32_t count = ReadBoundedCount(file, kStringEntrySize);
    ReleaseScenes();
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    String name;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        file.ReadString(name);
        uint32_t flags = 0;
        if (version > 9) file.ReadUInt32(flags);
        if (name.IsEmpty()) {
            Log::Warning(kLogCategoryLoadSave, "Invalid Scene reference, discarding it");
            continue;
        }
        const uint32_t key = SceneKey(name);
        uint32_t index;
        if (m_scenes.Find(key, index) || factory == nullptr) continue;
        Scene* scene = factory->LoadScene(name, Kernel::GetInstance()->GetRestartArgument());
        if (scene && !m_scenes.Add(key, SceneRef{scene, flags})) scene->Release();
    }
}

void Game::ReadReferencedResources(File& file, uint8_t version) {
    if (version <= 4) return;
    const uint32_t count = ReadBoundedCount(file, kResourceEntrySize);
    m_referencedResources.RemoveAll(false);
    Reserve(m_referencedResources, count);
    String name;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        uint8_t type = 0;
        file.ReadUInt8(type);
        file.ReadString(name);
        if (name.IsEmpty()) {
            Log::Warning(kLogCategoryLoadSave, "Invalid file reference, discarding it");
            continue;
        }
        AddResourceReference(type, name);
    }
}

void Game::ReadReferencedModels(File& file, uint8_t version) {
    if (version <= 6) return;
    const uint32_t count = ReadBoundedCount(file, kStringEntrySize);
    m_referencedModels.RemoveAll(false);
    Reserve(m_referencedModels, count);
    String name;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        file.ReadString(name);
        if (name.IsEmpty()) {
            Log::Warning(kLogCategoryLoadSave, "Invalid file reference, discarding it");
            continue;
        }
        AddModelReference(name);
    }
}

void Game::ReadVariables(File& file, uint8_t version) {
    if (version <= 8) return;
    file.BeginReadSection();
    const uint32_t count = ReadBoundedCount(file, kVariableEntrySize);
    String name;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        file.ReadString(name);
        AIVariable* variable = FindOrAddVariable(name);
        if (variable) {
            variable->Read(file);
        } else {
            // No room for the name: its value is read and dropped, so that the next name is read in its place.
            AIVariable ignored;
            ignored.Read(file);
        }
    }
    file.EndReadSection();
}

void Game::ReadOptions(File& file, uint8_t version) {
    if (version <= 11) return;
    file.BeginReadSection();
    const uint32_t count = version > 13 ? kFileOptionCount : kOldFileOptionCount;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        file.ReadUInt32(value);
        SetOption(kFileOptions[i], value, true);
    }
    file.EndReadSection();
}

void Game::ReadNativePlugins(File& file, uint8_t version) {
    if (version <= 14) return;
    file.BeginReadSection();
    const uint32_t count = ReadBoundedCount(file, kStringEntrySize);
    m_referencedNativePlugins.RemoveAll(false);
    Reserve(m_referencedNativePlugins, count);
    String name;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        file.ReadString(name);
        if (name.IsEmpty()) {
            Log::Warning(kLogCategoryLoadSave, "Invalid native plugin reference, discarding it");
            continue;
        }
        AddNativePluginReference(name);
    }
    file.EndReadSection();
}

void Game::ReadAuxiliaryEntries(File& file, uint8_t version) {
    if (version <= 16) return;
    file.BeginReadSection();
    uint32_t count = ReadBoundedCount(file, kAuxiliaryEntryASize);
    m_auxiliaryEntriesA.RemoveAll(false);
    Reserve(m_auxiliaryEntriesA, count);
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        AuxiliaryEntryA entry = {0, 0, 0, 0, 0};
        file.ReadUInt8(entry.first).ReadUInt8(entry.second).ReadUInt32(entry.fourth).ReadUInt32(entry.third);
        m_auxiliaryEntriesA.Add(entry);
    }
    if (version != 17) {
        count = ReadBoundedCount(file, kAuxiliaryEntryBSize);
        m_auxiliaryEntriesB.RemoveAll(false);
        Reserve(m_auxiliaryEntriesB, count);
        for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
            AuxiliaryEntryB entry = {0, {0, 0, 0}, {0, 0, 0, 0}};
            file.ReadUInt8(entry.kind)
                .ReadUInt32(entry.values[1])
                .ReadUInt32(entry.values[0])
                .ReadUInt32(entry.values[3])
                .ReadUInt32(entry.values[2]);
            m_auxiliaryEntriesB.Add(entry);
        }
    }
    file.EndReadSection();
}

// --- Saving ---

bool Game::Save(const String& path) {
    if (m_name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to save a Game file an empty file name");
        return false;
    }
    const String target = path.IsEmpty() ? GetFilePath() : path;
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true, kSaveReserveSize)) return false;
    file.WriteString(String(FlavourMagic(m_fileFlavour)));
    file.WriteUInt8(kFileVersion);
    const bool written = WriteSections(file);
    // The content reaches the disk only at close: a failed write is a failed save.
    const bool closed = file.Close();
    return written && closed;
}

bool Game::WriteSections(File& file) {
    file.WriteUInt32(m_gameID).WriteString(m_gameIDInfo).WriteUInt8(m_gameIDFlags);

    file.WriteUInt32(m_userAIModels.GetCount());
    for (const AIModel* model : m_userAIModels) file.WriteString(model->GetName());

    WriteUserModels(file);

    uint32_t sceneCount = 0;
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        const SceneRef& entry = m_scenes.GetValueAt(i);
        if (entry.scene && !(entry.flags & kSceneFlagRuntime)) ++sceneCount;
    }
    file.WriteUInt32(sceneCount);
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        const SceneRef& entry = m_scenes.GetValueAt(i);
        if (entry.scene == nullptr || (entry.flags & kSceneFlagRuntime)) continue;
        file.WriteString(entry.scene->GetName()).WriteUInt32(entry.flags);
    }

    file.WriteUInt32(m_referencedResources.GetCount());
    for (const ResourceRef& ref : m_referencedResources) file.WriteUInt8(ref.type).WriteString(ref.name);

    file.WriteUInt32(m_referencedModels.GetCount());
    for (const String& name : m_referencedModels) file.WriteString(name);

    WriteVariables(file);
    WriteOptions(file);

    file.BeginWriteSection();
    file.EndWriteSection();

    file.BeginWriteSection();
    file.WriteUInt32(m_referencedNativePlugins.GetCount());
    for (const String& name : m_referencedNativePlugins) file.WriteString(name);
    file.EndWriteSection();

    WriteAuxiliaryEntries(file);
    return true;
}

void Game::WriteUserModels(File& file) {
    file.WriteString(m_userMainObjectModel ? m_userMainObjectModel->GetName() : String());
    file.WriteString(m_userMainCameraModel ? m_userMainCameraModel->GetName() : String());
}

void Game::WriteVariables(File& file) {
    file.BeginWriteSection();
    file.WriteUInt32(m_variables.GetCount());
    for (uint32_t i = 0; i < m_variables.GetCount(); ++i) {
        file.WriteString(m_variables.GetKeyAt(i));
        m_variables.GetValueAt(i).Write(file);
    }
    file.EndWriteSection();
}

void Game::WriteOptions(File& file) {
    file.BeginWriteSection();
    for (uint32_t id : kFileOptions) file.WriteUInt32(m_options[id]);
    file.EndWriteSection();
}

void Game::WriteAuxiliaryEntries(File& file) {
    file.BeginWriteSection();
    file.WriteUInt32(m_auxiliaryEntriesA.GetCount());
    for (const AuxiliaryEntryA& entry : m_auxiliaryEntriesA) {
        file.WriteUInt8(entry.first).WriteUInt8(entry.second).WriteUInt32(entry.fourth).WriteUInt32(entry.third);
    }
    file.WriteUInt32(m_auxiliaryEntriesB.GetCount());
    for (const AuxiliaryEntryB& entry : m_auxiliaryEntriesB) {
        file.WriteUInt8(entry.kind)
            .WriteUInt32(entry.values[1])
            .WriteUInt32(entry.values[0])
            .WriteUInt32(entry.values[3])
            .WriteUInt32(entry.values[2]);
    }
    file.EndWriteSection();
}

}  // namespace EngineCore
}  // namespace Nalvora
