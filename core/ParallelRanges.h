#pragma once

// Splits the indices 0 .. count - 1 into contiguous ranges worked on by several threads at once,
// for the model passes whose steps are independent of one another (each step writes only its own
// records and reads nothing another step writes), so that the result does not depend on how the
// work is split. Small counts run on the calling thread alone.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// The least number of records worth a thread of its own in the model passes.
constexpr std::size_t kMinRecordsPerThread = 4096;

// Calls work(begin, end) once for each of a few ranges covering 0 .. count - 1, on up to eight
// threads, each handling at least minPerThread indices; returns when all are done. `work` must
// not throw.
template <typename Work>
void parallelRanges(std::size_t count, std::size_t minPerThread, const Work& work)
{
    const unsigned hardware = std::thread::hardware_concurrency();
    std::size_t threads = std::min<std::size_t>(hardware == 0 ? 1 : hardware, 8);
    threads = std::min(threads, count / std::max<std::size_t>(minPerThread, 1));
    if (threads <= 1) {
        work(std::size_t{0}, count);
        return;
    }
    const std::size_t step = (count + threads - 1) / threads;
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
