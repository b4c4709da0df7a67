// The root object of the engine: one static instance, made on the first Kernel::GetInstance and kept until
// exit. It creates every engine service in a fixed order (Init), runs one engine frame when the host asks
// (RunOneFrame) and draws it (Render), forwards the engine's requests to its host through the host's
// callbacks, and destroys every service in a fixed order (Shutdown). The core library reaches it only as
// its CoreHost (roots and client kind), which the constructor registers, and through the FileManager that
// SetFileManager installs.
//
// Memory contract: the instance is built on first use and destroyed at exit; its Strings allocate through
// the StringManager, which the constructor brings up first so that it outlives the Kernel. Owned services
// are made by Init with Memory::New under their service's category (sound device, movie player, video
// device, updaters, image decoders, script APIs, file manager and network state under their own; the others
// under the general tag), after the categories are named, and destroyed by Shutdown with Memory::Delete
// under the same tag; a service whose allocation failed stays null, and every user tests the pointer.
// Shutdown writes the memory report before destroying the services and again after. The renderer is
// created on first need. The load-folder stack, the registration lists and the client tables grow by the
// Array rule under the general tag.
//
// Threads: main thread only (the thread that built the Kernel); no lock is taken. Host callbacks are called
// synchronously on the caller's thread.
//
// Sources: the Kernel library, below the services, holds them through pointers only: Kernel.cpp (instance,
// retained members, registration lists) and Kernel_Host.cpp (host callbacks, cache and network forwarding,
// client options and functions, paths). What calls into the services is defined above them: the engine
// library's Kernel_Lifecycle.cpp (Init, frame, Shutdown) and Kernel_Render.cpp (main render target, render,
// context loss), the game library's Game_Kernel.cpp (current game) and the rendering library's
// Renderer_Kernel.cpp (renderer).
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/System/CoreHost.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Q3VX {
struct AIFunction;
}

namespace Nalvora {
namespace EngineCore {

class AINativeAPI;
class AIScriptAPI;
class Buffer;
class FileManager;
class GFXDevice;
class GFXIndexBuffer;
class GFXParticleSystemUpdater;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class Game;
class GameFactory;
class INPDevice;
class LocalizationTable;
class LocationManager;
class MOVPlayer;
class ObjectFactory;
class ObjectModelFactory;
class RefCounter;
class Renderer;
class Resource;
class ResourceFactory;
class SNDDevice;
class Scene;
class SceneFactory;
class SceneOceanUpdater;
class VIDDevice;
namespace ImageUtils {
class DecoderPool;
}

class Kernel : public CoreHost {
public:
    // --- Host callbacks: each slot with user data keeps the pointer given back on every call ---
    typedef void (*CacheAddFileCallback)(const String& cacheName, const String& url, const String& header, bool stream,
                                         void* userData);
    typedef float (*CacheFileStatusCallback)(const String& cacheName, void* userData);
    typedef void (*CacheFileCallback)(const String& cacheName, void* userData);
    typedef bool (*CacheWriteFileCallback)(const String& cacheName, const Buffer& content, void* userData);
    typedef bool (*CacheRemoveFileCallback)(const String& cacheName, void* userData);
    typedef bool (*CacheSendFileCallback)(const String& cacheName, const String& target, void* userData);
    typedef void (*CacheEmptyCallback)(void* userData);
    typedef int32_t (*LaunchPackCallback)(const String& packURI, const String& configURI, void* userData);
    typedef void (*OpenURLCallback)(const String& url, const String& target, void* userData);
    typedef void (*ServerCallback)(uint16_t port, void* userData);
    typedef void (*AuthenticateCallback)(const String& url, const String& login, const String& password,
                                         void* userData);
    typedef void (*DisconnectCallback)(void* userData);
    typedef String (*SourcePathCallback)(const String& path);
    typedef void (*StepCallback)(Kernel* kernel);
    // Told between the stages of a long task (a navigation mesh build), so that a host can show progress.
    typedef void (*LongTaskCallback)(Kernel* kernel);
    typedef bool (*RenderUserCallback)(uint8_t display, void* userData);
    // The three further hooks, which nothing in the player installs.
    typedef void (*HostValueHook)(uint32_t value);
    typedef void (*HostPairHook)(uint32_t first, uint32_t second, void* userData);

    // --- Test seams ---
    // Told each step of Init and Shutdown that creates, shuts down, dumps or destroys a service, with a
    // text such as "create Timer" or "destroy GFXDevice".
    typedef void (*LifecycleObserver)(const char* step, void* userData);
    typedef void (*SleepFunction)(uint32_t milliseconds);

    // --- The network state the client networking keeps in the Kernel ---
    struct SessionInfos {
        String name;
        uint32_t userCount = 0;
    };
    struct ServerInfos {
        String name;
        IntegerHashTable<SessionInfos> sessions;
    };
    // The scripts ask for a server by writing serverId and serverStatus 1, for a session by writing
    // sessionId and sessionStatus 1; the client networking answers each frame. Ids are CRC-32 values.
    struct NetworkState {
        IntegerHashTable<ServerInfos> servers;
        // 0 none, 1 pending, 2 authenticated, 3 search finished.
        int32_t status = 0;
        uint32_t serverId = 0;
        // Server and session status: 0 none, 1 pending, 2 connected.
        uint32_t serverStatus = 0;
        // Seconds of the last ping round trip to the current server, and their running average.
        float pingDelay = 0.0f;
        float averagePingDelay = 0.0f;
        uint32_t sessionId = 0;
        uint32_t sessionStatus = 0;
        String environmentURL;

        // Empties the server table with every record's sessions and releases its storage.
        void ClearServers() { servers.Clear(true); }
        // Status, server, pings and session back to none (the table and the environment URL stay).
        void ResetWords() {
            status = 0;
            serverId = 0;
            serverStatus = 0;
            pingDelay = 0.0f;
            averagePingDelay = 0.0f;
            sessionId = 0;
            sessionStatus = 0;
        }
    };

    // Network status values.
    enum : int32_t {
        kNetworkStatusNone = 0,
        kNetworkStatusPending = 1,
        kNetworkStatusAuthenticated = 2,
        kNetworkStatusSearchFinished = 3,
    };

    // Kinds of Kernel::CacheGetFileProperty.
    enum CacheFileProperty : uint32_t {
        kPropertyWidth = 1,
        kPropertyHeight = 2,
        kPropertySize = 6,
    };

    // Waits of Shutdown for background resource loads: JPEG decodes that no worker has started are dropped
    // and those running waited for (kShutdownWaitStep x kShutdownWaitLimit ms at most); other kinds are asked
    // again every kShutdownWaitStep ms, at most kShutdownWaitLimit times.
    static constexpr uint32_t kShutdownWaitStep = 100;
    static constexpr uint32_t kShutdownWaitLimit = 100;

    // The one Kernel (never null). Inline: script functions and messages reach it several times a call. Once
    // built it is one load of a constant-initialised pointer; the first call builds it (MakeInstance).
    static Kernel* GetInstance() {
        Kernel* instance = s_instance.load(std::memory_order_acquire);
        return instance != nullptr ? instance : MakeInstance();
    }

    // --- Lifecycle (Kernel.cpp) ---
    // Global set-ups, then every service in its fixed order; logs "Q3VKernel initialized (memory used: %d,
    // main thread ID: %p)". A second call returns true and changes nothing. Always true.
    bool Init(int32_t clientKind);
    // One engine frame: clock, file manager, location, input, then each started, unpaused game, run and
    // drawn as the current game. False when not initialized, while stopping (the games are then stopped
    // instead) or when a game's step failed.
    bool RunOneFrame();
    // Raises the stopping flag: from then on frames only stop the games, nothing is drawn and loads are
    // refused.
    void RequestShutdown() { m_isStopping = true; }
    // Waits (bounded) for background loads, then destroys every service in its fixed order; nothing when
    // not initialized. The Kernel can be initialized again afterwards.
    void Shutdown();
    bool IsInitialized() const { return m_isInitialized; }
    bool IsStopping() const { return m_isStopping; }
    // The kind of client passed to Init (1: the player, the value at construction).
    int32_t GetClientKind() const override { return m_clientKind; }
    // Test seam: another client kind without an Init.
    void SetClientKind(int32_t kind) { m_clientKind = kind; }
    Thread::ThreadID GetMainThreadID() const { return m_mainThreadID; }

    // --- Services (null while absent) ---
    Timer* GetTimer() const { return m_timer; }
    ObjectFactory* GetObjectFactory() const { return m_objectFactory; }
    ObjectModelFactory* GetObjectModelFactory() const { return m_objectModelFactory; }
    SceneFactory* GetSceneFactory() const { return m_sceneFactory; }
    GameFactory* GetGameFactory() const { return m_gameFactory; }
    AIScriptAPI* GetScriptAPI() const { return m_scriptAPI; }
    AINativeAPI* GetNativeAPI() const { return m_nativeAPI; }
    GFXDevice* GetGraphicDevice() const { return m_graphicDevice; }
    INPDevice* GetInputDevice() const { return m_inputDevice; }
    SNDDevice* GetSoundDevice() const { return m_soundDevice; }
    MOVPlayer* GetMoviePlayer() const { return m_moviePlayer; }
    VIDDevice* GetVideoDevice() const { return m_videoDevice; }
    GFXParticleSystemUpdater* GetParticleUpdater() const { return m_particleUpdater; }
    SceneOceanUpdater* GetOceanUpdater() const { return m_oceanUpdater; }
    // The worker pool that decodes JPEG textures in the background.
    ImageUtils::DecoderPool* GetImageDecoderPool() const { return m_imageDecoderPool; }
    FileManager* GetFileManager() const { return m_fileManager; }
    // Installs the FileManager that File and PakFile use and makes it File's source of loaded files, packs
    // and streams (null removes it). Init installs the one it creates; an installed one is owned by the
    // caller, and the Kernel only forgets it at Shutdown.
    void SetFileManager(FileManager* fileManager);
    LocalizationTable* GetLocalizationTable() const { return m_localizationTable; }
    LocationManager* GetLocationManager() const { return m_locationManager; }
    NetworkState* GetNetworkState() const { return m_networkState; }
    // The address of the environment server kept in the network state ("" before Init); the setter copies
    // the text and answers true, false when there is no network state.
    const String& GetEnvironmentURL() const;
    bool SetEnvironmentURL(const String& url);

    // --- Games and scenes ---
    // The game that script and plug-in calls act on: set around a game's step and its drawing in
    // RunOneFrame, and by the game itself around its lifecycle events. Setting makes it retained and releases
    // the previous one; nothing happens when it is already current.
    Game* GetCurrentGame() const { return m_currentGame; }
    void SetCurrentGame(Game* game);
    // The option of the current game (a GameOption id); 0 without a current game or for an unknown id.
    uint32_t GetCurrentGameOption(uint32_t id) const;
    // The argument of the last game restart: Game::Start copies its game's restart argument here, and the
    // game's scene and resource look-ups pass it as their source.
    const String& GetRestartArgument() const { return m_restartArgument; }
    void SetRestartArgument(const String& argument) { m_restartArgument = argument; }
    // What Render draws when there is no current game (not retained); ignored while not initialized.
    void SetDefaultScene(Scene* scene);
    Scene* GetDefaultScene() const { return m_defaultScene; }
    // The window render target, set by the host once the graphic device exists (retained).
    void SetMainRenderTarget(GFXRenderTarget* target);
    GFXRenderTarget* GetMainRenderTarget() const { return m_mainRenderTarget; }
    // The last script that failed to load or run (retained; the previous one is released).
    void SetLastFailedScript(Resource* script);
    Resource* GetLastFailedScript() const { return m_lastFailedScript; }
    // A value and a reference kept for the host; nothing in the player sets them.
    void SetAuxiliaryValue(int32_t value) { m_auxiliaryValue = value; }
    int32_t GetAuxiliaryValue() const { return m_auxiliaryValue; }
    void SetAuxiliaryObject(RefCounter* object);
    RefCounter* GetAuxiliaryObject() const { return m_auxiliaryObject; }
    // Whether plug-in certificates are checked strictly (1) for packs and plug-in folders; set by the host.
    void SetEmbeddedHostFlag(int32_t flag) { m_embeddedHostFlag = flag; }
    int32_t GetEmbeddedHostFlag() const { return m_embeddedHostFlag; }

    // --- Rendering (Kernel_Render.cpp) ---
    // Draws one frame of the current game (or the default scene) into the main render target and presents
    // it: after the drawing, or before it when presentFirst is set.
    void Render(bool presentFirst);
    // Whether the last Render caught an exception from the drawing.
    bool HasRenderFailed() const { return m_hasRenderFailed; }
    // The renderer, created on first need once the graphic device is initialized; null otherwise.
    Renderer* GetRenderer();
    // After a lost graphic context: rebuilds the registered buffers and textures. Always true.
    bool HandleGraphicContextLoss();
    // The buffers and textures alive, in registration order (duplicates allowed); unregistering removes the
    // first entry equal to the pointer.
    void RegisterVertexBuffer(GFXVertexBuffer* buffer) { m_vertexBuffers.Add(buffer); }
    void UnregisterVertexBuffer(GFXVertexBuffer* buffer);
    void RegisterIndexBuffer(GFXIndexBuffer* buffer) { m_indexBuffers.Add(buffer); }
    void UnregisterIndexBuffer(GFXIndexBuffer* buffer);
    void RegisterTexture(GFXTexture* texture) { m_textures.Add(texture); }
    void UnregisterTexture(GFXTexture* texture);
    const Array<GFXVertexBuffer*>& GetVertexBuffers() const { return m_vertexBuffers; }
    const Array<GFXIndexBuffer*>& GetIndexBuffers() const { return m_indexBuffers; }
    const Array<GFXTexture*>& GetTextures() const { return m_textures; }

    // --- Host forwarding (Kernel_Host.cpp): each answers its fall-back when its slot is empty ---
    int32_t LaunchPack(const String& packURI, const String& configURI);
    void InstallPack(const String& packURI);
    float GetPackInstallationStatus(const String& packURI);
    bool IsPackInstalled(const String& packURI);
    // Through the host, else the system opener (http and https URLs only).
    void OpenURL(const String& url, const String& target);
    void CreateServer(uint16_t port);
    void SearchForServers(uint16_t port);
    void Authenticate(const String& url, const String& login, const String& password);
    void DisconnectFromServer();
    // --- The download cache, by file name ("name.ext"; see MakeCacheFileName) ---
    // The cache name of a file name: a pack name or a temporary entry's name unchanged, a scene or a model
    // under its factory's folder, a resource under the resources folder and its kind's folder, any other
    // name unchanged. Empty, with a warning, for a name that is not "name.ext" or that could leave its
    // folder.
    String MakeCacheFileName(const String& fileName) const;
    void CacheAddFile(const String& fileName, const String& url, const String& header, bool stream);
    float CacheGetFileStatus(const String& fileName);
    float CacheGetFileSendStatus(const String& fileName);
    void CachePauseFileReceiving(const String& fileName);
    void CacheResumeFileReceiving(const String& fileName);
    void CacheCancelFileReceiving(const String& fileName);
    bool CacheWriteFile(const String& fileName, const Buffer& content);
    bool CacheRemoveFile(const String& fileName);
    bool CacheSendFile(const String& fileName, const String& target);
    void CacheEmpty();
    // Width, height (textures) or size in bytes of a cached file; false when unknown.
    bool CacheGetFileProperty(const String& fileName, uint32_t property, float& out);
    // --- The further hooks ---
    void CallHostValueHook(uint32_t value);
    bool AreHostPairHooksSet() const { return m_hostPairHookA != nullptr && m_hostPairHookB != nullptr; }
    void CallHostPairHookA(uint32_t first, uint32_t second);
    void CallHostPairHookB(uint32_t first, uint32_t second);
    void CallHostCallHook(uint32_t first, uint32_t second);
    void CallStepCallback();
    // Calls the long-task callback with the Kernel when one is set; nothing in the player sets one.
    void CallLongTaskCallback();
    void SetLongTaskCallback(LongTaskCallback callback) { m_longTaskCallback = callback; }

    // --- Callback setters (a null function empties the slot) ---
    void SetCacheAddFileCallback(CacheAddFileCallback callback, void* userData);
    void SetCacheFileStatusCallback(CacheFileStatusCallback callback, void* userData);
    void SetCacheResumeCallback(CacheFileCallback callback, void* userData);
    void SetCachePauseCallback(CacheFileCallback callback, void* userData);
    void SetCacheSendStatusCallback(CacheFileStatusCallback callback, void* userData);
    void SetCacheWriteFileCallback(CacheWriteFileCallback callback, void* userData);
    void SetCacheRemoveFileCallback(CacheRemoveFileCallback callback, void* userData);
    void SetCacheSendFileCallback(CacheSendFileCallback callback, void* userData);
    void SetCacheEmptyCallback(CacheEmptyCallback callback, void* userData);
    void SetLaunchPackCallback(LaunchPackCallback callback, void* userData);
    void SetOpenURLCallback(OpenURLCallback callback, void* userData);
    void SetCreateServerCallback(ServerCallback callback, void* userData);
    void SetSearchForServersCallback(ServerCallback callback, void* userData);
    void SetAuthenticateCallback(AuthenticateCallback callback, void* userData);
    void SetDisconnectCallback(DisconnectCallback callback, void* userData);
    void SetSourcePathCallback(SourcePathCallback callback) { m_sourcePathCallback = callback; }
    void SetStepCallback(StepCallback callback) { m_stepCallback = callback; }
    void SetRenderUserCallback(RenderUserCallback callback, void* userData);
    void SetHostValueHook(HostValueHook hook) { m_hostValueHook = hook; }
    void SetHostPairHooks(HostPairHook first, HostPairHook second, void* userData);
    void SetHostCallHook(HostPairHook hook, void* userData);

    // --- Client options and functions ---
    // Records name = value for the scripts; refused while no game loaded; a name keeps its first value (Engine/).
    void SetClientOption(const String& name, const String& value);
    // The value of a client option, or null.
    const String* FindClientOption(const String& name) const;
    // Registers a host function under a name: false when the name is taken or the table cannot grow (then
    // nothing changes).
    bool RegisterClientFunction(const String& name, const Q3VX::AIFunction* function);
    void UnregisterClientFunction(const String& name);
    const Q3VX::AIFunction* FindClientFunction(const String& name) const;

    // --- Paths ---
    // The data root: the path with a '/' appended unless it is empty or already ends with '/' or '\\'.
    void SetHomePath(const String& path);
    // Empty until set.
    const String& GetHomePath() const override { return m_homePath; }
    // Copies of the primary and game source paths, passed through the host's source path callback.
    String GetPrimarySourcePath() const;
    String GetGameSourcePath() const;
    void SetPrimarySourcePath(const String& path) { m_primarySourcePath = path; }
    void SetGameSourcePath(const String& path) { m_gameSourcePath = path; }
    void SetDefaultLoadFolder(const String& folder) { m_defaultLoadFolder = folder; }

    // --- State the resources read: factory, stopping flag, roots, source paths, load folders ---
    // The resource factory (null while none exists).
    ResourceFactory* GetResourceFactory() const { return m_resourceFactory; }
    // Test seam: installs a factory that the caller owns (null removes it); the engine's kinds that have no
    // creator in it yet get theirs (engine library).
    void SetResourceFactoryForTests(ResourceFactory* factory);
    // Test seam: the graphic device the buffers and textures talk to while the Kernel is not initialized (the
    // caller owns it; null removes it).
    void SetGraphicDeviceForTests(GFXDevice* device) { m_graphicDevice = device; }
    // Test seam: lowers the stopping flag again.
    void ResetStoppingForTests() { m_isStopping = false; }
    // The file flavour new resources take (3: "NcX").
    int32_t GetDefaultResourceFileFlavour() const { return m_defaultResourceFileFlavour; }
    void SetDefaultResourceFileFlavour(int32_t flavour) { m_defaultResourceFileFlavour = flavour; }
    // A second root tried before the data root when a resource's file exists under it (empty: none).
    const String& GetAlternativeRoot() const override { return m_alternativeRoot; }
    void SetAlternativeRoot(const String& root) { m_alternativeRoot = root; }
    // The primary source path when it is set, else the game source path.
    const String& GetDefaultSourcePath() const {
        return m_primarySourcePath.IsEmpty() ? m_gameSourcePath : m_primarySourcePath;
    }
    // The folder of the resource being loaded now (the top of the stack), or the default load folder.
    // Push answers false, pushing nothing, when the stack cannot grow; Pop on an empty stack does nothing.
    // The folder answered is valid until the next Push or Pop: callers that keep it copy it.
    bool PushLoadFolder(const String& folder) { return m_loadFolders.Add(folder) != Array<String>::kInvalidIndex; }
    void PopLoadFolder() {
        if (!m_loadFolders.IsEmpty()) m_loadFolders.RemoveAt(m_loadFolders.GetCount() - 1);
    }
    const String& GetCurrentLoadFolder() const {
        return m_loadFolders.IsEmpty() ? m_defaultLoadFolder : m_loadFolders[m_loadFolders.GetCount() - 1];
    }
    // --- end of the resource state ---

    // --- Test seams ---
    void SetLifecycleObserver(LifecycleObserver observer, void* userData);
    // Replaces the sleep of Shutdown's waits (null restores the system's).
    void SetSleepFunction(SleepFunction sleep) { m_sleep = sleep; }
    // The Kernel draws with this renderer, owned by the caller, instead of creating its own (null removes
    // it). A renderer the Kernel created is destroyed first.
    void SetRendererForTests(Renderer* renderer);

    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

private:
    // Builds the instance as a function-local static (so it is destroyed at exit after every static built
    // later, as before), publishes it in s_instance and answers it.
    static Kernel* MakeInstance();
    static std::atomic<Kernel*> s_instance;

    template <typename T>
    struct Slot {
        T callback;
        void* userData;
    };

    Kernel();
    ~Kernel() override;

    // Init's steps.
    void RunGlobalSetUps();
    void CreateServices();
    // Shutdown's steps.
    void WaitForPendingResources();
    void DestroyServices();
    template <typename T>
    void DestroyService(T*& service, const char* name);
    void Notify(const char* step) const;
    void Sleep(uint32_t milliseconds) const;
    void DestroyRenderer();
    // Render's drawing of the current game, inside its exception guard; the main render target's viewport
    // is saved in savedViewport (viewportSaved set) before the users' views overwrite it.
    void RenderCurrentGame(Renderer* renderer, bool presentFirst, float savedViewport[4], bool& viewportSaved);

    // --- Flags and kinds ---
    bool m_isInitialized;
    bool m_hasRenderFailed;
    int32_t m_clientKind;
    int32_t m_embeddedHostFlag;
    Thread::ThreadID m_mainThreadID;

    // --- Owned services ---
    Timer* m_timer;
    ObjectFactory* m_objectFactory;
    ObjectModelFactory* m_objectModelFactory;
    SceneFactory* m_sceneFactory;
    GameFactory* m_gameFactory;
    AIScriptAPI* m_scriptAPI;
    AINativeAPI* m_nativeAPI;
    String m_homePath;
    GFXDevice* m_graphicDevice;
    INPDevice* m_inputDevice;
    SNDDevice* m_soundDevice;
    MOVPlayer* m_moviePlayer;
    VIDDevice* m_videoDevice;
    GFXParticleSystemUpdater* m_particleUpdater;
    SceneOceanUpdater* m_oceanUpdater;
    ImageUtils::DecoderPool* m_imageDecoderPool;
    Game* m_currentGame;
    // The current game's option words (m_currentGameOptionCount of them), null without a current game: the
    // Kernel reads the options without calling into the game's library.
    const uint32_t* m_currentGameOptions = nullptr;
    uint32_t m_currentGameOptionCount = 0;
    String m_restartArgument;
    Scene* m_defaultScene;
    Renderer* m_renderer;
    bool m_ownsRenderer;
    GFXRenderTarget* m_mainRenderTarget;
    FileManager* m_fileManager;
    bool m_ownsFileManager;
    LocalizationTable* m_localizationTable;
    NetworkState* m_networkState;
    LocationManager* m_locationManager;
    int32_t m_auxiliaryValue;
    Resource* m_lastFailedScript;
    RefCounter* m_auxiliaryObject;

    // --- Host callback slots ---
    Slot<CacheAddFileCallback> m_cacheAddFile;
    Slot<CacheFileStatusCallback> m_cacheFileStatus;
    Slot<CacheFileCallback> m_cacheResume;
    Slot<CacheFileCallback> m_cachePause;
    Slot<CacheFileStatusCallback> m_cacheSendStatus;
    Slot<CacheWriteFileCallback> m_cacheWriteFile;
    Slot<CacheRemoveFileCallback> m_cacheRemoveFile;
    Slot<CacheSendFileCallback> m_cacheSendFile;
    Slot<CacheEmptyCallback> m_cacheEmpty;
    Slot<LaunchPackCallback> m_launchPack;
    Slot<OpenURLCallback> m_openURL;
    Slot<ServerCallback> m_createServer;
    Slot<ServerCallback> m_searchForServers;
    Slot<AuthenticateCallback> m_authenticate;
    Slot<DisconnectCallback> m_disconnect;
    SourcePathCallback m_sourcePathCallback;
    StepCallback m_stepCallback;
    LongTaskCallback m_longTaskCallback = nullptr;
    Slot<RenderUserCallback> m_renderUser;
    HostValueHook m_hostValueHook;
    HostPairHook m_hostPairHookA;
    HostPairHook m_hostPairHookB;
    void* m_hostPairHookUserData;
    Slot<HostPairHook> m_hostCallHook;

    // --- Registration lists and client tables ---
    Array<GFXVertexBuffer*> m_vertexBuffers;
    Array<GFXIndexBuffer*> m_indexBuffers;
    Array<GFXTexture*> m_textures;
    StringHashTable<String> m_clientOptions;
    StringHashTable<const Q3VX::AIFunction*> m_clientFunctions;

    // --- Test seams ---
    LifecycleObserver m_lifecycleObserver;
    void* m_lifecycleObserverUserData;
    SleepFunction m_sleep;

    // --- Resource state ---
    ResourceFactory* m_resourceFactory = nullptr;
    bool m_isStopping = false;
    int32_t m_defaultResourceFileFlavour = 3;
    String m_alternativeRoot;
    String m_primarySourcePath;
    String m_gameSourcePath;
    Array<String> m_loadFolders;
    String m_defaultLoadFolder;
    // --- end of the resource state ---
};

}  // namespace EngineCore
}  // namespace Nalvora
