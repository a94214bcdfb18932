#include "fxlib/FxTestSupport.h"
#include "gui/sections/QvEcho3_FxPanelTables.h"
#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace QvFxRobustnessTest
{
namespace
{
    constexpr int numEffects = QvFxLib_FxSlotUnit::numEffects;
    constexpr float minus120dB = 1.0e-6f;

    // The types whose effects keep memory that a clear empties.
    constexpr int typesWithMemory[] = { 1, 2, 3, 4, 5, 16, 23 };

    // What each type is expected to do under the worst a user can set.
    struct TypeExpectation
    {
        const char* name;
        Settings extreme;     // feedback at its end, every other knob where it sounds most
        float loudBound;      // output peak for noise of 1 with peaks of 8 under any knobs
        float tailCeilingDb;  // tail peak after a -12 dBFS burst under `extreme`, dBFS
        double tailSeconds;   // how long that tail may take to fall below -120 dBFS
    };

    // Knobs 0..4 and switches 5..6 at 1 unless a type says otherwise.
    Settings allAtEnd (Settings overrides = {})
    {
        Settings s { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 1.0f }, { 6, 1.0f } };
        for (const auto& [index, value] : overrides)
            for (auto& entry : s)
                if (entry.first == index)
                    entry.second = value;
        return s;
    }

    // Delay-type times are at their shortest so a full-feedback tail dies in
    // seconds; the time scales with the delay. The types that hold a tail
    // near for ever at the knob's end keep it below -3 dBFS. Loud bounds: the
    // peaks of 8 through the type's largest make-up and "Gain" (+12 dB at most).
    const TypeExpectation expectations[numEffects] = {
        { "None",        allAtEnd(),                                                   8.0f, -100.0f, 0.1 },
        { "Delay",       allAtEnd ({ { 0, 0.0f }, { 2, 0.0f }, { 5, 0.0f } }),          10.0f, -3.0f, 40.0 },
        { "EnvDelay",    allAtEnd ({ { 0, 0.0f }, { 1, 0.0f }, { 5, 0.0f }, { 6, 0.0f } }), 11.0f, -3.0f, 40.0 },
        { "PingPong",    allAtEnd ({ { 0, 0.0f }, { 5, 0.0f } }),                      11.0f, -3.0f, 40.0 },
        { "RvrsDelay",   allAtEnd ({ { 0, 0.0f }, { 2, 0.0f }, { 5, 0.0f } }),          10.0f, -3.0f, 40.0 },
        { "Reverb",      allAtEnd ({ { 2, 0.0f } }),                                   10.0f, -3.0f, 90.0 },
        { "Chorus",      allAtEnd(),                                                  11.0f, 5.0f, 1.0 },
        { "Flanger",     allAtEnd(),                                                  40.0f, 18.0f, 3.0 },
        { "Phaser",      allAtEnd(),                                                  21.0f, 8.0f, 1.0 },
        { "Comb",        allAtEnd ({ { 2, 0.0f } }),                                   8.0f, 2.0f, 1.0 },
        { "Tremolo/Pan", allAtEnd(),                                                  38.0f, -100.0f, 0.1 },
        { "Random Pan",  allAtEnd(),                                                  23.0f, -100.0f, 0.1 },
        { "Ring Mod",    allAtEnd(),                                                  96.0f, -100.0f, 0.1 },
        { "Formant",     allAtEnd(),                                                   3.0f, -15.0f, 1.0 },
        { "HPLP",        allAtEnd(),                                                   6.5f, -4.0f, 0.1 },
        { "Freq Shift",  allAtEnd(),                                                  41.0f, 5.5f, 3.0 },
        { "Pitch Shift", allAtEnd(),                                                  24.0f, 3.0f, 0.1 },
        { "Clipper",     allAtEnd(),                                                   5.5f, 4.0f, 1.0 },
        { "Lofi",        allAtEnd(),                                                   6.5f, -12.0f, 0.1 },
        { "OverDrive",   allAtEnd(),                                                   3.0f, -6.0f, 0.1 },
        { "Compressor",  allAtEnd(),                                                  10.0f, -100.0f, 0.1 },
        { "EnvShaper",   allAtEnd(),                                                   7.5f, -40.0f, 0.1 },
        { "Gate",        allAtEnd(),                                                  38.0f, -100.0f, 0.1 },
        { "M-Tap",       allAtEnd ({ { 0, 0.0f }, { 3, 0.0f }, { 5, 0.0f } }),          10.5f, -3.0f, 40.0 },
    };

    std::string typeName (const ::testing::TestParamInfo<int>& info)
    {
        std::string name;
        for (const char* c = expectations[info.param].name; *c != 0; ++c)
            if (std::isalnum ((unsigned char) *c))
                name += *c;
        return name;
    }

    const float badSamples[] = { 1.0e30f, -1.0e30f, 1.0e10f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };

    bool allFinite (const Stereo& x, int from = 0)
    {
        for (int i = from; i < x.size(); ++i)
            if (! std::isfinite (x.left[(size_t) i]) || ! std::isfinite (x.right[(size_t) i]))
                return false;
        return true;
    }

    float peakOf (const Stereo& x, int from = 0, int to = -1)
    {
        if (to < 0) to = x.size();
        return std::max (peakIn (x.left, from, to), peakIn (x.right, from, to));
    }

    // The last index whose magnitude reaches threshold, or -1.
    int lastAbove (const Stereo& x, float threshold)
    {
        for (int i = x.size(); --i >= 0;)
            if (! (std::abs (x.left[(size_t) i]) < threshold && std::abs (x.right[(size_t) i]) < threshold))
                return i;
        return -1;
    }

    void fillNoise (juce::AudioBuffer<float>& b, int n, juce::Random& random, float scale)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, scale * (2.0f * random.nextFloat() - 1.0f));
    }

    void setKnobsAtRandom (QvFxLib_FxSlotUnit& slot, juce::Random& random)
    {
        for (int k = 0; k < 9; ++k)
            slot.parameterChanged ((k < 5 ? "fxslot1_knob" + juce::String (k + 1) : "fxslot1_button" + juce::String (k - 4)),
                                   k < 5 ? random.nextFloat() : (float) random.nextBool());
    }

    // The slot's clear: switched off for a block, the effect empties its memory.
    void clearSlot (QvFxLib_FxSlotUnit& slot)
    {
        Stereo quiet (256);
        slot.parameterChanged ("fxslot1_onoff", 0.0f);
        runBlocks (slot, quiet, 256);
        slot.parameterChanged ("fxslot1_onoff", 1.0f);
    }

    // Silence after a clear: within `seconds` every sample is finite and the
    // output has fallen below -120 dBFS. M-Tap keeps its memory through a
    // clear (only a reset or a new rate empties it): it gets its full tail.
    template <typename Run>
    void expectSilenceAfterTheClear (int type, double rate, double seconds, Run&& run)
    {
        if (type == 23)
            seconds = std::max (seconds, expectations[type].tailSeconds);
        Stereo tail ((int) ((seconds + 0.5) * rate));
        run (tail);
        ASSERT_TRUE (allFinite (tail));
        EXPECT_LT (peakOf (tail, tail.size() - (int) (0.5 * rate)), minus120dB)
            << "last above at " << lastAbove (tail, minus120dB) / rate << " s";
    }

    struct FxTypes : ::testing::TestWithParam<int> {};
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

// Full-scale noise with peaks of 8 under knobs that move on every block of
// 1 to 8192 samples, at 44.1 and 192 kHz: finite, and within the type's bound.
TEST_P (FxTypes, LoudNoiseUnderMovingKnobsStaysFiniteAndBounded)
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
        // The slot fades in from the pass-through of no effect; the bound is
        // the type's own, so the noise starts once the fade is over.
        Stereo settle ((int) (0.01 * rate));
        runBlocks (slot, settle);

        Stereo x = Stereo::noise ((int) (0.25 * rate), 1.0f, type);
        for (int i = 0; i < x.size(); i += 997)
            x.left[(size_t) i] = x.right[(size_t) (x.size() - 1 - i)] = (i / 997) % 2 == 0 ? 8.0f : -8.0f;

        juce::MidiBuffer midi;
        const int sizes[] = { 1, 7, 64, 256, 512, 513, 2048, 8192 };
        for (int pos = 0; pos < x.size();)
        {
            const int n = std::min (sizes[random.nextInt (8)], x.size() - pos);
            setKnobsAtRandom (slot, random);
            float* channels[] = { x.left.data() + pos, x.right.data() + pos };
            juce::AudioBuffer<float> view (channels, 2, n);
            slot.process (view, midi, n, false);
            pos += n;
        }
        ASSERT_TRUE (allFinite (x));
        EXPECT_LE (peakOf (x), expectations[type].loudBound);
    }
}

// One sample of 1e30, 1e10, an infinity or NaN in a block of noise, under
// the type's extreme settings: from the next block on the output is finite,
// and after the slot's clear silence comes within 3 s.
TEST_P (FxTypes, BadSampleCostsOneBlockThroughTheSlot)
{
    const int type = GetParam();
    constexpr double rate = 48000.0;
    for (float bad : badSamples)
    {
        SCOPED_TRACE (bad);
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 512);
        setSlot (slot, type, expectations[type].extreme);
        Stereo before = Stereo::noise (4096, 0.5f, type);
        runBlocks (slot, before, 512);

        Stereo hit = Stereo::noise (512, 0.5f, type + 1);
        hit.left[100] = hit.right[300] = bad;
        runBlocks (slot, hit, 512);

        Stereo next = Stereo::noise ((int) rate, 0.5f, type + 2);
        runBlocks (slot, next, 512);
        ASSERT_TRUE (allFinite (next));

        clearSlot (slot);
        expectSilenceAfterTheClear (type, rate, 3.0, [&] (Stereo& tail) { runBlocks (slot, tail, 512); });
    }
}

// The same through the whole plug-in, the slot before and after the delay:
// finite from the next block, and silence after the transport restarts
// (which clears the delay) and the slot is cleared.
TEST_P (FxTypes, BadSampleCostsOneBlockThroughThePlugin)
{
    const int type = GetParam();
    constexpr double rate = 48000.0;
    for (float post : { 0.0f, 1.0f })
        for (float bad : { 1.0e30f, 1.0e10f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        {
            SCOPED_TRACE (testing::Message() << (post > 0.0f ? "post " : "pre ") << bad);
            Qvecho3AudioProcessor plugin;
            TestPlayHead playHead (true);
            plugin.setPlayHead (&playHead);
            setPlainValue (plugin, "delayshared_feedback", 0.0f);
            setPlainValue (plugin, "fxslot1_prepost", post);
            setPlainValue (plugin, "fxslot1_fxtype", (float) type);
            plugin.setPlayConfigDetails (2, 2, rate, 512);
            plugin.prepareToPlay (rate, 512);

            Stereo hit = Stereo::noise (4096, 0.5f, type);
            hit.left[4000] = hit.right[3900] = bad;
            processInBlocks (plugin, hit.left, hit.right, 512);

            Stereo next = Stereo::noise ((int) rate, 0.5f, type + 1);
            processInBlocks (plugin, next.left, next.right, 512);
            ASSERT_TRUE (allFinite (next));

            playHead.playing = false;
            setPlainValue (plugin, "fxslot1_onoff", 0.0f);
            Stereo quiet (1024);
            processInBlocks (plugin, quiet.left, quiet.right, 512);
            setPlainValue (plugin, "fxslot1_onoff", 1.0f);
            playHead.playing = true;

            // The delay's own filters and last echo take up to three seconds.
            expectSilenceAfterTheClear (type, rate, 3.0, [&] (Stereo& tail) { processInBlocks (plugin, tail.left, tail.right, 512); });
            plugin.setPlayHead (nullptr);
        }
}

// At 8, 11.025, 22.05 and 44.1 kHz, where fixed cut-offs of the effects, the
// delay and its filters lie near or above Nyquist, each type with the panel's
// defaults before the delay keeps a 440 Hz sine at -18 dBFS finite and below
// +12 dBFS through the whole plug-in, and so does "None" picked after it.
TEST_P (FxTypes, LowRatesStayFiniteWithThePanelDefaults)
{
    const int type = GetParam();
    const auto& defaults = qvfxpanel::defaults (type);
    for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        Qvecho3AudioProcessor plugin;
        TestPlayHead playHead (true);
        plugin.setPlayHead (&playHead);
        setPlainValue (plugin, "fxslot1_prepost", 0.0f);
        setPlainValue (plugin, "fxslot1_fxtype", (float) type);
        for (int k = 0; k < 5; ++k)
            setPlainValue (plugin, "fxslot1_knob" + juce::String (k + 1), defaults[(size_t) k]);
        for (int k = 0; k < 4; ++k)
            setPlainValue (plugin, "fxslot1_button" + juce::String (k + 1), defaults[(size_t) (5 + k)] > 0.0f ? 1.0f : 0.0f);
        plugin.setPlayConfigDetails (2, 2, rate, 512);
        plugin.prepareToPlay (rate, 512);

        const int n = (int) (0.4 * rate);

        // The effect on its own, past the slot's guard, stays finite too.
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 512);
        slot.setPlayHead (&playHead);
        auto& effect = slot.getEffect (type);
        for (int k = 0; k < 9; ++k)
            effect.setParameter (k, k < 5 ? defaults[(size_t) k] : (defaults[(size_t) k] > 0.0f ? 1.0f : 0.0f));
        Stereo alone = Stereo::sine (n, 440.0, rate, 0.125f);
        runBlocks (effect, alone, 512);
        ASSERT_TRUE (allFinite (alone));

        Stereo x = Stereo::sine (n, 440.0, rate, 0.125f);
        processInBlocks (plugin, x.left, x.right, 512);
        ASSERT_TRUE (allFinite (x));
        EXPECT_LT (peakOf (x), 4.0f);

        setPlainValue (plugin, "fxslot1_fxtype", 0.0f);
        Stereo y = Stereo::sine (n, 440.0, rate, 0.125f);
        processInBlocks (plugin, y.left, y.right, 512);
        ASSERT_TRUE (allFinite (y));
        EXPECT_LT (peakOf (y), 4.0f);
        plugin.setPlayHead (nullptr);
    }
}

// Feedback at its end with every other knob where it sounds most: after a
// 20 ms burst at -12 dBFS the tail never exceeds the type's ceiling and falls
// below -120 dBFS within the type's time, at 44.1 and 96 kHz.
TEST_P (FxTypes, MaximumFeedbackTailIsBoundedAndDies)
{
    const int type = GetParam();
    const auto& expected = expectations[type];
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 512);
        setSlot (slot, type, expected.extreme);
        runSilence (slot, 3.0, rate, 512);

        const int burst = (int) (0.02 * rate);
        Stereo x = Stereo::noise (burst + (int) ((expected.tailSeconds + 1.0) * rate), 0.25f, type);
        std::fill (x.left.begin() + burst, x.left.end(), 0.0f);
        std::fill (x.right.begin() + burst, x.right.end(), 0.0f);
        runBlocks (slot, x, 512);

        ASSERT_TRUE (allFinite (x));
        EXPECT_LE (toDb (peakOf (x, burst)), expected.tailCeilingDb);
        const int last = lastAbove (x, minus120dB);
        EXPECT_LT ((last - burst) / rate, expected.tailSeconds) << "tail at " << toDb (peakOf (x, x.size() - (int) rate));
    }
}

// Every knob and switch at 1 (the longest times): a runaway would grow to
// full scale; the tail stays under the type's ceiling.
TEST_P (FxTypes, AllKnobsAtTheirEndsNeverRunAway)
{
    const int type = GetParam();
    constexpr double rate = 48000.0;
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, 512);
    setSlot (slot, type, { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 1.0f }, { 6, 1.0f } });
    runSilence (slot, 3.0, rate, 512);

    const int burst = (int) (0.02 * rate);
    Stereo x = Stereo::noise (burst + (int) (20.0 * rate), 0.25f, type);
    std::fill (x.left.begin() + burst, x.left.end(), 0.0f);
    std::fill (x.right.begin() + burst, x.right.end(), 0.0f);
    runBlocks (slot, x, 512);
    ASSERT_TRUE (allFinite (x));
    EXPECT_LE (toDb (peakOf (x, burst)), expectations[type].tailCeilingDb);
}

// Knob and switch values off the 0..1 scale, NaN and infinities included,
// become no rate, index or table position outside its range: afterwards the
// type still gives finite output.
TEST_P (FxTypes, OutlandishKnobValuesAreHeldToTheScale)
{
    const int type = GetParam();
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1.0e30f };
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (48000.0, 256);
    slot.parameterChanged ("fxslot1_fxtype", (float) type);
    for (float v : values)
    {
        SCOPED_TRACE (v);
        for (int k = 1; k <= 5; ++k)
            slot.parameterChanged ("fxslot1_knob" + juce::String (k), v);
        for (int k = 1; k <= 4; ++k)
            slot.parameterChanged ("fxslot1_button" + juce::String (k), v);
        Stereo x = Stereo::noise (2048, 0.5f);
        runBlocks (slot, x, 256);
        ASSERT_TRUE (allFinite (x, 256));
        EXPECT_LE (peakOf (x), expectations[type].loudBound);
    }
}

INSTANTIATE_TEST_SUITE_P (AllTypes, FxTypes, ::testing::Range (0, numEffects), typeName);

// Everything at once, at every rate: varying block lengths up to 8192, loud
// noise with peaks of 8, knobs, switches and the type jumping each block,
// on/off, restarts and clear requests. The output stays finite and within
// the loudest type's bound.
TEST (FxRobustness, EverythingMovingAtOnceStaysFiniteAndBounded)
{
    juce::StringArray ids;
    for (int k = 1; k <= 5; ++k) ids.add ("fxslot1_knob" + juce::String (k));
    for (int k = 1; k <= 4; ++k) ids.add ("fxslot1_button" + juce::String (k));
    float bound = 0.0f;
    for (const auto& e : expectations)
        bound = std::max (bound, e.loudBound);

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
        EXPECT_LT (worst, bound) << rate;
    }
}

// One slot for all types, as a user goes through them: after loud noise
// with ordinary settings every tail falls below -120 dBFS within 30 s.
TEST (FxRobustness, EveryTailDies)
{
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (44100.0, 512);

    for (int type = 0; type < numEffects; ++type)
    {
        SCOPED_TRACE (type);
        setSlot (slot, type, { { 0, 0.2f }, { 1, 0.7f }, { 2, 0.6f }, { 3, 0.5f }, { 4, 0.8f } });
        Stereo loud = Stereo::noise (22050, 1.0f, type);
        runBlocks (slot, loud, 512);

        Stereo tail (30 * 44100);
        runBlocks (slot, tail, 512);
        ASSERT_TRUE (allFinite (tail));
        EXPECT_LT (peakOf (tail, tail.size() - 4410), minus120dB);
    }
}

// A block longer than the prepared size reaches an effect alone in parts;
// its ramps still step once per block its owner gives it, each step spread
// across that block. Through the plug-in the owner gives it 512-sample
// ticks: the OverDrive's "Vol" ramp of floor(0.0004 x 48000) = 19 steps
// takes 19 ticks in host blocks of 4096, each step spread across its tick.
TEST (FxRobustness, RampsStepOncePerBlockOfTheirOwnerHoweverLong)
{
    static constexpr int overDrive = 19, volKnob = 4;
    constexpr double rate = 48000.0;

    // The gain of each step's stretch (a tick through the plug-in, a host
    // block for the slot alone) after "Vol" moves, against a settled one.
    auto gainsAfterVolumeMove = [&] (bool wholePlugin, int hostBlock)
    {
        const int stretch = wholePlugin ? 512 : hostBlock;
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
            std::vector<double> energies;
            for (int start = 0; start < hostBlock; start += stretch)
            {
                double energy = 0.0;
                for (int i = start; i < start + stretch; ++i)
                    energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                energies.push_back (energy);
            }
            return energies;
        };

        for (int b = 0; b < 24000 / hostBlock + 4; ++b)
            runBlock();
        const double settled = runBlock().back();

        if (wholePlugin)
            setPlainValue (plugin, "fxslot1_knob5", 0.2f);
        else
            setSlot (slot, overDrive, { { volKnob, 0.2f } });

        std::vector<double> gains;
        while (gains.size() < 24)
            for (const double energy : runBlock())
                gains.push_back (std::sqrt (energy / settled));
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
                << "step " << k;
        }
    }
}
} // namespace QvFxRobustnessTest
