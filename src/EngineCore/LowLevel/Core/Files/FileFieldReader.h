// Reading a record's fields in order from a File, stopping at the first read that fails: a file that ends early
// leaves the fields it does not reach as they were (each field is written only when its read succeeds).
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {
namespace FileFields {

inline void ReadOne(File& file, uint8_t& value) { file.ReadUInt8(value); }
inline void ReadOne(File& file, int8_t& value) { file.ReadInt8(value); }
inline void ReadOne(File& file, uint16_t& value) { file.ReadUInt16(value); }
inline void ReadOne(File& file, uint32_t& value) { file.ReadUInt32(value); }
inline void ReadOne(File& file, float& value) { file.ReadFloat(value); }
inline void ReadOne(File& file, Vector3& value) { file.ReadVector3(value); }

inline void Read(File&) {}
template <typename T, typename... Rest>
void Read(File& file, T& field, Rest&... rest) {
    T value = field;
    ReadOne(file, value);
    if (file.HasReadFailed()) return;
    field = value;
    Read(file, rest...);
}

}  // namespace FileFields
}  // namespace EngineCore
}  // namespace Nalvora
