#include "support/MessageLoop.h"
#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

// What a host does at once: the audio thread processes while automation
// arrives from two other threads, a background thread saves and restores the
// state, and the message thread opens and closes the editor, switches
// snapshots and randomizes. Every value that crosses threads must do so
// without a race (run under ThreadSanitizer), and the output must stay finite
// whatever the interleaving.
TEST (Concurrency, HostActivityOnAllThreadsWhileProcessing)
{
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (int block = 0; block < 400; ++block)
            if (! processNoiseBlock (processor, buffer, midi, random).finite)
                finite = false;
        running = false;
    });

    auto automate = [&] (int seed)
    {
        juce::Random random (seed);
        auto& params = processor.getParameters();
        auto* bypass = processor.valueTreeState->getParameter ("output_bypass");
        while (running)
        {
            auto* p = params[random.nextInt (params.size())];
            p->setValueNotifyingHost (random.nextFloat());
            bypass->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
        }
    };

    std::thread host1 (automate, 1), host2 (automate, 2);

    std::thread stateThread ([&]
    {
        juce::MemoryBlock state;
        while (running)
        {
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
    });

    // The message thread keeps serving the state hand-over and opens and
    // closes the editor meanwhile, switching snapshots and randomizing as the
    // editor's buttons do.
    for (int round = 0; running; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        processor.switchSnapshot (round % 2);
        if (round % 4 == 1)
            processor.copySnapshotToOther();
        processor.randomize (round % 3 == 2);
        runMessageLoopFor (10);
        // What a host's wrapper does before it deletes the editor.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    audio.join();
    host1.join();
    host2.join();
    stateThread.join();

    EXPECT_TRUE (finite.load());
}
