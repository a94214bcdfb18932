/*
 * Generates the two modulation signals the other stages read, each from an LFO, an envelope
 * follower, a step sequencer or a grid sequencer, followed by a one-pole smoother. Parameter
 * values wait in a mailbox under a slot number until beginTick applies them, after it has read
 * tempo and song position, so all parts of a tick share one reading. An LFO that nothing hears
 * only advances its phase; catchUp later runs the latest stretch again, so its smoother and last
 * value are right before it is heard or altered. After each non-empty block the value range of a
 * held source or a running sequencer is published in one atomic word per source.
 */
#include "engine/QvEcho3_ModSigGenProc.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Settings of one source, in mailbox slot order.
    enum Setting
    {
        // The order matters: applySetting tests lfoWave to lfoPhase as one range, so an LFO
        // setting placed outside it would change without the catch-up it needs.
        onOff, typeMenu, smooth,
        lfoWave, lfoRate, lfoRateSync, lfoPhase,
        envAttack, envRelease, envGain,
        stepDirection, stepSpeed, stepSize, stepValue1,
        // The explicit starts leave room for the sixteen step values and sixteen grid cells. With
        // stepValue1 at 13, gridDirection is 29, gridCell1 is 34 and settingsPerSource is 50.
        gridDirection = stepValue1 + 16, gridSpeed, gridSize, gridOnValue, gridOffValue, gridCell1,
        settingsPerSource = gridCell1 + 16
    };

    // Maps each parameter identifier to source index * slotsPerSource + setting, which
    // applySetting takes apart again. With 50 slots per source, "mod_lfo2_rate" gets 50 + 4 = 54.
    QvParamRoutes<> buildRoutes (int slotsPerSource)
    {
        QvParamRoutes<> slots;

        for (int s = 0; s < 2; ++s)
        {
            const juce::String n (s + 1);
            const int base = s * slotsPerSource;
            const std::pair<juce::String, int> named[] = {
                { "mod_onoff" + n, onOff },                  { "mod_typemenu" + n, typeMenu },
                { "mod_smooth" + n, smooth },                { "mod_lfo" + n + "_wave", lfoWave },
                { "mod_lfo" + n + "_rate", lfoRate },        { "mod_lfo" + n + "_ratesync", lfoRateSync },
                { "mod_lfo" + n + "_phase", lfoPhase },      { "mod_env" + n + "_atk", envAttack },
                { "mod_env" + n + "_rel", envRelease },      { "mod_env" + n + "_gain", envGain },
                { "mod_stepseq" + n + "_dir", stepDirection }, { "mod_stepseq" + n + "_spd", stepSpeed },
                { "mod_stepseq" + n + "_size", stepSize },   { "mod_gridseq" + n + "_dir", gridDirection },
                { "mod_gridseq" + n + "_spd", gridSpeed },   { "mod_gridseq" + n + "_size", gridSize },
                { "mod_gridseq" + n + "_onval", gridOnValue }, { "mod_gridseq" + n + "_offval", gridOffValue },
            };

            for (const auto& [id, setting] : named)
                slots.add (id, base + setting);

            // The steps and cells take sixteen consecutive slots each, which lets applySetting
            // derive the step index by subtraction instead of needing a case for each.
            slots.addNumbered ("mod_stepseq" + n + "_step", 16, base + stepValue1);
            slots.addNumbered ("mod_gridseq" + n + "_step", 16, base + gridCell1);
        }

        return slots;
    }

    // Keeps the source smoothing's state away from denormals.
    constexpr double smoothingOffset = 1.0e-25;

    // Stepped settings arrive as plain values; they are limited before any
    // conversion to an integer so that a wild value cannot overflow it.
    int integerPart (float v) noexcept  { return (int) juce::jlimit (-64.0f, 64.0f, v); }
    // Rounds, whereas integerPart cuts towards zero: 2.9 becomes 3 here and 2 there. Swapping the
    // two would shift which choice a value selects.
    int nearestInteger (float v) noexcept { return (int) std::lround (juce::jlimit (-64.0f, 64.0f, v)); }
}

QvEcho3_ModSigGenProc::QvEcho3_ModSigGenProc()
    : routes (buildRoutes (slotsPerSource))
{
    // The enum is known only here, while the class fixes slotsPerSource. If they differed, the
    // division and remainder in applySetting would assign slots to the wrong source or setting.
    static_assert (settingsPerSource == slotsPerSource);

    updateSampleRate();
    initialise();
}

QvEcho3_ModSigGenProc::~QvEcho3_ModSigGenProc() = default;

void QvEcho3_ModSigGenProc::initialise()
{
    prepareSources();
}

void QvEcho3_ModSigGenProc::prepareSources()
{
    // Has to come before the setters below: the LFOs and smoothers still hold their old rates and
    // coefficients, and a skipped stretch must be run again with those.
    catchUpAll();

    for (auto& src : sources)
    {
        src.lfo.setSampleRate (sampleRate);
        src.envelope.setSampleRate (sampleRate);
        src.stepSeq.setSampleRate (sampleRate);
        src.gridSeq.setSampleRate (sampleRate);
        // The smoothing starts from zero after a rate change, and its coefficient is worked out
        // anew because the same cutoff needs a different one at another rate.
        src.smoother.state = 0.0;
        src.smoother.setCutoff (src.smoother.cutoff, sampleRate);
    }
}

void QvEcho3_ModSigGenProc::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A repeated prepare at the same rate leaves the sources running as they are; only a new,
    // positive rate resets the smoothing.
    if (newSampleRate > 0.0 && newSampleRate != (double) sampleRate)
    {
        sampleRate = (float) newSampleRate;
        prepareSources();
    }

    maxBlockSize = maximumExpectedSamplesPerBlock;
}

// Turns the smoothing amount into a cutoff that falls as the amount rises: 0 gives 19, 0.5 gives
// 10 and 1 gives 1. The exponent 1.1 flattens the curve slightly around the middle, so 0.25 gives
// about 14.2 rather than 14.5.
float QvEcho3_ModSigGenProc::smoothingCutoffFor (float v) noexcept
{
    v = juce::jlimit (0.0f, 1.0f, v);
    float s = 0.0f;
    if (v < 0.5f)
        s = -std::pow (1.0f - 2.0f * v, 1.1f);
    else if (v > 0.5f)
        s = std::pow (2.0f * v - 1.0f, 1.1f);
    return 10.0f - 9.0f * s;
}

void QvEcho3_ModSigGenProc::parameterChanged (const juce::String& parameterID, float value)
{
    // Limiting does not remove a NaN, because each comparison with it is false, and it would then
    // reach the integer conversions. Non-finite values therefore stop here, and the setting keeps
    // its previous value.
    if (! std::isfinite (value))
        return;

    if (const int* slot = routes.find (parameterID))
        settings.post (*slot, value);
}

// Splits the slot back into source and setting: slot 54 with 50 slots per source is source index
// 1, setting 4, the LFO rate. Called for the values taken from the mailbox at the start of a tick.
void QvEcho3_ModSigGenProc::applySetting (int slot, float v) noexcept
{
    auto& src = sources[(size_t) (slot / slotsPerSource)];
    const int setting = slot % slotsPerSource;

    if (setting >= stepValue1 && setting < stepValue1 + 16)
        return src.stepSeq.setStepValue (setting - stepValue1, juce::jlimit (0.0f, 1.0f, v));

    if (setting >= gridCell1 && setting < gridCell1 + 16)
        return src.gridSeq.setCell (setting - gridCell1, v > 0.0f);

    // A stretch run again must run with the settings it had.
    if (setting == smooth || (setting >= lfoWave && setting <= lfoPhase))
        catchUp (src);

    switch (setting)
    {
        // Neither the switch nor the type needs a catch-up here: once the source is off or no
        // longer an LFO, canStayUnheard refuses it and generateModSignals catches it up before
        // going on.
        case onOff:         src.on = v > 0.0f; break;
        case typeMenu:      src.type = nearestInteger (v); break;
        case smooth:
            src.smoother.setCutoff (smoothingCutoffFor (v), sampleRate);
            break;
        case lfoWave:       src.lfo.setWave (integerPart (v)); break;
        case lfoRate:       src.lfo.setRate (juce::jlimit (0.0f, 1.0f, v)); break;
        case lfoRateSync:   src.lfo.setSyncOn (v > 0.0f); break;
        case lfoPhase:      src.lfo.setPhaseOffset (juce::jlimit (0.0f, 1.0f, v)); break;
        case envAttack:     src.envelope.setAttack (juce::jlimit (0.0f, 1.0f, v)); break;
        case envRelease:    src.envelope.setRelease (juce::jlimit (0.0f, 1.0f, v)); break;
        case envGain:       src.envelope.setGain (juce::jlimit (0.0f, 1.0f, v)); break;
        case stepDirection: src.stepSeq.setDirection (integerPart (v)); break;
        case stepSpeed:     src.stepSeq.setSpeed (nearestInteger (v)); break;
        // The parameter counts from the smallest size, so 0 means 2 steps and 6 means 8. The grid
        // size below works the same way.
        case stepSize:      src.stepSeq.setSize (integerPart (v) + 2); break;
        case gridDirection: src.gridSeq.setDirection (integerPart (v)); break;
        case gridSpeed:     src.gridSeq.setSpeed (nearestInteger (v)); break;
        case gridSize:      src.gridSeq.setSize (integerPart (v) + 2); break;
        case gridOnValue:   src.gridSeq.setOnValue (juce::jlimit (0.0f, 1.0f, v)); break;
        case gridOffValue:  src.gridSeq.setOffValue (juce::jlimit (0.0f, 1.0f, v)); break;
        default: break;
    }
}

// Reads the play head and then applies the waiting settings. When no usable tempo is reported, the
// previous one stays in force for the LFOs, while hostPlaying and alignToSong remain false for the
// whole tick.
void QvEcho3_ModSigGenProc::beginTick() noexcept
{
    // The play head is valid for this tick only. A tempo outside the range a
    // host can mean is ignored like a missing one, which also stops the
    // sequencers: derived from it, the rates would overflow or stall.
    hostPlaying = false;
    alignToSong = false;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const double hostBpm = position->getBpm().orFallback (0.0); isUsableHostBpm (hostBpm))
            {
                if (hostBpm != hostTempo)
                {
                    // The skipped stretch ran at the old tempo, so it is run again before the LFOs
                    // learn the new one. Afterwards it would be generated at the wrong rate.
                    catchUpAll();
                    hostTempo = hostBpm;
                    bpm = (float) hostBpm;
                    for (auto& src : sources)
                    {
                        src.lfo.setBpm (hostTempo);
                        src.stepSeq.setBpm (bpm);
                        src.gridSeq.setBpm (bpm);
                    }
                }

                hostPlaying = position->getIsPlaying();

                // Without a song position the synced sources run on from
                // where they were rather than jumping to the start.
                if (const auto ppq = position->getPpqPosition(); hostPlaying && ppq && std::isfinite (*ppq))
                {
                    alignToSong = true;
                    songPosition = *ppq;
                }
            }

    // Later parts of the tick do not come through here, so a setting posted in the middle of a
    // tick waits for the next one.
    settings.take ([this] (int slot, float value) { applySetting (slot, value); });
}

// Works in a fixed order: start the tick if this is its first part, decide which sources may stay
// unheard and catch up the rest, generate, smooth, publish. An empty block still starts the tick
// and reports the switches, but writes no samples and publishes nothing.
void QvEcho3_ModSigGenProc::generateModSignals (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& modSignals,
                                                int numSamples, bool& mod1On, bool& mod2On)
{
    if (! tickPart.continuesTick())
        beginTick();

    mod1On = sources[0].on;
    mod2On = sources[1].on;

    const float* left = input.getReadPointer (0);
    // With a mono input this picks channel 0 again, so the envelope follower gets the same signal
    // on both sides.
    const float* right = input.getReadPointer (juce::jmin (1, input.getNumChannels() - 1));

    // Two LFOs run through one pass, their chains overlapping; each source
    // then goes on as it would have. Later parts of a tick continue the
    // first one.
    auto& first = sources[0];
    auto& second = sources[1];
    // The song position belongs to the tick's first sample. A part that starts 200 samples in
    // would be pulled back by 200 if it were aligned again.
    const bool align = alignToSong && ! tickPart.continuesTick();
    bool unheard[numSources];
    for (int s = 0; s < numSources; ++s)
    {
        auto& src = sources[(size_t) s];
        unheard[s] = numSamples > 0 && canStayUnheard (src, s, align);
        if (! unheard[s])
            catchUp (src);
    }

    // Both must be heard LFOs. The pair writes straight into the two channels, and generateSource
    // is then told not to run the LFOs a second time.
    const bool lfoPair = numSamples > 0 && first.on && second.on && first.type == lfoSource && second.type == lfoSource
                      && ! unheard[0] && ! unheard[1];
    if (lfoPair)
        QvLfoUnit::processPair (first.lfo, modSignals.getWritePointer (0), second.lfo, modSignals.getWritePointer (1),
                                numSamples, align, songPosition);

    if (numSamples <= 0)
        return;

    // Each written channel is smoothed; two of them in one pass.
    float* x[numSources] = { modSignals.getWritePointer (0), modSignals.getWritePointer (1) };
    // True where a channel holds freshly generated values. Only those are smoothed; a silent or
    // held channel leaves the smoother's state where it was, ready to continue from there.
    bool written[numSources];
    float generatedLow[numSources] {}, generatedHigh[numSources] {};
    // Notes the phase before the advance below, since a checkpoint pairs the phase with the
    // samples elapsed up to the start of this block.
    for (int s = 0; s < numSources; ++s)
        if (unheard[s])
            beginUnheardBlock (sources[(size_t) s]);

    if (unheard[0] && unheard[1])
        QvLfoUnit::advancePhaseOnlyPair (first.lfo, second.lfo, numSamples);
    else if (unheard[0] || unheard[1])
        sources[unheard[0] ? 0 : 1].lfo.advancePhaseOnly (numSamples);

    for (int s = 0; s < numSources; ++s)
    {
        if (unheard[s])
        {
            // Nothing reads the channel; it holds the source's last value.
            auto& src = sources[(size_t) s];
            src.unheard.elapsed += numSamples;
            juce::FloatVectorOperations::fill (x[s], src.lastOutput, numSamples);
            written[s] = false;
        }
        else
        {
            written[s] = generateSource (sources[(size_t) s], left, right, x[s], numSamples, lfoPair);
            const int type = sources[(size_t) s].type;
            if (written[s] && (type == stepSeqSource || type == gridSeqSource))
            {
                // Measured before smoothing, because the smoother overwrites the channel in place.
                // The other types need no measurement: publishRange gives a range for them only
                // when they hold their value.
                const auto range = juce::FloatVectorOperations::findMinAndMax (x[s], numSamples);
                generatedLow[s] = range.getStart();
                generatedHigh[s] = range.getEnd();
            }
        }
    }

    if (written[0] && written[1])
        OnePoleLpSmoother::runPair (first.smoother, x[0], second.smoother, x[1], numSamples, smoothingOffset);

    for (int s = 0; s < numSources; ++s)
    {
        if (! written[s])
            continue;

        auto& src = sources[(size_t) s];
        // Two written channels were already smoothed together above; running one again would
        // filter it twice.
        if (! (written[0] && written[1]))
            src.smoother.run (x[s], numSamples, smoothingOffset);
        endSmoothedBlock (src, x[s], numSamples);
    }

    for (int s = 0; s < numSources; ++s)
        publishRange (s, unheard[s], written[s], generatedLow[s], generatedHigh[s]);
}

namespace
{
    // A range's ends in 28 bits each, the type and the held flag above them.
    constexpr std::uint64_t rangeSteps = (std::uint64_t { 1 } << 28) - 1;
}

// Packs the range into 64 bits: the high end in bits 0 to 27, the low end in 28 to 55, the held
// flag in 56 and the type plus one above that. The plus one keeps type 0 apart from the empty word
// 0, and types below 100 fit the seven bits left.
void QvEcho3_ModSigGenProc::publishRange (int index, bool unheardSource, bool written, float generatedLow,
                                          float generatedHigh) noexcept
{
    const auto& src = sources[(size_t) index];
    const bool sequencer = src.type == stepSeqSource || src.type == gridSeqSource;
    // Only a switched-on source that held its value (an LFO nothing heard
    // runs on unseen) or a running sequencer has a range worth giving.
    const bool held = src.on && ! unheardSource && ! written;
    // The smoothed output lags behind the generated values, so its last value widens the range.
    // Generated values from 0.2 to 0.6 with a last output of 0.7 give 0.2 to 0.7.
    float low = src.lastOutput, high = src.lastOutput;
    if (src.on && written && sequencer)
    {
        low = std::min (low, generatedLow);
        high = std::max (high, generatedHigh);
    }

    std::uint64_t word = 0;
    if ((held || (src.on && written && sequencer)) && src.type >= 0 && src.type < 100
        && std::isfinite (low) && std::isfinite (high))
    {
        // Rounded outwards: the published range holds every value it stands for.
        const auto below = (std::uint64_t) std::floor ((double) std::clamp (low, 0.0f, 1.0f) * (double) rangeSteps);
        // For 0.5 the scaled value is 134217727.5, so the low end is stored as 134217727 and the
        // high end as 134217728.
        const auto above = (std::uint64_t) std::ceil ((double) std::clamp (high, 0.0f, 1.0f) * (double) rangeSteps);
        word = ((std::uint64_t) (src.type + 1) << 57) | ((std::uint64_t) (held ? 1 : 0) << 56) | (below << 28) | above;
    }
    // One store for the whole word means a reader cannot combine the low end of one block with the
    // high end of another. Nothing else is handed over with it, so relaxed order is enough.
    rangeHeard[(size_t) index].store (word, std::memory_order_relaxed);
}

// Unpacks what publishRange stored. The word 0 yields a default range, and an index out of bounds
// is limited to an existing source.
QvModSourceRange QvEcho3_ModSigGenProc::getSourceRange (int sourceIndex) const noexcept
{
    const auto word = rangeHeard[(size_t) juce::jlimit (0, numSources - 1, sourceIndex)].load (std::memory_order_relaxed);
    QvModSourceRange range;
    if (word == 0)
        return range;
    range.type = (int) (word >> 57) - 1;
    range.held = ((word >> 56) & 1) != 0;
    range.low = (double) ((word >> 28) & rangeSteps) / (double) rangeSteps;
    range.high = (double) (word & rangeSteps) / (double) rangeSteps;
    return range;
}

// Needs at least one sample. A non-finite state would feed back into each later sample of the
// recursive filter, so it restarts from 0. The last output is kept because held and unheard
// channels are filled with it.
void QvEcho3_ModSigGenProc::endSmoothedBlock (Source& src, const float* x, int numSamples) noexcept
{
    if (! std::isfinite (src.smoother.state))
        src.smoother.state = 0.0;
    src.lastOutput = std::isfinite (x[numSamples - 1]) ? x[numSamples - 1] : 0.0f;
}

// Fills the channel and returns whether it needs smoothing. A source that is off gives zeros; a
// stopped sequencer or an unknown type holds the last smoothed output, which must not pass through
// the smoother again.
bool QvEcho3_ModSigGenProc::generateSource (Source& src, const float* left, const float* right, float* x,
                                            int numSamples, bool lfoWritten) noexcept
{
    if (! src.on)
    {
        juce::FloatVectorOperations::clear (x, numSamples);
        return false;
    }

    // Later parts of a tick continue the first one.
    const bool startsTick = ! tickPart.continuesTick();
    const bool align = alignToSong && startsTick;
    bool written = true;

    switch (src.type)
    {
        case lfoSource:
            if (! lfoWritten)
                src.lfo.process (x, numSamples, align, songPosition);
            break;

        case envelopeSource:
            src.envelope.process (left, right, x, numSamples, startsTick);
            break;

        case stepSeqSource:
            // Stopping resets the sequencer at once, while the channel keeps its last output
            // instead of jumping.
            if (hostPlaying)
                src.stepSeq.process (x, numSamples, align, songPosition);
            else
                src.stepSeq.reset(), written = false;
            break;

        case gridSeqSource:
            if (hostPlaying)
                src.gridSeq.process (x, numSamples, align, songPosition);
            else
                src.gridSeq.reset(), written = false;
            break;

        default:
            written = false;
            break;
    }

    if (! written)
        juce::FloatVectorOperations::fill (x, src.lastOutput, numSamples);
    return written;
}

// Gives the number of past samples that must be run again to restore an unheard source, or 0 if it
// has to be generated all the time. The result is kept until the smoothing coefficient changes.
long long QvEcho3_ModSigGenProc::unheardWindow (Source& src) noexcept
{
    if (src.smoother.coefficient == src.windowCoefficient)
        return src.window;
    src.windowCoefficient = src.smoother.coefficient;

    // The source smoothing keeps 1 - 2g of its state per sample: 21 of its
    // time constants leave e^-21 (below 1e-9) of a difference; the LFO's own
    // smoothing (39/40 per sample) forgets in far fewer than the 1024 added.
    constexpr long long longestRunAgain = 32768;
    const double g = src.smoother.coefficient;
    // For g = 0.001 this is about 10500 + 1024 = 11524 samples. For g = 0.0003 it is about 36024,
    // above the limit, so such slow smoothing is never skipped. At 0.5 or more the factor 1 - 2g
    // is no longer positive and the estimate does not apply.
    const auto window = g > 0.0 && g < 0.5 ? (long long) std::ceil (21.0 / (2.0 * g)) + 1024 : 0;
    src.window = window <= longestRunAgain ? window : 0;
    return src.window;
}

// Skipping is allowed only where catchUp can repeat the stretch. It runs the LFO without song
// alignment, so an LFO that follows the song is generated as usual.
bool QvEcho3_ModSigGenProc::canStayUnheard (Source& src, int index, bool align) noexcept
{
    return ! heard[index] && src.on && src.type == lfoSource && src.lfo.hasTableWave()
        && ! src.lfo.followsSong (align) && unheardWindow (src) > 0;
}

// Keeps the phases from which catchUp can start. With a window of 8000 and blocks of 512,
// checkpoints fall at 0, 2048, 4096 and so on; the one at 0 goes at 10240, when 2048 lies 8192
// back, unless the array fills up earlier.
void QvEcho3_ModSigGenProc::beginUnheardBlock (Source& src) noexcept
{
    auto& u = src.unheard;
    const long long window = unheardWindow (src);

    if (! u.on)
    {
        u.on = true;
        u.elapsed = 0;
        u.count = 0;
    }

    // Phases are kept a quarter window apart; the oldest goes once the next
    // one lies a whole window back.
    if (u.count == 0 || u.elapsed - u.checkpoints[(size_t) u.count - 1].at >= window / 4)
    {
        // Makes room by dropping the oldest entry, so the write below stays inside the array.
        if (u.count == Unheard::maxCheckpoints)
        {
            std::move (u.checkpoints.begin() + 1, u.checkpoints.end(), u.checkpoints.begin());
            --u.count;
        }
        u.checkpoints[(size_t) u.count++] = { src.lfo.getPhase(), u.elapsed };
    }
    // Stops at one entry, since catchUp needs a starting point. Testing the second entry ensures
    // that what remains still reaches a whole window back.
    while (u.count >= 2 && u.elapsed - u.checkpoints[1].at >= window)
    {
        std::move (u.checkpoints.begin() + 1, u.checkpoints.begin() + u.count, u.checkpoints.begin());
        --u.count;
    }

}

// Restores an unheard source by running its LFO and smoother again from the oldest checkpoint. If
// that is the start of the stretch, the smoother continues from its true state; otherwise its
// outdated state fades within the window. Does nothing for a source that is not in an unheard
// stretch, so repeated calls cost little.
void QvEcho3_ModSigGenProc::catchUp (Source& src) noexcept
{
    auto& u = src.unheard;
    if (! u.on)
        return;

    u.on = false;
    if (u.count == 0)
        return;

    const auto& from = u.checkpoints[0];
    long long remaining = u.elapsed - from.at;
    src.lfo.rewindPhase (from.phase);

    // The samples themselves are thrown away; only the LFO, the smoother state and the last output
    // matter. The buffer must not be empty, or the loop below would make no progress.
    float* scratch = catchUpScratch.data();
    const auto capacity = (long long) catchUpScratch.size();
    while (remaining > 0)
    {
        const int n = (int) std::min (remaining, capacity);
        src.lfo.process (scratch, n, false, 0.0);
        src.smoother.run (scratch, n, smoothingOffset);
        endSmoothedBlock (src, scratch, n);
        remaining -= n;
    }
}

// For changes that touch both sources at once, such as tempo or sample rate. It has to be called
// before the new value is set.
void QvEcho3_ModSigGenProc::catchUpAll() noexcept
{
    for (auto& src : sources)
        catchUp (src);
}
