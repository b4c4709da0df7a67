// Progress reports: counts, status, callbacks, cancellation and nesting.
#include "EngineCore/LowLevel/Core/Text/ProgressData.h"

#include <unistd.h>

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr useconds_t kBusyWaitMicroseconds = 1000;

}  // namespace

// The initialiser list must clear the busy flag before the body runs, because Reset takes that
// flag and would otherwise wait on an undefined value.
ProgressData::ProgressData()
    : m_value(0),
      m_current(0),
      m_total(0),
      m_parent(nullptr),
      m_busy(false),
      m_cancelled(false),
      m_changeCallback(nullptr),
      m_changeCallbackWithData(nullptr),
      m_callbackData(nullptr) {
    Reset();
}

ProgressData::~ProgressData() {
    AcquireBusy();
    // Done before the stack is cleared: afterwards Innermost would answer this report, and a
    // nested operation still running would not learn that it has to stop.
    Innermost()->m_cancelled.store(true, std::memory_order_release);
    m_stack.Clear();
    ReleaseBusy();
    m_firstText.Empty();
    m_status.Empty();
    m_secondText.Empty();
    m_texts.Clear();
}

// The acquiring exchange pairs with the releasing store in ReleaseBusy. The flag is not recursive:
// a thread that already holds it and calls this again waits forever.
void ProgressData::AcquireBusy() {
    while (m_busy.exchange(true, std::memory_order_acquire)) usleep(kBusyWaitMicroseconds);
}

ProgressData* ProgressData::Innermost() {
    const uint32_t count = m_stack.GetCount();
    return count > 0 ? m_stack[count - 1] : this;
}

void ProgressData::Reset() {
    AcquireBusy();
    m_cancelled.store(false, std::memory_order_release);
    m_current.store(0, std::memory_order_relaxed);
    m_total.store(0, std::memory_order_relaxed);
    m_texts.Clear();
    m_firstText.Empty();
    m_value = 0;
    m_status.Empty();
    m_secondText.Empty();
    m_stack.Clear();
    ReleaseBusy();
}

void ProgressData::SetCurrent(uint32_t value) {
    m_current.store(value, std::memory_order_relaxed);
    CallCallbacks();
}

void ProgressData::SetStatus(const String& text) {
    AcquireBusy();
    m_status = text;
    ReleaseBusy();
    // Called after the flag is released, so a callback may call GetStatus or Cancel, which take it
    // themselves.
    CallCallbacks();
}

String ProgressData::GetStatus() {
    AcquireBusy();
    String status(m_status);
    ReleaseBusy();
    return status;
}

void ProgressData::Push(ProgressData* subReport) {
    if (subReport == nullptr) return;
    AcquireBusy();
    // The parent is set only once the entry is stored, so a failed Add leaves the sub-report's
    // parent as it was.
    if (m_stack.Add(subReport) != Array<ProgressData*>::kInvalidIndex) subReport->m_parent = this;
    ReleaseBusy();
}

void ProgressData::Pop() {
    AcquireBusy();
    // A cancellation never goes back: one made while the stack was empty survives the sub-report's Pop.
    if (Innermost()->m_cancelled.load(std::memory_order_acquire)) m_cancelled.store(true, std::memory_order_release);
    const uint32_t count = m_stack.GetCount();
    if (count > 0) m_stack.RemoveAt(count - 1);
    ReleaseBusy();
}

void ProgressData::Cancel() {
    AcquireBusy();
    // Only the innermost report is marked. With a sub-report on the stack, IsCancelled of this
    // report changes when Pop carries the flag outwards.
    Innermost()->m_cancelled.store(true, std::memory_order_release);
    ReleaseBusy();
}

void ProgressData::CallCallbacks() {
    if (m_changeCallback != nullptr) m_changeCallback();
    if (m_changeCallbackWithData != nullptr) m_changeCallbackWithData(m_callbackData);
}

}  // namespace EngineCore
}  // namespace Nalvora
