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

}  // namespace

// --- Identity ---

template <class Call>
int GetHashCode(Call& call) {
    const Object* object = call.GetObject(1);
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", object != nullptr ? object->GetID() : 0u);
    return call.ReturnString(text);
}

// Two handles that name no object are equal, as are two handles of one object.
template <class Call>
int IsEqualTo(Call& call) { return call.ReturnBoolean(call.GetObject(1) == call.GetObject(2)); }

// kTypeDummy (0) asks for no type at all; a sum of types asks for any of them.
template <class Call>
int IsKindOf(Call& call) {
    const Object* object = call.GetObject(1);
    const uint32_t kind = static_cast<uint32_t>(call.Integer(2));
    if (object == nullptr) return call.ReturnBoolean(false);
    return call.ReturnBoolean(kind == 0 ? object->GetTypeFlags() == 0 : (object->GetTypeFlags() & kind) != 0);
}

template <class Call>
int HasController(Call& call) {
    const Object* object = call.GetObject(1);
    const uint32_t type = static_cast<uint32_t>(call.Integer(2));
    const bool isKnown = type < sizeof(kControllerFlags) / sizeof(kControllerFlags[0]);
    return call.ReturnBoolean(object != nullptr && isKnown && (object->GetFlags() & kControllerFlags[type]) != 0);
}

// --- Scene, parent and children ---

template <class Call>
int GetScene(Call& call) {
    const Object* object = call.GetObject(1);
    // An object in no scene still gets a handle from a plug-in: its entry holds no scene.
    if (object == nullptr) return call.ReturnHandle(kAIHandleKindScene, nullptr);
    return call.ReturnHandleEvenOfNone(kAIHandleKindScene, object->GetScene());
}

template <class Call>
int GetParent(Call& call) {
    const Object* object = call.GetObject(1);
    const bool hasParent = object != nullptr && (object->GetFlags() & kObjectHasParent) != 0;
    return call.ReturnHandle(kAIHandleKindObject, hasParent ? object->GetParent() : nullptr);
}

// (hObject, hParent, bKeepGlobalTransform): detaches the object from its parent (keeping its global placement;
// a parent left without children loses its group), then, unless the new parent is none or the object itself,
// hangs it at the end of the new parent's children (giving the parent a group first), keeping its global
// placement or its local values as asked. A new parent inside the object's own subtree is refused before
// anything changes, so the object stays where it was.
template <class Call>
int SetParent(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return 0;
    Object* parent = call.GetObject(2);
    const bool keepGlobal = call.Boolean(3);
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

template <class Call>
int GetModelName(Call& call) {
    const Object* object = call.GetObject(1);
    const ObjectModel* model = object != nullptr ? object->GetModel() : nullptr;
    return model != nullptr ? call.ReturnString(model->GetName()) : call.ReturnString("");
}

namespace {

// The group of the object of argument 1, or null (no object, or not a group).
template <class Call>
const ObjectGroupAttributes* GroupArgument(const Call& call) {
    const Object* object = call.GetObject(1);
    return object != nullptr && object->HasType(kTypeGroup) ? object->GetGroupAttributes() : nullptr;
}

}  // namespace

template <class Call>
int GetChildCount(Call& call) {
    const ObjectGroupAttributes* group = GroupArgument(call);
    return call.ReturnNumber(group != nullptr ? static_cast<float>(group->GetChildCount()) : 0.0f);
}

template <class Call>
int GetChildAt(Call& call) {
    const ObjectGroupAttributes* group = GroupArgument(call);
    uint32_t index = 0;
    const bool isInRange = group != nullptr && call.Index(2, group->GetChildCount(), index);
    return call.ReturnHandle(kAIHandleKindObject, isInRange ? group->GetChildAt(index) : nullptr);
}

// --- Settings ---

namespace {

// Sets the flag when the boolean argument 2 is true (Inverted: when it is false), clears it otherwise.
template <uint32_t Flag, bool Inverted, class Call>
int SetFlag(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return 0;
    const bool isSet = call.Boolean(2) != Inverted;
    object->SetFlags(isSet ? object->GetFlags() | Flag : object->GetFlags() & ~Flag);
    return 0;
}

}  // namespace

template <class Call>
int EnableDistanceClipping(Call& call) { return SetFlag<kObjectDistanceClipping, false>(call); }
template <class Call>
int EnableDistanceActivation(Call& call) { return SetFlag<kObjectDistanceActivation, false>(call); }
template <class Call>
int EnableFrustumActivation(Call& call) { return SetFlag<kObjectFrustumActivation, false>(call); }
template <class Call>
int EnableZoneActivation(Call& call) { return SetFlag<kObjectZoneActivation, false>(call); }
template <class Call>
int SetCanBeReflected(Call& call) { return SetFlag<kObjectNotReflected, true>(call); }
template <class Call>
int SetCanBeRefracted(Call& call) { return SetFlag<kObjectNotRefracted, true>(call); }
template <class Call>
int SetCanBeOccluded(Call& call) { return SetFlag<kObjectNotOccludable, true>(call); }
template <class Call>
int SetVisible(Call& call) { return SetFlag<kObjectVisible, false>(call); }

// Thresholds and times are stored as given, negative or crossed ones included.
template <class Call>
int SetDistanceClippingThresholds(Call& call) {
    if (Object* object = call.GetObject(1)) {
        object->SetClippingDistances(call.Number(2), call.Number(3));
    }
    return 0;
}

template <class Call>
int SetDistanceClippingFadeTime(Call& call) {
    if (Object* object = call.GetObject(1)) object->SetClippingFadeTime(call.Number(2));
    return 0;
}

template <class Call>
int SetDistanceActivationThresholds(Call& call) {
    if (Object* object = call.GetObject(1)) {
        object->SetActivationDistances(call.Number(2), call.Number(3));
    }
    return 0;
}

template <class Call>
int CanBeReflected(Call& call) {
    const Object* object = call.GetObject(1);
    return call.ReturnBoolean(object != nullptr && object->CanBeReflected());
}

template <class Call>
int CanBeRefracted(Call& call) {
    const Object* object = call.GetObject(1);
    return call.ReturnBoolean(object != nullptr && object->CanBeRefracted());
}

// The object's own setting: its ancestors are not asked.
template <class Call>
int CanBeOccluded(Call& call) {
    const Object* object = call.GetObject(1);
    return call.ReturnBoolean(object != nullptr && (object->GetFlags() & kObjectNotOccludable) == 0);
}

// --- Visibility and activity ---

template <class Call>
int IsVisible(Call& call) {
    const Object* object = call.GetObject(1);
    return call.ReturnBoolean(object != nullptr && object->IsVisible());
}

template <class Call>
int IsActive(Call& call) {
    const Object* object = call.GetObject(1);
    return call.ReturnBoolean(object != nullptr && (object->GetState() & kObjectStateActive) != 0);
}

template <class Call>
int ForceInactive(Call& call) {
    if (Object* object = call.GetObject(1)) {
        object->ForceInactive(call.Boolean(2), call.Boolean(3));
    }
    return 0;
}

// nil, not 0, when either handle names no object.
template <class Call>
int GetDistanceToObject(Call& call) {
    const Object* object = call.GetObject(1);
    const Object* other = call.GetObject(2);
    if (object == nullptr || other == nullptr) return call.ReturnNil();
    const Vector3 d = object->GetTransform().GetTranslation(kGlobalSpace) - other->GetTransform().GetTranslation(kGlobalSpace);
    return call.ReturnNumber(sqrtf(d.x * d.x + d.y * d.y + d.z * d.z));
}

// --- World bounds, brought up to date first when the placement changed ---

namespace {

template <class Call>
Object* UpdatedBoundsArgument(const Call& call) {
    Object* object = call.GetObject(1);
    if (object != nullptr && (object->GetState() & kObjectStateBoundsChanged) != 0) object->UpdateChangedDescendants();
    return object;
}

}  // namespace

template <class Call>
int GetBoundingSphereRadius(Call& call) {
    const Object* object = UpdatedBoundsArgument(call);
    return call.ReturnNumber(object != nullptr ? object->GetBoundingSphere().radius : 0.0f);
}

template <class Call>
int GetBoundingSphereCenter(Call& call) {
    const Object* object = UpdatedBoundsArgument(call);
    if (object == nullptr) return call.ReturnNumbers(kLargestFloat, kLargestFloat, kLargestFloat);
    const Vector3& c = object->GetBoundingSphere().center;
    return call.ReturnNumbers(c.x, c.y, c.z);
}

template <class Call>
int GetBoundingBoxMin(Call& call) {
    const Object* object = UpdatedBoundsArgument(call);
    if (object == nullptr) return call.ReturnNumbers(kLargestFloat, kLargestFloat, kLargestFloat);
    const Vector3& v = object->GetBoundingBox().min;
    return call.ReturnNumbers(v.x, v.y, v.z);
}

template <class Call>
int GetBoundingBoxMax(Call& call) {
    const Object* object = UpdatedBoundsArgument(call);
    if (object == nullptr) return call.ReturnNumbers(-kLargestFloat, -kLargestFloat, -kLargestFloat);
    const Vector3& v = object->GetBoundingBox().max;
    return call.ReturnNumbers(v.x, v.y, v.z);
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
template <class Call>
int SetBank(Call& call, const BankKind& kind) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return call.ReturnBoolean(false);
    const char* name = call.GetArgumentCount() >= 2 ? call.Text(2) : nullptr;
    if (name == nullptr || name[0] == '\0') {
        (object->*kind.destroy)();
        return call.ReturnBoolean(true);
    }
    if ((object->GetFlags() & kind.controllerFlag) == 0 && !(object->*kind.create)()) return call.ReturnBoolean(false);
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(String(name), instance != nullptr ? instance->GetModel() : nullptr);
    ResourceFactory* factory = GetResourceFactory();
    Resource* bank = factory != nullptr ? factory->GetResource(kind.resourceType, qualified) : nullptr;
    if (bank == nullptr) {
        (object->*kind.destroy)();
        return call.ReturnBoolean(false);
    }
    kind.set(*object, bank);
    bank->Release();
    return call.ReturnBoolean(true);
}

}  // namespace

template <class Call>
int SetSoundBank(Call& call) {
    return SetBank(call, kSoundBank);
}
template <class Call>
int SetAnimBank(Call& call) {
    return SetBank(call, kAnimBank);
}

// The script functions and the natives of the shared bodies.
template int SetSoundBank(ScriptCall&);
template int SetSoundBank(NativeCall&);
template int SetAnimBank(ScriptCall&);
template int SetAnimBank(NativeCall&);
template int CanBeOccluded(ScriptCall&);
template int CanBeOccluded(NativeCall&);
template int CanBeReflected(ScriptCall&);
template int CanBeReflected(NativeCall&);
template int CanBeRefracted(ScriptCall&);
template int CanBeRefracted(NativeCall&);
template int EnableDistanceActivation(ScriptCall&);
template int EnableDistanceActivation(NativeCall&);
template int EnableDistanceClipping(ScriptCall&);
template int EnableDistanceClipping(NativeCall&);
template int EnableFrustumActivation(ScriptCall&);
template int EnableFrustumActivation(NativeCall&);
template int EnableZoneActivation(ScriptCall&);
template int EnableZoneActivation(NativeCall&);
template int ForceInactive(ScriptCall&);
template int ForceInactive(NativeCall&);
template int GetBoundingBoxMax(ScriptCall&);
template int GetBoundingBoxMax(NativeCall&);
template int GetBoundingBoxMin(ScriptCall&);
template int GetBoundingBoxMin(NativeCall&);
template int GetBoundingSphereCenter(ScriptCall&);
template int GetBoundingSphereCenter(NativeCall&);
template int GetBoundingSphereRadius(ScriptCall&);
template int GetBoundingSphereRadius(NativeCall&);
template int GetChildAt(ScriptCall&);
template int GetChildAt(NativeCall&);
template int GetChildCount(ScriptCall&);
template int GetChildCount(NativeCall&);
template int GetDistanceToObject(ScriptCall&);
template int GetDistanceToObject(NativeCall&);
template int GetHashCode(ScriptCall&);
template int GetHashCode(NativeCall&);
template int GetModelName(ScriptCall&);
template int GetModelName(NativeCall&);
template int GetParent(ScriptCall&);
template int GetParent(NativeCall&);
template int GetScene(ScriptCall&);
template int GetScene(NativeCall&);
template int HasController(ScriptCall&);
template int HasController(NativeCall&);
template int IsActive(ScriptCall&);
template int IsActive(NativeCall&);
template int IsEqualTo(ScriptCall&);
template int IsEqualTo(NativeCall&);
template int IsKindOf(ScriptCall&);
template int IsKindOf(NativeCall&);
template int IsVisible(ScriptCall&);
template int IsVisible(NativeCall&);
template int SetCanBeOccluded(ScriptCall&);
template int SetCanBeOccluded(NativeCall&);
template int SetCanBeReflected(ScriptCall&);
template int SetCanBeReflected(NativeCall&);
template int SetCanBeRefracted(ScriptCall&);
template int SetCanBeRefracted(NativeCall&);
template int SetDistanceActivationThresholds(ScriptCall&);
template int SetDistanceActivationThresholds(NativeCall&);
template int SetDistanceClippingFadeTime(ScriptCall&);
template int SetDistanceClippingFadeTime(NativeCall&);
template int SetDistanceClippingThresholds(ScriptCall&);
template int SetDistanceClippingThresholds(NativeCall&);
template int SetParent(ScriptCall&);
template int SetParent(NativeCall&);
template int SetVisible(ScriptCall&);
template int SetVisible(NativeCall&);

}  // namespace ObjectPackage
}  // namespace EngineCore
}  // namespace Nalvora

