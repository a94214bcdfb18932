#pragma once

#include "engine/QvFastMath.h"

#include <cmath>
#include <functional>
#include <vector>

// Steady-state response of a stereo block process to a sine, measured on the
// left channel by a least-squares fit of sine and cosine (exact for a pure
// tone, whatever the number of periods).
namespace sine_response
{
    using Process = std::function<void (float* left, float* right, int numSamples)>;

    inline double gain (const Process& process, double frequency, double sampleRate,
                        int blockSize = 256, double settleSeconds = 0.4, double measureSeconds = 0.2)
    {
        const int settle = (int) (settleSeconds * sampleRate);
        const int total = settle + (int) (measureSeconds * sampleRate);
        const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;

        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            for (int i = 0; i < n; ++i)
                left[(size_t) i] = right[(size_t) i] = (float) (0.25 * std::sin (w * (start + i)));

            process (left.data(), right.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const int k = start + i;
                if (k < settle)
                    continue;
                const double s = std::sin (w * k), c = std::cos (w * k), y = left[(size_t) i];
                ss += s * s; cc += c * c; sc += s * c; ys += y * s; yc += y * c;
            }
        }

        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        return std::sqrt (a * a + b * b) / 0.25;
    }

    inline double gainDb (const Process& process, double frequency, double sampleRate, int blockSize = 256)
    {
        return 20.0 * std::log10 (gain (process, frequency, sampleRate, blockSize));
    }

    // Where a filter of nominal cut-off fc puts its -3 dB point (or the centre
    // of a peak): the tangent series stands in for tan, so high cut-offs land low.
    inline double warped (double cutoffHz, double sampleRate)
    {
        return std::atan ((double) tangentSeriesAt ((float) cutoffHz, (float) (1.0 / sampleRate))) * sampleRate / 3.141592653589793;
    }

    // The warped frequency whose tan equals g.
    inline double frequencyOfG (double g, double sampleRate)
    {
        return std::atan (g) * sampleRate / 3.141592653589793;
    }

    // Magnitude (dB) of a first-order low- or high-pass of coefficient g at f.
    inline double onePoleDb (bool highPass, double g, double f, double sampleRate)
    {
        const double t = std::tan (3.141592653589793 * f / sampleRate);
        const double ratio = highPass ? g / t : t / g;
        return -10.0 * std::log10 (1.0 + ratio * ratio);
    }
}
