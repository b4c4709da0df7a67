// A plug-in evaluating a shape's curve by length through the engine function table: shape evaluateCurve on a
// 1,000-point Catmull-Rom curve at factors spread over [0, 1], beside the same point found directly: a binary
// search over the same cumulative lengths (the points', then the span's 31 samples, made the engine's way) and
// glm::catmullRom on the span's four points. The figure is native time over the direct search and evaluation.
#include <glm/glm.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/spline.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kPointCount = 1000;
constexpr uint32_t kSamples = 31;  // cumulative lengths kept per span
constexpr uint32_t kAddCurveSlot = 1320;
constexpr uint32_t kAddCurvePointSlot = 1323;
constexpr uint32_t kEvaluateCurveSlot = 1334;
constexpr float kCatmullRom = 3.0f;

// A winding path whose points lie unevenly apart, so that length and point index differ.
glm::vec3 PointOf(uint32_t i) {
    const float f = static_cast<float>(i);
    return glm::vec3(0.5f * f + 0.3f * std::sin(f), 2.0f * std::cos(0.3f * f), 3.0f * std::sin(0.17f * f));
}

// The factor of the n-th evaluation: the golden-ratio sequence over [0, 1).
float FactorOf(uint64_t n) {
    const double x = static_cast<double>(n) * 0.6180339887498949;
    return static_cast<float>(x - std::floor(x));
}

// The engine's side: a shape of a scene with one Catmull-Rom curve of the points, built through the table, behind a
// handle; its lengths are made by the first evaluation.
struct EngineSide : AIBenchGame {
    EngineSide() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        const AINativeAPI* table = GetNativeAPI();
        evaluate = table->GetFunctionAt(kEvaluateCurveSlot - 1);
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        Object* shape = scene != nullptr ? scene->CreateObject(kTypeShape) : nullptr;
        arguments[0].SetHandleValue(static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, shape, false)));
        arguments[1].SetNumberValue(0.0f);
        Q3VX::AIVariable results[8];
        Q3VX::AIVariable add[2] = {arguments[0], Q3VX::AIVariable::Number(kCatmullRom)};
        table->GetFunctionAt(kAddCurveSlot - 1)(2, add, results);
        for (uint32_t i = 0; i < kPointCount; ++i) {
            const glm::vec3 p = PointOf(i);
            Q3VX::AIVariable point[5] = {arguments[0], Q3VX::AIVariable::Number(0.0f), Q3VX::AIVariable::Number(p.x),
                                         Q3VX::AIVariable::Number(p.y), Q3VX::AIVariable::Number(p.z)};
            table->GetFunctionAt(kAddCurvePointSlot - 1)(5, point, results);
        }
    }
    ~EngineSide() {
        engine->EndCall();
        if (scene != nullptr) scene->Release();
    }

    glm::vec3 At(float factor) {
        Q3VX::AIVariable results[8];
        arguments[2].SetNumberValue(factor);
        if (evaluate(3, arguments, results) != 7) return glm::vec3(NAN);
        return glm::vec3(results[0].GetNumberValue(), results[1].GetNumberValue(), results[2].GetNumberValue());
    }

    double Run(uint64_t calls) {
        Q3VX::AIVariable results[8];
        float sum = 0.0f;
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            arguments[2].SetNumberValue(FactorOf(n));
            isRight = evaluate(3, arguments, results) == 7 && isRight;
            sum += results[0].GetNumberValue() + results[6].GetNumberValue();
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight && std::isfinite(sum) ? seconds : -1.0;
    }

    AIEngine* engine;
    Scene* scene = nullptr;
    Q3VX::AINativeFunction evaluate = nullptr;
    Q3VX::AIVariable arguments[3];
};

// The reference: the points, their cumulative lengths and each span's 31 sample lengths in flat arrays, made from
// glm::catmullRom as the engine makes its own (the end spans repeat their end point).
struct DirectSide {
    DirectSide() {
        for (uint32_t i = 0; i < kPointCount; ++i) points.push_back(PointOf(i));
        lengths.push_back(0.0f);
        for (uint32_t i = 0; i + 1 < kPointCount; ++i) {
            glm::vec3 from = points[i];
            float length = lengths.back();
            for (uint32_t k = 1; k <= kSamples; ++k) {
                const glm::vec3 to = Span(i, static_cast<float>(k) / kSamples);
                length += glm::length(to - from);
                samples.push_back(length);
                from = to;
            }
            lengths.push_back(length);
        }
    }

    glm::vec3 Span(uint32_t i, float s) const {
        const uint32_t last = kPointCount - 1;
        return glm::catmullRom(points[i > 0 ? i - 1 : 0], points[i], points[i + 1], points[i + 2 <= last ? i + 2 : last], s);
    }

    // The point at the share of the length: the span by its end lengths, the sample within it, then the fraction.
    glm::vec3 At(float factor) const {
        const float v = factor * lengths.back();
        const uint32_t span = static_cast<uint32_t>(std::upper_bound(lengths.begin(), lengths.end(), v) - lengths.begin()) - 1;
        if (span >= kPointCount - 1) return points.back();
        const float* first = samples.data() + span * kSamples;
        const uint32_t k = static_cast<uint32_t>(std::upper_bound(first + 1, first + kSamples, v) - first) - 1;
        if (k == kSamples - 1) return points[span + 1];
        const float fraction = (v - first[k]) / (first[k + 1] - first[k]);
        return Span(span, (static_cast<float>(k + 1) + fraction) / kSamples);
    }

    double Run(uint64_t calls) const {
        float sum = 0.0f;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const float factor = FactorOf(n);
            const glm::vec3 p = At(factor);
            // The colour the native gives beside the point: white to black, read at the factor.
            sum += p.x + (1.0f - factor);
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return std::isfinite(sum) ? seconds : -1.0;
    }

    std::vector<glm::vec3> points;
    std::vector<float> lengths;
    std::vector<float> samples;
};

// Both sides give the same points (within 0.01 on a curve 500 units long): otherwise neither runs.
bool Agree(EngineSide& engine, const DirectSide& direct) {
    for (uint64_t n = 0; n < 1000; ++n) {
        if (glm::length(engine.At(FactorOf(n)) - direct.At(FactorOf(n))) > 0.01f) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("shape evaluateCurve native by length", "1,000-point Catmull-Rom curve",
                                         "binary search over the same lengths and glm::catmullRom", 2.0),
                     [] {
                         auto engine = std::make_shared<EngineSide>();
                         auto direct = std::make_shared<DirectSide>();
                         const bool agree = Agree(*engine, *direct);
                         PairedBench::Sides sides;
                         sides.engine = [engine, agree](uint64_t calls) { return agree ? engine->Run(calls) : -1.0; };
                         sides.reference = [direct, agree](uint64_t calls) { return agree ? direct->Run(calls) : -1.0; };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
