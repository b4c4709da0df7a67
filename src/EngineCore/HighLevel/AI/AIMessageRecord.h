// Reading AI message records in place (the format is described in AIMessageManager.h): the fixed fields of
// a record and its arguments one by one, every read checked against the record's end, so that no walk over
// a queue, a peer's bytes or a paused scene's buffer reads past a record; and the growth of the queues. Used
// by the message manager only.
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"

namespace Nalvora {
namespace EngineCore {
namespace AIMessageRecord {

// Bytes of the size field in front of each record, and of the delay in front of a delayed record.
constexpr uint32_t kSizeFieldBytes = 2;
constexpr uint32_t kDelayBytes = 4;
// Offset of the target fields from the size field.
constexpr uint32_t kTargetOffset = 3;

inline uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

inline void WriteU32(uint8_t* bytes, uint32_t value) { std::memcpy(bytes, &value, sizeof(value)); }

// The kind without the peer mark.
inline uint8_t BaseKind(uint8_t kind) { return kind & 0x7F; }
// Kinds 0 to 15 name an object by scene id and object id; the others a user or a scene by one id.
inline bool HasObjectTarget(uint8_t kind) { return BaseKind(kind) < 16; }
inline bool HasUserTarget(uint8_t kind) {
    const uint8_t base = BaseKind(kind);
    return (base >= 16 && base <= 31) || base == 34;
}

// The end of the record whose size field is at the offset, or 0 when the field or the body passes the size.
inline uint32_t RecordEnd(const uint8_t* data, uint32_t offset, uint32_t size) {
    if (offset > size || size - offset < kSizeFieldBytes) return 0;
    uint16_t body;
    std::memcpy(&body, data + offset, sizeof(body));
    if (size - offset - kSizeFieldBytes < body) return 0;
    return offset + kSizeFieldBytes + body;
}

// Makes room for extra more bytes, at least doubling the capacity (a Buffer grows to the exact size asked,
// which would copy a growing queue once per message).
inline bool MakeRoom(Buffer& buffer, uint32_t extra) {
    const uint64_t needed = uint64_t(buffer.GetSize()) + extra;
    if (needed <= buffer.GetCapacity()) return true;
    const uint64_t doubled = uint64_t(buffer.GetCapacity()) * 2;
    const uint64_t capacity = doubled > needed && doubled <= 0xFFFFFFFFu ? doubled : needed;
    return capacity <= 0xFFFFFFFFu && buffer.Reserve(static_cast<uint32_t>(capacity));
}

struct Header {
    uint8_t kind = 0;
    // Kinds below 16: scene id and object id; others: the user or scene id and 0.
    uint32_t first = 0;
    uint32_t second = 0;
    const char* modelName = nullptr;
    // The model name's length without its zero.
    uint32_t modelNameLength = 0;
    uint32_t argumentCount = 0;
    // Offset of the first argument.
    uint32_t arguments = 0;
};

// The fixed fields of the record between the offset (its size field) and its end; false when they do not
// fit or the model name is empty or not terminated inside its length.
inline bool ReadHeader(const uint8_t* data, uint32_t offset, uint32_t end, Header& header) {
    uint32_t position = offset + kSizeFieldBytes;
    if (position >= end) return false;
    header.kind = data[position++];
    const uint32_t targetSize = HasObjectTarget(header.kind) ? 8 : 4;
    if (end - position < targetSize + 4) return false;
    header.first = ReadU32(data + position);
    header.second = targetSize == 8 ? ReadU32(data + position + 4) : 0;
    position += targetSize;
    const uint32_t nameLength = ReadU32(data + position);
    position += 4;
    if (nameLength == 0 || nameLength > end - position || data[position + nameLength - 1] != 0) return false;
    header.modelName = reinterpret_cast<const char*>(data + position);
    header.modelNameLength = nameLength - 1;
    position += nameLength;
    if (position >= end) return false;
    header.argumentCount = data[position++];
    header.arguments = position;
    return true;
}

struct Argument {
    uint8_t type = 0;
    // Offset and size of the payload; for a string, of its bytes with the zero (the length field before).
    uint32_t payload = 0;
    uint32_t size = 0;
};

// The payload size of a fixed-size argument type; -1 for a string and for unknown types.
inline int32_t FixedPayloadSize(uint8_t type) {
    static const int8_t kSizes[] = {0, 1, 1, 1, 2, 2, 4, 4, 4, -1, 4};
    return type < sizeof(kSizes) ? kSizes[type] : -1;
}

// Reads the argument at the position and moves past it; false when it passes the end, its type is unknown or
// a string is empty of its zero or not terminated.
inline bool ReadArgument(const uint8_t* data, uint32_t& position, uint32_t end, Argument& argument) {
    if (position >= end) return false;
    argument.type = data[position++];
    const int32_t fixed = FixedPayloadSize(argument.type);
    if (fixed >= 0) {
        if (end - position < static_cast<uint32_t>(fixed)) return false;
        argument.payload = position;
        argument.size = static_cast<uint32_t>(fixed);
        position += argument.size;
        return true;
    }
    if (argument.type != 9 || end - position < 4) return false;
    const uint32_t length = ReadU32(data + position);
    position += 4;
    if (length == 0 || length > end - position || data[position + length - 1] != 0) return false;
    argument.payload = position;
    argument.size = length;
    position += length;
    return true;
}

}  // namespace AIMessageRecord
}  // namespace EngineCore
}  // namespace Nalvora
