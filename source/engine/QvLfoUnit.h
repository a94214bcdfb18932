#pragma once

#include "engine/QvEcho3_ModGenBase.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>
#include <optional>

// The low-frequency oscillator of one modulation source: a unipolar signal in
// one of five table shapes or a random sample-and-hold, free-running at 0.1 to
// 20 Hz or locked to the host tempo (and, while the host plays, to its song
// position). Publishes its phase and output for the LFO panel each time the
// display hand-over has taken the last ones.
class QvLfoUnit : public QvEcho3_ModGenBase
{
public:
    static constexpr int numSyncRates = 22;
    static constexpr int numWaves = 6;
    static constexpr int randomWave = 5;
    static constexpr int tableLength = 2048;

    QvLfoUnit();

    void setSampleRate (float newSampleRate) override;
    void reset() override {}

    void setBpm (double newBpm);
    void setRate (float v);
    void setSyncOn (bool on);
    void setPhaseOffset (float v);
    void setWave (int w);

    // Frequency in Hz of an entry of the tempo-sync table at the current
    // tempo; 0 for an index outside the table.
    float getSyncRate (int type) const noexcept;

    // Writes n values. A synced LFO takes its phase from ppq, the host's song
    // position in quarter notes, when alignToSong is set and its own phase
    // disagrees with it by more than rounding; otherwise, and when free, it
    // runs on from where the last call ended.
    void process (float* out, int n, bool alignToSong, double ppq) noexcept;

    // Both LFOs' blocks in one pass, so that their chains from one sample to
    // the next overlap; each writes exactly what its process would.
    static void processPair (QvLfoUnit& a, float* outA, QvLfoUnit& b, float* outB, int n, bool alignToSong,
                             double ppq) noexcept;

    bool hasTableWave() const noexcept { return wave != randomWave; }

    // A table wave's value at entry i of its table (wave 0 .. randomWave - 1).
    static float tableValueAt (int wave, int i) noexcept;

    // The entry of the tempo-sync table a Rate value picks, and its cycles
    // per quarter note.
    static int syncTypeFor (float rateValue) noexcept { return juce::jlimit (0, numSyncRates - 1, (int) (21.0f * rateValue)); }
    static double cyclesPerBeatFor (int syncType) noexcept;

    // What a table wave's run depends on besides its phase and output.
    struct TableSettings
    {
        double increment = 0.0;
        float offset = 0.0f;
        int wave = 0;
    };
    TableSettings getTableSettings() const noexcept { return { phaseIncrement, phaseOffset, wave }; }

    // Whether a block takes its phase from the song position instead of
    // running on from the last one.
    bool followsSong (bool alignToSong) const noexcept { return syncOn && alignToSong; }

    // A table wave's block that nothing listens to, for a phase that runs
    // on (not followsSong): the phase advances exactly as process() advances
    // it and the panel's phase keeps moving; the output smoothing stands.
    void advancePhaseOnly (int n) noexcept;
    static void advancePhaseOnlyPair (QvLfoUnit& a, QvLfoUnit& b, int n) noexcept;

    // Sets the phase back to one it had, to run a stretch again.
    void rewindPhase (double p) noexcept { phase = p; }

    // Message thread: the phase and output published since the last call
    // (each empty when none was), and asks the audio thread for new ones.
    struct Display
    {
        std::optional<double> phase, output;
    };
    Display takeDisplay() noexcept;

    double getFrequency() const noexcept { return phaseIncrement * (double) sampleRate; }
    int getSyncType() const noexcept { return syncType; }
    double getPhase() const noexcept { return phase; }
    float getOutput() const noexcept { return output; }

private:
    struct TableRun;

    void updateRate() noexcept;
    void startBlock (bool alignToSong, double ppq) noexcept;
    void endBlock (double shownPhase) noexcept;
    void endPhaseOnlyBlock() noexcept;

    // One sample's step of a table wave's phase.
    static double nextPhase (double ph, double increment) noexcept
    {
        ph += increment;
        return ph >= 1.0 ? ph - std::floor (ph) : ph;
    }

    float rate = 0.5f;
    int syncType = 0;
    bool syncOn = false;
    // Phase and increment in double precision: the phase is held against the
    // song position each tick, and single precision drifts far into a song.
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double cyclesPerBeat = 0.0; // of the synced rate; it does not depend on the tempo
    // The host's tempo as reported: rounded to float, the synced phase would
    // drift from the song position and have to take it again.
    double songBpm = 120.0;
    float phaseOffset = 0.0f;
    float output = 0.0f;
    int wave = 0;
    std::array<std::array<float, tableLength + 2>, 5> waveTables {};
    juce::Random random;
    float heldRandom = 0.0f;

    std::atomic<bool> displayDue { true };
    QvDisplayNumber publishedPhase, publishedOutput;

    JUCE_DECLARE_NON_COPYABLE (QvLfoUnit)
};
