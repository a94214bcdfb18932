#include "engine/QvEnvFollowerUnit.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>

QvEnvFollowerUnit::QvEnvFollowerUnit()
{
    // Heads for unity gain; the first sample-rate setting completes the ramp.
    gain.reset (44100.0, QvControlClock::amountGlide);
    gain.setTargetValue (1.0f);

    updateCoefficients();
}

void QvEnvFollowerUnit::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate > 0.0f ? newSampleRate : 44100.0f;
    updateCoefficients();
    gain.reset ((double) sampleRate, QvControlClock::amountGlide);
}

void QvEnvFollowerUnit::updateCoefficients() noexcept
{
    attackCoeff = (float) std::exp (-1.0 / (envAttackSeconds (attack) * (double) sampleRate));
    releaseCoeff = (float) std::exp (-1.0 / (envReleaseSeconds (release) * (double) sampleRate));
}

void QvEnvFollowerUnit::setAttack (float v)
{
    attack = v;
    updateCoefficients();
}

void QvEnvFollowerUnit::setRelease (float v)
{
    release = v;
    updateCoefficients();
}

void QvEnvFollowerUnit::setGain (float v)
{
    gain.setTargetValue ((float) std::pow (10.0, envGainDecibels ((double) v) * 0.05));
}

void QvEnvFollowerUnit::process (const float* left, const float* right, float* out, int n, bool startsTick) noexcept
{
    // The detector input is formed per sample inside the recursion, which
    // needs no work buffer and so no allocation for any block length.
    float e = envelope;
    for (int i = 0; i < n; ++i)
    {
        const float x = std::abs (std::max (left[i], right[i]));
        e = x + (e - x) * (x > e ? attackCoeff : releaseCoeff);
        e += denormalOffset;
        out[i] = e;
    }
    // A non-finite input sample costs this block only.
    envelope = std::isfinite (e) ? e : 0.0f;

    // One gain step per tick, however it is split.
    const float tickGain = gain.getTickValue (! startsTick);
    if (tickGain != 1.0f && n > 0)
    {
        const float lo = 0.0f, hi = 1.0f;
        vDSP_vsmul (out, 1, &tickGain, out, 1, (vDSP_Length) n);
        vDSP_vclip (out, 1, &lo, &hi, out, 1, (vDSP_Length) n);
    }

    if (takeRaisedFlag (displayDue, std::memory_order_relaxed))
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, out[i]);

        // The offset makes consecutive values differ, so every one notifies.
        publishedLevel.publish ((double) peak + (double) random.nextFloat() * 1.0e-7);
    }
}

std::optional<double> QvEnvFollowerUnit::takeDisplayLevel() noexcept
{
    const auto level = publishedLevel.take();
    displayDue.store (true, std::memory_order_relaxed);
    return level;
}
