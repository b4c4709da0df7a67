// The AI model file: the reader of versions 1 to 10 with its block readers, the writer of the current
// version, and the reload.
//
// Every record is a section whose strings and values must end inside it, so a record that lies about its
// size costs no more than its own bytes; a record count is checked against the bytes left before it sizes
// a reservation or drives a loop. Chunks are found by names built from the model's name and the record's:
// only the factory turns such a name into a path, and it refuses one that could leave the data folders.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The fewest bytes a record takes: its section's length word and its name's length word.
constexpr uint32_t kMinimumRecordSize = 4 + 4;

uint32_t BytesLeft(const File& file) {
    const uint32_t size = file.GetConstBuffer().GetSize();
    return file.GetPosition() < size ? size - file.GetPosition() : 0;
}

// Where the section just begun ends: where it says, or at the end of the content when it claims more.
uint32_t SectionEnd(const File& file) {
    const uint64_t claimed = uint64_t(file.GetPosition()) + file.GetCurrentSectionSize();
    const uint32_t size = file.GetConstBuffer().GetSize();
    return claimed < size ? static_cast<uint32_t>(claimed) : size;
}

// Reads count records into the table, each in its section, its name first: the first record of a name wins
// and a later one is skipped whole. readFields(record, name, end) reads the rest of a new record, its values
// bound to end by the section's end. Stops where the file has no room left for a record.
template <typename Table, typename ReadFields>
void ReadRecords(File& file, uint32_t count, Table& table, ReadFields readFields) {
    table.Reserve(count);
    for (uint32_t i = 0; i < count && BytesLeft(file) >= kMinimumRecordSize; ++i) {
        file.BeginReadSection();
        const uint32_t end = SectionEnd(file);
        String name;
        file.ReadStringWithin(name, end);
        uint32_t index;
        if (table.InsertEmpty(name, index)) readFields(table.GetValueAt(index), name, end);
        file.EndReadSection();
    }
}

// A block of records holding a name and a flags byte each (states and handlers).
template <typename Table>
void WriteNamesAndFlags(File& file, const Table& table) {
    file.WriteUInt32(table.GetCount());
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        file.BeginWriteSection();
        file.WriteString(table.GetKeyAt(i));
        file.WriteUInt8(table.GetValueAt(i).flags);
        file.EndWriteSection();
    }
}

// Steps over a string that the older layouts store and nothing reads, within its record.
void SkipString(File& file, uint32_t end) {
    String dropped;
    file.ReadStringWithin(dropped, end);
}

}  // namespace

// --- Loading ---

bool AIModel::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    // A newer version reads as the newest: every field is tested as "this version or later".
    if (version > 3) file.ReadUInt32(m_modelFlags);
    if (version > 4) {
        LoadVariables(file, version);
        LoadFunctions(file, version);
        LoadStates(file, version);
        LoadHandlers(file, version);
    } else {
        LoadVariables(file, version);
        LoadBaseFunctions(file, version);
        LoadBaseStates(file, version);
        LoadVariables(file, version);
        LoadMetaFunctions(file, version);
        LoadMetaHandlers(file, version);
    }
    if (file.HasReadFailed()) {
        Log::WarningF(kLogCategoryLoadSave,
                      "AIModel '%s': the file is shorter than its records claim; what could be read is kept",
                      PrintableText(GetName()).GetBuffer());
    }
    SetLocked(false);
    SetModified(false);
    file.Close();
    NotifyResourceLoaded(this);
    RegisterWithGameEngine();
    return true;
}

bool AIModel::LoadAndNotify() {
    SetLocked(true);
    UnregisterFromGameEngine();
    ClearVariables();
    ClearFunctions();
    ClearStates();
    ClearHandlers();
    SetLocked(false);
    if (!Load()) return false;
    return OnLoaded();
}

// A loaded model's chunks reach the Lua host at once when a game runs; otherwise on the first run of one of
// its instances.
void AIModel::RegisterWithGameEngine() {
    const Game* game = KernelServices::GetCurrentGame();
    AIEngine* engine = game != nullptr ? game->GetAIEngine() : nullptr;
    if (engine != nullptr && !engine->IsModelRegistered(this)) engine->RegisterAIModel(this);
}

// A reloaded model registers again on its next run.
void AIModel::UnregisterFromGameEngine() {
    const GameFactory* factory = KernelServices::GetGameFactory();
    if (factory == nullptr || factory->GetGameCount() == 0) return;
    AIEngine* engine = factory->GetGameAt(0)->GetAIEngine();
    if (engine != nullptr) engine->UnregisterAIModel(this);
}

uint32_t AIModel::ReadRecordCount(File& file, const char* block) {
    // A count read past the end is 0. A failed read earlier (a nested section claiming bytes the file does
    // not have) ends nothing here: the blocks are still found where they are.
    uint32_t count = 0;
    file.ReadUInt32(count);
    const uint32_t left = BytesLeft(file);
    if (count > left / kMinimumRecordSize) {
        Log::WarningF(kLogCategoryLoadSave, "AIModel '%s': %u %s records claimed with %u bytes left; none read",
                      PrintableText(GetName()).GetBuffer(), count, block, left);
        return 0;
    }
    return count;
}

void AIModel::ReadInitialState(File& file) {
    file.ReadString(m_initialState);
    uint32_t index;
    if (!m_states.Find(m_initialState, index)) m_initialState.Empty();
}

void AIModel::BindChunk(ScriptReference& reference, const char* infix, const String& element, const char* suffix) const {
    reference.Set(nullptr);
    const String& model = GetName();
    const uint64_t length = uint64_t(model.GetLength()) + std::strlen(infix) + element.GetLength() + std::strlen(suffix);
    if (length > kMaxChunkNameLength) {
        Log::WarningF(kLogCategoryLoadSave, "AIModel '%s': a chunk name of %u characters is too long; no chunk bound",
                      PrintableText(model).GetBuffer(), static_cast<uint32_t>(length));
        return;
    }
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return;
    String name(model);
    name += infix;
    name += element;
    name += suffix;
    Resource* script = factory->GetResource(kResourceTypeScript, name);
    reference.Set(static_cast<Script*>(script));
    if (script != nullptr) script->Release();
}

bool AIModel::LoadVariables(File& file, uint8_t version) {
    // The older layout stores a dropped byte before the value and only the values of numbers, strings and
    // booleans; it ends with the value.
    const bool isOldLayout = version <= 4;
    const uint32_t count = ReadRecordCount(file, "variable");
    ReadRecords(file, count, m_variables, [&](AIVariableTemplate& variable, const String& /*name*/, uint32_t end) {
        uint32_t type = 0;
        file.ReadUInt32(type);
        file.ReadStringWithin(variable.firstText, end);
        if (isOldLayout) {
            uint8_t dropped = 0;
            file.ReadUInt8(dropped);
        }
        // A type outside the known ones carries nothing this reader knows: it loads as nil.
        AIVariable& value = variable.value;
        value.SetType(type <= kAIVariableTypeXML ? static_cast<uint8_t>(type) : uint8_t(kAIVariableTypeNil));
        switch (type) {
            case kAIVariableTypeNumber: {
                float number = 0.0f;
                file.ReadFloat(number);
                value.SetNumberValue(number);
                break;
            }
            case kAIVariableTypeString: {
                String text;
                file.ReadStringWithin(text, end);
                value.SetStringValue(text);
                break;
            }
            case kAIVariableTypeBoolean: {
                uint8_t byte = 0;
                file.ReadUInt8(byte);
                value.SetBooleanValue(byte != 0);
                break;
            }
            case kAIVariableTypeTable:
                if (!isOldLayout && version >= 6) value.ReadTableElements(file, end);
                break;
            case kAIVariableTypeHashTable:
                // Always empty at the start: the stored word means nothing.
                if (!isOldLayout) {
                    uint32_t ignored = 0;
                    file.ReadUInt32(ignored);
                }
                break;
            case kAIVariableTypeXML:
                if (!isOldLayout && version >= 8) {
                    String text;
                    file.ReadStringWithin(text, end);
                    value.SetXMLValueFromText(text, version >= 10);
                }
                break;
            default:
                // Nil, and objects, which always start as no object.
                break;
        }
        if (!isOldLayout && version >= 7) {
            file.ReadUInt8(variable.firstByte);
            file.ReadUInt8(variable.editFlags);
            file.ReadStringWithin(variable.secondText, end);
        }
    });
    return true;
}

// Chunk names of the current layout, after the model's name.
bool AIModel::LoadFunctions(File& file, uint8_t /*version*/) {
    if (m_functions.GetCount() > 0) ClearFunctions();
    const uint32_t count = ReadRecordCount(file, "function");
    ReadRecords(file, count, m_functions, [&](AIFunction& function, const String& name, uint32_t /*end*/) {
        BindChunk(function.script, "_Function_", name, "");
    });
    return true;
}

bool AIModel::LoadStates(File& file, uint8_t version) {
    if (m_states.GetCount() > 0) ClearStates();
    const uint32_t count = ReadRecordCount(file, "state");
    ReadRecords(file, count, m_states, [&](AIState& state, const String& name, uint32_t /*end*/) {
        // Files before version 9 store no flags: every callback counts as not empty.
        if (version >= 9) file.ReadUInt8(state.flags);
        BindChunk(state.onEnter, "_State_", name, "_onEnter");
        BindChunk(state.onLoop, "_State_", name, "_onLoop");
        BindChunk(state.onLeave, "_State_", name, "_onLeave");
    });
    ReadInitialState(file);
    return true;
}

bool AIModel::LoadHandlers(File& file, uint8_t /*version*/) {
    if (m_handlers.GetCount() > 0) ClearHandlers();
    const uint32_t count = ReadRecordCount(file, "handler");
    ReadRecords(file, count, m_handlers, [&](AIHandler& handler, const String& name, uint32_t /*end*/) {
        file.ReadUInt8(handler.flags);
        BindChunk(handler.script, "_Handler_", name, "");
    });
    return true;
}

// The older layout: two blocks of each kind fill the one table, and the chunks keep their old names (the
// player never renames scripts).
bool AIModel::LoadBaseFunctions(File& file, uint8_t version) {
    const uint32_t count = ReadRecordCount(file, "base function");
    ReadRecords(file, count, m_functions, [&](AIFunction& function, const String& name, uint32_t end) {
        uint8_t dropped = 0;
        file.ReadUInt8(dropped);
        if (version <= 1) SkipString(file, end);
        BindChunk(function.script, "_BaseFunction_", name, "");
    });
    return true;
}

bool AIModel::LoadBaseStates(File& file, uint8_t version) {
    const uint32_t count = ReadRecordCount(file, "base state");
    ReadRecords(file, count, m_states, [&](AIState& state, const String& name, uint32_t end) {
        if (version <= 1) {
            for (int i = 0; i < 4; ++i) SkipString(file, end);
        }
        BindChunk(state.onEnter, "_BaseState_", name, "_onEnter");
        BindChunk(state.onLoop, "_BaseState_", name, "_onLoop");
        BindChunk(state.onLeave, "_BaseState_", name, "_onLeave");
    });
    ReadInitialState(file);
    return true;
}

bool AIModel::LoadMetaFunctions(File& file, uint8_t version) {
    const uint32_t count = ReadRecordCount(file, "meta function");
    ReadRecords(file, count, m_functions, [&](AIFunction& function, const String& name, uint32_t end) {
        if (version <= 1) SkipString(file, end);
        BindChunk(function.script, "_MetaFunction_", name, "");
    });
    return true;
}

bool AIModel::LoadMetaHandlers(File& file, uint8_t version) {
    const uint32_t count = ReadRecordCount(file, "meta handler");
    ReadRecords(file, count, m_handlers, [&](AIHandler& handler, const String& name, uint32_t end) {
        if (version <= 1) SkipString(file, end);
        // Versions 1 and 2 store no flags: a handler of an event of the application's own is a user handler.
        if (version >= 3) {
            file.ReadUInt8(handler.flags);
        } else {
            handler.flags = IsUserHandlerName(name) ? kAIHandlerFlagUser : 0;
        }
        BindChunk(handler.script, "_MetaHandler_", name, "");
    });
    return true;
}

// --- Saving ---

bool AIModel::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_modelFlags);
    SaveVariables(file);
    SaveFunctions(file);
    SaveStates(file);
    SaveHandlers(file);
    // The old file stays when the new one cannot be written whole.
    return EndSave(file);
}

bool AIModel::SaveVariables(File& file) const {
    file.WriteUInt32(m_variables.GetCount());
    for (uint32_t i = 0; i < m_variables.GetCount(); ++i) {
        const AIVariableTemplate& variable = m_variables.GetValueAt(i);
        const AIVariable& value = variable.value;
        file.BeginWriteSection();
        file.WriteString(m_variables.GetKeyAt(i));
        file.WriteUInt32(value.GetType());
        file.WriteString(variable.firstText);
        switch (value.GetType()) {
            case kAIVariableTypeNumber:
                file.WriteFloat(value.GetNumberValue());
                break;
            case kAIVariableTypeString:
                file.WriteString(value.GetStringValue());
                break;
            case kAIVariableTypeBoolean:
                file.WriteUInt8(value.GetBooleanValue() ? 1 : 0);
                break;
            case kAIVariableTypeTable:
                value.WriteTableElements(file);
                break;
            case kAIVariableTypeHashTable:
                file.WriteUInt32(0);
                break;
            case kAIVariableTypeXML: {
                String text;
                // A document whose text cannot be made would be saved empty: the save fails instead.
                if (!value.GetXMLValueText(text)) file.SetWriteFailed();
                file.WriteString(text);
                break;
            }
            default:
                // Nil and objects store nothing.
                break;
        }
        file.WriteUInt8(variable.firstByte);
        file.WriteUInt8(variable.editFlags);
        file.WriteString(variable.secondText);
        file.EndWriteSection();
    }
    return true;
}

bool AIModel::SaveFunctions(File& file) const {
    file.WriteUInt32(m_functions.GetCount());
    for (const String& name : m_functions.GetKeys()) {
        file.BeginWriteSection();
        file.WriteString(name);
        file.EndWriteSection();
    }
    return true;
}

bool AIModel::SaveStates(File& file) const {
    WriteNamesAndFlags(file, m_states);
    file.WriteString(m_initialState);
    return true;
}

bool AIModel::SaveHandlers(File& file) const {
    WriteNamesAndFlags(file, m_handlers);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
