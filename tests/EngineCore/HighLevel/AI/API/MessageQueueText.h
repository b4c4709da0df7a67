// The messages of an AI message queue as text, for tests that read back what a call queued: one entry per
// message, "kind model: arguments;", numbers as integers, strings as their text, objects by the caller's names.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"

namespace MessageQueueText {

using Nalvora::EngineCore::CommandBuffer;

// The text of an object argument by its handle (0 for no object).
using ObjectName = std::function<std::string(uint32_t handle)>;

// The queue's messages; a delayed queue's records start with their delay.
inline std::string Read(const CommandBuffer& queue, bool delayed, const ObjectName& objectName) {
    using namespace Nalvora::EngineCore;
    const uint8_t* data = queue.GetData();
    const uint32_t size = queue.GetSize();
    std::string text;
    uint32_t at = 0;
    auto u32 = [&](uint32_t offset) {
        uint32_t value;
        std::memcpy(&value, data + offset, 4);
        return value;
    };
    while (at < size) {
        if (delayed) at += 4;
        uint16_t length;
        std::memcpy(&length, data + at, 2);
        const uint32_t end = at + 2 + length;
        uint32_t p = at + 2;
        const uint8_t kind = data[p++];
        p += kind < 16 ? 8 : 4;
        const uint32_t nameLength = u32(p);
        p += 4;
        text += std::to_string(kind) + " " + std::string(reinterpret_cast<const char*>(data + p)) + ":";
        p += nameLength;
        const uint8_t count = data[p++];
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t type = data[p++];
            text += " ";
            if (type == kAIMessageArgumentBoolean) {
                text += data[p++] != 0 ? "true" : "false";
            } else if (type == kAIMessageArgumentNumber) {
                float number;
                std::memcpy(&number, data + p, 4);
                p += 4;
                text += std::to_string(static_cast<int>(number));
            } else if (type == kAIMessageArgumentString) {
                const uint32_t bytes = u32(p);
                text += std::string(reinterpret_cast<const char*>(data + p + 4));
                p += 4 + bytes;
            } else if (type == kAIMessageArgumentObject) {
                text += objectName(u32(p));
                p += 4;
            } else {
                text += "?";
            }
        }
        text += ";";
        at = end;
    }
    return text;
}

}  // namespace MessageQueueText
