// The client engine's construction, start-up, system report and shut-down.
#include "ClientCore/Engine/ClientEngine.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Engine/ClientSystemInfo.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// The memory category of each client service: the network manager counts under Network, the cache manager
// under Cache, the options and the session under the general one.
template <typename T>
constexpr MemoryTag kServiceTag = kMemoryTagNone;
template <>
constexpr MemoryTag kServiceTag<NetworkManager> = kMemoryTagNetwork;
template <>
constexpr MemoryTag kServiceTag<CacheManager> = kMemoryTagCache;

// A client service in an engine block under its category; null when the heap refuses.
template <typename T>
T* NewService() {
    return Memory::New<T>(kServiceTag<T>);
}

template <typename T>
void DeleteService(T*& service) {
    Memory::Delete(kServiceTag<T>, service);
    service = nullptr;
}

void NoticeUnwritableFolder(const String& folder, int error, const char* lost) {
    LogNoticeF(kLogCategoryStartup, "Cannot write in %s (%s): %s", PrintableText(folder).GetBuffer(),
               std::strerror(error), lost);
}

// Whether `inner` is the folder `outer` or lies inside it.
bool IsInFolder(const String& inner, const String& outer) {
    const uint32_t length = outer.GetLength();
    return inner.BeginsWith(outer) &&
           (inner.GetLength() == length || inner.GetBuffer()[length] == '/' || outer.GetBuffer()[length - 1] == '/');
}

// Tells the user, once and before anything is written there, what cannot be kept when the per-user folders
// cannot be written (a read-only or full file system): the player folder holds the log and the settings, the
// home folder the cache. One line, naming the home folder's, when both fail and the player folder's failure lies
// inside the home folder (the player folder already there or not). True when the player folder can be written.
bool CheckKeptFolders(const String& playerFolder, const String& home) {
    String playerTested;
    String homeTested;
    const int playerError = FileUtils::TestWriteInFolder(playerFolder, playerTested);
    const int homeError = FileUtils::TestWriteInFolder(home, homeTested);
    const char* const kLogGoes = " (the log goes to standard output)";
    if (playerError != 0 && homeError != 0 && IsInFolder(playerTested, homeTested)) {
        String lost("the log, the settings and the cache are not kept");
        lost += kLogGoes;
        NoticeUnwritableFolder(homeTested, homeError, lost.GetBuffer());
        return false;
    }
    if (playerError != 0) {
        String lost("the log and the settings are not kept");
        lost += kLogGoes;
        NoticeUnwritableFolder(playerTested, playerError, lost.GetBuffer());
    }
    if (homeError != 0) NoticeUnwritableFolder(homeTested, homeError, "the cache is not kept");
    return playerError == 0;
}

}  // namespace

ClientEngine::ClientEngine()
    : m_state(kClientStateIdle),
      m_kernel(nullptr),
      m_game(nullptr),
      m_networkManager(nullptr),
      m_clientSession(nullptr),
      m_cacheManager(nullptr),
      m_options(nullptr),
      m_window(0),
      m_viewportWindow(0),
      m_viewTop(0),
      m_viewLeft(0),
      m_viewBottom(0),
      m_viewRight(0),
      m_workingDirectory(nullptr),
      m_stopRequested(false),
      m_gameEnded(false),
      m_reloadRequested(true),
      m_clientType(kClientTypeStandalonePlayer),
      m_quitCallback(nullptr),
      m_quitCallbackData(nullptr),
      m_renderFailureCount(0),
      m_playMovieCallback(nullptr),
      m_playMovieCallbackData(nullptr),
      m_stopMovieCallback(nullptr),
      m_stopMovieCallbackData(nullptr),
      m_hudCursorShown(true),
      m_cursorVisible(true),
      m_lastToggleTime(0.0f) {}

bool ClientEngine::Init() {
    m_kernel = Kernel::GetInstance();
    if (m_kernel == nullptr) return false;
    if (!m_kernel->IsInitialized()) m_kernel->Init(1);

    m_renderFailureCount = 0;
    // A peer that closes its socket must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Home folder: the working directory, else (and always for a browser host) the per-user folder.
    String home;
    if (m_workingDirectory == nullptr || m_clientType == kClientTypeBrowserHost) {
        home = GetUserDataFolder();
    } else {
        home = m_workingDirectory;
        if (home.GetBuffer()[home.GetLength() - 1] != '/') home += '/';
    }
    FileUtils::CreateDirectory(home);
    m_kernel->SetHomePath(home);
    // A log file that cannot be written would swallow every line: the log then stays on standard output.
    const bool keepsPlayerFiles = CheckKeptFolders(GetPlayerDataFolder(), home);

    File::SetOpenFileCallback(nullptr, nullptr);
    File::SetCloseFileCallback(nullptr, nullptr);
    m_kernel->SetLaunchPackCallback(&ClientEngine::LaunchPack, this);

    m_options = NewService<ClientOptions>();
    if (m_options == nullptr) return false;
    String logFile = GetPlayerDataFolder();
    logFile += "Q3VLog.txt";
    m_options->SetLogFilePath(keepsPlayerFiles ? logFile : String());
    m_options->SetShowLog(true);
    m_options->SetEngine(this);
    String configFile = GetPlayerDataFolder();
    configFile += "Q3VClient.cfg";
    m_options->SetConfigFile(configFile);

    if (IsStopRequested()) return false;

    m_networkManager = NewService<NetworkManager>();
    if (m_networkManager == nullptr) return false;
    m_clientSession = NewService<ClientSession>();
    if (m_clientSession == nullptr) return false;
    m_networkManager->Initialize(m_kernel, m_clientSession);
    m_clientSession->SetNetworkManager(m_networkManager);
    m_networkManager->SetClientType(m_clientType);

    m_cacheManager = NewService<CacheManager>();
    if (m_cacheManager == nullptr) return false;
    m_cacheManager->RegisterKernelCallbacks(m_networkManager, m_kernel);
    String cacheRoot = m_kernel->GetHomePath();
    cacheRoot += ".cache";
    m_cacheManager->SetCacheFolder(cacheRoot);
    m_cacheManager->SetCurrentEntry(String());
    m_cacheManager->SetEmptyCacheOnQuit(m_options->GetEmptyCacheOnQuit());

    WriteVersionEntry();
    WriteSystemReport();
    return true;
}

void ClientEngine::WriteSystemReport() {
    // Read once for every processor's lines.
    const String cpuInfo = ReadCPUInfo();
    const int32_t processors = CountProcessorsIn(cpuInfo);
    for (int32_t i = 0; i < processors; ++i) {
        Log::MessageF(kLogCategorySystemReport, "Processor %i :", i);
        Log::MessageF(kLogCategorySystemReport, "Processor Type : %s", FindProcessorName(cpuInfo, i).GetBuffer());
        Log::MessageF(kLogCategorySystemReport, "Processor Speed : %s", FindProcessorSpeed(cpuInfo, i).GetBuffer());
    }
    Log::MessageF(kLogCategorySystemReport, "Display Settings : %s", GetDisplaySettingsText().GetBuffer());
    Log::MessageF(kLogCategorySystemReport, "OSVersion : %s", ReadOSVersionSignature().GetBuffer());
    Log::MessageF(kLogCategorySystemReport, "Plugin Version release : %s", kVersionText);
}

void ClientEngine::WriteVersionEntry() {
    if (m_kernel == nullptr || m_kernel->GetClientKind() != 1 || m_clientType != kClientTypeBrowserHost) return;
    const String path = m_options != nullptr ? m_options->GetConfigPath() : String();
    ClientConfigFile file(true, path);
    file.SetString(String("CurrentVersion"), String(kVersionText));
    file.Save();
}

ClientEngine::~ClientEngine() {
    RequestStop();
    if (m_game != nullptr) Unload(false);
    m_packURI.Empty();
    m_configURI.Empty();

    // The cache cancels its transfers in the network manager before its entries go. The session refers to
    // the network manager (and clears the manager's link back): it goes before it.
    DeleteService(m_cacheManager);
    DeleteService(m_clientSession);
    DeleteService(m_networkManager);
    if (m_options != nullptr) WriteVersionEntry();
    // The Kernel stops its worker threads (file manager, decoders), which may still log, before the options
    // close the log file.
    if (m_kernel != nullptr && m_kernel->IsInitialized()) m_kernel->Shutdown();
    if (!m_cursorVisible) RestoreCursor();
    DeleteService(m_options);
    std::free(m_workingDirectory);
    m_workingDirectory = nullptr;
}

void ClientEngine::RequestStop() {
    m_stopRequested = true;
    if (m_kernel != nullptr) m_kernel->RequestShutdown();
}

void ClientEngine::SetClientType(int32_t type) {
    m_clientType = type;
    if (m_networkManager != nullptr) m_networkManager->SetClientType(type);
}

void ClientEngine::SetWorkingDirectory(const char* folder) {
    std::free(m_workingDirectory);
    m_workingDirectory = nullptr;
    if (folder != nullptr && folder[0] != '\0') m_workingDirectory = strdup(folder);
}

void ClientEngine::SetQuitCallback(QuitCallback callback, void* data) {
    m_quitCallback = callback;
    m_quitCallbackData = data;
}

void ClientEngine::SetPlayMovieCallback(PlayMovieCallback callback, void* data) {
    m_playMovieCallback = callback;
    m_playMovieCallbackData = data;
}

void ClientEngine::SetStopMovieCallback(StopMovieCallback callback, void* data) {
    m_stopMovieCallback = callback;
    m_stopMovieCallbackData = data;
}

}  // namespace ClientCore
}  // namespace Nalvora
