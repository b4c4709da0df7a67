// The Kernel instance: construction, the services' slots and the retained members. Creating, starting and
// stopping the services and the engine frame are the engine library's (src/EngineCore/Engine/).
#include "EngineCore/Kernel/Kernel.h"

#include <unistd.h>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Text/StringManager.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// usleep counts microseconds: 100 ms becomes 100000. The product is computed in 32 bits, which
// holds waits of up to 4294967 ms.
void SystemSleep(uint32_t milliseconds) { usleep(milliseconds * 1000u); }

// Removes the first entry equal to the item, keeping the order of the others.
template <typename T>
void RemoveFirst(Array<T*>& list, T* item) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == item) {
            list.RemoveAt(i);
            // Stopping here keeps later duplicates: removing A from [A, B, A] leaves [B, A], so a
            // pointer registered twice has to be unregistered twice. It also ends the loop before
            // it reads on through a list whose indices have just shifted.
            return;
        }
    }
}

}  // namespace

// The null is set before any dynamic initialisation, so a static constructor elsewhere that calls
// GetInstance early still reads null and takes the MakeInstance path.
std::atomic<Kernel*> Kernel::s_instance{nullptr};

Kernel* Kernel::MakeInstance() {
    // The language builds a local static once even when several threads arrive together. The
    // constructor must not call GetInstance: s_instance is still null at that point, so the call
    // would re-enter this initialisation.
    static Kernel instance;
    // Published only after the constructor has returned. The release store pairs with the acquire
    // load in GetInstance, so a thread that sees the pointer also sees the members it leads to.
    s_instance.store(&instance, std::memory_order_release);
    return &instance;
}

// --- KernelServices.h ---

GFXDevice* KernelServices::GetGraphicDevice() { return Kernel::GetInstance()->GetGraphicDevice(); }
// These forwarders read the Kernel's pointer afresh at each call and keep no copy, so the answer
// is null while the service is absent. The first call of one may build the Kernel.
SNDDevice* KernelServices::GetSoundDevice() { return Kernel::GetInstance()->GetSoundDevice(); }
INPDevice* KernelServices::GetInputDevice() { return Kernel::GetInstance()->GetInputDevice(); }
VIDDevice* KernelServices::GetVideoDevice() { return Kernel::GetInstance()->GetVideoDevice(); }
Game* KernelServices::GetCurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }
GameFactory* KernelServices::GetGameFactory() { return Kernel::GetInstance()->GetGameFactory(); }
ObjectFactory* KernelServices::GetObjectFactory() { return Kernel::GetInstance()->GetObjectFactory(); }
ObjectModelFactory* KernelServices::GetObjectModelFactory() { return Kernel::GetInstance()->GetObjectModelFactory(); }
SceneFactory* KernelServices::GetSceneFactory() { return Kernel::GetInstance()->GetSceneFactory(); }

// The thread that makes the first GetInstance call is recorded as the main thread. Members absent
// from this list, such as m_resourceFactory and m_isStopping, take their initial values in the
// class; a new plain pointer or flag needs one or the other, or it starts out indeterminate.
Kernel::Kernel()
    : m_isInitialized(false),
      m_hasRenderFailed(false),
      m_clientKind(1),
      m_embeddedHostFlag(0),
      m_mainThreadID(Thread::GetCurrentThreadID()),
      m_timer(nullptr),
      m_objectFactory(nullptr),
      m_objectModelFactory(nullptr),
      m_sceneFactory(nullptr),
      m_gameFactory(nullptr),
      m_scriptAPI(nullptr),
      m_nativeAPI(nullptr),
      m_graphicDevice(nullptr),
      m_inputDevice(nullptr),
      m_soundDevice(nullptr),
      m_moviePlayer(nullptr),
      m_videoDevice(nullptr),
      m_particleUpdater(nullptr),
      m_oceanUpdater(nullptr),
      m_imageDecoderPool(nullptr),
      m_currentGame(nullptr),
      m_defaultScene(nullptr),
      m_renderer(nullptr),
      m_ownsRenderer(false),
      m_mainRenderTarget(nullptr),
      m_fileManager(nullptr),
      m_ownsFileManager(false),
      m_localizationTable(nullptr),
      m_networkState(nullptr),
      m_locationManager(nullptr),
      m_auxiliaryValue(0),
      m_lastFailedScript(nullptr),
      m_auxiliaryObject(nullptr),
      m_cacheAddFile{nullptr, nullptr},
      m_cacheFileStatus{nullptr, nullptr},
      m_cacheResume{nullptr, nullptr},
      m_cachePause{nullptr, nullptr},
      m_cacheSendStatus{nullptr, nullptr},
      m_cacheWriteFile{nullptr, nullptr},
      m_cacheRemoveFile{nullptr, nullptr},
      m_cacheSendFile{nullptr, nullptr},
      m_cacheEmpty{nullptr, nullptr},
      m_launchPack{nullptr, nullptr},
      m_openURL{nullptr, nullptr},
      m_createServer{nullptr, nullptr},
      m_searchForServers{nullptr, nullptr},
      m_authenticate{nullptr, nullptr},
      m_disconnect{nullptr, nullptr},
      m_sourcePathCallback(nullptr),
      m_stepCallback(nullptr),
      m_renderUser{nullptr, nullptr},
      m_hostValueHook(nullptr),
      m_hostPairHookA(nullptr),
      m_hostPairHookB(nullptr),
      m_hostPairHookUserData(nullptr),
      m_hostCallHook{nullptr, nullptr},
      m_lifecycleObserver(nullptr),
      m_lifecycleObserverUserData(nullptr),
      m_sleep(nullptr) {
    // Statics are destroyed in the reverse order of their construction: the pools must be complete before
    // the Kernel is, so that they are still there when its Strings are freed at exit.
    StringManager::GetInstance();
    // Comes last, when the members behind the CoreHost answers (client kind and roots) have their
    // values.
    CoreHost::Register(this);
}

Kernel::~Kernel() {
    // No Shutdown here: this runs from the static destructors of an exit(), when the statics that the engine's
    // services use may already be gone. A Kernel still initialised then is left as it stands.
    CoreHost::Unregister(this);
    // The Strings are emptied only after Unregister, because GetHomePath and GetAlternativeRoot
    // hand out references to two of them through CoreHost.
    m_restartArgument.Empty();
    m_clientFunctions.Clear();
    m_clientOptions.Clear();
    m_vertexBuffers.Clear();
    m_indexBuffers.Clear();
    m_textures.Clear();
    m_defaultLoadFolder.Empty();
    m_loadFolders.Clear();
    m_homePath.Empty();
    m_alternativeRoot.Empty();
    m_primarySourcePath.Empty();
    m_gameSourcePath.Empty();
}

// --- The current game ---

uint32_t Kernel::GetCurrentGameOption(uint32_t id) const {
    // The null test covers the absence of a current game, and the bound is exclusive: with 10
    // options, id 9 is read and id 10 gives 0. A caller can't tell that 0 from an option whose
    // value is 0.
    return m_currentGameOptions != nullptr && id < m_currentGameOptionCount ? m_currentGameOptions[id] : 0;
}

// --- Retained members ---

void Kernel::SetFileManager(FileManager* fileManager) {
    m_fileManager = fileManager;
    // Every call clears ownership, so code that wants the Kernel to own the manager has to set the
    // flag after calling this. The manager held before is not destroyed here.
    m_ownsFileManager = false;
    FileManager::Install(fileManager);
}

const String& Kernel::GetEnvironmentURL() const {
    // Static because the method answers a reference, which a temporary String would leave
    // dangling.
    static const String kNone;
    return m_networkState ? m_networkState->environmentURL : kNone;
}

bool Kernel::SetEnvironmentURL(const String& url) {
    if (m_networkState == nullptr) return false;
    m_networkState->environmentURL = url;
    return true;
}

void Kernel::SetDefaultScene(Scene* scene) {
    // A null meant to clear the scene is ignored too while not initialised. No reference is taken,
    // so the scene must outlive its stay here.
    if (m_isInitialized) m_defaultScene = scene;
}

void Kernel::SetLastFailedScript(Resource* script) {
    // Needed because the old reference is released before the new one is taken: if the Kernel held
    // the last reference to this same script, Release would destroy it and AddRef would then touch
    // a dead object.
    if (script == m_lastFailedScript) return;
    if (m_lastFailedScript) m_lastFailedScript->Release();
    m_lastFailedScript = script;
    // This reference is the Kernel's own; the caller's is left untouched. A null script just
    // empties the slot.
    if (script) script->AddRef();
}

void Kernel::SetAuxiliaryObject(RefCounter* object) {
    // Guards the release-then-retain order below, as in SetLastFailedScript.
    if (object == m_auxiliaryObject) return;
    if (m_auxiliaryObject) m_auxiliaryObject->Release();
    m_auxiliaryObject = object;
    if (object) object->AddRef();
}

// --- Registration lists ---

void Kernel::UnregisterVertexBuffer(GFXVertexBuffer* buffer) { RemoveFirst(m_vertexBuffers, buffer); }

// The match is by address, scanning from the oldest registration; a pointer that is not in the
// list changes nothing.
void Kernel::UnregisterIndexBuffer(GFXIndexBuffer* buffer) { RemoveFirst(m_indexBuffers, buffer); }

void Kernel::UnregisterTexture(GFXTexture* texture) { RemoveFirst(m_textures, texture); }

// --- Test seams ---

void Kernel::SetLifecycleObserver(LifecycleObserver observer, void* userData) {
    // There is one observer at a time, and a null one silences Notify. The user data is kept as a
    // bare pointer and must stay valid until it is replaced.
    m_lifecycleObserver = observer;
    m_lifecycleObserverUserData = userData;
}

void Kernel::Notify(const char* step) const {
    if (m_lifecycleObserver) m_lifecycleObserver(step, m_lifecycleObserverUserData);
}

void Kernel::Sleep(uint32_t milliseconds) const {
    // The substitute may return at once, so that a wait of kShutdownWaitLimit steps (100 x 100 ms,
    // 10 seconds) need not take real time.
    if (m_sleep) {
        m_sleep(milliseconds);
    } else {
        SystemSleep(milliseconds);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
