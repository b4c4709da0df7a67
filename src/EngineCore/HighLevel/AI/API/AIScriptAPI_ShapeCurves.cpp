// The shape package's curves: coloured 3D curves a shape carries beside or instead of its mesh, each a Curve3 of
// control points in the object's own space with a start and an end colour. Curve and point indexes from scripts
// are compared with the curve and point counts before anything is read or written.
#include <initializer_list>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

namespace Nalvora {
namespace EngineCore {
namespace ShapePackage {

namespace {

ObjectShapeAttributes* ShapeArgument(lua_State* state, Object*& object) {
    object = ObjectArgument(state, 1);
    return object != nullptr && object->HasType(kTypeShape) ? object->GetShapeAttributes() : nullptr;
}

// The curve that argument 2 names, or null. With needsFlag, only once the shape has had a curve.
GFXCurve* CurveArgument(lua_State* state, Object*& object, bool needsFlag = false) {
    ObjectShapeAttributes* shape = ShapeArgument(state, object);
    if (shape == nullptr) return nullptr;
    if (needsFlag && (shape->GetFlags() & ObjectShapeAttributes::kFlagHasCurves) == 0) return nullptr;
    uint32_t index = 0;
    return ReadScriptIndex(state, 2, shape->GetCurveCount(), index) ? shape->GetCurveAt(index) : nullptr;
}

GFXCurve* CurveArgument(lua_State* state) {
    Object* object = nullptr;
    return CurveArgument(state, object);
}

// The curve's points moved: the object's box and transform are brought up to date with its ancestors'.
void MarkPointsChanged(Object& object) { object.MarkTransformChanged(true, false); }

uint32_t ColorArguments(lua_State* state, uint32_t keptOpacity) {
    return PackColorComponent(ReadScriptNumber(state, 3)) << 24 | PackColorComponent(ReadScriptNumber(state, 4)) << 16 |
           PackColorComponent(ReadScriptNumber(state, 5)) << 8 | (keptOpacity & 0xFFu);
}

int PushColor(lua_State* state, uint32_t color) {
    for (const uint32_t shift : {24u, 16u, 8u}) lua_pushnumber(state, UnpackColorComponent(color, shift));
    return 3;
}

}  // namespace

// shape.addCurve ( hObject, kCurveType ): makes the object a shape when needed; the type keeps its low 8 bits and
// is not compared with the curve types.
template <class Call>
int AddCurve(Call& call) {
    Object* object = call.GetObject(1);
    GFXCurve* curve = object != nullptr && MakeShape(*object) ? object->GetShapeAttributes()->AddCurve() : nullptr;
    if (curve != nullptr) curve->GetCurve().SetType(static_cast<CurveType>(call.Integer(2)));
    return call.ReturnBoolean(curve != nullptr);
}

int RemoveCurve(lua_State* state) {
    Object* object = nullptr;
    ObjectShapeAttributes* shape = ShapeArgument(state, object);
    uint32_t index = 0;
    if (shape != nullptr && (shape->GetFlags() & ObjectShapeAttributes::kFlagHasCurves) != 0 &&
        ReadScriptIndex(state, 2, shape->GetCurveCount(), index)) {
        shape->RemoveCurve(index);
    }
    return 0;
}

// shape.getCurveCount ( hObject ): no mesh instance needed.
template <class Call>
int GetCurveCount(Call& call) {
    const ObjectShapeAttributes* shape = ShapeOf(call);
    return call.ReturnUnsigned(shape != nullptr ? shape->GetCurveCount() : 0u);
}

int AddCurvePoint(lua_State* state) {
    Object* object = nullptr;
    GFXCurve* curve = CurveArgument(state, object);
    if (curve == nullptr) return 0;
    if (curve->GetCurve().AddPoint(
            Vector3(ReadScriptNumber(state, 3), ReadScriptNumber(state, 4), ReadScriptNumber(state, 5)))) {
        MarkPointsChanged(*object);
    }
    return 0;
}

// shape.removeCurvePoint ( hObject, nCurveIndex, nPointIndex ): a point index outside the points removes nothing.
int RemoveCurvePoint(lua_State* state) {
    Object* object = nullptr;
    GFXCurve* curve = CurveArgument(state, object, true);
    if (curve == nullptr) return 0;
    uint32_t point = 0;
    if (ReadScriptIndex(state, 3, curve->GetPointCount(), point)) curve->GetCurve().RemovePoint(point);
    MarkPointsChanged(*object);
    return 0;
}

int GetCurvePointCount(lua_State* state) {
    const GFXCurve* curve = CurveArgument(state);
    lua_pushnumber(state, curve != nullptr ? static_cast<float>(curve->GetPointCount()) : 0.0f);
    return 1;
}

int GetCurvePoint(lua_State* state) {
    const GFXCurve* curve = CurveArgument(state);
    uint32_t point = 0;
    if (curve == nullptr || !ReadScriptIndex(state, 3, curve->GetPointCount(), point)) {
        return PushScriptNumbers(state, 0.0f, 0.0f, 0.0f);
    }
    const Vector3& position = curve->GetPoint(point);
    return PushScriptNumbers(state, position.x, position.y, position.z);
}

int SetCurvePoint(lua_State* state) {
    Object* object = nullptr;
    GFXCurve* curve = CurveArgument(state, object);
    uint32_t point = 0;
    if (curve == nullptr || !ReadScriptIndex(state, 3, curve->GetPointCount(), point)) return 0;
    curve->GetCurve().SetPoint(
        point, Vector3(ReadScriptNumber(state, 4), ReadScriptNumber(state, 5), ReadScriptNumber(state, 6)));
    MarkPointsChanged(*object);
    return 0;
}

int SetCurveStartColor(lua_State* state) {
    GFXCurve* curve = CurveArgument(state);
    if (curve != nullptr) curve->SetStartColor(ColorArguments(state, curve->GetStartColor()));
    return 0;
}

int SetCurveEndColor(lua_State* state) {
    GFXCurve* curve = CurveArgument(state);
    if (curve != nullptr) curve->SetEndColor(ColorArguments(state, curve->GetEndColor()));
    return 0;
}

int SetCurveStartOpacity(lua_State* state) {
    GFXCurve* curve = CurveArgument(state);
    if (curve != nullptr) {
        curve->SetStartColor((curve->GetStartColor() & ~0xFFu) | PackColorComponent(ReadScriptNumber(state, 3)));
    }
    return 0;
}

int SetCurveEndOpacity(lua_State* state) {
    GFXCurve* curve = CurveArgument(state);
    if (curve != nullptr) {
        curve->SetEndColor((curve->GetEndColor() & ~0xFFu) | PackColorComponent(ReadScriptNumber(state, 3)));
    }
    return 0;
}

int GetCurveStartColor(lua_State* state) {
    const GFXCurve* curve = CurveArgument(state);
    return PushColor(state, curve != nullptr ? curve->GetStartColor() : 0u);
}

int GetCurveEndColor(lua_State* state) {
    const GFXCurve* curve = CurveArgument(state);
    return PushColor(state, curve != nullptr ? curve->GetEndColor() : 0u);
}

// shape.evaluateCurve ( hObject, nCurveIndex, nFactor ): the point at that share of the curve's length and the
// colour that far from the start colour to the end colour; the factor is held in 0 .. 1 (NaN as 0).
int EvaluateCurve(lua_State* state) {
    const float factor = ReadScriptNumber(state, 3);
    const float t = factor > 0.0f ? (factor < 1.0f ? factor : 1.0f) : 0.0f;
    Object* object = nullptr;
    GFXCurve* curve = CurveArgument(state, object, true);
    if (curve == nullptr) {
        for (int i = 0; i < 7; ++i) lua_pushnumber(state, 0.0f);
        return 7;
    }
    const Vector3 position = curve->GetCurve().Evaluate(t, true);
    PushScriptNumbers(state, position.x, position.y, position.z);
    for (const uint32_t shift : {24u, 16u, 8u, 0u}) {
        const float start = UnpackColorComponent(curve->GetStartColor(), shift);
        const float end = UnpackColorComponent(curve->GetEndColor(), shift);
        lua_pushnumber(state, start + t * (end - start));
    }
    return 7;
}

int GetCurveLength(lua_State* state) {
    GFXCurve* curve = CurveArgument(state);
    lua_pushnumber(state, curve != nullptr ? curve->GetCurve().GetLength() : 0.0f);
    return 1;
}

template int AddCurve(ScriptCall&);
template int AddCurve(NativeCall&);
template int GetCurveCount(ScriptCall&);
template int GetCurveCount(NativeCall&);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
