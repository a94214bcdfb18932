#pragma once

#include "gui/lookandfeel/QvEcho3_CLAF_Base.h"

// Geometry shared by the rotary knob looks; rebuilt only when the knob width
// changes, so turning a knob rebuilds nothing but its value arc.
struct QvKnobGeometry
{
    int cachedWidth = 0;
    float knobRadius = 0.0f, centreX = 0.0f, centreY = 0.0f, arcX = 0.0f, arcY = 0.0f, arcSize = 0.0f;
    float frameThickness = 0.0f;
    juce::Rectangle<int> localArea, captionArea, labelArea;
    juce::Path gapPath, trackPath, centreMarkPath, framePath;
};

// Parameter knob: a dark disc with a pointer inside a ring track. UniType
// grows its value arc from the start of the travel, BiType from the top.
class QvEcho3_CLAF_DelayPanelParamKnob_UniType : public QvEcho3_CLAF_Base
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

protected:
    void drawKnob (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                   float endAngle, juce::Slider&, bool bipolar);

    juce::DropShadow knobShadow { juce::Colour (0x90000000), 4, { 0, 0 } };
    juce::Colour outlineColour, gapColour, trackColour, captionColour, highlightColour;
    float ringInnerProportion = 0.87f;
    float gapStartAngle = -2.51327419f, gapEndAngle = -3.76991153f;
    float trackStartAngle = 4.08407021f, trackEndAngle = 8.48230076f;
    float marginProportion = 0.008f;
    QvKnobGeometry geo;
    juce::Rectangle<float> bodyArea, rimArea, faceArea;
    juce::Path valuePath, bodyPath;
    float pointerLength = 0.0f, pointerWidth = 0.0f;
    int shadowOffset[2] { 0, 0 };
};

class QvEcho3_CLAF_DelayPanelParamKnob_BiType : public QvEcho3_CLAF_DelayPanelParamKnob_UniType
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// Flat knobs of the delay-engine panels: a thick round-ended arc on a dim track.
class QvEcho3_DelayPanelFlatKnobUni : public QvEcho3_CLAF_Base
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

protected:
    void drawFlatKnob (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                       float endAngle, juce::Slider&, bool bipolar);

    juce::Colour trackColour, captionColour;
    float ringInnerProportion = 0.95f;
    float gapStartAngle = -2.54469013f, gapEndAngle = -3.73849559f;
    QvKnobGeometry geo;
    juce::Rectangle<float> bodyArea;
    juce::Path valuePath;
};

class QvEcho3_DelayPanelFlatKnobBi : public QvEcho3_DelayPanelFlatKnobUni
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// Small bipolar modulation-amount knob: split ring, value segment from the top.
class QvEcho3_CLAF_ModKnob_Bi : public QvEcho3_CLAF_Base
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    float trackAngles[4] { 3.2986722f, 6.12610579f, 6.44026518f, 9.26769829f };
    juce::Colour outlineColour, trackColour, captionColour, highlightColour;
    float ringInnerProportion = 0.74f;
    float frameThickness = 0.0f;
    int cachedWidth = 0;
    float knobRadius = 0.0f, centreX = 0.0f, centreY = 0.0f, arcX = 0.0f, arcY = 0.0f, arcSize = 0.0f;
    juce::Path trackPath, framePath;
    juce::Rectangle<int> localArea, textArea;
};

// A rotary slider drawn as a flat number box with a value bar.
class QvCLAF_NumbBoxSlider : public QvEcho3_CLAF_Base
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

namespace qvknob
{
// The four open corner marks of the hover frame, arms `arm` long.
void buildCornerFrame (juce::Path&, int w, int h, int arm);
// End labels of bipolar knobs chosen by the knob's name ("Pan": L/R; "Width",
// "Low", "Mid", "High", "Gain": -/+).
void drawEndLabels (juce::Graphics&, const juce::String& name, juce::Rectangle<int> area, juce::Colour);
} // namespace qvknob
