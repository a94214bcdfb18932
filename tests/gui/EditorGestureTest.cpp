/*
 * Drives the plug-in's own editor through clicks, menu picks, mouse events and bulk commands, and
 * judges the parameter callbacks the processor sends its listeners. A recorder attached to the
 * processor keeps those callbacks in order per parameter and reduces them to the ids written, the
 * broken gesture rules and a gesture count. The fixture builds processor and editor anew for each
 * test. The steps run in a fixed order: set up, let queued messages settle, attach or clear the
 * recorder, act, deliver what the act queued where it is asynchronous, then read the record.
 */
#include "gui/PluginEditor.h"
#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "gui/delay/QvEcho3_InputPanelMain.h"
#include "gui/delay/QvEcho3_PostFilterPanels.h"
#include "gui/delay/QvEcho3_SimpleDelayPanel.h"
#include "gui/sections/QvEcho3_LfoPanel.h"
#include "gui/sections/QvEcho3_ModPanelMain.h"
#include "gui/sections/QvEcho3_SeqPanels.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace QvEditorGestureTest
{
// What a host sees of the editor's writes: every value inside a begin/end
// gesture of its parameter, and no gesture without a value.
namespace
{
// Records from construction to destruction, so its scope is the recording window. Set-up done
// before it is declared leaves no trace, and it must not outlive the processor it refers to.
struct HostRecorder : juce::AudioProcessorListener
{
    // Just the order of events is kept, not the values written.
    enum class Kind { begin, value, end };

    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    // The map entry comes into being with a parameter's first event, which is what lets empty()
    // mean that nothing at all was sent.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events[index].push_back (Kind::value); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events[index].push_back (Kind::begin); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events[index].push_back (Kind::end); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // The parameters written, by identifier.
    std::set<juce::String> written() const
    {
        // A parameter that had a gesture but no value is left out, and repeated writes count once.
        std::set<juce::String> ids;
        for (const auto& [index, kinds] : events)
            for (auto k : kinds)
                if (k == Kind::value)
                    ids.insert (idOf (index));
        return ids;
    }

    // Every way the record breaks the rule, one text each.
    juce::StringArray faults() const
    {
        juce::StringArray out;
        for (const auto& [index, kinds] : events)
        {
            // The state starts afresh for each parameter, so gestures of different parameters may
            // overlap. Begin, value, end gives no fault; value, begin, end gives two: a value
            // outside a gesture, and a gesture without a value.
            bool open = false, valued = false;
            for (auto k : kinds)
            {
                // The checks come before the updates below, so each event is judged by the state
                // the earlier ones left.
                if (k == Kind::begin && open)
                    out.add (idOf (index) + ": gesture begun twice");
                if (k == Kind::value && ! open)
                    out.add (idOf (index) + ": value outside a gesture");
                if (k == Kind::end && ! open)
                    out.add (idOf (index) + ": gesture ended that was not begun");
                // Asking for an open gesture keeps an unmatched end from being reported a second
                // time here.
                if (k == Kind::end && open && ! valued)
                    out.add (idOf (index) + ": gesture without a value");
                // Clearing `valued` stops a value from an earlier gesture from counting for this
                // one.
                if (k == Kind::begin)
                    open = true, valued = false;
                if (k == Kind::value)
                    valued = true;
                if (k == Kind::end)
                    open = false;
            }
            // The record must be complete when this runs: an end still waiting in the message
            // queue would show up as a fault.
            if (open)
                out.add (idOf (index) + ": gesture left open");
        }
        return out;
    }

    // Counts begins alone; an end without a begin adds nothing.
    int numGestures() const
    {
        int n = 0;
        for (const auto& [index, kinds] : events)
            for (auto k : kinds)
                n += k == Kind::begin ? 1 : 0;
        return n;
    }

    // Stricter than written() being empty, since a bare begin or end also counts as an event.
    bool empty() const { return events.empty(); }
    void clear() { events.clear(); }

    // Falls back to the index as text when the parameter carries no identifier, so a fault can
    // still be reported.
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            return p->getParameterID();
        return juce::String (index);
    }

    juce::AudioProcessor& processor;
    std::map<int, std::vector<Kind>> events;
};

struct EditorGestures : ::testing::Test
{
    // The order of these members matters: each is initialised from the one before, and destruction
    // in reverse deletes the editor while its processor still exists.
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder { processor.createEditorIfNeeded() };
    Qvecho3AudioProcessorEditor& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);
    QvEcho3_GuiMain& gui = *editor.guiMain;

    // Lets whatever building the editor queued run before a test starts recording.
    EditorGestures() { runMessageLoopFor (20); }

    // The click's message, then what it set off (a group that writes from an
    // asynchronous update), however long each takes.
    static void deliverClick()
    {
        // triggerClick posts a message instead of calling the handler, so one round may deliver
        // the click and the next the update it queued; the third leaves room for one step more.
        for (int round = 0; round < 3; ++round)
            dispatchQueuedMessages();
    }

    // Takes the value in the parameter's own range and normalises it. It sends a value without a
    // gesture, so a recorder already attached logs it as a fault; callers clear the record
    // afterwards or attach the recorder later.
    void setPlain (const juce::String& id, float v)
    {
        auto* p = processor.valueTreeState->getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // The press position and time equal the event's own, so the distance dragged reads as zero. A
    // stroke is expressed by the changing positions of successive events.
    static juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, at, now, clicks, false };
    }
};

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
} // namespace

TEST_F (EditorGestures, EverySelectorClickWritesInsideGestures)
{
    auto& section = *gui.delaySection;
    auto& simple = dynamic_cast<SimpleDelayPanel&> (*section.enginePanels[0]);
    auto& fx = *gui.fxPanels[0];

    struct Click
    {
        const char* selector;
        juce::Button* button;
        const char* parameter;
    };
    // The clicks share one editor and run in this order, so each starts from the state the earlier
    // ones left.
    const Click clicks[] = {
        { "engine tab", &section.engineTab->getButton (2), "delay_enginetype" },
        { "time range", &simple.timeRangeTab->getButton (2), "simple_timerange" },
        { "filter type", &section.postFilterPanel->filterTypeSelector->getButton (2), "postfilter_filtertype" },
        { "LFO wave", &gui.modPanels[0]->lfoPanel->waveSelector->getButton (3), "mod_lfo1_wave" },
        { "effect type arrow", &fx.rightButton, "fxslot1_fxtype" },
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.selector);
        ASSERT_NE (processor.valueTreeState->getParameter (c.parameter), nullptr);
        // A new recorder for each click keeps one selector's events from hiding or excusing
        // another's.
        HostRecorder host (processor);
        c.button->triggerClick();
        deliverClick();
        EXPECT_EQ (host.written().count (c.parameter), 1u) << "the click wrote its parameter";
        EXPECT_TRUE (host.faults().isEmpty()) << host.faults().joinIntoString ("\n");
    }

    // A pick from the effect menu loads the type's knob and switch defaults,
    // each in a gesture of its own parameter.
    for (const int type : { 6, 20, 3 })
    {
        SCOPED_TRACE (type);
        HostRecorder host (processor);
        // Item ids are the type plus one, as a combo box keeps id 0 for no selection: type 6 is id
        // 7. The synchronous notification runs the listeners before the call returns, and
        // deliverClick then covers what they queued.
        fx.fxTypeMenu.setSelectedId (type + 1, juce::sendNotificationSync);
        deliverClick();
        const auto ids = host.written();
        EXPECT_EQ (ids.count ("fxslot1_fxtype"), 1u);
        EXPECT_GT (ids.size(), 1u) << "the type's defaults were loaded";
        EXPECT_TRUE (host.faults().isEmpty()) << host.faults().joinIntoString ("\n");
    }
}

TEST_F (EditorGestures, PressesThatChangeNothingSendNoGesture)
{
    auto& knob = gui.delaySection->inputPanel->driveKnob;
    // A fixed size makes (30, 39) the knob's centre whatever the editor's layout.
    knob.setBounds (0, 0, 60, 78);
    const juce::Point<float> centre (30.0f, 39.0f);
    // getDefaultValue is normalised while setPlain takes a plain value, hence the conversion.
    setPlain ("input_drive", processor.valueTreeState->getParameter ("input_drive")->convertFrom0to1 (
                                 processor.valueTreeState->getParameter ("input_drive")->getDefaultValue()));
    runMessageLoopFor (20);

    HostRecorder host (processor);
    knob.mouseDoubleClick (eventAt (knob, centre, leftButton, 2)); // already at its default
    for (const auto button : { leftButton, rightButton })
    {
        knob.mouseDown (eventAt (knob, centre, button));
        knob.mouseUp (eventAt (knob, centre, {}));
    }
    EXPECT_TRUE (host.empty()) << host.faults().joinIntoString ("\n");

    // Painting bars over values they already hold.
    setPlain ("mod_typemenu1", 2.0f);
    // This change was logged without a gesture; the clear after the first stroke removes it.
    runMessageLoopFor (20);
    auto& row = *gui.modPanels[0]->stepPanel->stepDisplay;
    row.setSize (400, 100);
    // One stroke at constant height: a press at x = 5, fifteen drags from 25 to 375, a release at
    // 395. Repeating it meets the same bars at the same level.
    const auto paint = [&]
    {
        row.mouseDown (eventAt (row, { 5.0f, 50.0f }, leftButton));
        for (float x = 25.0f; x < 400.0f; x += 25.0f)
            row.mouseDrag (eventAt (row, { x, 50.0f }, leftButton));
        row.mouseUp (eventAt (row, { 395.0f, 50.0f }, {}));
    };
    // The first stroke may write; the second finds its values in place and must send nothing, not
    // even a begin.
    paint();
    host.clear();
    paint();
    EXPECT_TRUE (host.empty()) << host.faults().joinIntoString ("\n");

    // A double-click away from the default is a whole gesture.
    setPlain ("input_drive", 0.8f);
    runMessageLoopFor (20);
    // Drops the ungestured 0.8 set above, which would otherwise count as a fault.
    host.clear();
    knob.mouseDoubleClick (eventAt (knob, centre, leftButton, 2));
    // Comparing the whole set also proves that no other parameter was written.
    EXPECT_EQ (host.written(), std::set<juce::String> { "input_drive" });
    EXPECT_TRUE (host.faults().isEmpty()) << host.faults().joinIntoString ("\n");
}

// The pointer moves on the display and its event goes the window's own path:
// the knob's hover check asks the display where the pointer is.
TEST_F (EditorGestures, ADisabledKnobShowsNoBubble)
{
    // DISPLAY is the X11 variable, so the test is also skipped on a desktop that does not set it.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    // The native window, and with it the peer fetched below, exists only once the editor is on the
    // desktop.
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoopFor (100);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    auto& fx = *gui.fxPanels[0];
    auto& knob = fx.fxKnobs[0];
    // A bubble is detected as one more visible child of the effect panel, whatever its class.
    const auto visibleChildren = [&]
    {
        int n = 0;
        for (auto* child : fx.getChildren())
            n += child->isVisible() ? 1 : 0;
        return n;
    };
    const auto pointerTo = [&] (juce::Point<int> inEditor)
    {
        // The display takes screen coordinates, the peer those of its own component, so the same
        // point is given in both forms.
        juce::Desktop::setMousePosition (editor.localPointToGlobal (inEditor));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inEditor.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        runMessageLoopFor (20);
    };
    // The most bubbles seen while the pointer rests on `over` for half a
    // second, moving a pixel now and then; it comes from away long enough
    // for the knob to show a bubble again (not within 250 ms of its last).
    const auto hover = [&] (juce::Component& over)
    {
        pointerTo ({ 2, 2 });
        runMessageLoopFor (300);
        // Taken while the pointer is away, so the panel's ordinary children cancel out of the
        // count.
        const int before = visibleChildren();
        const auto centre = editor.getLocalPoint (&over, over.getLocalBounds().getCentre());
        int most = 0;
        // Ten steps of 20 + 30 ms make the half second; the x offset alternates between 0 and 1.
        for (int step = 0; step < 10; ++step)
        {
            pointerTo (centre + juce::Point<int> (step % 2, 0));
            runMessageLoopFor (30);
            most = juce::jmax (most, visibleChildren() - before);
        }
        pointerTo ({ 2, 2 });
        return most;
    };

    setPlain ("fxslot1_fxtype", 6.0f); // Chorus
    runMessageLoopFor (30);
    ASSERT_TRUE (knob.isEnabled());
    // This proves that a bubble can be seen in this set-up; without it, the zero expected below
    // would also come from a hover that never reached the knob.
    ASSERT_EQ (hover (knob), 1) << "an enabled knob shows its bubble";

    setPlain ("fxslot1_fxtype", 0.0f); // None
    runMessageLoopFor (30);
    ASSERT_FALSE (knob.isEnabled());
    EXPECT_EQ (hover (knob), 0);
}

// Changes the user makes in one go reach the host as a control's edit does:
// each value inside a begin/end gesture of its parameter. A host's own restore
// is no edit and comes without gestures.
TEST_F (EditorGestures, BulkChangesComeInsideGesturesAndAHostRestoreWithout)
{
    processor.fixedRandomSeed = 7;
    // These buttons never join the editor; the component ID is what tells one from another when
    // they are handed to buttonClicked.
    const auto button = [] (const char* id)
    {
        auto b = std::make_shared<juce::TextButton>();
        b->setComponentID (id);
        return b;
    };
    const auto randomize = button ("rnd1"), undo = button ("undo"), redo = button ("redo");
    const auto presetFile = juce::File::createTempFile ("qvpreset");
    juce::MemoryBlock hostState;

    // `before` runs unrecorded and gives the action something to change; `gestures` selects which
    // of the two rules applies.
    struct Case
    {
        const char* what;
        std::function<void()> before, action;
        bool gestures;
    };
    // The cases share one processor and run in order. Undo needs a change to take back, and Redo
    // needs a change already undone.
    const Case cases[] = {
        { "Randomize", [] {}, [&] { editor.buttonClicked (randomize.get()); }, true },
        { "A/B switch", [&] { setPlain ("delayshared_feedback", 0.3f); },
          [&]
          {
              processor.timerCallback (Qvecho3AudioProcessor::loadGuardTimer);
              // Calling the handler directly does not flip the button as a real click would, so it
              // is flipped here, silently, to have the handler run once.
              gui.compareButton.setToggleState (! gui.compareButton.getToggleState(), juce::dontSendNotification);
              editor.buttonClicked (&gui.compareButton);
          }, true },
        { "Undo", [&] { processor.randomize (false); }, [&] { editor.buttonClicked (undo.get()); }, true },
        { "Redo", [&] { processor.randomize (false); editor.buttonClicked (undo.get()); },
          [&] { editor.buttonClicked (redo.get()); }, true },
        { "the shell's Undo, called by others", [&] { processor.randomize (false); }, [&] { processor.undo(); }, true },
        { "the shell's Redo, called by others", [&] { processor.randomize (false); processor.undo(); },
          [&] { processor.redo(); }, true },
        { "Initialize", [&] { processor.randomize (false); },
          [&] { editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuInitialize); }, true },
        { "preset load",
          [&]
          {
              processor.randomize (false);
              ASSERT_TRUE (processor.createStateXml().writeTo (presetFile));
              // Moves the parameters away from the saved state, so that loading it has values to
              // write.
              processor.randomize (true);
          },
          [&]
          {
              // The command carries a number and no path, so the list and the armed flag must be
              // in place before it is sent.
              editor.presetPaths = { presetFile.getFullPathName() };
              editor.presetLoadArmed = true;
              editor.handleMainMenuCommand (1);
          }, true },
        { "host restore",
          [&]
          {
              processor.randomize (false);
              processor.getStateInformation (hostState);
              // Without this second change the restore would meet the very state it was taken
              // from.
              processor.randomize (true);
          },
          [&] { processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.before();
        // Attached after `before`, whose ungestured writes would otherwise be judged with the
        // action's. No messages are dispatched before the checks, so the action must write before
        // it returns.
        HostRecorder host (processor);
        c.action();
        EXPECT_GT (host.written().size(), 0u) << "the action changed parameters";
        // A restore is judged by its gesture count, because each value it sends would be a fault
        // under the other rule.
        if (c.gestures)
            EXPECT_TRUE (host.faults().isEmpty()) << host.faults().joinIntoString ("\n");
        else
            EXPECT_EQ (host.numGestures(), 0);
    }
    presetFile.deleteFile();
}
} // namespace QvEditorGestureTest
