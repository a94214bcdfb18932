#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

struct QvDelayLoopState;
struct QvModSourceRange;

// What runs of the Comb's core found for the settings the effect slots hold:
// a sweep fast enough to scatter the comb's ringing is not summed up by a
// law, and the tail there comes from a run (see qvTailSeconds). A run
// allocates and takes milliseconds, so the message thread makes it
// (refresh, from a timer, once the settings have held for a few calls);
// any thread reads what it found.
class QvTailRuns
{
public:
    // Message thread only.
    // tempo and inputGainHeard as for qvTailSeconds.
    void refresh (const std::function<float (const char*)>& plainValue, float tempo, double sampleRate, float inputGainHeard = 0.0f);

    // The run's seconds for the settings behind `key`, or -1 when there is
    // none yet. Any thread; allocates nothing.
    double secondsFor (std::uint64_t key) const noexcept;

    // Calls to refresh the settings must hold through before a run: a knob
    // being turned runs the core once it stops.
    static constexpr int callsHeldBeforeRun = 10;

private:
    struct Entry
    {
        std::atomic<std::uint64_t> key { 0 };
        std::atomic<double> seconds { 0.0 };
    };
    Entry entries[2];   // one per slot
    std::uint64_t seen[2] {};
    int heldFor[2] {};
};

// How long the plug-in may go on sounding after its input falls silent, in
// seconds, until its output is below -60 dBFS: infinite where the delay's
// feedback sustains (a loop gain of 1 or more, or PM's hold of a copy that
// sounds). Worked out from
// the settings (but for a Comb swept fast, whose figure a run of its core
// gave), and on the safe side: each loop is taken at
// its longest pass and its largest gain (modulation at its peak, the feedback
// filters at the frequency they pass best), the make-up gains and what an
// engine sums at its output raise the level the tail starts from, and the
// stages in series add their tails.
//
// plainValue gives a parameter's plain value by identifier, as the stages
// receive it; tempo is the host tempo the synced times follow; sampleRate
// the rate the filters run at (44100 Hz if not known yet); runs, where
// given, what the Comb's runs found (without them, or before a run for the
// settings, a Comb swept fast is taken at the law of a slow sweep, longer).
// Reads only, allocates nothing: for any thread.
//
// loopNow, where given, is where the delay's loop stood at its last tick
// (QvEcho3_DelayModeMainProc::getLoopState): while it still glides from a
// longer time or its feedback falls from more than the settings give, the
// tail covers what it plays until it has left them; and what it found of
// PM's hold decides whether the hold plays anything above -60 dBFS (without
// it, a hold is taken to).
//
// sourcesNow, where given, is where both modulation sources stood at the
// last block (QvEcho3_ModSigGenProc::getSourceRange): a source that holds
// its value (a sequencer while the host is stopped) is taken where it holds,
// a running sequencer within its steps and where it stood; without it, or
// for the LFO's random wave, a source with no cycle may stand anywhere.
//
// inputGainHeard, where given, is the most gain the input stage has run
// sound through since the lines were last emptied
// (QvEcho3_InProc::getGainHeard): the tail starts from that or from what
// the input stage's knobs give now, whichever is more; an input at most at
// full scale is assumed either way.
double qvTailSeconds (const std::function<float (const char*)>& plainValue, float tempo, double sampleRate,
                      const QvTailRuns* runs = nullptr, const QvDelayLoopState* loopNow = nullptr,
                      const QvModSourceRange* sourcesNow = nullptr, float inputGainHeard = 0.0f);
