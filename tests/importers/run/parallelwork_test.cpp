/*
 * Checks runTasks by counting calls in atomics that the tasks share: each index below the count
 * runs exactly once, calls may nest, and a task's exception reaches the caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "importers/run/ParallelWork.h"

TEST(RunTasks, EveryTaskRunsOnceWhateverTheThreads)
{
    for (unsigned threads : {0u, 1u, 2u, 4u, 9u}) {
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            // Tasks on different threads may write here at once, and the plain check below relies
            // on runTasks returning only after all have finished.
            std::vector<std::atomic<int>> runs(count);
            runTasks(count, threads, [&](std::size_t i) { runs[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(runs[i].load(), 1) << threads << " threads, task " << i << " of " << count;
        }
    }
}

TEST(RunTasks, TasksMayRunTasksOfTheirOwn)
{
    std::atomic<int> inner{0};
    // Six outer tasks start 50 inner ones each, so 6 * 50 = 300.
    runTasks(6, 3, [&](std::size_t) { runTasks(50, 3, [&](std::size_t) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 300);
}

TEST(RunTasks, TheFirstExceptionComesBack)
{
    for (unsigned threads : {1u, 4u}) {
        std::atomic<int> started{0};
        try {
            runTasks(100000, threads, [&](std::size_t i) {
                // Counted before the throw, so task 10 is included: indices 0 to 10 give 11.
                started.fetch_add(1);
                if (i == 10)
                    throw std::runtime_error("task 10");
            });
            ADD_FAILURE() << "no exception with " << threads << " threads";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task 10");
        }
        // On one thread the tasks after it are skipped (on several, others may already have
        // run them all before it is reached).
        if (threads == 1) {
            EXPECT_EQ(started.load(), 11);
        }
    }
}
