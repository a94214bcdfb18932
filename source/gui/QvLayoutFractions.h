#pragma once

#include <juce_core/juce_core.h>

// Layout arithmetic every panel shares: a fraction of a size, rounded to the
// nearest integer or cut toward zero. Fractions are taken in single
// precision, as the layouts are defined.
namespace qvlayout
{
inline int roundOf (float k, int v) { return juce::roundToInt (k * (float) v); }
inline int truncOf (float k, int v) { return (int) (k * (float) v); }
} // namespace qvlayout
