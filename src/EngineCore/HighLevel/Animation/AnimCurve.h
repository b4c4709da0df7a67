// A key curve of animation data: whole-frame keys of one value kind in one flat byte buffer, sampled at a
// fractional frame (linear, or shortest-arc slerp for rotations), edited key by key, and stored in the
// curve section of anim clip files.
//
// Key layout (also the raw key block of the file): u32 frame, then the value floats of the kind, packed
// without padding; keys ascend by frame. Keys are read and written through byte copies, never through
// casts into the buffer.
//
// Memory contract: a new curve allocates nothing. The keys live in one KeyDataBuffer: Memory::Alloc of
// kContainerHeaderSize + capacity bytes under kMemoryTagAnimations, grown to exactly what an insertion needs
// (callers that know the count call ReserveKeys first), kept by RemoveAllKeys and freed with the curve.
// Copies own their buffer. Sampling and lookups allocate nothing. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"

namespace Nalvora {
namespace EngineCore {

class File;

// The value kind of a curve's keys.
enum AnimCurveKind : uint8_t {
    kAnimCurveVector3    = 1,
    kAnimCurveQuaternion = 2,
    kAnimCurveFloat      = 3,
    kAnimCurveVector2    = 4,
    kAnimCurveVector4    = 5,
};

enum AnimCurveFlag : uint16_t {
    kAnimCurveFlagConstant = 0x0001,  // one key, or two keys of equal value
    kAnimCurveFlagDense    = 0x0002,  // one key per frame from firstFrame to lastFrame (baked)
};

// Pack flags of a packed key block.
enum AnimCurvePackFlag : uint8_t {
    kAnimCurvePackFrame8             = 0x01,  // frames as one byte
    kAnimCurvePackFrame16            = 0x02,  // frames as u16 (only without kAnimCurvePackFrame8)
    kAnimCurvePackCompressedRotation = 0x04,  // rotations as three int16 (w rebuilt, non-negative)
};

// The Euler angle moved by a full turn toward the previous key's angle when the two lie more than half a
// turn apart, so that consecutive angles stay continuous; otherwise the angle as it is.
float UnwrapEulerAngle(float previous, float angle);
// Bytes between the file's position and sectionEnd (the end of the open section, an offset in the file),
// never past the end of the content: the bound of every count read from a curve or channel section.
uint32_t GetAnimSectionBytesLeft(const File& file, uint64_t sectionEnd);

class AnimCurve {
public:
    // The key storage: a Buffer whose blocks are counted as animation data.
    class KeyDataBuffer : public Buffer {
    public:
        KeyDataBuffer() {}
        // Copies through this class's storage (the Buffer copy constructor would allocate with Buffer's).
        KeyDataBuffer(const KeyDataBuffer& other) : Buffer() { Buffer::operator=(other); }
        KeyDataBuffer& operator=(const KeyDataBuffer& other) {
            Buffer::operator=(other);
            return *this;
        }
        ~KeyDataBuffer() override;
        bool AllocateStorage(uint8_t*& out, uint32_t n) override;
    };

    AnimCurve() : m_flags(0), m_kind(0), m_keySize(0), m_firstFrame(0), m_lastFrame(0) {}
    AnimCurve(const AnimCurve& other) = default;
    AnimCurve& operator=(const AnimCurve& other) = default;

    // --- Kind and bookkeeping ---
    // Bytes per key of the kind; 0 for a kind outside 1..5.
    static uint32_t GetKeySize(uint8_t kind);
    // Sets the kind and key size; keys already present are not converted (use it on empty curves).
    void SetKind(uint8_t kind);
    uint8_t GetKind() const { return m_kind; }
    uint32_t GetKeySize() const { return m_keySize; }
    uint16_t GetFlags() const { return m_flags; }
    bool IsConstant() const { return (m_flags & kAnimCurveFlagConstant) != 0; }
    bool IsDense() const { return (m_flags & kAnimCurveFlagDense) != 0; }
    // Frames of key 0 and of the last key of a dense curve (0 otherwise).
    uint32_t GetFirstFrame() const { return m_firstFrame; }
    uint32_t GetLastFrame() const { return m_lastFrame; }
    uint32_t GetKeyCount() const { return m_keySize == 0 ? 0 : m_keys.GetSize() / m_keySize; }
    uint32_t GetKeyDataSize() const { return m_keys.GetSize(); }
    const uint8_t* GetKeyData() const { return m_keys.GetData(); }
    // Frame of key index (below the key count).
    uint32_t GetKeyFrame(uint32_t index) const;
    // Copies the value bytes of key index (key size - 4 bytes: the kind's value type) to out.
    void GetKeyValue(uint32_t index, void* out) const;
    bool ReserveKeys(uint32_t count);
    // Byte size 0, storage and flags kept.
    void RemoveAllKeys() { m_keys.SetDataSize(0); }
    // Marks the curve dense over [firstFrame, lastFrame]: the bake's keys, one per frame.
    void SetDense(uint32_t firstFrame, uint32_t lastFrame);

    // --- Sampling (false, output untouched, without keys or when the keys are too small for the type) ---
    // Each function reads the key values as its own type; callers choose it by the curve's kind.
    bool FindKeyInterval(float frame, int32_t& before, int32_t& after) const;
    bool SampleVector3(float frame, Vector3& out) const;
    bool SampleQuaternion(float frame, Quaternion& out) const;
    bool SampleFloat(float frame, float& out) const;
    bool SampleVector2(float frame, Vector2& out) const;
    bool SampleVector4(float frame, Vector4& out) const;

    // --- Comparisons (values equal when every component differs by less than 1e-6) ---
    bool AreKeysEqual(uint32_t i, uint32_t j) const;
    void UpdateConstantFlag();

    // --- Editing (false on a kind mismatch or when the buffer cannot grow) ---
    // Inserts the key at its sorted place; false when a key at that frame exists. Quaternions are
    // normalised when their squared length is above 1e-6.
    bool AddKey(uint32_t frame, const Vector3& value);
    bool AddKey(uint32_t frame, const Quaternion& value);
    bool AddKey(uint32_t frame, float value);
    bool AddKey(uint32_t frame, const Vector2& value);
    bool AddKey(uint32_t frame, const Vector4& value);
    // Overwrites the value of the key at that frame, or adds the key when there is none.
    bool SetKey(uint32_t frame, const Vector3& value);
    bool SetKey(uint32_t frame, const Quaternion& value);
    bool SetKey(uint32_t frame, float value);
    bool SetKey(uint32_t frame, const Vector2& value);
    bool SetKey(uint32_t frame, const Vector4& value);
    // Removes key index (ignored at or past the key count).
    void RemoveKey(uint32_t index);
    // Drops every inner key whose value equals both neighbours' values. Always true.
    bool RemoveRedundantKeys();
    // Multiplies every value component; false (unchanged) for quaternion curves and kinds outside 1..5.
    bool Scale(float factor);
    // Moves each rotation key by a full turn per Euler angle where it jumps by more than half a turn from
    // the key before it. Always true.
    bool UnwrapEulerAngles();

    // --- Curve section of anim clip files ---
    // Writes the section in the current form: packed keys when pack is set and the frames and kind allow
    // it, else the raw key bytes. False only when the section cannot be opened.
    bool Write(File& file, bool pack) const;
    // Reads one section of a file of the given version; the curve's earlier keys are replaced. False, with
    // the curve unchanged, only when the section cannot be opened.
    bool Read(File& file, uint8_t version);
    // Frame width plus value bytes of a packed key (0 value bytes for a kind outside 1..5).
    static uint32_t GetPackedKeySize(uint8_t kind, uint8_t packFlags);
    // The packed block's byte size, pack flags and keys; false, writing nothing, when the curve has no keys
    // or its frames and kind give no pack flags.
    bool WritePackedKeys(File& file) const;
    // Reads the pack flags and a packed block of byteSize bytes (whole keys only, never past the content),
    // inserting each key at its sorted place; false, having read nothing, for versions below 6, and false
    // after the flags when they are 0 (the raw block follows).
    bool ReadPackedKeys(File& file, uint8_t version, uint32_t byteSize);

private:
    // Value floats of the kind's keys.
    uint32_t GetValueCount() const { return m_keySize >= 4 ? (m_keySize - 4) / 4 : 0; }
    const uint8_t* GetKey(uint32_t index) const { return m_keys.GetData() + size_t(index) * m_keySize; }
    // The first byte of the key lo with frame(lo) <= frame < frame(lo + 1), for frames strictly inside the
    // keys.
    const uint8_t* FindInnerKey(float frame, uint32_t count) const;
    // Index of the key a dense curve gives for the frame.
    uint32_t GetDenseKeyIndex(float frame, uint32_t count) const;
    // Linear sample of the first N value floats.
    template <uint32_t N>
    bool SampleLinear(float frame, float* out) const;
    // Number of keys whose frame is at or below the frame: the insertion place.
    uint32_t FindInsertPlace(uint32_t frame) const;
    bool InsertKey(uint8_t kind, uint32_t frame, const float* values, bool overwrite);
    // Pack flags the keys allow (0: write them raw).
    uint8_t ChoosePackFlags() const;
    void WriteRawKeys(File& file) const;
    // Readers of the key blocks, bounded by the end of the open section (an offset in the file).
    void ReadOldKeys(File& file, uint32_t byteSize, uint64_t sectionEnd);
    bool ReadPackedBlock(File& file, uint8_t version, uint32_t byteSize, uint64_t sectionEnd);
    void ReadRawKeys(File& file, uint32_t byteSize, uint64_t sectionEnd);

    uint16_t m_flags;
    uint8_t m_kind;
    uint8_t m_keySize;
    KeyDataBuffer m_keys;
    uint32_t m_firstFrame;
    uint32_t m_lastFrame;
};

}  // namespace EngineCore
}  // namespace Nalvora
