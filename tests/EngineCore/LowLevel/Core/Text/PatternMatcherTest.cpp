// The pattern matcher's bounds as its callers set them: the progress check that stops it, the captures it leaves,
// and the look-behind frontier only where it is allowed.
#include "EngineCore/LowLevel/Core/Text/PatternMatcher.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Nalvora::EngineCore;

namespace {

PatternMatcher Matcher(const std::string& subject, const char* pattern) {
    return PatternMatcher(subject.data(), subject.data() + subject.size(), pattern, pattern + std::strlen(pattern));
}

TEST(PatternMatcher, TheProgressCheckStopsALongSearchBetweenItsSteps) {
    const std::string as(3000, 'a');
    PatternMatcher matcher = Matcher(as, "a-a-a-a-a-b");
    int checks = 0;
    matcher.SetProgressCheck([](void* context) { return ++*static_cast<int*>(context) == 3; }, &checks);
    const char* s = as.data();
    EXPECT_EQ(matcher.Find(s, false), nullptr);
    EXPECT_EQ(matcher.GetError(), PatternMatcher::kErrorStopped);
    EXPECT_EQ(checks, 3);
    EXPECT_LT(matcher.GetSteps(), 4 * PatternMatcher::kStepsBetweenChecks);
    // A matcher that failed fails at once from then on.
    EXPECT_EQ(matcher.MatchAt(as.data() + as.size()), nullptr);

    PatternMatcher limited = Matcher(as, "a-a-a-a-a-b");
    limited.SetStepLimit(1000);
    s = as.data();
    EXPECT_EQ(limited.Find(s, false), nullptr);
    EXPECT_EQ(limited.GetError(), PatternMatcher::kErrorTooManySteps);
}

TEST(PatternMatcher, AMatchLeavesItsCapturesAndPositions) {
    const std::string subject = "key = value;";
    PatternMatcher matcher = Matcher(subject, "(%w+) = ()(%w+)(;");
    const char* s = subject.data();
    const char* end = matcher.Find(s, false);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end, subject.data() + subject.size());
    ASSERT_EQ(matcher.GetCaptureCount(), 4);
    EXPECT_EQ(std::string(matcher.GetCapture(0).start, matcher.GetCapture(0).length), "key");
    EXPECT_EQ(matcher.GetCapture(1).length, PatternMatcher::kCapturePosition);
    EXPECT_EQ(matcher.GetCapture(1).start - subject.data(), 6);
    EXPECT_EQ(std::string(matcher.GetCapture(2).start, matcher.GetCapture(2).length), "value");
    // Still open where the pattern ends: the caller decides what that means.
    EXPECT_EQ(matcher.GetCapture(3).length, PatternMatcher::kCaptureUnfinished);
}

TEST(PatternMatcher, TheLookBehindFrontierOnlyWhereAllowed) {
    const std::string subject = "ab12";
    PatternMatcher interpreter = Matcher(subject, "%f(b)%d");
    const char* s = subject.data();
    EXPECT_EQ(interpreter.Find(s, false), nullptr);
    EXPECT_EQ(interpreter.GetError(), PatternMatcher::kErrorMissingFrontier);

    PatternMatcher engine = Matcher(subject, "%f(b)%d");
    engine.SetLookBehindAllowed(true);
    s = subject.data();
    EXPECT_EQ(engine.Find(s, false), subject.data() + 3);
    EXPECT_EQ(s, subject.data() + 2);
}

// The deepest nesting the matcher accepts, in each kind of item whose levels cost the most stack, runs on a thread
// of 2 MB of stack (a quarter of a thread's usual 8 MB) with the sanitizers' larger frames; one level more is refused
// as too deep rather than tried.
TEST(PatternMatcher, TheDeepestNestingItAcceptsFitsAQuarterOfAThreadsStack) {
    constexpr int kItems = PatternMatcher::kMaxDepth - 1;
    const std::string as = std::string(kItems, 'a') + "b";
    auto repeat = [](const char* item, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += item;
        return text;
    };
    struct Case {
        std::string subject;
        std::string pattern;
        bool isLookBehindAllowed;
        // What the thread found: the match's length, or -1 and the error.
        ptrdiff_t length = -2;
        PatternMatcher::Error error = PatternMatcher::kErrorNone;
    };
    // Each item but a set-aside one matches a byte, one level deeper.
    std::vector<Case> cases = {
        {as, repeat("a-", kItems) + "b", false},
        {as, repeat("a*", kItems) + "b", false},
        {as, repeat("a?", kItems) + "b", false},
        {"x", repeat("%f(", kItems) + repeat(")", kItems) + "x", true},
        {"a" + as, repeat("a?", kItems + 1) + "b", false},
    };
    auto run = [](void* data) -> void* {
        for (Case& c : *static_cast<std::vector<Case>*>(data)) {
            PatternMatcher matcher(c.subject.data(), c.subject.data() + c.subject.size(), c.pattern.data(),
                                   c.pattern.data() + c.pattern.size());
            matcher.SetLookBehindAllowed(c.isLookBehindAllowed);
            const char* end = matcher.MatchAt(c.subject.data());
            c.length = end != nullptr ? end - c.subject.data() : -1;
            c.error = matcher.GetError();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 2u << 20), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &cases), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    for (size_t i = 0; i + 1 < cases.size(); ++i) {
        EXPECT_EQ(cases[i].length, ptrdiff_t(cases[i].subject.size())) << i;
        EXPECT_EQ(cases[i].error, PatternMatcher::kErrorNone) << i;
    }
    EXPECT_EQ(cases.back().length, -1);
    EXPECT_EQ(cases.back().error, PatternMatcher::kErrorTooDeep);
}

}  // namespace
