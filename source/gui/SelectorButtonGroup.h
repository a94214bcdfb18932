#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// A row (or grid) of latching buttons, exactly one lit, over a hidden slider
// bound to a stepped parameter. The slider holds the selected index; the
// buttons are its face.
//
// Following the parameter only lights a button (no notification) and tells
// the owner's listener directly; it never writes. A simulated click would
// write the old and then the new index, and a second outside change arriving
// in between would have that stale index written back over the host's value.
class SelectorButtonGroup : public QvEcho3_GuiCommon
{
public:
    // How a click is mapped to an index, and how the group follows.
    enum class Variant
    {
        buttonText,          // the caption names the item
        componentName,       // the component name names the item, so captions may vary
        componentIdReversed, // componentID "0".."N-1" at position p stands for index N-1-p
        toggleScan,          // the first lit button gives the index
        deferredToggleScan   // as toggleScan, after an asynchronous update; the owner follows
    };

    struct Setup
    {
        juce::String parameterID;
        juce::StringArray captions;        // in position order
        juce::StringArray componentNames;  // optional, in position order
        juce::StringArray componentIds;    // optional, in position order
        Variant variant = Variant::buttonText;
        int radioGroup = 0;
        juce::String sliderName;
        juce::Colour buttonOn, buttonOff, textOn, textOff;
        juce::Button::Listener* owner = nullptr; // hears every click and every follow
    };

    SelectorButtonGroup (juce::AudioProcessorValueTreeState&, std::unique_ptr<juce::LookAndFeel> buttonLook,
                         const Setup&);
    ~SelectorButtonGroup() override;

    void paint (juce::Graphics&) override;
    void resized() override; // equal widths side by side
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    juce::TextButton& getButton (int position) { return *buttons[(size_t) position]; }
    juce::TextButton* buttonForIndex (int index);
    int indexOfButton (juce::Button*) const; // -1 when the button names no item
    int getSelectedIndex() const noexcept { return selectedIndex; }

    // Lights the button of `index` without notification and tells the owner;
    // out-of-range or unchanged indices do nothing. Never writes the parameter.
    void followIndex (int index);

    // The slider's value as an index: truncated, -1 when not finite.
    static int indexFromValue (double value);

    juce::Slider selectorSlider;

protected:
    QvCLAF_CtrlSlider sliderLook;
    std::unique_ptr<juce::LookAndFeel> buttonLook;

private:
    int firstLitIndex() const;
    void writeIndex (int index);

    const Variant variant;
    juce::Button::Listener* const owner;
    int selectedIndex = 0;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::unique_ptr<QvEcho3_SliderAttachment> selectorAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorButtonGroup)
};
