#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

inline int peakIndex (const std::vector<float>& x, int from = 0, int to = -1)
{
    if (to < 0) to = (int) x.size();
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

// The largest |x[i] - 2 x[i-1] + x[i-2]| for i in [from, to): how sharply
// the signal bends, which a click raises far above a steady sine's.
inline float largestSecondDifference (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (from, 2); i < std::min ((int) x.size(), to); ++i)
        m = std::max (m, std::abs (x[(size_t) i] - 2.0f * x[(size_t) i - 1] + x[(size_t) i - 2]));
    return m;
}

inline float peakIn (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (0, from); i < std::min ((int) x.size(), to); ++i)
        m = std::max (m, std::abs (x[(size_t) i]));
    return m;
}

// Frequency from the number of rising zero crossings in [from, to) and their span.
inline double zeroCrossingFrequency (const std::vector<float>& x, int from, int to, double rate)
{
    double first = -1.0, last = -1.0;
    int cycles = -1;
    for (int i = from + 1; i < to; ++i)
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            const double t = i - 1 + x[(size_t) i - 1] / (x[(size_t) i - 1] - x[(size_t) i]);
            if (first < 0.0) first = t;
            last = t;
            ++cycles;
        }
    return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}
