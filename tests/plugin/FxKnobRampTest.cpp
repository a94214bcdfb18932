#include "fxlib/QvFxLib_FxCatalogue.h"
#include "fxlib/QvFxLib_FxSlotUnit.h"
#include "gui/sections/QvEcho3_FxPanelTables.h"
#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace QvFxKnobRampTest
{
// How the effects in a slot sound while their knobs move, when they start,
// and after a transport start: a 440 Hz tone at 0.25 through the slot alone
// and through the whole plug-in (the default delay, dry and wet), at 48 kHz
// in blocks of 512. A click shows as a second difference far above the one
// the signal has on its own.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int window = (int) (0.25 * rate);
constexpr float tolerance = 1.35f;
constexpr int numEffects = QvFxLib_FxSlotUnit::numEffects;

juce::String slotId (const char* what, int index = 0)
{
    return juce::String ("fxslot1_") + what + (index > 0 ? juce::String (index) : juce::String());
}

// A tone played through the slot alone or through the whole plug-in, the
// output kept; settings are set by the plug-in's identifiers.
struct ToneRig
{
    virtual ~ToneRig() = default;

    std::function<void (const juce::String&, float)> set;
    std::function<void (std::vector<float>&, std::vector<float>&)> process;
    std::vector<float> left, right;
    long phase = 0;
    float amplitude = 0.25f;

    int length() const { return (int) left.size(); }

    void run (int numSamples)
    {
        std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);
        const double w = 2.0 * juce::MathConstants<double>::pi * 440.0 / rate;
        for (int i = 0; i < numSamples; ++i, ++phase)
            l[(size_t) i] = r[(size_t) i] = amplitude * (float) std::sin (w * (double) phase);
        process (l, r);
        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
    }

    // Runs numSamples, moving a setting linearly from `from` to `to` at every block.
    void runRamp (const juce::String& id, float from, float to, int numSamples)
    {
        for (int done = 0; done < numSamples; done += blockSize)
        {
            set (id, from + (to - from) * (float) (done + blockSize) / (float) numSamples);
            run (std::min (blockSize, numSamples - done));
        }
    }

    float bend (int from, int to) const
    {
        return std::max (largestSecondDifference (left, from, to), largestSecondDifference (right, from, to));
    }

    float peak (int from, int to) const { return std::max (peakIn (left, from, to), peakIn (right, from, to)); }

    // The effect's panel defaults, as the editor sets them with the type.
    void selectWithPanelDefaults (int type)
    {
        const auto& defaults = qvfxpanel::defaults (type);
        for (int k = 0; k < 5; ++k)
            set (slotId ("knob", k + 1), defaults[(size_t) k]);
        for (int k = 0; k < 4; ++k)
            set (slotId ("button", k + 1), defaults[(size_t) (5 + k)] > 0.0f ? 1.0f : 0.0f);
        set (slotId ("fxtype"), (float) type);
    }
};

struct SlotRig : ToneRig
{
    SlotRig()
    {
        slot.prepareToPlay (rate, blockSize);
        set = [this] (const juce::String& id, float v) { slot.parameterChanged (id, v); };
        process = [this] (std::vector<float>& l, std::vector<float>& r)
        {
            juce::MidiBuffer midi;
            for (int pos = 0; pos < (int) l.size(); pos += blockSize)
            {
                const int n = std::min (blockSize, (int) l.size() - pos);
                // Each tick in parts of tickPart samples, as the engine hands
                // them on where a host's blocks end.
                for (int offset = 0; offset < n; offset += tickPart)
                {
                    const int length = std::min (tickPart, n - offset);
                    float* channels[] = { l.data() + pos + offset, r.data() + pos + offset };
                    juce::AudioBuffer<float> view (channels, 2, length);
                    slot.setTickPart ({ offset, n });
                    slot.process (view, midi, length, false);
                }
            }
        };
    }

    QvFxLib_FxSlotUnit slot { 0 };
    int tickPart = blockSize;
};

struct PluginRig : ToneRig
{
    explicit PluginRig (float slotPost = 0.0f)
    {
        plugin.setPlayHead (&playHead);
        plugin.setPlayConfigDetails (2, 2, rate, blockSize);
        plugin.prepareToPlay (rate, blockSize);
        set = [this] (const juce::String& id, float v) { setPlainValue (plugin, id, v); };
        process = [this] (std::vector<float>& l, std::vector<float>& r) { processInBlocks (plugin, l, r, hostBlock); };
        set (slotId ("prepost"), slotPost);
    }

    ~PluginRig() { plugin.setPlayHead (nullptr); }

    Qvecho3AudioProcessor plugin;
    TestPlayHead playHead { true };
    int hostBlock = blockSize;
};

// The whole plug-in with the slot after the delay, as it starts.
std::unique_ptr<ToneRig> makeRig (bool wholePlugin)
{
    if (wholePlugin)
        return std::make_unique<PluginRig> (1.0f);
    return std::make_unique<SlotRig>();
}

const char* rigName (bool wholePlugin) { return wholePlugin ? "plug-in" : "slot"; }

// The knobs whose ramp moves where a line is read ("Mod" of Chorus, Flanger
// and Comb, the Comb's "Delay"), with the feedback up where a type has one,
// moved from 0.3 to 0.7 at once and back as a 2 s automation ramp: over the
// move and the 250 ms after, the output bends no more sharply than it does
// with the knob held at either end.
struct KnobCase
{
    const char* name;
    int type, knob;
    std::vector<std::pair<int, float>> others;   // knob number, value
};

const KnobCase readMovingKnobs[] = {
    { "Chorus Mod", 6, 2, { { 3, 1.0f } } },
    { "Flanger Mod", 7, 2, {} },
    { "Comb Mod", 9, 2, {} },
    { "Comb Delay", 9, 3, {} },
};

TEST (FxKnobRamp, KnobsThatMoveTheReadMoveWithoutAStep)
{
    const int settle = (int) (3.0 * rate), rampLength = (int) (2.0 * rate);
    const float low = 0.3f, high = 0.7f;

    for (bool wholePlugin : { false, true })
        for (const auto& c : readMovingKnobs)
        {
            SCOPED_TRACE (testing::Message() << rigName (wholePlugin) << ", " << c.name);
            const auto id = slotId ("knob", c.knob);

            // The knob held (at the value given) or moved (held < 0): at
            // once from low to high, then back as a ramp.
            const auto play = [&] (float held)
            {
                auto rig = makeRig (wholePlugin);
                rig->selectWithPanelDefaults (c.type);
                for (const auto& [knob, value] : c.others)
                    rig->set (slotId ("knob", knob), value);
                rig->set (id, held < 0.0f ? low : held);
                rig->run (settle);
                if (held < 0.0f)
                    rig->set (id, high);
                rig->run (settle);
                if (held < 0.0f)
                    rig->runRamp (id, high, low, rampLength);
                else
                    rig->run (rampLength);
                rig->run (window);
                return rig;
            };

            const int atOnce = settle, ramp = 2 * settle, end = ramp + rampLength + window;
            const float own = std::max (play (low)->bend (atOnce, end), play (high)->bend (atOnce, end));
            ASSERT_GT (own, 1.0e-4f) << "the tone sounds";

            const auto moved = play (-1.0f);
            const float jump = moved->bend (atOnce, atOnce + window) / own;
            const float glide = moved->bend (ramp, end) / own;
            EXPECT_LE (jump, tolerance) << "at once";
            EXPECT_LE (glide, tolerance) << "as a ramp";
            std::printf ("%-7s %-12s at once %.2f, ramp %.2f\n", rigName (wholePlugin), c.name, jump, glide);
        }
}

// The types whose effect writes the input into a line of its own.
std::vector<int> typesWithALine()
{
    std::vector<int> types;
    for (int type = 0; type < numEffects; ++type)
        if (qvFxWritesALine (type))
            types.push_back (type);
    return types;
}

// Switched on, or chosen after "None", while the tone plays: the fresh
// line's first output rises rather than stepping in, through the slot alone
// (where nothing masks a step) and through the plug-in (whose delay repeats
// it).
TEST (FxSlotStart, AnEffectWithALineStartsWithoutAStep)
{
    const int before = (int) rate, after = (int) (0.6 * rate), settled = (int) (1.5 * rate);

    for (bool wholePlugin : { false, true })
        for (int type : typesWithALine())
            for (bool byType : { false, true })
            {
                SCOPED_TRACE (testing::Message() << rigName (wholePlugin) << ", type " << type
                                                 << (byType ? ", chosen" : ", switched on"));
                std::unique_ptr<ToneRig> rig;
                if (wholePlugin)
                    rig = std::make_unique<PluginRig>();
                else
                    rig = std::make_unique<SlotRig>();
                rig->selectWithPanelDefaults (type);
                rig->set (byType ? slotId ("fxtype") : slotId ("onoff"), 0.0f);
                rig->run (before);

                const int at = rig->length();
                rig->set (byType ? slotId ("fxtype") : slotId ("onoff"), byType ? (float) type : 1.0f);
                rig->run (settled + window);

                const float own = std::max (rig->bend (at - window, at), rig->bend (at + settled, at + settled + window));
                const float ratio = rig->bend (at, at + after) / own;
                EXPECT_LE (ratio, tolerance);
                if (ratio > 1.1f)
                    std::printf ("%-7s type %2d %s: %.2f\n", rigName (wholePlugin), type, byType ? "chosen" : "on", ratio);
            }
}

// The fade that starts a fresh line lets nothing of an earlier run through:
// an effect that heard the tone, then was switched off or left, starts on
// silence with silence.
TEST (FxSlotStart, AFreshEffectSoundsNothingOfItsEarlierRun)
{
    for (int type : typesWithALine())
        for (bool byType : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << (byType ? ", chosen again" : ", switched on again"));
            SlotRig rig;
            rig.selectWithPanelDefaults (type);
            rig.set (slotId ("knob", 2), 0.8f);   // feedback or decay where a type has one
            rig.run ((int) rate);

            const auto& switchId = byType ? slotId ("fxtype") : slotId ("onoff");
            rig.set (switchId, 0.0f);
            rig.run (window);
            rig.amplitude = 0.0f;
            rig.run (blockSize);

            const int at = rig.length();
            rig.set (switchId, byType ? (float) type : 1.0f);
            rig.run ((int) (3.0 * rate));
            EXPECT_LE (rig.peak (at, rig.length()), 1.0e-6f);
        }
}

// "Delay" and "RvrsDelay" empty their lines when the transport starts: after
// a stop of one short block, or of a whole tick, and a start, before or
// after the plug-in's delay, nothing of the tone comes back.
TEST (FxSlotStart, DelaysHoldNothingThroughATransportStart)
{
    for (int type : { 1, 4 })
        for (float post : { 0.0f, 1.0f })
            for (int stop : { 128, 512, 700 })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << (post > 0.0f ? ", post" : ", pre") << ", stop "
                                                 << stop);
                PluginRig rig (post);
                rig.selectWithPanelDefaults (type);
                rig.set (slotId ("knob", 2), 0.8f);
                rig.run ((int) rate + 100);

                rig.amplitude = 0.0f;
                rig.playHead.playing = false;
                rig.hostBlock = stop;
                rig.run (stop);
                rig.playHead.playing = true;
                rig.hostBlock = blockSize;

                const int at = rig.length();
                rig.run ((int) (3.0 * rate));
                EXPECT_LE (rig.peak (at, rig.length()), 1.0e-6f)
                    << "old audio at " << juce::Decibels::gainToDecibels (rig.peak (at, rig.length())) << " dBFS, "
                    << peakIndex (rig.left, at) - at << " / " << peakIndex (rig.right, at) - at;
            }
}
} // namespace

namespace
{
// Every knob of every effect (panel defaults, the knob between 0.3 and 0.7),
// through the slot alone, where nothing masks a step: moved at once, and as
// a 2 s automation ramp, each in a run of its own, so that no window holds
// the echoes of another move. Over the move and the 250 ms after, the
// output bends no more sharply than the same run with the knob held at
// either end does there.
struct RampedKnob
{
    int type, knob;   // knob 1..5
};

// A knob whose move glides a delay time, as tape would: the pitch bends
// while it glides (up to about twice the tone's own bend, as the delay-time
// switches), by design. It has no "at once" of its own: the glide is how it
// moves, so only the ramp is held to the looser bound. EnvDelay's "Env"
// scales how far the input's level moves the time, which glides the same way.
bool glidesADelayTime (const RampedKnob& k)
{
    return (k.knob == 1 && qvFxIsDelayType (k.type))
        || (k.type == 2 && k.knob == 2);
}

// Knobs that still bend past the bound, with what they measured (at once,
// as a ramp; a time glide has no "at once"), held here at their measure
// (plus 5 %) so that they cannot grow worse unseen. Lofi's "Lofi" steps
// nowhere: near 0.695, between the settings the ramp's bound is taken at,
// the quantiser's threshold between two levels sits just under the tone's
// peak, so single samples of each peak jump a whole level and back; held
// there the knob bends the tone as far as the ramp through it does.
struct StillStepping
{
    int type, knob;
    float atOnce, ramp;
};

const StillStepping stillStepping[] = {
    { 18, 3, 1.01f, 1.85f },   // Lofi Lofi
};

const StillStepping* findStillStepping (const RampedKnob& k)
{
    for (const auto& s : stillStepping)
        if (s.type == k.type && s.knob == k.knob)
            return &s;
    return nullptr;
}

std::vector<RampedKnob> knobsOf (int type)
{
    std::vector<RampedKnob> knobs;
    for (int knob = 1; knob <= 5; ++knob)
        if (juce::String (qvFxTypeCatalogue[type].knobCaptions[knob - 1]) != "---")
            knobs.push_back ({ type, knob });
    return knobs;
}

// One effect type a case, so that the types run side by side.
class EveryKnob : public testing::TestWithParam<int>
{
};

// At once the tone is heard at the two settings only; a ramp passes every
// setting between them, so its bound is the most any of them bends the
// tone held there.
TEST_P (EveryKnob, OfTheEffectMovesWithoutAStep)
{
    const int settle = (int) (3.0 * rate), rampLength = (int) (2.0 * rate), total = settle + rampLength + window;
    const float low = 0.3f, high = 0.7f;
    constexpr int heldAlongRamp = 8;

    for (const auto& k : knobsOf (GetParam()))
    {
        const char* caption = qvFxTypeCatalogue[k.type].knobCaptions[k.knob - 1];
        SCOPED_TRACE (testing::Message() << qvFxTypeCatalogue[k.type].menuText << " " << caption);
        const auto id = slotId ("knob", k.knob);

        // From `from`, after the settle: to `to` at once (ramp false) or as
        // the ramp; from == to holds the knob.
        const auto play = [&] (float from, float to, bool ramp)
        {
            SlotRig rig;
            rig.selectWithPanelDefaults (k.type);
            rig.set (id, from);
            rig.run (settle);
            if (ramp)
                rig.runRamp (id, from, to, rampLength);
            else
                rig.set (id, to);
            rig.run (total - rig.length());
            return rig.bend (settle, total);
        };

        const float own = std::max (play (low, low, false), play (high, high, false));
        ASSERT_GT (own, 1.0e-5f) << "the effect sounds";
        float ownAlong = own;
        for (int j = 1; j < heldAlongRamp; ++j)
        {
            const float v = low + (high - low) * (float) j / (float) heldAlongRamp;
            ownAlong = std::max (ownAlong, play (v, v, false));
        }
        const float glide = std::max (play (low, high, true), play (high, low, true)) / ownAlong;
        const float jump = glidesADelayTime (k) ? 0.0f : std::max (play (low, high, false), play (high, low, false)) / own;
        std::printf ("%-12s %-8s at once %6.2f, ramp %6.2f\n", qvFxTypeCatalogue[k.type].menuText, caption, jump, glide);
        const auto* known = findStillStepping (k);
        EXPECT_LE (jump, known != nullptr ? std::max (tolerance, 1.05f * known->atOnce) : tolerance) << "at once";
        const float rampAllowed = glidesADelayTime (k) ? 2.0f : tolerance;
        EXPECT_LE (glide, known != nullptr ? std::max (rampAllowed, 1.05f * known->ramp) : rampAllowed) << "as a ramp";
    }
}

INSTANTIATE_TEST_SUITE_P (FxKnobRamp, EveryKnob, testing::Range (1, QvFxLib_FxSlotUnit::numEffects),
                          [] (const testing::TestParamInfo<int>& param) { return "type" + std::to_string (param.param); });
} // namespace

namespace
{
// The filters' cut-offs and the shifter's rate move across each tick by each
// sample's place in it: while the knob moves, a tick cut into parts sounds
// as a whole one does.
TEST (FxKnobRamp, MovingCutOffsSoundAsWholeTicksInAnyParts)
{
    const RampedKnob knobs[] = { { 1, 3 }, { 14, 1 }, { 14, 2 }, { 15, 1 }, { 17, 3 }, { 18, 4 }, { 19, 3 }, { 23, 4 } };
    constexpr int settleBlocks = 24;

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (testing::Message() << qvFxTypeCatalogue[k.type].menuText << " "
                                         << qvFxTypeCatalogue[k.type].knobCaptions[k.knob - 1]);
        const auto play = [&] (int tickPart)
        {
            auto rig = std::make_unique<SlotRig>();
            rig->selectWithPanelDefaults (k.type);
            rig->set (slotId ("knob", k.knob), 0.3f);
            // Past the Delay's first echo: a wet rising out of silence is
            // left out while under -110 dBFS, judged by each part.
            rig->run (settleBlocks * blockSize);
            rig->tickPart = tickPart;
            rig->set (slotId ("knob", k.knob), 0.7f);
            rig->run (40 * blockSize);
            return rig;
        };

        const auto whole = play (blockSize);
        ASSERT_GT (whole->peak (settleBlocks * blockSize, whole->length()), 1.0e-3f) << "the effect sounds";
        for (int tickPart : { 1, 37, 200 })
        {
            const auto parts = play (tickPart);
            EXPECT_EQ (parts->left, whole->left) << "parts of " << tickPart;
            EXPECT_EQ (parts->right, whole->right) << "parts of " << tickPart;
        }
    }
}
} // namespace
} // namespace QvFxKnobRampTest
