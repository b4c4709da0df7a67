// Waveform evaluation: every wave type over a period, negative times and phase.
#include "EngineCore/LowLevel/Core/Math/Waveform.h"

#include <gtest/gtest.h>

using namespace Nalvora::EngineCore;

TEST(Waveform, Evaluate) {
    struct Case {
        uint8_t type;
        float time;
        float expected;
    };
    // base 1, amplitude 2, phase 0, frequency 1.
    const Case cases[] = {
        {Waveform::kTypeSquare, 0.25f, 3.0f},       {Waveform::kTypeSquare, 0.75f, -1.0f},
        {Waveform::kTypeConstant, 0.3f, 3.0f},      {Waveform::kTypeConstant, -7.9f, 3.0f},
        {Waveform::kTypeSine, 0.25f, 3.0f},         {Waveform::kTypeSine, 0.75f, -1.0f},
        {Waveform::kTypeTriangle, 0.0f, -1.0f},     {Waveform::kTypeTriangle, 0.5f, 3.0f},
        {Waveform::kTypeTriangle, 0.25f, 1.0f},     {Waveform::kTypeSawtooth, 0.5f, 2.0f},
        {Waveform::kTypeInverseSawtooth, 0.25f, 2.5f}, {Waveform::kTypeSineProduct, 0.0f, 1.0f},
        {7, 0.4f, 1.0f},                            {200, 0.4f, 1.0f},
        // Negative times stay on the wave: -0.25 is three quarters into a period.
        {Waveform::kTypeSquare, -0.25f, -1.0f},     {Waveform::kTypeSawtooth, -0.25f, 2.5f},
        {Waveform::kTypeTriangle, -0.5f, 3.0f},     {Waveform::kTypeInverseSawtooth, -1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " at " << c.time);
        const Waveform wave{c.type, 1.0f, 2.0f, 0.0f, 1.0f};
        EXPECT_NEAR(wave.Evaluate(c.time), c.expected, 1e-5f);
    }
    // Tiny negative times must not land on t = 1.
    const Waveform saw{Waveform::kTypeSawtooth, 0.0f, 1.0f, 0.0f, 1.0f};
    EXPECT_LT(saw.Evaluate(-1e-9f), 1.0f);
    EXPECT_GE(saw.Evaluate(-1e-9f), 0.0f);
    const Waveform shifted{Waveform::kTypeSawtooth, 0.0f, 1.0f, 0.5f, 2.0f};
    EXPECT_NEAR(shifted.Evaluate(0.1f), 0.7f, 1e-5f);
}
