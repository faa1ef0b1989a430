#include "importers/run/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/records/ParallelRanges.h"

unsigned readerThreads()
{
    // Making records is mostly the clearing of fresh memory, which gains less from each thread
    // added, but still gains up to eight.
    return static_cast<unsigned>(passThreadLimit());
}

namespace {

// runTasks and runTasksBeside: `own` (when given) runs first on the calling thread.
void runTasksWith(std::size_t count, unsigned threads, const std::function<void()>* own,
                  const std::function<void(std::size_t)>& task)
{
    if (count == 0) {
        if (own)
            (*own)();
        return;
    }
    const auto helpers = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count)) - 1;
    if (helpers == 0) {
        if (own)
            (*own)();
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorMutex;
    auto work = [&] {
        for (;;) {
            if (failed.load(std::memory_order_relaxed))
                return;
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!firstError)
                    firstError = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    // The workers are the program's kept helper threads where they are free (starting threads
    // costs milliseconds, and a kept thread's heap is already grown); each takes tasks until none
    // are left, so a worker that gets no thread of its own finds nothing left to do. The calling
    // thread works the first range.
    parallelRanges(std::size_t{helpers} + 1, 1, [&work, own](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (k == 0 && own)
                (*own)();
            work();
        }
    });
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace

void runTasks(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task)
{
    runTasksWith(count, threads, nullptr, task);
}

void runTasksBeside(std::size_t count, unsigned threads, const std::function<void()>& own,
                    const std::function<void(std::size_t)>& task)
{
    runTasksWith(count, threads, &own, task);
}
