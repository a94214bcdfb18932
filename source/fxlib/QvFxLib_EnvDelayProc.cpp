#include "fxlib/QvFxLib_EnvDelayProc.h"

namespace
{
    // The gain glide in single precision, as this effect has always had it:
    // the same ticks as gainGlide at every usual rate (one fewer only where
    // rate x 0.0004 is a whole number, as at 50 kHz).
    constexpr QvControlClock::RampLength rampLength { (float) QvControlClock::gainGlide.ticksPerHz };

    double sumOfSquares (const float* x, int n) noexcept
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * (double) x[i];
        return sum;
    }
}

QvFxLib_EnvDelayCore::QvFxLib_EnvDelayCore (float rate, bool isLeftChannel)
    : QvFxLib_FeedbackDelayCore (rate, isLeftChannel, 0.499f, 0.99f)   // the time is held to 0.99 s
{
    resetRamps();

    // Every ramp glides in from 0 over the first ticks.
    timeRamp.setTargetValue (0.3f);
    feedbackRamp.setTargetValue (0.5f);
    panRamp.setTargetValue (0.707f);
    levelRamp.setTargetValue (0.5f);
    dipRamp.setTargetValue (1.0f);
    updateTime();
}

void QvFxLib_EnvDelayCore::resetRamps() noexcept
{
    for (auto* ramp : { &timeRamp, &feedbackRamp, &panRamp, &levelRamp, &dipRamp })
        ramp->reset (sampleRate, rampLength);
}

void QvFxLib_EnvDelayCore::setSampleRate (float rate)
{
    sampleRate = rate;
    resetRamps();
    allocateLine();
}

void QvFxLib_EnvDelayCore::reset (bool realWipe) noexcept
{
    sync = false;
    timeKnob = 0.5f;
    appliedGain = 0.5f;
    envelopeAmount = 0.0f;
    envelopeSign = 1.0f;
    clearState (realWipe);
    updateTime();
    feedbackRamp.setTargetValue (0.70710677f);
    panRamp.setTargetValue (0.75f);
    levelRamp.setTargetValue (0.5f);
}

void QvFxLib_EnvDelayCore::process (float* x, int n, float envelope) noexcept
{
    const float fb = tickValue (feedbackRamp);
    const float baseTime = tickValue (timeRamp);

    // A level no number can hold (an infinite or NaN input) takes the shortest time.
    float blockTime = envelope * envelopeAmount * envelopeSign + baseTime;
    blockTime = std::isfinite (blockTime) ? std::clamp (blockTime, 0.03f, 0.99f) : 0.03f;

    // A fresh line learns the input's level over its first ticks. While its
    // first sample has not reached the read, the time takes each new level
    // at once: glided there, it would still bend the first echo, which the
    // reader hears as a crackle.
    if (! continuesTick() && tickReadsBeforeTheLine (blockTime, n))
        glide.state = (double) blockTime;
    const float dip = QvFxDelay::nextDip (dipRamp, *this);
    float* w = runLine (x, n, blockTime, fb * dip);

    QvFxDelay::addWet (*this, x, w, n, 1.2f, appliedGain, tickValue (levelRamp) * tickValue (panRamp));
}

//==============================================================================
QvFxLib_EnvDelayProc::QvFxLib_EnvDelayProc()
{
    initialise();
}

QvFxLib_EnvDelayProc::~QvFxLib_EnvDelayProc() = default;

void QvFxLib_EnvDelayProc::applyParameter (int index, float v)
{
    switch (index)
    {
        case 0: leftCore->setTimeKnob (v); rightCore->setTimeKnob (v); break;
        case 1:
        {
            const float amount = levelSkew (v);
            leftCore->setEnvelopeAmount (amount);
            rightCore->setEnvelopeAmount (amount);
            break;
        }
        case 2: leftCore->setFeedback (std::sqrt (v)); rightCore->setFeedback (std::sqrt (v)); break;
        case 3: leftCore->setPanGain (fastSqrt (1.0f - v)); rightCore->setPanGain (fastSqrt (v)); break;
        case 4: leftCore->setLevel (v); rightCore->setLevel (v); break;
        case 5: leftCore->setSync (v > 0.0f); rightCore->setSync (v > 0.0f); break;
        case 6:
            leftCore->setEnvelopeSign (v > 0.0f ? -1.0f : 1.0f);
            rightCore->setEnvelopeSign (v > 0.0f ? -1.0f : 1.0f);
            break;
        default: break;
    }
}

void QvFxLib_EnvDelayProc::processPart (float* left, float* right, int n, bool transportRestart)
{
    if (transportRestart)
        clearBuffers();

    // The level of the whole previous tick: a tick that reaches the effect
    // in parts sounds as one, whatever size the parts are.
    if (! continuesTick())
        sumLeft = sumRight = 0.0;
    sumLeft += sumOfSquares (left, n);
    sumRight += sumOfSquares (right, n);

    leftCore->followTick (*this);
    leftCore->process (left, n, envelope);
    rightCore->followTick (*this);
    rightCore->process (right, n, envelope);

    if (endsTick (n))
    {
        const double length = (double) wholeTickLength (n);
        envelope = (float) std::sqrt (std::max (sumLeft, sumRight) / length);
    }
}

void QvFxLib_EnvDelayProc::clearBuffers()
{
    QvFxLib_DualCoreDelayProc::clearBuffers();
    sumLeft = sumRight = 0.0;
    envelope = 0.0f;
}

void QvFxLib_EnvDelayProc::resetEffect()
{
    QvFxLib_DualCoreDelayProc::resetEffect();
    sumLeft = sumRight = 0.0;
    envelope = 0.0f;
}
