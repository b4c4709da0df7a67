// Tests of the AI message queue's first version: a user handler call's record bytes, the message hook, the
// per-frame limit and the argument limit.
#include "EngineCore/HighLevel/AI/AIMessageManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/GamePlayer.h"

namespace {

using namespace Nalvora::EngineCore;

std::string Bytes(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Remembers the first bytes of each message the hook sees (its size field and kind) and drops those asked.
struct Hook {
    std::vector<std::string> seen;
    bool drop = false;
    static bool Call(CommandBuffer& message, void* data) {
        Hook* hook = static_cast<Hook*>(data);
        uint16_t size = 0;
        const uint32_t start = message.GetCursor();
        message.ReadUInt16(size);
        hook->seen.push_back(std::string(reinterpret_cast<const char*>(message.GetData()) + start, size + 2u));
        return hook->drop;
    }
};

TEST(AIMessageManager, AUserHandlerCallIsQueuedAsItsRecord) {
    AIMessageManager manager;
    GamePlayer user;
    user.SetUserID(5);
    ASSERT_TRUE(manager.PushStringArgument("onX"));
    ASSERT_TRUE(manager.PushNumberArgument(2.0f));
    // The model is named by the text after its name's last '/'.
    ASSERT_TRUE(manager.SendMessage(&user, String("Models/Brain"), AIMessageManager::kMessageUserHandler));
    const std::string expected = std::string("\x1E\x00", 2) + "\x11" + std::string("\x05\x00\x00\x00", 4) +
                                 std::string("\x06\x00\x00\x00", 4) + std::string("Brain\0", 6) + "\x02" + "\x09" +
                                 std::string("\x04\x00\x00\x00", 4) + std::string("onX\0", 4) + "\x08" +
                                 std::string("\x00\x00\x00\x40", 4);
    EXPECT_EQ(Bytes(manager.GetQueue()), expected);
    EXPECT_EQ(manager.GetQueuedMessageCount(), 1u);

    // A target that is not a user drops the pending arguments.
    manager.PushStringArgument("onY");
    EXPECT_FALSE(manager.SendMessage(&user, String("Brain"), AIMessageManager::kMessageObjectHandler));
    EXPECT_FALSE(manager.SendMessage(nullptr, String("Brain"), AIMessageManager::kMessageUserHandler));
    EXPECT_EQ(manager.GetQueuedMessageCount(), 1u);
}

TEST(AIMessageManager, FlushHandsEachMessageToTheHookUpToTheLimit) {
    AIMessageManager manager;
    GamePlayer user;
    for (const char* handler : {"onA", "onB", "onC"}) {
        manager.PushStringArgument(handler);
        manager.SendMessage(&user, String("M"), AIMessageManager::kMessageUserHandler);
    }
    Hook hook;
    manager.SetMessageHook(&Hook::Call, &hook);
    manager.SetMaxEventBouncesPerFrame(2);
    EXPECT_TRUE(manager.Flush());
    ASSERT_EQ(hook.seen.size(), 2u);
    EXPECT_NE(hook.seen[1].find("onB"), std::string::npos);
    // The third waits for the next flush.
    EXPECT_EQ(manager.GetQueuedMessageCount(), 1u);
    EXPECT_TRUE(manager.Flush());
    ASSERT_EQ(hook.seen.size(), 3u);
    EXPECT_NE(hook.seen[2].find("onC"), std::string::npos);
    EXPECT_EQ(manager.GetQueuedMessageCount(), 0u);
}

TEST(AIMessageManager, AtMost255ArgumentsPendAndClearDropsThem) {
    AIMessageManager manager;
    for (uint32_t i = 0; i < AIMessageManager::kMaxPendingArguments; ++i) ASSERT_TRUE(manager.PushNumberArgument(1.0f));
    EXPECT_FALSE(manager.PushNumberArgument(1.0f));
    manager.Clear();
    EXPECT_TRUE(manager.PushNumberArgument(1.0f));
    EXPECT_EQ(manager.GetQueuedMessageCount(), 0u);
}

}  // namespace
