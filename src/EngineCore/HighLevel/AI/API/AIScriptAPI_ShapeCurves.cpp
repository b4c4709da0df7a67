// The shape package's curves: coloured 3D curves a shape carries beside or instead of its mesh, each a Curve3 of
// control points in the object's own space with a start and an end colour. Curve and point indexes from scripts
// and plug-ins are compared with the curve and point counts before anything is read or written; each body serves
// the script function and its native alike.
#include <initializer_list>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

namespace Nalvora {
namespace EngineCore {
namespace ShapePackage {

namespace {

// The curve that argument 2 names (with its object), or null. With needsFlag, only once the shape has had a curve.
template <class Call>
GFXCurve* CurveOf(const Call& call, Object*& object, bool needsFlag = false) {
    object = call.GetObject(1);
    ObjectShapeAttributes* shape = ShapeOf(call);
    if (shape == nullptr) return nullptr;
    if (needsFlag && (shape->GetFlags() & ObjectShapeAttributes::kFlagHasCurves) == 0) return nullptr;
    uint32_t index = 0;
    return call.Index(2, shape->GetCurveCount(), index) ? shape->GetCurveAt(index) : nullptr;
}

template <class Call>
GFXCurve* CurveOf(const Call& call) {
    Object* object = nullptr;
    return CurveOf(call, object);
}

// The curve's points moved: the object's box and transform are brought up to date with its ancestors'.
void MarkPointsChanged(Object& object) { object.MarkTransformChanged(true, false); }

// Red, green and blue from arguments 3 to 5, each clamped to 0 .. 1 before it is packed, beside the kept opacity.
template <class Call>
uint32_t ColorOf(const Call& call, uint32_t keptOpacity) {
    return PackColorComponent(call.Number(3)) << 24 | PackColorComponent(call.Number(4)) << 16 |
           PackColorComponent(call.Number(5)) << 8 | (keptOpacity & 0xFFu);
}

template <class Call>
int ReturnColor(Call& call, uint32_t color) {
    return call.ReturnNumbers(UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                              UnpackColorComponent(color, 8));
}

// The opacity byte of the colour replaced by argument 3, clamped and packed.
template <class Call>
uint32_t WithOpacityOf(const Call& call, uint32_t color) {
    return (color & ~0xFFu) | PackColorComponent(call.Number(3));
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

template <class Call>
int RemoveCurve(Call& call) {
    ObjectShapeAttributes* shape = ShapeOf(call);
    uint32_t index = 0;
    if (shape != nullptr && (shape->GetFlags() & ObjectShapeAttributes::kFlagHasCurves) != 0 &&
        call.Index(2, shape->GetCurveCount(), index)) {
        shape->RemoveCurve(index);
    }
    return call.ReturnNothing();
}

// shape.getCurveCount ( hObject ): no mesh instance needed.
template <class Call>
int GetCurveCount(Call& call) {
    const ObjectShapeAttributes* shape = ShapeOf(call);
    return call.ReturnUnsigned(shape != nullptr ? shape->GetCurveCount() : 0u);
}

template <class Call>
int AddCurvePoint(Call& call) {
    Object* object = nullptr;
    GFXCurve* curve = CurveOf(call, object);
    if (curve != nullptr && curve->GetCurve().AddPoint(call.Vector(3))) MarkPointsChanged(*object);
    return call.ReturnNothing();
}

// shape.removeCurvePoint ( hObject, nCurveIndex, nPointIndex ): a point index outside the points removes nothing
// but still marks the object.
template <class Call>
int RemoveCurvePoint(Call& call) {
    Object* object = nullptr;
    GFXCurve* curve = CurveOf(call, object, true);
    if (curve == nullptr) return call.ReturnNothing();
    uint32_t point = 0;
    if (call.Index(3, curve->GetPointCount(), point)) curve->GetCurve().RemovePoint(point);
    MarkPointsChanged(*object);
    return call.ReturnNothing();
}

// Both indexes are compared with the counts: 0 past them.
template <class Call>
int GetCurvePointCount(Call& call) {
    const GFXCurve* curve = CurveOf(call);
    return call.ReturnUnsigned(curve != nullptr ? curve->GetPointCount() : 0u);
}

// (0, 0, 0) past the curves or the points.
template <class Call>
int GetCurvePoint(Call& call) {
    const GFXCurve* curve = CurveOf(call);
    uint32_t point = 0;
    if (curve == nullptr || !call.Index(3, curve->GetPointCount(), point)) return call.ReturnNumbers(0.0f, 0.0f, 0.0f);
    return call.ReturnVector(curve->GetPoint(point));
}

template <class Call>
int SetCurvePoint(Call& call) {
    Object* object = nullptr;
    GFXCurve* curve = CurveOf(call, object);
    uint32_t point = 0;
    if (curve == nullptr || !call.Index(3, curve->GetPointCount(), point)) return call.ReturnNothing();
    curve->GetCurve().SetPoint(point, call.Vector(4));
    MarkPointsChanged(*object);
    return call.ReturnNothing();
}

template <class Call>
int SetCurveStartColor(Call& call) {
    GFXCurve* curve = CurveOf(call);
    if (curve != nullptr) curve->SetStartColor(ColorOf(call, curve->GetStartColor()));
    return call.ReturnNothing();
}

template <class Call>
int SetCurveEndColor(Call& call) {
    GFXCurve* curve = CurveOf(call);
    if (curve != nullptr) curve->SetEndColor(ColorOf(call, curve->GetEndColor()));
    return call.ReturnNothing();
}

template <class Call>
int SetCurveStartOpacity(Call& call) {
    GFXCurve* curve = CurveOf(call);
    if (curve != nullptr) curve->SetStartColor(WithOpacityOf(call, curve->GetStartColor()));
    return call.ReturnNothing();
}

template <class Call>
int SetCurveEndOpacity(Call& call) {
    GFXCurve* curve = CurveOf(call);
    if (curve != nullptr) curve->SetEndColor(WithOpacityOf(call, curve->GetEndColor()));
    return call.ReturnNothing();
}

template <class Call>
int GetCurveStartColor(Call& call) {
    const GFXCurve* curve = CurveOf(call);
    return ReturnColor(call, curve != nullptr ? curve->GetStartColor() : 0u);
}

template <class Call>
int GetCurveEndColor(Call& call) {
    const GFXCurve* curve = CurveOf(call);
    return ReturnColor(call, curve != nullptr ? curve->GetEndColor() : 0u);
}

// shape.evaluateCurve ( hObject, nCurveIndex, nFactor ): the point at that share of the curve's length and the
// colour that far from the start colour to the end colour; the factor is held in 0 .. 1 (NaN as 0).
template <class Call>
int EvaluateCurve(Call& call) {
    const float factor = call.Number(3);
    const float t = factor > 0.0f ? (factor < 1.0f ? factor : 1.0f) : 0.0f;
    Object* object = nullptr;
    GFXCurve* curve = CurveOf(call, object, true);
    if (curve == nullptr) {
        call.ReturnNumbers(0.0f, 0.0f, 0.0f);
        call.ReturnNumbers(0.0f, 0.0f, 0.0f, 0.0f);
        return 7;
    }
    call.ReturnVector(curve->GetCurve().Evaluate(t, true));
    float color[4];
    int channel = 0;
    for (const uint32_t shift : {24u, 16u, 8u, 0u}) {
        const float start = UnpackColorComponent(curve->GetStartColor(), shift);
        const float end = UnpackColorComponent(curve->GetEndColor(), shift);
        color[channel++] = start + t * (end - start);
    }
    call.ReturnNumbers(color[0], color[1], color[2], color[3]);
    return 7;
}

template <class Call>
int GetCurveLength(Call& call) {
    GFXCurve* curve = CurveOf(call);
    return call.ReturnNumber(curve != nullptr ? curve->GetCurve().GetLength() : 0.0f);
}

template int AddCurve(ScriptCall&);
template int AddCurve(NativeCall&);
template int RemoveCurve(ScriptCall&);
template int RemoveCurve(NativeCall&);
template int GetCurveCount(ScriptCall&);
template int GetCurveCount(NativeCall&);
template int AddCurvePoint(ScriptCall&);
template int AddCurvePoint(NativeCall&);
template int RemoveCurvePoint(ScriptCall&);
template int RemoveCurvePoint(NativeCall&);
template int GetCurvePointCount(ScriptCall&);
template int GetCurvePointCount(NativeCall&);
template int GetCurvePoint(ScriptCall&);
template int GetCurvePoint(NativeCall&);
template int SetCurvePoint(ScriptCall&);
template int SetCurvePoint(NativeCall&);
template int SetCurveStartColor(ScriptCall&);
template int SetCurveStartColor(NativeCall&);
template int SetCurveEndColor(ScriptCall&);
template int SetCurveEndColor(NativeCall&);
template int SetCurveStartOpacity(ScriptCall&);
template int SetCurveStartOpacity(NativeCall&);
template int SetCurveEndOpacity(ScriptCall&);
template int SetCurveEndOpacity(NativeCall&);
template int GetCurveStartColor(ScriptCall&);
template int GetCurveStartColor(NativeCall&);
template int GetCurveEndColor(ScriptCall&);
template int GetCurveEndColor(NativeCall&);
template int EvaluateCurve(ScriptCall&);
template int EvaluateCurve(NativeCall&);
template int GetCurveLength(ScriptCall&);
template int GetCurveLength(NativeCall&);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
