/*
 * Drives the step and grid sequencer rows, their menus and direction selectors with synthetic
 * input, then compares the result with the processor's parameters. Edits go from a mouse event or
 * menu choice through the widget to the parameter tree; host changes go the other way and are read
 * after a short run of the message loop. The lit position takes a separate path, a shared
 * juce::Value that the panels receive when they are built. Rows take zero-based slots, while
 * parameter ids count from 1, so slot 0 edits "mod_stepseq1_..." and slot 1 "mod_stepseq2_...".
 */
#include "gui/PluginEditor.h"
#include "gui/sections/QvEcho3_ModPanelMain.h"
#include "gui/sections/QvEcho3_SeqPanels.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ParameterWriteCounter.h"

#include <gtest/gtest.h>

namespace QvSeqPanelTest
{
namespace
{
// Each test gets a fresh processor, so parameter values do not leak from one test to the next.
// `tree` refers into `processor` and must stay declared after it.
struct SeqFixture : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = *processor.valueTreeState;

    juce::RangedAudioParameter& param (const juce::String& id) { return *tree.getParameter (id); }
    float plain (const juce::String& id) { return tree.getRawParameterValue (id)->load(); }
    // Takes a value in the parameter's own range and normalises it first, because the notifying
    // setter expects 0..1. Going through that setter means listeners hear of the change as they
    // would of a host's.
    void setPlain (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // A pointer event on the row, in its own pixels, with the given buttons held.
    static juce::MouseEvent eventAt (juce::Component& c, float x, float y, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, { x, y }, now, 1, false };
    }

    // Press at `from`, drag through `path`, release at its last point.
    static void dragAlong (MultiSlider_MouseCover& row, juce::Point<float> from,
                           const std::vector<juce::Point<float>>& path, juce::ModifierKeys button)
    {
        // The row's handlers are called directly, so no window or real pointer is needed. With an
        // empty path this is a plain click, released where it was pressed.
        row.mouseDown (eventAt (row, from.x, from.y, button));
        for (auto p : path)
            row.mouseDrag (eventAt (row, p.x, p.y, button));
        const auto end = path.empty() ? from : path.back();
        row.mouseUp (eventAt (row, end.x, end.y, {}));
    }

    // Index of the one lit LED, -1 when none is lit, or -2 when several are, so a position that
    // leaves its old LED on fails every comparison with a valid index.
    static int litLed (const MultiSlider_MouseCover& row)
    {
        int lit = -1, count = 0;
        for (int i = 0; i < 16; ++i)
            if (row.stepLeds[(size_t) i].findColour (juce::Label::backgroundColourId) == row.activeStepColour)
                lit = i, ++count;
        return count > 1 ? -2 : lit;
    }
};

// Counts the gestures begun on one parameter while it lives. It unregisters itself on destruction,
// so the parameter has to outlive it.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { starts += starting ? 1 : 0; }
    juce::AudioProcessorParameter& param;
    int starts = 0;
};

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
} // namespace

TEST_F (SeqFixture, BarsAreDrawnByEitherButtonOneCompleteEditPerEvent)
{
    for (const auto button : { leftButton, rightButton })
    {
        SCOPED_TRACE (button.isRightButtonDown() ? "right button" : "left button");
        // Starts well away from the 0.5 the drag should write, and undoes what the previous
        // button's pass left behind.
        for (int k = 1; k <= 16; ++k)
            setPlain ("mod_stepseq1_step" + juce::String (k), 0.9f);
        StepSeq_MultiSlider row (tree, juce::Value(), 0);
        row.setSize (400, 100);
        const auto& bar = row.stepSliders[0];
        const float mid = (float) bar.getY() + 0.5f * (float) bar.getHeight();

        std::vector<std::unique_ptr<GestureCounter>> gestures;
        for (int k = 1; k <= 16; ++k)
            gestures.push_back (std::make_unique<GestureCounter> (param ("mod_stepseq1_step" + juce::String (k))));

        // Press in the first sixteenth, drag past the right edge at mid height.
        std::vector<juce::Point<float>> path;
        // At 400 pixels a column is 25 wide, so the points 25, 50, ... 375 visit bars 2 to 16 once
        // each, after the press at 5 has set bar 1. The last two, 400 and 425, lie past the edge
        // and still belong to bar 16.
        for (float x = 25.0f; x <= 440.0f; x += 25.0f)
            path.push_back ({ x, mid });
        dragAlong (row, { 5.0f, mid }, path, button);
        for (int k = 1; k <= 16; ++k)
        {
            EXPECT_NEAR (plain ("mod_stepseq1_step" + juce::String (k)), 0.5f, 0.02f) << k;
            // At least one, not exactly one: bar 16 receives three drag events.
            EXPECT_GE (gestures[(size_t) k - 1]->starts, 1) << k;
            EXPECT_NEAR (row.stepSliders[(size_t) k - 1].getValue(), plain ("mod_stepseq1_step" + juce::String (k)), 1e-6);
        }

        // Above and below the row: full and empty; left of it edits bar 1.
        dragAlong (row, { -30.0f, -50.0f }, { { 430.0f, 500.0f } }, button);
        // The press at x -30 is clamped to bar 1 and, being above the row, to 1.0; the drag to
        // (430, 500) is clamped to bar 16 and 0.0.
        EXPECT_EQ (plain ("mod_stepseq1_step1"), 1.0f);
        EXPECT_EQ (plain ("mod_stepseq1_step16"), 0.0f);

        // Moving without a button, or a release over another bar, edits nothing.
        const float before = plain ("mod_stepseq1_step8");
        // 180 * 16 / 400 = 7.2, which is column 7, the bar of step8.
        row.mouseMove (eventAt (row, 180.0f, 5.0f, {}));
        row.mouseUp (eventAt (row, 180.0f, 5.0f, {}));
        EXPECT_EQ (plain ("mod_stepseq1_step8"), before);
    }
}

TEST_F (SeqFixture, ColumnsSplitTheWidthInSixteenthsAndBarsFollowTheLayout)
{
    StepSeq_MultiSlider row (tree, juce::Value(), 1);
    row.setSize (100, 50);
    struct Case { int x, column; };
    // The column is x * 16 / width, rounded down and held in 0..15. At width 100, x 6 gives 0.96
    // and column 0, 7 gives 1.12 and column 1, 93 gives 14.88 and column 14, and 94 gives 15.04
    // and column 15.
    for (const Case c : { Case { -20, 0 }, Case { 0, 0 }, Case { 6, 0 }, Case { 7, 1 }, Case { 50, 8 },
                          Case { 93, 14 }, Case { 94, 15 }, Case { 400, 15 } })
        EXPECT_EQ (row.columnAt (c.x), c.column) << c.x;

    for (int i = 0; i < 16; ++i)
    {
        // Bars have whole-pixel widths inside a 2 pixel margin: (100 - 4) / 16 = 6. Their edges
        // therefore differ slightly from the columns used for hits, which split the full 100
        // pixels: the last bar starts at 92, but column 15 only at 94.
        EXPECT_EQ (row.stepSliders[(size_t) i].getX(), 2 + 6 * i) << i;
        EXPECT_EQ (row.stepLeds[(size_t) i].getBounds(), row.stepSliders[(size_t) i].getBounds()) << i;
    }
    EXPECT_EQ (row.stepSliders[15].getRight(), 98);
    // Slot 1's bars are bound to the second sequencer.
    setPlain ("mod_stepseq2_step4", 0.25f);
    runMessageLoopFor (5);
    // 0.25 has an exact binary form, so no tolerance is needed.
    EXPECT_EQ (row.stepSliders[3].getValue(), 0.25);
}

TEST_F (SeqFixture, CellsToggleOnPressAndTakeThePressedStateAlongADrag)
{
    for (const auto button : { leftButton, rightButton })
    {
        SCOPED_TRACE (button.isRightButtonDown() ? "right button" : "left button");
        for (int k = 1; k <= 16; ++k)
            setPlain ("mod_gridseq1_step" + juce::String (k), 0.0f);
        GridSeq_GridButton row (tree, juce::Value(), 0);
        row.setSize (320, 40);
        const auto centre = [] (int cell) { return 20.0f * (float) (cell - 1) + 10.0f; };
        // The row as text, one character per cell, read from the parameters and not from the
        // buttons, so it shows what was really written.
        const auto onCells = [&]
        {
            juce::String s;
            for (int k = 1; k <= 16; ++k)
                s << (plain ("mod_gridseq1_step" + juce::String (k)) > 0.5f ? "x" : ".");
            return s;
        };

        // The press turns cell 3 from off to on, and that "on" is what the drag hands to cells 5
        // and 8.
        dragAlong (row, { centre (3), 20.0f }, { { centre (5), 20.0f }, { centre (8), 20.0f } }, button);
        EXPECT_EQ (onCells(), "..x.x..x........") << "cells jumped across keep their state";
        // Cell 5 is already on and stays on: a drag sets the pressed state and does not toggle
        // each cell it meets.
        dragAlong (row, { centre (4), 20.0f }, { { centre (5), 20.0f }, { centre (6), 20.0f }, { centre (7), 20.0f } }, button);
        EXPECT_EQ (onCells(), "..xxxxxx........");
        // Cell 5 was on, so this drag switches off. The varying heights have no effect, and x -40
        // counts as cell 1.
        dragAlong (row, { centre (5), 20.0f }, { { centre (4), 5.0f }, { centre (3), 35.0f }, { centre (2), 0.0f }, { -40.0f, 20.0f } }, button);
        EXPECT_EQ (onCells(), ".....xxx........");

        // A press toggles exactly one cell, twice back; beyond the right edge is cell 16.
        dragAlong (row, { 900.0f, 20.0f }, {}, button);
        EXPECT_EQ (onCells(), ".....xxx.......x");
        dragAlong (row, { 900.0f, 20.0f }, {}, button);
        row.mouseMove (eventAt (row, centre (1), 20.0f, {}));
        row.mouseUp (eventAt (row, centre (1), 20.0f, {}));
        EXPECT_EQ (onCells(), ".....xxx........");
    }

    // The second slot's cells are continuous: 0.3 from outside shows off, a click writes 1.
    GridSeq_GridButton second (tree, juce::Value(), 1);
    second.setSize (320, 40);
    setPlain ("mod_gridseq2_step2", 0.3f);
    runMessageLoopFor (5);
    EXPECT_FALSE (second.cells[1].getToggleState());
    // x 30 is in the second 20 pixel cell. As 0.3 is displayed as off, the toggle goes to on and
    // writes a full 1.
    dragAlong (second, { 30.0f, 20.0f }, {}, leftButton);
    EXPECT_EQ (plain ("mod_gridseq2_step2"), 1.0f);
}

TEST_F (SeqFixture, SpeedAndSizeMenusMapItemsToValuesBothWays)
{
    StepSeqPanel step (tree, juce::Value(), 0);
    GridSeqPanel grid (tree, juce::Value(), 1);
    struct Case { juce::ComboBox& menu; const char* id; const char* text; float value; };
    const Case cases[] = {
        { step.speedMenu, "mod_stepseq1_spd", "1/16", 7 },    { step.speedMenu, "mod_stepseq1_spd", "1/128", 0 },
        { step.speedMenu, "mod_stepseq1_spd", "1/1", 19 },    { step.sizeMenu, "mod_stepseq1_size", "Size 16", 14 },
        { step.sizeMenu, "mod_stepseq1_size", "Size 2", 0 },  { grid.speedMenu, "mod_gridseq2_spd", "1/8D", 12 },
        { grid.sizeMenu, "mod_gridseq2_size", "Size 9", 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Moves the parameter off the value under test first. A ComboBox sends no notification
        // when the chosen item is already selected, so the selection has to be a real change.
        setPlain (c.id, c.value == 0 ? 1.0f : 0.0f);
        runMessageLoopFor (5);
        int index = -1;
        for (int i = 0; i < c.menu.getNumItems(); ++i)
            if (c.menu.getItemText (i) == c.text)
                index = i;
        // Stops here if the text is missing, since index -1 would clear the selection instead of
        // choosing an item.
        ASSERT_GE (index, 0);
        c.menu.setSelectedItemIndex (index, juce::sendNotificationSync);
        EXPECT_EQ (plain (c.id), c.value);

        // Now the other direction: leave the value, check that the menu has followed, then return
        // to it from the host side.
        setPlain (c.id, c.value == 0 ? 1.0f : 0.0f);
        runMessageLoopFor (5);
        EXPECT_NE (c.menu.getText(), c.text);
        setPlain (c.id, c.value);
        runMessageLoopFor (5);
        EXPECT_EQ (c.menu.getText(), c.text) << "a host change moves the selection";
    }
    EXPECT_EQ (step.speedMenu.getNumItems(), 20);
    // Sizes 2 to 16 make 15 items, with a stored value of size - 2: "Size 9" is 7.
    EXPECT_EQ (step.sizeMenu.getNumItems(), 15);
}

TEST_F (SeqFixture, DirectionClickWritesOnceAndAnOutsideChangeOnlyLights)
{
    StepSeqPanel step (tree, juce::Value(), 1);
    GridSeqPanel grid (tree, juce::Value(), 0);
    step.setSize (300, 150);
    grid.setSize (300, 150);
    // Joins the texts of all lit buttons, so two lit at once, or none, cannot equal a single
    // expected label.
    const auto lit = [] (StepSeq_DirButton& d)
    {
        juce::String texts;
        for (int i = 0; i < d.getNumButtons(); ++i)
            if (d.getButton (i).getToggleState())
                texts << d.getButton (i).getButtonText();
        return texts;
    };

    ParameterWriteCounter stepWrites (param ("mod_stepseq2_dir"));
    // triggerClick only posts a message; the click happens while the loop runs below.
    step.dirButton->getButton (0).triggerClick(); // already lit
    runMessageLoopFor (30);
    EXPECT_TRUE (stepWrites.writes.empty());
    step.dirButton->getButton (5).triggerClick();
    runMessageLoopFor (30);
    EXPECT_EQ (stepWrites.writes, std::vector<float> { 5.0f });
    EXPECT_EQ (lit (*step.dirButton), "R2");
    EXPECT_EQ (plain ("mod_gridseq1_dir"), 0.0f) << "each selector edits its own sequencer";

    ParameterWriteCounter gridWrites (param ("mod_gridseq1_dir"));
    // The counter also records this write itself. A second entry would mean that the selector
    // wrote back the value it had just been told.
    setPlain ("mod_gridseq1_dir", 2.0f);
    runMessageLoopFor (100);
    EXPECT_EQ (gridWrites.writes, std::vector<float> { 2.0f }) << "only the outside change";
    EXPECT_EQ (lit (*grid.dirButton), "><1");

    // A sixth of the width each; the remainder stays empty at the right.
    EXPECT_EQ (step.dirButton->getButton (5).getRight(), 6 * (step.dirButton->getWidth() / 6));
}

TEST_F (SeqFixture, LedsStartUnlitAndLightOnlyPositionsOfTheRow)
{
    // Copies of a juce::Value share one source, so assigning to this one reaches the panel built
    // from it.
    juce::Value position;
    StepSeqPanel panel (tree, position, 0);
    panel.setSize (300, 150);
    auto& row = *panel.stepDisplay;
    EXPECT_EQ (litLed (row), -1);

    struct Case { juce::var position; int lit; };
    // The cases run in sequence on one row, so 16 after 5 and -1 after 3 also check that an
    // out-of-range position puts out the LED lit before. Fractions are cut, 15.5 to 15, and text
    // that is no number counts as 0.
    const Case cases[] = { { 0, 0 }, { 5, 5 }, { 16, -1 }, { 3, 3 }, { -1, -1 }, { "nan", 0 },
                           { 15, 15 }, { 1.0e300, -1 }, { 15.5, 15 } };
    for (const auto& c : cases)
    {
        position = c.position;
        // Called by hand because the row is not on screen here, and the update would otherwise be
        // held back.
        row.handleAsyncUpdate();
        EXPECT_EQ (litLed (row), c.lit) << c.position.toString();
    }

    // Off screen the row is never showing: a change waits until the view is shown again.
    position = 7;
    runMessageLoopFor (5);
    // Still the LED of the last case above, 15.5; position 7 has not been taken up yet.
    EXPECT_EQ (litLed (row), 15);
    panel.setVisible (false);
    panel.setVisible (true);
    runMessageLoopFor (5);
    EXPECT_EQ (litLed (row), 7);
    panel.setVisible (false);
    panel.setVisible (true);
    runMessageLoopFor (5);
    EXPECT_EQ (litLed (row), 7);

    // The grid row lights the same way from its own position.
    juce::Value gridPosition;
    GridSeqPanel grid (tree, gridPosition, 0);
    auto& cells = *grid.gridDisplay;
    EXPECT_EQ (litLed (cells), -1);
    gridPosition = 0;
    cells.handleAsyncUpdate();
    EXPECT_EQ (litLed (cells), 0);
}

// An editor opened while the transport stands still gets no new position; it
// shows the step published last.
TEST_F (SeqFixture, AReopenedViewLightsThePublishedStep)
{
    struct Case { int mod; float type; int step; };
    for (const auto& c : { Case { 0, 2.0f, 5 }, Case { 1, 3.0f, 11 } })
    {
        SCOPED_TRACE (c.mod);
        setPlain ("mod_typemenu" + juce::String (c.mod + 1), c.type);
        // Published before any editor exists, so the view can only learn the step from the stored
        // value.
        auto position = modDisplayValue (processor.getEngineDisplays(), c.mod,
                                         c.type == 2.0f ? QvModDisplay::stepPosition : QvModDisplay::gridPosition);
        position = c.step;

        // Owned by the loop body, so the editor is gone before the next case creates its own.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& mod = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor).guiMain->modPanels[(size_t) c.mod];
        // The two displays are different classes, so one branch is cast to the shared base to give
        // the conditional a common type.
        MultiSlider_MouseCover& row = c.type == 2.0f ? static_cast<MultiSlider_MouseCover&> (*mod.stepPanel->stepDisplay)
                                                     : *mod.gridPanel->gridDisplay;
        // Read without running the message loop: the LED must be lit by the time the editor has
        // been created.
        EXPECT_EQ (litLed (row), c.step);
    }
}
} // namespace QvSeqPanelTest
