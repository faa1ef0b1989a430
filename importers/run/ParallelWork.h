#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

// Work of the model readers spread over several threads.

// Threads the readers use for large files: the machine's hardware threads, at least 1 and at
// most 8.
unsigned readerThreads();

// Runs task(i) for every i in [0, count) on up to `threads` threads, the calling thread being one
// of them (the others are the kept helper threads of parallelRanges when they are free, else
// threads started for the call), and returns when every task has run. Tasks are handed out in
// order but may finish in any order. When a task throws, the tasks not yet started are skipped
// and the first exception is thrown again once every thread has stopped.
void runTasks(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

// The same, with own() run first on the calling thread while the other threads take tasks (which
// may wait for what own() does); the calling thread takes tasks once own() returns. own() must
// not throw.
void runTasksBeside(std::size_t count, unsigned threads, const std::function<void()>& own,
                    const std::function<void(std::size_t)>& task);

// How far own() of runTasksBeside has got (how many records' memory it has taken, say), for the
// tasks that wait for it: own() tells each step with reached() and calls ended() when it stops,
// whether it got to the end or not.
class TakenCount {
public:
    void reached(std::size_t count) { count_.store(count, std::memory_order_release); }
    void ended() { ended_.store(true, std::memory_order_release); }
    // Waits until the count reaches `end`; false when it ended short of it.
    bool waitFor(std::size_t end) const
    {
        while (count_.load(std::memory_order_acquire) < end) {
            // The count is final once it has ended.
            if (ended_.load(std::memory_order_acquire) && count_.load(std::memory_order_acquire) < end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> ended_{false};
};
