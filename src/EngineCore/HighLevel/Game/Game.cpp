// The game's life, lifecycle (start, stop, pause, resume and their reset), application events, identity,
// users, scenes, runtime objects, overlay movie, plug-in events and host callbacks.
#include "EngineCore/HighLevel/Game/Game.h"

#include <cmath>
#include <new>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Display ascending, then render priority descending, then user id ascending, all unsigned.
bool RendersBefore(const GamePlayer* a, const GamePlayer* b) {
    // Each test decides only when the values differ; a tie falls through to the next. On display
    // 0, user 5 with priority 200 comes before user 2 with priority 100; with equal priorities
    // user 2 comes first. A user on display 1 comes after both, whatever its priority.
    if (a->GetDisplay() != b->GetDisplay()) return a->GetDisplay() < b->GetDisplay();
    if (a->GetRenderPriority() != b->GetRenderPriority()) return a->GetRenderPriority() > b->GetRenderPriority();
    return a->GetUserID() < b->GetUserID();
}

// The key of the scene table is a checksum of the name, so LoadScene can tell from the name alone
// that a scene is already there. Two names with the same checksum would count as one scene, and
// the second would not be loaded.
uint32_t SceneKey(const String& name) { return CRC32::Compute(name.GetLength(), name.GetBuffer(), 0); }

// The session event of every id of the table to every local user's models, never a user's own id; then the
// table is emptied (storage kept).
template <typename IDTable, typename UserList>
void SendSessionEvents(IDTable& ids, const UserList& users, const char* handlerName) {
    if (ids.GetCount() == 0) return;
    for (uint32_t u = 0; u < users.GetCount(); ++u) {
        GamePlayer* user = users[u];
        for (uint32_t i = 0; i < ids.GetCount(); ++i) {
            const uint32_t id = ids.GetKeyAt(i);
            // With ids 1 and 2 waiting and local users 1 and 2, user 1 hears of 2 and user 2 hears
            // of 1.
            if (id != user->GetUserID()) user->SendEngineEvent(handlerName, id);
        }
    }
    // Emptied only after the outer loop, so that each user sees the whole table. With no local
    // user the waiting ids are dropped without an event.
    ids.Clear(false);
}

// Moves the id's entry of the table to the other id (when present).
template <typename IDTable>
void MoveID(IDTable& ids, uint32_t oldID, uint32_t newID) {
    // Remove tells whether the id was waiting; an id that was not there must not be added, or an
    // event would go out for a user that neither entered nor left.
    if (ids.Remove(oldID)) ids.Add(newID, newID);
}

}  // namespace

Game::FrameClock Game::s_frameClock = nullptr;
Game::FrameSleep Game::s_frameSleep = nullptr;

// --- Construction and destruction ---

Game::Game()
    : m_started(false),
      m_paused(false),
      m_restartRequested(false),
      m_quitRequested(false),
      m_messageManager(nullptr),
      m_aiEngine(nullptr),
      m_localUserID(0),
      m_nextRuntimeObjectID(kFirstRuntimeObjectID),
      m_userMainObjectModel(nullptr),
      m_userMainCameraModel(nullptr),
      m_frameTime(kInitialFrameTime),
      m_averageFrameTime(kInitialFrameTime),
      m_totalFrameTime(0.0f),
      m_minFrameTime(kDefaultMinFrameTime),
      m_maxFrameTime(kDefaultMaxFrameTime),
      m_frameTimeFactor(1.0f),
      m_frameCount(0),
      m_gameID(0),
      m_overlayMovie(nullptr),
      m_fileFlavour(static_cast<uint8_t>(Kernel::GetInstance()->GetDefaultResourceFileFlavour())),
      m_gameIDFlags(0),
      m_frameFlags(0),
      m_audioListenerObject(nullptr),
      m_userSceneChanged(nullptr),
      m_userSceneChangedData(nullptr),
      m_sceneReleased(nullptr),
      m_sceneReleasedData(nullptr),
      m_writeUserFile(nullptr),
      m_writeUserFileData(nullptr),
      m_quit(nullptr),
      m_quitData(nullptr),
      m_playOverlayMovie(nullptr),
      m_playOverlayMovieData(nullptr),
      m_stopOverlayMovie(nullptr),
      m_stopOverlayMovieData(nullptr),
      m_optionChanged(nullptr),
      m_optionChangedData(nullptr),
      m_nativePluginsRegistered(false) {
    Kernel* kernel = Kernel::GetInstance();
    m_pluginsFolder = kernel->GetHomePath();
    m_pluginsFolder += "Plugins/";

    // Either allocation may give null, and the constructor cannot report it. That is why the
    // methods test m_messageManager and m_aiEngine before they use them.
    m_messageManager = Memory::New<AIMessageManager>(kMemoryTagMessages);
    m_aiEngine = Memory::New<AIEngine>(kMemoryTagAI);
    if (m_aiEngine) {
        m_aiEngine->RegisterScriptAPI(kernel->GetScriptAPI());
        m_aiEngine->SetNativeAPI(kernel->GetNativeAPI());
    }

    // Zeroed before the defaults are applied, so that an option ApplyDefaultOptions does not set
    // reads as 0 and not as leftover memory.
    for (uint32_t& word : m_options) word = 0;
    ApplyDefaultOptions();

    // Without a client host the data root is where the pack's files lie.
    if (kernel->GetClientKind() == 0) m_packFolder = kernel->GetHomePath();
}

Game::~Game() {
    const float average = m_averageFrameTime;
    // An average of 0.02 is logged as 50. An average below a millionth is logged as 0, which
    // avoids a division by zero.
    const double fps = std::fabs(average) < 0.000001f ? 0.0 : 1.0 / static_cast<double>(average);
    Log::MessageF(kLogCategoryNone, "Average FPS : %f", fps);

    // The content goes while the message manager still exists, because NotifyObjectDestroyed
    // clears a destroyed object's references from it.
    ReleaseContent();
    // These tables are emptied after the content: DestroyPlayer, run by ReleaseContent, may just
    // have put ids into the leave table.
    m_usersEnteredSession.Clear();
    m_usersLeftSession.Clear();
    m_scenesToRelease.Clear();
    m_runtimeObjectsToDestroy.Clear();

    Memory::Delete(kMemoryTagMessages, m_messageManager);
    // Set to null at once, so that the null tests elsewhere hold if something below still reaches
    // the manager through this game.
    m_messageManager = nullptr;
    // Destroying a game always unloads its plug-ins.
    m_nativePluginsRegistered = false;
    UnregisterNativePlugins();

    GameFactory* factory = GetGameFactory();
    if (factory) factory->RemoveGame(this);

    Memory::Delete(kMemoryTagAI, m_aiEngine);
    m_aiEngine = nullptr;
}

// Shared by the destructor and Reload. Users go first and scenes last: DestroyPlayer takes each
// user out of its scene, looks scenes up by id and destroys the user's main object and camera, so
// both tables must still be filled at that point.
void Game::ReleaseContent() {
    StopOverlayMovie();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    ClearAuxiliaryEntries();
    ReleaseKeptModelsAndResources();
    RemoveAllUserAIModels();
    if (m_userMainObjectModel) m_userMainObjectModel->Release();
    m_userMainObjectModel = nullptr;
    if (m_userMainCameraModel) m_userMainCameraModel->Release();
    m_userMainCameraModel = nullptr;
    SetAudioListenerObject(nullptr);
    ReleaseScenes();
}

void Game::ReleaseScenes() {
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        // Each entry owns the reference that LoadScene got from the scene factory; it is given
        // back here, before the table forgets the pointer.
        Scene* scene = m_scenes.GetValueAt(i).scene;
        if (scene) scene->Release();
    }
    m_scenes.Clear();
}

bool Game::Reload() {
    ReleaseContent();
    // ReleaseContent does not empty these three lists itself, so they are cleared here, and Load
    // starts without the names of the earlier content.
    m_referencedResources.Clear();
    m_referencedModels.Clear();
    m_referencedNativePlugins.Clear();
    UnregisterNativePlugins();
    return Load();
}

// --- Lifecycle ---

bool Game::Start() {
    // A running or paused game is only marked as running: its users, objects and scenes stay as
    // they are. The full start below is for a stopped game.
    if (m_started || m_paused) {
        m_started = true;
        m_paused = false;
        return true;
    }
    // Reset also puts the local user id back to 0, so the user created below is user 0 and gets
    // the models, objects and variables that CreatePlayer keeps for the local user.
    if (!Reset()) return false;

    Kernel* kernel = Kernel::GetInstance();
    // Set before the plug-ins are registered and the user is created, so that code run by those
    // steps already reads this start's argument from the Kernel.
    kernel->SetRestartArgument(m_restartArgument);
    try {
        // A plug-in that cannot be registered costs only a warning; the start goes on.
        if (!RegisterNativePlugins()) {
            Log::Warning(kLogCategoryGame, "Could not register all referenced native plugins !");
        }
        GamePlayer* user = CreatePlayer(m_localUserID, kRuntimeObjectFlag, kRuntimeObjectFlag);
        // Without a user this block is skipped, but the plug-in event still goes out.
        if (user) {
            for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
                Scene* scene = m_scenes.GetValueAt(i).scene;
                if (scene) scene->Reinitialize();
            }
            if (user->GetHUDTree()) user->GetHUDTree()->Clear();
            if (user->GetAIController()) user->GetAIController()->ResetAll();
        }
        // The Kernel's current game is set just around the event and taken back after it. Each
        // path that sets it must also clear it, the catch block included.
        kernel->SetCurrentGame(this);
        SendPluginEvent(kPluginEventGameStarted);
        kernel->SetCurrentGame(nullptr);
    } catch (...) {
        Log::Error(kLogCategoryDebug, "Unhandled exception... engine stopped.");
        // The reference taken for the plug-in event must not outlive the failed start.
        kernel->SetCurrentGame(nullptr);
        // Reset left both state flags false, so the game still counts as stopped, and a later
        // Start begins with a new Reset.
        return false;
    }
    m_started = true;
    m_paused = false;
    return true;
}

void Game::Stop() {
    // A stopped game has nothing to end, so a second Stop sends no quit events.
    if (!m_started && !m_paused) return;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetCurrentGame(this);
    StopOverlayMovie();
    // Messages still waiting are dropped first, so that the flush below handles only what is
    // queued from here on.
    if (m_messageManager) m_messageManager->Clear();
    SendApplicationMessage("onApplicationWillQuit");
    // The quit handlers run now, before the game goes.
    if (m_messageManager) m_messageManager->Flush();
    // Sent before Reset, which unregisters the plug-ins; after it they could no longer hear that
    // the game stopped.
    SendPluginEvent(kPluginEventGameStopped);
    kernel->SetCurrentGame(nullptr);

    SNDDevice* sound = kernel->GetSoundDevice();
    // Pause muted and suspended the device. A paused game that stops never reaches Resume, so the
    // device is woken here, in the reverse order: first resumed, then unmuted.
    if (m_paused && kernel->GetClientKind() == 0 && sound) {
        sound->Suspend(false);
        sound->Mute(false);
    }
    // Reset clears the state flags itself; the other branch has to do it by hand.
    if (!kernel->IsStopping()) {
        Reset();
    } else {
        // The game is about to be destroyed, so its content stays; but it no longer runs, so that the
        // Kernel's stopping frames, which stop every game each time, send the quit events only once.
        m_started = false;
        m_paused = false;
    }
}

// Brings the game back to the state before its first start. The scene table, the variables and the
// user models are not emptied here: scenes are cleared in place and models are loaded again. The
// result is always true, also when a model fails to load, since those results are not looked at.
bool Game::Reset() {
    m_frameTimer.Reset();
    // Only this one bit is cleared and the other frame flags stay. The cast is needed because the
    // operators work on int.
    m_frameFlags = static_cast<uint8_t>(m_frameFlags & ~kFrameFlagUseAverage);
    m_frameTimeSamples.SetCapacity(kDefaultFrameTimeSampleCount);

    Kernel* kernel = Kernel::GetInstance();
    kernel->SetCurrentGame(this);
    // Waiting messages go before the users and objects they may refer to are destroyed.
    if (m_messageManager) m_messageManager->Clear();
    StopOverlayMovie();
    if (kernel->GetMoviePlayer()) kernel->GetMoviePlayer()->StopPlatformOverlay();
    if (kernel->GetSoundDevice()) kernel->GetSoundDevice()->Reset();
    if (kernel->GetVideoDevice()) kernel->GetVideoDevice()->ReleasePixelMapTarget();

    // Users before runtime objects, as in ReleaseContent: DestroyPlayer looks up the user's main
    // object and camera and destroys those that are runtime objects.
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    ReleaseKeptModelsAndResources();
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        Scene* scene = m_scenes.GetValueAt(i).scene;
        if (scene == nullptr) continue;
        scene->ReleasePreloadedResources(true);
        // The scene is emptied but keeps its entry and its reference, so Start can reinitialize it
        // without a new LoadScene.
        scene->Clear();
    }
    UnregisterNativePlugins();
    // Destroying the users above may have filled the leave table; without this the next session
    // could announce users of the last one.
    m_usersEnteredSession.Clear(false);
    m_usersLeftSession.Clear(false);

    if (m_aiEngine) m_aiEngine->Reset();
    // The models are loaded again into the same objects, so the pointers and references held in
    // m_userAIModels stay valid.
    for (AIModel* model : m_userAIModels) model->Reload();
    if (m_userMainObjectModel) m_userMainObjectModel->Load();
    if (m_userMainCameraModel) m_userMainCameraModel->Load();

    // The listener may be an object destroyed above that now lives only through this reference, so
    // the reference is given back.
    SetAudioListenerObject(nullptr);
    if (kernel->GetFileManager()) kernel->GetFileManager()->ClearAll();
    kernel->SetCurrentGame(nullptr);

    m_started = false;
    m_paused = false;
    m_minFrameTime = kDefaultMinFrameTime;
    m_maxFrameTime = kDefaultMaxFrameTime;
    m_totalFrameTime = 0.0f;
    m_frameTimeFactor = 1.0f;
    // Pause and Resume read this count: at 0, before a frame has run, they send neither
    // application messages nor plug-in events.
    m_frameCount = 0;
    m_localUserID = 0;
    return true;
}

void Game::Pause() {
    // Only a running game can pause; a second Pause would mute the sound and send the events
    // again.
    if (!m_started || m_paused) return;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetCurrentGame(this);
    if (!m_overlayMovieName.IsEmpty()) PauseOverlayMovie(true);
    if (m_frameCount != 0) {
        SendApplicationMessage("onApplicationWillPause");
        // Delivered at once, and before the flags change below, so the handlers still run in a
        // game marked as running.
        if (m_messageManager) m_messageManager->Flush();
    }
    m_started = false;
    m_paused = true;
    if (kernel->GetGraphicDevice()) kernel->GetGraphicDevice()->FlushDriver(true);
    SNDDevice* sound = kernel->GetSoundDevice();
    if (sound) {
        // Muted before it is suspended; Resume undoes the two steps in the reverse order.
        sound->Mute(true);
        sound->Suspend(true);
    }
    // Unlike the application message, the plug-in event goes out when the game is already marked
    // paused and the sound is silent.
    if (m_frameCount != 0) SendPluginEvent(kPluginEventGamePaused);
    kernel->SetCurrentGame(nullptr);
}

bool Game::Resume() {
    // A game that is neither running nor paused has nothing to resume and gets a full start, with
    // its Reset. A game already running is not turned away and goes through the steps below.
    if (!m_started && !m_paused) return Start();
    m_started = true;
    m_paused = false;
    // The value passed is the one the option already holds, so the setting itself does not change
    // here.
    SetOption(kOptionViewportRotation, m_options[kOptionViewportRotation], true);
    Kernel* kernel = Kernel::GetInstance();
    SNDDevice* sound = kernel->GetSoundDevice();
    if (sound) {
        sound->Suspend(false);
        sound->Mute(false);
    }
    MOVPlayer* player = kernel->GetMoviePlayer();
    // Pause needs only a movie name, because PauseOverlayMovie tests for a platform overlay
    // itself; the same test here just saves the call.
    if (!m_overlayMovieName.IsEmpty() && player && player->HasPlatformOverlay()) PauseOverlayMovie(false);
    if (m_frameCount != 0) {
        SendPluginEvent(kPluginEventGameResumed);
        // Queued: the next frame's flush delivers it.
        SendApplicationMessage("onApplicationHasResumed");
    }
    return true;
}

const String& Game::GetKernelRestartArgument() const { return Kernel::GetInstance()->GetRestartArgument(); }

// --- Events ---

void Game::SendApplicationMessage(const char* handlerName) {
    for (uint32_t i = 0; i < m_localPlayers.GetCount(); ++i) {
        GamePlayer* user = m_localPlayers[i];
        // The handler calls go to the user's running AI model instances that have the handler; users run no
        // AI model instance before the AI engine runs them, so no message is queued yet.
        Log::MessageF(kLogCategoryGame, "Sent application message: %s to user: %d", handlerName,
                      static_cast<int>(user->GetUserID()));
    }
}

// --- Identity and paths ---

String Game::GetUniqueIdentifier() const {
    String text;
    // The id enters the hash as text after the salt. For 0x1234 the format gives "0x00001234"; for
    // 0 it gives "00000000", because printf adds no prefix to a zero. A change of the format would
    // change every identifier.
    text.Format("%s%#.8x", System::GetIdentifierSalt(), m_gameID);
    return Crypto::MD5Hex(text);
}

void Game::SetGameID(uint32_t id, const String& info, uint8_t flags) {
    m_gameID = id;
    m_gameIDInfo = info;
    m_gameIDFlags = flags;
}

void Game::SetPackPath(const String& path) {
    m_packPath = path;
    // Both kinds of separator become '/', so the search below has to look for only one.
    m_packPath.ReplaceChar('\\', '/');
    const char* text = m_packPath.GetBuffer();
    uint32_t end = 0;
    for (uint32_t i = 0; i < m_packPath.GetLength(); ++i) {
        // Keeps the position just past the last slash seen. "Data\Packs\game.pak" has slashes at 4
        // and 10, so end is 11 and the folder is "Data/Packs/", with its slash.
        if (text[i] == '/') end = i + 1;
    }
    // An end of 0 means the path has no slash: the pack lies in the current folder, and "./" keeps
    // the rule that the folder ends with a slash.
    m_packFolder = end == 0 ? String("./") : m_packPath.Left(end);
}

GameFactory* Game::GetGameFactory() const { return Kernel::GetInstance()->GetGameFactory(); }

// --- What the game file names ---

bool Game::AddUserAIModel(AIModel* model) {
    if (model == nullptr) return false;
    for (AIModel* present : m_userAIModels) {
        // The list holds each model once, so RemoveAllUserAIModels gives back exactly one
        // reference for each.
        if (present == model) return false;
    }
    if (m_userAIModels.Add(model) == Array<AIModel*, kMemoryTagAI>::kInvalidIndex) return false;
    // The reference is taken only once the model is stored; the refusals above leave the caller's
    // model untouched.
    model->AddRef();
    return true;
}

void Game::SetUserMainObjectModel(ObjectModel* model) {
    // The new model is referenced before the old one is released. If both are the same model, the
    // other order could destroy it in between. Null just clears the field.
    if (model) model->AddRef();
    if (m_userMainObjectModel) m_userMainObjectModel->Release();
    m_userMainObjectModel = model;
}

void Game::SetUserMainCameraModel(ObjectModel* model) {
    // Same order as for the main object model, for the same reason.
    if (model) model->AddRef();
    if (m_userMainCameraModel) m_userMainCameraModel->Release();
    m_userMainCameraModel = model;
}

void Game::RemoveAllUserAIModels() {
    for (AIModel* model : m_userAIModels) model->Release();
    m_userAIModels.Clear();
}

void Game::AddNativePluginReference(const String& name) {
    for (const String& present : m_referencedNativePlugins) {
        // CompareHashKeys returns 0 for equal names. A name already listed is ignored, so each
        // plug-in is listed once.
        if (CompareHashKeys(present, name) == 0) return;
    }
    m_referencedNativePlugins.Add(name);
}

bool Game::IsNativePluginReferenced(const String& name) const {
    for (const String& present : m_referencedNativePlugins) {
        if (CompareHashKeys(present, name) == 0) return true;
    }
    return false;
}

void Game::RemoveNativePluginReferenceAt(uint32_t index) { m_referencedNativePlugins.RemoveAt(index); }

void Game::RemoveNativePluginReference(const String& name) {
    for (uint32_t i = 0; i < m_referencedNativePlugins.GetCount(); ++i) {
        if (CompareHashKeys(m_referencedNativePlugins[i], name) == 0) {
            m_referencedNativePlugins.RemoveAt(i);
            // Names are listed only once, so the first match is the only one, and the walk ends
            // before the shifted indices matter.
            return;
        }
    }
}

void Game::AddAuxiliaryEntryA(uint8_t first, uint8_t second, uint32_t third, uint32_t fourth) {
    AuxiliaryEntryA entry = {first, second, 0, third, fourth};
    m_auxiliaryEntriesA.Add(entry);
}

void Game::AddAuxiliaryEntryB(uint8_t kind, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4) {
    AuxiliaryEntryB entry = {kind, {0, 0, 0}, {value1, value2, value3, value4}};
    m_auxiliaryEntriesB.Add(entry);
}

// --- Variables ---

AIVariable* Game::FindVariable(const String& name) {
    uint32_t index;
    // The pointer leads into the table's own storage, so it should not be kept across an addition
    // or a removal. Null means that there is no such variable.
    return m_variables.Find(name, index) ? &m_variables.GetValueAt(index) : nullptr;
}

AIVariable* Game::FindOrAddVariable(const String& name) {
    uint32_t index;
    if (!m_variables.Find(name, index)) {
        // AddEmpty does not give the new entry's index, so the name is looked up a second time.
        // Only a real addition marks the game as modified; finding a variable does not.
        if (!m_variables.AddEmpty(name) || !m_variables.Find(name, index)) return nullptr;
        SetModified(true);
    }
    return &m_variables.GetValueAt(index);
}

AIVariable* Game::SetVariable(const String& name, const AIVariable& value) {
    uint32_t index;
    if (m_variables.Find(name, index)) {
        // An existing variable is overwritten in place and keeps its entry. The game is marked
        // modified even when the new value equals the old one.
        m_variables.GetValueAt(index).CopyFrom(value);
    } else {
        if (!m_variables.Add(name, value) || !m_variables.Find(name, index)) return nullptr;
    }
    SetModified(true);
    return &m_variables.GetValueAt(index);
}

bool Game::RemoveVariable(const String& name) {
    // Removing an unknown name changes nothing, so the game is not marked as modified.
    if (!m_variables.Remove(name)) return false;
    SetModified(true);
    return true;
}

void Game::RemoveVariableAt(uint32_t index) {
    if (index >= m_variables.GetCount()) return;
    m_variables.RemoveAt(index);
    SetModified(true);
}

void Game::RemoveAllVariables() {
    m_variables.Clear(false);
    SetModified(true);
}

void Game::CopyVariablesToPlayer(GamePlayer* user) {
    // Cleared first, so that a variable the user has and the game does not is gone afterwards
    // instead of mixing with the game's set.
    user->ClearEnvironment();
    for (uint32_t i = 0; i < m_variables.GetCount(); ++i) {
        user->SetEnvironmentVariable(m_variables.GetKeyAt(i), m_variables.GetValueAt(i));
    }
}

// --- Scenes ---

Scene* Game::FindScene(uint32_t sceneID) const {
    uint32_t index;
    // Null stands both for an unknown id and for an entry without a scene.
    return m_scenes.Find(sceneID, index) ? m_scenes.GetValueAt(index).scene : nullptr;
}

void Game::LoadScene(const String& name, uint32_t flags) {
    const uint32_t key = SceneKey(name);
    uint32_t index;
    // A scene already in the table is neither loaded again nor given the new flags.
    if (m_scenes.Find(key, index)) return;
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    Scene* scene = factory ? factory->LoadScene(name, Kernel::GetInstance()->GetRestartArgument()) : nullptr;
    if (scene == nullptr) return;
    // The table takes over the reference that came with the loaded scene. When the entry cannot be
    // added, nobody else holds that reference, so it is released here.
    if (!m_scenes.Add(key, SceneRef{scene, flags})) scene->Release();
}

const char* Game::GetSceneNameAt(uint32_t index) const {
    if (index >= m_scenes.GetCount() || m_scenes.GetValueAt(index).scene == nullptr) return nullptr;
    return m_scenes.GetValueAt(index).scene->GetName().GetBuffer();
}

void Game::SetSceneFlagAt(uint32_t index, bool flag) {
    if (index >= m_scenes.GetCount() || m_scenes.GetValueAt(index).scene == nullptr) return;
    uint32_t& flags = m_scenes.GetValueAt(index).flags;
    // Only the optional bit changes. Set, it lets LoadAllScenes succeed although this scene fails
    // to load.
    flags = flag ? (flags | kSceneFlagOptional) : (flags & ~kSceneFlagOptional);
}

bool Game::LoadAllScenes() {
    bool result = true;
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        const SceneRef& entry = m_scenes.GetValueAt(i);
        // Scenes flagged as runtime are left out, and their state does not affect the result.
        if (entry.scene == nullptr || (entry.flags & kSceneFlagRuntime)) continue;
        // Load comes first in the test, so it runs for optional scenes too. A failure does not end
        // the loop: with three scenes of which the first fails, the other two are still loaded and
        // the result is false.
        if (!entry.scene->Load(false) && !(entry.flags & kSceneFlagOptional)) result = false;
    }
    return result;
}

void Game::ClearAllScenes() {
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        Scene* scene = m_scenes.GetValueAt(i).scene;
        if (scene == nullptr) continue;
        scene->ReleasePreloadedResources(true);
        scene->Clear();
    }
}

void Game::AddRunningScene(uint32_t sceneID) {
    for (uint32_t id : m_scenesToRelease) {
        // The list is kept free of duplicates, so a scene reported twice is queued once.
        if (id == sceneID) return;
    }
    m_scenesToRelease.Add(sceneID);
}

bool Game::IsRunningSceneQueued(uint32_t sceneID) const {
    for (uint32_t id : m_scenesToRelease) {
        if (id == sceneID) return true;
    }
    return false;
}

bool Game::IsSceneInUse(uint32_t sceneID) const {
    for (const GamePlayer* user : m_localPlayers) {
        // Only local users count here; a scene where only other users are present is not in use.
        if (user->GetSceneID() == sceneID) return true;
    }
    return false;
}

void Game::ReleaseSceneIfUnused(uint32_t sceneID) {
    Scene* scene = FindScene(sceneID);
    if (scene == nullptr || IsSceneInUse(sceneID)) return;
    // The table is walked from its start; after a removal the same index holds the next object.
    for (uint32_t i = 0; i < m_runtimeObjects.GetCount();) {
        Object* object = m_runtimeObjects.GetValueAt(i);
        const uint32_t count = m_runtimeObjects.GetCount();
        // Objects are matched by their scene pointer. They are destroyed before the scene is
        // cleared below, so none is left pointing into an emptied scene.
        if (object && object->GetScene() == scene) DestroyRuntimeObject(m_runtimeObjects.GetKeyAt(i), false, false);
        // With objects at 0, 1 and 2, removing the one at 0 moves the next to 0 and i stays there.
        // If nothing was removed, also when the destruction did not take place, i moves on, so the
        // loop always ends.
        if (m_runtimeObjects.GetCount() == count) ++i;
    }
    RecomputeNextRuntimeObjectID();
    scene->ReleasePreloadedResources(true);
    scene->Clear();
    // The host is told last, when the scene is already empty; the scene object itself still
    // exists, since the table keeps its reference.
    if (m_sceneReleased) m_sceneReleased(scene, m_sceneReleasedData);
}

// --- Objects ---

Object* Game::GetObject(uint32_t objectID, uint32_t sceneID) const {
    uint32_t index;
    // Scene id 0 selects the game's runtime objects; any other id must belong to a scene that is
    // loaded.
    if (sceneID == 0) return m_runtimeObjects.Find(objectID, index) ? m_runtimeObjects.GetValueAt(index) : nullptr;
    const Scene* scene = FindScene(sceneID);
    if (scene == nullptr || !scene->IsLoaded()) return nullptr;
    return scene->FindObject(objectID);
}

void Game::NotifyObjectDestroyed(Object* object) {
    if (m_messageManager) m_messageManager->ClearObjectReferences(object);
    // All users are walked, not only the local ones, so that no user keeps a pointer to the
    // destroyed object.
    for (uint32_t i = 0; i < m_players.GetCount(); ++i) {
        GamePlayer* user = m_players.GetValueAt(i);
        if (user) user->ClearObjectReferences(object);
    }
}

bool Game::SetAudioListenerObject(Object* object) {
    // The same object returns early, so the release below cannot drop the last reference to the
    // object about to be stored. Null clears the listener.
    if (object == m_audioListenerObject) return true;
    if (m_audioListenerObject) m_audioListenerObject->Release();
    m_audioListenerObject = object;
    if (object) object->AddRef();
    return true;
}

// --- Users ---

GamePlayer* Game::GetPlayer(uint32_t userID) const {
    uint32_t index;
    return m_players.Find(userID, index) ? m_players.GetValueAt(index) : nullptr;
}

GamePlayer* Game::CreatePlayer(uint32_t userID, uint32_t mainObjectID, uint32_t mainCameraID) {
    uint32_t index;
    // The largest id asks for a free one. With users 0, 1 and 3 the search starts at 3, finds it
    // taken and gives 2.
    if (userID == 0xFFFFFFFFu) {
        // Among the n + 1 ids 0..n at least one is free.
        userID = m_players.GetCount();
        while (userID > 0 && m_players.Find(userID, index)) --userID;
    }
    // A known id returns its user as it is: no models are added again and no second enter event is
    // queued.
    if (m_players.Find(userID, index)) return m_players.GetValueAt(index);

    GamePlayer* player = Memory::New<GamePlayer>(kMemoryTagNone);
    if (player == nullptr) return nullptr;
    if (!m_players.Add(userID, player)) {
        // The table would have owned this reference; as the user was not stored, releasing it here
        // frees the user.
        player->Release();
        return nullptr;
    }
    // The id and the game are set before the lists are rebuilt, because the rebuild asks the user
    // whether it is local and sorts by its id.
    player->SetUserID(userID);
    player->SetGame(this);
    RebuildPlayerLists();
    // The local user runs the game's user AI models, gets its main object and main camera from the user
    // models, and its environment starts as the game's variables.
    if (userID == m_localUserID) {
        AIController* controller = player->GetAIController();
        for (AIModel* model : m_userAIModels) {
            if (controller) controller->AddModel(model);
        }
        if (m_userMainObjectModel) {
            // When the object cannot be created, the user is kept without a main object; the same
            // goes for the camera below.
            if (Object* object = CreateRuntimeObject(m_userMainObjectModel, mainObjectID)) player->SetMainObject(object);
        }
        if (m_userMainCameraModel) {
            if (Object* camera = CreateRuntimeObject(m_userMainCameraModel, mainCameraID)) player->SetMainCamera(camera);
        }
        CopyVariablesToPlayer(player);
    }
    // Only noted here. The event goes out with the next SendUserEnterSessionEvents, to all local
    // users except this one.
    m_usersEnteredSession.Add(userID, userID);
    Log::MessageF(kLogCategoryGame, "Created player %d", static_cast<int>(userID));
    return player;
}

void Game::DestroyPlayer(uint32_t userID) {
    uint32_t index;
    if (!m_players.Find(userID, index)) return;
    GamePlayer* player = m_players.GetValueAt(index);
    bool wasLocal = false;
    if (player) {
        // The user leaves its scene first, so that no scene keeps a reference to it. Its id stays in the
        // scene's set until the local users still there heard it leave; with none left nobody would take
        // it out, so it goes now. The host's scene-changed callback may change the table: the entry is
        // looked up again.
        Scene* scene = player->GetScene();
        if (scene) {
            // Held during the change, because leaving the scene may run the host's callback, and
            // the scene's id is still needed afterwards.
            scene->AddRef();
            player->SetScene(nullptr);
            // The user has already left the scene, so it no longer counts as a user of it in this
            // test.
            if (!IsSceneInUse(scene->GetID())) scene->RemoveUser(userID);
            scene->Release();
        }
        if (!m_players.Find(userID, index) || m_players.GetValueAt(index) != player) return;
        // Asked while the user still exists; after the release below it may be gone.
        wasLocal = player->IsLocal();
        // Both ids are taken first: destroying the main object makes the user forget references to it.
        const uint32_t mainObjectID = player->GetMainObject() ? player->GetMainObject()->GetID() : 0;
        const uint32_t mainCameraID = player->GetMainCamera() ? player->GetMainCamera()->GetID() : 0;
        // Only ids with the runtime flag belong to objects the game has to destroy. An object of a
        // scene stays with its scene, and 0, for no object, fails the test as well.
        if (mainObjectID & kRuntimeObjectFlag) DestroyRuntimeObject(mainObjectID, false, true);
        if (mainCameraID & kRuntimeObjectFlag) DestroyRuntimeObject(mainCameraID, false, true);
        // Destroying the objects may run code that changes the user table, so the entry is checked
        // again before its reference is released.
        if (!m_players.Find(userID, index) || m_players.GetValueAt(index) != player) return;
        player->Release();
        // A user that never entered visibly leaves no leave event either.
        if (!m_usersEnteredSession.Remove(userID)) m_usersLeftSession.Add(userID, userID);
        Log::MessageF(kLogCategoryGame, "Destroyed player %d", static_cast<int>(userID));
    }
    // Also reached for an entry without a user, so that such an entry cannot keep
    // DestroyAllPlayers looping forever.
    m_players.Remove(userID);
    if (wasLocal) RebuildPlayerLists();
}

void Game::DestroyAllPlayers() {
    // DestroyPlayer takes each user out of its scene first.
    while (m_players.GetCount() > 0) DestroyPlayer(m_players.GetKeyAt(0));
    m_localPlayers.Clear();
    m_renderPlayers.Clear();
}

void Game::RebuildPlayerLists() {
    // Both lists hold plain pointers without references, so they have to be rebuilt whenever a
    // local user comes, goes or changes its id.
    m_localPlayers.RemoveAll(false);
    m_renderPlayers.RemoveAll(false);
    for (uint32_t i = 0; i < m_players.GetCount(); ++i) {
        GamePlayer* player = m_players.GetValueAt(i);
        if (player == nullptr || !player->IsLocal()) continue;
        m_localPlayers.Add(player);
        m_renderPlayers.Add(player);
    }
    // Insertion sort: a handful of users, and ids are unique, so the order is total.
    for (uint32_t i = 1; i < m_renderPlayers.GetCount(); ++i) {
        GamePlayer* player = m_renderPlayers[i];
        uint32_t j = i;
        // Priorities 1, 3, 2 on one display become 3, 1, 2 after the first pass and 3, 2, 1 after
        // the second.
        while (j > 0 && RendersBefore(player, m_renderPlayers[j - 1])) {
            m_renderPlayers[j] = m_renderPlayers[j - 1];
            --j;
        }
        m_renderPlayers[j] = player;
    }
}

bool Game::ChangeUserID(uint32_t oldID, uint32_t newID) {
    if (oldID == newID) return true;
    uint32_t index;
    if (!m_players.Find(oldID, index)) {
        // Without a user under the old id the change still succeeds; if it was the local id, the
        // next user created under the new id becomes the local one.
        if (oldID == m_localUserID) m_localUserID = newID;
        return true;
    }
    GamePlayer* player = m_players.GetValueAt(index);
    // A refused change leaves the table and the local user id as they were.
    if (player == nullptr || m_players.Find(newID, index) || !m_players.Add(newID, player)) return false;
    player->SetUserID(newID);
    // The old entry goes only after the new one was added, so the user is in the table at every
    // moment.
    m_players.Remove(oldID);
    if (oldID == m_localUserID) m_localUserID = newID;
    // Messages already waiting for the old id follow the user to the new one.
    if (m_messageManager) m_messageManager->RemapUserID(oldID, newID);
    if (Scene* scene = player->GetScene()) {
        // The scene's set of users is corrected at once, so it does not go on listing an id that
        // no longer exists.
        scene->RemoveUser(oldID);
        scene->AddUser(newID);
    }
    // An enter or leave event not yet sent will then carry the new id.
    MoveID(m_usersEnteredSession, oldID, newID);
    MoveID(m_usersLeftSession, oldID, newID);
    // The local list follows the table's id order.
    RebuildPlayerLists();
    Log::MessageF(kLogCategoryGame, "Changed user ID from %d to %d", static_cast<int>(oldID), static_cast<int>(newID));
    for (uint32_t i = 0; i < m_localPlayers.GetCount(); ++i) {
        // Sent after all tables agree on the new id. The renamed user gets the event too if it is
        // local.
        m_localPlayers[i]->SendEngineEvent("onUserIDChange", oldID, newID);
    }
    return true;
}

bool Game::ChangeLocalUserID(uint32_t newID) {
    const uint32_t oldID = m_localUserID;
    if (newID == oldID) return true;
    uint32_t index;
    if (!m_players.Find(oldID, index)) {
        // Before the local user exists only the number changes; CreatePlayer compares with it
        // later to tell which user gets the user models.
        m_localUserID = newID;
        return true;
    }
    GamePlayer* player = m_players.GetValueAt(index);
    // Add is tried last and before anything else changes, so a refusal leaves the user, the table
    // and the local id as they were.
    if (player == nullptr || m_players.Find(newID, index) || !m_players.Add(newID, player)) return false;
    player->SetUserID(newID);
    m_players.Remove(oldID);
    m_localUserID = newID;
    RebuildPlayerLists();
    Log::MessageF(kLogCategoryGame, "Changed default user ID from %#.8x to %#.8x", oldID, newID);
    return true;
}

void Game::UpdateUserScenePresence() {
    // Every local user of a scene hears of the same changes before the sets take them.
    for (uint32_t i = 0; i < m_localPlayers.GetCount(); ++i) m_localPlayers[i]->UpdateSceneUsers(true);
    for (uint32_t i = 0; i < m_localPlayers.GetCount(); ++i) m_localPlayers[i]->UpdateSceneUsers(false);
}

void Game::SendUserEnterSessionEvents() {
    SendSessionEvents(m_usersEnteredSession, m_localPlayers, "onUserEnterSession");
}

void Game::SendUserLeaveSessionEvents() { SendSessionEvents(m_usersLeftSession, m_localPlayers, "onUserLeaveSession"); }

// --- Overlay movie ---

bool Game::PlayOverlayMovie(const String& name) {
    // A movie already playing under this name goes on without a restart. An empty name while
    // nothing plays also matches, and the result is then false.
    if (CompareHashKeys(name, m_overlayMovieName) == 0) return !m_overlayMovieName.IsEmpty();
    StopOverlayMovie();
    MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer();
    // CreateMovie may give null; StartOverlayMovie then does nothing, the name stays empty and the
    // result is false.
    if (player) StartOverlayMovie(player->CreateMovie(name), name);
    return !m_overlayMovieName.IsEmpty();
}

bool Game::PlayOverlayExternalMovie(const String& name) {
    if (CompareHashKeys(name, m_overlayMovieName) == 0) return !m_overlayMovieName.IsEmpty();
    StopOverlayMovie();
    if (m_playOverlayMovie) {
        // A host that refuses leaves the game without an overlay movie.
        if (m_playOverlayMovie(this, name, m_playOverlayMovieData)) m_overlayMovieName = name;
    } else if (MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer()) {
        StartOverlayMovie(player->CreateExternalMovie(name), name);
    }
    return !m_overlayMovieName.IsEmpty();
}

void Game::StartOverlayMovie(MOVMovie* movie, const String& name) {
    if (movie == nullptr) return;
    if (!movie->Play()) {
        // This method takes over the caller's reference: a movie that does not play is released
        // here, one that plays is kept until StopOverlayMovie.
        movie->Release();
        return;
    }
    m_overlayMovie = movie;
    // The name is set only for a movie that really plays, because both play methods read their
    // result from it.
    m_overlayMovieName = name;
}

void Game::StopOverlayMovie() {
    // The host hears of every stop, also when nothing plays.
    if (m_stopOverlayMovie) m_stopOverlayMovie(this, m_stopOverlayMovieData);
    // Null when nothing plays and also when the host plays the movie; in the second case the
    // callback above is what stops it.
    if (m_overlayMovie) {
        m_overlayMovie->Stop();
        m_overlayMovie->Release();
        m_overlayMovie = nullptr;
    }
    // Emptied in each case; otherwise the same name asked for again would count as still playing.
    m_overlayMovieName.Empty();
}

void Game::PauseOverlayMovie(bool pause) {
    MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer();
    // Only a platform overlay is paused or resumed; without one the call does nothing.
    if (player && player->HasPlatformOverlay()) player->PausePlatformOverlay(pause);
}

// --- Host callbacks ---

void Game::SetUserSceneChangedCallback(UserSceneChangedCallback callback, void* userData) {
    // The function and its data are stored as a pair. The game does not own the data and does not
    // free the earlier pointer when it is replaced.
    m_userSceneChanged = callback;
    m_userSceneChangedData = userData;
}

void Game::SetSceneReleasedCallback(SceneReleasedCallback callback, void* userData) {
    // Called by ReleaseSceneIfUnused once the scene has been cleared, and not when the scene table
    // itself is released.
    m_sceneReleased = callback;
    m_sceneReleasedData = userData;
}

void Game::SetWriteUserFileCallback(WriteUserFileCallback callback, void* userData) {
    m_writeUserFile = callback;
    m_writeUserFileData = userData;
}

void Game::SetQuitCallback(QuitCallback callback, void* userData) {
    m_quit = callback;
    m_quitData = userData;
}

void Game::SetPlayOverlayMovieCallback(PlayOverlayMovieCallback callback, void* userData) {
    // While this is set, PlayOverlayExternalMovie asks the host instead of the engine's movie
    // player; PlayOverlayMovie does not use it.
    m_playOverlayMovie = callback;
    m_playOverlayMovieData = userData;
}

void Game::SetStopOverlayMovieCallback(StopOverlayMovieCallback callback, void* userData) {
    // The destructor stops the overlay movie too, so the data must stay valid until the game is
    // destroyed or another callback is set.
    m_stopOverlayMovie = callback;
    m_stopOverlayMovieData = userData;
}

void Game::SetOptionChangedCallback(OptionChangedCallback callback, void* userData) {
    m_optionChanged = callback;
    m_optionChangedData = userData;
}

void Game::SetSaveEnvironmentCallback(EnvironmentCallback callback, void* userData) {
    // Only stores the pair, replacing an earlier one; nothing is saved by this call. Saving,
    // loading and deleting each have a pair of their own.
    m_saveEnvironment = callback;
    m_saveEnvironmentData = userData;
}

void Game::SetLoadEnvironmentCallback(EnvironmentCallback callback, void* userData) {
    m_loadEnvironment = callback;
    m_loadEnvironmentData = userData;
}

void Game::SetDeleteEnvironmentCallback(EnvironmentCallback callback, void* userData) {
    m_deleteEnvironment = callback;
    m_deleteEnvironmentData = userData;
}

void Game::SetSaveEnvironmentVariableCallback(EnvironmentVariableCallback callback, void* userData) {
    // Single variables have callbacks apart from those for the whole environment, so a host can
    // set one kind without the other.
    m_saveEnvironmentVariable = callback;
    m_saveEnvironmentVariableData = userData;
}

void Game::SetLoadEnvironmentVariableCallback(EnvironmentVariableCallback callback, void* userData) {
    m_loadEnvironmentVariable = callback;
    m_loadEnvironmentVariableData = userData;
}

}  // namespace EngineCore
}  // namespace Nalvora
