#include "fxlib/QvFxLib_ReverseDelayProc.h"

namespace
{
    constexpr float longestReadBack = 1.5f;   // the line is read at most this far back
    constexpr float reverseSilence = 3.0e-6f;
    constexpr float wetSilence = 1.0e-7f;
}

QvFxLib_ReverseDelayCore::QvFxLib_ReverseDelayCore()
    : QvFxLib_DelayTimeSettings (0.5f)
{
    allocateWorkBuffers (QvFxLib_FxProcBase::defaultBlockSize);
    chunk.allocate (44101);

    outputHighPass.cutoff = 20.0f;
    dampingLowPass.cutoff = 18000.0f;
    outputHighPass.setSampleRate (44100.0f);
    dampingLowPass.setSampleRate (44100.0f);
    dampingFade.setSampleRate (44100.0f);

    timeSmootherCoefficient = QvFxLib_OnePole::coefficientFor (0.3f, 1.0f / sampleRate);
    chunkLengthGlide.setSampleRate (sampleRate);

    timeRamp.reset (sampleRate, QvControlClock::effectTimeGlide);
    ratioRamp.reset (sampleRate, QvControlClock::slowGlide);
    dipRamp.reset (sampleRate, QvControlClock::effectDipGlide);
    for (auto* ramp : { &trimRamp, &feedbackRamp, &levelRamp, &cutoffRamp })
        ramp->reset (sampleRate, QvControlClock::gainGlide);

    ratioRamp.setTargetValue (1.0f);
    trimRamp.setTargetValue (0.707f);
    feedbackRamp.setTargetValue (0.5f);
    dipRamp.setTargetValue (1.0f);
    levelRamp.setTargetValue (0.5f);
    cutoffRamp.setTargetValue (18000.0f);

    allocateLine();

    // Two sine humps: the window is 0 at the start, middle and end of a chunk.
    reverseWindowTable.resize (2049);
    for (int j = 0; j < 2048; ++j)
        reverseWindowTable[(size_t) j] = std::abs (std::sin ((float) j * juce::MathConstants<float>::pi / 1023.0f));
    reverseWindowTable[2048] = 0.0f;

    updateTime();
}

void QvFxLib_ReverseDelayCore::allocateLine()
{
    line.allocate (QvDelayRing::lengthToReach (sampleRate, longestReadBack));
    reader.reset();
}

void QvFxLib_ReverseDelayCore::allocateWorkBuffers (int numSamples)
{
    wet.assign ((size_t) numSamples, 0.0f);
    times.assign ((size_t) numSamples, 0.0f);
}

void QvFxLib_ReverseDelayCore::setSampleRate (float rate)
{
    sampleRate = rate;
    chunkLimit = (int) rate;
    chunk.allocate (chunkLimit + 1);
    chunkPosition = 0;
    outputHighPass.setSampleRate (rate);
    dampingLowPass.setSampleRate (rate);
    dampingFade.setSampleRate (rate);
    // The time glides at the same pace in seconds at every rate.
    timeSmootherCoefficient = QvFxLib_OnePole::coefficientFor (0.3f, 1.0f / rate);
    chunkLengthGlide.setSampleRate (rate);

    timeRamp.reset (rate, QvControlClock::effectTimeGlide);
    ratioRamp.reset (rate, QvControlClock::slowGlide);
    dipRamp.reset (rate, QvControlClock::effectDipGlide);
    for (auto* ramp : { &trimRamp, &feedbackRamp, &levelRamp, &cutoffRamp })
        ramp->reset (rate, QvControlClock::gainGlide);

    allocateLine();
}

void QvFxLib_ReverseDelayCore::updateTime() noexcept
{
    // The level skew scaled before its division by 19, not after: the
    // rounding differs from 0.95 * levelSkew for some knob values, and
    // stored sessions keep their times to the bit.
    const float t = sync ? QvFxDelay::syncedTime (timeKnob, tempo)
                         : std::clamp (0.05f + 0.95f * (twentyToThe (timeKnob) - 1.0f) / 19.0f, 0.0f, 4.0f);
    QvFxDelay::moveTime (timeRamp, dipRamp, t, 0.83f);
}

void QvFxLib_ReverseDelayCore::setTimeRatio (float r) noexcept
{
    QvFxDelay::moveTime (ratioRamp, dipRamp, r, 0.83f);
}

void QvFxLib_ReverseDelayCore::reset (bool realWipe) noexcept
{
    clearMemory (realWipe);
    timeSmoother.state = 0.0;
    chunkLengthGlide.restart();
    silentSamples = 0;
    timeKnob = 0.5f;
    lastGain = 0.5f;
    updateTime();
    sync = false;
    updateTime();
    feedbackRamp.setTargetValue (0.485f);
    dampingOn = false;
    dampingFade.end();
    cutoffRamp.setTargetValue (18000.0f);
    trimRamp.setTargetValue (0.75f);
    levelRamp.setTargetValue (0.5f);
}

void QvFxLib_ReverseDelayCore::clearMemory (bool realWipe) noexcept
{
    reader.reset();
    line.clearOrWipe (realWipe);
    chunk.clearOrWipe (realWipe);
    outputHighPass.state = dampingLowPass.state = 0.0f;
    chunkPosition = 0;
    restartChunk = true;
}

void QvFxLib_ReverseDelayCore::process (float* x, int n) noexcept
{
    const bool inputFinite = QvFxDelay::allFinite (x, n);
    // Silence longer than half a second lets the next sound start a fresh chunk.
    // The test is on the signed maximum, as the voicing has always had it.
    float m = x[0];
    for (int i = 1; i < n; ++i)
        m = std::max (m, x[i]);
    if (m < reverseSilence)
        silentSamples = silentSamples > (1 << 30) ? silentSamples : silentSamples + n;
    else
    {
        if (silentSamples > chunkLimit / 2)
            restartChunk = true;
        silentSamples = 0;
    }

    // The loop's gain moves across the tick: a step at the tick's start
    // would repeat with every echo. A standing gain is the same on every sample.
    const TickMove f = tickMove (n, appliedFeedback, tickValue (feedbackRamp));
    const float d = QvFxDelay::nextDip (dipRamp, *this);

    const float r = tickValue (ratioRamp);
    const float t = tickValue (timeRamp);
    const float blockTime = ! isLeft && r != 1.0f ? t * r : t;
    if (settlesAtOnce)
    {
        timeSmoother.state = (double) blockTime;
        chunkLengthGlide.restart();
    }
    timeSmoother.runOnePole (times.data(), n, blockTime, timeSmootherCoefficient);

    float* w = wet.data();
    const float* table = reverseWindowTable.data();

    // The reader's, the filter's and the chunk's running state in locals, out
    // of reach of the line and output writes.
    QvGlidingReader lineReader = reader;
    QvFxLib_OnePole highPass = outputHighPass;
    ChunkLengthGlide lengthGlide = chunkLengthGlide;
    int position = chunkPosition;
    bool restart = restartChunk;
    const float rate = sampleRate;

    for (int k = 0; k < n; ++k)
    {
        const float tk = std::clamp (times[(size_t) k], 0.003f, longestReadBack);
        const float chunkLength = lengthGlide.follow (std::clamp ((int) (tk * rate), 1, chunkLimit));
        if ((float) position >= chunkLength || restart)
        {
            restart = false;
            position = 0;
        }

        const int i = position;
        chunk.set (i, x[k]);

        const float p = (float) i / chunkLength * 2047.0f;
        const int j = (int) p;
        const float frac = p - (float) j;
        const float window = (1.0f - frac) * table[j] + frac * table[j + 1];
        const float reversed = window * chunk.interpolated (chunkLength - (float) i);

        const float y = lineReader.read (line, tk * rate, 1.0e-25f);
        line.write (reversed + f.at (k) * y * d);
        w[k] = highPass.highPass (y);
        ++position;
    }

    reader = lineReader;
    outputHighPass = highPass;
    chunkLengthGlide = lengthGlide;
    chunkPosition = position;
    restartChunk = restart;

    // A NaN or infinity would stay in the chunk and the loop for good: the
    // memory is forgotten, so it costs this block only.
    if (! inputFinite || ! std::isfinite (w[n - 1] + outputHighPass.state))
        clearMemory (false);

    if (QvFxDelay::peak (w, n) <= wetSilence)
    {
        dampingLowPass.setCutoff (tickValue (cutoffRamp));
        if (levelRamp.isSmoothing() || trimRamp.isSmoothing())
            lastGain = tickValue (levelRamp) * tickValue (trimRamp);
        dampingLowPass.state = 0.0f;
        dampingFade.advance (dampingFade.samplesLeft (n));
        return;
    }

    if (settlesAtOnce)
        dampingFade.end();
    const bool damping = dampingOn || dampingFade.isActive();
    if (damping)
        dampingLowPass.setCutoff (tickValue (cutoffRamp));

    // The chunk has spent this block's times: their samples hold the fade's.
    dampingFade.advance (QvFxDelay::runSwitchedFilter (dampingFade, dampingOn, w, times.data(), n,
                                                       [this] (float* samples, int count) { dampingLowPass.lowPass (samples, count); }));
    if (! damping || ! std::isfinite (dampingLowPass.state))
        dampingLowPass.state = 0.0f;

    QvFxDelay::addWet (*this, x, w, n, 1.3f, lastGain, tickValue (levelRamp) * tickValue (trimRamp));
}

// Settings are taken at a tick's start, so a switch fades from there.
void QvFxLib_ReverseDelayCore::setDamping (bool on, float hz) noexcept
{
    if (on != dampingOn)
        dampingFade.turn();
    dampingOn = on;
    cutoffRamp.setTargetValue (hz);
}

void QvFxLib_ReverseDelayCore::ChunkLengthGlide::setSampleRate (float rate) noexcept
{
    // About 2 ms a stage: far shorter than a chunk, long enough to smooth
    // the frame steps of the slowest glide.
    coefficient = 1.0 - std::exp (-1.0 / (0.002 * (double) rate));
}

void QvFxLib_ReverseDelayCore::ChunkLengthGlide::glide (double target) noexcept
{
    if (second < 0.0)
    {
        first = second = target;
        return;
    }
    first += coefficient * (target - first);
    second += coefficient * (first - second);
    // Lands exactly on the whole length, so that a standing one reads its frames alone.
    if (std::abs (target - first) < 1.0e-4 && std::abs (target - second) < 1.0e-4)
        first = second = target;
}

//==============================================================================
QvFxLib_ReverseDelayProc::QvFxLib_ReverseDelayProc()
{
    followsHostTempo = true;
    initialise();
}

void QvFxLib_ReverseDelayProc::initialise()
{
    updateSampleRate();
    if (sampleRate != 44100.0f)   // the cores are built for 44.1 kHz
    {
        leftCore.setSampleRate (sampleRate);
        rightCore.setSampleRate (sampleRate);
    }
    rightCore.setLeft (false);
}

void QvFxLib_ReverseDelayProc::sampleRateChanged()
{
    leftCore.setSampleRate (sampleRate);
    rightCore.setSampleRate (sampleRate);
}

void QvFxLib_ReverseDelayProc::allocateWorkBuffers (int n)
{
    leftCore.allocateWorkBuffers (n);
    rightCore.allocateWorkBuffers (n);
}

void QvFxLib_ReverseDelayProc::tempoChanged()
{
    leftCore.setTempo (bpm);
    rightCore.setTempo (bpm);
}

void QvFxLib_ReverseDelayProc::resetEffect()
{
    leftCore.reset (realWipeForChecks);
    rightCore.reset (realWipeForChecks);
}

void QvFxLib_ReverseDelayProc::clearBuffers()
{
    leftCore.clearMemory (realWipeForChecks);
    rightCore.clearMemory (realWipeForChecks);
}

void QvFxLib_ReverseDelayProc::applyParameter (int index, float v)
{
    switch (index)
    {
        case 0: leftCore.setTimeKnob (v); rightCore.setTimeKnob (v); break;
        case 1: leftCore.setFeedback (0.97f * v); rightCore.setFeedback (0.97f * v); break;
        case 2:
        {
            const float hz = QvFxDelay::highDampCutoff (18000.0f, v);
            leftCore.setDamping (v > 0.0f, hz);
            rightCore.setDamping (v > 0.0f, hz);
            break;
        }
        case 3: rightCore.setTimeRatio (1.0f + 0.100000024f * v * v * v); break;
        case 4: leftCore.setLevel (v); rightCore.setLevel (v); break;
        case 5: leftCore.setSync (v > 0.0f); rightCore.setSync (v > 0.0f); break;
        default: break;
    }
}

void QvFxLib_ReverseDelayProc::processPart (float* left, float* right, int n, bool transportRestart)
{
    if (transportRestart)
        clearBuffers();

    leftCore.followTick (*this);
    leftCore.process (left, n);
    rightCore.followTick (*this);
    rightCore.process (right, n);
}
