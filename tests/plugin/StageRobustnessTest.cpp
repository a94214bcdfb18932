/*
 * Drives the plug-in, the engine and single stages with seeded noise to check two kinds of rule.
 * Under harsh settings or long silence the samples must stay finite, bounded and free of
 * subnormals; and however a block is cut up, the samples must come out the same bit for bit. For
 * the second kind, two instances of a stage get equal input and equal settings, one of them
 * prepared for less or fed in parts, and memcmp compares them block after block, so state carried
 * between blocks is tested too. A last, smaller check covers the sample rate reported before and
 * after a prepare.
 */
#include "engine/Limiter2.h"
#include "engine/QvEcho3_InProc.h"
#include "engine/QvEcho3_MainEngine.h"
#include "engine/QvEcho3_PostFilterProc.h"
#include "shell/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/PluginTestSupport.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace QvStageRobustnessTest
{
namespace
{
// The input stage's and the post filter's parameters, with the limiter and
// the modulation switches that the two stages follow.
const char* const alsoHammered[] = { "output_limit", "mod_onoff1", "mod_onoff2" };

// Selects by name and not by the stages' routes, which makes the count from numHammered an
// independent check: a parameter with one of these prefixes that neither stage claims sets the two
// numbers apart. The three extras match by whole name, since a prefix such as "output_" would also
// draw in output_wet and output_dry.
bool isOwnedByTheseStages (const juce::String& id)
{
    return id.startsWith ("input_") || id.startsWith ("postfilter_")
        || std::any_of (std::begin (alsoHammered), std::end (alsoHammered), [&id] (const char* other) { return id == other; });
}

// Every parameter the two stages claim, and the others hammered with them.
size_t numHammered()
{
    // Stages fresh from their constructors will do, as only the identifiers in their routes are
    // counted. The sum relies on neither stage claiming one of the three extra names, which would
    // then count twice.
    QvEcho3_InProc input;
    QvEcho3_PostFilterProc postFilter;
    return input.getParameterRoutes().identifiers().size() + postFilter.getParameterRoutes().identifiers().size()
         + std::size (alsoHammered);
}

// The pointers belong to the processor, so the result must not outlive it. A parameter that is not
// a ranged one gives null in the cast and is left out.
std::vector<juce::RangedAudioParameter*> stageParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (isOwnedByTheseStages (ranged->getParameterID()))
                result.push_back (ranged);
    return result;
}

// Extremes half of the time, any value otherwise.
float hostileValue (juce::Random& random)
{
    // The four picks are equally likely: 0 and 1 give the two ends of the normalised range, 2 and
    // 3 a float from 0 up to but not including 1.
    const int pick = random.nextInt (4);
    return pick == 0 ? 0.0f : (pick == 1 ? 1.0f : random.nextFloat());
}

// Zero has a class of its own in fpclassify, so a signal that has died away completely passes.
bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }

// Two slow modulation signals continuing from sample t, and noise of +-0.75.
void fillModulationAndNoise (juce::AudioBuffer<float>& mods, juce::AudioBuffer<float>& audio, int& t, juce::Random& random)
{
    // The caller keeps t, so the sines run on unbroken over blocks of any length: one period is
    // about 6283 samples (2 pi / 0.001) for the first source and 4833 for the second.
    for (int i = 0; i < audio.getNumSamples(); ++i, ++t)
    {
        mods.setSample (0, i, std::sin (0.001f * (float) t));
        mods.setSample (1, i, std::cos (0.0013f * (float) t));
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, 1.5f * (random.nextFloat() - 0.5f));
    }
}

// Largest gain the stages can give a full-scale input: +12 dB drive, the
// delay stage's output level x1.1, and the strongest post-filter peak (the
// equaliser's +24 dB mid on its +12 dB low and high, 251x; the resonant
// filter's 100x is below it), plus the dry path at unity. The delay's
// feedback at its default adds its echoes on top; the factor 4 allows for it.
constexpr float outputBound = 1.0f + 3.981f * 1.1f * 251.0f * 4.0f;
} // namespace

// Rates 44.1 to 192 kHz, blocks of 1 to 8192 of varying length, and every
// parameter of these stages hammered each block.
TEST (StageRobustness, HostileAutomationKeepsTheOutputFiniteAndBounded)
{
    // One generator with a fixed seed serves all four rates: a failure repeats on the next run,
    // yet each rate meets different blocks and settings.
    juce::Random random (11);
    float loudest = 0.0f;

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // A new processor for each rate starts from default settings, with no filter or echo state
        // left from the rate before.
        Qvecho3AudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, rate, 512);
        processor.prepareToPlay (rate, 512);
        const auto params = stageParameters (processor);
        // Guards the selection itself: were a prefix or a route renamed, the loop below could
        // hammer too few parameters and still pass.
        ASSERT_EQ (params.size(), numHammered());

        juce::MidiBuffer midi;
        int total = 0;
        // Counts samples and not blocks, so each rate runs at least a quarter of a second: 11025
        // samples at 44.1 kHz, 48000 at 192 kHz. The last block runs in full past that mark.
        while (total < (int) (0.25 * rate))
        {
            // One block in ten is a single sample and one in ten is 8192, sixteen times the 512
            // prepared for; the rest lie between 1 and 2048.
            const int pick = random.nextInt (10);
            const int n = pick == 0 ? 1 : (pick == 1 ? 8192 : 1 + random.nextInt (2048));
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            // About half of the parameters move before a block and the others keep their last
            // value, so the combinations keep changing.
            for (auto* p : params)
                if (random.nextBool())
                    p->setValueNotifyingHost (hostileValue (random));

            processor.processBlock (buffer, midi);
            total += n;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    // Must come before the maximum: std::max (loudest, NaN) returns loudest, so a
                    // NaN would leave no trace in the bound checked at the end.
                    ASSERT_TRUE (std::isfinite (y));
                    loudest = std::max (loudest, std::abs (y));
                }
        }
    }

    // The bound works out at about 4398: 3.981 x 1.1 x 251 x 4 is 4396.6, plus 1 for the dry path.
    EXPECT_LT (loudest, outputBound);
}

// The same from a second thread while the audio thread runs: settings cross
// through the stages' mailboxes (clean under ThreadSanitizer).
TEST (StageRobustness, AutomationFromAnotherThreadWhileProcessing)
{
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    const auto params = stageParameters (processor);

    std::atomic<bool> running { true };
    std::thread automation ([&]
    {
        // Each thread has a generator of its own, as juce::Random is not made for sharing between
        // threads. The thread only reads the vector of parameters, which stays unchanged until the
        // join.
        juce::Random random (3);
        while (running.load())
            params[(size_t) random.nextInt ((int) params.size())]->setValueNotifyingHost (hostileValue (random));
    });

    juce::Random random (4);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    bool finite = true;
    float loudest = 0.0f;
    // 300 blocks of 256 samples are 1.6 s of sound, processed as fast as the machine allows.
    for (int block = 0; block < 300; ++block)
    {
        // Results are gathered and not asserted here: a failed ASSERT returns from the test, and
        // destroying a std::thread that is still joinable ends the program.
        const auto result = processNoiseBlock (processor, buffer, midi, random);
        finite = finite && result.finite;
        loudest = std::max (loudest, result.loudest);
    }

    // The flag must fall before the join, or the other thread would loop for ever. After the join
    // nothing else touches the processor, which may then be destroyed.
    running = false;
    automation.join();
    EXPECT_TRUE (finite);
    EXPECT_LT (loudest, outputBound);
}

// Without flush-to-zero (the engine alone, not the processor that sets it),
// ten seconds of silence after loud, resonant, boosted sound leave no
// subnormal number in the output or in the filter memories.
TEST (StageRobustness, SilentTailHasNoSubnormals)
{
    // Type 1 is the three-band equaliser and type 2 the state-variable filter, the two whose
    // memories are read at the end.
    for (const int type : { 1, 2 })
    {
        SCOPED_TRACE (type);
        QvEcho3_MainEngine engine;
        engine.updateSampleRate();
        engine.initialise();
        engine.prepareToPlay (44100.0, 512);
        for (const auto& [id, value] : { std::pair<const char*, float> { "postfilter_onoff", 1.0f },
                                         { "postfilter_filtertype", (float) type },
                                         { "postfilter_svf_reso", 1.0f }, { "postfilter_svf_morph", 0.3f },
                                         { "postfilter_threeband_lowgain", 1.0f }, { "postfilter_threeband_midgain", 1.0f },
                                         { "postfilter_threeband_highgain", 0.9f }, { "input_drive", 1.0f },
                                         { "output_limit", 1.0f } })
            engine.parameterChanged (id, value);

        juce::Random random (8);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        bool clean = true;
        // 485100 samples give 947 whole blocks: 86 loud ones, just under a second, then 861 silent
        // ones, just under ten.
        for (int block = 0; block < (int) (11.0 * 44100.0) / 512; ++block)
        {
            const bool loud = block < 86;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, loud ? random.nextFloat() * 2.0f - 1.0f : 0.0f);
            // Works in place, so the buffer has to be filled anew each time; otherwise the last
            // output would go back in as input and there would be no silence.
            engine.process (buffer, midi, 512);

            // The check begins with the first silent block and so takes in the decaying echoes,
            // where values pass through the smallest magnitudes on their way to zero.
            if (! loud)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        clean = clean && ! isSubnormal (buffer.getSample (ch, i));
        }
        EXPECT_TRUE (clean);

        // The unit is looked up by the same number that selected the filter. Each cast gives null
        // for the other kind, so each pass reads the memories of the filter it ran.
        auto& unit = engine.getPostFilterStage().getUnit (type);
        if (auto* svf = dynamic_cast<PostFilterSvf*> (&unit))
        {
            // The memories are read directly because a later stage can turn a tiny value into
            // zero, leaving nothing to see in the output.
            for (const float m : { svf->coreLeft.s1, svf->coreLeft.s2, svf->coreRight.s1, svf->coreRight.s2 })
                EXPECT_FALSE (isSubnormal (m));
        }
        if (auto* eq = dynamic_cast<PostFilter3BandEq*> (&unit))
            for (int band = 0; band < 3; ++band)
                for (int ch = 0; ch < 2; ++ch)
                {
                    EXPECT_FALSE (isSubnormal (eq->getSection (band, ch).ic1));
                    EXPECT_FALSE (isSubnormal (eq->getSection (band, ch).ic2));
                }
    }
}

//==============================================================================
// A block longer than the stage was prepared for runs in parts, never
// growing a buffer on the audio thread, and gives what a prepare for it would.
TEST (StageRobustness, LongerBlockThanPreparedGivesWhatAPrepareForItWould)
{
    using BlockFn = std::function<void (float*, float*, const juce::AudioBuffer<float>&, int)>;
    struct Stage
    {
        // Calling make builds a new, separate stage on each call, so the two sizes compared below
        // share no state.
        const char* what;
        std::function<BlockFn (int preparedBlock)> make;
    };

    // A stage prepared at 48 kHz for the given block, with both sources on.
    auto stageWith = [] (auto stage, int prepared, std::initializer_list<std::pair<const char*, float>> settings)
    {
        stage->prepareToPlay (48000.0, prepared);
        for (const auto& [id, value] : settings)
            stage->parameterChanged (id, value);
        // The returned function holds the stage through its shared pointer and keeps it alive
        // between blocks. It has to be a shared pointer: std::function needs something it can
        // copy, which a unique one is not.
        return BlockFn ([stage] (float* l, float* r, const juce::AudioBuffer<float>& mods, int n)
        {
            // The view refers to the caller's samples, so the stage's output replaces the input in
            // a and b themselves.
            float* channels[] = { l, r };
            juce::AudioBuffer<float> view (channels, 2, n);
            juce::MidiBuffer midi;
            const bool on = true;
            stage->process (view, midi, mods, &on, &on, n, false);
        });
    };

    auto makeInput = [stageWith] (int prepared)
    {
        // Both sources get amounts, so a part that read the modulation from the wrong place in the
        // block would change the sound.
        return stageWith (std::make_shared<QvEcho3_InProc>(), prepared,
                          { { "input_hp_mod1", 0.8f }, { "input_lp_mod2", 0.2f }, { "input_drive", 0.7f },
                            { "input_drive_mod1", 0.9f }, { "input_level_mod2", 0.3f } });
    };

    auto makePostFilter = [stageWith] (int type)
    {
        return [stageWith, type] (int prepared)
        {
            // The same settings go to every filter type; postfilter_filtertype decides which of
            // them are heard.
            return stageWith (std::make_shared<QvEcho3_PostFilterProc>(), prepared,
                              { { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", (float) type },
                                { "postfilter_svf_cfmod1", 0.9f }, { "postfilter_svf_cfmod2", 0.2f },
                                { "postfilter_svf_reso", 0.7f }, { "postfilter_threeband_midgain", 0.8f },
                                { "postfilter_tilt_tilt", 0.1f }, { "postfilter_hplp_locut", 0.4f } });
        };
    };

    auto makeLimiter = [] (int prepared)
    {
        auto limiter = std::make_shared<Limiter2>();
        limiter->prepare (48000.0, prepared);
        // The limiter takes neither modulation nor MIDI; this wrapper drops the modulation so that
        // it fits the same signature as the stages.
        return BlockFn ([limiter] (float* l, float* r, const juce::AudioBuffer<float>&, int n) { limiter->process (l, r, n); });
    };

    const Stage stages[] = {
        { "input stage", makeInput },
        { "high/low cut", makePostFilter (0) },
        { "three-band", makePostFilter (1) },
        { "state-variable", makePostFilter (2) },
        { "tilt", makePostFilter (3) },
        { "limiter", makeLimiter },
    };

    // For the stage prepared for 64, 3000 samples are 46 full parts and 56 over, and 1500 are 23
    // and 28 over. The short blocks between them show whether a long one left the state as it
    // should be.
    const int blocks[] = { 64, 3000, 7, 64, 1500 };
    const int longest = 3000;

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.what);
        auto small = stage.make (64);
        auto large = stage.make (longest);

        juce::Random random (21);
        int t = 0;
        for (const int n : blocks)
        {
            juce::AudioBuffer<float> mods (2, n), a (2, n);
            fillModulationAndNoise (mods, a, t, random);
            // Copied before either stage runs, since both overwrite their buffer.
            juce::AudioBuffer<float> b (a);
            {
                // The braces limit the count to the smaller stage's call; the buffers made above
                // and the larger stage stay outside it.
                AllocationCounter allocations;
                small (a.getWritePointer (0), a.getWritePointer (1), mods, n);
                EXPECT_EQ (allocations.count(), 0) << "block of " << n;
            }
            large (b.getWritePointer (0), b.getWritePointer (1), mods, n);

            for (int ch = 0; ch < 2; ++ch)
            {
                // Compares bits, which is stricter than ==: even 0.0 against -0.0 would fail. No
                // tolerance is needed, as both stages should do the same arithmetic in the same
                // order.
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n))
                    << "block of " << n;
            }
        }
    }
}

//==============================================================================
// The engine hands each stage a tick in parts wherever the host's blocks end,
// telling each part where it lies. With settings moving from one tick to the
// next, the parts sound as one call for the whole tick: every ramp steps once
// per tick.
TEST (StageRobustness, TickInPartsSoundsAsOneCall)
{
    struct Case
    {
        const char* what;
        // The settings in fixed pick the filter under test, and those in moving take a new value
        // with each host block.
        std::function<std::unique_ptr<QvChainStage>()> make;
        std::vector<std::pair<const char*, float>> fixed;
        std::vector<const char*> moving;
    };

    auto input = [] { return std::unique_ptr<QvChainStage> (new QvEcho3_InProc()); };
    auto postFilter = [] { return std::unique_ptr<QvChainStage> (new QvEcho3_PostFilterProc()); };

    const Case cases[] = {
        { "input stage", input, {},
          { "input_level", "input_drive", "input_hp", "input_lp", "input_hp_mod1", "input_hp_mod2", "input_lp_mod1",
            "input_lp_mod2", "input_drive_mod1", "input_drive_mod2", "input_level_mod1", "input_level_mod2" } },
        { "high/low cut", postFilter, { { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 0.0f } },
          { "postfilter_hplp_locut", "postfilter_hplp_hicut" } },
        { "three-band", postFilter, { { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 1.0f } },
          { "postfilter_threeband_lowgain", "postfilter_threeband_lowfreq", "postfilter_threeband_midgain",
            "postfilter_threeband_midfreq", "postfilter_threeband_highgain", "postfilter_threeband_highfreq" } },
        { "state-variable", postFilter, { { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 2.0f } },
          { "postfilter_svf_cf", "postfilter_svf_cfmod1", "postfilter_svf_cfmod2", "postfilter_svf_reso", "postfilter_svf_morph" } },
        { "tilt", postFilter, { { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 3.0f } },
          { "postfilter_tilt_tilt", "postfilter_tilt_crossfreq" } },
    };

    const int prepared = 512;
    // With parts of 512, 4096 splits evenly into 8, 3000 leaves a last part of 440, 513 leaves a
    // single sample, and 1 is a tick of one sample.
    const int hostBlocks[] = { 4096, 4096, 3000, 4096, 513, 4096, 1, 4096, 4096, 2000 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto small = c.make(), large = c.make();
        small->prepareToPlay (48000.0, prepared);
        large->prepareToPlay (48000.0, 4096);

        juce::Random random (4);
        int t = 0;
        bool heard = false;
        for (int b = 0; b < (int) std::size (hostBlocks); ++b)
        {
            for (auto* stage : { small.get(), large.get() })
            {
                for (const auto& [id, value] : c.fixed)
                    stage->parameterChanged (id, value);
                // Since 7 and 10 share no factor, the ten host blocks take each setting once
                // through all of 0, 1/9 up to 1. The first setting starts 0, 7/9, 4/9; the second,
                // shifted by 3, starts 3/9, 0, 7/9.
                for (size_t k = 0; k < c.moving.size(); ++k)
                    stage->parameterChanged (c.moving[k], (float) ((b * 7 + (int) k * 3) % 10) / 9.0f);
            }

            const int n = hostBlocks[b];
            juce::AudioBuffer<float> mods (2, n), a (2, n);
            fillModulationAndNoise (mods, a, t, random);
            juce::AudioBuffer<float> whole (a);
            // Kept untouched, because both stages overwrite their copies and the check for an
            // audible change needs the input.
            const juce::AudioBuffer<float> original (a);

            juce::MidiBuffer midi;
            const bool on = true;
            for (int offset = 0; offset < n; offset += prepared)
            {
                const int length = std::min (prepared, n - offset);
                // Both views start at offset within the full buffers, so the part's output lands
                // in its place in a and its modulation lines up with it.
                juce::AudioBuffer<float> part (a.getArrayOfWritePointers(), 2, offset, length);
                const juce::AudioBuffer<float> modPart (mods.getArrayOfWritePointers(), 2, offset, length);
                // Gives the part's start and the length of the whole tick, for instance 2560 and
                // 3000 for the last part of the third block. Without it each part would look like
                // a tick of its own, and the ramps would step several times.
                small->setTickPart ({ offset, n });
                small->process (part, midi, modPart, &on, &on, length, false);
            }
            // Back to the default, so that no position from this tick is left over for the next.
            small->setTickPart ({});
            large->process (whole, midi, mods, &on, &on, n, false);

            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), whole.getReadPointer (ch), sizeof (float) * (size_t) n))
                    << "host block " << b << " of " << n;
                // Gathered over all blocks and both channels: one changed sample anywhere is
                // enough, so a block that leaves the input as it was does no harm.
                heard = heard || std::memcmp (original.getReadPointer (ch), whole.getReadPointer (ch), sizeof (float) * (size_t) n) != 0;
            }
        }
        // Two runs of a stage that passed its input on untouched would agree too.
        EXPECT_TRUE (heard) << "the stage never changed its input";
    }
}

//==============================================================================
// The engine and every object it runs report a rate that is safe to derive
// coefficients and lengths from before any prepare (a stage built with 0
// would divide by it), and the prepared one after.
TEST (StageRobustness, EveryStageWorksAt44100UntilPreparedThenAtThePreparedRate)
{
    const std::pair<const char*, std::function<std::unique_ptr<QvFxProcessorBase>()>> kinds[] = {
        { "engine", [] { return std::make_unique<QvEcho3_MainEngine>(); } },
        { "modulation stage", [] { return std::make_unique<QvEcho3_ModSigGenProc>(); } },
        { "input stage", [] { return std::make_unique<QvEcho3_InProc>(); } },
        { "delay stage", [] { return std::make_unique<QvEcho3_DelayModeMainProc>(); } },
        { "post filter", [] { return std::make_unique<QvEcho3_PostFilterProc>(); } },
        { "effect slot", [] { return std::make_unique<QvFxLib_FxSlotUnit> (0); } },
    };

    for (const auto& [what, make] : kinds)
    {
        SCOPED_TRACE (what);
        auto object = make();
        // Called before initialise, the same order in which the engine is set up in the
        // silent-tail test.
        object->updateSampleRate();
        object->initialise();
        // Exact comparison is fine here, as 44100 and 96000 are whole numbers that a float holds
        // exactly.
        EXPECT_EQ (object->getSampleRate(), 44100.0f);
        object->prepareToPlay (96000.0, 512);
        EXPECT_EQ (object->getSampleRate(), 96000.0f);
    }
}

//==============================================================================
// The modulation stage is handed a tick in parts by the engine: the parts,
// each told where it lies in the tick, give exactly what one call for the
// whole tick gives, with the transport playing, for every source type, while
// settings and the follower's gain move.
TEST (StageRobustness, ModulationStagePartsGiveWhatTheWholeTickGives)
{
    struct Case { const char* what; std::vector<std::pair<juce::String, float>> settings; };
    const Case cases[] = {
        { "synced and free LFO", { { "mod_lfo1_ratesync", 1.0f }, { "mod_lfo1_rate", 0.82f },
                                   { "mod_lfo2_wave", 1.0f }, { "mod_lfo2_rate", 0.9f } } },
        { "step and grid sequencers", { { "mod_typemenu1", 2.0f }, { "mod_stepseq1_spd", 4.0f }, { "mod_stepseq1_step3", 0.9f },
                                        { "mod_stepseq1_step8", 0.4f }, { "mod_typemenu2", 3.0f }, { "mod_gridseq2_spd", 2.0f },
                                        { "mod_gridseq2_step2", 1.0f }, { "mod_gridseq2_dir", 2.0f } } },
        { "follower and held channel", { { "mod_typemenu1", 1.0f }, { "mod_env1_atk", 0.0f }, { "mod_typemenu2", 4.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QvEcho3_ModSigGenProc whole, parts;
        TestPlayHead playHead (true);
        // Starts the transport between two beats, so that the sources have to work out a position
        // inside a step and not begin at its edge.
        playHead.ppq = 7.3;
        juce::Random random (5);
        constexpr int hostBlock = 4096, part = 512;
        juce::AudioBuffer<float> input (2, hostBlock), a (2, hostBlock), b (2, hostBlock);
        bool on1 = false, on2 = false;

        for (auto* stage : { &whole, &parts })
        {
            // The second stage is prepared for its 512-sample parts only, as in a host that
            // announced 512 and then sent 4096.
            stage->prepareToPlay (48000.0, stage == &whole ? hostBlock : part);
            stage->setPlayHead (&playHead);
            for (const auto& [id, value] : c.settings)
                stage->parameterChanged (id, value);
            // With the least smoothing on source 1, a step that a part put a few samples off stays
            // sharp and shows up in the comparison.
            stage->parameterChanged ("mod_smooth1", 0.0f);
        }

        for (int block = 0; block < 12; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    input.setSample (ch, i, (random.nextFloat() - 0.5f) * (float) (1 + block % 3));

            // Both stages get the new gain between the same two ticks, so any ramp towards it
            // starts at the same sample in both.
            if (block == 4)
                for (auto* stage : { &whole, &parts })
                    stage->parameterChanged ("mod_env1_gain", 0.95f);

            whole.generateModSignals (input, a, hostBlock, on1, on2);
            for (int offset = 0; offset < hostBlock; offset += part)
            {
                const juce::AudioBuffer<float> in (input.getArrayOfWritePointers(), 2, offset, part);
                juce::AudioBuffer<float> out (b.getArrayOfWritePointers(), 2, offset, part);
                // The play head stands still through all eight parts, so this offset is what tells
                // a later part how far into the tick it lies.
                parts.setTickPart ({ offset, hostBlock });
                parts.generateModSignals (in, out, part, on1, on2);
            }
            parts.setTickPart ({});
            // Moves on only after both stages have run, so that both read the same song position
            // for the tick.
            playHead.advance (hostBlock, 48000.0);

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) hostBlock))
                    << "block " << block << ", channel " << ch;
        }

        // The play head was declared after the stages and is destroyed before them, so they let go
        // of it first.
        whole.setPlayHead (nullptr);
        parts.setPlayHead (nullptr);
    }
}
} // namespace QvStageRobustnessTest
