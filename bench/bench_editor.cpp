#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/VirtualDisplay.h"

#include "BenchPlayHead.h"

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


// What the editor shows while nobody touches it.
enum class IdleScene
{
    defaultSilent,   // the default patch, silent input
    defaultNoise,    // the default patch, noise moving the level meter
    lfoAndStep,      // noise; slot 1 an LFO, slot 2 the step sequencer
    followerAndGrid, // noise; slot 1 the envelope follower, slot 2 the grid sequencer
};

void setPlain (Qvecho3AudioProcessor& processor, const juce::String& id, float plain)
{
    auto* p = processor.valueTreeState->getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

// Both slots on with the given sources (0 LFO, 1 follower, 2 step, 3 grid),
// the LFO on a sine, the step bars a ramp and every other grid cell set.
void showSources (Qvecho3AudioProcessor& processor, int slot1, int slot2)
{
    setPlain (processor, "mod_typemenu1", (float) slot1);
    setPlain (processor, "mod_typemenu2", (float) slot2);
    for (const juce::String n : { "1", "2" })
    {
        setPlain (processor, "mod_onoff" + n, 1.0f);
        setPlain (processor, "mod_lfo" + n + "_wave", 0.0f);
        for (int k = 1; k <= 16; ++k)
        {
            setPlain (processor, "mod_stepseq" + n + "_step" + juce::String (k), (float) k / 16.0f);
            setPlain (processor, "mod_gridseq" + n + "_step" + juce::String (k), (float) (k % 2));
        }
    }
}
} // namespace

// What an open editor that nobody touches costs the message thread over ten
// seconds, with audio running on a playing transport at 120 BPM (so the
// sequencers step). Run it on a display (xvfb-run works): without one nothing
// is drawn and the repaints read 0. Counters, each for the first and the
// second five seconds so growth over time shows: cpu = share of one core used
// by the message thread (editor, processor timers and the framework's loop
// together), repaints = redraw passes per second.
static void BM_IdleEditor (benchmark::State& state)
{
    prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    const auto scene = (IdleScene) state.range (0);
    const bool noise = scene != IdleScene::defaultSilent;

    Qvecho3AudioProcessor processor;
    BenchPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    if (scene == IdleScene::lfoAndStep)
        showSources (processor, 0, 2);
    else if (scene == IdleScene::followerAndGrid)
        showSources (processor, 1, 3);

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
                    buffer.setSample (ch, i, noise ? (random.nextFloat() - 0.5f) * 0.8f : 0.0f);
            processor.processBlock (buffer, midi);
            playHead.ppq += 512.0 * 2.0 / 48000.0;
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

    constexpr double halfSeconds = 5.0;
    double cpu[2] {}, wall[2] {};
    int paints[2] {};
    for (auto _ : state)
    {
        for (int half = 0; half < 2; ++half)
        {
            const int paintsBefore = window.paints;
            const double cpuBefore = threadCpuSeconds();
            const double wallBefore = juce::Time::getMillisecondCounterHiRes();
            runMessagesFor (halfSeconds);
            wall[half] += (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 1.0e-3;
            cpu[half] += threadCpuSeconds() - cpuBefore;
            paints[half] += window.paints - paintsBefore;
        }
    }

    state.counters["cpu_percent_first"] = 100.0 * cpu[0] / wall[0];
    state.counters["cpu_percent_second"] = 100.0 * cpu[1] / wall[1];
    state.counters["repaints_per_s_first"] = paints[0] / wall[0];
    state.counters["repaints_per_s_second"] = paints[1] / wall[1];

    window.removeChildComponent (editor.get());
    editor.reset();
    running = false;
    audio.join();
    processor.setPlayHead (nullptr);
}

BENCHMARK (BM_IdleEditor)
    ->DenseRange (0, 3)
    ->ArgName ("scene")
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// A click on the preset menu (or a preset step) with the preset folder set to
// a large system tree by mistake: the first click walks the tree, every later
// one takes the kept scan after checking that no folder in it changed.
static void BM_PresetMenuClick (benchmark::State& state)
{
    prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String folder = state.range (0) == 0 ? "/usr" : "/";

    QvMainMenuHandler handler;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    handler.buildPresetMenu (folder);
    state.counters["first_click_ms"] = juce::Time::getMillisecondCounterHiRes() - start;
    handler.waitForBackgroundScan();

    for (auto _ : state)
        benchmark::DoNotOptimize (handler.buildPresetMenu (folder).getNumItems());

    handler.waitForBackgroundScan();
    state.counters["tree_walks"] = handler.numFolderScans;
}

BENCHMARK (BM_PresetMenuClick)->Arg (0)->Arg (1)->ArgName ("root")->Unit (benchmark::kMillisecond)->UseRealTime();
