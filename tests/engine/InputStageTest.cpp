#include "engine/QvEcho3_InProc.h"
#include "support/StageRig.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST (InputStage, SilentBlocksPassUntouchedAndClearTheFilters)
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
        rig.process (samples.data(), right.data(), (int) samples.size());
        return samples;
    };

    auto a = makeRig(), b = makeRig();
    for (int i = 0; i < 40; ++i)
    {
        run (*a, noise (i, 0.5f, 512));
        run (*b, noise (100 + i, 0.9f, 512));
    }

    // At +12 dB drive, a block peaking at exactly the threshold comes out bit for bit.
    auto quiet = noise (7, QvEcho3_InProc::silenceThreshold, 512);
    quiet[100] = -QvEcho3_InProc::silenceThreshold;
    EXPECT_EQ (0, std::memcmp (run (*a, quiet).data(), quiet.data(), quiet.size() * sizeof (float)));
    run (*b, std::vector<float> (512, 0.0f));
    run (*b, std::vector<float> (512, 0.0f));

    // The silence cleared the filter memories: what came before no longer shows.
    const auto next = noise (9, 0.5f, 512);
    EXPECT_EQ (run (*a, next), run (*b, next));

    // Just above the threshold the block is processed.
    auto audible = std::vector<float> (512, 0.0f);
    audible[3] = 2.0e-6f;
    EXPECT_NE (run (*a, audible), audible);
}
