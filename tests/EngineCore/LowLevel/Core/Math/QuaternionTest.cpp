// Quaternion rotation convention and conversions.
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using namespace MathTest;

namespace {

// Collects the log's messages for the duration of a test; the lines themselves go to /dev/null.
class LogCapture {
public:
    LogCapture() : m_sink(fopen("/dev/null", "w")) {
        s_lines.clear();
        Log::SetFile(m_sink);
        Log::SetMessageCallback(&LogCapture::Collect);
    }
    ~LogCapture() {
        Log::SetMessageCallback(nullptr);
        Log::SetFile(nullptr);
        if (m_sink != nullptr) fclose(m_sink);
    }
    static std::vector<std::string> s_lines;

private:
    static void Collect(int category, const char* text) { s_lines.push_back(std::to_string(category) + ":" + text); }
    FILE* m_sink;
};
std::vector<std::string> LogCapture::s_lines;

}  // namespace

TEST(Quaternion, RotationConvention) {
    const float t = 0.7f;
    EXPECT_TRUE(Near(Turn(QY(t), Vector3(0, 0, 1)), Vector3(-std::sin(t), 0, std::cos(t)), 1e-6f));
    EXPECT_TRUE(Near(Turn(QZ(t), Vector3(1, 0, 0)), Vector3(std::cos(t), -std::sin(t), 0), 1e-6f));
    // RotateVector turns the other way.
    EXPECT_TRUE(Near(QZ(kPi / 2).RotateVector(Vector3(1, 0, 0)), Vector3(0, 1, 0), 1e-6f));
    const Quaternion flipped(0, 0, std::sin(kPi / 4), -std::cos(kPi / 4));
    EXPECT_TRUE(Near(flipped.RotateVector(Vector3(1, 0, 0)), Vector3(0, -1, 0), 1e-6f));
    // In a * b, a acts first.
    const Quaternion a = QX(0.4f), b = QY(-1.1f);
    const Vector3 v(0.3f, -2, 1.5f);
    EXPECT_TRUE(Near(Turn(a * b, v), Turn(b, Turn(a, v)), 1e-5f));
    // A non-unit quaternion scales RotateVector by its squared norm.
    const Quaternion doubled(2 * a.x, 2 * a.y, 2 * a.z, 2 * a.w);
    EXPECT_TRUE(Near(doubled.RotateVector(v), a.RotateVector(v) * 4, 1e-5f));
}

TEST(Quaternion, AxisAngle) {
    Quaternion q;
    q.SetAxisAngle(Vector3(0, 2, 0), 1);
    EXPECT_TRUE(Near(q, Quaternion(0, std::sin(0.5f), 0, std::cos(0.5f)), 1e-7f));
    q.SetAxisAngle(Vector3(0, 0.0005f, 0), 1);
    EXPECT_EQ(q, Quaternion());

    Vector3 axis(0, 0, 3);
    float angle = 5;
    EXPECT_FALSE(Quaternion().GetAxisAngle(axis, angle));
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(0, 0, 3));
    axis = Vector3();
    EXPECT_FALSE(Quaternion().GetAxisAngle(axis, angle));
    EXPECT_EQ(axis, Vector3(0, 1, 0));

    const Vector3 direction = Normalized(Vector3(1, -2, 0.5f));
    q.SetAxisAngle(direction, 2.2f);
    ASSERT_TRUE(q.GetAxisAngle(axis, angle));
    EXPECT_NEAR(angle, 2.2f, 1e-5f);
    EXPECT_TRUE(Near(axis, direction, 1e-5f));
}

TEST(Quaternion, EulerAngles) {
    Quaternion q;
    q.SetEulerAngles(0.3f, -0.5f, 0.9f);
    EXPECT_TRUE(Near(q, QY(-0.5f) * QZ(0.9f) * QX(0.3f), 1e-6f));
    Vector3 angles;
    ASSERT_TRUE(q.GetEulerAngles(angles));
    EXPECT_TRUE(Near(angles, Vector3(0.3f, -0.5f, 0.9f), 1e-5f));

    // Every triple inside the principal ranges (Z within +-90 degrees) comes back.
    for (int ax = -170; ax <= 170; ax += 20) {
        for (int ay = -170; ay <= 170; ay += 20) {
            for (int az = -80; az <= 80; az += 20) {
                const Vector3 in(ax * kPi / 180, ay * kPi / 180, az * kPi / 180);
                q.SetEulerAngles(in.x, in.y, in.z);
                q.GetEulerAngles(angles);
                ASSERT_TRUE(Near(angles, in, 1e-4f)) << ax << " " << ay << " " << az;
            }
        }
    }

    // At the pole the Z angle is pi/2 and X folds into Y.
    q.SetEulerAngles(0, 0.4f, kPi / 2);
    ASSERT_TRUE(q.GetEulerAngles(angles));
    EXPECT_NEAR(angles.z, 1.5707964f, 1e-6f);
    EXPECT_EQ(angles.x, 0.0f);
}

TEST(Quaternion, YawPitchRoll) {
    Quaternion q;
    q.SetYawPitchRoll(0.4f, -0.3f, 1.1f);
    EXPECT_TRUE(Near(q, Quaternion(-0.22754f, 0.09092f, 0.48121f, 0.84167f), 1e-5f));
    EXPECT_TRUE(Near(q, QZ(1.1f) * QX(-0.3f) * QY(0.4f), 1e-6f));
    float yaw, pitch, roll;
    ASSERT_TRUE(q.GetYawPitchRoll(yaw, pitch, roll));
    EXPECT_NEAR(yaw, 0.4f, 1e-5f);
    EXPECT_NEAR(pitch, -0.3f, 1e-5f);
    EXPECT_NEAR(roll, 1.1f, 1e-5f);

    // The up axis turned below the horizon gives zeros.
    q.SetYawPitchRoll(0.4f, -0.3f, 1.6f);
    q.GetYawPitchRoll(yaw, pitch, roll);
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(roll, 0.0f);

    Quaternion(0, 1, 0, 0).GetYawPitchRoll(yaw, pitch, roll);
    EXPECT_NEAR(yaw, -kPi, 1e-6f);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(roll, 0.0f);

    // A tiny pitch or roll is skipped when building.
    q.SetYawPitchRoll(0.4f, 5e-7f, -5e-7f);
    EXPECT_EQ(q, QY(0.4f));
}

TEST(Quaternion, YawPitchRollNearTheVerticalIsNeverNaN) {
    // Rounding carries the turned forward axis just past unit length for many of these (for example yaw
    // -3.0907, pitch pi/2 gives F.y = 1.00000012): the inverse cosines must see clamped arguments.
    for (int i = 0; i <= 400; ++i) {
        const float yaw = -kPi + i * (2 * kPi / 400);
        for (float pitch : {1.5707964f, -1.5707964f, 1.5707f, -1.57079f}) {
            for (float roll : {0.0f, 0.3f, -0.7f}) {
                Quaternion q;
                q.SetYawPitchRoll(yaw, pitch, roll);
                float y = 9, p = 9, r = 9;
                q.GetYawPitchRoll(y, p, r);
                ASSERT_TRUE(std::isfinite(y) && std::isfinite(p) && std::isfinite(r))
                    << "yaw " << yaw << " pitch " << pitch << " roll " << roll;
                EXPECT_LE(std::fabs(y), kPi + 1e-6f);
                EXPECT_LE(std::fabs(p), kPi / 2 + 1e-6f);
                EXPECT_LE(std::fabs(r), kPi / 2 + 1e-6f);
            }
        }
    }
}

TEST(Quaternion, FromAxesInvertsTheMatrixBuild) {
    struct Case {
        Quaternion q;
        bool negated;  // SetFromAxes answers -q
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {Quaternion(0.1f, -0.2f, 0.3f, std::sqrt(1 - 0.14f)), false},    // positive trace, w > 0
        {Quaternion(0.1f, -0.2f, 0.3f, -std::sqrt(1 - 0.14f)), true},    // positive trace, w < 0
        {Quaternion(0.9f, 0.3f, -0.1f, std::sqrt(1 - 0.91f)), false},   // X branch, x > 0
        {Quaternion(-0.9f, 0.3f, -0.1f, std::sqrt(1 - 0.91f)), true},   // X branch, x < 0
        {Quaternion(0.2f, -0.95f, 0.1f, std::sqrt(1 - 0.9525f)), true}, // Y branch, y < 0
        {Quaternion(0.1f, 0.2f, 0.95f, std::sqrt(1 - 0.9525f)), false}, // Z branch, z > 0
        {Quaternion(0, h, 0, h), false},
    };
    for (const Case& c : cases) {
        Matrix44 m;
        m.SetTranslationRotation(Vector3(), c.q);
        Quaternion back;
        back.SetFromAxes(Vector3(m[0], m[1], m[2]), Vector3(m[4], m[5], m[6]), Vector3(m[8], m[9], m[10]));
        const Quaternion expected = c.negated ? Quaternion(-c.q.x, -c.q.y, -c.q.z, -c.q.w) : c.q;
        EXPECT_TRUE(Near(back, expected, 1e-5f)) << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w;
        // R(back) maps the unit axes onto the columns.
        EXPECT_TRUE(Near(Turn(back, Vector3(1, 0, 0)), Vector3(m[0], m[1], m[2]), 1e-5f));
        EXPECT_TRUE(Near(Turn(back, Vector3(0, 0, 1)), Vector3(m[8], m[9], m[10]), 1e-5f));
    }
}

TEST(Quaternion, CompressedForm) {
    struct Case {
        Quaternion q;
        int16_t x, y, z;
    };
    const Case cases[] = {
        {Quaternion(0.5f, -0.25f, 0.1f, -0.8f), -16383, 8191, -3276},
        {Quaternion(0.5f, -0.25f, 0.1f, 0.8f), 16383, -8191, 3276},
        {Quaternion(), 0, 0, 0},
        // Beyond unit range the components saturate rather than overflow the conversion.
        {Quaternion(2, -3, std::nanf(""), 1), 32767, -32768, 0},
        {Quaternion(2, -3, 0, -1), -32767, 32767, 0},
    };
    for (const Case& c : cases) {
        int16_t x = 1, y = 1, z = 1;
        c.q.ToCompressed(x, y, z);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(z, c.z);
    }

    Quaternion q;
    q.SetFromCompressed(32767, 0, 0);
    EXPECT_TRUE(Near(q, Quaternion(1, 0, 0, 0), 1e-6f));
    EXPECT_LE(q.w, 1e-6f);
    q.SetFromCompressed(0, 0, 0);
    EXPECT_EQ(q, Quaternion());
    q.SetFromCompressed(30000, 20000, 0);
    const float x = 30000 * 3.0518509e-05f, y = 20000 * 3.0518509e-05f;
    EXPECT_LT(q.w, 0.0f);
    EXPECT_FLOAT_EQ(q.w, 1 - x * x - y * y);

    // Round trip of a unit rotation with w < 0: the same rotation comes back.
    const Quaternion original = Quaternion(0.3f, -0.5f, 0.2f, -0.7874f).Normalize();
    int16_t cx, cy, cz;
    original.ToCompressed(cx, cy, cz);
    q.SetFromCompressed(cx, cy, cz);
    EXPECT_TRUE(SameRotation(q, original, 1e-4f));
}

TEST(Quaternion, DumpAndEulerSelfTestLog) {
    LogCapture capture;
    Quaternion(0.5f, -0.25f, 0, 1).Dump();
    ASSERT_EQ(LogCapture::s_lines.size(), 1u);
    EXPECT_EQ(LogCapture::s_lines[0], "0:0.500000 -0.250000 0.000000 1.000000");

    LogCapture::s_lines.clear();
    EXPECT_TRUE(Quaternion::TestEulerAngles());
    ASSERT_FALSE(LogCapture::s_lines.empty());
    const std::string& last = LogCapture::s_lines.back();
    const size_t errors = LogCapture::s_lines.size() - 1;
    EXPECT_EQ(last, "1:Errors : " + std::to_string(errors) + "/139968 ");
    // Triples beyond the principal ranges come back in their other representation and count as errors.
    EXPECT_GT(errors, 0u);
    for (size_t i = 0; i < errors; ++i) {
        const std::string& line = LogCapture::s_lines[i];
        ASSERT_TRUE(line.compare(0, 3, "1:X") == 0 || line.compare(0, 3, "1:Y") == 0 || line.compare(0, 3, "1:Z") == 0)
            << line;
        ASSERT_EQ(line.compare(3, 9, " Error : "), 0) << line;
    }
}
