// Curve3 point editing, the arc-length cache and evaluation of the four curve kinds.
#include "EngineCore/LowLevel/Core/Math/Curve3.h"

#include <cassert>

namespace Nalvora {
namespace EngineCore {

namespace {

// fmaxf returns its other operand when one is a NaN, so a NaN parameter comes out as 0 instead of
// spreading through the basis polynomials.
inline float Clamp01(float s) { return fminf(fmaxf(s, 0.0f), 1.0f); }

// Can only enlarge the box, so callers first seed it with a real point, and a box that may have to
// shrink is rebuilt from all points.
inline void Widen(Box& box, const Vector3& v) {
    box.min = Vector3(fminf(box.min.x, v.x), fminf(box.min.y, v.y), fminf(box.min.z, v.z));
    box.max = Vector3(fmaxf(box.max.x, v.x), fmaxf(box.max.y, v.y), fmaxf(box.max.z, v.z));
}

// The fraction (value - from) / (to - from), 0 when the interval is shorter than 1e-6.
inline float Fraction(float value, float from, float to) {
    const float den = to - from;
    return fabsf(den) < 1e-6f ? 0.0f : (value - from) / den;
}

typedef float (*Basis)(float, float, float, float, float);

// Runs the scalar basis once per coordinate with the same s, since the bases treat the axes
// independently.
inline Vector3 EvaluateBasis(Basis basis, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                             const Vector3& p3, float s) {
    return Vector3(basis(p0.x, p1.x, p2.x, p3.x, s), basis(p0.y, p1.y, p2.y, p3.y, s),
                   basis(p0.z, p1.z, p2.z, p3.z, s));
}

}  // namespace

Curve3::Curve3() : m_type(kCurveTypePolyLine), m_flags(0), m_bounds() {}

// Any type outside these three counts as a poly-line, matching the default case of EvaluateAt, so
// lengths and evaluation agree.
bool Curve3::IsCurved() const {
    return m_type == kCurveTypeBSpline || m_type == kCurveTypeBezier || m_type == kCurveTypeCatmullRom;
}

// --- Points ---

bool Curve3::AddPoint(const Vector3& position) {
    Point point;
    point.position = position;
    point.length = 0.0f;
    if (m_points.Add(point) == Array<Point>::kInvalidIndex) return false;
    // The first point replaces the box outright; widening the initial zero box would keep the
    // origin inside the bounds.
    if (m_points.GetCount() == 1) {
        m_bounds = Box(position, position);
    } else {
        Widen(m_bounds, position);
    }
    Invalidate();
    return true;
}

void Curve3::SetPoint(uint32_t index, const Vector3& position) {
    // Compiled out when NDEBUG is defined, so the caller's own check is what keeps the write
    // inside the array.
    assert(index < m_points.GetCount());
    m_points[index].position = position;
    // The old position may have defined a face of the box, which widening could never pull back
    // in.
    UpdateBoundingBox();
    Invalidate();
}

void Curve3::RemovePoint(uint32_t index) {
    m_points.RemoveAt(index);  // nothing for an index past the end
    UpdateBoundingBox();
    Invalidate();
}

void Curve3::RemoveAllPoints() {
    m_points.RemoveAll(false, true);
    m_bounds = Box();
    Invalidate();
}

void Curve3::UpdateBoundingBox() {
    if (m_points.IsEmpty()) {
        m_bounds = Box();
        return;
    }
    m_bounds = Box(m_points[0].position, m_points[0].position);
    for (const Point& point : m_points) Widen(m_bounds, point.position);
}

// --- Lengths ---

void Curve3::Update() {
    const uint32_t count = m_points.GetCount();
    // No span exists, so no length is written; GetLength and Evaluate both answer for a lone point
    // without reading the cache.
    if (count <= 1) {
        m_flags |= kFlagLengthsValid;
        return;
    }
    const uint32_t last = count - 1;
    m_points[0].length = 0.0f;
    m_points[0].samples.RemoveAll(false);
    for (uint32_t i = 1; i <= last; ++i) {
        Point& prev = m_points[i - 1];
        Point& cur = m_points[i];
        // Emptied before the next pass fills it as prev. The last point has no following span, so
        // its list stays empty.
        cur.samples.RemoveAll(false);
        if (!IsCurved()) {
            cur.length = prev.length + (cur.position - prev.position).GetLength();
            continue;
        }
        // 31 chords over the span. Without room for all 31 samples the span keeps none, and evaluation
        // by length interpolates it linearly between its end lengths.
        Array<float>& samples = prev.samples;
        const bool keepSamples = samples.GetCapacity() >= kSamplesPerSpan ||
                                 samples.Grow(kSamplesPerSpan - samples.GetCapacity());
        // Needs no cache. Evaluating by length here would find the lengths still invalid and call
        // Update again without end.
        Vector3 from = EvaluateUniform(static_cast<float>(i - 1) / static_cast<float>(last));
        float length = 0.0f;
        for (uint32_t k = 1; k <= kSamplesPerSpan; ++k) {
            const float t = Clamp01((static_cast<float>(k) / kSamplesPerSpan + static_cast<float>(i - 1)) /
                                    static_cast<float>(last));
            const Vector3 to = EvaluateUniform(t);
            length += (to - from).GetLength();
            // Measured from the start of the curve, not of the span, so FindPointParameter can
            // compare its target length with samples and point lengths alike.
            if (keepSamples) samples.Add(prev.length + length);
            from = to;
        }
        cur.length = prev.length + length;
    }
    m_flags |= kFlagLengthsValid;
}

float Curve3::GetLength() {
    if (m_points.GetCount() < 2) return 0.0f;
    if (!IsValid()) Update();
    return m_points[m_points.GetCount() - 1].length;
}

// --- Evaluation ---

Vector3 Curve3::Evaluate(float t, bool byLength) {
    const uint32_t count = m_points.GetCount();
    if (count == 0) return Vector3();
    if (count == 1) return m_points[0].position;
    t = fminf(fmaxf(t, 0.0f), 1.0f);  // a NaN becomes 0
    // On a single straight segment arc length grows in proportion to t, so both modes agree and
    // the cache is not needed.
    if (count == 2 || !byLength) return EvaluateUniform(t);
    return EvaluateAt(FindPointParameter(t));
}

Vector3 Curve3::EvaluateUniform(float t) const {
    const uint32_t count = m_points.GetCount();
    if (count == 0) return Vector3();
    if (count == 1) return m_points[0].position;
    if (count == 2) return m_points[0].position + (m_points[1].position - m_points[0].position) * t;
    // With 5 points, t = 0.625 gives 2.5: halfway between points 2 and 3.
    return EvaluateAt(t * static_cast<float>(count - 1));
}

// Searches the point lengths for the span, then that span's samples for the position inside it.
// Evaluate calls it only with three points or more.
float Curve3::FindPointParameter(float t) {
    if (!IsValid()) Update();
    const uint32_t count = m_points.GetCount();
    const uint32_t last = count - 1;
    const float v = t * m_points[last].length;

    // lo: the last point whose cumulative length is at most v.
    uint32_t lo = 0;
    // One past the end and never read, as mid stays strictly between lo and hi. Equal lengths
    // resolve to the last of them: with 0, 2, 2, 5 and v = 2, lo ends at 2, skipping the empty
    // span.
    uint32_t hi = count;
    while (hi != lo + 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (v >= m_points[mid].length) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // No span follows the last point, and reading lo + 1 below would run past the array.
    if (lo == last) return static_cast<float>(last);

    const Array<float>& samples = m_points[lo].samples;
    const uint32_t m = samples.GetCount();
    // Poly-lines, which keep no samples, also take this path. With end lengths 2 and 5, v = 3 lies
    // a third of the way along.
    if (m < 3) return static_cast<float>(lo) + Fraction(v, m_points[lo].length, m_points[lo + 1].length);

    // The same search over the span's samples; sample 0 is never compared, so k = 0 below sample 1 (and
    // below sample 0 the fraction turns negative, within the span's first 1/31).
    uint32_t k = 0;
    hi = m;
    while (hi != k + 1) {
        const uint32_t mid = (k + hi) / 2;
        if (v >= samples[mid]) {
            k = mid;
        } else {
            hi = mid;
        }
    }
    if (k == m - 1) return static_cast<float>(lo + 1);
    const float fraction = Fraction(v, samples[k], samples[k + 1]);
    // Sample k sits at (k + 1) / 31 of the span. With lo = 2, k = 4 and fraction 0.5 the result is
    // 2 + 5.5 / 31, about 2.177.
    return static_cast<float>(lo) + (static_cast<float>(k + 1) + fraction) / static_cast<float>(m);
}

Vector3 Curve3::EvaluateAt(float f) const {
    const uint32_t count = m_points.GetCount();
    const uint32_t last = count - 1;
    // Toward zero; f lies in (-1, last], or is a NaN where the curve's length is not finite (its span is then 0).
    const float held = f >= 0.0f ? (f < static_cast<float>(last) ? f : static_cast<float>(last)) : 0.0f;
    const uint32_t e = static_cast<uint32_t>(held);
    // Equals e only when e is already the last point.
    const uint32_t e1 = e + 1 < last ? e + 1 : last;
    const float s = f - static_cast<float>(e);
    const Vector3& pe = m_points[e].position;
    const Vector3& pe1 = m_points[e1].position;

    switch (m_type) {
        case kCurveTypeBSpline: {
            // The first span mirrors pe1 through pe as its missing neighbour. At s = 0 the weights
            // 1/6, 4/6, 1/6 then give exactly pe, so the curve starts on the first point.
            const Vector3 p0 = e > 0 ? m_points[e - 1].position : pe * 2.0f - pe1;
            const Vector3 p3 = e1 + 1 < count ? m_points[e1 + 1].position : pe1 * 2.0f - pe;
            return EvaluateBasis(EvaluateBSpline, p0, pe, pe1, p3, s);
        }
        case kCurveTypeBezier: {
            // Rounds down to the group's first point: e = 4 gives b = 3, hence control points 3 to
            // 6.
            const uint32_t b = 3 * (e / 3);
            if (last == b) return m_points[b].position;  // the last point starts a group
            // A short final group repeats its last point as the missing ones and stretches s over
            // the spans it has. With 6 points and f = 4.5, b = 3 and spans = 2, so s = 0.75.
            const uint32_t spans = last - b < 3 ? last - b : 3;
            const Vector3& p0 = m_points[b].position;
            const Vector3& p1 = b + 1 < count ? m_points[b + 1].position : p0;
            const Vector3& p2 = b + 2 < count ? m_points[b + 2].position : p1;
            const Vector3& p3 = b + 3 < count ? m_points[b + 3].position : p2;
            return EvaluateBasis(EvaluateBezier, p0, p1, p2, p3,
                                 (f - static_cast<float>(b)) / static_cast<float>(spans));
        }
        case kCurveTypeCatmullRom: {
            if (e1 == e) return pe;
            // End points stand in for their missing neighbours. This shapes only the tangents,
            // since the basis yields p1 at s = 0 and p2 at s = 1.
            const Vector3& p0 = e > 0 ? m_points[e - 1].position : pe;
            const Vector3& p3 = e1 + 1 < count ? m_points[e1 + 1].position : pe1;
            return EvaluateBasis(EvaluateCatmullRom, p0, pe, pe1, p3, s);
        }
        default:
            if (e1 == e) return pe;
            return pe + (pe1 - pe) * s;
    }
}

float Curve3::EvaluateBSpline(float p0, float p1, float p2, float p3, float s) {
    s = Clamp01(s);
    const float k = 1.0f / 6.0f;
    const float a = (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * k;
    const float b = (3.0f * p0 - 6.0f * p1 + 3.0f * p2) * k;
    const float c = (-3.0f * p0 + 3.0f * p2) * k;
    // The value at s = 0, without p3. Coordinates 0, 6, 0 give 4, which shows the curve passing
    // near a point rather than through it.
    const float d = (p0 + 4.0f * p1 + p2) * k;
    return ((a * s + b) * s + c) * s + d;
}

float Curve3::EvaluateBezier(float p0, float p1, float p2, float p3, float s) {
    s = Clamp01(s);
    // Power form of the Bernstein polynomials: p0 at s = 0 and p3 at s = 1. Coordinates 0, 0, 8, 8
    // give 4 at s = 0.5.
    return p0 + (-3.0f * p0 + 3.0f * p1) * s + (3.0f * p0 - 6.0f * p1 + 3.0f * p2) * s * s +
           (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * s * s * s;
}

float Curve3::EvaluateCatmullRom(float p0, float p1, float p2, float p3, float s) {
    s = Clamp01(s);
    // Evenly spaced points stay evenly spaced: for 0, 1, 2, 3 the square and cube terms vanish and
    // s = 0.5 gives 1.5.
    return 0.5f * (2.0f * p1 + (-p0 + p2) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s * s +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * s * s * s);
}

}  // namespace EngineCore
}  // namespace Nalvora
