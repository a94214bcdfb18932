#pragma once

#include "gui/SelectorButtonGroup.h"

// The delay-engine selector along the bottom of the delay section.
class DelayModeTab : public SelectorButtonGroup
{
public:
    explicit DelayModeTab (juce::AudioProcessorValueTreeState&);
    void resized() override;

    static const juce::StringArray engineNames;
    // Slightly under one sixth, so the six tabs leave a sliver at the right.
    const float buttonWidthFraction = 0.1666666f;
};

// Short / medium / long delay-time range. Buttons are known by component name
// so the captions can be long or short; every button carries the parameter id
// as componentID so an owner listening to two tabs can tell them apart.
class DelayTimeTab : public SelectorButtonGroup
{
public:
    DelayTimeTab (juce::AudioProcessorValueTreeState&, juce::Button::Listener* owner, const juce::String& parameterID,
                  int compactCaptions);
    void resized() override;

    const int compactCaptions;
};

// Output pan before or after the engine, stacked "Pre" over "Post".
class SimpleDelayPanPrePostButton : public SelectorButtonGroup
{
public:
    explicit SimpleDelayPanPrePostButton (juce::AudioProcessorValueTreeState&);
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Path markerPath;
};

// Lo-fi (or vowel) stage before or after the delay line, side by side.
class LofiDelay_LofiPrePostButton : public SelectorButtonGroup
{
public:
    LofiDelay_LofiPrePostButton (juce::AudioProcessorValueTreeState&, const juce::String& parameterID);
    void resized() override;
};

// Five vowel columns; the column at position p stands for the value 4 - p.
class FormantDelay_VowelButtonPanel : public SelectorButtonGroup
{
public:
    FormantDelay_VowelButtonPanel (juce::AudioProcessorValueTreeState&, bool isLeft);
    void paint (juce::Graphics&) override;
    void resized() override;

    const bool isLeft;

private:
    juce::Rectangle<int> titleArea;
};
