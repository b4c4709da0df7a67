// The script package "scene": its singleton, its tables in the package's order, and its functions for the
// users present, tagged objects, the object list, runtime objects and events to every user or AI object.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"

#include <lua.hpp>

#include <type_traits>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneRays.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/KernelServices.h"

namespace Nalvora {
namespace EngineCore {

namespace {


// The functions below that need players or runtime objects fetch the game through here on each
// call and keep no pointer between calls. The result is tested for null by each of them before
// use, since a script call can arrive when there is no current game.
Game* CurrentGame() { return KernelServices::GetCurrentGame(); }

// scene.getName ( hScene ).
template <class Call>
int GetName(Call& call) {
    // Each body is a template over the call type, and the tables at the end instantiate it twice,
    // with ScriptCall and with NativeCall. A body may therefore use only operations that both
    // types offer, and a change here alters the script function and its native together.
    const Scene* scene = call.GetScene();
    // A missing scene gives an empty string rather than an early exit with no result, so the
    // caller gets one string in both cases. A script cannot tell a scene with an empty name from a
    // scene that was not found.
    return scene != nullptr ? call.ReturnString(scene->GetName()) : call.ReturnString("");
}

// --- Users present ---

template <class Call>
int GetUserCount(Call& call) {
    const Scene* scene = call.GetScene();
    // The count is converted to float for ReturnNumber. A float holds whole numbers exactly up to
    // 16777216, far above a plausible number of users. A missing scene counts as 0, so a script
    // loop from 0 to the count simply does nothing.
    return call.ReturnNumber(scene != nullptr ? static_cast<float>(scene->GetUserCount()) : 0.0f);
}

// Works in two steps: the scene holds user identifiers by position, and the game turns the
// identifier at that position into a player. Both must therefore exist. The positions are those
// counted by GetUserCount, so a script can walk the users by pairing the two functions.
template <class Call>
int GetUserAt(Call& call) {
    // The scene is argument 1 of the functions in this package, which is why the index is read
    // from argument 2 below.
    const Scene* scene = call.GetScene();
    const Game* game = CurrentGame();
    uint32_t index = 0;
    // Starts as null and stays so when the scene or the game is missing or the index is refused,
    // so the single return at the end serves success and failure alike.
    GamePlayer* user = nullptr;
    // The order of the tests matters: the scene is checked before its user count is read, and
    // Index gets that count as the bound for argument 2. The value in index is used only after
    // Index has returned true.
    if (scene != nullptr && game != nullptr && call.Index(2, scene->GetUserCount(), index)) {
        // GetUserAt yields an identifier and not a pointer. The lookup in the game may find no
        // player for it, in which case user is null and is returned in the same way as for a bad
        // index.
        user = game->GetPlayer(scene->GetUserAt(index));
    }
    return call.ReturnHandle(kAIHandleKindUser, user);
}

// --- Events ---

// The AI model name of an event to many: a string argument's text; null for anything else, a number included,
// so that such a call sends nothing and leaves nothing pending.
template <class Arguments>
const char* ModelName(const Arguments& arguments) {
    // The type is tested before the text is read, so ReadString runs only on an argument already
    // known to be a string. Argument 2 is the model name in both event functions, and both leave
    // early when this returns null.
    return arguments.GetType(2) == kScriptArgumentString ? arguments.ReadString(2) : nullptr;
}

// scene.sendEventToAllUsers ( hScene, sAIModel, sEvent, ... ): one scene message, which only a session relays
// to the users of other machines, then one user message per local user present. Each message is closed before
// the next is built.
template <class Call>
int SendEventToAllUsers(Call& call) {
    // The scene plays two parts here: it is the target of the first message, and its user list
    // decides which local players get one of their own.
    const Scene* scene = call.GetScene();
    const Game* game = CurrentGame();
    const auto& arguments = call.Arguments();
    const char* model = ModelName(arguments);
    // All the tests come before the name is wrapped and the series is built. A call that fails one
    // of them has therefore queued nothing, and the pointer given to WrappedString below is never
    // null.
    if (scene == nullptr || game == nullptr || model == nullptr) return call.ReturnNothing();
    // Wrapped once and reused for the scene message and each user message, so the name must stay
    // in scope until the last Send of the loop.
    const WrappedString name(model);
    // The type of arguments is a const reference, which cannot be used directly as the plain class
    // type the template expects; decay strips both the reference and the const. The 3 is the
    // position of the event name, after the scene (1) and the model (2), and the event's own
    // arguments follow from 4.
    QueuedEventSeries<typename std::decay<decltype(arguments)>::type> series(arguments, 3, kQueuedEventWarningRules);
    // Sent once, before the loop and whether or not a local user is present: with no local players
    // the loop runs zero times, and this message is still queued.
    series.Send(scene, name, AIMessageManager::kMessageSceneHandler);
    // Walks the players of this machine and not the users of the scene, because users on other
    // machines are the business of the scene message above. Looping over the scene's users instead
    // would address remote ones a second time.
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
        const GamePlayer* user = game->GetLocalPlayerAt(i);
        // A local player slot may be empty, so the pointer is tested before its identifier is
        // read. A local player who is not among this scene's users is skipped: with two local
        // players and only one of them in the scene, the loop sends one message.
        if (user != nullptr && scene->HasUser(user->GetUserID())) {
            // The same series is used again with another target and handler kind; the event name
            // and its arguments are taken from the call's argument list and need not be gathered
            // afresh for each user.
            series.Send(user, name, AIMessageManager::kMessageUserHandler);
        }
    }
    return call.ReturnNothing();
}

// Whether the instance is chosen: with "*", when its model has a handler of the event; otherwise when its
// model's full name is the name.
bool IsChosenModel(const AIModel& model, const String& name, const String& event, bool everyModel) {
    // The sizes are compared first, which rejects most different names without looking at their
    // characters. Both tests must hold: a model called Door is not chosen by the name DoorLock,
    // since 4 and 8 differ. The event plays no part in this branch, so a named model is chosen
    // even if it has no handler for it.
    if (!everyModel) return model.GetName().GetSize() == name.GetSize() && model.GetName().Compare(name) == 0;
    uint32_t index = 0;
    // The index is valid only if Find succeeded, and the && keeps GetValueAt from running
    // otherwise. An entry whose script pointer is null does not count as a handler, so a model
    // with such an entry is left out under "*".
    return model.GetHandlers().Find(event, index) && model.GetHandlers().GetValueAt(index).script.Get() != nullptr;
}

// IsChosenModel for the instances of one call, remembered for the first models met: a scene runs few models,
// each on many objects.
class ModelChoices {
public:
    // The answer is remembered under the model's address alone; the name, the event and everyModel
    // are not part of the key. All calls on one ModelChoices must therefore pass the same three
    // values, and a new object is needed for each script call, as SendEventToAllObjects does.
    bool IsChosen(const AIModel& model, const String& name, const String& event, bool everyModel) {
        // A plain search over at most eight pointers. Negative answers are remembered too, so a
        // model that was once refused is not examined again for the next object that runs it.
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_models[i] == &model) return m_chosen[i];
        }
        const bool chosen = IsChosenModel(model, name, event, everyModel);
        // When the table is full, further models are still answered correctly but are worked out
        // again each time. With ten models in a scene, the first eight met are remembered, and the
        // ninth and tenth go through IsChosenModel for each of their instances.
        if (m_count < kSize) {
            m_models[m_count] = &model;
            // The count rises only here, after the model has been stored at the same position, so
            // the two arrays stay in step and an entry becomes visible to the search once both
            // halves are filled.
            m_chosen[m_count++] = chosen;
        }
        return chosen;
    }

private:
    // A fixed size lets both arrays live inside the object, on the stack of the script call, with
    // no allocation. A larger value changes only the speed, not which instances are chosen.
    static constexpr uint32_t kSize = 8;
    // Neither array is initialised; only entries below m_count may be read, and the search keeps
    // to that bound. The pointers are borrowed for comparison, so the object must not be kept
    // beyond the call in which the models were met.
    const AIModel* m_models[kSize];
    bool m_chosen[kSize];
    uint32_t m_count = 0;
};

// scene.sendEventToAllObjects ( hScene, sAIModel, sEvent, ... ): one message per chosen instance of every AI
// object of the scene, active or not, addressed by the instance's own model name.
template <class Call>
int SendEventToAllObjects(Call& call) {
    const Scene* scene = call.GetScene();
    const auto& arguments = call.Arguments();
    const char* model = ModelName(arguments);
    // The game is not needed here, unlike in SendEventToAllUsers, because the targets are found
    // through the scene alone.
    if (scene == nullptr || model == nullptr) return call.ReturnNothing();
    const WrappedString name(model);
    // The event name is read separately from the series because the handler lookup under "*" needs
    // it as a String. The series below still starts at argument 3 and takes the name from there
    // for the messages themselves.
    const WrappedString event(call.Text(3));
    // Decided once for the whole call. The full name is compared with "*", so a star inside a
    // longer name is not a pattern and is treated as an ordinary model name.
    const bool everyModel = name.Get().EqualsText("*");
    QueuedEventSeries<typename std::decay<decltype(arguments)>::type> series(arguments, 3, kQueuedEventWarningRules);
    // Made fresh for this call, because the remembered answers hold only for this name and this
    // event.
    ModelChoices choices;
    // The scene already keeps a set of the objects that have an AI controller, so the loop need
    // not visit the others. The set is used by reference and not copied, and its count is read
    // again at each turn.
    const Scene::KindSet& objects = scene->GetKindSet(Scene::kKindSetAIController);
    for (uint32_t i = 0; i < objects.GetCount(); ++i) {
        const Object* object = objects.GetValueAt(i);
        // The object and its controller are both tested, although membership of the set suggests
        // they exist. Either one missing leads to an instance count of 0 on the next line, which
        // skips the inner loop without a separate branch.
        const AIController* controller = object != nullptr ? object->GetAIController() : nullptr;
        const uint32_t count = controller != nullptr ? controller->GetInstanceCount() : 0;
        // The loop sends per instance and not per object. Under "*", an object running two models
        // that both handle the event gets two messages, one for each model; if only one of them
        // handles it, the object gets one.
        for (uint32_t k = 0; k < count; ++k) {
            const AIModel* instanceModel = controller->GetInstanceAt(k)->GetModel();
            // An instance without a model is skipped before the choice is asked for, since
            // IsChosen takes the model by reference and must not be given a null one.
            if (instanceModel == nullptr || !choices.IsChosen(*instanceModel, name, event, everyModel)) continue;
            // The address is the instance's own model name, not the name from the script. The two
            // are equal when a model was named, but under "*" the script's text is no model's name
            // and could not reach a particular instance.
            series.Send(object, instanceModel->GetName(), AIMessageManager::kMessageObjectHandler);
        }
    }
    return call.ReturnNothing();
}

// --- Tags ---

template <class Call>
int GetTaggedObjectCount(Call& call) {
    const Scene* scene = call.GetScene();
    // This is the bound that GetTaggedObjectAt and GetTaggedObjectTagAt use for their index, so
    // valid positions run from 0 to one less than the value returned here.
    return call.ReturnNumber(scene != nullptr ? static_cast<float>(scene->GetTagCount()) : 0.0f);
}

// Gives the object at a position in the scene's tag list. The same position in
// GetTaggedObjectTagAt gives its tag, provided that no tag is set or removed between the two
// calls.
template <class Call>
int GetTaggedObjectAt(Call& call) {
    const Scene* scene = call.GetScene();
    uint32_t index = 0;
    // Joins both conditions into one flag; the scene is tested first, so its tag count is not read
    // through a null pointer.
    const bool found = scene != nullptr && call.Index(2, scene->GetTagCount(), index);
    // The index holds a usable position only if found is true, which is why the lookup sits inside
    // the conditional. In other cases a null object is passed on, with the same handle kind.
    return call.ReturnHandle(kAIHandleKindObject, found ? scene->GetTaggedObjectAt(index) : nullptr);
}

// Counterpart of GetTaggedObjectAt that returns the text of the tag instead of the object. It can
// return the string directly from the scene because nothing here changes the tag list.
template <class Call>
int GetTaggedObjectTagAt(Call& call) {
    const Scene* scene = call.GetScene();
    uint32_t index = 0;
    // A bad index falls through to the empty string below. An empty string cannot be mistaken for
    // a tag set by SetObjectTag, because there an empty tag means removal and is not stored.
    if (scene != nullptr && call.Index(2, scene->GetTagCount(), index))
        return call.ReturnString(scene->GetTagAt(index));
    return call.ReturnString("");
}

// Looks an object up by its tag, the reverse of GetObjectTag. The tag text is argument 2, and an
// unknown tag and a missing scene both end in the same return.
template <class Call>
int GetTaggedObject(Call& call) {
    const Scene* scene = call.GetScene();
    // The wrapped tag is a temporary inside the full expression, so it lives until ReturnHandle
    // has finished. The conditional keeps the lookup, and with it the reading of argument 2, from
    // running when there is no scene.
    return call.ReturnHandle(kAIHandleKindObject,
                             scene != nullptr ? scene->GetTaggedObject(WrappedString(call.Text(2))) : nullptr);
}

// Finds the tag of an object that belongs to the given scene. The script gets an empty string for
// an object without a tag, for an object of another scene and for a missing scene or object, and
// cannot tell these cases apart.
template <class Call>
int GetObjectTag(Call& call) {
    const Scene* scene = call.GetScene();
    const Object* object = call.GetObject(2);
    // The tests run from left to right, so the object's scene is read only once the object is
    // known to exist. The membership test ties the answer to the scene that was passed, not to
    // whichever scene the object is in.
    const String* tag = scene != nullptr && object != nullptr && object->GetScene() == scene
                            ? scene->GetObjectTag(object)
                            : nullptr;
    // The lookup gives a pointer to the scene's own string, with null standing for no tag. It is
    // returned at once and is not kept past this call.
    return tag != nullptr ? call.ReturnString(*tag) : call.ReturnString("");
}

// scene.setObjectTag and scene.setRuntimeObjectTag ( hScene, hObject, sTag ): "" removes the object's tag.
template <class Call>
int SetObjectTag(Call& call) {
    // Taken as a non-const scene, unlike in the reading functions, because both paths below change
    // its tag list.
    Scene* scene = call.GetScene();
    const Object* object = call.GetObject(2);
    // An object can be tagged only through the scene it is in. An object that belongs to another
    // scene, or to none, gives false and leaves both tag lists as they were.
    if (scene == nullptr || object == nullptr || object->GetScene() != scene) return call.ReturnBoolean(false);
    const WrappedString tag(call.Text(3));
    // This branch answers true even if the object had no tag, because the wanted state, no tag, is
    // reached either way. Removing a tag twice therefore succeeds twice.
    if (tag.Get().IsEmpty()) {
        // A copy: removing the tag frees the scene's own.
        const String* current = scene->GetObjectTag(object);
        if (current != nullptr) scene->RemoveObjectTag(String(*current));
        return call.ReturnBoolean(true);
    }
    // The tag is attached to the object's identifier and not to its pointer. Success is decided by
    // the scene, and its answer goes back to the script unchanged.
    return call.ReturnBoolean(scene->SetObjectTag(tag, object->GetID()));
}

// --- Runtime objects ---

// scene.createRuntimeObject ( hScene, sModel ): an empty visible object for no name; otherwise an object of
// the model, the name qualified by the running model's folders. Nothing is left behind on failure.
template <class Call>
int CreateRuntimeObject(Call& call) {
    Scene* scene = call.GetScene();
    Game* game = CurrentGame();
    if (scene == nullptr || game == nullptr) return call.ReturnNil();
    // The text of argument 2 chooses between the two ways of making an object: empty means one
    // without a model, anything else is the name of a model to load.
    const WrappedString name(call.Text(2));
    // Stays null on each path that fails: no factory, no such model, or a creation that gives
    // nothing. The steps after the branches rely on this single variable to tell success from
    // failure.
    Object* object = nullptr;
    if (name.Get().IsEmpty()) {
        // The flag passed here marks the new object as a runtime one; DestroyRuntimeObject later
        // looks for the same bit in the identifier and refuses objects without it.
        object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
        // The visible bit is added with an OR so that the flags given at creation are kept. Only
        // the empty object needs this step; for an object made from a model, the flags are left as
        // creation set them.
        if (object != nullptr) object->SetFlags(object->GetFlags() | kObjectVisible);
    } else {
        // There may be no running instance, for example when the call does not come from inside
        // one. In that case a null model is handed to QualifyResourceName, instead of reading a
        // model through a null pointer.
        const AIModelInstance* running = AIModelInstance::GetCurrent();
        const String qualified = QualifyResourceName(name, running != nullptr ? running->GetModel() : nullptr);
        ObjectModelFactory* factory = KernelServices::GetObjectModelFactory();
        // A missing factory is treated like a model that could not be loaded: both leave model
        // null, and the function ends with a null object.
        ObjectModel* model = factory != nullptr ? factory->LoadModel(qualified, String()) : nullptr;
        if (model != nullptr) {
            object = game->CreateRuntimeObject(model, Game::kRuntimeObjectFlag);
            // Gives back the reference obtained from LoadModel, which is needed only while the
            // object is being made. It is released whether or not the creation succeeded, so a
            // failed creation does not leave the model held.
            model->Release();
        }
    }
    // Creation and insertion are separate steps, and the object counts as made only when both
    // succeed. The && keeps a null object from being offered to the scene.
    if (object != nullptr && !scene->AddObject(object)) {
        // The object was created but is in no scene, so without this step it would stay with the
        // game and no script would hold a handle to it. The second argument is false here, while
        // DestroyRuntimeObject passes true.
        game->DestroyRuntimeObject(object->GetID(), false, true);
        // Cleared at once, because the pointer must not be used after the destruction and would
        // otherwise be returned as a handle.
        object = nullptr;
    }
    return call.ReturnHandle(kAIHandleKindObject, object);
}

// scene.destroyRuntimeObject ( hScene, hObject ): only objects with a runtime identifier; they go at the end
// of the frame, and a group that loses its last child stops being a group.
template <class Call>
int DestroyRuntimeObject(Call& call) {
    Scene* scene = call.GetScene();
    Object* object = call.GetObject(2);
    Game* game = CurrentGame();
    // Tests all three before any change is made, so a refused call leaves the tags, the group and
    // the object as they were.
    if (scene == nullptr || object == nullptr || game == nullptr) return call.ReturnNothing();
    // The runtime mark is a bit of the identifier, so a single AND tells the two kinds apart.
    // Objects loaded with the scene lack the bit and are left alone, without any error reported to
    // the script.
    if ((object->GetID() & Game::kRuntimeObjectFlag) == 0) return call.ReturnNothing();
    // The tag goes before the object is handed over for destruction. As the object itself goes
    // later, a tag left in place would let GetTaggedObject keep finding it until then.
    const String* tag = scene->GetObjectTag(object);
    // A copy of the tag is passed for the same reason as in SetObjectTag: the pointer leads to the
    // scene's own string, which the removal frees while its argument is still in use.
    if (tag != nullptr) scene->RemoveObjectTag(String(*tag));
    // The parent is asked for only when the flag says there is one; otherwise parent is null and
    // the whole group step is skipped.
    Object* parent = (object->GetFlags() & kObjectHasParent) != 0 ? object->GetParent() : nullptr;
    if (parent != nullptr) {
        // Holds the parent for the length of this block, so that it is still there for the type
        // flag change and the child count even if dropping the child gives up other references to
        // it. The Release at the end balances it on both paths, with or without group attributes.
        parent->AddRef();
        ObjectGroupAttributes* group = parent->GetGroupAttributes();
        if (group != nullptr) {
            // The child is taken out of the group now, while its pointer is still good, and not
            // left for the destruction to sort out.
            group->RemoveChild(object);
            // The count is read after the removal. A group of two drops to 1 and stays a group;
            // removing the second child gives 0, and only then is the group type taken from the
            // parent.
            if (group->GetChildCount() == 0) parent->RemoveTypeFlags(kTypeGroup, true);
        }
        parent->Release();
    }
    // Comes last because the steps above still use the object's pointer, its flags and its tag.
    // The object is passed by identifier, and by this point it has neither a tag in the scene nor
    // a place in its parent's group.
    game->DestroyRuntimeObject(object->GetID(), true, true);
    return call.ReturnNothing();
}

// scene.combineRuntimeObjectsGroup ( hScene, hGroupObject ): a new runtime object holding the group children's
// meshes merged; nil, with the new object destroyed, when nothing could be merged.
template <class Call>
int CombineRuntimeObjectsGroup(Call& call) {
    Scene* scene = call.GetScene();
    Object* group = call.GetObject(2);
    Game* game = CurrentGame();
    // The object is created only if the scene, the group and the game all exist. A non-null object
    // therefore also proves that the other three pointers can be used, which the next lines depend
    // on without testing them again.
    Object* object = scene != nullptr && group != nullptr && game != nullptr
                         ? game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag)
                         : nullptr;
    // The merge comes first and the insertion second; because of the &&, an object without merged
    // meshes is not put into the scene. If either step fails, the negated condition leads to the
    // clean-up, and only the success of both leaves the object standing.
    if (object != nullptr && !(group->CombineGroupMeshes(*object, String(), true) && scene->AddObject(object))) {
        // The same undo as in CreateRuntimeObject, with the same arguments: the new object is
        // removed again and the pointer cleared, so a failed merge leaves no empty object behind.
        game->DestroyRuntimeObject(object->GetID(), false, true);
        object = nullptr;
    }
    return call.ReturnHandle(kAIHandleKindObject, object);
}

// --- The object list (ascending unsigned identifiers: runtime objects after the loaded ones) ---

template <class Call>
int GetObjectCount(Call& call) {
    const Scene* scene = call.GetScene();
    // The bound for GetObjectAt. It counts the objects in the scene's list, both loaded and
    // created at run time, as they share one list.
    return call.ReturnNumber(scene != nullptr ? static_cast<float>(scene->GetObjectCount()) : 0.0f);
}

// Gives the object at a position in the scene's list. A position is not an identity: since the
// list is ordered by identifier, adding or removing an object moves those that come after it. A
// script that wants to keep an object should keep its handle and not its index.
template <class Call>
int GetObjectAt(Call& call) {
    const Scene* scene = call.GetScene();
    uint32_t index = 0;
    // The bound comes from the scene's object count while the value is read from the list itself,
    // so the two must describe the same collection. The flag also keeps the list from being
    // touched when there is no scene.
    const bool found = scene != nullptr && call.Index(2, scene->GetObjectCount(), index);
    return call.ReturnHandle(kAIHandleKindObject, found ? scene->GetObjects().GetValueAt(index) : nullptr);
}

// The settings functions live in files by concern (AIScriptAPI_SceneSettings.h).
using namespace ScenePackage;

// A body shared by a script function and its native.
const ScriptAPIFunction kSceneFunctions[] = {
    {"getName", Shared<GetName<ScriptCall>>, "sName", "hScene", "", 0},
    {"getUserCount", Shared<GetUserCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getUserAt", Shared<GetUserAt<ScriptCall>>, "hUser", "hScene, nIndex", "", 0},
    {"sendEventToAllUsers", Shared<SendEventToAllUsers<ScriptCall>>, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"sendEventToAllObjects", Shared<SendEventToAllObjects<ScriptCall>>, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"getTaggedObjectCount", Shared<GetTaggedObjectCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getTaggedObjectAt", Shared<GetTaggedObjectAt<ScriptCall>>, "hObject", "hScene, nIndex", "", 0},
    {"getTaggedObjectTagAt", Shared<GetTaggedObjectTagAt<ScriptCall>>, "sTag", "hScene, nIndex", "", 0},
    {"getTaggedObject", Shared<GetTaggedObject<ScriptCall>>, "hObject", "hScene, sTag", "", 0},
    {"getObjectTag", Shared<GetObjectTag<ScriptCall>>, "sTag", "hScene, hObject", "", 0},
    {"setObjectTag", Shared<SetObjectTag<ScriptCall>>, "bOK", "hScene, hObject, sTag", "", 0},
    {"setRuntimeObjectTag", Shared<SetObjectTag<ScriptCall>>, "bOK", "hScene, hObject, sTag", "", 1},
    {"createRuntimeObject", Shared<CreateRuntimeObject<ScriptCall>>, "hObject", "hScene, sModel", "", 0},
    {"destroyRuntimeObject", Shared<DestroyRuntimeObject<ScriptCall>>, "", "hScene, hObject", "", 0},
    {"combineRuntimeObjectsGroup", Shared<CombineRuntimeObjectsGroup<ScriptCall>>, "hObject", "hScene, hGroupObject",
     "", 0},
    // Background, sky box, ambient colours and fog (AIScriptAPI_SceneLooks.cpp).
    {"setBackgroundColor", Shared<SetBackgroundColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getBackgroundColor", Shared<GetBackgroundColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setBackgroundOpacity", Shared<SetBackgroundOpacity<ScriptCall>>, "", "hScene, nOpacity", "", 0},
    {"getBackgroundOpacity", Shared<GetBackgroundOpacity<ScriptCall>>, "nOpacity", "hScene", "", 0},
    {"setBackgroundTexture", Shared<SetBackgroundTexture<ScriptCall>>, "", "hScene, sTexture", "", 0},
    {"setBackgroundTextureUVOffset", Shared<SetBackgroundTextureUVOffset<ScriptCall>>, "", "hScene, nOffsetU, nOffsetV",
     "", 0},
    {"setBackgroundTextureUVScale", Shared<SetBackgroundTextureUVScale<ScriptCall>>, "", "hScene, nScaleU, nScaleV", "",
     0},
    {"setBackgroundTextureAddressingMode", Shared<SetBackgroundTextureAddressingMode<ScriptCall>>, "",
     "hScene, kAddressingModeU, kAddressingModeV", "", 0},
    {"setBackgroundTextureFilteringMode", Shared<SetBackgroundTextureFilteringMode<ScriptCall>>, "",
     "hScene, kFilteringMode", "", 0},
    {"setBackgroundPixelMap", Shared<SetBackgroundPixelMap<ScriptCall>>, "", "hScene, sPixelMap", "", 0},
    {"setSkyBoxColor", Shared<SetSkyBoxColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getSkyBoxColor", Shared<GetSkyBoxColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setSkyBoxFaceMap", Shared<SetSkyBoxFaceMap<ScriptCall>>, "", "hScene, kFace, sMapName", "", 0},
    {"setAmbientColor", Shared<SetAmbientColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getAmbientColor", Shared<GetAmbientColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setShadowAmbientColor", Shared<SetShadowAmbientColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getShadowAmbientColor", Shared<GetShadowAmbientColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setFogDensity", Shared<SetFogDensity<ScriptCall>>, "", "hScene, nDensity", "", 0},
    {"getFogDensity", Shared<GetFogDensity<ScriptCall>>, "nDensity", "hScene", "", 0},
    {"setFogColor", Shared<SetFogColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getFogColor", Shared<GetFogColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setDistanceFogStart", Shared<SetDistanceFogStart<ScriptCall>>, "", "hScene, nStart", "", 0},
    {"getDistanceFogStart", Shared<GetDistanceFogStart<ScriptCall>>, "nStart", "hScene", "", 0},
    {"setHeightFogLevel", Shared<SetHeightFogLevel<ScriptCall>>, "", "hScene, nLevel", "", 0},
    {"getHeightFogLevel", Shared<GetHeightFogLevel<ScriptCall>>, "nLevel", "hScene", "", 0},
    {"setHeightFogDensityFactor", Shared<SetHeightFogDensityFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getHeightFogDensityFactor", Shared<GetHeightFogDensityFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    // Ocean (AIScriptAPI_SceneOcean.cpp).
    {"createOcean", Shared<CreateOcean<ScriptCall>>, "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling", "", 0},
    {"destroyOcean", Shared<DestroyOcean<ScriptCall>>, "", "hScene", "", 0},
    {"setOceanWavesAmplitude", Shared<SetOceanWavesAmplitude<ScriptCall>>, "", "hScene, nAmplitude", "", 0},
    {"getOceanWavesAmplitude", Shared<GetOceanWavesAmplitude<ScriptCall>>, "nAmplitude", "hScene", "", 0},
    {"setOceanWavesMeanHeight", Shared<SetOceanWavesMeanHeight<ScriptCall>>, "", "hScene, nHeight", "", 0},
    {"getOceanWavesMeanHeight", Shared<GetOceanWavesMeanHeight<ScriptCall>>, "nHeight", "hScene", "", 0},
    {"setOceanWavesFrequency", Shared<SetOceanWavesFrequency<ScriptCall>>, "", "hScene, nFrequency", "", 0},
    {"getOceanWavesFrequency", Shared<GetOceanWavesFrequency<ScriptCall>>, "nFrequency", "hScene", "", 0},
    {"setOceanUnderwaterFogDensity", Shared<SetOceanUnderwaterFogDensity<ScriptCall>>, "", "hScene, nDensity", "", 0},
    {"getOceanUnderwaterFogDensity", Shared<GetOceanUnderwaterFogDensity<ScriptCall>>, "nDensity", "hScene", "", 0},
    {"setOceanUnderwaterFogColor", Shared<SetOceanUnderwaterFogColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getOceanUnderwaterFogColor", Shared<GetOceanUnderwaterFogColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColor", Shared<SetOceanSurfaceColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getOceanSurfaceColor", Shared<GetOceanSurfaceColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColorFactor", Shared<SetOceanSurfaceColorFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getOceanSurfaceColorFactor", Shared<GetOceanSurfaceColorFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setOceanSurfaceColorMaxDistance", Shared<SetOceanSurfaceColorMaxDistance<ScriptCall>>, "", "hScene, nDistance",
     "", 0},
    {"getOceanSurfaceColorMaxDistance", Shared<GetOceanSurfaceColorMaxDistance<ScriptCall>>, "nDistance", "hScene", "",
     0},
    {"getOceanHeight", Shared<GetOceanHeight<ScriptCall>>, "nHeight", "hScene, x, z", "", 0},
    {"getOceanNormal", Shared<GetOceanNormal<ScriptCall>>, "i, j, k", "hScene, x, z", "", 0},
    {"setOceanFoamMap", Shared<SetOceanFoamMap<ScriptCall>>, "", "hScene, sMapName", "", 0},
    {"setOceanFoamMapTiling", Shared<SetOceanFoamMapTiling<ScriptCall>>, "", "hScene, nValue", "", 0},
    {"getOceanFoamMapTiling", Shared<GetOceanFoamMapTiling<ScriptCall>>, "nValue", "hScene", "", 0},
    {"setOceanNormalMapTiling", Shared<SetOceanNormalMapTiling<ScriptCall>>, "", "hScene, nValue", "", 0},
    {"getOceanNormalMapTiling", Shared<GetOceanNormalMapTiling<ScriptCall>>, "nValue", "hScene", "", 0},
    {"setOceanReflectionNoiseScale", Shared<SetOceanReflectionNoiseScale<ScriptCall>>, "", "hScene, nScale", "", 0},
    {"getOceanReflectionNoiseScale", Shared<GetOceanReflectionNoiseScale<ScriptCall>>, "nScale", "hScene", "", 0},
    {"setOceanRefractionNoiseScale", Shared<SetOceanRefractionNoiseScale<ScriptCall>>, "", "hScene, nScale", "", 0},
    {"getOceanRefractionNoiseScale", Shared<GetOceanRefractionNoiseScale<ScriptCall>>, "nScale", "hScene", "", 0},
    {"setOceanFresnelPower", Shared<SetOceanFresnelPower<ScriptCall>>, "", "hScene, nPower", "", 0},
    {"getOceanFresnelPower", Shared<GetOceanFresnelPower<ScriptCall>>, "nPower", "hScene", "", 0},
    {"setOceanFresnelBias", Shared<SetOceanFresnelBias<ScriptCall>>, "", "hScene, nBias", "", 0},
    {"getOceanFresnelBias", Shared<GetOceanFresnelBias<ScriptCall>>, "nBias", "hScene", "", 0},
    {"setOceanReflectorBias", Shared<SetOceanReflectorBias<ScriptCall>>, "", "hScene, nBias", "", 0},
    {"getOceanReflectorBias", Shared<GetOceanReflectorBias<ScriptCall>>, "nBias", "hScene", "", 0},
    {"setOceanDepthAttenuationFactor", Shared<SetOceanDepthAttenuationFactor<ScriptCall>>, "", "hScene, nFactor", "",
     0},
    {"getOceanDepthAttenuationFactor", Shared<GetOceanDepthAttenuationFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setOceanReflectedObjectsMaxSurfaceDistance", Shared<SetOceanReflectedObjectsMaxSurfaceDistance<ScriptCall>>, "",
     "hScene, nDistance", "", 0},
    {"getOceanReflectedObjectsMaxSurfaceDistance", Shared<GetOceanReflectedObjectsMaxSurfaceDistance<ScriptCall>>,
     "nDistance", "hScene", "", 0},
    {"setOceanFoamMapScrollingSpeed", Shared<SetOceanFoamMapScrollingSpeed<ScriptCall>>, "", "hScene, x, z", "", 0},
    {"getOceanFoamMapScrollingSpeed", Shared<GetOceanFoamMapScrollingSpeed<ScriptCall>>, "x, z", "hScene", "", 0},
    {"setOceanNormalMapScrollingSpeed", Shared<SetOceanNormalMapScrollingSpeed<ScriptCall>>, "", "hScene, x, z", "", 0},
    {"getOceanNormalMapScrollingSpeed", Shared<GetOceanNormalMapScrollingSpeed<ScriptCall>>, "x, z", "hScene", "", 0},
    {"setOceanUseFramebufferAsRefractionMap", Shared<SetOceanUseFramebufferAsRefractionMap<ScriptCall>>, "",
     "hScene, bUse", "", 0},
    {"getOceanUseFramebufferAsRefractionMap", Shared<GetOceanUseFramebufferAsRefractionMap<ScriptCall>>, "bUse",
     "hScene", "", 0},
    // Colour and post-processing (AIScriptAPI_ScenePostProcess.cpp).
    {"setColorLevels", Shared<SetColorLevels<ScriptCall>>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorLevels", Shared<GetColorLevels<ScriptCall>>, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorSaturation", Shared<SetColorSaturation<ScriptCall>>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorSaturation", Shared<GetColorSaturation<ScriptCall>>, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorContrast", Shared<SetColorContrast<ScriptCall>>, "", "hScene, nContrast", "", 0},
    {"getColorContrast", Shared<GetColorContrast<ScriptCall>>, "nContrast", "hScene", "", 0},
    {"setMonochromeFilter", Shared<SetMonochromeFilter<ScriptCall>>, "", "hScene, r, g, b, nFactor", "", 0},
    {"getMonochromeFilter", Shared<GetMonochromeFilter<ScriptCall>>, "r, g, b, nFactor", "hScene", "", 0},
    {"setGammaCorrection", Shared<SetGammaCorrection<ScriptCall>>, "", "hScene, nGamma", "", 0},
    {"getGammaCorrection", Shared<GetGammaCorrection<ScriptCall>>, "nGamma", "hScene", "", 0},
    {"setBloomIntensity", Shared<SetBloomIntensity<ScriptCall>>, "", "hScene, nIntensity", "", 0},
    {"getBloomIntensity", Shared<GetBloomIntensity<ScriptCall>>, "nIntensity", "hScene", "", 0},
    {"setBloomThreshold", Shared<SetBloomThreshold<ScriptCall>>, "", "hScene, nThreshold", "", 0},
    {"getBloomThreshold", Shared<GetBloomThreshold<ScriptCall>>, "nThreshold", "hScene", "", 0},
    {"setBloomColoring", Shared<SetBloomColoring<ScriptCall>>, "", "hScene, nColoring", "", 0},
    {"getBloomColoring", Shared<GetBloomColoring<ScriptCall>>, "nColoring", "hScene", "", 0},
    {"setBloomMotionBlurFactor", Shared<SetBloomMotionBlurFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getBloomMotionBlurFactor", Shared<GetBloomMotionBlurFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setAmbientOcclusionIntensity", Shared<SetAmbientOcclusionIntensity<ScriptCall>>, "", "hScene, nIntensity", "", 0},
    {"getAmbientOcclusionIntensity", Shared<GetAmbientOcclusionIntensity<ScriptCall>>, "nIntensity", "hScene", "", 0},
    {"setAmbientOcclusionDistance", Shared<SetAmbientOcclusionDistance<ScriptCall>>, "", "hScene, nDistance", "", 0},
    {"getAmbientOcclusionDistance", Shared<GetAmbientOcclusionDistance<ScriptCall>>, "nDistance", "hScene", "", 0},
    {"setAmbientOcclusionSampleCount", Shared<SetAmbientOcclusionSampleCount<ScriptCall>>, "", "hScene, nSampleCount",
     "", 0},
    {"getAmbientOcclusionSampleCount", Shared<GetAmbientOcclusionSampleCount<ScriptCall>>, "nSampleCount", "hScene", "",
     0},
    {"setAmbientOcclusionDepthBias", Shared<SetAmbientOcclusionDepthBias<ScriptCall>>, "", "hScene, nDepthBias", "", 0},
    {"getAmbientOcclusionDepthBias", Shared<GetAmbientOcclusionDepthBias<ScriptCall>>, "nDepthBias", "hScene", "", 0},
    {"setAmbientOcclusionColor", Shared<SetAmbientOcclusionColor<ScriptCall>>, "", "hScene, r, g, b", "", 0},
    {"getAmbientOcclusionColor", Shared<GetAmbientOcclusionColor<ScriptCall>>, "r, g, b", "hScene", "", 0},
    {"setColorGradingIntensity", Shared<SetColorGradingIntensity<ScriptCall>>, "", "hScene, nIntensity", "", 0},
    {"getColorGradingIntensity", Shared<GetColorGradingIntensity<ScriptCall>>, "nIntensity", "hScene", "", 0},
    {"setColorGradingFilteringMode", Shared<SetColorGradingFilteringMode<ScriptCall>>, "", "hScene, kFilteringMode", "",
     0},
    {"getColorGradingFilteringMode", Shared<GetColorGradingFilteringMode<ScriptCall>>, "kFilteringMode", "hScene", "",
     0},
    {"setColorGradingTexture", Shared<SetColorGradingTexture<ScriptCall>>, "", "hScene, sTexture", "", 0},
    {"setColorGradingFadeTime", Shared<SetColorGradingFadeTime<ScriptCall>>, "", "hScene, nFadeTime", "", 0},
    {"getColorGradingFadeTime", Shared<GetColorGradingFadeTime<ScriptCall>>, "nFadeTime", "hScene", "", 0},
    {"getObjectCount", Shared<GetObjectCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getObjectAt", Shared<GetObjectAt<ScriptCall>>, "hObject", "hScene, nIndex", "", 0},
    {"getFirstHitCollider", Shared<SceneRays::GetFirstHitCollider<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderEx", Shared<SceneRays::GetFirstHitColliderEx<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderWithID", Shared<SceneRays::GetFirstHitColliderWithID<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitColliderWithIDEx", Shared<SceneRays::GetFirstHitColliderWithIDEx<ScriptCall>>,
     "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitSensor", Shared<SceneRays::GetFirstHitSensor<ScriptCall>>,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitSensorWithID", Shared<SceneRays::GetFirstHitSensorWithID<ScriptCall>>,
     "hHitSensorObject, nHitSensorDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID", "", 0},
    {"getFirstHitSensorWithIDInRange", Shared<SceneRays::GetFirstHitSensorWithIDInRange<ScriptCall>>,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, nMaxSensorID", "",
     0},
    {"getFirstHitTerrainChunk", Shared<SceneRays::GetFirstHitTerrainChunk<ScriptCall>>,
     "nHitChunk, nHitChunkDist, nHitChunkSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    // Terrain, physics, time, pause, thresholds and reverb (AIScriptAPI_SceneWorld.cpp); zones and sectors
    // (AIScriptAPI_SceneZones.cpp).
    {"getTerrainHeight", Shared<GetTerrainHeight<ScriptCall>>, "nHeight", "hScene, x, z", "", 0},
    {"getTerrainNormal", Shared<GetTerrainNormal<ScriptCall>>, "i, j, k", "hScene, x, z", "", 0},
    {"getTerrainStatus", Shared<GetTerrainStatus<ScriptCall>>, "nStatus", "hScene", "", 0},
    {"setTerrainTextureFilteringMode", Shared<SetTerrainTextureFilteringMode<ScriptCall>>, "", "hScene, kFilteringMode",
     "", 0},
    {"setTerrainLODSwitchThreshold", Shared<SetTerrainLODSwitchThreshold<ScriptCall>>, "", "hScene, nThreshold", "", 0},
    {"setTerrainVegetationLayerMaxVisibleInstances", Shared<SetTerrainVegetationLayerMaxVisibleInstances<ScriptCall>>,
     "", "hScene, nLayer, nCount", "", 0},
    {"setTerrainVegetationLayerVisible", Shared<SetTerrainVegetationLayerVisible<ScriptCall>>, "",
     "hScene, nLayer, bVisible", "", 0},
    {"setTerrainVegetationLayerTextureFilteringMode", Shared<SetTerrainVegetationLayerTextureFilteringMode<ScriptCall>>,
     "", "hScene, nLayer, kFilteringMode", "", 0},
    {"getTerrainVegetationLayerCount", Shared<GetTerrainVegetationLayerCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"setDynamicsTimeStep", Shared<SetDynamicsTimeStep<ScriptCall>>, "", "hScene, nTimeStep", "", 0},
    {"getDynamicsTimeStep", Shared<GetDynamicsTimeStep<ScriptCall>>, "nTimeStep", "hScene", "", 0},
    {"setDynamicsIterationsPerStep", Shared<SetDynamicsIterationsPerStep<ScriptCall>>, "", "hScene, nIterations", "",
     0},
    {"getDynamicsIterationsPerStep", Shared<GetDynamicsIterationsPerStep<ScriptCall>>, "nIterations", "hScene", "", 0},
    {"setDynamicsGravity", Shared<SetDynamicsGravity<ScriptCall>>, "", "hScene, x, y, z", "", 0},
    {"getDynamicsGravity", Shared<GetDynamicsGravity<ScriptCall>>, "x, y, z", "hScene", "", 0},
    {"setDynamicsFrameTimeFactor", Shared<SetDynamicsFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getDynamicsFrameTimeFactor", Shared<GetDynamicsFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setAnimationsFrameTimeFactor", Shared<SetAnimationsFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getAnimationsFrameTimeFactor", Shared<GetAnimationsFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setParticlesFrameTimeFactor", Shared<SetParticlesFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getParticlesFrameTimeFactor", Shared<GetParticlesFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setTrailsFrameTimeFactor", Shared<SetTrailsFrameTimeFactor<ScriptCall>>, "", "hScene, nFactor", "", 0},
    {"getTrailsFrameTimeFactor", Shared<GetTrailsFrameTimeFactor<ScriptCall>>, "nFactor", "hScene", "", 0},
    {"setPaused", Shared<SetPaused<ScriptCall>>, "", "hScene, bPaused", "", 0},
    {"isPaused", Shared<IsPaused<ScriptCall>>, "bPaused", "hScene", "", 0},
    {"setPerPixelLightingMinScreenSize", Shared<SetPerPixelLightingMinScreenSize<ScriptCall>>, "", "hScene, nSize", "",
     0},
    {"getPerPixelLightingMinScreenSize", Shared<GetPerPixelLightingMinScreenSize<ScriptCall>>, "nSize", "hScene", "",
     0},
    {"setNormalMappingMinScreenSize", Shared<SetNormalMappingMinScreenSize<ScriptCall>>, "", "hScene, nSize", "", 0},
    {"getNormalMappingMinScreenSize", Shared<GetNormalMappingMinScreenSize<ScriptCall>>, "nSize", "hScene", "", 0},
    {"setNormalMappingFadeScreenSize", Shared<SetNormalMappingFadeScreenSize<ScriptCall>>, "", "hScene, nSize", "", 0},
    {"getNormalMappingFadeScreenSize", Shared<GetNormalMappingFadeScreenSize<ScriptCall>>, "nSize", "hScene", "", 0},
    {"setSpecularLightingMinScreenSize", Shared<SetSpecularLightingMinScreenSize<ScriptCall>>, "", "hScene, nSize", "",
     0},
    {"getSpecularLightingMinScreenSize", Shared<GetSpecularLightingMinScreenSize<ScriptCall>>, "nSize", "hScene", "",
     0},
    {"setSpecularLightingFadeScreenSize", Shared<SetSpecularLightingFadeScreenSize<ScriptCall>>, "", "hScene, nSize",
     "", 0},
    {"getSpecularLightingFadeScreenSize", Shared<GetSpecularLightingFadeScreenSize<ScriptCall>>, "nSize", "hScene", "",
     0},
    {"setDynamicShadowsFadeDistance", Shared<SetDynamicShadowsFadeDistance<ScriptCall>>, "", "hScene, nDistance", "",
     0},
    {"getDynamicShadowsFadeDistance", Shared<GetDynamicShadowsFadeDistance<ScriptCall>>, "nDistance", "hScene", "", 0},
    {"setDynamicShadowsMaxDistance", Shared<SetDynamicShadowsMaxDistance<ScriptCall>>, "", "hScene, nDistance", "", 0},
    {"getDynamicShadowsMaxDistance", Shared<GetDynamicShadowsMaxDistance<ScriptCall>>, "nDistance", "hScene", "", 0},
    {"setPotentiallyOccludedObjectMaxSize", Shared<SetPotentiallyOccludedObjectMaxSize<ScriptCall>>, "",
     "hScene, nSize", "", 0},
    {"getPotentiallyOccludedObjectMaxSize", Shared<GetPotentiallyOccludedObjectMaxSize<ScriptCall>>, "nSize",
     "hScene, ", "", 0},
    {"setSoundReverbPreset", Shared<SetSoundReverbPreset<ScriptCall>>, "bOK", "hScene, kReverbPreset", "", 0},
    {"setSoundReverbLevel", Shared<SetSoundReverbLevel<ScriptCall>>, "", "hScene, nLevel", "", 0},
    {"createActivationZone", Shared<CreateActivationZone<ScriptCall>>, "bOK",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"setActivationZoneExtents", Shared<SetActivationZoneExtents<ScriptCall>>, "",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"enableActivationZone", Shared<EnableActivationZone<ScriptCall>>, "", "hScene, sName, bEnable", "", 0},
    {"isActivationZoneEnabled", Shared<IsActivationZoneEnabled<ScriptCall>>, "bEnabled", "hScene, sName", "", 0},
    {"destroyActivationZone", Shared<DestroyActivationZone<ScriptCall>>, "", "hScene, sName", "", 0},
    {"destroyAllActivationZones", Shared<DestroyAllActivationZones<ScriptCall>>, "", "hScene", "", 0},
    {"getActivationZoneCount", Shared<GetActivationZoneCount<ScriptCall>>, "nCount", "hScene", "", 0},
    {"getActivationZoneNameAt", Shared<GetActivationZoneNameAt<ScriptCall>>, "sName", "hScene, nIndex", "", 0},
    {"sectorize", Shared<Sectorize<ScriptCall>>, "", "hScene", "", 0},
    {"launchRay", Shared<SceneRays::LaunchRay<ScriptCall>>, "bHit, x, y, z, i, j, k, d",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 1},
    kScriptAPIFunctionEnd,
};

// The natives by slot: each runs the body of its script function of the same name; setObjectTag fills its own
// slot and that of setRuntimeObjectTag. launchRay has no slot.
const ScriptAPINative kSceneNatives[] = {
    {AISlot::kSceneGetName, Native<GetName<NativeCall>>},
    {AISlot::kSceneGetUserCount, Native<GetUserCount<NativeCall>>},
    {AISlot::kSceneGetUserAt, Native<GetUserAt<NativeCall>>},
    {AISlot::kSceneSendEventToAllUsers, Native<SendEventToAllUsers<NativeCall>>},
    {AISlot::kSceneSendEventToAllObjects, Native<SendEventToAllObjects<NativeCall>>},
    {AISlot::kSceneGetTaggedObjectCount, Native<GetTaggedObjectCount<NativeCall>>},
    {AISlot::kSceneGetTaggedObjectAt, Native<GetTaggedObjectAt<NativeCall>>},
    {AISlot::kSceneGetTaggedObjectTagAt, Native<GetTaggedObjectTagAt<NativeCall>>},
    {AISlot::kSceneGetTaggedObject, Native<GetTaggedObject<NativeCall>>},
    {AISlot::kSceneGetObjectTag, Native<GetObjectTag<NativeCall>>},
    {AISlot::kSceneSetObjectTag, Native<SetObjectTag<NativeCall>>},
    {AISlot::kSceneCreateRuntimeObject, Native<CreateRuntimeObject<NativeCall>>},
    {AISlot::kSceneDestroyRuntimeObject, Native<DestroyRuntimeObject<NativeCall>>},
    {AISlot::kSceneCombineRuntimeObjectsGroup, Native<CombineRuntimeObjectsGroup<NativeCall>>},
    {AISlot::kSceneSetBackgroundColor, Native<SetBackgroundColor<NativeCall>>},
    {AISlot::kSceneGetBackgroundColor, Native<GetBackgroundColor<NativeCall>>},
    {AISlot::kSceneSetBackgroundOpacity, Native<SetBackgroundOpacity<NativeCall>>},
    {AISlot::kSceneGetBackgroundOpacity, Native<GetBackgroundOpacity<NativeCall>>},
    {AISlot::kSceneSetBackgroundTexture, Native<SetBackgroundTexture<NativeCall>>},
    {AISlot::kSceneSetBackgroundTextureUVOffset, Native<SetBackgroundTextureUVOffset<NativeCall>>},
    {AISlot::kSceneSetBackgroundTextureUVScale, Native<SetBackgroundTextureUVScale<NativeCall>>},
    {AISlot::kSceneSetBackgroundTextureAddressingMode, Native<SetBackgroundTextureAddressingMode<NativeCall>>},
    {AISlot::kSceneSetBackgroundTextureFilteringMode, Native<SetBackgroundTextureFilteringMode<NativeCall>>},
    {AISlot::kSceneSetSkyBoxColor, Native<SetSkyBoxColor<NativeCall>>},
    {AISlot::kSceneGetSkyBoxColor, Native<GetSkyBoxColor<NativeCall>>},
    {AISlot::kSceneSetSkyBoxFaceMap, Native<SetSkyBoxFaceMap<NativeCall>>},
    {AISlot::kSceneSetAmbientColor, Native<SetAmbientColor<NativeCall>>},
    {AISlot::kSceneGetAmbientColor, Native<GetAmbientColor<NativeCall>>},
    {AISlot::kSceneSetShadowAmbientColor, Native<SetShadowAmbientColor<NativeCall>>},
    {AISlot::kSceneGetShadowAmbientColor, Native<GetShadowAmbientColor<NativeCall>>},
    {AISlot::kSceneSetFogDensity, Native<SetFogDensity<NativeCall>>},
    {AISlot::kSceneGetFogDensity, Native<GetFogDensity<NativeCall>>},
    {AISlot::kSceneSetFogColor, Native<SetFogColor<NativeCall>>},
    {AISlot::kSceneGetFogColor, Native<GetFogColor<NativeCall>>},
    {AISlot::kSceneCreateOcean, Native<CreateOcean<NativeCall>>},
    {AISlot::kSceneDestroyOcean, Native<DestroyOcean<NativeCall>>},
    {AISlot::kSceneSetOceanWavesAmplitude, Native<SetOceanWavesAmplitude<NativeCall>>},
    {AISlot::kSceneGetOceanWavesAmplitude, Native<GetOceanWavesAmplitude<NativeCall>>},
    {AISlot::kSceneSetOceanWavesMeanHeight, Native<SetOceanWavesMeanHeight<NativeCall>>},
    {AISlot::kSceneGetOceanWavesMeanHeight, Native<GetOceanWavesMeanHeight<NativeCall>>},
    {AISlot::kSceneSetOceanWavesFrequency, Native<SetOceanWavesFrequency<NativeCall>>},
    {AISlot::kSceneGetOceanWavesFrequency, Native<GetOceanWavesFrequency<NativeCall>>},
    {AISlot::kSceneSetOceanUnderwaterFogDensity, Native<SetOceanUnderwaterFogDensity<NativeCall>>},
    {AISlot::kSceneGetOceanUnderwaterFogDensity, Native<GetOceanUnderwaterFogDensity<NativeCall>>},
    {AISlot::kSceneSetOceanUnderwaterFogColor, Native<SetOceanUnderwaterFogColor<NativeCall>>},
    {AISlot::kSceneGetOceanUnderwaterFogColor, Native<GetOceanUnderwaterFogColor<NativeCall>>},
    {AISlot::kSceneSetOceanSurfaceColor, Native<SetOceanSurfaceColor<NativeCall>>},
    {AISlot::kSceneGetOceanSurfaceColor, Native<GetOceanSurfaceColor<NativeCall>>},
    {AISlot::kSceneSetOceanSurfaceColorFactor, Native<SetOceanSurfaceColorFactor<NativeCall>>},
    {AISlot::kSceneGetOceanSurfaceColorFactor, Native<GetOceanSurfaceColorFactor<NativeCall>>},
    {AISlot::kSceneSetOceanSurfaceColorMaxDistance, Native<SetOceanSurfaceColorMaxDistance<NativeCall>>},
    {AISlot::kSceneGetOceanSurfaceColorMaxDistance, Native<GetOceanSurfaceColorMaxDistance<NativeCall>>},
    {AISlot::kSceneGetOceanHeight, Native<GetOceanHeight<NativeCall>>},
    {AISlot::kSceneGetOceanNormal, Native<GetOceanNormal<NativeCall>>},
    {AISlot::kSceneSetOceanFoamMap, Native<SetOceanFoamMap<NativeCall>>},
    {AISlot::kSceneSetOceanFoamMapTiling, Native<SetOceanFoamMapTiling<NativeCall>>},
    {AISlot::kSceneGetOceanFoamMapTiling, Native<GetOceanFoamMapTiling<NativeCall>>},
    {AISlot::kSceneSetOceanNormalMapTiling, Native<SetOceanNormalMapTiling<NativeCall>>},
    {AISlot::kSceneGetOceanNormalMapTiling, Native<GetOceanNormalMapTiling<NativeCall>>},
    {AISlot::kSceneSetOceanReflectionNoiseScale, Native<SetOceanReflectionNoiseScale<NativeCall>>},
    {AISlot::kSceneGetOceanReflectionNoiseScale, Native<GetOceanReflectionNoiseScale<NativeCall>>},
    {AISlot::kSceneSetOceanRefractionNoiseScale, Native<SetOceanRefractionNoiseScale<NativeCall>>},
    {AISlot::kSceneGetOceanRefractionNoiseScale, Native<GetOceanRefractionNoiseScale<NativeCall>>},
    {AISlot::kSceneSetOceanFresnelPower, Native<SetOceanFresnelPower<NativeCall>>},
    {AISlot::kSceneGetOceanFresnelPower, Native<GetOceanFresnelPower<NativeCall>>},
    {AISlot::kSceneSetOceanFresnelBias, Native<SetOceanFresnelBias<NativeCall>>},
    {AISlot::kSceneGetOceanFresnelBias, Native<GetOceanFresnelBias<NativeCall>>},
    {AISlot::kSceneSetOceanReflectorBias, Native<SetOceanReflectorBias<NativeCall>>},
    {AISlot::kSceneGetOceanReflectorBias, Native<GetOceanReflectorBias<NativeCall>>},
    {AISlot::kSceneSetColorLevels, Native<SetColorLevels<NativeCall>>},
    {AISlot::kSceneGetColorLevels, Native<GetColorLevels<NativeCall>>},
    {AISlot::kSceneSetColorSaturation, Native<SetColorSaturation<NativeCall>>},
    {AISlot::kSceneGetColorSaturation, Native<GetColorSaturation<NativeCall>>},
    {AISlot::kSceneSetColorContrast, Native<SetColorContrast<NativeCall>>},
    {AISlot::kSceneGetColorContrast, Native<GetColorContrast<NativeCall>>},
    {AISlot::kSceneSetMonochromeFilter, Native<SetMonochromeFilter<NativeCall>>},
    {AISlot::kSceneGetMonochromeFilter, Native<GetMonochromeFilter<NativeCall>>},
    {AISlot::kSceneSetBloomIntensity, Native<SetBloomIntensity<NativeCall>>},
    {AISlot::kSceneGetBloomIntensity, Native<GetBloomIntensity<NativeCall>>},
    {AISlot::kSceneSetBloomThreshold, Native<SetBloomThreshold<NativeCall>>},
    {AISlot::kSceneGetBloomThreshold, Native<GetBloomThreshold<NativeCall>>},
    {AISlot::kSceneSetBloomColoring, Native<SetBloomColoring<NativeCall>>},
    {AISlot::kSceneGetBloomColoring, Native<GetBloomColoring<NativeCall>>},
    {AISlot::kSceneSetBloomMotionBlurFactor, Native<SetBloomMotionBlurFactor<NativeCall>>},
    {AISlot::kSceneGetBloomMotionBlurFactor, Native<GetBloomMotionBlurFactor<NativeCall>>},
    {AISlot::kSceneGetObjectCount, Native<GetObjectCount<NativeCall>>},
    {AISlot::kSceneGetObjectAt, Native<GetObjectAt<NativeCall>>},
    {AISlot::kSceneGetFirstHitCollider, Native<SceneRays::GetFirstHitCollider<NativeCall>>},
    {AISlot::kSceneGetFirstHitColliderEx, Native<SceneRays::GetFirstHitColliderEx<NativeCall>>},
    {AISlot::kSceneGetFirstHitColliderWithID, Native<SceneRays::GetFirstHitColliderWithID<NativeCall>>},
    {AISlot::kSceneGetFirstHitColliderWithIDEx, Native<SceneRays::GetFirstHitColliderWithIDEx<NativeCall>>},
    {AISlot::kSceneGetFirstHitSensor, Native<SceneRays::GetFirstHitSensor<NativeCall>>},
    {AISlot::kSceneGetFirstHitSensorWithID, Native<SceneRays::GetFirstHitSensorWithID<NativeCall>>},
    {AISlot::kSceneGetFirstHitSensorWithIDInRange, Native<SceneRays::GetFirstHitSensorWithIDInRange<NativeCall>>},
    {AISlot::kSceneGetFirstHitTerrainChunk, Native<SceneRays::GetFirstHitTerrainChunk<NativeCall>>},
    {AISlot::kSceneGetTerrainHeight, Native<GetTerrainHeight<NativeCall>>},
    {AISlot::kSceneGetTerrainNormal, Native<GetTerrainNormal<NativeCall>>},
    {AISlot::kSceneGetTerrainStatus, Native<GetTerrainStatus<NativeCall>>},
    {AISlot::kSceneSetTerrainTextureFilteringMode, Native<SetTerrainTextureFilteringMode<NativeCall>>},
    {AISlot::kSceneSetTerrainLODSwitchThreshold, Native<SetTerrainLODSwitchThreshold<NativeCall>>},
    {AISlot::kSceneSetTerrainVegetationLayerMaxVisibleInstances, Native<SetTerrainVegetationLayerMaxVisibleInstances<NativeCall>>},
    {AISlot::kSceneSetTerrainVegetationLayerVisible, Native<SetTerrainVegetationLayerVisible<NativeCall>>},
    {AISlot::kSceneSetTerrainVegetationLayerTextureFilteringMode, Native<SetTerrainVegetationLayerTextureFilteringMode<NativeCall>>},
    {AISlot::kSceneGetTerrainVegetationLayerCount, Native<GetTerrainVegetationLayerCount<NativeCall>>},
    {AISlot::kSceneSetDynamicsTimeStep, Native<SetDynamicsTimeStep<NativeCall>>},
    {AISlot::kSceneGetDynamicsTimeStep, Native<GetDynamicsTimeStep<NativeCall>>},
    {AISlot::kSceneSetDynamicsIterationsPerStep, Native<SetDynamicsIterationsPerStep<NativeCall>>},
    {AISlot::kSceneGetDynamicsIterationsPerStep, Native<GetDynamicsIterationsPerStep<NativeCall>>},
    {AISlot::kSceneSetPaused, Native<SetPaused<NativeCall>>},
    {AISlot::kSceneSetPerPixelLightingMinScreenSize, Native<SetPerPixelLightingMinScreenSize<NativeCall>>},
    {AISlot::kSceneGetPerPixelLightingMinScreenSize, Native<GetPerPixelLightingMinScreenSize<NativeCall>>},
    {AISlot::kSceneSetNormalMappingMinScreenSize, Native<SetNormalMappingMinScreenSize<NativeCall>>},
    {AISlot::kSceneGetNormalMappingMinScreenSize, Native<GetNormalMappingMinScreenSize<NativeCall>>},
    {AISlot::kSceneSetNormalMappingFadeScreenSize, Native<SetNormalMappingFadeScreenSize<NativeCall>>},
    {AISlot::kSceneGetNormalMappingFadeScreenSize, Native<GetNormalMappingFadeScreenSize<NativeCall>>},
    {AISlot::kSceneSetSpecularLightingMinScreenSize, Native<SetSpecularLightingMinScreenSize<NativeCall>>},
    {AISlot::kSceneGetSpecularLightingMinScreenSize, Native<GetSpecularLightingMinScreenSize<NativeCall>>},
    {AISlot::kSceneSetSpecularLightingFadeScreenSize, Native<SetSpecularLightingFadeScreenSize<NativeCall>>},
    {AISlot::kSceneGetSpecularLightingFadeScreenSize, Native<GetSpecularLightingFadeScreenSize<NativeCall>>},
    {AISlot::kSceneSetDynamicShadowsFadeDistance, Native<SetDynamicShadowsFadeDistance<NativeCall>>},
    {AISlot::kSceneGetDynamicShadowsFadeDistance, Native<GetDynamicShadowsFadeDistance<NativeCall>>},
    {AISlot::kSceneSetDynamicShadowsMaxDistance, Native<SetDynamicShadowsMaxDistance<NativeCall>>},
    {AISlot::kSceneGetDynamicShadowsMaxDistance, Native<GetDynamicShadowsMaxDistance<NativeCall>>},
    {AISlot::kSceneSetDynamicsGravity, Native<SetDynamicsGravity<NativeCall>>},
    {AISlot::kSceneGetDynamicsGravity, Native<GetDynamicsGravity<NativeCall>>},
    {AISlot::kSceneSetDistanceFogStart, Native<SetDistanceFogStart<NativeCall>>},
    {AISlot::kSceneGetDistanceFogStart, Native<GetDistanceFogStart<NativeCall>>},
    {AISlot::kSceneSetHeightFogLevel, Native<SetHeightFogLevel<NativeCall>>},
    {AISlot::kSceneGetHeightFogLevel, Native<GetHeightFogLevel<NativeCall>>},
    {AISlot::kSceneSetHeightFogDensityFactor, Native<SetHeightFogDensityFactor<NativeCall>>},
    {AISlot::kSceneGetHeightFogDensityFactor, Native<GetHeightFogDensityFactor<NativeCall>>},
    {AISlot::kSceneSetOceanDepthAttenuationFactor, Native<SetOceanDepthAttenuationFactor<NativeCall>>},
    {AISlot::kSceneGetOceanDepthAttenuationFactor, Native<GetOceanDepthAttenuationFactor<NativeCall>>},
    {AISlot::kSceneSetOceanReflectedObjectsMaxSurfaceDistance, Native<SetOceanReflectedObjectsMaxSurfaceDistance<NativeCall>>},
    {AISlot::kSceneGetOceanReflectedObjectsMaxSurfaceDistance, Native<GetOceanReflectedObjectsMaxSurfaceDistance<NativeCall>>},
    {AISlot::kSceneSetOceanFoamMapScrollingSpeed, Native<SetOceanFoamMapScrollingSpeed<NativeCall>>},
    {AISlot::kSceneGetOceanFoamMapScrollingSpeed, Native<GetOceanFoamMapScrollingSpeed<NativeCall>>},
    {AISlot::kSceneSetOceanNormalMapScrollingSpeed, Native<SetOceanNormalMapScrollingSpeed<NativeCall>>},
    {AISlot::kSceneGetOceanNormalMapScrollingSpeed, Native<GetOceanNormalMapScrollingSpeed<NativeCall>>},
    {AISlot::kSceneSetOceanUseFramebufferAsRefractionMap, Native<SetOceanUseFramebufferAsRefractionMap<NativeCall>>},
    {AISlot::kSceneGetOceanUseFramebufferAsRefractionMap, Native<GetOceanUseFramebufferAsRefractionMap<NativeCall>>},
    {AISlot::kSceneSetPotentiallyOccludedObjectMaxSize, Native<SetPotentiallyOccludedObjectMaxSize<NativeCall>>},
    {AISlot::kSceneGetPotentiallyOccludedObjectMaxSize, Native<GetPotentiallyOccludedObjectMaxSize<NativeCall>>},
    {AISlot::kSceneSetRuntimeObjectTag, Native<SetObjectTag<NativeCall>>},
    {AISlot::kSceneSetBackgroundPixelMap, Native<SetBackgroundPixelMap<NativeCall>>},
    {AISlot::kSceneIsPaused, Native<IsPaused<NativeCall>>},
    {AISlot::kSceneSetGammaCorrection, Native<SetGammaCorrection<NativeCall>>},
    {AISlot::kSceneGetGammaCorrection, Native<GetGammaCorrection<NativeCall>>},
    {AISlot::kSceneSetColorGradingIntensity, Native<SetColorGradingIntensity<NativeCall>>},
    {AISlot::kSceneGetColorGradingIntensity, Native<GetColorGradingIntensity<NativeCall>>},
    {AISlot::kSceneSetColorGradingFilteringMode, Native<SetColorGradingFilteringMode<NativeCall>>},
    {AISlot::kSceneGetColorGradingFilteringMode, Native<GetColorGradingFilteringMode<NativeCall>>},
    {AISlot::kSceneSetColorGradingTexture, Native<SetColorGradingTexture<NativeCall>>},
    {AISlot::kSceneSetColorGradingFadeTime, Native<SetColorGradingFadeTime<NativeCall>>},
    {AISlot::kSceneGetColorGradingFadeTime, Native<GetColorGradingFadeTime<NativeCall>>},
    {AISlot::kSceneSetAmbientOcclusionIntensity, Native<SetAmbientOcclusionIntensity<NativeCall>>},
    {AISlot::kSceneGetAmbientOcclusionIntensity, Native<GetAmbientOcclusionIntensity<NativeCall>>},
    {AISlot::kSceneSetAmbientOcclusionDistance, Native<SetAmbientOcclusionDistance<NativeCall>>},
    {AISlot::kSceneGetAmbientOcclusionDistance, Native<GetAmbientOcclusionDistance<NativeCall>>},
    {AISlot::kSceneSetAmbientOcclusionSampleCount, Native<SetAmbientOcclusionSampleCount<NativeCall>>},
    {AISlot::kSceneGetAmbientOcclusionSampleCount, Native<GetAmbientOcclusionSampleCount<NativeCall>>},
    {AISlot::kSceneSetAmbientOcclusionDepthBias, Native<SetAmbientOcclusionDepthBias<NativeCall>>},
    {AISlot::kSceneGetAmbientOcclusionDepthBias, Native<GetAmbientOcclusionDepthBias<NativeCall>>},
    {AISlot::kSceneSetAmbientOcclusionColor, Native<SetAmbientOcclusionColor<NativeCall>>},
    {AISlot::kSceneGetAmbientOcclusionColor, Native<GetAmbientOcclusionColor<NativeCall>>},
    {AISlot::kSceneSectorize, Native<Sectorize<NativeCall>>},
    {AISlot::kSceneSetDynamicsFrameTimeFactor, Native<SetDynamicsFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneGetDynamicsFrameTimeFactor, Native<GetDynamicsFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneSetAnimationsFrameTimeFactor, Native<SetAnimationsFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneGetAnimationsFrameTimeFactor, Native<GetAnimationsFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneSetParticlesFrameTimeFactor, Native<SetParticlesFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneGetParticlesFrameTimeFactor, Native<GetParticlesFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneSetTrailsFrameTimeFactor, Native<SetTrailsFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneGetTrailsFrameTimeFactor, Native<GetTrailsFrameTimeFactor<NativeCall>>},
    {AISlot::kSceneCreateActivationZone, Native<CreateActivationZone<NativeCall>>},
    {AISlot::kSceneSetActivationZoneExtents, Native<SetActivationZoneExtents<NativeCall>>},
    {AISlot::kSceneEnableActivationZone, Native<EnableActivationZone<NativeCall>>},
    {AISlot::kSceneIsActivationZoneEnabled, Native<IsActivationZoneEnabled<NativeCall>>},
    {AISlot::kSceneDestroyActivationZone, Native<DestroyActivationZone<NativeCall>>},
    {AISlot::kSceneDestroyAllActivationZones, Native<DestroyAllActivationZones<NativeCall>>},
    {AISlot::kSceneGetActivationZoneCount, Native<GetActivationZoneCount<NativeCall>>},
    {AISlot::kSceneGetActivationZoneNameAt, Native<GetActivationZoneNameAt<NativeCall>>},
    kScriptAPINativeEnd,
};

// Builds one row of the constants table from a name and a number. Taking the value as a float
// parameter lets the rows below be written with plain integers, and constexpr allows the rows to
// be worked out at compile time.
constexpr ScriptAPIConstant Constant(const char* name, float value) {
    // The number is wrapped as a script variable, since that is the form in which a row holds its
    // value. The last field is 0 for each constant made here.
    return {name, Q3VX::AIVariable::Number(value), 0};
}

// The numbers are meaningful only within their own group: 0 is the repeat mode, the nearest filter
// and the front face alike, so a constant must go to the parameter it was made for. The sky box
// faces run from 0 to 5, going around the sides before top and bottom. Scripts see these names and
// values, so changing one changes their behaviour. The end row closes the table and must stay
// last.
const ScriptAPIConstant kSceneConstants[] = {
    Constant("kAddressingModeClamp", 1),   Constant("kAddressingModeRepeat", 0), Constant("kFilteringModeNearest", 0),
    Constant("kFilteringModeBilinear", 1), Constant("kFilteringModeTrilinear", 2), Constant("kSkyBoxFaceFront", 0),
    Constant("kSkyBoxFaceRight", 1),       Constant("kSkyBoxFaceBack", 2),       Constant("kSkyBoxFaceLeft", 3),
    Constant("kSkyBoxFaceTop", 4),         Constant("kSkyBoxFaceBottom", 5),     kScriptAPIConstantEnd,
};

}  // namespace

// Hands the package name and the three tables to the base class and does nothing more itself. The
// order is functions, constants, natives. The tables are constants with static storage, so the
// base class can refer to them for as long as the program runs.
AIScriptAPI_Scene::AIScriptAPI_Scene()
    : StaticScriptAPIPackage("scene", kSceneFunctions, kSceneConstants, kSceneNatives) {}

// The single way shown here to reach the package; each caller gets a reference to the same object
// and must not delete it.
AIScriptAPI_Scene& AIScriptAPI_Scene::GetInstance() {
    // A local static is built on the first call and not at program start, so the package comes
    // into being when it is first asked for. Later calls skip the construction and return the same
    // instance.
    static AIScriptAPI_Scene instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
