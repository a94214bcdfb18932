/*
 * Filters a stereo part in place, each channel through its own high-pass and then its low-pass,
 * and afterwards applies a gain and a volume to both. Parameter changes only set ramp targets;
 * processPart steps the ramps and hands the resulting moves to the filters, so control values
 * reach the sound gradually. A rate change goes through setUpForRate, which must find the cut-off
 * ramps already aimed, because it copies their targets into the filters.
 */
#include "fxlib/QvFxLib_OnePoleFilterProc.h"

QvFxLib_OnePoleFilterProc::QvFxLib_OnePoleFilterProc()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        highPass[ch].cutoff = 20.0f;
        lowPass[ch].cutoff = 18000.0f;
    }
    // The targets have to be in place before setUpForRate, which overwrites the filters' cut-offs
    // with them.
    lowCutRamp.setCurrentAndTargetValue (20.0f);
    highCutRamp.setCurrentAndTargetValue (18000.0f);
    setUpForRate();
    gainRamp.setCurrentAndTargetValue (0.0f);
    volumeRamp.setCurrentAndTargetValue (0.0f);
    gainRamp.setTargetValue (1.0f);
    volumeRamp.setTargetValue (1.0f);
}

void QvFxLib_OnePoleFilterProc::initialise()
{
    updateSampleRate();
    setUpForRate();
}

void QvFxLib_OnePoleFilterProc::setUpForRate()
{
    for (QvLinearRamp* r : { &lowCutRamp, &highCutRamp })
        r->reset (sampleRate, QvControlClock::gainGlide);
    for (QvFxLib_GainRamp* r : { &gainRamp, &volumeRamp })
        r->reset (sampleRate, QvControlClock::gainGlide);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Every section stores its own cut-off, so a new rate keeps both
        // knobs where they stand.
        highPass[ch].cutoff = lowCutRamp.getTargetValue();
        lowPass[ch].cutoff = highCutRamp.getTargetValue();
        highPass[ch].setSampleRate (sampleRate);
        lowPass[ch].setSampleRate (sampleRate);
    }
}

void QvFxLib_OnePoleFilterProc::resetEffect()
{
    // The settings stay; the filters forget what they last heard.
    for (int ch = 0; ch < 2; ++ch)
        highPass[ch].state = lowPass[ch].state = 0.0f;
}

void QvFxLib_OnePoleFilterProc::sampleRateChanged()
{
    setUpForRate();
}

void QvFxLib_OnePoleFilterProc::processPart (float* l, float* r, int n, bool)
{
    // Each cut-off ramp is stepped before the channel loop, so both channels get the same value;
    // stepping inside it would advance the ramp twice.
    const float lowCut = tickValue (lowCutRamp);
    const float highCut = tickValue (highCutRamp);

    float* channels[2] = { l, r };
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& hp = highPass[ch];
        auto& lp = lowPass[ch];
        float* x = channels[ch];
        const TickMove lowCutMove = cutoffMove (n, hp, lowCut);
        const TickMove highCutMove = cutoffMove (n, lp, highCut);
        if (lowCutMove.moves() || highCutMove.moves())
        {
            hp.highPass (x, n, lowCutMove);
            lp.lowPass (x, n, highCutMove);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                x[i] = lp.lowPass (hp.highPass (x[i]));
        }
        // One sum tests both states, as a NaN or infinity in either makes it non-finite. Left
        // alone, the recursion would carry it into every later sample.
        if (! std::isfinite (hp.state + lp.state))
            hp.state = lp.state = 0.0f;
    }

    const float vol1 = tickValue (volumeRamp);
    const float gain1 = tickValue (gainRamp);

    // While either moves it takes a second step per tick: a gain change
    // completes in about half the ramp's length. Each tick's change is
    // spread across its samples.
    const float gain2 = gain1 != 1.0f ? tickValue (gainRamp) : 1.0f;
    const float vol2 = vol1 != 1.0f ? tickValue (volumeRamp) : 1.0f;
    applyTickGainStereo (l, r, n, gainRamp.applied, gain2);
    applyTickGainStereo (l, r, n, volumeRamp.applied, vol2);
}

void QvFxLib_OnePoleFilterProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        // The exponential gives equal knob steps equal frequency ratios: v = 0 gives 20 Hz, 0.5
        // about 316 Hz and 1 gives 5000 Hz.
        case 0: lowCutRamp.setTargetValue (std::exp (5.5214605f * v + 2.9957323f)); break;
        // Here v = 0 gives 100 Hz and v = 1 gives 18000 Hz.
        case 1: highCutRamp.setTargetValue (std::exp (5.192957f * v + 4.6051702f)); break;
        case 2: gainRamp.setTargetValue (QvFxMod::gainFor (v, 12.0f)); break;
        case 3: volumeRamp.setTargetValue (v); break;
        default: break;
    }
}
