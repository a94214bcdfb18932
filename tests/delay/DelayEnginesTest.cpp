#include "delay/QvDualDelayUnit.h"
#include "delay/QvFormantDelayUnit.h"
#include "delay/QvLofiDelayUnit.h"
#include "delay/QvMTapDelayUnit.h"
#include "delay/QvPmDelayUnit3.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <random>
#include <vector>

namespace QvDelayEnginesTest
{
TEST (DelayEngines, ClearSoundsExactlyLikeAWipedMemory)
{
    expectClearSoundsLikeAWipe<QvDualDelayUnit> ({ { QvDualDelayUnit::feedbackIndex, 0.9f }, { QvDualDelayUnit::delayTime1Index, 0.2f },
                                                   { QvDualDelayUnit::delayTime2Index, 0.1f }, { QvDualDelayUnit::crossFeedbackIndex, 0.3f } },
                                                 "DUAL");
    expectClearSoundsLikeAWipe<QvPmDelayUnit3> ({ { QvPmDelayUnit3::feedback1Index, 0.9f }, { QvPmDelayUnit3::feedback2Index, 0.8f },
                                                  { QvPmDelayUnit3::delayTime1Index, 0.3f }, { QvPmDelayUnit3::delayTime2Index, 0.6f } },
                                                "PM");
    expectClearSoundsLikeAWipe<QvMTapDelayUnit> ({ { QvMTapDelayUnit::feedbackIndex, 0.9f }, { QvMTapDelayUnit::timeRangeIndex, 0 },
                                                   { QvMTapDelayUnit::spreadIndex, 0.7f } },
                                                 "M-TAP");
}

namespace
{
    struct EngineCase
    {
        int index;
        std::vector<std::pair<const char*, float>> parameters;   // identifier, largest plain value
    };

    std::vector<EngineCase> engineCases()
    {
        const std::vector<std::pair<const char*, float>> shared {
            { "delayshared_feedback", 1 }, { "delayshared_fbmod1", 1 }, { "delayshared_fbmod2", 1 },
            { "delayshared_xfeedback", 1 }, { "delayshared_fbhp", 1 }, { "delayshared_fblp", 1 }
        };
        auto with = [&shared] (std::vector<std::pair<const char*, float>> own)
        {
            own.insert (own.end(), shared.begin(), shared.end());
            return own;
        };
        auto line = [] (const std::string& prefix, bool pingPong)
        {
            // The identifiers live as long as the test program.
            static std::vector<std::unique_ptr<std::string>> names;
            std::vector<std::pair<const char*, float>> ids;
            for (const auto& [suffix, top] : std::vector<std::pair<std::string, float>> {
                     { "timerange", 2 }, { "delaytime", 1 }, { "timemod1", 1 }, { "timemod2", 1 }, { "timesync", 1 } })
            {
                names.push_back (std::make_unique<std::string> (prefix + suffix));
                ids.push_back ({ names.back()->c_str(), top });
            }
            if (pingPong)
            {
                names.push_back (std::make_unique<std::string> (prefix + "timepingpong"));
                ids.push_back ({ names.back()->c_str(), 1 });
            }
            return ids;
        };

        auto simple = with (line ("simple_", true));
        simple.push_back ({ "simple_timeoffset", 1 });

        auto dual = with ({ { "dual_timerange1", 2 }, { "dual_delaytime1", 1 }, { "dual_time1mod1", 1 }, { "dual_time1mod2", 1 },
                            { "dual_time1sync", 1 }, { "dual_timepingpong", 1 }, { "dual_timerange2", 2 }, { "dual_delaytime2", 1 },
                            { "dual_time2mod1", 1 }, { "dual_time2mod2", 1 }, { "dual_time2sync", 1 }, { "dual_timepingpong2", 1 } });

        auto mTap = with (line ("mtap_", false));
        for (const char* id : { "mtap_spread", "mtap_tap1", "mtap_tap2", "mtap_tap3", "mtap_tap4", "mtap_tap5", "mtap_tap6",
                                "mtap_tap7", "mtap_tap8" })
            mTap.push_back ({ id, 1 });

        auto lofi = with (line ("lofi_", true));
        for (const char* id : { "lofi_timeoffset", "lofi_bit", "lofi_bitmod1", "lofi_bitmod2", "lofi_resample", "lofi_rsmod1",
                                "lofi_rsmod2", "lofi_lofiprepost" })
            lofi.push_back ({ id, 1 });

        auto formant = with (line ("formant_", true));
        for (const char* id : { "formant_vowelleftmod1", "formant_vowelleftmod2", "formant_vowelrightmod1",
                                "formant_vowelrightmod2", "formant_vowelprepost", "formant_vowelsmooth" })
            formant.push_back ({ id, 1 });
        formant.push_back ({ "formant_vowelleft", 4 });
        formant.push_back ({ "formant_vowelright", 4 });

        std::vector<std::pair<const char*, float>> pm;
        for (const char* id : { "pm_delaytime1", "pm_time1mod1", "pm_time1mod2", "pm_delaytime2", "pm_time2mod1", "pm_time2mod2",
                                "pm_timeadjust", "pm_hold", "pm_holdrev", "pm_fb1", "pm_fb1mod1", "pm_fb1mod2", "pm_fbhicut1",
                                "pm_fb2", "pm_fb2mod1", "pm_fb2mod2", "pm_fbhicut2", "pm_mix1", "pm_mix2", "pm_pan1", "pm_pan2",
                                "pm_phaseinv1", "pm_phaseinv2", "pm_timelink", "pm_holdlevel" })
            pm.push_back ({ id, 1 });
        pm.push_back ({ "pm_timemul", 7 });

        return { { 0, simple }, { 1, dual }, { 2, mTap }, { 3, lofi }, { 4, formant }, { 5, pm } };
    }
}

class DelayEngineAbuse : public ::testing::TestWithParam<int> {};

// Full-scale noise, maximum feedback, square-wave modulation and every one of
// the engine's parameters moved at random on every block of random length,
// at several rates: the output stays finite and bounded, and a 10 s silent
// tail afterwards produces no subnormal numbers (flushing is off here).
TEST_P (DelayEngineAbuse, StaysFiniteBoundedAndNormal)
{
    const auto engine = engineCases()[(size_t) GetParam()];
    std::mt19937 rng (100 + (unsigned) engine.index);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f), unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> blockSizes (1, 8192);

    // Every stage holds lines of seconds for all six engines, costly to build at
    // 192 kHz: each engine runs at 44.1 kHz and at one of the higher rates.
    const double higher = engine.index % 2 == 0 ? 192000.0 : 96000.0;
    for (double rate : { 44100.0, higher })
    {
        StageRunner s (rate, rate == 96000.0 ? 8192 : 512);
        s.set ("delay_enginetype", (float) engine.index);
        s.mod1On = s.mod2On = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < s.mods.getNumSamples(); ++i)
                s.mods.setSample (ch, i, ((i / (300 * (ch + 1))) % 2) == 0 ? 1.0f : -1.0f);

        std::vector<float> l (8192), r (8192);
        float peak = 0.0f;
        for (int samples = 0; samples < (int) (rate * 0.4);)
        {
            for (const auto& [id, top] : engine.parameters)
            {
                const bool stepped = top > 1.0f;
                const float v = unit (rng) * top;
                s.set (id, stepped ? std::floor (v + 0.5f) : v);
            }
            s.set ("delayshared_feedback", 1.0f);

            const int n = blockSizes (rng);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = noise (rng); r[(size_t) i] = noise (rng); }
            s.block (l.data(), r.data(), n);
            bool finite = true;
            for (int i = 0; i < n; ++i)
            {
                finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
                peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
            }
            ASSERT_TRUE (finite) << rate;
            samples += n;
        }
        EXPECT_LT (peak, 50.0f) << rate;
        EXPECT_GT (peak, 0.0f) << rate;

        if (rate != higher)
            continue;

        s.mod1On = s.mod2On = false;
        s.set ("pm_hold", 0.0f);
        for (int blocks = 0; blocks < (int) (rate * 10.0) / 4096; ++blocks)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            s.block (l.data(), r.data(), 4096);
            bool normal = true;
            for (int i = 0; i < 4096; ++i)
                for (float y : { l[(size_t) i], r[(size_t) i] })
                    normal = normal && (y == 0.0f || std::abs (y) >= std::numeric_limits<float>::min());
            ASSERT_TRUE (normal) << rate << " block " << blocks;
        }
    }
}

static std::string engineName (const ::testing::TestParamInfo<int>& info)
{
    return delayEngineNames[info.param];
}

INSTANTIATE_TEST_SUITE_P (AllEngines, DelayEngineAbuse, ::testing::Range (0, 6), engineName);

// Leaving an engine resets it once a block has run without it; coming back
// before that leaves it alone. Each engine's first echo is due at 0.316 s.
TEST (DelayEngines, SwitchingAwayResetsOnlyTheEngineLeft)
{
    for (int engine = 0; engine < 6; ++engine)
    {
        StageRunner s;
        s.set ("delayshared_feedback", 0.0f);
        s.set ("mtap_spread", 0.0f);
        s.set ("lofi_resample", 0.0f);
        s.set ("delay_enginetype", (float) engine);
        s.runSilence (1.5);

        for (bool blockBetween : { false, true })
        {
            const size_t blockSize = 64, total = 16000, at = 2432;
            std::vector<float> l (total, 0.0f), r (total, 0.0f);
            l[0] = r[0] = 1.0f;
            for (size_t pos = 0; pos < total; pos += blockSize)
            {
                if (pos == at)
                {
                    s.set ("delay_enginetype", (float) ((engine + 1) % 6));
                    if (! blockBetween)
                        s.set ("delay_enginetype", (float) engine);
                }
                if (pos == at + blockSize)
                    s.set ("delay_enginetype", (float) engine);
                s.block (l.data() + pos, r.data() + pos, (int) std::min (blockSize, total - pos));
            }

            const float echo = peakIn (l, 15000, 15400) + peakIn (r, 15000, 15400);
            if (blockBetween)
                EXPECT_LT (echo, 1e-6f) << engine;
            else
                EXPECT_GT (echo, 0.05f) << engine;

            s.runSilence (0.5);   // the rest of the echoes pass
        }
    }
}

namespace
{
    // A steady tone of amplitude 0.5 into the stage, continuing from sample
    // `phase`; returns the output of `seconds` after `change` is applied
    // (before the first block of that run).
    std::vector<float> toneAfter (StageRunner& s, double hz, double seconds, long& phase,
                                  const std::function<void()>& change = [] {})
    {
        change();
        const double rate = s.stage.getSampleRate();
        std::vector<float> l ((size_t) std::lround (seconds * rate)), r;
        for (auto& x : l)
            x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) phase++ / rate);
        r = l;
        s.run (l, r);
        return l;
    }
}

// Moving a time-mod depth off zero, or switching a source on with a depth
// set, must not send the delay time gliding up from nothing: the echo of a
// 1 kHz tone stays within a semitone of 1 kHz throughout, in every engine.
TEST (DelayEngines, StartingTimeModulationKeepsTheEchoPitch)
{
    const char* depthIds[] = { "simple_timemod1", "dual_time1mod1", "mtap_timemod1",
                               "lofi_timemod1", "formant_timemod1", "pm_time1mod1" };
    const double semitone = std::pow (2.0, 1.0 / 12.0);

    for (int engine = 0; engine < 6; ++engine)
    {
        for (const bool switchSourceOn : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "engine " << engine << (switchSourceOn ? ", source switched on" : ", depth moved"));
            StageRunner s;
            for (const auto& [id, value] : shortPlainEcho (engine))
                s.set (id, value);
            s.set ("delay_enginetype", (float) engine);
            s.mod1On = ! switchSourceOn;   // the source sits at its centre, 0
            if (switchSourceOn)
                s.set (depthIds[engine], 0.7f);

            long phase = 0;
            toneAfter (s, 1000.0, 4.0, phase);
            const auto out = toneAfter (s, 1000.0, 1.5, phase, [&]
            {
                if (switchSourceOn)
                    s.mod1On = true;
                else
                    s.set (depthIds[engine], 0.51f);
            });

            const int window = 960;   // 20 ms
            for (int from = 0; from + window <= (int) out.size(); from += window)
            {
                const double hz = zeroCrossingFrequency (out, from, from + window, 48000.0);
                ASSERT_GT (hz, 1000.0 / semitone) << "at " << from;
                ASSERT_LT (hz, 1000.0 * semitone) << "at " << from;
            }
        }
    }
}

// An engine switch fades the engine left out and the new one's input in: on a
// 150 Hz sine no sample step near a switch exceeds the steps the engines on
// either side of it make on their own.
TEST (DelayEngines, SwitchingEnginesStepsNoMoreThanTheSignal)
{
    StageRunner s;
    for (int engine = 0; engine < 6; ++engine)
        for (const auto& [id, value] : shortPlainEcho (engine))
            s.set (id, value);

    long phase = 0;
    for (int engine = 0; engine < 6; ++engine)   // every engine's time settles
        toneAfter (s, 150.0, 3.0, phase, [&] { s.set ("delay_enginetype", (float) engine); });

    // Switches every 102 ms, so that they meet the sine at ever other phases.
    const int period = 4896, checked = 2880, steady = 960;   // 60 ms checked, 20 ms steady
    const int order[] = { 0, 3, 1, 4, 2, 5, 0, 2, 4, 1, 5, 3, 0 };
    std::vector<float> out;
    for (const int engine : order)
    {
        const auto part = toneAfter (s, 150.0, period / 48000.0, phase, [&] { s.set ("delay_enginetype", (float) engine); });
        out.insert (out.end(), part.begin(), part.end());
    }

    auto largestStep = [&out] (int from, int to)
    {
        float step = 0.0f;
        for (int i = std::max (1, from); i < to; ++i)
            step = std::max (step, std::abs (out[(size_t) i] - out[(size_t) i - 1]));
        return step;
    };

    for (int k = 1; k < (int) std::size (order); ++k)
    {
        const int at = k * period;
        const float before = largestStep (at - steady, at);
        const float after = largestStep (at + period - steady, at + period);
        ASSERT_GT (std::min (before, after), 5.0e-4f) << "both engines sound";
        EXPECT_LE (largestStep (at - 1, at + checked), 1.02f * std::max (before, after))
            << "switch from engine " << order[k - 1] << " to " << order[k];
    }
}

namespace
{
    struct TransientCase
    {
        const char* name;
        int engine;
        std::vector<std::pair<const char*, float>> parameters;
    };

    // Every path of an engine at one time (a synced 1/4 note, a whole number
    // of samples) and no feedback, so one echo carries the whole gain.
    std::vector<std::pair<const char*, float>> quarterNote (const char* prefix)
    {
        static std::vector<std::unique_ptr<std::string>> names;
        std::vector<std::pair<const char*, float>> ids;
        for (const auto& [suffix, value] : { std::pair { "timesync", 1.0f }, std::pair { "delaytime", 0.7f } })
        {
            names.push_back (std::make_unique<std::string> (std::string (prefix) + suffix));
            ids.push_back ({ names.back()->c_str(), value });
        }
        return ids;
    }

    std::vector<TransientCase> transientCases()
    {
        auto with = [] (std::vector<std::pair<const char*, float>> a, std::vector<std::pair<const char*, float>> b)
        {
            a.insert (a.end(), b.begin(), b.end());
            return a;
        };
        const auto lofi = quarterNote ("lofi_");
        return {
            { "Simple", 0, quarterNote ("simple_") },
            { "Dual", 1, { { "dual_time1sync", 1 }, { "dual_delaytime1", 0.7f }, { "dual_time2sync", 1 }, { "dual_delaytime2", 0.7f } } },
            { "MTap", 2, with (quarterNote ("mtap_"), { { "mtap_tap1", 0 }, { "mtap_tap2", 0 }, { "mtap_tap3", 0 }, { "mtap_tap4", 0 },
                                                        { "mtap_tap5", 0 }, { "mtap_tap6", 0 }, { "mtap_tap7", 0 }, { "mtap_tap8", 1 } }) },
            { "LofiTransparentPre", 3, with (lofi, { { "lofi_bit", 0 }, { "lofi_resample", 0 }, { "lofi_lofiprepost", 0 } }) },
            { "LofiTransparentPost", 3, with (lofi, { { "lofi_bit", 0 }, { "lofi_resample", 0 }, { "lofi_lofiprepost", 1 } }) },
            { "LofiLongestHold", 3, with (lofi, { { "lofi_bit", 0 }, { "lofi_resample", 1 }, { "lofi_lofiprepost", 1 } }) },
            { "LofiCoarse", 3, with (lofi, { { "lofi_bit", 0.6f }, { "lofi_resample", 0.5f }, { "lofi_lofiprepost", 0 } }) },
            { "Formant", 4, quarterNote ("formant_") },
            { "Pm", 5, { { "pm_fb1", 0 }, { "pm_fb2", 0 }, { "pm_timelink", 1 }, { "pm_delaytime1", 0.8f } } },
        };
    }
}

class DelayEngineTransient : public ::testing::TestWithParam<TransientCase> {};

// A loud sound after a pause comes back no louder than the engine's settings
// make a steady sound (the loudest of a few sines), whatever the engine's
// level detection made of the pause.
TEST_P (DelayEngineTransient, AfterSilenceComesBackAtTheSettingsGain)
{
    const auto& c = GetParam();
    StageRunner s;
    s.set ("delay_enginetype", (float) c.engine);
    s.set ("delayshared_feedback", 0.0f);
    for (const auto& [id, value] : c.parameters)
        s.set (id, value);
    s.runSilence (3.0);

    auto echoPeak = [&s] (std::vector<float> sound)
    {
        sound.resize (72000, 0.0f);
        auto right = sound;
        s.run (sound, right);
        return std::max (peakIn (sound, 0, 72000), peakIn (right, 0, 72000));
    };

    float gain = 0.0f;
    for (const double hz : { 350.0, 700.0, 1200.0, 2600.0 })
    {
        std::vector<float> l (48000), r;
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / 48000.0);
        r = l;
        s.run (l, r);
        gain = std::max ({ gain, peakIn (l, 36000, 48000) / 0.5f, peakIn (r, 36000, 48000) / 0.5f });
    }
    ASSERT_GT (gain, 0.1f);

    s.runSilence (3.0);
    const float click = echoPeak ({ 1.0f });

    s.runSilence (3.0);
    std::mt19937 rng (8);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> burst (960);
    for (auto& x : burst)
        x = noise (rng);
    const float noiseBurst = echoPeak (burst);

    const float oneDb = 1.1220185f;
    EXPECT_LE (click, gain * oneDb) << "settings' gain " << gain;
    EXPECT_LE (noiseBurst, gain * oneDb) << "settings' gain " << gain;
    EXPECT_GT (noiseBurst, 0.1f * gain) << "the burst comes back";
}

INSTANTIATE_TEST_SUITE_P (AllEngines, DelayEngineTransient, ::testing::ValuesIn (transientCases()),
                          [] (const ::testing::TestParamInfo<TransientCase>& test) { return std::string (test.param.name); });

class DelayEngineHugeInput : public ::testing::TestWithParam<int> {};

// An absurdly large but finite sample reaching an engine directly (past the
// plug-in's own limit on its input) saturates in the feedback and stays
// finite through every filter and envelope; a clear then leaves silence.
TEST_P (DelayEngineHugeInput, StaysFiniteAndClears)
{
    for (const float huge : { 1.0e30f, -1.0e30f, 1.0e10f })
    {
        SCOPED_TRACE (huge);
        StageRunner s;
        s.set ("delay_enginetype", (float) GetParam());
        for (const char* id : { "delayshared_feedback", "pm_fb1", "pm_fb2" })
            s.set (id, 1.0f);
        s.set ("lofi_bit", 0.5f);
        s.runSilence (0.5);

        std::mt19937 rng (4);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> l (96000), r (96000);
        for (size_t i = 0; i < 48000; ++i) { l[i] = noise (rng); r[i] = noise (rng); }
        l[1000] = r[1003] = huge;
        s.run (l, r, 256);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "sample " << i;

        s.stage.requestClearOfCurrentEngine();
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        s.run (l, r, 256);
        EXPECT_LT (std::max (peakIn (l, 0, 96000), peakIn (r, 0, 96000)), 1.0e-20f);
    }
}

INSTANTIATE_TEST_SUITE_P (AllEngines, DelayEngineHugeInput, ::testing::Range (0, 6), engineName);

// The feedback saturation over a block, four values at a time, gives each
// value exactly as the one-value form does: across its bounds, for absurd
// and non-finite values, and for a block length that leaves a remainder.
TEST (DelayEngines, BlockSaturationMatchesTheOneValueForm)
{
    struct Probe : QvEcho3_DelayModeBase
    {
        using QvEcho3_DelayModeBase::saturate;
        using QvEcho3_DelayModeBase::saturateBlock;
    };

    std::vector<float> values = { 0.0f, -0.0f, 1.0e-30f, 0.3f, -0.7f, 1.0f, 2.5f, -4.0f, 9999.0f, 1.0e4f, -2.0e4f,
                                  1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> wide (-8.0f, 8.0f);
    for (int i = 0; i < 101; ++i)
        values.push_back (wide (rng));

    auto block = values;
    Probe::saturateBlock (block.data(), (int) block.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const float expected = Probe::saturate (values[i]);
        if (std::isnan (expected))
            ASSERT_TRUE (std::isnan (block[i])) << values[i];
        else
            ASSERT_EQ (block[i], expected) << values[i];
    }
}
} // namespace QvDelayEnginesTest
