#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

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
        float inL, inR;
        bool mod1On;
        float mod1;
        float outL, outR;
    };

    const float panAmountHalf = 0.5f * (1.0f + std::cbrt (0.5f));   // knob value of pan amount 0.5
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
        std::function<void (StageRunner&)> before, nextBlock;
        bool restart;
        bool echo;
    };
    auto select = [] (std::vector<float> engines)
    {
        return [engines] (StageRunner& s) { for (float e : engines) s.set ("delay_enginetype", e); };
    };
    const auto nothing = [] (StageRunner&) {};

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
        l[0] = r[0] = 1.0f;

        s.block (l.data(), r.data(), (int) blockSize);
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

TEST (DelayStage, EngineIndexIsLimitedWhenTheEngineIsPicked)
{
    // SIMPLE echoes at 30 ms, PM at 59 ms.
    struct Case { float index; double echoSeconds; };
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
    s.set ("dual_delaytime1", 1.0f);
    s.set ("pm_fb1", 1.0f);
    s.set ("pm_holdlevel", 1.0f);
    s.set ("input_level", 0.0f);
    s.set ("delayshared_feedback", 0.0f);
    s.runSilence (4.0);   // until the read no longer rings from the glide down
    const auto out = s.impulse (0.1);
    EXPECT_NEAR (peakIndex (out), 0.03 * 48000.0, 1.0);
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

        s.set ("delayshared_feedback", 0.8f);
        s.mod1On = s.mod2On = false;
        for (int blocks = 0; blocks < (int) (rate * 10.0) / 4096; ++blocks)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            s.block (l.data(), r.data(), 4096);
            for (int i = 0; i < 4096; ++i)
                for (float y : { l[(size_t) i], r[(size_t) i] })
                    ASSERT_TRUE (y == 0.0f || std::abs (y) >= std::numeric_limits<float>::min()) << rate;
        }
    }
}
