// Resident memory and set-up time of one plug-in instance, per sample rate.
// Each rate runs in a fresh process (the program re-runs itself), so pages the
// allocator kept from an earlier instance cannot hide what this one takes.
//
//   qvecho3_footprint            all of 44.1, 96 and 192 kHz
//   qvecho3_footprint RATE       one rate
//
// "resident" is the growth of the process's resident set from before the
// instance is constructed to after it has been prepared and has run a second
// of audio with every engine and effect type visited (so each line that can
// ever be touched has been).

#include "shell/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace
{
    // CPU time of the calling thread, user and system: blind to time spent
    // switched out on a loaded machine.
    double threadMilliseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e3 + (double) t.tv_nsec * 1.0e-6;
    }

    double residentMegabytes()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::atof (line.c_str() + 6) / 1024.0;
        return 0.0;
    }

    void set (Qvecho3AudioProcessor& processor, const juce::String& id, float plain)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    }

    int measure (double rate)
    {
        constexpr int blockSize = 512;
        juce::ScopedJuceInitialiser_GUI juce;
        const double before = residentMegabytes();

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMilliseconds();
        auto processor = std::make_unique<Qvecho3AudioProcessor>();
        processor->setPlayConfigDetails (2, 2, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        const double setupMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        const double setupCpuMs = threadMilliseconds() - cpuStart;
        const double prepared = residentMegabytes();

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        auto run = [&] (double seconds)
        {
            for (int done = 0; done < (int) (seconds * rate); done += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
                processor->processBlock (buffer, midi);
            }
        };

        for (int engine = 0; engine < 6; ++engine)
        {
            set (*processor, "delay_enginetype", (float) engine);
            run (0.1);
        }
        for (int type = 1; type < 24; ++type)
        {
            set (*processor, "fxslot1_onoff", 1.0f);
            set (*processor, "fxslot2_onoff", 1.0f);
            set (*processor, "fxslot1_fxtype", (float) type);
            set (*processor, "fxslot2_fxtype", (float) type);
            run (0.05);
        }
        const double used = residentMegabytes();

        std::printf ("rate %6.0f Hz: resident %7.1f MB after prepare, %7.1f MB after every type ran; "
                     "construct+prepare %.1f ms (%.1f ms of CPU)\n",
                     rate, prepared - before, used - before, setupMs, setupCpuMs);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc > 1)
        return measure (std::atof (argv[1]));

    int failures = 0;
    for (const char* rate : { "44100", "96000", "192000" })
    {
        const std::string command = std::string ("\"") + argv[0] + "\" " + rate;
        failures += std::system (command.c_str()) != 0 ? 1 : 0;
    }
    return failures;
}
