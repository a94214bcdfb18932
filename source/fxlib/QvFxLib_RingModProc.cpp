/*
 * Multiplies each channel of a stereo signal by one plus an oscillator's value. For each block the
 * processor takes one frequency and one shape from their ramps, writes the carriers from a single
 * shared phase, then hands each core its channel and carrier. The phase and the fades live in the
 * processor, so left and right stay locked together, while the cores keep gains and work memory.
 * Buffers must be allocated for the largest block beforehand, as no length is checked here.
 */
#include "fxlib/QvFxLib_RingModProc.h"
#include "engine/QvParamCurves.h"

QvFxLib_RingModCore::QvFxLib_RingModCore (float rate)
{
    dryRamp.reset (rate > 0.0f ? rate : 44100.0f, QvControlClock::gainGlide);
    dryRamp.setTargetValue (0.707f);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_RingModCore::reset() noexcept
{
    gain = 1.0f;
    wet = 0.75f;
    appliedGain = 0.707f;
    dryRamp.setTargetValue (0.75f);
}

void QvFxLib_RingModCore::process (float* in, const float* c, int n) noexcept
{
    float* w = work.data();
    // The input is part of the wet signal: a carrier of -1 silences it, 0 gives 1.4 times the
    // input and +1 gives 2.8 times.
    for (int i = 0; i < n; ++i)
        w[i] = (in[i] * c[i] + in[i]) * 1.4f;
    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);
}

//==============================================================================
QvFxLib_RingModProc::QvFxLib_RingModProc()
{
    setUpOscillator();
    // Needed here as well: while the base class is under construction a virtual call cannot reach
    // this class's version, which sizes the carriers.
    allocateWorkBuffers (getBlockCapacity());
}

void QvFxLib_RingModProc::initialise()
{
    QvFxLib_CoreEffect::initialise();
    setUpOscillator();
    allocateWorkBuffers (getBlockCapacity());
}

void QvFxLib_RingModProc::setUpOscillator()
{
    increment = oscillatorFrequency / sampleRate;
    shapeRamp.reset (sampleRate, QvControlClock::gainGlide);
    shapeRamp.setCurrentAndTargetValue (1.0f);
    frequencyRamp.reset (sampleRate, QvControlClock::gainGlide);
    // The carrier sweeps up from 0 Hz to 50 Hz over the first ticks.
    frequencyRamp.setCurrentAndTargetValue (0.0f);
    frequencyRamp.setTargetValue (50.0f);
    width = false;
    runningWidth = false;
    runningShape = 1.0f;
    for (auto* fade : { &shapeFade, &widthFade })
    {
        fade->setSampleRate (sampleRate);
        fade->end();
    }
}

void QvFxLib_RingModProc::sampleRateChanged()
{
    QvFxLib_CoreEffect::sampleRateChanged();
    // processPart recomputes the increment only when the frequency moves, so a standing frequency
    // would change pitch at the new rate without this.
    increment = oscillatorFrequency / sampleRate;
    shapeRamp.reset (sampleRate, QvControlClock::gainGlide);
    frequencyRamp.reset (sampleRate, QvControlClock::gainGlide);
    shapeFade.setSampleRate (sampleRate);
    widthFade.setSampleRate (sampleRate);
}

void QvFxLib_RingModProc::allocateWorkBuffers (int numSamples)
{
    QvFxLib_CoreEffect::allocateWorkBuffers (numSamples);
    carriers.setSize (2, numSamples);
    carriers.clear();
}

// A factor of 1 or less leaves the sine as it is. Above that, the cubic meets the limit of 1 with
// zero slope, so no corner forms: at h = 2 a sine of 0.25 gives a = 0.5 and returns 0.6875, and a
// sine of 0.5 or more returns 1.
float QvFxLib_RingModProc::shaped (float p, float h) noexcept
{
    const float s = std::sin (6.2831855f * p);
    if (! (h > 1.0f))
        return s;
    const float a = h * s;
    return a > 1.0f ? 1.0f : (a < -1.0f ? -1.0f : (3.0f - a * a) * a * 0.5f);
}

void QvFxLib_RingModProc::processPart (float* l, float* r, int n, bool)
{
    const float f = tickValue (frequencyRamp);
    if (f != oscillatorFrequency)
    {
        oscillatorFrequency = f;
        increment = f / sampleRate;
    }
    const float h = tickValue (shapeRamp);

    // Settings and ramp steps are taken at a tick's start: a change found
    // there fades from what ran before it.
    followSetting (shapeFade, runningShape, leavingShape, h);
    if (settlesAtOnce)
        widthFade.end();
    else if (! continuesTick() && width != runningWidth)
        widthFade.turn();
    runningWidth = width;
    const float shape = runningShape;

    float* c0 = carriers.getWritePointer (0);
    float* c1 = carriers.getWritePointer (1);
    const int shapeFading = shapeFade.samplesLeft (n);
    const int widthFading = widthFade.samplesLeft (n);
    const int fading = std::max (shapeFading, widthFading);
    for (int i = 0; i < fading; ++i)
    {
        phase += increment;
        phase -= (float) (int) phase;
        const float p2 = phase + 0.5f;
        // Half a cycle on, wrapped: a phase of 0.75 becomes 1.25, then 0.25.
        const float q = p2 - (float) (int) p2;
        float a = shaped (phase, shape), b = shaped (q, shape);
        if (i < shapeFading)
        {
            // The share of the shape being left: 1 is leavingShape alone, 0 the new shape alone.
            const float g = shapeFade.leftGain (i);
            a += g * (shaped (phase, leavingShape) - a);
            b += g * (shaped (q, leavingShape) - b);
        }
        c0[i] = a;
        c1[i] = width ? b : a;
        // The carrier being left is the opposite of the one just stored, with its shape fade
        // already applied.
        if (i < widthFading)
            c1[i] += widthFade.leftGain (i) * ((width ? a : b) - c1[i]);
    }
    shapeFade.advance (shapeFading);
    widthFade.advance (widthFading);

    for (int i = fading; i < n; ++i)
    {
        phase += increment;
        phase -= (float) (int) phase;
        c0[i] = shaped (phase, shape);
        if (width)
        {
            const float p2 = phase + 0.5f;
            c1[i] = shaped (p2 - (float) (int) p2, shape);
        }
    }

    // With width off and no fade running, c1 is not written in this block, so the right core reads
    // c0 directly.
    const bool rightOwn = width || fading > 0;
    // A fade toward width off fills only the first samples of c1; the rest is the left carrier.
    if (rightOwn && ! width)
        std::copy (c0 + fading, c0 + n, c1 + fading);

    cores[0]->followTick (*this);
    cores[0]->process (l, c0, n);
    cores[1]->followTick (*this);
    cores[1]->process (r, rightOwn ? c1 : c0, n);
}

void QvFxLib_RingModProc::resetEffect()
{
    QvFxLib_CoreEffect::resetEffect();
    width = false;
    // Set together with width, so the next tick sees no switch and starts no fade.
    runningWidth = false;
    widthFade.end();
    phase = 0.0f;
}

void QvFxLib_RingModProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0: frequencyRamp.setTargetValue (ringModRateHz (v)); break;
        // Knob 0 gives a factor of exactly 1, the plain sine; a v of 1 gives about 2.3.
        case 1: shapeRamp.setTargetValue (std::exp (0.8329091f * v)); break;
        case 2: forEachCore ([g = QvFxMod::gainFor (v, 12.0f)] (auto& c) { c.gain = g; }); break;
        case 3: forEachCore ([v] (auto& c) { QvFxMod::setDryWet (c, v); }); break;
        case 5: width = value > 0.0f; break;
        default: break;
    }
}
