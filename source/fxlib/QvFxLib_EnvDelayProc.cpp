#include "fxlib/QvFxLib_EnvDelayProc.h"

namespace
{
    constexpr float lineSeconds = 5.0f;
    constexpr float rampSeconds = 0.0004f;

    double rootMeanSquare (const float* x, int n) noexcept
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * (double) x[i];
        return std::sqrt (sum / (double) n);
    }
}

QvFxLib_EnvDelayCore::QvFxLib_EnvDelayCore (float rate, bool isLeftChannel)
    : sampleRate (rate > 0.0f ? rate : 44100.0f), isLeft (isLeftChannel)
{
    allocateWorkBuffers (QvFxLib_FxProcBase::defaultBlockSize);
    line.allocate ((int) std::floor (lineSeconds * sampleRate));
    glideCoefficient = 0.693147 / std::max (1.0, 0.08 * (double) sampleRate);
    resetRamps();

    // Every ramp glides in from 0 over the first blocks.
    baseTimeRamp.setTargetValue (0.3f);
    feedbackRamp.setTargetValue (0.5f);
    panRamp.setTargetValue (0.707f);
    levelRamp.setTargetValue (0.5f);
    dipRamp.setTargetValue (1.0f);
    updateBaseTime();
}

void QvFxLib_EnvDelayCore::resetRamps() noexcept
{
    for (auto* ramp : { &baseTimeRamp, &feedbackRamp, &panRamp, &levelRamp, &dipRamp })
        QvFxDelay::resetRamp (*ramp, sampleRate, rampSeconds);
}

void QvFxLib_EnvDelayCore::setSampleRate (float rate)
{
    sampleRate = rate;
    resetRamps();
    glideCoefficient = 0.693147 / std::max (1.0, 0.08 * (double) rate);
    line.allocate ((int) std::floor (lineSeconds * rate));
    reader.reset();
    glide.state = 0.0;
}

void QvFxLib_EnvDelayCore::allocateWorkBuffers (int numSamples)
{
    wet.assign ((size_t) numSamples, 0.0f);
    times.assign ((size_t) numSamples, 0.0f);
}

void QvFxLib_EnvDelayCore::updateBaseTime() noexcept
{
    baseTimeRamp.setTargetValue (QvFxDelay::time (sync, timeKnob, tempo));
    QvFxDelay::startDip (dipRamp, 0.5f);
}

void QvFxLib_EnvDelayCore::reset (bool realWipe) noexcept
{
    sync = false;
    timeKnob = 0.5f;
    appliedGain = 0.5f;
    envelopeAmount = 0.0f;
    envelopeSign = 1.0f;
    clearLine (realWipe);
    updateBaseTime();
    feedbackRamp.setTargetValue (0.70710677f);
    panRamp.setTargetValue (0.75f);
    levelRamp.setTargetValue (0.5f);
}

void QvFxLib_EnvDelayCore::clearLine (bool realWipe) noexcept
{
    line.clearOrWipe (realWipe);
    reader.reset();
}

void QvFxLib_EnvDelayCore::process (float* x, int n, float envelope) noexcept
{
    const float fb = feedbackRamp.getNextValue();
    const float baseTime = baseTimeRamp.getNextValue();

    // A level no number can hold (an infinite or NaN input) takes the shortest time.
    float blockTime = envelope * envelopeAmount * envelopeSign + baseTime;
    blockTime = std::isfinite (blockTime) ? std::clamp (blockTime, 0.03f, 0.99f) : 0.03f;
    glide.run (times.data(), n, blockTime, glideCoefficient);

    const float dip = QvFxDelay::nextDip (dipRamp);
    float* w = wet.data();
    QvFxDelay::runFeedbackLine (line, reader, dcBlocker, times.data(), sampleRate, fb * dip, x, w, n);

    for (int i = 0; i < n; ++i)
        w[i] *= 1.2f;

    QvFxDelay::applyWetGain (w, n, appliedGain, levelRamp.getNextValue() * panRamp.getNextValue());

    for (int i = 0; i < n; ++i)
        x[i] += w[i];
}

//==============================================================================
QvFxLib_EnvDelayProc::QvFxLib_EnvDelayProc()
{
    followsHostTempo = true;
    initialise();
}

QvFxLib_EnvDelayProc::~QvFxLib_EnvDelayProc() = default;

void QvFxLib_EnvDelayProc::initialise()
{
    updateSampleRate();
    leftCore = std::make_unique<QvFxLib_EnvDelayCore> (sampleRate, true);
    rightCore = std::make_unique<QvFxLib_EnvDelayCore> (sampleRate, false);
    leftCore->setTempo (bpm);
    rightCore->setTempo (bpm);
    if (blockCapacity != defaultBlockSize)
        allocateWorkBuffers (blockCapacity);
}

void QvFxLib_EnvDelayProc::sampleRateChanged()
{
    leftCore->setSampleRate (sampleRate);
    rightCore->setSampleRate (sampleRate);
}

void QvFxLib_EnvDelayProc::allocateWorkBuffers (int numSamples)
{
    leftCore->allocateWorkBuffers (numSamples);
    rightCore->allocateWorkBuffers (numSamples);
}

void QvFxLib_EnvDelayProc::tempoChanged()
{
    leftCore->setTempo (bpm);
    rightCore->setTempo (bpm);
}

void QvFxLib_EnvDelayProc::applyParameter (int index, float v)
{
    switch (index)
    {
        case 0: leftCore->setTimeKnob (v); rightCore->setTimeKnob (v); break;
        case 1:
        {
            const float amount = (QvFxDelay::pow20 (v) - 1.0f) / 19.0f;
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

void QvFxLib_EnvDelayProc::resetEffect()
{
    leftCore->reset (realWipeForChecks);
    rightCore->reset (realWipeForChecks);
}

void QvFxLib_EnvDelayProc::clearBuffers()
{
    leftCore->clearLine (realWipeForChecks);
    rightCore->clearLine (realWipeForChecks);
}

void QvFxLib_EnvDelayProc::processPart (float* left, float* right, int n, bool transportRestart)
{
    if (transportRestart)
        clearBuffers();

    const auto envelope = (float) std::max (rootMeanSquare (left, n), rootMeanSquare (right, n));
    leftCore->process (left, n, envelope);
    rightCore->process (right, n, envelope);
}
