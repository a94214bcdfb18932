/*
 * Adds a delayed signal to each of two channels in place, with one core per channel. Parameters
 * reach the cores as switches and ramp targets, and processPart then has each core follow the tick
 * before it processes its samples. Inside a core the line's wet block passes the switchable
 * low-pass and is mixed in at level x pan; a silent block skips the mixing while the ramps keep
 * moving.
 */
#include "fxlib/QvFxLib_SimpleDelayProc.h"

namespace
{
    // About -110 dB of full scale; a wet block that peaks no higher counts as silent.
    constexpr float heardSilence = 3.0e-6f;
}

QvFxLib_SimpleDelayCore::QvFxLib_SimpleDelayCore (float rate, bool isLeftChannel)
    : QvFxLib_FeedbackDelayCore (rate, isLeftChannel, 0.5f, 4.0f)
{
    lowPass.cutoff = 18000.0f;
    lowPass.setSampleRate (sampleRate);
    highDampFade.setSampleRate (sampleRate);
    resetRamps();

    // Every ramp glides in from 0 over the first ticks.
    updateTime();
    panRamp.setTargetValue (0.707f);
    feedbackRamp.setTargetValue (0.5f);
    levelRamp.setTargetValue (0.5f);
    cutoffRamp.setTargetValue (18000.0f);
}

void QvFxLib_SimpleDelayCore::resetRamps() noexcept
{
    timeRamp.reset (sampleRate, QvControlClock::effectTimeGlide);
    panRamp.reset (sampleRate, QvControlClock::gainGlide);
    feedbackRamp.reset (sampleRate, QvControlClock::gainGlide);
    dipRamp.reset (sampleRate, QvControlClock::effectDipGlide);
    levelRamp.reset (sampleRate, QvControlClock::gainGlide);
    cutoffRamp.reset (sampleRate, QvControlClock::gainGlide);
}

void QvFxLib_SimpleDelayCore::setSampleRate (float rate)
{
    sampleRate = rate;
    lowPass.setSampleRate (rate);
    highDampFade.setSampleRate (rate);
    resetRamps();
    allocateLine();
    // The ramps have just jumped to their targets, so the filter takes its final cutoff directly
    // instead of waiting for a glide.
    lowPass.setCutoff (cutoffRamp.getTargetValue());
}

void QvFxLib_SimpleDelayCore::reset (bool realWipe) noexcept
{
    sync = false;
    highDampOn = false;
    highDampFade.end();
    timeKnob = 0.5f;
    appliedGain = 0.5f;
    clearState (realWipe);
    lowPass.state = 0.0f;
    updateTime();
    // The same value applyParameter gives for a knob in the middle: 1.02 x 0.5 + 0.01 = 0.52.
    feedbackRamp.setTargetValue (0.52f);
    cutoffRamp.setTargetValue (18000.0f);
    panRamp.setTargetValue (0.75f);
    levelRamp.setTargetValue (0.5f);
}

void QvFxLib_SimpleDelayCore::clearLine (bool realWipe) noexcept
{
    QvFxLib_FeedbackDelayCore::clearLine (realWipe);
    lowPass.state = 0.0f;
}

void QvFxLib_SimpleDelayCore::process (float* x, int n) noexcept
{
    const float fb = tickValue (feedbackRamp);
    const float dip = QvFxDelay::nextDip (dipRamp, *this);
    const float blockTime = tickValue (timeRamp);

    float* w = runLine (x, n, blockTime, fb * dip);

    // The second test covers a tick that comes in parts: the line may be silent while the damping
    // filter still holds an audible tail, which has to play on.
    if (QvFxDelay::peak (w, n) > heardSilence
        || (! isWholeTick (n) && highDampOn && std::abs (lowPass.state) > heardSilence))
    {
        if (settlesAtOnce)
            highDampFade.end();
        const bool damping = highDampOn || highDampFade.isActive();
        const QvFxLib_TickMove cutoff = damping ? cutoffMove (n, lowPass, tickValue (cutoffRamp)) : QvFxLib_TickMove {};

        // The line has spent this block's times: their samples hold the fade's.
        highDampFade.advance (QvFxDelay::runSwitchedFilter (highDampFade, highDampOn, w, times.data(), n,
                                                            [this, cutoff] (float* samples, int count)
                                                            { lowPass.lowPass (samples, count, cutoff); }));
        // An unused filter starts from zero when next switched on, and a non-finite state is
        // dropped because the recursion would carry it into later samples.
        if (! damping || ! std::isfinite (lowPass.state))
            lowPass.state = 0.0f;

        QvFxDelay::addWet (*this, x, w, n, 1.3f, appliedGain, tickValue (levelRamp) * tickValue (panRamp));
        return;
    }

    // A silent wet block leaves the channel alone; the ramps still move.
    highDampFade.advance (highDampFade.samplesLeft (n));
    cutoffMove (n, lowPass, tickValue (cutoffRamp));

    // Read before the two ramps are ticked, so a glide that ends with this tick still counts as
    // moving. appliedGain then follows the ramps although no sample is written, and the next
    // audible block does not start from a stale gain.
    const bool gainMoving = levelRamp.isSmoothing() || panRamp.isSmoothing() || continuesTick();
    const float gain = tickValue (levelRamp) * tickValue (panRamp);
    if (gainMoving)
        advanceTickGain (n, appliedGain, gain);
    lowPass.state = 0.0f;
}

// Settings are taken at a tick's start, so a switch fades from there.
void QvFxLib_SimpleDelayCore::setHighDamp (bool on, float hz) noexcept
{
    // Only a real change of the switch starts a fade; a call with the same state just moves the
    // cutoff.
    if (on != highDampOn)
        highDampFade.turn();
    highDampOn = on;
    cutoffRamp.setTargetValue (hz);
}

//==============================================================================
QvFxLib_SimpleDelayProc::QvFxLib_SimpleDelayProc()
{
    initialise();
}

QvFxLib_SimpleDelayProc::~QvFxLib_SimpleDelayProc() = default;

void QvFxLib_SimpleDelayProc::applyParameter (int index, float v)
{
    switch (index)
    {
        case 0: leftCore->setTimeKnob (v); rightCore->setTimeKnob (v); break;
        // Maps 0..1 to 0.01..1.03, so the top of the knob asks for a feedback gain above one.
        case 1: leftCore->setFeedback (1.02f * v + 0.01f); rightCore->setFeedback (1.02f * v + 0.01f); break;
        case 2:
        {
            const float hz = QvFxDelay::highDampCutoff (18000.0f, v);
            leftCore->setHighDamp (v > 0.0f, hz);
            rightCore->setHighDamp (v > 0.0f, hz);
            break;
        }
        // Equal-power pan: the squares of the two gains add up to 1, so v = 0.5 gives about 0.707
        // on each side.
        case 3: leftCore->setPanGain (fastSqrt (1.0f - v)); rightCore->setPanGain (fastSqrt (v)); break;
        case 4: leftCore->setLevel (v); rightCore->setLevel (v); break;
        case 5: leftCore->setSync (v > 0.0f); rightCore->setSync (v > 0.0f); break;
        default: break;
    }
}

void QvFxLib_SimpleDelayProc::processPart (float* left, float* right, int n, bool transportRestart)
{
    if (takeClearRequest())
        clearBuffers();

    if (transportRestart)
        clearBuffers();

    // The cores see half the input; the result is input + 2 x wet.
    for (int i = 0; i < n; ++i)
    {
        left[i] *= 0.5f;
        right[i] *= 0.5f;
    }

    leftCore->followTick (*this);
    leftCore->process (left, n);
    rightCore->followTick (*this);
    rightCore->process (right, n);

    for (int i = 0; i < n; ++i)
    {
        left[i] *= 2.0f;
        right[i] *= 2.0f;
    }
}
