// The object package's identity, hierarchy and state: identifiers, comparison and types, controllers, the scene,
// parent and children, the model name, the distance clipping and activation settings, reflection, refraction and
// occlusion, visibility and activity, the world bounds and the animation and sound banks.
#include <cmath>
#include <cstdio>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace Nalvora {
namespace EngineCore {
namespace ObjectPackage {

namespace {

constexpr float kLargestFloat = 3.4028235e38f;

// The script's controller types: 0 any, 1 AI, 2 animation, 3 dynamics, 4 navigation, 5 sound.
constexpr uint32_t kControllerFlags[] = {
    kObjectHasAIController | kObjectHasAnimController | kObjectHasNAVController | kObjectHasDYNController |
        kObjectHasSoundController,
    kObjectHasAIController,
    kObjectHasAnimController,
    kObjectHasDYNController,
    kObjectHasNAVController,
    kObjectHasSoundController,
};

int PushBoolean(lua_State* state, bool value) {
    lua_pushboolean(state, value ? 1 : 0);
    return 1;
}

}  // namespace

// --- Identity ---

int GetHashCode(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", object != nullptr ? object->GetID() : 0u);
    lua_pushstring(state, text);
    return 1;
}

// Two handles that name no object are equal, as are two handles of one object.
int IsEqualTo(lua_State* state) { return PushBoolean(state, ObjectArgument(state, 1) == ObjectArgument(state, 2)); }

// kTypeDummy (0) asks for no type at all; a sum of types asks for any of them.
int IsKindOf(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    const uint32_t kind = static_cast<uint32_t>(ReadScriptInteger(state, 2));
    if (object == nullptr) return PushBoolean(state, false);
    return PushBoolean(state, kind == 0 ? object->GetTypeFlags() == 0 : (object->GetTypeFlags() & kind) != 0);
}

int HasController(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    const uint32_t type = static_cast<uint32_t>(ReadScriptInteger(state, 2));
    const bool isKnown = type < sizeof(kControllerFlags) / sizeof(kControllerFlags[0]);
    return PushBoolean(state, object != nullptr && isKnown && (object->GetFlags() & kControllerFlags[type]) != 0);
}

// --- Scene, parent and children ---

int GetScene(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    PushScriptHandle(state, kAIHandleKindScene, object != nullptr ? object->GetScene() : nullptr);
    return 1;
}

int GetParent(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    const bool hasParent = object != nullptr && (object->GetFlags() & kObjectHasParent) != 0;
    PushScriptHandle(state, kAIHandleKindObject, hasParent ? object->GetParent() : nullptr);
    return 1;
}

// (hObject, hParent, bKeepGlobalTransform): detaches the object from its parent (keeping its global placement;
// a parent left without children loses its group), then, unless the new parent is none or the object itself,
// hangs it at the end of the new parent's children (giving the parent a group first), keeping its global
// placement or its local values as asked. A new parent inside the object's own subtree is refused before
// anything changes, so the object stays where it was.
int SetParent(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return 0;
    Object* parent = ObjectArgument(state, 2);
    const bool keepGlobal = ReadScriptBoolean(state, 3);
    if (parent == object) parent = nullptr;
    if (parent != nullptr && Object::IsAncestorOf(object, parent)) return 0;
    // Held for the duration: the parent link may be the object's last reference.
    object->AddRef();
    Object* former = (object->GetFlags() & kObjectHasParent) != 0 ? object->GetParent() : nullptr;
    if (former != nullptr) {
        former->AddRef();
        ObjectGroupAttributes* group = former->GetGroupAttributes();
        if (group == nullptr || !group->RemoveChild(object)) object->SetParent(nullptr, true);
        if (group != nullptr && group->GetChildCount() == 0) former->RemoveTypeFlags(kTypeGroup, true);
        former->Release();
    }
    if (parent != nullptr) {
        if (!parent->HasType(kTypeGroup)) parent->AddTypeFlags(kTypeGroup, true);
        if (ObjectGroupAttributes* group = parent->GetGroupAttributes()) group->AddChild(object, keepGlobal);
    }
    MarkChanged(*object);
    object->Release();
    return 0;
}

int GetModelName(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    const ObjectModel* model = object != nullptr ? object->GetModel() : nullptr;
    if (model != nullptr) {
        PushScriptString(state, model->GetName());
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

namespace {

// The group of the object of argument 1, or null (no object, or not a group).
const ObjectGroupAttributes* GroupArgument(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return object != nullptr && object->HasType(kTypeGroup) ? object->GetGroupAttributes() : nullptr;
}

}  // namespace

int GetChildCount(lua_State* state) {
    const ObjectGroupAttributes* group = GroupArgument(state);
    lua_pushnumber(state, group != nullptr ? static_cast<float>(group->GetChildCount()) : 0.0f);
    return 1;
}

int GetChildAt(lua_State* state) {
    const ObjectGroupAttributes* group = GroupArgument(state);
    uint32_t index = 0;
    const bool isInRange = group != nullptr && ReadScriptIndex(state, 2, group->GetChildCount(), index);
    PushScriptHandle(state, kAIHandleKindObject, isInRange ? group->GetChildAt(index) : nullptr);
    return 1;
}

// --- Settings ---

namespace {

// Sets the flag when the boolean argument 2 is true (Inverted: when it is false), clears it otherwise.
template <uint32_t Flag, bool Inverted>
int SetFlag(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return 0;
    const bool isSet = ReadScriptBoolean(state, 2) != Inverted;
    object->SetFlags(isSet ? object->GetFlags() | Flag : object->GetFlags() & ~Flag);
    return 0;
}

}  // namespace

int EnableDistanceClipping(lua_State* state) { return SetFlag<kObjectDistanceClipping, false>(state); }
int EnableDistanceActivation(lua_State* state) { return SetFlag<kObjectDistanceActivation, false>(state); }
int EnableFrustumActivation(lua_State* state) { return SetFlag<kObjectFrustumActivation, false>(state); }
int EnableZoneActivation(lua_State* state) { return SetFlag<kObjectZoneActivation, false>(state); }
int SetCanBeReflected(lua_State* state) { return SetFlag<kObjectNotReflected, true>(state); }
int SetCanBeRefracted(lua_State* state) { return SetFlag<kObjectNotRefracted, true>(state); }
int SetCanBeOccluded(lua_State* state) { return SetFlag<kObjectNotOccludable, true>(state); }
int SetVisible(lua_State* state) { return SetFlag<kObjectVisible, false>(state); }

// Thresholds and times are stored as given, negative or crossed ones included.
int SetDistanceClippingThresholds(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->SetClippingDistances(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3));
    }
    return 0;
}

int SetDistanceClippingFadeTime(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) object->SetClippingFadeTime(ReadScriptNumber(state, 2));
    return 0;
}

int SetDistanceActivationThresholds(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->SetActivationDistances(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3));
    }
    return 0;
}

int CanBeReflected(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return PushBoolean(state, object != nullptr && object->CanBeReflected());
}

int CanBeRefracted(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return PushBoolean(state, object != nullptr && object->CanBeRefracted());
}

// The object's own setting: its ancestors are not asked.
int CanBeOccluded(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return PushBoolean(state, object != nullptr && (object->GetFlags() & kObjectNotOccludable) == 0);
}

// --- Visibility and activity ---

int IsVisible(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return PushBoolean(state, object != nullptr && object->IsVisible());
}

int IsActive(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return PushBoolean(state, object != nullptr && (object->GetState() & kObjectStateActive) != 0);
}

int ForceInactive(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->ForceInactive(ReadScriptBoolean(state, 2), ReadScriptBoolean(state, 3));
    }
    return 0;
}

// nil, not 0, when either handle names no object.
int GetDistanceToObject(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    const Object* other = ObjectArgument(state, 2);
    if (object == nullptr || other == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const Vector3 d = object->GetTransform().GetTranslation(kGlobalSpace) - other->GetTransform().GetTranslation(kGlobalSpace);
    lua_pushnumber(state, sqrtf(d.x * d.x + d.y * d.y + d.z * d.z));
    return 1;
}

// --- World bounds, brought up to date first when the placement changed ---

namespace {

Object* UpdatedBoundsArgument(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object != nullptr && (object->GetState() & kObjectStateBoundsChanged) != 0) object->UpdateChangedDescendants();
    return object;
}

}  // namespace

int GetBoundingSphereRadius(lua_State* state) {
    const Object* object = UpdatedBoundsArgument(state);
    lua_pushnumber(state, object != nullptr ? object->GetBoundingSphere().radius : 0.0f);
    return 1;
}

int GetBoundingSphereCenter(lua_State* state) {
    const Object* object = UpdatedBoundsArgument(state);
    if (object == nullptr) return PushScriptNumbers(state, kLargestFloat, kLargestFloat, kLargestFloat);
    const Vector3& c = object->GetBoundingSphere().center;
    return PushScriptNumbers(state, c.x, c.y, c.z);
}

int GetBoundingBoxMin(lua_State* state) {
    const Object* object = UpdatedBoundsArgument(state);
    if (object == nullptr) return PushScriptNumbers(state, kLargestFloat, kLargestFloat, kLargestFloat);
    const Vector3& v = object->GetBoundingBox().min;
    return PushScriptNumbers(state, v.x, v.y, v.z);
}

int GetBoundingBoxMax(lua_State* state) {
    const Object* object = UpdatedBoundsArgument(state);
    if (object == nullptr) return PushScriptNumbers(state, -kLargestFloat, -kLargestFloat, -kLargestFloat);
    const Vector3& v = object->GetBoundingBox().max;
    return PushScriptNumbers(state, v.x, v.y, v.z);
}

// --- Banks ---

namespace {

// The controller's operations on an object, for the animation and the sound bank alike.
struct BankKind {
    uint32_t resourceType;
    uint32_t controllerFlag;
    bool (Object::*create)();
    void (Object::*destroy)();
    void (*set)(Object& object, Resource* bank);
};

void SetAnimBankOf(Object& object, Resource* bank) {
    object.GetAnimController()->SetAnimBank(static_cast<AnimBank*>(bank));
}
void SetSoundBankOf(Object& object, Resource* bank) {
    object.GetSoundController()->SetSoundBank(static_cast<SoundBank*>(bank));
}

constexpr BankKind kAnimBank = {kResourceTypeAnimBank, kObjectHasAnimController, &Object::CreateAnimController,
                                &Object::DestroyAnimController, SetAnimBankOf};
constexpr BankKind kSoundBank = {kResourceTypeSoundBank, kObjectHasSoundController, &Object::CreateSoundController,
                                 &Object::DestroySoundController, SetSoundBankOf};

// (hObject, sBank): an empty or missing name removes the controller (true); a name, qualified by the running
// model's folders, that finds no bank removes it too (false); a bank found is given to the controller, made
// when the object has none.
int SetBank(lua_State* state, const BankKind& kind) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return PushBoolean(state, false);
    const char* name = lua_gettop(state) >= 2 ? ReadScriptString(state, 2) : nullptr;
    if (name == nullptr || name[0] == '\0') {
        (object->*kind.destroy)();
        return PushBoolean(state, true);
    }
    if ((object->GetFlags() & kind.controllerFlag) == 0 && !(object->*kind.create)()) return PushBoolean(state, false);
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(String(name), instance != nullptr ? instance->GetModel() : nullptr);
    ResourceFactory* factory = GetResourceFactory();
    Resource* bank = factory != nullptr ? factory->GetResource(kind.resourceType, qualified) : nullptr;
    if (bank == nullptr) {
        (object->*kind.destroy)();
        return PushBoolean(state, false);
    }
    kind.set(*object, bank);
    bank->Release();
    return PushBoolean(state, true);
}

}  // namespace

int SetSoundBank(lua_State* state) { return SetBank(state, kSoundBank); }
int SetAnimBank(lua_State* state) { return SetBank(state, kAnimBank); }

}  // namespace ObjectPackage
}  // namespace EngineCore
}  // namespace Nalvora
