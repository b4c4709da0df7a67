// The navigation controller: node reservation, path search and trimming, travel along the curve, waiting.
#include "EngineCore/HighLevel/Object/NAVController.h"

#include <algorithm>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const float kSmallestFrame = 1e-6f;
// Guards the division by segment length in Update when two nodes nearly coincide.
const float kSmallestSegment = 1e-6f;
// A squared length, so moves up to about 0.00001 count as standing still.
const float kSmallestSquaredMove = 1e-10f;

}  // namespace

NAVController::~NAVController() {
    // The previous node was released when it was left (another object may hold it now).
    if (SceneNavigationManager* mesh = GetMesh()) {
        Release(*mesh, m_currentNode);
        Release(*mesh, m_nextNode);
    }
}

// Looked up through the owner on each call, so the result follows the owner's scene. Null without
// an owner or a scene.
SceneNavigationManager* NAVController::GetMesh() const {
    Scene* scene = m_owner ? m_owner->GetScene() : nullptr;
    return scene ? scene->GetNavigationManager() : nullptr;
}

// The flag does not say who set it, so pass only nodes this controller holds; -1 stands for no
// node.
void NAVController::Release(SceneNavigationManager& mesh, int32_t node) {
    if (node != -1) mesh.SetNodeInUse(node, false);
}

void NAVController::Reserve(SceneNavigationManager& mesh, int32_t node) {
    if (node != -1) mesh.SetNodeInUse(node, true);
}

// Emptying the path is what makes the next Update search again. Nodes and reservations are left
// alone.
void NAVController::ClearMotion() {
    m_speed = 0.0f;
    m_segmentParameter = 0.0f;
    m_velocity = Vector3();
    m_targetDistance = 0.0f;
    m_path.RemoveAll(false);
}

// Reservations are given back before the node numbers are overwritten, since afterwards nothing
// would tell which nodes to free. The height offset is kept.
bool NAVController::Reset() {
    if (SceneNavigationManager* mesh = GetMesh()) {
        Release(*mesh, m_currentNode);
        Release(*mesh, m_nextNode);
    }
    m_previousNode = m_currentNode = m_nextNode = m_targetNode = -1;
    m_speed = 0.0f;
    m_acceleration = 1.0f;
    m_speedLimit = 10.0f;
    m_pathMaxLength = FLT_MAX;
    m_velocity = Vector3();
    m_waitTimeout = 1.0f;
    m_waitTime = 0.0f;
    m_path.RemoveAll(true);
    return true;
}

// Takes node numbers and motion settings only. Path, region, next and previous node keep their own
// values, and no reservation changes hands.
void NAVController::CopyFrom(const NAVController& other) {
    m_currentNode = other.m_currentNode;
    m_speed = other.m_speed;
    m_targetNode = other.m_targetNode;
    m_acceleration = other.m_acceleration;
    m_speedLimit = other.m_speedLimit;
    m_waitTimeout = other.m_waitTimeout;
}

// --- Nodes ---

bool NAVController::SetTargetNode(int32_t node) {
    if (node == m_targetNode) return true;
    SceneNavigationManager* mesh = GetMesh();
    if (mesh == nullptr || !mesh->IsNode(node)) return false;
    // A target in another region becomes -1 and the call returns false, but the walk under way is
    // still cancelled below. A number that is no node returned earlier and left the walk alone.
    m_targetNode = mesh->GetNode(node).region == m_region ? node : -1;
    // Once a path is used up, next equals current; releasing it then would free the node the owner
    // stands on.
    if (m_nextNode != -1 && m_nextNode != m_currentNode) {
        // Released and forgotten, so that the next update reserves it again before moving on.
        Release(*mesh, m_nextNode);
        m_nextNode = -1;
    }
    ClearMotion();
    return m_targetNode == node;
}

// Puts the owner directly on the node. It clears the target, so set the current node before the
// target.
void NAVController::SetCurrentNode(int32_t node) {
    SceneNavigationManager* mesh = GetMesh();
    if (node == m_currentNode || mesh == nullptr) return;
    if (node != -1 && !mesh->IsNode(node)) return;
    Release(*mesh, m_currentNode);
    Release(*mesh, m_nextNode);
    m_currentNode = node;
    m_nextNode = m_previousNode = m_targetNode = m_region = -1;
    ClearMotion();
    // With -1 the owner stays where it is and holds no node.
    if (node == -1) return;
    Reserve(*mesh, node);
    Transform& transform = m_owner->GetTransform();
    transform.SetTranslation(mesh->GetNode(node).position, kGlobalSpace);
    transform.Translate(Vector3(0.0f, m_heightOffset, 0.0f), kGlobalSpace);
    // SetTargetNode compares targets with this region.
    m_region = mesh->GetNode(node).region;
}

void NAVController::SnapToNearestNode() {
    SceneNavigationManager* mesh = GetMesh();
    if (mesh == nullptr) return;
    const int32_t node = mesh->FindNearestNode(m_owner->GetTransform().GetTranslation(kGlobalSpace));
    // When the nearest node is already current, the target and path survive and the owner is not
    // moved.
    if (node != m_currentNode) SetCurrentNode(node);
}

// Moves the owner by the difference only: going from 1.0 to 1.5 lifts it by 0.5.
void NAVController::SetHeightOffset(float offset) {
    if (offset == m_heightOffset) return;
    const float change = offset - m_heightOffset;
    m_heightOffset = offset;
    if (GetMesh()) m_owner->GetTransform().Translate(Vector3(0.0f, change, 0.0f), kGlobalSpace);
}

// Can only shorten the present path; a greater length takes effect at the next search.
void NAVController::SetPathMaxLength(float length) {
    m_pathMaxLength = length;
    if (GetMesh()) TrimPath();
}

// The path is stored backwards, target at index 0 and nearest node last, so lengths are summed
// from the end. With a limit of 10 and three segments of 4, the sums are 4, 8 and 12: three nodes
// stay, the far one is cut and the third becomes the target.
void NAVController::TrimPath() {
    SceneNavigationManager* mesh = GetMesh();
    const uint32_t count = m_path.GetCount();
    if (mesh == nullptr || count == 0) return;
    // Starts at 1, so the path never becomes empty and m_path[0] below is valid.
    uint32_t keep = 1;
    float sum = 0.0f;
    for (uint32_t i = count - 1; i > 0; --i) {
        sum += (mesh->GetNode(m_path[i - 1]).position - mesh->GetNode(m_path[i]).position).GetLength();
        if (sum > m_pathMaxLength) break;
        ++keep;
    }
    if (keep < count) m_path.RemoveRange(0, count - keep);
    m_targetNode = m_path[0];
}

// --- The curve ---

Vector3 NAVController::CurvePoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                  float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    // A Catmull-Rom curve, giving b at t = 0 and c at t = 1. For 0, 0, 10, 20 at t = 0.5 it is 0.5
    // * (5 + 5 - 1.25) = 4.375.
    auto across = [t, t2, t3](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + t * (c - a) + t2 * (2.0f * a - 5.0f * b + 4.0f * c - d) +
                       t3 * (3.0f * b - a - 3.0f * c + d));
    };
    // Height runs straight between the two middle points, so it cannot overshoot them.
    return Vector3(across(p0.x, p1.x, p2.x, p3.x), p1.y + t * (p2.y - p1.y), across(p0.z, p1.z, p2.z, p3.z));
}

Vector3 NAVController::GetPathPoint(int32_t next) {
    const SceneNavigationManager* mesh = GetMesh();
    if (mesh == nullptr || !mesh->IsNode(m_currentNode)) return Vector3();
    const Vector3& p1 = mesh->GetNode(m_currentNode).position;
    if (next == m_currentNode || !mesh->IsNode(next)) return p1;
    // Clamps the member itself, not a copy.
    m_segmentParameter = std::min(1.0f, std::max(0.0f, m_segmentParameter));
    const Vector3& p2 = mesh->GetNode(next).position;
    // At the ends of a path the missing outer point is replaced by its neighbour. The last path
    // entry is the next node, so count - 2 is the one after it.
    const Vector3& p0 = mesh->IsNode(m_previousNode) ? mesh->GetNode(m_previousNode).position : p1;
    const uint32_t count = m_path.GetCount();
    const Vector3& p3 = count >= 2 && mesh->IsNode(m_path[count - 2]) ? mesh->GetNode(m_path[count - 2]).position : p2;
    return CurvePoint(p0, p1, p2, p3, m_segmentParameter);
}

// --- The frame ---

void NAVController::Wait(float frameTime) {
    // Called while the node ahead is taken. With a timeout of 1 and frames of 0.4, the third call
    // reaches 1.2 and drops the path, so the next Update searches afresh.
    m_speed = 0.0f;
    m_velocity = Vector3();
    m_waitTime += frameTime;
    if (m_waitTime > m_waitTimeout) {
        m_segmentParameter = 0.0f;
        m_targetDistance = 0.0f;
        m_path.RemoveAll(false);
    }
}

bool NAVController::Update(float frameTime) {
    SceneNavigationManager* mesh = GetMesh();
    if (frameTime <= kSmallestFrame || mesh == nullptr) return true;
    // Arrival. Clearing the target makes later frames leave at the check below until a new one is
    // set.
    if (m_targetNode == m_currentNode) {
        m_targetNode = -1;
        m_speed = 0.0f;
        m_targetDistance = 0.0f;
        m_waitTime = 0.0f;
        return true;
    }
    if (m_currentNode == -1 || m_targetNode == -1) return true;
    if (!mesh->IsNode(m_currentNode) || !mesh->IsNode(m_targetNode)) return true;

    if (m_path.IsEmpty()) {
        if (mesh->FindPath(m_currentNode, m_targetNode, m_path)) {
            TrimPath();
            m_segmentParameter = 0.0f;
            // The last entry is the start node, where the owner already is; removing it leaves the
            // next node at the end.
            if (!m_path.IsEmpty()) m_path.RemoveAt(m_path.GetCount() - 1);
        }
        if (m_path.IsEmpty()) return true;
    }

    int32_t ahead = m_path[m_path.GetCount() - 1];
    // Differs when a path begins or a wait is still on. The node ahead is reserved before the
    // owner moves towards it.
    if (ahead != m_nextNode) {
        if (mesh->IsNodeInUse(ahead)) return Wait(frameTime), true;
        m_nextNode = ahead;
        m_waitTime = 0.0f;
        Reserve(*mesh, ahead);
    }

    // Each frame adds half of acceleration times time: 1.0 over 0.1 gives 0.05. A lowered limit
    // cuts the speed at once.
    m_speed = std::min(m_speedLimit, m_speed + 0.5f * m_acceleration * frameTime);
    if (m_speed > 0.0f) {
        float travel = m_speed * frameTime;
        float segment = (mesh->GetNode(m_nextNode).position - mesh->GetNode(m_currentNode).position).GetLength();
        float remaining = segment * (1.0f - m_segmentParameter);
        bool isPathUsedUp = false;
        // Carries leftover travel over nodes. With travel 2 and 1 remaining, the node is passed
        // and 1 goes on; on a next segment of 4 the parameter becomes 0.25.
        while (travel > remaining) {
            m_path.RemoveAt(m_path.GetCount() - 1);
            m_previousNode = m_currentNode;
            m_currentNode = m_nextNode;
            m_segmentParameter = 0.0f;
            // Release comes before Reserve, so the current node ends up reserved even if both
            // numbers are equal.
            Release(*mesh, m_previousNode);
            Reserve(*mesh, m_currentNode);
            if (!m_path.IsEmpty()) {
                ahead = m_path[m_path.GetCount() - 1];
                // Next still equals current here, so the following Update sees a different node
                // ahead and tries to reserve it again.
                if (mesh->IsNodeInUse(ahead)) return Wait(frameTime), true;
                m_waitTime = 0.0f;
                m_nextNode = ahead;
                Reserve(*mesh, ahead);
            }
            // Still equal only when the path ran out, as next was not advanced. GetPathPoint then
            // returns the node's own position.
            if (m_currentNode == m_nextNode) {
                travel = 0.0f;
                isPathUsedUp = true;
                break;
            }
            travel -= remaining;
            segment = (mesh->GetNode(m_nextNode).position - mesh->GetNode(m_currentNode).position).GetLength();
            remaining = segment;
        }
        m_segmentParameter = std::min(1.0f, m_segmentParameter + (segment < kSmallestSegment ? 0.0f : travel / segment));
        // A frame that uses the path up still puts the owner on its last node.
        if (travel > 0.0f || isPathUsedUp) {
            const Vector3 point = GetPathPoint(m_nextNode) + Vector3(0.0f, m_heightOffset, 0.0f);
            Transform& transform = m_owner->GetTransform();
            const Vector3 move = point - transform.GetTranslation(kGlobalSpace);
            const float squared = move.GetSquaredLength();
            // The direction comes from the actual move, the length from m_speed: a move of 0.05
            // along z at speed 3 gives (0, 0, 3).
            m_velocity = squared > kSmallestSquaredMove ? move * (m_speed / sqrtf(squared)) : Vector3();
            transform.SetTranslation(point, kGlobalSpace);
        }
    }
    m_targetDistance = (m_owner->GetTransform().translation - mesh->GetNode(m_targetNode).position).GetLength();
    return true;
}

// --- Record ---

bool NAVController::Save(File& file) const {
    // The section is written empty, so no motion state is stored; Load opens and closes it to
    // match.
    if (file.BeginWriteSection()) file.EndWriteSection();
    return true;
}

bool NAVController::Load(File& file) {
    if (file.BeginReadSection()) file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
