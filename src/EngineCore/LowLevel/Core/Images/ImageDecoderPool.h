// A fixed pool of worker threads ("ImageDecoderThread") that run image decoders taken from one queue, so that
// a pack of many pictures never starts a thread per picture.
//
// A decoder handed to Submit is decoding (ImageDecompressor::IsDecoding) until a worker has run it or the pool
// has dropped it; only then may its owner read its result or destroy it. A dropped decoder (Withdraw,
// DropQueued, the pool's destruction) never ran: it has not succeeded.
//
// Threads: Submit, Withdraw, DropQueued, WaitUntilIdle and the destructor are called by the owner (the main
// thread); workers only take decoders from the queue and run them. Every access to the queue and the counts is
// made under the pool's lock, which is never held while a decoder runs.
// Memory contract: the workers are allocated (kMemoryTagTextures) by the first Submit, and the queue grows by the
// Array rule under kMemoryTagTextures; both are freed by the destructor.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

class ImageDecompressor;

class DecoderPool {
public:
    static constexpr uint32_t kMaxWorkers = 4;

    // workerCount 0: the processor count, at most kMaxWorkers. No thread starts before the first Submit.
    explicit DecoderPool(uint32_t workerCount = 0);
    // Drops the queued decoders, waits for those running and for the workers to end.
    ~DecoderPool();
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // Queues the decoder behind the others, starting the workers when needed. False, the decoder untouched,
    // when no worker can be started or the queue cannot grow: the caller then runs it itself.
    bool Submit(ImageDecompressor* decoder);
    // Takes a decoder that no worker has started out of the queue (it ends without success); false when it
    // is running or not queued.
    bool Withdraw(ImageDecompressor* decoder);
    // Drops every queued decoder; those running go on.
    void DropQueued();
    // Waits until no decoder is queued or running; gives up when the given milliseconds pass without a
    // decoder ending. True when idle.
    bool WaitUntilIdle(uint32_t milliseconds);

    uint32_t GetWorkerCount() const { return m_workerCount; }
    uint32_t GetStartedWorkerCount() const { return m_startedCount; }

    // The pool that texture loads use: the Kernel installs its own at start-up and removes it before it
    // destroys it (null: decodes run on the loading thread). Main thread only.
    static void Install(DecoderPool* pool);
    static DecoderPool* GetInstalled();

private:
    class Worker;

    bool StartWorkers();
    // The worker's loop: takes and runs decoders until the pool stops.
    void ServeQueue();
    // Ends a queued decoder that will not run. Under the lock.
    static void Drop(ImageDecompressor* decoder);

    Mutex m_lock;
    Condition m_queueChanged;  // a decoder was queued, or the pool stops
    Condition m_jobEnded;      // a decoder ran to its end
    Array<ImageDecompressor*, kMemoryTagTextures> m_queue;  // waiting decoders from m_head on
    uint32_t m_head;
    uint32_t m_runningCount;
    bool m_isStopping;
    uint32_t m_workerCount;
    uint32_t m_startedCount;
    Worker* m_workers[kMaxWorkers];
};

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
