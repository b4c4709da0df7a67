// The client application object: between the host (through the client C interface) and the engine's
// Kernel. It brings the Kernel and the client services up and down, holds the current game, the host
// window and view rectangle and the host's callbacks, and runs the client frame.
//
// Memory contract: one instance per process, made by the C interface with the ordinary allocator. Init
// makes the ClientOptions, NetworkManager, ClientSession and CacheManager through Memory::New (the network
// manager under kMemoryTagNetwork, the cache manager under kMemoryTagCache, the others under the general
// tag); the destructor destroys them, the session before the network
// manager it refers to, and the options (which close the log file) last, after the Kernel's shut-down has
// stopped every worker thread. The working directory is a malloc'd copy. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class GFXDevice;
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
    // The user's quit key (Alt+F4) ended the application, rather than the game itself or the host.
    bool HasQuitOnKey() const { return m_quitOnKey; }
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
    // One client frame: the reload and stop requests, the network and file services, the state machine that
    // downloads and loads the loading pack and the launched pack and waits for the launched pack's
    // environment, then the application's Kernel frame, the host keys (Alt+Return, Alt+F4), the panels'
    // messages and the fall-back after repeated render failures. 1 when the frame ran or waits, 0 after a
    // stop, an unload, a failed load, a quit, a reload step or without a game.
    int32_t RunOneFrame();
    // The Kernel's launch callback: the pack and its configuration ("none": none) are awaited next. 1.
    static int32_t LaunchPack(const String& packURI, const String& configURI, void* engine);
    // Turns the downloaded pack into the running game: opens the graphic, input and sound devices when
    // needed, opens and mounts the pack (and its numbered extension packs), loads its game and hands it the
    // client's options and callbacks. False, with the reason logged, when the device, the pack or the game
    // cannot be had.
    bool LoadPack(const String& packURI);
    // Why the pack could not be loaded, for the host to tell its user: "Cannot load the pack NAME: REASON" (the
    // pack as given, without "file://"; the pack reader's reason, "not found", "a folder", "not a pack (...)",
    // "damaged: ..."), logged as an error too. Empty while no pack failed.
    const String& GetLoadFailure() const { return m_loadFailure; }

    // --- Devices (ClientEngine_Pack.cpp) ---
    // Opens the Kernel's graphic device on the window (OpenGL) with the options' area, levels and clear colour
    // and makes its window surface the main render target; an open device only releases its bindings. Null on
    // failure.
    EngineCore::GFXDevice* CreateGraphicDevice(ClientWindow window);
    // Test seam: the graphic device opens on the NULL driver (no display, nothing drawn).
    void ForceNULLGraphicDriverForTests(bool force) { m_forceNULLGraphicDriver = force; }
    // After a creation: the full-screen state and the rotation the options ask for, and the shadows.
    void ConfigureGraphicDevice();
    // The option presets, applied to the game.
    void ApplyGameOptions();
    // The sound and music levels as the sound device's volumes.
    void ApplySoundOptions();

    // --- The game's host callbacks ---
    // The application quits (its own request, Alt+F4 or the render-failure fall-back), only while it runs
    // (state 5): back to the window, the exit page opened, the host told, and the game stopped, so that the
    // host's loop sees the end (Q3VClient_IsStopRequested).
    static void OnGameQuit(EngineCore::Game* game, void* engine);
    static bool OnPlayOverlayMovie(EngineCore::Game* game, const String& name, void* engine);
    static void OnStopOverlayMovie(EngineCore::Game* game, void* engine);

    // --- Options applied to the services ---
    void ApplyNetworkOptions();
    // Writes "CurrentVersion" into the configuration file; only for a browser host on a client-mode Kernel.
    void WriteVersionEntry();
    // The option-change callback given to every game: the client's share of options 0, 10, 12, 14, 15, 26, 56.
    static void OnGameOptionChanged(EngineCore::Game* game, uint32_t id, uint32_t value, void* engine);

    // --- Pointer cursors (ClientEngine_Cursor.cpp), on the display and window of the main render target ---
    // Readies the cursors for a loaded pack: the blank, arrow, hand, I-beam, cross and wait cursors are each made
    // at their first use by UpdateCursor or RestoreCursor, and nothing is defined on the window yet.
    void CreateCursors();
    // Chooses the pointer for this frame: the arrow in the panels and once the application stops; otherwise
    // the shape of the local users' HUDs that show their cursor (the last non-zero one), the blank cursor when
    // the pointer is over a HUD that hides it, else the arrow. False without a render target, session or game.
    bool UpdateCursor();
    // Defines the arrow cursor again, made now if it was not yet (when the Kernel and its render target exist).
    void RestoreCursor();
    // Frees the blank cursor when it exists.
    void FreeBlankCursor();
    bool IsCursorVisible() const { return m_cursorVisible; }
    bool IsHUDCursorShown() const { return m_hudCursorShown; }

    // The first game of the Kernel's game factory; null while the Kernel is down or holds no game.
    EngineCore::Game* GetFirstGame() const;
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
    // The application frame (state machine step 8) of a frame that holds a game.
    int32_t RunApplicationFrame();
    // Opens the pack file at path (the header size the cache holds for the URI) and mounts it, logging "%s
    // loaded" or "%s failed to load" with logName; false, with the pack reader's reason in *failure, when it cannot
    // be opened or mounted.
    bool OpenAndMountPack(const String& uri, const String& path, const String& logName, String* gameName,
                          String* pluginFolder, const char** failure);
    // Keeps (and logs) why the pack failed to load; the first failure stays.
    void SetLoadFailure(const String& packURI, const char* reason);
    // Why a pack that the cache reports failed did not arrive: a local file missing, a folder, or a download.
    String DescribeMissingPack(const String& packURI) const;
    // The network configuration could not be taken: says so to the user, with the session's reason, and the
    // application runs without it (the configuration URI emptied).
    void DropFailedConfiguration();
    // The numbered extension packs of the stand-alone player, mounted while the cache holds them complete.
    void MountExtensionPacks(const String& packURI, const String& cachedPath);
    // The options panel's variables, given to the panel pack's local user once it has loaded.
    void SetPanelVariables();
    // The panel's messages: empty the cache now, or keep its values in the options and save them.
    void ServePanelMessages();
    // From the fourth frame whose drawing failed: the next run's lower render level, written once, and the
    // quit path.
    int32_t HandleRenderFailures();
    // The full-screen or windowed switch of the device and the input's window rectangle.
    void SwitchDevice(bool fullscreen);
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
    String m_loadFailure;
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
    // X11 cursor ids (0: not made), and the cursor last defined and the window it went to.
    unsigned long m_blankCursor = 0;
    unsigned long m_arrowCursor = 0;
    unsigned long m_handCursor = 0;
    unsigned long m_ibeamCursor = 0;
    unsigned long m_crossCursor = 0;
    unsigned long m_waitCursor = 0;
    unsigned long m_definedCursor = 0;
    unsigned long m_definedWindow = 0;
    float m_lastToggleTime;
    bool m_quitOnKey = false;
    bool m_renderFallbackWritten = false;
    bool m_forceNULLGraphicDriver = false;
};

}  // namespace ClientCore
}  // namespace Nalvora
