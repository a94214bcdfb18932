#include "engine/QvLfoUnit.h"
#include "engine/QvParamCurves.h"

#include <cmath>

namespace
{
    struct SyncRate
    {
        float bars;
        float factor;
    };

    // Index order of the tempo-sync names the editor shows. The dotted factor
    // is 0.67, not 2/3: existing sessions are tuned to that.
    constexpr SyncRate lfoSyncRates[QvLfoUnit::numSyncRates] = {
        { 8.0f, 1.0f },     { 6.0f, 1.0f },     { 4.0f, 1.0f },      { 3.0f, 1.0f },
        { 2.0f, 1.0f },     { 1.5f, 1.0f },     { 1.0f, 1.0f },      { 0.5f, 0.67f },
        { 0.5f, 1.0f },     { 0.5f, 1.5f },     { 0.25f, 0.67f },    { 0.25f, 1.0f },
        { 0.25f, 1.5f },    { 0.125f, 0.67f },  { 0.125f, 1.0f },    { 0.125f, 1.5f },
        { 0.0625f, 0.67f }, { 0.0625f, 1.0f },  { 0.0625f, 1.5f },   { 0.03125f, 0.67f },
        { 0.03125f, 1.0f }, { 0.03125f, 1.5f },
    };

    float flushTiny (float x) noexcept
    {
        return ((double) x >= -1.0e-8 && (double) x <= 1.0e-8) ? 0.0f : x;
    }
}

QvLfoUnit::QvLfoUnit()
{
    lfoPhaseValue = 0.0;

    for (int i = 0; i < tableLength; ++i)
    {
        const float fi = (float) i;
        waveTables[0][(size_t) i] = 0.46f - 0.5f * std::cos (6.2831855f * fi / 2047.0f) + 0.04f * std::cos (12.566371f * fi / 2047.0f);
        const float u = fi * 0.0009765625f;
        waveTables[1][(size_t) i] = u <= 1.0f ? u : 2.0f - u;
        waveTables[2][(size_t) i] = fi * 0.00048828125f;
        waveTables[3][(size_t) i] = 1.0f - fi * 0.00048828125f;
        waveTables[4][(size_t) i] = i < 1024 ? 1.0f : 0.0f;
    }

    updateRate();
    startTimer (40);
}

QvLfoUnit::~QvLfoUnit()
{
    stopTimer();
}

void QvLfoUnit::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate > 0.0f ? newSampleRate : 44100.0f;
    updateRate();
}

void QvLfoUnit::setBpm (float newBpm)
{
    if (! (newBpm > 0.0f))
        return;

    bpm = newBpm;
    updateRate();
}

void QvLfoUnit::setRate (float v)
{
    rate = v;
    if (syncOn)
        syncType = juce::jlimit (0, numSyncRates - 1, (int) (21.0f * v));
    updateRate();
}

void QvLfoUnit::setSyncOn (bool on)
{
    syncOn = on;
    if (on)
        syncType = juce::jlimit (0, numSyncRates - 1, (int) (21.0f * rate));
    updateRate();
}

void QvLfoUnit::setPhaseOffset (float v)
{
    phaseOffset = 0.99f * juce::jlimit (0.0f, 1.0f, v);
}

void QvLfoUnit::setWave (int w)
{
    wave = juce::jlimit (0, numWaves - 1, w);
}

float QvLfoUnit::getSyncRate (int type) const noexcept
{
    if (type < 0 || type >= numSyncRates)
        return 0.0f;

    const auto& entry = lfoSyncRates[type];
    const float cycleSeconds = 60.0f / bpm * 4.0f * entry.bars;
    return 1.0f / cycleSeconds * entry.factor;
}

void QvLfoUnit::updateRate() noexcept
{
    const auto& entry = lfoSyncRates[juce::jlimit (0, numSyncRates - 1, syncType)];
    cyclesPerBeat = (double) entry.factor / (4.0 * (double) entry.bars);

    // The free rate is 0.1 * 200^rate Hz.
    phaseIncrement = syncOn ? cyclesPerBeat * (double) bpm / (60.0 * (double) sampleRate)
                            : (double) lfoRateHz (rate) / (double) sampleRate;
}

void QvLfoUnit::process (float* out, int n, bool alignToSong, double ppq) noexcept
{
    if (syncOn && alignToSong)
    {
        const double cycles = cyclesPerBeat * ppq;
        phase = cycles - std::floor (cycles);
    }

    // Whatever went wrong upstream, a broken phase or output would be carried
    // on for good: they start again from 0 instead.
    if (! (phase >= 0.0 && phase <= 1.0))
        phase = 0.0;
    if (! std::isfinite (output))
        output = 0.0f;

    double shownPhase = 0.0;

    if (wave != randomWave)
    {
        const float* table = waveTables[(size_t) wave].data();

        for (int i = 0; i < n; ++i)
        {
            phase += phaseIncrement;
            if (phase >= 1.0)
                phase -= std::floor (phase);

            // phase and offset both lie in [0, 1): one subtraction wraps
            // their sum, and truncation is the floor of the table position.
            const double q = phase + (double) phaseOffset;
            const double p = q >= 1.0 ? q - 1.0 : q;
            const double x = (double) tableLength * p;
            const int k = juce::jlimit (0, tableLength - 1, (int) x);
            const float fr = (float) (x - (double) k);
            const float w = table[k] * (1.0f - fr) + table[k + 1] * fr;

            output = flushTiny ((39.0f * output + w) * 0.025f);
            out[i] = output;
            shownPhase = p;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            phase += phaseIncrement;
            if (phase > 1.0)
            {
                phase -= std::floor (phase);
                heldRandom = random.nextFloat() * 0.5f + 0.5f;
            }

            output = flushTiny ((19.0f * output + heldRandom) * 0.05f);
            out[i] = output;
        }

        shownPhase = phase;
    }

    if (displayDue.exchange (false, std::memory_order_relaxed))
    {
        publishedPhase.publish (shownPhase);
        publishedOutput.publish ((double) output);
    }
}

void QvLfoUnit::timerCallback()
{
    publishedOutput.moveTo (lfoRandomValue);
    publishedPhase.moveTo (lfoPhaseValue);
    displayDue.store (true, std::memory_order_relaxed);
}
