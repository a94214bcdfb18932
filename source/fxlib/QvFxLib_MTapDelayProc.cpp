#include "fxlib/QvFxLib_MTapDelayProc.h"

namespace
{
    constexpr float longestTapTime = 4.0f;   // the time stops there, and no tap reads beyond it

    // Rows are modes; columns the taps at 0.25, 0.5, 0.75 and 1 times the delay.
    constexpr float tapPatterns[QvFxLib_MTapDelayCore::numModes][QvFxLib_MTapDelayCore::numTaps] = {
        { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 },
        { 1, 1, 0, 0 }, { 0, 1, 1, 0 }, { 0, 0, 1, 1 }, { 1, 0, 1, 0 },
        { 0, 1, 0, 1 }, { 1, 1, 1, 0 }, { 0, 1, 1, 1 }, { 1, 1, 1, 1 },
    };

    // Pan position of each tap with spread on: 0.2 leans left, 0.8 right.
    constexpr float spreadPatterns[QvFxLib_MTapDelayCore::numModes][QvFxLib_MTapDelayCore::numTaps] = {
        { 0.5f, 0, 0, 0 },       { 0, 0.5f, 0, 0 },       { 0, 0, 0.5f, 0 },       { 0, 0, 0, 0.5f },
        { 0.2f, 0.8f, 0, 0 },    { 0, 0.2f, 0.8f, 0 },    { 0, 0, 0.2f, 0.8f },    { 0.2f, 0, 0.8f, 0 },
        { 0, 0.2f, 0, 0.8f },    { 0.2f, 0.5f, 0.8f, 0 }, { 0, 0.2f, 0.5f, 0.8f }, { 0.2f, 0.4f, 0.6f, 0.8f },
    };

    constexpr float tapFractions[QvFxLib_MTapDelayCore::numTaps] = { 0.25f, 0.5f, 0.75f, 1.0f };
}

QvFxLib_MTapDelayCore::QvFxLib_MTapDelayCore (float rate)
    : QvFxLib_DelayTimeSettings (0.499f), sampleRate (rate > 0.0f ? rate : 44100.0f)
{
    allocateWorkBuffers (QvFxLib_FxProcBase::defaultBlockSize);

    prepareInputFilter (QvFxLib_FxProcBase::defaultBlockSize);

    for (auto& tap : taps)
        for (auto& g : tap.gain)
            g.reset (sampleRate, QvControlClock::gainGlide);
    spreadFade.setSampleRate (sampleRate);

    leftDamping.cutoff = rightDamping.cutoff = 17000.0f;
    leftDamping.setSampleRate (sampleRate);
    rightDamping.setSampleRate (sampleRate);
    timeSmootherCoefficient = QvFxLib_OnePole::coefficientFor (0.42f, 1.0f / sampleRate);

    for (auto* ramp : { &timeRamp, &feedbackRamp, &cutoffRamp, &levelRamp })
        ramp->reset (sampleRate, QvControlClock::gainGlide);
    dipRamp.reset (sampleRate, QvControlClock::dipGlide);
    feedbackRamp.setTargetValue (0.5f);
    cutoffRamp.setTargetValue (17000.0f);
    dipRamp.setTargetValue (1.0f);
    levelRamp.setTargetValue (0.5f);

    allocateLines();
    updateTime();

    // Sounding from the start: mode 0's quarter tap, whether or not a mode is ever sent.
    updateTaps();
}

void QvFxLib_MTapDelayCore::prepareInputFilter (int blockSize)
{
    // Designed for the current rate, so the echoes sound the same at every
    // rate where 12 kHz lies well below Nyquist, and held below it elsewhere.
    const double cutoff = std::min (12000.0, (double) highestCutoffRatio * (double) sampleRate);
    *inputLowPass.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass ((double) sampleRate, cutoff);
    inputLowPass.prepare ({ (double) sampleRate, (juce::uint32) blockSize, 2 });
    inputFilterBlockSize = blockSize;
}

void QvFxLib_MTapDelayCore::allocateLines()
{
    for (auto& line : lines)
        line.allocate (QvDelayRing::lengthToReach (sampleRate, longestTapTime));
}

void QvFxLib_MTapDelayCore::allocateWorkBuffers (int numSamples)
{
    for (auto* v : { &wetLeft, &wetRight, &times, &lineInputLeft, &lineInputRight })
        v->assign ((size_t) numSamples, 0.0f);
    if (inputFilterBlockSize != 0 && numSamples > inputFilterBlockSize)
        prepareInputFilter (numSamples);
}

void QvFxLib_MTapDelayCore::setSampleRate (float rate)
{
    sampleRate = rate;
    prepareInputFilter (inputFilterBlockSize);

    for (auto& tap : taps)
        for (auto& g : tap.gain)
            g.reset (rate, QvControlClock::gainGlide);
    spreadFade.setSampleRate (rate);

    leftDamping.setSampleRate (rate);
    rightDamping.setSampleRate (rate);
    timeSmootherCoefficient = QvFxLib_OnePole::coefficientFor (0.42f, 1.0f / rate);

    for (auto* ramp : { &timeRamp, &feedbackRamp, &cutoffRamp, &levelRamp, &dipRamp })
        ramp->reset (rate, QvControlClock::gainGlide);

    allocateLines();
}

void QvFxLib_MTapDelayCore::updateTime() noexcept
{
    QvFxDelay::moveTime (timeRamp, dipRamp, QvFxDelay::time (sync, timeKnob, tempo), 0.77f);
}

void QvFxLib_MTapDelayCore::updateTaps() noexcept
{
    for (int j = 0; j < numTaps; ++j)
    {
        const float on = tapPatterns[mode][j];
        if (! spread)
        {
            taps[(size_t) j].gain[0].setTargetValue (on);
            taps[(size_t) j].gain[1].setTargetValue (on);
        }
        else
        {
            const float b = spreadPatterns[mode][j];
            taps[(size_t) j].gain[0].setTargetValue (on > 0.0f ? std::sqrt (1.0f - b) : 0.0f);
            taps[(size_t) j].gain[1].setTargetValue (on > 0.0f ? std::sqrt (b) : 0.0f);
        }
    }
}

// Settings are taken at a tick's start, so a switch fades from there.
void QvFxLib_MTapDelayCore::setSpread (bool on) noexcept
{
    if (on != spread)
        spreadFade.turn();
    spread = on;
    updateTaps();
}

void QvFxLib_MTapDelayCore::reset (bool realWipe) noexcept
{
    sync = false;
    for (auto& tap : taps)
        tap.reader.reset();
    timeSmoother.state = 0.0;
    timeKnob = 0.5f;
    lastGain = 0.5f;
    for (auto& line : lines)
        line.clearOrWipe (realWipe);
    updateTime();
    feedbackRamp.setTargetValue (0.46f);
    cutoffRamp.setTargetValue (17000.0f);
    levelRamp.setTargetValue (0.5f);
    leftDamping.state = rightDamping.state = 0.0f;
    leftFeedback = {};
    rightFeedback = {};
    inputLowPass.reset();
}

void QvFxLib_MTapDelayCore::process (float* xL, float* xR, int n) noexcept
{
    const float fb = tickValue (feedbackRamp);
    const float blockTime = tickValue (timeRamp);
    if (settlesAtOnce)
        timeSmoother.state = (double) blockTime;
    timeSmoother.runOnePole (times.data(), n, blockTime, timeSmootherCoefficient);
    const float dip = QvFxDelay::nextDip (dipRamp, *this);

    // Each tap's gains move across the tick from where the last one left
    // them, sample by sample (a standing gain adds nothing).
    float gains[numTaps][2], gainSteps[numTaps][2];
    const int first = partInTick.offset + 1;
    bool gainsMove = false;
    for (int j = 0; j < numTaps; ++j)
        for (int ch = 0; ch < 2; ++ch)
        {
            const TickMove move = tickMove (n, taps[(size_t) j].gain[ch]);
            gains[j][ch] = move.from;
            gainSteps[j][ch] = move.step;
            gainsMove = gainsMove || move.moves();
        }

    if (settlesAtOnce)
        spreadFade.end();
    const int fading = spreadFade.samplesLeft (n);

    // Two steps a tick, both on its first part: the left side's cut-off
    // takes the first, the right side's the second.
    if (cutoffRamp.isSmoothing() && ! continuesTick())
    {
        tickCutoffs[0] = tickValue (cutoffRamp);
        tickCutoffs[1] = tickValue (cutoffRamp);
    }
    const TickMove leftCutoff = cutoffMove (n, leftDamping, tickCutoffs[0]);
    const TickMove rightCutoff = cutoffMove (n, rightDamping, tickCutoffs[1]);

    // What enters the lines is the input low-passed at 12 kHz (or below Nyquist); the dry signal stays as it is.
    const bool inputFinite = QvFxDelay::allFinite (xL, n) && QvFxDelay::allFinite (xR, n);
    float* inL = lineInputLeft.data();
    float* inR = lineInputRight.data();
    std::copy (xL, xL + n, inL);
    std::copy (xR, xR + n, inR);
    float* channels[] = { inL, inR };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    inputLowPass.process (juce::dsp::ProcessContextReplacing<float> (block));

    float* wL = wetLeft.data();
    float* wR = wetRight.data();
    // The loop's gain moves across the tick: a step at the tick's start
    // would repeat with every echo. A standing gain is the same on every sample.
    const TickMove feedback = tickMove (n, appliedFeedback, fb * dip);

    // Only taps that sound are read, and the whole-time one, which feeds
    // back. A tap coming back starts its interpolator afresh, under its gain
    // ramp from 0.
    // The readers work on copies in locals, out of reach of the line and
    // output writes, so their state need not go back to memory every sample.
    bool sounding[numTaps];
    QvStereoGlidingReader readers[numTaps];
    for (int j = 0; j < numTaps; ++j)
    {
        auto& tap = taps[(size_t) j];
        const bool read = j == numTaps - 1 || gains[j][0] != 0.0f || gains[j][1] != 0.0f
                       || gainSteps[j][0] != 0.0f || gainSteps[j][1] != 0.0f;
        if (read && ! tap.read)
            tap.reader.reset();
        tap.read = read;
        sounding[j] = read;
        readers[j] = tap.reader;
    }

    for (int k = 0; k < n; ++k)
    {
        const float delay = times[(size_t) k] * sampleRate;
        float y[numTaps][2] = {};
        for (int j = 0; j < numTaps; ++j)
            if (sounding[j])
                readers[j].read (lines[0], lines[1], tapFractions[j] * delay, 1.0e-25f, y[j][0], y[j][1]);

        const float loopGain = feedback.at (k);
        const float eL = leftFeedback.process (loopGain * y[3][0]);
        const float eR = rightFeedback.process (loopGain * y[3][1]);

        // With spread the feedback crosses over, so each repeat changes side.
        float toLeft = spread ? eR : eL, toRight = spread ? eL : eR;
        if (k < fading)
        {
            const float g = spreadFade.leftGain (k);
            toLeft += g * ((spread ? eL : eR) - toLeft);
            toRight += g * ((spread ? eR : eL) - toRight);
        }
        lines[0].write (inL[k] + toLeft);
        lines[1].write (inR[k] + toRight);

        float sumL = 0.0f, sumR = 0.0f;
        if (gainsMove)
        {
            const auto place = (float) (first + k);
            for (int j = 0; j < numTaps; ++j)
            {
                sumL += (gains[j][0] + place * gainSteps[j][0]) * y[j][0];
                sumR += (gains[j][1] + place * gainSteps[j][1]) * y[j][1];
            }
        }
        else
        {
            for (int j = 0; j < numTaps; ++j)
            {
                sumL += gains[j][0] * y[j][0];
                sumR += gains[j][1] * y[j][1];
            }
        }
        wL[k] = sumL;
        wR[k] = sumR;
    }

    for (int j = 0; j < numTaps; ++j)
        taps[(size_t) j].reader = readers[j];
    spreadFade.advance (fading);

    QvFxLib_OnePole::lowPassStereo (leftDamping, rightDamping, wL, wR, n, leftCutoff, rightCutoff);

    QvFxDelay::addWetStereo (*this, xL, xR, wL, wR, n, 1.2f, lastGain, tickValue (levelRamp));

    // A NaN or infinity would circle in the loop for good: the memory is
    // forgotten, so it costs this block only.
    if (! inputFinite || ! std::isfinite (wL[n - 1] + wR[n - 1] + leftFeedback.previousOutput + rightFeedback.previousOutput
                                          + leftDamping.state + rightDamping.state))
        forgetMemory();
}

void QvFxLib_MTapDelayCore::forgetMemory() noexcept
{
    for (auto& line : lines)
        line.clear();
    for (auto& tap : taps)
        tap.reader.reset();
    leftFeedback.reset();
    rightFeedback.reset();
    leftDamping.state = rightDamping.state = 0.0f;
    inputLowPass.reset();
}

//==============================================================================
void QvFxLib_MTapDelayProc::applyParameter (int index, float v)
{
    switch (index)
    {
        case 0: core->setTimeKnob (v); break;
        case 1: core->setMode (v > 0.0f ? std::min ((int) std::min (12.0f * v, 12.0f), QvFxLib_MTapDelayCore::numModes - 1) : 0); break;
        case 2: core->setFeedback (0.01f + 0.90000004f * v); break;
        case 3: core->setCutoff (QvFxDelay::highDampCutoff (17000.0f, v)); break;
        case 4: core->setLevel (v); break;
        case 5: core->setSync (v > 0.0f); break;
        case 6: core->setSpread (v > 0.0f); break;
        default: break;
    }
}

void QvFxLib_MTapDelayProc::processPart (float* left, float* right, int n, bool)
{
    core->followTick (*this);
    core->process (left, right, n);
}
