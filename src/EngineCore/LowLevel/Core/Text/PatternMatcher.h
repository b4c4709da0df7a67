// The engine's matcher of script-style patterns, bounded in nesting and in work: one pattern tried at positions of
// one subject, with the captures of the last match for the caller to read.
//
// The pattern language is the interpreter's (classes %a %c %d %l %p %s %u %w %x %z and their complements, sets,
// the repetitions * + - ?, captures and position captures, back-references %1-%9, %b, %f with a set, "$" as the
// last byte), with one extension the engine's own searches use: %f followed by a parenthesised pattern that a
// part of the subject ending at the position must match (a look-behind). The pattern ends at its first zero byte
// or at the given end, whichever comes first; the subject may hold zeros. A leading "^" is the caller's business.
//
// Bounds: the matcher recurses once per capture, repetition, optional item or look-behind being tried, and refuses
// a nesting deeper than kMaxDepth (kErrorTooDeep), so that no pattern exhausts the stack. The bound is far deeper
// than a real pattern nests (the interpreter's own matcher has none), while a level costs under 400 bytes of stack
// even in the sanitizer build: under 2 MB at the bound, a quarter of a thread's usual 8 MB. Every byte it examines
// costs a step (a set costs its length); past the step limit it gives up (kErrorTooManySteps), and every
// kStepsBetweenChecks steps it asks the caller's progress check whether to stop (kErrorStopped), so that a caller
// can bound a search by time as well. Backtracking that grows as a power of the subject's length thus ends within
// a fixed amount of work.
//
// Memory contract: allocates nothing; the subject and the pattern belong to the caller and must outlive the
// matcher. Any thread, one matcher per thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class PatternMatcher {
public:
    static constexpr int kMaxCaptures = 32;
    static constexpr int kMaxDepth = 4000;
    static constexpr uint64_t kStepsBetweenChecks = 1u << 16;
    // The length of a capture still open, and of a position capture.
    static constexpr ptrdiff_t kCaptureUnfinished = -1;
    static constexpr ptrdiff_t kCapturePosition = -2;

    // Why a match failed other than by not matching. The malformed-pattern errors are found when the matcher
    // reaches the faulty item, as the interpreter finds them.
    enum Error : uint8_t {
        kErrorNone,
        kErrorEndsWithEscape,    // "%" as the pattern's last byte
        kErrorMissingBracket,    // a set without its "]"
        kErrorUnbalanced,        // "%b" without two bytes after it
        kErrorMissingFrontier,   // "%f" followed by neither "[" nor (with look-behinds) "("
        kErrorMissingParenthesis, // a look-behind without its ")"
        kErrorInvalidCapture,    // a back-reference to a capture that does not exist or is still open
        kErrorUnopenedCapture,   // a ")" without an open capture
        kErrorTooManyCaptures,   // a capture past kMaxCaptures
        kErrorTooDeep,           // nesting past kMaxDepth
        kErrorTooManySteps,      // the step limit is spent
        kErrorStopped,           // the progress check asked to stop
    };

    struct Capture {
        const char* start;
        // Bytes, or kCaptureUnfinished, or kCapturePosition.
        ptrdiff_t length;
    };

    // Answers true to stop the matcher.
    using ProgressCheck = bool (*)(void* context);

    // The subject [subject, subjectEnd) and the pattern [pattern, patternEnd) (cut at a zero byte before it).
    PatternMatcher(const char* subject, const char* subjectEnd, const char* pattern, const char* patternEnd);

    // --- Settings (before matching) ---
    // Whether "%f(" starts a look-behind (the engine's searches) or is malformed (the interpreter's functions).
    void SetLookBehindAllowed(bool isAllowed) { m_isLookBehindAllowed = isAllowed; }
    // Steps the matcher may take in all its matches together; 0: no limit.
    void SetStepLimit(uint64_t steps) { m_stepLimit = steps; }
    void SetProgressCheck(ProgressCheck check, void* context) {
        m_progressCheck = check;
        m_progressContext = context;
    }

    // --- Matching ---
    // The end of the pattern's match starting at s (s within the subject, its end included), or null: no match
    // there, or an error (GetError). After an error every match fails at once.
    const char* MatchAt(const char* s);
    // The first match starting at s or after it, up to the subject's end included (at s only when anchored): its
    // start in s and its end answered; null when there is none or on an error.
    const char* Find(const char*& s, bool isAnchored);

    // --- Results ---
    Error GetError() const { return m_error; }
    bool HasFailed() const { return m_error != kErrorNone; }
    // The captures of the last match (unfinished ones included): its count and each one.
    int GetCaptureCount() const { return m_level; }
    const Capture& GetCapture(int index) const { return m_captures[index]; }
    uint64_t GetSteps() const { return m_steps; }
    const char* GetSubject() const { return m_subjectStart; }
    const char* GetSubjectEnd() const { return m_subjectEnd; }
    // The engine's warning text of an error (the texts its searches log); null for kErrorNone.
    static const char* GetWarningText(Error error);

private:
    // [p, pEnd) is the rest of the pattern (a look-behind's inner pattern ends before the pattern does).
    const char* Match(const char* s, const char* p, const char* pEnd);
    const char* Fail(Error error);
    // Counts steps; false (with the error set) once the matcher must give up.
    bool Charge(uint64_t steps);
    const char* ItemEnd(const char* p, const char* pEnd);
    const char* MatchBalance(const char* s, const char* p, const char* pEnd);
    const char* MaxExpand(const char* s, const char* p, const char* itemEnd, const char* pEnd);
    const char* MinExpand(const char* s, const char* p, const char* itemEnd, const char* pEnd);
    const char* StartCapture(const char* s, const char* p, const char* pEnd, ptrdiff_t what);
    const char* EndCapture(const char* s, const char* p, const char* pEnd);
    const char* MatchCapture(const char* s, char digit);
    // "%f" at p (after the "f"): the pattern position after the item, or null.
    const char* Frontier(const char* s, const char* p, const char* pEnd);
    bool LookBehind(const char* s, const char* p, const char* pEnd);

    const char* m_subjectStart;
    const char* m_subjectEnd;
    const char* m_pattern;
    const char* m_patternEnd;
    // Set while a look-behind runs: a match must end exactly here.
    const char* m_requiredEnd = nullptr;
    uint64_t m_steps = 0;
    uint64_t m_stepLimit = 0;
    ProgressCheck m_progressCheck = nullptr;
    void* m_progressContext = nullptr;
    int m_level = 0;
    int m_depth = 0;
    Error m_error = kErrorNone;
    bool m_isLookBehindAllowed = false;
    Capture m_captures[kMaxCaptures];
};

}  // namespace EngineCore
}  // namespace Nalvora
