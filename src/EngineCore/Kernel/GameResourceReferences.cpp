// A game's resource references: the saved name list and the implicit references gathered from its object
// model files.
#include "EngineCore/Kernel/GameResourceReferences.h"

#include <cstdio>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const uint8_t kNameListVersion = 1;
// Folder of the object model files under the data root, and their extension.
const char kModelFolder[] = "Models/";
const char kModelExtension[] = ".mdo";
// Object model files list the resources they name from this format version on.
const uint8_t kFirstModelVersionWithReferences = 6;
// Smallest stored pair: a type byte and an empty name's 32-bit count.
const uint32_t kMinimumPairSize = 5;

GameResourceReferences::ModelNameSource g_modelNameSource = nullptr;

// The resources an object model file names, appended to the list without duplicates. The file's head: a
// String magic ("NcX", "NcI" or "NcP"), a 32-bit word, the format version byte, a byte and a 16-bit word;
// from version 6 on a section holding a 32-bit count and that many (type byte, name String) pairs. True
// when at least one pair was appended.
bool ReadModelResourceReferences(File& file, ResourceRefArray& list) {
    String magic;
    file.ReadString(magic);
    if (!magic.EqualsText("NcX") && !magic.EqualsText("NcI") && !magic.EqualsText("NcP")) {
        Log::Warning(kLogCategoryLoadSave, "Trying to load a model file with a bad magic number");
        return false;
    }
    uint32_t word = 0;
    uint8_t version = 0;
    uint8_t byte = 0;
    uint16_t halfWord = 0;
    file.ReadUInt32(word).ReadUInt8(version).ReadUInt8(byte).ReadUInt16(halfWord);
    if (file.HasReadFailed() || version < kFirstModelVersionWithReferences) return false;

    const uint32_t sectionStart = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // The count may not promise more pairs than the section's bytes hold.
    const uint64_t sectionEnd = uint64_t(sectionStart) + 4 + file.GetCurrentSectionSize();
    const uint64_t available = sectionEnd > file.GetPosition() ? sectionEnd - file.GetPosition() : 0;
    if (count > available / kMinimumPairSize) count = 0;
    bool isAppended = false;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        ResourceRef ref;
        file.ReadUInt8(ref.type).ReadString(ref.name);
        if (!file.HasReadFailed() && list.AddUnique(ref)) isAppended = true;
    }
    file.EndReadSection();
    return isAppended;
}

}  // namespace

GameResourceReferences::GameResourceReferences() : m_game(nullptr) {}

GameResourceReferences::~GameResourceReferences() {
    m_implicitReferences.Clear();
    m_names.Clear();
}

void GameResourceReferences::SetModelNameSource(ModelNameSource source) { g_modelNameSource = source; }

// --- Reference names ---

bool GameResourceReferences::AddName(const String& name) {
    m_names.Add(name);
    return true;
}

bool GameResourceReferences::InsertNameAt(uint32_t index, const String& name) {
    m_names.InsertAt(index, name);
    return true;
}

void GameResourceReferences::RemoveNameAt(uint32_t index) { m_names.RemoveAt(index); }

// --- Files ---

bool GameResourceReferences::Save(File& file) const {
    const uint32_t count = m_names.GetCount();
    if (count > kMaxSavedNames) {
        Log::WarningF(kLogCategoryLoadSave, "Cannot save %u resource reference names: at most %u fit the list",
                      count, kMaxSavedNames);
        return false;
    }
    file.WriteUInt8(kNameListVersion);
    file.WriteUInt8(static_cast<uint8_t>(count));
    for (const String& name : m_names) file.WriteString(name);
    return true;
}

bool GameResourceReferences::Load(File& file) {
    uint8_t version = 0;
    uint8_t count = 0;
    file.ReadUInt8(version).ReadUInt8(count);  // any version is read the same way
    if (file.HasReadFailed()) return false;
    for (uint32_t i = 0; i < count; ++i) {
        String name;
        file.ReadString(name);
        if (file.HasReadFailed()) return false;
        m_names.Add(name);
    }
    return true;
}

// --- Implicit references ---

String GameResourceReferences::MakeKey(uint32_t type, const String& name) {
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "%#.8x##", type);
    String key(prefix);
    key += name;
    return key;
}

void GameResourceReferences::RebuildImplicitReferences() {
    m_implicitReferences.Clear(false);
    if (m_game == nullptr) return;

    const Array<String>* modelNames = g_modelNameSource != nullptr ? g_modelNameSource(m_game) : nullptr;
    const uint32_t modelCount = modelNames != nullptr ? modelNames->GetCount() : 0;
    for (uint32_t i = 0; i < modelCount; ++i) {
        const String& modelName = (*modelNames)[i];
        // The name comes from the game file and becomes part of a path.
        if (!FileUtils::IsSafeRelativePath(modelName, "GameResourceReferences")) continue;
        String path = Kernel::GetInstance()->GetHomePath();
        path += kModelFolder;
        path += modelName;
        path += kModelExtension;
        File file;
        if (!file.OpenForLoad(path.GetBuffer(), true)) continue;
        ResourceRefArray refs;
        if (!ReadModelResourceReferences(file, refs)) continue;
        for (uint32_t r = 0; r < refs.GetCount(); ++r) {
            // A key already present keeps its entry.
            m_implicitReferences.Add(MakeKey(refs[r].type, refs[r].name), refs[r]);
        }
    }
    Log::MessageF(kLogCategoryGame, "Rebuilt implicit resources references (%d)",
                  static_cast<int>(m_implicitReferences.GetCount()));
}

bool GameResourceReferences::IsImplicitlyReferenced(uint32_t type, const String& name) const {
    uint32_t index;
    return m_implicitReferences.Find(MakeKey(type, name), index);
}

}  // namespace EngineCore
}  // namespace Nalvora
