// Loading and saving the client's settings, their effective values, the presets and the log file.
#include "ClientCore/Engine/ClientOptions.h"

#include <cstdint>
#include <cstdlib>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Engine/ClientDefaultTexts.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Engine/LocalizationTable.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogFileLimit.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// Kilobytes as bytes, kept below 4 GB (what a 32-bit byte count reaches).
uint32_t KilobytesAsBytes(uint32_t kilobytes) { return kilobytes < (1u << 22) ? kilobytes << 10 : 0xFFFFFC00u; }

// The level when it lies in [0, maximum] (an unsigned comparison: negative values are out of range), else
// the fallback.
int32_t LevelInRange(int32_t value, int32_t maximum, int32_t fallback) {
    return static_cast<uint32_t>(value) <= static_cast<uint32_t>(maximum) ? value : fallback;
}

int32_t Volume(int32_t value) {
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    return magnitude > ClientOptions::kMaxVolume ? ClientOptions::kMaxVolume : static_cast<int32_t>(magnitude);
}

}  // namespace

// --- Log output ---

ClientLogOutput::ClientLogOutput()
    : showLog(false), fileSizeLimitKB(kDefaultLogFileSizeLimitKB), m_logFile(nullptr) {}

ClientLogOutput::~ClientLogOutput() { Close(); }

void ClientLogOutput::Open() {
    if (!showLog || logFilePath.IsEmpty()) return;
    SetLogFileLimit(logFilePath.GetBuffer(), static_cast<unsigned long>(fileSizeLimitKB) << 10);
    // Reopening the same file would truncate the lines logged since it was opened (the start-up report); taking a file
    // refused earlier in the run would cut the log of the player that held it then.
    if (m_logFile != nullptr && m_openPath.Compare(logFilePath) == 0) return;
    if (m_refusedPath.Compare(logFilePath) == 0) return;
    Close();
    const uint32_t slash = logFilePath.FindLastOf("/");
    if (slash != String::kNotFound && slash > 0) FileUtils::CreateDirectory(logFilePath.Left(slash));
    int error = 0;
    m_logFile = OpenLockedLogFile(logFilePath.GetBuffer(), error);
    if (m_logFile != nullptr) m_openPath = logFilePath;
    Log::SetFile(m_logFile);
    // Told after the log has gone to standard output, which then carries the line too.
    if (m_logFile == nullptr) {
        m_refusedPath = logFilePath;
        NoticeLogFileFailure(logFilePath.GetBuffer(), error, "the log goes to standard output");
    }
}

void ClientLogOutput::Close() {
    if (m_logFile == nullptr) return;
    Log::CloseFile();
    m_logFile = nullptr;
    m_openPath.Empty();
}

// --- Options ---

ClientOptions::ClientOptions()
    : m_engine(nullptr),
      m_viewportX(0),
      m_viewportY(0),
      m_viewportWidth(0),
      m_viewportHeight(0),
      m_resWidth(0),
      m_resHeight(0),
      m_viewportRotation(0),
      m_fullscreen(false),
      m_fullscreenAllowed(true),
      m_failSafeForced(false),
      m_renderFallback(false),
      m_allowExperimentalRenderer(false),
      m_renderLevel(2),
      m_aaLevel(0),
      m_shadowLevel(0),
      m_postRELevel(0),
      m_reflectLevel(0),
      m_appAALevel(1),
      m_appShadowLevel(0),
      m_appPostRELevel(0),
      m_appReflectLevel(0),
      m_clearColor(0x000000FFu),
      m_desktopMode{0, 0, 0},
      m_musicLevel(100),
      m_soundLevel(100),
      m_emptyCacheOnQuit(false),
      m_cacheSize(100),
      m_downloadStreams(1) {}

ClientOptions::~ClientOptions() {
    Save(m_configPath, false);
    m_log.Close();
}

void ClientOptions::SetEngine(ClientEngine* engine) {
    m_engine = engine;
    if (engine == nullptr) return;
    // The table finds the system language when a text is asked for: nothing is selected ahead of the texts.
    LocalizationTable* texts = Kernel::GetInstance()->GetLocalizationTable();
    if (texts != nullptr) AddClientDefaultTexts(*texts);
    Array<GFXDisplayMode> modes;
    GFXDisplayMode current = {0, 0, 0, 0};
    GFXDevice::GetDisplayModes(modes, &current);
    m_displayModes.RemoveAll(false);
    for (const GFXDisplayMode& mode : modes) {
        m_displayModes.Add(ClientDisplayMode{mode.width, mode.height, mode.pixelsPerInch});
    }
    if (current.width != 0) m_desktopMode = {current.width, current.height, current.pixelsPerInch};
}

void ClientOptions::SetFullscreen(bool on) {
    m_fullscreen = on;
    if (m_engine == nullptr) return;
    Kernel* kernel = Kernel::GetInstance();
    GameFactory* factory = kernel->IsInitialized() ? kernel->GetGameFactory() : nullptr;
    if (factory != nullptr && factory->GetGameCount() > 0) factory->GetGameAt(0)->SetOption(kOptionFullscreen, on ? 1 : 0, false);
}

void ClientOptions::SetConfigFile(const String& path) {
    m_configPath = path;
    if (!m_configPath.IsEmpty()) Load(m_configPath);
}

bool ClientOptions::Load(const String& path) {
    // The client's numeric keys: the least value each takes, and where the value goes. A value that is not
    // wholly a decimal number within 32 bits, or is below its key's least value, leaves the setting as it was
    // (so a stray "0" from garbage never lifts a limit) and is logged once. Other keys are the Kernel's
    // (PassCustomOptionsToKernel).
    using Apply = void (*)(ClientOptions& options, int32_t value);
    static const struct {
        const char* key;
        int32_t minimum;
        Apply apply;
    } kNumericKeys[] = {
        {"ResWidth", INT32_MIN, [](ClientOptions& o, int32_t v) { o.m_resWidth = static_cast<uint16_t>(v); }},
        {"ResHeight", INT32_MIN, [](ClientOptions& o, int32_t v) { o.m_resHeight = static_cast<uint16_t>(v); }},
        {"RenderLevel", INT32_MIN,
         [](ClientOptions& o, int32_t v) { o.m_renderLevel = LevelInRange(v, kMaxRenderLevel, 2); }},
        {"AALevel", INT32_MIN, [](ClientOptions& o, int32_t v) { o.m_aaLevel = LevelInRange(v, kMaxAALevel, 0); }},
        {"ShadowLevel", INT32_MIN,
         [](ClientOptions& o, int32_t v) { o.m_shadowLevel = LevelInRange(v, kMaxOnOffLevel, 0); }},
        {"PostRELevel", INT32_MIN,
         [](ClientOptions& o, int32_t v) { o.m_postRELevel = LevelInRange(v, kMaxOnOffLevel, 0); }},
        {"ReflectLevel", INT32_MIN,
         [](ClientOptions& o, int32_t v) { o.m_reflectLevel = LevelInRange(v, kMaxOnOffLevel, 0); }},
        {"SoundLevel", INT32_MIN, [](ClientOptions& o, int32_t v) { o.m_soundLevel = Volume(v); }},
        {"MusicLevel", INT32_MIN, [](ClientOptions& o, int32_t v) { o.m_musicLevel = Volume(v); }},
        {"ShowLog", INT32_MIN, [](ClientOptions& o, int32_t v) { o.m_log.showLog = v > 0; }},
        {"EmptyCacheOnQuit", INT32_MIN, [](ClientOptions& o, int32_t v) { o.m_emptyCacheOnQuit = v == 1; }},
        {"ExtractPlugins", INT32_MIN, [](ClientOptions&, int32_t v) { PakFile::SetExtractPlugins(v == 1); }},
        {"ExternalPlugins", INT32_MIN, [](ClientOptions&, int32_t v) { PakFile::SetExternalPlugins(v == 1); }},
        // Off unless a local configuration asks for it: plug-ins from packs are checked strictly.
        {"LenientPluginChecks", INT32_MIN,
         [](ClientOptions&, int32_t v) { PakFile::SetLenientPluginChecks(v == 1); }},
        // Off unless a local configuration asks for it: packs carry their scripts as source text.
        {"AllowCompiledScripts", INT32_MIN,
         [](ClientOptions&, int32_t v) { Script::SetAllowCompiledScripts(v == 1); }},
        {"AllowExperimentalRenderer", INT32_MIN,
         [](ClientOptions& o, int32_t v) { o.m_allowExperimentalRenderer = v == 1; }},
        // The budgets and limits, passed to their owners (0 lifts each one).
        {"ScriptMemoryBudget", 0, [](ClientOptions&, int32_t v) { AIEngine::SetMemoryBudget(uint32_t(v)); }},
        {"ScriptCallTimeBudget", 0, [](ClientOptions&, int32_t v) { AIEngine::SetCallTimeBudget(uint32_t(v)); }},
        {"ScriptLogLinesPerFrame", 0,
         [](ClientOptions&, int32_t v) { AIEngine::SetLogLinesPerFrame(uint32_t(v)); }},
        {"ScriptPatternStepLimit", 0,
         [](ClientOptions&, int32_t v) { AIScriptAPI_String::SetPatternStepLimit(uint32_t(v)); }},
        {"ScriptStringRepLimitKB", 0,
         [](ClientOptions&, int32_t v) { AIScriptAPI_String::SetRepeatLimit(uint32_t(v)); }},
        {"HUDComponentLimit", 0, [](ClientOptions&, int32_t v) { HUDTree::SetComponentLimit(uint32_t(v)); }},
        {"MessageQueueMaxMessages", 0,
         [](ClientOptions&, int32_t v) {
             AIMessageManager::SetQueueLimits(uint32_t(v), AIMessageManager::GetMaxQueuedBytes());
         }},
        {"MessageQueueMaxKB", 0,
         [](ClientOptions&, int32_t v) {
             AIMessageManager::SetQueueLimits(AIMessageManager::GetMaxQueuedMessages(), KilobytesAsBytes(uint32_t(v)));
         }},
        {"LogFileSizeLimit", 0, [](ClientOptions& o, int32_t v) { o.m_log.fileSizeLimitKB = uint32_t(v); }},
        {"KXBINMaxConnections", 0,
         [](ClientOptions&, int32_t v) { KXBINConnectionManager::SetMaxAcceptedConnections(uint32_t(v)); }},
        {"HTTPResponseTimeLimit", 0,
         [](ClientOptions&, int32_t v) { HTTPConnectionManager::SetResponseTimeLimit(uint32_t(v)); }},
        {"DownloadMemoryMaxKB", 0,
         [](ClientOptions&, int32_t v) { CacheManager::SetMemoryItemLimit(KilobytesAsBytes(uint32_t(v))); }},
        {"CacheFolderMaxMB", 0,
         [](ClientOptions&, int32_t v) { CacheManager::SetFolderSizeLimit(uint64_t(v) << 20); }},
    };
    ClientConfigFile file(true, path.IsEmpty() ? m_configPath : path);
    // Values refused, told once the log is open so that they reach its file as well as the user.
    Array<String> ignored;
    for (uint32_t i = 0; i < file.GetCount(); ++i) {
        const String& key = file.GetEntryAt(i).key;
        if (key.EqualsText("UpdatePath")) {
            String text;
            file.GetString(key, text);
            m_log.updatePath = text;
            continue;
        }
        // A key that occurs twice takes the first one's value.
        for (const auto& numeric : kNumericKeys) {
            if (!key.EqualsText(numeric.key)) continue;
            int32_t value = 0;
            if (file.GetInt(key, value) && value >= numeric.minimum) {
                numeric.apply(*this, value);
            } else {
                String text;
                file.GetString(key, text);
                String line;
                line.Format("Setting %s ignored: '%s' is not a number it can take.", numeric.key,
                            PrintableText(text).GetBuffer());
                ignored.Add(line);
            }
            break;
        }
    }
    if (file.GetCount() == 0 && path.IsEmpty()) return false;
    m_log.Open();
    for (const String& line : ignored) LogNotice(kLogCategoryNone, line.GetBuffer());
    return true;
}

void ClientOptions::Save(const String& path, bool create) {
    if (!create && path.IsEmpty()) return;
    ClientConfigFile file(true, path.IsEmpty() ? m_configPath : path);
    // Without create, an absent or empty file is never created by saving.
    if (!create && file.GetCount() == 0) return;
    file.SetInt(String("ResWidth"), GetEffectiveResWidth());
    file.SetInt(String("ResHeight"), GetEffectiveResHeight());
    file.SetInt(String("RenderLevel"), GetEffectiveRenderLevel());
    file.SetInt(String("AALevel"), m_aaLevel);
    file.SetInt(String("ShadowLevel"), m_shadowLevel);
    file.SetInt(String("PostRELevel"), m_postRELevel);
    file.SetInt(String("ReflectLevel"), m_reflectLevel);
    file.SetInt(String("MusicLevel"), m_musicLevel);
    file.SetInt(String("SoundLevel"), m_soundLevel);
    file.SetInt(String("EmptyCacheOnQuit"), m_emptyCacheOnQuit ? 1 : 0);
    file.SetInt(String("CacheSize"), m_cacheSize);
    file.Save();
}

void ClientOptions::PassCustomOptionsToKernel(const String& path) {
    // The client's own keys and the entry point's window keys stay here; everything else is the Kernel's.
    static const char* const kKeptKeys[] = {
        "AALevel",     "ResWidth",        "ResHeight",        "RenderLevel",     "PostRELevel", "ShadowLevel",
        "ReflectLevel", "SoundLevel",     "MusicLevel",       "ShowLog",         "EmptyCacheOnQuit",
        "WindowResWidth", "WindowResHeight", "Fullscreen",    "UpdatePath",      "ExtractPlugins",
    };
    ClientConfigFile file(true, path.IsEmpty() ? m_configPath : path);
    Kernel* kernel = Kernel::GetInstance();
    for (uint32_t i = 0; i < file.GetCount(); ++i) {
        const ClientConfigFile::Entry& entry = file.GetEntryAt(i);
        bool kept = false;
        for (const char* key : kKeptKeys) kept = kept || entry.key.EqualsText(key);
        // The identifier salt is the client's setting: it goes to the system, never to the scripts.
        if (entry.key.EqualsText("DeviceIdentifierSalt")) {
            System::SetIdentifierSalt(entry.value.GetBuffer());
            kept = true;
        }
        if (!kept) kernel->SetClientOption(String(entry.key), String(entry.value));
    }
}

void ClientOptions::SetGameOption(uint32_t id, uint32_t value) {
    uint32_t index;
    if (m_gameOptions.Find(id, index)) {
        m_gameOptions.GetValueAt(index) = value;
        return;
    }
    m_gameOptions.Add(id, value);
}

uint16_t ClientOptions::GetEffectiveResWidth() const {
    const uint16_t desktop = m_desktopMode.width;
    if (m_resWidth == 0) return desktop;
    if (desktop != 0 && m_resWidth > desktop) return desktop;
    return m_resWidth;
}

uint16_t ClientOptions::GetEffectiveResHeight() const {
    const uint16_t desktop = m_desktopMode.height;
    if (m_resHeight == 0) return desktop;
    if (desktop != 0 && m_resHeight > desktop) return desktop;
    return m_resHeight;
}

int32_t ClientOptions::GetEffectiveRenderLevel() const {
    if (m_renderFallback) return 0;
    if (m_failSafeForced) return m_renderLevel > 1 ? 1 : m_renderLevel;
    return m_renderLevel;
}

int32_t ClientOptions::GetEffectiveAALevel() const {
    if (m_appAALevel == -1) {
        Log::MessageF(kLogCategoryNone, "Antialias disabled to enable Post Render Effects based on Zbuffer.");
        return 1;
    }
    return m_aaLevel != 0 ? m_aaLevel : m_appAALevel;
}

void ClientOptions::SetClearColor(uint8_t red, uint8_t green, uint8_t blue) {
    m_clearColor = (static_cast<uint32_t>(red) << 24) | (static_cast<uint32_t>(green) << 16) |
                   (static_cast<uint32_t>(blue) << 8) | (m_clearColor & 0xFFu);
}

}  // namespace ClientCore
}  // namespace Nalvora
