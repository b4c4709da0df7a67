// The light-space projections of each record: depth-sliced orthographic cascades for directional lights and a
// 90-degree perspective map for each point-light face. Plain arithmetic on the records, no allocation.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Split weights by cascade count (rows) and cascade.
constexpr float kSplitWeights[4][4] = {
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.25f, 1.0f, 0.0f, 0.0f},
    {0.1f, 0.45f, 1.0f, 0.0f},
    {0.05f, 0.25f, 0.55f, 1.0f},
};

// The three planes whose meeting point is each slice corner.
constexpr int kCornerPlanes[8][3] = {
    {kFrustumPlaneNear, kFrustumPlaneBottom, kFrustumPlaneLeft},
    {kFrustumPlaneNear, kFrustumPlaneBottom, kFrustumPlaneRight},
    {kFrustumPlaneNear, kFrustumPlaneTop, kFrustumPlaneRight},
    {kFrustumPlaneNear, kFrustumPlaneTop, kFrustumPlaneLeft},
    {kFrustumPlaneFar, kFrustumPlaneLeft, kFrustumPlaneBottom},
    {kFrustumPlaneFar, kFrustumPlaneRight, kFrustumPlaneBottom},
    {kFrustumPlaneFar, kFrustumPlaneRight, kFrustumPlaneTop},
    {kFrustumPlaneFar, kFrustumPlaneLeft, kFrustumPlaneTop},
};

Vector3 Corner(const Box& box, int corner) {
    return Vector3((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                   (corner & 4) ? box.max.z : box.min.z);
}

// The cross products of the normals of the three planes that meet at a slice corner, and the inverse of their
// determinant: the same for every slice cut from one camera, whose depths change only the planes' distances.
struct CornerProducts {
    Vector3 c23;  // n2 x n3
    Vector3 c31;  // n3 x n1
    Vector3 c12;  // n1 x n2
    float det;    // n1 . (n2 x n3)
    float inverse;  // -1 / det
};

void ComputeCornerProducts(const Frustum& frustum, CornerProducts products[8]) {
    for (int k = 0; k < 8; ++k) {
        const Vector3& n1 = frustum.planes[kCornerPlanes[k][0]].normal;
        const Vector3& n2 = frustum.planes[kCornerPlanes[k][1]].normal;
        const Vector3& n3 = frustum.planes[kCornerPlanes[k][2]].normal;
        CornerProducts& p = products[k];
        p.c23 = Cross(n2, n3);
        p.c31 = Cross(n3, n1);
        p.c12 = Cross(n1, n2);
        p.det = Dot(n1, p.c23);
        p.inverse = -1.0f / p.det;
    }
}

// The meeting points of the frustum's corner planes; planes that meet in no single point leave the corner as
// it was.
void MeetCorners(const Frustum& frustum, const CornerProducts products[8], Vector3 corners[8]) {
    for (int k = 0; k < 8; ++k) {
        const CornerProducts& p = products[k];
        if (std::fabs(p.det) < 1e-6f) continue;
        const float d1 = frustum.planes[kCornerPlanes[k][0]].d;
        const float d2 = frustum.planes[kCornerPlanes[k][1]].d;
        const float d3 = frustum.planes[kCornerPlanes[k][2]].d;
        const Vector3 sum = p.c23 * d1 + p.c31 * d2 + p.c12 * d3;
        corners[k] = sum * p.inverse;
    }
}

// std::fmin and std::fmax as the C library gives them (the second value when both are equal; a NaN loses to a
// number), inline: the library calls were most of the fit's time.
inline float Least(float a, float b) { return a < b || b != b ? a : b; }
inline float Greatest(float a, float b) { return a > b || b != b ? a : b; }

}  // namespace

// What the cascades of one directional fit share: the unit normals of the depth planes, the corner products of
// the slices and the light view's rotation.
struct ShadowRenderer::CascadeFrame {
    Vector3 nearNormal;
    Vector3 farNormal;
    CornerProducts corners[8];
    float viewRotation[9];
};

void ShadowRenderer::PrepareCascadeFrame(const LightRecord& record, CascadeFrame& frame) const {
    Frustum cut;
    CutFrustum(cut, 0.0f, 0.0f);
    frame.nearNormal = cut.planes[kFrustumPlaneNear].normal;
    frame.farNormal = cut.planes[kFrustumPlaneFar].normal;
    ComputeCornerProducts(cut, frame.corners);
    Matrix44::GetRotation(InverseRotation(record), frame.viewRotation);
}

Quaternion ShadowRenderer::InverseRotation(const LightRecord& record) {
    return Quaternion(record.rotation.x, record.rotation.y, record.rotation.z, -record.rotation.w);
}

Plane ShadowRenderer::DepthPlane(float depth, bool facingAway) const {
    Plane plane;
    plane.SetFromNormalAndPoint(facingAway ? -m_cameraDirection : m_cameraDirection,
                                m_cameraPosition + m_cameraDirection * depth);
    return plane;
}

void ShadowRenderer::CutFrustum(Frustum& frustum, float nearDepth, float farDepth) const {
    frustum = m_cameraFrustum;
    frustum.planes[kFrustumPlaneNear] = DepthPlane(nearDepth, false);
    frustum.planes[kFrustumPlaneFar] = DepthPlane(farDepth, true);
}

bool ShadowRenderer::ComputeShadowRange(uint32_t index) {
    LightRecord& record = m_lightRecords[index];
    const ObjectCameraAttributes* camera = m_camera != nullptr ? m_camera->GetCameraAttributes() : nullptr;
    const float nearClip = camera != nullptr ? camera->GetNearDistance() : 0.0f;
    const float farClip = camera != nullptr ? camera->GetFarDistance() : m_maxDistance;
    if (m_constantSampling) {
        record.rangeStart = nearClip;
        record.rangeEnd = nearClip + m_maxDistance;
    } else {
        const Plane& nearPlane = m_cameraFrustum.planes[kFrustumPlaneNear];
        float lowest = nearPlane.GetDistance(Corner(m_receiverBounds, 0));
        float highest = lowest;
        for (int c = 1; c < 8; ++c) {
            const float distance = nearPlane.GetDistance(Corner(m_receiverBounds, c));
            lowest = Least(lowest, distance);
            highest = Greatest(highest, distance);
        }
        record.rangeStart = nearClip + Greatest(lowest, 0.0f);
        record.rangeEnd = nearClip + Least(Least(Greatest(highest, 0.0f), m_maxDistance), farClip);
    }
    CutFrustum(record.rangeFrustum, record.rangeStart, record.rangeEnd);
    return true;
}

bool ShadowRenderer::ComputeSplitDistances(uint32_t index) {
    LightRecord& record = m_lightRecords[index];
    const uint32_t count = m_activeCascadeCount > kMaxCascadeCount ? kMaxCascadeCount : m_activeCascadeCount;
    if (count == 0) return false;
    // Half a uniform split plus half a weighted one, never nearer than c + 1 units to the start.
    const float range = record.rangeEnd - record.rangeStart;
    for (uint32_t c = 0; c < count; ++c) {
        const float step = static_cast<float>(c + 1);
        const float split = 0.5f * range * step / static_cast<float>(count) + 0.5f * range * kSplitWeights[count - 1][c];
        record.splitDistances[c] = record.rangeStart + Greatest(step, split);
    }
    return true;
}

bool ShadowRenderer::ComputeSliceFrustum(uint32_t index, uint32_t cascade) {
    LightRecord& record = m_lightRecords[index];
    const float start = cascade == 0 ? record.rangeStart : record.splitDistances[cascade - 1];
    CutFrustum(record.sliceFrustums[cascade], start, record.splitDistances[cascade]);
    return true;
}

bool ShadowRenderer::ComputeSliceCorners(uint32_t index, uint32_t cascade) {
    LightRecord& record = m_lightRecords[index];
    const Frustum& slice = record.sliceFrustums[cascade];
    CornerProducts products[8];
    ComputeCornerProducts(slice, products);
    MeetCorners(slice, products, record.sliceCorners[cascade]);
    return true;
}

bool ShadowRenderer::ComputeCasterBoundedCorners(uint32_t index) {
    LightRecord& record = m_lightRecords[index];
    // The far plane moves until the whole caster box lies on its inner side and touches it.
    Plane& farPlane = m_cameraFrustum.planes[kFrustumPlaneFar];
    float nearest = farPlane.GetDistance(Corner(m_casterBounds, 0));
    for (int c = 1; c < 8; ++c) nearest = Least(nearest, farPlane.GetDistance(Corner(m_casterBounds, c)));
    farPlane.d -= nearest;
    CornerProducts products[8];
    ComputeCornerProducts(m_cameraFrustum, products);
    MeetCorners(m_cameraFrustum, products, record.sliceCorners[0]);
    return true;
}

float ShadowRenderer::SnapToTexel(float value, float texel) {
    const float units = value / texel;
    float k = std::floor(units);
    if (units - k > 0.5f) k += 1.0f;
    return texel * k;
}

void ShadowRenderer::FitView(LightRecord& record, uint32_t cascade, const Vector3& eye, float texel) {
    float rotation[9];
    Matrix44::GetRotation(InverseRotation(record), rotation);
    FitView(record, cascade, eye, texel, rotation);
}

void ShadowRenderer::FitView(LightRecord& record, uint32_t cascade, const Vector3& eye, float texel,
                             const float rotation[9]) {
    // The inverse of the light's rotation, then the translation that brings the eye to the origin.
    Matrix44& view = record.viewMatrices[cascade];
    view.SetTranslationRotation(Vector3(), rotation);
    float t[3];
    const Vector3 turned = view.TransformVector(eye);
    t[0] = -turned.x;
    t[1] = -turned.y;
    t[2] = -turned.z;
    if (texel > 0.0f) {
        // Whole texels only, so the map does not shimmer as the camera moves; an exact half goes down.
        for (float& v : t) v = SnapToTexel(v, texel);
    }
    view.m[12] = t[0];
    view.m[13] = t[1];
    view.m[14] = t[2];
}

bool ShadowRenderer::FitDirectionalLight(uint32_t index) {
    if (!CollectCasters(index) || !ComputeCasterBounds(index)) return false;
    LightRecord& record = m_lightRecords[index];
    ComputeShadowRange(index);
    ComputeSplitDistances(index);
    const uint32_t count = m_activeCascadeCount > kMaxCascadeCount ? kMaxCascadeCount : m_activeCascadeCount;
    record.cascadeCount = 0;
    CascadeFrame frame;
    PrepareCascadeFrame(record, frame);
    for (uint32_t c = 0; c < count; ++c) {
        if (!FitCascade(index, c, frame)) break;
        ++record.cascadeCount;
    }
    return true;
}

bool ShadowRenderer::FitCascade(uint32_t index, uint32_t cascade) {
    CascadeFrame frame;
    PrepareCascadeFrame(m_lightRecords[index], frame);
    return FitCascade(index, cascade, frame);
}

bool ShadowRenderer::FitCascade(uint32_t index, uint32_t cascade, const CascadeFrame& frame) {
    LightRecord& record = m_lightRecords[index];
    // The slice: the camera cut at the cascade's depths (as CutFrustum cuts it, with the frame's normals).
    Frustum& sliceFrustum = record.sliceFrustums[cascade];
    const float start = cascade == 0 ? record.rangeStart : record.splitDistances[cascade - 1];
    sliceFrustum = m_cameraFrustum;
    Plane& nearPlane = sliceFrustum.planes[kFrustumPlaneNear];
    nearPlane.normal = frame.nearNormal;
    nearPlane.d = -Dot(frame.nearNormal, m_cameraPosition + m_cameraDirection * start);
    Plane& farPlane = sliceFrustum.planes[kFrustumPlaneFar];
    farPlane.normal = frame.farNormal;
    farPlane.d = -Dot(frame.farNormal, m_cameraPosition + m_cameraDirection * record.splitDistances[cascade]);
    MeetCorners(sliceFrustum, frame.corners, record.sliceCorners[cascade]);
    ComputeSliceBox(index, cascade);
    if (record.kind != kRecordDirectional) return false;

    // The eye stands 16 slice diagonals back along the light.
    const Box& slice = record.sliceBoxes[cascade];
    const Vector3 middle = (slice.min + slice.max) * 0.5f;
    const float diagonal = (slice.max - slice.min).GetLength();
    const Vector3 eye = middle - record.direction * (diagonal * 0.5f * 32.0f);

    const Vector3* corners = record.sliceCorners[cascade];
    // The slice's widest extent, which constant sampling keeps the map at.
    const float extent =
        m_constantSampling ? Greatest((corners[0] - corners[6]).GetLength(), (corners[4] - corners[6]).GetLength())
                           : 0.0f;
    const float texel = m_constantSampling && m_activeBufferSize > 0 ? extent / m_activeBufferSize : 0.0f;
    FitView(record, cascade, eye, texel, frame.viewRotation);
    const Matrix44& view = record.viewMatrices[cascade];

    // The casters' box corners, then the slice corners, in light space.
    Vector3 points[16];
    for (int c = 0; c < 8; ++c) points[c] = Corner(m_casterBounds, c);
    view.TransformPointArray(8, points, sizeof(Vector3), points, sizeof(Vector3));
    view.TransformPointArray(8, corners, sizeof(Vector3), points + 8, sizeof(Vector3));
    Vector2 low;
    Vector2 high;
    if (m_constantSampling) {
        low = Vector2(-extent * 0.5f, -extent * 0.5f);
        high = Vector2(extent * 0.5f, extent * 0.5f);
    } else {
        // The overlap of the casters' and the slice's rectangles.
        Vector2 casterLow(points[0].x, points[0].y), casterHigh = casterLow;
        Vector2 sliceLow(points[8].x, points[8].y), sliceHigh = sliceLow;
        for (int c = 1; c < 8; ++c) {
            casterLow = Vector2(Least(casterLow.x, points[c].x), Least(casterLow.y, points[c].y));
            casterHigh = Vector2(Greatest(casterHigh.x, points[c].x), Greatest(casterHigh.y, points[c].y));
            sliceLow = Vector2(Least(sliceLow.x, points[8 + c].x), Least(sliceLow.y, points[8 + c].y));
            sliceHigh = Vector2(Greatest(sliceHigh.x, points[8 + c].x), Greatest(sliceHigh.y, points[8 + c].y));
        }
        low = Vector2(Greatest(casterLow.x, sliceLow.x), Greatest(casterLow.y, sliceLow.y));
        high = Vector2(Least(casterHigh.x, sliceHigh.x), Least(casterHigh.y, sliceHigh.y));
        if (m_zeroToOneDepth) {
            high = Vector2(Greatest(std::fabs(low.x), std::fabs(high.x)),
                           Greatest(std::fabs(low.y), std::fabs(high.y)));
            low = -high;
        }
    }

    // Light space looks down -z.
    float zNear = -points[0].z;
    float zFar = zNear;
    for (const Vector3& p : points) {
        zNear = Least(zNear, -p.z);
        zFar = Greatest(zFar, -p.z);
    }
    const float depth = Greatest(1.0f, zFar - zNear);
    Matrix44& projection = record.projectionMatrices[cascade];
    projection.SetOrthographic(low, high, zNear - 0.1f * depth, zFar + 0.1f * depth, m_zeroToOneDepth);
    // One light clip matrix for the texture matrix and the light frustum.
    const Matrix44 clip = Matrix44::Multiply(projection, view);
    record.textureMatrices[cascade] = Matrix44::Multiply(m_textureBiasMatrix, clip);
    record.lightFrustums[cascade].SetFromMatrix(clip);
    return true;
}

bool ShadowRenderer::FitPerspectiveLight(uint32_t index) {
    if (!CollectCasters(index) || !ComputeCasterBounds(index)) return false;
    return FitPerspectiveProjection(index);
}

bool ShadowRenderer::FitPerspectiveProjection(uint32_t index) {
    LightRecord& record = m_lightRecords[index];
    Vector3 eye;
    float angle;
    float zNear;
    float zFar;
    if (record.kind == kRecordPointFace) {
        eye = record.position;
        angle = 0.7853982f;
        zNear = 0.01f;
        zFar = record.range;
    } else if (record.kind == kRecordDirectional) {
        const Vector3 middle = (m_casterBounds.min + m_casterBounds.max) * 0.5f;
        const float half = (m_casterBounds.max - m_casterBounds.min).GetLength() * 0.5f;
        const float back = 32.0f * half;
        // Casters of no size give no frustum.
        if (back < 1e-6f) return false;
        eye = middle - record.direction * back;
        angle = std::atan(1.1f * half / back);
        zNear = back - 3.0f * half;
        zFar = 3.0f * (back + 1.25f * half);
    } else {
        return false;
    }
    FitView(record, 0, eye, 0.0f);
    const Matrix44& view = record.viewMatrices[0];
    Matrix44& projection = record.projectionMatrices[0];
    // Point faces keep the -1..1 depth range on every driver.
    projection.SetPerspective(angle, angle, zNear, zFar, false);
    record.textureMatrices[0] = Matrix44::Multiply(m_textureBiasMatrix, Matrix44::Multiply(projection, view));
    record.lightFrustums[0].SetFromMatrices(view, projection);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
