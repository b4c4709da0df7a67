// The client application object: between the host (through the client C interface) and the engine's
// Kernel. It brings the Kernel and the client services up and down, holds the current game, the host
// window and view rectangle and the host's callbacks, and runs the client frame.
//
// Memory contract: one instance per process, made by the C interface with the ordinary allocator. Init
// makes the ClientOptions, NetworkManager, ClientSession and CacheManager through Memory::Alloc (tag 0,
// source "src/ClientCore/Engine/ClientEngine"); the destructor destroys them, the session before the network
// manager it refers to. The working directory is a malloc'd copy. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/String.h"

namespace Nalvora {
namespace EngineCore {
class Game;
class Kernel;
}  // namespace EngineCore
namespace ClientCore {

using EngineCore::String;

class CacheManager;
class ClientOptions;
class ClientSession;
class NetworkManager;

// An X11 window id (an XID), kept as its integer so that this header needs no X11 header.
typedef unsigned long ClientWindow;

// Who hosts the client.
enum ClientType : int32_t {
    kClientTypeBrowserHost = 0,
    kClientTypeStandalonePlayer = 1,
    kClientTypeOptionsPanel = 2,
    kClientTypeAboutPanel = 3,
};

// Client states of the frame's state machine.
enum ClientState : int32_t {
    kClientStateIdle = 0,
    kClientStateLoadingPackDownloading = 1,
    kClientStateLoadingPackRunning = 2,
    kClientStateLaunchedPackAwaited = 3,
    kClientStateEnvironmentAwaited = 4,
    kClientStateApplicationRunning = 5,
};

// Log categories of the client's lines.
enum : int {
    kLogCategoryPackLoading = 102,
    kLogCategorySystemReport = 110,
    kLogCategoryStartup = 113,
    kLogCategoryGraphicDevice = 114,
};

class ClientEngine {
public:
    typedef void (*QuitCallback)(void* data);
    typedef int (*PlayMovieCallback)(const char* name, void* data);
    typedef void (*StopMovieCallback)(void* data);

    // The version the client reports and writes as "CurrentVersion".
    static constexpr const char* kVersionText = "2.2.0.3";
    // Microseconds a frame waits while no application runs, so that the host loop does not spin.
    static constexpr uint32_t kIdleFrameMicroseconds = 10000;

    ClientEngine();
    ~ClientEngine();
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    // --- Start-up ---
    // Brings the Kernel up, sets the home path, makes the options (loading the configuration and opening
    // the log), the network manager, the session and the cache, and writes the system report. False when
    // one of them cannot be made or a stop was requested meanwhile; what was made stays for the destructor.
    bool Init();

    // --- Stop and reload ---
    void RequestStop();
    // A stop was requested, or the application stopped by itself.
    bool IsStopRequested() const { return m_stopRequested || m_gameEnded; }
    void RequestReload() { m_reloadRequested = true; }

    // --- Host settings ---
    // Also copied into the network manager when there is one.
    void SetClientType(int32_t type);
    int32_t GetClientType() const { return m_clientType; }
    // A non-empty text is copied; null or empty means none.
    void SetWorkingDirectory(const char* folder);
    // "" when none.
    const char* GetWorkingDirectory() const { return m_workingDirectory != nullptr ? m_workingDirectory : ""; }
    void SetLoadingPackURI(const char* uri) { m_loadingPackURI = uri; }
    void SetStartupMessage(const char* message) { m_startupMessage = message; }
    void SetExitURL(const char* url) { m_exitURL = url; }
    void SetQuitCallback(QuitCallback callback, void* data);
    void SetPlayMovieCallback(PlayMovieCallback callback, void* data);
    void SetStopMovieCallback(StopMovieCallback callback, void* data);

    // --- Window, view and full screen (the C interface reorders the host's left, top, right, bottom) ---
    void SetWindow(ClientWindow window, int32_t top, int32_t left, int32_t bottom, int32_t right);
    void SetViewport(ClientWindow window, int32_t top, int32_t left, int32_t bottom, int32_t right);
    void SetFullscreen(bool on);
    void ToggleFullscreen();
    // The sound device runs without an audio backend.
    void DisableAudio();

    // --- Frames ---
    // One client frame: 1 when the frame ran or waits, 0 after a stop, an unload, a reload step or without a
    // game.
    int32_t RunOneFrame();
    // The Kernel's launch callback: the pack and its configuration ("none": none) are awaited next. 1.
    static int32_t LaunchPack(const String& packURI, const String& configURI, void* engine);

    // --- Options applied to the services ---
    void ApplyNetworkOptions();
    // Writes "CurrentVersion" into the configuration file; only for a browser host on a client-mode Kernel.
    void WriteVersionEntry();
    // The option-change callback given to every game: the client's share of options 0, 10, 12, 14, 15, 26, 56.
    static void OnGameOptionChanged(EngineCore::Game* game, uint32_t id, uint32_t value, void* engine);

    // True when the Kernel holds a game and its first game is neither started nor paused (the application
    // stopped itself).
    bool HasFirstGameStopped() const;

    // --- Access ---
    int32_t GetState() const { return m_state; }
    const String& GetPackURI() const { return m_packURI; }
    const String& GetConfigURI() const { return m_configURI; }
    const String& GetLoadingPackURI() const { return m_loadingPackURI; }
    const String& GetStartupMessage() const { return m_startupMessage; }
    const String& GetExitURL() const { return m_exitURL; }
    bool IsReloadRequested() const { return m_reloadRequested; }
    EngineCore::Kernel* GetKernel() const { return m_kernel; }
    EngineCore::Game* GetGame() const { return m_game; }
    ClientOptions* GetOptions() const { return m_options; }
    ClientSession* GetSession() const { return m_clientSession; }
    NetworkManager* GetNetworkManager() const { return m_networkManager; }
    CacheManager* GetCacheManager() const { return m_cacheManager; }
    ClientWindow GetWindow() const { return m_window; }
    ClientWindow GetViewportWindow() const { return m_viewportWindow; }
    void GetViewRect(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) const;

private:
    // Takes the game out and resets what refers to it (reload: the session resets for a reload).
    void Unload(bool reload);
    // Writes the processor, display and system lines of the start-up report.
    void WriteSystemReport();

    int32_t m_state;
    String m_packURI;
    String m_configURI;
    EngineCore::Kernel* m_kernel;
    EngineCore::Game* m_game;
    NetworkManager* m_networkManager;
    ClientSession* m_clientSession;
    CacheManager* m_cacheManager;
    ClientOptions* m_options;
    ClientWindow m_window;
    ClientWindow m_viewportWindow;
    int32_t m_viewTop;
    int32_t m_viewLeft;
    int32_t m_viewBottom;
    int32_t m_viewRight;
    String m_loadingPackURI;
    String m_exitURL;
    String m_startupMessage;
    char* m_workingDirectory;
    bool m_stopRequested;
    bool m_gameEnded;
    bool m_reloadRequested;
    int32_t m_clientType;
    QuitCallback m_quitCallback;
    void* m_quitCallbackData;
    int32_t m_renderFailureCount;
    PlayMovieCallback m_playMovieCallback;
    void* m_playMovieCallbackData;
    StopMovieCallback m_stopMovieCallback;
    void* m_stopMovieCallbackData;
    bool m_hudCursorShown;
    bool m_cursorVisible;
    float m_lastToggleTime;
};

}  // namespace ClientCore
}  // namespace Nalvora
