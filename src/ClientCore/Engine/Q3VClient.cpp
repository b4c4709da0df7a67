// The client C interface over the one process-wide client engine, and the handle-based set.
#include "ClientCore/Engine/Q3VClient.h"

#include <cstddef>
#include <cstring>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Engine/ClientStartupMessage.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

using Nalvora::ClientCore::ClientEngine;
using Nalvora::ClientCore::ClientOptions;
using Nalvora::ClientCore::ClientSession;
using Nalvora::EngineCore::Game;
using Nalvora::EngineCore::INPDevice;
using Nalvora::EngineCore::Kernel;
using Nalvora::EngineCore::Log;
using Nalvora::EngineCore::SaturatingTruncate;
using Nalvora::EngineCore::KeyEvent;
using Nalvora::EngineCore::String;
using Nalvora::EngineCore::Vector2;

namespace {

// The process-wide engine: null before Q3VClient_Init and from the start of Q3VClient_Shutdown.
ClientEngine* g_engine = nullptr;

// The Kernel's input device for a handle entry: null for a null handle or an uninitialised Kernel.
INPDevice* InputDeviceOf(const ClientEngine* engine) {
    // The handle only opens the gate: the device belongs to the single Kernel, so two engine
    // handles reach the same input device. The Kernel is asked whether it is initialised before
    // its device is read, and callers still test the result, since the device itself may be null.
    Kernel* kernel = Kernel::GetInstance();
    return engine != nullptr && kernel->IsInitialized() ? kernel->GetInputDevice() : nullptr;
}

// Queues a key without character; codes past the key map are ignored.
void PushKey(const ClientEngine* engine, uint32_t key, bool pressed) {
    INPDevice* input = InputDeviceOf(engine);
    // The range test stands before the narrowing to uint8_t. Without it a code of 300 would wrap
    // to 44 and press a different key.
    if (input == nullptr || key >= INPDevice::kKeyCount) return;
    const KeyEvent event = {0, static_cast<uint8_t>(key), static_cast<uint8_t>(pressed ? 1 : 0)};
    input->PushKeyEvent(&event);
}

// Longest URI a direct start takes.
constexpr size_t kMaxURILength = 1023;

// The options given as numbers, by flag.
struct NumberOption {
    int32_t flag;
    // The setters in this table share one signature with an int32_t parameter. The two switches
    // take a bool and are therefore handled apart in ApplyOption.
    void (ClientOptions::*set)(int32_t);
};
// A new numeric option needs a row here and a line in Q3VClientHandle_SetOptions, which does not
// use this table. The download-stream flag has no row, so ApplyOption ignores it and it travels
// through the options record instead.
const NumberOption kNumberOptions[] = {
    {kQ3VClientOptionViewportX, &ClientOptions::SetViewportX},
    {kQ3VClientOptionViewportY, &ClientOptions::SetViewportY},
    {kQ3VClientOptionViewportWidth, &ClientOptions::SetViewportWidth},
    {kQ3VClientOptionViewportHeight, &ClientOptions::SetViewportHeight},
    {kQ3VClientOptionAppAALevel, &ClientOptions::SetAppAALevel},
    {kQ3VClientOptionAppShadowLevel, &ClientOptions::SetAppShadowLevel},
    {kQ3VClientOptionAppPostRELevel, &ClientOptions::SetAppPostRELevel},
    {kQ3VClientOptionAppReflectLevel, &ClientOptions::SetAppReflectLevel},
};

// Sets the option of the flag; the two switches take any value other than 0 as on. Unknown flags are ignored.
void ApplyOption(ClientOptions* options, int32_t flag, int32_t value) {
    // The flag is compared as a whole, not bit by bit, so one call sets one option.
    // Q3VClientHandle_SetOptions is the entry that takes several flags together as a mask.
    if (flag == kQ3VClientOptionFullscreenAllowed) options->SetFullscreenAllowed(value != 0);
    if (flag == kQ3VClientOptionFailSafeForced) options->SetFailSafeForced(value != 0);
    for (const NumberOption& option : kNumberOptions) {
        if (option.flag == flag) (options->*option.set)(value);
    }
}

// A stand-alone player without a start-up pack launches the pack itself.
void StartDirectly(ClientEngine* engine, const char* packURI, const char* configURI) {
    if (std::strlen(packURI) > kMaxURILength || (configURI != nullptr && std::strlen(configURI) > kMaxURILength)) {
        Log::Error(Nalvora::EngineCore::kLogCategoryStartup, "Client start refused: URI too long");
        return;
    }
    String pack;
    // An empty pack URI skips this block: the pack stays an empty string, the configuration file
    // option keeps its value, and the launch below still takes place.
    if (packURI[0] != '\0') {
        pack = Nalvora::ClientCore::MakeClientURI(packURI);
        if (ClientOptions* options = engine->GetOptions()) {
            // The configuration file beside the pack: after "://", up to and including the last separator.
            const char* path = std::strstr(pack.GetBuffer(), "://") + 3;
            const char* slash = std::strrchr(path, '/');
            const char* backslash = std::strrchr(path, '\\');
            // Both separators are looked for, and the later one wins, so a path that mixes them is
            // still cut at its last folder.
            const char* last = slash > backslash ? slash : backslash;
            String config;
            if (last != nullptr) {
                config.AppendBytes(static_cast<uint32_t>(last - path + 1), path);
            } else {
                config = "./";
            }
            config += "Q3VClient.cfg";
            options->SetConfigFile(config);
        }
    }
    // "none" (and no URI) means no configuration; "file://none" would name a file.
    const bool noConfig = configURI == nullptr || configURI[0] == '\0' || std::strcmp(configURI, "none") == 0;
    const String config = noConfig ? String("none") : Nalvora::ClientCore::MakeClientURI(configURI);
    // The loading URI is emptied before the launch, so one set by an earlier call does not stay
    // beside the pack, which goes straight to LaunchPack.
    engine->SetLoadingPackURI("");
    ClientEngine::LaunchPack(pack, config, engine);
}

}  // namespace

// The working directory is set before Init so that it is in place while Init runs. A false result
// leaves g_engine set, so Q3VClient_Shutdown is still needed to delete the engine.
bool Q3VClient_Init(const char* workingDirectory) {
    g_engine = new ClientEngine();
    g_engine->SetWorkingDirectory(workingDirectory);
    return g_engine->Init();
}

// The parameters here run left, top, right, bottom, while the engine takes top, left, bottom,
// right. A call with 0, 10, 800, 600 reaches it as 10, 0, 600, 800; keep the swap when touching
// either side.
void Q3VClient_SetWindow(Q3VClientWindow window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (g_engine != nullptr) g_engine->SetWindow(window, top, left, bottom, right);
}

// The edges are reordered for the engine in the same way as in Q3VClient_SetWindow.
void Q3VClient_SetViewport(Q3VClientWindow window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (g_engine != nullptr) g_engine->SetViewport(window, top, left, bottom, right);
}

void Q3VClient_SetFullscreen(bool on) {
    if (g_engine != nullptr) g_engine->SetFullscreen(on);
}

void Q3VClient_DisableAudio(void) {
    if (g_engine == nullptr) return;
    g_engine->DisableAudio();
}

void Q3VClient_SetClientType(int32_t type) {
    if (g_engine != nullptr) g_engine->SetClientType(type);
}

// A value given while the engine has no options object is dropped, not kept for later, and the
// caller gets no sign of it.
void Q3VClient_SetOption(int32_t flag, int32_t value) {
    if (g_engine == nullptr || g_engine->GetOptions() == nullptr) return;
    ApplyOption(g_engine->GetOptions(), flag, value);
}

// There are two ways to start. A stand-alone player without a start-up pack launches the
// application pack at once through StartDirectly; otherwise the start-up pack becomes the loading
// URI and the application pack travels to it inside the start-up message. The client type decides
// between them, so Q3VClient_SetClientType has to be called first.
void Q3VClient_Start(const char* startupPackURI, const char* packURI, const char* configURI) {
    if (g_engine == nullptr) return;
    const bool noStartupPack = startupPackURI == nullptr || startupPackURI[0] == '\0';
    // The test asks for a pack URI that is not null, not for one with text: an empty string also
    // takes the direct way and is launched as an empty pack.
    if (g_engine->GetClientType() == Nalvora::ClientCore::kClientTypeStandalonePlayer && noStartupPack &&
        packURI != nullptr) {
        StartDirectly(g_engine, packURI, configURI);
        return;
    }
    // Without a start-up pack, what remains is another client type or a null pack URI, and neither
    // gives the engine something to load.
    if (noStartupPack) return;
    g_engine->SetLoadingPackURI(startupPackURI);
    // A start-up pack may run without an application pack. Its URI is already set by then, and the
    // start-up message is left as it was.
    if (packURI == nullptr || packURI[0] == '\0') return;
    String message;
    // The limit of 2047 characters applies to the finished description, with markup and escaping
    // included. A URI of 500 ampersands takes 2500 characters as entities and is refused, though
    // the raw text would fit.
    if (Nalvora::ClientCore::BuildStartupMessage(packURI, configURI, message)) {
        g_engine->SetStartupMessage(message.GetBuffer());
    } else {
        // The refusal concerns the message alone: the loading URI set above remains, and a message
        // from an earlier call is not cleared.
        Log::Error(Nalvora::EngineCore::kLogCategoryStartup, "Start-up description refused: too long");
    }
}

void Q3VClient_StartOptionsPanel(const char* packURI) {
    if (g_engine == nullptr) return;
    g_engine->SetClientType(Nalvora::ClientCore::kClientTypeOptionsPanel);
    g_engine->SetLoadingPackURI(packURI);
}

void Q3VClient_StartAboutPanel(const char* packURI) {
    if (g_engine == nullptr) return;
    g_engine->SetClientType(Nalvora::ClientCore::kClientTypeAboutPanel);
    g_engine->SetLoadingPackURI(packURI);
}

int32_t Q3VClient_RunOneFrame(void) { return g_engine != nullptr ? g_engine->RunOneFrame() : 0; }

// There are two reasons to stop: a request made to the engine, or the first game having stopped.
// Without an engine the answer is false, so a host loop must not wait for true after
// Q3VClient_Shutdown.
bool Q3VClient_IsStopRequested(void) {
    if (g_engine == nullptr) return false;
    return g_engine->IsStopRequested() || g_engine->HasFirstGameStopped();
}

bool Q3VClient_HasQuitOnKey(void) { return g_engine != nullptr && g_engine->HasQuitOnKey(); }

// An empty failure text is turned into null, so the host tests the pointer, not the text. Null
// also stands for a missing engine.
const char* Q3VClient_GetLoadFailure(void) {
    if (g_engine == nullptr || g_engine->GetLoadFailure().IsEmpty()) return nullptr;
    return g_engine->GetLoadFailure().GetBuffer();
}

void Q3VClient_Shutdown(void) {
    // Logging is switched on first, even without an engine, so that an earlier switch-off does not
    // hide messages logged during the teardown.
    Log::Enable(true);
    ClientEngine* engine = g_engine;
    // The global is cleared before the engine is stopped and deleted. A host callback that runs
    // during the teardown and calls back into a Q3VClient_ function then meets the null test
    // instead of a half-destroyed engine. A second shutdown finds null and returns.
    g_engine = nullptr;
    if (engine == nullptr) return;
    engine->RequestStop();
    delete engine;
}

// The engine stays owned by this interface. The pointer may be used with the handle functions, but
// not with Q3VClientHandle_Destroy, which would delete the engine and leave g_engine pointing at
// it; Q3VClient_Shutdown ends it.
Q3VClientEngine* Q3VClient_GetEngine(void) { return g_engine; }

void Q3VClient_RequestStop(void) {
    if (g_engine != nullptr) g_engine->RequestStop();
}

bool Q3VClient_IsFullscreen(void) {
    return g_engine != nullptr && g_engine->GetOptions() != nullptr && g_engine->GetOptions()->IsFullscreen();
}

void Q3VClient_SetGameOption(uint32_t id, float value) {
    if (g_engine == nullptr || g_engine->GetOptions() == nullptr) return;
    // The options take one 32-bit word for each id, and the id decides how the float becomes that
    // word. Whoever reads the option has to use the same reading.
    uint32_t word;
    // These ids keep the float itself: its bits are copied unchanged, so 1.0 is stored as
    // 0x3F800000, not as 1. The copy goes through memcpy because reading a float through an
    // integer pointer is undefined in C++.
    if (id == 24 || id == 31 || id == 32) {
        std::memcpy(&word, &value, sizeof(word));
    } else if (id == 10) {
        // This id is clamped to the signed 32-bit range before the cast: 3000000000 becomes
        // 2147483647, and -1 becomes 0xFFFFFFFF.
        word = static_cast<uint32_t>(static_cast<int32_t>(SaturatingTruncate(value, INT32_MIN, INT32_MAX)));
    } else {
        // The other ids are clamped to 64 bits and then cut to their low 32. So 3000000000
        // survives as an unsigned number and -1 gives 0xFFFFFFFF, but 4294967296 wraps to 0. The
        // fraction is dropped: 2.9 is stored as 2.
        word = static_cast<uint32_t>(SaturatingTruncate(value, INT64_MIN, INT64_MAX));
    }
    g_engine->GetOptions()->SetGameOption(id, word);
}

void Q3VClient_StopOverlayMovie(void) {
    if (g_engine == nullptr) return;
    if (Nalvora::EngineCore::Game* game = g_engine->GetFirstGame()) game->StopOverlayMovie();
}

void Q3VClient_SetPlayMovieCallback(int (*callback)(const char* name, void* data), void* data) {
    if (g_engine != nullptr) g_engine->SetPlayMovieCallback(callback, data);
}

void Q3VClient_SetStopMovieCallback(void (*callback)(void* data), void* data) {
    if (g_engine != nullptr) g_engine->SetStopMovieCallback(callback, data);
}

// The three callbacks are held by Log, not by the engine, and are replaced together. The engine is
// tested only as a sign that the client exists; calls made before Q3VClient_Init are lost.
void Q3VClient_SetLogCallbacks(void (*message)(int, const char*), void (*warning)(int, const char*),
                               void (*error)(int, const char*)) {
    if (g_engine == nullptr) return;
    Log::SetMessageCallback(message);
    Log::SetWarningCallback(warning);
    Log::SetErrorCallback(error);
}

// The folder goes to the session, so a call made before the session exists has no effect and must
// be repeated later. Q3VClient_SetCacheFolder depends on the cache manager in the same way.
void Q3VClient_SetSavesFolder(const char* folder) {
    if (g_engine == nullptr || g_engine->GetSession() == nullptr) return;
    g_engine->GetSession()->SetSavesFolder(String(folder));
}

void Q3VClient_SetCacheFolder(const char* folder) {
    if (g_engine == nullptr || g_engine->GetCacheManager() == nullptr) return;
    g_engine->GetCacheManager()->SetCacheFolderOverride(String(folder));
}

// The wake lock state is read from System and not from the engine, which merely has to exist.
bool Q3VClient_GetWakeLock(void) { return g_engine != nullptr && Nalvora::EngineCore::System::GetWakeLock(); }

void Q3VClient_SetPaused(bool paused) {
    if (g_engine == nullptr) return;
    Game* game = g_engine->GetFirstGame();
    if (game == nullptr) return;
    if (paused) {
        game->Pause();
    } else {
        game->Resume();
    }
}

// The count is that of the first game. 0 is also the answer without an engine or a game, so it
// does not tell these cases apart.
uint32_t Q3VClient_GetFrameCount(void) {
    if (g_engine == nullptr) return 0;
    const Game* game = g_engine->GetFirstGame();
    return game != nullptr ? game->GetFrameCount() : 0;
}

// The callback is registered with the Kernel, which is shared by the engines of the process, so
// setting it here is not limited to this engine.
void Q3VClient_SetRenderUserCallback(Q3VClientRenderUserCallback callback, void* data) {
    if (g_engine != nullptr) Kernel::GetInstance()->SetRenderUserCallback(callback, data);
}

// The network manager may be null at this point; the handle function called here tests for it, so
// the check is not repeated. Q3VClient_SetHTTPCallback relies on the same arrangement.
void Q3VClient_SetNetworkCallback(Q3VClientNetworkCallback callback, void* data) {
    if (g_engine != nullptr) Q3VClientHandle_SetNetworkCallback(g_engine->GetNetworkManager(), callback, data);
}

void Q3VClient_SetHTTPCallback(Q3VClientOpenURL callback, void* data) {
    if (g_engine != nullptr) Q3VClientHandle_SetOpenURLCallback(g_engine->GetNetworkManager(), callback, data);
}

bool Q3VClient_RegisterFunction(const char* name, const Q3VClientFunction* function) {
    if (g_engine == nullptr || name == nullptr || name[0] == 0 || function == nullptr) return false;
    // The cast relies on Q3VClientFunction having the layout of Q3VX::AIFunction, so a change to
    // either struct has to be made in both.
    return Kernel::GetInstance()->RegisterClientFunction(String(name),
                                                         reinterpret_cast<const Q3VX::AIFunction*>(function));
}

void Q3VClient_UnregisterFunction(const char* name) {
    if (g_engine == nullptr || name == nullptr || name[0] == 0) return;
    Kernel::GetInstance()->UnregisterClientFunction(String(name));
}

void Q3VClient_HandleGraphicContextLoss(void) {
    if (g_engine != nullptr) Kernel::GetInstance()->HandleGraphicContextLoss();
}

// The assertion compares sizes alone. The type codes must agree as well, because the switch in
// Q3VClient_SendEventToUser tests the host's type field against the engine's constants.
static_assert(sizeof(Q3VClientAIVariable) == sizeof(Q3VX::AIVariable), "host values are the engine's plug-in values");

bool Q3VClient_SendEventToUser(const char* model, const char* handler, uint8_t argumentCount,
                               const Q3VClientAIVariable* arguments) {
    if (g_engine == nullptr || g_engine->GetSession() == nullptr) return false;
    ClientSession* session = g_engine->GetSession();
    // A null argument array is accepted when the count is 0, since the loop below then never reads
    // it.
    if (session->GetGame() == nullptr || (argumentCount > 0 && arguments == nullptr)) return false;
    // The count is a uint8_t and cannot exceed 255, so this array holds the longest list without a
    // further check.
    Q3VX::AIVariable values[255];
    for (uint32_t i = 0; i < argumentCount; ++i) {
        switch (arguments[i].type) {
            case Q3VX::AIVariable::kTypeNumber: values[i].SetNumberValue(arguments[i].value.number); break;
            case Q3VX::AIVariable::kTypeString: values[i].SetStringValue(arguments[i].value.string); break;
            case Q3VX::AIVariable::kTypeBoolean: values[i].SetBooleanValue(arguments[i].value.boolean != 0); break;
            case Q3VX::AIVariable::kTypeHandle: values[i].SetHandleValue(arguments[i].value.handle); break;
            // An unknown type becomes nil instead of being left out, so the arguments after it
            // keep their positions.
            default: values[i].SetNil(); break;
        }
    }
    // The event goes to the local user of the session's current game, so the host does not have to
    // know a user ID.
    return session->SendEventToUser(session->GetGame()->GetLocalUserID(), model, handler, argumentCount, values);
}

bool Q3VClient_InstallEventHook(const char* model, const char* handler, Q3VClientEventHook hook, void* data) {
    if (g_engine == nullptr || g_engine->GetSession() == nullptr) return false;
    return g_engine->GetSession()->InstallEventHook(model, handler, hook, data);
}

// A hook is found again by its model and handler names, so both must be the ones given to
// Q3VClient_InstallEventHook.
void Q3VClient_UninstallEventHook(const char* model, const char* handler) {
    if (g_engine == nullptr || g_engine->GetSession() == nullptr) return;
    g_engine->GetSession()->UninstallEventHook(model, handler);
}

bool Q3VClient_QueueActionCall(const char* action, uint16_t argumentCount, const char* const* arguments) {
    if (g_engine == nullptr || g_engine->GetSession() == nullptr) return false;
    return g_engine->GetSession()->QueueActionCall(action, argumentCount, arguments);
}

void Q3VClient_FlushEvents(void) {
    if (g_engine == nullptr || g_engine->GetSession() == nullptr) return;
    Game* game = g_engine->GetFirstGame();
    if (game == nullptr) return;
    Kernel* kernel = Kernel::GetInstance();
    // The current game is state of the shared Kernel, and the host may call this while another
    // game is current. The old value is saved and put back at the end; the early returns stand
    // above this line, and a return added below it would have to restore the value too.
    Game* previous = kernel->GetCurrentGame();
    kernel->SetCurrentGame(game);
    ClientSession* session = g_engine->GetSession();
    // The session is flushed before the message manager so that messages its events post to the
    // game can still go out in this call.
    session->FlushEvents();
    session->FlushEvents();
    if (game->GetMessageManager() != nullptr) game->GetMessageManager()->Flush();
    kernel->SetCurrentGame(previous);
}

// --- HUD edits and pixel maps ---

namespace {

// The HUD trees of the first game's local users, remote-flagged users skipped; count is how many were written.
uint32_t LocalHUDTrees(Nalvora::EngineCore::HUDTree** trees, uint32_t capacity) {
    if (g_engine == nullptr) return 0;
    const Game* game = g_engine->GetFirstGame();
    if (game == nullptr) return 0;
    uint32_t count = 0;
    // The capacity limits the trees written, not the users looked at. Skipped users take no slot:
    // with a remote user, a user without a tree and a user with one, the count is 1 and trees[0]
    // belongs to the third.
    for (uint32_t i = 0; i < game->GetLocalPlayerCount() && count < capacity; ++i) {
        const Nalvora::EngineCore::GamePlayer* user = game->GetLocalPlayerAt(i);
        if (user == nullptr || (user->GetFlags() & Nalvora::EngineCore::GamePlayer::kFlagRemote) != 0) continue;
        if (user->GetHUDTree() != nullptr) trees[count++] = user->GetHUDTree();
    }
    return count;
}

// Callers size their arrays with this, so trees beyond the sixteenth are not reached by the
// functions below.
constexpr uint32_t kMaxLocalUsers = 16;

// Focus on a component of another type counts as no edit, which keeps the text functions below
// away from elements that are not edits.
Nalvora::EngineCore::HUDElement* FocusedEdit(const Nalvora::EngineCore::HUDTree* tree) {
    Nalvora::EngineCore::HUDElement* focused = tree->GetFocusedComponent();
    return focused != nullptr && focused->type == Nalvora::EngineCore::kComponentTypeEdit ? focused : nullptr;
}

}  // namespace

// One slot is enough, because the text comes from the first local user who has a HUD tree, even if
// another user has the focused edit. The result is never null, but it points into the element's
// own text, so the host should copy it before the element can change or go away.
const char* Q3VClient_GetEditText(void) {
    Nalvora::EngineCore::HUDTree* trees[1];
    if (LocalHUDTrees(trees, 1) == 0) return "";
    const Nalvora::EngineCore::HUDElement* edit = FocusedEdit(trees[0]);
    return edit != nullptr ? edit->text.GetBuffer() : "";
}

// Unlike the getter, this writes to the focused edit of each local user found. Null is taken as
// the empty text and so clears the edit.
void Q3VClient_SetEditText(const char* text) {
    Nalvora::EngineCore::HUDTree* trees[kMaxLocalUsers];
    const uint32_t count = LocalHUDTrees(trees, kMaxLocalUsers);
    const String value(text != nullptr ? text : "");
    for (uint32_t i = 0; i < count; ++i) {
        if (Nalvora::EngineCore::HUDElement* edit = FocusedEdit(trees[i])) edit->SetEditText(value);
    }
}

void Q3VClient_ClearEditFocus(void) {
    Nalvora::EngineCore::HUDTree* trees[kMaxLocalUsers];
    const uint32_t count = LocalHUDTrees(trees, kMaxLocalUsers);
    for (uint32_t i = 0; i < count; ++i) {
        // Focus is taken away only where it lies on an edit; a focused button, for example, keeps
        // it.
        if (FocusedEdit(trees[i]) != nullptr) trees[i]->SetFocus(nullptr);
    }
}

bool Q3VClient_IsVirtualKeyboardNeeded(void) {
    Nalvora::EngineCore::HUDTree* trees[kMaxLocalUsers];
    const uint32_t count = LocalHUDTrees(trees, kMaxLocalUsers);
    for (uint32_t i = 0; i < count; ++i) {
        if (trees[i]->IsVirtualKeyboardNeeded()) return true;
    }
    return false;
}

Q3VClientPixelMap* Q3VClient_GetPixelMap(const char* name) {
    // A loaded first game is required although the lookup goes through the Kernel's factory, so
    // null can mean no game as well as an unknown name.
    if (g_engine == nullptr || g_engine->GetFirstGame() == nullptr || name == nullptr || name[0] == 0) return nullptr;
    Nalvora::EngineCore::ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr) return nullptr;
    // Only a pixel map already held: asking the factory to get one by name would load it.
    Nalvora::EngineCore::Resource* found =
        factory->FindResource(Nalvora::EngineCore::kResourceTypePixelMap, String(name));
    if (found == nullptr) return nullptr;
    // The reference is added for the caller, so the map outlives its release by the engine while
    // the host still holds the pointer.
    found->AddRef();
    // The downcast is valid because the lookup asked for resources of the pixel map type alone.
    return static_cast<Q3VClientPixelMap*>(found);
}

// False covers a missing engine and a null map as well as a failed lock, so the host should unlock
// only after true.
bool Q3VClient_LockPixelMap(Q3VClientPixelMap* map) { return g_engine != nullptr && map != nullptr && map->Lock(); }

void Q3VClient_UnlockPixelMap(Q3VClientPixelMap* map) {
    if (g_engine != nullptr && map != nullptr) map->Unlock(true);
}

void Q3VClient_SetPixelMapPixel(Q3VClientPixelMap* map, uint16_t x, uint16_t y, uint8_t red, uint8_t green,
                                uint8_t blue, uint8_t alpha) {
    if (g_engine == nullptr || map == nullptr) return;
    // Red fills the top byte and alpha the lowest: 0x11, 0x22, 0x33, 0x44 become 0x11223344. The
    // casts come before the shifts because a uint8_t is promoted to a signed int, where 255 << 24
    // would not fit.
    map->SetPixel(x, y, (uint32_t(red) << 24) | (uint32_t(green) << 16) | (uint32_t(blue) << 8) | alpha);
}

void Q3VClient_SetPixelMapPixels(Q3VClientPixelMap* map, const void* pixels) {
    if (g_engine != nullptr && map != nullptr) map->SetPixels(pixels);
}

// The getters for size and pixels need just the map, not the process-wide engine, so they also
// serve hosts that work with handles alone.
uint16_t Q3VClientHandle_GetPixelMapWidth(const Q3VClientPixelMap* map) { return map != nullptr ? map->GetWidth() : 0; }

uint16_t Q3VClientHandle_GetPixelMapHeight(const Q3VClientPixelMap* map) {
    return map != nullptr ? map->GetHeight() : 0;
}

uint32_t Q3VClientHandle_GetPixelMapPixel(const Q3VClientPixelMap* map, uint16_t x, uint16_t y, uint8_t* red,
                                          uint8_t* green, uint8_t* blue, uint8_t* alpha) {
    // The pixel is unpacked in the order Q3VClient_SetPixelMapPixel packs it. A null map gives 0
    // and zeroes the outputs that were passed, which looks the same as a fully transparent black
    // pixel. Outputs the caller does not want may be null.
    const uint32_t rgba = map != nullptr ? map->GetPixel(x, y) : 0;
    if (red != nullptr) *red = static_cast<uint8_t>(rgba >> 24);
    if (green != nullptr) *green = static_cast<uint8_t>(rgba >> 16);
    if (blue != nullptr) *blue = static_cast<uint8_t>(rgba >> 8);
    if (alpha != nullptr) *alpha = static_cast<uint8_t>(rgba);
    return rgba;
}

// --- Handle-based set ---

Q3VClientEngine* Q3VClientHandle_Create(void) { return new ClientEngine(); }

// Initialising is separate from creating so that the host can set the working directory in
// between, as Q3VClient_Init does.
bool Q3VClientHandle_Init(Q3VClientEngine* engine) { return engine != nullptr && engine->Init(); }

// The engine is asked to stop before it is deleted, as in Q3VClient_Shutdown. g_engine is not
// touched, so this is for engines made by Q3VClientHandle_Create.
void Q3VClientHandle_Destroy(Q3VClientEngine* engine) {
    if (engine == nullptr) return;
    engine->RequestStop();
    delete engine;
}

int32_t Q3VClientHandle_RunOneFrame(Q3VClientEngine* engine) {
    return engine != nullptr ? engine->RunOneFrame() : 0;
}

void Q3VClientHandle_RequestStop(Q3VClientEngine* engine) {
    if (engine != nullptr) engine->RequestStop();
}

void Q3VClientHandle_RequestReload(Q3VClientEngine* engine) {
    if (engine != nullptr) engine->RequestReload();
}

void Q3VClientHandle_SetClientType(Q3VClientEngine* engine, int32_t type) {
    if (engine != nullptr) engine->SetClientType(type);
}

// The edges are already in the engine's order, top first, and pass through unchanged. Arguments
// written for Q3VClient_SetWindow must be reordered before they are used here.
void Q3VClientHandle_SetWindow(Q3VClientEngine* engine, Q3VClientWindow window, int32_t top, int32_t left,
                               int32_t bottom, int32_t right) {
    if (engine != nullptr) engine->SetWindow(window, top, left, bottom, right);
}

void Q3VClientHandle_SetViewport(Q3VClientEngine* engine, Q3VClientWindow window, int32_t top, int32_t left,
                                 int32_t bottom, int32_t right) {
    if (engine != nullptr) engine->SetViewport(window, top, left, bottom, right);
}

void Q3VClientHandle_SetFullscreen(Q3VClientEngine* engine, bool on) {
    if (engine != nullptr) engine->SetFullscreen(on);
}

void Q3VClientHandle_ToggleFullscreen(Q3VClientEngine* engine) {
    if (engine != nullptr) engine->ToggleFullscreen();
}

bool Q3VClientHandle_IsFullscreen(Q3VClientEngine* engine) {
    return engine != nullptr && engine->GetOptions() != nullptr && engine->GetOptions()->IsFullscreen();
}

void Q3VClientHandle_SetWorkingDirectory(Q3VClientEngine* engine, const char* folder) {
    if (engine != nullptr) engine->SetWorkingDirectory(folder);
}

void Q3VClientHandle_SetLoadingPackURI(Q3VClientEngine* engine, const char* uri) {
    if (engine != nullptr) engine->SetLoadingPackURI(uri);
}

// The message is passed on as given: the escaping and the length limit of BuildStartupMessage are
// not applied, so the caller provides finished XML.
void Q3VClientHandle_SetStartupMessage(Q3VClientEngine* engine, const char* message) {
    if (engine != nullptr) engine->SetStartupMessage(message);
}

void Q3VClientHandle_SetExitURL(Q3VClientEngine* engine, const char* url) {
    if (engine != nullptr) engine->SetExitURL(url);
}

void Q3VClientHandle_SetQuitCallback(Q3VClientEngine* engine, void (*callback)(void* data), void* data) {
    if (engine != nullptr) engine->SetQuitCallback(callback, data);
}

// The object belongs to the engine and must not be used after the engine is destroyed. Null can
// mean a null handle or an engine without options, and the functions that take this pointer accept
// null.
Q3VClientOptions* Q3VClientHandle_GetOptions(Q3VClientEngine* engine) {
    return engine != nullptr ? engine->GetOptions() : nullptr;
}

Q3VClientSession* Q3VClientHandle_GetSession(Q3VClientEngine* engine) {
    return engine != nullptr ? engine->GetSession() : nullptr;
}

Q3VClientCache* Q3VClientHandle_GetCacheManager(Q3VClientEngine* engine) {
    return engine != nullptr ? engine->GetCacheManager() : nullptr;
}

Q3VClientNetwork* Q3VClientHandle_GetNetworkManager(Q3VClientEngine* engine) {
    return engine != nullptr ? engine->GetNetworkManager() : nullptr;
}

// The callback is installed for connection failures, not for network activity in general.
void Q3VClientHandle_SetNetworkCallback(Q3VClientNetwork* network, Q3VClientNetworkCallback callback, void* data) {
    if (network != nullptr) network->SetConnectionFailureCallback(callback, data);
}

void Q3VClientHandle_SetSourcePage(Q3VClientNetwork* network, const char* url) {
    if (network != nullptr && url != nullptr) network->ForceSourcePage(String(url));
}

namespace {
// Null passes through from the network to the HTTP manager, so the five setters below do nothing
// when either is missing.
Nalvora::ClientCore::HTTPConnectionManager* ClientHTTP(Q3VClientNetwork* network) {
    return network != nullptr ? network->GetHTTPConnectionManager() : nullptr;
}
}  // namespace

void Q3VClientHandle_SetOpenURLCallback(Q3VClientNetwork* network, Q3VClientOpenURL callback, void* data) {
    if (auto* http = ClientHTTP(network)) http->SetHostOpenURLCallbackWithData(callback, data);
}

void Q3VClientHandle_SetHTTPGetCallback(Q3VClientNetwork* network, Q3VClientHTTPStartGet callback, void* data) {
    if (auto* http = ClientHTTP(network)) http->SetHostStartGetCallback(callback, data);
}

void Q3VClientHandle_SetHTTPPostCallback(Q3VClientNetwork* network, Q3VClientHTTPStartPost callback, void* data) {
    if (auto* http = ClientHTTP(network)) http->SetHostStartPostCallback(callback, data);
}

void Q3VClientHandle_SetHTTPPollCallback(Q3VClientNetwork* network, Q3VClientHTTPPoll callback, void* data) {
    if (auto* http = ClientHTTP(network)) http->SetHostPollCallback(callback, data);
}

void Q3VClientHandle_SetHTTPCancelCallback(Q3VClientNetwork* network, Q3VClientHTTPCancel callback, void* data) {
    if (auto* http = ClientHTTP(network)) http->SetHostCancelCallback(callback, data);
}

// The mask says which fields of the record count. Fields whose bit is clear are not read, so the
// host may leave them unset, and their options keep their values.
void Q3VClientHandle_SetOptions(Q3VClientOptions* options, const Q3VClientOptionsRecord* record, uint32_t mask) {
    if (options == nullptr || record == nullptr) return;
    if (mask & kQ3VClientOptionViewportX) options->SetViewportX(record->viewportX);
    if (mask & kQ3VClientOptionViewportY) options->SetViewportY(record->viewportY);
    if (mask & kQ3VClientOptionViewportWidth) options->SetViewportWidth(record->viewportWidth);
    if (mask & kQ3VClientOptionViewportHeight) options->SetViewportHeight(record->viewportHeight);
    if (mask & kQ3VClientOptionFullscreenAllowed) options->SetFullscreenAllowed(record->fullscreenAllowed != 0);
    if (mask & kQ3VClientOptionFailSafeForced) options->SetFailSafeForced(record->failSafeForced != 0);
    if (mask & kQ3VClientOptionAppAALevel) options->SetAppAALevel(record->appAALevel);
    if (mask & kQ3VClientOptionAppShadowLevel) options->SetAppShadowLevel(record->appShadowLevel);
    if (mask & kQ3VClientOptionAppPostRELevel) options->SetAppPostRELevel(record->appPostRELevel);
    if (mask & kQ3VClientOptionAppReflectLevel) options->SetAppReflectLevel(record->appReflectLevel);
    if (mask & kQ3VClientOptionDownloadStreams) options->SetDownloadStreams(record->downloadStreams);
}

void Q3VClientHandle_SetClearColor(Q3VClientOptions* options, uint8_t red, uint8_t green, uint8_t blue) {
    if (options != nullptr) options->SetClearColor(red, green, blue);
}

// The engine is tested but not used further: the callbacks go to Log, so they replace those set
// through another handle or through Q3VClient_SetLogCallbacks.
void Q3VClientHandle_SetLogCallbacks(Q3VClientEngine* engine, void (*message)(int, const char*),
                                     void (*warning)(int, const char*), void (*error)(int, const char*)) {
    if (engine == nullptr) return;
    Log::SetMessageCallback(message);
    Log::SetWarningCallback(warning);
    Log::SetErrorCallback(error);
}

// The arguments come as a single text here, not as an array as in Q3VClient_QueueActionCall, so
// the count has to be given to match what the text holds.
bool Q3VClientHandle_QueueActionCallWithText(Q3VClientEngine* engine, const char* action, uint32_t argumentCount,
                                             const char* arguments) {
    if (engine == nullptr || engine->GetSession() == nullptr) return false;
    return engine->GetSession()->QueueActionCallWithText(String(action), argumentCount, String(arguments));
}

// Only a value above 0 makes input active; 0 and negative values both switch it off.
void Q3VClientHandle_SetWindowActive(Q3VClientEngine* engine, int32_t value) {
    if (INPDevice* input = InputDeviceOf(engine)) input->SetInputActive(value > 0);
}

// The flag is the device's key event queue: this call enables it, and
// Q3VClientHandle_ClearInputFlag disables it.
void Q3VClientHandle_SetInputFlag(Q3VClientEngine* engine) {
    if (INPDevice* input = InputDeviceOf(engine)) input->EnableKeyEventQueue();
}

void Q3VClientHandle_ClearInputFlag(Q3VClientEngine* engine) {
    if (INPDevice* input = InputDeviceOf(engine)) input->DisableKeyEventQueue();
}

void Q3VClientHandle_PushKeyDown(Q3VClientEngine* engine, uint32_t key) { PushKey(engine, key, true); }

void Q3VClientHandle_PushKeyUp(Q3VClientEngine* engine, uint32_t key) { PushKey(engine, key, false); }

// The value is delivered as a mouse wheel event, with the first argument fixed at 0.
void Q3VClientHandle_PushInputValue(Q3VClientEngine* engine, float value) {
    if (INPDevice* input = InputDeviceOf(engine)) input->PushMouseWheelEvent(0, value);
}

// The position is passed on without scaling or clamping to the viewport, so the caller supplies it
// in the units the input device expects.
void Q3VClientHandle_PushPointer(Q3VClientEngine* engine, float x, float y) {
    if (INPDevice* input = InputDeviceOf(engine)) input->PushMouseMoveEvent(Vector2(x, y));
}
