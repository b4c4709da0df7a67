// The scene's rendering-setting setters: ranges, the sample-count steps, and the colour grading fade.
#include <cmath>
#include <functional>
#include <limits>

#include "SceneTestSupport.h"

namespace {

using namespace SceneTestSupport;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SceneSettingsTest : public SceneFixture {};

const float kNotANumber = std::numeric_limits<float>::quiet_NaN();

TEST_F(SceneSettingsTest, SettersKeepEachValueInItsRange) {
    // Counts go to the nearest multiple of 8, with the midpoint going up: 11.99 gives 8 and 12
    // gives 16, while 27.9 stays below the midpoint 28 and gives 24. Values past the top end at
    // 32, and so does NaN.
    for (const auto& test : {std::make_pair(11.99f, 8.0f), std::make_pair(12.0f, 16.0f), std::make_pair(27.9f, 24.0f),
                             std::make_pair(100.0f, 32.0f), std::make_pair(kNotANumber, 32.0f)}) {
        scene->SetAmbientOcclusionSampleCount(test.first);
        EXPECT_EQ(scene->GetSettings().ambientOcclusionSampleCount, test.second) << test.first;
    }

    // A reference, not a copy, so the getters below see what each setter has just stored.
    const Scene::Settings& s = scene->GetSettings();
    // The rows run in order and the last one depends on it: parameter 7 is out of range, so
    // parameter 6 must still hold the 5 stored by the row before. The array indices follow A, R,
    // G, B, which is why R is read at 1 and B at 3. Limits differ within a group: level R goes up
    // to 2, level A up to 1.
    const struct {
        const char* what;
        std::function<void(float)> set;
        std::function<float()> get;
        float value;
        float expected;
    } cases[] = {
        {"contrast below -1", [&](float v) { scene->SetColorContrast(v); },
         [&] { return s.colorContrast; }, -5.0f, -1.0f},
        {"levels R above 2", [&](float v) { scene->SetColorLevelsR(v); }, [&] { return s.colorLevels[1]; }, 3.0f, 2.0f},
        {"levels A above 1", [&](float v) { scene->SetColorLevelsA(v); }, [&] { return s.colorLevels[0]; }, 3.0f, 1.0f},
        {"saturation B", [&](float v) { scene->SetColorSaturationB(v); },
         [&] { return s.colorSaturation[3]; }, 2.0f, 1.0f},
        {"monochrome G NaN", [&](float v) { scene->SetMonochromeFilterG(v); }, [&] { return s.monochromeFilter[2]; },
         kNotANumber, 0.0f},
        {"gamma", [&](float v) { scene->SetGammaCorrection(v); }, [&] { return s.gammaCorrection; }, 200.0f, 100.0f},
        {"bloom intensity", [&](float v) { scene->SetBloomIntensity(v); },
         [&] { return s.bloomIntensity; }, 5.0f, 3.0f},
        {"bloom motion blur", [&](float v) { scene->SetBloomMotionBlurFactor(v); },
         [&] { return s.bloomMotionBlurFactor; }, -1.0f, 0.0f},
        {"fade time", [&](float v) { scene->SetColorGradingFadeTime(v); }, [&] { return s.colorGradingFadeTime; }, 9.0f,
         8.0f},
        {"ambient occlusion distance", [&](float v) { scene->SetAmbientOcclusionDistance(v); },
         [&] { return s.ambientOcclusionDistance; }, 150.0f, 100.0f},
        {"ambient occlusion range end", [&](float v) { scene->SetAmbientOcclusionRangeEnd(v); },
         [&] { return s.ambientOcclusionRangeEnd; }, 20000.0f, 9999.0f},
        {"further effect parameter 4", [&](float v) { scene->SetAuxEffectParameter(4, v); },
         [&] { return s.auxEffectParameters[4]; }, 5.0f, 4.0f},
        {"further effect parameter 6", [&](float v) { scene->SetAuxEffectParameter(6, v); },
         [&] { return s.auxEffectParameters[6]; }, 5.0f, 5.0f},
        {"further effect parameter 7 changes nothing", [&](float v) { scene->SetAuxEffectParameter(7, v); },
         [&] { return s.auxEffectParameters[6]; }, 1.0f, 5.0f},
    };
    for (const auto& test : cases) {
        test.set(test.value);
        // Exact comparison is fine here, since the expected limits are whole numbers that a float
        // holds exactly.
        EXPECT_EQ(test.get(), test.expected) << test.what;
    }
}

TEST_F(SceneSettingsTest, TheSameColourGradingTextureAgainKeepsTheFadeRunning) {
    // The NULL driver makes no volume texture, so the fade runs here towards no texture: setting that same
    // (absent) texture again leaves the running fade alone.
    scene->GetSettings().colorGradingFadeProgress = 0.5f;
    scene->SetColorGradingTexture(nullptr);
    EXPECT_EQ(scene->GetSettings().colorGradingFadeProgress, 0.5f);
    // Confirms the premise of the test: the texture was absent, so setting null was no change.
    EXPECT_EQ(scene->GetColorGradingTexture(), nullptr);
}

}  // namespace
