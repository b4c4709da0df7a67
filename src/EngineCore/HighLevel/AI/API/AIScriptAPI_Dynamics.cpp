// The dynamics package, its bodies and properties: the object's body shape and composite geometries, mass,
// surface, damping, speed limits, guard box, state switches, collision bits and the last collision, and the
// package's whole function, constant and native tables (forces and velocities are in
// AIScriptAPI_DynamicsForces.cpp, joints in AIScriptAPI_DynamicsJoints.cpp); each native shares its script
// function's body. The controller refuses what its physics library would abort on (values that are not finite,
// zero sizes), so every value is handed on as it comes.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DynamicsFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using Dynamics::ControllerOf;

// --- Bodies ---

// The controller of the object, made when it has none; null for an invalid handle or when it cannot be made.
template <class Call>
DYNController* CreatedControllerOf(const Call& call) {
    // Argument 1 is the object handle in these functions, for scripts and natives alike, so the
    // values that belong to the call itself start at index 2.
    Object* object = call.GetObject(1);
    // The null test must come first, since the right-hand side calls through the pointer.
    // CreateDYNController runs on each create call, also for an object that already has a
    // controller, and its true answer is what allows the pointer to be read on the next line.
    if (object == nullptr || !object->CreateDYNController()) return nullptr;
    return object->GetDYNController();
}

// The body makers answer whether the controller took the shape: a size it refuses (0, not finite, too large)
// answers false rather than claiming a body that will never be built.
template <class Call>
int CreateSphereBody(Call& call) {
    // The controller is made before the radius is looked at. A refused radius therefore answers
    // false but can leave the object with a controller that has no shape, the case GetBodyType
    // tests for.
    DYNController* controller = CreatedControllerOf(call);
    // The && stops at a null controller, so the radius is neither read nor handed on and the
    // script gets false. The same form is used by the other functions that answer with the
    // controller's own result.
    return call.ReturnBoolean(controller != nullptr && controller->CreateSphereBody(call.Number(2)));
}

// Vector(2) gathers arguments 2, 3 and 4 into one vector, so createBoxBody(hObject, 1, 2, 3) hands
// the controller the size (1, 2, 3). An index given to Vector is that of its x; y and z are the
// two arguments after it.
template <class Call>
int CreateBoxBody(Call& call) {
    DYNController* controller = CreatedControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->CreateBoxBody(call.Vector(2)));
}

// The axis argument (kAxisX, kAxisY, kAxisZ) truncated; the controller keeps its low byte.
template <class Call>
uint8_t AxisArgument(const Call& call, int index) {
    // The cast keeps the value modulo 256 and checks no range: 1.9 is truncated to 1 (kAxisY), 258
    // becomes 2 (kAxisZ) and -1 becomes 255. A number that is none of the three axes still reaches
    // the controller, so this function can't be used to tell a valid axis from a wrong one.
    return static_cast<uint8_t>(call.Integer(index));
}

// Reads the radius from argument 2, the length from argument 3 and the axis from argument 4.
// AxisArgument is shared with the composite capsule, so both calls turn the script's number into
// an axis in the same way.
template <class Call>
int CreateCapsuleBody(Call& call) {
    DYNController* controller = CreatedControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->CreateCapsuleBody(call.Number(2), call.Number(3),
                                                                                      AxisArgument(call, 4)));
}

// Opens a body made of several geometries. The script's order is createCompositeBody, then one
// addCompositeBody...Geometry call for each part, then finalizeCompositeBody. Of these only this
// first step makes a missing controller; the later ones look up the one the object has and answer
// false without it.
template <class Call>
int CreateCompositeBody(Call& call) {
    DYNController* controller = CreatedControllerOf(call);
    // Unlike the sphere, box and capsule makers, this one takes no size, so there is no value for
    // the controller to refuse. The call stands as a statement of its own and the answer below
    // depends only on the controller being there.
    if (controller != nullptr) controller->CreateCompositeBody();
    return call.ReturnBoolean(controller != nullptr);
}

// Uses ControllerOf and not CreatedControllerOf: a geometry is added to a body already begun, and
// an object without a controller answers false instead of being given one here.
template <class Call>
int AddCompositeBodySphereGeometry(Call& call) {
    DYNController* controller = ControllerOf(call);
    // The script passes the radius first and the offset after it (arguments 3 to 5), while the
    // controller takes the offset first. The indices make the swap: (hObject, 0.5, 0, 1, 0)
    // becomes offset (0, 1, 0) with radius 0.5. Both orders have to be kept in mind when either
    // signature changes.
    return call.ReturnBoolean(controller != nullptr &&
                              controller->AddCompositeBodySphereGeometry(call.Vector(3), call.Number(2)));
}

// The size fills arguments 2 to 4, which puts the offset at 5 to 7. As with the sphere, the
// controller gets the offset first: (hObject, 1, 2, 3, 0, 4, 0) becomes offset (0, 4, 0) and size
// (1, 2, 3). Both are vectors, so swapping the two indices would still compile.
template <class Call>
int AddCompositeBodyBoxGeometry(Call& call) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr &&
                              controller->AddCompositeBodyBoxGeometry(call.Vector(5), call.Vector(2)));
}

// Radius, length and axis take arguments 2 to 4, so the offset starts at 5 here as it does for the
// box, and not at 3 as for the sphere.
template <class Call>
int AddCompositeBodyCapsuleGeometry(Call& call) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr &&
                              controller->AddCompositeBodyCapsuleGeometry(call.Vector(5), call.Number(2),
                                                                          call.Number(3), AxisArgument(call, 4)));
}

// Closes the sequence begun by createCompositeBody. The answer is the controller's own, so a
// script learns here, and not from createCompositeBody, whether the finished set of geometries was
// taken.
template <class Call>
int FinalizeCompositeBody(Call& call) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->FinalizeCompositeBody());
}

// Works on the object and not on the controller, because the object is what creates and destroys
// its controller. The whole controller goes, not just the shape, so a pointer from ControllerOf
// must not be kept across this call. A later create call goes through CreateDYNController again.
template <class Call>
int DestroyBody(Call& call) {
    Object* object = call.GetObject(1);
    if (object != nullptr) object->DestroyDYNController();
    return call.ReturnNothing();
}

// The shape kind; nil before any shape.
template <class Call>
int GetBodyType(Call& call) {
    // Two cases give nil: no controller at all, and a controller whose shape is still kShapeNone,
    // which can follow a create call whose size was refused. The null test has to stand before
    // GetShape in the condition.
    const DYNController* controller = ControllerOf(call);
    if (controller == nullptr || controller->GetShape() == DYNController::kShapeNone) return call.ReturnNil();
    // The shape's own number is the script's answer, so the values of the controller's shape kinds
    // must stay equal to the kType constants at the end of the file: a box answers 2, which a
    // script compares with kTypeBox. A composite answers 4 and has to be compared as a plain
    // number.
    return call.ReturnUnsigned(controller->GetShape());
}

// --- Properties ---

template <class Call>
int SetOffset(Call& call) {
    // The setters here do nothing when the object has no controller, and they return no sign of
    // it. The value is not stored for later, so a script has to create the body first and set its
    // properties afterwards.
    if (DYNController* controller = ControllerOf(call)) controller->SetOffset(call.Vector(2));
    return call.ReturnNothing();
}

// A number setter of the controller, given argument 2.
template <void (DYNController::*Setter)(float)>
struct SetNumber {
    // The setter is a template argument of the struct and the call type one of Run. That lets a
    // table entry fix the setter first and then choose ScriptCall or NativeCall, and each pair
    // becomes a plain function that can be put into a table without carrying any data. A new
    // number property needs only a table entry, not a new body. The other structs with a Run
    // method follow the same pattern.
    template <class Call>
    static int Run(Call& call) {
        // The parentheses around controller->*Setter are needed, since a function call binds
        // tighter than ->* in C++. The number is handed on without a range test, so limits on
        // mass, friction or bounce are the controller's business.
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(call.Number(2));
        return call.ReturnNothing();
    }
};

// A number getter of the controller; the default without one.
template <float (DYNController::*Getter)() const, int Default>
struct GetNumber {
    // Default is an int because C++ before C++20 allows no float as a template argument. The
    // entries use 0 except for the two speed limits: getAngularSpeedLimit answers 999 and
    // getLinearSpeedLimit 9999 for an object without a controller. A script can't tell such a
    // default from a value that was really set.
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        // The cast gives both arms of the conditional the type float, so the default goes out by
        // the same path as a value from the controller.
        return call.ReturnNumber(controller != nullptr ? (controller->*Getter)() : static_cast<float>(Default));
    }
};

// A vector getter of the controller; 0, 0, 0 without one.
template <const Vector3& (DYNController::*Getter)() const>
struct GetVector {
    // Serves the getters that hand out a reference to a vector inside the controller, such as the
    // offset and the two dampings.
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        // One arm is a reference and the other a temporary, so the conditional yields a Vector3 of
        // its own, copied from the controller or freshly made. It lives until the return statement
        // is done, and no reference to a dead temporary reaches ReturnVector.
        return call.ReturnVector(controller != nullptr ? (controller->*Getter)() : Vector3());
    }
};

// A switch of the controller, given argument 2 by the script's truth rule.
template <void (DYNController::*Setter)(bool)>
struct SetSwitch {
    // Backs the enable... functions as well as setKinematic and setIdle. Under Lua's truth rule
    // only nil and false are false and the number 0 is true, so a script turns a switch off with
    // false and not with 0.
    template <class Call>
    static int Run(Call& call) {
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(call.Boolean(2));
        return call.ReturnNothing();
    }
};

// A state bit of the controller; the default without one.
template <uint16_t Option, bool Default>
struct HasOption {
    // One body answers for different bits of the controller's options. The default is chosen for
    // each entry: isIdle is true without a controller, as nothing is being moved, while
    // isKinematic is false.
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        // This HasOption is the controller's method, found through the pointer, and not the struct
        // it is called from. Option and Default are fixed at compile time, so the bit tested can't
        // change between calls.
        return call.ReturnBoolean(controller != nullptr ? controller->HasOption(Option) : Default);
    }
};

// Damping: one coefficient for the three axes (argument 2), or one per axis (arguments 2 to 4).
template <void (DYNController::*Setter)(float, float, float), bool PerAxis>
struct SetDamping {
    // Both forms end in the same three-value setter of the controller, so setLinearDamping and
    // setLinearDampingEx write the same coefficients and the later call wins. getLinearDamping
    // returns all three, whichever form set them.
    template <class Call>
    static int Run(Call& call) {
        // Only the chosen arm runs, so the one-coefficient form never reads arguments 3 and 4,
        // which its scripts don't pass. setLinearDamping(hObject, 0.5) gives (0.5, 0.5, 0.5), and
        // setLinearDampingEx(hObject, 0.1, 0.2, 0.3) gives one value for each axis.
        const Vector3 v = PerAxis ? call.Vector(2) : Vector3(call.Number(2), call.Number(2), call.Number(2));
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(v.x, v.y, v.z);
        return call.ReturnNothing();
    }
};

// (hObject, xmin, ymin, zmin, xmax, ymax, zmax).
template <class Call>
int SetGuardBox(Call& call) {
    // The two corners are read as vectors: the minimum from arguments 2 to 4, the maximum from 5
    // to 7. They are not compared or put in order here. Setting the box and switching it on are
    // separate calls; the switch is enableGuardBox.
    if (DYNController* controller = ControllerOf(call)) controller->SetGuardBox(call.Vector(2), call.Vector(5));
    return call.ReturnNothing();
}

// The bit index truncated and taken modulo 32; the controller holds bits 0 to 15 and leaves the rest alone.
template <class Call>
uint32_t BitArgument(const Call& call) {
    // The cast to unsigned comes before the mask, so a negative index wraps instead of staying
    // negative: 33 becomes 1, -1 becomes 31 and 16 stays 16. The result is thus 0 to 31, twice the
    // range of the bits the controller holds, which is why the reader below tests it again.
    return static_cast<uint32_t>(call.Integer(2)) & 31u;
}

// Changes a single bit of the collision category or the collision mask, chosen by the setter, and
// leaves the choice of bit to BitArgument so that the reading side uses the same rule.
template <void (DYNController::*Setter)(uint32_t, bool)>
struct SetCollisionBit {
    template <class Call>
    static int Run(Call& call) {
        // Argument 3 is the bit's new value. An index of 16 to 31 is passed on like the others and
        // the controller ignores it, whereas 33 has already wrapped to 1 and does change bit 1.
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(BitArgument(call), call.Boolean(3));
        return call.ReturnNothing();
    }
};

// Counterpart of SetCollisionBit: it takes the whole 16-bit set from the controller and picks out
// one bit, so the controller needs no reader for single bits.
template <uint16_t (DYNController::*Bits)() const>
struct GetCollisionBit {
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        const uint32_t bit = BitArgument(call);
        // With bits 5 (binary 101), index 2 gives 5 >> 2 = 1 and answers true, while index 1 gives
        // 2, whose lowest bit is 0, and answers false. Indices 16 to 31 answer false through the
        // range test, matching the setter, which has no such bits to store. No controller also
        // answers false.
        return call.ReturnBoolean(controller != nullptr && bit < 16 && (((controller->*Bits)() >> bit) & 1u) != 0);
    }
};

// --- Last collision ---

template <class Call>
int GetLastCollisionContactCount(Call& call) {
    // No controller and a controller without contacts both answer 0, so a script can loop from 0
    // to count - 1 over the contact functions without a test of its own. Indices start at 0 here,
    // not at 1 as in Lua tables.
    const DYNController* controller = ControllerOf(call);
    return call.ReturnUnsigned(controller != nullptr ? controller->GetLastContacts().GetCount() : 0u);
}

// The contact of argument 2 (truncated, compared unsigned with the count, so -1 is past the end), or null.
template <class Call>
const DYNController::Contact* ContactArgument(const Call& call) {
    // Shared by the position, normal and object functions, so all three accept exactly the same
    // indices. The pointer returned leads into the controller's own array and is good only until
    // that array changes; the callers read from it at once and don't keep it.
    const DYNController* controller = ControllerOf(call);
    if (controller == nullptr) return nullptr;
    uint32_t index = 0;
    // This has to stay a reference. With a copy, the address taken below would belong to a local
    // array that is gone once the function returns.
    const Array<DYNController::Contact, kMemoryTagDynamics>& contacts = controller->GetLastContacts();
    // Index fills in the variable and answers whether it lies below the count, so the element is
    // touched only after that test. With 3 contacts, 0, 1 and 2 are found, 2.7 is truncated to 2,
    // and 3 gives null. An empty array gives null for whatever index is passed.
    return call.Index(2, contacts.GetCount(), index) ? &contacts[index] : nullptr;
}

// A vector of the contact; three nils without one.
template <Vector3 DYNController::Contact::*Field>
struct GetContactVector {
    // Field is a pointer to a member of Contact, so the position and normal functions are the same
    // code reading a different vector of the same contact.
    template <class Call>
    static int Run(Call& call) {
        const DYNController::Contact* contact = ContactArgument(call);
        // A real contact may lie at 0, 0, 0, so zeros can't be used to say that there is none.
        // That is why the missing case below answers nil, unlike GetVector, which falls back to
        // zeros.
        if (contact != nullptr) return call.ReturnVector(contact->*Field);
        // Three nils are returned one after the other so that the number of results is the same as
        // for a found contact, and a caller taking x, y, z gets a nil for each of them.
        call.ReturnNil();
        call.ReturnNil();
        call.ReturnNil();
        // The count covers all three results together; passing on the return value of a single
        // ReturnNil would not.
        return 3;
    }
};

// A handle to the object touched; nil past the count and for a contact with the terrain.
template <class Call>
int GetLastCollisionContactObjectAt(Call& call) {
    // A null handle can come from two cases: the index found no contact, or the contact is there
    // but its other object is null. A script that must tell them apart compares the index with
    // getLastCollisionContactCount, or asks for the position, which is nil only in the first case.
    const DYNController::Contact* contact = ContactArgument(call);
    return call.ReturnHandle(kAIHandleKindObject, contact != nullptr ? contact->other : nullptr);
}

// --- Kept for old scripts ---

template <class Call>
int SetCenterOfGravityOffset(Call& call) {
    // The arguments are not read and nothing is stored. The function stays so that a script which
    // still calls it finds it and runs on.
    return call.ReturnNothing();
}

// Answers a fixed zero vector, also right after setCenterOfGravityOffset was given other values.
// Returning three numbers and not nil keeps old scripts that calculate with the result working.
template <class Call>
int GetCenterOfGravityOffset(Call& call) {
    return call.ReturnVector(Vector3());
}

using C = DYNController;
using SetLinearDamping = SetDamping<&C::SetLinearDamping, false>;
using SetLinearDampingEx = SetDamping<&C::SetLinearDamping, true>;
using SetAngularDamping = SetDamping<&C::SetAngularDamping, false>;
using SetAngularDampingEx = SetDamping<&C::SetAngularDamping, true>;
using Dynamics::JointValue;
using Dynamics::JointVector;

// This and the next five strings are the argument lists that several table entries have in common.
// They are text only: the bodies read their arguments by index, so changing a list here doesn't
// change what a function reads, and a body whose order changes needs its text changed by hand.
constexpr const char* kVectorArguments = "hObject, x, y, z, kSpace";
// Used by the joint entries built on JointVector. There the anchor setters pass true as the second
// template argument and the axis setters pass false, so that flag must be chosen with care when an
// entry is copied.
constexpr const char* kJointVectorArguments = "hObject, sJointName, x, y, z, kSpace";
// The entries with this list pass true as the second template argument of JointValue. The motor
// speed and motor acceleration of the hinge-2 joint pass true as well, though they spell out lists
// of their own.
constexpr const char* kJointAngleArguments = "hObject, sJointName, nAngle";
// For the ERP, CFM and bounce settings, which pass false to JointValue, in contrast to the angle
// limits. Giving one of them true, or an angle limit false, would still compile.
constexpr const char* kJointValueArguments = "hObject, sJointName, nValue";
// The extension limits of a slider are lengths and not angles, so their entries pass false to
// JointValue just as the plain values do.
constexpr const char* kJointDistanceArguments = "hObject, sJointName, nDistance";
// Common to the five joint makers. The joint's name comes last here, after both objects, but
// directly after the object in the other joint functions.
constexpr const char* kJointCreateArguments = "hObject, hOtherObject, sJointName";

// An entry holds the script name, the function, the names of its results and arguments, a further
// text, and a number that is 0 for current functions and 1 for those kept for old scripts. Old
// names share the body of the new ones: addPonctualForce runs AddLinearImpulse and
// addConstantForce runs AddForce. The list ends with kScriptAPIFunctionEnd, so new entries go
// before it. A function added here gets no native by itself; getLinearSpeedLimit and
// getAngularSpeedLimit, for example, have no entry in the native table.
const ScriptAPIFunction kDynamicsFunctions[] = {
    {"getBodyType", Shared<GetBodyType<ScriptCall>>, "kType", "hObject", "", 0},
    {"createSphereBody", Shared<CreateSphereBody<ScriptCall>>, "bOK", "hObject, nRadius", "", 0},
    {"createBoxBody", Shared<CreateBoxBody<ScriptCall>>, "bOK", "hObject, nSx, nSy, nSz", "", 0},
    {"createCapsuleBody", Shared<CreateCapsuleBody<ScriptCall>>, "bOK", "hObject, nRadius, nLength, kAxis", "", 0},
    {"createCompositeBody", Shared<CreateCompositeBody<ScriptCall>>, "bOK", "hObject", "", 0},
    {"addCompositeBodySphereGeometry", Shared<AddCompositeBodySphereGeometry<ScriptCall>>, "bOK",
     "hObject, nRadius, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyBoxGeometry", Shared<AddCompositeBodyBoxGeometry<ScriptCall>>, "bOK",
     "hObject, nSx, nSy, nSz, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyCapsuleGeometry", Shared<AddCompositeBodyCapsuleGeometry<ScriptCall>>, "bOK",
     "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "", 0},
    {"finalizeCompositeBody", Shared<FinalizeCompositeBody<ScriptCall>>, "bOK", "hObject", "", 0},
    {"destroyBody", Shared<DestroyBody<ScriptCall>>, "", "hObject", "", 0},
    {"setOffset", Shared<SetOffset<ScriptCall>>, "", "hObject, x, y, z", "", 0},
    {"getOffset", Shared<GetVector<&C::GetOffset>::Run<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"setMass", Shared<SetNumber<&C::SetMass>::Run<ScriptCall>>, "", "hObject, nMass", "", 0},
    {"getMass", Shared<GetNumber<&C::GetMass, 0>::Run<ScriptCall>>, "nMass", "hObject", "", 0},
    {"setKinematic", Shared<SetSwitch<&C::SetKinematic>::Run<ScriptCall>>, "", "hObject, bKinematic", "", 0},
    {"isKinematic", Shared<HasOption<kDYNOptionKinematic, false>::Run<ScriptCall>>, "bKinematic", "hObject", "", 0},
    {"setFriction", Shared<SetNumber<&C::SetFriction>::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"getFriction", Shared<GetNumber<&C::GetFriction, 0>::Run<ScriptCall>>, "nFriction", "hObject", "", 0},
    {"setBounce", Shared<SetNumber<&C::SetBounce>::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"getBounce", Shared<GetNumber<&C::GetBounce, 0>::Run<ScriptCall>>, "nBounce", "hObject", "", 0},
    {"setBounceThreshold", Shared<SetNumber<&C::SetBounceThreshold>::Run<ScriptCall>>, "", "hObject, nThreshold", "", 0},
    {"getBounceThreshold", Shared<GetNumber<&C::GetBounceThreshold, 0>::Run<ScriptCall>>, "nThreshold", "hObject", "", 0},
    {"setLinearDamping", Shared<SetLinearDamping::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"setLinearDampingEx", Shared<SetLinearDampingEx::Run<ScriptCall>>, "", "hObject, x, y, z", "", 0},
    {"getLinearDamping", Shared<GetVector<&C::GetLinearDamping>::Run<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"setAngularDamping", Shared<SetAngularDamping::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"setAngularDampingEx", Shared<SetAngularDampingEx::Run<ScriptCall>>, "", "hObject, x, y, z", "", 0},
    {"getAngularDamping", Shared<GetVector<&C::GetAngularDamping>::Run<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"addForce", Shared<Dynamics::AddForce<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addTorque", Shared<Dynamics::AddTorque<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addLinearImpulse", Shared<Dynamics::AddLinearImpulse<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addAngularImpulse", Shared<Dynamics::AddAngularImpulse<ScriptCall>>, "", kVectorArguments, "", 0},
    {"getAngularVelocity", Shared<Dynamics::GetAngularVelocity<ScriptCall>>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setAngularVelocity", Shared<Dynamics::SetAngularVelocity<ScriptCall>>, "", kVectorArguments, "", 0},
    {"setAngularSpeedLimit", Shared<SetNumber<&C::SetAngularSpeedLimit>::Run<ScriptCall>>, "", "hObject, nLimit", "", 0},
    {"getAngularSpeedLimit", Shared<GetNumber<&C::GetAngularSpeedLimit, 999>::Run<ScriptCall>>, "nLimit", "hObject", "", 0},
    {"getLinearVelocity", Shared<Dynamics::GetLinearVelocity<ScriptCall>>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setLinearVelocity", Shared<Dynamics::SetLinearVelocity<ScriptCall>>, "", kVectorArguments, "", 0},
    {"getLinearSpeed", Shared<Dynamics::GetLinearSpeed<ScriptCall>>, "nSpeed", "hObject", "", 0},
    {"setLinearSpeedLimit", Shared<SetNumber<&C::SetLinearSpeedLimit>::Run<ScriptCall>>, "", "hObject, nLimit", "", 0},
    {"getLinearSpeedLimit", Shared<GetNumber<&C::GetLinearSpeedLimit, 9999>::Run<ScriptCall>>, "nLimit", "hObject", "", 0},
    {"setGuardBox", Shared<SetGuardBox<ScriptCall>>, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"enableDynamics", Shared<SetSwitch<&C::EnableDynamics>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableCollisions", Shared<SetSwitch<&C::EnableCollisions>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableRotations", Shared<SetSwitch<&C::EnableRotations>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableGuardBox", Shared<SetSwitch<&C::EnableGuardBox>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableGravity", Shared<SetSwitch<&C::EnableGravity>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableAutoIdle", Shared<SetSwitch<&C::EnableAutoIdle>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"setCollisionCategoryBit", Shared<SetCollisionBit<&C::SetCollisionCategoryBit>::Run<ScriptCall>>, "", "hObject, nBit, bValue",
     "", 0},
    {"getCollisionCategoryBit", Shared<GetCollisionBit<&C::GetCollisionCategoryBits>::Run<ScriptCall>>, "bValue", "hObject, nBit",
     "", 0},
    {"setCollisionMaskBit", Shared<SetCollisionBit<&C::SetCollisionMaskBit>::Run<ScriptCall>>, "", "hObject, nBit, bValue", "", 0},
    {"getCollisionMaskBit", Shared<GetCollisionBit<&C::GetCollisionMaskBits>::Run<ScriptCall>>, "bValue", "hObject, nBit", "", 0},
    {"setAutoIdleLinearThreshold", Shared<SetNumber<&C::SetAutoIdleLinearThreshold>::Run<ScriptCall>>, "", "hObject, nThreshold",
     "", 0},
    {"setAutoIdleAngularThreshold", Shared<SetNumber<&C::SetAutoIdleAngularThreshold>::Run<ScriptCall>>, "",
     "hObject, nThreshold", "", 0},
    {"setAutoIdleTime", Shared<SetNumber<&C::SetAutoIdleTime>::Run<ScriptCall>>, "", "hObject, nTime", "", 0},
    {"setIdle", Shared<SetSwitch<&C::SetIdle>::Run<ScriptCall>>, "", "hObject, bIdle", "", 0},
    {"isIdle", Shared<HasOption<kDYNOptionIdle, true>::Run<ScriptCall>>, "bIdle", "hObject", "", 0},
    {"getLastCollisionTime", Shared<GetNumber<&C::GetTimeSinceLastCollision, 0>::Run<ScriptCall>>, "nTime", "hObject", "", 0},
    {"getLastCollisionContactCount", Shared<GetLastCollisionContactCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getLastCollisionContactPositionAt", Shared<GetContactVector<&C::Contact::position>::Run<ScriptCall>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactNormalAt", Shared<GetContactVector<&C::Contact::normal>::Run<ScriptCall>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactObjectAt", Shared<GetLastCollisionContactObjectAt<ScriptCall>>, "hObject",
     "hObject, nContact", "", 0},
    {"createBallJoint", Shared<Dynamics::CreateBallJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createSliderJoint", Shared<Dynamics::CreateSliderJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createHingeJoint", Shared<Dynamics::CreateHingeJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createHinge2Joint", Shared<Dynamics::CreateHinge2Joint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createUniversalJoint", Shared<Dynamics::CreateUniversalJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"destroyJoint", Shared<Dynamics::DestroyJoint<ScriptCall>>, "", "hObject, sJointName", "", 0},
    {"setBallJointAnchor", Shared<JointVector<&C::SetBallJointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxis", Shared<JointVector<&C::SetSliderJointAxis, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMin", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitMin, false>::Run<ScriptCall>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMax", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitMax, false>::Run<ScriptCall>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitERP", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitERP, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitCFM", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitBounce",
     Shared<JointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>::Run<ScriptCall>>, "", kJointValueArguments, "", 0},
    {"setHingeJointAnchor", Shared<JointVector<&C::SetHingeJointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxis", Shared<JointVector<&C::SetHingeJointAxis, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxisAngleLimitMin", Shared<JointValue<&C::SetHingeJointAxisAngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitMax", Shared<JointValue<&C::SetHingeJointAxisAngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitERP", Shared<JointValue<&C::SetHingeJointAxisAngleLimitERP, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHingeJointAxisAngleLimitCFM", Shared<JointValue<&C::SetHingeJointAxisAngleLimitCFM, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAnchor", Shared<JointVector<&C::SetHinge2JointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments, "",
     0},
    {"setHinge2JointAxis1", Shared<JointVector<&C::SetHinge2JointAxis1, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis2", Shared<JointVector<&C::SetHinge2JointAxis2, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMin", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMax", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitERP", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitCFM", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis2MotorSpeedLimit", Shared<JointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>::Run<ScriptCall>>, "",
     "hObject, sJointName, nSpeed", "", 0},
    {"setHinge2JointAxis2MotorAcceleration", Shared<JointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>::Run<ScriptCall>>,
     "", "hObject, sJointName, nPower", "", 0},
    {"setHinge2JointAxis1SuspensionERP", Shared<JointValue<&C::SetHinge2JointAxis1SuspensionERP, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1SuspensionCFM", Shared<JointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setUniversalJointAnchor", Shared<JointVector<&C::SetUniversalJointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1", Shared<JointVector<&C::SetUniversalJointAxis1, false>::Run<ScriptCall>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis2", Shared<JointVector<&C::SetUniversalJointAxis2, false>::Run<ScriptCall>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1AngleLimitMin", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitMax", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitERP", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitCFM", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMin", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMax", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitERP", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitCFM", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    // Entries kept for old scripts: a centre of gravity that is not used, older names of four functions, the
    // contact softness, and the older names of two hinge-2 limits.
    {"setCenterOfGravityOffset", Shared<SetCenterOfGravityOffset<ScriptCall>>, "", "hObject, x, y, z", "", 1},
    {"getCenterOfGravityOffset", Shared<GetCenterOfGravityOffset<ScriptCall>>, "x, y, z", "hObject", "", 1},
    {"addPonctualForce", Shared<Dynamics::AddLinearImpulse<ScriptCall>>, "", "", "", 1},
    {"addConstantForce", Shared<Dynamics::AddForce<ScriptCall>>, "", "", "", 1},
    {"addPonctualTorque", Shared<Dynamics::AddAngularImpulse<ScriptCall>>, "", "", "", 1},
    {"addConstantTorque", Shared<Dynamics::AddTorque<ScriptCall>>, "", "", "", 1},
    {"setSoftness", Shared<SetNumber<&C::SetSoftness>::Run<ScriptCall>>, "", "hObject, nCoef", "", 1},
    {"getSoftness", Shared<GetNumber<&C::GetSoftness, 0>::Run<ScriptCall>>, "nSoftness", "hObject", "", 1},
    {"setHinge2JointAxis1AngleMin", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 1},
    {"setHinge2JointAxis1AngleMax", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 1},
    kScriptAPIFunctionEnd,
};

// The natives by slot, each running the body of its script function.
const ScriptAPINative kDynamicsNatives[] = {
    {AISlot::kDynamicsGetBodyType, Native<GetBodyType<NativeCall>>},
    {AISlot::kDynamicsCreateSphereBody, Native<CreateSphereBody<NativeCall>>},
    {AISlot::kDynamicsCreateBoxBody, Native<CreateBoxBody<NativeCall>>},
    {AISlot::kDynamicsCreateCapsuleBody, Native<CreateCapsuleBody<NativeCall>>},
    {AISlot::kDynamicsCreateCompositeBody, Native<CreateCompositeBody<NativeCall>>},
    {AISlot::kDynamicsAddCompositeBodySphereGeometry, Native<AddCompositeBodySphereGeometry<NativeCall>>},
    {AISlot::kDynamicsAddCompositeBodyBoxGeometry, Native<AddCompositeBodyBoxGeometry<NativeCall>>},
    {AISlot::kDynamicsAddCompositeBodyCapsuleGeometry, Native<AddCompositeBodyCapsuleGeometry<NativeCall>>},
    {AISlot::kDynamicsFinalizeCompositeBody, Native<FinalizeCompositeBody<NativeCall>>},
    {AISlot::kDynamicsDestroyBody, Native<DestroyBody<NativeCall>>},
    {AISlot::kDynamicsSetOffset, Native<SetOffset<NativeCall>>},
    {AISlot::kDynamicsGetOffset, Native<GetVector<&C::GetOffset>::Run<NativeCall>>},
    {AISlot::kDynamicsSetMass, Native<SetNumber<&C::SetMass>::Run<NativeCall>>},
    {AISlot::kDynamicsGetMass, Native<GetNumber<&C::GetMass, 0>::Run<NativeCall>>},
    {AISlot::kDynamicsSetFriction, Native<SetNumber<&C::SetFriction>::Run<NativeCall>>},
    {AISlot::kDynamicsGetFriction, Native<GetNumber<&C::GetFriction, 0>::Run<NativeCall>>},
    {AISlot::kDynamicsSetBounce, Native<SetNumber<&C::SetBounce>::Run<NativeCall>>},
    {AISlot::kDynamicsGetBounce, Native<GetNumber<&C::GetBounce, 0>::Run<NativeCall>>},
    {AISlot::kDynamicsSetBounceThreshold, Native<SetNumber<&C::SetBounceThreshold>::Run<NativeCall>>},
    {AISlot::kDynamicsGetBounceThreshold, Native<GetNumber<&C::GetBounceThreshold, 0>::Run<NativeCall>>},
    {AISlot::kDynamicsSetLinearDamping, Native<SetLinearDamping::Run<NativeCall>>},
    {AISlot::kDynamicsSetLinearDampingEx, Native<SetLinearDampingEx::Run<NativeCall>>},
    {AISlot::kDynamicsGetLinearDamping, Native<GetVector<&C::GetLinearDamping>::Run<NativeCall>>},
    {AISlot::kDynamicsSetAngularDamping, Native<SetAngularDamping::Run<NativeCall>>},
    {AISlot::kDynamicsSetAngularDampingEx, Native<SetAngularDampingEx::Run<NativeCall>>},
    {AISlot::kDynamicsGetAngularDamping, Native<GetVector<&C::GetAngularDamping>::Run<NativeCall>>},
    {AISlot::kDynamicsAddForce, Native<Dynamics::AddForce<NativeCall>>},
    {AISlot::kDynamicsAddTorque, Native<Dynamics::AddTorque<NativeCall>>},
    {AISlot::kDynamicsAddLinearImpulse, Native<Dynamics::AddLinearImpulse<NativeCall>>},
    {AISlot::kDynamicsAddAngularImpulse, Native<Dynamics::AddAngularImpulse<NativeCall>>},
    {AISlot::kDynamicsGetAngularVelocity, Native<Dynamics::GetAngularVelocity<NativeCall>>},
    {AISlot::kDynamicsSetAngularVelocity, Native<Dynamics::SetAngularVelocity<NativeCall>>},
    {AISlot::kDynamicsSetAngularSpeedLimit, Native<SetNumber<&C::SetAngularSpeedLimit>::Run<NativeCall>>},
    {AISlot::kDynamicsGetLinearVelocity, Native<Dynamics::GetLinearVelocity<NativeCall>>},
    {AISlot::kDynamicsSetLinearVelocity, Native<Dynamics::SetLinearVelocity<NativeCall>>},
    {AISlot::kDynamicsGetLinearSpeed, Native<Dynamics::GetLinearSpeed<NativeCall>>},
    {AISlot::kDynamicsSetLinearSpeedLimit, Native<SetNumber<&C::SetLinearSpeedLimit>::Run<NativeCall>>},
    {AISlot::kDynamicsSetGuardBox, Native<SetGuardBox<NativeCall>>},
    {AISlot::kDynamicsEnableDynamics, Native<SetSwitch<&C::EnableDynamics>::Run<NativeCall>>},
    {AISlot::kDynamicsEnableCollisions, Native<SetSwitch<&C::EnableCollisions>::Run<NativeCall>>},
    {AISlot::kDynamicsEnableRotations, Native<SetSwitch<&C::EnableRotations>::Run<NativeCall>>},
    {AISlot::kDynamicsEnableGuardBox, Native<SetSwitch<&C::EnableGuardBox>::Run<NativeCall>>},
    {AISlot::kDynamicsEnableGravity, Native<SetSwitch<&C::EnableGravity>::Run<NativeCall>>},
    {AISlot::kDynamicsEnableAutoIdle, Native<SetSwitch<&C::EnableAutoIdle>::Run<NativeCall>>},
    {AISlot::kDynamicsSetAutoIdleLinearThreshold, Native<SetNumber<&C::SetAutoIdleLinearThreshold>::Run<NativeCall>>},
    {AISlot::kDynamicsSetAutoIdleAngularThreshold, Native<SetNumber<&C::SetAutoIdleAngularThreshold>::Run<NativeCall>>},
    {AISlot::kDynamicsSetAutoIdleTime, Native<SetNumber<&C::SetAutoIdleTime>::Run<NativeCall>>},
    {AISlot::kDynamicsSetIdle, Native<SetSwitch<&C::SetIdle>::Run<NativeCall>>},
    {AISlot::kDynamicsIsIdle, Native<HasOption<kDYNOptionIdle, true>::Run<NativeCall>>},
    {AISlot::kDynamicsGetLastCollisionTime, Native<GetNumber<&C::GetTimeSinceLastCollision, 0>::Run<NativeCall>>},
    {AISlot::kDynamicsGetLastCollisionContactCount, Native<GetLastCollisionContactCount<NativeCall>>},
    {AISlot::kDynamicsGetLastCollisionContactPositionAt, Native<GetContactVector<&C::Contact::position>::Run<NativeCall>>},
    {AISlot::kDynamicsGetLastCollisionContactNormalAt, Native<GetContactVector<&C::Contact::normal>::Run<NativeCall>>},
    // Joints.
    {AISlot::kDynamicsCreateBallJoint, Native<Dynamics::CreateBallJoint<NativeCall>>},
    {AISlot::kDynamicsCreateSliderJoint, Native<Dynamics::CreateSliderJoint<NativeCall>>},
    {AISlot::kDynamicsCreateHingeJoint, Native<Dynamics::CreateHingeJoint<NativeCall>>},
    {AISlot::kDynamicsCreateHinge2Joint, Native<Dynamics::CreateHinge2Joint<NativeCall>>},
    {AISlot::kDynamicsCreateUniversalJoint, Native<Dynamics::CreateUniversalJoint<NativeCall>>},
    {AISlot::kDynamicsDestroyJoint, Native<Dynamics::DestroyJoint<NativeCall>>},
    {AISlot::kDynamicsSetBallJointAnchor, Native<JointVector<&C::SetBallJointAnchor, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetSliderJointAxis, Native<JointVector<&C::SetSliderJointAxis, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHingeJointAnchor, Native<JointVector<&C::SetHingeJointAnchor, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHingeJointAxis, Native<JointVector<&C::SetHingeJointAxis, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHingeJointAxisAngleLimitMin, Native<JointValue<&C::SetHingeJointAxisAngleLimitMin, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHingeJointAxisAngleLimitMax, Native<JointValue<&C::SetHingeJointAxisAngleLimitMax, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHingeJointAxisAngleLimitERP, Native<JointValue<&C::SetHingeJointAxisAngleLimitERP, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHingeJointAxisAngleLimitCFM, Native<JointValue<&C::SetHingeJointAxisAngleLimitCFM, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAnchor, Native<JointVector<&C::SetHinge2JointAnchor, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis1, Native<JointVector<&C::SetHinge2JointAxis1, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis2, Native<JointVector<&C::SetHinge2JointAxis2, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis1AngleLimitMin, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis1AngleLimitMax, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis1AngleLimitERP, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis1AngleLimitCFM, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis2MotorSpeedLimit, Native<JointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis2MotorAcceleration, Native<JointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis1SuspensionERP, Native<JointValue<&C::SetHinge2JointAxis1SuspensionERP, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetHinge2JointAxis1SuspensionCFM, Native<JointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAnchor, Native<JointVector<&C::SetUniversalJointAnchor, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis1, Native<JointVector<&C::SetUniversalJointAxis1, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis2, Native<JointVector<&C::SetUniversalJointAxis2, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis1AngleLimitMin, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis1AngleLimitMax, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis1AngleLimitERP, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis1AngleLimitCFM, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis2AngleLimitMin, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis2AngleLimitMax, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis2AngleLimitERP, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetUniversalJointAxis2AngleLimitCFM, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>::Run<NativeCall>>},
    {AISlot::kDynamicsGetLastCollisionContactObjectAt, Native<GetLastCollisionContactObjectAt<NativeCall>>},
    {AISlot::kDynamicsSetSliderJointAxisExtensionLimitMin, Native<JointValue<&C::SetSliderJointAxisExtensionLimitMin, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetSliderJointAxisExtensionLimitMax, Native<JointValue<&C::SetSliderJointAxisExtensionLimitMax, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetSliderJointAxisExtensionLimitERP, Native<JointValue<&C::SetSliderJointAxisExtensionLimitERP, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetSliderJointAxisExtensionLimitCFM, Native<JointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetSliderJointAxisExtensionLimitBounce, Native<JointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetKinematic, Native<SetSwitch<&C::SetKinematic>::Run<NativeCall>>},
    {AISlot::kDynamicsIsKinematic, Native<HasOption<kDYNOptionKinematic, false>::Run<NativeCall>>},
    {AISlot::kDynamicsSetCollisionCategoryBit, Native<SetCollisionBit<&C::SetCollisionCategoryBit>::Run<NativeCall>>},
    {AISlot::kDynamicsGetCollisionCategoryBit, Native<GetCollisionBit<&C::GetCollisionCategoryBits>::Run<NativeCall>>},
    {AISlot::kDynamicsSetCollisionMaskBit, Native<SetCollisionBit<&C::SetCollisionMaskBit>::Run<NativeCall>>},
    {AISlot::kDynamicsGetCollisionMaskBit, Native<GetCollisionBit<&C::GetCollisionMaskBits>::Run<NativeCall>>},
    kScriptAPINativeEnd,
};

// Takes a float so that the table below can be written with plain whole numbers. Small whole
// numbers are exact as floats, so comparing getBodyType's answer with kTypeBox is reliable, and
// kAxisZ comes back through AxisArgument as exactly 2. Being constexpr, it lets the table be
// filled at compile time.
constexpr ScriptAPIConstant Constant(const char* name, float value) {
    // The values are placed by position, so their order must follow the fields of
    // ScriptAPIConstant.
    return {name, Q3VX::AIVariable::Number(value), 0};
}

// Body shapes (the composite, 4, has no name) and capsule axes.
const ScriptAPIConstant kDynamicsConstants[] = {
    Constant("kTypeSphere", 1), Constant("kTypeBox", 2), Constant("kTypeCapsule", 3),
    Constant("kAxisX", 0),      Constant("kAxisY", 1),   Constant("kAxisZ", 2),
    kScriptAPIConstantEnd,
};

}  // namespace

// Stands outside the unnamed namespace, so other files can link to it by name. This function and
// the next are not in the native table, which holds no slot for them; they are reached only by
// calling them directly. The body is still the one the script function uses, so both sides behave
// alike.
int Native_dynamics_setCenterOfGravityOffset(int argumentCount, const Q3VX::AIVariable* arguments,
                                              Q3VX::AIVariable* results) {
    return Native<SetCenterOfGravityOffset<NativeCall>>(argumentCount, arguments, results);
}

// Gives native callers the same three zeros that scripts get, whatever arguments are passed.
int Native_dynamics_getCenterOfGravityOffset(int argumentCount, const Q3VX::AIVariable* arguments,
                                              Q3VX::AIVariable* results) {
    return Native<GetCenterOfGravityOffset<NativeCall>>(argumentCount, arguments, results);
}

// Hands the three tables to the base class without any lengths, which is why each of them closes
// with its own end entry. The tables have static storage and are not changed, so they stay valid
// for as long as the package does.
AIScriptAPI_Dynamics::AIScriptAPI_Dynamics()
    : StaticScriptAPIPackage("dynamics", kDynamicsFunctions, kDynamicsConstants, kDynamicsNatives) {}

AIScriptAPI_Dynamics& AIScriptAPI_Dynamics::GetInstance() {
    // Built on the first call and not at program start, so the package is ready whenever it is
    // first asked for, also from the start-up code of another file. Since C++11 the language
    // guarantees that this happens once even when threads call together, and later calls return
    // the same object.
    static AIScriptAPI_Dynamics instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
