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

inline float peakIn (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (0, from); i < std::min ((int) x.size(), to); ++i)
        m = std::max (m, std::abs (x[(size_t) i]));
    return m;
}
