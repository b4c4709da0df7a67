// The script package "projector": the map, colour, opacity, field of view, clip distances and clip mask bits of an
// object's projector, and play, pause and stop of a projected movie. The functions convert script values and
// call the projector attributes, which clamp and rebuild the projection; the renderer reads them at its next
// draw. A bad handle or an object that is not a projector changes nothing and gives the default. Each function
// that plug-ins reach too is one body over the call (ObjectPackage's ScriptCall and NativeCall), so the native
// of a slot does what the script function of its name does.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// Map kinds as scripts and the projector name them.
enum : uint8_t {
    kMapNone = 0,
    kMapTexture = 1,
    kMapTextureClip = 2,
    kMapRenderMap = 3,
    kMapMovie = 4,
    kMapPixelMap = 5,
};

// The projector of the object of argument 1, or null.
template <class Call>
ObjectProjectorAttributes* ProjectorOf(const Call& call) {
    Object* object = call.GetObject(1);
    return object != nullptr && object->HasType(kTypeProjector) ? object->GetProjectorAttributes() : nullptr;
}

// The projected movie, or null when the map is not a movie.
template <class Call>
MOVMovie* MovieOf(const Call& call) {
    const ObjectProjectorAttributes* projector = ProjectorOf(call);
    if (projector == nullptr || projector->GetMapKind() != kMapMovie || projector->GetMap() == nullptr) {
        return nullptr;
    }
    return static_cast<MOVMovie*>(projector->GetMap());
}

// projector.setColor ( hObject, nRed, nGreen, nBlue ): each 0 .. 1 becomes a byte held inside 0 .. 255; the
// opacity byte stays.
template <class Call>
int SetColor(Call& call) {
    ObjectProjectorAttributes* projector = ProjectorOf(call);
    if (projector != nullptr) {
        projector->SetColor(PackClampedColor(call.Number(2), call.Number(3), call.Number(4), projector->GetColor()));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetColor(Call& call) {
    const ObjectProjectorAttributes* projector = ProjectorOf(call);
    const uint32_t color = projector != nullptr ? projector->GetColor() : 0u;
    return call.ReturnNumbers(UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                              UnpackColorComponent(color, 8));
}

// projector.setOpacity ( hObject, nOpacity ): the low byte of the colour.
template <class Call>
int SetOpacity(Call& call) {
    ObjectProjectorAttributes* projector = ProjectorOf(call);
    if (projector != nullptr) {
        projector->SetColor((projector->GetColor() & ~0xFFu) | PackColorComponent(call.Number(2)));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetOpacity(Call& call) {
    const ObjectProjectorAttributes* projector = ProjectorOf(call);
    return call.ReturnNumber(projector != nullptr ? UnpackColorComponent(projector->GetColor(), 0) : 0.0f);
}

// projector.setFieldOfView ( hObject, nAngle ): degrees; the projector holds it inside 0.001 .. 2 pi radians.
template <class Call>
int SetFieldOfView(Call& call) {
    ObjectProjectorAttributes* projector = ProjectorOf(call);
    if (projector != nullptr) projector->SetFieldOfView(call.Number(2) * kDegreesToRadians);
    return call.ReturnNothing();
}

template <class Call>
int GetFieldOfView(Call& call) {
    const ObjectProjectorAttributes* projector = ProjectorOf(call);
    return call.ReturnNumber(projector != nullptr ? projector->GetFieldOfView() * kRadiansToDegrees : 0.0f);
}

template <void (ObjectProjectorAttributes::*Setter)(float), class Call>
int SetDistance(Call& call) {
    ObjectProjectorAttributes* projector = ProjectorOf(call);
    if (projector != nullptr) (projector->*Setter)(call.Number(2));
    return call.ReturnNothing();
}

template <float (ObjectProjectorAttributes::*Getter)() const, class Call>
int GetDistance(Call& call) {
    const ObjectProjectorAttributes* projector = ProjectorOf(call);
    return call.ReturnNumber(projector != nullptr ? (projector->*Getter)() : 0.0f);
}

// projector.setMap ( hObject, kMapName, sMapType ): argument 2 is the name and 3 the kind, whatever the texts
// say. No name clears the map whatever the kind; a kind outside 1 to 5 (its low 8 bits: 257 is 1), or a name no
// resource of the kind answers to, changes nothing.
template <class Call>
int SetMap(Call& call) {
    ObjectProjectorAttributes* projector = ProjectorOf(call);
    if (projector == nullptr) return call.ReturnNothing();
    const char* name = call.Text(2);
    if (!ShapePackage::IsName(name)) {
        projector->ClearMap();
        return call.ReturnNothing();
    }
    const uint8_t kind = static_cast<uint8_t>(call.Integer(3));
    const uint32_t type = ShapePackage::ResourceTypeOfKind(kind);
    if (type == 0) return call.ReturnNothing();
    Resource* resource = ShapePackage::GetNamedResource(type, name);
    if (resource == nullptr) return call.ReturnNothing();
    switch (kind) {
        case kMapTexture:
            projector->SetMapTexture(static_cast<GFXTexture*>(resource));
            break;
        case kMapTextureClip:
            projector->SetMapTextureClip(static_cast<GFXTextureClip*>(resource));
            break;
        case kMapRenderMap:
            projector->SetMapRenderMap(static_cast<GFXRenderMap*>(resource));
            break;
        case kMapMovie:
            projector->SetMapMovie(static_cast<MOVMovie*>(resource));
            break;
        default:
            projector->SetMapPixelMap(static_cast<GFXPixelMap*>(resource));
            break;
    }
    resource->Release();  // the projector holds its own reference
    return call.ReturnNothing();
}

// Play, pause and stop of a projected movie; a projector with any other map, or none, is left alone. A paused
// movie plays on from where it stopped, a stopped one from its start.
template <class Call>
int PlayMapMovie(Call& call) {
    MOVMovie* movie = MovieOf(call);
    if (movie != nullptr) movie->Play();
    return call.ReturnNothing();
}

template <class Call>
int PauseMapMovie(Call& call) {
    MOVMovie* movie = MovieOf(call);
    if (movie != nullptr) movie->Pause();
    return call.ReturnNothing();
}

template <class Call>
int StopMapMovie(Call& call) {
    MOVMovie* movie = MovieOf(call);
    if (movie != nullptr) movie->Stop();
    return call.ReturnNothing();
}

// projector.setClipMaskBit ( hObject, nBit, bValue ): bits 16 to 31 (after the modulo) do not exist in the mask.
template <class Call>
int SetClipMaskBit(Call& call) {
    ObjectProjectorAttributes* projector = ProjectorOf(call);
    if (projector != nullptr) {
        projector->SetClipMask(WithClipMaskBit(projector->GetClipMask(), call.Integer(2), call.Boolean(3)));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetClipMaskBit(Call& call) {
    const ObjectProjectorAttributes* projector = ProjectorOf(call);
    return call.ReturnBoolean(projector != nullptr && (projector->GetClipMask() & ClipMaskBit(call.Integer(2))) != 0);
}

using Projector = ObjectProjectorAttributes;

const ScriptAPIFunction kProjectorFunctions[] = {
    {"setColor", Shared<SetColor<ScriptCall>>, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", Shared<GetColor<ScriptCall>>, "r, g, b", "hObject", "", 0},
    {"setOpacity", Shared<SetOpacity<ScriptCall>>, "", "hObject, nOpacity", "", 0},
    {"getOpacity", Shared<GetOpacity<ScriptCall>>, "nOpacity", "hObject", "", 0},
    {"setFieldOfView", Shared<SetFieldOfView<ScriptCall>>, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", Shared<GetFieldOfView<ScriptCall>>, "nAngle", "hObject", "", 0},
    {"setMinClipDistance", Shared<SetDistance<&Projector::SetMinClipDistance, ScriptCall>>, "", "hObject, nDistance",
     "", 0},
    {"getMinClipDistance", Shared<GetDistance<&Projector::GetMinClipDistance, ScriptCall>>, "nDistance", "hObject",
     "", 0},
    {"setMaxClipDistance", Shared<SetDistance<&Projector::SetMaxClipDistance, ScriptCall>>, "", "hObject, nDistance",
     "", 0},
    {"getMaxClipDistance", Shared<GetDistance<&Projector::GetMaxClipDistance, ScriptCall>>, "nDistance", "hObject",
     "", 0},
    {"setMap", Shared<SetMap<ScriptCall>>, "", "hObject, kMapName, sMapType", "", 0},
    {"playMapMovie", Shared<PlayMapMovie<ScriptCall>>, "", "hObject", "", 0},
    {"pauseMapMovie", Shared<PauseMapMovie<ScriptCall>>, "", "hObject", "", 0},
    {"stopMapMovie", Shared<StopMapMovie<ScriptCall>>, "", "hObject", "", 0},
    {"setClipMaskBit", Shared<SetClipMaskBit<ScriptCall>>, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", Shared<GetClipMaskBit<ScriptCall>>, "bValue", "hObject, nBit", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kProjectorConstants[] = {
    {"kMapTypeTexture", Q3VX::AIVariable::Number(kMapTexture), 0},
    {"kMapTypeTextureClip", Q3VX::AIVariable::Number(kMapTextureClip), 0},
    {"kMapTypeRenderMap", Q3VX::AIVariable::Number(kMapRenderMap), 0},
    {"kMapTypePixelMap", Q3VX::AIVariable::Number(kMapPixelMap), 0},
    {"kMapTypeMovie", Q3VX::AIVariable::Number(kMapMovie), 0},
    kScriptAPIConstantEnd,
};

// The natives by slot: each runs the body of its script function of the same name.
const ScriptAPINative kProjectorNatives[] = {
    {AISlot::kProjectorSetColor, Native<SetColor<NativeCall>>},
    {AISlot::kProjectorGetColor, Native<GetColor<NativeCall>>},
    {AISlot::kProjectorSetOpacity, Native<SetOpacity<NativeCall>>},
    {AISlot::kProjectorGetOpacity, Native<GetOpacity<NativeCall>>},
    {AISlot::kProjectorSetFieldOfView, Native<SetFieldOfView<NativeCall>>},
    {AISlot::kProjectorGetFieldOfView, Native<GetFieldOfView<NativeCall>>},
    {AISlot::kProjectorSetMinClipDistance, Native<SetDistance<&Projector::SetMinClipDistance, NativeCall>>},
    {AISlot::kProjectorGetMinClipDistance, Native<GetDistance<&Projector::GetMinClipDistance, NativeCall>>},
    {AISlot::kProjectorSetMaxClipDistance, Native<SetDistance<&Projector::SetMaxClipDistance, NativeCall>>},
    {AISlot::kProjectorGetMaxClipDistance, Native<GetDistance<&Projector::GetMaxClipDistance, NativeCall>>},
    {AISlot::kProjectorSetMap, Native<SetMap<NativeCall>>},
    {AISlot::kProjectorPlayMapMovie, Native<PlayMapMovie<NativeCall>>},
    {AISlot::kProjectorPauseMapMovie, Native<PauseMapMovie<NativeCall>>},
    {AISlot::kProjectorStopMapMovie, Native<StopMapMovie<NativeCall>>},
    {AISlot::kProjectorSetClipMaskBit, Native<SetClipMaskBit<NativeCall>>},
    {AISlot::kProjectorGetClipMaskBit, Native<GetClipMaskBit<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Projector::AIScriptAPI_Projector()
    : StaticScriptAPIPackage("projector", kProjectorFunctions, kProjectorConstants, kProjectorNatives) {}

AIScriptAPI_Projector& AIScriptAPI_Projector::GetInstance() {
    static AIScriptAPI_Projector instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
