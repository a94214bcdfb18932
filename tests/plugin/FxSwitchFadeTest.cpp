#include "fxlib/FxTestSupport.h"
#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace QvFxSwitchFadeTest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A switch or a stepped knob of an effect (fxParamIndex: knobs 0..4,
// buttons 5..8), thrown while a tone plays and thrown back.
struct FxSwitchCase
{
    const char* name;
    int type;
    Settings knobs;   // besides every knob at 0.5 and every button off
    int index;
    float from, to;
    bool movesTime = false;   // glides a delay time, as the "Time" knob does
};

// A switch steps no more than the signal, as the engine's switches (1.0 to
// 1.35). One that moves a delay time glides it as the "Time" knob does: the
// pitch bends for a moment (up to about twice the tone's own bend), which a
// step would exceed ten times over.
constexpr float allowedRatio = 1.35f, allowedRatioForATimeGlide = 2.5f;

Settings withMiddleKnobs (const FxSwitchCase& c)
{
    Settings s { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.5f }, { 3, 0.5f }, { 4, 0.5f },
                 { 5, 0.0f }, { 6, 0.0f }, { 7, 0.0f }, { 8, 0.0f } };
    for (const auto& [index, value] : c.knobs)
        for (auto& entry : s)
            if (entry.first == index)
                entry.second = value;
    for (auto& entry : s)
        if (entry.first == c.index)
            entry.second = c.from;
    return s;
}

// Every switch and stepped knob of the effects ("Width" of the swept effects,
// the delays' "Sync" and damping at 0, the shapes, signs and directions).
const FxSwitchCase fxSwitchCases[] = {
    { "Delay Sync", 1, {}, 5, 0.0f, 1.0f, true },
    { "Delay HiDamp off", 1, { { 2, 0.05f } }, 2, 0.05f, 0.0f },
    { "EnvDelay Sync", 2, {}, 5, 0.0f, 1.0f, true },
    { "EnvDelay Env sign", 2, {}, 6, 0.0f, 1.0f, true },
    { "PingPong Sync", 3, {}, 5, 0.0f, 1.0f, true },
    { "PingPong band-pass", 3, {}, 6, 0.0f, 1.0f },
    { "RvrsDelay Sync", 4, {}, 5, 0.0f, 1.0f, true },
    { "RvrsDelay HiDamp off", 4, { { 2, 0.05f } }, 2, 0.05f, 0.0f },
    { "Chorus Width", 6, {}, 5, 1.0f, 0.0f },
    { "Flanger Width", 7, {}, 5, 0.0f, 1.0f },
    { "Phaser Width", 8, {}, 5, 0.0f, 1.0f },
    { "Comb Width", 9, {}, 5, 0.0f, 1.0f },
    { "Tremolo Width", 10, {}, 5, 0.0f, 1.0f },
    { "Tremolo Sin/Squ", 10, {}, 2, 0.0f, 1.0f },
    { "Ring Mod Sin/Squ", 12, {}, 1, 0.0f, 1.0f },
    { "Ring Mod Width", 12, {}, 5, 0.0f, 1.0f },
    { "Formant Width", 13, {}, 5, 0.0f, 1.0f },
    { "Formant Vowel", 13, {}, 2, 0.3f, 0.8f },
    { "Freq Shift Shift to 0", 15, {}, 0, 0.1f, 0.0f },
    { "Freq Shift Offset", 15, {}, 1, 0.0f, 1.0f },
    { "Pitch Shift Detune", 16, {}, 5, 0.0f, 1.0f },
    { "Pitch Shift direction", 16, {}, 6, 0.0f, 1.0f },
    { "Clipper Fold", 17, { { 0, 0.0f } }, 5, 0.0f, 1.0f },
    { "Clipper Bias sign", 17, { { 0, 0.0f } }, 6, 0.0f, 1.0f },
    { "Lofi Width", 18, {}, 5, 0.0f, 1.0f },
    { "EnvShaper Attack boost", 21, {}, 6, 0.0f, 1.0f },
    { "EnvShaper Sustain boost", 21, {}, 7, 0.0f, 1.0f },
    { "M-Tap Sync", 23, {}, 5, 0.0f, 1.0f, true },
    { "M-Tap Spread", 23, {}, 6, 0.0f, 1.0f },
    { "M-Tap Mode", 23, {}, 1, 0.3f, 0.95f },
};

std::string slotId (int index)
{
    return index < 5 ? "fxslot1_knob" + std::to_string (index + 1) : "fxslot1_button" + std::to_string (index - 4);
}

// How sharply either channel bends in [from, to).
float largestBend (const Stereo& x, int from, int to)
{
    return std::max (largestSecondDifference (x.left, from, to), largestSecondDifference (x.right, from, to));
}

// Over the 250 ms after each throw the output bends no more sharply than it
// does on its own in the 250 ms before it or the 250 ms after. Returns the
// two ratios; run (numSamples, value or -1) plays on, throwing first.
template <typename Run>
std::pair<float, float> throwAndThrowBack (const FxSwitchCase& c, Stereo& out, Run&& run)
{
    const int window = (int) (0.25 * rate), buildUp = (int) (1.5 * rate);
    run (buildUp, -1.0f);
    run (2 * window, c.to);
    run (2 * window, c.from);

    float ratio[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        const int at = buildUp + 2 * k * window;
        const float own = std::max (largestBend (out, at - window, at), largestBend (out, at + window, at + 2 * window));
        EXPECT_GT (own, 1.0e-5f) << "the effect sounds";
        ratio[k] = largestBend (out, at, at + window) / own;
    }
    return { ratio[0], ratio[1] };
}

// n samples of the 440 Hz tone at 0.25 from sample `from` on, both channels.
Stereo toneFrom (long from, int n)
{
    Stereo x (n);
    for (int i = 0; i < n; ++i)
        x.left[(size_t) i] = x.right[(size_t) i]
            = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (from + i) / rate);
    return x;
}

// Plays the tone through process (x: a block of it, in place) for every
// case, throwing the switch with set (value) on the way.
template <typename MakeRig>
void expectEverySwitchBendsNoMoreThanTheSignal (const char* where, MakeRig&& makeRig)
{
    for (const auto& c : fxSwitchCases)
    {
        SCOPED_TRACE (c.name);
        auto [set, process] = makeRig (c);

        Stereo out;
        long done = 0;
        const auto [there, back] = throwAndThrowBack (c, out, [&] (int n, float value)
        {
            if (value >= 0.0f)
                set (c.index, value);
            Stereo x = toneFrom (done, n);
            process (x);
            out.left.insert (out.left.end(), x.left.begin(), x.left.end());
            out.right.insert (out.right.end(), x.right.begin(), x.right.end());
            done += n;
        });
        std::printf ("%-6s %-26s bend after a switch / the signal's own: %6.3f, back %6.3f\n", where, c.name, there, back);
        const float allowed = c.movesTime ? allowedRatioForATimeGlide : allowedRatio;
        EXPECT_LE (there, allowed);
        EXPECT_LE (back, allowed);
    }
}

TEST (FxSwitchFade, EverySwitchThroughTheSlotBendsNoMoreThanTheSignal)
{
    expectEverySwitchBendsNoMoreThanTheSignal ("slot", [] (const FxSwitchCase& c)
    {
        auto slot = std::make_shared<QvFxLib_FxSlotUnit> (0);
        slot->prepareToPlay (rate, blockSize);
        setSlot (*slot, c.type, withMiddleKnobs (c));
        return std::pair { [slot, type = c.type] (int index, float value) { setSlot (*slot, type, { { index, value } }); },
                           [slot] (Stereo& x) { runBlocks (*slot, x, blockSize); } };
    });
}

TEST (FxSwitchFade, EverySwitchThroughThePluginBendsNoMoreThanTheSignal)
{
    expectEverySwitchBendsNoMoreThanTheSignal ("plugin", [] (const FxSwitchCase& c)
    {
        auto processor = std::make_shared<Qvecho3AudioProcessor>();
        processor->setPlayConfigDetails (2, 2, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        setPlainValue (*processor, "fxslot1_fxtype", (float) c.type);
        for (const auto& [index, value] : withMiddleKnobs (c))
            setPlainValue (*processor, slotId (index), value);
        return std::pair { [processor] (int index, float value) { setPlainValue (*processor, slotId (index), value); },
                           [processor] (Stereo& x) { processInBlocks (*processor, x.left, x.right, blockSize); } };
    });
}
} // namespace


namespace
{
// Where the first throw falls: on a tick's start, half a second in.
int throwAt (double sampleRate) { return (int) (0.5 * sampleRate) / 512 * 512; }

// A switch thrown while a tone plays and thrown back one tick later, through
// the whole plug-in at the given rate, the host's blocks of hostBlock (0: of
// varying sizes) cut where each throw falls on a tick's start; or with the
// switch held at `held` throughout. Above 102.4 kHz the 5 ms fade of the
// first throw still runs when the second comes.
std::vector<float> throwAndThrowBackOnTheNextTick (const FxSwitchCase& c, double sampleRate, int hostBlock,
                                                   float held = -1.0f)
{
    constexpr int tick = 512, largestBlock = 8192;
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, largestBlock);
    processor.prepareToPlay (sampleRate, largestBlock);
    setPlainValue (processor, "fxslot1_fxtype", (float) c.type);
    for (const auto& [index, value] : withMiddleKnobs (c))
        setPlainValue (processor, slotId (index), index == c.index && held >= 0.0f ? held : value);

    const int first = throwAt (sampleRate), total = first + (int) (0.5 * sampleRate);
    std::vector<float> left ((size_t) total);
    for (int i = 0; i < total; ++i)
        left[(size_t) i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate);
    std::vector<float> right = left;

    std::vector<std::pair<int, float>> throws;
    if (held < 0.0f)
        throws = { { first, c.to }, { first + tick, c.from } };
    juce::Random sizes (11);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int done = 0; done < total;)
    {
        for (; next < throws.size() && done >= throws[next].first; ++next)
            setPlainValue (processor, slotId (c.index), throws[next].second);
        int n = std::min (total - done, hostBlock > 0 ? hostBlock : 1 + sizes.nextInt (largestBlock));
        if (next < throws.size())
            n = std::min (n, throws[next].first - done);
        float* channels[] = { left.data() + done, right.data() + done };
        juce::AudioBuffer<float> view (channels, 2, n);
        processor.processBlock (view, midi);
        done += n;
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

// The switches whose fade follows a value that may move again on the next
// tick (shapes, the sweep's offset), one that turns round (the band-pass),
// and one whose network rests once faded out (Freq Shift).
const char* const fadesAcrossTicks[] = {
    "PingPong band-pass", "Chorus Width", "Tremolo Sin/Squ", "Ring Mod Sin/Squ", "Freq Shift Shift to 0", "Clipper Fold",
};

const FxSwitchCase& switchCaseNamed (const std::string& name)
{
    const auto* c = std::find_if (std::begin (fxSwitchCases), std::end (fxSwitchCases),
                                  [&name] (const FxSwitchCase& k) { return name == k.name; });
    if (c != std::end (fxSwitchCases))
        return *c;
    ADD_FAILURE() << "no switch named " << name;
    return fxSwitchCases[0];
}

// Thrown back on the very next tick, a switch bends no more than the same
// run with the switch held at either value does, at any rate, and every cut
// of the host's blocks sounds as blocks of 512.
TEST (FxSwitchFade, ASwitchThrownBackOnTheNextTickFadesAlikeAtEveryRateAndBlockSize)
{
    for (double sampleRate : { 48000.0, 96000.0, 192000.0 })
        for (const char* name : fadesAcrossTicks)
        {
            SCOPED_TRACE (testing::Message() << name << " at " << sampleRate << " Hz");
            const auto& c = switchCaseNamed (name);
            const int first = throwAt (sampleRate), window = (int) (0.25 * sampleRate);
            const auto bend = [first, window] (const std::vector<float>& x)
            {
                return std::max (largestSecondDifference (x, first, first + window),
                                 largestSecondDifference (x, (int) x.size() / 2 + first, (int) x.size() / 2 + first + window));
            };
            const auto reference = throwAndThrowBackOnTheNextTick (c, sampleRate, 512);
            const float own = std::max (bend (throwAndThrowBackOnTheNextTick (c, sampleRate, 512, c.from)),
                                        bend (throwAndThrowBackOnTheNextTick (c, sampleRate, 512, c.to)));
            EXPECT_LE (bend (reference) / own, allowedRatio);

            const float peak = peakIn (reference, 0, (int) reference.size());
            for (int hostBlock : { 1, 37, 8192, 0 })
            {
                const auto cut = throwAndThrowBackOnTheNextTick (c, sampleRate, hostBlock);
                float largest = 0.0f;
                for (size_t i = 0; i < cut.size(); ++i)
                    largest = std::max (largest, std::abs (cut[i] - reference[i]));
                EXPECT_LE (largest, 1.0e-6f * peak) << "blocks of " << (hostBlock > 0 ? std::to_string (hostBlock) : "varying size");
            }
        }
}
} // namespace
} // namespace QvFxSwitchFadeTest
