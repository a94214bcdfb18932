#pragma once

#include "fxlib/QvFxLib_DualCoreDelayProc.h"


// One channel of the "Delay" effect: a feedback delay with tempo sync, a soft
// saturator and a DC blocker in the feedback path, an optional high-damp
// low-pass on the delayed signal, and level x pan gain on it.
class QvFxLib_SimpleDelayCore : public QvFxLib_FeedbackDelayCore
{
public:
    QvFxLib_SimpleDelayCore (float rate, bool isLeftChannel);

    // Not for the audio thread: ramps jump to their targets, the line is
    // reallocated empty.
    void setSampleRate (float rate);

    void setHighDamp (bool on, float hz) noexcept;

    void reset (bool realWipe) noexcept;

    // Empties the loop and the high damp, whose state holds the last echo:
    // left there, a tick that comes in parts would play it out after the
    // clear (a whole tick of silence drops it).
    void clearLine (bool realWipe) noexcept;

    // x is the channel in place; the delayed signal is added to it.
    void process (float* x, int numSamples) noexcept;

private:
    void resetRamps() noexcept;

    bool highDampOn = false;
    QvSwitchFade highDampFade;   // the wet signal as it was crossfades to the damped or plain one
    QvLinearRamp cutoffRamp;
    QvFxLib_OnePole lowPass;
};

// Effect type 1, "Delay". The one effect that honours the slot's clear request.
class QvFxLib_SimpleDelayProc : public QvFxLib_DualCoreDelayProc<QvFxLib_SimpleDelayCore>
{
public:
    QvFxLib_SimpleDelayProc();
    ~QvFxLib_SimpleDelayProc() override;

protected:
    void applyParameter (int index, float value) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;
};
