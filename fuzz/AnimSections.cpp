// Reads arbitrary bytes as the curve or channel section of an anim clip file of versions 0 to 6 (the first
// byte chooses: its low seven bits modulo 7 are the version, its top bit a channel). What was read is
// sampled, baked and copied, and must write raw and read back to the same keys.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

void SampleEverywhere(const AnimCurve& curve) {
    const uint32_t count = curve.GetKeyCount();
    // The key data must hold whole keys. A key size of 0 is ruled out first, as the remainder
    // would divide by zero.
    if (curve.GetKeySize() != 0 && curve.GetKeyDataSize() % curve.GetKeySize() != 0) std::abort();
    // 5e9 lies past the int32 and uint32 ranges, and NaN fails every ordering test. The last frame
    // is half a frame past the middle key: 5 keys with key 2 at frame 10 give 10.5. An empty curve
    // has no key to ask, so 2 is used.
    const float frames[] = {-1.0f, 0.0f, 0.5f, 1e9f, 5e9f, std::numeric_limits<float>::quiet_NaN(),
                            count > 0 ? static_cast<float>(curve.GetKeyFrame(count / 2)) + 0.5f : 2.0f};
    for (float frame : frames) {
        Vector3 v3;
        Quaternion q;
        float f;
        Vector2 v2;
        Vector4 v4;
        int32_t before, after;
        curve.SampleVector3(frame, v3);
        curve.SampleQuaternion(frame, q);
        curve.SampleFloat(frame, f);
        curve.SampleVector2(frame, v2);
        curve.SampleVector4(frame, v4);
        // The indexes are looked at only after a true result. The count is cast to signed so that
        // a negative index passes; compared unsigned, -1 would become 4294967295 and abort.
        if (curve.FindKeyInterval(frame, before, after) &&
            (before >= static_cast<int32_t>(count) || after >= static_cast<int32_t>(count))) {
            std::abort();
        }
    }
}

// The raw form keeps the keys byte for byte.
void CheckRawRoundTrip(const AnimCurve& curve) {
    const std::string bytes = FuzzSupport::SavedBytes("curve.bin", [&](File& file) { curve.Write(file, false); });
    FuzzSupport::ServeFile("curve.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    File file;
    if (!file.OpenForLoad("curve.bin", true)) std::abort();
    AnimCurve back;
    // The written form is read as version 6 whatever version the input had. Sizes are compared
    // before memcmp, which could otherwise read past the shorter block, and empty data skips it.
    if (!back.Read(file, 6) || back.GetKind() != curve.GetKind() ||
        back.GetKeyDataSize() != curve.GetKeyDataSize() ||
        (curve.GetKeyDataSize() != 0 &&
         std::memcmp(back.GetKeyData(), curve.GetKeyData(), curve.GetKeyDataSize()) != 0)) {
        std::abort();
    }
    file.Close();
}

// The round trip sees the curve as it was handed in; the edits go to a copy, which is sampled
// again to check that its key count and data still agree.
void Exercise(AnimCurve& curve) {
    SampleEverywhere(curve);
    CheckRawRoundTrip(curve);
    AnimCurve copy(curve);
    copy.RemoveRedundantKeys();
    copy.UnwrapEulerAngles();
    copy.Scale(2.0f);
    SampleEverywhere(copy);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    // A first byte of 0x85 gives version 5 and a channel; 0x7F gives 127 % 7 = 1 and a curve.
    const uint8_t version = static_cast<uint8_t>((data[0] & 0x7F) % 7);
    const bool isChannel = (data[0] & 0x80) != 0;
    FuzzSupport::ServeFile("anim.bin", data + 1, size - 1);
    File file;
    if (!file.OpenForLoad("anim.bin", true)) return 0;
    if (!isChannel) {
        AnimCurve curve;
        // The result is ignored, so a curve left by a failed read goes through the same checks.
        curve.Read(file, version);
        file.Close();
        Exercise(curve);
        return 0;
    }
    AnimChannel channel;
    channel.Read(file, version);
    file.Close();
    channel.Bake();
    AnimChannel copy;
    copy.CopyFrom(channel);
    for (const AnimChannel* c : {&channel, &copy}) {
        for (uint32_t i = 0; i < c->GetTracks().GetCount(); ++i) SampleEverywhere(c->GetTracks().GetValueAt(i).GetCurve());
        for (uint32_t i = 0; i < c->GetBakedTracks().GetCount(); ++i) {
            SampleEverywhere(c->GetBakedTracks().GetValueAt(i).GetCurve());
        }
    }
    for (uint32_t i = 0; i < channel.GetTracks().GetCount(); ++i) {
        AnimCurve curve(channel.GetTracks().GetValueAt(i).GetCurve());
        Exercise(curve);
    }
    channel.RemoveRedundantKeys();
    channel.ScaleTranslation(0.5f);
    // Runs even when the channel has no tracks, so index 0 may be out of range.
    channel.RemoveTrackAt(0);
    return 0;
}
