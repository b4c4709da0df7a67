// A drawable 3D curve: a Curve3 with a packed start and end colour (red in the top byte, opacity in the low one).
//
// The graphic device draws it (GFXDevice::DrawCurve, DrawCurvePoints). A drawable: the renderer stamps it when it
// lists it. Its owner allocates and destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/Curve3.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Nalvora {
namespace EngineCore {

class GFXCurve : public GFXRenderable {
public:
    // A poly-line without points, both colours opaque white.
    GFXCurve() = default;
    GFXCurve(const GFXCurve&) = delete;
    GFXCurve& operator=(const GFXCurve&) = delete;

    // The kind (kCurveTypePolyLine, kCurveTypeBSpline, kCurveTypeBezier, kCurveTypeCatmullRom) and the control
    // points are the curve's own.
    CurveType GetKind() const { return m_curve.GetType(); }
    void SetKind(CurveType kind) { m_curve.SetType(kind); }
    uint32_t GetPointCount() const { return m_curve.GetPointCount(); }
    // The index must be below the point count.
    const Vector3& GetPoint(uint32_t index) const { return m_curve.GetPoint(index); }
    bool AddPoint(const Vector3& position) { return m_curve.AddPoint(position); }

    Curve3& GetCurve() { return m_curve; }
    const Curve3& GetCurve() const { return m_curve; }
    uint32_t GetStartColor() const { return m_startColor; }
    uint32_t GetEndColor() const { return m_endColor; }
    void SetStartColor(uint32_t color) { m_startColor = color; }
    void SetEndColor(uint32_t color) { m_endColor = color; }

private:
    Curve3 m_curve;
    uint32_t m_startColor = 0xFFFFFFFFu;
    uint32_t m_endColor = 0xFFFFFFFFu;
};

}  // namespace EngineCore
}  // namespace Nalvora
