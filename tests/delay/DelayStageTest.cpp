/*
 * Plays impulses, constants, noise and silence through the whole delay stage and judges it mainly
 * by the samples that come out. StageRunner posts values by parameter name, hands over the play
 * head for each block and lets the stage overwrite the input with its output. The delay time
 * glides to a new value, so the tests that locate an echo run silence before they send the
 * impulse. A runner keeps its parameters and delay lines between calls, so cases that must not
 * influence each other get their own runner.
 */
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace QvDelayStageTest
{
// One runner goes through all four tempos, so the order of the rows matters. A quarter note lasts
// 60 / tempo seconds: 120 BPM gives 0.5 s or 24000 samples, 90 BPM gives 32000. Tempo 0 has no
// such length, and the expected 48000 is that of the 60 BPM row before it, so the last usable
// tempo must be kept. A fallback to 120 BPM would put the echo at 24000 and fail.
TEST (DelayStage, TempoIsReadFromThePlayHeadOfEachBlock)
{
    StageRunner s;
    s.set ("simple_timesync", 1.0f);
    s.set ("simple_delaytime", 0.7f);   // 1/4 note
    s.set ("delayshared_feedback", 0.0f);

    struct Step { double tempo; int echoAt; };
    for (const auto step : { Step { 120.0, 24000 }, Step { 60.0, 48000 }, Step { 0.0, 48000 }, Step { 90.0, 32000 } })
    {
        s.playHead.bpm = step.tempo;
        // Lets the time glide to the new tempo and carries what is left of the previous impulse
        // out of the line.
        s.runSilence (3.0);
        const auto out = s.impulse (1.1);
        EXPECT_EQ (peakIndex (out), step.echoAt) << step.tempo << " BPM";
        EXPECT_NEAR (out[(size_t) step.echoAt], 0.55f, 1e-5f) << "pan 0.5 and output level 1.1";
    }
}

// Constant input, no feedback: the settled output shows the stage's own
// gain, pan and level section.
TEST (DelayStage, OutputSectionAppliesGainPanAndLevel)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> params;
        // In the two ping-pong rows only the right input sounds. Panning hard left before the
        // engine therefore removes the whole signal, while panning after it keeps the 0.707 share
        // that the engine has moved to the left.
        float inL, inR;
        bool mod1On;
        float mod1;
        float outL, outR;
    };

    // The amount is the cube of (2 * knob - 1), so 0.5 on the knob means no modulation. Solved for
    // an amount of 0.5 this gives a knob value near 0.897: 2 * 0.897 - 1 is 0.794, whose cube is
    // 0.5.
    const float panAmountHalf = 0.5f * (1.0f + std::cbrt (0.5f));   // knob value of pan amount 0.5
    // The default 0.55 is a pan gain of 0.5 times the level 1.1. A modulated level is 1.1 + amount
    // * source and is limited only afterwards: knob 0 is amount -1, so a source of 0.5 gives 0.6,
    // halved by the pan to 0.3, whereas limiting first would give 0.25. With knob 1 and source 0
    // the 1.1 itself is cut to 1, hence 0.5. The pushed pan adds 0.5 * 1.0 to 0.9 and stops at 1.
    const Case cases[] = {
        { "defaults", {}, 1, 1, false, 0, 0.55f, 0.55f },
        { "gain max", { { "delaymain_gain", 1.0f } }, 1, 1, false, 0, 5.5f, 5.5f },
        { "gain half", { { "delaymain_gain", 0.5f } }, 1, 1, false, 0, 0.55f * 1.5225f, 0.55f * 1.5225f },
        { "level 0", { { "delaymain_out", 0.0f } }, 1, 1, false, 0, 0, 0 },
        { "hard left", { { "delaymain_pan", 0.0f } }, 1, 1, false, 0, 1.1f, 0 },
        { "hard right", { { "delaymain_pan", 1.0f } }, 1, 1, false, 0, 0, 1.1f },
        { "pan pushed past right", { { "delaymain_pan", 0.9f }, { "delaymain_panmod1", panAmountHalf } }, 1, 1, true, 1.0f, 0, 1.1f },
        { "pan amount 0 ignores the source", { { "delaymain_panmod1", 0.5f } }, 1, 1, true, 1.0f, 0.55f, 0.55f },
        { "modulated level limited to 1", { { "delaymain_outmod1", 1.0f } }, 1, 1, true, 0.0f, 0.5f, 0.5f },
        { "level pulled down", { { "delaymain_outmod1", 0.0f } }, 1, 1, true, 0.5f, 0.3f, 0.3f },
        { "pan after a ping-pong engine", { { "simple_timepingpong", 1.0f }, { "delaymain_pan", 0.0f }, { "delaymain_panlocation", 1.0f } }, 0, 1, false, 0, 0.707f * 1.1f, 0 },
        { "pan before a ping-pong engine", { { "simple_timepingpong", 1.0f }, { "delaymain_pan", 0.0f }, { "delaymain_panlocation", 0.0f } }, 0, 1, false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        StageRunner s;
        s.set ("delayshared_feedback", 0.0f);
        s.set ("simple_timerange", 0.0f);
        s.set ("simple_delaytime", 0.0f);
        for (const auto& [id, value] : c.params)
            s.set (id, value);
        s.mod1On = c.mod1On;
        juce::FloatVectorOperations::fill (s.mods.getWritePointer (0), c.mod1, s.mods.getNumSamples());

        // Half a second against a 30 ms delay: by the last sample, the only one checked, the
        // constant has filled the line and the glides have settled.
        std::vector<float> l (24000, c.inL), r (24000, c.inR);
        s.run (l, r);
        EXPECT_NEAR (l.back(), c.outL, 2e-3f) << c.what;
        EXPECT_NEAR (r.back(), c.outR, 2e-3f) << c.what;
    }
}

// Whether SIMPLE's pending echo survives what happens before it is due.
TEST (DelayStage, SwitchingResetsTheEngineLeftAndClearsEmptyTheLine)
{
    struct Case
    {
        const char* what;
        // The first action runs ahead of the block at 0.1 s, the second ahead of the block after
        // it. A switch made by the first is thus in force for exactly one block, which tells a
        // switch the stage has processed from one that was reversed between two blocks.
        std::function<void (StageRunner&)> before, nextBlock;
        bool restart;
        bool echo;
    };
    auto select = [] (std::vector<float> engines)
    {
        return [engines] (StageRunner& s) { for (float e : engines) s.set ("delay_enginetype", e); };
    };
    const auto nothing = [] (StageRunner&) {};

    // The reset falls on the engine left by the latest switch before a block. Selecting 1 and then
    // 0 leaves 1 last, so SIMPLE keeps its echo; selecting 1 and then 2 spares SIMPLE too,
    // although it sits out that block. A single switch to 1 does empty it.
    const Case cases[] = {
        { "away and back: SIMPLE was reset", select ({ 1 }), select ({ 0 }), false, false },
        { "away and back before a block: the new engine is not reset", select ({ 1, 0 }), nothing, false, true },
        { "two switches: only the middle engine is reset", select ({ 1, 2 }), select ({ 0 }), false, true },
        { "same engine again", select ({ 0 }), nothing, false, true },
        { "clear request", [] (StageRunner& s) { s.stage.requestClearOfCurrentEngine(); }, nothing, false, false },
        { "transport restart", nothing, nothing, true, false },
    };

    for (const auto& c : cases)
    {
        StageRunner s;
        s.set ("delayshared_feedback", 0.0f);
        s.runSilence (2.5);

        // An impulse whose echo is due at 0.316 s; the actions happen at 0.1 s.
        const size_t at = 4800, blockSize = 64, total = 24000;
        std::vector<float> l (total, 0.0f), r (total, 0.0f);
        // The echo is due near sample 0.316 * 48000 = 15168. Where SIMPLE sits out one block it
        // comes 64 samples later, and the window from 15000 to 15400 covers both positions. Its
        // height of about 0.55 clears the 0.3 threshold.
        l[0] = r[0] = 1.0f;

        s.block (l.data(), r.data(), (int) blockSize);
        // The actions fire only if pos lands exactly on the chosen sample: 4800 is 75 blocks of
        // 64. If either number changes, the one must stay a multiple of the other.
        for (size_t pos = blockSize; pos < total; pos += blockSize)
        {
            if (pos == at) c.before (s);
            if (pos == at + blockSize) c.nextBlock (s);
            s.block (l.data() + pos, r.data() + pos, (int) std::min (blockSize, total - pos), c.restart && pos == at);
        }

        // An engine that sat out a block resumes where its line stood.
        EXPECT_EQ (peakIn (l, 15000, 15400) > 0.3f, c.echo) << c.what;
        EXPECT_EQ (peakIn (r, 15000, 15400) > 0.3f, c.echo) << c.what;
    }
}

// An index outside 0..5 picks the nearest engine: it is that engine object
// that runs, and the block sounds exactly as with the engine's own index.
TEST (DelayStage, EngineIndexIsLimitedWhenTheEngineIsPicked)
{
    auto output = [] (float index)
    {
        StageRunner s;
        s.set ("delayshared_feedback", 0.5f);
        // A fresh runner already stands on SIMPLE, so without this detour index 0 would be no
        // switch at all, and its output could differ from that of -2 through a reset alone.
        s.set ("delay_enginetype", 2.0f);   // so every case resets the same engine it leaves
        s.set ("delay_enginetype", index);
        std::vector<float> l (24000), r (24000);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = std::sin (0.01f * (float) i);
        s.run (l, r);
        // Compares the engine objects, not the numbers, so it holds whether the stage reports the
        // index as set or already limited.
        EXPECT_EQ (&s.stage.getEngine (s.stage.getCurrentEngineIndex()),
                   &s.stage.getEngine (juce::jlimit (0, 5, (int) index))) << index;
        return l;
    };

    struct Case { float index; float limitedTo; };
    for (const auto c : { Case { -2, 0 }, Case { 7, 5 }, Case { 1000, 5 }, Case { 3, 3 } })
        EXPECT_EQ (output (c.index), output (c.limitedTo)) << c.index;

    EXPECT_GT (peakIn (output (-2), 0, 24000), 0.1f) << "SIMPLE is heard, so the comparison means something";

    StageRunner s;
    std::set<const QvEcho3_DelayModeBase*> engines;
    // Eight indices are asked for and six distinct objects must come back, so -1 and 6 may not add
    // one of their own.
    for (int k = -1; k <= 6; ++k)
        engines.insert (&s.stage.getEngine (k));
    EXPECT_EQ (engines.size(), 6u) << "every index 0..5 has an engine of its own";
    EXPECT_EQ (&s.stage.getEngine (6), &s.stage.getEngine (5)) << "PM, not any other engine";
    EXPECT_NE (&s.stage.getEngine (6), &s.stage.getEngine (4));
}

TEST (DelayStage, EngineIndexIsLimitedToTheEngineThatSounds)
{
    // SIMPLE echoes at 30 ms, PM at 59 ms.
    struct Case { float index; double echoSeconds; };
    // Both engines are set up in each case, so the index alone decides which echo appears: 30 ms
    // is sample 1440, 59 ms is sample 2832.
    for (const auto c : { Case { -2, 0.03 }, Case { 7, 0.059 }, Case { 0, 0.03 }, Case { 5, 0.059 } })
    {
        StageRunner s;
        s.set ("delayshared_feedback", 0.0f);
        s.set ("simple_timerange", 0.0f);
        s.set ("simple_delaytime", 0.0f);
        s.set ("pm_delaytime1", 0.5f);
        s.set ("pm_fb1", 0.0f);
        s.set ("pm_mix2", 0.0f);
        s.set ("delay_enginetype", c.index);
        s.runSilence (4.0);
        const auto out = s.impulse (0.1);
        EXPECT_NEAR (peakIndex (out), c.echoSeconds * 48000.0, 1.0) << c.index;
    }
}

TEST (DelayStage, RoutingReachesOnlyTheEnginesNamed)
{
    StageRunner s;
    s.set ("simple_timerange", 0.0f);
    s.set ("simple_delaytime", 0.0f);   // 30 ms
    // Posted after SIMPLE's own time, so if this value reached SIMPLE it would replace the 30 ms
    // and move the echo away from sample 1440.
    s.set ("dual_delaytime1", 1.0f);
    s.set ("pm_fb1", 1.0f);
    s.set ("pm_holdlevel", 1.0f);
    s.set ("input_level", 0.0f);
    s.set ("delayshared_feedback", 0.0f);
    s.runSilence (4.0);   // until the read no longer rings from the glide down
    const auto out = s.impulse (0.1);
    EXPECT_NEAR (peakIndex (out), 0.03 * 48000.0, 1.0);
    // Repeats of a 1440-sample delay would fall at 2880 and 4320, both inside this window.
    EXPECT_NEAR (peakIn (out, 1500, 4800), 0.0f, 1e-6f) << "no feedback";
}

// Full-scale noise, maximum feedback, modulation, any block size and rate:
// the output stays finite and bounded, and a long silent tail produces no
// subnormal numbers.
TEST (DelayStage, StaysFiniteBoundedAndNormalUnderAbuse)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockSizes (1, 8192);

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        // Prepared for 8192 samples, the stage takes each block whole; prepared for 256, it has to
        // split the longer ones.
        StageRunner s (rate, rate == 96000.0 ? 8192 : 256);
        s.set ("delayshared_feedback", 1.0f);
        s.set ("delayshared_xfeedback", 0.5f);
        s.set ("simple_timerange", 0.0f);
        s.set ("simple_timemod1", 1.0f);
        s.set ("delayshared_fbmod2", 1.0f);
        s.set ("delaymain_panmod1", 0.9f);
        s.set ("delaymain_outmod2", 0.8f);
        s.mod1On = s.mod2On = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < s.mods.getNumSamples(); ++i)
                s.mods.setSample (ch, i, std::sin ((float) i * 0.001f * (float) (ch + 1)));

        std::vector<float> l (8192), r (8192);
        float peak = 0.0f;
        for (int samples = 0; samples < (int) rate;)
        {
            const int n = blockSizes (rng);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = noise (rng); r[(size_t) i] = noise (rng); }
            // Sets ping-pong on the first block and then on blocks whose length divides by 7: 21
            // samples turn it on, 14 turn it off, and a later block of 15 leaves it alone.
            if (samples == 0 || n % 7 == 0)
                s.set ("simple_timepingpong", (float) (n % 2));
            s.block (l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << rate;
                peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
            }
            samples += n;
        }
        EXPECT_LT (peak, 10.0f) << rate;

        // The tail: a synced 1/4 note, a whole number of samples at every
        // rate here, reached by a glide under noise from wherever the
        // modulation left the time. Then silence, which must die away within
        // the echo train's decay and never pass through subnormal numbers.
        const float tailFeedback = 0.1f;
        s.set ("delayshared_feedback", tailFeedback);
        s.set ("simple_timepingpong", 0.0f);
        s.set ("simple_timesync", 1.0f);
        s.set ("simple_delaytime", 0.7f);
        s.mod1On = s.mod2On = false;
        for (int blocks = 0; blocks < (int) (rate * 2.0) / 4096; ++blocks)
        {
            for (int i = 0; i < 4096; ++i) { l[(size_t) i] = noise (rng); r[(size_t) i] = noise (rng); }
            s.block (l.data(), r.data(), 4096);
        }

        // Starts from 10, the bound just checked for the peak. Knob 0.1 gives a gain of 0.1^0.7 *
        // 1.1, about 0.219 per echo. Falling to a ten-millionth takes 10.6 echoes, rounded up to
        // 11, and with one more period that makes 12 * 0.5 s = 6 s.
        const double decay = echoDecaySeconds (tailFeedback, 0.5, 10.0, 1.0e-6);
        float tailPeak = 0.0f;
        // The extra half second must hold at least one whole block, or tailPeak would stay 0 and
        // prove nothing. At 44100 Hz the 6.5 s round down to 69 blocks, and the last four of them
        // start after the 6 s and are measured.
        for (int blocks = 0; blocks < (int) (rate * (decay + 0.5)) / 4096; ++blocks)
        {
            // The stage works in place, so the vectors still hold the previous output, which would
            // otherwise be played back in as input.
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            s.block (l.data(), r.data(), 4096);
            // Checked from the first silent block on, because the signal crosses the smallest
            // magnitudes on its way down. A NaN fails both comparisons and is caught as well.
            for (int i = 0; i < 4096; ++i)
                for (float y : { l[(size_t) i], r[(size_t) i] })
                    ASSERT_TRUE (y == 0.0f || std::abs (y) >= std::numeric_limits<float>::min()) << rate;
            if ((double) blocks * 4096.0 >= decay * rate)
                tailPeak = std::max ({ tailPeak, peakIn (l, 0, 4096), peakIn (r, 0, 4096) });
        }
        EXPECT_LT (tailPeak, 1.0e-6f) << rate << ": the tail must fall below -120 dBFS";
    }
}

struct DelayStageTail : testing::TestWithParam<GlideTailCase> {};

TEST_P (DelayStageTail, DiesAfterAGlideToAWholeOrFractionalDelay)
{
    const auto& c = GetParam();
    StageRunner s (c.rate);
    // With feedback 0 the decay time is two periods, so a 0.5 s delay gets 1 s of silence before
    // the measured half second. The blocks of 256 stay below the 512 prepared, so no block is
    // split here.
    const float peak = glideTailPeak (c, [&s] (float* l, float* r, int n) { s.block (l, r, n); },
                                      [&s] (const char* id, float v) { s.set (id, v); });
    EXPECT_LT (peak, 1.0e-6f);
}

// Test names must be unique. The name shows only whether there is feedback, not how much, so two
// rows that differ only in a feedback above 0 would clash.
INSTANTIATE_TEST_SUITE_P (Glides, DelayStageTail, testing::ValuesIn (glideTailCases), glideTailCaseName);

// Every engine's tail falls below -120 dBFS within its echo train's decay.
struct DelayStageEngineTail : testing::TestWithParam<EngineTailCase> {};

TEST_P (DelayStageEngineTail, DiesWithinTheEchoTrain)
{
    const auto& c = GetParam();
    StageRunner s (c.rate);
    const float peak = engineTailPeak (c, [&s] (float* l, float* r, int n) { s.block (l, r, n); },
                                       [&s] (const char* id, float v) { s.set (id, v); });
    EXPECT_LT (peak, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (AllEngines, DelayStageEngineTail, testing::ValuesIn (engineTailCases), engineTailCaseName);

// A broken modulation source must neither crash the read nor make the output
// non-finite, on every destination at once; under the sanitizers this also
// shows that no read leaves the ring.
TEST (DelayStage, NonFiniteModulationStaysInsideTheRing)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float value : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f })
    {
        // The second source carries the negated value at the same amount. Added up, inf and -inf
        // give NaN, while 1.0e30 and -1.0e30 can cancel out; the run with one source leaves the
        // huge value nothing to cancel against.
        for (const bool bothSources : { false, true })
        {
            SCOPED_TRACE (testing::Message() << value << (bothSources ? ", both sources" : ", one source"));
            StageRunner s;
            for (const char* id : { "simple_timemod1", "simple_timemod2", "delayshared_fbmod1", "delayshared_fbmod2",
                                    "delaymain_panmod1", "delaymain_panmod2", "delaymain_outmod1", "delaymain_outmod2" })
                s.set (id, 1.0f);
            s.mod1On = true;
            s.mod2On = bothSources;
            juce::FloatVectorOperations::fill (s.mods.getWritePointer (0), value, s.mods.getNumSamples());
            juce::FloatVectorOperations::fill (s.mods.getWritePointer (1), -value, s.mods.getNumSamples());

            std::mt19937 rng (2);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::vector<float> l (48000), r (48000);
            for (size_t i = 0; i < l.size(); ++i) { l[i] = noise (rng); r[i] = noise (rng); }
            s.run (l, r, 256);

            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "sample " << i;
        }
    }
}

// A block longer than prepared is processed in parts; it must sound exactly
// as if the stage had been prepared for it, in every engine, also while every
// ramp, the time offset and the engine's own stages move and the modulation runs.
struct LongBlockCase
{
    int engine;
    std::vector<std::pair<const char*, float>> changes;   // made before block 4
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. Without it a parameter would be printed as raw bytes.
void PrintTo (const LongBlockCase& c, std::ostream* os) { *os << delayEngineNames[c.engine]; }

struct DelayStageLongBlocks : testing::TestWithParam<LongBlockCase> {};

TEST_P (DelayStageLongBlocks, SoundAsIfPreparedForThem)
{
    const auto& c = GetParam();
    StageRunner small (48000.0, 512), large (48000.0, 4096);
    std::vector<std::vector<float>> outputs;

    for (auto* s : { &small, &large })
    {
        s->set ("delay_enginetype", (float) c.engine);
        s->set ("delayshared_feedback", 0.6f);
        s->set ("delayshared_xfeedback", 0.3f);
        s->mod1On = s->mod2On = true;
        for (int i = 0; i < s->mods.getNumSamples(); ++i)
        {
            s->mods.setSample (0, i, 0.5f + 0.5f * std::sin ((float) i * 0.003f));
            s->mods.setSample (1, i, std::sin ((float) i * 0.0011f));
        }

        // Seeded anew for each runner, since both must receive identical noise.
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> all;
        // No size exceeds 4096, so the large stage never splits. The small one cuts 4096 into 8
        // parts, 3000 into five of 512 and one of 440, and 513 into 512 and a single sample. The
        // changes before block 4 meet that 513, and the restart at block 20 meets the block of one
        // sample.
        const int sizes[] = { 4096, 4096, 3000, 4096, 513, 4096, 4096, 4096, 1, 4096, 4096, 4096 };
        for (int b = 0; b < 40; ++b)
        {
            if (b == 4)
            {
                for (const auto& [id, value] : c.changes)
                    s->set (id, value);
                s->set ("delayshared_fbhp", 0.3f);
                s->set ("delayshared_fblp", 0.4f);
                s->set ("delaymain_gain", 0.6f);
                s->set ("delaymain_pan", 0.2f);
                s->set ("delaymain_outmod1", 0.3f);
            }
            const int n = sizes[(size_t) b % std::size (sizes)];
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = noise (rng); r[(size_t) i] = noise (rng); }
            s->block (l.data(), r.data(), n, b == 20);
            all.insert (all.end(), l.begin(), l.end());
            all.insert (all.end(), r.begin(), r.end());
        }
        outputs.push_back (std::move (all));
    }

    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    EXPECT_GT (peakIn (outputs[1], 0, (int) outputs[1].size()), 0.01f) << "the engine is heard";
    // Compared without tolerance: a ramp or filter that steps once per part instead of once per
    // block already shows.
    EXPECT_TRUE (outputs[0] == outputs[1]) << "the parts differ from the whole block";
}

INSTANTIATE_TEST_SUITE_P (AllEngines, DelayStageLongBlocks, testing::Values (
    LongBlockCase { 0, { { "simple_timerange", 0.0f }, { "simple_delaytime", 0.2f }, { "simple_timeoffset", 0.7f },
                         { "simple_timemod1", 0.8f }, { "simple_timemod2", 0.3f } } },
    LongBlockCase { 1, { { "dual_timerange1", 0.0f }, { "dual_delaytime1", 0.2f }, { "dual_delaytime2", 0.4f },
                         { "dual_time1mod1", 0.8f }, { "dual_time2mod2", 0.3f } } },
    LongBlockCase { 2, { { "mtap_timerange", 0.0f }, { "mtap_delaytime", 0.3f }, { "mtap_spread", 0.6f },
                         { "mtap_timemod1", 0.8f }, { "mtap_tap3", 0.0f }, { "mtap_tap6", 1.0f } } },
    LongBlockCase { 3, { { "lofi_timerange", 0.0f }, { "lofi_delaytime", 0.2f }, { "lofi_timeoffset", 0.6f },
                         { "lofi_timemod1", 0.8f }, { "lofi_bit", 0.6f }, { "lofi_bitmod1", 0.9f },
                         { "lofi_resample", 0.4f }, { "lofi_rsmod2", 0.2f } } },
    LongBlockCase { 4, { { "formant_timerange", 0.0f }, { "formant_delaytime", 0.2f }, { "formant_timemod1", 0.8f },
                         { "formant_vowelleftmod1", 0.9f }, { "formant_vowelrightmod2", 0.1f },
                         { "formant_vowelleft", 1.0f }, { "formant_vowelsmooth", 0.2f } } },
    LongBlockCase { 5, { { "pm_delaytime1", 0.3f }, { "pm_time1mod1", 0.8f }, { "pm_time2mod2", 0.3f },
                         { "pm_fb1mod1", 0.7f }, { "pm_mix2", 0.4f }, { "pm_pan1", 0.2f }, { "pm_fbhicut2", 0.3f } } }),
    [] (const testing::TestParamInfo<LongBlockCase>& param)
    {
        // The name comes from the engine alone, so a second case for the same engine would need a
        // longer name to stay unique.
        return std::string (delayEngineNames[param.param.engine]);
    });
} // namespace QvDelayStageTest
