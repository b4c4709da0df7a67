// Anim curves: the curve section of anim clip files, in the old, raw and packed key forms.
#include <cstring>

#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Saves and loads one curve as a file section: a kind byte, a 32-bit byte count, then the keys.
// Writing tries the packed form first and falls back to raw keys; a flags byte ahead of the keys
// tells the two apart, zero meaning raw. Reading picks the old, packed or raw path from the file
// version and that byte, and each path trims its key count to what the section and the file still
// hold. Old and raw keys go straight into the key buffer in file order, while packed keys pass
// through InsertKey, which sorts them and refuses duplicates.
uint32_t GetFrameWidth(uint8_t packFlags) {
    if (packFlags & kAnimCurvePackFrame8) return 1;
    if (packFlags & kAnimCurvePackFrame16) return 2;
    return 4;
}

}  // namespace

uint32_t GetAnimSectionBytesLeft(const File& file, uint64_t sectionEnd) {
    const uint64_t position = file.GetPosition();
    // Without this test a position past the end would wrap the unsigned subtraction below into a
    // huge byte count.
    if (position >= sectionEnd) return 0;
    const uint64_t inSection = sectionEnd - position;
    const uint32_t inContent = file.GetRemainingSize();
    return inSection < inContent ? static_cast<uint32_t>(inSection) : inContent;
}

// Bytes one key takes in the packed form: frame width plus value. A quaternion with an 8-bit frame
// and compressed rotation takes 1 + 6 = 7 bytes, against 20 in memory. An unknown kind still
// yields the frame width, so the result is never zero and can be divided by.
uint32_t AnimCurve::GetPackedKeySize(uint8_t kind, uint8_t packFlags) {
    uint32_t valueSize;
    switch (kind) {
        case kAnimCurveVector3: valueSize = 12; break;
        case kAnimCurveQuaternion: valueSize = (packFlags & kAnimCurvePackCompressedRotation) ? 6 : 16; break;
        case kAnimCurveFloat: valueSize = 4; break;
        case kAnimCurveVector2: valueSize = 8; break;
        case kAnimCurveVector4: valueSize = 16; break;
        default: valueSize = 0; break;
    }
    return GetFrameWidth(packFlags) + valueSize;
}

// --- Writing ---

uint8_t AnimCurve::ChoosePackFlags() const {
    const uint32_t count = GetKeyCount();
    if (count == 0) return 0;
    // The largest frame decides the width (the last one for keys in order).
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t frame = GetKeyFrame(i);
        if (frame > largest) largest = frame;
    }
    uint8_t flags = largest < 256 ? kAnimCurvePackFrame8 : (largest < 65536 ? kAnimCurvePackFrame16 : 0);
    if (m_kind == kAnimCurveQuaternion) flags |= kAnimCurvePackCompressedRotation;
    return flags;
}

bool AnimCurve::WritePackedKeys(File& file) const {
    const uint8_t flags = ChoosePackFlags();
    // This must come before the first write: on false, Write goes on to WriteRawKeys, which puts
    // down its own byte count.
    if (flags == 0) return false;
    const uint32_t count = GetKeyCount();
    const uint32_t packedSize = GetPackedKeySize(m_kind, flags);
    // The packed keys are never larger than the keys in memory, so the size fits in 32 bits.
    const uint32_t byteSize = count * packedSize;
    file.WriteUInt32(byteSize);
    file.WriteUInt8(flags);
    const uint64_t end = uint64_t(file.GetPosition()) + byteSize;
    if (end <= 0xFFFFFFFFull) file.GetBuffer().Reserve(static_cast<uint32_t>(end));
    const uint32_t valueBytes = m_keySize - 4u;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* key = GetKey(i);
        const uint32_t frame = GetKeyFrame(i);
        if (flags & kAnimCurvePackFrame8) {
            file.WriteUInt8(static_cast<uint8_t>(frame));
        } else if (flags & kAnimCurvePackFrame16) {
            file.WriteUInt16(static_cast<uint16_t>(frame));
        } else {
            file.WriteUInt32(frame);
        }
        if (flags & kAnimCurvePackCompressedRotation) {
            Quaternion q;
            std::memcpy(&q, key + 4, sizeof(q));
            int16_t x, y, z;
            q.ToCompressed(x, y, z);
            file.WriteInt16(x).WriteInt16(y).WriteInt16(z);
        } else {
            file.Write(key + 4, 1, valueBytes);
        }
    }
    return true;
}

void AnimCurve::WriteRawKeys(File& file) const {
    const uint32_t byteSize = m_keySize == 0 ? 0 : m_keys.GetSize();
    file.WriteUInt32(byteSize);
    // An empty curve ends after its zero count, with no flags byte; Read looks for one only when
    // the count is not zero.
    if (byteSize == 0) return;
    // A zero flags byte marks raw keys; ReadPackedBlock consumes it and returns false, which sends
    // Read to ReadRawKeys.
    file.WriteUInt8(0);
    file.Write(m_keys.GetData(), 1, byteSize);
}

bool AnimCurve::Write(File& file, bool pack) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt8(m_kind);
    if (!pack || m_keySize == 0 || !WritePackedKeys(file)) WriteRawKeys(file);
    file.EndWriteSection();
    return true;
}

// --- Reading ---

bool AnimCurve::Read(File& file, uint8_t version) {
    // False means only that the section could not be opened. Once it is open the old keys are
    // dropped, and the result is true even if no key could be loaded.
    if (!file.BeginReadSection()) return false;
    const uint64_t sectionEnd = uint64_t(file.GetPosition()) + file.GetCurrentSectionSize();
    m_keys.SetDataSize(0);
    m_flags = 0;
    m_firstFrame = 0;
    m_lastFrame = 0;
    uint8_t kind = 0;
    uint32_t byteSize = 0;
    file.ReadUInt8(kind).ReadUInt32(byteSize);
    SetKind(kind);
    // A kind without a key size holds nothing readable: the section is skipped.
    if (byteSize != 0 && m_keySize != 0) {
        if (version < 4) {
            ReadOldKeys(file, byteSize, sectionEnd);
        } else if (!ReadPackedBlock(file, version, byteSize, sectionEnd)) {
            ReadRawKeys(file, byteSize, sectionEnd);
        }
    }
    file.EndReadSection();
    // Old and raw keys bypass InsertKey, which refreshes these after an insertion, so they are
    // worked out here for the finished curve.
    UpdateConstantFlag();
    UpdateDenseBounds();
    return true;
}

void AnimCurve::ReadOldKeys(File& file, uint32_t byteSize, uint64_t sectionEnd) {
    // A u16 frame, then the value.
    const uint32_t oldKeySize = m_keySize - 2u;
    const uint32_t left = GetAnimSectionBytesLeft(file, sectionEnd);
    const uint32_t count = (byteSize < left ? byteSize : left) / oldKeySize;
    if (!ReserveKeys(GetKeyCount() + count)) return;
    uint8_t key[20];
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t frame = 0;
        file.ReadUInt16(frame);
        const uint32_t wide = frame;
        std::memcpy(key, &wide, sizeof(wide));
        file.Read(key + 4, 1, m_keySize - 4u);
        m_keys.AddData(m_keySize, key);
    }
}

// Entry for a block that is bounded by the file's content instead of a section. The file must
// stand at the flags byte and the curve's kind must already be set, since the key size follows
// from it.
bool AnimCurve::ReadPackedKeys(File& file, uint8_t version, uint32_t byteSize) {
    return ReadPackedBlock(file, version, byteSize, uint64_t(file.GetPosition()) + file.GetRemainingSize());
}

// The result says which form the block has, not whether keys were loaded: false sends the caller
// to the raw reader, true means the block was packed. Versions below 6 have no flags byte, so
// nothing is consumed for them.
bool AnimCurve::ReadPackedBlock(File& file, uint8_t version, uint32_t byteSize, uint64_t sectionEnd) {
    if (version < 6) return false;
    uint8_t flags = 0;
    file.ReadUInt8(flags);
    if (flags == 0) return false;
    if (m_keySize == 0) return true;
    const uint32_t packedSize = GetPackedKeySize(m_kind, flags);
    const uint32_t left = GetAnimSectionBytesLeft(file, sectionEnd);
    const uint32_t count = (byteSize < left ? byteSize : left) / packedSize;
    // True even though nothing was loaded: false would make Read take the packed bytes for raw
    // keys.
    if (!ReserveKeys(GetKeyCount() + count)) return true;
    // The compression flag counts only for quaternions, the same rule as in GetPackedKeySize;
    // otherwise the bytes read per key would drift from the size used for the count.
    const bool isCompressed = m_kind == kAnimCurveQuaternion && (flags & kAnimCurvePackCompressedRotation);
    const uint32_t valueCount = GetValueCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t frame = 0;
        if (flags & kAnimCurvePackFrame8) {
            uint8_t narrow = 0;
            file.ReadUInt8(narrow);
            frame = narrow;
        } else if (flags & kAnimCurvePackFrame16) {
            uint16_t narrow = 0;
            file.ReadUInt16(narrow);
            frame = narrow;
        } else {
            file.ReadUInt32(frame);
        }
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (isCompressed) {
            int16_t x = 0, y = 0, z = 0;
            file.ReadInt16(x).ReadInt16(y).ReadInt16(z);
            Quaternion q;
            q.SetFromCompressed(x, y, z);
            values[0] = q.x;
            values[1] = q.y;
            values[2] = q.z;
            values[3] = q.w;
        } else {
            file.Read(values, 4, valueCount);
        }
        // A frame already present keeps its first key.
        InsertKey(m_kind, frame, values, false);
    }
    return true;
}

void AnimCurve::ReadRawKeys(File& file, uint32_t byteSize, uint64_t sectionEnd) {
    // Whole keys only, and never more than the section holds.
    const uint32_t left = GetAnimSectionBytesLeft(file, sectionEnd);
    uint32_t bytes = byteSize < left ? byteSize : left;
    // With 16-byte keys and 50 bytes available, 48 are read, giving three keys. The key size must
    // not be zero here; Read checks that before calling.
    bytes -= bytes % m_keySize;
    if (bytes == 0) return;
    // The old size is where the new keys begin. The data pointer is fetched again after the buffer
    // has grown, as growing may move it.
    const uint32_t offset = m_keys.GetSize();
    if (!m_keys.AddData(bytes, nullptr)) return;
    file.Read(m_keys.GetData() + offset, 1, bytes);
}

}  // namespace EngineCore
}  // namespace Nalvora
