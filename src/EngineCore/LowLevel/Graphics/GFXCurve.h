// A drawable 3D curve: a Curve3 with a packed start and end colour (red in the top byte, opacity in the low one).
//
// This version holds the curve and its colours; drawing comes with the renderer. A plain class: its owner
// allocates and destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/Curve3.h"

namespace Nalvora {
namespace EngineCore {

class GFXCurve {
public:
    // A poly-line without points, both colours opaque white.
    GFXCurve() = default;
    GFXCurve(const GFXCurve&) = delete;
    GFXCurve& operator=(const GFXCurve&) = delete;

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
