/*
 * Checks that the plug-in editor never holds the keyboard after a click. The first half needs no
 * display: it builds the editor, walks its component tree and reports each descendant whose focus
 * flags would let it take the keys. The second half puts the editor on the desktop and sends mouse
 * and key events straight to its window peer. Each target gets a click, then a run of keys, and
 * must end with no focus in the editor and no parameter moved.
 */
#include "gui/PluginEditor.h"
#include "gui/delay/QvEcho3_PostFilterPanels.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <typeinfo>

namespace QvEditorKeyboardTest
{
// Keys belong to the host: a click on a control must not leave the keyboard
// with it, or Return, Space or Tab would change the sound unseen.
namespace
{
juce::Array<float> allParameterValues (juce::AudioProcessor& processor)
{
    juce::Array<float> values;
    for (auto* parameter : processor.getParameters())
        values.add (parameter->getValue());
    return values;
}

// Matches by index, so the earlier values must come from the same processor. Exact comparison is
// right here, since an untouched parameter returns the identical float.
juce::StringArray changedParameters (juce::AudioProcessor& processor, const juce::Array<float>& before)
{
    juce::StringArray changed;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getValue() != before[i])
            changed.add (parameters[i]->getName (64));
    return changed;
}

// Goes depth first and leaves out the parent itself. The callback must not add or remove children,
// because the loops run over the live child lists.
void forEachDescendant (juce::Component& parent, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : parent.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}

bool editorHasFocus (juce::Component& editor)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // isParentOf covers children at any depth but not the editor itself, hence the separate
    // equality test.
    return focused != nullptr && (focused == &editor || editor.isParentOf (focused));
}
} // namespace

TEST (EditorKeyboard, ClickedControlsLeaveTheKeysToTheHost)
{
    Qvecho3AudioProcessor processor;
    // Declared after the processor, so the editor is destroyed first, while the processor it
    // refers to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);
    auto& gui = *editor.guiMain;

    juce::StringArray takers;
    forEachDescendant (editor, [&takers] (juce::Component& c)
    {
        if (c.getWantsKeyboardFocus() || c.getMouseClickGrabsKeyboardFocus())
            takers.add (juce::String (typeid (c).name()) + " \"" + c.getComponentID() + "\"");
    });
    EXPECT_TRUE (takers.isEmpty()) << takers.size() << " components take the keyboard, among them "
                                   << takers.joinIntoString (", ", 0, 5);

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "clicks and keys need a display (ctest runs this under xvfb-run)";

    // A component has a peer only once it is on the desktop, so this must come before getPeer.
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoopFor (100);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto click = [&] (juce::Component& target)
    {
        // A failed ASSERT inside the lambda leaves only the lambda; the test itself carries on.
        ASSERT_TRUE (target.isShowing());
        const auto at = editor.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        // Empty modifiers mean the button is up, which completes the click 30 ms after the press.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, now + 30);
        // The click's own changes settle, and its undo step closes.
        runMessageLoopFor (120);
    };

    auto& output = *gui.outputPanel;
    auto& postFilterTypes = *gui.delaySection->postFilterPanel->filterTypeSelector;
    struct Target
    {
        const char* name;
        juce::Component& component;
    };
    // Order matters: "R" sits on the panel that the randomizer view button brings up in place of
    // the output controls, so those are clicked earlier.
    const Target targets[] = {
        { "Bypass", output.bypassButton },
        { "Limit", output.limitButton },
        { "Wet knob", output.wetKnob },
        { "post filter type", postFilterTypes.getButton (1) },
        { "engine tab", gui.delaySection->engineTab->getButton (2) },
        { "randomizer view", output.randomizerButton },
        { "R", output.randomizerPanel->randomizeButton },
        { "header Undo", gui.undoButton },
    };

    // Return and Space come again after a Tab, in case Tab moved the focus to a control that would
    // then react to them.
    const juce::KeyPress keys[] = { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey),
                                    juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::tabKey),
                                    juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::tabKey),
                                    juce::KeyPress (juce::KeyPress::spaceKey) };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.name);
        click (target.component);
        EXPECT_FALSE (editorHasFocus (editor));

        // Taken after the click, so a change made by the click itself, such as Bypass toggling, is
        // not blamed on the keys.
        const auto before = allParameterValues (processor);
        juce::StringArray focusedAfter;
        for (const auto& key : keys)
        {
            peer->handleKeyPress (key);
            dispatchQueuedMessages();
            if (editorHasFocus (editor))
                focusedAfter.add (key.getTextDescription());
        }
        runMessageLoopFor (20);
        EXPECT_TRUE (focusedAfter.isEmpty()) << "a control has the keyboard after " << focusedAfter.joinIntoString (", ");
        const auto changed = changedParameters (processor, before);
        EXPECT_TRUE (changed.isEmpty()) << "keys changed " << changed.joinIntoString (", ");
    }
}
} // namespace QvEditorKeyboardTest
