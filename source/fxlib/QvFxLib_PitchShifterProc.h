#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxProcBase.h"

// The stereo core of "Pitch Shift": each channel writes into a short line and
// reads it back through two taps whose delays sweep with a phasor, half a
// cycle apart, each faded in and out by a window so that the jump of its read
// position at the end of a sweep is silent. The line and the sweep are as
// long in seconds at every rate as they are in samples at 44.1 kHz.
class QvFxLib_PitchShifterCore : public QvFxLib_TickSteps
{
public:
    QvFxLib_PitchShifterCore();

    // Not for the audio thread.
    void setSampleRate (float rate);
    void allocateWorkBuffers (int numSamples);

    void setShift (float amount) noexcept   { shift = amount; updateRates(); }
    void setOffset (float factor) noexcept  { offset = factor; updateRates(); }
    void setDetune (bool on) noexcept       { detune = on; updateRates(); }
    void setShiftUp (bool up) noexcept      { shiftUp = up; updateRates(); }
    void setWetGain (float g) noexcept      { wetGain = g; }
    void setWetLevel (float g) noexcept     { wetLevel = g; }
    void setDryGain (float g) noexcept      { dryRamp.setTargetValue (g); }

    void process (float* left, float* right, int numSamples) noexcept;

    // Empties the lines and brings the phasors back to where they start.
    void clearMemory() noexcept;

private:
    struct Phasor
    {
        float rate = 0.3f;
        bool rising = true;
        float increment = 0.0f;
        float phase = 0.0f;

        // The phase and the phase half a cycle on, per sample (mirrored when falling).
        void run (float* a, float* b, int n) noexcept;
    };

    void updateRates() noexcept;
    void windowGains (const float* phases, float* gains, int n) const noexcept;
    void runChannel (QvDelayRing& line, const float* x, const float* a, const float* b, const float* ga,
                     const float* gb, float* wet, int n) noexcept;

    float sampleRate = 44100.0f;
    bool shiftUp = true;
    float shift = 0.0f;
    float offset = 1.0f;
    bool detune = false;
    float wetGain = 1.0f, wetLevel = 1.0f, lastWetScale = 0.0f;
    QvDelayRing lines[2];
    int lineLength = 2205;
    Phasor voice1, voice2;
    std::vector<float> windowTable;
    juce::AudioBuffer<float> phases, gains, wet;
    QvLinearRamp rate1Ramp, rate2Ramp;
    QvFxLib_GainRamp dryRamp;
};

// Effect type 16, "Pitch Shift". Its lines are cleared only when the slot
// leaves it, so a reselected effect replays nothing.
class QvFxLib_PitchShifterProc : public QvFxLib_FxProcBase
{
public:
    QvFxLib_PitchShifterProc();

    void initialise() override;

protected:
    void applyParameter (int index, float value) override;
    void sampleRateChanged() override;
    void allocateWorkBuffers (int numSamples) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;
    void resetEffect() override { core.clearMemory(); }

private:
    QvFxLib_PitchShifterCore core;
};
