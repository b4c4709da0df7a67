// Base of the objects that carry out long operations: done and total steps, a status text, observer
// callbacks, cancellation, and a stack of nested sub-reports.
//
// Threads: the worker changes the report while an observer reads, cancels or destroys it. The busy flag is
// a small lock without a mutex: every change of the stack or of the status text, and Cancel, Reset and the
// destructor, take it, waiting 1000 microseconds at a time while another thread holds it. Counts and flags
// are atomics, read without it. Callbacks run on the thread that made the change.
//
// Memory contract: the stack is an Array of pointers (tag 0) that grows on Push and is freed by Reset and
// the destructor; the sub-reports themselves are never owned. Strings come from the StringManager.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class ProgressData {
public:
    typedef void (*ChangeCallback)();
    typedef void (*ChangeCallbackWithData)(void* data);

    // Every field empty or 0, then Reset.
    ProgressData();
    // Waits for the busy flag, cancels the innermost report (this one with an empty stack) and frees the
    // stack and the texts.
    virtual ~ProgressData();
    ProgressData(const ProgressData&) = delete;
    ProgressData& operator=(const ProgressData&) = delete;

    // --- Worker's side ---
    // Clears the cancelled flag, the counts, the texts, the value and the status; empties the stack.
    void Reset();
    // Current = value, then the callbacks.
    void SetCurrent(uint32_t value);
    // Total = value, without callbacks (owners call CallCallbacks when their change is complete).
    void SetTotal(uint32_t value) { m_total.store(value, std::memory_order_relaxed); }
    // Status = text, then the callbacks.
    void SetStatus(const String& text);
    // Nests the sub-report: this report becomes its parent and it becomes the innermost entry of the
    // stack. When the stack cannot grow the sub-report stays unnested.
    void Push(ProgressData* subReport);
    // Ends the innermost nesting: this report becomes cancelled when that sub-report was (a cancellation of
    // this report itself is never undone), and the entry is removed.
    void Pop();
    // The change callback, then the callback with data, each when set.
    void CallCallbacks();
    void SetChangeCallback(ChangeCallback callback) { m_changeCallback = callback; }
    void SetChangeCallbackWithData(ChangeCallbackWithData callback, void* data) {
        m_changeCallbackWithData = callback;
        m_callbackData = data;
    }

    // --- Observer's side ---
    // Sets the cancelled flag of the innermost sub-report, or of this report when the stack is empty.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    uint32_t GetCurrent() const { return m_current.load(std::memory_order_relaxed); }
    uint32_t GetTotal() const { return m_total.load(std::memory_order_relaxed); }
    // A copy of the status text, taken under the busy flag.
    String GetStatus();
    ProgressData* GetParent() const { return m_parent; }

protected:
    // Texts and a number that owners fill for their own use; Reset and the destructor clear them.
    Array<String> m_texts;
    String m_firstText;
    uint32_t m_value;
    String m_secondText;

private:
    void AcquireBusy();
    void ReleaseBusy() { m_busy.store(false, std::memory_order_release); }
    // The innermost sub-report, or this report when the stack is empty; the caller holds the busy flag.
    ProgressData* Innermost();

    std::atomic<uint32_t> m_current;
    std::atomic<uint32_t> m_total;
    String m_status;
    Array<ProgressData*> m_stack;
    ProgressData* m_parent;
    std::atomic<bool> m_busy;
    std::atomic<bool> m_cancelled;
    ChangeCallback m_changeCallback;
    ChangeCallbackWithData m_changeCallbackWithData;
    void* m_callbackData;
};

}  // namespace EngineCore
}  // namespace Nalvora
