#pragma once
// What the benchmarks that time their rounds themselves share: the processor time so far and the median
// of the rounds.
#include <algorithm>
#include <ctime>
#include <vector>

// The processor time of this process so far (user and system, which holds what writing costs), in ms.
inline double processMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The middle value (the upper of the two middle ones); 0 without values.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
