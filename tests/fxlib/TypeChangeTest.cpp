#include "fxlib/FxTestSupport.h"
#include "fxlib/QvFxLib_RndPannerProc.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace QvTypeChangeTest
{
// How the slot changes from one effect type to another, and how every effect
// sounds when a host block reaches it in parts.
namespace
{
    constexpr int numEffects = QvFxLib_FxSlotUnit::numEffects;
    constexpr int randomPan = 11;

    // Every knob and switch a type may read, at values that make each type sound.
    const Settings middleKnobs { { 0, 0.3f }, { 1, 0.6f }, { 2, 0.4f }, { 3, 0.5f }, { 4, 0.7f }, { 5, 1.0f }, { 6, 0.0f } };

    float largestStep (const std::vector<float>& y, int from, int to)
    {
        float m = 0.0f;
        for (int i = std::max (from, 1); i < to; ++i)
            m = std::max (m, std::abs (y[(size_t) i] - y[(size_t) i - 1]));
        return m;
    }

    double rms (const std::vector<float>& y, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) y[(size_t) i] * y[(size_t) i];
        return std::sqrt (sum / std::max (1, to - from));
    }
}

// Through every type and back (47 changes) on a 0.5 sine at 220 Hz, the output
// steps across a change no more than the effects left and selected step on
// their own: the slot crossfades over a few milliseconds.
TEST (FxTypeChange, ChangesStepNoMoreThanTheEffectsOnEitherSide)
{
    constexpr double rate = 44100.0;
    constexpr int segment = 44 * 256;   // about 0.25 s per type, in whole blocks
    std::vector<int> order;
    for (int t = 0; t < numEffects; ++t)
        order.push_back (t);
    for (int t = numEffects - 2; t >= 0; --t)
        order.push_back (t);

    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, 256);
    TestPlayHead playHead (true);
    slot.setPlayHead (&playHead);
    setSlot (slot, 0, middleKnobs);

    const int fade = (int) (QvFxLib_FxSlotUnit::fadeSeconds * rate);
    Stereo y = Stereo::sine ((int) order.size() * segment, 220.0, rate, 0.5f);
    const float sineStep = largestStep (Stereo::sine (4096, 220.0, rate, 0.5f).left, 1, 4096);
    float worstRatio = 0.0f, worstAcross = 0.0f;
    for (size_t k = 0; k < order.size(); ++k)
    {
        slot.parameterChanged ("fxslot1_fxtype", (float) order[k]);
        Stereo part (segment);
        std::copy_n (y.left.begin() + (long) k * segment, segment, part.left.begin());
        std::copy_n (y.right.begin() + (long) k * segment, segment, part.right.begin());
        runBlocks (slot, part, 256);
        std::copy_n (part.left.begin(), segment, y.left.begin() + (long) k * segment);
        std::copy_n (part.right.begin(), segment, y.right.begin() + (long) k * segment);
    }

    for (size_t k = 1; k < order.size(); ++k)
    {
        SCOPED_TRACE (testing::Message() << "type " << order[k - 1] << " to " << order[k]);
        const int at = (int) k * segment;
        for (const auto* channel : { &y.left, &y.right })
        {
            const float before = largestStep (*channel, at - 4096, at);
            const float after = largestStep (*channel, at + fade + 64, at + segment);
            const float across = largestStep (*channel, at, at + fade + 64);
            // A resonant type starting from an empty memory may overshoot a
            // little before it settles; a jump across the change would not.
            const float onEitherSide = std::max ({ before, after, sineStep });
            EXPECT_LE (across, 1.5f * onEitherSide + 0.5f * sineStep);
            worstRatio = std::max (worstRatio, across / onEitherSide);
            worstAcross = std::max (worstAcross, across);
        }
    }
    RecordProperty ("worstStepAcrossAChange", juce::String (worstAcross).toStdString());
    RecordProperty ("worstRatioToEitherSide", juce::String (worstRatio).toStdString());
}

// The knobs shown belong to the slot: an effect it turns to sounds them, and
// one it left replays nothing when selected again. Each type, left after
// running loud with other settings and reached again through an
// automation-only change to another type and back, sounds as the same type
// left after silence, the knobs set before either change.
TEST (FxTypeChange, TheNewTypeSoundsTheSlotsKnobsAndReplaysNothing)
{
    constexpr double rate = 48000.0;
    const int fade = (int) (QvFxLib_FxSlotUnit::fadeSeconds * rate);
    const Stereo input = Stereo::noise (24000, 0.3f, 5);
    const Settings otherKnobs { { 0, 0.0f }, { 1, 0.9f }, { 2, 0.9f }, { 3, 0.1f }, { 4, 1.0f }, { 5, 0.0f } };

    for (int type = 1; type < numEffects; ++type)
    {
        SCOPED_TRACE (testing::Message() << "type " << type);
        const int other = type == 6 ? 7 : 6;

        TestPlayHead playHead (true);
        Stereo outputs[2];
        for (int loud = 0; loud < 2; ++loud)
        {
            QvFxLib_FxSlotUnit slot (0);
            slot.prepareToPlay (rate, 256);
            slot.setPlayHead (&playHead);
            setSlot (slot, type, otherKnobs);
            Stereo before = Stereo::noise (24000, loud == 1 ? 1.0f : 0.0f, 9);
            runBlocks (slot, before);
            setSlot (slot, type, middleKnobs);
            setSlot (slot, other);
            runSilence (slot, 0.2, rate);
            setSlot (slot, type);
            outputs[loud] = input;
            runBlocks (slot, outputs[loud]);
        }

        const auto& expected = outputs[0];
        const auto& y = outputs[1];
        const int from = 2 * fade;
        if (type == randomPan)
        {
            // Its positions are drawn at random: the levels agree.
            EXPECT_NEAR (toDb (rms (y.left, from, y.size()) / rms (expected.left, from, y.size())), 0.0, 1.0);
            continue;
        }
        float difference = 0.0f;
        for (int i = 0; i < y.size(); ++i)
            difference = std::max ({ difference, std::abs (y.left[(size_t) i] - expected.left[(size_t) i]),
                                     std::abs (y.right[(size_t) i] - expected.right[(size_t) i]) });
        EXPECT_LT (difference, 1.0e-4f);
    }
}

// "Delay" with Time 0 echoes 30 ms late as soon as it is selected, however
// the knobs were set before.
TEST (FxTypeChange, DelayEchoesAtTheTimeOfItsKnobFromTheFirstBlock)
{
    constexpr double rate = 48000.0;
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, 256);
    setSlot (slot, 6, { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.5f }, { 4, 1.0f } });
    runSilence (slot, 0.1, rate);
    setSlot (slot, 1);
    Stereo x = Stereo::impulse (4800, 0.1f, 1000);
    runBlocks (slot, x);
    EXPECT_EQ (peakIndex (x.left, 1100) - 1000, (int) (0.03 * rate));
}

// Two changes between blocks (Delay, Chorus, Comb) still reset "Delay": when
// selected again it replays nothing.
TEST (FxTypeChange, EveryEffectLeftIsResetEvenWhenChangesComeBetweenBlocks)
{
    constexpr double rate = 48000.0;
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, 256);
    setSlot (slot, 1, { { 0, 0.5f }, { 1, 0.95f }, { 4, 1.0f } });
    Stereo x = Stereo::noise (24000, 1.0f);
    runBlocks (slot, x);

    setSlot (slot, 6);
    setSlot (slot, 9);
    runSilence (slot, 5.0, rate);
    setSlot (slot, 1);
    Stereo silence (48000);
    runBlocks (slot, silence);
    // Nothing but the loops' denormal guards (about 1e-25).
    EXPECT_LT (peakIn (silence.left, 0, silence.size()), 1.0e-9f);
    EXPECT_LT (peakIn (silence.right, 0, silence.size()), 1.0e-9f);
}

// A host block of 4096 after a prepare for 512 sounds as after a prepare for
// 4096, for every type, while knobs move between blocks. ("Freq Shift" is
// left out while its feedback is delayed by one part rather than a fixed time.)
TEST (FxLongBlocks, EveryTypeSoundsAsIfPreparedForTheBlock)
{
    constexpr double rate = 48000.0;
    constexpr int freqShift = 15;
    float worst = 0.0f;
    for (int type = 1; type < numEffects; ++type)
    {
        if (type == freqShift)
            continue;
        SCOPED_TRACE (testing::Message() << "type " << type);
        TestPlayHead playHead (true);
        std::vector<float> outputs[2];
        int draws[2] = {};
        for (int which = 0; which < 2; ++which)
        {
            QvFxLib_FxSlotUnit slot (0);
            slot.prepareToPlay (rate, which == 0 ? 512 : 4096);
            slot.setPlayHead (&playHead);
            setSlot (slot, type, middleKnobs);
            for (int b = 0; b < 24; ++b)
            {
                if (b % 4 == 2)
                    setSlot (slot, type, { { 0, 0.1f * (float) (b % 7) }, { 1, 0.9f - 0.1f * (float) (b % 5) },
                                           { 3, 0.2f + 0.1f * (float) (b % 6) }, { 4, b % 8 < 4 ? 0.2f : 0.9f } });
                Stereo x = Stereo::sine (4096, 330.0 + 10.0 * b, rate, 0.5f);
                runBlocks (slot, x, 4096);
                outputs[which].insert (outputs[which].end(), x.left.begin(), x.left.end());
                outputs[which].insert (outputs[which].end(), x.right.begin(), x.right.end());
            }
            if (type == randomPan)
                draws[which] = dynamic_cast<QvFxLib_RndPannerProc&> (slot.getEffect (type)).getCore().getDrawCount();
        }

        if (type == randomPan)
        {
            // Positions are drawn at random: the draws come at the same blocks.
            EXPECT_EQ (draws[0], draws[1]);
            continue;
        }
        float difference = 0.0f;
        for (size_t i = 0; i < outputs[0].size(); ++i)
            difference = std::max (difference, std::abs (outputs[0][i] - outputs[1][i]));
        // Only the rounding of the gain ramps, resumed part by part, differs.
        EXPECT_LT (difference, 1.0e-3f);
        worst = std::max (worst, difference);
    }
    RecordProperty ("largestDifference", juce::String (worst).toStdString());
}

// A gain change spreads over the samples of each block: on a 1 kHz sine the
// second difference while gains move stays near that of the sine itself.
TEST (FxGainChanges, MoveWithoutZipper)
{
    constexpr double rate = 48000.0;
    struct Case { const char* what; int type; Settings from, to; };
    const Case cases[] = {
        { "Chorus D/W (dry ramp)", 6, { { 4, 0.0f } }, { { 4, 1.0f } } },
        { "Random Pan D/W (dry ramp)", 11, { { 1, 0.1f }, { 4, 0.0f } }, { { 4, 1.0f } } },
        { "HPLP Gain", 14, { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f } }, { { 2, 1.0f } } },
        { "HPLP Vol", 14, { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f } }, { { 3, 0.1f } } },
        { "Compressor make-up", 20, { { 0, 1.0f }, { 4, 0.0f } }, { { 4, 1.0f } } },
        { "OverDrive Vol", 19, { { 3, 0.0f }, { 4, 1.0f } }, { { 4, 0.1f } } },
    };

    const Stereo sine = Stereo::sine (48000, 1000.0, rate, 0.25f);
    const float sineCurvature = largestSecondDifference (sine.left, 2, 4800);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 512);
        setSlot (slot, c.type, c.from);
        Stereo settle = Stereo::sine (48000, 1000.0, rate, 0.25f);
        runBlocks (slot, settle, 512);

        // While the gains move (every ramp ends within 0.2 s), the curvature
        // where blocks meet, where a gain step would show, stays within that
        // of the samples inside the blocks.
        setSlot (slot, c.type, c.to);
        Stereo moving = Stereo::sine (12288, 1000.0, rate, 0.25f);
        runBlocks (slot, moving, 512);
        float atBoundaries = 0.0f, inside = 0.0f;
        for (int i = 2; i < moving.size(); ++i)
        {
            const float d = largestSecondDifference (moving.left, i, i + 1);
            float& m = i % 512 < 2 ? atBoundaries : inside;
            m = std::max (m, d);
        }
        EXPECT_LT (atBoundaries, 1.02f * inside) << "sine alone " << sineCurvature;
        RecordProperty (c.what, (juce::String (atBoundaries) + " at block boundaries, " + juce::String (inside)
                                 + " inside, " + juce::String (sineCurvature) + " the sine").toStdString());
    }
}

// Switching the slot off and on while a 220 Hz sine of 0.3 plays fades as a
// type change does: across each switch the output steps hardly more than it
// does on either side, where the effect or the bare sine sounds.
TEST (FxSlotOnOff, SwitchingStepsNoMoreThanTheSignalOnEitherSide)
{
    constexpr double rate = 44100.0;
    const TypeCase cases[] = {
        { "Compressor, make-up +16 dB", 20, { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.3f }, { 3, 0.5f }, { 4, 1.0f } } },
        { "OverDrive, Drive 1", 19, { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f }, { 4, 1.0f } } },
        { "Ring Mod", 12, { { 0, 0.3f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 1.0f } } },
        { "HPLP", 14, { { 0, 0.8f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f } } },
        { "Reverb", 5, { { 0, 0.3f }, { 1, 0.5f }, { 2, 0.5f }, { 3, 1.0f } } },
        { "Delay", 1, { { 0, 0.2f }, { 1, 0.5f }, { 2, 0.0f }, { 3, 0.5f }, { 4, 1.0f } } },
    };

    const int segment = (int) (0.5 * rate);
    const int fade = (int) (QvFxLib_FxSlotUnit::fadeSeconds * rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 256);
        setSlot (slot, c.type, c.knobs);

        // On, off, on: each switch lands inside a block.
        Stereo y = Stereo::sine (3 * segment, 220.0, rate, 0.3f);
        const int switches[] = { segment + 100, 2 * segment + 100 };
        runBlocksChanging (slot, y, 256, [&] (int, int pos, int n)
        {
            for (int k = 0; k < 2; ++k)
                if (switches[k] >= pos && switches[k] < pos + n)
                    slot.parameterChanged ("fxslot1_onoff", k == 0 ? 0.0f : 1.0f);
        });

        for (int at : switches)
        {
            const int start = at / 256 * 256;
            const float before = largestStep (y.left, start - 4096, start);
            const float after = largestStep (y.left, start + fade + 256, start + fade + 256 + 4096);
            const float across = largestStep (y.left, start, start + fade + 256);
            // A crossfade between two differently shaped waves adds their
            // difference over the fade's length to the steps, no more.
            EXPECT_LE (across, 1.25f * std::max (before, after)) << "switch at " << at;
            RecordProperty (std::string (c.what) + (at == switches[0] ? " off" : " on"),
                            (juce::String (across) + " across, " + juce::String (std::max (before, after)) + " either side").toStdString());
        }
    }
}

// An effect switched back on starts from silence: loud noise, the slot off
// for 3 s, then on with silent input gives nothing back.
TEST (FxSlotOnOff, AnEffectSwitchedOnReplaysNothing)
{
    constexpr double rate = 44100.0;
    const TypeCase cases[] = {
        { "M-Tap, FB 1", 23, { { 0, 0.5f }, { 1, 0.0f }, { 2, 1.0f }, { 3, 0.0f }, { 4, 1.0f } } },
        { "Flanger, FB 1", 7, { { 0, 0.35f }, { 1, 0.6f }, { 2, 1.0f }, { 3, 0.0f }, { 4, 0.5f } } },
        { "Comb", 9, { { 0, 0.35f }, { 1, 0.5f }, { 2, 0.5f }, { 3, 1.0f }, { 4, 0.5f } } },
        { "Phaser", 8, { { 0, 0.35f }, { 1, 0.5f }, { 2, 1.0f }, { 3, 0.0f }, { 4, 0.5f } } },
        { "Freq Shift", 15, { { 0, 0.3f }, { 1, 0.0f }, { 2, 1.0f }, { 3, 0.0f }, { 4, 1.0f } } },
        { "Chorus", 6, { { 0, 0.3f }, { 1, 0.5f }, { 2, 1.0f }, { 3, 0.0f }, { 4, 0.5f } } },
        { "Pitch Shift", 16, { { 0, 0.5f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 1.0f } } },
        { "Delay, FB 1", 1, { { 0, 0.5f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.5f }, { 4, 1.0f } } },
        { "Reverb", 5, { { 0, 0.3f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 256);
        setSlot (slot, c.type, c.knobs);
        Stereo loud = Stereo::noise ((int) rate, 0.5f);
        runBlocks (slot, loud);

        slot.parameterChanged ("fxslot1_onoff", 0.0f);
        runSilence (slot, 3.0, rate);
        slot.parameterChanged ("fxslot1_onoff", 1.0f);
        Stereo after ((int) rate);
        runBlocks (slot, after);
        EXPECT_LT (std::max (peakIn (after.left, 0, after.size()), peakIn (after.right, 0, after.size())), 1.0e-6f);
    }
}

// The type changing every 64-sample block (faster than a fade lasts) never
// drops an effect still fading out: on a 220 Hz sine of 0.3 the output steps
// no more where blocks meet than inside the blocks.
TEST (FxTypeChange, ChangesEvery64SamplesContinueFromWhatIsSounding)
{
    constexpr double rate = 44100.0;
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, 64);
    TestPlayHead playHead (true);
    slot.setPlayHead (&playHead);
    setSlot (slot, 0, middleKnobs);

    Stereo y = Stereo::sine ((int) rate, 220.0, rate, 0.3f);
    runBlocksChanging (slot, y, 64, [&] (int block, int, int)
    {
        // Among the types that keep the level of the sine, so that a drop shows.
        constexpr int types[] = { 0, 6, 14, 10, 8, 0, 17, 13, 12, 11, 5 };
        slot.parameterChanged ("fxslot1_fxtype", (float) types[block % (int) std::size (types)]);
    });

    for (const auto* channel : { &y.left, &y.right })
    {
        float atBlockStarts = 0.0f, inside = 0.0f;
        for (int i = 1; i < y.size(); ++i)
        {
            const float step = std::abs ((*channel)[(size_t) i] - (*channel)[(size_t) i - 1]);
            float& m = i % 64 == 0 ? atBlockStarts : inside;
            m = std::max (m, step);
        }
        EXPECT_LE (atBlockStarts, 1.05f * inside);
        RecordProperty ("stepsAtBlockStartsAndInside", (juce::String (atBlockStarts) + ", " + juce::String (inside)).toStdString());
    }
}
} // namespace QvTypeChangeTest
