/*
 * Drives an effect slot the way a host does, with string-identified parameter changes followed by
 * audio blocks, and checks what comes back. The first tests pin how type and on/off values are
 * read and that a slot without an effect leaves samples untouched. Two short ones pin catalogue
 * texts and the shared maths helpers. The last ones count heap use during processing and change
 * settings from other threads while blocks run. Every slot that processes audio is prepared first;
 * one that only has its settings read back need not be.
 */
#include "fxlib/FxTestSupport.h"
#include "fxlib/QvFxLib_FxCatalogue.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace QvFxSlotTest
{
namespace
{
    struct SlotFixture : ::testing::Test
    {
        // GoogleTest builds a new fixture for each test, so no type or switch setting carries over
        // from one test to the next.
        SlotFixture() { slot.prepareToPlay (48000.0, 256); }

        QvFxLib_FxSlotUnit slot { 0 };
    };
}

// Types without an effect of their own (and anything no type names) run "None":
// the audio passes bit for bit, and knob values reach nothing.
TEST_F (SlotFixture, TypesWithoutAnEffectPassTheAudioUnchanged)
{
    // Besides type 0 and the blank menu entries 24 to 28, the list holds negative, too large and
    // non-finite values. NaN and infinity have no defined result in a plain cast to int.
    const float types[] = { 0.0f, 24.0f, 25.0f, 26.0f, 27.0f, 28.0f, -1.0f, -7.5f, 29.0f, 1.0e9f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };

    for (float type : types)
    {
        SCOPED_TRACE (type);
        slot.parameterChanged ("fxslot1_fxtype", type);
        slot.parameterChanged ("fxslot1_knob5", 1.0f);
        // Ten blocks of 300 follow, each longer than the 256 samples the fixture prepared for.
        const Stereo input = Stereo::noise (3000, 1.0f, 7);
        Stereo x = input;
        runBlocks (slot, x, 300);
        // Vector equality compares each sample without a tolerance, so even a gain of almost 1
        // would fail.
        EXPECT_EQ (x.left, input.left);
        EXPECT_EQ (x.right, input.right);
    }
}

TEST_F (SlotFixture, TypeValuesAreTruncatedAndSlotsKeepToTheirOwnIdentifiers)
{
    // Truncation goes towards zero: 23.99 gives 23 and -0.5 gives 0. The reported type is not
    // clamped, so -2.5 reads back as -2.
    const std::pair<float, int> cases[] = { { 3.7f, 3 }, { 23.99f, 23 }, { 0.5f, 0 }, { -0.5f, 0 }, { 28.0f, 28 }, { -2.5f, -2 } };
    for (const auto& [value, expected] : cases)
    {
        slot.parameterChanged ("fxslot1_fxtype", value);
        EXPECT_EQ (slot.getCurrentType(), expected) << value;
    }

    // The constructor counts slots from 0 but the identifiers count from 1, so this slot answers
    // to "fxslot2_". Type 0 and switched on, expected below, are its untouched defaults.
    QvFxLib_FxSlotUnit second (1);
    slot.parameterChanged ("fxslot1_fxtype", 5.0f);
    second.parameterChanged ("fxslot1_fxtype", 9.0f);
    second.parameterChanged ("fxslot1_onoff", 0.0f);
    EXPECT_EQ (second.getCurrentType(), 0);
    EXPECT_TRUE (second.isSwitchedOn());

    slot.parameterChanged ("fxslot2_fxtype", 9.0f);
    slot.parameterChanged ("fxslot2_onoff", 0.0f);
    EXPECT_EQ (slot.getCurrentType(), 5);
    EXPECT_TRUE (slot.isSwitchedOn());

    // Its own identifier does reach the second slot, so the calls ignored above were turned away
    // by their prefix.
    second.parameterChanged ("fxslot2_fxtype", 16.0f);
    EXPECT_EQ (second.getCurrentType(), 16);
}

TEST_F (SlotFixture, OnOffFollowsTheValueAboveZero)
{
    // The threshold is strictly above zero, not 0.5, so 1.0e-6 switches on; NaN counts as off.
    // Expected states alternate, so an ignored value shows up as the previous state.
    const std::pair<float, bool> cases[] = { { 0.0f, false }, { 1.0f, true }, { -1.0f, false }, { 1.0e-6f, true },
                                             { std::numeric_limits<float>::quiet_NaN(), false } };
    for (const auto& [value, on] : cases)
    {
        slot.parameterChanged ("fxslot1_onoff", value);
        EXPECT_EQ (slot.isSwitchedOn(), on) << value;
    }
}

TEST (FxCatalogue, NamesEveryTypeOfTheMenu)
{
    EXPECT_STREQ (qvFxTypeCatalogue[0].menuText, "None");
    EXPECT_STREQ (qvFxTypeCatalogue[16].menuText, "Pitch Shift");
    EXPECT_STREQ (qvFxTypeCatalogue[23].menuText, "M-Tap");
    EXPECT_STREQ (qvFxTypeCatalogue[5].knobCaptions[4], "---");
    for (int t = 24; t < qvFxNumTypes; ++t)
        EXPECT_STREQ (qvFxTypeCatalogue[t].menuText, "--------");
}

TEST (FxShared, FastSqrtAndTangentSeries)
{
    // These pin an approximation: 0.5 gives 0.75 where the true root is about 0.7071, and zero
    // gives a tiny positive number. A more accurate root would fail here.
    EXPECT_EQ (fastSqrt (1.0f), 1.0f);
    EXPECT_EQ (fastSqrt (0.25f), 0.5f);
    EXPECT_EQ (fastSqrt (0.5f), 0.75f);
    EXPECT_NEAR (fastSqrt (0.0f), 8.131516e-20f, 1e-25f);
    EXPECT_NEAR (tanS (0.1f), std::tan (0.1f), 1e-6f);
}

// Switching types every block, toggling the slot, restarts (of the transport
// and of the host) and clear requests take no memory from the heap once the slot is prepared, at any block length.
TEST (FxSlotRealtime, NothingIsAllocatedOnTheAudioThreadAfterPrepare)
{
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (96000.0, 512);
    TestPlayHead playHead (true);
    slot.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    const int blockSizes[] = { 1, 64, 512, 513, 2048, 8192, 7 };
    juce::StringArray knobIds;
    // The identifiers are built once, ahead of the counted section.
    for (int k = 0; k < 5; ++k)
        knobIds.add ("fxslot1_knob" + juce::String (k + 1));
    long allocations = 0;

    for (int round = 0; round < 3; ++round)
    {
        for (int type = 0; type < QvFxLib_FxSlotUnit::numTypes; ++type)
        {
            slot.parameterChanged ("fxslot1_fxtype", (float) type);
            for (int k = 0; k < 5; ++k)
                slot.parameterChanged (knobIds[k], random.nextFloat());
            // Over the three rounds each type runs switched off exactly once; type 0, for
            // instance, is off in round 0 only.
            slot.parameterChanged ("fxslot1_onoff", (float) ((type + round) % 3 != 0));
            if (type % 4 == 0)
                slot.requestClear();
            playHead.bpm = 60.0 + type;

            // The round shifts the choice, so each type meets three different lengths: type 1 gets
            // 64, 512 and 513.
            const int n = blockSizes[(type + round) % 7];
            // Counting starts after the parameter calls, so heap use by their juce::String
            // identifiers stays out of the total. Only reset and process are measured.
            AllocationCounter counter;
            if (type % 6 == 3)
                slot.reset();
            slot.process (buffer, midi, n, type % 5 == 0);
            allocations += counter.count();
        }
    }

    EXPECT_EQ (allocations, 0);
}

// The counter itself must see what it is there to catch.
TEST (FxSlotRealtime, TheAllocationCounterSeesHeapUse)
{
    AllocationCounter counter;
    auto v = std::make_unique<std::vector<float>> (100);
    EXPECT_GT (counter.count(), 0);
}

// Settings arrive from other threads while blocks run: automation from two
// threads, the editor's clear request. Under the thread sanitizer this shows
// any unguarded access; otherwise it checks the audio stays finite.
TEST (FxSlotThreads, SettingsFromOtherThreadsWhileProcessing)
{
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };

    // The slot and the flag are captured by reference, so both threads must be joined before this
    // test returns. Each thread has its own generator, as juce::Random is not thread-safe.
    auto automate = [&slot, &running] (int seed)
    {
        juce::Random random (seed);
        juce::StringArray ids { "fxslot1_knob1", "fxslot1_knob2", "fxslot1_knob3", "fxslot1_knob4", "fxslot1_knob5",
                                "fxslot1_button1", "fxslot1_button2", "fxslot1_fxtype", "fxslot1_onoff" };
        while (running.load())
        {
            const int k = random.nextInt (ids.size());
            const float v = ids[k] == "fxslot1_fxtype" ? (float) random.nextInt (29) : random.nextFloat();
            slot.parameterChanged (ids[k], v);
            if (random.nextInt (50) == 0)
                slot.requestClear();
        }
    };

    std::thread a (automate, 1), b (automate, 2);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (3);
    // The result is gathered in a flag and checked after the joins. A fatal assertion in the loop
    // would return with the threads still joinable, and their destructors would end the program.
    bool finite = true;
    for (int block = 0; block < 2000; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        slot.process (buffer, midi, 256, block % 100 == 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    // This must come before the joins, because the automation loops run until the flag drops.
    running = false;
    a.join();
    b.join();
    EXPECT_TRUE (finite);
}
} // namespace QvFxSlotTest
