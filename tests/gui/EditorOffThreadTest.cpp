#include "gui/PluginEditor.h"
#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "gui/sections/QvEcho3_FxPanelTables.h"
#include "shell/PluginProcessor.h"
#include "support/EditorPictureState.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace QvEditorOffThreadTest
{
// A Linux VST3 host creates the editor on its own thread before that thread
// becomes the plug-in's message thread; whatever the framework delivers from
// there on comes later, through the message queue. Here the editor is built
// on another thread (holding the message manager lock, as the host's thread
// effectively does) and looked at before a single message is dispatched: it
// must already show the parameters' state, exactly as an editor built on the
// message thread does.
namespace
{
int typeNamed (const juce::String& name)
{
    for (int type = 0; type < qvfxpanel::numTypes; ++type)
        if (qvfxpanel::menuText (type) == name)
            return type;
    return -1;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

struct Seen
{
    int sources[2] {};
    int fxTypes[2] {};
    bool firstKnobsEnabled[2] {};
    juce::String readouts[2];
    juce::Image picture;
};

Seen look (Qvecho3AudioProcessorEditor& editor)
{
    Seen seen;
    auto& gui = *editor.guiMain;
    for (int s = 0; s < 2; ++s)
    {
        seen.sources[s] = gui.modPanels[(size_t) s]->selectedSource;
        seen.fxTypes[s] = gui.fxPanels[(size_t) s]->fxType;
        seen.firstKnobsEnabled[s] = gui.fxPanels[(size_t) s]->fxKnobs[0].isEnabled();
        auto& dual = dynamic_cast<DualDelayPanel&> (*gui.delaySection->enginePanels[1]);
        seen.readouts[s] = dual.readoutLabels[(size_t) s].getText();
    }
    seen.picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    return seen;
}

// The editor built on another thread, looked at before any message and again
// once what was pending has been delivered.
std::pair<Seen, Seen> lookAtEditorBuiltOffTheMessageThread (Qvecho3AudioProcessor& processor)
{
    Seen seen;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        const juce::MessageManagerLock lock;
        editor.reset (processor.createEditorIfNeeded());
        seen = look (dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor));
        done = true;
    });
    while (! done)
        runMessageLoopFor (5);
    host.join();
    runMessageLoopFor (50);
    auto settled = look (dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor));
    editor.reset();
    return { seen, settled };
}
} // namespace

TEST (EditorOffThread, PanelsShowTheStateBeforeAnyMessage)
{
    const int reverb = typeNamed ("Reverb"), pitch = typeNamed ("Pitch Shift");
    ASSERT_EQ (reverb, 5);
    ASSERT_EQ (pitch, 16);

    for (const bool defaults : { true, false })
    {
        SCOPED_TRACE (defaults ? "at defaults" : "with a state");
        Qvecho3AudioProcessor processor;
        processor.windowWidth = 824;
        processor.windowHeight = 516;
        if (! defaults)
            for (const auto& setting : editorPictureState)
                processor.valueTreeState->getParameter (setting.id)->setValueNotifyingHost (setting.normalised);

        std::unique_ptr<juce::AudioProcessorEditor> onMessageThread (processor.createEditorIfNeeded());
        const auto expected = look (dynamic_cast<Qvecho3AudioProcessorEditor&> (*onMessageThread));
        // The live displays take their first numbers through the message
        // queue; the settled picture is what a host shows.
        runMessageLoopFor (50);
        const auto expectedSettled = look (dynamic_cast<Qvecho3AudioProcessorEditor&> (*onMessageThread));
        onMessageThread.reset();

        // The host check compares the bundles' editors with these pictures.
        const auto folder = juce::SystemStats::getEnvironmentVariable (editorReferencePicturesVariable, {});
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
        {
            const auto file = juce::File (folder).getChildFile (defaults ? "defaults.png" : "state.png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (expectedSettled.picture, out));
        }

        const auto [seen, settled] = lookAtEditorBuiltOffTheMessageThread (processor);
        const int wantedSources[2] = { defaults ? 0 : 2, defaults ? 0 : 3 };
        const int wantedTypes[2] = { defaults ? 0 : reverb, defaults ? 0 : pitch };
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ (seen.sources[s], wantedSources[s]) << "modulation slot " << s + 1;
            EXPECT_EQ (seen.fxTypes[s], wantedTypes[s]) << "effect slot " << s + 1;
            EXPECT_EQ (seen.firstKnobsEnabled[s], ! defaults) << "effect slot " << s + 1;
            EXPECT_EQ (seen.readouts[s], expected.readouts[s]) << "DELAY" << s + 1;
        }
        if (! defaults)
        {
            EXPECT_NE (seen.readouts[0], seen.readouts[1]);
        }
        EXPECT_EQ (differingPixels (seen.picture, expected.picture), 0);
        EXPECT_EQ (differingPixels (settled.picture, expectedSettled.picture), 0);
    }
}
} // namespace QvEditorOffThreadTest
