#pragma once

// Hang tests: work run in a child process under a budget of CPU seconds.

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/resource.h>

#include "tests/support/TestEnv.h"

// Runs `work` in a child process (the test program started again for this test) with a budget of
// CPU seconds on top of what the child has used so far; the test passes when the child exits with
// 0, which `work` gives by returning true. Work that runs away is stopped by the budget.
template <typename Work>
void expectWithinCpuSeconds(rlim_t seconds, Work work)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&work, seconds] {
        rusage used{};
        ::getrusage(RUSAGE_SELF, &used);
        const auto spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1);
        const rlimit cpu{spent + seconds, spent + seconds + 5};
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_CPU, &cpu);
        endTestChild(work() ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
