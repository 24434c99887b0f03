#pragma once

// A benchmark figure over its runs: the median (the mean of the two middle runs for an even
// count) with the minimum and the maximum.

#include <algorithm>
#include <vector>

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
    if (v.empty()) {
        return {};
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}
