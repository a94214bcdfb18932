#pragma once

#include "fxlib/QvFxLib_DualCoreDelayProc.h"


// One channel of "EnvDelay": the feedback delay whose time follows the
// loudness of the input, once per tick.
class QvFxLib_EnvDelayCore : public QvFxLib_FeedbackDelayCore
{
public:
    QvFxLib_EnvDelayCore (float rate, bool isLeftChannel);

    void setSampleRate (float rate);
    void setEnvelopeAmount (float a) noexcept { envelopeAmount = a; }
    void setEnvelopeSign (float s) noexcept   { envelopeSign = s; }

    void reset (bool realWipe) noexcept;

    // envelope: the previous tick's input level; the delayed signal is added to x.
    void process (float* x, int numSamples, float envelope) noexcept;

private:
    void resetRamps() noexcept;

    float envelopeAmount = 0.5f;
    float envelopeSign = 1.0f;
};

// Effect type 2, "EnvDelay".
class QvFxLib_EnvDelayProc : public QvFxLib_DualCoreDelayProc<QvFxLib_EnvDelayCore>
{
public:
    QvFxLib_EnvDelayProc();
    ~QvFxLib_EnvDelayProc() override;

    // The lines, and the level heard with them: the first tick after a clear
    // times its echoes as one after silence, not by what was forgotten.
    void clearBuffers() override;

protected:
    void applyParameter (int index, float value) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;
    void resetEffect() override;

private:
    double sumLeft = 0.0, sumRight = 0.0;
    float envelope = 0.0f;   // the input level of the last tick
};
