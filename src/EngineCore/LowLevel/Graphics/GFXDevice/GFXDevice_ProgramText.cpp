// The bounded program text writer, and the device's generation of generic program text into its program text
// buffer.
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"

namespace Nalvora {
namespace EngineCore {

namespace GFXProgramText {

Writer::Writer(char* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {
    if (m_capacity > 0) m_buffer[0] = '\0';
}

void Writer::Line(const char* text) {
    Append(text, static_cast<uint32_t>(std::strlen(text)));
    Append("\n", 1);
}

void Writer::End() { Append("END", 3); }

void Writer::Append(const char* bytes, uint32_t count) {
    if (m_failed) return;
    // One byte stays for the terminating zero.
    if (m_capacity == 0 || count > m_capacity - 1 - m_length) {
        m_failed = true;
        return;
    }
    std::memcpy(m_buffer + m_length, bytes, count);
    m_length += count;
    m_buffer[m_length] = '\0';
}

const char* Writer::AppendLiteral(const char* format) {
    const char* run = format;
    while (*format != '\0') {
        if (format[0] == '{' && format[1] == '}') {
            Append(run, static_cast<uint32_t>(format - run));
            return format + 2;
        }
        if ((format[0] == '{' && format[1] == '{') || (format[0] == '}' && format[1] == '}')) {
            // The first brace of the pair is written, the second skipped.
            Append(run, static_cast<uint32_t>(format - run + 1));
            format += 2;
            run = format;
            continue;
        }
        ++format;
    }
    Append(run, static_cast<uint32_t>(format - run));
    return format;
}

void Writer::AppendValue(uint32_t value) {
    char digits[10];
    uint32_t count = 0;
    do {
        digits[sizeof(digits) - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Append(digits + sizeof(digits) - count, count);
}

void Writer::AppendValue(int32_t value) {
    if (value < 0) {
        Append("-", 1);
        AppendValue(0u - static_cast<uint32_t>(value));
        return;
    }
    AppendValue(static_cast<uint32_t>(value));
}

void Writer::AppendValue(const char* text) { Append(text, static_cast<uint32_t>(std::strlen(text))); }

}  // namespace GFXProgramText

// Bytes of the program text buffer the generators may use (see SetProgramTextCapacityForTests).
uint32_t GFXDevice::Detail::GetProgramTextCapacity(const GFXDevice& device) {
    return device.m_programTextCapacity != 0 && device.m_programTextCapacity < kProgramTextSize
               ? device.m_programTextCapacity
               : kProgramTextSize;
}

// The ARB text of a generic vertex program (key as its low and high words) in the program text buffer, for
// this device's texture units and vertex program parameters; the skinning palette's matrix count goes to
// matrixCount (when given). Null, after a warning, when the text does not fit in the buffer.
const char* GFXDevice::GenerateVertexProgramText(uint32_t keyLow, uint32_t keyHigh, uint16_t* matrixCount) {
    const uint32_t capacity = Detail::GetProgramTextCapacity(*this);
    GFXProgramText::Writer out(m_shared.programText, capacity);
    const uint32_t matrices = GFXProgramText::WriteGenericVertexProgram(
        out, GFXDevice::MakeProgramKey(keyLow, keyHigh), m_caps.maxTextureUnits, m_caps.maxVertexProgramParameters);
    if (out.HasFailed()) {
        Log::WarningF(kLogCategoryRendering, "Generic vertex program 0x%08x%08x does not fit in %u bytes", keyHigh,
                      keyLow, capacity);
        return nullptr;
    }
    if (matrixCount) *matrixCount = static_cast<uint16_t>(matrices);
    return m_shared.programText;
}

// The ARB text of a generic fragment program in the program text buffer; null as above.
const char* GFXDevice::GenerateFragmentProgramText(uint32_t keyLow, uint32_t keyHigh) {
    const uint32_t capacity = Detail::GetProgramTextCapacity(*this);
    GFXProgramText::Writer out(m_shared.programText, capacity);
    GFXProgramText::WriteGenericFragmentProgram(out, GFXDevice::MakeProgramKey(keyLow, keyHigh));
    if (out.HasFailed()) {
        Log::WarningF(kLogCategoryRendering, "Generic fragment program 0x%08x%08x does not fit in %u bytes", keyHigh,
                      keyLow, capacity);
        return nullptr;
    }
    return m_shared.programText;
}

}  // namespace EngineCore
}  // namespace Nalvora
