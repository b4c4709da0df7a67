/* The client C interface: flat functions through which a host program (the stand-alone player, or any
   other host) drives the one client engine of the process, and a handle-based set for hosts that keep the
   engine themselves. Every function checks the engine first and does nothing (returns 0, false or null)
   without one. Main thread only. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
namespace Nalvora {
namespace ClientCore {
class ClientEngine;
class ClientOptions;
class ClientSession;
class CacheManager;
class NetworkManager;
}  // namespace ClientCore
namespace EngineCore {
class GFXPixelMap;
}  // namespace EngineCore
}  // namespace Nalvora
typedef Nalvora::EngineCore::GFXPixelMap Q3VClientPixelMap;
typedef Nalvora::ClientCore::ClientEngine Q3VClientEngine;
typedef Nalvora::ClientCore::ClientOptions Q3VClientOptions;
typedef Nalvora::ClientCore::ClientSession Q3VClientSession;
typedef Nalvora::ClientCore::CacheManager Q3VClientCache;
typedef Nalvora::ClientCore::NetworkManager Q3VClientNetwork;
extern "C" {
#else
typedef struct Q3VClientPixelMap Q3VClientPixelMap;
typedef struct Q3VClientEngine Q3VClientEngine;
typedef struct Q3VClientOptions Q3VClientOptions;
typedef struct Q3VClientSession Q3VClientSession;
typedef struct Q3VClientCache Q3VClientCache;
typedef struct Q3VClientNetwork Q3VClientNetwork;
#endif

/* An X11 window id. */
typedef unsigned long Q3VClientWindow;

/* A value crossing to or from the running application's AI: a type (0 nil, 1 number, 2 string, 3 boolean,
   0x80 handle) and its value. A string is not copied: it lives as long as the call that hands it over. */
typedef struct Q3VClientAIVariable {
    uint8_t type;
    union {
        uintptr_t raw;
        float number;
        const char* string;
        uint8_t boolean;
        uint32_t handle;
    } value;
} Q3VClientAIVariable;

/* A host event hook: (argument count, the arguments as an array of Q3VClientAIVariable, data). */
typedef void (*Q3VClientEventHook)(uint8_t argumentCount, const void* arguments, void* data);
/* A host function the scripts may call (the AI function record of native plug-ins). */
typedef struct Q3VClientFunction Q3VClientFunction;
/* Asked per display whether to draw the users of that display. */
typedef bool (*Q3VClientRenderUserCallback)(uint8_t display, void* data);

/* Option flags of Q3VClient_SetOption (one flag per call, compared for equality). */
enum {
    kQ3VClientOptionViewportX = 1,
    kQ3VClientOptionViewportY = 2,
    kQ3VClientOptionViewportWidth = 4,
    kQ3VClientOptionViewportHeight = 8,
    kQ3VClientOptionFullscreenAllowed = 16,
    kQ3VClientOptionFailSafeForced = 32,
    kQ3VClientOptionAppAALevel = 256,
    kQ3VClientOptionAppShadowLevel = 512,
    kQ3VClientOptionAppPostRELevel = 1024,
    kQ3VClientOptionAppReflectLevel = 2048,
    kQ3VClientOptionDownloadStreams = 4096 /* handle set's options record only */
};

/* --- The process-wide engine, in the player's calling order --- */
/* Makes the engine, gives it the working directory (null or "" for none) and initialises it; false when the
   initialisation failed (the engine stays, for Q3VClient_Shutdown). */
bool Q3VClient_Init(const char* workingDirectory);
void Q3VClient_SetWindow(Q3VClientWindow window, int32_t left, int32_t top, int32_t right, int32_t bottom);
void Q3VClient_SetViewport(Q3VClientWindow window, int32_t left, int32_t top, int32_t right, int32_t bottom);
void Q3VClient_SetFullscreen(bool on);
void Q3VClient_DisableAudio(void);
void Q3VClient_SetClientType(int32_t type);
void Q3VClient_SetOption(int32_t flag, int32_t value);
/* A stand-alone player without start-up pack launches the pack directly; otherwise the start-up pack runs
   and receives the pack and configuration URIs in its start-up description. */
void Q3VClient_Start(const char* startupPackURI, const char* packURI, const char* configURI);
void Q3VClient_StartOptionsPanel(const char* packURI);
void Q3VClient_StartAboutPanel(const char* packURI);
int32_t Q3VClient_RunOneFrame(void);
/* The engine asks to stop, or its first game is neither started nor paused. */
bool Q3VClient_IsStopRequested(void);
/* The user's quit key (Alt+F4) ended the application: the host says it stops, as on a signal. */
bool Q3VClient_HasQuitOnKey(void);
/* Why the pack could not be loaded ("Cannot load the pack NAME: REASON"), or null while no pack failed. Valid
   until the next frame or Q3VClient_Shutdown. */
const char* Q3VClient_GetLoadFailure(void);
/* Turns the log on, forgets the engine, then stops, destroys and frees it. */
void Q3VClient_Shutdown(void);

/* --- Offered to other hosts --- */
/* The process-wide engine, or null. */
Q3VClientEngine* Q3VClient_GetEngine(void);
void Q3VClient_RequestStop(void);
bool Q3VClient_IsFullscreen(void);
/* A game-option preset: ids 24, 31 and 32 keep the float's bits, id 10 the value as a signed integer, the
   others the value truncated toward zero (unsigned values up to 4294967295 kept). */
void Q3VClient_SetGameOption(uint32_t id, float value);
/* Stops the overlay movie of the first game (the host's stop-movie callback hears of it). */
void Q3VClient_StopOverlayMovie(void);
void Q3VClient_SetPlayMovieCallback(int (*callback)(const char* name, void* data), void* data);
void Q3VClient_SetStopMovieCallback(void (*callback)(void* data), void* data);
void Q3VClient_SetLogCallbacks(void (*message)(int category, const char* text),
                               void (*warning)(int category, const char* text),
                               void (*error)(int category, const char* text));
void Q3VClient_SetSavesFolder(const char* folder);
void Q3VClient_SetCacheFolder(const char* folder);
bool Q3VClient_GetWakeLock(void);
/* Pauses (true) or resumes (false) the first game. */
void Q3VClient_SetPaused(bool paused);
/* The first game's frame count, 0 without a game. */
uint32_t Q3VClient_GetFrameCount(void);
void Q3VClient_SetRenderUserCallback(Q3VClientRenderUserCallback callback, void* data);
/* Asked when a network connection attempt fails: true lets it try again (without one, it always does). */
typedef bool (*Q3VClientNetworkCallback)(void* data);
void Q3VClient_SetNetworkCallback(Q3VClientNetworkCallback callback, void* data);
/* A host that carries HTTP transfers itself or opens pages itself: its functions receive their data last.
   A start function gets the channel, the URL and the request's header lines (LF line ends once both start
   functions are set); the poll function answers false once the transfer ended and reports the bytes
   received, the length and the response header; the cancel function ends a channel's transfer; the open
   function opens a page in a target window and answers a code. */
typedef void (*Q3VClientHTTPStartGet)(int32_t channel, const char* url, const char* headerLines, void* data);
typedef void (*Q3VClientHTTPStartPost)(int32_t channel, const char* url, const void* body, uint32_t size,
                                       bool isUpload, const char* headerLines, void* data);
typedef bool (*Q3VClientHTTPPoll)(int32_t channel, uint32_t* transferred, uint32_t* contentLength, uint32_t* word,
                                  const void** bytes, const char** headerText, void* data);
typedef void (*Q3VClientHTTPCancel)(int32_t channel, void* data);
typedef int32_t (*Q3VClientOpenURL)(const char* url, const char* target, void* data);
/* The first engine's page opener (Q3VClientHandle_SetOpenURLCallback on its network manager). */
void Q3VClient_SetHTTPCallback(Q3VClientOpenURL callback, void* data);
/* False for a null or empty name, a null function, or a name already registered. */
bool Q3VClient_RegisterFunction(const char* name, const Q3VClientFunction* function);
void Q3VClient_UnregisterFunction(const char* name);
/* Rebuilds the renderer's objects and the device resources after the graphic context was lost. */
void Q3VClient_HandleGraphicContextLoss(void);

/* --- Host events, hooks and HUD action calls of the application attached to the session --- */
/* Queues a call of the handler of the model (the text after its last '/') for the local user; false
   without an attached game, for an empty model name or an event too large for one message. */
bool Q3VClient_SendEventToUser(const char* model, const char* handler, uint8_t argumentCount,
                               const Q3VClientAIVariable* arguments);
/* Calls the hook with the arguments of each dispatched event of that model and handler; false when one is
   installed already. */
bool Q3VClient_InstallEventHook(const char* model, const char* handler, Q3VClientEventHook hook, void* data);
void Q3VClient_UninstallEventHook(const char* model, const char* handler);
/* Starts the local user's HUD action with up to four argument texts at the next frame. */
bool Q3VClient_QueueActionCall(const char* action, uint16_t argumentCount, const char* const* arguments);
/* Dispatches both event queues into the first game at once. */
void Q3VClient_FlushEvents(void);

/* The HUD edit components that have the focus of the local users (users flagged remote are skipped). */
/* The text of the first local user's focused edit component; "" when none. Valid until the text changes. */
const char* Q3VClient_GetEditText(void);
/* Sets the text of every local user's focused edit component (null counts as empty). */
void Q3VClient_SetEditText(const char* text);
/* Takes the focus from every local user's focused edit component. */
void Q3VClient_ClearEditFocus(void);
/* True when a local user's HUD needs the virtual keyboard. */
bool Q3VClient_IsVirtualKeyboardNeeded(void);

/* Pixel maps the game has loaded: the one of that name, retained (the caller releases it through the engine's
   resources when done), or null when none is loaded; nothing is loaded by this call. Pixels are packed red in
   the high byte down to alpha in the low byte, and are written only between Lock and Unlock. */
Q3VClientPixelMap* Q3VClient_GetPixelMap(const char* name);
bool Q3VClient_LockPixelMap(Q3VClientPixelMap* map);
/* Unlocks and uploads the picture. */
void Q3VClient_UnlockPixelMap(Q3VClientPixelMap* map);
void Q3VClient_SetPixelMapPixel(Q3VClientPixelMap* map, uint16_t x, uint16_t y, uint8_t red, uint8_t green,
                                uint8_t blue, uint8_t alpha);
/* width x height pixels of four bytes, red first. */
void Q3VClient_SetPixelMapPixels(Q3VClientPixelMap* map, const void* pixels);
uint16_t Q3VClientHandle_GetPixelMapWidth(const Q3VClientPixelMap* map);
uint16_t Q3VClientHandle_GetPixelMapHeight(const Q3VClientPixelMap* map);
/* The packed pixel at (x, y) (0 outside the map), and its bytes in the outputs that are not null. */
uint32_t Q3VClientHandle_GetPixelMapPixel(const Q3VClientPixelMap* map, uint16_t x, uint16_t y, uint8_t* red,
                                          uint8_t* green, uint8_t* blue, uint8_t* alpha);

/* --- Handle-based set (nothing happens for a null handle) --- */
/* Options record of Q3VClientHandle_SetOptions; the mask selects fields by their flags (several at once). */
typedef struct Q3VClientOptionsRecord {
    uint16_t viewportX;
    uint16_t viewportY;
    uint16_t viewportWidth;
    uint16_t viewportHeight;
    uint8_t fullscreenAllowed;
    uint8_t failSafeForced;
    int16_t appAALevel;
    int16_t appShadowLevel;
    int16_t appPostRELevel;
    int16_t appReflectLevel;
    uint16_t downloadStreams;
} Q3VClientOptionsRecord;

Q3VClientEngine* Q3VClientHandle_Create(void);
bool Q3VClientHandle_Init(Q3VClientEngine* engine);
void Q3VClientHandle_Destroy(Q3VClientEngine* engine);
int32_t Q3VClientHandle_RunOneFrame(Q3VClientEngine* engine);
void Q3VClientHandle_RequestStop(Q3VClientEngine* engine);
void Q3VClientHandle_RequestReload(Q3VClientEngine* engine);
void Q3VClientHandle_SetClientType(Q3VClientEngine* engine, int32_t type);
void Q3VClientHandle_SetWindow(Q3VClientEngine* engine, Q3VClientWindow window, int32_t top, int32_t left,
                               int32_t bottom, int32_t right);
void Q3VClientHandle_SetViewport(Q3VClientEngine* engine, Q3VClientWindow window, int32_t top, int32_t left,
                                 int32_t bottom, int32_t right);
void Q3VClientHandle_SetFullscreen(Q3VClientEngine* engine, bool on);
void Q3VClientHandle_ToggleFullscreen(Q3VClientEngine* engine);
bool Q3VClientHandle_IsFullscreen(Q3VClientEngine* engine);
void Q3VClientHandle_SetWorkingDirectory(Q3VClientEngine* engine, const char* folder);
void Q3VClientHandle_SetLoadingPackURI(Q3VClientEngine* engine, const char* uri);
void Q3VClientHandle_SetStartupMessage(Q3VClientEngine* engine, const char* message);
void Q3VClientHandle_SetExitURL(Q3VClientEngine* engine, const char* url);
void Q3VClientHandle_SetQuitCallback(Q3VClientEngine* engine, void (*callback)(void* data), void* data);
Q3VClientOptions* Q3VClientHandle_GetOptions(Q3VClientEngine* engine);
Q3VClientSession* Q3VClientHandle_GetSession(Q3VClientEngine* engine);
Q3VClientCache* Q3VClientHandle_GetCacheManager(Q3VClientEngine* engine);
Q3VClientNetwork* Q3VClientHandle_GetNetworkManager(Q3VClientEngine* engine);
void Q3VClientHandle_SetNetworkCallback(Q3VClientNetwork* network, Q3VClientNetworkCallback callback, void* data);
/* Makes an http page location (its folder) the source page and referer of every request, whatever it was. */
void Q3VClientHandle_SetSourcePage(Q3VClientNetwork* network, const char* url);
void Q3VClientHandle_SetOpenURLCallback(Q3VClientNetwork* network, Q3VClientOpenURL callback, void* data);
void Q3VClientHandle_SetHTTPGetCallback(Q3VClientNetwork* network, Q3VClientHTTPStartGet callback, void* data);
void Q3VClientHandle_SetHTTPPostCallback(Q3VClientNetwork* network, Q3VClientHTTPStartPost callback, void* data);
void Q3VClientHandle_SetHTTPPollCallback(Q3VClientNetwork* network, Q3VClientHTTPPoll callback, void* data);
void Q3VClientHandle_SetHTTPCancelCallback(Q3VClientNetwork* network, Q3VClientHTTPCancel callback, void* data);
void Q3VClientHandle_SetOptions(Q3VClientOptions* options, const Q3VClientOptionsRecord* record, uint32_t mask);
void Q3VClientHandle_SetClearColor(Q3VClientOptions* options, uint8_t red, uint8_t green, uint8_t blue);
void Q3VClientHandle_SetLogCallbacks(Q3VClientEngine* engine, void (*message)(int category, const char* text),
                                     void (*warning)(int category, const char* text),
                                     void (*error)(int category, const char* text));
/* Starts the local user's HUD action at the next frame with the comma-separated arguments. */
bool Q3VClientHandle_QueueActionCallWithText(Q3VClientEngine* engine, const char* action, uint32_t argumentCount,
                                             const char* arguments);

/* The input of a host that receives its own events, pushed into the Kernel's input device (nothing without an
   initialised Kernel). Key codes are the input device's (0..255; others are ignored). */
/* The window has the input while value > 0. */
void Q3VClientHandle_SetWindowActive(Q3VClientEngine* engine, int32_t value);
/* Enables and disables the key event queue that the pushed keys go through. */
void Q3VClientHandle_SetInputFlag(Q3VClientEngine* engine);
void Q3VClientHandle_ClearInputFlag(Q3VClientEngine* engine);
void Q3VClientHandle_PushKeyDown(Q3VClientEngine* engine, uint32_t key);
void Q3VClientHandle_PushKeyUp(Q3VClientEngine* engine, uint32_t key);
/* A wheel move: up for a positive value, down for a negative one. */
void Q3VClientHandle_PushInputValue(Q3VClientEngine* engine, float value);
/* A pointer move to (x, y), -1..1 with y up. */
void Q3VClientHandle_PushPointer(Q3VClientEngine* engine, float x, float y);

#ifdef __cplusplus
}
#endif
