// The application package, its game half: the game's name and folders, its users, overlay movie, sound
// listener, options, frame timing, resource counts, the current user's view size, and the package's whole
// function and constant tables (the current user's functions are in AIScriptAPI_ApplicationUser.cpp; resources,
// models, overlay movies, screenshots, plug-ins and restart in AIScriptAPI_ApplicationResources.cpp).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationResources.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using ApplicationUser::CurrentGame;

// The options whose word holds a 32-bit float.
bool IsFloatOption(uint32_t id) {
    // Each scattered option is named on its own, while the distortion options are taken as one
    // inclusive run of ids, so this relies on the ids from Coefficient0 to CenterOffsetY staying
    // consecutive. An integer option numbered inside that run would have its word treated as a
    // float. SetOption and GetOption both ask this function, which keeps the writing and the
    // reading of a word in step.
    return id == kOptionTexturesMipmapBias || id == kOptionStereoscopic3DSeparation ||
           id == kOptionStereoscopic3DConvergence || id == kOptionDynamicShadowsDepthBias ||
           (id >= kOptionStereoscopic3DDistortionCoefficient0 && id <= kOptionStereoscopic3DDistortionCenterOffsetY);
}

// application.getName ( ): the game's name; "" without a game.
template <class Call>
int GetName(Call& call) {
    const Game* game = CurrentGame();
    // The choice is between two finished returns, not between two texts, so the game's name and
    // the literal need no common type.
    return game != nullptr ? call.ReturnString(game->GetName()) : call.ReturnString("");
}

// application.getUniqueIdentifier ( ): the game's identifier text; "" without a game.
template <class Call>
int GetUniqueIdentifier(Call& call) {
    const Game* game = CurrentGame();
    // Works as in GetName: the game is looked up anew on each call and nothing is kept here, so
    // the answer follows whichever game is current.
    return game != nullptr ? call.ReturnString(game->GetUniqueIdentifier()) : call.ReturnString("");
}

// application.getPackDirectory ( ): the data root the game was made with, with '/' separators and no
// trailing '/'; "" without a game.
template <class Call>
int GetPackDirectory(Call& call) {
    const Game* game = CurrentGame();
    // The result is a String of this function's own, so the two edits below shape the answer and
    // do not rewrite the folder that the game holds.
    String folder = game != nullptr ? game->GetPackFolder() : String();
    // The separators are changed before the end is trimmed, so a closing backslash is caught too:
    // "C:\Games\Pack\" becomes "C:/Games/Pack/" and then "C:/Games/Pack". In the other order the
    // trim would find no '/' and the answer would end in one.
    folder.ReplaceChar('\\', '/');
    folder.TrimRight("/");
    return call.ReturnString(folder);
}

// application.flushAIEvents ( ): dispatches the queued AI messages now.
template <class Call>
int FlushAIEvents(Call& call) {
    const Game* game = CurrentGame();
    // The game and its message manager are tested separately, since a game can be there without a
    // manager; in both cases the call quietly does nothing. The flush runs inside this call, so
    // the calling script goes on to its next statement only after Flush has returned.
    if (game != nullptr && game->GetMessageManager() != nullptr) game->GetMessageManager()->Flush();
    return call.ReturnNothing();
}

// application.getUserCount ( ): the users of the game, remote ones included; 0 without a game.
template <class Call>
int GetUserCount(Call& call) {
    const Game* game = CurrentGame();
    // The count passes through a float, which holds whole numbers exactly up to 16777216.
    return call.ReturnNumber(game != nullptr ? static_cast<float>(game->GetPlayerCount()) : 0.0f);
}

// application.getUserAt ( nIndex ): the user of that index in increasing id order; nil past the end (a
// negative index included).
template <class Call>
int GetUserAt(Call& call) {
    const Game* game = CurrentGame();
    uint32_t index = 0;
    // The game test has to come first, because the count that bounds the index is read from the
    // game. Index checks argument 1 against that count and fills in index, so GetPlayerAt sees
    // only positions below the count: with two users 0 and 1 give a user and 2 gives nil.
    if (game != nullptr && call.Index(1, game->GetPlayerCount(), index)) {
        // The index is a position and not an id, so it can shift when users come or go: with the
        // ids 1, 5 and 9, destroying user 5 moves user 9 from index 2 to index 1. A script that
        // must find the same user again should keep the id and call getUser.
        return call.ReturnHandle(kAIHandleKindUser, game->GetPlayerAt(index));
    }
    return call.ReturnNil();
}

// application.getUser ( nID ): the user of that id (truncated toward zero), or nil.
template <class Call>
int GetUser(Call& call) {
    const Game* game = CurrentGame();
    // The number becomes a signed 32-bit integer first and is then taken as unsigned, so 2.9 asks
    // for id 2 and -1 for id 4294967295. An id that no user has and a call without a game end the
    // same way, as a null user for ReturnHandle.
    GamePlayer* user = game != nullptr ? game->GetPlayer(static_cast<uint32_t>(call.Integer(1))) : nullptr;
    return call.ReturnHandle(kAIHandleKindUser, user);
}

// application.createUser ( ): a new local user under a free id, or nil.
template <class Call>
int CreateUser(Call& call) {
    Game* game = CurrentGame();
    GamePlayer* user = game != nullptr ? game->CreatePlayer(UINT32_MAX, 0x80000000u, 0x80000000u) : nullptr;
    // No game and a creation that yielded no user both arrive here as null, so a script has one
    // result to test before it uses the handle.
    return call.ReturnHandle(kAIHandleKindUser, user);
}

// application.destroyUser ( hUser ): destroys a local user other than the current one.
template <class Call>
int DestroyUser(Call& call) {
    Game* game = CurrentGame();
    const GamePlayer* user = call.LocalUser(1);
    // The current user is ruled out by comparing pointers with GetLocalPlayer, the same user that
    // GetCurrentUser hands to scripts and that the current user functions depend on. The id is
    // read from the user before DestroyPlayer runs, and the pointer is not used afterwards. A
    // refused call returns nothing, just as a successful one does, so the script gets no sign of
    // it.
    if (game != nullptr && user != nullptr && user != game->GetLocalPlayer()) game->DestroyPlayer(user->GetUserID());
    return call.ReturnNothing();
}

// application.getCurrentUser ( ): the current (local) user, or nil.
template <class Call>
int GetCurrentUser(Call& call) {
    const Game* game = CurrentGame();
    // A missing game and a game that has no local player yet look alike to the script: both give
    // nil.
    return call.ReturnHandle(kAIHandleKindUser, game != nullptr ? game->GetLocalPlayer() : nullptr);
}

// application.stopOverlayMovie ( ).
template <class Call>
int StopOverlayMovie(Call& call) {
    // Without a game there is nothing to stop, and the call ends in the same way as when a movie
    // was stopped.
    if (Game* game = CurrentGame()) game->StopOverlayMovie();
    return call.ReturnNothing();
}

// application.isOverlayMoviePlaying ( ): whether the game has an overlay movie name.
template <class Call>
int IsOverlayMoviePlaying(Call& call) {
    const Game* game = CurrentGame();
    // No playback state is asked for, so the answer follows the name alone. A change to when the
    // game sets or empties that name also changes what scripts see here.
    return call.ReturnBoolean(game != nullptr && !game->GetOverlayMovieName().IsEmpty());
}

// application.setAudioListenerObject ( hObject ): the object the sound listener follows; an invalid handle
// clears it. Answers whether the game took it.
template <class Call>
int SetAudioListenerObject(Call& call) {
    Game* game = CurrentGame();
    Object* object = call.GetObject(1);
    // A null object is passed on and not refused here, because null is how the listener is
    // cleared. False therefore means that there is no game or that the game itself declined, not
    // simply that the handle was bad.
    return call.ReturnBoolean(game != nullptr && game->SetAudioListenerObject(object));
}

// application.getAudioListenerObject ( ): the object the sound listener follows, or nil.
template <class Call>
int GetAudioListenerObject(Call& call) {
    const Game* game = CurrentGame();
    return call.ReturnHandle(kAIHandleKindObject, game != nullptr ? game->GetAudioListenerObject() : nullptr);
}

// application.getLoadedResourceCount ( kResourceType ): resources of the type held by name (unnamed ones are
// not counted); 0 for a number that is no resource type.
template <class Call>
int GetLoadedResourceCount(Call& call) {
    // The count comes from the kernel's resource factory and not from the game, so this function,
    // unlike most of its neighbours, does not need a current game. The kernel instance itself is
    // used unchecked and has to exist before a script can call this.
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // The number is one of the kResourceType constants of the table below, for example 1 for
    // kResourceTypeTexture. A negative number wraps to a large unsigned one, -1 to 4294967295, and
    // it is left to the factory to answer 0 for it.
    const uint32_t type = static_cast<uint32_t>(call.Integer(1));
    return call.ReturnNumber(factory != nullptr ? static_cast<float>(factory->GetPersistentResourceCount(type)) : 0.0f);
}

// application.getLoadedModelCount ( ): models of the model factory.
template <class Call>
int GetLoadedModelCount(Call& call) {
    // Like the resource count, this asks the kernel and works without a game; a kernel without a
    // model factory counts as holding no models.
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    return call.ReturnNumber(factory != nullptr ? static_cast<float>(factory->GetModelCount()) : 0.0f);
}

// The view of the current user: the output's size, the viewport's fractions and the rotation.
struct ViewSize {
    // The output size stays 0 when there is no render target. GetCurrentUserViewportAspectRatio
    // takes that 0 as its sign to answer 1, and the width and height getters simply multiply it
    // through and give 0.
    float outputWidth = 0.0f;
    float outputHeight = 0.0f;
    // These two are fractions of the output and not pixels: a width of 0.5 on an output 1920 wide
    // is a view of 960 pixels.
    float width = 0.0f;
    float height = 0.0f;
    // The angle is in degrees, and its sign gives the direction of the turn.
    int16_t rotation = 0;
    // The default of 1 leaves a ratio unchanged when it is multiplied in.
    float aspectFactor = 1.0f;
    // Only a quarter turn swaps width and height; at 0 or 180 the view keeps its proportions. The
    // test knows the quarter turns as 90 and -90 only, so a turn stored as 270 would count as not
    // turned.
    bool IsTurned() const { return rotation == 90 || rotation == -90; }
};

// Collects in one place what the three viewport getters below need, so that they judge size and
// rotation from the same sources. It reads the device again on each call and keeps nothing, so a
// resized output or a new rotation shows at the next call.
ViewSize CurrentViewSize() {
    ViewSize view;
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    const GFXRenderTarget* target = device != nullptr ? device->GetRenderTarget() : nullptr;
    // Without a device or a render target the defaults go back as a whole; the rotation and the
    // pixel aspect are then not read either, even if a device exists.
    if (target == nullptr) return view;
    view.outputWidth = target->GetWidth();
    view.outputHeight = target->GetHeight();
    // Elements 2 and 3 of the viewport are its width and height. The position of the viewport
    // plays no part in a size or a ratio, so the earlier elements are not read.
    view.width = target->GetViewport()[2];
    view.height = target->GetViewport()[3];
    // The rotation and the pixel aspect belong to the device, while the sizes above come from its
    // render target. Reaching this line means that both exist.
    view.rotation = device->GetViewportRotation();
    view.aspectFactor = device->GetPixelAspectRatio();
    return view;
}

// application.getCurrentUserViewportAspectRatio ( ): width over height of the view, as seen on the turned
// screen.
template <class Call>
int GetCurrentUserViewportAspectRatio(Call& call) {
    const ViewSize view = CurrentViewSize();
    float ratio = 1.0f;
    // A zero output size means that CurrentViewSize found no target, or one with no area. The
    // ratio then stays 1, with neither the pixel aspect nor the turn applied to it.
    if (view.outputWidth != 0.0f && view.outputHeight != 0.0f) {
        // The ratio is pixel width over pixel height. An output of 1920 by 1080 with a full
        // viewport gives 1920 / 1080, about 1.78, and a viewport of half the width gives about
        // 0.89. The output height was found not to be 0 above and the viewport height is tested
        // here, so the divisor cannot be 0; a viewport without height counts as square.
        ratio = view.height > 0.0f ? (view.outputWidth * view.width) / (view.height * view.outputHeight) : 1.0f;
        // The pixel aspect is applied while the ratio is still that of the unturned output, so the
        // reciprocal below turns it along with the rest. Moving this line after the turn would
        // change the answer whenever the factor is not 1.
        ratio *= view.aspectFactor;
        // Seen on a screen turned by a quarter, width and height change places, so 1.78 becomes
        // about 0.56. A viewport of no width has the ratio 0, whose reciprocal would be infinite;
        // ratios within a millionth of 0 give 0 instead.
        if (view.IsTurned()) ratio = (ratio < 0.000001f && ratio > -0.000001f) ? 0.0f : 1.0f / ratio;
    }
    return call.ReturnNumber(ratio);
}

// application.getCurrentUserViewportWidth ( ) and Height ( ): pixels of the view on the turned screen.
template <class Call>
int GetCurrentUserViewportWidth(Call& call) {
    const ViewSize view = CurrentViewSize();
    // On a turned screen the width that the user sees runs along the output's height. An output of
    // 1920 by 1080, turned by 90, with the viewport fractions 1 and 0.5, gives a width of 1080 *
    // 0.5 = 540. The result is not rounded, so a script can receive a fraction of a pixel.
    return call.ReturnNumber(view.IsTurned() ? view.outputHeight * view.height : view.outputWidth * view.width);
}

// The counterpart of GetCurrentUserViewportWidth, with the two products exchanged: for the same
// turned output of 1920 by 1080 with the fractions 1 and 0.5 the height is 1920 * 1 = 1920. The
// two functions have to swap under the same condition, or a turned view would report one side
// twice. The pixel aspect enters neither of them, so their quotient equals the aspect ratio
// getter's answer only when that factor is 1.
template <class Call>
int GetCurrentUserViewportHeight(Call& call) {
    const ViewSize view = CurrentViewSize();
    return call.ReturnNumber(view.IsTurned() ? view.outputWidth * view.width : view.outputHeight * view.height);
}

// Frame timing getters: 0 (1 for the factor) without a game.
template <class Call>
int GetLastFrameTime(Call& call) {
    const Game* game = CurrentGame();
    // This is the game's own frame time as GetFrameTime gives it; neither the average nor the
    // setting of setUseAverageFrameTime is looked at here.
    return call.ReturnNumber(game != nullptr ? game->GetFrameTime() : 0.0f);
}

// Gives the average whether or not the game is set to use it; GetUseAverageFrameTime tells about
// that setting. ResetAverageFrameTime is the call that starts the average again.
template <class Call>
int GetAverageFrameTime(Call& call) {
    const Game* game = CurrentGame();
    return call.ReturnNumber(game != nullptr ? game->GetAverageFrameTime() : 0.0f);
}

// Reads the sum that ResetTotalFrameTime sets back. That call takes a starting value, so the total
// need not have begun at 0.
template <class Call>
int GetTotalFrameTime(Call& call) {
    const Game* game = CurrentGame();
    return call.ReturnNumber(game != nullptr ? game->GetTotalFrameTime() : 0.0f);
}

// Without a game the neutral factor 1 is given and not 0, so a script that multiplies by it keeps
// its value unchanged.
template <class Call>
int GetFrameTimeFactor(Call& call) {
    const Game* game = CurrentGame();
    return call.ReturnNumber(game != nullptr ? game->GetFrameTimeFactor() : 1.0f);
}

// Gives the setting itself and not a time; without a game it is false, as if the average were not
// in use.
template <class Call>
int GetUseAverageFrameTime(Call& call) {
    const Game* game = CurrentGame();
    return call.ReturnBoolean(game != nullptr && game->GetUseAverageFrameTime());
}

// Frame timing setters (the game holds each value in its range).
template <class Call>
int SetMinFrameTime(Call& call) {
    // The number goes to the game as the script gave it, and any limit is applied there. The
    // function table has no getter for this bound, so a script cannot read back what the game made
    // of its value.
    if (Game* game = CurrentGame()) game->SetMinFrameTime(call.Number(1));
    return call.ReturnNothing();
}

// Sets the upper bound in the same way as SetMinFrameTime sets the lower one. The two are separate
// calls and neither is compared with the other here.
template <class Call>
int SetMaxFrameTime(Call& call) {
    if (Game* game = CurrentGame()) game->SetMaxFrameTime(call.Number(1));
    return call.ReturnNothing();
}

// The argument is the time that the total starts from again, so 0 begins a fresh count, and a time
// saved earlier lets the total carry on from there.
template <class Call>
int ResetTotalFrameTime(Call& call) {
    if (Game* game = CurrentGame()) game->ResetTotalFrameTime(call.Number(1));
    return call.ReturnNothing();
}

// The count is taken unsigned by the game: -1 asks for the most samples.
template <class Call>
int ResetAverageFrameTime(Call& call) {
    // The argument is cut to a whole number first, so 2.9 asks for 2 samples, and only then
    // reaches the game.
    if (Game* game = CurrentGame()) game->ResetAverageFrameTime(call.Integer(1));
    return call.ReturnNothing();
}

// The counterpart of GetFrameTimeFactor. Without a game the value is dropped and not kept for a
// later game, so a script has to set it again once one exists.
template <class Call>
int SetFrameTimeFactor(Call& call) {
    if (Game* game = CurrentGame()) game->SetFrameTimeFactor(call.Number(1));
    return call.ReturnNothing();
}

// Switches the setting that GetUseAverageFrameTime reports. It does not restart the average
// itself, which is what ResetAverageFrameTime is for.
template <class Call>
int SetUseAverageFrameTime(Call& call) {
    if (Game* game = CurrentGame()) game->SetUseAverageFrameTime(call.Boolean(1));
    return call.ReturnNothing();
}

// application.getDataProfileName ( ): the profile the player was restarted with; "" when none.
template <class Call>
int GetDataProfileName(Call& call) {
    // The profile is kept by the kernel as its restart argument and not by the game, so it can be
    // read even when there is no current game.
    return call.ReturnString(Kernel::GetInstance()->GetRestartArgument());
}

// application.setOption ( kOption, nValue ): stores the option word in the current game and applies it. A
// boolean value counts as 1 or 0 and anything but a number or a boolean as 0; the float options (texture mipmap
// bias, stereoscopic separation and convergence, shadow depth bias, stereoscopic distortion) keep the float's
// bits, the network streams option takes the value as a signed 32-bit integer, and every other option the low 32
// bits of the value truncated toward zero (a negative one as its two's complement, 4294967296 as 0). An id
// outside the table is refused by the game with its warning.
// Strings are not parsed: the string "1" sets 0.
template <class Call>
int SetOption(Call& call) {
    Game* game = CurrentGame();
    if (game == nullptr) return call.ReturnNothing();
    // This 0 is what remains for nil, a string or a handle, since only the two types tested below
    // replace it. Because the value is held as a float, whole numbers are exact only up to
    // 16777216; 16777217 would be stored as 16777216.
    float value = 0.0f;
    if (call.Type(2) == kScriptArgumentBoolean) {
        value = call.Boolean(2) ? 1.0f : 0.0f;
    } else if (call.Type(2) == kScriptArgumentNumber) {
        value = call.Number(2);
    }
    // An option argument that is not a number must not pick an option by accident, so it becomes
    // -1, which fails the range test on the next line.
    const float number = call.Type(1) == kScriptArgumentNumber ? call.Number(1) : -1.0f;
    // Converting a float outside the unsigned 32-bit range is undefined in C++, so the range is
    // tested before the cast. Negative numbers, NaN (which fails both comparisons) and anything
    // from 2^32 up become UINT32_MAX, while 5.9 becomes id 5.
    const uint32_t id = number >= 0.0f && number < 4294967296.0f ? static_cast<uint32_t>(number) : UINT32_MAX;
    uint32_t word;
    if (IsFloatOption(id)) {
        // Copies the bits and does not convert the value: 1.0 is stored as the word 0x3F800000,
        // not as 1. GetOption copies them back in the same way. memcpy is the well defined way to
        // do this, where reading through a cast pointer would break the language's aliasing rules.
        std::memcpy(&word, &value, sizeof(word));
    } else if (id == kOptionNetworkStreams) {
        // A negative value survives the trip through the unsigned word: -1 is stored as
        // 0xFFFFFFFF, and GetOption casts it back to -1.
        word = static_cast<uint32_t>(TruncateToInt32(value));
    } else {
        // For these options 3.7 is stored as 3 and -1 as 4294967295. GetOption gives such a word
        // back unsigned, so a script that set -1 reads 4294967295.
        word = TruncateToLow32(value);
    }
    // An unusable id is passed on as well, as UINT32_MAX, and is not dropped here, because it is
    // the game that refuses it and gives the warning.
    game->SetOption(id, word, true);
    return call.ReturnNothing();
}

// application.getOption ( kOption ): the option's word as a number: a float option's float, the network
// streams option as a signed integer, every other one as an unsigned integer (exact in a script's double). An
// id outside the table reads 0.
template <class Call>
int GetOption(Call& call) {
    const Game* game = CurrentGame();
    // Unlike in SetOption, the id goes through the signed integer reading here, so a fraction is
    // cut toward zero and -1 becomes 4294967295, which reads as an id outside the table.
    const uint32_t id = static_cast<uint32_t>(call.Integer(1));
    // Without a game the word is 0, and that comes out as 0 on each path below, since a float with
    // all its bits clear is 0.0 too.
    const uint32_t word = game != nullptr ? game->GetOption(id) : 0;
    if (IsFloatOption(id)) {
        float value;
        // Undoes the copy in SetOption: the word 0x3F800000 comes back as 1.0. An option left out
        // of IsFloatOption would instead show the script 1065353216.
        std::memcpy(&value, &word, sizeof(value));
        return call.ReturnNumber(value);
    }
    // The cast to a signed integer has to come before the one to double: the word 0xFFFFFFFF then
    // gives -1, where a direct conversion would give 4294967295. ReturnWide is used because a
    // float could not hold each 32-bit integer exactly.
    if (id == kOptionNetworkStreams) return call.ReturnWide(static_cast<double>(static_cast<int32_t>(word)));
    return call.ReturnWide(word);
}

// application.quit ( ): the game stops and quits at the start of its next frame.
template <class Call>
int Quit(Call& call) {
    // This only leaves a request with the game, so the statements that follow application.quit in
    // the script still run.
    if (Game* game = CurrentGame()) game->RequestQuit();
    return call.ReturnNothing();
}

// Each row gives the script name, the body made for ScriptCall, the names of the results and the
// names of the arguments. A new function needs a row here, and a row in kApplicationNatives too if
// plug-ins are to reach it by slot; getDataProfileName, for one, is for scripts only. Two names
// may share a body, as unsetCurrentUserEnvironmentVariable and
// removeCurrentUserEnvironmentVariable do. The end marker has to stay last.
const ScriptAPIFunction kApplicationFunctions[] = {
    {"getName", Shared<GetName<ScriptCall>>, "sName", "", "", 0},
    {"getUniqueIdentifier", Shared<GetUniqueIdentifier<ScriptCall>>, "sIdentifier", "", "", 0},
    {"getPackDirectory", Shared<GetPackDirectory<ScriptCall>>, "sDirectory", "", "", 0},
    {"flushAIEvents", Shared<FlushAIEvents<ScriptCall>>, "", "", "", 0},
    {"getUserCount", Shared<GetUserCount<ScriptCall>>, "nCount", "", "", 0},
    {"getUserAt", Shared<GetUserAt<ScriptCall>>, "hUser", "nIndex", "", 0},
    {"getUser", Shared<GetUser<ScriptCall>>, "hUser", "nID", "", 0},
    {"createUser", Shared<CreateUser<ScriptCall>>, "hUser", "", "", 0},
    {"destroyUser", Shared<DestroyUser<ScriptCall>>, "", "hUser", "", 0},
    {"getCurrentUser", Shared<GetCurrentUser<ScriptCall>>, "hUser", "", "", 0},
    {"getCurrentUserScene", Shared<ApplicationUser::GetScene<ScriptCall>>, "hScene", "", "", 0},
    {"getCurrentUserSceneName", Shared<ApplicationUser::GetSceneName<ScriptCall>>, "sName", "", "", 0},
    {"setCurrentUserScene", Shared<ApplicationUser::SetScene<ScriptCall>>, "bOK", "sName, sStreamingURL", "", 0},
    {"getCurrentUserSceneTaggedObject", Shared<ApplicationUser::GetSceneTaggedObject<ScriptCall>>, "hObject", "sObjectTag",
     "", 0},
    {"getCurrentUserAIVariable", Shared<ApplicationUser::GetAIVariable<ScriptCall>>, "vValue", "sAIModel, sVariable", "", 0},
    {"setCurrentUserAIVariable", Shared<ApplicationUser::SetAIVariable<ScriptCall>>, "bOK", "sAIModel, sVariable, vValue", "",
     0},
    {"getCurrentUserAIState", Shared<ApplicationUser::GetAIState<ScriptCall>>, "sState", "sAIModel", "", 0},
    {"playOverlayExternalMovie", Shared<ApplicationResources::PlayOverlayExternalMovie<ScriptCall>>, "bOK", "sPath", "", 0},
    {"playOverlayMovie", Shared<ApplicationResources::PlayOverlayMovie<ScriptCall>>, "bOK", "sName", "", 0},
    {"stopOverlayMovie", Shared<StopOverlayMovie<ScriptCall>>, "", "", "", 0},
    {"isOverlayMoviePlaying", Shared<IsOverlayMoviePlaying<ScriptCall>>, "bYes", "", "", 0},
    {"setAudioListenerObject", Shared<SetAudioListenerObject<ScriptCall>>, "", "hObject", "", 0},
    {"getAudioListenerObject", Shared<GetAudioListenerObject<ScriptCall>>, "hObject", "", "", 0},
    {"startCurrentUserScenePreloading", Shared<ApplicationUser::StartScenePreloading<ScriptCall>>, "bOK",
     "sName, tAdditionalModelsNames, nMaxFilesPerFrame", "", 0},
    {"getCurrentUserScenePreloadingStatus", Shared<ApplicationUser::GetScenePreloadingStatus<ScriptCall>>, "nStatus", "", "",
     0},
    {"forceModelToStayLoaded", Shared<ApplicationResources::ForceModelToStayLoaded<ScriptCall>>, "", "sModelName, bForce", "", 0},
    {"forceResourceToStayLoaded", Shared<ApplicationResources::ForceResourceToStayLoaded<ScriptCall>>, "", "sResourceName, kResourceType, bForce", "",
     0},
    {"isModelLoaded", Shared<ApplicationResources::IsModelLoaded<ScriptCall>>, "bLoaded", "sModelName", "", 0},
    {"isResourceLoaded", Shared<ApplicationResources::IsResourceLoaded<ScriptCall>>, "bLoaded", "sResourceName, kResourceType", "", 0},
    {"isModelReferenced", Shared<ApplicationResources::IsModelReferenced<ScriptCall>>, "bReferenced", "sModelName", "", 0},
    {"isResourceReferenced", Shared<ApplicationResources::IsResourceReferenced<ScriptCall>>, "bReferenced", "sResourceName, kResourceType", "", 0},
    {"getResourceProperty", Shared<ApplicationResources::GetResourceProperty<ScriptCall>>, "...", "sResourceName, kResourceType, kProperty", "", 0},
    {"getLoadedResourceCount", Shared<GetLoadedResourceCount<ScriptCall>>, "nCount", "kResourceType", "", 0},
    {"getLoadedModelCount", Shared<GetLoadedModelCount<ScriptCall>>, "nCount", "", "", 0},
    {"getCurrentUserMainCamera", Shared<ApplicationUser::GetMainCamera<ScriptCall>>, "hObject", "", "", 0},
    {"getCurrentUserActiveCamera", Shared<ApplicationUser::GetActiveCamera<ScriptCall>>, "hObject", "", "", 0},
    {"setCurrentUserActiveCamera", Shared<ApplicationUser::SetActiveCamera<ScriptCall>>, "", "hCamera", "", 0},
    {"resetCurrentUserActiveCamera", Shared<ApplicationUser::ResetActiveCamera<ScriptCall>>, "", "", "", 0},
    {"getCurrentUserViewportAspectRatio", Shared<GetCurrentUserViewportAspectRatio<ScriptCall>>, "nValue", "", "", 0},
    {"getCurrentUserViewportWidth", Shared<GetCurrentUserViewportWidth<ScriptCall>>, "nValue", "", "", 0},
    {"getCurrentUserViewportHeight", Shared<GetCurrentUserViewportHeight<ScriptCall>>, "nValue", "", "", 0},
    {"saveCurrentUserViewportToTexture", Shared<ApplicationResources::SaveCurrentUserViewportToTexture<ScriptCall>>, "bOK",
     "sTextureName, nWidth, nHeight", "", 0},
    {"getCurrentUserEnvironmentVariableCount", Shared<ApplicationUser::GetEnvironmentVariableCount<ScriptCall>>, "nCount", "",
     "", 0},
    {"getCurrentUserEnvironmentVariableNameAt", Shared<ApplicationUser::GetEnvironmentVariableNameAt<ScriptCall>>, "sName",
     "nIndex", "", 0},
    {"setCurrentUserEnvironmentVariable", Shared<ApplicationUser::SetEnvironmentVariable<ScriptCall>>, "", "sName, Value", "",
     0},
    {"getCurrentUserEnvironmentVariable", Shared<ApplicationUser::GetEnvironmentVariable<ScriptCall>>, "vValue", "sName", "",
     0},
    {"unsetCurrentUserEnvironmentVariable", Shared<ApplicationUser::UnsetEnvironmentVariable<ScriptCall>>, "", "sName", "", 0},
    {"clearCurrentUserEnvironment", Shared<ApplicationUser::ClearEnvironment<ScriptCall>>, "", "", "", 0},
    {"saveCurrentUserEnvironment", Shared<ApplicationUser::SaveEnvironment<ScriptCall>>, "bOK", "", "", 0},
    {"setCurrentUserEnvironmentName", Shared<ApplicationUser::SetEnvironmentName<ScriptCall>>, "", "sName", "", 0},
    {"getCurrentUserEnvironmentName", Shared<ApplicationUser::GetEnvironmentName<ScriptCall>>, "sName", "", "", 0},
    {"setCurrentUserEnvironmentTitle", Shared<ApplicationUser::SetEnvironmentTitle<ScriptCall>>, "", "sTitle", "", 0},
    {"setCurrentUserEnvironmentDescription", Shared<ApplicationUser::SetEnvironmentDescription<ScriptCall>>, "",
     "sDescription", "", 0},
    {"loadCurrentUserEnvironment", Shared<ApplicationUser::LoadEnvironment<ScriptCall>>, "bOK", "sName", "", 0},
    {"getCurrentUserEnvironmentVariableStatus", Shared<ApplicationUser::GetEnvironmentVariableStatus<ScriptCall>>, "nStatus",
     "sName", "", 0},
    {"saveCurrentUserEnvironmentVariable", Shared<ApplicationUser::SaveEnvironmentVariable<ScriptCall>>, "", "sName", "", 0},
    {"loadCurrentUserEnvironmentVariable", Shared<ApplicationUser::LoadEnvironmentVariable<ScriptCall>>, "", "sName", "", 0},
    {"setCurrentUserEnvironmentURL", Shared<ApplicationUser::SetEnvironmentURL<ScriptCall>>, "", "sURL", "", 0},
    {"getCurrentUserEnvironmentURL", Shared<ApplicationUser::GetEnvironmentURL<ScriptCall>>, "sURL", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageDevice", Shared<ApplicationUser::CheckLocalStorageDevice<ScriptCall>>, "bOK", "",
     "", 0},
    {"closeCurrentUserEnvironmentLocalStorageDevice", Shared<ApplicationUser::CloseLocalStorageDevice<ScriptCall>>, "", "", "",
     0},
    {"checkCurrentUserEnvironmentLocalStorageSpace", Shared<ApplicationUser::CheckLocalStorageSpace<ScriptCall>>, "bOK", "", "",
     0},
    {"checkCurrentUserEnvironmentLocalStorageWriteAccess", Shared<ApplicationUser::CheckLocalStorageWriteAccess<ScriptCall>>,
     "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageExistence", Shared<ApplicationUser::CheckLocalStorageExistence<ScriptCall>>,
     "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageValidity", Shared<ApplicationUser::CheckLocalStorageValidity<ScriptCall>>, "bOK",
     "", "", 0},
    {"getLastFrameTime", Shared<GetLastFrameTime<ScriptCall>>, "nTime", "", "", 0},
    {"getAverageFrameTime", Shared<GetAverageFrameTime<ScriptCall>>, "nTime", "", "", 0},
    {"setMinFrameTime", Shared<SetMinFrameTime<ScriptCall>>, "", "nTime", "", 0},
    {"setMaxFrameTime", Shared<SetMaxFrameTime<ScriptCall>>, "", "nTime", "", 0},
    {"getTotalFrameTime", Shared<GetTotalFrameTime<ScriptCall>>, "nTime", "", "", 0},
    {"resetTotalFrameTime", Shared<ResetTotalFrameTime<ScriptCall>>, "", "nInitialTime", "", 0},
    {"resetAverageFrameTime", Shared<ResetAverageFrameTime<ScriptCall>>, "", "nSampleCount", "", 0},
    {"getFrameTimeFactor", Shared<GetFrameTimeFactor<ScriptCall>>, "nFactor", "", "", 0},
    {"setFrameTimeFactor", Shared<SetFrameTimeFactor<ScriptCall>>, "", "nFactor", "", 0},
    {"setUseAverageFrameTime", Shared<SetUseAverageFrameTime<ScriptCall>>, "", "bUse", "", 0},
    {"getUseAverageFrameTime", Shared<GetUseAverageFrameTime<ScriptCall>>, "bUse", "", "", 0},
    {"getDataProfileName", Shared<GetDataProfileName<ScriptCall>>, "sDataProfileName", "", "", 0},
    {"setOption", Shared<SetOption<ScriptCall>>, "", "kOption, nValue", "", 0},
    {"getOption", Shared<GetOption<ScriptCall>>, "nValue", "kOption", "", 0},
    {"restart", Shared<ApplicationResources::Restart<ScriptCall>>, "", "sDataProfileName", "", 0},
    {"quit", Shared<Quit<ScriptCall>>, "", "", "", 0},
    {"isPluginRegistered", Shared<ApplicationResources::IsPluginRegistered<ScriptCall>>, "bYes", "sPluginName", "", 0},
    {"getCurrentUserMainObject", Shared<ApplicationUser::GetMainObject<ScriptCall>>, "hObject", "", "", 1},
    {"removeCurrentUserEnvironmentVariable", Shared<ApplicationUser::UnsetEnvironmentVariable<ScriptCall>>, "", "sName", "", 1},
    {"saveCurrentUserScreen", Shared<ApplicationResources::SaveCurrentUserScreen<ScriptCall>>, "", "sFileName, nWidth, nHeight", "", 1},
    {"registerNativePlugin", Shared<ApplicationResources::RegisterNativePlugin<ScriptCall>>, "bOK", "sFilePath", "", 1},
    kScriptAPIFunctionEnd,
};

// The natives by slot: each runs the body of its script function.
const ScriptAPINative kApplicationNatives[] = {
    {AISlot::kApplicationGetName, Native<GetName<NativeCall>>},
    {AISlot::kApplicationGetPackDirectory, Native<GetPackDirectory<NativeCall>>},
    {AISlot::kApplicationGetUserCount, Native<GetUserCount<NativeCall>>},
    {AISlot::kApplicationGetUserAt, Native<GetUserAt<NativeCall>>},
    {AISlot::kApplicationGetUser, Native<GetUser<NativeCall>>},
    {AISlot::kApplicationGetCurrentUser, Native<GetCurrentUser<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserScene, Native<ApplicationUser::GetScene<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserSceneName, Native<ApplicationUser::GetSceneName<NativeCall>>},
    // The current user's scene, AI models and environment.
    {AISlot::kApplicationSetCurrentUserScene, Native<ApplicationUser::SetScene<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserSceneTaggedObject, Native<ApplicationUser::GetSceneTaggedObject<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserAIVariable, Native<ApplicationUser::GetAIVariable<NativeCall>>},
    {AISlot::kApplicationSetCurrentUserAIVariable, Native<ApplicationUser::SetAIVariable<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserAIState, Native<ApplicationUser::GetAIState<NativeCall>>},
    {AISlot::kApplicationStartCurrentUserScenePreloading, Native<ApplicationUser::StartScenePreloading<NativeCall>>},
    {AISlot::kApplicationSetCurrentUserEnvironmentVariable, Native<ApplicationUser::SetEnvironmentVariable<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserEnvironmentVariable, Native<ApplicationUser::GetEnvironmentVariable<NativeCall>>},
    {AISlot::kApplicationUnsetCurrentUserEnvironmentVariable, Native<ApplicationUser::UnsetEnvironmentVariable<NativeCall>>},
    {AISlot::kApplicationSetCurrentUserEnvironmentName, Native<ApplicationUser::SetEnvironmentName<NativeCall>>},
    {AISlot::kApplicationSetCurrentUserEnvironmentTitle, Native<ApplicationUser::SetEnvironmentTitle<NativeCall>>},
    {AISlot::kApplicationSetCurrentUserEnvironmentDescription, Native<ApplicationUser::SetEnvironmentDescription<NativeCall>>},
    {AISlot::kApplicationLoadCurrentUserEnvironment, Native<ApplicationUser::LoadEnvironment<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserEnvironmentVariableStatus, Native<ApplicationUser::GetEnvironmentVariableStatus<NativeCall>>},
    {AISlot::kApplicationSaveCurrentUserEnvironmentVariable, Native<ApplicationUser::SaveEnvironmentVariable<NativeCall>>},
    {AISlot::kApplicationLoadCurrentUserEnvironmentVariable, Native<ApplicationUser::LoadEnvironmentVariable<NativeCall>>},
    {AISlot::kApplicationSetCurrentUserEnvironmentURL, Native<ApplicationUser::SetEnvironmentURL<NativeCall>>},
    {AISlot::kApplicationStopOverlayMovie, Native<StopOverlayMovie<NativeCall>>},
    {AISlot::kApplicationIsOverlayMoviePlaying, Native<IsOverlayMoviePlaying<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserScenePreloadingStatus, Native<ApplicationUser::GetScenePreloadingStatus<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserMainCamera, Native<ApplicationUser::GetMainCamera<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserActiveCamera, Native<ApplicationUser::GetActiveCamera<NativeCall>>},
    {AISlot::kApplicationSetCurrentUserActiveCamera, Native<ApplicationUser::SetActiveCamera<NativeCall>>},
    {AISlot::kApplicationResetCurrentUserActiveCamera, Native<ApplicationUser::ResetActiveCamera<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserViewportAspectRatio, Native<GetCurrentUserViewportAspectRatio<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserViewportWidth, Native<GetCurrentUserViewportWidth<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserViewportHeight, Native<GetCurrentUserViewportHeight<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserEnvironmentVariableCount, Native<ApplicationUser::GetEnvironmentVariableCount<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserEnvironmentVariableNameAt, Native<ApplicationUser::GetEnvironmentVariableNameAt<NativeCall>>},
    {AISlot::kApplicationClearCurrentUserEnvironment, Native<ApplicationUser::ClearEnvironment<NativeCall>>},
    {AISlot::kApplicationSaveCurrentUserEnvironment, Native<ApplicationUser::SaveEnvironment<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserEnvironmentURL, Native<ApplicationUser::GetEnvironmentURL<NativeCall>>},
    {AISlot::kApplicationCheckCurrentUserEnvironmentLocalStorageDevice, Native<ApplicationUser::CheckLocalStorageDevice<NativeCall>>},
    {AISlot::kApplicationCheckCurrentUserEnvironmentLocalStorageSpace, Native<ApplicationUser::CheckLocalStorageSpace<NativeCall>>},
    {AISlot::kApplicationCheckCurrentUserEnvironmentLocalStorageWriteAccess, Native<ApplicationUser::CheckLocalStorageWriteAccess<NativeCall>>},
    {AISlot::kApplicationCheckCurrentUserEnvironmentLocalStorageExistence, Native<ApplicationUser::CheckLocalStorageExistence<NativeCall>>},
    {AISlot::kApplicationCheckCurrentUserEnvironmentLocalStorageValidity, Native<ApplicationUser::CheckLocalStorageValidity<NativeCall>>},
    {AISlot::kApplicationGetLastFrameTime, Native<GetLastFrameTime<NativeCall>>},
    {AISlot::kApplicationGetAverageFrameTime, Native<GetAverageFrameTime<NativeCall>>},
    {AISlot::kApplicationSetMinFrameTime, Native<SetMinFrameTime<NativeCall>>},
    {AISlot::kApplicationSetMaxFrameTime, Native<SetMaxFrameTime<NativeCall>>},
    {AISlot::kApplicationGetTotalFrameTime, Native<GetTotalFrameTime<NativeCall>>},
    {AISlot::kApplicationResetTotalFrameTime, Native<ResetTotalFrameTime<NativeCall>>},
    {AISlot::kApplicationResetAverageFrameTime, Native<ResetAverageFrameTime<NativeCall>>},
    {AISlot::kApplicationSetFrameTimeFactor, Native<SetFrameTimeFactor<NativeCall>>},
    {AISlot::kApplicationGetFrameTimeFactor, Native<GetFrameTimeFactor<NativeCall>>},
    {AISlot::kApplicationSetOption, Native<SetOption<NativeCall>>},
    {AISlot::kApplicationGetOption, Native<GetOption<NativeCall>>},
    {AISlot::kApplicationQuit, Native<Quit<NativeCall>>},
    {AISlot::kApplicationGetCurrentUserEnvironmentName, Native<ApplicationUser::GetEnvironmentName<NativeCall>>},
    {AISlot::kApplicationFlushAIEvents, Native<FlushAIEvents<NativeCall>>},
    {AISlot::kApplicationCreateUser, Native<CreateUser<NativeCall>>},
    {AISlot::kApplicationDestroyUser, Native<DestroyUser<NativeCall>>},
    {AISlot::kApplicationGetUniqueIdentifier, Native<GetUniqueIdentifier<NativeCall>>},
    {AISlot::kApplicationGetLoadedModelCount, Native<GetLoadedModelCount<NativeCall>>},
    {AISlot::kApplicationGetLoadedResourceCount, Native<GetLoadedResourceCount<NativeCall>>},
    {AISlot::kApplicationCloseCurrentUserEnvironmentLocalStorageDevice, Native<ApplicationUser::CloseLocalStorageDevice<NativeCall>>},
    {AISlot::kApplicationSetAudioListenerObject, Native<SetAudioListenerObject<NativeCall>>},
    {AISlot::kApplicationGetAudioListenerObject, Native<GetAudioListenerObject<NativeCall>>},
    {AISlot::kApplicationSetUseAverageFrameTime, Native<SetUseAverageFrameTime<NativeCall>>},
    {AISlot::kApplicationGetUseAverageFrameTime, Native<GetUseAverageFrameTime<NativeCall>>},
    // Overlay movies, resources and models, the view saved into a texture, restart and plug-ins.
    {AISlot::kApplicationPlayOverlayExternalMovie, Native<ApplicationResources::PlayOverlayExternalMovie<NativeCall>>},
    {AISlot::kApplicationPlayOverlayMovie, Native<ApplicationResources::PlayOverlayMovie<NativeCall>>},
    {AISlot::kApplicationForceModelToStayLoaded, Native<ApplicationResources::ForceModelToStayLoaded<NativeCall>>},
    {AISlot::kApplicationForceResourceToStayLoaded, Native<ApplicationResources::ForceResourceToStayLoaded<NativeCall>>},
    {AISlot::kApplicationIsModelLoaded, Native<ApplicationResources::IsModelLoaded<NativeCall>>},
    {AISlot::kApplicationIsResourceLoaded, Native<ApplicationResources::IsResourceLoaded<NativeCall>>},
    {AISlot::kApplicationSaveCurrentUserViewportToTexture, Native<ApplicationResources::SaveCurrentUserViewportToTexture<NativeCall>>},
    {AISlot::kApplicationRestart, Native<ApplicationResources::Restart<NativeCall>>},
    {AISlot::kApplicationIsModelReferenced, Native<ApplicationResources::IsModelReferenced<NativeCall>>},
    {AISlot::kApplicationIsResourceReferenced, Native<ApplicationResources::IsResourceReferenced<NativeCall>>},
    {AISlot::kApplicationGetResourceProperty, Native<ApplicationResources::GetResourceProperty<NativeCall>>},
    {AISlot::kApplicationIsPluginRegistered, Native<ApplicationResources::IsPluginRegistered<NativeCall>>},
    kScriptAPINativeEnd,
};

// Builds one row of the constant table. The value is a float because script numbers are made from
// floats here; the small ids and types in the table are held exactly. The flags come last with a
// default of 0, so only a row that needs them names them.
constexpr ScriptAPIConstant Constant(const char* name, float value, uint32_t flags = 0) {
    // Q3V_OPTION below expands to two arguments, the quoted id and its value, so
    // Constant(Q3V_OPTION(kOptionDumpShaders), 1) calls this with three and the 1 lands in flags.
    // Since the quoted text is the id as written, renaming an option id also renames the constant
    // that scripts use.
    return {name, Q3VX::AIVariable::Number(value), flags};
}

// A game option's name and id as GameOption.h gives them: the script constant is named as the id.
#define Q3V_OPTION(id) #id, static_cast<float>(id)

// The option rows take their numbers from the option ids and follow any change to them, while the
// status, resource type, property, send method and stereoscopic mode rows are written as plain
// numbers and have to be kept equal by hand to what the engine uses. They are not in numeric
// order: kStatusReady is 0 and kStatusNone is 1, so a script should compare with the names. The
// end marker has to stay last.
const ScriptAPIConstant kApplicationConstants[] = {
    Constant("kStatusNone", 1),
    Constant("kStatusReady", 0),
    Constant("kStatusLoading", 2),
    Constant("kStatusSaving", 3),
    Constant(Q3V_OPTION(kOptionFullscreen)),
    Constant(Q3V_OPTION(kOptionTexturesQuality)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsQuality)),
    Constant(Q3V_OPTION(kOptionSwapInterval)),
    Constant(Q3V_OPTION(kOptionBloomFilterQuality)),
    Constant(Q3V_OPTION(kOptionTerrainsQuality)),
    Constant(Q3V_OPTION(kOptionNetworkStreams)),
    Constant(Q3V_OPTION(kOptionShadersQuality)),
    Constant(Q3V_OPTION(kOptionViewportRotation)),
    Constant(Q3V_OPTION(kOptionAutomaticVirtualKeyboard)),
    Constant(Q3V_OPTION(kOptionFullscreenWidth)),
    Constant(Q3V_OPTION(kOptionFullscreenHeight)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsBufferCount)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsBufferSize)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsScreenSpaceBlur)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsPCFSampleCount)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsConstantSampling)),
    Constant(Q3V_OPTION(kOptionHardwareOcclusion)),
    Constant(Q3V_OPTION(kOptionAudioMasterVolume)),
    Constant(Q3V_OPTION(kOptionTexturesAnisotropyLevel)),
    Constant(Q3V_OPTION(kOptionTexturesMipmapBias)),
    Constant(Q3V_OPTION(kOptionRenderingEnabled)),
    Constant(Q3V_OPTION(kOptionNetworkStreamsUseBrowser)),
    Constant(Q3V_OPTION(kOptionMaxEventBouncesPerFrame)),
    Constant(Q3V_OPTION(kOptionPrioritizeEventBounces)),
    Constant(Q3V_OPTION(kOptionDumpShaders), 1),
    Constant(Q3V_OPTION(kOptionStereoscopic3DMode)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DSeparation)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DConvergence)),
    Constant(Q3V_OPTION(kOptionMaxLightmapSize)),
    Constant(Q3V_OPTION(kOptionUseSoftParticles)),
    Constant(Q3V_OPTION(kOptionUseAntialiasingFilter)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsDepthBias)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsScreenSpaceBlurPassCount)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU)),
    Constant(Q3V_OPTION(kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV)),
    Constant(Q3V_OPTION(kOptionUseAutomaticRuntimeBatching)),
    Constant(Q3V_OPTION(kOptionUseSlopeScaleDepthBias)),
    Constant(Q3V_OPTION(kOptionCheckCachedPackFilesIntegrity)),
    Constant(Q3V_OPTION(kOptionDynamicLightingMaxVertexLightsPerPass)),
    Constant(Q3V_OPTION(kOptionDynamicLightingMaxPixelLightsPerPass)),
    Constant(Q3V_OPTION(kOptionUseLowResolutionParticles)),
    Constant(Q3V_OPTION(kOptionUseOffscreenRendering)),
    Constant(Q3V_OPTION(kOptionOffscreenRenderingBufferWidth)),
    Constant(Q3V_OPTION(kOptionOffscreenRenderingBufferHeight)),
    Constant(Q3V_OPTION(kOptionOffscreenRenderingBlitToScreen)),
    Constant(Q3V_OPTION(kOptionMaxDynamicFontSize)),
    Constant(Q3V_OPTION(kOptionParticlesRotationEnabled)),
    Constant(Q3V_OPTION(kOptionHomeButtonMenuAllowed)),
    Constant(Q3V_OPTION(kOptionMaxJoypadsAllowed)),
    Constant(Q3V_OPTION(kOptionNativeStringPoolSize)),
    Constant(Q3V_OPTION(kOptionAudioSpatializationEnabled)),
    Constant(Q3V_OPTION(kOptionNetworkSocketTimeout)),
    Constant(Q3V_OPTION(kOptionDistantEnvironmentSendMethod)),
    Constant(Q3V_OPTION(kOptionMeshSkinningMaxJointsPerVertex)),
    Constant(Q3V_OPTION(kOptionParticlesEnabled)),
    Constant(Q3V_OPTION(kOptionBakeAnimations)),
    Constant(Q3V_OPTION(kOptionMaxParticlesPerEmitter)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionCoefficient0)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionCoefficient1)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionCoefficient2)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionCoefficient3)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionScaleX)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionScaleY)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionCenterOffsetX)),
    Constant(Q3V_OPTION(kOptionStereoscopic3DDistortionCenterOffsetY)),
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
#undef Q3V_OPTION

}  // namespace

// Hands the base class the name that scripts write before the dot and the three tables, in the
// order functions, constants, natives. The tables are static, so they outlive any use that the
// package makes of them.
AIScriptAPI_Application::AIScriptAPI_Application()
    : StaticScriptAPIPackage("application", kApplicationFunctions, kApplicationConstants, kApplicationNatives) {}

AIScriptAPI_Application& AIScriptAPI_Application::GetInstance() {
    // Made on the first call and shared by later ones; since C++11 the language guarantees that
    // this construction happens once. Callers get a reference to the one package and do not own
    // it.
    static AIScriptAPI_Application instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
