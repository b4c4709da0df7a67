// Byte builders for hand-written buffer, subset, mesh and material records, and a File opened over bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace MeshFileFixtures {

// Little-endian bytes appended field by field.
struct Bytes {
    std::string s;

    Bytes& U8(uint8_t value) {
        s.push_back(static_cast<char>(value));
        return *this;
    }
    Bytes& U16(uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
    Bytes& U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    Bytes& F32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    Bytes& Floats(std::initializer_list<float> values) {
        for (float value : values) F32(value);
        return *this;
    }
    Bytes& Str(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        s += text;
        return *this;
    }
    Bytes& Raw(const std::string& bytes) {
        s += bytes;
        return *this;
    }
    operator std::string() const { return s; }
};

// A vertex record of version 3, raw, of format 1 (position, normal, texcoord0: 32 bytes each).
inline std::string Format1Record(const std::vector<std::vector<float>>& vertices) {
    Bytes b;
    b.U32(0xFFFFFFFFu).U8(3).U32(static_cast<uint32_t>(vertices.size())).U8(32).U8(1).U8(0);
    for (const std::vector<float>& v : vertices) {
        for (uint32_t i = 0; i < 8; ++i) b.F32(i < v.size() ? v[i] : 0.0f);
    }
    return b;
}

// An index buffer record of 16-bit indices (current form).
inline std::string Index16Record(const std::vector<uint16_t>& indices) {
    Bytes b;
    b.U32(0xFFFFFFFFu).U8(1).U32(static_cast<uint32_t>(indices.size())).U8(2);
    for (uint16_t index : indices) b.U16(index);
    return b;
}

// Writes bytes to a temporary file and opens it for reading; Saved() gives what a save wrote.
class RecordFile {
public:
    bool Open(Nalvora::EngineCore::File& file, const std::string& bytes) {
        return folder.Write("record.bin", bytes) && file.OpenForLoad(folder.Path("record.bin").c_str(), true);
    }
    bool OpenForSave(Nalvora::EngineCore::File& file) {
        return file.OpenForSave(folder.Path("saved.bin").c_str(), true, 0);
    }
    std::string Saved() const { return folder.Read("saved.bin"); }

private:
    TestFixtures::TempFolder folder;
};

}  // namespace MeshFileFixtures
