#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace QvBypassTest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int tick = 512;

// A 0.4 sine of 441 Hz, and the largest second difference it has of itself.
std::vector<float> sine (size_t length)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) i / rate);
    return x;
}

double largestSecondDifference (const std::vector<float>& x, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = from + 2; i < to; ++i)
        worst = std::max (worst, std::abs ((double) x[i] - 2.0 * x[i - 1] + x[i - 2]));
    return worst;
}

// Runs the whole of left and right through the processor in blocks, through
// processBlockBypassed where hostBypassed says so.
void run (Qvecho3AudioProcessor& p, std::vector<float>& left, std::vector<float>& right, size_t from, size_t to,
          int blockSize, bool hostBypassed = false)
{
    juce::MidiBuffer midi;
    for (size_t pos = from; pos < to; pos += (size_t) blockSize)
    {
        float* channels[] = { left.data() + pos, right.data() + pos };
        juce::AudioBuffer<float> view (channels, 2, (int) std::min ((size_t) blockSize, to - pos));
        if (hostBypassed)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
    }
}
} // namespace

// Switched on and off with only the dry signal sounding, the bypass
// crossfades between two equal signals: the level never dips and nothing
// steps, at small and large blocks alike.
TEST (Bypass, CrossfadeNeitherDipsNorSteps)
{
    for (const int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Qvecho3AudioProcessor p;
        setPlainValue (p, "output_dry", 1.0f);
        setPlainValue (p, "output_wet", 0.0f);
        p.setPlayConfigDetails (2, 2, rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        const size_t segment = 64 * tick;
        auto left = sine (3 * segment), right = left;
        const auto input = left;
        run (p, left, right, 0, segment, blockSize);
        setPlainValue (p, "output_bypass", 1.0f);
        run (p, left, right, segment, 2 * segment, blockSize);
        setPlainValue (p, "output_bypass", 0.0f);
        run (p, left, right, 2 * segment, 3 * segment, blockSize);

        // The level of every 100 samples (a whole number of periods) against the input's.
        double lowestDb = 0.0;
        for (size_t start = 0; start + 100 <= left.size(); start += 100)
        {
            double out = 0.0, in = 0.0;
            for (size_t i = start; i < start + 100; ++i)
                out += (double) left[i] * left[i], in += (double) input[i] * input[i];
            lowestDb = std::min (lowestDb, 10.0 * std::log10 (out / in));
        }
        EXPECT_GT (lowestDb, -1.0);
        EXPECT_LE (largestSecondDifference (left, 0, left.size()),
                   1.01 * largestSecondDifference (input, 0, input.size()));
    }
}

// The fade lasts floor(0.0005 x rate) ticks in seconds, whatever the block
// size: from the tick after the request the wet path fades out, and from
// the 25th tick on (at 48 kHz) the input passes untouched. Only the wet
// path sounds here, so processed and bypassed outputs differ.
TEST (Bypass, FadeLastsItsTicksAtEveryBlockSize)
{
    const int steps = (int) std::floor (0.0005 * rate);
    for (const int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Qvecho3AudioProcessor p;
        setPlainValue (p, "output_dry", 0.0f);
        setPlainValue (p, "output_wet", 1.0f);
        setPlainValue (p, "delayshared_feedback", 0.6f);
        p.setPlayConfigDetails (2, 2, rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const size_t request = 128 * tick;
        std::vector<float> left (request + (size_t) (steps + 8) * tick), right (left.size());
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = noise (rng), right[i] = noise (rng);
        const auto input = left;

        run (p, left, right, 0, request, blockSize);
        setPlainValue (p, "output_bypass", 1.0f);
        run (p, left, right, request, left.size(), blockSize);

        auto passesInput = [&] (size_t from, size_t to)
        {
            return std::equal (left.begin() + (long) from, left.begin() + (long) to, input.begin() + (long) from);
        };
        EXPECT_FALSE (passesInput (request + (size_t) (steps - 1) * tick, request + (size_t) steps * tick));
        EXPECT_TRUE (passesInput (request + (size_t) (steps + 1) * tick, left.size()));
    }
}

TEST (Bypass, SwitchedOnBeforePrepareStartsBypassed)
{
    Qvecho3AudioProcessor p;
    setPlainValue (p, "output_bypass", 1.0f);
    p.setPlayConfigDetails (2, 2, rate, 64);
    p.prepareToPlay (rate, 64);

    std::vector<float> left (64, 0.25f), right (64, -0.5f);
    run (p, left, right, 0, 64, 64);
    EXPECT_EQ (left, std::vector<float> (64, 0.25f));
    EXPECT_EQ (right, std::vector<float> (64, -0.5f));
}

// With the limiter on, its look-ahead stays reported as latency, and the
// bypassed input comes out delayed by exactly that, by output_bypass and by
// the host's own bypass alike, so a bypassed track stays in line.
TEST (Bypass, WithTheLimiterOnTheBypassedInputIsDelayedByTheLatency)
{
    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "host bypass" : "output_bypass");
        Qvecho3AudioProcessor p;
        setPlainValue (p, "output_limit", 1.0f);
        setPlainValue (p, "output_dry", 1.0f);
        setPlainValue (p, "output_wet", 0.0f);
        p.setPlayConfigDetails (2, 2, rate, 300);
        p.prepareToPlay (rate, 300);
        const int latency = p.getLatencySamples();
        ASSERT_EQ (latency, 240);

        std::mt19937 rng (8);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const size_t length = 80 * tick;
        std::vector<float> left (length), right (length);
        for (size_t i = 0; i < length; ++i)
            left[i] = noise (rng), right[i] = noise (rng);
        const auto inputLeft = left, inputRight = right;

        run (p, left, right, 0, 8 * tick, 300);
        if (! hostBypass)
            setPlainValue (p, "output_bypass", 1.0f);
        run (p, left, right, 8 * tick, length, 300, hostBypass);
        EXPECT_EQ (p.getLatencySamples(), latency);

        // Past the fade, every sample is the input of `latency` samples before.
        size_t mismatches = 0;
        for (size_t i = 40 * tick; i < length; ++i)
            mismatches += left[i] != inputLeft[i - (size_t) latency] || right[i] != inputRight[i - (size_t) latency] ? 1u : 0u;
        EXPECT_EQ (mismatches, 0u);

        // Through the fade the level holds: the limited output and the delayed
        // input are the same noise.
        for (size_t i = 8 * tick + (size_t) latency; i < 40 * tick; ++i)
            ASSERT_NEAR (left[i], inputLeft[i - (size_t) latency], 0.02f) << i;
    }
}

// The song the engine carries goes on through a bypass fade, which hands the
// engine a host block in ticks, and through the bypassed stretch, where the
// engine rests: with host blocks longer than a tick, and with a position in
// only some of them, a synced LFO on the delay time sounds as at block 512.
TEST (Bypass, TheSongGoesOnThroughTheFadeAndTheRest)
{
    const PlainValues settings { { "mod_lfo1_ratesync", 1.0f }, { "mod_lfo1_rate", 0.82f }, { "mod_smooth1", 0.0f },
                                 { "simple_timemod1", 0.7f }, { "output_wetmod1", 0.9f }, { "delayshared_feedback", 0.5f } };
    const int bypassAt = 20 * tick, playAt = 100 * tick, length = 200 * tick;

    const auto render = [&] (const std::vector<int>& sizes, size_t positionEvery)
    {
        Qvecho3AudioProcessor p;
        TestPlayHead playHead (true);
        p.setPlayHead (&playHead);
        for (const auto& [id, value] : settings)
            setPlainValue (p, id, value);
        p.setPlayConfigDetails (2, 2, rate, 4096);
        p.prepareToPlay (rate, 4096);

        std::mt19937 rng (9);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> left ((size_t) length), right ((size_t) length);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = noise (rng), right[i] = noise (rng);

        size_t b = 0;
        processSession (p, left, right, [&] (int done)
                        {
                            if (done == bypassAt || done == playAt)
                                setPlainValue (p, "output_bypass", done == bypassAt ? 1.0f : 0.0f);
                            playHead.hasPosition = b % positionEvery == 0;
                            int n = sizes[b++ % sizes.size()];
                            for (const int edge : { bypassAt, playAt })
                                if (done < edge)
                                    n = std::min (n, edge - done);
                            return n;
                        }, -1, {}, &playHead, rate);
        p.setPlayHead (nullptr);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    const auto reference = render ({ tick }, 1);
    float peak = 0.0f;
    for (const float x : reference)
        peak = std::max (peak, std::abs (x));

    for (const auto& [sizes, positionEvery] : { std::pair { std::vector<int> { 4096 }, size_t { 1 } },
                                                std::pair { std::vector<int> { 4096, 1000, 3000 }, size_t { 3 } } })
    {
        SCOPED_TRACE (positionEvery);
        const auto output = render (sizes, positionEvery);
        float worst = 0.0f;
        for (size_t i = 0; i < output.size(); ++i)
            worst = std::max (worst, std::abs (output[i] - reference[i]));
        EXPECT_LE (worst, 1.0e-5f * peak);
    }
}

// The fade keeps its own tick count, which neither a reset nor a transport
// start restarts, unlike the engine's: with only the bypassed input sounding
// (the engine gives silence), the output is the fade's path itself, and a
// reset and a transport start in the middle of fade ticks leave it exactly
// as without them, at every block size, moving by no more than its step.
TEST (Bypass, FadeGoesOnThroughAResetAndATransportStart)
{
    const int steps = (int) std::floor (0.0005 * rate);
    const size_t request = 64 * tick, resetAt = request + 5 * tick + 200, playAt = request + 12 * tick + 300;
    const size_t length = request + (size_t) (steps + 4) * tick;

    const auto render = [&] (int blockSize, bool interrupted)
    {
        Qvecho3AudioProcessor p;
        TestPlayHead playHead (false);
        p.setPlayHead (&playHead);
        setPlainValue (p, "output_dry", 0.0f);
        setPlainValue (p, "output_wet", 0.0f);
        p.setPlayConfigDetails (2, 2, rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        std::vector<float> left (length, 1.0f), right (length, 1.0f);
        juce::MidiBuffer midi;
        for (size_t done = 0; done < length;)
        {
            if (done == request)
                setPlainValue (p, "output_bypass", 1.0f);
            if (interrupted && done == resetAt)
                p.reset();
            if (interrupted && done == playAt)
                playHead.playing = true;

            size_t n = std::min ((size_t) blockSize, length - done);
            for (const size_t edge : { request, resetAt, playAt })
                if (done < edge)
                    n = std::min (n, edge - done);
            float* channels[] = { left.data() + done, right.data() + done };
            juce::AudioBuffer<float> view (channels, 2, (int) n);
            p.processBlock (view, midi);
            done += n;
        }
        p.setPlayHead (nullptr);
        return left;
    };

    const auto reference = render (tick, false);
    for (const size_t at : { resetAt, playAt })
    {
        EXPECT_GT (reference[at], 0.0f) << at;   // the fade is under way there
        EXPECT_LT (reference[at], 1.0f) << at;
    }

    const float step = 1.0f / (float) (steps * tick);
    for (const int blockSize : { 37, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto output = render (blockSize, true);
        float worstDifference = 0.0f, worstMove = 0.0f;
        for (size_t i = request; i < length; ++i)
        {
            worstDifference = std::max (worstDifference, std::abs (output[i] - reference[i]));
            worstMove = std::max (worstMove, std::abs (output[i] - output[i - 1]));
        }
        EXPECT_LE (worstDifference, 1.0e-6f);
        EXPECT_LE (worstMove, 1.01f * step);
    }
}
} // namespace QvBypassTest
