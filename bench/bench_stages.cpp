/*
 * Runs the input stage, the post filter and the limiter one at a time through a shared timing
 * loop, and then the whole processor through the common processor benchmark. Each stage wrapper
 * prepares its stage, sends it parameter changes and hands the loop a small function that
 * processes one block in place. The loop owns the audio, modulation and noise buffers and turns
 * the samples processed into a real-time factor. Every benchmark takes the sample rate as its
 * first argument and the block size as its second.
 */
#include "engine/Limiter2.h"
#include "engine/QvEcho3_InProc.h"
#include "engine/QvEcho3_PostFilterProc.h"
#include "ProcessorBench.h"

#include <functional>

// Real-time factors (seconds of audio per second of CPU time, higher is
// better) of the input stage, the post filter per type and the limiter, each
// alone, and of the whole plug-in with these stages switched on.
namespace
{
    using BlockFn = std::function<void (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&, int)>;

    // The modulation signals stay within 0 to 1: a slow sine on channel 0, random values on
    // channel 1. With fixed seeds, every run of a given block size sees the same data.
    void runStage (benchmark::State& state, const BlockFn& process)
    {
        const double sampleRate = (double) state.range (0);
        const int blockSize = (int) state.range (1);
        juce::AudioBuffer<float> buffer (2, blockSize), mods (2, blockSize), noise (2, blockSize);
        juce::Random random (1);
        for (int i = 0; i < blockSize; ++i)
        {
            mods.setSample (0, i, 0.5f + 0.5f * std::sin (0.01f * (float) i));
            mods.setSample (1, i, random.nextFloat());
            for (int ch = 0; ch < 2; ++ch)
                noise.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        }

        juce::int64 samples = 0;
        for (auto _ : state)
        {
            // The stage works in place, so without a fresh copy it would process its own output
            // from the iteration before. The copy is part of the measured time.
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise, ch, 0, blockSize);
            process (buffer, mods, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            samples += blockSize;
        }
        // kIsRate divides by the elapsed CPU time: 48000 samples at 48 kHz done in 10 ms give a
        // factor of 100.
        state.counters["rtf"] = benchmark::Counter ((double) samples / sampleRate, benchmark::Counter::kIsRate);
    }

    void inputStage (benchmark::State& state, bool modulated)
    {
        QvEcho3_InProc stage;
        stage.prepareToPlay ((double) state.range (0), (int) state.range (1));
        stage.parameterChanged ("input_drive", 0.5f);
        stage.parameterChanged ("input_hp", 0.3f);
        stage.parameterChanged ("input_lp", 0.7f);
        if (modulated)
            for (const char* id : { "input_hp_mod1", "input_lp_mod2", "input_drive_mod1", "input_level_mod2" })
                stage.parameterChanged (id, 0.8f);

        juce::MidiBuffer midi;
        // One flag serves both modulation sources. The lambda captures these locals by reference,
        // which holds because runStage calls it only before returning.
        const bool on = modulated;
        runStage (state, [&] (juce::AudioBuffer<float>& b, const juce::AudioBuffer<float>& m, int n)
                  { stage.process (b, midi, m, &on, &on, n, false); });
    }

    // Settings for several filter types are made whichever type is selected, so runs without
    // modulation differ only in the type. The type is a plain index from 0 to 3, in the order of
    // the wrappers below.
    void postFilter (benchmark::State& state, int type, bool modulated)
    {
        QvEcho3_PostFilterProc stage;
        stage.prepareToPlay ((double) state.range (0), (int) state.range (1));
        stage.parameterChanged ("postfilter_onoff", 1.0f);
        stage.parameterChanged ("postfilter_filtertype", (float) type);
        stage.parameterChanged ("postfilter_threeband_midgain", 0.8f);
        stage.parameterChanged ("postfilter_svf_reso", 0.6f);
        stage.parameterChanged ("postfilter_svf_morph", 0.3f);
        stage.parameterChanged ("postfilter_tilt_tilt", 0.8f);
        if (modulated)
            stage.parameterChanged ("postfilter_svf_cfmod1", 0.9f);

        juce::MidiBuffer midi;
        const bool on = modulated;
        runStage (state, [&] (juce::AudioBuffer<float>& b, const juce::AudioBuffer<float>& m, int n)
                  { stage.process (b, midi, m, &on, &on, n, false); });
    }
}

static void BM_InputStagePlain (benchmark::State& s)      { inputStage (s, false); }
static void BM_InputStageModulated (benchmark::State& s)  { inputStage (s, true); }
static void BM_PostFilterHpLp (benchmark::State& s)       { postFilter (s, 0, false); }
static void BM_PostFilterThreeBand (benchmark::State& s)  { postFilter (s, 1, false); }
static void BM_PostFilterSvf (benchmark::State& s)        { postFilter (s, 2, false); }
static void BM_PostFilterSvfModulated (benchmark::State& s) { postFilter (s, 2, true); }
static void BM_PostFilterTilt (benchmark::State& s)       { postFilter (s, 3, false); }

// The limiter takes raw channel pointers and no modulation, so the second buffer goes unused.
static void BM_Limiter (benchmark::State& s)
{
    Limiter2 limiter;
    limiter.prepare ((double) s.range (0), (int) s.range (1));
    runStage (s, [&] (juce::AudioBuffer<float>& b, const juce::AudioBuffer<float>&, int n)
              { limiter.process (b.getWritePointer (0), b.getWritePointer (1), n); });
}

// The whole plug-in with drive, the resonant post filter modulated by both
// sources, and the limiter on.
static void BM_ProcessorWithStagesOn (benchmark::State& state)
{
    // Plain values must go through convertTo0to1, as with filter type 2, the one BM_PostFilterSvf
    // uses; the 0.8 settings are already normalised.
    runProcessorBenchmark (state, [] (Qvecho3AudioProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto id = ranged->getParameterID();
            if (id == "postfilter_onoff" || id == "output_limit")
                ranged->setValueNotifyingHost (1.0f);
            else if (id == "postfilter_filtertype")
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (2.0f));
            else if (id == "postfilter_svf_cfmod1" || id == "input_hp_mod1" || id == "input_drive" || id == "postfilter_svf_reso")
                ranged->setValueNotifyingHost (0.8f);
        }
    });
}

// The argument order matters: runStage and the wrappers read range (0) as the rate and range (1)
// as the block size. Two rates and two sizes give four runs per benchmark.
#define QV_STAGE_BENCH(fn) BENCHMARK (fn)->ArgsProduct ({ { 48000, 96000 }, { 64, 512 } })->ArgNames ({ "rate", "block" })->Unit (benchmark::kMicrosecond)

QV_STAGE_BENCH (BM_InputStagePlain);
QV_STAGE_BENCH (BM_InputStageModulated);
QV_STAGE_BENCH (BM_PostFilterHpLp);
QV_STAGE_BENCH (BM_PostFilterThreeBand);
QV_STAGE_BENCH (BM_PostFilterSvf);
QV_STAGE_BENCH (BM_PostFilterSvfModulated);
QV_STAGE_BENCH (BM_PostFilterTilt);
QV_STAGE_BENCH (BM_Limiter);
QV_STAGE_BENCH (BM_ProcessorWithStagesOn);
