// The Kernel's lifecycle: the global set-ups and every service created in a fixed order (Init), the engine
// frame (RunOneFrame), and the waits and the destruction of every service in a fixed order (Shutdown). They
// live in the engine library, above the services they create; the Kernel library holds the services through
// pointers only. The host's client options are taken here too, since taking one asks the game factory whether a game
// is loaded.
#include "EngineCore/Kernel/Kernel.h"

#include <new>

#include "EngineCore/Engine/LocalizationTable.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Images/ImageDecoderPool.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Math/Noise.h"
#include "EngineCore/LowLevel/Core/System/LocationManager.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The named log categories besides 0 ("None"), registered by Init.
const struct {
    int category;
    const char* name;
} kLogCategoryNames[] = {
    {kLogCategoryDebug, "Debug"},         {kLogCategoryRendering, "Rendering"},
    {kLogCategoryLoadSave, "Load/Save"},  {kLogCategoryImportExport, "Import/Export"},
    {kLogCategoryScripting, "Scripting"}, {kLogCategoryGame, "Game"},
    {kLogCategorySound, "Sound"},         {kLogCategoryHUD, "HUD"},
    {kLogCategoryAnimation, "Animation"}, {kLogCategoryNetwork, "Network"},
};

// The memory category of each service, the one its own storage counts under; the timer, the factories, the
// graphic and input devices, the location manager and the localization table count under the general one.
template <typename T>
constexpr MemoryTag kServiceTag = kMemoryTagNone;
template <>
constexpr MemoryTag kServiceTag<SNDDevice> = kMemoryTagSounds;
template <>
constexpr MemoryTag kServiceTag<MOVPlayer> = kMemoryTagMovies;
template <>
constexpr MemoryTag kServiceTag<VIDDevice> = kMemoryTagVideo;
template <>
constexpr MemoryTag kServiceTag<GFXParticleSystemUpdater> = kMemoryTagParticles;
template <>
constexpr MemoryTag kServiceTag<SceneOceanUpdater> = kMemoryTagOcean;
template <>
constexpr MemoryTag kServiceTag<ImageUtils::DecoderPool> = kMemoryTagTextures;
template <>
constexpr MemoryTag kServiceTag<AIScriptAPI> = kMemoryTagAI;
template <>
constexpr MemoryTag kServiceTag<AINativeAPI> = kMemoryTagAI;
template <>
constexpr MemoryTag kServiceTag<FileManager> = kMemoryTagCache;
template <>
constexpr MemoryTag kServiceTag<Kernel::NetworkState> = kMemoryTagNetwork;

// One service, made under its category; null when the allocation fails.
template <typename T>
T* CreateService() {
    return Memory::New<T>(kServiceTag<T>);
}

}  // namespace

// --- Init ---

bool Kernel::Init(int32_t clientKind) {
    if (m_isInitialized) return true;
    m_clientKind = clientKind;
    RunGlobalSetUps();
    CreateServices();

    m_currentGame = nullptr;
    m_currentGameOptions = nullptr;
    m_currentGameOptionCount = 0;
    AIEngine::SetCurrent(nullptr);
    m_defaultScene = nullptr;
    m_mainRenderTarget = nullptr;
    m_renderer = nullptr;
    m_ownsRenderer = false;
    m_auxiliaryValue = 0;
    m_lastFailedScript = nullptr;
    m_auxiliaryObject = nullptr;
    m_homePath.Empty();

    Log::MessageF(kLogCategoryDebug, "Q3VKernel initialized (memory used: %d, main thread ID: %p)",
                  static_cast<int>(Memory::GetAllocatedBytes()), reinterpret_cast<void*>(m_mainThreadID));
    m_isInitialized = true;
    return true;
}

void Kernel::RunGlobalSetUps() {
    CRC32::BuildTable();
    InitMath();
    InitNoiseTables();
    Log::InitCategories();
    System::Initialize();
    for (const auto& entry : kLogCategoryNames) Log::RegisterCategory(entry.category, entry.name);
    for (uint32_t tag = 1; tag <= kMemoryTagLast; ++tag) {
        Memory::RegisterCategory(static_cast<MemoryTag>(tag), Memory::GetStandardCategoryName(static_cast<MemoryTag>(tag)));
    }
    SceneDynamicsManager::InitLibrary();
    Notify("open SceneDynamicsManager");
}

void Kernel::CreateServices() {
    m_timer = CreateService<Timer>();
    Notify("create Timer");
    m_objectFactory = CreateService<ObjectFactory>();
    Notify("create ObjectFactory");
    m_objectModelFactory = CreateService<ObjectModelFactory>();
    Notify("create ObjectModelFactory");
    m_resourceFactory = CreateService<ResourceFactory>();
    if (m_resourceFactory) m_resourceFactory->RegisterEngineKinds();
    Notify("create ResourceFactory");
    m_sceneFactory = CreateService<SceneFactory>();
    Notify("create SceneFactory");
    m_gameFactory = CreateService<GameFactory>();
    Notify("create GameFactory");
    // Constructed only: the host initializes the device when it has a window.
    m_graphicDevice = CreateService<GFXDevice>();
    Notify("create GFXDevice");
    m_inputDevice = CreateService<INPDevice>();
    Notify("create INPDevice");
    m_soundDevice = CreateService<SNDDevice>();
    Notify("create SNDDevice");
    m_moviePlayer = CreateService<MOVPlayer>();
    Notify("create MOVPlayer");
    m_videoDevice = CreateService<VIDDevice>();
    Notify("create VIDDevice");
    m_particleUpdater = CreateService<GFXParticleSystemUpdater>();
    Notify("create GFXParticleSystemUpdater");
    m_oceanUpdater = CreateService<SceneOceanUpdater>();
    Notify("create SceneOceanUpdater");
    m_imageDecoderPool = CreateService<ImageUtils::DecoderPool>();
    ImageUtils::DecoderPool::Install(m_imageDecoderPool);
    Notify("create ImageDecoderPool");
    m_scriptAPI = CreateService<AIScriptAPI>();
    Notify("create AIScriptAPI");
    // Its function table is filled when a game's AI engine registers it.
    m_nativeAPI = CreateService<AINativeAPI>();
    Notify("create AINativeAPI");
    SetFileManager(CreateService<FileManager>());
    m_ownsFileManager = m_fileManager != nullptr;
    Notify("create FileManager");
    m_locationManager = CreateService<LocationManager>();
    Notify("create LocationManager");
    m_localizationTable = CreateService<LocalizationTable>();
    Notify("create LocalizationTable");
    m_networkState = CreateService<NetworkState>();
    if (m_networkState) {
        m_networkState->status = kNetworkStatusNone;
        m_networkState->ResetWords();
    }
    Notify("create NetworkState");
}

// --- Test seams ---

void Kernel::SetResourceFactoryForTests(ResourceFactory* factory) {
    if (factory) factory->RegisterEngineKinds();
    m_resourceFactory = factory;
}

// --- Frame ---

bool Kernel::RunOneFrame() {
    if (!m_isInitialized) return false;
    if (m_isStopping) {
        SetCurrentGame(nullptr);
        if (m_gameFactory) m_gameFactory->StopAllGames();
        return false;
    }
    if (m_timer) m_timer->Update();
    if (m_fileManager) m_fileManager->Update();
    if (m_locationManager) m_locationManager->Update();
    if (m_inputDevice) m_inputDevice->Update();

    bool result = true;
    // The count is read again after each game: a game's step may change the list.
    for (uint32_t i = 0; m_gameFactory && i < m_gameFactory->GetGameCount(); ++i) {
        Game* game = m_gameFactory->GetGameAt(i);
        if (game == nullptr || !game->IsStarted() || game->IsPaused()) continue;
        if (!game->Run()) result = false;
        SetCurrentGame(game);
        Render(false);
        SetCurrentGame(nullptr);
    }
    return result;
}

// --- Shutdown ---

void Kernel::Shutdown() {
    if (!m_isInitialized) return;
    WaitForPendingResources();
    // What each category holds while every service is still alive.
    Memory::LogReport();
    DestroyRenderer();

    m_auxiliaryValue = 0;
    SetLastFailedScript(nullptr);
    SetAuxiliaryObject(nullptr);
    SetCurrentGame(nullptr);
    SetMainRenderTarget(nullptr);
    AIModelInstance::FreeRunningStack();

    if (m_soundDevice) {
        m_soundDevice->Shutdown();
        Notify("shutdown SNDDevice");
    }
    if (m_videoDevice) {
        m_videoDevice->Shutdown();
        Notify("shutdown VIDDevice");
    }
    if (m_graphicDevice) {
        m_graphicDevice->Shutdown();
        Notify("shutdown GFXDevice");
    }

    DestroyServices();

    SceneDynamicsManager::CloseLibrary();
    Notify("close SceneDynamicsManager");
    GFXFont::ReleaseFreeType();
    Notify("close GFXFont");

    m_homePath.Empty();
    m_alternativeRoot.Empty();
    m_primarySourcePath.Empty();
    m_gameSourcePath.Empty();
    m_restartArgument.Empty();
    m_defaultLoadFolder.Empty();
    m_loadFolders.Clear();
    m_clientOptions.Clear();

    // What the services left behind, by category.
    Memory::LogReport();
    System::Shutdown();
    Log::ClearCategories();
    m_isInitialized = false;
    m_isStopping = false;
}

void Kernel::WaitForPendingResources() {
    if (m_resourceFactory == nullptr) return;
    // Decodes that have not started are not worth their time now: their textures stay empty.
    if (m_imageDecoderPool != nullptr) {
        m_imageDecoderPool->DropQueued();
        m_imageDecoderPool->WaitUntilIdle(kShutdownWaitStep * kShutdownWaitLimit);
    }
    uint32_t pending = m_resourceFactory->UpdatePendingResources();
    for (uint32_t wait = 0; pending != 0 && wait < kShutdownWaitLimit; ++wait) {
        Sleep(kShutdownWaitStep);
        pending = m_resourceFactory->UpdatePendingResources();
    }
    if (pending == 0) return;
    // A load that never finishes must not hold the shut-down forever: the wait is given up. The resources
    // still pending are not released, since their decoders may still write into them; the factory's
    // destructor drops its list without releasing them, so they are left alive.
    Log::WarningF(kLogCategoryLoadSave, "Kernel::Shutdown: gave up waiting for %u background resource loads",
                  pending);
}

template <typename T>
void Kernel::DestroyService(T*& service, const char* name) {
    Memory::Delete(kServiceTag<T>, service);
    service = nullptr;
    Notify(name);
}

void Kernel::DestroyServices() {
    // The game factory's destructor dumps its list and destroys the games, which take themselves off the
    // list through GetGameFactory: the pointer stays set until the destructor has run.
    if (m_gameFactory) {
        Memory::Delete(kServiceTag<GameFactory>, m_gameFactory);
        m_gameFactory = nullptr;
    }
    Notify("destroy GameFactory");
    DestroyService(m_timer, "destroy Timer");

    if (m_objectFactory) m_objectFactory->Dump();
    Notify("dump ObjectFactory");
    if (m_objectModelFactory) m_objectModelFactory->Dump();
    Notify("dump ObjectModelFactory");
    if (m_resourceFactory) m_resourceFactory->Dump();
    Notify("dump ResourceFactory");
    if (m_sceneFactory) m_sceneFactory->Dump();
    Notify("dump SceneFactory");

    DestroyService(m_objectFactory, "destroy ObjectFactory");
    DestroyService(m_objectModelFactory, "destroy ObjectModelFactory");
    DestroyService(m_resourceFactory, "destroy ResourceFactory");
    DestroyService(m_sceneFactory, "destroy SceneFactory");
    // With every object gone the registry of their handles gives its storage back.
    ObjectHandleTable::FreeStorage();
    DestroyService(m_scriptAPI, "destroy AIScriptAPI");
    DestroyService(m_nativeAPI, "destroy AINativeAPI");
    DestroyService(m_networkState, "destroy NetworkState");
    DestroyService(m_localizationTable, "destroy LocalizationTable");
    // File stops asking the FileManager before it goes; its destructor stops its worker thread.
    FileManager* ownedFileManager = m_ownsFileManager ? m_fileManager : nullptr;
    SetFileManager(nullptr);
    DestroyService(ownedFileManager, "destroy FileManager");
    DestroyService(m_locationManager, "destroy LocationManager");
    DestroyService(m_oceanUpdater, "destroy SceneOceanUpdater");
    if (ImageUtils::DecoderPool::GetInstalled() == m_imageDecoderPool) ImageUtils::DecoderPool::Install(nullptr);
    DestroyService(m_imageDecoderPool, "destroy ImageDecoderPool");
    DestroyService(m_particleUpdater, "destroy GFXParticleSystemUpdater");
    DestroyService(m_videoDevice, "destroy VIDDevice");
    DestroyService(m_moviePlayer, "destroy MOVPlayer");
    DestroyService(m_inputDevice, "destroy INPDevice");
    DestroyService(m_soundDevice, "destroy SNDDevice");
    DestroyService(m_graphicDevice, "destroy GFXDevice");
}

// --- Client options ---

void Kernel::SetClientOption(const String& name, const String& value) {
    if (m_gameFactory == nullptr || m_gameFactory->GetGameCount() == 0) {
        Log::Warning(kLogCategoryDebug, "Kernel::SetClientOption called while no game is loaded, ignored.");
        return;
    }
    Log::MessageF(kLogCategoryNone, "Client option: %s = %s", PrintableText(name).GetBuffer(),
                  PrintableText(value).GetBuffer());
    // A name already present keeps its first value.
    m_clientOptions.Add(name, value);
}

}  // namespace EngineCore
}  // namespace Nalvora
