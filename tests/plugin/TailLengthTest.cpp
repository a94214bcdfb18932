#include "fxlib/QvFxLib_CombProc.h"
#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace QvTailLengthTest
{
namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Tails are the same in seconds at every rate: every time, cut-off and
// feedback law the engine has is in seconds, Hz or gain per pass. The lowest
// rate keeps the renders of minutes short.
constexpr double rate = 22050.0;
constexpr int blockSize = 512;
const float minus60Db = std::pow (10.0f, -3.0f);

struct Render
{
    double lastLoudSeconds = 0.0;   // after the noise ends, the last sample at or above -60 dBFS
    double lastSecondDb = -200.0;   // the loudest sample of the render's last second
    double secondBeforeDb = -200.0; // and of the second before it
};

// The processor's change watch, called as often as it must be for a run of
// the Comb's core to be made for settings that have held.
void letTailRunsFollow (Qvecho3AudioProcessor& processor)
{
    for (int i = 0; i <= QvTailRuns::callsHeldBeforeRun; ++i)
        processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
}

// Renders `seconds` of silence through the processor as it stands.
Render renderSilence (Qvecho3AudioProcessor& processor, double seconds)
{
    Render result;
    const int length = (int) (seconds * rate);
    const int second = (int) rate;
    float lastSecond = 0.0f, secondBefore = 0.0f;
    long lastLoud = -1;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = std::abs (buffer.getSample (ch, i));
                const int at = start + i;
                if (x >= minus60Db)
                    lastLoud = std::max (lastLoud, (long) at);
                if (at >= length - second)
                    lastSecond = std::max (lastSecond, x);
                else if (at >= length - 2 * second)
                    secondBefore = std::max (secondBefore, x);
            }
    }
    result.lastLoudSeconds = (double) (lastLoud + 1) / rate;
    result.lastSecondDb = 20.0 * std::log10 (lastSecond + 1.0e-30);
    result.secondBeforeDb = 20.0 * std::log10 (secondBefore + 1.0e-30);
    return result;
}

// Half a second of noise, then `seconds` of silence through the whole
// processor, with the host's tempo at bpm; `silenceBefore` seconds of
// silence first let a slow LFO run on to where the noise should end.
Render renderTail (const Settings& settings, double bpm, double seconds, double& reported, double silenceBefore = 0.0)
{
    Qvecho3AudioProcessor processor;
    TestPlayHead head;
    head.bpm = bpm;
    processor.setPlayHead (&head);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    for (const auto& [id, value] : settings)
        setPlainValue (processor, id, value);

    std::vector<float> before ((size_t) (silenceBefore * rate)), beforeRight = before;
    processInBlocks (processor, before, beforeRight, blockSize);

    juce::Random random (11);
    const int noise = (int) (0.5 * rate);
    std::vector<float> l ((size_t) noise), r ((size_t) noise);
    for (int i = 0; i < noise; ++i)
    {
        l[(size_t) i] = random.nextFloat() - 0.5f;
        r[(size_t) i] = random.nextFloat() - 0.5f;
    }
    processInBlocks (processor, l, r, blockSize);
    letTailRunsFollow (processor);
    reported = processor.getTailLengthSeconds();
    return renderSilence (processor, seconds);
}

struct TailCase
{
    const char* name;
    Settings settings;
    double renderSeconds;   // long enough for the sound to end well inside it
    double bpm = 120.0;
    double atMost = 3.0;    // times the sound the report may reach
    double silenceBefore = 0.0;
};

// Renders each case and holds the reported tail against its sound: never
// shorter, and finite and at most `atMost` times it where that is finite
// (an infinite `atMost` lets the figure be endless).
template <size_t n>
void expectTailsCoverTheirSound (const TailCase (&cases)[n])
{
    std::printf ("%-64s %10s %10s %7s\n", "tail to -60 dBFS", "measured", "reported", "ratio");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double reported = 0.0;
        const auto render = renderTail (c.settings, c.bpm, c.renderSeconds, reported, c.silenceBefore);
        std::printf ("%-64s %9.3f s %9.3f s %7.2f\n", c.name, render.lastLoudSeconds, reported, reported / render.lastLoudSeconds);
        ASSERT_LT (render.lastLoudSeconds, c.renderSeconds - 2.0) << "the sound ends inside the render";
        EXPECT_GE (reported, render.lastLoudSeconds);
        if (std::isfinite (c.atMost))
        {
            EXPECT_TRUE (std::isfinite (reported));
            EXPECT_LE (reported, c.atMost * render.lastLoudSeconds);
        }
    }
}

// The tail the host is told is never shorter than the sound after the input
// stops (to -60 dBFS) and at most three times it. The table holds what rings
// after the delay (the post filter's resonance at a high and a low cut-off,
// the equaliser's low boost, the tilt), every engine without feedback (where
// the echo itself is the tail), modulated times, long and cut feedback loops,
// cross-feedback, M-TAP and PM, and the effects with a loop of their own.
TEST (TailLength, ReportedTailCoversTheSoundAndNoMoreThanThreeTimes)
{
    const Settings off { { "delayshared_feedback", 0.0f } };
    const auto with = [&off] (Settings more)
    {
        Settings s = off;
        s.insert (s.end(), more.begin(), more.end());
        return s;
    };
    const auto effect = [&with] (float type, float k1, float k2, float k3, float k4, float k5)
    {
        return with ({ { "fxslot1_fxtype", type }, { "fxslot1_knob1", k1 }, { "fxslot1_knob2", k2 }, { "fxslot1_knob3", k3 },
                       { "fxslot1_knob4", k4 }, { "fxslot1_knob5", k5 } });
    };
    const Settings svf { { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 2.0f }, { "postfilter_svf_reso", 1.0f } };

    const TailCase cases[] = {
        { "SVF resonance 1", with (svf), 4.0 },
        { "SVF resonance 1, cut-off 0.05", with ({ svf[0], svf[1], svf[2], { "postfilter_svf_cf", 0.05f } }), 12.0 },
        { "SVF resonance 0.8, cut-off swept by LFO 1",
          with ({ svf[0], svf[1], { "postfilter_svf_reso", 0.8f }, { "postfilter_svf_cfmod1", 1.0f } }), 6.0 },
        { "3-band low boost", with ({ { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 1.0f },
                                      { "postfilter_threeband_lowgain", 1.0f }, { "postfilter_threeband_lowfreq", 0.0f } }), 3.0 },
        // Bands at different centres raise different tones: the peak of
        // the three in series, not the sum of their boosts.
        { "3-band, every band boosted, feedback 0.5",
          { { "delayshared_feedback", 0.5f }, { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 1.0f },
            { "postfilter_threeband_lowgain", 1.0f }, { "postfilter_threeband_midgain", 1.0f }, { "postfilter_threeband_highgain", 1.0f } },
          20.0 },
        { "tilt to the lows", with ({ { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 3.0f },
                                      { "postfilter_tilt_tilt", 0.0f }, { "postfilter_tilt_crossfreq", 0.0f } }), 3.0 },
        { "SIMPLE", off, 3.0 },
        { "SIMPLE, short, limiter", with ({ { "simple_timerange", 0.0f }, { "output_limit", 1.0f } }), 3.0 },
        // Effects that only scale each sample keep nothing of it to ring on.
        { "SIMPLE, short, Tremolo/Pan and Ring Mod after it",
          with ({ { "simple_timerange", 0.0f }, { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", 10.0f }, { "fxslot2_onoff", 1.0f },
                  { "fxslot2_fxtype", 12.0f } }), 3.0 },
        { "DUAL", with ({ { "delay_enginetype", 1.0f } }), 3.0 },
        { "M-TAP", with ({ { "delay_enginetype", 2.0f } }), 3.0 },
        { "LOFI", with ({ { "delay_enginetype", 3.0f } }), 3.0 },
        { "FORMANT", with ({ { "delay_enginetype", 4.0f } }), 3.0 },
        { "PM", { { "delay_enginetype", 5.0f }, { "pm_fb1", 0.0f }, { "pm_fb2", 0.0f } }, 3.0 },
        { "SIMPLE, time swept by LFO 1", with ({ { "simple_timemod1", 1.0f } }), 4.0 },
        { "SIMPLE 3.2 s, feedback 0.5", { { "simple_timerange", 2.0f }, { "simple_delaytime", 1.0f }, { "delayshared_feedback", 0.5f } }, 90.0 },
        { "SIMPLE 3.2 s, feedback 0.8", { { "simple_timerange", 2.0f }, { "simple_delaytime", 1.0f }, { "delayshared_feedback", 0.8f } }, 300.0 },
        // The output level and a delay effect's "Lev" start the decay lower.
        { "SIMPLE 3.2 s, feedback 0.5, output level 0.5", { { "simple_timerange", 2.0f }, { "simple_delaytime", 1.0f },
                                                             { "delayshared_feedback", 0.5f }, { "delaymain_out", 0.5f } }, 90.0 },
        // The input level before the delay likewise, once the settings
        // have held before the sound.
        { "SIMPLE 3.2 s, feedback 0.5, input level -30 dB", { { "simple_timerange", 2.0f }, { "simple_delaytime", 1.0f },
                                                              { "delayshared_feedback", 0.5f }, { "input_level", 0.25f } },
          90.0, 120.0, 3.0, 0.3 },
        { "Delay effect, FB 0.8, Lev 0.2, engine at feedback 0", { { "delayshared_feedback", 0.0f }, { "fxslot1_onoff", 1.0f },
                                                                   { "fxslot1_fxtype", 1.0f }, { "fxslot1_knob1", 0.5f },
                                                                   { "fxslot1_knob2", 0.8f }, { "fxslot1_knob5", 0.2f } }, 60.0 },
        // However loud the drive and an OverDrive before the delay make the
        // input, the feedback saturates at full scale from the second echo on.
        { "SIMPLE, feedback 0.5, drive 12 dB, an OverDrive at full drive before it",
          { { "delayshared_feedback", 0.5f }, { "input_drive", 1.0f }, { "fxslot1_onoff", 1.0f }, { "fxslot1_prepost", 0.0f },
            { "fxslot1_fxtype", 19.0f }, { "fxslot1_knob2", 1.0f } }, 60.0 },
        { "SIMPLE, feedback 0.9, cuts", { { "delayshared_feedback", 0.9f }, { "delayshared_fbhp", 0.5f }, { "delayshared_fblp", 0.3f } }, 20.0 },
        { "DUAL, feedback 1, cuts, cross", { { "delay_enginetype", 1.0f }, { "delayshared_feedback", 1.0f }, { "delayshared_fbhp", 0.8f },
                                             { "delayshared_fblp", 0.6f }, { "delayshared_xfeedback", 1.0f } }, 40.0 },
        { "DUAL, feedback 0.8, cross", { { "delay_enginetype", 1.0f }, { "delayshared_feedback", 0.8f }, { "delayshared_xfeedback", 1.0f } }, 120.0 },
        { "M-TAP, feedback 0.7", { { "delay_enginetype", 2.0f }, { "delayshared_feedback", 0.7f } }, 20.0 },
        { "PM", { { "delay_enginetype", 5.0f } }, 6.0 },
        { "PM, feedback 0.9 and 0.9", { { "delay_enginetype", 5.0f }, { "pm_fb1", 0.9f }, { "pm_fb2", 0.9f } }, 40.0 },
        // A source on a line's time at any depth holds it at 5 ms or more,
        // also where it stands still at 0: PM's second line at 1 ms reads at 5.
        { "PM, second line at 1 ms, a held sequencer on its time at a small depth",
          { { "delay_enginetype", 5.0f }, { "pm_delaytime2", 0.0289f }, { "pm_timemul", 4.0f }, { "pm_timeadjust", 0.3546f },
            { "pm_fb1", 0.0f }, { "pm_mix1", 0.0f }, { "pm_fb2", 0.9f }, { "pm_fbhicut2", 0.9f }, { "pm_time2mod2", 0.45f },
            { "mod_onoff2", 1.0f }, { "mod_typemenu2", 2.0f } }, 20.0 },
        { "Reverb, decay 1", { { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", 5.0f }, { "fxslot1_knob1", 0.0f }, { "fxslot1_knob2", 1.0f },
                               { "fxslot1_knob3", 0.0f }, { "fxslot1_knob4", 1.0f } }, 90.0 },
        // The slow sweeps' input stops 8 s into the LFO's 20 s cycle, where
        // the read is long and the ringing lasts.
        { "Comb, slowest sweep", effect (9.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f), 20.0, 120.0, 3.0, 7.5 },
        { "Comb, slowest sweep, FB 0", effect (9.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f), 20.0, 120.0, 3.0, 7.5 },
        { "Comb, slowest sweep, shortest line", effect (9.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f), 20.0, 120.0, 3.0, 7.5 },
        { "Comb, slow and wide sweep", effect (9.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f), 20.0, 120.0, 3.0, 7.5 },
        { "Comb at its maximum", effect (9.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f), 20.0 },
        { "Comb, fastest sweep, FB 0", effect (9.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f), 20.0 },
        { "Comb, fastest narrow sweep", effect (9.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f), 20.0 },
        // Before the delay, its run is made behind the delay's output level,
        // where the query finds it.
        { "Comb before the delay, fastest narrow sweep, output level -25 dB",
          [&] {
              auto s = effect (9.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f);
              s.insert (s.end(), { { "fxslot1_prepost", 0.0f }, { "delaymain_out", 0.25f } });
              return s;
          }(), 20.0 },
        { "Phaser at its maximum", effect (8.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f), 20.0 },
        { "Phaser, still, FB 1", effect (8.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f), 20.0 },
        { "Freq Shift at its maximum", effect (15.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f), 20.0 },
        { "Freq Shift, FB 1, no shift", effect (15.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f), 20.0 },
        { "Flanger, slowest sweep", effect (7.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f), 20.0 },
        { "Chorus at its maximum", effect (6.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f), 20.0 },
    };

    std::printf ("%-40s %10s %10s\n", "tail to -60 dBFS", "measured", "reported");
    expectTailsCoverTheirSound (cases);
}

// The Comb alone as a slot runs it (FB and D/W full): half a second of
// full-scale noise ending at `endPhase` of its sweep, then silence. The
// seconds from the noise's end to the last sample at or above -60 dBFS; the
// render stops a second after it, or at `atMost`.
double combSoundSeconds (float rateKnob, float modKnob, float delayKnob, float endPhase, double atMost)
{
    QvFxLib_CombProc comb;
    comb.prepareToPlay (rate, blockSize);
    const float knobs[] = { rateKnob, modKnob, delayKnob, 1.0f, 1.0f };
    for (int k = 0; k < 5; ++k)
        comb.setParameter (k, knobs[k]);
    comb.enter();

    const int noise = (int) (0.5 * rate), quiet = (int) rate, end = noise + (int) (atMost * rate);
    auto& lfo = comb.getPhasor();
    const float start = endPhase - lfo.getIncrement() * (float) noise;
    lfo.setPhase (start - std::floor (start));

    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long lastLoud = noise - 1;
    for (int at = 0; at < end && at - lastLoud < quiet; at += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, at + i < noise ? 2.0f * random.nextFloat() - 1.0f : 0.0f);
        comb.process (buffer, midi, blockSize, false);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (at + i >= noise && std::abs (buffer.getSample (ch, i)) >= minus60Db)
                    lastLoud = at + i;
    }
    return (double) (lastLoud + 1 - noise) / rate;
}

// The Comb's report against its sound over Rate x Mod x Delay: slow sweeps
// that hold a tone on a tooth for seconds, fast wide ones that stop and turn
// the read and scatter it within a fraction of one, and the band between
// where the two meet. The sound is the longest over eight points of the
// sweep at which the input may stop; the report covers it, and at most
// three times over.
TEST (TailLength, CombCoversItsSoundAcrossRateModAndDelay)
{
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    setPlainValue (processor, "fxslot1_fxtype", 9.0f);
    setPlainValue (processor, "fxslot1_knob4", 1.0f);
    setPlainValue (processor, "fxslot1_knob5", 1.0f);
    const auto reportedForComb = [&processor] (float rateKnob, float modKnob, float delayKnob)
    {
        setPlainValue (processor, "fxslot1_knob1", rateKnob);
        setPlainValue (processor, "fxslot1_knob2", modKnob);
        setPlainValue (processor, "fxslot1_knob3", delayKnob);
        setPlainValue (processor, "fxslot1_onoff", 1.0f);
        const double beforeRun = processor.getTailLengthSeconds();
        letTailRunsFollow (processor);
        const double on = processor.getTailLengthSeconds();
        EXPECT_GE (beforeRun, on) << "until a run, the longer figure";
        setPlainValue (processor, "fxslot1_onoff", 0.0f);
        return on - processor.getTailLengthSeconds();
    };

    for (const float delayKnob : { 0.0f, 0.5f, 1.0f })
        for (const float rateKnob : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            for (const float modKnob : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            {
                SCOPED_TRACE (juce::String::formatted ("Rate %.2f, Mod %.2f, Delay %.2f", rateKnob, modKnob, delayKnob).toStdString());
                const double reported = reportedForComb (rateKnob, modKnob, delayKnob);
                double sound = 0.0;
                for (int point = 0; point < 8; ++point)
                    sound = std::max (sound, combSoundSeconds (rateKnob, modKnob, delayKnob, ((float) point + 0.4f) / 8.0f, reported + 1.0));
                EXPECT_GE (reported, sound);
                EXPECT_LE (reported, 3.0 * sound);
            }
}

struct ChangeCase
{
    const char* name;
    Settings before, after;
    double renderSeconds;
};

// The tail read right after a change, while the engine still plays what it
// is leaving (a time gliding down from a long one, a feedback falling, an
// engine, an effect slot or the post filter switched away), covers the
// sound from there: settings that held for seconds, a 0.2 s full-scale
// burst, then the change at the burst's end. The figure is read at once and
// again after the block that takes the change in; both must cover it.
TEST (TailLength, ReadRightAfterAChangeCoversWhatTheEngineStillPlays)
{
    const Settings simpleLong { { "simple_timerange", 2.0f }, { "simple_delaytime", 1.0f }, { "delayshared_feedback", 0.0f } };
    const Settings dualLong { { "delay_enginetype", 1.0f }, { "dual_timerange1", 2.0f }, { "dual_delaytime1", 1.0f },
                              { "dual_timerange2", 2.0f }, { "dual_delaytime2", 1.0f }, { "delayshared_feedback", 0.7f } };
    const ChangeCase cases[] = {
        { "SIMPLE 3.2 s to 30 ms", simpleLong, { { "simple_timerange", 0.0f }, { "simple_delaytime", 0.0f } }, 6.0 },
        { "DUAL 3.2/3.2 s feedback 0.7 to feedback 0, times 0", dualLong,
          { { "delayshared_feedback", 0.0f }, { "dual_delaytime1", 0.0f }, { "dual_delaytime2", 0.0f } }, 8.0 },
        { "SIMPLE, feedback 1 to 0", { { "delayshared_feedback", 1.0f } }, { { "delayshared_feedback", 0.0f } }, 8.0 },
        { "PM, times and feedback down", { { "delay_enginetype", 5.0f }, { "pm_delaytime1", 1.0f }, { "pm_delaytime2", 1.0f }, { "pm_fb1", 0.8f } },
          { { "pm_delaytime1", 0.0f }, { "pm_delaytime2", 0.0f }, { "pm_fb1", 0.0f } }, 8.0 },
        { "SIMPLE 3.2 s feedback 0.8 to DUAL", { simpleLong[0], simpleLong[1], { "delayshared_feedback", 0.8f } },
          { { "delay_enginetype", 1.0f }, { "delayshared_feedback", 0.0f } }, 6.0 },
        // The lines hold what came in louder: the tail keeps the gain the
        // sound went through.
        { "SIMPLE 3.2 s, feedback 0.5, input level to its least", { simpleLong[0], simpleLong[1], { "delayshared_feedback", 0.37f } },
          { { "input_level", 0.0f } }, 30.0 },
        // What a stage after the delay's output level holds came through it
        // at the level it had then.
        { "Reverb after the delay, output level to its least",
          { { "delayshared_feedback", 0.0f }, { "fxslot1_onoff", 1.0f }, { "fxslot1_prepost", 1.0f }, { "fxslot1_fxtype", 5.0f },
            { "fxslot1_knob2", 1.0f }, { "fxslot1_knob4", 1.0f } },
          { { "delaymain_out", 0.0f } }, 40.0 },
        { "Reverb slot switched off", { { "delayshared_feedback", 0.0f }, { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", 5.0f },
                                        { "fxslot1_knob2", 1.0f }, { "fxslot1_knob4", 1.0f } },
          { { "fxslot1_onoff", 0.0f } }, 6.0 },
        { "SVF resonance 1 switched off", { { "delayshared_feedback", 0.0f }, { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 2.0f },
                                            { "postfilter_svf_reso", 1.0f }, { "postfilter_svf_cf", 0.05f } },
          { { "postfilter_onoff", 0.0f } }, 6.0 },
    };

    std::printf ("%-52s %9s %9s %9s\n", "after a change, tail to -60 dBFS", "measured", "at once", "a block on");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Qvecho3AudioProcessor processor;
        TestPlayHead head;
        processor.setPlayHead (&head);
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        for (const auto& [id, value] : c.before)
            setPlainValue (processor, id, value);

        std::vector<float> settle ((size_t) (2.0 * rate)), settleRight = settle;
        processInBlocks (processor, settle, settleRight, blockSize);
        juce::Random random (3);
        std::vector<float> l ((size_t) (0.2 * rate)), r (l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = 2.0f * random.nextFloat() - 1.0f;
            r[i] = 2.0f * random.nextFloat() - 1.0f;
        }
        processInBlocks (processor, l, r, blockSize);

        for (const auto& [id, value] : c.after)
            setPlainValue (processor, id, value);
        const double atOnce = processor.getTailLengthSeconds();
        juce::AudioBuffer<float> first (2, blockSize);
        juce::MidiBuffer midi;
        first.clear();
        processor.processBlock (first, midi);
        double sound = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (first.getSample (ch, i)) >= minus60Db)
                    sound = (double) (i + 1) / rate;
        const double aBlockOn = processor.getTailLengthSeconds() + (double) blockSize / rate;
        const double rest = renderSilence (processor, c.renderSeconds).lastLoudSeconds;
        if (rest > 0.0)
            sound = (double) blockSize / rate + rest;

        std::printf ("%-52s %8.3f s %8.3f s %8.3f s\n", c.name, sound, atOnce, aBlockOn);
        ASSERT_LT (sound, c.renderSeconds - 1.0) << "the sound ends inside the render";
        EXPECT_GE (atOnce, sound);
        EXPECT_GE (aBlockOn, sound);
        EXPECT_LE (aBlockOn, 10.0 * std::max (sound, 0.05));
    }
}

// The gain the input stage ran sound through is kept until the lines are
// emptied: a host's reset or a transport start forgets it, and the input
// level turned down then shortens the tail.
TEST (TailLength, InputGainIsKeptUntilTheLinesAreEmptied)
{
    Qvecho3AudioProcessor processor;
    TestPlayHead head;
    processor.setPlayHead (&head);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    setPlainValue (processor, "delayshared_feedback", 0.5f);
    const auto play = [&processor] (double seconds, float amplitude)
    {
        std::vector<float> l ((size_t) (seconds * rate), amplitude), r = l;
        for (size_t i = 1; i < l.size(); i += 2)
            l[i] = r[i] = -amplitude;
        processInBlocks (processor, l, r, blockSize);
    };
    play (0.1, 0.0f);
    const double atFullLevel = processor.getTailLengthSeconds();
    play (0.2, 0.5f);
    setPlainValue (processor, "input_level", 0.25f);
    play (0.1, 0.0f);
    EXPECT_EQ (processor.getTailLengthSeconds(), atFullLevel) << "the lines still hold the louder sound";

    const struct { const char* name; std::function<void()> empty; } ways[] = {
        { "a host's reset", [&processor] { processor.reset(); } },
        { "a transport start", [&head, &processor, &play] { head.playing = false; play (0.05, 0.0f); head.playing = true; } },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        setPlainValue (processor, "input_level", 1.0f);
        play (0.2, 0.5f);
        setPlainValue (processor, "input_level", 0.25f);
        play (0.1, 0.0f);
        way.empty();
        play (0.1, 0.0f);
        const double emptied = processor.getTailLengthSeconds();
        EXPECT_LT (emptied, atFullLevel);
        play (0.2, 0.5f);
        EXPECT_EQ (processor.getTailLengthSeconds(), emptied) << "sound at the level as it is now";
    }
}

// Settings whose feedback a modulation moves, with times synced to the
// tempo and both effect slots: the report covers the sound, is finite where
// the sound ends and at most ten times it. A feedback that swings past 1
// at its peak still decays where its passes meet the rest of the cycle, and
// a synced time that lands on the same phases again and again makes those
// phases' gain repeat.
TEST (TailLength, ModulatedFeedbackSyncedTimesAndBothSlotsStayWithinTenTimesTheSound)
{
    // feedbackAmount (v) = 1.1 v^0.7; a modulation knob's depth (2v - 1)^2.5.
    const TailCase cases[] = {
        { "DUAL, feedback 0.622, LFO 1 at depth 0.224",
          { { "delay_enginetype", 1.0f }, { "delayshared_feedback", 0.4434f }, { "delayshared_fbmod1", 0.7748f } }, 20.0, 120.0, 10.0 },
        { "SIMPLE, feedback 0.178, LFO 1 at depth 0.945",
          { { "delayshared_feedback", 0.0740f }, { "delayshared_fbmod1", 0.9888f } }, 20.0, 120.0, 10.0 },
        { "LOFI, feedback 0, LFO 1 at depth 0.967",
          { { "delay_enginetype", 3.0f }, { "delayshared_feedback", 0.0f }, { "delayshared_fbmod1", 0.9933f } }, 20.0, 120.0, 10.0 },
        { "SIMPLE, feedback 0.5, time and feedback swept by LFO 1",
          { { "delayshared_feedback", 0.37f }, { "delayshared_fbmod1", 0.8f }, { "simple_timemod1", 0.8f } }, 30.0, 120.0, 10.0 },
        { "SIMPLE synced, square LFO synced to a bar, peak 1.1",
          { { "simple_timesync", 1.0f }, { "simple_delaytime", 0.6f }, { "delayshared_feedback", 0.12f }, { "delayshared_fbmod1", 1.0f },
            { "mod_lfo1_wave", 4.0f }, { "mod_lfo1_ratesync", 1.0f }, { "mod_lfo1_rate", 0.3f }, { "mod_smooth1", 0.0f } }, 30.0, 120.0, 10.0 },
        { "DUAL, LFO 1 and 2 on the feedback",
          { { "delay_enginetype", 1.0f }, { "delayshared_feedback", 0.6f }, { "delayshared_fbmod1", 0.8f }, { "delayshared_fbmod2", 0.75f },
            { "mod_lfo2_rate", 0.6f } }, 60.0, 120.0, 10.0 },
        { "PM, line 1's feedback swept",
          { { "delay_enginetype", 5.0f }, { "pm_fb1", 0.6f }, { "pm_fb1mod1", 0.85f }, { "pm_fb2", 0.0f } }, 30.0, 120.0, 10.0 },
        { "EnvDelay FB 1 in slot 1, Delay FB 0.5 in slot 2, engine at feedback 0",
          { { "delayshared_feedback", 0.0f }, { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", 2.0f }, { "fxslot1_knob3", 1.0f },
            { "fxslot1_knob5", 1.0f }, { "fxslot2_onoff", 1.0f }, { "fxslot2_fxtype", 1.0f }, { "fxslot2_knob1", 0.2f },
            { "fxslot2_knob2", 0.5f } }, 40.0, 120.0, 10.0 },
        // An envelope raising the feedback falls with the input: its release
        // (1 s, and 80 ms), its gain's clip (+12 dB) and the source's
        // smoothing decide how long it keeps the feedback up.
        { "SIMPLE, feedback 0.3 raised over 1 by an envelope at +12 dB, 1 s release",
          { { "delayshared_feedback", 0.16f }, { "delayshared_fbmod1", 1.0f }, { "mod_typemenu1", 1.0f },
            { "mod_env1_rel", 1.0f }, { "mod_env1_gain", 0.75f }, { "mod_smooth1", 0.7f } }, 30.0, 120.0, 10.0 },
        { "DUAL, feedback 0.6, envelope on source 2 at 0 dB, 80 ms release",
          { { "delay_enginetype", 1.0f }, { "delayshared_feedback", 0.42f }, { "delayshared_fbmod2", 0.9f },
            { "mod_typemenu2", 1.0f }, { "mod_env2_rel", 0.0f }, { "mod_env2_gain", 0.5f } }, 30.0, 120.0, 10.0 },
        // A sequencer the stopped host holds keeps its value (here 0, where
        // it started): the feedback stays at 0.3, not 0.3 plus its depth.
        { "SIMPLE, feedback 0.3, a held step sequencer at depth 1",
          { { "delayshared_feedback", 0.156f }, { "delayshared_fbmod1", 1.0f }, { "mod_typemenu1", 2.0f } }, 30.0, 120.0, 10.0 },
        // Linked, PM's second line reads at the first one's time, however
        // far its own knobs would take it.
        { "PM linked, the second line's own time long and swept",
          { { "delay_enginetype", 5.0f }, { "pm_timelink", 1.0f }, { "pm_delaytime1", 0.2f }, { "pm_delaytime2", 1.0f },
            { "pm_time2mod1", 1.0f }, { "pm_fb1", 0.5f }, { "pm_fb2", 0.5f } }, 30.0, 120.0, 10.0 },
        // Each line's ping-pong doubles its own pass, not the other line's.
        { "DUAL, a short line, and a long one with ping-pong, feedback 0.5",
          { { "delay_enginetype", 1.0f }, { "dual_delaytime1", 0.1f }, { "dual_timerange2", 2.0f }, { "dual_delaytime2", 0.3f },
            { "dual_timepingpong2", 1.0f }, { "delayshared_feedback", 0.4f } }, 40.0, 120.0, 10.0 },
        { "SIMPLE, feedback 0.3 swept by LFO 1 and raised over 1 by an envelope on source 2",
          { { "delayshared_feedback", 0.16f }, { "delayshared_fbmod1", 0.8f }, { "delayshared_fbmod2", 1.0f },
            { "mod_typemenu2", 1.0f }, { "mod_env2_rel", 0.5f }, { "mod_env2_gain", 0.75f } }, 30.0, 120.0, 10.0 },
        // The same fast LFO moves the time (through its 0.5 Hz smoothing,
        // hardly at all) and lifts the feedback over 1 at its peaks: the
        // passes cannot keep meeting the peak, and the sound ends.
        { "SIMPLE, feedback 0.5 swept over 1 by a fast LFO that moves the time too",
          { { "simple_timerange", 2.0f }, { "simple_delaytime", 0.35f }, { "delayshared_feedback", 0.3f },
            { "delayshared_fbmod1", 0.95f }, { "simple_timemod1", 0.25f }, { "mod_lfo1_rate", 0.82f } }, 60.0, 120.0, 10.0 },
        // Echoes let through only while the input plays: the envelope that
        // opens the delay's output level closes it with the input, however
        // long the loop rings behind it.
        { "SIMPLE, feedback 0.9, output level at its least opened by an envelope, 80 ms release",
          { { "delayshared_feedback", 0.75f }, { "delaymain_out", 0.0f }, { "delaymain_outmod1", 1.0f }, { "mod_typemenu1", 1.0f },
            { "mod_env1_rel", 0.0f }, { "mod_env1_gain", 0.5f } }, 30.0, 120.0, 10.0 },
        // A low output level lowers where a loop before it starts; the Delay
        // after it starts from the top, as it may hold what came through
        // before the level was turned down.
        { "Reverse Delay FB 1 before the delay and Delay FB 0.9 after it, output level -25 dB",
          { { "delayshared_feedback", 0.0f }, { "delaymain_out", 0.25f }, { "fxslot1_onoff", 1.0f }, { "fxslot1_prepost", 0.0f },
            { "fxslot1_fxtype", 4.0f }, { "fxslot1_knob1", 0.1f }, { "fxslot1_knob2", 1.0f }, { "fxslot1_knob5", 1.0f }, { "fxslot2_onoff", 1.0f },
            { "fxslot2_prepost", 1.0f }, { "fxslot2_fxtype", 1.0f }, { "fxslot2_knob1", 0.2f }, { "fxslot2_knob2", 0.9f },
            { "fxslot2_knob5", 1.0f } }, 90.0, 120.0, 10.0 },
        // A sequencer the stopped host holds (at 0) leaves the output level at its knob.
        { "SIMPLE, feedback 0.8, output level -30 dB, a held step sequencer on it at depth 1",
          { { "delayshared_feedback", 0.65f }, { "delaymain_out", 0.15f }, { "delaymain_outmod1", 1.0f }, { "mod_typemenu1", 2.0f } },
          30.0, 120.0, 10.0 },
        // DUAL's line 1 only brings echoes into line 2, which alone carries the
        // feedback: the loop's passes are line 2's, however long line 1 is.
        { "DUAL, line 1 3.2 s with ping-pong, line 2 short, feedback 0.9",
          { { "delay_enginetype", 1.0f }, { "dual_timerange1", 2.0f }, { "dual_delaytime1", 1.0f }, { "dual_timepingpong", 1.0f },
            { "dual_timerange2", 0.0f }, { "dual_delaytime2", 0.0f }, { "delayshared_feedback", 0.75f } }, 30.0, 120.0, 10.0 },
        // A slow LFO holds the feedback near 1 for seconds at its trough and
        // sweeps the time: a lineage keeps to the trough on the short passes,
        // which take less time than the long ones (ping-pong's right side).
        { "SIMPLE ping-pong, feedback 0.98 lowered and the time swept by a slow LFO",
          { { "simple_delaytime", 0.5f }, { "simple_timemod1", 0.9f }, { "simple_timepingpong", 1.0f }, { "delayshared_feedback", 0.8473f },
            { "delayshared_fbmod1", 0.15f }, { "mod_lfo1_rate", 0.0f } }, 30.0, 120.0, 3.0 },
        // With ping-pong both sides are fed from the right one, 1.26 s: each
        // pass moves the LFO on by 1.5 cycles, so a lineage meets its peak
        // (feedback 1.2) and its trough by turns.
        { "SIMPLE ping-pong, feedback 0.6 swept to 1.2 by an LFO 1.5 cycles a pass",
          { { "simple_timerange", 1.0f }, { "simple_delaytime", 0.8f }, { "simple_timepingpong", 1.0f }, { "delayshared_feedback", 0.4208f },
            { "delayshared_fbmod1", 0.9076f }, { "mod_lfo1_rate", 0.4672f } }, 60.0, 120.0, 10.0 },
        // Both LFOs lift the feedback over 1 only where their peaks meet,
        // which the swept passes cannot keep to.
        { "SIMPLE, feedback 0.3 lifted over 1 by LFO 1 and 2 together, both on the time",
          { { "simple_timerange", 1.0f }, { "simple_delaytime", 0.1602f }, { "simple_timemod1", 0.3624f }, { "simple_timemod2", 0.2756f },
            { "delayshared_feedback", 0.211f }, { "delayshared_fbmod1", 0.8641f }, { "delayshared_fbmod2", 0.8321f }, { "mod_lfo1_rate", 0.1192f },
            { "mod_lfo1_wave", 3.0f }, { "mod_lfo2_rate", 0.3119f }, { "mod_lfo2_wave", 2.0f } }, 30.0, 120.0, 10.0 },
        { "SIMPLE synced, feedback 0.5 swept, Chorus Gain 1 after, EQ boost",
          { { "simple_timesync", 1.0f }, { "simple_delaytime", 0.7f }, { "delayshared_feedback", 0.37f }, { "delayshared_fbmod1", 0.7f },
            { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", 6.0f }, { "fxslot1_knob4", 1.0f }, { "postfilter_onoff", 1.0f },
            { "postfilter_filtertype", 1.0f }, { "postfilter_threeband_midgain", 1.0f } }, 30.0, 96.0, 10.0 },
    };

    expectTailsCoverTheirSound (cases);
}

// An LFO that sweeps a short time far below the engines' 5 ms floor holds
// the read there but for its troughs, where the time comes up for a moment:
// smoothed, the read stays above 5 ms. With the feedback near holding (lifted
// over 1 at the peaks of the other LFO) the passes that are longer than the
// floor make the sound last longer than 5 ms passes would. Where the passes
// may be long or short and the feedback over 1 at its peaks, the law cannot
// tell the lineages that keep to the peaks from those that do not, and the
// figure may be endless.
TEST (TailLength, ATimeSweptIntoItsFloorIsNeverReportedShort)
{
    const Settings sweep = { { "simple_timerange", 0.0f }, { "simple_delaytime", 0.2457f }, { "simple_timemod1", 0.0296f },
                             { "mod_lfo1_wave", 3.0f }, { "mod_lfo1_rate", 0.6188f }, { "mod_lfo2_rate", 0.6101f },
                             { "delayshared_fbmod2", 0.9249f } };
    const auto with = [&sweep] (Settings more)
    {
        more.insert (more.begin(), sweep.begin(), sweep.end());
        return more;
    };
    constexpr double mayBeEndless = std::numeric_limits<double>::infinity();
    const TailCase cases[] = {
        { "SIMPLE, feedback 0.92, LFO 2 off the feedback", with ({ { "delayshared_feedback", 0.85f }, { "delayshared_fbmod2", 0.5f } }), 20.0,
          120.0, 10.0 },
        { "SIMPLE, feedback 0.77 lifted to 1.1 by LFO 2", with ({ { "delayshared_feedback", 0.5994f } }), 20.0, 120.0, mayBeEndless },
        { "SIMPLE, feedback 0.75 lifted to 1.1 by LFO 2", with ({ { "delayshared_feedback", 0.57f } }), 20.0, 120.0, mayBeEndless },
        { "DUAL, line 2 swept, feedback 0.77 lifted to 1.1 by LFO 2",
          { { "delay_enginetype", 1.0f }, { "dual_timerange1", 1.0f }, { "dual_delaytime1", 0.3041f }, { "dual_timerange2", 0.0f },
            { "dual_delaytime2", 0.2457f }, { "dual_time2mod1", 0.0296f }, { "mod_lfo1_wave", 3.0f }, { "mod_lfo1_rate", 0.6188f },
            { "mod_lfo2_rate", 0.6101f }, { "delayshared_feedback", 0.5994f }, { "delayshared_fbmod2", 0.9249f } }, 20.0, 120.0, mayBeEndless },
    };
    expectTailsCoverTheirSound (cases);
}

// Where the feedback holds the echoes up (a loop gain over 1 that the
// saturation keeps at a level), the sound does not end and the tail is
// infinite; the figure follows the settings as they change.
TEST (TailLength, InfiniteOnlyWhereTheSoundHolds)
{
    const TailCase holding[] = {
        { "SIMPLE, feedback 1", { { "delayshared_feedback", 1.0f } }, 20.0 },
        { "FORMANT, feedback 0.9, range long", { { "delay_enginetype", 4.0f }, { "formant_timerange", 2.0f }, { "delayshared_feedback", 0.9f } }, 40.0 },
        { "SIMPLE, feedback 0.9, 1/1 at 60 BPM", { { "simple_timesync", 1.0f }, { "simple_delaytime", 1.0f }, { "delayshared_feedback", 0.9f } },
          40.0, 60.0 },
    };
    for (const auto& c : holding)
    {
        SCOPED_TRACE (c.name);
        double reported = 0.0;
        const auto render = renderTail (c.settings, c.bpm, c.renderSeconds, reported);
        EXPECT_TRUE (std::isinf (reported));
        EXPECT_GT (render.lastSecondDb, -30.0) << "still loud at the end";
        EXPECT_GT (render.lastSecondDb, render.secondBeforeDb - 3.0) << "and not falling";
    }

    Qvecho3AudioProcessor processor;
    setPlainValue (processor, "delayshared_feedback", 0.0f);
    const double noFeedback = processor.getTailLengthSeconds();
    EXPECT_GT (noFeedback, 0.0);
    EXPECT_LT (noFeedback, 1.0);

    setPlainValue (processor, "delayshared_feedback", 1.0f);
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));

    setPlainValue (processor, "delayshared_feedback", 0.5f);
    const double echo = processor.getTailLengthSeconds();
    EXPECT_TRUE (std::isfinite (echo));
    EXPECT_GT (echo, noFeedback);

    setPlainValue (processor, "fxslot2_onoff", 1.0f);
    setPlainValue (processor, "fxslot2_fxtype", 5.0f);
    setPlainValue (processor, "fxslot2_knob2", 1.0f);
    EXPECT_GT (processor.getTailLengthSeconds(), echo + 30.0) << "a long reverb after the echoes";

    setPlainValue (processor, "delay_enginetype", 5.0f);
    setPlainValue (processor, "pm_hold", 1.0f);
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds())) << "PM's hold keeps its line";
}

// PM's hold loops a frozen copy of its lines for ever and lets nothing in,
// so its tail is endless only where that copy holds sound. Noise, a quiet
// stretch, the hold switched on, a tenth of a second of noise into its
// crossfade, then the report and silence.
TEST (TailLength, PmHoldIsEndlessOnlyWhereItsFrozenCopySounds)
{
    struct HoldCase
    {
        const char* name;
        double noiseBefore, quietBefore;
        bool holds;
        bool letGo = false;   // the hold switched off as the tail is read
    };
    const HoldCase cases[] = {
        { "held before any input", 0.0, 0.0, false },
        { "held over a silent stretch", 0.5, 3.0, false },
        { "held over the noise", 0.5, 0.0, true },
        // Its loop plays on through the release, into the lines too.
        { "held over the noise, let go", 0.5, 0.0, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Qvecho3AudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        setPlainValue (processor, "delay_enginetype", 5.0f);

        juce::Random random (11);
        const auto play = [&] (double seconds, bool noise)
        {
            std::vector<float> l ((size_t) (seconds * rate)), r = l;
            for (size_t i = 0; noise && i < l.size(); ++i)
            {
                l[i] = random.nextFloat() - 0.5f;
                r[i] = random.nextFloat() - 0.5f;
            }
            processInBlocks (processor, l, r, blockSize);
        };
        play (c.noiseBefore, true);
        play (c.quietBefore, false);
        // The hold is taken up at the next tick: a little more quiet first,
        // or the noise would be frozen too.
        setPlainValue (processor, "pm_hold", 1.0f);
        play (0.05, false);
        play (0.1, true);
        if (c.letGo)
            setPlainValue (processor, "pm_hold", 0.0f);

        const double reported = processor.getTailLengthSeconds();
        const auto render = renderSilence (processor, 8.0);
        std::printf ("%-30s %9.3f s %9.3f s\n", c.name, render.lastLoudSeconds, reported);
        if (c.holds)
        {
            EXPECT_TRUE (std::isinf (reported));
            EXPECT_GT (render.lastSecondDb, -30.0) << "still loud at the end";
            EXPECT_GT (render.lastSecondDb, render.secondBeforeDb - 3.0) << "and not falling";
        }
        else
        {
            EXPECT_LT (render.lastSecondDb, -60.0) << "the sound ends";
            EXPECT_TRUE (std::isfinite (reported));
            EXPECT_GE (reported, render.lastLoudSeconds);
        }
    }
}
} // namespace
} // namespace QvTailLengthTest
