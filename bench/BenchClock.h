// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <ctime>

// Wall time and the CPU time of the calling thread alone: the simulated
// instrument answers from a thread of its own and is not counted.
struct BenchSample {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

class BenchClock {
public:
    BenchClock()
        : wall_(std::chrono::steady_clock::now())
        , cpu_(threadCpu())
    {
    }
    BenchSample elapsed() const
    {
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
        return { wall.count(), threadCpu() - cpu_ };
    }

private:
    static double threadCpu()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};
