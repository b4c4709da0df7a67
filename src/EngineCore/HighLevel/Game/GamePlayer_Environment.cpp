// The user's environment: its named variables, and their save, load and delete through the game's host
// callbacks, followed by a status and three result codes.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/System/System.h"

namespace Nalvora {
namespace EngineCore {

// --- Variables ---

AIVariable* GamePlayer::GetEnvironmentVariable(const String& name) {
    uint32_t index;
    if (!m_environment.Find(name, index)) {
        // AddEmpty reports only success, and the table keeps its names in order, so a second Find
        // is needed to learn where the new entry landed.
        if (!m_environment.AddEmpty(name) || !m_environment.Find(name, index)) return nullptr;
    }
    // The pointer leads into the table's own storage, so fetch it again after names have been
    // added or removed.
    return &m_environment.GetValueAt(index);
}

AIVariable* GamePlayer::FindEnvironmentVariable(const String& name) {
    uint32_t index;
    // The index is used only when Find succeeds; it is not initialized otherwise.
    return m_environment.Find(name, index) ? &m_environment.GetValueAt(index) : nullptr;
}

AIVariable* GamePlayer::SetEnvironmentVariable(const String& name, const AIVariable& value) {
    AIVariable* variable = GetEnvironmentVariable(name);
    // A new name starts as nil and a present one keeps its old value until this copy, so both
    // cases share one path.
    if (variable) variable->CopyFrom(value);
    return variable;
}

void GamePlayer::UnsetEnvironmentVariable(const String& name) {
    uint32_t index;
    // The position is looked up just before the removal because indices shift as entries come and
    // go.
    if (m_environment.Find(name, index)) RemoveEnvironmentVariableAt(index);
}

void GamePlayer::RemoveEnvironmentVariableAt(uint32_t index) {
    // An index past the end is ignored, which also covers an empty table.
    if (index >= m_environment.GetCount()) return;
    // Set to nil first: what the value owns goes back now.
    m_environment.GetValueAt(index).SetType(kAIVariableTypeNil);
    m_environment.RemoveAt(index);
}

// --- Storage ---

bool GamePlayer::IsEnvironmentOperationPending() const {
    return m_environmentStatus == kEnvironmentLoading || m_environmentStatus == kEnvironmentSaving ||
           m_environmentStatus == kEnvironmentDeleting;
}

bool GamePlayer::FinishEnvironmentOperation(bool accepted, uint32_t pendingStatus, int32_t& result) {
    if (!accepted) {
        m_environmentStatus = kEnvironmentReady;
        const int32_t code = System::GetStorageOperationResult();
        // A refusal without a storage code becomes -1, because a result of 0 would read as still
        // pending.
        result = code != 0 ? code : -1;
        return false;
    }
    // An accepted call has two outcomes. If the storage is still busy, the result is 0 and the
    // status stays pending until PollEnvironmentOperation completes it; if the callback finished
    // its work during the call, the result is 1 at once.
    if (System::IsStorageOperationPending()) {
        result = 0;
        m_environmentStatus = pendingStatus;
    } else {
        result = 1;
        m_environmentStatus = kEnvironmentReady;
    }
    return true;
}

bool GamePlayer::SaveEnvironment() {
    Game::EnvironmentCallback callback = m_game ? m_game->GetSaveEnvironmentCallback() : nullptr;
    // A null game gives a null callback, so m_game can be used below this test. The storage state
    // is shared through System, so an operation begun for another user also makes this return
    // false.
    if (callback == nullptr || System::IsStorageOperationPending()) return false;
    // Begun before the callback runs, so that the state and code read in
    // FinishEnvironmentOperation belong to this operation.
    System::BeginStorageOperation();
    const bool accepted = callback(this, m_environmentName, m_game->GetSaveEnvironmentCallbackData());
    return FinishEnvironmentOperation(accepted, kEnvironmentSaving, m_environmentSaveResult);
}

bool GamePlayer::LoadEnvironment(const String& name) {
    m_environmentName = name;
    Game::EnvironmentCallback callback = m_game ? m_game->GetLoadEnvironmentCallback() : nullptr;
    if (callback == nullptr || System::IsStorageOperationPending()) return false;
    System::BeginStorageOperation();
    // The callback gets the stored name, not the parameter. The present variables are not cleared
    // here before the load.
    const bool accepted = callback(this, m_environmentName, m_game->GetLoadEnvironmentCallbackData());
    return FinishEnvironmentOperation(accepted, kEnvironmentLoading, m_environmentLoadResult);
}

bool GamePlayer::DeleteEnvironment(const String& name) {
    m_environmentName = name;
    Game::EnvironmentCallback callback = m_game ? m_game->GetDeleteEnvironmentCallback() : nullptr;
    if (callback == nullptr || System::IsStorageOperationPending()) return false;
    System::BeginStorageOperation();
    const bool accepted = callback(this, m_environmentName, m_game->GetDeleteEnvironmentCallbackData());
    // Each kind of operation has its own result, so a delete leaves the last save and load results
    // readable.
    return FinishEnvironmentOperation(accepted, kEnvironmentDeleting, m_environmentDeleteResult);
}

bool GamePlayer::SaveEnvironmentVariable(const String& variableName) {
    Game::EnvironmentVariableCallback callback = m_game ? m_game->GetSaveEnvironmentVariableCallback() : nullptr;
    if (callback == nullptr) return false;
    // The callback's answer is returned as it is: no storage operation is begun here, and the
    // status and the three results stay unchanged.
    return callback(this, m_environmentName, variableName, m_game->GetSaveEnvironmentVariableCallbackData());
}

bool GamePlayer::LoadEnvironmentVariable(const String& variableName) {
    Game::EnvironmentVariableCallback callback = m_game ? m_game->GetLoadEnvironmentVariableCallback() : nullptr;
    if (callback == nullptr) return false;
    return callback(this, m_environmentName, variableName, m_game->GetLoadEnvironmentVariableCallbackData());
}

void GamePlayer::PollEnvironmentOperation() {
    // Past this test the status is one of the three pending ones, which is why the last branch of
    // the choice below can stand for deleting.
    if (!IsEnvironmentOperationPending()) return;
    // The storage is moved on before it is tested, so repeated polling is what brings the
    // operation to its end.
    System::UpdateStorageOperation();
    if (System::IsStorageOperationPending()) return;
    // The status selects which result to write, so it must be read before it is set back to ready.
    int32_t& result = m_environmentStatus == kEnvironmentLoading  ? m_environmentLoadResult
                      : m_environmentStatus == kEnvironmentSaving ? m_environmentSaveResult
                                                                  : m_environmentDeleteResult;
    const int32_t code = System::GetStorageOperationResult();
    // A finished operation must not leave 0, the pending value: a code of 1 is stored as 1, a code
    // of 0 as -1.
    result = code != 0 ? code : -1;
    m_environmentStatus = kEnvironmentReady;
}

}  // namespace EngineCore
}  // namespace Nalvora
