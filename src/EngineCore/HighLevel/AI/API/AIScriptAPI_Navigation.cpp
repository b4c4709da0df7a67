// The script package "navigation": its functions and tables. Object functions act only on an object with a
// navigation controller (setNearestNode excepted, which makes one); scene functions act on the scene's mesh and
// bound every node index by its node count, so a number never reaches outside the mesh. Each function's body
// serves its native too (a template over the call).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"

#include <algorithm>
#include <cfloat>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AttributeCalls.h"
#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The controller of the object at argument 1; null for a handle that gives no object and for an
// object without a controller. It never makes one, so reading a setting leaves the object as it
// was.
template <class Call>
NAVController* ControllerOf(const Call& call) {
    // The object is const here, yet the controller it gives is not: setters change the controller
    // through this same lookup.
    const Object* object = call.GetObject(1);
    return object != nullptr ? object->GetNAVController() : nullptr;
}

// The mesh of the object's scene; null without one.
SceneNavigationManager* MeshOf(const Object& object) {
    // An object may belong to no scene, so the scene is tested before its mesh is asked for;
    // callers must still test the result.
    return object.GetScene() != nullptr ? object.GetScene()->GetNavigationManager() : nullptr;
}

// The node at position 2 of the scene at position 1; null when the scene fails or the index lies outside the
// mesh (negative ones included).
template <class Call>
SceneNavigationNode* NodeOf(const Call& call) {
    const Scene* scene = call.GetScene(1);
    SceneNavigationManager* mesh = scene != nullptr ? scene->GetNavigationManager() : nullptr;
    const int32_t node = call.Integer(2);
    // IsNode runs before GetNode, so the address is taken only for an index the mesh has accepted.
    // The pointer leads to the mesh's own node: EnableNode writes its flags through it, and no
    // function here keeps it after the call.
    return mesh != nullptr && mesh->IsNode(node) ? &mesh->GetNode(node) : nullptr;
}

// A node as a number; nil for none (-1).
template <class Call>
int ReturnNode(Call& call, int32_t node) {
    // Node 0 is a valid node and comes back as the number 0; only negative values become nil. A
    // float holds whole numbers exactly up to 16777216, so indices below that survive the
    // conversion.
    return node < 0 ? call.ReturnNil() : call.ReturnNumber(static_cast<float>(node));
}

// A setting of the controller; the fallback (0 unless told) without one, whatever a new controller holds.
template <class Call, typename Getter>
int ReturnSetting(Call& call, Getter getter, float fallback = 0.0f) {
    // The getter takes a reference and runs only when there is a controller, so the lambdas passed
    // in need no null test of their own.
    const NAVController* controller = ControllerOf(call);
    return call.ReturnNumber(controller != nullptr ? getter(*controller) : fallback);
}

// A setting given as argument 2 to the controller.
template <void (NAVController::*Set)(float), class Call>
int SetSetting(Call& call) {
    // The setter is a template argument, so each script setter is just this line bound to another
    // member function. Without a controller the number is dropped and the script gets no sign of
    // it.
    if (NAVController* controller = ControllerOf(call)) (controller->*Set)(call.Number(2));
    return call.ReturnNothing();
}

// Global space, so an object attached to a parent is measured from where it stands in the scene,
// not from its offset to that parent.
Vector3 GlobalPosition(const Object& object) { return object.GetTransform().GetTranslation(kGlobalSpace); }

// The controller refuses a node outside the mesh (false) and keeps a node of its own region only.
template <class Call>
int SetTargetNode(Call& call) {
    NAVController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->SetTargetNode(call.Integer(2)));
}

// The number goes on to the controller as given; any limit on its range is the controller's own
// matter, here and in the other plain setters.
template <class Call>
int SetAcceleration(Call& call) {
    return SetSetting<&NAVController::SetAcceleration>(call);
}

// A script gets 0 both for an acceleration of 0 and for an object without a controller.
template <class Call>
int GetAcceleration(Call& call) {
    return ReturnSetting(call, [](const NAVController& c) { return c.GetAcceleration(); });
}

// The controller keeps the larger of the limit and 0.
template <class Call>
int SetSpeedLimit(Call& call) {
    return SetSetting<&NAVController::SetSpeedLimit>(call);
}

template <class Call>
int GetSpeedLimit(Call& call) {
    return ReturnSetting(call, [](const NAVController& c) { return c.GetSpeedLimit(); });
}

// Does nothing to an object without a controller, so an offset set before setNearestNode has made
// one is lost and must be set again.
template <class Call>
int SetHeightOffset(Call& call) {
    return SetSetting<&NAVController::SetHeightOffset>(call);
}

template <class Call>
int GetHeightOffset(Call& call) {
    return ReturnSetting(call, [](const NAVController& c) { return c.GetHeightOffset(); });
}

template <class Call>
int SetWaitTimeout(Call& call) {
    return SetSetting<&NAVController::SetWaitTimeout>(call);
}

template <class Call>
int GetWaitTimeout(Call& call) {
    return ReturnSetting(call, [](const NAVController& c) { return c.GetWaitTimeout(); });
}

// Nil covers two cases that a script can't tell apart: no controller, and a controller that stands
// on no node, as after setNearestNode without a second object.
template <class Call>
int GetNode(Call& call) {
    const NAVController* controller = ControllerOf(call);
    return ReturnNode(call, controller != nullptr ? controller->GetCurrentNode() : -1);
}

// Nil without a controller as well as without a target.
template <class Call>
int GetTargetNode(Call& call) {
    const NAVController* controller = ControllerOf(call);
    return ReturnNode(call, controller != nullptr ? controller->GetTargetNode() : -1);
}

// 0 is also the answer without a controller, so a distance of 0 alone does not prove that the
// object has reached a target.
template <class Call>
int GetTargetNodeDistance(Call& call) {
    return ReturnSetting(call, [](const NAVController& c) { return c.GetTargetNodeDistance(); });
}

template <class Call>
int GetSpeed(Call& call) {
    return ReturnSetting(call, [](const NAVController& c) { return c.GetSpeed(); });
}

// Goes out as a vector in both cases, a default one without a controller, where GetNodeTranslation
// answers nils for a missing node.
template <class Call>
int GetVelocity(Call& call) {
    const NAVController* controller = ControllerOf(call);
    return call.ReturnVector(controller != nullptr ? controller->GetVelocity() : Vector3());
}

// False when the object, its controller or its mesh is missing, when the mesh offers no node, or
// when the controller refuses the one drawn.
template <class Call>
int SetRandomTargetNode(Call& call) {
    const Object* object = call.GetObject(1);
    NAVController* controller = object != nullptr ? object->GetNAVController() : nullptr;
    const SceneNavigationManager* mesh = object != nullptr ? MeshOf(*object) : nullptr;
    if (controller == nullptr || mesh == nullptr) return call.ReturnBoolean(false);
    // Drawn from the controller's own region, because SetTargetNode keeps no node of another
    // region.
    const int32_t node = mesh->GetRandomNode(controller->GetRegion());
    // -1 means that no node was found; testing it first keeps it from reaching the controller,
    // whose target then stays as it was.
    return call.ReturnBoolean(node != -1 && controller->SetTargetNode(node));
}

// The nearest enabled node of the object's own region (of the whole mesh outside any region).
template <class Call>
int SetNearestTargetNode(Call& call) {
    // The two objects play different parts: the first gives the controller, the region and the
    // mesh, the second only a position.
    const Object* object = call.GetObject(1);
    const Object* other = call.GetObject(2);
    NAVController* controller = object != nullptr ? object->GetNAVController() : nullptr;
    const SceneNavigationManager* mesh = object != nullptr ? MeshOf(*object) : nullptr;
    // A missing second object is a failure here, while SetNearestNode takes it as a request to
    // leave the mesh. No controller is made here either.
    if (controller == nullptr || mesh == nullptr || other == nullptr) return call.ReturnBoolean(false);
    const int32_t node = mesh->FindNearestNodeInRegion(GlobalPosition(*other), controller->GetRegion());
    return call.ReturnBoolean(node != -1 && controller->SetTargetNode(node));
}

// Without a second object the object leaves the mesh; with one it stands on the node nearest to it, a
// controller made for it when it has none.
template <class Call>
int SetNearestNode(Call& call) {
    // Not const, unlike in the neighbouring functions, because the object may be given a
    // controller below.
    Object* object = call.GetObject(1);
    const Object* other = call.GetObject(2);
    if (object == nullptr) return call.ReturnBoolean(false);
    // Whatever yields no second object lands here. The answer is true even without a controller,
    // since such an object stands on no node anyway.
    if (other == nullptr) {
        if (NAVController* controller = object->GetNAVController()) controller->SetCurrentNode(-1);
        return call.ReturnBoolean(true);
    }
    const SceneNavigationManager* mesh = MeshOf(*object);
    // Tested before a controller is made, so an object whose scene has no mesh is not given one.
    if (mesh == nullptr) return call.ReturnBoolean(false);
    // The controller is made before the search, so a call that then finds no node answers false
    // but leaves the new controller on the object.
    if (object->GetNAVController() == nullptr && !object->CreateNAVController()) return call.ReturnBoolean(false);
    // Searches without a region, unlike SetNearestTargetNode: the object is being placed, not sent
    // along a path, and may land in a region other than its present one.
    const int32_t node = mesh->FindNearestNode(GlobalPosition(*other));
    if (node == -1) return call.ReturnBoolean(false);
    // Fetched again because it may have been made just above; it can't be null here, as a failed
    // creation has already returned.
    object->GetNAVController()->SetCurrentNode(node);
    return call.ReturnBoolean(true);
}

template <class Call>
int SetPathMaxLength(Call& call) {
    return SetSetting<&NAVController::SetPathMaxLength>(call);
}

// The largest float without a controller, as a controller without a limit holds.
template <class Call>
int GetPathMaxLength(Call& call) {
    // The fallback is the largest float because the usual 0 would read as a limit that allows no
    // path at all.
    return ReturnSetting(call, [](const NAVController& c) { return c.GetPathMaxLength(); }, FLT_MAX);
}

// This count is also the bound that GetPathNodeAt checks its index against, so 0 means that no
// index is valid.
template <class Call>
int GetPathNodeCount(Call& call) {
    const NAVController* controller = ControllerOf(call);
    return call.ReturnUnsigned(controller != nullptr ? controller->GetPathNodeCount() : 0u);
}

template <class Call>
int GetPathNodeAt(Call& call) {
    const NAVController* controller = ControllerOf(call);
    uint32_t index = 0;
    // The null test comes first, so the count is read only from an existing controller. Index
    // writes the variable only for use after it succeeds; an index it refuses gives nil, as does
    // an empty path.
    if (controller == nullptr || !call.Index(2, controller->GetPathNodeCount(), index)) return ReturnNode(call, -1);
    return ReturnNode(call, controller->GetPathNodeAt(index));
}

// The corners in either order: the box is sorted per axis, its faces included.
template <class Call>
int EnableNodesInBox(Call& call) {
    Scene* scene = call.GetScene(1);
    SceneNavigationManager* mesh = scene != nullptr ? scene->GetNavigationManager() : nullptr;
    if (mesh == nullptr) return call.ReturnNothing();
    // Each vector takes three argument positions: 2 to 4 for the first corner, 5 to 7 for the
    // second, which leaves the switch at 8.
    const Vector3 a = call.Vector(2);
    const Vector3 b = call.Vector(5);
    // Corners (4, 0, 1) and (1, 2, -3) give a minimum of (1, 0, -3) and a maximum of (4, 2, 1).
    // Taken unsorted, a minimum above its maximum would describe a box that holds no point.
    const Box box(Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                  Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
    mesh->EnableNodesInBox(box, call.Boolean(8));
    return call.ReturnNothing();
}

// The mesh stores the opposite of the argument: the flag marks a disabled node, so enabling clears
// it and disabling sets it. An index outside the mesh changes nothing.
template <class Call>
int EnableNode(Call& call) {
    if (SceneNavigationNode* node = NodeOf(call)) {
        if (call.Boolean(3)) {
            // Only this one bit changes; the border and in-use flags share the same field and must
            // survive. The cast is needed because the bit operators widen to int.
            node->flags = static_cast<uint16_t>(node->flags & ~kNavigationNodeDisabled);
        } else {
            node->flags = static_cast<uint16_t>(node->flags | kNavigationNodeDisabled);
        }
    }
    return call.ReturnNothing();
}

// Three nils stand for a missing node, so the script receives three results either way and can
// tell failure from a node at the origin.
template <class Call>
int GetNodeTranslation(Call& call) {
    const SceneNavigationNode* node = NodeOf(call);
    return node != nullptr ? call.ReturnVector(node->position) : call.ReturnNils(3);
}

// False also for an index outside the mesh, so it does not prove that the node lies inside.
template <class Call>
int IsNodeOnBorder(Call& call) {
    const SceneNavigationNode* node = NodeOf(call);
    return call.ReturnBoolean(node != nullptr && (node->flags & kNavigationNodeOnBorder) != 0);
}

// The flag is tested for absence, so the null test must come first; a missing node counts as not
// enabled.
template <class Call>
int IsNodeEnabled(Call& call) {
    const SceneNavigationNode* node = NodeOf(call);
    return call.ReturnBoolean(node != nullptr && (node->flags & kNavigationNodeDisabled) == 0);
}

// True for a node that no object holds: the answer is the negation of the in-use flag, as scripts have always
// read it, for plug-ins as for scripts.
template <class Call>
int IsNodeInUse(Call& call) {
    const SceneNavigationNode* node = NodeOf(call);
    // A free node gives true and a held one false. An index outside the mesh gives false too, so
    // it looks like a held node to the caller.
    return call.ReturnBoolean(node != nullptr && (node->flags & kNavigationNodeInUse) == 0);
}

// Each row holds the script name, the body built for a script call, then the result and argument
// names as text. The end row must stay last, since the table is handed over without a count.
const ScriptAPIFunction kNavigationFunctions[] = {
    {"setTargetNode", Shared<SetTargetNode<ScriptCall>>, "bOK", "hObject, hNode", "", 0},
    {"setAcceleration", Shared<SetAcceleration<ScriptCall>>, "", "hObject, nAccel", "", 0},
    {"getAcceleration", Shared<GetAcceleration<ScriptCall>>, "nAccel", "hObject", "", 0},
    {"setSpeedLimit", Shared<SetSpeedLimit<ScriptCall>>, "", "hObject, nLimit", "", 0},
    {"getSpeedLimit", Shared<GetSpeedLimit<ScriptCall>>, "nLimit", "hObject", "", 0},
    {"setHeightOffset", Shared<SetHeightOffset<ScriptCall>>, "", "hObject, nHeight", "", 0},
    {"getHeightOffset", Shared<GetHeightOffset<ScriptCall>>, "nHeight", "hObject", "", 0},
    {"setWaitTimeout", Shared<SetWaitTimeout<ScriptCall>>, "", "hObject, nTimeout", "", 0},
    {"getWaitTimeout", Shared<GetWaitTimeout<ScriptCall>>, "nTimeout", "hObject", "", 0},
    {"getNode", Shared<GetNode<ScriptCall>>, "hNode", "hObject", "", 0},
    {"getTargetNode", Shared<GetTargetNode<ScriptCall>>, "hNode", "hObject", "", 0},
    {"getTargetNodeDistance", Shared<GetTargetNodeDistance<ScriptCall>>, "nDistance", "hObject", "", 0},
    {"getSpeed", Shared<GetSpeed<ScriptCall>>, "nSpeed", "hObject", "", 0},
    {"getVelocity", Shared<GetVelocity<ScriptCall>>, "vx, vy, vz", "hObject", "", 0},
    {"setRandomTargetNode", Shared<SetRandomTargetNode<ScriptCall>>, "bOK", "hObject", "", 0},
    {"setNearestTargetNode", Shared<SetNearestTargetNode<ScriptCall>>, "bOK", "hObject, hOtherObject", "", 0},
    {"setNearestNode", Shared<SetNearestNode<ScriptCall>>, "bOK", "hObject, hOtherObject", "", 0},
    {"setPathMaxLength", Shared<SetPathMaxLength<ScriptCall>>, "", "hObject, nMaxLength", "", 0},
    {"getPathMaxLength", Shared<GetPathMaxLength<ScriptCall>>, "nMaxLength", "hObject", "", 0},
    {"getPathNodeCount", Shared<GetPathNodeCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getPathNodeAt", Shared<GetPathNodeAt<ScriptCall>>, "hNode", "hObject, nIndex", "", 0},
    {"enableNodesInBox", Shared<EnableNodesInBox<ScriptCall>>, "",
     "hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ, bEnable", "", 0},
    {"enableNode", Shared<EnableNode<ScriptCall>>, "", "hScene, hNode, bEnable", "", 0},
    {"getNodeTranslation", Shared<GetNodeTranslation<ScriptCall>>, "x, y, z", "hScene, hNode", "", 0},
    {"isNodeOnBorder", Shared<IsNodeOnBorder<ScriptCall>>, "bYes", "hScene, hNode", "", 0},
    {"isNodeEnabled", Shared<IsNodeEnabled<ScriptCall>>, "bYes", "hScene, hNode", "", 0},
    {"isNodeInUse", Shared<IsNodeInUse<ScriptCall>>, "bYes", "hScene, hNode", "", 0},
    kScriptAPIFunctionEnd,
};

// The same bodies built for native calls, one for each script function above. Rows are tied to
// their slot and not to their position, so their order is free; a new function needs a row in both
// tables to reach plug-ins.
const ScriptAPINative kNavigationNatives[] = {
    {AISlot::kNavigationSetTargetNode, Native<SetTargetNode<NativeCall>>},
    {AISlot::kNavigationSetAcceleration, Native<SetAcceleration<NativeCall>>},
    {AISlot::kNavigationGetAcceleration, Native<GetAcceleration<NativeCall>>},
    {AISlot::kNavigationSetSpeedLimit, Native<SetSpeedLimit<NativeCall>>},
    {AISlot::kNavigationGetSpeedLimit, Native<GetSpeedLimit<NativeCall>>},
    {AISlot::kNavigationSetHeightOffset, Native<SetHeightOffset<NativeCall>>},
    {AISlot::kNavigationGetHeightOffset, Native<GetHeightOffset<NativeCall>>},
    {AISlot::kNavigationGetNode, Native<GetNode<NativeCall>>},
    {AISlot::kNavigationGetTargetNode, Native<GetTargetNode<NativeCall>>},
    {AISlot::kNavigationGetTargetNodeDistance, Native<GetTargetNodeDistance<NativeCall>>},
    {AISlot::kNavigationGetSpeed, Native<GetSpeed<NativeCall>>},
    {AISlot::kNavigationGetVelocity, Native<GetVelocity<NativeCall>>},
    {AISlot::kNavigationSetRandomTargetNode, Native<SetRandomTargetNode<NativeCall>>},
    {AISlot::kNavigationSetNearestTargetNode, Native<SetNearestTargetNode<NativeCall>>},
    {AISlot::kNavigationSetNearestNode, Native<SetNearestNode<NativeCall>>},
    {AISlot::kNavigationSetPathMaxLength, Native<SetPathMaxLength<NativeCall>>},
    {AISlot::kNavigationGetPathMaxLength, Native<GetPathMaxLength<NativeCall>>},
    {AISlot::kNavigationGetPathNodeCount, Native<GetPathNodeCount<NativeCall>>},
    {AISlot::kNavigationGetPathNodeAt, Native<GetPathNodeAt<NativeCall>>},
    {AISlot::kNavigationEnableNodesInBox, Native<EnableNodesInBox<NativeCall>>},
    {AISlot::kNavigationEnableNode, Native<EnableNode<NativeCall>>},
    {AISlot::kNavigationGetNodeTranslation, Native<GetNodeTranslation<NativeCall>>},
    {AISlot::kNavigationIsNodeOnBorder, Native<IsNodeOnBorder<NativeCall>>},
    {AISlot::kNavigationIsNodeEnabled, Native<IsNodeEnabled<NativeCall>>},
    {AISlot::kNavigationIsNodeInUse, Native<IsNodeInUse<NativeCall>>},
    {AISlot::kNavigationSetWaitTimeout, Native<SetWaitTimeout<NativeCall>>},
    {AISlot::kNavigationGetWaitTimeout, Native<GetWaitTimeout<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

// The base receives the tables themselves; they have static storage, so they last as long as the
// package does.
AIScriptAPI_Navigation::AIScriptAPI_Navigation()
    : StaticScriptAPIPackage("navigation", kNavigationFunctions, kScriptAPINoConstants, kNavigationNatives) {}

AIScriptAPI_Navigation& AIScriptAPI_Navigation::GetInstance() {
    // Built on the first call and shared by every later one; the language guarantees a single
    // construction.
    static AIScriptAPI_Navigation instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
