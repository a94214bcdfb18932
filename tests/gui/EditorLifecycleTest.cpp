#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace QvEditorLifecycleTest
{
// Hosts open and close the editor while audio runs; under the sanitizers
// this shows use-after-free, leaks and races of the editor's wiring (meter
// Values, looks, timers, pending async updates).
TEST (EditorLifecycle, OpensAndClosesAHundredTimesWhileAudioRuns)
{
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true }, finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            processor.processBlock (buffer, midi);
            if (! std::isfinite (buffer.getSample (0, 0)))
                finite = false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<Qvecho3AudioProcessorEditor*> (editor.get()), nullptr);
        // Meter updates and a pending resize save are in flight when it closes.
        if (i % 3 == 0)
            editor->setSize (900, 564);
        runMessageLoopFor (i % 10 == 0 ? 80 : 3);
        editor.reset();
    }

    running = false;
    audio.join();
    runMessageLoopFor (20);
    EXPECT_TRUE (finite);
    EXPECT_EQ (processor.windowWidth, 824) << "no editor lived through a whole resize pause";
}
} // namespace QvEditorLifecycleTest
