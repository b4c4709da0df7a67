// A game's resource references: the saved name list and the implicit references gathered from its object
// model files.
#include "EngineCore/Engine/GameResourceReferences.h"

#include <cstdio>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const uint8_t kNameListVersion = 1;
// Extension of the object model files.
const char kModelExtension[] = ".mdo";

GameResourceReferences::ModelNameSource g_modelNameSource = nullptr;

}  // namespace

GameResourceReferences::GameResourceReferences() : m_game(nullptr) {}

GameResourceReferences::~GameResourceReferences() {
    m_implicitReferences.Clear();
    m_names.Clear();
}

// Tables already built are not touched; a new source counts from the next
// RebuildImplicitReferences.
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
    // Checked before the first write, so a refused save leaves the stream untouched. Without it
    // 256 names would be cast to a count of 0, and the names would follow a list that claims to be
    // empty.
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
    // The names join those already present, so the total can pass the limit of a saved list: 200
    // present and 100 loaded give 300, which Save then refuses.
    for (uint32_t i = 0; i < count; ++i) {
        String name;
        file.ReadString(name);
        // Leaving before the Add keeps a name that was only partly read out of the list.
        if (file.HasReadFailed()) return false;
        m_names.Add(name);
    }
    return true;
}

// --- Implicit references ---

String GameResourceReferences::MakeKey(uint32_t type, const String& name) {
    // The longest prefix is "0x", 8 digits and "##", 12 characters plus the terminator, so 16
    // bytes hold any type.
    char prefix[16];
    // Type 5 with the name "wood" gives "0x00000005##wood"; the fixed width keeps the type and the
    // name from running into each other.
    std::snprintf(prefix, sizeof(prefix), "%#.8x##", type);
    String key(prefix);
    key += name;
    return key;
}

void GameResourceReferences::RebuildImplicitReferences() {
    // Emptied before the game is tested, so a record without a game does not keep old entries.
    // SetGame does not rebuild, so after a change of game the table describes the former one until
    // this runs.
    m_implicitReferences.Clear(false);
    if (m_game == nullptr) return;

    // A missing source and a null list both count as no models: the table stays empty and the
    // count of 0 is still logged.
    const Array<String>* modelNames = g_modelNameSource != nullptr ? g_modelNameSource(m_game) : nullptr;
    const uint32_t modelCount = modelNames != nullptr ? modelNames->GetCount() : 0;
    for (uint32_t i = 0; i < modelCount; ++i) {
        const String& modelName = (*modelNames)[i];
        // The name comes from the game file and becomes part of a path.
        if (!FileUtils::IsSafeRelativePath(modelName, "GameResourceReferences")) continue;
        String path = Kernel::GetInstance()->GetHomePath();
        path += ObjectModel::GetModelFolder();
        path += modelName;
        path += kModelExtension;
        File file;
        if (!file.OpenForLoad(path.GetBuffer(), true)) continue;
        ResourceRefArray refs;
        // The references go into a list local to this model and reach the table only after a
        // successful read, so a file that fails midway adds nothing.
        if (!ObjectModel::ReadResourceReferences(file, refs)) continue;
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
    // The key must come from the same MakeKey that filled the table. The type is part of it, so an
    // equal name under another type does not match, and the saved name list is not consulted. Only
    // presence matters here; the index is ignored.
    return m_implicitReferences.Find(MakeKey(type, name), index);
}

}  // namespace EngineCore
}  // namespace Nalvora
