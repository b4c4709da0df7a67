// The script package "camera": the projection of an object's camera, its frustum tests and point projections,
// the render map it draws into and the post-processing settings the renderer applies to its picture. Every
// function takes an object handle first; a bad handle or an object without camera attributes changes nothing
// and gives the default.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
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
ObjectCameraAttributes* CameraArgument(lua_State* state) {
    Object* object = GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject);
    return object != nullptr && object->HasType(kTypeCamera) ? object->GetCameraAttributes() : nullptr;
}

// The argument as a name qualified by the running model's folders; empty for a missing or empty name.
String ResourceNameArgument(lua_State* state, int index) {
    const char* name = ReadScriptString(state, index);
    if (name == nullptr || name[0] == '\0') return String();
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    return QualifyResourceName(String(name), instance != nullptr ? instance->GetModel() : nullptr);
}

// The screen rotation the device draws with (0 without a device).
int16_t ScreenRotation() {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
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
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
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

void PushVector(lua_State* state, const Vector3& v) {
    lua_pushnumber(state, v.x);
    lua_pushnumber(state, v.y);
    lua_pushnumber(state, v.z);
}

Vector3 VectorArgument(lua_State* state, int index) {
    return Vector3(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1),
                   ReadScriptNumber(state, index + 2));
}

// --- Projection ---

// A value that differs from the stored one (a NaN always does) is stored and marks the projection dirty.
template <float (ObjectCameraAttributes::*Get)() const, void (*Set)(ObjectCameraAttributes&, float)>
int SetProjectionValue(lua_State* state, float scale) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera == nullptr) return 0;
    const float value = ReadScriptNumber(state, 2) * scale;
    if (value != (camera->*Get)()) Set(*camera, value);
    return 0;
}

void StoreFieldOfView(ObjectCameraAttributes& camera, float value) { camera.SetFieldOfView(value); }
void StoreNearDistance(ObjectCameraAttributes& camera, float value) {
    camera.SetDistances(value, camera.GetFarDistance());
}
void StoreFarDistance(ObjectCameraAttributes& camera, float value) {
    camera.SetDistances(camera.GetNearDistance(), value);
}
void StoreAspectRatioScale(ObjectCameraAttributes& camera, float value) { camera.SetAspectRatioScale(value); }

int SetFieldOfView(lua_State* state) {
    return SetProjectionValue<&ObjectCameraAttributes::GetFieldOfView, StoreFieldOfView>(state, kDegreesToRadians);
}
int SetMinViewDistance(lua_State* state) {
    return SetProjectionValue<&ObjectCameraAttributes::GetNearDistance, StoreNearDistance>(state, 1.0f);
}
int SetMaxViewDistance(lua_State* state) {
    return SetProjectionValue<&ObjectCameraAttributes::GetFarDistance, StoreFarDistance>(state, 1.0f);
}
int SetAspectRatioScale(lua_State* state) {
    return SetProjectionValue<&ObjectCameraAttributes::GetAspectRatioScale, StoreAspectRatioScale>(state, 1.0f);
}

template <float (ObjectCameraAttributes::*Get)() const>
int GetProjectionValue(lua_State* state, float scale, float fallback) {
    const ObjectCameraAttributes* camera = CameraArgument(state);
    lua_pushnumber(state, camera != nullptr ? (camera->*Get)() * scale : fallback);
    return 1;
}

int GetFieldOfView(lua_State* state) {
    return GetProjectionValue<&ObjectCameraAttributes::GetFieldOfView>(state, kRadiansToDegrees, 0.0f);
}
int GetMinViewDistance(lua_State* state) {
    return GetProjectionValue<&ObjectCameraAttributes::GetNearDistance>(state, 1.0f, 0.0f);
}
int GetMaxViewDistance(lua_State* state) {
    return GetProjectionValue<&ObjectCameraAttributes::GetFarDistance>(state, 1.0f, 0.0f);
}
int GetAspectRatioScale(lua_State* state) {
    return GetProjectionValue<&ObjectCameraAttributes::GetAspectRatioScale>(state, 1.0f, 1.0f);
}

// camera.setFrustumMargins ( hObject, nLeft, nRight, nTop, nBottom ): used from the next frustum rebuild;
// margins of 0.000001 or less widen nothing.
int SetFrustumMargins(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera != nullptr) {
        camera->SetFrustumMargins(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3), ReadScriptNumber(state, 4),
                                  ReadScriptNumber(state, 5));
    }
    return 0;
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
int IsPointInFrustum(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    bool isInside = false;
    if (camera != nullptr) {
        UpdateCamera(*camera, ScreenRotation());
        isInside = IsWithinPlanes(*camera, VectorArgument(state, 2), 0.0f, false);
    }
    lua_pushboolean(state, isInside ? 1 : 0);
    return 1;
}

// camera.isSphereInFrustum ( hObject, x, y, z, nRadius ): a centre at -nRadius or further behind a plane is
// outside.
int IsSphereInFrustum(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    bool isInside = false;
    if (camera != nullptr) {
        UpdateCamera(*camera, ScreenRotation());
        isInside = IsWithinPlanes(*camera, VectorArgument(state, 2), -ReadScriptNumber(state, 5), true);
    }
    lua_pushboolean(state, isInside ? 1 : 0);
    return 1;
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
int ProjectPoint(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    Vector3 point;
    if (camera != nullptr) {
        const int16_t rotation = ScreenRotation();
        UpdateCamera(*camera, rotation);
        point = camera->GetViewProjection().ProjectPoint(VectorArgument(state, 2));
        TurnByScreenRotation(point, rotation, false);
    }
    PushVector(state, point);
    return 3;
}

// camera.unprojectPoint ( hObject, x, y, z ): the global point of the screen point.
int UnprojectPoint(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    Vector3 point;
    if (camera != nullptr) {
        const int16_t rotation = ScreenRotation();
        UpdateCamera(*camera, rotation);
        point = VectorArgument(state, 2);
        TurnByScreenRotation(point, rotation, true);
        point = camera->GetInverseViewProjection().ProjectPoint(point);
    }
    PushVector(state, point);
    return 3;
}

// --- Render map ---

// camera.setRenderMap ( hObject, sRenderMap ): no name removes the map; a name that finds nothing keeps it.
int SetRenderMap(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera == nullptr) return 0;
    const String name = ResourceNameArgument(state, 2);
    if (name.IsEmpty()) {
        camera->SetRenderMap(nullptr);
        return 0;
    }
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* map = factory != nullptr ? factory->GetResource(kResourceTypeRenderMap, name) : nullptr;
    if (map == nullptr) return 0;
    camera->SetRenderMap(static_cast<GFXRenderMap*>(map));
    map->Release();
    return 0;
}

int GetRenderMapName(lua_State* state) {
    const ObjectCameraAttributes* camera = CameraArgument(state);
    const GFXRenderMap* map = camera != nullptr ? camera->GetRenderMap() : nullptr;
    PushScriptString(state, map != nullptr ? map->GetName() : String());
    return 1;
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
template <float PostProcess::*Field, Bound B>
int SetPostValue(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera == nullptr) return 0;
    const float value = ReadScriptNumber(state, 2);
    if (B == kBoundNone && value != value) return 0;
    camera->GetPostProcess().*Field = Bounded(value, B);
    return 0;
}

template <float PostProcess::*Field>
int GetPostValue(lua_State* state) {
    const ObjectCameraAttributes* camera = CameraArgument(state);
    lua_pushnumber(state, camera != nullptr ? camera->GetPostProcess().*Field : 0.0f);
    return 1;
}

// A pair of float settings, each clamped to [minimum, maximum] (NaN gives the minimum).
template <float PostProcess::*U, float PostProcess::*V>
int SetPostPair(lua_State* state, float minimum, float maximum) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera == nullptr) return 0;
    PostProcess& post = camera->GetPostProcess();
    post.*U = Clamp(ReadScriptNumber(state, 2), minimum, maximum);
    post.*V = Clamp(ReadScriptNumber(state, 3), minimum, maximum);
    return 0;
}

template <typename T, T PostProcess::*U, T PostProcess::*V>
int GetPostPair(lua_State* state) {
    const ObjectCameraAttributes* camera = CameraArgument(state);
    lua_pushnumber(state, camera != nullptr ? camera->GetPostProcess().*U : 0);
    lua_pushnumber(state, camera != nullptr ? camera->GetPostProcess().*V : 0);
    return 2;
}

int SetDistortionMapUVOffset(lua_State* state) {
    return SetPostPair<&PostProcess::distortionMapOffsetU, &PostProcess::distortionMapOffsetV>(state, -kMaxUVOffset,
                                                                                             kMaxUVOffset);
}
int SetDistortionMapUVScale(lua_State* state) {
    return SetPostPair<&PostProcess::distortionMapScaleU, &PostProcess::distortionMapScaleV>(state, 0.0f,
                                                                                           kMaxUVScale);
}

// camera.setDistortionMapAddressingMode ( hObject, kAddressingModeU, kAddressingModeV ): each in a byte.
int SetDistortionMapAddressingMode(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera == nullptr) return 0;
    camera->GetPostProcess().distortionMapAddressingU = static_cast<uint8_t>(ReadScriptInteger(state, 2));
    camera->GetPostProcess().distortionMapAddressingV = static_cast<uint8_t>(ReadScriptInteger(state, 3));
    return 0;
}

// --- Distortion map and mesh ---

// camera.setDistortionMap ( hObject, sMapName, kMapType ): no name removes the map; a texture (kMapTypeTexture)
// or a pixel map (kMapTypePixelMap) of the name replaces it; another type or a name that finds nothing changes
// nothing.
int SetDistortionMap(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera == nullptr) return 0;
    const String name = ResourceNameArgument(state, 2);
    if (name.IsEmpty()) {
        camera->SetDistortionMapTexture(nullptr);
        return 0;
    }
    const int32_t type = ReadScriptInteger(state, 3);
    if (type != kMapTypeTextureArgument && type != kMapTypePixelMapArgument) return 0;
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const uint32_t resourceType = type == kMapTypeTextureArgument ? kResourceTypeTexture : kResourceTypePixelMap;
    Resource* map = factory != nullptr ? factory->GetResource(resourceType, name) : nullptr;
    if (map == nullptr) return 0;
    if (type == kMapTypeTextureArgument) {
        camera->SetDistortionMapTexture(static_cast<GFXTexture*>(map));
    } else {
        camera->SetDistortionMapPixelMap(static_cast<GFXPixelMap*>(map));
    }
    map->Release();
    return 0;
}

// camera.createDistortionMesh ( hObject ): a new empty mesh that the camera holds as its distortion mesh.
int CreateDistortionMesh(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* mesh = camera != nullptr && factory != nullptr ? factory->CreateTemporaryResource(kResourceTypeMesh)
                                                             : nullptr;
    if (mesh == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    camera->SetDistortionMesh(static_cast<GFXMesh*>(mesh));
    mesh->Release();
    PushScriptHandle(state, kAIHandleKindMesh, camera->GetDistortionMesh());
    return 1;
}

int GetDistortionMesh(lua_State* state) {
    const ObjectCameraAttributes* camera = CameraArgument(state);
    PushScriptHandle(state, kAIHandleKindMesh, camera != nullptr ? camera->GetDistortionMesh() : nullptr);
    return 1;
}

int EnableDistortionMesh(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera != nullptr) camera->GetPostProcess().distortionMeshEnabled = ReadScriptBoolean(state, 2) ? 1 : 0;
    return 0;
}

int SetDistortionMeshClearFlag(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera != nullptr) camera->GetPostProcess().distortionMeshClear = ReadScriptBoolean(state, 2) ? 1 : 0;
    return 0;
}

// camera.setDistortionMeshClearColor ( hObject, r, g, b ): each component 0 .. 1 becomes a byte.
int SetDistortionMeshClearColor(lua_State* state) {
    ObjectCameraAttributes* camera = CameraArgument(state);
    if (camera == nullptr) return 0;
    for (int i = 0; i < 3; ++i) {
        camera->GetPostProcess().distortionMeshClearColor[i] =
            static_cast<uint8_t>(SaturatingTruncate(ReadScriptNumber(state, 2 + i) * 255.0f, 0, 255));
    }
    return 0;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;
template <float PostProcess::*Field>
constexpr lua_CFunction SetUnit = Guarded<SetPostValue<Field, kBoundUnit>>;
template <float PostProcess::*Field>
constexpr lua_CFunction SetPositive = Guarded<SetPostValue<Field, kBoundPositive>>;
template <float PostProcess::*Field>
constexpr lua_CFunction SetAsGiven = Guarded<SetPostValue<Field, kBoundNone>>;
template <float PostProcess::*Field>
constexpr lua_CFunction GetPost = Guarded<GetPostValue<Field>>;

const ScriptAPIFunction kFunctions[] = {
    {"setFieldOfView", Guarded<SetFieldOfView>, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", Guarded<GetFieldOfView>, "nAngle", "hObject", "", 0},
    {"setMinViewDistance", Guarded<SetMinViewDistance>, "", "hObject, nDistance", "", 0},
    {"getMinViewDistance", Guarded<GetMinViewDistance>, "nDistance", "hObject", "", 0},
    {"setMaxViewDistance", Guarded<SetMaxViewDistance>, "", "hObject, nDistance", "", 0},
    {"getMaxViewDistance", Guarded<GetMaxViewDistance>, "nDistance", "hObject", "", 0},
    {"projectPoint", Guarded<ProjectPoint>, "x, y, z", "hObject, x, y, z", "", 0},
    {"unprojectPoint", Guarded<UnprojectPoint>, "x, y, z", "hObject, x, y, z", "", 0},
    {"isPointInFrustum", Guarded<IsPointInFrustum>, "bInFrustum", "hObject, x, y, z", "", 0},
    {"isSphereInFrustum", Guarded<IsSphereInFrustum>, "bInFrustum", "hObject, x, y, z, nRadius", "", 0},
    {"setFrustumMargins", Guarded<SetFrustumMargins>, "", "hObject, nLeft, nRight, nTop, nBottom", "", 0},
    {"setRenderMap", Guarded<SetRenderMap>, "", "hObject, sRenderMap", "", 0},
    {"getRenderMapName", Guarded<GetRenderMapName>, "sRenderMap", "hObject", "", 0},
    {"setAspectRatioScale", Guarded<SetAspectRatioScale>, "", "hObject, nValue", "", 0},
    {"getAspectRatioScale", Guarded<GetAspectRatioScale>, "nValue", "hObject", "", 0},
    {"setMotionBlurFactor", SetUnit<&PostProcess::motionBlur>, "", "hObject, nValue", "", 0},
    {"getMotionBlurFactor", GetPost<&PostProcess::motionBlur>, "nValue", "hObject", "", 0},
    {"setVelocityBlurFactor", SetUnit<&PostProcess::velocityBlur>, "", "hObject, nValue", "", 0},
    {"getVelocityBlurFactor", GetPost<&PostProcess::velocityBlur>, "nValue", "hObject", "", 0},
    {"setDepthBlurFactor", SetUnit<&PostProcess::depthBlur>, "", "hObject, nValue", "", 0},
    {"getDepthBlurFactor", GetPost<&PostProcess::depthBlur>, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMin", SetPositive<&PostProcess::depthBlurFocusMin>, "", "hObject, nValue", "", 0},
    {"getDepthBlurFocusRangeMin", GetPost<&PostProcess::depthBlurFocusMin>, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMax", SetPositive<&PostProcess::depthBlurFocusMax>, "", "hObject, nValue", "", 0},
    {"getDepthBlurFocusRangeMax", GetPost<&PostProcess::depthBlurFocusMax>, "nValue", "hObject", "", 0},
    {"setDistortionFactor", SetUnit<&PostProcess::distortion>, "", "hObject, nValue", "", 0},
    {"getDistortionFactor", GetPost<&PostProcess::distortion>, "nValue", "hObject", "", 0},
    {"setDistortionAmplitude", SetUnit<&PostProcess::distortionAmplitude>, "", "hObject, nValue", "", 0},
    {"getDistortionAmplitude", GetPost<&PostProcess::distortionAmplitude>, "nValue", "hObject", "", 0},
    {"setDistortionFrequency", SetAsGiven<&PostProcess::distortionFrequency>, "", "hObject, nValue", "", 0},
    {"getDistortionFrequency", GetPost<&PostProcess::distortionFrequency>, "nValue", "hObject", "", 0},
    {"setDistortionTiling", SetAsGiven<&PostProcess::distortionTiling>, "", "hObject, nValue", "", 0},
    {"getDistortionTiling", GetPost<&PostProcess::distortionTiling>, "nValue", "hObject", "", 0},
    {"setDistortionMapFactor", SetUnit<&PostProcess::distortionMapFactor>, "", "hObject, nValue", "", 0},
    {"getDistortionMapFactor", GetPost<&PostProcess::distortionMapFactor>, "nValue", "hObject", "", 0},
    {"setDistortionMapAmplitude", SetUnit<&PostProcess::distortionMapAmplitude>, "", "hObject, nValue", "", 0},
    {"getDistortionMapAmplitude", GetPost<&PostProcess::distortionMapAmplitude>, "nValue", "hObject", "", 0},
    {"setDistortionMapUVOffset", Guarded<SetDistortionMapUVOffset>, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVOffset",
     Guarded<GetPostPair<float, &PostProcess::distortionMapOffsetU, &PostProcess::distortionMapOffsetV>>, "u, v",
     "hObject", "", 0},
    {"setDistortionMapUVScale", Guarded<SetDistortionMapUVScale>, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVScale",
     Guarded<GetPostPair<float, &PostProcess::distortionMapScaleU, &PostProcess::distortionMapScaleV>>, "u, v",
     "hObject", "", 0},
    {"setDistortionMapAddressingMode", Guarded<SetDistortionMapAddressingMode>, "",
     "hObject, kAddressingModeU, kAddressingModeV", "", 0},
    {"getDistortionMapAddressingMode",
     Guarded<GetPostPair<uint8_t, &PostProcess::distortionMapAddressingU, &PostProcess::distortionMapAddressingV>>,
     "kAddressingModeU, kAddressingModeV", "hObject", "", 0},
    {"setDistortionMap", Guarded<SetDistortionMap>, "", "hObject, sMapName, kMapType", "", 0},
    {"createDistortionMesh", Guarded<CreateDistortionMesh>, "hMesh", "hObject", "", 0},
    {"getDistortionMesh", Guarded<GetDistortionMesh>, "hMesh", "hObject", "", 0},
    {"enableDistortionMesh", Guarded<EnableDistortionMesh>, "", "hObject, bEnable", "", 0},
    {"setDistortionMeshClearFlag", Guarded<SetDistortionMeshClearFlag>, "", "hObject, bClear", "", 0},
    {"setDistortionMeshClearColor", Guarded<SetDistortionMeshClearColor>, "", "hObject, r, g, b", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kMapTypeUnknown", Q3VX::AIVariable::Number(0.0f), 0},
    {"kMapTypeTexture", Q3VX::AIVariable::Number(1.0f), 0},
    {"kMapTypePixelMap", Q3VX::AIVariable::Number(5.0f), 0},
    {"kAddressingModeClamp", Q3VX::AIVariable::Number(1.0f), 0},
    {"kAddressingModeRepeat", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Camera::AIScriptAPI_Camera() : StaticScriptAPIPackage("camera", kFunctions, kConstants) {}

AIScriptAPI_Camera& AIScriptAPI_Camera::GetInstance() {
    static AIScriptAPI_Camera instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
