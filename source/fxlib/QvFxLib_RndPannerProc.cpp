#include "fxlib/QvFxLib_RndPannerProc.h"

QvFxLib_RndPannerCore::QvFxLib_RndPannerCore (float rate)
    : random (1)
{
    random.setSeedRandomly();
    setSampleRate (rate > 0.0f ? rate : 44100.0f);
    leftRamp.setCurrentAndTargetValue (0.0f);
    rightRamp.setCurrentAndTargetValue (0.0f);
    leftRamp.setTargetValue (0.707f);
    rightRamp.setTargetValue (0.707f);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_RndPannerCore::setSampleRate (float rate)
{
    sampleRate = rate;
    dryRamp.reset (rate, QvControlClock::gainGlide);
    // The pan glides keep the same length at every rate: a shorter one lets
    // each draw jump and click.
    shortestGlide = QvControlClock::ticksFor ((double) rate, QvControlClock::gainGlide);
    leftRamp.reset (shortestGlide);
    rightRamp.reset (shortestGlide);
    setRate (rateHz);
}

void QvFxLib_RndPannerCore::reset() noexcept
{
    range = 0.55f;
    gain = 1.9952623f;
    wet = 0.75f;
    appliedGain = 1.0f;
    dryRamp.setTargetValue (0.75f);
    counter = 0.0f;
    smooth = 0.0f;
    setRate (1.4142135f);
    random.setSeedRandomly();
}

void QvFxLib_RndPannerCore::process (float* left, float* right, int n) noexcept
{
    float* wl = work.getWritePointer (0);
    float* wr = work.getWritePointer (1);
    std::copy (left, left + n, wl);
    std::copy (right, right + n, wr);

    // The draw belongs to the tick, however it is split.
    const int samplesInTick = wholeTickLength (n);
    if (! continuesTick())
        counter += (float) samplesInTick * increment;
    if (! continuesTick() && counter >= 1.0f)
    {
        const float r = random.nextFloat();
        position = juce::jlimit (0.0f, 1.0f, (r - 0.5f) * range + 0.5f);

        // Glide over the given share of the time to the next draw, counted in
        // ticks of this size as every ramp steps once per tick; never
        // shorter than the fixed glide.
        int glide = shortestGlide;
        if (smooth > 0.0f && increment > 0.0f)
        {
            const double ticksPerDraw = 1.0 / ((double) increment * (double) samplesInTick);
            glide = std::max (glide, (int) std::min (1.0e6, (double) smooth * ticksPerDraw));
        }
        leftRamp.setStepCount (glide);
        rightRamp.setStepCount (glide);
        leftRamp.setTargetValue (fastSqrt (1.0f - position));
        rightRamp.setTargetValue (fastSqrt (position));

        // Several due draws in one block collapse into this one.
        counter -= std::floor (counter);
        ++draws;
        random.setSeedRandomly();
    }

    applyTickGain (wl, n, leftRamp);
    applyTickGain (wr, n, rightRamp);

    QvFxMod::mixOutStereo (*this, left, right, wl, wr, n, appliedGain, gain * wet, dryRamp);
}

void QvFxLib_RndPannerProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);
    auto& core = getCore();

    switch (index)
    {
        case 0: core.setRate (std::exp (5.2983174f * v - 2.3025851f)); break;
        case 1: core.range = 0.1f + 0.9f * v; break;
        case 2: core.setSmooth (v); break;
        case 3: core.gain = QvFxMod::gainFor (v, 12.0f); break;
        case 4: QvFxMod::setDryWet (core, v); break;
        default: break;
    }
}
