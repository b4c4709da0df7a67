// The camera attributes: projections, the view kept with the owner, maps, record, copy and occlusion state.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Turns lens settings, the screen's shape and the owner's placement into matrices and a frustum,
// and holds the camera's maps, post settings and occlusion lists. Two dirty flags drive the work:
// loading, copying and the view rectangle and stereo setters mark the camera, UpdateProjection
// rebuilds the projections and passes the mark on, and OnTransformChanged refreshes the view and
// whatever combines both. Changed lens settings therefore wait for UpdateProjection, while a move
// of the owner needs just OnTransformChanged. Map and mesh slots hold counted references, which
// the destructor gives back.
const float kEpsilon = 1e-6f;

// The tolerance is absolute: 0.5 and 0.5000005 count as equal. Callers store the new value only
// when it differs, so slow drift adds up against the stored one until it crosses the limit. A NaN
// compares as unchanged.
bool Differs(float a, float b) { return std::fabs(a - b) >= kEpsilon; }
bool Differs(const Vector3& a, const Vector3& b) { return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z); }
// q and -q are the same rotation but count as different here, which costs no more than a needless
// rebuild.
bool Differs(const Quaternion& a, const Quaternion& b) {
    return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z) || Differs(a.w, b.w);
}

// A perspective projection whose four named elements are given; depth maps near..far to -1..1.
void SetProjection(Matrix44& m, float m0, float m5, float m8, float m9, float n, float f) {
    // The target matrix is reused from one rebuild to the next, and element 15 must be 0 for w to
    // be the view depth alone.
    for (float& element : m.m) element = 0.0f;
    m.m[0] = m0;
    m.m[5] = m5;
    m.m[8] = m8;
    m.m[9] = m9;
    // Near and far must differ, or this divides by zero. With n = 1 and f = 3, m[10] is -2 and
    // m[14] is -3: a point at z = -1 gives -1/1 = -1 and one at z = -3 gives 3/3 = 1.
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1.0f;
    m.m[14] = -2.0f * f * n / (f - n);
}

// The screen rotation's turn about the view axis; false for an unrotated screen.
bool ScreenRotationMatrix(int16_t rotation, Matrix44& matrix) {
    float angle;
    switch (rotation) {
        case 90: angle = 1.5707964f; break;
        case 180: angle = 3.1415927f; break;
        case -90: angle = -1.5707964f; break;
        // Zero and unlisted values, 270 among them, count as unrotated, and the matrix is left as
        // it was.
        default: return false;
    }
    Quaternion q;
    q.SetEulerAngles(0.0f, 0.0f, angle);
    matrix.SetTranslationRotation(Vector3(), q);
    return true;
}

}  // namespace

// Both flags start set so that the first UpdateProjection builds the matrices even when it is
// given the default aspect of 1 and rotation of 0. The field of view is in radians and goes into
// tan unhalved, so it is half the vertical angle: 0.3839724 is 22 degrees, a full view of 44.
ObjectCameraAttributes::ObjectCameraAttributes()
    : m_flags(kCameraProjectionDirty | kCameraViewProjectionDirty),
      m_fieldOfView(0.3839724f),
      m_aspectRatioScale(1.0f),
      m_near(0.1f),
      m_far(1000.0f),
      m_viewHeightFactor(2.0f),
      m_inverseViewHeightFactor(2.0f),
      m_renderMap(nullptr),
      m_occlusionBatchRequested(0),
      m_occlusionResultsPending(0),
      m_occlusionNextResult(0),
      m_distortionMapKind(kMapTypeUnknown),
      m_distortionMap(nullptr),
      m_viewRect{0.0f, 0.0f, 1.0f, 1.0f},
      m_stereoEyeShift(0.0f),
      m_stereoConvergence(0.0f),
      m_centerOffset{0.0f, 0.0f},
      m_margins{0.0f, 0.0f, 0.0f, 0.0f},
      m_aspectRatio(1.0f),
      m_screenRotation(0),
      m_ownerScale(1.0f, 1.0f, 1.0f),
      m_stereoBlock{} {
    for (Plane& plane : m_frustum.planes) plane = Plane();
}

ObjectCameraAttributes::~ObjectCameraAttributes() {
    ReleaseResource(m_renderMap);
    ReleaseDistortionMap();
    ReleaseResource(m_distortionMesh);
    ClearOcclusionState();
}

// --- Record, copy, search ---

bool ObjectCameraAttributes::Load(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    // The version tests follow the order in which the fields joined the record, and the reads must
    // keep the order of Save. A version 30 record holds the lens values and the map name but no
    // post settings, so those keep their present values.
    if (version > 18) file.ReadFloat(m_fieldOfView).ReadFloat(m_near).ReadFloat(m_far);
    if (version > 26) {
        String name;
        file.ReadString(name);
        if (!name.IsEmpty() && !file.HasReadFailed()) {
            Resource* map = GetNamedResource(kResourceTypeRenderMap, name);
            if (map != nullptr) {
                AssignResource(m_renderMap, map);
                // GetNamedResource handed over one reference and the slot took another; dropping
                // the first leaves the slot as the one holder here. When the lookup fails, loading
                // goes on with the map held before.
                map->Release();
            } else {
                Log::WarningF(kLogCategoryLoadSave, "Could not load render map : '%s'",
                              PrintableText(name).GetBuffer());
            }
        }
    }
    if (version > 35) {
        file.ReadFloat(m_post.motionBlur).ReadFloat(m_post.depthBlur);
        file.ReadFloat(m_post.depthBlurFocusMin).ReadFloat(m_post.depthBlurFocusMax);
        // Only the upper focus limit is capped; the lower one is taken as read.
        if (m_post.depthBlurFocusMax > kMaxDepthBlurFocus) m_post.depthBlurFocusMax = kMaxDepthBlurFocus;
        file.ReadFloat(m_post.distortion).ReadFloat(m_post.distortionAmplitude);
        file.ReadFloat(m_post.distortionFrequency).ReadFloat(m_post.distortionTiling);
    }
    if (version > 38) file.ReadFloat(m_post.velocityBlur);
    file.EndReadSection();
    // The settings read take effect at the next projection update.
    MarkDirty();
    return true;
}

bool ObjectCameraAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteFloat(m_fieldOfView).WriteFloat(m_near).WriteFloat(m_far);
    // A camera without a map still writes an empty name, because Load expects a string at this
    // place and skips the lookup when it is empty.
    file.WriteString(m_renderMap ? m_renderMap->GetName() : String());
    file.WriteFloat(m_post.motionBlur).WriteFloat(m_post.depthBlur);
    file.WriteFloat(m_post.depthBlurFocusMin).WriteFloat(m_post.depthBlurFocusMax);
    file.WriteFloat(m_post.distortion).WriteFloat(m_post.distortionAmplitude);
    file.WriteFloat(m_post.distortionFrequency).WriteFloat(m_post.distortionTiling);
    file.WriteFloat(m_post.velocityBlur);
    file.EndWriteSection();
    return true;
}

bool ObjectCameraAttributes::CopyFrom(const Object& source) {
    const ObjectCameraAttributes* other = source.GetCameraAttributes();
    // A source without camera attributes, or this camera itself, changes nothing and still counts
    // as success.
    if (other == nullptr || other == this) return true;
    m_fieldOfView = other->m_fieldOfView;
    m_near = other->m_near;
    m_far = other->m_far;
    // Both cameras then share one map, each with its own reference. The distortion map and mesh,
    // view rectangle, stereo values and margins are not copied.
    AssignResource(m_renderMap, other->m_renderMap);
    const PostProcess& from = other->m_post;
    m_post.velocityBlur = from.velocityBlur;
    m_post.motionBlur = from.motionBlur;
    m_post.depthBlur = from.depthBlur;
    m_post.depthBlurFocusMin = from.depthBlurFocusMin;
    m_post.depthBlurFocusMax = from.depthBlurFocusMax;
    m_post.distortion = from.distortion;
    m_post.distortionAmplitude = from.distortionAmplitude;
    m_post.distortionFrequency = from.distortionFrequency;
    m_post.distortionTiling = from.distortionTiling;
    m_post.distortionMapFactor = from.distortionMapFactor;
    m_post.distortionMapAmplitude = from.distortionMapAmplitude;
    m_post.distortionMapOffsetU = from.distortionMapOffsetU;
    m_post.distortionMapOffsetV = from.distortionMapOffsetV;
    m_post.distortionMapScaleU = from.distortionMapScaleU;
    m_post.distortionMapScaleV = from.distortionMapScaleV;
    m_post.distortionMapAddressingU = from.distortionMapAddressingU;
    m_post.distortionMapAddressingV = from.distortionMapAddressingV;
    // The copied settings take effect at the next projection update.
    MarkDirty();
    return true;
}

bool ObjectCameraAttributes::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                                       bool /*skipModel*/) {
    // The render map is the one resource listed; the distortion map and mesh are not reported.
    return ListResource(m_renderMap, kResourceTypeRenderMap, kind, list, onlyModified);
}

bool ObjectCameraAttributes::GetBoundingBox(Box& box) {
    box = Box();
    return true;
}

// --- Projection ---

void ObjectCameraAttributes::SetFrustumMargins(float left, float right, float top, float bottom) {
    m_margins[0] = left;
    m_margins[1] = right;
    m_margins[2] = top;
    m_margins[3] = bottom;
}

// The corners are fractions of the full view, with x from the left and y from the bottom; 0, 0, 1,
// 1 is the whole view. The two x values must differ, and so must the two y values, since
// BuildProjections divides by the window's width and height.
void ObjectCameraAttributes::SetViewRectangle(float x0, float y0, float x1, float y1) {
    m_viewRect[0] = x0;
    m_viewRect[1] = y0;
    m_viewRect[2] = x1;
    m_viewRect[3] = y1;
    MarkDirty();
}

void ObjectCameraAttributes::SetStereo(float eyeShift, float convergence, float centerOffsetX, float centerOffsetY) {
    m_stereoEyeShift = eyeShift;
    m_stereoConvergence = convergence;
    m_centerOffset[0] = centerOffsetX;
    m_centerOffset[1] = centerOffsetY;
    MarkDirty();
}

void ObjectCameraAttributes::UpdateProjection(float aspect, int16_t rotation) {
    if (rotation != m_screenRotation) {
        m_screenRotation = rotation;
        MarkDirty();
    }
    if (Differs(aspect, m_aspectRatio)) {
        m_aspectRatio = aspect;
        MarkDirty();
    }
    // Clearing one flag while setting the other makes the OnTransformChanged call below recombine
    // the matrices even when the owner has not moved.
    if (m_flags & kCameraProjectionDirty) {
        BuildProjections(m_aspectRatio);
        m_flags = (m_flags & ~static_cast<uint32_t>(kCameraProjectionDirty)) | kCameraViewProjectionDirty;
    }
    OnTransformChanged();
}

void ObjectCameraAttributes::BuildProjections(float aspect) {
    // A quarter turn swaps the screen's sides, so an aspect of 0.5 becomes 2; a half turn keeps
    // it.
    if (m_screenRotation == 90 || m_screenRotation == -90) aspect = std::fabs(aspect) < kEpsilon ? 0.0f : 1.0f / aspect;
    const float k = aspect * m_aspectRatioScale;
    const float t = std::tan(m_fieldOfView);
    const float n = m_near;
    const float ht = n * t;
    // The aspect is height over width: with k = 0.5 the half width at the near plane is twice the
    // half height.
    const float hw = ht / k;
    const bool isWindow = Differs(m_viewRect[0], 0.0f) || Differs(m_viewRect[1], 0.0f) ||
                          Differs(m_viewRect[2], 1.0f) || Differs(m_viewRect[3], 1.0f);
    // A view window takes precedence, so the stereo shift is ignored while one is set.
    const bool isStereo = !isWindow && std::fabs(m_stereoEyeShift) >= kEpsilon;

    Matrix44* const matrices[2] = {&m_projection, &m_extendedProjection};
    // The extended projection differs from the normal one just in its far plane, which lies twice
    // as far away.
    const float fars[2] = {m_far, 2.0f * m_far};
    for (int i = 0; i < 2; ++i) {
        Matrix44& m = *matrices[i];
        if (isWindow) {
            // Maps the fractions onto the near plane. For the left half (x from 0 to 0.5), left is
            // -hw and right is 0, so m[0] is 2n / hw and m[8] is -1, which spreads that half over
            // the whole width of the output.
            const float left = -hw + 2.0f * hw * m_viewRect[0];
            const float right = -hw + 2.0f * hw * m_viewRect[2];
            const float bottom = -ht + 2.0f * ht * m_viewRect[1];
            const float top = -ht + 2.0f * ht * m_viewRect[3];
            SetProjection(m, 2.0f * n / (right - left), 2.0f * n / (top - bottom), (right + left) / (right - left),
                          (top + bottom) / (top - bottom), n, fars[i]);
        } else if (isStereo) {
            // The shift shrinks by near over convergence: near 0.1 and convergence 2 leave 0.05 of
            // it. With near above convergence the full shift is used, which also avoids a division
            // by zero for the default convergence of 0 while near is positive.
            const float s = m_stereoEyeShift * (n > m_stereoConvergence ? 1.0f : n / m_stereoConvergence);
            SetProjection(m, n / hw, 1.0f / t, -s / hw, 0.0f, n, fars[i]);
            if (std::fabs(m_centerOffset[0]) >= kEpsilon || std::fabs(m_centerOffset[1]) >= kEpsilon) {
                Matrix44 offset;
                offset.m[12] = m_centerOffset[0];
                offset.m[13] = m_centerOffset[1];
                // The offset is applied after the projection, where it is scaled by w, so the
                // picture moves by the same amount at every depth.
                m = Matrix44::Multiply(offset, m);
            }
        } else {
            SetProjection(m, k / t, 1.0f / t, 0.0f, 0.0f, n, fars[i]);
        }
    }
    Matrix44 turn;
    // The turn comes last so that it rotates the finished picture; both projections need it to
    // stay in step.
    if (ScreenRotationMatrix(m_screenRotation, turn)) {
        m_projection = Matrix44::Multiply(turn, m_projection);
        m_extendedProjection = Matrix44::Multiply(turn, m_extendedProjection);
    }
}

void ObjectCameraAttributes::OnTransformChanged() {
    Object* owner = GetOwner();
    // The flags are left alone here, so pending work is done by the first call after an owner is
    // set.
    if (owner == nullptr) return;
    const Transform& transform = owner->GetTransform();
    const Vector3 p = transform.GetTranslation(kGlobalSpace);
    const Quaternion q = transform.GetRotation(kGlobalSpace);
    const Vector3 s = transform.scale;
    if (Differs(p, m_ownerTranslation) || Differs(q, m_ownerRotation) || Differs(s, m_ownerScale)) {
        // The inverse of the owner's rigid world placement, then its scale.
        m_view.SetTranslationRotation(Vector3(), Quaternion(q.x, q.y, q.z, -q.w));
        // The translation must be turned into view space before it is negated, so that the owner's
        // own position lands on the origin: with no rotation and p = (5, 0, 0), m[12] becomes -5.
        const Vector3 turned = m_view.TransformVector(p);
        m_view.m[12] = -turned.x;
        m_view.m[13] = -turned.y;
        m_view.m[14] = -turned.z;
        for (int i = 0; i < 3; ++i) {
            m_view.m[i] *= s.x;
            m_view.m[4 + i] *= s.y;
            m_view.m[8 + i] *= s.z;
        }
        m_inverseView = m_view;
        m_inverseView.Invert();
        m_ownerTranslation = p;
        m_ownerRotation = q;
        m_ownerScale = s;
        m_flags |= kCameraViewProjectionDirty;
    }
    // Reached by calls where neither the placement nor the projection changed, which then skip the
    // inversion and the frustum.
    if ((m_flags & kCameraViewProjectionDirty) == 0) return;
    // The view is applied first, then the projection. The normal far plane is used here, so the
    // frustum below ends at m_far and not at the extended distance.
    m_viewProjection = Matrix44::Multiply(m_projection, m_view);
    m_inverseViewProjection = m_viewProjection;
    m_inverseViewProjection.Invert();
    // This is the height of the view at distance 1: the default field of view gives about 0.81. A
    // near-zero height stores 0 as its inverse instead of dividing.
    m_viewHeightFactor = 2.0f * std::tan(m_fieldOfView);
    m_inverseViewHeightFactor = std::fabs(m_viewHeightFactor) < kEpsilon ? 0.0f : 1.0f / m_viewHeightFactor;
    m_frustum.SetFromMatrix(m_viewProjection);
    const int planes[4] = {kFrustumPlaneLeft, kFrustumPlaneRight, kFrustumPlaneTop, kFrustumPlaneBottom};
    for (int i = 0; i < 4; ++i) {
        // SetFromMatrix has just written the planes afresh, so margins do not pile up over
        // repeated rebuilds. Zero and negative margins leave their plane alone, and near and far
        // have none.
        if (m_margins[i] > kEpsilon) m_frustum.planes[planes[i]].d += m_margins[i];
    }
    m_flags &= ~static_cast<uint32_t>(kCameraViewProjectionDirty);
}

// --- Maps ---

void ObjectCameraAttributes::SetRenderMap(GFXRenderMap* map) { AssignResource(m_renderMap, map); }

// The cast holds because the slot is filled by SetRenderMap, by Load asking for the render map
// type, or from another camera's same slot.
GFXRenderMap* ObjectCameraAttributes::GetRenderMap() const { return static_cast<GFXRenderMap*>(m_renderMap); }

// The slot and its kind change together, since the kind is what tells a texture from a pixel map
// in the untyped pointer.
void ObjectCameraAttributes::ReleaseDistortionMap() {
    ReleaseResource(m_distortionMap);
    m_distortionMapKind = kMapTypeUnknown;
}

void ObjectCameraAttributes::SetDistortionMapTexture(GFXTexture* texture) {
    // Setting the same texture again must stop here: the release below could drop its last
    // reference before the slot takes a new one. Null passes on and empties the slot.
    if (m_distortionMapKind == kMapTypeTexture && m_distortionMap == texture && texture != nullptr) return;
    ReleaseDistortionMap();
    if (texture == nullptr) return;
    AssignResource(m_distortionMap, texture);
    m_distortionMapKind = kMapTypeTexture;
}

// The mesh has a slot of its own, so setting it leaves the distortion map in place; null empties
// the slot.
void ObjectCameraAttributes::SetDistortionMesh(GFXMesh* mesh) { AssignResource(m_distortionMesh, mesh); }

GFXMesh* ObjectCameraAttributes::GetDistortionMesh() const { return static_cast<GFXMesh*>(m_distortionMesh); }

void ObjectCameraAttributes::SetDistortionMapPixelMap(GFXPixelMap* pixelMap) {
    if (m_distortionMapKind == kMapTypePixelMap && m_distortionMap == pixelMap && pixelMap != nullptr) return;
    // Texture and pixel map share one slot, so this also drops a texture set earlier.
    ReleaseDistortionMap();
    if (pixelMap == nullptr) return;
    AssignResource(m_distortionMap, pixelMap);
    m_distortionMapKind = kMapTypePixelMap;
}

// --- Occlusion state ---

void ObjectCameraAttributes::ClearOcclusionState() {
    GFXDevice* device = KernelServices::GetGraphicDevice();
    if (device != nullptr) {
        // The queries belong to the device and their ids are kept in this pool, so they must be
        // destroyed before it is cleared. Without a device the ids are simply forgotten.
        for (uint32_t query : m_occlusionQueryPool) device->DestroyOcclusionQuery(query);
    }
    m_occlusionQueryPool.Clear();
    m_occludedObjects.Clear(true);
    m_queriedObjects.Clear(true);
    m_occlusionCandidates.Clear();
    // The counters go back to zero together with the lists, so that no result is still awaited for
    // a query that no longer exists.
    m_occlusionBatchRequested = 0;
    m_occlusionResultsPending = 0;
    m_occlusionNextResult = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
