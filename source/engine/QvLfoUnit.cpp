/*
 * Fills five wave tables once, then plays one of them, or a held random value, as a smoothed
 * control signal. The rate, tempo, sync and sample-rate setters all end in updateRate, which
 * reduces them to one phase increment per sample. A block opens with startBlock, which settles
 * phase and output, and closes with endBlock, which hands them to the display on request. Table
 * waves go through TableRun, which works on copies of phase and output and has to write them back.
 */
#include "engine/QvLfoUnit.h"
#include "engine/QvFastMath.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvParamCurves.h"
#include "engine/QvSongPhase.h"

#include <cmath>

namespace
{
    struct SyncRate
    {
        // Length of a cycle in bars of four quarter notes; factor then multiplies the frequency,
        // so 1.5 gives three cycles in the time of two.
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
}

QvLfoUnit::QvLfoUnit()
{
    // Fills tableLength entries only; the two spare ones stay 0, and interpolation from the last
    // entry reads the first of them.
    for (int w = 0; w < (int) waveTables.size(); ++w)
        for (int i = 0; i < tableLength; ++i)
            waveTables[(size_t) w][(size_t) i] = tableValueAt (w, i);

    updateRate();
}

float QvLfoUnit::tableValueAt (int wave, int i) noexcept
{
    const float fi = (float) i;
    switch (wave)
    {
        // Dividing by 2047 puts 0 at both ends (0.46 - 0.5 + 0.04); the middle comes close to 1.
        case 0:  return 0.46f - 0.5f * std::cos (6.2831855f * fi / 2047.0f) + 0.04f * std::cos (12.566371f * fi / 2047.0f);
        // The factor is 1/1024: u climbs to 1 at entry 1024, then folds back down towards 0.
        case 1:  { const float u = fi * 0.0009765625f; return u <= 1.0f ? u : 2.0f - u; }
        case 2:  return fi * 0.00048828125f;
        case 3:  return 1.0f - fi * 0.00048828125f;
        default: return i < 1024 ? 1.0f : 0.0f;
    }
}

double QvLfoUnit::cyclesPerBeatFor (int type) noexcept
{
    // Entry 11 (0.25 bars, factor 1) gives 1 / (4 x 0.25) = 1 cycle per quarter note; entry 10
    // gives 0.67.
    const auto& entry = lfoSyncRates[juce::jlimit (0, numSyncRates - 1, type)];
    return (double) entry.factor / (4.0 * (double) entry.bars);
}

void QvLfoUnit::setSampleRate (float newSampleRate)
{
    // Zero, negative and NaN rates fall back to 44100, since updateRate divides by this.
    sampleRate = newSampleRate > 0.0f ? newSampleRate : 44100.0f;
    updateRate();
}

void QvLfoUnit::setBpm (double newBpm)
{
    // Written as a negation so that NaN is refused too; the last good tempo stays in force.
    if (! (newBpm > 0.0))
        return;

    songBpm = newBpm;
    bpm = (float) newBpm;
    updateRate();
}

void QvLfoUnit::setRate (float v)
{
    rate = v;
    // While free, the synced entry is left alone; setSyncOn picks it from the current rate when
    // sync comes on.
    if (syncOn)
        syncType = syncTypeFor (v);
    updateRate();
}

void QvLfoUnit::setSyncOn (bool on)
{
    syncOn = on;
    if (on)
        syncType = syncTypeFor (rate);
    updateRate();
}

void QvLfoUnit::setPhaseOffset (float v)
{
    // The 0.99 keeps the offset below 1, which the single-subtraction wrap in tableValues relies
    // on.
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
    // At 120 bpm, 0.25 bars last 60 / 120 x 4 x 0.25 = 0.5 s, so 2 Hz before the factor.
    const float cycleSeconds = 60.0f / bpm * 4.0f * entry.bars;
    return 1.0f / cycleSeconds * entry.factor;
}

void QvLfoUnit::updateRate() noexcept
{
    cyclesPerBeat = cyclesPerBeatFor (syncType);

    // The free rate is 0.1 * 200^rate Hz.
    phaseIncrement = syncOn ? cyclesPerBeat * songBpm / (60.0 * (double) sampleRate)
                            : (double) lfoRateHz (rate) / (double) sampleRate;
}

void QvLfoUnit::startBlock (bool alignToSong, double ppq) noexcept
{
    // Comes before the range check, so a phase taken from the song is checked as well.
    if (syncOn && alignToSong)
        phase = qvPhaseFollowingSong (phase, cyclesPerBeat, ppq);

    // Whatever went wrong upstream, a broken phase or output would be carried
    // on for good: they start again from 0 instead.
    if (! (phase >= 0.0 && phase <= 1.0))
        phase = 0.0;
    if (! std::isfinite (output))
        output = 0.0f;
}

void QvLfoUnit::endBlock (double shownPhase) noexcept
{
    if (takeRaisedFlag (displayDue, std::memory_order_relaxed))
    {
        publishedPhase.publish (shownPhase);
        publishedOutput.publish ((double) output);
    }
}

// A table wave's running values, held in locals through a loop: as members,
// every store to the output could alias them, and the chain from one sample
// to the next would go through memory. A block runs in two passes: the
// phase and the table values first, then the output smoothing over them,
// whose chain from sample to sample is then all the second loop holds.
struct QvLfoUnit::TableRun
{
    explicit TableRun (QvLfoUnit& l) noexcept
        : lfo (l), table (l.waveTables[(size_t) l.wave].data()), increment (l.phaseIncrement),
          offset ((double) l.phaseOffset), ph (l.phase), y (l.output) {}

    void tableValues (float* out, int n) noexcept
    {
        // The phase steps before the lookup, so a block's first value lies one increment past the
        // previous block's last.
        double shown = shownPhase;
        for (int i = 0; i < n; ++i)
        {
            ph = nextPhase (ph, increment);

            // phase and offset both lie in [0, 1): one subtraction wraps
            // their sum, and truncation is the floor of the table position.
            const double q = ph + offset;
            const double p = q >= 1.0 ? q - 1.0 : q;
            const double x = (double) tableLength * p;
            // For p = 0.3, x is 614.4: k is 614 and fr 0.4, mixing 60 % of entry 614 with 40 % of
            // entry 615.
            const int k = juce::jlimit (0, tableLength - 1, (int) x);
            const float fr = (float) (x - (double) k);
            out[i] = table[k] * (1.0f - fr) + table[k + 1] * fr;
            shown = p;
        }
        shownPhase = shown;
    }

    // Moves 1/40 of the way to w per sample, whatever the sample rate: from 0 towards 1 it gives
    // 0.025, then about 0.0494.
    static float smoothStep (float y, float w) noexcept { return qvFlushTiny ((39.0f * y + w) * 0.025f); }

    void smooth (float* values, int n) noexcept
    {
        float state = y;
        for (int i = 0; i < n; ++i)
            values[i] = state = smoothStep (state, values[i]);
        y = state;
    }

    static void smoothPair (TableRun& a, float* valuesA, TableRun& b, float* valuesB, int n) noexcept
    {
        float stateA = a.y, stateB = b.y;
        for (int i = 0; i < n; ++i)
        {
            valuesA[i] = stateA = smoothStep (stateA, valuesA[i]);
            valuesB[i] = stateB = smoothStep (stateB, valuesB[i]);
        }
        a.y = stateA;
        b.y = stateB;
    }

    // Must follow the smoothing: until it runs, the oscillator still holds the phase and output
    // from the block's start, and endBlock publishes the output member.
    void finish() noexcept
    {
        lfo.phase = ph;
        lfo.output = y;
        lfo.endBlock (shownPhase);
    }

    QvLfoUnit& lfo;
    const float* table;
    const double increment, offset;
    double ph;
    float y;
    // Phase of the last sample with the offset included, as the display gets it.
    double shownPhase = 0.0;
};

void QvLfoUnit::process (float* out, int n, bool alignToSong, double ppq) noexcept
{
    startBlock (alignToSong, ppq);

    if (wave != randomWave)
    {
        TableRun run (*this);
        run.tableValues (out, n);
        run.smooth (out, n);
        run.finish();
        return;
    }

    float y = output;
    for (int i = 0; i < n; ++i)
    {
        phase += phaseIncrement;
        // A new value in 0.5 to 1 is drawn once per wrap and held until the next; before the first
        // wrap the held value is 0.
        if (phase > 1.0)
        {
            phase -= std::floor (phase);
            heldRandom = random.nextFloat() * 0.5f + 0.5f;
        }

        // Moves 1/20 of the way per sample, twice the step of the table waves, which rounds the
        // jumps between held values.
        y = qvFlushTiny ((19.0f * y + heldRandom) * 0.05f);
        out[i] = y;
    }

    output = y;
    endBlock (phase);
}

void QvLfoUnit::advancePhaseOnly (int n) noexcept
{
    startBlock (false, 0.0);

    // Adds the increment sample by sample: one addition of n times the increment would round
    // differently and part from what process() gives.
    double ph = phase;
    const double increment = phaseIncrement;
    for (int i = 0; i < n; ++i)
        ph = nextPhase (ph, increment);
    phase = ph;
    endPhaseOnlyBlock();
}

void QvLfoUnit::advancePhaseOnlyPair (QvLfoUnit& a, QvLfoUnit& b, int n) noexcept
{
    a.startBlock (false, 0.0);
    b.startBlock (false, 0.0);

    double phA = a.phase, phB = b.phase;
    const double incrementA = a.phaseIncrement, incrementB = b.phaseIncrement;
    for (int i = 0; i < n; ++i)
    {
        phA = nextPhase (phA, incrementA);
        phB = nextPhase (phB, incrementB);
    }
    a.phase = phA;
    b.phase = phB;
    a.endPhaseOnlyBlock();
    b.endPhaseOnlyBlock();
}

// Adds the offset as tableValues does, so the shown phase does not jump when a block is skipped
// this way; the output published is the one left standing.
void QvLfoUnit::endPhaseOnlyBlock() noexcept
{
    const double q = phase + (double) phaseOffset;
    endBlock (q >= 1.0 ? q - 1.0 : q);
}

void QvLfoUnit::processPair (QvLfoUnit& a, float* outA, QvLfoUnit& b, float* outB, int n, bool alignToSong,
                             double ppq) noexcept
{
    // The random wave has no table, so a TableRun for it would index past the five; one random
    // oscillator sends both down the single path.
    if (! a.hasTableWave() || ! b.hasTableWave())
    {
        a.process (outA, n, alignToSong, ppq);
        b.process (outB, n, alignToSong, ppq);
        return;
    }

    // Both have to be started before the runs are built, because a TableRun copies phase and
    // output in its constructor.
    a.startBlock (alignToSong, ppq);
    b.startBlock (alignToSong, ppq);
    TableRun runA (a), runB (b);
    runA.tableValues (outA, n);
    runB.tableValues (outB, n);
    TableRun::smoothPair (runA, outA, runB, outB, n);
    runA.finish();
    runB.finish();
}

QvLfoUnit::Display QvLfoUnit::takeDisplay() noexcept
{
    // Takes the old values before raising the flag, so the answer to this request is left for the
    // next call.
    Display display { publishedPhase.take(), publishedOutput.take() };
    displayDue.store (true, std::memory_order_relaxed);
    return display;
}
