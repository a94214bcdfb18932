#include "engine/QvEcho3_ModSigGenProc.h"
#include "support/AllocationCounter.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace QvModStageTest
{
namespace
{
struct StageFixture
{
    explicit StageFixture (double rate = 48000.0) : sampleRate (rate)
    {
        stage.prepareToPlay (rate, 512);
        stage.setPlayHead (&playHead);
        modSignals.clear();
    }

    void set (const juce::String& id, float value) { stage.parameterChanged (id, value); }

    // Source s (1 or 2) as a grid with every cell on: a steady 1 while the host plays.
    void steadyGrid (int s)
    {
        const juce::String n (s);
        set ("mod_typemenu" + n, 3.0f);
        for (int k = 1; k <= 16; ++k)
            set ("mod_gridseq" + n + "_step" + juce::String (k), 1.0f);
    }

    // One block of a constant input; the song position moves on while playing.
    void run (int n, float input = 0.0f)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), input, n);
        stage.generateModSignals (in, modSignals, n, mod1On, mod2On);
        playHead.advance (n, sampleRate);
        lastLength = n;
    }

    void runFor (double seconds, int block = 512)
    {
        for (int left = (int) (seconds * sampleRate); left > 0; left -= block)
            run (std::min (block, left));
    }

    std::vector<float> channel (int ch) const
    {
        const float* x = modSignals.getReadPointer (ch);
        return { x, x + lastLength };
    }

    double sampleRate;
    QvEcho3_ModSigGenProc stage;
    TestPlayHead playHead { true };
    juce::AudioBuffer<float> in { 2, 8192 }, modSignals { 2, 8192 };
    bool mod1On = false, mod2On = false;
    int lastLength = 0;
};

float maxAbsDifference (const std::vector<float>& x, float value)
{
    float worst = 0.0f;
    for (float v : x)
        worst = std::max (worst, std::abs (v - value));
    return worst;
}
} // namespace

TEST (ModStage, AnOffSourceGivesExactZerosAndKeepsItsSmoothing)
{
    StageFixture f;
    f.set ("mod_smooth1", 0.0f);
    f.steadyGrid (1);
    f.steadyGrid (2);
    f.runFor (0.3);
    ASSERT_LT (maxAbsDifference (f.channel (0), 1.0f), 1e-4f);

    f.set ("mod_onoff1", 0.0f);
    f.run (300);
    EXPECT_FALSE (f.mod1On);
    EXPECT_TRUE (f.mod2On);
    for (float v : f.channel (0))
        ASSERT_EQ (v, 0.0f);
    EXPECT_LT (maxAbsDifference (f.channel (1), 1.0f), 1e-4f) << "the other source runs on";

    // On again: the smoother continues from where it stood, not from 0.
    f.set ("mod_onoff1", 1.0f);
    f.run (64);
    EXPECT_TRUE (f.mod1On);
    EXPECT_GT (f.channel (0).front(), 0.999f);
}

TEST (ModStage, SmoothingCutoffFollowsItsKnobAndSurvivesARateChange)
{
    struct Case { float knob; float hz; };
    const Case cases[] = { { -1.0f, 5.0f }, { 0.0f, 19.0f }, { 0.5f, 10.0f }, { 1.0f, 1.0f } }; // -1: never sent

    for (const auto& c : cases)
    {
        StageFixture f (48000.0);
        if (c.knob >= 0.0f)
            f.set ("mod_smooth1", c.knob);
        f.steadyGrid (1);
        f.set ("mod_onoff1", 0.0f);
        f.run (64);
        EXPECT_NEAR (f.stage.getSmoothingCutoff (0), c.hz, 1e-4f) << c.knob;

        // A new rate re-prepares everything but keeps the cut-off; the step
        // response then reaches 63.2 % after one time constant at the new rate.
        const double rate = 96000.0;
        f.stage.prepareToPlay (rate, 512);
        f.sampleRate = rate;
        EXPECT_NEAR (f.stage.getSmoothingCutoff (0), c.hz, 1e-4f) << c.knob;

        f.set ("mod_onoff1", 1.0f);
        const int tau = (int) std::lround (rate / (2.0 * juce::MathConstants<double>::pi * c.hz));
        std::vector<float> response;
        while ((int) response.size() < tau)
        {
            f.run (std::min (4096, tau - (int) response.size()));
            const auto x = f.channel (0);
            response.insert (response.end(), x.begin(), x.end());
        }
        EXPECT_NEAR (response.back(), 0.632f, 0.005f) << c.knob;
    }

    // A prepare at the unchanged rate leaves the smoothing state alone.
    StageFixture f;
    f.steadyGrid (1);
    f.set ("mod_smooth1", 0.0f);
    f.runFor (0.2);
    f.stage.prepareToPlay (48000.0, 1024);
    f.run (16);
    EXPECT_GT (f.channel (0).front(), 0.999f);
}

TEST (ModStage, AStoppedSequencerResetsAndHoldsItsChannel)
{
    StageFixture f;
    f.set ("mod_smooth1", 0.0f);
    f.set ("mod_typemenu1", 2.0f);
    for (int k = 1; k <= 16; ++k)
        f.set ("mod_stepseq1_step" + juce::String (k), (float) k / 20.0f);

    // The step the panel shows: the last one handed over.
    int shown = -1;
    const auto handOver = [&] { shown = f.stage.getStepSeq (0).takeDisplayIndex().value_or (shown); };
    f.playHead.ppq = 1.0;  // step 4
    f.runFor (0.1);
    handOver();
    EXPECT_EQ (shown, 4);
    const float held = f.channel (0).back();
    EXPECT_NEAR (held, 5.0f / 20.0f, 1e-3f);

    // Stopped (also: no position, or a tempo of 0): the channel holds, the panel shows step 0.
    for (int stop = 0; stop < 3; ++stop)
    {
        f.playHead.playing = stop != 0;
        f.playHead.hasPosition = stop != 1;
        f.playHead.bpm = stop == 2 ? 0.0 : 120.0;
        for (int b = 0; b < 20; ++b)
        {
            f.run (b % 2 == 0 ? 64 : 512);
            ASSERT_LT (maxAbsDifference (f.channel (0), held), 1e-3f) << "stop kind " << stop;
        }
        handOver();
        EXPECT_EQ (shown, 0) << "stop kind " << stop;
        EXPECT_EQ (f.stage.getTempo(), 120.0f) << "0 BPM changes no tempo";
    }

    // The first block that plays takes the song position: inside step 5.
    f.playHead = TestPlayHead (true);
    f.playHead.ppq = 1.3;
    f.run (64);
    handOver();
    EXPECT_EQ (shown, 5);
}

// What the tail is worked out from: a held source stands exactly where its
// channel holds; a running sequencer within what it played and where its
// smoothing stood; an LFO or an envelope, or a switched-off source, gives no
// range at all.
TEST (ModStage, TheRangeASourceMayTakeFollowsWhatItHoldsOrPlays)
{
    StageFixture f;
    f.set ("mod_smooth1", 0.5f);
    f.set ("mod_typemenu1", 2.0f);
    for (int k = 1; k <= 16; ++k)
        f.set ("mod_stepseq1_step" + juce::String (k), k <= 8 ? 0.25f : 0.75f);
    f.playHead.ppq = 0.0;

    // Playing the first half of the steps: the output comes up towards 0.25.
    for (int b = 0; b < 10; ++b)
    {
        f.run (b % 2 == 0 ? 37 : 512);
        const auto range = f.stage.getSourceRange (0);
        EXPECT_EQ (range.type, QvEcho3_ModSigGenProc::stepSeqSource);
        EXPECT_FALSE (range.held);
        EXPECT_LE (range.low, (double) f.channel (0).back());
        EXPECT_GE (range.high, 0.25);
        EXPECT_LT (range.high, 0.25 + 1.0e-6) << "the steps still to come are the tail's to add";
    }

    f.playHead.playing = false;
    f.run (100);
    const float held = f.channel (0).back();
    const auto range = f.stage.getSourceRange (0);
    EXPECT_TRUE (range.held);
    EXPECT_LE (range.low, (double) held);
    EXPECT_GE (range.high, (double) held);
    EXPECT_LT (range.high - range.low, 1.0e-8);

    f.set ("mod_typemenu1", 0.0f);
    f.run (64);
    EXPECT_EQ (f.stage.getSourceRange (0).type, -1) << "an LFO";
    f.set ("mod_typemenu1", 2.0f);
    f.set ("mod_onoff1", 0.0f);
    f.run (64);
    EXPECT_EQ (f.stage.getSourceRange (0).type, -1) << "a source switched off";
}

TEST (ModStage, AHeldChannelContinuesItsLastValuePastTheLastBlock)
{
    StageFixture f;
    f.set ("mod_smooth1", 0.0f);
    f.steadyGrid (1);
    f.run (512);                   // the whole channel holds about 1 here
    f.set ("mod_gridseq1_onval", 0.0f);
    f.runFor (0.3, 64);            // only the first 64 samples follow to 0

    f.set ("mod_typemenu1", 4.0f); // no generator: the channel is held
    f.run (512);
    EXPECT_LT (maxAbsDifference (f.channel (0), 0.0f), 1e-4f) << "the held channel must not glide back to an older block";
}

// Held in the middle of a glide, with long blocks: every sample of every
// later block is the last smoothed value, whatever the blocks' lengths.
TEST (ModStage, AHeldChannelHoldsItsLastSmoothedValueInLongBlocks)
{
    struct Case { const char* what; std::function<void (StageFixture&)> hold; };
    const Case cases[] = {
        { "type 4", [] (StageFixture& f) { f.set ("mod_typemenu1", 4.0f); } },
        { "type 5", [] (StageFixture& f) { f.set ("mod_typemenu1", 5.0f); } },
        { "stopped grid", [] (StageFixture& f) { f.set ("mod_typemenu1", 3.0f); f.playHead.playing = false; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StageFixture f;
        f.stage.prepareToPlay (48000.0, 4096);
        f.set ("mod_smooth1", 1.0f);      // 1 Hz: still gliding at the end of each block
        f.set ("mod_lfo1_rate", 1.0f);    // 20 Hz
        for (int b = 0; b < 3; ++b)
            f.run (4096);
        const float last = f.channel (0).back();

        c.hold (f);
        for (const int n : { 4096, 4096, 100, 4096 })
        {
            f.run (n);
            ASSERT_EQ (maxAbsDifference (f.channel (0), last), 0.0f) << "block of " << n;
        }
    }
}

TEST (ModStage, ANonFiniteInputCostsTheFollowerOneBlock)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        StageFixture f;
        f.set ("mod_typemenu1", 1.0f);
        f.set ("mod_smooth1", 0.0f);
        f.runFor (0.5, 256);
        f.run (64, bad);
        f.runFor (0.5, 256);
        for (float v : f.channel (0))
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_LT (f.channel (0).back(), 1e-6f) << "silence after the bad block";
    }
}

// A tempo no host means (a tiny positive one, one far too large) is ignored
// like a missing one: every channel stays finite, and once the tempo is back
// the synced LFO is where the song position puts it, also far into a song.
TEST (ModStage, AbsurdTempoIsIgnoredAndTheLfoStaysOnItsSongPosition)
{
    StageFixture f;
    StageFixture reference;
    for (auto* s : { &f, &reference })
    {
        s->set ("mod_smooth1", 0.0f);
        s->set ("mod_smooth2", 0.0f);
        s->set ("mod_lfo1_ratesync", 1.0f);
        s->set ("mod_lfo1_rate", 0.82f);          // 1/16 bar
        s->set ("mod_typemenu2", 2.0f);           // the step sequencer
        s->set ("mod_stepseq2_spd", 4.0f);        // 1/32
        for (int k = 1; k <= 16; ++k)
            s->set ("mod_stepseq2_step" + juce::String (k), (float) k / 16.0f);
    }

    f.runFor (0.2);
    for (const double bpm : { 1.0e-36, 1.0e-3, 1.0e6, std::numeric_limits<double>::quiet_NaN(), -120.0 })
    {
        f.playHead.bpm = bpm;
        for (int b = 0; b < 4; ++b)
        {
            f.run (b % 2 == 0 ? 4096 : 37);
            for (int ch = 0; ch < 2; ++ch)
                for (float x : f.channel (ch))
                    ASSERT_TRUE (std::isfinite (x) && x >= 0.0f && x <= 1.0f) << bpm << ": " << x;
        }
        EXPECT_EQ (f.stage.getTempo(), 120.0f) << bpm;
    }

    // Back at 120 BPM, far into the song: the same as a stage that never saw
    // the bad tempos, and the phase exactly where the song position puts it.
    f.playHead.bpm = 120.0;
    for (const double ppq : { 12.3, 1.0e4 + 0.3, 1.0e5 + 0.7 })
    {
        f.playHead.ppq = reference.playHead.ppq = ppq;
        for (int b = 0; b < 12; ++b)
        {
            f.run (512);
            reference.run (512);
        }
        // Only the smoothing may still remember the time before, if barely.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto a = f.channel (ch), b = reference.channel (ch);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR (a[i], b[i], 1e-4f) << ppq << ", channel " << ch << ", sample " << i;
        }

        // 1/16 bar: four cycles per quarter note; the phase after a block
        // that started at p is 4 p + 512 increments, modulo 1.
        const double start = f.playHead.ppq - 512.0 * 120.0 / (60.0 * 48000.0);
        const double expected = std::fmod (4.0 * start, 1.0) + 512.0 * 4.0 * 2.0 / 48000.0;
        EXPECT_NEAR (f.stage.getLfo (0).getPhase(), expected - std::floor (expected), 1e-9) << ppq;
    }
}

// With the transport running but no song position reported, a synced
// source runs on from where it was instead of starting over every block.
TEST (ModStage, PlayingWithoutASongPositionLetsSyncedSourcesRunFree)
{
    StageFixture f;
    f.set ("mod_smooth1", 0.0f);
    f.set ("mod_smooth2", 0.0f);
    f.set ("mod_lfo1_ratesync", 1.0f);
    f.set ("mod_lfo1_rate", 0.3f);         // one bar: 0.5 Hz at 120 BPM
    f.set ("mod_lfo1_wave", 2.0f);         // a rising ramp
    f.set ("mod_typemenu2", 2.0f);
    f.set ("mod_stepseq2_spd", 7.0f);      // 1/16
    for (int k = 1; k <= 16; ++k)
        f.set ("mod_stepseq2_step" + juce::String (k), (float) k / 16.0f);

    f.playHead.ppq = 2.0;                  // half way through the bar, step 9
    f.run (512);
    const double phase = f.stage.getLfo (0).getPhase();
    EXPECT_NEAR (phase, 0.5 + 512.0 * 0.5 / 48000.0, 1e-9);

    f.playHead.reportsSongPosition = false;
    f.runFor (0.55);                       // 0.275 of the bar
    EXPECT_NEAR (f.stage.getLfo (0).getPhase(), phase + 0.275, 1e-6) << "the LFO runs on from where it was";
    EXPECT_EQ (f.stage.getStepSeq (1).takeDisplayIndex(), std::optional<int> (12)) << "the sequencer runs on from step 9";
    EXPECT_NEAR (f.channel (1).back(), 13.0f / 16.0f, 1e-3f);
}

TEST (ModStage, TempoReachesEveryTempoDrivenGeneratorAlsoOfSourcesThatAreOff)
{
    StageFixture f;
    f.set ("mod_onoff2", 0.0f);
    for (const char* s : { "1", "2" })
    {
        f.set (juce::String ("mod_lfo") + s + "_ratesync", 1.0f);
        f.set (juce::String ("mod_lfo") + s + "_rate", 1.0f); // 1/32 bar triplet
    }
    f.run (64);

    f.playHead.bpm = 90.0;
    f.run (64);

    for (int s = 0; s < 2; ++s)
    {
        EXPECT_NEAR (f.stage.getLfo (s).getFrequency(), 18.0, 1e-4) << "LFO " << s + 1;
        // 1/16 steps at 90 BPM: 6 Hz over a cycle of 16 positions.
        EXPECT_NEAR (f.stage.getStepSeq (s).getPhaseIncrement(), 6.0 / 48000.0 / 16.0, 1e-12) << "step sequencer " << s + 1;
        EXPECT_NEAR (f.stage.getGridSeq (s).getPhaseIncrement(), 6.0 / 48000.0 / 16.0, 1e-12) << "grid sequencer " << s + 1;
    }

    // A tempo a float cannot hold: the synced LFO runs as fast as the song
    // moves, not at the tempo rounded, from which it would drift.
    f.playHead.bpm = 97.3;
    f.run (64);
    EXPECT_NEAR (f.stage.getLfo (0).getFrequency(), 12.0 * 97.3 / 60.0, 1e-10);
}

TEST (ModStage, SettingsReachTheirGeneratorsWithTheirRounding)
{
    StageFixture f;
    struct Case { const char* id; float value; std::function<int (QvEcho3_ModSigGenProc&)> read; int expected; };
    const Case cases[] = {
        { "mod_stepseq2_size", 2.9f, [] (auto& s) { return s.getStepSeq (1).getSize(); }, 4 },   // integer part + 2
        { "mod_stepseq2_dir", 2.9f, [] (auto& s) { return s.getStepSeq (1).getDirection(); }, 2 },
        { "mod_gridseq1_size", 0.0f, [] (auto& s) { return s.getGridSeq (0).getSize(); }, 2 },
        { "mod_gridseq1_dir", 3.0f, [] (auto& s) { return s.getGridSeq (0).getPositions(); }, 4 }, // 2 cells, each end twice
        { "mod_lfo2_ratesync", 1.0f, [] (auto& s) { return s.getLfo (1).getSyncType(); }, 6 },   // rate 0.3 -> entry 6
        { "mod_stepseq1_size", 99.0f, [] (auto& s) { return s.getStepSeq (0).getSize(); }, 16 }, // limited where it indexes
        { "mod_stepseq1_dir", -3.0f, [] (auto& s) { return s.getStepSeq (0).getDirection(); }, 0 },
    };

    f.set ("mod_lfo2_rate", 0.3f);
    for (const auto& c : cases)
    {
        f.set (c.id, c.value);
        f.run (16);
        EXPECT_EQ (c.read (f.stage), c.expected) << c.id << " = " << c.value;
    }

    // The type rounds half away from zero: 2.5 is the grid.
    f.set ("mod_typemenu1", 2.5f);
    f.set ("mod_gridseq1_onval", 0.25f);
    f.set ("mod_gridseq1_offval", 0.25f);
    f.set ("mod_smooth1", 0.0f);
    f.runFor (0.3);
    EXPECT_NEAR (f.channel (0).back(), 0.25f, 1e-4f);
}

TEST (ModStage, GeneratesWithoutAllocatingForAnyTypeOrBlockLength)
{
    StageFixture f;
    const juce::String typeIds[] = { "mod_typemenu1", "mod_typemenu2" };
    const juce::String waveId = "mod_lfo1_wave";

    for (int type = 0; type <= 5; ++type)
        for (const bool playing : { true, false })
        {
            f.set (typeIds[0], (float) type);
            f.set (typeIds[1], (float) (5 - type));
            f.set (waveId, 5.0f);
            f.playHead.playing = playing;

            AllocationCounter counter;
            for (const int n : { 1, 512, 8192, 77 })
                f.run (n, 0.3f);
            EXPECT_EQ (counter.count(), 0) << "type " << type << (playing ? ", playing" : ", stopped");
        }
}

// Everything a host may throw at the stage at once: rates, block sizes from
// 1 to 8192, every source type, wild automation of every setting from a
// second thread, jumping and negative song positions, tempos from 1 to 999 BPM
// and absurd ones (1e-36 to 1e300), while a third thread plays the message thread and reads the
// display values.
TEST (ModStage, StaysFiniteBoundedAndNormalUnderAbuse)
{
    juce::StringArray ids;
    for (const char* n : { "1", "2" })
    {
        const juce::String s (n);
        for (auto suffix : { "mod_onoff", "mod_typemenu", "mod_smooth" })
            ids.add (suffix + s);
        for (auto name : { "_wave", "_rate", "_ratesync", "_phase" })
            ids.add ("mod_lfo" + s + name);
        for (auto name : { "_atk", "_rel", "_gain" })
            ids.add ("mod_env" + s + name);
        for (auto name : { "_dir", "_spd", "_size" })
        {
            ids.add ("mod_stepseq" + s + name);
            ids.add ("mod_gridseq" + s + name);
        }
        ids.add ("mod_gridseq" + s + "_onval");
        ids.add ("mod_gridseq" + s + "_offval");
        for (int k = 1; k <= 16; ++k)
        {
            ids.add ("mod_stepseq" + s + "_step" + juce::String (k));
            ids.add ("mod_gridseq" + s + "_step" + juce::String (k));
        }
    }
    ASSERT_EQ (ids.size(), 100);

    QvEcho3_ModSigGenProc stage;
    TestPlayHead playHead (true);
    stage.setPlayHead (&playHead);
    std::atomic<bool> done { false };

    std::thread automation ([&]
    {
        juce::Random random (7);
        const float wild[] = { -1.0e9f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -0.3f, 25.0f };
        while (! done.load())
        {
            const float value = random.nextInt (8) == 0 ? wild[random.nextInt (6)] : random.nextFloat() * 20.0f - 2.0f;
            stage.parameterChanged (ids[random.nextInt (ids.size())], value);
            if (random.nextInt (64) == 0)
                std::this_thread::yield();
        }
    });

    // What the panels would show: the last numbers handed over.
    struct Shown { double phase = 0.0, output = 0.0, envelope = 0.0; int step = -1, cell = -1; };
    std::array<Shown, 2> shown;
    const auto handOver = [&]
    {
        for (int s = 0; s < 2; ++s)
        {
            auto& to = shown[(size_t) s];
            const auto lfo = stage.getLfo (s).takeDisplay();
            to.phase = lfo.phase.value_or (to.phase);
            to.output = lfo.output.value_or (to.output);
            to.envelope = stage.getEnvFollower (s).takeDisplayLevel().value_or (to.envelope);
            to.step = stage.getStepSeq (s).takeDisplayIndex().value_or (to.step);
            to.cell = stage.getGridSeq (s).takeDisplayIndex().value_or (to.cell);
        }
    };
    std::thread display ([&]
    {
        while (! done.load())
        {
            handOver();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    juce::Random random (11);
    juce::AudioBuffer<float> input (2, 8192), modSignals (2, 8192);
    modSignals.clear();
    bool on1 = false, on2 = false;

    for (const double rate : { 44100.0, 192000.0, 96000.0 })
    {
        stage.prepareToPlay (rate, 512);
        for (int b = 0; b < 150; ++b)
        {
            const int n = random.nextInt (6) == 0 ? 1 + random.nextInt (8192) : 1 + random.nextInt (600);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            if (random.nextInt (10) == 0) playHead.playing = ! playHead.playing;
            if (random.nextInt (10) == 0) playHead.ppq = random.nextDouble() * 2.0e5 - 100.0;
            if (random.nextInt (10) == 0)
            {
                const double absurd[] = { 1.0e-36, 1.0e-3, 0.5, 1.0e6, 1.0e300 };
                playHead.bpm = random.nextInt (4) == 0 ? absurd[random.nextInt (5)] : 1.0 + random.nextInt (999);
            }

            stage.generateModSignals (input, modSignals, n, on1, on2);
            playHead.advance (n, rate);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = modSignals.getSample (ch, i);
                    ASSERT_TRUE (x >= 0.0f && x <= 1.0f) << "channel " << ch << " sample " << i << ": " << x;
                    ASSERT_NE (std::fpclassify (x), FP_SUBNORMAL);
                }
        }
    }

    done = true;
    automation.join();
    display.join();

    // The numbers as the panels would read them.
    handOver();
    for (int s = 0; s < 2; ++s)
    {
        const double phase = shown[(size_t) s].phase, level = shown[(size_t) s].output;
        const double env = shown[(size_t) s].envelope;
        const int step = shown[(size_t) s].step, cell = shown[(size_t) s].cell;
        EXPECT_TRUE (phase >= 0.0 && phase <= 1.0) << phase;
        EXPECT_TRUE (level >= 0.0 && level <= 1.0) << level;
        EXPECT_TRUE (env >= 0.0 && env <= 1.0 + 1e-7) << env;
        // -1: that sequencer has not played a step yet.
        EXPECT_TRUE (step >= -1 && step < 16) << step;
        EXPECT_TRUE (cell >= -1 && cell < 16) << cell;
    }
}

// An LFO source that nothing listens to runs only its phase; once listened
// to again it goes on as if it had run all along: exactly after a pause
// shorter than its smoothings' memory, within a rounding step after a longer
// one, also when its settings changed meanwhile. The panel's phase moves on
// through the pause.
TEST (ModStage, AnLfoNothingListensToGoesOnAsIfItHadRunAllAlong)
{
    struct Case { const char* name; double pauseSeconds; int block; bool changeDuringPause; float tolerance; };
    const Case cases[] = {
        { "short pause", 0.1, 64, false, 0.0f },
        { "long pause", 1.5, 512, false, 1.2e-7f },
        { "settings changed", 0.8, 100, true, 1.2e-7f },
    };

    for (const auto& c : cases)
    {
        StageFixture always, paused;
        for (auto* f : { &always, &paused })
        {
            f->set ("mod_lfo1_rate", 0.7f);
            f->set ("mod_lfo2_wave", 4.0f);   // square: its smoothing flushes to 0 on the low half
            f->set ("mod_lfo2_rate", 0.2f);
            f->runFor (0.2, c.block);
        }

        paused.stage.setSourcesHeard (false, false);
        const int pauseBlocks = (int) (c.pauseSeconds * 48000.0 / c.block);
        for (int b = 0; b < pauseBlocks; ++b)
        {
            if (c.changeDuringPause && b == pauseBlocks / 2)
                for (auto* f : { &always, &paused })
                    f->set ("mod_lfo1_rate", 0.3f), f->set ("mod_smooth2", 0.3f), f->set ("mod_lfo2_phase", 0.5f);

            always.run (c.block);
            paused.run (c.block);
            for (int s = 0; s < 2; ++s)
                ASSERT_EQ (paused.stage.getLfo (s).getPhase(), always.stage.getLfo (s).getPhase()) << c.name;
        }

        paused.stage.setSourcesHeard (true, true);
        for (int b = 0; b < 40; ++b)
        {
            always.run (c.block);
            paused.run (c.block);
            for (int s = 0; s < 2; ++s)
            {
                const auto expected = always.channel (s), actual = paused.channel (s);
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_NEAR (actual[i], expected[i], c.tolerance) << c.name << ", source " << s + 1 << ", block " << b;
            }
        }
    }
}
} // namespace QvModStageTest
