// The user's life, view settings, objects, engine events to its AI models, diffusion list and microphone.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include <new>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Releases the object in the slot (when any) and keeps the new one (null allowed) with a reference.
void ReplaceObject(Object*& slot, Object* object) {
    // The old reference goes before the new one is taken, so callers must first rule out the
    // object already in the slot: with a count of 1 it would be destroyed here and then retained.
    if (slot) slot->Release();
    slot = object;
    if (object) object->AddRef();
}

}  // namespace

GamePlayer::GamePlayer()
    : m_flags(kFlagRenderingEnabled),
      m_userID(0xFFFFFFFFu),
      m_sceneID(0),
      m_game(nullptr),
      m_aiController(nullptr),
      m_mainObject(nullptr),
      m_mainCamera(nullptr),
      m_activeCamera(nullptr),
      m_hudTree(nullptr),
      m_handle(0),
      m_scene(nullptr),
      m_preloadingScene(nullptr),
      m_environmentStatus(kEnvironmentReady),
      m_environmentSaveResult(0),
      m_environmentLoadResult(0),
      m_environmentDeleteResult(0),
      m_environmentName("Default"),
      m_viewport{0.0f, 0.0f, 1.0f, 1.0f},
      m_renderPriority(127),
      m_clearMode(kClearModeDefault),
      m_display(0),
      m_localSoundSourceObject(nullptr),
      m_localSoundSourceReferenceDistance(1.0f),
      m_localSoundSourceRolloffFactor(1.0f),
      m_userNumber(0.0f) {
    // A failed allocation leaves the user without an AI controller, or without a HUD.
    m_aiController = Memory::New<AIController>(kMemoryTagNone);
    if (m_aiController) m_aiController->SetOwnerUser(this);
    // CreateHUD tests m_hudTree, so this relies on the initializer list having set it to null.
    CreateHUD();
    // Registered last, so that the handle leads to a user whose controller and HUD have already
    // been set up.
    m_handle = ObjectHandleTable::Register(kHandleKindUser, this);
}

GamePlayer::~GamePlayer() {
    // A load or save the platform storage still finishes completes first.
    while (m_environmentStatus == kEnvironmentLoading || m_environmentStatus == kEnvironmentSaving) {
        PollEnvironmentOperation();
    }
    // The handle is withdrawn before anything is torn down, so a lookup by handle cannot reach a
    // half-destroyed user.
    ObjectHandleTable::Unregister(m_handle);
    m_handle = 0;
    if (m_hudTree) m_hudTree->Release();
    m_hudTree = nullptr;
    m_userID = 0xFFFFFFFFu;
    // From here on the methods that test m_game, such as SendEngineEvent, do nothing should a
    // release below call back into this user.
    m_game = nullptr;
    ReplaceObject(m_activeCamera, nullptr);
    ReplaceObject(m_mainCamera, nullptr);
    ReplaceObject(m_mainObject, nullptr);
    ReplaceObject(m_localSoundSourceObject, nullptr);
    m_diffusionList.Clear();
    // The controller is owned outright rather than counted, so it is deleted, not released.
    Memory::Delete(kMemoryTagNone, m_aiController);
    m_aiController = nullptr;
    m_environment.Clear(true);
    // A user released without leaving its scene must not keep the scene alive.
    if (m_scene) m_scene->Release();
    m_scene = nullptr;
    m_preloadingScene = nullptr;
}

bool GamePlayer::CreateHUD() {
    // An existing HUD is kept, which makes repeated calls harmless; a null result from the
    // allocation can be retried by calling again.
    if (m_hudTree == nullptr) m_hudTree = Memory::New<HUDTree>(kMemoryTagHUD, this);
    return m_hudTree != nullptr;
}

void GamePlayer::SetLocal(bool local) {
    if (local == IsLocal()) return;
    // The flag stores the opposite of the argument: flags 0x8 become 0xA for a remote user and
    // return to 0x8 for a local one.
    m_flags = local ? (m_flags & ~kFlagRemote) : (m_flags | kFlagRemote);
    if (m_game) m_game->RebuildPlayerLists();
}

// --- View and rendering ---

void GamePlayer::EnableRendering(bool enable) {
    // Only the flag changes; unlike the display and the priority, this does not rebuild the game's
    // lists.
    m_flags = enable ? (m_flags | kFlagRenderingEnabled) : (m_flags & ~kFlagRenderingEnabled);
}

void GamePlayer::SetViewport(const float* rectangle) {
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float* source = rectangle ? rectangle : kWhole;
    // The four values are copied, so the caller's array need not outlive the call, but it must
    // hold four floats.
    for (int i = 0; i < 4; ++i) m_viewport[i] = source[i];
}

void GamePlayer::SetDisplay(uint8_t display) {
    if (display == m_display) return;
    m_display = display;
    // The new display is stored before the rebuild, so that the lists are made from the current
    // value.
    if (m_game) m_game->RebuildPlayerLists();
}

void GamePlayer::SetRenderPriority(uint8_t priority) {
    // An unchanged priority returns here and spares the game a rebuild.
    if (priority == m_renderPriority) return;
    m_renderPriority = priority;
    if (m_game) m_game->RebuildPlayerLists();
}

void GamePlayer::ApplyRenderCamera() {
    // A remote user never changes the scene's active camera, even when it has a camera of its own.
    if (!IsLocal() || m_scene == nullptr) return;
    Object* camera = GetRenderCamera();
    if (camera) m_scene->SetActiveCamera(camera);
}

// --- Objects ---

void GamePlayer::SetActiveCamera(Object* camera) { ReplaceCamera(m_activeCamera, camera, false); }

void GamePlayer::SetMainCamera(Object* camera) { ReplaceCamera(m_mainCamera, camera, true); }

void GamePlayer::ReplaceCamera(Object*& slot, Object* camera, bool mainCamera) {
    // This test also protects ReplaceObject, which must not be given the object its slot already
    // holds.
    if (camera == slot) return;
    const bool isCamera = camera != nullptr && camera->HasType(kTypeCamera);
    // An object of another type empties the slot instead of leaving the former camera in place.
    ReplaceObject(slot, isCamera ? camera : nullptr);
    if (!isCamera) return;
    if (mainCamera) {
        // Bits are added to the present flags, so whatever else is set on the camera stays.
        camera->SetFlags(camera->GetFlags() | kObjectTransient);
    } else {
        camera->SetState(camera->GetState() | kObjectStateActive);
    }
}

void GamePlayer::SetMainObject(Object* object) {
    if (object == m_mainObject) return;
    // The equality test above is what lets ReplaceObject release before it retains.
    ReplaceObject(m_mainObject, object);
    if (object) object->SetFlags(object->GetFlags() | kObjectTransient);
}

void GamePlayer::SetLocalSoundSourceObject(Object* object) {
    if (object == m_localSoundSourceObject) return;
    // The object is only retained; unlike the main object, its flags are left alone.
    ReplaceObject(m_localSoundSourceObject, object);
}

void GamePlayer::SetLocalSoundSourceReferenceDistance(float distance) {
    // Clamped at the low end only: -2.5 is stored as 0, while 40 stays 40.
    m_localSoundSourceReferenceDistance = distance < 0.0f ? 0.0f : distance;
}

void GamePlayer::SetLocalSoundSourceRolloffFactor(float factor) {
    m_localSoundSourceRolloffFactor = factor < 0.0f ? 0.0f : factor;
}

void GamePlayer::ClearObjectReferences(const Object* object) {
    if (m_aiController) m_aiController->ClearObjectReferences(object);
    // The flag and the pointer are both checked before the camera's controller is used, since a
    // camera need not have one.
    if (m_mainCamera && (m_mainCamera->GetFlags() & kObjectHasAIController) && m_mainCamera->GetAIController()) {
        m_mainCamera->GetAIController()->ClearObjectReferences(object);
    }
}

// --- Engine events ---

void GamePlayer::SendEngineEvent(const char* handlerName, uint32_t firstID, bool post) {
    // The address of the parameter serves as an array of one. That is enough because the shared
    // overload reads the ids before it returns and keeps no pointer to them.
    SendEngineEvent(handlerName, &firstID, 1, post);
}

void GamePlayer::SendEngineEvent(const char* handlerName, uint32_t firstID, uint32_t secondID, bool post) {
    const uint32_t ids[2] = {firstID, secondID};
    SendEngineEvent(handlerName, ids, 2, post);
}

void GamePlayer::SendEngineEvent(const char* handlerName, const uint32_t* ids, uint32_t idCount, bool post) {
    AIMessageManager* manager = m_game ? m_game->GetMessageManager() : nullptr;
    // Without a game, a message manager or a controller the event is dropped, not kept for later.
    if (manager == nullptr || m_aiController == nullptr) return;
    const String handler(handlerName);
    for (uint32_t i = 0; i < m_aiController->GetInstanceCount(); ++i) {
        const AIModelInstance* instance = m_aiController->GetInstanceAt(i);
        const AIModel* model = instance ? instance->GetModel() : nullptr;
        // The model is tested first, and it is null whenever the instance is, so IsEnabled is
        // never called on a null instance.
        if (model == nullptr || !instance->IsEnabled()) continue;
        uint32_t index;
        if (!model->GetHandlers().Find(handler, index)) continue;
        // A handler with this flag refuses engine events, so the instance is passed over although
        // its model has the handler.
        if (model->GetHandlers().GetValueAt(index).flags & kAIHandlerFlagUser) continue;
        // One message per instance: instances of one user never share one.
        manager->PushStringArgument(handlerName);
        // The handler name goes in first and the ids follow in order, all before the message is
        // queued: ids 7 and 9 give the name, 7, 9. A float holds whole numbers exactly up to
        // 16777216, so ids up to there arrive unchanged.
        for (uint32_t a = 0; a < idCount; ++a) manager->PushNumberArgument(static_cast<float>(ids[a]));
        if (post) {
            manager->PostMessage(this, model->GetName(), AIMessageManager::kMessageUserHandler, 0.0f);
        } else {
            manager->SendMessage(this, model->GetName(), AIMessageManager::kMessageUserHandler);
        }
    }
}

// --- Diffusion list ---

bool GamePlayer::AddUserToDiffusionList(uint32_t userID) {
    // An id already listed counts as success but leaves the changed flag alone, so the list is not
    // marked for sending again.
    if (m_diffusionList.Find(userID) != Array<uint32_t, kMemoryTagMisc>::kInvalidIndex) return true;
    if (m_diffusionList.Add(userID) == Array<uint32_t, kMemoryTagMisc>::kInvalidIndex) return false;
    // Set only once the id is really in the list; a failed Add returns before this.
    m_flags |= kFlagDiffusionListChanged;
    return true;
}

void GamePlayer::RemoveUserFromDiffusionList(uint32_t userID) {
    const uint32_t index = m_diffusionList.Find(userID);
    // Removing an id that is not listed changes nothing and does not raise the changed flag.
    if (index == Array<uint32_t, kMemoryTagMisc>::kInvalidIndex) return;
    m_diffusionList.RemoveAt(index);
    m_flags |= kFlagDiffusionListChanged;
}

void GamePlayer::EmptyDiffusionList() {
    // An empty list returns early, so clearing it twice reports one change, not two.
    if (m_diffusionList.IsEmpty()) return;
    m_diffusionList.Clear();
    m_flags |= kFlagDiffusionListChanged;
}

// --- Microphone ---

bool GamePlayer::ReadMicrophoneData(Buffer& out, uint8_t& format, uint16_t& rate) {
    SNDDevice* sound = KernelServices::GetSoundDevice();
    if (sound == nullptr || !sound->IsDiffusing()) return false;
    // The lock covers the read, the copy and the clearing together. Released in between, it would
    // let bytes arrive after the copy and be cleared without having been read.
    sound->LockCaptureBuffer();
    const Buffer* captured = sound->GetCaptureBuffer();
    bool taken = false;
    // The append is part of the condition, so format and rate are written only when the bytes have
    // reached the destination.
    if (!captured->IsEmpty() && out.AppendBuffer(*captured)) {
        format = static_cast<uint8_t>(SNDDevice::GetMicrophoneChannelCount());
        // The rate is narrowed to 16 bits, which hold up to 65535: 48000 fits.
        rate = static_cast<uint16_t>(sound->GetMicrophoneRate());
        taken = true;
    }
    // Emptied also when the destination could not take the bytes: the capture side keeps feeding, and a
    // buffer nobody empties would grow without bound.
    sound->ClearCaptureBuffer();
    // Every path after the lock comes through here, so a return added above must unlock first.
    sound->UnlockCaptureBuffer();
    return taken;
}

}  // namespace EngineCore
}  // namespace Nalvora
