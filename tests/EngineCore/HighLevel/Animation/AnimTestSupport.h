// Helpers of the animation tests: byte fixtures laid out field by field, sections read from memory through
// the File open hook, and the bytes a writer produces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace AnimTest {

using namespace Nalvora::EngineCore;

// Little-endian fields appended in order.
struct Bytes {
    std::string data;

    template <typename T>
    Bytes& Field(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        data.append(raw, sizeof(T));
        return *this;
    }
    Bytes& U8(uint8_t v) { return Field(v); }
    Bytes& U16(uint16_t v) { return Field(v); }
    Bytes& I16(int16_t v) { return Field(v); }
    Bytes& U32(uint32_t v) { return Field(v); }
    Bytes& F32(float v) { return Field(v); }
    Bytes& Append(const std::string& bytes) {
        data += bytes;
        return *this;
    }
    // The payload behind its u32 size.
    Bytes& Section(const Bytes& payload) {
        U32(static_cast<uint32_t>(payload.data.size()));
        return Append(payload.data);
    }
};

// The served content of every OpenForLoad while a ServedFile lives.
class ServedFile {
public:
    explicit ServedFile(std::string bytes) : m_bytes(std::move(bytes)) { File::SetOpenFileCallback(&Open, this); }
    ~ServedFile() { File::SetOpenFileCallback(nullptr, nullptr); }

private:
    static bool Open(String&, File& file, float&, uint32_t&, uint32_t& totalSize, void* user) {
        const std::string& bytes = static_cast<ServedFile*>(user)->m_bytes;
        file.GetBuffer().AddData(static_cast<uint32_t>(bytes.size()), bytes.data());
        totalSize = static_cast<uint32_t>(bytes.size());
        return true;
    }
    std::string m_bytes;
};

// Opens the bytes as a binary file and runs read(file); the position reached after it is returned through
// consumed (to check that a reader stops at its section's end).
template <typename Read>
void ReadBytes(const std::string& bytes, Read read, uint32_t* consumed = nullptr) {
    ServedFile served(bytes);
    File file;
    ASSERT_TRUE(file.OpenForLoad("anim.bin", true));
    read(file);
    if (consumed != nullptr) *consumed = file.GetPosition();
    file.Close();
}

// The bytes save(file) writes into a file opened for saving, discarded afterwards.
template <typename Save>
std::string SavedBytes(Save save) {
    File file;
    const std::string path = ::testing::TempDir() + "anim-written.bin";
    if (!file.OpenForSave(path.c_str(), true, 0)) return "open failed";
    save(file);
    const Buffer& content = file.GetConstBuffer();
    std::string bytes(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
    file.CloseWithoutSaving();
    return bytes;
}

inline std::string KeyBytes(const AnimCurve& curve) {
    return std::string(reinterpret_cast<const char*>(curve.GetKeyData()), curve.GetKeyDataSize());
}

inline Vector3 KeyVector3(const AnimCurve& curve, uint32_t index) {
    Vector3 v;
    curve.GetKeyValue(index, &v);
    return v;
}

inline Quaternion KeyQuaternion(const AnimCurve& curve, uint32_t index) {
    Quaternion q;
    curve.GetKeyValue(index, &q);
    return q;
}

}  // namespace AnimTest
