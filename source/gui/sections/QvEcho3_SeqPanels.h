#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_ComboBoxAttachment.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/SelectorButtonGroup.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The six playing directions of one sequencer: ">", "<", "><1", "><2", "R1",
// "R2", bound to the step or the grid sequencer of a slot.
class StepSeq_DirButton : public SelectorButtonGroup
{
public:
    StepSeq_DirButton (juce::AudioProcessorValueTreeState&, int slotIndex, bool stepSequencer);

    void paint (juce::Graphics&) override;
    void resized() override;

    static const char* const seqDirTexts[6];
};

// Base of the two sequencer rows. The row takes every mouse event itself (its
// 16 controls ignore the mouse), so one press-and-drag edits many columns,
// and it lights the playing step with a translucent LED over each column.
class MultiSlider_MouseCover : public QvEcho3_GuiCommon
{
public:
    static constexpr int numSteps = 16;
    enum class MouseAction { hover, press, drag, release };

    explicit MultiSlider_MouseCover (juce::Value position);
    ~MultiSlider_MouseCover() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Every mouse event of the row, after lastMouseX and lastMouseY took its
    // position. Press and drag carry a held button (either one); the other
    // actions only move the pointer.
    virtual void handleMouseEvent (const juce::MouseEvent&, MouseAction) = 0;

    // The column under x: sixteenths of the whole width, the outer columns
    // beyond the edges.
    int columnAt (int x) const;

    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;
    // Shows the step the position holds now when the row missed a change
    // while it was hidden.
    void catchUpWithPosition();

    // A published position as an LED index; -1 (no LED) outside 0..15 and
    // before anything is published.
    static int stepFromPosition (const juce::Value&);

    int lastMouseX = 0, lastMouseY = 0;
    int currentStep = -1, previousStep = -1; // the LEDs start at the position published last
    juce::Value positionValue;
    const juce::Colour activeStepColour { 0x50ff8080 }, idleStepColour { 0x00000000 };

protected:
    void route (const juce::MouseEvent&, MouseAction);
    // Adds the LEDs after the columns, so each lies over its column.
    void addLeds();
    // Lays the 16 columns and their LEDs over the row's width.
    void layoutColumns (const std::array<juce::Component*, numSteps>&);

    QvCLAF_StepLedLabel ledLook;
    bool missedUpdate = false;

public:
    std::array<juce::Label, numSteps> stepLeds;
};

// The step sequencer's 16 bars, drawn with the mouse.
class StepSeq_MultiSlider : public MultiSlider_MouseCover
{
public:
    StepSeq_MultiSlider (juce::AudioProcessorValueTreeState&, juce::Value position, int slotIndex);
    ~StepSeq_MultiSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleMouseEvent (const juce::MouseEvent&, MouseAction) override;

    QvCLAF_FlatSlider barLook;
    std::array<juce::Slider, numSteps> stepSliders;
    std::array<std::unique_ptr<QvEcho3_SliderAttachment>, numSteps> stepAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeq_MultiSlider)
};

// The grid sequencer's 16 on/off cells: a press toggles the cell under the
// pointer, a drag gives every cell it passes the state the pressed one took.
class GridSeq_GridButton : public MultiSlider_MouseCover
{
public:
    GridSeq_GridButton (juce::AudioProcessorValueTreeState&, juce::Value position, int slotIndex);
    ~GridSeq_GridButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleMouseEvent (const juce::MouseEvent&, MouseAction) override;

    QvCLAF_GridButton cellLook;
    std::array<juce::TextButton, numSteps> cells;
    std::array<std::unique_ptr<QvEcho3_ButtonAttachment>, numSteps> cellAttachments;
    bool paintState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridSeq_GridButton)
};

// What the two sequencer views share: the direction selector and the speed
// and size menus in a row under the sequencer's row.
class SeqPanelBase : public QvEcho3_GuiCommon
{
public:
    ~SeqPanelBase() override;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    static const char* const seqSpeedMenuItems[20];
    static juce::String seqSizeMenuItem (int value); // "Size 2" .. "Size 16"

    QvCLAF_FlatMenu2 seqMenuLook;
    std::unique_ptr<StepSeq_DirButton> dirButton;
    juce::ComboBox speedMenu, sizeMenu;
    std::unique_ptr<QvEcho3_ComboBoxAttachment> speedAttachment, sizeAttachment;

protected:
    // A slot index other than 0 or 1 binds nothing.
    SeqPanelBase (juce::AudioProcessorValueTreeState&, int slotIndex, bool stepSequencer);
    // The row of selector and menus below a sequencer row that ends at rowEnd.
    void layoutBottomRow (int rowEnd);
    virtual MultiSlider_MouseCover* sequencerRow() = 0;
};

// The modulation slot's view while its source is the step sequencer.
class StepSeqPanel : public SeqPanelBase
{
public:
    StepSeqPanel (juce::AudioProcessorValueTreeState&, juce::Value position, int slotIndex);
    ~StepSeqPanel() override;

    void resized() override;

    std::unique_ptr<StepSeq_MultiSlider> stepDisplay;

private:
    MultiSlider_MouseCover* sequencerRow() override { return stepDisplay.get(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeqPanel)
};

// The modulation slot's view while its source is the grid sequencer.
class GridSeqPanel : public SeqPanelBase
{
public:
    GridSeqPanel (juce::AudioProcessorValueTreeState&, juce::Value position, int slotIndex);
    ~GridSeqPanel() override;

    void resized() override;

    QvCLAF_NumbBoxSlider numbBoxLook;
    std::unique_ptr<GridSeq_GridButton> gridDisplay;
    juce::Slider onValueKnob, offValueKnob;
    std::unique_ptr<QvEcho3_SliderAttachment> onValueAttachment, offValueAttachment;

private:
    MultiSlider_MouseCover* sequencerRow() override { return gridDisplay.get(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridSeqPanel)
};
