#include "fxlib/QvFxLib_PitchShifterProc.h"
#include "engine/QvParamCurves.h"

namespace
{
    constexpr int lineSamplesAt44k = 2205;
}

void QvFxLib_PitchShifterCore::Phasor::run (float* a, float* b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        while (phase > 1.0f)
            phase -= 1.0f;
        float second = phase + 0.5f;
        while (second > 1.0f)
            second -= 1.0f;
        a[i] = rising ? phase : 1.0f - phase;
        b[i] = rising ? second : 1.0f - second;
    }
}

QvFxLib_PitchShifterCore::QvFxLib_PitchShifterCore()
{
    // Raised-cosine fade-in over the first quarter, flat second quarter, the
    // mirror fade-out over the third, silent last quarter: the two taps half
    // a cycle apart always sum to 1, so a steady tone keeps its level.
    windowTable.resize (1025);
    const auto fadeIn = [] (int i) { return (1.0f + std::cos ((2.0f * (float) i / 511.5f - 1.0f) * 3.1415f)) * 0.5f; };
    for (int i = 0; i < 1024; ++i)
    {
        float w = 0.0f;
        if (i < 256)
            w = fadeIn (i);
        else if (i < 512)
            w = 1.0f;
        else if (i < 768)
            w = 1.0f - fadeIn (i - 512);
        windowTable[(size_t) i] = w;
    }
    windowTable[1024] = 0.0f;

    allocateWorkBuffers (QvFxLib_FxProcBase::defaultBlockSize);
    setSampleRate (44100.0f);
}

void QvFxLib_PitchShifterCore::setSampleRate (float rate)
{
    sampleRate = rate;
    lineLength = std::max (2, (int) std::lround (lineSamplesAt44k * (double) rate / 44100.0));
    for (auto& line : lines)
        line.allocate (lineLength);

    // The phasors' pace in cycles per second stays; so does each ramp's time.
    voice1.increment = std::abs (voice1.rate) / rate;
    voice2.increment = std::abs (voice2.rate) / rate;
    for (auto* ramp : { &rate1Ramp, &rate2Ramp })
        ramp->reset (rate, QvControlClock::gainGlide);
    dryRamp.reset (rate, QvControlClock::gainGlide);
}

void QvFxLib_PitchShifterCore::clearMemory() noexcept
{
    for (auto& line : lines)
        line.clear();
    voice1.phase = voice2.phase = 0.0f;
}

void QvFxLib_PitchShifterCore::allocateWorkBuffers (int numSamples)
{
    phases.setSize (4, numSamples);
    gains.setSize (4, numSamples);
    wet.setSize (2, numSamples);
    phases.clear();
    gains.clear();
    wet.clear();
}

void QvFxLib_PitchShifterCore::updateRates() noexcept
{
    const float h1 = pitchShiftFirstVoice (shift, detune, shiftUp);
    float h2;
    if (shiftUp)
        h2 = detune ? 0.0499999523f * offset * shift : offset * shift;
    else
        h2 = (detune ? -0.100000024f : -0.5f) * offset * shift;
    rate1Ramp.setTargetValue (((1.0f + h1) - 1.0f) * -20.0f);
    rate2Ramp.setTargetValue (((1.0f + h2) - 1.0f) * -20.0f);
}

void QvFxLib_PitchShifterCore::windowGains (const float* x, float* g, int n) const noexcept
{
    const float* table = windowTable.data();
    for (int i = 0; i < n; ++i)
    {
        const float p = x[i] * 1024.0f;
        const int j = std::clamp ((int) p, 0, 1024);
        const float f = p - (float) j;
        const int next = j > 1022 ? 0 : j + 1;
        g[i] = (1.0f - f) * table[j] + f * table[next];
    }
}

void QvFxLib_PitchShifterCore::runChannel (QvDelayRing& line, const float* x, const float* a, const float* b,
                                           const float* ga, const float* gb, float* out, int n) noexcept
{
    // The taps sweep at up to twice the input's pace: they read through the
    // cubic interpolator, whose gain stays at or below 1 at any speed. At the
    // ends of the line the reads are held two samples in, where the window is
    // silent anyway. A tap is read only while its window lets it through: a
    // quarter of each sweep its share is 0 whatever the line holds (a
    // non-finite sample there is forgotten at the end of the block).
    const auto length = (float) lineLength;
    for (int i = 0; i < n; ++i)
    {
        const float y1 = ga[i] != 0.0f ? readCubic (line, a[i] * length) : 0.0f;
        const float y2 = gb[i] != 0.0f ? readCubic (line, b[i] * length) : 0.0f;
        line.write (x[i]);
        out[i] = y1 * ga[i] + y2 * gb[i];
    }
}

void QvFxLib_PitchShifterCore::process (float* xL, float* xR, int n) noexcept
{
    const bool secondVoice = offset != 1.0f;
    const float r1 = tickValue (rate1Ramp);
    const float r2 = tickValue (rate2Ramp);

    for (auto [voice, r] : { std::pair { &voice1, r1 }, std::pair { &voice2, r2 } })
        if (r != voice->rate)
        {
            voice->rate = r;
            voice->increment = std::abs (r) / sampleRate;

            // A rate through 0 turns the sweep round where its taps stand:
            // mirrored, the phase reads on from the same place.
            if (voice->rising != (r >= 0.0f))
            {
                voice->rising = r >= 0.0f;
                voice->phase = 1.0f - voice->phase;
            }
        }

    float* a1 = phases.getWritePointer (0);
    float* b1 = phases.getWritePointer (1);
    float* a2 = phases.getWritePointer (2);
    float* b2 = phases.getWritePointer (3);
    float* ga1 = gains.getWritePointer (0);
    float* gb1 = gains.getWritePointer (1);
    float* ga2 = gains.getWritePointer (2);
    float* gb2 = gains.getWritePointer (3);

    voice1.run (a1, b1, n);
    windowGains (a1, ga1, n);
    windowGains (b1, gb1, n);
    if (secondVoice)
    {
        voice2.run (a2, b2, n);
        windowGains (a2, ga2, n);
        windowGains (b2, gb2, n);
    }

    float* wL = wet.getWritePointer (0);
    float* wR = wet.getWritePointer (1);
    const bool inputFinite = QvFxDelay::allFinite (xL, n) && QvFxDelay::allFinite (xR, n);
    runChannel (lines[0], xL, a1, b1, ga1, gb1, wL, n);
    if (secondVoice)
        runChannel (lines[1], xR, a2, b2, ga2, gb2, wR, n);
    else
        runChannel (lines[1], xR, a1, b1, ga1, gb1, wR, n);

    // A NaN or infinity in the lines is forgotten, so it costs this block only.
    if (! inputFinite)
        for (auto& line : lines)
            line.clear();

    applyTickGainStereo (wL, wR, n, lastWetScale, wetGain * wetLevel);
    applyTickGainStereo (xL, xR, n, dryRamp.applied, tickValue (dryRamp));
    for (int i = 0; i < n; ++i)
    {
        xL[i] += wL[i];
        xR[i] += wR[i];
    }
}

//==============================================================================
QvFxLib_PitchShifterProc::QvFxLib_PitchShifterProc()
{
    initialise();
}

void QvFxLib_PitchShifterProc::initialise()
{
    updateSampleRate();
    if (sampleRate != 44100.0f)   // the core is built for 44.1 kHz
        core.setSampleRate (sampleRate);
}

void QvFxLib_PitchShifterProc::sampleRateChanged()        { core.setSampleRate (sampleRate); }
void QvFxLib_PitchShifterProc::allocateWorkBuffers (int n) { core.allocateWorkBuffers (n); }

void QvFxLib_PitchShifterProc::applyParameter (int index, float v)
{
    switch (index)
    {
        case 0: core.setShift (pitchShiftAmount (v)); break;
        case 1: core.setOffset (1.0f + 0.29999995f * v); break;
        case 2: core.setWetGain (std::pow (10.0f, 12.0f * v / 20.0f)); break;
        case 3: core.setDryGain (fastSqrt (1.0f - v)); core.setWetLevel (fastSqrt (v)); break;
        case 5: core.setDetune (v > 0.0f); break;
        case 6: core.setShiftUp (! (v > 0.0f)); break;
        default: break;
    }
}

void QvFxLib_PitchShifterProc::processPart (float* left, float* right, int n, bool)
{
    core.followTick (*this);
    core.process (left, right, n);
}
