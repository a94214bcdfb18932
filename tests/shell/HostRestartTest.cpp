#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace QvHostRestartTest
{
namespace
{
using Settings = std::vector<std::pair<const char*, float>>;
constexpr double rate = 48000.0;

enum class Stop { reset, releaseAndPrepare, none };

const char* nameOf (Stop stop)
{
    return stop == Stop::reset ? "reset" : stop == Stop::none ? "running on" : "release and prepare";
}

void stopAndStart (Qvecho3AudioProcessor& processor, Stop stop)
{
    if (stop == Stop::reset)
    {
        processor.reset();
    }
    else if (stop == Stop::releaseAndPrepare)
    {
        processor.releaseResources();
        processor.prepareToPlay (rate, 512);
    }
}

std::pair<std::vector<float>, std::vector<float>> noise (int length, float level)
{
    juce::Random random (3);
    std::vector<float> l ((size_t) length), r ((size_t) length);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = level * (random.nextFloat() - 0.5f);
        r[i] = level * (random.nextFloat() - 0.5f);
    }
    return { l, r };
}

// A host that stops processing (a deactivation, or a reset) and starts again
// hears none of the echoes from before: silence in gives silence out, with
// long feedback, a reverb behind the delay and the limiter holding its
// look-ahead.
TEST (HostRestart, ResetAndReleaseLeaveNoOldEchoes)
{
    struct Case { const char* name; Settings settings; };
    const Case cases[] = {
        { "feedback 0.5", { { "delayshared_feedback", 0.5f } } },
        { "feedback 0.8, reverb, limiter", { { "delayshared_feedback", 0.8f }, { "fxslot1_onoff", 1.0f },
                                             { "fxslot1_fxtype", 5.0f }, { "fxslot1_knob2", 1.0f },
                                             { "output_limit", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        for (const auto stop : { Stop::reset, Stop::releaseAndPrepare, Stop::none })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + nameOf (stop));
            Qvecho3AudioProcessor processor;
            processor.setPlayConfigDetails (2, 2, rate, 512);
            processor.prepareToPlay (rate, 512);
            for (const auto& [id, value] : c.settings)
                setPlainValue (processor, id, value);

            auto [l, r] = noise ((int) rate, 1.0f);
            processInBlocks (processor, l, r, 512);
            stopAndStart (processor, stop);

            std::vector<float> silentL ((size_t) rate), silentR ((size_t) rate);
            processInBlocks (processor, silentL, silentR, 512);
            const float peak = std::max (peakIn (silentL, 0, (int) rate), peakIn (silentR, 0, (int) rate));

            if (stop == Stop::none)
                EXPECT_GT (peak, 0.1f) << "the echoes are there to be emptied";
            else
                EXPECT_LT (peak, 1.0e-6f) << "below -120 dBFS";
        }
    }
}

// Every effect in a slot forgets what it heard when the host stops and
// starts again: its lines, filters, detectors and grains are emptied. An
// instance that heard loud noise before the stop plays in the silence after
// it exactly what one that heard silence plays. The effect sits in slot 1
// for the reset, in slot 2 for the release and prepare.
TEST (HostRestart, EveryEffectForgetsWhatItHeard)
{
    const int numTypes = QvFxLib_FxSlotUnit::numEffects - 1;
    for (const auto stop : { Stop::reset, Stop::releaseAndPrepare })
    {
        for (int type = 1; type <= numTypes; ++type)
        {
            SCOPED_TRACE (std::string (nameOf (stop)) + ", effect type " + std::to_string (type));
            std::vector<float> after[2][2];
            for (int heard = 0; heard < 2; ++heard)
            {
                Qvecho3AudioProcessor processor;
                processor.setPlayConfigDetails (2, 2, rate, 512);
                processor.prepareToPlay (rate, 512);
                const std::string slot = stop == Stop::reset ? "fxslot1_" : "fxslot2_";
                for (const auto& [id, value] : Settings { { "onoff", 1.0f }, { "fxtype", (float) type }, { "knob1", 0.5f },
                                                          { "knob2", 0.9f }, { "knob3", 0.9f }, { "knob4", 0.5f }, { "knob5", 1.0f } })
                    setPlainValue (processor, slot + id, value);

                auto [l, r] = noise ((int) rate, heard == 1 ? 1.0f : 0.0f);
                processInBlocks (processor, l, r, 512);
                stopAndStart (processor, stop);

                after[heard][0].assign ((size_t) (2 * rate), 0.0f);
                after[heard][1].assign ((size_t) (2 * rate), 0.0f);
                processInBlocks (processor, after[heard][0], after[heard][1], 512);
            }

            float difference = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < after[0][ch].size(); ++i)
                    difference = std::max (difference, std::abs (after[1][ch][i] - after[0][ch][i]));
            EXPECT_LT (difference, 1.0e-6f) << "below -120 dBFS";
        }
    }
}
} // namespace
} // namespace QvHostRestartTest
