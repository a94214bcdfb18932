/*
 * Builds and runs the editor views of the step and grid sequencers: a row of 16 columns with a
 * direction selector and two menus below it. Mouse events enter at the row, are stored as a
 * position and passed to the derived class, which edits the bar or cell under the pointer;
 * attachments tie those controls to the plugin's parameters. In the other direction, a published
 * position arrives through a shared juce::Value, is handed to an asynchronous update and moves the
 * lit LED. A hidden row only notes that it missed a change, and its panel makes it catch up when
 * shown again. Attachments and looks are released in the destructors before the controls they
 * serve.
 */
#include "gui/sections/QvEcho3_SeqPanels.h"

#include "gui/sections/QvEcho3_SectionHelpers.h"

using qvsection::roundOf;
using qvsection::truncOf;

namespace
{
// Guards the building of parameter IDs, so for any other slot index the controls exist and are
// laid out but get no attachment.
bool bindsParameters (int slotIndex) { return slotIndex == 0 || slotIndex == 1; }

// "mod_stepseq1_", "mod_gridseq2_" and the like.
juce::String sequencerPrefix (int slotIndex, bool stepSequencer)
{
    // The index counts from zero and the IDs from one, so slot 1 with the grid sequencer gives
    // "mod_gridseq2_". Callers append the rest, such as "dir", "spd" or "step16", and the result
    // has to match the parameter's ID exactly.
    return juce::String (stepSequencer ? "mod_stepseq" : "mod_gridseq") + juce::String (slotIndex + 1) + "_";
}

SelectorButtonGroup::Setup directionSetup (int slotIndex, bool stepSequencer)
{
    SelectorButtonGroup::Setup s;
    s.parameterID = bindsParameters (slotIndex) ? sequencerPrefix (slotIndex, stepSequencer) + "dir" : juce::String();
    for (auto* text : StepSeq_DirButton::seqDirTexts)
        s.captions.add (text);
    // JUCE applies a radio group among the children of one parent, so using the same number in
    // several selectors does not link them to each other.
    s.radioGroup = 1000;
    s.sliderName = "Seq Dir";
    // The look draws only the text: a lit direction shows as bright text.
    s.buttonOn = juce::Colour (0x0012876f);
    s.buttonOff = juce::Colour (0x00252525);
    s.textOn = juce::Colour (0xff35e3c1);
    s.textOff = juce::Colour (0xff454545);
    return s;
}
} // namespace

//==============================================================================
const char* const StepSeq_DirButton::seqDirTexts[6] = { ">", "<", "><1", "><2", "R1", "R2" };

// The look is handed to the base as a unique_ptr, so its ownership leaves this constructor. The
// setup comes from a free function because the base needs it before any part of this class exists.
StepSeq_DirButton::StepSeq_DirButton (juce::AudioProcessorValueTreeState& state, int slotIndex, bool stepSequencer)
    : SelectorButtonGroup (state, std::make_unique<QvEcho3_CLAF_DelayModeButton>(),
                           directionSetup (slotIndex, stepSequencer))
{
}

void StepSeq_DirButton::paint (juce::Graphics& g)
{
    // The square fill has to come first: it is what shows in the four corners that the rounded
    // rectangle leaves uncovered.
    g.fillAll (guiPalette[3]);
    g.setColour (guiPalette[37]);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void StepSeq_DirButton::resized()
{
    // All six buttons get the same whole-pixel width and start at multiples of it, so they never
    // overlap. With b at 20, the last one starts at 100 and ends at 120, and any pixels beyond
    // that stay empty.
    const int b = truncOf (0.16666667f, getWidth());
    for (int i = 0; i < getNumButtons(); ++i)
        getButton (i).setBounds (i * b, 0, b, getHeight());
}

//==============================================================================
MultiSlider_MouseCover::MultiSlider_MouseCover (juce::Value position)
{
    // referTo makes this Value share the caller's source, so later changes to it reach
    // valueChanged. Linking before the listener is added means the link itself causes no callback
    // during construction.
    positionValue.referTo (position);
    positionValue.addListener (this);
}

MultiSlider_MouseCover::~MultiSlider_MouseCover()
{
    // An update still queued would otherwise be delivered to an object that is going away. The
    // labels then let go of ledLook while it still exists.
    cancelPendingUpdate();
    positionValue.removeListener (this);
    for (auto& led : stepLeds)
        led.setLookAndFeel (nullptr);
}

// Called at the end of each derived constructor and not from this class's own, which runs before
// the columns exist. The z-order follows the order of adding, so columns added later would cover
// the LEDs.
void MultiSlider_MouseCover::addLeds()
{
    for (auto& led : stepLeds)
    {
        // Without this the labels, lying on top, would take the clicks meant for the row.
        led.setInterceptsMouseClicks (false, false);
        led.setLookAndFeel (&ledLook);
        led.setColour (juce::Label::backgroundColourId, idleStepColour);
        addAndMakeVisible (led);
    }

    // A view opened while the transport stands still gets no new position:
    // the step published last is the one that plays.
    currentStep = stepFromPosition (positionValue);
    // The LED has to be lit together with setting currentStep: handleAsyncUpdate returns early
    // when the step is unchanged, so it would leave this one dark.
    if (juce::isPositiveAndBelow (currentStep, numSteps))
        stepLeds[(size_t) currentStep].setColour (juce::Label::backgroundColourId, activeStepColour);
}

// Centres 16 equal columns and keeps at least one pixel free on either side; the last column
// absorbs the shortfall. With W 330 and colW 20, off is 4, the columns start at 5 and the last
// spans 305 to 325. With W 320 and colW 20, off is 0, the columns start at 1 and the last spans
// 301 to 319, 18 pixels wide.
void MultiSlider_MouseCover::layoutColumns (const std::array<juce::Component*, numSteps>& columns)
{
    const int W = getWidth(), H = getHeight();
    const int colW = truncOf (0.0625f, W), m = roundOf (0.02f, H), h = juce::jmax (0, H - 2 * m);
    const int off = juce::jmax (0, truncOf (0.5f, W - numSteps * colW - 2));
    const int lastRight = W - off - 1;
    int x = off + 1;
    for (int i = 0; i < numSteps; ++i)
    {
        if (i > 0)
            x += colW;
        const bool last = i == numSteps - 1;
        // On a very narrow row x could pass the right limit; capping it, and the width at zero,
        // keeps the last rectangle from going negative.
        if (last)
            x = juce::jmin (x, lastRight);
        const juce::Rectangle<int> r (x, m, last ? juce::jmax (0, lastRight - x) : colW, h);
        columns[(size_t) i]->setBounds (r);
        stepLeds[(size_t) i].setBounds (r);
    }
}

// A drag goes on reporting positions after the pointer has left the row, so x may be negative or
// beyond the width; the result is a valid index in every case. With a width of 320, x = 100 gives
// 0.3125 * 16 = 5, x = -40 gives 0 and x = 400 gives 15.
int MultiSlider_MouseCover::columnAt (int x) const
{
    const int w = getWidth();
    if (w <= 0)
        return 0;
    const float f = (float) x / (float) w;
    if (! (f >= 1.0f / 16.0f))
        return 0;
    if (f >= 15.0f / 16.0f)
        return numSteps - 1;
    return juce::jlimit (0, numSteps - 1, (int) (f * 16.0f));
}

// The derived handlers read the stored position and not the event, so it must be stored before
// they are called. It is relative to the row, because no child takes the mouse.
void MultiSlider_MouseCover::route (const juce::MouseEvent& e, MouseAction action)
{
    lastMouseX = e.x;
    lastMouseY = e.y;
    handleMouseEvent (e, action);
}

void MultiSlider_MouseCover::mouseMove (const juce::MouseEvent& e) { route (e, MouseAction::hover); }
void MultiSlider_MouseCover::mouseEnter (const juce::MouseEvent& e) { route (e, MouseAction::hover); }
void MultiSlider_MouseCover::mouseExit (const juce::MouseEvent& e) { route (e, MouseAction::hover); }
void MultiSlider_MouseCover::mouseDown (const juce::MouseEvent& e) { route (e, MouseAction::press); }
void MultiSlider_MouseCover::mouseDrag (const juce::MouseEvent& e) { route (e, MouseAction::drag); }
void MultiSlider_MouseCover::mouseUp (const juce::MouseEvent& e) { route (e, MouseAction::release); }

int MultiSlider_MouseCover::stepFromPosition (const juce::Value& v)
{
    // Nothing published yet.
    if (v.getValue().isVoid())
        return -1;
    // The range is tested before the cast, so 15.9 becomes 15 while 16.0 and -0.5 become -1. A NaN
    // fails the comparison and gives -1 too.
    const double x = qvsection::readDisplayNumber (v);
    return x >= 0.0 && x < (double) numSteps ? (int) x : -1;
}

void MultiSlider_MouseCover::valueChanged (juce::Value&)
{
    // A hidden row stays as it is; showing it again catches up.
    if (! isShowing())
    {
        missedUpdate = true;
        return;
    }
    // Changes that come in before the update is delivered collapse into one, which then reads the
    // newest position.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

// Called by the panel when it becomes visible. The flag is cleared in handleAsyncUpdate and not
// here, so it stays set until the LEDs have really been brought up to date.
void MultiSlider_MouseCover::catchUpWithPosition()
{
    if (! missedUpdate)
        return;
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void MultiSlider_MouseCover::handleAsyncUpdate()
{
    missedUpdate = false;
    // Reads the position afresh, so steps passed since the trigger are skipped. Going from 3 to 6
    // turns LED 3 off and LED 6 on; going from 3 to -1 only turns LED 3 off, as the index checks
    // below leave out -1.
    const int step = stepFromPosition (positionValue);
    if (step == currentStep)
        return;
    previousStep = currentStep;
    currentStep = step;
    // Only the two LEDs concerned change, and each repaints just its own area.
    if (juce::isPositiveAndBelow (previousStep, numSteps))
        stepLeds[(size_t) previousStep].setColour (juce::Label::backgroundColourId, idleStepColour);
    if (juce::isPositiveAndBelow (currentStep, numSteps))
        stepLeds[(size_t) currentStep].setColour (juce::Label::backgroundColourId, activeStepColour);
}

//==============================================================================
StepSeq_MultiSlider::StepSeq_MultiSlider (juce::AudioProcessorValueTreeState& state, juce::Value position,
                                          int slotIndex)
    : MultiSlider_MouseCover (position)
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto& bar = stepSliders[(size_t) i];
        bar.setLookAndFeel (&barLook);
        bar.setSliderStyle (juce::Slider::LinearBarVertical);
        bar.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        // The bars are display only as far as the mouse goes: clicks fall through to the row,
        // which sets their values in handleMouseEvent.
        bar.setInterceptsMouseClicks (false, false);
        // Every fourth bar is bright, so the beats read at a glance.
        const juce::Colour colour (i % 4 == 0 ? 0xff78edd5 : 0xff0c5a4a);
        bar.setColour (juce::Slider::trackColourId, colour);
        bar.setColour (juce::Slider::thumbColourId, colour);
        bar.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff000000));
        bar.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
        addAndMakeVisible (bar);
        // The IDs run from "step1" to "step16" after the prefix. For an unbound slot the pointers
        // stay null and the bars can still be moved, without a parameter behind them.
        if (bindsParameters (slotIndex))
            stepAttachments[(size_t) i] = std::make_unique<QvEcho3_SliderAttachment> (
                state, sequencerPrefix (slotIndex, true) + "step" + juce::String (i + 1), bar);
    }
    addLeds();
    // JUCE draws nothing behind an opaque component, so paint has to cover the whole area, which
    // its fillAll does.
    setOpaque (true);
}

StepSeq_MultiSlider::~StepSeq_MultiSlider()
{
    // The attachments were given references to the bars, so they go first, while the bars are
    // intact.
    for (auto& a : stepAttachments)
        a.reset();
    for (auto& bar : stepSliders)
        bar.setLookAndFeel (nullptr);
}

void StepSeq_MultiSlider::handleMouseEvent (const juce::MouseEvent&, MouseAction action)
{
    if (action != MouseAction::press && action != MouseAction::drag)
        return;

    // Each event with a button held is one complete edit of the bar under the
    // pointer, whichever button it is; a bar that a fast drag jumps across
    // keeps its value. The bar's top meets the pointer.
    auto& bar = stepSliders[(size_t) columnAt (lastMouseX)];
    // A row without height has nothing to edit, and the division below would be by zero.
    if (bar.getHeight() <= 0)
        return;
    // Screen y grows downwards, hence the subtraction from one. For a bar at y 4 with height 100,
    // a pointer at 29 gives 1 - 25 / 100 = 0.75. Positions above or below the bar fall outside
    // 0..1 and are clamped to its ends.
    const double proportion = 1.0 - (double) (lastMouseY - bar.getY()) / (double) bar.getHeight();
    // Sends the drag start now and the drag end when it leaves scope. The synchronous notification
    // keeps the value change between the two; an asynchronous one would arrive after the drag end.
    const juce::Slider::ScopedDragNotification gesture (bar);
    bar.setValue (bar.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)), juce::sendNotificationSync);
}

void StepSeq_MultiSlider::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2f2f2f));
    g.setColour (juce::Colour (0xff151515));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}

void StepSeq_MultiSlider::resized()
{
    // layoutColumns takes plain component pointers, so the bars here and the cells of the grid
    // share one layout.
    std::array<juce::Component*, numSteps> columns {};
    for (int i = 0; i < numSteps; ++i)
        columns[(size_t) i] = &stepSliders[(size_t) i];
    layoutColumns (columns);
}

//==============================================================================
GridSeq_GridButton::GridSeq_GridButton (juce::AudioProcessorValueTreeState& state, juce::Value position,
                                        int slotIndex)
    : MultiSlider_MouseCover (position)
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto& cell = cells[(size_t) i];
        cell.setButtonText (juce::String (i + 1));
        cell.setLookAndFeel (&cellLook);
        cell.setClickingTogglesState (true);
        cell.setInterceptsMouseClicks (false, false);
        // Cells 1, 5, 9 and 13 carry the brighter numbers.
        const bool marked = i % 4 == 0;
        qvsection::setButtonColours (cell, 0xff78edd5, 0xff181818, marked ? 0xffcccccc : 0xff808080,
                                     marked ? 0x80cccccc : 0x00cccccc);
        addAndMakeVisible (cell);
        if (bindsParameters (slotIndex))
            cellAttachments[(size_t) i] = std::make_unique<QvEcho3_ButtonAttachment> (
                state, sequencerPrefix (slotIndex, false) + "step" + juce::String (i + 1), cell);
    }
    addLeds();
    setOpaque (true);
}

GridSeq_GridButton::~GridSeq_GridButton()
{
    for (auto& a : cellAttachments)
        a.reset();
    for (auto& cell : cells)
        cell.setLookAndFeel (nullptr);
}

// Pressing cell 3 while it is off turns it on and sets paintState to true; dragging on over cell
// 4, already on, leaves it alone, and cell 5, off, is switched on. Hover and release change
// nothing.
void GridSeq_GridButton::handleMouseEvent (const juce::MouseEvent&, MouseAction action)
{
    auto& cell = cells[(size_t) columnAt (lastMouseX)];
    if (action == MouseAction::press)
    {
        cell.setToggleState (! cell.getToggleState(), juce::sendNotification);
        // Drags compare against this state rather than toggling, so several drag events within one
        // cell do not flip it back and forth or send repeated notifications.
        paintState = cell.getToggleState();
    }
    else if (action == MouseAction::drag && cell.getToggleState() != paintState)
    {
        cell.setToggleState (paintState, juce::sendNotification);
    }
}

void GridSeq_GridButton::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2f2f2f));
}

void GridSeq_GridButton::resized()
{
    std::array<juce::Component*, numSteps> columns {};
    for (int i = 0; i < numSteps; ++i)
        columns[(size_t) i] = &cells[(size_t) i];
    layoutColumns (columns);
}

//==============================================================================
const char* const SeqPanelBase::seqSpeedMenuItems[20] = { "1/128", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D",
                                                          "1/16",  "1/8T", "1/16D", "1/8",   "1/4T", "1/8D",  "1/4",
                                                          "1/2T",  "1/4D", "1/2",   "1/1T",  "1/2D", "1/1" };

juce::String SeqPanelBase::seqSizeMenuItem (int value)
{
    return "Size " + juce::String (value + 2);
}

SeqPanelBase::SeqPanelBase (juce::AudioProcessorValueTreeState& state, int slotIndex, bool stepSequencer)
{
    dirButton = std::make_unique<StepSeq_DirButton> (state, slotIndex, stepSequencer);
    addAndMakeVisible (*dirButton);

    seqMenuLook.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff323232));
    seqMenuLook.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffaaaaaa));
    seqMenuLook.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffeeeeee));
    seqMenuLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff181818));
    for (auto* menu : { &speedMenu, &sizeMenu })
    {
        menu->setLookAndFeel (&seqMenuLook);
        menu->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff151515));
        menu->setColour (juce::ComboBox::textColourId, juce::Colour (0xff35e3c1));
        menu->setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff757575));
        addAndMakeVisible (*menu);
    }
    // Item IDs start at 1 because a juce::ComboBox reserves 0 for "nothing selected". Index 7,
    // "1/16", therefore has ID 8.
    for (int v = 0; v < 20; ++v)
        speedMenu.addItem (seqSpeedMenuItems[v], v + 1);
    // Here the ID, the index and the size all differ: index 0 is "Size 2" with ID 1, and index 14
    // is "Size 16" with ID 15.
    for (int v = 0; v < 15; ++v)
        sizeMenu.addItem (seqSizeMenuItem (v), v + 1);

    // Both menus are filled by now, so the attachments find every item in place.
    if (bindsParameters (slotIndex))
    {
        const auto prefix = sequencerPrefix (slotIndex, stepSequencer);
        speedAttachment = std::make_unique<QvEcho3_ComboBoxAttachment> (state, prefix + "spd", speedMenu);
        sizeAttachment = std::make_unique<QvEcho3_ComboBoxAttachment> (state, prefix + "size", sizeMenu);
    }
    setOpaque (true);
}

SeqPanelBase::~SeqPanelBase()
{
    // The attachments leave before the menus they were given, and the menus drop seqMenuLook
    // before it is destroyed.
    sizeAttachment.reset();
    speedAttachment.reset();
    sizeMenu.setLookAndFeel (nullptr);
    speedMenu.setLookAndFeel (nullptr);
}

void SeqPanelBase::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2f2f2f));
}

void SeqPanelBase::visibilityChanged()
{
    // The row is made in the derived constructor and reset in the derived destructor, so the
    // pointer can be null outside that span.
    if (isVisible())
        if (auto* row = sequencerRow())
            row->catchUpWithPosition();
}

void SeqPanelBase::layoutBottomRow (int rowEnd)
{
    const int W = getWidth(), H = getHeight();
    const int gap = juce::jmax (1, roundOf (0.032f, H)), bottom = roundOf (0.96f, H);
    // Capping rowTop at bottom keeps rowH from going negative. With rowEnd 144, gap 6 and bottom
    // 192, the row starts at 150 and is 42 high.
    const int rowTop = juce::jmin (rowEnd + gap, bottom), rowH = bottom - rowTop;

    // The selector spans from a to b, and a is capped at b so its width cannot be negative. The
    // menus are placed to the right of b.
    const int b = roundOf (0.51f, W), a = juce::jmin (roundOf (0.02f, W), b);
    dirButton->setBounds (a, rowTop, b - a, rowH);

    const int menuW = roundOf (0.2f, W), menuH = truncOf (0.8f, rowH);
    // Centres the menus on the selector's height: with rowTop 150, rowH 42 and menuH 33 this is
    // 150 + 21 - 16 = 155.
    const int menuY = rowTop + rowH / 2 - menuH / 2;
    const int speedX = b + juce::jmax (1, roundOf (0.035f, W));
    speedMenu.setBounds (speedX, menuY, menuW, menuH);
    sizeMenu.setBounds (speedX + menuW + juce::jmax (1, roundOf (0.025f, W)), menuY, menuW, menuH);
}

//==============================================================================
StepSeqPanel::StepSeqPanel (juce::AudioProcessorValueTreeState& state, juce::Value position, int slotIndex)
    : SeqPanelBase (state, slotIndex, true)
{
    stepDisplay = std::make_unique<StepSeq_MultiSlider> (state, position, slotIndex);
    addAndMakeVisible (*stepDisplay);
}

StepSeqPanel::~StepSeqPanel()
{
    stepDisplay.reset();
}

void StepSeqPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int m = roundOf (0.02f, W), top = roundOf (0.09f, H), h = roundOf (0.63f, H);
    stepDisplay->setBounds (m, top, juce::jmax (0, W - 2 * m), h);
    // The bottom row is placed from where the bars end, so both have to use the same top and h.
    layoutBottomRow (top + h);
}

//==============================================================================
GridSeqPanel::GridSeqPanel (juce::AudioProcessorValueTreeState& state, juce::Value position, int slotIndex)
    : SeqPanelBase (state, slotIndex, false)
{
    gridDisplay = std::make_unique<GridSeq_GridButton> (state, position, slotIndex);
    addAndMakeVisible (*gridDisplay);

    qvsection::setUpNumberBox (onValueKnob, "On Value ", numbBoxLook, 0xff151515);
    qvsection::setUpNumberBox (offValueKnob, "Off Value ", numbBoxLook, 0xff151515);
    addAndMakeVisible (onValueKnob);
    addAndMakeVisible (offValueKnob);
    if (bindsParameters (slotIndex))
    {
        const auto prefix = sequencerPrefix (slotIndex, false);
        onValueAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, prefix + "onval", onValueKnob);
        offValueAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, prefix + "offval", offValueKnob);
    }
}

GridSeqPanel::~GridSeqPanel()
{
    // Same order as in the base: attachments first, then the look, which is a member of this panel
    // and must outlive its use by the boxes.
    offValueAttachment.reset();
    onValueAttachment.reset();
    offValueKnob.setLookAndFeel (nullptr);
    onValueKnob.setLookAndFeel (nullptr);
    gridDisplay.reset();
}

void GridSeqPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int m = roundOf (0.02f, W), inner = juce::jmax (0, W - 2 * m);
    const int knobW = truncOf (0.463f, inner), knobH = roundOf (0.18f, H), top = roundOf (0.09f, H);
    onValueKnob.setBounds (m, top, knobW, knobH);
    // Aligned to the right edge of the inner width, so the space that the two boxes leave lies
    // between them: with inner 200 and knobW 92 it is 16 pixels.
    offValueKnob.setBounds (m + inner - knobW, top, knobW, knobH);

    // The top b pixels of the area make room for the value boxes and the grid gets the rest, never
    // less than zero. The area still ends at top + a, computed with the same ratios as in
    // StepSeqPanel, so the selector and menus stay in place when the view switches between the two
    // sequencers.
    const int a = roundOf (0.63f, H), b = juce::jmin (roundOf (0.24f, H), a);
    gridDisplay->setBounds (m, top + b, inner, a - b);
    layoutBottomRow (top + a);
}
