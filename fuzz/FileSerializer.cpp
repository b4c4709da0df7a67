// Reads arbitrary bytes through the File serializer in binary and in text mode: every field kind, strings,
// compressed blocks and nested sections, in an order the first bytes of the input choose.
#include <cstddef>
#include <cstdint>

#include "EngineCore/LowLevel/Core/System/DateTime.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

// Runs the operations the script chooses until it ends or the file runs dry.
void Run(File& file, const uint8_t* script, size_t length) {
    uint8_t scratch[256];
    uint32_t depth = 0;
    for (size_t i = 0; i < length && !file.HasReadFailed(); ++i) {
        uint8_t u8; int8_t i8; uint16_t u16; int16_t i16; uint32_t u32; int32_t i32; float f;
        Vector2 v2; Vector3 v3; Vector4 v4; Quaternion q; Waveform wave; DateTime date; String text;
        switch (script[i] % 20) {
            case 0: file.ReadUInt8(u8); break;
            case 1: file.ReadInt8(i8); break;
            case 2: file.ReadUInt16(u16); break;
            case 3: file.ReadInt16(i16); break;
            case 4: file.ReadUInt32(u32); break;
            case 5: file.ReadInt32(i32); break;
            case 6: file.ReadFloat(f); break;
            case 7: file.ReadVector2(v2); break;
            case 8: file.ReadVector3(v3); break;
            case 9: file.ReadVector4(v4); break;
            case 10: file.ReadQuaternion(q); break;
            case 11: file.ReadColor(u32); break;
            case 12: file.ReadWaveform(wave); break;
            case 13: file.ReadDateTime(date); break;
            case 14: file.ReadString(text); break;
            case 15: file.ReadLimitedString(text, script[i] / 20u); break;
            case 16: file.Read(scratch, 1 + script[i] % 4, sizeof(scratch) / 4); break;
            case 17: file.ReadCompressed(scratch, 1, sizeof(scratch)); break;
            case 18:
                if (file.BeginReadSection()) {
                    ++depth;
                    file.GetCurrentSectionSize();
                }
                break;
            default:
                if (depth > 0) {
                    file.EndReadSection();
                    --depth;
                }
                break;
        }
    }
    while (depth-- > 0) file.EndReadSection();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

// The first byte gives the script's length; the script follows, then the file's content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const size_t scriptLength = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t* script = data + 1;
    FuzzSupport::ServeFile("fuzz.bin", script + scriptLength, size - 1 - scriptLength);
    for (const bool binary : {true, false}) {
        File file;
        if (!file.OpenForLoad("fuzz.bin", binary)) continue;
        Run(file, script, scriptLength);
        file.Close();
    }
    return 0;
}
