// The script package "pixelmap": its functions and tables. Every function but getResourceHandle works on the
// pixel map behind its first argument; the drawing itself, its clipping to the map and the blend modes belong to
// GFXPixelMap. Pixel reads and writes outside the map touch nothing.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"

#include <cmath>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

GFXPixelMap* PixelMapArgument(lua_State* state) {
    return GetScriptHandleObject<GFXPixelMap>(state, 1, kAIHandleKindPixelMap);
}

// A coordinate or size: a number above 0 truncated toward zero, its low 16 bits (70000 gives 4464); 0 for 0, a
// negative number, an infinity and what is not a number.
uint16_t ReadCoordinate(lua_State* state, int index) {
    const float value = ReadScriptNumber(state, index);
    if (!(value > 0.0f) || !std::isfinite(value)) return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(fmodf(truncf(value), 65536.0f)));
}

// Four numbers 0 to 255 from the position on, packed red first; each is truncated toward zero and keeps its low
// 8 bits (256 gives 0, -1 gives 255).
uint32_t ReadColor(lua_State* state, int first) {
    uint32_t color = 0;
    for (int i = 0; i < 4; ++i) {
        color = color << 8 | (static_cast<uint32_t>(ReadScriptInteger(state, first + i)) & 0xFFu);
    }
    return color;
}

// A mode byte: the truncated number's low 8 bits.
uint8_t ReadMode(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

int PushNils(lua_State* state, int count) {
    for (int i = 0; i < count; ++i) lua_pushnil(state);
    return count;
}

int GetWidth(lua_State* state) {
    const GFXPixelMap* map = PixelMapArgument(state);
    if (map == nullptr) return PushNils(state, 1);
    lua_pushnumber(state, map->GetWidth());
    return 1;
}

int GetHeight(lua_State* state) {
    const GFXPixelMap* map = PixelMapArgument(state);
    if (map == nullptr) return PushNils(state, 1);
    lua_pushnumber(state, map->GetHeight());
    return 1;
}

int Lock(lua_State* state) {
    GFXPixelMap* map = PixelMapArgument(state);
    return PushScriptBoolean(state, map != nullptr && map->Lock());
}

int Unlock(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->Unlock(true);
    return 0;
}

// The map itself ignores a pixel outside it.
int SetPixel(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state))
        map->SetPixel(ReadCoordinate(state, 2), ReadCoordinate(state, 3), ReadColor(state, 4));
    return 0;
}

// Read whether locked or not; a pixel outside the stored ones gives the four nils of a bad handle.
int GetPixel(lua_State* state) {
    const GFXPixelMap* map = PixelMapArgument(state);
    const uint16_t x = ReadCoordinate(state, 2);
    const uint16_t y = ReadCoordinate(state, 3);
    if (map == nullptr || x >= map->GetWidth() || y >= map->GetHeight() ||
        map->GetPixelCount() != static_cast<uint32_t>(map->GetWidth()) * map->GetHeight())
        return PushNils(state, 4);
    const uint32_t color = map->GetPixel(x, y);
    return PushScriptNumbers(state, static_cast<float>(color >> 24), static_cast<float>((color >> 16) & 0xFFu),
                             static_cast<float>((color >> 8) & 0xFFu), static_cast<float>(color & 0xFFu));
}

// A texture name, as every resource name a script gives, lies in the running model's folder when it has no '/'.
int CreateBrushFromTexture(lua_State* state) {
    GFXPixelMap* map = PixelMapArgument(state);
    const char* texture = ReadScriptString(state, 3);
    bool created = false;
    if (map != nullptr && texture != nullptr && texture[0] != '\0') {
        const AIModelInstance* running = AIModelInstance::GetCurrent();
        created = map->CreateBrushFromTexture(
            WrappedString(ReadScriptString(state, 2)),
            QualifyResourceName(String(texture), running != nullptr ? running->GetModel() : nullptr));
    }
    return PushScriptBoolean(state, created);
}

int CreateBrushFromRectangle(lua_State* state) {
    GFXPixelMap* map = PixelMapArgument(state);
    return PushScriptBoolean(state, map != nullptr && map->CreateBrushFromRectangle(
                                                          WrappedString(ReadScriptString(state, 2)),
                                                          ReadCoordinate(state, 3), ReadCoordinate(state, 4),
                                                          ReadCoordinate(state, 5), ReadCoordinate(state, 6)));
}

int DestroyBrush(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->DestroyBrush(WrappedString(ReadScriptString(state, 2)));
    return 0;
}

int GetBrushCount(lua_State* state) {
    const GFXPixelMap* map = PixelMapArgument(state);
    lua_pushnumber(state, map != nullptr ? map->GetBrushCount() : 0);
    return 1;
}

// The brush the second argument names; null for a bad handle or a name that names no brush.
const GFXPixelMap::Brush* BrushArgument(lua_State* state) {
    const GFXPixelMap* map = PixelMapArgument(state);
    return map != nullptr ? map->FindBrush(WrappedString(ReadScriptString(state, 2))) : nullptr;
}

int GetBrushOrigin(lua_State* state) {
    const GFXPixelMap::Brush* brush = BrushArgument(state);
    if (brush == nullptr) return PushNils(state, 2);
    lua_pushnumber(state, brush->originX);
    lua_pushnumber(state, brush->originY);
    return 2;
}

int SetBrushOrigin(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state))
        map->SetBrushOrigin(WrappedString(ReadScriptString(state, 2)), ReadCoordinate(state, 3),
                            ReadCoordinate(state, 4));
    return 0;
}

int GetBrushWidth(lua_State* state) {
    const GFXPixelMap::Brush* brush = BrushArgument(state);
    if (brush == nullptr) return PushNils(state, 1);
    lua_pushnumber(state, brush->width);
    return 1;
}

int GetBrushHeight(lua_State* state) {
    const GFXPixelMap::Brush* brush = BrushArgument(state);
    if (brush == nullptr) return PushNils(state, 1);
    lua_pushnumber(state, brush->height);
    return 1;
}

int SetPenColor(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->SetPenColor(ReadColor(state, 2));
    return 0;
}

// A copy of the name, not compared with the brushes; a missing string gives the empty name.
int SetPenBrush(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->SetPenBrush(WrappedString(ReadScriptString(state, 2)));
    return 0;
}

int SetPenMode(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->SetPenMode(ReadMode(state, 2));
    return 0;
}

int SetFillColor(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->SetFillColor(ReadColor(state, 2));
    return 0;
}

int SetFillBrush(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->SetFillBrush(WrappedString(ReadScriptString(state, 2)));
    return 0;
}

int SetFillMode(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->SetFillMode(ReadMode(state, 2));
    return 0;
}

int SetBlendMode(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->SetBlendMode(ReadMode(state, 2));
    return 0;
}

int DrawPoint(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state)) map->DrawPoint(ReadCoordinate(state, 2), ReadCoordinate(state, 3));
    return 0;
}

int DrawLine(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state))
        map->DrawLine(ReadCoordinate(state, 2), ReadCoordinate(state, 3), ReadCoordinate(state, 4),
                      ReadCoordinate(state, 5));
    return 0;
}

int DrawRectangle(lua_State* state) {
    if (GFXPixelMap* map = PixelMapArgument(state))
        map->DrawRectangle(ReadCoordinate(state, 2), ReadCoordinate(state, 3), ReadCoordinate(state, 4),
                           ReadCoordinate(state, 5));
    return 0;
}

// The image kind comes from the name's last three characters; the map checks the name's path itself.
int SaveToTexture(lua_State* state) {
    GFXPixelMap* map = PixelMapArgument(state);
    return PushScriptBoolean(state, map != nullptr && map->SaveToTexture(WrappedString(ReadScriptString(state, 2))));
}

// Only a pixel map already loaded: the look-up's extra reference goes back at once and nothing is loaded.
int GetResourceHandle(lua_State* state) {
    const char* name = ReadScriptString(state, 1);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (name == nullptr || name[0] == '\0' || factory == nullptr) return PushNils(state, 1);
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(String(name), running != nullptr ? running->GetModel() : nullptr);
    if (!factory->IsResourceLoaded(kResourceTypePixelMap, qualified)) return PushNils(state, 1);
    Resource* resource = factory->GetResource(kResourceTypePixelMap, qualified);
    if (resource == nullptr) return PushNils(state, 1);
    PushScriptHandle(state, kAIHandleKindPixelMap, static_cast<GFXPixelMap*>(resource));
    resource->Release();
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"getWidth", Guarded<GetWidth>, "nWidth", "hPixelMap", "", 0},
    {"getHeight", Guarded<GetHeight>, "nHeight", "hPixelMap", "", 0},
    {"lock", Guarded<Lock>, "bOK", "hPixelMap", "", 0},
    {"unlock", Guarded<Unlock>, "", "hPixelMap", "", 0},
    {"setPixel", Guarded<SetPixel>, "", "hPixelMap, x, y, r, g, b, a", "", 0},
    {"getPixel", Guarded<GetPixel>, "r, g, b, a", "hPixelMap, x, y", "", 0},
    {"createBrushFromTexture", Guarded<CreateBrushFromTexture>, "bOK", "hPixelMap, sBrush, sTexture", "", 0},
    {"createBrushFromRectangle", Guarded<CreateBrushFromRectangle>, "bOK", "hPixelMap, sBrush, x1, y1, x2, y2", "",
     0},
    {"destroyBrush", Guarded<DestroyBrush>, "", "hPixelMap, sBrush", "", 0},
    {"getBrushCount", Guarded<GetBrushCount>, "nCount", "hPixelMap", "", 0},
    {"getBrushOrigin", Guarded<GetBrushOrigin>, "x, y", "hPixelMap, sBrush", "", 0},
    {"setBrushOrigin", Guarded<SetBrushOrigin>, "", "hPixelMap, sBrush, x, y", "", 0},
    {"getBrushWidth", Guarded<GetBrushWidth>, "nWidth", "hPixelMap, sBrush", "", 0},
    {"getBrushHeight", Guarded<GetBrushHeight>, "nHeight", "hPixelMap, sBrush", "", 0},
    {"setPenColor", Guarded<SetPenColor>, "", "hPixelMap, r, g, b, a", "", 0},
    {"setPenBrush", Guarded<SetPenBrush>, "", "hPixelMap, sBrush", "", 0},
    {"setPenMode", Guarded<SetPenMode>, "", "hPixelMap, kPenMode", "", 0},
    {"setFillColor", Guarded<SetFillColor>, "", "hPixelMap, r, g, b, a", "", 0},
    {"setFillBrush", Guarded<SetFillBrush>, "", "hPixelMap, sBrush", "", 0},
    {"setFillMode", Guarded<SetFillMode>, "", "hPixelMap, kFillMode", "", 0},
    {"setBlendMode", Guarded<SetBlendMode>, "", "hPixelMap, kBlendMode", "", 0},
    {"drawPoint", Guarded<DrawPoint>, "", "hPixelMap, x, y", "", 0},
    {"drawLine", Guarded<DrawLine>, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"drawRectangle", Guarded<DrawRectangle>, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"saveToTexture", Guarded<SaveToTexture>, "bOK", "hPixelMap, sName", "", 0},
    {"getResourceHandle", Guarded<GetResourceHandle>, "hPixelMap", "sName", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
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

}  // namespace

AIScriptAPI_PixelMap::AIScriptAPI_PixelMap() : StaticScriptAPIPackage("pixelmap", kFunctions, kConstants) {}

AIScriptAPI_PixelMap& AIScriptAPI_PixelMap::GetInstance() {
    static AIScriptAPI_PixelMap instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
