#include "fxlib/QvFxLib_PingPongDelayProc.h"

namespace
{
    constexpr float damping = 0.28488168f;
    constexpr float centreAtHalf = 1224.745f;
}

void QvFxLib_PingPongDelayCore::BandPass::setCentre (float hz, float rate) noexcept
{
    const float centre = std::clamp (hz, 30.0f, 0.5f * rate);
    g = tanS (belowNyquist (6.283184f * centre * (1.0f / rate) * 0.5f));
    gd = g + damping;
    h = 1.0f / (1.0f + g * gd);
}

void QvFxLib_PingPongDelayCore::BandPass::process (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float hp = (x[i] - gd * s1 - s2) * h;
        const float bp = g * hp + s1;
        s1 = qvFlushTiny (s1 + 2.0f * g * hp);
        s2 = qvFlushTiny (s2 + 2.0f * g * bp);
        // Scaled by the damping, the peak at the centre has a gain of 1.
        x[i] = bp * damping;
    }
}

QvFxLib_PingPongDelayCore::QvFxLib_PingPongDelayCore (float rate)
    : QvFxLib_DelayTimeSettings (0.499f), sampleRate (rate > 0.0f ? rate : 44100.0f)
{
    allocateWorkBuffers (QvFxLib_FxProcBase::defaultBlockSize);
    allocateLines();
    bandPassFade.setSampleRate (sampleRate);
    leftBand.setCentre (12000.0f, sampleRate);
    rightBand.setCentre (12000.0f, sampleRate);

    for (auto* ramp : { &timeRamp, &feedbackRamp, &centreRamp, &offsetRamp, &levelRamp })
        ramp->reset (sampleRate, QvControlClock::gainGlide);
    dipRamp.reset (sampleRate, QvControlClock::dipGlide);

    // Every ramp glides in from 0 over the first ticks.
    feedbackRamp.setTargetValue (0.5f);
    centreRamp.setTargetValue (centreAtHalf);
    offsetRamp.setTargetValue (0.5f);
    levelRamp.setTargetValue (0.5f);
    dipRamp.setTargetValue (1.0f);
    updateTime();
}

void QvFxLib_PingPongDelayCore::allocateLines()
{
    // Times stop at 4 s; the right side runs at up to 1.99 times that.
    leftLine.allocate (QvDelayRing::lengthToReach (sampleRate, 4.0));
    rightLine.allocate (QvDelayRing::lengthToReach (sampleRate, 4.0 * 1.99));
    leftReader.reset();
    rightReader.reset();
    leftGlide.state = rightGlide.state = 0.0;
    glideCoefficient = 0.693147 / std::max (1.0, 0.08 * (double) sampleRate);
}

void QvFxLib_PingPongDelayCore::resetRamps() noexcept
{
    // The band-pass ramp keeps its length and its course.
    for (auto* ramp : { &timeRamp, &feedbackRamp, &offsetRamp, &levelRamp, &dipRamp })
        ramp->reset (sampleRate, QvControlClock::gainGlide);
}

void QvFxLib_PingPongDelayCore::setSampleRate (float rate)
{
    sampleRate = rate;
    bandPassFade.setSampleRate (rate);
    leftBand.setCentre (centreRamp.getCurrentValue(), rate);
    rightBand.setCentre (centreRamp.getCurrentValue(), rate);
    leftBand.clear();
    rightBand.clear();
    resetRamps();
    allocateLines();
}

void QvFxLib_PingPongDelayCore::allocateWorkBuffers (int numSamples)
{
    for (auto* v : { &wetLeft, &wetRight, &timesLeft, &timesRight, &leavingLeft, &leavingRight })
        v->assign ((size_t) numSamples, 0.0f);
}

void QvFxLib_PingPongDelayCore::updateTime() noexcept
{
    QvFxDelay::moveTime (timeRamp, dipRamp, QvFxDelay::time (sync, timeKnob, tempo), 0.5f);
}

void QvFxLib_PingPongDelayCore::setOffset (float factor) noexcept
{
    QvFxDelay::moveTime (offsetRamp, dipRamp, factor, 0.7f);
}

void QvFxLib_PingPongDelayCore::reset (bool realWipe) noexcept
{
    sync = false;
    timeKnob = 0.5f;
    appliedGain = 0.5f;
    clearLines (realWipe);
    updateTime();
    feedbackRamp.setTargetValue (0.5f);
    offsetRamp.setTargetValue (1.045f);
    dipRamp.setTargetValue (0.7f);
    bandPassOn = false;
    bandPassFade.end();
    centreRamp.setTargetValue (centreAtHalf);
    levelRamp.setTargetValue (0.5f);
}

void QvFxLib_PingPongDelayCore::clearLines (bool realWipe) noexcept
{
    leftLine.clearOrWipe (realWipe);
    rightLine.clearOrWipe (realWipe);
    leftReader.reset();
    rightReader.reset();
    leftFeedback.reset();
    rightFeedback.reset();
    leftBand.clear();
    rightBand.clear();
}

void QvFxLib_PingPongDelayCore::process (float* xL, float* xR, int n) noexcept
{
    const bool inputFinite = QvFxDelay::allFinite (xL, n) && QvFxDelay::allFinite (xR, n);
    const float fb = tickValue (feedbackRamp);
    const float t = tickValue (timeRamp);
    const float offset = tickValue (offsetRamp);

    if (settlesAtOnce)
    {
        leftGlide.state = (double) t;
        rightGlide.state = (double) (t * offset);
    }
    leftGlide.run (timesLeft.data(), n, t, glideCoefficient);
    rightGlide.run (timesRight.data(), n, t * offset, glideCoefficient);

    // Two steps a tick, both on its first part.
    if (centreRamp.isSmoothing() && ! continuesTick())
    {
        leftBand.setCentre (tickValue (centreRamp), sampleRate);
        rightBand.setCentre (tickValue (centreRamp), sampleRate);
    }

    // The loop's gain moves across the tick: a step at the tick's start
    // would repeat with every echo. A standing gain is the same on every sample.
    const TickMove gain = tickMove (n, appliedLoopGain, QvFxDelay::loopGain (fb) * QvFxDelay::nextDip (dipRamp, *this));
    float* wL = wetLeft.data();
    float* wR = wetRight.data();

    for (int i = 0; i < n; ++i)
    {
        const float g = gain.at (i);
        const float yL = leftReader.read (leftLine, timesLeft[(size_t) i] * sampleRate, 1.0e-25f);
        const float eL = leftFeedback.process (QvFxDelay::delaySat (g * yL));
        const float yR = rightReader.read (rightLine, timesRight[(size_t) i] * sampleRate, 1.0e-25f);
        const float eR = rightFeedback.process (g * yR);

        // The left-to-right path is clipped, which keeps the loop bounded at
        // full feedback. The cubic's slope at 0 is 1.5: its input is scaled
        // by 2/3 so small echoes pass at the loop's own gain and die away.
        const float u = eL * (2.0f / 3.0f);
        const float cL = u > 1.0f ? 1.0f : u < -1.0f ? -1.0f : (3.0f - u * u) * u * 0.5f;

        leftLine.write (xL[i] + eR);
        rightLine.write (xR[i] + cL);
        wL[i] = yL;
        wR[i] = yR;
    }

    runBandPass (wL, wR, n);

    QvFxDelay::addWetStereo (*this, xL, xR, wL, wR, n, 1.2f, appliedGain, tickValue (levelRamp));

    // A NaN or infinity would circle in the loop for good: the memory is
    // forgotten, so it costs this block only.
    if (! inputFinite || ! std::isfinite (wL[n - 1] + wR[n - 1] + leftFeedback.previousOutput + rightFeedback.previousOutput
                                          + leftBand.s1 + leftBand.s2 + rightBand.s1 + rightBand.s2))
        clearLines (false);
}

// Settings are taken at a tick's start, so a switch fades from there.
void QvFxLib_PingPongDelayCore::setBandPass (bool on) noexcept
{
    if (on != bandPassOn)
        bandPassFade.turn();
    bandPassOn = on;
}

// The band-pass on the wet signal, faded in and out; switched on, the
// filters start from rest.
void QvFxLib_PingPongDelayCore::runBandPass (float* wL, float* wR, int n) noexcept
{
    if (settlesAtOnce)
        bandPassFade.end();
    const int fading = QvFxDelay::runSwitchedFilter (bandPassFade, bandPassOn, wL, leavingLeft.data(), n,
                                                     [this] (float* x, int m) { leftBand.process (x, m); });
    QvFxDelay::runSwitchedFilter (bandPassFade, bandPassOn, wR, leavingRight.data(), n,
                                  [this] (float* x, int m) { rightBand.process (x, m); });
    bandPassFade.advance (fading);

    if (! bandPassOn && ! bandPassFade.isActive())
    {
        leftBand.clear();
        rightBand.clear();
    }
}

//==============================================================================
void QvFxLib_PingPongDelayProc::clearBuffers() { core->clearLines (realWipeForChecks); }

void QvFxLib_PingPongDelayProc::applyParameter (int index, float v)
{
    switch (index)
    {
        case 0: core->setTimeKnob (v); break;
        case 1: core->setOffset (1.89f * v + 0.1f); break;
        case 2: core->setFeedback (v); break;
        case 3: core->setCentre (std::exp (2.8134103f * v + 5.7037826f)); break;
        case 4: core->setLevel (v); break;
        case 5: core->setSync (v > 0.0f); break;
        case 6: core->setBandPass (v > 0.0f); break;
        default: break;
    }
}

void QvFxLib_PingPongDelayProc::processPart (float* left, float* right, int n, bool transportRestart)
{
    if (transportRestart)
        clearBuffers();

    core->followTick (*this);
    core->process (left, right, n);
}
