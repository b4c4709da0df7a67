// The pattern matcher's bounds as its callers set them: the progress check that stops it, the captures it leaves,
// and the look-behind frontier only where it is allowed.
#include "EngineCore/LowLevel/Core/Text/PatternMatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
