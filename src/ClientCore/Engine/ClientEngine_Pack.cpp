// Loading a pack into a running game: the graphic, input and sound devices, the pack and its extension
// packs, the game and what the client hands it; the options panels' variables; the game's host callbacks.
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Network/NetworkManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Engine/ClientSystemInfo.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// Takes a pack URI to a running game and keeps the devices, options and panels in step with it.
// LoadPack brings up the graphic, input and sound devices that are not initialized yet, mounts the
// pack, loads its game into m_game and then hands that game the options and callbacks. A step that
// fails returns false, and SetLoadFailure keeps the first reason recorded for the user. For the
// panels, values travel through the local player's environment variables: written once after
// loading, read back when the pack raises a message. The static callbacks get their engine back
// from the data pointer registered with the game.
constexpr const char* kErrorGroup = "ClientCore_Error";
// The texts of the options panels' variables.
constexpr const char* kPanelLanguage = "US";
// The driver kind of a device that runs in fail-safe mode.
constexpr int kFailSafeDriverKind = 4;
// Rotation codes 0..3 in degrees.
const int16_t kRotationDegrees[4] = {0, -90, 180, 90};

// The folder part of a path ('\' read as '/'), up to and including its last '/', or "./".
String FolderOf(const String& path) {
    // Works on a copy, so the caller's path keeps its backslashes. "packs\demo.pak" gives
    // "packs/", and "demo.pak", which has no separator, gives "./".
    String folder = path;
    folder.ReplaceChar('\\', '/');
    const uint32_t slash = folder.FindLastOf("/");
    return slash == String::kNotFound ? String("./") : folder.Left(slash + 1);
}

// The extension pack n of a base URI: its last characters replaced by "s01".."s09", then "s10", "s11"...
String ExtensionPackURI(const String& base, uint32_t n) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), n < 10 ? "s0%u" : "s%u", n);
    const uint32_t length = static_cast<uint32_t>(std::strlen(suffix));
    // Cuts as many characters as the suffix has, so "game/demo.pak" with n = 1 loses "pak" and
    // becomes "game/demo.s01". A base no longer than the suffix is dropped whole and the result is
    // the suffix alone.
    String uri = base.GetLength() > length ? base.Left(base.GetLength() - length) : String();
    uri += suffix;
    return uri;
}

// Like the two setters below, skips the write without a word when the player yields no variable of
// that name, so a panel pack need not offer each value.
void SetText(GamePlayer* user, const char* name, const String& text) {
    if (AIVariable* variable = user->GetEnvironmentVariable(String(name))) variable->SetStringValue(text);
}

void SetNumber(GamePlayer* user, const char* name, float value) {
    if (AIVariable* variable = user->GetEnvironmentVariable(String(name))) variable->SetNumberValue(value);
}

void SetBoolean(GamePlayer* user, const char* name, bool value) {
    if (AIVariable* variable = user->GetEnvironmentVariable(String(name))) variable->SetBooleanValue(value);
}

// A panel message the pack raised: true once, the variable put back to false.
bool TakeMessage(GamePlayer* user, const char* name) {
    AIVariable* variable = user->FindEnvironmentVariable(String(name));
    if (variable == nullptr || !variable->GetBooleanValue()) return false;
    // Cleared in the same call that reads it: ServePanelMessages runs every frame, and a message
    // left at true would be served again on the next one.
    variable->SetBooleanValue(false);
    return true;
}

// A panel value: true, with the number truncated to an integer and clamped to [minimum, maximum] (NaN gives
// 0), when the variable exists.
bool TakeInteger(GamePlayer* user, const char* name, int32_t minimum, int32_t maximum, int32_t& out) {
    const AIVariable* variable = user->FindEnvironmentVariable(String(name));
    if (variable == nullptr) return false;
    // With the range 0 to 65535, 1280.7 gives 1280 and 70000 gives 65535. When the variable is
    // missing, out is left as the caller set it and the false result says not to use it.
    out = static_cast<int32_t>(SaturatingTruncate(variable->GetNumberValue(), minimum, maximum));
    return true;
}

}  // namespace

// --- Pack loading ---

bool ClientEngine::LoadPack(const String& packURI) {
    Log::MessageF(kLogCategoryTransfer, "Loading %s", PrintableText(packURI).GetBuffer());
    // The steps below use the kernel, the cache manager and the options without testing them
    // again. RunOneFrame answers a false result with RequestStop, so no later frame retries the
    // load.
    if (m_kernel == nullptr || m_cacheManager == nullptr || m_options == nullptr) return false;
    // The first http pack location names the page relative URLs start from.
    if (m_networkManager != nullptr) m_networkManager->SetSourcePage(packURI);

    // A device that is already initialized is kept: the application's pack, loaded after the
    // loading pack, reuses the same device and skips both CreateGraphicDevice and
    // ConfigureGraphicDevice.
    GFXDevice* device = m_kernel->GetGraphicDevice();
    if (device == nullptr || !device->IsInitialized()) {
        device = CreateGraphicDevice(m_viewportWindow);
        // The X server gone is no fault of the pack's: the host says so itself.
        if (device == nullptr && IsDisplayLost()) return false;
        if (device == nullptr) {
            const String text = LookupClientText(kErrorGroup, String("Cannot create Graphics Device"));
            Log::ErrorF(kLogCategoryGraphicDevice, "%s[HTTP]VENDOR=%s", text.GetBuffer(),
                        GFXDevice::GetAdapterName().GetBuffer());
            SetLoadFailure(packURI, "the graphic device could not be created");
            return false;
        }
        // Must follow a successful creation, because it does nothing on a device that is not
        // initialized.
        ConfigureGraphicDevice();
    }

    if (INPDevice* input = m_kernel->GetInputDevice()) {
        if (!input->IsInitialized()) input->Initialize();
        // The graphic device's own connection to the X server (none with the NULL driver: nothing is polled).
        const GFXRenderTarget* target = device->GetWindowRenderTarget();
        input->SetDisplay(target != nullptr ? target->GetDisplay() : nullptr);
        // Resets m_definedCursor to 0, so the next UpdateCursor defines a cursor on the window
        // again even if its shape has not changed. Cursors already made stay in their slots.
        CreateCursors();
        // The host's window comes first. Only when m_window is 0 and a render target exists is the
        // target's own window used; without a target, m_window is passed on even if it is 0.
        input->SetWindow(m_window != 0 || target == nullptr ? m_window : target->GetWindow());
        input->EnableMouse();
        input->EnableKeyboard();
        input->ScanJoysticks();
        // The keys the client acts on itself reach neither the HUD nor the scripts.
        if (m_clientType == kClientTypeBrowserHost || m_clientType == kClientTypeStandalonePlayer) {
            input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyReturn);
            input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyF4);
        }
    }
    if (SNDDevice* sound = m_kernel->GetSoundDevice()) {
        if (!sound->IsInitialized()) {
            sound->Initialize();
            // Volumes are applied only right after the device is initialized here; loading a
            // second pack leaves them as they are.
            ApplySoundOptions();
        }
    }

    const String cachedPath = m_cacheManager->GetCacheFilePath(packURI);
    // The home path is replaced by SetHomePath only after all mounting is done, so
    // MountExtensionPacks still builds its default plug-in folder from the same home path as this
    // one. With external plug-ins the folder of the cached pack file takes its place.
    String pluginFolder = m_kernel->GetHomePath();
    pluginFolder += ".cache/";
    if (PakFile::GetExternalPlugins()) pluginFolder = FolderOf(cachedPath);
    GameFactory* factory = m_kernel->GetGameFactory();
    // Passed by address to the mounting, like pluginFolder, so what it holds afterwards is what
    // LoadGame receives. The factory's folder is only the starting value.
    String gameName = factory != nullptr ? factory->GetFolder() : String(kGameFolder);
    const char* failure = "";
    if (!OpenAndMountPack(packURI, cachedPath, packURI, &gameName, &pluginFolder, &failure)) {
        SetLoadFailure(packURI, failure);
        // Clears the game and detaches the session together, so that neither goes on with a game
        // from before this load.
        m_game = nullptr;
        if (m_clientSession != nullptr) m_clientSession->AttachGame(nullptr, String());
        return false;
    }
    // Done before LoadGame so that the files of the extension packs can already be found while the
    // game loads. Only the stand-alone player looks for them.
    if (m_clientType == kClientTypeStandalonePlayer) MountExtensionPacks(packURI, cachedPath);

    // Without a game factory the result is null and takes the same failure path as a game that
    // cannot be loaded.
    m_game = factory != nullptr ? factory->LoadGame(gameName) : nullptr;
    if (m_game == nullptr) {
        const String text = LookupClientText(kErrorGroup, String("Cannot load Application"));
        Log::ErrorF(kLogCategoryStartup, "%s : %s", text.GetBuffer(), PrintableText(gameName).GetBuffer());
        SetLoadFailure(packURI, "its game cannot be loaded");
        return false;
    }

    // The game runs: now a missing sound device concerns the user.
    if (SNDDevice* sound = m_kernel->GetSoundDevice()) sound->ReportSilence();
    if (!pluginFolder.IsEmpty()) m_game->SetPluginsFolder(pluginFolder);
    ApplyGameOptions();
    m_kernel->SetHomePath(GetUserDataFolder());
    // RunOneFrame moves the state on only after LoadPack returns, so this still tells the two
    // kinds of load apart. The launched pack gives its URI to the cache folder and the session and
    // turns installing on status on; the loading pack passes no URI to either and leaves it off.
    const bool loadingPack = m_state == kClientStateLoadingPackDownloading;
    m_cacheManager->OpenCacheFolder(loadingPack ? String() : packURI);
    m_game->SetOption(kOptionFullscreen, m_options->IsFullscreen() ? 1 : 0, false);
    m_game->SetOption(kOptionNetworkStreamsUseBrowser, m_clientType == kClientTypeBrowserHost ? 1 : 0, false);
    // Registered after the options above are set: registered earlier, it could take this set-up
    // for changes made by the game.
    m_game->SetOptionChangedCallback(&ClientEngine::OnGameOptionChanged, this);
    m_game->SetPackPath(cachedPath);
    // The game gets a handler only when the host supplied one. A null here lets the game see that
    // there is none, instead of a handler that would answer false.
    m_game->SetPlayOverlayMovieCallback(m_playMovieCallback ? &ClientEngine::OnPlayOverlayMovie : nullptr, this);
    m_game->SetStopOverlayMovieCallback(m_stopMovieCallback ? &ClientEngine::OnStopOverlayMovie : nullptr, this);
    ApplyNetworkOptions();
    m_cacheManager->SetInstallOnStatus(!loadingPack);
    m_game->SetQuitCallback(&ClientEngine::OnGameQuit, this);
    if (m_clientSession != nullptr) m_clientSession->AttachGame(m_game, loadingPack ? String() : packURI);
    m_options->PassCustomOptionsToKernel(String());
    return true;
}

// Shared by the main pack and the extension packs; logName is only what the log shows. failure is
// set to "" before anything can go wrong, so the caller always holds a valid string. If it is
// still empty after a failure, as when there is no file manager, SetLoadFailure reports "unknown
// reason".
bool ClientEngine::OpenAndMountPack(const String& uri, const String& path, const String& logName, String* gameName,
                                    String* pluginFolder, const char** failure) {
    // The file manager owns the mounted pack from now on and destroys it with the Kernel; without one, no
    // file could be found in the pack, so it is not opened.
    FileManager* fileManager = m_kernel->GetFileManager();
    PakFile* pack = nullptr;
    *failure = "";
    if (fileManager == nullptr ||
        fileManager->OpenAndMountPack(path, m_cacheManager->GetCacheHeaderSize(uri), gameName,
                                      String(Game::kFileExtension), pluginFolder, String(), false, &pack,
                                      failure) != FileManager::kPackMounted) {
        Log::MessageF(kLogCategoryTransfer, "%s failed to load", PrintableText(logName).GetBuffer());
        return false;
    }
    Log::MessageF(kLogCategoryTransfer, "%s loaded", PrintableText(logName).GetBuffer());
    // Done here rather than in LoadPack so that the extension packs' programs reach the device
    // too. It needs the mounted pack, hence its place after the failure return.
    if (GFXDevice* device = m_kernel->GetGraphicDevice()) device->LoadPackedPrograms(pack);
    return true;
}

// Mounts packs numbered from 1 until the first that is not complete in the cache or does not
// mount. A gap ends the search: with s01 and s03 present, only s01 is mounted. Nothing is reported
// to LoadPack, so the game loads with whatever was mounted.
void ClientEngine::MountExtensionPacks(const String& packURI, const String& cachedPath) {
    String base = packURI;
    if (!m_options->GetUpdatePath().IsEmpty() && !cachedPath.IsEmpty()) {
        base = m_options->GetUpdatePath();
        const uint32_t slash = cachedPath.FindLastOf("/");
        // Takes the cached file's name and puts it straight after the update path, with no '/'
        // added between them. For "/cache/demo.pak" the last '/' is at 6 and the length is 15, so
        // Mid(7, 8) gives "demo.pak"; an update path of "upd/" then makes "upd/demo.pak", whose
        // first extension is "upd/demo.s01".
        base += slash == String::kNotFound ? cachedPath : cachedPath.Mid(slash + 1, cachedPath.GetLength() - slash - 1);
    }
    // An empty base would otherwise turn into a request for a bare "s01".
    if (base.IsEmpty()) return;
    for (uint32_t n = 1;; ++n) {
        const String uri = ExtensionPackURI(base, n);
        // Takes only what is complete at this moment; the loop neither waits for an extension that
        // is still arriving nor comes back to it later.
        if (m_cacheManager->GetPackProgress(uri) != CacheManager::kProgressComplete) return;
        // A fresh name for each extension, dropped after mounting, so an extension cannot change
        // which game LoadPack loads.
        String gameName;
        String pluginFolder = m_kernel->GetHomePath();
        pluginFolder += ".cache/";
        const String path = m_cacheManager->GetCacheFilePath(uri);
        if (PakFile::GetExternalPlugins()) pluginFolder = FolderOf(path);
        const char* failure = "";
        if (!OpenAndMountPack(uri, path, path, &gameName, &pluginFolder, &failure)) return;
    }
}

void ClientEngine::SetLoadFailure(const String& packURI, const char* reason) {
    // The first failure wins: later ones are neither stored nor logged, so a consequence cannot
    // hide its cause.
    if (!m_loadFailure.IsEmpty()) return;
    // A local pack is named by its absolute path, however it was given (a file URI holds one already).
    String shown = FileUtils::StripFileURI(packURI);
    if (!shown.Contains(String::Wrap("://"))) shown = FileUtils::MakeAbsolutePath(shown);
    // A longer message is cut at 1023 characters. The reason stands last, so a very long URI
    // shortens the reason first.
    char text[1024];
    std::snprintf(text, sizeof(text), "Cannot load the pack %s: %s", shown.GetBuffer(),
                  reason != nullptr && reason[0] != '\0' ? reason : "unknown reason");
    // The URL and the reason may carry a server's or a pack's bytes: the line reaches the user's terminal.
    m_loadFailure = PrintableText(text);
    Log::Error(kLogCategoryTransfer, m_loadFailure.GetBuffer());
}

// Only words the reason; the caller records it through SetLoadFailure. A URI with "://" that is
// not a file URI counts as a download, and everything else is examined on the local disk.
String ClientEngine::DescribeMissingPack(const String& packURI) const {
    if (packURI.Contains(String::Wrap("://")) && !FileUtils::IsFileURI(packURI)) {
        // With the reason the HTTP client gave, when it gave one.
        String text("it could not be downloaded");
        const String reason = m_cacheManager != nullptr ? m_cacheManager->GetFailure(packURI) : String();
        if (!reason.IsEmpty()) {
            text += ": ";
            text += reason;
        }
        return text;
    }
    const String path = FileUtils::StripFileURI(packURI);
    if (FileUtils::DirectoryExists(path)) return String("a folder");
    // The caller asks only after the cache has failed to deliver the pack, so a file that does
    // exist is taken to be one that could not be read.
    if (FileUtils::FileExists(path)) return String("not readable");
    struct stat info;
    // errno is read only after stat has failed, since a successful call gives it no meaning. The
    // stat is there for this one distinction: a loop of links would otherwise be reported as "not
    // found".
    return String(stat(path.GetBuffer(), &info) != 0 && errno == ELOOP ? "a loop of symbolic links" : "not found");
}

// Called when the session refuses the request at once and when it reports a failure while the
// environment is awaited. The message uses m_configURI, so it must be written before the URI is
// emptied.
void ClientEngine::DropFailedConfiguration() {
    const String reason = m_clientSession != nullptr ? m_clientSession->GetConfigurationFailure() : String();
    // The user named the URI and a server may have given the reason: the line reaches the user's terminal.
    LogNoticeF(kLogCategoryNetwork, "Cannot load the network configuration %s: %s; the game runs without it",
               PrintableText(FileUtils::StripFileURI(m_configURI)).GetBuffer(),
               reason.IsEmpty() ? "unknown reason" : PrintableText(reason).GetBuffer());
    // An empty URI is what lets RunOneFrame go from awaiting the environment to running the
    // application.
    m_configURI.Empty();
}

// --- Devices ---

GFXDevice* ClientEngine::CreateGraphicDevice(ClientWindow window) {
    // Returns the device ready for use, or null when the kernel's device or the options are
    // missing or the initialization fails. Both display modes fill the same position and size,
    // with full screen staying at 0, 0.
    GFXDevice* device = m_kernel != nullptr ? m_kernel->GetGraphicDevice() : nullptr;
    if (device == nullptr || m_options == nullptr) return nullptr;
    INPDevice* input = m_kernel->GetInputDevice();
    int16_t x = 0;
    int16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    if (m_options->IsFullscreen()) {
        if (input) {
            input->SetWindowRect(0, 0, 0, 0);
            input->SetInputActive(true);
        }
        width = m_options->GetEffectiveResWidth();
        height = m_options->GetEffectiveResHeight();
    } else {
        if (input) {
            // The pointer area comes from the edges of the view, not from the viewport options
            // used for the device: a left edge of 10 and a right edge of 810 give a width of 800.
            input->SetWindowRect(static_cast<int16_t>(m_viewLeft), static_cast<int16_t>(m_viewTop),
                                 static_cast<uint16_t>(m_viewRight - m_viewLeft),
                                 static_cast<uint16_t>(m_viewBottom - m_viewTop));
        }
        x = static_cast<int16_t>(m_options->GetViewportX());
        y = static_cast<int16_t>(m_options->GetViewportY());
        width = m_options->GetViewportWidth();
        height = m_options->GetViewportHeight();
    }
    const int32_t postRELevel = m_options->GetEffectivePostRELevel();
    const int32_t shadowLevel = m_options->GetEffectiveShadowLevel();
    const int32_t aaLevel = m_options->GetEffectiveAALevel();
    // The position, size and levels gathered above are not applied to a device that already runs;
    // only the input settings have taken effect by now.
    if (device->IsInitialized()) {
        device->ReleaseFrameObjects();
        return device;
    }
    device->SetClearColor(m_options->GetClearColor());
    // Level 2 asks for 2 samples and level 3 for 4; any other level, 1 included, gives 0.
    const uint8_t multisampling = aaLevel == 2 ? 2 : (aaLevel == 3 ? 4 : 0);
    const int32_t renderLevel = m_options->GetEffectiveRenderLevel();
    // Post-effect level 0 passes 1 and any other level passes 0, so for this option 0 means on.
    // Render levels 1 and 0 each raise their own flag, and a higher level raises neither.
    if (!device->Initialize(x, y, width, height, 0, 1, multisampling, postRELevel == 0 ? 1 : 0,
                            static_cast<uint32_t>(window), renderLevel == 1 ? 1 : 0, renderLevel == 0 ? 1 : 0,
                            m_options->GetAllowExperimentalRenderer() ? 1 : 0, m_forceNULLGraphicDriver ? 1 : 0)) {
        return nullptr;
    }
    // The NULL driver serves every level (drawing nothing); a driver lacking programs falls back.
    const GFXDeviceCaps& caps = device->GetCaps();
    const bool lacksPrograms = caps.hasVertexPrograms == 0 || caps.hasFragmentPrograms == 0;
    // Evaluated after Initialize, when the driver and its capabilities are known. Level 2 on a
    // driver without fragment programs sets the fallback; level 0 does not, whatever the driver
    // lacks.
    m_options->SetRenderFallback(device->GetDriverKind() != kGFXDriverNULL && renderLevel != 0 && lacksPrograms);
    m_kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
    Renderer* renderer = m_kernel->GetRenderer();
    if (ShadowRenderer* shadows = renderer != nullptr ? renderer->GetShadowRenderer() : nullptr) {
        // As with the post-effect level, shadow level 0 means shadows are on.
        shadows->SetEnabled(shadowLevel == 0);
    }
    const uint32_t rotation = m_options->GetViewportRotation();
    // The test also guards the table's four entries: code 1 gives -90 degrees, while a code of 4
    // or more leaves the device's rotation untouched.
    if (rotation < 4) device->SetViewportRotation(kRotationDegrees[rotation]);
    return device;
}

// Brings a running device in line with the options. While the loading pack is being set up the
// mode is applied regardless; at other times only if the full-screen option differs from the
// device's state.
void ClientEngine::ConfigureGraphicDevice() {
    GFXDevice* device = m_kernel != nullptr ? m_kernel->GetGraphicDevice() : nullptr;
    if (device == nullptr || !device->IsInitialized() || m_options == nullptr) return;
    if (m_state == kClientStateLoadingPackDownloading || m_options->IsFullscreen() != device->IsFullscreen()) {
        SwitchDevice(m_options->IsFullscreen());
        const uint32_t rotation = m_options->GetViewportRotation();
        if (rotation < 4) {
            device->SetViewportRotation(kRotationDegrees[rotation]);
            // The input device gets the rotation here, whereas CreateGraphicDevice sets it on the
            // graphic device alone.
            if (INPDevice* input = m_kernel->GetInputDevice()) input->SetScreenRotation(kRotationDegrees[rotation]);
        }
    }
    Renderer* renderer = m_kernel->GetRenderer();
    if (ShadowRenderer* shadows = renderer != nullptr ? renderer->GetShadowRenderer() : nullptr) {
        shadows->SetEnabled(m_options->GetEffectiveShadowLevel() == 0);
    }
}

// Expects a kernel, a graphic device and options, none of which it tests; ConfigureGraphicDevice
// checks them before calling. An input device is optional.
void ClientEngine::SwitchDevice(bool fullscreen) {
    GFXDevice* device = m_kernel->GetGraphicDevice();
    INPDevice* input = m_kernel->GetInputDevice();
    if (fullscreen) {
        // Full screen keeps the desktop's size: the resolution options do not change the display mode.
        device->SwitchToFullscreen();
        if (input) {
            input->SetWindowRect(0, 0, 0, 0);
            // Full screen marks the input active at once. The return to a window leaves that flag
            // as it was and restores only the rectangle.
            input->SetInputActive(true);
        }
        return;
    }
    device->SwitchToWindowed();
    if (input) {
        input->SetWindowRect(static_cast<int16_t>(m_viewLeft), static_cast<int16_t>(m_viewTop),
                             static_cast<uint16_t>(m_viewRight - m_viewLeft),
                             static_cast<uint16_t>(m_viewBottom - m_viewTop));
    }
    // Runs after the switch to windowed mode and puts the window back to the position and size
    // held in the options.
    if (GFXRenderTarget* target = device->GetWindowRenderTarget()) {
        target->SetWindowPosition(static_cast<int16_t>(m_options->GetViewportX()),
                                  static_cast<int16_t>(m_options->GetViewportY()));
        target->SetWindowSize(m_options->GetViewportWidth(), m_options->GetViewportHeight());
    }
}

// Needs a loaded game, so LoadPack calls it after LoadGame; before that it does nothing.
void ClientEngine::ApplyGameOptions() {
    if (m_game == nullptr || m_options == nullptr) return;
    for (uint32_t i = 0; i < m_options->GetGameOptionCount(); ++i) {
        m_game->SetOption(m_options->GetGameOptionID(i), m_options->GetGameOptionValue(i), true);
    }
}

void ClientEngine::ApplySoundOptions() {
    SNDDevice* sound = m_kernel != nullptr ? m_kernel->GetSoundDevice() : nullptr;
    if (sound == nullptr || m_options == nullptr) return;
    const int32_t soundLevel = m_options->GetSoundLevel();
    const int32_t musicLevel = m_options->GetMusicLevel();
    // With both levels at 0 or below, the master volume alone silences everything and the two
    // separate volumes keep their old values. Otherwise the master is 1 and each level is read as
    // a percentage: 80 gives 0.8, and a negative level gives 0.
    if (soundLevel <= 0 && musicLevel <= 0) {
        sound->SetMasterVolume(0.0f);
        return;
    }
    sound->SetMasterVolume(1.0f);
    sound->SetSoundVolume(soundLevel > 0 ? static_cast<float>(soundLevel) / 100.0f : 0.0f);
    sound->SetMusicVolume(musicLevel > 0 ? static_cast<float>(musicLevel) / 100.0f : 0.0f);
}

// --- Options panels ---

void ClientEngine::SetPanelVariables() {
    // RunOneFrame calls this once LoadPack has succeeded for a panel, as the variables belong to
    // the local player of the game just loaded.
    GamePlayer* user = m_game != nullptr ? m_game->GetLocalPlayer() : nullptr;
    if (user == nullptr) return;
    SetText(user, "Q3VOption.OS", ReadOSVersionSignature());
    SetText(user, "Q3VOption.Language", String(kPanelLanguage));
    SetText(user, "Q3VOption.Mode", String(m_clientType == kClientTypeOptionsPanel ? "options" : "about"));
    GFXDevice* device = m_kernel->GetGraphicDevice();
    if (device != nullptr) SetText(user, "Q3VOption.Video", GFXDevice::GetAdapterName());
    SetText(user, "Q3VOption.Engine", String(kVersionText));
    SetText(user, "Q3VOption.Memory", ReadTotalMemory());
    String processor = ReadProcessorName(0);
    processor.TrimLeft(" \t");
    processor.TrimRight(" \t");
    SetText(user, "Q3VOption.Processor", processor);
    if (m_options != nullptr) {
        // True for either cause: the driver itself is the fail-safe kind, or CreateGraphicDevice
        // recorded a fallback because programs were lacking.
        const bool failSafe = (device != nullptr && static_cast<int>(device->GetDriverKind()) == kFailSafeDriverKind) || m_options->GetRenderFallback();
        SetBoolean(user, "Q3VOption.FailSafeForced", failSafe);
        SetNumber(user, "Q3VOption.AALevel", static_cast<float>(m_options->GetAALevel()));
        SetNumber(user, "Q3VOption.PostRELevel", static_cast<float>(m_options->GetPostRELevel()));
        SetNumber(user, "Q3VOption.ShadowLevel", static_cast<float>(m_options->GetShadowLevel()));
        SetNumber(user, "Q3VOption.ReflectLevel", static_cast<float>(m_options->GetReflectLevel()));
        // The render type and the full-screen size are shown as the effective values, while the
        // levels above are the stored ones. Confirming the panel writes these back, so an
        // effective value then becomes the stored one.
        SetNumber(user, "Q3VOption.RenderType", static_cast<float>(m_options->GetEffectiveRenderLevel()));
        SetNumber(user, "Q3VOption.FullWidth", static_cast<float>(m_options->GetEffectiveResWidth()));
        SetNumber(user, "Q3VOption.FullHeight", static_cast<float>(m_options->GetEffectiveResHeight()));
        const Array<ClientDisplayMode>& modes = m_options->GetDisplayModes();
        // One variable per mode, counted from 0: a first mode of 1920 by 1080 becomes
        // "Q3VOption.Res0" with the text "1920x1080". The number of modes is not passed
        // separately.
        for (uint32_t i = 0; i < modes.GetCount(); ++i) {
            char name[32];
            char value[32];
            std::snprintf(name, sizeof(name), "Q3VOption.Res%u", i);
            std::snprintf(value, sizeof(value), "%ix%i", modes[i].width, modes[i].height);
            SetText(user, name, String(value));
        }
        SetNumber(user, "Q3VOption.SoundLevel", static_cast<float>(m_options->GetSoundLevel()));
        SetNumber(user, "Q3VOption.MusicLevel", static_cast<float>(m_options->GetMusicLevel()));
        SetBoolean(user, "Q3VOption.EmptyCacheOnQuit", m_options->GetEmptyCacheOnQuit());
    }
    // Both messages start at false, so ServePanelMessages acts only on what the pack raises
    // afterwards.
    SetBoolean(user, "Q3VOption.Message_QuitOnOK", false);
    SetBoolean(user, "Q3VOption.Message_ClearCacheNow", false);
}

// Called every frame while a panel's game exists. Clearing the cache is served on its own; the
// option values are read only once the pack raises its confirmation, so edits before that change
// nothing.
void ClientEngine::ServePanelMessages() {
    GamePlayer* user = m_game != nullptr ? m_game->GetLocalPlayer() : nullptr;
    if (user == nullptr || m_cacheManager == nullptr || m_options == nullptr) return;
    if (TakeMessage(user, "Q3VOption.Message_ClearCacheNow")) m_cacheManager->ScanCacheFolder(true);
    if (!TakeMessage(user, "Q3VOption.Message_QuitOnOK")) return;
    // The pack's values are stored within the ranges the configuration file admits.
    struct PanelValue {
        const char* name;
        int32_t maximum;
        // The setter for the row's value. A further integer option needs only a new row with its
        // variable, upper limit and setter; the lower limit is 0 for all rows.
        void (ClientOptions::*store)(int32_t);
    };
    static const PanelValue kPanelValues[] = {
        {"Q3VOption.FullWidth", UINT16_MAX, &ClientOptions::SetResWidth},
        {"Q3VOption.FullHeight", UINT16_MAX, &ClientOptions::SetResHeight},
        {"Q3VOption.RenderType", ClientOptions::kMaxRenderLevel, &ClientOptions::SetRenderLevel},
        {"Q3VOption.AALevel", ClientOptions::kMaxAALevel, &ClientOptions::SetAALevel},
        {"Q3VOption.ShadowLevel", ClientOptions::kMaxOnOffLevel, &ClientOptions::SetShadowLevel},
        {"Q3VOption.PostRELevel", ClientOptions::kMaxOnOffLevel, &ClientOptions::SetPostRELevel},
        {"Q3VOption.ReflectLevel", ClientOptions::kMaxOnOffLevel, &ClientOptions::SetReflectLevel},
        {"Q3VOption.MusicLevel", ClientOptions::kMaxVolume, &ClientOptions::SetMusicLevel},
        {"Q3VOption.SoundLevel", ClientOptions::kMaxVolume, &ClientOptions::SetSoundLevel},
    };
    for (const PanelValue& panelValue : kPanelValues) {
        int32_t value = 0;
        // A variable the pack does not have leaves its option as it was.
        if (TakeInteger(user, panelValue.name, 0, panelValue.maximum, value)) (m_options->*panelValue.store)(value);
    }
    if (const AIVariable* empty = user->FindEnvironmentVariable(String("Q3VOption.EmptyCacheOnQuit"))) {
        m_options->SetEmptyCacheOnQuit(empty->GetBooleanValue());
    }
    // Saved once, after all the values are in the options, so the file gets the complete set.
    m_options->Save(String(), true);
}

// --- The game's host callbacks ---

void ClientEngine::OnGameQuit(Game* game, void* data) {
    ClientEngine* engine = static_cast<ClientEngine*>(data);
    // A quit raised in any other state, for example by the loading pack's game, is ignored
    // altogether.
    if (engine == nullptr || engine->m_state != kClientStateApplicationRunning) return;
    // Full screen is left first, before a page is opened or the host's callback runs, so both find
    // the client back in its window.
    engine->SetFullscreen(false);
    if (engine->m_networkManager != nullptr && !engine->m_exitURL.IsEmpty() && engine->m_kernel != nullptr) {
        engine->m_kernel->OpenURL(engine->m_exitURL, String("_self"));
    }
    if (engine->m_quitCallback != nullptr) engine->m_quitCallback(engine->m_quitCallbackData);
    // The game ends here: a host without a quit callback (the stand-alone player) sees the first game
    // stopped and leaves its loop; the next frame unloads the application.
    if (game != nullptr && (game->IsStarted() || game->IsPaused())) game->Stop();
}

// The data pointer is the engine that LoadPack registered. The host's integer answer becomes a
// bool, any nonzero value counting as true, and without a host callback the answer is false.
bool ClientEngine::OnPlayOverlayMovie(Game* /*game*/, const String& name, void* data) {
    ClientEngine* engine = static_cast<ClientEngine*>(data);
    if (engine == nullptr || engine->m_playMovieCallback == nullptr) return false;
    return engine->m_playMovieCallback(name.GetBuffer(), engine->m_playMovieCallbackData) != 0;
}

void ClientEngine::OnStopOverlayMovie(Game* /*game*/, void* data) {
    ClientEngine* engine = static_cast<ClientEngine*>(data);
    // The host's callback is tested at each call, since it may have been taken away after LoadPack
    // registered this handler.
    if (engine != nullptr && engine->m_stopMovieCallback != nullptr) {
        engine->m_stopMovieCallback(engine->m_stopMovieCallbackData);
    }
}

}  // namespace ClientCore
}  // namespace Nalvora
