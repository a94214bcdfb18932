#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxProcBase.h"

#include <memory>

// Elements of the plate reverb. Each keeps its length as a time, so a new
// rate keeps how it sounds; the memory sits in delay rings whose clear costs
// nothing.

// Schroeder all-pass of a fixed length.
struct QvFxLib_ReverbAllpass
{
    int length = 1;
    float g = 0.5f;
    QvFxLib_ClearableRing ring;

    void allocate (int samples, float coefficient)
    {
        length = std::max (1, samples);
        g = coefficient;
        ring.allocate (length);
    }

    float process (float x) noexcept
    {
        const float z = ring.readWhole (length);
        const float v = g * z + x + 1.0e-25f;
        ring.write (v);
        return z - g * v;
    }
};

// Plain delay of a fixed length.
struct QvFxLib_ReverbDelayLine
{
    int length = 1;
    QvFxLib_ClearableRing ring;

    void allocate (int samples)
    {
        length = std::max (1, samples);
        ring.allocate (length);
    }

    float process (float x) noexcept
    {
        const float y = ring.readWhole (length);
        ring.write (x);
        return y;
    }
};

// Slow sine of the modulated all-passes, read from a table.
struct QvFxLib_ReverbLfo
{
    QvFxLib_ReverbLfo();

    void setSampleRate (float rate) noexcept { increment = 0.1f / rate; }

    void advance() noexcept
    {
        phase += increment;
        while (phase > 1.0f)
            phase -= 1.0f;
    }

    float value() const noexcept;

    float increment = 0.1f / 44100.0f;
    float phase = 0.0f;
    float table[258];
};

// All-pass whose delay wanders by an excursion around its base, re-read every 16 samples.
struct QvFxLib_ReverbModAllpass
{
    float excursion = 0.0f, base = 0.0f, sampleRate = 44100.0f;   // seconds, seconds, Hz
    float g = 0.7f;
    float delay = 1.0f;   // samples
    int countdown = 0;
    QvFxLib_ClearableRing ring;
    QvAllpassReader reader;
    QvFxLib_ReverbLfo lfo;

    void allocate (int samples, float swing, float rate, float coefficient);
    float process (float a) noexcept;
};

// Pre-delay, bandwidth low-pass and the four input diffusers.
struct QvFxLib_ReverbInputSection : QvFxLib_TickSteps
{
    float sampleRate = 44100.0f;
    QvFxLib_ReverbAllpass diffusers[4];
    QvFxLib_OnePole bandwidth;
    QvFxLib_ClearableRing preDelayLine;
    QvAllpassReader preDelayReader;
    QvFxLib_GainRamp preDelayRamp;   // moves the read across each tick

    void setSampleRate (float rate);
    // Empties the pre-delay, the bandwidth filter and the diffusers.
    void clear (bool realWipe) noexcept;
    void process (float* x, int n) noexcept;
};

// The tank: two cross-coupled halves, each a modulated all-pass, a delay, a
// damping low-pass, the decay gain, an all-pass and a second delay.
struct QvFxLib_ReverbTank : QvFxLib_TickSteps
{
    struct Half
    {
        QvFxLib_ReverbModAllpass modAllpass;
        QvFxLib_ReverbDelayLine delay1, delay2;
        QvFxLib_OnePole damping;
        QvFxLib_ReverbAllpass allpass;
        float cross = 0.0f;
    };

    float sampleRate = 44100.0f;
    Half a, b;
    QvLinearRamp decayRamp, dampingRamp;

    void setSampleRate (float rate);
    void clear (bool realWipe) noexcept;

    // The modulated all-passes start their sweep again, as when built (reset only).
    void restart() noexcept;
    void process (float* left, float* right, int n) noexcept;
};

// The stereo plate reverb of "Reverb".
class QvFxLib_ReverbCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_ReverbCore (float rate);

    // Not for the audio thread.
    void setSampleRate (float rate);
    void allocateWorkBuffers (int numSamples);

    void setPreDelay (float seconds) noexcept   { input.preDelayRamp.setTargetValue (seconds); }
    void setDecay (float m) noexcept            { tank.decayRamp.setTargetValue (m); }
    void setDamping (float hz) noexcept         { tank.dampingRamp.setTargetValue (hz); }
    void setMix (float v) noexcept              { mixRamp.setTargetValue (v); }

    void reset (bool realWipe) noexcept;
    void clear (bool realWipe) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

private:
    float sampleRate = 44100.0f;
    float lastGain = 0.5f;
    std::vector<float> wetLeft, wetRight;
    QvLinearRamp mixRamp;
    QvFxLib_ReverbInputSection input;
    QvFxLib_ReverbTank tank;
};

// Effect type 5, "Reverb".
class QvFxLib_ReverbProc : public QvFxLib_FxProcBase
{
public:
    QvFxLib_ReverbProc();
    ~QvFxLib_ReverbProc() override;

    void initialise() override;
    void clearBuffers() override;

protected:
    void applyParameter (int index, float value) override;
    void resetEffect() override;
    void sampleRateChanged() override;
    void allocateWorkBuffers (int numSamples) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;

private:
    std::unique_ptr<QvFxLib_ReverbCore> core;
};
