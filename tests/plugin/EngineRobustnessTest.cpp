#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace QvEngineRobustnessTest
{
namespace
{
float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Noise through a plug-in prepared at 48 kHz for the given block size, in
// host blocks of the given sizes (in turn), with settings applied first and
// changes before the block that starts at sample changeAt (a tick, so that
// every block size takes them at the same sample). While a play head is
// given it plays, and its song position follows the samples; it reports a
// position in one block of positionEvery only. Gives both channels of every
// block in turn.
std::vector<float> runPreparedFor (int preparedBlock, const PlainValues& settings, int changeAt, const PlainValues& changes,
                                   const std::vector<int>& sizes, int numSamples, TestPlayHead* playHead = nullptr,
                                   size_t positionEvery = 1)
{
    Qvecho3AudioProcessor p;
    p.setPlayHead (playHead);
    for (const auto& [id, value] : settings)
        setPlainValue (p, id, value);
    p.setPlayConfigDetails (2, 2, 48000.0, preparedBlock);
    p.prepareToPlay (48000.0, preparedBlock);

    auto left = noise ((size_t) numSamples, 1), right = noise ((size_t) numSamples, 2);
    size_t b = 0;
    processSession (p, left, right, [&]
                    {
                        if (playHead != nullptr)
                            playHead->hasPosition = b % positionEvery == 0;
                        return sizes[b++ % sizes.size()];
                    }, changeAt, changes, playHead, 48000.0);

    p.setPlayHead (nullptr);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

// Equal within single-precision rounding, relative to the peak.
void expectSameOutputs (const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ (a.size(), b.size());
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    EXPECT_LE (worst, 1.0e-5f * peakOf (a)) << "the block sizes differ by up to " << worst;
}
} // namespace

// A broken plug-in upstream hands over a NaN, an infinity or an absurdly
// large sample. The block after it is finite again, the echoes go on, and a
// clear request then silences the plug-in: nothing of the bad sample is left
// in any filter or delay line. Every engine, with its stages moving.
class EngineRobustnessByEngine : public ::testing::TestWithParam<int> {};

TEST_P (EngineRobustnessByEngine, BrokenInputLeavesTheOutputFiniteAndClearable)
{
    const int engine = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f, 1.0e10f })
    {
        SCOPED_TRACE (bad);
        Qvecho3AudioProcessor processor;
        setPlainValue (processor, "delay_enginetype", (float) engine);
        for (const char* id : { "delayshared_feedback", "pm_fb1", "pm_fb2" })
            setPlainValue (processor, id, 0.8f);
        setPlainValue (processor, "lofi_bit", 0.5f);
        setPlainValue (processor, "lofi_resample", 0.5f);
        processor.setPlayConfigDetails (2, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);

        auto left = noise (48000, 1), right = noise (48000, 2);
        left[24000 + 100] = bad;
        right[24000 + 7] = bad;
        processInBlocks (processor, left, right, 256);

        left.erase (left.begin(), left.begin() + 24000 + 256);
        right.erase (right.begin(), right.begin() + 24000 + 256);
        EXPECT_TRUE (allFinite (left) && allFinite (right));

        std::vector<float> tailL (96000, 0.0f), tailR (tailL);
        processInBlocks (processor, tailL, tailR, 256);
        ASSERT_TRUE (allFinite (tailL) && allFinite (tailR));
        EXPECT_GT (peakOf (tailL), 0.01f) << "the echoes go on";
        EXPECT_LT (peakOf (tailL), 100.0f);

        // Silent down to the offsets that keep the filters out of subnormal
        // numbers, from the next tick on, where the request is taken.
        processor.getEngine().getDelayStage().requestClearOfCurrentEngine();
        std::vector<float> afterL (96000, 0.0f), afterR (afterL);
        processInBlocks (processor, afterL, afterR, 256);
        afterL.erase (afterL.begin(), afterL.begin() + 512);
        afterR.erase (afterR.begin(), afterR.begin() + 512);
        EXPECT_LT (peakOf (afterL), 1.0e-20f);
        EXPECT_LT (peakOf (afterR), 1.0e-20f);
    }
}

static std::string engineName (const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = { "Simple", "Dual", "MTap", "Lofi", "Formant", "Pm" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (AllEngines, EngineRobustnessByEngine, ::testing::Range (0, 6), engineName);

// Blocks of up to 4096, longer than the 512 prepared, or prepared for them,
// sound as blocks of 512 while parameters move.
TEST (EngineRobustness, LongBlocksSoundAsBlocksOf512)
{
    const PlainValues settings { { "delayshared_feedback", 0.6f }, { "delayshared_xfeedback", 0.3f },
                                 { "simple_timerange", 0.0f } };
    const PlainValues changes { { "simple_delaytime", 0.3f }, { "simple_timeoffset", 0.6f }, { "delayshared_fblp", 0.5f },
                                { "delaymain_gain", 0.4f }, { "delaymain_pan", 0.3f }, { "output_wet", 0.5f },
                                { "output_dry", 0.4f } };
    const std::vector<int> sizes { 4096, 4096, 2000, 4096, 513, 4096, 1, 4096 };

    const int length = 30 * 4096, changeAt = 5 * 4096;
    const auto reference = runPreparedFor (512, settings, changeAt, changes, { 512 }, length);
    expectSameOutputs (reference, runPreparedFor (512, settings, changeAt, changes, sizes, length));
    expectSameOutputs (reference, runPreparedFor (4096, settings, changeAt, changes, sizes, length));
}

// The same with the transport playing and the modulation sources locked to
// it, every modulated stage listening: the ticks inside a host block continue
// its song position, and every ramp moves once per tick.
TEST (EngineRobustness, LongBlocksWithAPlayingTransportSoundAsBlocksOf512)
{
    PlainValues steps, cells;
    for (int k = 1; k <= 16; ++k)
    {
        steps.emplace_back ("mod_stepseq2_step" + std::to_string (k), (float) ((k * 7) % 16) / 15.0f);
        cells.emplace_back ("mod_gridseq1_step" + std::to_string (k), (float) (k % 3 == 0));
    }

    PlainValues lfoAndSteps { { "mod_lfo1_ratesync", 1.0f }, { "mod_lfo1_rate", 0.82f },   // 1/16 bar
                              { "mod_typemenu2", 2.0f }, { "mod_stepseq2_spd", 4.0f } };     // 1/32
    lfoAndSteps.insert (lfoAndSteps.end(), steps.begin(), steps.end());
    PlainValues gridAndFollower { { "mod_typemenu1", 3.0f }, { "mod_gridseq1_spd", 4.0f },
                                  { "mod_typemenu2", 1.0f }, { "mod_env2_atk", 0.0f } };
    gridAndFollower.insert (gridAndFollower.end(), cells.begin(), cells.end());

    // Every stage that takes a modulation amount, with both sources.
    const PlainValues targets {
        { "delayshared_feedback", 0.5f }, { "simple_timerange", 0.0f },
        { "mod_smooth1", 0.0f }, { "mod_smooth2", 0.0f },
        { "output_wetmod1", 0.9f }, { "output_drymod2", 0.2f }, { "output_wetmod2", 0.7f },
        { "simple_timemod1", 0.7f }, { "delayshared_fbmod2", 0.8f }, { "delaymain_panmod1", 0.9f },
        { "delaymain_outmod2", 0.2f }, { "input_lp_mod1", 0.9f }, { "input_drive_mod2", 0.8f },
        { "input_level_mod1", 0.3f }, { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 2.0f },
        { "postfilter_svf_cfmod2", 0.9f }, { "postfilter_svf_cfmod1", 0.2f },
    };

    // Ramps start inside the run: amounts and the follower's gain.
    const PlainValues changes { { "mod_env2_gain", 0.9f }, { "output_wetmod1", 0.1f }, { "output_drymod2", 0.6f } };

    for (const auto* sources : { &lfoAndSteps, &gridAndFollower })
    {
        SCOPED_TRACE (sources == &lfoAndSteps ? "synced LFO and step sequencer" : "grid and follower");
        PlainValues settings (targets);
        settings.insert (settings.end(), sources->begin(), sources->end());

        std::vector<float> outputs[2];
        for (int which = 0; which < 2; ++which)
        {
            TestPlayHead playHead (true);
            playHead.ppq = 3.1;
            outputs[which] = runPreparedFor (which == 0 ? 512 : 4096, settings, 6 * 4096, changes,
                                             which == 0 ? std::vector<int> { 512 } : std::vector<int> { 4096, 4096, 4096, 4096, 1000 },
                                             20 * 4096, &playHead);
        }
        expectSameOutputs (outputs[0], outputs[1]);
    }
}

// An LV2 host sends a position only in some runs (with automation, or once a
// beat at small periods). A run without one says nothing new: the song runs
// on from the last position, so the session sounds as with a position in
// every block: the echoes in the lines go on, the synced LFO, the step
// sequencer and the synced delay time stay where the song is.
TEST (EngineRobustness, BlocksWithoutAPositionCarryTheSongOn)
{
    PlainValues settings { { "delayshared_feedback", 0.6f }, { "simple_timesync", 1.0f }, { "mod_smooth1", 0.0f },
                           { "mod_lfo1_ratesync", 1.0f }, { "mod_lfo1_rate", 0.82f }, { "simple_timemod1", 0.7f },
                           { "mod_typemenu2", 2.0f }, { "mod_stepseq2_spd", 4.0f }, { "mod_smooth2", 0.0f },
                           { "output_wetmod2", 0.8f }, { "delaymain_panmod2", 0.9f } };
    for (int k = 1; k <= 16; ++k)
        settings.emplace_back ("mod_stepseq2_step" + std::to_string (k), (float) ((k * 7) % 16) / 15.0f);

    struct Case { const char* name; std::vector<int> sizes; size_t positionEvery; };
    const Case cases[] = { { "once a beat at block 64", { 64 }, 375 },
                           { "every third of mixed blocks", { 100, 37, 300, 5 }, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> outputs[2];
        for (int which = 0; which < 2; ++which)
        {
            TestPlayHead playHead (true);
            playHead.ppq = 3.1;
            outputs[which] = runPreparedFor (512, settings, 0, {}, c.sizes, 3 * 48000, &playHead,
                                             which == 0 ? 1 : c.positionEvery);
        }
        expectSameOutputs (outputs[0], outputs[1]);
    }
}
} // namespace QvEngineRobustnessTest
