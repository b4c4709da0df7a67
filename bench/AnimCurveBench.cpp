// Anim curve sampling over 1,000-key Vector3 and rotation curves, sparse (bisection and blend) and dense (one
// key per frame, looked up), beside std::upper_bound over a std::vector of frames with glm::mix and glm::slerp
// on the same keys and the same 1,024 frames.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The size text in AddPairs spells these two counts out by hand, so a change here has to be made
// there as well.
constexpr uint32_t kKeys = 1000;
constexpr uint32_t kQueries = 1024;

// Each side folds its samples' bits with exclusive or, a chain of one cycle per sample: a float sum would chain
// three to four cycles per sample, a floor that hides the cost of a dense look-up.
uint32_t Bits(float value) {
    // The bytes are copied because reading a float through an integer pointer would break the
    // aliasing rules; the compiler turns the copy into a plain register move.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Park-Miller, so both sides see the same numbers.
struct Random {
    // The state must stay between 1 and 0x7FFFFFFE: a zero would multiply to zero and every later
    // number would be zero too.
    uint32_t state = 12345;
    float Next() {
        // The product can need about 47 bits, so it is widened before the remainder is taken. The
        // first call gives 12345 * 48271 = 595905495, already below the modulus, and returns about
        // 0.277.
        state = static_cast<uint32_t>((uint64_t(state) * 48271u) % 0x7FFFFFFFu);
        // Both the divisor and the largest states round to 2^31 as floats, so the result is above
        // 0 but can be exactly 1.
        return static_cast<float>(state) / 2147483647.0f;
    }
};

// Holds the same keys twice, as engine curves and as parallel glm arrays where one index means one
// key, with the query frames both sides walk. The seed is fixed, so the sparse and dense forms get
// equal key values and differ only in frame spacing.
struct Data {
    // step: frames between keys (1 for the dense curves).
    explicit Data(uint32_t step) {
        vectorCurve.SetKind(kAnimCurveVector3);
        rotationCurve.SetKind(kAnimCurveQuaternion);
        vectorCurve.ReserveKeys(kKeys);
        rotationCurve.ReserveKeys(kKeys);
        Random random;
        for (uint32_t i = 0; i < kKeys; ++i) {
            const uint32_t frame = i * step;
            const Vector3 v(random.Next(), random.Next(), random.Next());
            Quaternion q;
            q.SetEulerAngles(random.Next() * 6.0f, random.Next() * 6.0f, random.Next() * 6.0f);
            // Normalized before either side stores it, since slerp expects unit quaternions.
            q.Normalize();
            vectorCurve.AddKey(frame, v);
            rotationCurve.AddKey(frame, q);
            frames.push_back(static_cast<float>(frame));
            vectors.push_back(glm::vec3(v.x, v.y, v.z));
            // The glm constructor takes w first.
            rotations.push_back(glm::quat(q.w, q.x, q.y, q.z));
        }
        // With a step of 1 the key index equals its frame, 0 to 999 without gaps, which is what a
        // direct look-up needs. The range is declared once all keys are in.
        if (step == 1) {
            vectorCurve.SetDense(0, kKeys - 1);
            rotationCurve.SetDense(0, kKeys - 1);
        }
        // Queries run from the first key to the last, so up to frame 2997 for a step of 3.
        for (uint32_t i = 0; i < kQueries; ++i) queries.push_back(random.Next() * static_cast<float>((kKeys - 1) * step));
    }

    // The bracketing keys and blend factor the reference computes: the first frame above t, then the blend
    // from the key before it.
    bool Bracket(float t, size_t& lo, float& u) const {
        // The search needs ascending frames and skips a key equal to t, so such a t starts its
        // interval with u = 0. With a step of 3, t = 7.5 finds frame 9 at hi = 3, so lo = 2 and u
        // = (7.5 - 6) / 3 = 0.5.
        const size_t hi = static_cast<size_t>(std::upper_bound(frames.begin(), frames.end(), t) - frames.begin());
        // Before the first key or from the last one on there is no pair to blend: lo names the end
        // key and u stays unset, so callers must not read it on false.
        if (hi == 0 || hi == frames.size()) {
            lo = hi == 0 ? 0 : frames.size() - 1;
            return false;
        }
        lo = hi - 1;
        u = (t - frames[lo]) / (frames[hi] - frames[lo]);
        return true;
    }

    AnimCurve vectorCurve;
    AnimCurve rotationCurve;
    std::vector<float> frames;
    std::vector<glm::vec3> vectors;
    std::vector<glm::quat> rotations;
    std::vector<float> queries;
};

void AddPairs(const char* form, uint32_t step, double limit) {
    const std::string size = "1,000 keys, 1,024 frames";
    PairedBench::Add(PairedBench::AtMost(std::string("Vector3 curve sampling, ") + form, size,
                                         "std::upper_bound + glm::mix", limit),
                     [step] {
                         // Both closures share this Data, which keeps it alive as long as either
                         // side exists and leaves its construction out of the sampling loops.
                         auto data = std::make_shared<Data>(step);
                         return PairedBench::MakeSides(
                             [data] {
                                 uint32_t check = 0;
                                 Vector3 v;
                                 for (float t : data->queries) {
                                     data->vectorCurve.SampleVector3(t, v);
                                     check ^= Bits(v.x) ^ Bits(v.y) ^ Bits(v.z);
                                 }
                                 // Without a use of the result the compiler could drop the whole
                                 // loop.
                                 benchmark::DoNotOptimize(check);
                             },
                             [data] {
                                 uint32_t check = 0;
                                 for (float t : data->queries) {
                                     size_t lo;
                                     float u;
                                     // The condition runs before either branch, so lo and u are
                                     // set when read, and a true result means that lo + 1 is a
                                     // valid key.
                                     const glm::vec3 v = data->Bracket(t, lo, u)
                                                             ? glm::mix(data->vectors[lo], data->vectors[lo + 1], u)
                                                             : data->vectors[lo];
                                     check ^= Bits(v.x) ^ Bits(v.y) ^ Bits(v.z);
                                 }
                                 benchmark::DoNotOptimize(check);
                             });
                     });
    PairedBench::Add(PairedBench::AtMost(std::string("rotation curve sampling, ") + form, size,
                                         "std::upper_bound + glm::slerp", limit),
                     [step] {
                         auto data = std::make_shared<Data>(step);
                         return PairedBench::MakeSides(
                             [data] {
                                 uint32_t check = 0;
                                 Quaternion q;
                                 for (float t : data->queries) {
                                     data->rotationCurve.SampleQuaternion(t, q);
                                     check ^= Bits(q.x) ^ Bits(q.y) ^ Bits(q.z) ^ Bits(q.w);
                                 }
                                 benchmark::DoNotOptimize(check);
                             },
                             [data] {
                                 uint32_t check = 0;
                                 for (float t : data->queries) {
                                     size_t lo;
                                     float u;
                                     const glm::quat q =
                                         data->Bracket(t, lo, u)
                                             ? glm::slerp(data->rotations[lo], data->rotations[lo + 1], u)
                                             : data->rotations[lo];
                                     check ^= Bits(q.x) ^ Bits(q.y) ^ Bits(q.z) ^ Bits(q.w);
                                 }
                                 benchmark::DoNotOptimize(check);
                             });
                     });
}

}  // namespace

int main(int argc, char** argv) {
    AddPairs("sparse", 3, 1.1);
    AddPairs("dense", 1, 0.2);
    return PairedBench::PairedMain(argc, argv);
}
