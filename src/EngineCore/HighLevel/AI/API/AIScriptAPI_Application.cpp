// The application package, its game half: the game's name and folders, its users, overlay movie, sound
// listener, options, frame timing, resources and models, the current user's view size and screenshots, and
// the package's whole function and constant tables (the current user's functions are in
// AIScriptAPI_ApplicationUser.cpp).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using ApplicationUser::CurrentGame;
using ApplicationUser::StringArgument;

// The options whose word holds a 32-bit float.
bool IsFloatOption(uint32_t id) { return id == 24 || id == 31 || id == 32 || id == 36 || (id >= 63 && id <= 70); }
constexpr uint32_t kOptionNetworkStreamsID = 10;

// A number argument truncated toward zero into 16 bits, saturating (NaN gives 0).
uint16_t SizeArgument(lua_State* state, int index) {
    return static_cast<uint16_t>(SaturatingTruncate(ReadScriptNumber(state, index), 0, UINT16_MAX));
}

// A resource type argument truncated toward zero; 0 for what is no number.
uint32_t TypeArgument(lua_State* state, int index) { return static_cast<uint32_t>(ReadScriptInteger(state, index)); }

// application.getName ( ): the game's name; "" without a game.
int GetName(lua_State* state) {
    const Game* game = CurrentGame();
    PushScriptString(state, game != nullptr ? game->GetName() : String());
    return 1;
}

// application.getUniqueIdentifier ( ): the game's identifier text; "" without a game.
int GetUniqueIdentifier(lua_State* state) {
    const Game* game = CurrentGame();
    PushScriptString(state, game != nullptr ? game->GetUniqueIdentifier() : String());
    return 1;
}

// application.getPackDirectory ( ): the data root the game was made with, with '/' separators and no
// trailing '/'; "" without a game.
int GetPackDirectory(lua_State* state) {
    const Game* game = CurrentGame();
    String folder = game != nullptr ? game->GetPackFolder() : String();
    folder.ReplaceChar('\\', '/');
    folder.TrimRight("/");
    PushScriptString(state, folder);
    return 1;
}

// application.flushAIEvents ( ): dispatches the queued AI messages now.
int FlushAIEvents(lua_State* /*state*/) {
    const Game* game = CurrentGame();
    if (game != nullptr && game->GetMessageManager() != nullptr) game->GetMessageManager()->Flush();
    return 0;
}

// application.getUserCount ( ): the users of the game; 0 without a game.
int GetUserCount(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushnumber(state, game != nullptr ? game->GetPlayerCount() : 0);
    return 1;
}

// application.getUserAt ( nIndex ): the user of that index in increasing id order; nil past the end (a
// negative index included).
int GetUserAt(lua_State* state) {
    const Game* game = CurrentGame();
    uint32_t index = 0;
    if (game != nullptr && ReadScriptIndex(state, 1, game->GetPlayerCount(), index)) {
        PushScriptHandle(state, kAIHandleKindUser, game->GetPlayerAt(index));
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// application.getUser ( nID ): the user of that id, or nil.
int GetUser(lua_State* state) {
    const Game* game = CurrentGame();
    GamePlayer* user =
        game != nullptr ? game->GetPlayer(static_cast<uint32_t>(ReadScriptInteger(state, 1))) : nullptr;
    PushScriptHandle(state, kAIHandleKindUser, user);
    return 1;
}

// application.createUser ( ): a new local user under a free id, or nil.
int CreateUser(lua_State* state) {
    Game* game = CurrentGame();
    GamePlayer* user = game != nullptr ? game->CreatePlayer(UINT32_MAX, 0x80000000u, 0x80000000u) : nullptr;
    PushScriptHandle(state, kAIHandleKindUser, user);
    return 1;
}

// application.destroyUser ( hUser ): destroys a local user other than the current one.
int DestroyUser(lua_State* state) {
    Game* game = CurrentGame();
    const GamePlayer* user = GetScriptHandleObject<GamePlayer>(state, 1, kAIHandleKindUser);
    if (game == nullptr || user == nullptr || !user->IsLocal() || user == game->GetLocalPlayer()) return 0;
    game->DestroyPlayer(user->GetUserID());
    return 0;
}

// application.getCurrentUser ( ): the current (local) user, or nil.
int GetCurrentUser(lua_State* state) {
    const Game* game = CurrentGame();
    PushScriptHandle(state, kAIHandleKindUser, game != nullptr ? game->GetLocalPlayer() : nullptr);
    return 1;
}

// application.playOverlayExternalMovie ( sPath ) and application.playOverlayMovie ( sName ): whether an
// overlay movie plays afterwards.
int PlayOverlayExternalMovie(lua_State* state) {
    Game* game = CurrentGame();
    lua_pushboolean(state, game != nullptr && game->PlayOverlayExternalMovie(StringArgument(state, 1)));
    return 1;
}

int PlayOverlayMovie(lua_State* state) {
    Game* game = CurrentGame();
    lua_pushboolean(state, game != nullptr && game->PlayOverlayMovie(StringArgument(state, 1)));
    return 1;
}

// application.stopOverlayMovie ( ).
int StopOverlayMovie(lua_State* /*state*/) {
    if (Game* game = CurrentGame()) game->StopOverlayMovie();
    return 0;
}

// application.isOverlayMoviePlaying ( ): whether the game has an overlay movie name.
int IsOverlayMoviePlaying(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushboolean(state, game != nullptr && !game->GetOverlayMovieName().IsEmpty());
    return 1;
}

// application.setAudioListenerObject ( hObject ): the object the sound listener follows; an invalid handle
// clears it. Pushes whether the game took it.
int SetAudioListenerObject(lua_State* state) {
    Game* game = CurrentGame();
    Object* object = GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject);
    lua_pushboolean(state, game != nullptr && game->SetAudioListenerObject(object));
    return 1;
}

// application.getAudioListenerObject ( ): the object the sound listener follows, or nil.
int GetAudioListenerObject(lua_State* state) {
    const Game* game = CurrentGame();
    PushScriptHandle(state, kAIHandleKindObject, game != nullptr ? game->GetAudioListenerObject() : nullptr);
    return 1;
}

// application.forceModelToStayLoaded ( sModelName, bForce ).
int ForceModelToStayLoaded(lua_State* state) {
    if (Game* game = CurrentGame()) game->ForceModelToStayLoaded(StringArgument(state, 1), ReadScriptBoolean(state, 2));
    return 0;
}

// application.forceResourceToStayLoaded ( sResourceName, kResourceType, bForce ).
int ForceResourceToStayLoaded(lua_State* state) {
    if (Game* game = CurrentGame()) {
        game->ForceResourceToStayLoaded(TypeArgument(state, 2), StringArgument(state, 1), ReadScriptBoolean(state, 3));
    }
    return 0;
}

// application.isModelLoaded ( sModelName ): whether the model factory holds the model.
int IsModelLoaded(lua_State* state) {
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    lua_pushboolean(state, factory != nullptr && factory->FindModel(StringArgument(state, 1), String()) != nullptr);
    return 1;
}

// application.isResourceLoaded ( sResourceName, kResourceType ): whether the resource factory holds it.
int IsResourceLoaded(lua_State* state) {
    const Kernel* kernel = Kernel::GetInstance();
    const ResourceFactory* factory = kernel->GetResourceFactory();
    lua_pushboolean(state, factory != nullptr && factory->IsResourceLoaded(TypeArgument(state, 2),
                                                                           StringArgument(state, 1),
                                                                           kernel->GetDefaultSourcePath()));
    return 1;
}

// Whether a mounted pack holds the file: data root, the name's folder, the folder, the name's file part (or
// the whole name), '.' and the extension.
bool IsInPack(const String& directory, const String& fileName, const String& name, const String& folder,
              const String& extension) {
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    if (files == nullptr) return false;
    String path = kernel->GetHomePath();
    path += directory;
    path += folder;
    path += fileName.IsEmpty() ? name : fileName;
    path += ".";
    path += extension;
    return files->IsFileInPack(path);
}

// application.isModelReferenced ( sModelName ): referenced by the game, or its model file is in a pack.
int IsModelReferenced(lua_State* state) {
    const Game* game = CurrentGame();
    const String name = StringArgument(state, 1);
    bool referenced = game != nullptr && game->IsModelReferenced(name);
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    if (!referenced && factory != nullptr) {
        String directory;
        String fileName;
        name.SplitPath(directory, fileName, true);
        referenced = IsInPack(directory, fileName, name, factory->GetFolder(), String::Wrap("mdo"));
    }
    lua_pushboolean(state, referenced);
    return 1;
}

// application.isResourceReferenced ( sResourceName, kResourceType ): referenced by the game, or a file of
// the type is in a pack under one of the type's extensions.
int IsResourceReferenced(lua_State* state) {
    const Game* game = CurrentGame();
    const String name = StringArgument(state, 1);
    const uint32_t type = TypeArgument(state, 2);
    bool referenced = game != nullptr && game->IsResourceReferenced(type, name);
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (!referenced && factory != nullptr && type >= 1 && type <= kResourceTypeLast) {
        String directory;
        String fileName;
        name.SplitPath(directory, fileName, true);
        String folder = factory->GetRootFolder();
        folder += factory->GetTypeFolder(type);
        const uint32_t extensionCount = factory->GetTypeExtensionCount(type);
        for (uint32_t i = 0; i < extensionCount && !referenced; ++i) {
            referenced = IsInPack(directory, fileName, name, folder, factory->GetTypeExtension(type, i));
        }
    }
    lua_pushboolean(state, referenced);
    return 1;
}

// application.getResourceProperty ( sResourceName, kResourceType, kProperty ): gets (and releases again) a
// texture; its properties are not read: nil in every case.
int GetResourceProperty(lua_State* state) {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory != nullptr && TypeArgument(state, 2) == kResourceTypeTexture) {
        if (Resource* texture = factory->GetResource(kResourceTypeTexture, StringArgument(state, 1))) {
            texture->Release();
        }
    }
    lua_pushnil(state);
    return 1;
}

// application.getLoadedResourceCount ( kResourceType ): resources of the type held by name.
int GetLoadedResourceCount(lua_State* state) {
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    lua_pushnumber(state, factory != nullptr ? factory->GetPersistentResourceCount(TypeArgument(state, 1)) : 0);
    return 1;
}

// application.getLoadedModelCount ( ): models of the model factory.
int GetLoadedModelCount(lua_State* state) {
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    lua_pushnumber(state, factory != nullptr ? factory->GetModelCount() : 0);
    return 1;
}

// The view of the current user: the output's size, the viewport's fractions and the rotation.
struct ViewSize {
    float outputWidth = 0.0f;
    float outputHeight = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int16_t rotation = 0;
    float aspectFactor = 1.0f;
    bool IsTurned() const { return rotation == 90 || rotation == -90; }
};

ViewSize CurrentViewSize() {
    ViewSize view;
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    const GFXRenderTarget* target = device != nullptr ? device->GetRenderTarget() : nullptr;
    if (target == nullptr) return view;
    view.outputWidth = target->GetWidth();
    view.outputHeight = target->GetHeight();
    view.width = target->GetViewport()[2];
    view.height = target->GetViewport()[3];
    view.rotation = device->GetViewportRotation();
    view.aspectFactor = device->GetPixelAspectRatio();
    return view;
}

// application.getCurrentUserViewportAspectRatio ( ): width over height of the view, as seen on the turned
// screen.
int GetCurrentUserViewportAspectRatio(lua_State* state) {
    const ViewSize view = CurrentViewSize();
    float ratio = 1.0f;
    if (view.outputWidth != 0.0f && view.outputHeight != 0.0f) {
        ratio = view.height > 0.0f ? (view.outputWidth * view.width) / (view.height * view.outputHeight) : 1.0f;
        ratio *= view.aspectFactor;
        if (view.IsTurned()) ratio = (ratio < 0.000001f && ratio > -0.000001f) ? 0.0f : 1.0f / ratio;
    }
    lua_pushnumber(state, ratio);
    return 1;
}

// application.getCurrentUserViewportWidth ( ) and Height ( ): pixels of the view on the turned screen.
int GetCurrentUserViewportWidth(lua_State* state) {
    const ViewSize view = CurrentViewSize();
    lua_pushnumber(state, view.IsTurned() ? view.outputHeight * view.height : view.outputWidth * view.width);
    return 1;
}

int GetCurrentUserViewportHeight(lua_State* state) {
    const ViewSize view = CurrentViewSize();
    lua_pushnumber(state, view.IsTurned() ? view.outputWidth * view.width : view.outputHeight * view.height);
    return 1;
}

// A screenshot of the size given in arguments 2 and 3, swapped on a screen turned a quarter; the game
// confines the name.
bool SaveScreenshot(lua_State* state, bool toTexture) {
    Game* game = CurrentGame();
    if (game == nullptr) return false;
    uint16_t width = SizeArgument(state, 2);
    uint16_t height = SizeArgument(state, 3);
    if (CurrentViewSize().IsTurned()) {
        const uint16_t swap = width;
        width = height;
        height = swap;
    }
    return game->SaveScreenshot(StringArgument(state, 1), toTexture, width, height);
}

// application.saveCurrentUserViewportToTexture ( sTextureName, nWidth, nHeight ): bOK.
int SaveCurrentUserViewportToTexture(lua_State* state) {
    lua_pushboolean(state, SaveScreenshot(state, true));
    return 1;
}

// application.saveCurrentUserScreen ( sFileName, nWidth, nHeight ).
int SaveCurrentUserScreen(lua_State* state) {
    SaveScreenshot(state, false);
    return 0;
}

// Frame timing getters: 0 (1 for the factor) without a game.
int GetLastFrameTime(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushnumber(state, game != nullptr ? game->GetFrameTime() : 0.0f);
    return 1;
}

int GetAverageFrameTime(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushnumber(state, game != nullptr ? game->GetAverageFrameTime() : 0.0f);
    return 1;
}

int GetTotalFrameTime(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushnumber(state, game != nullptr ? game->GetTotalFrameTime() : 0.0f);
    return 1;
}

int GetFrameTimeFactor(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushnumber(state, game != nullptr ? game->GetFrameTimeFactor() : 1.0f);
    return 1;
}

int GetUseAverageFrameTime(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushboolean(state, game != nullptr && game->GetUseAverageFrameTime());
    return 1;
}

// Frame timing setters (the game holds each value in its range).
int SetMinFrameTime(lua_State* state) {
    if (Game* game = CurrentGame()) game->SetMinFrameTime(ReadScriptNumber(state, 1));
    return 0;
}

int SetMaxFrameTime(lua_State* state) {
    if (Game* game = CurrentGame()) game->SetMaxFrameTime(ReadScriptNumber(state, 1));
    return 0;
}

int ResetTotalFrameTime(lua_State* state) {
    if (Game* game = CurrentGame()) game->ResetTotalFrameTime(ReadScriptNumber(state, 1));
    return 0;
}

int ResetAverageFrameTime(lua_State* state) {
    if (Game* game = CurrentGame()) game->ResetAverageFrameTime(ReadScriptInteger(state, 1));
    return 0;
}

int SetFrameTimeFactor(lua_State* state) {
    if (Game* game = CurrentGame()) game->SetFrameTimeFactor(ReadScriptNumber(state, 1));
    return 0;
}

int SetUseAverageFrameTime(lua_State* state) {
    if (Game* game = CurrentGame()) game->SetUseAverageFrameTime(ReadScriptBoolean(state, 1));
    return 0;
}

// application.getDataProfileName ( ): the profile the player was restarted with; "" when none.
int GetDataProfileName(lua_State* state) {
    PushScriptString(state, Kernel::GetInstance()->GetRestartArgument());
    return 1;
}

// application.setOption ( kOption, nValue ): stores the option word in the current game and applies it. A
// boolean value counts as 1 or 0 and anything but a number or a boolean as 0; the float options (texture mipmap
// bias, stereoscopic separation and convergence, shadow depth bias, stereoscopic distortion) keep the float's
// bits, every other option takes the value truncated toward zero (a negative one as its two's complement). An
// id outside the table is refused by the game with its warning.
int SetOption(lua_State* state) {
    Game* game = CurrentGame();
    if (game == nullptr) return 0;
    float value = 0.0f;
    if (lua_type(state, 2) == LUA_TBOOLEAN) {
        value = lua_toboolean(state, 2) ? 1.0f : 0.0f;
    } else if (lua_type(state, 2) == LUA_TNUMBER) {
        value = static_cast<float>(lua_tonumber(state, 2));
    }
    const double number = lua_type(state, 1) == LUA_TNUMBER ? lua_tonumber(state, 1) : -1.0;
    const uint32_t id = number >= 0.0 && number < 4294967296.0 ? static_cast<uint32_t>(number) : UINT32_MAX;
    uint32_t word;
    if (IsFloatOption(id)) {
        std::memcpy(&word, &value, sizeof(word));
    } else {
        word = static_cast<uint32_t>(SaturatingTruncate(value, INT32_MIN, UINT32_MAX));
    }
    game->SetOption(id, word, true);
    return 0;
}

// application.getOption ( kOption ): the option's word as a number: a float option's float, the network
// streams option as a signed integer, every other one as an unsigned integer (exact in a double).
int GetOption(lua_State* state) {
    const Game* game = CurrentGame();
    const uint32_t id = static_cast<uint32_t>(ReadScriptInteger(state, 1));
    const uint32_t word = game != nullptr ? game->GetOption(id) : 0;
    if (IsFloatOption(id)) {
        float value;
        std::memcpy(&value, &word, sizeof(value));
        lua_pushnumber(state, value);
    } else if (id == kOptionNetworkStreamsID) {
        lua_pushnumber(state, static_cast<int32_t>(word));
    } else {
        lua_pushnumber(state, static_cast<lua_Number>(word));
    }
    return 1;
}

// application.restart ( [ sDataProfileName ] ): the game restarts at its next frame; a given argument
// replaces the restart argument, none keeps the previous one.
int Restart(lua_State* state) {
    Game* game = CurrentGame();
    if (game == nullptr) return 0;
    if (lua_gettop(state) >= 1) game->SetRestartArgument(StringArgument(state, 1));
    game->RequestRestart();
    return 0;
}

// application.quit ( ): the game stops and quits at the start of its next frame.
int Quit(lua_State* /*state*/) {
    if (Game* game = CurrentGame()) game->RequestQuit();
    return 0;
}

// application.registerNativePlugin ( sFolder ): loads and registers the current game's plug-in folder; true
// when it is registered afterwards.
int RegisterNativePlugin(lua_State* state) {
    Game* game = CurrentGame();
    const String name = StringArgument(state, 1);
    lua_pushboolean(state, game != nullptr && !name.IsEmpty() && game->LoadNativePluginFolder(name));
    return 1;
}

// application.isPluginRegistered ( sFolder ): whether the current game has a plug-in under that name.
int IsPluginRegistered(lua_State* state) {
    const Game* game = CurrentGame();
    lua_pushboolean(state, game != nullptr && game->IsNativePluginRegistered(StringArgument(state, 1)));
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"getName", Guarded<GetName>, "sName", "", "", 0},
    {"getUniqueIdentifier", Guarded<GetUniqueIdentifier>, "sIdentifier", "", "", 0},
    {"getPackDirectory", Guarded<GetPackDirectory>, "sDirectory", "", "", 0},
    {"flushAIEvents", Guarded<FlushAIEvents>, "", "", "", 0},
    {"getUserCount", Guarded<GetUserCount>, "nCount", "", "", 0},
    {"getUserAt", Guarded<GetUserAt>, "hUser", "nIndex", "", 0},
    {"getUser", Guarded<GetUser>, "hUser", "nID", "", 0},
    {"createUser", Guarded<CreateUser>, "hUser", "", "", 0},
    {"destroyUser", Guarded<DestroyUser>, "", "hUser", "", 0},
    {"getCurrentUser", Guarded<GetCurrentUser>, "hUser", "", "", 0},
    {"getCurrentUserScene", Guarded<ApplicationUser::GetScene>, "hScene", "", "", 0},
    {"getCurrentUserSceneName", Guarded<ApplicationUser::GetSceneName>, "sName", "", "", 0},
    {"setCurrentUserScene", Guarded<ApplicationUser::SetScene>, "bOK", "sName, sStreamingURL", "", 0},
    {"getCurrentUserSceneTaggedObject", Guarded<ApplicationUser::GetSceneTaggedObject>, "hObject", "sObjectTag",
     "", 0},
    {"getCurrentUserAIVariable", Guarded<ApplicationUser::GetAIVariable>, "vValue", "sAIModel, sVariable", "", 0},
    {"setCurrentUserAIVariable", Guarded<ApplicationUser::SetAIVariable>, "bOK", "sAIModel, sVariable, vValue", "",
     0},
    {"getCurrentUserAIState", Guarded<ApplicationUser::GetAIState>, "sState", "sAIModel", "", 0},
    {"playOverlayExternalMovie", Guarded<PlayOverlayExternalMovie>, "bOK", "sPath", "", 0},
    {"playOverlayMovie", Guarded<PlayOverlayMovie>, "bOK", "sName", "", 0},
    {"stopOverlayMovie", Guarded<StopOverlayMovie>, "", "", "", 0},
    {"isOverlayMoviePlaying", Guarded<IsOverlayMoviePlaying>, "bYes", "", "", 0},
    {"setAudioListenerObject", Guarded<SetAudioListenerObject>, "", "hObject", "", 0},
    {"getAudioListenerObject", Guarded<GetAudioListenerObject>, "hObject", "", "", 0},
    {"startCurrentUserScenePreloading", Guarded<ApplicationUser::StartScenePreloading>, "bOK",
     "sName, tAdditionalModelsNames, nMaxFilesPerFrame", "", 0},
    {"getCurrentUserScenePreloadingStatus", Guarded<ApplicationUser::GetScenePreloadingStatus>, "nStatus", "", "",
     0},
    {"forceModelToStayLoaded", Guarded<ForceModelToStayLoaded>, "", "sModelName, bForce", "", 0},
    {"forceResourceToStayLoaded", Guarded<ForceResourceToStayLoaded>, "", "sResourceName, kResourceType, bForce", "",
     0},
    {"isModelLoaded", Guarded<IsModelLoaded>, "bLoaded", "sModelName", "", 0},
    {"isResourceLoaded", Guarded<IsResourceLoaded>, "bLoaded", "sResourceName, kResourceType", "", 0},
    {"isModelReferenced", Guarded<IsModelReferenced>, "bReferenced", "sModelName", "", 0},
    {"isResourceReferenced", Guarded<IsResourceReferenced>, "bReferenced", "sResourceName, kResourceType", "", 0},
    {"getResourceProperty", Guarded<GetResourceProperty>, "...", "sResourceName, kResourceType, kProperty", "", 0},
    {"getLoadedResourceCount", Guarded<GetLoadedResourceCount>, "nCount", "kResourceType", "", 0},
    {"getLoadedModelCount", Guarded<GetLoadedModelCount>, "nCount", "", "", 0},
    {"getCurrentUserMainCamera", Guarded<ApplicationUser::GetMainCamera>, "hObject", "", "", 0},
    {"getCurrentUserActiveCamera", Guarded<ApplicationUser::GetActiveCamera>, "hObject", "", "", 0},
    {"setCurrentUserActiveCamera", Guarded<ApplicationUser::SetActiveCamera>, "", "hCamera", "", 0},
    {"resetCurrentUserActiveCamera", Guarded<ApplicationUser::ResetActiveCamera>, "", "", "", 0},
    {"getCurrentUserViewportAspectRatio", Guarded<GetCurrentUserViewportAspectRatio>, "nValue", "", "", 0},
    {"getCurrentUserViewportWidth", Guarded<GetCurrentUserViewportWidth>, "nValue", "", "", 0},
    {"getCurrentUserViewportHeight", Guarded<GetCurrentUserViewportHeight>, "nValue", "", "", 0},
    {"saveCurrentUserViewportToTexture", Guarded<SaveCurrentUserViewportToTexture>, "bOK",
     "sTextureName, nWidth, nHeight", "", 0},
    {"getCurrentUserEnvironmentVariableCount", Guarded<ApplicationUser::GetEnvironmentVariableCount>, "nCount", "",
     "", 0},
    {"getCurrentUserEnvironmentVariableNameAt", Guarded<ApplicationUser::GetEnvironmentVariableNameAt>, "sName",
     "nIndex", "", 0},
    {"setCurrentUserEnvironmentVariable", Guarded<ApplicationUser::SetEnvironmentVariable>, "", "sName, Value", "",
     0},
    {"getCurrentUserEnvironmentVariable", Guarded<ApplicationUser::GetEnvironmentVariable>, "vValue", "sName", "",
     0},
    {"unsetCurrentUserEnvironmentVariable", Guarded<ApplicationUser::UnsetEnvironmentVariable>, "", "sName", "", 0},
    {"clearCurrentUserEnvironment", Guarded<ApplicationUser::ClearEnvironment>, "", "", "", 0},
    {"saveCurrentUserEnvironment", Guarded<ApplicationUser::SaveEnvironment>, "bOK", "", "", 0},
    {"setCurrentUserEnvironmentName", Guarded<ApplicationUser::SetEnvironmentName>, "", "sName", "", 0},
    {"getCurrentUserEnvironmentName", Guarded<ApplicationUser::GetEnvironmentName>, "sName", "", "", 0},
    {"setCurrentUserEnvironmentTitle", Guarded<ApplicationUser::SetEnvironmentTitle>, "", "sTitle", "", 0},
    {"setCurrentUserEnvironmentDescription", Guarded<ApplicationUser::SetEnvironmentDescription>, "",
     "sDescription", "", 0},
    {"loadCurrentUserEnvironment", Guarded<ApplicationUser::LoadEnvironment>, "bOK", "sName", "", 0},
    {"getCurrentUserEnvironmentVariableStatus", Guarded<ApplicationUser::GetEnvironmentVariableStatus>, "nStatus",
     "sName", "", 0},
    {"saveCurrentUserEnvironmentVariable", Guarded<ApplicationUser::SaveEnvironmentVariable>, "", "sName", "", 0},
    {"loadCurrentUserEnvironmentVariable", Guarded<ApplicationUser::LoadEnvironmentVariable>, "", "sName", "", 0},
    {"setCurrentUserEnvironmentURL", Guarded<ApplicationUser::SetEnvironmentURL>, "", "sURL", "", 0},
    {"getCurrentUserEnvironmentURL", Guarded<ApplicationUser::GetEnvironmentURL>, "sURL", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageDevice", Guarded<ApplicationUser::CheckLocalStorageDevice>, "bOK", "",
     "", 0},
    {"closeCurrentUserEnvironmentLocalStorageDevice", Guarded<ApplicationUser::CloseLocalStorageDevice>, "", "", "",
     0},
    {"checkCurrentUserEnvironmentLocalStorageSpace", Guarded<ApplicationUser::CheckLocalStorageSpace>, "bOK", "", "",
     0},
    {"checkCurrentUserEnvironmentLocalStorageWriteAccess", Guarded<ApplicationUser::CheckLocalStorageWriteAccess>,
     "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageExistence", Guarded<ApplicationUser::CheckLocalStorageExistence>,
     "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageValidity", Guarded<ApplicationUser::CheckLocalStorageValidity>, "bOK",
     "", "", 0},
    {"getLastFrameTime", Guarded<GetLastFrameTime>, "nTime", "", "", 0},
    {"getAverageFrameTime", Guarded<GetAverageFrameTime>, "nTime", "", "", 0},
    {"setMinFrameTime", Guarded<SetMinFrameTime>, "", "nTime", "", 0},
    {"setMaxFrameTime", Guarded<SetMaxFrameTime>, "", "nTime", "", 0},
    {"getTotalFrameTime", Guarded<GetTotalFrameTime>, "nTime", "", "", 0},
    {"resetTotalFrameTime", Guarded<ResetTotalFrameTime>, "", "nInitialTime", "", 0},
    {"resetAverageFrameTime", Guarded<ResetAverageFrameTime>, "", "nSampleCount", "", 0},
    {"getFrameTimeFactor", Guarded<GetFrameTimeFactor>, "nFactor", "", "", 0},
    {"setFrameTimeFactor", Guarded<SetFrameTimeFactor>, "", "nFactor", "", 0},
    {"setUseAverageFrameTime", Guarded<SetUseAverageFrameTime>, "", "bUse", "", 0},
    {"getUseAverageFrameTime", Guarded<GetUseAverageFrameTime>, "bUse", "", "", 0},
    {"getDataProfileName", Guarded<GetDataProfileName>, "sDataProfileName", "", "", 0},
    {"setOption", Guarded<SetOption>, "", "kOption, nValue", "", 0},
    {"getOption", Guarded<GetOption>, "nValue", "kOption", "", 0},
    {"restart", Guarded<Restart>, "", "sDataProfileName", "", 0},
    {"quit", Guarded<Quit>, "", "", "", 0},
    {"isPluginRegistered", Guarded<IsPluginRegistered>, "bYes", "sPluginName", "", 0},
    {"getCurrentUserMainObject", Guarded<ApplicationUser::GetMainObject>, "hObject", "", "", 1},
    {"removeCurrentUserEnvironmentVariable", Guarded<ApplicationUser::UnsetEnvironmentVariable>, "", "sName", "", 1},
    {"saveCurrentUserScreen", Guarded<SaveCurrentUserScreen>, "", "sFileName, nWidth, nHeight", "", 1},
    {"registerNativePlugin", Guarded<RegisterNativePlugin>, "bOK", "sFilePath", "", 1},
    kScriptAPIFunctionEnd,
};

constexpr ScriptAPIConstant Constant(const char* name, float value, uint32_t flags = 0) {
    return {name, Q3VX::AIVariable::Number(value), flags};
}

const ScriptAPIConstant kConstants[] = {
    Constant("kStatusNone", 1),
    Constant("kStatusReady", 0),
    Constant("kStatusLoading", 2),
    Constant("kStatusSaving", 3),
    Constant("kOptionFullscreen", 0),
    Constant("kOptionTexturesQuality", 1),
    Constant("kOptionDynamicShadowsQuality", 2),
    Constant("kOptionSwapInterval", 4),
    Constant("kOptionBloomFilterQuality", 5),
    Constant("kOptionTerrainsQuality", 9),
    Constant("kOptionNetworkStreams", 10),
    Constant("kOptionShadersQuality", 11),
    Constant("kOptionViewportRotation", 12),
    Constant("kOptionAutomaticVirtualKeyboard", 13),
    Constant("kOptionFullscreenWidth", 14),
    Constant("kOptionFullscreenHeight", 15),
    Constant("kOptionDynamicShadowsBufferCount", 16),
    Constant("kOptionDynamicShadowsBufferSize", 17),
    Constant("kOptionDynamicShadowsScreenSpaceBlur", 18),
    Constant("kOptionDynamicShadowsPCFSampleCount", 19),
    Constant("kOptionDynamicShadowsConstantSampling", 20),
    Constant("kOptionHardwareOcclusion", 21),
    Constant("kOptionAudioMasterVolume", 22),
    Constant("kOptionTexturesAnisotropyLevel", 23),
    Constant("kOptionTexturesMipmapBias", 24),
    Constant("kOptionRenderingEnabled", 25),
    Constant("kOptionNetworkStreamsUseBrowser", 26),
    Constant("kOptionMaxEventBouncesPerFrame", 27),
    Constant("kOptionPrioritizeEventBounces", 28),
    Constant("kOptionDumpShaders", 29, 1),
    Constant("kOptionStereoscopic3DMode", 30),
    Constant("kOptionStereoscopic3DSeparation", 31),
    Constant("kOptionStereoscopic3DConvergence", 32),
    Constant("kOptionMaxLightmapSize", 33),
    Constant("kOptionUseSoftParticles", 34),
    Constant("kOptionUseAntialiasingFilter", 35),
    Constant("kOptionDynamicShadowsDepthBias", 36),
    Constant("kOptionDynamicShadowsScreenSpaceBlurPassCount", 37),
    Constant("kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU", 38),
    Constant("kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV", 39),
    Constant("kOptionUseAutomaticRuntimeBatching", 40),
    Constant("kOptionUseSlopeScaleDepthBias", 41),
    Constant("kOptionCheckCachedPackFilesIntegrity", 42),
    Constant("kOptionDynamicLightingMaxVertexLightsPerPass", 43),
    Constant("kOptionDynamicLightingMaxPixelLightsPerPass", 44),
    Constant("kOptionUseLowResolutionParticles", 45),
    Constant("kOptionUseOffscreenRendering", 46),
    Constant("kOptionOffscreenRenderingBufferWidth", 47),
    Constant("kOptionOffscreenRenderingBufferHeight", 48),
    Constant("kOptionOffscreenRenderingBlitToScreen", 49),
    Constant("kOptionMaxDynamicFontSize", 50),
    Constant("kOptionParticlesRotationEnabled", 51),
    Constant("kOptionHomeButtonMenuAllowed", 52),
    Constant("kOptionMaxJoypadsAllowed", 53),
    Constant("kOptionNativeStringPoolSize", 54),
    Constant("kOptionAudioSpatializationEnabled", 55),
    Constant("kOptionNetworkSocketTimeout", 56),
    Constant("kOptionDistantEnvironmentSendMethod", 57),
    Constant("kOptionMeshSkinningMaxJointsPerVertex", 59),
    Constant("kOptionParticlesEnabled", 60),
    Constant("kOptionBakeAnimations", 61),
    Constant("kOptionMaxParticlesPerEmitter", 62),
    Constant("kOptionStereoscopic3DDistortionCoefficient0", 63),
    Constant("kOptionStereoscopic3DDistortionCoefficient1", 64),
    Constant("kOptionStereoscopic3DDistortionCoefficient2", 65),
    Constant("kOptionStereoscopic3DDistortionCoefficient3", 66),
    Constant("kOptionStereoscopic3DDistortionScaleX", 67),
    Constant("kOptionStereoscopic3DDistortionScaleY", 68),
    Constant("kOptionStereoscopic3DDistortionCenterOffsetX", 69),
    Constant("kOptionStereoscopic3DDistortionCenterOffsetY", 70),
    Constant("kResourceTypeAIModel", 8),
    Constant("kResourceTypeAnimBank", 10),
    Constant("kResourceTypeFont", 4),
    Constant("kResourceTypeHUD", 19),
    Constant("kResourceTypeXML", 6),
    Constant("kResourceTypeMaterial", 3),
    Constant("kResourceTypeMesh", 2),
    Constant("kResourceTypeMovie", 16),
    Constant("kResourceTypeParticle", 14),
    Constant("kResourceTypePixelMap", 24),
    Constant("kResourceTypeSoundBank", 18),
    Constant("kResourceTypeTexture", 1),
    Constant("kResourceTypeTextureClip", 17),
    Constant("kResourceTypeTrail", 20),
    Constant("kPropertyWidth", 1),
    Constant("kPropertyHeight", 2),
    Constant("kDistantEnvironmentSendMethodXML", 0),
    Constant("kDistantEnvironmentSendMethodPOST", 1),
    Constant("kStereoscopic3DModeNone", 0),
    Constant("kStereoscopic3DModeSideBySide", 1),
    Constant("kStereoscopic3DModeOverUnder", 2),
    Constant("kStereoscopic3DModeRowInterleaved", 3),
    Constant("kStereoscopic3DModeColumnInterleaved", 4),
    Constant("kStereoscopic3DModeSideBySideNoStretch", 5),
    Constant("kStereoscopic3DModeOverUnderNoStretch", 6),
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Application::AIScriptAPI_Application() : StaticScriptAPIPackage("application", kFunctions, kConstants) {}

AIScriptAPI_Application& AIScriptAPI_Application::GetInstance() {
    static AIScriptAPI_Application instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
