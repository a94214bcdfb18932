/*
 * Keeps a row of buttons and one parameter in step, with a slider between them as the parameter's
 * binding. A click goes through buttonClicked and writeIndex into the slider and on to the
 * parameter; a slider change comes back later, through the async update, to followIndex, which
 * lights the button and calls the owner. selectedIndex holds the last index taken in either
 * direction. The deferredToggleScan variant does not listen to the slider and uses the async
 * update for its clicks.
 */
#include "gui/SelectorButtonGroup.h"

#include <cmath>

SelectorButtonGroup::SelectorButtonGroup (juce::AudioProcessorValueTreeState& tree,
                                          std::unique_ptr<juce::LookAndFeel> look, const Setup& setup)
    : buttonLook (std::move (look)), variant (setup.variant), owner (setup.owner)
{
    for (int p = 0; p < setup.captions.size(); ++p)
    {
        auto& b = *buttons.emplace_back (std::make_unique<juce::TextButton>());
        b.setButtonText (setup.captions[p]);
        if (p < setup.componentNames.size())
            b.setName (setup.componentNames[p]);
        if (p < setup.componentIds.size())
            b.setComponentID (setup.componentIds[p]);
        b.addListener (this);
        if (owner != nullptr)
            b.addListener (owner);
        b.setRadioGroupId (setup.radioGroup);
        b.setLookAndFeel (buttonLook.get());
        b.setClickingTogglesState (true);
        b.setToggleState (false, juce::dontSendNotification);
        b.setColour (juce::TextButton::buttonOnColourId, setup.buttonOn);
        b.setColour (juce::TextButton::buttonColourId, setup.buttonOff);
        b.setColour (juce::TextButton::textColourOnId, setup.textOn);
        b.setColour (juce::TextButton::textColourOffId, setup.textOff);
        addAndMakeVisible (b);
    }

    selectorSlider.setName (setup.sliderName);
    if (variant != Variant::deferredToggleScan)
        selectorSlider.addListener (this);
    selectorSlider.setLookAndFeel (&sliderLook);
    selectorSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    selectorSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    addAndMakeVisible (selectorSlider);

    // An unknown identifier leaves the group unbound rather than crashing.
    if (tree.getParameter (setup.parameterID) != nullptr)
        selectorAttachment = std::make_unique<QvEcho3_SliderAttachment> (
            tree, setup.parameterID, selectorSlider);

    // The first button is lit here without calling the owner; a later followIndex for the same
    // index finds nothing changed. A value that has no button leaves all of them unlit.
    const int index = indexFromValue (selectorSlider.getValue());
    if (auto* b = buttonForIndex (index))
    {
        b->setToggleState (true, juce::dontSendNotification);
        selectedIndex = index;
    }
    setOpaque (true);
}

SelectorButtonGroup::~SelectorButtonGroup()
{
    cancelPendingUpdate();
    // The binding refers to the slider, so it goes first. JUCE expects a look to be out of use
    // when it is destroyed, so slider and buttons let go of theirs below.
    selectorAttachment.reset();
    selectorSlider.removeListener (this);
    selectorSlider.setLookAndFeel (nullptr);
    for (auto& b : buttons)
    {
        b->removeListener (this);
        if (owner != nullptr)
            b->removeListener (owner);
        b->setLookAndFeel (nullptr);
    }
}

void SelectorButtonGroup::paint (juce::Graphics& g)
{
    g.fillAll (guiPalette[7]);
}

void SelectorButtonGroup::resized()
{
    const int n = getNumButtons();
    if (n == 0)
        return;
    // Whole pixels only: a width of 100 with three buttons gives 33 each and leaves one pixel of
    // background at the right.
    const int w = getWidth() / n;
    for (int p = 0; p < n; ++p)
        buttons[(size_t) p]->setBounds (p * w, 0, w, getHeight());
}

int SelectorButtonGroup::indexFromValue (double value)
{
    // Converting such a value to int could overflow, so it becomes -1, which matches no button.
    // Others are cut toward zero: 2.9 gives 2.
    if (! std::isfinite (value) || std::abs (value) > 1.0e6)
        return -1;
    return (int) value;
}

juce::TextButton* SelectorButtonGroup::buttonForIndex (int index)
{
    const int n = getNumButtons();
    if (! juce::isPositiveAndBelow (index, n))
        return nullptr;
    const int position = variant == Variant::componentIdReversed ? n - 1 - index : index;
    return buttons[(size_t) position].get();
}

int SelectorButtonGroup::indexOfButton (juce::Button* b) const
{
    const int n = (int) buttons.size();
    int position = -1;
    for (int p = 0; p < n && position < 0; ++p)
        if (buttons[(size_t) p].get() == b)
            position = p;
    if (position < 0)
        return -1;

    // Text and name are compared rather than the pointer, so of two buttons with equal captions
    // the lower index wins. Reversed identifiers count from the other end: with four buttons, ID 1
    // gives index 2, which buttonForIndex maps back to position 1.
    switch (variant)
    {
        case Variant::buttonText:
            for (int i = 0; i < n; ++i)
                if (buttons[(size_t) i]->getButtonText() == b->getButtonText())
                    return i;
            return -1;
        case Variant::componentName:
            for (int i = 0; i < n; ++i)
                if (buttons[(size_t) i]->getName() == b->getName())
                    return i;
            return -1;
        case Variant::componentIdReversed:
        {
            const auto id = b->getComponentID();
            for (int p = 0; p < n; ++p)
                if (id == juce::String (p))
                    return n - 1 - p;
            return -1;
        }
        case Variant::toggleScan:
        case Variant::deferredToggleScan:
            return position;
    }
    return -1;
}

int SelectorButtonGroup::firstLitIndex() const
{
    for (int p = 0; p < (int) buttons.size(); ++p)
        if (buttons[(size_t) p]->getToggleState())
            return p;
    return -1;
}

void SelectorButtonGroup::writeIndex (int index)
{
    // At once, so the click's write reaches the host inside a gesture of its
    // own while the click is handled.
    selectedIndex = index;
    selectorSlider.setValue ((double) index, juce::sendNotificationSync);
}

void SelectorButtonGroup::buttonClicked (juce::Button* b)
{
    switch (variant)
    {
        case Variant::deferredToggleScan:
            // One click can report both the button going off and the one going on; the scan waits
            // until the toggles have settled, and repeated calls merge into one.
            cancelPendingUpdate();
            triggerAsyncUpdate();
            return;
        case Variant::toggleScan:
        {
            // The call for the button going off comes before the new one is lit.
            const int index = firstLitIndex();
            if (index >= 0 && index != selectedIndex)
                writeIndex (index);
            return;
        }
        case Variant::buttonText:
        case Variant::componentName:
        case Variant::componentIdReversed:
        {
            const int index = indexOfButton (b);
            // The button going off still has the selected index, so its call writes nothing;
            // neither does a click on the button already chosen.
            if (index >= 0 && index != selectedIndex)
                writeIndex (index);
            return;
        }
    }
}

void SelectorButtonGroup::sliderValueChanged (juce::Slider*)
{
    // Changes that arrive before the update runs merge into one, and the value is read afresh
    // there, so only the last is followed.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void SelectorButtonGroup::handleAsyncUpdate()
{
    if (variant == Variant::deferredToggleScan)
    {
        const int index = firstLitIndex();
        if (index >= 0 && index != selectedIndex)
            writeIndex (index);
        return;
    }
    followIndex (indexFromValue (selectorSlider.getValueObject().getValue()));
}

void SelectorButtonGroup::followIndex (int index)
{
    auto* b = buttonForIndex (index);
    if (b == nullptr)
        return;
    // After a click's own write the index matches and the button is lit, so the owner, which heard
    // the click as a listener, is not called again.
    const bool changed = index != selectedIndex || ! b->getToggleState();
    selectedIndex = index;
    if (! changed)
        return;
    b->setToggleState (true, juce::dontSendNotification);
    // Called by hand, since the silent toggle tells no listener. This group's own buttonClicked
    // does not run, so the value is not written back.
    if (owner != nullptr)
        owner->buttonClicked (b);
}
