#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace juce
{
// The framework's own step of its message loop (defined in juce_events); with
// false it waits for the next event instead of spinning.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Counts the passes in which anything of the editor was redrawn.
struct PaintCounter : juce::Component
{
    int paints = 0;
    void paintOverChildren (juce::Graphics&) override { ++paints; }
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void runMessagesFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}
} // namespace

// What an open editor that nobody touches costs the message thread, with the
// output silent and with noise moving the level meter. Run it on a display
// (xvfb-run works): without one nothing is drawn and the repaints read 0.
// Counters: cpu = share of one core used by the message thread (editor,
// processor timers and the framework's loop together), repaints = redraw
// passes per second.
static void BM_IdleEditor (benchmark::State& state)
{
    prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    const bool meterMoving = state.range (0) != 0;

    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (5);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, meterMoving ? (random.nextFloat() - 0.5f) * 0.8f : 0.0f);
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (10667));
        }
    });

    PaintCounter window;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    window.addAndMakeVisible (*editor);
    window.setSize (editor->getWidth(), editor->getHeight());
    const bool onDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (onDisplay)
    {
        window.addToDesktop (0);
        window.setVisible (true);
    }
    runMessagesFor (1.0);

    double cpu = 0.0, wall = 0.0;
    int paints = 0;
    for (auto _ : state)
    {
        const int paintsBefore = window.paints;
        const double cpuBefore = threadCpuSeconds();
        const double wallBefore = juce::Time::getMillisecondCounterHiRes();
        runMessagesFor (2.0);
        wall += (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 1.0e-3;
        cpu += threadCpuSeconds() - cpuBefore;
        paints += window.paints - paintsBefore;
    }

    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["repaints_per_s"] = paints / wall;

    window.removeChildComponent (editor.get());
    editor.reset();
    running = false;
    audio.join();
}

BENCHMARK (BM_IdleEditor)->Arg (0)->Arg (1)->ArgName ("meter_moving")->Iterations (2)->Unit (benchmark::kMillisecond);
