#pragma once

// Splits the indices 0 .. count - 1 into contiguous ranges worked on by several threads at once,
// for the model passes whose steps are independent of one another (each step writes only its own
// records and reads nothing another step writes), so that the result does not depend on how the
// work is split. Small counts run on the calling thread alone.

#include <algorithm>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The least number of records worth a thread of its own in the model passes.
constexpr std::size_t kMinRecordsPerThread = 4096;

// How many threads a model pass uses at the most: the processor's, 1 to 8.
inline std::size_t passThreadLimit()
{
    // Asked once: the library reads the count from the system's files at every call, which costs
    // more than a pass over a small object takes.
    static const std::size_t limit = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return limit;
}

namespace parallelranges_detail {

// Helper threads kept for the life of the program, since starting threads costs more than many
// passes take. One caller at a time uses them; a call made on a helper thread, or while another
// caller uses them, or when no thread can be started, or in a child process (which has none of
// the threads), is told no and starts threads of its own.
class HelperThreads {
public:
    static HelperThreads& shared()
    {
        static HelperThreads* helpers = new HelperThreads; // never destroyed: the threads wait to the end
        return *helpers;
    }

    // Runs task(0 .. tasks - 1) on helper threads and own() on the calling thread meanwhile;
    // returns when all are done, or false at once when the helpers cannot take the tasks.
    bool run(std::size_t tasks, const std::function<void(std::size_t)>& task, const std::function<void()>& own)
    {
        if (onHelper())
            return false;
        std::unique_lock<std::mutex> use(use_, std::try_to_lock);
        if (!use.owns_lock())
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (threads_.empty())
                process_ = ::getpid();
            else if (process_ != ::getpid())
                return false;
            try {
                while (threads_.size() < tasks)
                    threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                return false;
            }
            task_ = &task;
            total_ = tasks;
            taken_ = 0;
            finished_ = 0;
            ++round_;
        }
        wake_.notify_all();
        own();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return finished_ == total_; });
        task_ = nullptr;
        return true;
    }

private:
    static bool& onHelper()
    {
        static thread_local bool helper = false;
        return helper;
    }

    void serve()
    {
        onHelper() = true;
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return round_ != seen; });
            seen = round_;
            while (task_ != nullptr && taken_ < total_) {
                const std::size_t k = taken_++;
                const std::function<void(std::size_t)>* task = task_;
                lock.unlock();
                (*task)(k);
                lock.lock();
                if (++finished_ == total_)
                    done_.notify_one();
            }
        }
    }

    std::mutex use_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t total_ = 0;
    std::size_t taken_ = 0;
    std::size_t finished_ = 0;
    unsigned round_ = 0;
    pid_t process_ = 0;
};

} // namespace parallelranges_detail

// Calls work(begin, end) once for each of a few ranges covering 0 .. count - 1, on up to eight
// threads, each handling at least minPerThread indices; returns when all are done. `work` must
// not throw.
template <typename Work>
void parallelRanges(std::size_t count, std::size_t minPerThread, const Work& work)
{
    const std::size_t threads = std::min(passThreadLimit(), count / std::max<std::size_t>(minPerThread, 1));
    if (threads <= 1) {
        work(std::size_t{0}, count);
        return;
    }
    const std::size_t step = (count + threads - 1) / threads;
    // The calling thread takes the first range, the helpers the others.
    const std::size_t others = (count + step - 1) / step - 1;
    if (parallelranges_detail::HelperThreads::shared().run(
            others,
            [&work, step, count](std::size_t k) {
                const std::size_t begin = (k + 1) * step;
                work(begin, std::min(count, begin + step));
            },
            [&work, step, count] { work(std::size_t{0}, std::min(count, step)); }))
        return;
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    std::size_t begin = step; // the calling thread takes the first range
    for (; begin < count; begin += step) {
        const std::size_t end = std::min(count, begin + step);
        try {
            helpers.emplace_back([&work, begin, end] { work(begin, end); });
        } catch (const std::system_error&) {
            break; // no thread to be had: the rest runs here
        }
    }
    work(std::size_t{0}, std::min(count, step));
    if (begin < count)
        work(begin, count);
    for (std::thread& helper : helpers)
        helper.join();
}

// Calls work(0) on the calling thread and work(1) .. work(count - 1) on helper threads at the
// same time, and returns when all are done; where no helper can be had, the calls run one after
// another on the calling thread. `work` must not throw.
template <typename Work>
void runOnThreads(std::size_t count, const Work& work)
{
    if (count == 0)
        return;
    if (count > 1 &&
        parallelranges_detail::HelperThreads::shared().run(
            count - 1, [&work](std::size_t k) { work(k + 1); }, [&work] { work(std::size_t{0}); }))
        return;
    for (std::size_t k = 0; k < count; ++k)
        work(k);
}

// For items of `ranges` ranges sorted by table (`ranges` tables), keeping their order within each
// table, range after range: counts[r * ranges + t] items of range r go to table t. Sets
// places[r * ranges + t] to the place of the first of them, and returns where each table's items
// start (ranges + 1 entries, the last the number of items).
inline std::vector<std::size_t> placesByTable(const std::vector<std::size_t>& counts, std::size_t ranges, std::vector<std::size_t>& places)
{
    places.assign(ranges * ranges, 0);
    std::vector<std::size_t> firstOfTable(ranges + 1, 0);
    std::size_t placed = 0;
    for (std::size_t t = 0; t < ranges; ++t) {
        firstOfTable[t] = placed;
        for (std::size_t r = 0; r < ranges; ++r) {
            places[r * ranges + t] = placed;
            placed += counts[r * ranges + t];
        }
    }
    firstOfTable[ranges] = placed;
    return firstOfTable;
}

// Writes the items 0 .. count - 1, in `ranges` ranges of equal length (the last may be shorter),
// into `sorted` by table at the places placesByTable gave; items of table `leftOut` are not
// written.
template <typename Index>
void scatterByTable(std::size_t count, std::size_t ranges, const std::uint8_t* tableOf, const std::vector<std::size_t>& places,
                    Index* sorted, std::size_t leftOut = ~std::size_t{0})
{
    const std::size_t step = (count + ranges - 1) / ranges;
    parallelRanges(ranges, 1, [&](std::size_t firstRange, std::size_t endRange) {
        for (std::size_t r = firstRange; r < endRange; ++r) {
            // A copy of the range's places: the ranges' places lie side by side.
            std::vector<std::size_t> place(places.begin() + static_cast<std::ptrdiff_t>(r * ranges),
                                           places.begin() + static_cast<std::ptrdiff_t>((r + 1) * ranges));
            for (std::size_t i = std::min(count, r * step), end = std::min(count, i + step); i < end; ++i)
                if (tableOf[i] != leftOut)
                    sorted[place[tableOf[i]]++] = static_cast<Index>(i);
        }
    });
}
