#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;
constexpr double rate = 48000.0;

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

    enum class Stop { reset, releaseAndPrepare, none };
    for (const auto& c : cases)
    {
        for (const auto stop : { Stop::reset, Stop::releaseAndPrepare, Stop::none })
        {
            SCOPED_TRACE (std::string (c.name) + (stop == Stop::reset ? ", reset" : stop == Stop::none ? ", running on" : ", release and prepare"));
            Qvecho3AudioProcessor processor;
            processor.setPlayConfigDetails (2, 2, rate, 512);
            processor.prepareToPlay (rate, 512);
            for (const auto& [id, value] : c.settings)
                setPlainValue (processor, id, value);

            juce::Random random (3);
            std::vector<float> l ((size_t) rate), r ((size_t) rate);
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = random.nextFloat() - 0.5f;
                r[i] = random.nextFloat() - 0.5f;
            }
            processInBlocks (processor, l, r, 512);

            if (stop == Stop::reset)
            {
                processor.reset();
            }
            else if (stop == Stop::releaseAndPrepare)
            {
                processor.releaseResources();
                processor.prepareToPlay (rate, 512);
            }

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
} // namespace
