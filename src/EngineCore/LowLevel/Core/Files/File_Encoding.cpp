// File encodings: fixed-width values, strings, raw and compressed blocks and nested sections, each in its
// binary form (little-endian, unaligned) and its text form.
#include "EngineCore/LowLevel/Core/Files/File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"

namespace Nalvora {
namespace EngineCore {

// Binary values are copied in the machine's byte order, which must be the formats' order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "File's binary encodings assume a little-endian machine");

namespace {

// The white space that "%d" and "%f" skip.
bool IsBlank(uint8_t byte) { return byte == ' ' || (byte >= 9 && byte <= 13); }

// Longest text a float parse looks at; longer spellings of a number are cut there.
constexpr uint32_t kFloatTextLimit = 63;

}  // namespace

// --- Position and raw access ---

uint32_t File::GetRemainingSize() const {
    const uint32_t size = m_content.GetSize();
    return m_position < size ? size - m_position : 0;
}

// Moves the position on, stopping at the largest position rather than wrapping to the start.
void File::Advance(uint64_t count) {
    const uint64_t position = uint64_t(m_position) + count;
    m_position = position > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(position);
}

// Copies width bytes at the position. Fewer bytes left than the width: zeros, and the read fails. Either
// way the position moves over the width, so a truncated record leaves every later read failing too.
bool File::ReadBinary(void* destination, uint32_t width) {
    const bool isInside = GetRemainingSize() >= width;
    if (isInside) {
        std::memcpy(destination, m_content.GetData() + m_position, width);
    } else {
        std::memset(destination, 0, width);
        m_hasReadFailed = true;
    }
    Advance(width);
    return isInside;
}

// The content grows ahead of the writes (Buffer::ReserveAhead): a value written field by field costs time linear
// in its bytes, not a copy of the whole content per field.
void File::WriteBytes(const void* bytes, uint32_t count) {
    if (count == 0) return;
    const uint64_t end = uint64_t(m_position) + count;
    if (end <= 0xFFFFFFFFull && !m_content.ReserveAhead(static_cast<uint32_t>(end))) {
        m_hasWriteFailed = true;
        return;
    }
    if (m_content.WriteData(count, bytes, m_position)) {
        Advance(count);
    } else {
        m_hasWriteFailed = true;
    }
}

// --- Text primitives ---

// One byte; at the end of the content 0xFF, with the position kept.
uint8_t File::ReadTextCharacter() {
    if (GetRemainingSize() == 0) {
        m_lastCharacter = 0xFF;
        return 0xFF;
    }
    m_lastCharacter = m_content.GetData()[m_position];
    Advance(1);
    return m_lastCharacter;
}

// "%d" within the content: blanks, a sign, digits. Without a digit nothing moves. The value wraps to
// 32 bits as the C library's conversion does for numbers within range of a long.
bool File::ReadTextInteger(uint32_t& value) {
    const uint8_t* data = m_content.GetData();
    const uint32_t size = m_content.GetSize();
    uint32_t i = m_position;
    if (i >= size) return false;
    while (i < size && IsBlank(data[i])) ++i;
    bool isNegative = false;
    if (i < size && (data[i] == '+' || data[i] == '-')) {
        isNegative = data[i] == '-';
        ++i;
    }
    const uint32_t digits = i;
    uint32_t result = 0;
    while (i < size && data[i] >= '0' && data[i] <= '9') {
        result = result * 10u + static_cast<uint32_t>(data[i] - '0');
        ++i;
    }
    if (i == digits) return false;
    value = isNegative ? 0u - result : result;
    m_position = i;
    return true;
}

// "%f" within the content (decimal, exponent, hexadecimal, inf and nan spellings).
bool File::ReadTextFloat(float& value) {
    const uint8_t* data = m_content.GetData();
    const uint32_t size = m_content.GetSize();
    uint32_t i = m_position;
    if (i >= size) return false;
    while (i < size && IsBlank(data[i])) ++i;
    char text[kFloatTextLimit + 1];
    const uint32_t length = size - i < kFloatTextLimit ? size - i : kFloatTextLimit;
    std::memcpy(text, data + i, length);
    text[length] = '\0';
    char* end = text;
    const float parsed = std::strtof(text, &end);
    // The blanks are already skipped: nothing consumed means no number.
    if (end == text) return false;
    value = parsed;
    m_position = i + static_cast<uint32_t>(end - text);
    return true;
}

void File::WriteTextInteger(int32_t value) {
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%d", value);
    WriteBytes(text, static_cast<uint32_t>(length));
}

void File::WriteTextFloat(float value) {
    char text[64];  // "%.3f" of the largest float: 39 digits, a sign and four more
    const int length = std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
    WriteBytes(text, static_cast<uint32_t>(length));
}

bool File::IsSeparator(uint8_t byte) const {
    return std::memchr(m_separators.GetBuffer(), byte, m_separators.GetLength()) != nullptr;
}

// --- Integers and floats ---

File& File::ReadInt8(int8_t& value) {
    uint8_t byte = static_cast<uint8_t>(value);
    ReadUInt8(byte);
    value = static_cast<int8_t>(byte);
    return *this;
}

File& File::ReadUInt8(uint8_t& value) {
    if (m_isBinary) {
        ReadBinary(&value, 1);
    } else {
        value = ReadTextCharacter();
    }
    m_lastCharacter = value;
    return *this;
}

File& File::ReadInt16(int16_t& value) {
    uint16_t bits = static_cast<uint16_t>(value);
    ReadUInt16(bits);
    value = static_cast<int16_t>(bits);
    return *this;
}

File& File::ReadUInt16(uint16_t& value) {
    if (m_isBinary) {
        ReadBinary(&value, 2);
    } else {
        uint32_t number = 0;
        if (ReadTextInteger(number)) value = static_cast<uint16_t>(number);
    }
    return *this;
}

File& File::ReadInt32(int32_t& value) {
    uint32_t bits = static_cast<uint32_t>(value);
    ReadUInt32(bits);
    value = static_cast<int32_t>(bits);
    return *this;
}

File& File::ReadUInt32(uint32_t& value) {
    if (m_isBinary) {
        ReadBinary(&value, 4);
    } else {
        ReadTextInteger(value);
    }
    return *this;
}

File& File::ReadFloat(float& value) {
    if (m_isBinary) {
        ReadBinary(&value, 4);
    } else {
        ReadTextFloat(value);
    }
    return *this;
}

File& File::WriteInt8(int8_t value) { return WriteUInt8(static_cast<uint8_t>(value)); }

File& File::WriteUInt8(uint8_t value) {
    // Text mode too: the byte itself.
    WriteBytes(&value, 1);
    return *this;
}

File& File::WriteInt16(int16_t value) {
    if (m_isBinary) {
        WriteBytes(&value, 2);
    } else {
        WriteTextInteger(value);
    }
    return *this;
}

File& File::WriteUInt16(uint16_t value) {
    if (m_isBinary) {
        WriteBytes(&value, 2);
    } else {
        WriteTextInteger(value);
    }
    return *this;
}

File& File::WriteInt32(int32_t value) {
    if (m_isBinary) {
        WriteBytes(&value, 4);
    } else {
        WriteTextInteger(value);
    }
    return *this;
}

File& File::WriteUInt32(uint32_t value) {
    if (m_isBinary) {
        WriteBytes(&value, 4);
    } else {
        WriteTextInteger(static_cast<int32_t>(value));
    }
    return *this;
}

File& File::WriteFloat(float value) {
    if (m_isBinary) {
        WriteBytes(&value, 4);
    } else {
        WriteTextFloat(value);
    }
    return *this;
}

// --- Records ---

namespace {

// count values of T read into (or written from) consecutive fields of the record by `read` (`write`, which
// also takes the field's index); the record need not be aligned.
template <typename T, typename Read>
void ReadFields(void* record, uint32_t count, Read read) {
    uint8_t* fields = static_cast<uint8_t*>(record);
    for (uint32_t i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, fields + sizeof(T) * i, sizeof(T));
        read(value);
        std::memcpy(fields + sizeof(T) * i, &value, sizeof(T));
    }
}

template <typename T, typename Write>
void WriteFields(const void* record, uint32_t count, Write write) {
    const uint8_t* fields = static_cast<const uint8_t*>(record);
    for (uint32_t i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, fields + sizeof(T) * i, sizeof(T));
        write(value, i);
    }
}

}  // namespace

// In text mode a field without a number keeps its value, and written floats are apart by one space.
File& File::ReadFloatFields(void* record, uint32_t count) {
    ReadFields<float>(record, count, [this](float& value) { ReadFloat(value); });
    return *this;
}

File& File::WriteFloatFields(const void* record, uint32_t count) {
    WriteFields<float>(record, count, [this](float value, uint32_t index) {
        if (index > 0 && !m_isBinary) WriteBytes(" ", 1);
        WriteFloat(value);
    });
    return *this;
}

File& File::ReadUInt16Fields(void* record, uint32_t count) {
    ReadFields<uint16_t>(record, count, [this](uint16_t& value) { ReadUInt16(value); });
    return *this;
}

File& File::WriteUInt16Fields(const void* record, uint32_t count) {
    WriteFields<uint16_t>(record, count, [this](uint16_t value, uint32_t) { WriteUInt16(value); });
    return *this;
}

File& File::ReadVector2(Vector2& value) { return ReadFloatFields(&value, 2); }
File& File::ReadVector3(Vector3& value) { return ReadFloatFields(&value, 3); }
File& File::ReadVector4(Vector4& value) { return ReadFloatFields(&value, 4); }
File& File::ReadQuaternion(Quaternion& value) { return ReadFloatFields(&value, 4); }
File& File::ReadDateTime(DateTime& value) { return ReadUInt16Fields(&value, 8); }
File& File::WriteVector2(const Vector2& value) { return WriteFloatFields(&value, 2); }
File& File::WriteVector3(const Vector3& value) { return WriteFloatFields(&value, 3); }
File& File::WriteVector4(const Vector4& value) { return WriteFloatFields(&value, 4); }
File& File::WriteQuaternion(const Quaternion& value) { return WriteFloatFields(&value, 4); }
File& File::WriteDateTime(const DateTime& value) { return WriteUInt16Fields(&value, 8); }

File& File::ReadColor(uint32_t& value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    ReadUInt8(bytes[0]).ReadUInt8(bytes[1]).ReadUInt8(bytes[2]).ReadUInt8(bytes[3]);
    std::memcpy(&value, bytes, 4);
    return *this;
}

File& File::WriteColor(const uint32_t& value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    for (uint8_t byte : bytes) WriteUInt8(byte);
    return *this;
}

// The two fields stored after the type hold no data in this build: they are written as 0 and skipped.
File& File::ReadWaveform(Waveform& value) {
    uint8_t unused8 = 0;
    uint16_t unused16 = 0;
    return ReadUInt8(value.type)
        .ReadUInt8(unused8)
        .ReadUInt16(unused16)
        .ReadFloat(value.base)
        .ReadFloat(value.amplitude)
        .ReadFloat(value.phase)
        .ReadFloat(value.frequency);
}

File& File::WriteWaveform(const Waveform& value) {
    return WriteUInt8(value.type)
        .WriteUInt8(0)
        .WriteUInt16(0)
        .WriteFloat(value.base)
        .WriteFloat(value.amplitude)
        .WriteFloat(value.phase)
        .WriteFloat(value.frequency);
}

// --- Strings ---

File& File::ReadString(String& value) {
    if (!m_isBinary) {
        value.Empty();
        const uint8_t* data = m_content.GetData();
        const uint32_t size = m_content.GetSize();
        if (m_separators.IsEmpty()) {
            // Everything that is left.
            if (m_position < size) value.AppendBytes(size - m_position, data + m_position);
            if (m_position < size) m_position = size;
            return *this;
        }
        if (m_skipLeadingSeparators) {
            for (;;) {
                const uint8_t byte = ReadTextCharacter();
                if (byte == 0xFF) return *this;
                if (!IsSeparator(byte)) break;
            }
        }
        // With separators skipped the first character is already consumed.
        const uint32_t start = m_skipLeadingSeparators ? m_position - 1 : m_position;
        uint32_t end = m_position;
        for (;;) {
            if (end >= size) {
                m_lastCharacter = 0xFF;
                m_position = end;
                break;
            }
            m_lastCharacter = data[end];
            if (m_lastCharacter == 0xFF || IsSeparator(m_lastCharacter)) {
                m_position = end + 1;  // the byte that ended the string is consumed
                break;
            }
            ++end;
        }
        if (end > start) value.AppendBytes(end - start, data + start);
        return *this;
    }
    return ReadLimitedString(value, 0xFFFFFFFFu);
}

File& File::ReadLimitedString(String& value, uint32_t maxLength) {
    if (!m_isBinary) return ReadString(value);
    value.Empty();
    uint32_t length = 0;
    if (!ReadBinary(&length, 4) || length == 0) return *this;
    const uint32_t remaining = GetRemainingSize();
    if (length > remaining) {
        // The string runs past the end of the content.
        m_hasReadFailed = true;
        Advance(remaining);
        return *this;
    }
    // An over-long string is skipped whole, so the next value is read from where it starts.
    if (length <= maxLength) value.AppendBytes(length, m_content.GetData() + m_position);
    Advance(length);
    return *this;
}

File& File::ReadStringWithin(String& value, uint32_t end) {
    // The length word comes first; what is left after it is the room for the characters.
    const uint32_t room = m_position < end && end - m_position > 4 ? end - m_position - 4 : 0;
    return ReadLimitedString(value, room);
}

File& File::WriteString(const String& value) {
    if (m_isBinary) WriteUInt32(value.GetLength());
    WriteBytes(value.GetBuffer(), value.GetLength());
    return *this;
}

// --- Raw and compressed blocks ---

File& File::Read(void* destination, uint32_t elementSize, uint32_t count) {
    if (destination == nullptr || elementSize == 0 || count == 0) return *this;
    const uint64_t size = uint64_t(elementSize) * count;
    const uint32_t remaining = GetRemainingSize();
    const uint32_t copied = size < remaining ? static_cast<uint32_t>(size) : remaining;
    if (copied > 0) std::memcpy(destination, m_content.GetData() + m_position, copied);
    if (copied < size) {
        std::memset(static_cast<uint8_t*>(destination) + copied, 0, static_cast<size_t>(size - copied));
        m_hasReadFailed = true;
    }
    Advance(size);
    return *this;
}

File& File::Write(const void* source, uint32_t elementSize, uint32_t count) {
    if (source == nullptr || elementSize == 0 || count == 0) return *this;
    const uint64_t size = uint64_t(elementSize) * count;
    if (size > 0xFFFFFFFFull) {
        m_hasWriteFailed = true;
        return *this;
    }
    WriteBytes(source, static_cast<uint32_t>(size));
    return *this;
}

File& File::ReadCompressed(void* destination, uint32_t elementSize, uint32_t count) {
    if (destination == nullptr || elementSize == 0 || count == 0) return *this;
    const uint64_t size = uint64_t(elementSize) * count;
    if (size > 0xFFFFFFFFull) return *this;
    uint32_t compressedSize = 0;
    ReadUInt32(compressedSize);
    const uint32_t remaining = GetRemainingSize();
    if (compressedSize > remaining) {
        std::memset(destination, 0, static_cast<size_t>(size));
        m_hasReadFailed = true;
        Advance(remaining);
        return *this;
    }
    uint32_t produced = static_cast<uint32_t>(size);
    if (compressedSize == 0 ||
        !Compression::DecompressZLIB(m_content.GetData() + m_position, compressedSize, destination, produced)) {
        // A partly decoded block is worse than none: the reader gets zeros.
        std::memset(destination, 0, static_cast<size_t>(size));
    }
    Advance(compressedSize);
    return *this;
}

File& File::WriteCompressed(const void* source, uint32_t elementSize, uint32_t count) {
    if (source == nullptr || elementSize == 0 || count == 0) return *this;
    const uint64_t size = uint64_t(elementSize) * count;
    // Above zlib's largest output for `size` bytes, so one call always has room.
    const uint64_t scratchSize = size + size / 1000 + 32;
    void* scratch =
        scratchSize > 0xFFFFFFFFull ? nullptr : Q3V_ALLOC(static_cast<uint32_t>(scratchSize), kMemoryTagNone);
    uint32_t compressedSize = static_cast<uint32_t>(scratchSize);
    if (scratch != nullptr && Compression::CompressZLIB(source, static_cast<uint32_t>(size), scratch, compressedSize)) {
        WriteUInt32(compressedSize);
        WriteBytes(scratch, compressedSize);
    } else {
        // A block that cannot be compressed keeps the stream readable (a size of 0) but loses its bytes: the save
        // fails.
        m_hasWriteFailed = true;
        WriteUInt32(0);
    }
    if (scratch != nullptr) Memory::Free(scratch, static_cast<uint32_t>(scratchSize), kMemoryTagNone);
    return *this;
}

// --- Sections ---

bool File::BeginWriteSection() {
    if (!m_isBinary) return true;
    if (m_sections.Add(Section{m_position, 0}) == decltype(m_sections)::kInvalidIndex) {
        // Without its entry the matching End would close the enclosing section: the image is lost.
        m_hasWriteFailed = true;
        return false;
    }
    WriteUInt32(0);
    return true;
}

bool File::EndWriteSection() {
    if (!m_isBinary) return true;
    if (m_sections.IsEmpty()) return false;
    const Section section = m_sections[m_sections.GetCount() - 1];
    m_sections.RemoveAt(m_sections.GetCount() - 1);
    const uint32_t payloadStart = section.start + 4;
    const uint32_t size = m_position > payloadStart ? m_position - payloadStart : 0;
    if (!m_content.WriteData(4, &size, section.start)) m_hasWriteFailed = true;
    const uint64_t end = uint64_t(payloadStart) + size;
    m_position = end < m_content.GetSize() ? static_cast<uint32_t>(end) : m_content.GetSize();
    return true;
}

bool File::BeginReadSection() {
    if (!m_isBinary) return true;
    Section section{m_position, 0};
    ReadBinary(&section.size, 4);
    return m_sections.Add(section) != decltype(m_sections)::kInvalidIndex;
}

bool File::EndReadSection() {
    if (!m_isBinary) return true;
    if (m_sections.IsEmpty()) return false;
    const Section section = m_sections[m_sections.GetCount() - 1];
    m_sections.RemoveAt(m_sections.GetCount() - 1);
    const uint64_t end = uint64_t(section.start) + 4 + section.size;
    if (end > m_content.GetSize()) {
        // The section claims bytes the content does not have.
        m_hasReadFailed = true;
        m_position = m_content.GetSize();
    } else {
        m_position = static_cast<uint32_t>(end);
    }
    return true;
}

uint32_t File::GetCurrentSectionSize() const {
    if (!m_isBinary || m_sections.IsEmpty()) return 0;
    return m_sections[m_sections.GetCount() - 1].size;
}

}  // namespace EngineCore
}  // namespace Nalvora
