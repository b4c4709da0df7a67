// The script package "pixelmap": its functions and tables. Every function but getResourceHandle works on the
// pixel map behind its first argument; the drawing itself, its clipping to the map and the blend modes belong to
// GFXPixelMap. Pixel reads and writes outside the map touch nothing.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"

#include <type_traits>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AttributeCalls.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// --- Size, lock and pixels (one body for a script function and its native) ---

template <class Call>
int GetWidth(Call& call) {
    const GFXPixelMap* map = call.PixelMap(1);
    return map != nullptr ? call.ReturnNumber(map->GetWidth()) : call.ReturnNils(1);
}

template <class Call>
int GetHeight(Call& call) {
    const GFXPixelMap* map = call.PixelMap(1);
    return map != nullptr ? call.ReturnNumber(map->GetHeight()) : call.ReturnNils(1);
}

template <class Call>
int Lock(Call& call) {
    GFXPixelMap* map = call.PixelMap(1);
    return call.ReturnBoolean(map != nullptr && map->Lock());
}

template <class Call>
int Unlock(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->Unlock(true);
    return call.ReturnNothing();
}

// The map itself ignores a pixel at or past its width or height.
template <class Call>
int SetPixel(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1))
        map->SetPixel(call.Coordinate(2), call.Coordinate(3), call.ColorBytes(4));
    return call.ReturnNothing();
}

// Read whether locked or not; a pixel outside the stored ones gives the four nils of a bad handle.
template <class Call>
int GetPixel(Call& call) {
    const GFXPixelMap* map = call.PixelMap(1);
    const uint16_t x = call.Coordinate(2);
    const uint16_t y = call.Coordinate(3);
    if (map == nullptr || x >= map->GetWidth() || y >= map->GetHeight() ||
        map->GetPixelCount() != static_cast<uint32_t>(map->GetWidth()) * map->GetHeight())
        return call.ReturnNils(4);
    const uint32_t color = map->GetPixel(x, y);
    return call.ReturnNumbers(static_cast<float>(color >> 24), static_cast<float>((color >> 16) & 0xFFu),
                              static_cast<float>((color >> 8) & 0xFFu), static_cast<float>(color & 0xFFu));
}

// Plug-ins only: the whole picture from the plug-in's memory (width x height pixels of the bytes R, G, B, A),
// while locked. Nothing for an argument that hands over no memory.
int SetPixels(NativeCall& call) {
    GFXPixelMap* map = call.PixelMap(1);
    const void* source = call.PluginMemory(2);
    if (map != nullptr && source != nullptr) map->SetPixels(source);
    return call.ReturnNothing();
}

// Plug-ins only: the address of the map's own pixels, locked or not; no result for a bad handle or a map without
// pixels.
int GetPixels(NativeCall& call) {
    const GFXPixelMap* map = call.PixelMap(1);
    const uint8_t* pixels = map != nullptr ? map->GetPixels() : nullptr;
    return pixels != nullptr ? call.ReturnAddress(pixels) : call.ReturnNothing();
}

// Plug-ins only, in no slot: the 3 x 3 filters and the box blur of a locked map.
int Sharpen(NativeCall& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->ApplySharpenFilter();
    return call.ReturnNothing();
}

int DetectEdges(NativeCall& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->ApplyEdgeFilter();
    return call.ReturnNothing();
}

// The radius truncated toward zero, its low 16 bits.
int Blur(NativeCall& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->ApplyBlurFilter(static_cast<uint16_t>(call.Integer(2)));
    return call.ReturnNothing();
}

// A texture name, as every resource name a script gives, lies in the running model's folder when it has no '/'.
template <class Call>
int CreateBrushFromTexture(Call& call) {
    GFXPixelMap* map = call.PixelMap(1);
    const char* texture = call.Text(3);
    bool created = false;
    if (map != nullptr && texture != nullptr && texture[0] != '\0') {
        const AIModelInstance* running = AIModelInstance::GetCurrent();
        created = map->CreateBrushFromTexture(
            WrappedString(call.Text(2)),
            QualifyResourceName(String(texture), running != nullptr ? running->GetModel() : nullptr));
    }
    return call.ReturnBoolean(created);
}

template <class Call>
int CreateBrushFromRectangle(Call& call) {
    GFXPixelMap* map = call.PixelMap(1);
    return call.ReturnBoolean(map != nullptr &&
                              map->CreateBrushFromRectangle(WrappedString(call.Text(2)), call.Coordinate(3),
                                                            call.Coordinate(4), call.Coordinate(5), call.Coordinate(6)));
}

template <class Call>
int DestroyBrush(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->DestroyBrush(WrappedString(call.Text(2)));
    return call.ReturnNothing();
}

template <class Call>
int GetBrushCount(Call& call) {
    const GFXPixelMap* map = call.PixelMap(1);
    return call.ReturnUnsigned(map != nullptr ? map->GetBrushCount() : 0u);
}

// The brush the second argument names; null for a bad handle or a name that names no brush.
template <class Call>
const GFXPixelMap::Brush* BrushArgument(const Call& call) {
    const GFXPixelMap* map = call.PixelMap(1);
    return map != nullptr ? map->FindBrush(WrappedString(call.Text(2))) : nullptr;
}

// Two results always: two nils without the brush.
template <class Call>
int GetBrushOrigin(Call& call) {
    const GFXPixelMap::Brush* brush = BrushArgument(call);
    if (brush == nullptr) return call.ReturnNils(2);
    return call.ReturnNumbers(brush->originX, brush->originY);
}

template <class Call>
int SetBrushOrigin(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1))
        map->SetBrushOrigin(WrappedString(call.Text(2)), call.Coordinate(3), call.Coordinate(4));
    return call.ReturnNothing();
}

template <class Call>
int GetBrushWidth(Call& call) {
    const GFXPixelMap::Brush* brush = BrushArgument(call);
    return brush != nullptr ? call.ReturnUnsigned(brush->width) : call.ReturnNil();
}

template <class Call>
int GetBrushHeight(Call& call) {
    const GFXPixelMap::Brush* brush = BrushArgument(call);
    return brush != nullptr ? call.ReturnUnsigned(brush->height) : call.ReturnNil();
}

template <class Call>
int SetPenColor(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->SetPenColor(call.ColorBytes(2));
    return call.ReturnNothing();
}

// A copy of the name, not compared with the brushes; a missing string gives the empty name.
template <class Call>
int SetPenBrush(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->SetPenBrush(WrappedString(call.Text(2)));
    return call.ReturnNothing();
}

template <class Call>
int SetPenMode(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->SetPenMode(call.Byte(2));
    return call.ReturnNothing();
}

template <class Call>
int SetFillColor(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->SetFillColor(call.ColorBytes(2));
    return call.ReturnNothing();
}

template <class Call>
int SetFillBrush(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->SetFillBrush(WrappedString(call.Text(2)));
    return call.ReturnNothing();
}

template <class Call>
int SetFillMode(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->SetFillMode(call.Byte(2));
    return call.ReturnNothing();
}

template <class Call>
int SetBlendMode(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->SetBlendMode(call.Byte(2));
    return call.ReturnNothing();
}

template <class Call>
int DrawPoint(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1)) map->DrawPoint(call.Coordinate(2), call.Coordinate(3));
    return call.ReturnNothing();
}

template <class Call>
int DrawLine(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1))
        map->DrawLine(call.Coordinate(2), call.Coordinate(3), call.Coordinate(4), call.Coordinate(5));
    return call.ReturnNothing();
}

template <class Call>
int DrawRectangle(Call& call) {
    if (GFXPixelMap* map = call.PixelMap(1))
        map->DrawRectangle(call.Coordinate(2), call.Coordinate(3), call.Coordinate(4), call.Coordinate(5));
    return call.ReturnNothing();
}

// The image kind comes from the name's last three characters; the map checks the name's path itself.
template <class Call>
int SaveToTexture(Call& call) {
    GFXPixelMap* map = call.PixelMap(1);
    return call.ReturnBoolean(map != nullptr && map->SaveToTexture(WrappedString(call.Text(2))));
}

// The pixel map of that name when one is loaded, or null; nothing is loaded, and the look-up's extra reference
// goes back at once, so a handle made on it does not keep the map alive.
GFXPixelMap* FindLoadedPixelMap(const char* name, const AIModel* qualifier) {
    ResourceFactory* factory = GetResourceFactory();
    if (name == nullptr || name[0] == '\0' || factory == nullptr) return nullptr;
    const String qualified = QualifyResourceName(String(name), qualifier);
    if (!factory->IsResourceLoaded(kResourceTypePixelMap, qualified)) return nullptr;
    Resource* resource = factory->GetResource(kResourceTypePixelMap, qualified);
    if (resource == nullptr) return nullptr;
    resource->Release();
    return static_cast<GFXPixelMap*>(resource);
}

// A script's name is taken in the running model's folder, a plug-in's as given.
template <class Call>
int GetResourceHandle(Call& call) {
    const AIModelInstance* running = std::is_same<Call, ScriptCall>::value ? AIModelInstance::GetCurrent() : nullptr;
    return call.ReturnHandle(kAIHandleKindPixelMap,
                             FindLoadedPixelMap(call.Text(1), running != nullptr ? running->GetModel() : nullptr));
}


const ScriptAPIFunction kPixelMapFunctions[] = {
    {"getWidth", Shared<GetWidth<ScriptCall>>, "nWidth", "hPixelMap", "", 0},
    {"getHeight", Shared<GetHeight<ScriptCall>>, "nHeight", "hPixelMap", "", 0},
    {"lock", Shared<Lock<ScriptCall>>, "bOK", "hPixelMap", "", 0},
    {"unlock", Shared<Unlock<ScriptCall>>, "", "hPixelMap", "", 0},
    {"setPixel", Shared<SetPixel<ScriptCall>>, "", "hPixelMap, x, y, r, g, b, a", "", 0},
    {"getPixel", Shared<GetPixel<ScriptCall>>, "r, g, b, a", "hPixelMap, x, y", "", 0},
    {"createBrushFromTexture", Shared<CreateBrushFromTexture<ScriptCall>>, "bOK", "hPixelMap, sBrush, sTexture", "", 0},
    {"createBrushFromRectangle", Shared<CreateBrushFromRectangle<ScriptCall>>, "bOK", "hPixelMap, sBrush, x1, y1, x2, y2", "",
     0},
    {"destroyBrush", Shared<DestroyBrush<ScriptCall>>, "", "hPixelMap, sBrush", "", 0},
    {"getBrushCount", Shared<GetBrushCount<ScriptCall>>, "nCount", "hPixelMap", "", 0},
    {"getBrushOrigin", Shared<GetBrushOrigin<ScriptCall>>, "x, y", "hPixelMap, sBrush", "", 0},
    {"setBrushOrigin", Shared<SetBrushOrigin<ScriptCall>>, "", "hPixelMap, sBrush, x, y", "", 0},
    {"getBrushWidth", Shared<GetBrushWidth<ScriptCall>>, "nWidth", "hPixelMap, sBrush", "", 0},
    {"getBrushHeight", Shared<GetBrushHeight<ScriptCall>>, "nHeight", "hPixelMap, sBrush", "", 0},
    {"setPenColor", Shared<SetPenColor<ScriptCall>>, "", "hPixelMap, r, g, b, a", "", 0},
    {"setPenBrush", Shared<SetPenBrush<ScriptCall>>, "", "hPixelMap, sBrush", "", 0},
    {"setPenMode", Shared<SetPenMode<ScriptCall>>, "", "hPixelMap, kPenMode", "", 0},
    {"setFillColor", Shared<SetFillColor<ScriptCall>>, "", "hPixelMap, r, g, b, a", "", 0},
    {"setFillBrush", Shared<SetFillBrush<ScriptCall>>, "", "hPixelMap, sBrush", "", 0},
    {"setFillMode", Shared<SetFillMode<ScriptCall>>, "", "hPixelMap, kFillMode", "", 0},
    {"setBlendMode", Shared<SetBlendMode<ScriptCall>>, "", "hPixelMap, kBlendMode", "", 0},
    {"drawPoint", Shared<DrawPoint<ScriptCall>>, "", "hPixelMap, x, y", "", 0},
    {"drawLine", Shared<DrawLine<ScriptCall>>, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"drawRectangle", Shared<DrawRectangle<ScriptCall>>, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"saveToTexture", Shared<SaveToTexture<ScriptCall>>, "bOK", "hPixelMap, sName", "", 0},
    {"getResourceHandle", Shared<GetResourceHandle<ScriptCall>>, "hPixelMap", "sName", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kPixelMapConstants[] = {
    {"kPenModeNone", Q3VX::AIVariable::Number(GFXPixelMap::kPenModeNone), 0},
    {"kPenModeSolid", Q3VX::AIVariable::Number(GFXPixelMap::kPenModeSolid), 0},
    {"kPenModeBrush", Q3VX::AIVariable::Number(GFXPixelMap::kPenModeBrush), 0},
    {"kFillModeNone", Q3VX::AIVariable::Number(GFXPixelMap::kFillModeNone), 0},
    {"kFillModeSolid", Q3VX::AIVariable::Number(GFXPixelMap::kFillModeSolid), 0},
    {"kFillModeBrush", Q3VX::AIVariable::Number(GFXPixelMap::kFillModeBrush), 0},
    {"kBlendModeDecal", Q3VX::AIVariable::Number(GFXPixelMap::kBlendModeDecal), 0},
    {"kBlendModeReplace", Q3VX::AIVariable::Number(GFXPixelMap::kBlendModeReplace), 0},
    kScriptAPIConstantEnd,
};

// The natives by slot; setPixels and getPixels have no script twin.
const ScriptAPINative kPixelMapNatives[] = {
    {AISlot::kPixelMapGetResourceHandle, Native<GetResourceHandle<NativeCall>>},
    {AISlot::kPixelMapGetWidth, Native<GetWidth<NativeCall>>},
    {AISlot::kPixelMapGetHeight, Native<GetHeight<NativeCall>>},
    {AISlot::kPixelMapLock, Native<Lock<NativeCall>>},
    {AISlot::kPixelMapUnlock, Native<Unlock<NativeCall>>},
    {AISlot::kPixelMapSetPixel, Native<SetPixel<NativeCall>>},
    {AISlot::kPixelMapGetPixel, Native<GetPixel<NativeCall>>},
    {AISlot::kPixelMapSetPixels, Native<SetPixels>},
    {AISlot::kPixelMapGetPixels, Native<GetPixels>},
    {AISlot::kPixelMapCreateBrushFromTexture, Native<CreateBrushFromTexture<NativeCall>>},
    {AISlot::kPixelMapCreateBrushFromRectangle, Native<CreateBrushFromRectangle<NativeCall>>},
    {AISlot::kPixelMapDestroyBrush, Native<DestroyBrush<NativeCall>>},
    {AISlot::kPixelMapGetBrushCount, Native<GetBrushCount<NativeCall>>},
    {AISlot::kPixelMapGetBrushOrigin, Native<GetBrushOrigin<NativeCall>>},
    {AISlot::kPixelMapSetBrushOrigin, Native<SetBrushOrigin<NativeCall>>},
    {AISlot::kPixelMapGetBrushWidth, Native<GetBrushWidth<NativeCall>>},
    {AISlot::kPixelMapGetBrushHeight, Native<GetBrushHeight<NativeCall>>},
    {AISlot::kPixelMapSetPenColor, Native<SetPenColor<NativeCall>>},
    {AISlot::kPixelMapSetPenBrush, Native<SetPenBrush<NativeCall>>},
    {AISlot::kPixelMapSetPenMode, Native<SetPenMode<NativeCall>>},
    {AISlot::kPixelMapSetFillColor, Native<SetFillColor<NativeCall>>},
    {AISlot::kPixelMapSetFillBrush, Native<SetFillBrush<NativeCall>>},
    {AISlot::kPixelMapSetFillMode, Native<SetFillMode<NativeCall>>},
    {AISlot::kPixelMapSetBlendMode, Native<SetBlendMode<NativeCall>>},
    {AISlot::kPixelMapDrawPoint, Native<DrawPoint<NativeCall>>},
    {AISlot::kPixelMapDrawLine, Native<DrawLine<NativeCall>>},
    {AISlot::kPixelMapDrawRectangle, Native<DrawRectangle<NativeCall>>},
    {AISlot::kPixelMapSaveToTexture, Native<SaveToTexture<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

int Native_pixelmap_sharpen(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<Sharpen>(argumentCount, arguments, results);
}

int Native_pixelmap_detectEdges(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<DetectEdges>(argumentCount, arguments, results);
}

int Native_pixelmap_blur(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<Blur>(argumentCount, arguments, results);
}

AIScriptAPI_PixelMap::AIScriptAPI_PixelMap()
    : StaticScriptAPIPackage("pixelmap", kPixelMapFunctions, kPixelMapConstants, kPixelMapNatives) {}

AIScriptAPI_PixelMap& AIScriptAPI_PixelMap::GetInstance() {
    static AIScriptAPI_PixelMap instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
