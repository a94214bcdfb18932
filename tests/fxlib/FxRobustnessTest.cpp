#include "fxlib/FxTestSupport.h"
#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // The types whose effects keep memory that a clear empties.
    constexpr int typesWithMemory[] = { 1, 2, 3, 4, 5, 16, 23 };

    bool isBadSample (float x) { return ! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL; }

    void fillNoise (juce::AudioBuffer<float>& b, int n, juce::Random& random, float scale)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, scale * (2.0f * random.nextFloat() - 1.0f));
    }
}

// The cheap clears (switching off, restart, reset of the effect left, the clear
// request) sound exactly like wiping the memory.
TEST (FxClears, SoundExactlyLikeARealWipe)
{
    for (int type : typesWithMemory)
    {
        SCOPED_TRACE (type);
        QvFxLib_FxSlotUnit cheap (0), wiping (0);
        for (auto* slot : { &cheap, &wiping })
        {
            slot->prepareToPlay (44100.0, 256);
            setSlot (*slot, type, { { 0, 0.3f }, { 1, 0.8f }, { 2, 0.9f }, { 3, 0.4f }, { 4, 0.7f } });
        }
        for (int t = 0; t < QvFxLib_FxSlotUnit::numEffects; ++t)
            wiping.getEffect (t).setRealWipeForChecks (true);

        juce::Random random (type);
        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 450; ++block)
        {
            const bool restart = block == 150;
            if (block == 100)
                for (auto* s : { &cheap, &wiping }) s->parameterChanged ("fxslot1_onoff", 0.0f);
            if (block == 110)
                for (auto* s : { &cheap, &wiping }) s->parameterChanged ("fxslot1_onoff", 1.0f);
            if (block == 250)
                for (auto* s : { &cheap, &wiping }) s->parameterChanged ("fxslot1_fxtype", (float) type);
            if (block == 400)
                for (auto* s : { &cheap, &wiping }) s->requestClear();

            // Sound in bursts, so that silence after a clear shows.
            fillNoise (a, 256, random, (block / 20) % 2 == 0 ? 0.5f : 0.0f);
            b.makeCopyOf (a);
            cheap.process (a, midi, 256, restart);
            wiping.process (b, midi, 256, restart);

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), 256 * sizeof (float)))
                    << "block " << block;
        }
    }
}

// Everything at once, at every rate: varying block lengths up to 8192, loud
// noise with peaks of 8, knobs, switches and the type jumping each block,
// on/off, restarts and clear requests. The output stays finite and bounded,
// and each type's tail dies without subnormal numbers.
TEST (FxRobustness, EverythingMovingAtOnceStaysFiniteAndBounded)
{
    juce::StringArray ids;
    for (int k = 1; k <= 5; ++k) ids.add ("fxslot1_knob" + juce::String (k));
    for (int k = 1; k <= 4; ++k) ids.add ("fxslot1_button" + juce::String (k));

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 512);
        TestPlayHead playHead (true);
        slot.setPlayHead (&playHead);

        juce::Random random ((juce::int64) rate);
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        float worst = 0.0f;

        for (int block = 0; block < 300; ++block)
        {
            const int n = block % 37 == 0 ? 8192 : 1 + random.nextInt (block % 3 == 0 ? 2048 : 300);
            fillNoise (buffer, n, random, 1.0f);
            buffer.setSample (random.nextInt (2), random.nextInt (n), random.nextBool() ? 8.0f : -8.0f);

            slot.parameterChanged ("fxslot1_fxtype", (float) random.nextInt (29));
            for (const auto& id : ids)
                if (random.nextInt (3) == 0)
                    slot.parameterChanged (id, random.nextFloat());
            if (random.nextInt (10) == 0) slot.parameterChanged ("fxslot1_onoff", (float) random.nextInt (2));
            if (random.nextInt (15) == 0) slot.requestClear();
            playHead.bpm = random.nextInt (5) == 0 ? 0.0 : 20.0 + 280.0 * random.nextDouble();

            slot.process (buffer, midi, n, random.nextInt (20) == 0);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << rate << " block " << block;
                    worst = std::max (worst, std::abs (y));
                }
        }
        EXPECT_LT (worst, 200.0f) << rate;
    }
}

TEST (FxRobustness, EveryTailDiesWithoutSubnormals)
{
    // One slot for all types: picking the next type resets the one left,
    // which is what a user does as well.
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (44100.0, 512);

    for (int type = 0; type < QvFxLib_FxSlotUnit::numEffects; ++type)
    {
        SCOPED_TRACE (type);
        setSlot (slot, type, { { 0, 0.2f }, { 1, 0.7f }, { 2, 0.6f }, { 3, 0.5f }, { 4, 0.8f } });
        Stereo loud = Stereo::noise (22050, 1.0f, type);
        runBlocks (slot, loud, 512);

        Stereo tail (10 * 44100);
        runBlocks (slot, tail, 512);
        int bad = 0;
        for (const auto* channel : { &tail.left, &tail.right })
            for (float y : *channel)
                bad += isBadSample (y) ? 1 : 0;
        EXPECT_EQ (bad, 0);
        EXPECT_LT (peakIn (tail.left, tail.size() - 4410, tail.size()), 1.0e-4f);
    }
}

// Absurd input values neither hang an effect nor make it read outside its memory.
TEST (FxRobustness, NonFiniteAndHugeInputsAreSurvived)
{
    const float values[] = { 1.0e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };

    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (48000.0, 512);
    for (int type = 0; type < QvFxLib_FxSlotUnit::numEffects; ++type)
    {
        setSlot (slot, type, { { 0, 0.5f }, { 1, 1.0f }, { 2, 0.5f }, { 3, 0.5f }, { 4, 1.0f } });
        for (float v : values)
        {
            Stereo x = Stereo::noise (4096, 1.0f, type);
            for (int i = 100; i < 4096; i += 97)
                x.left[(size_t) i] = x.right[(size_t) (i + 3) % 4096] = v;
            runBlocks (slot, x, 512);
        }
        Stereo after = Stereo::noise (12000, 0.5f);
        runBlocks (slot, after, 512);
    }
    SUCCEED();
}

// A host block longer than the prepared size reaches an effect in parts (the
// plug-in's chain splits it, and so does an effect alone); its ramps still
// step once per host block. After a prepare for 512, the OverDrive's "Vol"
// ramp of floor(0.0004 x 48000) = 19 steps takes 19 host blocks of 4096, as
// it takes 19 blocks of 512; each step is spread across its whole host block.
TEST (FxRobustness, RampsStepOncePerHostBlockHoweverLong)
{
    constexpr int overDrive = 19, volKnob = 4;
    constexpr double rate = 48000.0;

    // The gain of each host block after "Vol" moves, against the settled block.
    auto gainsAfterVolumeMove = [&] (bool wholePlugin, int hostBlock)
    {
        Qvecho3AudioProcessor plugin;
        QvFxLib_FxSlotUnit slot (0);
        if (wholePlugin)
        {
            setPlainValue (plugin, "output_dry", 0.0f);
            setPlainValue (plugin, "output_wet", 1.0f);
            setPlainValue (plugin, "delayshared_feedback", 0.0f);
            setPlainValue (plugin, "simple_timerange", 0.0f);
            setPlainValue (plugin, "simple_delaytime", 0.0f);   // 30 ms
            setPlainValue (plugin, "fxslot1_fxtype", (float) overDrive);
            setPlainValue (plugin, "fxslot1_knob5", 1.0f);
            plugin.setPlayConfigDetails (2, 2, rate, 512);
            plugin.prepareToPlay (rate, 512);
        }
        else
        {
            setSlot (slot, overDrive, { { volKnob, 1.0f } });
            slot.prepareToPlay (rate, 512);
        }

        juce::AudioBuffer<float> buffer (2, hostBlock);
        juce::MidiBuffer midi;
        auto runBlock = [&]
        {
            // 64 samples a period: every settled block holds the same.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 64.0));
            if (wholePlugin)
                plugin.processBlock (buffer, midi);
            else
                slot.process (buffer, midi, hostBlock, false);
            double energy = 0.0;
            for (int i = 0; i < hostBlock; ++i)
                energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            return energy;
        };

        for (int b = 0; b < 24000 / hostBlock + 4; ++b)
            runBlock();
        const double settled = runBlock();

        if (wholePlugin)
            setPlainValue (plugin, "fxslot1_knob5", 0.2f);
        else
            setSlot (slot, overDrive, { { volKnob, 0.2f } });

        std::vector<double> gains;
        for (int k = 0; k < 24; ++k)
            gains.push_back (std::sqrt (runBlock() / settled));
        return gains;
    };

    // Without the chain's filters after it the slot alone gives the gains
    // exactly; through the plug-in they carry a trace of the block before.
    for (const bool wholePlugin : { false, true })
    {
        SCOPED_TRACE (wholePlugin ? "through the plug-in" : "the slot alone");
        const auto gains = gainsAfterVolumeMove (wholePlugin, 4096);
        auto stepValue = [] (int k) { return 1.0 - 0.8 * std::min (k, 19) / 19.0; };
        for (int k = 1; k <= (int) gains.size(); ++k)
        {
            // The level of a block whose gain runs linearly from a to b.
            const double from = stepValue (k - 1), to = stepValue (k);
            EXPECT_NEAR (gains[(size_t) k - 1], std::sqrt ((from * from + from * to + to * to) / 3.0), 1.0e-3)
                << "host block " << k;
        }
    }
}
