#pragma once

// Whether a control signal holds its first value through a block (false for
// NaN, which equals nothing). Loops that take a held value as a constant can
// leave the per-sample work to a block whose values move.
inline bool isHeldThroughBlock (const float* values, int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;

    const float first = values[0];
    bool same = true;
    for (int i = 1; i < numSamples; ++i)
        same &= values[i] == first;
    return same && first == first;
}

// Blocks shorter than this go sample by sample: setting up a path that
// treats the block as a whole costs more than it saves there.
constexpr int shortestBlockForBlockPaths = 16;
