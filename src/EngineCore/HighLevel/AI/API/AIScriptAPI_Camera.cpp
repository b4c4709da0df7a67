// The script package "camera": the projection of an object's camera, its frustum tests and point projections,
// the render map it draws into and the post-processing settings the renderer applies to its picture. Every
// function takes an object handle first; a bad handle or an object without camera attributes changes nothing
// and gives the default. Each function that plug-ins reach too is one body over the call (ObjectPackage's
// ScriptCall and NativeCall), so the native of a slot does what the script function of its name does.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Bounds of the distortion map's texture coordinate offset and scale.
constexpr float kMaxUVOffset = 64.0f;
constexpr float kMaxUVScale = 64.0f;
// Values of the map type argument of setDistortionMap.
constexpr int32_t kMapTypeTextureArgument = 1;
constexpr int32_t kMapTypePixelMapArgument = 5;

// The camera attributes of the object of argument 1, or null.
template <class Call>
ObjectCameraAttributes* CameraOf(const Call& call) {
    Object* object = call.GetObject(1);
    return object != nullptr && object->HasType(kTypeCamera) ? object->GetCameraAttributes() : nullptr;
}

// The screen rotation the device draws with (0 without a device).
int16_t ScreenRotation() {
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    return device != nullptr ? device->GetViewportRotation() : 0;
}

// Brings the projection, the view-projection and the frustum up to date for the view the camera draws into:
// its render map (aspect 1), else the device's current render target; without a target of some size the
// projection is left as it is (the view and frustum still follow the owner).
void UpdateCamera(ObjectCameraAttributes& camera, int16_t rotation) {
    if (camera.GetRenderMap() != nullptr) {
        camera.UpdateProjection(1.0f, rotation);
        return;
    }
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    const GFXRenderTarget* target = device != nullptr ? device->GetRenderTarget() : nullptr;
    const float width = target != nullptr ? target->GetWidth() : 0.0f;
    const float height = target != nullptr ? target->GetHeight() : 0.0f;
    const float viewportWidth = target != nullptr ? target->GetViewport()[2] : 0.0f;
    const float viewportHeight = target != nullptr ? target->GetViewport()[3] : 0.0f;
    if (width == 0.0f || height == 0.0f || !(viewportWidth >= 0.001f)) {
        camera.OnTransformChanged();
        return;
    }
    const float correction = device->GetPixelAspectRatio();
    const float aspect = (height * viewportHeight) / (viewportWidth * width) / (correction != 0.0f ? correction : 1.0f);
    camera.UpdateProjection(aspect, rotation);
}

// --- Projection ---

// The lens rule: a value that differs from the stored one (a NaN always does) is stored and marks the projection
// and the frustum for a rebuild; an equal one changes nothing.
template <float (ObjectCameraAttributes::*Get)() const, void (*Set)(ObjectCameraAttributes&, float), class Call>
int SetProjectionValue(Call& call, float scale) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNothing();
    const float value = call.Number(2) * scale;
    if (value != (camera->*Get)()) Set(*camera, value);
    return call.ReturnNothing();
}

void StoreFieldOfView(ObjectCameraAttributes& camera, float value) { camera.SetFieldOfView(value); }
void StoreNearDistance(ObjectCameraAttributes& camera, float value) {
    camera.SetDistances(value, camera.GetFarDistance());
}
void StoreFarDistance(ObjectCameraAttributes& camera, float value) {
    camera.SetDistances(camera.GetNearDistance(), value);
}
void StoreAspectRatioScale(ObjectCameraAttributes& camera, float value) { camera.SetAspectRatioScale(value); }

// camera.setFieldOfView ( hObject, nAngle ): degrees.
template <class Call>
int SetFieldOfView(Call& call) {
    return SetProjectionValue<&ObjectCameraAttributes::GetFieldOfView, StoreFieldOfView>(call, kDegreesToRadians);
}
template <class Call>
int SetMinViewDistance(Call& call) {
    return SetProjectionValue<&ObjectCameraAttributes::GetNearDistance, StoreNearDistance>(call, 1.0f);
}
template <class Call>
int SetMaxViewDistance(Call& call) {
    return SetProjectionValue<&ObjectCameraAttributes::GetFarDistance, StoreFarDistance>(call, 1.0f);
}
template <class Call>
int SetAspectRatioScale(Call& call) {
    return SetProjectionValue<&ObjectCameraAttributes::GetAspectRatioScale, StoreAspectRatioScale>(call, 1.0f);
}

template <float (ObjectCameraAttributes::*Get)() const, class Call>
int GetProjectionValue(Call& call, float scale, float fallback) {
    const ObjectCameraAttributes* camera = CameraOf(call);
    return call.ReturnNumber(camera != nullptr ? (camera->*Get)() * scale : fallback);
}

template <class Call>
int GetFieldOfView(Call& call) {
    return GetProjectionValue<&ObjectCameraAttributes::GetFieldOfView>(call, kRadiansToDegrees, 0.0f);
}
template <class Call>
int GetMinViewDistance(Call& call) {
    return GetProjectionValue<&ObjectCameraAttributes::GetNearDistance>(call, 1.0f, 0.0f);
}
template <class Call>
int GetMaxViewDistance(Call& call) {
    return GetProjectionValue<&ObjectCameraAttributes::GetFarDistance>(call, 1.0f, 0.0f);
}
// Without a camera: 1, the scale that changes nothing.
template <class Call>
int GetAspectRatioScale(Call& call) {
    return GetProjectionValue<&ObjectCameraAttributes::GetAspectRatioScale>(call, 1.0f, 1.0f);
}

// camera.setFrustumMargins ( hObject, nLeft, nRight, nTop, nBottom ): used from the next frustum rebuild;
// margins of 0.000001 or less widen nothing.
template <class Call>
int SetFrustumMargins(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera != nullptr) camera->SetFrustumMargins(call.Number(2), call.Number(3), call.Number(4), call.Number(5));
    return call.ReturnNothing();
}

// --- Frustum tests and projections ---

// Whether the point lies at `minimum` or more (strictly more when `strict`) on the inner side of all six
// planes; a NaN distance is outside.
bool IsWithinPlanes(const ObjectCameraAttributes& camera, const Vector3& point, float minimum, bool strict) {
    for (const Plane& plane : camera.GetFrustum().planes) {
        const float value = plane.GetDistance(point);
        if (strict ? !(value > minimum) : !(value >= minimum)) return false;
    }
    return true;
}

// camera.isPointInFrustum ( hObject, x, y, z ): a point on a plane is inside.
template <class Call>
int IsPointInFrustum(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnBoolean(false);
    UpdateCamera(*camera, ScreenRotation());
    return call.ReturnBoolean(IsWithinPlanes(*camera, call.Vector(2), 0.0f, false));
}

// camera.isSphereInFrustum ( hObject, x, y, z, nRadius ): a centre at -nRadius or further behind a plane is
// outside, so a sphere of radius 0 on a plane is outside where its centre alone is inside.
template <class Call>
int IsSphereInFrustum(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnBoolean(false);
    UpdateCamera(*camera, ScreenRotation());
    return call.ReturnBoolean(IsWithinPlanes(*camera, call.Vector(2), -call.Number(5), true));
}

// (x, y) turned as the screen is: 90 gives (-y, x), 180 (-x, -y), -90 (y, -x); back undoes it.
void TurnByScreenRotation(Vector3& v, int16_t rotation, bool back) {
    const float x = v.x;
    const float y = v.y;
    if (rotation == 180) {
        v.x = -x;
        v.y = -y;
    } else if ((rotation == 90 && !back) || (rotation == -90 && back)) {
        v.x = -y;
        v.y = x;
    } else if ((rotation == -90 && !back) || (rotation == 90 && back)) {
        v.x = y;
        v.y = -x;
    }
}

// camera.projectPoint ( hObject, x, y, z ): the global point on the screen, x and y in -1 .. 1 and z in
// -1 (near) .. 1 (far) inside the view.
template <class Call>
int ProjectPoint(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f);
    const int16_t rotation = ScreenRotation();
    UpdateCamera(*camera, rotation);
    Vector3 point = camera->GetViewProjection().ProjectPoint(call.Vector(2));
    TurnByScreenRotation(point, rotation, false);
    return call.ReturnVector(point);
}

// camera.unprojectPoint ( hObject, x, y, z ): the global point of the screen point.
template <class Call>
int UnprojectPoint(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f);
    const int16_t rotation = ScreenRotation();
    UpdateCamera(*camera, rotation);
    Vector3 point = call.Vector(2);
    TurnByScreenRotation(point, rotation, true);
    return call.ReturnVector(camera->GetInverseViewProjection().ProjectPoint(point));
}

// --- Render map ---

// camera.setRenderMap ( hObject, sRenderMap ): no name removes the map; a name that finds nothing keeps it. A name
// without '/' lies in the running model's folders.
template <class Call>
int SetRenderMap(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNothing();
    const char* name = call.Text(2);
    if (!ShapePackage::IsName(name)) {
        camera->SetRenderMap(nullptr);
        return call.ReturnNothing();
    }
    Resource* map = ShapePackage::GetNamedResource(kResourceTypeRenderMap, name);
    if (map == nullptr) return call.ReturnNothing();
    camera->SetRenderMap(static_cast<GFXRenderMap*>(map));
    map->Release();
    return call.ReturnNothing();
}

template <class Call>
int GetRenderMapName(Call& call) {
    const ObjectCameraAttributes* camera = CameraOf(call);
    const GFXRenderMap* map = camera != nullptr ? camera->GetRenderMap() : nullptr;
    return call.ReturnString(map != nullptr ? map->GetName() : String());
}

// --- Post-processing ---

typedef ObjectCameraAttributes::PostProcess PostProcess;

// How a setter bounds its value before storing it.
enum Bound { kBoundUnit, kBoundPositive, kBoundNone };

float Bounded(float value, Bound bound) {
    switch (bound) {
        case kBoundUnit: return Clamp(value, 0.0f, 1.0f);
        case kBoundPositive: return value >= 0.0f ? value : 0.0f;  // NaN gives 0
        default: return value;
    }
}

// One float setting: the setter stores the bounded value; an unbounded one ignores NaN, which the renderer
// would carry into every pixel of the picture.
template <float PostProcess::*Field, Bound B, class Call>
int SetPostValue(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    const float value = call.Number(2);
    if (camera == nullptr || (B == kBoundNone && value != value)) return call.ReturnNothing();
    camera->GetPostProcess().*Field = Bounded(value, B);
    return call.ReturnNothing();
}

template <float PostProcess::*Field, class Call>
int GetPostValue(Call& call) {
    const ObjectCameraAttributes* camera = CameraOf(call);
    return call.ReturnNumber(camera != nullptr ? camera->GetPostProcess().*Field : 0.0f);
}

// A pair of float settings, each clamped to [minimum, maximum] (NaN gives the minimum).
template <float PostProcess::*U, float PostProcess::*V, class Call>
int SetPostPair(Call& call, float minimum, float maximum) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNothing();
    PostProcess& post = camera->GetPostProcess();
    post.*U = Clamp(call.Number(2), minimum, maximum);
    post.*V = Clamp(call.Number(3), minimum, maximum);
    return call.ReturnNothing();
}

// Both of a pair; 0, 0 without a camera.
template <typename T, T PostProcess::*U, T PostProcess::*V, class Call>
int GetPostPair(Call& call) {
    const ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNumbers(0.0f, 0.0f);
    return call.ReturnNumbers(camera->GetPostProcess().*U, camera->GetPostProcess().*V);
}

template <class Call>
int SetDistortionMapUVOffset(Call& call) {
    return SetPostPair<&PostProcess::distortionMapOffsetU, &PostProcess::distortionMapOffsetV>(call, -kMaxUVOffset,
                                                                                            kMaxUVOffset);
}
template <class Call>
int SetDistortionMapUVScale(Call& call) {
    return SetPostPair<&PostProcess::distortionMapScaleU, &PostProcess::distortionMapScaleV>(call, 0.0f, kMaxUVScale);
}

// camera.setDistortionMapAddressingMode ( hObject, kAddressingModeU, kAddressingModeV ): the low 8 bits of each,
// unchecked.
template <class Call>
int SetDistortionMapAddressingMode(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNothing();
    camera->GetPostProcess().distortionMapAddressingU = static_cast<uint8_t>(call.Integer(2));
    camera->GetPostProcess().distortionMapAddressingV = static_cast<uint8_t>(call.Integer(3));
    return call.ReturnNothing();
}

// --- Distortion map and mesh ---

// camera.setDistortionMap ( hObject, sMapName, kMapType ): no name removes the map whatever the type; a texture
// (kMapTypeTexture) or a pixel map (kMapTypePixelMap) of the name replaces it, the type told by the low 8 bits of
// its integer (257 is a texture); another type or a name that finds nothing changes nothing.
template <class Call>
int SetDistortionMap(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNothing();
    const char* name = call.Text(2);
    if (!ShapePackage::IsName(name)) {
        camera->SetDistortionMapTexture(nullptr);
        return call.ReturnNothing();
    }
    const uint8_t type = static_cast<uint8_t>(call.Integer(3));
    if (type != kMapTypeTextureArgument && type != kMapTypePixelMapArgument) return call.ReturnNothing();
    const uint32_t resourceType = type == kMapTypeTextureArgument ? kResourceTypeTexture : kResourceTypePixelMap;
    Resource* map = ShapePackage::GetNamedResource(resourceType, name);
    if (map == nullptr) return call.ReturnNothing();
    if (type == kMapTypeTextureArgument) {
        camera->SetDistortionMapTexture(static_cast<GFXTexture*>(map));
    } else {
        camera->SetDistortionMapPixelMap(static_cast<GFXPixelMap*>(map));
    }
    map->Release();
    return call.ReturnNothing();
}

// Makes the mesh the camera's distortion mesh. When that frees the mesh it replaces, the handles on the old mesh
// are made bad first, so that none of them reaches freed memory.
void ReplaceDistortionMesh(ObjectCameraAttributes& camera, GFXMesh* mesh) {
    GFXMesh* replaced = camera.GetDistortionMesh();
    AIEngine* engine = AIEngine::GetCurrent();
    if (replaced != nullptr && replaced != mesh && replaced->GetReferenceCount() == 1 && engine != nullptr) {
        engine->ForgetHandleObject(replaced);
    }
    camera.SetDistortionMesh(mesh);
}

// camera.createDistortionMesh ( hObject ): a new empty mesh that the camera holds as its distortion mesh, in place
// of the one it held.
template <class Call>
int CreateDistortionMesh(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    ResourceFactory* factory = GetResourceFactory();
    Resource* mesh = camera != nullptr && factory != nullptr ? factory->CreateTemporaryResource(kResourceTypeMesh)
                                                             : nullptr;
    if (mesh == nullptr) return call.ReturnNil();
    ReplaceDistortionMesh(*camera, static_cast<GFXMesh*>(mesh));
    mesh->Release();
    return call.ReturnHandle(kAIHandleKindMesh, camera->GetDistortionMesh());
}

// camera.getDistortionMesh ( hObject ): a new handle per call; nil without a mesh.
template <class Call>
int GetDistortionMesh(Call& call) {
    const ObjectCameraAttributes* camera = CameraOf(call);
    return call.ReturnHandle(kAIHandleKindMesh, camera != nullptr ? camera->GetDistortionMesh() : nullptr);
}

template <class Call>
int EnableDistortionMesh(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera != nullptr) camera->GetPostProcess().distortionMeshEnabled = call.Boolean(2) ? 1 : 0;
    return call.ReturnNothing();
}

template <class Call>
int SetDistortionMeshClearFlag(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera != nullptr) camera->GetPostProcess().distortionMeshClear = call.Boolean(2) ? 1 : 0;
    return call.ReturnNothing();
}

// camera.setDistortionMeshClearColor ( hObject, r, g, b ): each component 0 .. 1 becomes a byte (x 255 held
// inside 0 .. 255, truncated toward zero).
template <class Call>
int SetDistortionMeshClearColor(Call& call) {
    ObjectCameraAttributes* camera = CameraOf(call);
    if (camera == nullptr) return call.ReturnNothing();
    for (int i = 0; i < 3; ++i) {
        camera->GetPostProcess().distortionMeshClearColor[i] =
            static_cast<uint8_t>(SaturatingTruncate(call.Number(2 + i) * 255.0f, 0, 255));
    }
    return call.ReturnNothing();
}

template <float PostProcess::*Field, class Call>
constexpr auto SetUnit = SetPostValue<Field, kBoundUnit, Call>;
template <float PostProcess::*Field, class Call>
constexpr auto SetPositive = SetPostValue<Field, kBoundPositive, Call>;
template <float PostProcess::*Field, class Call>
constexpr auto SetAsGiven = SetPostValue<Field, kBoundNone, Call>;
template <class Call>
constexpr auto GetUVOffset = GetPostPair<float, &PostProcess::distortionMapOffsetU, &PostProcess::distortionMapOffsetV, Call>;
template <class Call>
constexpr auto GetUVScale = GetPostPair<float, &PostProcess::distortionMapScaleU, &PostProcess::distortionMapScaleV, Call>;
template <class Call>
constexpr auto GetAddressingMode =
    GetPostPair<uint8_t, &PostProcess::distortionMapAddressingU, &PostProcess::distortionMapAddressingV, Call>;

using S = ScriptCall;
using P = PostProcess;

const ScriptAPIFunction kCameraFunctions[] = {
    {"setFieldOfView", Shared<SetFieldOfView<S>>, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", Shared<GetFieldOfView<S>>, "nAngle", "hObject", "", 0},
    {"setMinViewDistance", Shared<SetMinViewDistance<S>>, "", "hObject, nDistance", "", 0},
    {"getMinViewDistance", Shared<GetMinViewDistance<S>>, "nDistance", "hObject", "", 0},
    {"setMaxViewDistance", Shared<SetMaxViewDistance<S>>, "", "hObject, nDistance", "", 0},
    {"getMaxViewDistance", Shared<GetMaxViewDistance<S>>, "nDistance", "hObject", "", 0},
    {"projectPoint", Shared<ProjectPoint<S>>, "x, y, z", "hObject, x, y, z", "", 0},
    {"unprojectPoint", Shared<UnprojectPoint<S>>, "x, y, z", "hObject, x, y, z", "", 0},
    {"isPointInFrustum", Shared<IsPointInFrustum<S>>, "bInFrustum", "hObject, x, y, z", "", 0},
    {"isSphereInFrustum", Shared<IsSphereInFrustum<S>>, "bInFrustum", "hObject, x, y, z, nRadius", "", 0},
    {"setFrustumMargins", Shared<SetFrustumMargins<S>>, "", "hObject, nLeft, nRight, nTop, nBottom", "", 0},
    {"setRenderMap", Shared<SetRenderMap<S>>, "", "hObject, sRenderMap", "", 0},
    {"getRenderMapName", Shared<GetRenderMapName<S>>, "sRenderMap", "hObject", "", 0},
    {"setAspectRatioScale", Shared<SetAspectRatioScale<S>>, "", "hObject, nValue", "", 0},
    {"getAspectRatioScale", Shared<GetAspectRatioScale<S>>, "nValue", "hObject", "", 0},
    {"setMotionBlurFactor", Shared<SetUnit<&P::motionBlur, S>>, "", "hObject, nValue", "", 0},
    {"getMotionBlurFactor", Shared<GetPostValue<&P::motionBlur, S>>, "nValue", "hObject", "", 0},
    {"setVelocityBlurFactor", Shared<SetUnit<&P::velocityBlur, S>>, "", "hObject, nValue", "", 0},
    {"getVelocityBlurFactor", Shared<GetPostValue<&P::velocityBlur, S>>, "nValue", "hObject", "", 0},
    {"setDepthBlurFactor", Shared<SetUnit<&P::depthBlur, S>>, "", "hObject, nValue", "", 0},
    {"getDepthBlurFactor", Shared<GetPostValue<&P::depthBlur, S>>, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMin", Shared<SetPositive<&P::depthBlurFocusMin, S>>, "", "hObject, nValue", "", 0},
    {"getDepthBlurFocusRangeMin", Shared<GetPostValue<&P::depthBlurFocusMin, S>>, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMax", Shared<SetPositive<&P::depthBlurFocusMax, S>>, "", "hObject, nValue", "", 0},
    {"getDepthBlurFocusRangeMax", Shared<GetPostValue<&P::depthBlurFocusMax, S>>, "nValue", "hObject", "", 0},
    {"setDistortionFactor", Shared<SetUnit<&P::distortion, S>>, "", "hObject, nValue", "", 0},
    {"getDistortionFactor", Shared<GetPostValue<&P::distortion, S>>, "nValue", "hObject", "", 0},
    {"setDistortionAmplitude", Shared<SetUnit<&P::distortionAmplitude, S>>, "", "hObject, nValue", "", 0},
    {"getDistortionAmplitude", Shared<GetPostValue<&P::distortionAmplitude, S>>, "nValue", "hObject", "", 0},
    {"setDistortionFrequency", Shared<SetAsGiven<&P::distortionFrequency, S>>, "", "hObject, nValue", "", 0},
    {"getDistortionFrequency", Shared<GetPostValue<&P::distortionFrequency, S>>, "nValue", "hObject", "", 0},
    {"setDistortionTiling", Shared<SetAsGiven<&P::distortionTiling, S>>, "", "hObject, nValue", "", 0},
    {"getDistortionTiling", Shared<GetPostValue<&P::distortionTiling, S>>, "nValue", "hObject", "", 0},
    {"setDistortionMapFactor", Shared<SetUnit<&P::distortionMapFactor, S>>, "", "hObject, nValue", "", 0},
    {"getDistortionMapFactor", Shared<GetPostValue<&P::distortionMapFactor, S>>, "nValue", "hObject", "", 0},
    {"setDistortionMapAmplitude", Shared<SetUnit<&P::distortionMapAmplitude, S>>, "", "hObject, nValue", "", 0},
    {"getDistortionMapAmplitude", Shared<GetPostValue<&P::distortionMapAmplitude, S>>, "nValue", "hObject", "", 0},
    {"setDistortionMapUVOffset", Shared<SetDistortionMapUVOffset<S>>, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVOffset", Shared<GetUVOffset<S>>, "u, v", "hObject", "", 0},
    {"setDistortionMapUVScale", Shared<SetDistortionMapUVScale<S>>, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVScale", Shared<GetUVScale<S>>, "u, v", "hObject", "", 0},
    {"setDistortionMapAddressingMode", Shared<SetDistortionMapAddressingMode<S>>, "",
     "hObject, kAddressingModeU, kAddressingModeV", "", 0},
    {"getDistortionMapAddressingMode", Shared<GetAddressingMode<S>>, "kAddressingModeU, kAddressingModeV", "hObject",
     "", 0},
    {"setDistortionMap", Shared<SetDistortionMap<S>>, "", "hObject, sMapName, kMapType", "", 0},
    {"createDistortionMesh", Shared<CreateDistortionMesh<S>>, "hMesh", "hObject", "", 0},
    {"getDistortionMesh", Shared<GetDistortionMesh<S>>, "hMesh", "hObject", "", 0},
    {"enableDistortionMesh", Shared<EnableDistortionMesh<S>>, "", "hObject, bEnable", "", 0},
    {"setDistortionMeshClearFlag", Shared<SetDistortionMeshClearFlag<S>>, "", "hObject, bClear", "", 0},
    {"setDistortionMeshClearColor", Shared<SetDistortionMeshClearColor<S>>, "", "hObject, r, g, b", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kCameraConstants[] = {
    {"kMapTypeUnknown", Q3VX::AIVariable::Number(0.0f), 0},
    {"kMapTypeTexture", Q3VX::AIVariable::Number(1.0f), 0},
    {"kMapTypePixelMap", Q3VX::AIVariable::Number(5.0f), 0},
    {"kAddressingModeClamp", Q3VX::AIVariable::Number(1.0f), 0},
    {"kAddressingModeRepeat", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

using N = NativeCall;

// The natives by slot: each runs the body of its script function of the same name.
const ScriptAPINative kCameraNatives[] = {
    {AISlot::kCameraSetFieldOfView, Native<SetFieldOfView<N>>},
    {AISlot::kCameraGetFieldOfView, Native<GetFieldOfView<N>>},
    {AISlot::kCameraSetMinViewDistance, Native<SetMinViewDistance<N>>},
    {AISlot::kCameraGetMinViewDistance, Native<GetMinViewDistance<N>>},
    {AISlot::kCameraSetMaxViewDistance, Native<SetMaxViewDistance<N>>},
    {AISlot::kCameraGetMaxViewDistance, Native<GetMaxViewDistance<N>>},
    {AISlot::kCameraProjectPoint, Native<ProjectPoint<N>>},
    {AISlot::kCameraUnprojectPoint, Native<UnprojectPoint<N>>},
    {AISlot::kCameraIsPointInFrustum, Native<IsPointInFrustum<N>>},
    {AISlot::kCameraIsSphereInFrustum, Native<IsSphereInFrustum<N>>},
    {AISlot::kCameraSetAspectRatioScale, Native<SetAspectRatioScale<N>>},
    {AISlot::kCameraGetAspectRatioScale, Native<GetAspectRatioScale<N>>},
    {AISlot::kCameraSetMotionBlurFactor, Native<SetUnit<&P::motionBlur, N>>},
    {AISlot::kCameraGetMotionBlurFactor, Native<GetPostValue<&P::motionBlur, N>>},
    {AISlot::kCameraSetVelocityBlurFactor, Native<SetUnit<&P::velocityBlur, N>>},
    {AISlot::kCameraGetVelocityBlurFactor, Native<GetPostValue<&P::velocityBlur, N>>},
    {AISlot::kCameraSetDepthBlurFactor, Native<SetUnit<&P::depthBlur, N>>},
    {AISlot::kCameraGetDepthBlurFactor, Native<GetPostValue<&P::depthBlur, N>>},
    {AISlot::kCameraSetDepthBlurFocusRangeMin, Native<SetPositive<&P::depthBlurFocusMin, N>>},
    {AISlot::kCameraGetDepthBlurFocusRangeMin, Native<GetPostValue<&P::depthBlurFocusMin, N>>},
    {AISlot::kCameraSetDepthBlurFocusRangeMax, Native<SetPositive<&P::depthBlurFocusMax, N>>},
    {AISlot::kCameraGetDepthBlurFocusRangeMax, Native<GetPostValue<&P::depthBlurFocusMax, N>>},
    {AISlot::kCameraSetDistortionFactor, Native<SetUnit<&P::distortion, N>>},
    {AISlot::kCameraGetDistortionFactor, Native<GetPostValue<&P::distortion, N>>},
    {AISlot::kCameraSetDistortionAmplitude, Native<SetUnit<&P::distortionAmplitude, N>>},
    {AISlot::kCameraGetDistortionAmplitude, Native<GetPostValue<&P::distortionAmplitude, N>>},
    {AISlot::kCameraSetDistortionFrequency, Native<SetAsGiven<&P::distortionFrequency, N>>},
    {AISlot::kCameraGetDistortionFrequency, Native<GetPostValue<&P::distortionFrequency, N>>},
    {AISlot::kCameraSetDistortionTiling, Native<SetAsGiven<&P::distortionTiling, N>>},
    {AISlot::kCameraGetDistortionTiling, Native<GetPostValue<&P::distortionTiling, N>>},
    {AISlot::kCameraSetDistortionMapFactor, Native<SetUnit<&P::distortionMapFactor, N>>},
    {AISlot::kCameraGetDistortionMapFactor, Native<GetPostValue<&P::distortionMapFactor, N>>},
    {AISlot::kCameraSetDistortionMapAmplitude, Native<SetUnit<&P::distortionMapAmplitude, N>>},
    {AISlot::kCameraGetDistortionMapAmplitude, Native<GetPostValue<&P::distortionMapAmplitude, N>>},
    {AISlot::kCameraSetDistortionMapUVOffset, Native<SetDistortionMapUVOffset<N>>},
    {AISlot::kCameraGetDistortionMapUVOffset, Native<GetUVOffset<N>>},
    {AISlot::kCameraSetDistortionMapUVScale, Native<SetDistortionMapUVScale<N>>},
    {AISlot::kCameraGetDistortionMapUVScale, Native<GetUVScale<N>>},
    {AISlot::kCameraSetDistortionMap, Native<SetDistortionMap<N>>},
    {AISlot::kCameraSetDistortionMapAddressingMode, Native<SetDistortionMapAddressingMode<N>>},
    {AISlot::kCameraGetDistortionMapAddressingMode, Native<GetAddressingMode<N>>},
    {AISlot::kCameraCreateDistortionMesh, Native<CreateDistortionMesh<N>>},
    {AISlot::kCameraGetDistortionMesh, Native<GetDistortionMesh<N>>},
    {AISlot::kCameraEnableDistortionMesh, Native<EnableDistortionMesh<N>>},
    {AISlot::kCameraSetDistortionMeshClearFlag, Native<SetDistortionMeshClearFlag<N>>},
    {AISlot::kCameraSetDistortionMeshClearColor, Native<SetDistortionMeshClearColor<N>>},
    {AISlot::kCameraSetFrustumMargins, Native<SetFrustumMargins<N>>},
    {AISlot::kCameraSetRenderMap, Native<SetRenderMap<N>>},
    {AISlot::kCameraGetRenderMapName, Native<GetRenderMapName<N>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Camera::AIScriptAPI_Camera()
    : StaticScriptAPIPackage("camera", kCameraFunctions, kCameraConstants, kCameraNatives) {}

AIScriptAPI_Camera& AIScriptAPI_Camera::GetInstance() {
    static AIScriptAPI_Camera instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
