/*
 * A plate reverb: the input is summed to mono, passes a pre-delay, a low-pass and four all-pass
 * diffusers in series, then enters both halves of a tank whose ends feed each other. Each half
 * supplies one wet channel, which is mixed into the input in place. Parameter changes only set
 * ramp targets, and processing moves the ramps on. Ring lengths derive from the sample rate, so a
 * rate change reallocates them all.
 */
#include "fxlib/QvFxLib_ReverbProc.h"

namespace
{
    // Lengths in samples at 44.1 kHz; at another rate they scale with it, so
    // the reverb sounds the same at every rate.
    int tankLength (int samplesAt44k, float rate) noexcept
    {
        return (int) std::lround ((double) samplesAt44k * (double) rate / 44100.0);
    }

    // The input diffusers keep the lengths of their times in seconds, truncated.
    int diffuserLength (int samplesAt44k, float rate) noexcept
    {
        return (int) ((float) samplesAt44k / 44100.0f * rate);
    }

    constexpr int diffuserSamples[4] = { 142, 107, 379, 277 };
    constexpr float diffuserCoefficients[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
}

//==============================================================================
QvFxLib_ReverbLfo::QvFxLib_ReverbLfo()
{
    for (int i = 0; i <= 256; ++i)
        table[i] = std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 257.0f);
    // The extra entry serves value() at phase 1, where i is 256 and table[i + 1] is still read.
    table[257] = 0.0f;
}

float QvFxLib_ReverbLfo::value() const noexcept
{
    const float p = phase * 256.0f;
    const int i = std::clamp ((int) p, 0, 256);
    const float f = p - (float) i;
    const float v = table[i] + f * (table[i + 1] - table[i]);
    return std::abs (v) <= 1.0e-8f ? 0.0f : v;
}

void QvFxLib_ReverbModAllpass::allocate (int samples, float swing, float rate, float coefficient)
{
    sampleRate = rate;
    g = coefficient;
    excursion = swing / rate;
    // The full length is the longest delay, not the middle one: 688 samples with a swing of 16
    // wander between 656 and 688.
    base = (float) samples / rate - excursion;
    // Two frames beyond the longest read keep every read inside the ring.
    ring.allocate (samples + 2);
    reader.reset();
    delay = (float) samples - swing;
    // Makes the first process() call work out the delay from the sweep.
    countdown = 0;
    lfo.setSampleRate (rate);
}

float QvFxLib_ReverbModAllpass::process (float a) noexcept
{
    lfo.advance();
    if (countdown <= 1)
    {
        // The sweep advances at every sample, but the delay is recomputed at every 16th call: 16
        // is set here, 15 calls count it down to 1, and the next one lands here again.
        delay = (lfo.value() * excursion + base) * sampleRate;
        countdown = 16;
    }
    else
    {
        --countdown;
    }

    const float y = reader.read (ring, delay, 1.0e-25f);
    const float v = a + g * y;
    ring.write (v);
    // With g = 0.7 an impulse of 1 into an empty ring leaves as -0.7 at once and, interpolation
    // aside, as 1 - 0.7 * 0.7 = 0.51 one delay later.
    return y - g * v;
}

//==============================================================================
void QvFxLib_ReverbInputSection::setSampleRate (float rate)
{
    sampleRate = rate;
    for (int k = 0; k < 4; ++k)
        diffusers[k].allocate (diffuserLength (diffuserSamples[k], rate), diffuserCoefficients[k]);

    bandwidth.cutoff = 8000.0f;
    bandwidth.setSampleRate (rate);

    // One second of memory; the pre-delay knob asks for half a second at its top.
    preDelayLine.allocate ((int) rate);
    preDelayReader.reset();
    preDelayRamp.reset (rate, QvControlClock::preDelayGlide);
}

void QvFxLib_ReverbInputSection::clear (bool realWipe) noexcept
{
    preDelayLine.clearOrWipe (realWipe);
    preDelayReader.reset();
    bandwidth.state = 0.0f;
    for (auto& d : diffusers)
        d.ring.clearOrWipe (realWipe);
}

void QvFxLib_ReverbInputSection::process (float* x, int n) noexcept
{
    // The delay follows the setting at the current rate, also right after a
    // rate change (the ramp has then jumped to its target). A moving delay
    // moves the read a little at every sample rather than by samples at the tick.
    const TickMove move = tickMove (n, preDelayRamp);
    const auto readWith = [&] (auto delayAt)
    {
        for (int i = 0; i < n; ++i)
        {
            const float y = preDelayReader.read (preDelayLine, delayAt (i), 1.0e-25f);
            preDelayLine.write (x[i]);
            x[i] = y;
        }
    };

    // A resting delay is converted to samples once for the block, a moving one at each sample;
    // 0.01 s at 44.1 kHz is 441 samples.
    if (move.moves())
        readWith ([&] (int i) { return move.at (i) * sampleRate; });
    else
        readWith ([delay = move.from * sampleRate] (int) { return delay; });

    bandwidth.lowPass (x, n);
    // No diffuser feeds an earlier one, so running each over the whole block gives the same result
    // as running all four sample by sample.
    for (auto& d : diffusers)
        for (int i = 0; i < n; ++i)
            x[i] = d.process (x[i]);
}

//==============================================================================
void QvFxLib_ReverbTank::setSampleRate (float rate)
{
    sampleRate = rate;
    const float swing = 16.0f * rate / 44100.0f;
    // The two halves get different lengths, so their echoes do not coincide and the same mono
    // input comes out as two different channels.
    a.modAllpass.allocate (tankLength (688, rate), swing, rate, 0.7f);
    b.modAllpass.allocate (tankLength (908, rate), swing, rate, 0.7f);
    a.delay1.allocate (tankLength (4453, rate));
    b.delay1.allocate (tankLength (4217, rate));
    a.allpass.allocate (tankLength (1800, rate), 0.51f);
    b.allpass.allocate (tankLength (2656, rate), 0.51f);
    a.delay2.allocate (tankLength (3720, rate));
    b.delay2.allocate (tankLength (3163, rate));

    for (auto* half : { &a, &b })
    {
        half->damping.setSampleRate (rate);
        half->cross = 0.0f;
    }

    // A ramp still under way jumps to its target; so do the filters.
    decayRamp.reset (rate, QvControlClock::gainGlide);
    dampingRamp.reset (rate, QvControlClock::gainGlide);
    // Until a damping target above 0 is set, the filters keep their own cutoff. The core's
    // constructor relies on this: it calls here before it sets its first target.
    if (dampingRamp.getTargetValue() > 0.0f)
    {
        a.damping.setCutoff (dampingRamp.getTargetValue());
        b.damping.setCutoff (dampingRamp.getTargetValue());
    }
}

// Empties the sound only: the ramps and the sweep of the modulated all-passes run on, and
// restart() is what rewinds the sweep.
void QvFxLib_ReverbTank::clear (bool realWipe) noexcept
{
    for (auto* half : { &a, &b })
    {
        half->cross = 0.0f;
        half->damping.state = 0.0f;
        half->delay1.ring.clearOrWipe (realWipe);
        half->delay2.ring.clearOrWipe (realWipe);
        half->allpass.ring.clearOrWipe (realWipe);
        half->modAllpass.ring.clearOrWipe (realWipe);
        half->modAllpass.reader.reset();
    }
}

void QvFxLib_ReverbTank::restart() noexcept
{
    for (auto* half : { &a, &b })
    {
        half->modAllpass.lfo.phase = 0.0f;
        // Without this, up to 15 more samples would be read at the delay of the old sweep
        // position.
        half->modAllpass.countdown = 0;
    }
}

void QvFxLib_ReverbTank::process (float* w0, float* w1, int n) noexcept
{
    const float m = tickValue (decayRamp);
    if (dampingRamp.isSmoothing())
    {
        const float hz = tickValue (dampingRamp);
        a.damping.setCutoff (hz);
        b.damping.setCutoff (hz);
    }

    for (int i = 0; i < n; ++i)
    {
        // Both inputs are taken before either cross value is renewed. Otherwise half b would hear
        // half a's new sample and the loop would be one sample shorter on that side.
        const float inA = w0[i] + b.cross;
        const float inB = w1[i] + a.cross;

        // The decay gain acts here and again on the way to the other half, so a trip round both
        // halves scales by m to the fourth: 0.81 leaves about 0.43, before damping.
        const float qa = a.allpass.process (a.damping.lowPass (a.delay1.process (a.modAllpass.process (inA))) * m);
        const float qb = b.allpass.process (b.damping.lowPass (b.delay1.process (b.modAllpass.process (inB))) * m);

        // The tiny offset keeps a fading tail out of the denormal range, where arithmetic can
        // become very slow.
        a.cross = a.delay2.process (qa) * m + 1.0e-25f;
        b.cross = b.delay2.process (qb) * m + 1.0e-25f;
        w0[i] = qa;
        w1[i] = qb;
    }
}

//==============================================================================
QvFxLib_ReverbCore::QvFxLib_ReverbCore (float rate)
    : sampleRate (rate > 0.0f ? rate : 44100.0f)
{
    allocateWorkBuffers (QvFxLib_FxProcBase::defaultBlockSize);
    input.setSampleRate (sampleRate);

    for (auto* half : { &tank.a, &tank.b })
        half->damping.cutoff = 6000.0f;
    tank.setSampleRate (sampleRate);

    // Decay, damping and mix rise from 0 over the first ticks.
    tank.decayRamp.setTargetValue (0.81f);
    tank.dampingRamp.setTargetValue (3098.3877f);
    mixRamp.reset (sampleRate, QvControlClock::gainGlide);
    mixRamp.setTargetValue (0.5f);
}

void QvFxLib_ReverbCore::setSampleRate (float rate)
{
    sampleRate = rate;
    input.setSampleRate (rate);
    tank.setSampleRate (rate);
    mixRamp.reset (rate, QvControlClock::gainGlide);
}

void QvFxLib_ReverbCore::allocateWorkBuffers (int numSamples)
{
    // This size is the largest block process() may be given, as it fills both buffers without
    // checking their length.
    wetLeft.assign ((size_t) numSamples, 0.0f);
    wetRight.assign ((size_t) numSamples, 0.0f);
}

// Settings glide to their defaults instead of jumping, while the memory is emptied and the sweep
// rewound at once.
void QvFxLib_ReverbCore::reset (bool realWipe) noexcept
{
    lastGain = 0.5f;
    input.preDelayRamp.setTargetValue (0.0064519485f);
    tank.decayRamp.setTargetValue (0.81f);
    tank.dampingRamp.setTargetValue (1612.6758f);
    mixRamp.setTargetValue (0.5f);
    tank.clear (realWipe);
    tank.restart();
    input.clear (realWipe);
}

void QvFxLib_ReverbCore::clear (bool realWipe) noexcept
{
    input.clear (realWipe);
    tank.clear (realWipe);
    std::fill (wetLeft.begin(), wetLeft.end(), 0.0f);
    std::fill (wetRight.begin(), wetRight.end(), 0.0f);
}

void QvFxLib_ReverbCore::process (float* left, float* right, int n) noexcept
{
    float* w0 = wetLeft.data();
    float* w1 = wetRight.data();
    // Tested before the mix writes over left and right.
    const bool inputFinite = QvFxDelay::allFinite (left, n) && QvFxDelay::allFinite (right, n);

    for (int i = 0; i < n; ++i)
        w0[i] = (left[i] + right[i]) * 0.5f;

    input.followTick (*this);
    input.process (w0, n);
    // The tank works in place on two buffers, so each half needs its own copy of the diffused
    // signal.
    std::copy (w0, w0 + n, w1);
    tank.followTick (*this);
    tank.process (w0, w1, n);

    QvFxDelay::addWetStereo (*this, left, right, w0, w1, n, 1.35f, lastGain, tickValue (mixRamp));

    // A NaN or infinity would circle in the tank for good: the memory is
    // forgotten, so it costs this block only.
    if (! inputFinite || ! std::isfinite (tank.a.cross + tank.b.cross + tank.a.damping.state + tank.b.damping.state
                                          + input.bandwidth.state))
        clear (false);
}

//==============================================================================
QvFxLib_ReverbProc::QvFxLib_ReverbProc()
{
    initialise();
}

QvFxLib_ReverbProc::~QvFxLib_ReverbProc() = default;

void QvFxLib_ReverbProc::initialise()
{
    updateSampleRate();
    core = std::make_unique<QvFxLib_ReverbCore> (sampleRate);
    // The core's constructor sizes its buffers for the default block, so another capacity has to
    // be applied to each new core.
    if (blockCapacity != defaultBlockSize)
        core->allocateWorkBuffers (blockCapacity);
}

void QvFxLib_ReverbProc::sampleRateChanged()        { core->setSampleRate (sampleRate); }
void QvFxLib_ReverbProc::allocateWorkBuffers (int n) { core->allocateWorkBuffers (n); }
void QvFxLib_ReverbProc::resetEffect()               { core->reset (realWipeForChecks); }
void QvFxLib_ReverbProc::clearBuffers()              { core->clear (realWipeForChecks); }

void QvFxLib_ReverbProc::applyParameter (int index, float v)
{
    switch (index)
    {
        // Exponential from 1 ms at v = 0 to 500 ms at v = 1; v = 0.3 gives the 6.45 ms that
        // reset() uses.
        case 0: core->setPreDelay (std::exp (6.214608f * v - 6.9077554f)); break;
        // Runs from 0.3 to 0.98. It has to stay below 1, or the tank's loop would no longer die
        // away.
        case 1: core->setDecay (0.3f + 0.68f * fastSqrt (v)); break;
        // Falls from 1900 Hz at v = 0 to 800 Hz at v = 1, since exp (2.0794415) is 8. At v = 0.5
        // it gives 1612.7 Hz, the target in reset().
        case 2: core->setDamping (800.0f + 1100.0f * (1.0f - (std::exp (2.0794415f * v) - 1.0f) / 7.0f)); break;
        case 3: core->setMix (v); break;
        default: break;
    }
}

void QvFxLib_ReverbProc::processPart (float* left, float* right, int n, bool transportRestart)
{
    // A transport restart drops the old tail before the new block is heard; clear() rather than
    // reset() leaves the knob settings alone.
    if (transportRestart)
        core->clear (realWipeForChecks);

    core->followTick (*this);
    core->process (left, right, n);
}
