#pragma once

#include "fxlib/FxTestSupport.h"

#include <cmath>
#include <complex>
#include <vector>

// An effect processor driven directly, prepared for a rate and a block size.
template <typename Effect>
struct EffectRig
{
    explicit EffectRig (double rateToUse = 44100.0, int blockToUse = 512) : rate (rateToUse), block (blockToUse)
    {
        fx.prepareToPlay (rate, block);
    }

    // Knob and switch values by fxParamIndex; they take effect at the next block.
    EffectRig& set (std::initializer_list<std::pair<int, float>> settings)
    {
        for (const auto& [index, value] : settings)
            fx.setParameter (index, value);
        return *this;
    }

    void run (Stereo& x, int blockSize = 0) { runBlocks (fx, x, blockSize > 0 ? blockSize : block); }

    // Runs silent blocks so every ramp reaches its target.
    void settle (int blocks = 1200, int blockSize = 32)
    {
        Stereo x (blocks * blockSize);
        runBlocks (fx, x, blockSize);
    }

    // Runs a constant level on both channels and returns the last left output.
    float dc (float level, int samples, int blockSize = 0)
    {
        Stereo x (samples);
        std::fill (x.left.begin(), x.left.end(), level);
        std::fill (x.right.begin(), x.right.end(), level);
        run (x, blockSize);
        return x.left.back();
    }

    Effect fx;
    double rate;
    int block;
};

// Complex response at hz of x[from .. from + length), for impulse responses.
inline std::complex<double> dft (const std::vector<float>& x, double hz, double rate, int from = 0, int length = -1)
{
    if (length < 0)
        length = (int) x.size() - from;
    std::complex<double> sum;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    for (int i = 0; i < length; ++i)
        sum += (double) x[(size_t) (from + i)] * std::polar (1.0, -w * i);
    return sum;
}

// Amplitude of a sinusoid at hz in x[from .. from + length) (Hann window).
inline double toneAmplitude (const std::vector<float>& x, double hz, double rate, int from, int length)
{
    std::complex<double> sum;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    for (int i = 0; i < length; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / length);
        sum += hann * (double) x[(size_t) (from + i)] * std::polar (1.0, -w * i);
    }
    return 4.0 * std::abs (sum) / length;
}

inline double toDb (double x) { return 20.0 * std::log10 (x); }
