#include "fxlib/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // The types built on the modulation frame and the level, filter, dynamics
    // and distortion effects: a bad sample costs them one block at most.
    bool forgetsBadInputWithinABlock (int type)
    {
        return (type >= 6 && type <= 15) || (type >= 17 && type <= 22);
    }

    void setKnobs (QvFxLib_FxSlotUnit& slot, juce::Random& random)
    {
        for (int k = 0; k < 9; ++k)
            slot.parameterChanged ((k < 5 ? "fxslot1_knob" + juce::String (k + 1) : "fxslot1_button" + juce::String (k - 4)),
                                   k < 5 ? random.nextFloat() : (float) random.nextBool());
    }

    // Runs n samples of x through the slot in blocks of 1 to 8192 samples.
    void runVarying (QvFxLib_FxSlotUnit& slot, Stereo& x, juce::Random& random, bool moveKnobs)
    {
        juce::MidiBuffer midi;
        const int sizes[] = { 1, 7, 64, 256, 512, 513, 2048, 8192 };
        for (int pos = 0; pos < x.size();)
        {
            const int n = std::min (sizes[random.nextInt (8)], x.size() - pos);
            if (moveKnobs)
                setKnobs (slot, random);
            float* channels[] = { x.left.data() + pos, x.right.data() + pos };
            juce::AudioBuffer<float> view (channels, 2, n);
            slot.process (view, midi, n, false);
            pos += n;
        }
    }

    struct Robustness : ::testing::TestWithParam<int> {};
}

// Full-scale noise with +-8 peaks under knobs that move every block, at 44.1
// and 192 kHz: finite and bounded. Then 1e30, infinities and NaN neither hang
// nor read outside memory, and a silent tail holds no subnormal number.
TEST_P (Robustness, EveryTypeStaysFiniteBoundedAndQuiet)
{
    const int type = GetParam();
    for (double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 512);
        TestPlayHead playHead (true);
        slot.setPlayHead (&playHead);
        slot.parameterChanged ("fxslot1_fxtype", (float) type);
        juce::Random random (type + 11);

        Stereo x = Stereo::noise ((int) (0.25 * rate), 1.0f, type);
        for (int i = 0; i < x.size(); i += 997)
            x.left[(size_t) i] = x.right[(size_t) (x.size() - 1 - i)] = (i / 997) % 2 == 0 ? 8.0f : -8.0f;
        runVarying (slot, x, random, true);
        for (int i = 0; i < x.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (x.left[(size_t) i]) && std::isfinite (x.right[(size_t) i])) << i;
            ASSERT_LT (std::max (std::abs (x.left[(size_t) i]), std::abs (x.right[(size_t) i])), 1000.0f) << i;
        }

        juce::MidiBuffer midi;
        for (float bad : { 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        {
            SCOPED_TRACE (bad);
            Stereo b = Stereo::noise (256);
            b.left[100] = b.right[30] = bad;
            runBlocks (slot, b, 256);

            Stereo next = Stereo::noise (4096, 0.5f);
            runBlocks (slot, next, 256);
            if (forgetsBadInputWithinABlock (type))
            {
                for (int i = 256; i < next.size(); ++i)
                    ASSERT_TRUE (std::isfinite (next.left[(size_t) i]) && std::isfinite (next.right[(size_t) i])) << i;
            }
        }

        // A tail long enough for the modulation and dynamics effects to settle.
        Stereo settle = Stereo::noise (4096, 0.5f);
        runBlocks (slot, settle, 512);
        Stereo tail ((int) (1.5 * rate));
        runBlocks (slot, tail, 512);
        for (int i = 0; i < tail.size(); ++i)
            for (float s : { tail.left[(size_t) i], tail.right[(size_t) i] })
                ASSERT_NE (std::fpclassify (s), FP_SUBNORMAL) << i;
        if (forgetsBadInputWithinABlock (type))
        {
            for (int i = 0; i < tail.size(); ++i)
                ASSERT_TRUE (std::isfinite (tail.left[(size_t) i])) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllTypes, Robustness, ::testing::Range (0, QvFxLib_FxSlotUnit::numTypes));

// The type changes on every block while audio runs, blocks of every size: the
// output stays finite and bounded.
TEST (Robustness, TypeChangingEveryBlockStaysClean)
{
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (96000.0, 64);
    juce::Random random (5);
    Stereo x = Stereo::noise (96000);
    juce::MidiBuffer midi;
    int type = 0;
    for (int pos = 0; pos < x.size(); pos += 64)
    {
        slot.parameterChanged ("fxslot1_fxtype", (float) (type++ % QvFxLib_FxSlotUnit::numTypes));
        setKnobs (slot, random);
        float* channels[] = { x.left.data() + pos, x.right.data() + pos };
        juce::AudioBuffer<float> view (channels, 2, 64);
        slot.process (view, midi, 64, false);
    }
    for (int i = 0; i < x.size(); ++i)
        ASSERT_TRUE (std::isfinite (x.left[(size_t) i]) && std::abs (x.left[(size_t) i]) < 1000.0f) << i;
}

// Knob and switch values off the 0..1 scale, NaN and infinities included,
// become no rate, index or table position outside its range.
TEST (Robustness, OutlandishKnobValuesAreHeldToTheScale)
{
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1.0e30f };
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (48000.0, 256);
    for (int type = 0; type < QvFxLib_FxSlotUnit::numEffects; ++type)
    {
        slot.parameterChanged ("fxslot1_fxtype", (float) type);
        for (float v : values)
        {
            for (int k = 1; k <= 5; ++k)
                slot.parameterChanged ("fxslot1_knob" + juce::String (k), v);
            for (int k = 1; k <= 4; ++k)
                slot.parameterChanged ("fxslot1_button" + juce::String (k), v);
            Stereo x = Stereo::noise (512, 0.5f);
            runBlocks (slot, x, 256);
        }
        if (forgetsBadInputWithinABlock (type))
        {
            Stereo x = Stereo::noise (2048, 0.5f);
            runBlocks (slot, x, 256);
            for (int i = 256; i < x.size(); ++i)
                ASSERT_TRUE (std::isfinite (x.left[(size_t) i]) && std::isfinite (x.right[(size_t) i])) << type << " at " << i;
        }
    }
}
