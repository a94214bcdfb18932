/*
 * Follows the louder of the two channels through a four-state machine that yields one gain per
 * sample, and writes both channels times that gain to a work buffer. The input stays untouched
 * until the closing mix, which needs it as the dry share. applyParameter maps knob values to a
 * linear threshold and to times, and the time setters turn those into per-sample steps from the
 * stored sample rate, so the rate must be stored before they run.
 */
#include "fxlib/QvFxLib_GateProc.h"

QvFxLib_GateCore::QvFxLib_GateCore (float rate)
{
    // The steps divide by the rate, so zero or a negative one is replaced.
    setSampleRate (rate > 0.0f ? rate : 44100.0f);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_GateCore::setSampleRate (float rate)
{
    sampleRate = rate;
    dryRamp.reset (rate, QvControlClock::gainGlide);
    // Steps and hold follow the rate, so the times stay what the knobs say.
    setAttackTime (attackMs);
    setReleaseTime (releaseMs);
}

void QvFxLib_GateCore::setAttackTime (float ms) noexcept
{
    attackMs = ms;
    attackStep = 1.0f / (ms * 0.001f * sampleRate);
}

// One time sets both hold and ramp: 10 ms at 44100 Hz holds for 441 samples, then falls by 1/441
// per sample, reaching silence about 20 ms after the level drops. A hold already counting keeps
// its old length.
void QvFxLib_GateCore::setReleaseTime (float ms) noexcept
{
    releaseMs = ms;
    const float samples = ms * 0.001f * sampleRate;
    releaseStep = 1.0f / samples;
    holdLength = (int) std::lround (samples);
}

void QvFxLib_GateCore::reset() noexcept
{
    state = closed;
    holdCounter = 0;
    g = 0.0f;
    threshold = 0.044668358f;
    setAttackTime (3.971642f);
    setReleaseTime (122.4745f);
    makeUp = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

void QvFxLib_GateCore::process (float* left, float* right, int n) noexcept
{
    float* wl = work.getWritePointer (0);
    float* wr = work.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const float x = std::max (std::abs (left[i]), std::abs (right[i]));
        const bool above = x >= threshold;
        float G = 0.0f;

        auto attackStepNow = [&]
        {
            g += attackStep;
            if (g > 1.0f)
            {
                g = 1.0f;
                state = open;
                holdCounter = holdLength;
                return 1.0f;
            }
            return g;
        };
        auto releaseStepNow = [&]
        {
            g -= releaseStep;
            if (g < 0.0f)
            {
                g = 0.0f;
                state = closed;
                return 0.0f;
            }
            return g;
        };

        switch (state)
        {
            case closed:
                if (above)
                {
                    state = opening;
                    G = attackStepNow();
                }
                break;
            // The level is not consulted here: once triggered, even by a single sample, the gate
            // climbs to full gain and then holds.
            case opening:
                G = attackStepNow();
                break;
            case open:
                if (above)
                {
                    holdCounter = holdLength;
                    G = 1.0f;
                }
                else if (holdCounter <= 0)
                {
                    state = closing;
                    G = releaseStepNow();
                }
                else
                {
                    --holdCounter;
                    G = 1.0f;
                }
                break;
            case closing:
                if (above)
                {
                    // g climbs from wherever the release left it, so reopening causes no jump.
                    state = opening;
                    G = attackStepNow();
                }
                else
                {
                    G = releaseStepNow();
                }
                break;
        }

        if (g < 1.0e-10f)
            g = 0.0f;
        wl[i] = left[i] * G;
        wr[i] = right[i] * G;
    }

    QvFxMod::mixOutStereo (*this, left, right, wl, wr, n, appliedGain, makeUp * wet, dryRamp);
}

void QvFxLib_GateProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);
    auto& core = getCore();

    switch (index)
    {
        // For v from 0 to 1 the threshold spans -60 to +6 dB, the attack 0.5 to 500 ms and the
        // release 10 to 1500 ms; v = 0.5 gives -27 dB, the 0.0447 that reset() sets.
        case 0: core.threshold = std::pow (10.0f, (66.0f * v - 60.0f) / 20.0f); break;
        case 1: core.setAttackTime (std::exp (6.9077554f * v - 0.6931472f)); break;
        case 2: core.setReleaseTime (std::exp (5.0106354f * v + 2.3025851f)); break;
        case 3: core.makeUp = QvFxMod::gainFor (v, 16.0f); break;
        case 4: QvFxMod::setDryWet (core, v); break;
        default: break;
    }
}
