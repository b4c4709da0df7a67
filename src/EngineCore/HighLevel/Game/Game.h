// A running application: the object a pack's game file describes, which the player starts, runs frame by
// frame at its time step, pauses, resumes, restarts and stops. It owns its users, its scene table, its
// runtime objects, its script host and AI message queue, its option words and the host callbacks through
// which it reaches the client.
//
// Memory contract: reference counted; the GameFactory allocates games with Memory::New<Game> (general
// tag), the last Release destroys the game (which takes itself off the factory's list) and frees it
// (Memory::Delete). The message manager is allocated under kMemoryTagMessages and the script host under
// kMemoryTagAI, both at construction; the user AI model list grows under kMemoryTagAI; the tables and
// lists grow by the Array rule under kMemoryTagMisc and keep their storage between frames. The frame-time
// sample ring holds 16 samples after every start and stop (3 to 64 on request) and is the only storage the
// frame reallocates, and only when asked to. Run allocates nothing in steady state.
//
// Threads: main thread only. The frame-time throttle sleeps on the calling thread.
//
// Sources: Game.cpp (life, lifecycle, events, users, objects and scenes), Game_Frame.cpp (the frame and its
// time step), Game_Options.cpp (option words and their effects), Game_File.cpp (the game file),
// Game_Plugins.cpp (native plug-ins), Game_Screenshot.cpp (screenshots).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Queue.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/System/SharedLibrary.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class AIEngine;
class AIMessageManager;
class AIModel;
class Buffer;
class File;
class GameFactory;
class GamePlayer;
class MOVMovie;
class NativePlugin;
class Object;
class ObjectModel;
class Resource;
class Scene;

// Engine events sent to the game's native plug-ins (the only codes Game::SendPluginEvent delivers).
constexpr uint32_t kPluginEventGameStarted = 0x7CBB0AEFu;
constexpr uint32_t kPluginEventGameStopped = 0x1802643Eu;
constexpr uint32_t kPluginEventGamePaused = 0x3458CD8Du;
constexpr uint32_t kPluginEventGameResumed = 0x2D9073A7u;
constexpr uint32_t kPluginEventFrameBegin = 0x9791C035u;
constexpr uint32_t kPluginEventFrameEnd = 0x6A05F39Au;
constexpr uint32_t kPluginEventRenderBegin = 0x7D99BEB9u;
constexpr uint32_t kPluginEventRenderEnd = 0x5ECCBEF5u;

// SDK versions of native plug-ins: a plug-in gets each hand-over only when its version is above the
// step's number; one above kNativePluginSDKNewest was built for a newer engine (loaded after a warning).
constexpr uint32_t kNativePluginSDKPlatformPointer1 = 0x01090005u;
constexpr uint32_t kNativePluginSDKDeviceHandlesAndEvents = 0x01090008u;
constexpr uint32_t kNativePluginSDKPlatformPointer2 = 0x010900FFu;
constexpr uint32_t kNativePluginSDKAudioBackends = 0x010901FFu;
constexpr uint32_t kNativePluginSDKNewest = 0x01090200u;

class Game : public RefCounter {
public:
    // One word per option number, 0 (kOptionFullscreen) to 95: the named options end at 70
    // (kOptionStereoscopic3DDistortionCenterOffsetY); 71 to 95 have no name and are only stored.
    static constexpr uint32_t kOptionCount = 96;
    // The game file: its folder's extension and the newest version this reader knows (the one Save writes).
    static constexpr const char* kFileExtension = "gam";
    static constexpr uint8_t kFileVersion = 18;
    // Runtime object ids: bit 31 set; 0x80000000 as an argument asks for the next one.
    static constexpr uint32_t kRuntimeObjectFlag = 0x80000000u;
    static constexpr uint32_t kFirstRuntimeObjectID = 0x80000008u;
    // The frame-time clamps after construction and every reset, and the sample ring's sizes.
    static constexpr float kDefaultMinFrameTime = 0.0001f;
    static constexpr float kDefaultMaxFrameTime = 0.1f;
    static constexpr float kInitialFrameTime = 0.03f;
    static constexpr uint32_t kDefaultFrameTimeSampleCount = 16;
    static constexpr uint32_t kMinFrameTimeSampleCount = 3;
    static constexpr uint32_t kMaxFrameTimeSampleCount = 64;
    // Bit of the frame flags: the step is the average frame time.
    static constexpr uint8_t kFrameFlagUseAverage = 0x02;
    // Scene entry flags: a failed load does not fail LoadAllScenes; added at run time (neither saved nor
    // loaded by LoadAllScenes).
    static constexpr uint32_t kSceneFlagOptional = 0x1;
    static constexpr uint32_t kSceneFlagRuntime = 0x2;

    // An entry of the scene table, keyed by the CRC-32 of the scene's name; the entry holds one reference.
    struct SceneRef {
        Scene* scene;
        uint32_t flags;
    };
    // The two small record lists the game file keeps for the authoring side (12 and 20 bytes in memory).
    struct AuxiliaryEntryA {
        uint8_t first;
        uint8_t second;
        uint8_t zero;
        uint32_t third;
        uint32_t fourth;
    };
    struct AuxiliaryEntryB {
        uint8_t kind;
        uint8_t zero[3];
        uint32_t values[4];
    };

    // --- Host callbacks: each is called with the user data given to its setter; null skips the call ---
    typedef void (*UserSceneChangedCallback)(GamePlayer* user, void* userData);
    typedef void (*SceneReleasedCallback)(Scene* scene, void* userData);
    typedef bool (*WriteUserFileCallback)(GamePlayer* user, const String& name, Buffer* data, void* userData);
    typedef void (*QuitCallback)(Game* game, void* userData);
    typedef bool (*PlayOverlayMovieCallback)(Game* game, const String& name, void* userData);
    typedef void (*StopOverlayMovieCallback)(Game* game, void* userData);
    typedef void (*OptionChangedCallback)(Game* game, uint32_t id, uint32_t value, void* userData);
    // The host saves, loads or deletes a user's environment of that name, or one of its variables (a name
    // or pattern); true when it did or started it.
    typedef bool (*EnvironmentCallback)(GamePlayer* user, const String& environmentName, void* userData);
    typedef bool (*EnvironmentVariableCallback)(GamePlayer* user, const String& environmentName,
                                                const String& variableName, void* userData);

    // A registered native plug-in: its library (closed for a statically linked plug-in), its object (inside
    // the library or the program; the engine never deletes it) and its own name. Destroying an entry closes
    // the library and calls nothing of the plug-in. Entries are never copied once filled: a copy is a new,
    // empty entry (the table only copies the empty value it inserts).
    struct PluginInfo {
        SharedLibrary library;
        NativePlugin* plugin = nullptr;
        String name;

        PluginInfo() {}
        PluginInfo(const PluginInfo&) {}
        PluginInfo& operator=(const PluginInfo&) = delete;
    };
    // Registered plug-ins by folder name (or statically linked name): shorter keys first, then by bytes.
    typedef StringHashTable<PluginInfo, kMemoryTagMisc> NativePluginTable;

    // --- Test seams for the frame time: null restores the frame timer and usleep ---
    // Seconds since the frame timer's last reset.
    typedef float (*FrameClock)();
    typedef void (*FrameSleep)(uint32_t microseconds);
    static void SetFrameClockForTests(FrameClock clock) { s_frameClock = clock; }
    static void SetFrameSleepForTests(FrameSleep sleep) { s_frameSleep = sleep; }

    // Count 1, loaded (neither started nor paused), no user, the option defaults applied; the message
    // manager and script host created. Nothing is logged.
    Game();
    // Logs "Average FPS : %f", destroys the users, the runtime objects and the scene table, unloads the
    // native plug-ins and takes the game off the Kernel's GameFactory list.
    ~Game() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagNone); }

    // --- Identity and paths ---
    void SetName(const String& name) { m_name = name; }
    const String& GetName() const { return m_name; }
    // Hook after the name or the variables change; the player keeps no modified state.
    void SetModified(bool /*modified*/) {}
    // The lower-case hex MD5 of the device identifier's salt followed by the game id as "%#.8x".
    String GetUniqueIdentifier() const;
    uint32_t GetGameID() const { return m_gameID; }
    void SetGameID(uint32_t id, const String& info, uint8_t flags);
    const String& GetGameIDInfo() const { return m_gameIDInfo; }
    uint8_t GetGameIDFlags() const { return m_gameIDFlags; }
    // packPath = the path with '\' turned into '/'; packFolder = packPath up to and including its last '/',
    // or "./" without one.
    void SetPackPath(const String& path);
    const String& GetPackPath() const { return m_packPath; }
    const String& GetPackFolder() const { return m_packFolder; }
    void SetPluginsFolder(const String& folder) { m_pluginsFolder = folder; }
    const String& GetPluginsFolder() const { return m_pluginsFolder; }
    // 1 "NcP", 2 "NcI", 3 "NcX": the magic of the game file.
    uint8_t GetFileFlavour() const { return m_fileFlavour; }
    void SetFileFlavour(uint8_t flavour) { m_fileFlavour = flavour; }
    GameFactory* GetGameFactory() const;

    // --- Lifecycle (Game.cpp) ---
    // From loaded: resets, creates the local user, resets the scenes, its HUD and AI, and sends the start
    // event; true when it ran. From paused: only back to running. False, with "Unhandled exception...
    // engine stopped.", when something threw; the game stays loaded.
    bool Start();
    // From running or paused: the quit events, then back to loaded (the reset is skipped while the Kernel
    // stops). Nothing from loaded.
    void Stop();
    // From running: the pause events (once a frame has run), sound muted and suspended.
    void Pause();
    // From paused: back to running with the resume events; from loaded: Start.
    bool Resume();
    bool IsStarted() const { return m_started; }
    bool IsPaused() const { return m_paused; }
    // Served by the next Run: a restart is Stop then Start, a quit is Stop then the quit callback.
    void RequestRestart() { m_restartRequested = true; }
    void RequestQuit() { m_quitRequested = true; }
    bool IsRestartRequested() const { return m_restartRequested; }
    bool IsQuitRequested() const { return m_quitRequested; }
    void SetRestartArgument(const String& argument) { m_restartArgument = argument; }
    const String& GetRestartArgument() const { return m_restartArgument; }
    // The Kernel's copy, made by Start.
    const String& GetKernelRestartArgument() const;

    // --- The frame (Game_Frame.cpp) ---
    // One frame: the restart and quit requests, the time step, the devices, the AI messages, every local
    // user's scene, AI and HUD, the deferred destructions and scene releases, the plug-in events. The result
    // of the last AI update (true when none ran).
    bool Run();
    float GetFrameTime() const { return m_frameTime; }
    float GetAverageFrameTime() const { return m_averageFrameTime; }
    float GetTotalFrameTime() const { return m_totalFrameTime; }
    float GetMinFrameTime() const { return m_minFrameTime; }
    float GetMaxFrameTime() const { return m_maxFrameTime; }
    float GetFrameTimeFactor() const { return m_frameTimeFactor; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    bool GetUseAverageFrameTime() const { return (m_frameFlags & kFrameFlagUseAverage) != 0; }
    uint32_t GetFrameTimeSampleCapacity() const { return m_frameTimeSamples.GetCapacity(); }
    // At least 0.0001 s.
    void SetMinFrameTime(float seconds);
    // At most 1 s.
    void SetMaxFrameTime(float seconds);
    // At least 0.
    void SetFrameTimeFactor(float factor);
    // At least 0.
    void ResetTotalFrameTime(float seconds);
    void SetUseAverageFrameTime(bool use);
    // Empties the sample ring and gives it the count (taken unsigned, clamped to 3..64) of places.
    void ResetAverageFrameTime(int32_t sampleCount);

    // --- Options (Game_Options.cpp): 32-bit words by id ---
    // Stores the value; with apply, tells the option-changed callback and applies the option to the service
    // it governs. Ids outside the table are refused with a warning (false).
    bool SetOption(uint32_t id, uint32_t value, bool apply);
    bool SetOptionFloat(uint32_t id, float value, bool apply);
    // The stored word; 0 for an id outside the table.
    uint32_t GetOption(uint32_t id) const { return id < kOptionCount ? m_options[id] : 0; }
    // The kOptionCount option words.
    const uint32_t* GetOptionWords() const { return m_options; }
    float GetOptionFloat(uint32_t id) const;

    // --- The game file (Game_File.cpp) ---
    // Reads "Games/<name>.gam" under the Kernel's data root. False, with the reason logged, for an empty name,
    // a file that cannot be opened and a bad magic.
    bool Load();
    // Writes the game file (version 18) to the path, or where Load reads it from when the path is empty.
    bool Save(const String& path);
    // Empties the game like the destructor does and loads its file again.
    bool Reload();
    // The path Load reads: data root + the factory's folder + name + ".gam".
    String GetFilePath() const;

    // --- What the game file names ---
    uint32_t GetUserAIModelCount() const { return m_userAIModels.GetCount(); }
    AIModel* GetUserAIModelAt(uint32_t index) const { return m_userAIModels[index]; }
    // Appends and retains the model unless it is null or present; false then.
    bool AddUserAIModel(AIModel* model);
    void RemoveAllUserAIModels();
    ObjectModel* GetUserMainObjectModel() const { return m_userMainObjectModel; }
    ObjectModel* GetUserMainCameraModel() const { return m_userMainCameraModel; }
    // Retains the new model (null allowed) and releases the old one; the game file stores their names.
    void SetUserMainObjectModel(ObjectModel* model);
    void SetUserMainCameraModel(ObjectModel* model);
    const Array<ResourceRef, kMemoryTagMisc>& GetReferencedResources() const { return m_referencedResources; }
    // Appends unless an equal entry (type and name) is present or the name is empty; false then.
    bool AddResourceReference(uint8_t type, const String& name);
    const Array<String, kMemoryTagMisc>& GetReferencedModels() const { return m_referencedModels; }
    bool AddModelReference(const String& name);
    // Equal entries: same type, names of the same bytes. Removals keep the others' order; an index past the
    // end does nothing.
    bool IsResourceReferenced(uint32_t type, const String& name) const;
    bool IsModelReferenced(const String& name) const;
    void RemoveResourceReference(uint32_t type, const String& name);
    void RemoveResourceReferenceAt(uint32_t index);
    void RemoveModelReference(const String& name);
    void RemoveModelReferenceAt(uint32_t index);
    // Pins (keep) or unpins a model or resource: a pinned one holds one reference until unpinned or reset.
    // Unpinning what is not pinned loads nothing.
    void ForceModelToStayLoaded(const String& name, bool keep);
    void ForceResourceToStayLoaded(uint32_t type, const String& name, bool keep);
    void ReleaseModelsKeptLoaded();
    void ReleaseResourcesKeptLoaded();
    uint32_t GetModelsKeptLoadedCount() const { return m_modelsKeptLoaded.GetCount(); }
    uint32_t GetResourcesKeptLoadedCount() const { return m_resourcesKeptLoaded.GetCount(); }
    // What the game depends on: user models, scenes and the reference lists. True when something was added.
    // A resource type of kAllResourceTypes stands for every type.
    static constexpr uint32_t kAllResourceTypes = 0x7FFFFFFFu;
    bool SearchReferencedModels(uint32_t objectKinds, Array<ObjectModel*>& models, bool skipSceneObjects);
    bool SearchReferencedResources(uint32_t type, ResourceRefArray& refs, bool modifiedOnly, bool recursive);
    void ClearAuxiliaryEntries();
    const Array<String, kMemoryTagMisc>& GetReferencedNativePlugins() const { return m_referencedNativePlugins; }
    // Appends unless an equal name (same length and bytes) is present.
    void AddNativePluginReference(const String& name);
    bool IsNativePluginReferenced(const String& name) const;
    // An index past the end does nothing.
    void RemoveNativePluginReferenceAt(uint32_t index);
    // Removes the first equal name; the others keep their order.
    void RemoveNativePluginReference(const String& name);
    const Array<AuxiliaryEntryA, kMemoryTagMisc>& GetAuxiliaryEntriesA() const { return m_auxiliaryEntriesA; }
    const Array<AuxiliaryEntryB, kMemoryTagMisc>& GetAuxiliaryEntriesB() const { return m_auxiliaryEntriesB; }
    void AddAuxiliaryEntryA(uint8_t first, uint8_t second, uint32_t third, uint32_t fourth);
    void AddAuxiliaryEntryB(uint8_t kind, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4);

    // --- Named variables kept with the game file; they seed the local user's environment ---
    // The table keeps its names in order; a change calls SetModified.
    uint32_t GetVariableCount() const { return m_variables.GetCount(); }
    const String& GetVariableNameAt(uint32_t index) const { return m_variables.GetKeyAt(index); }
    AIVariable& GetVariableAt(uint32_t index) { return m_variables.GetValueAt(index); }
    // Null when the name is absent.
    AIVariable* FindVariable(const String& name);
    // The variable of that name, a new nil one when absent; null when the table cannot grow.
    AIVariable* FindOrAddVariable(const String& name);
    // Overwrites the value of a present name, else adds the name with a copy of the value; the stored value,
    // or null when it could not be added.
    AIVariable* SetVariable(const String& name, const AIVariable& value);
    bool RemoveVariable(const String& name);
    void RemoveVariableAt(uint32_t index);
    // Names emptied, values nil, storage kept.
    void RemoveAllVariables();

    // --- Scenes ---
    uint32_t GetSceneCount() const { return m_scenes.GetCount(); }
    uint32_t GetSceneKeyAt(uint32_t index) const { return m_scenes.GetKeyAt(index); }
    const SceneRef& GetSceneRefAt(uint32_t index) const { return m_scenes.GetValueAt(index); }
    // The scene of the key (the CRC-32 of its name), or null.
    Scene* FindScene(uint32_t sceneID) const;
    // Makes sure the table has an entry for the scene of that name (an existing entry keeps its flags).
    void LoadScene(const String& name, uint32_t flags);
    // The name of the scene of the entry at the index, or null.
    const char* GetSceneNameAt(uint32_t index) const;
    void SetSceneFlagAt(uint32_t index, bool flag);
    // Scene::Load for every entry not flagged runtime; false when a load fails for an entry not optional.
    bool LoadAllScenes();
    // Empties every scene (the entries stay).
    void ClearAllScenes();
    // Queues the scene for the release check at the end of the frame (once).
    void AddRunningScene(uint32_t sceneID);
    // Whether the scene waits for that check.
    bool IsRunningSceneQueued(uint32_t sceneID) const;
    // True when a local user is in that scene.
    bool IsSceneInUse(uint32_t sceneID) const;
    // Release scenes and remove their entries.
    void RemoveScene(const String& name);
    void RemoveSceneAt(uint32_t index);
    void RemoveAllScenes();

    // --- Objects ---
    // Scene id 0: the runtime object of that id; otherwise the object of that id in that scene, only while the
    // scene is loaded. Null when a look-up fails.
    Object* GetObject(uint32_t objectID, uint32_t sceneID) const;
    uint32_t GetRuntimeObjectCount() const { return m_runtimeObjects.GetCount(); }
    // Creates an object from the model (null: an empty object) under a runtime id (kRuntimeObjectFlag: the
    // next free one) and enters it and its group descendants, in pre-order, into the table, which holds the
    // only reference. Null on failure, with the table as before.
    Object* CreateRuntimeObject(ObjectModel* model, uint32_t id);
    // Enters the object (the table takes a reference) under a runtime id, then its group descendants under
    // the next automatic ids; false when an id is taken (what was entered stays) or is not a runtime id.
    bool RegisterRuntimeObject(uint32_t id, Object* object);
    // Destroys a runtime object now, or marks it and queues it for the end of the frame.
    bool DestroyRuntimeObject(uint32_t id, bool deferred, bool recursive);
    void DestroyAllRuntimeObjects();
    uint32_t GetNextRuntimeObjectID() const { return m_nextRuntimeObjectID; }
    void RecomputeNextRuntimeObjectID();
    // The message queue and every user forget the object.
    void NotifyObjectDestroyed(Object* object);
    // Releases the old listener object, retains the new one (null allowed). True.
    bool SetAudioListenerObject(Object* object);
    Object* GetAudioListenerObject() const { return m_audioListenerObject; }

    // --- Users ---
    GamePlayer* GetPlayer(uint32_t userID) const;
    // The user of localUserID, or null.
    GamePlayer* GetLocalPlayer() const { return GetPlayer(m_localUserID); }
    uint32_t GetLocalUserID() const { return m_localUserID; }
    // The user of that id, created when absent (0xFFFFFFFF picks a free id); the game holds its reference.
    // Null when memory runs out. mainObjectID and mainCameraID number the main objects made for the local
    // user from the user models.
    GamePlayer* CreatePlayer(uint32_t userID, uint32_t mainObjectID, uint32_t mainCameraID);
    // The user leaves its scene first, then goes; its id is announced as gone at the next session pass
    // (unless it was never announced).
    void DestroyPlayer(uint32_t userID);
    void DestroyAllPlayers();
    // Rebuilds the local-user list (table order) and the render list (display ascending, render priority
    // descending, user id ascending).
    void RebuildPlayerLists();
    uint32_t GetPlayerCount() const { return m_players.GetCount(); }
    // The user at that place of the table (ids ascending); null for an empty entry.
    GamePlayer* GetPlayerAt(uint32_t index) const { return m_players.GetValueAt(index); }
    // Gives the user of oldID the id newID (the local user id follows only when the change is made) and
    // tells every local user's AI models; false, nothing changed, for an empty entry or a taken id. True
    // without change when oldID is absent.
    bool ChangeUserID(uint32_t oldID, uint32_t newID);
    // The same for the local user id, without events.
    bool ChangeLocalUserID(uint32_t newID);
    uint32_t GetLocalPlayerCount() const { return m_localPlayers.GetCount(); }
    GamePlayer* GetLocalPlayerAt(uint32_t index) const { return m_localPlayers[index]; }
    // The local users in render order.
    uint32_t GetRenderPlayerCount() const { return m_renderPlayers.GetCount(); }
    GamePlayer* GetRenderPlayerAt(uint32_t index) const { return m_renderPlayers[index]; }
    // The onUserEnterSession and onUserLeaveSession events of the ids gathered since the last pass.
    void SendUserEnterSessionEvents();
    void SendUserLeaveSessionEvents();
    // Every local user hears of the arrivals and departures of its scene, then the scenes' user sets take
    // them.
    void UpdateUserScenePresence();

    // --- Services and events ---
    AIMessageManager* GetMessageManager() const { return m_messageManager; }
    AIEngine* GetAIEngine() const { return m_aiEngine; }
    // Queues a handler call (kind 17) to every enabled AI model instance of every local user whose model
    // has the handler, then logs "Sent application message: %s to user: %d" per user.
    void SendApplicationMessage(const char* handlerName);

    // --- Overlay movie: a name that is not empty means one plays; the movie is null when the host plays it ---
    const String& GetOverlayMovieName() const { return m_overlayMovieName; }
    MOVMovie* GetOverlayMovie() const { return m_overlayMovie; }
    // Both plays answer whether an overlay movie plays afterwards. The name already playing (same bytes)
    // answers at once, without a restart or a stop; any other name first stops the movie that plays.
    // PlayOverlayMovie plays the movie resource of that name from the pack.
    bool PlayOverlayMovie(const String& name);
    // Plays a movie file outside the pack (a file name or "file://" URL): through the host's play callback
    // when one is installed (the host then plays and shows it, and no movie object is held), else opened by
    // the movie player.
    bool PlayOverlayExternalMovie(const String& name);
    // Tells the host, stops and releases the movie, empties the name.
    void StopOverlayMovie();
    // Asks the platform overlay to pause or resume (nothing on this platform).
    void PauseOverlayMovie(bool pause);

    // --- Screenshots (Game_Screenshot.cpp) ---
    // Saves the local user's frame (the main render target read back), scaled to width x height when both
    // differ from the frame's (0 keeps the frame size) and turned with the device's viewport rotation, as the
    // TGA, BMP or JPEG its name's three-letter extension names (any case). The host path hands it to the
    // write-user-file callback under the name; the texture path writes it as a cache file ("name.tga" for a name
    // without extension) and reloads the loaded texture of the name without its extension. False, nothing
    // written, without a local user or write-user-file callback, for a name that is not a safe relative path,
    // without a known type (the host path needs one), on drivers that cannot read the frame, or when memory
    // runs out; on the host path the callback's answer, on the texture path the cache write's.
    bool SaveScreenshot(const String& name, bool toTexture, uint16_t width, uint16_t height);
    // Appends width x height RGB pixels (rows bottom first) encoded as `type` ("tga" run-length, "bmp" 24-bit or
    // "jpg" of quality 90) to `out`. False, `out` unchanged, for another type or when encoding fails.
    static bool EncodeScreenshot(const char* type, uint32_t width, uint32_t height, const uint8_t* pixels,
                                 Buffer& out);

    // --- Native plug-ins (Game_Plugins.cpp) ---
    // Registers every statically linked plug-in, then every referenced folder (a failure does not stop the
    // others); true when all of them registered (also when there are none).
    bool RegisterNativePlugins();
    // One entry of the program's table of statically linked plug-ins.
    bool RegisterStaticallyLinkedNativePlugin(uint32_t index);
    // Loads and registers the plug-in folder `name` below the plug-ins folder; true when it is registered
    // afterwards (at once when it already was). The folder name and the manifest's library name must be
    // safe relative paths. Unless lenient plug-in checks are on, the manifest needs a certificate that
    // verifies, and the library opens only from the bytes whose signature the pack reader verified (loaded
    // from a sealed memory copy of them). A refused folder leaves no entry.
    bool LoadNativePluginFolder(const String& name);
    // Reads and checks one manifest: the plug-in's name and its library file for this platform and
    // architecture, and its certificate. Every refusal is logged with the manifest path.
    bool ReadNativePluginManifest(const String& manifestPath, String& pluginName, String& libraryFileName);
    // Unloads every plug-in (the sound device's plug-in backends and the AI engine's plug-in functions are
    // dropped first), unless they were registered ahead of the start.
    void UnregisterNativePlugins();
    // true: registers the plug-ins now and keeps them across resets (the result of the registration);
    // false: stops keeping them, and unloads them unless the game runs (false).
    bool SetNativePluginsRegistered(bool registered);
    bool AreNativePluginsRegistered() const { return m_nativePluginsRegistered; }
    bool IsNativePluginRegistered(const String& name) const;
    const NativePluginTable& GetNativePlugins() const { return m_nativePlugins; }
    // Delivers an engine event (one of the kPluginEvent codes; any other reaches nobody) to every plug-in
    // whose SDK takes events, in table order. Allocates nothing.
    void SendPluginEvent(uint32_t code);

    // --- Host callbacks ---
    void SetUserSceneChangedCallback(UserSceneChangedCallback callback, void* userData);
    UserSceneChangedCallback GetUserSceneChangedCallback() const { return m_userSceneChanged; }
    void* GetUserSceneChangedCallbackData() const { return m_userSceneChangedData; }
    void SetSceneReleasedCallback(SceneReleasedCallback callback, void* userData);
    void SetWriteUserFileCallback(WriteUserFileCallback callback, void* userData);
    void SetQuitCallback(QuitCallback callback, void* userData);
    void SetPlayOverlayMovieCallback(PlayOverlayMovieCallback callback, void* userData);
    void SetStopOverlayMovieCallback(StopOverlayMovieCallback callback, void* userData);
    void SetOptionChangedCallback(OptionChangedCallback callback, void* userData);
    void SetSaveEnvironmentCallback(EnvironmentCallback callback, void* userData);
    void SetLoadEnvironmentCallback(EnvironmentCallback callback, void* userData);
    void SetDeleteEnvironmentCallback(EnvironmentCallback callback, void* userData);
    void SetSaveEnvironmentVariableCallback(EnvironmentVariableCallback callback, void* userData);
    void SetLoadEnvironmentVariableCallback(EnvironmentVariableCallback callback, void* userData);
    EnvironmentCallback GetSaveEnvironmentCallback() const { return m_saveEnvironment; }
    void* GetSaveEnvironmentCallbackData() const { return m_saveEnvironmentData; }
    EnvironmentCallback GetLoadEnvironmentCallback() const { return m_loadEnvironment; }
    void* GetLoadEnvironmentCallbackData() const { return m_loadEnvironmentData; }
    EnvironmentCallback GetDeleteEnvironmentCallback() const { return m_deleteEnvironment; }
    void* GetDeleteEnvironmentCallbackData() const { return m_deleteEnvironmentData; }
    EnvironmentVariableCallback GetSaveEnvironmentVariableCallback() const { return m_saveEnvironmentVariable; }
    void* GetSaveEnvironmentVariableCallbackData() const { return m_saveEnvironmentVariableData; }
    EnvironmentVariableCallback GetLoadEnvironmentVariableCallback() const { return m_loadEnvironmentVariable; }
    void* GetLoadEnvironmentVariableCallbackData() const { return m_loadEnvironmentVariableData; }

private:
    typedef IntegerHashTable<GamePlayer*, kMemoryTagMisc> PlayerTable;
    typedef IntegerHashTable<SceneRef, kMemoryTagMisc> SceneTable;
    // The runtime objects by id, ascending, as an integer table indexes them, but whose first entries leave
    // without moving the others: runtime objects mostly go in the order they came (their ids ascend), and a
    // removal at the front of a sorted array would move every entry behind it. The room they leave is taken
    // back once it outgrows the live entries; an id below all the others fills the room before them. Indices
    // (0 to GetCount() - 1) are those of the live entries. Game_RuntimeObjects.cpp.
    class RuntimeObjectTable {
    public:
        bool Find(uint32_t id, uint32_t& index) const;
        // False, changing nothing, when the id is present or memory runs out.
        bool Add(uint32_t id, Object* object);
        // An index at or past the count does nothing.
        void RemoveAt(uint32_t index);
        uint32_t GetCount() const { return m_ids.GetCount() - m_first; }
        uint32_t GetKeyAt(uint32_t index) const { return m_ids[m_first + index]; }
        Object* GetValueAt(uint32_t index) const { return m_objects[m_first + index]; }

    private:
        Array<uint32_t, kMemoryTagObjects> m_ids;
        Array<Object*, kMemoryTagObjects> m_objects;
        // Entries before this one have left.
        uint32_t m_first = 0;
    };
    typedef IntegerHashTable<uint32_t, kMemoryTagMisc> UserIDTable;
    typedef StringHashTable<AIVariable, kMemoryTagMisc> VariableTable;

    // --- Native plug-in steps (Game_Plugins.cpp) ---
    // The device handles and platform pointers the plug-in's SDK version takes, asked before each.
    void HandOverToNativePlugin(NativePlugin* plugin);
    // Opens the entry's library at the path: from the verified bytes under strict checks, from the disk
    // under lenient ones. False, with the reason logged, when it does not open.
    bool OpenNativePluginLibrary(PluginInfo& entry, const String& libraryPath);
    // Removes the folder's entry; with `retire` its library stays open among the retired ones. False.
    bool RefuseNativePluginFolder(const String& name, bool retire);
    // Drops the plug-ins from the sound device and the AI engine, then closes and forgets every library.
    void DropNativePlugins();

    // --- Lifecycle steps (Game.cpp) ---
    // The common work of Start and Stop; true.
    bool Reset();
    void ApplyDefaultOptions();
    // Releases what the game file filled and what the game holds, as the destructor does (Reload).
    void ReleaseContent();
    void ReleaseScenes();
    void ReleaseKeptModelsAndResources();
    // The next automatic runtime id; past 0xFFFFFFFF the lowest free id from kFirstRuntimeObjectID.
    uint32_t TakeNextRuntimeObjectID();
    // RegisterRuntimeObject, noting each id entered (for taking a failed creation out again).
    bool RegisterRuntimeObjectTree(uint32_t id, Object* object, Array<uint32_t, kMemoryTagMisc>& entered);
    // Empties the scene of every runtime object, then empties and releases the scene (end of frame).
    void ReleaseSceneIfUnused(uint32_t sceneID);
    // Empties the user's environment and fills it with copies of the game's variables, in table order.
    void CopyVariablesToPlayer(GamePlayer* user);
    // Plays a created movie (null: nothing) as the overlay movie under the name; a movie that does not
    // start is released.
    void StartOverlayMovie(MOVMovie* movie, const String& name);

    // --- Frame steps (Game_Frame.cpp) ---
    void UpdateFrameTime();
    void UpdateSoundListener();

    // --- Options (Game_Options.cpp) ---
    void ApplyOption(uint32_t id, uint32_t value);
    void ApplyShadowQuality(uint32_t quality);

    // --- The game file (Game_File.cpp) ---
    void ReadSections(File& file, uint8_t version);
    void ReadGameID(File& file, uint8_t version);
    void ReadUserAIModels(File& file, uint8_t version);
    void ReadUserModels(File& file, uint8_t version);
    void ReadScenes(File& file, uint8_t version);
    void ReadReferencedResources(File& file, uint8_t version);
    void ReadReferencedModels(File& file, uint8_t version);
    void ReadVariables(File& file, uint8_t version);
    void ReadOptions(File& file, uint8_t version);
    void ReadNativePlugins(File& file, uint8_t version);
    void ReadAuxiliaryEntries(File& file, uint8_t version);
    bool WriteSections(File& file);
    void WriteUserModels(File& file);
    void WriteVariables(File& file);
    void WriteOptions(File& file);
    void WriteAuxiliaryEntries(File& file);

    static FrameClock s_frameClock;
    static FrameSleep s_frameSleep;

    // --- State and owned services ---
    String m_name;
    bool m_started;
    bool m_paused;
    bool m_restartRequested;
    bool m_quitRequested;
    AIMessageManager* m_messageManager;
    AIEngine* m_aiEngine;

    // --- Users, scenes and runtime objects ---
    uint32_t m_localUserID;
    SceneTable m_scenes;
    PlayerTable m_players;
    Array<GamePlayer*, kMemoryTagMisc> m_localPlayers;
    Array<GamePlayer*, kMemoryTagMisc> m_renderPlayers;
    RuntimeObjectTable m_runtimeObjects;
    uint32_t m_nextRuntimeObjectID;

    // --- What the game file fills (the models retained) ---
    Array<AIModel*, kMemoryTagAI> m_userAIModels;
    ObjectModel* m_userMainObjectModel;
    ObjectModel* m_userMainCameraModel;

    // --- Frame time ---
    float m_frameTime;
    Timer m_frameTimer;
    float m_averageFrameTime;
    Queue<float, kMemoryTagMisc> m_frameTimeSamples;
    float m_totalFrameTime;
    float m_minFrameTime;
    float m_maxFrameTime;
    float m_frameTimeFactor;
    uint32_t m_frameCount;

    // --- References kept with the game file ---
    Array<ResourceRef, kMemoryTagMisc> m_referencedResources;
    Array<String, kMemoryTagMisc> m_referencedModels;
    Array<String, kMemoryTagMisc> m_referencedNativePlugins;
    Array<AuxiliaryEntryA, kMemoryTagMisc> m_auxiliaryEntriesA;
    Array<AuxiliaryEntryB, kMemoryTagMisc> m_auxiliaryEntriesB;
    VariableTable m_variables;

    // --- End-of-frame queues and what is kept loaded ---
    Array<uint32_t, kMemoryTagMisc> m_scenesToRelease;
    Array<uint32_t, kMemoryTagMisc> m_runtimeObjectsToDestroy;
    Array<ObjectModel*, kMemoryTagMisc> m_modelsKeptLoaded;
    Array<Resource*, kMemoryTagMisc> m_resourcesKeptLoaded;

    // --- Paths, options and identity ---
    String m_packPath;
    String m_packFolder;
    String m_pluginsFolder;
    uint32_t m_options[kOptionCount];
    uint32_t m_gameID;
    String m_gameIDInfo;
    String m_overlayMovieName;
    MOVMovie* m_overlayMovie;
    uint8_t m_fileFlavour;
    uint8_t m_gameIDFlags;
    uint8_t m_frameFlags;
    Object* m_audioListenerObject;

    // --- Host callbacks ---
    UserSceneChangedCallback m_userSceneChanged;
    void* m_userSceneChangedData;
    SceneReleasedCallback m_sceneReleased;
    void* m_sceneReleasedData;
    WriteUserFileCallback m_writeUserFile;
    void* m_writeUserFileData;
    QuitCallback m_quit;
    void* m_quitData;
    PlayOverlayMovieCallback m_playOverlayMovie;
    void* m_playOverlayMovieData;
    StopOverlayMovieCallback m_stopOverlayMovie;
    void* m_stopOverlayMovieData;
    OptionChangedCallback m_optionChanged;
    void* m_optionChangedData;
    EnvironmentCallback m_saveEnvironment = nullptr;
    void* m_saveEnvironmentData = nullptr;
    EnvironmentCallback m_loadEnvironment = nullptr;
    void* m_loadEnvironmentData = nullptr;
    EnvironmentCallback m_deleteEnvironment = nullptr;
    void* m_deleteEnvironmentData = nullptr;
    EnvironmentVariableCallback m_saveEnvironmentVariable = nullptr;
    void* m_saveEnvironmentVariableData = nullptr;
    EnvironmentVariableCallback m_loadEnvironmentVariable = nullptr;
    void* m_loadEnvironmentVariableData = nullptr;

    // --- Session events and plug-ins ---
    UserIDTable m_usersEnteredSession;
    UserIDTable m_usersLeftSession;
    bool m_nativePluginsRegistered;
    NativePluginTable m_nativePlugins;
    // Libraries of plug-ins refused after the AI engine or the sound device may have taken their objects:
    // open until UnregisterNativePlugins has made both forget them.
    Array<SharedLibrary, kMemoryTagMisc> m_retiredPluginLibraries;
    String m_restartArgument;
};

}  // namespace EngineCore
}  // namespace Nalvora
