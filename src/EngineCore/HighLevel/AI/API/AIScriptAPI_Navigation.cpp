// The script package "navigation": its functions and table. Object functions act only on an object with a
// navigation controller (setNearestNode excepted, which makes one); scene functions act on the scene's mesh and
// bound every node index by its node count, so a script number never reaches outside the mesh.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"

#include <lua.hpp>

#include <algorithm>
#include <cfloat>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

Object* ObjectArgument(lua_State* state, int index) {
    return GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
}

NAVController* ControllerArgument(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    return object != nullptr ? object->GetNAVController() : nullptr;
}

// The mesh of the object's scene; null without one.
SceneNavigationManager* MeshOf(const Object& object) {
    return object.GetScene() != nullptr ? object.GetScene()->GetNavigationManager() : nullptr;
}

SceneNavigationManager* MeshArgument(lua_State* state) {
    const Scene* scene = GetScriptHandleObject<Scene>(state, 1, kAIHandleKindScene);
    return scene != nullptr ? scene->GetNavigationManager() : nullptr;
}

// The node at position 2 of the scene at position 1; null when the scene fails or the index lies outside the
// mesh (negative ones included).
SceneNavigationNode* NodeArgument(lua_State* state) {
    SceneNavigationManager* mesh = MeshArgument(state);
    const int32_t node = ReadScriptInteger(state, 2);
    return mesh != nullptr && mesh->IsNode(node) ? &mesh->GetNode(node) : nullptr;
}

// A node as a number; nil for none (-1).
int PushNode(lua_State* state, int32_t node) {
    if (node < 0) {
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, static_cast<float>(node));
    }
    return 1;
}

template <typename Getter>
int PushSetting(lua_State* state, Getter getter, float fallback = 0.0f) {
    const NAVController* controller = ControllerArgument(state);
    lua_pushnumber(state, controller != nullptr ? getter(*controller) : fallback);
    return 1;
}

Vector3 GlobalPosition(const Object& object) { return object.GetTransform().GetTranslation(kGlobalSpace); }

int SetTargetNode(lua_State* state) {
    NAVController* controller = ControllerArgument(state);
    return PushScriptBoolean(state, controller != nullptr && controller->SetTargetNode(ReadScriptInteger(state, 2)));
}

int SetAcceleration(lua_State* state) {
    if (NAVController* controller = ControllerArgument(state)) controller->SetAcceleration(ReadScriptNumber(state, 2));
    return 0;
}

int GetAcceleration(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return c.GetAcceleration(); });
}

int SetSpeedLimit(lua_State* state) {
    if (NAVController* controller = ControllerArgument(state)) controller->SetSpeedLimit(ReadScriptNumber(state, 2));
    return 0;
}

int GetSpeedLimit(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return c.GetSpeedLimit(); });
}

int SetHeightOffset(lua_State* state) {
    if (NAVController* controller = ControllerArgument(state)) controller->SetHeightOffset(ReadScriptNumber(state, 2));
    return 0;
}

int GetHeightOffset(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return c.GetHeightOffset(); });
}

int SetWaitTimeout(lua_State* state) {
    if (NAVController* controller = ControllerArgument(state)) controller->SetWaitTimeout(ReadScriptNumber(state, 2));
    return 0;
}

int GetWaitTimeout(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return c.GetWaitTimeout(); });
}

int GetNode(lua_State* state) {
    const NAVController* controller = ControllerArgument(state);
    return PushNode(state, controller != nullptr ? controller->GetCurrentNode() : -1);
}

int GetTargetNode(lua_State* state) {
    const NAVController* controller = ControllerArgument(state);
    return PushNode(state, controller != nullptr ? controller->GetTargetNode() : -1);
}

int GetTargetNodeDistance(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return c.GetTargetNodeDistance(); });
}

int GetSpeed(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return c.GetSpeed(); });
}

int GetVelocity(lua_State* state) {
    const NAVController* controller = ControllerArgument(state);
    const Vector3 velocity = controller != nullptr ? controller->GetVelocity() : Vector3();
    return PushScriptNumbers(state, velocity.x, velocity.y, velocity.z);
}

int SetRandomTargetNode(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    NAVController* controller = object != nullptr ? object->GetNAVController() : nullptr;
    const SceneNavigationManager* mesh = object != nullptr ? MeshOf(*object) : nullptr;
    if (controller == nullptr || mesh == nullptr) return PushScriptBoolean(state, false);
    const int32_t node = mesh->GetRandomNode(controller->GetRegion());
    return PushScriptBoolean(state, node != -1 && controller->SetTargetNode(node));
}

int SetNearestTargetNode(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    const Object* other = ObjectArgument(state, 2);
    NAVController* controller = object != nullptr ? object->GetNAVController() : nullptr;
    const SceneNavigationManager* mesh = object != nullptr ? MeshOf(*object) : nullptr;
    if (controller == nullptr || mesh == nullptr || other == nullptr) return PushScriptBoolean(state, false);
    const int32_t node = mesh->FindNearestNodeInRegion(GlobalPosition(*other), controller->GetRegion());
    return PushScriptBoolean(state, node != -1 && controller->SetTargetNode(node));
}

// Without a second object the object leaves the mesh; with one it stands on the node nearest to it, a
// controller made for it when it has none.
int SetNearestNode(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    const Object* other = ObjectArgument(state, 2);
    if (object == nullptr) return PushScriptBoolean(state, false);
    if (other == nullptr) {
        if (NAVController* controller = object->GetNAVController()) controller->SetCurrentNode(-1);
        return PushScriptBoolean(state, true);
    }
    const SceneNavigationManager* mesh = MeshOf(*object);
    if (mesh == nullptr) return PushScriptBoolean(state, false);
    if (object->GetNAVController() == nullptr && !object->CreateNAVController()) return PushScriptBoolean(state, false);
    const int32_t node = mesh->FindNearestNode(GlobalPosition(*other));
    if (node == -1) return PushScriptBoolean(state, false);
    object->GetNAVController()->SetCurrentNode(node);
    return PushScriptBoolean(state, true);
}

int SetPathMaxLength(lua_State* state) {
    if (NAVController* controller = ControllerArgument(state)) controller->SetPathMaxLength(ReadScriptNumber(state, 2));
    return 0;
}

int GetPathMaxLength(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return c.GetPathMaxLength(); }, FLT_MAX);
}

int GetPathNodeCount(lua_State* state) {
    return PushSetting(state, [](const NAVController& c) { return static_cast<float>(c.GetPathNodeCount()); });
}

int GetPathNodeAt(lua_State* state) {
    const NAVController* controller = ControllerArgument(state);
    uint32_t index = 0;
    if (controller == nullptr || !ReadScriptIndex(state, 2, controller->GetPathNodeCount(), index))
        return PushNode(state, -1);
    return PushNode(state, controller->GetPathNodeAt(index));
}

int EnableNodesInBox(lua_State* state) {
    SceneNavigationManager* mesh = MeshArgument(state);
    if (mesh == nullptr) return 0;
    const Vector3 a(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3), ReadScriptNumber(state, 4));
    const Vector3 b(ReadScriptNumber(state, 5), ReadScriptNumber(state, 6), ReadScriptNumber(state, 7));
    const Box box(Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                  Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
    mesh->EnableNodesInBox(box, ReadScriptBoolean(state, 8));
    return 0;
}

int EnableNode(lua_State* state) {
    if (SceneNavigationNode* node = NodeArgument(state)) {
        if (ReadScriptBoolean(state, 3)) {
            node->flags = static_cast<uint16_t>(node->flags & ~kNavigationNodeDisabled);
        } else {
            node->flags = static_cast<uint16_t>(node->flags | kNavigationNodeDisabled);
        }
    }
    return 0;
}

int GetNodeTranslation(lua_State* state) {
    const SceneNavigationNode* node = NodeArgument(state);
    if (node == nullptr) {
        for (int i = 0; i < 3; ++i) lua_pushnil(state);
        return 3;
    }
    return PushScriptNumbers(state, node->position.x, node->position.y, node->position.z);
}

int IsNodeOnBorder(lua_State* state) {
    const SceneNavigationNode* node = NodeArgument(state);
    return PushScriptBoolean(state, node != nullptr && (node->flags & kNavigationNodeOnBorder) != 0);
}

int IsNodeEnabled(lua_State* state) {
    const SceneNavigationNode* node = NodeArgument(state);
    return PushScriptBoolean(state, node != nullptr && (node->flags & kNavigationNodeDisabled) == 0);
}

// True for a node that no object holds: the answer is the negation of the in-use flag, as scripts read it.
int IsNodeInUse(lua_State* state) {
    const SceneNavigationNode* node = NodeArgument(state);
    return PushScriptBoolean(state, node != nullptr && (node->flags & kNavigationNodeInUse) == 0);
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"setTargetNode", Guarded<SetTargetNode>, "bOK", "hObject, hNode", "", 0},
    {"setAcceleration", Guarded<SetAcceleration>, "", "hObject, nAccel", "", 0},
    {"getAcceleration", Guarded<GetAcceleration>, "nAccel", "hObject", "", 0},
    {"setSpeedLimit", Guarded<SetSpeedLimit>, "", "hObject, nLimit", "", 0},
    {"getSpeedLimit", Guarded<GetSpeedLimit>, "nLimit", "hObject", "", 0},
    {"setHeightOffset", Guarded<SetHeightOffset>, "", "hObject, nHeight", "", 0},
    {"getHeightOffset", Guarded<GetHeightOffset>, "nHeight", "hObject", "", 0},
    {"setWaitTimeout", Guarded<SetWaitTimeout>, "", "hObject, nTimeout", "", 0},
    {"getWaitTimeout", Guarded<GetWaitTimeout>, "nTimeout", "hObject", "", 0},
    {"getNode", Guarded<GetNode>, "hNode", "hObject", "", 0},
    {"getTargetNode", Guarded<GetTargetNode>, "hNode", "hObject", "", 0},
    {"getTargetNodeDistance", Guarded<GetTargetNodeDistance>, "nDistance", "hObject", "", 0},
    {"getSpeed", Guarded<GetSpeed>, "nSpeed", "hObject", "", 0},
    {"getVelocity", Guarded<GetVelocity>, "vx, vy, vz", "hObject", "", 0},
    {"setRandomTargetNode", Guarded<SetRandomTargetNode>, "bOK", "hObject", "", 0},
    {"setNearestTargetNode", Guarded<SetNearestTargetNode>, "bOK", "hObject, hOtherObject", "", 0},
    {"setNearestNode", Guarded<SetNearestNode>, "bOK", "hObject, hOtherObject", "", 0},
    {"setPathMaxLength", Guarded<SetPathMaxLength>, "", "hObject, nMaxLength", "", 0},
    {"getPathMaxLength", Guarded<GetPathMaxLength>, "nMaxLength", "hObject", "", 0},
    {"getPathNodeCount", Guarded<GetPathNodeCount>, "nCount", "hObject", "", 0},
    {"getPathNodeAt", Guarded<GetPathNodeAt>, "hNode", "hObject, nIndex", "", 0},
    {"enableNodesInBox", Guarded<EnableNodesInBox>, "",
     "hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ, bEnable", "", 0},
    {"enableNode", Guarded<EnableNode>, "", "hScene, hNode, bEnable", "", 0},
    {"getNodeTranslation", Guarded<GetNodeTranslation>, "x, y, z", "hScene, hNode", "", 0},
    {"isNodeOnBorder", Guarded<IsNodeOnBorder>, "bYes", "hScene, hNode", "", 0},
    {"isNodeEnabled", Guarded<IsNodeEnabled>, "bYes", "hScene, hNode", "", 0},
    {"isNodeInUse", Guarded<IsNodeInUse>, "bYes", "hScene, hNode", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_Navigation::AIScriptAPI_Navigation()
    : StaticScriptAPIPackage("navigation", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Navigation& AIScriptAPI_Navigation::GetInstance() {
    static AIScriptAPI_Navigation instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
