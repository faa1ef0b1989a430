#pragma once

#include <cstddef>
#include <functional>

// Work of the model readers spread over several threads.

// Threads the readers use for large files: the machine's hardware threads, at least 1 and at
// most 4.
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
