// The player's run from its arguments to its exit status.
#include "Player/Linux/PlayerRun.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xext.h>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ClientCore/Engine/Q3VClient.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "Player/Linux/PlayerSettings.h"
#include "Player/Linux/PlayerStartWatch.h"
#include "Player/Linux/PlayerWindow.h"

namespace Nalvora {
namespace Player {

namespace {

// Raised once by a signal or a close request; the main loop stops at its next test.
volatile sig_atomic_t g_stopFlag = 0;

void OnStopSignal(int) {
    static const char kMessage[] = "Stopping Engine...\n";
    // Only async-signal-safe calls here: one write, lock-free flags.
    const ssize_t written = write(STDOUT_FILENO, kMessage, sizeof(kMessage) - 1);
    (void)written;
    g_stopFlag = 1;
    // During the start, the watch ends the player if the X server holds it.
    OnStopAsked();
    // A script call under way stops at its next hook and the frame's remaining draws are left out, so that the
    // frame ends and the loop sees the flag.
    EngineCore::AIEngine::RequestScriptStop();
    EngineCore::GFXDevice::StopDrawing();
}

// The player's window while it exists, for the X error handler (0: none).
Window g_playerWindow = 0;
// Raised by the X error handler when a request named the player's window after it went away.
volatile sig_atomic_t g_windowGone = 0;
// Raised once the connection to the X server is lost.
volatile sig_atomic_t g_displayLost = 0;
// X errors logged so far: the first few are enough to tell what went wrong.
int g_loggedXErrors = 0;
constexpr int kMaxLoggedXErrors = 8;

// X errors arrive here instead of Xlib's default handler, which would end the process. A window or drawable
// that no longer exists (the player's window destroyed from outside) stops the run at the next turn of the main
// loop; any other error is logged and the run goes on. Runs on the thread of the request, within Xlib: it makes
// no request itself.
int OnXError(Display* /*display*/, XErrorEvent* error) {
    const bool isGone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (isGone && g_playerWindow != 0 && error->resourceid == g_playerWindow) g_windowGone = 1;
    if (g_loggedXErrors < kMaxLoggedXErrors) {
        ++g_loggedXErrors;
        EngineCore::Log::WarningF(EngineCore::kLogCategoryNone, "X error %d (request %d.%d) on resource 0x%lx",
                                  error->error_code, error->request_code, error->minor_code, error->resourceid);
    }
    return 0;
}

// The X server went away: the run stops at its next test and shuts down without it; every later request fails
// at once instead of reaching the server (the X library keeps them, and ends the process once they fill its
// buffer: the run makes few), and the graphic device draws nothing more. Called once per failing call of the X
// library. Within one of the GL library's window-system calls (the graphic device's window being made), the
// library would go on through the dead connection and crash: the player ends here, its lines written, and nothing
// runs at exit (the libraries' clean-up would go through the connection too).
int OnDisplayLost(Display* /*display*/) {
    if (!g_displayLost) {
        g_displayLost = 1;
        // Before anything else: the rest of the frame and the shutdown make no OpenGL or GLX call.
        EngineCore::OnDisplayLost();
        g_stopFlag = 1;
        EngineCore::Log::Error(EngineCore::kLogCategoryNone, "Lost the connection to the X server: the player stops");
        std::fprintf(stderr, "Lost the connection to the X server\n");
        std::printf("Stopping Engine ...\n");
        std::fflush(stdout);
        // A script call under way stops at its next hook, so that the frame ends and the loop sees the flag.
        EngineCore::AIEngine::RequestScriptStop();
    }
    if (EngineCore::IsWindowSystemCallUnderWay()) _exit(1);
    return 0;
}

// What Xlib runs after the handler above instead of exit(): nothing, so that the shutdown runs.
void KeepRunningAfterDisplayLost(Display* /*display*/, void* /*data*/) {}

// The X extension library's own report of an extension the server lacks, which the player keeps.
XextErrorHandler g_extensionReport = nullptr;

// A connection lost while the GL library sends a frame to the server has it ask for the shared-memory extension
// again, which the query, failing, reports missing on standard error: the loss has its one line already. Reports
// before the loss are the X extension library's own.
int OnExtensionError(Display* display, const char* name, const char* reason) {
    if (g_displayLost || g_extensionReport == nullptr) return 0;
    return g_extensionReport(display, name, reason);
}

// What the user should read beside the log (a damaged pack entry, a missing sound device, settings ignored, folders
// that cannot be written) goes to standard error, with any control bytes that outside names brought spelled out.
void WriteNotice(int /*category*/, const char* text) {
    std::fprintf(stderr, "%s\n", EngineCore::PrintableText(text).GetBuffer());
}

// ALSA's error messages, which it would print on standard error, go to the log (any thread that ALSA runs on).
void LogSoundLibraryMessage(const char* file, int line, const char* function, int /*error*/, const char* format,
                            ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    EngineCore::Log::MessageF(EngineCore::kLogCategorySound, "ALSA %s:%d (%s) %s", file != nullptr ? file : "?",
                              line, function != nullptr ? function : "?", text);
}

// The sound libraries print their own errors on standard error: without a sound card, a start would show lines
// of OpenAL's and ALSA's beside the player's. Unless the user asked for OpenAL's messages (ALSOFT_LOGLEVEL set),
// OpenAL is told to print none (it reads the variable when it starts, after this) and ALSA's go to the log; the
// sound device says itself, once, when the game runs without sound. ALSA is loaded here only to take its
// handler, and kept loaded so that OpenAL, which loads it for its output, finds the handler in place; without
// ALSA there is nothing to quieten. Runs before any other thread reads the environment.
void QuietenSoundLibraries() {
    if (std::getenv("ALSOFT_LOGLEVEL") != nullptr) return;
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    typedef void (*ErrorHandler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetErrorHandler)(ErrorHandler);
    static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    if (auto setHandler = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        setHandler(&LogSoundLibraryMessage);
    }
}

// The account's home folder as the password database names it, into `out` of `size` bytes; false when it names
// none (or a longer one).
bool ReadAccountHome(char* out, size_t size) {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[16384];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return false;
    }
    const int written = std::snprintf(out, size, "%s", found->pw_dir);
    return written > 0 && static_cast<size_t>(written) < size;
}

// Without HOME (or with an empty one) every per-user folder would be made at the top of the file system: the
// account's home from the password database takes its place, and one line says so. Runs before any other thread
// reads the environment.
void SetHomeFromAccount() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return;
    char account[kPlayerPathSize];
    if (!ReadAccountHome(account, sizeof(account))) {
        std::fprintf(stderr, "HOME is not set, and the password database names no home for this account: set HOME to "
                             "a folder the player may write in\n");
        return;
    }
    setenv("HOME", account, 1);
    std::fprintf(stderr, "HOME is not set: the player uses %s, the account's home in the password database\n",
                 EngineCore::PrintableText(account).GetBuffer());
}

// The free room the graphics driver's shader disk cache needs on its folder's file system. The driver maps an index
// file of 1.3 MB there and fills its pages as it stores compiled programs: a page the file system cannot hold ends
// the process (SIGBUS) on the driver's thread, however late it comes. The programs are files of a few KB each beside
// it, and the player's own files on the same file system (its log rotates at 16 MiB: two such files) may take their
// share of the room meanwhile.
constexpr uint64_t kShaderCacheRoomBytes = 64ull << 20;

// The graphics driver's shader disk cache is turned off before any OpenGL call (Mesa reads MESA_SHADER_CACHE_DISABLE
// as it makes its screen) where its folder cannot be written or its file system has less room than
// kShaderCacheRoomBytes. The folder, as Mesa finds it: MESA_SHADER_CACHE_DIR, else XDG_CACHE_HOME's
// mesa_shader_cache, else the account's home's (the password database's, not HOME); the room, that of the folder or
// of its nearest existing ancestor. A choice of the user's (MESA_SHADER_CACHE_DISABLE set) stays. Runs before any
// other thread reads the environment.
void TurnOffUnwritableShaderCache() {
    if (std::getenv("MESA_SHADER_CACHE_DISABLE") != nullptr) return;
    const char* named = std::getenv("MESA_SHADER_CACHE_DIR");
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    char account[kPlayerPathSize];
    EngineCore::String folder;
    if (named != nullptr && named[0] != '\0') {
        folder = named;
    } else if (cacheHome != nullptr && cacheHome[0] != '\0') {
        folder = cacheHome;
        folder += "/mesa_shader_cache";
    } else if (ReadAccountHome(account, sizeof(account))) {
        folder = account;
        folder += "/.cache/mesa_shader_cache";
    } else {
        return;
    }
    EngineCore::String tested;
    struct statvfs room;
    if (EngineCore::FileUtils::TestWriteInFolder(folder, tested) != 0 ||
        (statvfs(tested.GetBuffer(), &room) == 0 &&
         static_cast<uint64_t>(room.f_bavail) * room.f_frsize < kShaderCacheRoomBytes)) {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
}

// Started by scripts/play, which names itself in Q3V_PLAY_PARENT, the player ends with the script, however the script
// ends (SIGKILL included): the script's death sends it SIGTERM, and a script already gone before this runs (the player
// then has another parent) sends it now. The variable goes, so that nothing the player starts inherits it. Runs after
// the stop handlers are installed and before any other thread reads the environment.
void StopWithPlayScript() {
    const char* named = std::getenv("Q3V_PLAY_PARENT");
    if (named == nullptr) return;
    char* end = nullptr;
    const long parent = std::strtol(named, &end, 10);
    const bool isNumber = end != named && *end == '\0';
    unsetenv("Q3V_PLAY_PARENT");
    if (!isNumber || parent <= 1) return;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) raise(SIGTERM);
}

// SIGTERM, SIGINT and SIGHUP (the terminal closed) stop the player; a SIGHUP that the player was started ignoring
// (under nohup) stays ignored. A write past the file-size limit (ulimit -f) fails with EFBIG through its writer's
// own failure path, as on a full disk: SIGXFSZ, whose default would end the player at once and leave a
// half-written file, is ignored. So is SIGPIPE, from the first line on: a reader of standard output that leaves
// (| head -1) makes the player's writes there fail, never ends it, and neither does a peer that closes its socket.
void InstallStopHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    struct sigaction hangUp;
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof(ignore));
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void PassOptions(const PlayerSettings& settings) {
    Q3VClient_SetOption(kPlayerOptionFailSafe, settings.failSafeLevel);
    Q3VClient_SetOption(kPlayerOptionAntialias, settings.antialiasLevel);
    Q3VClient_SetOption(kPlayerOptionShadows, settings.shadowLevel);
    Q3VClient_SetOption(kPlayerOptionPostRenderEffects, settings.postRenderLevel);
    Q3VClient_SetOption(kPlayerOptionReflections, settings.reflectionLevel);
}

// The application loop (panel: the frame first, then the events). The start is over once the game's first frame
// has been drawn (the graphic device's window and context made on the way).
void RunMainLoop(PlayerWindow& window, bool panel) {
    if (g_stopFlag) return;
    bool isStarted = false;
    for (;;) {
        if (panel) Q3VClient_RunOneFrame();
        if (!g_displayLost) HandleWindowEvents(window, g_stopFlag);
        if (!panel) Q3VClient_RunOneFrame();
        if (!isStarted && Q3VClient_GetFrameCount() > 0) {
            isStarted = true;
            OnStartOver();
        }
        if (g_windowGone) StopOnWindowDestroyed(window, g_stopFlag);
        if (!g_stopFlag && Q3VClient_IsStopRequested()) {
            // The quit key stops the player as a signal does, with its line; a game that quits ends it silently.
            if (Q3VClient_HasQuitOnKey()) std::printf("Stopping Engine...\n");
            g_stopFlag = 1;
        }
        if (g_stopFlag) break;
    }
    // The calls the shutdown makes get the short leash of a stopping player, whatever asked for the stop.
    EngineCore::AIEngine::RequestScriptStop();
}

// The run on the player's one display connection (null when none could be opened).
int RunOnDisplay(int argc, char** argv, Display* display) {
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    const bool hasDisplay = ReadScreenSize(display, screenWidth, screenHeight);

    PlayerSettings settings;
    InitPlayerSettings(settings, screenWidth, screenHeight);
    ReadPlayerConfiguration(settings);
    const CommandLineResult parsed =
        ParseCommandLine(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv, settings, stderr);
    if (parsed == CommandLineResult::kHelp) {
        PrintUsage(stdout);
        return 0;
    }
    if (parsed == CommandLineResult::kRefused) return 1;
    if (settings.packPath != nullptr && settings.packPath[0] == '\0') {
        std::fprintf(stderr, "the pack argument is empty: name a pack file or URL\n");
        return 1;
    }
    // The server went while its size was read: its line is written.
    if (g_displayLost) return 1;
    if (!hasDisplay) {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0') {
            std::fprintf(stderr, "Cannot open the X display: DISPLAY is not set (scripts/play starts an Xvfb of its "
                                 "own when it is not)\n");
        } else {
            std::fprintf(stderr, "Cannot open the X display %s: no X server runs there, or it refused the connection "
                                 "(without DISPLAY, scripts/play starts an Xvfb of its own)\n",
                         EngineCore::PrintableText(name).GetBuffer());
        }
        return 1;
    }

    PackChoice choice;
    if (!ChoosePack(argc > 0 ? argv[0] : nullptr, settings, choice, stdout, stderr)) {
        FreePackChoice(choice);
        return 1;
    }

    if (!Q3VClient_Init(settings.workingDirectory)) {
        // Nothing was asked of a pack yet: the run ends as the player's own start-up ends, with status 0.
        std::printf("Could not initialize engine\n");
        Q3VClient_Shutdown();
        FreePackChoice(choice);
        return 0;
    }

    int status = 0;
    PlayerWindow window;
    window.display = nullptr;
    window.window = 0;
    window.destroyed = false;
    if (g_displayLost) {
        // The server went during the engine's start: no window, and the shutdown below.
    } else if (settings.mode == kPlayerModeApplication) {
        if (CreatePlayerWindow(window, display, screenWidth / 2, screenHeight / 2, choice.windowTitle, g_stopFlag)) {
            g_playerWindow = window.window;
            Q3VClient_SetWindow(window.window, 0, 0, window.width, window.height);
            Q3VClient_SetViewport(window.window, 0, 0, window.width, window.height);
            Q3VClient_SetFullscreen(false);
            if (settings.noAudio) Q3VClient_DisableAudio();
            Q3VClient_SetClientType(1);
            PassOptions(settings);
            Q3VClient_Start(choice.startupPackURI, choice.dataPackURI,
                            choice.configURI[0] != '\0' ? choice.configURI : nullptr);
            RunMainLoop(window, false);
        } else if (!g_displayLost) {
            std::fprintf(stderr, "Cannot open the player window\n");
            status = 1;
        }
    } else {
        const bool about = settings.mode == kPlayerModeAboutPanel;
        if (CreatePanelWindow(window, display, 480, 368, about ? "About Tavrin3D" : "Tavrin3D Options", g_stopFlag)) {
            g_playerWindow = window.window;
            Q3VClient_SetFullscreen(false);
            Q3VClient_SetClientType(about ? 3 : 2);
            if (about) {
                Q3VClient_StartAboutPanel(choice.dataPackURI);
            } else {
                Q3VClient_StartOptionsPanel(choice.dataPackURI);
            }
            RunMainLoop(window, true);
        } else if (!g_displayLost) {
            std::fprintf(stderr, "Cannot open the panel window\n");
            status = 1;
        }
    }

    // A pack that could not be loaded is a failure: its reason goes to standard error once the engine is down.
    const char* failure = Q3VClient_GetLoadFailure();
    const std::string loadFailure = failure != nullptr ? failure : "";
    std::printf("Q3VClient_Shutdown\n");
    Q3VClient_Shutdown();
    if (g_windowGone) window.destroyed = true;
    // Nothing reaches a lost server: the window went with the connection.
    if (!g_displayLost) DestroyPlayerWindow(window);
    g_playerWindow = 0;
    FreePackChoice(choice);
    if (g_displayLost) status = 1;
    if (!loadFailure.empty()) {
        std::fprintf(stderr, "%s\n", loadFailure.c_str());
        status = 1;
    }
    return status;
}

}  // namespace

void OnXConnectionLost() { OnDisplayLost(nullptr); }

int RunPlayer(int argc, char** argv) {
    // Before the stop handlers, which tell it of a stop.
    BeginStartWatch();
    // Before the first write (the shader cache's folder test, the lines on standard output).
    InstallStopHandlers();
    StopWithPlayScript();
    QuietenSoundLibraries();
    SetHomeFromAccount();
    TurnOffUnwritableShaderCache();
    EngineCore::SetLogNoticeCallback(&WriteNotice);
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnDisplayLost);
    g_extensionReport = XSetExtensionErrorHandler(&OnExtensionError);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // One connection for the whole run: the screen size, the window and the engine's display queries and
    // window all go through it, and it closes after the engine has shut down.
    BeginConnectionWatch(std::getenv("DISPLAY"));
    Display* display = EngineCore::OpenSharedDisplay();
    EndConnectionWatch();
    if (display != nullptr) XSetIOErrorExitHandler(display, &KeepRunningAfterDisplayLost, nullptr);
    const int status = RunOnDisplay(argc, argv, display);
    EngineCore::CloseSharedDisplay();
    EngineCore::SetLogNoticeCallback(nullptr);
    EndStartWatch();
    return status;
}

}  // namespace Player
}  // namespace Nalvora
