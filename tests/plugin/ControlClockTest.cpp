#include "shell/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace QvControlClockTest
{
// Every ramp, glide and count steps once per 512-sample tick, whatever the
// host's block size: the same session gives the same output at every block
// size, during glides as well as settled, within single-precision rounding.
namespace
{
constexpr double rate = 48000.0;
constexpr int varying = 0;   // sizes from 1 to 8192 at random, prepared for 1024

struct Session
{
    PlainValues settings;   // before the first block
    PlainValues changes;    // made before the block that starts at changeAt
    int changeAt = 0;       // on a tick
    PlainValues changesAgain;   // made before the block that starts at againAt
    int againAt = -1;           // on a later tick
    int length = 0;
    // How the host reports its song position: exact on every block; summed
    // from its blocks' lengths, as many hosts do, so that the last bits
    // differ between block sizes; or exact but only in the block in which a
    // beat starts, as LV2 hosts send one only in some runs.
    enum class Position { exact, summed, oncePerBeat };
    Position position = Position::exact;
};

// Noise, silent for the last third so the echoes ring out, through a
// plug-in prepared for the block size (1024 for the varying sizes) with a
// playing transport whose song position follows the samples.
std::vector<float> render (const Session& session, int blockSize)
{
    Qvecho3AudioProcessor p;
    TestPlayHead playHead (true);
    p.setPlayHead (&playHead);
    for (const auto& [id, value] : session.settings)
        setPlainValue (p, id, value);
    const int prepared = blockSize == varying ? 1024 : blockSize;
    p.setPlayConfigDetails (2, 2, rate, prepared);
    p.prepareToPlay (rate, prepared);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> left ((size_t) session.length), right ((size_t) session.length);
    for (int i = 0; i < session.length * 2 / 3; ++i)
        left[(size_t) i] = noise (rng), right[(size_t) i] = noise (rng);

    std::mt19937 sizes (3);
    std::uniform_int_distribution<int> anySize (1, 8192);
    int lastDone = 0;
    const bool summed = session.position == Session::Position::summed;
    processSession (p, left, right, [&] (int done)
                    {
                        if (summed)
                            playHead.advance (done - std::exchange (lastDone, done), rate);
                        if (done == session.againAt)
                            for (const auto& [id, value] : session.changesAgain)
                                setPlainValue (p, id, value);
                        int n = blockSize == varying ? anySize (sizes) : blockSize;
                        n = done < session.againAt ? std::min (n, session.againAt - done) : n;
                        if (session.position == Session::Position::oncePerBeat)
                            playHead.hasPosition = done % (int) (rate * 60.0 / playHead.bpm) < n;
                        return n;
                    },
                    session.changeAt, session.changes, summed ? nullptr : &playHead, rate);

    p.setPlayHead (nullptr);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

// The largest difference relative to the reference's peak.
double relativeDifference (const std::vector<float>& reference, const std::vector<float>& x)
{
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (reference[i]));
        const double d = std::abs ((double) reference[i] - (double) x[i]);
        worst = std::isnan (d) ? 1.0e30 : std::max (worst, d);
    }
    return peak > 0.0 ? worst / peak : worst;
}

// An engine with its stages, both modulation sources, both effect slots and
// the output, all gliding (or crossfading, for switches) from a tick a little
// after the start.
Session movingSession (int engine)
{
    Session s;
    s.settings = { { "delay_enginetype", (float) engine },
                   { "mod_typemenu1", 0.0f }, { "mod_lfo1_rate", 0.6f }, { "mod_lfo1_ratesync", 1.0f },
                   { "mod_typemenu2", 2.0f }, { "mod_stepseq2_step1", 1.0f }, { "mod_stepseq2_step5", 0.5f },
                   { "simple_timerange", 0.0f }, { "dual_timerange1", 0.0f }, { "mtap_timerange", 0.0f },
                   { "lofi_timerange", 0.0f }, { "formant_timerange", 0.0f },
                   { "simple_timemod1", 0.6f }, { "dual_time1mod1", 0.6f }, { "mtap_timemod1", 0.6f },
                   { "lofi_timemod1", 0.6f }, { "formant_timemod1", 0.6f }, { "pm_time1mod1", 0.6f },
                   { "delaymain_panmod1", 0.8f }, { "output_wetmod1", 0.3f }, { "delayshared_fbmod2", 0.7f },
                   { "delaymain_outmod2", 0.3f }, { "output_drymod2", 0.4f }, { "input_lp_mod2", 0.2f },
                   { "input_drive_mod1", 0.7f }, { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 2.0f },
                   { "postfilter_svf_cfmod1", 0.8f }, { "dual_time2mod2", 0.7f }, { "pm_time2mod2", 0.7f },
                   { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", (float) (2 + engine) },
                   { "fxslot2_onoff", 1.0f }, { "fxslot2_fxtype", (float) (12 + engine) } };
    s.changes = { { "delayshared_feedback", 0.7f }, { "output_dry", 0.3f }, { "output_wet", 0.9f },
                  { "input_drive", 0.8f }, { "input_level", 0.6f }, { "delaymain_gain", 0.9f },
                  { "delaymain_pan", 0.2f }, { "delayshared_fblp", 0.4f }, { "simple_delaytime", 0.2f },
                  { "dual_delaytime1", 0.2f }, { "mtap_delaytime", 0.2f }, { "lofi_delaytime", 0.2f },
                  { "formant_delaytime", 0.2f }, { "pm_delaytime1", 0.2f }, { "pm_mix1", 0.3f }, { "pm_pan1", 0.8f },
                  { "postfilter_svf_morph", 0.8f }, { "fxslot1_knob1", 0.2f }, { "fxslot2_knob2", 0.8f },
                  { "fxslot1_button1", 1.0f }, { "fxslot1_button2", 1.0f }, { "fxslot2_button1", 1.0f },
                  { "fxslot2_button2", 1.0f },
                  { "output_wetmod1", 0.7f },
                  { "simple_timepingpong", 1.0f }, { "dual_timepingpong", 1.0f }, { "dual_timepingpong2", 1.0f },
                  { "lofi_timepingpong", 1.0f }, { "formant_timepingpong", 1.0f }, { "pm_phaseinv1", 1.0f },
                  { "mtap_tap3", 0.0f }, { "output_limit", 1.0f }, { "mod_onoff2", 0.0f } };
    s.changeAt = 8 * 512;
    s.length = 60 * 512;   // the slowest glide, 38 ticks, ends inside
    return s;
}

std::string engineName (const ::testing::TestParamInfo<int>& info)
{
    return "engine" + std::to_string (info.param);
}
} // namespace

class ControlClockByEngine : public ::testing::TestWithParam<int> {};

TEST_P (ControlClockByEngine, EveryBlockSizeSoundsAsBlock512)
{
    const auto session = movingSession (GetParam());
    const auto reference = render (session, 512);

    for (const int blockSize : { 1, 37, 64, 4096, 8191, varying })
    {
        SCOPED_TRACE (blockSize == varying ? std::string ("varying") : std::to_string (blockSize));
        const auto output = render (session, blockSize);
        ASSERT_EQ (output.size(), reference.size());
        EXPECT_LE (relativeDifference (reference, output), 1.0e-5);
    }
}

INSTANTIATE_TEST_SUITE_P (AllEngines, ControlClockByEngine, ::testing::Range (0, 6), engineName);

// Nothing moving, both slots and both sources off: after seconds of settling
// at its own block size the plug-in still sounds as at block 512.
TEST (ControlClock, SettledSessionsAgreeAtEveryBlockSize)
{
    Session s;
    s.settings = { { "delayshared_feedback", 0.6f } };
    s.length = (int) rate * 7;

    const auto reference = render (s, 512);
    for (const int blockSize : { 1024, 2048, 4096, 8191 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_LE (relativeDifference (reference, render (s, blockSize)), 1.0e-5);
    }
}

// Things that once followed the host's blocks: the ducker switched off and
// on again (its envelope follows the key to the end of the tick in which the
// switch-off fade ends, then rests until it is switched on), a synced LFO
// with nothing changing, fast on the delay time, where the last bits of the
// song position show, and sync switched on while the song plays.
TEST (ControlClock, DuckerAndSyncedLfoSoundAsBlock512AtSmallBlocks)
{
    Session ducker;
    ducker.settings = { { "ducker_onoff", 1.0f }, { "delayshared_feedback", 0.6f } };
    ducker.changes = { { "ducker_onoff", 0.0f } };
    ducker.changeAt = 8 * 512;
    ducker.changesAgain = { { "ducker_onoff", 1.0f } };
    ducker.againAt = 40 * 512;
    ducker.length = (int) rate * 3;

    struct Case { std::string name; Session session; std::vector<int> blockSizes { 1, 64 }; };
    std::vector<Case> cases { { "ducker off and on", ducker } };
    // Every table wave; the random wave draws other values in every instance.
    using Position = Session::Position;
    const std::pair<Position, const char*> positions[] = { { Position::exact, "exact position" },
                                                           { Position::summed, "summed position" },
                                                           { Position::oncePerBeat, "a position once a beat" } };
    for (const auto& [position, positionName] : positions)
        for (int wave = 0; wave < 5; ++wave)
        {
            Session lfo;
            lfo.settings = { { "mod_lfo1_ratesync", 1.0f }, { "mod_lfo1_rate", 1.0f }, { "mod_lfo1_wave", (float) wave },
                             { "mod_lfo1_phase", 0.3f }, { "mod_smooth1", 0.0f }, { "simple_timemod1", 0.7f },
                             { "output_wetmod1", 0.8f }, { "delayshared_feedback", 0.6f } };
            lfo.length = (int) rate * 2;
            lfo.position = position;
            cases.push_back ({ "synced LFO, wave " + std::to_string (wave) + ", " + positionName, lfo });
        }

    // Sync switched on while the song plays: the phase moves to the song at
    // the tick, wherever the host's blocks end.
    for (const auto& [position, positionName] : positions)
    {
        Session switchedOn;
        switchedOn.settings = { { "mod_lfo1_rate", 0.82f }, { "mod_lfo1_phase", 0.3f }, { "mod_smooth1", 0.0f },
                                { "simple_timemod1", 0.7f }, { "output_wetmod1", 0.8f }, { "delayshared_feedback", 0.6f } };
        switchedOn.changes = { { "mod_lfo1_ratesync", 1.0f } };
        switchedOn.changeAt = 37 * 512;
        switchedOn.length = (int) rate * 2;
        switchedOn.position = position;
        cases.push_back ({ std::string ("sync switched on, ") + positionName, switchedOn, { 1, 2, 4, 7 } });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = render (c.session, 512);
        for (const int blockSize : c.blockSizes)
        {
            SCOPED_TRACE (blockSize);
            EXPECT_LE (relativeDifference (reference, render (c.session, blockSize)), 1.0e-6);
        }
    }
}

// The host's transport changes at the block where it reports them, not at
// the next tick: a stop of one short block is a stop, so the start after it
// empties the echoes and the reverb, and a start inside a tick empties them
// from its first sample. Noise, then silence while the echoes ring.
TEST (ControlClock, ATransportChangeInsideATickActsAtItsBlock)
{
    const PlainValues settings { { "delayshared_feedback", 0.8f }, { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", 5.0f },
                                 { "fxslot1_knob2", 1.0f } };
    constexpr int tick = 512, length = 80 * tick;
    struct Case { const char* name; int stopFrom, startAt; };
    const Case cases[] = { { "a stop of one block of 128", 60 * tick + 128, 60 * tick + 256 },
                           { "a start inside a tick", 0, 60 * tick + 384 } };

    for (const auto& c : cases)
    {
        for (const int blockSize : { 1, 128 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (blockSize));
            Qvecho3AudioProcessor p;
            TestPlayHead playHead;
            p.setPlayHead (&playHead);
            for (const auto& [id, value] : settings)
                setPlainValue (p, id, value);
            p.setPlayConfigDetails (2, 2, rate, blockSize);
            p.prepareToPlay (rate, blockSize);

            std::mt19937 rng (5);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            std::vector<float> left ((size_t) length), right ((size_t) length);
            for (int i = 0; i < 40 * tick; ++i)
                left[(size_t) i] = noise (rng), right[(size_t) i] = noise (rng);

            processSession (p, left, right, [&] (int done)
                            {
                                playHead.playing = done < c.stopFrom || done >= c.startAt;
                                return blockSize;
                            }, -1, {}, &playHead, rate);
            p.setPlayHead (nullptr);

            const auto peak = [&] (int from, int to) { return std::max (peakIn (left, from, to), peakIn (right, from, to)); };
            EXPECT_GT (peak (c.startAt - 128, c.startAt), 0.01f) << "the echoes ring up to the start";
            EXPECT_LT (peak (c.startAt, length), 1.0e-6f) << "and are gone from its first sample";
        }
    }
}

// The same for every effect that empties its memory at a start, in the slot
// before and after the delay, with its filters on: after a stop of one
// block, or a start after a long stop, at any point of a tick and any block
// size, the plug-in plays from the start's first sample what one that heard
// silence before plays, so nothing old is heard, nor reaches the delay's
// echoes, and nothing steps. Wet only, so the echoes of anything the slot let
// through would show. One pair of plug-ins per place plays the cases one
// after another, each with its own stop and start.
TEST (ControlClock, EveryEffectThatClearsAtAStartForgetsAtEveryBlockSize)
{
    constexpr int tick = 512, noiseLength = 12 * tick, after = 16 * tick;
    // Delay, EnvDelay, PingPong (band-pass on), RvrsDelay, Reverb; short
    // times, so that what a line kept would come back within a case.
    const int types[] = { 1, 2, 3, 4, 5 };
    const PlainValues settings { { "output_dry", 0.0f }, { "output_wet", 1.0f }, { "delayshared_feedback", 0.6f },
                                 { "simple_timerange", 0.0f }, { "simple_delaytime", 0.0f }, { "fxslot1_onoff", 1.0f },
                                 { "fxslot1_knob1", 0.2f }, { "fxslot1_knob2", 0.8f }, { "fxslot1_knob3", 0.8f },
                                 { "fxslot1_knob4", 0.8f }, { "fxslot1_knob5", 0.8f }, { "fxslot1_button2", 1.0f } };
    // Where the transport stops, counted in the tick (each case starts on
    // one); -1: stopped from the case's start, started inside a tick.
    const int stopPoints[] = { 0, 200, 448, -1 };

    // Noise before the start; after it a tick of other noise, then silence.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> noiseL (noiseLength + 3 * tick), noiseR (noiseLength + 3 * tick);
    for (size_t i = 0; i < noiseL.size(); ++i)
        noiseL[i] = noise (rng), noiseR[i] = noise (rng);

    for (const float post : { 0.0f, 1.0f })
    {
        // The plug-in that heard silence before each start, and the one that heard noise.
        Qvecho3AudioProcessor plugins[2];
        TestPlayHead playHeads[2] = { TestPlayHead (true), TestPlayHead (true) };
        for (auto& p : plugins)
        {
            for (const auto& [id, value] : settings)
                setPlainValue (p, id, value);
            setPlainValue (p, "fxslot1_prepost", post);
            p.setPlayConfigDetails (2, 2, rate, tick);
            p.prepareToPlay (rate, tick);
        }

        for (const int type : types)
        {
            for (auto& p : plugins)
                setPlainValue (p, "fxslot1_fxtype", (float) type);

            for (const int blockSize : { 1, 64, 128, 512 })
                for (const int point : stopPoints)
                {
                    SCOPED_TRACE (testing::Message() << "type " << type << (post > 0.0f ? " after" : " before")
                                                     << " the delay, block " << blockSize << ", stop at " << point);
                    const bool longStop = point < 0;
                    const int stopFrom = longStop ? 0 : noiseLength + point;
                    const int startAt = longStop ? noiseLength + 300 : stopFrom + blockSize;
                    const int length = startAt + after;   // ends where the clock's tick ends

                    std::vector<float> out[2][2];
                    for (int heard = 0; heard < 2; ++heard)
                    {
                        auto& [left, right] = out[heard];
                        left.assign ((size_t) length, 0.0f);
                        right.assign ((size_t) length, 0.0f);
                        const int from = heard == 1 ? 0 : startAt;
                        std::copy (noiseL.begin() + from, noiseL.begin() + startAt + tick, left.begin() + from);
                        std::copy (noiseR.begin() + from, noiseR.begin() + startAt + tick, right.begin() + from);

                        // The host's block size around the stop and the start, ticks elsewhere.
                        const int nearFrom = std::max (0, (longStop ? startAt : stopFrom) - tick);
                        const int nearTo = startAt + 2 * tick;
                        auto& playHead = playHeads[heard];
                        plugins[heard].setPlayHead (&playHead);
                        processSession (plugins[heard], left, right, [&] (int done)
                                        {
                                            playHead.playing = done < stopFrom || done >= startAt;
                                            if (done < nearFrom)
                                                return std::min (tick, nearFrom - done);
                                            if (done < nearTo)
                                                return blockSize;
                                            return tick;
                                        }, -1, {}, &playHead, rate);
                        plugins[heard].setPlayHead (nullptr);
                    }

                    const auto& [left, right] = out[1];
                    EXPECT_GT (std::max (peakIn (left, startAt - 2 * tick, startAt), peakIn (right, startAt - 2 * tick, startAt)), 0.01f)
                        << "the echoes sound up to the start";
                    float difference = 0.0f;
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = startAt; i < length; ++i)
                            difference = std::max (difference, std::abs (out[1][ch][(size_t) i] - out[0][ch][(size_t) i]));
                    EXPECT_LT (difference, 1.0e-5f) << "below -100 dBFS from the start";
                }
        }
    }
}

// A glide lasts its ticks in seconds: the delay stage's output level takes
// floor(0.0004 x 48000) = 19 ticks at block 64 and at block 4096 alike,
// 4096 being longer than the 512 prepared, and processing allocates nothing.
TEST (ControlClock, AGlideLastsItsTicksAtEveryBlockSize)
{
    for (const int blockSize : { 64, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Qvecho3AudioProcessor p;
        setPlainValue (p, "output_dry", 0.0f);
        setPlainValue (p, "output_wet", 1.0f);
        setPlainValue (p, "delayshared_feedback", 0.0f);
        setPlainValue (p, "simple_timerange", 0.0f);
        setPlainValue (p, "simple_delaytime", 0.0f);   // 30 ms
        p.setPlayConfigDetails (2, 2, rate, 512);
        p.prepareToPlay (rate, 512);

        // A steady sine of 8 periods per tick: the echo is a steady sine, and
        // the level of each tick is its gain.
        const int ticks = 64;
        std::vector<float> left ((size_t) ticks * 512), right;
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 64.0);
        right = left;

        const int changeTick = 32;
        std::vector<float> a (left.begin(), left.begin() + changeTick * 512), b (a);
        processInBlocks (p, a, b, blockSize);
        setPlainValue (p, "delaymain_out", 0.5f);
        std::vector<float> c (left.begin() + changeTick * 512, left.end()), d (c);
        {
            AllocationCounter counter;
            processInBlocks (p, c, d, blockSize);
            EXPECT_EQ (counter.count(), 0) << "allocations while processing";
        }
        a.insert (a.end(), c.begin(), c.end());

        auto tickLevel = [&] (int tick)
        {
            double energy = 0.0;
            for (int i = 0; i < 512; ++i)
                energy += (double) a[(size_t) (tick * 512 + i)] * a[(size_t) (tick * 512 + i)];
            return std::sqrt (energy / 512.0);
        };

        const double from = tickLevel (changeTick - 1);
        const double to = from * (std::exp (2.9957323 * 0.5) - 1.0) / 19.0;
        const int steps = (int) std::floor (0.0004 * rate);
        for (int k = 1; k <= steps + 3; ++k)
        {
            const double expected = k <= steps ? from + (to - from) * k / steps : to;
            EXPECT_NEAR (tickLevel (changeTick + k - 1), expected, 1.0e-4 * from) << "tick " << k;
        }
    }
}
} // namespace QvControlClockTest
