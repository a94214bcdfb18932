#pragma once

#include "engine/QvEnvFollowerUnit.h"
#include "engine/QvFxProcessorBase.h"
#include "engine/QvGridSeqUnit2.h"
#include "engine/QvLfoUnit.h"
#include "engine/QvOnePoleCores.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvParamRoutes.h"
#include "engine/QvStepSeqUnit2.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Where a modulation source may stand from now on, as the audio thread last
// found it (see QvEcho3_ModSigGenProc::getSourceRange): a held source keeps
// its value, a running sequencer stays within [low, high] until a step it
// has not played yet. type: the source type it holds for; -1 when nothing
// is known (the source is off, or an LFO or envelope runs).
struct QvModSourceRange
{
    int type = -1;
    bool held = false;
    double low = 0.0, high = 1.0;
};

// The modulation stage: turns the two modulation sources into the two control
// signals of a block. Each source owns one generator of every kind, a
// smoothing low-pass, an on switch and a type selector; once per block the
// selected generator of each switched-on source writes its channel, which is
// then smoothed. A switched-off source gives zeros and keeps its smoothing
// state; a source with no generator to run (types 4 and 5, or a sequencer
// while the host is stopped) holds its last smoothed value.
//
// The engine hands the stage each tick, in parts wherever the host's blocks
// end: the first part takes the settings, the tempo and the song position,
// and later parts run on from where the one before ended, so the parts give
// what one call for the whole tick would.
//
// parameterChanged may run on any thread during processing: it only posts
// values, which the audio thread takes over at the start of its next tick.
//
// Each generator publishes what the modulation panels show; the shell's
// display hand-over takes it on the message thread (getLfo and the others).
class QvEcho3_ModSigGenProc : public QvFxProcessorBase
{
public:
    static constexpr int numSources = 2;
    enum SourceType { lfoSource, envelopeSource, stepSeqSource, gridSeqSource };

    QvEcho3_ModSigGenProc();
    ~QvEcho3_ModSigGenProc() override;

    void initialise() override;
    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void reset() override {}
    void parameterChanged (const juce::String& parameterID, float value) override;
    const QvParamRoutes<>& getParameterRoutes() const noexcept { return routes; }

    // Audio thread. Reads channels 0 and 1 of input as the host delivered
    // them; modSignals holds two channels of at least numSamples.
    void generateModSignals (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& modSignals,
                             int numSamples, bool& mod1On, bool& mod2On);

    // Audio thread, before generateModSignals: whether anything will listen
    // to each source in this tick. An LFO source nothing listens to
    // runs only its phase (see Unheard); both are listened to unless told.
    void setSourcesHeard (bool first, bool second) noexcept { heard[0] = first; heard[1] = second; }

    // The generators and settings as the audio thread last took them over.
    QvLfoUnit& getLfo (int sourceIndex) noexcept                { return source (sourceIndex).lfo; }
    QvEnvFollowerUnit& getEnvFollower (int sourceIndex) noexcept { return source (sourceIndex).envelope; }
    QvStepSeqUnit2& getStepSeq (int sourceIndex) noexcept       { return source (sourceIndex).stepSeq; }
    QvGridSeqUnit2& getGridSeq (int sourceIndex) noexcept       { return source (sourceIndex).gridSeq; }
    float getSmoothingCutoff (int sourceIndex) noexcept         { return source (sourceIndex).smoother.cutoff; }
    float getTempo() const noexcept                             { return bpm; }

    // Any thread: where source sourceIndex stood at the end of the last
    // block. A held source (a sequencer while the host is stopped, a type
    // with no generator) gives its value as low and high; a running
    // sequencer the range its output and its generator took in that block,
    // which its smoothing cannot leave before a step of other value begins.
    // Rounded outwards, so the range always holds the value.
    QvModSourceRange getSourceRange (int sourceIndex) const noexcept;

    // Cut-off in Hz of a Smooth value: 19 Hz at 0, 10 Hz at 0.5, 1 Hz at 1.
    static float smoothingCutoffFor (float v) noexcept;

private:
    static constexpr int slotsPerSource = 50;

    // An LFO source that nothing listens to runs only its phase, which is
    // exact; its output smoothing and the source's smoothing stand still.
    // When something listens again, the stretch since a kept phase at least
    // `window` samples back runs again in full, from the standing states:
    // both smoothings forget where they started within that window (to
    // below 1e-9), so the source goes on as if it had run all along. Within
    // a first window after it stopped, the run is exactly the one skipped.
    struct Unheard
    {
        struct Checkpoint { double phase; long long at; };
        static constexpr int maxCheckpoints = 8;

        bool on = false;
        long long elapsed = 0;   // samples since it stopped
        int count = 0;
        std::array<Checkpoint, maxCheckpoints> checkpoints {};
    };

    struct Source
    {
        QvLfoUnit lfo;
        QvEnvFollowerUnit envelope;
        QvStepSeqUnit2 stepSeq;
        QvGridSeqUnit2 gridSeq;
        // Its cut-off is kept across sample-rate changes; only the coefficient is recomputed.
        OnePoleLpSmoother smoother { 5.0f };
        bool on = true;
        int type = lfoSource;
        // The last smoothed value, which a held channel keeps.
        float lastOutput = 0.0f;
        Unheard unheard;
        // unheardWindow of the smoothing coefficient it was worked out for.
        double windowCoefficient = -1.0;
        long long window = 0;
    };

    Source& source (int index) noexcept { return sources[(size_t) juce::jlimit (0, numSources - 1, index)]; }

    void prepareSources();
    void applySetting (int slot, float value) noexcept;
    void beginTick() noexcept;
    // Writes a source's block to x, unsmoothed; false when it wrote zeros
    // (switched off) or held its last smoothed value, which is not smoothed
    // again. lfoWritten: an LFO source's block was already written to x.
    // The checks after a source's block is smoothed; its last value is kept.
    static void endSmoothedBlock (Source& src, const float* x, int numSamples) noexcept;
    bool generateSource (Source& src, const float* left, const float* right, float* x, int numSamples,
                         bool lfoWritten) noexcept;

    // The samples both smoothings need to forget a start that differs by up
    // to the whole range; 0 when that is too long to run again in one block.
    long long unheardWindow (Source& src) noexcept;
    bool canStayUnheard (Source& src, int index, bool align) noexcept;
    // Keeps the phase a stretch run again may start from; before the block's phase runs.
    void beginUnheardBlock (Source& src) noexcept;
    void catchUp (Source& src) noexcept;
    void catchUpAll() noexcept;

    std::array<Source, numSources> sources;
    // getSourceRange's word per source: one atomic, so a reader never mixes blocks.
    std::array<std::atomic<std::uint64_t>, numSources> rangeHeard { { 0, 0 } };
    void publishRange (int index, bool unheardSource, bool written, float generatedLow, float generatedHigh) noexcept;
    bool heard[numSources] = { true, true };
    std::vector<float> catchUpScratch = std::vector<float> (512);

    // The transport as the first part of the current tick found it.
    bool hostPlaying = false;
    bool alignToSong = false; // playing with a song position, on the first part only
    double songPosition = 0.0;
    double hostTempo = 120.0; // as reported; bpm is its float for the sequencers

    QvParamRoutes<> routes;
    QvParamMailbox<numSources * slotsPerSource> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_ModSigGenProc)
};
