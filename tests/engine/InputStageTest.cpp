#include "engine/QvEcho3_InProc.h"
#include "support/SignalMeasures.h"
#include "support/StageRig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace QvInputStageTest
{
namespace
{
using InputRig = StageRig<QvEcho3_InProc>;

double gainOf (InputRig& rig, double frequency = 1000.0)
{
    return sine_response::gain (rig.processor(), frequency, rig.sampleRate);
}
} // namespace

// Gains against a twin at unity level and no drive, with the same filters and
// modulation, so only the gain stages differ.
TEST (InputStage, LevelAndDriveGains)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        bool source1On;
        float mod1;
        double expected;
    };

    const Case cases[] = {
        { "level 0.5 is -15 dB", { { "input_level", 0.5f } }, false, 0.0f, 0.17783 },
        { "level 0.25 is -30 dB", { { "input_level", 0.25f } }, false, 0.0f, 0.031623 },
        { "level 0 is -60 dB", { { "input_level", 0.0f } }, false, 0.0f, 0.001 },
        { "drive 1 is +12 dB", { { "input_drive", 1.0f } }, false, 0.0f, 3.98107 },
        { "modulated drive stops at 3", { { "input_drive", 1.0f }, { "input_drive_mod1", 0.75f } }, true, 1.0f, 3.0 },
        { "modulated drive stops at 1", { { "input_drive_mod1", 0.0f } }, true, 1.0f, 1.0 },
        { "modulated drive adds the linear amount", { { "input_drive", 0.5f }, { "input_drive_mod1", 0.75f } }, true, 0.5f,
          1.99526 + 0.5005 * 0.5 },
        { "modulated level adds 0.5005", { { "input_level", 0.0f }, { "input_level_mod1", 0.75f } }, true, 1.0f, 0.0015 + 0.5 },
        { "modulated level stops at 0 dB", { { "input_level", 0.0f }, { "input_level_mod1", 1.0f } }, true, 1.0f, 1.0 },
        { "amount 0 leaves the level unmodulated", { { "input_level", 0.5f }, { "input_level_mod1", 0.5f } }, true, 1.0f, 0.17783 },
        { "source off ignores its amount", { { "input_level", 0.5f }, { "input_level_mod2", 1.0f } }, true, 1.0f, 0.17783 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InputRig subject, reference;
        for (auto* rig : { &subject, &reference })
            rig->modulate (c.source1On, c.mod1);
        for (const auto& [id, value] : c.settings)
            subject.set (id, value);

        EXPECT_NEAR (gainOf (subject) / gainOf (reference), c.expected, c.expected * 2e-4);
    }
}

// Both sources off: the plain steps at exactly the set cut-offs, 20 x 150^v
// and 100 x 180^v Hz, with -3.01 dB where the tangent series puts them.
TEST (InputStage, FiltersSitAtTheirCutoffsWithSourcesOff)
{
    const double rate = 44100.0;
    for (const float v : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (v);
        const double hpCutoff = 20.0 * std::pow (150.0, v);
        const double lpCutoff = 100.0 * std::pow (180.0, v);

        {
            InputRig rig;
            rig.set ("input_hp", v);
            rig.set ("input_lp", 1.0f);
            const double f = sine_response::warped (hpCutoff, rate);
            const double other = sine_response::onePoleDb (false, tangentSeriesAt (18000.0f, 1.0f / (float) rate), f, rate);
            EXPECT_NEAR (sine_response::gainDb (rig.processor(), f, rate), -3.0103 + other, 0.02);
        }
        {
            InputRig rig;
            rig.set ("input_hp", 0.0f);
            rig.set ("input_lp", v);
            const double f = sine_response::warped (lpCutoff, rate);
            const double other = sine_response::onePoleDb (true, tangentSeriesAt (20.0f, 1.0f / (float) rate), f, rate);
            EXPECT_NEAR (sine_response::gainDb (rig.processor(), f, rate), -3.0103 + other, 0.02);
        }
    }
}

// A steady modulation value moves the cut-off by the table entry of the
// clipped sum; the curved amount at 0.75 is 0.17678.
TEST (InputStage, ModulationMovesTheCutoffs)
{
    const double rate = 44100.0;
    auto table = [] (double base, double span, double amount)
    {
        return base * std::pow (span, std::sqrt ((double) (int) (amount * 2047.0f) / 2048.0));
    };

    struct Case { const char* what; float hp, hpMod1, lp, lpMod1, mod1; bool measureHighPass; double cutoff; };
    const Case cases[] = {
        { "high-pass amount 0.75", 0.0f, 0.75f, 1.0f, 0.5f, 1.0f, true, 20.0 + table (10.0, 300.0, 0.1767767) },
        { "amount 0 still sits 10 Hz above", 0.5f, 0.5f, 1.0f, 0.5f, 1.0f, true, 20.0 * std::sqrt (150.0) + 10.0 },
        { "low-pass opened to 18 kHz", 0.0f, 0.5f, 0.0f, 1.0f, 1.0f, false, 18000.0 },
        { "low-pass amount 0 sits 100 Hz above", 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, false, 100.0 * std::sqrt (180.0) + 100.0 },
        { "sum clipped to -1 drives it to 100 Hz", 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, false, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InputRig rig;
        rig.modulate (true, c.mod1, true, c.mod1);
        rig.set ("input_hp", c.hp);
        rig.set ("input_hp_mod1", c.hpMod1);
        rig.set ("input_lp", c.lp);
        rig.set ("input_lp_mod1", c.lpMod1);
        if (std::string (c.what).find ("clipped") != std::string::npos)
            rig.set ("input_lp_mod2", 0.0f);   // -1 + -1 on the two sources

        // The other filter, at its own modulated cut-off, takes a share.
        const double hpAt = c.measureHighPass ? c.cutoff : 20.0 + 10.0;
        const double lpAt = c.measureHighPass ? 18000.0 : c.cutoff;
        const double f = sine_response::warped (c.cutoff, rate);
        const double other = c.measureHighPass
                                 ? sine_response::onePoleDb (false, tangentSeriesAt ((float) lpAt, 1.0f / (float) rate), f, rate)
                                 : sine_response::onePoleDb (true, tangentSeriesAt ((float) hpAt, 1.0f / (float) rate), f, rate);
        EXPECT_NEAR (sine_response::gainDb (rig.processor(), f, rate), -3.0103 + other, 0.03);
    }
}

// Gains ramp over 17 blocks, amounts over 22, at 44.1 kHz whatever the block
// size; the gain of each block is read against an unchanged twin.
TEST (InputStage, RampsLastAFixedNumberOfBlocks)
{
    struct Case { const char* id; float from, to; bool modulated; int blocks; double finalGain; };
    const Case cases[] = {
        { "input_level", 1.0f, 0.0f, false, 17, 0.001 },
        { "input_drive", 0.0f, 1.0f, false, 17, 3.98107 },
        { "input_level_mod1", 0.5f, 0.75f, true, 22, 0.5015 },
    };

    for (const int blockSize : { 1, 64, 512 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.id) + " blocks of " + juce::String (blockSize));
            InputRig subject (44100.0, blockSize), twin (44100.0, blockSize);
            for (auto* rig : { &subject, &twin })
            {
                rig->modulate (c.modulated, 1.0f);
                if (c.modulated)
                    rig->set ("input_level", 0.0f);
                rig->set (c.id, c.from);
            }

            std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize), tl ((size_t) blockSize), tr ((size_t) blockSize);
            int n = 0;
            auto block = [&]
            {
                for (int i = 0; i < blockSize; ++i, ++n)
                    l[(size_t) i] = r[(size_t) i] = tl[(size_t) i] = tr[(size_t) i] = 0.5f * std::sin (0.3f * (float) n + 1.0f);
                subject.process (l.data(), r.data(), blockSize);
                twin.process (tl.data(), tr.data(), blockSize);
                const int i = blockSize - 1;
                const double twinGain = c.modulated ? 0.001 : 1.0;
                return l[(size_t) i] / tl[(size_t) i] * twinGain;
            };

            for (int i = 0; i < 200; ++i)   // start values reached, filters settled
                block();

            subject.set (c.id, c.to);
            double gain = 0.0;
            for (int i = 0; i < c.blocks - 1; ++i)
                gain = block();
            EXPECT_GT (std::abs (gain - c.finalGain), c.finalGain * 1e-3) << "one block early";
            EXPECT_NEAR (block(), c.finalGain, c.finalGain * 1e-4);
            EXPECT_NEAR (block(), c.finalGain, c.finalGain * 1e-4);
        }
    }
}

// Once the input has been silent for the gate's hold time, it passes bit for
// bit and the filters are empty; the first sound after that starts from clear
// filters, and a sample just above the threshold is processed again.
TEST (InputStage, LongSilencePassesUntouchedAndClearsTheFilters)
{
    auto makeRig = []
    {
        auto rig = std::make_unique<InputRig>();
        rig->set ("input_drive", 1.0f);
        rig->set ("input_hp", 0.6f);
        rig->set ("input_lp", 0.3f);
        return rig;
    };

    auto noise = [] (int seed, float amplitude, int n)
    {
        juce::Random random (seed);
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = amplitude * (random.nextFloat() * 2.0f - 1.0f);
        return v;
    };

    auto run = [] (InputRig& rig, std::vector<float> samples)
    {
        std::vector<float> right (samples);
        for (size_t pos = 0; pos < samples.size(); pos += 512)
            rig.process (samples.data() + pos, right.data() + pos, (int) std::min<size_t> (512, samples.size() - pos));
        return samples;
    };

    const int hold = (int) std::ceil (QvEcho3_InProc::gateHoldSeconds * 44100.0);
    auto a = makeRig(), b = makeRig();
    run (*a, noise (1, 0.5f, 20000));
    run (*b, noise (2, 0.9f, 20000));

    // Quiet input peaking at exactly the threshold: processed until the hold
    // time is over, then passed bit for bit at +12 dB drive.
    auto quiet = noise (7, QvEcho3_InProc::silenceThreshold, hold + 2048);
    quiet[100] = -QvEcho3_InProc::silenceThreshold;
    const auto quietOut = run (*a, quiet);
    EXPECT_NE (0, std::memcmp (quietOut.data(), quiet.data(), (size_t) hold * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (quietOut.data() + hold, quiet.data() + hold, 2048 * sizeof (float)));
    run (*b, std::vector<float> ((size_t) hold + 2048, 0.0f));

    // The silence cleared the filter memories: what came before no longer shows.
    const auto next = noise (9, 0.5f, 512);
    EXPECT_EQ (run (*a, next), run (*b, next));

    // Just above the threshold the input is processed.
    run (*a, std::vector<float> ((size_t) hold, 0.0f));
    auto audible = std::vector<float> (512, 0.0f);
    audible[3] = 2.0e-6f;
    EXPECT_NE (run (*a, audible), audible);
}

// The silence gate and everything else follow the samples, not the blocks:
// with steady settings, blocks of 1 and of 512 give the same output, also
// for input that touches zero now and then and pauses long enough to close
// the gate.
TEST (InputStage, BlockSizeDoesNotChangeTheSound)
{
    std::vector<float> input (96000);
    juce::Random random (5);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const bool pause = i >= 30000 && i < 40000;
        const float tone = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) (i % 100) / 100.0f);
        input[i] = pause || i % 50 == 0 ? 0.0f : (i < 60000 ? tone : 0.3f * (random.nextFloat() - 0.5f));
    }

    std::vector<std::vector<float>> outputs;
    for (const int blockSize : { 1, 512 })
    {
        InputRig rig (44100.0, blockSize);
        rig.set ("input_hp", 0.5f);
        rig.set ("input_lp", 0.6f);
        rig.set ("input_hp_mod1", 0.8f);
        rig.set ("input_lp_mod2", 0.3f);
        rig.set ("input_drive_mod1", 0.7f);
        rig.set ("input_level", 0.8f);
        rig.mod1On = rig.mod2On = true;

        // Every ramp reaches its target in silence first.
        std::vector<float> l (512, 0.0f), r (512, 0.0f);
        for (int i = 0; i < 100; ++i)
            rig.process (l.data(), r.data(), blockSize);

        std::vector<float> left (input), right (input);
        for (size_t pos = 0; pos < left.size(); pos += (size_t) blockSize)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, left.size() - pos);
            // The same stretch of the modulation signals for every block size.
            juce::AudioBuffer<float> mods (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    mods.setSample (ch, i, std::sin (0.001f * (float) ((int) pos + i) * (float) (ch + 1)));
            float* channels[] = { left.data() + pos, right.data() + pos };
            juce::AudioBuffer<float> view (channels, 2, n);
            rig.stage.process (view, rig.midi, mods, &rig.mod1On, &rig.mod2On, n, false);
        }
        outputs.push_back (left);
    }

    EXPECT_GT (peakIn (outputs[0], 0, 30000), 0.1f);
    for (size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_EQ (outputs[0][i], outputs[1][i]) << "sample " << i;
}

// A fresh stage takes its first transient as a warmed one does: the
// modulated cut-off smoothers and the level and drive ramps start at their
// targets, not at 0 Hz and silence.
TEST (InputStage, FreshStageKeepsItsFirstTransient)
{
    auto click = [] (InputRig& rig)
    {
        std::vector<float> l (512, 0.0f), r (512, 0.0f);
        l[0] = r[0] = 1.0f;
        rig.process (l.data(), r.data(), 512);
        return l;
    };

    InputRig fresh, warmed;
    for (auto* rig : { &fresh, &warmed })
        rig->modulate (true, 0.0f, true, 0.0f);

    // The warmed twin has run, then rested long enough for its filters to be cleared.
    for (int i = 0; i < 40; ++i)
        click (warmed);
    std::vector<float> silence (512, 0.0f), silenceRight (silence);
    for (int i = 0; i < 40; ++i)
        warmed.process (silence.data(), silenceRight.data(), 512);

    const auto first = click (fresh);
    const auto reference = click (warmed);
    EXPECT_GT (first[0], 0.5f);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_NEAR (first[i], reference[i], 1e-4f) << "sample " << i;
}
} // namespace QvInputStageTest
