// One user of a running game, local or remote: its id, its AI models, its HUD, the scene it is in and the
// one preloaded for it, its main object and cameras, the view settings (viewport, clear mode, display,
// render priority) the Kernel's render reads, the object that plays its incoming voice, the users who
// receive its microphone stream, and its environment (named script variables the host saves and loads).
//
// Memory contract: reference counted; the game allocates users with Memory::New<GamePlayer> (general
// tag), the last Release destroys the user and frees it (Memory::Delete). The user holds one
// reference on its HUD (allocated under kMemoryTagHUD), its scene, its main object, each of its cameras and
// its sound source object, and owns its AI controller (general tag), which it destroys with its instances.
// The preloading scene is not referenced. Its environment table and its diffusion list grow by the Array
// rule under kMemoryTagMisc. Main thread only; ReadMicrophoneData takes the sound device's capture lock.
//
// Sources: GamePlayer.cpp (life, view, objects, engine events, diffusion list, microphone),
// GamePlayer_Scene.cpp (scene membership and preloading), GamePlayer_Environment.cpp (the environment).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class AIController;
class Buffer;
class Game;
class HUDTree;
class Object;
class Scene;

// Buffer clearing before a user's view.
enum ClearMode : uint8_t {
    kClearModeDefault = 0,
    kClearModeNothing = 1,
};

class GamePlayer : public RefCounter {
public:
    // User flags.
    enum : uint32_t {
        kFlagRemote               = 0x2,
        kFlagDiffusionListChanged = 0x4,
        kFlagRenderingEnabled     = 0x8,
    };
    // Environment status: ready, or the operation the platform storage still finishes.
    enum : uint32_t {
        kEnvironmentReady    = 0,
        kEnvironmentLoading  = 2,
        kEnvironmentSaving   = 3,
        kEnvironmentDeleting = 4,
    };

    // Count 1, local, rendering enabled, id 0xFFFFFFFF, viewport 0, 0, 1, 1, render priority 127, the
    // environment "Default", sound source distance and rolloff 1; its AI controller and its HUD.
    GamePlayer();
    // Finishes a pending environment load or save, then releases the HUD, the objects, the diffusion list,
    // the AI controller and the environment. A scene still held is released too (whoever destroys a user
    // takes it out of its scene first, so that the scene's user set forgets it).
    ~GamePlayer() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagNone); }

    // --- Identity ---
    void SetUserID(uint32_t id) { m_userID = id; }
    uint32_t GetUserID() const { return m_userID; }
    void SetGame(Game* game) { m_game = game; }
    Game* GetGame() const { return m_game; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsLocal() const { return (m_flags & kFlagRemote) == 0; }
    // Marks the user local or remote; a change rebuilds the game's user lists.
    void SetLocal(bool local);

    // --- View and rendering ---
    void EnableRendering(bool enable);
    bool IsRenderingEnabled() const { return (m_flags & kFlagRenderingEnabled) != 0; }
    // x, y, width, height in fractions of the render target; null restores 0, 0, 1, 1.
    void SetViewport(const float* rectangle);
    const float* GetViewport() const { return m_viewport; }
    void SetClearMode(uint8_t mode) { m_clearMode = mode; }
    uint8_t GetClearMode() const { return m_clearMode; }
    // A change rebuilds the game's user lists (render order).
    void SetDisplay(uint8_t display);
    uint8_t GetDisplay() const { return m_display; }
    void SetRenderPriority(uint8_t priority);
    uint8_t GetRenderPriority() const { return m_renderPriority; }
    // For a local user in a scene: makes the user's camera (the active camera, else the main camera) the
    // scene's active camera; nothing without a scene or a camera.
    void ApplyRenderCamera();

    // --- Objects and HUD ---
    // A camera object (or null) becomes the active camera, retained and marked active; an object that is
    // no camera leaves the user without one.
    void SetActiveCamera(Object* camera);
    // As SetActiveCamera, the kept camera marked as made at run time instead.
    void SetMainCamera(Object* camera);
    Object* GetActiveCamera() const { return m_activeCamera; }
    Object* GetMainCamera() const { return m_mainCamera; }
    // The active camera when there is one, else the main camera (null when neither).
    Object* GetRenderCamera() const { return m_activeCamera ? m_activeCamera : m_mainCamera; }
    // Any object (or null), retained and marked as made at run time.
    void SetMainObject(Object* object);
    Object* GetMainObject() const { return m_mainObject; }
    // The object at whose place the user's incoming voice plays (retained; null clears).
    void SetLocalSoundSourceObject(Object* object);
    Object* GetLocalSoundSourceObject() const { return m_localSoundSourceObject; }
    // Negative values are stored as 0.
    void SetLocalSoundSourceReferenceDistance(float distance);
    void SetLocalSoundSourceRolloffFactor(float factor);
    float GetLocalSoundSourceReferenceDistance() const { return m_localSoundSourceReferenceDistance; }
    float GetLocalSoundSourceRolloffFactor() const { return m_localSoundSourceRolloffFactor; }
    // A number plug-ins keep on the user (0 at creation); nothing in the engine reads it.
    void SetUserNumber(float number) { m_userNumber = number; }
    float GetUserNumber() const { return m_userNumber; }
    // Makes a HUD when the user has none; whether it has one afterwards.
    bool CreateHUD();
    HUDTree* GetHUDTree() const { return m_hudTree; }
    // The user's handle in the registry of live objects (kind user) for its whole life; 0 when it got none.
    uint32_t GetHandle() const { return m_handle; }
    // The user's AI models (null only when memory ran out at construction).
    AIController* GetAIController() const { return m_aiController; }
    // The user's AI, and the main camera's, forget the object, which goes away.
    void ClearObjectReferences(const Object* object);

    // --- Engine events to the user's AI models ---
    // Queues the handler call with the ids as number arguments (one or two) to every enabled AI model
    // instance of the user whose model has that handler, unless the handler refuses engine events. Sent
    // into this frame's queue, or posted into the delayed queue with no delay. Nothing without a game.
    void SendEngineEvent(const char* handlerName, uint32_t firstID, bool post = false);
    void SendEngineEvent(const char* handlerName, uint32_t firstID, uint32_t secondID, bool post = false);

    // --- Scene membership and preloading (GamePlayer_Scene.cpp) ---
    // Moves the user into the scene (null: into none), with its main object and main camera; tells the
    // local users already there and the host.
    void SetScene(Scene* scene);
    Scene* GetScene() const { return m_scene; }
    // The id of the user's scene (0 for none); the client sets it for remote users.
    void SetSceneID(uint32_t id) { m_sceneID = id; }
    uint32_t GetSceneID() const { return m_sceneID; }
    // The scene's user set rebuilt from the game's users in this user's scene; the local ones among them
    // hear of this user (posted). Nothing without a game or a scene.
    void RebuildSceneUsers();
    // The per-frame step: with sendEvents this user hears of the users who arrived in or left its scene
    // since the set last changed; without, the set takes the changes.
    void UpdateSceneUsers(bool sendEvents);
    // Starts loading the scene's resources and the named models for the user, a budget of files a frame.
    // False for the user's current scene, null, or a preload that cannot start; true at once, changing
    // nothing, while that scene's preload is half done. Another preload is released first.
    bool StartScenePreloading(Scene* scene, const Array<String, kMemoryTagMisc>& additionalModels,
                              uint8_t maxFilesPerFrame);
    Scene* GetPreloadingScene() const { return m_preloadingScene; }
    // One preload step of the pending scene; a failed one drops the pending scene.
    void UpdateScenePreloading();
    // The preloading scene's progress (0..1), or -1 when none.
    float GetScenePreloadingStatus() const;

    // --- Diffusion list: the users who receive this user's microphone stream (no duplicates, in order) ---
    // A listed id answers true unchanged; false only when the list cannot grow.
    bool AddUserToDiffusionList(uint32_t userID);
    void RemoveUserFromDiffusionList(uint32_t userID);
    // Empties the list and frees its storage (nothing for an empty list).
    void EmptyDiffusionList();
    uint32_t GetDiffusionListCount() const { return m_diffusionList.GetCount(); }
    uint32_t GetDiffusionListUserAt(uint32_t index) const { return m_diffusionList[index]; }
    // The client session clears the changed flag once it has sent the list.
    void ClearDiffusionListChanged() { m_flags &= ~kFlagDiffusionListChanged; }

    // --- Microphone ---
    // While the sound device diffuses: moves every captured byte to the end of `out` and gives the
    // channel count as the format and the microphone rate; true when bytes were moved. False with the
    // outputs untouched when nothing was captured; the captured bytes are consumed in every case.
    bool ReadMicrophoneData(Buffer& out, uint8_t& format, uint16_t& rate);

    // --- Environment variables (GamePlayer_Environment.cpp): names in order ---
    // The variable of that name, a new nil one when absent; null when the table cannot grow.
    AIVariable* GetEnvironmentVariable(const String& name);
    // The variable of that name, or null (nothing is added).
    AIVariable* FindEnvironmentVariable(const String& name);
    // Adds the name with a copy of the value, or overwrites the present one; null when it cannot be added.
    AIVariable* SetEnvironmentVariable(const String& name, const AIVariable& value);
    void UnsetEnvironmentVariable(const String& name);
    void RemoveEnvironmentVariableAt(uint32_t index);
    uint32_t GetEnvironmentVariableCount() const { return m_environment.GetCount(); }
    const String& GetEnvironmentVariableNameAt(uint32_t index) const { return m_environment.GetKeyAt(index); }
    AIVariable& GetEnvironmentVariableAt(uint32_t index) { return m_environment.GetValueAt(index); }
    // Every name and value dropped (storage kept); name, title and description stay.
    void ClearEnvironment() { m_environment.Clear(false); }

    // --- Environment storage through the game's host callbacks ---
    // Save under the environment name; load or delete the named environment (the name is stored first,
    // also when the call then fails). False when there is no game, no callback or the storage is busy
    // (nothing else changes), or when the host refuses (ready, result -1 or the storage's code).
    bool SaveEnvironment();
    bool LoadEnvironment(const String& name);
    bool DeleteEnvironment(const String& name);
    // Hands one variable name (or pattern) to the host; false without a game or callback.
    bool SaveEnvironmentVariable(const String& variableName);
    bool LoadEnvironmentVariable(const String& variableName);
    // Completes a pending operation once the platform storage is no longer busy.
    void PollEnvironmentOperation();
    uint32_t GetEnvironmentStatus() const { return m_environmentStatus; }
    bool IsEnvironmentOperationPending() const;
    // 1 done, 0 pending, otherwise a failure code.
    int32_t GetEnvironmentSaveResult() const { return m_environmentSaveResult; }
    int32_t GetEnvironmentLoadResult() const { return m_environmentLoadResult; }
    int32_t GetEnvironmentDeleteResult() const { return m_environmentDeleteResult; }
    void SetEnvironmentName(const String& name) { m_environmentName = name; }
    const String& GetEnvironmentName() const { return m_environmentName; }
    void SetEnvironmentTitle(const String& title) { m_environmentTitle = title; }
    const String& GetEnvironmentTitle() const { return m_environmentTitle; }
    void SetEnvironmentDescription(const String& description) { m_environmentDescription = description; }
    const String& GetEnvironmentDescription() const { return m_environmentDescription; }

private:
    void ReplaceCamera(Object*& slot, Object* camera, bool mainCamera);
    void SendEngineEvent(const char* handlerName, const uint32_t* ids, uint32_t idCount, bool post);
    // Ends a save, load or delete the host accepted or refused (the storage's answer decides).
    bool FinishEnvironmentOperation(bool accepted, uint32_t pendingStatus, int32_t& result);

    uint32_t m_flags;
    uint32_t m_userID;
    uint32_t m_sceneID;
    Game* m_game;
    AIController* m_aiController;
    Object* m_mainObject;
    Object* m_mainCamera;
    Object* m_activeCamera;
    HUDTree* m_hudTree;
    uint32_t m_handle;
    Scene* m_scene;
    Scene* m_preloadingScene;
    uint32_t m_environmentStatus;
    int32_t m_environmentSaveResult;
    int32_t m_environmentLoadResult;
    int32_t m_environmentDeleteResult;
    String m_environmentName;
    String m_environmentTitle;
    String m_environmentDescription;
    StringHashTable<AIVariable, kMemoryTagMisc> m_environment;
    float m_viewport[4];
    uint8_t m_renderPriority;
    uint8_t m_clearMode;
    uint8_t m_display;
    Object* m_localSoundSourceObject;
    float m_localSoundSourceReferenceDistance;
    float m_localSoundSourceRolloffFactor;
    float m_userNumber;
    Array<uint32_t, kMemoryTagMisc> m_diffusionList;
};

}  // namespace EngineCore
}  // namespace Nalvora
