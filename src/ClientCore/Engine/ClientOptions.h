// The client's settings: the user's choices kept in Q3VClient.cfg, the host's overrides from the command
// line and the client C interface, what the client engine learns at run time, and the game-option presets
// applied to every loaded game; with the effective values derived from them and the engine's log file.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::New, tag 0) and destroyed by the
// client engine, whose destructor saves the user's settings into an existing configuration file and closes
// the log file. The presets live in an IntegerHashTable (tag 0) that grows by the Array rule and never
// shrinks. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::String;

class ClientEngine;

// A display mode of the screen: width, height and a third value (the refresh rate where known).
struct ClientDisplayMode {
    uint16_t width;
    uint16_t height;
    uint16_t extra;
};

// Where the engine's log lines go: a file that the options open and close, or standard output.
class ClientLogOutput {
public:
    ClientLogOutput();
    ~ClientLogOutput();
    ClientLogOutput(const ClientLogOutput&) = delete;
    ClientLogOutput& operator=(const ClientLogOutput&) = delete;

    // Opens (truncates) the log file under its lock (OpenLockedLogFile) and sends the log there, creating its folder
    // first so that the first run of a user keeps its log too. Nothing when showLog is off or there is no path; a
    // file already open on the same path stays open (and keeps its lines). A file that cannot be opened, or whose
    // lock another player holds, leaves the log on standard output, is told (NoticeLogFileFailure) and is not tried
    // again in the run.
    void Open();
    // Closes the file; lines logged after it are dropped until a log file opens again.
    void Close();
    bool IsOpen() const { return m_logFile != nullptr; }

    // Default size limit of the log file ("LogFileSizeLimit", kilobytes; 0 for none): past it the file moves
    // to the same path + ".1" and starts again.
    static constexpr uint32_t kDefaultLogFileSizeLimitKB = 16384;

    String logFilePath;
    String updatePath;
    bool showLog;
    uint32_t fileSizeLimitKB;

private:
    FILE* m_logFile;
    String m_openPath;
    // The last path that could not be opened (told, and not tried again).
    String m_refusedPath;
};

class ClientOptions {
public:
    // Levels: 0 means that this side (user or application) makes no choice.
    static constexpr int32_t kMaxRenderLevel = 2;
    static constexpr int32_t kMaxAALevel = 3;
    // Shadow, post-render-effect and reflection levels are 0 or 1; sound and music volumes 0 to kMaxVolume.
    static constexpr int32_t kMaxOnOffLevel = 1;
    static constexpr int32_t kMaxVolume = 100;

    ClientOptions();
    ~ClientOptions();
    ClientOptions(const ClientOptions&) = delete;
    ClientOptions& operator=(const ClientOptions&) = delete;

    // --- Owner and files ---
    // Stores the owner; with one, adds the client's built-in texts to the Kernel's localization table (when
    // the Kernel has one) and reads the screen's display modes and its current mode from the graphic device.
    void SetEngine(ClientEngine* engine);
    ClientEngine* GetEngine() const { return m_engine; }
    // Stores the path and loads it when it is not empty.
    void SetConfigFile(const String& path);
    const String& GetConfigPath() const { return m_configPath; }
    // Reads the client's own keys from the file (the configured one for an empty path), then opens the log
    // file. A numeric key whose value is not wholly a number it takes keeps its setting and logs a warning naming
    // the key and the value. False, log untouched, when the path argument was empty and the file gave no entry.
    bool Load(const String& path);
    // Writes the user's settings into the file (the configured one for an empty path). Without create, a
    // missing or empty file is left alone.
    void Save(const String& path, bool create);

    // Hands every entry of the file (the configured one for an empty path) that is neither one of the
    // client's keys nor one of the entry point's window keys to the Kernel as a client option.
    void PassCustomOptionsToKernel(const String& path);

    // --- Game-option presets (ascending ids) ---
    void SetGameOption(uint32_t id, uint32_t value);
    uint32_t GetGameOptionCount() const { return m_gameOptions.GetCount(); }
    uint32_t GetGameOptionID(uint32_t index) const { return m_gameOptions.GetKeyAt(index); }
    uint32_t GetGameOptionValue(uint32_t index) const { return m_gameOptions.GetValueAt(index); }

    // --- Full screen ---
    // Stores the state and, with an owner, records it as option 0 of the Kernel's first game (not applied:
    // the client engine switches the display itself).
    void SetFullscreen(bool on);
    bool IsFullscreen() const { return m_fullscreen && m_fullscreenAllowed; }
    void SetFullscreenAllowed(bool allowed) { m_fullscreenAllowed = allowed; }

    // --- Effective values ---
    // The chosen full-screen size, the desktop's when none is chosen or the choice is larger.
    uint16_t GetEffectiveResWidth() const;
    uint16_t GetEffectiveResHeight() const;
    // 0 under the render fallback; at most 1 when fail-safe is forced.
    int32_t GetEffectiveRenderLevel() const;
    // An application level of -1 gives 1 (none) and logs why; else the user's level unless it is 0.
    int32_t GetEffectiveAALevel() const;
    int32_t GetEffectiveShadowLevel() const { return m_shadowLevel != 0 ? m_shadowLevel : m_appShadowLevel; }
    int32_t GetEffectivePostRELevel() const { return m_postRELevel != 0 ? m_postRELevel : m_appPostRELevel; }
    int32_t GetEffectiveReflectLevel() const {
        return m_reflectLevel != 0 ? m_reflectLevel : m_appReflectLevel;
    }

    // --- Log file ---
    void OpenLogFile() { m_log.Open(); }
    void CloseLogFile() { m_log.Close(); }
    bool IsLogFileOpen() const { return m_log.IsOpen(); }

    // --- Plain accessors (16-bit setters keep the low 16 bits) ---
    void SetViewportX(int32_t value) { m_viewportX = static_cast<uint16_t>(value); }
    void SetViewportY(int32_t value) { m_viewportY = static_cast<uint16_t>(value); }
    void SetViewportWidth(int32_t value) { m_viewportWidth = static_cast<uint16_t>(value); }
    void SetViewportHeight(int32_t value) { m_viewportHeight = static_cast<uint16_t>(value); }
    uint16_t GetViewportX() const { return m_viewportX; }
    uint16_t GetViewportY() const { return m_viewportY; }
    uint16_t GetViewportWidth() const { return m_viewportWidth; }
    uint16_t GetViewportHeight() const { return m_viewportHeight; }
    void SetResWidth(int32_t value) { m_resWidth = static_cast<uint16_t>(value); }
    void SetResHeight(int32_t value) { m_resHeight = static_cast<uint16_t>(value); }
    void SetViewportRotation(uint32_t code) { m_viewportRotation = code; }
    uint32_t GetViewportRotation() const { return m_viewportRotation; }
    void SetFailSafeForced(bool forced) { m_failSafeForced = forced; }
    void SetRenderFallback(bool fallback) { m_renderFallback = fallback; }
    bool GetRenderFallback() const { return m_renderFallback; }
    void SetAllowExperimentalRenderer(bool allow) { m_allowExperimentalRenderer = allow; }
    bool GetAllowExperimentalRenderer() const { return m_allowExperimentalRenderer; }
    void SetRenderLevel(int32_t level) { m_renderLevel = level; }
    void SetAALevel(int32_t level) { m_aaLevel = level; }
    void SetShadowLevel(int32_t level) { m_shadowLevel = level; }
    void SetPostRELevel(int32_t level) { m_postRELevel = level; }
    void SetReflectLevel(int32_t level) { m_reflectLevel = level; }
    int32_t GetAALevel() const { return m_aaLevel; }
    int32_t GetShadowLevel() const { return m_shadowLevel; }
    int32_t GetPostRELevel() const { return m_postRELevel; }
    int32_t GetReflectLevel() const { return m_reflectLevel; }
    void SetAppAALevel(int32_t level) { m_appAALevel = static_cast<int16_t>(level); }
    void SetAppShadowLevel(int32_t level) { m_appShadowLevel = level; }
    void SetAppPostRELevel(int32_t level) { m_appPostRELevel = level; }
    void SetAppReflectLevel(int32_t level) { m_appReflectLevel = level; }
    // Red, green and blue bytes; alpha unchanged.
    void SetClearColor(uint8_t red, uint8_t green, uint8_t blue);
    uint32_t GetClearColor() const { return m_clearColor; }
    void SetDesktopMode(const ClientDisplayMode& mode) { m_desktopMode = mode; }
    const EngineCore::Array<ClientDisplayMode>& GetDisplayModes() const { return m_displayModes; }
    const ClientDisplayMode& GetDesktopMode() const { return m_desktopMode; }
    void SetMusicLevel(int32_t level) { m_musicLevel = level; }
    void SetSoundLevel(int32_t level) { m_soundLevel = level; }
    int32_t GetMusicLevel() const { return m_musicLevel; }
    int32_t GetSoundLevel() const { return m_soundLevel; }
    void SetLogFilePath(const String& path) { m_log.logFilePath = path; }
    void SetUpdatePath(const String& path) { m_log.updatePath = path; }
    const String& GetUpdatePath() const { return m_log.updatePath; }
    void SetShowLog(bool show) { m_log.showLog = show; }
    void SetEmptyCacheOnQuit(bool empty) { m_emptyCacheOnQuit = empty; }
    bool GetEmptyCacheOnQuit() const { return m_emptyCacheOnQuit; }
    uint16_t GetCacheSize() const { return m_cacheSize; }
    void SetDownloadStreams(int32_t count) { m_downloadStreams = static_cast<uint16_t>(count); }
    uint16_t GetDownloadStreams() const { return m_downloadStreams; }

private:
    ClientEngine* m_engine;
    uint16_t m_viewportX;
    uint16_t m_viewportY;
    uint16_t m_viewportWidth;
    uint16_t m_viewportHeight;
    uint16_t m_resWidth;
    uint16_t m_resHeight;
    uint32_t m_viewportRotation;
    bool m_fullscreen;
    bool m_fullscreenAllowed;
    bool m_failSafeForced;
    bool m_renderFallback;
    bool m_allowExperimentalRenderer;
    int32_t m_renderLevel;
    int32_t m_aaLevel;
    int32_t m_shadowLevel;
    int32_t m_postRELevel;
    int32_t m_reflectLevel;
    int16_t m_appAALevel;
    int32_t m_appShadowLevel;
    int32_t m_appPostRELevel;
    int32_t m_appReflectLevel;
    uint32_t m_clearColor;
    EngineCore::Array<ClientDisplayMode> m_displayModes;
    ClientDisplayMode m_desktopMode;
    int32_t m_musicLevel;
    int32_t m_soundLevel;
    ClientLogOutput m_log;
    bool m_emptyCacheOnQuit;
    uint16_t m_cacheSize;
    uint16_t m_downloadStreams;
    String m_configPath;
    EngineCore::IntegerHashTable<uint32_t, 0> m_gameOptions;
};

}  // namespace ClientCore
}  // namespace Nalvora
