#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace QvModDisplayThreadTest
{
// The engine runs on its own thread, as a host's audio thread, while the
// message thread pumps with both modulation slots showing live displays. The
// displays read only the Values the message thread moves into place; run
// under ThreadSanitizer this shows any race between the two. On a display
// (xvfb-run) the views are showing and must follow; off screen they must stay
// still, as any hidden view does.
namespace
{
struct CountChanges : juce::Value::Listener
{
    explicit CountChanges (juce::Value v) : value (v) { value.addListener (this); }
    ~CountChanges() override { value.removeListener (this); }
    void valueChanged (juce::Value&) override { ++count; }
    juce::Value value;
    int count = 0;
};

int litLed (const MultiSlider_MouseCover& row)
{
    int lit = -1;
    for (int i = 0; i < 16; ++i)
        if (row.stepLeds[(size_t) i].findColour (juce::Label::backgroundColourId) == row.activeStepColour)
            lit = lit == -1 ? i : -2;
    return lit;
}
} // namespace

TEST (ModDisplaysUnderThreads, LiveDisplaysFollowTheEngineOnItsOwnThread)
{
    Qvecho3AudioProcessor processor;
    TestPlayHead playHead (true);
    playHead.bpm = 240.0;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    const auto setPlain = [&] (const juce::String& id, float v)
    {
        auto* p = processor.valueTreeState->getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    setPlain ("mod_typemenu1", 0.0f);
    setPlain ("mod_lfo1_rate", 0.8f);
    setPlain ("mod_typemenu2", 2.0f);
    setPlain ("mod_gridseq2_step3", 1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor).guiMain;
    const bool onDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (onDisplay)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    runMessageLoopFor (50);

    auto& displays = processor.getEngineDisplays();
    CountChanges lfoPhase (modDisplayValue (displays, 0, QvModDisplay::lfoPhase));
    CountChanges envLevel (modDisplayValue (displays, 0, QvModDisplay::envLevel));
    CountChanges stepPosition (modDisplayValue (displays, 1, QvModDisplay::stepPosition));
    CountChanges gridPosition (modDisplayValue (displays, 1, QvModDisplay::gridPosition));

    std::atomic<bool> running { true }, paused { false }, finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (11);
        while (running)
        {
            if (! paused)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                processor.processBlock (buffer, midi);
                playHead.advance (256, 48000.0);
                finite = finite && std::isfinite (buffer.getSample (0, 0));
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    // Runs the engine for a while, then holds it so the last publication settles.
    const auto play = [&] (int milliseconds, auto&& enoughSeen)
    {
        paused = false;
        runMessageLoopFor (milliseconds);
        // A loaded machine may run the display timers far later than their
        // intervals: go on, within a bound, until they have had their turns.
        runMessageLoopUntil (enoughSeen);
        paused = true;
        runMessageLoopFor (60);
    };

    auto& lfoDisplay = gui.modPanels[0]->lfoPanel->waveDisplay;
    auto& envTrace = gui.modPanels[0]->envPanel->levelDisplay;
    auto& steps = *gui.modPanels[1]->stepPanel->stepDisplay;
    auto& cells = *gui.modPanels[1]->gridPanel->gridDisplay;

    // The LFO and the step sequencer.
    const int lfoRepaintsBefore = lfoDisplay.repaintCount;
    play (700, [&] { return lfoPhase.count > 3 && stepPosition.count > 3; });
    EXPECT_GT (lfoPhase.count, 3);
    EXPECT_GT (stepPosition.count, 3);
    const int lfoRepaints = lfoDisplay.repaintCount - lfoRepaintsBefore;
    EXPECT_LE (lfoRepaints, lfoPhase.count) << "at most one repaint per publication";
    EXPECT_EQ (envTrace.pointCount, 0u) << "a hidden trace stands still";
    EXPECT_EQ (litLed (cells), -1);
    if (onDisplay)
    {
        EXPECT_GT (lfoRepaints, 0);
        EXPECT_EQ (litLed (steps), MultiSlider_MouseCover::stepFromPosition (stepPosition.value));
        EXPECT_GE (litLed (steps), 0);
    }
    else
    {
        EXPECT_EQ (lfoRepaints, 0);
        EXPECT_EQ (litLed (steps), -1);
    }

    // The envelope follower and the grid sequencer; the others are hidden now.
    setPlain ("mod_typemenu1", 1.0f);
    setPlain ("mod_typemenu2", 3.0f);
    runMessageLoopFor (20);
    const int lfoRepaintsHidden = lfoDisplay.repaintCount;
    const int stepLit = litLed (steps);
    play (700, [&] { return envLevel.count > 3 && gridPosition.count > 3; });
    EXPECT_GT (envLevel.count, 3);
    EXPECT_GT (gridPosition.count, 3);
    EXPECT_EQ (lfoDisplay.repaintCount, lfoRepaintsHidden);
    EXPECT_EQ (litLed (steps), stepLit);
    if (onDisplay)
    {
        EXPECT_GT (envTrace.pointCount, 0u);
        EXPECT_LE ((int) envTrace.pointCount, envLevel.count);
        EXPECT_EQ (litLed (cells), MultiSlider_MouseCover::stepFromPosition (gridPosition.value));
        EXPECT_GE (litLed (cells), 0);
    }
    else
    {
        EXPECT_EQ (envTrace.pointCount, 0u);
        EXPECT_EQ (litLed (cells), -1);
    }

    running = false;
    audio.join();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.setPlayHead (nullptr);
    EXPECT_TRUE (finite.load());
}
} // namespace QvModDisplayThreadTest
