// The client session's message hook over 100,000 kind-17 messages (one number argument each) spread over 64
// host hooks (8 models by 8 handlers): the key read from each message, the hook found in the session's
// sorted table, the argument decoded and the hook called; beside the same work with the hooks in a
// std::unordered_map<std::string, ...>.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClientCore/Engine/ClientSession.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::ClientCore;
using namespace Nalvora::EngineCore;
using PairedBench::Comparison;
using PairedBench::MakeSides;

namespace {

constexpr uint32_t kMessages = 100000;
constexpr uint32_t kModels = 8;
constexpr uint32_t kHandlers = 8;

// Both sides add to this total, and main prints it, so the calls of the hook have a visible
// effect.
float g_sum = 0.0f;
// The arguments arrive as an array of AIVariable. A call with no arguments adds nothing and must
// not read the array.
void SumHook(uint8_t count, const void* arguments, void*) {
    if (count > 0) g_sum += static_cast<const Q3VX::AIVariable*>(arguments)[0].GetNumberValue();
}

struct ReferenceHook {
    ClientSession::EventHook hook;
    void* userData;
};

struct World {
    World() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        // The session is made after the kernel is up and, in the destructor, destroyed before it
        // goes down.
        session.reset(new ClientSession());
        for (uint32_t m = 0; m < kModels; ++m) {
            for (uint32_t h = 0; h < kHandlers; ++h) {
                const std::string model = "Model" + std::to_string(m);
                const std::string handler = "onEvent" + std::to_string(h);
                session->InstallEventHook(model.c_str(), handler.c_str(), &SumHook, nullptr);
                // The key starts with the model name's length, as in "6:Model1onEvent2". Without
                // it, model "a" with handler "bc" and model "ab" with handler "c" would share one
                // key.
                reference[std::to_string(model.size()) + ":" + model + handler] = {&SumHook, nullptr};
            }
        }
        // Every message is 38 bytes: the queue is sized once.
        messages.Reserve(kMessages * 40);
        offsets.reserve(kMessages);
        for (uint32_t i = 0; i < kMessages; ++i) {
            const std::string model = "Model" + std::to_string(i % kModels);
            // The model changes with every message and the handler after every 8, so any 64
            // messages in a row reach each hook once. Message 10 goes to Model2 and onEvent1.
            const std::string handler = "onEvent" + std::to_string((i / kModels) % kHandlers);
            // Taken before the message is appended, so the offset points at its size field.
            offsets.push_back(messages.GetSize());
            const uint32_t modelSize = uint32_t(model.size() + 1);
            const uint32_t handlerSize = uint32_t(handler.size() + 1);
            // The size leaves out its own two bytes. Here the names take 7 and 9 bytes with their
            // terminators, so it is 11 + 6 + 5 + 9 + 5 = 36, and the whole message is 38 bytes.
            const uint16_t size = uint16_t(11 + modelSize - 1 + 5 + handlerSize + 5);
            const uint8_t kind = 17;
            const uint32_t user = 1;
            // Two values follow: the handler's name as a string, then the number.
            const uint8_t count = 2;
            const uint8_t stringType = 9;
            const uint8_t numberType = 8;
            const float value = float(i % 7);
            messages.AddData(2, &size);
            messages.AddData(1, &kind);
            messages.AddData(4, &user);
            messages.AddData(4, &modelSize);
            // The terminating zero is written too and is counted in the length before it.
            messages.AddData(modelSize, model.c_str());
            messages.AddData(1, &count);
            messages.AddData(1, &stringType);
            messages.AddData(4, &handlerSize);
            messages.AddData(handlerSize, handler.c_str());
            messages.AddData(1, &numberType);
            messages.AddData(4, &value);
        }
    }
    ~World() {
        session.reset();
        kernel->Shutdown();
    }

    Kernel* kernel;
    std::unique_ptr<ClientSession> session;
    std::unordered_map<std::string, ReferenceHook> reference;
    CommandBuffer messages;
    std::vector<uint32_t> offsets;
};

std::shared_ptr<World> SharedWorld() {
    // The weak pointer does not keep the world alive. While a closure holds it, callers get the
    // same world; once the last one is gone, the next call builds a new one.
    static std::weak_ptr<World> shared;
    std::shared_ptr<World> world = shared.lock();
    if (!world) {
        world = std::make_shared<World>();
        shared = world;
    }
    return world;
}

void ThroughSession(World& world) {
    for (uint32_t offset : world.offsets) {
        // The cursor is set for each message, so every pass over the queue starts from the same
        // positions whatever the last one left behind.
        world.messages.SetCursor(offset);
        world.session->OnAIMessage(world.messages);
    }
}

// The same reads of the message (checked against its end), the key built as the session builds it, the
// hook found in the std::unordered_map and called with the decoded argument.
void ThroughUnorderedMap(World& world) {
    const uint8_t* data = world.messages.GetData();
    // Kept outside the loop so that the string's storage is reused from message to message.
    std::string key;
    Q3VX::AIVariable argument;
    for (uint32_t offset : world.offsets) {
        uint16_t size;
        // The fields are packed without alignment, so they are copied out rather than read through
        // a typed pointer.
        std::memcpy(&size, data + offset, 2);
        const uint32_t end = offset + 2 + size;
        // Skips the size (2 bytes), the kind (1) and the user (4), and lands on the model name's
        // length.
        uint32_t position = offset + 7;
        uint32_t modelSize;
        std::memcpy(&modelSize, data + position, 4);
        position += 4;
        // The length counts the terminator, so zero is malformed and would wrap in modelSize - 1
        // below. The second test keeps the name within the message.
        if (modelSize == 0 || modelSize > end - position) continue;
        const char* model = reinterpret_cast<const char*>(data + position);
        // Steps over the name, the value count and the string's type byte.
        position += modelSize + 2;
        uint32_t handlerSize;
        std::memcpy(&handlerSize, data + position, 4);
        position += 4;
        if (handlerSize == 0 || handlerSize > end - position) continue;
        const char* handler = reinterpret_cast<const char*>(data + position);
        position += handlerSize;
        // The lengths lose their terminator here, which gives the key the same form as those
        // stored by World.
        key = std::to_string(modelSize - 1);
        key += ':';
        key.append(model, modelSize - 1);
        key.append(handler, handlerSize - 1);
        auto found = world.reference.find(key);
        if (found == world.reference.end()) continue;
        // A number takes five bytes, its type byte 8 and a float, and both are checked before the
        // value is read.
        if (end - position < 5 || data[position] != 8) continue;
        float value;
        std::memcpy(&value, data + position + 1, 4);
        argument.SetNumberValue(value);
        // The count is 1 although the message holds two values: the handler's name selects the
        // hook and is not passed on.
        found->second.hook(1, &argument, found->second.userData);
    }
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(Comparison("client event hooks", "100,000 messages, 64 hooks", "std::unordered_map"), [] {
        auto world = SharedWorld();
        return MakeSides([world] { ThroughSession(*world); }, [world] { ThroughUnorderedMap(*world); });
    });
    const int result = PairedBench::PairedMain(argc, argv);
    std::printf("hook sum %g\n", double(g_sum));
    return result;
}
