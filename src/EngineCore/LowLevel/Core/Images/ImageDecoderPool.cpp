// The image decoders' worker pool: one queue, a fixed number of workers woken by a condition.
#include "EngineCore/LowLevel/Core/Images/ImageDecoderPool.h"

#include <unistd.h>

#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

namespace {

// The thread group of the engine's decoder threads.
constexpr int32_t kDecoderThreadGroup = 4;
constexpr uint32_t kWorkerStopPollMicroseconds = 1000;

DecoderPool* g_installedPool = nullptr;

uint32_t DefaultWorkerCount() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 1) return 1;
    return processors > static_cast<long>(DecoderPool::kMaxWorkers) ? DecoderPool::kMaxWorkers
                                                                      : static_cast<uint32_t>(processors);
}

}  // namespace

class DecoderPool::Worker : public Thread {
public:
    explicit Worker(DecoderPool* pool) : m_pool(pool) {
        SetName("ImageDecoderThread");
        SetGroup(kDecoderThreadGroup);
    }

protected:
    int Run() override {
        m_pool->ServeQueue();
        return 0;
    }

private:
    DecoderPool* m_pool;
};

DecoderPool::DecoderPool(uint32_t workerCount)
    : m_head(0),
      m_runningCount(0),
      m_isStopping(false),
      m_workerCount(workerCount == 0 ? DefaultWorkerCount()
                                     : (workerCount > kMaxWorkers ? kMaxWorkers : workerCount)),
      m_startedCount(0),
      m_workers() {}

DecoderPool::~DecoderPool() {
    m_lock.Lock();
    m_isStopping = true;
    for (uint32_t i = m_head; i < m_queue.GetCount(); ++i) Drop(m_queue[i]);
    m_queue.Clear();
    m_head = 0;
    m_queueChanged.Broadcast();
    m_lock.Unlock();
    // A worker leaves its loop once it finds the pool stopping; the one running a decoder finishes it first.
    for (uint32_t i = 0; i < kMaxWorkers; ++i) {
        Worker* worker = m_workers[i];
        if (worker == nullptr) continue;
        worker->StopAndWaitUntilIdle(kWorkerStopPollMicroseconds);
        Memory::Delete(kMemoryTagTextures, worker);
        m_workers[i] = nullptr;
    }
}

void DecoderPool::Install(DecoderPool* pool) { g_installedPool = pool; }

DecoderPool* DecoderPool::GetInstalled() { return g_installedPool; }

bool DecoderPool::StartWorkers() {
    // Under the lock. Workers that fail to start leave fewer; none at all refuses the decoder.
    for (uint32_t i = 0; i < m_workerCount; ++i) {
        if (m_workers[i] == nullptr) {
            m_workers[i] = Memory::New<Worker>(kMemoryTagTextures, this);
            if (m_workers[i] == nullptr) continue;
        }
        if (!m_workers[i]->IsRunning() && m_workers[i]->Start()) ++m_startedCount;
    }
    for (uint32_t i = 0; i < m_workerCount; ++i) {
        if (m_workers[i] != nullptr && m_workers[i]->IsRunning()) return true;
    }
    return false;
}

bool DecoderPool::Submit(ImageDecompressor* decoder) {
    if (decoder == nullptr) return false;
    m_lock.Lock();
    bool queued = !m_isStopping && (m_startedCount == m_workerCount || StartWorkers());
    if (queued) {
        // The consumed front is reclaimed when the queue has emptied.
        if (m_head == m_queue.GetCount()) {
            m_queue.RemoveAll(false, false);
            m_head = 0;
        }
        queued = m_queue.Add(decoder) != decltype(m_queue)::kInvalidIndex;
    }
    if (queued) {
        decoder->m_isDecoding.store(true, std::memory_order_relaxed);
        m_queueChanged.Signal();
    }
    m_lock.Unlock();
    return queued;
}

bool DecoderPool::Withdraw(ImageDecompressor* decoder) {
    m_lock.Lock();
    bool found = false;
    for (uint32_t i = m_head; i < m_queue.GetCount() && !found; ++i) {
        if (m_queue[i] != decoder) continue;
        m_queue.RemoveAt(i);
        Drop(decoder);
        found = true;
    }
    m_lock.Unlock();
    return found;
}

void DecoderPool::DropQueued() {
    m_lock.Lock();
    for (uint32_t i = m_head; i < m_queue.GetCount(); ++i) Drop(m_queue[i]);
    m_queue.RemoveAll(false, false);
    m_head = 0;
    m_lock.Unlock();
}

bool DecoderPool::WaitUntilIdle(uint32_t milliseconds) {
    m_lock.Lock();
    bool idle = m_head == m_queue.GetCount() && m_runningCount == 0;
    // Each decoder's end wakes the wait to test again; it gives up once the time passes with none ending.
    while (!idle && m_jobEnded.WaitFor(m_lock, milliseconds)) {
        idle = m_head == m_queue.GetCount() && m_runningCount == 0;
    }
    m_lock.Unlock();
    return idle;
}

void DecoderPool::Drop(ImageDecompressor* decoder) {
    decoder->m_succeeded = false;
    decoder->m_isDecoding.store(false, std::memory_order_release);
}

void DecoderPool::ServeQueue() {
    m_lock.Lock();
    for (;;) {
        while (!m_isStopping && m_head == m_queue.GetCount()) m_queueChanged.Wait(m_lock);
        if (m_isStopping) break;
        ImageDecompressor* decoder = m_queue[m_head++];
        ++m_runningCount;
        m_lock.Unlock();
        decoder->Run();
        m_lock.Lock();
        --m_runningCount;
        // The last access to the decoder: its owner may free it as soon as it reads the flag clear.
        decoder->m_isDecoding.store(false, std::memory_order_release);
        m_jobEnded.Broadcast();
    }
    m_lock.Unlock();
}

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
