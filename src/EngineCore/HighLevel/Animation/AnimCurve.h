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
//
// Sampling is defined inline below the class, so that a caller sampling many frames keeps the curve's checks
// and its search in its own loop.
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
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

    AnimCurve()
        : m_flags(0), m_kind(0), m_keySize(0), m_firstFrame(0), m_lastFrame(0), m_denseFirst(0.0),
          m_denseLastIndex(0.0) {}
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
    void RemoveAllKeys() {
        m_keys.SetDataSize(0);
        UpdateDenseBounds();
    }
    // Marks the curve dense over [firstFrame, lastFrame]: the bake's keys, one per frame. A last frame before
    // the first marks the first frame alone.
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
    // The frame of the key at its first byte.
    static uint32_t ReadFrame(const uint8_t* key) {
        uint32_t frame;
        std::memcpy(&frame, key, sizeof(frame));
        return frame;
    }
    static float ReadFloat(const uint8_t* bytes) {
        float value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
    // Key count of a byte size; the key sizes of the five kinds divide by constants (no division instruction
    // on the sampling path).
    static uint32_t CountKeys(uint32_t byteSize, uint32_t keySize) {
        switch (keySize) {
            case 8: return byteSize / 8;
            case 12: return byteSize / 12;
            case 16: return byteSize / 16;
            case 20: return byteSize / 20;
            default: return keySize == 0 ? 0 : byteSize / keySize;
        }
    }
    // Shortest-arc spherical blend of q0 and q1 by u, not renormalised; nearly equal rotations blend linearly.
    static void Slerp(const float* q0, const float* q1, float u, float* out);
    // Value floats of the kind's keys.
    uint32_t GetValueCount() const { return m_keySize >= 4 ? (m_keySize - 4) / 4 : 0; }
    const uint8_t* GetKey(uint32_t index) const { return m_keys.GetData() + size_t(index) * m_keySize; }
    // The first byte of the key lo with frame(lo) <= frame < frame(lo + 1), for frames strictly inside the
    // keys; Stride is the key size when the caller knows it (0: read it).
    template <uint32_t Stride>
    const uint8_t* FindInnerKey(float frame, uint32_t count) const;
    // The index lo of FindInnerKey, searched from a guess below count - 1; isAtOrBelow(f) tells whether a key
    // of frame f lies at or below the frame.
    template <uint32_t Stride, typename IsAtOrBelow>
    uint32_t FindInnerKeyIndex(uint32_t guess, uint32_t count, IsAtOrBelow isAtOrBelow) const;
    // FindInnerKey with the key size of a kind as a constant when the curve's keys have that size.
    template <uint32_t KeySize>
    const uint8_t* FindInnerKeyOfSize(float frame, uint32_t count) const;
    // Sets the dense look-up's bounds from the dense frames and the keys held; every change of the keys' count
    // or size and of the dense mark calls it.
    void UpdateDenseBounds();
    // The first byte of the value floats of the key a dense curve gives for the frame: the frame truncated,
    // taken into the dense frames and the keys held (NaN and times before them give key 0, times past them
    // the last key). The curve's keys (at least one) and key size are passed as the caller read them.
    const uint8_t* FindDenseValue(float frame, const uint8_t* keys, uint32_t keySize) const;
    // The first byte of the value floats of the key sparse keys (`count` of them) give as it is for a frame at
    // or past the last key or not past the first; null for a frame strictly inside them.
    static const uint8_t* FindHeldValue(float frame, const uint8_t* keys, uint32_t count, uint32_t keySize);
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
    // Bounds of the dense look-up as UpdateDenseBounds leaves them, so that a sample is a subtraction, a clamp
    // and a conversion: the first frame, and the index of the last key it gives (the dense frames' last key, or
    // the last key held when fewer are held).
    double m_denseFirst;
    double m_denseLastIndex;
};

// --- Sampling ---

template <uint32_t Stride, typename IsAtOrBelow>
inline uint32_t AnimCurve::FindInnerKeyIndex(uint32_t guess, uint32_t count, IsAtOrBelow isAtOrBelow) const {
    // Keys lo and hi with lo at or below the frame and hi above it: from the guess, steps that double
    // outwards until the frame lies between them, then halving down to neighbours. The first key lies at or
    // below the frame and the last above it, so key 0 and key count - 1 bound every step.
    const uint8_t* keys = m_keys.GetData();
    const size_t stride = Stride != 0 ? Stride : m_keySize;
    const auto at = [keys, stride, &isAtOrBelow](uint32_t index) {
        return isAtOrBelow(ReadFrame(keys + index * stride));
    };
    uint32_t lo, hi;
    if (at(guess)) {
        lo = guess;
        hi = guess + 1;
        for (uint32_t step = 1; at(hi); step *= 2) {
            lo = hi;
            hi = count - 1 - lo > step ? lo + step : count - 1;
        }
    } else {
        hi = guess;
        lo = guess - 1;
        for (uint32_t step = 1; !at(lo); step *= 2) {
            hi = lo;
            lo = lo > step ? lo - step : 0;
        }
    }
    while (hi - lo > 1) {
        const uint32_t middle = lo + (hi - lo) / 2;
        if (at(middle)) {
            lo = middle;
        } else {
            hi = middle;
        }
    }
    return lo;
}

template <uint32_t Stride>
inline const uint8_t* AnimCurve::FindInnerKey(float frame, uint32_t count) const {
    // Keys are mostly spaced evenly: the frame's place between the first and the last key's frames guesses the
    // key, and the search widens from there, so that it costs a few steps near the guess and never more
    // than about twice a bisection of all the keys.
    const uint8_t* keys = m_keys.GetData();
    const size_t stride = Stride != 0 ? Stride : m_keySize;
    const float first = static_cast<float>(ReadFrame(keys));
    const float last = static_cast<float>(ReadFrame(keys + size_t(count - 1) * stride));
    // A place rounded to the last key (or a span of frames too wide for a float) is taken back to the key
    // before it. Keys per frame depend on the curve alone, so that a caller sampling one curve at many frames
    // divides once.
    const float keysPerFrame = static_cast<float>(count - 1) / (last - first);
    const float place = (frame - first) * keysPerFrame;
    const uint32_t guess = place < static_cast<float>(count - 2) ? static_cast<uint32_t>(place) : count - 2;
    uint32_t index;
    if (frame < 16777216.0f) {
        // Below 2^24 every frame converts to float exactly: comparing frames with the truncated time in
        // integers gives the same answer.
        const uint32_t whole = static_cast<uint32_t>(frame);
        index = FindInnerKeyIndex<Stride>(guess, count, [whole](uint32_t key) { return key <= whole; });
    } else {
        index = FindInnerKeyIndex<Stride>(guess, count,
                                          [frame](uint32_t key) { return static_cast<float>(key) <= frame; });
    }
    return keys + index * stride;
}

template <uint32_t KeySize>
inline const uint8_t* AnimCurve::FindInnerKeyOfSize(float frame, uint32_t count) const {
    return m_keySize == KeySize ? FindInnerKey<KeySize>(frame, count) : FindInnerKey<0>(frame, count);
}

inline const uint8_t* AnimCurve::FindDenseValue(float frame, const uint8_t* keys, uint32_t keySize) const {
    // In doubles the first frame, the last index and the time minus the first frame (wherever it is not
    // negative) are exact, so that the truncated difference is the whole frame minus the first. The comparisons
    // send NaN to key 0 and the infinities to the ends.
    double place = static_cast<double>(frame) - m_denseFirst;
    place = place > 0.0 ? place : 0.0;
    place = place < m_denseLastIndex ? place : m_denseLastIndex;
    return keys + size_t(static_cast<uint32_t>(place)) * keySize + 4;
}

inline const uint8_t* AnimCurve::FindHeldValue(float frame, const uint8_t* keys, uint32_t count,
                                               uint32_t keySize) {
    const uint8_t* last = keys + size_t(count - 1) * keySize;
    if (frame >= static_cast<float>(ReadFrame(last))) return last + 4;
    // A NaN frame counts as before the first key (it brackets nothing).
    if (!(frame > static_cast<float>(ReadFrame(keys)))) return keys + 4;
    return nullptr;
}

template <uint32_t N>
inline bool AnimCurve::SampleLinear(float frame, float* out) const {
    // Every field read before the first branch, so that a caller's loop can keep them in registers.
    const uint8_t* keys = m_keys.GetData();
    const uint32_t size = m_keys.GetSize();
    const uint32_t keySize = m_keySize;
    const bool isDense = (m_flags & kAnimCurveFlagDense) != 0;
    // Keys too small for the type (another kind, or none) would be read past their end.
    if (keySize < 4 + 4 * N || size < keySize) return false;
    // Float by float, so that the caller's value stays in registers.
    if (isDense) {
        const uint8_t* value = FindDenseValue(frame, keys, keySize);
        for (uint32_t c = 0; c < N; ++c) out[c] = ReadFloat(value + 4 * c);
        return true;
    }
    const uint32_t count = CountKeys(size, keySize);
    if (const uint8_t* held = FindHeldValue(frame, keys, count, keySize)) {
        for (uint32_t c = 0; c < N; ++c) out[c] = ReadFloat(held + 4 * c);
        return true;
    }
    const uint8_t* a = FindInnerKeyOfSize<4 + 4 * N>(frame, count);
    const uint8_t* b = a + keySize;
    const float f0 = static_cast<float>(ReadFrame(a));
    const float u = (frame - f0) * SafeReciprocal(static_cast<float>(ReadFrame(b)) - f0);
    for (uint32_t c = 0; c < N; ++c) {
        const float va = ReadFloat(a + 4 + 4 * c);
        out[c] = va + u * (ReadFloat(b + 4 + 4 * c) - va);
    }
    return true;
}

inline bool AnimCurve::SampleVector3(float frame, Vector3& out) const {
    float v[3];
    if (!SampleLinear<3>(frame, v)) return false;
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
    return true;
}

inline bool AnimCurve::SampleFloat(float frame, float& out) const { return SampleLinear<1>(frame, &out); }

inline bool AnimCurve::SampleVector2(float frame, Vector2& out) const {
    float v[2];
    if (!SampleLinear<2>(frame, v)) return false;
    out.x = v[0];
    out.y = v[1];
    return true;
}

inline bool AnimCurve::SampleVector4(float frame, Vector4& out) const {
    float v[4];
    if (!SampleLinear<4>(frame, v)) return false;
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
    out.w = v[3];
    return true;
}

inline bool AnimCurve::SampleQuaternion(float frame, Quaternion& out) const {
    const uint8_t* keys = m_keys.GetData();
    const uint32_t size = m_keys.GetSize();
    const uint32_t keySize = m_keySize;
    const bool isDense = (m_flags & kAnimCurveFlagDense) != 0;
    if (keySize < 20 || size < keySize) return false;
    const uint32_t count = CountKeys(size, keySize);
    const uint8_t* held = isDense ? FindDenseValue(frame, keys, keySize) : FindHeldValue(frame, keys, count, keySize);
    float v[4];
    if (held != nullptr) {
        for (uint32_t c = 0; c < 4; ++c) v[c] = ReadFloat(held + 4 * c);
    } else {
        const uint8_t* a = FindInnerKeyOfSize<20>(frame, count);
        const uint8_t* b = a + keySize;
        const float f0 = static_cast<float>(ReadFrame(a));
        const float u = (frame - f0) * SafeReciprocal(static_cast<float>(ReadFrame(b)) - f0);
        float q0[4], q1[4];
        std::memcpy(q0, a + 4, sizeof(q0));
        std::memcpy(q1, b + 4, sizeof(q1));
        Slerp(q0, q1, u, v);
    }
    out = Quaternion(v[0], v[1], v[2], v[3]);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
